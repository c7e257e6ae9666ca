// The segment's quad tree against a packed R-tree: 10,000 objects in a 5120 x 5120
// room filed in the segment's 7-level tree, and 1,000 rectangle queries the size of
// the camera's view (30 degree field of view, 16:9, at the usual camera distance).
// Every member collects the objects whose box overlaps the rectangle into a reused
// list. Figures are queries per second; the tree also reports the heap allocations
// its queries made after warm-up (allocs_per_query, which must be 0). A second group
// asks for the objects within 300 units of 1,000 points.
// The baseline of both groups is Boost.Geometry's R-tree over the same boxes, bulk
// loaded (packed) with R* nodes of 16 entries, a benchmark-only peer (libboost-dev,
// installed by tools/run-bench.sh). Without its headers the baseline reports itself
// missing and the groups print no ratio. brute_force_scan tests every object, the
// floor any index must beat.

#include "segment/quad_tree.h"
#include "tests/support/allocation_tally.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#if __has_include(<boost/geometry/index/rtree.hpp>)
#define VELDRUNE_HAS_BOOST_RTREE 1
// Boost.Geometry still includes a header Boost has deprecated; its notice says nothing here.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#endif

namespace {

constexpr int32_t kObjectCount = 10000;
constexpr int32_t kQueryCount = 1000;
constexpr uint32_t kSegmentLevels = 7;
constexpr float kRoomSize = 5120.0f; // world units, centred on the origin
constexpr uint32_t kSeed = 20240617;
// The camera's view: 30 degree field of view, 16:9, at the camera distance 2400 plus
// the 50 units the controller adds: 2 x tan(15 degrees) x 2450 units high.
constexpr float kViewHeight = 1312.9f; // world units
constexpr float kViewWidth = kViewHeight * 16.0f / 9.0f;
constexpr float kReachRadius = 300.0f; // world units: a creature's sight

// Scenery of mixed sizes: mostly grass and bushes, some trees, a few large rocks.
struct Scene {
    std::vector<std::unique_ptr<AQuadTreeItem>> objects;
    std::vector<AQuadTreeItem*> list; // the objects in creation order, as a segment's list holds them
    std::vector<ABox> views;
    std::vector<glm::vec2> points;

    Scene()
    {
        std::mt19937 random(kSeed);
        const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
        const float half = kRoomSize * 0.5f;
        for (int32_t i = 0; i < kObjectCount; ++i) {
            const uint32_t kind = random() % 20;
            const float radius = kind < 14 ? uniform(10.0f, 40.0f) : kind < 19 ? uniform(40.0f, 120.0f)
                                                                                 : uniform(120.0f, 300.0f);
            const float x = uniform(-half, half);
            const float y = uniform(-half, half);
            auto object = std::make_unique<AQuadTreeItem>();
            object->m_body.x = x;
            object->m_body.y = y;
            object->m_body.radius = radius;
            object->m_box = {x - radius, y - radius, x + radius, y + radius};
            list.push_back(object.get());
            objects.push_back(std::move(object));
        }
        // The camera controller keeps the view inside the room.
        for (int32_t q = 0; q < kQueryCount; ++q) {
            const float x = uniform(-half + kViewWidth * 0.5f, half - kViewWidth * 0.5f);
            const float y = uniform(-half + kViewHeight * 0.5f, half - kViewHeight * 0.5f);
            views.push_back({x - kViewWidth * 0.5f, y - kViewHeight * 0.5f, x + kViewWidth * 0.5f,
                y + kViewHeight * 0.5f});
            points.push_back({uniform(-half, half), uniform(-half, half)});
        }
    }
};

void bruteForceScan(benchmark::State& state)
{
    const Scene scene;
    std::vector<AQuadTreeItem*> out;
    out.reserve(kObjectCount);
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const ABox& view : scene.views) {
            out.clear();
            for (AQuadTreeItem* item : scene.list) {
                const ABox& box = item->m_box;
                if (box.maxX >= view.minX && box.minX <= view.maxX && box.maxY >= view.minY && box.minY <= view.maxY)
                    out.push_back(item);
            }
            hits += out.size();
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueryCount);
    state.counters["hits_per_query"] = static_cast<double>(hits) / kQueryCount;
}

void treeQueries(benchmark::State& state)
{
    const Scene scene;
    AQuadTree tree;
    if (!tree.init(kSegmentLevels, kRoomSize, kRoomSize)) {
        state.SkipWithError("quad tree set-up failed");
        return;
    }
    for (AQuadTreeItem* item : scene.list)
        tree.insertObject(item);
    std::vector<AQuadTreeItem*> out;
    out.reserve(kObjectCount);
    for (const ABox& view : scene.views) { // warm-up
        out.clear();
        tree.getObjectsInRect(view, out);
    }
    uint64_t allocationsMade = 0;
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        allocationsMade += allocations::countAllocations([&] {
            for (const ABox& view : scene.views) {
                out.clear();
                tree.getObjectsInRect(view, out);
                hits += out.size();
                benchmark::DoNotOptimize(out.data());
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * kQueryCount);
    state.counters["hits_per_query"] = static_cast<double>(hits) / kQueryCount;
    state.counters["allocs_per_query"] =
        static_cast<double>(allocationsMade) / (static_cast<double>(state.iterations()) * kQueryCount);
}

// The same objects asked for what lies within a creature's reach of a point, the
// commonest query of the objects' own updates.
void bruteForceRadiusScan(benchmark::State& state)
{
    const Scene scene;
    std::vector<AQuadTreeItem*> out;
    out.reserve(kObjectCount);
    for (auto _ : state) {
        for (const glm::vec2& point : scene.points) {
            out.clear();
            for (AQuadTreeItem* item : scene.list) {
                const float dx = item->m_body.x - point.x;
                const float dy = item->m_body.y - point.y;
                const float reach = kReachRadius + item->m_body.radius;
                if (dx * dx + dy * dy <= reach * reach)
                    out.push_back(item);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueryCount);
}

void treeRadiusQueries(benchmark::State& state)
{
    const Scene scene;
    AQuadTree tree;
    if (!tree.init(kSegmentLevels, kRoomSize, kRoomSize)) {
        state.SkipWithError("quad tree set-up failed");
        return;
    }
    for (AQuadTreeItem* item : scene.list)
        tree.insertObject(item);
    std::vector<AQuadTreeItem*> out;
    out.reserve(kObjectCount);
    for (auto _ : state) {
        for (const glm::vec2& point : scene.points) {
            out.clear();
            tree.getAllObjectsInRadius(point, kReachRadius, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueryCount);
}

#if defined(VELDRUNE_HAS_BOOST_RTREE)
namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using RPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using RBox = bg::model::box<RPoint>;
using RValue = std::pair<RBox, AQuadTreeItem*>;
using RTree = bgi::rtree<RValue, bgi::rstar<16>>;

RTree packedTree(const Scene& scene)
{
    std::vector<RValue> values;
    for (AQuadTreeItem* item : scene.list) {
        const ABox& b = item->m_box;
        values.emplace_back(RBox(RPoint(b.minX, b.minY), RPoint(b.maxX, b.maxY)), item);
    }
    return RTree(values.begin(), values.end()); // the range constructor packs the tree
}

void rtreeQueries(benchmark::State& state)
{
    const Scene scene;
    const RTree tree = packedTree(scene);
    std::vector<AQuadTreeItem*> out;
    out.reserve(kObjectCount);
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const ABox& view : scene.views) {
            out.clear();
            const RBox query(RPoint(view.minX, view.minY), RPoint(view.maxX, view.maxY));
            for (auto it = tree.qbegin(bgi::intersects(query)); it != tree.qend(); ++it)
                out.push_back(it->second);
            hits += out.size();
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueryCount);
    state.counters["hits_per_query"] = static_cast<double>(hits) / kQueryCount;
}

void rtreeRadiusQueries(benchmark::State& state)
{
    const Scene scene;
    const RTree tree = packedTree(scene);
    std::vector<AQuadTreeItem*> out;
    out.reserve(kObjectCount);
    // Boxes are the objects' radius squares, so an object within reach of the
    // point has a box that meets the square of the point +- the reach.
    for (auto _ : state) {
        for (const glm::vec2& point : scene.points) {
            out.clear();
            const float r = kReachRadius;
            const RBox query(RPoint(point.x - r, point.y - r), RPoint(point.x + r, point.y + r));
            for (auto it = tree.qbegin(bgi::intersects(query)); it != tree.qend(); ++it) {
                const AQuadTreeItem* item = it->second;
                const float dx = item->m_body.x - point.x;
                const float dy = item->m_body.y - point.y;
                const float reach = kReachRadius + item->m_body.radius;
                if (dx * dx + dy * dy <= reach * reach)
                    out.push_back(it->second);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueryCount);
}
#else
// Stands where the R-tree baseline would: the peer is not there to measure.
void peerMissing(benchmark::State& state)
{
    state.SkipWithError("no baseline: Boost.Geometry's headers are missing (install libboost-dev; "
                        "tools/run-bench.sh does as root)");
    for (auto _ : state) {
    }
}
#endif

} // namespace

#if defined(VELDRUNE_HAS_BOOST_RTREE)
BENCHMARK(rtreeRadiusQueries)->Name("QuadTreeRadius/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(rtreeQueries)->Name("QuadTreeView/baseline")->Unit(benchmark::kMillisecond);
#else
BENCHMARK(peerMissing)->Name("QuadTreeRadius/baseline");
BENCHMARK(peerMissing)->Name("QuadTreeView/baseline");
#endif
BENCHMARK(treeRadiusQueries)->Name("QuadTreeRadius/getAllObjectsInRadius")->Unit(benchmark::kMillisecond);
BENCHMARK(bruteForceRadiusScan)->Name("QuadTreeRadius/brute_force_scan")->Unit(benchmark::kMillisecond);
BENCHMARK(treeQueries)->Name("QuadTreeView/getObjectsInRect")->Unit(benchmark::kMillisecond);
BENCHMARK(bruteForceScan)->Name("QuadTreeView/brute_force_scan")->Unit(benchmark::kMillisecond);
