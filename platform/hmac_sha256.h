// Request signatures for the analytics service: HMAC-SHA256 (RFC 2104) on
// OpenSSL's libcrypto, and its base64 text as the service expects it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t kHmacSha256Bytes = 32;    // digest size
constexpr std::size_t kAnalyticsSecretKeyLength = 40; // characters, used as 40 ASCII bytes

// The raw HMAC-SHA256 of the data under any key; false (digest zeroed) when the
// library fails.
bool computeHmacSha256(std::string_view key, std::string_view data, std::array<std::uint8_t, kHmacSha256Bytes>& digest);

// base64 of the HMAC-SHA256 of the text's bytes keyed with the secret key: 44
// characters ending in "=". The empty text when the key is not exactly 40
// characters long or the library fails (the caller then sends nothing).
std::string hmacSha256Base64(std::string_view text, std::string_view secretKey);
