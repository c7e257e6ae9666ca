// 32-bit FNV-1a over a byte range.
#include "core/hash.h"

uint32_t fnv1a32(const void* bytes, size_t length)
{
    const auto* byte = static_cast<const unsigned char*>(bytes);
    uint32_t hash = kFnv1aOffsetBasis;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ byte[i]) * kFnv1aPrime;
    return hash;
}
