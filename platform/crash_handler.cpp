// POSIX signal and C++ runtime handlers that write the crash report. Everything
// that runs inside a handler is async-signal-safe: open/write/close, clock_gettime,
// backtrace (its library is loaded at install time) and our own number formatting.
#include "platform/crash_handler.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<long> g_utcOffsetSeconds{0};
std::atomic<int> g_quitSignal{0};
std::atomic<long> g_crashingThread{0};

// A small append-only text buffer filled without the C library's formatting.
struct ReportText {
    char text[1024];
    size_t length = 0;

    void add(const char* s)
    {
        while (*s != '\0' && length < sizeof text)
            text[length++] = *s++;
    }
    void addUnsigned(uint64_t value, unsigned base, int minDigits)
    {
        char digits[32];
        int count = 0;
        do {
            const unsigned digit = static_cast<unsigned>(value % base);
            digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
            value /= base;
        } while (value != 0 && count < 32);
        while (count < minDigits && count < 32)
            digits[count++] = '0';
        while (count > 0 && length < sizeof text)
            text[length++] = digits[--count];
    }
};

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "signal";
    }
}

long currentThreadId()
{
    return static_cast<long>(syscall(SYS_gettid));
}

void writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<size_t>(written);
    }
}

// Writes the report; every failure is silent because the process ends next anyway.
void writeCrashReport(const char* cause, int signal, const void* address)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char fileName[kCrashFileNameSize];
    formatCrashFileName(static_cast<int64_t>(now.tv_sec) + g_utcOffsetSeconds.load(), fileName);
    const int fd = open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ReportText report;
    report.add("Veldrune crash report\ncause: ");
    report.add(cause);
    if (signal != 0) {
        report.add("\nsignal: ");
        report.addUnsigned(static_cast<uint64_t>(signal), 10, 1);
    }
    report.add("\nfault address: 0x");
    report.addUnsigned(reinterpret_cast<uintptr_t>(address), 16, 16);
    report.add("\nthread: ");
    report.addUnsigned(static_cast<uint64_t>(currentThreadId()), 10, 1);
    report.add("\nbacktrace:\n");
    writeAll(fd, report.text, report.length);
    void* frames[kCrashBacktraceDepth];
    const int depth = backtrace(frames, kCrashBacktraceDepth);
    backtrace_symbols_fd(frames, depth, fd);
    close(fd);
}

// The single way out of a crash: one report, then exit code 1 without clean-up.
// A second failure on the same thread (inside the report) leaves at once; other
// threads that fail meanwhile wait for the first one to end the process.
[[noreturn]] void crashAndExit(const char* cause, int signal, const void* address)
{
    const long self = currentThreadId();
    long expected = 0;
    if (!g_crashingThread.compare_exchange_strong(expected, self)) {
        if (expected == self)
            _exit(kCrashExitCode);
        for (;;)
            pause();
    }
    writeCrashReport(cause, signal, address);
    _exit(kCrashExitCode);
}

void onFaultSignal(int signal, siginfo_t* info, void* /*context*/)
{
    // Only a fault raised by the processor has an address; a signal sent by a
    // process (abort, kill) carries the sender there instead.
    const bool hasAddress = info != nullptr && info->si_code > 0;
    crashAndExit(signalName(signal), signal, hasAddress ? info->si_addr : nullptr);
}

void onQuitSignal(int signal)
{
    g_quitSignal.store(signal);
}

// The handlers that get no fault address from the system record where they were
// called from instead.
[[noreturn]] __attribute__((noinline)) void onTerminate()
{
    crashAndExit("std::terminate", 0, __builtin_return_address(0));
}

[[noreturn]] __attribute__((noinline)) void onNewFailed()
{
    crashAndExit("operator new failed", 0, __builtin_return_address(0));
}

void installFaultSignal(int signal)
{
    struct sigaction action {};
    action.sa_sigaction = onFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void installQuitSignal(int signal)
{
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Each thread's alternate signal stack, released when the thread ends.
struct ThreadSignalStack {
    void* memory = nullptr;
    ~ThreadSignalStack()
    {
        if (memory == nullptr)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(memory);
    }
};

thread_local ThreadSignalStack t_signalStack;

// Civil date of a day count since 1970-01-01 (proleptic Gregorian calendar).
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace

void formatCrashFileName(int64_t localSeconds, char (&out)[kCrashFileNameSize])
{
    int64_t days = localSeconds / 86400;
    int64_t secondOfDay = localSeconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    if (year < 0)
        year = 0;
    ReportText name;
    name.add(kCrashFilePrefix);
    name.addUnsigned(static_cast<uint64_t>(year % 10000), 10, 4);
    name.addUnsigned(month, 10, 2);
    name.addUnsigned(day, 10, 2);
    name.add("_");
    name.addUnsigned(static_cast<uint64_t>(secondOfDay / 3600), 10, 2);
    name.addUnsigned(static_cast<uint64_t>(secondOfDay / 60 % 60), 10, 2);
    name.addUnsigned(static_cast<uint64_t>(secondOfDay % 60), 10, 2);
    name.add(kCrashFileSuffix);
    const size_t length = name.length < kCrashFileNameSize - 1 ? name.length : kCrashFileNameSize - 1;
    std::memcpy(out, name.text, length);
    out[length] = '\0';
}

void refreshCrashClock()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr)
        g_utcOffsetSeconds.store(local.tm_gmtoff);
}

void installCrashHandlers()
{
    refreshCrashClock();
    // The first backtrace loads the unwinder; do it now, not inside a handler.
    void* frame[1];
    backtrace(frame, 1);
    std::set_new_handler(onNewFailed);
    installFaultSignal(SIGABRT);
    installQuitSignal(SIGINT);
    installQuitSignal(SIGTERM);
}

void installThreadCrashHandlers()
{
    if (t_signalStack.memory == nullptr) {
        t_signalStack.memory = std::malloc(kCrashSignalStackSize);
        if (t_signalStack.memory != nullptr) {
            stack_t stack{};
            stack.ss_sp = t_signalStack.memory;
            stack.ss_size = kCrashSignalStackSize;
            sigaltstack(&stack, nullptr);
        }
    }
    std::set_terminate(onTerminate);
    installFaultSignal(SIGFPE);
    installFaultSignal(SIGILL);
    installFaultSignal(SIGSEGV);
    installFaultSignal(SIGBUS);
}

bool takeQuitSignal()
{
    return g_quitSignal.exchange(0) != 0;
}
