// The world manager (see world_manager.h): registries, posters, the per-frame calls,
// the links of exits, and the zone and scene commands the loader runs.
//
// Index:
//   [SECTION] construction
//   [SECTION] posters
//   [SECTION] registries
//   [SECTION] current scene and zone
//   [SECTION] per frame
//   [SECTION] links of exits
//   [SECTION] debug dump
//   [SECTION] zone and scene commands (loader thread)
//   [SECTION] save
#include "streaming/world_manager.h"

#include "core/clock.h"
#include "core/key_value_map.h"
#include "core/log.h"
#include "core/ref_counted.h"
#include "gameflow/game_flow.h"
#include "objects/object_desc_manager.h"
#include "scenery/sphere3d.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_manager.h"
#include "worldgen/room_links.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_grid_node.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>

namespace {

// Fixed scenes are level files under this folder. The scene name plus ".lvl" is appended to it.
constexpr const char* kFixedSceneFolder = "data/world/";
// `unloadVisionOutro` drops the segments of every scene registered under this zone name.
constexpr const char* kOutroVisionZone = "world_vision_outro";
constexpr const char* kStartScene = ".start";
// A request for this scene name is replaced by the zone generator's `m_lastSphereScene`, both when
// queuing and when resolving a sphere.
constexpr const char* kReturnScene = "return";
// Sphere kind 1 asks the zone generator to check its configuration. Kinds 3 to 4 lead back to the
// start scene unless the sphere is a return sphere.
constexpr int32_t kSphereKindIdle = 1;
constexpr int32_t kSphereKindUsedFirst = 3;
constexpr int32_t kSphereKindUsedLast = 4;
constexpr const char* kReturnSphereDesc = "sphere1";
// This is the radius of the ring of way-back spheres around the start scene's last spawn point,
// used by `placeReturnSphere`.
constexpr float kReturnSphereRing = 220.0f; // units from the start scene's last spawn point
constexpr float kTwoPi = 6.2831855f;
constexpr float kQuarterPi = 0.7853982f;

// The reference counts' error lines name the scene that is current, when there is one.
void nameCurrentScene(std::string& levelName, std::string& zoneName)
{
    const AWorldManager* manager = AWorldManager::instance();
    if (const AWorldSegment* segment = manager != nullptr ? manager->getCurrentSegment() : nullptr) {
        levelName = segment->getLevelDefinitionName();
        zoneName = segment->getWorldZoneName();
    }
}

bool isGridOrSpecialScene(const std::string& name)
{
    // Names beginning with '.' or '_' (such as ".start") are resolved through the zone's generator
    // grid. Any other name is a fixed level file.
    return !name.empty() && (name[0] == '.' || name[0] == '_');
}

// Rotation and mirror of a loaded segment from its orientation flags.
void orientationOf(const AWorldSegment& segment, int32_t& rotation, uint8_t& mirror)
{
    // Maps the three flags to a quarter-turn count and a mirror bit, with the meaning of `flipX`
    // inverted for rotations 1 and 2. For example, `swapXY` set with `flipY` and `flipX` clear
    // gives rotation 1, mirror 1. Both `swapXY` and `flipY` set with `flipX` clear gives rotation
    // 3, mirror 0.
    if (!segment.m_swapXY && !segment.m_flipY) {
        rotation = 0;
        mirror = segment.m_flipX ? 1 : 0;
    } else if (segment.m_swapXY && !segment.m_flipY) {
        rotation = 1;
        mirror = segment.m_flipX ? 0 : 1;
    } else if (!segment.m_swapXY) {
        rotation = 2;
        mirror = segment.m_flipX ? 0 : 1;
    } else {
        rotation = 3;
        mirror = segment.m_flipX ? 1 : 0;
    }
}

// Copies the grid node's level file, seed, colour and orientation under the given names. The seed
// is narrowed to `int32_t`.
SceneRequest requestFromNode(const AWorldGridNode& node, const std::string& sceneName, const std::string& zoneName)
{
    SceneRequest request;
    request.sceneName = sceneName;
    request.zoneName = zoneName;
    request.levelFile = node.getLevelFile();
    request.roomSeed = static_cast<int32_t>(node.m_roomSeed);
    request.colorIndex = node.m_colorIndex;
    request.rotation = node.m_rotation;
    request.mirror = node.m_mirror ? 1 : 0;
    return request;
}

// Keeps the first of any equal requests, preserving the queue's order. Each request is compared
// against all kept ones, so the cost grows with the square of the length.
template <typename Queue>
void removeDuplicates(Queue& queue)
{
    Queue unique;
    for (const SceneRequest& request : queue) {
        if (std::find(unique.begin(), unique.end(), request) == unique.end())
            unique.push_back(request);
    }
    queue.swap(unique);
}

} // namespace

std::string sceneKey(const std::string& sceneName, const std::string& zoneName)
{
    // The zone comes first. Scene ".start" in zone "forest" gives the key "forest_.start".
    return zoneName + "_" + sceneName;
}

LoadedSceneEntry::LoadedSceneEntry(std::unique_ptr<AWorldSegment> made, std::string scene, std::string zone)
    : segment(std::move(made))
    , sceneName(std::move(scene))
    , zoneName(std::move(zone))
{
}

LoadedSceneEntry::~LoadedSceneEntry() = default;

// [SECTION] construction

AWorldManager::AWorldManager(std::unique_ptr<ALoaderBackend> backend, std::unique_ptr<AGpuFence> fence)
    : m_backend(backend != nullptr ? std::move(backend) : std::make_unique<ALoaderBackend>())
    , m_fence(fence != nullptr ? std::move(fence) : std::make_unique<AGlFence>())
{
    // The log context is set before the loader thread starts, so its error lines can already name
    // the scene. The thread is started last, once every member is built.
    setRefCountLogContext(nameCurrentScene);
    m_loaderThread = std::thread([this] { loaderThreadMain(); });
}

AWorldManager::~AWorldManager()
{
    {
        // Setting quit under the wake mutex means a loader about to wait cannot miss it.
        // Cancelling the GPU sync frees a loader blocked there, so the join can finish.
        const std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_quit.store(true, std::memory_order_release);
    }
    m_wakeCondition.notify_all();
    m_gpuSync.cancel();
    if (m_loaderThread.joinable())
        m_loaderThread.join();
    // The fence is dropped and the current segment and zone are cleared only after the join, so
    // the loader no longer uses them. They are cleared before the maps that own them are
    // destroyed.
    m_fence->drop();
    setCurrentSegment(nullptr);
    setCurrentZone(nullptr);
    m_scenes.clear();
    m_zones.clear();
    setRefCountLogContext(nullptr);
}

// [SECTION] posters

void AWorldManager::postCommand(int32_t id, int32_t argument, const std::string& first, const std::string& second,
    bool wake)
{
    {
        const std::lock_guard<std::mutex> lock(m_commandMutex);
        m_commands.push_back(LoaderCommand{id, argument, first, second});
    }
    // Commands posted without a wake wait for the next wake from any poster. `queueResetWorld`,
    // `queueLoadWorldZone` and `loadScene` all post without one.
    if (wake)
        wakeLoader();
}

void AWorldManager::postLoadDuringIntro()
{
    postCommand(LoaderCommand::kLoadDuringIntro, 0, {}, {}, true);
}

void AWorldManager::postPreloadEffects(int32_t variant)
{
    postCommand(LoaderCommand::kPreloadEffects, variant, {}, {}, true);
}

void AWorldManager::queueResetWorld(bool replaceZones, const std::string& zoneName)
{
    postCommand(LoaderCommand::kResetWorld, replaceZones ? 1 : 0, zoneName, {}, false);
}

void AWorldManager::queueLoadWorldZone(const std::string& zoneName)
{
    postCommand(LoaderCommand::kLoadWorldZone, 0, zoneName, {}, false);
}

void AWorldManager::loadScene(const std::string& sceneName, const std::string& zoneName)
{
    if (sceneName.empty()) {
        logError("loadScene(), scene name is empty\n");
        return;
    }
    // The zone command is posted before the scene command, so it precedes the scene request that
    // looks the zone up.
    if (!hasWorldZone(zoneName))
        queueLoadWorldZone(zoneName);
    postCommand(LoaderCommand::kLoadScene, 0, sceneName, zoneName, false);
    // Marks that a GPU sync is pending for this load, much like `loadNextScene` and
    // `postStreamScenes`; `clearLoadQueues` clears the mark.
    m_gpuSyncPending.store(true, std::memory_order_release);
}

void AWorldManager::loadNextScene(const std::string& sceneName, const std::string& zoneName)
{
    if (sceneName.empty()) {
        logError("loadNextScene(), scene name is empty\n");
        return;
    }
    if (!hasWorldZone(zoneName))
        queueLoadWorldZone(zoneName);
    {
        const std::lock_guard<std::mutex> lock(m_queueMutex);
        m_awaitedSceneKey = sceneKey(sceneName, zoneName);
        m_awaitedSceneReady.store(false, std::memory_order_release);
        m_awaitedSceneFailed.store(false, std::memory_order_release);
    }
    postCommand(LoaderCommand::kLoadScene, 1, sceneName, zoneName, false);
    m_gpuSyncPending.store(true, std::memory_order_release);
}

void AWorldManager::postStreamScenes()
{
    {
        // Pending requests are dropped at once. The command carries the current names, and
        // `streamScenes` ignores it when the current scene has changed by the time it runs.
        const std::lock_guard<std::mutex> lock(m_queueMutex);
        m_loadQueue.clear();
        m_unloadQueue.clear();
    }
    const AWorldSegment* scene = getCurrentSegment();
    const AWorldZone* zone = getCurrentZone();
    postCommand(LoaderCommand::kStreamScenes, 0, scene != nullptr ? scene->m_sceneName : std::string(),
        zone != nullptr ? zone->m_name : std::string(), false);
    m_gpuSyncPending.store(true, std::memory_order_release);
    wakeLoader();
}

void AWorldManager::postSaveGame(bool full, uint32_t tag, uint32_t slotNumber, const ASaveSnapshot& snapshot)
{
    {
        const std::lock_guard<std::mutex> lock(m_commandMutex);
        LoaderCommand command;
        command.id = LoaderCommand::kSaveGame;
        command.argument = full ? 1 : 0;
        command.tag = tag;
        command.slot = slotNumber;
        // The snapshot is copied into the command, so the caller's copy may change after posting.
        // Save commands always wake the loader.
        command.snapshot = snapshot;
        m_commands.push_back(std::move(command));
    }
    wakeLoader();
}

void AWorldManager::postLoadGame()
{
    postCommand(LoaderCommand::kLoadGame, 0, {}, {}, true);
}

void AWorldManager::postSaveSettings(bool withStatistics)
{
    postCommand(LoaderCommand::kSaveSettings, withStatistics ? 1 : 0, {}, {}, true);
}

void AWorldManager::postNewWorld()
{
    postCommand(LoaderCommand::kNewWorld, 0, {}, {}, true);
}

void AWorldManager::wakeLoader()
{
    // Idle and the count change together, so that idle is never true while a wake
    // is outstanding.
    {
        const std::lock_guard<std::mutex> lock(m_wakeMutex);
        // The count records that a wake happened even when `notify_one` runs before the loader
        // starts waiting.
        ++m_wakeCount;
        m_loaderIdle.store(false, std::memory_order_release);
    }
    m_wakeCondition.notify_one();
}

void AWorldManager::clearLoadQueues()
{
    const std::lock_guard<std::mutex> lock(m_queueMutex);
    m_loadQueue.clear();
    m_unloadQueue.clear();
    // The GPU sync mark is cleared with the queues, since no queued load is left for it to wait
    // on.
    m_gpuSyncPending.store(false, std::memory_order_release);
}

void AWorldManager::setSaveResultHook(std::function<void(const ASaveResult&)> hook)
{
    const std::lock_guard<std::mutex> lock(m_hookMutex);
    m_saveResultHook = std::move(hook);
}

void AWorldManager::setEngineHooks(AEngineLoaderHooks hooks)
{
    const std::lock_guard<std::mutex> lock(m_hookMutex);
    m_engineHooks = std::move(hooks);
}

// Returns a copy made under the hook mutex, so the caller uses the hooks without holding it.
AEngineLoaderHooks AWorldManager::getEngineHooks() const
{
    const std::lock_guard<std::mutex> lock(m_hookMutex);
    return m_engineHooks;
}

std::vector<SceneRequest> AWorldManager::getLoadQueue()
{
    const std::lock_guard<std::mutex> lock(m_queueMutex);
    // A copy is taken under the queue mutex, so callers read it while the loader keeps changing
    // the queue.
    return {m_loadQueue.begin(), m_loadQueue.end()};
}

std::vector<SceneRequest> AWorldManager::getUnloadQueue()
{
    const std::lock_guard<std::mutex> lock(m_queueMutex);
    return {m_unloadQueue.begin(), m_unloadQueue.end()};
}

// [SECTION] registries

AWorldZone* AWorldManager::findZoneLocked(const std::string& zoneName) const
{
    const auto found = m_zones.find(zoneName);
    return found != m_zones.end() ? found->second.get() : nullptr;
}

LoadedSceneEntry* AWorldManager::findEntryLocked(const std::string& key) const
{
    const auto found = m_scenes.find(key);
    return found != m_scenes.end() ? found->second.get() : nullptr;
}

AWorldZone* AWorldManager::getWorldZone(const std::string& zoneName)
{
    const std::lock_guard<std::mutex> lock(m_zoneMutex);
    // The lock is released on return, so the pointer is only valid while the zone stays in the
    // map.
    return findZoneLocked(zoneName);
}

bool AWorldManager::hasWorldZone(const std::string& zoneName)
{
    return getWorldZone(zoneName) != nullptr;
}

LoadedSceneEntry* AWorldManager::findLoadedScene(const std::string& sceneName, const std::string& zoneName)
{
    const std::lock_guard<std::mutex> lock(m_sceneMutex);
    return findEntryLocked(sceneKey(sceneName, zoneName));
}

AWorldSegment* AWorldManager::getScene(const std::string& sceneName, const std::string& zoneName)
{
    const std::lock_guard<std::mutex> lock(m_sceneMutex);
    const LoadedSceneEntry* entry = findEntryLocked(sceneKey(sceneName, zoneName));
    return entry != nullptr ? entry->segment.get() : nullptr;
}

bool AWorldManager::isSceneLoaded(const std::string& sceneName, const std::string& zoneName)
{
    return getScene(sceneName, zoneName) != nullptr;
}

// Includes entries reserved by `reserveSceneEntry` whose segment is still null;
// `getLoadedSceneKeys` leaves those out.
std::vector<std::string> AWorldManager::getSceneKeys()
{
    const std::lock_guard<std::mutex> lock(m_sceneMutex);
    std::vector<std::string> keys;
    for (const auto& [key, entry] : m_scenes)
        keys.push_back(key);
    return keys;
}

std::vector<std::string> AWorldManager::getLoadedSceneKeys()
{
    const std::lock_guard<std::mutex> lock(m_sceneMutex);
    std::vector<std::string> keys;
    for (const auto& [key, entry] : m_scenes) {
        if (entry->segment != nullptr)
            keys.push_back(key);
    }
    return keys;
}

std::vector<std::string> AWorldManager::getZoneNames()
{
    const std::lock_guard<std::mutex> lock(m_zoneMutex);
    std::vector<std::string> names;
    for (const auto& [name, zone] : m_zones)
        names.push_back(name);
    return names;
}

void AWorldManager::reserveSceneEntry(const std::string& sceneName, const std::string& zoneName)
{
    const std::lock_guard<std::mutex> lock(m_sceneMutex);
    const std::string key = sceneKey(sceneName, zoneName);
    // Adds a placeholder with no segment. An entry that already exists, loaded or not, is left as
    // it is.
    if (m_scenes.find(key) == m_scenes.end())
        m_scenes.emplace(key, std::make_unique<LoadedSceneEntry>(nullptr, sceneName, zoneName));
}

void AWorldManager::addLoadedScene(const std::string& sceneName, const std::string& zoneName, AWorldSegment* segment)
{
    if (segment == nullptr) {
        logError("addLoadedScene() called with NULL: %s, %s\n", sceneName.c_str(), zoneName.c_str());
        return;
    }
    // Ownership is taken at once. On any early return below, the unique pointer deletes the
    // segment, including when the current scene blocks the replacement.
    std::unique_ptr<AWorldSegment> owned(segment);
    const std::lock_guard<std::mutex> lock(m_sceneMutex);
    owned->m_sceneName = sceneName;
    owned->m_zoneName = zoneName;
    const std::string key = sceneKey(sceneName, zoneName);
    LoadedSceneEntry* entry = findEntryLocked(key);
    if (entry == nullptr) {
        m_scenes.emplace(key, std::make_unique<LoadedSceneEntry>(std::move(owned), sceneName, zoneName));
        return;
    }
    // The scene the player stands in is never replaced under the main thread.
    if (entry->segment != nullptr && entry->segment.get() == getCurrentSegment())
        return;
    // Replacing the segment destroys the entry's previous segment.
    entry->segment = std::move(owned);
}

bool AWorldManager::addWorldZone(AWorldZone* zone)
{
    std::unique_ptr<AWorldZone> owned(zone);
    if (owned == nullptr)
        return false;
    const std::lock_guard<std::mutex> lock(m_zoneMutex);
    // Returns false when the name is already registered.
    return m_zones.emplace(owned->m_name, std::move(owned)).second;
}

// [SECTION] current scene and zone

bool AWorldManager::setSceneActive(const std::string& sceneName, const std::string& zoneName)
{
    bool madeCurrent = false;
    {
        // Under the scene mutex, as the loader decides to unload: a scene it has taken
        // out is found empty here, and one made current here is never taken out.
        const std::lock_guard<std::mutex> lock(m_sceneMutex);
        const LoadedSceneEntry* entry = findEntryLocked(sceneKey(sceneName, zoneName));
        if (entry == nullptr) {
            logError("setSceneActive() Should never happen!\n");
            return false;
        }
        if (entry->segment != nullptr) {
            // The zone is still made current and the scene marked visited when the entry has no
            // segment. The return value then reports false.
            setCurrentSegment(entry->segment.get());
            madeCurrent = true;
        }
    }
    if (!madeCurrent)
        logError("Failed to set active ws.\n");
    AWorldZone* zone = getWorldZone(zoneName);
    if (zone == nullptr) {
        logError("Failed to set active wz.\n");
        return false;
    }
    if (zone != getCurrentZone()) {
        setCurrentZone(zone);
        // A change of current zone marks the zone unsaved, so `saveGame` writes its caches and
        // `dropOtherZones` keeps it.
        zone->setUnsaved();
    }
    setSceneVisited(sceneName, zoneName);
    return madeCurrent;
}

void AWorldManager::setSceneVisited(const std::string& sceneName, const std::string& zoneName)
{
    AWorldZone* zone = getWorldZone(zoneName);
    if (zone == nullptr)
        return;
    // The loader reads the visited flags while it streams the neighbours, under the
    // queue mutex.
    const std::lock_guard<std::mutex> lock(m_queueMutex);
    zone->getGenerator().setSceneVisited(sceneName);
}

bool AWorldManager::getSceneByExit(const std::string& exitName, std::string& sceneName, std::string& entranceName,
    std::string& zoneName)
{
    AWorldZone* zone = getCurrentZone();
    const AWorldSegment* scene = getCurrentSegment();
    if (zone == nullptr || scene == nullptr)
        return false;
    // `zoneName` is set even when the generator finds no scene for the exit.
    zoneName = zone->m_name;
    return zone->getGenerator().getSceneByExit(scene->m_sceneName, exitName, sceneName, entranceName);
}

void AWorldManager::unloadVisionOutro()
{
    // `scoped_lock` takes both mutexes together without a fixed order. The avatar is detached and
    // the current segment cleared before any outro segment is destroyed; the entries themselves
    // stay, with no segment.
    const std::scoped_lock lock(m_zoneMutex, m_sceneMutex);
    m_backend->detachAvatar(*this);
    setCurrentSegment(nullptr);
    for (auto& [key, entry] : m_scenes) {
        if (entry->zoneName == kOutroVisionZone)
            entry->segment.reset();
    }
}

// [SECTION] per frame

void AWorldManager::update(float dt, bool mapShown)
{
    AWorldZone* zone = getCurrentZone();
    AWorldSegment* segment = getCurrentSegment();
    if (zone == nullptr || zone->m_worldMap == nullptr || segment == nullptr)
        return;
    // While the map is shown, the scene only updates its wind. The map updates in both cases.
    if (mapShown)
        segment->updateWind(dt, false);
    else
        segment->update(dt);
    zone->m_worldMap->update(dt, mapShown);
}

void AWorldManager::serviceGpuSync()
{
    m_gpuSync.service(*m_fence);
}

// [SECTION] links of exits

void AWorldManager::registerGate(AGateLink& gate, const AWorldSegment* scene, bool loadTargetNow)
{
    if (scene == nullptr) {
        logError("registerGate() WS not found.\n");
        return;
    }
    AWorldZone* zone = getWorldZone(scene->m_zoneName);
    if (zone == nullptr) {
        logError("registerGate() WZ not found.\n");
        return;
    }
    // Only gates of the current scene are linked.
    if (scene != getCurrentSegment())
        return;
    // A gate without a destination entrance has one chosen by the generator before the destination
    // scene is checked.
    if (gate.destinationEntrance.empty())
        zone->getGenerator().connectGate(gate);
    if (gate.destinationScene.empty()) {
        logError("Gate dest scene is empty: %s, %s\n", scene->m_definitionName.c_str(), zone->m_name.c_str());
        return;
    }
    if (loadTargetNow && gate.destinationScene != scene->m_sceneName) {
        const AWorldZone* current = getCurrentZone();
        // The target is loaded in the current zone's name when there is one, otherwise in the gate
        // scene's zone.
        loadScene(gate.destinationScene, current != nullptr ? current->m_name : zone->m_name);
        wakeLoader();
    }
}

void AWorldManager::resolveSphereTarget(ASphereLink& sphere, const AWorldSegment* scene, bool isReturn,
    bool& returnTrip, int32_t worldGroup, int32_t worldIndex)
{
    if (scene == nullptr || scene != getCurrentSegment())
        return;
    // An idle sphere only has the generator check its configuration, then falls through to the
    // return check below. Used kinds that are not return spheres point to their own zone's start
    // scene.
    if (sphere.kind == kSphereKindIdle) {
        AWorldZone* zone = getWorldZone(scene->m_zoneName);
        if (zone == nullptr)
            return;
        zone->getGenerator().checkSphereConfig(sphere);
    } else if (sphere.kind >= kSphereKindUsedFirst && sphere.kind <= kSphereKindUsedLast && !isReturn) {
        sphere.destinationScene = kStartScene;
        sphere.destinationZone = scene->m_zoneName;
    } else if (sphere.kind >= SphereState::kWorldLocked && sphere.kind <= SphereState::kWorldCompleteRead) {
        // A world-select sphere leads to the start of the world its table entry names.
        const ASaveSlotManager* slots = ASaveSlotManager::instance();
        const ASaveSlot* slot = slots != nullptr ? slots->currentSlot() : nullptr;
        // A world-select sphere takes its zone from the current save slot's world-select entry. An
        // empty name keeps the old destination. Only `kWorldOpen` continues to the return check;
        // the other world-select states stop here.
        const std::string world = slot != nullptr ? slot->m_worldSelect.getEntryName(worldGroup, worldIndex)
                                                  : std::string();
        if (!world.empty()) {
            sphere.destinationScene = kStartScene;
            sphere.destinationZone = world;
        }
        if (sphere.kind != SphereState::kWorldOpen)
            return;
    }
    // The "return" destination is replaced by the target zone generator's last sphere scene.
    // `returnTrip` tells the caller the trip goes back.
    if (sphere.destinationScene == kReturnScene) {
        AWorldZone* target = getWorldZone(sphere.destinationZone);
        if (target == nullptr) {
            logError("WZ target is not loaded for return sphere, should never happen!\n");
            return;
        }
        sphere.destinationScene = target->getGenerator().m_lastSphereScene;
        returnTrip = true;
    }
}

void AWorldManager::resolveSphereTarget(ASphere3d& sphere)
{
    if (sphere.m_segment == nullptr)
        return;
    // The sphere's fields are copied into a link, resolved by the overload above, and copied back.
    // The cluster index serves as the world group.
    ASphereLink link;
    link.source = {sphere.m_segment->m_sceneName, sphere.m_segment->m_definitionName, sphere.m_segment->m_zoneName};
    link.objectName = sphere.getName();
    link.kind = sphere.m_kind;
    link.destinationScene = sphere.m_destScene;
    link.destinationZone = sphere.m_destZone;
    bool returnTrip = sphere.m_returnTrip;
    resolveSphereTarget(link, sphere.m_segment, sphere.m_isReturn, returnTrip, sphere.m_clusterIndex,
        sphere.m_worldIndex);
    sphere.m_destScene = link.destinationScene;
    sphere.m_destZone = link.destinationZone;
    sphere.m_returnTrip = returnTrip;
}

bool AWorldManager::placeReturnSphere(ASphere3d* sphere)
{
    // Only used or returning spheres get a way back, and only one placed in a loaded scene.
    if (sphere == nullptr || (sphere->m_kind != SphereState::kUsed && sphere->m_kind != SphereState::kReturning))
        return false;
    const AWorldSegment* scene = sphere->m_segment;
    if (scene == nullptr)
        return false;
    // The start scene is changed from the main thread: only while no loader pass
    // can be writing or unloading it (the main thread alone wakes the loader).
    if (!isLoaderIdle())
        return false;
    AWorldSegment* start = getScene(kStartScene, scene->m_zoneName);
    AWorldZone* zone = getWorldZone(scene->m_zoneName);
    if (start == nullptr || zone == nullptr)
        return false;
    AObjectDescManager* descs = AObjectDescManager::instance();
    if (descs == nullptr)
        return false;
    // The ways back stand on a ring around the start point, one slot per configured
    // sphere target; with no targets the ring has no slots and every way back takes
    // the first one (a division by zero would put it nowhere).
    const size_t targets = zone->getGenerator().m_sphereZones.size();
    const float step = targets > 0 ? kTwoPi / static_cast<float>(targets) : 0.0f;
    const float angle = static_cast<float>(start->m_spheres.size()) * step + kQuarterPi;
    const ASpawnPoint spawn = start->getLastSpawnPoint();
    const glm::vec2 position = glm::vec2(spawn.x, spawn.y) + kReturnSphereRing * glm::vec2(std::cos(angle), std::sin(angle));
    // The sphere is made from its description name inside the start segment, with no name of its
    // own given.
    AGameObject* made = descs->createGameObjectByName(kReturnSphereDesc, position, start, "");
    if (made == nullptr)
        return false;
    // A made object also takes its keys (none here): a sphere builds its graphics
    // and joins its scene's spheres, through which the way back is entered.
    made->parseExtraArg(XKKeyValueMap());
    // On the ground (the box and the body follow), then into the scene's lists,
    // quad tree and name map.
    made->setPosition(glm::vec3(position, start->getGroundHeight(position)));
    start->addDynamicObject(made, true);
    made->onMessage(ASphere3d::kMessageWayBack);
    // The class id is checked before the static cast. The two spheres are then linked by name in
    // both directions, and the way back leads to the used sphere's scene and zone.
    if (made->m_classId == ASphere3d::kClassId) {
        auto* wayBack = static_cast<ASphere3d*>(made);
        wayBack->m_destScene = scene->m_sceneName;
        wayBack->m_destZone = scene->m_zoneName;
        wayBack->m_linkedSphere = sphere->getName();
        sphere->m_linkedSphere = wayBack->getName();
    }
    start->m_avatarPlaced = true; // written to its cache when unloaded
    sphere->m_returnPlaced = true;
    // An autosave is requested so the new way back and the changed start scene reach the save.
    if (AGameFlow* flow = AGameFlow::instance())
        flow->m_autosavePending = true;
    return true;
}

void AWorldManager::connectSubEntrance(ASubEntranceLink& subEntrance, const AWorldSegment* scene)
{
    // Only sub-entrances of the current scene are connected.
    if (scene == nullptr || scene != getCurrentSegment())
        return;
    if (AWorldZone* zone = getWorldZone(scene->m_zoneName))
        zone->getGenerator().connectSubEntrance(subEntrance, scene->m_sceneName);
}

// [SECTION] debug dump

void AWorldManager::dumpDebugInfo()
{
    // The scene mutex is held for the whole dump, including the generator and exit queries below.
    const std::lock_guard<std::mutex> lock(m_sceneMutex);
    logDebug("------------ dump debug info -------------------\n");
    for (const auto& [key, entry] : m_scenes) {
        if (entry->segment != nullptr)
            logDebug("Node: %s  [loaded] : %s\n", key.c_str(), entry->segment->m_definitionName.c_str());
        else
            logDebug("Node: %s  [not loaded]\n", key.c_str());
    }
    logDebug("------------ solved scenes -------------------\n");
    const ASaveSlotManager* slots = ASaveSlotManager::instance();
    if (const ASaveSlot* slot = slots != nullptr ? slots->currentSlot() : nullptr) {
        for (const auto& [name, entry] : slot->copySolvedScenes()) {
            std::tm local{};
            getLocalTime(entry.m_time, local);
            // `tm_mon` counts from 0 and `tm_year` from 1900, hence the added 1 and 1900.
            logDebug("%s, %02d:%02d, %d/%d/%d\n", entry.m_name.c_str(), local.tm_hour, local.tm_min, local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900);
        }
    }
    logDebug("------------ solved scenes end -----------------\n");
    logDebug("------------ dump debug info -------------------\n");
    AWorldZone* zone = getCurrentZone();
    AWorldSegment* scene = getCurrentSegment();
    if (zone == nullptr || scene == nullptr)
        return;
    logDebug("Current scene: '%s', '%s', filename: %s\n", zone->m_name.c_str(), scene->m_sceneName.c_str(),
        scene->m_definitionName.c_str());
    logDebug("Connected scenes:\n");
    std::vector<AWorldGridNode*> neighbours;
    std::vector<AWorldGridNode*> turned;
    zone->getGenerator().getNeighbourScenes(scene->m_sceneName, false, neighbours, turned);
    for (const AWorldGridNode* node : neighbours)
        logDebug("-> %s: %s\n", node->getSceneName().c_str(), node->getLevelFile().c_str());
    logDebug("Connected special scenes:\n");
    std::vector<std::pair<std::string, std::string>> exits;
    scene->getExitDestinations(exits);
    for (const auto& [exitScene, exitZone] : exits)
        logDebug("-> %s, %s \n", exitZone.c_str(), exitScene.c_str());
}

// [SECTION] zone and scene commands (loader thread)

void AWorldManager::handleLoadScene(const std::string& sceneName, const std::string& zoneName, bool replacePending)
{
    const std::lock_guard<std::mutex> lock(m_queueMutex);
    // With `replacePending` the pending loads are dropped first, even when the name below is then
    // refused.
    if (replacePending)
        m_loadQueue.clear();
    if (sceneName.empty()) {
        logError("loadNextScene() called with empty sceneName. Failing.\n");
        return;
    }
    if (isGridOrSpecialScene(sceneName)) {
        queueSceneRequest(sceneName, zoneName);
        return;
    }
    // A fixed scene names its level file: it must stay inside the world folder.
    if (!isConfinedWorldPath(sceneName) || !isPlainWorldName(zoneName)) {
        logError("Refused scene name: %s, %s\n", sceneName.c_str(), zoneName.c_str());
        return;
    }
    SceneRequest request;
    request.sceneName = sceneName;
    request.zoneName = zoneName;
    // For example, scene "cave1" reads "data/world/cave1.lvl". Fixed scenes keep seed and rotation
    // at their defaults, mirrored.
    request.levelFile = std::string(kFixedSceneFolder) + sceneName + ".lvl";
    request.mirror = 1;
    m_loadQueue.push_back(request);
}

// It pushes to the load queue without locking, so the caller must hold `m_queueMutex`, as
// `handleLoadScene` and `streamScenes` do.
void AWorldManager::queueSceneRequest(const std::string& sceneName, const std::string& zoneName)
{
    AWorldZone* zone = getWorldZone(zoneName);
    if (zone == nullptr) {
        logError("World zone not loaded before world scene, bad config: %s, %s\n", sceneName.c_str(),
            zoneName.c_str());
        return;
    }
    AWorldGenerator& generator = zone->getGenerator();
    // "return" is resolved to the generator's last sphere scene, and the request carries that
    // resolved name.
    const std::string name = sceneName == kReturnScene ? generator.m_lastSphereScene : sceneName;
    const AWorldGridNode* node = generator.getGridNodeByScene(name);
    if (node == nullptr) {
        logError("Couldn't get worldgridnode for '%s'. Failing hard. %s,%s\n", name.c_str(), sceneName.c_str(),
            zoneName.c_str());
        return;
    }
    if (node->getLevelFile().empty()) {
        logError("Filename for scene is empty! %s \n", name.c_str());
        return;
    }
    m_loadQueue.push_back(requestFromNode(*node, name, zoneName));
}

void AWorldManager::getLoadedScenes(std::vector<SceneRequest>& queue)
{
    const std::lock_guard<std::mutex> lock(m_sceneMutex);
    // The zone mutex is taken inside the scene mutex. The seed comes from the segment's id and the
    // orientation from its flags, so the request describes the scene as it was actually loaded.
    for (const auto& [key, entry] : m_scenes) {
        if (entry->segment == nullptr)
            continue;
        AWorldZone* zone = getWorldZone(entry->zoneName);
        if (zone == nullptr) {
            logError("Couldn't lookup world zone in getLoadedScenes()\n");
            continue;
        }
        const AWorldGridNode* node = zone->getGenerator().getGridNodeByScene(entry->sceneName);
        if (node == nullptr) {
            logError("Couldn't lookup scene node in getLoadedScenes()\n");
            continue;
        }
        SceneRequest request;
        request.sceneName = entry->sceneName;
        request.zoneName = entry->zoneName;
        request.levelFile = node->getLevelFile();
        request.roomSeed = entry->segment->getId();
        orientationOf(*entry->segment, request.rotation, request.mirror);
        request.colorIndex = node->m_colorIndex;
        queue.push_back(request);
    }
}

void AWorldManager::streamScenes(const std::string& sceneName, const std::string& zoneName)
{
    const std::lock_guard<std::mutex> lock(m_queueMutex);
    AWorldSegment* current = getCurrentSegment();
    // A stale command, posted for a scene that is no longer current, changes nothing.
    if (current == nullptr || current->m_sceneName != sceneName || current->m_zoneName != zoneName)
        return;
    m_loadQueue.clear();
    m_unloadQueue.clear();
    std::vector<SceneRequest> unloads;
    // The unload queue starts as every loaded scene. Scenes queued for loading below are then
    // taken out of it again.
    getLoadedScenes(unloads);
    m_unloadQueue.assign(unloads.begin(), unloads.end());

    AWorldZone* zone = getWorldZone(zoneName);
    if (zone != nullptr) {
        std::vector<AWorldGridNode*> neighbours;
        std::vector<AWorldGridNode*> turned;
        // Grid neighbours are queued in this zone. `true` lets the generator re-orient rooms,
        // which it returns in `turned`.
        zone->getGenerator().getNeighbourScenes(sceneName, true, neighbours, turned);
        for (const AWorldGridNode* node : neighbours)
            m_loadQueue.push_back(requestFromNode(*node, node->getSceneName(), zoneName));
        // The re-oriented rooms have new room information; the map takes it in on
        // its next update.
        AWorldMap* map = zone->m_worldMap != nullptr ? zone->m_worldMap : zone->m_map.get();
        if (map != nullptr)
            map->postScenesChanged(turned);
    }

    // Exit destinations are followed only while the current segment is still registered under this
    // scene's key.
    if (getScene(sceneName, zoneName) == current) {
        std::vector<std::pair<std::string, std::string>> exits;
        current->getExitDestinations(exits);
        std::vector<std::pair<std::string, std::string>> unique;
        for (const auto& exit : exits) {
            if (std::find(unique.begin(), unique.end(), exit) == unique.end())
                unique.push_back(exit);
        }
        for (const auto& [exitScene, exitZone] : unique) {
            // An exit in this zone is looked up on the grid, and one without a node is dropped. An
            // exit to another zone first loads that zone, then queues its scene.
            if (exitZone.empty() || exitZone == zoneName) {
                if (zone == nullptr)
                    continue;
                if (const AWorldGridNode* node = zone->getGenerator().getGridNodeByScene(exitScene))
                    m_loadQueue.push_back(requestFromNode(*node, exitScene, zoneName));
            } else {
                loadWorldZone(exitZone);
                queueSceneRequest(exitScene, exitZone);
            }
        }
    }

    removeDuplicates(m_loadQueue);
    removeDuplicates(m_unloadQueue);
    // A scene both loaded and wanted stays loaded. The current scene is never unloaded, whether or
    // not it is a neighbour.
    for (const SceneRequest& load : m_loadQueue) {
        const auto same = std::find(m_unloadQueue.begin(), m_unloadQueue.end(), load);
        if (same != m_unloadQueue.end())
            m_unloadQueue.erase(same);
    }
    m_unloadQueue.erase(std::remove_if(m_unloadQueue.begin(), m_unloadQueue.end(),
                            [&](const SceneRequest& request) {
                                return request.sceneName == sceneName && request.zoneName == zoneName;
                            }),
        m_unloadQueue.end());
    // Marks for the loader that zones left without loaded scenes may now be dropped.
    m_dropOtherZones.store(true, std::memory_order_release);
}

void AWorldManager::loadWorldZone(const std::string& zoneName)
{
    // The zone mutex is held through the backend's cache reads and setup. A zone that is already
    // registered is left untouched.
    const std::lock_guard<std::mutex> lock(m_zoneMutex);
    if (findZoneLocked(zoneName) != nullptr)
        return;
    // The name becomes a folder and cache file names: it must be plain and name a
    // zone of the data set.
    if (!isPlainWorldName(zoneName) || !m_backend->zoneExists(zoneName)) {
        logError("Refused world zone name: %s\n", zoneName.c_str());
        return;
    }
    std::unique_ptr<AWorldZone> zone = makeZone();
    zone->setName(zoneName);
    zone->getGenerator().m_configured = false;
    // Cached zones are used as they are. Otherwise the zone is set up fresh and its map laid out;
    // a failed setup leaves no zone, since the unique pointer deletes it.
    if (!m_backend->readZoneCaches(*zone)) {
        if (!m_backend->setupZone(*zone, zoneName))
            return;
        m_backend->layoutZoneMap(*zone);
    }
    m_zones.emplace(zoneName, std::move(zone));
}

std::unique_ptr<AWorldZone> AWorldManager::makeZone()
{
    auto zone = std::make_unique<AWorldZone>();
    m_backend->attachZone(*zone);
    return zone;
}

AWorldZone* AWorldManager::createWorldZone(const std::string& zoneName)
{
    // It writes `m_zones` without locking, so the caller holds `m_zoneMutex`. A zone of the same
    // name is replaced, and the setup result is not checked.
    std::unique_ptr<AWorldZone> zone = makeZone();
    zone->m_name = zoneName;
    m_backend->setupZone(*zone, zoneName);
    AWorldZone* raw = zone.get();
    m_zones[zoneName] = std::move(zone);
    setCurrentZone(raw);
    raw->setUnsaved();
    m_backend->layoutZoneMap(*raw);
    return raw;
}

AWorldZone* AWorldManager::createWorldZoneNow(const std::string& zoneName)
{
    // Builds an unconfigured zone with no setup or map layout.
    std::unique_ptr<AWorldZone> zone = makeZone();
    zone->setName(zoneName);
    zone->getGenerator().m_configured = false;
    AWorldZone* raw = zone.get();
    m_zones[zoneName] = std::move(zone);
    setCurrentZone(raw);
    raw->setUnsaved();
    return raw;
}

void AWorldManager::deleteZonesLocked(bool keepCurrent)
{
    AWorldZone* current = getCurrentZone();
    std::unique_ptr<AWorldZone> kept;
    // The current zone is moved out before the clear, then registered again under its own name.
    for (auto& [name, zone] : m_zones) {
        if (keepCurrent && zone.get() == current)
            kept = std::move(zone);
    }
    if (!keepCurrent)
        setCurrentZone(nullptr);
    m_zones.clear();
    if (kept != nullptr) {
        const std::string name = kept->m_name;
        m_zones.emplace(name, std::move(kept));
    }
}

void AWorldManager::unloadAllScenes()
{
    {
        const std::lock_guard<std::mutex> lock(m_sceneMutex);
        // The current segment is cleared before the segments are destroyed. Resources are purged
        // after the lock is released.
        setCurrentSegment(nullptr);
        m_scenes.clear();
    }
    m_backend->purgeResources();
}

void AWorldManager::resetToCurrentZone()
{
    unloadAllScenes();
    AWorldZone* current = nullptr;
    {
        const std::lock_guard<std::mutex> lock(m_zoneMutex);
        // All zones but the current one are deleted, and the remaining current zone is reset by
        // the backend.
        deleteZonesLocked(true);
        current = getCurrentZone();
    }
    if (current != nullptr)
        m_backend->resetZone(*current);
}

void AWorldManager::resetWorld(bool replaceZones, const std::string& zoneName)
{
    m_backend->clearCacheFolder();
    resetToCurrentZone();
    const std::lock_guard<std::mutex> lock(m_zoneMutex);
    if (replaceZones) {
        // The name is checked only after the scenes are unloaded and the other zones deleted. A
        // refused name leaves the world reset to its current zone.
        if (!isPlainWorldName(zoneName) || !m_backend->zoneExists(zoneName)) {
            logError("Refused world zone name: %s\n", zoneName.c_str());
            return;
        }
        setCurrentSegment(nullptr);
        deleteZonesLocked(false);
        createWorldZone(zoneName);
    } else if (AWorldZone* current = getCurrentZone()) {
        m_backend->layoutZoneMap(*current);
    }
}

void AWorldManager::restoreWorldZone(const std::string& zoneName)
{
    resetToCurrentZone();
    const std::lock_guard<std::mutex> lock(m_zoneMutex);
    setCurrentSegment(nullptr);
    deleteZonesLocked(false);
    // The zones are already deleted when the name is checked, so a refused name leaves no zone at
    // all.
    if (!isPlainWorldName(zoneName)) {
        logError("Refused world zone name: %s\n", zoneName.c_str());
        return;
    }
    createWorldZoneNow(zoneName);
}

void AWorldManager::newWorld()
{
    {
        // Pending requests are dropped first, since they may name scenes of the zone rebuilt
        // below.
        const std::lock_guard<std::mutex> lock(m_queueMutex);
        m_loadQueue.clear();
        m_unloadQueue.clear();
    }
    const std::scoped_lock lock(m_zoneMutex, m_sceneMutex);
    AWorldZone* current = getCurrentZone();
    if (current == nullptr) {
        logError("Failed to create new world zone, very bad!\n");
        return;
    }
    m_backend->detachAvatar(*this);
    const std::string zoneName = current->m_name;
    setCurrentSegment(nullptr);
    // Every scene entry of the zone is erased, not just emptied, and its caches purged. The zone
    // is then rebuilt under the same name, laid out, and written to its caches.
    for (auto it = m_scenes.begin(); it != m_scenes.end();) {
        if (it->second->zoneName == zoneName)
            it = m_scenes.erase(it);
        else
            ++it;
    }
    m_backend->purgeSceneCaches(zoneName);
    setCurrentZone(nullptr);
    m_zones.erase(zoneName);

    std::unique_ptr<AWorldZone> zone = makeZone();
    zone->m_name = zoneName;
    m_backend->setupZone(*zone, zoneName);
    AWorldZone* raw = zone.get();
    m_zones[zoneName] = std::move(zone);
    setCurrentZone(raw);
    raw->setUnsaved();
    m_backend->layoutZoneMap(*raw);
    m_backend->writeZoneCaches(*raw);
}

void AWorldManager::dropOtherZones()
{
    const std::scoped_lock lock(m_zoneMutex, m_sceneMutex);
    std::set<std::string> kept;
    for (const auto& [key, entry] : m_scenes) {
        if (entry->segment != nullptr)
            kept.insert(entry->zoneName);
    }
    for (auto it = m_zones.begin(); it != m_zones.end();) {
        // A zone stays while it has unsaved changes, has a loaded scene, or is current.
        if (!it->second->m_unsaved && kept.count(it->first) == 0 && it->second.get() != getCurrentZone())
            it = m_zones.erase(it);
        else
            ++it;
    }
}

// [SECTION] save

bool AWorldManager::saveGame(bool full, uint32_t tag, uint32_t slotNumber, const ASaveSnapshot& snapshot)
{
    bool ok = true;
    // The scenes whose caches this save wrote. Their changed flags are cleared as
    // each is written, and set again when the save as a whole fails: a retry must
    // write them again, with what changed in them meanwhile, or the slot it finally
    // writes would copy the caches of this failed attempt.
    std::vector<AWorldSegment*> written;
    {
        const std::lock_guard<std::mutex> lock(m_sceneMutex);
        for (const auto& [key, entry] : m_scenes) {
            AWorldSegment* segment = entry->segment.get();
            if (segment == nullptr)
                continue;
            AWorldZone* zone = getWorldZone(entry->zoneName);
            if (zone != nullptr && m_backend->isZoneNeverSaved(*zone))
                continue;
            if (zone == nullptr)
                logError("World segment without world zone, weird: %s, %s\n", entry->sceneName.c_str(),
                    entry->zoneName.c_str());
            // A partial save skips the current scene; a full save includes it. Either way only
            // scenes with changes (`m_avatarPlaced`) and without `kSceneFlagVis` are written. The
            // first failure stops the loop.
            const bool qualifies = (full || segment != getCurrentSegment()) && segment->m_avatarPlaced
                && (segment->m_flags & kSceneFlagVis) == 0;
            if (!qualifies)
                continue;
            if (!serializeScene(segment)) {
                logError("Failed to serialize scene. Possible data loss.\n");
                ok = false;
                break;
            }
            segment->m_avatarPlaced = false;
            written.push_back(segment);
        }
    }
    if (ok) {
        const std::lock_guard<std::mutex> lock(m_zoneMutex);
        for (const auto& [name, zone] : m_zones) {
            // The current zone is always written and keeps its unsaved mark. Other zones are
            // written only when unsaved, and their mark is cleared once written.
            const bool current = zone.get() == getCurrentZone();
            if (!current && !zone->m_unsaved)
                continue;
            if (!m_backend->isZoneNeverSaved(*zone) && !m_backend->writeZoneCaches(*zone)) {
                ok = false;
                break;
            }
            if (!current)
                zone->m_unsaved = false;
        }
    }
    if (ok)
        ok = m_backend->saveSlot(*this, full, slotNumber, snapshot);
    if (!ok) {
        // Only this thread deletes segments: those written above are still alive.
        const std::lock_guard<std::mutex> lock(m_sceneMutex);
        for (AWorldSegment* segment : written)
            segment->m_avatarPlaced = true;
    }
    m_backend->finishSave(ok);
    // The hook is copied under its mutex and called after it is released, so the hook may itself
    // replace the hook without deadlock.
    std::function<void(const ASaveResult&)> hook;
    {
        const std::lock_guard<std::mutex> lock(m_hookMutex);
        hook = m_saveResultHook;
    }
    if (hook)
        hook(ASaveResult{tag, slotNumber, ok});
    return ok;
}
