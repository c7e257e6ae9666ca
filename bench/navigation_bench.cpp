// Navigation over a room's voronoi cells (5120 x 5120 at density 4: 400 cells).
// The graph build (five relaxation passes, cells, links, index) is measured against
// the same five passes of the triangulator alone, so the ratio is what the graph
// layer costs on top of the geometry. A* (and its best-effort form and the greedy
// walk) between fixed random pairs of cells is measured against a plain Dijkstra
// over the same passable edges with the same costs. Figures are builds or searches
// per second.
#include "core/random.h"
#include "objects/voronoi_graph.h"
#include "segment/delaunay_triangulator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

namespace {

// The room is 5120 units square and centred on the origin.
const ABox kRoom{-2560.0f, -2560.0f, 2560.0f, 2560.0f};
constexpr float kRoomDensity = 4.0f;
constexpr uint32_t kRoomSeed = 1234;
constexpr int kSearchPairs = 64;

// The geometry of the graph's build alone: the same draws, corners and passes.
void relaxationBaseline(benchmark::State& state)
{
    const float width = kRoom.maxX - kRoom.minX;
    const float height = kRoom.maxY - kRoom.minY;
    // The site count is the room's area times the density, scaled by 2^-18: 5120 × 4 × 5120 /
    // 262144 = 400.
    const int32_t count = static_cast<int32_t>(width * kRoomDensity * height * 0x1p-18f);
    std::vector<float> xs(count);
    std::vector<float> ys(count);
    for (auto _ : state) {
        XKRandom random(kRoomSeed);
        for (int32_t i = 0; i < count; ++i) {
            // Each 32-bit draw times 2^-32 falls in [0, 1), so the site falls in [minX, maxX).
            xs[i] = static_cast<float>(double(width) * (random.nextUInt32() * 0x1p-32) + kRoom.minX);
            ys[i] = static_cast<float>(double(height) * (random.nextUInt32() * 0x1p-32) + kRoom.minY);
        }
        ADelaunayTriangulator triangulator;
        // Each pass triangulates the sites, builds their cells, then moves each site to the mean
        // of its cell polygon's vertices. The fifth pass only builds.
        for (int pass = 0; pass < 5; ++pass) {
            const float cornerX[4] = {kRoom.minX, kRoom.maxX, kRoom.minX, kRoom.maxX};
            const float cornerY[4] = {kRoom.minY, kRoom.minY, kRoom.maxY, kRoom.maxY};
            // The first four sites are pinned to the room's corners before every pass, replacing
            // whatever the draws or the previous pass put there.
            for (int i = 0; i < 4; ++i) {
                xs[i] = cornerX[i];
                ys[i] = cornerY[i];
            }
            // The cell builder's flag is true only on the final pass. Either step failing aborts
            // the benchmark with an error.
            if (!triangulator.triangulate(xs.data(), ys.data(), count) || !triangulator.buildVoronoiCells(pass == 4)) {
                state.SkipWithError("relaxation failed");
                return;
            }
            // The last pass's cells are the result, so the sites are not moved again.
            if (pass == 4)
                break;
            for (const AVoronoiCellShape& cell : triangulator.m_cellShapes) {
                double sumX = 0.0;
                double sumY = 0.0;
                for (const ADelaunayPoint& p : cell.m_polygon) {
                    sumX += p.x;
                    sumY += p.y;
                }
                // Sites are written back by m_siteIndex, not by the cell's position in
                // m_cellShapes, so the next pass sees every moved site in its original slot.
                xs[cell.m_siteIndex] = static_cast<float>(sumX / static_cast<double>(cell.m_polygon.size()));
                ys[cell.m_siteIndex] = static_cast<float>(sumY / static_cast<double>(cell.m_polygon.size()));
            }
        }
        benchmark::DoNotOptimize(triangulator.m_cellShapes.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void graphBuild(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh generator with the same seed each iteration makes every build draw the same
        // sites. This matches the baseline, which reseeds the same way.
        XKRandom random(kRoomSeed);
        AVoronoiGraph graph;
        if (!graph.build(kRoom, kRoomDensity, random)) {
            state.SkipWithError("build failed");
            return;
        }
        benchmark::DoNotOptimize(graph.getCellCount());
    }
    state.SetItemsProcessed(state.iterations());
}

// A built room with every edge passable, and fixed pairs of cells to search between.
struct Room {
    AVoronoiGraph graph;
    std::vector<std::pair<AVoronoiCell*, AVoronoiCell*>> pairs;

    Room()
    {
        XKRandom random(kRoomSeed);
        graph.build(kRoom, kRoomDensity, random);
        for (AVoronoiCell& cell : graph.getCells())
            cell.updateEdgeFlags();
        // Pairs come from their own generator, so they are fixed from run to run and do not depend
        // on how many draws the build made. A pair may name the same cell twice.
        XKRandom draw(99);
        const uint32_t count = static_cast<uint32_t>(graph.getCellCount());
        for (int i = 0; i < kSearchPairs && count > 0; ++i) {
            AVoronoiCell* from = &graph.getCell(static_cast<int32_t>(draw.intMod(count)));
            AVoronoiCell* to = &graph.getCell(static_cast<int32_t>(draw.intMod(count)));
            pairs.push_back({from, to});
        }
    }
};

Room& room()
{
    // The room is built on the first call, before any timed loop starts. It is then shared by the
    // Dijkstra baseline and every search variant, so they all search the same graph and pairs.
    static Room shared;
    return shared;
}

// A plain Dijkstra to the goal over the passable edges, with the searches' costs.
float dijkstra(AVoronoiGraph& graph, const AVoronoiCell* start, const AVoronoiCell* goal, std::vector<float>& distance,
    std::vector<std::pair<float, int32_t>>& heap)
{
    // Distances are indexed by m_index, and the caller sizes the vector to the cell count. It is
    // reset on every call so the vector can be reused without reallocating.
    std::fill(distance.begin(), distance.end(), std::numeric_limits<float>::infinity());
    heap.clear();
    // The std heap functions build a max-heap, so comparing with greater makes the front the
    // smallest distance.
    const auto later = std::greater<std::pair<float, int32_t>>();
    distance[start->m_index] = 0.0f;
    heap.push_back({0.0f, start->m_index});
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const auto [d, index] = heap.back();
        heap.pop_back();
        // A cell can be pushed several times. Entries whose distance has since been improved are
        // skipped when they are popped.
        if (d > distance[index])
            continue;
        // The search stops when the goal is popped, because then its distance is final.
        if (index == goal->m_index)
            return d;
        const AVoronoiCell& cell = graph.getCell(index);
        for (const AVoronoiEdge& edge : cell.m_edges) {
            if (!edge.isPassable())
                continue;
            // An edge's cost runs from this cell's centre to the edge's midpoint, then on to the
            // neighbour's centre. For centres (0,0) and (6,8) with the midpoint at (3,4), that is
            // 5 + 5 = 10.
            const glm::vec2 a = cell.m_centre - edge.m_midpoint;
            const glm::vec2 b = edge.m_midpoint - edge.m_neighbour->m_centre;
            const float next = d + std::sqrt(a.x * a.x + a.y * a.y) + std::sqrt(b.x * b.x + b.y * b.y);
            if (next < distance[edge.m_neighbour->m_index]) {
                distance[edge.m_neighbour->m_index] = next;
                heap.push_back({next, edge.m_neighbour->m_index});
                std::push_heap(heap.begin(), heap.end(), later);
            }
        }
    }
    // -1 marks a goal that cannot be reached over passable edges.
    return -1.0f;
}

void dijkstraBaseline(benchmark::State& state)
{
    Room& shared = room();
    std::vector<float> distance(shared.graph.getCellCount());
    std::vector<std::pair<float, int32_t>> heap;
    // The reserve lets most searches run without growing the heap inside the timed loop.
    heap.reserve(4096);
    size_t pair = 0;
    for (auto _ : state) {
        // The pairs are cycled in order, so every benchmark sees the same sequence of searches.
        const auto& [from, to] = shared.pairs[pair++ % shared.pairs.size()];
        benchmark::DoNotOptimize(dijkstra(shared.graph, from, to, distance, heap));
    }
    state.SetItemsProcessed(state.iterations());
}

enum class Search { kAStar, kBestEffort, kGreedy };

template <Search kind>
void cellSearch(benchmark::State& state)
{
    Room& shared = room();
    ACellPath path;
    // Reserving room for every cell keeps the path's storage from growing during timing.
    path.m_cells.reserve(shared.graph.getCellCount());
    size_t pair = 0;
    for (auto _ : state) {
        const auto& [from, to] = shared.pairs[pair++ % shared.pairs.size()];
        // The kind is a template argument, so each instantiation keeps only one branch of the
        // switch.
        switch (kind) {
        case Search::kAStar:
            shared.graph.findPath(from, to, &path);
            break;
        case Search::kBestEffort:
            // The flag passed here is true.
            shared.graph.findPathAllowMarked(from, to, &path, true);
            break;
        case Search::kGreedy:
            shared.graph.findGreedyPath(from, to, &path);
            break;
        }
        benchmark::DoNotOptimize(path.m_cells.data());
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Each group pairs a baseline with the code it is compared against under the same name prefix, so
// their rates can be read as a ratio.
BENCHMARK(relaxationBaseline)->Name("voronoi_graph_400/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(graphBuild)->Name("voronoi_graph_400/build")->Unit(benchmark::kMicrosecond);
BENCHMARK(dijkstraBaseline)->Name("cell_path_400/baseline");
BENCHMARK_TEMPLATE(cellSearch, Search::kAStar)->Name("cell_path_400/astar");
BENCHMARK_TEMPLATE(cellSearch, Search::kBestEffort)->Name("cell_path_400/astar_best_effort");
BENCHMARK_TEMPLATE(cellSearch, Search::kGreedy)->Name("cell_path_400/greedy");
