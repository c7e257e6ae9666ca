// A save of the running game from end to end, over the real world manager and its
// loader thread and real save slots in a private folder: the game flow takes what
// the save needs of the avatar, the sun, the tutorial and the current scene when it
// posts the save, the loader writes exactly that into the slot file while the main
// thread goes on changing those objects, and loading the slot brings the values back
// where the flow restores them (sun angle, tutorial hint, charge limit, the scene's
// remembered entrance and sub-entrance, the position). The slot's progress (pyramid
// count, world-select table) is written as it was when the save was posted, and a
// new game in the slot waits for a save that is writing it. A game continued from
// its slot and quit from play is saved whatever the player did, so it comes back as
// it was left.
#include "gameflow/game_flow.h"
#include "gameflow/support/quiet_front_end.h"

#include "objects/avatar.h"
#include "objects/entrance.h"
#include "objects/object_toggle.h"
#include "patterns/complex_pattern.h"
#include "patterns/pattern_stones.h"
#include "scenery/plant.h"
#include "scenery/gate.h"
#include "scenery/scene_effects.h"
#include "scenery/sub_entrance.h"
#include "segment/camera_controller.h"
#include "segment/world_segment.h"
#include "streaming/save_slot.h"
#include "streaming/save_slot_fixtures.h"
#include "streaming/save_slot_manager.h"
#include "streaming/support/loader_fixture.h"
#include "streaming/world_manager.h"

#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr float kStep = 1.0f / 60.0f;

// Every scene the loader makes stands in a 8000-unit square with two start points,
// the entrance "west", the sub-entrance linked "cave" and the gate "g_east", so that
// a save can remember them and a load can find them again.
constexpr glm::vec2 kWestStart{-700.0f, 0.0f};
constexpr glm::vec2 kEastStart{600.0f, 0.0f};

void furnish(AWorldSegment& segment)
{
    segment.setRect(glm::vec4(-4000.0f, -4000.0f, 4000.0f, 4000.0f));
    segment.addSpawnPointKind1(kWestStart);
    segment.addSpawnPointKind1(kEastStart);
    auto* entrance = new AEntrance();
    entrance->setLinkName("west");
    entrance->setDirection({-1.0f, 0.0f});
    entrance->setPosition({-900.0f, 0.0f, 0.0f});
    segment.addEntrance(entrance);
    auto* subEntrance = new ASubEntrance();
    subEntrance->m_classId = ASubEntrance::kClassId;
    subEntrance->m_agot = kAgotStatic;
    subEntrance->setName("hole");
    subEntrance->setLinkName("cave");
    subEntrance->setPosition({700.0f, 100.0f, 0.0f});
    segment.addObject(subEntrance, true);
    segment.addSubEntrance(subEntrance);
    auto* gate = new AGate();
    gate->m_classId = AGate::kClassId;
    gate->m_agot = kAgotStatic;
    gate->setName("g_east");
    gate->m_destScene = ".1.0";
    gate->m_destGate = "g_back";
    gate->setPosition({900.0f, 900.0f, 0.0f});
    segment.addObject(gate, true);
    segment.addGate(gate, false);
    // A figure of stones with one node to light, not solved.
    auto* figure = new APatternStones();
    figure->m_classId = APatternStones::kClassId;
    figure->m_typeId = kTypeIdPattern;
    figure->m_agot = kAgotStatic;
    figure->setName("figure");
    figure->setPosition({200.0f, -300.0f, 0.0f});
    figure->m_nodes.push_back({1, 200.0f, -300.0f});
    segment.addObject(figure, true);
    // A fern that a kick can take down, a tree ring that a simple figure toggles,
    // and a large figure of two edges, none drawn.
    auto* fern = new APlant();
    fern->m_agot = kAgotStatic;
    fern->setName("fern");
    fern->setPosition({-300.0f, 400.0f, 0.0f});
    segment.addObject(fern, true);
    auto* ring = new AObjectToggle();
    ring->m_classId = AObjectToggle::kClassId;
    ring->m_typeId = AObjectToggle::kTypeId;
    ring->m_agot = kAgotStatic;
    ring->setName("ring");
    ring->setPosition({500.0f, -500.0f, 0.0f});
    segment.addObject(ring, true);
    auto* large = new AComplexPattern();
    large->m_classId = AComplexPattern::kClassId;
    large->m_typeId = AComplexPattern::kTypeId;
    large->m_agot = kAgotStatic;
    large->setName("large");
    large->setPosition({-500.0f, -500.0f, 0.0f});
    large->m_edges = {{0, 1, false}, {1, 2, false}};
    segment.addObject(large, true);
}

// The recording backend with the game's own slot save and slot load; zones come
// back from their caches as the row of rooms, and every scene is furnished.
class SaveBackend final : public loaderfix::RecordingBackend {
public:
    AWorldSegment* readSceneCache(const std::string& zone, const std::string& scene,
        const std::string& levelFile) override
    {
        AWorldSegment* segment = RecordingBackend::readSceneCache(zone, scene, levelFile);
        if (segment != nullptr)
            furnish(*segment);
        return segment;
    }
    AWorldSegment* buildScene(const SceneRequest& request, AWorldZone* zone) override
    {
        AWorldSegment* segment = RecordingBackend::buildScene(request, zone);
        if (segment != nullptr)
            furnish(*segment);
        return segment;
    }
    bool readZoneCaches(AWorldZone& zone) override
    {
        loaderfix::makeRowZone(zone);
        return true;
    }
    bool saveSlot(AWorldManager& manager, bool full, uint32_t slotNumber, const ASaveSnapshot& snapshot) override
    {
        return ALoaderBackend::saveSlot(manager, full, slotNumber, snapshot);
    }
    void loadGame(AWorldManager& manager) override { ALoaderBackend::loadGame(manager); }
};

class SunHost final : public ASceneEffectsHost {
public:
    float getSunAngle() const override { return sun; }
    void setSunAngle(float radians) override { sun = radians; }
    void setHsvGrade(float, float, float) override {}
    void setHueBlend(const Color&, float, float, float) override {}
    void setBlurAmount(float) override {}
    void resetPostEffects() override {}
    void snapCameraToAvatar() override {}
    void setCameraMode(int32_t) override {}

    float sun = 0.0f;
};

class Shell final : public AGameFlowShell {
public:
    void setQuitFlag() override {}
    void setSleepEachFrame(bool) override {}
    bool isWorldActive() const override { return worldActive; }
    void setWorldActive(bool active) override { worldActive = active; }
    void setPostBlendAmount(float) override {}
    void resetPostParams() override {}
    void setSunAngle(float angle) override { sunAngle = angle; }
    AAvatar* getAvatar() const override { return avatar; }
    XKCameraController* getCameraController() const override { return camera; }
    void presentWaitFrame(uint32_t) override {}
    void endWithMessage(const char*, const char*) override {}

    bool worldActive = true;
    std::optional<float> sunAngle;
    AAvatar* avatar = nullptr;
    XKCameraController* camera = nullptr;
};

// The screens do nothing; the tutorial keeps the progress a save reads and a load
// restores.
class FrontEnd final : public QuietFrontEnd {
public:
    void startTutorial() override { startTutorialAt(1); }
    void startTutorialAt(int32_t hint) override
    {
        tutorialRunning = true;
        tutorialHint = hint;
        startedAt.push_back(hint);
    }
    bool isTutorialRunning() const override { return tutorialRunning; }
    int32_t getTutorialHint() const override { return tutorialHint; }

    bool tutorialRunning = false;
    int32_t tutorialHint = 1;
    std::vector<int32_t> startedAt;
};

// What a case puts into the running game before the save.
struct Running {
    bool gate;
    bool entrance;
    bool subEntrance;
    bool tutorialRunning;
    int32_t tutorialHint;
    float chargeLimit;
    float sunAngle;
};

// A save held inside its slot write, at its first step, while the flag is set.
std::atomic<bool> g_holdSlotWrite{false};
std::atomic<bool> g_slotWriteHeld{false};

void holdAtFirstStep(ASaveStep step)
{
    if (step != ASaveStep::tempFolderReady)
        return;
    g_slotWriteHeld = true;
    while (g_holdSlotWrite)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The game flow over the process's world manager (its loader thread running the
// save backend) and four save slots in a private folder, slot 1 current; the current
// scene is ".start" of the row zone "z".
class GameFlowSaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_slots.emplace(savefixtures::makeEnvironment(m_folder));
        m_slots->get()->loadAllSlots();
        m_slots->get()->selectSlot(1);
        ASceneEffectsHost::install(std::make_unique<SunHost>());
        auto backend = std::make_unique<SaveBackend>();
        m_backend = backend.get();
        m_manager.emplace(std::unique_ptr<ALoaderBackend>(std::move(backend)));
        AEngineLoaderHooks hooks;
        hooks.setSunAngle = [this](float angle) {
            const std::lock_guard<std::mutex> lock(m_hookMutex);
            m_loadedSunAngles.push_back(angle);
        };
        manager().setEngineHooks(hooks);
        m_shell.avatar = &m_avatar;
        m_shell.camera = &m_camera;
        auto front = std::make_unique<FrontEnd>();
        m_front = front.get();
        m_flow = std::make_unique<AGameFlow>(&m_shell, nullptr, std::move(front));
        manager().setSaveResultHook([flow = m_flow.get()](const ASaveResult& result) {
            flow->onSaveGameResult(result);
        });
        manager().loadNextScene(".start", "z");
        manager().wakeLoader();
        ASSERT_TRUE(loaderfix::waitUntil([this] { return manager().isAwaitedSceneReady(); }));
        ASSERT_TRUE(settle());
        manager().setSceneActive(".start", "z");
        ASSERT_NE(scene(), nullptr);
    }
    void TearDown() override
    {
        if (m_manager) {
            settle();
            manager().setSaveResultHook(nullptr);
        }
        m_flow.reset();
        m_manager.reset();
        ASceneEffectsHost::destroy();
    }

    AWorldManager& manager() { return *m_manager->get(); }
    AWorldSegment* scene() { return manager().getCurrentSegment(); }
    SunHost& sun() { return static_cast<SunHost&>(*ASceneEffectsHost::instance()); }
    bool settle()
    {
        return loaderfix::waitUntil([this] { return manager().isLoaderIdle(); });
    }
    ASaveSlot& currentSlot() { return *m_slots->get()->currentSlot(); }

    // The scene's remembered objects and the main thread's values of a case.
    void setRunning(const Running& r)
    {
        AWorldSegment& s = *scene();
        s.m_entryGate = r.gate ? s.findObject("g_east") : nullptr;
        s.m_entryEntrance = r.entrance ? s.findEntrance("west") : nullptr;
        s.m_entrySubEntrance = r.subEntrance ? s.m_subEntrances.front() : nullptr;
        m_front->tutorialRunning = r.tutorialRunning;
        m_front->tutorialHint = r.tutorialHint;
        m_avatar.m_maxStamina = r.chargeLimit;
        sun().sun = r.sunAngle;
    }
    // Everything the snapshot covers, changed on the main thread.
    void scramble()
    {
        AWorldSegment& s = *scene();
        s.m_entryGate = nullptr;
        s.m_entryEntrance = nullptr;
        s.m_entrySubEntrance = nullptr;
        m_front->tutorialRunning = !m_front->tutorialRunning;
        m_front->tutorialHint = 7;
        m_avatar.m_maxStamina = 4.25f;
        sun().sun = -3.0f;
    }

    // A full save through the flow's saving state; while the loader is held the
    // main thread scrambles every value the save took. Waits for the result.
    void saveWhileTheGameChanges()
    {
        m_backend->closeGate();
        manager().postSaveSettings(false);
        ASSERT_TRUE(loaderfix::waitUntil([this] { return m_backend->hasNoted("settings"); }));
        m_flow->enterState("play");
        m_flow->enterSaveGame();
        ASSERT_TRUE(m_flow->m_saving);
        scramble();
        m_backend->openGate();
        ASSERT_TRUE(settle());
        m_flow->update(kStep); // takes the result handed over from the loader
        ASSERT_FALSE(m_flow->m_saving);
        ASSERT_TRUE(m_flow->isInState("save_game")) << "a failed save would have left with a message";
    }

    // The slot's game loaded and played on, as the menu's "load game" does: the
    // avatar arrives at the saved position.
    void continueFromSlot()
    {
        m_flow->enterState("play");
        m_flow->enterLoadGame();
        loaderfix::waitUntil([this] {
            m_flow->update(kStep);
            manager().serviceGpuSync();
            return m_flow->isInState("play");
        });
        ASSERT_TRUE(m_flow->isInState("play")) << m_flow->getStateName();
        ASSERT_EQ(m_flow->m_entryMode, kEntrySavedGame);
    }

    // An autosave posted from play, as after an arrival.
    void postAutosave()
    {
        m_flow->enterState("play");
        m_flow->m_autosavePending = true;
        ASSERT_TRUE(loaderfix::waitUntil([this] {
            m_flow->update(kStep);
            return m_flow->m_saving;
        }));
    }

    savefixtures::TempFolder m_folder;
    std::optional<XKServiceScope<ASaveSlotManager>> m_slots;
    AAvatar m_avatar; // outlives the scenes, which let go of it when they go
    XKCameraController m_camera;
    Shell m_shell;
    FrontEnd* m_front = nullptr;
    SaveBackend* m_backend = nullptr;
    std::mutex m_hookMutex;
    std::vector<float> m_loadedSunAngles; // guarded by m_hookMutex
    std::optional<XKServiceScope<AWorldManager>> m_manager;
    std::unique_ptr<AGameFlow> m_flow;
};

} // namespace

TEST_F(GameFlowSaveTest, aSaveWritesWhatTheGameHeldWhenItWasPosted)
{
    // One save after the other into slot 1, each file read back by a fresh slot: a
    // gate, entrance or sub-entrance left out by a later save does not linger.
    struct Case {
        const char* name;
        Running running;
        glm::vec2 respawn; // the start point nearest the remembered object
    };
    const Case kCases[] = {
        {"gate, entrance and sub-entrance, the map hint", {true, true, true, true, 2, 3.5f, 1.25f}, kWestStart},
        {"the sub-entrance only, tutorial done", {false, false, true, false, 1, 2.0f, -0.5f}, kEastStart},
        {"nothing remembered, the run hint", {false, false, false, true, 0, 5.0f, 3.0f}, kEastStart},
        {"the arrival gate only", {true, false, false, false, 1, 1.0f, 0.75f}, kEastStart},
    };
    for (const Case& c : kCases) {
        const Running& r = c.running;
        setRunning(r);
        saveWhileTheGameChanges();
        const std::unique_ptr<ASaveSlot> read = createSaveSlot(1, savefixtures::makeEnvironment(m_folder));
        ASSERT_TRUE(read->loadFromDisk(nullptr)) << c.name;
        EXPECT_EQ(read->m_zoneName, "z") << c.name;
        EXPECT_EQ(read->m_sceneName, ".start") << c.name;
        EXPECT_EQ(read->m_quickSave, 0) << c.name;
        EXPECT_EQ(read->m_playState.m_positionX, c.respawn.x) << c.name;
        EXPECT_EQ(read->m_playState.m_positionY, c.respawn.y) << c.name;
        EXPECT_EQ(read->m_playState.m_chargeLimit, r.chargeLimit) << c.name;
        EXPECT_EQ(read->m_playState.m_sunAngle, r.sunAngle) << c.name;
        EXPECT_EQ(read->m_playState.m_tutorialRunning, r.tutorialRunning ? 1 : 0) << c.name;
        EXPECT_EQ(read->m_playState.m_tutorialStage, r.tutorialHint) << c.name;
        EXPECT_EQ(read->m_gateName, r.gate ? "g_east" : "") << c.name;
        EXPECT_EQ(read->m_gateDestinationScene, r.gate ? ".1.0" : "") << c.name;
        EXPECT_EQ(read->m_gateDestinationGate, r.gate ? "g_back" : "") << c.name;
        EXPECT_EQ(read->m_gateX, r.gate ? 900.0f : 0.0f) << c.name;
        EXPECT_EQ(read->m_gateY, r.gate ? 900.0f : 0.0f) << c.name;
        EXPECT_EQ(read->m_entranceName, r.entrance ? "west" : "") << c.name;
        EXPECT_EQ(read->m_subEntranceDestination, r.subEntrance ? "cave" : "") << c.name;
    }
}

TEST_F(GameFlowSaveTest, anUnnamedArrivalGateIsSavedUnderTheNameItIsGivenThen)
{
    // A gate made at run time has no name: the save names it once, on the main
    // thread, and a later save keeps that name.
    auto* gate = new AGate();
    gate->m_classId = AGate::kClassId;
    gate->m_agot = kAgotStatic;
    gate->setPosition({-250.0f, 330.0f, 0.0f});
    scene()->addObject(gate, true);
    scene()->m_entryGate = gate;
    m_flow->enterState("play");
    m_flow->enterSaveGame();
    ASSERT_TRUE(settle());
    m_flow->update(kStep);
    ASSERT_TRUE(gate->hasName());
    const std::string name = gate->getName();
    EXPECT_EQ(currentSlot().m_gateName, name);
    EXPECT_EQ(currentSlot().m_gateX, -250.0f);
    EXPECT_EQ(currentSlot().m_gateY, 330.0f);
    m_flow->enterState("play");
    m_flow->enterSaveGame();
    ASSERT_TRUE(settle());
    m_flow->update(kStep);
    EXPECT_EQ(currentSlot().m_gateName, name);
}

TEST_F(GameFlowSaveTest, loadingTheSlotBringsBackWhatTheSaveTook)
{
    // Saved, then changed, then loaded from the slot: the loader sets the sun from
    // the file, the arrival at the saved position gives the charge limit back
    // (clamped to 1..5), resumes a running tutorial at its hint and remembers the
    // entrance and sub-entrance again.
    struct Case {
        const char* name;
        Running running;
        float restoredCharge;
        glm::vec2 position;
    };
    const Case kCases[] = {
        {"entrance, sub-entrance, tutorial at the map hint", {false, true, true, true, 2, 3.5f, 1.25f}, 3.5f,
            kWestStart},
        {"nothing remembered, tutorial done, charge above 5", {false, false, false, false, 0, 9.0f, -2.0f}, 5.0f,
            kEastStart},
        {"the sub-entrance, the run hint", {false, false, true, true, 0, 1.5f, 0.5f}, 1.5f, kEastStart},
    };
    for (const Case& c : kCases) {
        const Running& r = c.running;
        setRunning(r);
        saveWhileTheGameChanges();
        {
            const std::lock_guard<std::mutex> lock(m_hookMutex);
            m_loadedSunAngles.clear();
        }
        m_front->startedAt.clear();
        ASSERT_NO_FATAL_FAILURE(continueFromSlot()) << c.name;
        ASSERT_NE(scene(), nullptr) << c.name;
        EXPECT_EQ(scene()->m_sceneName, ".start") << c.name;
        {
            const std::lock_guard<std::mutex> lock(m_hookMutex);
            EXPECT_EQ(m_loadedSunAngles, std::vector<float>{r.sunAngle}) << c.name;
        }
        EXPECT_EQ(m_avatar.m_maxStamina, c.restoredCharge) << c.name;
        EXPECT_EQ(m_front->startedAt, r.tutorialRunning ? std::vector<int32_t>{r.tutorialHint}
                                                         : std::vector<int32_t>{})
            << c.name;
        EXPECT_EQ(scene()->m_entryEntrance, r.entrance ? scene()->findEntrance("west") : nullptr) << c.name;
        EXPECT_EQ(scene()->m_entrySubEntrance, r.subEntrance ? scene()->m_subEntrances.front() : nullptr) << c.name;
        EXPECT_EQ(m_avatar.m_position.x, c.position.x) << c.name;
        EXPECT_EQ(m_avatar.m_position.y, c.position.y) << c.name;
    }
}

TEST_F(GameFlowSaveTest, anAutosaveWritesTheSlotsProgressAsItWasWhenPosted)
{
    // The main thread counts pyramids and records worlds in the slot while the loader
    // writes it: the file holds the count and the table of the moment the save was
    // posted, and the loader never reads them while they change.
    ASaveSlot& slot = currentSlot();
    slot.m_playState.m_pyramidCount = 2;
    slot.m_worldSelect.onWorldEntered("meadow");
    slot.setStepHook(holdAtFirstStep);
    g_slotWriteHeld = false;
    g_holdSlotWrite = true;
    postAutosave();
    ASSERT_TRUE(loaderfix::waitUntil([] { return g_slotWriteHeld.load(); }));
    // Changed before the loader writes the file, and on while it does.
    int32_t round = 0;
    auto change = [&] {
        ++round;
        slot.m_playState.m_pyramidCount = 10 + round % 50;
        slot.m_worldSelect.onWorldEntered(round % 2 == 0 ? "meadow" : "forest");
        slot.m_worldSelect.reportWorldProgressCounts("forest", 4, round % 5, true);
    };
    change();
    g_holdSlotWrite = false;
    while (!manager().isLoaderIdle())
        change();
    ASSERT_TRUE(settle());
    slot.setStepHook(nullptr);
    m_flow->update(kStep);
    ASSERT_FALSE(m_flow->m_saving);

    const std::unique_ptr<ASaveSlot> read = createSaveSlot(1, savefixtures::makeEnvironment(m_folder));
    ASSERT_TRUE(read->loadFromDisk(nullptr));
    EXPECT_EQ(read->m_quickSave, 1);
    EXPECT_EQ(read->m_playState.m_pyramidCount, 2);
    EXPECT_EQ(read->m_worldSelect.m_currentGroup, 1);
    const AWorldSelectState* forest = read->m_worldSelect.findWorldSelectState("forest");
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(forest->m_finished, 0);
    EXPECT_EQ(forest->m_explored, 0);
}

TEST_F(GameFlowSaveTest, aNewGameInTheSlotWaitsForTheSaveWritingIt)
{
    // A game in slot 1, then an autosave of it that is held inside its slot write
    // while the player starts a new game in slot 1 from the menu: the slot and its
    // folder stay until the save is done and the loader idle, then the slot starts
    // empty.
    postAutosave();
    ASSERT_TRUE(settle());
    m_flow->update(kStep);
    ASSERT_FALSE(m_flow->m_saving);
    ASSERT_TRUE(currentSlot().m_hasData);
    const std::string gameId = currentSlot().m_gameId;
    const std::string slotFolder = currentSlot().getSlotFolder();

    currentSlot().setStepHook(holdAtFirstStep);
    g_slotWriteHeld = false;
    g_holdSlotWrite = true;
    postAutosave();
    ASSERT_TRUE(loaderfix::waitUntil([] { return g_slotWriteHeld.load(); }));
    m_flow->enterState("gamemenu");
    m_flow->startNewGameInSlot(1);
    for (int i = 0; i < 60; ++i)
        m_flow->update(kStep);
    EXPECT_EQ(currentSlot().m_gameId, gameId) << "the loader writes through this slot";
    EXPECT_TRUE(savefixtures::exists(slotFolder));
    EXPECT_FALSE(m_flow->isInState("load"));

    g_holdSlotWrite = false;
    EXPECT_TRUE(loaderfix::waitUntil([this] {
        m_flow->update(kStep);
        return m_flow->isInState("load");
    }));
    EXPECT_NE(currentSlot().m_gameId, gameId);
    EXPECT_FALSE(currentSlot().m_hasData);
    EXPECT_FALSE(savefixtures::exists(slotFolder));
    EXPECT_TRUE(m_flow->m_reloadFromSlot) << "the new game rebuilds its world from the emptied slot";
}

TEST_F(GameFlowSaveTest, aContinuedGameQuitFromPlayIsSavedWhateverThePlayerDid)
{
    // Saved on quit, continued from the slot, something done in the room (or
    // nothing), quit; then continued again. Every
    // quit writes the slot and the room, so the game comes back as it was left:
    // what the slot keeps reads back from its file, and the room comes back from its
    // cache.
    enum Action {
        nothing,
        textHeard,
        solveRecorded,
        figureSolved,
        stonesReported,
        tutorialOn,
        pyramidActivated,
        treePlanted,
        plantKicked,
        ringToggled,
        edgeDrawn,
    };
    struct Case {
        const char* name;
        Action action;
    };
    const Case kCases[] = {
        {"nothing", nothing},
        {"a storyteller's text heard", textHeard},
        {"a figure solved that the slot records", solveRecorded},
        {"a figure solved (its scene keeps it)", figureSolved},
        {"stones reported on a figure's node", stonesReported},
        {"the tutorial's next hint", tutorialOn},
        {"a pyramid activated", pyramidActivated},
        {"a tree planted", treePlanted},
        {"a plant kicked down", plantKicked},
        {"a tree ring toggled by a simple figure", ringToggled},
        {"one edge of a large figure drawn", edgeDrawn},
    };
    int round = 0;
    for (const Case& c : kCases) {
        setRunning({false, false, false, true, 1, 2.0f, 0.5f});
        saveWhileTheGameChanges();
        const std::string owl = "owl_" + std::to_string(++round); // heard or solved in this round only
        continueFromSlot();
        AWorldSegment& room = *scene();
        auto* figure = dynamic_cast<APatternStones*>(room.findObject("figure"));
        auto* fern = dynamic_cast<APlant*>(room.findObject("fern"));
        auto* ring = dynamic_cast<AObjectToggle*>(room.findObject("ring"));
        auto* large = dynamic_cast<AComplexPattern*>(room.findObject("large"));
        ASSERT_TRUE(figure != nullptr && fern != nullptr && ring != nullptr && large != nullptr) << c.name;
        ASSERT_FALSE(figure->m_solved) << c.name;
        m_flow->update(kStep);
        switch (c.action) {
        case nothing: break;
        case textHeard: currentSlot().markTextSolved(owl); break;
        case solveRecorded: currentSlot().markSceneSolved("rooms/" + owl + ".lvl"); break;
        case figureSolved:
            figure->m_nodes[0].done = true;
            figure->m_solved = true;
            break;
        case stonesReported: figure->m_nodes[0].hits += 1.0f; break;
        case tutorialOn: m_front->tutorialHint = 0; break;
        case pyramidActivated: ++currentSlot().m_playState.m_pyramidCount; break;
        case treePlanted: {
            auto* tree = new APlant();
            tree->m_agot = kAgotStatic;
            tree->setPosition({100.0f, 100.0f, 0.0f});
            room.addObject(tree, true);
            break;
        }
        case plantKicked: fern->fadeOut(); break;
        case ringToggled: ring->onMessage(kMessageToggle); break;
        case edgeDrawn:
            large->m_edges[0].done = true;
            large->m_edgesDrawn = 1;
            break;
        }
        const int32_t pyramids = currentSlot().m_playState.m_pyramidCount;
        m_backend->takeLog();
        m_flow->requestQuit();
        ASSERT_TRUE(settle()) << c.name;
        m_flow->update(kStep);
        EXPECT_TRUE(m_flow->isInState("save_game")) << c.name << ": " << m_flow->getStateName();
        EXPECT_TRUE(m_backend->hasNoted("save ok")) << c.name;
        EXPECT_TRUE(m_backend->hasNoted("write z_.start")) << c.name << ": the room is written with the save";

        const std::unique_ptr<ASaveSlot> read = createSaveSlot(1, savefixtures::makeEnvironment(m_folder));
        ASSERT_TRUE(read->loadFromDisk(nullptr)) << c.name;
        EXPECT_EQ(read->isTextSolved(owl), c.action == textHeard) << c.name;
        EXPECT_EQ(read->hasSolvedScene(owl), c.action == solveRecorded) << c.name;
        EXPECT_EQ(read->m_playState.m_tutorialStage, c.action == tutorialOn ? 0 : 1) << c.name;
        EXPECT_EQ(read->m_playState.m_pyramidCount, pyramids) << c.name;
        m_backend->takeLog();
        continueFromSlot();
        EXPECT_TRUE(m_backend->hasNoted("read z_.start")) << c.name;
        EXPECT_EQ(scene()->m_sceneCm, loaderfix::kCacheMarkCm) << c.name << ": the room comes back from its cache";
    }
}
