// For fuzz targets whose reader takes only a path: each input is written to one
// private temporary file per process, which is removed again at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

inline const std::string& writeFuzzInputFile(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        char name[] = "/tmp/veldrune-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        static std::string kept = name;
        std::atexit([] { unlink(kept.c_str()); });
        return kept;
    }();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

// Stops the run when a reader breaks one of its own promises.
inline void fuzzCheck(bool condition)
{
    if (!condition)
        __builtin_trap();
}

inline bool fuzzHasWhitespace(const std::string& text)
{
    for (const char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            return true;
    }
    return false;
}
