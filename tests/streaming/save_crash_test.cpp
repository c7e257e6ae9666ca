// Crash safety: a child process saves (or writes the settings, achievements and
// analytics statistics) and is killed with SIGKILL at every step of a save and at
// many moments in between; after each kill a fresh start-up must find the old or
// the new save, whole (header and every cache copy of the same save), never none,
// and settings and achievements files that read back without damage; the temporary
// files and folders of the killed writers do not pile up.
#include "streaming/save_slot_manager.h"

#include "platform/analytics.h"
#include "support/fake_analytics_transport.h"
#include "support/file_call_faults.h"
#include "support/test_files.h"
#include "tests/streaming/save_slot_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace savefixtures;

constexpr int kRandomRounds = 25;
constexpr std::chrono::microseconds kLongestSaveScale = std::chrono::seconds(2); // of the doubling
const std::vector<std::string> kCacheFiles = {"meadow.gen", "meadow.map", "meadow_.1.2.srz", "simple.pat"};

// Which save the live caches and the slot belong to: the generation is the
// play state's pyramid count and the content of every cache file.
void writeCaches(const ASaveSlotEnvironment& environment, int32_t generation)
{
    for (const std::string& name : kCacheFiles)
        writeBytes(environment.m_liveCacheFolder + name, name + " of save " + std::to_string(generation));
}

bool saveGeneration(const ASaveSlotEnvironment& environment, int32_t generation, ASaveStepHook hook = nullptr)
{
    FakeWorld world;
    writeCaches(environment, generation);
    auto slot = createSaveSlot(1, environment);
    slot->m_playState.m_pyramidCount = generation;
    slot->setStepHook(hook);
    return slot->saveToDisk(true, world);
}

// What start-up finds in slot 1 (its generation), after checking that the save is
// whole: its cache copies, restored by a load with the world, are all of the
// same generation. -1 when slot 1 holds no save.
int32_t generationAfterStartUp(const ASaveSlotEnvironment& environment)
{
    ASaveSlotManager manager(environment);
    manager.loadAllSlots();
    ASaveSlot* slot = manager.getSlot(1);
    // Nothing of the interrupted save is left beside the slot, also when it was the
    // first save and none is in place.
    for (const std::string& name : listNames(environment.m_preferenceFolder))
        EXPECT_TRUE(name == "slot1" || name == "settings.dat") << name;
    if (!slot->m_hasData)
        return -1;
    EXPECT_FALSE(slot->m_incomplete);
    FakeWorld world;
    auto loaded = createSaveSlot(1, environment);
    EXPECT_TRUE(loaded->loadFromDisk(&world));
    const int32_t generation = loaded->m_playState.m_pyramidCount;
    EXPECT_EQ(slot->m_playState.m_pyramidCount, generation);
    EXPECT_EQ(listNames(environment.m_liveCacheFolder), (std::vector<std::string>{kCacheFiles}));
    for (const std::string& name : kCacheFiles)
        EXPECT_EQ(readBytes(environment.m_liveCacheFolder + name), name + " of save " + std::to_string(generation));
    return generation;
}

// Runs body in a child process and, once the child calls ready (or ends), kills
// it after the delay; a negative delay lets it end by itself. True when the
// child was killed.
bool runChild(const std::function<void(const std::function<void()>& ready)>& body, std::chrono::microseconds delay)
{
    int readyPipe[2];
    EXPECT_EQ(::pipe(readyPipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(readyPipe[0]);
        body([&] {
            const char byte = 1;
            (void)!::write(readyPipe[1], &byte, 1);
        });
        ::_exit(0);
    }
    EXPECT_GT(child, 0);
    ::close(readyPipe[1]);
    char byte = 0;
    while (::read(readyPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(readyPipe[0]);
    if (delay.count() >= 0) {
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The step at which the child kills itself.
int g_killAtStep = 0;
int g_stepsSeen = 0;

void killAtStep(ASaveStep)
{
    if (g_stepsSeen++ == g_killAtStep)
        ::raise(SIGKILL);
}

// Saves the generation in a child that kills itself at step 0, then 1, 2, ...
// until a save completes; after each kill start-up must find the save before
// (saved, -1 for none) or the new one. Returns how many steps the save has.
int killAtEachStep(const ASaveSlotEnvironment& environment, int32_t generation, int32_t& saved)
{
    for (g_killAtStep = 0;; ++g_killAtStep) {
        g_stepsSeen = 0;
        const bool killed = runChild([&](const auto&) { saveGeneration(environment, generation, killAtStep); },
                                     std::chrono::microseconds(-1));
        const int32_t found = generationAfterStartUp(environment);
        EXPECT_TRUE(found == saved || found == generation)
            << "save " << generation << ", step " << g_killAtStep << ": found " << found;
        saved = found;
        if (!killed)
            return g_killAtStep;
    }
}

TEST(SaveCrash, killedAtEveryStepOfASave)
{
    TempFolder folder;
    const ASaveSlotEnvironment environment = makeEnvironment(folder);
    int32_t saved = -1;
    // The first save into the slot, then one that replaces it.
    EXPECT_GE(killAtEachStep(environment, 1, saved), 8);
    EXPECT_EQ(saved, 1);
    EXPECT_GE(killAtEachStep(environment, 2, saved), 9);
    EXPECT_EQ(saved, 2);
}

TEST(SaveCrash, killedAtRandomMomentsOfSavesInALoop)
{
    TempFolder folder;
    const ASaveSlotEnvironment environment = makeEnvironment(folder);
    // Kill moments spread over about five saves, however fast the disk is; the
    // slowest of three saves sets the scale, so that a busy machine still lets
    // some saves complete between the kills. A child that completes none within a
    // save's time or more (a forked child first copies the pages it writes, and the
    // machine may be busier now) doubles the scale for the rounds after it.
    std::chrono::microseconds saveTime(0);
    for (int i = 0; i < 3; ++i) {
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(saveGeneration(environment, 0));
        saveTime = std::max(saveTime,
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started));
    }
    int32_t saved = 0;
    int kills = 0;
    for (int round = 0; round < kRandomRounds; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        // The child saves one generation after the other and reports each one
        // that completed; it is killed somewhere along the way.
        const int64_t savesBeforeTheKill20 = (round * 37) % 100; // in twentieths of a save
        const std::chrono::microseconds delay(saveTime.count() * savesBeforeTheKill20 / 20);
        const int32_t base = saved;
        kills += runChild([&](const auto& ready) {
            ::close(pipeEnds[0]);
            ready();
            for (int32_t generation = base + 1;; ++generation) {
                if (saveGeneration(environment, generation))
                    (void)!::write(pipeEnds[1], &generation, sizeof(generation));
            }
        }, delay) ? 1 : 0;
        ::close(pipeEnds[1]);
        int32_t confirmed = base;
        int32_t reported = 0;
        while (::read(pipeEnds[0], &reported, sizeof(reported)) == sizeof(reported))
            confirmed = reported;
        ::close(pipeEnds[0]);
        const int32_t found = generationAfterStartUp(environment);
        EXPECT_TRUE(found == confirmed || found == confirmed + 1)
            << "round " << round << ": confirmed " << confirmed << ", found " << found;
        saved = found;
        if (confirmed == base && savesBeforeTheKill20 >= 20 && saveTime < kLongestSaveScale)
            saveTime *= 2;
    }
    EXPECT_EQ(kills, kRandomRounds);
    EXPECT_GT(saved, 0);
}

TEST(SaveCrash, killedWhileWritingSettingsAchievementsAndStatistics)
{
    TempFolder folder;
    const ASaveSlotEnvironment environment = makeEnvironment(folder);
    const std::string statsPath = environment.m_preferenceFolder + kAnalyticsStatsFileName;
    const AGameSettings first{2, 1, 0.25f, 0.5f, 0};
    const AGameSettings second{3, 3, 0.75f, 0.125f, 0};
    std::string userId;
    {
        ASaveSlotManager manager(environment);
        manager.settings() = first;
        ASSERT_TRUE(manager.saveSettings());
        ASSERT_TRUE(manager.achievements().save());
        userId = manager.userId();
    }
    // The child writes the statistics, the settings and the achievements, again and
    // again. Each round picks one of its first writes (the first statistics file,
    // then each file replaced, in two rounds of the loop) and kills the child in
    // it, however slow the machine: half of the rounds at the sync of the write's
    // temporary file (between its write and its rename), the others at a moment
    // from the start of the write on, which lands in it or in one of the writes after.
    constexpr int kWritesPerLoop = 3;
    constexpr int kTargetWrites = 2 * kWritesPerLoop;
    for (int round = 0; round < 60; ++round) {
        const int target = round % kTargetWrites;
        const bool atSync = (round / kTargetWrites) % 2 == 0;
        const std::chrono::microseconds delay = atSync ? std::chrono::microseconds(-1)
                                                       : std::chrono::microseconds((round * 397) % 2000);
        EXPECT_TRUE(runChild([&](const auto& ready) {
            ASaveSlotManager manager(environment);
            FakeAnalyticsTransport transport;
            XKAnalytics analytics(transport, statsPath);
            analytics.startSession();
            std::optional<fixtures::FileCallFaults> killAtSync;
            int writes = 0;
            const auto beginWrite = [&] {
                if (writes++ != target)
                    return;
                if (atSync) {
                    fixtures::FileCallFaultPlan plan;
                    plan.killAtFileSync = true;
                    killAtSync.emplace(plan);
                } else {
                    ready();
                }
            };
            for (int i = 0;; ++i) {
                analytics.addDesignEvent("round", std::to_string(i));
                beginWrite();
                analytics.saveQueue();
                manager.settings() = i % 2 == 0 ? second : first;
                beginWrite();
                manager.saveSettings();
                if (i % 2 == 0)
                    manager.achievements().unlock(1 + i % kAchievementCount);
                beginWrite();
                manager.achievements().save();
            }
        }, delay)) << round;
        if (atSync) {
            // Killed between the write and the rename: the temporary is there.
            std::vector<std::string> left = listNames(environment.m_preferenceFolder);
            std::erase_if(left, [](const std::string& name) {
                return name == "achievements.dat" || name == "settings.dat" || name == kAnalyticsStatsFileName;
            });
            EXPECT_EQ(left.size(), 1u) << round;
        }
        fixtures::clearErrorLog();
        ASaveSlotManager manager(environment);
        EXPECT_EQ(fixtures::countInErrorLog("Damaged"), 0) << round;
        // Start-up leaves no temporary file of a killed writer: kills do not add up.
        EXPECT_LE(listNames(environment.m_preferenceFolder).size(), 3u) << round;
        EXPECT_EQ(manager.userId(), userId) << round;
        const AGameSettings& s = manager.settings();
        const bool isFirst = s.m_graphicsQuality == first.m_graphicsQuality && s.m_musicVolume == first.m_musicVolume;
        const bool isSecond = s.m_graphicsQuality == second.m_graphicsQuality && s.m_musicVolume == second.m_musicVolume;
        EXPECT_TRUE(isFirst || isSecond) << round;
    }
    // The temporary files of the killed writers are gone after a start-up.
    EXPECT_EQ(listNames(environment.m_preferenceFolder),
              (std::vector<std::string>{"achievements.dat", "settings.dat", kAnalyticsStatsFileName}));
}

} // namespace
