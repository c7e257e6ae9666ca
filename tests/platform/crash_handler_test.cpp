// Crash handling in forked children: every fatal condition leaves one crash report
// named by the local time and ends the process with code 1; SIGINT and SIGTERM
// only raise the quit request. The report names the build (version, build id) and
// carries the raw frames, falls back to the preference folder when the working
// folder cannot be written, and tools/crash-report.sh turns a real one into
// function names with file and line. Also the file-name time stamp and the
// build-id note reader.
#include "platform/crash_handler.h"
#include "core/constants.h"
#include "core/paths.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<std::filesystem::path> crashFiles(const std::filesystem::path& folder = std::filesystem::current_path())
{
    std::vector<std::filesystem::path> found;
    if (!std::filesystem::is_directory(folder))
        return found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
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

// Without processHandlers only the thread's own handlers are installed, as the loader
// thread of a test binary installs them.
int runInChild(void (*body)(), void (*prepare)() = nullptr, bool processHandlers = true)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (prepare != nullptr)
            prepare();
        if (processHandlers)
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
constexpr int kSegmentationFaultLine = __LINE__ + 4; // the line of the faulting store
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

// An address or thread sanitizer in gcc's and clang's spelling: each brings an
// allocator of its own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELDRUNE_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELDRUNE_SANITIZER_ALLOCATOR 1
#endif
#endif

void failedOperatorNew()
{
#if defined(VELDRUNE_SANITIZER_ALLOCATOR)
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

namespace {

constexpr const char* kChildErrors = "crash_child_errors.txt";

// The child's error output goes to a file, where a sanitizer's warnings land.
void sendErrorsToFile()
{
    const int fd = ::open(kChildErrors, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
}

} // namespace

TEST(CrashHandler, aThreadsOwnHandlersAloneReportAFaultWithoutLoadingAnythingInTheHandler)
{
    // The report's backtrace must not load its unwinder inside the handler (a library
    // load allocates, which a signal handler must not): the thread's handlers warm it
    // as the process-wide ones do. No handler is ever installed in this test process,
    // so the child starts with the unwinder not loaded, as a fresh process does. The
    // thread sanitizer warns of the allocation on the child's error output; other
    // builds cannot see it and check the report alone.
    removeCrashFiles();
    const int status = runInChild(segmentationFault, sendErrorsToFile, false);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kCrashExitCode);
    const std::string errors = readFile(kChildErrors);
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    std::filesystem::remove(kChildErrors);
    const auto files = crashFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string report = readFile(files[0]);
    EXPECT_NE(report.find("cause: SIGSEGV"), std::string::npos) << report;
    EXPECT_GT(report.size(), report.find("backtrace:\n") + 12) << "no frames\n" << report;
    removeCrashFiles();
}

TEST(CrashHandler, quitSignalsRaiseTheQuitRequestAndWriteNothing)
{
    // In a child, as every test here: handlers installed in this process would load
    // the unwinder for every child forked after them.
    removeCrashFiles();
    const int status = runInChild([] {
        int failures = takeQuitSignal() ? 1 : 0;
        for (int signal : {SIGTERM, SIGINT}) {
            failures += raise(signal) == 0 ? 0 : 1;
            failures += takeQuitSignal() ? 0 : 1;
            failures += takeQuitSignal() ? 1 : 0; // taken once
        }
        _exit(failures == 0 ? 0 : 40);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a quit signal was not raised once as a quit request";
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

namespace {

// One ELF note as the linker lays it out: header, name and description, each of
// the last two padded to the alignment from the note's start.
std::string elfNote(uint32_t type, const std::string& name, const std::string& description, size_t alignment = 4,
                    uint32_t nameSize = UINT32_MAX, uint32_t descriptionSize = UINT32_MAX)
{
    const uint32_t words[3] = {nameSize != UINT32_MAX ? nameSize : static_cast<uint32_t>(name.size()),
                               descriptionSize != UINT32_MAX ? descriptionSize
                                                             : static_cast<uint32_t>(description.size()),
                               type};
    std::string note(reinterpret_cast<const char*>(words), sizeof words);
    note += name;
    note.resize((note.size() + alignment - 1) / alignment * alignment, '\0');
    note += description;
    note.resize((note.size() + alignment - 1) / alignment * alignment, '\0');
    return note;
}

const std::string kGnu("GNU\0", 4);
const std::string kSha1Id("\x8b\x68\xe7\x78\x89\x8c\x64\xd6\xb7\xcf\xbf\xbd\x5f\x3b\xc0\xa8\x04\x7a\x03\x8e", 20);
constexpr const char* kSha1Hex = "8b68e778898c64d6b7cfbfbd5f3bc0a8047a038e";
constexpr uint32_t kBuildIdType = 3;    // NT_GNU_BUILD_ID
constexpr uint32_t kPropertyType = 5;   // NT_GNU_PROPERTY_TYPE_0

std::string executablePath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, length > 0 ? static_cast<size_t>(length) : 0);
}

// Runs a shell command; its standard output and error, and its wait status.
std::string runCommand(const std::string& command, int& status)
{
    std::fflush(nullptr);
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    status = pclose(pipe);
    return output;
}

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The build id as binutils reads it from the file.
std::string buildIdOf(const std::string& binary)
{
    int status = 0;
    const std::string notes = runCommand("readelf -n " + quoted(binary), status);
    const size_t at = notes.find("Build ID: ");
    if (at == std::string::npos)
        return "";
    return notes.substr(at + 10, notes.find('\n', at) - at - 10);
}

std::string sourceFolder()
{
    const char* configured = std::getenv("VELDRUNE_SOURCE_DIR");
    if (configured != nullptr && configured[0] != '\0')
        return configured;
    // Every test's working folder links the source tree's data folder.
    std::error_code error;
    return std::filesystem::canonical("data", error).parent_path().string();
}

// Whether the binary holds line tables for the code at the address (the process's
// own, with the load bias the report names): addr2line then gives this file and a
// line number. CMake's Release build type compiles without them.
bool hasLineTablesAt(const std::string& binary, uintptr_t moduleBase, const void* code)
{
    std::ostringstream address;
    address << "0x" << std::hex << reinterpret_cast<uintptr_t>(code) - moduleBase;
    int status = 0;
    const std::string output = runCommand("addr2line -e " + quoted(binary) + " " + address.str(), status);
    const size_t at = output.find("crash_handler_test.cpp:");
    const size_t digit = at + std::strlen("crash_handler_test.cpp:");
    return status == 0 && at != std::string::npos && digit < output.size() && output[digit] >= '0'
        && output[digit] <= '9';
}

std::vector<std::string> linesBetween(const std::string& text, const std::string& from, const std::string& to)
{
    std::vector<std::string> lines;
    const size_t start = text.find(from);
    if (start == std::string::npos)
        return lines;
    const size_t end = to.empty() ? text.size() : text.find(to, start);
    std::istringstream in(text.substr(start + from.size(), end == std::string::npos ? std::string::npos
                                                                                    : end - start - from.size()));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string fieldOf(const std::string& report, const std::string& name)
{
    const size_t at = report.find("\n" + name + ": ");
    if (at == std::string::npos)
        return "";
    const size_t start = at + name.size() + 3;
    return report.substr(start, report.find('\n', start) - start);
}

std::string g_childWorkFolder;
std::string g_childDataHome;

// A working folder that cannot be written even by root: one that was removed.
void workInRemovedFolderWithOwnPreferences()
{
    std::filesystem::create_directories(g_childWorkFolder);
    std::filesystem::current_path(g_childWorkFolder);
    std::filesystem::remove(g_childWorkFolder);
    setenv("XDG_DATA_HOME", g_childDataHome.c_str(), 1);
    forgetResolvedFolders();
}

std::string privateFolder(const char* name)
{
    const char* root = std::getenv("VELDRUNE_TEST_ROOT");
    return std::string(root != nullptr ? root : "/tmp") + "/" + name + "-" + std::to_string(getpid());
}

} // namespace

TEST(CrashHandler, buildIdNoteIsReadOnlyWhenWholeAndWellFormed)
{
    const std::string property = elfNote(kPropertyType, kGnu, std::string(16, '\x01'), 8);
    struct Case {
        const char* name;
        std::string notes;
        size_t alignment;
        const char* id; // "" for none
    };
    const std::string whole = elfNote(kBuildIdType, kGnu, kSha1Id);
    const Case cases[] = {
        {"the linker's build-id note", whole, 4, kSha1Hex},
        {"after another note", elfNote(1, kGnu, "\x01\x02\x03\x04") + whole, 4, kSha1Hex},
        {"in an 8-aligned segment", property + elfNote(kBuildIdType, kGnu, kSha1Id, 8), 8, kSha1Hex},
        {"a 16-byte id", elfNote(kBuildIdType, kGnu, std::string(16, '\xab')), 4, "abababababababababababababababab"},
        {"another owner", elfNote(kBuildIdType, std::string("XYZ\0", 4), kSha1Id), 4, ""},
        {"another type", elfNote(kPropertyType, kGnu, kSha1Id), 4, ""},
        {"an empty id", elfNote(kBuildIdType, kGnu, ""), 4, ""},
        {"an id too long", elfNote(kBuildIdType, kGnu, std::string(kBuildIdMaxBytes + 1, 'x')), 4, ""},
        {"cut inside the id", whole.substr(0, whole.size() - 4), 4, ""},
        {"cut inside the header", whole.substr(0, 8), 4, ""},
        {"nothing", "", 4, ""},
        {"a name size past the end", elfNote(kBuildIdType, kGnu, kSha1Id, 4, 0xFFFFFFF0u), 4, ""},
        {"an id size past the end", elfNote(kBuildIdType, kGnu, kSha1Id, 4, UINT32_MAX - 1, 0xFFFFFFF0u), 4, ""},
        {"a next note past the end", elfNote(1, kGnu, "", 4, UINT32_MAX, 0x7FFFFFF0u) + whole, 4, ""},
    };
    for (const Case& c : cases) {
        char id[kBuildIdTextSize] = "stale";
        const bool found = findBuildIdNote(reinterpret_cast<const uint8_t*>(c.notes.data()), c.notes.size(),
                                           c.alignment, id);
        EXPECT_EQ(found, c.id[0] != '\0') << c.name;
        EXPECT_STREQ(id, c.id) << c.name;
    }
}

TEST(CrashHandler, reportNamesTheBuildAndListsTheRawFrames)
{
    const std::string executable = executablePath();
    const std::string buildId = buildIdOf(executable);
    ASSERT_EQ(buildId.size(), 40u) << "the test binary was linked without a SHA-1 build id";
    struct Case {
        const char* name;
        void (*body)();
        bool processorFault;
    };
    const Case cases[] = {
        {"segmentation fault", segmentationFault, true},
        {"abort", callAbort, false},
    };
    for (const Case& c : cases) {
        removeCrashFiles();
        runInChild(c.body);
        const auto files = crashFiles();
        ASSERT_EQ(files.size(), 1u) << c.name;
        const std::string report = readFile(files[0]);
        EXPECT_EQ(report.rfind("Veldrune crash report\n", 0), 0u) << c.name;
        EXPECT_EQ(fieldOf(report, "version"), kVersionString) << c.name;
        EXPECT_EQ(fieldOf(report, "build id"), buildId) << c.name;
        EXPECT_EQ(fieldOf(report, "executable"), executable) << c.name;
        EXPECT_EQ(fieldOf(report, "module base").size(), 18u) << c.name;
        const std::string programCounter = fieldOf(report, "program counter");
        EXPECT_EQ(programCounter.empty(), !c.processorFault) << c.name;

        const std::vector<std::string> frames = linesBetween(report, "\nframes:\n", "backtrace:\n");
        const std::vector<std::string> symbols = linesBetween(report, "\nbacktrace:\n", "");
        ASSERT_GE(frames.size(), 3u) << c.name << "\n" << report;
        EXPECT_EQ(frames.size(), symbols.size()) << c.name << ": one symbolic line per frame";
        int inExecutable = 0;
        bool faultFrameListed = false;
        for (const std::string& frame : frames) {
            ASSERT_GE(frame.size(), 18u) << c.name << ": " << frame;
            EXPECT_EQ(frame.rfind("0x", 0), 0u) << c.name << ": " << frame;
            EXPECT_EQ(frame.find_first_not_of("0123456789abcdef", 2), frame.size() > 18 ? 18u : std::string::npos)
                << c.name << ": " << frame;
            if (frame.size() > 18) {
                EXPECT_EQ(frame.substr(18, 7), " exe+0x") << c.name << ": " << frame;
                ++inExecutable;
            }
            faultFrameListed = faultFrameListed || frame.substr(0, 18) == programCounter;
        }
        EXPECT_GE(inExecutable, 2) << c.name << "\n" << report;
        EXPECT_EQ(faultFrameListed, c.processorFault) << c.name << ": the failing instruction is a frame";
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path()))
            EXPECT_NE(entry.path().extension(), kCrashTempSuffix) << c.name << ": " << entry.path();
    }
    removeCrashFiles();
}

TEST(CrashHandler, reportGoesToThePreferenceFolderWhenTheWorkingFolderCannotBeWritten)
{
    removeCrashFiles();
    g_childWorkFolder = privateFolder("removed-work");
    g_childDataHome = privateFolder("crash-xdg");
    std::filesystem::remove_all(g_childDataHome);
    const int status = runInChild(segmentationFault, workInRemovedFolderWithOwnPreferences);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kCrashExitCode);
    const auto files =
        crashFiles(std::filesystem::path(g_childDataHome) / kPreferenceOrganisation / kPreferenceApplication);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(readFile(files[0]).find("cause: SIGSEGV"), std::string::npos);
    EXPECT_TRUE(crashFiles().empty());
    std::filesystem::remove_all(g_childDataHome);
}

TEST(CrashHandler, crashReportScriptNamesFunctionFileAndLineInTheMatchingBinaryOnly)
{
    const std::string script = sourceFolder() + "/tools/crash-report.sh";
    ASSERT_TRUE(std::filesystem::exists(script)) << script;
    removeCrashFiles();
    runInChild(segmentationFault);
    const auto files = crashFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string report = readFile(files[0]);
    const std::string executable = executablePath();

    // A copy of the report whose executable is gone, beside a copy of the binary
    // under another name: found by its build id.
    const std::string moved = privateFolder("moved-build");
    std::filesystem::create_directories(moved);
    std::string movedReport = report;
    const size_t pathAt = movedReport.find(executable);
    ASSERT_NE(pathAt, std::string::npos);
    movedReport.replace(pathAt, executable.size(), "/no/such/folder/veldrune");
    fixtures::writeFile(moved + "/" + files[0].filename().string(), movedReport);
    std::filesystem::copy_file(executable, moved + "/game-copy", std::filesystem::copy_options::overwrite_existing);

    const std::string faultLine = "crash_handler_test.cpp:" + std::to_string(kSegmentationFaultLine);
    const bool lineTables = hasLineTablesAt(executable, std::stoull(fieldOf(report, "module base"), nullptr, 16),
        reinterpret_cast<const void*>(&segmentationFault));
    struct Case {
        const char* name;
        std::string arguments;
        bool resolves;
        const char* says; // a text the output must hold
    };
    const Case cases[] = {
        {"binary named", quoted(files[0].string()) + " " + quoted(executable), true, executable.c_str()},
        {"binary found at the path the report names", quoted(files[0].string()), true, executable.c_str()},
        {"binary found beside the report", quoted(moved + "/" + files[0].filename().string()), true, "game-copy"},
        {"another build", quoted(files[0].string()) + " /bin/sh", false, "the report was written by build"},
        {"no report", quoted(moved + "/none.dmp"), false, "no such report"},
    };
    for (const Case& c : cases) {
        int status = 0;
        const std::string output = runCommand("bash " + quoted(script) + " " + c.arguments, status);
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status) == 0, c.resolves) << c.name << "\n" << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.name << "\n" << output;
        if (!c.resolves)
            continue;
        EXPECT_NE(output.find("version: " + std::string(kVersionString)), std::string::npos) << c.name;
        EXPECT_NE(output.find("cause: SIGSEGV"), std::string::npos) << c.name;
        // The faulting function, demangled, at the line of the faulting store; and
        // the caller that forked the child, at a line of this file.
        const size_t fault = output.find("segmentationFault()");
        ASSERT_NE(fault, std::string::npos) << c.name << "\n" << output;
        if (!lineTables)
            continue;
        const std::string faultFrame = output.substr(fault, output.find('\n', fault) - fault);
        EXPECT_NE(faultFrame.find(faultLine), std::string::npos) << c.name << "\n" << output;
        EXPECT_GE(fixtures::countOccurrences(output, "crash_handler_test.cpp:"), 2) << c.name << "\n" << output;
    }
    std::filesystem::remove_all(moved);
    removeCrashFiles();
    if (!lineTables) {
        GTEST_SKIP() << "files and lines not checked: this binary has no line tables (CMake's Release build type "
                        "compiles without -g), so crash reports of this build name functions only; the default "
                        "RelWithDebInfo build and tools/build.sh have them";
    }
}
