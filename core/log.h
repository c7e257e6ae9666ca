// The two logs of the game: a debug log (world dumps) and an error log, the
// program's one failure channel. Both are plain text files in the working folder;
// every call opens, appends and closes the file, so they are safe to call from any
// thread and never fail visibly. Callers end their format with "\n". Error lines
// also go to the registered error-log sinks (the analytics client is one).
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

constexpr const char* kDebugLogFileName = "veldrune_debug_log.txt";
constexpr const char* kErrorLogFileName = "veldrune_error_log.txt";
constexpr size_t kLogMessageBufferSize = 1024; // bytes, terminator included

void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A receiver of every error-log line besides the file and the console. It may be
// called from any thread, also while the same thread is inside a call already
// (an error logged by the sink itself).
class XKErrorLogSink {
public:
    virtual void onErrorLogged(const char* text) = 0;

protected:
    ~XKErrorLogSink() = default;
};

constexpr int kMaxErrorLogSinks = 4;

// Registers a sink; false when all kMaxErrorLogSinks places are taken or it is
// registered already.
bool addErrorLogSink(XKErrorLogSink* sink);
// Unregisters the sink and returns once no other thread is still inside a sink
// call, so the sink may be destroyed afterwards. Must not be called from a sink.
void removeErrorLogSink(XKErrorLogSink* sink);

// "[YYYY.MM.DD@hh:mm:ss] " for a local time, as each log line begins.
std::string formatLogTimeStamp(const std::tm& localTime);

constexpr size_t kLogQuotedTextBytes = 64; // bytes of a quoted text kept in a log line

// Text read from a file as an error line can show it: control bytes (zero bytes of
// a zeroed file among them) become "\xNN", and text beyond maxBytes is cut with
// "...". Bytes from 128 on stay as they are.
std::string printableForLog(const std::string& text, size_t maxBytes = kLogQuotedTextBytes);
