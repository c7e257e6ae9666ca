// Pictures of the deeper countries' own rooms, taken from the real game for the
// documentation: a new game started in a deeper world of each country (the world the
// new game's loading step is pointed at, as a save names its zone), walked from room
// to room through exits chosen by a fixed draw until it stands in a room of that
// world's own (a level file named after the world), where the picture is taken once
// the avatar has walked a little way into the room. Written as
// country_wood_oldwood.png, country_fen_marsh.png and country_ridge_crags.png into
// $VELDRUNE_SCREENSHOT_DIR (else a "screenshots" folder beside this binary). Not part
// of the test run: run it with --gtest_also_run_disabled_tests to make the pictures.
#include "app/game_run_fixture.h"

#include "core/random.h"
#include "support/gl_driver_pin.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace gamedriver;

namespace {

constexpr int kMenuFrames = 400;            // frames for the new game's first loading step
constexpr int kWalkFrameLimit = 150;        // frames to reach an exit
constexpr int kRoomLimit = 24;              // rooms walked through before giving up
constexpr int kLookFrames = 12;             // frames walking into the room before the picture
constexpr float kLookDistance = 700.0f;     // world units walked toward the room's centre

void takeScreenshot(GameSession& game, const std::string& name)
{
    const Screenshot shot = game.screenshot();
    EXPECT_FALSE(measureColours(shot).isBlank()) << name;
    saveScreenshot(shot, name);
}

std::string levelName(const GameSession& game)
{
    const AWorldSegment* room = game.segment();
    if (room == nullptr)
        return {};
    const std::string& file = room->getLevelDefinitionName();
    return file.substr(file.find_last_of('/') + 1);
}

class CountryRoomScreenshots : public GameRunFixture {
protected:
    CountryRoomScreenshots() : GameRunFixture("country-shots-xdg") {}
};

} // namespace

TEST_F(CountryRoomScreenshots, DISABLED_aRoomOfEachDeeperCountrysOwn)
{
    struct Case {
        const char* zone;
        const char* prefix;  // the level files of the world's own rooms
        const char* picture;
    };
    const Case cases[] = {
        {"world1_3_oldwood", "m_oldwood_", "country_wood_oldwood"},
        {"world2_2_marsh", "m_marsh_", "country_fen_marsh"},
        {"world3_2_crags", "m_crags_", "country_ridge_crags"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        usePreferenceFolder(m_preferences);
        fixRandomSeed(kWorldSeed);
        GameSessionOptions options;
        options.windowWidth = 960;
        options.windowHeight = 540;
        GameSession game(options);
        ASSERT_TRUE(game.hasStarted()) << "no window: is there a display?";
        pinLoadedGLDrivers();
        GameDriver& driver = game.driver();
        ASSERT_NO_FATAL_FAILURE(reachTheTitle(game));
        // One update per frame up to the new game's first loading step, whose world
        // is chosen before the loader is asked for it.
        game.application().setFixedFrameStep(1.0 / 60.0);
        driver.tapKey(SDLK_RETURN, 1);
        ASSERT_TRUE(driver.stepUntil([&] { return game.isIn("load"); }, kMenuFrames));
        AGameFlow* flow = game.flow();
        ASSERT_TRUE(flow != nullptr && flow->m_reloadFromSlot && !flow->m_loadRequested);
        flow->m_zoneName = c.zone;
        game.application().setFixedFrameStep(options.frameStep);
        ASSERT_TRUE(driver.stepUntil([&] { return game.isPlaying(); }, kLoadFrameLimit));
        ASSERT_EQ(game.zone(), c.zone);
        ASSERT_NO_FATAL_FAILURE(comeOutOfTheArrivalPortal(game));

        std::mt19937 draw(7);
        for (int room = 0; room < kRoomLimit && levelName(game).rfind(c.prefix, 0) != 0; ++room) {
            std::vector<AEntrance*> ways = game.exits();
            std::shuffle(ways.begin(), ways.end(), draw);
            ASSERT_TRUE(game.leaveThrough(ways, kWalkFrameLimit)) << "stuck in " << levelName(game);
            ASSERT_TRUE(driver.stepUntil([&] { return game.isPlaying(); }, kLoadFrameLimit));
        }
        ASSERT_EQ(levelName(game).rfind(c.prefix, 0), 0u) << "still in " << levelName(game);
        // A few steps in from where the avatar arrived, toward the room's centre.
        const glm::vec2 at = game.avatarPosition();
        const float length = std::max(glm::length(at), 1.0f);
        const glm::vec2 inward = at - at / length * std::min(kLookDistance, length);
        game.walkTo(inward, [] { return false; }, kLookFrames);
        std::printf("%s: %s\n", c.picture, levelName(game).c_str());
        takeScreenshot(game, c.picture);
        game.finish();
    }
}
