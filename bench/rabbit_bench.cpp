// Rabbits: 200 of them hopping about a start room of the data set (its voronoi cells,
// ground and scenery), one update of the room per iteration. The counters to read:
// the update's CPU time as a share of the 16.7 ms frame (target at most 10 %) and
// the heap allocations of one update once the rabbits have settled in (target 0).
#include "bench/bench_services.h"
#include "bench/creature_bench_support.h"
#include "core/random.h"
#include "core/service.h"
#include "creatures/rabbit.h"
#include "objects/object_desc_manager.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"
#include "tests/support/allocation_tally.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace {

using creaturebench::threadCpuSeconds;

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
constexpr float kStep = 1.0f / 60.0f;
constexpr int32_t kRabbits = 200;
constexpr int32_t kSettleFrames = 3600; // a minute: the quad tree's node lists grow as rabbits first enter them
constexpr int32_t kRoomSeed = 20261214;
constexpr const char* kRoom = "data/world/world1_1_deer/00_start/deer_start_clearing.lvl";

void rabbitsInOneRoom(benchmark::State& state)
{
    const benchservices::RoomServices services; // as the game builds rooms: the cells filled from their pools
    std::unique_ptr<AWorldSegment> room(createWorldSegment("bench", kRoom, kRoomSeed, 0, false, 0, nullptr));
    if (room == nullptr) {
        state.SkipWithError("the start room does not build");
        return;
    }
    seedRandom(kRoomSeed);
    const AGameObjectDesc* desc = services.descriptors->getObjectDesc("rabbit");
    for (int32_t i = 0; i < kRabbits; ++i) {
        const float a = randomAngle();
        const float r = 1500.0f * std::sqrt(randomFloat01());
        AGameObject* rabbit =
            services.descriptors->createGameObject(desc, {r * std::cos(a), r * std::sin(a)}, room.get(), std::string());
        if (rabbit != nullptr)
            room->addDynamicObject(rabbit, true);
    }
    for (int32_t i = 0; i < kSettleFrames; ++i)
        room->update(kStep);

    double cpu = 0.0;
    uint64_t allocationsMade = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        allocationsMade += allocations::countAllocations([&] {
            const double before = threadCpuSeconds();
            room->update(kStep);
            cpu += threadCpuSeconds() - before;
        });
        ++frames;
    }
    state.counters["rabbits"] = kRabbits;
    state.counters["frame_budget_share"] = frames > 0 ? cpu / static_cast<double>(frames) / kFrameBudgetSeconds : 0.0;
    state.counters["allocations_per_frame"] =
        frames > 0 ? static_cast<double>(allocationsMade) / static_cast<double>(frames) : 0.0;
}

} // namespace

BENCHMARK(rabbitsInOneRoom)->Unit(benchmark::kMicrosecond);
