// One asynchronous HTTPS POST at a time (libcurl on a worker thread), the seam
// the analytics transport sends through. Certificate checks are always on; the
// completion is called once, on the worker thread, with the status and body.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

constexpr int kHttpsDefaultPort = 443;
constexpr long kHttpConnectTimeoutSeconds = 15; // connection and TLS handshake
constexpr long kHttpRequestTimeoutSeconds = 60; // whole request, reply included

// Status is the HTTP status code, or -1 when the request failed (no connection,
// a certificate that does not verify, a dropped connection, a time-out); the
// reply is the whole body received (what came before a failure).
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
    ~XKHttpRequest(); // waits for a request in flight
    XKHttpRequest(const XKHttpRequest&) = delete;
    XKHttpRequest& operator=(const XKHttpRequest&) = delete;

    // Starts one POST over TLS to the URL's host on the options' port. True
    // when it started: the completion will come, once, on another thread.
    // False when a request is still in flight or the URL or a header text is
    // refused; the completion is then never called.
    bool post(const std::string& url, const std::string& body, const std::string& contentType,
        const std::string& authorization, XKHttpCompletion completion);

    // No request in flight; set only after the completion has returned.
    bool isIdle() const { return m_idle.load(std::memory_order_acquire); }
    // Waits up to the given time for the request in flight to end; true when idle.
    bool waitUntilIdle(double seconds);

    // Applies to the next post; call while idle.
    void setOptions(const XKHttpOptions& options) { m_options = options; }
    const XKHttpOptions& getOptions() const { return m_options; }

private:
    void run();
    void finish(int status);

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
};
