// Base64 against the published vectors and the padding of short tails.
#include "core/base64.h"

#include <gtest/gtest.h>

#include <string>

TEST(Base64, matchesRfc4648Vectors)
{
    struct Case {
        std::string bytes;
        const char* expected;
    };
    const Case kCases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\x00\x00", 3), "AAAA"},
        {"\xff\xff\xff", "////"},
        {"\xfb\xef", "++8="}, // the two last characters of the alphabet
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(base64Encode(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()), c.expected)
            << c.expected;
    }
}
