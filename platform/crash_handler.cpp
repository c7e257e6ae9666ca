// POSIX signal and C++ runtime handlers that write the crash report. Everything
// that runs inside a handler is async-signal-safe: open/write/fsync/close/rename,
// clock_gettime, backtrace (its library is loaded by either install call) and our own
// number formatting. What the report needs from the system (the executable's path,
// load address and build id, the preference folder) is looked up at install time.
#include "platform/crash_handler.h"

#include "core/constants.h"
#include "core/paths.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <string>

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

std::atomic<long> g_utcOffsetSeconds{0};
std::atomic<int> g_quitSignal{0};
std::atomic<long> g_crashingThread{0};

// What the report says about the build and where it may go, filled at install
// time and only read by the handlers.
struct CrashReportSetup {
    char buildId[kBuildIdTextSize] = "";
    char executable[PATH_MAX] = "";
    uintptr_t moduleBase = 0;     // load bias: a link-time address plus this is where it runs
    uintptr_t moduleStart = 0;    // the executable's mapped range [start, end)
    uintptr_t moduleEnd = 0;
    char fallbackFolder[PATH_MAX] = ""; // the preference folder, ending in "/"; "" when unknown
};
CrashReportSetup g_setup;

// The report being written by the crashing thread: its temporary and final paths,
// so that a second fault inside the writer still leaves what was written so far.
char g_reportTempPath[PATH_MAX + kCrashFileNameSize + 8];
char g_reportPath[PATH_MAX + kCrashFileNameSize];
std::atomic<bool> g_reportOpen{false};

// A small append-only text buffer filled without the C library's formatting. With
// a file it writes itself out whenever it is full; without one, text past its
// capacity is dropped.
struct ReportText {
    int fd = -1;
    char text[1024];
    size_t length = 0;

    void flush()
    {
        const char* data = text;
        size_t left = length;
        while (fd >= 0 && left > 0) {
            const ssize_t written = write(fd, data, left);
            if (written <= 0)
                break;
            data += written;
            left -= static_cast<size_t>(written);
        }
        length = 0;
    }
    void put(char c)
    {
        if (length == sizeof text) {
            if (fd < 0)
                return;
            flush();
        }
        text[length++] = c;
    }
    void add(const char* s)
    {
        while (*s != '\0')
            put(*s++);
    }
    // Text from outside (a path): control characters would break the line layout.
    void addPrintable(const char* s)
    {
        for (; *s != '\0'; ++s)
            put(static_cast<unsigned char>(*s) < 0x20 || *s == 0x7f ? '?' : *s);
    }
    void addUnsigned(uint64_t value, unsigned base, int minDigits)
    {
        char digits[64];
        int count = 0;
        do {
            const unsigned digit = static_cast<unsigned>(value % base);
            digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
            value /= base;
        } while (value != 0 && count < 64);
        while (count < minDigits && count < 64)
            digits[count++] = '0';
        while (count > 0)
            put(digits[--count]);
    }
    void addAddress(uintptr_t address)
    {
        add("0x");
        addUnsigned(address, 16, 16);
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

// first + second + third into out; false when it does not fit.
bool joinText(char* out, size_t capacity, const char* first, const char* second, const char* third)
{
    size_t length = 0;
    for (const char* part : {first, second, third}) {
        for (; *part != '\0'; ++part) {
            if (length + 1 >= capacity)
                return false;
            out[length++] = *part;
        }
    }
    out[length] = '\0';
    return true;
}

// Creates the report's temporary file in the folder ("" is the working folder)
// and notes its paths; -1 when the folder cannot be written.
int openReport(const char* folder, const char* fileName)
{
    if (!joinText(g_reportPath, sizeof g_reportPath, folder, fileName, "")
        || !joinText(g_reportTempPath, sizeof g_reportTempPath, folder, fileName, kCrashTempSuffix))
        return -1;
    return open(g_reportTempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// Moves the report written so far to its final name (once).
void finishReport()
{
    if (g_reportOpen.exchange(false))
        rename(g_reportTempPath, g_reportPath);
}

void writeReportText(int fd, const char* cause, int signal, const void* address, const void* programCounter)
{
    ReportText report;
    report.fd = fd;
    report.add("Veldrune crash report\nversion: ");
    report.add(kVersionString);
    report.add("\nbuild id: ");
    report.add(g_setup.buildId[0] != '\0' ? g_setup.buildId : "unknown");
    report.add("\nexecutable: ");
    report.addPrintable(g_setup.executable[0] != '\0' ? g_setup.executable : "unknown");
    report.add("\nmodule base: ");
    report.addAddress(g_setup.moduleBase);
    report.add("\ncause: ");
    report.add(cause);
    if (signal != 0) {
        report.add("\nsignal: ");
        report.addUnsigned(static_cast<uint64_t>(signal), 10, 1);
    }
    report.add("\nfault address: ");
    report.addAddress(reinterpret_cast<uintptr_t>(address));
    if (programCounter != nullptr) {
        report.add("\nprogram counter: ");
        report.addAddress(reinterpret_cast<uintptr_t>(programCounter));
    }
    report.add("\nthread: ");
    report.addUnsigned(static_cast<uint64_t>(currentThreadId()), 10, 1);
    // The raw frames, with the offset into the executable for those that lie in it:
    // with the build id, enough to find function, file and line in the matching
    // binary. The library's own symbolic lines follow for a quick look.
    report.add("\nframes:\n");
    void* frames[kCrashBacktraceDepth];
    const int depth = backtrace(frames, kCrashBacktraceDepth);
    for (int i = 0; i < depth; ++i) {
        const uintptr_t frame = reinterpret_cast<uintptr_t>(frames[i]);
        report.addAddress(frame);
        if (frame >= g_setup.moduleStart && frame < g_setup.moduleEnd) {
            report.add(" exe+0x");
            report.addUnsigned(frame - g_setup.moduleBase, 16, 1);
        }
        report.put('\n');
    }
    report.add("backtrace:\n");
    report.flush();
    backtrace_symbols_fd(frames, depth, fd);
}

// Writes the report; every failure is silent because the process ends next anyway.
void writeCrashReport(const char* cause, int signal, const void* address, const void* programCounter)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char fileName[kCrashFileNameSize];
    formatCrashFileName(static_cast<int64_t>(now.tv_sec) + g_utcOffsetSeconds.load(), fileName);
    int fd = openReport("", fileName);
    if (fd < 0 && g_setup.fallbackFolder[0] != '\0')
        fd = openReport(g_setup.fallbackFolder, fileName);
    if (fd < 0)
        return;
    g_reportOpen.store(true);
    writeReportText(fd, cause, signal, address, programCounter);
    fsync(fd);
    close(fd);
    finishReport();
}

// The single way out of a crash: one report, then exit code 1 without clean-up.
// A second failure on the same thread (inside the report) keeps what was written
// and leaves at once; other threads that fail meanwhile wait for the first one to
// end the process.
[[noreturn]] void crashAndExit(const char* cause, int signal, const void* address, const void* programCounter)
{
    const long self = currentThreadId();
    long expected = 0;
    if (!g_crashingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            finishReport();
            _exit(kCrashExitCode);
        }
        for (;;)
            pause();
    }
    writeCrashReport(cause, signal, address, programCounter);
    _exit(kCrashExitCode);
}

// The failing instruction of a processor fault, from the interrupted context.
const void* faultingInstruction(const void* context)
{
    if (context == nullptr)
        return nullptr;
    const auto* user = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(user->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*>(user->uc_mcontext.pc);
#else
    (void)user;
    return nullptr;
#endif
}

void onFaultSignal(int signal, siginfo_t* info, void* context)
{
    // Only a fault raised by the processor has an address; a signal sent by a
    // process (abort, kill) carries the sender there instead.
    const bool isFault = info != nullptr && info->si_code > 0;
    crashAndExit(signalName(signal), signal, isFault ? info->si_addr : nullptr,
                 isFault ? faultingInstruction(context) : nullptr);
}

void onQuitSignal(int signal)
{
    g_quitSignal.store(signal);
}

// The handlers that get no fault address from the system record where they were
// called from instead.
[[noreturn]] __attribute__((noinline)) void onTerminate()
{
    crashAndExit("std::terminate", 0, __builtin_return_address(0), nullptr);
}

[[noreturn]] __attribute__((noinline)) void onNewFailed()
{
    crashAndExit("operator new failed", 0, __builtin_return_address(0), nullptr);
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

uint32_t readNoteWord(const uint8_t* at)
{
    uint32_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Rounds up to the alignment (a power of two); sizes come from 32-bit fields, so
// this cannot overflow.
size_t alignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// The executable is the first object the dynamic loader lists: its load bias,
// mapped range and build id.
int noteExecutable(dl_phdr_info* info, size_t /*size*/, void* /*data*/)
{
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD) {
            if (segment.p_vaddr < low)
                low = segment.p_vaddr;
            if (segment.p_vaddr + segment.p_memsz > high)
                high = segment.p_vaddr + segment.p_memsz;
        } else if (segment.p_type == PT_NOTE && g_setup.buildId[0] == '\0') {
            findBuildIdNote(reinterpret_cast<const uint8_t*>(info->dlpi_addr + segment.p_vaddr), segment.p_memsz,
                            segment.p_align, g_setup.buildId);
        }
    }
    g_setup.moduleBase = info->dlpi_addr;
    if (low < high) {
        g_setup.moduleStart = info->dlpi_addr + low;
        g_setup.moduleEnd = info->dlpi_addr + high;
    }
    return 1; // the executable only
}

// The first backtrace loads the unwinder library, which allocates: that happens
// here, once, before any handler that calls backtrace is installed, never inside one.
void warmUnwinder()
{
    static const bool warmed = [] {
        void* frame[1];
        return backtrace(frame, 1) >= 0;
    }();
    (void)warmed;
}

void takeReportSetup()
{
    g_setup = CrashReportSetup{};
    const ssize_t length = readlink("/proc/self/exe", g_setup.executable, sizeof g_setup.executable - 1);
    g_setup.executable[length > 0 ? length : 0] = '\0';
    dl_iterate_phdr(noteExecutable, nullptr);
    const std::string folder = copySaveGamePath();
    if (folder.size() < sizeof g_setup.fallbackFolder)
        std::memcpy(g_setup.fallbackFolder, folder.c_str(), folder.size() + 1);
}

} // namespace

bool findBuildIdNote(const uint8_t* notes, size_t size, size_t alignment, char (&out)[kBuildIdTextSize])
{
    out[0] = '\0';
    if (notes == nullptr)
        return false;
    alignment = alignment == 8 ? 8 : 4;
    constexpr size_t kHeaderSize = 12; // name size, description size, type: 32 bits each
    size_t at = 0;
    while (size - at >= kHeaderSize) {
        const size_t nameSize = readNoteWord(notes + at);
        const size_t descriptionSize = readNoteWord(notes + at + 4);
        const uint32_t type = readNoteWord(notes + at + 8);
        // Name and description each start at the alignment, counted from the note.
        const size_t descriptionAt = alignUp(kHeaderSize + nameSize, alignment);
        if (descriptionAt > size - at || descriptionSize > size - at - descriptionAt)
            return false;
        const uint8_t* name = notes + at + kHeaderSize;
        if (type == NT_GNU_BUILD_ID && nameSize == 4 && std::memcmp(name, "GNU", 4) == 0) {
            if (descriptionSize == 0 || descriptionSize > kBuildIdMaxBytes)
                return false;
            const uint8_t* id = notes + at + descriptionAt;
            constexpr char kHex[] = "0123456789abcdef";
            for (size_t i = 0; i < descriptionSize; ++i) {
                out[2 * i] = kHex[id[i] >> 4];
                out[2 * i + 1] = kHex[id[i] & 15];
            }
            out[2 * descriptionSize] = '\0';
            return true;
        }
        const size_t next = alignUp(descriptionAt + descriptionSize, alignment);
        if (next >= size - at)
            return false;
        at += next;
    }
    return false;
}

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
    takeReportSetup();
    warmUnwinder();
    std::set_new_handler(onNewFailed);
    installFaultSignal(SIGABRT);
    installQuitSignal(SIGINT);
    installQuitSignal(SIGTERM);
}

void installThreadCrashHandlers()
{
    // A thread may install its handlers in a process that installed no process-wide
    // ones (a test binary's loader thread does).
    warmUnwinder();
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
