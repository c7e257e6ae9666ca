// The wolf: the shared object harness from its descriptor, its answer to each
// message in each situation, the pack cap, its record (clones never come back), the
// leap and the circling alike at any update rate, the hunt from sleep to the bite in
// a headless scene, and achievement 6 for a transformed wolf that kills the avatar.
#include "objects/support/object_harness.h"

#include "core/service.h"
#include "creatures/creature_codes.h"
#include "creatures/support/test_animal.h"
#include "creatures/wolf.h"
#include "gameflow/achievements.h"
#include "objects/avatar.h"
#include "objects/object_desc_manager.h"
#include "objects/avatar_test_rig.h"
#include "objects/support/logic_scene.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/resource_mgr.h"
#include "render/shadow_mgr.h"
#include "streaming/save_slot_fixtures.h"
#include "streaming/save_slot_manager.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// One update step at 60 Hz, used wherever a test drives the room's own update.
constexpr float kDt = 1.0f / 60.0f;

using Prey = logictest::Mover;

// The data set's resources and descriptors, and a flat room.
struct WolfScene {
    // Builds a wolf through the registry's "wolf" descriptor, placed in the room's segment. If the
    // descriptor yields an object that is not an AWolf, the object is deleted, a non-fatal failure
    // is recorded and null is returned, so every caller must ASSERT on the result before using it.
    AWolf* addWolf(glm::vec2 at, float heading = 0.0f)
    {
        AGameObject* made = registry->createGameObjectByName("wolf", at, &room.segment, std::string());
        auto* wolf = dynamic_cast<AWolf*>(made);
        EXPECT_NE(wolf, nullptr) << "the descriptor \"wolf\" makes no wolf";
        if (wolf == nullptr) {
            delete made;
            return nullptr;
        }
        wolf->m_heading = heading;
        room.segment.addDynamicObject(wolf, true);
        return wolf;
    }

    // Adds a scripted mover in place of a real animal, so the wolf has something to hunt. It is
    // marked dynamic before it joins the segment.
    Prey* addPrey(glm::vec2 at, uint16_t typeId = kTypeIdDeer)
    {
        auto* prey = new Prey(typeId, at, 30.0f);
        prey->m_agot = kAgotDynamic;
        room.segment.addDynamicObject(prey, true);
        return prey;
    }

    // Counts only wolves that are still active, so a hidden or dismissed clone drops out. The hunt
    // test reads the size of this list to see the wolf split into a pair.
    std::vector<AWolf*> wolves() const
    {
        std::vector<AWolf*> out;
        for (AGameObject* object : room.segment.getDynamicObjects().objects()) {
            if (auto* wolf = dynamic_cast<AWolf*>(object); wolf != nullptr && wolf->isActive())
                out.push_back(wolf);
        }
        return out;
    }

    // Members are built in declaration order and torn down in reverse. The resource, shadow and
    // descriptor services therefore exist before the room loads anything, and the room is
    // destroyed while they are still alive.
    XKServiceScope<XKResourceMgr> resources;
    avatartest::Layers layers{*resources}; // before the room loads its own animations
    XKServiceScope<XKShadowMgr> shadows;
    XKServiceScope<AObjectDescManager> registry;
    animaltest::GroundScene room;
};

// Sets the sender and value on the segment before delivering the code, because the wolf reads them
// back from there inside onMessage. The sender is cleared afterwards so that a later message in
// the same test does not see a stale sender.
void send(AWorldSegment& segment, AGameObject& to, int32_t code, AGameObject* sender, float value = 0.0f)
{
    segment.setMessageSender(sender);
    segment.m_messageValue = value;
    to.onMessage(code);
    segment.setMessageSender(nullptr);
}

} // namespace

// [SECTION] Harness and art

TEST(WolfHarness, passesTheObjectHarnessFromItsDescriptor)
{
    // The scene is never used directly; it exists so that the resource, shadow and descriptor
    // services are in place while the harness builds its own wolves.
    WolfScene scene;
    objectharness::runObjectHarnessForDescriptor("wolf", objectharness::recordFor<AWolf>());
}

// Checks that the art loaded for each state has enough frames for the states that index into it. A
// body with a length means the anchor Y2 lies past anchor Y.
TEST(WolfArt, animationsHaveTheFramesTheStatesRead)
{
    WolfScene scene;
    AWolf* wolf = scene.addWolf({0.0f, 0.0f});
    ASSERT_NE(wolf, nullptr);
    struct Case {
        const ShadowedAnimation* animation;
        const char* name;
        int32_t minFrames;
    };
    const Case cases[] = {
        {&wolf->m_runAnim, "runcycle", 7}, {&wolf->m_walkAnim, "walk", 7}, {&wolf->m_wakeupAnim, "wakeup", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.animation->group, nullptr);
        EXPECT_NE(c.animation->shadow, nullptr);
        EXPECT_GE(c.animation->group->getFrameCount(), c.minFrames);
        EXPECT_GT(c.animation->group->getAnchorY2(), c.animation->group->getAnchorY()) << "the body has a length";
    }
    EXPECT_NE(wolf->m_dustEffect, nullptr);
    for (const XKImageAnimation* splash : wolf->m_splashEffects)
        EXPECT_NE(splash, nullptr);
    ASSERT_NE(wolf->m_colorTable, nullptr);
    // The palette must be wider than the base colour index, or the wolf's base colour would be
    // read past the table's end.
    EXPECT_GT(wolf->m_colorTable->getW(), kWolfBaseColorIndex) << "the base colour comes from the palette";
}

// [SECTION] Messages and the pack

TEST(WolfMessages, answerEachMessageByState)
{
    struct Case {
        const char* what;
        const char* start;
        int32_t code;
        bool withSender;
        float value;
        const char* end;
        bool chasing;
        bool transformed;
        bool targetIsSender;
    };
    // Each row gives the starting state, the code, whether the prey is passed as sender, the
    // message value, and then the expected state, chasing gait, transformed flag and target. The
    // two exposure rows differ only in value (0.5 against 2.0), and that difference alone decides
    // between standing up and dying.
    const Case cases[] = {
        {"exposure wakes a sleeper", WolfState::kSleep, 33, false, 0.5f, WolfState::kStandup, true, false, false},
        {"exposure stands a waking wolf up", WolfState::kWakeup, 33, false, 0.5f, WolfState::kStandup, true, false,
            false},
        {"exposure makes a resting wolf run", WolfState::kRest, 33, false, 0.5f, WolfState::kRest, true, false, false},
        {"deadly exposure", WolfState::kSleep, 33, false, 2.0f, CreatureState::kDie, true, false, false},
        {"attack without a sender", WolfState::kSleep, 65, false, 0.0f, WolfState::kSleep, false, false, false},
        {"attack the sender", WolfState::kSleep, 65, true, 0.0f, WolfState::kTurnToTarget, false, false, true},
        {"spawned", WolfState::kSleep, 8, false, 0.0f, WolfState::kSleep, false, false, false},
        {"arose from a transform", WolfState::kSleep, 80, false, 0.0f, WolfState::kSleep, false, true, false},
        {"die", WolfState::kRest, 32, false, 0.0f, CreatureState::kDie, false, false, false},
        {"freeze", WolfState::kAttack, 34, false, 0.0f, CreatureState::kFreeze, false, false, false},
        {"transform", WolfState::kSleep, 35, false, 0.0f, CreatureState::kDead, false, false, false},
        {"attack while dead", CreatureState::kDead, 65, true, 0.0f, CreatureState::kDead, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row gets a fresh scene, so no state, target or pack count carries over from the
        // row before it.
        WolfScene scene;
        AWolf* wolf = scene.addWolf({0.0f, 0.0f});
        ASSERT_NE(wolf, nullptr);
        Prey* sender = scene.addPrey({300.0f, 0.0f});
        wolf->m_states.setCurrentState(c.start);
        // A wolf in the dead state is also hidden, as a dead wolf would be, before the attack
        // message is sent to it.
        if (std::string(c.start) == CreatureState::kDead)
            wolf->m_flags |= kObjectFlagHidden;
        send(scene.room.segment, *wolf, c.code, c.withSender ? sender : nullptr, c.value);
        EXPECT_EQ(wolf->m_states.getCurrentStateName(), c.end);
        EXPECT_EQ(wolf->m_chasing, c.chasing);
        EXPECT_EQ(wolf->m_transformed, c.transformed);
        // When no sender is passed, the target must not equal the prey; the row expects false.
        EXPECT_EQ(wolf->m_target == sender, c.targetIsSender);
    }
}

TEST(WolfPack, theCapTurnsThreeAndSendsTheRestToAttack)
{
    struct Case {
        bool clone;
        int32_t leaderCount; // the pack count before the engage
        const char* end;
        int32_t leaderAfter;
        int32_t ownAfter;
    };
    // Rows are read as follows. A lone leader increments its own count up to 3 and turns to the
    // target. At 3 the cap is reached and it attacks instead. A clone adds one to the leader's
    // count and keeps 1 of its own. Once the leader is at 3, a clone keeps 0 and attacks.
    const Case cases[] = {
        {false, 0, WolfState::kTurnToTarget, 1, 1},
        {false, 2, WolfState::kTurnToTarget, 3, 3},
        {false, 3, WolfState::kAttack, 3, 3},
        {true, 1, WolfState::kTurnToTarget, 2, 1},
        {true, 2, WolfState::kTurnToTarget, 3, 1},
        {true, 3, WolfState::kAttack, 3, 0}, // the fourth wolf
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clone " << c.clone << " count " << c.leaderCount);
        WolfScene scene;
        AWolf* leader = scene.addWolf({0.0f, 0.0f});
        ASSERT_NE(leader, nullptr);
        Prey* prey = scene.addPrey({600.0f, 0.0f});
        leader->m_packCount = c.leaderCount;
        AWolf* wolf = leader;
        if (c.clone) {
            // A clone is created outside the descriptor, copied from the leader. It records the
            // leader both as its leader and as its clone source.
            wolf = new AWolf();
            wolf->initAsClone(*leader);
            scene.room.segment.addDynamicObject(wolf, true);
            EXPECT_EQ(wolf->m_leader, leader);
            EXPECT_EQ(wolf->m_cloneSource, leader);
        }
        wolf->engage(prey);
        EXPECT_EQ(wolf->m_states.getCurrentStateName(), c.end);
        EXPECT_EQ(leader->m_packCount, c.leaderAfter);
        if (c.clone) {
            EXPECT_EQ(wolf->m_packCount, c.ownAfter);
            // A dismissed clone gives its count back to the leader.
            wolf->dismissClone();
            // After dismissal the leader's count is expected to be one lower, floored at zero. For
            // example, 3 becomes 2 in each clone row, including the fourth wolf that never joined
            // the turn.
            EXPECT_EQ(leader->m_packCount, std::max(c.leaderAfter - 1, 0));
            EXPECT_EQ(wolf->m_leader, nullptr);
            EXPECT_NE(wolf->m_flags & kObjectFlagHidden, 0u);
        }
    }
}

// [SECTION] Record

TEST(WolfRecord, roundTripKeepsItsFieldsAndClonesNeverReturn)
{
    WolfScene scene;
    AWolf* wolf = scene.addWolf({100.0f, -50.0f}, 1.25f);
    ASSERT_NE(wolf, nullptr);
    // The size factor rolled at creation must lie in [0.8, 0.95).
    EXPECT_GE(wolf->m_sizeFactor, 0.8f);
    EXPECT_LT(wolf->m_sizeFactor, 0.95f);
    ASceneStringTable strings;
    // The buffer is pre-filled with 0xCD, so a clone field read as zero proves that serialize
    // wrote it rather than leaving the fill in place.
    std::vector<uint8_t> record(kWolfRecordSize, 0xCD);
    ASSERT_TRUE(wolf->serialize(record, strings));
    int32_t cloneField = -1;
    std::memcpy(&cloneField, record.data() + kWolfRecordIsClone, 4);
    EXPECT_EQ(cloneField, 0);

    AWolf restored;
    ASSERT_TRUE(restored.deserialize(record, strings));
    EXPECT_EQ(restored.m_sizeFactor, wolf->m_sizeFactor);
    EXPECT_EQ(restored.m_heading, wolf->m_heading);
    EXPECT_EQ(restored.m_paletteRow, wolf->m_paletteRow);
    // A restored wolf starts asleep and is not marked removed, whatever state the saved wolf was
    // in.
    EXPECT_EQ(restored.m_states.getCurrentStateName(), WolfState::kSleep);
    EXPECT_EQ(restored.m_flags & kObjectFlagRemoved, 0u);

    // A clone's record.
    auto* clone = new AWolf();
    clone->initAsClone(*wolf);
    scene.room.segment.addDynamicObject(clone, true);
    std::vector<uint8_t> cloneRecord(kWolfRecordSize, 0);
    ASSERT_TRUE(clone->serialize(cloneRecord, strings));
    std::memcpy(&cloneField, cloneRecord.data() + kWolfRecordIsClone, 4);
    EXPECT_EQ(cloneField, 1);
    AWolf fromClone;
    ASSERT_TRUE(fromClone.deserialize(cloneRecord, strings));
    // A clone's record restores as removed, hidden and dead, so a clone never comes back on load.
    EXPECT_EQ(fromClone.m_flags & (kObjectFlagRemoved | kObjectFlagHidden), kObjectFlagRemoved | kObjectFlagHidden);
    EXPECT_EQ(fromClone.m_states.getCurrentStateName(), CreatureState::kDead);
}

TEST(WolfRecord, damagedFieldsReadAsDefaults)
{
    WolfScene scene;
    AWolf* wolf = scene.addWolf({0.0f, 0.0f});
    ASSERT_NE(wolf, nullptr);
    ASceneStringTable strings;
    std::vector<uint8_t> record(kWolfRecordSize, 0);
    ASSERT_TRUE(wolf->serialize(record, strings));
    struct Case {
        const char* what;
        size_t offset;
        uint32_t bits;
        float sizeFactor;
        bool removed;
    };
    // The damaged values are written as raw 32-bit patterns copied from floats, so the record
    // holds exactly a NaN and 1e9 at the size-factor offset.
    const float nan = std::nanf("");
    uint32_t nanBits = 0;
    std::memcpy(&nanBits, &nan, 4);
    const float huge = 1.0e9f;
    uint32_t hugeBits = 0;
    std::memcpy(&hugeBits, &huge, 4);
    // A size factor that is NaN or out of range reads back as the base factor. A clone field of 7
    // is not taken as a clone: the wolf is not removed and keeps its saved size factor.
    const Case cases[] = {
        {"size factor not a number", kWolfRecordSizeFactor, nanBits, kWolfSizeFactorBase, false},
        {"size factor out of range", kWolfRecordSizeFactor, hugeBits, kWolfSizeFactorBase, false},
        {"clone field out of range", kWolfRecordIsClone, 7u, wolf->m_sizeFactor, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> damaged = record;
        std::memcpy(damaged.data() + c.offset, &c.bits, 4);
        AWolf restored;
        ASSERT_TRUE(restored.deserialize(damaged, strings));
        EXPECT_EQ(restored.m_sizeFactor, c.sizeFactor);
        EXPECT_EQ((restored.m_flags & kObjectFlagRemoved) != 0, c.removed);
    }
    AWolf shortRecord;
    // A record four bytes shorter than kWolfRecordSize is refused outright rather than read with
    // defaults.
    EXPECT_FALSE(shortRecord.deserialize(std::span<const uint8_t>(record.data(), kWolfRecordSize - 4), strings));
}

// [SECTION] Motion at any update rate

TEST(WolfMotion, leapAndCirclingAreAlikeAtAnyUpdateRate)
{
    struct Result {
        float leapDistance;
        float neckBend;
        float circleHeading;
    };
    // Each rate runs in its own scene. The counts of steps are rounded from seconds: 0.75 s is 45,
    // 90 and 108 updates at 60, 120 and 144 Hz. The neck sample at 0.1 s falls on update 6, 12 and
    // 14 (14.4 rounded down).
    auto runAt = [](int32_t hz) {
        WolfScene scene;
        Result result{};
        const float dt = 1.0f / static_cast<float>(hz);
        {
            // The leap: away from far prey behind it, before a push could end it.
            AWolf* wolf = scene.addWolf({-1000.0f, 0.0f}, 0.0f);
            Prey* prey = scene.addPrey({-1900.0f, 0.0f});
            wolf->engage(prey);
            // The leap is started directly, at full run speed, with the state clock reset. The
            // neck starts at 0.5 so that its change over the first tenth of a second can be
            // compared between rates.
            wolf->m_states.setCurrentState(WolfState::kAttackJump);
            wolf->m_stateTime = 0.0f;
            wolf->m_maxSpeed = kWolfRunSpeed;
            wolf->m_speed = kWolfRunSpeed;
            wolf->m_neckBend = 0.5f;
            const int32_t steps = static_cast<int32_t>(std::lround(0.75f * static_cast<float>(hz)));
            const int32_t neckSteps = static_cast<int32_t>(std::lround(0.1f * static_cast<float>(hz)));
            for (int32_t i = 0; i < steps; ++i) {
                wolf->update(dt);
                if (i + 1 == neckSteps)
                    result.neckBend = wolf->m_neckBend;
            }
            EXPECT_EQ(wolf->m_states.getCurrentStateName(), WolfState::kAttackJump) << hz;
            // Distance is measured along x from the start at -1000. The prey lies at -1900, behind
            // the wolf's heading of 0.
            result.leapDistance = wolf->m_position.x + 1000.0f;
        }
        {
            // Circling: a clone beside its source turns its heading to the prey.
            AWolf* source = scene.addWolf({0.0f, 1000.0f}, 0.0f);
            Prey* prey = scene.addPrey({0.0f, 1500.0f});
            source->engage(prey);
            auto* clone = new AWolf();
            clone->initAsClone(*source);
            scene.room.segment.addDynamicObject(clone, true);
            clone->m_heading = 0.0f;
            // The clone starts with heading 0 and prey straight ahead on +y of its source. After
            // 0.1 s its heading shows how far it has turned.
            const int32_t steps = static_cast<int32_t>(std::lround(0.1f * static_cast<float>(hz)));
            for (int32_t i = 0; i < steps; ++i)
                clone->update(dt);
            EXPECT_EQ(clone->m_states.getCurrentStateName(), WolfState::kCloned) << hz;
            result.circleHeading = clone->m_heading;
        }
        return result;
    };
    const Result base = runAt(60);
    EXPECT_GT(base.leapDistance, 300.0f);
    EXPECT_GT(base.circleHeading, 1.0f) << "turned most of the way to the prey";
    for (int32_t hz : {120, 144}) {
        SCOPED_TRACE(hz);
        const Result r = runAt(hz);
        // The phases change on whole updates: up to one 1/60 s at top speed apart.
        EXPECT_NEAR(r.leapDistance, base.leapDistance, kWolfLeapMaxSpeed / 60.0f + 8.0f);
        EXPECT_NEAR(r.neckBend, base.neckBend, 0.01f);
        EXPECT_NEAR(r.circleHeading, base.circleHeading, 0.03f);
    }
}

// [SECTION] The hunt in a headless scene

TEST(WolfHunt, sleepsWakesSplitsAndBitesItsPrey)
{
    WolfScene scene;
    AWolf* wolf = scene.addWolf({0.0f, 0.0f}, 0.0f);
    ASSERT_NE(wolf, nullptr);
    // The extra reference keeps the pointer valid even if the wolf vanishes from the segment
    // during the hunt. It is given back with releaseObject at the end.
    wolf->retain(); // kept to watch it after it vanishes
    Prey* prey = scene.addPrey({600.0f, 0.0f});
    std::set<std::string> seen;
    size_t mostWolves = 0;
    // Runs at most 40 s of 60 Hz updates (2400) and stops on the first death message the prey
    // counts. Each update records the wolf's state name and the largest number of active wolves
    // seen.
    for (int32_t i = 0; i < 60 * 40 && prey->count(CreatureCode::kDie) == 0; ++i) {
        scene.room.segment.update(kDt);
        seen.insert(wolf->m_states.getCurrentStateName());
        mostWolves = std::max(mostWolves, scene.wolves().size());
    }
    for (const char* state : {WolfState::kSleep, WolfState::kWakeup, WolfState::kStandup, WolfState::kTurnToTarget,
             WolfState::kCloned}) {
        EXPECT_TRUE(seen.count(state) != 0) << state;
    }
    EXPECT_GE(mostWolves, 2u) << "the wolf split into a pair";
    EXPECT_GE(prey->count(CreatureCode::kDie), 1) << "a leap bit the prey";
    scene.room.segment.releaseObject(wolf);
}

TEST(WolfHunt, exposureWakesAWolfWithoutPreyThatLiesDownAgain)
{
    WolfScene scene;
    AWolf* wolf = scene.addWolf({0.0f, 0.0f});
    ASSERT_NE(wolf, nullptr);
    scene.room.segment.update(kDt);
    // The value 0.1 is well below the 2.0 that kills in the message table, so the wolf only wakes.
    send(scene.room.segment, *wolf, CreatureCode::kExposure, nullptr, 0.1f);
    EXPECT_EQ(wolf->m_states.getCurrentStateName(), WolfState::kStandup);
    std::set<std::string> seen;
    // Runs at most 10 s and stops once the wolf has been seen lying down and is asleep again.
    for (int32_t i = 0; i < 60 * 10 && !(seen.count(WolfState::kLaydown) != 0 &&
                                          wolf->m_states.isInState(WolfState::kSleep));
         ++i) {
        scene.room.segment.update(kDt);
        seen.insert(wolf->m_states.getCurrentStateName());
        if (wolf->m_states.isInState(WolfState::kRest)) {
            EXPECT_TRUE(wolf->m_chasing) << "rests in the chasing gait";
        }
    }
    EXPECT_TRUE(seen.count(WolfState::kRest) != 0);
    EXPECT_TRUE(seen.count(WolfState::kLaydown) != 0);
    EXPECT_EQ(wolf->m_states.getCurrentStateName(), WolfState::kSleep);
}

// [SECTION] Achievement 6 and the bite

TEST(WolfAchievements, aTransformedWolfThatKillsTheAvatarUnlocksSomethingWentTerriblyWrong)
{
    struct Case {
        const char* what;
        bool transformed;
        bool avatarActive;
        bool unlocked;
        bool avatarFalls;
        bool wolfLeaves; // vanished after the bite
    };
    const Case cases[] = {
        {"a transformed wolf", true, true, true, true, true},
        {"a wolf that was placed", false, true, false, true, true},
        {"an inactive avatar is not killed", true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own save folder and slot manager, so an unlock in one row cannot be
        // seen by the next.
        savefixtures::TempFolder folder;
        XKServiceScope<ASaveSlotManager> slots(savefixtures::makeEnvironment(folder));
        avatartest::Rig rig;
        XKServiceScope<AObjectDescManager> registry;
        auto* wolf = dynamic_cast<AWolf*>(
            registry->createGameObjectByName("wolf", {-200.0f, 0.0f}, &rig.segment, std::string()));
        ASSERT_NE(wolf, nullptr);
        rig.segment.addDynamicObject(wolf, true);
        wolf->retain();
        wolf->m_heading = 0.0f;
        // Only the transformed row sends the transform message, which sets the wolf's transformed
        // flag before it leaps.
        if (c.transformed)
            send(rig.segment, *wolf, CreatureCode::kTransformed, nullptr);
        if (!c.avatarActive)
            rig.avatar.m_flags |= kObjectFlagDying;
        // Leaping at the avatar.
        wolf->engage(&rig.avatar);
        wolf->m_states.setCurrentState(WolfState::kAttackJump);
        wolf->m_maxSpeed = kWolfRunSpeed;
        // The leap is given at most 90 room updates and ends early once the wolf leaves the jump
        // state.
        for (int32_t i = 0; i < 90 && wolf->m_states.isInState(WolfState::kAttackJump); ++i)
            rig.segment.update(avatartest::kDt);
        EXPECT_EQ(slots->achievements().isUnlocked(kAchievementSomethingWentTerriblyWrong), c.unlocked);
        EXPECT_EQ(rig.avatar.m_state == kAvatarFalling, c.avatarFalls);
        EXPECT_EQ((wolf->m_flags & kObjectFlagHidden) != 0, c.wolfLeaves);
        if (!c.wolfLeaves) {
            EXPECT_EQ(wolf->m_states.getCurrentStateName(), WolfState::kMoveAway);
        }
        rig.avatar.m_flags &= ~kObjectFlagDying;
        // The wolf gives its hold on the avatar back while the room still runs.
        rig.segment.removeDynamicObject(wolf);
        rig.segment.flushObjectQueues();
        rig.segment.releaseObject(wolf);
    }
}

// [SECTION] Achievement 9

TEST(WolfAchievements, walkingWhileAWolfHuntsTheAvatarUnlocksWalkDontRun)
{
    struct Case {
        const char* what;
        int32_t runningSecond; // the second in which the avatar runs; -1 never
        bool unlocked;
    };
    const Case cases[] = {
        {"walking all the while", -1, true},
        {"running once on the way", 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        savefixtures::TempFolder folder;
        // The achievement clock reads this counter by reference, and the loop advances it by one
        // each simulated second. The achievements therefore see time move exactly with the hunt.
        int64_t now = 1'800'000'000;
        ASaveSlotEnvironment environment = savefixtures::makeEnvironment(folder);
        environment.m_achievementClock = [&now] { return now; };
        XKServiceScope<ASaveSlotManager> slots(std::move(environment));
        avatartest::Rig rig;
        XKServiceScope<AObjectDescManager> registry;
        auto* wolf = dynamic_cast<AWolf*>(
            registry->createGameObjectByName("wolf", {-600.0f, 0.0f}, &rig.segment, std::string()));
        ASSERT_NE(wolf, nullptr);
        rig.segment.addDynamicObject(wolf, true);
        wolf->retain();
        wolf->engage(&rig.avatar);
        // A second of the hunt at a time, the wolf set back on its way every third of
        // a second so that it never reaches the avatar; the achievements see each
        // second as the game's update does.
        for (int32_t second = 0; second <= kWalkDontRunSeconds + 1; ++second) {
            for (int32_t frame = 0; frame < 60; ++frame) {
                if (frame % 20 == 0) {
                    wolf->setPosition(rig.avatar.m_position + glm::vec3(-600.0f, 0.0f, 0.0f));
                    wolf->m_states.setCurrentState(WolfState::kAttack);
                }
                rig.segment.update(kDt);
            }
            // The wolf must still be hunting the avatar; otherwise the step passed to the
            // achievements would not count as being chased.
            ASSERT_EQ(wolf->m_target, &rig.avatar);
            slots->achievements().update(1.0f,
                AAchievementStep{nullptr, glm::vec2(rig.avatar.m_position), second == c.runningSecond});
            ++now;
        }
        EXPECT_EQ(slots->achievements().isUnlocked(kAchievementWalkDontRun), c.unlocked);
        rig.segment.removeDynamicObject(wolf);
        rig.segment.flushObjectQueues();
        rig.segment.releaseObject(wolf);
    }
}
