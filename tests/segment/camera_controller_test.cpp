// The follow camera: distance table and level clamp, height smoothing, the first step
// after a reset, the lowest-ground depth range, the segment clamp, the entrance focus
// line, snaps, and the world map's controller. The window size is injected.
#include "segment/camera_controller.h"

#include "objects/entrance.h"
#include "objects/game_object.h"
#include "segment/world_segment.h"

#include <glm/trigonometric.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kEps = 1e-3f;
constexpr float kStep = 1.0f / 60.0f;

struct Rig {
    int32_t width = 1600;
    int32_t height = 900;
    XKCamera camera;
    XKCameraController controller;
    AWorldSegment segment{1};
    AGameObject avatar;

    Rig()
    {
        controller.setWindowSizeSource(&width, &height);
        segment.m_rect = {-100000.0f, -100000.0f, 100000.0f, 100000.0f};
        avatar.setSegment(&segment);
        controller.attachCamera(&camera);
        controller.setSegment(&segment);
        controller.reset();
        controller.setTarget(&avatar);
    }
};

TEST(CameraController, attachGivesStartProjectionAndView)
{
    int32_t width = 1000, height = 500;
    XKCamera camera;
    XKCameraController controller;
    controller.setWindowSizeSource(&width, &height);
    controller.attachCamera(&camera);
    EXPECT_FLOAT_EQ(camera.getFov(), 30.0f);
    EXPECT_FLOAT_EQ(camera.getAspect(), 2.0f);
    EXPECT_FLOAT_EQ(camera.getNearPlane(), 1000.0f);
    EXPECT_FLOAT_EQ(camera.getFarPlane(), 3100.0f);
    EXPECT_EQ(camera.getPosition(), glm::vec3(0, 0, 2600));
    EXPECT_EQ(camera.getTarget(), glm::vec3(0, 0, 0));
    EXPECT_EQ(camera.getUp(), glm::vec3(0, 1, 0));
    // A zero window height must not divide by zero.
    height = 0;
    EXPECT_FLOAT_EQ(controller.getWindowAspect(), 1.0f);
}

TEST(CameraController, resetReadsLevelAndTableWithFlagRule)
{
    struct Case { int32_t viewLevel; uint32_t flags; int32_t mode; float wanted; };
    const Case kCases[] = {
        {0, 0, 0, 2600.0f}, {1, 0, 0, 3000.0f}, {2, 0, 0, 2400.0f}, {3, 0, 0, 2000.0f},
        {7, 0, 0, 2000.0f},  // above 3 behaves as 3
        {-4, 0, 0, 2600.0f}, // negative behaves as 0
        {0, 1, 0, 2400.0f},  // flag bit 0 at level 0 uses level 2's row
        {0, 1, 1, 2000.0f},
        {0, 1, 2, 2200.0f},
        {1, 1, 0, 3000.0f},  // the flag rule only applies at level 0
        {0, 2, 0, 2600.0f},  // other bits do not count
        {3, 0, 2, 1900.0f}, {1, 0, 1, 2000.0f},
    };
    for (const Case& c : kCases) {
        Rig rig;
        rig.segment.m_viewLevel = c.viewLevel;
        rig.segment.m_flags = c.flags;
        rig.controller.reset();
        rig.controller.setMode(c.mode);
        const float wanted =
            rig.controller.getTableDistance(static_cast<int32_t>(rig.controller.getLevel()), c.mode, true);
        EXPECT_FLOAT_EQ(wanted, c.wanted) << c.viewLevel << " " << c.flags << " " << c.mode;
        EXPECT_EQ(rig.controller.getMode(), static_cast<XKCameraMode>(c.mode));
        EXPECT_TRUE(rig.controller.isSnapHeightPending());
    }
    Rig rig;
    rig.segment.m_flags = kSceneFlagSub;
    rig.controller.reset();
    EXPECT_FLOAT_EQ(rig.controller.getDistance(), 2400.0f);
    EXPECT_FLOAT_EQ(rig.controller.getSmoothedDistance(), 2400.0f);
    EXPECT_FLOAT_EQ(rig.controller.getDepthRange(), 500.0f);
}

TEST(CameraController, modeIsClamped)
{
    struct Case { int32_t in; XKCameraMode out; };
    const Case kCases[] = {{-1, kCameraModeNormal}, {0, kCameraModeNormal}, {1, kCameraModeSeated},
        {2, kCameraModeRiding}, {3, kCameraModeRiding}, {99, kCameraModeRiding}};
    for (const Case& c : kCases) {
        Rig rig;
        rig.controller.setMode(c.in);
        EXPECT_EQ(rig.controller.getMode(), c.out) << c.in;
    }
}

TEST(CameraController, smoothsHeightTowardsTable)
{
    struct Case { float offset; float dt; float expected; };
    const Case kCases[] = {
        {-0.5f, kStep, 2600.0f},   // within a unit: exact
        {-100.0f, kStep, 2501.0f}, // 0.6 x dt x 100 = 1
        {100.0f, kStep, 2699.0f},
        {-100.0f, 0.5f, 2530.0f},
        {0.99f, kStep, 2600.0f},
    };
    for (const Case& c : kCases) {
        Rig rig;
        rig.controller.setSmoothedDistance(2600.0f + c.offset);
        rig.controller.update(c.dt);
        EXPECT_NEAR(rig.controller.getSmoothedDistance(), c.expected, kEps) << c.offset << " " << c.dt;
    }
}

TEST(CameraController, firstUpdateAfterResetSnapsHeightOnly)
{
    Rig rig;
    rig.avatar.setPosition({100.0f, -200.0f, 40.0f});
    rig.segment.m_lowestGroundHeight = 40.0f;
    rig.controller.update(kStep);
    const glm::vec3 eye = rig.camera.getPosition();
    EXPECT_NEAR(eye.x, 9.0f, kEps);   // 0.09 of the way
    EXPECT_NEAR(eye.y, -18.0f, kEps);
    EXPECT_NEAR(eye.z, 40.0f + 2600.0f, kEps);
    EXPECT_FALSE(rig.controller.isSnapHeightPending());
    EXPECT_NEAR(rig.controller.getDistance(), 2600.0f, kEps);
    EXPECT_EQ(rig.camera.getTarget(), glm::vec3(eye.x, eye.y, 40.0f));

    // The next step eases the height: 0.015 of the gap (x 1.5 outside mode 0).
    rig.avatar.setPosition({100.0f, -200.0f, 140.0f});
    rig.segment.m_lowestGroundHeight = 140.0f;
    rig.controller.update(kStep);
    EXPECT_NEAR(rig.camera.getPosition().z, 2640.0f + 0.015f * 100.0f, kEps);
    rig.controller.setMode(1);
    const float before = rig.camera.getPosition().z;
    rig.controller.update(kStep);
    const float wanted = 140.0f + rig.controller.getSmoothedDistance();
    EXPECT_NEAR(rig.camera.getPosition().z, before + 0.0225f * (wanted - before), 0.01f);
}

TEST(CameraController, depthRangeFollowsLowestGround)
{
    Rig rig;
    rig.avatar.setPosition({0.0f, 0.0f, 300.0f});
    rig.segment.m_lowestGroundHeight = 0.0f; // avatar 300 above the lowest visible ground
    rig.controller.update(kStep);
    const float distance = rig.controller.getDistance();
    EXPECT_NEAR(rig.controller.getFarPlane(), distance + 400.0f, kEps);
    EXPECT_NEAR(rig.camera.getFarPlane(), distance + 400.0f, kEps);
    EXPECT_NEAR(rig.camera.getNearPlane(), distance - 1600.0f, kEps);
    EXPECT_NEAR(rig.controller.getViewDistance(), distance + 350.0f, kEps);
    const glm::vec4 expected = rig.camera.getViewRect(distance + 350.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(rig.controller.getViewRect()[i], expected[i], kEps);
    EXPECT_EQ(rig.controller.getEye(), rig.camera.getPosition());

    // Standing below the lowest ground adds nothing.
    rig.segment.m_lowestGroundHeight = 1000.0f;
    rig.controller.update(kStep);
    EXPECT_NEAR(rig.controller.getDepthRange(), 100.0f, kEps);
}

TEST(CameraController, keepsViewInsideSegment)
{
    // Half view at the mode-0 height: w = tan(15 deg) x 2600 x aspect, h' = tan(15 deg) x 2600.
    const float halfH = std::tan(glm::radians(15.0f)) * 2600.0f;
    const float halfW = halfH * 1600.0f / 900.0f;
    struct Case { glm::vec4 rect; glm::vec2 target; glm::vec2 expected; };
    const Case kCases[] = {
        // Wide segment, target left and below: the lower bounds.
        {{0, 0, 20000, 20000}, {-5000, -5000}, {halfW, halfH}},
        // Target right and above: the upper bounds.
        {{0, 0, 20000, 20000}, {30000, 30000}, {20000 - halfW, 20000 - halfH}},
        // Segment narrower than the view: left of min + w goes to that bound...
        {{0, 0, 100, 100}, {-10, -10}, {halfW, halfH}},
        // ...any other position to max - w.
        {{0, 0, 100, 100}, {5000, 5000}, {100 - halfW, 100 - halfH}},
    };
    for (const Case& c : kCases) {
        Rig rig;
        rig.segment.m_rect = c.rect;
        rig.avatar.setPosition({c.target.x, c.target.y, 0.0f});
        rig.controller.snapToTarget(true); // eye on the target, then one step
        rig.controller.update(kStep);
        EXPECT_NEAR(rig.camera.getPosition().x, c.expected.x, 0.05f) << c.target.x;
        EXPECT_NEAR(rig.camera.getPosition().y, c.expected.y, 0.05f) << c.target.y;
    }
}

TEST(CameraController, focusAreaHoldsCameraAtEntranceLine)
{
    const float halfH = std::tan(glm::radians(15.0f)) * 2600.0f;
    Rig rig;
    AEntrance entrance;
    entrance.setPosition({0.0f, 1000.0f, 0.0f});
    entrance.m_linkDirection = {0.0f, 1.0f};
    entrance.m_body.radius = 200.0f;
    rig.controller.setFocusArea(&entrance);
    ASSERT_EQ(rig.controller.getFocus(), &entrance);
    EXPECT_NEAR(rig.controller.getFocusLinePoint().x, 0.0f, kEps);
    EXPECT_NEAR(rig.controller.getFocusLinePoint().y, 1000.0f - halfH * 0.9f, 0.01f);
    EXPECT_EQ(rig.controller.getFocusNormal(), glm::vec2(-1.0f, 0.0f));

    struct Case { glm::vec2 target; float dt; glm::vec2 expected; };
    const float lineY = 1000.0f - halfH * 0.9f;
    const Case kCases[] = {
        // Behind the line: free, with exactly 0.09 per step whatever dt.
        {{50.0f, 0.0f}, 0.5f, {4.5f, 0.0f}},
        // Deep past the line but far from the entrance: r beyond the radius, u = 1, free.
        {{20000.0f, 20000.0f}, kStep, {1800.0f, 1800.0f}},
    };
    for (const Case& c : kCases) {
        rig.camera.setLookAt({0, 0, 2600}, {0, 0, 0}, {0, 1, 0});
        rig.avatar.setPosition({c.target.x, c.target.y, 0.0f});
        rig.controller.update(c.dt);
        EXPECT_NEAR(rig.camera.getPosition().x, c.expected.x, 0.01f) << c.target.x;
        EXPECT_NEAR(rig.camera.getPosition().y, c.expected.y, 0.01f) << c.target.y;
    }
    // Close to the entrance centre and past the line: pulled onto the line.
    rig.camera.setLookAt({10.0f, 1000.0f, 2600.0f}, {10.0f, 1000.0f, 0.0f}, {0, 1, 0});
    rig.avatar.setPosition({10.0f, 1000.0f, 0.0f});
    rig.controller.update(kStep);
    EXPECT_NEAR(rig.camera.getPosition().y, lineY, 0.05f);
    EXPECT_NEAR(rig.camera.getPosition().x, 10.0f, 0.05f);

    // Same entrance again: ignored; another entrance's clear: ignored; its own: dropped.
    AEntrance other;
    rig.controller.setFocusArea(&entrance);
    rig.controller.clearFocusArea(&other);
    EXPECT_EQ(rig.controller.getFocus(), &entrance);
    rig.controller.clearFocusArea(&entrance);
    EXPECT_EQ(rig.controller.getFocus(), nullptr);
}

TEST(CameraController, snapPutsEyeAboveTarget)
{
    Rig rig;
    rig.avatar.setPosition({300.0f, 400.0f, 25.0f});
    rig.controller.setMode(2);
    rig.controller.snapToTarget(false);
    EXPECT_EQ(rig.controller.getMode(), 2u);
    EXPECT_EQ(rig.camera.getPosition(), glm::vec3(300.0f, 400.0f, 2625.0f));
    EXPECT_EQ(rig.camera.getTarget(), glm::vec3(300.0f, 400.0f, 0.0f));
    EXPECT_FLOAT_EQ(rig.controller.getViewDistance(), 2650.0f);
    rig.controller.snapToTarget(true);
    EXPECT_EQ(rig.controller.getMode(), 0u);

    rig.controller.setTarget(nullptr);
    rig.controller.snapToTarget(true);
    EXPECT_EQ(rig.camera.getPosition(), glm::vec3(0.0f, 0.0f, 2600.0f));
    // Without a target or segment an update moves nothing and does not crash.
    rig.controller.setSegment(nullptr);
    rig.controller.update(kStep);
    EXPECT_EQ(rig.camera.getPosition(), glm::vec3(0.0f, 0.0f, 2600.0f));
}

TEST(CameraController, mapControllerSnapsEveryStep)
{
    int32_t width = 1000, height = 1000;
    XKCamera camera;
    XKMapCameraController map;
    map.setWindowSizeSource(&width, &height);
    map.attachCamera(&camera);
    map.setTopDownDistance(kMapCameraDistance);
    EXPECT_FLOAT_EQ(camera.getFov(), 90.0f);
    EXPECT_FLOAT_EQ(camera.getNearPlane(), 4400.0f);
    EXPECT_FLOAT_EQ(camera.getFarPlane(), 6500.0f);
    AGameObject pointer;
    map.setTarget(&pointer);
    const glm::vec3 kTargets[] = {{0, 0, 0}, {500, -250, 10}, {-3000, 80, 0}};
    for (const glm::vec3& t : kTargets) {
        pointer.setPosition(t);
        map.update(kStep);
        EXPECT_EQ(camera.getPosition(), glm::vec3(t.x, t.y, t.z + 6000.0f));
        EXPECT_FLOAT_EQ(map.getViewDistance(), 6050.0f);
        // 90 degrees: the visible square is twice the view distance wide.
        EXPECT_NEAR(map.getViewRect().z - map.getViewRect().x, 12100.0f, 0.1f);
    }
}

} // namespace
