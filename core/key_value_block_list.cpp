// Brace-block text-data files: one flat map per block.
#include "core/key_value_block_list.h"

#include "core/paths.h"

namespace {

constexpr size_t kMinBlockLineBytes = 3; // shorter lines inside a block are not pairs

} // namespace

// New blocks are appended after any already loaded. The stray count accumulates across loads.
bool XKKeyValueBlockList::loadFile(const std::string& path)
{
    std::vector<std::string> lines;
    if (!readTextLines(path, lines))
        return false;
    addLines(lines, path);
    return true;
}

bool XKKeyValueBlockList::loadFromMemory(const std::string& text, const std::string& sourceName)
{
    std::vector<std::string> lines;
    splitLines(text, lines);
    addLines(lines, sourceName);
    return true;
}

void XKKeyValueBlockList::addLines(const std::vector<std::string>& lines, const std::string& sourceName)
{
    // An index rather than a pointer: the list may reallocate as blocks are added.
    size_t current = 0;
    // Before the first "{", every line that is not blank counts as stray, even a well-formed
    // "a=1".
    bool inBlock = false;
    for (const std::string& line : lines) {
        const char first = line[0]; // lines are never empty
        if (first == '#')
            continue;
        // A "{" while a block is still open starts the next block without closing the first. Any
        // text after the brace on that line is ignored.
        if (first == '{') {
            m_blocks.emplace_back();
            m_blocks.back().addSourceFile(sourceName);
            current = m_blocks.size() - 1;
            inBlock = true;
            continue;
        }
        if (first == '}') {
            inBlock = false;
            continue;
        }
        std::string key;
        std::string value;
        // Inside a block, a line with no "=" or under 3 bytes counts as stray when not blank. For
        // example, "a=" is only 2 bytes, so it counts as stray.
        if (inBlock && line.size() >= kMinBlockLineBytes && splitKeyValueLine(line, key, value))
            m_blocks[current].setValue(key, value);
        else if (hasNonWhitespace(line))
            ++m_strayLines;
    }
    // This flag reflects only the last text added, unlike the stray count.
    m_endsInsideBlock = inBlock;
}

std::string XKKeyValueBlockList::describeDamage() const
{
    std::string damage;
    // Each part after the first is preceded by ", ".
    const auto add = [&damage](const std::string& what) { damage += (damage.empty() ? "" : ", ") + what; };
    if (m_blocks.empty())
        add("no blocks");
    if (m_endsInsideBlock)
        add("ends inside a block");
    // For example, a file with no blocks and two stray lines gives "no blocks, 2 lines that are
    // not key=value pairs".
    if (m_strayLines > 0)
        add(std::to_string(m_strayLines) + (m_strayLines == 1 ? " line that is not a key=value pair"
                                                                : " lines that are not key=value pairs"));
    return damage;
}
