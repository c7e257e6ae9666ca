// Building a room with water and objects, on one thread. The baseline is the ground
// alone (grid, voronoi cells, ground grids) of a 12 x 8 cell room; the candidates
// add a lake with an island (water areas, outlines, decals, painted kinds), the pool
// fill of every open cell, and both. "room_setup/data_room" builds the richest room
// of the data set (the largest level file) through the whole set-up and reports
// its median in milliseconds (target: 100 ms or less) with the share of the water
// and placement steps measured on the 12 x 8 room.
#include "bench/bench_services.h"
#include "core/random.h"
#include "core/service.h"
#include "objects/object_desc_manager.h"
#include "render/resource_mgr.h"
#include "segment/object_pool.h"
#include "segment/object_pool_cache.h"
#include "segment/placement_cell.h"
#include "segment/water_area.h"
#include "segment/world_segment.h"

#include <benchmark/benchmark.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kColumns = 12;
constexpr int32_t kRows = 8;
constexpr int32_t kRoomSeed = 1234;

const char* const kBenchPool =
    "{\nnode\n[2;treecone;treeround1;[1;bushround_green;bushround_pink]]\n:rockmedium,stone1\n}\n"
    "{\nnoise\ngrass1\n}\n{\npath\n:grass1,groundobject1\n}\n";

// The services a room build uses in the game, for one benchmark.
using Services = benchservices::RoomServices;

std::unique_ptr<AWorldSegment> ground()
{
    seedRandom(kRoomSeed);
    auto segment = std::make_unique<AWorldSegment>(kRoomSeed);
    segment->setupGround(kColumns, kRows, kSegmentCellSize, kSegmentGridResolution, 4.0f, 1u, 2u, kSceneFlagVis, 0,
        true);
    segment->useBuiltInColors();
    for (AVoronoiCell& cell : segment->m_voronoiGraph.getCells()) {
        cell.m_cellFlags = 0;
        cell.m_height = 0.0f;
        const float d = glm::length(cell.m_centre - glm::vec2{-800.0f, 300.0f});
        if (d >= 220.0f && d < 900.0f)
            cell.m_cellFlags |= kCellFlagWater;
    }
    for (AVoronoiCell& cell : segment->m_voronoiGraph.getCells())
        cell.updateEdgeFlags();
    for (AVoronoiCell& cell : segment->m_voronoiGraph.getCells())
        segment->applyCellToGroundGrids(cell);
    return segment;
}

void water(AWorldSegment& segment, std::vector<std::unique_ptr<AWaterArea>>& areas)
{
    buildWaterAreas(segment, areas);
}

void placement(AWorldSegment& segment, AObjectPool& pool)
{
    std::unique_ptr<AObjectPool> copy = pool.clone();
    copy->resolveRandomLists(segment.m_random);
    AObjectPoolSettings settings;
    ACellPools pools;
    pools.assign(0, copy.get(), &settings);
    for (AVoronoiCell& cell : segment.m_voronoiGraph.getCells())
        if (!cell.isWater())
            createObjectInCell(segment, cell, pools);
    segment.flushObjectQueues();
}

template <bool kWater, bool kPlacement>
void roomSteps(benchmark::State& state)
{
    Services services;
    AObjectPool pool;
    pool.loadFromMemory(kBenchPool, "bench.opl");
    double groundSeconds = 0.0;
    double waterSeconds = 0.0;
    double placementSeconds = 0.0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        std::unique_ptr<AWorldSegment> segment = ground();
        const auto t1 = Clock::now();
        std::vector<std::unique_ptr<AWaterArea>> areas;
        if (kWater)
            water(*segment, areas);
        const auto t2 = Clock::now();
        if (kPlacement)
            placement(*segment, pool);
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(segment.get());
        groundSeconds += std::chrono::duration<double>(t1 - t0).count();
        waterSeconds += std::chrono::duration<double>(t2 - t1).count();
        placementSeconds += std::chrono::duration<double>(t3 - t2).count();
    }
    const double total = groundSeconds + waterSeconds + placementSeconds;
    if (total > 0.0) {
        state.counters["ground_share"] = groundSeconds / total;
        state.counters["water_share"] = waterSeconds / total;
        state.counters["placement_share"] = placementSeconds / total;
    }
}

// The largest level file of the data set: the room with the most records.
std::string richestLevel()
{
    std::string best;
    std::uintmax_t bestSize = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("data/world", error)) {
        if (entry.path().extension() != ".lvl")
            continue;
        const std::uintmax_t size = entry.file_size(error);
        if (!error && size > bestSize) {
            bestSize = size;
            best = entry.path().generic_string();
        }
    }
    return best;
}

void dataRoom(benchmark::State& state)
{
    Services services;
    const std::string level = richestLevel();
    if (level.empty()) {
        state.SkipWithError("no level files under data/world");
        return;
    }
    state.SetLabel(level);
    for (auto _ : state) {
        std::unique_ptr<AWorldSegment> segment(
            createWorldSegment("bench", level, kRoomSeed, 0, false, 0, nullptr));
        benchmark::DoNotOptimize(segment.get());
    }
}

} // namespace

BENCHMARK_TEMPLATE(roomSteps, false, false)->Name("room_setup/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(roomSteps, true, false)->Name("room_setup/water")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(roomSteps, false, true)->Name("room_setup/placement")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(roomSteps, true, true)->Name("room_setup/water_and_placement")->Unit(benchmark::kMillisecond);
BENCHMARK(dataRoom)
    ->Name("room_setup/data_room")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("median", [](const std::vector<double>& v) {
        std::vector<double> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    });
