// Filling a cell from its pools: which fill a cell gets, the node group's rings, the
// height band, patches, the path fill, the trodden paths that no solid body of any
// fill stands on, and ends on hostile settings.
#include "segment/placement_cell.h"

#include "segment/object_pool.h"

#include "placement_fixture.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace {

using placementtest::Scene;

constexpr const char* kPool = "{\nnode\n:rock,boulder\npebble\n}\n{\nnoise\npebble\n}\n{\npath\npebble\n}\n";

struct Pools {
    AObjectPool pool;
    AObjectPoolSettings settings;
    ACellPools cell;

    explicit Pools(const std::string& settingsText = std::string())
    {
        pool.loadFromMemory(kPool, "cell_test.opl");
        settings.loadFromMemory(settingsText, "cell_test.ops");
        cell.assign(0, &pool, &settings);
    }
};

TEST(CellPools, priorityDecidesWhichPoolsACellKeeps)
{
    AObjectPool a;
    AObjectPool b;
    AObjectPoolSettings s;
    struct Case {
        int32_t first, second;
        size_t kept;
        AObjectPool* last;
    };
    const Case kCases[] = {
        {5, 5, 2, &b},  // equal priorities accumulate
        {5, 3, 1, &a},  // a lower one is ignored
        {5, 9, 1, &b},  // a higher one replaces
    };
    for (const Case& c : kCases) {
        ACellPools pools;
        pools.assign(c.first, &a, &s);
        pools.assign(c.second, &b, &s);
        EXPECT_EQ(pools.pools.size(), c.kept) << c.first << " " << c.second;
        EXPECT_EQ(pools.settings.size(), c.kept);
        EXPECT_EQ(pools.pools.back(), c.last);
        EXPECT_EQ(pools.priority, std::max(c.first, c.second));
    }
}

TEST(CellFill, settingsChooseTheFill)
{
    struct Case {
        const char* settings;
        bool filled;
    };
    const Case kCases[] = {
        {"step0_noise_rand=0\nstep0_empty_rand=100.5\n", false}, // always empty
        {"step0_noise_rand=100.5\n", true},                      // always the noise fill
        {"step0_noise_rand=0\nstep0_empty_rand=0\n", true},      // always the node fill
    };
    for (const Case& c : kCases) {
        Scene scene;
        Pools pools(c.settings);
        for (int32_t i = 0; i < 6; ++i)
            createObjectInCell(*scene.segment, scene.cells()[static_cast<size_t>(i * 7)], pools.cell);
        scene.segment->flushObjectQueues();
        EXPECT_EQ(scene.objectCount() > 0, c.filled) << c.settings;
    }
    // Without settings: one line, nothing placed, also with pools.
    Scene scene;
    ACellPools none;
    createObjectInCell(*scene.segment, scene.cells()[3], none);
    EXPECT_EQ(fixtures::countInErrorLog("Settings missing in createObjectInCell()"), 1);
    EXPECT_EQ(scene.objectCount(), 0u);
}

TEST(CellFill, nodeFillLaysRingsAroundTheNode)
{
    {
        Scene scene;
        Pools pools("step1_rand=0\nstep2_rand_min=0\nstep2_rand_max=0\n");
        const glm::vec2 node = scene.cells()[20].m_centre;
        fillCellAroundNode(pools.cell, node, 200.0f, *scene.segment);
        EXPECT_LE(scene.objectCount(), 1u); // only the centre object
    }

    Scene ring;
    Pools rings("step1_rand=100.5\nstep2_rand_min=4\nstep2_rand_max=4\nstep3_rand_max=0\nstep4_rand_max=0\n");
    const glm::vec2 at = ring.cells()[20].m_centre;
    fillCellAroundNode(rings.cell, at, 400.0f, *ring.segment);
    const std::vector<AGameObject*> objects = ring.objects();
    EXPECT_GE(objects.size(), 1u);
    EXPECT_LE(objects.size(), 4u);
    // The centre object was dropped (step1_rand 100); the ring keeps two of the
    // smallest centre radius (10) off the node, and stays within the group radius.
    for (AGameObject* object : objects) {
        const float d = glm::distance(glm::vec2(object->m_position), at);
        EXPECT_GE(d, 20.0f - 1e-3f);
        EXPECT_LE(d, 400.0f + 1e-3f);
    }
}

TEST(CellFill, placeObjectNearKeepsToTheHeightBand)
{
    Scene scene;
    AGameObject* far = createPoolObject("pebble", {0.0f, 0.0f}, *scene.segment);
    EXPECT_FALSE(placeObjectNear(far, {0.0f, 0.0f}, 100.0f, 20.0f, 80.0f, *scene.segment)); // ground 0: 100 off
    EXPECT_EQ(scene.objectCount(), 0u);
    AGameObject* near = createPoolObject("pebble", {0.0f, 0.0f}, *scene.segment);
    EXPECT_TRUE(placeObjectNear(near, {0.0f, 0.0f}, 99.0f, 20.0f, 80.0f, *scene.segment));
    ASSERT_EQ(scene.objectCount(), 1u);
    const float d = glm::distance(glm::vec2(scene.objects()[0]->m_position), glm::vec2{0.0f});
    EXPECT_GE(d, 20.0f - 1e-3f);
    EXPECT_LE(d, 80.0f + 1e-3f);
}

TEST(CellFill, patchesCoverTheirBudgetOrEnd)
{
    const float budget = 3000.0f;
    {
        Scene scene;
        AObjectPool pool;
        pool.loadFromMemory(kPool, "patch.opl");
        const APoolCandidates pebbles{&pool.noise()->m_items[0]};
        AVoronoiCell& cell = scene.cells()[20];
        const float covered = spreadNoiseObjects(pebbles, budget, cell.m_centre, 0.0f, 2, 0.6f, 2.0f, 10.0f, cell,
            *scene.segment);
        EXPECT_GE(covered, budget);
        EXPECT_NEAR(covered, static_cast<float>(scene.objectCount()) * 3.1415927f * 100.0f, 1.0f);
    }

    // A first object that is refused (its place is taken) ends the patch at once.
    Scene taken;
    AVoronoiCell& spot = taken.cells()[20];
    AGameObject* boulder = createPoolObject("boulder", spot.m_centre, *taken.segment);
    taken.segment->addObject(boulder, true);
    AObjectPool again;
    again.loadFromMemory(kPool, "patch.opl");
    const APoolCandidates small{&again.noise()->m_items[0]};
    EXPECT_EQ(spreadNoiseObjects(small, budget, spot.m_centre, 0.0f, 2, 0.6f, 2.0f, 10.0f, spot, *taken.segment),
        0.0f);
    EXPECT_EQ(taken.objectCount(), 1u);
}

TEST(CellFill, pathCellsGetOnlyThePathFillAndItEnds)
{
    Scene scene;
    Pools pools("path_area_factor=10\npath_noise_rand=0\n"); // single objects only; no cell meets that budget
    AVoronoiCell& cell = scene.cells()[20];
    ACubicCurve straight;
    straight.c = {200.0f, 0.0f};
    straight.d = cell.m_centre - glm::vec2{100.0f, 0.0f};
    cell.m_pathSegments.push_back(straight);
    createObjectInCell(*scene.segment, cell, pools.cell);
    scene.segment->flushObjectQueues();
    EXPECT_GT(scene.objectCount(), 0u);
    for (AGameObject* object : scene.objects()) {
        // 12 to 77 units plus 1.2 to 2 radii off the path line.
        const float off = std::fabs(object->m_position.y - straight.d.y);
        EXPECT_GE(off, 12.0f + 1.2f * object->m_body.radius - 1e-2f);
        EXPECT_LE(off, 77.0f + 2.0f * object->m_body.radius + 1e-2f);
    }
}

// A trodden path crosses the scene. Whatever fill a cell gets, no solid body of it
// comes within the clearance of the path: not the members of a group grown in a
// cell beside the path, not the large objects of a noise fill, not the objects set
// along both sides of the path in the cells it crosses.
TEST(CellFill, solidBodiesKeepOffTheTroddenPath)
{
    struct Case {
        const char* fill;
        const char* settings;
        bool pathCells; // fill the cells the path crosses, else the others
    };
    const Case kCases[] = {
        {"groups beside the path", "step0_noise_rand=0\nstep0_empty_rand=0\nmax_radius_factor=2\nstep2_rand_min=6\n"
            "step2_rand_max=9\nstep3_rand_min=2\nstep4_rand_min=1\n", false},
        {"large objects beside the path", "step0_noise_rand=100\nnoise_large_nr_min=3\nnoise_large_nr_max=3\n", false},
        {"objects along the path", "path_noise_rand=0\npath_area_factor=3\n", true},
        {"patches along the path", "path_noise_rand=100\npath_area_factor=0.2\n", true},
    };
    const glm::vec2 from{-1024.0f, -40.0f};
    const glm::vec2 to{1024.0f, 40.0f};
    for (const Case& c : kCases) {
        Scene scene;
        scene.layStraightPath(from, to);
        Pools pools(c.settings);
        for (AVoronoiCell& cell : scene.cells()) {
            if (cell.m_pathSegments.empty() != c.pathCells)
                createObjectInCell(*scene.segment, cell, pools.cell);
        }
        scene.segment->flushObjectQueues();
        EXPECT_GT(scene.objectCount(), 10u) << c.fill;
        EXPECT_GE(scene.solidClearanceOf(from, to), kTroddenPathClearance - 0.01f) << c.fill;
    }
}

TEST(CellFill, hostileCountsEnd)
{
    {
        Scene scene;
        Pools pools("step0_noise_rand=0\nstep0_empty_rand=0\nstep2_rand_max=100000\nstep3_rand_max=100000\n"
                    "noise_large_nr_max=100000\nnr_object_types_max=2000000000\nnr_object_types_min=2000000000\n");
        for (int32_t i = 0; i < 4; ++i)
            createObjectInCell(*scene.segment, scene.cells()[static_cast<size_t>(i * 9)], pools.cell);
        scene.segment->flushObjectQueues();
        EXPECT_LT(scene.objectCount(), 5000u);
    }

    // Only patches along a path, none of which can cover anything: the fill ends.
    Scene path;
    Pools patches("path_noise_rand=100.5\npath_area_factor=10\n");
    AVoronoiCell& cell = path.cells()[20];
    cell.m_pathSegments.push_back(ACubicCurve{{0.0f, 0.0f}, {0.0f, 0.0f}, {100.0f, 0.0f}, cell.m_centre});
    AGameObject* cover = createPoolObject("boulder", cell.m_centre, *path.segment);
    cover->setCollisionRadius(2000.0f); // the whole cell is taken
    path.segment->addObject(cover, true);
    createObjectInCell(*path.segment, cell, patches.cell);
    path.segment->flushObjectQueues();
    EXPECT_EQ(path.objectCount(), 1u);
}

} // namespace
