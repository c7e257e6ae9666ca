// The snake and its spit: the shared object harness from their descriptors, the
// snake's record, its answers to messages, its choices in the walk (spit, bite,
// flee, approach, run home), the spits an attack leaves, the spit's fan, hits,
// bounces and soft objects, and the motions alike at any update rate.
#include "objects/support/object_harness.h"

#include "core/service.h"
#include "creatures/creature_codes.h"
#include "creatures/snake.h"
#include "creatures/snake_spit.h"
#include "creatures/support/test_animal.h"
#include "objects/avatar_test_rig.h"
#include "objects/object_desc_manager.h"
#include "objects/support/logic_scene.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "render/shadow_mgr.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// The base step of sixty updates per second. Both run() and the motion test measure every other
// rate against it, so a duration of 0.5 s means 30 steps at this rate.
constexpr float kDt = 1.0f / 60.0f;

using Prey = logictest::Mover;

// The data set's resources and descriptors, and a room whose ground the test gives.
struct SnakeScene {
    // The ground is flat at height zero unless the test passes a height function of x and y. The
    // members below are built in the order they are declared, so the resource, shadow and
    // descriptor services exist before room is built, and they are destroyed after it.
    explicit SnakeScene(const std::function<float(float, float)>& height = [](float, float) { return 0.0f; })
        : room(2048.0f, 8, height)
    {
    }

    // The snake is built by descriptor name through the registry service and placed in the room's
    // segment. If the name makes some other object, that object is deleted and null comes back
    // with a failed expectation, so every caller asserts on the result.
    ASnake* addSnake(glm::vec2 at, float heading = 0.0f, const char* name = "snake1")
    {
        // The empty string goes in as the last argument of createGameObjectByName for every snake
        // the tests make.
        AGameObject* made = registry->createGameObjectByName(name, at, &room.segment, std::string());
        auto* snake = dynamic_cast<ASnake*>(made);
        EXPECT_NE(snake, nullptr) << "the descriptor makes no snake: " << name;
        if (snake == nullptr) {
            delete made;
            return nullptr;
        }
        // The heading is set before the snake joins the segment, so the snake's first update
        // already faces this way. A heading of zero points along +x, which is why the tests place
        // prey at positive x offsets to put it ahead.
        snake->m_heading = heading;
        room.segment.addDynamicObject(snake, true);
        return snake;
    }

    // Works like addSnake but for the "snakespit" descriptor. The given velocity is assigned after
    // creation and replaces whatever creation set.
    ASnakeSpit* addSpit(glm::vec2 at, glm::vec2 velocity)
    {
        AGameObject* made = registry->createGameObjectByName("snakespit", at, &room.segment, std::string());
        auto* spit = dynamic_cast<ASnakeSpit*>(made);
        EXPECT_NE(spit, nullptr) << "the descriptor \"snakespit\" makes no spit";
        if (spit == nullptr) {
            delete made;
            return nullptr;
        }
        spit->m_velocity = velocity;
        room.segment.addDynamicObject(spit, true);
        return spit;
    }

    // The prey is a bare mover rather than a full creature, so the tests can read back the
    // messages it receives. It is a deer unless another type id is given.
    Prey* addPrey(glm::vec2 at, uint16_t typeId = kTypeIdDeer)
    {
        auto* prey = new Prey(typeId, at, 30.0f);
        // The dynamic object type is set before the prey joins the segment as a dynamic object.
        prey->m_agot = kAgotDynamic;
        room.segment.addDynamicObject(prey, true);
        return prey;
    }

    // Builds a fresh list on every call, so tests call it once per step to count the fan. A spit
    // flagged as removed is left out even while it still sits in the segment's list.
    std::vector<ASnakeSpit*> spits() const
    {
        std::vector<ASnakeSpit*> out;
        for (AGameObject* object : room.segment.getDynamicObjects().objects()) {
            if (auto* spit = dynamic_cast<ASnakeSpit*>(object);
                spit != nullptr && (spit->m_flags & kObjectFlagRemoved) == 0)
                out.push_back(spit);
        }
        return out;
    }

    // The step count is rounded, so the time simulated can differ slightly from the time asked
    // for. For example, 0.3 s at 144 Hz is lround(43.2) = 43 steps, about 0.2986 s, while at 60 Hz
    // it is exactly 18 steps.
    void run(float seconds, float dt = kDt)
    {
        const int32_t steps = static_cast<int32_t>(std::lround(seconds / dt));
        for (int32_t i = 0; i < steps; ++i)
            room.segment.update(dt);
    }

    XKServiceScope<XKResourceMgr> resources;
    avatartest::Layers layers{*resources}; // before the room loads its own animations
    XKServiceScope<XKShadowMgr> shadows;
    XKServiceScope<AObjectDescManager> registry;
    animaltest::GroundScene room;
};

// Delivers a message straight to onMessage, without any queue. The segment's sender and value are
// what the receiver reads for that message.
void send(AWorldSegment& segment, AGameObject& to, int32_t code, AGameObject* sender, float value = 0.0f)
{
    segment.setMessageSender(sender);
    segment.m_messageValue = value;
    to.onMessage(code);
    // The sender is cleared once the call returns, so a later message is never credited to this
    // sender. The value is left as set.
    segment.setMessageSender(nullptr);
}

// Drops z so that 3D positions can be compared with the 2D seek targets, spawn points and cell
// centres.
glm::vec2 flat(const glm::vec3& p)
{
    return {p.x, p.y};
}

} // namespace

// [SECTION] Harness and art

TEST(SnakeHarness, passesTheObjectHarnessFromItsDescriptors)
{
    // The scene's service scopes stay alive for the whole test, covering both snake descriptors
    // and the spit's own harness run.
    SnakeScene scene;
    for (const char* name : {"snake1", "snake3"}) {
        SCOPED_TRACE(name);
        objectharness::HarnessOptions options;
        options.warmUpSteps = 600; // the quad tree's nodes grow as the snake first slithers about
        objectharness::runObjectHarnessForDescriptor(name, objectharness::recordFor<ASnake>(), options);
    }
    // The spit's flight before it starts to split (splits are new objects).
    objectharness::HarnessOptions options;
    options.countedSteps = 24;
    objectharness::runObjectHarnessForDescriptor("snakespit", objectharness::headRecord(), options);
}

TEST(SnakeArt, animationsAndEffectsHaveWhatTheStatesRead)
{
    SnakeScene scene;
    ASnake* snake = scene.addSnake({0.0f, 0.0f});
    ASSERT_NE(snake, nullptr);
    struct Case {
        const ShadowedAnimation* animation;
        const char* name;
        int32_t minFrames;
    };
    // Each animation the snake's states read is paired with the frame count it needs. A walk with
    // at least kSnakeSpitFrameAbove + 2 frames has frame index kSnakeSpitFrameAbove and at least
    // one frame after it.
    const Case cases[] = {{&snake->m_walkAnimation, "walk", kSnakeSpitFrameAbove + 2},
        {&snake->m_attackAnimation, "attack", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.animation->group, nullptr);
        EXPECT_NE(c.animation->shadow, nullptr);
        EXPECT_GE(c.animation->group->getFrameCount(), c.minFrames);
        EXPECT_GT(c.animation->group->getAnchorY2(), c.animation->group->getAnchorY()) << "the body has a length";
    }
    ASSERT_NE(snake->m_spitStartEffect, nullptr);
    EXPECT_GT(snake->m_spitStartEffect->getFrameCount(), 1);
    EXPECT_NE(snake->m_splashEffect, nullptr);
    ASSERT_NE(snake->m_colorTable, nullptr);
    EXPECT_GE(snake->m_colorTable->getW(), 2) << "the spit takes the second-last colour";
    // The snake holds a spare spit that is already fully built. It has its splash and spark
    // effects, one trail and one vaporize effect per entry of the shared effect lists, the snake's
    // segment and the flag that keeps it out of saves.
    ASSERT_NE(snake->m_spareSpit, nullptr);
    EXPECT_NE(snake->m_spareSpit->m_splashEffect, nullptr);
    EXPECT_NE(snake->m_spareSpit->m_sparkEffect, nullptr);
    EXPECT_EQ(snake->m_spareSpit->m_trailEffects.size(), kSpitTrailEffects.size());
    EXPECT_EQ(snake->m_spareSpit->m_vaporizeEffects.size(), kSpitVaporizeEffects.size());
    EXPECT_EQ(snake->m_spareSpit->m_segment, &scene.room.segment);
    EXPECT_NE(snake->m_spareSpit->m_flags & kObjectFlagNotSaved, 0u) << "spits are never saved";
}

// [SECTION] Set-up and record

TEST(SnakeSetup, aSnake3IsSmallerAndHomeBound)
{
    SnakeScene scene;
    struct Case {
        const char* name;
        bool homeBound;
        float scaleMin, scaleMax;
    };
    // The scale is expected to be drawn from a per-descriptor range. A snake1 falls in [1.1, 1.2),
    // and a snake3 falls in [0.88, 0.96) and is home-bound.
    const Case cases[] = {{"snake1", false, 1.1f, 1.2f}, {"snake3", true, 0.88f, 0.96f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AGameObjectDesc* desc = scene.registry->getObjectDesc(c.name);
        ASSERT_NE(desc, nullptr);
        ASnake* snake = scene.addSnake({100.0f, 100.0f}, 0.0f, c.name);
        ASSERT_NE(snake, nullptr);
        EXPECT_EQ(snake->m_homeBound, c.homeBound);
        EXPECT_GE(snake->m_scale, c.scaleMin);
        EXPECT_LT(snake->m_scale, c.scaleMax);
        // Both the collision radius and the bounding radius must be the descriptor's value times
        // the drawn scale. For example, a radius of 20 at scale 1.15 gives 23.
        EXPECT_FLOAT_EQ(snake->m_body.radius, desc->m_collision.radius * snake->m_scale);
        EXPECT_FLOAT_EQ(snake->m_aabbRadius, desc->m_aabbRadius * snake->m_scale);
        EXPECT_EQ(snake->m_states.getCurrentStateName(), SnakeState::kWalk);
        EXPECT_EQ(snake->m_flags & (kObjectFlagCreature | kObjectFlagFirstPass),
            kObjectFlagCreature | kObjectFlagFirstPass);
    }
}

TEST(SnakeRecord, roundTripKeepsEveryField)
{
    SnakeScene scene;
    for (const char* name : {"snake1", "snake3"}) {
        SCOPED_TRACE(name);
        ASnake* snake = scene.addSnake({300.0f, -200.0f}, 1.25f, name);
        ASSERT_NE(snake, nullptr);
        // After half a second of walking, the body position no longer equals the spawn point, so
        // the record must store both of them separately.
        scene.run(0.5f); // it has moved from its spawn point
        snake->m_states.setCurrentState(SnakeState::kFlee);
        ASceneStringTable strings;
        // The buffer is filled with 0xCD, so any byte that serialize leaves unwritten shows up in
        // the padding check below.
        std::vector<uint8_t> record(kSnakeRecordSize, 0xCD);
        ASSERT_TRUE(snake->serialize(record, strings));
        EXPECT_EQ(record[kSnakeRecordHomeBound], snake->m_homeBound ? 1 : 0);
        // Every byte after the home-bound flag must be written as zero.
        for (size_t i = kSnakeRecordHomeBound + 1; i < kSnakeRecordSize; ++i)
            EXPECT_EQ(record[i], 0) << "padding at " << i;

        ASnake restored;
        ASSERT_TRUE(restored.deserialize(record, strings));
        // The collision body is compared byte for byte, so every byte of the struct must come back
        // the same.
        EXPECT_EQ(std::memcmp(&restored.m_body, &snake->m_body, sizeof(ACollisionBody)), 0);
        EXPECT_EQ(restored.m_flags, snake->m_flags);
        EXPECT_EQ(restored.m_aabbRadius, snake->m_aabbRadius);
        EXPECT_EQ(restored.m_typeId, ASnake::kTypeId);
        EXPECT_EQ(restored.m_heading, snake->m_heading);
        EXPECT_EQ(restored.m_spawnPoint, snake->m_spawnPoint);
        EXPECT_EQ(restored.m_scale, snake->m_scale);
        EXPECT_EQ(restored.m_paletteRow, snake->m_paletteRow);
        EXPECT_EQ(restored.m_colorTable != nullptr, snake->m_colorTable != nullptr);
        EXPECT_EQ(restored.m_homeBound, snake->m_homeBound);
        // The current state is not restored: a snake saved while fleeing comes back walking.
        EXPECT_EQ(restored.m_states.getCurrentStateName(), SnakeState::kWalk) << "a restored snake walks";
        std::vector<uint8_t> again(kSnakeRecordSize, 0xCD);
        ASSERT_TRUE(restored.serialize(again, strings));
        // Serializing the restored snake must give the identical bytes, so the record is stable
        // across a round trip.
        EXPECT_EQ(again, record);
    }
}

TEST(SnakeRecord, damagedFieldsReadAsDefaults)
{
    SnakeScene scene;
    ASnake* snake = scene.addSnake({0.0f, 0.0f}, 0.0f, "snake3");
    ASSERT_NE(snake, nullptr);
    ASceneStringTable strings;
    // The record starts zeroed. Each case then overwrites only the home-bound byte of a copy.
    std::vector<uint8_t> record(kSnakeRecordSize, 0);
    ASSERT_TRUE(snake->serialize(record, strings));
    struct Case {
        const char* what;
        uint8_t homeBound;
        bool expected;
    };
    // Only the byte 1 reads as home-bound. Zero, the out-of-range 7 and 0xFF all read as not
    // home-bound, and none of them makes deserialize fail.
    const Case cases[] = {{"home-bound", 1, true}, {"not home-bound", 0, false}, {"out of range", 7, false},
        {"all bits", 0xFF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> damaged = record;
        damaged[kSnakeRecordHomeBound] = c.homeBound;
        ASnake restored;
        ASSERT_TRUE(restored.deserialize(damaged, strings));
        EXPECT_EQ(restored.m_homeBound, c.expected);
    }
    ASnake shortRecord;
    // A record four bytes shorter than kSnakeRecordSize is rejected: deserialize returns false.
    EXPECT_FALSE(shortRecord.deserialize(std::span<const uint8_t>(record.data(), kSnakeRecordSize - 4), strings));
}

// [SECTION] Messages

TEST(SnakeMessages, answerEachMessageByState)
{
    struct Case {
        const char* what;
        const char* start;
        int32_t code;
        float value;
        const char* end;
        bool spitActive;
    };
    // Each case gives a start state, a code with its message value and the expected end state. It
    // also says whether m_spitActive survives. In these cases the flag is cleared only when a
    // living snake goes to the die state, whether by code 32 or by code 33 with value 2.0. Code 33
    // with value 0.5 leaves a walking snake walking. A dead or dying snake keeps its state and its
    // flag when it receives code 32.
    const Case cases[] = {
        {"spawned", SnakeState::kWalk, 8, 0.0f, SnakeState::kWalk, true},
        {"die while the overlay plays", SnakeState::kAttack, 32, 0.0f, CreatureState::kDie, false},
        {"slight exposure", SnakeState::kWalk, 33, 0.5f, SnakeState::kWalk, true},
        {"deadly exposure", SnakeState::kFlee, 33, 2.0f, CreatureState::kDie, false},
        {"freeze", SnakeState::kAttack, 34, 0.0f, CreatureState::kFreeze, true},
        {"die while dead", CreatureState::kDead, 32, 0.0f, CreatureState::kDead, true},
        {"die while dying", CreatureState::kDie, 32, 0.0f, CreatureState::kDie, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnakeScene scene;
        ASnake* snake = scene.addSnake({0.0f, 0.0f});
        ASSERT_NE(snake, nullptr);
        snake->m_states.setCurrentState(c.start);
        // Both spit flags are set before the message so that each case shows whether the handler
        // clears m_spitActive.
        snake->m_spitActive = true;
        snake->m_spitDone = true;
        send(scene.room.segment, *snake, c.code, nullptr, c.value);
        EXPECT_EQ(snake->m_states.getCurrentStateName(), c.end);
        EXPECT_EQ(snake->m_spitActive, c.spitActive);
    }
}

// [SECTION] The walk's choices

TEST(SnakeWalk, choosesBetweenSpitBiteFleeAndApproach)
{
    struct Case {
        const char* what;
        const char* descriptor;
        glm::vec2 prey;       // none when far beyond any hunt radius
        bool inWater;
        uint16_t frame;       // of the walk animation
        float cooldown;
        const char* end;
        bool hasTarget;       // afterwards
    };
    const glm::vec2 none{1.0e6f, 0.0f};
    const Case cases[] = {
        {"prey ahead at 450 on land", "snake1", {450.0f, 0.0f}, false, 0, 0.0f, SnakeState::kAttack, false},
        {"prey ahead at 310", "snake1", {310.0f, 0.0f}, false, 0, 0.0f, SnakeState::kAttack, false},
        {"prey ahead at 590 on a late frame", "snake1", {590.0f, 0.0f}, false, 21, 0.0f, SnakeState::kAttack, false},
        {"prey ahead while the body is mid-wave", "snake1", {450.0f, 0.0f}, false, 10, 0.0f, SnakeState::kWalk, true},
        {"prey ahead during the cool-down", "snake1", {450.0f, 0.0f}, false, 0, 0.5f, SnakeState::kWalk, false},
        {"prey at 450 off to the side", "snake1", {0.0f, 450.0f}, false, 0, 0.0f, SnakeState::kWalk, true},
        {"prey ahead at 450 in the water", "snake1", {450.0f, 0.0f}, true, 0, 0.0f, SnakeState::kAttackBite, false},
        {"prey at 0.4 rad in the water", "snake1", {413.0f, 175.0f}, true, 0, 0.0f, SnakeState::kWalk, true},
        {"prey closer than 300", "snake1", {200.0f, 0.0f}, false, 0, 0.0f, SnakeState::kFlee, true},
        {"prey beyond 600 is approached", "snake1", {900.0f, 0.0f}, false, 0, 0.0f, SnakeState::kWalk, true},
        {"prey at 2500 is hunted from 3000", "snake1", {2500.0f, 0.0f}, false, 0, 0.0f, SnakeState::kWalk, true},
        {"a snake3 hunts only within 2000", "snake3", {2500.0f, 0.0f}, false, 0, 0.0f, SnakeState::kWalk, false},
        {"no prey", "snake1", none, false, 0, 0.0f, SnakeState::kWalk, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnakeScene scene;
        // The snake faces +x from (-1500, 0), and the prey is placed at the case's offset from it.
        // For example, (413, 175) lies atan2(175, 413) ≈ 0.40 rad off the heading at a distance of
        // about 448.5. That sits beside the 450 water case, which bites, yet this one keeps
        // walking toward the prey.
        ASnake* snake = scene.addSnake({-1500.0f, 0.0f}, 0.0f, c.descriptor);
        ASSERT_NE(snake, nullptr);
        Prey* prey = nullptr;
        if (c.prey != none)
            prey = scene.addPrey(glm::vec2(-1500.0f, 0.0f) + c.prey);
        // Only the walk frame, cool-down, water flag and scan timer are set. Then one direct
        // stateWalk call makes the choice with no segment update.
        snake->m_cursorStore.frame = c.frame;
        snake->m_attackCooldown = c.cooldown;
        snake->m_inWater = c.inWater;
        snake->m_scanTime = 0.0f;
        snake->stateWalk(kDt);
        EXPECT_EQ(snake->m_states.getCurrentStateName(), c.end);
        EXPECT_EQ(snake->m_target != nullptr, c.hasTarget);
        // When the snake keeps its target and stays walking, it must be steering exactly at the
        // prey's flat position.
        if (c.hasTarget && prey != nullptr) {
            EXPECT_EQ(snake->m_target, prey);
            if (std::string(c.end) == SnakeState::kWalk) {
                EXPECT_EQ(snake->m_seek.m_target, flat(prey->m_position)) << "heads for the prey";
            }
        }
        // Entering either attack must draw a cool-down in [kSnakeCooldownMin, kSnakeCooldownMax),
        // stop the snake with a zero top speed and switch to the attack animation.
        if (std::string(c.end) == SnakeState::kAttack || std::string(c.end) == SnakeState::kAttackBite) {
            EXPECT_GE(snake->m_attackCooldown, kSnakeCooldownMin);
            EXPECT_LT(snake->m_attackCooldown, kSnakeCooldownMax);
            EXPECT_EQ(snake->m_maxSpeed, 0.0f);
            EXPECT_EQ(snake->m_animation, &snake->m_attackAnimation);
        }
        // A flight from close prey on land uses the land flight time and the away speed. The home
        // run uses different constants, as the next test shows.
        if (std::string(c.end) == SnakeState::kFlee) {
            EXPECT_EQ(snake->m_stateTime, kSnakeFleeLandTime);
            EXPECT_EQ(snake->m_maxSpeed, kSnakeFleeAwaySpeed);
        }
    }
}

TEST(SnakeWalk, aHomeBoundSnakeFarFromHomeRunsHomeAlongTheCells)
{
    SnakeScene scene;
    // The lattice gives the segment's graph the cells that a home run walks along.
    logictest::buildLattice(scene.room.segment.m_voronoiGraph, 2048.0f, 256.0f);
    ASnake* snake = scene.addSnake({-1200.0f, -1200.0f}, 0.0f, "snake3");
    ASSERT_NE(snake, nullptr);
    // The spawn point stays at (-1200, -1200) while the snake is moved to (800, 800), about 2828
    // from home. The prey at (1200, 800) is 400 away, but the snake gives it up and runs home
    // instead.
    snake->setPosition({800.0f, 800.0f, 0.0f});
    snake->refile();
    Prey* prey = scene.addPrey({1200.0f, 800.0f});
    snake->stateWalk(kDt);
    EXPECT_EQ(snake->m_states.getCurrentStateName(), SnakeState::kFlee);
    EXPECT_EQ(snake->m_target, nullptr) << "the prey is given up";
    EXPECT_EQ(snake->m_stateTime, kSnakeFleeHomeTime);
    EXPECT_EQ(snake->m_maxSpeed, kSnakeFleeHomeSpeed);
    // The path has at least two cells. The snake seeks the first cell's centre, and the last cell
    // lies within 256 of the spawn point.
    ASSERT_GE(snake->m_fleePath.size(), 2u);
    EXPECT_EQ(snake->m_seek.m_target, snake->m_fleePath.front()->m_centre);
    const glm::vec2 home = snake->m_spawnPoint;
    EXPECT_LT(glm::length(snake->m_fleePath.back()->m_centre - home), 256.0f) << "the path ends at home";
    // Walking the cells brings it back into its range, and then it walks again.
    const float before = glm::length(flat(snake->m_position) - home);
    // The loop runs for at most 12 s and stops as soon as the flight ends. The snake must then be
    // at least 500 closer to home and walking again.
    for (int32_t i = 0; i < 60 * 12 && snake->m_states.isInState(SnakeState::kFlee); ++i)
        scene.room.segment.update(kDt);
    EXPECT_LT(glm::length(flat(snake->m_position) - home), before - 500.0f);
    EXPECT_EQ(snake->m_states.getCurrentStateName(), SnakeState::kWalk);
    (void)prey;
}

TEST(SnakeWalk, movesInARhythmOfPausesAndTwoSecondMoves)
{
    SnakeScene scene;
    ASnake* snake = scene.addSnake({-1500.0f, 0.0f});
    ASSERT_NE(snake, nullptr);
    // A target 3000 ahead keeps the snake heading one way for all eight seconds.
    snake->m_seek.m_target = {1500.0f, 0.0f};
    int32_t movingSteps = 0;
    int32_t pauses = 0;
    bool wasMoving = false;
    for (int32_t i = 0; i < 60 * 8; ++i) {
        scene.room.segment.update(kDt);
        const bool moving = snake->m_maxSpeed > 0.0f;
        movingSteps += moving ? 1 : 0;
        // A pause is counted each time the top speed drops from above zero to zero. One to three
        // pauses fit eight seconds of two-second moves.
        pauses += (wasMoving && !moving) ? 1 : 0;
        wasMoving = moving;
    }
    EXPECT_GE(pauses, 1) << "a pause follows two seconds of moving";
    EXPECT_LE(pauses, 3);
    // More than 240 of the 480 steps must be spent moving.
    EXPECT_GT(movingSteps, 60 * 4) << "at least two moves in eight seconds";
    EXPECT_GT(snake->m_position.x, -1500.0f + 300.0f) << "it went its way";
}

TEST(SnakeFlee, fleesFromClosePreyThenWalksAgain)
{
    SnakeScene scene;
    logictest::buildLattice(scene.room.segment.m_voronoiGraph, 2048.0f, 256.0f);
    ASnake* snake = scene.addSnake({0.0f, 0.0f});
    ASSERT_NE(snake, nullptr);
    // The prey is 150 ahead, inside the 200 at which the walk case already flees, so one update
    // starts the flight with a path.
    Prey* prey = scene.addPrey({150.0f, 0.0f});
    scene.room.segment.update(kDt);
    ASSERT_EQ(snake->m_states.getCurrentStateName(), SnakeState::kFlee);
    ASSERT_FALSE(snake->m_fleePath.empty());
    // The prey is taken away; the flight runs out and the snake walks, farther from it.
    scene.room.segment.removeDynamicObject(prey);
    scene.room.segment.flushObjectQueues();
    bool walked = false;
    // The loop waits up to three seconds for the walk state. The prey stood at +x, so an x below
    // -150 means the snake moved the other way.
    for (int32_t i = 0; i < 60 * 3 && !walked; ++i) {
        scene.room.segment.update(kDt);
        walked = snake->m_states.isInState(SnakeState::kWalk);
    }
    EXPECT_TRUE(walked) << "the 2.5 s flight ended";
    EXPECT_LT(snake->m_position.x, -150.0f) << "it fled away from where the prey stood";
}

// [SECTION] The attack and its spits

TEST(SnakeAttack, landAttackLeavesOneSpitAndWaterAttackNineteen)
{
    struct Case {
        const char* what;
        bool water;
        size_t spits;
        float minSpeed, maxSpeed;
        int32_t splitCount;
        float age;
    };
    // On land the snake leaves one spit at exactly kSnakeSpitSpeed with no splits. In the water it
    // leaves kSnakeWaterSpits spits with speeds in a range, a preset split count and a preset age.
    const Case cases[] = {
        {"on land", false, 1, kSnakeSpitSpeed, kSnakeSpitSpeed, 0, 0.0f},
        {"in the water", true, kSnakeWaterSpits, kSnakeWaterSpitSpeedMin, kSnakeWaterSpitSpeedMax,
            kSnakeWaterSpitSplits, kSnakeWaterSpitAge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnakeScene scene;
        // A heading of 0.5 rad makes both the spit's direction and the mouth offset depend on the
        // rotation.
        ASnake* snake = scene.addSnake({0.0f, 0.0f}, 0.5f);
        ASSERT_NE(snake, nullptr);
        if (c.water)
            snake->enterAttackBite();
        else
            snake->enterAttack();
        EXPECT_EQ(snake->m_states.getCurrentStateName(), c.water ? SnakeState::kAttackBite : SnakeState::kAttack);
        int32_t steps = 0;
        // Only the snake is updated, not the segment, for up to 120 steps until the first spit
        // appears. While the spit is active and no spit exists yet, m_spitDone must stay false.
        while (scene.spits().empty() && steps < 120) {
            snake->update(kDt);
            ++steps;
            if (scene.spits().empty() && snake->m_spitActive) {
                EXPECT_FALSE(snake->m_spitDone);
            }
        }
        const std::vector<ASnakeSpit*> spits = scene.spits();
        ASSERT_EQ(spits.size(), c.spits);
        EXPECT_GE(steps, 2) << "the overlay plays before the spit leaves";
        EXPECT_EQ(snake->m_states.getCurrentStateName(), SnakeState::kFlee) << "it flees after spitting";
        EXPECT_FALSE(snake->m_spitActive);
        const float h = 0.5f;
        // The mouth offset (90, 12) is rotated by the heading and scaled. At h = 0.5 that gives
        // 90·0.8776 − 12·0.4794 ≈ 73.2 along x and 90·0.4794 + 12·0.8776 ≈ 53.7 along y, times the
        // scale. The spit must start there, 15·scale above the snake.
        const glm::vec2 mouth = flat(snake->m_position) +
            snake->m_scale * glm::vec2(90.0f * std::cos(h) - 12.0f * std::sin(h), 90.0f * std::sin(h) + 12.0f * std::cos(h));
        for (const ASnakeSpit* spit : spits) {
            const float speed = glm::length(spit->m_velocity);
            EXPECT_GE(speed, c.minSpeed - 0.01f);
            EXPECT_LE(speed, c.maxSpeed + 0.01f);
            const float angle = std::atan2(spit->m_velocity.y, spit->m_velocity.x);
            // Each spit's direction must stay within 0.0707 rad of the heading, with a small float
            // margin added.
            EXPECT_NEAR(angle, h, 0.0707f + 1e-4f);
            EXPECT_EQ(spit->m_splitCount, c.splitCount);
            EXPECT_EQ(spit->m_age, c.age);
            EXPECT_EQ(spit->m_color.packed(), snake->m_spitColor.packed());
            EXPECT_NEAR(spit->m_position.x, mouth.x, 1e-3f);
            EXPECT_NEAR(spit->m_position.y, mouth.y, 1e-3f);
            EXPECT_NEAR(spit->m_position.z, snake->m_position.z + 15.0f * snake->m_scale, 1e-3f);
        }
    }
}

// [SECTION] The spit

TEST(SnakeSpit, theFanGrowsToSixtyFourAndNoMore)
{
    struct Case {
        const char* what;
        glm::vec2 velocity;
        int32_t splitCount; // at the start
        size_t fan;
    };
    // The largest fan seen within 1.5 s depends on the starting split count. Counts 0 and -1000
    // both reach 64, count 4 reaches 4, and the water count keeps one spit. A spit with zero
    // velocity still fans to 64.
    const Case cases[] = {
        {"a land spit", {400.0f, 0.0f}, 0, 64},
        {"a spit without velocity", {0.0f, 0.0f}, 0, 64},
        {"a spit of the fourth generation", {400.0f, 0.0f}, 4, 4},
        {"a water spit", {400.0f, 0.0f}, kSnakeWaterSpitSplits, 1},
        {"a spit with a damaged count", {400.0f, 0.0f}, -1000, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnakeScene scene;
        ASnakeSpit* spit = scene.addSpit({-1000.0f, 0.0f}, c.velocity);
        ASSERT_NE(spit, nullptr);
        spit->m_splitCount = c.splitCount;
        size_t most = 0;
        // At every step the fan must stay within kSpitMaxFan, and every spit's position and
        // velocity must stay finite, including when the start velocity is zero.
        for (int32_t i = 0; i < 90; ++i) {
            scene.room.segment.update(kDt);
            const std::vector<ASnakeSpit*> spits = scene.spits();
            most = std::max(most, spits.size());
            ASSERT_LE(spits.size(), static_cast<size_t>(kSpitMaxFan)) << "step " << i;
            for (const ASnakeSpit* s : spits) {
                ASSERT_TRUE(std::isfinite(s->m_position.x) && std::isfinite(s->m_position.y)) << "step " << i;
                ASSERT_TRUE(std::isfinite(s->m_velocity.x) && std::isfinite(s->m_velocity.y)) << "step " << i;
            }
        }
        EXPECT_EQ(most, c.fan);
        if (c.velocity.x > 0.0f && c.fan > 1) {
            // The copies fly sideways: the fan spreads across the first spit's way.
            float lowest = 0.0f, highest = 0.0f;
            for (const ASnakeSpit* s : scene.spits()) {
                lowest = std::min(lowest, s->m_position.y);
                highest = std::max(highest, s->m_position.y);
            }
            EXPECT_GT(highest - lowest, 100.0f);
        }
    }
}

TEST(SnakeSpit, exposesTheAnimalsItHitsUntilTheyDie)
{
    struct Case {
        const char* what;
        uint16_t typeId;
        bool dies;
    };
    const Case cases[] = {
        {"a deer", kTypeIdDeer, true},
        {"a sheep", kTypeIdSheep, true},
        {"a snake", kTypeIdSnake, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SnakeScene scene;
        // The animal rests 200 ahead of a spit flying at 400 along +x.
        animaltest::ATestAnimal* animal = animaltest::addTestAnimal(scene.room.segment, {200.0f, 0.0f}, c.typeId);
        animal->m_states.setCurrentState("rest");
        ASnakeSpit* spit = scene.addSpit({0.0f, 0.0f}, {400.0f, 0.0f});
        ASSERT_NE(spit, nullptr);
        // With the split count at its maximum the spit makes no copies, so any hit comes from this
        // one spit.
        spit->m_splitCount = kSpitMaxSplits; // one spit alone
        // The retain keeps this pointer valid after the spit removes itself. The releaseObject at
        // the end of each case balances it.
        spit->retain();
        bool died = false;
        for (int32_t i = 0; i < 60 * 3 && !died; ++i) {
            scene.room.segment.update(kDt);
            died = animal->m_states.isInState(CreatureState::kDie) || animal->m_states.isInState(CreatureState::kDead);
        }
        EXPECT_EQ(died, c.dies);
        int32_t exposures = 0;
        // Each exposure code the animal received counts once. Deer and sheep must die after at
        // least six exposures, and the spit ends its flight. A snake-type animal gets none, and
        // the spit flies on.
        for (int32_t code : animal->m_messages)
            exposures += code == CreatureCode::kExposure ? 1 : 0;
        if (c.dies) {
            EXPECT_GE(exposures, 6) << "exposure 10 per second of contact reaches 2 within a few updates";
            EXPECT_TRUE(spit->m_done) << "the flight ends on the animal it killed";
        } else {
            EXPECT_EQ(exposures, 0) << "snakes are never hit";
            EXPECT_FALSE(spit->m_done);
        }
        // This release balances the retain above, once per case.
        scene.room.segment.releaseObject(spit);
    }
}

TEST(SnakeSpit, bouncesFromSteepStepsAndSoftObjects)
{
    struct Case {
        const char* what;
        float stepHeight;     // of the ground beyond x = 300
        ACollisionKind kind;  // of an object at x = 300 (kMeta: none)
        bool firstPass;
        bool turnsBack;
        bool destroyed;       // the object got message 2
    };
    // The ground rises or drops by the step height past x = 300, or a static object stands at x =
    // 300. Steps of ±200 turn the spit back, while a 60 step lets it pass. A soft object turns the
    // spit back and receives the destroyed code unless it carries the first-pass flag, in which
    // case the spit passes and the object receives nothing.
    const Case cases[] = {
        {"a steep step up", 200.0f, kMeta, false, true, false},
        {"a steep step down", -200.0f, kMeta, false, true, false},
        {"a low step", 60.0f, kMeta, false, false, false},
        {"a soft object", 0.0f, kStaticSoft, false, true, true},
        {"a first-pass soft object", 0.0f, kStaticSoft, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float step = c.stepHeight;
        // The height function captures the step by value, and the ground is flat up to x = 300.
        SnakeScene scene([step](float x, float) { return x > 300.0f ? step : 0.0f; });
        logictest::Thing* thing = nullptr;
        if (c.kind != kMeta) {
            // The object is added with the static type and, in one case, the first-pass flag, so
            // the spit meets it at x = 300.
            thing = new logictest::Thing(150, {300.0f, 0.0f}, 30.0f, c.kind);
            thing->m_agot = kAgotStatic;
            if (c.firstPass)
                thing->m_flags |= kObjectFlagFirstPass;
            scene.room.segment.addObject(thing);
        }
        // Past its first 0.35 s, one spit alone, on its way to x = 300.
        ASnakeSpit* spit = scene.addSpit({150.0f, 0.0f}, {400.0f, 0.0f});
        ASSERT_NE(spit, nullptr);
        // The spit starts at x = 150 with 150 to go before x = 300, its age already past the first
        // 0.35 s.
        spit->m_age = 0.4f;
        spit->m_splitCount = kSpitMaxSplits;
        spit->retain();
        float farthest = 0.0f;
        for (int32_t i = 0; i < 60; ++i) {
            scene.room.segment.update(kDt);
            farthest = std::max(farthest, spit->m_position.x);
        }
        // A spit that turned back must have a negative x velocity, must never have passed 340 and
        // must end behind its start at 150. A spit crossing the low step must reach beyond 400
        // within one second.
        EXPECT_EQ(spit->m_velocity.x < 0.0f, c.turnsBack);
        if (c.turnsBack) {
            EXPECT_LT(farthest, 340.0f) << "it never got across";
            EXPECT_LT(spit->m_position.x, 150.0f);
        } else if (c.kind == kMeta) {
            EXPECT_GT(spit->m_position.x, 400.0f);
        }
        if (thing != nullptr) {
            EXPECT_EQ(thing->count(SpitCode::kDestroyed) > 0, c.destroyed);
        }
        scene.room.segment.releaseObject(spit);
    }
}

TEST(SnakeSpit, splashesAfterItsFlightAndRemovesItself)
{
    SnakeScene scene;
    // The segment's particle pool is reset so its active count before and after the flight ends
    // shows the splash.
    scene.room.segment.m_particles.reset(64);
    ASnakeSpit* spit = scene.addSpit({-1500.0f, 0.0f}, {100.0f, 0.0f});
    ASSERT_NE(spit, nullptr);
    spit->m_splitCount = kSpitMaxSplits;
    spit->retain();
    // The flight time scales with the spit's speed factor. The checks bracket its end: 0.1 s
    // before it the spit is still flying, and 0.1 s after it the spit is done.
    const float flight = kSpitFlightPerFactor * spit->m_speedFactor;
    scene.run(flight - 0.1f);
    EXPECT_FALSE(spit->m_done);
    EXPECT_GT(spit->m_particles.getActiveCount(), 0) << "trail and vapour";
    const int32_t before = scene.room.segment.m_particles.getActiveCount();
    scene.run(0.2f);
    EXPECT_TRUE(spit->m_done);
    EXPECT_GT(scene.room.segment.m_particles.getActiveCount(), before) << "the splash";
    // The three runs total (flight − 0.1) + 0.2 + (kSpitLifetime − flight), which is kSpitLifetime
    // + 0.1. So the removed flag is checked 0.1 s past the lifetime.
    scene.run(kSpitLifetime - flight);
    EXPECT_NE(spit->m_flags & kObjectFlagRemoved, 0u) << "gone once its particles faded or at 14 s";
    scene.room.segment.releaseObject(spit);
}

// [SECTION] Motion at any update rate

TEST(SnakeMotion, walkFleeAndSpitAreAlikeAtAnyUpdateRate)
{
    struct Result {
        float walked;      // distance in 1.5 s of moving
        float fled;        // distance in 1 s of flight
        float neckBend;    // in the water, standing, after 0.5 s
        float spitFlown;   // distance of one spit in 1.5 s
        size_t fan;        // spits after 1.2 s
        int32_t trail;     // trail and vapour particles alive after 0.3 s
    };
    // Each measurement builds a fresh scene at the given rate, so no state carries over between
    // measurements or between rates.
    auto runAt = [](int32_t hz) {
        const float dt = 1.0f / static_cast<float>(hz);
        Result result{};
        {
            SnakeScene scene;
            ASnake* snake = scene.addSnake({-1500.0f, 0.0f}, 0.0f);
            snake->m_seek.m_target = {1500.0f, 0.0f};
            scene.run(1.5f, dt);
            result.walked = snake->m_position.x + 1500.0f;
        }
        {
            SnakeScene scene;
            ASnake* snake = scene.addSnake({-1500.0f, 0.0f}, 0.0f);
            // The flight starts before the seek target is set, and then runs for one second toward
            // +x.
            snake->startFlee(ASnakeFlight::kAway);
            snake->m_seek.m_target = {1500.0f, 0.0f};
            scene.run(1.0f, dt);
            result.fled = snake->m_position.x + 1500.0f;
        }
        {
            SnakeScene scene;
            ASnake* snake = scene.addSnake({0.0f, 0.0f}, 0.0f);
            snake->m_inWater = true;
            snake->m_neckBend = 0.5f;
            snake->m_speed = 0.0f;
            snake->m_maxSpeed = 0.0f;
            const int32_t steps = static_cast<int32_t>(std::lround(0.5f * static_cast<float>(hz)));
            // The step count is lround(0.5·hz): 30, 60 and 72 steps. The water flag and speeds are
            // reset each step, so only steerSnake changes the neck bend.
            for (int32_t i = 0; i < steps; ++i) {
                // Standing in the water: the neck straightens by itself.
                snake->m_inWater = true;
                snake->m_speed = 0.0f;
                snake->m_maxSpeed = 0.0f;
                snake->steerSnake(dt);
            }
            result.neckBend = snake->m_neckBend;
        }
        {
            SnakeScene scene;
            ASnakeSpit* spit = scene.addSpit({-1500.0f, 0.0f}, {400.0f, 0.0f});
            spit->m_splitCount = kSpitMaxSplits;
            spit->m_speedFactor = 1.0f;
            scene.run(1.5f, dt);
            result.spitFlown = spit->m_position.x + 1500.0f;
        }
        {
            SnakeScene scene;
            scene.addSpit({-1000.0f, 0.0f}, {400.0f, 0.0f});
            scene.run(1.2f, dt);
            result.fan = scene.spits().size();
        }
        {
            SnakeScene scene;
            ASnakeSpit* spit = scene.addSpit({-1500.0f, 0.0f}, {400.0f, 0.0f});
            spit->m_splitCount = kSpitMaxSplits;
            int32_t total = 0;
            // Averaged over many spits' worth of draws: the sum over 40 runs of 0.3 s.
            for (int32_t round = 0; round < 40; ++round) {
                // Each of the 40 rounds restarts the spit's particles, position and age, then runs
                // 0.3 s and adds up the live particles. The sum across rounds steadies a count
                // that varies from draw to draw.
                spit->m_particles.reset(kSpitParticles);
                spit->setPosition({-1500.0f, 0.0f, 0.0f});
                spit->m_age = 1.0f;
                scene.run(0.3f, dt);
                total += spit->m_particles.getActiveCount();
            }
            result.trail = total;
        }
        return result;
    };
    // The 60 Hz run must itself show motion, a straightened neck, a full fan of 64 and a live
    // trail. Only then do the other rates have something to match.
    const Result base = runAt(60);
    EXPECT_GT(base.walked, 200.0f);
    EXPECT_GT(base.fled, 250.0f);
    EXPECT_LT(base.neckBend, 0.3f) << "the water straightens the neck";
    EXPECT_GT(base.spitFlown, 600.0f);
    EXPECT_EQ(base.fan, 64u);
    EXPECT_GT(base.trail, 0);
    // The other rates must match within set tolerances: 5% for walking and fleeing, 0.01 rad for
    // the neck, 2% for the spit's flight, the exact fan size and 25% for the particle sum.
    for (int32_t hz : {120, 144}) {
        SCOPED_TRACE(hz);
        const Result r = runAt(hz);
        EXPECT_NEAR(r.walked, base.walked, 0.05f * base.walked);
        EXPECT_NEAR(r.fled, base.fled, 0.05f * base.fled);
        EXPECT_NEAR(r.neckBend, base.neckBend, 0.01f);
        EXPECT_NEAR(r.spitFlown, base.spitFlown, 0.02f * base.spitFlown);
        EXPECT_EQ(r.fan, base.fan);
        EXPECT_NEAR(static_cast<float>(r.trail), static_cast<float>(base.trail), 0.25f * static_cast<float>(base.trail));
    }
}

// [SECTION] The hunt in a headless scene

TEST(SnakeHunt, spitsAtPreyAheadAndTheFanExposesIt)
{
    // In the full segment, the prey starts 450 ahead of the snake, the distance at which the walk
    // case spits on land.
    SnakeScene scene;
    ASnake* snake = scene.addSnake({-1000.0f, 0.0f}, 0.0f);
    ASSERT_NE(snake, nullptr);
    // Over four seconds the test records every state name the snake passes through and the largest
    // number of spits alive at once.
    Prey* prey = scene.addPrey({-550.0f, 0.0f});
    std::set<std::string> seen;
    size_t mostSpits = 0;
    for (int32_t i = 0; i < 60 * 4; ++i) {
        scene.room.segment.update(kDt);
        seen.insert(snake->m_states.getCurrentStateName());
        mostSpits = std::max(mostSpits, scene.spits().size());
    }
    EXPECT_TRUE(seen.count(SnakeState::kAttack) != 0) << "it spat";
    EXPECT_TRUE(seen.count(SnakeState::kFlee) != 0) << "and fled";
    EXPECT_GT(mostSpits, 1u) << "the spit split";
    EXPECT_LE(mostSpits, static_cast<size_t>(kSpitMaxFan));
    ASSERT_GT(prey->count(CreatureCode::kExposure), 0) << "a spit reached the prey";
    // The codes and senders lists are read at the same index. Every exposure the prey received
    // must come from a spit, not from the snake.
    for (size_t i = 0; i < prey->codes.size(); ++i) {
        if (prey->codes[i] == CreatureCode::kExposure) {
            EXPECT_NE(dynamic_cast<ASnakeSpit*>(prey->senders[i]), nullptr) << "exposed by a spit";
        }
    }
}
