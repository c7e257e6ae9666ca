// The avatar: set-up and effects, input and stamina, free movement (speed and
// turning easing, push, water), every state's entry and exit, harm, the fall and
// death, respawn, death holes and the lift, driven by synthetic input in a room with
// a flat ground. The shared object harness runs it last.
#include "avatar_test_rig.h"

#include "objects/support/object_harness.h"
#include "core/math_util.h"
#include "objects/one_way_slope.h"
#include "render/animation_group.h"
#include "scenery/death_hole.h"
#include "segment/water_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using avatartest::Animal;
using avatartest::kDt;
using avatartest::kGround;
using avatartest::recordedHoles;
using avatartest::Rig;
using avatartest::Thing;

// [SECTION] Set-up and effects

TEST(Avatar, setupGivesTheBodyAndLoadEffectsTheTenAnimations)
{
    // The default rig is used here, unlike the input and stamina tests below, which build
    // Rig(false). Every value checked comes from the avatar the rig has already set up and loaded,
    // so a change to the body or the animation table shows up here first.
    Rig rig;
    AAvatar& a = rig.avatar;
    EXPECT_STREQ(a.getName(), "avatar");
    EXPECT_EQ(a.m_body.radius, 23.0f);
    EXPECT_EQ(a.m_body.height, 120.0f);
    EXPECT_EQ(a.m_body.mass, 100.0f);
    EXPECT_EQ(a.m_body.spring, 40000.0f);
    EXPECT_EQ(a.m_body.kind, kMovable);
    EXPECT_NE(a.m_flags & kObjectFlagCreature, 0u);
    EXPECT_EQ(a.m_aabbRadius, 50.0f);
    EXPECT_EQ(a.m_typeId, kTypeIdAvatar);
    EXPECT_EQ(a.m_agot, kAgotDynamic);
    EXPECT_EQ(a.m_stepHeight, 20.0f);
    EXPECT_EQ(a.m_localParticles.getCapacity(), 256);
    EXPECT_EQ(a.m_turningParticles.getCapacity(), 256);
    // Each of the kAvatarAnimCount entries needs a non-empty group. Only the swim entry may lack a
    // shadow group, which matches the render test, where a swimming avatar queues no shadow
    // meshes. Any other entry without a shadow would fail here.
    for (int32_t i = 0; i < kAvatarAnimCount; ++i) {
        const ShadowedAnimation& entry = a.m_anims.entries[static_cast<size_t>(i)];
        ASSERT_NE(entry.group, nullptr) << kAvatarAnimNames[i];
        EXPECT_GT(entry.group->getAnimationCount(), 0) << kAvatarAnimNames[i];
        if (i == kAvatarAnimSwim) {
            EXPECT_EQ(entry.shadow, nullptr) << "the swimming figure has no shadow group";
        } else {
            EXPECT_NE(entry.shadow, nullptr) << kAvatarAnimNames[i];
        }
    }
    // The cycles the movement relies on: twelve-frame walk and run, a fall that
    // reaches frame 6, a jump past frame 13, a greeting that holds on frame 8.
    EXPECT_EQ(a.m_anims.entries[kAvatarAnimSlowRun].group->getFrameCount(), 12);
    // The twelve-frame cycle is what stoppingWaitsForAFootfall leans on: its footfall frames 2, 3,
    // 8 and 9 are two pairs, half a cycle apart.
    EXPECT_EQ(a.m_anims.entries[kAvatarAnimRun].group->getFrameCount(), 12);
    // The fall must be longer than six frames, because the harm test expects death on its sixth
    // frame.
    EXPECT_GT(a.m_anims.entries[kAvatarAnimFall].group->getFrameCount(), 6);
    EXPECT_GT(a.m_anims.entries[kAvatarAnimJumpSheep].group->getFrameCount(), 13);
    EXPECT_GT(a.m_anims.entries[kAvatarAnimSit].group->getFrameCount(), 8);
    EXPECT_GT(a.m_anims.entries[kAvatarAnimSwim].group->getFrameCount(), 16);
    EXPECT_NE(a.m_actionAnim, nullptr);
    EXPECT_NE(a.m_chargeAnim, nullptr);
    // Exact counts: three portal, three water and four firefly animations. Loading more or fewer
    // of them changes these sizes.
    EXPECT_EQ(a.m_portalAnims.size(), 3u);
    EXPECT_EQ(a.m_waterAnims.size(), 3u);
    EXPECT_EQ(a.m_fireflyAnims.size(), 4u);
    for (const XKImageAnimation* animation : a.m_portalAnims) {
        EXPECT_NE(animation, nullptr);
    }
    // The idle state and the breathing animation come from the respawn that loading ends in, not
    // from setup alone.
    EXPECT_EQ(a.m_state, kAvatarIdle) << "loadEffects ends in a respawn";
    EXPECT_EQ(a.m_currentAnim, kAvatarAnimIdleBreathing);
}

TEST(Avatar, loadEffectsAgainSwapsOnlyForAnotherVariant)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    const XKAnimationGroup* walk1 = a.m_anims.entries[kAvatarAnimSlowRun].group;
    const XKImageAnimation* action = a.m_actionAnim;
    // Reloading the rig's own variant keeps the same group pointer, so nothing is reloaded. A
    // different variant number is needed to swap the walk group.
    a.loadEffects(1);
    EXPECT_EQ(a.m_anims.entries[kAvatarAnimSlowRun].group, walk1) << "the same variant only respawns";
    a.loadEffects(2);
    EXPECT_EQ(a.m_anims.variant, 2);
    EXPECT_NE(a.m_anims.entries[kAvatarAnimSlowRun].group, walk1);
    EXPECT_NE(a.m_anims.entries[kAvatarAnimSlowRun].group, nullptr);
    // The swap touches only the figure's groups: the action particle animation is the same pointer
    // before and after.
    EXPECT_EQ(a.m_actionAnim, action) << "particle animations are kept";
    EXPECT_EQ(avatarVariantFolder(1), "data/animations/avatar/01/");
    // Variant 7 does not get a folder named after its number: the test pins it to the 02 folder.
    EXPECT_EQ(avatarVariantFolder(7), "data/animations/avatar/02/");
}

TEST(Avatar, paletteAndRandomColour)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    ASSERT_NE(a.m_bodyRow, nullptr) << "placing the avatar picks its palette";
    EXPECT_NE(a.m_swimRow, nullptr);
    // The base colour is entry 6 of the body row, packed. Placing the avatar is what fills
    // m_bodyRow and m_swimRow.
    EXPECT_EQ(a.getBaseColor().packed(), a.m_bodyRow[6]);
    AAvatar fresh;
    // A freshly set-up avatar that was never placed has no palette yet, and the test expects white
    // from getRandomColor in that case.
    fresh.setup();
    EXPECT_EQ(fresh.getRandomColor(), kColorWhite) << "before the palette";
}

// [SECTION] Input and stamina

TEST(Avatar, inputSpeedFollowsTheStick)
{
    // The table implies speed = base × min(1, 2 × max(|stick|, 0.2)) for any non-zero stick. The
    // base is 439.8 when walking and 270 when swimming. Example: a stick of 0.1 is raised to 0.2,
    // and 0.2 × 2 × 439.8 = 175.92. A stick of (0.3, 0.3) has length 0.4243, giving 0.8485 × 439.8
    // = 373.18. A zero stick gives zero.
    struct Case {
        float x, y;
        int32_t state;
        float speed;
    };
    const Case kCases[] = {
        {0.1f, 0.0f, kAvatarWalk, 175.92f}, // the floor of 0.2 x 439.8 x 2
        {0.0f, 0.3f, kAvatarWalk, 263.88f},
        {0.3f, 0.3f, kAvatarWalk, 373.18f},
        {0.5f, 0.0f, kAvatarWalk, 439.8f},
        {-1.0f, 0.0f, kAvatarWalk, 439.8f},
        {0.25f, 0.0f, kAvatarSwim, 135.0f},
        {0.0f, -1.0f, kAvatarSwim, 270.0f},
        {0.0f, 0.0f, kAvatarWalk, 0.0f},
    };
    for (const Case& c : kCases) {
        // Each case gets its own rig, so the state written on the next line is the only thing
        // carried into the single inputStep.
        Rig rig(false);
        rig.avatar.m_state = c.state;
        rig.stick(c.x, c.y);
        rig.avatar.inputStep(kDt);
        EXPECT_NEAR(rig.avatar.m_inputSpeed, c.speed, 0.01f) << c.x << "," << c.y;
        // The direction is checked only when there is speed, because a zero stick has no direction
        // to normalise.
        if (c.speed > 0.0f) {
            const float m = std::hypot(c.x, c.y);
            EXPECT_NEAR(rig.avatar.m_inputDir.x, c.x / m, 1e-5f);
            EXPECT_NEAR(rig.avatar.m_inputDir.y, c.y / m, 1e-5f);
        }
    }
}

TEST(Avatar, staminaRunsOutRefillsAndCostsAQuarterOnRelease)
{
    struct Phase {
        bool run;
        int32_t frames;
        float stamina; // after the phase
        bool running, exhausted;
    };
    struct Case {
        const char* label;
        std::vector<Phase> phases;
    };
    // Running drains 0.5 per second, so a full stamina of 1 lasts two seconds. After 119 frames it
    // is 1 − 119 × kDt × 0.5, just above zero.
    const float spent2s = 1.0f - 119.0f * kDt * 0.5f;
    // In each phase the run key is set, then inputStep is called for the given number of frames.
    // The stamina, running and exhausted values are then checked. A stamina of −1 means it is not
    // checked. Refilling runs at 0.6 per second. Example from the fourth case: after the quarter
    // cut to 0.75, the refill needs 0.25 / 0.6 ≈ 0.42 s, about 25 frames at 60 Hz. After the 21
    // frames counted, four frames remain, so running resumes within the last ten-frame phase.
    const Case kCases[] = {
        {"runs two seconds on a full stamina, then walks with the key held, without refilling",
            {{true, 119, spent2s, true, false}, {true, 2, 0.0f, false, false}, {true, 60, 0.0f, false, false}}},
        {"a release after one frame of running costs a quarter and starts a refill",
            {{true, 1, 1.0f - 0.5f * kDt, true, false}, {false, 1, 0.75f + 0.6f * kDt, false, true}}},
        {"a release after a short run cuts to a quarter below the maximum",
            {{true, 12, 0.9f, true, false}, {false, 1, 0.75f + 0.6f * kDt, false, true}}},
        {"during the refill the run key is ignored, then running is possible again",
            {{true, 1, 1.0f - 0.5f * kDt, true, false}, {false, 1, 0.75f + 0.6f * kDt, false, true},
                {true, 20, 0.75f + 21.0f * 0.6f * kDt, false, true}, {true, 10, -1.0f, true, false}}},
        {"full stamina and no run key: nothing to refill", {{false, 30, 1.0f, false, false}}},
    };
    for (const Case& c : kCases) {
        Rig rig(false);
        AAvatar& a = rig.avatar;
        a.m_state = kAvatarWalk;
        for (const Phase& phase : c.phases) {
            rig.stick(1.0f, 0.0f, phase.run);
            for (int32_t i = 0; i < phase.frames; ++i)
                a.inputStep(kDt);
            // A negative expected stamina means the phase checks only the flags and the speed.
            if (phase.stamina >= 0.0f) {
                EXPECT_NEAR(a.m_stamina, phase.stamina, 1e-3f) << c.label;
            }
            EXPECT_EQ(a.m_running, phase.running) << c.label;
            EXPECT_EQ(a.m_exhausted, phase.exhausted) << c.label;
            // The input speed shows which mode the key produced: 660 while running, 439.8 at any
            // other time, including while exhausted with the key held.
            EXPECT_EQ(a.m_inputSpeed, phase.running ? 660.0f : 439.8f) << c.label;
        }
    }
}

// [SECTION] Free movement

TEST(Avatar, walkRunAndSwimSpeedsUnderInput)
{
    struct Case {
        const char* label;
        uint8_t kind; // ground under the avatar
        bool run;
        int32_t state;
        float speed;  // after two seconds
    };
    // Water scales the speed: shallow water by 0.6, so a walk reaches 263.88. Medium water scales
    // a run by 0.85, giving 561. Deep water switches to swimming, and its speed is marked −1 and
    // not checked.
    const Case kCases[] = {
        {"walk on dry ground", 0, false, kAvatarWalk, 439.8f},
        {"run", 0, true, kAvatarRun, 660.0f},
        {"shallow water slows the walk", kGroundWaterShallow, false, kAvatarWalk, 439.8f * 0.6f},
        {"medium water slows the run less", kGroundWaterMedium, true, kAvatarRun, 660.0f * 0.85f},
        {"deep water: swimming", kGroundWaterDeep, false, kAvatarSwim, -1.0f},
    };
    for (const Case& c : kCases) {
        Rig rig;
        // The whole ±2040 square is painted with one ground kind. Kind 0 leaves dry ground.
        rig.paintKind({-2040.0f, -2040.0f, 2040.0f, 2040.0f}, c.kind);
        rig.place({-1500.0f, 0.0f});
        rig.stick(1.0f, 0.0f, c.run);
        // A run is cut to 115 frames because stamina at 0.5 per second runs out at 120 frames.
        // Past that, the avatar would be walking and the run speed check would fail.
        rig.run(c.run ? 115 : 120); // within the two seconds of stamina
        EXPECT_EQ(rig.avatar.m_state, c.state) << c.label;
        if (c.speed > 0.0f) {
            EXPECT_NEAR(rig.avatar.m_speed, c.speed, 1.0f) << c.label;
        }
        EXPECT_GT(rig.avatar.m_position.x, -1500.0f + 300.0f) << c.label;
        EXPECT_NEAR(rig.avatar.m_position.y, 0.0f, 1.0f) << c.label;
        // Only dry ground keeps the avatar at ground height. In water the height differs; the swim
        // test expects it at kGround + 125.
        if (c.kind < kGroundWaterShallow) {
            EXPECT_EQ(rig.avatar.m_position.z, kGround) << c.label;
        }
    }
}

TEST(Avatar, speedAndTurnEaseTheSameAtAnyFrameRate)
{
    // Speed closes half the gap per 60 Hz step however the time is cut into frames;
    // turning closes 16.5 % of the angle per 60 Hz step.
    const float kSteps[] = {1.0f / 30.0f, 1.0f / 60.0f, 1.0f / 120.0f, 1.0f / 240.0f};
    for (float dt : kSteps) {
        AAvatar a;
        a.setup();
        a.m_maxSpeed = 439.8f;
        a.m_speed = 0.0f;
        const int32_t frames = static_cast<int32_t>(std::lround((1.0f / 15.0f) / dt));
        for (int32_t i = 0; i < frames; ++i)
            a.speedStep(dt);
        EXPECT_NEAR(a.m_speed, 439.8f * (1.0f - std::pow(0.5f, 4.0f)), 0.5f) << "dt " << dt;
    }
    AAvatar a;
    a.setup();
    // Manual steering is set with a target one radian away, so the heading moves by exactly the
    // share turned in one kDt step. That share is 0.1651 rad on land, and 0.0730 rad with
    // m_inWater set.
    a.m_manualSteer = true;
    a.m_heading = 0.0f;
    a.m_targetHeading = 1.0f;
    a.turningStep(kDt);
    EXPECT_NEAR(a.m_heading, 0.1651f, 1e-3f) << "16.5 % on land";
    a.m_heading = 0.0f;
    a.m_inWater = true;
    a.turningStep(kDt);
    EXPECT_NEAR(a.m_heading, 0.0730f, 1e-3f) << "7.3 % in water";
}

TEST(Avatar, pushVelocityBySituation)
{
    struct Case {
        const char* label;
        int32_t state;
        glm::vec2 push;
        bool resistible;
        float pushTimer;
        float factor; // share of the push that moves the avatar this frame
        bool kept;    // the push survives the frame
    };
    // The factor is the share of the push velocity that moves the avatar this frame. A push from
    // behind passes at 1.0. A push against a walker is amplified to 1.3, or taken at 0.8 while it
    // is still resisting. A runner resists a resistible push down to 0.2, and takes a hard push at
    // 0.8. A launched or swimming avatar discards the push entirely.
    const Case kCases[] = {
        {"from behind", kAvatarWalk, {300.0f, 0.0f}, false, 0.0f, 1.0f, true},
        {"against a walker", kAvatarWalk, {-300.0f, 0.0f}, false, 0.0f, 1.3f, true},
        {"against a walker still resisting", kAvatarWalk, {-300.0f, 0.0f}, false, 0.5f, 0.8f, true},
        {"resistible, against a runner", kAvatarRun, {-300.0f, 0.0f}, true, 0.0f, 0.2f, true},
        {"hard, against a runner", kAvatarRun, {-300.0f, 0.0f}, false, 0.0f, 0.8f, true},
        {"launched: discarded", kAvatarLaunched, {300.0f, 0.0f}, false, 0.0f, 0.0f, false},
        {"swimming: discarded", kAvatarSwim, {300.0f, 0.0f}, false, 0.0f, 0.0f, false},
    };
    for (const Case& c : kCases) {
        AAvatar a;
        a.setup();
        a.m_state = c.state;
        a.m_heading = 0.0f;
        a.m_pushVelocity = c.push;
        a.m_resistiblePush = c.resistible;
        // The push timer is counted down before it is read, so adding kDt leaves exactly
        // c.pushTimer during the step. A value of 0.5 is therefore still resisting, and 0 is not.
        a.m_pushTimer = c.pushTimer + kDt; // counted down first
        bool applied = false;
        const glm::vec2 p = a.applyPush({0.0f, 0.0f}, kDt, applied);
        // The displacement returned is factor × dt × push. Example: against a walker, 1.3 × kDt ×
        // −300.
        EXPECT_NEAR(p.x, c.factor * kDt * c.push.x, 1e-3f) << c.label;
        EXPECT_EQ(applied, c.kept) << c.label;
        if (c.kept) {
            // A kept push decays to 0.9 of itself in one 60 Hz step, whatever share moved the
            // avatar.
            EXPECT_NEAR(a.m_pushVelocity.x, c.push.x * 0.9f, 1e-2f) << c.label;
        } else {
            EXPECT_EQ(a.m_pushVelocity, glm::vec2(0.0f)) << c.label;
        }
    }
    // The decay is 10 % per 60 Hz step at any frame rate.
    for (float dt : {1.0f / 60.0f, 1.0f / 120.0f}) {
        AAvatar a;
        a.setup();
        a.m_state = kAvatarWalk;
        a.m_pushVelocity = {0.0f, 200.0f};
        bool applied = false;
        for (int32_t i = 0; i < static_cast<int32_t>(std::lround(0.1f / dt)); ++i)
            a.applyPush({0.0f, 0.0f}, dt, applied);
        EXPECT_NEAR(a.m_pushVelocity.y, 200.0f * std::pow(0.9f, 6.0f), 0.5f) << dt;
    }
}

TEST(Avatar, walksOnPastTheRoomEdgeWithoutAGameFlow)
{
    // Without a game flow nothing is reported, but the avatar keeps walking: here
    // only that it leaves the rectangle along its heading.
    Rig rig;
    // The avatar starts 48 units inside the 2048 edge the test uses. Thirty walking frames carry
    // it past the edge along its heading.
    rig.place({2000.0f, 0.0f});
    rig.stick(1.0f, 0.0f);
    rig.run(30);
    EXPECT_GT(rig.avatar.m_position.x, 2048.0f);
}

TEST(Avatar, aSolidRockStopsTheWalk)
{
    Rig rig;
    // Thing type 108 with radius 60 is static, so the collision pushes the avatar back out. The
    // avatar has to stay west of x = 140 even with the stick held for 90 frames.
    auto* rock = rig.add(new Thing(108, {200.0f, 0.0f, kGround}, 60.0f, kStatic));
    rig.stick(1.0f, 0.0f);
    rig.run(90);
    EXPECT_LT(rig.avatar.m_position.x, rock->m_position.x - 60.0f) << "pushed out of the rock";
    // The measured speed, not m_speed, shows the block. The walk state and its input speed stay as
    // they were.
    EXPECT_LT(rig.avatar.m_measuredSpeed, 100.0f);
    EXPECT_EQ(rig.avatar.m_state, kAvatarWalk) << "the legs keep going against the obstacle";
}

TEST(Avatar, stoppingWaitsForAFootfall)
{
    Rig rig;
    rig.stick(1.0f, 0.0f);
    rig.run(20);
    ASSERT_EQ(rig.avatar.m_state, kAvatarWalk);
    rig.stick(0.0f, 0.0f);
    int32_t lastWalkFrame = -1;
    // While still walking, the cursor frame is recorded each tick. The frame seen last, before
    // idle, is where the stop happened, and it must be a footfall frame rather than any frame at
    // which the stick was released.
    const int32_t frames = rig.runUntil([&] {
        if (rig.avatar.m_state == kAvatarWalk)
            lastWalkFrame = rig.avatar.m_cursor.frame;
        return rig.avatar.m_state == kAvatarIdle;
    }, 120);
    EXPECT_LT(frames, 120);
    EXPECT_TRUE(lastWalkFrame == 2 || lastWalkFrame == 3 || lastWalkFrame == 8 || lastWalkFrame == 9)
        << "stopped on frame " << lastWalkFrame;
    EXPECT_EQ(rig.avatar.m_currentAnim, kAvatarAnimIdleBreathing);
}

TEST(Avatar, tutorialRecordTimersCountOnlyWhileActive)
{
    struct Phase {
        int32_t state;
        int32_t frames;
        bool sceneChangeFirst;
    };
    struct Case {
        const char* label;
        bool active;
        std::vector<Phase> phases;
        int32_t sinceStartFrames, runningFrames, sinceResetFrames; // expected, in frames
    };
    // 1.75 s is 105 frames at 60 Hz. A run of 60 frames is dropped from m_running when the walk
    // starts, while the 106-frame run is kept. A scene change zeroes only m_sinceReset, so after
    // 60 + 30 frames that counter reads 30 while m_sinceStart reads 90.
    const Case kCases[] = {
        {"inactive: nothing counts", false, {{kAvatarRun, 120, false}}, 0, 0, 0},
        {"a run shorter than 1.75 s is forgotten when it ends", true,
            {{kAvatarRun, 60, false}, {kAvatarWalk, 1, false}}, 61, 0, 61},
        {"a run of 1.75 s is kept after it ends", true, {{kAvatarRun, 106, false}, {kAvatarWalk, 30, false}}, 136,
            106, 136},
        {"a scene change restarts only the seconds since the reset", true,
            {{kAvatarWalk, 60, false}, {kAvatarWalk, 30, true}}, 90, 0, 30},
    };
    for (const Case& c : kCases) {
        Rig rig(false);
        AAvatar& a = rig.avatar;
        // Each case builds the record active or inactive. An inactive record must leave all three
        // timers at zero after 120 running frames.
        a.m_tutorialRecord = ATutorialRecord{c.active};
        for (const Phase& phase : c.phases) {
            if (phase.sceneChangeFirst)
                a.onMessage(AvatarCode::kSceneChange);
            for (int32_t i = 0; i < phase.frames; ++i) {
                // The state is rewritten before every defaultStep, so each frame is counted under
                // the phase's state whatever the step did with it.
                a.m_state = phase.state;
                a.defaultStep(kDt);
            }
        }
        const ATutorialRecord& r = a.m_tutorialRecord;
        EXPECT_NEAR(r.m_sinceStart, static_cast<float>(c.sinceStartFrames) * kDt, 1e-4f) << c.label;
        EXPECT_NEAR(r.m_running, static_cast<float>(c.runningFrames) * kDt, 1e-4f) << c.label;
        EXPECT_NEAR(r.m_sinceReset, static_cast<float>(c.sinceResetFrames) * kDt, 1e-4f) << c.label;
        EXPECT_EQ(r.m_active, c.active) << c.label;
    }
}

// [SECTION] States

TEST(Avatar, everyStateEntry)
{
    struct Case {
        int32_t state;
        int32_t anim;      // -1: unchanged (idle breathing)
        bool manualSteer;
        int32_t cameraMode; // -1: not set
        bool seated;
        bool protectedFromHarm;
        float targetSpeed;  // -1: unchanged
    };
    // A value of −1 marks a field the entry leaves alone. The slide case has no slope to slide on,
    // so its entry is expected to produce a plain walk, with the walk's animation, camera mode and
    // speed.
    const Case kCases[] = {
        {kAvatarIdle, kAvatarAnimIdleBreathing, false, -1, false, false, 0.0f},
        {kAvatarWalk, kAvatarAnimSlowRun, false, 0, false, false, 439.8f},
        {kAvatarRun, kAvatarAnimRun, false, 0, false, false, 660.0f},
        {kAvatarDash, kAvatarAnimIdleBreathing, true, -1, false, false, -1.0f},
        {kAvatarLaunched, kAvatarAnimRun, true, -1, false, false, 1320.0f},
        {kAvatarFalling, kAvatarAnimFall, true, -1, true, false, -1.0f},
        {kAvatarMounting, kAvatarAnimMount, true, -1, false, false, -1.0f},
        {kAvatarRiding, kAvatarAnimIdleBreathing, true, 2, false, false, -1.0f},
        {kAvatarSit, kAvatarAnimSit, true, 1, false, false, 0.0f},
        {kAvatarGreet, kAvatarAnimSit, true, 1, false, false, 0.0f},
        {kAvatarStandUp, kAvatarAnimIdleBreathing, true, 0, false, false, 0.0f},
        {kAvatarMountJump, kAvatarAnimMountJump, false, -1, false, false, -1.0f},
        {kAvatarSheepJump, kAvatarAnimJumpSheep, true, -1, false, false, 0.0f},
        {kAvatarSlide, kAvatarAnimSlowRun, false, 0, false, false, 439.8f}, // no slope: walks
        {kAvatarPortal, kAvatarAnimSit, true, -1, true, false, 0.0f},
        {kAvatarLifted, kAvatarAnimSit, true, -1, false, false, 0.0f},
        {kAvatarSwim, kAvatarAnimSwim, false, -1, false, false, 540.0f},
        {kAvatarHold, kAvatarAnimIdleBreathing, true, -1, false, true, 0.0f},
    };
    for (const Case& c : kCases) {
        Rig rig;
        AAvatar& a = rig.avatar;
        // Entering kAvatarNone first makes every case a real change of state. Re-entering the same
        // state is skipped, as the next test shows.
        a.setState(kAvatarNone);
        // These sentinels expose what an entry resets: 123 is kept only where the target speed is
        // −1. A stamina of 0.2 is refilled only by the six states listed below. A state time of 5
        // must end at 0, or at 0.25 for swimming.
        a.m_maxSpeed = 123.0f;
        a.m_stateTime = 5.0f;
        a.m_stamina = 0.2f;
        // The recorded camera modes are cleared so that only modes set by this entry are seen.
        // States with no camera mode must leave the list empty, except idle, which is not checked.
        rig.host.modes.clear();
        a.setState(c.state);
        const int32_t expectedState = c.state == kAvatarSlide ? kAvatarWalk : c.state;
        EXPECT_EQ(a.m_state, expectedState) << c.state;
        EXPECT_EQ(a.m_currentAnim, c.anim) << c.state;
        EXPECT_EQ(a.m_manualSteer, c.manualSteer) << c.state;
        if (c.cameraMode >= 0) {
            ASSERT_FALSE(rig.host.modes.empty()) << c.state;
            EXPECT_EQ(rig.host.modes.back(), c.cameraMode) << c.state;
        } else if (c.state != kAvatarIdle) {
            EXPECT_TRUE(rig.host.modes.empty()) << c.state;
        }
        EXPECT_EQ(a.m_seated, c.seated) << c.state;
        EXPECT_EQ(a.m_protectedFromHarm, c.protectedFromHarm) << c.state;
        EXPECT_EQ(a.m_maxSpeed, c.targetSpeed >= 0.0f ? c.targetSpeed : 123.0f) << c.state;
        // Only sitting, greeting, the sheep jump, the portal, being lifted and swimming refill
        // stamina to its maximum on entry.
        const bool refills = c.state == kAvatarSit || c.state == kAvatarGreet || c.state == kAvatarSheepJump ||
            c.state == kAvatarPortal || c.state == kAvatarLifted || c.state == kAvatarSwim;
        EXPECT_EQ(a.m_stamina, refills ? a.m_maxStamina : 0.2f) << c.state;
        EXPECT_EQ(a.m_stateTime, c.state == kAvatarSwim ? 0.25f : 0.0f) << c.state;
    }
}

TEST(Avatar, stateEntryIsSkippedUnlessForced)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    a.setState(kAvatarSit);
    rig.run(5);
    const int32_t frame = a.m_cursor.frame;
    // After five frames the sit animation has moved on, so an unchanged frame afterwards proves
    // that the second setState did nothing.
    ASSERT_GT(frame, 0);
    a.setState(kAvatarSit);
    EXPECT_EQ(a.m_cursor.frame, frame);
    a.setState(kAvatarSit, true);
    EXPECT_EQ(a.m_cursor.frame, 0) << "forcing restarts the sit";
    // An out-of-range state number leaves both the state and its animation as they were.
    a.setState(99);
    EXPECT_EQ(a.m_state, kAvatarSit) << "an unknown state changes nothing";
}

TEST(Avatar, stateExits)
{
    struct Case {
        const char* label;
        std::function<void(Rig&)> enter;
        float stickX;
        int32_t maxFrames;
        int32_t exitTo;
    };
    // Each case enters a state, sets the stick and runs until the expected exit. The frame caps
    // leave margin over the times in the labels: a dash ends at 0.75 s (45 frames), under its cap
    // of 50. The idle minute is allowed 80 s. The hold case is released only by message 71, one
    // frame after it is sent.
    const Case kCases[] = {
        {"idle walks off with input", [](Rig& r) { r.avatar.setState(kAvatarIdle); }, 1.0f, 3, kAvatarWalk},
        {"idle sits down after a minute", [](Rig& r) { r.avatar.setState(kAvatarIdle); }, 0.0f, 80 * 60, kAvatarSit},
        {"a dash runs on after 0.75 s", [](Rig& r) { r.avatar.setState(kAvatarDash); }, 0.0f, 50, kAvatarRun},
        {"a launch runs on after its time",
            [](Rig& r) { r.avatar.launch(0.0f, 0.3f); }, 0.0f, 20, kAvatarRun},
        {"sitting stands up on input after 2 s",
            [](Rig& r) { r.avatar.setState(kAvatarSit); }, 1.0f, 200, kAvatarStandUp},
        {"greeting stands up on input after 1.5 s",
            [](Rig& r) { r.avatar.setState(kAvatarGreet); }, 1.0f, 200, kAvatarStandUp},
        {"standing up ends idle", [](Rig& r) { r.avatar.setState(kAvatarSit); r.run(60); r.avatar.setState(kAvatarStandUp); },
            0.0f, 200, kAvatarIdle},
        {"held until released by message 71",
            [](Rig& r) { r.avatar.setState(kAvatarHold); r.run(30); r.send(r.avatar, 71, nullptr); }, 0.0f, 1,
            kAvatarWalk},
    };
    for (const Case& c : kCases) {
        Rig rig;
        c.enter(rig);
        rig.stick(c.stickX, 0.0f);
        const int32_t frames = rig.runUntil([&] { return rig.avatar.m_state == c.exitTo; }, c.maxFrames);
        EXPECT_EQ(rig.avatar.m_state, c.exitTo) << c.label << " after " << frames << " frames";
    }
}

TEST(Avatar, slideDownAOneWaySlopeToItsLanding)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    rig.place({0.0f, 0.0f});
    AOneWaySlope slope;
    slope.m_classId = AOneWaySlope::kClassId;
    // The slope spans x from −50 to 50 at the avatar's spot. It drops 100 units from kGround and
    // lands at (0, 300). Message 517 carries the slope to the avatar.
    slope.place({-50.0f, 0.0f}, {50.0f, 0.0f}, {0.0f, 1.0f}, kGround, kGround - 100.0f, {0.0f, 300.0f});
    rig.send(a, 517, &slope);
    ASSERT_EQ(a.m_state, kAvatarSlide);
    EXPECT_EQ(a.m_slideEnd, glm::vec2(0.0f, 300.0f));
    EXPECT_EQ(a.m_slideEndZ, kGround - 100.0f);
    // The landing lies straight along +y, so the slide turns the avatar to π/2.
    EXPECT_NEAR(a.m_targetHeading, kPi * 0.5f, 1e-5f);
    float lowest = a.m_position.z;
    // The lowest height is tracked over the whole slide, because the avatar ends back at kGround
    // and the final height alone would not show the descent.
    rig.runUntil([&] {
        lowest = std::min(lowest, a.m_position.z);
        return a.m_state != kAvatarSlide;
    }, 120);
    EXPECT_EQ(a.m_state, kAvatarWalk);
    EXPECT_LT(lowest, kGround - 50.0f) << "the slide goes down towards the landing height";
    EXPECT_GT(a.m_position.y, 150.0f) << "and along towards the landing point";
    EXPECT_EQ(a.m_position.z, kGround) << "back on the ground at the end";
}

TEST(Avatar, portalArrivalStaysHiddenUntilAKeyThenStandsUp)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    auto* bush = rig.add(new Thing(103, {100.0f, 0.0f, kGround}, 20.0f));
    // resetToState32 starts the portal arrival: the portal state, with the figure seated.
    a.resetToState32();
    EXPECT_EQ(a.m_state, kAvatarPortal);
    EXPECT_TRUE(a.m_seated);
    rig.input->m_up = true;
    // Twenty frames, a third of a second, fall within the half-second wait, so the held key must
    // not bring the avatar out yet. The next twenty frames pass the wait.
    rig.run(20);
    EXPECT_TRUE(a.m_seated) << "keys do nothing in the first half second";
    rig.run(20);
    EXPECT_FALSE(a.m_seated) << "a key makes it emerge";
    // Thing type 103 stands 100 units away and receives message 2 exactly once as the avatar
    // appears.
    EXPECT_EQ(bush->count(2), 1) << "what stands near is blown away";
    EXPECT_GT(rig.segment.m_particles.getActiveCount(), 0) << "portal particles";
    ASSERT_FALSE(rig.host.grades.empty()) << "the picture is graded while it appears";
    for (const glm::vec3& grade : rig.host.grades)
        EXPECT_LE(std::abs(grade.x), 0.4f + 1e-6f) << "a slight hue turn (radians), not a trip round the colour wheel";
    rig.input->m_up = false;
    rig.stick(0.0f, 1.0f);
    rig.runUntil([&] { return a.m_state != kAvatarPortal; }, 200);
    EXPECT_EQ(a.m_state, kAvatarStandUp);
    EXPECT_NEAR(a.m_stateTime, 0.0f, 1e-6f);
    // Standing up ends the arrival with a fresh state time and the host's blend back at zero.
    EXPECT_EQ(rig.host.blend, 0.0f);
}

TEST(Avatar, aTapInTheArrivalCountsAsAHeldKeyDoes)
{
    // The arrival waits half a second before a key brings the avatar out, and 1.25 s
    // more before steering stands it up. A tap made while it waits counts when the
    // wait is over: a player who taps gets out as one who holds the key. A direction
    // key is held for one frame of a slow game (six updates of 1/60 s) per tap.
    constexpr int32_t kTapFrames = 6;
    struct Case {
        const char* what;
        std::vector<float> taps; // seconds after the arrival; empty: the key is held
        bool emerges;
        bool standsUp;
    };
    // A tap holds the key for six frames. One tap at 0.2 s ends by 0.3 s, before the half second,
    // yet it still brings the avatar out; with no later key it never stands up. The last of the
    // four taps, at 1.4 s, comes before the 1.75 s at which steering can stand it up, and it still
    // counts. The infinite tap time means no key at all.
    const Case kCases[] = {
        {"the key held", {}, true, true},
        {"one tap before the half second", {0.2f}, true, false},
        {"four taps 0.4 s apart from the start", {0.2f, 0.6f, 1.0f, 1.4f}, true, true},
        {"two taps, each while the arrival waits", {0.1f, 1.0f}, true, true},
        {"no key", {std::numeric_limits<float>::infinity()}, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Rig rig(false);
        AAvatar& a = rig.avatar;
        a.resetToState32();
        size_t next = 0;
        int32_t tapFramesLeft = 0;
        bool stood = false;
        // The loop is capped at four seconds of frames and stops as soon as the state leaves the
        // portal.
        for (int32_t frame = 0; frame < 4 * 60 && !stood; ++frame) {
            const float t = static_cast<float>(frame) * kDt;
            if (next < c.taps.size() && t >= c.taps[next]) {
                ++next;
                tapFramesLeft = kTapFrames;
            }
            const bool down = c.taps.empty() || tapFramesLeft > 0;
            // The countdown floors at zero, so a finished tap leaves the key up until the next tap
            // time is reached.
            tapFramesLeft = std::max(tapFramesLeft - 1, 0);
            rig.input->m_up = down;
            rig.stick(0.0f, down ? 1.0f : 0.0f);
            rig.run(1);
            stood = a.m_state != kAvatarPortal;
        }
        EXPECT_EQ(!a.m_seated, c.emerges);
        EXPECT_EQ(stood, c.standsUp) << "state " << a.m_state;
        rig.input->m_up = false;
    }
}

TEST(Avatar, swimmingEndsOnShallowerGround)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    // Deep water with a band of medium water along its shore.
    rig.paintKind({-1000.0f, -500.0f, -1.0f, 500.0f}, kGroundWaterMedium);
    // Deep water is painted second and overwrites the medium paint west of −150. This leaves
    // medium water only between −150 and −1, as the shore band.
    rig.paintKind({-1000.0f, -500.0f, -150.0f, 500.0f}, kGroundWaterDeep);
    rig.place({-300.0f, 0.0f});
    rig.stick(1.0f, 0.0f);
    rig.run(2);
    ASSERT_EQ(a.m_state, kAvatarSwim);
    EXPECT_TRUE(a.isSpecialMode());
    // A swimmer is held at kGround + 125, the water's surface in this rig.
    EXPECT_NEAR(a.m_position.z, kGround + 125.0f, 0.01f) << "at the water's surface";
    EXPECT_GT(rig.segment.m_particles.getActiveCount(), 0) << "the entry splash";
    rig.runUntil([&] { return a.m_state != kAvatarSwim; }, 600);
    EXPECT_EQ(a.m_state, kAvatarWalk);
    // The band starts at −150. Because the ground is sampled every 32 units, it can be seen from
    // up to one sample earlier, which is why the limit is −190 rather than −150.
    EXPECT_GT(a.m_position.x, -190.0f) << "at the band (samples are 32 units apart)";
    EXPECT_TRUE(a.m_inWater) << "wading through the shallower band";
}

TEST(Avatar, wadingFootstepsStartFullRipplesThatLightWhatFloatsNear)
{
    // A footstep in water starts a ripple of the full kind that other creatures make
    // (it is what lights the leaves and flowers of a pond), not the small kind a leaf
    // sends on.
    Rig rig;
    AAvatar& a = rig.avatar;
    rig.paintKind({-1000.0f, -500.0f, 1000.0f, 500.0f}, kGroundWaterMedium);
    auto area = std::make_unique<AWaterArea>();
    area->m_segment = &rig.segment;
    area->m_rect = {-1000.0f, -500.0f, 1000.0f, 500.0f};
    // The water level is 30 above the ground. The expected ripple height is this level minus 4.6.
    area->m_waterLevel = kGround + 30.0f;
    area->m_ripples.initRipples(&rig.segment);
    ARippleSet& ripples = area->m_ripples;
    rig.segment.m_waterAreas.push_back(std::move(area));
    rig.place({-600.0f, 0.0f});
    rig.stick(1.0f, 0.0f);
    // The avatar walks into the medium water until the first footstep ripple appears, within five
    // seconds.
    const int32_t frames = rig.runUntil([&] { return ripples.getLiveCount() > 0; }, 300);
    ASSERT_GT(ripples.getLiveCount(), 0) << "no footstep ripple in " << frames << " frames";
    ASSERT_TRUE(a.m_inWater);
    const ARippleParticle& ripple = ripples.live(0);
    EXPECT_EQ(ripple.kind, kRippleKindCreature);
    // The speed separates the two ripple kinds the message names: a full ripple spreads at 135 or
    // more, and a small one at no more than 121.5.
    EXPECT_GT(ripple.speed, 125.0f) << "a full ripple spreads at 135 and more (a small one at most 121.5)";
    EXPECT_NEAR(ripple.z, kGround + 30.0f - 4.6f, 1e-3f);
}

TEST(Avatar, dashHalvesThenDoublesThenDecays)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    a.m_maxSpeed = 439.8f;
    a.setState(kAvatarDash);
    // The max speed is written again after setState so the dash starts from exactly 439.8,
    // whatever the entry did.
    a.m_maxSpeed = 439.8f;
    rig.run(1);
    // Half of 439.8 is 219.9, which is below the dash floor of 330, so the floor is what remains.
    EXPECT_NEAR(a.m_maxSpeed, 330.0f, 0.01f) << "halved, not below the floor";
    rig.run(30); // t = 0.5
    // By t = 0.5 s the doubling has reached the 1650 limit. Twelve frames later it decays, but not
    // below the 330 floor.
    EXPECT_NEAR(a.m_maxSpeed, 1650.0f, 0.01f) << "doubled up to the limit";
    rig.run(12);
    EXPECT_LT(a.m_maxSpeed, 1650.0f);
    EXPECT_GE(a.m_maxSpeed, 330.0f);
}

// [SECTION] Harm, fall, death and respawn

TEST(Avatar, harmBuildsAtABoundedRateAndKnocksDownAboveTwo)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    auto* bees = rig.add(new Animal(1131, {300.0f, 0.0f, kGround}));
    // Message 33 from the animal of class 1131 carries 5.0, but exposure rises by at most 0.07 in
    // a 60 Hz step. The same frame then takes away 0.5 × kDt.
    rig.send(a, 33, bees, 5.0f);
    rig.run(1);
    EXPECT_NEAR(a.m_exposure, 0.07f - 0.5f * kDt, 1e-4f) << "at most 0.07 per 60 Hz step";
    EXPECT_EQ(a.m_killerClass, bees->m_classId);
    EXPECT_FALSE(rig.host.grades.empty()) << "the picture is desaturated";
    // Each frame nets about 0.07 − 0.0083 ≈ 0.062, so exposure passes 2 after roughly 33 frames.
    // The cap of 40 leaves margin.
    for (int32_t i = 0; i < 40 && a.m_state != kAvatarFalling; ++i) {
        rig.send(a, 33, bees, 1.0f);
        rig.run(1);
    }
    EXPECT_EQ(a.m_state, kAvatarFalling);
    // The fall ends in death at its sixth frame, then the avatar sinks.
    rig.runUntil([&] { return (a.m_flags & kObjectFlagDying) != 0; }, 200);
    ASSERT_NE(a.m_flags & kObjectFlagDying, 0u);
    const float z = a.m_position.z;
    rig.run(30);
    // The avatar sinks 40 units per second, so 30 frames lower it by 20.
    EXPECT_NEAR(a.m_position.z, z - 40.0f * 30.0f * kDt, 0.1f) << "sinks 40 units per second";
    // Death also resets the maximum stamina to 1 and leaves the avatar inactive.
    EXPECT_EQ(a.m_maxStamina, 1.0f);
    EXPECT_FALSE(a.isActive());
}

TEST(Avatar, deathBroadcastsAndOpensItsHoleUnlessKilled)
{
    struct Case {
        const char* label;
        int32_t code;
        bool protect;
        bool falls;
        bool hole;
    };
    // Code 32 is a death that the protection can block, and it opens the hole at death. Code 38
    // ignores the protection and opens no hole. Both throw the avatar along the attacker's
    // heading.
    const Case kCases[] = {
        {"die (32) opens the 1280 hole", 32, false, true, true},
        {"killed (38) opens none", 38, false, true, false},
        {"die while protected is ignored", 32, true, false, false},
        {"killed ignores the protection", 38, true, true, false},
    };
    for (const Case& c : kCases) {
        Rig rig;
        AAvatar& a = rig.avatar;
        rig.place({100.0f, 50.0f});
        auto* wolf = rig.add(new Animal(1125, {300.0f, 0.0f, kGround}));
        wolf->m_heading = 1.0f;
        wolf->m_speed = 2000.0f;
        // The Thing at (1900, 1900) is far from the avatar. Its single message 256 shows that the
        // death is broadcast across the room, not only to nearby objects.
        auto* far = rig.add(new Thing(102, {1900.0f, 1900.0f, kGround}, 20.0f));
        a.m_protectedFromHarm = c.protect;
        rig.send(a, c.code, wolf);
        EXPECT_EQ(a.m_state == kAvatarFalling, c.falls) << c.label;
        if (!c.falls)
            continue;
        EXPECT_NEAR(a.m_heading, 1.0f, 1e-5f) << "thrown along the attacker's heading: " << c.label;
        // The throw speed 879.6 is twice the walk speed of 439.8.
        EXPECT_NEAR(a.m_maxSpeed, 879.6f, 0.01f) << c.label;
        EXPECT_EQ(a.m_killerClass, wolf->m_classId) << c.label;
        rig.runUntil([&] { return (a.m_flags & kObjectFlagDying) != 0; }, 300);
        ASSERT_NE(a.m_flags & kObjectFlagDying, 0u) << c.label;
        EXPECT_EQ(far->count(256), 1) << c.label;
        // The plant spot is set to where the avatar died, so a later tree grows there.
        EXPECT_EQ(a.m_plantSpot, glm::vec2(a.m_position)) << c.label;
        ASSERT_EQ(recordedHoles().size(), c.hole ? 1u : 0u) << c.label;
        if (c.hole) {
            const auto& h = recordedHoles()[0];
            EXPECT_EQ(h.halfSide, 1280.0f);
            EXPECT_EQ(h.radius, 400.0f);
            EXPECT_EQ(h.duration, 2.0f);
            EXPECT_TRUE(h.restores);
            EXPECT_TRUE(h.takesGround);
            EXPECT_EQ(h.victim, &a);
        }
    }
}

TEST(Avatar, respawnResetsTheLifeAndLetsCompanionsGo)
{
    for (bool drop : {false, true}) {
        Rig rig;
        AAvatar& a = rig.avatar;
        auto* deer = rig.add(new Animal(1126, {40.0f, 0.0f, kGround}));
        // Request 130 makes the deer a companion, so respawn has something to let go of.
        ASSERT_TRUE(a.request(deer, 130));
        rig.send(a, 32, nullptr);
        rig.runUntil([&] { return (a.m_flags & kObjectFlagDying) != 0; }, 300);
        // The maximum stamina is raised to 3 so that respawn's reset to 1 is visible.
        a.m_maxStamina = 3.0f;
        a.respawn(drop);
        EXPECT_EQ(a.m_flags & kObjectFlagDying, 0u);
        EXPECT_EQ(a.m_state, kAvatarIdle);
        EXPECT_EQ(a.m_position, glm::vec3(0.0f));
        EXPECT_EQ(a.m_maxStamina, 1.0f);
        EXPECT_EQ(a.m_stamina, 1.0f);
        EXPECT_EQ(a.m_mount, nullptr);
        // Without drop, the deer is told by message 132 exactly once. With drop it gets no
        // message.
        EXPECT_EQ(deer->count(132), drop ? 0 : 1) << "respawn(" << drop << ")";
        if (drop)
            deer->release(); // the world it lived in is gone: nobody else gives the count back
    }
}

TEST(Avatar, stuckAndSqueezedAvatarsFall)
{
    {
        Rig rig;
        AAvatar& a = rig.avatar;
        // A value of 3 leaves the squeeze time at zero. Twenty calls with 6 make the avatar fall,
        // and the test expects class 3 as the killer.
        a.onStuck(3.0f);
        EXPECT_EQ(a.m_squeezeTime, 0.0f);
        for (int32_t i = 0; i < 20; ++i)
            a.onStuck(6.0f);
        EXPECT_EQ(a.m_state, kAvatarFalling);
        EXPECT_EQ(a.m_killerClass, 3);
    }
    Rig second;
    AAvatar& b = second.avatar;
    Thing blocker(8192, {10.0f, 0.0f, kGround}, 40.0f);
    // The landing-blocker flag, together with m_hitWall, is the case in which a squeezed avatar is
    // meant to fall.
    blocker.m_flags |= kObjectFlagLandingBlocker;
    b.m_hitWall = true;
    int32_t frames = 0;
    bool passed = false;
    // Each call stands for one frame pressed into the blocker. The fall is expected on call 61,
    // just over one second at 60 Hz. The blocker lets the avatar through, and the test expects
    // class 2012 as the killer.
    while (b.m_state != kAvatarFalling && frames < 100) {
        passed = b.canPassSoft(&blocker, kDt);
        ++frames;
    }
    EXPECT_TRUE(passed) << "the blocker lets the falling avatar through";
    EXPECT_EQ(b.m_killerClass, 2012);
    EXPECT_EQ(frames, 61) << "more than a second pressed in";
}

// [SECTION] Death holes and the lift

TEST(Avatar, deathHolesByOperation)
{
    struct Case {
        const char* label;
        std::function<void(AAvatar&)> open;
        float halfSide, radius, duration;
        bool restores, takesGround;
        size_t objects;
    };
    const Case kCases[] = {
        {"action hole: the rocks near", [](AAvatar& a) { a.openActionDeathHole(); }, 1536.0f, 800.0f, 1.25f, true,
            false, 2},
        {"final hole: everything in the square", [](AAvatar& a) { a.openFinalDeathHole(); }, 3072.0f, 2000.0f, 5.0f,
            false, true, 4},
        {"hole at death", [](AAvatar& a) { a.openDeathHoleAtDeath(); }, 1280.0f, 400.0f, 2.0f, true, true, 3},
    };
    for (const Case& c : kCases) {
        Rig rig;
        // The avatar stands at (300, 200). A rock is 500 units east, a rock is 1400 units north,
        // and a tree (type 102) is about 361 units away at the origin. Each operation is expected
        // to count its own number of objects in the recorded hole.
        rig.place({300.0f, 200.0f});
        rig.add(new Thing(108, {800.0f, 200.0f, kGround}, 30.0f));
        rig.add(new Thing(108, {300.0f, 1600.0f, kGround}, 30.0f));
        rig.add(new Thing(102, {0.0f, 0.0f, kGround}, 30.0f));
        c.open(rig.avatar);
        ASSERT_EQ(recordedHoles().size(), 1u) << c.label;
        const auto& h = recordedHoles()[0];
        EXPECT_EQ(h.centre, glm::vec2(300.0f, 200.0f)) << c.label;
        EXPECT_EQ(h.halfSide, c.halfSide) << c.label;
        EXPECT_EQ(h.radius, c.radius) << c.label;
        EXPECT_EQ(h.duration, c.duration) << c.label;
        EXPECT_EQ(h.restores, c.restores) << c.label;
        EXPECT_EQ(h.takesGround, c.takesGround) << c.label;
        EXPECT_EQ(h.objectCount, c.objects) << c.label;
        EXPECT_EQ(rig.avatar.m_plantSpot, glm::vec2(300.0f, 200.0f)) << "the tree grows where the hole was";
        // A second hole before the reset is refused, so the recorded list still holds one.
        c.open(rig.avatar);
        EXPECT_EQ(recordedHoles().size(), 1u) << "a second hole before the reset is refused: " << c.label;
        // The logic list plus its queue hold exactly the one hole from the first call, so the
        // refused call added nothing.
        EXPECT_EQ(rig.segment.getLogicObjects().size() + rig.segment.m_logicAddQueue.size(), 1u) << c.label;
    }
}

TEST(Avatar, theScenerysDeathHoleClosesAndATreeGrows)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    XKServiceScope<AObjectDescManager> registry;
    // With the real hole maker installed, the hole becomes a logic object of the scenery. The
    // descriptor registry in scope is there for planting the tree.
    setDeathHoleMaker(makeAvatarDeathHole);
    rig.place({200.0f, 100.0f});
    rig.add(new Thing(108, {600.0f, 100.0f, kGround}, 30.0f));
    a.openActionDeathHole();
    ASSERT_TRUE(a.m_deathHoleUsed);
    rig.run(1);
    ASSERT_EQ(rig.segment.getLogicObjects().size(), 1u) << "the hole runs as a logic object";
    // The action hole lasts 1.25 s. Ten seconds of frames are allowed for it to close and clear
    // m_deathHoleUsed.
    rig.runUntil([&] { return !a.m_deathHoleUsed; }, 10 * 60);
    EXPECT_FALSE(a.m_deathHoleUsed) << "the closed hole told the avatar";
    rig.run(2);
    // Two more frames let the planted tree appear within 5 units of the hole's centre, and the
    // hole's logic object is gone.
    EXPECT_NE(rig.segment.findNearestObjectOfType({200.0f, 100.0f}, 5.0f, 102), nullptr) << "a tree where the hole was";
    EXPECT_EQ(rig.segment.getLogicObjects().size(), 0u);
}

TEST(Avatar, chargesOpenOneHoleThenOnlyTouch)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    auto* near = rig.add(new Thing(102, {100.0f, 0.0f, kGround}, 20.0f));
    // Message 513 gives three charges. A press with a charge left opens one hole, spends one
    // charge and sends nothing to the tree 100 units away.
    rig.send(a, 513, nullptr);
    EXPECT_EQ(a.m_chargeCount, 3);
    a.m_actionPresses = 1;
    rig.run(1);
    EXPECT_EQ(recordedHoles().size(), 1u);
    EXPECT_EQ(a.m_chargeCount, 2);
    EXPECT_EQ(near->count(4), 0) << "a charge does not touch";
    // A second press while the hole is open spends no charge and opens no hole.
    a.m_actionPresses = 1;
    rig.run(1);
    EXPECT_EQ(recordedHoles().size(), 1u) << "the hole is still open: a black spark only";
    EXPECT_EQ(a.m_chargeCount, 2);
    // The hole closes: message 128 plants a tree and frees the next charge.
    XKServiceScope<AObjectDescManager> registry;
    // Message 128 marks the hole closed. The tree it queues is found only after flushObjectQueues.
    rig.send(a, 128, nullptr);
    EXPECT_FALSE(a.m_deathHoleUsed);
    rig.segment.flushObjectQueues();
    AGameObject* tree = rig.segment.findNearestObjectOfType(a.m_plantSpot, 5.0f, 102);
    EXPECT_NE(tree, nullptr) << "a tree at the plant spot";
    // With no charges and no charge kind, the press touches whatever lies within 165 units, which
    // sends message 4 to the tree at 100.
    a.m_chargeCount = 0;
    a.m_chargeKind = 0;
    a.m_actionPresses = 1;
    rig.run(1);
    EXPECT_EQ(near->count(4), 1) << "without charges the button touches what is within 165";
}

TEST(Avatar, liftSequenceEndsInTheFinalHole)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    auto* boss = rig.add(new Thing(1202, {100.0f, 0.0f, kGround}, 20.0f));
    // Message 202 from the lifting Thing carries the heading 1.5, which becomes the target
    // heading.
    rig.send(a, 202, boss, 1.5f);
    EXPECT_EQ(a.m_state, kAvatarLifted);
    EXPECT_EQ(a.m_targetHeading, 1.5f);
    EXPECT_EQ(a.m_liftSource, boss);
    // The avatar walks to the lifting object and rises within ten seconds, ending within 8.5 units
    // of x = 100. The lifting object receives message 202 back once.
    rig.runUntil([&] { return a.m_seated; }, 600);
    ASSERT_TRUE(a.m_seated) << "risen";
    EXPECT_EQ(boss->count(202), 1);
    EXPECT_NEAR(a.m_position.x, 100.0f, 8.5f) << "walked to the lifting object";
    a.m_liftGoal = {500.0f, 500.0f};
    // After a goal is set, a little over two seconds carry the avatar towards it. They end in the
    // final hole, recognised by its 2000 radius.
    rig.run(60 * 2 + 5);
    EXPECT_EQ(recordedHoles().size(), 1u);
    EXPECT_EQ(recordedHoles()[0].radius, 2000.0f);
    EXPECT_GT(a.m_position.x, 110.0f) << "carried towards the goal";
}

// [SECTION] Followers at the end of the game

// The avatar outlives every scene: a scene torn down while a pet still follows
// leaves the pet to the avatar, its last holder, which deletes it as it goes (a pet
// following when the game quit was never freed).
TEST(Avatar, aPetStillFollowingAtTheEndGoesWithTheAvatar)
{
    // The counter is static because a local struct's destructor cannot capture a local variable.
    // It is reset before use so the result does not depend on test order.
    static int deleted = 0;
    struct Pet : AGameObject {
        ~Pet() override { ++deleted; }
    };
    deleted = 0;
    // The avatar is created outside the segment's scope so that it outlives the segment built
    // inside the block.
    auto* avatar = new AAvatar();
    avatar->setup();
    {
        AWorldSegment segment{5};
        auto* pet = new Pet();
        pet->m_agot = kAgotDynamic;
        segment.addDynamicObject(pet, true);
        // The extra retain is the avatar's hold on the pet. When the segment is destroyed at the
        // end of the block, the pet must survive with the count at zero.
        pet->retain();
        avatar->m_followers.push_back(pet);
    }
    EXPECT_EQ(deleted, 0) << "the scene deleted a pet the avatar still holds";
    // Deleting the avatar is the only remaining owner's release, and it must destroy the pet
    // exactly once.
    delete avatar;
    EXPECT_EQ(deleted, 1);
}

// [SECTION] The shared harness

TEST(Avatar, passesTheObjectHarness)
{
    // An input state service is kept in scope for the whole harness run, since the avatar reads
    // input as it steps.
    XKServiceScope<XKInputState> input;
    objectharness::runObjectHarnessFor<AAvatar>(
        [](AWorldSegment& segment, glm::vec2 position, const std::string& name) -> AGameObject* {
            // Each harness object gets the same set-up as in play: setup, then the name, the
            // segment, a position on the segment's ground height at the given point, and a random
            // heading.
            auto* avatar = new AAvatar();
            avatar->setup();
            avatar->setName(name);
            avatar->setSegment(&segment);
            avatar->setPosition({position.x, position.y, segment.getGroundHeight(position)});
            avatar->resetWithRandomHeading();
            return avatar;
        });
}
