// Fixtures of the pattern tests: set folders of groups whose layouts have given
// location counts, written into the test's own working folder; the raw content of a
// pattern cache file built value by value; and compression as the game does it.
#pragma once

#include "support/deflate_bytes.h"
#include "support/test_files.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace patterntest {

using fixtures::compress;
using fixtures::decompress;

// A layout of `count` locations on a line ("n0", "n1" ...), each joined to the next.
inline std::string layoutText(size_t count)
{
    std::string text = "# a test layout\n";
    for (size_t i = 0; i < count; ++i) {
        text += "{\ntype=loc\nname=n" + std::to_string(i) + "\nx=" + std::to_string(i) + "\ny=0\nc=1\n}\n";
        if (i > 0)
            text += "{\ntype=path\ns=n" + std::to_string(i - 1) + "\ne=n" + std::to_string(i) + "\n}\n";
    }
    return text;
}

struct GroupSpec {
    std::string name;
    std::vector<size_t> counts; // one layout per count, "l<count>.ptr"
};

// root + set + "/" + group + "/l<count>.ptr" for every group and count.
inline void writeSetFolder(const std::string& root, const std::string& set, const std::vector<GroupSpec>& groups)
{
    for (const GroupSpec& group : groups) {
        for (const size_t count : group.counts) {
            fixtures::writeText(root + set + "/" + group.name + "/l" + std::to_string(count) + ".ptr",
                layoutText(count));
        }
    }
}

// The uncompressed content of a cache file, value by value.
class CacheContent {
public:
    CacheContent& u32(uint32_t value) { return raw(&value, sizeof(value)); }
    CacheContent& i32(int32_t value) { return raw(&value, sizeof(value)); }
    CacheContent& f32(float value) { return raw(&value, sizeof(value)); }
    CacheContent& str(const std::string& text)
    {
        u32(static_cast<uint32_t>(text.size()));
        bytes += text;
        return *this;
    }
    CacheContent& raw(const void* data, size_t count)
    {
        bytes.append(static_cast<const char*>(data), count);
        return *this;
    }
    // One "pattern_layout" record: the layout by group and file, then the values.
    CacheContent& choice(const std::string& group, const std::string& file, float angle, float scale, int32_t value,
        int32_t blocker, uint32_t flags)
    {
        str("pattern_layout").str(group).str(file).f32(angle).f32(scale).i32(value).i32(blocker);
        for (int bit = 0; bit < 4; ++bit)
            u32((flags >> bit) & 1u);
        return *this;
    }

    std::string bytes;
};

} // namespace patterntest
