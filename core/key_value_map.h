// Flat text-data files of key=value lines ("#" starts a comment line), and the
// value parsing shared by every text-data reader. Files are read whole and split
// at line feeds; a carriage return before a line feed stays part of the line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Erases every whitespace byte (space and bytes 9-13) anywhere in the text;
// every other byte, UTF-8 continuation bytes included, is kept.
void removeWhitespace(std::string& text);

// Splits a key=value line at its first '=': the key with its whitespace removed,
// the value likewise when stripValue is set, else as it stands. False, with key
// and value untouched, when the line holds no '='.
bool splitKeyValueLine(const std::string& line, std::string& key, std::string& value, bool stripValue = true);

// Parses a decimal integer the way every integer getter does: leading whitespace
// skipped, an optional sign, digits up to the first other byte (the rest is
// ignored). False, with out untouched, when no digit can be read or the value
// lies outside the 32-bit signed range.
bool parseIntValue(const std::string& text, int32_t& out);

// The one float parser of the text data: a decimal number (optional sign,
// digits with an optional point, optional exponent) read as a double and
// narrowed to float, independent of the process locale. Blanks around the
// number are allowed. False, with out untouched, for anything else: no number,
// trailing characters ("3.9abc", "0x10", "1.5e"), "inf" and "nan", and values
// that lie beyond the float range or underflow the double range. A value that
// reaches frame times and scales is thus always a finite number.
bool parseFloatValue(const std::string& text, float& out);

// Writes the one error line for a value that is not a number.
void logMalformedNumber(const std::string& key, const std::string& value, const std::string& file);

class XKKeyValueMap {
public:
    // Adds the file's pairs (an existing map is not emptied first); the last
    // occurrence of a key wins. Lines shorter than 4 bytes are ignored, keys are
    // stripped of whitespace, values too when stripValues is set. False when the
    // file cannot be read; nothing is logged, the caller reports in its own words.
    // The first line that is neither a comment nor a pair (damage) is logged,
    // naming the file.
    bool loadFile(const std::string& path, bool stripValues);
    // The same over the bytes of a file already in memory (lines split at line
    // feeds, empty pieces dropped); sourceName is noted as the pairs' file for
    // error lines. Always true.
    bool loadFromMemory(const std::string& text, bool stripValues, const std::string& sourceName);

    // Getters never fail: a missing key gives "", 0, 0.0 or false; a value that
    // is not a number logs one error line naming key and file and gives the same.
    std::string getString(const std::string& key) const;
    int32_t getInt(const std::string& key) const;
    float getFloat(const std::string& key) const;
    // True exactly when the value parses as the integer 1.
    bool getBool(const std::string& key) const;

    // Store the value converted as the matching getter does when the key exists.
    // A missing key, or a value that is not a number (logged), leaves out as the
    // caller preset it, so the preset is the default.
    void readString(const std::string& key, std::string& out) const;
    void readInt(const std::string& key, int32_t& out) const;
    void readFloat(const std::string& key, float& out) const;
    void readBool(const std::string& key, bool& out) const;

    void setValue(const std::string& key, const std::string& value);
    void clear();

    // Keys in byte-wise order (shorter first on a common prefix).
    const std::map<std::string, std::string>& entries() const { return m_values; }
    // The file(s) the pairs came from, as error lines name them: loadFile notes
    // its file; readers that fill maps themselves note theirs.
    void addSourceFile(const std::string& path);
    std::string sourceName() const;

private:
    const std::string* find(const std::string& key) const;
    void addLines(const std::vector<std::string>& lines, bool stripValues);

    std::map<std::string, std::string> m_values;
    std::vector<std::string> m_sourceFiles;
};
