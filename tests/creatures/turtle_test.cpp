// The giant turtle: the shared object harness, the record with every field, the same
// turning and walking at 60, 120 and 144 updates per second, its indifference to
// messages 32 and 33 (through the shell too), following and attacking the avatar
// by distance, the strike, the hole and the kill with the cone tree afterwards, the
// one attack of the program shared by every turtle, and a room torn down while its
// hole is open, after which the next room's turtle attacks.
#include "creatures/turtle.h"

#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "objects/avatar_test_rig.h"
#include "objects/support/logic_scene.h"
#include "objects/support/object_harness.h"
#include "scenery/death_hole.h"
#include "segment/named_path.h"
#include "streaming/scene_string_table.h"
#include "support/image_folder_fixtures.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The hand-stepped tests advance the segment by this step, so 60 calls make one second of game
// time and frame counts below convert to seconds by dividing by 60.
constexpr float kDt = 1.0f / 60.0f;

// Gathers every error line logged while it lives: it registers itself as a sink on construction
// and removes itself on destruction. The record tests create one just before the load under test,
// so only that load's lines are counted when they check that damage was logged.
struct ErrorLines : XKErrorLogSink {
    ErrorLines() { addErrorLogSink(this); }
    ~ErrorLines() { removeErrorLogSink(this); }
    void onErrorLogged(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// Resources with the engine's layers defined and the descriptor registry that makeTurtle asks for
// "turtle". The members are built before the constructor body runs, so the resource service
// already exists when its layers are defined.
struct Services {
    Services()
    {
        fixtures::defineEngineLayers(*resources);
    }
    XKServiceScope<XKResourceMgr> resources;
    XKServiceScope<AObjectDescManager> registry;
};

// A segment over (-half, -half)..(half, half) with flat ground at height 0, 8 samples per cell
// side, and a lattice graph of 512-unit spacing whose cells the named paths of the record tests
// are built from.
struct Room {
    AWorldSegment segment{5152};
    explicit Room(float half = 4096.0f)
    {
        segment.setRect({-half, -half, half, half});
        // With the default half of 4096 this is 2 * 4096 / 512 = 16 cells per side; the cast
        // truncates, so a half that is not a multiple of 256 leaves part of the rect without
        // ground cells.
        const int32_t cells = static_cast<int32_t>(2.0f * half / 512.0f);
        segmenttest::fillFlatGround(segment, cells, cells, 512.0f, 8, 0.0f);
        logictest::buildLattice(segment.m_voronoiGraph, half, 512.0f);
    }
};

// Creates a turtle from the registry's "turtle" descriptor, adds it to the segment's dynamic list
// and flushes the segment's object queues before returning. A missing descriptor is only reported
// through EXPECT, and the static_cast relies on that descriptor creating an ATurtle.
ATurtle* makeTurtle(AWorldSegment& segment, glm::vec2 at)
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    const AGameObjectDesc* desc = registry->getObjectDesc("turtle");
    EXPECT_NE(desc, nullptr);
    auto* turtle = static_cast<ATurtle*>(registry->createGameObject(desc, at, &segment, std::string()));
    segment.addDynamicObject(turtle, true);
    segment.flushObjectQueues();
    return turtle;
}

glm::vec2 flat(const glm::vec3& p)
{
    return {p.x, p.y};
}

// Counts live objects of one type id over both the static and the dynamic lists; objects flagged
// removed but still listed are skipped, so one taken out this frame no longer counts.
size_t countType(const AWorldSegment& segment, uint16_t typeId)
{
    size_t n = 0;
    for (const AGameObjectList* list : {&segment.getStaticObjects(), &segment.getDynamicObjects()}) {
        for (AGameObject* object : list->objects())
            n += object->m_typeId == typeId && (object->m_flags & kObjectFlagRemoved) == 0 ? 1 : 0;
    }
    return n;
}

// Returns the first ADeathHole among the segment's logic objects, or null. The hunt tests use it
// to reach the hole a strike opened and to finish it before the room is destroyed.
ADeathHole* findHole(const AWorldSegment& segment)
{
    const ALogicObjectList& objects = segment.getLogicObjects();
    for (size_t i = 0; i < objects.size(); ++i) {
        if (auto* hole = dynamic_cast<ADeathHole*>(objects[i]))
            return hole;
    }
    return nullptr;
}

// Every test leaves the program's attack free for the next.
struct FreeAttack {
    // Releasing on entry and on exit means a test that ends with the attack held, or stops at a
    // failed ASSERT, still leaves it free for the next test's turtles.
    FreeAttack() { TurtleAttack::release(); }
    ~FreeAttack() { TurtleAttack::release(); }
};

} // namespace

// [SECTION] Harness and record

// Gives every quad-tree node of the room to a turtle and its shell: a lone turtle
// wanders about, so it keeps finding nodes it has not been in, and a node's list
// grows the first time something enters it.
void warmQuadTree(AWorldSegment& segment, float turtleRadius)
{
    logictest::Thing body(ATurtle::kTypeId, {0.0f, 0.0f}, turtleRadius);
    logictest::Thing shell(ATurtleProxy::kTypeId, {0.0f, 0.0f}, 1.0f);
    logictest::Thing* things[] = {&body, &shell};
    for (logictest::Thing* thing : things)
        segment.m_quadTree.insertObject(thing);
    const glm::vec4 rect = segment.m_rect;
    for (float y = rect.y; y <= rect.w; y += 8.0f) {
        for (float x = rect.x; x <= rect.z; x += 8.0f) {
            for (logictest::Thing* thing : things) {
                thing->setPosition({x, y, 0.0f});
                segment.m_quadTree.updateObject(thing);
            }
        }
    }
    for (logictest::Thing* thing : things)
        segment.m_quadTree.removeObject(thing);
}

TEST(TurtleHarness, passesTheObjectHarnessFromItsDescriptor)
{
    FreeAttack attack;
    Services services;
    const AGameObjectDesc* desc = AObjectDescManager::instance()->getObjectDesc("turtle");
    ASSERT_NE(desc, nullptr);
    objectharness::HarnessOptions options;
    // The harness runs 300 steps before it starts counting and then counts over 600 steps.
    options.warmUpSteps = 300;
    options.countedSteps = 600;
    objectharness::runObjectHarness(
        [desc](AWorldSegment& segment, glm::vec2 position, const std::string& name) {
            AGameObject* turtle = AObjectDescManager::instance()->createGameObject(desc, position, &segment, name);
            // The tree is warmed only when creation succeeded; a null turtle goes back to the
            // harness unchanged.
            if (turtle != nullptr)
                warmQuadTree(segment, turtle->m_aabbRadius);
            return turtle;
        },
        [] { return static_cast<AGameObject*>(new ATurtle()); }, objectharness::recordFor<ATurtle>(), options);
}

TEST(TurtleRecord, everyFieldRoundTripsWithAndWithoutAPath)
{
    FreeAttack attack;
    Services services;
    const bool withPath[] = {false, true};
    for (const bool path : withPath) {
        // Each case builds a four-node path "shore" along y = 512 from x = -1024 to 512 and a
        // turtle at (-1000, 500) near its start, runs 30 frames, then round-trips the record.
        Room room;
        std::vector<AVoronoiCell*> nodes;
        for (glm::vec2 p : {glm::vec2(-1024.0f, 512.0f), glm::vec2(-512.0f, 512.0f), glm::vec2(0.0f, 512.0f),
                 glm::vec2(512.0f, 512.0f)})
            nodes.push_back(room.segment.m_voronoiGraph.findNearestCell(p));
        ANamedPathGroup group;
        group.name = "shore";
        group.addPath("a", "b", {-1024.0f, 512.0f}, {512.0f, 512.0f}, nodes);
        room.segment.m_namedPaths.emplace("shore", std::make_unique<ANamedPathGroup>(std::move(group)));
        ATurtle* turtle = makeTurtle(room.segment, {-1000.0f, 500.0f});
        if (path) {
            turtle->setPath("shore");
            ASSERT_NE(turtle->m_pathCursor.m_path, nullptr);
            // The turtle is nearest the first node, at (-1024, 512), so two steps on puts the
            // cursor at index 2, the node near (0, 512).
            EXPECT_EQ(turtle->m_pathCursor.m_pointIndex, 2) << "two steps on from the nearest node";
        }
        for (int i = 0; i < 30; ++i)
            room.segment.update(kDt);
        ASceneStringTable strings;
        // The buffer starts as 0xCD bytes rather than zeros, so any byte serialize leaves
        // unwritten still differs from a written zero.
        std::vector<uint8_t> record(kTurtleRecordSize, 0xCD);
        ASSERT_TRUE(turtle->serialize(record, strings));
        auto* restored = new ATurtle();
        // The restored turtle is given the segment before it reads the record, so the path it
        // resolves by name comes from the same group the original's cursor points into.
        restored->setSegment(&room.segment);
        ASSERT_TRUE(restored->deserialize(record, strings));
        // The collision bodies are compared byte for byte, so every field and any padding in
        // ACollisionBody must come back identical.
        EXPECT_EQ(std::memcmp(&restored->m_body, &turtle->m_body, sizeof(ACollisionBody)), 0);
        EXPECT_EQ(restored->m_flags, turtle->m_flags);
        EXPECT_EQ(restored->m_heading, turtle->m_heading);
        EXPECT_EQ(restored->m_spawnPoint, turtle->m_spawnPoint);
        EXPECT_EQ(restored->m_scale, turtle->m_scale);
        EXPECT_EQ(restored->m_colorTable, turtle->m_colorTable);
        EXPECT_EQ(restored->m_paletteRow, turtle->m_paletteRow);
        EXPECT_EQ(restored->m_pathCursor.m_path, turtle->m_pathCursor.m_path);
        EXPECT_EQ(restored->m_pathCursor.m_segmentIndex, turtle->m_pathCursor.m_segmentIndex);
        EXPECT_EQ(restored->m_pathCursor.m_pointIndex, turtle->m_pathCursor.m_pointIndex);
        // A loaded turtle always starts in the walk state, whatever state the original reached in
        // its 30 frames.
        EXPECT_TRUE(restored->m_states.isInState(TurtleState::kWalk));
        ASSERT_NE(restored->m_shell, nullptr) << "a loaded turtle has a fresh shell";
        // The shell is built afresh on load with a radius of 100 times the turtle's scale, e.g.
        // 150 for a scale of 1.5.
        EXPECT_EQ(restored->m_shell->m_body.radius, 100.0f * restored->m_scale);
        std::vector<uint8_t> again(kTurtleRecordSize, 0xCD);
        ASSERT_TRUE(restored->serialize(again, strings));
        // Both buffers start as 0xCD, so bytes neither write touches also compare equal; any other
        // difference means a field changed over one round trip.
        EXPECT_EQ(again, record);
        // The restored turtle was never added to the segment, so the test deletes it itself and
        // then flushes the segment's queues.
        delete restored;
        room.segment.flushObjectQueues();
    }
}

// Starts from a good record of a turtle on the four-node path "brook" along y = 0 and damages one
// field at a time. Each damaged record still loads and logs an error; the restored turtle either
// loses the path or stays on it with its cursor inside the path.
TEST(TurtleRecord, damagedFieldsReadAsLoggedDefaults)
{
    FreeAttack attack;
    Services services;
    Room room;
    std::vector<AVoronoiCell*> nodes;
    for (float x = -1024.0f; x <= 512.0f; x += 512.0f)
        nodes.push_back(room.segment.m_voronoiGraph.findNearestCell({x, 0.0f}));
    ANamedPathGroup group;
    group.name = "brook";
    group.addPath("a", "b", {-1024.0f, 0.0f}, {512.0f, 0.0f}, nodes);
    room.segment.m_namedPaths.emplace("brook", std::make_unique<ANamedPathGroup>(std::move(group)));
    ATurtle* original = makeTurtle(room.segment, {-1000.0f, 0.0f});
    original->setPath("brook");
    ASceneStringTable strings;
    std::vector<uint8_t> good(kTurtleRecordSize, 0);
    ASSERT_TRUE(original->serialize(good, strings));
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value; // 16 or 32 bits by the field
        bool onPath;    // the restored one still follows the path
    };
    // 9999 lies past the string table; 0xFFFF'FFFE marks the case rewritten below to a name the
    // table holds but the scene has no path for; 7 lies past the group's single path; 999 lies
    // past the path's four nodes.
    const Case cases[] = {
        {"path name past the table", kTurtleRecordPathName, 9999, false},
        {"path unknown to the scene", kTurtleRecordPathName, 0xFFFF'FFFEu, false},
        {"path index past the group", kTurtleRecordPathIndex, 7, true},
        {"node index past the path", kTurtleRecordNodeIndex, 999, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> record = good;
        if (c.offset == kTurtleRecordPathName) {
            // The name field is written as 32 bits and the two index fields as 16 bits, matching
            // each field's width in the record.
            const uint32_t value = c.value == 0xFFFF'FFFEu ? strings.getIndex("no_such_path") : c.value;
            std::memcpy(&record[c.offset], &value, 4);
        } else {
            const uint16_t value = static_cast<uint16_t>(c.value);
            std::memcpy(&record[c.offset], &value, 2);
        }
        ErrorLines errors;
        auto* restored = new ATurtle();
        restored->setSegment(&room.segment);
        EXPECT_TRUE(restored->deserialize(record, strings));
        EXPECT_FALSE(errors.lines.empty()) << "the damage is logged";
        EXPECT_EQ(restored->m_pathCursor.m_path != nullptr, c.onPath);
        // A kept path is clamped onto valid ground: segment 0, and a point index below the four
        // nodes.
        if (c.onPath) {
            EXPECT_EQ(restored->m_pathCursor.m_segmentIndex, 0u);
            EXPECT_LT(static_cast<size_t>(restored->m_pathCursor.m_pointIndex), nodes.size());
        }
        restored->setSegment(nullptr);
        delete restored;
        room.segment.flushObjectQueues();
    }
    // A short record is refused.
    ErrorLines errors;
    ATurtle blank;
    // A record of 76 bytes, shorter than kTurtleRecordSize, is refused outright and the refusal is
    // logged; this turtle has no segment at all.
    std::vector<uint8_t> shortRecord(good.begin(), good.begin() + 76);
    EXPECT_FALSE(blank.deserialize(shortRecord, strings));
    EXPECT_FALSE(errors.lines.empty());
}

// [SECTION] Motion at any update rate

TEST(TurtleMotion, turnsAndWalksAlikeAt60And120And144UpdatesPerSecond)
{
    FreeAttack attack;
    Services services;
    struct Result {
        float turned;     // heading after a second of turning
        glm::vec2 walked; // position after three seconds of walking
        float depth;      // water depth offset after the walk
    };
    // Every run seeds the random source alike, builds a new room and resets the heading, prey and
    // animation cursor, so the rate is the only thing that differs. The turtle turns toward 2.5
    // rad for one second, then walks from the origin toward (3000, 0) for three seconds.
    auto runAt = [](float rate) {
        seedRandom(3);
        Room room;
        ATurtle* turtle = makeTurtle(room.segment, {0.0f, 0.0f});
        const float dt = 1.0f / rate;
        turtle->m_heading = 0.0f;
        turtle->m_prey = nullptr;
        turtle->m_cursorStore.frame = 0;
        turtle->m_cursorStore.time = 0.0f;
        turtle->turnTo(2.5f);
        // lround(rate) gives 60, 120 or 144 steps of 1 / rate each, one second in every case; the
        // walk below uses three times as many.
        for (int32_t i = 0; i < static_cast<int32_t>(std::lround(rate)); ++i)
            turtle->turnStep(dt);
        Result r{turtle->m_heading, {}, 0.0f};
        turtle->m_heading = 0.0f;
        turtle->setPosition({0.0f, 0.0f, 0.0f});
        turtle->m_seek.m_target = {3000.0f, 0.0f};
        turtle->m_cursorStore.frame = 0;
        turtle->m_cursorStore.time = 0.0f;
        for (int32_t i = 0; i < static_cast<int32_t>(std::lround(3.0f * rate)); ++i) {
            turtle->moveWithGait(dt);
            turtle->updateShell();
        }
        r.walked = flat(turtle->m_position);
        r.depth = turtle->m_waterDepthOffset;
        return r;
    };
    const Result reference = runAt(60.0f);
    ASSERT_GT(reference.turned, 0.5f) << "the turtle turned";
    ASSERT_GT(reference.walked.x, 100.0f) << "the turtle walked";
    for (const float rate : {120.0f, 144.0f}) {
        const Result r = runAt(rate);
        // The tolerances allowed: 0.06 rad on the heading, 5% of the 60 Hz distance on x, and 2
        // units on the water depth offset.
        EXPECT_NEAR(r.turned, reference.turned, 0.06f) << rate << " Hz";
        EXPECT_NEAR(r.walked.x, reference.walked.x, 0.05f * reference.walked.x) << rate << " Hz";
        EXPECT_NEAR(r.depth, reference.depth, 2.0f) << rate << " Hz";
    }
}

// [SECTION] Messages

TEST(TurtleMessages, dieAndExposureLeaveTheTurtleUntouchedDirectlyAndThroughItsShell)
{
    FreeAttack attack;
    avatartest::Rig rig(false);
    XKServiceScope<AObjectDescManager> registry;
    ATurtle* turtle = makeTurtle(rig.segment, {1500.0f, 1500.0f});
    // A dying avatar is left alone, as the hunt test shows, so during these cases only the
    // messages can move the turtle out of walking or turning.
    rig.avatar.m_flags |= kObjectFlagDying; // out of the way
    struct Case {
        const char* name;
        int32_t code;
        bool viaShell;
    };
    const Case cases[] = {{"die", CreatureCode::kDie, false}, {"exposure", CreatureCode::kExposure, false},
        {"die through the shell", CreatureCode::kDie, true},
        {"exposure through the shell", CreatureCode::kExposure, true}};
    for (const Case& c : cases) {
        // Each message is sent five times, then 10 frames run; afterwards the turtle must still
        // walk or turn, carry no dying, hidden or removed flag, and have zero exposure.
        for (int i = 0; i < 5; ++i) {
            AGameObject& to = c.viaShell ? static_cast<AGameObject&>(*turtle->m_shell) : *turtle;
            rig.send(to, c.code, nullptr, 10.0f);
        }
        rig.run(10);
        EXPECT_TRUE(turtle->m_states.isInState(TurtleState::kWalk) || turtle->m_states.isInState(TurtleState::kTurn))
            << c.name;
        EXPECT_EQ(turtle->m_flags & (kObjectFlagDying | kObjectFlagHidden | kObjectFlagRemoved), 0u) << c.name;
        EXPECT_EQ(turtle->m_exposure, 0.0f) << c.name;
    }
    // Other messages reach the turtle through its shell.
    rig.send(*turtle->m_shell, CreatureCode::kFreeze, nullptr);
    // No frames run after the send, so the freeze takes hold at once: the shell passes on this
    // code and ignores only die and exposure.
    EXPECT_TRUE(turtle->m_states.isInState(CreatureState::kFreeze));
}

// [SECTION] Following and attacking

TEST(TurtleHunt, followsAndAttacksTheAvatarByDistance)
{
    struct Case {
        const char* name;
        float distance;
        bool avatarActive;
        bool attacks;
        bool growsPlants;
    };
    // The turtle stands on the diagonal from the avatar, distance / sqrt(2) along each axis: for
    // 1000 that is about 707 each way, putting it near (-493, -493) with the avatar at (-1200,
    // -1200).
    const Case cases[] = {{"near: attacks", 1000.0f, true, true, true},
        {"within reach of plants only", 2200.0f, true, false, true},
        {"followed from afar", 3400.0f, true, false, false},
        {"an inactive avatar is left alone", 1000.0f, false, false, false}};
    for (const Case& c : cases) {
        FreeAttack attack;
        avatartest::Rig rig(false);
        XKServiceScope<AObjectDescManager> registry;
        seedRandom(5);
        rig.place({-1200.0f, -1200.0f});
        const glm::vec2 at = flat(rig.avatar.m_position) + glm::vec2(c.distance / std::sqrt(2.0f));
        ATurtle* turtle = makeTurtle(rig.segment, at);
        turtle->m_attackCooldown = 0.0f;
        // atan2(-1, -1) is -3π/4, so the turtle starts facing the avatar down the diagonal.
        turtle->m_heading = std::atan2(-1.0f, -1.0f);
        if (!c.avatarActive)
            rig.avatar.m_flags |= kObjectFlagDying;
        // Sums the objects of type ids 102, 103 and 104 before and after the run; growth counts as
        // plants grown.
        const size_t plantsBefore = countType(rig.segment, 102) + countType(rig.segment, 103) +
            countType(rig.segment, 104);
        bool attacked = false;
        // At most four seconds at 60 frames, stopping on the first frame in the attack state; the
        // dying flag is set again every frame so the avatar stays inactive for the whole run.
        for (int i = 0; i < 60 * 4 && !attacked; ++i) {
            rig.run(1);
            if (!c.avatarActive)
                rig.avatar.m_flags |= kObjectFlagDying;
            attacked = turtle->m_states.isInState(TurtleState::kAttack);
        }
        rig.segment.flushObjectQueues();
        const size_t plantsAfter = countType(rig.segment, 102) + countType(rig.segment, 103) +
            countType(rig.segment, 104);
        EXPECT_EQ(attacked, c.attacks) << c.name;
        // The program's attack is held exactly when this turtle attacked, since no hole has been
        // finished yet.
        EXPECT_EQ(TurtleAttack::isHeld(), c.attacks) << c.name;
        EXPECT_EQ(plantsAfter > plantsBefore, c.growsPlants) << c.name;
        // A turtle that follows without attacking has its seek target within 1 unit of the avatar.
        if (c.avatarActive && !c.attacks) {
            EXPECT_LT(glm::length(turtle->m_seek.m_target - flat(rig.avatar.m_position)), 1.0f)
                << c.name << ": heads for the avatar";
        }
        // An open hole holds every object of the room: it ends before the room goes.
        if (ADeathHole* hole = findHole(rig.segment))
            hole->finish();
        rig.segment.flushObjectQueues();
    }
}

TEST(TurtleHunt, strikesOpensTheHoleKillsTheAvatarInItAndGrowsAConeTree)
{
    FreeAttack attack;
    avatartest::Rig rig(false);
    XKServiceScope<AObjectDescManager> registry;
    seedRandom(9);
    // Avatar at (-600, 0) and turtle at (300, 0) facing π: 900 units apart, nearer than the 1000
    // at which the hunt test's turtle attacks.
    rig.place({-600.0f, 0.0f});
    ATurtle* turtle = makeTurtle(rig.segment, {300.0f, 0.0f});
    turtle->m_attackCooldown = 0.0f;
    turtle->m_heading = 3.1415927f;
    rig.runUntil([&] { return turtle->m_states.isInState(TurtleState::kAttack); }, 120);
    ASSERT_TRUE(turtle->m_states.isInState(TurtleState::kAttack));
    EXPECT_EQ(turtle->m_aimed, 1u) << "on land the turtle strikes at once";
    ADeathHole* hole = findHole(rig.segment);
    rig.segment.flushObjectQueues();
    // Looked up after the flush; the hole exists but is not yet open.
    hole = findHole(rig.segment);
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(turtle->m_deathHole, hole);
    EXPECT_FALSE(hole->isOpen());

    // The strike at 0.25 s, the hole at 1.25 s, then walking again.
    int32_t frames = rig.runUntil([&] { return turtle->m_struck; }, 120);
    // runUntil returns the frames it ran: 15 frames at 60 per second is the 0.25 s strike, give or
    // take 2.
    EXPECT_NEAR(static_cast<float>(frames), 15.0f, 2.0f);
    frames += rig.runUntil([&] { return hole->isOpen(); }, 120);
    // The two waits together come to about 75 frames, the hole opening at 1.25 s, by which time
    // the turtle is walking or turning again.
    EXPECT_NEAR(static_cast<float>(frames), 75.0f, 3.0f);
    EXPECT_TRUE(turtle->m_states.isInState(TurtleState::kWalk) || turtle->m_states.isInState(TurtleState::kTurn));
    // Opening the hole sets a cooldown of exactly one second.
    EXPECT_FLOAT_EQ(turtle->m_attackCooldown, 1.0f);

    // The avatar stood still in the hole: a walk frame kills it.
    rig.runUntil([&] { return turtle->m_killed; }, 120);
    EXPECT_TRUE(turtle->m_killed);
    EXPECT_FALSE(rig.avatar.isActive()) << "the avatar was killed";
    const glm::vec2 killPoint = turtle->m_killPoint;
    // The kill point is where the avatar stood, within 1 unit of (-600, 0).
    EXPECT_LT(glm::length(killPoint - glm::vec2(-600.0f, 0.0f)), 1.0f);
    EXPECT_TRUE(TurtleAttack::isHeld()) << "no other turtle attacks until the hole has ended";

    // The hole ends and reports 128: the attack is free and a cone tree grows.
    rig.runUntil([&] { return turtle->m_deathHole == nullptr; }, 60 * 10);
    // Up to ten seconds for the hole to end; the turtle then drops its hole, clears its kill and
    // frees the attack.
    ASSERT_EQ(turtle->m_deathHole, nullptr);
    EXPECT_FALSE(TurtleAttack::isHeld());
    EXPECT_FALSE(turtle->m_killed);
    rig.segment.flushObjectQueues();
    std::vector<AGameObject*> trees;
    // Exactly one object of type 102 within 5 units of the kill point.
    rig.segment.getObjectsOfType(killPoint, 5.0f, 102, trees);
    EXPECT_EQ(trees.size(), 1u) << "a cone tree where the avatar died";
}

// The hole-ended message arrives while the attack is under way, and no frame runs after the send.
// The turtle returns to walking at once with a cooldown between 0.5 and 0.7 s, seeks its own
// position so it stands, and gives up the attack.
TEST(TurtleHunt, message128DuringTheAttackSendsTheTurtleBackToWalking)
{
    FreeAttack attack;
    avatartest::Rig rig(false);
    XKServiceScope<AObjectDescManager> registry;
    rig.place({-600.0f, 0.0f});
    ATurtle* turtle = makeTurtle(rig.segment, {300.0f, 0.0f});
    turtle->m_attackCooldown = 0.0f;
    turtle->m_heading = 3.1415927f;
    rig.runUntil([&] { return turtle->m_states.isInState(TurtleState::kAttack); }, 120);
    ASSERT_TRUE(turtle->m_states.isInState(TurtleState::kAttack));
    rig.send(*turtle, TurtleCode::kHoleEnded, nullptr);
    EXPECT_TRUE(turtle->m_states.isInState(TurtleState::kWalk));
    EXPECT_GE(turtle->m_attackCooldown, 0.5f);
    EXPECT_LT(turtle->m_attackCooldown, 0.7f);
    EXPECT_EQ(turtle->m_seek.m_target, flat(turtle->m_position));
    EXPECT_FALSE(TurtleAttack::isHeld());
}

TEST(TurtleHunt, oneTurtleAttacksAtATimeAndADestroyedHolderFreesTheAttack)
{
    FreeAttack attack;
    avatartest::Rig rig(false);
    XKServiceScope<AObjectDescManager> registry;
    rig.place({0.0f, 0.0f});
    ATurtle* first = makeTurtle(rig.segment, {800.0f, 0.0f});
    ATurtle* second = makeTurtle(rig.segment, {-800.0f, 0.0f});
    first->m_heading = 3.1415927f;
    second->m_heading = 0.0f;
    first->m_attackCooldown = 0.0f;
    // The second's ten-second cooldown keeps it out until the first has claimed the attack; it is
    // then zeroed and 30 frames run.
    second->m_attackCooldown = 10.0f; // the first one claims the attack
    rig.runUntil([&] { return first->m_states.isInState(TurtleState::kAttack); }, 60);
    ASSERT_TRUE(first->m_states.isInState(TurtleState::kAttack));
    second->m_attackCooldown = 0.0f;
    rig.run(30);
    EXPECT_FALSE(second->m_states.isInState(TurtleState::kAttack)) << "the attack is taken";
    EXPECT_EQ(second->m_deathHole, nullptr);
    EXPECT_LT(glm::length(second->m_seek.m_target - flat(rig.avatar.m_position)), 1.0f) << "it follows on";
    // The first one's hole ends (it holds every object of the room till then).
    ADeathHole* hole = findHole(rig.segment);
    // The second turtle opened no hole, so this is the first turtle's; finishing and flushing it
    // frees the attack.
    ASSERT_NE(hole, nullptr);
    hole->finish();
    rig.segment.flushObjectQueues();
    EXPECT_FALSE(TurtleAttack::isHeld());

    // A holder deleted where rooms are unloaded frees the attack.
    auto* holder = new ATurtle();
    // A turtle that never entered a room, holding the attack and a hole on the stack: deleting it
    // must still free the attack.
    ADeathHole standIn;
    // Released first so the claim can succeed whatever the earlier part of the test left held.
    TurtleAttack::release();
    ASSERT_TRUE(TurtleAttack::tryClaim());
    holder->m_deathHole = &standIn;
    holder->retain();
    // One retain and one release: release is expected to report true, and the delete that follows
    // is where the attack is freed.
    EXPECT_TRUE(holder->release());
    delete holder;
    EXPECT_FALSE(TurtleAttack::isHeld());
}

TEST(TurtleHunt, aRoomTornDownWithItsHoleStillOpenLetsTheTurtlesOfTheNextRoomAttack)
{
    // A new world, a reset or an unload without a save within seconds of a strike: the
    // room goes while its hole still holds the turtle, its shell and the plants the
    // strike flattened. The hole's hold ends with the room, the turtle with it, and
    // the attack is free again.
    struct Case {
        const char* what;
        bool untilKilled; // else torn down while the hole only rumbles
    };
    // In the first case the room goes right after the strike, while the hole only rumbles; in the
    // second it goes after the kill, when the hole also holds the flattened bushes.
    const Case cases[] = {{"rumbling, right after the strike", false}, {"open, the avatar swallowed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreeAttack attack;
        XKServiceScope<AObjectDescManager> registry;
        seedRandom(9);
        // Held through a pointer so the room can be destroyed mid-attack with reset, inside the
        // loop body.
        auto rig = std::make_unique<avatartest::Rig>(false);
        rig->place({-600.0f, 0.0f});
        // Bushes by the avatar: the strike flattens them.
        for (int32_t i = 0; i < 4; ++i) {
            // Four bushes at x = -840, -720, -600 and -480, 150 units from the avatar's line, each
            // added to the static list.
            AGameObject* bush = registry->createGameObjectByName("bushround_pink",
                {-600.0f + 120.0f * static_cast<float>(i - 2), 150.0f}, &rig->segment, std::string());
            ASSERT_NE(bush, nullptr);
            rig->segment.addStaticObject(bush, true);
        }
        ATurtle* turtle = makeTurtle(rig->segment, {300.0f, 0.0f});
        turtle->m_attackCooldown = 0.0f;
        turtle->m_heading = 3.1415927f;
        rig->runUntil([&] { return turtle->m_struck; }, 120);
        ASSERT_TRUE(turtle->m_struck);
        if (c.untilKilled) {
            rig->runUntil([&] { return turtle->m_killed; }, 240);
            ASSERT_TRUE(turtle->m_killed);
            // The flattened bushes leave the lists while the hole still holds them.
            rig->runUntil([&] { return !rig->segment.m_removedHeldObjects.empty(); }, 60);
            // m_removedHeldObjects holds objects already gone from the lists that the hole still
            // keeps.
            EXPECT_FALSE(rig->segment.m_removedHeldObjects.empty()) << "the case no longer shows it";
        }
        ADeathHole* hole = findHole(rig->segment);
        ASSERT_NE(hole, nullptr);
        ASSERT_FALSE(hole->hasEnded());
        ASSERT_TRUE(TurtleAttack::isHeld());
        // Destroying the rig destroys its segment while the hole is still open, with the turtle
        // inside it.
        rig.reset();
        EXPECT_FALSE(TurtleAttack::isHeld()) << "the holder went with its room";

        // A fresh room: its turtle attacks the avatar.
        avatartest::Rig next(false);
        // Placed as in the strike test, 900 units from the turtle, so the only thing that could
        // stop the attack is an attack left held.
        next.place({-600.0f, 0.0f});
        ATurtle* other = makeTurtle(next.segment, {300.0f, 0.0f});
        other->m_attackCooldown = 0.0f;
        other->m_heading = 3.1415927f;
        next.runUntil([&] { return other->m_states.isInState(TurtleState::kAttack); }, 120);
        EXPECT_TRUE(other->m_states.isInState(TurtleState::kAttack));
        next.segment.flushObjectQueues();
        // The new room's hole is finished and the queues flushed, so this room can also go at the
        // end of the loop body with its hole ended.
        if (ADeathHole* otherHole = findHole(next.segment))
            otherHole->finish();
        next.segment.flushObjectQueues();
    }
}
