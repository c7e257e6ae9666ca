// Pond animals: the update of 200 creatures in one room, 180 fish schooling in a deep
// lake and 20 giant turtles wading round its shore, the main thread's CPU time per
// frame as a share of the 16.7 ms frame budget (target at most 10 %), and the heap
// allocations one such frame makes (target 0), measured once the quad tree has grown
// its lists. The figures to read are the counters: frame_vs_budget against 0.10 (and
// peak_frame_ms, the dearest frame), allocs_per_frame against 0.
#include "bench/bench_services.h"
#include "bench/creature_bench_support.h"
#include "core/service.h"
#include "creatures/fish.h"
#include "creatures/turtle.h"
#include "objects/object_desc_manager.h"
#include "render/resource_mgr.h"
#include "segment/ground_grid.h"
#include "segment/world_segment.h"
#include "tests/segment/support/segment_ground.h"
#include "tests/support/allocation_tally.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

namespace {

using creaturebench::threadCpuSeconds;

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
constexpr double kTargetShare = 0.10;      // of the frame budget
constexpr float kStep = 1.0f / 60.0f;      // s, one update
constexpr int kFish = 180;
constexpr int kTurtles = 20;
constexpr int kWarmUpFrames = 600;
constexpr int kMeasuredFrames = 600;
constexpr int kCells = 16;                 // the room: 16 x 16 cells of 512 units
constexpr float kCellSize = 512.0f;
constexpr int kResolution = 16;
constexpr float kGroundHeight = 25.0f;
constexpr float kLakeRadius = 1600.0f;     // deep water; medium water in a ring of 200 round it
constexpr float kShoreRadius = 1900.0f;    // the turtles start here

struct Room {
    Room()
    {
        const float half = 0.5f * kCellSize * static_cast<float>(kCells);
        segment.setRect({-half, -half, half, half});
        segmenttest::fillFlatGround(segment, kCells, kCells, kCellSize, kResolution, kGroundHeight);
        const float step = kCellSize / static_cast<float>(kResolution);
        const float outer = kLakeRadius + 200.0f;
        for (float y = -outer; y <= outer; y += step) {
            for (float x = -outer; x <= outer; x += step) {
                const float d2 = x * x + y * y;
                if (d2 > outer * outer)
                    continue;
                if (AGroundPoint* ground = segment.getGroundPoint(x, y))
                    ground->kind = d2 <= kLakeRadius * kLakeRadius ? kGroundWaterDeep : kGroundWaterMedium;
            }
        }
    }

    benchservices::LayeredResources resources; // defined before the segment loads its images
    XKServiceScope<AObjectDescManager> descriptors;
    AWorldSegment segment{9111};
};

void BM_PondAnimalUpdate(benchmark::State& state)
{
    for (auto _ : state) {
        TurtleAttack::release();
        Room room;
        for (int i = 0; i < kFish + kTurtles; ++i) {
            const bool fish = i < kFish;
            // Schools of twelve spread over the lake; turtles evenly round the shore.
            const float angle = fish ? 6.2831853f * static_cast<float>(i / 12) / (kFish / 12.0f)
                                     : 6.2831853f * static_cast<float>(i - kFish) / static_cast<float>(kTurtles);
            const float radius = fish ? 900.0f + 8.0f * static_cast<float>(i % 12) : kShoreRadius;
            AGameObject* animal = room.descriptors->createGameObjectByName(fish ? "fish" : "turtle",
                {radius * std::cos(angle), radius * std::sin(angle)}, &room.segment, std::string());
            if (animal == nullptr) {
                state.SkipWithError("the data set has no \"fish\" or \"turtle\" descriptor");
                return;
            }
            room.segment.addDynamicObject(animal, true);
        }
        for (int frame = 0; frame < kWarmUpFrames; ++frame)
            room.segment.update(kStep);
        double cpu = 0.0;
        double peak = 0.0;
        const uint64_t allocs = allocations::countAllocations([&] {
            for (int frame = 0; frame < kMeasuredFrames; ++frame) {
                const double before = threadCpuSeconds();
                room.segment.update(kStep);
                const double spent = threadCpuSeconds() - before;
                cpu += spent;
                peak = std::max(peak, spent);
            }
        });
        const double perFrame = cpu / kMeasuredFrames;
        state.counters["frame_cpu_ms"] = perFrame * 1000.0;
        state.counters["frame_vs_budget"] = perFrame / kFrameBudgetSeconds;
        state.counters["frame_vs_target"] = perFrame / kFrameBudgetSeconds / kTargetShare;
        state.counters["peak_frame_ms"] = peak * 1000.0;
        state.counters["allocs_per_frame"] = static_cast<double>(allocs) / kMeasuredFrames;
    }
}

} // namespace

BENCHMARK(BM_PondAnimalUpdate)->Name("animals/pond_update_200")->Iterations(1)->Unit(benchmark::kMillisecond);
