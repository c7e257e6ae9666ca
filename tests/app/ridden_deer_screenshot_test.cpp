// A picture of a ridden deer in a real room, taken from the real game for the
// documentation: a new game, the start room's deer nearest to the avatar walked up
// to and touched until the avatar sits on its back, a moment of the ride, and then
// the camera comes down over the pair for one frame. Written as ridden_deer.png into
// $VELDRUNE_SCREENSHOT_DIR (else a "screenshots" folder beside this binary). Not part
// of the test run: run it with --gtest_also_run_disabled_tests to make the picture.
#include "app/game_run_fixture.h"

#include "creatures/deer.h"
#include "segment/camera_controller.h"
#include "support/gl_driver_pin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace gamedriver;

namespace {

constexpr int kApproaches = 40;             // walks up to the deer, each ended by a touch
constexpr int kApproachFrames = 12;         // frames of one walk
constexpr float kTouchReach = 110.0f;       // world units: near enough to touch the deer
constexpr int kMountFrameLimit = 10;        // frames for a touched deer to be mounted
constexpr int kRideFrames = 6;              // frames ridden before the picture (8 updates each)
constexpr float kCloseUpDistance = 600.0f;  // world units: the camera's height over the pair

class RiddenDeerScreenshot : public GameRunFixture {
protected:
    RiddenDeerScreenshot() : GameRunFixture("ridden-deer-xdg") {}
};

} // namespace

TEST_F(RiddenDeerScreenshot, DISABLED_aDeerRiddenInTheStartRoom)
{
    GameSession game; // 640 x 360
    ASSERT_TRUE(game.hasStarted()) << "no window: is there a display?";
    pinLoadedGLDrivers();
    GameDriver& driver = game.driver();
    ASSERT_NO_FATAL_FAILURE(startNewGame(game));

    // Up to the nearest deer (they wander and flee) and touch it, until the avatar
    // sits on a deer's back.
    const auto riding = [&] {
        return game.avatar()->m_state == kAvatarRiding && dynamic_cast<ADeer*>(game.avatar()->m_mount) != nullptr;
    };
    for (int i = 0; i < kApproaches && !riding(); ++i) {
        const std::vector<ADeer*> deer = game.objectsOf<ADeer>();
        ASSERT_FALSE(deer.empty()) << "no deer in " << game.scene();
        const glm::vec2 from = game.avatarPosition();
        const ADeer* nearest = *std::min_element(deer.begin(), deer.end(), [&](const ADeer* a, const ADeer* b) {
            return glm::length(glm::vec2(a->m_position) - from) < glm::length(glm::vec2(b->m_position) - from);
        });
        game.walkStraight(glm::vec2(nearest->m_position),
            [&] { return glm::length(glm::vec2(nearest->m_position) - game.avatarPosition()) < kTouchReach; },
            kApproachFrames);
        game.act();
        driver.stepUntil([&] { return riding() || game.avatar()->m_state != kAvatarMounting; }, kMountFrameLimit);
    }
    ASSERT_TRUE(riding()) << "the avatar did not get on a deer";
    driver.step(kRideFrames);
    ASSERT_TRUE(riding()) << "the ride ended early";

    XKCameraController& camera = *XKEngine::instance()->getCameraController();
    camera.setDistance(kCloseUpDistance);
    camera.snapToTarget(false);
    const Screenshot shot = game.screenshot();
    EXPECT_FALSE(measureColours(shot).isBlank());
    saveScreenshot(shot, "ridden_deer");
}
