// A running 32-bit FNV-1a digest for comparing what two runs built: feed it values,
// texts and bytes in a fixed order and compare get().
#pragma once

#include "core/hash.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fixtures {

class Digest {
public:
    void bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            m_hash ^= p[i];
            m_hash *= kFnv1aPrime;
        }
    }
    template <typename T>
    void value(T v)
    {
        bytes(&v, sizeof v);
    }
    // The length first, so "ab" + "c" and "a" + "bc" differ.
    void text(const std::string& s)
    {
        value(s.size());
        bytes(s.data(), s.size());
    }
    uint32_t get() const { return m_hash; }

private:
    uint32_t m_hash = kFnv1aOffsetBasis;
};

} // namespace fixtures
