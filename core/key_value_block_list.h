// Text-data files of "{" ... "}" blocks of key=value lines, one map per block in
// file order (level files, the world list, room exits, pattern groups).
#pragma once

#include "core/key_value_map.h"

#include <string>
#include <vector>

class XKKeyValueBlockList {
public:
    // Appends one map per "{" block. Inside a block, lines of at least 3 bytes
    // with an "=" are pairs, both sides stripped of whitespace; a later key
    // replaces an earlier one of the same block. "#" lines are comments, lines
    // outside blocks are ignored, a stray "}" does nothing and an unclosed block
    // ends with the file. False when the file cannot be read (nothing logged).
    bool loadFile(const std::string& path);
    // The same over the bytes of a file already in memory; sourceName is noted as
    // each block's file for error lines. Always true.
    bool loadFromMemory(const std::string& text, const std::string& sourceName);

    const std::vector<XKKeyValueMap>& blocks() const { return m_blocks; }

private:
    void addLines(const std::vector<std::string>& lines, const std::string& sourceName);

    std::vector<XKKeyValueMap> m_blocks;
};
