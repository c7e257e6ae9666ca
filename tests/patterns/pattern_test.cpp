// The pattern base: its arguments, the figure it lays out of a layout (scaled, turned
// and mirrored with the scene, or taken as it stands), the blockers, the strokes
// drawn step by step, the pattern part of the save record with its node and edge
// texts, and what the scene's music and the tutorial ask of the patterns near the
// avatar.
#include "patterns/pattern.h"

#include "core/key_value_map.h"
#include "core/service.h"
#include "gameflow/audio_surroundings.h"
#include "objects/moving_object.h"
#include "objects/object_desc_manager.h"
#include "patterns/complex_pattern.h"
#include "patterns/pattern_layout.h"
#include "patterns/support/pattern_rooms.h"
#include "segment/support/segment_ground.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kGround = 25.0f;

// A scene of flat ground, 4096 units across.
struct FlatScene {
    FlatScene()
    {
        segment.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
        segmenttest::fillFlatGround(segment, 8, 8, 512.0f, 64, kGround);
    }
    AWorldSegment segment{77};
};

// Counts the messages it gets; its body reaches every stamp of the strokes tested.
class Listener : public AGameObject {
public:
    explicit Listener(float reach)
    {
        m_body.radius = reach;
        m_aabbRadius = reach;
        m_agot = kAgotDynamic;
        updateBounds();
    }
    void onMessage(int32_t code) override
    {
        codes.push_back(code);
        senders.push_back(m_segment->getMessageSender());
        if (m_segment->getMessageSender() != nullptr)
            at.push_back(glm::vec2(m_segment->getMessageSender()->m_position));
    }
    std::vector<int32_t> codes;
    std::vector<AGameObject*> senders;
    std::vector<glm::vec2> at;
};

XKKeyValueMap argsOf(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    XKKeyValueMap map;
    for (const auto& [key, value] : pairs)
        map.setValue(key, value);
    map.addSourceFile("test.lvl");
    return map;
}

uint32_t u32At(const std::vector<uint8_t>& record, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, record.data() + offset, sizeof(value));
    return value;
}

APatternStroke strokeOf(glm::vec2 from, glm::vec2 to, int32_t steps)
{
    APatternStroke stroke;
    stroke.fromX = from.x;
    stroke.fromY = from.y;
    stroke.toX = to.x;
    stroke.toY = to.y;
    stroke.steps = steps;
    stroke.groundKind = kGroundPattern2;
    stroke.radius = 25.0f;
    return stroke;
}

} // namespace

TEST(Pattern, readsItsArguments)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> args;
        int32_t difficulty;
        const char* action;
        bool solv;
        bool logged;
    };
    const Case cases[] = {
        {{{"d", "3"}, {"a", "clear_path(a,b)"}, {"solv", "1"}}, 3, "clear_path(a,b)", true, false},
        {{{"solv", "2"}}, 0, "", false, false},
        {{}, 0, "", false, false},
        {{{"d", "hard"}, {"solv", "yes"}}, 0, "", false, true},
        {{{"d", "-2"}, {"solv", "0"}}, -2, "", false, false},
    };
    for (const Case& c : cases) {
        fixtures::clearErrorLog();
        APattern pattern;
        pattern.parseExtraArg(argsOf(c.args));
        EXPECT_EQ(pattern.m_difficulty, c.difficulty);
        EXPECT_EQ(pattern.m_actionName, c.action);
        EXPECT_EQ(pattern.m_solv, c.solv);
        EXPECT_EQ(fixtures::countInErrorLog("test.lvl") > 0, c.logged) << fixtures::errorLog();
    }
}

TEST(Pattern, laysOutAFileLayoutWithTheSceneAndAnExternalOneAsItStands)
{
    APatternLayout layout;
    layout.addLocation("node", {1.0f, 0.0f}, 2);
    layout.addLocation("bend", {0.0f, 0.0f}, 0);
    layout.addPath("bend", "node");
    struct Case {
        bool swap, flipX, flipY, external;
        glm::vec2 node;
        glm::vec2 bend;
    };
    const Case cases[] = {
        {false, false, false, false, {100.0f, 230.0f}, {100.0f, 200.0f}},
        {true, false, false, false, {130.0f, 200.0f}, {100.0f, 200.0f}},
        {true, true, false, false, {70.0f, 200.0f}, {100.0f, 200.0f}},
        {false, false, true, false, {100.0f, 170.0f}, {100.0f, 200.0f}},
        {true, true, true, true, {1.0f, 0.0f}, {0.0f, 0.0f}},
    };
    FlatScene scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.swap) + std::to_string(c.flipX) + std::to_string(c.flipY) +
            std::to_string(c.external));
        scene.segment.m_swapXY = c.swap;
        scene.segment.m_flipX = c.flipX;
        scene.segment.m_flipY = c.flipY;
        APattern pattern;
        pattern.setSegment(&scene.segment);
        pattern.m_position = {100.0f, 200.0f, kGround};
        pattern.createLayout(&layout, c.external ? 0.0f : 1.5707964f, c.external);
        ASSERT_EQ(pattern.m_nodes.size(), 2u);
        EXPECT_EQ(pattern.m_nodes[0].kind, 2);
        EXPECT_NEAR(pattern.m_nodes[0].x, c.node.x, 1e-3f);
        EXPECT_NEAR(pattern.m_nodes[0].y, c.node.y, 1e-3f);
        EXPECT_NEAR(pattern.m_nodes[1].x, c.bend.x, 1e-3f);
        EXPECT_NEAR(pattern.m_nodes[1].y, c.bend.y, 1e-3f);
        ASSERT_EQ(pattern.m_edges.size(), 1u);
        const APatternEdge& edge = pattern.m_edges[0];
        EXPECT_EQ(edge.startIndex, 1);
        EXPECT_EQ(edge.endIndex, 0);
        EXPECT_EQ(edge.startX, pattern.m_nodes[1].x);
        EXPECT_EQ(edge.endY, pattern.m_nodes[0].y);
    }

    fixtures::clearErrorLog();
    APattern none;
    none.createLayout(nullptr, 0.0f, false);
    EXPECT_TRUE(none.m_nodes.empty());
    EXPECT_EQ(fixtures::countInErrorLog("Failed to create large pattern layout, metaDesc was NULL"), 1);
}

// A stroke stamps 700 steps a second; its end point only when a frame's limit
// reaches it; a stroke of no steps is dropped without a stamp (its fraction would
// divide by zero). Every stamp paints the ground and pushes what it reaches, with
// the pattern as the sender standing at the stamp.
TEST(Pattern, strokesStampTheirStepsFrameByFrame)
{
    struct Case {
        const char* about;
        int32_t steps;
        std::vector<float> frames; // dt of each update
        size_t stamps;
        size_t strokesLeft;
    };
    const Case cases[] = {
        {"ten steps in one frame", 10, {1.0f / 60.0f}, 11, 0},
        {"a frame that stops one short of the end", 100, {99.4f / 700.0f}, 100, 0},
        {"a long stroke over three frames", 1400, {0.0215f, 0.0215f, 0.0215f}, 46, 1},
        {"no steps", 0, {1.0f / 60.0f}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        FlatScene scene;
        auto* listener = new Listener(5000.0f);
        scene.segment.addObject(listener, true);
        APattern pattern;
        pattern.setSegment(&scene.segment);
        pattern.m_position = {-900.0f, -900.0f, kGround};
        const glm::vec2 from{0.0f, 0.0f};
        const glm::vec2 to{2.0f * static_cast<float>(c.steps), 0.0f};
        pattern.m_strokes.push_back(strokeOf(from, to, c.steps));
        for (const float dt : c.frames)
            pattern.updateEdges(dt);
        EXPECT_EQ(listener->codes.size(), c.stamps);
        EXPECT_EQ(pattern.m_strokes.size(), c.strokesLeft);
        for (size_t i = 0; i < listener->codes.size(); ++i) {
            EXPECT_EQ(listener->codes[i], kPatternMessagePush);
            EXPECT_EQ(listener->senders[i], &pattern);
            EXPECT_FLOAT_EQ(listener->at[i].x, 2.0f * static_cast<float>(i)) << "the sender stands at the stamp";
        }
        EXPECT_EQ(pattern.m_position, glm::vec3(-900.0f, -900.0f, kGround)) << "the pattern went back";
        if (c.stamps > 0) {
            const AGroundPoint* ground = scene.segment.getGroundPoint(from.x, from.y);
            ASSERT_NE(ground, nullptr);
            EXPECT_EQ(ground->kind, kGroundPattern2);
        }
    }
}

// A blocker is an "object_blocker" in the scene's static list; without that
// descriptor the pattern logs and places nothing instead of using a null object.
TEST(Pattern, placesBlockersOnlyWhenTheirDescriptorExists)
{
    FlatScene scene;
    APattern pattern;
    pattern.setSegment(&scene.segment);
    {
        XKServiceScope<AObjectDescManager> registry;
        AGameObject* blocker = pattern.createBlockers({300.0f, 40.0f}, 170.0f);
        ASSERT_NE(blocker, nullptr);
        EXPECT_EQ(blocker->m_body.radius, 170.0f);
        EXPECT_GE(blocker->m_aabbRadius, 170.0f);
        EXPECT_EQ(blocker->getRetainCount(), 1);
        EXPECT_EQ(scene.segment.getStaticObjects().size(), 1u);
    }
    for (const bool withRegistry : {false, true}) {
        std::unique_ptr<XKServiceScope<AObjectDescManager>> registry;
        if (withRegistry) {
            fixtures::writeText("no_blockers/stone.ohh", "class=AStone\n");
            registry = std::make_unique<XKServiceScope<AObjectDescManager>>("no_blockers/");
        }
        fixtures::clearErrorLog();
        EXPECT_EQ(pattern.createBlockers({0.0f, 0.0f}, 50.0f), nullptr);
        EXPECT_EQ(fixtures::countInErrorLog("Pattern blocker \"object_blocker\" could not be made"), 1)
            << fixtures::errorLog();
        EXPECT_EQ(scene.segment.getStaticObjects().size(), 1u);
    }
}

// The data set's blocker only keeps scenery off: the avatar must walk into a stones
// node to kick its stones off the disc, up to a pyramid to touch it and into a
// sphere's trigger, all of which stand inside a blocker. A mover inside one (here in
// the disc of a kind-1 node, within its clearer of radius 170) is not pushed out.
TEST(Pattern, blockersOfTheDataSetLetMoversThrough)
{
    FlatScene scene;
    APattern pattern;
    pattern.setSegment(&scene.segment);
    XKServiceScope<AObjectDescManager> registry;
    ASSERT_NE(pattern.createBlockers({0.0f, 0.0f}, 170.0f), nullptr);
    auto* mover = new AMovingObject();
    mover->m_aabbRadius = 23.0f;
    mover->m_body.radius = 23.0f;
    mover->m_body.height = 100.0f;
    mover->m_body.kind = kMovable;
    mover->m_speed = 440.0f;
    mover->setSegment(&scene.segment);
    mover->setPosition({60.0f, 0.0f, kGround});
    scene.segment.addDynamicObject(mover, true);
    EXPECT_FALSE(mover->moveAndCollide(1.0f / 60.0f, 0.01f, {-1.0f, 0.0f}, true, nullptr));
    EXPECT_EQ(mover->m_position, glm::vec3(60.0f, 0.0f, kGround)) << "pushed out of the blocker";
}

// [SECTION] The save record

TEST(Pattern, writesItsPartOfTheRecordWithNodeAndEdgeTexts)
{
    APattern pattern;
    pattern.m_nodes = {{1, 12.5f, -3.25f, true, 2.7f}, {0, 0.0f, 100.0f, false, 0.0f}};
    pattern.m_edges = {{0, 1, 12.5f, -3.25f, 0.0f, 100.0f}};
    pattern.m_difficulty = 4;
    pattern.m_actionName = "clear_path(a,b)";
    pattern.m_solved = true;
    pattern.m_solv = true;
    EXPECT_EQ(pattern.makeNodesText(), "1,12.500000,-3.250000,1,2:0,0.000000,100.000000,0,0");
    EXPECT_EQ(pattern.makeEdgesText(), "0,1");

    ASceneStringTable strings;
    std::vector<uint8_t> record(kPatternRecordSize, 0xCD);
    ASSERT_TRUE(pattern.serialize(record, strings));
    EXPECT_EQ(*strings.getString(u32At(record, 52)), pattern.makeNodesText());
    EXPECT_EQ(*strings.getString(u32At(record, 56)), "0,1");
    EXPECT_EQ(u32At(record, 60), 4u);
    EXPECT_EQ(*strings.getString(u32At(record, 64)), "clear_path(a,b)");
    EXPECT_EQ(record[68], 1);
    EXPECT_EQ(record[69], 0);
    EXPECT_EQ(record[70], 1);
    EXPECT_EQ(record[71], 0);

    APattern restored;
    ASSERT_TRUE(restored.deserialize(record, strings));
    ASSERT_EQ(restored.m_nodes.size(), 2u);
    EXPECT_EQ(restored.m_nodes[0].hits, 2.0f) << "hits are whole reports";
    EXPECT_EQ(restored.m_nodes[0].x, 12.5f);
    EXPECT_TRUE(restored.m_nodes[0].done);
    ASSERT_EQ(restored.m_edges.size(), 1u);
    EXPECT_EQ(restored.m_edges[0].endY, 100.0f);
    EXPECT_EQ(restored.m_actionName, "clear_path(a,b)");
    EXPECT_TRUE(restored.m_solved);
    EXPECT_FALSE(restored.m_finished);
    std::vector<uint8_t> again(kPatternRecordSize, 0);
    ASSERT_TRUE(restored.serialize(again, strings));
    EXPECT_EQ(again, record);

    std::vector<uint8_t> tooShort(kPatternRecordSize - 1, 0);
    EXPECT_FALSE(pattern.serialize(tooShort, strings));
    EXPECT_FALSE(restored.deserialize(tooShort, strings));
}

// A saved text is outside input: entries that do not read, and edges naming a node
// that is not there, are skipped with one line; the rest comes back.
TEST(Pattern, restoresOnlyTheEntriesOfItsTextsThatRead)
{
    struct Case {
        const char* nodes;
        const char* edges;
        size_t nodeCount;
        size_t edgeCount;
        bool logged;
    };
    const Case cases[] = {
        {"", "", 0, 0, false},
        {"", "0,1", 0, 0, true},
        {"1,0,0,0,0", "0,0:", 1, 1, false},
        {"1,0,0,0,0:0,5,5,1,3:", "0,1:1,0:", 2, 2, false},
        {"1,0,0,0,0,extra", "0,0,extra", 1, 1, false},
        {"1,0,0,0:2,1,1,0,0", "", 1, 0, true},
        {"x,0,0,0,0:1,0,nan,0,0:1,1e30,0,0,0:1,,0,0,0", "", 0, 0, true},
        {"1,0,0,0,0:1,5,5,0,0", "0,7:-1,0:1,:0,1", 2, 1, true},
        {"1,0,0,0,0", "1,0", 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nodes) + " / " + c.edges);
        ASceneStringTable strings;
        std::vector<uint8_t> record(kPatternRecordSize, 0);
        APattern source;
        ASSERT_TRUE(source.serialize(record, strings));
        const uint32_t nodes = strings.getIndex(c.nodes);
        const uint32_t edges = strings.getIndex(c.edges);
        std::memcpy(record.data() + 52, &nodes, 4);
        std::memcpy(record.data() + 56, &edges, 4);
        fixtures::clearErrorLog();
        APattern restored;
        ASSERT_TRUE(restored.deserialize(record, strings));
        EXPECT_EQ(restored.m_nodes.size(), c.nodeCount);
        EXPECT_EQ(restored.m_edges.size(), c.edgeCount);
        for (const APatternEdge& edge : restored.m_edges) {
            EXPECT_LT(static_cast<size_t>(edge.startIndex), restored.m_nodes.size());
            EXPECT_LT(static_cast<size_t>(edge.endIndex), restored.m_nodes.size());
        }
        EXPECT_EQ(fixtures::countInErrorLog("Pattern record"), c.logged ? 1 : 0) << fixtures::errorLog();
    }

    // Indices the string table does not hold read as empty texts.
    ASceneStringTable strings;
    std::vector<uint8_t> record(kPatternRecordSize, 0);
    APattern source;
    source.m_nodes = {{1, 0, 0, false, 0}};
    ASSERT_TRUE(source.serialize(record, strings));
    const uint32_t far = 9999;
    std::memcpy(record.data() + 52, &far, 4);
    std::memcpy(record.data() + 64, &far, 4);
    APattern restored;
    ASSERT_TRUE(restored.deserialize(record, strings));
    EXPECT_TRUE(restored.m_nodes.empty());
    EXPECT_EQ(restored.m_actionName, "");
}

// A saved node lies in its scene: its figure was laid out around a place in the
// room. One beyond the scene's rectangle by more than a figure reaches comes only
// from a damaged or crafted cache, and would have the figure stamp ground and place
// objects along edges of any length: the whole file is refused, with one line naming
// it. A node within a figure's reach reads back.
TEST(Pattern, aSavedNodeBeyondItsSceneRefusesTheSceneCacheFile)
{
    patternrooms::GameServices services;
    struct Room {
        const char* file;
        int32_t classId;
    };
    const Room rooms[] = {
        {"data/world/world1_1_deer/01_normal/04/deer_cross_stones.lvl", kClassIdAPatternStones},
        {"data/world/master/m_path_reeds.lvl", kClassIdAPatternDestroy},
        {"data/world/master/m_minor_lilies.lvl", kClassIdAPatternWater},
    };
    struct Case {
        const char* about;
        float beyondRect; // units beyond the scene's right edge, 0 for 1e7 out
        bool refused;
    };
    const Case cases[] = {
        {"a node ten million units out", 0.0f, true},
        {"a node just beyond a figure's reach", kMaxFigureReach + 10.0f, true},
        {"a node within a figure's reach", kMaxFigureReach - 10.0f, false},
    };
    for (const Room& room : rooms) {
        auto segment = patternrooms::buildRoom(room.file, 4242);
        ASSERT_NE(segment, nullptr);
        segment->update(patternrooms::kStep);
        const std::vector<APattern*> patterns = patternrooms::objectsOf<APattern>(*segment);
        ASSERT_EQ(patterns.size(), 1u) << room.file;
        const APatternNode kept = patterns.front()->m_nodes.front();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << room.file << ": " << c.about);
            APatternNode& node = patterns.front()->m_nodes.front();
            node.x = c.beyondRect > 0.0f ? segment->m_rect.z + c.beyondRect : 1.0e7f;
            segment->prepareForSave();
            std::string bytes;
            ASSERT_TRUE(serializeWSToBytes(*segment, bytes));
            fixtures::clearErrorLog();
            const std::unique_ptr<AWorldSegment> back(
                deserializeWSFromBytes(bytes, "z", "test", room.file, "refused.srz"));
            EXPECT_EQ(back == nullptr, c.refused);
            const std::string line = "Damaged object chunk in refused.srz: classId " + std::to_string(room.classId)
                + ", a pattern node lies outside the scene";
            EXPECT_EQ(fixtures::countInErrorLog(line), c.refused ? 1 : 0) << fixtures::errorLog();
            if (back != nullptr) {
                const std::vector<APattern*> read = patternrooms::objectsOf<APattern>(*back);
                ASSERT_EQ(read.size(), 1u);
                EXPECT_EQ(read.front()->m_nodes.front().x, node.x);
            }
            node = kept;
        }
    }
}

// [SECTION] What the music asks

TEST(Pattern, theSceneHearsUnsolvedPatternsWithin3000Units)
{
    XKServiceScope<AObjectDescManager> registry;
    struct Case {
        const char* about;
        const char* desc;
        float distance;
        bool solved;
        bool simple;
        bool heard;
    };
    const Case cases[] = {
        {"an open stones pattern", "patternstones1", 2500.0f, false, false, true},
        {"a solved stones pattern", "patternstones1", 100.0f, true, false, false},
        {"an open stones pattern too far", "patternstones1", 3500.0f, false, false, false},
        {"an open large complex pattern", "patterncomplex1", 2900.0f, false, false, true},
        {"a complete complex pattern", "patterncomplex1", 10.0f, true, false, false},
        {"a simple complex pattern", "patterncomplex1", 10.0f, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        AWorldSegment segment(5);
        segment.setRect({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
        AGameObject* object = registry->createGameObjectByName(c.desc, {c.distance, 0.0f}, &segment, "p");
        ASSERT_NE(object, nullptr);
        if (auto* ground = dynamic_cast<APattern*>(object))
            ground->m_solved = c.solved;
        if (auto* complex = dynamic_cast<AComplexPattern*>(object)) {
            complex->m_complete = c.solved;
            complex->m_simple = c.simple;
        }
        // The tutorial's hint points at a simple complex pattern that is not complete.
        EXPECT_EQ(isOpenSimplePattern(*object), c.simple && !c.solved);
        segment.addObject(object, true);
        EXPECT_EQ(segment.isUnsolvedPatternNear({0.0f, 0.0f}), c.heard);
        EXPECT_EQ(ASegmentMusicSurroundings(segment).isUnsolvedPatternNear({0.0f, 0.0f}), c.heard);
    }
}
