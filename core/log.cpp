// Logging: formats into a fixed buffer (longer messages are cut), stamps the
// line with the local time and appends it to its file in one write.
#include "core/log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kLogStampBufferSize = 64;  // bytes: "[YYYY.MM.DD@hh:mm:ss] " and room to spare
constexpr size_t kLogPrefixBufferSize = 16; // bytes: "Error: "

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

// The time stamp of the current second, formatted again only when the second
// (as the calendar clock reads it) changes; per thread, so nothing is shared.
const char* currentStamp(size_t& length)
{
    thread_local std::time_t stampSecond = -1;
    thread_local char stamp[kLogStampBufferSize] = {};
    thread_local size_t stampLength = 0;
    const std::time_t now = std::time(nullptr);
    if (now != stampSecond) {
        std::tm local{};
        localtime_r(&now, &local);
        const std::string formatted = formatLogTimeStamp(local);
        stampLength = std::min(formatted.size(), sizeof stamp - 1);
        std::memcpy(stamp, formatted.data(), stampLength);
        stampSecond = now;
    }
    length = stampLength;
    return stamp;
}

// The line (stamp, prefix, text) is put together first and written with one call
// on a descriptor opened for appending, so a line of another thread never lands
// inside it; the file is opened and closed around each line.
void appendLine(const char* fileName, const char* prefix, const char* text)
{
    char line[kLogStampBufferSize + kLogPrefixBufferSize + kLogMessageBufferSize];
    size_t stampLength = 0;
    const char* stamp = currentStamp(stampLength);
    size_t length = 0;
    for (const auto& [part, partLength] : {std::pair{stamp, stampLength}, std::pair{prefix, std::strlen(prefix)},
             std::pair{text, std::strlen(text)}}) {
        const size_t kept = std::min(partLength, sizeof line - length);
        std::memcpy(line + length, part, kept);
        length += kept;
    }
    const int file = ::open(fileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0)
        return; // a log that cannot be opened is skipped silently
    size_t written = 0;
    while (written < length) {
        const ssize_t step = ::write(file, line + written, length - written);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            break;
        written += static_cast<size_t>(step);
    }
    ::close(file);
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
