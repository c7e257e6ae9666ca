// The analytics transport end to end: a local HTTPS collector on 127.0.0.1 with
// a throw-away certificate checks paths, signatures and every event against the
// service's required fields, and answers as the service does; the game's client
// shut down while its request hangs ends at once and keeps the events.
#include "core/base64.h"
#include "core/paths.h"
#include "platform/analytics.h"
#include "platform/analytics_transport.h"
#include "platform/hmac_sha256.h"
#include "platform/http_client.h"
#include "support/https_collector.h"
#include "support/json_value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace {

// The same keys are given to the client and used by the collector's signature check.
constexpr const char* kGameKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kSecretKey = "fedcba9876543210fedcba9876543210fedcba98";
// Upper bound for every wait on the collector or on the request thread.
constexpr double kWaitSeconds = 20.0;

// Base64 of the HMAC-SHA256 of the body under the secret key, computed independently, so a client
// signing differently is answered with 400.
std::string expectedSignature(const std::string& body)
{
    std::array<std::uint8_t, kHmacSha256Bytes> digest{};
    computeHmacSha256(kSecretKey, body, digest);
    return base64Encode(digest.data(), digest.size());
}

// Splits event_id at each colon. Every part must be 1 to 64 characters, and the number of parts
// must lie within the given range; e.g. "Start:w1" has 2 parts, and an empty id is one empty part
// and is refused.
bool hasEventIdParts(const JsonValue& event, size_t minParts, size_t maxParts, std::string& why)
{
    const JsonValue* id = event.find("event_id");
    if (id == nullptr || id->kind != JsonValue::Kind::String) {
        why = "event_id missing";
        return false;
    }
    size_t parts = 0;
    size_t start = 0;
    while (true) {
        const size_t colon = id->text.find(':', start);
        const std::string part = id->text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (part.empty() || part.size() > 64) {
            why = "bad event_id part in " + id->text;
            return false;
        }
        ++parts;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (parts < minParts || parts > maxParts) {
        why = "event_id part count " + id->text;
        return false;
    }
    return true;
}

// The service's documented required fields per event category.
bool isValidEvent(const JsonValue& event, std::string& why)
{
    if (event.kind != JsonValue::Kind::Object) {
        why = "event is not an object";
        return false;
    }
    // Each of these must be a non-empty JSON string.
    for (const char* key : {"device", "user_id", "sdk_version", "os_version", "manufacturer", "platform", "session_id", "category", "build"}) {
        const JsonValue* value = event.find(key);
        if (value == nullptr || value->kind != JsonValue::Kind::String || value->text.empty()) {
            why = std::string("string field missing: ") + key;
            return false;
        }
    }
    // These must be JSON integers, not quoted numbers.
    for (const char* key : {"v", "client_ts", "session_num"}) {
        const JsonValue* value = event.find(key);
        if (value == nullptr || !value->isInteger()) {
            why = std::string("integer field missing: ") + key;
            return false;
        }
    }
    if (event.find("v")->text != "2" || event.find("sdk_version")->text != "rest api v2") {
        why = "wrong protocol version";
        return false;
    }
    // os_version must begin with the platform name and a blank, e.g. "linux " followed by the
    // version.
    if (event.find("os_version")->text.rfind(event.find("platform")->text + " ", 0) != 0) {
        why = "os_version does not name the platform";
        return false;
    }
    const std::string& category = event.find("category")->text;
    if (category == "user")
        return true;
    if (category == "session_end") {
        const JsonValue* length = event.find("length");
        // The length must be an integer that is not negative.
        if (length == nullptr || !length->isInteger() || length->text[0] == '-') {
            why = "session_end without length";
            return false;
        }
        return true;
    }
    if (category == "design")
        return hasEventIdParts(event, 1, 5, why);
    if (category == "progression") {
        if (!hasEventIdParts(event, 2, 4, why))
            return false;
        const std::string& id = event.find("event_id")->text;
        const std::string status = id.substr(0, id.find(':'));
        if (status != "Start" && status != "Fail" && status != "Complete") {
            why = "progression status " + status;
            return false;
        }
        return true;
    }
    if (category == "error") {
        const JsonValue* severity = event.find("severity");
        const JsonValue* message = event.find("message");
        static const std::set<std::string> kSeverities = {"debug", "info", "warning", "error", "critical"};
        if (severity == nullptr || kSeverities.count(severity->text) == 0 || message == nullptr
            || message->kind != JsonValue::Kind::String || message->text.size() > 8192) {
            why = "bad error event";
            return false;
        }
        return true;
    }
    // Any other category makes the whole batch invalid.
    why = "unknown category " + category;
    return false;
}

class AnalyticsTransportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Loopback only, never through a proxy of the environment.
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        std::remove("stats.dat");
        // The collector writes its certificate into the working directory. The ASSERT ends the
        // test if it could not start.
        collector = std::make_unique<TestHttpsCollector>(".");
        ASSERT_TRUE(collector->isRunning()) << collector->error();
        settings.gameKey = kGameKey;
        settings.secretKey = kSecretKey;
        settings.host = "127.0.0.1";
        settings.port = collector->port();
        settings.caFile = collector->certificateFile();
        // The handler runs on the collector's thread and reads initReply and eventsReply, which
        // each test sets before sending.
        collector->setHandler([this](const CollectorRequest& request) { return answer(request); });
    }

    void TearDown() override
    {
        // Waits for the request thread to end before the collector goes away, so no request is
        // left talking to a closed server.
        EXPECT_TRUE(request.waitUntilIdle(kWaitSeconds));
        collector.reset();
    }

    // The service: checks the request, then answers with the scripted status.
    CollectorReply answer(const CollectorRequest& r)
    {
        std::string why;
        if (!checkRequest(r, why)) {
            // The problems list is shared with the test thread, so it is written under the mutex.
            std::lock_guard<std::mutex> lock(problemsMutex);
            problems.push_back(why);
            // Answered like the service's 400, and also recorded, so the test fails even though
            // the client just drops the batch.
            return {400, "{\"error\":\"" + why + "\"}"};
        }
        // Any path ending in "/init" gets the init reply; checkRequest has already limited paths
        // to init and events.
        if (r.path.size() > 5 && r.path.compare(r.path.size() - 5, 5, "/init") == 0)
            return {200, initReply};
        CollectorReply reply = eventsReply;
        return reply;
    }

    bool checkRequest(const CollectorRequest& r, std::string& why)
    {
        const std::string prefix = std::string("/v2/") + kGameKey + "/";
        // Only POST to /v2/<game key>/init or /v2/<game key>/events is accepted.
        if (r.method != "POST" || (r.path != prefix + "init" && r.path != prefix + "events")) {
            why = "bad request line " + r.method + " " + r.path;
            return false;
        }
        // Header names are looked up in lower case.
        if (r.headers.count("authorization") == 0 || r.headers.at("authorization") != expectedSignature(r.body)) {
            why = "bad signature";
            return false;
        }
        if (r.headers.count("content-type") == 0 || r.headers.at("content-type") != "application/json") {
            why = "bad content type";
            return false;
        }
        JsonValue body;
        if (!parseJson(r.body, body, why))
            return false;
        if (r.path == prefix + "init") {
            if (body.kind != JsonValue::Kind::Object || body.find("platform") == nullptr || body.find("os_version") == nullptr
                || body.find("sdk_version") == nullptr) {
                why = "bad init body";
                return false;
            }
            return true;
        }
        // A batch must be a non-empty array of at most 200 events.
        if (body.kind != JsonValue::Kind::Array || body.items.empty() || body.items.size() > 200) {
            why = "bad batch size";
            return false;
        }
        for (const JsonValue& event : body.items) {
            if (!isValidEvent(event, why))
                return false;
        }
        return true;
    }

    std::unique_ptr<XKAnalytics> makeClient(XKAnalyticsTransport& transport)
    {
        // No clock is passed, so these clients stamp events with the real time.
        return std::make_unique<XKAnalytics>(transport, "stats.dat");
    }

    size_t eventsIn(const CollectorRequest& r)
    {
        JsonValue body;
        std::string error;
        // 0 when the body does not parse.
        return parseJson(r.body, body, error) ? body.items.size() : 0;
    }

    std::unique_ptr<TestHttpsCollector> collector;
    XKAnalyticsSettings settings;
    // Shared by the transports of a test; waitUntilIdle on it waits until their request has
    // finished.
    XKHttpRequest request;
    std::string initReply = "{\"enabled\":true,\"server_ts\":0,\"flags\":[]}";
    CollectorReply eventsReply{200, "{}"};
    std::mutex problemsMutex;
    std::vector<std::string> problems;
};

} // namespace

TEST_F(AnalyticsTransportTest, initCallIsSignedAndSetsTheServerClock)
{
    XKHttpsAnalyticsTransport transport(settings, request);
    auto client = makeClient(transport);
    // The server is set one hour ahead of the local calendar time.
    const int64_t serverNow = getCalendarTime() + 3600;
    initReply = "{\"enabled\":true,\"server_ts\":" + std::to_string(serverNow) + ",\"flags\":[]}";
    client->sendInit();
    ASSERT_TRUE(collector->waitForRequests(1, kWaitSeconds));
    ASSERT_TRUE(request.waitUntilIdle(kWaitSeconds));
    const CollectorRequest init = collector->requests().at(0);
    EXPECT_EQ(init.path, std::string("/v2/") + kGameKey + "/init");
    EXPECT_EQ(init.headers.at("authorization"), expectedSignature(init.body));
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_TRUE(client->isEnabled());
    // Allows 5 seconds for the time between building the reply and handling it.
    EXPECT_NEAR(static_cast<double>(client->getServerClockOffset()), 3600.0, 5.0);

    // A later init with enabled false turns sending off again.
    initReply = "{\"enabled\":false}";
    client->sendInit();
    ASSERT_TRUE(collector->waitForRequests(2, kWaitSeconds));
    ASSERT_TRUE(request.waitUntilIdle(kWaitSeconds));
    EXPECT_FALSE(client->isEnabled());
}

TEST_F(AnalyticsTransportTest, batchOf200IsValidAndAnsweredEventsLeaveTheQueue)
{
    XKHttpsAnalyticsTransport transport(settings, request);
    auto client = makeClient(transport);
    client->startSession();
    // 230 events cycle through the four kinds. With the user and session_end events that makes
    // 232: a batch of 200 and then one of 32.
    for (int i = 0; i < 230; ++i) {
        switch (i % 4) {
        case 0: client->addDesignEvent("kHiddenPlace", "zone" + std::to_string(i)); break;
        case 1: client->addProgressionEvent("Start", "world", std::to_string(i)); break;
        case 2: client->addErrorEvent("Failed to open \"file\" C:\\x\n\tline two\n"); break;
        // A part holding a colon and an empty middle part must still give an id the collector
        // accepts.
        default: client->addDesignEvent("Settings:Volume", "", "0.5"); break;
        }
    }
    client->endSession(); // 232 events with the user and session_end events
    client->sendEvents();
    ASSERT_TRUE(collector->waitForRequests(1, kWaitSeconds));
    ASSERT_TRUE(request.waitUntilIdle(kWaitSeconds));
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(eventsIn(collector->requests().at(0)), 200u);
    EXPECT_EQ(client->getQueueLength(), 32u);

    client->sendEvents();
    ASSERT_TRUE(collector->waitForRequests(2, kWaitSeconds));
    ASSERT_TRUE(request.waitUntilIdle(kWaitSeconds));
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(eventsIn(collector->requests().at(1)), 32u);
    EXPECT_EQ(client->getQueueLength(), 0u);
}

TEST_F(AnalyticsTransportTest, repliesKeepExactlyTheRightEvents)
{
    struct Case {
        int status;
        // 10 sent is the user event plus 9 design events.
        size_t left; // of 10 sent and 3 queued while the reply is slow
    };
    const Case kCases[] = {{200, 3}, {202, 3}, {400, 3}, {401, 13}, {413, 13}, {500, 13}};
    for (const Case& c : kCases) {
        std::remove("stats.dat");
        XKHttpsAnalyticsTransport transport(settings, request);
        auto client = makeClient(transport);
        client->startSession();
        for (int i = 0; i < 9; ++i)
            client->addDesignEvent("sent", std::to_string(i));
        // The reply is made slow, so the three "later" events are queued while the batch is in
        // flight.
        eventsReply = {c.status, "{}", 300};
        client->sendEvents();
        for (int i = 0; i < 3; ++i)
            client->addDesignEvent("later", std::to_string(i));
        ASSERT_TRUE(request.waitUntilIdle(kWaitSeconds)) << c.status;
        // Removing statuses leave the 3 later events; keeping ones leave all 13.
        EXPECT_EQ(client->getQueueLength(), c.left) << c.status;
        EXPECT_EQ(client->copyQueue().back().value, "later:2") << c.status;
    }
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(AnalyticsTransportTest, certificateIsVerified)
{
    // Without the collector's certificate in the trusted set the handshake must fail.
    settings.caFile.clear();
    XKHttpsAnalyticsTransport transport(settings, request);
    auto client = makeClient(transport);
    client->startSession();
    client->sendEvents();
    ASSERT_TRUE(request.waitUntilIdle(kWaitSeconds));
    // The handshake fails with -1, so the user event is kept.
    EXPECT_EQ(client->getQueueLength(), 1u); // failed (-1): kept for a later attempt
    EXPECT_TRUE(collector->requests().empty());
}

TEST_F(AnalyticsTransportTest, queueSurvivesARestartThroughStatsFile)
{
    std::vector<XKAnalyticsEvent> saved;
    {
        XKAnalyticsSettings offline = settings;
        // Without a secret key neither init, the tick nor sendEvents sends anything.
        offline.secretKey.clear(); // no keys: nothing is sent, everything is kept
        XKHttpsAnalyticsTransport transport(offline, request);
        auto client = makeClient(transport);
        client->sendInit();
        client->startSession();
        client->addDesignEvent("kPractice");
        client->addErrorEvent("Failed to open file for write: stats.dat \n");
        client->endSession();
        client->tick(25.0f);
        client->sendEvents();
        // The user, design, error and session_end events.
        EXPECT_EQ(client->getQueueLength(), 4u);
        ASSERT_TRUE(client->saveQueue());
        saved = client->copyQueue();
    }
    EXPECT_TRUE(collector->requests().empty());

    XKHttpsAnalyticsTransport transport(settings, request);
    auto client = makeClient(transport);
    EXPECT_EQ(client->copyQueue(), saved);
    client->sendEvents();
    ASSERT_TRUE(collector->waitForRequests(1, kWaitSeconds));
    ASSERT_TRUE(request.waitUntilIdle(kWaitSeconds));
    EXPECT_TRUE(problems.empty()) << problems.front();
    JsonValue body;
    std::string error;
    ASSERT_TRUE(parseJson(collector->requests().at(0).body, body, error)) << error;
    ASSERT_EQ(body.items.size(), 4u);
    for (size_t i = 0; i < saved.size(); ++i) {
        // Session ids and timestamps from the first run are sent as stored, not stamped again.
        EXPECT_EQ(body.items[i].find("session_id")->text, saved[i].sessionId);
        EXPECT_EQ(body.items[i].find("client_ts")->text, saved[i].clientTs);
    }
    EXPECT_EQ(client->getQueueLength(), 0u);
}

TEST_F(AnalyticsTransportTest, gameShutdownCancelsTheRequestInFlightAndKeepsItsEvents)
{
    struct Case {
        const char* name;
        bool handshakeStalls; // else the collector reads the request and never replies
    };
    const Case kCases[] = {{"TLS handshake never answered", true}, {"reply never comes", false}};
    constexpr double kShutdownBoundSeconds = 10.0; // well below the 15 s connect time-out, even on a loaded machine
    // Accepts connections but never answers, so the TLS handshake stalls.
    TestSilentListener silent;
    ASSERT_TRUE(silent.isRunning());
    // The game client keeps its stats file here, so the next run below loads from this path.
    const std::string statsPath = getSaveGamePath() + kAnalyticsStatsFileName;
    // Recorded so that a worker left running after shutdown shows up as a higher count.
    const size_t workersBefore = XKHttpRequest::countLiveWorkers();
    for (const Case& c : kCases) {
        std::remove(statsPath.c_str());
        // The reply settings the "reply never comes" case relies on.
        eventsReply = CollectorReply{200, "{}", 0, false, true};
        // The game's client, set up from the environment as a player's machine would be.
        setenv(kAnalyticsGameKeyVariable, kGameKey, 1);
        setenv(kAnalyticsSecretKeyVariable, kSecretKey, 1);
        setenv(kAnalyticsHostVariable, "127.0.0.1", 1);
        setenv(kAnalyticsPortVariable, std::to_string(c.handshakeStalls ? silent.port() : collector->port()).c_str(), 1);
        setenv(kAnalyticsCaFileVariable, collector->certificateFile().c_str(), 1);
        // Installs the game's client from the environment. The guard destroys it if an ASSERT
        // returns early.
        XKAnalytics& client = XKAnalytics::install(XKAnalytics::makeGameClient());
        struct Uninstall {
            ~Uninstall() { XKAnalytics::destroy(); } // nothing when the test already did
        } uninstall;
        // Cleared once the client has been made, so later cases and tests do not inherit them.
        for (const char* variable : {kAnalyticsGameKeyVariable, kAnalyticsSecretKeyVariable, kAnalyticsHostVariable,
                 kAnalyticsPortVariable, kAnalyticsCaFileVariable})
            unsetenv(variable);
        client.startSession();
        client.addDesignEvent("kPractice");
        client.addProgressionEvent("Start", "world1");
        client.sendEvents();
        client.addDesignEvent("queued", "meanwhile");
        // The user, design and progression events are in flight; "meanwhile" was added after the
        // send.
        EXPECT_EQ(client.getEventsInFlight(), 3u) << c.name;
        const std::vector<XKAnalyticsEvent> queued = client.copyQueue();
        // Waits until the request is really stuck, either in the handshake or waiting for the
        // reply.
        ASSERT_TRUE(c.handshakeStalls ? silent.waitForConnection(kWaitSeconds) : collector->waitForRequests(1, kWaitSeconds))
            << c.name;

        const auto start = std::chrono::steady_clock::now();
        // Destruction cancels the request, waits for its worker and saves the queue.
        XKAnalytics::destroy();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), kShutdownBoundSeconds)
            << c.name;
        EXPECT_EQ(XKHttpRequest::countLiveWorkers(), workersBefore) << c.name; // joined, not left running

        // Default settings carry no keys, so this client only loads the file.
        XKAnalyticsSettings offline; // the next run, here without keys: it only loads
        XKHttpsAnalyticsTransport transport(offline, request);
        XKAnalytics nextRun(transport, statsPath);
        EXPECT_EQ(nextRun.copyQueue(), queued) << c.name; // the cancelled batch and what came after
    }
    EXPECT_TRUE(problems.empty()) << problems.front();
}
