// The input of the fuzz targets of the compressed files that the game keeps
// between runs (save data, settings, achievements). The first byte picks the
// form of the rest: even, the file's content before compression, compressed here
// so that the fuzzer works on the layout rather than on zlib; odd, the file's
// bytes as they lie on disk. The reader gets the file from memory.
#pragma once

#include "core/deflate_writer.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

inline std::string fileFromFuzzInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return std::string();
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1u) != 0)
        return rest;
    std::ostringstream out(std::ios::binary);
    {
        DeflateWriter writer(out);
        writer.compressBuffer(rest.data(), rest.size());
        writer.finish();
    }
    return out.str();
}
