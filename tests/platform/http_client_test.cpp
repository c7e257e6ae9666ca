// The HTTPS request context against a local collector on 127.0.0.1 with a
// throw-away certificate: statuses and whole bodies reach the completion once,
// one request at a time, refused URLs and headers, certificate checks; a request
// stuck in its TLS handshake or waiting for its reply is cancelled at once by a
// cancel, by its destruction and by the process's exit; libcurl comes into the
// process only with the first request.
#include "platform/http_client.h"

#include "platform/curl_library.h"
#include "support/https_collector.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace {

constexpr double kWaitSeconds = 20.0;
// A cancelled request ends well within this even on a loaded machine; without the
// cancel it would run into the 15 s connect time-out or the 60 s request time-out.
constexpr double kStopBoundSeconds = 10.0;

struct Completion {
    std::atomic<int> calls{0};
    std::atomic<int> status{0};
    std::string reply; // read only after the request is idle

    XKHttpCompletion callback()
    {
        return [this](int s, const std::string& r) {
            reply = r;
            status = s;
            ++calls;
        };
    }
};

class HttpClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Loopback only, never through a proxy of the environment.
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        collector = std::make_unique<TestHttpsCollector>(".");
        ASSERT_TRUE(collector->isRunning()) << collector->error();
        request.setOptions({collector->port(), collector->certificateFile()});
    }

    void TearDown() override
    {
        EXPECT_TRUE(request.waitUntilIdle(kWaitSeconds));
        collector.reset();
    }

    std::unique_ptr<TestHttpsCollector> collector;
    XKHttpRequest request;
};

// Where a request can hang: a service that takes the connection and never
// answers the TLS handshake, and one that reads the request and never replies.
enum class Stall { handshake, reply };

struct StallCase {
    const char* name;
    Stall stall;
};
const StallCase kStallCases[] = {{"TLS handshake never answered", Stall::handshake}, {"reply never comes", Stall::reply}};

// A stalling service for one case, and a wait until the request hangs there.
struct StallingService {
    explicit StallingService(Stall kind) : stall(kind)
    {
        if (stall == Stall::reply)
            collector.setHandler([](const CollectorRequest&) { return CollectorReply{200, "{}", 0, false, true}; });
    }
    XKHttpOptions options() const
    {
        return stall == Stall::handshake ? XKHttpOptions{silent.port(), ""}
                                         : XKHttpOptions{collector.port(), collector.certificateFile()};
    }
    bool waitUntilStuck() const
    {
        return stall == Stall::handshake ? silent.waitForConnection(kWaitSeconds) : collector.waitForRequests(1, kWaitSeconds);
    }

    // Its certificate file goes into a folder of its own, beside any other collector's.
    static std::string makeFolder()
    {
        std::filesystem::create_directories("stalling");
        return "stalling";
    }

    Stall stall;
    TestSilentListener silent;
    TestHttpsCollector collector{makeFolder()};
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(HttpUrl, splitsHostAndPath)
{
    struct Case {
        const char* url;
        bool valid;
        const char* host;
        const char* path;
    };
    const Case kCases[] = {
        {"https://api.example.com/v2/key/init", true, "api.example.com", "/v2/key/init"},
        {"http://127.0.0.1/", true, "127.0.0.1", "/"},
        {"https://a-b.c/x?y=1", true, "a-b.c", "/x?y=1"},
        {"127.0.0.1/v2/x/events", false, "", ""},     // no "://"
        {"https://127.0.0.1", false, "", ""},         // no "/" after the host
        {"https:///v2/x/events", false, "", ""},      // no host
        {"https://user@127.0.0.1/x", false, "", ""},  // not a plain host name
        {"https://127.0.0.1:99/x", false, "", ""},    // the port is an option, not part of the host
        {"https://a b/x", false, "", ""},
    };
    for (const Case& c : kCases) {
        std::string host = "unchanged";
        std::string path = "unchanged";
        EXPECT_EQ(splitHttpUrl(c.url, host, path), c.valid) << c.url;
        if (c.valid) {
            EXPECT_EQ(host, c.host) << c.url;
            EXPECT_EQ(path, c.path) << c.url;
        }
    }
}

// Nothing links libcurl (its libraries cost tens of milliseconds at start-up): it is
// in the process only once the client has loaded it, and it is loaded once.
TEST(HttpLibrary, libcurlIsMappedOnlyOnceTheClientLoadsIt)
{
    const auto isMapped = [] {
        void* handle = dlopen(kCurlLibraryName, RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr)
            dlclose(handle); // RTLD_NOLOAD counted a reference
        return handle != nullptr;
    };
    // Other tests of this process may have run a request before.
    EXPECT_EQ(isMapped(), loadedCurlLibrary() != nullptr);
    const XKCurlLibrary* library = loadCurlLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(isMapped());
    EXPECT_EQ(loadCurlLibrary(), library);
    EXPECT_EQ(loadedCurlLibrary(), library);
}

TEST_F(HttpClientTest, completionGetsStatusAndWholeBodyOnce)
{
    struct Case {
        const char* name;
        CollectorReply reply;
        int expectedStatus;
    };
    const std::string large(10000, 'x');
    CollectorReply current;
    collector->setHandler([&current](const CollectorRequest&) { return current; });
    const Case kCases[] = {
        {"ok", {200, "{\"status\":\"ok\"}"}, 200},
        {"created", {201, "{}"}, 201},
        {"accepted", {202, ""}, 202},
        {"bad request", {400, "{\"error\":\"bad\"}"}, 400},
        {"unauthorised", {401, "{}"}, 401},
        {"too large", {413, "{}"}, 413},
        {"server error", {500, "oops"}, 500},
        {"10000-byte reply", {200, large}, 200},
        {"slow reply", {200, "{\"late\":true}", 1000}, 200},
        {"dropped connection", {200, "", 0, true}, -1},
        {"a reply at the bound", {200, std::string(kHttpMaxReplyBytes, 'y')}, 200},
        {"a reply beyond the bound", {200, std::string(kHttpMaxReplyBytes + 1, 'z')}, -1},
    };
    for (const Case& c : kCases) {
        current = c.reply;
        fixtures::clearErrorLog();
        Completion done;
        const std::string body = "[{\"category\": \"user\"}]";
        ASSERT_TRUE(request.post("https://127.0.0.1/v2/key/events", body, "application/json",
            "signature", done.callback())) << c.name;
        ASSERT_TRUE(request.waitUntilIdle(kWaitSeconds)) << c.name;
        EXPECT_EQ(done.calls.load(), 1) << c.name;
        EXPECT_EQ(done.status.load(), c.expectedStatus) << c.name;
        if (c.expectedStatus > 0) {
            EXPECT_EQ(done.reply, c.reply.body) << c.name;
        }
        // A reply is never kept beyond the bound, and stopping one says so.
        EXPECT_LE(done.reply.size(), kHttpMaxReplyBytes) << c.name;
        const bool beyond = c.reply.body.size() > kHttpMaxReplyBytes;
        EXPECT_EQ(fixtures::countInErrorLog("HTTP reply longer than 1048576 bytes, the transfer was stopped: "
                                            "https://127.0.0.1:"),
            beyond ? 1 : 0)
            << c.name << fixtures::errorLog();
    }
}

TEST_F(HttpClientTest, secondPostWhileOneIsInFlightIsRefused)
{
    collector->setHandler([](const CollectorRequest&) { return CollectorReply{200, "{}", 500}; });
    Completion first;
    Completion second;
    const std::string url = "https://127.0.0.1/v2/key/events";
    const std::string body = "[]";
    ASSERT_TRUE(request.post(url, body, "application/json", "signature", first.callback()));
    EXPECT_FALSE(request.isIdle());
    EXPECT_FALSE(request.post(url, body, "application/json", "signature", second.callback()));
    ASSERT_TRUE(request.waitUntilIdle(kWaitSeconds));
    EXPECT_EQ(first.calls.load(), 1);
    EXPECT_EQ(second.calls.load(), 0);
    EXPECT_EQ(collector->requests().size(), 1u);
}

TEST_F(HttpClientTest, refusedUrlsAndHeadersNeverComplete)
{
    struct Case {
        const char* url;
        const char* contentType;
        const char* authorization;
    };
    const Case kCases[] = {
        {"127.0.0.1/v2/x/events", "application/json", "sig"}, // no "://"
        {"https://127.0.0.1", "application/json", "sig"},     // no "/" after the host
        {"https://user@127.0.0.1/x", "application/json", "sig"},
        {"https://127.0.0.1/x", "application/json", "sig\r\nX-Injected: 1"},
        {"https://127.0.0.1/x", "text/plain\nX-Injected: 1", "sig"},
    };
    for (const Case& c : kCases) {
        Completion done;
        EXPECT_FALSE(request.post(c.url, "{}", c.contentType, c.authorization, done.callback())) << c.url;
        EXPECT_TRUE(request.isIdle());
        EXPECT_EQ(done.calls.load(), 0) << c.url;
    }
    EXPECT_TRUE(collector->requests().empty());
}

TEST_F(HttpClientTest, postSendsHeadersAndBodyAsGiven)
{
    Completion done;
    const std::string body(5000, 'b'); // big enough that a client might wait for "100 Continue"
    ASSERT_TRUE(request.post("https://127.0.0.1/v2/key/init", body, "application/json", "c2lnbmF0dXJl", done.callback()));
    ASSERT_TRUE(request.waitUntilIdle(kWaitSeconds));
    ASSERT_EQ(collector->requests().size(), 1u);
    const CollectorRequest got = collector->requests().at(0);
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.path, "/v2/key/init");
    EXPECT_EQ(got.body, body);
    EXPECT_EQ(got.headers.at("content-type"), "application/json");
    EXPECT_EQ(got.headers.at("authorization"), "c2lnbmF0dXJl");
    EXPECT_EQ(got.headers.count("expect"), 0u);
    EXPECT_EQ(done.calls.load(), 1);
}

TEST_F(HttpClientTest, untrustedCertificateFailsTheRequest)
{
    request.setOptions({collector->port(), ""}); // the system's store does not know the collector
    Completion done;
    ASSERT_TRUE(request.post("https://127.0.0.1/x", "{}", "application/json", "", done.callback()));
    ASSERT_TRUE(request.waitUntilIdle(kWaitSeconds));
    EXPECT_EQ(done.calls.load(), 1);
    EXPECT_EQ(done.status.load(), -1);
    EXPECT_TRUE(collector->requests().empty());
}

TEST_F(HttpClientTest, closedPortFailsTheRequest)
{
    const int port = collector->port();
    collector.reset(); // nothing listens there any more
    request.setOptions({port, ""});
    Completion done;
    ASSERT_TRUE(request.post("https://127.0.0.1/x", "{}", "application/json", "", done.callback()));
    ASSERT_TRUE(request.waitUntilIdle(kWaitSeconds));
    EXPECT_EQ(done.calls.load(), 1);
    EXPECT_EQ(done.status.load(), -1);
}

TEST(HttpCancel, destroyingARequestInFlightStopsAndJoinsItAtOnce)
{
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    const size_t workersBefore = XKHttpRequest::countLiveWorkers();
    for (const StallCase& c : kStallCases) {
        StallingService service(c.stall);
        ASSERT_TRUE(service.silent.isRunning() && service.collector.isRunning()) << c.name;
        Completion done;
        auto request = std::make_unique<XKHttpRequest>();
        request->setOptions(service.options());
        ASSERT_TRUE(request->post("https://127.0.0.1/v2/key/events", "[]", "application/json", "sig", done.callback()))
            << c.name;
        ASSERT_TRUE(service.waitUntilStuck()) << c.name;
        EXPECT_EQ(XKHttpRequest::countLiveWorkers(), workersBefore + 1) << c.name;
        const auto start = std::chrono::steady_clock::now();
        request.reset();
        EXPECT_LT(secondsSince(start), kStopBoundSeconds) << c.name;
        EXPECT_EQ(XKHttpRequest::countLiveWorkers(), workersBefore) << c.name; // joined, not left running
        EXPECT_EQ(done.calls.load(), 1) << c.name;
        EXPECT_EQ(done.status.load(), -1) << c.name;
    }
}

TEST_F(HttpClientTest, cancelledRequestCompletesOnceAndTheContextIsReused)
{
    request.cancel(); // idle: nothing, and the next post is not affected
    for (const StallCase& c : kStallCases) {
        StallingService service(c.stall);
        Completion cancelled;
        request.setOptions(service.options());
        ASSERT_TRUE(request.post("https://127.0.0.1/x", "{}", "application/json", "", cancelled.callback())) << c.name;
        ASSERT_TRUE(service.waitUntilStuck()) << c.name;
        request.cancel(); // returns at once; the worker ends on its own
        EXPECT_TRUE(request.waitUntilIdle(kStopBoundSeconds)) << c.name;
        EXPECT_EQ(cancelled.calls.load(), 1) << c.name;
        EXPECT_EQ(cancelled.status.load(), -1) << c.name;
        request.cancel(); // after the end: nothing more is called
        EXPECT_EQ(cancelled.calls.load(), 1) << c.name;

        Completion next;
        request.setOptions({collector->port(), collector->certificateFile()});
        ASSERT_TRUE(request.post("https://127.0.0.1/x", "{}", "application/json", "", next.callback())) << c.name;
        ASSERT_TRUE(request.waitUntilIdle(kWaitSeconds)) << c.name;
        EXPECT_EQ(next.status.load(), 200) << c.name;
    }
}

namespace {

std::atomic<bool> g_completedAtExit{false};

// Runs at exit after the request's own exit hook (it was registered before
// libcurl's first use): by then no worker may run and no completion may have come.
void checkNoWorkerAtExit()
{
    if (XKHttpRequest::countLiveWorkers() != 0)
        _exit(3);
    if (g_completedAtExit.load())
        _exit(4);
}

void removeTestRootAtExit()
{
    // This process made its own folders at start; exit skips the entry point's clean-up.
    if (const char* root = std::getenv("VELDRUNE_TEST_ROOT")) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
}

} // namespace

TEST(HttpExit, exitWhileARequestIsInItsHandshakeStopsTheWorkerFirst)
{
    // A process that exits with a request in its TLS handshake and the request
    // object never destroyed: the worker is stopped and joined before libcurl's and
    // OpenSSL's exit clean-up, which would otherwise free what it is using.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(removeTestRootAtExit);
            std::atexit(checkNoWorkerAtExit);
            setenv("NO_PROXY", "127.0.0.1,localhost", 1);
            setenv("no_proxy", "127.0.0.1,localhost", 1);
            TestSilentListener silent; // still listening while the process exits
            auto* request = new XKHttpRequest; // never destroyed
            request->setOptions({silent.port(), ""});
            const bool posted = request->post("https://127.0.0.1/x", "{}", "application/json", "",
                [](int, const std::string&) { g_completedAtExit = true; });
            if (!posted || !silent.waitForConnection(kWaitSeconds))
                _exit(2);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
