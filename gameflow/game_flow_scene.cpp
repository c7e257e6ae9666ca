// Scene changes of the game flow: the exits, the loading states, the arrival that
// places the avatar by entry mode, a new game, the slot's world, the main-menu
// world, the restart of a zone, the avatar's world variant and the pyramids.
#include "gameflow/game_flow.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/random.h"
#include "creatures/rhetor_text_database.h"
#include "gameflow/achievements.h"
#include "gameflow/audio_mgr.h"
#include "objects/avatar.h"
#include "objects/entrance.h"
#include "objects/object_desc_manager.h"
#include "patterns/pattern_mgr.h"
#include "platform/analytics.h"
#include "render/resource_mgr.h"
#include "scenery/gate.h"
#include "scenery/pyramid3d.h"
#include "scenery/sphere3d.h"
#include "scenery/sub_entrance.h"
#include "segment/camera_controller.h"
#include "segment/world_segment.h"
#include "streaming/save_slot.h"
#include "streaming/save_slot_manager.h"
#include "worldgen/room_links.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_grid_node.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Message ids passed to onMessage: this one goes to the avatar on a gate exit.
constexpr int32_t kMessageDismount = 132;
// Sent to the avatar after it has been placed in a newly loaded scene.
constexpr int32_t kMessageSceneReset = 1024;
// Sent to gates created at run time, both a restored arrival gate and a pyramid's gate.
constexpr int32_t kMessageOpenRuntimeGate = 242;
// Music events are posted in pairs: reverb or no reverb depends on the scene's sub flag, and wind
// or no wind on whether the scene has wind emitters.
constexpr uint32_t kMusicReverb = 128;
constexpr uint32_t kMusicNoReverb = 129;
constexpr uint32_t kMusicWind = 130;
constexpr uint32_t kMusicNoWind = 131;
// Posted together with the level definition name once the avatar has arrived in a play scene.
constexpr uint32_t kMusicScene = 1;
// onPyramidActivated tries these marker types in this order and stops at the first one the map can
// show.
constexpr uint16_t kMarkerGoalTypes[] = {2050, 4099, 4101};
// Sphere kind ranges are inclusive. Kinds 3..4 count as small spheres, and kinds 5..9 log their
// cluster and world index instead of a room session.
constexpr int32_t kSphereKindSmallFirst = 3;
constexpr int32_t kSphereKindSmallLast = 4;
constexpr int32_t kSphereKindWorldSelectFirst = 5;
constexpr int32_t kSphereKindWorldSelectLast = 9;
// onSceneLoaded clears the map's record of a scene with this bit, except on a world-select entry.
// The same bit also selects the idle pose on a restart.
constexpr uint32_t kSceneFlagNoMapRecord = kSceneFlagVis; // scene flag bit 1

// The charge limit a save slot gives back: 1..5, and 1 for a value that is no number
// (the save file is read from disk).
float savedChargeLimit(float stored)
{
    // For example, 0.2 gives 1 and 9 gives the ceiling. Infinity is not finite, so it gives 1
    // rather than the ceiling.
    return std::isfinite(stored) ? std::clamp(stored, 1.0f, kAvatarMaxStaminaCeiling) : 1.0f;
}

// The file base name of a level definition: no folders, no extension.
std::string baseName(const std::string& path)
{
    // Both slash kinds count as folder separators, so "levels\\a/room_03.lvl" becomes "room_03".
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // The check dot > 0 keeps a name that starts with its only dot, such as ".cfg", whole instead
    // of making it empty.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string segmentBaseName(const AGameObject* object)
{
    // Returns an empty name for a null object or for one that belongs to no segment, so callers
    // can log it without a check.
    return object != nullptr && object->m_segment != nullptr ? baseName(object->m_segment->getLevelDefinitionName())
                                                             : std::string();
}

// The storytellers of the world about to be built draw from what the current slot
// has not heard yet.
void refreshStorytellerTexts()
{
    if (ARhetorTextDatabase* texts = ARhetorTextDatabase::instance())
        texts->refreshSolvedTexts();
}

uint64_t nowSeconds()
{
    // A calendar time of zero or less becomes 0, so the cast to unsigned never wraps.
    const int64_t now = getCalendarTime();
    return now > 0 ? static_cast<uint64_t>(now) : 0u;
}

AWorldMap* mapOf(AWorldZone* zone)
{
    return zone != nullptr ? zone->m_worldMap : nullptr;
}

// A gate made at run time (a restored arrival gate, a pyramid's reward): added to the
// scene in its object list, quad tree and name map; the scene is its one holder (a
// made object has none until it is added) and lets go of it when it goes.
AGate* createRuntimeGate(AWorldSegment& segment, glm::vec2 position, const std::string& name)
{
    AObjectDescManager* classes = AObjectDescManager::instance();
    if (classes == nullptr)
        return nullptr;
    // Uses the "gate" class from the object descriptions, so what is built depends on that
    // configuration.
    AGameObject* object = classes->createGameObjectByName("gate", position, &segment, name);
    if (object == nullptr)
        return nullptr;
    AGate* gate = dynamic_cast<AGate*>(object);
    // When the cast fails or the scene refuses the object, it is deleted here, because the scene
    // has not taken it.
    if (gate == nullptr || !segment.addObject(gate, true)) {
        if (gate == nullptr)
            logError("Object 'gate' is not a gate, configuration error.\n");
        delete object; // nobody holds it
        return nullptr;
    }
    return gate;
}

} // namespace

// [SECTION] Beginning a change and the exits

void AGameFlow::beginSceneChange(bool resetLoadingParticles)
{
    // Callers that already show the loading screen (the zone restart) pass false, so its particles
    // keep running.
    if (resetLoadingParticles)
        m_screens->resetLoadingParticles();
    // Clears the per-change load progress and exit details. m_sceneName and m_zoneName are left
    // alone, so callers set them before or after this call.
    m_queuesCleared = false;
    m_loadRequested = false;
    m_loadingScreenShown = false;
    m_entryMode = kEntryDefault;
    m_exitGate = nullptr;
    m_exitSubEntrance = nullptr;
    m_entranceName.clear();
    m_gateName.clear();
    m_sphereTarget.clear();
    m_stateTime = 0.0f;
    // Leaving play here is also what makes the exit handlers ignore a second exit until the new
    // scene is live.
    setState("preload");
    setWorldActive(false);
    m_newGameArrival = false;
}

std::string AGameFlow::currentSceneBaseName() const
{
    const AWorldSegment* segment = world().getCurrentSegment();
    return segment != nullptr ? baseName(segment->getLevelDefinitionName()) : std::string();
}

void AGameFlow::queueRoomSession(const std::string& base)
{
    // A clock that went back yields 0 seconds instead of a wrapped value. Resetting the start time
    // measures the next session from now.
    const uint64_t now = nowSeconds();
    const uint64_t seconds = now >= m_roomEnterTime ? now - m_roomEnterTime : 0u;
    m_roomEnterTime = now;
    queueDesignEvent("room_session", base, std::to_string(seconds));
}

void AGameFlow::mapLeavesScene(const AEntrance* exit)
{
    AWorldMap* map = mapOf(world().getCurrentZone());
    if (map == nullptr)
        return;
    // Leaving through an entrance records its position, facing and link name on the map; other
    // exits just leave the scene.
    if (exit != nullptr)
        map->leaveSceneByExit(glm::vec2(exit->m_position.x, exit->m_position.y), exit->getFacingDirection(),
            exit->m_linkName);
    else
        map->leaveScene();
}

void AGameFlow::onGateExit(AGate* gate)
{
    // Works only in play, so an exit during loading or a menu does nothing.
    if (!isInState("play") || gate == nullptr)
        return;
    if (AAvatar* avatar = m_shell != nullptr ? m_shell->getAvatar() : nullptr)
        avatar->onMessage(kMessageDismount);
    beginSceneChange(true);
    m_entryMode = kEntryGate;
    m_exitGate = gate;
    const AWorldSegment* current = world().getCurrentSegment();
    // The destination is the gate's scene, then the current scene, then empty. An empty name makes
    // updateLoad go straight back to play.
    m_sceneName = !gate->m_destScene.empty() ? gate->m_destScene
        : current != nullptr                ? current->m_sceneName
                                            : std::string();
    // placeAvatarByEntryMode uses this name to find the arrival gate and pair it with m_exitGate.
    m_gateName = gate->m_destGate;
    mapLeavesScene(nullptr);
    const std::string base = segmentBaseName(gate);
    queueDesignEvent("exit_gate", base);
    queueRoomSession(base);
}

void AGameFlow::onSecretExit(ASubEntrance* subEntrance)
{
    if (!isInState("play") || subEntrance == nullptr)
        return;
    beginSceneChange(true);
    m_entryMode = kEntrySubEntrance;
    m_exitSubEntrance = subEntrance;
    const AWorldSegment* current = world().getCurrentSegment();
    m_sceneName = !subEntrance->m_destScene.empty() ? subEntrance->m_destScene
        : current != nullptr                       ? current->m_sceneName
                                                   : std::string();
    m_entranceName = subEntrance->m_entryName;
    // The hidden-place achievement is unlocked only the first time a secret sub entrance is used.
    if (subEntrance->m_destKind == "secret") {
        ASaveSlotManager* slots = ASaveSlotManager::instance();
        if (slots != nullptr && !slots->achievements().isUnlocked(kAchievementHiddenPlace))
            slots->achievements().unlock(kAchievementHiddenPlace);
    }
    mapLeavesScene(nullptr);
    const std::string base = segmentBaseName(subEntrance);
    queueDesignEvent("exit_sub", base);
    queueRoomSession(base);
}

void AGameFlow::onRoomExit(AEntrance* entrance)
{
    if (!isInState("play") || entrance == nullptr)
        return;
    // The base name and link name are read up front; the events at the end use them.
    const std::string base = segmentBaseName(entrance);
    const std::string exitName = entrance->m_linkName;
    beginSceneChange(true);
    m_entryMode = kEntryDefault;
    std::string scene;
    std::string arrival;
    std::string zone;
    // Counts as found only when the lookup succeeds and names a scene.
    const bool found = world().getSceneByExit(exitName, scene, arrival, zone) && !scene.empty();
    const AWorldZone* currentZone = world().getCurrentZone();
    // The current zone takes precedence. The zone from the lookup is used only when there is no
    // current zone.
    m_zoneName = currentZone != nullptr ? currentZone->m_name : zone;
    if (found) {
        m_sceneName = scene;
        m_entranceName = arrival;
        world().setSceneVisited(m_sceneName, m_zoneName);
    } else {
        // An unknown exit reloads the current scene rather than leaving the flow with no
        // destination.
        const AWorldSegment* current = world().getCurrentSegment();
        m_sceneName = current != nullptr ? current->m_sceneName : std::string();
        logError("Scene not found in world gen, using current.\n");
    }
    mapLeavesScene(entrance);
    if (XKAudioMgr* audio = XKAudioMgr::instance())
        audio->stopLoopingSfx();
    queueDesignEvent("exit_room", m_zoneName, base);
    queueDesignEvent("exit_exit", base, exitName);
    queueRoomSession(base);
}

void AGameFlow::onWalkedOut(int32_t side)
{
    if (!isInState("play"))
        return;
    beginSceneChange(true);
    m_entryMode = kEntryDefault;
    m_entranceName.clear();
    const AWorldSegment* current = world().getCurrentSegment();
    AWorldZone* zone = world().getCurrentZone();
    // Without a segment or zone, the change goes on with the scene name it already had.
    if (current == nullptr || zone == nullptr)
        return;
    m_sceneName = current->m_sceneName;
    // With no room on that side, the same scene is loaded again.
    if (const AWorldGridNode* next = zone->getGenerator().findNextRoomInDirection(current->m_sceneName, side))
        m_sceneName = next->getSceneName();
    const std::string base = baseName(current->getLevelDefinitionName());
    queueDesignEvent("walked_out", base);
    queueRoomSession(base);
}

void AGameFlow::setSphereActivated(ASphere3d* sphere)
{
    const AWorldSegment* current = world().getCurrentSegment();
    // Only a sphere in the live scene counts, and only during play.
    if (!isInState("play") || sphere == nullptr || current == nullptr || sphere->m_segment != current)
        return;
    AWorldZone* zone = world().getCurrentZone();
    if (zone != nullptr) {
        // The use is recorded before the destination is checked, so a sphere without a destination
        // is still recorded.
        ASphereLink link;
        link.source.sceneName = current->m_sceneName;
        link.source.levelDefinitionName = current->getLevelDefinitionName();
        link.source.zoneName = zone->m_name;
        link.objectName = sphere->getName() != nullptr ? sphere->getName() : "";
        link.kind = sphere->m_kind;
        link.destinationScene = sphere->m_destScene;
        link.destinationZone = sphere->m_destZone;
        zone->getGenerator().recordSphereUse(link);
    }
    // Returns before beginSceneChange, so the flow stays in play.
    if (sphere->m_destZone.empty() || sphere->m_destScene.empty()) {
        logError("Sphere has no destination set. Aborting! %s\n", current->getLevelDefinitionName().c_str());
        return;
    }
    const std::string fromZone = zone != nullptr ? zone->m_name : m_zoneName;
    m_zoneName = sphere->m_destZone;
    m_sceneName = sphere->m_destScene;
    const std::string base = baseName(current->getLevelDefinitionName());
    // World-select kinds log their cluster and world index and skip the room session. All other
    // kinds log a room session.
    if (sphere->m_kind >= kSphereKindWorldSelectFirst && sphere->m_kind <= kSphereKindWorldSelectLast) {
        queueDesignEvent("sphere_ws", std::to_string(sphere->m_clusterIndex), std::to_string(sphere->m_worldIndex));
    } else {
        const bool small = sphere->m_kind >= kSphereKindSmallFirst && sphere->m_kind <= kSphereKindSmallLast;
        queueDesignEvent(small ? "sphere_small" : "sphere", base);
        queueRoomSession(base);
    }
    const int32_t kind = sphere->m_kind;
    const std::string linked = sphere->m_linkedSphere;
    mapLeavesScene(nullptr);
    beginSceneChange(true);
    // The entry mode is chosen by case. A zone change arrives at the generator's last sphere. Kind
    // 3 or 4 in the same zone arrives at the linked sphere. Any other kind in the same zone, such
    // as 1, restarts at the default entrance.
    if (m_zoneName != fromZone) {
        AWorldZone* target = world().getWorldZone(m_zoneName);
        // With no such zone, the change goes on in preload with the default entry mode.
        if (target == nullptr) {
            logError("Couldn't get WZ in setSphereActivated()\n");
            return;
        }
        m_entryMode = kEntrySphere;
        const AWorldGenerator& generator = target->getGenerator();
        // A zone never left by a sphere keeps the sphere's own destination scene.
        if (!generator.m_lastSphereScene.empty())
            m_sceneName = generator.m_lastSphereScene;
        m_sphereTarget = generator.m_lastSphereName;
    } else if (kind >= kSphereKindSmallFirst && kind <= kSphereKindSmallLast) {
        m_entryMode = kEntrySphere;
        m_sphereTarget = linked;
    } else {
        m_entryMode = kEntryRestart;
    }
}

// [SECTION] Loading states

void AGameFlow::updatePreload(float /*dt*/)
{
    // Counts updates, not time, and ignores dt. The move to load waits until more than
    // kPreloadUpdates updates have passed and no save is in flight.
    m_stateTime += 1.0f;
    if (m_stateTime > static_cast<float>(kPreloadUpdates) && !m_saving) {
        m_stateTime = 0.0f;
        setState("load");
    }
}

void AGameFlow::updateLoad(float dt)
{
    // An empty scene name returns to play without loading anything.
    if (m_sceneName.empty()) {
        setState("play");
        return;
    }
    bool ready = false;
    // Once requested, the load is polled until the awaited scene is ready. A failure goes to
    // recovery instead.
    if (m_loadRequested) {
        ready = world().isAwaitedSceneReady();
        if (!ready && world().isAwaitedSceneFailed()) {
            onSceneLoadFailed();
            return;
        }
    } else if (!world().isLoaderIdle()) {
        // If the loader is busy and the scene is not already usable, the queues are cleared once
        // and the flow waits for the loader to finish its pass.
        if (m_queuesCleared) {
            // waiting for the loader to finish the pass it is in
        } else if (!m_reloadFromSlot && world().isSceneLoaded(m_sceneName, m_zoneName)) {
            setWorldActive(false);
            world().clearLoadQueues();
            ready = true;
        } else {
            m_queuesCleared = true;
            setWorldActive(false);
            world().clearLoadQueues();
            if (m_entryMode != kEntryMainMenu) {
                m_loadingScreenShown = true;
                showLoadingScreen();
            }
        }
    } else {
        // With the loader idle, the load is requested exactly once. A slot reload queues the world
        // rebuild before the scene load.
        m_loadRequested = true;
        setWorldActive(false);
        bool loadedAlready = false;
        if (m_reloadFromSlot && !m_slotWorldQueued) {
            reloadWorldFromSlot(m_resetWorld);
            m_slotWorldQueued = true; // a scene asked for again keeps the world queued once
        } else {
            loadedAlready = world().isSceneLoaded(m_sceneName, m_zoneName);
        }
        if (loadedAlready) {
            ready = true;
        } else {
            // The main-menu world never shows the loading screen, and the screen is shown at most
            // once per change.
            if (m_entryMode != kEntryMainMenu && !m_loadingScreenShown) {
                m_loadingScreenShown = true;
                showLoadingScreen();
            }
            world().loadNextScene(m_sceneName, m_zoneName);
            world().wakeLoader();
            ready = world().isAwaitedSceneReady();
        }
    }
    if (m_loadingScreenShown)
        m_screens->updateLoading(dt);
    m_stateTime += dt;
    if (!ready)
        return;
    // The main menu and changes without a loading screen arrive at once. Otherwise postload lets
    // the loading screen finish for kPostloadTime first.
    if (m_entryMode == kEntryMainMenu) {
        onSceneLoaded();
        // The main menu's track; before the music exists the audio manager keeps the
        // request until it has made it.
        if (XKAudioMgr* audio = XKAudioMgr::instance())
            audio->postMusicEvent(AMusicEvent::kMainMenu);
    } else if (!m_loadingScreenShown) {
        onSceneLoaded();
    } else {
        m_stateTime = 0.0f;
        m_screens->setLoadingFinishing();
        setState("postload");
    }
}

void AGameFlow::updatePostload(float dt)
{
    // Without a loading screen there is nothing to finish, so the arrival happens at once.
    if (!m_loadingScreenShown) {
        onSceneLoaded();
        return;
    }
    m_screens->updateLoading(dt);
    m_stateTime += dt;
    if (m_stateTime > kPostloadTime)
        onSceneLoaded();
}

// The sleep each frame set here is switched off again in onSceneLoaded and onSceneLoadFailed.
void AGameFlow::showLoadingScreen()
{
    m_screens->resetLoadingParticles();
    if (m_shell != nullptr)
        m_shell->setSleepEachFrame(true);
}

// [SECTION] Arrival

void AGameFlow::onSceneLoaded()
{
    // The avatar is detached from the previous scene before the switch and restored if the switch
    // fails.
    AAvatar* avatar = m_shell != nullptr ? m_shell->getAvatar() : nullptr;
    AWorldSegment* previous = world().getCurrentSegment();
    AAvatar* previousAvatar = previous != nullptr ? previous->m_avatar : nullptr;
    if (previous != nullptr)
        previous->m_avatar = nullptr;

    if (!world().setSceneActive(m_sceneName, m_zoneName)) {
        // The loader took the scene out to unload it after this state saw it loaded:
        // the load state waits for the loader and asks for the scene again.
        if (previous != nullptr)
            previous->m_avatar = previousAvatar;
        m_loadRequested = false;
        m_queuesCleared = false;
        m_stateTime = 0.0f;
        // Also called from postload, which is why it falls back to load only when not already in
        // load.
        if (!isInState("load"))
            setState("load");
        return;
    }
    if (m_shell != nullptr)
        m_shell->setSleepEachFrame(false);
    if (ASaveSlot* slot = currentSlot())
        slot->m_worldSelect.onWorldEntered(m_zoneName);
    XKCameraController* camera = m_shell != nullptr ? m_shell->getCameraController() : nullptr;
    if (camera != nullptr) {
        // The camera is detached from the old segment here and attached to the new one after
        // placement.
        camera->clearFocusArea(camera->getFocus());
        camera->setSegment(nullptr);
        camera->reset();
    }
    // A slot reload ends here: the avatar respawns, and both flags clear so the next change does
    // not rebuild the world again.
    if (m_reloadFromSlot) {
        if (avatar != nullptr)
            avatar->respawn(true);
        m_reloadFromSlot = false;
        m_slotWorldQueued = false;
    }
    AWorldSegment* segment = world().getCurrentSegment();
    if (segment == nullptr) {
        logError("No active world segment after loading completed. \n");
        logError("Closing app to avoid further corruption. \n");
        setQuitFlag();
        return;
    }
    // Arriving in the world-select zone overrides the entry mode, whatever exit led there.
    if (m_zoneName == kWorldSelectZone)
        m_entryMode = kEntryWorldSelect;
    // Unhides the avatar and lets it update again; a main-menu entry hides and freezes it once
    // more.
    if (avatar != nullptr) {
        avatar->m_flags &= ~kObjectFlagHidden;
        avatar->m_updateDisabled = false;
    }

    placeAvatarByEntryMode(*segment);

    if (avatar != nullptr)
        avatar->onMessage(kMessageSceneReset);
    if (camera != nullptr) {
        camera->setSegment(segment);
        camera->reset();
        camera->setTarget(avatar);
        camera->snapToTarget(true);
    }

    AWorldZone* zone = world().getCurrentZone();
    if (m_entryMode != kEntryMainMenu) {
        AWorldMap* map = mapOf(zone);
        if (map != nullptr) {
            // Opening the map from within it only raises m_worldMapOpen, which the flow reads.
            map->m_showMap = [this] { m_worldMapOpen = true; };
            if ((segment->m_flags & kSceneFlagNoMapRecord) != 0 && m_entryMode != kEntryWorldSelect)
                map->clearSceneRecord(segment);
            const auto* reference = dynamic_cast<const AEntrance*>(segment->m_entryEntrance);
            const glm::vec2 at = avatar != nullptr ? glm::vec2(avatar->m_position.x, avatar->m_position.y)
                                                   : glm::vec2(0.0f);
            // Only an ordinary room exit with a known entrance enters through that entrance. New
            // games, gates, spheres, restarts and saves place the map at the avatar's position.
            if (m_newGameArrival || m_entryMode != kEntryDefault || reference == nullptr) {
                map->setCurrentScene(segment, at);
            } else {
                map->enterScene(segment, reference->m_linkName,
                    glm::vec2(reference->m_position.x, reference->m_position.y), reference->getFacingDirection());
                if (camera != nullptr)
                    camera->setFocusArea(reference);
            }
        }
        const std::string base = baseName(segment->getLevelDefinitionName());
        queueDesignEvent("enter_room", m_zoneName, base);
        m_roomEnterTime = nowSeconds();
        if (!m_entranceName.empty())
            queueDesignEvent("exit_enter", base, m_entranceName);
        if (XKAudioMgr* audio = XKAudioMgr::instance())
            audio->postMusicEvent((segment->m_flags & kSceneFlagSub) != 0 ? kMusicReverb : kMusicNoReverb);
        // The new-game avatar reset and tutorial start run once, on the first arrival outside the
        // "editor" scene.
        if (m_newGameArrival && m_sceneName != "editor") {
            m_newGameArrival = false;
            if (m_resetAvatar) {
                m_resetAvatar = false;
                if (avatar != nullptr)
                    avatar->resetToState32();
            }
            if (m_startTutorial) {
                m_startTutorial = false;
                m_screens->startTutorial();
            }
        }
        m_screens->dropTutorialTarget();
        // Reaching the start scene marks its level solved in the slot.
        if (m_sceneName == kStartSceneName) {
            if (ASaveSlot* slot = currentSlot())
                slot->markSceneSolved(segment->getLevelDefinitionName());
        }
    }
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->packAndUploadLayers();
    if (m_shell != nullptr)
        m_shell->resetPostParams();
    setWorldActive(true);
    m_loadingScreenShown = false;
    m_screens->resetLoading();

    // The main menu returns before the play music and autosave, with the title reset and no menu
    // over it.
    if (m_entryMode == kEntryMainMenu) {
        setState("mainmenu");
        m_screens->resetTitle();
        m_menuOverTitle = false;
        return;
    }
    setState("play");
    if (XKAudioMgr* audio = XKAudioMgr::instance()) {
        audio->postMusicEvent(segment->m_windEmitters.empty() ? kMusicNoWind : kMusicWind);
        audio->postMusicEvent(kMusicScene, segment->getLevelDefinitionName());
    }
    m_stateTime = 0.0f;
    // An autosave is pending on each arrival except a saved-game arrival whose slot's m_quickSave
    // is not 1. For example, loading a slot with m_quickSave 0 skips it, while m_quickSave 1 or
    // any other entry mode sets it.
    m_streamPending = true;
    const ASaveSlot* slot = currentSlot();
    m_autosavePending = !(m_entryMode == kEntrySavedGame && slot != nullptr && slot->m_quickSave != 1);
}

void AGameFlow::placeAvatarByEntryMode(AWorldSegment& segment)
{
    AAvatar* avatar = m_shell != nullptr ? m_shell->getAvatar() : nullptr;
    ASaveSlot* slot = currentSlot();
    switch (m_entryMode) {
    // Each gate's destination becomes the other's name and the arrival points back at the exit's
    // scene, so walking back pairs the same two gates. A missing gate on either side only logs.
    case kEntryGate: {
        AGate* arrival = avatar != nullptr ? segment.enterByGate(avatar, m_gateName) : nullptr;
        if (arrival != nullptr && m_exitGate != nullptr) {
            m_exitGate->setDestinationGate(arrival->getName() != nullptr ? arrival->getName() : "");
            arrival->setDestinationGate(m_exitGate->getName() != nullptr ? m_exitGate->getName() : "");
            if (m_exitGate->m_segment != nullptr)
                arrival->setDestinationScene(m_exitGate->m_segment->m_sceneName);
            if (arrival->m_destKind.empty())
                arrival->m_destKind = "normal";
            arrival->onMessage(kMessageExitsEntered);
        } else {
            logError("Exit gate wasn't setup correctly. Not good! %s \n", segment.getLevelDefinitionName().c_str());
        }
        // Cleared in every case, so a gate pointer does not carry into the next change.
        m_exitGate = nullptr;
        break;
    }
    case kEntrySphere:
        if (avatar != nullptr)
            segment.enterBySphere(avatar, m_sphereTarget);
        break;
    case kEntryRestart:
        if (avatar != nullptr) {
            segment.enterByEntrance(avatar, std::string());
            // The restart pose depends on the scene flag: random heading and idle when it is set,
            // the state-32 reset otherwise.
            if ((segment.m_flags & kSceneFlagVis) != 0) {
                avatar->resetWithRandomHeading();
                avatar->setState(kAvatarIdle, true);
            } else {
                avatar->resetToState32();
            }
        }
        break;
    case kEntrySubEntrance: {
        ASubEntrance* arrival = avatar != nullptr ? segment.enterBySubEntrance(avatar, m_entranceName) : nullptr;
        // The arrival links back to the exit's entry name, unless it is the exit itself.
        if (arrival != nullptr && m_exitSubEntrance != nullptr && arrival != m_exitSubEntrance)
            arrival->setLinkName(m_exitSubEntrance->m_entryName);
        break;
    }
    case kEntrySavedGame:
        if (slot != nullptr) {
            // The saved arrival gate is created only when the scene has no object of that name, so
            // reloading a scene that already has it adds no duplicate.
            if (!slot->m_gateName.empty() && segment.findObject(slot->m_gateName) == nullptr) {
                if (AGate* gate = createRuntimeGate(segment, glm::vec2(slot->m_gateX, slot->m_gateY),
                        slot->m_gateName)) {
                    gate->setDestinationGate(slot->m_gateDestinationGate);
                    gate->setDestinationScene(slot->m_gateDestinationScene);
                    gate->onMessage(kMessageOpenRuntimeGate);
                }
            }
            if (avatar != nullptr)
                segment.enterAtPoint(avatar, glm::vec2(slot->m_playState.m_positionX, slot->m_playState.m_positionY));
            if (!slot->m_entranceName.empty())
                segment.rememberEntrance(slot->m_entranceName);
            if (!slot->m_subEntranceDestination.empty())
                segment.rememberSubEntrance(slot->m_subEntranceDestination);
            if (avatar != nullptr) {
                avatar->resetWithRandomHeading();
                avatar->resetToState10();
                // The saved place may lie within a creature's reach: as after a
                // respawn, the player gets a moment to act.
                avatar->startRespawnGrace();
                // The saved charge limit goes through savedChargeLimit, and stamina starts full at
                // that limit.
                avatar->m_maxStamina = savedChargeLimit(slot->m_playState.m_chargeLimit);
                avatar->m_stamina = avatar->m_maxStamina;
            }
            // The tutorial resumes only if it was running, at the saved hint.
            if (slot->m_playState.m_tutorialRunning == 1)
                m_screens->startTutorialAt(slot->m_playState.m_tutorialStage);
        }
        break;
    case kEntryMainMenu:
        // The main menu needs an avatar in the scene for the camera but keeps it hidden and not
        // updating.
        if (avatar != nullptr) {
            segment.enterByEntrance(avatar, std::string());
            avatar->m_flags |= kObjectFlagHidden;
            avatar->m_updateDisabled = true;
        }
        break;
    case kEntryWorldSelect:
        // The slot's current world-select group and index decide the sphere; without a slot the
        // default entrance is used.
        if (avatar != nullptr && slot != nullptr)
            segment.enterBySphereIndex(avatar, slot->m_worldSelect.m_currentGroup, slot->m_worldSelect.m_currentIndex);
        else if (avatar != nullptr)
            segment.enterByEntrance(avatar, std::string());
        break;
    default:
        // A new game's first arrival ignores any entrance name left over.
        if (m_newGameArrival)
            m_entranceName.clear();
        if (avatar != nullptr)
            segment.enterByEntrance(avatar, m_entranceName);
        break;
    }
}

// [SECTION] New game, slot world, main-menu world

void AGameFlow::startNewGame(bool resetMusic)
{
    if (m_worldMapOpen)
        toggleWorldMap();
    beginSceneChange(true);
    // These flags drive the arrival. m_slotWorldQueued false lets updateLoad queue the world
    // rebuild exactly once.
    m_resetWorld = true;
    m_loadingScreenShown = true;
    m_resetAvatar = true;
    m_newGameArrival = true;
    m_startTutorial = true;
    m_reloadFromSlot = true;
    m_slotWorldQueued = false;
    m_entryMode = kEntryDefault;
    if (resetMusic) {
        if (XKAudioMgr* audio = XKAudioMgr::instance()) {
            audio->stopLoopingSfx();
            audio->resetMusicState();
        }
    }
    m_sceneName = kStartSceneName;
    m_zoneName.clear();
    // k is 1..3. For example, a random value of 7 gives 7 % 3 + 1 = 2, which picks group index 1
    // and its first state. There is a fallback when the slot has fewer than k groups or that group
    // is empty.
    const uint32_t k = randomUInt32() % 3u + 1u;
    if (const ASaveSlot* slot = currentSlot()) {
        const std::vector<AWorldSelectGroup>& groups = slot->m_worldSelect.m_groups;
        if (groups.size() >= k && !groups[k - 1].m_states.empty())
            m_zoneName = groups[k - 1].m_states.front().m_name;
    }
    if (m_zoneName.empty()) {
        logError("World select failed to load/setup! %d/%d %s\n", static_cast<int>(k), 3, kWorldListFile);
        m_zoneName = kFallbackStartZone;
    }
    setState("load");
}

void AGameFlow::reloadWorldFromSlot(bool resetWorld)
{
    // Every pattern group can be chosen again: the slot's pattern caches, read with
    // the world, bring back what this game had chosen; the storytellers of the
    // rebuilt world draw their texts from what the slot has not heard yet.
    if (APatternMgr* patterns = APatternMgr::instance())
        patterns->resetUsage();
    refreshStorytellerTexts();
    const ASaveSlot* slot = currentSlot();
    const AAvatar* avatar = m_shell != nullptr ? m_shell->getAvatar() : nullptr;
    // Effects are preloaded only when the slot's avatar variant differs from the one in use.
    if (slot != nullptr && avatar != nullptr && slot->m_playState.m_avatarVariant != avatar->m_anims.variant)
        world().postPreloadEffects(slot->m_playState.m_avatarVariant);
    // The resetWorld argument passes through to the loader with the target zone.
    world().queueResetWorld(resetWorld, m_zoneName);
    if (slot != nullptr && m_shell != nullptr)
        m_shell->setSunAngle(slot->m_playState.m_sunAngle);
    m_stateTime = 0.0f;
    m_messageTime = 0.0f;
}

void AGameFlow::loadSlotWorld()
{
    const ASaveSlot* slot = currentSlot();
    const AAvatar* avatar = m_shell != nullptr ? m_shell->getAvatar() : nullptr;
    if (slot != nullptr && avatar != nullptr && slot->m_playState.m_avatarVariant != avatar->m_anims.variant)
        world().postPreloadEffects(slot->m_playState.m_avatarVariant);
    refreshStorytellerTexts();
    beginSceneChange(true);
    m_loadingScreenShown = true;
    m_entryMode = kEntrySavedGame;
    setState("load");
    // The zone and scene are set after the state change; updateLoad reads them on its next update.
    m_zoneName = slot != nullptr ? slot->m_zoneName : std::string();
    m_sceneName = slot != nullptr ? slot->m_sceneName : std::string();
}

void AGameFlow::goToMainMenuWorld()
{
    beginSceneChange(true);
    m_loadingScreenShown = false;
    m_entryMode = kEntryMainMenu;
    setState("load");
    m_zoneName = kMainMenuZone;
    m_sceneName = kStartSceneName;
}

// [SECTION] Restart of a zone

void AGameFlow::requestRestartWorld()
{
    // Only from the game menu. In the world-select zone, or without a zone, the menu just closes.
    if (!isInState("gamemenu"))
        return;
    const AWorldZone* zone = world().getCurrentZone();
    if (zone == nullptr || zone->m_name == kWorldSelectZone) {
        m_screens->closeMenu();
        return;
    }
    setState("restart_world");
    showLoadingScreen();
    m_loadingScreenShown = true;
    m_stateTime = 0.0f;
    m_restartPosted = false;
}

void AGameFlow::updateRestartWorld(float dt)
{
    m_screens->updateLoading(dt);
    // Needs two idle points. The first posts the new world; once the loader is idle again, the
    // scene change begins.
    if (!world().isLoaderIdle())
        return;
    if (!m_restartPosted) {
        world().postNewWorld();
        m_restartPosted = true;
        return;
    }
    // false keeps the particles of the loading screen already shown. m_loadingScreenShown is set
    // again because beginSceneChange cleared it.
    beginSceneChange(false);
    m_loadingScreenShown = true;
    m_entryMode = kEntryRestart;
    // m_zoneName is not touched, so the restart reloads the start scene of the same zone.
    m_sceneName = kStartSceneName;
}

// [SECTION] World variant

void AGameFlow::waitForLoaderIdle()
{
    // Blocks this thread until the loader is idle, presenting a frame with each channel chosen
    // from 180..255 and sleeping kVariantWaitMs between checks.
    while (!world().isLoaderIdle()) {
        const uint32_t red = 180u + randomUInt32() % 76u;
        const uint32_t green = 180u + randomUInt32() % 76u;
        const uint32_t blue = 180u + randomUInt32() % 76u;
        if (m_shell != nullptr)
            m_shell->presentWaitFrame(Color(static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                static_cast<uint8_t>(blue), 255).packed());
        std::this_thread::sleep_for(std::chrono::milliseconds(kVariantWaitMs));
    }
}

void AGameFlow::switchWorldVariant(glm::vec2 point)
{
    ASaveSlot* slot = currentSlot();
    if (!isInState("play") || slot == nullptr)
        return;
    // The first wait keeps the toggle from overlapping loader work. The second makes sure the
    // variant's effects are loaded before the avatar moves.
    waitForLoaderIdle();
    const int32_t variant = slot->toggleAvatarVariant();
    world().postPreloadEffects(variant);
    waitForLoaderIdle();
    AAvatar* avatar = m_shell != nullptr ? m_shell->getAvatar() : nullptr;
    const AWorldSegment* segment = world().getCurrentSegment();
    if (avatar != nullptr) {
        avatar->m_position.x = point.x;
        avatar->m_position.y = point.y;
        // Height comes from the scene's ground at the point, or 0 without a scene.
        avatar->m_position.z = segment != nullptr ? segment->getGroundHeight(point.x, point.y) : 0.0f;
        avatar->refreshBoundsAndRefile();
        avatar->resetToState10();
    }
    if (XKCameraController* camera = m_shell != nullptr ? m_shell->getCameraController() : nullptr)
        camera->snapToTarget(true);
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->packAndUploadLayers();
    m_stateTime = 0.0f;
}

// [SECTION] Pyramids

void AGameFlow::onPyramidActivated(APyramid3d* pyramid)
{
    if (pyramid != nullptr)
        queueDesignEvent("pyramid", segmentBaseName(pyramid));
    ASaveSlot* slot = currentSlot();
    if (slot == nullptr)
        return;
    // The counter grows with each activation. Below kPyramidsForHint nothing else happens.
    slot->m_playState.m_pyramidCount += 1;
    if (slot->m_playState.m_pyramidCount < kPyramidsForHint)
        return;
    bool pointed = false;
    if (AWorldMap* map = mapOf(world().getCurrentZone())) {
        // The first marker type the map can show opens the map at it.
        for (uint16_t type : kMarkerGoalTypes) {
            if (map->showNearestMarker(type)) {
                m_worldMapOpen = true;
                pointed = true;
                break;
            }
        }
    }
    // Without a marker, a nameless gate is created at the pyramid's position in the pyramid's
    // scene.
    if (!pointed && pyramid != nullptr && pyramid->m_segment != nullptr) {
        if (AGate* gate = createRuntimeGate(*pyramid->m_segment,
                glm::vec2(pyramid->m_position.x, pyramid->m_position.y), std::string()))
            gate->onMessage(kMessageOpenRuntimeGate);
    }
    // Reset whether a marker was shown, a gate was made, or neither.
    slot->m_playState.m_pyramidCount = 0;
}
