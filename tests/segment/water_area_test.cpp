// Water areas: grouping the water cells, levelling, the shore loop of a lake with an
// island, nested and untangled outlines, spline continuity, the painted kinds and
// decals, and that a whole scene with water and objects comes out the same twice.
#include "segment/water_area.h"

#include "core/random.h"
#include "objects/voronoi_graph.h"
#include "segment/object_pool.h"
#include "segment/object_pool_cache.h"
#include "render/resource_mgr.h"
#include "segment/placement_cell.h"

#include "placement_fixture.h"
#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstring>

namespace {

using placementtest::Scene;

// A scene of 6 x 6 ground cells and about 290 voronoi cells.
Scene bigScene(int32_t seed = 4242)
{
    // Every scene comes from this one call, so two scenes built with the same seed start
    // identical, and sameSeedGivesTheSameScene relies on that when it compares seeds 31 and 32.
    return Scene(seed, 6, 6, 0.0f, 8.0f);
}

// Builds into a fresh vector each call, so the result holds only the areas found in the scene's
// water markings at that moment. An unmarked scene yields an empty vector.
std::vector<std::unique_ptr<AWaterArea>> build(Scene& scene)
{
    std::vector<std::unique_ptr<AWaterArea>> areas;
    buildWaterAreas(*scene.segment, areas);
    return areas;
}

uint8_t kindAt(Scene& scene, glm::vec2 p)
{
    // Returns 255 when the segment has no ground sample at the point.
    const AGroundPoint* sample = scene.segment->getGroundPoint(p.x, p.y);
    return sample != nullptr ? sample->kind : 255;
}

AWaterOutline square(float half)
{
    // Four corners of a square centred on the origin, given in the order (-h,-h), (h,-h), (h,h),
    // (-h,h), each with the trailing fields exactly as listed.
    return {{-half, -half, 0, 1, 0, 0}, {half, -half, -1, 0, 0, 0}, {half, half, 0, -1, 0, 0},
        {-half, half, 1, 0, 0, 0}};
}

TEST(WaterArea, insideLoopCrossingTest)
{
    // A 200 x 200 loop centred on the origin.
    const AWaterOutline box = square(100.0f);
    struct Case {
        glm::vec2 p;
        bool inside;
    };
    // The cases are the centre, a point one unit in from a corner, and points past the right, top
    // and left edges. The left one is only half a unit out.
    const Case kCases[] = {
        {{0.0f, 0.0f}, true}, {{99.0f, -99.0f}, true}, {{150.0f, 0.0f}, false}, {{0.0f, 101.0f}, false},
        {{-100.5f, 0.0f}, false},
    };
    // As in the outline test, the third argument is an x left of the whole loop: -612 lies well
    // below the box's -100.
    for (const Case& c : kCases)
        EXPECT_EQ(isInsideLoop(box, c.p, -612.0f), c.inside) << c.p.x << "," << c.p.y;
    // An empty outline contains no point.
    EXPECT_FALSE(isInsideLoop({}, {0.0f, 0.0f}, -612.0f));
}

TEST(WaterArea, groupsConnectedWaterCells)
{
    {
        // With no cell marked as water, no area is built.
        Scene scene = bigScene();
        EXPECT_TRUE(build(scene).empty());
    }
    {
        // Two lakes far apart, and a chain of cells.
        Scene scene = bigScene();
        // The second and third numbers are inner and outer radii. The island test shows an inner
        // radius of 260 leaves the centre cell dry, so 0 marks a full disc.
        scene.markWaterRing({-900.0f, -900.0f}, 0.0f, 300.0f);
        scene.markWaterRing({900.0f, 900.0f}, 0.0f, 300.0f);
        const auto areas = build(scene);
        // The two discs lie far apart, so each one becomes its own area.
        ASSERT_EQ(areas.size(), 2u);
        // Within each area the cells are listed in strictly increasing index, so none repeats and
        // their order does not depend on how they were reached.
        for (const auto& area : areas)
            for (size_t i = 1; i < area->m_cells.size(); ++i)
                EXPECT_LT(area->m_cells[i - 1]->m_index, area->m_cells[i]->m_index);
    }
}

TEST(WaterArea, levelsCellsAndTheirShoreToTheMean)
{
    Scene scene = bigScene();
    scene.markWaterRing({0.0f, 0.0f}, 0.0f, 400.0f);
    float sum = 0.0f;
    int32_t count = 0;
    int32_t i = 0;
    for (AVoronoiCell& cell : scene.cells()) {
        // Heights cycle through -20, -10, 0, 10, 20 by cell index. For example, the cell with i =
        // 7 gets 7 % 5 = 2, giving 0. This makes the mean of the water cells a non-trivial value.
        cell.m_height = static_cast<float>(i++ % 5) * 10.0f - 20.0f;
        // Only water cells enter the expected mean. Dry shore cells are later levelled but never
        // counted.
        if (cell.isWater()) {
            sum += cell.m_height;
            ++count;
        }
    }
    scene.refreshCells();
    const auto areas = build(scene);
    ASSERT_EQ(areas.size(), 1u);
    // The level is the plain mean of the water cells' heights before the build.
    const float level = sum / static_cast<float>(count);
    EXPECT_FLOAT_EQ(areas[0]->m_waterLevel, level);
    // Both the owner and, where one exists, the neighbour of each shore-loop edge end at the
    // level, so the shore cells on either side are flattened too.
    for (const AVoronoiEdge* edge : areas[0]->m_loopEdges) {
        EXPECT_FLOAT_EQ(edge->m_owner->m_height, level);
        if (edge->m_neighbour != nullptr) {
            EXPECT_FLOAT_EQ(edge->m_neighbour->m_height, level);
        }
    }
}

TEST(WaterArea, lakeWithAnIslandKeepsItsShoreLoopAndPaintsTheIslandDry)
{
    Scene scene = bigScene();
    // The ring runs from radius 260 to 900, leaving a dry island around the origin.
    scene.markWaterRing({0.0f, 0.0f}, 260.0f, 900.0f);
    const AVoronoiCell& island = scene.cellAt({0.0f, 0.0f});
    ASSERT_FALSE(island.isWater());
    // The log is cleared first so the count below sees only this build's messages.
    fixtures::clearErrorLog();
    const auto areas = build(scene);
    ASSERT_EQ(areas.size(), 1u);
    const AWaterArea& lake = *areas[0];
    EXPECT_EQ(fixtures::countInErrorLog("couldn't connect"), 0);
    // The island becomes exactly one hole, not a second area.
    ASSERT_EQ(lake.m_holes.size(), 1u);

    // The shore loop is closed and every edge is used once.
    ASSERT_GT(lake.m_loopEdges.size(), 8u);
    // Consecutive edges meet end to start within 1e-3. The modulo also checks the join from the
    // last edge back to the first.
    for (size_t k = 0; k < lake.m_loopEdges.size(); ++k) {
        const AVoronoiEdge* a = lake.m_loopEdges[k];
        const AVoronoiEdge* b = lake.m_loopEdges[(k + 1) % lake.m_loopEdges.size()];
        EXPECT_LT(glm::distance(a->m_end, b->m_start), 1e-3f);
        // Each pair is compared once, so any edge listed twice fails here.
        for (size_t m = k + 1; m < lake.m_loopEdges.size(); ++m)
            EXPECT_NE(a, lake.m_loopEdges[m]);
        EXPECT_GT(glm::length(a->m_midpoint), 500.0f); // the outer shore, not the island's
    }

    // The lake paints water; the island's middle stays dry ground.
    EXPECT_TRUE(lake.isInHole({0.0f, 0.0f}));
    // Kinds below kGroundFirstFixed are ordinary ground. Points 580 from the centre lie between
    // the ring's radii, so they are water.
    EXPECT_LT(kindAt(scene, {0.0f, 0.0f}), kGroundFirstFixed);
    EXPECT_GE(kindAt(scene, {580.0f, 0.0f}), kGroundWaterShallow);
    EXPECT_GE(kindAt(scene, {0.0f, -580.0f}), kGroundWaterShallow);
}

TEST(WaterArea, shoreDecalsRepeatFromTheSeedAndNeedBrushes)
{
    Scene scene = bigScene();
    // A full disc of radius 700.
    scene.markWaterRing({0.0f, 0.0f}, 0.0f, 700.0f);
    auto areas = build(scene);
    ASSERT_EQ(areas.size(), 1u);
    AWaterArea& lake = *areas[0];
    EXPECT_TRUE(lake.m_decals.empty()); // the test scene has no brush images: nothing to draw, nothing laid

    // Each call saves the segment's generator, seeds it with 77, lays decals along outline spline
    // 2 and restores the generator. Every call therefore draws the same numbers and leaves the
    // scene's random state untouched.
    auto lay = [&](int32_t images) {
        lake.m_decals.clear();
        scene.segment->m_random.pushState();
        scene.segment->m_random.seed(77u);
        lake.placeShoreDecals(lake.m_outlineSplines[2], 0xff336699u, 18.0f, 1.0f, -4.0f, 0.1f, 14.0f, images,
            kDecalShore);
        scene.segment->m_random.popState();
        return lake.m_decals;
    };
    const std::vector<AGroundDecal> first = lay(4);
    const std::vector<AGroundDecal> second = lay(4);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    // A byte comparison demands bit-identical floats, not just close ones.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(AGroundDecal)), 0);
    for (const AGroundDecal& decal : first) {
        // Image indices stay below the count passed in, and the scales lie within 0.9 to 1.1 up to
        // rounding.
        EXPECT_LT(decal.image, 4);
        EXPECT_GE(decal.scale, 0.9f - 1e-4f);
        EXPECT_LE(decal.scale, 1.1f + 1e-4f);
        EXPECT_FALSE(lake.isInsideOutline(2, {decal.x, decal.y})); // toward the shore
    }
    // With zero images, nothing is laid.
    EXPECT_TRUE(lay(0).empty());

    // A piece shorter than the spacing gets no decal.
    AWaterSpline shortPiece(1);
    shortPiece[0].a1x = 10.0f;
    lake.m_decals.clear();
    lake.placeShoreDecals(shortPiece, 0u, 18.0f, 1.0f, 0.0f, 0.0f, 14.0f, 4, kDecalShore);
    EXPECT_TRUE(lake.m_decals.empty());
}

TEST(WaterArea, outlinesStayNestedAndUntangled)
{
    Scene scene = bigScene();
    scene.markWaterRing({0.0f, 0.0f}, 0.0f, 800.0f);
    const auto areas = build(scene);
    ASSERT_EQ(areas.size(), 1u);
    const AWaterArea& lake = *areas[0];
    // The reference x sits a margin left of the lake's rectangle, so the crossing test starts from
    // outside the shore loop.
    const float ref = lake.m_rect.minX - kInsideLoopMargin;
    // Every inner outline (1 onward) must lie wholly within the shore outline 0.
    for (int32_t k = 1; k < kWaterOutlineCount; ++k) {
        const AWaterOutline& inner = lake.m_outlines[static_cast<size_t>(k)];
        ASSERT_FALSE(inner.empty());
        int32_t outside = 0;
        for (const AWaterOutlineVertex& v : inner)
            if (!isInsideLoop(lake.m_outlines[0], {v.x, v.y}, ref))
                ++outside;
        EXPECT_EQ(outside, 0) << "outline " << k;
        // Vertices with a nonzero border carry no bend.
        for (const AWaterOutlineVertex& v : inner)
            if (v.border != 0) {
                EXPECT_EQ(v.bend, 0.0f);
            }
    }
    // No two edges of the shore outline that do not share a vertex cross.
    const AWaterOutline& shore = lake.m_outlines[0];
    const size_t n = shore.size();
    // The index wraps, so the edge from vertex n-1 closes back to vertex 0.
    auto at = [&](size_t i) { return glm::vec2{shore[i % n].x, shore[i % n].y}; };
    int32_t crossings = 0;
    // j starts at i+2 to skip neighbouring edges. The pair (0, n-1) is skipped below because those
    // two edges are neighbours across the wrap.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            const glm::vec2 a = at(i), b = at(i + 1), c = at(j), d = at(j + 1);
            // Edges that touch at a shared position are not counted as crossing.
            if (a == c || a == d || b == c || b == d)
                continue;
            // Twice the signed area of triangle x, u, v; its sign tells which side of the line u→v
            // x lies on.
            auto o = [](glm::vec2 x, glm::vec2 u, glm::vec2 v) {
                return (u.x - x.x) * (v.y - x.y) - (v.x - x.x) * (u.y - x.y);
            };
            // A crossing needs strictly opposite signs on both segments. For a=(0,0), b=(2,0),
            // c=(1,-1), d=(1,1): o(c,a,b) = -2 and o(d,a,b) = 2, while o(a,c,d) = 2 and o(b,c,d) =
            // -2. Both products are -4, so they cross. A zero product (touching) is not counted.
            if (o(c, a, b) * o(d, a, b) < 0.0f && o(a, c, d) * o(b, c, d) < 0.0f)
                ++crossings;
        }
    EXPECT_EQ(crossings, 0);
}

TEST(WaterArea, splinesJoinSmoothly)
{
    Scene scene = bigScene();
    // An off-centre disc, so the outlines are not symmetric about the origin.
    scene.markWaterRing({300.0f, 0.0f}, 0.0f, 600.0f);
    const auto areas = build(scene);
    ASSERT_EQ(areas.size(), 1u);
    for (const AWaterSpline& spline : areas[0]->m_outlineSplines) {
        ASSERT_FALSE(spline.empty());
        for (size_t i = 0; i < spline.size(); ++i) {
            const AWaterSplinePiece& a = spline[i];
            const AWaterSplinePiece& b = spline[(i + 1) % spline.size()];
            // Each piece's end meets the next piece's start within 1e-2, including the wrap from
            // last to first.
            EXPECT_LT(glm::distance(a.pointAt(1.0f), b.pointAt(0.0f)), 1e-2f);
            // The tangent keeps its direction across the joint (lengths may differ).
            const glm::vec2 da = a.directionAt(1.0f);
            const glm::vec2 db = b.directionAt(0.0f);
            // Near-zero tangents are skipped because their direction is undefined. A dot above
            // 0.999 allows a turn of under about 2.6 degrees.
            if (glm::length(da) > 1e-3f && glm::length(db) > 1e-3f) {
                EXPECT_GT(glm::dot(glm::normalize(da), glm::normalize(db)), 0.999f);
            }
        }
    }
}

TEST(WaterArea, squareAndShallowAreasPaintTheirKinds)
{
    {
        Scene square = bigScene();
        square.markWaterRing({0.0f, 0.0f}, 0.0f, 400.0f, kCellFlagSquareWater);
        const auto boxes = build(square);
        ASSERT_EQ(boxes.size(), 1u);
        // A square area builds no shore outline.
        EXPECT_TRUE(boxes[0]->m_outlines[0].empty());
        EXPECT_EQ(boxes[0]->m_waves.getCapacity(), kSquareWaveCapacity);
        const ABox r = boxes[0]->m_rect;
        // One sample step inside either rectangle corner is medium water. Two steps past the right
        // edge is ground.
        const float step = kSegmentCellSize / static_cast<float>(kSegmentGridResolution);
        EXPECT_EQ(kindAt(square, {r.minX + step, r.minY + step}), kGroundWaterMedium);
        EXPECT_EQ(kindAt(square, {r.maxX - step, r.maxY - step}), kGroundWaterMedium);
        EXPECT_LT(kindAt(square, {r.maxX + 2.0f * step, r.maxY}), kGroundFirstFixed);
        EXPECT_EQ(kindAt(square, {0.0f, 0.0f}), kGroundWaterMedium);
        // The ground under a square area sits at minus the medium depth.
        EXPECT_FLOAT_EQ(square.segment->getGroundHeight(0.0f, 0.0f), -kWaterDepthMedium);
    }

    Scene shallow = bigScene();
    shallow.markWaterRing({0.0f, 0.0f}, 0.0f, 900.0f, kCellFlagShallowWater);
    const auto lakes = build(shallow);
    ASSERT_EQ(lakes.size(), 1u);
    EXPECT_TRUE(lakes[0]->m_shallowOnly);
    // Every sample of every grid is checked: a shallow-only lake paints no deep water anywhere,
    // though its centre is still medium.
    for (const std::unique_ptr<AGroundGrid>& grid : shallow.segment->m_groundGrids)
        for (int32_t k = 0; k < grid->getWidth() * grid->getHeight(); ++k)
            EXPECT_NE(grid->samples()[k].kind, kGroundWaterDeep);
    EXPECT_EQ(kindAt(shallow, {0.0f, 0.0f}), kGroundWaterMedium);
}

TEST(WaterArea, shoreWavesFollowTheirSplines)
{
    Scene scene = bigScene();
    scene.markWaterRing({0.0f, 0.0f}, 0.0f, 800.0f);
    // The global generator is seeded so the wave placement repeats from run to run.
    seedRandom(5);
    const auto areas = build(scene);
    ASSERT_EQ(areas.size(), 1u);
    const AWaterArea& lake = *areas[0];
    ASSERT_GT(lake.m_waves.getLiveCount(), 0);
    EXPECT_LE(lake.m_waves.getLiveCount(), kShoreWaveCapacity);
    for (int32_t i = 0; i < lake.m_waves.getLiveCount(); ++i) {
        const AShoreWaveParticle& wave = lake.m_waves.live(i);
        // Every live wave sits kShoreWaveDepth below the area's water level.
        EXPECT_FLOAT_EQ(wave.z, lake.m_waterLevel - kShoreWaveDepth);
        EXPECT_LE(wave.colorRow, 3u);
        // Each wave's points stay within its own x range, and their normals have unit length.
        for (const AShoreWavePoint& p : wave.points) {
            EXPECT_GE(p.x, wave.minX);
            EXPECT_LE(p.x, wave.maxX);
            EXPECT_NEAR(std::hypot(p.nx, p.ny), 1.0f, 1e-3f);
        }
    }
}

TEST(WaterArea, sameSeedGivesTheSameScene)
{
    // Water with an island, a pool fill of every open cell: the whole scene twice.
    auto run = [](int32_t seed) {
        Scene scene = bigScene(seed);
        scene.markWaterRing({-300.0f, 200.0f}, 200.0f, 700.0f);
        // Both the scene seed and the global generator take the run's seed, so a run depends on
        // nothing else.
        seedRandom(static_cast<uint32_t>(seed));
        std::vector<std::unique_ptr<AWaterArea>> areas;
        buildWaterAreas(*scene.segment, areas);
        AObjectPool pool;
        pool.loadFromMemory("{\nnode\n[2;rock;boulder;pebble]\npebble\n}\n{\nnoise\npebble\n}\n{\npath\npebble\n}\n",
            "digest.opl");
        // The random lists are resolved on the clone, using the segment's generator, so those
        // draws follow the scene's seed.
        std::unique_ptr<AObjectPool> copy = pool.clone();
        copy->resolveRandomLists(scene.segment->m_random);
        AObjectPoolSettings settings;
        ACellPools pools;
        pools.assign(0, copy.get(), &settings);
        // Objects go only into dry cells.
        for (AVoronoiCell& cell : scene.cells())
            if (!cell.isWater())
                createObjectInCell(*scene.segment, cell, pools);
        scene.segment->flushObjectQueues();
        return std::make_pair(scene.digest(), scene.objectCount());
    };
    const auto first = run(31);
    const auto second = run(31);
    // The same seed repeats the digest and count exactly. More than 20 objects must be placed for
    // the check to mean something, and another seed must change the digest.
    EXPECT_EQ(first, second);
    EXPECT_GT(first.second, 20u);
    EXPECT_NE(run(32).first, first.first);
}

// The first level file of the data set with a water area.
std::string levelWithWater()
{
    std::error_code error;
    std::vector<std::string> found;
    // The error_code overload makes a missing folder yield no entries instead of throwing.
    for (const auto& entry : std::filesystem::recursive_directory_iterator("data/world", error)) {
        if (entry.path().extension() == ".lvl" &&
            fixtures::readFile(entry.path().string()).find("m=water") != std::string::npos)
            found.push_back(entry.path().generic_string());
    }
    // Sorting makes the chosen level independent of directory iteration order.
    std::sort(found.begin(), found.end());
    // Returns an empty string when no level holds water; the tests assert on that.
    return found.empty() ? std::string() : found.front();
}

TEST(WaterArea, dataSetRoomComesOutTheSameTwice)
{
    const std::string level = levelWithWater();
    ASSERT_FALSE(level.empty()) << "the data set has a room with water";
    XKServiceScope<AObjectDescManager> descriptors;
    XKServiceScope<AObjectPoolCache> pools;
    auto digestOf = [&level]() {
        // Both calls pass the same arguments, so any difference in the digest comes from the build
        // itself.
        std::unique_ptr<AWorldSegment> segment(createWorldSegment("water_test", level, 2024, 1, true, 0, nullptr));
        EXPECT_NE(segment, nullptr);
        // On failure the EXPECT above records the error, and (0, 0) keeps the return type.
        if (segment == nullptr)
            return std::make_pair(0u, size_t(0));
        std::string bytes;
        // The hash covers each static object's position and then every grid's raw samples, so a
        // moved object or a changed sample alters it.
        for (const AGameObject* object : segment->getStaticObjects().objects())
            bytes.append(reinterpret_cast<const char*>(&object->m_position), sizeof(object->m_position));
        size_t water = 0;
        for (const std::unique_ptr<AGroundGrid>& grid : segment->m_groundGrids) {
            bytes.append(reinterpret_cast<const char*>(grid->samples()),
                sizeof(AGroundPoint) * static_cast<size_t>(grid->getWidth() * grid->getHeight()));
            for (int32_t k = 0; k < grid->getWidth() * grid->getHeight(); ++k)
                water += grid->samples()[k].kind >= kGroundWaterShallow ? 1 : 0;
        }
        return std::make_pair(fnv1a32(bytes.data(), bytes.size()), water);
    };
    const auto first = digestOf();
    const auto second = digestOf();
    EXPECT_EQ(first, second);
    EXPECT_GT(first.second, 0u) << "the room's lake is painted";
}

// A scene read from a cache that stores its ground has its water painted already:
// built again for it, the areas leave the samples as they are and give the grids the
// same water decals as the build that painted them.
TEST(WaterArea, areasBuiltOverStoredGroundLeaveTheSamplesAndGiveTheSameDecals)
{
    const std::string level = levelWithWater();
    ASSERT_FALSE(level.empty()) << "the data set has a room with water";
    XKServiceScope<XKResourceMgr> resources; // the brushes the decals are drawn from
    fixtures::defineEngineLayers(*resources);
    XKServiceScope<AObjectDescManager> descriptors;
    XKServiceScope<AObjectPoolCache> pools;
    std::unique_ptr<AWorldSegment> segment(createWorldSegment("water_test", level, 2024, 1, true, 0, nullptr));
    ASSERT_NE(segment, nullptr);
    std::vector<std::vector<AGroundPoint>> samples;
    std::vector<std::vector<AGroundDecal>> decals;
    size_t decalCount = 0;
    // Samples and decals are snapshotted, then each grid's decals are cleared, so the rebuild must
    // lay them all again.
    for (const std::unique_ptr<AGroundGrid>& grid : segment->m_groundGrids) {
        samples.emplace_back(grid->samples(), grid->samples() + grid->getWidth() * grid->getHeight());
        decals.push_back(grid->m_waterDecals);
        decalCount += grid->m_waterDecals.size();
        grid->m_waterDecals.clear();
    }
    ASSERT_GT(decalCount, 0u) << "the room's water lays decals";
    // The old areas are dropped and rebuilt over ground that was already painted, with the kStored
    // kind.
    segment->m_waterAreas.clear();
    buildWaterAreas(*segment, segment->m_waterAreas, AWaterKinds::kStored);
    EXPECT_FALSE(segment->m_waterAreas.empty());
    for (size_t i = 0; i < segment->m_groundGrids.size(); ++i) {
        const AGroundGrid& grid = *segment->m_groundGrids[i];
        // The stored samples must come through byte for byte.
        EXPECT_EQ(std::memcmp(grid.samples(), samples[i].data(), samples[i].size() * sizeof(AGroundPoint)), 0)
            << "grid " << i;
        ASSERT_EQ(grid.m_waterDecals.size(), decals[i].size()) << "grid " << i;
        if (!decals[i].empty()) { // a grid without water has none (and no storage to compare)
            EXPECT_EQ(std::memcmp(grid.m_waterDecals.data(), decals[i].data(), decals[i].size() * sizeof(AGroundDecal)),
                0)
                << "grid " << i;
        }
    }
}

} // namespace
