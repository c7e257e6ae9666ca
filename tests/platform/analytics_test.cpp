// Analytics client: event ids, session stamps, the batch in flight and its
// replies, trimming, the init reply, the request bodies as JSON, the
// "stats.dat" round trip with damaged files, and the shutdown that cancels the
// request in flight and keeps its events.
#include "platform/analytics.h"

#include "core/deflate_writer.h"
#include "core/uuid.h"
#include "support/fake_analytics_transport.h"
#include "support/json_value.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fake time in whole seconds. SetUp resets it, so every expected stamp below is this base plus the
// seconds a test adds, e.g. "1700000007" after g_now += 7.
int64_t g_now = 1700000000; // seconds since 1970, moved by the tests
// Passed to each client as its clock, so event stamps and session lengths follow g_now instead of
// real time.
int64_t fakeClock()
{
    return g_now;
}

// A relative path, so the file is written in the working directory of the test run. Tests remove
// it before building a client so that no earlier queue gets loaded.
constexpr const char* kStatsPath = "stats.dat";

class AnalyticsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Removal must come before any client is built, because the constructor loads this file. A
        // leftover queue would shift every queue length checked below.
        std::remove(kStatsPath);
        g_now = 1700000000;
    }

    // The client posts through the fixture's transport, so a test reads its requests from
    // transport.posts and answers them with transport.reply.
    std::unique_ptr<XKAnalytics> makeClient() { return std::make_unique<XKAnalytics>(transport, kStatsPath, fakeClock); }

    // Queues design events "e0" ... with a running number.
    static void queueDesign(XKAnalytics& client, int first, int count)
    {
        // With first = 1 the events are "e1" onward. After startSession the user event sits in
        // front of them, so queueDesign(client, 1, 249) leaves 250 events in the queue.
        for (int i = first; i < first + count; ++i)
            client.addDesignEvent("e" + std::to_string(i));
    }

    static JsonValue parseBody(const std::string& body)
    {
        JsonValue value;
        std::string error;
        // EXPECT and not ASSERT, because gtest's ASSERT macros only work in functions returning
        // void. On failure the parser's error and the first 400 characters of the body are
        // printed.
        EXPECT_TRUE(parseJson(body, value, error)) << error << "\n" << body.substr(0, 400);
        return value;
    }

    // Keeps the post history of the whole test. Looped cases build a local transport instead so
    // that each case starts with zero posts.
    FakeAnalyticsTransport transport;
};

// A transport whose request in flight ends only through cancelAndWait, which
// calls its completion with -1 as the HTTPS transport does on a cancel.
class CancellableTransport final : public XKAnalyticsTransport {
public:
    // Holds one request at a time. A second post while one is pending returns false, which the
    // client treats as a post that could not start.
    bool post(const std::string& /*route*/, const std::string& /*body*/, XKAnalyticsCompletion completion) override
    {
        if (pending)
            return false;
        pending = std::move(completion);
        return true;
    }
    // Busy exactly while a completion is stored.
    bool isBusy() const override { return static_cast<bool>(pending); }
    void cancelAndWait() override
    {
        ++cancels;
        // The completion is moved out and the member is cleared before the call. isBusy is
        // therefore false while the completion runs, and a post made from inside it is not
        // refused.
        if (XKAnalyticsCompletion completion = std::move(pending)) {
            pending = nullptr;
            // Status -1 with an empty body, the value the other tests use for a failed request, so
            // the client keeps the cancelled batch.
            completion(-1, {});
        }
    }

    XKAnalyticsCompletion pending;
    // Counts every call, including calls with nothing pending. The shutdown test expects exactly
    // one per destruction.
    int cancels = 0;
};

using fixtures::readFile;
using fixtures::writeFile;

// A "stats.dat" written by hand, so damaged layouts can be made.
void writeStats(const char* path, const std::function<void(DeflateWriter&)>& fill)
{
    // trunc, so no bytes of an older, longer file remain after the new stream.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    DeflateWriter writer(out);
    fill(writer);
    // Called only after fill has written every field, so the stream is completed before out is
    // closed.
    writer.finish();
}

// Writes the six fields as strings in the order category, value, session id, user id, client
// timestamp, session number. The damaged-file cases build both valid and broken records with this
// helper.
void writeEvent(DeflateWriter& writer, const XKAnalyticsEvent& event)
{
    for (const std::string* field : {&event.category, &event.value, &event.sessionId, &event.userId, &event.clientTs, &event.sessionNum})
        writer.writeString(*field);
}

// A valid stored record whose timestamp and session number are digit strings. The damaged-file
// cases vary single fields of it to show what loading refuses.
const XKAnalyticsEvent kStoredEvent{"design", "a:b", "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b",
    "2c4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b", "1699999999", "3"};
// The user id written in the file's tail. The damaged-file test checks whether a loaded client
// adopts it.
const char* kStoredUserId = "3d4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b";

} // namespace

TEST_F(AnalyticsTest, eventIdsSkipEmptyPartsAndKeepOnlyWhatTheServiceAccepts)
{
    struct Case {
        // The number of parts selects the call: three go to addDesignEvent, four to
        // addProgressionEvent.
        std::vector<std::string> parts; // 3 for design, 4 for progression
        const char* expected;
    };
    // The last two cases have no fixed string because they test the 64-character limit per part,
    // so their expected value is built in the loop.
    const Case kCases[] = {
        {{"a", "", "c"}, "a:c"},
        {{"a", "", ""}, "a"},
        {{"a", "b", "c"}, "a:b:c"},
        {{"Start", "", "", "w1"}, "Start:w1"},
        {{"Complete", "zone", "room", "boss"}, "Complete:zone:room:boss"},
        // The service takes letters, digits, blanks and -_.()!? only; a refused
        // character would lose the whole batch.
        {{"gl", "Mesa/X.org", "llvmpipe (LLVM 15.0.6, 256 bits)"}, "gl:Mesa_X.org:llvmpipe (LLVM 15.0.6_ 256 bits)"},
        {{"a-b_c.d(e)!f?g h", "", ""}, "a-b_c.d(e)!f?g h"},
        {{"say \"hi\"", "back\\slash", "tab\there"}, "say _hi_:back_slash:tab_here"},
        {{"colon:inside", "semi;comma,", "x"}, "colon_inside:semi_comma_:x"},
        {{"\xc3\xa4pfel", "\xe2\x82\xac", "\xff"}, "_pfel:_:_"},          // one "_" per UTF-8 character
        {{std::string(70, 'x'), std::string(64, 'y'), "z"}, nullptr},
        {{std::string(63, 'a') + "\xc3\xa4\xc3\xa4", "", ""}, nullptr},
    };
    auto client = makeClient();
    // A session must be active, or the events would be dropped before reaching the queue.
    client->startSession();
    for (const Case& c : kCases) {
        if (c.parts.size() == 3)
            client->addDesignEvent(c.parts[0], c.parts[1], c.parts[2]);
        else
            client->addProgressionEvent(c.parts[0], c.parts[1], c.parts[2], c.parts[3]);
        // copyQueue returns a copy, so back() is the event that was just added.
        const XKAnalyticsEvent last = client->copyQueue().back();
        // Worked limits: 70 'x' become 64, the 64 'y' and "z" stay. 63 'a' plus two two-byte
        // characters become 63 'a' and one "_" (64 characters), and the second character is cut
        // off.
        const std::string expected = c.expected != nullptr ? std::string(c.expected)
            : c.parts[0][0] == 'x'                     ? std::string(64, 'x') + ":" + std::string(64, 'y') + ":z"
                                                       : std::string(63, 'a') + "_";
        EXPECT_EQ(last.value, expected) << c.parts[0];
        // Also checks that the category follows the call that was used.
        EXPECT_EQ(last.category, c.parts.size() == 3 ? "design" : "progression");
    }
}

TEST_F(AnalyticsTest, sessionStampsEventsAndDropsThoseOutsideIt)
{
    auto client = makeClient();
    // A user id exists before any session has started.
    const std::string userId = client->getUserId();
    EXPECT_TRUE(isUuidString(userId));
    // Events added before startSession are dropped, not held back.
    client->addDesignEvent("early");
    client->addErrorEvent("early error");
    EXPECT_EQ(client->getQueueLength(), 0u);
    EXPECT_EQ(client->getErrorEventsQueued(), 0u); // a dropped error is not counted

    client->startSession();
    const std::string sessionId = client->getSessionId();
    EXPECT_TRUE(isUuidString(sessionId));
    client->startSession(); // already active: nothing
    EXPECT_EQ(client->getSessionId(), sessionId);
    // The stamps become 1700000000 for the user event, +7 for "during" and +12 for session_end.
    // Its value "12" is the session length in seconds, 7 + 5.
    g_now += 7;
    client->addDesignEvent("during");
    g_now += 5;
    client->endSession();
    // After endSession, "late" is dropped and the second endSession adds nothing, so the queue
    // holds exactly the three events below.
    client->addDesignEvent("late");
    client->endSession();

    // Every event of the first session carries the session number "1" and the same session and
    // user ids.
    const std::vector<XKAnalyticsEvent> expected = {
        {"user", "", sessionId, userId, "1700000000", "1"},
        {"design", "during", sessionId, userId, "1700000007", "1"},
        {"session_end", "12", sessionId, userId, "1700000012", "1"},
    };
    EXPECT_EQ(client->copyQueue(), expected);

    client->startSession(); // a second session: new id, number 2, length 0 when ended at once
    client->endSession();
    const std::vector<XKAnalyticsEvent> queue = client->copyQueue();
    // Five events: the three above plus the second session's user event and its session_end.
    ASSERT_EQ(queue.size(), 5u);
    EXPECT_NE(queue[3].sessionId, sessionId);
    EXPECT_EQ(queue[3].sessionNum, "2");
    // g_now did not move between start and end, so the session length is "0".
    EXPECT_EQ(queue[4].value, "0");
}

TEST_F(AnalyticsTest, errorMessagesLoseLineFeedsAndTheLogLimitIs17)
{
    auto client = makeClient();
    client->startSession();
    // Line feeds are removed without putting a blank in their place, so the two lines run
    // together.
    client->addErrorEvent("first line\nsecond line\n");
    EXPECT_EQ(client->copyQueue().back().value, "first linesecond line");
    EXPECT_EQ(client->getErrorEventsQueued(), 1u);
    int accepted = 0;
    // addLoggedError returns whether the error was queued.
    for (int i = 0; i < 20; ++i)
        accepted += client->addLoggedError("error " + std::to_string(i) + "\n") ? 1 : 0;
    EXPECT_EQ(accepted, 16); // one was queued directly: the count reaches 17 and stops
    EXPECT_EQ(client->getErrorEventsQueued(), 17u);
    // "error 15" is the sixteenth accepted message (0 to 15). "error 16" to "error 19" are refused
    // once the count is at 17.
    EXPECT_EQ(client->copyQueue().back().value, "error 15");
}

TEST_F(AnalyticsTest, batchInFlightIsKeptApartFromLaterEvents)
{
    auto client = makeClient();
    client->startSession();
    queueDesign(*client, 1, 249); // 250 with the user event
    client->sendEvents();
    ASSERT_EQ(transport.posts.size(), 1u);
    EXPECT_EQ(transport.posts[0].route, "events");
    const JsonValue batch = parseBody(transport.posts[0].body);
    // A batch holds at most 200 events, oldest first: the user event followed by e1 to e199.
    ASSERT_EQ(batch.items.size(), 200u);
    EXPECT_EQ(batch.items[0].find("category")->text, "user");
    EXPECT_EQ(batch.items[199].find("event_id")->text, "e199");
    // Sent events stay in the queue, counted as in flight, until the reply arrives.
    EXPECT_EQ(client->getEventsInFlight(), 200u);

    client->sendEvents(); // a request is in flight: nothing more is posted
    EXPECT_EQ(transport.posts.size(), 1u);
    queueDesign(*client, 250, 10); // queued while the batch is out
    // A success removes exactly the 200 sent events. The 50 unsent older ones (e200 to e249) and
    // the 10 added meanwhile are left, 60 in all.
    transport.reply(200);
    const std::vector<XKAnalyticsEvent> left = client->copyQueue();
    ASSERT_EQ(left.size(), 60u);
    EXPECT_EQ(left.front().value, "e200");
    EXPECT_EQ(left.back().value, "e259");
    EXPECT_EQ(client->getEventsInFlight(), 0u);
}

TEST_F(AnalyticsTest, replyStatusDecidesWhatIsRemoved)
{
    struct Case {
        int status;
        // 255 events in all; a status that removes the batch leaves 255 - 200 = 55.
        size_t left; // of 250 queued, 200 in flight, 5 added meanwhile
    };
    const Case kCases[] = {
        {200, 55}, {201, 55}, {202, 55},
        {400, 55}, // only the refused batch goes
        {401, 255}, {413, 255}, {500, 255}, {503, 255}, {-1, 255},
    };
    for (const Case& c : kCases) {
        // Each case needs an empty stats file and its own transport, so the post count below
        // starts from zero.
        std::remove(kStatsPath);
        FakeAnalyticsTransport local;
        XKAnalytics client(local, kStatsPath, fakeClock);
        client.startSession();
        queueDesign(client, 1, 249);
        client.sendEvents();
        queueDesign(client, 250, 5);
        local.reply(c.status);
        EXPECT_EQ(client.getQueueLength(), c.left) << c.status;
        EXPECT_EQ(client.getEventsInFlight(), 0u) << c.status;
        EXPECT_EQ(client.copyQueue().back().value, "e254") << c.status; // later events always stay
        client.sendEvents(); // and the next batch can go out
        // The second post shows that the in-flight state was cleared for every status, including
        // the kept ones.
        EXPECT_EQ(local.posts.size(), 2u) << c.status;
    }
}

TEST_F(AnalyticsTest, trimKeepsNewestButNeverTheBatchInFlight)
{
    auto client = makeClient();
    client->startSession();
    // The user event plus e1 to e9 make 10. Trimming to 4 keeps the newest: e6 to e9.
    queueDesign(*client, 1, 9);
    client->trimQueue(4);
    std::vector<XKAnalyticsEvent> queue = client->copyQueue();
    ASSERT_EQ(queue.size(), 4u);
    EXPECT_EQ(queue.front().value, "e6");

    // 4 + 246 = 250 events. The batch then sends the oldest 200, starting at e6, and lastInFlight
    // records the 200th.
    queueDesign(*client, 10, 246); // 250
    client->sendEvents();          // e6 ... in flight (200 events)
    const std::string lastInFlight = client->copyQueue()[199].value;
    queueDesign(*client, 256, 100); // 350
    // 350 events: 200 in flight and 150 others. The in-flight batch is kept whole, and the newest
    // 20 others remain. The others end at e355, so they run from e336 to e355.
    client->trimQueue(220);
    queue = client->copyQueue();
    ASSERT_EQ(queue.size(), 220u);
    EXPECT_EQ(queue.front().value, "e6");
    EXPECT_EQ(queue[199].value, lastInFlight);
    EXPECT_EQ(queue[200].value, "e336"); // newest 20 of the others
    // 50 is below the 200 in flight: the 20 others are dropped, and no event of the batch is
    // dropped.
    client->trimQueue(50); // fewer than in flight: only the others go
    EXPECT_EQ(client->getQueueLength(), 200u);
    // The reply removes its 200 events, which are all that is left.
    transport.reply(200); // removes exactly its own events
    EXPECT_EQ(client->getQueueLength(), 0u);
}

TEST_F(AnalyticsTest, tickSendsAfterTwentySecondsAndBoundsTheQueue)
{
    auto client = makeClient();
    client->startSession();
    // The user event plus e1 to e1199: 1200 events.
    queueDesign(*client, 1, 1199); // 1200
    transport.refuse = true;        // the post cannot start
    client->tick(10.0f);
    // Ticks add up. A total of exactly 20 seconds does not trigger a send; only more than 20 does.
    client->tick(10.0f); // exactly 20: not yet
    EXPECT_EQ(client->getQueueLength(), 1200u);
    // At 20.5 seconds the send is attempted and fails to start. The same tick cuts the queue to
    // its newest 1000 events, e200 to e1199.
    client->tick(0.5f);
    EXPECT_EQ(client->getQueueLength(), 1000u);
    EXPECT_EQ(client->getEventsInFlight(), 0u); // a failed start leaves nothing in flight
    EXPECT_EQ(client->copyQueue().back().value, "e1199");

    transport.refuse = false;
    // The previous attempt restarted the timer, so 20.5 new seconds are needed before this post.
    client->tick(20.5f);
    EXPECT_EQ(transport.posts.size(), 1u);
    // Only 5 seconds have passed since the last send, so no second post is made.
    client->tick(5.0f);
    EXPECT_EQ(transport.posts.size(), 1u); // the timer started again
}

TEST_F(AnalyticsTest, initReplySetsEnabledAndServerClock)
{
    struct Case {
        const char* name;
        int status;
        const char* reply;
        bool enabled;
        // server_ts minus the fake clock's 1700000000, e.g. 1700000100 gives 100 and 1699999990
        // gives -10.
        int64_t offset;
    };
    // Only a bare true keeps sending on; a missing key also leaves it on. The offset stays 0 when
    // server_ts is missing, not a number, negative, at either end of the 64-bit range, or too
    // large. Non-2xx and failed replies change nothing.
    const Case kCases[] = {
        {"disabled", 200, "{\"enabled\":false,\"server_ts\":1700000100,\"flags\":[]}", false, 100},
        {"enabled last", 201, "{\"server_ts\": 1699999990, \"enabled\": true}", true, -10},
        {"64-bit time", 200, "{\"enabled\":true,\"server_ts\":5000000000}", true, 5000000000 - 1700000000},
        {"quoted true", 202, "{\"enabled\":\"true\"}", false, 0},
        {"no fields", 200, "{}", true, 0},
        {"time not a number", 200, "{\"server_ts\":\"soon\"}", true, 0},
        {"time before 1970", 200, "{\"server_ts\":-5}", true, 0},
        {"time at the foot of the 64-bit range", 200, "{\"server_ts\":-9223372036854775807}", true, 0},
        {"time at the top of the 64-bit range", 200, "{\"server_ts\":9223372036854775807}", true, 0},
        {"time after the year 9999", 200, "{\"server_ts\":253402300800}", true, 0},
        {"refused", 500, "{\"enabled\":false,\"server_ts\":1}", true, 0},
        {"failed", -1, "", true, 0},
    };
    for (const Case& c : kCases) {
        // A fresh transport and client per case, so each case has exactly one init post and starts
        // enabled with offset 0.
        FakeAnalyticsTransport local;
        XKAnalytics client(local, kStatsPath, fakeClock);
        client.sendInit();
        ASSERT_EQ(local.posts.size(), 1u) << c.name;
        EXPECT_EQ(local.posts[0].route, "init");
        local.reply(c.status, c.reply);
        EXPECT_EQ(client.isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(client.getServerClockOffset(), c.offset) << c.name;
    }
}

TEST_F(AnalyticsTest, serverClockOffsetStampsLaterEvents)
{
    auto client = makeClient();
    client->sendInit();
    // The offset becomes 500, so the user event is stamped 1700000000 + 500.
    transport.reply(200, "{\"enabled\":true,\"server_ts\":1700000500}");
    client->startSession();
    EXPECT_EQ(client->copyQueue().front().clientTs, "1700000500");
}

TEST_F(AnalyticsTest, initThatCannotStartTurnsSendingOff)
{
    auto client = makeClient();
    transport.refuse = true;
    // An init that cannot start turns sending off for this client.
    client->sendInit();
    EXPECT_FALSE(client->isEnabled());
    transport.refuse = false;
    client->startSession();
    client->addDesignEvent("kept");
    // While disabled, sendEvents posts nothing, but the user event and "kept" stay queued.
    client->sendEvents();
    EXPECT_TRUE(transport.posts.empty());
    EXPECT_EQ(client->getQueueLength(), 2u); // still queued, and saved at quit
}

TEST_F(AnalyticsTest, bodiesAreValidJsonWithEveryFieldInPlace)
{
    auto client = makeClient();
    client->sendInit();
    const JsonValue init = parseBody(transport.posts[0].body);
    EXPECT_EQ(init.find("platform")->text, "linux");
    EXPECT_EQ(init.find("sdk_version")->text, "rest api v2");
    // rfind with position 0 checks that os_version begins with "linux".
    EXPECT_EQ(init.find("os_version")->text.rfind("linux", 0), 0u);
    // A 200 without a body is the "no fields" case, so sending stays on for the events below.
    transport.reply(200);

    client->startSession();
    client->addDesignEvent("say \"hi\"", "back\\slash");
    client->addProgressionEvent("Start", "w1");
    // The message mixes a quote, a tab, a backslash, CR, LF, the control byte 0x01 and 0xff, which
    // is not valid UTF-8. The body must still parse as JSON.
    client->addErrorEvent("Failed to read \"x\"\tat C:\\y\r\n\x01 \xff");
    g_now += 3;
    client->endSession();
    client->sendEvents();
    ASSERT_EQ(transport.posts.size(), 2u);
    const JsonValue events = parseBody(transport.posts[1].body);
    ASSERT_EQ(events.kind, JsonValue::Kind::Array);
    // Five events: user, design, progression, error and session_end.
    ASSERT_EQ(events.items.size(), 5u);
    for (const JsonValue& event : events.items) {
        EXPECT_EQ(event.find("device")->text, "linux");
        EXPECT_EQ(event.find("platform")->text, "linux");
        EXPECT_EQ(event.find("v")->text, "2");
        EXPECT_EQ(event.find("build")->text, "1.0.0");
        EXPECT_EQ(event.find("manufacturer")->text, "unknown");
        EXPECT_EQ(event.find("session_id")->text, client->getSessionId());
        EXPECT_EQ(event.find("user_id")->text, client->getUserId());
        // client_ts must be a JSON integer, not a quoted string.
        EXPECT_TRUE(event.find("client_ts")->isInteger());
        EXPECT_EQ(event.find("session_num")->text, "1");
    }
    EXPECT_EQ(events.items[0].find("category")->text, "user");
    EXPECT_EQ(events.items[1].find("event_id")->text, "say _hi_:back_slash");
    EXPECT_EQ(events.items[2].find("event_id")->text, "Start:w1");
    EXPECT_EQ(events.items[3].find("severity")->text, "error");
    // Only the line feed is removed; CR, tab, quote, backslash and 0x01 come back as sent. The
    // lone 0xff byte comes back as the Unicode replacement character.
    EXPECT_EQ(events.items[3].find("message")->text, "Failed to read \"x\"\tat C:\\y\r\x01 \xef\xbf\xbd");
    EXPECT_EQ(events.items[4].find("category")->text, "session_end");
    // The session lasted 3 seconds, from the g_now += 3 above.
    EXPECT_EQ(events.items[4].find("length")->text, "3");
}

TEST(AnalyticsJson, findJsonValueScansPlainText)
{
    struct Case {
        const char* json;
        const char* key;
        const char* expected;
    };
    // The value is the raw text after the colon, without surrounding blanks and tabs, up to the
    // next comma, else a closing brace, else the end of the text. It is empty when the exact
    // quoted key, its colon or a value is missing.
    const Case kCases[] = {
        {"{\"enabled\":true,\"server_ts\":123}", "enabled", "true"},
        {"{\"server_ts\": 123 , \"enabled\":\tfalse\t}", "enabled", "false"},
        {"{\"enabled\": true}", "enabled", "true"}, // last key: ends at "}"
        {"{\"a\": \"text\"}", "a", "\"text\""},      // quotes are kept
        {"{\"enabled\": true", "enabled", "true"},   // runs to the end of the text
        {"{\"enabled2\": true}", "enabled", ""},     // only the exact key in quotes
        {"{}", "enabled", ""},
        {"{\"enabled\":}", "enabled", ""},
        {"{\"enabled\"", "enabled", ""},
        // The value runs to the next ",", past a "}" before it; only without a "," does
        // a "}" end it.
        {"{\"x\":{\"enabled\":true},\"y\":1}", "enabled", "true}"},
        {"{\"x\":{\"enabled\":true}}", "enabled", "true"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(findJsonValue(c.json, c.key), c.expected) << c.json;
}

TEST_F(AnalyticsTest, statsFileKeepsNewest500AndSurvivesARestart)
{
    std::string userId;
    std::vector<XKAnalyticsEvent> saved;
    {
        auto client = makeClient();
        client->startSession();
        // The user event plus e1 to e699 make 700, and the error event makes 701.
        queueDesign(*client, 1, 699); // 700
        client->addErrorEvent("with \"quotes\" and \xff");
        // The save keeps the newest 500 of the 701, dropping 201 from the front (the user event
        // and e1 to e200), so e201 leads.
        ASSERT_TRUE(client->saveQueue());
        saved = client->copyQueue();
        ASSERT_EQ(saved.size(), 500u); // in memory as well
        EXPECT_EQ(saved.front().value, "e201");
        userId = client->getUserId();
    }
    FakeAnalyticsTransport second;
    // A new client on the same path loads the queue and the user id while constructing.
    XKAnalytics restarted(second, kStatsPath, fakeClock);
    EXPECT_EQ(restarted.copyQueue(), saved);
    EXPECT_EQ(restarted.getUserId(), userId);
    // The stored session number is restored as 1, and the next session raises it to 2.
    EXPECT_EQ(restarted.getSessionNumber(), 1u);
    restarted.startSession();
    EXPECT_EQ(restarted.getSessionNumber(), 2u);
}

TEST_F(AnalyticsTest, saveKeepsTheBatchInFlight)
{
    auto client = makeClient();
    client->startSession();
    queueDesign(*client, 1, 599); // 600
    // The batch holds the user event and e1 to e199.
    client->sendEvents();          // oldest 200 in flight
    ASSERT_TRUE(client->saveQueue());
    // The 200 in flight are kept whole, and the newest 300 of the other 400 fill the 500: e300 to
    // e599.
    EXPECT_EQ(client->getQueueLength(), 500u);
    EXPECT_EQ(client->copyQueue().front().category, "user"); // still there until answered
    transport.reply(200);
    // The reply removes the batch, so the first saved-only event, e300, moves to the front.
    EXPECT_EQ(client->copyQueue().front().value, "e300");
}

TEST_F(AnalyticsTest, failedSaveLeavesThePreviousFile)
{
    auto client = makeClient();
    client->startSession();
    ASSERT_TRUE(client->saveQueue());
    const std::string before = readFile(kStatsPath);
    ASSERT_FALSE(before.empty());
    client->addDesignEvent("new");
    {
        const fixtures::FileSizeLimit full(8); // the new file cannot be written whole
        EXPECT_FALSE(client->saveQueue());
    }
    // The earlier contents remain byte for byte, so a save that cannot finish must not write over
    // the existing file.
    EXPECT_EQ(readFile(kStatsPath), before);
}

TEST_F(AnalyticsTest, damagedStatsFileCountsAsEmpty)
{
    struct Case {
        const char* name;
        std::function<void()> make;
        size_t events;       // loaded
        bool keepsUserId;    // the stored user id is taken
    };
    // Each record breaks one rule: a timestamp with letters, a category the loader does not know,
    // and a session_end length in quotes.
    const XKAnalyticsEvent badTime{"design", "x", kStoredEvent.sessionId, kStoredEvent.userId, "12ab", "3"};
    const XKAnalyticsEvent badCategory{"}{", "x", kStoredEvent.sessionId, kStoredEvent.userId, "1", "3"};
    const XKAnalyticsEvent badLength{"session_end", "\"5\"", kStoredEvent.sessionId, kStoredEvent.userId, "1", "3"};
    // A valid header is the tag "analytics", version 1 and the event count, followed by that many
    // records.
    auto good = [&](DeflateWriter& w, uint32_t count, const XKAnalyticsEvent& event) {
        w.writeString("analytics");
        w.writeValue<uint32_t>(1);
        w.writeValue<uint32_t>(count);
        for (uint32_t i = 0; i < count; ++i)
            writeEvent(w, event);
    };
    // The tail is the width in bytes of the session number (4), the session number 9, and the user
    // id. The "bad size field" case writes a width of 8 with a 64-bit number, and that tail is
    // refused.
    auto tail = [&](DeflateWriter& w) {
        w.writeValue<uint32_t>(4);
        w.writeValue<uint32_t>(9);
        w.writeString(kStoredUserId);
    };
    // Faults in the header or any record leave the queue empty. Faults in the tail keep the
    // events, but not the stored user id or session number.
    const Case kCases[] = {
        {"whole", [&] { writeStats(kStatsPath, [&](DeflateWriter& w) { good(w, 2, kStoredEvent); tail(w); }); }, 2, true},
        {"missing", [] {}, 0, false},
        {"not zlib", [] { writeFile(kStatsPath, "plain text, not a stream"); }, 0, false},
        {"empty file", [] { writeFile(kStatsPath, ""); }, 0, false},
        {"other tag", [&] { writeStats(kStatsPath, [&](DeflateWriter& w) { w.writeString("achievements"); w.writeValue<uint32_t>(1); }); }, 0, false},
        {"other version", [&] { writeStats(kStatsPath, [&](DeflateWriter& w) { w.writeString("analytics"); w.writeValue<uint32_t>(2); w.writeValue<uint32_t>(0); tail(w); }); }, 0, false},
        {"huge count", [&] { writeStats(kStatsPath, [&](DeflateWriter& w) { w.writeString("analytics"); w.writeValue<uint32_t>(1); w.writeValue<uint32_t>(0xFFFFFFFFu); }); }, 0, false},
        {"huge string", [&] { writeStats(kStatsPath, [&](DeflateWriter& w) { w.writeString("analytics"); w.writeValue<uint32_t>(1); w.writeValue<uint32_t>(1); w.writeValue<uint32_t>(0x7FFFFFFFu); }); }, 0, false},
        {"tail overwritten", [&] { writeStats(kStatsPath, [&](DeflateWriter& w) { good(w, 3, kStoredEvent); w.writeString("design"); }); }, 3, false},
        {"fewer events than counted", [&] { writeStats(kStatsPath, [&](DeflateWriter& w) {
             w.writeString("analytics"); w.writeValue<uint32_t>(1); w.writeValue<uint32_t>(4);
             for (int i = 0; i < 3; ++i) writeEvent(w, kStoredEvent);
             tail(w); }); }, 0, false},
        {"time not a number", [&] { writeStats(kStatsPath, [&](DeflateWriter& w) { good(w, 1, badTime); tail(w); }); }, 0, false},
        {"unknown category", [&] { writeStats(kStatsPath, [&](DeflateWriter& w) { good(w, 1, badCategory); tail(w); }); }, 0, false},
        {"length not a number", [&] { writeStats(kStatsPath, [&](DeflateWriter& w) { good(w, 1, badLength); tail(w); }); }, 0, false},
        {"tail missing", [&] { writeStats(kStatsPath, [&](DeflateWriter& w) { good(w, 2, kStoredEvent); }); }, 2, false},
        {"bad size field", [&] { writeStats(kStatsPath, [&](DeflateWriter& w) { good(w, 1, kStoredEvent); w.writeValue<uint32_t>(8); w.writeValue<uint64_t>(9); w.writeString(kStoredUserId); }); }, 1, false},
        {"user id not a uuid", [&] { writeStats(kStatsPath, [&](DeflateWriter& w) { good(w, 1, kStoredEvent); w.writeValue<uint32_t>(4); w.writeValue<uint32_t>(9); w.writeString("\"}"); }); }, 1, false},
    };
    for (const Case& c : kCases) {
        std::remove(kStatsPath);
        // Each case writes its own file, or none for "missing".
        c.make();
        FakeAnalyticsTransport local;
        XKAnalytics client(local, kStatsPath, fakeClock);
        EXPECT_EQ(client.getQueueLength(), c.events) << c.name;
        // Whether the stored id was refused or no file existed, the client still has a valid uuid.
        EXPECT_TRUE(isUuidString(client.getUserId())) << c.name;
        EXPECT_EQ(client.getUserId() == kStoredUserId, c.keepsUserId) << c.name;
        // Session number 9 comes from an accepted tail; any refused or absent tail leaves 0.
        EXPECT_EQ(client.getSessionNumber(), c.keepsUserId ? 9u : 0u) << c.name;
    }
    // A file cut in the middle of its stream.
    writeStats(kStatsPath, [&](DeflateWriter& w) { good(w, 300, kStoredEvent); tail(w); });
    const std::string whole = readFile(kStatsPath);
    writeFile(kStatsPath, whole.substr(0, whole.size() / 2));
    FakeAnalyticsTransport local;
    XKAnalytics client(local, kStatsPath, fakeClock);
    // A cut stream loads nothing, not even the records before the cut.
    EXPECT_EQ(client.getQueueLength(), 0u);
}

TEST_F(AnalyticsTest, destructionCancelsTheBatchInFlightAndTheGameShutdownSavesIt)
{
    struct Case {
        const char* name;
        XKAnalyticsShutdown shutdown;
        int queued;       // events with the user event
        bool send;        // a batch is in flight at the destruction
        size_t saved;     // events in "stats.dat" afterwards: the newest ones
    };
    // A batch in flight at destruction is saved like any other event (12 of 12). 700 are cut to
    // the newest 500. keepFile writes no file, so the next run loads nothing.
    const Case kCases[] = {
        {"batch in flight", XKAnalyticsShutdown::saveQueue, 12, true, 12},
        {"batch in flight and more than a save keeps", XKAnalyticsShutdown::saveQueue, 700, true, 500},
        {"nothing in flight", XKAnalyticsShutdown::saveQueue, 5, false, 5},
        {"empty queue", XKAnalyticsShutdown::saveQueue, 0, false, 0},
        {"file kept as it was", XKAnalyticsShutdown::keepFile, 12, true, 0},
    };
    for (const Case& c : kCases) {
        std::remove(kStatsPath);
        CancellableTransport carrier;
        std::vector<XKAnalyticsEvent> queued;
        {
            XKAnalytics client(carrier, kStatsPath, fakeClock, c.shutdown);
            if (c.queued > 0) {
                client.startSession();
                // queued - 1 design events follow the user event, so the queue holds c.queued
                // events.
                queueDesign(client, 1, c.queued - 1);
            }
            if (c.send) {
                client.sendEvents();
                ASSERT_TRUE(carrier.isBusy()) << c.name;
            }
            // Copied before destruction to build the expected saved tail below.
            queued = client.copyQueue();
        }
        // The destructor cancels exactly once, even when nothing is in flight.
        EXPECT_EQ(carrier.cancels, 1) << c.name;
        EXPECT_FALSE(carrier.isBusy()) << c.name; // its completion ran inside the destruction
        FakeAnalyticsTransport local;
        XKAnalytics nextRun(local, kStatsPath, fakeClock);
        // The newest c.saved events of the copy, which for saveQueue is the whole queue or its
        // last 500.
        const std::vector<XKAnalyticsEvent> expected(queued.end() - static_cast<std::ptrdiff_t>(c.saved), queued.end());
        EXPECT_EQ(nextRun.copyQueue(), expected) << c.name;
        const bool saved = c.shutdown == XKAnalyticsShutdown::saveQueue;
        // A stored session number of 1 exists only when the file was saved after a session had
        // started.
        EXPECT_EQ(nextRun.getSessionNumber(), saved && c.queued > 0 ? 1u : 0u) << c.name;
    }
}
