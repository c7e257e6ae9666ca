// AWorldManager: the registries of the world zones and scenes in memory, the
// current zone and scene, and the front end of the one loader thread that builds,
// caches, unloads and reloads scenes while the main thread plays. The main thread
// posts commands, wakes the loader and polls two flags; the loader publishes its
// results only through the mutex-guarded registries and those flags. The slow work
// (reading and building scenes, zone set-up, saves) goes through ALoaderBackend, so
// that a test can record it. A process-wide service made by the engine root.
//
// Lock order when nested: queue mutex, then scene mutex, then zone mutex; the zone
// and scene mutexes are taken together with std::scoped_lock where both are needed.
// The command mutex and the wake mutex are never held with another lock.
//
// Index of the implementation files:
//   world_manager.cpp  [SECTION] registries, posters, links, per-frame calls,
//                      zone and scene commands, save
//   loader_thread.cpp  [SECTION] the loader loop, loading and unloading one scene,
//                      the GPU sync
#pragma once

#include "core/service.h"
#include "streaming/loader_thread.h"

#include <glm/vec4.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct AGateLink;
struct ASphereLink;
class ASphere3d;
struct ASubEntranceLink;
class AWorldSegment;
class AWorldZone;

// The registry key of a scene: zone + "_" + scene.
std::string sceneKey(const std::string& sceneName, const std::string& zoneName);

// One scene of the registry: reserved (no segment), loaded, or unloaded again (no
// segment). Deleting the entry deletes its segment.
struct LoadedSceneEntry {
    std::unique_ptr<AWorldSegment> segment;
    std::string sceneName;
    std::string zoneName;

    LoadedSceneEntry(std::unique_ptr<AWorldSegment> made, std::string scene, std::string zone);
    ~LoadedSceneEntry();
    LoadedSceneEntry(const LoadedSceneEntry&) = delete;
    LoadedSceneEntry& operator=(const LoadedSceneEntry&) = delete;
};

class AWorldManager : public XKService<AWorldManager> {
public:
    // Builds the empty registries and starts the loader thread. Without a backend
    // the game's own (ADefaultLoaderBackend) does the work; the GPU fence is the GL
    // one unless a test hands in another.
    explicit AWorldManager(std::unique_ptr<ALoaderBackend> backend = nullptr, std::unique_ptr<AGpuFence> fence = nullptr);
    // Sets the quit flag, lets the loader finish the pass it is in (a cache or save
    // write is never cut), joins it, then deletes every scene and zone.
    ~AWorldManager();
    AWorldManager(const AWorldManager&) = delete;
    AWorldManager& operator=(const AWorldManager&) = delete;

    // [SECTION] Current zone and scene. Written by the main thread (setSceneActive)
    // and by the loader inside the reset, restore and new-world handlers, which the
    // game flow posts only behind a loading screen; atomic so that the handover is
    // well defined. Not owned here: the registries own them.

    AWorldSegment* getCurrentSegment() const { return m_currentSegment.load(std::memory_order_acquire); }
    void setCurrentSegment(AWorldSegment* segment) { m_currentSegment.store(segment, std::memory_order_release); }
    AWorldZone* getCurrentZone() const { return m_currentZone.load(std::memory_order_acquire); }
    void setCurrentZone(AWorldZone* zone) { m_currentZone.store(zone, std::memory_order_release); }

    // [SECTION] Posters (main thread). Each appends one command under the command
    // mutex; those marked "no wake" leave the wake to the caller (wakeLoader), so
    // that several commands can go in one pass.

    void postLoadDuringIntro();
    void postPreloadEffects(int32_t variant);
    void queueResetWorld(bool replaceZones, const std::string& zoneName); // no wake
    void queueLoadWorldZone(const std::string& zoneName);                 // no wake
    // An empty scene name is logged and queues nothing. A zone not in the registry
    // gets a load-zone command first. Sets GPU sync pending. No wake.
    void loadScene(const std::string& sceneName, const std::string& zoneName);
    // As loadScene, but drops the loader's pending loads first and makes the scene
    // the awaited one (isAwaitedSceneReady turns false until it is registered, and
    // isAwaitedSceneFailed false until a loader pass could not load it).
    void loadNextScene(const std::string& sceneName, const std::string& zoneName);
    // Empties both queues, then asks for exactly the scenes around the current one.
    void postStreamScenes();
    // A save of the running game into save slot slotNumber (1..4), bound now: a
    // slot switch before the loader runs does not move the save. The snapshot is
    // what the save takes of the main thread's objects, copied into the command.
    // Its outcome reaches the save-result hook with the tag.
    void postSaveGame(bool full, uint32_t tag, uint32_t slotNumber, const ASaveSnapshot& snapshot);
    void postLoadGame();
    void postSaveSettings(bool withStatistics);
    void postNewWorld();
    // One more loader pass: loader idle turns false at once, under the wake mutex
    // together with the wake count.
    void wakeLoader();
    // Empties the load and unload queues and clears GPU sync pending.
    void clearLoadQueues();

    // [SECTION] Hooks (main thread sets them; the loader calls them)

    // Called on the loader thread after every save command, once the save and the
    // achievements file are written. An empty hook drops the results.
    void setSaveResultHook(std::function<void(const ASaveResult&)> hook);
    // What the loader reaches of the engine root; set before the first command.
    void setEngineHooks(AEngineLoaderHooks hooks);
    AEngineLoaderHooks getEngineHooks() const;

    // [SECTION] Flags the game flow polls (any thread, no lock)

    // True only while the loader waits with no wake outstanding.
    bool isLoaderIdle() const { return m_loaderIdle.load(std::memory_order_acquire); }
    // The scene of the last loadNextScene is registered (and the GPU has caught up).
    bool isAwaitedSceneReady() const { return m_awaitedSceneReady.load(std::memory_order_acquire); }
    // The scene of the last loadNextScene will not come: the loader pass that took
    // the request ended without it (its zone or room could not be made, or neither
    // its cache nor its level file gave a scene; the lines before say which).
    bool isAwaitedSceneFailed() const { return m_awaitedSceneFailed.load(std::memory_order_acquire); }
    bool isGpuSyncPending() const { return m_gpuSyncPending.load(std::memory_order_acquire); }
    // How often the loader has run the load-during-intro command.
    int32_t getLoadDuringIntroRuns() const { return m_loadDuringIntroRuns.load(std::memory_order_acquire); }

    // [SECTION] Registry queries (any thread). Pointers stay valid only while the
    // loader does not drop the scene or zone: the game flow uses them for the
    // current scene and zone, or while the loader is idle.

    AWorldZone* getWorldZone(const std::string& zoneName);
    bool hasWorldZone(const std::string& zoneName);
    LoadedSceneEntry* findLoadedScene(const std::string& sceneName, const std::string& zoneName);
    // Null also for a reserved or unloaded entry.
    AWorldSegment* getScene(const std::string& sceneName, const std::string& zoneName);
    bool isSceneLoaded(const std::string& sceneName, const std::string& zoneName);
    // The registry keys in order, and the keys of the loaded scenes.
    std::vector<std::string> getSceneKeys();
    std::vector<std::string> getLoadedSceneKeys();
    std::vector<std::string> getZoneNames();

    // [SECTION] Registry updates (loader thread; public for the loader's helpers
    // and for tests that fill a registry by hand)

    void reserveSceneEntry(const std::string& sceneName, const std::string& zoneName);
    // Takes the segment. The scene the player stands in is never replaced: a new
    // segment for the current scene's entry is deleted instead.
    void addLoadedScene(const std::string& sceneName, const std::string& zoneName, AWorldSegment* segment);
    // Registers a zone under its name (replacing nothing: false when the name is
    // taken, and the zone is then deleted). Takes the zone.
    bool addWorldZone(AWorldZone* zone);

    // [SECTION] Scenes and zones becoming current (main thread)

    // False (logged) when the scene has no segment: not loaded, or taken out by the
    // loader's unload while it was being entered; the current scene then stays. The
    // zone part runs all the same.
    bool setSceneActive(const std::string& sceneName, const std::string& zoneName);
    void setSceneVisited(const std::string& sceneName, const std::string& zoneName);
    // The scene behind the named exit of the current scene, and the current zone.
    bool getSceneByExit(const std::string& exitName, std::string& sceneName, std::string& entranceName,
        std::string& zoneName);
    // The end of the ending sequence: the scenes of "world_vision_outro" go.
    void unloadVisionOutro();

    // [SECTION] Per frame (main thread)

    // With a current zone that has a world map and a current scene: the scene's
    // wind alone while the map is shown, else its full update; then the map's.
    void update(float dt, bool mapShown);
    // Answers the loader's GPU sync request, never blocking: a fence is put in on
    // the first call after a request and polled on the following ones.
    void serviceGpuSync();

    // [SECTION] Links of exits to their targets. Gates, spheres and sub-entrances
    // hand in their link records with their scene; nothing happens unless that
    // scene is the current one.

    // Lets the zone choose a target room for a gate without one; with loadTargetNow
    // the target scene is queued and the loader woken.
    void registerGate(AGateLink& gate, const AWorldSegment* scene, bool loadTargetNow);
    // Kind 1 takes the zone's configured target; used kinds 3 and 4 lead back to the
    // start of the sphere's own zone unless isReturn; world-select kinds 5 to 9 lead
    // to the start of the world that the current slot's table names at (worldGroup,
    // worldIndex), and all but kind 6 end there. A "return" target becomes the
    // destination zone's stored return scene and sets returnTrip.
    void resolveSphereTarget(ASphereLink& sphere, const AWorldSegment* scene, bool isReturn, bool& returnTrip,
        int32_t worldGroup = 0, int32_t worldIndex = 0);
    // The same for a sphere object: its state, flags, world entry and destination.
    void resolveSphereTarget(ASphere3d& sphere);
    // A used sphere (kind 3 or 4) puts its way back into the loaded start scene of its
    // own zone: a "sphere1" on a ring of 220 units around the last spawn point, one
    // slot per configured sphere target, made a way back, leading to the sphere's
    // scene and linked with it by name both ways; the start scene then counts as
    // changed and the game flow saves. False (the sphere tries again later) while
    // the start scene is not loaded, the zone is gone or a loader pass runs.
    bool placeReturnSphere(ASphere3d* sphere);
    void connectSubEntrance(ASubEntranceLink& subEntrance, const AWorldSegment* scene);

    // Ctrl+D: the registries and the current scene's neighbours to the debug log.
    void dumpDebugInfo();

    // [SECTION] Loader thread: handlers (public so that tests drive them directly
    // on a manager whose loader is idle)

    bool serializeScene(AWorldSegment* segment);
    void postLoadScene(AWorldSegment* segment);
    void handleLoadScene(const std::string& sceneName, const std::string& zoneName, bool replacePending);
    void streamScenes(const std::string& sceneName, const std::string& zoneName);
    void loadWorldZone(const std::string& zoneName);
    void resetWorld(bool replaceZones, const std::string& zoneName);
    void resetToCurrentZone();
    void unloadAllScenes();
    void restoreWorldZone(const std::string& zoneName);
    void newWorld();
    void dropOtherZones();
    bool saveGame(bool full, uint32_t tag, uint32_t slotNumber, const ASaveSnapshot& snapshot);

    ALoaderBackend& backend() { return *m_backend; }

    // Queue copies, for tests and the debug dump.
    std::vector<SceneRequest> getLoadQueue();
    std::vector<SceneRequest> getUnloadQueue();

private:
    // [SECTION] loader_thread.cpp
    void loaderThreadMain();
    // Waits for one wake; false when the quit flag ended the wait.
    bool waitForWake();
    void runPass();
    // At the end of the pass that ran the loads of the awaited scene's request (its
    // key): when the scene is still the awaited one and not ready, it failed.
    void noteAwaitedSceneOutcome(const std::string& requestedKey);
    void unloadRequest(const SceneRequest& request);
    // Loads the scene unless it is loaded already; either way an awaited scene is
    // then marked ready.
    void loadRequest(const SceneRequest& request);
    // Reads the scene from its cache or builds it, then registers it; false (logged)
    // when neither gave a scene.
    bool buildRequestedScene(const SceneRequest& request);
    void syncGpu(bool useFence);

    // [SECTION] world_manager.cpp helpers
    void postCommand(int32_t id, int32_t argument, const std::string& first, const std::string& second, bool wake);
    // Queue mutex held by the caller.
    void queueSceneRequest(const std::string& sceneName, const std::string& zoneName);
    void getLoadedScenes(std::vector<SceneRequest>& queue);
    AWorldZone* createWorldZone(const std::string& zoneName);    // zone mutex held
    AWorldZone* createWorldZoneNow(const std::string& zoneName); // zone mutex held
    AWorldZone* findZoneLocked(const std::string& zoneName) const; // zone mutex held
    LoadedSceneEntry* findEntryLocked(const std::string& key) const;  // scene mutex held
    void deleteZonesLocked(bool keepCurrent);                        // zone mutex held
    // A new zone whose generator asks the current save slot about solved scenes
    // and reports the zone's progress to it.
    std::unique_ptr<AWorldZone> makeZone();

    std::atomic<AWorldSegment*> m_currentSegment{nullptr};
    std::atomic<AWorldZone*> m_currentZone{nullptr};

    std::mutex m_sceneMutex;
    std::map<std::string, std::unique_ptr<LoadedSceneEntry>> m_scenes; // guarded by m_sceneMutex
    std::mutex m_zoneMutex;
    std::map<std::string, std::unique_ptr<AWorldZone>> m_zones; // guarded by m_zoneMutex

    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
    int32_t m_wakeCount = 0; // guarded by m_wakeMutex

    std::mutex m_commandMutex;
    std::deque<LoaderCommand> m_commands; // guarded by m_commandMutex

    std::mutex m_queueMutex;
    std::deque<SceneRequest> m_loadQueue;   // guarded by m_queueMutex
    std::deque<SceneRequest> m_unloadQueue; // guarded by m_queueMutex
    std::string m_awaitedSceneKey;          // guarded by m_queueMutex

    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_loaderIdle{true};
    std::atomic<bool> m_awaitedSceneReady{false};
    std::atomic<bool> m_awaitedSceneFailed{false}; // written under m_queueMutex
    std::atomic<bool> m_gpuSyncPending{false};
    std::atomic<bool> m_dropOtherZones{false};
    std::atomic<int32_t> m_loadDuringIntroRuns{0};
    bool m_useFence = false; // loader thread only, fixed when it starts
    // Loader thread only: the key of the awaited scene's request taken since the
    // last pass that ran the load queue.
    std::string m_awaitedRequestTaken;

    mutable std::mutex m_hookMutex; // the two hooks below; never held while one runs
    std::function<void(const ASaveResult&)> m_saveResultHook;
    AEngineLoaderHooks m_engineHooks;

    std::unique_ptr<ALoaderBackend> m_backend;
    std::unique_ptr<AGpuFence> m_fence;
    AGpuSyncChannel m_gpuSync;
    std::thread m_loaderThread;
};
