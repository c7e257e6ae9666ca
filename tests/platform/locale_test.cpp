// Language and region from the environment variables that Linux programs read.
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets the three locale variables for one case; a null value unsets it.
void setLocaleEnvironment(const char* all, const char* messages, const char* lang)
{
    // A null value unsets the variable, so nothing left from an earlier case or from the outer
    // environment can leak into this case; the third argument of 1 makes setenv replace any
    // existing value.
    const std::pair<const char*, const char*> kVariables[] = {{"LC_ALL", all}, {"LC_MESSAGES", messages}, {"LANG", lang}};
    for (const auto& [name, value] : kVariables) {
        // An empty string is set as an empty variable rather than unset, so the cases can check
        // that an empty value is skipped just like a missing one.
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
}

} // namespace

TEST(Locale, fromEnvironment)
{
    struct Case { const char* all; const char* messages; const char* lang; const char* name; const char* language; const char* region; };
    // Every case sets all three variables, so no value carries over between cases. The expected
    // name drops the codeset and modifier: "sr_RS.UTF-8@latin" gives "sr_RS", language "sr",
    // region "RS". "C", "C.UTF-8", "POSIX", unset and empty all give three empty strings.
    const Case kCases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de_DE", "de", "DE"},
        {nullptr, nullptr, "en_US", "en_US", "en", "US"},
        {nullptr, nullptr, "fr", "fr", "fr", "fr"},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", "sr_RS", "sr", "RS"},
        {nullptr, nullptr, "de_DE@euro", "de_DE", "de", "DE"},
        {nullptr, nullptr, "C", "", "", ""},
        {nullptr, nullptr, "C.UTF-8", "", "", ""},
        {nullptr, nullptr, "POSIX", "", "", ""},
        {nullptr, nullptr, nullptr, "", "", ""},
        {nullptr, nullptr, "", "", "", ""},
        // LC_ALL overrides LC_MESSAGES, which overrides LANG; empty ones are skipped.
        {"de_AT.UTF-8", "en_GB.UTF-8", "fr_FR.UTF-8", "de_AT", "de", "AT"},
        {nullptr, "en_GB.UTF-8", "fr_FR.UTF-8", "en_GB", "en", "GB"},
        {"", "", "fr_FR.UTF-8", "fr_FR", "fr", "FR"},
        {"C", "de_DE.UTF-8", nullptr, "", "", ""},
    };
    for (const Case& c : kCases) {
        setLocaleEnvironment(c.all, c.messages, c.lang);
        const std::string name = readLocaleName();
        // The failure note shows only LANG, so in the precedence cases the values of LC_ALL and
        // LC_MESSAGES must be read from the table.
        EXPECT_EQ(name, c.name) << (c.lang != nullptr ? c.lang : "(unset)");
        // getLocaleLanguage reads the environment itself, while localeLanguageOf works only on the
        // name string; both must agree for every case.
        EXPECT_EQ(getLocaleLanguage(), c.language) << name;
        EXPECT_EQ(localeLanguageOf(name), c.language) << name;
        EXPECT_EQ(localeRegionOf(name), c.region) << name;
    }
}

TEST(Locale, regionOfOddNames)
{
    struct Case { const char* name; const char* region; };
    // The region is what follows the last underscore, or the whole name when it has none:
    // "zh_Hans_CN" gives "CN", "de_" gives "", "x" gives "x".
    const Case kCases[] = {
        {"x", "x"},
        {"de_", ""},
        {"de_D", "D"},
        {"zh_Hans_CN", "CN"},
        {"ast_ES", "ES"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(localeRegionOf(c.name), c.region) << c.name;
}

TEST(Locale, regionIsKeptOnceKnown)
{
    // The region is held for the rest of the run once read, so any earlier test in the same
    // process would otherwise decide what this test sees.
    forgetLocaleRegion();
    setLocaleEnvironment(nullptr, nullptr, nullptr);
    // An empty result is not held: the next read, with LANG set, still gives "DE".
    EXPECT_EQ(getLocaleRegion(), "") << "nothing known yet";
    setLocaleEnvironment(nullptr, nullptr, "de_DE.UTF-8");
    EXPECT_EQ(getLocaleRegion(), "DE");
    setLocaleEnvironment(nullptr, nullptr, "en_US.UTF-8");
    EXPECT_EQ(getLocaleRegion(), "DE") << "kept for the rest of the run";
    EXPECT_EQ(getLocaleLanguage(), "en") << "the language is read each time";
    // The held region is cleared again so later tests start with nothing known.
    forgetLocaleRegion();
}
