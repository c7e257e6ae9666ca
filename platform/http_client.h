// One asynchronous HTTPS POST at a time (libcurl on a worker thread), the seam
// the analytics transport sends through. Certificate checks are always on; the
// completion is called once, on the worker thread, with the status and body.
// No worker outlives its request object, and none runs while the process exits:
// libcurl's and OpenSSL's exit clean-up would free what it uses.
#pragma once

#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

constexpr int kHttpsDefaultPort = 443;
constexpr long kHttpConnectTimeoutSeconds = 15; // connection and TLS handshake
constexpr long kHttpRequestTimeoutSeconds = 60; // whole request, reply included
constexpr double kHttpStopReportSeconds = 1.0;  // a cancelled worker still running after this is logged
// Bytes of a reply body kept at most; a longer reply stops the transfer (status -1,
// one error line naming the URL). The service's replies are a few hundred bytes.
constexpr size_t kHttpMaxReplyBytes = 1u << 20;

// Status is the HTTP status code, or -1 when the request failed (no connection,
// a certificate that does not verify, a dropped connection, a time-out, a body
// longer than kHttpMaxReplyBytes); the reply is the whole body received (what came
// before a failure, never more than kHttpMaxReplyBytes).
using XKHttpCompletion = std::function<void(int status, const std::string& reply)>;

struct XKHttpOptions {
    int port = kHttpsDefaultPort;
    std::string caFile; // PEM file of trusted certificates; empty: the system's store
};

// Splits "scheme://host/path": the host is the text between the first "://"
// and the next "/", the path that "/" and the rest. False when a separator is
// missing or the host is not a plain name (letters, digits, "." and "-").
bool splitHttpUrl(const std::string& url, std::string& host, std::string& path);

class XKHttpRequest {
public:
    XKHttpRequest() = default;
    // cancelAndWait: a request in flight ends with -1 (its completion runs, so
    // whatever the completion refers to must still be alive).
    ~XKHttpRequest();
    XKHttpRequest(const XKHttpRequest&) = delete;
    XKHttpRequest& operator=(const XKHttpRequest&) = delete;

    // Starts one POST over TLS to the URL's host on the options' port. True
    // when it started: the completion will come, once, on another thread.
    // False when a request is still in flight or the URL or a header text is
    // refused; the completion is then never called. Once the process has begun
    // to exit, posts are refused, and a request in flight is stopped without
    // its completion. A completion must not start another request: the exit
    // holds the list of running requests while it waits for the completion.
    bool post(const std::string& url, const std::string& body, const std::string& contentType,
        const std::string& authorization, XKHttpCompletion completion);

    // No request in flight; set only after the completion has returned.
    bool isIdle() const { return m_idle.load(std::memory_order_acquire); }
    // Waits up to the given time for the request in flight to end; true when idle.
    bool waitUntilIdle(double seconds);

    // Asks the request in flight to stop at once, in any phase (connection, TLS
    // handshake, sending, waiting for the reply); returns without waiting. Its
    // completion still comes once: with -1, or with the status when the reply
    // was already complete. Nothing when idle. Call from the posting thread.
    void cancel();
    // cancel, then waits for the worker and joins it. When this returns the
    // completion has returned and no thread of this request runs any more.
    // Normally a matter of milliseconds. A worker still running after
    // kHttpStopReportSeconds is logged and waited for all the same: it holds
    // libcurl and OpenSSL state that nothing may free under it, and the only
    // step that can still block it, a name look-up in the system's resolver,
    // ends within the resolver's own time-out.
    void cancelAndWait();

    // Worker threads started and not yet joined, in the whole process.
    static size_t countLiveWorkers();

    // Applies to the next post; call while idle.
    void setOptions(const XKHttpOptions& options) { m_options = options; }
    const XKHttpOptions& getOptions() const { return m_options; }

private:
    // Registered with atexit at the first post, and again once libcurl is loaded
    // (after the exit clean-ups its libraries register): cancels and joins every
    // worker, then cleans libcurl up; later posts are refused. Runs once.
    static void stopAllAtExit();

    void run();
    void finish(int status);
    void reapWorker();  // joins a worker that was cancelled or has ended, and forgets it
    void joinWorker();  // the caller holds m_joinMutex

    XKHttpOptions m_options;
    std::string m_url;            // as handed to libcurl, port included
    std::string m_contentType;
    std::string m_authorization;
    std::string m_body;
    std::string m_reply;          // body read so far
    XKHttpCompletion m_completion;
    std::thread m_worker;
    std::atomic<bool> m_idle{true};
    std::mutex m_idleMutex;       // only for waitUntilIdle
    std::condition_variable m_idleChanged;
    std::atomic<bool> m_cancel{false};
    std::mutex m_cancelMutex;     // guards m_multi against the worker's clean-up
    void* m_multi = nullptr;      // the worker's libcurl multi handle (CURLM*) while it runs a transfer
    std::mutex m_joinMutex;       // one joiner of m_worker at a time (owner or the exit hook)
};
