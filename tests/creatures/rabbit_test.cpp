// The rabbit: the shared object harness for both descriptors, its record field by
// field (damaged fields read as defaults), its states and messages as tables, the
// hop motion at 60, 120 and 144 updates per second, and, with the real avatar, a pet
// that greets and follows, gives up when left behind and makes friends count.
#include "objects/support/object_harness.h"

#include "creatures/rabbit.h"
#include "objects/avatar_test_rig.h"

#include "core/key_value_map.h"
#include "core/random.h"
#include "gameflow/achievements.h"
#include "creatures/creature_codes.h"
#include "render/animation_base.h"
#include "scenery/scenery_codes.h"
#include "objects/voronoi_graph.h"
#include "segment/named_path.h"
#include "streaming/save_slot_fixtures.h"
#include "streaming/save_slot_manager.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using avatartest::kDt;
using avatartest::kGround;

namespace {

// The avatar's room with the descriptor registry, where rabbits are made from their
// data-set descriptors and added to the dynamic list.
struct RabbitRoom {
    // The rig supplies the avatar, the segment and frame stepping. The registry is declared after
    // it and so is destroyed first.
    avatartest::Rig rig;
    XKServiceScope<AObjectDescManager> registry;

    // Looks the descriptor up by name and creates the object through the registry with an optional
    // scene name. A named rabbit reports `hasName()`, which the friends test uses. A result that
    // is not a rabbit is deleted, and the caller gets null.
    ARabbit* add(glm::vec2 at, const char* desc = "rabbit", const std::string& name = std::string())
    {
        AGameObject* made = registry->createGameObject(registry->getObjectDesc(desc), at, &rig.segment, name);
        auto* rabbit = dynamic_cast<ARabbit*>(made);
        if (rabbit == nullptr) {
            delete made;
            return nullptr;
        }
        rig.segment.addDynamicObject(rabbit, true);
        return rabbit;
    }

    void send(ARabbit& rabbit, int32_t code, AGameObject* sender) { rig.send(rabbit, code, sender); }
    AAvatar& avatar() { return rig.avatar; }
    // Frames until the avatar takes pets again.
    void coolDown() { rig.run(40); }
};

// Returns an empty string when no state is set, so comparisons never ask a state machine without a
// current state for its name.
std::string stateOf(const ARabbit& rabbit)
{
    return rabbit.m_states.hasCurrentState() ? rabbit.m_states.getCurrentStateName() : std::string();
}

// Copies `sizeof(T)` bytes from `offset` into a value, so unaligned fields are read in host byte
// order. For example, `fieldAt<uint16_t>` at the path index offset reads the two bytes there. The
// offset must leave room for T inside the record.
template <typename T>
T fieldAt(const std::vector<uint8_t>& record, size_t offset)
{
    T value{};
    std::memcpy(&value, record.data() + offset, sizeof(T));
    return value;
}

} // namespace

// [SECTION] Harness and record

TEST(RabbitHarness, bothDescriptorsPassTheObjectHarness)
{
    XKServiceScope<XKResourceMgr> resources;
    avatartest::Layers layers{*resources};
    XKServiceScope<AObjectDescManager> registry;
    for (const char* name : {"rabbit", "rabbit_black"}) {
        SCOPED_TRACE(name);
        const AGameObjectDesc* desc = registry->getObjectDesc(name);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->m_classId, ARabbit::kClassId);
        objectharness::HarnessOptions options;
        // 3000 warm-up steps, as the comment explains, so the quad tree is fully grown before the
        // harness starts measuring.
        options.warmUpSteps = 3000; // the quad tree's nodes grow as the rabbit first hops about; without
        // cells to wander over it circles its first target, where four nodes meet
        objectharness::runObjectHarnessForDescriptor(name, objectharness::recordFor<ARabbit>(), options);
    }
}

TEST(RabbitRecord, everyFieldIsWrittenAtItsOffsetAndRestored)
{
    RabbitRoom room;
    AWorldSegment& segment = room.rig.segment;
    // A path from (0, 0) to (600, 0) with no cells. It exists only so the path name has something
    // to resolve to.
    segment.registerNamedPath("meadow_walk", "a", "b", {0.0f, 0.0f}, {600.0f, 0.0f}, {});
    ARabbit* rabbit = room.add({200.0f, 100.0f});
    ASSERT_NE(rabbit, nullptr);
    rabbit->m_path = segment.findPath("meadow_walk");
    ASSERT_NE(rabbit->m_path, nullptr);
    rabbit->m_pathIndex = 3;
    rabbit->m_pathNode = 7;
    rabbit->m_areaName = "gate_area";
    rabbit->m_areaReached = true;
    rabbit->m_states.setCurrentState(RabbitState::kPatternObject);
    rabbit->m_spawnPoint = {210.0f, 90.0f};

    ASceneStringTable strings;
    // Filled with 0xCD so any byte the rabbit fails to write stands out. The string fields are
    // indices into `strings`, resolved with getString.
    std::vector<uint8_t> record(kRabbitRecordSize, 0xCD);
    ASSERT_TRUE(rabbit->serialize(record, strings));
    EXPECT_EQ(*strings.getString(fieldAt<uint32_t>(record, kRabbitRecordPathName)), "meadow_walk");
    EXPECT_EQ(fieldAt<uint16_t>(record, kRabbitRecordPathIndex), 3);
    EXPECT_EQ(fieldAt<uint16_t>(record, kRabbitRecordPathNode), 7);
    EXPECT_EQ(*strings.getString(fieldAt<uint32_t>(record, kRabbitRecordAreaName)), "gate_area");
    EXPECT_EQ(record[kRabbitRecordPattern], 1);
    EXPECT_EQ(record[kRabbitRecordAreaReached], 1);
    // These two bytes must be written as zero, not left at the 0xCD fill.
    EXPECT_EQ(record[86], 0);
    EXPECT_EQ(record[87], 0);

    // Read back in a scene that has the path group: guiding, but the pattern byte wins.
    ARabbit restored;
    // The segment is set before reading, because the saved path name is resolved against that
    // segment's named paths.
    restored.setSegment(&segment);
    ASSERT_TRUE(restored.deserialize(record, strings));
    EXPECT_EQ(restored.m_path, rabbit->m_path);
    EXPECT_EQ(restored.m_pathIndex, 3u);
    EXPECT_EQ(restored.m_pathNode, 7u);
    EXPECT_EQ(restored.m_areaName, "gate_area");
    EXPECT_TRUE(restored.m_areaReached);
    EXPECT_EQ(stateOf(restored), RabbitState::kPatternObject);
    EXPECT_EQ(restored.m_spawnPoint, glm::vec2(210.0f, 90.0f)) << "a pattern piece keeps its saved centre";
    EXPECT_EQ(restored.m_owner, nullptr);
    // A second write into a fresh 0xCD buffer must equal the first byte for byte, so nothing is
    // lost or changed across one save and load.
    std::vector<uint8_t> again(kRabbitRecordSize, 0xCD);
    ASSERT_TRUE(restored.serialize(again, strings));
    EXPECT_EQ(again, record);

    // Without the pattern byte: a guide in "follow_path"; in a scene without the group
    // it keeps its indices and rests.
    record[kRabbitRecordPattern] = 0;
    ARabbit guide;
    guide.setSegment(&segment);
    ASSERT_TRUE(guide.deserialize(record, strings));
    EXPECT_EQ(stateOf(guide), RabbitState::kFollowPath);
    EXPECT_FLOAT_EQ(guide.m_runFactor, kRabbitGuideRunFactor);
    EXPECT_FLOAT_EQ(guide.m_speedFactor, kRabbitGuideSpeedFactor);
    // Segment 99 has no path registered under that name, so the path resolves to null. The saved
    // indices are still kept, and the rabbit rests.
    AWorldSegment elsewhere{99};
    ARabbit lost;
    lost.setSegment(&elsewhere);
    ASSERT_TRUE(lost.deserialize(record, strings));
    EXPECT_EQ(lost.m_path, nullptr);
    EXPECT_EQ(lost.m_pathIndex, 3u);
    EXPECT_EQ(lost.m_pathNode, 7u);
    EXPECT_EQ(stateOf(lost), RabbitState::kRest);
}

TEST(RabbitRecord, aRabbitWithoutPathWritesTheEmptyNameAndZeroIndices)
{
    RabbitRoom room;
    ARabbit* rabbit = room.add({0.0f, 300.0f});
    ASSERT_NE(rabbit, nullptr);
    // A non-zero index without a path must still be written as 0.
    rabbit->m_pathIndex = 5; // left from a path that was given up: not saved without one
    ASceneStringTable strings;
    std::vector<uint8_t> record(kRabbitRecordSize, 0xCD);
    ASSERT_TRUE(rabbit->serialize(record, strings));
    EXPECT_EQ(*strings.getString(fieldAt<uint32_t>(record, kRabbitRecordPathName)), "");
    EXPECT_EQ(fieldAt<uint16_t>(record, kRabbitRecordPathIndex), 0);
}

TEST(RabbitRecord, damagedFieldsReadAsDefaults)
{
    RabbitRoom room;
    ARabbit* rabbit = room.add({0.0f, 300.0f});
    ASSERT_NE(rabbit, nullptr);
    ASceneStringTable strings;
    // Starts from a zero-filled, validly written record. Each case damages a copy, so one case's
    // damage never reaches the next.
    std::vector<uint8_t> record(kRabbitRecordSize, 0);
    ASSERT_TRUE(rabbit->serialize(record, strings));

    struct Case {
        const char* label;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::function<bool(const ARabbit&)> expected;
    };
    const Case cases[] = {
        {"path name index past the table",
            [](std::vector<uint8_t>& r) {
                // An index past the table's end loses the path, so the rabbit rests instead of
                // guiding.
                const uint32_t bad = 9999;
                std::memcpy(r.data() + kRabbitRecordPathName, &bad, 4);
            },
            [](const ARabbit& r) { return r.m_path == nullptr && stateOf(r) == RabbitState::kRest; }},
        {"area name index past the table",
            [](std::vector<uint8_t>& r) {
                const uint32_t bad = 0xffffffffu;
                std::memcpy(r.data() + kRabbitRecordAreaName, &bad, 4);
            },
            [](const ARabbit& r) { return r.m_areaName.empty(); }},
        {"flag bytes other than 0 and 1 read as set",
            [](std::vector<uint8_t>& r) { r[kRabbitRecordAreaReached] = 7; },
            [](const ARabbit& r) { return r.m_areaReached; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> damaged = record;
        c.damage(damaged);
        ARabbit restored;
        restored.setSegment(&room.rig.segment);
        EXPECT_TRUE(restored.deserialize(damaged, strings));
        EXPECT_TRUE(c.expected(restored));
    }
    // A record too short for the rabbit is refused.
    ARabbit shortOne;
    // Only the first 80 bytes of the record are kept. Deserializing must fail, even with no
    // segment set.
    std::vector<uint8_t> truncated(record.begin(), record.begin() + 80);
    EXPECT_FALSE(shortOne.deserialize(truncated, strings));
}

// [SECTION] States and messages

TEST(RabbitStates, theNineStatesAreRegisteredAndARabbitStartsResting)
{
    RabbitRoom room;
    ARabbit* rabbit = room.add({300.0f, 0.0f});
    ASSERT_NE(rabbit, nullptr);
    EXPECT_EQ(stateOf(*rabbit), RabbitState::kRest);
    EXPECT_EQ(rabbit->m_typeId, kTypeIdRabbit);
    EXPECT_NE(rabbit->m_flags & kObjectFlagFirstPass, 0u);
    EXPECT_NE(rabbit->m_flags & kObjectFlagCreature, 0u);
    EXPECT_TRUE(rabbit->m_keepPositionOnCollide);
    // The speed factor lies in [0.95, 1.05) rather than at exactly 1.
    EXPECT_GE(rabbit->m_speedFactor, 0.95f);
    EXPECT_LT(rabbit->m_speedFactor, 1.05f);
    // Setting each of the nine names and reading it back shows every state is registered. Setting
    // an unknown name would leave another state.
    for (const char* state : {"rest", "die", "freeze", "dead", "pet", "pet_greet", "pet_action", "follow_path",
             "pattern_object"}) {
        rabbit->m_states.setCurrentState(state);
        EXPECT_EQ(stateOf(*rabbit), state);
    }
}

// Table of message cases. Each uses a fresh room with the rabbit at (100, 0), inside touch reach.
// A case prepares the rabbit and sends the code, from the avatar or with a null sender. It then
// checks the state and an effect.
TEST(RabbitMessages, eachCodeByState)
{
    struct Case {
        const char* label;
        std::function<void(RabbitRoom&, ARabbit&)> prepare;
        int32_t code;
        bool fromAvatar;
        const char* state; // expected afterwards
        std::function<bool(RabbitRoom&, ARabbit&)> effect;
    };
    // `always` skips the effect check and `none` skips preparation. `inState` returns a
    // preparation that only sets the named state.
    auto always = [](RabbitRoom&, ARabbit&) { return true; };
    auto none = [](RabbitRoom&, ARabbit&) {};
    auto inState = [](const char* s) { return [s](RabbitRoom&, ARabbit& r) { r.m_states.setCurrentState(s); }; };
    // Sets the owner and the pet state directly, without adding the rabbit to the avatar's
    // followers.
    auto petOf = [](RabbitRoom& room, ARabbit& r) {
        r.m_owner = &room.avatar();
        r.m_states.setCurrentState(RabbitState::kPet);
    };
    const Case cases[] = {
        {"a touch near asks to be a pet", none, AvatarCode::kTouch, true, RabbitState::kPetGreet,
            [](RabbitRoom& room, ARabbit& r) {
                // A touched rabbit becomes a follower of the avatar at once, while it is still
                // greeting, and is not bound.
                return r.m_owner == &room.avatar() && room.avatar().isFollower(&r) && !r.m_boundPet;
            }},
        {"a touch from afar does nothing", [](RabbitRoom&, ARabbit& r) { r.setPosition({170.0f, 0.0f, kGround}); },
            AvatarCode::kTouch, true, RabbitState::kRest,
            [](RabbitRoom& room, ARabbit& r) { return r.m_owner == nullptr && !room.avatar().isFollower(&r); }},
        {"a touch from 100 above does nothing",
            [](RabbitRoom&, ARabbit& r) { r.setPosition({100.0f, 0.0f, kGround - 100.0f}); }, AvatarCode::kTouch,
            true, RabbitState::kRest, always},
        {"in the water the height does not count",
            [](RabbitRoom&, ARabbit& r) {
                r.setPosition({100.0f, 0.0f, kGround - 300.0f});
                r.m_inWater = true;
            },
            AvatarCode::kTouch, true, RabbitState::kPetGreet, always},
        {"a touch without a sender does nothing", none, AvatarCode::kTouch, false, RabbitState::kRest, always},
        {"a refused request changes nothing",
            [](RabbitRoom& room, ARabbit&) { room.avatar().m_requestCooldown = 1.0f; }, AvatarCode::kTouch, true,
            RabbitState::kRest, [](RabbitRoom&, ARabbit& r) { return r.m_owner == nullptr; }},
        {"a touched pet runs for a bush", petOf, AvatarCode::kTouch, true, RabbitState::kPetAction, always},
        {"a touched pet that has eaten plants a bush",
            [petOf](RabbitRoom& room, ARabbit& r) {
                petOf(room, r);
                r.m_plantNext = true;
            },
            AvatarCode::kTouch, true, RabbitState::kPet,
            [](RabbitRoom& room, ARabbit& r) {
                // The bush must appear within 10 units of (100, 0), where the rabbit stands, and
                // `m_plantNext` is consumed.
                return !r.m_plantNext &&
                       room.rig.segment.findNearestObjectOfType({100.0f, 0.0f}, 10.0f, SceneryType::kBush) !=
                           nullptr;
            }},
        {"a bound pet ignores touches",
            [petOf](RabbitRoom& room, ARabbit& r) {
                petOf(room, r);
                r.m_boundPet = true;
            },
            AvatarCode::kTouch, true, RabbitState::kPet, always},
        {"a touched guide dashes", inState(RabbitState::kFollowPath), AvatarCode::kTouch, true,
            RabbitState::kFollowPath,
            [](RabbitRoom&, ARabbit& r) { return r.m_dashTime == kRabbitDashTime && r.m_pauseTime <= 0.01f; }},
        {"a pattern piece ignores touches", inState(RabbitState::kPatternObject), AvatarCode::kTouch, true,
            RabbitState::kPatternObject, always},
        {"140 sends a pet back to rest", petOf, AvatarCode::kLeave, true, RabbitState::kRest,
            [](RabbitRoom&, ARabbit& r) { return r.m_owner == nullptr && !r.m_running; }},
        {"140 is only for pets", inState(RabbitState::kPetGreet), AvatarCode::kLeave, true, RabbitState::kPetGreet,
            always},
        {"142 ends the sit pause", [](RabbitRoom&, ARabbit& r) { r.m_pauseTime = 0.5f; }, AvatarCode::kStoodUp, true,
            RabbitState::kRest, [](RabbitRoom&, ARabbit& r) { return r.m_pauseTime == 0.0f; }},
        {"142 leaves a pattern piece sitting",
            [](RabbitRoom&, ARabbit& r) {
                r.m_states.setCurrentState(RabbitState::kPatternObject);
                r.m_pauseTime = 0.5f;
            },
            AvatarCode::kStoodUp, true, RabbitState::kPatternObject,
            [](RabbitRoom&, ARabbit& r) { return r.m_pauseTime == 0.5f; }},
        {"144 makes a bound pet", none, RabbitCode::kBindAsPet, true, RabbitState::kPetGreet,
            [](RabbitRoom& room, ARabbit& r) { return r.m_owner == &room.avatar() && r.m_boundPet && r.m_running; }},
        {"144 without a sender does nothing", none, RabbitCode::kBindAsPet, false, RabbitState::kRest,
            [](RabbitRoom&, ARabbit& r) { return !r.m_boundPet; }},
        {"149 asks for a new target",
            [](RabbitRoom&, ARabbit& r) {
                r.m_needsTarget = false;
                r.m_running = true;
            },
            AvatarCode::kTeleport, true, RabbitState::kRest,
            [](RabbitRoom&, ARabbit& r) { return r.m_needsTarget && !r.m_running; }},
        {"150 as well",
            [](RabbitRoom&, ARabbit& r) {
                r.m_needsTarget = false;
                r.m_running = true;
            },
            AvatarCode::kGatherFollowers, true, RabbitState::kRest,
            [](RabbitRoom&, ARabbit& r) { return r.m_needsTarget && !r.m_running; }},
        {"162 makes a pattern piece here", none, RabbitCode::kPatternPiece, false, RabbitState::kPatternObject,
            [](RabbitRoom&, ARabbit& r) { return r.m_spawnPoint == glm::vec2(r.m_position.x, r.m_position.y); }},
        {"32 starts the death", none, CreatureCode::kDie, false, CreatureState::kDie, always},
        {"34 freezes and remembers the state", inState(RabbitState::kPet), CreatureCode::kFreeze, false,
            CreatureState::kFreeze, [](RabbitRoom&, ARabbit& r) { return r.m_states.isStacked(RabbitState::kPet); }},
        {"a dying rabbit is not bound", inState(CreatureState::kDie), RabbitCode::kBindAsPet, true,
            CreatureState::kDie, [](RabbitRoom&, ARabbit& r) { return r.m_owner == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RabbitRoom room;
        ARabbit* rabbit = room.add({100.0f, 0.0f});
        ASSERT_NE(rabbit, nullptr);
        c.prepare(room, *rabbit);
        // Cases marked not from the avatar send a null sender. This shows a touch or a bind
        // without a sender is ignored.
        room.send(*rabbit, c.code, c.fromAvatar ? &room.avatar() : nullptr);
        EXPECT_EQ(stateOf(*rabbit), c.state);
        EXPECT_TRUE(c.effect(room, *rabbit));
    }
}

TEST(RabbitMessages, aDeadRabbitLeavesARoundPinkBush)
{
    RabbitRoom room;
    ARabbit* rabbit = room.add({400.0f, 400.0f});
    ASSERT_NE(rabbit, nullptr);
    room.send(*rabbit, CreatureCode::kDie, nullptr);
    // After 30 frames, half a second at 60 updates a second, the rabbit is still dying. Forty more
    // frames later a bush lies within 30 units of where it stood.
    room.rig.run(30);
    EXPECT_EQ(stateOf(*rabbit), CreatureState::kDie) << "puffs for a second";
    room.rig.run(40);
    const AGameObject* bush = room.rig.segment.findNearestObjectOfType({400.0f, 400.0f}, 30.0f, SceneryType::kBush);
    EXPECT_NE(bush, nullptr);
}

// [SECTION] Motion at any update rate

TEST(RabbitMotion, hopsTurnsAndSwayAreAlikeAt60_120And144Hz)
{
    struct Result {
        float travelled;   // world units in one second of hops toward a far point
        float heading;     // after a quarter second of greeting turn
        float bend;        // after the sway eased out for 0.2 s
    };
    // Each measurement uses fresh rooms stepped at `dt = 1/rate`. Frame counts come from integer
    // division: `rate` frames make 1 s and `rate/4` make 0.25 s (144/4 = 36). `rate/5` makes 0.2 s
    // at 60 and 120 Hz, but at 144 Hz it is 28 frames, about 0.194 s.
    auto measure = [](int32_t rate) {
        const float dt = 1.0f / static_cast<float>(rate);
        Result result{};
        {
            RabbitRoom room;
            ARabbit* rabbit = room.add({-600.0f, 600.0f});
            // Heading, speed factor and target are fixed so every rate starts alike.
            // `m_needsTarget` is cleared so the rabbit does not pick a target of its own over the
            // one set.
            rabbit->m_heading = 0.0f;
            rabbit->m_speedFactor = 1.0f;
            rabbit->m_needsTarget = false;
            rabbit->m_seek.m_target = {900.0f, 600.0f};
            rabbit->m_hopsLeft = 100000; // one long burst: no sit pause in the second
            room.rig.run(rate, dt);
            result.travelled = rabbit->m_position.x + 600.0f;
        }
        {
            RabbitRoom room;
            ARabbit* rabbit = room.add({0.0f, 300.0f});
            rabbit->m_heading = 0.0f;
            // Owner and bound flag are set before entering the greeting. Being bound keeps the
            // friends count and the follower list out of the measurement.
            rabbit->m_owner = &room.avatar();
            rabbit->m_boundPet = true; // no friends counted
            rabbit->enterPetGreet();
            room.rig.run(rate / 4, dt);
            result.heading = rabbit->m_heading;
        }
        {
            RabbitRoom room;
            ARabbit* rabbit = room.add({0.0f, 300.0f});
            // A rabbit sitting for 0.29 s with no hops left, so only the neck bend eases from 0.3
            // during the 0.2 s.
            rabbit->m_pauseTime = 0.29f;
            rabbit->m_hopsLeft = 0;
            rabbit->m_neckBend = 0.3f;
            room.rig.run(rate / 5, dt);
            result.bend = rabbit->m_neckBend;
        }
        return result;
    };
    // 60 Hz is the reference. The other rates must travel within 5 % of it and match heading
    // within 0.02 and bend within 0.01.
    const Result base = measure(60);
    EXPECT_GT(base.travelled, 100.0f);
    EXPECT_LT(base.heading, -0.5f) << "turned toward the avatar below it";
    EXPECT_LT(base.bend, 0.3f);
    for (int32_t rate : {120, 144}) {
        SCOPED_TRACE(rate);
        const Result r = measure(rate);
        EXPECT_NEAR(r.travelled, base.travelled, 0.05f * base.travelled);
        EXPECT_NEAR(r.heading, base.heading, 0.02f);
        EXPECT_NEAR(r.bend, base.bend, 0.01f);
    }
}

// [SECTION] The pet of the avatar

TEST(RabbitPet, greetsThenCirclesAndFollowsTheAvatarAndGivesUpWhenLeftFarBehind)
{
    RabbitRoom room;
    AAvatar& avatar = room.avatar();
    ARabbit* rabbit = room.add({120.0f, 0.0f});
    ASSERT_NE(rabbit, nullptr);
    room.send(*rabbit, AvatarCode::kTouch, &avatar);
    ASSERT_EQ(stateOf(*rabbit), RabbitState::kPetGreet);
    EXPECT_EQ(avatar.m_state, kAvatarGreet);
    EXPECT_TRUE(avatar.isFollower(rabbit));

    // The greeting: the rabbit sits up for more than two seconds, then stands the
    // avatar up (201) and becomes its pet.
    const int32_t greeting = room.rig.runUntil([&] { return stateOf(*rabbit) == RabbitState::kPet; }, 600);
    // The greeting, counted from the touch, lasts over two seconds but ends within 600 frames.
    // Afterwards the avatar has left its greeting state.
    EXPECT_GT(static_cast<float>(greeting) * kDt, 2.0f);
    EXPECT_LT(greeting, 600);
    EXPECT_NE(avatar.m_state, kAvatarGreet);

    // Circling: while the avatar stands the pet keeps near it.
    room.rig.run(240);
    const auto apart = [&] {
        return glm::length(glm::vec2(rabbit->m_position.x - avatar.m_position.x,
            rabbit->m_position.y - avatar.m_position.y));
    };
    EXPECT_LT(apart(), 300.0f);
    EXPECT_EQ(stateOf(*rabbit), RabbitState::kPet);

    // Following: the avatar walks away for three seconds; the pet runs after it.
    const glm::vec2 start{rabbit->m_position.x, rabbit->m_position.y};
    // Three seconds of walking right, then two seconds standing. The pet must have moved over 300
    // and be within 450 of the avatar.
    room.rig.stick(1.0f, 0.0f);
    room.rig.run(180);
    room.rig.stick(0.0f, 0.0f);
    room.rig.run(120);
    EXPECT_GT(avatar.m_position.x, 400.0f);
    EXPECT_GT(rabbit->m_position.x - start.x, 300.0f);
    EXPECT_LT(apart(), 450.0f);
    EXPECT_EQ(stateOf(*rabbit), RabbitState::kPet);

    // Left more than 2000 behind, it gives its owner up and rests where it is.
    room.rig.place({rabbit->m_position.x > 0.0f ? -1900.0f : 1900.0f, -1900.0f});
    // Two frames suffice for the pet to notice the distance and give up.
    room.rig.run(2);
    EXPECT_EQ(stateOf(*rabbit), RabbitState::kRest);
    EXPECT_EQ(rabbit->m_owner, nullptr);
    EXPECT_FALSE(avatar.isFollower(rabbit));
    EXPECT_EQ(avatar.getFollowerCount(), 0);
}

TEST(RabbitPet, aBoundPetFollowsAtAnyDistanceAtSpeedFactorOneAndAHalf)
{
    RabbitRoom room;
    ARabbit* rabbit = room.add({120.0f, 0.0f});
    ASSERT_NE(rabbit, nullptr);
    room.send(*rabbit, RabbitCode::kBindAsPet, &room.avatar());
    room.rig.runUntil([&] { return stateOf(*rabbit) == RabbitState::kPet; }, 600);
    // About 2690 from the start, far beyond the distance at which an unbound pet gives up.
    room.rig.place({-1900.0f, -1900.0f});
    room.rig.run(30);
    EXPECT_EQ(stateOf(*rabbit), RabbitState::kPet);
    EXPECT_EQ(rabbit->m_owner, &room.avatar());
    // A bound pet keeps following at speed factor 1.5, running, and is not in the avatar's
    // follower list.
    EXPECT_FLOAT_EQ(rabbit->m_speedFactor, 1.5f);
    EXPECT_TRUE(rabbit->m_running);
    EXPECT_FALSE(room.avatar().isFollower(rabbit)) << "bound pets are not the avatar's followers";
}

TEST(RabbitPet, thirteenthPetMakesTheOldestRestWhereItIs)
{
    RabbitRoom room;
    std::vector<ARabbit*> rabbits;
    // Thirteen rabbits on a circle of radius 100 round the origin, 360/13 degrees apart.
    for (int32_t i = 0; i < 13; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 13.0f;
        rabbits.push_back(room.add({100.0f * std::cos(a), 100.0f * std::sin(a)}));
    }
    for (ARabbit* rabbit : rabbits) {
        // Rabbits wander meanwhile: each is touched within reach.
        const glm::vec2 near{room.avatar().m_position.x + 100.0f, room.avatar().m_position.y};
        // Each rabbit is moved beside the avatar on the ground right before its touch, because
        // rabbits wander while earlier ones greet.
        rabbit->setPosition({near.x, near.y, room.rig.segment.getGroundHeight(near)});
        room.send(*rabbit, AvatarCode::kTouch, &room.avatar());
        room.rig.runUntil([&] { return stateOf(*rabbit) == RabbitState::kPet; }, 600);
        room.coolDown();
    }
    // The avatar keeps at most 12 followers. The 13th pet pushes out the first touched, which
    // rests without an owner.
    EXPECT_EQ(room.avatar().getFollowerCount(), 12);
    EXPECT_FALSE(room.avatar().isFollower(rabbits.front()));
    EXPECT_EQ(stateOf(*rabbits.front()), RabbitState::kRest);
    EXPECT_EQ(rabbits.front()->m_owner, nullptr);
    EXPECT_EQ(stateOf(*rabbits.back()), RabbitState::kPet);
}

TEST(RabbitPet, threeDifferentlyNamedPetsMakeFriendsAndOthersDoNot)
{
    struct Case {
        const char* label;
        std::vector<std::string> names;
        bool bound;
        bool unlocked;
    };
    const Case cases[] = {
        {"three names", {"clover", "sorrel", "thistle"}, false, true},
        {"two names", {"clover", "sorrel", "clover"}, false, false},
        {"three unnamed", {"", "", ""}, false, false},
        {"bound pets never count", {"clover", "sorrel", "thistle"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh save folder and slot manager for each case, so the achievement starts locked
        // every time.
        savefixtures::TempFolder folder;
        XKServiceScope<ASaveSlotManager> slots(savefixtures::makeEnvironment(folder));
        RabbitRoom room;
        float x = 100.0f;
        // Rabbits stand at x = 100, 0 and -100, each turned into a pet before the next is added.
        // Only three distinct non-empty names, made pets by touch, unlock the achievement.
        for (const std::string& name : c.names) {
            ARabbit* rabbit = room.add({x, 60.0f}, "rabbit", name);
            ASSERT_NE(rabbit, nullptr);
            x -= 100.0f;
            room.send(*rabbit, c.bound ? RabbitCode::kBindAsPet : AvatarCode::kTouch, &room.avatar());
            room.rig.runUntil([&] { return stateOf(*rabbit) == RabbitState::kPet; }, 600);
            room.coolDown();
        }
        EXPECT_EQ(slots->achievements().isUnlocked(kAchievementMakingFriends), c.unlocked);
    }
}

// [SECTION] The guide

// A named path of cells along +x from the origin, and an area round the avatar's start.
struct GuideRoute {
    // The route owns its cells, and the path registered in the segment refers to them.
    std::vector<std::unique_ptr<AVoronoiCell>> cells;

    // Cells at x = 300, 600, ... up to 300 * count, all at y = 400 with radius 40. The default six
    // end at (1800, 400). The area is an ellipse of half-size 200 round (-1200, 0), away from the
    // avatar's start at the origin.
    explicit GuideRoute(AWorldSegment& segment, int32_t count = 6)
    {
        std::vector<AVoronoiCell*> nodes;
        for (int32_t i = 0; i < count; ++i) {
            cells.push_back(std::make_unique<AVoronoiCell>());
            cells.back()->m_centre = {300.0f * static_cast<float>(i + 1), 400.0f};
            cells.back()->m_radius = 40.0f;
            nodes.push_back(cells.back().get());
        }
        segment.registerNamedPath("p_meadow", "from", "to", {300.0f, 400.0f},
            {300.0f * static_cast<float>(count), 400.0f}, nodes);
        ANamedArea area;
        area.m_kind = kAreaEllipse;
        area.m_centre = {-1200.0f, 0.0f};
        area.m_halfWidth = 200.0f;
        area.m_halfHeight = 200.0f;
        area.m_name = "a_meadow";
        segment.addNamedArea(area);
    }
};

TEST(RabbitGuide, waitsForTheAreaThenLeadsAlongThePathWaitingForALaggingAvatar)
{
    RabbitRoom room;
    GuideRoute route(room.rig.segment);
    XKKeyValueMap keys;
    // The same keys a level would give: path name, area name and a snap value.
    keys.loadFromMemory("cv_path=p_meadow\ncv_area=a_meadow\ncv_snap=x\n", true, "test");
    ARabbit* guide = room.add({250.0f, 400.0f});
    ASSERT_NE(guide, nullptr);
    guide->parseExtraArg(keys); // "x" is no integer: no snap (logged)
    ASSERT_EQ(stateOf(*guide), RabbitState::kFollowPath);
    EXPECT_EQ(guide->m_pathNode, 0u);
    EXPECT_FALSE(guide->m_areaReached);

    // The avatar stands outside the area: the guide idles near the first node.
    room.rig.run(180);
    EXPECT_FALSE(guide->m_areaReached);
    // Still near the first node at (300, 400), not past 450.
    EXPECT_LT(guide->m_position.x, 450.0f);

    // In the area, the avatar is far (over 700) and not ahead: the guide still waits.
    room.rig.place({-1200.0f, 0.0f});
    room.rig.run(120);
    EXPECT_TRUE(guide->m_areaReached);
    EXPECT_LT(guide->m_position.x, 450.0f);

    // The avatar comes close: the guide runs on along the nodes and, past the last
    // of a path that does not loop, rests.
    room.rig.place({200.0f, 300.0f});
    const int32_t frames = room.rig.runUntil([&] {
        // The avatar keeps up, a little behind.
        room.rig.place({guide->m_position.x - 250.0f, 300.0f});
        return stateOf(*guide) == RabbitState::kRest;
    }, 1800);
    EXPECT_LT(frames, 1800);
    // Past x = 1400, toward the last node at 1800, the guide gives up the path and returns to the
    // normal run factor.
    EXPECT_GT(guide->m_position.x, 1400.0f);
    EXPECT_EQ(guide->m_path, nullptr);
    EXPECT_FLOAT_EQ(guide->m_runFactor, kRabbitRunFactor);
}

TEST(RabbitGuide, aTouchStartsAOneSecondDashFromSpeedFactorFourDownToTwo)
{
    RabbitRoom room;
    GuideRoute route(room.rig.segment);
    ARabbit* guide = room.add({100.0f, 0.0f});
    ASSERT_NE(guide, nullptr);
    // Started directly with the route's path, and the second argument set to true.
    guide->startFollowPath("p_meadow", true);
    ASSERT_EQ(stateOf(*guide), RabbitState::kFollowPath);
    room.send(*guide, AvatarCode::kTouch, &room.avatar());
    room.rig.run(15);
    EXPECT_TRUE(guide->m_running);
    // After 15 frames, 0.25 s, the factor is about 4 - 0.25 * 2 = 3.5, falling by 2 a second from
    // 4.
    EXPECT_NEAR(guide->m_speedFactor, 4.0f - 0.25f * 2.0f, 0.05f);
    // By frame 65, past one second, the dash time has run out to exactly zero.
    room.rig.run(50);
    EXPECT_EQ(guide->m_dashTime, 0.0f);
    guide->startFollowPath("no_such_path", false); // logged; it keeps guiding
    EXPECT_EQ(stateOf(*guide), RabbitState::kFollowPath);
}

// [SECTION] The data set's rooms

TEST(RabbitRooms, theStartRoomsOfBothWorldsHoldNamedRabbitsAndAGuide)
{
    XKServiceScope<XKResourceMgr> resources;
    avatartest::Layers layers{*resources};
    XKServiceScope<AObjectDescManager> registry;
    struct Case {
        const char* level;
        int32_t rabbits; // at least, with names of their own
        bool guide;
    };
    const Case cases[] = {
        {"data/world/world1_1_deer/00_start/deer_start_clearing.lvl", 4, true},
        {"data/world/world1_1_deer/00_start/deer_start_brook.lvl", 2, false},
        {"data/world/master/m_start_reeds.lvl", 3, false},
        {"data/world/master/m_start_jetty.lvl", 3, true},
        {"data/world/master/m_start_ridge.lvl", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Each level is loaded as a full segment and owned here, so it is destroyed at the end of
        // its case.
        std::unique_ptr<AWorldSegment> room(createWorldSegment("test", c.level, 1234, 0, false, 0, nullptr));
        ASSERT_NE(room, nullptr);
        std::vector<AGameObject*> rabbits;
        room->getDynamicObjectsOfType(kTypeIdRabbit, rabbits);
        int32_t named = 0;
        bool guiding = false;
        for (AGameObject* object : rabbits) {
            const auto* rabbit = dynamic_cast<const ARabbit*>(object);
            ASSERT_NE(rabbit, nullptr);
            named += rabbit->hasName() ? 1 : 0;
            // A guide counts only when it is following a path and that path was found in the
            // level.
            guiding = guiding || (stateOf(*rabbit) == RabbitState::kFollowPath && rabbit->m_path != nullptr);
        }
        EXPECT_GE(named, c.rabbits);
        // Named rabbits are checked as a minimum, but the presence of a guide must match exactly:
        // rooms marked without one must have none.
        EXPECT_EQ(guiding, c.guide);
    }
}
