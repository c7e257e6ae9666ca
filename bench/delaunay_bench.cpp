// Voronoi cells of a room's ground: triangulating the sites, building their clipped
// cells, and the whole five-pass relaxed build the voronoi graph runs, over 300 and
// 2000 sites set up as the graph sets them up (a 5120-unit room's corners, then
// random sites); the baseline of those groups builds the same cells the naive way
// (the room cut by the bisector of the site and every other site). The triangulator
// is also measured against CGAL's Delaunay_triangulation_2 (exact predicates,
// inexact constructions; points inserted as one range, which CGAL sorts spatially)
// on the same 2000 and 100 000 points, where the build provides CGAL
// (VELDRUNE_BENCH_CGAL; without it those groups' baselines report it missing); in
// that pair both sides build a fresh triangulation each iteration. All figures are
// sites per second.
#include "segment/delaunay_triangulator.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#if defined(VELDRUNE_BENCH_CGAL) && __has_include(<CGAL/Delaunay_triangulation_2.h>)
#define VELDRUNE_HAS_CGAL 1
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

namespace {

constexpr float kRoomHalfSize = 2560.0f; // world units: a 5120 x 5120 room centred on 0
constexpr uint32_t kSiteSeed = 20240601;
constexpr int kRelaxationPasses = 5;

struct Sites {
    std::vector<float> xs;
    std::vector<float> ys;
};

void putCorners(Sites& sites)
{
    const float corners[4][2] = {{-kRoomHalfSize, -kRoomHalfSize}, {kRoomHalfSize, -kRoomHalfSize},
        {-kRoomHalfSize, kRoomHalfSize}, {kRoomHalfSize, kRoomHalfSize}};
    for (int i = 0; i < 4; ++i) {
        sites.xs[i] = corners[i][0];
        sites.ys[i] = corners[i][1];
    }
}

// Uniform over the room from a fixed seed; halfSize scales the room for the large
// sets so that their density stays that of a room.
Sites roomSites(int32_t count, float halfSize = kRoomHalfSize)
{
    std::mt19937 random(kSiteSeed);
    Sites sites;
    for (int32_t i = 0; i < count; ++i) {
        sites.xs.push_back(static_cast<float>(random() * 0x1p-32 * 2.0 * halfSize - halfSize));
        sites.ys.push_back(static_cast<float>(random() * 0x1p-32 * 2.0 * halfSize - halfSize));
    }
    if (halfSize == kRoomHalfSize)
        putCorners(sites);
    return sites;
}

// Keeps the part of the polygon on the site's side of the bisector between site and
// other (Sutherland-Hodgman against one half-plane).
void cutByBisector(const std::vector<ADelaunayPoint>& in, std::vector<ADelaunayPoint>& out, ADelaunayPoint site,
    ADelaunayPoint other)
{
    const float nx = other.x - site.x;
    const float ny = other.y - site.y;
    const float limit = nx * (site.x + other.x) * 0.5f + ny * (site.y + other.y) * 0.5f;
    out.clear();
    const size_t count = in.size();
    for (size_t i = 0; i < count; ++i) {
        const ADelaunayPoint p = in[i];
        const ADelaunayPoint q = in[(i + 1) % count];
        const float dp = nx * p.x + ny * p.y - limit;
        const float dq = nx * q.x + ny * q.y - limit;
        if (dp <= 0.0f)
            out.push_back(p);
        if ((dp < 0.0f && dq > 0.0f) || (dp > 0.0f && dq < 0.0f)) {
            const float t = dp / (dp - dq);
            out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    }
}

template <int32_t count>
void naiveCellsBaseline(benchmark::State& state)
{
    const Sites sites = roomSites(count);
    std::vector<ADelaunayPoint> polygon;
    std::vector<ADelaunayPoint> cut;
    for (auto _ : state) {
        float totalArea = 0.0f;
        for (int32_t i = 0; i < count; ++i) {
            const ADelaunayPoint site{sites.xs[i], sites.ys[i]};
            polygon = {{-kRoomHalfSize, -kRoomHalfSize}, {kRoomHalfSize, -kRoomHalfSize},
                {kRoomHalfSize, kRoomHalfSize}, {-kRoomHalfSize, kRoomHalfSize}};
            for (int32_t j = 0; j < count && !polygon.empty(); ++j) {
                if (j == i)
                    continue;
                cutByBisector(polygon, cut, site, {sites.xs[j], sites.ys[j]});
                polygon.swap(cut);
            }
            totalArea += polygonArea(polygon);
        }
        benchmark::DoNotOptimize(totalArea);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

template <int32_t count>
void triangulateOnly(benchmark::State& state)
{
    const Sites sites = roomSites(count, count > 10000 ? kRoomHalfSize * 16.0f : kRoomHalfSize);
    ADelaunayTriangulator triangulator;
    for (auto _ : state) {
        if (!triangulator.triangulate(sites.xs.data(), sites.ys.data(), count)) {
            state.SkipWithError("triangulation failed");
            break;
        }
        benchmark::DoNotOptimize(triangulator.finalTriangles());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The same triangulation with a triangulator made for each iteration, as CGAL's
// triangulation is: both sides start from fresh memory, so the pair compares like
// with like (a reused triangulator keeps its buffers warm).
template <int32_t count>
void triangulateFresh(benchmark::State& state)
{
    const Sites sites = roomSites(count, count > 10000 ? kRoomHalfSize * 16.0f : kRoomHalfSize);
    for (auto _ : state) {
        ADelaunayTriangulator triangulator;
        if (!triangulator.triangulate(sites.xs.data(), sites.ys.data(), count)) {
            state.SkipWithError("triangulation failed");
            break;
        }
        benchmark::DoNotOptimize(triangulator.finalTriangles());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

template <int32_t count>
void triangulateAndCells(benchmark::State& state)
{
    const Sites sites = roomSites(count);
    ADelaunayTriangulator triangulator;
    for (auto _ : state) {
        if (!triangulator.triangulate(sites.xs.data(), sites.ys.data(), count) ||
            !triangulator.buildVoronoiCells(true)) {
            state.SkipWithError("cell build failed");
            break;
        }
        benchmark::DoNotOptimize(triangulator.m_cellShapes.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The graph's build: corners put back, triangulate and cells, sites moved to the mean
// of their cells' corners; neighbours on the last pass only.
template <int32_t count>
void relaxedBuild(benchmark::State& state)
{
    const Sites drawn = roomSites(count);
    ADelaunayTriangulator triangulator;
    Sites sites;
    for (auto _ : state) {
        sites = drawn;
        for (int pass = 0; pass < kRelaxationPasses; ++pass) {
            putCorners(sites);
            const bool last = pass == kRelaxationPasses - 1;
            if (!triangulator.triangulate(sites.xs.data(), sites.ys.data(), count) ||
                !triangulator.buildVoronoiCells(last)) {
                state.SkipWithError("relaxed build failed");
                return;
            }
            if (last)
                break;
            for (const AVoronoiCellShape& cell : triangulator.m_cellShapes) {
                if (cell.m_siteIndex >= count || cell.m_polygon.empty())
                    continue;
                double sumX = 0.0;
                double sumY = 0.0;
                for (const ADelaunayPoint& p : cell.m_polygon) {
                    sumX += p.x;
                    sumY += p.y;
                }
                const double size = static_cast<double>(cell.m_polygon.size());
                sites.xs[cell.m_siteIndex] = static_cast<float>(sumX / size);
                sites.ys[cell.m_siteIndex] = static_cast<float>(sumY / size);
            }
        }
        benchmark::DoNotOptimize(triangulator.m_cellShapes.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

#if defined(VELDRUNE_HAS_CGAL)
using CgalKernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalTriangulation = CGAL::Delaunay_triangulation_2<CgalKernel>;

template <int32_t count>
void cgalTriangulation(benchmark::State& state)
{
    const Sites sites = roomSites(count, count > 10000 ? kRoomHalfSize * 16.0f : kRoomHalfSize);
    std::vector<CgalKernel::Point_2> points;
    points.reserve(count);
    for (int32_t i = 0; i < count; ++i)
        points.emplace_back(sites.xs[i], sites.ys[i]);
    for (auto _ : state) {
        CgalTriangulation triangulation;
        triangulation.insert(points.begin(), points.end());
        benchmark::DoNotOptimize(triangulation.number_of_faces());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
#else
// Stands where CGAL's baseline would: the peer is not there to measure.
void peerMissing(benchmark::State& state)
{
    state.SkipWithError("no baseline: CGAL is missing (install libcgal-dev; tools/run-bench.sh does as root)");
    for (auto _ : state) {
    }
}
#endif

} // namespace

BENCHMARK_TEMPLATE(naiveCellsBaseline, 300)->Name("delaunay_300/baseline");
BENCHMARK_TEMPLATE(triangulateOnly, 300)->Name("delaunay_300/triangulate");
BENCHMARK_TEMPLATE(triangulateAndCells, 300)->Name("delaunay_300/triangulate_cells");
BENCHMARK_TEMPLATE(relaxedBuild, 300)->Name("delaunay_300/relaxed_build");
BENCHMARK_TEMPLATE(naiveCellsBaseline, 2000)->Name("delaunay_2000/baseline");
BENCHMARK_TEMPLATE(triangulateOnly, 2000)->Name("delaunay_2000/triangulate");
BENCHMARK_TEMPLATE(triangulateAndCells, 2000)->Name("delaunay_2000/triangulate_cells");
BENCHMARK_TEMPLATE(relaxedBuild, 2000)->Name("delaunay_2000/relaxed_build");
#if defined(VELDRUNE_HAS_CGAL)
// Ratios above 1 are faster than CGAL on the same points.
BENCHMARK_TEMPLATE(cgalTriangulation, 2000)->Name("delaunay_vs_cgal_2000/baseline");
BENCHMARK_TEMPLATE(triangulateFresh, 2000)->Name("delaunay_vs_cgal_2000/triangulate");
BENCHMARK_TEMPLATE(cgalTriangulation, 100000)->Name("delaunay_vs_cgal_100000/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(triangulateFresh, 100000)->Name("delaunay_vs_cgal_100000/triangulate")->Unit(benchmark::kMillisecond);
#else
BENCHMARK(peerMissing)->Name("delaunay_vs_cgal_2000/baseline");
BENCHMARK(peerMissing)->Name("delaunay_vs_cgal_100000/baseline");
#endif
