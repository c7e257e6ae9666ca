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

    // What of the text read so far looks damaged, for a reader that reports a
    // damaged file in one line naming it: "no blocks", "ends inside a block" and
    // "<n> lines that are not key=value pairs" (inside a block or outside one;
    // comments, braces and lines of whitespace alone are not counted), joined by
    // ", "; empty when nothing does. The blocks are read as before either way.
    std::string describeDamage() const;
    // The parts of that description, for a reader that refuses only what cannot be
    // read and goes on past the lines it ignores.
    bool endsInsideBlock() const { return m_endsInsideBlock; }
    size_t ignoredLineCount() const { return m_strayLines; }

private:
    void addLines(const std::vector<std::string>& lines, const std::string& sourceName);

    std::vector<XKKeyValueMap> m_blocks;
    size_t m_strayLines = 0;      // lines that are neither markers, comments, blanks nor pairs
    bool m_endsInsideBlock = false; // the last text read ended with a block open
};
