// JSON string escaping: every text that reaches a request stays one valid
// JSON string of valid UTF-8.
#include "core/json_string.h"

#include <gtest/gtest.h>

#include <string>

TEST(JsonString, escapesQuotesBackslashesAndControls)
{
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case kCases[] = {
        {"plain text", "plain text"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\games\\x", "C:\\\\games\\\\x"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\b\f", "\\b\\f"},
        {std::string("nul\0end", 7), "nul\\u0000end"},
        {"\x01\x1f", "\\u0001\\u001f"},
        {"\x7f", "\x7f"},                             // DEL needs no escape
        {"/slash/", "/slash/"},
        {"Grüße \xe2\x82\xac", "Grüße \xe2\x82\xac"}, // valid UTF-8 passes unchanged
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},   // invalid bytes become U+FFFD
        {"cut \xe2\x82", "cut \xef\xbf\xbd"},         // a sequence cut off by the end
        {"", ""},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(escapeJsonString(c.text), c.expected) << c.expected;
}
