// libcurl loaded at its first use (see curl_library.h).
#include "platform/curl_library.h"

#include "core/log.h"

#include <atomic>
#include <mutex>

#include <dlfcn.h>

namespace {

// The one table of entry points, filled by load. Its slots may be partly set after a failed load,
// but only g_loaded hands it out, and only after every step succeeded.
XKCurlLibrary g_library{};
// Null until a load has succeeded. The release store in loadCurlLibrary pairs with the acquire
// loads, so a thread that sees the pointer also sees the filled table.
std::atomic<const XKCurlLibrary*> g_loaded{nullptr};

// Looks one entry point up into its typed slot; false when it is missing.
template <typename Function>
bool resolve(void* handle, const char* name, Function& slot)
{
    void* address = dlsym(handle, name);
    slot = reinterpret_cast<Function>(address);
    if (address == nullptr)
        logError("libcurl lacks %s: %s\n", name, kCurlLibraryName);
    return address != nullptr;
}

const XKCurlLibrary* load()
{
    // Never closed: libcurl and OpenSSL keep state until the process ends.
    void* handle = dlopen(kCurlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        logError("Failed to load %s: %s\n", kCurlLibraryName, why != nullptr ? why : "unknown error");
        return nullptr;
    }
    XKCurlLibrary& api = g_library;
    decltype(&::curl_version_info) versionInfo = nullptr;
    decltype(&::curl_global_init) globalInit = nullptr;
    // Each resolve runs before the && test, so every missing entry point is logged, not just the
    // first. The version and init functions stay local because nothing calls them after loading.
    bool found = resolve(handle, "curl_version_info", versionInfo);
    found = resolve(handle, "curl_global_init", globalInit) && found;
    found = resolve(handle, "curl_easy_init", api.easyInit) && found;
    found = resolve(handle, "curl_easy_cleanup", api.easyCleanup) && found;
    found = resolve(handle, "curl_easy_setopt", api.easySetopt) && found;
    found = resolve(handle, "curl_easy_getinfo", api.easyGetinfo) && found;
    found = resolve(handle, "curl_multi_init", api.multiInit) && found;
    found = resolve(handle, "curl_multi_cleanup", api.multiCleanup) && found;
    found = resolve(handle, "curl_multi_add_handle", api.multiAddHandle) && found;
    found = resolve(handle, "curl_multi_remove_handle", api.multiRemoveHandle) && found;
    found = resolve(handle, "curl_multi_perform", api.multiPerform) && found;
    found = resolve(handle, "curl_multi_poll", api.multiPoll) && found;
    found = resolve(handle, "curl_multi_wakeup", api.multiWakeup) && found;
    found = resolve(handle, "curl_multi_info_read", api.multiInfoRead) && found;
    found = resolve(handle, "curl_slist_append", api.slistAppend) && found;
    found = resolve(handle, "curl_slist_free_all", api.slistFreeAll) && found;
    found = resolve(handle, "curl_global_cleanup", api.globalCleanup) && found;
    if (!found)
        return nullptr;
    // The version is checked before global initialisation, so a library that is too old is never
    // initialised. For example, 7.79.0 reports 0x074F00, which is below 0x075500, so it is
    // refused.
    const curl_version_info_data* version = versionInfo(CURLVERSION_NOW);
    if (version == nullptr || version->version_num < kCurlOldestVersion) {
        logError("%s is older than 7.85.0 (%s): no HTTP requests\n", kCurlLibraryName,
            version != nullptr && version->version != nullptr ? version->version : "unknown version");
        return nullptr;
    }
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        logError("Failed to initialise %s\n", kCurlLibraryName);
        return nullptr;
    }
    return &api;
}

} // namespace

const XKCurlLibrary* loadCurlLibrary()
{
    static std::once_flag once;
    // Concurrent first callers wait here until the one running load returns. A failed load stores
    // null, and the flag is then spent, so the load is never retried.
    std::call_once(once, [] { g_loaded.store(load(), std::memory_order_release); });
    return g_loaded.load(std::memory_order_acquire);
}

const XKCurlLibrary* loadedCurlLibrary()
{
    // Never blocks, so it answers null while another thread is still inside the first load.
    return g_loaded.load(std::memory_order_acquire);
}
