// UTF-8 validation and conversion to and from UTF-16, with the cut-off sequence
// at the end of a text that is accepted and the invalid ones that are not.
#include "core/utf8_convert.h"

#include "core/log.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using fixtures::errorLog;

} // namespace

TEST(Utf8Convert, toUtf16)
{
    // Each case runs the same text through the converter and the validity check, which must agree:
    // ok is the answer of both, and expected is what the output string holds afterwards, empty on
    // every failure.
    struct Case { const char* what; std::string text; bool ok; std::u16string expected; };
    const Case kCases[] = {
        {"ascii", "data/a.png", true, u"data/a.png"},
        {"empty", "", true, u""},
        {"umlaut", "Spielst\xc3\xa4nde", true, u"Spielst\u00e4nde"},
        {"three bytes", "\xe2\x82\xac", true, u"\u20ac"},
        {"surrogate pair", "\xf0\x9f\x8c\xb2", true, u"\U0001F332"},
        {"cut off at the end", "ab\xc3", true, u"ab\uFFFD"},
        {"cut off four-byte", "x\xf0\x9f\x8c", true, u"x\uFFFD"},
        {"0xFF byte", "bad\xff", false, u""},
        {"lone continuation", "a\x80" "b", false, u""},
        {"overlong slash", "\xc0\xaf", false, u""},
        {"encoded surrogate", "\xed\xa0\x80", false, u""},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", false, u""},
        {"broken in the middle", "\xc3" "a", false, u""},
    };
    for (const Case& c : kCases) {
        // Removing the log file first means the log read below holds only the lines written for
        // this case.
        std::remove(kErrorLogFileName);
        // Standard output is captured around the two calls and then discarded.
        testing::internal::CaptureStdout();
        // The output starts non-empty, so a failing conversion is seen to clear it instead of
        // leaving the old text in place.
        std::u16string out = u"stale";
        const bool converted = copyUTF8ToWChar(c.text, out);
        const bool valid = isValidUtf8Text(c.text);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(converted, c.ok) << c.what;
        EXPECT_EQ(valid, c.ok) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
        const std::string log = errorLog();
        // Valid text, including a sequence cut off at the very end that becomes U+FFFD, writes
        // nothing to the error log.
        if (c.ok) {
            EXPECT_EQ(log, "") << c.what;
        } else {
            const std::string message = "Error: Invalid UTF8 string in copyUTF8ToWChar()\n";
            // One line per failing call (conversion and check).
            EXPECT_NE(log.find(message), std::string::npos) << c.what;
            // Both failing calls write the same message, so the log size is two times the 22
            // characters ahead of it plus the message; a third line or a missing one changes the
            // size.
            EXPECT_EQ(log.size(), 2 * (22 + message.size())) << c.what;
        }
    }
}

TEST(Utf8Convert, toUtf8)
{
    // length counts the UTF-16 units taken from the start of text; zero or less gives an empty
    // string. A pair cut by length leaves a lone high surrogate, which comes out as U+FFFD in
    // three bytes.
    struct Case { const char* what; std::u16string text; int32_t length; std::string expected; };
    const Case kCases[] = {
        {"ascii", u"abc", 3, "abc"},
        {"prefix only", u"abcdef", 2, "ab"},
        {"zero length", u"abc", 0, ""},
        {"negative length", u"abc", -1, ""},
        {"umlaut", u"\u00fc", 1, "\xc3\xbc"},
        {"surrogate pair", u"\U0001F332", 2, "\xf0\x9f\x8c\xb2"},
        {"pair cut by length", u"\U0001F332", 1, "\xef\xbf\xbd"},
        {"lone low surrogate", std::u16string(1, char16_t(0xDC00)), 1, "\xef\xbf\xbd"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(wideToUtf8(c.text.c_str(), c.length), c.expected) << c.what;
    // A null text gives an empty string even with a positive length.
    EXPECT_EQ(wideToUtf8(nullptr, 4), "");
}

TEST(Utf8Convert, roundTrip)
{
    // One-, two-, three- and four-byte sequences; the four-byte one becomes a surrogate pair and
    // must be joined again on the way back.
    const std::string text = "Welt \xc3\xbc \xe2\x82\xac \xf0\x9f\x8c\xb2 end";
    std::u16string wide;
    ASSERT_TRUE(copyUTF8ToWChar(text, wide));
    EXPECT_EQ(wideToUtf8(wide.c_str(), static_cast<int32_t>(wide.size())), text);
}
