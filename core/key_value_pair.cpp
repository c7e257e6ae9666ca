// Ordered pair lists and the getters of one pair.
#include "core/key_value_pair.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/paths.h"

namespace {

constexpr size_t kMinPairLineBytes = 4; // shorter lines are not pairs

void addPairs(const std::vector<std::string>& lines, const std::string& sourceName,
              std::vector<XKKeyValuePair>& pairs)
{
    bool reported = false;
    for (const std::string& line : lines) {
        if (line.size() < kMinPairLineBytes || line[0] == '#')
            continue;
        std::string key;
        std::string value;
        if (splitKeyValueLine(line, key, value)) {
            pairs.emplace_back(std::move(key), std::move(value), sourceName);
        } else if (!reported && line.find_first_not_of(" \t\r") != std::string::npos) {
            // Text that is neither a comment nor a pair: the file is damaged there.
            // One line per file is enough to find it.
            reported = true;
            logError("Line is not a key=value pair, skipped: '%s' in %s\n", printableForLog(line).c_str(),
                sourceName.empty() ? "(no file)" : sourceName.c_str());
        }
    }
}

} // namespace

int32_t XKKeyValuePair::getInt() const
{
    int32_t result = 0;
    if (!parseIntValue(m_value, result))
        logMalformedNumber(m_key, m_value, m_file);
    return result;
}

float XKKeyValuePair::getFloat() const
{
    float result = 0.0f;
    if (!parseFloatValue(m_value, result))
        logMalformedNumber(m_key, m_value, m_file);
    return result;
}

bool XKKeyValuePair::getBool() const
{
    return getInt() != 0;
}

void loadKeyValuePairs(const std::string& path, std::vector<XKKeyValuePair>& pairs)
{
    std::vector<std::string> lines;
    if (readTextLines(path, lines))
        addPairs(lines, path, pairs);
}

void loadKeyValuePairsFromMemory(const std::string& text, const std::string& sourceName,
                                 std::vector<XKKeyValuePair>& pairs)
{
    std::vector<std::string> lines;
    splitLines(text, lines);
    addPairs(lines, sourceName, pairs);
}
