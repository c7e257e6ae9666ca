// Pattern layouts and their ".ptr" files (see pattern_layout.h).
#include "patterns/pattern_layout.h"

#include "core/key_value_block_list.h"
#include "core/key_value_map.h"
#include "core/log.h"
#include "core/paths.h"

#include <charconv>
#include <cmath>

namespace {

const char* skipBlanks(const char* at, const char* end)
{
    while (at < end && (*at == ' ' || (*at >= '\t' && *at <= '\r')))
        ++at;
    return at;
}

// The number at the start of the text, the way the layout files have always been
// read: blanks, an optional sign, the longest number; whatever follows is ignored.
// False for text that does not begin with a number or whose number is not finite.
bool parseLeadingFloat(const std::string& text, float& out)
{
    const char* end = text.data() + text.size();
    const char* begin = skipBlanks(text.data(), end);
    if (begin < end && *begin == '+' && begin + 1 < end && begin[1] != '-')
        ++begin;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (error != std::errc() || stop == begin || !std::isfinite(value))
        return false;
    out = static_cast<float>(value);
    return std::isfinite(out);
}

// What went wrong in one file, for its one log line.
struct FileProblems {
    size_t ignoredLines = 0; // lines that are not key=value pairs, inside a block or outside
    size_t badValues = 0;
    size_t droppedLocations = 0;
    size_t droppedPaths = 0;
    size_t longNames = 0;
};

// A coordinate of a "loc" block: 0 when missing; a value that is not a number, or
// lies farther than kMaxLayoutCoordinate from the origin, reads as 0 and is counted.
float readCoordinate(const XKKeyValueMap& block, const char* key, FileProblems& problems)
{
    const auto found = block.entries().find(key);
    if (found == block.entries().end())
        return 0.0f;
    float value = 0.0f;
    if (!parseLeadingFloat(found->second, value) || std::fabs(value) > kMaxLayoutCoordinate) {
        ++problems.badValues;
        return 0.0f;
    }
    return value;
}

int32_t readCode(const XKKeyValueMap& block, FileProblems& problems)
{
    const auto found = block.entries().find("c");
    if (found == block.entries().end())
        return 0;
    int32_t value = 0;
    if (!parseIntValue(found->second, value)) {
        ++problems.badValues;
        return 0;
    }
    return value;
}

// A name from a file, cut to kMaxLayoutNameBytes (counted).
std::string readName(const XKKeyValueMap& block, const char* key, FileProblems& problems)
{
    std::string name = block.getString(key);
    if (name.size() > kMaxLayoutNameBytes) {
        name.resize(kMaxLayoutNameBytes);
        ++problems.longNames;
    }
    return name;
}

} // namespace

const APatternLocation& APatternLayout::addLocation(const std::string& name, glm::vec2 position, int32_t c)
{
    APatternLocation location;
    location.x = position.x;
    location.y = position.y;
    location.c = c;
    location.index = static_cast<int32_t>(m_locations.size());
    location.name = name;
    m_locationsByName[name] = m_locations.size();
    m_locations.push_back(std::move(location));
    return m_locations.back();
}

void APatternLayout::addPath(const std::string& start, const std::string& end)
{
    APatternPath path(start, end);
    resolvePath(path);
    m_paths.push_back(std::move(path));
}

const APatternLocation* APatternLayout::findLocation(const std::string& name) const
{
    const auto found = m_locationsByName.find(name);
    return found != m_locationsByName.end() ? &m_locations[found->second] : nullptr;
}

void APatternLayout::resolvePath(APatternPath& path) const
{
    const APatternLocation* start = findLocation(path.s);
    const APatternLocation* end = findLocation(path.e);
    path.startIndex = start != nullptr ? start->index : 0;
    path.endIndex = end != nullptr ? end->index : 0;
}

void APatternLayout::loadFile(const std::string& path)
{
    const std::string resolved = makeDataPath(path);
    std::string text;
    const XKBoundedRead read = readBoundedFile(resolved, kMaxLayoutFileBytes, text);
    if (read == XKBoundedRead::kTooLarge) {
        logError("Pattern layout %s is not a file of at most %u bytes, left empty\n", resolved.c_str(),
            static_cast<unsigned>(kMaxLayoutFileBytes));
        return;
    }
    if (read != XKBoundedRead::kRead)
        return; // an unreadable file gives an empty layout, which no choice picks
    loadFromMemory(text, resolved);
}

void APatternLayout::loadFromMemory(const std::string& text, const std::string& sourceName)
{
    XKKeyValueBlockList blocks;
    blocks.loadFromMemory(text, sourceName);
    // A file without a block, or cut inside one, has lost part of its figure: it is
    // taken as an unreadable one, which leaves the layout empty, so no pattern set
    // picks it. Lines that are not pairs, inside a block or outside any, are passed
    // over and the whole blocks read, as the reader always has.
    if (blocks.blocks().empty() || blocks.endsInsideBlock()) {
        logError("Damaged pattern layout %s (%s), left empty\n", sourceName.c_str(), blocks.describeDamage().c_str());
        return;
    }
    FileProblems problems;
    problems.ignoredLines = blocks.ignoredLineCount();
    for (const XKKeyValueMap& block : blocks.blocks()) {
        const std::string type = block.getString("type");
        if (type == "loc") {
            if (m_locations.size() >= kMaxLayoutLocations) {
                ++problems.droppedLocations;
                continue;
            }
            const float x = readCoordinate(block, "x", problems);
            const float y = readCoordinate(block, "y", problems);
            const int32_t c = readCode(block, problems);
            addLocation(readName(block, "name", problems), {x, y}, c);
        } else if (type == "path") {
            if (m_paths.size() >= kMaxLayoutPaths) {
                ++problems.droppedPaths;
                continue;
            }
            m_paths.emplace_back(readName(block, "s", problems), readName(block, "e", problems));
        }
    }
    // A path block may come before the locations it names: resolved only now.
    for (APatternPath& path : m_paths)
        resolvePath(path);
    updateBounds();
    if (problems.ignoredLines + problems.badValues + problems.droppedLocations + problems.droppedPaths +
            problems.longNames > 0) {
        logError("Pattern layout %s: %zu lines that are not key=value pairs ignored, %zu values read as 0, "
                 "%zu locations and %zu paths over the limits dropped, %zu names cut\n",
            sourceName.c_str(), problems.ignoredLines, problems.badValues, problems.droppedLocations,
            problems.droppedPaths, problems.longNames);
    }
}

void APatternLayout::updateBounds()
{
    m_minX = m_minY = m_maxX = m_maxY = 0.0f;
    for (const APatternLocation& location : m_locations) {
        if (location.x < m_minX)
            m_minX = location.x;
        else if (location.x > m_maxX)
            m_maxX = location.x;
        if (location.y < m_minY)
            m_minY = location.y;
        else if (location.y > m_maxY)
            m_maxY = location.y;
    }
}
