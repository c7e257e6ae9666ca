// The start-up error box in forked children: a quit signal while it is up ends the
// process with the caller's status and leaves no helper behind; killing the
// process outright takes the helpers with it; a closed box returns with the
// game's own quit handling back in place; a box that cannot be shown, or a quit
// that came first, is logged instead. SDL runs the dialog program "zenity" when it
// has no X11 display: the tests put a stand-in of that name first on the PATH and
// give the child no display, so the box is a real helper process that waits until
// it is ended, as a box with nobody at the screen does.
#include "platform/crash_handler.h"
#include "platform/message_box.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kQuitStatus = 2;      // the start-failure status the game passes
constexpr int kReturnedStatus = 40; // the child's status when the box call returned
constexpr int kQuitHandlerBack = 41; // ... and a later SIGTERM reached the game's quit flag
constexpr const char* kTitle = "Test box title";
constexpr const char* kText = "Test box text";
constexpr double kPatienceSeconds = 10.0;

using Clock = std::chrono::steady_clock;

// A folder for a stand-in "zenity" that behaves as the test asks; without one
// installed, the PATH has no dialog program.
struct DialogProgram {
    std::string folder;

    DialogProgram()
    {
        const char* root = std::getenv("VELDRUNE_TEST_ROOT");
        std::string pattern = std::string(root != nullptr ? root : "/tmp") + "/dialog-XXXXXX";
        folder = mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    ~DialogProgram()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void install(const std::string& script) const
    {
        const std::string path = folder + "/zenity";
        fixtures::writeFile(path, "#!/bin/sh\n" + script);
        chmod(path.c_str(), 0755);
    }
    std::string helpersFile() const { return folder + "/helpers"; }
    // A dialog that starts a process of its own, notes both process ids and waits:
    // a box that nobody answers.
    void installWaiting() const
    {
        install("sleep 300 &\n"
                "echo \"$$ $!\" > '" + folder + "/helpers.part'\n"
                "mv '" + folder + "/helpers.part' '" + helpersFile() + "'\n"
                "wait\n");
    }
};

// Everything the child's box call sees: the stand-in first on the PATH (an empty
// folder: no dialog program at all), no display, boxes wanted.
void prepareChild(const std::string& dialogFolder)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv(kNoMessageBoxesVariable);
    setenv("PATH", (dialogFolder + ":/usr/bin:/bin").c_str(), 1);
    installCrashHandlers();
}

// Runs the box call in a child with the game's handlers; the child raises SIGTERM
// first when asked (a quit that came before the box). When the call returns, the
// child raises SIGTERM again to see whose handler answers.
pid_t startBoxChild(const std::string& dialogFolder, bool quitFirst)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        prepareChild(dialogFolder);
        if (quitFirst)
            raise(SIGTERM);
        showErrorMessageBox(kTitle, kText, kQuitStatus);
        raise(SIGTERM);
        _exit(takeQuitSignal() ? kQuitHandlerBack : kReturnedStatus);
    }
    return child;
}

// The wait status of the child once it ended within the time; -1 when it still
// runs.
int waitFor(pid_t child, double seconds)
{
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return status;
        if (done < 0 || Clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A process is gone once it no longer exists or is only a zombie nobody reaped.
bool isGone(pid_t process)
{
    if (kill(process, 0) != 0)
        return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

bool allGoneWithin(const std::vector<pid_t>& processes, double seconds)
{
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    for (;;) {
        bool gone = true;
        for (pid_t process : processes)
            gone = gone && isGone(process);
        if (gone)
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The ids the waiting dialog noted (the dialog and its own child); empty when it
// did not start within the time.
std::vector<pid_t> waitForHelpers(const DialogProgram& dialog, double seconds)
{
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        std::ifstream in(dialog.helpersFile());
        long shell = 0;
        long sleeper = 0;
        if (in >> shell >> sleeper)
            return {static_cast<pid_t>(shell), static_cast<pid_t>(sleeper)};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// Leaves nothing running whatever the outcome.
void cleanUp(pid_t child, const std::vector<pid_t>& helpers)
{
    if (waitFor(child, 0) == -1) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    for (pid_t helper : helpers) {
        if (!isGone(helper))
            kill(helper, SIGKILL);
    }
}

} // namespace

TEST(MessageBox, endingTheGameWhileTheBoxIsUpEndsTheBoxToo)
{
    struct Case {
        const char* name;
        int signal;
        bool exitsWithQuitStatus; // a quit signal; otherwise the game is killed outright
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, true},
        {"SIGINT", SIGINT, true},
        {"SIGKILL", SIGKILL, false},
    };
    for (const Case& c : cases) {
        fixtures::clearErrorLog();
        const DialogProgram dialog;
        dialog.installWaiting();
        const pid_t child = startBoxChild(dialog.folder, false);
        const std::vector<pid_t> helpers = waitForHelpers(dialog, kPatienceSeconds);
        if (helpers.empty()) {
            cleanUp(child, helpers);
            ADD_FAILURE() << c.name << ": the box's dialog program never started";
            continue;
        }
        const Clock::time_point sent = Clock::now();
        ASSERT_EQ(kill(child, c.signal), 0) << c.name;
        const int status = waitFor(child, kPatienceSeconds);
        const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        const bool helpersGone = allGoneWithin(helpers, kPatienceSeconds);
        cleanUp(child, helpers);
        EXPECT_TRUE(helpersGone) << c.name << ": a helper of the box outlived the game";
        if (status == -1) {
            ADD_FAILURE() << c.name << ": the signal was not heeded while the box was up";
        } else if (c.exitsWithQuitStatus) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kQuitStatus)
                << c.name << ": wait status " << status;
            EXPECT_LT(seconds, 10.0) << c.name << ": not at once (the box itself would wait for ever)";
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.name;
        }
        EXPECT_EQ(fixtures::countInErrorLog(kText), 0) << c.name;
    }
}

TEST(MessageBox, aBoxThatReturnsPutsTheGameQuitHandlingBack)
{
    struct Case {
        const char* name;
        const char* dialog; // the stand-in's script; nullptr: no dialog program at all
        bool quitFirst;
        int logged;          // how often the message reaches the error log
    };
    const Case cases[] = {
        {"closed by the player", "exit 0\n", false, 0},
        {"no dialog program and no display", nullptr, false, 1},
        {"a quit signal came first", "touch \"$0.ran\"\nexit 0\n", true, 1},
    };
    for (const Case& c : cases) {
        fixtures::clearErrorLog();
        const DialogProgram dialog;
        if (c.dialog != nullptr)
            dialog.install(c.dialog);
        const pid_t child = startBoxChild(dialog.folder, c.quitFirst);
        const int status = waitFor(child, kPatienceSeconds);
        cleanUp(child, {});
        ASSERT_NE(status, -1) << c.name << ": the box call did not return";
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), kQuitHandlerBack) << c.name;
        EXPECT_EQ(fixtures::countInErrorLog(std::string(kTitle) + " " + kText), c.logged) << c.name;
        if (c.quitFirst) {
            EXPECT_FALSE(std::filesystem::exists(dialog.folder + "/zenity.ran")) << c.name << ": the box was shown";
        }
    }
}

TEST(MessageBox, whereNobodyCanAnswerTheMessageIsLogged)
{
    fixtures::clearErrorLog();
    const char* before = std::getenv(kNoMessageBoxesVariable);
    const bool wasSet = before != nullptr;
    const std::string saved = wasSet ? before : "";
    setenv(kNoMessageBoxesVariable, "1", 1);
    EXPECT_FALSE(areMessageBoxesInteractive());
    showErrorMessageBox(kTitle, kText, kQuitStatus); // returns at once
    EXPECT_EQ(fixtures::countInErrorLog(std::string(kTitle) + " " + kText), 1);
    setenv(kNoMessageBoxesVariable, "", 1);
    EXPECT_TRUE(areMessageBoxesInteractive());
    unsetenv(kNoMessageBoxesVariable);
    EXPECT_TRUE(areMessageBoxesInteractive());
    if (wasSet)
        setenv(kNoMessageBoxesVariable, saved.c_str(), 1);
}
