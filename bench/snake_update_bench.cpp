// Snakes: the update of 200 snakes in one room (every fourth a small home-bound one),
// the main thread's CPU time per frame as a share of the 16.7 ms frame budget
// (target at most 10 %), and the heap allocations one such frame makes. Two cases:
// walking without prey in their rhythm of moves and pauses (measured after a minute,
// once the quad tree has grown its lists; target 0 allocations), and hunting prey that stands
// among them, measured for ten seconds: the snakes spit, their spits fly, split into
// fans and expose the prey, the snakes flee and walk again. Every spit is a new
// object made by the factory, so the hunt allocates for the spits it makes; the label
// counts the snakes by state at the end and most_objects the snakes, prey and spits
// at once.
#include "bench/bench_services.h"
#include "bench/creature_bench_support.h"
#include "core/service.h"
#include "creatures/snake.h"
#include "creatures/snake_spit.h"
#include "objects/moving_object.h"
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
using creaturebench::StandingPrey;

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
constexpr double kTargetShare = 0.10;      // of the frame budget
constexpr float kStep = 1.0f / 60.0f;      // s, one update
constexpr int kSnakes = 200;
constexpr int kSnakesPerRow = 20;
constexpr float kSpacing = 360.0f;         // between snakes
constexpr int kWarmUpFrames = 3600;        // a minute: the quad tree grows its lists as the snakes roam
constexpr int kHuntWarmUpFrames = 1;
constexpr int kMeasuredFrames = 600;
constexpr int kCells = 16;                 // the room: 16 x 16 cells of 512 units
constexpr float kCellSize = 512.0f;
constexpr int kResolution = 16;            // ground samples per cell side
constexpr float kGroundHeight = 25.0f;
constexpr int kPreyEvery = 10;             // one prey per this many snakes, beside the tenth

struct Room {
    Room()
    {
        const float half = 0.5f * kCellSize * static_cast<float>(kCells);
        segment.setRect({-half, -half, half, half});
        segmenttest::fillFlatGround(segment, kCells, kCells, kCellSize, kResolution, kGroundHeight);
        segment.m_particles.reset(2048);
    }

    benchservices::LayeredResources resources; // defined before the segment loads its images
    XKServiceScope<AObjectDescManager> descriptors;
    AWorldSegment segment{9122};
};

struct Frames {
    double cpuSeconds = 0.0;
    double peakSeconds = 0.0;
    size_t mostObjects = 0;
    uint64_t allocations = 0;
    std::map<std::string, int> states; // snakes by state at the end
};

Frames run(Room& room, int warmUpFrames)
{
    for (int frame = 0; frame < warmUpFrames; ++frame)
        room.segment.update(kStep);
    Frames measured;
    measured.allocations = allocations::countAllocations([&] {
        for (int frame = 0; frame < kMeasuredFrames; ++frame) {
            const double before = threadCpuSeconds();
            room.segment.update(kStep);
            const double spent = threadCpuSeconds() - before;
            measured.cpuSeconds += spent;
            measured.peakSeconds = std::max(measured.peakSeconds, spent);
            measured.mostObjects = std::max(measured.mostObjects, room.segment.getDynamicObjects().objects().size());
        }
    });
    for (AGameObject* object : room.segment.getDynamicObjects().objects()) {
        if (const auto* snake = dynamic_cast<const ASnake*>(object); snake != nullptr && snake->isActive())
            ++measured.states[snake->m_states.getCurrentStateName()];
    }
    return measured;
}

void BM_SnakeUpdate(benchmark::State& state)
{
    const bool hunting = state.range(0) != 0;
    for (auto _ : state) {
        Room room;
        const float origin = -0.5f * kSpacing * static_cast<float>(kSnakesPerRow - 1);
        for (int i = 0; i < kSnakes; ++i) {
            const glm::vec2 at{origin + kSpacing * static_cast<float>(i % kSnakesPerRow),
                origin + kSpacing * static_cast<float>(i / kSnakesPerRow)};
            AGameObject* snake = room.descriptors->createGameObjectByName(i % 4 == 3 ? "snake3" : "snake1", at,
                &room.segment, std::string());
            if (snake == nullptr) {
                state.SkipWithError("the data set has no \"snake1\" or \"snake3\" descriptor");
                return;
            }
            room.segment.addDynamicObject(snake, true);
            if (hunting && i % kPreyEvery == 0) {
                auto* prey = new StandingPrey();
                prey->setPosition({at.x + 0.5f * kSpacing, at.y + 0.5f * kSpacing, kGroundHeight});
                room.segment.addDynamicObject(prey, true);
            }
        }
        const Frames frames = run(room, hunting ? kHuntWarmUpFrames : kWarmUpFrames);
        const double perFrame = frames.cpuSeconds / kMeasuredFrames;
        state.counters["frame_cpu_ms"] = perFrame * 1000.0;
        state.counters["frame_vs_budget"] = perFrame / kFrameBudgetSeconds;
        state.counters["frame_vs_target"] = perFrame / kFrameBudgetSeconds / kTargetShare;
        state.counters["peak_frame_ms"] = frames.peakSeconds * 1000.0;
        state.counters["most_objects"] = static_cast<double>(frames.mostObjects);
        state.counters["allocs_per_frame"] = static_cast<double>(frames.allocations) / kMeasuredFrames;
        std::string label = hunting ? "hunting:" : "walking:";
        for (const auto& [name, count] : frames.states)
            label += " " + name + " " + std::to_string(count);
        state.SetLabel(label);
    }
}

} // namespace

BENCHMARK(BM_SnakeUpdate)->Name("animals/snake_update_200")->Arg(0)->Arg(1)->Iterations(1)
    ->Unit(benchmark::kMillisecond);
