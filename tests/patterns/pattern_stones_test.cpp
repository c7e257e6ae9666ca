// The stones pattern: the rooms of the data set that hold one build its figure (from
// the bag, by group index, from the level's own layout) with pattern ground, stones
// that take the pattern as theirs and open cells; the report rules and thresholds;
// the bash, the strokes and the solve; the gathering that hands the action script
// over once; a headless solve by kicking the stones off their nodes whose state
// survives the scene cache and, through the slot's solved scenes, a save and load;
// and the object harness with the class's own record.
#include "objects/support/object_harness.h"

#include "core/key_value_map.h"
#include "core/service.h"
#include "objects/action_cmd_registry.h"
#include "objects/action_parser.h"
#include "objects/object_desc_manager.h"
#include "patterns/pattern_mgr.h"
#include "patterns/pattern_stones.h"
#include "patterns/support/pattern_rooms.h"
#include "render/resource_mgr.h"
#include "scenery/stone_pattern.h"
#include "segment/object_pool_cache.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_fixtures.h"
#include "streaming/save_slot_manager.h"
#include "streaming/scene_cache.h"
#include "support/image_folder_fixtures.h"
#include "support/test_files.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr const char* kBagRoom = "data/world/world1_1_deer/02_minor/deer_minor_stones.lvl";
constexpr const char* kIndexRoom = "data/world/master/m_minor_stones.lvl";
constexpr const char* kExternalRoom = "data/world/world1_1_deer/01_normal/04/deer_cross_stones.lvl";

// The game's services over the data set.
struct GameServices {
    GameServices()
    {
        fixtures::defineEngineLayers(*resources);
        patterns->loadAll();
    }
    XKServiceScope<XKResourceMgr> resources;
    XKServiceScope<AObjectDescManager> descriptors;
    XKServiceScope<AObjectPoolCache> pools;
    XKServiceScope<APatternMgr> patterns;
    XKServiceScope<AActionCmdRegistry> actions;
};

std::unique_ptr<AWorldSegment> buildRoom(const std::string& file, int32_t seed)
{
    return std::unique_ptr<AWorldSegment>(createWorldSegment("test", file, seed, 0, false, 0, nullptr));
}

APatternStones* findPattern(const AWorldSegment& segment)
{
    for (AGameObject* object : segment.getDynamicObjects().objects()) {
        if (auto* pattern = dynamic_cast<APatternStones*>(object))
            return pattern;
    }
    return nullptr;
}

std::vector<AStonePattern*> stonesOf(const AWorldSegment& segment)
{
    std::vector<AStonePattern*> stones;
    for (AGameObject* object : segment.getStaticObjects().objects()) {
        if (auto* stone = dynamic_cast<AStonePattern*>(object))
            stones.push_back(stone);
    }
    return stones;
}

uint8_t groundKindAt(const AWorldSegment& segment, glm::vec2 p)
{
    const AGroundPoint* ground = segment.getGroundPoint(p.x, p.y);
    return ground != nullptr ? ground->kind : 255;
}

glm::vec2 at(const APatternNode& node)
{
    return {node.x, node.y};
}

bool isStoneRolling(const AWorldSegment& segment)
{
    for (AStonePattern* stone : stonesOf(segment)) {
        if (stone->isRolling())
            return true;
    }
    return false;
}

// Kicks every stone that still lies on unlit pattern ground near an open node
// outward, as hard as a kick from right beside it, and lets the stones roll out.
void kickStonesOfOpenNodes(AWorldSegment& segment, const APatternStones& pattern, size_t onlyNode = SIZE_MAX)
{
    for (AStonePattern* stone : stonesOf(segment)) {
        if (stone->isOffMarkedGround())
            continue;
        for (size_t i = 0; i < pattern.m_nodes.size(); ++i) {
            const APatternNode& node = pattern.m_nodes[i];
            if (node.kind == 0 || node.done || (onlyNode != SIZE_MAX && i != onlyNode))
                continue;
            const glm::vec2 d = glm::vec2(stone->m_position) - at(node);
            if (glm::length(d) > 400.0f)
                continue;
            const glm::vec2 away = glm::length(d) > 0.01f ? glm::normalize(d) : glm::vec2(1.0f, 0.0f);
            stone->applyImpulse(AStone::kKickStrength / AStone::kKickMinDistance, away);
            break;
        }
    }
    for (int frame = 0; frame < 1200 && isStoneRolling(segment); ++frame)
        segment.update(kStep);
    segment.update(kStep);
}

// Kicks until the pattern is solved (or the rounds run out).
void kickUntilSolved(AWorldSegment& segment, APatternStones& pattern)
{
    for (int round = 0; round < 12 && !pattern.m_solved; ++round)
        kickStonesOfOpenNodes(segment, pattern);
}

size_t countOfType(const AWorldSegment& segment, uint16_t typeId)
{
    size_t count = 0;
    for (const AGameObjectList* list : {&segment.getStaticObjects(), &segment.getDynamicObjects()}) {
        for (AGameObject* object : list->objects())
            count += object->m_typeId == typeId ? 1 : 0;
    }
    return count;
}

XKKeyValueMap argsOf(const std::map<std::string, std::string>& pairs)
{
    XKKeyValueMap map;
    for (const auto& [key, value] : pairs)
        map.setValue(key, value);
    return map;
}

} // namespace

// [SECTION] Rooms of the data set

TEST(PatternStones, theStonesRoomsBuildTheirFiguresWithGroundStonesAndOpenCells)
{
    GameServices services;
    struct Case {
        const char* file;
        const char* about;
    };
    const Case cases[] = {
        {kBagRoom, "a figure from the bag"},
        {kIndexRoom, "a figure of the second group"},
        {kExternalRoom, "the level's own figure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        fixtures::clearErrorLog();
        services.patterns->resetUsage();
        const auto segment = buildRoom(c.file, 4242);
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(fixtures::errorLog(), "");
        APatternStones* pattern = findPattern(*segment);
        ASSERT_NE(pattern, nullptr);
        ASSERT_FALSE(pattern->m_nodes.empty());
        EXPECT_FALSE(pattern->m_solved);
        EXPECT_EQ(pattern->m_typeId, kTypeIdPattern);
        const std::vector<AStonePattern*> stones = stonesOf(*segment);
        for (const AStonePattern* stone : stones)
            EXPECT_EQ(stone->m_owner, pattern) << "every stone took the pattern";
        for (const APatternNode& node : pattern->m_nodes) {
            if (node.kind == 0)
                continue;
            // Ground under the node's patch, stones on it, and the ground cell open.
            const glm::vec2 patch = node.kind == 2 || node.kind == 5 ? at(node) + glm::vec2(350.0f, 0.0f) : at(node);
            EXPECT_EQ(groundKindAt(*segment, patch), kGroundPattern) << node.kind;
            size_t near = 0;
            for (const AStonePattern* stone : stones)
                near += glm::distance(glm::vec2(stone->m_position), at(node)) < 400.0f ? 1 : 0;
            EXPECT_GT(static_cast<float>(near), APatternStones::reportsNeeded(node.kind)) << "enough stones to bash it";
            const AVoronoiCell* cell = segment->m_voronoiGraph.findNearestCell(at(node));
            ASSERT_NE(cell, nullptr);
            EXPECT_FALSE(cell->isBlocked());
        }
        EXPECT_TRUE(segment->isUnsolvedPatternNear(glm::vec2(pattern->m_position)));
    }

    // The level's own figure is the scene's layout named after the pattern.
    const auto external = buildRoom(kExternalRoom, 7);
    const APatternStones* pattern = findPattern(*external);
    ASSERT_NE(pattern, nullptr);
    EXPECT_STREQ(const_cast<APatternStones*>(pattern)->getName(), "standing");
    const APatternLayout* layout = external->findPatternLayout("standing");
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(pattern->m_nodes.size(), layout->getLocationCount());
    EXPECT_EQ(pattern->m_edges.size(), 6u);
    for (size_t i = 0; i < pattern->m_nodes.size(); ++i) {
        EXPECT_EQ(pattern->m_nodes[i].x, layout->getLocations()[i].x);
        EXPECT_EQ(pattern->m_nodes[i].kind, layout->getLocations()[i].c);
    }

    // A group index takes that group's figures: the second group of the stone set.
    const APatternGroup* second = services.patterns->stoneSet().getGroup(1);
    const auto indexed = buildRoom(kIndexRoom, 99);
    const APatternStones* fromGroup = findPattern(*indexed);
    ASSERT_NE(fromGroup, nullptr);
    bool matches = false;
    for (const auto& candidate : second->getLayouts()) {
        if (candidate->getLocationCount() != fromGroup->m_nodes.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < fromGroup->m_nodes.size(); ++i)
            same = same && candidate->getLocations()[i].c == fromGroup->m_nodes[i].kind;
        matches = matches || same;
    }
    EXPECT_TRUE(matches) << "a figure of group " << second->getName();
}

// [SECTION] Reports and the solve

namespace {

// A stones pattern on a flat scene laid out from a layout of the scene's own.
struct FlatPattern {
    FlatPattern(const std::vector<std::pair<glm::vec2, int32_t>>& nodes,
        const std::vector<std::pair<int, int>>& paths, const std::string& action = "")
    {
        segment.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
        segmenttest::fillFlatGround(segment, 8, 8, 512.0f, 64, 25.0f);
        for (size_t i = 0; i < nodes.size(); ++i)
            segment.addPatternLocation("rules", "n" + std::to_string(i), nodes[i].first, nodes[i].second);
        for (const auto& [from, to] : paths)
            segment.addPatternPath("rules", "n" + std::to_string(from), "n" + std::to_string(to));
        pattern = dynamic_cast<APatternStones*>(AObjectDescManager::instance()->createGameObjectByName(
            "patternstones1", {-1500.0f, -1500.0f}, &segment, "rules"));
        pattern->parseExtraArg(argsOf({{"fx", "-1"}, {"a", action}}));
        segment.addObject(pattern, true);
    }
    // One report from a stone standing at the point.
    void report(glm::vec2 point)
    {
        AGameObject stone;
        stone.m_position = glm::vec3(point, 25.0f);
        segment.setMessageSender(&stone);
        pattern->onMessage(PatternStonesRules::kMessageReport);
        segment.setMessageSender(nullptr);
    }

    AWorldSegment segment{31};
    APatternStones* pattern = nullptr;
};

} // namespace

// A report counts for the first open node of a kind other than 0 within 400 of the
// stone, in list order, whatever lies nearer; a node is bashed by the report that
// takes its hits above its kind's need; kinds without a row never are.
TEST(PatternStones, reportsCountForTheFirstOpenNodeWithinReach)
{
    XKServiceScope<AObjectDescManager> registry;
    FlatPattern flat({{{0, 0}, 1}, {{300, 0}, 4}, {{600, 0}, 0}, {{0, 700}, 7}}, {{0, 1}, {1, 2}});
    APatternStones& p = *flat.pattern;
    ASSERT_EQ(p.m_nodes.size(), 4u);
    struct Case {
        glm::vec2 stone;
        std::vector<float> hits; // of the four nodes afterwards
    };
    const Case cases[] = {
        {{350, 0}, {1, 0, 0, 0}},   // the first node, though the second is nearer
        {{650, 0}, {1, 1, 0, 0}},   // out of the first's reach: the second
        {{1000, 0}, {1, 1, 0, 0}},  // only a path point near: nothing
        {{0, 680}, {1, 1, 0, 1}},   // a kind of no row still counts
    };
    for (const Case& c : cases) {
        flat.report(c.stone);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(p.m_nodes[i].hits, c.hits[i]) << i;
    }
    // No stone, or the pattern's own throw: nothing.
    flat.segment.setMessageSender(nullptr);
    p.onMessage(PatternStonesRules::kMessageReport);
    flat.segment.setMessageSender(&p);
    p.onMessage(PatternStonesRules::kMessageReport);
    EXPECT_EQ(p.m_nodes[0].hits, 1.0f);

    // Strict thresholds: a kind-4 node falls to its 43rd report, a kind-1 node to its 71st.
    for (int i = 1; i < 42; ++i)
        flat.report({650, 0});
    EXPECT_FALSE(p.m_nodes[1].done);
    flat.report({650, 0});
    EXPECT_TRUE(p.m_nodes[1].done);
    for (int i = 1; i < 70; ++i)
        flat.report({0, 10});
    EXPECT_FALSE(p.m_nodes[0].done);
    flat.report({0, 10});
    EXPECT_TRUE(p.m_nodes[0].done);
    for (int i = 0; i < 500; ++i)
        flat.report({0, 700});
    EXPECT_FALSE(p.m_nodes[3].done);
    EXPECT_FALSE(p.m_solved) << "a node of no row keeps the pattern open";

    FlatPattern paths({{{0, 0}, 0}, {{300, 0}, 0}}, {{0, 1}});
    for (int i = 0; i < 100; ++i)
        paths.report({10, 0});
    EXPECT_FALSE(paths.pattern->m_solved) << "path points alone are never solved";
}

// Bashing lights the node and grows strokes: to the middle of an edge toward another
// node, the whole way to a path point; the last node solves the pattern and lights
// the path points' edges too; reports after that change nothing; the gathering hands
// the action script over once, 1.05 / 0.2 seconds later.
TEST(PatternStones, theLastBashedNodeSolvesAndTheActionRunsOnce)
{
    XKServiceScope<AObjectDescManager> registry;
    FlatPattern flat({{{0, 0}, 4}, {{600, 0}, 4}, {{300, 300}, 0}}, {{0, 1}, {0, 2}, {2, 1}});
    APatternStones& p = *flat.pattern;
    for (int i = 0; i < 43; ++i)
        flat.report({0, 20});
    ASSERT_TRUE(p.m_nodes[0].done);
    ASSERT_EQ(p.m_strokes.size(), 2u);
    EXPECT_EQ(glm::vec2(p.m_strokes[0].toX, p.m_strokes[0].toY), glm::vec2(300.0f, 0.0f)) << "half of a node edge";
    EXPECT_EQ(glm::vec2(p.m_strokes[1].toX, p.m_strokes[1].toY), glm::vec2(300.0f, 300.0f)) << "all of a path edge";
    EXPECT_EQ(p.m_strokes[1].steps, static_cast<int32_t>(glm::length(glm::vec2(300.0f, 300.0f)) * 0.5f));
    EXPECT_EQ(groundKindAt(flat.segment, {0, 0}), kGroundPattern2);
    EXPECT_EQ(groundKindAt(flat.segment, {600, 0}), kGroundPattern);
    EXPECT_FALSE(p.m_solved);
    flat.segment.update(kStep);

    for (int i = 0; i < 43; ++i)
        flat.report({600, 20});
    EXPECT_TRUE(p.m_solved);
    EXPECT_FALSE(flat.segment.isUnsolvedPatternNear({0, 0}));
    const std::vector<float> hits = {p.m_nodes[0].hits, p.m_nodes[1].hits};
    flat.report({600, 20});
    EXPECT_EQ(p.m_nodes[1].hits, hits[1]) << "a report after the solve changes nothing";

    int frames = 0;
    while (!p.m_finished && frames < 1000) {
        flat.segment.update(kStep);
        ++frames;
    }
    EXPECT_TRUE(p.m_finished);
    EXPECT_NEAR(static_cast<float>(frames) * kStep, 1.05f / 0.2f, 0.05f);
    EXPECT_EQ(flat.segment.m_logicAddQueue.size(), 1u);
    for (int i = 0; i < 120; ++i)
        flat.segment.update(kStep);
    EXPECT_TRUE(flat.segment.m_logicAddQueue.empty());
    EXPECT_TRUE(flat.segment.getLogicObjects().empty()) << "the script ran and no second one came";
}

// [SECTION] A headless solve that survives the scene cache and a save

TEST(PatternStones, kickingTheStonesOffSolvesThePatternAndTheStateSurvivesTheSceneCacheAndASave)
{
    savefixtures::TempFolder folder;
    const ASaveSlotEnvironment environment = savefixtures::makeEnvironment(folder);
    const XKServiceScope<ASaveSlotManager> slots(environment);
    slots->loadAllSlots();
    slots->selectSlot(1);
    GameServices services;
    auto segment = buildRoom(kExternalRoom, 1234);
    ASSERT_NE(segment, nullptr);
    APatternStones* pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    size_t first = 0;
    while (pattern->m_nodes[first].kind == 0)
        ++first;

    // One node bashed, then the scene goes to its cache and comes back.
    for (int round = 0; round < 6 && !pattern->m_nodes[first].done; ++round)
        kickStonesOfOpenNodes(*segment, *pattern, first);
    ASSERT_TRUE(pattern->m_nodes[first].done);
    ASSERT_FALSE(pattern->m_solved);
    for (int i = 0; i < 60; ++i)
        segment->update(kStep); // the strokes finish
    ASSERT_NO_FATAL_FAILURE(patternrooms::roundTrip(segment, kExternalRoom));
    pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    EXPECT_TRUE(pattern->m_nodes[first].done);
    EXPECT_FALSE(pattern->m_solved);
    EXPECT_EQ(groundKindAt(*segment, at(pattern->m_nodes[first])), kGroundPattern2) << "the bashed node lit again";
    segment->update(kStep);
    for (const AStonePattern* stone : stonesOf(*segment))
        EXPECT_EQ(stone->m_owner, pattern) << "the stones took the restored pattern";
    EXPECT_EQ(std::count(segment->m_trackedObjects.begin(), segment->m_trackedObjects.end(), pattern), 1)
        << "on the world map again";
    for (const APatternEdge& edge : pattern->m_edges) {
        if (edge.startIndex != static_cast<int32_t>(first) && edge.endIndex != static_cast<int32_t>(first))
            continue;
        const glm::vec2 from = edge.startIndex == static_cast<int32_t>(first) ? glm::vec2(edge.startX, edge.startY)
                                                                            : glm::vec2(edge.endX, edge.endY);
        const glm::vec2 to = edge.startIndex == static_cast<int32_t>(first) ? glm::vec2(edge.endX, edge.endY)
                                                                          : glm::vec2(edge.startX, edge.startY);
        EXPECT_NE(groundKindAt(*segment, from + (to - from) * 0.25f), kGroundPlain) << "its lit edges painted again";
    }

    // The rest is kicked off in the restored scene: solved, gathered, the script once.
    const uint16_t collectable = objectClassTypeId(kClassIdACollectable);
    const size_t before = countOfType(*segment, collectable);
    const std::string room = segment->getLevelDefinitionName();
    EXPECT_FALSE(slots->currentSlot()->isSceneSolved(room));
    kickUntilSolved(*segment, *pattern);
    ASSERT_TRUE(pattern->m_solved);
    for (const APatternNode& node : pattern->m_nodes)
        EXPECT_TRUE(node.kind == 0 || node.done);
    EXPECT_TRUE(slots->currentSlot()->isSceneSolved(room)) << "a pattern with solv=1 records its scene";

    // The slot keeps the solved scene through a save and a load.
    savefixtures::FakeWorld world;
    ASSERT_TRUE(slots->currentSlot()->saveToDisk(false, world));
    ASaveSlot loaded("slot1", environment);
    ASSERT_TRUE(loaded.loadFromDisk(&world));
    EXPECT_TRUE(loaded.isSceneSolved(room));
    for (int i = 0; i < 60 * 9; ++i)
        segment->update(kStep);
    EXPECT_TRUE(pattern->m_finished);
    EXPECT_EQ(countOfType(*segment, collectable), before + 4) << "the reward";

    // And back from the cache once more: solved and finished, nothing runs again.
    ASSERT_NO_FATAL_FAILURE(patternrooms::roundTrip(segment, kExternalRoom));
    pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    EXPECT_TRUE(pattern->m_solved);
    EXPECT_TRUE(pattern->m_finished);
    EXPECT_FALSE(segment->isUnsolvedPatternNear(glm::vec2(pattern->m_position)));
    for (int i = 0; i < 60 * 9; ++i)
        segment->update(kStep);
    EXPECT_EQ(countOfType(*segment, collectable), before + 4) << "no second reward";
}

// The clearers keep the scenery off a figure while its scene is built. A figure
// read back from the cache makes none: plants grown or planted by a node or a path
// since the scene was built stay, and the scene holds no more blockers than before.
TEST(PatternStones, aFigureReadBackClearsNothingPlantedSince)
{
    GameServices services;
    auto segment = buildRoom(kExternalRoom, 1234);
    ASSERT_NE(segment, nullptr);
    segment->runPostLoadUpdate(); // the clearers of the build clear now
    segment->update(kStep);
    APatternStones* pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);

    // A bush by every node (inside a disc's clearer) and on every path between path
    // points (on its row of clearers).
    std::vector<glm::vec2> planted;
    for (const APatternNode& node : pattern->m_nodes) {
        if (node.kind != 0)
            planted.push_back(at(node) + glm::vec2(60.0f, 0.0f));
    }
    for (const APatternEdge& edge : pattern->m_edges) {
        if (pattern->m_nodes[static_cast<size_t>(edge.startIndex)].kind == 0
            && pattern->m_nodes[static_cast<size_t>(edge.endIndex)].kind == 0)
            planted.push_back((glm::vec2(edge.startX, edge.startY) + glm::vec2(edge.endX, edge.endY)) * 0.5f);
    }
    ASSERT_GE(planted.size(), 2u);
    for (const glm::vec2 p : planted) {
        AGameObject* bush = AObjectDescManager::instance()->createGameObjectByName("bushround_green", p, segment.get(), "");
        ASSERT_NE(bush, nullptr);
        segment->addObject(bush, true);
    }
    const auto standing = [](const AWorldSegment& scene, glm::vec2 p) {
        for (AGameObject* object : scene.getStaticObjects().objects()) {
            if (object->m_typeId == objectClassTypeId(kClassIdABush) && glm::distance(glm::vec2(object->m_position), p) < 1.0f
                && (object->m_flags & (kObjectFlagHidden | kObjectFlagRemoved)) == 0)
                return true;
        }
        return false;
    };
    const auto blockers = [](const AWorldSegment& scene) {
        size_t n = 0;
        for (AGameObject* object : scene.getStaticObjects().objects())
            n += object->m_classId == kClassIdAObjectBlocker ? 1 : 0;
        return n;
    };
    const size_t blockersBefore = blockers(*segment);

    ASSERT_NO_FATAL_FAILURE(patternrooms::roundTrip(segment, kExternalRoom));
    for (int i = 0; i < 30; ++i)
        segment->update(kStep);
    for (const glm::vec2 p : planted)
        EXPECT_TRUE(standing(*segment, p)) << "the bush at " << p.x << ", " << p.y;
    EXPECT_LE(blockers(*segment), blockersBefore);
}

// [SECTION] The object harness

TEST(PatternStones, passesTheObjectHarnessWithItsRecord)
{
    XKServiceScope<AObjectDescManager> registry;
    objectharness::runObjectHarnessFor<APatternStones>(
        [&](AWorldSegment& segment, glm::vec2 position, const std::string& name) {
            AGameObject* object = registry->createGameObjectByName("patternstones1", position, &segment, name);
            if (auto* pattern = dynamic_cast<APatternStones*>(object)) {
                pattern->m_nodes = {{4, position.x - 200.0f, position.y, true, 44.0f},
                    {0, position.x, position.y + 90.0f, false, 0.0f},
                    {1, position.x + 200.0f, position.y, false, 12.0f}};
                pattern->m_edges = {{0, 1, position.x - 200.0f, position.y, position.x, position.y + 90.0f},
                    {1, 2, position.x, position.y + 90.0f, position.x + 200.0f, position.y}};
                pattern->m_difficulty = 2;
                pattern->m_actionName = "spawn_obj_nr(a,collectable,2)";
                pattern->m_solv = true;
            }
            return object;
        });
}
