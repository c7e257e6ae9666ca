// FNV-1a 32-bit against the published test vectors.
#include "core/hash.h"

#include <gtest/gtest.h>

#include <string>

TEST(Fnv1a, publishedVectors)
{
    struct Case {
        std::string text;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", 0x811c9dc5u},
        {"a", 0xe40c292cu},
        {"abc", 0x1a47e90bu},
        {"foobar", 0xbf9cf968u},
        {std::string("\0", 1), 0x050c5d1fu}, // a zero byte still counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fnv1a32(c.text.data(), c.text.size()), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(fnv1a32(std::string_view(c.text)), c.expected) << '"' << c.text << '"';
    }
}

TEST(Fnv1a, bytesAboveSevenBitsAreUnsigned)
{
    // A signed-char implementation would xor 0xFFFFFF80 instead of 0x80.
    const unsigned char high[] = {0x80};
    EXPECT_EQ(fnv1a32(high, 1), (0x811c9dc5u ^ 0x80u) * 16777619u);
}
