// Named-state machine (see state_machine.h).
#include "objects/state_machine.h"

#include "core/log.h"

namespace {

constexpr size_t kReturnStackReserve = 8; // pushes nest a few deep at most in the owners

const std::string kNoStateName;

} // namespace

AStateMachine::AStateMachine()
{
    m_returnStack.reserve(kReturnStackReserve);
}

void AStateMachine::addState(const std::string& name, AStateCallback callable)
{
    // The entry stays where it is when the name exists, so the current state and the
    // return stack keep pointing at it.
    m_states[name] = std::move(callable);
}

void AStateMachine::setCurrentState(const std::string& name)
{
    const auto it = m_states.find(name);
    if (it == m_states.end()) {
        logError("Unknown state \"%s\" set in AStateMachine::setCurrentState(), ignoring.\n", name.c_str());
        m_current = nullptr;
        return;
    }
    m_current = &*it;
}

void AStateMachine::pushState(const std::string& name)
{
    m_returnStack.push_back(m_current != nullptr ? &m_current->first : nullptr);
    setCurrentState(name);
}

void AStateMachine::popState()
{
    if (m_returnStack.empty())
        return;
    const std::string* top = m_returnStack.back();
    setCurrentState(top != nullptr ? *top : kNoStateName);
    m_returnStack.pop_back();
}

bool AStateMachine::isStacked(const std::string& name) const
{
    for (const std::string* stacked : m_returnStack) {
        if (stacked != nullptr && *stacked == name)
            return true;
    }
    return false;
}

void AStateMachine::update(float dt) const
{
    if (m_current != nullptr)
        m_current->second.invoke(dt);
}

const std::string& AStateMachine::getCurrentStateName() const
{
    return m_current != nullptr ? m_current->first : kNoStateName;
}
