// The error log's report to the game's analytics client: nothing before the
// client exists, at most 17 error events per run, and no deadlock when an error
// is logged while the queue is being saved.
#include "core/log.h"
#include "core/paths.h"
#include "platform/analytics.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

// Runs the work on its own thread; a work that does not end in time is taken
// for a deadlock and ends the test process (a hung thread cannot be recovered).
void runWithin(double seconds, const std::function<void()>& work)
{
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    if (done.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "deadlock: the work did not end within %.0f s\n", seconds);
        std::_Exit(1);
    }
    thread.join();
}

// The game's client installed as the process's for one test, and removed again.
struct GameClient {
    GameClient()
    {
        // No keys in this process: nothing is sent, everything is queued.
        unsetenv(kAnalyticsGameKeyVariable);
        unsetenv(kAnalyticsSecretKeyVariable);
        analytics = &XKAnalytics::install(XKAnalytics::makeGameClient());
    }
    ~GameClient() { XKAnalytics::destroy(); }
    GameClient(const GameClient&) = delete;
    GameClient& operator=(const GameClient&) = delete;

    XKAnalytics* analytics;
};

int countErrorEvents(const XKAnalytics& analytics)
{
    int count = 0;
    for (const XKAnalyticsEvent& event : analytics.copyQueue())
        count += event.category == "error" ? 1 : 0;
    return count;
}

} // namespace

TEST(AnalyticsLog, reportsUpToTheSeventeenthErrorOnce)
{
    ASSERT_EQ(XKAnalytics::instance(), nullptr);
    logError("Before the client: %s\n", "file and console only");

    std::remove((getSaveGamePath() + kAnalyticsStatsFileName).c_str());
    GameClient client;
    XKAnalytics& analytics = *client.analytics;
    EXPECT_EQ(XKAnalytics::instance(), &analytics);
    EXPECT_EQ(analytics.getQueueLength(), 0u);
    logError("Before the session\n"); // dropped: no session yet, not counted
    EXPECT_EQ(analytics.getErrorEventsQueued(), 0u);

    analytics.startSession();
    for (int i = 1; i <= 20; ++i)
        logError("Error number %d\n", i);
    EXPECT_EQ(analytics.getErrorEventsQueued(), 17u);
    EXPECT_EQ(countErrorEvents(analytics), 17);
    const std::vector<XKAnalyticsEvent> queue = analytics.copyQueue();
    EXPECT_EQ(queue.back().value, "Error number 17");
}

TEST(AnalyticsLog, destroyedClientNoLongerHearsTheLog)
{
    std::remove((getSaveGamePath() + kAnalyticsStatsFileName).c_str());
    XKAnalytics* analytics = nullptr;
    {
        GameClient client;
        analytics = client.analytics;
        analytics->startSession();
        logError("Heard\n");
        EXPECT_EQ(analytics->getErrorEventsQueued(), 1u);
    }
    // The sink left with the client: logging now reaches no freed object (the
    // sanitizer build would report it).
    logError("Not heard by anyone\n");
    EXPECT_EQ(XKAnalytics::instance(), nullptr);
}

TEST(AnalyticsLog, errorLoggedDuringSaveDoesNotDeadlock)
{
    GameClient client;
    XKAnalytics& analytics = *client.analytics;
    analytics.startSession();
    // The save cannot write its file (as on a full disk), so it logs an error while
    // saving.
    const uint32_t before = analytics.getErrorEventsQueued();
    bool saved = true;
    std::optional<fixtures::FileSizeLimit> full(std::in_place, 8);
    runWithin(30.0, [&] {
        // Several threads log and save at once, as the loader and main thread may.
        std::thread other([&] {
            for (int i = 0; i < 50; ++i)
                logError("Concurrent error %d\n", i);
        });
        for (int i = 0; i < 20; ++i)
            saved = analytics.saveQueue() && saved;
        other.join();
    });
    full.reset();
    EXPECT_FALSE(saved);
    EXPECT_EQ(analytics.getErrorEventsQueued(), before > 17 ? before : 17u);
    EXPECT_TRUE(analytics.saveQueue());
}
