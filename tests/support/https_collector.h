// A local HTTPS service for tests of the analytics transport: listens on
// 127.0.0.1 (an ephemeral port) with a throw-away self-signed certificate made
// at start, records each request and answers through a handler of the test.
// Loopback only; it stops with the object. TestSilentListener is the service that
// takes connections and never answers (no TLS handshake at all).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CollectorRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

struct CollectorReply {
    int status = 200;
    std::string body;
    int delayMilliseconds = 0; // wait before answering
    bool dropConnection = false; // close without any answer
    bool hold = false; // never answer: the connection stays open until the client hangs up or the collector stops
};

class TestHttpsCollector {
public:
    using Handler = std::function<CollectorReply(const CollectorRequest&)>;

    // The certificate's PEM file is written into the given folder.
    explicit TestHttpsCollector(const std::string& folder);
    ~TestHttpsCollector();
    TestHttpsCollector(const TestHttpsCollector&) = delete;
    TestHttpsCollector& operator=(const TestHttpsCollector&) = delete;

    // False when the certificate or the socket could not be made (see error()).
    bool isRunning() const { return m_running; }
    const std::string& error() const { return m_error; }
    int port() const { return m_port; }
    // The certificate to trust (it is its own issuer).
    const std::string& certificateFile() const { return m_certificateFile; }

    // Answers every later request; the default answers 200 with "{}".
    void setHandler(Handler handler);
    std::vector<CollectorRequest> requests() const;
    // Waits until at least count requests have arrived (each is recorded before
    // it is answered).
    bool waitForRequests(size_t count, double seconds) const;

private:
    void serve();
    void handleConnection(int socket);
    void holdUntilClosed(int socket) const;

    void* m_context = nullptr; // SSL_CTX
    int m_listenSocket = -1;
    int m_port = 0;
    std::string m_certificateFile;
    std::string m_error;
    bool m_running = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_answered;
    Handler m_handler;
    std::vector<CollectorRequest> m_requests;
};

// A TCP listener on 127.0.0.1 (an ephemeral port) that never accepts: the kernel
// completes the connection, the client's TLS hello sits unread, and no answer ever
// comes. Needs no thread, so it can stand in a process that is about to exit.
class TestSilentListener {
public:
    TestSilentListener();
    ~TestSilentListener();
    TestSilentListener(const TestSilentListener&) = delete;
    TestSilentListener& operator=(const TestSilentListener&) = delete;

    bool isRunning() const { return m_socket >= 0; }
    int port() const { return m_port; }
    // Waits until a client has connected (the connection waits unaccepted).
    bool waitForConnection(double seconds) const;

private:
    int m_socket = -1;
    int m_port = 0;
};
