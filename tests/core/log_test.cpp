// Log line format: time stamp, error prefix, and the cut at 1023 characters; lines
// logged right before the process dies are kept.
#include "core/log.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using fixtures::readFile;

} // namespace

TEST(Log, timeStampPadsEveryField)
{
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 31;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(formatLogTimeStamp(t), "[2024.01.31@09:05:07] ");
}

TEST(Log, errorLineHasStampPrefixAndEcho)
{
    std::remove(kErrorLogFileName);
    testing::internal::CaptureStdout();
    logError("Failed to open file for write: %s \n", "stats.dat");
    const std::string echoed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(echoed, "### ERROR: Failed to open file for write: stats.dat \n");
    const std::string line = readFile(kErrorLogFileName);
    const std::string message = "Failed to open file for write: stats.dat \n";
    ASSERT_EQ(line.size(), 22u + 7u + message.size());
    EXPECT_EQ(line[0], '[');
    EXPECT_EQ(line.substr(20, 9), "] Error: ");
    EXPECT_EQ(line.substr(29), message);
}

TEST(Log, longMessageIsCutAt1023Characters)
{
    std::remove(kDebugLogFileName);
    const std::string longText(2000, 'x');
    logDebug("%s", longText.c_str());
    logDebug("next\n");
    const std::string text = readFile(kDebugLogFileName);
    // No line end is added: the cut message runs on into the next stamped line.
    ASSERT_EQ(text.size(), 22u + 1023u + 22u + 5u);
    EXPECT_EQ(text.substr(22, 1023), std::string(1023, 'x'));
    EXPECT_EQ(text.substr(22 + 1023 + 22), "next\n");
}

// Lines logged just before the process dies are in the files, whole, however it
// dies: nothing waits in a buffer for an exit that never comes.
TEST(Log, linesLoggedBeforeTheProcessDiesAreKept)
{
    struct Case {
        const char* name;
        int signal; // how the child dies after logging
    };
    const Case cases[] = {{"killed", SIGKILL}, {"aborted", SIGABRT}, {"segfault", SIGSEGV}};
    for (const Case& c : cases) {
        std::remove(kDebugLogFileName);
        std::remove(kErrorLogFileName);
        std::fflush(nullptr); // nothing of the parent's buffers is copied into the child
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(c.signal, SIG_DFL);
            for (int i = 0; i < 3; ++i) {
                logDebug("debug line %d\n", i);
                logError("error line %d\n", i);
            }
            raise(c.signal);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << c.name;
        const std::string debug = readFile(kDebugLogFileName);
        const std::string errors = readFile(kErrorLogFileName);
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i);
            EXPECT_NE(debug.find("] debug line " + n + "\n"), std::string::npos) << c.name << "\n" << debug;
            EXPECT_NE(errors.find("] Error: error line " + n + "\n"), std::string::npos) << c.name << "\n" << errors;
        }
    }
}
