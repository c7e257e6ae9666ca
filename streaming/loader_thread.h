// What the world manager's loader thread works on: its commands and scene requests,
// the backend that does the slow work of a pass (reading, building and writing
// scenes, setting up zones, saves), and the GPU sync between the loader, which has
// no GL context, and the main thread, which owns the only one.
#pragma once

#include "streaming/save_slot.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class AWorldManager;
class AWorldSegment;
class AWorldZone;

// The part of a save that lives in main-thread objects: the avatar's charge limit,
// the engine's sun angle, the tutorial's progress, of the current scene its respawn
// point, its arrival gate and its remembered entrance and sub-entrance, and the
// slot's own progress (pyramid count, avatar variant, world-select table). The game
// flow takes it when it posts the save and the command carries it, so that the
// loader writes these values without touching those objects while the main thread
// goes on playing (an autosave runs during play).
struct ASaveSnapshot {
    float respawnX = 0.0f;         // the current scene's respawn point
    float respawnY = 0.0f;
    float chargeLimit = 1.0f;      // the avatar's charge capacity
    float sunAngle = 0.0f;         // radians
    int32_t tutorialRunning = 0;   // 1 while the tutorial runs
    int32_t tutorialStage = 0;     // the tutorial's hint
    bool hasArrivalGate = false;   // without one the gate fields stay empty and (0, 0)
    std::string gateName;
    std::string gateDestinationScene;
    std::string gateDestinationGate;
    float gateX = 0.0f;
    float gateY = 0.0f;
    std::string entranceName;           // the remembered entrance's name, empty without one
    std::string subEntranceDestination; // the remembered sub-entrance's link name, empty without one
    std::optional<ASaveSlotProgress> slotProgress; // empty: the slot's own fields are written

    bool operator==(const ASaveSnapshot&) const = default;
};

// A command of the loader's command list.
struct LoaderCommand {
    enum Id : int32_t {
        kLoadDuringIntro = 1,
        kPreloadEffects = 2, // argument: avatar variant 1 or 2
        kResetWorld = 3,     // argument 1: replace all zones by a new one; 0: rebuild the map layout
        kLoadWorldZone = 4,
        kLoadScene = 5,      // argument 1: drop the pending loads first
        kStreamScenes = 6,
        kSaveGame = 16,      // argument 1: full save including the current scene
        kLoadGame = 17,
        kSaveSettings = 18,  // argument 1: also the analytics statistics
        kNewWorld = 32,
    };
    int32_t id = 0;
    int32_t argument = 0;
    std::string first;  // scene or zone name, by id
    std::string second; // zone name, by id
    uint32_t tag = 0;   // kSaveGame: the poster's tag, handed back with the result
    uint32_t slot = 0;  // kSaveGame: the slot number 1..4, bound when posted
    ASaveSnapshot snapshot; // kSaveGame: taken on the main thread when posted
};

// The outcome of one save command, handed to the save-result hook on the loader
// thread after the save and the achievements file: the poster tells its saves apart
// by the tag, so that a quick save's result never stands for a later full save's.
struct ASaveResult {
    uint32_t tag = 0;
    uint32_t slot = 0;
    bool ok = false;

    bool operator==(const ASaveResult&) const = default;
};

// What the loader reaches of the engine root, which it does not own. The root
// installs them before it posts the first command; an empty hook does nothing.
// Called on the loader thread.
struct AEngineLoaderHooks {
    std::function<void(int32_t)> loadAvatarEffects; // colours and effects of avatar variant 1 or 2
    std::function<void()> initMustHaveObjects;      // the always-loaded object set, once
    std::function<void()> detachAvatar;             // the avatar lets go of what it rides or carries
    std::function<void(float)> setSunAngle;         // radians, from a loaded save
};

// An entry of the load and unload queues; the four numbers come from the scene's
// grid node and go unchanged to the segment set-up.
struct SceneRequest {
    std::string sceneName;
    std::string zoneName;
    std::string levelFile;
    int32_t roomSeed = 0;
    int32_t colorIndex = 0;
    int32_t rotation = 0; // quarter turns 0..3
    uint8_t mirror = 0;

    bool operator==(const SceneRequest&) const = default;
};

// The slow work of the loader, one call per step. The game's implementation is
// this class itself; tests derive from it and record or replace steps. Every call
// but those marked otherwise runs on the loader thread.
class ALoaderBackend {
public:
    virtual ~ALoaderBackend() = default;

    // Scenes: the scene cache (null: none or unreadable), the level file (null:
    // failed), the cache write (false: failed, the old file stays), and the
    // deletion of cache files.
    virtual AWorldSegment* readSceneCache(const std::string& zoneName, const std::string& sceneName,
        const std::string& levelFile);
    virtual AWorldSegment* buildScene(const SceneRequest& request, AWorldZone* zone);
    virtual bool writeSceneCache(AWorldSegment& segment);
    virtual void purgeSceneCaches(const std::string& zoneName);
    virtual void clearCacheFolder();

    // Zones. readZoneCaches: both caches read; setupZone: set-up read and grid
    // generated (false: the zone is unusable); writeZoneCaches: the generator's and
    // the map's caches, false (logged with the zone's name) on the first failure.
    virtual bool zoneExists(const std::string& zoneName);
    virtual bool readZoneCaches(AWorldZone& zone);
    virtual bool setupZone(AWorldZone& zone, const std::string& zoneName);
    virtual bool writeZoneCaches(AWorldZone& zone);
    virtual void layoutZoneMap(AWorldZone& zone);
    virtual void resetZone(AWorldZone& zone);
    virtual bool isZoneNeverSaved(const AWorldZone& zone);
    // Every zone the manager makes passes here first: its generator asks the
    // current save slot about solved scenes and reports the zone's progress to the
    // slot's world-select table.
    virtual void attachZone(AWorldZone& zone);

    // The other commands. loadDuringIntro: the four slots' headers and the current
    // slot (the loadAllSlots choice) with its world, the avatar's effects of that
    // slot's variant, then the always-loaded objects.
    virtual void loadDuringIntro(AWorldManager& manager);
    virtual void preloadEffects(AWorldManager& manager, int32_t variant);
    virtual void loadGame(AWorldManager& manager);
    virtual void saveSettings(bool withStatistics);
    // Writes the running game into save slot slotNumber (1..4; any other number
    // fails with one line), whichever slot is current by now: the zone and scene
    // from the manager, the rest from the snapshot.
    virtual bool saveSlot(AWorldManager& manager, bool full, uint32_t slotNumber, const ASaveSnapshot& snapshot);
    // After every save command: the achievements file.
    virtual void finishSave(bool ok);
    // The avatar lets go of what it rides or carries (before scenes are dropped).
    virtual void detachAvatar(AWorldManager& manager);

    // Resources. layersNeedFence is asked once when the thread starts.
    virtual bool layersNeedFence();
    virtual void purgeResources();
    virtual void packLayers();
};

// A GPU fence on the main thread's context. The main thread alone calls these.
class AGpuFence {
public:
    virtual ~AGpuFence() = default;
    // Puts a fence after every GL command issued so far; false when there is none to
    // wait for (no context, no sync calls), which counts as passed.
    virtual bool insert() = 0;
    // Whether the GPU has passed the fence, without waiting; a passed fence is deleted.
    virtual bool hasPassed() = 0;
    // Deletes a fence that is still waiting (shut-down).
    virtual void drop() = 0;
};

// The GL fence of the game: glFenceSync, then glClientWaitSync with a zero time-out.
class AGlFence : public AGpuFence {
public:
    ~AGlFence() override;
    bool insert() override;
    bool hasPassed() override;
    void drop() override;

private:
    void* m_sync = nullptr;
};

// The GPU sync handshake. The loader has no context, so it does not call GL: it asks
// and waits; the main thread puts a fence in on its next frame and polls it on the
// frames after, never blocking, and answers once the GPU has passed it.
class AGpuSyncChannel {
public:
    // Loader: asks and waits until the main thread answers or cancel is called. True
    // when the fence passed.
    bool requestAndWait();
    // Main thread, once per frame: serves a pending request with the fence.
    void service(AGpuFence& fence);
    // Ends a wait for good (shut-down); later requests return at once.
    void cancel();
    bool isRequested();

private:
    std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_requested = false;  // guarded by m_mutex
    bool m_passed = false;     // guarded by m_mutex
    bool m_cancelled = false;  // guarded by m_mutex
    bool m_fenceInserted = false; // main thread only
};
