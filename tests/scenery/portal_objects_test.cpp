// The pyramid's activation sequence and its record, the bucky sphere's tint, wake and
// swell, and the change object's portal: the objects that mark progress and lead the
// avatar on without being exits themselves.
#include "objects/object_blocker.h"
#include "scenery/change_object.h"
#include "scenery/pyramid3d.h"
#include "scenery/rock.h"
#include "scenery/sphere3d.h"
#include "scenery/sphere_bucky3d.h"

#include "core/key_value_map.h"
#include "scenery/support/portal_scene.h"
#include "streaming/scene_string_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using specialtest::SpecialScene;
constexpr float kDt = 1.0f / 60.0f;

template <typename T>
void step(T& object, float seconds)
{
    // The float sum runs about seconds × 60 steps (1.9 s is about 114), give or take one from
    // rounding, so the timing checks below leave margins around each mark.
    for (float t = 0.0f; t < seconds; t += kDt)
        object.update(kDt);
}

XKKeyValueMap keys(const std::string& text)
{
    XKKeyValueMap map;
    map.loadFromMemory(text, true, "test");
    return map;
}

} // namespace

// [SECTION] Pyramid

TEST(Pyramid3d, touchActivatesOnceAndRunsTheSequence)
{
    SpecialScene scene;
    APyramid3d* pyramid = scene.make<APyramid3d>("pyramid1", {0.0f, 0.0f}, "pyramid");
    // The key sets m_solved as soon as it is parsed, before any update or touch.
    pyramid->parseExtraArg(keys("solv=1\n"));
    EXPECT_TRUE(pyramid->m_solved);
    // Applies the queued object changes so the pyramid stands in the segment before it is touched.
    scene.segment.flushObjectQueues();
    scene.avatar.place({120.0f, 0.0f});

    // Too far above: nothing.
    scene.avatar.place({120.0f, 0.0f}, pyramid->m_position.z + 101.0f);
    // From 101 units above the pyramid's z the same message leaves it inactive, so the height
    // limit lies below that.
    scene.send(*pyramid, 4, &scene.avatar);
    EXPECT_FALSE(pyramid->m_activated);

    scene.avatar.place({120.0f, 0.0f});
    scene.send(*pyramid, 4, &scene.avatar);
    EXPECT_TRUE(pyramid->m_activated);
    EXPECT_TRUE(pyramid->m_sequenceRunning);
    EXPECT_TRUE(scene.avatar.got(143));
    EXPECT_TRUE(scene.avatar.got(200));
    EXPECT_EQ(pyramid->litSmallPyramids(), 0) << "no pyramid was counted before";

    // Stepping 1.9 s and then 0.2 s brackets the 2 s mark at which the sound plays and the first
    // small pyramid lights.
    step(*pyramid, 1.9f);
    EXPECT_FALSE(pyramid->m_soundPlayed);
    step(*pyramid, 0.2f);
    EXPECT_TRUE(pyramid->m_soundPlayed) << "activation time 0.6 after 2 s";
    EXPECT_EQ(pyramid->litSmallPyramids(), 1);
    // By about 4.1 s the sequence has stopped, with its time clamped at kSequenceEnd.
    step(*pyramid, 2.0f);
    EXPECT_FALSE(pyramid->m_sequenceRunning);
    EXPECT_FLOAT_EQ(pyramid->m_activationTime, APyramid3d::kSequenceEnd);
    EXPECT_FALSE(pyramid->m_reported);
    // The report comes between about 4.1 s and 4.7 s, and the colour blend has reached 1 by about
    // 5.2 s.
    step(*pyramid, 0.6f);
    EXPECT_TRUE(pyramid->m_reported);
    step(*pyramid, 0.5f);
    EXPECT_FLOAT_EQ(pyramid->m_colorBlend, 1.0f);

    // Turning backward now; a second touch changes nothing.
    const float angle = pyramid->m_angle;
    pyramid->update(kDt);
    EXPECT_LT(pyramid->m_angle, angle + 1e-6f);
    // Emptying the inbox lets the next line prove that a second touch sends nothing.
    scene.avatar.messages.clear();
    scene.send(*pyramid, 4, &scene.avatar);
    EXPECT_FALSE(pyramid->m_sequenceRunning);
    EXPECT_TRUE(scene.avatar.messages.empty());
}

TEST(Pyramid3d, restoredActivatedPyramidKeepsItsRowAndDoesNotReportAgain)
{
    SpecialScene scene;
    APyramid3d* pyramid = scene.make<APyramid3d>("pyramid1", {0.0f, 0.0f}, "pyramid");
    // Fields are set directly so that the record holds an activated pyramid without running its
    // sequence.
    pyramid->m_activated = true;
    pyramid->m_angle = 1.25f;
    ASceneStringTable strings;
    std::vector<uint8_t> record(APyramid3d::kRecordSize);
    ASSERT_TRUE(pyramid->serialize(record, strings));

    APyramid3d restored;
    // The blank object gets the segment before deserialize so that the restore has a scene to work
    // in.
    restored.setSegment(&scene.segment);
    ASSERT_TRUE(restored.deserialize(record, strings));
    EXPECT_TRUE(restored.m_activated);
    // An activated pyramid is restored as already reported, and one second of updates must not
    // report it again.
    EXPECT_TRUE(restored.m_reported);
    EXPECT_FALSE(restored.m_sequenceRunning);
    EXPECT_FLOAT_EQ(restored.m_colorBlend, 1.0f);
    EXPECT_FLOAT_EQ(restored.m_angle, 1.25f);
    EXPECT_EQ(restored.m_colors.row, pyramid->m_colors.row);
    EXPECT_EQ(restored.m_colors.palette, pyramid->m_colors.palette);
    // With the blend restored at 1, the current colour already equals the active one.
    EXPECT_EQ(restored.currentColor().packed(), restored.activeColor().packed());
    step(restored, 1.0f);
    EXPECT_TRUE(restored.m_reported);
}

// A pyramid from a level file clears the scenery under its blocker when its keys are
// read; one made at run time (a storyteller's reward) has no blocker. Reading either
// back must leave the scene as it was saved: nothing vanishes and no blocker is added.
TEST(Pyramid3d, readingBackClearsNoSceneryAndAddsNoBlocker)
{
    struct Case {
        const char* name;
        bool fromLevelFile;
    };
    const Case cases[] = {
        {"made at run time", false},
        {"from a level file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpecialScene scene;
        // Counts the segment's static objects that match a predicate, for both the blocker count
        // and the rock check.
        const auto countStatics = [&](auto&& matches) {
            const AGameObjectList& statics = scene.segment.getStaticObjects();
            int n = 0;
            for (size_t i = 0; i < statics.size(); ++i)
                n += matches(statics[i]) ? 1 : 0;
            return n;
        };
        const auto blockers = [&] {
            return countStatics([](const AGameObject* o) { return o->m_classId == AObjectBlocker::kClassId; });
        };
        // A cleared rock leaves the list and is deleted: only a listed one is read.
        const auto standing = [&](const AGameObject* rock) {
            // The && puts the list check first, so the flags of a deleted rock are never read.
            return countStatics([rock](const AGameObject* o) { return o == rock; }) == 1
                && (rock->m_flags & kObjectFlagHidden) == 0;
        };
        // The rock stands 100 units from the pyramid, inside the area that a level-file pyramid
        // clears.
        ARock* rock = scene.make<ARock>("rocklarge", {100.0f, 0.0f});
        APyramid3d* pyramid = scene.make<APyramid3d>("pyramid1", {0.0f, 0.0f});
        ASSERT_NE(rock, nullptr);
        ASSERT_NE(pyramid, nullptr);
        if (c.fromLevelFile)
            pyramid->parseExtraArg(keys(""));
        // Running 0.1 s applies the queued removal of the rock and the addition of the blocker.
        scene.run(0.1f);
        const bool rockStood = standing(rock);
        EXPECT_EQ(rockStood, !c.fromLevelFile);
        const auto blockersBefore = blockers();
        EXPECT_EQ(blockersBefore, c.fromLevelFile ? 1 : 0);

        ASceneStringTable strings;
        std::vector<uint8_t> record(APyramid3d::kRecordSize);
        ASSERT_TRUE(pyramid->serialize(record, strings));
        APyramid3d restored;
        restored.setSegment(&scene.segment);
        // Deserializing must not clear the scenery or add a blocker a second time, which the
        // second run checks.
        ASSERT_TRUE(restored.deserialize(record, strings));
        scene.run(0.1f);
        EXPECT_EQ(standing(rock), rockStood) << "the scenery by the pyramid is as it was saved";
        EXPECT_EQ(blockers(), blockersBefore);
    }
}

// [SECTION] Bucky sphere

TEST(SphereBucky3d, tintGrowsWithNearnessUpToItsCap)
{
    struct Case {
        float distance;
        bool tinted;
        float amount;
    };
    // The expected amounts fit 1 − distance / 4000 capped at 0.8: 3000 gives 0.25, and 800 gives
    // exactly 0.8.
    const Case cases[] = {{4100.0f, false, 0.0f}, {3000.0f, true, 0.25f}, {800.0f, true, 0.8f}, {300.0f, true, 0.8f}};
    for (const Case& c : cases) {
        SpecialScene scene;
        ASphereBucky3d* ball = scene.make<ASphereBucky3d>("spherebucky1", {0.0f, 0.0f}, "ball");
        scene.avatar.place({c.distance, 0.0f});
        ball->update(kDt);
        EXPECT_EQ(scene.effects->hueBlendOn, c.tinted) << c.distance;
        EXPECT_NEAR(scene.effects->hueAmount, c.amount, 1e-4f) << c.distance;
        // The avatar lies on the +x axis from the ball in every case.
        EXPECT_NEAR(scene.effects->sunAngle, 0.0f, 1e-5f) << "the sun stands behind the ball";
        // Even at 300 units one update leaves the ball waiting, while the next test wakes it at
        // 150, so the wake distance lies between the two.
        EXPECT_EQ(ball->m_state, ASphereBucky3d::kStateWaiting);
    }
}

TEST(SphereBucky3d, wakesNearTheAvatarSwellsAndTouchesTheSphere)
{
    SpecialScene scene;
    ASphereBucky3d* ball = scene.make<ASphereBucky3d>("spherebucky1", {0.0f, 0.0f}, "ball");
    // The sphere lies about 2121 units from the ball, diagonally, far beyond any touch range.
    ASphere3d* sphere = scene.make<ASphere3d>("sphere1", {1500.0f, -1500.0f}, "target");
    sphere->parseExtraArg(keys(""));
    scene.avatar.place({150.0f, 0.0f});
    ball->update(kDt);
    EXPECT_EQ(ball->m_state, ASphereBucky3d::kStateWaking);
    EXPECT_TRUE(scene.avatar.got(200));
    step(*ball, 1.0f);
    // One second in, the scale is still growing; by 2.1 s it rests at 2.75, and the sphere turns
    // to activating.
    EXPECT_NEAR(ball->m_scale, 1.75f, 0.05f);
    EXPECT_EQ(sphere->m_kind, SphereState::kIdle);
    step(*ball, 1.1f);
    EXPECT_FLOAT_EQ(ball->m_scale, 2.75f);
    EXPECT_EQ(sphere->m_kind, SphereState::kActivating) << "touched from far away: no height test for the ball";
}

TEST(SphereBucky3d, hiddenBallNeverWakesAndRestoredBallRestsSmall)
{
    SpecialScene scene;
    ASphereBucky3d* ball = scene.make<ASphereBucky3d>("spherebucky1", {0.0f, 0.0f}, "ball");
    ball->parseExtraArg(keys("cv_hidden=1\n"));
    // At 10 units the avatar is well inside the wake range, yet the hidden ball keeps waiting.
    scene.avatar.place({10.0f, 0.0f});
    step(*ball, 1.0f);
    EXPECT_EQ(ball->m_state, ASphereBucky3d::kStateWaiting);
    EXPECT_TRUE(scene.effects->hueBlendOn) << "a hidden ball still tints";

    // The state is forced to waking before saving, to check that a waking ball comes back resting.
    ball->m_state = ASphereBucky3d::kStateWaking;
    ASceneStringTable strings;
    std::vector<uint8_t> record(ASphereBucky3d::kRecordSize);
    ASSERT_TRUE(ball->serialize(record, strings));
    ASphereBucky3d restored;
    restored.setSegment(&scene.segment);
    ASSERT_TRUE(restored.deserialize(record, strings));
    EXPECT_EQ(restored.m_state, ASphereBucky3d::kStateResting);
    step(restored, 1.0f);
    // A restored ball stays small and resting through one second of updates, with the avatar still
    // near.
    EXPECT_FLOAT_EQ(restored.m_scale, 0.25f);
    EXPECT_EQ(restored.m_state, ASphereBucky3d::kStateResting);
}

// [SECTION] Change object

TEST(ChangeObject, touchRunsOnePortalThenRestsAgain)
{
    SpecialScene scene;
    AChangeObject* star = scene.make<AChangeObject>("changeobject1", {0.0f, 0.0f}, "star");
    // The star is made with both flags set.
    EXPECT_EQ(star->m_flags & (kObjectFlagNoFade | kObjectFlagKeepWhenFaded), kObjectFlagNoFade | kObjectFlagKeepWhenFaded);
    scene.send(*star, 4, &scene.avatar);
    EXPECT_TRUE(star->m_portal);
    EXPECT_TRUE(scene.avatar.got(200));
    step(*star, 0.5f);
    // The progress is taken mid-portal, so the second touch can be checked against it.
    const float progress = star->m_progress;
    scene.send(*star, 4, &scene.avatar);
    EXPECT_FLOAT_EQ(star->m_progress, progress) << "a second touch changes nothing";
    // For example, a progress of 0.5 gives a size of 125.
    EXPECT_NEAR(star->m_size, 100.0f + 50.0f * progress, 1e-3f);
    EXPECT_TRUE(scene.effects->hueBlendOn);
    EXPECT_GT(scene.effects->blur, 0.0f);
    const Color tint = scene.effects->hueColor;
    // The tint is near white, with every channel at 180 or more.
    EXPECT_GE(tint.r, 180);
    EXPECT_GE(tint.g, 180);
    EXPECT_GE(tint.b, 180);

    // After 1.25 s in all, the portal has ended and its hue blend and blur are both off.
    step(*star, 0.75f);
    EXPECT_FALSE(star->m_portal) << "about 1.18 s";
    EXPECT_FALSE(scene.effects->hueBlendOn);
    EXPECT_FLOAT_EQ(scene.effects->blur, 0.0f);
    const float big = star->m_size;
    star->update(kDt);
    // After the portal the size eases back toward 100 by a tenth of the gap on each update: from
    // 150 one step gives 145.
    EXPECT_NEAR(star->m_size, big + (100.0f - big) * 0.1f, 1e-3f);
}

TEST(ChangeObject, dropsLieOnARingAroundTheSize)
{
    SpecialScene scene;
    AChangeObject* star = scene.make<AChangeObject>("changeobject1", {0.0f, 0.0f}, "star");
    // Three seconds of updates without a touch are enough to emit drops.
    step(*star, 3.0f);
    ASSERT_GT(star->m_particles.getActiveCount(), 0);
    for (int32_t i = 0; i < star->m_particles.getActiveCount(); ++i) {
        const AParticle& p = star->m_particles.getActive(i);
        // The star stands at the origin, so this radius is measured from its centre.
        const float r = std::sqrt(p.x * p.x + p.y * p.y);
        EXPECT_GE(r, star->m_size - 20.5f);
        EXPECT_LE(r, star->m_size + 20.5f);
    }
}

TEST(ChangeObject, comesBackAtRestFromItsRecord)
{
    SpecialScene scene;
    AChangeObject* star = scene.make<AChangeObject>("changeobject1", {0.0f, 0.0f}, "star");
    scene.send(*star, 4, &scene.avatar);
    step(*star, 0.5f);
    ASceneStringTable strings;
    std::vector<uint8_t> record(AChangeObject::kRecordSize);
    ASSERT_TRUE(star->serialize(record, strings));
    AChangeObject restored;
    ASSERT_TRUE(restored.deserialize(record, strings));
    // Although saved mid-portal, the star comes back with its portal off and its size at
    // kRestSize.
    EXPECT_FALSE(restored.m_portal);
    EXPECT_FLOAT_EQ(restored.m_size, AChangeObject::kRestSize);
}
