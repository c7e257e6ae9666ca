// A recording loader backend for the world manager's tests: it builds bare segments
// instead of reading level files, keeps "cache files" in memory, makes zones with a
// hand-built room grid, and writes one line per step into a log, so that a test can
// see the order of a pass. Steps can be made to fail or to block.
#pragma once

#include "segment/world_segment.h"
#include "streaming/world_manager.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_grid_node.h"
#include "worldgen/world_types.h"
#include "worldgen/world_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace loaderfix {

constexpr int32_t kCacheMarkCm = 77; // "cm" of a segment that came back from a fake cache

// Polls every 5 ms, 30 s at most: a bound for a loader that is slowed down by a
// sanitizer on a busy machine, not a measure of its speed.
inline bool waitUntil(const std::function<bool()>& condition, int tries = 6000)
{
    for (int i = 0; i < tries; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// A zone of three rooms in a row: ".start" (0,0) - ".1.0" - ".2.0", each opening to
// its neighbours; room seeds 100 + x.
inline void makeRowZone(AWorldZone& zone)
{
    AWorldGenerator& generator = zone.getGenerator();
    generator.m_width = 3;
    generator.m_height = 1;
    generator.createGrid();
    generator.clearCellLists();
    const int masks[] = {1, 1 | 4, 4}; // 1 right, 4 left
    const int32_t types[] = {kNodeStart, kNodeNormal, kNodeNormal};
    for (int32_t x = 0; x < 3; ++x) {
        AWorldGridNode& node = *generator.getGridNode(x, 0);
        node.m_type = types[x];
        node.m_roomDef = ARoomDef();
        node.m_roomDef.m_exitMask = masks[x];
        node.m_roomDef.m_exitCount = x == 1 ? 2 : 1;
        node.m_roomDef.m_levelFile = "rooms/room" + std::to_string(x) + ".lvl";
        node.m_roomSeed = static_cast<uint32_t>(100 + x);
        node.m_colorIndex = 0;
        node.m_visited = true;
    }
    generator.m_startCells.push_back({0, 0});
    generator.m_normalCells.push_back({1, 0});
    generator.m_normalCells.push_back({2, 0});
    generator.m_configured = true;
}

// Holds the loader inside a scene's cache write until the main thread has taken a
// turn: the widest window of an unload, opened on purpose instead of by luck. The
// loader announces the scene it writes and waits (a few seconds at most); the main
// thread serves the turn at a point of its own choosing. Closed, it lets every
// write through.
class WriteTurn {
public:
    // Loader thread, inside a write.
    void writing(const std::string& scene)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_closed)
            return;
        m_scene = scene;
        m_served = false;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_served || m_closed; });
        m_scene.clear();
    }
    // Main thread: when the loader waits in a write, runs turn(scene) and lets it go
    // on. With wait, first waits for a write until until() answers true; false when
    // no write was served.
    bool serve(const std::function<void(const std::string&)>& turn, const std::function<bool()>& until = nullptr)
    {
        std::string scene;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            const auto waiting = [this] { return !m_scene.empty() && !m_served; };
            if (until != nullptr) {
                for (int i = 0; i < 6000 && !waiting() && !until(); ++i)
                    m_changed.wait_for(lock, std::chrono::milliseconds(5));
            }
            if (!waiting())
                return false;
            scene = m_scene;
        }
        turn(scene);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_served = true;
            ++m_turns;
        }
        m_changed.notify_all();
        return true;
    }
    void close()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
    }
    int turns()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_turns;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_scene; // the scene being written, empty when none
    bool m_served = false;
    bool m_closed = false;
    int m_turns = 0;
};

class RecordingBackend : public ALoaderBackend {
public:
    AWorldSegment* readSceneCache(const std::string& zone, const std::string& scene, const std::string&) override
    {
        note("read " + zone + "_" + scene);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_cached.count(zone + "_" + scene) == 0)
            return nullptr;
        auto* segment = new AWorldSegment(m_cachedSeeds[zone + "_" + scene]);
        segment->m_sceneCm = kCacheMarkCm;
        return segment;
    }
    AWorldSegment* buildScene(const SceneRequest& request, AWorldZone*) override
    {
        note("build " + request.zoneName + "_" + request.sceneName);
        if (failBuild.load())
            return nullptr;
        auto* segment = new AWorldSegment(request.roomSeed);
        segment->m_flipX = request.mirror != 0 && (request.rotation == 0 || request.rotation == 3);
        segment->m_swapXY = request.rotation == 1 || request.rotation == 3;
        segment->m_flipY = request.rotation >= 2;
        return segment;
    }
    bool writeSceneCache(AWorldSegment& segment) override
    {
        const std::string key = segment.m_zoneName + "_" + segment.m_sceneName;
        note("write " + key);
        if (writeTurn != nullptr)
            writeTurn->writing(segment.m_sceneName);
        if (failWrite.load())
            return false;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_cached.insert(key);
        m_cachedSeeds[key] = segment.getId();
        return true;
    }
    void purgeSceneCaches(const std::string& zone) override { note("purge caches " + zone); }
    void clearCacheFolder() override { note("clear cache folder"); }
    bool zoneExists(const std::string& zone) override { return zone != "missing"; }
    bool readZoneCaches(AWorldZone& zone) override
    {
        note("read zone " + zone.m_name);
        return false;
    }
    bool setupZone(AWorldZone& zone, const std::string& name) override
    {
        note("setup zone " + name);
        zone.m_name = name;
        if (failSetup.load())
            return false; // as a zone whose set-up file is damaged: no grid
        makeRowZone(zone);
        return true;
    }
    bool writeZoneCaches(AWorldZone& zone) override
    {
        note("write zone " + zone.m_name);
        return !failZoneWrite.load();
    }
    void layoutZoneMap(AWorldZone& zone) override { note("layout " + zone.m_name); }
    void resetZone(AWorldZone& zone) override { note("reset zone " + zone.m_name); }
    bool isZoneNeverSaved(const AWorldZone& zone) override { return zone.m_name == "nosave"; }
    void loadDuringIntro(AWorldManager&) override { note("intro"); }
    void preloadEffects(AWorldManager&, int32_t variant) override { note("effects " + std::to_string(variant)); }
    void loadGame(AWorldManager&) override { note("load game"); }
    void saveSettings(bool withStatistics) override
    {
        note(withStatistics ? "settings+stats" : "settings");
        Gate& held = *gate;
        std::unique_lock<std::mutex> lock(held.mutex);
        held.condition.wait(lock, [&held] { return !held.closed; });
    }
    bool saveSlot(AWorldManager&, bool full, uint32_t slotNumber, const ASaveSnapshot&) override
    {
        note(full ? "slot full" : "slot quick");
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_savedSlots.push_back(slotNumber);
        }
        return failSlotNumber.load() != slotNumber;
    }
    void finishSave(bool ok) override { note(ok ? "save ok" : "save failed"); }
    void detachAvatar(AWorldManager&) override { note("detach avatar"); }
    bool layersNeedFence() override { return useFence.load(); }
    void purgeResources() override { note("purge"); }
    void packLayers() override { note("pack"); }

    // Settings writes wait while the gate is closed: a test holds the loader in a pass.
    struct Gate {
        std::mutex mutex;
        std::condition_variable condition;
        bool closed = false;

        void open()
        {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                closed = false;
            }
            condition.notify_all();
        }
    };
    void closeGate()
    {
        const std::lock_guard<std::mutex> lock(gate->mutex);
        gate->closed = true;
    }
    void openGate() { gate->open(); }
    // Shared, so that a thread that opens it may outlive the backend.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    std::vector<std::string> takeLog()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> taken;
        taken.swap(m_log);
        return taken;
    }
    // The log without the purges of the GPU sync, which every pass runs.
    std::vector<std::string> takeWork()
    {
        std::vector<std::string> work;
        for (std::string& line : takeLog()) {
            if (line != "purge")
                work.push_back(std::move(line));
        }
        return work;
    }
    bool hasNoted(const std::string& line)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
    }
    // The slot number of every slot write so far, in order.
    std::vector<uint32_t> savedSlots()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_savedSlots;
    }
    bool isCached(const std::string& key)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_cached.count(key) != 0;
    }

    std::atomic<bool> failWrite{false};
    std::atomic<bool> failBuild{false};
    std::atomic<bool> failSetup{false};
    std::atomic<bool> failZoneWrite{false};
    std::atomic<uint32_t> failSlotNumber{0}; // saves into this slot fail; 0: none
    std::atomic<bool> useFence{false};
    // Set before the first command: every cache write waits for the main thread's
    // turn. Shared, so that a waiting loader never outlives it.
    std::shared_ptr<WriteTurn> writeTurn;
    // Every line ever noted; outlives the backend (read it once the loader is gone).
    std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();

private:
    void note(std::string line)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        journal->push_back(line);
        m_log.push_back(std::move(line));
    }

    std::mutex m_mutex;
    std::vector<std::string> m_log;
    std::set<std::string> m_cached;
    std::vector<uint32_t> m_savedSlots;
    std::map<std::string, int32_t> m_cachedSeeds;
};

// A fence that passes after a number of polls.
class CountingFence : public AGpuFence {
public:
    explicit CountingFence(int pollsUntilPassed) : m_pollsUntilPassed(pollsUntilPassed) {}
    bool insert() override
    {
        ++inserts;
        m_polls = 0;
        return true;
    }
    bool hasPassed() override
    {
        ++polls;
        return ++m_polls >= m_pollsUntilPassed;
    }
    void drop() override {}

    std::atomic<int> inserts{0};
    std::atomic<int> polls{0};

private:
    int m_pollsUntilPassed;
    int m_polls = 0;
};

// A world manager with a recording backend; the backend stays reachable.
struct Manager {
    explicit Manager(std::unique_ptr<AGpuFence> fence = nullptr, bool useFence = false)
        : Manager(std::make_unique<RecordingBackend>(), std::move(fence), useFence)
    {
    }
    // With a backend of the test's own (a RecordingBackend that lets some steps
    // through to the game's).
    explicit Manager(std::unique_ptr<RecordingBackend> made, std::unique_ptr<AGpuFence> fence = nullptr,
        bool useFence = false)
    {
        made->useFence = useFence;
        backend = made.get();
        manager = std::make_unique<AWorldManager>(std::move(made), std::move(fence));
    }
    // Waits until the loader has finished every pass it was woken for.
    bool settle() { return waitUntil([this] { return manager->isLoaderIdle(); }); }
    AWorldManager* operator->() const { return manager.get(); }
    AWorldManager& operator*() const { return *manager; }

    RecordingBackend* backend = nullptr;
    std::unique_ptr<AWorldManager> manager;
};

} // namespace loaderfix
