// Crash handling: every fatal condition the system or the C++ runtime reports
// (segmentation fault, bus error, arithmetic fault, illegal instruction, abort,
// std::terminate, a failed operator new) writes a crash report
// "vd_crash_YYYYMMDD_HHMMSS.dmp" and ends the process with exit code 1 at once,
// running no destructors. The report goes into the working folder, or into the
// preference folder when the working folder cannot be written. It is written with
// async-signal-safe calls only, into a temporary file renamed into place.
// SIGINT and SIGTERM are not crashes: they ask the game to quit through its
// normal quit path (see takeQuitSignal), except while a start-up message box is
// shown (platform/message_box.h).
//
// The report is a text file that names the build that wrote it, so it can be read
// next to the matching binary (tools/crash-report.sh turns it into function names
// with file and line):
//   Veldrune crash report
//   version: 1.0.0
//   build id: <the executable's GNU build id in hex, or "unknown">
//   executable: <path of the running executable>
//   module base: 0x<load bias of the executable>
//   cause: <what failed>
//   signal: <number>                 (signals only)
//   fault address: 0x<address>       (zero for signals sent by a process)
//   program counter: 0x<address>     (processor faults only: the failing instruction)
//   thread: <thread id>
//   frames:
//   0x<return address> exe+0x<address - module base>   (a frame in the executable)
//   0x<return address>                                  (a frame in a shared library)
//   backtrace:
//   <one line per frame from the C library's symboliser, in the same order>
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* kCrashFilePrefix = "vd_crash_";
constexpr const char* kCrashFileSuffix = ".dmp";
constexpr const char* kCrashTempSuffix = ".tmp";   // the report while it is written
constexpr size_t kCrashFileNameSize = 32;          // bytes: "vd_crash_" + 15 + ".dmp" + terminator
constexpr size_t kCrashSignalStackSize = 64 * 1024; // bytes per thread
constexpr int kCrashExitCode = 1;
constexpr int kCrashBacktraceDepth = 64;           // frames
constexpr size_t kBuildIdMaxBytes = 64;            // a SHA-1 build id has 20
constexpr size_t kBuildIdTextSize = 2 * kBuildIdMaxBytes + 1; // hex digits and terminator

// Process-wide handlers: failed operator new, SIGABRT, and SIGINT/SIGTERM as quit
// requests. Installed once, first thing in the main function; also takes what the
// report needs and must not look up inside a handler: the executable's path, load
// address and build id, and the preference folder for the fallback.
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

// The GNU build id (an NT_GNU_BUILD_ID note owned by "GNU") among the ELF notes of
// one note segment, as lower-case hex. notes holds size bytes; alignment is the
// segment's (4 or 8: each note's name and description are padded to it). False,
// with out empty, when no well-formed build-id note lies wholly inside the bytes or
// its id is empty or longer than kBuildIdMaxBytes.
bool findBuildIdNote(const uint8_t* notes, size_t size, size_t alignment, char (&out)[kBuildIdTextSize]);
