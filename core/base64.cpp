// Base64 encoding: 6 bits per character, most significant first.
#include "core/base64.h"

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::string base64Encode(const std::uint8_t* bytes, std::size_t count)
{
    std::string text;
    // Every started group of three bytes becomes four characters, so the reserve is exact; for
    // example, 4 bytes give (4 + 2) / 3 * 4 = 8. Empty input reserves nothing and returns an empty
    // string.
    text.reserve((count + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        // The first byte takes the top 8 of 24 bits, and each 6-bit slice from bit 18 down picks
        // one character.
        const std::uint32_t group = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += kBase64Alphabet[(group >> 6) & 63];
        text += kBase64Alphabet[group & 63];
    }
    const std::size_t rest = count - i;
    if (rest == 1) {
        // One leftover byte gives two characters (the second ends in four zero bits) and two '='
        // pads.
        const std::uint32_t group = std::uint32_t(bytes[i]) << 16;
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += "==";
    } else if (rest == 2) {
        // Two leftover bytes give three characters and one '=' pad.
        const std::uint32_t group = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8);
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += kBase64Alphabet[(group >> 6) & 63];
        text += '=';
    }
    return text;
}
