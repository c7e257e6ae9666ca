// 32-bit FNV-1a: seeds new worlds from the clock and keys hashed sets. Stable
// across runs and machines, so hashes may be stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr uint32_t kFnv1aOffsetBasis = 0x811c9dc5u;
constexpr uint32_t kFnv1aPrime = 16777619u;

// For each byte: hash = (hash xor byte) x prime, modulo 2^32.
uint32_t fnv1a32(const void* bytes, size_t length);

inline uint32_t fnv1a32(std::string_view text)
{
    return fnv1a32(text.data(), text.size());
}
