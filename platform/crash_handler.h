// Crash handling: every fatal condition the system or the C++ runtime reports
// (segmentation fault, bus error, arithmetic fault, illegal instruction, abort,
// std::terminate, a failed operator new) writes a crash report
// "vd_crash_YYYYMMDD_HHMMSS.dmp" into the working folder and ends the process
// with exit code 1 at once, running no destructors. The report holds the cause,
// the fault address, the thread id and a symbolised backtrace; it is written with
// async-signal-safe calls only. SIGINT and SIGTERM are not crashes: they ask the
// game to quit through its normal quit path (see takeQuitSignal).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* kCrashFilePrefix = "vd_crash_";
constexpr const char* kCrashFileSuffix = ".dmp";
constexpr size_t kCrashFileNameSize = 32;          // bytes: "vd_crash_" + 15 + ".dmp" + terminator
constexpr size_t kCrashSignalStackSize = 64 * 1024; // bytes per thread
constexpr int kCrashExitCode = 1;
constexpr int kCrashBacktraceDepth = 64;           // frames

// Process-wide handlers: failed operator new, SIGABRT, and SIGINT/SIGTERM as quit
// requests. Installed once, first thing in the main function.
void installCrashHandlers();
// Handlers whose state is per thread: an alternate signal stack for this thread
// (so a stack overflow can still be reported), std::terminate, and SIGSEGV, SIGBUS,
// SIGFPE, SIGILL. Called on the main thread and at the start of the loader thread.
void installThreadCrashHandlers();

// True once after SIGINT or SIGTERM arrived; the event pump then runs the game
// flow's quit request, so the game ends as on any quit.
bool takeQuitSignal();

// The handlers cannot ask for the local time safely, so the offset of local time
// from UTC is taken ahead of time; call now and then to follow daylight saving.
void refreshCrashClock();

// "vd_crash_" + YYYYMMDD_HHMMSS + ".dmp" for a local time given in seconds since
// 1970 (already shifted to local time). Async-signal-safe.
void formatCrashFileName(int64_t localSeconds, char (&out)[kCrashFileNameSize]);
