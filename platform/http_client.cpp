// libcurl on a worker thread per request, driven through a multi handle so that
// a cancel wakes the worker at once in any phase, the TLS handshake included.
// TLS only, peer and host verification on, no redirects followed, the system's
// proxy settings. A process-wide list of running workers lets the exit hook stop
// them before libcurl and OpenSSL clean up. libcurl itself is loaded by the first
// worker (platform/curl_library.h), so neither start-up nor the posting thread
// pays for it.
#include "platform/http_client.h"

#include "core/log.h"
#include "platform/curl_library.h"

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
int runTransfer(const XKCurlLibrary& curlApi, CURLM* multi, CURL* curl, const std::atomic<bool>& cancel)
{
    int running = 1;
    while (running != 0) {
        if (cancel.load())
            return -1;
        if (curlApi.multiPerform(multi, &running) != CURLM_OK)
            return -1;
        if (running != 0 && curlApi.multiPoll(multi, nullptr, 0, kTransferPollMilliseconds, nullptr) != CURLM_OK)
            return -1;
    }
    // Finished before a cancel was seen: the reply counts.
    int left = 0;
    while (CURLMsg* message = curlApi.multiInfoRead(multi, &left)) {
        if (message->msg != CURLMSG_DONE || message->easy_handle != curl || message->data.result != CURLE_OK)
            continue;
        long code = 0;
        if (curlApi.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code > 0)
            return static_cast<int>(code);
    }
    return -1;
}

// Before the first worker starts: the exit hook, which stops the workers before
// libcurl and OpenSSL clean up. OpenSSL registers its exit clean-up at its first
// initialisation; made sure of here, so the hook registered after it runs before it.
void installExitHookOnce(void (*atExit)())
{
    static std::once_flag once;
    std::call_once(once, [atExit] {
        OPENSSL_init_crypto(0, nullptr);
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
        loadedCurlLibrary()->multiWakeup(m_multi); // the worker leaves its wait now, not at its next time-out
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
    // Registered twice (see run): the first call does the work.
    if (g_exiting.exchange(true))
        return;
    LiveHttpRequests& live = liveRequests();
    std::lock_guard<std::mutex> lock(live.mutex);
    for (XKHttpRequest* request : live.requests)
        request->cancel();
    for (XKHttpRequest* request : live.requests) {
        std::lock_guard<std::mutex> joining(request->m_joinMutex);
        request->joinWorker();
    }
    live.requests.clear();
    // No worker is left and none can start.
    if (const XKCurlLibrary* curlApi = loadedCurlLibrary())
        curlApi->globalCleanup();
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
    installExitHookOnce(&XKHttpRequest::stopAllAtExit);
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
    const XKCurlLibrary* curlApi = loadCurlLibrary();
    // Loading libcurl ran the initialisation of the libraries it brings (TLS,
    // Kerberos ...), and some of them register exit clean-ups of their own. Exit
    // handlers run in the reverse order of registration: the hook is registered
    // again now, so that it stops the workers before those clean-ups run. (The
    // registration in post covers an exit while the library is still loading.)
    static std::once_flag afterLoading;
    std::call_once(afterLoading, [] { std::atexit(&XKHttpRequest::stopAllAtExit); });
    if (curlApi == nullptr) {
        finish(-1);
        return;
    }
    const XKCurlLibrary& api = *curlApi;
    int status = -1;
    ReplySink sink{&m_reply};
    CURL* curl = api.easyInit();
    CURLM* multi = api.multiInit();
    curl_slist* headers = nullptr;
    if (curl != nullptr && multi != nullptr) {
        headers = api.slistAppend(headers, ("Content-Type: " + m_contentType).c_str());
        if (!m_authorization.empty())
            headers = api.slistAppend(headers, ("Authorization: " + m_authorization).c_str());
        headers = api.slistAppend(headers, "Pragma: no-cache");
        headers = api.slistAppend(headers, "Expect:"); // send the body at once, no 100-continue round
        // Each option's value has the type libcurl reads for it: long, a pointer,
        // curl_off_t or a callback.
        api.easySetopt(curl, CURLOPT_URL, m_url.c_str());
        api.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        api.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        api.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_options.caFile.empty())
            api.easySetopt(curl, CURLOPT_CAINFO, m_options.caFile.c_str());
        api.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
        api.easySetopt(curl, CURLOPT_CONNECTTIMEOUT, kHttpConnectTimeoutSeconds);
        api.easySetopt(curl, CURLOPT_TIMEOUT, kHttpRequestTimeoutSeconds);
        api.easySetopt(curl, CURLOPT_USERAGENT, "Veldrune");
        api.easySetopt(curl, CURLOPT_HTTPHEADER, headers);
        api.easySetopt(curl, CURLOPT_POST, 1L);
        api.easySetopt(curl, CURLOPT_POSTFIELDS, m_body.data());
        api.easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
        api.easySetopt(curl, CURLOPT_WRITEFUNCTION, &appendReply);
        api.easySetopt(curl, CURLOPT_WRITEDATA, &sink);
        // Also stops a cancelled transfer inside libcurl's own work (a long send or read).
        api.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
        api.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, &abortWhenCancelled);
        api.easySetopt(curl, CURLOPT_XFERINFODATA, &m_cancel);
        if (api.multiAddHandle(multi, curl) == CURLM_OK) {
            {
                std::lock_guard<std::mutex> lock(m_cancelMutex);
                m_multi = multi;
            }
            status = runTransfer(api, multi, curl, m_cancel);
            {
                std::lock_guard<std::mutex> lock(m_cancelMutex);
                m_multi = nullptr;
            }
            api.multiRemoveHandle(multi, curl); // closes a connection that is still open
        }
    }
    if (sink.tooLarge) {
        status = -1;
        logError("HTTP reply longer than %zu bytes, the transfer was stopped: %s\n", kHttpMaxReplyBytes, m_url.c_str());
    }
    if (curl != nullptr)
        api.easyCleanup(curl);
    if (multi != nullptr)
        api.multiCleanup(multi);
    api.slistFreeAll(headers);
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
