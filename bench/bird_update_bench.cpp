// Birds: the update of 200 birds in one room, the main thread's CPU time per frame as
// a share of the 16.7 ms frame budget (target at most 10 %), and the heap allocations
// one such frame makes (target 0). Half of them sit on the meadow looking about, the
// other half are hunters that circle over it looking for rabbits (there are none, so
// they wander and scan for ten seconds). Measured after a warm-up in which the quad
// tree has grown its lists under the hunters' rounds. The figures to read are the
// counters: frame_vs_budget against 0.10 (and peak_frame_ms, the dearest frame),
// allocs_per_frame against 0; the label counts the birds by state at the end.
#include "bench/bench_services.h"
#include "bench/creature_bench_support.h"
#include "core/service.h"
#include "creatures/bird.h"
#include "objects/object_desc_manager.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"
#include "tests/segment/support/segment_ground.h"
#include "tests/support/allocation_tally.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <string>

namespace {

using creaturebench::threadCpuSeconds;

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
constexpr double kTargetShare = 0.10;  // of the frame budget
constexpr float kStep = 1.0f / 60.0f;  // s, one update
constexpr int kBirds = 200;
constexpr int kWarmUpFrames = 1800;
constexpr int kMeasuredFrames = 600;
constexpr int kCells = 16;             // the room: 16 x 16 cells of 512 units
constexpr float kCellSize = 512.0f;
constexpr int kResolution = 16;
constexpr float kGroundHeight = 25.0f;
constexpr float kMeadowRadius = 1500.0f;

struct Room {
    Room()
    {
        const float half = 0.5f * kCellSize * static_cast<float>(kCells);
        segment.setRect({-half, -half, half, half});
        segmenttest::fillFlatGround(segment, kCells, kCells, kCellSize, kResolution, kGroundHeight);
    }

    benchservices::LayeredResources resources; // defined before the segment loads its images
    XKServiceScope<AObjectDescManager> descriptors;
    AWorldSegment segment{9131};
};

void BM_BirdUpdate(benchmark::State& state)
{
    for (auto _ : state) {
        Room room;
        for (int i = 0; i < kBirds; ++i) {
            // Spread over the meadow by a golden-angle spiral.
            const float radius = kMeadowRadius * std::sqrt((static_cast<float>(i) + 0.5f) / kBirds);
            const float angle = 2.3999632f * static_cast<float>(i);
            const bool hunter = i % 2 == 1;
            AGameObject* made = room.descriptors->createGameObjectByName(hunter ? "bird_attack" : "bird",
                {radius * std::cos(angle), radius * std::sin(angle)}, &room.segment, std::string());
            auto* bird = dynamic_cast<ABird*>(made);
            if (bird == nullptr) {
                delete made;
                state.SkipWithError("the data set has no bird descriptors");
                return;
            }
            room.segment.addDynamicObject(bird, true);
            if (!hunter) {
                bird->m_spot = bird->m_position;
                bird->enterRest();
            }
        }
        for (int frame = 0; frame < kWarmUpFrames; ++frame)
            room.segment.update(kStep);
        double cpu = 0.0;
        double peak = 0.0;
        const uint64_t allocations = allocations::countAllocations([&] {
            for (int frame = 0; frame < kMeasuredFrames; ++frame) {
                const double before = threadCpuSeconds();
                room.segment.update(kStep);
                const double spent = threadCpuSeconds() - before;
                cpu += spent;
                peak = std::max(peak, spent);
            }
        });
        std::map<std::string, int> states;
        for (AGameObject* object : room.segment.getDynamicObjects().objects()) {
            if (const auto* bird = dynamic_cast<const ABird*>(object); bird != nullptr && bird->isActive())
                ++states[bird->m_states.getCurrentStateName()];
        }
        const double perFrame = cpu / kMeasuredFrames;
        state.counters["frame_cpu_ms"] = perFrame * 1000.0;
        state.counters["frame_vs_budget"] = perFrame / kFrameBudgetSeconds;
        state.counters["frame_vs_target"] = perFrame / kFrameBudgetSeconds / kTargetShare;
        state.counters["peak_frame_ms"] = peak * 1000.0;
        state.counters["allocs_per_frame"] = static_cast<double>(allocations) / kMeasuredFrames;
        std::string label = "resting and hunting:";
        for (const auto& [name, count] : states)
            label += " " + name + " " + std::to_string(count);
        state.SetLabel(label);
    }
}

} // namespace

BENCHMARK(BM_BirdUpdate)->Name("animals/bird_update_200")->Iterations(1)->Unit(benchmark::kMillisecond);
