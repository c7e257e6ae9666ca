// libcurl on a worker thread per request, driven through a multi handle so that
// a cancel wakes the worker at once in any phase, the TLS handshake included.
// TLS only, peer and host verification on, no redirects followed, the system's
// proxy settings. A process-wide list of running workers lets the exit hook stop
// them before libcurl and OpenSSL clean up.
#include "platform/http_client.h"

#include "core/log.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace {

constexpr int kTransferPollMilliseconds = 1000; // longest sleep of the worker between libcurl's own timers

// The requests whose worker has started and not been joined. Made once and never
// destroyed: the exit hook needs it after static objects may have gone.
struct LiveHttpRequests {
    std::mutex mutex;
    std::vector<XKHttpRequest*> requests;
};

LiveHttpRequests& liveRequests()
{
    static LiveHttpRequests* live = new LiveHttpRequests;
    return *live;
}

// Set by the exit hook: no new worker starts, and completions are no longer
// called (their owners may already be half torn down by the exit).
std::atomic<bool> g_exiting{false};

void forgetLiveRequest(XKHttpRequest* request)
{
    LiveHttpRequests& live = liveRequests();
    std::lock_guard<std::mutex> lock(live.mutex);
    std::erase(live.requests, request);
}

int abortWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0; // non-zero aborts the transfer
}

// Runs the transfer to its end or until cancelled: the HTTP status, or -1.
int runTransfer(CURLM* multi, CURL* curl, const std::atomic<bool>& cancel)
{
    int running = 1;
    while (running != 0) {
        if (cancel.load())
            return -1;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            return -1;
        if (running != 0 && curl_multi_poll(multi, nullptr, 0, kTransferPollMilliseconds, nullptr) != CURLM_OK)
            return -1;
    }
    // Finished before a cancel was seen: the reply counts.
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE || message->easy_handle != curl || message->data.result != CURLE_OK)
            continue;
        long code = 0;
        if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code > 0)
            return static_cast<int>(code);
    }
    return -1;
}

void initCurlOnce(void (*atExit)())
{
    static std::once_flag once;
    std::call_once(once, [atExit] {
        // OpenSSL registers its exit clean-up at its first initialisation; made
        // sure of here, so the hook registered after it runs before it.
        OPENSSL_init_crypto(0, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
        std::atexit(atExit);
    });
}

bool isHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// A header value must not carry a line break, or it could add headers of its own.
bool isHeaderValue(const std::string& text)
{
    return text.find_first_of("\r\n") == std::string::npos;
}

// Where libcurl hands the reply body: kept up to kHttpMaxReplyBytes.
struct ReplySink {
    std::string* reply = nullptr;
    bool tooLarge = false; // the body passed the bound; the transfer was stopped
};

size_t appendReply(char* data, size_t size, size_t count, void* user)
{
    ReplySink& sink = *static_cast<ReplySink*>(user);
    const size_t bytes = size * count;
    if (bytes > kHttpMaxReplyBytes - sink.reply->size()) {
        sink.tooLarge = true;
        return 0; // fewer bytes than handed over: libcurl ends the transfer with a write error
    }
    sink.reply->append(data, bytes);
    return bytes;
}

} // namespace

bool splitHttpUrl(const std::string& url, std::string& host, std::string& path)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return false;
    const size_t hostStart = scheme + 3;
    const size_t slash = url.find('/', hostStart);
    if (slash == std::string::npos || slash == hostStart)
        return false;
    for (size_t i = hostStart; i < slash; ++i) {
        if (!isHostCharacter(url[i]))
            return false;
    }
    host = url.substr(hostStart, slash - hostStart);
    path = url.substr(slash);
    return true;
}

XKHttpRequest::~XKHttpRequest()
{
    cancelAndWait();
}

void XKHttpRequest::cancel()
{
    std::lock_guard<std::mutex> lock(m_cancelMutex);
    m_cancel.store(true);
    if (m_multi != nullptr)
        curl_multi_wakeup(m_multi); // the worker leaves its wait now, not at its next time-out
}

void XKHttpRequest::cancelAndWait()
{
    cancel();
    reapWorker();
}

void XKHttpRequest::reapWorker()
{
    {
        std::lock_guard<std::mutex> joining(m_joinMutex);
        joinWorker();
    }
    forgetLiveRequest(this);
}

void XKHttpRequest::joinWorker()
{
    if (!m_worker.joinable())
        return;
    if (!waitUntilIdle(kHttpStopReportSeconds))
        logError("HTTP request still running %.0f s after it was cancelled, waiting for it to end.\n", kHttpStopReportSeconds);
    m_worker.join();
}

size_t XKHttpRequest::countLiveWorkers()
{
    LiveHttpRequests& live = liveRequests();
    std::lock_guard<std::mutex> lock(live.mutex);
    return live.requests.size();
}

void XKHttpRequest::stopAllAtExit()
{
    g_exiting.store(true);
    LiveHttpRequests& live = liveRequests();
    std::lock_guard<std::mutex> lock(live.mutex);
    for (XKHttpRequest* request : live.requests)
        request->cancel();
    for (XKHttpRequest* request : live.requests) {
        std::lock_guard<std::mutex> joining(request->m_joinMutex);
        request->joinWorker();
    }
    live.requests.clear();
    curl_global_cleanup(); // no worker is left and none can start
}

bool XKHttpRequest::post(const std::string& url, const std::string& body, const std::string& contentType,
    const std::string& authorization, XKHttpCompletion completion)
{
    if (!isIdle() || g_exiting.load())
        return false;
    std::string host;
    std::string path;
    if (!splitHttpUrl(url, host, path) || !isHeaderValue(contentType) || !isHeaderValue(authorization))
        return false;
    reapWorker(); // the last request has ended; its thread may still be returning
    initCurlOnce(&XKHttpRequest::stopAllAtExit);
    // The scheme is not looked at: the connection is always TLS.
    m_url = "https://" + host + ":" + std::to_string(m_options.port) + path;
    m_contentType = contentType;
    m_authorization = authorization;
    m_body = body;
    m_reply.clear();
    m_completion = std::move(completion);
    m_cancel.store(false);
    m_idle.store(false, std::memory_order_release);
    bool started = false;
    bool failed = false;
    {
        // Started and listed in one step, so the exit hook either stops this
        // worker or has already refused it.
        LiveHttpRequests& live = liveRequests();
        std::lock_guard<std::mutex> lock(live.mutex);
        if (!g_exiting.load()) {
            try {
                m_worker = std::thread(&XKHttpRequest::run, this);
                live.requests.push_back(this);
                started = true;
            } catch (const std::system_error&) {
                failed = true;
            }
        }
    }
    if (!started) {
        m_completion = nullptr;
        m_idle.store(true, std::memory_order_release);
        if (failed)
            logError("Failed to start the HTTP request thread.\n");
    }
    return started;
}

bool XKHttpRequest::waitUntilIdle(double seconds)
{
    std::unique_lock<std::mutex> lock(m_idleMutex);
    return m_idleChanged.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return isIdle(); });
}

void XKHttpRequest::run()
{
    int status = -1;
    ReplySink sink{&m_reply};
    CURL* curl = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_slist* headers = nullptr;
    if (curl != nullptr && multi != nullptr) {
        headers = curl_slist_append(headers, ("Content-Type: " + m_contentType).c_str());
        if (!m_authorization.empty())
            headers = curl_slist_append(headers, ("Authorization: " + m_authorization).c_str());
        headers = curl_slist_append(headers, "Pragma: no-cache");
        headers = curl_slist_append(headers, "Expect:"); // send the body at once, no 100-continue round
        curl_easy_setopt(curl, CURLOPT_URL, m_url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_options.caFile.empty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, m_options.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kHttpConnectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, kHttpRequestTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Veldrune");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendReply);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        // Also stops a cancelled transfer inside libcurl's own work (a long send or read).
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_cancel);
        if (curl_multi_add_handle(multi, curl) == CURLM_OK) {
            {
                std::lock_guard<std::mutex> lock(m_cancelMutex);
                m_multi = multi;
            }
            status = runTransfer(multi, curl, m_cancel);
            {
                std::lock_guard<std::mutex> lock(m_cancelMutex);
                m_multi = nullptr;
            }
            curl_multi_remove_handle(multi, curl); // closes a connection that is still open
        }
    }
    if (sink.tooLarge) {
        status = -1;
        logError("HTTP reply longer than %zu bytes, the transfer was stopped: %s\n", kHttpMaxReplyBytes, m_url.c_str());
    }
    curl_easy_cleanup(curl);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    finish(status);
}

void XKHttpRequest::finish(int status)
{
    XKHttpCompletion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion && !g_exiting.load())
        completion(status, m_reply);
    {
        std::lock_guard<std::mutex> lock(m_idleMutex);
        m_idle.store(true, std::memory_order_release);
    }
    m_idleChanged.notify_all();
}
