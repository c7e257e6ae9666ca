// HMAC-SHA256 through OpenSSL's one-shot HMAC; the key never leaves the caller's
// memory and is never logged.
#include "platform/hmac_sha256.h"

#include "core/base64.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

bool computeHmacSha256(std::string_view key, std::string_view data, std::array<std::uint8_t, kHmacSha256Bytes>& digest)
{
    digest.fill(0);
    unsigned int length = 0;
    // An empty key still needs a valid pointer for the library.
    static const unsigned char kNoKey = 0;
    const void* keyBytes = key.empty() ? static_cast<const void*>(&kNoKey) : key.data();
    const unsigned char* result = HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()),
        reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data(), &length);
    if (result == nullptr || length != kHmacSha256Bytes) {
        digest.fill(0);
        return false;
    }
    return true;
}

std::string hmacSha256Base64(std::string_view text, std::string_view secretKey)
{
    if (secretKey.size() != kAnalyticsSecretKeyLength)
        return {};
    std::array<std::uint8_t, kHmacSha256Bytes> digest{};
    if (!computeHmacSha256(secretKey, text, digest))
        return {};
    return base64Encode(digest.data(), digest.size());
}
