// The save-slot manager: the four slots, the choice of the current slot, slot
// resets, the achievements it holds, and the process-wide service.
#include "streaming/save_slot_manager.h"

#include "core/atomic_file.h"
#include "core/log.h"
#include "core/paths.h"
#include "platform/analytics.h"
#include "support/fake_analytics_transport.h"
#include "support/file_call_faults.h"
#include "support/test_files.h"
#include "tests/streaming/save_slot_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace savefixtures;

class SaveSlotManagerTest : public testing::Test {
protected:
    std::unique_ptr<ASaveSlotManager> makeManager() { return std::make_unique<ASaveSlotManager>(environment); }

    // A save in slot number whose header carries the time.
    void writeSave(int number, int64_t time, const std::string& scene = ".1.1")
    {
        auto slot = createSaveSlot(number, environment);
        slot->m_time = time;
        slot->m_zoneName = "meadow";
        slot->m_sceneName = scene;
        std::string bytes;
        ASSERT_TRUE(slot->encodeSaveFile(bytes));
        writeBytes(slot->getSaveFilePath(), bytes);
        std::filesystem::create_directories(slot->getSlotFolder() + "/scenes");
    }

    TempFolder folder;
    ASaveSlotEnvironment environment = makeEnvironment(folder);
};

TEST_F(SaveSlotManagerTest, makesFourSlotsAndChoosesTheCurrentOne)
{
    struct Case {
        const char* what;
        int32_t settingsSlot;
        std::vector<std::pair<int, int64_t>> saves; // slot number, time
        int32_t expected;
    };
    const Case cases[] = {
        {"no save at all", 3, {}, 1},
        {"the settings' slot holds a save", 3, {{1, 500}, {3, 100}}, 3},
        {"the settings' slot is empty: the newest", 3, {{1, 100}, {4, 200}}, 4},
        {"equal times: the lower number", 3, {{1, 100}, {4, 100}}, 1},
        {"only a later slot", 1, {{2, 100}}, 2},
    };
    for (const Case& c : cases) {
        for (const std::string& name : listNames(environment.m_preferenceFolder))
            std::filesystem::remove_all(environment.m_preferenceFolder + name);
        for (const auto& [number, time] : c.saves)
            writeSave(number, time);
        auto manager = makeManager();
        manager->settings().m_currentSlot = c.settingsSlot;
        EXPECT_EQ(manager->getSlot(1), nullptr) << c.what;
        manager->loadAllSlots();
        ASSERT_TRUE(manager->slotsLoaded()) << c.what;
        for (int32_t number = 1; number <= kSaveSlotCount; ++number) {
            ASSERT_NE(manager->getSlot(number), nullptr) << c.what;
            EXPECT_EQ(manager->getSlot(number)->getSlotName(), "slot" + std::to_string(number));
        }
        EXPECT_EQ(manager->getSlot(0), nullptr);
        EXPECT_EQ(manager->getSlot(5), nullptr);
        EXPECT_EQ(manager->settings().m_currentSlot, c.expected) << c.what;
        EXPECT_EQ(manager->currentSlot(), manager->getSlot(c.expected)) << c.what;
        EXPECT_EQ(manager->hasValidSlot(), !c.saves.empty()) << c.what;
        for (const auto& [number, time] : c.saves)
            EXPECT_EQ(manager->getSlot(number)->m_time, time) << c.what;
    }
}

TEST_F(SaveSlotManagerTest, loadsTheSlotsOnce)
{
    auto manager = makeManager();
    manager->loadAllSlots();
    ASaveSlot* first = manager->getSlot(2);
    writeSave(2, 100);
    manager->loadAllSlots();
    EXPECT_EQ(manager->getSlot(2), first);
    EXPECT_FALSE(first->m_hasData);
}

TEST_F(SaveSlotManagerTest, startUpPutsBackAnInterruptedSave)
{
    writeSave(2, 100, ".5.5");
    std::filesystem::rename(environment.m_preferenceFolder + "slot2", environment.m_preferenceFolder + "slot2_tmp");
    fixtures::clearErrorLog();
    auto manager = makeManager();
    manager->loadAllSlots();
    EXPECT_TRUE(manager->getSlot(2)->m_hasData);
    EXPECT_EQ(manager->getSlot(2)->m_sceneName, ".5.5");
    EXPECT_EQ(manager->currentSlot(), manager->getSlot(2));
    EXPECT_EQ(fixtures::countInErrorLog("Recovered save slot slot2"), 1);
}

TEST_F(SaveSlotManagerTest, startUpRemovesWhatKilledCacheWritersLeftInTheLiveCache)
{
    // A writer killed before its rename leaves its temporary beside the cache; a
    // start-up that loads no slot never replaces the live cache folder, so start-up
    // removes them: the cache writers' temporaries and those of the copies a slot
    // load makes, and nothing else.
    const std::string cache = environment.m_liveCacheFolder;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const fixtures::FileCallFaults faults({.killAtFileSync = true});
        writeFileAtomically(cache + "meadow_.2.2.srz", "scene");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    ASSERT_EQ(listNames(cache).size(), 1u) << "the killed writer's temporary";
    const std::vector<std::string> temporaries = {"meadow_.1.2.srz.Ab3dE9", "simple.pat.x1Y2z3", "meadow.map.Q9w8E7",
        "meadow.gen.partZ0z0z0"};
    const std::vector<std::string> kept = {"meadow_.1.2.srz", "meadow.gen", "simple.pat", "meadow_.1.2.srz.Ab3dE9x",
        "meadow_.1.2.srz.Ab-dE9", "notes.txt.Ab3dE9", ".srz.Ab3dE9", "meadow.gen.part", "meadow.gen.partZ0z0z"};
    for (const std::string& name : temporaries)
        writeBytes(cache + name, "part");
    for (const std::string& name : kept)
        writeBytes(cache + name, name);

    makeManager();
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listNames(cache), expected);
    for (const std::string& name : kept)
        EXPECT_EQ(readBytes(cache + name), name);
}

TEST_F(SaveSlotManagerTest, selectingAndResettingSlots)
{
    writeSave(1, 100);
    writeSave(2, 200);
    auto manager = makeManager();
    manager->loadAllSlots();
    ASSERT_EQ(manager->settings().m_currentSlot, 1);

    for (const int32_t outside : {0, 5, -1}) {
        manager->selectSlot(outside);
        manager->resetSlot(outside);
    }
    EXPECT_EQ(manager->settings().m_currentSlot, 1);
    manager->selectSlot(2);
    EXPECT_EQ(manager->settings().m_currentSlot, 2);
    EXPECT_EQ(manager->currentSlot(), manager->getSlot(2));

    // Resetting the current slot by number leaves no pointer to the old object.
    manager->resetSlot(2);
    EXPECT_EQ(manager->currentSlot(), manager->getSlot(2));
    EXPECT_FALSE(manager->currentSlot()->m_hasData);
    EXPECT_FALSE(exists(environment.m_preferenceFolder + "slot2"));
    EXPECT_TRUE(manager->hasValidSlot());

    manager->selectSlot(1);
    ASaveSlot* old = manager->currentSlot();
    const std::string oldGameId = old->m_gameId;
    manager->resetCurrentSlot();
    EXPECT_EQ(manager->currentSlot(), manager->getSlot(1));
    EXPECT_NE(manager->currentSlot()->m_gameId, oldGameId);
    EXPECT_FALSE(exists(environment.m_preferenceFolder + "slot1"));
    EXPECT_FALSE(manager->hasValidSlot());
}

TEST_F(SaveSlotManagerTest, holdsTheAchievements)
{
    auto manager = makeManager();
    EXPECT_EQ(manager->achievements().getFilePath(), environment.m_preferenceFolder + "achievements.dat");
    manager->achievements().unlock(kAchievementMaverick);
    ASSERT_TRUE(manager->achievements().save());
    manager.reset();
    manager = makeManager();
    EXPECT_TRUE(manager->achievements().isUnlocked(kAchievementMaverick));
    EXPECT_FALSE(manager->achievements().isUnlocked(kAchievementPractice));
}

TEST(SaveSlotManagerService, theProcessWideInstanceUsesThePreferenceFolder)
{
    const XKServiceScope<ASaveSlotManager> manager;
    EXPECT_EQ(ASaveSlotManager::instance(), manager.get());
    EXPECT_EQ(manager->getSettingsPath(), getSaveGamePath() + "settings.dat");
    EXPECT_EQ(manager->settings().m_graphicsQuality >= 1 && manager->settings().m_graphicsQuality <= 4, true);
    EXPECT_EQ(manager->currentSlot(), nullptr);
}

} // namespace

namespace {

// Neither XDG_DATA_HOME nor HOME while it lives: the game knows neither its
// preference folder nor the temporary folder in it. Both come back afterwards.
class UnknownFolders {
public:
    UnknownFolders()
    {
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        forgetResolvedFolders();
    }
    ~UnknownFolders()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        forgetResolvedFolders();
    }
    UnknownFolders(const UnknownFolders&) = delete;
    UnknownFolders& operator=(const UnknownFolders&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

// Files in the working folder at the names the slots would use there if they took
// an unknown or relative folder for "": the live cache, a slot, what a swap leaves
// beside it, and the settings and achievements. Removed again at the end.
class WorkingFolderBait {
public:
    WorkingFolderBait()
    {
        for (const std::string& name : m_files) {
            if (const std::filesystem::path parent = std::filesystem::path(name).parent_path(); !parent.empty())
                std::filesystem::create_directories(parent);
            std::ofstream(name, std::ios::binary) << "bait " << name;
        }
        m_before = listNames(".");
    }
    ~WorkingFolderBait()
    {
        std::error_code ignored;
        for (const std::string& name : m_files)
            std::filesystem::remove_all(std::filesystem::path(name).begin()->string(), ignored);
    }
    WorkingFolderBait(const WorkingFolderBait&) = delete;
    WorkingFolderBait& operator=(const WorkingFolderBait&) = delete;

    // Every file as it was, and nothing new beside them but the error log.
    void expectUntouched() const
    {
        for (const std::string& name : m_files)
            EXPECT_EQ(readBytes(name), "bait " + name) << name;
        std::vector<std::string> now = listNames(".");
        std::erase(now, kErrorLogFileName);
        std::vector<std::string> before = m_before;
        std::erase(before, kErrorLogFileName);
        EXPECT_EQ(now, before);
    }

private:
    const std::vector<std::string> m_files = {"cache/meadow.gen", "slot1/savedata.sav", "slot1/scenes/meadow.gen",
        "slot1_tmp/savedata.sav", "slot1_old_20240101_120000/savedata.sav", "settings.dat", "achievements.dat"};
    std::vector<std::string> m_before;
};

} // namespace

// What the slots write and delete lies in the preference folder or the live cache
// folder in it, and nowhere else: when a folder is unknown (no XDG_DATA_HOME, no
// HOME) or is named relative to the working folder, start-up, a save, a load with
// the world, a slot reset and the settings and achievements writes touch nothing in
// the working folder; the save and the load are refused with a line that says why.
TEST_F(SaveSlotManagerTest, nothingIsWrittenOrDeletedOutsideTheKnownFolders)
{
    struct Case {
        const char* what;
        const char* preferenceFolder; // empty: the game's; "test": the test's own, with a save in slot 1
        const char* cacheFolder;      // empty: the game's
        bool loaded;                  // slot 1's header is read at start-up
        const char* saveRefused;      // the line of the refused save
    };
    const Case kCases[] = {
        {"no preference folder", "", "", false, "Can't write save slot slot1: the preference folder is unknown"},
        {"no temporary folder", "test", "", true, "Can't write save slot slot1: the temporary folder is unknown"},
        {"folders named relative to the working folder", "./", "cache/", false,
         "Can't write save slot slot1: the preference folder is unknown"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        writeSave(1, 100);
        const WorkingFolderBait bait;
        const UnknownFolders unknown;
        const bool known = std::string(c.preferenceFolder) == "test";
        ASaveSlotEnvironment used = environment;
        used.m_preferenceFolder = known ? environment.m_preferenceFolder : c.preferenceFolder;
        used.m_liveCacheFolder = c.cacheFolder;
        fixtures::clearErrorLog();
        FakeWorld world;
        {
            ASaveSlotManager manager(used);
            manager.loadAllSlots();
            ASaveSlot& slot = *manager.getSlot(1);
            EXPECT_EQ(slot.m_hasData, c.loaded);
            EXPECT_FALSE(slot.loadFromDisk(&world));
            EXPECT_EQ(world.restoredZone, "") << "no world without its caches";
            EXPECT_FALSE(slot.saveToDisk(true, world));
            EXPECT_EQ(world.patternSaves, 0);
            EXPECT_EQ(fixtures::countInErrorLog(c.saveRefused), 1);
            manager.saveSettings();
            manager.achievements().save();
            manager.resetSlot(1);
        }
        bait.expectUntouched();
        if (known) {
            EXPECT_EQ(fixtures::countInErrorLog(
                          "Can't load the world of save slot slot1: the temporary folder is unknown"),
                1);
        }
    }
}

// A named pipe or an oversized file in place of a preference file is refused at
// once, with one line naming it: never a start-up that waits in open() for a writer
// that never comes, nor one that reads gigabytes.
TEST_F(SaveSlotManagerTest, preferenceFilesThatAreNoGameFilesAreRefusedAtOnce)
{
    struct Case {
        const char* file; // in the preference folder
        const char* line; // the one line, before the path
    };
    const Case kCases[] = {
        {"settings.dat", "Damaged settings file, starting from the default settings: "},
        {"achievements.dat", "Damaged achievements file, every achievement is locked: "},
        {"stats.dat", "Damaged analytics queue file, no events kept: "},
        {"slot1/savedata.sav", "Damaged save game: "},
    };
    constexpr uintmax_t kOversized = uintmax_t(1) << 30; // bytes, sparse: more than any of them may hold
    for (const Case& c : kCases) {
        for (const bool pipe : {true, false}) {
            const std::string label = std::string(c.file) + (pipe ? " as a named pipe" : " oversized");
            for (const std::string& name : listNames(environment.m_preferenceFolder))
                std::filesystem::remove_all(environment.m_preferenceFolder + name);
            const std::string path = environment.m_preferenceFolder + c.file;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            if (pipe) {
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << label;
            } else {
                writeBytes(path, "");
                std::filesystem::resize_file(path, kOversized);
            }
            fixtures::clearErrorLog();
            // Every reader of the preference folder, as start-up runs them.
            auto readers = std::async(std::launch::async, [&] {
                ASaveSlotManager manager(environment);
                manager.loadAllSlots();
                FakeAnalyticsTransport transport;
                XKAnalytics client(transport, environment.m_preferenceFolder + "stats.dat");
            });
            const bool done = readers.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            if (!done) {
                // A reader waits in open() for a writer: this lets it go before failing.
                const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            }
            readers.wait();
            EXPECT_TRUE(done) << label << ": a reader waited on it";
            EXPECT_EQ(fixtures::countInErrorLog(c.line + path + " ("), 1) << label << "\n" << fixtures::errorLog();
        }
    }
}
