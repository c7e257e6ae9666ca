// Helpers of the fuzz targets: an in-memory file for the few readers that take
// only a path, and the checks that stop a run when a reader breaks a promise.
// Readers that have an entry point on a memory buffer are fuzzed through it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

// Stops the run when a reader breaks one of its own promises.
inline void fuzzCheck(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Puts the input into one anonymous in-memory file per process and returns a
// path that opens it ("/proc/self/fd/N"). Nothing touches a disk, so a target
// that needs a path runs at nearly the speed of one that reads memory.
inline const std::string& writeFuzzInputFile(const uint8_t* data, size_t size)
{
    static const int fd = memfd_create("veldrune-fuzz-input", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    fuzzCheck(fd >= 0);
    fuzzCheck(ftruncate(fd, 0) == 0);
    size_t written = 0;
    while (written < size) {
        const ssize_t put = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        fuzzCheck(put > 0);
        written += static_cast<size_t>(put);
    }
    return path;
}

inline std::string fuzzText(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

inline bool fuzzHasWhitespace(const std::string& text)
{
    for (const char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            return true;
    }
    return false;
}
