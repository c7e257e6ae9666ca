// The water pattern: the rooms of the data set that hold one set a flower on every
// node of their pond's figure and register it; the registration and report rules; a
// headless solve by lighting the flowers and keeping them glowing with ripples, whose
// state survives the scene cache in every state and, through the slot's solved
// scenes, a save and load; and the object harness with the class's own record.
#include "objects/support/object_harness.h"

#include "patterns/pattern_water.h"
#include "patterns/support/pattern_rooms.h"
#include "scenery/water_lily_flower.h"
#include "segment/water_area.h"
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
using namespace PatternWaterRules;

namespace {

constexpr const char* kPoolRoom = "data/world/world1_1_deer/04_secret/deer_secret_pool.lvl";
constexpr const char* kLilyRoom = "data/world/master/m_minor_lilies.lvl";

AWaterArea* waterUnder(AWorldSegment& segment, const AGameObject& object)
{
    return findWaterArea(segment.m_waterAreas, glm::vec2(object.m_position));
}

// The player touches the flowers and keeps the water round them rippling, frame by
// frame, for the given time.
void glowFlowers(AWorldSegment& segment, const std::vector<AWaterLilyFlower*>& flowers, float seconds)
{
    AGameObject runner;
    for (AWaterLilyFlower* flower : flowers) {
        runner.m_position = flower->m_position;
        segment.setMessageSender(&runner);
        flower->onMessage(4);
    }
    const int frames = static_cast<int>(seconds / kStep);
    for (int frame = 0; frame < frames; ++frame) {
        if (frame % 3 == 0) {
            for (AWaterLilyFlower* flower : flowers) {
                if (AWaterArea* area = waterUnder(segment, *flower))
                    area->m_ripples.spawnRipple(glm::vec2(flower->m_position), area->m_waterLevel - kRippleDepth,
                        kRippleKindCreature, 0.0f);
            }
        }
        segment.update(kStep);
    }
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

TEST(PatternWater, theWaterRoomsSetARegisteredFlowerOnEveryNodeOfTheirPond)
{
    GameServices services;
    for (const char* file : {kPoolRoom, kLilyRoom}) {
        SCOPED_TRACE(file);
        fixtures::clearErrorLog();
        auto segment = buildRoom(file, 4242);
        ASSERT_NE(segment, nullptr);
        APatternWater* pattern = firstOf<APatternWater>(*segment);
        ASSERT_NE(pattern, nullptr);
        const APatternLayout* layout = segment->findPatternLayout(pattern->getName());
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(pattern->m_nodes.size(), layout->getLocationCount());
        EXPECT_FALSE(pattern->m_edges.empty());
        segment->update(kStep);
        EXPECT_EQ(fixtures::errorLog(), "");
        EXPECT_EQ(pattern->m_flowers.size(), pattern->m_nodes.size());
        for (AWaterLilyFlower* flower : pattern->m_flowers) {
            EXPECT_EQ(flower->m_puzzle, pattern);
            EXPECT_NE(waterUnder(*segment, *flower), nullptr) << "the flower floats on the pond";
        }
        EXPECT_TRUE(segment->isUnsolvedPatternNear(glm::vec2(pattern->m_position)));
    }
}

// [SECTION] Registration and reports

namespace {

// A water pattern on a flat scene (no pond: the flowers' light is set by hand).
struct FlatWater {
    FlatWater(const std::vector<std::pair<glm::vec2, int32_t>>& nodes, const std::vector<std::pair<int, int>>& paths)
    {
        addFigure(segment, nodes, paths);
        pattern = dynamic_cast<APatternWater*>(AObjectDescManager::instance()->createGameObjectByName(
            "patternwater1", {0.0f, 0.0f}, &segment, "rules"));
        pattern->parseExtraArg(argsOf({{"a", "spawn_obj_nr(a,collectable,2)"}}));
        segment.addObject(pattern, true);
        segment.update(kStep);
    }
    void report(AWaterLilyFlower& flower)
    {
        segment.setMessageSender(&flower);
        pattern->onMessage(kMessageFlower);
    }

    AWorldSegment segment{31};
    APatternWater* pattern = nullptr;
};

void setLight(AWaterLilyFlower& flower, float litFor, float light)
{
    flower.m_lit = litFor > 0.0f;
    flower.m_litFor = litFor;
    flower.m_litTime = light;
}

} // namespace

// Flowers register once, whichever node's square they lie in; a report solves the
// pattern only when every registered flower is ready (locked, or lit more than five
// seconds with more than 3 of light), and then locks them all.
TEST(PatternWater, aReportSolvesOnlyWhenEveryRegisteredFlowerIsReady)
{
    GameServices services;
    // The first two nodes lie 30 apart: each flower lies in both squares.
    FlatWater flat({{{0, 0}, 1}, {{30, 0}, 1}, {{400, 0}, 1}}, {{0, 1}, {1, 2}});
    APatternWater& p = *flat.pattern;
    ASSERT_EQ(p.m_flowers.size(), 3u) << "each flower listed once";
    AWaterLilyFlower& first = *p.m_flowers[0];
    EXPECT_FALSE(p.request(&first, kMessageFlower)) << "already listed";
    EXPECT_TRUE(p.request(&first, kMessageFlowersLock)) << "other codes are accepted";
    EXPECT_EQ(p.m_flowers.size(), 3u);

    struct Case {
        const char* about;
        float litFor[3];
        float light[3];
        bool solves;
    };
    const Case cases[] = {
        {"one flower unlit", {6, 6, 0}, {3.5f, 3.5f, 0}, false},
        {"one lit for five seconds only", {6, 5, 6}, {3.5f, 3.5f, 3.5f}, false},
        {"one with a light of 3 only", {6, 6, 6}, {3.5f, 3.0f, 3.5f}, false},
        {"all ready", {6, 6, 6}, {3.5f, 3.5f, 3.5f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        for (size_t i = 0; i < 3; ++i)
            setLight(*p.m_flowers[i], c.litFor[i], c.light[i]);
        flat.report(first);
        EXPECT_EQ(p.m_solved, c.solves);
        for (const APatternNode& node : p.m_nodes)
            EXPECT_EQ(node.done, c.solves);
    }
    for (const AWaterLilyFlower* flower : p.m_flowers)
        EXPECT_TRUE(flower->m_done) << "the solve locks every flower";

    // A locked flower is ready whatever its light; a report after the solve changes nothing.
    FlatWater locked({{{0, 0}, 1}, {{400, 0}, 1}}, {{0, 1}});
    locked.pattern->m_flowers[0]->m_done = true;
    setLight(*locked.pattern->m_flowers[0], 0, 0);
    setLight(*locked.pattern->m_flowers[1], 6, 4);
    locked.report(*locked.pattern->m_flowers[1]);
    EXPECT_TRUE(locked.pattern->m_solved);
    locked.pattern->m_nodes[0].done = false;
    locked.report(*locked.pattern->m_flowers[1]);
    EXPECT_FALSE(locked.pattern->m_nodes[0].done);
}

// Arguments that are missing or do not read give their defaults with a line in the
// error log; without a layout of its name the pattern has no nodes and no flowers.
TEST(PatternWater, missingOrMalformedArgumentsGiveLoggedDefaults)
{
    GameServices services;
    struct Case {
        std::map<std::string, std::string> args;
        const char* name;
        const char* logged; // a piece of the line, or null for none
        bool hasFigure;
    };
    const Case cases[] = {
        {{{"a", "x"}, {"solv", "1"}}, "rules", nullptr, true},
        {{{"a", "x"}, {"d", "deep"}}, "rules", "is not a valid number", true},
        {{{"solv", "1"}}, "rules", "has no action script", true},
        {{{"a", "x"}}, "elsewhere", "Failed to get external layout in APatternWater", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged != nullptr ? c.logged : "none");
        AWorldSegment segment(7);
        addFigure(segment, {{{0, 0}, 1}, {{300, 0}, 1}}, {{0, 1}});
        fixtures::clearErrorLog();
        auto* pattern = dynamic_cast<APatternWater*>(
            AObjectDescManager::instance()->createGameObjectByName("patternwater1", {0, 0}, &segment, c.name));
        ASSERT_NE(pattern, nullptr);
        pattern->parseExtraArg(argsOf(c.args));
        segment.addObject(pattern, true);
        if (c.logged == nullptr)
            EXPECT_EQ(fixtures::errorLog(), "");
        else
            EXPECT_GE(fixtures::countInErrorLog(c.logged), 1) << fixtures::errorLog();
        EXPECT_EQ(!pattern->m_nodes.empty(), c.hasFigure);
        EXPECT_EQ(objectsOf<AWaterLilyFlower>(segment).size(), c.hasFigure ? 2u : 0u);
    }
}

// [SECTION] A headless solve that survives the scene cache and a save

TEST(PatternWater, glowingFlowersSolveThePatternAndEveryStateSurvivesTheSceneCacheAndASave)
{
    savefixtures::TempFolder folder;
    const ASaveSlotEnvironment environment = savefixtures::makeEnvironment(folder);
    const XKServiceScope<ASaveSlotManager> slots(environment);
    slots->loadAllSlots();
    slots->selectSlot(1);
    GameServices services;
    auto segment = buildRoom(kPoolRoom, 1234);
    ASSERT_NE(segment, nullptr);
    segment->update(kStep);
    const std::string room = segment->getLevelDefinitionName();
    const uint16_t collectable = objectClassTypeId(kClassIdACollectable);
    const size_t before = countOfType(*segment, collectable);

    // Unsolved; one flower glowed long enough and locked (the others dark); every
    // flower glowing and the pattern solved: each through the cache.
    struct State {
        const char* about;
        size_t glowing; // flowers that glowed long enough, from the first
        bool solved;
    };
    const size_t count = firstOf<APatternWater>(*segment)->m_nodes.size();
    ASSERT_GE(count, 2u);
    const State states[] = {{"unsolved", 0, false}, {"partly solved", 1, false}, {"solved", count, true}};
    for (const State& state : states) {
        SCOPED_TRACE(state.about);
        APatternWater* pattern = firstOf<APatternWater>(*segment);
        ASSERT_NE(pattern, nullptr);
        ASSERT_EQ(pattern->m_flowers.size(), count);
        if (state.solved) {
            glowFlowers(*segment, pattern->m_flowers, 7.0f);
        } else if (state.glowing > 0) {
            // The ripples round one flower would reach the others on the small pond:
            // its glow is set, and it reports and locks by itself.
            AWaterLilyFlower& first = *pattern->m_flowers.front();
            first.m_lit = true;
            first.m_litFor = 5.5f;
            first.m_litTime = 3.9f;
            for (int i = 0; i < 10; ++i)
                segment->update(kStep);
        }
        ASSERT_EQ(pattern->m_solved, state.solved);
        size_t locked = 0;
        for (const AWaterLilyFlower* flower : pattern->m_flowers)
            locked += flower->m_done ? 1 : 0;
        EXPECT_EQ(locked, state.glowing) << "a flower that glowed long enough reported and locked";
        EXPECT_EQ(slots->currentSlot()->isSceneSolved(room), state.solved) << "a pattern with solv=1 records its scene";

        fixtures::clearErrorLog();
        roundTrip(segment, kPoolRoom);
        segment->update(kStep);
        EXPECT_EQ(fixtures::errorLog(), "");
        pattern = firstOf<APatternWater>(*segment);
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(pattern->m_solved, state.solved);
        ASSERT_EQ(pattern->m_flowers.size(), count) << "the saved flowers claimed again";
        locked = 0;
        for (const AWaterLilyFlower* flower : pattern->m_flowers) {
            EXPECT_EQ(flower->m_puzzle, pattern);
            locked += flower->m_done ? 1 : 0;
        }
        EXPECT_EQ(locked, state.glowing);
        for (const APatternNode& node : pattern->m_nodes)
            EXPECT_EQ(node.done, state.solved);
        EXPECT_EQ(std::count(segment->m_trackedObjects.begin(), segment->m_trackedObjects.end(), pattern),
            state.solved ? 0 : 1)
            << "an unsolved pattern is on the world map again";
        EXPECT_EQ(segment->isUnsolvedPatternNear(glm::vec2(pattern->m_position)), !state.solved);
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
    APatternWater* pattern = firstOf<APatternWater>(*segment);
    EXPECT_TRUE(pattern->m_finished);
    EXPECT_EQ(countOfType(*segment, collectable), before + 3) << "the reward";
    roundTrip(segment, kPoolRoom);
    for (int i = 0; i < 60 * 9; ++i)
        segment->update(kStep);
    pattern = firstOf<APatternWater>(*segment);
    ASSERT_NE(pattern, nullptr);
    EXPECT_TRUE(pattern->m_finished);
    EXPECT_EQ(countOfType(*segment, collectable), before + 3) << "no second reward";
}

// A flower counts by its home: one whose home lies more than 50 units from every
// node is not claimed after a load and does not count.
TEST(PatternWater, aFlowerHomedAwayFromEveryNodeIsNotClaimedAfterALoad)
{
    GameServices services;
    auto segment = buildRoom(kLilyRoom, 99);
    ASSERT_NE(segment, nullptr);
    segment->update(kStep);
    APatternWater* pattern = firstOf<APatternWater>(*segment);
    ASSERT_NE(pattern, nullptr);
    const size_t count = pattern->m_flowers.size();
    ASSERT_GE(count, 2u);
    AWaterLilyFlower* drifter = pattern->m_flowers.back();
    drifter->m_home += glm::vec2(0.0f, 80.0f);
    drifter->setPosition(drifter->m_position + glm::vec3(0.0f, 80.0f, 0.0f));
    roundTrip(segment, kLilyRoom);
    segment->update(kStep);
    pattern = firstOf<APatternWater>(*segment);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->m_flowers.size(), count - 1);
}

// A scene keeps where a flower floats but not its drift: a flower saved while
// pushed 80 units off its node floats there after the load. Five flowers locked, the
// sixth saved drifting: it is claimed by its home, and lighting it solves the pattern.
TEST(PatternWater, aFlowerSavedWhileDriftingAwayStillCountsAndThePatternSolvesAfterALoad)
{
    GameServices services;
    auto segment = buildRoom(kLilyRoom, 99);
    ASSERT_NE(segment, nullptr);
    segment->update(kStep);
    APatternWater* pattern = firstOf<APatternWater>(*segment);
    ASSERT_NE(pattern, nullptr);
    const size_t count = pattern->m_flowers.size();
    ASSERT_EQ(count, pattern->m_nodes.size());
    ASSERT_GE(count, 2u);
    for (size_t i = 0; i + 1 < count; ++i)
        pattern->m_flowers[i]->m_done = true;
    AWaterLilyFlower* drifter = pattern->m_flowers.back();
    const glm::vec2 home = drifter->m_home;
    // Pushed off along the water, where it stays (the drift is not saved).
    glm::vec2 off(0.0f);
    for (int k = 0; k < 8 && off == glm::vec2(0.0f); ++k) {
        const glm::vec2 step = 80.0f * glm::vec2(std::cos(0.785f * k), std::sin(0.785f * k));
        if (findWaterArea(segment->m_waterAreas, home + step) != nullptr)
            off = step;
    }
    ASSERT_NE(off, glm::vec2(0.0f)) << "no water 80 units round the flower";
    drifter->setPosition(drifter->m_position + glm::vec3(off, 0.0f));
    const glm::vec2 floating(drifter->m_position);

    roundTrip(segment, kLilyRoom);
    segment->update(kStep);
    pattern = firstOf<APatternWater>(*segment);
    ASSERT_NE(pattern, nullptr);
    ASSERT_EQ(pattern->m_flowers.size(), count) << "every flower claimed, the drifting one too";
    drifter = nullptr;
    for (AWaterLilyFlower* flower : pattern->m_flowers) {
        if (!flower->m_done)
            drifter = flower;
    }
    ASSERT_NE(drifter, nullptr);
    EXPECT_LT(glm::distance(glm::vec2(drifter->m_position), floating), 1.0f) << "it floats where it was saved";
    EXPECT_EQ(drifter->m_puzzle, pattern);
    glowFlowers(*segment, {drifter}, 7.0f);
    EXPECT_TRUE(pattern->m_solved);
}

// [SECTION] The object harness

TEST(PatternWater, passesTheObjectHarnessWithItsRecord)
{
    XKServiceScope<AObjectDescManager> registry;
    objectharness::runObjectHarnessFor<APatternWater>(
        [&](AWorldSegment& segment, glm::vec2 position, const std::string& name) {
            AGameObject* object = registry->createGameObjectByName("patternwater1", position, &segment, name);
            if (auto* pattern = dynamic_cast<APatternWater*>(object)) {
                pattern->m_nodes = {{1, position.x - 100.0f, position.y, true, 0.0f},
                    {1, position.x + 100.0f, position.y, false, 0.0f}};
                pattern->m_edges = {{0, 1, position.x - 100.0f, position.y, position.x + 100.0f, position.y}};
                pattern->m_actionName = "spawn_obj_nr(a,collectable,2)";
                pattern->m_solv = true;
            }
            return object;
        });
}
