// Request signatures: HMAC-SHA256 against published vectors, and its base64
// form with the 40-character secret key.
#include "platform/hmac_sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a string of count copies of one byte, as the vectors' keys and data need, for example
// twenty 0x0b bytes or fifty 0xdd bytes.
std::string repeat(unsigned char byte, size_t count)
{
    // The cast to char keeps the bit pattern of bytes above 0x7f, such as 0xaa and 0xcd, inside
    // the std::string.
    return std::string(count, static_cast<char>(byte));
}

// Writes only the first bytes entries of the digest as lowercase hex, so a truncated expectation
// can be compared: 16 bytes give 32 characters, 32 bytes give 64.
std::string toHex(const std::array<std::uint8_t, kHmacSha256Bytes>& digest, size_t bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes; ++i) {
        // The high nibble goes first, then the low one, so a byte 0x3c becomes "3c".
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

// Makes a 25-byte key whose bytes run 1, 2, ..., 25 in order.
std::string bytesOneTo25()
{
    std::string key;
    for (int i = 1; i <= 25; ++i)
        key += static_cast<char>(i);
    return key;
}

// The one key length the signing accepts here; keys of 39 or 41 characters, or an empty one, get
// no signature.
constexpr const char* kSecret = "0123456789abcdef0123456789abcdef01234567"; // 40 characters

} // namespace

// Each case computes the full 32-byte digest but compares only its first c.bytes. The 131-byte
// keys of cases 6 and 7 are longer than SHA-256's 64-byte block, so the key has to be hashed
// before use.
TEST(HmacSha256, matchesRfc4231Vectors)
{
    struct Case {
        const char* name;
        std::string key, data;
        size_t bytes; // compared digest length (case 5 is truncated to 128 bits)
        const char* expected;
    };
    const Case kCases[] = {
        {"case 1", repeat(0x0b, 20), "Hi There", 32, "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2", "Jefe", "what do ya want for nothing?", 32,
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"case 3", repeat(0xaa, 20), repeat(0xdd, 50), 32,
            "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"case 4", bytesOneTo25(), repeat(0xcd, 50), 32,
            "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"case 5", repeat(0x0c, 20), "Test With Truncation", 16, "a3b6167473100ee06e0c796c2955552b"},
        {"case 6", repeat(0xaa, 131), "Test Using Larger Than Block-Size Key - Hash Key First", 32,
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"case 7", repeat(0xaa, 131),
            "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
            "hashed before being used by the HMAC algorithm.",
            32, "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : kCases) {
        std::array<std::uint8_t, kHmacSha256Bytes> digest{};
        // ASSERT stops at the first case whose computation reports failure, because its digest
        // would mean nothing; the case name goes into the message.
        ASSERT_TRUE(computeHmacSha256(c.key, c.data, digest)) << c.name;
        EXPECT_EQ(toHex(digest, c.bytes), c.expected) << c.name;
    }
}

// A produced signature must have the base64 shape of a 32-byte digest. Any key that is not exactly
// 40 characters long yields an empty string, and an empty text is still signed.
TEST(HmacSha256, base64SignatureNeedsTheFortyCharacterKey)
{
    struct Case {
        const char* text;
        const char* key;
        const char* expected; // "" when no signature may be made
    };
    const Case kCases[] = {
        {"", kSecret, "kpK+Gl/dH2RzSQvQOlOQazyQvG+ZBp5H4JOMLmLkl2l="}, // the empty text is still signed
        {"[{\"category\": \"user\"}]", kSecret, "7+YQhxg4Syh8upxmbMHBV+g2KohJSqp1nnMDDvGEsm6="},
        {"body", "0123456789abcdef0123456789abcdef0123456", ""},   // 39 characters
        {"body", "0123456789abcdef0123456789abcdef012345678", ""}, // 41 characters
        {"body", "", ""},
    };
    for (const Case& c : kCases) {
        const std::string signature = hmacSha256Base64(c.text, c.key);
        // The key length goes into the message because the three refused cases share the text
        // "body" and differ only in their keys.
        EXPECT_EQ(signature, c.expected) << c.text << " / key length " << std::string(c.key).size();
        if (!signature.empty()) {
            // 32 bytes make 11 base64 groups of 4 characters (ceil(32 / 3) = 11), which is 44
            // characters.
            EXPECT_EQ(signature.size(), 44u);
            // 32 = 10 * 3 + 2, so the last group holds two bytes and ends in exactly one '=' of
            // padding.
            EXPECT_EQ(signature.back(), '=');
        }
    }
}
