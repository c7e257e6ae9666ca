// The plant automaton: its keys, the grid over the disc, the sorting of nearby
// scenery into cells, one generation of the life game and of the growth cycle, and
// seeding when nothing grew.
#include "scenery/automaton.h"

#include "core/key_value_map.h"
#include "core/random.h"
#include "scenery/scenery_codes.h"
#include "scenery/support/portal_scene.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using specialtest::SpecialScene;

XKKeyValueMap keys(const std::string& text)
{
    XKKeyValueMap map;
    map.loadFromMemory(text, true, "test");
    return map;
}

// Creates the automaton at the origin and then applies the key text through parseExtraArg, so each
// test sees a grid sized by those keys.
AAutomaton* makeAutomaton(SpecialScene& scene, const std::string& text)
{
    AAutomaton* automaton = scene.make<AAutomaton>("automaton1", {0.0f, 0.0f}, "automaton");
    automaton->parseExtraArg(keys(text));
    return automaton;
}

// A scenery recorder of a type at the centre of a cell.
scenerytest::Recorder* plant(SpecialScene& scene, AAutomaton& automaton, uint16_t type, int32_t column, int32_t row,
    std::vector<std::unique_ptr<scenerytest::Recorder>>& keep)
{
    // Cells are 100 units wide and counted from the grid centre, so the point is the centre of the
    // cell; for column 6 and a half count of 6 this gives x = 50.
    const glm::vec2 at((column - automaton.m_halfCount) * 100.0f + 50.0f, (row - automaton.m_halfCount) * 100.0f + 50.0f);
    keep.push_back(std::make_unique<scenerytest::Recorder>(type, at));
    // The quad tree gets only a raw pointer; the recorder is owned by keep, so keep must stay
    // alive while the scene uses it.
    scene.segment.m_quadTree.insertObject(keep.back().get());
    return keep.back().get();
}

// A spawned object may go to either add queue, so both are counted.
size_t queuedObjects(const SpecialScene& scene)
{
    return scene.segment.m_staticAddQueue.size() + scene.segment.m_dynamicAddQueue.size();
}

} // namespace

TEST(Automaton, keysChooseModeRadiusAndInterval)
{
    struct Case {
        const char* keys;
        int32_t mode;
        float radius;
        float interval;
        int32_t side;
    };
    // The expected sides fit side = 2 × floor(radius / 100): 600 gives 12, 250 gives 4 and 99
    // gives 0. Interval codes 0 to 3 give 0.7, 0.9, 1.1 and 0.3, and code 7 gets 0.9. Mode 5 is
    // expected as 1 and mode -2 as 0.
    const Case cases[] = {
        {"", 0, 600.0f, 0.7f, 12},
        {"aty=5\nuti=1\n", 1, 600.0f, 0.9f, 12},
        {"aty=-2\nuti=2\nrad=250\n", 0, 250.0f, 1.1f, 4},
        {"uti=3\nrad=99\n", 0, 99.0f, 0.3f, 0},
        {"uti=7\n", 0, 600.0f, 0.9f, 12},
    };
    for (const Case& c : cases) {
        SpecialScene scene;
        AAutomaton* automaton = makeAutomaton(scene, c.keys);
        EXPECT_EQ(automaton->m_mode, c.mode) << c.keys;
        EXPECT_FLOAT_EQ(automaton->m_radius, c.radius) << c.keys;
        EXPECT_FLOAT_EQ(automaton->m_interval, c.interval) << c.keys;
        EXPECT_EQ(automaton->m_side, c.side) << c.keys;
        // The cell store is expected to hold exactly side × side cells, and the bounding radius to
        // follow the disc radius.
        EXPECT_EQ(automaton->m_cells.size(), static_cast<size_t>(c.side * c.side));
        EXPECT_FLOAT_EQ(automaton->m_aabbRadius, c.radius);
    }
}

TEST(Automaton, cornersOfTheGridLieOutsideTheDisc)
{
    SpecialScene scene;
    AAutomaton* automaton = makeAutomaton(scene, "");
    // With 12 cells a side, both corner cells lie outside the disc, while the centre cell and the
    // middle of the left edge lie inside it.
    EXPECT_FALSE(automaton->inDisc(0, 0));
    EXPECT_FALSE(automaton->inDisc(11, 11));
    EXPECT_TRUE(automaton->inDisc(6, 6));
    EXPECT_TRUE(automaton->inDisc(0, 6));
}

TEST(Automaton, lifeGameKeepsSurvivorsFadesOthersAndGrowsBirths)
{
    SpecialScene scene;
    AAutomaton* automaton = makeAutomaton(scene, "");
    std::vector<std::unique_ptr<scenerytest::Recorder>> keep;
    // A horizontal line of three: the middle survives (2 neighbours), the ends die (1),
    // and the cells above and below the middle are born (3).
    scenerytest::Recorder* left = plant(scene, *automaton, SceneryType::kTree, 5, 6, keep);
    scenerytest::Recorder* middle = plant(scene, *automaton, SceneryType::kTree, 6, 6, keep);
    scenerytest::Recorder* right = plant(scene, *automaton, SceneryType::kTree, 7, 6, keep);
    // Cells are filled only by rebuildCells, so the planted recorders must be sorted in before the
    // life step counts neighbours.
    automaton->rebuildCells();
    EXPECT_EQ(automaton->cell(6, 6).size(), 1u);
    // The string names what is spawned for each birth; the two born cells show up as two queued
    // objects.
    automaton->stepLife("treeconedanger1");
    EXPECT_EQ(left->messages, std::vector<int32_t>{SceneryMessage::kFadeAway});
    EXPECT_EQ(right->messages, std::vector<int32_t>{SceneryMessage::kFadeAway});
    EXPECT_TRUE(middle->messages.empty());
    EXPECT_EQ(queuedObjects(scene), 2u) << "births above and below the middle";
}

TEST(Automaton, lifeGameWithoutBirthsSeedsTheDisc)
{
    SpecialScene scene;
    AAutomaton* automaton = makeAutomaton(scene, "");
    // A fixed seed makes the number of seeded cells the same on every run.
    seedRandom(12345);
    automaton->rebuildCells();
    automaton->stepLife("treeconedanger1");
    const size_t seeded = queuedObjects(scene);
    EXPECT_GT(seeded, 0u);
    // With no plants at all there are no births, so the step seeds the empty disc cells instead of
    // leaving it bare.
    EXPECT_LT(seeded, 30u) << "about 6.5 percent of the empty cells";
}

TEST(Automaton, growthCycleTurnsBushesToTreesAndTreesToRocks)
{
    SpecialScene scene;
    AAutomaton* automaton = makeAutomaton(scene, "aty=1\nuti=3\n");
    std::vector<std::unique_ptr<scenerytest::Recorder>> keep;
    scenerytest::Recorder* bush = plant(scene, *automaton, SceneryType::kBush, 6, 6, keep);
    scenerytest::Recorder* tree = plant(scene, *automaton, SceneryType::kTree, 3, 6, keep);
    // Beyond the radius but within 100 of it: put on the circle, in cell (1, 1), whose
    // centre lies outside the disc.
    keep.push_back(std::make_unique<scenerytest::Recorder>(SceneryType::kRock, glm::vec2(-480.0f, -480.0f)));
    scene.segment.m_quadTree.insertObject(keep.back().get());
    scenerytest::Recorder* corner = keep.back().get();
    automaton->rebuildCells();
    EXPECT_EQ(automaton->cell(1, 1).size(), 1u);
    EXPECT_FALSE(automaton->inDisc(1, 1));
    // Mode 1 runs the growth cycle: each plant fades away and its successor is queued, while
    // anything in a cell outside the disc only fades.
    automaton->step();
    EXPECT_EQ(bush->messages, std::vector<int32_t>{SceneryMessage::kFadeAway});
    EXPECT_EQ(tree->messages, std::vector<int32_t>{SceneryMessage::kFadeAway});
    EXPECT_EQ(corner->messages, std::vector<int32_t>{SceneryMessage::kFadeAway}) << "outside the disc";
    EXPECT_EQ(queuedObjects(scene), 2u) << "a tree for the bush, a rock for the tree";
}

TEST(Automaton, farObjectsAreClampedIntoTheGrid)
{
    SpecialScene scene;
    AAutomaton* automaton = makeAutomaton(scene, "");
    std::vector<std::unique_ptr<scenerytest::Recorder>> keep;
    // On the x axis 650 is moved back to 600, which maps to column 12; that is past the last
    // column, so it is clamped to 11.
    keep.push_back(std::make_unique<scenerytest::Recorder>(SceneryType::kTree, glm::vec2(650.0f, 0.0f)));
    scene.segment.m_quadTree.insertObject(keep.back().get());
    automaton->rebuildCells();
    // 650 from the centre: moved onto the circle at 600, column 11 (clamped), row 6.
    EXPECT_EQ(automaton->cell(11, 6).size(), 1u);
}
