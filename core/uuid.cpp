// UUID v4 from getrandom(): 122 random bits, the version nibble 4 and the
// RFC 4122 variant bits 10.
#include "core/uuid.h"

#include "core/log.h"

#include <cerrno>
#include <cstdint>
#include <random>

#include <sys/random.h>

namespace {

constexpr std::size_t kUuidBytes = 16;

// Fills the bytes from the kernel's random source; falls back to the standard
// library's device when the kernel call is unavailable.
void fillRandomBytes(std::uint8_t* bytes, std::size_t count)
{
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled == count)
        return;
    logError("getrandom failed for a UUID, using the standard random device.\n");
    std::random_device device;
    for (; filled < count; ++filled)
        bytes[filled] = static_cast<std::uint8_t>(device());
}

} // namespace

void makeUuidString(std::string& out)
{
    std::uint8_t bytes[kUuidBytes];
    fillRandomBytes(bytes, kUuidBytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // variant 10
    static constexpr char kHex[] = "0123456789abcdef";
    out.clear();
    out.reserve(kUuidTextLength);
    for (std::size_t i = 0; i < kUuidBytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
}

bool isUuidString(const std::string& text)
{
    if (text.size() != kUuidTextLength)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}
