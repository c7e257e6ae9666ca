// The pictures of what keeps to the window in the smallest window the game allows
// (640 x 360), taken from the real game for the documentation: a new game, the start
// room's storyteller walked into and then walked away from, northwards, so that the
// camera leaves it by the bottom edge while its lines still show; then out through
// an exit into a neighbouring room, where the map opens over the room and the start
// room beside it. Written as storyteller_box_640x360.png and map_640x360.png into
// $VELDRUNE_SCREENSHOT_DIR (else a "screenshots" folder beside this binary). Not part
// of the test run: run it with --gtest_also_run_disabled_tests to make the pictures.
#include "app/game_run_fixture.h"

#include "creatures/rhetor.h"
#include "support/gl_driver_pin.h"

#include <gtest/gtest.h>

#include <string>

using namespace gamedriver;

namespace {

constexpr int kTellerFrameLimit = 200;      // frames to reach the storyteller
constexpr float kClearWayReach = 40.0f;     // world units: near enough to a turn of a way past the solid bodies
constexpr int kLineFrameLimit = 120;        // frames to the first line
constexpr int kWalkAwayFrameLimit = 60;     // frames walking north, away from the storyteller
constexpr int kWalkFrameLimit = 150;        // frames to reach an exit
constexpr int kMapFrames = 20;              // frames the map is open before its picture

void takeScreenshot(GameSession& game, const std::string& name)
{
    const Screenshot shot = game.screenshot();
    ASSERT_EQ(shot.width, 640) << name;
    ASSERT_EQ(shot.height, 360) << name;
    EXPECT_FALSE(measureColours(shot).isBlank()) << name;
    saveScreenshot(shot, name);
}

// The scene's storyteller that has not ended its telling, or null.
ARhetor* storyteller(const GameSession& game)
{
    for (ARhetor* teller : game.objectsOf<ARhetor>()) {
        if ((teller->m_flags & (kObjectFlagHidden | kObjectFlagRemoved)) == 0)
            return teller;
    }
    return nullptr;
}

class EdgeScreenshots : public GameRunFixture {
protected:
    EdgeScreenshots() : GameRunFixture("edge-shots-xdg") {}
};

} // namespace

TEST_F(EdgeScreenshots, DISABLED_storytellerNearTheBottomEdgeAndTheMapIn640x360)
{
    GameSession game; // 640 x 360
    ASSERT_TRUE(game.hasStarted()) << "no window: is there a display?";
    pinLoadedGLDrivers();
    GameDriver& driver = game.driver();
    ASSERT_NO_FATAL_FAILURE(startNewGame(game));

    // Into the storyteller, then north, away from it, while its first line shows.
    ARhetor* teller = storyteller(game);
    ASSERT_NE(teller, nullptr);
    const glm::vec2 tellerAt(teller->m_position);
    const auto speaking = [&] { return teller->m_revealPhase != kRevealNone; };
    game.walkAlong(game.clearWayTo(tellerAt), speaking, kTellerFrameLimit, kClearWayReach);
    if (!speaking())
        game.walkTo(tellerAt, speaking, kTellerFrameLimit);
    ASSERT_TRUE(speaking()) << "the avatar did not reach the storyteller at " << tellerAt.x << ", " << tellerAt.y
                            << " from " << game.avatarPosition().x << ", " << game.avatarPosition().y;
    ASSERT_TRUE(driver.stepUntil([&] { return teller->m_lineVisible; }, kLineFrameLimit));
    // Far enough that a line and its frame would reach past the bottom edge: they are
    // moved up into the picture.
    const auto atTheBottomEdge = [&] { return teller->m_lineVisible && teller->m_lineShift.y > 0.0f; };
    for (const float north : {1500.0f, 2500.0f}) {
        if (!atTheBottomEdge())
            game.walkTo(tellerAt + glm::vec2(0.0f, north), atTheBottomEdge, kWalkAwayFrameLimit);
    }
    ASSERT_TRUE(atTheBottomEdge()) << "no line needed to move into the view; the avatar at " << game.avatarPosition().x
                                   << ", " << game.avatarPosition().y;
    takeScreenshot(game, "storyteller_box_640x360");

    // Out into a neighbouring room; the map there.
    ASSERT_TRUE(game.leaveRoom(kWalkFrameLimit));
    ASSERT_TRUE(driver.stepUntil([&] { return game.isPlaying(); }, kLoadFrameLimit));
    driver.tapKey(SDLK_TAB, 1);
    driver.step(kMapFrames);
    ASSERT_TRUE(game.flow()->isWorldMapShown());
    takeScreenshot(game, "map_640x360");
}
