// libcurl easy interface on a worker thread per request. TLS only, peer and
// host verification on, no redirects followed, the system's proxy settings.
#include "platform/http_client.h"

#include "core/log.h"

#include <curl/curl.h>

#include <chrono>
#include <system_error>

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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

size_t appendReply(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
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
    if (m_worker.joinable())
        m_worker.join();
}

bool XKHttpRequest::post(const std::string& url, const std::string& body, const std::string& contentType,
    const std::string& authorization, XKHttpCompletion completion)
{
    if (!isIdle())
        return false;
    std::string host;
    std::string path;
    if (!splitHttpUrl(url, host, path) || !isHeaderValue(contentType) || !isHeaderValue(authorization))
        return false;
    if (m_worker.joinable())
        m_worker.join(); // the last request has ended; its thread is finishing
    initCurlOnce();
    // The scheme is not looked at: the connection is always TLS.
    m_url = "https://" + host + ":" + std::to_string(m_options.port) + path;
    m_contentType = contentType;
    m_authorization = authorization;
    m_body = body;
    m_reply.clear();
    m_completion = std::move(completion);
    m_idle.store(false, std::memory_order_release);
    try {
        m_worker = std::thread(&XKHttpRequest::run, this);
    } catch (const std::system_error&) {
        logError("Failed to start the HTTP request thread.\n");
        m_completion = nullptr;
        m_idle.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

bool XKHttpRequest::waitUntilIdle(double seconds)
{
    std::unique_lock<std::mutex> lock(m_idleMutex);
    return m_idleChanged.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return isIdle(); });
}

void XKHttpRequest::run()
{
    int status = -1;
    CURL* curl = curl_easy_init();
    if (curl != nullptr) {
        curl_slist* headers = nullptr;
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
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &m_reply);
        if (curl_easy_perform(curl) == CURLE_OK) {
            long code = 0;
            if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code > 0)
                status = static_cast<int>(code);
        }
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    }
    finish(status);
}

void XKHttpRequest::finish(int status)
{
    XKHttpCompletion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(status, m_reply);
    {
        std::lock_guard<std::mutex> lock(m_idleMutex);
        m_idle.store(true, std::memory_order_release);
    }
    m_idleChanged.notify_all();
}
