// Spheres: the states set by the keys, the activation that shrinks the sphere, swings
// the sun to a diagonal and ends as the way back, the trip back, the automatic
// sphere, the touch's height test, the world-select states by the slot's progress,
// and the record's state mapping.
#include "scenery/sphere3d.h"

#include "core/key_value_map.h"
#include "scenery/support/portal_scene.h"
#include "streaming/save_slot_fixtures.h"
#include "streaming/save_slot_manager.h"
#include "streaming/scene_string_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using specialtest::SpecialScene;
using namespace SphereState;

// One 60 Hz frame; every timed step in these tests advances whole frames of this length.
constexpr float kDt = 1.0f / 60.0f;

// Builds the key map a sphere reads its settings from, out of newline-separated key=value text.
XKKeyValueMap keys(const std::string& text)
{
    XKKeyValueMap map;
    map.loadFromMemory(text, true, "test");
    return map;
}

ASphere3d* makeSphere(SpecialScene& scene, const std::string& text, glm::vec2 at = {0.0f, 0.0f})
{
    // Each sphere is named after the count of spheres already in the segment (sphere_0, sphere_1
    // and on), so several spheres in one scene get distinct names and distinct triggers.
    ASphere3d* sphere = scene.make<ASphere3d>("sphere1", at, "sphere_" + std::to_string(scene.segment.m_spheres.size()));
    sphere->parseExtraArg(keys(text));
    return sphere;
}

void step(ASphere3d& sphere, float seconds)
{
    // Runs frames while t < seconds, so step(1.5) runs about 90 frames, one more when the float
    // sum falls just short.
    for (float t = 0.0f; t < seconds; t += kDt)
        sphere.update(kDt);
}

} // namespace

TEST(Sphere3d, keysSetTheStartingState)
{
    struct Case {
        const char* keys;
        int32_t state;
        float scale;
        bool hidden;
    };
    // cv_block=1 gives a locked world sphere at a quarter of its size, cv_active=1 opens it
    // (keeping the quarter size when cv_block=1 is also set), cv_auto=1 hides the sphere even with
    // cv_hidden=0, and cv_block=2 acts as if the key were absent.
    const Case cases[] = {
        {"", kIdle, 1.0f, false},
        {"cv_block=1\n", kWorldLocked, 0.25f, false},
        {"cv_active=1\n", kWorldOpen, 1.0f, false},
        {"cv_block=1\ncv_active=1\n", kWorldOpen, 0.25f, false},
        {"cv_hidden=1\n", kIdle, 1.0f, true},
        {"cv_auto=1\ncv_hidden=0\n", kIdle, 1.0f, true},
        {"cv_block=2\n", kIdle, 1.0f, false},
    };
    for (const Case& c : cases) {
        SpecialScene scene;
        ASphere3d* sphere = makeSphere(scene, c.keys);
        EXPECT_EQ(sphere->m_kind, c.state) << c.keys;
        EXPECT_FLOAT_EQ(sphere->m_scale, c.scale) << c.keys;
        EXPECT_EQ(sphere->m_hidden, c.hidden) << c.keys;
        EXPECT_NE(sphere->m_mesh, nullptr);
        EXPECT_EQ(scene.segment.m_spheres.size(), 1u);
        // The sphere's trigger, named "trigger_for_" plus the sphere's name, is looked up only
        // after the segment's object queues are flushed.
        scene.segment.flushObjectQueues();
        EXPECT_NE(scene.segment.findObject("trigger_for_" + std::string(sphere->getName())), nullptr);
    }
}

TEST(Sphere3d, activationShrinksSwingsTheSunAndLeavesTheWayBack)
{
    SpecialScene scene;
    ASphere3d* sphere = makeSphere(scene, "");
    scene.effects->sunAngle = 0.3f;
    scene.send(*sphere, ASphere3d::kMessageOpen, nullptr);
    EXPECT_EQ(sphere->m_kind, kActivating);
    // A quarter turn from 0.3 (1.87) and the nearest diagonal: 3 pi / 4.
    EXPECT_NEAR(sphere->m_sunTarget, 3.0f * 3.14159265f / 4.0f, 1e-4f);
    EXPECT_TRUE(scene.avatar.got(200));

    // Timeline after opening: the scale is still 1 at 1.5 s, shrinking with the HSV effect on at
    // 3.0 s, and used by 5.4 s with the effect off and the sun at its target.
    step(*sphere, 1.5f);
    EXPECT_FLOAT_EQ(sphere->m_scale, 1.0f) << "the shrink starts after 1.6 s";
    step(*sphere, 1.5f);
    EXPECT_LT(sphere->m_scale, 1.0f);
    EXPECT_GT(sphere->m_scale, 0.25f);
    EXPECT_TRUE(scene.effects->hsvOn);
    step(*sphere, 2.4f);
    EXPECT_EQ(sphere->m_kind, kUsed) << "done by about 5.23 s";
    EXPECT_FALSE(scene.effects->hsvOn);
    EXPECT_NEAR(scene.effects->sunAngle, sphere->m_sunTarget, 1e-5f);
    // The body's radius follows the final quarter scale: kSize times 0.25 times 0.95, within one
    // unit.
    EXPECT_NEAR(sphere->m_body.radius, ASphere3d::kSize * 0.25f * 0.95f, 1.0f);

    // The used sphere pulses small; a touch starts the 1.5 s trip back.
    step(*sphere, 1.0f);
    EXPECT_GE(sphere->m_scale, 0.25f);
    EXPECT_LE(sphere->m_scale, 0.31f);
    // Touching the used sphere starts the 1.5 s trip back: still returning with some blur at 1.0
    // s, used again with no blur at 1.6 s.
    scene.send(*sphere, ASphere3d::kMessageTouch, &scene.avatar);
    EXPECT_EQ(sphere->m_kind, kReturning);
    step(*sphere, 1.0f);
    EXPECT_EQ(sphere->m_kind, kReturning);
    EXPECT_GT(scene.effects->blur, 0.0f);
    step(*sphere, 0.6f);
    EXPECT_EQ(sphere->m_kind, kUsed);
    EXPECT_FLOAT_EQ(scene.effects->blur, 0.0f);
}

TEST(Sphere3d, touchFromFarBelowIsIgnoredButTheTriggerOpens)
{
    SpecialScene scene;
    ASphere3d* sphere = makeSphere(scene, "");
    // The avatar stands 151 units below the sphere, one past the 150 limit, so its touch is
    // ignored, while the open message starts the activation regardless of height.
    scene.avatar.place({200.0f, 0.0f}, sphere->m_position.z - 151.0f);
    scene.send(*sphere, ASphere3d::kMessageTouch, &scene.avatar);
    EXPECT_EQ(sphere->m_kind, kIdle);
    scene.send(*sphere, ASphere3d::kMessageOpen, &scene.avatar);
    EXPECT_EQ(sphere->m_kind, kActivating);
}

TEST(Sphere3d, automaticSphereFiresEightSecondsAfterThePlacementUnseen)
{
    SpecialScene scene;
    ASphere3d* sphere = makeSphere(scene, "cv_auto=1\n");
    EXPECT_TRUE(sphere->m_hidden);
    // The register message starts the automatic timer: idle at 7.9 s, activating by 8.1 s, used
    // about 3.1 s later, with the effects reset exactly once.
    scene.send(*sphere, ASphere3d::kMessageRegister, nullptr);
    step(*sphere, 7.9f);
    EXPECT_EQ(sphere->m_kind, kIdle);
    step(*sphere, 0.2f);
    EXPECT_EQ(sphere->m_kind, kActivating);
    step(*sphere, 3.1f);
    EXPECT_EQ(sphere->m_kind, kUsed);
    EXPECT_EQ(scene.effects->resets, 1);
}

TEST(Sphere3d, wayBackMessageMakesAUsedReturnSphere)
{
    SpecialScene scene;
    ASphere3d* sphere = makeSphere(scene, "");
    // Called directly, not through scene.send; the message turns a fresh sphere into a placed
    // return sphere, already used and at a quarter of its size.
    sphere->onMessage(ASphere3d::kMessageWayBack);
    EXPECT_EQ(sphere->m_kind, kUsed);
    EXPECT_TRUE(sphere->m_returnPlaced);
    EXPECT_TRUE(sphere->m_isReturn);
    EXPECT_FLOAT_EQ(sphere->m_scale, 0.25f);
}

TEST(Sphere3d, worldSelectStatesFollowTheSlotsProgress)
{
    savefixtures::TempFolder folder;
    ASaveSlotEnvironment environment = savefixtures::makeEnvironment(folder);
    // The world list gives each world a group (c), a number within it (w) and a name (n); the
    // first slot then completes a1 with 4 of 4.
    std::ofstream(environment.m_worldListFile) << "{\nc=1\nw=1\nn=a1\n}\n{\nc=1\nw=2\nn=a2\n}\n{\nc=1\nw=3\nn=a3\n}\n"
                                                  "{\nc=2\nw=3\nn=b3\n}\n{\nc=3\nw=3\nn=c3\n}\n{\nc=4\nw=1\nn=d1\n}\n";
    XKServiceScope<ASaveSlotManager> slots(environment);
    slots->loadAllSlots();
    slots->selectSlot(1);
    ASaveSlot& slot = *slots->currentSlot();
    slot.m_worldSelect.loadFile(environment.m_worldListFile);
    slot.m_worldSelect.reportWorldProgressCounts("a1", 4, 4, true);

    SpecialScene scene;
    struct Case {
        const char* keys;
        int32_t expected;
    };
    const Case cases[] = {
        {"cv_block=1\ncv_clst=1\ncv_wrld=1\n", kWorldComplete}, // its own world is complete
        {"cv_block=1\ncv_clst=1\ncv_wrld=2\n", kWorldOpen},     // the previous one is
        {"cv_block=1\ncv_clst=1\ncv_wrld=3\n", kWorldLocked},
        {"cv_block=1\ncv_clst=4\ncv_wrld=1\n", kWorldLocked},   // needs the third worlds of 1..3
        {"cv_block=1\ncv_clst=2\ncv_wrld=1\n", kWorldOpen},     // a first world below group 4
        {"cv_block=1\ncv_clst=0\ncv_wrld=0\n", kWorldComplete}, // 0 becomes 1
    };
    for (const Case& c : cases) {
        ASphere3d* sphere = makeSphere(scene, c.keys);
        // Each sphere takes its world-select state when it registers, from the current slot's
        // progress in its group and world.
        scene.send(*sphere, ASphere3d::kMessageRegister, nullptr);
        EXPECT_EQ(sphere->m_kind, c.expected) << c.keys;
    }
    // Completing the third world of groups 1 to 3 opens group 4's first world, which was locked in
    // the table above.
    for (const char* name : {"a3", "b3", "c3"})
        slot.m_worldSelect.reportWorldProgressCounts(name, 4, 4, true);
    ASphere3d* fourth = makeSphere(scene, "cv_block=1\ncv_clst=4\ncv_wrld=1\n");
    scene.send(*fourth, ASphere3d::kMessageRegister, nullptr);
    EXPECT_EQ(fourth->m_kind, kWorldOpen);
    // A single frame is enough for an open world sphere to reach its full scale.
    step(*fourth, kDt);
    EXPECT_FLOAT_EQ(fourth->m_scale, 1.0f) << "an open sphere shows its full size";

    // An open world sphere activates and comes back locked after its travel.
    scene.send(*fourth, ASphere3d::kMessageOpen, nullptr);
    EXPECT_EQ(fourth->m_kind, kWorldActivating);
    // About 5.5 s after opening, the world sphere is locked again.
    step(*fourth, 5.5f);
    EXPECT_EQ(fourth->m_kind, kWorldLocked);
}

TEST(Sphere3d, recordMapsTransientStatesAndPacksTheWorldIndices)
{
    SpecialScene scene;
    struct Case {
        int32_t saved;
        int32_t restored;
        int32_t group;
        int32_t index;
    };
    // Transient states come back as stable ones: activating and returning as used,
    // world-activating as world-open, complete-read as complete; group 17 comes back as 1 and 15
    // as 15.
    const Case cases[] = {{kActivating, kUsed, 1, 1}, {kReturning, kUsed, 2, 3}, {kWorldActivating, kWorldOpen, 15, 15},
        {kWorldCompleteRead, kWorldComplete, 4, 2}, {kIdle, kIdle, 17, 1}};
    for (const Case& c : cases) {
        ASphere3d* sphere = makeSphere(scene, "");
        sphere->m_kind = c.saved;
        sphere->m_clusterIndex = c.group;
        sphere->m_worldIndex = c.index;
        sphere->m_destScene = ".start";
        sphere->m_destZone = "world2_1_fen";
        // One string table serves both writing and reading, so strings written to it, such as the
        // zone name, are found again on the way back.
        ASceneStringTable strings;
        std::vector<uint8_t> record(ASphere3d::kRecordSize);
        ASSERT_TRUE(sphere->serialize(record, strings));
        ASphere3d restored;
        ASSERT_TRUE(restored.deserialize(record, strings));
        EXPECT_EQ(restored.m_kind, c.restored) << c.saved;
        EXPECT_EQ(restored.m_clusterIndex, c.group & 15) << "four bits each";
        EXPECT_EQ(restored.m_worldIndex, c.index & 15);
        EXPECT_EQ(restored.m_destZone, "world2_1_fen");
        // A sphere restored as used also comes back at a quarter of its size.
        if (c.restored == kUsed) {
            EXPECT_FLOAT_EQ(restored.m_scale, 0.25f);
        }
    }
}
