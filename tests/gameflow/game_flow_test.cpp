// The game flow's current state: which states show the world, and that the state's
// callback runs once per update step.
#include "gameflow/game_flow.h"

#include <gtest/gtest.h>

TEST(GameFlow, worldIsDrawnInTheWorldStatesOnly)
{
    struct Case {
        const char* state;
        bool worldDrawn;
    };
    const Case kCases[] = {
        {"play", true}, {"died", true}, {"exit", true}, {"gamemenu", true}, {"mainmenu", true},
        {"pre_outro", true}, {"credits", true},
        {"init", false}, {"intro", false}, {"preload", false}, {"load", false}, {"postload", false},
        {"outro", false}, {"save_game", false}, {"load_game", false}, {"message", false}, {"recover", false},
        {"restart_world", false}, {"Play", false}, {"", false},
    };
    AGameFlow flow;
    EXPECT_EQ(flow.getStateName(), "init");
    EXPECT_FALSE(flow.isWorldDrawn());
    for (const Case& c : kCases) {
        flow.enterState(c.state);
        EXPECT_EQ(flow.isWorldDrawn(), c.worldDrawn) << c.state;
    }
}

TEST(GameFlow, updateRunsTheCurrentStatesCallback)
{
    AGameFlow flow;
    flow.update(0.1f); // no callback: nothing happens
    float playTime = 0.0f;
    float menuTime = 0.0f;
    flow.enterState("play", [&](float dt) { playTime += dt; });
    flow.update(0.25f);
    flow.update(0.25f);
    flow.enterState("gamemenu", [&](float dt) { menuTime += dt; });
    flow.update(0.5f);
    EXPECT_EQ(playTime, 0.5f);
    EXPECT_EQ(menuTime, 0.5f);
}
