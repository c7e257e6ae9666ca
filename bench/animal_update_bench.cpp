// Animals: the update of 200 wolves in one room, the main thread's CPU time per frame
// as a share of the 16.7 ms frame budget (target at most 10 %), and the heap
// allocations one such frame makes (target 0). Two packs: asleep as the rooms place
// them (measured once the quad tree has grown its lists), and woken at once beside
// prey that stands out of reach in the middle of a deep lake, measured for ten
// seconds from the moment they stand up: the pack turns on the prey, gives up at the
// water, moves away, turns back and finally lies down again, every wolf steering and
// colliding with the others. The figures to read are the counters: frame_vs_budget
// against 0.10 (and peak_frame_ms, the dearest frame), allocs_per_frame against 0;
// the label counts the wolves by state at the end.
#include "bench/bench_services.h"
#include "bench/creature_bench_support.h"
#include "core/service.h"
#include "creatures/creature_codes.h"
#include "creatures/wolf.h"
#include "objects/moving_object.h"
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
#include <map>
#include <string>
#include <vector>

namespace {

using creaturebench::threadCpuSeconds;
using creaturebench::StandingPrey;

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
constexpr double kTargetShare = 0.10;      // of the frame budget
constexpr float kStep = 1.0f / 60.0f;      // s, one update
constexpr int kWolves = 200;
constexpr int kWarmUpFrames = 600;         // the quad tree grows its lists
constexpr int kHuntWarmUpFrames = 90;      // the pack stands up: the hunt is measured from its start
constexpr int kMeasuredFrames = 600;
constexpr int kCells = 16;                 // the room: 16 x 16 cells of 512 units
constexpr float kCellSize = 512.0f;
constexpr int kResolution = 16;            // ground samples per cell side
constexpr float kGroundHeight = 25.0f;
constexpr float kLakeRadius = 800.0f;      // deep water round the prey
constexpr float kRingInner = 960.0f;       // the pack lies in a ring round the lake,
constexpr float kRingOuter = 1150.0f;      // within the wolves' reach of 1200

struct Room {
    Room()
    {
        const float half = 0.5f * kCellSize * static_cast<float>(kCells);
        segment.setRect({-half, -half, half, half}); // the quad tree over the room
        segmenttest::fillFlatGround(segment, kCells, kCells, kCellSize, kResolution, kGroundHeight);
        const float step = kCellSize / static_cast<float>(kResolution);
        for (float y = -kLakeRadius; y <= kLakeRadius; y += step) {
            for (float x = -kLakeRadius; x <= kLakeRadius; x += step) {
                if (x * x + y * y > kLakeRadius * kLakeRadius)
                    continue;
                if (AGroundPoint* ground = segment.getGroundPoint(x, y))
                    ground->kind = kGroundWaterDeep;
            }
        }
    }

    benchservices::LayeredResources resources; // defined before the segment loads its images
    XKServiceScope<AObjectDescManager> descriptors;
    AWorldSegment segment{9104};
};

struct Frames {
    double cpuSeconds = 0.0;
    double peakSeconds = 0.0; // the dearest frame
    size_t mostObjects = 0;   // in the dynamic list at once (clones join it)
    uint64_t allocations = 0;
    size_t wolves = 0;   // active at the end
    size_t awake = 0;    // of them, not asleep
    std::map<std::string, int> states; // wolves by state at the end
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
        const auto* wolf = dynamic_cast<const AWolf*>(object);
        if (wolf == nullptr || !wolf->isActive())
            continue;
        ++measured.wolves;
        ++measured.states[wolf->m_states.getCurrentStateName()];
        if (!wolf->m_states.isInState(WolfState::kSleep))
            ++measured.awake;
    }
    return measured;
}

void BM_WolfPackUpdate(benchmark::State& state)
{
    const bool awake = state.range(0) != 0;
    for (auto _ : state) {
        Room room;
        for (int i = 0; i < kWolves; ++i) {
            // A ring of wolves round the lake, evenly by angle, staggered in radius.
            const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(kWolves);
            const float radius = kRingInner + (kRingOuter - kRingInner) * static_cast<float>(i % 5) / 4.0f;
            AGameObject* wolf = room.descriptors->createGameObjectByName("wolf",
                {radius * std::cos(angle), radius * std::sin(angle)}, &room.segment, std::string());
            if (wolf == nullptr) {
                state.SkipWithError("the data set has no \"wolf\" descriptor");
                return;
            }
            room.segment.addDynamicObject(wolf, true);
            if (awake) {
                room.segment.m_messageValue = 0.0f;
                wolf->onMessage(CreatureCode::kExposure); // wakes it without harm
            }
        }
        if (awake) {
            auto* prey = new StandingPrey();
            prey->setPosition({0.0f, 0.0f, kGroundHeight});
            room.segment.addDynamicObject(prey, true);
        }
        const Frames frames = run(room, awake ? kHuntWarmUpFrames : kWarmUpFrames);
        const double perFrame = frames.cpuSeconds / kMeasuredFrames;
        state.counters["frame_cpu_ms"] = perFrame * 1000.0;
        state.counters["frame_vs_budget"] = perFrame / kFrameBudgetSeconds;
        state.counters["frame_vs_target"] = perFrame / kFrameBudgetSeconds / kTargetShare;
        state.counters["peak_frame_ms"] = frames.peakSeconds * 1000.0;
        state.counters["most_objects"] = static_cast<double>(frames.mostObjects);
        state.counters["allocs_per_frame"] = static_cast<double>(frames.allocations) / kMeasuredFrames;
        state.counters["wolves"] = static_cast<double>(frames.wolves);
        state.counters["wolves_awake"] = static_cast<double>(frames.awake);
        std::string label = awake ? "hunting prey out of reach:" : "asleep:";
        for (const auto& [name, count] : frames.states)
            label += " " + name + " " + std::to_string(count);
        state.SetLabel(label);
    }
}

} // namespace

BENCHMARK(BM_WolfPackUpdate)->Name("animals/wolf_pack_update_200")->Arg(0)->Arg(1)->Iterations(1)
    ->Unit(benchmark::kMillisecond);
