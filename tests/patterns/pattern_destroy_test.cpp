// The destroy pattern: the rooms of the data set that hold one line their fern edges
// with ferns that take the pattern as theirs; the reports (heat, the avatar's charge,
// shock rings); edges that complete, light their ends and grow lead lines; a fern
// edge that got no fern; a headless solve by breaking the ferns whose state survives
// the scene cache in every state and, through the slot's solved scenes, a save and
// load; and the object harness with the class's own record.
#include "objects/support/object_harness.h"

#include "objects/avatar.h"
#include "patterns/pattern_destroy.h"
#include "patterns/support/pattern_rooms.h"
#include "scenery/ormbunke_pattern.h"
#include "streaming/save_slot_fixtures.h"
#include "streaming/save_slot_manager.h"
#include "support/test_files.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace patternrooms;
using namespace PatternDestroyRules;

namespace {

constexpr const char* kBagRoom = "data/world/world1_1_deer/01_normal/02/deer_path_ferns.lvl";
constexpr const char* kGroupRoom = "data/world/master/m_bend_reeds.lvl";
constexpr const char* kExternalRoom = "data/world/master/m_path_reeds.lvl";

uint8_t groundKindAt(const AWorldSegment& segment, glm::vec2 p)
{
    const AGroundPoint* ground = segment.getGroundPoint(p.x, p.y);
    return ground != nullptr ? ground->kind : 255;
}

bool isBroken(const AGameObject& fern)
{
    return (fern.m_flags & kObjectFlagHidden) != 0 || (fern.m_flags & kObjectFlagRemoved) != 0;
}

// The avatar runs through the fern: message 2 with the avatar (or a stand-in) as sender.
void breakFern(AWorldSegment& segment, AGameObject& fern, AGameObject& runner)
{
    runner.m_position = fern.m_position;
    segment.setMessageSender(&runner);
    fern.onMessage(2);
}

// Breaks every fern of the edge that still stands, then lets the scene run a moment.
void breakEdge(AWorldSegment& segment, APatternDestroy& pattern, size_t edge, AGameObject& runner)
{
    const std::vector<AGameObject*> ferns = pattern.m_groups[edge].objects;
    for (AGameObject* fern : ferns) {
        auto* typed = fern != nullptr ? dynamic_cast<AOrmbunkePattern*>(fern) : nullptr;
        if (typed != nullptr && !isBroken(*typed) && !typed->isFading())
            breakFern(segment, *typed, runner);
    }
    for (int i = 0; i < 60; ++i)
        segment.update(kStep);
}

size_t completeFernEdges(const APatternDestroy& pattern)
{
    size_t count = 0;
    for (const APatternEdgeGroup& group : pattern.m_groups)
        count += group.complete && !group.lead ? 1 : 0;
    return count;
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

} // namespace

// [SECTION] Rooms of the data set

TEST(PatternDestroy, theDestroyRoomsLineEveryFernEdgeWithFernsThatTakeThePattern)
{
    GameServices services;
    const char* rooms[] = {kBagRoom, kGroupRoom, kExternalRoom};
    for (const char* file : rooms) {
        SCOPED_TRACE(file);
        fixtures::clearErrorLog();
        services.patterns->resetUsage();
        auto segment = buildRoom(file, 4242);
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(fixtures::errorLog(), "");
        APatternDestroy* pattern = firstOf<APatternDestroy>(*segment);
        ASSERT_NE(pattern, nullptr);
        ASSERT_FALSE(pattern->m_edges.empty());
        EXPECT_TRUE(segment->isUnsolvedPatternNear(glm::vec2(pattern->m_position)));
        segment->update(kStep);
        EXPECT_EQ(fixtures::errorLog(), "") << "every fern edge got ferns";
        ASSERT_EQ(pattern->m_groups.size(), pattern->m_edges.size());
        size_t fernEdges = 0;
        for (size_t i = 0; i < pattern->m_edges.size(); ++i) {
            const APatternEdgeGroup& group = pattern->m_groups[i];
            EXPECT_EQ(group.lead, pattern->isLeadEdge(pattern->m_edges[i]));
            if (group.lead) {
                EXPECT_TRUE(group.objects.empty());
                continue;
            }
            ++fernEdges;
            EXPECT_FALSE(group.objects.empty()) << "edge " << i;
            EXPECT_FALSE(group.complete);
        }
        EXPECT_GT(fernEdges, 0u);
        for (const AOrmbunkePattern* fern : objectsOf<AOrmbunkePattern>(*segment)) {
            EXPECT_EQ(fern->m_owner, pattern);
            EXPECT_NE(fern->m_flags & kObjectFlagKeepWhenFaded, 0u);
        }
    }

    // The level's own figure is the scene's layout named after the pattern.
    auto external = buildRoom(kExternalRoom, 7);
    APatternDestroy* pattern = firstOf<APatternDestroy>(*external);
    ASSERT_NE(pattern, nullptr);
    const APatternLayout* layout = external->findPatternLayout(pattern->getName());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(pattern->m_nodes.size(), layout->getLocationCount());
    EXPECT_EQ(pattern->m_edges.size(), 4u);
}

// [SECTION] Reports, edges and nodes on a figure of the scene's own

namespace {

// A destroy pattern on a flat scene laid out from a layout of the scene's own, with
// the avatar standing by. Ferns come from the game's pool.
struct FlatDestroy {
    FlatDestroy(const std::vector<std::pair<glm::vec2, int32_t>>& nodes, const std::vector<std::pair<int, int>>& paths)
    {
        addFigure(segment, nodes, paths);
        segment.m_avatar = &avatar;
        avatar.m_position = glm::vec3(0.0f, 0.0f, 25.0f);
        pattern = dynamic_cast<APatternDestroy*>(AObjectDescManager::instance()->createGameObjectByName(
            "patterndestroy1", {0.0f, 100.0f}, &segment, "rules"));
        pattern->parseExtraArg(argsOf({{"fx", "-1"}, {"a", "spawn_obj_nr(a,collectable,2)"}}));
        segment.addObject(pattern, true);
    }
    ~FlatDestroy() { segment.m_avatar = nullptr; }

    AAvatar avatar; // outlives the scene, as in the game
    AWorldSegment segment{31};
    APatternDestroy* pattern = nullptr;
};

} // namespace

// Arguments that are missing or do not read give their defaults with a line in the
// error log; a figure that cannot be had leaves the pattern without nodes or ferns.
TEST(PatternDestroy, missingOrMalformedArgumentsGiveLoggedDefaults)
{
    {
        // Without a pattern pool there is nothing to line the paths with.
        XKServiceScope<AObjectDescManager> registry;
        AWorldSegment segment(7);
        addFigure(segment, {{{-400, 0}, 0}, {{0, 0}, 0}}, {{0, 1}});
        fixtures::clearErrorLog();
        auto* pattern = dynamic_cast<APatternDestroy*>(
            registry->createGameObjectByName("patterndestroy1", {0, 0}, &segment, "rules"));
        ASSERT_NE(pattern, nullptr);
        pattern->parseExtraArg(argsOf({{"fx", "-1"}, {"a", "x"}}));
        segment.addObject(pattern, true);
        EXPECT_EQ(fixtures::countInErrorLog("Couldn't create pattern destroy object!"), 1) << fixtures::errorLog();
        EXPECT_TRUE(objectsOf<AOrmbunkePattern>(segment).empty());
    }
    GameServices services;
    struct Case {
        std::map<std::string, std::string> args;
        const char* name;
        const char* logged; // a piece of the line, or null for none
        bool hasFigure;
    };
    const Case cases[] = {
        {{{"fx", "-1"}, {"a", "x"}}, "rules", nullptr, true},
        {{{"fx", "west"}, {"a", "x"}}, "rules", "is not a valid number", true}, // fx 0: a figure of the bag
        {{{"fx", "-1"}, {"a", "x"}, {"d", "hard"}}, "rules", "is not a valid number", true},
        {{{"fx", "-1"}}, "rules", "has no action script", true},
        {{{"fx", "-1"}, {"a", "x"}}, "elsewhere", "Failed to get external layout in APatternDestroy", false},
        {{{"fx", "99"}, {"a", "x"}}, "rules", "names no group of the 3 destroy groups", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged != nullptr ? c.logged : "none");
        AWorldSegment segment(7);
        addFigure(segment, {{{-400, 0}, 0}, {{0, 0}, 0}, {{400, 0}, 1}}, {{0, 1}, {1, 2}});
        fixtures::clearErrorLog();
        auto* pattern = dynamic_cast<APatternDestroy*>(
            AObjectDescManager::instance()->createGameObjectByName("patterndestroy1", {0, 0}, &segment, c.name));
        ASSERT_NE(pattern, nullptr);
        pattern->parseExtraArg(argsOf(c.args));
        segment.addObject(pattern, true);
        if (c.logged == nullptr)
            EXPECT_EQ(fixtures::errorLog(), "");
        else
            EXPECT_GE(fixtures::countInErrorLog(c.logged), 1) << fixtures::errorLog();
        EXPECT_EQ(!pattern->m_nodes.empty(), c.hasFigure);
        EXPECT_EQ(!objectsOf<AOrmbunkePattern>(segment).empty(), c.hasFigure);
    }

}

// Two fern edges meet at a path point (each places a fern there, and both ferns lie
// on both edges); the third edge leads to a target of kind 1 and carries no fern.
TEST(PatternDestroy, fernReportsCountOnEveryEdgeAndFeedHeatTheAvatarAndShockRings)
{
    GameServices services;
    FlatDestroy flat({{{-400, 0}, 0}, {{0, 0}, 0}, {{0, 400}, 0}, {{400, 0}, 1}}, {{0, 1}, {1, 2}, {1, 3}});
    APatternDestroy& p = *flat.pattern;
    flat.segment.update(kStep);
    ASSERT_EQ(p.m_groups.size(), 3u);
    EXPECT_TRUE(p.m_groups[2].lead);
    EXPECT_TRUE(p.m_groups[2].objects.empty());
    // 400 units in rows of 2 x 38: six places each, one of them the shared point.
    EXPECT_EQ(p.m_groups[0].objects.size(), 7u);
    EXPECT_EQ(p.m_groups[1].objects.size(), 7u);
    std::vector<AGameObject*> shared;
    for (AGameObject* fern : p.m_groups[0].objects) {
        if (std::find(p.m_groups[1].objects.begin(), p.m_groups[1].objects.end(), fern) != p.m_groups[1].objects.end())
            shared.push_back(fern);
    }
    ASSERT_EQ(shared.size(), 2u) << "both ferns at the shared point lie on both edges";

    // A report with no sender, or the pattern's own broadcast: nothing.
    flat.segment.setMessageSender(nullptr);
    p.onMessage(kMessageFernDestroyed);
    flat.segment.setMessageSender(&p);
    p.onMessage(kMessageFernCleared);
    EXPECT_EQ(p.m_heat, 0.0f);
    EXPECT_TRUE(p.m_rings.empty());

    // The avatar breaks a shared fern: it counts on both edges, heats the pattern,
    // charges the avatar and starts a ring.
    flat.avatar.m_stamina = 0.0f;
    flat.avatar.m_maxStamina = 3.0f;
    flat.avatar.m_speedBoost = 0.0f;
    AGameObject runner;
    breakFern(flat.segment, *shared[0], runner);
    const auto bitOf = [&](size_t edge, const AGameObject* fern) {
        const auto& objects = p.m_groups[edge].objects;
        return static_cast<bool>(p.m_groups[edge].destroyed[static_cast<size_t>(
            std::find(objects.begin(), objects.end(), fern) - objects.begin())]);
    };
    EXPECT_TRUE(bitOf(0, shared[0]));
    EXPECT_TRUE(bitOf(1, shared[0]));
    EXPECT_EQ(p.m_heat, kHeatPerReport);
    EXPECT_EQ(flat.avatar.m_stamina, kChargePerFern);
    EXPECT_EQ(flat.avatar.m_speedBoost, kBoostPerFern);
    ASSERT_EQ(p.m_rings.size(), 1u);
    EXPECT_EQ(glm::vec2(p.m_rings[0].x, p.m_rings[0].y), glm::vec2(shared[0]->m_position));
    EXPECT_NE(groundKindAt(flat.segment, glm::vec2(shared[0]->m_position)), kGroundPlain) << "its strip is path ground";

    // The ring breaks the ferns within its reach (the other shared fern and the next
    // of each row, 80 units away) and starts no ring of its own; farther ferns stand.
    for (int i = 0; i < 30; ++i)
        flat.segment.update(kStep);
    EXPECT_TRUE(p.m_rings.empty());
    size_t brokenNear = 0;
    size_t brokenFar = 0;
    for (size_t edge = 0; edge < 2; ++edge) {
        for (AGameObject* fern : p.m_groups[edge].objects) {
            const float d = glm::distance(glm::vec2(fern->m_position), glm::vec2(shared[0]->m_position));
            if (d < 100.0f)
                brokenNear += bitOf(edge, fern) ? 0 : 1;
            else
                brokenFar += bitOf(edge, fern) ? 1 : 0;
        }
    }
    EXPECT_EQ(brokenNear, 0u) << "unbroken ferns within the ring's reach";
    EXPECT_EQ(brokenFar, 0u) << "broken ferns out of the ring's reach";

    // Heat is capped.
    for (int i = 0; i < 40; ++i) {
        flat.segment.setMessageSender(shared[1]);
        p.onMessage(kMessageFernCleared);
    }
    EXPECT_EQ(p.m_heat, kMaxHeat);
    flat.segment.update(0.5f);
    EXPECT_EQ(p.m_heat, kMaxHeat - 0.5f * kHeatFall);
}

// The last fern of an edge completes it: both its ends light up, and a lead edge at
// a lit end completes with a line growing toward a target of kind 1 (none toward
// another kind). The last fern edge solves the pattern, and the action script is
// handed over once after the gathering, which waits for the avatar within 500.
TEST(PatternDestroy, completedEdgesLightTheirEndsAndTheLastOneSolves)
{
    GameServices services;
    FlatDestroy flat({{{-400, 0}, 0}, {{0, 0}, 0}, {{400, 0}, 0}, {{0, 400}, 1}, {{0, -400}, 2}},
        {{0, 1}, {1, 2}, {1, 3}, {1, 4}});
    APatternDestroy& p = *flat.pattern;
    flat.segment.update(kStep);
    ASSERT_EQ(p.m_groups.size(), 4u);
    AGameObject runner;

    breakEdge(flat.segment, p, 0, runner);
    EXPECT_TRUE(p.m_groups[0].complete);
    EXPECT_TRUE(p.m_nodes[0].done);
    EXPECT_TRUE(p.m_nodes[1].done);
    EXPECT_FALSE(p.m_nodes[2].done);
    EXPECT_TRUE(p.m_groups[2].complete) << "the lead edge toward the kind-1 target";
    EXPECT_TRUE(p.m_groups[3].complete) << "the lead edge toward the kind-2 target";
    EXPECT_EQ(groundKindAt(flat.segment, {0.0f, 300.0f}), kGroundPattern) << "the lead line grew to the target";
    EXPECT_EQ(groundKindAt(flat.segment, {0.0f, -300.0f}), kGroundPlain) << "no line toward a target of kind 2";
    EXPECT_FALSE(p.m_solved);
    EXPECT_TRUE(flat.segment.isUnsolvedPatternNear({0.0f, 0.0f}));

    breakEdge(flat.segment, p, 1, runner);
    EXPECT_TRUE(p.m_solved);
    for (const APatternNode& node : p.m_nodes)
        EXPECT_TRUE(node.done);
    EXPECT_FALSE(flat.segment.isUnsolvedPatternNear({0.0f, 0.0f}));

    // The broken ferns sped the avatar away: the gathering waits at 1 while it is
    // more than 500 units off, and ends a quarter second after it came back.
    const auto standAt = [&](glm::vec2 spot) {
        flat.avatar.m_speedBoost = 0.0f;
        flat.avatar.m_speed = 0.0f;
        flat.avatar.setPosition(glm::vec3(spot, 25.0f));
    };
    standAt({700.0f, 100.0f});
    for (int i = 0; i < 600; ++i)
        flat.segment.update(kStep);
    EXPECT_FALSE(p.m_finished) << flat.avatar.m_position.x;
    standAt({0.0f, 0.0f});
    int frames = 0;
    while (!p.m_finished && frames < 1000) {
        flat.segment.update(kStep);
        ++frames;
    }
    EXPECT_TRUE(p.m_finished) << flat.avatar.m_position.x;
    EXPECT_NEAR(static_cast<float>(frames) * kStep, 0.05f / 0.2f, 0.05f);
    EXPECT_EQ(flat.segment.m_logicAddQueue.size(), 1u);
    for (int i = 0; i < 120; ++i)
        flat.segment.update(kStep);
    EXPECT_TRUE(flat.segment.m_logicAddQueue.empty());
    EXPECT_TRUE(flat.segment.getLogicObjects().empty()) << "the script ran and no second one came";
}

// A fern edge that holds no fern when the pattern links (every place of its row by a
// wall, or its ferns gone) would keep the pattern open for good: it counts as complete
// and the configuration is logged.
TEST(PatternDestroy, aFernEdgeWithoutFernsDoesNotKeepThePatternOpen)
{
    GameServices services;
    FlatDestroy flat({{{-400, 0}, 0}, {{0, 0}, 0}, {{0, 600}, 0}, {{400, 600}, 0}, {{0, -400}, 1}},
        {{0, 1}, {2, 3}, {1, 4}});
    // The row of the second edge is gone before the pattern links its ferns.
    for (AOrmbunkePattern* fern : objectsOf<AOrmbunkePattern>(flat.segment)) {
        if (fern->m_position.y > 500.0f)
            flat.segment.removeObject(fern);
    }
    fixtures::clearErrorLog();
    flat.segment.update(kStep);
    ASSERT_EQ(flat.pattern->m_groups.size(), 3u);
    EXPECT_TRUE(flat.pattern->m_groups[1].objects.empty());
    EXPECT_TRUE(flat.pattern->m_groups[1].complete);
    EXPECT_EQ(fixtures::countInErrorLog("holds no fern"), 1) << fixtures::errorLog();
    EXPECT_EQ(fixtures::countInErrorLog("(0.0, 600.0) to (400.0, 600.0)"), 1) << fixtures::errorLog();

    AGameObject runner;
    breakEdge(flat.segment, *flat.pattern, 0, runner);
    EXPECT_TRUE(flat.pattern->m_solved);
    EXPECT_TRUE(flat.pattern->m_nodes[2].done) << "every node lights at the solve";
}

// When no fern edge holds a fern as the pattern links (all counted complete), no
// fern report will ever come to complete the last edge: the pattern is solved when
// it links, lights every node and hands its action over after the gathering.
TEST(PatternDestroy, aFigureWhoseFernEdgesAllHoldNoFernIsSolvedWhenItLinks)
{
    GameServices services;
    struct Case {
        const char* about;
        std::vector<std::pair<glm::vec2, int32_t>> nodes;
        std::vector<std::pair<int, int>> paths;
    };
    const Case cases[] = {
        {"one fern edge", {{{-400, 0}, 0}, {{0, 0}, 0}}, {{0, 1}}},
        {"two fern edges and a lead edge", {{{-400, 0}, 0}, {{0, 0}, 0}, {{0, 600}, 0}, {{400, 600}, 0},
            {{0, -400}, 1}}, {{0, 1}, {2, 3}, {1, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        FlatDestroy flat(c.nodes, c.paths);
        for (AOrmbunkePattern* fern : objectsOf<AOrmbunkePattern>(flat.segment))
            flat.segment.removeObject(fern);
        flat.segment.update(kStep);
        APatternDestroy& p = *flat.pattern;
        ASSERT_EQ(p.m_groups.size(), c.paths.size());
        EXPECT_TRUE(p.m_solved);
        for (const APatternNode& node : p.m_nodes)
            EXPECT_TRUE(node.done);
        EXPECT_FALSE(flat.segment.isUnsolvedPatternNear({0.0f, 0.0f}));
        flat.segment.m_avatar = nullptr; // the gathering waits for no one
        for (int i = 0; i < 60 * 6 && !p.m_finished; ++i)
            flat.segment.update(kStep);
        EXPECT_TRUE(p.m_finished) << "the action handed over";
    }
}

// Ferns the scene deleted after they were linked are never read again: they count as
// broken, so their edge completes (the sanitizer build catches a read of one).
TEST(PatternDestroy, fernsTheSceneDeletedCountAsBroken)
{
    GameServices services;
    FlatDestroy flat({{{-400, 0}, 0}, {{0, 0}, 0}, {{0, 400}, 0}, {{400, 400}, 0}}, {{0, 1}, {2, 3}});
    flat.segment.update(kStep);
    ASSERT_EQ(flat.pattern->m_groups.size(), 2u);
    for (AGameObject* fern : flat.pattern->m_groups[0].objects)
        flat.segment.removeObject(fern);
    for (int i = 0; i < 60; ++i)
        flat.segment.update(kStep);
    EXPECT_TRUE(flat.pattern->m_groups[0].complete);
    for (const AGameObject* fern : flat.pattern->m_groups[0].objects)
        EXPECT_EQ(fern, nullptr);
    EXPECT_FALSE(flat.pattern->m_solved);
    AGameObject runner;
    breakEdge(flat.segment, *flat.pattern, 1, runner);
    EXPECT_TRUE(flat.pattern->m_solved);
}

// [SECTION] A headless solve that survives the scene cache and a save

TEST(PatternDestroy, breakingTheFernsSolvesThePatternAndEveryStateSurvivesTheSceneCacheAndASave)
{
    savefixtures::TempFolder folder;
    const ASaveSlotEnvironment environment = savefixtures::makeEnvironment(folder);
    const XKServiceScope<ASaveSlotManager> slots(environment);
    slots->loadAllSlots();
    slots->selectSlot(1);
    GameServices services;
    auto segment = buildRoom(kExternalRoom, 1234);
    ASSERT_NE(segment, nullptr);
    segment->update(kStep);
    AGameObject runner;
    const std::string room = segment->getLevelDefinitionName();
    const uint16_t collectable = objectClassTypeId(kClassIdACollectable);
    const size_t before = countOfType(*segment, collectable);

    // Unsolved, then with one fern edge broken, then solved: each through the cache.
    struct State {
        const char* about;
        size_t edgesBroken;
    };
    size_t fernEdges = 0;
    {
        const APatternDestroy* pattern = firstOf<APatternDestroy>(*segment);
        ASSERT_NE(pattern, nullptr);
        for (const APatternEdgeGroup& group : pattern->m_groups)
            fernEdges += group.lead ? 0 : 1;
    }
    ASSERT_GE(fernEdges, 2u);
    const State states[] = {{"unsolved", 0}, {"partly solved", 1}, {"solved", fernEdges}};
    for (const State& state : states) {
        SCOPED_TRACE(state.about);
        APatternDestroy* pattern = firstOf<APatternDestroy>(*segment);
        ASSERT_NE(pattern, nullptr);
        for (size_t i = 0; i < pattern->m_groups.size() && completeFernEdges(*pattern) < state.edgesBroken; ++i) {
            if (!pattern->m_groups[i].lead && !pattern->m_groups[i].complete)
                breakEdge(*segment, *pattern, i, runner);
        }
        ASSERT_EQ(completeFernEdges(*pattern), state.edgesBroken);
        const bool solved = pattern->m_solved;
        EXPECT_EQ(solved, state.edgesBroken == fernEdges);
        EXPECT_EQ(slots->currentSlot()->isSceneSolved(room), solved) << "a pattern with solv=1 records its scene";
        std::vector<bool> done;
        for (const APatternNode& node : pattern->m_nodes)
            done.push_back(node.done);

        fixtures::clearErrorLog();
        roundTrip(segment, kExternalRoom);
        segment->update(kStep);
        EXPECT_EQ(fixtures::errorLog(), "");
        pattern = firstOf<APatternDestroy>(*segment);
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(pattern->m_solved, solved);
        EXPECT_EQ(completeFernEdges(*pattern), state.edgesBroken) << "the broken ferns replayed";
        for (size_t i = 0; i < done.size(); ++i)
            EXPECT_EQ(pattern->m_nodes[i].done, done[i]) << i;
        for (const AOrmbunkePattern* fern : objectsOf<AOrmbunkePattern>(*segment))
            EXPECT_EQ(fern->m_owner, pattern) << "the ferns took the restored pattern";
        EXPECT_EQ(std::count(segment->m_trackedObjects.begin(), segment->m_trackedObjects.end(), pattern),
            solved ? 0 : 1)
            << "an unsolved pattern is on the world map again";
        EXPECT_EQ(segment->isUnsolvedPatternNear(glm::vec2(pattern->m_position)), !solved);
    }

    // The slot keeps the solved scene through a save and a load.
    savefixtures::FakeWorld world;
    ASSERT_TRUE(slots->currentSlot()->saveToDisk(false, world));
    ASaveSlot loaded("slot1", environment);
    ASSERT_TRUE(loaded.loadFromDisk(&world));
    EXPECT_TRUE(loaded.isSceneSolved(room));

    // The solve was read back before the gathering ended: it gathers and pays once.
    for (int i = 0; i < 60 * 9; ++i)
        segment->update(kStep);
    APatternDestroy* pattern = firstOf<APatternDestroy>(*segment);
    EXPECT_TRUE(pattern->m_finished);
    EXPECT_EQ(countOfType(*segment, collectable), before + 4) << "the reward";
    roundTrip(segment, kExternalRoom);
    for (int i = 0; i < 60 * 9; ++i)
        segment->update(kStep);
    pattern = firstOf<APatternDestroy>(*segment);
    ASSERT_NE(pattern, nullptr);
    EXPECT_TRUE(pattern->m_finished);
    EXPECT_EQ(countOfType(*segment, collectable), before + 4) << "no second reward";
}

// [SECTION] The object harness

TEST(PatternDestroy, passesTheObjectHarnessWithItsRecord)
{
    XKServiceScope<AObjectDescManager> registry;
    objectharness::runObjectHarnessFor<APatternDestroy>(
        [&](AWorldSegment& segment, glm::vec2 position, const std::string& name) {
            AGameObject* object = registry->createGameObjectByName("patterndestroy1", position, &segment, name);
            if (auto* pattern = dynamic_cast<APatternDestroy*>(object)) {
                pattern->m_nodes = {{0, position.x - 200.0f, position.y, true, 0.0f},
                    {0, position.x, position.y + 90.0f, false, 0.0f},
                    {1, position.x + 200.0f, position.y, false, 0.0f}};
                pattern->m_edges = {{0, 1, position.x - 200.0f, position.y, position.x, position.y + 90.0f},
                    {1, 2, position.x, position.y + 90.0f, position.x + 200.0f, position.y}};
                pattern->m_difficulty = 1;
                pattern->m_actionName = "spawn_obj_nr(a,collectable,2)";
                pattern->m_solv = true;
            }
            return object;
        });
}
