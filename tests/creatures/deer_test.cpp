// The deer: the shared object harness, its record with damaged fields, its answer to
// each message in each state, in the air too (a table), grazing and flight at several
// frame rates, the threat scan, jumps into a chasm, and a whole ride with the real
// avatar: mounting, taming inside the prompt's window, steering, a jump and the end
// of the ride by its timer.
#include "creatures/deer.h"

#include "core/key_value_map.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "creatures/support/deer_rider.h"
#include "creatures/support/test_animal.h"
#include "objects/avatar_test_rig.h"
#include "objects/entrance.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "objects/support/logic_scene.h"
#include "objects/support/object_harness.h"
#include "objects/voronoi_graph.h"
#include "platform/input_state.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/resource_mgr.h"
#include "render/shadow_mgr.h"
#include "segment/ground_grid.h"
#include "streaming/scene_string_table.h"
#include "support/image_folder_fixtures.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using animaltest::GroundScene;

namespace {

// One frame at 60 Hz. Each plain segment.update in these tests advances by it, so a frame count
// times kDt gives seconds: 60 frames are one second, and 60 * 17 frames are seventeen.
constexpr float kDt = 1.0f / 60.0f;

// Builds the deer's descriptor in code instead of reading it from the data set. The graphics
// folder follows the name, so "deerfemale" gives "data/animations/deerfemale", which the record
// tests read back after a round trip. The colour file is the same for both names.
AGameObjectDesc deerDesc(const std::string& name = "deermale")
{
    AGameObjectDesc desc;
    desc.m_name = name;
    desc.m_className = "ADeer";
    desc.m_classId = kClassIdADeer;
    desc.m_agot = kAgotDynamic;
    desc.m_graphics = "data/animations/" + name;
    desc.m_colors = "data/colors/deer.clr";
    desc.m_collision.radius = 44.0f;
    desc.m_collision.height = 150.0f;
    desc.m_collision.mass = 110.0f;
    desc.m_collision.spring = 9000.0f;
    desc.m_collision.friction = 1.0f;
    desc.m_collision.kind = kMovable;
    desc.m_aabbRadius = 90.0f;
    return desc;
}

// Makes a deer from the coded descriptor and adds it to the segment as a dynamic object. The tests
// never delete a deer made here.
ADeer* addDeer(AWorldSegment& segment, glm::vec2 at, const std::string& name = "deermale")
{
    auto* deer = new ADeer();
    deer->setup(deerDesc(name), at, &segment);
    segment.addDynamicObject(deer, true);
    return deer;
}

// Sets the segment's sender only for this one onMessage call, then clears it. The deer then sees
// who sent the message, so the rider can be told from another object, and a later call made
// without send finds no sender left behind.
void send(AWorldSegment& segment, AGameObject& to, int32_t code, AGameObject* sender = nullptr)
{
    segment.setMessageSender(sender);
    to.onMessage(code);
    segment.setMessageSender(nullptr);
}

// A room with a lattice of cells 200 apart over (-1800, -1800)..(1800, 1800).
struct DeerScene : GroundScene {
    // The cells lie 200 apart, so a route end picked near a point falls within about 200 of it.
    // goesHomeWhenAnEntranceIsNear relies on this for its 200 tolerance.
    DeerScene() : GroundScene(2048.0f, 8) { logictest::buildLattice(segment.m_voronoiGraph, 1800.0f, 200.0f); }
};

// A stand-in rider: a moving object that records what it is sent and accepts
// every request.
class Rider : public avatartest::Animal {
public:
    // Carries the avatar's type id, so the deer treats it as an avatar; it stands at the origin.
    Rider() : avatartest::Animal(kTypeIdAvatar, {0.0f, 0.0f, 0.0f}) {}
    // The deer's offer of a ride arrives here as a request. It is logged, then answered with
    // accept. Setting accept to false makes the offer fail, as
    // refusedOfferLeavesTheDeerWithoutRider checks.
    bool request(AGameObject* /*sender*/, int32_t code, int32_t /*argument*/) override
    {
        requests.push_back(code);
        return accept;
    }
    // Every request code, in the order it came; answersEachMessageByItsState expects kMountMe
    // first.
    std::vector<int32_t> requests;
    bool accept = true;
};


// Resources over the data set, so that the deer has its real trot and jump; made
// before the room and given back after it, as the engine does.
struct DataServices {
    // The engine layers are defined before any room exists, so that a deer set up later can load
    // its art into them.
    DataServices()
    {
        fixtures::defineEngineLayers(*resources);
    }
    XKServiceScope<XKResourceMgr> resources;
    // The shadow manager is held too: canJump and the descriptor test need the trot and the jump
    // to carry their shadows.
    XKServiceScope<XKShadowMgr> shadows;
};

// Base classes are built in the order they are declared and destroyed in reverse. The resources
// and shadows therefore exist before the room and outlive it.
struct DataScene : DataServices, DeerScene {};

// Sets every ground sample within the rectangle to the height.
void setGround(AWorldSegment& segment, glm::vec4 rect, float height)
{
    // The rectangle is (min x, min y, max x, max y). It is walked in steps of 16 from its lower
    // corner, up to and including the upper edges where a step lands on them. Positions with no
    // ground point return null and are skipped. The height is truncated to int16: -25.5 would
    // store -25.
    for (float y = rect.y; y <= rect.w; y += 16.0f) {
        for (float x = rect.x; x <= rect.z; x += 16.0f) {
            if (AGroundPoint* p = segment.getGroundPoint(x, y))
                p->height = static_cast<int16_t>(height);
        }
    }
}

} // namespace

// [SECTION] Harness and record

TEST(Deer, passesTheObjectHarness)
{
    objectharness::HarnessOptions options;
    // These are the same step counts as the descriptor test below. Here the deer comes from the
    // coded descriptor, so no art is loaded.
    options.warmUpSteps = 1800;
    options.countedSteps = 240;
    // The harness supplies the segment, the place and the name. The name is set after setup, so
    // the deer carries the harness's name.
    objectharness::runObjectHarnessFor<ADeer>([](AWorldSegment& segment, glm::vec2 at, const std::string& name) {
        auto* deer = new ADeer();
        deer->setup(deerDesc(), at, &segment);
        deer->setName(name);
        return deer;
    }, options);
}

TEST(Deer, recordHoldsEveryFieldAtItsOffset)
{
    DeerScene scene;
    ADeer* deer = addDeer(scene.segment, {120.0f, -80.0f}, "deerfemale");
    deer->m_speedFactor = 1.05f;
    deer->m_heading = 0.75f;
    deer->m_spawnPoint = {111.0f, -77.0f};
    ASceneStringTable strings;
    // The 0xCD fill shows any byte the serializer leaves alone. The zero check on bytes 84 to 87
    // would fail if those bytes were skipped rather than written.
    std::vector<uint8_t> record(kDeerRecordSize, 0xCD);
    ASSERT_TRUE(deer->serialize(record, strings));

    // memcpy reads four bytes at any offset without an aligned or type-punned load.
    auto f32 = [&](size_t at) {
        float v = 0.0f;
        std::memcpy(&v, record.data() + at, 4);
        return v;
    };
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, record.data() + at, 4);
        return v;
    };
    // Heading and spawn point sit at the fixed offsets 52, 56 and 60. Speed factor, graphics and
    // path name use the named offset constants.
    EXPECT_FLOAT_EQ(f32(52), 0.75f);
    EXPECT_FLOAT_EQ(f32(56), 111.0f);
    EXPECT_FLOAT_EQ(f32(60), -77.0f);
    EXPECT_FLOAT_EQ(f32(kDeerRecordSpeedFactor), 1.05f);
    // The graphics field holds an index into the string table. Looking it up gives back the folder
    // as written.
    ASSERT_NE(strings.getString(u32(kDeerRecordGraphics)), nullptr);
    EXPECT_EQ(*strings.getString(u32(kDeerRecordGraphics)), "data/animations/deerfemale");
    // With no path the index is 0. The damaged-record test shows that index 0 reads as absent
    // there too.
    EXPECT_EQ(u32(kDeerRecordPathName), 0u) << "no path: the empty name";
    EXPECT_EQ(record[84] | record[85] | record[86] | record[87], 0);

    // A default-constructed deer with no segment. deserialize alone must restore the fields, the
    // deer type and the resting state, with no rider.
    ADeer loaded;
    ASSERT_TRUE(loaded.deserialize(record, strings));
    EXPECT_FLOAT_EQ(loaded.m_speedFactor, 1.05f);
    EXPECT_FLOAT_EQ(loaded.m_heading, 0.75f);
    EXPECT_EQ(loaded.m_spawnPoint, glm::vec2(111.0f, -77.0f));
    EXPECT_EQ(loaded.m_graphicsFolder, "data/animations/deerfemale");
    EXPECT_EQ(loaded.currentStateName(), DeerState::kRest);
    EXPECT_EQ(loaded.m_typeId, kTypeIdDeer);
    EXPECT_EQ(loaded.m_rider, nullptr);
}

TEST(Deer, damagedRecordFieldsReadAsDefaults)
{
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        float speedFactor;
        const char* folder;
    };
    // NaN and 1e9 are turned into raw bit patterns, so they can be written over a float field like
    // any other four bytes.
    const float nan = std::nanf("");
    uint32_t nanBits = 0;
    std::memcpy(&nanBits, &nan, 4);
    uint32_t hugeBits = 0;
    const float huge = 1e9f;
    std::memcpy(&hugeBits, &huge, 4);
    // Only one field is damaged per case. A bad speed factor falls back to 1.0 and keeps the
    // folder. A bad graphics index, past the table or 0, gives kDeerDefaultGraphics and keeps the
    // 1.05 speed. A bad path index only leaves the deer without a path.
    const Case cases[] = {
        {"speed factor not a number", kDeerRecordSpeedFactor, nanBits, 1.0f, "data/animations/deerfemale"},
        {"speed factor far too large", kDeerRecordSpeedFactor, hugeBits, 1.0f, "data/animations/deerfemale"},
        {"graphics index past the table", kDeerRecordGraphics, 9999u, 1.05f, kDeerDefaultGraphics},
        {"graphics index 0", kDeerRecordGraphics, 0u, 1.05f, kDeerDefaultGraphics},
        {"path index past the table", kDeerRecordPathName, 7777u, 1.05f, "data/animations/deerfemale"},
    };
    for (const Case& c : cases) {
        DeerScene scene;
        ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f}, "deerfemale");
        deer->m_speedFactor = 1.05f;
        ASceneStringTable strings;
        std::vector<uint8_t> record(kDeerRecordSize, 0);
        ASSERT_TRUE(deer->serialize(record, strings));
        // The damage goes in after serialize, so each case starts from a valid record.
        std::memcpy(record.data() + c.offset, &c.value, 4);
        ADeer loaded;
        ASSERT_TRUE(loaded.deserialize(record, strings)) << c.what;
        EXPECT_FLOAT_EQ(loaded.m_speedFactor, c.speedFactor) << c.what;
        EXPECT_EQ(loaded.m_graphicsFolder, c.folder) << c.what;
        // No case has a path: the deer never had one, and a bad path index must not invent one.
        EXPECT_EQ(loaded.m_pathCursor.m_path, nullptr) << c.what;
        EXPECT_EQ(loaded.currentStateName(), DeerState::kRest) << c.what;
    }
    // A record too short for the deer is refused.
    ADeer loaded;
    ASceneStringTable strings;
    // One byte short of kDeerRecordSize: deserialize must return false instead of reading past the
    // end.
    std::vector<uint8_t> shortRecord(kDeerRecordSize - 1, 0);
    EXPECT_FALSE(loaded.deserialize(shortRecord, strings));
}

TEST(Deer, setUpGivesItsTypeStatesAndPersonalSpeed)
{
    // The seed fixes the draws, so the twenty personal speeds are the same on every run. Each must
    // lie in [0.9, 1.1).
    seedRandom(36);
    DeerScene scene;
    for (int32_t i = 0; i < 20; ++i) {
        ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
        EXPECT_EQ(deer->m_typeId, kTypeIdDeer);
        EXPECT_EQ(deer->m_classId, kClassIdADeer);
        EXPECT_GE(deer->m_speedFactor, 0.9f);
        EXPECT_LT(deer->m_speedFactor, 1.1f);
        EXPECT_EQ(deer->currentStateName(), DeerState::kRest);
        EXPECT_FLOAT_EQ(deer->m_stepHeight, kDeerStepHeight);
        EXPECT_TRUE(deer->m_routeWanted);
        EXPECT_EQ(deer->m_footfallFrame, kDeerFirstFootfallFrame);
        EXPECT_EQ(deer->m_effectPool.getCapacity(), kDeerEffectParticles);
    }
}

TEST(Deer, missingPathGroupLeavesTheDeerGrazing)
{
    DeerScene scene;
    ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
    // An unknown group name leaves no path and no change of state.
    deer->setPath("no_such_path");
    EXPECT_EQ(deer->currentStateName(), DeerState::kRest);
    EXPECT_EQ(deer->m_pathCursor.m_path, nullptr);
}

TEST(Deer, walksItsNamedPathThenGrazesAndKeepsItsPlaceOnThePathInItsRecord)
{
    DeerScene scene;
    std::vector<AVoronoiCell*> nodes;
    // Nine nodes at x = -800, -600, …, 800 along y = 400. Together with the end points they make
    // the named path.
    for (float x = -800.0f; x <= 800.0f; x += 200.0f)
        nodes.push_back(scene.segment.m_voronoiGraph.findNearestCell({x, 400.0f}));
    scene.segment.registerNamedPath("deer_way", "a", "b", {-800.0f, 400.0f}, {800.0f, 400.0f}, nodes);
    ADeer* deer = addDeer(scene.segment, {-750.0f, 300.0f});
    // The threat scan is put off with a large time. The flight test sets it to 0 to scan in the
    // very next frame.
    deer->m_threatCheckTime = 1000.0f;
    XKKeyValueMap args;
    args.setValue("cv_path", "deer_way");
    // The cv_path argument names the group, and the deer starts following it at once.
    deer->parseExtraArg(args);
    ASSERT_TRUE(deer->isInState(DeerState::kFollowPath));
    ASSERT_NE(deer->m_pathCursor.m_path, nullptr);

    // Halfway: the record keeps the group and the place on it.
    for (int32_t i = 0; i < 600 && deer->m_pathCursor.m_pointIndex < 3; ++i)
        scene.segment.update(kDt);
    ASSERT_GE(deer->m_pathCursor.m_pointIndex, 3);
    ASceneStringTable strings;
    std::vector<uint8_t> record(kDeerRecordSize, 0);
    ASSERT_TRUE(deer->serialize(record, strings));
    // Made on the heap with the segment set before deserialize, so the recorded path can be found
    // in the segment's named paths. It is never added to the segment, so it is deleted here.
    auto* loaded = new ADeer();
    loaded->m_segment = &scene.segment;
    ASSERT_TRUE(loaded->deserialize(record, strings));
    EXPECT_TRUE(loaded->isInState(DeerState::kFollowPath));
    EXPECT_EQ(loaded->m_pathCursor.m_path, deer->m_pathCursor.m_path);
    EXPECT_EQ(loaded->m_pathCursor.m_segmentIndex, deer->m_pathCursor.m_segmentIndex);
    EXPECT_EQ(loaded->m_pathCursor.m_pointIndex, deer->m_pathCursor.m_pointIndex);
    delete loaded;

    // At the path's end it grazes there.
    for (int32_t i = 0; i < 60 * 20 && deer->isInState(DeerState::kFollowPath); ++i)
        scene.segment.update(kDt);
    EXPECT_TRUE(deer->isInState(DeerState::kRest));
    // The path ends at x = 800. Being past 400 shows it grazes near that end, not where it
    // started.
    EXPECT_GT(deer->m_position.x, 400.0f);
}

// [SECTION] Messages in each state

TEST(Deer, answersEachMessageByItsState)
{
    // kJump: a startle jump in the air; kRiddenJump: a ridden jump in the air.
    enum class Start { kRest, kFlee, kMounted, kRider, kJump, kRiddenJump, kDie, kDead };
    struct Case {
        const char* what;
        Start start;
        int32_t code;
        bool riderFirst;           // the deer has a rider before the message
        bool senderIsRider;        // the rider sends the message
        const char* state;         // the state afterwards (a jump in the air has landed first)
        bool riderAfter;           // the deer still has its rider
        // Compared with the number of kDismounted messages the rider got.
        int32_t riderHears132;     // 132 messages the rider got
        int32_t requests;          // requests the sender got
    };
    const Case cases[] = {
        {"touch while grazing offers a ride", Start::kRest, DeerCode::kTouched, false, true, DeerState::kRest, true, 0, 1},
        {"touch while fleeing offers a ride", Start::kFlee, DeerCode::kTouched, false, true, DeerState::kFlee, true, 0, 1},
        {"touch while dying offers nothing", Start::kDie, DeerCode::kTouched, false, true, CreatureState::kDie, false, 0, 0},
        {"touch while dead offers nothing", Start::kDead, DeerCode::kTouched, false, true, CreatureState::kDead, false, 0, 0},
        {"mounted starts the ride", Start::kRest, DeerCode::kMounted, false, true, DeerState::kMounted, true, 0, 0},
        {"mounted while dying is ignored", Start::kDie, DeerCode::kMounted, false, true, CreatureState::kDie, false, 0, 0},
        {"mounted in mid-jump starts the ride on foot", Start::kJump, DeerCode::kMounted, false, true, DeerState::kMounted, true, 0, 0},
        {"dismounted outside a ride forgets the rider", Start::kRest, DeerCode::kDismounted, true, true, DeerState::kRest, false, 0, 0},
        {"dismounted by the rider ends the ride", Start::kMounted, DeerCode::kDismounted, true, true, DeerState::kFlee, false, 0, 0},
        {"dismounted by another tells the rider", Start::kRider, DeerCode::kDismounted, true, false, DeerState::kFlee, false, 1, 0},
        {"dismounted in a ridden jump ends the ride on landing", Start::kRiddenJump, DeerCode::kDismounted, true, true, DeerState::kFlee, false, 0, 0},
        {"die while ridden tells the rider first", Start::kRider, CreatureCode::kDie, true, false, CreatureState::kDie, false, 1, 0},
        {"die while dead is ignored", Start::kDead, CreatureCode::kDie, false, false, CreatureState::kDead, false, 0, 0},
        {"freeze while grazing", Start::kRest, CreatureCode::kFreeze, false, false, CreatureState::kFreeze, false, 0, 0},
        {"freeze while dying is ignored", Start::kDie, CreatureCode::kFreeze, false, false, CreatureState::kDie, false, 0, 0},
        {"go home without an entrance near", Start::kRest, DeerCode::kGoHome, false, false, DeerState::kRest, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Only the jump starts need art. The optional is declared before the scene, so the
        // services are built first and destroyed last, as in DataScene.
        const bool jumps = c.start == Start::kJump || c.start == Start::kRiddenJump;
        std::optional<DataServices> art; // the deer's jump needs its art
        if (jumps)
            art.emplace();
        DeerScene scene;
        ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
        // canJump is true exactly when the art was loaded. A deer without art cannot start a jump
        // in the other cases.
        ASSERT_EQ(deer->canJump(), jumps);
        deer->m_heading = 0.0f;
        deer->m_threatCheckTime = 1000.0f;
        // The rider is added to the segment. other is never added and serves only as a sender that
        // is not the rider.
        auto* rider = new Rider();
        scene.segment.addDynamicObject(rider, true);
        Rider other;
        // kRider is reached by mounting and then forcing the state, which skips the taming window.
        // Each jump start takes one update, so the deer is already in the air when the message
        // comes.
        switch (c.start) {
        case Start::kRest: break;
        case Start::kFlee: deer->m_states.setCurrentState(DeerState::kFlee); break;
        case Start::kMounted: send(scene.segment, *deer, DeerCode::kMounted, rider); break;
        case Start::kRider:
            send(scene.segment, *deer, DeerCode::kMounted, rider);
            deer->m_states.setCurrentState(DeerState::kRider);
            break;
        case Start::kJump:
            deer->startJump(false, {0.0f, 0.0f});
            scene.segment.update(kDt);
            break;
        case Start::kRiddenJump:
            send(scene.segment, *deer, DeerCode::kMounted, rider);
            deer->m_states.setCurrentState(DeerState::kRider);
            deer->startJump(true, {400.0f, 0.0f});
            scene.segment.update(kDt);
            break;
        case Start::kDie: deer->m_states.setCurrentState(CreatureState::kDie); break;
        case Start::kDead: deer->m_states.setCurrentState(CreatureState::kDead); break;
        }
        // In the air the jump plays with height checks off and position kept on collision. After
        // landing, every case must have both flags cleared again.
        if (jumps) {
            ASSERT_EQ(deer->m_animation, &deer->m_jumpAnimation) << c.what << ": in the air";
            ASSERT_TRUE(deer->m_skipHeightCheck && deer->m_keepPositionOnCollide) << c.what;
        }
        // For cases that start without a mount, the rider is set directly. An example is a
        // dismount while grazing, which must simply forget it.
        if (c.riderFirst)
            deer->m_rider = rider;
        // Only the replies to the message under test are counted.
        rider->codes.clear();
        send(scene.segment, *deer, c.code, c.senderIsRider ? rider : &other);
        // A deer still in the air comes down and takes its next step.
        bool landed = false;
        // Up to two seconds to come down. If any frame ran, one more update lets the landed deer
        // take its next step. For example, a dismount in a ridden jump reaches kFlee only on
        // landing.
        for (int32_t i = 0; i < 120 && deer->isInState(DeerState::kJump); ++i) {
            scene.segment.update(kDt);
            landed = true;
        }
        if (landed)
            scene.segment.update(kDt);
        EXPECT_EQ(deer->currentStateName(), c.state) << c.what;
        EXPECT_FALSE(deer->m_skipHeightCheck) << c.what << ": heights are checked on the ground";
        EXPECT_FALSE(deer->m_keepPositionOnCollide) << c.what << ": obstacles stop it on the ground";
        EXPECT_NE(deer->m_animation, &deer->m_jumpAnimation) << c.what;
        EXPECT_EQ(deer->m_rider != nullptr, c.riderAfter) << c.what;
        EXPECT_EQ(rider->count(DeerCode::kDismounted), c.riderHears132) << c.what;
        EXPECT_EQ(static_cast<int32_t>(rider->requests.size()), c.requests) << c.what;
        if (c.requests > 0) {
            EXPECT_EQ(rider->requests[0], DeerCode::kMountMe) << c.what;
        }
    }
}

TEST(Deer, refusedOfferLeavesTheDeerWithoutRider)
{
    DeerScene scene;
    ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
    auto* rider = new Rider();
    rider->accept = false;
    scene.segment.addDynamicObject(rider, true);
    send(scene.segment, *deer, DeerCode::kTouched, rider);
    EXPECT_EQ(deer->m_rider, nullptr);
}

TEST(Deer, endOfRideRunsOffOverRest)
{
    DeerScene scene;
    ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
    auto* rider = new Rider();
    scene.segment.addDynamicObject(rider, true);
    send(scene.segment, *deer, DeerCode::kMounted, rider);
    ASSERT_EQ(deer->currentStateName(), DeerState::kMounted);
    // endRide pushes flight over a stacked rest, one deep. When the flight ends, the deer returns
    // to grazing, and the rider hears a single dismount.
    deer->endRide();
    EXPECT_EQ(deer->currentStateName(), DeerState::kFlee);
    EXPECT_TRUE(deer->m_states.isStacked(DeerState::kRest));
    EXPECT_EQ(deer->m_states.getReturnStackDepth(), 1u);
    EXPECT_EQ(rider->count(DeerCode::kDismounted), 1);
    EXPECT_EQ(deer->m_rider, nullptr);
    // The flight ends in grazing.
    for (int32_t i = 0; i < 60 * 17 && !deer->isInState(DeerState::kRest); ++i)
        scene.segment.update(kDt);
    EXPECT_EQ(deer->currentStateName(), DeerState::kRest);
}

TEST(Deer, untamedRideEndsAfterSevenSeconds)
{
    DeerScene scene;
    ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
    auto* rider = new Rider();
    scene.segment.addDynamicObject(rider, true);
    send(scene.segment, *deer, DeerCode::kMounted, rider);
    int32_t frames = 0;
    // Capped at ten seconds. The ride must end within two frames of kDeerUntamedRideTime and turn
    // into flight.
    while (deer->isInState(DeerState::kMounted) && frames < 60 * 10) {
        scene.segment.update(kDt);
        ++frames;
    }
    EXPECT_NEAR(frames * kDt, kDeerUntamedRideTime, 2.0f * kDt);
    EXPECT_EQ(deer->currentStateName(), DeerState::kFlee);
    EXPECT_EQ(rider->count(DeerCode::kDismounted), 1);
}

TEST(Deer, promptWindowTamesOnlyBetweenItsEdges)
{
    struct Case {
        const char* what;
        float pressAt; // seconds after the prompt showed
        bool tamed;
    };
    // The window lies between 0.2 and 1.6 seconds after the prompt. Only the press at 0.8 falls
    // inside it.
    const Case cases[] = {
        {"too early", 0.2f, false},
        {"inside the window", 0.8f, true},
        {"too late", 1.6f, false},
    };
    for (const Case& c : cases) {
        // A fresh input state for each case, so no press carries over from the case before.
        XKServiceScope<XKInputState> input;
        DeerScene scene;
        ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
        auto* rider = new Rider();
        scene.segment.addDynamicObject(rider, true);
        send(scene.segment, *deer, DeerCode::kMounted, rider);
        int32_t guard = 0;
        while (!deer->m_promptShown && ++guard < 600)
            scene.segment.update(kDt);
        ASSERT_TRUE(deer->m_promptShown) << c.what;
        // Stops on the last frame before stateTime2 plus one frame reaches the press time. The
        // press is then read in the frame that takes stateTime2 to about pressAt: for 0.8, it
        // stops once stateTime2 is at least 0.7833.
        while (deer->m_stateTime2 + kDt < c.pressAt)
            scene.segment.update(kDt);
        input->m_actionPressed = true;
        scene.segment.update(kDt);
        // The press is taken in every case, too early and too late included, so it cannot tame in
        // a later frame.
        EXPECT_FALSE(input->m_actionPressed) << c.what << ": the deer takes the press";
        EXPECT_EQ(deer->isInState(DeerState::kRider), c.tamed) << c.what;
        if (c.tamed) {
            // Taming sets the threat time to 0 and marks the rider idle.
            EXPECT_EQ(deer->m_threatCheckTime, 0.0f) << c.what;
            EXPECT_TRUE(deer->m_riderIdle) << c.what;
        }
    }
}

TEST(Deer, goesHomeWhenAnEntranceIsNear)
{
    struct Case {
        const char* what;
        float entranceX;
        bool home;
    };
    // The spawn point is at -1000 and the deer stands at the origin. An entrance 1200 away sends
    // it home; one 1700 away does not.
    const Case cases[] = {{"entrance 1200 away", 1200.0f, true}, {"entrance 1700 away", 1700.0f, false}};
    for (const Case& c : cases) {
        DeerScene scene;
        ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
        deer->m_spawnPoint = {-1000.0f, 0.0f};
        auto* entrance = new AEntrance();
        entrance->init("way_out");
        entrance->setPosition({c.entranceX, 0.0f, 0.0f});
        scene.segment.addEntrance(entrance);
        send(scene.segment, *deer, DeerCode::kGoHome);
        EXPECT_EQ(deer->isInState(DeerState::kFlee), c.home) << c.what;
        if (c.home) {
            ASSERT_FALSE(deer->m_route.empty()) << c.what;
            // A successful trip home heads for the spawn point, not the entrance: the route's last
            // cell must be within one cell spacing of it.
            EXPECT_LT(glm::length(deer->m_route.back()->m_centre - deer->m_spawnPoint), 200.0f) << c.what;
        }
    }
}

// [SECTION] Threats and flight

TEST(Deer, fleesFromAThreatAlongARouteAwayFromIt)
{
    struct Case {
        const char* what;
        uint16_t typeId;
        glm::vec2 at;
        float speed;
        bool flees;
    };
    // A still avatar counts only within 250, a running one farther off. A running wolf counts
    // about 412 away, and a sheep never does.
    const Case cases[] = {
        {"a still avatar near", kTypeIdAvatar, {200.0f, 0.0f}, 0.0f, true},
        {"a still avatar farther than 250", kTypeIdAvatar, {500.0f, 0.0f}, 0.0f, false},
        {"a running avatar farther than 250", kTypeIdAvatar, {500.0f, 0.0f}, 300.0f, true},
        {"a wolf running at it", kTypeIdWolf, {-400.0f, 100.0f}, 300.0f, true},
        {"a sheep is no threat", kTypeIdSheep, {200.0f, 0.0f}, 300.0f, false},
    };
    for (const Case& c : cases) {
        // Route choice draws from the generator. The seed keeps each case's route the same.
        seedRandom(7);
        DeerScene scene;
        ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
        auto* threat = new avatartest::Animal(c.typeId, {c.at.x, c.at.y, 0.0f}, 30.0f, kMovable);
        threat->m_speed = c.speed;
        scene.segment.addDynamicObject(threat, true);
        // With the scan due now, one update decides between fleeing and staying.
        deer->m_threatCheckTime = 0.0f;
        scene.segment.update(kDt);
        // A startle jump can begin in place of flight. Both count as fleeing.
        EXPECT_EQ(deer->isInState(DeerState::kFlee) || deer->isInState(DeerState::kJump), c.flees) << c.what;
        if (c.flees) {
            ASSERT_FALSE(deer->m_route.empty()) << c.what;
            // The deer is at the origin, so this points from the threat toward the deer. The
            // route's end must lie on that side: for a threat at (200, 0), at negative x.
            const glm::vec2 away = -glm::normalize(c.at);
            EXPECT_GT(glm::dot(glm::normalize(deer->m_route.back()->m_centre), away), 0.0f) << c.what;
        }
    }
}

TEST(Deer, motionIsTheSameAtEachFrameRate)
{
    struct Motion {
        float pausedSpeed;  // m_maxSpeed after half a second of pausing from 100
        float fleeDistance; // ground covered in two seconds of flight
    };
    // Each rate runs two phases, each in a fresh scene. The first calls stateRest directly for
    // half a second of pausing, starting at a speed of 100. The second flees for two seconds
    // toward a cell near (1600, 0).
    auto measure = [](float hz) {
        Motion m{};
        {
            DeerScene scene;
            ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
            deer->m_threatCheckTime = 100.0f;
            deer->m_exitCheckTime = 100.0f;
            deer->m_pauseTime = 5.0f;
            deer->m_maxSpeed = 100.0f;
            // Rounding gives 30, 60 and 72 steps for half a second at 60, 120 and 144 Hz.
            const int32_t steps = static_cast<int32_t>(std::lround(0.5f * hz));
            for (int32_t i = 0; i < steps; ++i)
                deer->stateRest(1.0f / hz);
            m.pausedSpeed = deer->m_maxSpeed;
        }
        {
            DeerScene scene;
            ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
            deer->m_heading = 0.0f;
            deer->m_speedFactor = 1.0f;
            deer->m_stateTime2 = 100.0f; // no change of pace, no startle jump
            deer->m_route = {scene.segment.m_voronoiGraph.findNearestCell({1600.0f, 0.0f})};
            deer->m_seek.m_target = {1600.0f, 0.0f};
            deer->m_states.pushState(DeerState::kFlee);
            const int32_t steps = static_cast<int32_t>(std::lround(2.0f * hz));
            for (int32_t i = 0; i < steps; ++i)
                scene.segment.update(1.0f / hz);
            m.fleeDistance = deer->m_position.x;
        }
        return m;
    };
    const Motion at60 = measure(60.0f);
    // At 60 Hz that is 30 frames of kDeerPauseSlowdown. Other rates must land within 0.05 of the
    // same speed, so the slowdown must scale with the frame time.
    EXPECT_NEAR(at60.pausedSpeed, 100.0f * std::pow(kDeerPauseSlowdown, 30.0f), 0.01f);
    EXPECT_GT(at60.fleeDistance, 500.0f);
    for (float hz : {120.0f, 144.0f}) {
        const Motion m = measure(hz);
        EXPECT_NEAR(m.pausedSpeed, at60.pausedSpeed, 0.05f) << hz << " Hz";
        // The flight distance may differ by at most 3 percent across rates.
        EXPECT_NEAR(m.fleeDistance, at60.fleeDistance, 0.03f * at60.fleeDistance) << hz << " Hz";
    }
}

TEST(Deer, grazesNearItsSpawnPoint)
{
    seedRandom(3);
    DeerScene scene;
    ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
    float farthest = 0.0f;
    float travelled = 0.0f;
    glm::vec2 last{0.0f};
    // One minute of play. Each frame must be grazing or fleeing, and the deer must have walked
    // more than 100 yet never gone 1200 from its spawn point.
    for (int32_t i = 0; i < 60 * 60; ++i) {
        scene.segment.update(kDt);
        const glm::vec2 p{deer->m_position.x, deer->m_position.y};
        travelled += glm::length(p - last);
        last = p;
        farthest = std::max(farthest, glm::length(p - deer->m_spawnPoint));
        ASSERT_TRUE(deer->isInState(DeerState::kRest) || deer->isInState(DeerState::kFlee)) << i;
    }
    EXPECT_GT(travelled, 100.0f) << "it walks between pauses";
    EXPECT_LT(farthest, 1200.0f) << "it stays near home";
}

// [SECTION] Jumps

TEST(Deer, landingCheckRefusesRocksAndSlopes)
{
    struct Case {
        const char* what;
        uint16_t typeId;
        float distance;
        bool clear;
    };
    // Each object stands at the given distance along x from the landing spot at (500, 0). Rocks at
    // 50 and slope pieces at 80 block the landing. A rock 600 off lies beyond the check, and a
    // bush on the spot does not count.
    const Case cases[] = {
        {"nothing", 0, 0.0f, true},
        {"a rock on the spot", 108, 50.0f, false},
        {"a square rock", 109, 50.0f, false},
        {"a slope blocker", kTypeIdSlopeBlocker, 80.0f, false},
        {"a slope bottom", kTypeIdSlopeBottom, 80.0f, false},
        {"a rock far off", 108, 600.0f, true},
        {"a bush on the spot", 103, 50.0f, true},
    };
    for (const Case& c : cases) {
        DeerScene scene;
        ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
        if (c.typeId != 0)
            scene.segment.addDynamicObject(new avatartest::Thing(c.typeId, {500.0f + c.distance, 0.0f, 0.0f}), true);
        EXPECT_EQ(deer->isLandingClear({500.0f, 0.0f}), c.clear) << c.what;
    }
}


TEST(Deer, bothDescriptorsPassTheHarnessWithTheirArt)
{
    // The services come first, so the descriptors the registry gives load their art.
    DataServices services;
    XKServiceScope<AObjectDescManager> registry;
    for (const char* name : {"deermale", "deerfemale"}) {
        SCOPED_TRACE(name);
        const AGameObjectDesc* desc = registry->getObjectDesc(name);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->m_classId, kClassIdADeer);
        // The warm-up lets the deer walk about, so that the quad-tree nodes on its
        // way have their room; the counted steps reach past a pause into a walk.
        objectharness::HarnessOptions options;
        options.warmUpSteps = 1800;
        options.countedSteps = 240;
        objectharness::runObjectHarnessForDescriptor(name, objectharness::recordFor<ADeer>(), options);

        // The art holds what the deer reads: a trot of ten frames or more with the
        // footfall frames, a jump that plays once, both with their shadows, and a
        // colour table as wide as the figure's layers.
        ADeer deer;
        AWorldSegment segment{1};
        deer.setup(*desc, {0.0f, 0.0f}, &segment);
        ASSERT_NE(deer.m_trotAnimation.group, nullptr);
        ASSERT_NE(deer.m_trotAnimation.shadow, nullptr);
        EXPECT_TRUE(deer.canJump());
        const XKAnimationBase* trot = deer.m_trotAnimation.group->getAnimation(0);
        ASSERT_NE(trot, nullptr);
        EXPECT_GE(trot->getFrameCount(), 10);
        EXPECT_GT(trot->getFrameCount(), static_cast<int32_t>(kDeerSecondFootfallFrame));
        // The trot's second anchor must lie above its first.
        EXPECT_GT(deer.m_trotAnimation.group->getAnchorY2(), deer.m_trotAnimation.group->getAnchorY());
        const XKAnimationBase* jump = deer.m_jumpAnimation.group->getAnimation(0);
        ASSERT_NE(jump, nullptr);
        EXPECT_EQ(jump->getLoopMode(), kLoopOnce);
        EXPECT_GT(deer.jumpDuration(), 0.3f);
        ASSERT_NE(deer.m_colorTable, nullptr);
        // The colour table needs a column for each animation in the trot's group.
        EXPECT_GE(deer.m_colorTable->getW(), deer.m_trotAnimation.group->getAnimationCount());
        EXPECT_NE(deer.m_talkEffect, nullptr);
        EXPECT_NE(deer.m_burstEffect, nullptr);
        EXPECT_NE(deer.m_plantBurstEffect, nullptr);
    }
}

TEST(Deer, freeJumpIsCalledOffBeforeAStepOrABlocker)
{
    struct Case {
        const char* what;
        float groundAhead; // ground height from 200 ahead on
        uint16_t blocker;  // a static object on the line, or 0
        bool flies;
    };
    // Ground from x = 200 on is set to the height. 25 lower still allows the flight; a step of 40
    // either way calls it off. Blockers stand at x = 150, between the deer and the changed ground.
    const Case cases[] = {
        {"flat ground", 0.0f, 0, true},
        {"a little lower", -25.0f, 0, true},
        {"a step up", 40.0f, 0, false},
        {"a step down", -40.0f, 0, false},
        {"a rock on the way", 0.0f, 108, false},
        {"a slope blocker on the way", 0.0f, kTypeIdSlopeBlocker, false},
    };
    for (const Case& c : cases) {
        DataScene scene;
        setGround(scene.segment, {200.0f, -1000.0f, 1500.0f, 1000.0f}, c.groundAhead);
        ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
        ASSERT_TRUE(deer->canJump()) << "the data set's deer has a jump with its shadow";
        // Heading 0 faces +x, across the changed ground and any blocker.
        deer->m_heading = 0.0f;
        deer->m_threatCheckTime = 1000.0f;
        if (c.blocker != 0) {
            auto* rock = new avatartest::Thing(c.blocker, {150.0f, 0.0f, 0.0f}, 30.0f, kStatic);
            scene.segment.addStaticObject(rock, true);
        }
        deer->startJump(false, {0.0f, 0.0f});
        ASSERT_TRUE(deer->isInState(DeerState::kJump)) << c.what;
        // One frame decides. If the jump is called off, the deer never shows the jump animation
        // and is back grazing, with height checks on.
        scene.segment.update(kDt);
        EXPECT_EQ(deer->m_animation == &deer->m_jumpAnimation, c.flies) << c.what;
        EXPECT_EQ(deer->isInState(DeerState::kJump), c.flies) << c.what;
        if (!c.flies) {
            EXPECT_EQ(deer->currentStateName(), DeerState::kRest) << c.what << ": back where it jumped from";
            EXPECT_FALSE(deer->m_skipHeightCheck) << c.what;
        }
    }
}

TEST(Deer, landingInAChasmKillsTheDeerAndItsRider)
{
    DataScene scene;
    ADeer* deer = addDeer(scene.segment, {0.0f, 0.0f});
    auto* rider = new Rider();
    scene.segment.addDynamicObject(rider, true);
    send(scene.segment, *deer, DeerCode::kMounted, rider);
    deer->m_states.setCurrentState(DeerState::kRider);
    deer->m_heading = 0.0f;
    // A ridden jump toward (400, 0). The rider is told of it once the deer is in the air.
    deer->startJump(true, {400.0f, 0.0f});
    scene.segment.update(kDt);
    ASSERT_EQ(deer->m_animation, &deer->m_jumpAnimation);
    EXPECT_EQ(rider->count(DeerCode::kJumpStarted), 1);
    // The ground gives way under the whole flight.
    setGround(scene.segment, {-1000.0f, -1000.0f, 1000.0f, 1000.0f}, -400.0f);
    for (int32_t i = 0; i < 120 && deer->isInState(DeerState::kJump); ++i)
        scene.segment.update(kDt);
    EXPECT_EQ(deer->currentStateName(), CreatureState::kDie);
    EXPECT_EQ(deer->m_rider, nullptr);
    ASSERT_EQ(rider->count(DeerCode::kDismounted), 1);
    ASSERT_EQ(rider->count(CreatureCode::kDie), 1);
    // The two messages are found by position in the log. The dismount must come first, and the
    // death must have no sender.
    const auto dismounted = std::find(rider->codes.begin(), rider->codes.end(), DeerCode::kDismounted);
    const auto died = std::find(rider->codes.begin(), rider->codes.end(), CreatureCode::kDie);
    EXPECT_LT(dismounted, died) << "told of the dismount before its death";
    // The senders log is kept in step with the codes, so the death's index picks its sender.
    EXPECT_EQ(rider->senders[static_cast<size_t>(died - rider->codes.begin())], nullptr) << "death has no sender";
}

TEST(Deer, ridingWithTheAvatarFromMountToTheEndOfTheRide)
{
    // The ride's sway and jumps draw from the generator: the same draws in any test order.
    seedRandom(17);
    avatartest::Rig rig;
    logictest::buildLattice(rig.segment.m_voronoiGraph, 2000.0f, 200.0f);
    ADeer* deer = addDeer(rig.segment, {120.0f, 0.0f});
    ASSERT_TRUE(deer->canJump());
    deertest::holdStill(*deer);
    deertest::pressToMount(rig, *deer);
    ASSERT_TRUE(deer->isInState(DeerState::kMounted));
    EXPECT_EQ(deer->m_rider, &rig.avatar);
    EXPECT_EQ(rig.avatar.m_mount, deer);
    EXPECT_EQ(rig.avatar.m_state, kAvatarRiding);

    // Tame inside the prompt's window.
    rig.runUntil([&] { return deer->m_promptShown && deer->m_stateTime2 > 0.6f; }, 600);
    ASSERT_TRUE(deer->m_promptShown);
    ASSERT_TRUE(deer->isInState(DeerState::kMounted)) << "the ride is still on";
    rig.input->m_actionPressed = true;
    rig.run(1);
    ASSERT_TRUE(deer->isInState(DeerState::kRider));
    EXPECT_EQ(rig.avatar.m_state, kAvatarRiding);

    // Steer up the room: the deer turns and runs that way, carrying the avatar.
    const glm::vec2 before{deer->m_position.x, deer->m_position.y};
    // Stick up is +y. One second of it must carry the deer more than 300 up, with the heading
    // within about 25 degrees of straight up.
    rig.stick(0.0f, 1.0f);
    rig.run(60);
    EXPECT_GT(deer->m_position.y - before.y, 300.0f);
    EXPECT_GT(std::sin(deer->m_heading), 0.9f);
    EXPECT_LT(glm::length(glm::vec2(rig.avatar.m_position - deer->m_position)), 60.0f) << "the rider stays on";
    // The rider's height follows the deer's top plus kDeerRiderHeight, within 1.
    EXPECT_NEAR(rig.avatar.m_position.z, deer->getTopZ() + kDeerRiderHeight, 1.0f);

    // Jump: a ridden jump tells the avatar and costs four seconds of the ride.
    const float rideTime = deer->m_stateTime2;
    const glm::vec2 takeOff{deer->m_position.x, deer->m_position.y};
    rig.input->m_actionPressed = true;
    rig.run(2);
    ASSERT_TRUE(deer->isInState(DeerState::kJump));
    EXPECT_EQ(rig.avatar.m_state, kAvatarMountJump);
    EXPECT_GE(deer->m_stateTime2, rideTime + kDeerRideJumpCost);
    // Up to two seconds in the air. The deer must come back to the tamed ride, about 400 from
    // where it took off.
    rig.runUntil([&] { return !deer->isInState(DeerState::kJump); }, 120);
    EXPECT_TRUE(deer->isInState(DeerState::kRider));
    EXPECT_NEAR(glm::length(glm::vec2(deer->m_position.x, deer->m_position.y) - takeOff), 400.0f, 60.0f);
    EXPECT_EQ(rig.avatar.m_mount, deer);

    // Circle about the room until the riding timer ends the ride.
    const glm::vec2 sticks[] = {{1.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}};
    int32_t frames = 0;
    while (deer->isInState(DeerState::kRider) && frames < 60 * 20) {
        // For example, frames 0 to 44 use the first stick and frames 45 to 89 the second, then the
        // cycle repeats every 180 frames.
        const glm::vec2 s = sticks[(frames / 45) % 4];
        rig.stick(s.x, s.y);
        rig.run(1);
        ++frames;
    }
    rig.stick(0.0f, 0.0f);
    // The loop counts what was left of kDeerRideTime after the ride time before the jump, the two
    // frames of the press and the jump's cost, within one second.
    EXPECT_NEAR(frames * avatartest::kDt, kDeerRideTime - kDeerRideJumpCost - (rideTime + 2.0f * avatartest::kDt), 1.0f);
    // The timer's end runs off like endRide. The avatar loses its mount and goes back to walking.
    EXPECT_TRUE(deer->isInState(DeerState::kFlee)) << deer->currentStateName();
    EXPECT_EQ(deer->m_rider, nullptr);
    EXPECT_EQ(rig.avatar.m_mount, nullptr);
    EXPECT_EQ(rig.avatar.m_state, kAvatarWalk);
}

TEST(Deer, aTamedDeerRunsWhereTheStickPoints)
{
    // Ridden and tamed, the deer heads where the player pushes the stick (x right,
    // y up) and carries its rider there: left and down goes left and down, right
    // and up goes right and up, whichever way it faced before.
    struct Case {
        const char* what;
        glm::vec2 stick;
    };
    const Case kCases[] = {
        {"left and down", {-1.0f, -1.0f}},
        {"right and up", {1.0f, 1.0f}},
        {"left and up", {-1.0f, 1.0f}},
        {"right and down", {1.0f, -1.0f}},
    };
    // Mounting and taming as in the full ride. The cases then run one after another on the same
    // tamed deer, each starting from the heading the last one left.
    seedRandom(17);
    avatartest::Rig rig;
    logictest::buildLattice(rig.segment.m_voronoiGraph, 2000.0f, 200.0f);
    ADeer* deer = addDeer(rig.segment, {120.0f, 0.0f});
    deertest::holdStill(*deer);
    deertest::pressToMount(rig, *deer);
    rig.runUntil([&] { return deer->m_promptShown && deer->m_stateTime2 > 0.6f; }, 600);
    rig.input->m_actionPressed = true;
    rig.run(1);
    ASSERT_TRUE(deer->isInState(DeerState::kRider));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        rig.stick(c.stick.x, c.stick.y);
        // Thirty frames to turn before the start point is taken. The next sixty must cover more
        // than 200 along each axis in the stick's sign, within about 25 degrees of the stick.
        rig.run(30); // it turns
        const glm::vec2 from{deer->m_position.x, deer->m_position.y};
        rig.run(60);
        ASSERT_TRUE(deer->isInState(DeerState::kRider)) << "the ride is still on";
        const glm::vec2 went = glm::vec2(deer->m_position.x, deer->m_position.y) - from;
        EXPECT_GT(went.x * c.stick.x, 200.0f) << went.x << ", " << went.y;
        EXPECT_GT(went.y * c.stick.y, 200.0f) << went.x << ", " << went.y;
        EXPECT_GT(glm::dot(glm::normalize(went), glm::normalize(c.stick)), 0.9f) << went.x << ", " << went.y;
        EXPECT_EQ(rig.avatar.m_mount, deer);
        EXPECT_LT(glm::length(glm::vec2(rig.avatar.m_position - deer->m_position)), 60.0f) << "the rider goes along";
    }
    rig.stick(0.0f, 0.0f);
}
