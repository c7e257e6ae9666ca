// Crash handling in forked children: every fatal condition leaves one crash report
// named by the local time and ends the process with code 1; SIGINT and SIGTERM
// only raise the quit request. Also the file-name time stamp.
#include "platform/crash_handler.h"
#include "core/paths.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<std::filesystem::path> crashFiles()
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kCrashFilePrefix, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".dmp")
            found.push_back(entry.path());
    }
    return found;
}

void removeCrashFiles()
{
    for (const auto& file : crashFiles())
        std::filesystem::remove(file);
}

using fixtures::readFile;

// Runs body in a child that has the handlers installed; returns its wait status.
// The crash file's name at this moment, from the precise real-time clock the
// handler reads; time() may run a tick behind it across a second boundary.
std::string crashFileNameNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char name[kCrashFileNameSize];
    formatCrashFileName(static_cast<int64_t>(now.tv_sec) + local.tm_gmtoff, name);
    return name;
}

int runInChild(void (*body)())
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        installCrashHandlers();
        installThreadCrashHandlers();
        body();
        _exit(42); // the body was expected not to return
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// The crashing bodies run with the sanitizers' own checks off: the faults must
// reach the process as the signals a release build gets.
__attribute__((no_sanitize("address", "undefined"), noinline)) void segmentationFault()
{
    volatile uintptr_t address = 16; // an unmapped page
    *reinterpret_cast<volatile int*>(address) = 1;
}

__attribute__((no_sanitize("address", "undefined"), noinline)) void divisionByZero()
{
    volatile int numerator = 7;
    volatile int denominator = 0;
    volatile int quotient = numerator / denominator;
    (void)quotient;
}

__attribute__((noinline)) void illegalInstruction()
{
    __builtin_trap();
}

void callAbort()
{
    std::abort();
}

void failedOperatorNew()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator replaces operator new and ends the process by
    // itself when an allocation fails; run the handler as operator new does then.
    std::new_handler handler = std::get_new_handler();
    if (handler != nullptr)
        handler();
#else
    volatile size_t huge = SIZE_MAX / 2;
    void* volatile block = ::operator new(huge); // a direct call, which the compiler may not elide
    ::operator delete(block);
#endif
}

void callTerminate()
{
    std::terminate();
}

void uncaughtException()
{
    std::thread([] { throw 7; }).join(); // an exception leaving a thread calls std::terminate
}

volatile int g_recursionLimit = INT_MAX; // never reached; hides the endless recursion from the compiler

__attribute__((no_sanitize("address", "undefined"), noinline)) int recurseForever(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth >= g_recursionLimit)
        return 0;
    return recurseForever(depth + 1) + frame[0];
}

void stackOverflow()
{
    recurseForever(0);
}

} // namespace

// A virtual call made while the base part is being built reaches the pure function.
// (Outside the anonymous namespace, so the compiler cannot know every derived class
// and replace the call by the one override it sees.)
struct PureBase {
    PureBase() { callRun(); }
    virtual ~PureBase() = default;
    __attribute__((no_sanitize("undefined"), noinline)) void callRun()
    {
        PureBase* volatile self = this; // hides the known dynamic type from the optimiser
        self->run();
    }
    virtual void run() = 0;
};

struct PureDerived : PureBase {
    void run() override {}
};

namespace {

void pureVirtualCall()
{
    PureDerived object;
}

void faultOnLoaderThread()
{
    std::thread([] {
        installThreadCrashHandlers();
        segmentationFault();
    }).join();
}

} // namespace

TEST(CrashHandler, fileNameIsPrefixLocalStampAndSuffix)
{
    struct Case {
        int64_t seconds;
        const char* name;
    };
    const Case cases[] = {
        {1706745599, "vd_crash_20240131_235959.dmp"},
        {0, "vd_crash_19700101_000000.dmp"},
        {951782400, "vd_crash_20000229_000000.dmp"},  // leap day of a century leap year
        {1709208000, "vd_crash_20240229_120000.dmp"},
        {4102444799, "vd_crash_20991231_235959.dmp"},
        {-1, "vd_crash_19691231_235959.dmp"},
    };
    for (const Case& c : cases) {
        char name[kCrashFileNameSize];
        formatCrashFileName(c.seconds, name);
        EXPECT_STREQ(name, c.name) << c.seconds;
    }
}

TEST(CrashHandler, fileNameAgreesWithTheCalendarOverManyDays)
{
    for (int64_t seconds = 0; seconds < 4102444800; seconds += 86400 * 7 + 3671) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm utc{};
        gmtime_r(&t, &utc);
        char expected[64];
        std::strftime(expected, sizeof expected, "vd_crash_%Y%m%d_%H%M%S.dmp", &utc);
        char name[kCrashFileNameSize];
        formatCrashFileName(seconds, name);
        ASSERT_STREQ(name, expected) << seconds;
    }
}

TEST(CrashHandler, everyFatalConditionWritesOneReportAndExitsWithOne)
{
    // A zone far from UTC, so that a report stamped in UTC would be caught.
    setenv("TZ", "XYZ-9", 1);
    tzset();
    struct Case {
        const char* name;
        void (*body)();
        const char* cause;
    };
    const Case cases[] = {
        {"segmentation fault", segmentationFault, "SIGSEGV"},
        {"abort", callAbort, "SIGABRT"},
        {"failed operator new", failedOperatorNew, "operator new failed"},
        {"division by zero", divisionByZero, "SIGFPE"},
        {"std::terminate", callTerminate, "std::terminate"},
        {"uncaught exception", uncaughtException, "std::terminate"},
        {"illegal instruction", illegalInstruction, "SIGILL"},
        {"pure virtual call", pureVirtualCall, "std::terminate"},
        {"stack overflow", stackOverflow, "SIGSEGV"},
        {"fault on another thread", faultOnLoaderThread, "SIGSEGV"},
    };
    for (const Case& c : cases) {
        removeCrashFiles();
        const std::string before = crashFileNameNow();
        const int status = runInChild(c.body);
        const std::string after = crashFileNameNow();
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), kCrashExitCode) << c.name;
        const auto files = crashFiles();
        ASSERT_EQ(files.size(), 1u) << c.name;
        const std::string name = files[0].filename().string();
        EXPECT_GE(name, before) << c.name;
        EXPECT_LE(name, after) << c.name;
        const std::string report = readFile(files[0]);
        EXPECT_NE(report.find(c.cause), std::string::npos) << c.name << "\n" << report;
        EXPECT_NE(report.find("fault address: 0x"), std::string::npos) << c.name;
        EXPECT_NE(report.find("thread: "), std::string::npos) << c.name;
        EXPECT_NE(report.find("backtrace:\n"), std::string::npos) << c.name;
        EXPECT_GT(report.size(), report.find("backtrace:\n") + 12) << c.name << ": no frames";
    }
    removeCrashFiles();
}

TEST(CrashHandler, reportNamesTheFaultAddressOnlyForProcessorFaults)
{
    struct Case {
        const char* name;
        void (*body)();
        const char* line;
    };
    const Case cases[] = {
        {"segmentation fault", segmentationFault, "fault address: 0x0000000000000010\n"},
        {"abort", callAbort, "fault address: 0x0000000000000000\n"}, // sent, not faulted
    };
    for (const Case& c : cases) {
        removeCrashFiles();
        const int status = runInChild(c.body);
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        const auto files = crashFiles();
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_NE(readFile(files[0]).find(c.line), std::string::npos) << c.name << "\n" << readFile(files[0]);
    }
    removeCrashFiles();
}

TEST(CrashHandler, quitSignalsRaiseTheQuitRequestAndWriteNothing)
{
    removeCrashFiles();
    installCrashHandlers();
    EXPECT_FALSE(takeQuitSignal());
    for (int signal : {SIGTERM, SIGINT}) {
        ASSERT_EQ(raise(signal), 0);
        EXPECT_TRUE(takeQuitSignal()) << signal;
        EXPECT_FALSE(takeQuitSignal()) << signal; // taken once
    }
    EXPECT_TRUE(crashFiles().empty());
}

TEST(CrashHandler, threadsThatInstalledHandlersEndCleanlyAndLaterThreadsStillReport)
{
    removeCrashFiles();
    const int status = runInChild([] {
        for (int i = 0; i < 8; ++i) {
            std::thread([] {
                installThreadCrashHandlers();
                installThreadCrashHandlers(); // a second install keeps the one stack
                std::vector<char> work(100000, 'x');
            }).join();
        }
        faultOnLoaderThread();
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kCrashExitCode);
    EXPECT_EQ(crashFiles().size(), 1u);
    removeCrashFiles();
}
