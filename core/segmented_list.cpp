// Named-segment text-data files.
#include "core/segmented_list.h"

#include "core/key_value_map.h"
#include "core/paths.h"

bool XKSegmentedList::loadFile(const std::string& path)
{
    std::vector<std::string> lines;
    if (!readTextLines(path, lines))
        return false;
    return parseLines(lines, true);
}

bool XKSegmentedList::loadFromMemory(const std::string& text)
{
    std::vector<std::string> lines;
    splitLines(text, lines);
    return parseLines(lines, true);
}

bool XKSegmentedList::parseText(const std::string& text)
{
    std::vector<std::string> lines;
    // Every line feed ends a piece and empty pieces are kept, so a trailing line feed adds a final
    // empty line, which parseLines skips as blank.
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parseLines(lines, false);
}

// Only the first character decides a comment, "{" or "}" line, so anything after it on that line
// is ignored. An empty line reads as '\0' and falls through to the blank check.
bool XKSegmentedList::parseLines(const std::vector<std::string>& lines, bool stripEntries)
{
    Entries* current = nullptr; // map nodes stay put while others are added
    bool nameExpected = false;
    for (const std::string& line : lines) {
        const char first = line.empty() ? '\0' : line[0];
        if (first == '#')
            continue;
        if (first == '{') {
            nameExpected = true;
            continue;
        }
        if (first == '}') {
            // The name request stays: a block closed before its name makes the next
            // line that is not blank the name of a new segment, as stored files expect.
            current = nullptr;
            continue;
        }
        if (!hasNonWhitespace(line))
            continue;
        if (nameExpected) {
            std::string name = line;
            removeWhitespace(name);
            // The name has all of its whitespace removed, so "my seg" and "myseg" open the same
            // segment; clear() drops what an earlier block of that name had stored.
            current = &m_segments[name];
            current->clear();
            nameExpected = false;
            continue;
        }
        // Lines that are not blank are dropped when no segment is open, whether before the first
        // name or after a "}".
        if (!current)
            continue;
        if (stripEntries) {
            std::string entry = line;
            removeWhitespace(entry);
            current->push_back(std::move(entry));
        } else {
            current->push_back(line);
        }
    }
    return true;
}

const XKSegmentedList::Entries* XKSegmentedList::findSegment(const std::string& name) const
{
    const auto it = m_segments.find(name);
    // The pointer refers to the map's own node, so later parses that reuse this name change the
    // entries it shows.
    return it == m_segments.end() ? nullptr : &it->second;
}
