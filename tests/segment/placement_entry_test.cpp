// The level's "objects" records: their regions, each pattern's count rules, the
// spacing mends, the cluster patterns (which keep off the trodden paths) and their
// ends on hostile settings.
#include "segment/placement_entry.h"

#include "core/random.h"
#include "segment/level_file.h"
#include "segment/object_pool.h"
#include "segment/placement_cell.h"

#include "placement_fixture.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <map>

namespace {

using placementtest::Scene;

// One "objects" record read through the level reader.
struct Entry {
    AWorldSegmentData level;
    AObjectPoolEntry* entry = nullptr;

    explicit Entry(const std::string& keys)
    {
        level.loadFromMemory("{\ntype=objects\nname=rec\n" + keys + "}\n", "entry_test.lvl");
        entry = level.m_poolEntries.empty() ? nullptr : level.m_poolEntries[0].get();
    }
};

void addArea(AWorldSegment& segment, const char* name, glm::vec2 centre, float halfWidth, float halfHeight)
{
    ANamedArea area;
    area.m_kind = halfWidth > 0.0f ? kAreaEllipse : kAreaPoint;
    area.m_centre = centre;
    area.m_halfWidth = halfWidth;
    area.m_halfHeight = halfHeight;
    area.m_areaValue = halfWidth > 0.0f ? AAreaShape::ellipseAreaValue(halfWidth, halfHeight) : 1.0f;
    area.m_name = name;
    segment.addNamedArea(area);
}

size_t place(Scene& scene, const std::string& keys)
{
    Entry e(keys);
    EXPECT_NE(e.entry, nullptr) << keys;
    if (e.entry == nullptr)
        return 0;
    const size_t before = scene.objectCount();
    seedRandom(77);
    placePoolEntry(*e.entry, *scene.segment, e.level.m_areaIndex, e.level.m_locationIndex);
    return scene.objectCount() - before;
}

TEST(PlacementEntry, countRulesOfThePatterns)
{
    struct Case {
        const char* keys;
        size_t min;
        size_t max; // per the number of cells for cell patterns (perCell), else absolute
        bool perCell;
    };
    const Case kCases[] = {
        {"objects=pebble\npattern=ro\nnr=2\ndensity=1\n", 2, 2, true},
        {"objects=pebble\npattern=once\n", 1, 1, true},
        {"objects=pebble\npattern=rno\ndensity=0\n", 0, 0, true},
        {"objects=pebble\npattern=nothing\nnr=3\n", 0, 0, true},
        {"objects=\npattern=ro\nnr=2\n", 0, 0, true},          // no names: nothing, no modulo of 0
        {"objects=,,\npattern=once\n", 0, 0, true},
        {"objects=pebble\nparent=field\nplacement=area\npattern=once\n", 1, 1, false},
        {"objects=pebble\nparent=field\nplacement=area\npattern=once\nnr=2\nnr_max=4\n", 2, 4, false},
        {"objects=pebble\nparent=field\nplacement=area\npattern=ro\nnr=3\n", 3, 3, false},
        {"objects=pebble\nparent=nowhere\nplacement=area\npattern=ro\nnr=3\n", 0, 0, false},
        {"objects=pebble\nparent=field\nplacement=area\npattern=ro\nnr=2000000000\n", 4096, 4096, false}, // bounded
        {"objects=pebble\nparent=field\nplacement=area\npattern=once\nnr=5\nnr_max=2147483647\n", 5, 4096, false},
        {"objects=pebble\nparent=nowhere\npattern=ro\nnr=3\n", 0, 0, false},
    };
    for (const Case& c : kCases) {
        Scene scene;
        addArea(*scene.segment, "field", {0.0f, 0.0f}, 400.0f, 300.0f);
        const size_t cells = scene.cells().size();
        const size_t placed = place(scene, c.keys);
        const size_t factor = c.perCell ? cells : 1;
        EXPECT_GE(placed, c.min * factor) << c.keys;
        EXPECT_LE(placed, c.max * factor) << c.keys;
    }
}

TEST(PlacementEntry, globalCellListsFollowTheBlockingKind)
{
    for (const char* placement : {"cell_blocked", "cell_non_blocked", "cell_blocked_hard", "cell_any"}) {
        Scene scene;
        std::map<std::string, size_t> expected{{"cell_any", scene.cells().size()}};
        int32_t i = 0;
        for (AVoronoiCell& cell : scene.cells()) {
            const int32_t kind = i++ % 3;
            if (kind == 1)
                cell.m_cellFlags |= kCellFlagBlocked;
            else if (kind == 2)
                cell.m_cellFlags |= kCellFlagBlocked | kCellFlagHardBlocked;
            ++expected[kind == 0 ? "cell_non_blocked" : kind == 1 ? "cell_blocked" : "cell_blocked_hard"];
        }
        scene.refreshCells();
        EXPECT_EQ(place(scene, std::string("objects=pebble\npattern=once\nplacement=") + placement + "\n"),
            expected[placement])
            << placement;
    }
}

TEST(PlacementEntry, onceInAnAreaNamesOnlyTheFirstObject)
{
    Scene scene;
    addArea(*scene.segment, "field", {100.0f, -50.0f}, 400.0f, 300.0f);
    place(scene, "objects=pebble\nparent=field\nplacement=area\npattern=once\nnr=3\ncenter=area\n");
    const std::vector<AGameObject*> objects = scene.objects();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_STREQ(objects[0]->getName(), "rec");
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_FLOAT_EQ(objects[i]->m_position.x, 100.0f);
        EXPECT_FLOAT_EQ(objects[i]->m_position.y, -50.0f);
        if (i > 0) {
            EXPECT_STRNE(objects[i]->getName(), "rec");
        }
    }
}

TEST(PlacementEntry, nonOverlappingPatternsGiveUpInAFullPlace)
{
    {
        Scene scene;
        addArea(*scene.segment, "spot", {0.0f, 0.0f}, 0.0f, 0.0f); // a location: every point is its centre
        EXPECT_EQ(place(scene, "objects=rock\nparent=spot\nplacement=area\npattern=rno\nnr=5\n"), 1u);
    }

    // Over cells: many rocks per cell, every one apart from the others.
    Scene cells;
    place(cells, "objects=rock\npattern=rno\ndensity=0.0002\n");
    const std::vector<AGameObject*> objects = cells.objects();
    ASSERT_GT(objects.size(), 10u);
    for (size_t i = 0; i < objects.size(); ++i)
        for (size_t j = i + 1; j < objects.size(); ++j)
            EXPECT_GE(glm::distance(glm::vec2(objects[i]->m_position), glm::vec2(objects[j]->m_position)), 60.0f);
}

TEST(PlacementEntry, bandNameIndexClampsToTheNames)
{
    struct Case {
        float z, low, width;
        int32_t count, index;
    };
    const Case kCases[] = {
        {0.0f, -0.35f, 0.7f, 3, 1},  // the anchor's own value: the middle name
        {-0.35f, -0.35f, 0.7f, 3, 0},
        {0.35f, -0.35f, 0.7f, 3, 2}, // the upper end clamps to the last name
        {0.9f, 0.3f, 0.7f, 4, 3},
        {-5.0f, 0.0f, 1.0f, 2, 0},
        {0.5f, 0.0f, 0.0f, 2, 0},    // a band of no width
        {0.5f, 0.0f, 1.0f, 0, 0},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(bandNameIndex(c.z, c.low, c.width, c.count), c.index) << c.z << " " << c.count;
}

TEST(PlacementEntry, clusterOverCellsPlacesTheGroupSize)
{
    Scene scene;
    Entry e("objects=pebble,rock\npattern=cluster\np1=4\np2=4\n");
    ASSERT_NE(e.entry, nullptr);
    const std::vector<AVoronoiCell*> cells{&scene.cells()[5], &scene.cells()[20], &scene.cells()[40]};
    seedRandom(3);
    placeClusterInCells(*e.entry, *scene.segment, cells);
    const std::vector<AGameObject*> objects = scene.objects();
    EXPECT_EQ(objects.size(), 12u);
    for (size_t i = 0; i < objects.size(); ++i) {
        const AVoronoiCell& cell = *cells[i / 4];
        // Within 40 of an anchor that lies within 100 (per axis) of the centre.
        EXPECT_LE(std::fabs(objects[i]->m_position.x - cell.m_centre.x), 140.0f + 1e-3f);
        EXPECT_LE(std::fabs(objects[i]->m_position.y - cell.m_centre.y), 140.0f + 1e-3f);
        EXPECT_STREQ(objects[i]->getName(), "rec");
    }
}

TEST(PlacementEntry, clustersEndWhereNoPointFitsTheBand)
{
    // A spot whose ground noise lies beyond the clamped band: every draw misses it.
    glm::vec2 hot{0.0f};
    for (float y = -1000.0f; y < 1000.0f && hot == glm::vec2{0.0f}; y += 7.0f)
        for (float x = -1000.0f; x < 1000.0f; x += 7.0f)
            if (fractalNoise(x, y) > 1.05f) {
                hot = {x, y};
                break;
            }
    ASSERT_NE(hot, glm::vec2{0.0f}) << "the ground noise never leaves the band";
    Scene scene;
    addArea(*scene.segment, "hot", hot, 0.001f, 0.001f);
    const size_t placed = place(scene, "objects=pebble\nparent=hot\nplacement=area\npattern=cluster\ndensity=1e6\n");
    EXPECT_EQ(placed, 0u);
}

TEST(PlacementEntry, clusterContGrowsALatticeAndStopsWhenRefused)
{
    {
    Scene scene;
    addArea(*scene.segment, "meadow", {0.0f, 0.0f}, 600.0f, 600.0f);
    place(scene, "objects=pebble\nparent=meadow\nplacement=area\npattern=cluster_cont\ndensity=0.0001\nnrange=2\n");
    const std::vector<AGameObject*> objects = scene.objects();
    ASSERT_GT(objects.size(), 3u);
    // Every later object stands about one step (50) from another, jittered by 10.
    for (size_t i = 1; i < objects.size(); ++i) {
        float nearest = 1e9f;
        for (size_t j = 0; j < objects.size(); ++j)
            if (j != i)
                nearest = std::min(nearest, glm::distance(glm::vec2(objects[i]->m_position),
                                                glm::vec2(objects[j]->m_position)));
        EXPECT_LE(nearest, 60.0f + 1e-3f);
        EXPECT_GT(nearest, 20.0f);
    }
    }

    // With check_world next to an object already there the first object is refused:
    // nothing is placed, and the group ends at once.
    Scene crowded;
    AVoronoiCell& cell = crowded.cells()[10];
    std::vector<AVoronoiCell*> one{&cell};
    for (int32_t i = 0; i < 121; ++i) {
        AGameObject* blocker = createPoolObject("boulder", cell.m_centre, *crowded.segment);
        blocker->setPositionOnGround(cell.m_centre.x + static_cast<float>(i % 11) * 50.0f - 250.0f,
            cell.m_centre.y + static_cast<float>(i / 11) * 50.0f - 250.0f);
        crowded.segment->addObject(blocker, true);
    }
    const size_t before = crowded.objectCount();
    Entry e("objects=pebble\npattern=cluster_cont\ncheck_world=1\n");
    seedRandom(1);
    placeClusterContInCells(*e.entry, *crowded.segment, one);
    EXPECT_EQ(crowded.objectCount(), before);
}

TEST(PlacementEntry, clusterContKeepsGrowingPastAWorldRefusal)
{
    // A boulder stands one lattice step east of where the group starts: that point
    // is refused by the world test, and the group goes on with its other points.
    Scene scene(4242, 4, 4, 0.0f, 1.0f);
    AVoronoiCell* cell = nullptr;
    for (AVoronoiCell& c : scene.cells())
        if (cell == nullptr || c.m_area > cell->m_area)
            cell = &c;
    scene.segment->m_random.pushState();
    const glm::vec2 p0 = cell->randomPointInside(scene.segment->m_random);
    scene.segment->m_random.popState();
    AGameObject* boulder = createPoolObject("boulder", p0, *scene.segment);
    boulder->setPositionOnGround(p0.x + 125.0f, p0.y);
    scene.segment->addObject(boulder, true);

    Entry e("objects=pebble\npattern=cluster_cont\ncheck_world=1\nnr1=5\nnr2=5\nnrange=2\nrand=0.01\n");
    seedRandom(4);
    placeClusterContInCells(*e.entry, *scene.segment, {cell});
    EXPECT_GE(scene.objectCount(), 4u); // the boulder and at least three pebbles
    for (AGameObject* object : scene.objects())
        if (object != boulder) {
            EXPECT_GT(glm::distance(glm::vec2(object->m_position), glm::vec2(boulder->m_position)), 70.0f);
        }
}

// The cluster patterns keep their solid objects off a trodden path that crosses
// their region, as the cell fills do; the groups still grow beside it.
TEST(PlacementEntry, clustersKeepSolidObjectsOffTheTroddenPath)
{
    const char* kCases[] = {
        "objects=pebble,rock\npattern=cluster\np1=40\np2=40\nrf=40\n",
        "objects=pebble\npattern=cluster_cont\nnr1=30\nnr2=30\nnrange=2\n",
        "objects=pebble,rock\nparent=meadow\nplacement=area\npattern=cluster\ndensity=0.0002\n",
        "objects=pebble\nparent=meadow\nplacement=area\npattern=cluster_cont\ndensity=0.0002\nnrange=2\n",
    };
    const glm::vec2 from{-1024.0f, 30.0f};
    const glm::vec2 to{1024.0f, -30.0f};
    for (const char* keys : kCases) {
        Scene scene;
        scene.layStraightPath(from, to);
        addArea(*scene.segment, "meadow", {0.0f, 250.0f}, 700.0f, 500.0f); // its centre beside the path
        EXPECT_GT(place(scene, keys), 20u) << keys;
        EXPECT_GE(scene.solidClearanceOf(from, to), kTroddenPathClearance - 0.01f) << keys;
    }
}

} // namespace
