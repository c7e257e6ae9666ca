// Ordered key=value pairs that keep duplicates and file order, as the animation
// metadata files (".amf") need.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class XKKeyValuePair {
public:
    XKKeyValuePair() = default;
    XKKeyValuePair(std::string key, std::string value, std::string file = std::string())
        : m_key(std::move(key)), m_value(std::move(value)), m_file(std::move(file))
    {
    }

    const std::string& key() const { return m_key; }
    const std::string& value() const { return m_value; }
    // The file the pair was read from, as named in error lines.
    const std::string& file() const { return m_file; }

    // Parsed as the flat map's getters do; a value that is not a number logs one
    // error line naming key and file and gives 0.
    int32_t getInt() const;
    float getFloat() const;
    // True when the value parses as any integer other than 0.
    bool getBool() const;

private:
    std::string m_key;
    std::string m_value;
    std::string m_file;
};

// Appends the file's pairs in file order, duplicates kept: lines of at least
// 4 bytes that do not start with "#", split at the first "=", both sides
// stripped of whitespace. A file that cannot be read adds nothing. The first
// line that is neither a comment nor a pair (damage) is logged, naming the file.
void loadKeyValuePairs(const std::string& path, std::vector<XKKeyValuePair>& pairs);
// The same over the bytes of a file already in memory; sourceName is the file
// the pairs name in error lines.
void loadKeyValuePairsFromMemory(const std::string& text, const std::string& sourceName,
                                 std::vector<XKKeyValuePair>& pairs);
