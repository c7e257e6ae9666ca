// Log line format: time stamp, error prefix, and the cut at 1023 characters.
#include "core/log.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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
