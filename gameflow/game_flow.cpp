// The game flow's set-up, per-frame update, the front end, play, death, the ending,
// the credits, drawing, the input gate and the world map (see game_flow.h).
#include "gameflow/game_flow.h"

#include "core/log.h"
#include "core/window_size.h"
#include "gameflow/achievements.h"
#include "gameflow/audio_mgr.h"
#include "gameflow/game_flow_front_end.h"
#include "gameflow/language_texts.h"
#include "objects/avatar.h"
#include "objects/object_desc_manager.h"
#include "platform/analytics.h"
#include "platform/input_state.h"
#include "render/gl_state.h"
#include "render/gl_utils.h"
#include "render/image.h"
#include "render/resource_mgr.h"
#include "render/texture.h"
#include "render/typeface.h"
#include "segment/camera_controller.h"
#include "segment/world_segment.h"
#include "streaming/save_slot.h"
#include "streaming/save_slot_manager.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace {

// Drawn at the window's lower-right corner by drawVersionText, after setupMessagePictures has
// rendered it once into m_versionTexture.
constexpr const char* kVersionText = "Release Build v1.0.0";

// The game states in the order they are registered.
struct StateEntry {
    const char* name;
    void (AGameFlow::*callback)(float);
};
// Both the constructor and setupStates bind each entry to this flow. A name passed to setState,
// pushState or isInState must be one of these, or be added through enterState with a callback.
constexpr StateEntry kStates[] = {
    {"init", &AGameFlow::updateInit},
    {"intro", &AGameFlow::updateIntro},
    {"preload", &AGameFlow::updatePreload},
    {"load", &AGameFlow::updateLoad},
    {"postload", &AGameFlow::updatePostload},
    {"mainmenu", &AGameFlow::updateMainmenu},
    {"save_game", &AGameFlow::updateSaveGame},
    {"load_game", &AGameFlow::updateLoadGame},
    {"play", &AGameFlow::updatePlay},
    {"died", &AGameFlow::updateDied},
    {"exit", &AGameFlow::updateExit},
    {"gamemenu", &AGameFlow::updateGamemenu},
    {"message", &AGameFlow::updateMessage},
    {"recover", &AGameFlow::updateRecover},
    {"outro", &AGameFlow::updateOutro},
    {"pre_outro", &AGameFlow::updatePreOutro},
    {"credits", &AGameFlow::updateCredits},
    {"restart_world", &AGameFlow::updateRestartWorld},
};

// The game states whose frame shows the world behind their screens.
constexpr const char* kWorldDrawnStates[] = {"play", "died", "exit", "gamemenu", "mainmenu", "pre_outro", "credits"};
// States in which every key or button press is swallowed.
constexpr const char* kInputBlockedStates[] = {"init", "intro", "load", "preload", "postload", "save_game",
    "load_game", "recover"};

// Posted by updateDied once the death fade has finished and the avatar is about to respawn.
constexpr uint32_t kMusicEventDeath = 256;

// Drops every movement, button and menu-move flag, so a press made before a screen change is not
// acted on by the screen that follows. It runs when the world map opens and when the credits
// start.
void clearInputFlags(XKInputState& input)
{
    input.m_axisX = 0.0f;
    input.m_axisY = 0.0f;
    input.m_left = input.m_right = input.m_up = input.m_down = false;
    input.m_runHeld = false;
    input.m_actionPressed = input.m_confirmPressed = input.m_backPressed = false;
    input.m_mapPressed = input.m_menuPressed = false;
    input.m_padUp = input.m_padDown = input.m_padLeft = input.m_padRight = false;
    input.m_stickMoved = false;
    input.clearMenuMoves();
}

// Sets the music track when the music runs and the track differs.
void setMusicTrack(uint32_t track)
{
    // Nothing happens without an audio manager or with the music off. Asking again for the playing
    // track leaves it alone.
    XKAudioMgr* audio = XKAudioMgr::instance();
    if (audio != nullptr && audio->hasMusic() && audio->getTrack() != track)
        audio->setTrack(track);
}

// The achievements belong to the save-slot manager, so this is null when there is no manager;
// every caller checks before use.
AAchievements* achievements()
{
    ASaveSlotManager* slots = ASaveSlotManager::instance();
    return slots != nullptr ? &slots->achievements() : nullptr;
}

} // namespace

// [SECTION] Construction and set-up

AGameFlow::AGameFlow(AGameFlowShell* shell, AGameFlowWorld* world, std::unique_ptr<AFlowFrontEnd> screens)
    : m_states(std::make_unique<AStateMachine>()),
      m_screens(screens != nullptr ? std::move(screens) : makeGameFrontEnd()),
      m_shell(shell),
      m_world(world)
{
    // A flow given no world port makes and owns one, so m_world is never null after construction.
    if (m_world == nullptr) {
        m_ownWorld = std::make_unique<AWorldManagerPort>();
        m_world = m_ownWorld.get();
    }
    // The states exist from the start, so that a flow that was never set up (tools,
    // tests) still switches and runs them.
    for (const StateEntry& state : kStates)
        m_states->addState(state.name, AStateCallback::bind(this, state.callback));
    // The flow starts in kFirstGameState with every transient flag cleared by resetFlow. The front
    // end is not set up here; that waits for setupStates.
    m_states->setCurrentState(kFirstGameState);
    resetFlow();
}

AGameFlow::~AGameFlow()
{
    // Only the message typeface has to be handed back to the resource manager. The message image
    // and the textures are held by owning pointers.
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources != nullptr && m_messageFont != nullptr)
        resources->releaseTypeface(m_messageFont);
    m_messageFont = nullptr;
}

void AGameFlow::setupStates()
{
    // A fresh machine replaces the old one, so any state added earlier through enterState is gone.
    // Only the kStates entries exist again.
    m_states = std::make_unique<AStateMachine>();
    for (const StateEntry& state : kStates)
        m_states->addState(state.name, AStateCallback::bind(this, state.callback));
    m_screens->setup(this);
    // The next update only moves the stage on to kScreens; the screens' own step-by-step set-up
    // begins on the update after that.
    m_frontEndSetup = AFrontEndSetup::kFirstUpdate;
    m_states->setCurrentState(kFirstGameState);
    resetFlow();
}

void AGameFlow::setupMessagePictures()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    // The null-font check makes a second call do nothing. The image is cleared before the texture
    // is made from it, so the texture starts blank.
    if (resources != nullptr && m_messageFont == nullptr) {
        m_messageFont = resources->getTypeface(kMessageFontFile, kMessageFontSize);
        m_messageImage.reset(new XKImage(kMessageImageWidth, kMessageImageHeight));
        m_messageImage->clearPixels();
        m_messageTexture.reset(new XKTexture(*m_messageImage));
        // The version-sized face is taken only to render the text and is released at once. If
        // rendering fails, there is no version texture and drawVersionText draws nothing.
        if (XKTypeface* versionFont = resources->getTypeface(kMessageFontFile, kVersionFontSize)) {
            const XKRefPtr<XKImage> text(versionFont->renderTextImage(kVersionText, kColorWhite.packed(), false));
            if (text)
                m_versionTexture.reset(new XKTexture(*text));
            resources->releaseTypeface(versionFont);
        }
    }
}

void AGameFlow::continueFrontEndSetup(bool whole)
{
    // Works through fixed stages: the screens one per step until setupNext reports no more, then
    // the message pictures, then the interface atlas, then kDone. With whole false, one step runs
    // per call; with whole true, the loop runs until kDone returns.
    do {
        switch (m_frontEndSetup) {
        // kFirstUpdate also lands here, for when a state change forces the whole set-up before
        // update has moved the stage on.
        case AFrontEndSetup::kFirstUpdate:
        case AFrontEndSetup::kScreens:
            if (!m_screens->setupNext())
                m_frontEndSetup = AFrontEndSetup::kMessagePictures;
            else
                m_frontEndSetup = AFrontEndSetup::kScreens;
            break;
        case AFrontEndSetup::kMessagePictures:
            setupMessagePictures();
            m_frontEndSetup = AFrontEndSetup::kInterfaceLayer;
            break;
        case AFrontEndSetup::kInterfaceLayer:
            // The screens' pictures join the title sequence's in the interface atlas.
            if (XKResourceMgr* resources = XKResourceMgr::instance())
                resources->packAndUploadGuiLayer();
            m_frontEndSetup = AFrontEndSetup::kDone;
            break;
        case AFrontEndSetup::kDone:
            return;
        }
    } while (whole);
}

void AGameFlow::finishFrontEndSetupOutsideIntro()
{
    // Runs after every state change. During the first state and the intro, set-up goes on one step
    // per frame so the title sequence keeps drawing. Any other state may need the screens at once,
    // so the rest is finished there and then.
    if (m_frontEndSetup != AFrontEndSetup::kDone && !isInState(kFirstGameState) && !isInState("intro"))
        continueFrontEndSetup(true);
}

// Leaves m_entryMode, m_menuOverTitle and the front-end set-up stage as they are. It also clears
// the gate pointers and the save bookkeeping.
void AGameFlow::resetFlow()
{
    m_fadeActive = false;
    m_fadeAlpha = 0.0f;
    m_stateTime = 0.0f;
    m_messageTime = 0.0f;
    // Starts true, so the loading screen is drawn rather than a plain entry colour until something
    // says otherwise.
    m_loadingScreenShown = true;
    m_newGameArrival = true;
    m_reloadFromSlot = false;
    m_slotWorldQueued = false;
    m_resetWorld = false;
    m_queuesCleared = false;
    m_loadRequested = false;
    m_streamPending = false;
    m_autosavePending = false;
    m_saving = false;
    m_switchAfterSave = false;
    m_newGameAfterSave = false;
    m_startTutorial = false;
    m_resetAvatar = false;
    m_worldMapOpen = false;
    m_switchSlot = 1;
    m_savedWorldActive = false;
    m_restartPosted = false;
    m_exitGate = nullptr;
    m_exitSubEntrance = nullptr;
    m_saveFailures = 0;
    m_quitAfterMessage = false;
    m_awaitedSaveTag = 0;
}

void AGameFlow::start()
{
    // Uploads the pictures loaded so far before the intro draws; continueFrontEndSetup uploads the
    // atlas again once the screens' pictures have joined it.
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->packAndUploadGuiLayer();
    setState("intro");
    XKAnalytics* client = XKAnalytics::instance();
    // Without an analytics client, the intro still starts but no session or device events are
    // sent.
    if (client == nullptr)
        return;
    XKAnalytics& analytics = *client;
    analytics.sendInit();
    analytics.startSession();
    analytics.addDesignEvent("steam", "no");
    const XKInputState* input = XKInputState::instance();
    const bool gamepad = input != nullptr && input->m_controller != nullptr;
    analytics.addDesignEvent("gamepad", gamepad ? "yes" : "no");
    const ALanguageTexts* texts = ALanguageTexts::instance();
    analytics.addDesignEvent("language", texts != nullptr ? texts->getLanguage() : kDefaultLanguage);
    // The screen the game runs on; the window's size when the display cannot say.
    SDL_DisplayMode display{};
    // SDL_GetCurrentDisplayMode needs the video subsystem, so that is checked first. It returns 0
    // on success and reads the first display.
    const bool haveDisplay = SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetCurrentDisplayMode(0, &display) == 0;
    const int width = haveDisplay ? display.w : g_windowWidth;
    const int height = haveDisplay ? display.h : g_windowHeight;
    analytics.addDesignEvent("device", "screen", std::to_string(width) + "x" + std::to_string(height));
    analytics.addDesignEvent("device", "gl_vendor", getVendorString());
    analytics.addDesignEvent("device", "gl_version", getVersionString());
    analytics.addDesignEvent("device", "gl_renderer", getRendererString());
    analytics.addDesignEvent("device", "gl_shaderv", getShaderVersionString());
}

// [SECTION] Update

void AGameFlow::update(float dt)
{
    // The first update draws the title sequence's first frame as soon as it can; from
    // the second on, each sets up one more piece of the front end until all are.
    if (m_frontEndSetup == AFrontEndSetup::kFirstUpdate)
        m_frontEndSetup = AFrontEndSetup::kScreens;
    else if (m_frontEndSetup != AFrontEndSetup::kDone)
        continueFrontEndSetup(false);
    // Save results are applied before the state callback runs, so this frame's state already sees
    // them.
    applySaveResults();
    // The fade alpha rises by kFadeRate per second and stops at 1. A state waiting on m_fadeActive
    // moves on in the first update after the clamp.
    if (m_fadeActive) {
        m_fadeAlpha += kFadeRate * dt;
        if (m_fadeAlpha > 1.0f) {
            m_fadeAlpha = 1.0f;
            m_fadeActive = false;
        }
    }
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->tick(dt);
    // The state callback runs last, after the fade and analytics have advanced for this frame.
    m_states->update(dt);
}

void AGameFlow::startFade()
{
    // A running fade is not restarted, so a second death or ending request keeps the fade's
    // progress.
    if (m_fadeActive)
        return;
    m_fadeActive = true;
    m_fadeAlpha = 0.0f;
    m_fadeColor = kColorBlack;
}

void AGameFlow::updateInit(float /*dt*/) {}

void AGameFlow::updateExit(float /*dt*/) {}

void AGameFlow::updateIntro(float dt)
{
    // updateIntro reports true once the intro is over, and the main-menu world is entered from
    // there.
    if (m_screens->updateIntro(dt))
        goToMainMenuWorld();
}

void AGameFlow::updateMainmenu(float dt)
{
    // Set on every frame in the main menu. Leaving the game menu or closing the world map sets it
    // back to 0.
    if (m_shell != nullptr)
        m_shell->setPostBlendAmount(0.9f);
    if (m_menuOverTitle) {
        if (!m_screens->updateMenu(dt))
            return;
    } else {
        m_screens->updateTitle(dt);
        if (!m_screens->isTitleClosed())
            return;
        // With saved data, the menu opens over the title and m_menuOverTitle stays set. Without
        // any, the game starts at once through onMainMenuStart.
        if (anySlotHasData()) {
            m_menuOverTitle = true;
            m_screens->openMainMenuOverTitle();
            return;
        }
    }
    onMainMenuStart();
}

bool AGameFlow::anySlotHasData() const
{
    const ASaveSlotManager* slots = ASaveSlotManager::instance();
    if (slots == nullptr)
        return false;
    // Save slots are numbered 1 to 4; a missing slot counts as empty.
    for (int32_t number = 1; number <= 4; ++number) {
        const ASaveSlot* slot = slots->getSlot(number);
        if (slot != nullptr && slot->m_hasData)
            return true;
    }
    return false;
}

// Play and the game menu share the autosave rule: once the arrival has settled and
// the loader has nothing to do, the game is saved without the current scene.
void AGameFlow::runAutosave(float dt)
{
    // The state timer runs every frame, but the save wait time grows only while a save is
    // outstanding. The autosave is posted once per request, after kAutosaveDelay and only when the
    // loader is idle.
    m_stateTime += dt;
    if (m_saving)
        m_saveWaitTime += dt;
    if (m_autosavePending && m_stateTime > kAutosaveDelay && world().isLoaderIdle()) {
        m_autosavePending = false;
        m_saveWaitTime = 0.0f;
        postSave(false);
    }
}

void AGameFlow::updatePlay(float dt)
{
    runAutosave(dt);
    // Streaming the scenes waits until the autosave has been posted and kStreamDelay has passed.
    // It then goes ahead when the camera has no focus, or in any case after kStreamForceDelay,
    // provided the loader is idle. It runs once per request.
    if (!m_autosavePending && m_streamPending && m_stateTime > kStreamDelay) {
        const XKCameraController* camera = m_shell != nullptr ? m_shell->getCameraController() : nullptr;
        const bool focused = camera != nullptr && camera->getFocus() != nullptr;
        if ((m_stateTime > kStreamForceDelay || !focused) && world().isLoaderIdle()) {
            m_streamPending = false;
            world().postStreamScenes();
        }
    }
    // The tutorial and achievements advance only while the world runs. Without an avatar, the step
    // keeps its default position and running flag.
    if (isWorldActive()) {
        m_screens->updateTutorial(dt);
        if (AAchievements* store = achievements()) {
            AAchievementStep step;
            const AWorldSegment* segment = world().getCurrentSegment();
            step.m_ground = segment != nullptr ? &segment->m_voronoiGraph : nullptr;
            if (const AAvatar* avatar = m_shell != nullptr ? m_shell->getAvatar() : nullptr) {
                step.m_avatarPosition = glm::vec2(avatar->m_position.x, avatar->m_position.y);
                step.m_avatarRunning = avatar->m_state == kAvatarRun;
            }
            store->update(dt, step);
        }
    }
    XKInputState* input = XKInputState::instance();
    if (input == nullptr)
        return;
    // A menu press is consumed first and ends the frame's input handling.
    if (input->m_menuPressed) {
        input->m_menuPressed = false;
        enterGameMenu();
        return;
    }
    if (input->m_mapPressed) {
        input->m_mapPressed = false;
        AAvatar* avatar = m_shell != nullptr ? m_shell->getAvatar() : nullptr;
        // The map key is ignored while the avatar is in a portal.
        if (avatar == nullptr || avatar->m_state != kAvatarPortal) {
            toggleWorldMap();
            if (m_worldMapOpen) {
                // Clearing the flags after opening keeps this press and any held direction from
                // steering the map.
                clearInputFlags(*input);
                if (avatar != nullptr)
                    avatar->m_tutorialMapOpened = true; // the tutorial's map hint is done
            } else {
                input->pollDevices();
            }
        }
    }
}

void AGameFlow::setTutorialWorld(ATutorialWorld* world)
{
    if (m_screens != nullptr)
        m_screens->setTutorialWorld(world);
}

void AGameFlow::toggleWorldMap()
{
    AWorldZone* zone = world().getCurrentZone();
    AWorldMap* map = zone != nullptr ? zone->m_worldMap : nullptr;
    // An open map that is busy refuses to close, and the flag stays as it was.
    if (m_worldMapOpen && map != nullptr && map->isBusy())
        return;
    m_worldMapOpen = !m_worldMapOpen;
    // With no zone or map, only the flag flips.
    if (map == nullptr)
        return;
    if (m_worldMapOpen) {
        map->resetPointerAndView();
    } else if (m_shell != nullptr) {
        m_shell->setPostBlendAmount(0.0f);
    }
}

void AGameFlow::enterGameMenu()
{
    // Only play opens the game menu. An open map is closed first; if it refuses because it is
    // busy, the menu stays shut.
    if (!isInState("play"))
        return;
    if (m_worldMapOpen) {
        toggleWorldMap();
        if (m_worldMapOpen)
            return;
    }
    queueDesignEvent("game_menu", "enter");
    setWorldActive(false);
    setState("gamemenu");
    m_screens->openGameMenu();
}

void AGameFlow::updateGamemenu(float dt)
{
    // The autosave rule keeps running while the menu is open.
    runAutosave(dt);
    // updateMenu reports true when the menu is closed. Play then resumes, and the settings are
    // saved.
    if (!m_screens->updateMenu(dt))
        return;
    if (m_shell != nullptr)
        m_shell->setPostBlendAmount(0.0f);
    leaveGameMenu();
    world().postSaveSettings(false);
}

void AGameFlow::leaveGameMenu()
{
    queueDesignEvent("game_menu", "exit");
    setWorldActive(true);
    setState("play");
    // Starting at 1 rather than 0 skips the entry-colour fade that drawOverlays shows while
    // m_stateTime is below 1. It also counts toward kAutosaveDelay and kStreamDelay.
    m_stateTime = 1.0f;
}

// [SECTION] Death and the ending

void AGameFlow::onAvatarDied()
{
    // A second death during the fade is ignored. The killer's class name goes to analytics, and it
    // stays empty without an avatar or class table.
    if (isInState("died"))
        return;
    startFade();
    setState("died");
    std::string killer;
    const AAvatar* avatar = m_shell != nullptr ? m_shell->getAvatar() : nullptr;
    if (avatar != nullptr) {
        if (const AObjectDescManager* classes = AObjectDescManager::instance())
            classes->getClassName(avatar->m_killerClass, killer);
    }
    queueDesignEvent("died", currentSceneBaseName(), killer);
}

void AGameFlow::updateDied(float /*dt*/)
{
    // The fade to black runs to completion first. Play then resumes with the fade cleared, so
    // drawOverlays stops filling the screen.
    if (m_fadeActive)
        return;
    setState("play");
    m_fadeActive = false;
    m_fadeAlpha = 0.0f;
    if (m_shell != nullptr)
        m_shell->resetPostParams();
    if (XKAudioMgr* audio = XKAudioMgr::instance())
        audio->postMusicEvent(kMusicEventDeath);
    AAvatar* avatar = m_shell != nullptr ? m_shell->getAvatar() : nullptr;
    if (avatar != nullptr) {
        // The avatar respawns and moves to its respawn point before the camera snaps to it and
        // resets.
        avatar->respawn(false);
        avatar->moveToRespawnPoint();
    }
    if (XKCameraController* camera = m_shell != nullptr ? m_shell->getCameraController() : nullptr) {
        camera->snapToTarget(true);
        camera->reset();
    }
}

void AGameFlow::onReachedEnd()
{
    // A repeated end request while the fade is running is ignored.
    if (isInState("pre_outro"))
        return;
    startFade();
    setState("pre_outro");
}

void AGameFlow::updatePreOutro(float /*dt*/)
{
    // Once the fade is complete, the world stops and the outro screens take over.
    if (m_fadeActive)
        return;
    setWorldActive(false);
    m_screens->startOutro();
    setState("outro");
    m_fadeActive = false;
    m_fadeAlpha = 0.0f;
    if (XKAudioMgr* audio = XKAudioMgr::instance())
        audio->playSfx2D("outro", 1.0f);
}

void AGameFlow::updateOutro(float dt)
{
    m_screens->updateOutro(dt);
}

void AGameFlow::finishOutro()
{
    // Only the outro can finish. The cartographer achievement also needs every world in the
    // current slot to be complete.
    if (!isInState("outro"))
        return;
    if (AAchievements* store = achievements()) {
        if (!store->isUnlocked(kAchievementTheOnlyWayOut))
            store->unlock(kAchievementTheOnlyWayOut);
        if (!store->isUnlocked(kAchievementTheCartographer) && allWorldsComplete())
            store->unlock(kAchievementTheCartographer);
    }
    m_screens->finishOutro();
    // The flags are cleared before the vision outro is unloaded and the main-menu world is
    // entered.
    resetFlow();
    world().unloadVisionOutro();
    goToMainMenuWorld();
}

bool AGameFlow::allWorldsComplete() const
{
    const ASaveSlot* slot = currentSlot();
    return slot != nullptr && slot->m_worldSelect.allWorldsComplete();
}

// [SECTION] Credits

void AGameFlow::enterCredits()
{
    // Credits are pushed, so leaveCredits can pop back to whatever state was below them. Input is
    // cleared so the press that chose them does not also act on the credits.
    pushState("credits");
    setMusicTrack(kTrackCredits);
    if (XKInputState* input = XKInputState::instance())
        clearInputFlags(*input);
    m_screens->startCredits();
}

void AGameFlow::updateCredits(float dt)
{
    m_screens->updateCredits(dt);
}

void AGameFlow::leaveCredits()
{
    if (XKInputState* input = XKInputState::instance()) {
        input->m_systemKeyHeld = false;
        // Both the held system key and the menu moves are dropped before popping.
        input->clearMenuMoves(); // pressed while the credits rolled, not for the page below
    }
    setMusicTrack(kTrackCalm);
    popState();
    // The state below resumes with its timer at 0.
    m_stateTime = 0.0f;
}

// [SECTION] Drawing

bool AGameFlow::isWorldDrawn() const
{
    const std::string& name = getStateName();
    for (const char* state : kWorldDrawnStates) {
        if (name == state)
            return true;
    }
    return false;
}

void AGameFlow::drawTutorial()
{
    if (isInState("play"))
        m_screens->drawTutorial();
}

// The colour used both to clear the loading states and for play's fade-in from that entry. Modes
// not listed get the last colour.
Color AGameFlow::entryColor(int32_t entryMode)
{
    switch (entryMode) {
    case kEntryGate:
        return Color(69, 247, 251, 255);
    case kEntrySphere:
    case kEntryRestart:
        return Color(35, 35, 45, 255);
    case kEntrySubEntrance:
        return Color(5, 9, 8, 255);
    default:
        return Color(255, 252, 224, 255);
    }
}

void AGameFlow::drawVersionText(const Color& tint) const
{
    if (!m_versionTexture)
        return;
    const float s = kVersionTextScale;
    // Right-aligned with a 6-pixel margin and bottom-aligned with 5. For example, in a 1280 x 720
    // window, a 200 x 20 texture with s at 0.5 sits at x 1174, y 705.
    const float x = static_cast<float>(g_windowWidth) - static_cast<float>(m_versionTexture->getWidth()) * s - 6.0f;
    const float y = static_cast<float>(g_windowHeight) - static_cast<float>(m_versionTexture->getHeight()) * s - 5.0f;
    m_screens->drawTexture(x, y, m_versionTexture.get(), s, tint);
}

void AGameFlow::drawScreens()
{
    // In the loading states, a main-menu entry clears to one fixed colour. Otherwise the loading
    // screen is drawn with red version text, or, when it is not shown, a plain entry colour.
    if (isInState("load") || isInState("preload") || isInState("postload") || isInState("restart_world")) {
        if (m_entryMode == kEntryMainMenu) {
            clearColor(Color(17, 0, 16, 255).packed());
        } else if (m_loadingScreenShown) {
            m_screens->drawLoading();
            drawVersionText(Color(217, 8, 0, 255));
        } else {
            clearColor(entryColor(m_entryMode).packed());
        }
    } else if (isInState("save_game") || isInState("message")) {
        drawMessageScreen();
    } else if (isInState("intro")) {
        m_screens->drawIntro();
    } else if (isInState("outro")) {
        m_screens->drawOutro();
    }
}

void AGameFlow::drawOverlays()
{
    // A finished fade holds its colour until its state has moved on and cleared it.
    if (!isInState("intro") && m_fadeAlpha > 0.0f)
        m_screens->fill(m_fadeColor, m_fadeAlpha);
    if (isInState("play")) {
        // The entry colour fades out over play's first second. At an m_stateTime of 0.25, the fill
        // alpha is 0.75.
        if (m_stateTime < 1.0f)
            m_screens->fill(entryColor(m_entryMode), 1.0f - m_stateTime);
    } else if (isInState("mainmenu")) {
        if (m_menuOverTitle)
            m_screens->drawMenu();
        else
            m_screens->drawTitle();
    } else if (isInState("gamemenu")) {
        m_screens->drawMenu();
        drawVersionText(m_screens->menuTextColor());
    } else if (isInState("credits")) {
        m_screens->drawCredits();
    }
}

// [SECTION] Input gate

bool AGameFlow::handleKeyPress()
{
    // True means the press was swallowed. On the title, a press starts closing toward the menu
    // when a slot has data, or toward the game when none does.
    const std::string& name = getStateName();
    for (const char* state : kInputBlockedStates) {
        if (name == state)
            return true;
    }
    if (name == "mainmenu" && !m_menuOverTitle) {
        if (anySlotHasData())
            m_screens->beginTitleCloseToMenu();
        else
            m_screens->beginTitleCloseToGame();
        return true;
    }
    return false;
}

void AGameFlow::onWindowResized()
{
    m_screens->resetLoadingParticles();
}

// [SECTION] Queries and helpers

const std::string& AGameFlow::getStateName() const
{
    return m_states->getCurrentStateName();
}

bool AGameFlow::isInState(const char* name) const
{
    return m_states->isInState(name);
}

bool AGameFlow::isPlaying() const
{
    return isInState("play");
}

void AGameFlow::enterState(const std::string& name, std::function<void(float)> callback)
{
    // A state is added only when a callback is given; without one, the name must already exist.
    if (callback)
        m_states->addState(name, AStateCallback(std::move(callback)));
    m_states->setCurrentState(name);
    finishFrontEndSetupOutsideIntro();
}

void AGameFlow::setState(const char* name)
{
    m_states->setCurrentState(name);
    finishFrontEndSetupOutsideIntro();
}

void AGameFlow::pushState(const char* name)
{
    m_states->pushState(name);
    finishFrontEndSetupOutsideIntro();
}

void AGameFlow::popState()
{
    m_states->popState();
    finishFrontEndSetupOutsideIntro();
}

void AGameFlow::setWorldActive(bool active)
{
    if (m_shell != nullptr)
        m_shell->setWorldActive(active);
}

bool AGameFlow::isWorldActive() const
{
    return m_shell != nullptr && m_shell->isWorldActive();
}

void AGameFlow::setQuitFlag()
{
    if (m_shell != nullptr)
        m_shell->setQuitFlag();
}

void AGameFlow::queueDesignEvent(const std::string& a, const std::string& b, const std::string& c)
{
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->addDesignEvent(a, b, c);
}

ASaveSlot* AGameFlow::currentSlot() const
{
    const ASaveSlotManager* slots = ASaveSlotManager::instance();
    return slots != nullptr ? slots->currentSlot() : nullptr;
}

uint32_t AGameFlow::currentSlotNumber() const
{
    const ASaveSlotManager* slots = ASaveSlotManager::instance();
    if (slots == nullptr)
        return 0;
    const ASaveSlot* slot = slots->currentSlot();
    // The current slot is found by pointer among slots 1 to 4. It is 0 with no manager, no current
    // slot, or a slot outside them.
    for (int32_t number = 1; number <= 4; ++number) {
        if (slot != nullptr && slots->getSlot(number) == slot)
            return static_cast<uint32_t>(number);
    }
    return 0;
}

std::string AGameFlow::getCurrentZoneName() const
{
    const AWorldZone* zone = world().getCurrentZone();
    return zone != nullptr ? zone->m_name : std::string();
}

std::string AGameFlow::getCurrentSegmentDefinition() const
{
    const AWorldSegment* segment = world().getCurrentSegment();
    return segment != nullptr ? segment->getLevelDefinitionName() : std::string();
}

bool AGameFlow::isOutsideWorldSelect() const
{
    // False when there is no zone, as well as inside the world select.
    const AWorldZone* zone = world().getCurrentZone();
    return zone != nullptr && zone->m_name != kWorldSelectZone;
}

void AGameFlow::unstuckAvatar()
{
    AAvatar* avatar = m_shell != nullptr ? m_shell->getAvatar() : nullptr;
    // Works only for an avatar placed in a segment; the camera then snaps to the new position.
    if (avatar == nullptr || avatar->m_segment == nullptr)
        return;
    avatar->moveToRespawnPoint();
    if (XKCameraController* camera = m_shell->getCameraController())
        camera->snapToTarget(true);
}
