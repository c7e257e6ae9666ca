// Test HTTPS service on OpenSSL: an EC P-256 key and a self-signed certificate
// for IP 127.0.0.1, one connection at a time, HTTP/1.1 with Content-Length.
#include "support/https_collector.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPollMilliseconds = 50;        // how often the server looks at its stop flag
constexpr int kSocketTimeoutSeconds = 10;    // a silent client is dropped after this
// 8 << 20 is 8,388,608 bytes. The read loop stops once this much has arrived, so a request whose
// Content-Length reaches past it never counts as complete: it is neither recorded nor answered.
constexpr size_t kMaxRequestBytes = 8 << 20; // bigger requests are cut off

// Builds an extension from OpenSSL configuration text. The certificate is both issuer and subject
// in the context, which lets "hash" compute the subject key identifier from its own public key, so
// the key must already be set. The local extension is freed whether or not adding it succeeded.
bool addExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// Any status not listed gets the generic "Status" phrase in the status line.
const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Lowers the copy byte by byte. The unsigned char parameter keeps bytes above 0x7F from reaching
// std::tolower as negative values.
std::string toLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

// Steps run in a fixed order: key, certificate, PEM file, TLS context, then socket and thread. Any
// failure sets m_error, leaves m_running false and starts no thread.
TestHttpsCollector::TestHttpsCollector(const std::string& folder)
{
    std::signal(SIGPIPE, SIG_IGN); // a client that hangs up must not end the test process
    m_handler = [](const CollectorRequest&) { return CollectorReply{200, "{}"}; };

    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    bool made = key != nullptr && certificate != nullptr;
    if (made) {
        // Version 2 is X.509 v3, counted from zero, which the extensions added below need.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // The certificate is valid from one hour before now to one day after, so a small clock
        // difference cannot make it not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        // Subject and issuer share this name, which makes the certificate self-issued; the IP
        // subject alternative name is added below.
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        // The && chain stops at the first failing step. Signing comes last because the signature
        // covers everything set before it, the extensions included.
        made = addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE")
            && addExtension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign")
            && addExtension(certificate, NID_subject_key_identifier, "hash")
            && addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1")
            && X509_sign(certificate, key, EVP_sha256()) > 0;
    }
    m_certificateFile = folder + "/collector-cert.pem";
    // The file is closed even when writing failed; made ends false if either the write or the
    // close failed.
    if (made) {
        FILE* file = std::fopen(m_certificateFile.c_str(), "w");
        made = file != nullptr && PEM_write_X509(file, certificate) == 1;
        if (file != nullptr)
            made = std::fclose(file) == 0 && made;
    }
    // A context is only made when every earlier step worked. SSL_CTX_free accepts a null pointer,
    // so the else branch covers both a failed SSL_CTX_new and a failed certificate or key load.
    SSL_CTX* context = made ? SSL_CTX_new(TLS_server_method()) : nullptr;
    if (context != nullptr && SSL_CTX_use_certificate(context, certificate) == 1 && SSL_CTX_use_PrivateKey(context, key) == 1) {
        m_context = context;
    } else {
        SSL_CTX_free(context);
        m_error = "certificate";
    }
    // These can be freed here because the context holds its own references to the certificate and
    // key.
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (m_context == nullptr)
        return;

    // Port 0 lets the kernel pick an ephemeral port, and getsockname reads the chosen one back. On
    // failure the socket is left open here; the destructor closes it.
    m_listenSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listenSocket < 0 || bind(m_listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(m_listenSocket, 8) != 0 || getsockname(m_listenSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        m_error = "socket";
        return;
    }
    m_port = ntohs(address.sin_port);
    m_running = true;
    // Started last, so every member the thread reads is already set.
    m_thread = std::thread(&TestHttpsCollector::serve, this);
}

// The serve loop sees m_stop within kPollMilliseconds, but a connection in the middle of SSL_read
// can delay the join by up to kSocketTimeoutSeconds. The socket and context are released only
// after the join because the thread uses both.
TestHttpsCollector::~TestHttpsCollector()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenSocket >= 0)
        close(m_listenSocket);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_context));
}

// handleConnection copies the handler under this same mutex before calling it, so replacing the
// handler never affects a call already running.
void TestHttpsCollector::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<CollectorRequest> TestHttpsCollector::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// Returns true at once if enough requests are already recorded, and false on timeout. The
// notify_all after each recording wakes it.
bool TestHttpsCollector::waitForRequests(size_t count, double seconds) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_answered.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_requests.size() >= count; });
}

// Serves one connection at a time on this thread. The poll timeout makes the loop look at m_stop
// at least every kPollMilliseconds, and failed accepts are skipped.
void TestHttpsCollector::serve()
{
    while (!m_stop) {
        pollfd listening{m_listenSocket, POLLIN, 0};
        if (poll(&listening, 1, kPollMilliseconds) <= 0)
            continue;
        const int client = accept4(m_listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // These timeouts bound how long SSL_accept, SSL_read and SSL_write can block on a silent
        // client, which would otherwise stall the loop and the destructor's join.
        timeval timeout{kSocketTimeoutSeconds, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        handleConnection(client);
        close(client);
    }
}

// Reads and discards anything the client sends. It returns when recv reports an orderly close (0)
// or an error, or when the collector is stopping.
void TestHttpsCollector::holdUntilClosed(int socket) const
{
    char discarded[4096];
    while (!m_stop) {
        pollfd peer{socket, POLLIN, 0};
        if (poll(&peer, 1, kPollMilliseconds) <= 0)
            continue;
        if (recv(socket, discarded, sizeof discarded, 0) <= 0)
            return; // the client hung up
    }
}

void TestHttpsCollector::handleConnection(int socket)
{
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_context));
    if (ssl == nullptr)
        return;
    SSL_set_fd(ssl, socket);
    // The error queue is cleared so a failed handshake's errors do not linger into later OpenSSL
    // calls on this thread.
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        ERR_clear_error();
        return; // e.g. a client that refused the certificate
    }
    std::string data;
    char buffer[4096];
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;
    bool complete = false;
    // Headers are looked for until found. Content-Length is then parsed once from the lower-cased
    // head, and the leading "\r\n" keeps the request line from matching. 17 is the length of
    // "\r\ncontent-length:", and strtoul skips the blank after it. Example: "POST /e
    // HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello" is complete once data holds headerEnd + 4 + 5
    // bytes.
    while (data.size() < kMaxRequestBytes) {
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        // A close, error or timeout before the request is complete leaves complete false, so
        // nothing is recorded or answered.
        if (got <= 0)
            break;
        data.append(buffer, static_cast<size_t>(got));
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                const std::string head = toLower(data.substr(0, headerEnd));
                const size_t at = head.find("\r\ncontent-length:");
                if (at != std::string::npos)
                    contentLength = std::strtoul(head.c_str() + at + 17, nullptr, 10);
            }
        }
        // Without a Content-Length header contentLength stays 0, so the request is complete as
        // soon as the blank line arrives.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) {
            complete = true;
            break;
        }
    }
    CollectorRequest request;
    Handler handler;
    if (complete) {
        const std::string head = data.substr(0, headerEnd);
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        // With no blank in the request line, method is the whole line and path stays empty. With
        // only one blank, the path runs to the end of the line.
        const size_t firstBlank = requestLine.find(' ');
        const size_t secondBlank = requestLine.find(' ', firstBlank + 1);
        request.method = requestLine.substr(0, firstBlank);
        if (firstBlank != std::string::npos)
            request.path = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
        // Each header line after the request line is split at its first colon; lines without one
        // are skipped. Leading spaces are stripped from the value, and a repeated name keeps its
        // last value.
        while (lineEnd != std::string::npos) {
            const size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers[toLower(line.substr(0, colon))] = value;
        }
        // Bytes beyond Content-Length are dropped.
        request.body = data.substr(headerEnd + 4, contentLength);
        std::lock_guard<std::mutex> lock(m_mutex);
        // The handler is copied under the lock and called outside it, so a handler that calls
        // requests() or setHandler() does not deadlock on the non-recursive mutex.
        handler = m_handler;
    }
    if (complete) {
        const CollectorReply reply = handler(request);
        // Recorded before the answer, so a client that has its reply finds its request here.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(std::move(request));
        }
        m_answered.notify_all();
        // The delay comes after recording, so waitForRequests already sees the request while its
        // reply is held back.
        if (reply.delayMilliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMilliseconds));
        // With dropConnection nothing is written and no TLS close_notify is sent; serve closes the
        // socket after this returns.
        if (reply.hold) {
            holdUntilClosed(socket);
        } else if (!reply.dropConnection) {
            const std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status)
                + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(reply.body.size())
                + "\r\nConnection: close\r\n\r\n" + reply.body;
            SSL_write(ssl, response.data(), static_cast<int>(response.size()));
            SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
    ERR_clear_error();
}

// Binds the same way as the collector. On any failure the socket is closed and set to -1, so
// isRunning is false.
TestSilentListener::TestSilentListener()
{
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(m_socket, 8) != 0 || getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_socket >= 0)
            close(m_socket);
        m_socket = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
}

TestSilentListener::~TestSilentListener()
{
    if (m_socket >= 0)
        close(m_socket); // waiting connections are reset
}

bool TestSilentListener::waitForConnection(double seconds) const
{
    // A connection waiting to be accepted makes the listening socket readable.
    pollfd listening{m_socket, POLLIN, 0};
    // The timeout is truncated to whole milliseconds, so 0.0005 s polls without waiting. The
    // m_socket check runs before poll, so an unopened listener returns false at once.
    return m_socket >= 0 && poll(&listening, 1, static_cast<int>(seconds * 1000.0)) == 1;
}
