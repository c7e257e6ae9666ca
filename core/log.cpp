// Logging: formats into a fixed buffer (longer messages are cut), stamps the
// line with the local time and appends it to its file.
#include "core/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <thread>

namespace {

// The sinks live in fixed places so that logging never takes a lock: a caller counts
// itself in before it reads the places, and a removal clears its place and then
// waits until the count shows that no call can still hold the old pointer.
std::atomic<XKErrorLogSink*> s_sinks[kMaxErrorLogSinks];
std::atomic<int> s_sinkCallsInProgress{0};

void reportToSinks(const char* text)
{
    s_sinkCallsInProgress.fetch_add(1);
    for (std::atomic<XKErrorLogSink*>& place : s_sinks) {
        if (XKErrorLogSink* sink = place.load())
            sink->onErrorLogged(text);
    }
    s_sinkCallsInProgress.fetch_sub(1);
}

void appendLine(const char* fileName, const char* prefix, const char* text)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string stamp = formatLogTimeStamp(local);
    std::FILE* file = std::fopen(fileName, "a");
    if (file == nullptr)
        return; // a log that cannot be opened is skipped silently
    std::fputs(stamp.c_str(), file);
    std::fputs(prefix, file);
    std::fputs(text, file);
    std::fclose(file);
}

} // namespace

std::string printableForLog(const std::string& text, size_t maxBytes)
{
    std::string shown;
    const size_t kept = text.size() < maxBytes ? text.size() : maxBytes;
    for (size_t i = 0; i < kept; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (kept < text.size())
        shown += "...";
    return shown;
}

std::string formatLogTimeStamp(const std::tm& localTime)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d.%02d.%02d@%02d:%02d:%02d] ", localTime.tm_year + 1900,
        localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
    return stamp;
}

void logDebug(const char* format, ...)
{
    char text[kLogMessageBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    appendLine(kDebugLogFileName, "", text);
}

void logError(const char* format, ...)
{
    char text[kLogMessageBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    appendLine(kErrorLogFileName, "Error: ", text);
    std::fputs("### ERROR: ", stdout);
    std::fputs(text, stdout);
    std::fflush(stdout);
    reportToSinks(text);
}

bool addErrorLogSink(XKErrorLogSink* sink)
{
    for (std::atomic<XKErrorLogSink*>& place : s_sinks) {
        if (place.load() == sink)
            return false;
    }
    for (std::atomic<XKErrorLogSink*>& place : s_sinks) {
        XKErrorLogSink* empty = nullptr;
        if (place.compare_exchange_strong(empty, sink))
            return true;
    }
    return false;
}

void removeErrorLogSink(XKErrorLogSink* sink)
{
    for (std::atomic<XKErrorLogSink*>& place : s_sinks) {
        XKErrorLogSink* expected = sink;
        place.compare_exchange_strong(expected, nullptr);
    }
    while (s_sinkCallsInProgress.load() > 0)
        std::this_thread::yield();
}
