// The loader thread of the world manager: its loop and passes, loading and
// unloading one scene, the GPU sync handshake, and the game's loader backend.
//
// Index:
//   [SECTION] loop and pass
//   [SECTION] one scene
//   [SECTION] GPU sync
//   [SECTION] the game's backend
#include "streaming/loader_thread.h"

#include "core/file_system.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/random.h"
#include "gameflow/achievements.h"
#include "patterns/pattern_mgr.h"
#include "platform/analytics.h"
#include "platform/crash_handler.h"
#include "render/gl_state.h"
#include "render/resource_mgr.h"
#include "render/shadow_mgr.h"
#include "segment/world_segment.h"
#include "streaming/save_slot.h"
#include "streaming/save_slot_manager.h"
#include "streaming/scene_cache.h"
#include "streaming/world_manager.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_grid_node.h"
#include "worldgen/world_map.h"
#include "worldgen/world_types.h"
#include "worldgen/world_zone.h"

#include <filesystem>
#include <utility>

namespace {

constexpr float kPostLoadStep = 1.0f / 60.0f; // s, the post-load update's one step
constexpr const char* kWorldSelectZone = "world_select";
constexpr const char* kMainMenuZone = "world_mainmenu";
constexpr const char* kVisionMarker = "vision";

} // namespace

// [SECTION] loop and pass

void AWorldManager::loaderThreadMain()
{
    installThreadCrashHandlers();
    // This thread's share of the process-wide generator starts from the clock, as
    // the main thread's does; builds reseed it with their room seed.
    seedRandom(makeRandomSeed());
    // Fixed for the thread's life: whether a GPU sync waits on a fence.
    m_useFence = m_backend->layersNeedFence();
    while (waitForWake()) {
        runPass();
        if (m_quit.load(std::memory_order_acquire))
            break;
    }
}

bool AWorldManager::waitForWake()
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    // Idle rises here only, with no wake outstanding, and falls with the count.
    if (m_wakeCount < 1)
        m_loaderIdle.store(true, std::memory_order_release);
    m_wakeCondition.wait(lock, [this] { return m_wakeCount >= 1 || m_quit.load(std::memory_order_acquire); });
    if (m_quit.load(std::memory_order_acquire))
        return false;
    --m_wakeCount;
    m_loaderIdle.store(false, std::memory_order_release);
    return true;
}

void AWorldManager::runPass()
{
    for (;;) {
        LoaderCommand command;
        {
            const std::lock_guard<std::mutex> lock(m_commandMutex);
            if (m_commands.empty())
                break;
            command = std::move(m_commands.front());
            m_commands.pop_front();
        }
        switch (command.id) {
        case LoaderCommand::kLoadDuringIntro:
            m_backend->loadDuringIntro(*this);
            m_loadDuringIntroRuns.fetch_add(1, std::memory_order_acq_rel);
            // The intro's loading step ends the pass: the rest waits for the next wake.
            return;
        case LoaderCommand::kPreloadEffects:
            m_backend->preloadEffects(*this, command.argument);
            break;
        case LoaderCommand::kResetWorld:
            resetWorld(command.argument != 0, command.first);
            break;
        case LoaderCommand::kLoadWorldZone:
            loadWorldZone(command.first);
            break;
        case LoaderCommand::kLoadScene:
            if (command.argument != 0)
                m_awaitedRequestTaken = sceneKey(command.first, command.second);
            handleLoadScene(command.first, command.second, command.argument != 0);
            break;
        case LoaderCommand::kStreamScenes:
            streamScenes(command.first, command.second);
            break;
        case LoaderCommand::kSaveGame:
            saveGame(command.argument != 0, command.tag, command.slot, command.snapshot);
            break;
        case LoaderCommand::kLoadGame:
            m_backend->loadGame(*this);
            break;
        case LoaderCommand::kSaveSettings:
            m_backend->saveSettings(command.argument != 0);
            break;
        case LoaderCommand::kNewWorld:
            newWorld();
            break;
        default:
            logError("Unknown cmd in loading thread!\n");
            break;
        }
    }
    for (;;) {
        SceneRequest request;
        {
            const std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_unloadQueue.empty())
                break;
            request = std::move(m_unloadQueue.front());
            m_unloadQueue.pop_front();
        }
        unloadRequest(request);
    }
    for (;;) {
        SceneRequest request;
        {
            const std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_loadQueue.empty())
                break;
            request = std::move(m_loadQueue.front());
            m_loadQueue.pop_front();
        }
        loadRequest(request);
    }
    syncGpu(m_useFence);
    if (!m_awaitedRequestTaken.empty())
        noteAwaitedSceneOutcome(std::exchange(m_awaitedRequestTaken, std::string()));
    if (m_dropOtherZones.exchange(false, std::memory_order_acq_rel))
        dropOtherZones();
}

void AWorldManager::noteAwaitedSceneOutcome(const std::string& requestedKey)
{
    // Every load the request queued has run in this pass: a scene that is not ready
    // now never will be, and a waiter must not wait for it.
    const std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_awaitedSceneKey != requestedKey || m_awaitedSceneReady.load(std::memory_order_acquire))
        return;
    logError("The awaited scene could not be loaded: %s\n", requestedKey.c_str());
    m_awaitedSceneFailed.store(true, std::memory_order_release);
}

// [SECTION] one scene

bool AWorldManager::serializeScene(AWorldSegment* segment)
{
    if (segment == nullptr)
        return false;
    segment->prepareForSave();
    const bool written = m_backend->writeSceneCache(*segment);
    if (!written)
        logError("Failed serializing world segment.\n");
    return written;
}

void AWorldManager::postLoadScene(AWorldSegment* segment)
{
    if (segment == nullptr)
        return;
    segment->update(0.0f);
    segment->updatePostLoadObjects(kPostLoadStep);
    segment->runPostLoadUpdate();
    segment->update(0.0f);
}

void AWorldManager::unloadRequest(const SceneRequest& request)
{
    const std::string key = sceneKey(request.sceneName, request.zoneName);
    // The decision and the taking-out are one step under the scene mutex, under which
    // setSceneActive makes a scene current: the current scene stays (the stream pass
    // leaves it out; this guards against a request that names it all the same), and
    // a scene taken out can no longer become current while it is written and deleted.
    // The main thread finds its entry empty meanwhile and loads it again, from the
    // cache file written here.
    std::unique_ptr<AWorldSegment> detached;
    {
        const std::lock_guard<std::mutex> lock(m_sceneMutex);
        LoadedSceneEntry* entry = findEntryLocked(key);
        if (entry == nullptr || entry->segment == nullptr || entry->segment.get() == getCurrentSegment())
            return;
        detached = std::move(entry->segment);
    }
    AWorldSegment* segment = detached.get();
    if (segment->m_avatarPlaced && (segment->m_flags & kSceneFlagVis) == 0) {
        AWorldZone* zone = getWorldZone(request.zoneName);
        if (zone == nullptr || !m_backend->isZoneNeverSaved(*zone)) {
            if (!serializeScene(segment)) {
                // The player's changes live only in this segment now: it goes back
                // into its entry, which nothing but this thread fills, and the next
                // pass that unloads it tries the write again.
                logError("Failed to serialize scene. Possible data loss.\n");
                const std::lock_guard<std::mutex> lock(m_sceneMutex);
                LoadedSceneEntry* entry = findEntryLocked(key);
                if (entry != nullptr && entry->segment == nullptr)
                    entry->segment = std::move(detached);
                return;
            }
            segment->m_avatarPlaced = false;
        }
    }
}

void AWorldManager::loadRequest(const SceneRequest& request)
{
    reserveSceneEntry(request.sceneName, request.zoneName);
    // A scene that a stream pass brought in already is ready as it is: when it is the
    // awaited one, its waiter is answered all the same.
    if (!isSceneLoaded(request.sceneName, request.zoneName) && !buildRequestedScene(request))
        return;
    bool awaited = false;
    {
        const std::lock_guard<std::mutex> lock(m_queueMutex);
        awaited = m_awaitedSceneKey == sceneKey(request.sceneName, request.zoneName);
    }
    if (awaited) {
        syncGpu(m_useFence);
        m_awaitedSceneReady.store(true, std::memory_order_release);
    }
}

bool AWorldManager::buildRequestedScene(const SceneRequest& request)
{
    AWorldSegment* segment = m_backend->readSceneCache(request.zoneName, request.sceneName, request.levelFile);
    AWorldZone* zone = getWorldZone(request.zoneName);
    if (segment != nullptr) {
        segment->m_zone = zone;
    } else {
        if (zone != nullptr && request.zoneName != kWorldSelectZone && request.zoneName != kMainMenuZone
            && request.zoneName.find(kVisionMarker) == std::string::npos) {
            const AWorldGridNode* node = zone->getGenerator().getGridNodeByScene(request.sceneName);
            if (node != nullptr && node->m_visited)
                logError("Scene is visited in world gen, but missing on disk! %s %s\n", request.sceneName.c_str(),
                    request.zoneName.c_str());
        }
        segment = m_backend->buildScene(request, zone);
    }
    if (segment == nullptr) {
        logError("Failed to load ws in background: %s_%s\n", request.zoneName.c_str(), request.sceneName.c_str());
        return false;
    }
    postLoadScene(segment);
    addLoadedScene(request.sceneName, request.zoneName, segment);
    return true;
}

// [SECTION] GPU sync

void AWorldManager::syncGpu(bool useFence)
{
    m_backend->purgeResources();
    if (!m_gpuSyncPending.load(std::memory_order_acquire))
        return;
    m_backend->packLayers();
    if (useFence)
        m_gpuSync.requestAndWait();
    m_gpuSyncPending.store(false, std::memory_order_release);
}

bool AGpuSyncChannel::requestAndWait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_cancelled)
        return false;
    m_requested = true;
    m_passed = false;
    m_answered.wait(lock, [this] { return m_passed || m_cancelled; });
    m_requested = false;
    return m_passed;
}

void AGpuSyncChannel::service(AGpuFence& fence)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_requested || m_passed || m_cancelled)
            return;
    }
    bool passed = false;
    if (!m_fenceInserted) {
        m_fenceInserted = fence.insert();
        passed = !m_fenceInserted;
    } else if (fence.hasPassed()) {
        m_fenceInserted = false;
        passed = true;
    }
    if (!passed)
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_passed = true;
    }
    m_answered.notify_all();
}

void AGpuSyncChannel::cancel()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
    }
    m_answered.notify_all();
}

bool AGpuSyncChannel::isRequested()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_requested && !m_passed;
}

AGlFence::~AGlFence()
{
    drop();
}

bool AGlFence::insert()
{
    drop();
    if (glFenceSync == nullptr || glClientWaitSync == nullptr || glDeleteSync == nullptr)
        return false;
    m_sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    return m_sync != nullptr;
}

bool AGlFence::hasPassed()
{
    if (m_sync == nullptr)
        return true;
    // Zero time-out: a poll, never a wait. The flush makes sure the fence is sent.
    const GLenum result = glClientWaitSync(static_cast<GLsync>(m_sync), GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    if (result == GL_TIMEOUT_EXPIRED)
        return false;
    drop();
    return true;
}

void AGlFence::drop()
{
    if (m_sync != nullptr && glDeleteSync != nullptr)
        glDeleteSync(static_cast<GLsync>(m_sync));
    m_sync = nullptr;
}

// [SECTION] the game's backend

namespace {

// The running world as a save and a load see it through the world manager. A save
// takes the zone and scene from the manager and everything that lives in
// main-thread objects from the snapshot posted with it (a load takes nothing).
class AManagerWorldHooks : public ASaveWorldHooks {
public:
    explicit AManagerWorldHooks(AWorldManager& manager, ASaveSnapshot snapshot = {})
        : m_manager(manager)
        , m_snapshot(std::move(snapshot))
    {
    }

    void captureWorld(ASaveWorldState& state) override
    {
        if (AWorldZone* zone = m_manager.getCurrentZone()) {
            state.m_hasZone = true;
            state.m_zoneName = zone->m_name;
            state.m_zoneNeverSaved = zone->getGenerator().m_dontSerialize;
        }
        if (const AWorldSegment* scene = m_manager.getCurrentSegment()) {
            state.m_hasScene = true;
            state.m_sceneName = scene->m_sceneName;
        }
        state.m_respawnX = m_snapshot.respawnX;
        state.m_respawnY = m_snapshot.respawnY;
        state.m_chargeLimit = m_snapshot.chargeLimit;
        state.m_sunAngle = m_snapshot.sunAngle;
        state.m_tutorialRunning = m_snapshot.tutorialRunning;
        state.m_tutorialStage = m_snapshot.tutorialStage;
        state.m_hasArrivalGate = m_snapshot.hasArrivalGate;
        if (m_snapshot.hasArrivalGate) {
            state.m_gateName = m_snapshot.gateName;
            state.m_gateDestinationScene = m_snapshot.gateDestinationScene;
            state.m_gateDestinationGate = m_snapshot.gateDestinationGate;
            state.m_gateX = m_snapshot.gateX;
            state.m_gateY = m_snapshot.gateY;
        }
        state.m_entranceName = m_snapshot.entranceName;
        state.m_subEntranceDestination = m_snapshot.subEntranceDestination;
        state.m_slotProgress = m_snapshot.slotProgress;
    }
    bool savePatternCaches(const std::string& cacheFolder) override
    {
        APatternMgr* patterns = APatternMgr::instance();
        return patterns == nullptr || patterns->saveCaches(cacheFolder);
    }
    void loadPatternCaches(const std::string& cacheFolder) override
    {
        if (APatternMgr* patterns = APatternMgr::instance())
            patterns->loadCaches(cacheFolder);
    }
    bool restoreWorld(const std::string& zoneName) override
    {
        m_manager.restoreWorldZone(zoneName);
        AWorldZone* zone = m_manager.getCurrentZone();
        return zone != nullptr && zone->m_name == zoneName && m_manager.backend().readZoneCaches(*zone);
    }
    void setSunAngle(float radians) override
    {
        const AEngineLoaderHooks hooks = m_manager.getEngineHooks();
        if (hooks.setSunAngle)
            hooks.setSunAngle(radians);
    }

private:
    AWorldManager& m_manager;
    const ASaveSnapshot m_snapshot;
};

// The current save slot as a zone's generator sees it: looked up at every call, so
// that a slot chosen after the zone was made is the one asked.
class ACurrentSlotProgress final : public ASolvedSceneQuery, public AWorldProgressListener {
public:
    bool isSceneSolved(const std::string& levelPath) const override
    {
        const ASaveSlot* slot = currentSlot();
        return slot != nullptr && slot->isSceneSolved(levelPath);
    }
    bool hasSolvedScene(const std::string& name) const override
    {
        const ASaveSlot* slot = currentSlot();
        return slot != nullptr && slot->hasSolvedScene(name);
    }
    void reportWorldProgress(const std::string& zoneName, const AWorldGenerator& generator) override
    {
        if (ASaveSlot* slot = currentSlot())
            slot->m_worldSelect.reportWorldProgress(zoneName, generator);
    }

private:
    static ASaveSlot* currentSlot()
    {
        const ASaveSlotManager* slots = ASaveSlotManager::instance();
        return slots != nullptr ? slots->currentSlot() : nullptr;
    }
};

constinit ACurrentSlotProgress g_currentSlotProgress; // stateless: nothing runs before main

// The map that the world manager updates and whose cache it keeps: the zone's own
// unless a caller handed the zone another one.
AWorldMap& zoneMap(AWorldZone& zone)
{
    return zone.m_worldMap != nullptr ? *zone.m_worldMap : *zone.m_map;
}

} // namespace

AWorldSegment* ALoaderBackend::readSceneCache(const std::string& zoneName, const std::string& sceneName,
    const std::string& levelFile)
{
    return deserializeWS(zoneName, sceneName, levelFile);
}

AWorldSegment* ALoaderBackend::buildScene(const SceneRequest& request, AWorldZone* zone)
{
    return createWorldSegment(request.sceneName, request.levelFile, request.roomSeed, request.rotation,
        request.mirror != 0, request.colorIndex, zone);
}

bool ALoaderBackend::writeSceneCache(AWorldSegment& segment)
{
    return serializeWS(segment);
}

void ALoaderBackend::purgeSceneCaches(const std::string& zoneName)
{
    purgeSceneCache(zoneName);
}

void ALoaderBackend::clearCacheFolder()
{
    const std::string& temp = getTempPath();
    if (!temp.empty())
        deleteDirectory(temp + kSceneCacheFolder);
}

bool ALoaderBackend::zoneExists(const std::string& zoneName)
{
    std::error_code error;
    return std::filesystem::is_directory(makeDataPath(std::string(kWorldDataPath) + zoneName), error);
}

bool ALoaderBackend::readZoneCaches(AWorldZone& zone)
{
    // The map is read only over a grid that came back: a map of another grid would
    // name rooms that are not there.
    return zone.getGenerator().deserialize() && zoneMap(zone).deserializeMap();
}

bool ALoaderBackend::setupZone(AWorldZone& zone, const std::string& zoneName)
{
    return zone.setupAndGenerate(zoneName);
}

bool ALoaderBackend::writeZoneCaches(AWorldZone& zone)
{
    if (!zone.getGenerator().serialize()) {
        logError("Failed to serialize world generator: %s\n", zone.m_name.c_str());
        return false;
    }
    // Under the map's record lock: the main thread's map update skips its record
    // work meanwhile instead of changing what is being written.
    if (!zoneMap(zone).serializeMapLocked()) {
        logError("Failed to serialize world map: %s\n", zone.m_name.c_str());
        return false;
    }
    return true;
}

void ALoaderBackend::layoutZoneMap(AWorldZone& zone)
{
    zoneMap(zone).newWorldLayout();
}

void ALoaderBackend::resetZone(AWorldZone& zone)
{
    AWorldGenerator& generator = zone.getGenerator();
    generator.m_nodes.clear();
    generator.clearSpecialNodes();
    generator.clearCellLists();
    generator.m_width = 0;
    generator.m_height = 0;
    zoneMap(zone).reset();
}

bool ALoaderBackend::isZoneNeverSaved(const AWorldZone& zone)
{
    return zone.getGenerator().m_dontSerialize;
}

void ALoaderBackend::attachZone(AWorldZone& zone)
{
    zone.getGenerator().setSolvedScenes(&g_currentSlotProgress);
    zone.getGenerator().setProgressListener(&g_currentSlotProgress);
}

void ALoaderBackend::loadDuringIntro(AWorldManager& manager)
{
    int32_t variant = 1;
    if (ASaveSlotManager* slots = ASaveSlotManager::instance()) {
        slots->loadAllSlots();
        if (ASaveSlot* slot = slots->currentSlot()) {
            // Without a save there is nothing to read, and no world is touched.
            AManagerWorldHooks hooks(manager);
            slot->loadFromDisk(&hooks);
            variant = slot->m_playState.m_avatarVariant;
        }
    }
    preloadEffects(manager, variant);
    const AEngineLoaderHooks hooks = manager.getEngineHooks();
    if (hooks.initMustHaveObjects)
        hooks.initMustHaveObjects();
}

void ALoaderBackend::preloadEffects(AWorldManager& manager, int32_t variant)
{
    const AEngineLoaderHooks hooks = manager.getEngineHooks();
    if (hooks.loadAvatarEffects)
        hooks.loadAvatarEffects(variant);
}

void ALoaderBackend::loadGame(AWorldManager& manager)
{
    ASaveSlotManager* slots = ASaveSlotManager::instance();
    ASaveSlot* slot = slots != nullptr ? slots->currentSlot() : nullptr;
    if (slot == nullptr)
        return;
    AManagerWorldHooks hooks(manager);
    slot->loadFromDisk(&hooks);
}

void ALoaderBackend::saveSettings(bool withStatistics)
{
    if (ASaveSlotManager* slots = ASaveSlotManager::instance())
        slots->saveSettings();
    if (withStatistics) {
        if (XKAnalytics* analytics = XKAnalytics::instance())
            analytics->saveQueue();
    }
}

bool ALoaderBackend::saveSlot(AWorldManager& manager, bool full, uint32_t slotNumber, const ASaveSnapshot& snapshot)
{
    ASaveSlotManager* slots = ASaveSlotManager::instance();
    ASaveSlot* slot = slots != nullptr && slotNumber <= static_cast<uint32_t>(kSaveSlotCount)
        ? slots->getSlot(static_cast<int32_t>(slotNumber))
        : nullptr;
    if (slot == nullptr) {
        logError("No save slot %u to save into\n", static_cast<unsigned>(slotNumber));
        return false;
    }
    AManagerWorldHooks hooks(manager, snapshot);
    return slot->saveToDisk(full, hooks);
}

void ALoaderBackend::finishSave(bool)
{
    if (ASaveSlotManager* slots = ASaveSlotManager::instance())
        slots->achievements().save();
}

void ALoaderBackend::detachAvatar(AWorldManager& manager)
{
    const AEngineLoaderHooks hooks = manager.getEngineHooks();
    if (hooks.detachAvatar)
        hooks.detachAvatar();
}

bool ALoaderBackend::layersNeedFence()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    return resources != nullptr && resources->hasBackgroundUploadLayers();
}

void ALoaderBackend::purgeResources()
{
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->purgeUnused();
    if (XKShadowMgr* shadows = XKShadowMgr::instance())
        shadows->purgeUnused();
}

void ALoaderBackend::packLayers()
{
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->packLayers();
}
