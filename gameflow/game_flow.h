// AGameFlow: the top of the game. A machine of eighteen named game states (intro,
// main-menu world, loading, play, death, menus, saving, messages, the ending and the
// credits) that shows the front-end screens, sends the world manager its requests
// and polls its flags, changes scenes through gates, spheres, sub-entrances and room
// exits, and places the avatar on arrival. A process-wide service made and destroyed
// by the engine root; objects report to it through AGameFlow::instance() (null in
// tests without a flow). Main thread only, except onSaveGameResult (any thread).
//
// Index of the implementation files:
//   game_flow.cpp         [SECTION] set-up, update, front end, play, died, ending,
//                         credits, drawing, input gate, world map
//   game_flow_scene.cpp   [SECTION] scene changes, exits, loading states, arrival,
//                         new game, slot worlds, restart, variant switch, pyramids
//   game_flow_save.cpp    [SECTION] quit, saving, loading a slot, messages, recovery
#pragma once

#include "core/color.h"
#include "core/ref_counted.h"
#include "core/service.h"
#include "gameflow/game_flow_front_end.h"
#include "gameflow/game_flow_shell.h"
#include "objects/state_machine.h"
#include "worldgen/world_types.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AEntrance;
class AGameObject;
class AGate;
class APyramid3d;
class ASaveSlot;
class ASphere3d;
class ASubEntrance;
class ATutorialWorld;
class AWorldSegment;
class XKImage;
class XKTexture;
class XKTypeface;
struct ASaveResult;
struct ASaveSnapshot;

constexpr const char* kFirstGameState = "init";

// How the avatar arrives in the next scene (AGameFlow::m_entryMode; stored values).
enum AEntryMode : int32_t {
    kEntryDefault = 0,       // the named entrance, or the scene's default one
    kEntryGate = 1,
    kEntrySphere = 2,
    kEntryRestart = 3,       // the default entrance, then the avatar is reset
    kEntrySubEntrance = 4,
    kEntrySavedGame = 32,    // the position stored in the save slot
    kEntryMainMenu = 64,     // the default entrance, hidden
    kEntryWorldSelect = 128, // beside the sphere of the slot's world-select indices
};

constexpr const char* kMainMenuZone = "world_mainmenu";
constexpr const char* kWorldSelectZone = "world_select";
constexpr const char* kFallbackStartZone = "world1_1_deer";
constexpr const char* kVisionOutroZone = "world_vision_outro";

// The message box when the title's world cannot be made from the data files.
constexpr const char* kDataDamagedTitle = "Game data files damaged!";
constexpr const char* kDataDamagedText =
    "Game data files are damaged, make sure game is installed correctly! The error log names the file.";
// The localised message when a world or room of the game cannot be loaded.
constexpr const char* kSceneLoadFailedKey = "scene_load_failed";

constexpr float kFadeRate = 0.5f;               // per second: a fade to black takes 2 s
constexpr float kAutosaveDelay = 0.2f;          // seconds in play before an autosave is posted
constexpr float kStreamDelay = 1.2f;            // seconds in play before the neighbours stream
constexpr float kStreamForceDelay = 5.0f;       // seconds after which they stream even with a focus area
constexpr int32_t kPreloadUpdates = 3;          // "preload" leaves on the update after this many
constexpr float kPostloadTime = 0.201f;         // seconds of the finishing loading screen
constexpr float kSavingScreenMinTime = 0.75f;   // seconds the saving screen shows at least
constexpr float kMessageMinTime = 2.0f;         // seconds before a message can be dismissed
constexpr uint32_t kMaxSaveFailures = 3;        // failed saves in a row that end the program
constexpr int32_t kMessageImageWidth = 1280;    // pixels
constexpr int32_t kMessageImageHeight = 128;
constexpr float kMessageMargin = 20.0f;         // picture pixels kept clear at its left and right
// The rows of the picture that show between the two bars of the screens, at scale 1.
constexpr float kMessageBandTop = 24.0f;
constexpr float kMessageBandBottom = 114.0f;
constexpr const char* kMessageFontFile = "data/fonts/DejaVuSans.ttf";
constexpr int32_t kMessageFontSize = 54;
constexpr int32_t kMessageSmallFontSize = 36;   // a message that needs more than one line
constexpr int32_t kVersionFontSize = 24;
constexpr float kVersionTextScale = 0.75f;
constexpr int32_t kVariantWaitMs = 120;         // between two wait frames of the variant switch
constexpr int32_t kPyramidsForHint = 3;         // activated pyramids that point the map at a goal

// One line of a message in the message picture: its text and typeface, the start
// of its baseline and its ink, picture pixels (y down).
struct AMessageLine {
    std::string text;
    XKTypeface* face = nullptr;
    float penY = 0.0f;
    float inkLeft = 0.0f;
    float inkTop = 0.0f;
    float inkRight = 0.0f;
    float inkBottom = 0.0f;
};
// A message laid out in the message picture: on one line in the large face, centred,
// when that fits between the margins; otherwise in lines of the small face, centred
// across, their block centred between the screen's bars.
std::vector<AMessageLine> layoutMessageText(XKTypeface& large, XKTypeface* small, const std::string& text);
// The scale at which the message picture is drawn in a window this wide: 1, or less
// so that the picture fits.
float messagePictureScale(int32_t windowWidth);

// How far the front end's set-up has come (AGameFlow::setupStates and update).
enum class AFrontEndSetup : int32_t {
    kFirstUpdate,     // set-up pending, not before the first update's frame
    kScreens,         // the front end's screens, one per update
    kMessagePictures, // the message and version textures
    kInterfaceLayer,  // the interface atlas with every screen's pictures
    kDone,
};

class AGameFlow : public XKService<AGameFlow> {
public:
    // Null shell: no engine around (tests); null world: the process's world manager;
    // null front end: the game's screens (makeGameFrontEnd).
    explicit AGameFlow(AGameFlowShell* shell = nullptr, AGameFlowWorld* world = nullptr,
        std::unique_ptr<AFlowFrontEnd> screens = nullptr);
    ~AGameFlow();
    AGameFlow(const AGameFlow&) = delete;
    AGameFlow& operator=(const AGameFlow&) = delete;

    // [SECTION] Called by the engine

    // Creates the state machine with the eighteen states, sets up what the title
    // sequence's first frames show, enters "init" and resets the flow. The rest of
    // the screens, the message and version textures and the interface atlas with
    // their pictures follow one by one from the second update on, and all at once
    // when the flow enters a state other than "init" and "intro" before they are done.
    void setupStates();
    // Once after the world side started: packs the interface layer, enters "intro",
    // opens the analytics session and queues the device design events.
    void start();
    // One update step (seconds): the save results handed over since the last step,
    // the fade, the analytics timer, then the current state's callback.
    void update(float dt);
    bool isWorldDrawn() const;
    void drawTutorial();
    void drawScreens();
    void drawOverlays();
    // True when the press is swallowed (not passed to the input state).
    bool handleKeyPress();
    void onWindowResized();
    // Window close, Alt+F4, Ctrl+Q, SIGINT/SIGTERM and the game menu's quit item.
    void requestQuit();

    // [SECTION] Reports of the avatar and the scenery

    void onAvatarDied();
    void onReachedEnd();
    // Side 0..3: x above the maximum, y above, x below, y below.
    void onWalkedOut(int32_t side);
    void onGateExit(AGate* gate);
    void onSecretExit(ASubEntrance* subEntrance);
    void setSphereActivated(ASphere3d* sphere);
    void onRoomExit(AEntrance* entrance);
    void onPyramidActivated(APyramid3d* pyramid);
    // Blocks the main thread until the loader is idle twice (the window stays
    // responsive); then the avatar stands on the point.
    void switchWorldVariant(glm::vec2 point);

    // Any thread (the loader's): queues the result; the next update applies it.
    void onSaveGameResult(const ASaveResult& result);

    // [SECTION] Menus and screens

    void enterCredits();
    void leaveCredits();
    void requestRestartWorld();
    // Empties the slot (1..4; another number: the current one) and starts a new game
    // in it; while the loader works (a save may be writing that slot) it waits behind
    // the saving screen until the loader is idle.
    void startNewGameInSlot(int32_t slot);
    void switchSlot(int32_t slot, bool saveFirst);
    bool isOutsideWorldSelect() const;
    void finishOutro();
    bool isPlaying() const;
    void enterGameMenu();
    void leaveGameMenu();
    void toggleWorldMap();
    // The avatar back on its scene's respawn point and the camera on it (menu item).
    void unstuckAvatar();

    // [SECTION] Scene changes and arrival

    void beginSceneChange(bool resetLoadingParticles);
    void startNewGame(bool resetMusic);
    void loadSlotWorld();
    void goToMainMenuWorld();
    void reloadWorldFromSlot(bool resetWorld);
    void showLoadingScreen();
    void onSceneLoaded();
    // The awaited scene will not come: back to the title with a message; when the
    // title's own world is what failed, the game ends with the start-up failure's
    // message box.
    void onSceneLoadFailed();

    // [SECTION] Saving, loading and messages

    void enterSaveGame();
    void enterLoadGame();
    // What a save takes of the main thread's objects, now: the avatar's charge
    // limit, the engine's sun angle, the tutorial's progress, the current scene's
    // respawn point, arrival gate and remembered entrance and sub-entrance, and the
    // current slot's progress (avatar variant, pyramid count, world-select table).
    // Every save the flow posts carries one, so that the loader never reads those
    // objects.
    ASaveSnapshot takeSaveSnapshot() const;
    void showMessage(const std::string& text);
    void drawMessageText(const std::string& text, const Color& color);
    void onMainMenuStart();

    // [SECTION] Flow helpers

    void resetFlow();
    void startFade();

    // [SECTION] Per-frame callbacks of the states
    void updateInit(float dt);
    void updateIntro(float dt);
    void updatePreload(float dt);
    void updateLoad(float dt);
    void updatePostload(float dt);
    void updateMainmenu(float dt);
    void updateSaveGame(float dt);
    void updateLoadGame(float dt);
    void updatePlay(float dt);
    void updateDied(float dt);
    void updateExit(float dt);
    void updateGamemenu(float dt);
    void updateMessage(float dt);
    void updateRecover(float dt);
    void updateOutro(float dt);
    void updatePreOutro(float dt);
    void updateCredits(float dt);
    void updateRestartWorld(float dt);

    // [SECTION] Queries

    const std::string& getStateName() const;
    bool isInState(const char* name) const;
    // Makes the named state current; with a callable the state's callback is
    // replaced first (tools and tests that drive the engine in one state).
    void enterState(const std::string& name, std::function<void(float)> callback = {});
    AStateMachine* getStateMachine() const { return m_states.get(); }
    bool isWorldMapShown() const { return m_worldMapOpen; }
    // Hands the tutorial what it reads of the avatar and the scene (not owned); null
    // takes it away before the avatar goes.
    void setTutorialWorld(ATutorialWorld* world);
    void setWorldMapShown(bool shown) { m_worldMapOpen = shown; }
    bool isInputLocked() const { return m_inputLocked; }
    std::string getCurrentZoneName() const;
    std::string getCurrentSegmentDefinition() const;
    // The tag of the save this flow waits for (0: none).
    uint32_t getAwaitedSaveTag() const { return m_awaitedSaveTag; }
    // Entry colour of a mode (arrival fade, loading without the loading screen).
    static Color entryColor(int32_t entryMode);

    // [SECTION] Members (the order of the state record)
    std::unique_ptr<AStateMachine> m_states;
    // The screens (tutorial, intro, loading, menus, title, ending, credits).
    std::unique_ptr<AFlowFrontEnd> m_screens;
    float m_stateTime = 0.0f;    // seconds (in "preload": update calls) in the current phase
    float m_messageTime = 0.0f;  // seconds since the message or saving screen began
    float m_saveWaitTime = 0.0f; // seconds in play or the game menu while a save runs
    bool m_fadeActive = false;
    float m_fadeAlpha = 0.0f;
    Color m_fadeColor = kColorBlack;
    std::string m_zoneName;
    std::string m_sceneName;
    std::string m_entranceName;
    std::string m_gateName;
    std::string m_sphereTarget;
    bool m_reloadFromSlot = false;
    bool m_slotWorldQueued = false;  // the slot's world was queued for this load
    bool m_resetWorld = false;
    bool m_loadingScreenShown = false;
    bool m_queuesCleared = false;
    bool m_loadRequested = false;
    bool m_streamPending = false;
    bool m_autosavePending = false;
    bool m_saving = false;
    bool m_switchAfterSave = false;
    uint32_t m_switchSlot = 1;
    bool m_newGameAfterSave = false;             // a new game waits for the loader to go idle
    int32_t m_newGameSlot = 0;                   // its slot (1..4; another number: the current one)
    bool m_startTutorial = false;
    bool m_resetAvatar = false;
    bool m_newGameArrival = false;
    bool m_worldMapOpen = false;
    bool m_savedWorldActive = false;
    bool m_restartPosted = false;
    bool m_messageDirty = false;
    std::string m_message;
    bool m_menuOverTitle = false;
    int32_t m_entryMode = kEntryDefault;
    AGate* m_exitGate = nullptr;                 // not owned; valid during the change
    ASubEntrance* m_exitSubEntrance = nullptr;   // not owned
    uint64_t m_roomEnterTime = 0;                // seconds since 1970
    uint32_t m_saveFailures = 0;
    bool m_quitAfterMessage = false;
    bool m_inputLocked = false;                  // while set the avatar ignores input
    XKTypeface* m_messageFont = nullptr;         // retained
    XKRefPtr<XKImage> m_messageImage;            // 1280 x 128
    XKRefPtr<XKTexture> m_messageTexture;
    XKRefPtr<XKTexture> m_versionTexture;

    // Saves are tagged: only the result of the awaited tag releases a waiting state.
    uint32_t m_nextSaveTag = 0;
    uint32_t m_awaitedSaveTag = 0;               // 0: none awaited
    bool m_quitPending = false;                  // the quit waits for the loader to go idle
    AFrontEndSetup m_frontEndSetup = AFrontEndSetup::kDone;

private:
    // One step of the front end's set-up, or every step left when whole is set.
    void continueFrontEndSetup(bool whole);
    void finishFrontEndSetupOutsideIntro();
    void setupMessagePictures();
    AGameFlowWorld& world() const { return *m_world; }
    bool anySlotHasData() const;
    void runAutosave(float dt);
    bool allWorldsComplete() const;
    void drawVersionText(const Color& tint) const;
    void drawMessageScreen();
    ASaveSlot* currentSlot() const;
    uint32_t currentSlotNumber() const;
    void postSave(bool full);
    // The saving screen over the current state (pushed), unless it shows already.
    void showSavingScreen();
    // Empties the slot (made current) and starts the new game in it; the loader is idle.
    void beginNewGameInSlot(int32_t slot);
    void applySaveResults();
    void applySaveResult(bool ok, uint32_t slot);
    void queueDesignEvent(const std::string& a, const std::string& b = {}, const std::string& c = {});
    void queueRoomSession(const std::string& base);
    std::string currentSceneBaseName() const;
    void setState(const char* name);
    void pushState(const char* name);
    void popState();
    void setWorldActive(bool active);
    bool isWorldActive() const;
    void setQuitFlag();
    void mapLeavesScene(const AEntrance* exit);
    void placeAvatarByEntryMode(AWorldSegment& segment);
    void waitForLoaderIdle();
    void writeQuitFiles();
    void finishPendingQuit();
    bool isSaveOnQuitWanted() const;

    AGameFlowShell* m_shell = nullptr;            // not owned
    std::unique_ptr<AGameFlowWorld> m_ownWorld;   // the default port, when none was given
    AGameFlowWorld* m_world = nullptr;            // not owned (or m_ownWorld)

    // Save results handed over from the loader thread.
    struct PendingSaveResult {
        uint32_t tag = 0;
        uint32_t slot = 0;
        bool ok = false;
    };
    static constexpr int kPendingResultCapacity = 8;
    std::mutex m_resultMutex;
    PendingSaveResult m_pendingResults[kPendingResultCapacity]; // guarded by m_resultMutex
    int m_pendingResultCount = 0;                               // guarded by m_resultMutex
};
