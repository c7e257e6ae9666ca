// AStateMachine: behaviour as named states. Each state is a callable (usually a member
// function of the owner bound to the owner) registered under a name; the machine keeps
// the current state and a stack of state names to return to. The owner runs the
// current state once per update; states and message handlers switch it by name, and
// a shared state such as "freeze" is entered by pushing it and left by popping back
// to whatever ran before. The machine owns its callables, not the objects they are
// bound to.
//
// Switching and running allocate nothing once the states are registered: the current
// name and the return stack refer to the names held by the state map.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The holder of one state's callable, invoked with the frame time in seconds. Copying
// a holder copies its callable; an empty holder does nothing when invoked.
class AStateCallback {
public:
    AStateCallback() = default;
    explicit AStateCallback(std::function<void(float)> callable) : m_callable(std::move(callable)) {}

    // A member function of the owner, called on that owner.
    template <class Owner>
    static AStateCallback bind(Owner* owner, void (Owner::*state)(float))
    {
        return AStateCallback([owner, state](float dt) { (owner->*state)(dt); });
    }

    void invoke(float dt) const
    {
        if (m_callable)
            m_callable(dt);
    }
    bool isEmpty() const { return !m_callable; }

private:
    std::function<void(float)> m_callable;
};

class AStateMachine {
public:
    AStateMachine();
    AStateMachine(const AStateMachine&) = delete;
    AStateMachine& operator=(const AStateMachine&) = delete;

    // Registers the callable under the name; a name registered again gets the new
    // callable (the old one is destroyed), also while it is the current state; not
    // from inside that state's own run, which the old callable is still executing.
    void addState(const std::string& name, AStateCallback callable);
    // Makes the named state current. An unknown name logs "Unknown state "<name>" set
    // in AStateMachine::setCurrentState(), ignoring." and leaves the machine without a
    // current state, so nothing runs until a known name is set.
    void setCurrentState(const std::string& name);
    // Puts the current name (empty when there is none) on the return stack, then
    // setCurrentState(name).
    void pushState(const std::string& name);
    // setCurrentState(the name on top of the return stack), then removes it; nothing
    // at all with an empty stack.
    void popState();

    // Whether a state of that name waits on the return stack.
    bool isStacked(const std::string& name) const;
    // Forgets every state to return to; the current state stays.
    void clearReturnStack() { m_returnStack.clear(); }

    // Runs the current state with dt; nothing without one.
    void update(float dt) const;

    // The name of the current state; empty when there is none.
    const std::string& getCurrentStateName() const;
    bool hasCurrentState() const { return m_current != nullptr; }
    bool isInState(const std::string& name) const { return m_current != nullptr && m_current->first == name; }
    size_t getReturnStackDepth() const { return m_returnStack.size(); }

private:
    using StateMap = std::map<std::string, AStateCallback>;

    StateMap m_states;
    const StateMap::value_type* m_current = nullptr; // entry of the current state, or null
    // Names to return to, top last; null stands for "no state" (pushed while none ran).
    std::vector<const std::string*> m_returnStack;
};
