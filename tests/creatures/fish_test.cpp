// The fish: the shared object harness, the record with every field (a path included),
// the same swim at 60, 120 and 144 updates per second, a school that stays together in
// its pond and darts off a touch, the schooling rule that counts the fish of its own
// depth and the term that aligns travelling fish and spreads resting ones, the water
// lilies it pushes, the avatar's boost, the ground it refuses, a crowded school that
// stays bounded and finite, and its death into a water lily.
#include "creatures/fish.h"

#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "objects/avatar_test_rig.h"
#include "objects/support/logic_scene.h"
#include "objects/support/object_harness.h"
#include "segment/named_path.h"
#include "streaming/scene_string_table.h"
#include "support/image_folder_fixtures.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One frame at 60 updates per second. The scene updates use it, and so do the direct swim calls
// everywhere except the update-rate test, which derives its own step.
constexpr float kDt = 1.0f / 60.0f;
// The object type the tests treat as a water lily. The rig's lily things are made with it, and the
// death test searches the room for it.
constexpr uint16_t kLilyType = 150;

// Adds itself to the error log sinks when built and removes itself when destroyed, so `lines`
// holds only what was logged while it lived. The tests therefore build one just before the call
// whose logging they check.
struct ErrorLines : XKErrorLogSink {
    ErrorLines() { addErrorLogSink(this); }
    ~ErrorLines() { removeErrorLogSink(this); }
    void onErrorLogged(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// Keeps a resource manager and an object descriptor registry alive for a whole test. Each test
// builds one before making any fish, since makeFish asks the registry for the "fish" descriptor.
struct Services {
    Services()
    {
        // The engine layers go into the resource manager here, in the constructor, so they exist
        // before any object is created.
        fixtures::defineEngineLayers(*resources);
    }
    XKServiceScope<XKResourceMgr> resources;
    XKServiceScope<AObjectDescManager> registry;
};

// A flat room of ground cells with a pond: deep water in the square of half size
// `pond` about the origin, medium water in a ring around it, dry land beyond.
struct Pond {
    AWorldSegment segment{5151};
    // With the defaults the room spans 8192 units on a side. The pond's deep square is 2400
    // across, and a 256-unit ring of medium water surrounds it.
    explicit Pond(float pond = 1200.0f, float half = 4096.0f)
    {
        segment.setRect({-half, -half, half, half});
        // Cell count per side from a 512-unit cell: 2 * 4096 / 512 = 16 with the defaults. With
        // half 2048 it would be 8.
        const int32_t cells = static_cast<int32_t>(2.0f * half / 512.0f);
        segmenttest::fillFlatGround(segment, cells, cells, 512.0f, 8, 0.0f);
        logictest::buildLattice(segment.m_voronoiGraph, half, 512.0f);
        // The medium square is painted first, and the deep square then overwrites its inside. Only
        // the outer 256-unit ring stays medium. In the reverse order the whole area would be
        // medium.
        paint({-pond - 256.0f, -pond - 256.0f, pond + 256.0f, pond + 256.0f}, kGroundWaterMedium);
        paint({-pond, -pond, pond, pond}, kGroundWaterDeep);
    }
    // The rect is (minX, minY, maxX, maxY) with both edges included. It is sampled every 32 units
    // from its low corner. Points with no ground point, such as those outside the room, are
    // skipped rather than failing.
    void paint(glm::vec4 rect, uint8_t kind)
    {
        for (float y = rect.y; y <= rect.w; y += 32.0f) {
            for (float x = rect.x; x <= rect.z; x += 32.0f) {
                if (AGroundPoint* p = segment.getGroundPoint(x, y))
                    p->kind = kind;
            }
        }
    }
};

// Builds a fish from the registry's "fish" descriptor at a ground position and adds it to the
// segment as a dynamic object. The object queues are flushed at once so the fish is in the room
// before any update or direct call.
AFish* makeFish(AWorldSegment& segment, glm::vec2 at)
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    const AGameObjectDesc* desc = registry->getObjectDesc("fish");
    EXPECT_NE(desc, nullptr);
    auto* fish = static_cast<AFish*>(registry->createGameObject(desc, at, &segment, std::string()));
    segment.addDynamicObject(fish, true);
    segment.flushObjectQueues();
    return fish;
}

// Drops z so that positions, headings and distances are compared on the ground plane only.
glm::vec2 flat(const glm::vec3& p)
{
    return {p.x, p.y};
}

// The sender is set only for the length of the onMessage call and cleared afterwards. A later
// message with no explicit sender therefore never sees this one.
void send(AWorldSegment& segment, AGameObject& to, int32_t code, AGameObject* sender)
{
    segment.setMessageSender(sender);
    to.onMessage(code);
    segment.setMessageSender(nullptr);
}

} // namespace

// [SECTION] Harness and record

TEST(FishHarness, passesTheObjectHarnessFromItsDescriptor)
{
    // The shared harness runs the fish from its descriptor for 120 warm-up steps, then 300 counted
    // steps, checked against the record layout of AFish.
    Services services;
    objectharness::HarnessOptions options;
    options.warmUpSteps = 120;
    options.countedSteps = 300;
    objectharness::runObjectHarnessForDescriptor("fish", objectharness::recordFor<AFish>(), options);
}

TEST(FishRecord, everyFieldRoundTripsWithAndWithoutAPath)
{
    Services services;
    struct Case {
        const char* name;
        bool withPath;
        int32_t node;
    };
    // Two cases: a resting fish whose record carries no path, and one following a path with its
    // point index set to 2.
    const Case cases[] = {{"resting", false, 0}, {"on a path", true, 2}};
    for (const Case& c : cases) {
        Pond pond;
        std::vector<AVoronoiCell*> nodes;
        // Three nodes at x = -512, 0 and 512 become the path's cells. All of them lie in the
        // default deep square.
        for (glm::vec2 p : {glm::vec2(-512.0f, 0.0f), glm::vec2(0.0f, 0.0f), glm::vec2(512.0f, 0.0f)})
            nodes.push_back(pond.segment.m_voronoiGraph.findNearestCell(p));
        ANamedPathGroup group;
        group.name = "brook";
        group.addPath("a", "b", {-512.0f, 0.0f}, {512.0f, 0.0f}, nodes);
        // The group is stored under the name "brook", which is the name setPath looks up.
        pond.segment.m_namedPaths.emplace("brook", std::make_unique<ANamedPathGroup>(std::move(group)));

        AFish* fish = makeFish(pond.segment, {-400.0f, 30.0f});
        if (c.withPath) {
            fish->setPath("brook");
            ASSERT_TRUE(fish->m_states.isInState(FishState::kFollowPath)) << c.name;
            // The point index is set after setPath, so the record carries a node other than the
            // one setPath chose. Index 2 is the last of the three nodes.
            fish->m_pathCursor.m_pointIndex = c.node;
        }
        // Half a second of updates gives the runtime fields live values before they are saved.
        for (int i = 0; i < 30; ++i)
            pond.segment.update(kDt);
        ASceneStringTable strings;
        // Filled with 0xCD, the same fill as the second record below, so the final byte comparison
        // is between buffers that started alike.
        std::vector<uint8_t> record(kFishRecordSize, 0xCD);
        ASSERT_TRUE(fish->serialize(record, strings)) << c.name;

        // The restored fish is only attached to the segment, never added to it. It is freed by
        // hand at the end of each case.
        auto* restored = new AFish();
        restored->setSegment(&pond.segment);
        ASSERT_TRUE(restored->deserialize(record, strings)) << c.name;
        // The collision body is compared byte for byte over its whole size, so every byte of it
        // must come back exactly.
        EXPECT_EQ(std::memcmp(&restored->m_body, &fish->m_body, sizeof(ACollisionBody)), 0) << c.name;
        EXPECT_EQ(restored->m_flags, fish->m_flags) << c.name;
        EXPECT_EQ(restored->m_heading, fish->m_heading) << c.name;
        EXPECT_EQ(restored->m_spawnPoint, fish->m_spawnPoint) << c.name;
        EXPECT_EQ(restored->m_scale, fish->m_scale) << c.name;
        EXPECT_EQ(restored->m_colorTable, fish->m_colorTable) << c.name;
        EXPECT_EQ(restored->m_paletteRow, fish->m_paletteRow) << c.name;
        EXPECT_EQ(restored->m_pathCursor.m_path, fish->m_pathCursor.m_path) << c.name;
        EXPECT_EQ(restored->m_pathCursor.m_segmentIndex, fish->m_pathCursor.m_segmentIndex) << c.name;
        EXPECT_EQ(restored->m_pathCursor.m_pointIndex, fish->m_pathCursor.m_pointIndex) << c.name;
        // The state is not saved as a name. The restored fish must land in follow-path when the
        // record has a path, and in rest otherwise.
        EXPECT_EQ(restored->m_states.getCurrentStateName(),
            c.withPath ? std::string(FishState::kFollowPath) : std::string(FishState::kRest))
            << c.name;
        uint32_t pathName = 0;
        uint16_t node = 0;
        // The raw fields are read at their fixed offsets with memcpy in native byte order. The
        // path name is a 32-bit index into the string table, and the node is 16 bits.
        std::memcpy(&pathName, &record[kFishRecordPathName], 4);
        std::memcpy(&node, &record[kFishRecordNodeIndex], 2);
        ASSERT_NE(strings.getString(pathName), nullptr) << c.name;
        EXPECT_EQ(*strings.getString(pathName), c.withPath ? "brook" : "") << c.name;
        // Without a path the node field reads 0. With one it reads the index set above.
        EXPECT_EQ(node, c.withPath ? c.node : 0) << c.name;
        // Saving the restored fish again must give the identical bytes. Any field lost or changed
        // by the round trip would show up here.
        std::vector<uint8_t> again(kFishRecordSize, 0xCD);
        ASSERT_TRUE(restored->serialize(again, strings)) << c.name;
        EXPECT_EQ(again, record) << c.name;
        delete restored;
    }
}

TEST(FishRecord, damagedFieldsReadAsLoggedDefaults)
{
    Services services;
    // A 2400 pond makes the deep square wide enough to hold the whole path, from x = -1024 to 512.
    Pond pond(2400.0f);
    std::vector<AVoronoiCell*> nodes;
    // Four nodes, at x = -1024, -512, 0 and 512. The damaged node index of 999 is far past them.
    for (float x = -1024.0f; x <= 512.0f; x += 512.0f)
        nodes.push_back(pond.segment.m_voronoiGraph.findNearestCell({x, 0.0f}));
    ANamedPathGroup group;
    group.name = "brook";
    group.addPath("a", "b", {-1024.0f, 0.0f}, {512.0f, 0.0f}, nodes);
    pond.segment.m_namedPaths.emplace("brook", std::make_unique<ANamedPathGroup>(std::move(group)));
    AFish* original = makeFish(pond.segment, {-1000.0f, 0.0f});
    original->setPath("brook");
    ASceneStringTable strings;
    // The undamaged record. Each case copies it and spoils exactly one field.
    std::vector<uint8_t> good(kFishRecordSize, 0);
    ASSERT_TRUE(original->serialize(good, strings));
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value; // 16 or 32 bits by the field
        bool onPath;    // the restored one still follows the path
    };
    const Case cases[] = {
        {"path name past the table", kFishRecordPathName, 9999, false},
        {"path unknown to the scene", kFishRecordPathName, 0xFFFF'FFFEu, false},
        {"path index past the group", kFishRecordPathIndex, 7, true},
        {"node index past the path", kFishRecordNodeIndex, 999, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> record = good;
        if (c.offset == kFishRecordPathName) {
            // For the unknown-path case, the sentinel is replaced by the index that
            // strings.getIndex gives for "no_such_path". It is a name no path group in this scene
            // carries, unlike 9999, which points past the table.
            const uint32_t value = c.value == 0xFFFF'FFFEu ? strings.getIndex("no_such_path") : c.value;
            std::memcpy(&record[c.offset], &value, 4);
        } else {
            // The index fields are 16 bits wide. Both 7 and 999 fit without truncation.
            const uint16_t value = static_cast<uint16_t>(c.value);
            std::memcpy(&record[c.offset], &value, 2);
        }
        // Built per case, right before deserialize, so the check below sees only this case's log
        // lines.
        ErrorLines errors;
        auto* restored = new AFish();
        restored->setSegment(&pond.segment);
        // Damage is not a failure: deserialize still returns true, logs, and falls back. A bad
        // name drops the path. A bad path or node index keeps the path but restarts at segment 0
        // with a point inside the node list.
        EXPECT_TRUE(restored->deserialize(record, strings));
        EXPECT_FALSE(errors.lines.empty()) << "the damage is logged";
        EXPECT_EQ(restored->m_pathCursor.m_path != nullptr, c.onPath);
        if (c.onPath) {
            EXPECT_EQ(restored->m_pathCursor.m_segmentIndex, 0u);
            EXPECT_LT(static_cast<size_t>(restored->m_pathCursor.m_pointIndex), nodes.size());
        }
        // The fish is detached from the segment before it is deleted, then the queues are flushed
        // before the next case builds on the same pond.
        restored->setSegment(nullptr);
        delete restored;
        pond.segment.flushObjectQueues();
    }
    // A short record is refused.
    ErrorLines errors;
    AFish blank;
    // A record cut to its first 76 bytes is refused outright, and the refusal is logged too.
    std::vector<uint8_t> shortRecord(good.begin(), good.begin() + 76);
    EXPECT_FALSE(blank.deserialize(shortRecord, strings));
    EXPECT_FALSE(errors.lines.empty());
}

// [SECTION] Motion at any update rate

// A fish swimming for a target with nobody near (fixed speed, no state draws):
// where it is, where it heads and where its smoothed direction points after two
// seconds must not depend on the update rate.
TEST(FishMotion, swimsAlikeAt60And120And144UpdatesPerSecond)
{
    Services services;
    struct Result {
        glm::vec2 position;
        float heading;
        glm::vec2 direction;
    };
    // Each run reseeds with 7 and builds a fresh pond and fish. The only difference between runs
    // is then the step length.
    auto swimFor = [](float rate) {
        seedRandom(7);
        Pond pond(2400.0f);
        AFish* fish = makeFish(pond.segment, {0.0f, 0.0f});
        // The fish starts heading along +y (pi/2) with its target along +x, so it has to turn as
        // well as speed up from rest.
        fish->m_heading = 1.5707964f;
        fish->m_speed = 0.0f;
        fish->m_maxSpeed = 120.0f; // at most 125: no particles
        fish->m_target = {1500.0f, 0.0f};
        fish->m_swimDirection = {0.0f, 10.0f};
        const float dt = 1.0f / rate;
        // Steps = round(2 * rate): 120, 240 and 288 steps, each exactly two seconds.
        const int32_t steps = static_cast<int32_t>(std::lround(2.0f * rate));
        for (int32_t i = 0; i < steps; ++i)
            fish->swim(dt, 19.0f, AFishSchoolingSet{650.0f, 3.1415927f, 2.0f, 3.0f, 12.0f});
        return Result{flat(fish->m_position), fish->m_heading, fish->m_swimDirection};
    };
    const Result reference = swimFor(60.0f);
    ASSERT_GT(glm::length(reference.position), 50.0f) << "the fish swam";
    for (const float rate : {120.0f, 144.0f}) {
        const Result r = swimFor(rate);
        // Tolerances: within 4 units of the 60 Hz position, within 0.02 rad of its heading, and a
        // direction within 5% of the reference length.
        EXPECT_LT(glm::length(r.position - reference.position), 4.0f) << rate << " Hz";
        EXPECT_NEAR(r.heading, reference.heading, 0.02f) << rate << " Hz";
        EXPECT_LT(glm::length(r.direction - reference.direction), 0.05f * glm::length(reference.direction))
            << rate << " Hz";
    }
}

// [SECTION] Schooling

TEST(FishSchool, staysTogetherInDeepWaterAndDartsOffATouch)
{
    Services services;
    // Seed 11 fixes the random draws the updates make, so the run repeats exactly.
    seedRandom(11);
    Pond pond;
    std::vector<AFish*> school;
    for (int i = 0; i < 8; ++i)
        school.push_back(makeFish(pond.segment, {-200.0f + 60.0f * static_cast<float>(i), 40.0f * (i % 3)}));
    // Twenty seconds at 60 updates per second. Every fish is checked after every frame, not just
    // at the end.
    for (int i = 0; i < 60 * 20; ++i) {
        pond.segment.update(kDt);
        for (AFish* fish : school) {
            const AGroundPoint* ground = pond.segment.getGroundPoint(fish->m_position.x, fish->m_position.y);
            ASSERT_NE(ground, nullptr);
            // This relies on the medium and deep water kinds comparing at or above
            // kGroundWaterMedium, and shallow, shore and plain comparing below it.
            ASSERT_GE(ground->kind, kGroundWaterMedium) << "a fish ended a frame out of the water";
        }
    }
    glm::vec2 mean{0.0f};
    for (AFish* fish : school)
        mean += flat(fish->m_position);
    mean /= static_cast<float>(school.size());
    for (AFish* fish : school)
        EXPECT_LT(glm::length(flat(fish->m_position) - mean), 1200.0f) << "a fish left its school";

    // A touch from near darts the fish off; one from afar changes nothing of its own.
    struct Case {
        const char* name;
        float senderDistance;
        bool darts;
    };
    const Case cases[] = {{"touched from near", 100.0f, true}, {"touched from afar", 400.0f, false}};
    for (const Case& c : cases) {
        AFish* fish = school[0];
        // Known values for the maximum speed and state time. A dart visibly replaces them, and a
        // far touch must leave them exactly as set.
        fish->m_maxSpeed = 200.0f;
        fish->m_stateTime = 5.0f;
        const glm::vec2 ahead{std::cos(fish->m_heading), std::sin(fish->m_heading)};
        // The toucher sits behind the fish, along its current heading, at 100 or 400 units. The
        // two cases run one after the other on the same fish, and `ahead` is recomputed from its
        // heading each time.
        logictest::Mover toucher(kTypeIdAvatar, flat(fish->m_position) - ahead * c.senderDistance);
        const glm::vec2 before = fish->m_swimDirection;
        send(pond.segment, *fish, FishCode::kTouched, &toucher);
        if (c.darts) {
            // A dart sets the maximum speed to 800 times the size factor and the state time to a
            // value in [0.8, 1). It also adds 150 to the swim direction along the fish's heading,
            // away from the toucher.
            EXPECT_FLOAT_EQ(fish->m_maxSpeed, fish->m_sizeFactor * 800.0f) << c.name;
            EXPECT_GE(fish->m_stateTime, 0.8f) << c.name;
            EXPECT_LT(fish->m_stateTime, 1.0f) << c.name;
            EXPECT_NEAR(glm::dot(fish->m_swimDirection - before, ahead), 150.0f, 0.5f) << c.name;
            const float speedBefore = fish->m_speed;
            // A third of a second of updates must raise the actual speed toward the new maximum.
            for (int i = 0; i < 20; ++i)
                pond.segment.update(kDt);
            EXPECT_GT(fish->m_speed, speedBefore) << c.name;
        } else {
            EXPECT_EQ(fish->m_maxSpeed, 200.0f) << c.name;
            EXPECT_EQ(fish->m_stateTime, 5.0f) << c.name;
            EXPECT_EQ(fish->m_swimDirection, before) << c.name;
        }
    }
}

// The schooling rule over a fish's kept neighbours: a neighbour counts when it swims
// in the fish's own layer of water, within kFishSchoolDepthBand above or below it.
TEST(FishSchool, theSchoolingRuleCountsNeighboursInViewAndStaysFinite)
{
    Services services;
    // The travelling set: 650, a 120-degree field written in radians, and weights 9, 8 and 13.
    const AFishSchoolingSet travel{650.0f, 120.0f * 3.1415927f / 180.0f, 9.0f, 8.0f, 13.0f};
    struct Case {
        const char* name;
        glm::vec2 at;      // the neighbour, the fish at the origin heading along +x
        float raise;       // the neighbour's z above the fish
        bool counted;
    };
    // With the fish at the origin facing +x, only the neighbour behind at -200, the one 800 ahead
    // and the two 90 units off in depth are left uncounted. The same-point and touching cases must
    // still be counted and stay finite.
    const Case cases[] = {{"ahead, at the same depth", {200.0f, 0.0f}, 0.0f, true},
        {"on the same point", {0.0f, 0.0f}, 0.0f, true},
        {"touching", {20.0f, 0.0f}, 0.0f, true},
        {"a little higher", {200.0f, 0.0f}, 0.5f * kFishSchoolDepthBand, true},
        {"a little lower", {200.0f, 0.0f}, -0.5f * kFishSchoolDepthBand, true},
        {"in the deep layer above the middle one", {200.0f, 0.0f}, 90.0f, false},
        {"in the middle layer below the deep one", {200.0f, 0.0f}, -90.0f, false},
        {"behind, outside the view", {-200.0f, 0.0f}, 0.0f, false},
        {"beyond the view gap", {800.0f, 0.0f}, 0.0f, false}};
    for (const Case& c : cases) {
        Pond pond;
        AFish* fish = makeFish(pond.segment, {0.0f, 0.0f});
        AFish* other = makeFish(pond.segment, c.at);
        fish->m_heading = 0.0f;
        other->m_heading = 1.0f;
        // The neighbour's z is set relative to the fish's. Half the depth band either way is
        // counted, while 90 up or down is expected to fall outside it.
        other->setPosition({c.at.x, c.at.y, fish->m_position.z + c.raise});
        // The list is set by hand and holds the fish itself, so the rule has to skip the fish. It
        // is cleared before the pond and both fish go at the end of the loop body.
        fish->m_neighbours = {fish, other};
        const glm::vec2 s = fish->computeSchooling(travel);
        EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y)) << c.name;
        // A nonzero result is taken as the neighbour having been counted.
        EXPECT_EQ(s != glm::vec2(0.0f), c.counted) << c.name;
        fish->m_neighbours.clear();
    }
    // Nobody counted: no direction at all.
    Pond pond;
    AFish* lone = makeFish(pond.segment, {0.0f, 0.0f});
    // A list holding only the fish itself counts nobody, and the result must be exactly zero.
    lone->m_neighbours = {lone};
    EXPECT_EQ(lone->computeSchooling(travel), glm::vec2(0.0f));
    lone->m_neighbours.clear();
}

// Eight fish resting in a pond, as the room's own school does: each of them nearly
// always has neighbours in view at its own depth, and their targets keep the school
// together.
TEST(FishSchool, fishRestingAtOneDepthKeepToTheirSchool)
{
    Services services;
    // The rest set, the same one the direct swim calls elsewhere pass.
    const AFishSchoolingSet rest{650.0f, 3.1415927f, 2.0f, 3.0f, 12.0f};
    seedRandom(11);
    Pond pond;
    std::vector<AFish*> school;
    for (int i = 0; i < 8; ++i)
        school.push_back(makeFish(pond.segment, {-200.0f + 60.0f * static_cast<float>(i), 40.0f * (i % 3)}));
    int samples = 0;
    int schooling = 0;
    float widest = 0.0f;
    for (int frame = 0; frame < 60 * 20; ++frame) {
        pond.segment.update(kDt);
        glm::vec2 mean{0.0f};
        for (const AFish* fish : school) {
            ++samples;
            // After each update, the rule is evaluated over whatever neighbour list the room has
            // kept for the fish. A nonzero result counts as schooling.
            schooling += fish->computeSchooling(rest) != glm::vec2(0.0f) ? 1 : 0;
            mean += flat(fish->m_position);
        }
        mean /= static_cast<float>(school.size());
        for (const AFish* fish : school)
            widest = std::max(widest, glm::length(flat(fish->m_position) - mean));
    }
    // 8 fish over 1200 frames make 9600 samples. More than 8640 of them must find a neighbour.
    EXPECT_GT(schooling, samples * 9 / 10) << "of " << samples << " samples";
    EXPECT_LT(widest, 1200.0f);
}

// The schooling term on its own: eight fish close together, fanned out over 2.8 rad
// of heading, swim for 2.4 s with no pull toward a target (a pull limit of 0) and a
// fixed speed. Against the same swim with every weight 0, the travel set draws their
// headings together (alignment over the rest) and the rest set spreads them apart
// (separation outweighs cohesion).
TEST(FishSchool, theSchoolingTermAlignsTravellersAndSpreadsRestingFish)
{
    Services services;
    struct Spread {
        float headingOrder; // length of the mean heading direction: 1 when all swim alike
        float nearest;      // mean distance to the nearest other fish
    };
    auto swimApart = [](const AFishSchoolingSet& set) {
        seedRandom(3);
        Pond pond(2400.0f);
        std::vector<AFish*> school;
        for (int i = 0; i < 8; ++i) {
            // A three-wide grid 60 units apart: columns from i % 3, rows from i / 3, so the eight
            // fish fill three rows of up to three.
            const glm::vec2 at{60.0f * static_cast<float>(i % 3), 60.0f * static_cast<float>(i / 3)};
            AFish* fish = makeFish(pond.segment, at);
            // Headings from -1.4 to 1.4 rad in steps of 0.4, a fan 2.8 rad wide and symmetric
            // about +x.
            fish->m_heading = 0.4f * (static_cast<float>(i) - 3.5f);
            fish->m_speed = 0.0f;
            fish->m_maxSpeed = 120.0f; // at most 125: no particles
            school.push_back(fish);
        }
        // Within one neighbour refresh, so the lists need no room update.
        for (int frame = 0; frame < 144; ++frame) {
            for (AFish* fish : school)
                fish->swim(kDt, 0.0f, set);
        }
        Spread spread{0.0f, 0.0f};
        glm::vec2 headings{0.0f};
        for (const AFish* fish : school) {
            headings += glm::vec2(std::cos(fish->m_heading), std::sin(fish->m_heading));
            float nearest = 1e9f;
            for (const AFish* other : school) {
                if (other != fish)
                    nearest = std::min(nearest, glm::length(flat(other->m_position) - flat(fish->m_position)));
            }
            spread.nearest += nearest / static_cast<float>(school.size());
        }
        // Length of the summed unit headings divided by 8. It is 1 when all eight point the same
        // way and near 0 when they cancel.
        spread.headingOrder = glm::length(headings) / static_cast<float>(school.size());
        return spread;
    };
    // The baseline run with all three weights at zero, against which both sets are judged.
    const Spread none = swimApart(AFishSchoolingSet{650.0f, 3.1415927f, 0.0f, 0.0f, 0.0f});
    const Spread travel = swimApart(AFishSchoolingSet{650.0f, 120.0f * 3.1415927f / 180.0f, 9.0f, 8.0f, 13.0f});
    const Spread rest = swimApart(AFishSchoolingSet{650.0f, 3.1415927f, 2.0f, 3.0f, 12.0f});
    // Travel must raise the heading order by more than 0.2 over the baseline. Rest must leave the
    // mean nearest distance more than 1.5 times the baseline's.
    EXPECT_GT(travel.headingOrder, none.headingOrder + 0.2f) << "travelling fish swim alike";
    EXPECT_GT(rest.nearest, 1.5f * none.nearest) << "resting fish keep apart";
}

TEST(FishSchool, aCrowdOnOnePointKeepsABoundedListAndFinitePlaces)
{
    Services services;
    Pond pond;
    std::vector<AFish*> crowd;
    // More fish than kFishSchoolMax, all on one point at zero distance from each other with one
    // heading. The neighbour list must cap at the maximum, and no division by the zero distance
    // may produce non-finite values.
    for (size_t i = 0; i < kFishSchoolMax + 20; ++i)
        crowd.push_back(makeFish(pond.segment, {100.0f, 100.0f}));
    for (AFish* fish : crowd)
        fish->m_heading = 0.0f;
    // Two seconds of updates, enough for neighbour lists to be built and used.
    for (int i = 0; i < 120; ++i)
        pond.segment.update(kDt);
    for (AFish* fish : crowd) {
        EXPECT_LE(fish->m_neighbours.size(), kFishSchoolMax);
        EXPECT_TRUE(std::isfinite(fish->m_position.x) && std::isfinite(fish->m_position.y));
        EXPECT_TRUE(std::isfinite(fish->m_heading));
        EXPECT_TRUE(std::isfinite(fish->m_swimDirection.x) && std::isfinite(fish->m_swimDirection.y));
    }
}

TEST(FishSchool, aStepOntoLandOrShallowWaterIsTakenBackAndOneOffTheGroundStands)
{
    Services services;
    struct Case {
        const char* name;
        uint8_t kind;     // ahead of the fish
        bool offGround;   // the step leaves the ground grid
        bool stands;
    };
    const Case cases[] = {{"dry land", kGroundPlain, false, false}, {"shore", kGroundShore, false, false},
        {"shallow water", kGroundWaterShallow, false, false}, {"medium water", kGroundWaterMedium, false, true},
        {"off the ground", kGroundPlain, true, true}};
    for (const Case& c : cases) {
        // A 400 pond leaves deep water to 400 and medium to 656. Around x = 1000 the ground is dry
        // unless painted.
        Pond pond(400.0f);
        // At 4088, eight units inside the room's 4096 half size, the step lands beyond the ground
        // grid.
        const float edge = c.offGround ? 4096.0f - 8.0f : 1000.0f;
        // A deep strip where the fish starts, then a strip of the tested kind from 30 units past
        // its start.
        pond.paint({edge - 200.0f, -100.0f, edge - 40.0f, 100.0f}, kGroundWaterDeep);
        pond.paint({edge - 30.0f, -100.0f, edge + 300.0f, 100.0f}, c.kind);
        AFish* fish = makeFish(pond.segment, {edge - 40.0f, 0.0f});
        fish->m_heading = 0.0f;
        // 4000 units per second over kDt is about 66.7 units, so the one step crosses into the
        // tested strip.
        fish->m_speed = 4000.0f;
        fish->m_maxSpeed = 4000.0f;
        fish->m_target = {edge + 1000.0f, 0.0f};
        const glm::vec2 before = flat(fish->m_position);
        fish->swim(kDt, 19.0f, AFishSchoolingSet{650.0f, 3.1415927f, 2.0f, 3.0f, 12.0f});
        // Moving more than one unit counts as the step standing. Plain, shore and shallow water
        // are taken back; medium water and off the grid stand.
        EXPECT_EQ(glm::length(flat(fish->m_position) - before) > 1.0f, c.stands) << c.name;
    }
}

// [SECTION] Lilies, the avatar and death

TEST(FishWater, pushesNearLiliesTowardItsTargetAndBoostsTheAvatarSwimmingAlong)
{
    avatartest::Rig rig(false);
    XKServiceScope<AObjectDescManager> registry;
    // Deep water over a 3000-unit square around the origin, so the fish swims without touching the
    // shore.
    rig.paintKind({-1500.0f, -1500.0f, 1500.0f, 1500.0f}, kGroundWaterDeep);
    AFish* fish = makeFish(rig.segment, {300.0f, 0.0f});
    fish->m_heading = 0.0f;
    fish->m_target = {800.0f, 0.0f};
    // The near lily is 60 ahead of the fish and 40 to its side. The far one is 400 to the side and
    // must get no push.
    auto* nearLily = rig.add(new avatartest::Thing(kLilyType, {360.0f, 40.0f, 0.0f}));
    auto* farLily = rig.add(new avatartest::Thing(kLilyType, {300.0f, 400.0f, 0.0f}));

    struct Case {
        const char* name;
        glm::vec2 avatarAt;
        float avatarHeading;
        bool boosted;
    };
    // Alongside at (340, 60) with heading 0.3, close to the fish's 0, the avatar is boosted. At
    // heading 3.0 it faces nearly the other way and is not. At (300, 300) it is too far away.
    const Case cases[] = {{"alongside", {340.0f, 60.0f}, 0.3f, true},
        {"alongside but the other way", {340.0f, 60.0f}, 3.0f, false},
        {"too far", {300.0f, 300.0f}, 0.0f, false}};
    for (const Case& c : cases) {
        rig.place(c.avatarAt);
        rig.avatar.m_heading = c.avatarHeading;
        // The avatar's boost and stamina, the fish's lily timer, place and heading, and the lily's
        // records are reset each case. Every single swim step then starts alike.
        rig.avatar.m_speedBoost = 0.0f;
        rig.avatar.m_stamina = 0.0f;
        fish->m_lilyTime = 0.0f;
        nearLily->impulses.clear();
        nearLily->codes.clear();
        fish->m_position.x = 300.0f;
        fish->m_position.y = 0.0f;
        fish->m_heading = 0.0f;
        fish->swim(kDt, 19.0f, AFishSchoolingSet{650.0f, 3.1415927f, 2.0f, 3.0f, 12.0f});
        ASSERT_EQ(nearLily->impulses.size(), 1u) << c.name;
        // The impulse must exceed 9500000 / 200 = 47500.
        EXPECT_GT(nearLily->impulses[0], 9500000.0f / 200.0f) << c.name;
        // The push points along +x, toward the fish's target at (800, 0).
        EXPECT_GT(nearLily->impulseDirection.x, 0.99f) << c.name;
        EXPECT_EQ(nearLily->count(FishCode::kPushed), 1) << c.name;
        EXPECT_TRUE(farLily->impulses.empty()) << c.name;
        EXPECT_EQ(rig.avatar.m_speedBoost > 0.0f, c.boosted) << c.name;
        if (c.boosted) {
            // The boost is exactly 100, and stamina is refilled to 1 or the avatar's maximum,
            // whichever is lower.
            EXPECT_FLOAT_EQ(rig.avatar.m_speedBoost, 100.0f) << c.name;
            EXPECT_FLOAT_EQ(rig.avatar.m_stamina, std::min(1.0f, rig.avatar.m_maxStamina)) << c.name;
        }
    }
}

TEST(FishDeath, diesIntoAWaterLilyAndThenHearsNothing)
{
    Services services;
    Pond pond;
    AFish* fish = makeFish(pond.segment, {200.0f, -100.0f});
    fish->retain(); // the test's hold: the dead fish leaves the room
    // Ten frames of living first, so the fish dies from a running state.
    for (int i = 0; i < 10; ++i)
        pond.segment.update(kDt);
    send(pond.segment, *fish, CreatureCode::kDie, nullptr);
    ASSERT_TRUE(fish->m_states.isInState(CreatureState::kDie));
    // Twenty frames is about 0.33 s, short of the 0.4 s before the lily appears.
    for (int i = 0; i < 20; ++i)
        pond.segment.update(kDt);
    std::vector<AGameObject*> lilies;
    pond.segment.getObjectsOfType({200.0f, -100.0f}, 50.0f, kLilyType, lilies);
    EXPECT_TRUE(lilies.empty()) << "the lily grows only after 0.4 s";
    // Ten more frames bring the total to 0.5 s. The flush then makes the queued lily findable.
    for (int i = 0; i < 10; ++i)
        pond.segment.update(kDt);
    pond.segment.flushObjectQueues();
    // The lily is searched for at the fish's current position, within 50 units.
    pond.segment.getObjectsOfType(flat(fish->m_position), 50.0f, kLilyType, lilies);
    EXPECT_EQ(lilies.size(), 1u) << "a water lily where the fish died";
    EXPECT_NE(fish->m_flags & kObjectFlagHidden, 0u);

    // Dying or dead, every message is ignored, the shared ones too.
    for (const int32_t code : {CreatureCode::kFreeze, CreatureCode::kDie, FishCode::kTouched, FishCode::kAppeared}) {
        const float fade = fish->m_fade;
        const float speed = fish->m_maxSpeed;
        send(pond.segment, *fish, code, fish);
        EXPECT_TRUE(fish->m_states.isInState(CreatureState::kDead) || fish->m_states.isInState(CreatureState::kDie))
            << code;
        EXPECT_EQ(fish->m_fade, fade) << code;
        EXPECT_EQ(fish->m_maxSpeed, speed) << code;
    }
    // Gives up the hold taken by retain above, then flushes so the release takes effect.
    pond.segment.releaseObject(fish);
    pond.segment.flushObjectQueues();
}

TEST(FishPath, fadesOutAtThePathsEndAndReappearsAtItsStartInTheWaterColour)
{
    Services services;
    // A 2400 pond keeps the whole path in deep water, from x = -2048 to 512.
    Pond pond(2400.0f);
    std::vector<AVoronoiCell*> nodes;
    // Six nodes at x = -2048, -1536, ..., 512. The path runs from the first to the last.
    for (float x = -2048.0f; x <= 512.0f; x += 512.0f)
        nodes.push_back(pond.segment.m_voronoiGraph.findNearestCell({x, 0.0f}));
    ANamedPathGroup group;
    group.name = "brook";
    group.addPath("a", "b", {-2048.0f, 0.0f}, {512.0f, 0.0f}, nodes);
    pond.segment.m_namedPaths.emplace("brook", std::make_unique<ANamedPathGroup>(std::move(group)));
    // The fish starts at x = 480, next to the last node, so the path ends quickly.
    AFish* fish = makeFish(pond.segment, {480.0f, 0.0f});
    fish->setPath("brook");
    ASSERT_TRUE(fish->m_states.isInState(FishState::kFollowPath));
    int32_t frames = 0;
    // Updates run until the fish flags a restart, with a 30-second limit so a fish that never
    // reaches the end fails rather than hangs.
    while (!fish->m_restart && frames < 60 * 30) {
        pond.segment.update(kDt);
        ++frames;
    }
    ASSERT_TRUE(fish->m_restart) << "the path ended";
    fish->m_fade = 1.0f; // as if it had faded in fully since it was placed
    // Fades out over a second, then starts over inside the first node's cell.
    frames = 0;
    // Runs until the restart flag clears, capped at 120 frames.
    while (fish->m_restart && frames < 120) {
        pond.segment.update(kDt);
        ++frames;
    }
    // The fade-out must take 60 frames, within 2, which is one second at kDt.
    EXPECT_NEAR(static_cast<float>(frames), 60.0f, 2.0f) << "a second of fading out";
    EXPECT_FALSE(fish->m_pathCursor.m_finished);
    EXPECT_EQ(fish->m_pathCursor.m_segmentIndex, 0u);
    EXPECT_EQ(fish->m_pathCursor.m_pointIndex, 0);
    // After the restart the fish stands in the first node's cell with its path cursor back at the
    // start.
    EXPECT_EQ(pond.segment.m_voronoiGraph.findNearestCell(flat(fish->m_position)), nodes[0]);
    EXPECT_EQ(fish->m_fade, 0.0f);
    for (int i = 0; i < 30; ++i)
        pond.segment.update(kDt);
    // Thirty frames is 0.5 s, and at 0.7 per second the fade reaches 0.35.
    EXPECT_NEAR(fish->m_fade, 0.35f, 0.02f) << "fades in at 0.7 per second";
}
