// The world manager: owner of the loaded world zones and segments and front end of
// the loader thread. For now only what the engine core calls on and reads: the one
// process-wide instance, the current zone and segment (null while none is active),
// the per-frame update of the current scene and its map, and a loader thread that
// takes the load-during-intro command. The registries, the load and unload queues
// and the scene commands grow here with the streaming subsystem. A process-wide
// service: the engine root creates it in its scene start-up.
#pragma once

#include "core/job_pool.h"
#include "core/service.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class AWorldSegment;
class AWorldZone;

// Commands the loader thread takes from its command list.
constexpr int32_t kLoaderLoadDuringIntro = 1;

class AWorldManager : public XKService<AWorldManager> {
public:
    // Starts the loader thread and names the current scene in the reference
    // counts' error lines.
    AWorldManager();
    // Stops the loader thread and waits for it first.
    ~AWorldManager();

    AWorldManager(const AWorldManager&) = delete;
    AWorldManager& operator=(const AWorldManager&) = delete;

    // The scene being played; null before the first scene is active and after all
    // scenes were unloaded. Not owned here. Readable from any thread.
    AWorldSegment* getCurrentSegment() const { return m_currentSegment.load(std::memory_order_acquire); }
    void setCurrentSegment(AWorldSegment* segment) { m_currentSegment.store(segment, std::memory_order_release); }
    // The zone of the current scene, or null. Not owned here. Readable from any thread.
    AWorldZone* getCurrentZone() const { return m_currentZone.load(std::memory_order_acquire); }
    void setCurrentZone(AWorldZone* zone) { m_currentZone.store(zone, std::memory_order_release); }

    // With a current zone that has a world map and a current scene: the scene's wind
    // alone while the map is shown (the game flow's flag), else its full update; then
    // the map's. Otherwise nothing.
    void update(float dt, bool mapShown);

    // Queues the load-during-intro command and wakes the loader thread.
    void postLoadDuringIntro();
    // True while the loader has no command queued or running.
    bool isLoaderIdle() const { return m_loaderIdle.load(std::memory_order_acquire); }
    // How often the loader has run the load-during-intro command.
    int32_t getLoadDuringIntroRuns() const { return m_loadDuringIntroRuns.load(std::memory_order_acquire); }

private:
    void runLoader();
    void postCommand(int32_t command);

    std::atomic<AWorldSegment*> m_currentSegment{nullptr};
    std::atomic<AWorldZone*> m_currentZone{nullptr};

    std::mutex m_commandMutex;
    std::vector<int32_t> m_commands; // guarded by m_commandMutex
    XKSemaphore m_loaderWake;        // one post per queued command, one for the stop
    std::atomic<bool> m_stopLoader{false};
    std::atomic<bool> m_loaderIdle{true};
    std::atomic<int32_t> m_loadDuringIntroRuns{0};
    std::thread m_loaderThread;
};
