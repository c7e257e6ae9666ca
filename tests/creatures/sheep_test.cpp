// The sheep: the shared object harness, the record with every field and with damaged
// fields, the size draw, the touch messages and the state entries as tables, the
// same motion at 60, 120 and 144 updates per second, the teleport carrying the real
// avatar (and what it carries and leaves), the teleport bush taking over from a real
// teleporting sheep, and the slowing of a sheep that walks into another.
#include "creatures/sheep.h"
#include "creatures/snake_spit.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "objects/avatar_test_rig.h"
#include "objects/support/logic_scene.h"
#include "objects/support/object_harness.h"
#include "render/animation_group.h"
#include "scenery/bush_teleport.h"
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

// One update at 60 per second. The motion tests compute their own step for 120 and 144.
constexpr float kDt = 1.0f / 60.0f;
// Type id given to every grass Thing below. The teleport and death tests use 104 for ferns.
constexpr uint16_t kGrassType = 105;

// Collects every error line logged while it exists: it registers itself on construction and
// removes itself on destruction. Tests make it just before the call they check, so earlier lines
// are not counted.
struct ErrorLines : XKErrorLogSink {
    ErrorLines() { addErrorLogSink(this); }
    ~ErrorLines() { removeErrorLogSink(this); }
    void onErrorLogged(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// A resource manager with the data set's image layers and the descriptor registry.
struct Services {
    // Defines the image layers on the scoped resource manager. Both services live as long as the
    // Services object.
    Services()
    {
        fixtures::defineEngineLayers(*resources);
    }
    XKServiceScope<XKResourceMgr> resources;
    XKServiceScope<AObjectDescManager> registry;
};

// A flat room with ground, its quad tree and a lattice of voronoi cells.
struct Room {
    AWorldSegment segment{5150};
    explicit Room(float half = 4096.0f)
    {
        segment.setRect({-half, -half, half, half});
        // With the default half of 4096 the rect spans 8192 units, giving 8192 / 512 = 16 ground
        // cells and lattice cells per side.
        const int32_t cells = static_cast<int32_t>(2.0f * half / 512.0f);
        segmenttest::fillFlatGround(segment, cells, cells, 512.0f, 8, 0.0f);
        logictest::buildLattice(segment.m_voronoiGraph, half, 512.0f);
    }
};

// Creates a sheep from its data-set descriptor and adds it as a dynamic object. It then flushes
// the segment's queues so the sheep is already in the segment's lists when returned.
ASheep* makeSheep(AWorldSegment& segment, glm::vec2 at)
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    const AGameObjectDesc* desc = registry->getObjectDesc("sheep");
    EXPECT_NE(desc, nullptr);
    // The static_cast takes the descriptor's object to be an ASheep.
    auto* sheep = static_cast<ASheep*>(registry->createGameObject(desc, at, &segment, std::string()));
    segment.addDynamicObject(sheep, true);
    segment.flushObjectQueues();
    return sheep;
}

logictest::Thing* addGrass(AWorldSegment& segment, glm::vec2 at)
{
    // Radius 10 and a soft static body, added to the static objects where goForGrass and the
    // teleport look for grass.
    auto* grass = new logictest::Thing(kGrassType, at, 10.0f, kStaticSoft);
    grass->m_body.height = 10.0f; // low: stepped over, no obstacle of the herd rule
    segment.addStaticObject(grass, true);
    return grass;
}

// The avatar's side of the protocol as a stand-in: answers each request as told and
// records what it gets.
class Toucher : public logictest::Mover {
public:
    // A Mover of the avatar's type. z is its height, which the "too high to adopt" case raises.
    Toucher(glm::vec2 at, float z = 0.0f)
        : Mover(kTypeIdAvatar, at)
    {
        setPosition({at.x, at.y, z});
    }
    // Records each request code. It answers yes to the pet, move and jump requests only when the
    // matching accept flag is set, and false to any other code.
    bool request(AGameObject* /*sender*/, int32_t code, int32_t /*argument*/) override
    {
        requests.push_back(code);
        return code == AvatarCode::kTakeMeAsPet ? acceptPet
            : code == AvatarCode::kMayIMoveYou  ? acceptMove
            : code == AvatarCode::kJumpFromMe   ? acceptJump
                                                : false;
    }
    bool acceptPet = true;
    bool acceptMove = true;
    bool acceptJump = true;
    std::vector<int32_t> requests;
};

// Sets the sender only for the duration of onMessage, then clears it so a later message does not
// see a stale sender.
void send(AWorldSegment& segment, AGameObject& to, int32_t code, AGameObject* sender)
{
    segment.setMessageSender(sender);
    to.onMessage(code);
    segment.setMessageSender(nullptr);
}

} // namespace

// [SECTION] Harness and record

// Gives every quad-tree node of the segment room for a sheep and its rear body: a
// lone sheep wanders about itself, so it keeps finding nodes it has not been in, and
// a node's list grows the first time something enters it.
void warmQuadTree(AWorldSegment& segment, float sheepRadius)
{
    // Two sheep of the given radius, plus a one-unit blocker in place of the rear body.
    logictest::Thing a(kTypeIdSheep, {0.0f, 0.0f}, sheepRadius);
    logictest::Thing b(kTypeIdSheep, {0.0f, 0.0f}, sheepRadius);
    logictest::Thing rear(kTypeIdBlocker, {0.0f, 0.0f}, 1.0f);
    logictest::Thing* things[] = {&a, &b, &rear};
    for (logictest::Thing* thing : things)
        segment.m_quadTree.insertObject(thing);
    const glm::vec4 rect = segment.m_rect;
    // Every 8 units across the whole rect, so each node has been entered by each of the three.
    for (float y = rect.y; y <= rect.w; y += 8.0f) {
        for (float x = rect.x; x <= rect.z; x += 8.0f) {
            for (logictest::Thing* thing : things) {
                thing->setPosition({x, y, 0.0f});
                segment.m_quadTree.updateObject(thing);
            }
        }
    }
    // Removed before returning: the Things are locals, so leaving them in the tree would leave
    // entries to destroyed objects.
    for (logictest::Thing* thing : things)
        segment.m_quadTree.removeObject(thing);
}

TEST(SheepHarness, passesTheObjectHarnessFromItsDescriptor)
{
    Services services;
    const AGameObjectDesc* desc = AObjectDescManager::instance()->getObjectDesc("sheep");
    ASSERT_NE(desc, nullptr);
    objectharness::HarnessOptions options;
    // 600 warm-up updates before 600 counted ones.
    options.warmUpSteps = 600;
    options.countedSteps = 600;
    objectharness::runObjectHarness(
        [desc](AWorldSegment& segment, glm::vec2 position, const std::string& name) {
            // The factory warms the quad tree with the new sheep's own aabb radius, and skips that
            // when creation fails.
            AGameObject* sheep = AObjectDescManager::instance()->createGameObject(desc, position, &segment, name);
            if (sheep != nullptr)
                warmQuadTree(segment, sheep->m_aabbRadius);
            return sheep;
        },
        [] { return static_cast<AGameObject*>(new ASheep()); }, objectharness::recordFor<ASheep>(), options);
}

TEST(SheepRecord, everyFieldRoundTripsWithAPath)
{
    Services services;
    Room room;
    // A path of two cells along x.
    std::vector<AVoronoiCell*> nodes;
    // Three points 512 apart along y = 256, each mapped to its nearest cell.
    for (glm::vec2 p : {glm::vec2(256.0f, 256.0f), glm::vec2(768.0f, 256.0f), glm::vec2(1280.0f, 256.0f)})
        nodes.push_back(room.segment.m_voronoiGraph.findNearestCell(p));
    ANamedPathGroup group;
    group.name = "meadow_walk";
    group.addPath("a", "b", {256.0f, 256.0f}, {1280.0f, 256.0f}, nodes);
    room.segment.m_namedPaths.emplace("meadow_walk", std::make_unique<ANamedPathGroup>(std::move(group)));

    ASheep* sheep = makeSheep(room.segment, {300.0f, 300.0f});
    sheep->setFollowPath("meadow_walk");
    ASSERT_EQ(sheep->currentState(), SheepState::kFollowPath);
    // Point index 2 is the last of the three points, and the record must keep it.
    sheep->m_pathCursor.m_pointIndex = 2;
    ASceneStringTable strings;
    // Filled with 0xCD so any bytes the writer leaves alone take part in the comparison with the
    // second record.
    std::vector<uint8_t> record(kSheepRecordSize, 0xCD);
    ASSERT_TRUE(sheep->serialize(record, strings));
    uint32_t graphics = 0;
    uint32_t path = 0;
    uint16_t pathIndex = 9;
    uint16_t nodeIndex = 9;
    // Fields are read with memcpy at their offsets because the byte buffer need not align them.
    // The string fields hold indices into the scene string table.
    std::memcpy(&graphics, &record[kSheepRecordGraphics], 4);
    std::memcpy(&path, &record[kSheepRecordPathName], 4);
    std::memcpy(&pathIndex, &record[kSheepRecordPathIndex], 2);
    std::memcpy(&nodeIndex, &record[kSheepRecordNodeIndex], 2);
    ASSERT_NE(strings.getString(graphics), nullptr);
    ASSERT_NE(strings.getString(path), nullptr);
    EXPECT_EQ(*strings.getString(graphics), "data/animations/sheep");
    EXPECT_EQ(*strings.getString(path), "meadow_walk");
    // The path index is 0 because the group holds only one path.
    EXPECT_EQ(pathIndex, 0);
    EXPECT_EQ(nodeIndex, 2);

    auto* restored = new ASheep();
    // The segment is set before deserialize because the path is looked up by name among the
    // segment's named paths. It is unset again before the delete.
    restored->setSegment(&room.segment);
    ASSERT_TRUE(restored->deserialize(record, strings));
    EXPECT_EQ(restored->currentState(), SheepState::kFollowPath);
    EXPECT_EQ(restored->m_pathCursor.m_path, sheep->m_pathCursor.m_path);
    EXPECT_EQ(restored->m_pathCursor.m_pointIndex, 2);
    EXPECT_EQ(restored->m_graphics, "data/animations/sheep");
    EXPECT_EQ(restored->m_scale, sheep->m_scale);
    EXPECT_EQ(restored->m_heading, sheep->m_heading);
    EXPECT_EQ(restored->m_spawnPoint, sheep->m_spawnPoint);
    EXPECT_EQ(restored->m_paletteRow, sheep->m_paletteRow);
    EXPECT_EQ(restored->m_baseRadius, sheep->m_baseRadius);
    std::vector<uint8_t> again(kSheepRecordSize, 0xCD);
    ASSERT_TRUE(restored->serialize(again, strings));
    // Serializing the restored sheep into a fresh 0xCD buffer must give identical bytes.
    EXPECT_EQ(again, record);
    restored->setSegment(nullptr);
    delete restored;
}

TEST(SheepRecord, damagedFieldsReadAsLoggedDefaults)
{
    Services services;
    Room room;
    ASheep* sheep = makeSheep(room.segment, {0.0f, 0.0f});
    ASceneStringTable strings;
    std::vector<uint8_t> good(kSheepRecordSize, 0);
    ASSERT_TRUE(sheep->serialize(good, strings));
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        const char* expectedState;
        bool expectError;
    };
    // Each case corrupts one 4-byte field. deserialize still succeeds, and the sheep rests, keeps
    // the default graphics and logs an error.
    const Case cases[] = {
        {"graphics index past the table", kSheepRecordGraphics, 9999, SheepState::kRest, true},
        {"path name past the table", kSheepRecordPathName, 9999, SheepState::kRest, true},
        {"path unknown to the scene", kSheepRecordPathName, 0xFFFF'FFFEu, SheepState::kRest, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> record = good;
        uint32_t value = c.value;
        // The marker value is replaced by the string-table index of "no_such_path". That is a
        // valid index naming a path the scene does not have.
        if (value == 0xFFFF'FFFEu)
            value = strings.getIndex("no_such_path");
        std::memcpy(&record[c.offset], &value, 4);
        ErrorLines errors;
        auto* restored = new ASheep();
        restored->setSegment(&room.segment);
        EXPECT_TRUE(restored->deserialize(record, strings));
        EXPECT_EQ(restored->currentState(), c.expectedState);
        EXPECT_EQ(restored->m_graphics, "data/animations/sheep");
        EXPECT_EQ(!errors.lines.empty(), c.expectError);
        restored->setSegment(nullptr);
        delete restored;
    }
    // A short record is refused.
    ErrorLines errors;
    ASheep blank;
    // Only the first 80 bytes: the record is refused with an error line.
    std::vector<uint8_t> shortRecord(good.begin(), good.begin() + 80);
    EXPECT_FALSE(blank.deserialize(shortRecord, strings));
    EXPECT_FALSE(errors.lines.empty());
}

TEST(SheepSetup, theSegmentsDrawMakesLambsAndSheepOfTheirSizes)
{
    Services services;
    bool sawLamb = false;
    bool sawSheep = false;
    const AGameObjectDesc* desc = AObjectDescManager::instance()->getObjectDesc("sheep");
    ASSERT_NE(desc, nullptr);
    // Each segment id gives a new draw of the size. Up to 199 ids are tried, stopping once both a
    // lamb and a sheep have been seen.
    for (int32_t id = 1; id < 200 && !(sawLamb && sawSheep); ++id) {
        AWorldSegment segment{id};
        segment.setRect({-1024.0f, -1024.0f, 1024.0f, 1024.0f});
        ASheep* sheep = makeSheep(segment, {0.0f, 0.0f});
        const float s = sheep->m_scale;
        SCOPED_TRACE(s);
        // Lambs fall in [0.6, 0.7) with a fixed water offset of -2.5. Grown sheep fall in [0.95,
        // 1.25) with an offset of 6 x scale, so a scale of 1.1 gives 6.6.
        if (s < 0.75f) {
            sawLamb = true;
            EXPECT_GE(s, 0.6f);
            EXPECT_LT(s, 0.7f);
            EXPECT_EQ(sheep->m_waterDepthOffset, -2.5f) << "lambs float higher";
        } else {
            sawSheep = true;
            EXPECT_GE(s, 0.95f);
            EXPECT_LT(s, 1.25f);
            EXPECT_FLOAT_EQ(sheep->m_waterDepthOffset, 6.0f * s);
        }
        // Collision and bounding radii both scale with the descriptor's values.
        EXPECT_FLOAT_EQ(sheep->m_body.radius, desc->m_collision.radius * s);
        EXPECT_FLOAT_EQ(sheep->m_aabbRadius, desc->m_aabbRadius * s);
        EXPECT_EQ(sheep->m_baseRadius, sheep->m_body.radius);
        ASSERT_NE(sheep->m_proxy, nullptr);
        EXPECT_EQ(sheep->m_proxy->getOwner(), sheep);
        // The rear body is a blocker owned by the sheep, in the same segment, with 0.7 of the
        // sheep's base radius.
        EXPECT_FLOAT_EQ(sheep->m_proxy->m_body.radius, 0.7f * sheep->m_baseRadius);
        EXPECT_EQ(sheep->m_proxy->m_typeId, kTypeIdBlocker);
        EXPECT_EQ(sheep->m_proxy->m_segment, &segment);
        EXPECT_EQ(sheep->m_typeId, kTypeIdSheep);
        EXPECT_EQ(sheep->currentState(), SheepState::kRest);
        // Cleared at the end of each id so the next segment starts empty.
        segment.clearObjects();
    }
    EXPECT_TRUE(sawLamb);
    EXPECT_TRUE(sawSheep);
}

// [SECTION] Messages and states

TEST(SheepMessages, touchesByStateOwnerDistanceAndBloat)
{
    Services services;
    struct Case {
        const char* what;
        const char* state;      // the state set up before the touch
        bool owned;
        glm::vec2 toucherAt;    // from the sheep at (0, 0)
        float toucherZ;
        bool bloatedLastFrame;
        bool acceptPet, acceptMove, acceptJump;
        bool grassFarAway;      // a teleport has somewhere to go
        const char* expectedState;
        bool expectOwner;
        int32_t expected143;    // messages 143 the toucher gets
    };
    // An avatar at 100 adopts, but one at 200 or 150 above does not. Touching an owned pet
    // teleports it with one message 143, only when far grass exists and the move is accepted. A
    // bloated sheep on its last frame is jumped from rather than adopted.
    const Case cases[] = {
        {"a near avatar adopts a free sheep", SheepState::kRest, false, {100, 0}, 0, false, true, true, true, true,
            SheepState::kPetGreet, true, 0},
        {"the avatar refuses the pet", SheepState::kRest, false, {100, 0}, 0, false, false, true, true, true,
            SheepState::kRest, false, 0},
        {"too far to adopt", SheepState::kRest, false, {200, 0}, 0, false, true, true, true, true,
            SheepState::kRest, false, 0},
        {"too high to adopt", SheepState::kRest, false, {100, 0}, 150, false, true, true, true, true,
            SheepState::kRest, false, 0},
        {"a pet touched again teleports", SheepState::kPet, true, {100, 0}, 0, false, true, true, true, true,
            SheepState::kPort, true, 1},
        {"a pet without a far grass stays", SheepState::kPet, true, {100, 0}, 0, false, true, true, true, false,
            SheepState::kPet, true, 0},
        {"the avatar's cooldown refuses the move", SheepState::kPet, true, {100, 0}, 0, false, true, false, true,
            true, SheepState::kPet, true, 0},
        {"a resting pet is not teleported", SheepState::kRest, true, {100, 0}, 0, false, true, true, true, true,
            SheepState::kRest, true, 0},
        {"a bloated sheep is jumped from", SheepState::kRest, false, {100, 0}, 0, true, true, true, true, true,
            SheepState::kBloatJump, false, 0},
        {"a refused jump does not pet either", SheepState::kRest, false, {100, 0}, 0, true, true, true, false, true,
            SheepState::kRest, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Room room;
        ASheep* sheep = makeSheep(room.segment, {0.0f, 0.0f});
        ASSERT_NE(sheep, nullptr);
        if (c.grassFarAway)
            addGrass(room.segment, {2000.0f, 0.0f});
        Toucher toucher(c.toucherAt, c.toucherZ);
        toucher.acceptPet = c.acceptPet;
        toucher.acceptMove = c.acceptMove;
        toucher.acceptJump = c.acceptJump;
        // The owner pointer goes to the local toucher and is cleared before the toucher goes out
        // of scope.
        if (c.owned)
            sheep->m_owner = &toucher;
        sheep->m_states.setCurrentState(c.state);
        // Puts the bloat animation on its last frame, the setup both jump cases need.
        if (c.bloatedLastFrame) {
            const int32_t frames = sheep->bloatFrameCount();
            ASSERT_GT(frames, 0) << "the bloat group";
            sheep->m_bloating = true;
            sheep->m_bloatCursor.frame = static_cast<uint16_t>(frames - 1);
        }
        send(room.segment, *sheep, AvatarCode::kTouch, &toucher);
        EXPECT_EQ(sheep->currentState(), c.expectedState);
        EXPECT_EQ(sheep->m_owner != nullptr, c.expectOwner);
        EXPECT_EQ(toucher.count(AvatarCode::kMayIMoveYou), c.expected143);
        // Compared as std::string, so the state text is compared rather than pointers.
        if (c.expectedState == std::string(SheepState::kPort)) {
            EXPECT_TRUE(sheep->isTeleporting());
            // The teleport sits on top of the pet state, which waits one level deep on the return
            // stack.
            EXPECT_EQ(sheep->m_states.getReturnStackDepth(), 1u) << "the pet state waits on the stack";
        }
        sheep->m_owner = nullptr;
        room.segment.clearObjects();
    }
}

TEST(SheepMessages, ownerLossPathRestartAndDyingSheep)
{
    Services services;
    struct Case {
        const char* what;
        const char* state;
        bool owned;
        int32_t code;
        const char* expectedState;
        bool expectOwner;
    };
    // Messages 140 and 256 end a pet and drop the owner, and 140 to an unowned sheep changes
    // nothing. A dying sheep ignores a freeze, a dead one ignores 140 and keeps its owner, and a
    // freeze from rest enters the freeze state.
    const Case cases[] = {
        {"140 ends a pet", SheepState::kPet, true, AvatarCode::kLeave, SheepState::kRest, false},
        {"256 ends a pet", SheepState::kPet, true, AvatarCode::kDeath, SheepState::kRest, false},
        {"140 to a sheep that is no pet", SheepState::kWalkGrass, false, AvatarCode::kLeave, SheepState::kWalkGrass,
            false},
        {"a dying sheep ignores a freeze", CreatureState::kDie, false, CreatureCode::kFreeze, CreatureState::kDie,
            false},
        {"a dead sheep ignores 140", CreatureState::kDead, true, AvatarCode::kLeave, CreatureState::kDead, true},
        {"a freeze pushes freeze", SheepState::kRest, false, CreatureCode::kFreeze, CreatureState::kFreeze, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Room room;
        ASheep* sheep = makeSheep(room.segment, {0.0f, 0.0f});
        Toucher owner({50.0f, 0.0f});
        if (c.owned)
            sheep->m_owner = &owner;
        sheep->m_states.setCurrentState(c.state);
        send(room.segment, *sheep, c.code, &owner);
        EXPECT_EQ(sheep->currentState(), c.expectedState);
        EXPECT_EQ(sheep->m_owner != nullptr, c.expectOwner);
        sheep->m_owner = nullptr;
        room.segment.clearObjects();
    }
}

TEST(SheepMessages, aSnakesExposureCountsHalf)
{
    Services services;
    // The spit a snake spits is what exposes a sheep in play: a real one hits it.
    struct Case {
        const char* what;
        uint16_t senderType; // 0: a real spit of the data set
        float factor;        // of the exposure sent
    };
    // Exposure from a snake or its spit is halved, while exposure from a wolf counts fully.
    const Case cases[] = {
        {"the snake's spit", 0, 0.5f},
        {"a snake", kTypeIdSnake, 0.5f},
        {"a wolf", kTypeIdWolf, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Room room;
        ASheep* sheep = makeSheep(room.segment, {0.0f, 0.0f});
        if (c.senderType == 0) {
            AGameObject* made =
                AObjectDescManager::instance()->createGameObjectByName("snakespit", {60.0f, 0.0f}, &room.segment, "");
            auto* spit = dynamic_cast<ASnakeSpit*>(made);
            ASSERT_NE(spit, nullptr);
            // One hit over kDt must add half of kSpitExposureRate times kDt, that is 0.5 x rate /
            // 60.
            spit->hitAnimal(sheep, kDt);
            EXPECT_FLOAT_EQ(sheep->m_exposure, c.factor * kSpitExposureRate * kDt);
            delete spit;
        } else {
            logictest::Mover sender(c.senderType, {100.0f, 0.0f});
            // The exposure value the message carries. At 1.0 the expected exposure equals the
            // factor.
            room.segment.m_messageValue = 1.0f;
            send(room.segment, *sheep, CreatureCode::kExposure, &sender);
            EXPECT_FLOAT_EQ(sheep->m_exposure, c.factor);
        }
        room.segment.clearObjects();
    }
}

TEST(SheepStates, entriesByGrassNearAndFar)
{
    Services services;
    struct Case {
        const char* what;
        std::vector<glm::vec2> grass;
        void (ASheep::*enter)();
        const char* expectedState;
    };
    // Rows without an enter method call goForGrass: grass 300 ahead is walked to, grass 3000 away
    // is teleported to, and no grass means rest. The other rows call their enter method directly.
    const Case cases[] = {
        {"grass ahead: walk to it", {{300, 0}}, nullptr, SheepState::kWalkGrass},
        {"only far grass: teleport", {{3000, 0}}, nullptr, SheepState::kPort},
        {"no grass: rest", {}, nullptr, SheepState::kRest},
        {"eat with grass under the nose", {{10, 0}}, &ASheep::enterEat, SheepState::kEat},
        {"bloat jump", {}, &ASheep::enterBloatJump, SheepState::kBloatJump},
        {"flee", {}, &ASheep::enterFlee, SheepState::kFlee},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Room room;
        ASheep* sheep = makeSheep(room.segment, {0.0f, 0.0f});
        // Heading 0 faces +x, so grass on the +x axis lies ahead.
        sheep->m_heading = 0.0f;
        for (glm::vec2 at : c.grass)
            addGrass(room.segment, at);
        if (c.enter != nullptr)
            (sheep->*c.enter)();
        else
            sheep->goForGrass();
        EXPECT_EQ(sheep->currentState(), c.expectedState);
        room.segment.clearObjects();
    }
}

TEST(SheepStates, aGrazingSheepWalksToTheGrassAndEatsIt)
{
    Services services;
    Room room;
    ASheep* sheep = makeSheep(room.segment, {0.0f, 0.0f});
    sheep->m_heading = 0.0f;
    logictest::Thing* grass = addGrass(room.segment, {250.0f, 0.0f});
    ASSERT_TRUE(sheep->goForGrass());
    bool ate = false;
    // Up to 30 seconds of full segment updates, stopping once the grass has received kDestroyed.
    for (int32_t i = 0; i < 60 * 30 && !ate; ++i) {
        room.segment.update(kDt);
        ate = grass->count(AvatarCode::kDestroyed) > 0;
    }
    EXPECT_TRUE(ate) << "the grass got message 2 from the sheep";
    ASSERT_FALSE(grass->senders.empty());
    EXPECT_EQ(grass->senders.back(), sheep);
}

// [SECTION] The same motion at any update rate

TEST(SheepMotion, sameMotionAt60120And144Hz)
{
    Services services;
    struct Motion {
        const char* what;
        std::function<void(ASheep&, Room&)> prepare;
        std::function<void(ASheep&, float)> step;
        std::function<float(const ASheep&)> measure;
        float tolerance;
    };
    // Each motion prepares a sheep, steps one method alone and reads one value. The 60 Hz result
    // is the reference, and 120 and 144 Hz must match it within the motion's tolerance.
    const Motion motions[] = {
        {"the neck settles while bloat-jumping",
            [](ASheep& s, Room&) {
                s.enterBloatJump();
                s.m_neckBend = 0.8f;
                s.m_speed = 0.0f;
            },
            [](ASheep& s, float dt) { s.stateBloatJump(dt); }, [](const ASheep& s) { return s.m_neckBend; }, 1e-4f},
        {"the greeting turns toward the owner",
            [](ASheep& s, Room&) {
                // Static so the owner outlives each run. The sheep's pointer to it is cleared
                // after every run.
                static Toucher owner({0.0f, 200.0f});
                s.m_owner = &owner;
                s.enterPetGreet();
                s.m_heading = 0.0f;
                s.m_neckBend = 0.0f;
            },
            [](ASheep& s, float dt) {
                const float keep = s.m_stateTime;
                s.statePetGreet(dt);
                // Whatever statePetGreet did to m_stateTime is replaced by the old value plus dt,
                // capped at 0.4. Every rate therefore sees the same clock for the whole second.
                s.m_stateTime = std::min(keep + dt, 0.4f); // stays greeting
            },
            [](const ASheep& s) { return s.m_heading; }, 2e-3f},
        {"the herd steering walks toward its target",
            [](ASheep& s, Room&) {
                // Full-speed herd steering toward (600, 400) from heading 0. The y position after
                // one second shows how far it turned, within 4 units.
                s.m_heading = 0.0f;
                s.m_target = {600.0f, 400.0f};
                s.m_maxSpeed = 246.0f;
                s.m_speed = 246.0f;
            },
            [](ASheep& s, float dt) { s.herdSteer(dt, 19.0f, SheepHerd::kGraze); },
            [](const ASheep& s) { return s.m_position.y; }, 4.0f},
        {"a sheep ahead slows the one behind",
            [](ASheep& s, Room&) {
                s.m_heading = 0.0f;
                s.m_speed = 200.0f;
            },
            [](ASheep& s, float dt) {
                // Static, and placed 50 ahead of the moving sheep on every step, so the contact
                // repeats each update.
                static ASheep ahead;
                ahead.m_typeId = kTypeIdSheep;
                ahead.m_position = s.m_position + glm::vec3(50.0f, 0.0f, 0.0f);
                s.canPassMovable(&ahead, dt);
            },
            [](const ASheep& s) { return s.m_speed; }, 1e-2f},
    };
    constexpr float kSeconds = 1.0f;
    for (const Motion& m : motions) {
        SCOPED_TRACE(m.what);
        float reference = 0.0f;
        for (float hz : {60.0f, 120.0f, 144.0f}) {
            SCOPED_TRACE(hz);
            // The same seed for each rate, so any random draw made by the motion repeats.
            seedRandom(7);
            Room room;
            ASheep* sheep = makeSheep(room.segment, {0.0f, 0.0f});
            m.prepare(*sheep, room);
            const float dt = 1.0f / hz;
            // lround gives 60, 120 and 144 steps for one second.
            const int32_t steps = static_cast<int32_t>(std::lround(kSeconds * hz));
            for (int32_t i = 0; i < steps; ++i)
                m.step(*sheep, dt);
            const float value = m.measure(*sheep);
            if (hz == 60.0f)
                reference = value;
            else
                EXPECT_NEAR(value, reference, m.tolerance);
            sheep->m_owner = nullptr;
            room.segment.clearObjects();
        }
    }
}

TEST(SheepMotion, theSwirlIsAsDenseAtAnyUpdateRate)
{
    Services services;
    int32_t reference = -1;
    for (float hz : {60.0f, 120.0f, 144.0f}) {
        SCOPED_TRACE(hz);
        Room room;
        // A pool of 4096 particles for the burst and the swirl to draw from.
        room.segment.m_particles.reset(4096);
        ASheep* sheep = makeSheep(room.segment, {0.0f, 0.0f});
        addGrass(room.segment, {3000.0f, 0.0f});
        ASSERT_TRUE(sheep->startTeleport());
        ASSERT_NE(sheep->m_burstEffect, nullptr);
        // Particles of the start burst, subtracted below so only the swirl is counted.
        const int32_t puffs = room.segment.m_particles.getActiveCount();
        const float dt = 1.0f / hz;
        const int32_t steps = static_cast<int32_t>(std::lround(1.0f * hz)); // one second of swirl, before the jump
        for (int32_t i = 0; i < steps; ++i)
            sheep->statePort(dt);
        // The 120 and 144 Hz counts may differ from the 60 Hz count by one through rounding.
        const int32_t swirls = room.segment.m_particles.getActiveCount() - puffs;
        if (reference < 0)
            reference = swirls;
        else
            EXPECT_NEAR(swirls, reference, 1);
        room.segment.clearObjects();
    }
    // At one particle per sixtieth of a second, one second gives 60.
    EXPECT_EQ(reference, 60) << "one swirl particle per 1/60 s in the first second";
}

// [SECTION] Teleport

TEST(SheepTeleport, aPetTeleportCarriesTheAvatarAndBloatedSheepButNoGrass)
{
    // The rig supplies a real avatar and its segment.
    avatartest::Rig rig;
    XKServiceScope<AObjectDescManager> registry;
    AWorldSegment& segment = rig.segment;
    rig.place({0.0f, 0.0f});
    ASheep* sheep = makeSheep(segment, {40.0f, 0.0f});
    // The sheep stands 40 ahead of the avatar and faces +x, away from it.
    sheep->m_heading = 0.0f; // the avatar stands 40 behind it
    addGrass(segment, {1500.0f, 300.0f}); // the one place to go
    // Near the start, each object must behave differently: grass that stays, a type-104 fern that
    // goes along, a slim sheep that stays and a bloating one that goes.
    logictest::Thing* nearGrass = addGrass(segment, {10.0f, 40.0f});
    auto* fern = new logictest::Thing(104, {20.0f, -40.0f}, 10.0f, kStaticSoft);
    segment.addStaticObject(fern, true);
    ASheep* slim = makeSheep(segment, {-40.0f, 60.0f});
    ASheep* bloating = makeSheep(segment, {-40.0f, -60.0f});
    bloating->m_bloating = true;

    // The avatar adopts the sheep, then touches it again once its cooldown is over.
    send(segment, *sheep, AvatarCode::kTouch, &rig.avatar);
    ASSERT_EQ(sheep->currentState(), SheepState::kPetGreet);
    ASSERT_EQ(rig.avatar.m_followers.size(), 1u);
    // After the greeting, the sheep is set to pet and both cooldowns are cleared. The avatar and
    // the sheep are put back 40 apart.
    sheep->m_states.setCurrentState(SheepState::kPet);
    sheep->m_cooldown = 0.0f;
    rig.avatar.m_requestCooldown = 0.0f;
    rig.avatar.m_position = {0.0f, 0.0f, rig.avatar.m_position.z};
    sheep->m_position.x = 40.0f;
    sheep->updateBounds();
    // updateBounds and refile make the quad tree hold the sheep's place before the second touch.
    sheep->refile();
    send(segment, *sheep, AvatarCode::kTouch, &rig.avatar);
    ASSERT_EQ(sheep->currentState(), SheepState::kPort);
    EXPECT_GT(rig.avatar.m_requestCooldown, 0.0f) << "message 143 set the avatar's cooldown";

    const glm::vec3 avatarBefore = rig.avatar.m_position;
    const glm::vec3 fernBefore = fern->m_position;
    const glm::vec3 slimBefore = slim->m_position;
    const glm::vec3 bloatingBefore = bloating->m_position;
    const glm::vec3 sheepBefore = sheep->m_position;
    // Step by step until the jump; the sheep holds still while swirling.
    for (int32_t i = 0; i < 200 && sheep->m_stateTime2 == 0.0f; ++i)
        sheep->statePort(kDt);
    // The swirl steps run until m_stateTime2 turns nonzero, at most 200 of them. It must then be
    // exactly 1, meaning one jump.
    ASSERT_EQ(sheep->m_stateTime2, 1.0f) << "jumped once";
    // The sheep's horizontal move. Everything carried must move by this same shift.
    const glm::vec2 shift = glm::vec2(sheep->m_position) - glm::vec2(sheepBefore);
    EXPECT_NEAR(glm::length(glm::vec2(sheep->m_position) - glm::vec2(1500.0f, 300.0f)), 0.0f, 1e-3f);
    EXPECT_NEAR(rig.avatar.m_position.x, avatarBefore.x + shift.x, 1e-3f);
    EXPECT_NEAR(rig.avatar.m_position.y, avatarBefore.y + shift.y, 1e-3f);
    EXPECT_NEAR(fern->m_position.x, fernBefore.x + shift.x, 1e-3f) << "plants of type 104 go along";
    EXPECT_EQ(nearGrass->m_position, glm::vec3(10.0f, 40.0f, 0.0f)) << "grass stays";
    EXPECT_EQ(slim->m_position, slimBefore) << "a slim sheep stays";
    EXPECT_NEAR(bloating->m_position.x, bloatingBefore.x + shift.x, 1e-3f) << "a bloating sheep goes along";
    // Message 7 reaches the grass left behind, exactly once.
    EXPECT_EQ(nearGrass->count(7), 1) << "the old place shakes";

    // The rest of the teleport: the sheep eats or goes on as afterEat chooses.
    for (int32_t i = 0; i < 120; ++i)
        sheep->statePort(kDt);
    // Two further seconds of steps must finish the teleport.
    EXPECT_FALSE(sheep->isTeleporting());
    sheep->m_owner = nullptr;
}

TEST(SheepTeleport, theAvatarLandsOnTheSheepsSpotWhenTheGroundDiffersTooMuch)
{
    avatartest::Rig rig;
    XKServiceScope<AObjectDescManager> registry;
    AWorldSegment& segment = rig.segment;
    rig.place({0.0f, 0.0f});
    ASheep* sheep = makeSheep(segment, {40.0f, 0.0f});
    sheep->m_heading = 0.0f;
    addGrass(segment, {1500.0f, 0.0f});
    // A cliff where the avatar would land: 200 above the ground by the sheep.
    for (float y = -300.0f; y <= -40.0f; y += 16.0f) {
        for (float x = 1300.0f; x <= 1700.0f; x += 16.0f) {
            if (AGroundPoint* p = segment.getGroundPoint(x, y))
                p->height = static_cast<int16_t>(avatartest::kGround + 200.0f);
        }
    }
    // The avatar is offset (-40, -150) from the sheep, so after a jump to (1500, 0) it would land
    // at (1460, -150), on the raised ground.
    rig.place({0.0f, -150.0f});
    // The owner is set directly, and startTeleport is called without a touch.
    sheep->m_owner = &rig.avatar;
    ASSERT_TRUE(sheep->startTeleport());
    for (int32_t i = 0; i < 200 && sheep->m_stateTime2 == 0.0f; ++i)
        sheep->statePort(kDt);
    // The avatar was 150 to the side of the point behind the sheep: within reach.
    EXPECT_EQ(glm::vec2(rig.avatar.m_position), glm::vec2(sheep->m_position));
    sheep->m_owner = nullptr;
}

TEST(SheepTeleport, theBushTakesOverFromARealTeleportingSheep)
{
    Services services;
    Room room;
    // A point area at (3000, 0), named as the bush's target.
    ANamedArea area;
    area.m_kind = kAreaPoint;
    area.m_centre = {3000.0f, 0.0f};
    area.m_name = "far_meadow";
    room.segment.addNamedArea(area);
    auto* bush = static_cast<ABushTeleport*>(AObjectDescManager::instance()->createGameObject(
        AObjectDescManager::instance()->getObjectDesc("bushteleport1"), {0.0f, 0.0f}, &room.segment, std::string()));
    ASSERT_NE(bush, nullptr);
    bush->m_target = "far_meadow";
    room.segment.addStaticObject(bush, true);
    ASheep* sheep = makeSheep(room.segment, {80.0f, 0.0f});
    // The far grass gives the sheep a teleport target. The grass at (80, 10) lies under its nose,
    // and the sheep eats it once the bush cancels its teleport.
    addGrass(room.segment, {2000.0f, 0.0f});
    addGrass(room.segment, {80.0f, 10.0f});
    Toucher toucher({40.0f, 0.0f});
    sheep->m_owner = &toucher;
    ASSERT_TRUE(sheep->startTeleport());
    ASSERT_TRUE(sheep->isTeleporting());
    toucher.acceptMove = false; // the avatar waits for its sheep
    send(room.segment, *bush, AvatarCode::kTouch, &toucher);
    EXPECT_FALSE(sheep->isTeleporting()) << "the bush cancelled the sheep's teleport";
    EXPECT_EQ(sheep->currentState(), SheepState::kEat);
    EXPECT_TRUE(bush->isTeleporting()) << "and carries the avatar itself";
    // Over the whole test the avatar receives exactly one request 143.
    EXPECT_EQ(toucher.count(AvatarCode::kMayIMoveYou), 1);
    sheep->m_owner = nullptr;
}

// [SECTION] Bloating

TEST(SheepBloat, swellsInWaterHoldsAndShrinks24SecondsAfterLeavingIt)
{
    Services services;
    Room room;
    ASheep* sheep = makeSheep(room.segment, {0.0f, 0.0f});
    ASSERT_GT(sheep->bloatFrameCount(), 3);
    // Switches the ground points every 16 units within 64 of the origin between medium water and
    // plain ground.
    auto setWater = [&](bool water) {
        for (float y = -64.0f; y <= 64.0f; y += 16.0f) {
            for (float x = -64.0f; x <= 64.0f; x += 16.0f) {
                if (AGroundPoint* p = room.segment.getGroundPoint(x, y))
                    p->kind = water ? kGroundWaterMedium : kGroundPlain;
            }
        }
    };
    // Each step updates the bloat and then places the rear body, whose radius follows the bloat.
    auto run = [&](float seconds) {
        // lround(seconds x 60) steps, so 0.9 s is 54 steps.
        const int32_t steps = static_cast<int32_t>(std::lround(seconds * 60.0f));
        for (int32_t i = 0; i < steps; ++i) {
            sheep->updateBloat(kDt);
            sheep->placeProxy();
        }
    };
    const float slim = sheep->m_proxy->m_body.radius;
    setWater(true);
    // 0.9 s in water is not enough. The next 0.2 s crosses the one-second mark.
    run(0.9f);
    EXPECT_FALSE(sheep->m_bloating) << "not yet: a second in water first";
    run(0.2f);
    EXPECT_TRUE(sheep->m_bloating);
    run(30.0f);
    EXPECT_TRUE(sheep->m_bloating) << "held while in water";
    EXPECT_TRUE(sheep->bloatOnLastFrame()) << "grows only until the animation ends";
    EXPECT_FLOAT_EQ(sheep->m_proxy->m_body.radius, sheep->proxyRadius());
    EXPECT_GT(sheep->m_proxy->m_body.radius, slim);
    setWater(false);
    // The sheep leaves the water for 20 s, dips in for one update, then stays out another 20 s.
    // That is short of 24 s since it last left, so it still bloats. Five more seconds make 25 s,
    // and bloating stops.
    run(20.0f);
    setWater(true);
    run(1.0f / 60.0f);
    setWater(false);
    run(20.0f);
    EXPECT_TRUE(sheep->m_bloating) << "re-entering the water stopped the 24 s clock";
    run(5.0f);
    EXPECT_FALSE(sheep->m_bloating);
    // Twenty more seconds let the shrink finish and the rear body return to its slim radius.
    run(20.0f);
    EXPECT_FALSE(sheep->m_bloated) << "shrunk back";
    EXPECT_FLOAT_EQ(sheep->m_proxy->m_body.radius, slim);
}

TEST(SheepBloat, theProxyCoversTheRearAndMovesBackAsItSwells)
{
    Services services;
    Room room;
    ASheep* sheep = makeSheep(room.segment, {0.0f, 0.0f});
    sheep->m_heading = 0.0f;
    sheep->m_neckBend = 0.0f;
    sheep->placeProxy();
    // With heading 0 and no neck bend, the rear sits 30 x scale behind the centre.
    EXPECT_NEAR(sheep->m_proxy->m_position.x, -30.0f * sheep->m_scale, 1e-3f);
    sheep->m_bloated = true;
    sheep->m_bloatCursor.frame = static_cast<uint16_t>(sheep->bloatFrameCount() / 2);
    sheep->placeProxy();
    // At half the bloat frames the rear moves back a further 36 x 0.5 = 18, to -48 x scale.
    EXPECT_NEAR(sheep->m_proxy->m_position.x, (-30.0f - 36.0f * 0.5f) * sheep->m_scale, 1e-3f);
    // The box's left edge lies one unit behind the rear body's position.
    EXPECT_EQ(sheep->m_proxy->m_box.minX, sheep->m_proxy->m_position.x - 1.0f);
    // Touching the rear touches the sheep.
    Toucher toucher({-60.0f, 0.0f});
    // A touch sent to the rear body reaches the sheep and starts the greeting.
    send(room.segment, *sheep->m_proxy, AvatarCode::kTouch, &toucher);
    EXPECT_EQ(sheep->currentState(), SheepState::kPetGreet);
    sheep->m_owner = nullptr;
}

TEST(SheepCollision, aSheepAheadCostsTheRearOne15PercentPerContact)
{
    Services services;
    Room room;
    ASheep* rear = makeSheep(room.segment, {0.0f, 0.0f});
    ASheep* front = makeSheep(room.segment, {60.0f, 0.0f});
    ASheep* side = makeSheep(room.segment, {0.0f, 60.0f});
    rear->m_heading = 0.0f;
    struct Case {
        const char* what;
        ASheep* other;
        float expected;
    };
    // A sheep 60 ahead on the heading costs 15 %, so 100 becomes 85. A sheep 60 to the side costs
    // nothing. Neither can be passed.
    const Case cases[] = {{"ahead", front, 85.0f}, {"beside", side, 100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Speed is reset to 100 before each case.
        rear->m_speed = 100.0f;
        EXPECT_FALSE(rear->canPassMovable(c.other, kDt));
        EXPECT_NEAR(rear->m_speed, c.expected, 1e-3f);
    }
}

TEST(SheepHerd, aNeighbourDeletedByItsRoomLeavesTheKeptNeighboursAtOnce)
{
    Services services;
    Room room;
    ASheep* sheep = makeSheep(room.segment, {0.0f, 0.0f});
    ASheep* other = makeSheep(room.segment, {90.0f, 0.0f});
    // Ten updates so the sheep looks up its neighbours and keeps the other one, 90 away.
    for (int32_t i = 0; i < 10; ++i)
        room.segment.update(kDt);
    ASSERT_NE(std::find(sheep->m_neighbours.begin(), sheep->m_neighbours.end(), other), sheep->m_neighbours.end())
        << "the sheep keeps the other as a neighbour";
    sheep->m_neighbourTimer = 2.0f; // the list was just looked up
    // Kept only for comparison. It is not dereferenced after the removal.
    const AGameObject* gone = other;
    room.segment.removeDynamicObject(other);
    // The kept list is meant to last seconds; the deleted sheep must not stay in it
    // (the herd rule reads the position of each neighbour on every update).
    for (int32_t i = 0; i < 10; ++i) {
        room.segment.update(kDt);
        EXPECT_EQ(std::find(sheep->m_neighbours.begin(), sheep->m_neighbours.end(), gone), sheep->m_neighbours.end());
    }
}

// [SECTION] Paths and death

TEST(SheepPath, cvPathFollowsAKnownPathAndIgnoresAnUnknownOneWithALine)
{
    Services services;
    Room room;
    std::vector<AVoronoiCell*> nodes;
    // Seven cells 512 apart along y = 256, from x 256 to 3328.
    for (int32_t i = 0; i < 7; ++i)
        nodes.push_back(room.segment.m_voronoiGraph.findNearestCell({256.0f + 512.0f * static_cast<float>(i), 256.0f}));
    auto group = std::make_unique<ANamedPathGroup>();
    group->name = "drove";
    group->addPath("a", "b", {256.0f, 256.0f}, {3328.0f, 256.0f}, nodes);
    room.segment.m_namedPaths.emplace("drove", std::move(group));
    struct Case {
        const char* what;
        const char* path;
        const char* expectedState;
        size_t expectedLines;
    };
    // A known path is followed without an error line. An unknown name gives rest with one error
    // line, and an empty name gives rest with none.
    const Case cases[] = {
        {"a known path", "drove", SheepState::kFollowPath, 0},
        {"an unknown path", "nowhere", SheepState::kRest, 1},
        {"no path", "", SheepState::kRest, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sheep for each case, 500 to the left of the path's start.
        ASheep* sheep = makeSheep(room.segment, {-500.0f, 0.0f});
        XKKeyValueMap args;
        args.setValue("cv_path", c.path);
        ErrorLines errors;
        sheep->parseExtraArg(args);
        EXPECT_EQ(sheep->currentState(), c.expectedState);
        EXPECT_EQ(errors.lines.size(), c.expectedLines);
        if (c.expectedState == std::string(SheepState::kFollowPath)) {
            // Message 256 takes it back to the path's first cell, owner or not.
            send(room.segment, *sheep, AvatarCode::kDeath, nullptr);
            EXPECT_TRUE(nodes.front()->containsPoint(glm::vec2(sheep->m_position)));
            EXPECT_EQ(sheep->currentState(), SheepState::kFollowPath);
            // It walks the path along (and starts it again at its end).
            float farthest = sheep->m_position.x;
            // Ten seconds of updates. The farthest x reached must pass 1500.
            for (int32_t i = 0; i < 60 * 10; ++i) {
                sheep->update(kDt);
                farthest = std::max(farthest, sheep->m_position.x);
            }
            EXPECT_GT(farthest, 1500.0f);
        }
    }
}

TEST(SheepDeath, aDyingSheepLeavesAFernAndGoesWithItsRearBody)
{
    Services services;
    Room room;
    ASheep* sheep = makeSheep(room.segment, {100.0f, 100.0f});
    ASheepProxy* proxy = sheep->m_proxy;
    // Retained so the proxy can still be read after the sheep's removal. release returns true for
    // the last reference, and only then is it deleted.
    proxy->retain(); // looked at after the sheep has gone
    send(room.segment, *sheep, CreatureCode::kDie, nullptr);
    EXPECT_EQ(sheep->currentState(), CreatureState::kDie);
    seedRandom(3); // the fern, not the pyramid (0.7 % of deaths)
    // Thirty updates, then a flush, so the fern is added and the removals are carried out.
    for (int32_t i = 0; i < 30; ++i)
        room.segment.update(kDt);
    room.segment.flushObjectQueues();
    // The fern is a type-104 object within 5 of the sheep's spot.
    EXPECT_NE(room.segment.findNearestObjectOfType({100.0f, 100.0f}, 5.0f, 104), nullptr) << "a fern";
    EXPECT_NE(proxy->m_flags & kObjectFlagRemoved, 0u) << "the rear body left with the sheep";
    EXPECT_EQ(proxy->getOwner(), nullptr);
    if (proxy->release())
        delete proxy;
}
