// Flat key=value files and the number parsing every text-data reader shares.
#include "core/key_value_map.h"

#include "core/log.h"
#include "core/paths.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// For example, "a=1" is 3 bytes, so in a flat file it is skipped without a log line.
constexpr size_t kMinFlatLineBytes = 4; // shorter lines are not pairs in flat files

bool isWhitespaceByte(char c)
{
    // Space and the bytes \t, \n, \v, \f and \r (9 through 13).
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Leading blanks are skipped by the readers' own byte set before the standard
// conversions see the text, so what counts as a blank never depends on a locale.
const char* skipLeadingWhitespace(const char* text)
{
    while (isWhitespaceByte(*text))
        ++text;
    return text;
}

} // namespace

void removeWhitespace(std::string& text)
{
    text.erase(std::remove_if(text.begin(), text.end(), isWhitespaceByte), text.end());
}

// The split is at the first "=", so a value may itself contain "=". Whitespace is removed
// throughout the key, not only at its ends: " my key = b=c " gives key "mykey" and value "b=c"
// when stripped.
bool splitKeyValueLine(const std::string& line, std::string& key, std::string& value, bool stripValue)
{
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    key = line.substr(0, equals);
    value = line.substr(equals + 1);
    removeWhitespace(key);
    if (stripValue)
        removeWhitespace(value);
    return true;
}

bool parseIntValue(const std::string& text, int32_t& out)
{
    const char* begin = skipLeadingWhitespace(text.c_str());
    char* end = nullptr;
    errno = 0;
    // Text after the digits is accepted, so "12abc" reads as 12. The range check rejects anything
    // outside int32_t, e.g. "3000000000".
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin)
        return false;
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool parseFloatValue(const std::string& text, float& out)
{
    const char* begin = skipLeadingWhitespace(text.c_str());
    const char* const end = text.c_str() + text.size();
    // from_chars takes no "+" sign; one is allowed in front of the digits.
    if (*begin == '+' && begin + 1 < end && begin[1] != '-' && begin[1] != '+')
        ++begin;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    // Out of range covers both overflow and underflow of the double range.
    if (error != std::errc() || stop == begin)
        return false;
    // Trailing whitespace is allowed: "1.5 " parses, but "1.5x" fails, which is stricter than
    // parseIntValue.
    if (skipLeadingWhitespace(stop) != end)
        return false; // trailing characters: not a number as a whole
    // A double beyond float range, such as 1e39, is rejected rather than converted to infinity.
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
        return false;
    out = static_cast<float>(value);
    return true;
}

void logMalformedNumber(const std::string& key, const std::string& value, const std::string& file)
{
    logError("Value of key '%s' in %s is not a valid number: '%s'\n", key.c_str(),
        file.empty() ? "(no file)" : file.c_str(), value.c_str());
}

bool XKKeyValueMap::loadFile(const std::string& path, bool stripValues)
{
    std::vector<std::string> lines;
    if (!readTextLines(path, lines))
        return false;
    addSourceFile(path);
    addLines(lines, stripValues);
    return true;
}

bool XKKeyValueMap::loadFromMemory(const std::string& text, bool stripValues, const std::string& sourceName)
{
    std::vector<std::string> lines;
    splitLines(text, lines);
    addSourceFile(sourceName);
    addLines(lines, stripValues);
    return true;
}

void XKKeyValueMap::addLines(const std::vector<std::string>& lines, bool stripValues)
{
    // At most one malformed-line error is logged per call, so at most one per loaded text.
    bool reported = false;
    for (const std::string& line : lines) {
        // Short lines are skipped whether or not they hold a pair, and they are never logged.
        if (line.size() < kMinFlatLineBytes || line[0] == '#')
            continue;
        std::string key;
        std::string value;
        if (splitKeyValueLine(line, key, value, stripValues)) {
            // A later line with the same key replaces the earlier value.
            m_values[std::move(key)] = std::move(value);
        } else if (!reported && line.find_first_not_of(" \t\r") != std::string::npos) {
            // Text that is neither a comment nor a pair: the file is damaged there.
            // One line per file is enough to find it.
            reported = true;
            const std::string source = sourceName();
            logError("Line is not a key=value pair, skipped: '%s' in %s\n", printableForLog(line).c_str(),
                source.empty() ? "(no file)" : source.c_str());
        }
    }
}

const std::string* XKKeyValueMap::find(const std::string& key) const
{
    const auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

// A path is recorded once, however many times it is loaded, so sourceName lists it once.
void XKKeyValueMap::addSourceFile(const std::string& path)
{
    if (std::find(m_sourceFiles.begin(), m_sourceFiles.end(), path) == m_sourceFiles.end())
        m_sourceFiles.push_back(path);
}

std::string XKKeyValueMap::sourceName() const
{
    std::string name;
    for (const std::string& file : m_sourceFiles)
        name += (name.empty() ? "" : ", ") + file;
    return name;
}

std::string XKKeyValueMap::getString(const std::string& key) const
{
    const std::string* value = find(key);
    return value ? *value : std::string();
}

// This returns 0 when the key is missing or malformed, since readInt writes result only after a
// successful parse.
int32_t XKKeyValueMap::getInt(const std::string& key) const
{
    int32_t result = 0;
    readInt(key, result);
    return result;
}

float XKKeyValueMap::getFloat(const std::string& key) const
{
    float result = 0.0f;
    readFloat(key, result);
    return result;
}

bool XKKeyValueMap::getBool(const std::string& key) const
{
    bool result = false;
    readBool(key, result);
    return result;
}

// When the key is missing, out keeps whatever the caller put there.
void XKKeyValueMap::readString(const std::string& key, std::string& out) const
{
    if (const std::string* value = find(key))
        out = *value;
}

void XKKeyValueMap::readInt(const std::string& key, int32_t& out) const
{
    const std::string* value = find(key);
    if (value && !parseIntValue(*value, out))
        logMalformedNumber(key, *value, sourceName());
}

void XKKeyValueMap::readFloat(const std::string& key, float& out) const
{
    const std::string* value = find(key);
    if (value && !parseFloatValue(*value, out))
        logMalformedNumber(key, *value, sourceName());
}

// Only the number 1 reads as true: "2" reads as false, and "true" is logged as malformed, leaving
// out unchanged.
void XKKeyValueMap::readBool(const std::string& key, bool& out) const
{
    const std::string* value = find(key);
    if (!value)
        return;
    int32_t number = 0;
    if (parseIntValue(*value, number))
        out = number == 1;
    else
        logMalformedNumber(key, *value, sourceName());
}

void XKKeyValueMap::setValue(const std::string& key, const std::string& value)
{
    m_values[key] = value;
}

// Only the values are cleared. The recorded source files remain and still name the map in later
// error lines.
void XKKeyValueMap::clear()
{
    m_values.clear();
}
