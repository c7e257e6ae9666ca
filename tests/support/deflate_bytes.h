// Bytes compressed and inflated as the game's own files are, for tests that build
// or take apart a compressed file by hand.
#pragma once

#include "core/deflate_writer.h"
#include "core/inflate_reader.h"

#include <sstream>
#include <string>

namespace fixtures {

// Compresses bytes as the game writes its files.
inline std::string compress(const std::string& content)
{
    std::ostringstream out(std::ios::binary);
    {
        DeflateWriter writer(out);
        writer.compressBuffer(content.data(), content.size());
        writer.finish();
    }
    return out.str();
}

// Inflates a whole file's bytes.
inline std::string decompress(const std::string& file)
{
    std::istringstream in(file, std::ios::binary);
    InflateReader reader(in);
    std::string content;
    char byte = 0;
    while (reader.decompress(&byte, 1))
        content += byte;
    return content;
}

} // namespace fixtures
