// The scene cache of the richest room of the data set (most objects, its cells
// filled from the object pools): building the room from its level file (the
// baseline of the group "scene_cache"), writing its cache bytes and reading them
// back, with the cache's size as a counter; and the main thread's longest frame
// (segment update) while the loader streams the neighbours of a zone's start room,
// against the longest frame with the loader idle.
#include "bench/bench_services.h"
#include "core/service.h"
#include "objects/object_desc_manager.h"
#include "render/resource_mgr.h"
#include "segment/object_pool_cache.h"
#include "segment/world_segment.h"
#include "streaming/scene_cache.h"
#include "streaming/serializer_registry.h"
#include "streaming/world_manager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kRoomSeed = 77;
constexpr const char* kStreamZone = "world1_1_deer";
constexpr float kFrameStep = 1.0f / 60.0f; // s

// Made by each benchmark and ended with it, so that later benchmarks can make their own:
// the services rooms are built with in the game, and the serializers of the cache.
struct Services {
    benchservices::RoomServices room;
    XKServiceScope<ASerializerRegistry> registry;
};

std::string richestLevel()
{
    static std::string best;
    if (!best.empty())
        return best;
    size_t bestCount = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("data/world", error)) {
        if (entry.path().extension() != ".lvl")
            continue;
        std::unique_ptr<AWorldSegment> segment(
            createWorldSegment(".1.1", entry.path().generic_string(), kRoomSeed, 0, false, 0, nullptr));
        if (segment == nullptr)
            continue;
        const size_t count = segment->m_staticObjects.size() + segment->m_dynamicObjects.size();
        if (count > bestCount) {
            bestCount = count;
            best = entry.path().generic_string();
        }
    }
    return best;
}

void BM_SceneCacheBuildFromLevel(benchmark::State& state)
{
    const Services services;
    const std::string level = richestLevel();
    for (auto _ : state) {
        std::unique_ptr<AWorldSegment> segment(createWorldSegment(".1.1", level, kRoomSeed, 0, false, 0, nullptr));
        benchmark::DoNotOptimize(segment.get());
    }
    state.SetLabel(level);
}

void BM_SceneCacheWrite(benchmark::State& state)
{
    const Services services;
    std::unique_ptr<AWorldSegment> segment(createWorldSegment(".1.1", richestLevel(), kRoomSeed, 0, false, 0, nullptr));
    segment->m_zoneName = "zone";
    std::string bytes;
    for (auto _ : state) {
        serializeWSToBytes(*segment, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["objects"] =
        static_cast<double>(segment->m_staticObjects.size() + segment->m_dynamicObjects.size());
}

void BM_SceneCacheRead(benchmark::State& state)
{
    const Services services;
    std::unique_ptr<AWorldSegment> segment(createWorldSegment(".1.1", richestLevel(), kRoomSeed, 0, false, 0, nullptr));
    segment->m_zoneName = "zone";
    std::string bytes;
    serializeWSToBytes(*segment, bytes);
    for (auto _ : state) {
        std::unique_ptr<AWorldSegment> back(deserializeWSFromBytes(bytes, "zone", ".1.1", "x.lvl", "bench"));
        benchmark::DoNotOptimize(back.get());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

// Longest update of the current scene over the frames of one stream pass (or of as
// many frames with the loader idle when stream is 0), in ms.
void BM_LongestFrameWhileStreaming(benchmark::State& state)
{
    const Services services;
    const bool stream = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        AWorldManager manager;
        manager.loadNextScene(".start", kStreamZone);
        manager.wakeLoader();
        while (!manager.isLoaderIdle() || !manager.isAwaitedSceneReady()) {
            if (manager.isLoaderIdle() && !manager.isAwaitedSceneReady() && !manager.hasWorldZone(kStreamZone))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        manager.setSceneActive(".start", kStreamZone);
        state.ResumeTiming();
        double longest = 0.0;
        int frames = 0;
        if (stream)
            manager.postStreamScenes();
        while ((stream && !manager.isLoaderIdle()) || (!stream && frames < 120)) {
            const auto start = std::chrono::steady_clock::now();
            manager.serviceGpuSync();
            manager.update(kFrameStep, false);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            longest = std::max(longest, ms);
            ++frames;
        }
        state.counters["longest_frame_ms"] = longest;
        state.counters["frames"] = frames;
        state.counters["loaded_scenes"] = static_cast<double>(manager.getLoadedSceneKeys().size());
    }
}

} // namespace

// Ratios against the build: reading the cache should be several times faster.
BENCHMARK(BM_SceneCacheBuildFromLevel)->Name("scene_cache/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneCacheWrite)->Name("scene_cache/write")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneCacheRead)->Name("scene_cache/read")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongestFrameWhileStreaming)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
