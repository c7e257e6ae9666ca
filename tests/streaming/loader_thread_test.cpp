// The loader thread with a recording backend: the order of a pass, the command
// table, the wake and idle semantics, loading and unloading single scenes, the
// stream pass over a row of rooms, failed cache writes, the GPU sync handshake, the
// stop at shut-down, save results and their slots, the main thread's snapshot that a
// save writes into the slot file, and the intro's loading step.
#include "streaming/support/loader_fixture.h"

#include "core/log.h"
#include "core/random.h"
#include "patterns/pattern_mgr.h"
#include "patterns/support/pattern_fixtures.h"
#include "streaming/save_slot_manager.h"
#include "support/file_call_faults.h"
#include "support/test_files.h"
#include "tests/streaming/save_slot_fixtures.h"
#include "worldgen/world_map.h"

#include <gtest/gtest.h>

using loaderfix::Manager;
using loaderfix::waitUntil;
using Log = std::vector<std::string>;

namespace {

// The error lines written while it lives.
struct ErrorLogCapture {
    ErrorLogCapture() { fixtures::clearErrorLog(); }
    std::string text() const { return fixtures::errorLog(); }
};

// Loads the zone and its start room and makes the start room current.
void enterStart(Manager& m)
{
    m->loadNextScene(".start", "z");
    m->wakeLoader();
    ASSERT_TRUE(waitUntil([&] { return m->isAwaitedSceneReady(); }));
    ASSERT_TRUE(m.settle());
    m->setSceneActive(".start", "z");
    ASSERT_NE(m->getCurrentSegment(), nullptr);
}

void walkTo(Manager& m, const std::string& scene)
{
    m->setSceneActive(scene, "z");
    ASSERT_EQ(m->getCurrentSegment()->m_sceneName, scene);
    m->postStreamScenes();
    ASSERT_TRUE(m.settle());
}

} // namespace

TEST(LoaderThread, runsEachCommandIdThroughItsHandler)
{
    Manager m;
    ASSERT_TRUE(m.settle());
    m->postPreloadEffects(2);
    m->postSaveSettings(true);
    m->postLoadGame();
    m->postSaveGame(false, 1, 1, {});
    ASSERT_TRUE(m.settle());
    const Log expected = {"effects 2", "settings+stats", "load game", "slot quick", "save ok"};
    EXPECT_EQ(m.backend->takeWork(), expected);
}

TEST(LoaderThread, aPassRunsCommandsThenUnloadsThenLoadsThenTheGpuSync)
{
    Manager m;
    enterStart(m);
    m->getCurrentSegment()->m_avatarPlaced = true; // the start room will be written
    m->postStreamScenes();
    ASSERT_TRUE(m.settle());
    walkTo(m, ".1.0");
    m.backend->takeLog();
    // Held inside a pass, the loader finds a stream command (which unloads the start
    // room) and a load of a fixed scene; both act in the same pass, unloads first.
    m.backend->closeGate();
    m->postSaveSettings(false);
    ASSERT_TRUE(waitUntil([&] { return m.backend->hasNoted("settings"); })); // inside the settings write
    m->setSceneActive(".2.0", "z");
    m->postStreamScenes();
    m->loadScene("hub", "z");
    m->wakeLoader();
    m.backend->openGate();
    ASSERT_TRUE(m.settle());
    const Log expected = {
        "settings", "write z_.start", "read z_hub", "build z_hub", "purge", "pack", "purge", "purge"};
    EXPECT_EQ(m.backend->takeLog(), expected);
    EXPECT_EQ(m->getScene(".start", "z"), nullptr);
    EXPECT_NE(m->findLoadedScene(".start", "z"), nullptr) << "an unloaded scene keeps its entry";
}

TEST(LoaderThread, twoWakesBeforeThePassGiveOneWorkingPassAndOneEmpty)
{
    Manager m;
    ASSERT_TRUE(m.settle());
    m.backend->closeGate();
    m->postSaveSettings(false); // the loader waits inside this pass
    ASSERT_TRUE(waitUntil([&] { return m.backend->hasNoted("settings"); })); // inside the settings write
    m->queueLoadWorldZone("z");
    m->wakeLoader();
    m->wakeLoader();
    m.backend->openGate();
    ASSERT_TRUE(m.settle());
    const Log expected = {"settings", "read zone z", "setup zone z", "layout z", "purge", "purge", "purge"};
    EXPECT_EQ(m.backend->takeLog(), expected) << "the second wake finds nothing and only purges";
}

TEST(LoaderThread, theIntroCommandEndsItsPassAndThePendingWakeRunsTheRest)
{
    Manager m;
    ASSERT_TRUE(m.settle());
    m.backend->closeGate();
    m->postSaveSettings(false);
    ASSERT_TRUE(waitUntil([&] { return m.backend->hasNoted("settings"); })); // inside the settings write
    m->postLoadDuringIntro();
    m->postPreloadEffects(1);
    m.backend->openGate();
    ASSERT_TRUE(m.settle());
    // Pass 1: settings, then the intro ends it without a GPU sync. Pass 2 (the intro's
    // wake): the effects and the sync. Pass 3 (the effects' wake): only the sync.
    const Log expected = {"settings", "intro", "effects 1", "purge", "purge"};
    EXPECT_EQ(m.backend->takeLog(), expected);
    EXPECT_EQ(m->getLoadDuringIntroRuns(), 1);
}

TEST(LoaderThread, anUnknownCommandIsLoggedAndThePassGoesOn)
{
    ErrorLogCapture errors;
    Manager m;
    ASSERT_TRUE(m.settle());
    // No poster makes an unknown id; a load-zone command for a refused name and a
    // plain one still run around it.
    m->queueLoadWorldZone("missing");
    m->queueLoadWorldZone("z");
    m->wakeLoader();
    ASSERT_TRUE(m.settle());
    EXPECT_NE(errors.text().find("Refused world zone name: missing"), std::string::npos);
    EXPECT_TRUE(m->hasWorldZone("z"));
    EXPECT_FALSE(m->hasWorldZone("missing"));
}

TEST(LoaderThread, loadNextSceneTwiceLoadsOnlyTheSecondAndAwaitsIt)
{
    Manager m;
    ASSERT_TRUE(m.settle());
    m->loadNextScene(".1.0", "z");
    m->loadNextScene(".2.0", "z");
    EXPECT_FALSE(m->isAwaitedSceneReady());
    m->wakeLoader();
    ASSERT_TRUE(waitUntil([&] { return m->isAwaitedSceneReady(); }));
    ASSERT_TRUE(m.settle());
    EXPECT_EQ(m->getLoadedSceneKeys(), std::vector<std::string>{"z_.2.0"});
    const Log work = m.backend->takeWork();
    EXPECT_EQ(std::count(work.begin(), work.end(), "setup zone z"), 1) << "the zone command runs once";
}

TEST(LoaderThread, loadSceneQueuesTheZoneFirstAndRefusesAnEmptyName)
{
    ErrorLogCapture errors;
    Manager m;
    ASSERT_TRUE(m.settle());
    m->loadScene("", "z");
    m->loadNextScene("", "z");
    EXPECT_NE(errors.text().find("loadScene(), scene name is empty"), std::string::npos);
    EXPECT_NE(errors.text().find("loadNextScene(), scene name is empty"), std::string::npos);
    EXPECT_FALSE(m->isGpuSyncPending());
    m->loadScene(".start", "z");
    EXPECT_TRUE(m->isGpuSyncPending());
    m->wakeLoader();
    ASSERT_TRUE(m.settle());
    const Log expected = {"read zone z", "setup zone z", "layout z", "read z_.start", "build z_.start", "pack"};
    EXPECT_EQ(m.backend->takeWork(), expected);
    EXPECT_TRUE(m->isSceneLoaded(".start", "z"));
    EXPECT_FALSE(m->isGpuSyncPending());
}

TEST(LoaderThread, singleSceneEdgeCases)
{
    Manager m;
    enterStart(m);
    m.backend->takeLog();
    // A second load of a loaded scene changes nothing.
    AWorldSegment* before = m->getScene(".start", "z");
    m->loadScene(".start", "z");
    m->wakeLoader();
    ASSERT_TRUE(m.settle());
    EXPECT_EQ(m->getScene(".start", "z"), before);
    EXPECT_EQ(m.backend->takeWork(), Log{"pack"});
    // A reloaded segment for the current scene is thrown away.
    m->addLoadedScene(".start", "z", new AWorldSegment(5));
    EXPECT_EQ(m->getScene(".start", "z"), before);
    // A build that fails leaves the entry reserved and logs the scene.
    ErrorLogCapture errors;
    m.backend->failBuild = true;
    m->loadScene(".2.0", "z");
    m->wakeLoader();
    ASSERT_TRUE(m.settle());
    EXPECT_NE(m->findLoadedScene(".2.0", "z"), nullptr);
    EXPECT_EQ(m->getScene(".2.0", "z"), nullptr);
    EXPECT_NE(errors.text().find("Failed to load ws in background: z_.2.0"), std::string::npos);
    // A fixed scene's level file lies in the world folder, with seed 0 and mirror 1.
    m->handleLoadScene("hub", "z", false);
    const std::vector<SceneRequest> queued = m->getLoadQueue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].levelFile, "data/world/hub.lvl");
    EXPECT_EQ(queued[0].mirror, 1);
    EXPECT_EQ(queued[0].roomSeed, 0);
    m->clearLoadQueues();
    // A name that would leave the world folder is refused.
    m->handleLoadScene("../../etc/x", "z", false);
    EXPECT_TRUE(m->getLoadQueue().empty());
}

// An awaited scene that the pass taking its request cannot load is reported failed,
// so that nobody waits for it; the next request starts clean.
TEST(LoaderThread, anAwaitedSceneThatCannotBeLoadedIsReportedFailed)
{
    struct Case {
        const char* label;
        const char* scene;
        bool failSetup;
        bool failBuild;
        bool resetWorldFirst;
        const char* logged; // null: the scene loads
    };
    const Case kCases[] = {
        {"a room that loads", ".1.0", false, false, false, nullptr},
        {"the room's build fails", ".1.0", false, true, false, "Failed to load ws in background: z_.1.0"},
        {"the zone cannot be set up", ".start", true, false, false, "World zone not loaded before world scene"},
        {"a reset world whose zone cannot be set up", ".start", true, false, true, "Couldn't get worldgridnode"},
        {"the room is not in the grid", ".7.7", false, false, false, "Couldn't get worldgridnode for '.7.7'"},
        {"a fixed scene name that leaves the world folder", "a/../../x", false, false, false, "Refused scene name"},
    };
    for (const Case& c : kCases) {
        ErrorLogCapture errors;
        Manager m;
        ASSERT_TRUE(m.settle());
        m.backend->failSetup = c.failSetup;
        m.backend->failBuild = c.failBuild;
        if (c.resetWorldFirst) {
            m->queueResetWorld(true, "z");
            m->wakeLoader();
            ASSERT_TRUE(m.settle());
        }
        m->loadNextScene(c.scene, "z");
        m->wakeLoader();
        ASSERT_TRUE(m.settle());
        EXPECT_EQ(m->isAwaitedSceneFailed(), c.logged != nullptr) << c.label;
        EXPECT_EQ(m->isAwaitedSceneReady(), c.logged == nullptr) << c.label;
        if (c.logged == nullptr) {
            EXPECT_EQ(errors.text().find("could not be loaded"), std::string::npos) << c.label;
            continue;
        }
        EXPECT_NE(errors.text().find(c.logged), std::string::npos) << c.label << ": " << errors.text();
        EXPECT_NE(errors.text().find("The awaited scene could not be loaded: z_"), std::string::npos) << c.label;
        // The next request is awaited afresh.
        m->loadNextScene(".2.0", "z");
        EXPECT_FALSE(m->isAwaitedSceneFailed()) << c.label;
    }
}

TEST(LoaderThread, anAwaitedSceneThatAStreamBroughtInAlreadyIsReadyWithoutABuild)
{
    Manager m;
    enterStart(m);
    m->postStreamScenes();
    ASSERT_TRUE(m.settle());
    ASSERT_TRUE(m->isSceneLoaded(".1.0", "z"));
    const AWorldSegment* streamed = m->getScene(".1.0", "z");
    (void)m.backend->takeWork();
    m->loadNextScene(".1.0", "z");
    m->wakeLoader();
    ASSERT_TRUE(waitUntil([&] { return m->isAwaitedSceneReady(); }));
    ASSERT_TRUE(m.settle());
    EXPECT_EQ(m->getScene(".1.0", "z"), streamed) << "the streamed scene is the awaited one";
    const Log work = m.backend->takeWork();
    EXPECT_EQ(std::count(work.begin(), work.end(), "build z_.1.0"), 0);
}

TEST(LoaderThread, streamingWalksTheRowAndBringsChangedScenesBackFromTheirCaches)
{
    Manager m;
    enterStart(m);
    m->postStreamScenes();
    ASSERT_TRUE(m.settle());
    EXPECT_EQ(m->getLoadedSceneKeys(), (std::vector<std::string>{"z_.1.0", "z_.start"}));

    m->getCurrentSegment()->m_avatarPlaced = true; // the player changed the start room
    walkTo(m, ".1.0");
    EXPECT_EQ(m->getLoadedSceneKeys(), (std::vector<std::string>{"z_.1.0", "z_.2.0", "z_.start"}));
    walkTo(m, ".2.0");
    EXPECT_EQ(m->getLoadedSceneKeys(), (std::vector<std::string>{"z_.1.0", "z_.2.0"}));
    EXPECT_TRUE(m.backend->isCached("z_.start"));
    walkTo(m, ".1.0");
    AWorldSegment* start = m->getScene(".start", "z");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->m_sceneCm, loaderfix::kCacheMarkCm) << "read from its cache, not rebuilt";
    EXPECT_EQ(start->getId(), 100);
    EXPECT_FALSE(start->m_avatarPlaced);
}

TEST(LoaderThread, aStreamCommandForASceneLeftBehindDoesNothing)
{
    Manager m;
    enterStart(m);
    m->postStreamScenes();
    ASSERT_TRUE(m.settle());
    m.backend->takeLog();
    m->streamScenes(".2.0", "z"); // the player is in ".start"
    EXPECT_TRUE(m->getLoadQueue().empty());
    EXPECT_TRUE(m->getUnloadQueue().empty());
}

TEST(LoaderThread, aFailedCacheWriteKeepsTheSceneLoadedUntilAWriteSucceeds)
{
    Manager m;
    enterStart(m);
    m->getCurrentSegment()->m_avatarPlaced = true;
    m->postStreamScenes();
    ASSERT_TRUE(m.settle());
    walkTo(m, ".1.0");
    m.backend->failWrite = true;
    {
        ErrorLogCapture errors;
        walkTo(m, ".2.0");
        EXPECT_NE(errors.text().find("Failed to serialize scene. Possible data loss."), std::string::npos);
    }
    AWorldSegment* start = m->getScene(".start", "z");
    ASSERT_NE(start, nullptr) << "the player's changes are still only in memory";
    EXPECT_TRUE(start->m_avatarPlaced);
    m.backend->failWrite = false;
    m->postStreamScenes();
    ASSERT_TRUE(m.settle());
    EXPECT_EQ(m->getScene(".start", "z"), nullptr);
    EXPECT_TRUE(m.backend->isCached("z_.start"));
}

TEST(LoaderThread, unloadingAnEmptyEntryDoesNothing)
{
    Manager m;
    ASSERT_TRUE(m.settle());
    m->reserveSceneEntry(".1.0", "z");
    m->postStreamScenes(); // no current scene: nothing is asked
    ASSERT_TRUE(m.settle());
    EXPECT_EQ(m->getSceneKeys(), std::vector<std::string>{"z_.1.0"});
    EXPECT_EQ(m.backend->takeWork(), Log{"pack"});
}

TEST(LoaderThread, theGpuSyncRaisesReadyAndIdleOnlyAfterTheFencePassed)
{
    auto fence = std::make_unique<loaderfix::CountingFence>(3);
    loaderfix::CountingFence* counting = fence.get();
    Manager m(std::move(fence), true);
    ASSERT_TRUE(m.settle());
    m->loadNextScene(".start", "z");
    m->wakeLoader();
    ASSERT_TRUE(m->isSceneLoaded(".start", "z") || waitUntil([&] { return m->isSceneLoaded(".start", "z"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(m->isAwaitedSceneReady()) << "the main thread has not answered yet";
    EXPECT_FALSE(m->isLoaderIdle());
    int frames = 0;
    while (!m->isAwaitedSceneReady() && frames < 1000) {
        m->serviceGpuSync(); // one frame of the main thread: never blocks
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(m->isAwaitedSceneReady());
    ASSERT_TRUE(m.settle());
    EXPECT_EQ(counting->inserts.load(), 1);
    EXPECT_GE(counting->polls.load(), 3);
}

TEST(LoaderThread, shutDownEndsAWaitForTheGpuAndLeavesNoThread)
{
    for (int round = 0; round < 5; ++round) {
        Manager m(std::make_unique<loaderfix::CountingFence>(1000000), true);
        m->loadNextScene(".start", "z");
        m->wakeLoader();
        waitUntil([&] { return m->isSceneLoaded(".start", "z"); });
        // Destroying the manager while the loader waits for an answer must return.
    }
}

TEST(LoaderThread, shutDownLetsTheCurrentPassFinish)
{
    Manager m;
    ASSERT_TRUE(m.settle());
    m.backend->closeGate();
    m->postSaveSettings(false);
    ASSERT_TRUE(waitUntil([&] { return !m.backend->takeLog().empty(); })); // inside the settings write
    m->postSaveGame(true, 1, 1, {}); // taken by the same pass
    loaderfix::RecordingBackend* backend = m.backend;
    std::thread release([gate = backend->gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate->open();
    });
    const std::shared_ptr<Log> journal = backend->journal;
    m.manager.reset(); // joins once the pass with the save has ended
    release.join();
    const Log& log = *journal;
    EXPECT_NE(std::find(log.begin(), log.end(), "slot full"), log.end()) << testing::PrintToString(log);
    EXPECT_NE(std::find(log.begin(), log.end(), "save ok"), log.end());
}

TEST(LoaderThread, newWorldDropsTheZonesScenesAndCachesAndWritesTheNewZone)
{
    Manager m;
    enterStart(m);
    m->postStreamScenes();
    ASSERT_TRUE(m.settle());
    m.backend->takeLog();
    m->postNewWorld();
    ASSERT_TRUE(m.settle());
    const Log expected = {"detach avatar", "purge caches z", "setup zone z", "layout z", "write zone z"};
    EXPECT_EQ(m.backend->takeWork(), expected);
    EXPECT_TRUE(m->getSceneKeys().empty());
    EXPECT_EQ(m->getCurrentSegment(), nullptr);
    ASSERT_NE(m->getCurrentZone(), nullptr);
    EXPECT_TRUE(m->getCurrentZone()->m_unsaved);
}

TEST(LoaderThread, saveGameWritesChangedScenesByTheFullFlag)
{
    struct Case {
        bool full;
        Log expected;
    };
    const Case kCases[] = {
        {false, {"write z_.1.0", "write zone z", "slot quick", "save ok"}},
        {true, {"write z_.1.0", "write z_.start", "write zone z", "slot full", "save ok"}},
    };
    for (const Case& c : kCases) {
        Manager m;
        enterStart(m);
        m->postStreamScenes();
        ASSERT_TRUE(m.settle());
        m->getScene(".start", "z")->m_avatarPlaced = true;
        m->getScene(".1.0", "z")->m_avatarPlaced = true;
        m.backend->takeLog();
        m->postSaveGame(c.full, 1, 1, {});
        ASSERT_TRUE(m.settle());
        EXPECT_EQ(m.backend->takeWork(), c.expected) << c.full;
    }
}

TEST(LoaderThread, aFailedZoneWriteFailsTheSaveBeforeTheSlot)
{
    Manager m;
    enterStart(m);
    m.backend->failZoneWrite = true;
    m.backend->takeLog();
    m->postSaveGame(true, 1, 1, {});
    ASSERT_TRUE(m.settle());
    const Log expected = {"write zone z", "save failed"};
    EXPECT_EQ(m.backend->takeWork(), expected);
}

TEST(LoaderThread, otherZonesAreDroppedAtTheEndOfAStreamPassUnlessTheyHoldState)
{
    Manager m;
    enterStart(m);
    m->queueLoadWorldZone("other");
    m->queueLoadWorldZone("kept");
    m->wakeLoader();
    ASSERT_TRUE(m.settle());
    m->getWorldZone("kept")->m_unsaved = true;
    m->postStreamScenes();
    ASSERT_TRUE(m.settle());
    EXPECT_EQ(m->getZoneNames(), (std::vector<std::string>{"kept", "z"}));
}

TEST(LoaderThread, stormsOfWakesAndRequestsWhileTheLoaderBuildsLoseNothing)
{
    Manager m;
    // Every cache write holds the loader until the main thread has tried to step into
    // the scene being written: the widest window of an unload, met on every write
    // instead of now and then.
    const auto turn = std::make_shared<loaderfix::WriteTurn>();
    m.backend->writeTurn = turn;
    const std::unique_ptr<loaderfix::WriteTurn, void (*)(loaderfix::WriteTurn*)> closeTurn(
        turn.get(), [](loaderfix::WriteTurn* held) { held->close(); });
    enterStart(m);
    const char* const kScenes[] = {".start", ".1.0", ".2.0"};
    const auto stepInto = [&m](const std::string& scene) {
        if (m->isSceneLoaded(scene, "z"))
            m->setSceneActive(scene, "z");
    };
    // The scene the player stands in is always one the registry holds (compared by
    // address: an unloaded one must not be touched).
    const auto currentIsLoaded = [&m, &kScenes] {
        const AWorldSegment* current = m->getCurrentSegment();
        return std::any_of(std::begin(kScenes), std::end(kScenes),
            [&](const char* scene) { return m->getScene(scene, "z") == current; });
    };
    // The main thread walks back and forth, streams, asks for single scenes, wakes
    // without work and reads the registries, all while passes run.
    for (int step = 0; step < 300; ++step) {
        const std::string scene = kScenes[(step / 7) % 3];
        stepInto(scene);
        switch (step % 5) {
        case 0:
            // From an end of the row the stream unloads the other end, which the
            // player changed and the loader therefore writes: every write is met.
            m->postStreamScenes();
            while (turn->serve(stepInto, [&m] { return m->isLoaderIdle(); })) {
            }
            ASSERT_TRUE(currentIsLoaded()) << "step " << step;
            break;
        case 1:
            m->loadScene(kScenes[step % 3], "z");
            m->wakeLoader();
            break;
        case 2:
            m->wakeLoader();
            m->wakeLoader();
            break;
        case 3:
            m->getCurrentSegment()->m_avatarPlaced = true;
            m->postSaveSettings(false);
            break;
        default:
            (void)m->getLoadedSceneKeys();
            (void)m->isAwaitedSceneReady();
            break;
        }
        (void)m->getScene(kScenes[step % 3], "z");
        ASSERT_TRUE(currentIsLoaded()) << "step " << step;
    }
    EXPECT_GT(turn->turns(), 0) << "no cache write met the main thread";
    turn->close();
    ASSERT_TRUE(m.settle());
    // The last stream request stands: every neighbour of the current scene is loaded.
    m->postStreamScenes();
    ASSERT_TRUE(m.settle());
    const std::string current = m->getCurrentSegment()->m_sceneName;
    const std::vector<std::string> loaded = m->getLoadedSceneKeys();
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), "z_" + current), loaded.end());
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), "z_.1.0"), loaded.end()) << "every room neighbours .1.0";
    EXPECT_TRUE(m->isLoaderIdle());
    // A last awaited load is never lost among the storm.
    m->loadNextScene(".2.0", "z");
    m->wakeLoader();
    EXPECT_TRUE(waitUntil([&] { return m->isAwaitedSceneReady(); }));
}

namespace {

// A thread-safe list of the save results the hook was handed, and the threads it
// ran on.
struct SaveResults {
    void add(const ASaveResult& result)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        results.push_back(result);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<ASaveResult> taken()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return results;
    }
    std::mutex mutex;
    std::vector<ASaveResult> results;
    std::vector<std::thread::id> threads;
};

// The recording backend with the game's own slot save and intro loading; zones
// "come back from their caches" as the row of rooms.
class SlotBackend : public loaderfix::RecordingBackend {
public:
    bool saveSlot(AWorldManager& manager, bool full, uint32_t slotNumber, const ASaveSnapshot& snapshot) override
    {
        return ALoaderBackend::saveSlot(manager, full, slotNumber, snapshot);
    }
    void loadDuringIntro(AWorldManager& manager) override { ALoaderBackend::loadDuringIntro(manager); }
    void preloadEffects(AWorldManager& manager, int32_t variant) override
    {
        ALoaderBackend::preloadEffects(manager, variant);
    }
    bool readZoneCaches(AWorldZone& zone) override
    {
        loaderfix::makeRowZone(zone);
        return true;
    }
};

} // namespace

TEST(LoaderThread, eachSaveResultSpeaksForItsOwnSaveAndSlot)
{
    // A quick save and a full save posted together, either one failing: the hook
    // gets one result per save, in order, each with its own tag and slot, so that a
    // quick save's answer is never taken for the full save's.
    struct Case {
        uint32_t failingSlot;
        bool quickOk, fullOk;
    };
    const Case kCases[] = {{0, true, true}, {2, false, true}, {3, true, false}};
    for (const Case& c : kCases) {
        Manager m;
        enterStart(m);
        SaveResults results;
        m->setSaveResultHook([&results](const ASaveResult& result) { results.add(result); });
        m.backend->closeGate();
        m->postSaveSettings(false); // the loader waits in this pass while both saves are posted
        ASSERT_TRUE(waitUntil([&] { return m.backend->hasNoted("settings"); }));
        m->postSaveGame(false, 7, 2, {});
        m->postSaveGame(true, 8, 3, {});
        m.backend->failSlotNumber = c.failingSlot;
        m.backend->openGate();
        ASSERT_TRUE(m.settle());
        const std::vector<ASaveResult> expected = {{7, 2, c.quickOk}, {8, 3, c.fullOk}};
        EXPECT_EQ(results.taken(), expected) << c.failingSlot;
        EXPECT_EQ(m.backend->savedSlots(), (std::vector<uint32_t>{2, 3})) << c.failingSlot;
        for (const std::thread::id& thread : results.threads)
            EXPECT_NE(thread, std::this_thread::get_id()) << "the hook runs on the loader thread";
    }
}

TEST(LoaderThread, aSaveThatFailsBeforeTheSlotStillAnswersWithItsTag)
{
    Manager m;
    enterStart(m);
    SaveResults results;
    m->setSaveResultHook([&results](const ASaveResult& result) { results.add(result); });
    m.backend->failZoneWrite = true;
    m->postSaveGame(true, 41, 4, {});
    ASSERT_TRUE(m.settle());
    EXPECT_EQ(results.taken(), (std::vector<ASaveResult>{{41, 4, false}}));
    EXPECT_TRUE(m.backend->savedSlots().empty());
    // Without a hook results are dropped.
    m->setSaveResultHook(nullptr);
    m.backend->failZoneWrite = false;
    m->postSaveGame(true, 42, 4, {});
    ASSERT_TRUE(m.settle());
    EXPECT_EQ(results.taken().size(), 1u);
}

TEST(LoaderThread, theGameIsWrittenIntoTheSlotItWasPostedFor)
{
    savefixtures::TempFolder folder;
    const ASaveSlotEnvironment environment = savefixtures::makeEnvironment(folder);
    const XKServiceScope<ASaveSlotManager> slots(environment);
    slots->loadAllSlots();
    slots->selectSlot(2);
    Manager m(std::make_unique<SlotBackend>());
    enterStart(m);
    SaveResults results;
    m->setSaveResultHook([&results](const ASaveResult& result) { results.add(result); });
    m.backend->closeGate();
    m->postSaveSettings(false);
    ASSERT_TRUE(waitUntil([&] { return m.backend->hasNoted("settings"); }));
    m->postSaveGame(true, 1, 2, {});
    // The player picks another slot before the loader has saved: the save stays
    // with the slot it was posted for.
    slots->selectSlot(3);
    m.backend->openGate();
    ASSERT_TRUE(m.settle());
    EXPECT_EQ(results.taken(), (std::vector<ASaveResult>{{1, 2, true}}));
    EXPECT_TRUE(std::filesystem::exists(slots->getSlot(2)->getSaveFilePath()));
    EXPECT_FALSE(std::filesystem::exists(slots->getSlot(3)->getSaveFilePath()));
    EXPECT_EQ(slots->getSlot(2)->m_sceneName, ".start");

    // A slot number that names no slot fails the save with one line.
    ErrorLogCapture errors;
    m->postSaveGame(true, 2, 5, {});
    ASSERT_TRUE(m.settle());
    EXPECT_EQ(results.taken().back(), (ASaveResult{2, 5, false}));
    EXPECT_NE(errors.text().find("No save slot 5 to save into"), std::string::npos);
}

// A save that fails after it wrote the caches of the changed rooms (the slot's
// file cannot reach the disk, or a zone cache cannot be written) leaves those rooms
// changed: the retry writes them again, with what the player did meanwhile, before
// the slot copies the caches.
TEST(LoaderThread, aFailedSaveLeavesTheRoomsItWroteToBeWrittenAgain)
{
    struct Case {
        const char* what;
        bool slotFileFails; // else the zone's cache write fails
    };
    const Case kCases[] = {{"the slot's file cannot be synced", true}, {"the zone's cache cannot be written", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        savefixtures::TempFolder folder;
        const ASaveSlotEnvironment environment = savefixtures::makeEnvironment(folder);
        const XKServiceScope<ASaveSlotManager> slots(environment);
        slots->loadAllSlots();
        Manager m(std::make_unique<SlotBackend>());
        enterStart(m);
        m->postStreamScenes();
        ASSERT_TRUE(m.settle());
        SaveResults results;
        m->setSaveResultHook([&results](const ASaveResult& result) { results.add(result); });
        AWorldSegment* start = m->getScene(".start", "z");
        AWorldSegment* next = m->getScene(".1.0", "z");
        ASSERT_NE(start, nullptr);
        ASSERT_NE(next, nullptr);
        start->m_avatarPlaced = true;
        next->m_avatarPlaced = true;
        m.backend->takeLog();
        {
            fixtures::FileCallFaultPlan plan;
            if (c.slotFileFails)
                plan.failingFileSyncsIn = {environment.m_preferenceFolder + "slot1_tmp"};
            const fixtures::FileCallFaults faults(plan); // the loader is idle: no file is being worked on
            m.backend->failZoneWrite = !c.slotFileFails;
            m->postSaveGame(true, 1, 1, {});
            ASSERT_TRUE(m.settle());
        }
        ASSERT_EQ(results.taken(), (std::vector<ASaveResult>{{1, 1, false}}));
        EXPECT_FALSE(std::filesystem::exists(slots->getSlot(1)->getSaveFilePath()));
        Log work = m.backend->takeWork();
        EXPECT_EQ(std::count(work.begin(), work.end(), "write z_.start"), 1);
        EXPECT_EQ(std::count(work.begin(), work.end(), "write z_.1.0"), 1);
        EXPECT_TRUE(start->m_avatarPlaced);
        EXPECT_TRUE(next->m_avatarPlaced);

        m.backend->failZoneWrite = false;
        m->postSaveGame(true, 2, 1, {});
        ASSERT_TRUE(m.settle());
        EXPECT_EQ(results.taken().back(), (ASaveResult{2, 1, true}));
        EXPECT_TRUE(std::filesystem::exists(slots->getSlot(1)->getSaveFilePath()));
        work = m.backend->takeWork();
        EXPECT_EQ(std::count(work.begin(), work.end(), "write z_.start"), 1) << "written again";
        EXPECT_EQ(std::count(work.begin(), work.end(), "write z_.1.0"), 1) << "written again";
        EXPECT_FALSE(start->m_avatarPlaced);
        EXPECT_FALSE(next->m_avatarPlaced);
    }
}

namespace {

// The slot backend that also loads games as the game does.
class LoadingSlotBackend : public SlotBackend {
public:
    void loadGame(AWorldManager& manager) override { ALoaderBackend::loadGame(manager); }
};

} // namespace

// The game's choices of puzzle layouts travel with its saves: the save writes the four
// pattern caches into the live cache folder and copies them into the slot; a load
// puts them back and the sets remember again what the game had chosen.
TEST(LoaderThread, aSaveCarriesThePatternCachesAndALoadBringsThemBack)
{
    savefixtures::TempFolder folder;
    const ASaveSlotEnvironment environment = savefixtures::makeEnvironment(folder);
    const XKServiceScope<ASaveSlotManager> slots(environment);
    slots->loadAllSlots();
    slots->selectSlot(1);
    const std::string root = folder.path() + "patterns/";
    for (const char* set : {"simple", "large", "stone", "destroy"})
        patterntest::writeSetFolder(root, set, {{"first", {3, 7}}, {"second", {5, 8}}});
    const XKServiceScope<APatternMgr> patterns;
    patterns->loadAll(root, kPatternPoolFile);
    XKRandom random(12);
    ASSERT_TRUE(patterns->getSimpleLayout("speed", 2, random).has_value());
    ASSERT_TRUE(patterns->getStoneLayout(0, 1, random).has_value());
    const APatternSetUsage simple = patterns->simpleSet().getUsage();
    const APatternSetUsage stone = patterns->stoneSet().getUsage();

    Manager m(std::make_unique<LoadingSlotBackend>());
    enterStart(m);
    m->postSaveGame(true, 1, 1, {});
    ASSERT_TRUE(m.settle());
    const std::string scenes = slots->getSlot(1)->getSlotFolder() + "/scenes/";
    for (const char* set : {"simple", "large", "stone", "destroy"})
        EXPECT_TRUE(std::filesystem::exists(scenes + set + ".pat")) << set;

    patterns->resetUsage();
    m->postLoadGame();
    ASSERT_TRUE(m.settle());
    EXPECT_EQ(patterns->simpleSet().getUsage().patternGroupMap, simple.patternGroupMap);
    EXPECT_EQ(patterns->simpleSet().getUsage().actionObjectMap, simple.actionObjectMap);
    ASSERT_EQ(patterns->simpleSet().getUsage().usedPatterns.count("speed2"), 1u);
    EXPECT_EQ(patterns->simpleSet().getUsage().usedPatterns.at("speed2").layout, simple.usedPatterns.at("speed2").layout);
    EXPECT_EQ(patterns->stoneSet().getUsage().groupBag, stone.groupBag);
}

TEST(LoaderThread, aSaveWritesThePostedSnapshotIntoTheSlotFile)
{
    // Saves one after the other into the same slot, each read back from its file by
    // a fresh slot object: every value of the snapshot arrives as posted, and what a
    // later save leaves out (no arrival gate, nothing remembered) does not linger
    // from the save before it.
    struct Case {
        const char* name;
        bool full;
        ASaveSnapshot snapshot;
    };
    ASaveSnapshot everything;
    everything.respawnX = -700.0f;
    everything.respawnY = 12.5f;
    everything.chargeLimit = 3.5f;
    everything.sunAngle = 1.25f;
    everything.tutorialRunning = 1;
    everything.tutorialStage = 2;
    everything.hasArrivalGate = true;
    everything.gateName = "g_east";
    everything.gateDestinationScene = ".2.0";
    everything.gateDestinationGate = "g_west";
    everything.gateX = 900.0f;
    everything.gateY = -45.5f;
    everything.entranceName = "west";
    everything.subEntranceDestination = "cave";
    ASaveSnapshot subEntranceOnly;
    subEntranceOnly.respawnX = 600.0f;
    subEntranceOnly.chargeLimit = 2.0f;
    subEntranceOnly.sunAngle = -0.5f;
    subEntranceOnly.tutorialStage = 1;
    subEntranceOnly.gateName = "stray"; // without an arrival gate the gate fields are not written
    subEntranceOnly.gateX = 5.0f;
    subEntranceOnly.subEntranceDestination = "cave";
    ASaveSnapshot gateOnly;
    gateOnly.chargeLimit = 5.0f;
    gateOnly.sunAngle = 3.0f;
    gateOnly.tutorialRunning = 1;
    gateOnly.hasArrivalGate = true;
    gateOnly.gateName = "ou_21_3_4";
    gateOnly.gateX = 3.0f;
    gateOnly.gateY = 4.0f;
    const Case kCases[] = {
        {"everything", true, everything},
        {"a sub-entrance only", false, subEntranceOnly},
        {"a gate without destination", true, gateOnly},
        {"nothing remembered", false, ASaveSnapshot{}},
    };
    savefixtures::TempFolder folder;
    const ASaveSlotEnvironment environment = savefixtures::makeEnvironment(folder);
    const XKServiceScope<ASaveSlotManager> slots(environment);
    slots->loadAllSlots();
    Manager m(std::make_unique<SlotBackend>());
    enterStart(m);
    SaveResults results;
    m->setSaveResultHook([&results](const ASaveResult& result) { results.add(result); });
    uint32_t tag = 0;
    for (const Case& c : kCases) {
        m->postSaveGame(c.full, ++tag, 2, c.snapshot);
        ASSERT_TRUE(m.settle()) << c.name;
        ASSERT_EQ(results.taken().back(), (ASaveResult{tag, 2, true})) << c.name;
        const std::unique_ptr<ASaveSlot> read = createSaveSlot(2, environment);
        ASSERT_TRUE(read->loadFromDisk(nullptr)) << c.name;
        const ASaveSnapshot& s = c.snapshot;
        EXPECT_EQ(read->m_zoneName, "z") << c.name;
        EXPECT_EQ(read->m_sceneName, ".start") << c.name;
        EXPECT_EQ(read->m_quickSave, c.full ? 0 : 1) << c.name;
        EXPECT_EQ(read->m_playState.m_positionX, s.respawnX) << c.name;
        EXPECT_EQ(read->m_playState.m_positionY, s.respawnY) << c.name;
        EXPECT_EQ(read->m_playState.m_chargeLimit, s.chargeLimit) << c.name;
        EXPECT_EQ(read->m_playState.m_sunAngle, s.sunAngle) << c.name;
        EXPECT_EQ(read->m_playState.m_tutorialRunning, s.tutorialRunning) << c.name;
        EXPECT_EQ(read->m_playState.m_tutorialStage, s.tutorialStage) << c.name;
        const bool gate = s.hasArrivalGate;
        EXPECT_EQ(read->m_gateName, gate ? s.gateName : "") << c.name;
        EXPECT_EQ(read->m_gateDestinationScene, gate ? s.gateDestinationScene : "") << c.name;
        EXPECT_EQ(read->m_gateDestinationGate, gate ? s.gateDestinationGate : "") << c.name;
        EXPECT_EQ(read->m_gateX, gate ? s.gateX : 0.0f) << c.name;
        EXPECT_EQ(read->m_gateY, gate ? s.gateY : 0.0f) << c.name;
        EXPECT_EQ(read->m_entranceName, s.entranceName) << c.name;
        EXPECT_EQ(read->m_subEntranceDestination, s.subEntranceDestination) << c.name;
    }
}

TEST(LoaderThread, theIntroStepLoadsTheSlotsTheCurrentWorldTheEffectsAndTheObjectSet)
{
    savefixtures::TempFolder folder;
    const ASaveSlotEnvironment environment = savefixtures::makeEnvironment(folder);
    {
        // Slot 3 holds a game in zone "z" with the second avatar.
        auto saved = createSaveSlot(3, environment);
        saved->m_time = 100;
        saved->m_zoneName = "z";
        saved->m_sceneName = ".1.0";
        saved->m_playState.m_avatarVariant = 2;
        saved->m_playState.m_sunAngle = 0.5f;
        std::string bytes;
        ASSERT_TRUE(saved->encodeSaveFile(bytes));
        std::filesystem::create_directories(saved->getSlotFolder() + "/scenes");
        savefixtures::writeBytes(saved->getSaveFilePath(), bytes);
    }
    const XKServiceScope<ASaveSlotManager> slots(environment);
    Manager m(std::make_unique<SlotBackend>());
    std::mutex mutex;
    std::vector<std::string> calls;
    const auto note = [&](const std::string& call) {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    };
    AEngineLoaderHooks hooks;
    hooks.loadAvatarEffects = [&](int32_t variant) { note("effects " + std::to_string(variant)); };
    hooks.initMustHaveObjects = [&] { note("object set"); };
    hooks.setSunAngle = [&](float angle) { note("sun " + std::to_string(angle)); };
    m->setEngineHooks(hooks);
    m->postLoadDuringIntro();
    ASSERT_TRUE(waitUntil([&] { return m->getLoadDuringIntroRuns() == 1; }));
    ASSERT_TRUE(m.settle());
    EXPECT_TRUE(slots->slotsLoaded());
    EXPECT_EQ(slots->currentSlot(), slots->getSlot(3));
    ASSERT_NE(m->getCurrentZone(), nullptr) << "the current slot's world is restored";
    EXPECT_EQ(m->getCurrentZone()->m_name, "z");
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(calls, (std::vector<std::string>{"sun " + std::to_string(0.5f), "effects 2", "object set"}));
}

TEST(LoaderThread, theIntroStepWithoutASaveLoadsTheFirstAvatarsEffects)
{
    savefixtures::TempFolder folder;
    const XKServiceScope<ASaveSlotManager> slots(savefixtures::makeEnvironment(folder));
    Manager m(std::make_unique<SlotBackend>());
    std::atomic<int32_t> variant{0};
    AEngineLoaderHooks hooks;
    hooks.loadAvatarEffects = [&](int32_t v) { variant = v; };
    m->setEngineHooks(hooks);
    m->postLoadDuringIntro();
    ASSERT_TRUE(waitUntil([&] { return m->getLoadDuringIntroRuns() == 1; }));
    ASSERT_TRUE(m.settle());
    EXPECT_EQ(variant.load(), slots->currentSlot()->m_playState.m_avatarVariant);
    EXPECT_EQ(m->getCurrentZone(), nullptr) << "no save: no world is touched";
}

TEST(LoaderThread, everyZoneTheManagerMakesAsksTheCurrentSlotAboutSolvedScenes)
{
    savefixtures::TempFolder folder;
    const XKServiceScope<ASaveSlotManager> slots(savefixtures::makeEnvironment(folder));
    slots->loadAllSlots();
    slots->selectSlot(1);
    slots->getSlot(1)->markSceneSolved("data/world/z/rooms/solved.lvl");
    ARoomDef solved;
    solved.m_levelFile = "data/world/z/rooms/solved.lvl";
    const auto solvedIn = [&](AWorldZone* zone) { return zone != nullptr && !zone->getGenerator().isRoomAvailable(solved); };

    Manager m;
    m->queueLoadWorldZone("z"); // loaded
    m->wakeLoader();
    ASSERT_TRUE(m.settle());
    EXPECT_TRUE(solvedIn(m->getWorldZone("z")));
    m->queueResetWorld(true, "y"); // created
    m->wakeLoader();
    ASSERT_TRUE(m.settle());
    EXPECT_TRUE(solvedIn(m->getWorldZone("y")));
    m->postNewWorld(); // made anew
    ASSERT_TRUE(m.settle());
    EXPECT_TRUE(solvedIn(m->getWorldZone("y")));
    m->restoreWorldZone("x"); // restored (the loader is idle)
    EXPECT_TRUE(solvedIn(m->getWorldZone("x")));
    // The slot is looked up at every question: another current slot has solved nothing.
    slots->selectSlot(2);
    EXPECT_FALSE(solvedIn(m->getWorldZone("x")));
}

TEST(LoaderThread, aZonesLastSphereIsReportedToTheCurrentSlotsWorldSelect)
{
    savefixtures::TempFolder folder;
    const XKServiceScope<ASaveSlotManager> slots(savefixtures::makeEnvironment(folder)); // meadow is (1, 1)
    slots->loadAllSlots();
    slots->selectSlot(2);
    Manager m;
    m->queueLoadWorldZone("meadow");
    m->wakeLoader();
    ASSERT_TRUE(m.settle());
    AWorldGenerator& generator = m->getWorldZone("meadow")->getGenerator();
    generator.m_sphereZones = {"forest", "forest"};
    generator.advanceSphereProgress();
    EXPECT_FALSE(slots->getSlot(2)->m_worldSelect.isEntryComplete(1, 1)) << "one of two spheres";
    generator.advanceSphereProgress();
    EXPECT_TRUE(slots->getSlot(2)->m_worldSelect.isEntryComplete(1, 1));
    EXPECT_FALSE(slots->getSlot(1)->m_worldSelect.isEntryComplete(1, 1)) << "only the current slot records it";
}

TEST(LoaderThread, neighboursTurnedToFitAreHandedToTheZonesMap)
{
    Manager m;
    enterStart(m);
    // ".2.0" becomes an unvisited straight room whose priority exit faces away from
    // ".1.0": the stream pass from ".1.0" turns it to face the player.
    AWorldGridNode& far = *m->getWorldZone("z")->getGenerator().getGridNode(2, 0);
    far.m_visited = false;
    far.m_roomDef.m_exitMask = 1 | 4;
    far.m_roomDef.m_exitCount = 2;
    far.m_roomDef.m_prioMask = 1;
    far.m_rotation = 0;
    far.m_mirror = false;
    m->postStreamScenes();
    ASSERT_TRUE(m.settle());
    AWorldMap& map = *m->getWorldZone("z")->m_map;
    EXPECT_FALSE(map.m_scenesChanged.load()) << "nothing was turned from the start room";
    walkTo(m, ".1.0");
    EXPECT_NE(std::make_pair(far.m_rotation, far.m_mirror), std::make_pair(0, false));
    EXPECT_TRUE(map.m_scenesChanged.load());
    const std::lock_guard<std::mutex> lock(map.m_changeLock);
    EXPECT_EQ(map.m_changedNodes, std::vector<AWorldGridNode*>{&far});
}
