// Bee swarms and cats: the update of 200 of them in one room (40 swarms of 25 to 29
// flocking bees, 160 cats sitting and wagging), the main thread's CPU
// time per frame as a share of the 16.7 ms frame budget (target at most 10 %), and
// the heap allocations one such frame makes (target 0). Measured for ten seconds once
// the quad tree has grown its lists: the swarms sting a standing deer beside each of
// them and, with the argument 3, visit and destroy three bushes each (a destroyed bush
// may let out a hidden animal, which is made then: those frames allocate). The
// figures to read are the counters: frame_vs_budget against 0.10 (and peak_frame_ms),
// allocs_per_frame against 0 for the argument 0.
#include "bench/bench_services.h"
#include "bench/creature_bench_support.h"
#include "core/service.h"
#include "creatures/bee_swarm.h"
#include "creatures/cat.h"
#include "objects/moving_object.h"
#include "objects/object_desc_manager.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"
#include "tests/segment/support/segment_ground.h"
#include "tests/support/allocation_tally.h"

#include <benchmark/benchmark.h>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

namespace {

using creaturebench::threadCpuSeconds;
using creaturebench::StandingPrey;

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
constexpr double kTargetShare = 0.10;  // of the frame budget
constexpr float kStep = 1.0f / 60.0f;  // s, one update
constexpr int kSwarms = 40;
constexpr int kCats = 160;
constexpr int kWarmUpFrames = 120;
constexpr int kMeasuredFrames = 600;
constexpr int kCells = 16;             // the room: 16 x 16 cells of 512 units
constexpr float kCellSize = 512.0f;
constexpr int kResolution = 16;
constexpr float kGroundHeight = 25.0f;
constexpr float kSpread = 3600.0f;     // the creatures stand on a grid this wide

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
    AWorldSegment segment{9143};
};

// Point i of n on a square grid over the room.
glm::vec2 gridPoint(int i, int n)
{
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const float step = kSpread / static_cast<float>(side);
    return {-0.5f * kSpread + step * (0.5f + static_cast<float>(i % side)),
        -0.5f * kSpread + step * (0.5f + static_cast<float>(i / side))};
}

void BM_BeesAndCatsUpdate(benchmark::State& state)
{
    const int bushesPerSwarm = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Room room;
        AObjectDescManager& made = *room.descriptors;
        for (int i = 0; i < kSwarms; ++i) {
            const glm::vec2 at = gridPoint(i, kSwarms);
            AGameObject* swarm = made.createGameObjectByName("beeswarm1", at, &room.segment, std::string());
            if (swarm == nullptr) {
                state.SkipWithError("the data set has no \"beeswarm1\" descriptor");
                return;
            }
            room.segment.addDynamicObject(swarm, true);
            for (int b = 0; b < bushesPerSwarm; ++b) {
                const float angle = 2.1f * static_cast<float>(b) + 0.3f * static_cast<float>(i);
                const glm::vec2 bushAt = at + 250.0f * glm::vec2(std::cos(angle), std::sin(angle));
                if (AGameObject* bush = made.createGameObjectByName("bushround_green", bushAt, &room.segment,
                        std::string()))
                    room.segment.addStaticObject(bush, true);
            }
            auto* prey = new StandingPrey();
            prey->setPosition({at.x + 380.0f, at.y, kGroundHeight});
            room.segment.addDynamicObject(prey, true);
        }
        for (int i = 0; i < kCats; ++i) {
            const glm::vec2 at = gridPoint(i, kCats) + glm::vec2(60.0f, 60.0f);
            AGameObject* cat = made.createGameObjectByName("cat", at, &room.segment, std::string());
            if (cat == nullptr) {
                state.SkipWithError("the data set has no \"cat\" descriptor");
                return;
            }
            room.segment.addDynamicObject(cat, true);
        }

        for (int frame = 0; frame < kWarmUpFrames; ++frame)
            room.segment.update(kStep);
        double cpuSeconds = 0.0;
        double peakSeconds = 0.0;
        const uint64_t allocations = allocations::countAllocations([&] {
            for (int frame = 0; frame < kMeasuredFrames; ++frame) {
                const double before = threadCpuSeconds();
                room.segment.update(kStep);
                const double spent = threadCpuSeconds() - before;
                cpuSeconds += spent;
                peakSeconds = std::max(peakSeconds, spent);
            }
        });
        int attacking = 0;
        for (AGameObject* object : room.segment.getDynamicObjects().objects()) {
            if (const auto* swarm = dynamic_cast<const ABeeSwarm*>(object))
                attacking += swarm->m_states.isInState(BeeSwarmState::kAttack) ? 1 : 0;
        }
        const double perFrame = cpuSeconds / kMeasuredFrames;
        state.counters["frame_cpu_ms"] = perFrame * 1000.0;
        state.counters["frame_vs_budget"] = perFrame / kFrameBudgetSeconds;
        state.counters["frame_vs_target"] = perFrame / kFrameBudgetSeconds / kTargetShare;
        state.counters["peak_frame_ms"] = peakSeconds * 1000.0;
        state.counters["allocs_per_frame"] = static_cast<double>(allocations) / kMeasuredFrames;
        state.SetLabel(std::to_string(bushesPerSwarm) + " bushes per swarm, " + std::to_string(kSwarms) +
            " swarms (" + std::to_string(attacking) + " attacking at the end), " +
            std::to_string(kCats) + " cats");
    }
}

} // namespace

BENCHMARK(BM_BeesAndCatsUpdate)->Name("animals/bees_and_cats_update_200")->Arg(0)->Arg(3)->Iterations(1)
    ->Unit(benchmark::kMillisecond);
