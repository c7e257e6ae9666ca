// libcurl, loaded when the first HTTP request runs rather than when the process
// starts: the library and the forty-odd libraries it needs (TLS, Kerberos, LDAP,
// SSH ...) cost tens of milliseconds to map and initialise, and a game that never
// sends anything, or sends later, should not pay for them before its first frame.
// The entry points the HTTP client uses are looked up once in the distribution's
// libcurl ("libcurl.so.4") and kept for the life of the process; it is never
// unloaded. The types and constants come from the libcurl headers as usual.
#pragma once

#include <curl/curl.h>

constexpr const char* kCurlLibraryName = "libcurl.so.4";
// The oldest libcurl the client's options need (CURLOPT_PROTOCOLS_STR, 7.85.0).
constexpr unsigned int kCurlOldestVersion = 0x075500;

// The entry points, typed as the headers declare them (decltype names no symbol,
// so nothing links against libcurl).
struct XKCurlLibrary {
    decltype(&::curl_easy_init) easyInit;
    decltype(&::curl_easy_cleanup) easyCleanup;
    decltype(&::curl_easy_setopt) easySetopt;
    decltype(&::curl_easy_getinfo) easyGetinfo;
    decltype(&::curl_multi_init) multiInit;
    decltype(&::curl_multi_cleanup) multiCleanup;
    decltype(&::curl_multi_add_handle) multiAddHandle;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle;
    decltype(&::curl_multi_perform) multiPerform;
    decltype(&::curl_multi_poll) multiPoll;
    decltype(&::curl_multi_wakeup) multiWakeup;
    decltype(&::curl_multi_info_read) multiInfoRead;
    decltype(&::curl_slist_append) slistAppend;
    decltype(&::curl_slist_free_all) slistFreeAll;
    decltype(&::curl_global_cleanup) globalCleanup;
};

// Loads libcurl and runs its global initialisation, once per process, on the
// calling thread; any thread may call it. Null, with one error line the first
// time, when the library is missing, lacks an entry point, is older than
// kCurlOldestVersion or does not initialise; every later call then answers null
// at once.
const XKCurlLibrary* loadCurlLibrary();
// The library when an earlier loadCurlLibrary has loaded it, else null; never
// loads anything.
const XKCurlLibrary* loadedCurlLibrary();
