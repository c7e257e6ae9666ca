// The game flow with a fake engine shell, a fake world manager and fake screens: the
// state table and its transitions, scene changes for every entry mode, the loading
// states, the autosave and streaming rules, and the races of tagged saves with quit
// and slot switches (the save result also arrives from another thread).
#include "gameflow/game_flow.h"

#include "core/random.h"
#include "creatures/rhetor_text_database.h"
#include "creatures/support/rhetor_fixtures.h"
#include "gameflow/achievements.h"
#include "gameflow/audio_mgr.h"
#include "gameflow/silent_audio_backend.h"
#include "objects/avatar.h"
#include "objects/entrance.h"
#include "patterns/pattern_mgr.h"
#include "platform/input_state.h"
#include "scenery/gate.h"
#include "scenery/sphere3d.h"
#include "segment/camera_controller.h"
#include "segment/world_segment.h"
#include "streaming/loader_thread.h"
#include "streaming/save_slot_fixtures.h"
#include "streaming/save_slot_manager.h"
#include "support/test_files.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records each call of the engine shell into public fields that the tests read back. onWaitFrame
// lets a test act between the frames of a blocking wait.
class FakeShell final : public AGameFlowShell {
public:
    void setQuitFlag() override { quit = true; }
    void setSleepEachFrame(bool value) override { sleep = value; }
    bool isWorldActive() const override { return worldActive; }
    void setWorldActive(bool active) override { worldActive = active; }
    void setPostBlendAmount(float amount) override { blend = amount; }
    // Counts the resets and zeroes the blend, so a test can check both that a reset happened and
    // how often it happened.
    void resetPostParams() override
    {
        ++postResets;
        blend = 0.0f;
    }
    void setSunAngle(float angle) override { sunAngle = angle; }
    AAvatar* getAvatar() const override { return avatar; }
    XKCameraController* getCameraController() const override { return camera; }
    // Counts the frames and then runs the optional hook. switchWorldVariant's test uses the hook
    // to make the loader idle on the second frame, so the count shows how many frames the flow
    // presented while it waited.
    void presentWaitFrame(uint32_t /*color*/) override
    {
        ++waitFrames;
        if (onWaitFrame)
            onWaitFrame();
    }
    // Only the title is kept, and it does not set quit. sceneThatCannotBeLoadedEndsTheWait
    // therefore checks the title and the quit flag separately.
    void endWithMessage(const char* title, const char* /*text*/) override { endedWith = title; }

    bool quit = false;
    bool sleep = false;
    // Starts true, so arrival tests that expect an active world set it to false first.
    bool worldActive = true;
    float blend = 0.0f;
    int postResets = 0;
    float sunAngle = 0.0f;
    AAvatar* avatar = nullptr;
    XKCameraController* camera = nullptr;
    int waitFrames = 0;
    std::function<void()> onWaitFrame;
    std::string endedWith; // the title of the message box that ended the game
};

// The world manager's side as a script: flags set by the test, every poster logged.
class FakeWorld final : public AGameFlowWorld {
public:
    bool isLoaderIdle() const override { return idle; }
    bool isAwaitedSceneReady() const override { return awaitedReady; }
    bool isAwaitedSceneFailed() const override { return awaitedFailed; }
    // Looks up the key "zone/scene", the same format that the loaded set, the segments map and
    // every log entry use.
    bool isSceneLoaded(const std::string& scene, const std::string& zone) override
    {
        return loaded.count(zone + "/" + scene) != 0;
    }
    AWorldSegment* getCurrentSegment() const override { return current; }
    AWorldZone* getCurrentZone() const override { return zone; }
    AWorldZone* getWorldZone(const std::string& name) override
    {
        const auto found = zones.find(name);
        return found != zones.end() ? found->second : nullptr;
    }
    void clearLoadQueues() override { log.push_back("clearQueues"); }
    void loadNextScene(const std::string& scene, const std::string& zoneName) override
    {
        log.push_back("loadNext " + zoneName + "/" + scene);
    }
    void wakeLoader() override { log.push_back("wake"); }
    void postStreamScenes() override { log.push_back("stream"); }
    // Keeps the tag, slot and kind of each posted save. finishSave hands a tag back to the flow,
    // and the slot shows which slot the save was bound to when it was posted.
    void postSaveGame(bool full, uint32_t tag, uint32_t slot, const ASaveSnapshot& /*snapshot*/) override
    {
        saves.push_back({tag, slot, full});
        log.push_back(std::string("save ") + (full ? "full" : "quick"));
    }
    void postLoadGame() override { log.push_back("loadGame"); }
    void postSaveSettings(bool withStatistics) override
    {
        log.push_back(std::string("saveSettings ") + (withStatistics ? "stats" : "plain"));
    }
    void postNewWorld() override { log.push_back("newWorld"); }
    void postPreloadEffects(int32_t variant) override { log.push_back("preload " + std::to_string(variant)); }
    void queueResetWorld(bool replace, const std::string& zoneName) override
    {
        log.push_back(std::string("resetWorld ") + (replace ? "new " : "keep ") + zoneName);
    }
    // When a refusal is pending, the scene is also erased from loaded, so the flow's next
    // isSceneLoaded check sees it gone. On success the current segment comes from segments, and it
    // is null for a scene that has no entry even though the call still returns true.
    bool setSceneActive(const std::string& scene, const std::string& zoneName) override
    {
        if (refusedActivations > 0) {
            // The loader has just taken the scene out to unload it.
            --refusedActivations;
            loaded.erase(zoneName + "/" + scene);
            log.push_back("refused " + zoneName + "/" + scene);
            return false;
        }
        log.push_back("active " + zoneName + "/" + scene);
        const auto found = segments.find(zoneName + "/" + scene);
        current = found != segments.end() ? found->second : nullptr;
        zone = getWorldZone(zoneName);
        return true;
    }
    void setSceneVisited(const std::string& scene, const std::string& zoneName) override
    {
        log.push_back("visited " + zoneName + "/" + scene);
    }
    // An empty exitScene makes the lookup fail, and the flow then keeps its current scene. The
    // zone name is copied from the current zone, or left empty when there is none.
    bool getSceneByExit(const std::string& exitName, std::string& scene, std::string& entrance,
        std::string& zoneName) override
    {
        log.push_back("byExit " + exitName);
        if (exitScene.empty())
            return false;
        scene = exitScene;
        entrance = exitEntrance;
        zoneName = zone != nullptr ? zone->m_name : std::string();
        return true;
    }
    void unloadVisionOutro() override { log.push_back("unloadOutro"); }

    // Matches a log entry exactly, so the tests spell the whole entry out, as in "loadNext
    // meadow/.1.0".
    bool has(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

    struct Save {
        uint32_t tag;
        uint32_t slot;
        bool full;
    };
    bool idle = true;
    int refusedActivations = 0; // how many of the next activations find the scene gone
    // awaitedReady and awaitedFailed are the two outcomes the load state waits for. They stay
    // false until a test sets them, so the flow keeps waiting.
    bool awaitedReady = false;
    bool awaitedFailed = false;
    std::set<std::string> loaded; // "zone/scene"
    std::map<std::string, AWorldSegment*> segments;
    std::map<std::string, AWorldZone*> zones;
    AWorldSegment* current = nullptr;
    AWorldZone* zone = nullptr;
    std::string exitScene;
    std::string exitEntrance;
    std::vector<std::string> log;
    std::vector<Save> saves;
};

// Records named calls in `calls`. introDone, titleClosed and menuClosed are the levers a test
// pulls to let the intro, title and menu states move on.
class FakeFrontEnd final : public AFlowFrontEnd {
public:
    void setup(AGameFlow* /*flow*/) override { note("setup"); }
    // Each successful call uses up one screen, and the call returns false once none are left.
    // Starting from 4, the first four calls return true and the fifth returns false, which ends
    // any loop the flow runs over it.
    bool setupNext() override
    {
        if (screensLeftToSetUp == 0)
            return false;
        --screensLeftToSetUp;
        return true;
    }
    bool updateIntro(float /*dt*/) override { return introDone; }
    void drawIntro() override {}
    void updateTitle(float /*dt*/) override {}
    bool isTitleClosed() const override { return titleClosed; }
    void resetTitle() override { note("resetTitle"); }
    void beginTitleCloseToMenu() override { note("titleToMenu"); }
    void beginTitleCloseToGame() override { note("titleToGame"); }
    void drawTitle() override {}
    void openMainMenuOverTitle() override { note("openMainMenu"); }
    void openGameMenu() override { note("openGameMenu"); }
    bool updateMenu(float /*dt*/) override { return menuClosed; }
    void closeMenu() override { note("closeMenu"); }
    void drawMenu() override {}
    Color menuTextColor() const override { return kColorWhite; }
    Color menuBackgroundColor() const override { return kColorBlack; }
    void resetLoadingParticles() override { note("loadingParticles"); }
    void updateLoading(float /*dt*/) override { ++loadingUpdates; }
    void setLoadingFinishing() override { note("loadingFinishing"); }
    void resetLoading() override { note("resetLoading"); }
    void drawLoading() override {}
    void updateTutorial(float /*dt*/) override { ++tutorialUpdates; }
    void drawTutorial() override {}
    void startTutorial() override { note("tutorial"); }
    void startTutorialAt(int32_t hint) override { note("tutorialAt " + std::to_string(hint)); }
    void dropTutorialTarget() override {}
    void startOutro() override { note("outro"); }
    void updateOutro(float /*dt*/) override {}
    void finishOutro() override { note("finishOutro"); }
    void drawOutro() override {}
    void startCredits() override { note("credits"); }
    void updateCredits(float /*dt*/) override {}
    void drawCredits() override {}
    void fill(const Color& /*color*/, float /*alpha*/) override {}
    void fillRect(float, float, float, float, const Color&) override {}
    void drawTexture(float, float, XKTexture*, float, const Color&) override {}

    void note(const std::string& call) { calls.push_back(call); }
    bool has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

    int screensLeftToSetUp = 4; // what setupNext has still to set up
    bool introDone = false;
    bool titleClosed = false;
    bool menuClosed = false;
    int loadingUpdates = 0;
    int tutorialUpdates = 0;
    std::vector<std::string> calls;
};

// One update of a 60 Hz frame. run(1.0f) therefore performs about 60 updates; the float sum of the
// steps can add one more.
constexpr float kStep = 1.0f / 60.0f;

// A flow over the fakes, a zone "meadow" with two scenes, an avatar and the input
// state; the save slots only where a test asks for them.
class GameFlowTest : public testing::Test {
protected:
    // The front end is moved into the flow, so m_front is a non-owning pointer that stays valid
    // only while m_flow lives. Both segments share the same rectangle and zone, and they are
    // registered under the "meadow/<scene>" keys the fake world looks up. Only m_next gets a spawn
    // point at (400, 500), which is the position the default and restart arrivals are expected to
    // land on.
    void SetUp() override
    {
        auto front = std::make_unique<FakeFrontEnd>();
        m_front = front.get();
        m_flow = std::make_unique<AGameFlow>(&m_shell, &m_world, std::move(front));
        m_zone.m_name = "meadow";
        m_zone.m_worldMap = &m_map;
        m_world.zones["meadow"] = &m_zone;
        for (AWorldSegment* segment : {&m_start, &m_next}) {
            segment->setRect(glm::vec4(-4000.0f, -4000.0f, 4000.0f, 4000.0f));
            segment->setWorldZoneName("meadow");
        }
        m_start.m_sceneName = ".start";
        m_start.setLevelDefinitionName("data/world/meadow/start_01.lvl");
        m_next.m_sceneName = ".1.0";
        m_next.setLevelDefinitionName("data/world/meadow/room_04.lvl");
        m_next.addSpawnPointKind1(glm::vec2(400.0f, 500.0f));
        m_world.segments["meadow/.start"] = &m_start;
        m_world.segments["meadow/.1.0"] = &m_next;
        m_shell.avatar = &m_avatar;
        m_shell.camera = &m_camera;
    }
    // Destroys the flow while every fake, segment and service scope is still alive.
    void TearDown() override { m_flow.reset(); }

    // Save slots in a private folder, loaded, with the given slot current.
    void useSaveSlots(int32_t current = 1)
    {
        // Tests that call this more than once reset m_slots at the end of each round before
        // calling it again.
        m_slots = std::make_unique<XKServiceScope<ASaveSlotManager>>(savefixtures::makeEnvironment(m_folder));
        (*m_slots)->loadAllSlots();
        (*m_slots)->selectSlot(current);
    }

    // Runs updates until the state is reached (at most `limit` of them).
    bool runUntil(const char* state, int limit = 600)
    {
        // The state is checked before each update, so no update runs if the flow is already there.
        // The result is false when `limit` updates pass without reaching the state.
        for (int i = 0; i < limit && !m_flow->isInState(state); ++i)
            m_flow->update(kStep);
        return m_flow->isInState(state);
    }
    void run(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += kStep)
            m_flow->update(kStep);
    }

    // Straight into play in ".start" of "meadow", as after an arrival.
    void arriveInPlay(int32_t entryMode = kEntryDefault)
    {
        // Sets the target fields directly and calls onSceneLoaded, which skips the preload and
        // load states entirely. A failed ASSERT here returns only from this helper, not from the
        // test.
        m_flow->m_zoneName = "meadow";
        m_flow->m_sceneName = ".start";
        m_flow->m_entryMode = entryMode;
        m_flow->onSceneLoaded();
        ASSERT_TRUE(m_flow->isInState("play"));
    }
    void finishSave(uint32_t tag, bool ok = true)
    {
        // The result names the slot of the last posted save, or slot 1 when nothing has been
        // posted. It is delivered on the test's own thread.
        m_flow->onSaveGameResult(ASaveResult{tag, m_world.saves.empty() ? 1u : m_world.saves.back().slot, ok});
    }

    savefixtures::TempFolder m_folder;
    std::unique_ptr<XKServiceScope<ASaveSlotManager>> m_slots;
    XKServiceScope<XKInputState> m_input;
    FakeShell m_shell;
    FakeWorld m_world;
    FakeFrontEnd* m_front = nullptr;
    AAvatar m_avatar; // outlives the segments, which let go of it when they go
    AWorldMap m_map;
    AWorldZone m_zone;
    AWorldSegment m_start{11};
    AWorldSegment m_next{12};
    XKCameraController m_camera;
    std::unique_ptr<AGameFlow> m_flow;
};

} // namespace

// [SECTION] The state table

TEST_F(GameFlowTest, stateTableNamesWorldStatesAndSwallowedInput)
{
    // Gives each registered state whether the world is drawn in it and whether handleKeyPress
    // swallows a key press there.
    struct Case {
        const char* state;
        bool worldDrawn;
        bool inputSwallowed;
    };
    const Case kCases[] = {
        {"init", false, true}, {"intro", false, true}, {"preload", false, true}, {"load", false, true},
        {"postload", false, true}, {"mainmenu", true, true}, {"save_game", false, true},
        {"load_game", false, true}, {"play", true, false}, {"died", true, false}, {"exit", true, false},
        {"gamemenu", true, false}, {"message", false, false}, {"recover", false, true},
        {"outro", false, false}, {"pre_outro", true, false}, {"credits", true, false},
        {"restart_world", false, false},
    };
    // Before start() runs, the flow sits in kFirstGameState.
    EXPECT_EQ(m_flow->getStateName(), kFirstGameState);
    for (const Case& c : kCases) {
        m_flow->enterState(c.state);
        // An unregistered name would leave the state empty, which this assertion catches before
        // the other checks run.
        ASSERT_EQ(m_flow->getStateName(), c.state) << "every state is registered";
        EXPECT_EQ(m_flow->isWorldDrawn(), c.worldDrawn) << c.state;
        EXPECT_EQ(m_flow->handleKeyPress(), c.inputSwallowed) << c.state;
    }
    // An unknown name leaves no state: the update runs nothing.
    m_flow->enterState("Play");
    EXPECT_EQ(m_flow->getStateName(), "");
    m_flow->update(kStep);
    EXPECT_FALSE(m_flow->isWorldDrawn());
}

TEST_F(GameFlowTest, titleKeyPressClosesTowardsTheMenuOnlyWithSavedData)
{
    // No slot manager exists yet, so there is no saved data, and the title closes towards a game.
    m_flow->enterState("mainmenu");
    EXPECT_TRUE(m_flow->handleKeyPress());
    EXPECT_TRUE(m_front->has("titleToGame"));
    useSaveSlots();
    // A saved game in any slot (slot 3 here, while slot 1 is current) is enough to close towards
    // the menu.
    ASaveSlotManager::instance()->getSlot(3)->m_hasData = true;
    EXPECT_TRUE(m_flow->handleKeyPress());
    EXPECT_TRUE(m_front->has("titleToMenu"));
    m_flow->m_menuOverTitle = true;
    EXPECT_FALSE(m_flow->handleKeyPress()); // the menu reads the input state itself
}

// [SECTION] Front end

// The title sequence's first frame waits only for its own pictures: the other screens
// are set up one per update from the second update on, and whatever is left all at
// once when the flow leaves the title sequence.
TEST_F(GameFlowTest, screensAreSetUpOneByOneDuringTheTitleSequenceOrAllWhenItIsLeft)
{
    // With four screens, the first update sets none up, and each later update sets up one. After
    // four updates, three have been set up and one is left. Leaving the title sequence sets up
    // whatever remains, even when no update ran.
    struct Case {
        const char* label;
        int updates;          // in the title sequence
        const char* leaveFor; // the state entered then, or null
        int screensLeft;      // not set up afterwards
    };
    const Case kCases[] = {
        {"first update", 1, nullptr, 4},
        {"second update", 2, nullptr, 3},
        {"fourth update", 4, nullptr, 1},
        {"every screen", 9, nullptr, 0},
        {"left after the second", 2, "load", 0},
        {"left before any update", 0, "play", 0},
    };
    for (const Case& c : kCases) {
        m_front->screensLeftToSetUp = 4;
        // setupStates alone sets up no screen. Each round resets the count and calls this again,
        // so the rounds do not depend on each other.
        m_flow->setupStates();
        EXPECT_EQ(m_front->screensLeftToSetUp, 4) << c.label;
        m_flow->start();
        ASSERT_TRUE(m_flow->isInState("intro")) << c.label;
        for (int i = 0; i < c.updates; ++i)
            m_flow->update(kStep);
        if (c.leaveFor != nullptr)
            m_flow->enterState(c.leaveFor);
        EXPECT_EQ(m_front->screensLeftToSetUp, c.screensLeft) << c.label;
    }
}

TEST_F(GameFlowTest, introLeadsToTheMainMenuWorldWhichArrivesWithoutLoadingScreen)
{
    // The main-menu world borrows the meadow zone and its start segment, so the fake world finds a
    // segment to activate.
    m_world.zones["world_mainmenu"] = &m_zone;
    m_world.segments["world_mainmenu/.start"] = &m_start;
    m_flow->start();
    EXPECT_TRUE(m_flow->isInState("intro"));
    m_flow->update(kStep);
    EXPECT_TRUE(m_flow->isInState("intro"));
    m_front->introDone = true;
    m_flow->update(kStep);
    ASSERT_TRUE(m_flow->isInState("load")); // "preload" is skipped
    EXPECT_EQ(m_flow->m_entryMode, kEntryMainMenu);
    EXPECT_EQ(m_flow->m_zoneName, "world_mainmenu");
    EXPECT_EQ(m_flow->m_sceneName, ".start");
    m_flow->update(kStep);
    EXPECT_TRUE(m_world.has("loadNext world_mainmenu/.start"));
    // The main-menu world is loaded with no loading screen and with no per-frame sleep.
    EXPECT_FALSE(m_flow->m_loadingScreenShown);
    EXPECT_FALSE(m_shell.sleep);
    m_world.awaitedReady = true;
    m_flow->update(kStep);
    EXPECT_TRUE(m_flow->isInState("mainmenu")) << "straight from load";
    EXPECT_TRUE(m_front->has("resetTitle"));
    // In the main menu the avatar is present but hidden, while the world itself stays active
    // behind the title.
    EXPECT_NE(m_avatar.m_flags & kObjectFlagHidden, 0u);
    EXPECT_TRUE(m_shell.worldActive);

    // The title closes with no saved game: a new game starts in the fallback zone.
    m_flow->update(kStep);
    // After one update in the main menu, the post-processing blend stands at 0.9.
    EXPECT_EQ(m_shell.blend, 0.9f);
    EXPECT_TRUE(m_flow->isInState("mainmenu"));
    m_front->titleClosed = true;
    // Clearing the log makes the counts below cover only this close of the title.
    fixtures::clearErrorLog();
    m_flow->update(kStep);
    // Without a slot manager the world-select table cannot be read, so the flow logs one error,
    // starts the fallback zone and marks the world to be rebuilt from the slot.
    EXPECT_TRUE(m_flow->isInState("load"));
    EXPECT_EQ(m_flow->m_zoneName, "world1_1_deer");
    EXPECT_EQ(fixtures::countInErrorLog("World select failed to load/setup! "), 1) << fixtures::errorLog();
    EXPECT_EQ(fixtures::countInErrorLog("/3 data/world/worlds.clt\n"), 1) << "the line names the table's file";
    EXPECT_TRUE(m_flow->m_reloadFromSlot);
}

TEST_F(GameFlowTest, mainMenuWorldArrivingBeforeTheSoundsAreInGetsItsTrackOnceTheMusicIsMade)
{
    // A silent backend that loads nothing until setLoaded is called and records each call it gets.
    // `log` stays usable because the scope below owns the backend for the whole test.
    auto sounds = std::make_unique<XKSilentAudioBackend>();
    XKSilentAudioBackend& log = *sounds;
    log.addMusicEvent(kMusicEventPath);
    log.setLoadsAtOnce(false);
    log.setRecording(true);
    XKServiceScope<XKAudioMgr> audio(std::move(sounds));
    audio->update(kStep);
    m_world.zones["world_mainmenu"] = &m_zone;
    m_world.segments["world_mainmenu/.start"] = &m_start;
    m_world.awaitedReady = true;
    m_flow->goToMainMenuWorld();
    ASSERT_TRUE(runUntil("mainmenu", 10));
    // Arriving in the main menu while the sounds are still loading leaves the audio manager
    // without music.
    EXPECT_FALSE(audio->hasMusic());
    log.clearCalls();
    log.setLoaded(true);
    audio->update(kStep); // the music is made with the main menu's track
    const std::vector<std::string> calls = log.calls();
    // The recorded calls must include the track parameter that the main-menu world asked for
    // before the music existed.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "parameter #1 Track 15"), calls.end());
}

// [SECTION] Play, death, game menu, ending, credits

TEST_F(GameFlowTest, deathFadesOnceThenRespawnsInPlay)
{
    // A death enters "died". After a second of fading, a repeated death must leave the fade alpha
    // unchanged.
    arriveInPlay();
    m_flow->onAvatarDied();
    ASSERT_TRUE(m_flow->isInState("died"));
    run(1.0f);
    const float alpha = m_flow->m_fadeAlpha;
    m_flow->onAvatarDied(); // a repeat while dying changes nothing
    EXPECT_EQ(m_flow->m_fadeAlpha, alpha);
    const int resets = m_shell.postResets;
    // On the way back to play the flow clears the fade, zeroes its alpha and resets the
    // post-processing parameters exactly once.
    ASSERT_TRUE(runUntil("play", 200));
    EXPECT_GT(m_flow->m_stateTime, -1.0f);
    EXPECT_FALSE(m_flow->m_fadeActive);
    EXPECT_EQ(m_flow->m_fadeAlpha, 0.0f);
    EXPECT_EQ(m_shell.postResets, resets + 1);
}

TEST_F(GameFlowTest, escapeOpensTheGameMenuWhoseCloseReturnsWithoutArrivalFade)
{
    arriveInPlay();
    // The escape flag is read and cleared by the flow, so opening the menu consumes the press.
    XKInputState::instance()->m_menuPressed = true;
    m_flow->update(kStep);
    ASSERT_TRUE(m_flow->isInState("gamemenu"));
    EXPECT_FALSE(m_shell.worldActive);
    EXPECT_FALSE(XKInputState::instance()->m_menuPressed);
    EXPECT_TRUE(m_front->has("openGameMenu"));
    m_flow->update(kStep);
    EXPECT_TRUE(m_flow->isInState("gamemenu"));
    m_front->menuClosed = true;
    m_flow->update(kStep);
    // Closing the menu returns to play with a state time of at least one second, which skips the
    // arrival fade. It also posts the settings without statistics.
    EXPECT_TRUE(m_flow->isInState("play"));
    EXPECT_TRUE(m_shell.worldActive);
    EXPECT_GE(m_flow->m_stateTime, 1.0f);
    EXPECT_TRUE(m_world.has("saveSettings plain"));
}

TEST_F(GameFlowTest, worldMapKeyAndEscapeRespectTheMapAndThePortalState)
{
    arriveInPlay();
    XKInputState& input = *XKInputState::instance();
    // Each round restarts in play. The map starts open only in the escape cases, and the map's
    // pointer timer is zeroed each time.
    struct Case {
        const char* label;
        int32_t avatarState;
        bool mapHeld; // the map points at a marker and holds itself open
        bool pressEscape;
        bool mapOpenAfter;
        const char* stateAfter;
    };
    const Case kCases[] = {
        {"Tab opens the map", kAvatarIdle, false, false, true, "play"},
        {"Tab in the portal state does nothing", kAvatarPortal, false, false, false, "play"},
        {"Escape with the map open closes it and opens the menu", kAvatarIdle, false, true, false, "gamemenu"},
        {"Escape with a map holding itself open stays in play", kAvatarIdle, true, true, true, "play"},
    };
    for (const Case& c : kCases) {
        m_flow->enterState("play");
        m_flow->m_worldMapOpen = c.pressEscape;
        m_map.m_pointerActive = c.mapHeld;
        m_map.m_pointerTime = 0.0f;
        m_avatar.m_state = c.avatarState;
        m_avatar.m_tutorialMapOpened = false;
        if (c.pressEscape)
            input.m_menuPressed = true;
        else
            input.m_mapPressed = true;
        m_flow->update(kStep);
        EXPECT_EQ(m_flow->isWorldMapShown(), c.mapOpenAfter) << c.label;
        EXPECT_EQ(m_flow->getStateName(), c.stateAfter) << c.label;
        // Only the Tab key press that opens the map marks the tutorial's map step.
        EXPECT_EQ(m_avatar.m_tutorialMapOpened, !c.pressEscape && c.mapOpenAfter)
            << c.label << ": the tutorial sees the map opened by Tab";
        // Both flags are cleared because the flow may not consume the one it ignored, and a
        // leftover press would leak into the next round.
        input.m_menuPressed = input.m_mapPressed = false;
    }
    m_map.m_pointerActive = false;
}

TEST_F(GameFlowTest, endingRunsFromTheFadeToTheMainMenuWorld)
{
    useSaveSlots();
    arriveInPlay();
    // The first call enters "pre_outro". The second call, made while the flow is already there,
    // must not keep it from reaching "outro".
    m_flow->onReachedEnd();
    ASSERT_TRUE(m_flow->isInState("pre_outro"));
    m_flow->onReachedEnd();
    ASSERT_TRUE(runUntil("outro", 200));
    EXPECT_TRUE(m_front->has("outro"));
    EXPECT_FALSE(m_shell.worldActive);
    // Finishing the outro unloads it, heads for the main-menu world and unlocks the ending's
    // achievement.
    m_flow->finishOutro();
    EXPECT_TRUE(m_world.has("unloadOutro"));
    EXPECT_TRUE(m_flow->isInState("load"));
    EXPECT_EQ(m_flow->m_entryMode, kEntryMainMenu);
    AAchievements& achievements = ASaveSlotManager::instance()->achievements();
    EXPECT_TRUE(achievements.isUnlocked(kAchievementTheOnlyWayOut));
    // The world-select table of a fresh slot has worlds that are not finished.
    EXPECT_FALSE(achievements.isUnlocked(kAchievementTheCartographer));
    m_flow->finishOutro(); // only in "outro"
    EXPECT_TRUE(m_flow->isInState("load"));

    // With every world of the table done, the second ending also unlocks the last one.
    for (AWorldSelectGroup& group : ASaveSlotManager::instance()->currentSlot()->m_worldSelect.m_groups) {
        for (AWorldSelectState& state : group.m_states) {
            state.m_finished = 1;
            state.m_explored = 1;
        }
    }
    // The flow must be in "outro" again for finishOutro to act.
    m_flow->enterState("outro");
    m_flow->finishOutro();
    EXPECT_TRUE(achievements.isUnlocked(kAchievementTheCartographer));
}

TEST_F(GameFlowTest, creditsArePushedAndPoppedBackToTheStateBefore)
{
    // enterCredits pushes the current state, and leaveCredits pops back to it.
    m_flow->enterState("gamemenu");
    m_flow->enterCredits();
    EXPECT_TRUE(m_flow->isInState("credits"));
    EXPECT_TRUE(m_front->has("credits"));
    // A non-zero state time proves that the return resets the timer rather than restoring the old
    // one.
    m_flow->m_stateTime = 3.0f;
    m_flow->leaveCredits();
    EXPECT_TRUE(m_flow->isInState("gamemenu"));
    EXPECT_EQ(m_flow->m_stateTime, 0.0f);
}

TEST_F(GameFlowTest, autosaveWaitsForTheLoaderAndStreamingWaitsForTheAutosave)
{
    useSaveSlots(2);
    arriveInPlay();
    // An arrival in play schedules both an autosave and a streaming request.
    EXPECT_TRUE(m_flow->m_autosavePending);
    EXPECT_TRUE(m_flow->m_streamPending);
    m_world.idle = false;
    run(1.0f);
    EXPECT_TRUE(m_world.saves.empty()) << "the loader is busy";
    m_world.idle = true;
    // The first update with an idle loader posts a quick save bound to slot 2, the current slot.
    m_flow->update(kStep);
    ASSERT_EQ(m_world.saves.size(), 1u);
    EXPECT_FALSE(m_world.saves[0].full);
    EXPECT_EQ(m_world.saves[0].slot, 2u);
    EXPECT_TRUE(m_flow->m_saving);
    EXPECT_FALSE(m_world.has("stream")) << "1.2 s in play";
    run(0.5f);
    // No save result is handed back here, so m_saving stays set, yet streaming is posted: it waits
    // only for the autosave to be posted.
    EXPECT_TRUE(m_world.has("stream"));
}

// [SECTION] Scene changes and arrival

TEST_F(GameFlowTest, arrivalByEveryEntryMode)
{
    useSaveSlots();
    // The slot's saved position and tutorial stage feed the saved-game arrival, and the
    // expectation "tutorialAt 2" below comes from this stage.
    ASaveSlot& slot = *ASaveSlotManager::instance()->currentSlot();
    slot.m_playState.m_positionX = 300.0f;
    slot.m_playState.m_positionY = -50.0f;
    slot.m_playState.m_tutorialRunning = 1;
    slot.m_playState.m_tutorialStage = 2;
    AWorldZone select;
    select.m_name = "world_select";
    m_world.zones["world_select"] = &select;
    m_world.segments["world_select/.1.0"] = &m_next;
    // A position whose x is NaN is not checked. The y of such cases is ignored with it.
    struct Case {
        int32_t mode;
        const char* zone;
        int32_t quickSave;
        const char* state;
        int32_t modeAfter;
        bool hidden;
        bool autosave;
        glm::vec2 position; // NaN x: not checked
    };
    const float any = std::numeric_limits<float>::quiet_NaN();
    // Default and restart arrivals land on the spawn point, and saved-game arrivals on the slot's
    // position. A saved game autosaves only when the slot's quickSave is 1. The main menu hides
    // the avatar and posts no autosave. A default arrival in the world-select zone is turned into
    // kEntryWorldSelect.
    const Case kCases[] = {
        {kEntryDefault, "meadow", 0, "play", kEntryDefault, false, true, {400.0f, 500.0f}},
        {kEntryGate, "meadow", 0, "play", kEntryGate, false, true, {any, 0.0f}},
        {kEntrySphere, "meadow", 0, "play", kEntrySphere, false, true, {any, 0.0f}},
        {kEntryRestart, "meadow", 0, "play", kEntryRestart, false, true, {400.0f, 500.0f}},
        {kEntrySubEntrance, "meadow", 0, "play", kEntrySubEntrance, false, true, {any, 0.0f}},
        {kEntrySavedGame, "meadow", 0, "play", kEntrySavedGame, false, false, {300.0f, -50.0f}},
        {kEntrySavedGame, "meadow", 1, "play", kEntrySavedGame, false, true, {300.0f, -50.0f}},
        {kEntryMainMenu, "meadow", 0, "mainmenu", kEntryMainMenu, true, false, {400.0f, 500.0f}},
        {kEntryWorldSelect, "world_select", 0, "play", kEntryWorldSelect, false, true, {any, 0.0f}},
        {kEntryDefault, "world_select", 0, "play", kEntryWorldSelect, false, true, {any, 0.0f}},
    };
    for (const Case& c : kCases) {
        const std::string label = std::to_string(c.mode) + " in " + c.zone;
        // Each round starts from "postload", with sleep on and the world inactive, so the checks
        // below see the arrival turn both around.
        m_flow->enterState("postload");
        m_flow->m_zoneName = c.zone;
        m_flow->m_sceneName = ".1.0";
        m_flow->m_entryMode = c.mode;
        // These two flags are cleared so each round reports only the autosave of its own arrival.
        m_flow->m_newGameArrival = false;
        m_flow->m_autosavePending = false;
        slot.m_quickSave = c.quickSave;
        m_shell.sleep = true;
        m_shell.worldActive = false;
        m_flow->onSceneLoaded();
        EXPECT_EQ(m_flow->getStateName(), c.state) << label;
        EXPECT_EQ(m_flow->m_entryMode, c.modeAfter) << label;
        EXPECT_EQ((m_avatar.m_flags & kObjectFlagHidden) != 0, c.hidden) << label;
        EXPECT_EQ(m_avatar.m_updateDisabled, c.hidden) << label << ": the main-menu flag goes with the hiding";
        EXPECT_EQ(m_flow->m_autosavePending, c.autosave) << label;
        EXPECT_FALSE(m_shell.sleep) << label;
        EXPECT_TRUE(m_shell.worldActive) << label;
        EXPECT_EQ(m_world.current, &m_next) << label;
        EXPECT_EQ(m_camera.getTarget(), &m_avatar) << label;
        if (!std::isnan(c.position.x)) {
            EXPECT_NEAR(m_avatar.m_position.x, c.position.x, 1.0f) << label;
            EXPECT_NEAR(m_avatar.m_position.y, c.position.y, 1.0f) << label;
        }
        if (std::string(c.state) == "play") {
            EXPECT_EQ(m_flow->m_stateTime, 0.0f) << label << ": the arrival fade starts";
        }
    }
    EXPECT_TRUE(m_front->has("tutorialAt 2"));
    m_world.segments.erase("world_select/.1.0");
}

TEST_F(GameFlowTest, savedGameArrivalRestoresTheChargeLimitClamped)
{
    useSaveSlots();
    ASaveSlot& slot = *ASaveSlotManager::instance()->currentSlot();
    struct Case {
        float stored;
        float restored;
    };
    // The stored limit is clamped to the range 1 to 5 (7 becomes 5, 0.2 becomes 1), and NaN
    // becomes 1.
    const Case kCases[] = {
        {2.4f, 2.4f},
        {7.0f, 5.0f},
        {0.2f, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f},
    };
    for (const Case& c : kCases) {
        slot.m_playState.m_chargeLimit = c.stored;
        // The avatar starts with a different maximum and an empty charge, so both values must be
        // overwritten by the arrival.
        m_avatar.m_maxStamina = 3.0f;
        m_avatar.m_stamina = 0.5f;
        // arriveInPlay sets the fields and calls onSceneLoaded, so each round first leaves "play"
        // for "postload".
        m_flow->enterState("postload");
        arriveInPlay(kEntrySavedGame);
        EXPECT_EQ(m_avatar.m_maxStamina, c.restored) << c.stored;
        EXPECT_EQ(m_avatar.m_stamina, c.restored) << c.stored << ": the charge starts full";
    }
}

TEST_F(GameFlowTest, aContinuedGameArrivesWithTheRespawnGrace)
{
    // The place a game was saved at may lie within a creature's reach (beside a
    // turtle): a continued or loaded game puts the avatar there with the grace a
    // respawn gives. The other arrivals are the player's own way into the room.
    useSaveSlots();
    ASaveSlot& slot = *ASaveSlotManager::instance()->currentSlot();
    slot.m_playState.m_positionX = 300.0f;
    slot.m_playState.m_positionY = -50.0f;
    struct Case {
        int32_t mode;
        bool grace;
    };
    const Case kCases[] = {{kEntrySavedGame, true}, {kEntryDefault, false}, {kEntryGate, false},
        {kEntrySubEntrance, false}};
    for (const Case& c : kCases) {
        // Clears any grace the previous round left on the avatar.
        m_avatar.resetState();
        m_flow->enterState("postload");
        m_flow->m_zoneName = "meadow";
        m_flow->m_sceneName = ".1.0";
        m_flow->m_entryMode = c.mode;
        m_flow->onSceneLoaded();
        ASSERT_TRUE(m_flow->isInState("play")) << c.mode;
        // While the respawn grace runs, the avatar reports itself as not active.
        EXPECT_EQ(m_avatar.isActive(), !c.grace) << c.mode;
        if (c.grace) {
            EXPECT_EQ(m_avatar.m_respawnGrace, kAvatarRespawnGrace);
            EXPECT_EQ(m_avatar.m_respawnPoint, glm::vec2(300.0f, -50.0f)) << "the grace starts where the avatar arrives";
        }
    }
}

TEST_F(GameFlowTest, arrivalWithoutAnActiveSceneQuits)
{
    // ".nowhere" has no segment. The fake's activation succeeds but leaves the current segment
    // null, and the flow quits instead of entering play.
    m_flow->m_zoneName = "meadow";
    m_flow->m_sceneName = ".nowhere";
    m_flow->onSceneLoaded();
    EXPECT_TRUE(m_shell.quit);
    EXPECT_FALSE(m_flow->isInState("play"));
}

TEST_F(GameFlowTest, loadStateAsksTheLoaderOnlyWhenItMust)
{
    struct Case {
        const char* label;
        bool loaded;
        bool idle;
        int32_t mode;
        bool expectLoadNext;
        bool expectLoadingScreen;
        const char* stateAfterReady;
    };
    // A scene that is still loaded is activated with no loader request and no loading screen. A
    // new scene waits behind the loading screen and then passes through "postload". The main-menu
    // world is requested without a loading screen and goes straight to "mainmenu".
    const Case kCases[] = {
        {"a scene still loaded arrives at once", true, true, kEntryDefault, false, false, "play"},
        {"a loaded scene with a busy loader clears its queues", true, false, kEntryDefault, false, false, "play"},
        {"a new scene shows the loading screen", false, true, kEntryDefault, true, true, "postload"},
        {"the main-menu world has no loading screen", false, true, kEntryMainMenu, true, false, "mainmenu"},
    };
    for (const Case& c : kCases) {
        m_world.log.clear();
        m_world.loaded.clear();
        if (c.loaded)
            m_world.loaded.insert("meadow/.1.0");
        m_world.idle = c.idle;
        m_world.awaitedReady = false;
        m_flow->enterState("play");
        // From play, a scene change goes through "preload" to "load". The target is set here,
        // before any update runs.
        m_flow->beginSceneChange(true);
        m_flow->m_zoneName = "meadow";
        m_flow->m_sceneName = ".1.0";
        m_flow->m_entryMode = c.mode;
        ASSERT_TRUE(runUntil("load", 10)) << c.label;
        // This single update in "load" decides whether to ask the loader.
        m_flow->update(kStep);
        EXPECT_EQ(m_world.has("loadNext meadow/.1.0"), c.expectLoadNext) << c.label;
        EXPECT_EQ(m_flow->m_loadingScreenShown, c.expectLoadingScreen) << c.label;
        EXPECT_EQ(m_shell.sleep, c.expectLoadingScreen) << c.label;
        m_world.awaitedReady = true;
        m_world.idle = true;
        m_flow->update(kStep);
        EXPECT_EQ(m_flow->getStateName(), c.stateAfterReady) << c.label;
        if (std::string(c.stateAfterReady) == "postload") {
            // "postload" lasts longer than 0.15 s, then reaches play and turns the per-frame sleep
            // off.
            run(0.15f);
            EXPECT_TRUE(m_flow->isInState("postload")) << c.label;
            ASSERT_TRUE(runUntil("play", 30)) << c.label;
            EXPECT_FALSE(m_shell.sleep) << c.label;
        }
    }
}

TEST_F(GameFlowTest, busyLoaderIsClearedOnceThenTheSceneIsRequested)
{
    m_world.idle = false;
    m_flow->enterState("load");
    m_flow->m_zoneName = "meadow";
    m_flow->m_sceneName = ".1.0";
    // Two busy updates must clear the loader's queues only once, with the loading screen already
    // up and no scene requested yet.
    m_flow->update(kStep);
    m_flow->update(kStep);
    EXPECT_EQ(std::count(m_world.log.begin(), m_world.log.end(), "clearQueues"), 1);
    EXPECT_TRUE(m_flow->m_loadingScreenShown);
    EXPECT_FALSE(m_world.has("loadNext meadow/.1.0"));
    m_world.idle = true;
    // Once the loader is idle, the scene is requested and the loader is woken.
    m_flow->update(kStep);
    EXPECT_TRUE(m_world.has("loadNext meadow/.1.0"));
    EXPECT_TRUE(m_world.has("wake"));
}

TEST_F(GameFlowTest, aSceneUnloadedBetweenTheCheckAndItsActivationIsLoadedAgain)
{
    // Seen loaded while the loader was busy, then taken out by that very loader
    // before it could be made current: the flow neither arrives in the old scene
    // nor waits for ever, but asks for the scene again.
    arriveInPlay();
    AWorldSegment* before = m_world.current;
    ASSERT_EQ(before, &m_start);
    // The scene looks loaded while the loader is busy, and the next activation will find it gone.
    m_world.loaded.insert("meadow/.1.0");
    m_world.idle = false;
    m_world.refusedActivations = 1;
    m_flow->beginSceneChange(true);
    m_flow->m_zoneName = "meadow";
    m_flow->m_sceneName = ".1.0";
    ASSERT_TRUE(runUntil("load", 10));
    // The attempt to activate is refused, and the fake also drops the scene from `loaded`, so the
    // flow stays in "load" with the old segment still current.
    m_flow->update(kStep);
    EXPECT_TRUE(m_world.has("refused meadow/.1.0"));
    EXPECT_TRUE(m_flow->isInState("load"));
    EXPECT_EQ(m_world.current, before);
    EXPECT_EQ(m_start.m_avatar, &m_avatar) << "the scene still current keeps its avatar";
    EXPECT_FALSE(m_world.has("loadNext meadow/.1.0"));
    // Another busy update asks nothing. The request follows the first idle update.
    m_flow->update(kStep);
    m_world.idle = true;
    m_flow->update(kStep);
    EXPECT_TRUE(m_world.has("loadNext meadow/.1.0"));
    m_world.awaitedReady = true;
    // The refusal removed the scene, so it is marked loaded again for the second activation.
    m_world.loaded.insert("meadow/.1.0");
    ASSERT_TRUE(runUntil("play", 60));
    EXPECT_TRUE(m_world.has("active meadow/.1.0"));
    EXPECT_EQ(m_world.current, &m_next);
    EXPECT_FALSE(m_shell.quit);
}

TEST_F(GameFlowTest, aNewGameWhoseFirstSceneIsRefusedQueuesItsWorldOnce)
{
    // The new world's first scene is taken out again before it is made current: the
    // scene is asked for again, but the world is not reset a second time.
    useSaveSlots();
    m_flow->enterState("mainmenu");
    m_flow->startNewGameInSlot(1);
    ASSERT_TRUE(m_flow->isInState("load"));
    // startNewGameInSlot picks the zone, so the key is built from the flow's own target.
    const std::string scene = m_flow->m_zoneName + "/" + m_flow->m_sceneName;
    // Mapping the target to a segment lets the second activation succeed.
    m_world.segments[scene] = &m_start;
    m_world.awaitedReady = true;
    m_world.loaded.insert(scene);
    m_world.refusedActivations = 1;
    ASSERT_TRUE(runUntil("play", 600));
    EXPECT_TRUE(m_world.has("refused " + scene));
    EXPECT_TRUE(m_world.has("active " + scene));
    // The world is reset once, while the scene is requested twice.
    EXPECT_EQ(std::count(m_world.log.begin(), m_world.log.end(), "resetWorld new " + m_flow->m_zoneName), 1);
    EXPECT_EQ(std::count(m_world.log.begin(), m_world.log.end(), "loadNext " + scene), 2) << "asked for again";
}

TEST_F(GameFlowTest, preloadWaitsFourUpdatesAndForARunningSave)
{
    m_flow->enterState("play");
    m_flow->beginSceneChange(true);
    // A save in progress holds "preload" beyond its four updates.
    m_flow->m_saving = true;
    for (int i = 0; i < 3; ++i) {
        m_flow->update(kStep);
        EXPECT_TRUE(m_flow->isInState("preload")) << i;
    }
    m_flow->update(kStep);
    EXPECT_TRUE(m_flow->isInState("preload")) << "a save runs";
    m_flow->m_saving = false;
    m_flow->update(kStep);
    EXPECT_TRUE(m_flow->isInState("load"));
    // With an empty scene name, "load" goes straight back to play.
    m_flow->m_sceneName.clear();
    m_flow->update(kStep);
    EXPECT_TRUE(m_flow->isInState("play")) << "an empty target scene";
}

TEST_F(GameFlowTest, exitsFillInTheirTargetAndOnlyWorkInPlay)
{
    arriveInPlay();
    AGate gate;
    gate.m_destScene = ".1.0";
    gate.m_destGate = "g2";
    gate.m_segment = &m_start;
    m_flow->enterState("gamemenu");
    // Outside play a gate is ignored.
    m_flow->onGateExit(&gate);
    EXPECT_TRUE(m_flow->isInState("gamemenu")) << "exits only work in play";

    m_flow->enterState("play");
    m_flow->onGateExit(&gate);
    // The gate's destination, gate name and the gate itself are recorded, and the world is made
    // inactive for the change.
    EXPECT_TRUE(m_flow->isInState("preload"));
    EXPECT_EQ(m_flow->m_entryMode, kEntryGate);
    EXPECT_EQ(m_flow->m_sceneName, ".1.0");
    EXPECT_EQ(m_flow->m_gateName, "g2");
    EXPECT_EQ(m_flow->m_exitGate, &gate);
    EXPECT_FALSE(m_shell.worldActive);

    m_flow->enterState("play");
    gate.m_destScene.clear();
    // An empty destination scene falls back to the current scene, ".start".
    m_flow->onGateExit(&gate);
    EXPECT_EQ(m_flow->m_sceneName, ".start") << "an empty destination is the current scene";

    // Room exits: the grid names the scene, or the current scene is used.
    struct Case {
        const char* exitScene;
        const char* sceneAfter;
        const char* entranceAfter;
    };
    // A non-empty grid answer gives its scene and entrance. An empty answer makes the fake lookup
    // fail, which keeps ".start" with no entrance. The zone comes from the current zone in both
    // cases.
    for (const Case& c : {Case{".1.0", ".1.0", "west"}, Case{"", ".start", ""}}) {
        m_flow->enterState("play");
        m_world.exitScene = c.exitScene;
        m_world.exitEntrance = "west";
        AEntrance exit;
        exit.init("east");
        m_flow->onRoomExit(&exit);
        EXPECT_EQ(m_flow->m_entryMode, kEntryDefault);
        EXPECT_EQ(m_flow->m_sceneName, c.sceneAfter);
        EXPECT_EQ(m_flow->m_entranceName, c.entranceAfter);
        EXPECT_EQ(m_flow->m_zoneName, "meadow");
        EXPECT_TRUE(m_world.has("byExit east"));
    }
    // The first room exit marks its target scene as visited.
    EXPECT_TRUE(m_world.has("visited meadow/.1.0"));
}

TEST_F(GameFlowTest, spheresLeadWithinTheZoneOrBackBesideTheSphereLastUsedElsewhere)
{
    arriveInPlay();
    AWorldZone forest;
    forest.m_name = "forest";
    // The forest's generator remembers the last sphere used there, and the flow returns beside it
    // only when the forest zone is registered.
    forest.getGenerator().m_lastSphereScene = ".2.2";
    forest.getGenerator().m_lastSphereName = "s7";
    struct Case {
        const char* label;
        int32_t kind;
        const char* destZone;
        const char* destScene;
        bool forestLoaded;
        const char* stateAfter;
        int32_t mode;
        const char* sceneAfter;
        const char* sphereAfter;
    };
    // Without a destination zone the flow stays in play. Kind 3 leads to the linked sphere, and
    // another kind in the same zone restarts the scene. Another registered zone returns to its
    // last sphere's scene and name. An unregistered zone falls back to a default entry at
    // ".start".
    const Case kCases[] = {
        {"no destination", 1, "", ".1.0", false, "play", kEntryDefault, ".start", ""},
        {"small sphere", 3, "meadow", ".1.0", false, "preload", kEntrySphere, ".1.0", "twin"},
        {"other sphere in the zone", 1, "meadow", ".1.0", false, "preload", kEntryRestart, ".1.0", ""},
        {"another zone", 1, "forest", ".start", true, "preload", kEntrySphere, ".2.2", "s7"},
        {"another zone not loaded", 1, "forest", ".start", false, "preload", kEntryDefault, ".start", ""},
    };
    for (const Case& c : kCases) {
        m_flow->enterState("play");
        m_flow->m_zoneName = "meadow";
        m_flow->m_sceneName = ".start";
        // Registering or erasing the zone is what decides whether the flow can find the forest's
        // generator.
        if (c.forestLoaded)
            m_world.zones["forest"] = &forest;
        else
            m_world.zones.erase("forest");
        ASphere3d sphere;
        sphere.m_segment = &m_start;
        sphere.m_kind = c.kind;
        sphere.m_destZone = c.destZone;
        sphere.m_destScene = c.destScene;
        sphere.m_linkedSphere = "twin";
        m_flow->setSphereActivated(&sphere);
        EXPECT_EQ(m_flow->getStateName(), c.stateAfter) << c.label;
        EXPECT_EQ(m_flow->m_entryMode, c.mode) << c.label;
        EXPECT_EQ(m_flow->m_sceneName, c.sceneAfter) << c.label;
        EXPECT_EQ(m_flow->m_sphereTarget, c.sphereAfter) << c.label;
    }
    // The local zone goes out of scope at the end of the test, so its entry is removed.
    m_world.zones.erase("forest");
}

TEST_F(GameFlowTest, restartOfAZoneGeneratesItAnewThenEntersItsStart)
{
    arriveInPlay();
    m_flow->enterState("play");
    // A restart asked for from play is ignored.
    m_flow->requestRestartWorld();
    EXPECT_TRUE(m_flow->isInState("play")) << "only from the game menu";
    m_flow->enterState("gamemenu");
    // With the loader busy, the restart waits behind the loading screen and posts no new world.
    m_world.idle = false;
    m_flow->requestRestartWorld();
    ASSERT_TRUE(m_flow->isInState("restart_world"));
    EXPECT_TRUE(m_flow->m_loadingScreenShown);
    m_flow->update(kStep);
    EXPECT_FALSE(m_world.has("newWorld"));
    m_world.idle = true;
    m_flow->update(kStep);
    EXPECT_TRUE(m_world.has("newWorld"));
    // After the new world is posted, a busy loader keeps the flow in "restart_world". The next
    // idle update sends it to the zone's start with kEntryRestart.
    m_world.idle = false;
    m_flow->update(kStep);
    EXPECT_TRUE(m_flow->isInState("restart_world"));
    m_world.idle = true;
    m_flow->update(kStep);
    EXPECT_TRUE(m_flow->isInState("preload"));
    EXPECT_EQ(m_flow->m_entryMode, kEntryRestart);
    EXPECT_EQ(m_flow->m_sceneName, ".start");
    EXPECT_EQ(m_flow->m_zoneName, "meadow");

    AWorldZone select;
    select.m_name = "world_select";
    // In the world-select zone the restart is refused and only the menu is closed.
    m_world.zone = &select;
    m_flow->enterState("gamemenu");
    m_flow->requestRestartWorld();
    EXPECT_TRUE(m_flow->isInState("gamemenu"));
    EXPECT_TRUE(m_front->has("closeMenu"));
    m_world.zone = &m_zone;
}

TEST_F(GameFlowTest, newGameInASlotRebuildsTheWorldFromTheEmptiedSlot)
{
    // The pattern sets remember the game before: the new game starts without it.
    XKServiceScope<APatternMgr> patterns;
    // One group with one layout at a single location gives the stone set something to draw and
    // remember.
    auto group = std::make_unique<APatternGroup>("only");
    auto layout = std::make_unique<APatternLayout>();
    layout->addLocation("a", {0.0f, 0.0f}, 1);
    group->addLayout(std::move(layout));
    patterns->stoneSet().addGroup(std::move(group));
    XKRandom random(1);
    // Drawing a layout records the group in the usage map, which the new game must then clear.
    ASSERT_TRUE(patterns->getStoneLayout(0, 1, random).has_value());
    ASSERT_FALSE(patterns->stoneSet().getUsage().patternGroupMap.empty());
    useSaveSlots();
    ASaveSlotManager::instance()->getSlot(3)->m_hasData = true;
    m_flow->enterState("mainmenu");
    // The new game selects slot 3 and empties it, even though the slot held data.
    m_flow->startNewGameInSlot(3);
    EXPECT_EQ(ASaveSlotManager::instance()->currentSlot(), ASaveSlotManager::instance()->getSlot(3));
    EXPECT_FALSE(ASaveSlotManager::instance()->currentSlot()->m_hasData);
    ASSERT_TRUE(m_flow->isInState("load"));
    EXPECT_EQ(m_flow->m_sceneName, ".start");
    EXPECT_FALSE(m_flow->m_zoneName.empty());
    m_flow->update(kStep);
    EXPECT_TRUE(m_world.has("resetWorld new " + m_flow->m_zoneName));
    EXPECT_TRUE(m_world.has("loadNext " + m_flow->m_zoneName + "/.start"));
    // After the first update the usage map is empty, and the group is back in the bag.
    EXPECT_TRUE(patterns->stoneSet().getUsage().patternGroupMap.empty());
    EXPECT_EQ(patterns->stoneSet().getUsage().groupBag.size(), 1u);
}

TEST_F(GameFlowTest, newGameInASlotWaitsBehindTheSavingScreenWhileTheLoaderWorks)
{
    struct Case {
        const char* label;
        bool autosave; // an autosave of the slot is in flight; else the loader streams
    };
    for (const Case& c : {Case{"autosave in flight", true}, Case{"the loader streams", false}}) {
        useSaveSlots(2);
        m_world.saves.clear();
        ASaveSlot& slot = *ASaveSlotManager::instance()->getSlot(2);
        slot.m_hasData = true;
        // The game id is copied now, because the slot is replaced later and a reference would see
        // the new one.
        const std::string gameId = slot.m_gameId;
        arriveInPlay();
        // In one case, 0.25 s in play posts the autosave. In the other, the autosave is cancelled
        // so the loader alone is busy.
        if (c.autosave)
            run(0.25f);
        else
            m_flow->m_autosavePending = false;
        ASSERT_EQ(m_world.saves.size(), c.autosave ? 1u : 0u) << c.label;
        m_world.idle = false;
        m_flow->enterState("gamemenu");
        // With the loader busy, the new game first enters the saving screen.
        m_flow->startNewGameInSlot(2);
        EXPECT_TRUE(m_flow->isInState("save_game")) << c.label;
        if (c.autosave)
            finishSave(m_world.saves[0].tag);
        run(1.0f);
        // The slot keeps its old game while the loader works, even after the autosave's result has
        // arrived.
        EXPECT_EQ(ASaveSlotManager::instance()->getSlot(2)->m_gameId, gameId) << c.label << ": not while it works";
        m_world.idle = true;
        EXPECT_TRUE(runUntil("load", 10)) << c.label;
        const ASaveSlot& emptied = *ASaveSlotManager::instance()->currentSlot();
        EXPECT_EQ(&emptied, ASaveSlotManager::instance()->getSlot(2)) << c.label;
        EXPECT_NE(emptied.m_gameId, gameId) << c.label;
        EXPECT_FALSE(emptied.m_hasData) << c.label;
        EXPECT_EQ(m_flow->getStateMachine()->getReturnStackDepth(), 0u) << c.label << ": the saving screen was popped";
        // Dropping the slots here lets the next round's useSaveSlots start from fresh slots.
        m_slots.reset();
    }
}

// [SECTION] Saving, quitting, slot switches

TEST_F(GameFlowTest, quitInPlaySavesFirstAndWaitsForItsOwnSaveAndAnIdleLoader)
{
    useSaveSlots(2);
    arriveInPlay();
    run(0.25f); // the autosave is posted
    ASSERT_EQ(m_world.saves.size(), 1u);
    // The autosave's tag is kept to prove that the quit save gets a tag of its own and that the
    // autosave's result does not release the quit.
    const uint32_t autosaveTag = m_world.saves[0].tag;
    m_flow->requestQuit();
    ASSERT_TRUE(m_flow->isInState("save_game"));
    ASSERT_EQ(m_world.saves.size(), 2u);
    EXPECT_TRUE(m_world.saves[1].full);
    EXPECT_EQ(m_world.saves[1].slot, 2u);
    EXPECT_NE(m_world.saves[1].tag, autosaveTag);
    EXPECT_TRUE(m_world.has("saveSettings stats"));
    // The save screen was pushed on the return stack, so the depth shows whether a second request
    // pushes again.
    const size_t depth = m_flow->getStateMachine()->getReturnStackDepth();
    m_flow->requestQuit(); // a second request does not push again
    EXPECT_EQ(m_flow->getStateMachine()->getReturnStackDepth(), depth);

    finishSave(autosaveTag); // the autosave's result releases nothing
    run(1.0f);
    EXPECT_FALSE(m_shell.quit);
    EXPECT_TRUE(m_flow->m_saving);
    // Even with its own save done, the quit waits for an idle loader.
    m_world.idle = false;
    finishSave(m_world.saves.back().tag);
    run(1.0f);
    EXPECT_FALSE(m_shell.quit) << "the loader still works";
    m_world.idle = true;
    m_flow->update(kStep);
    EXPECT_TRUE(m_shell.quit);
}

TEST_F(GameFlowTest, savingScreenShowsAtLeastThreeQuartersOfASecond)
{
    useSaveSlots();
    arriveInPlay();
    // No autosave runs, so the last posted save is the quit's full save.
    m_flow->m_autosavePending = false;
    m_flow->requestQuit();
    finishSave(m_world.saves.back().tag);
    // The result arrives at once. At about 0.7 s the saving screen is still up, and by about 0.8 s
    // the game has quit.
    run(0.7f);
    EXPECT_FALSE(m_shell.quit);
    run(0.1f);
    EXPECT_TRUE(m_shell.quit);
}

TEST_F(GameFlowTest, slotSwitchWritesTheSlotItWasPostedForThenLoadsTheNewOne)
{
    struct Case {
        const char* label;
        bool saveFirst;
        int32_t target;
    };
    // The first two cases post a full save to slot 2 before switching, one to another slot and one
    // to the same slot. The third posts nothing new, so the in-flight autosave is the last save.
    for (const Case& c : {Case{"save first", true, 3}, Case{"same slot, save first", true, 2},
             Case{"autosave in flight, no save", false, 4}}) {
        useSaveSlots(2);
        m_world.saves.clear();
        m_world.log.clear();
        arriveInPlay();
        run(0.25f); // autosave of slot 2 posted
        ASSERT_EQ(m_world.saves.size(), 1u) << c.label;
        m_flow->enterState("gamemenu");
        m_flow->switchSlot(c.target, c.saveFirst);
        ASSERT_TRUE(m_flow->isInState("save_game")) << c.label;
        // Every save stays bound to slot 2, the slot that was current when it was posted, and the
        // switch leaves slot 2 current until the saving is done.
        for (const FakeWorld::Save& save : m_world.saves)
            EXPECT_EQ(save.slot, 2u) << c.label << ": bound when posted";
        EXPECT_EQ(ASaveSlotManager::instance()->currentSlot(), ASaveSlotManager::instance()->getSlot(2)) << c.label;
        if (c.saveFirst) {
            // With a save of its own pending, the autosave's result alone keeps the flow in
            // "save_game".
            finishSave(m_world.saves[0].tag); // the autosave's
            run(1.0f);
            EXPECT_TRUE(m_flow->isInState("save_game")) << c.label;
        }
        // In the third case the last save is the autosave, so its result is the one that releases
        // the switch.
        finishSave(m_world.saves.back().tag);
        EXPECT_TRUE(runUntil("load_game", 120)) << c.label;
        EXPECT_EQ(ASaveSlotManager::instance()->currentSlot(), ASaveSlotManager::instance()->getSlot(c.target))
            << c.label;
        EXPECT_TRUE(m_world.has("loadGame")) << c.label;
        EXPECT_FALSE(m_shell.quit) << c.label;
        m_slots.reset();
    }
}

TEST_F(GameFlowTest, aQuitThatSavesNothingWaitsForAnAutosaveThenWritesTheFiles)
{
    useSaveSlots();
    arriveInPlay();
    run(0.25f);
    ASSERT_EQ(m_world.saves.size(), 1u);
    const std::string settings = ASaveSlotManager::instance()->getSettingsPath();
    // The settings file is removed, so its presence afterwards shows that the quit wrote it.
    std::filesystem::remove(settings);
    // The ending has begun behind the arrival's autosave: a quit there saves nothing.
    m_flow->enterState("outro");
    m_flow->requestQuit();
    EXPECT_FALSE(m_flow->isInState("save_game"));
    // The quit waits for the autosave's result before it ends the game.
    m_flow->update(kStep);
    EXPECT_FALSE(m_shell.quit) << "the autosave is still on the loader";
    finishSave(m_world.saves[0].tag);
    m_flow->update(kStep);
    EXPECT_TRUE(m_shell.quit);
    EXPECT_TRUE(std::filesystem::exists(settings));
    EXPECT_TRUE(std::filesystem::exists(ASaveSlotManager::instance()->achievements().getFilePath()));
}

TEST_F(GameFlowTest, quitInTheFrontEndQuitsAtOnce)
{
    useSaveSlots();
    for (const char* state : {"init", "intro", "mainmenu", "load_game", "outro"}) {
        m_shell.quit = false;
        // A current segment and zone are set each round, so any state could save if it chose to.
        // The empty save list shows that none does.
        m_world.current = &m_start;
        m_world.zone = &m_zone;
        m_flow->m_zoneName = "meadow";
        m_flow->enterState(state);
        m_flow->requestQuit();
        EXPECT_TRUE(m_shell.quit) << state;
        EXPECT_TRUE(m_world.saves.empty()) << state;
    }
}

TEST_F(GameFlowTest, failedSavesShowAMessageAndTheThirdEndsTheGameAfterIt)
{
    useSaveSlots();
    arriveInPlay();
    m_flow->m_autosavePending = false;
    XKInputState& input = *XKInputState::instance();
    // Each round posts a full quit save and hands back a failure. The flow shows a message and
    // counts the failures: 1, 2, 3.
    for (int failure = 1; failure <= 3; ++failure) {
        m_flow->requestQuit();
        ASSERT_TRUE(m_flow->isInState("save_game")) << failure;
        finishSave(m_world.saves.back().tag, false);
        m_flow->update(kStep);
        ASSERT_TRUE(m_flow->isInState("message")) << failure;
        EXPECT_EQ(m_flow->m_saveFailures, static_cast<uint32_t>(failure));
        input.m_actionPressed = true; // held from the start: dismisses at the first allowed moment
        // The message holds for 2 s. The first two failures then return to play, and the third
        // ends the game.
        run(1.9f);
        EXPECT_TRUE(m_flow->isInState("message")) << failure << ": not within 2 s";
        run(0.2f);
        if (failure < 3) {
            EXPECT_TRUE(m_flow->isInState("play")) << failure;
            EXPECT_FALSE(m_shell.quit) << failure;
        } else {
            EXPECT_TRUE(m_shell.quit);
        }
        EXPECT_FALSE(input.m_actionPressed) << "the press is consumed";
    }
}

TEST_F(GameFlowTest, corruptSlotRecoversToTheMainMenuWorld)
{
    useSaveSlots();
    // An incomplete current slot counts as corrupted when the main menu over the title closes.
    ASaveSlotManager::instance()->currentSlot()->m_incomplete = true;
    m_flow->enterState("mainmenu");
    m_flow->m_menuOverTitle = true;
    m_front->menuClosed = true;
    m_flow->update(kStep);
    ASSERT_TRUE(m_flow->isInState("message"));
    EXPECT_EQ(m_flow->m_message, "Save-game file is corrupted!");
    // A held back press dismisses the message once the 2 s have passed, and "recover" then loads
    // the main-menu world.
    XKInputState::instance()->m_backPressed = true;
    run(2.1f);
    // "recover" ran: back to the main-menu world.
    EXPECT_TRUE(m_flow->isInState("load"));
    EXPECT_EQ(m_flow->m_entryMode, kEntryMainMenu);
}

// A scene that the loader cannot load ends the wait: a room of the game goes back
// to the title with a message, the title's own world ends the game with the box.
TEST_F(GameFlowTest, sceneThatCannotBeLoadedEndsTheWait)
{
    struct Case {
        const char* zone;
        int32_t mode;
        const char* stateAfter;
        const char* boxTitle;
    };
    // A room of the game, whether entered normally or from a saved game, shows a message. The
    // main-menu zone ends the game with the damaged-data box and stays in "load".
    const Case kCases[] = {
        {"meadow", kEntryDefault, "message", ""},
        {"meadow", kEntrySavedGame, "message", ""},
        {kMainMenuZone, kEntryMainMenu, "load", kDataDamagedTitle},
    };
    for (const Case& c : kCases) {
        m_shell.quit = false;
        m_shell.endedWith.clear();
        m_world.awaitedReady = false;
        m_world.awaitedFailed = false;
        m_flow->enterState("play");
        m_flow->beginSceneChange(true);
        m_flow->m_zoneName = c.zone;
        m_flow->m_sceneName = ".1.0";
        m_flow->m_entryMode = c.mode;
        ASSERT_TRUE(runUntil("load", 10)) << c.zone;
        m_flow->update(kStep);
        ASSERT_TRUE(m_world.has(std::string("loadNext ") + c.zone + "/.1.0")) << c.zone;
        run(1.0f);
        // As long as the loader neither succeeds nor fails, the flow keeps waiting.
        EXPECT_TRUE(m_flow->isInState("load")) << "still waiting for the loader: " << c.zone;
        m_world.awaitedFailed = true;
        m_flow->update(kStep);
        EXPECT_EQ(m_flow->getStateName(), c.stateAfter) << c.zone;
        EXPECT_EQ(m_shell.endedWith, c.boxTitle) << c.zone;
        // The quit flag is expected exactly when the box's title is not empty.
        EXPECT_EQ(m_shell.quit, c.boxTitle[0] != '\0') << c.zone;
        EXPECT_FALSE(m_shell.sleep) << c.zone;
        if (std::string(c.stateAfter) != "message")
            continue;
        EXPECT_EQ(m_flow->m_message, kSceneLoadFailedKey) << "no text table here: the key is shown";
        XKInputState::instance()->m_backPressed = true;
        run(2.1f);
        // "recover" ran: back to the main-menu world.
        EXPECT_TRUE(m_flow->isInState("load")) << c.zone;
        EXPECT_EQ(m_flow->m_entryMode, kEntryMainMenu) << c.zone;
        EXPECT_EQ(m_flow->m_zoneName, kMainMenuZone) << c.zone;
    }
}

TEST_F(GameFlowTest, saveResultsHandedOverFromAnotherThreadReachTheMainThread)
{
    useSaveSlots();
    arriveInPlay();
    m_flow->m_autosavePending = false;
    m_flow->requestQuit();
    const uint32_t tag = m_world.saves.back().tag;
    std::atomic<bool> done{false};
    // Twenty results with tags that the flow is not waiting for arrive first, then the one for the
    // quit. They come from a second thread while the main thread keeps updating.
    std::thread loader([&] {
        // Stale results first, then the one the flow waits for.
        for (uint32_t stale = 1000; stale < 1020; ++stale)
            m_flow->onSaveGameResult(ASaveResult{stale, 1, true});
        m_flow->onSaveGameResult(ASaveResult{tag, 1, true});
        done = true;
    });
    // Updates until the game quits, or for over 100 iterations after the thread is done.
    for (int i = 0; i < 2000 && !m_shell.quit; ++i) {
        m_flow->update(kStep);
        if (done && i > 100)
            break;
    }
    loader.join();
    // The extra second covers the saving screen's minimum time before the final check.
    run(1.0f);
    EXPECT_TRUE(m_shell.quit);
}

TEST_F(GameFlowTest, variantSwitchWaitsForTheLoaderWithResponsiveFrames)
{
    useSaveSlots();
    arriveInPlay();
    ASaveSlot& slot = *ASaveSlotManager::instance()->currentSlot();
    const int32_t before = slot.m_playState.m_avatarVariant;
    // The loader is busy, and the hook makes it idle on the second wait frame. The blocking switch
    // must therefore present exactly two frames.
    m_world.idle = false;
    int frames = 0;
    m_shell.onWaitFrame = [&] {
        if (++frames == 2)
            m_world.idle = true;
    };
    m_flow->switchWorldVariant(glm::vec2(120.0f, -80.0f));
    EXPECT_EQ(m_shell.waitFrames, 2);
    // The avatar variant changes, its effects are preloaded, and the avatar is moved to the given
    // position.
    EXPECT_NE(slot.m_playState.m_avatarVariant, before);
    EXPECT_TRUE(m_world.has("preload " + std::to_string(slot.m_playState.m_avatarVariant)));
    EXPECT_FLOAT_EQ(m_avatar.m_position.x, 120.0f);
    EXPECT_FLOAT_EQ(m_avatar.m_position.y, -80.0f);
}

TEST_F(GameFlowTest, thirdPyramidPointsTheMapAndTheCountStartsAgain)
{
    useSaveSlots();
    arriveInPlay();
    ASaveSlot& slot = *ASaveSlotManager::instance()->currentSlot();
    for (int i = 1; i <= 2; ++i) {
        // A null pyramid is accepted. The count goes to 1, then 2, and the third activation resets
        // it to 0.
        m_flow->onPyramidActivated(nullptr);
        EXPECT_EQ(slot.m_playState.m_pyramidCount, i);
    }
    m_flow->onPyramidActivated(nullptr);
    EXPECT_EQ(slot.m_playState.m_pyramidCount, 0);
}

TEST_F(GameFlowTest, aSlotsWorldLoadedOrRebuiltRefreshesTheStorytellersTexts)
{
    useSaveSlots();
    ASaveSlot& slot = *ASaveSlotManager::instance()->currentSlot();
    const std::string root = rhetortest::freshDataRoot();
    // Eight texts are written for the type, and the slot marks one of them as solved.
    rhetortest::writeTexts(root, "en", rhetortest::blockOf("Deer", "d", 8));
    const XKServiceScope<ARhetorTextDatabase> texts("en", root); // follows the current slot
    slot.markTextSolved("d2");
    struct Case {
        const char* name;
        std::function<void()> load;
    };
    const Case kCases[] = {
        {"loading the slot's world", [this] { m_flow->loadSlotWorld(); }},
        {"building it again for a new game", [this] { m_flow->reloadWorldFromSlot(true); }},
    };
    for (const Case& c : kCases) {
        // Every text held, as the storytellers of the world before left them.
        for (const ARhetorText* text : texts->getTexts(kRhetorTypeDeer))
            texts->takeTextById(kRhetorTypeDeer, text->id);
        ASSERT_TRUE(texts->getFreeList(kRhetorTypeDeer).empty()) << c.name;
        c.load();
        // Of the eight texts, the solved one stays out: seven are free and one is counted as
        // solved.
        EXPECT_EQ(texts->getFreeList(kRhetorTypeDeer).size(), 7u) << c.name << ": all but the one told";
        EXPECT_EQ(texts->getSolvedCount(kRhetorTypeDeer), 1u) << c.name;
    }
}

// A new game draws one word r of the global generator and starts at ".start" of the
// first world of the world-select table's row r mod 3 + 1. Over the table the data
// set ships, each of the three rows starts a game in a world of its own, and never
// in a special world (the vision of the fourth row).
TEST_F(GameFlowTest, aNewGameStartsInTheFirstWorldOfTheRowItDrawsFromTheShippedTable)
{
    ASaveSlotEnvironment environment = savefixtures::makeEnvironment(m_folder);
    // Unlike useSaveSlots, the fixture's world-list path is emptied here.
    environment.m_worldListFile.clear();
    m_slots = std::make_unique<XKServiceScope<ASaveSlotManager>>(environment);
    (*m_slots)->loadAllSlots();
    (*m_slots)->selectSlot(1);
    const AWorldSelect& table = ASaveSlotManager::instance()->currentSlot()->m_worldSelect;
    ASSERT_GE(table.m_groups.size(), 3u);

    fixtures::clearErrorLog();
    XKRandom& random = globalRandom();
    // The outer push saves the generator's state. The pop after the loop restores it for other
    // tests.
    random.pushState(); // every draw below is undone at the end
    std::set<std::string> started;
    // Stops early once three distinct zones have been seen, and tries at most 32 seeds.
    for (uint32_t seed = 1; seed <= 32 && started.size() < 3; ++seed) {
        random.seed(seed);
        // The word is drawn on a saved state and then popped, so startNewGame draws the same word.
        // For example, a word of 7 gives 7 mod 3 + 1, which is row 2.
        random.pushState();
        const int32_t row = static_cast<int32_t>(random.nextUInt32() % 3u) + 1;
        random.popState();
        m_flow->enterState("mainmenu");
        m_flow->startNewGame(false);
        SCOPED_TRACE(seed);
        EXPECT_TRUE(m_flow->isInState("load"));
        EXPECT_EQ(m_flow->m_sceneName, ".start");
        EXPECT_EQ(m_flow->m_zoneName, table.getEntryName(row, 1)) << "row " << row;
        EXPECT_FALSE(isSpecialWorld(m_flow->m_zoneName)) << m_flow->m_zoneName;
        started.insert(m_flow->m_zoneName);
    }
    random.popState();
    EXPECT_EQ(started.size(), 3u) << "each row starts in a world of its own";
    // No new game starts in the first world of row 4.
    EXPECT_EQ(started.count(table.getEntryName(4, 1)), 0u);
    EXPECT_EQ(fixtures::countInErrorLog("World select failed"), 0);
}
