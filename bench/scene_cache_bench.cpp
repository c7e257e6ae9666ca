// The scene cache against building the room from its level file:
// - scene_cache_all_rooms: every room of the data set (built with seed 77): the
//   loader's read of the room's first cache (as below) against building the room,
//   each timed on this thread's processor clock (the fastest of five), and their
//   ratio per room; counters: the smallest and the median ratio, the rooms below 3
//   (the target: none), the smallest, median and largest cache in bytes. The label
//   names the rooms below 3 with their ratios.
// Two rooms in detail, each a group against building it (the group's baseline):
// - scene_cache_richest_room: the richest room (most objects, its cells filled from
//   the object pools), whose objects leave its ground as built;
// - scene_cache_painted_room: the richest of the rooms whose objects paint the
//   ground when the room is loaded (patterns, sub-entrances), so that the game's
//   first cache of it leaves the ground to be built and only a cache of the room
//   read back stores it.
// Members:
// - write_first_cache and write_second_cache: what the loader does when the player
//   leaves the room, through its own code (the segment prepared for the save, the
//   cache serialized and written atomically: temporary file, flush, sync, rename,
//   folder sync) into a preference folder on the file system of the user's own
//   (under $XDG_DATA_HOME or ~/.local/share). The first cache is that of the room as
//   the game first caches it: built from its level, post-loaded as the loader does
//   and played for a second; the second is that of the room read back from the first
//   cache, post-loaded and played for a second.
// - read_first_cache and read_second_cache: the loader's read of each file (the
//   whole file read, inflated and the segment made, with its ground built or taken
//   as stored).
// - serialize_in_memory and read_in_memory (richest room): the cache bytes of the
//   freshly built room, which stores its ground, made in memory and read back from
//   memory, no file.
// Counters: the cache's size in bytes, the room's objects.
// And the main thread's longest frame (segment update) while the loader streams the
// neighbours of a zone's start room, against the longest frame with the loader idle.
#include "bench/bench_services.h"
#include "core/paths.h"
#include "core/service.h"
#include "objects/object_desc_manager.h"
#include "render/resource_mgr.h"
#include "segment/ground_grid.h"
#include "segment/object_pool_cache.h"
#include "segment/world_segment.h"
#include "streaming/scene_cache.h"
#include "streaming/serializer_registry.h"
#include "streaming/world_manager.h"
#include "tests/support/data_set_files.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kRoomSeed = 77;
constexpr const char* kStreamZone = "world1_1_deer";
constexpr float kFrameStep = 1.0f / 60.0f; // s
constexpr const char* kCacheZone = "bench";  // the zone and scene names of the cache files
constexpr const char* kCacheScene = ".1.1";
constexpr int kPlayedFrames = 60;           // updates of a room between its load and its cache

// Made by each benchmark and ended with it, so that later benchmarks can make their own:
// the services rooms are built with in the game, and the serializers of the cache.
struct Services {
    benchservices::RoomServices room;
    XKServiceScope<ASerializerRegistry> registry;
};

size_t objectCount(const AWorldSegment& segment)
{
    return segment.m_staticObjects.size() + segment.m_dynamicObjects.size();
}

// The loader's post-load of a segment it has just built or read, then a second of
// play with the avatar in the room.
void playAfterLoad(AWorldManager& manager, AWorldSegment& segment)
{
    manager.postLoadScene(&segment);
    segment.m_avatarPlaced = true;
    for (int frame = 0; frame < kPlayedFrames; ++frame)
        segment.update(kFrameStep);
}

// True when a cache of the segment now would leave its ground to be built: a grid
// was changed since it was built and keeps no built state.
bool leavesGroundUnstored(const AWorldSegment& segment)
{
    std::string state;
    for (const std::unique_ptr<AGroundGrid>& grid : segment.m_groundGrids) {
        if (!grid->appendStoredState(state))
            return true;
        state.clear();
    }
    return false;
}

// The rooms of the two groups, found once per run among the data set's rooms built
// with kRoomSeed (the first of equals in path order).
struct CacheRooms {
    std::string richest;
    std::string richestPainted;
};

const CacheRooms& cacheRooms()
{
    static const CacheRooms rooms = [] {
        CacheRooms found;
        size_t richestCount = 0;
        size_t paintedCount = 0;
        AWorldManager manager;
        for (const std::string& file : fixtures::dataSetLevelFiles()) {
            std::unique_ptr<AWorldSegment> segment(createWorldSegment(kCacheScene, file, kRoomSeed, 0, false, 0, nullptr));
            if (segment == nullptr)
                continue;
            const size_t count = objectCount(*segment);
            if (found.richest.empty() || count > richestCount) {
                found.richest = file;
                richestCount = count;
            }
            playAfterLoad(manager, *segment);
            if (leavesGroundUnstored(*segment) && (found.richestPainted.empty() || count > paintedCount)) {
                found.richestPainted = file;
                paintedCount = count;
            }
        }
        return found;
    }();
    return rooms;
}

std::string richestLevel()
{
    return cacheRooms().richest;
}

std::string richestPaintedLevel()
{
    return cacheRooms().richestPainted;
}

using LevelOf = std::string (*)();

void BM_SceneCacheBuildFromLevel(benchmark::State& state, LevelOf levelOf)
{
    const Services services;
    const std::string level = levelOf();
    if (level.empty()) {
        state.SkipWithError("no such room in the data set");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<AWorldSegment> segment(createWorldSegment(kCacheScene, level, kRoomSeed, 0, false, 0, nullptr));
        benchmark::DoNotOptimize(segment.get());
    }
    state.SetLabel(level);
}

void BM_SceneCacheSerializeInMemory(benchmark::State& state)
{
    const Services services;
    std::unique_ptr<AWorldSegment> segment(createWorldSegment(kCacheScene, richestLevel(), kRoomSeed, 0, false, 0, nullptr));
    segment->m_zoneName = "zone";
    std::string bytes;
    for (auto _ : state) {
        serializeWSToBytes(*segment, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["objects"] = static_cast<double>(objectCount(*segment));
}

void BM_SceneCacheReadInMemory(benchmark::State& state)
{
    const Services services;
    std::unique_ptr<AWorldSegment> segment(createWorldSegment(kCacheScene, richestLevel(), kRoomSeed, 0, false, 0, nullptr));
    segment->m_zoneName = "zone";
    std::string bytes;
    serializeWSToBytes(*segment, bytes);
    for (auto _ : state) {
        std::unique_ptr<AWorldSegment> back(deserializeWSFromBytes(bytes, "zone", kCacheScene, "x.lvl", "bench"));
        benchmark::DoNotOptimize(back.get());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

// The game's preference folder, for as long as it lives, in a fresh folder beside
// the user's own (so on the same file system, whose sync the writes pay); the
// environment and the folders resolved before come back after it.
class PreferenceFolderBesideTheUsers {
public:
    PreferenceFolderBesideTheUsers()
    {
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        if (dataHome != nullptr && *dataHome != '\0')
            m_previous = dataHome;
        const std::filesystem::path base = m_previous.has_value() ? std::filesystem::path(*m_previous)
            : home != nullptr                                      ? std::filesystem::path(home) / ".local/share"
                                                                   : std::filesystem::temp_directory_path();
        m_folder = base / "veldrune-bench-scene-cache";
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        std::filesystem::create_directories(m_folder, ignored);
        setenv("XDG_DATA_HOME", m_folder.c_str(), 1);
        forgetResolvedFolders();
    }
    ~PreferenceFolderBesideTheUsers()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        if (m_previous.has_value())
            setenv("XDG_DATA_HOME", m_previous->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        forgetResolvedFolders();
    }
    PreferenceFolderBesideTheUsers(const PreferenceFolderBesideTheUsers&) = delete;
    PreferenceFolderBesideTheUsers& operator=(const PreferenceFolderBesideTheUsers&) = delete;

private:
    std::filesystem::path m_folder;
    std::optional<std::string> m_previous;
};

// The room as the game first caches it (built from its level, loaded and played),
// or as it caches it after reading that cache back (second is true), with its cache
// file written.
std::unique_ptr<AWorldSegment> roomAsCached(AWorldManager& manager, const std::string& level, bool second)
{
    std::unique_ptr<AWorldSegment> segment(createWorldSegment(kCacheScene, level, kRoomSeed, 0, false, 0, nullptr));
    if (segment == nullptr)
        return nullptr;
    segment->m_zoneName = kCacheZone;
    playAfterLoad(manager, *segment);
    if (!manager.serializeScene(segment.get()))
        return nullptr;
    if (!second)
        return segment;
    segment.reset(manager.backend().readSceneCache(kCacheZone, kCacheScene, level));
    if (segment == nullptr)
        return nullptr;
    playAfterLoad(manager, *segment);
    if (!manager.serializeScene(segment.get()))
        return nullptr;
    return segment;
}

double cacheFileBytes()
{
    std::error_code error;
    const auto bytes = std::filesystem::file_size(sceneCachePath(kCacheZone, kCacheScene), error);
    return error ? 0.0 : static_cast<double>(bytes);
}

// Leaving the room: the loader's write of its cache, over and over.
void runCacheWrite(benchmark::State& state, LevelOf levelOf, bool second)
{
    const Services services;
    const PreferenceFolderBesideTheUsers preferences;
    AWorldManager manager;
    const std::string level = levelOf();
    const std::unique_ptr<AWorldSegment> segment = level.empty() ? nullptr : roomAsCached(manager, level, second);
    if (segment == nullptr) {
        state.SkipWithError("the room could not be built, cached or read back");
        return;
    }
    for (auto _ : state) {
        if (!manager.serializeScene(segment.get())) {
            state.SkipWithError("the cache could not be written");
            return;
        }
    }
    state.counters["bytes"] = cacheFileBytes();
    state.counters["objects"] = static_cast<double>(objectCount(*segment));
}

// Coming back: the loader's read of the cache, over and over.
void runCacheRead(benchmark::State& state, LevelOf levelOf, bool second)
{
    const Services services;
    const PreferenceFolderBesideTheUsers preferences;
    AWorldManager manager;
    const std::string level = levelOf();
    if (level.empty() || roomAsCached(manager, level, second) == nullptr) {
        state.SkipWithError("the room could not be built, cached or read back");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<AWorldSegment> back(manager.backend().readSceneCache(kCacheZone, kCacheScene, level));
        if (back == nullptr) {
            state.SkipWithError("the cache could not be read");
            return;
        }
        benchmark::DoNotOptimize(back.get());
    }
    state.counters["bytes"] = cacheFileBytes();
}

void BM_SceneCacheWriteFirst(benchmark::State& state, LevelOf levelOf)
{
    runCacheWrite(state, levelOf, false);
}

void BM_SceneCacheWriteSecond(benchmark::State& state, LevelOf levelOf)
{
    runCacheWrite(state, levelOf, true);
}

void BM_SceneCacheReadFirst(benchmark::State& state, LevelOf levelOf)
{
    runCacheRead(state, levelOf, false);
}

void BM_SceneCacheReadSecond(benchmark::State& state, LevelOf levelOf)
{
    runCacheRead(state, levelOf, true);
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The fastest of the runs on this thread's processor clock: other work on a shared
// machine (a sibling hardware thread, caches) only ever adds to a run.
template <typename Work>
double fastestSeconds(int runs, Work work)
{
    double fastest = -1.0;
    for (int i = 0; i < runs; ++i) {
        const double begin = threadCpuSeconds();
        if (!work())
            return -1.0;
        const double seconds = threadCpuSeconds() - begin;
        fastest = fastest < 0.0 ? seconds : std::min(fastest, seconds);
    }
    return fastest;
}

template <typename T>
T medianOf(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? T{} : values[values.size() / 2];
}

// Every room: its first cache's read against its build.
void BM_SceneCacheAllRooms(benchmark::State& state)
{
    constexpr int kTimedRuns = 5;          // builds and reads per room; the fastest counts
    constexpr double kTargetRatio = 3.0;   // a read at least this many times faster than the build
    const Services services;
    const PreferenceFolderBesideTheUsers preferences;
    AWorldManager manager;
    struct Room {
        std::string level;
        double ratio;
    };
    std::vector<Room> rooms;
    std::vector<double> bytes;
    for (auto _ : state) {
        rooms.clear();
        bytes.clear();
        for (const std::string& level : fixtures::dataSetLevelFiles()) {
            // The first build loads the room's images; the timed ones find them loaded.
            if (roomAsCached(manager, level, false) == nullptr)
                continue;
            bytes.push_back(cacheFileBytes());
            const double build = fastestSeconds(kTimedRuns, [&] {
                std::unique_ptr<AWorldSegment> segment(
                    createWorldSegment(kCacheScene, level, kRoomSeed, 0, false, 0, nullptr));
                return segment != nullptr;
            });
            const double read = fastestSeconds(kTimedRuns, [&] {
                std::unique_ptr<AWorldSegment> back(manager.backend().readSceneCache(kCacheZone, kCacheScene, level));
                return back != nullptr;
            });
            if (build <= 0.0 || read <= 0.0) {
                state.SkipWithError(("the room could not be built or read back: " + level).c_str());
                return;
            }
            rooms.push_back({level, build / read});
        }
    }
    if (rooms.empty()) {
        state.SkipWithError("no room of the data set builds");
        return;
    }
    std::vector<double> ratios;
    std::string below;
    for (const Room& room : rooms) {
        ratios.push_back(room.ratio);
        if (room.ratio < kTargetRatio) {
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, " %.2fx", room.ratio);
            below += (below.empty() ? "" : ", ") + std::filesystem::path(room.level).stem().string() + ratio;
        }
    }
    state.counters["rooms"] = static_cast<double>(rooms.size());
    state.counters["read_vs_build_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["read_vs_build_median"] = medianOf(ratios);
    state.counters["rooms_below_3x"] = static_cast<double>(
        std::count_if(ratios.begin(), ratios.end(), [](double r) { return r < kTargetRatio; }));
    state.counters["cache_min_bytes"] = *std::min_element(bytes.begin(), bytes.end());
    state.counters["cache_median_bytes"] = medianOf(bytes);
    state.counters["cache_max_bytes"] = *std::max_element(bytes.begin(), bytes.end());
    state.SetLabel(below.empty() ? "every room at least 3x" : "below 3x: " + below);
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
#define SCENE_CACHE_GROUP(group, levelOf)                                                                   \
    BENCHMARK_CAPTURE(BM_SceneCacheBuildFromLevel, levelOf, levelOf)                                        \
        ->Name(group "/baseline")                                                                           \
        ->Unit(benchmark::kMillisecond);                                                                    \
    BENCHMARK_CAPTURE(BM_SceneCacheWriteFirst, levelOf, levelOf)                                            \
        ->Name(group "/write_first_cache")                                                                  \
        ->Unit(benchmark::kMillisecond);                                                                    \
    BENCHMARK_CAPTURE(BM_SceneCacheWriteSecond, levelOf, levelOf)                                           \
        ->Name(group "/write_second_cache")                                                                 \
        ->Unit(benchmark::kMillisecond);                                                                    \
    BENCHMARK_CAPTURE(BM_SceneCacheReadFirst, levelOf, levelOf)                                             \
        ->Name(group "/read_first_cache")                                                                   \
        ->Unit(benchmark::kMillisecond);                                                                    \
    BENCHMARK_CAPTURE(BM_SceneCacheReadSecond, levelOf, levelOf)                                            \
        ->Name(group "/read_second_cache")                                                                  \
        ->Unit(benchmark::kMillisecond)
BENCHMARK(BM_SceneCacheAllRooms)->Name("scene_cache_all_rooms")->Unit(benchmark::kSecond)->Iterations(1);
SCENE_CACHE_GROUP("scene_cache_richest_room", richestLevel);
BENCHMARK(BM_SceneCacheSerializeInMemory)
    ->Name("scene_cache_richest_room/serialize_in_memory")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneCacheReadInMemory)->Name("scene_cache_richest_room/read_in_memory")->Unit(benchmark::kMillisecond);
SCENE_CACHE_GROUP("scene_cache_painted_room", richestPaintedLevel);
BENCHMARK(BM_LongestFrameWhileStreaming)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
