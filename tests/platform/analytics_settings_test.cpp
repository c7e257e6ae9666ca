// Analytics settings: the file in the preference folder, environment variables
// over it, malformed values dropped with an error line that never shows a key.
#include "platform/analytics_settings.h"

#include "core/log.h"
#include "core/paths.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Both keys are ones the reader accepts: the preference file test sees it send with them. The
// malformed cases below are built as variants of them.
constexpr const char* kGameKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kSecretKey = "fedcba9876543210fedcba9876543210fedcba98";

// The tests share the process environment, so each starts by unsetting every analytics variable. A
// variable left by one test would otherwise override the file or the defaults in the next.
void clearVariables()
{
    for (const char* name : {kAnalyticsGameKeyVariable, kAnalyticsSecretKeyVariable, kAnalyticsHostVariable,
             kAnalyticsPortVariable, kAnalyticsCaFileVariable})
        unsetenv(name);
}

using fixtures::readFile;
using fixtures::writeFile;

} // namespace

TEST(AnalyticsSettings, defaultsSendNothing)
{
    clearVariables();
    const XKAnalyticsSettings settings = readAnalyticsSettings("no-such-file.cfg");
    EXPECT_EQ(settings.host, kAnalyticsDefaultHost);
    EXPECT_EQ(settings.port, 443);
    EXPECT_TRUE(settings.gameKey.empty());
    EXPECT_TRUE(settings.secretKey.empty());
    EXPECT_TRUE(settings.caFile.empty());
    // With both keys empty, the defaults alone allow nothing to be sent.
    EXPECT_FALSE(settings.canSend());
}

TEST(AnalyticsSettings, readsThePreferenceFileAndTheEnvironmentWins)
{
    clearVariables();
    const std::string path = getSaveGamePath() + kAnalyticsSettingsFileName;
    // The file mixes a comment line, a CRLF line end, blanks around "=" and a value with inner and
    // trailing blanks. This checks that the reader skips the comment and trims only the ends of
    // names and values.
    writeFile(path, std::string("# analytics keys\n") + "game_key = " + kGameKey + "\r\n" + "secret_key=" + kSecretKey
            + "\n" + "host=collector.test\n" + "port=8443\n" + "ca_file = /etc/my certs/ca.pem \n");
    XKAnalyticsSettings settings = readAnalyticsSettings();
    EXPECT_EQ(settings.gameKey, kGameKey);
    EXPECT_EQ(settings.secretKey, kSecretKey);
    EXPECT_EQ(settings.host, "collector.test");
    EXPECT_EQ(settings.port, 8443);
    EXPECT_EQ(settings.caFile, "/etc/my certs/ca.pem"); // inner blanks kept
    EXPECT_TRUE(settings.canSend());

    setenv(kAnalyticsHostVariable, "127.0.0.1", 1);
    setenv(kAnalyticsPortVariable, "4443", 1);
    // A variable that is set overrides the file even when it is empty. So the file's valid secret
    // key is lost and sending stops.
    setenv(kAnalyticsSecretKeyVariable, "", 1); // set but empty: no key, nothing is sent
    settings = readAnalyticsSettings();
    EXPECT_EQ(settings.host, "127.0.0.1");
    EXPECT_EQ(settings.port, 4443);
    EXPECT_TRUE(settings.secretKey.empty());
    EXPECT_FALSE(settings.canSend());
    clearVariables();
    std::remove(path.c_str());
}

TEST(AnalyticsSettings, malformedValuesAreDroppedWithoutShowingKeys)
{
    struct Case {
        const char* variable;
        const char* value;
        bool logged;
    };
    // Every case is expected to write an error line. Keys, hosts and ports are each bad in shape,
    // length, range or characters.
    const Case kCases[] = {
        {kAnalyticsGameKeyVariable, "0123456789ABCDEF0123456789ABCDEF", true}, // upper case
        {kAnalyticsGameKeyVariable, "0123456789abcdef/../../x", true},         // would change the request path
        {kAnalyticsSecretKeyVariable, "fedcba9876543210fedcba9876543210fedcba9", true}, // 39 characters
        {kAnalyticsSecretKeyVariable, "not-a-secret-but-long-enough-to-be-one-x", true},
        {kAnalyticsHostVariable, "evil.test/path?", true},
        {kAnalyticsHostVariable, "", true},
        {kAnalyticsPortVariable, "0", true},
        {kAnalyticsPortVariable, "65536", true},
        {kAnalyticsPortVariable, "44x", true},
    };
    // Each case starts from two valid keys and replaces one variable with the bad value. The error
    // log is removed first, so anything in it afterwards came from this single read.
    for (const Case& c : kCases) {
        clearVariables();
        setenv(kAnalyticsGameKeyVariable, kGameKey, 1);
        setenv(kAnalyticsSecretKeyVariable, kSecretKey, 1);
        setenv(c.variable, c.value, 1);
        std::remove(kErrorLogFileName);
        const XKAnalyticsSettings settings = readAnalyticsSettings("no-such-file.cfg");
        const std::string log = readFile(kErrorLogFileName);
        EXPECT_EQ(!log.empty(), c.logged) << c.variable << "=" << c.value;
        // Whichever variable was bad, the valid secret key must never reach the log.
        EXPECT_EQ(log.find(kSecretKey), std::string::npos) << c.variable;
        const bool isKey = std::string(c.variable) == kAnalyticsGameKeyVariable || std::string(c.variable) == kAnalyticsSecretKeyVariable;
        if (isKey) {
            EXPECT_EQ(log.find(c.value), std::string::npos) << c.variable; // a bad key is not shown either
            EXPECT_FALSE(settings.canSend()) << c.value;
        } else {
            // A bad host or port falls back to its default rather than failing the settings, so
            // the valid keys still allow sending.
            EXPECT_EQ(settings.host, kAnalyticsDefaultHost) << c.value; // the default stays
            EXPECT_EQ(settings.port, 443) << c.value;
            EXPECT_TRUE(settings.canSend()) << c.value;
        }
    }
    // Leaves no variable set for the tests that follow.
    clearVariables();
}
