// The two logs of the game: a debug log (world dumps) and an error log, the
// program's one failure channel. Both are plain text files in the working folder;
// every call opens, appends and closes the file, so they are safe to call from any
// thread and never fail visibly. Callers end their format with "\n".
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

constexpr const char* kDebugLogFileName = "veldrune_debug_log.txt";
constexpr const char* kErrorLogFileName = "veldrune_error_log.txt";
constexpr size_t kLogMessageBufferSize = 1024; // bytes, terminator included

void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "[YYYY.MM.DD@hh:mm:ss] " for a local time, as each log line begins.
std::string formatLogTimeStamp(const std::tm& localTime);
