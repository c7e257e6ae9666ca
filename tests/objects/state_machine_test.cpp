// The named-state machine: switching by name, the return stack of push and pop (and
// which names wait on it, and clearing it), re-registering a name, and unknown names,
// which leave no state running.
#include "objects/state_machine.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An owner with member-function states that record what ran.
class Walker {
public:
    // The three states are bound to this Walker's members. No state is current until one is set.
    Walker()
    {
        m_machine.addState("walk", AStateCallback::bind(this, &Walker::walk));
        m_machine.addState("freeze", AStateCallback::bind(this, &Walker::freeze));
        m_machine.addState("rest", AStateCallback::bind(this, &Walker::rest));
    }
    // walk logs dt x 60 cut to an integer: 2/60 s logs "walk 2", and 0 logs "walk 0".
    void walk(float dt) { m_ran.push_back("walk " + std::to_string(static_cast<int>(dt * 60.0f))); }
    void freeze(float) { m_ran.push_back("freeze"); }
    void rest(float) { m_ran.push_back("rest"); }

    AStateMachine m_machine;
    // Each state appends one entry per run, in the order they ran.
    std::vector<std::string> m_ran;
};

} // namespace

TEST(StateMachine, runsTheCurrentStateByName)
{
    Walker walker;
    EXPECT_FALSE(walker.m_machine.hasCurrentState());
    EXPECT_EQ(walker.m_machine.getCurrentStateName(), "");
    // With no current state, update runs nothing, and m_ran stays empty.
    walker.m_machine.update(1.0f / 60.0f); // nothing current: nothing runs
    walker.m_machine.setCurrentState("walk");
    walker.m_machine.update(2.0f / 60.0f);
    walker.m_machine.setCurrentState("rest");
    walker.m_machine.update(1.0f / 60.0f);
    EXPECT_EQ(walker.m_ran, (std::vector<std::string>{"walk 2", "rest"}));
    EXPECT_EQ(walker.m_machine.getCurrentStateName(), "rest");
    EXPECT_TRUE(walker.m_machine.isInState("rest"));
    EXPECT_FALSE(walker.m_machine.isInState("walk"));
}

TEST(StateMachine, pushAndPopReturnToWhatRanBefore)
{
    struct Case {
        const char* start;      // the state before the push; null for none
        const char* pushed;
        const char* afterPop;   // the state after the pop; "" for none
        int logLinesOnTheWay;   // unknown names met by the push and the pop
    };
    const Case kCases[] = {
        {"walk", "freeze", "walk", 0},
        {"rest", "freeze", "rest", 0},
        {"walk", "swim", "walk", 1}, // an unknown pushed name still stores the previous one
        {nullptr, "freeze", "", 1},  // pushed while nothing ran: the pop meets no state
    };
    for (const Case& c : kCases) {
        // The log is cleared for each case, because the count compares all of that case's log
        // lines.
        fixtures::clearErrorLog();
        Walker walker;
        if (c.start != nullptr)
            walker.m_machine.setCurrentState(c.start);
        walker.m_machine.pushState(c.pushed);
        // A push always stores one entry, even when the pushed name is unknown or nothing was
        // current.
        EXPECT_EQ(walker.m_machine.getReturnStackDepth(), 1u) << c.pushed;
        walker.m_machine.popState();
        EXPECT_EQ(walker.m_machine.getCurrentStateName(), c.afterPop) << c.pushed;
        EXPECT_EQ(walker.m_machine.getReturnStackDepth(), 0u) << c.pushed;
        // Case 3 logs once, for the unknown pushed name. Case 4 logs once, when the pop returns to
        // no state.
        EXPECT_EQ(fixtures::countInErrorLog("Unknown state"), c.logLinesOnTheWay) << c.pushed;
    }
}

TEST(StateMachine, nestedPushesUnwindInOrder)
{
    Walker walker;
    walker.m_machine.setCurrentState("walk");
    // The stack now holds walk, then rest, with freeze current. Each pop returns to the most
    // recent entry.
    walker.m_machine.pushState("rest");
    walker.m_machine.pushState("freeze");
    walker.m_machine.update(0.0f);
    walker.m_machine.popState();
    walker.m_machine.update(0.0f);
    walker.m_machine.popState();
    walker.m_machine.update(0.0f);
    EXPECT_EQ(walker.m_ran, (std::vector<std::string>{"freeze", "rest", "walk 0"}));
}

TEST(StateMachine, tellsWhichStatesWaitAndForgetsThemOnClearing)
{
    Walker walker;
    walker.m_machine.setCurrentState("walk");
    walker.m_machine.pushState("rest");
    walker.m_machine.pushState("freeze");
    struct Case {
        const char* name;
        bool stacked;
    };
    // Only names waiting on the stack count as stacked. The current state freeze, an unknown name
    // and the empty name do not.
    const Case kCases[] = {{"walk", true}, {"rest", true}, {"freeze", false}, {"swim", false}, {"", false}};
    for (const Case& c : kCases)
        EXPECT_EQ(walker.m_machine.isStacked(c.name), c.stacked) << c.name;
    walker.m_machine.clearReturnStack();
    EXPECT_EQ(walker.m_machine.getReturnStackDepth(), 0u);
    EXPECT_FALSE(walker.m_machine.isStacked("walk"));
    EXPECT_EQ(walker.m_machine.getCurrentStateName(), "freeze") << "clearing keeps the current state";
    // With the stack cleared, a pop has nothing to return to and keeps freeze.
    walker.m_machine.popState();
    EXPECT_EQ(walker.m_machine.getCurrentStateName(), "freeze");
}

TEST(StateMachine, popOnAnEmptyStackChangesNothing)
{
    fixtures::clearErrorLog();
    Walker walker;
    // A pop with no state and an empty stack logs nothing and leaves no state current.
    walker.m_machine.popState();
    EXPECT_FALSE(walker.m_machine.hasCurrentState());
    walker.m_machine.setCurrentState("rest");
    walker.m_machine.popState();
    EXPECT_EQ(walker.m_machine.getCurrentStateName(), "rest");
    walker.m_machine.update(0.0f);
    EXPECT_EQ(walker.m_ran, (std::vector<std::string>{"rest"}));
    EXPECT_EQ(fixtures::countInErrorLog("Unknown state"), 0);
}

TEST(StateMachine, unknownStateIsLoggedAndNothingRunsUntilAKnownOne)
{
    fixtures::clearErrorLog();
    Walker walker;
    walker.m_machine.setCurrentState("walk");
    // An unknown name drops the current state instead of keeping walk.
    walker.m_machine.setCurrentState("fly");
    EXPECT_EQ(fixtures::countInErrorLog(
                  "Unknown state \"fly\" set in AStateMachine::setCurrentState(), ignoring.\n"),
        1)
        << fixtures::errorLog();
    EXPECT_FALSE(walker.m_machine.hasCurrentState());
    EXPECT_EQ(walker.m_machine.getCurrentStateName(), "");
    walker.m_machine.update(1.0f / 60.0f);
    EXPECT_TRUE(walker.m_ran.empty());
    walker.m_machine.setCurrentState("walk");
    walker.m_machine.update(1.0f / 60.0f);
    EXPECT_EQ(walker.m_ran, (std::vector<std::string>{"walk 1"}));
}

TEST(StateMachine, registeringANameAgainKeepsOnlyTheNewCallable)
{
    Walker walker;
    walker.m_machine.setCurrentState("rest");
    int replaced = 0;
    // Registering "rest" again replaces its callable, and the running state uses the new one at
    // the next update. That update and the one after switching away and back give replaced = 2,
    // while m_ran stays empty.
    walker.m_machine.addState("rest", AStateCallback([&replaced](float) { ++replaced; }));
    walker.m_machine.update(0.0f); // the current state picks up the new callable
    walker.m_machine.setCurrentState("walk");
    walker.m_machine.setCurrentState("rest");
    walker.m_machine.update(0.0f);
    EXPECT_EQ(replaced, 2);
    EXPECT_TRUE(walker.m_ran.empty());
}
