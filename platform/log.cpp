// Logging: formats into a fixed buffer (longer messages are cut), stamps the
// line with the local time and appends it to its file.
#include "platform/log.h"

#include "platform/analytics.h"

#include <cstdarg>
#include <cstdio>

namespace {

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
    // Reported as an analytics error event once the client exists, up to 17 per run.
    if (XKAnalytics* analytics = findAnalytics(); analytics != nullptr)
        analytics->addLoggedError(text);
}
