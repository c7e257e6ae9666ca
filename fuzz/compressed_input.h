// Fuzz targets of compressed files read their input twice: as the file's bytes, to
// reach the decompression's own checks, and compressed as the game writes it, to
// reach the reader behind them.
#pragma once

#include "core/deflate_writer.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

template <typename Read>
void readAsIsAndCompressed(const uint8_t* data, size_t size, Read&& readOnce)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    readOnce(input);
    std::ostringstream compressed(std::ios::binary);
    {
        DeflateWriter writer(compressed);
        writer.compressBuffer(input.data(), input.size());
        writer.finish();
    }
    readOnce(compressed.str());
}
