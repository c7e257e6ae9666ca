// World segments: building every room of the data set on one thread (the median
// room against the 100 ms a room may take, and the share of each set-up step), and
// the CPU side of one frame of the room with the most objects (update, collecting
// the visible objects, filling the sprite batch and flushing it: sorted and written
// as vertices into the six image layers' own vertex buffers, as the game submits
// them; the buffers have no program, so no GL call is made) against the 16.7 ms
// frame budget. The figures to read are the counters: shares of their budgets.
#include "bench/bench_services.h"
#include "core/random.h"
#include "core/service.h"
#include "objects/game_object.h"
#include "objects/object_desc_manager.h"
#include "patterns/pattern_mgr.h"
#include "render/image_layer.h"
#include "render/resource_mgr.h"
#include "render/sprite_batch.h"
#include "render/vertex_buffer.h"
#include "segment/object_pool_cache.h"
#include "segment/world_segment.h"
#include "tests/support/data_set_files.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kRoomBudgetMs = 100.0;         // a median room builds within this
constexpr double kFrameBudgetMs = 1000.0 / 60.0; // one frame at 60 Hz
constexpr int32_t kRoomSeed = benchservices::kBusiestRoomSeed;

// Adds the time since the last step to the step's total.
struct StepClock {
    Clock::time_point last = Clock::now();
    std::map<std::string, double> totals; // milliseconds per step name

    static void note(const char* step, void* context)
    {
        auto* clock = static_cast<StepClock*>(context);
        const Clock::time_point now = Clock::now();
        clock->totals[step] += std::chrono::duration<double, std::milli>(now - clock->last).count();
        clock->last = now;
    }
};

using Services = benchservices::RoomServices;

void buildEveryRoom(benchmark::State& state)
{
    const Services services;
    const std::vector<std::string> files = fixtures::dataSetLevelFiles();
    if (files.empty()) {
        state.SkipWithError("no level files under data/world");
        return;
    }
    StepClock steps;
    std::vector<double> roomMs;
    for (auto _ : state) {
        for (const std::string& file : files) {
            const Clock::time_point start = Clock::now();
            steps.last = start;
            setSetupStepHook(&StepClock::note, &steps);
            std::unique_ptr<AWorldSegment> segment(createWorldSegment("bench", file, kRoomSeed, 0, false, 0, nullptr));
            setSetupStepHook(nullptr, nullptr);
            roomMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            benchmark::DoNotOptimize(segment.get());
        }
    }
    std::sort(roomMs.begin(), roomMs.end());
    const double median = roomMs[roomMs.size() / 2];
    double total = 0.0;
    for (const auto& [name, ms] : steps.totals)
        total += ms;
    state.counters["rooms"] = static_cast<double>(files.size());
    state.counters["median_room_ms"] = median;
    state.counters["slowest_room_ms"] = roomMs.back();
    state.counters["median_share_of_100ms"] = median / kRoomBudgetMs;
    for (const auto& [name, ms] : steps.totals) {
        std::string key = "step_share/" + name;
        std::replace(key.begin(), key.end(), ' ', '_');
        state.counters[key] = total > 0.0 ? ms / total : 0.0;
    }
}

void busiestRoomFrame(benchmark::State& state)
{
    const Services services;
    benchservices::BusiestRoomView room(*services.resources);
    AWorldSegment* busiest = room.segment();
    if (busiest == nullptr) {
        state.SkipWithError("no room builds");
        return;
    }
    XKSpriteBatch& batch = room.batch();
    int64_t quads = 0;
    for (auto _ : state) {
        room.updateAndFill(1.0f / 60.0f);
        batch.flush(); // the layers' buffers have no program: their draws send nothing to GL
        quads = static_cast<int64_t>(batch.getDrawList().size());
        benchmark::DoNotOptimize(services.resources->getLayer(kLayerStatic)->getVertexBuffer()->getVertices());
    }
    state.counters["objects"] =
        static_cast<double>(busiest->getStaticObjects().size() + busiest->getDynamicObjects().size());
    state.counters["visible"] = static_cast<double>(busiest->m_renderList.size());
    state.counters["quads"] = static_cast<double>(quads);
    state.counters["frame_budget_share"] = benchmark::Counter(
        kFrameBudgetMs / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(benchservices::busiestRoomFile());
}

} // namespace

BENCHMARK(buildEveryRoom)->Name("segment_build/every_room")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(busiestRoomFrame)->Name("segment_frame/busiest_room")->Unit(benchmark::kMillisecond);
