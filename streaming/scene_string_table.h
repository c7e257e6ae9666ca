// ASceneStringTable: the string table of one scene cache chunk. Writers enter the
// names their records refer to (getIndex); readers fill it from a STRI chunk and
// look indices up (getString). Index 0 is always the empty string, which records
// use for "no name".
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class DeflateWriter;
class InflateReader;

constexpr uint32_t kMaxSceneStrings = 1u << 20; // strings of one STRI chunk; more is a damaged file

class ASceneStringTable {
public:
    // The table holds the empty string at index 0.
    ASceneStringTable();

    // The index of the string; a string not in the table yet is appended with the
    // next index (the count before appending).
    uint32_t getIndex(const std::string& text);
    // The string at the index; null when the index lies past the table (indices
    // come from files, so a reader checks them here).
    const std::string* getString(uint32_t index) const;
    size_t size() const { return m_strings.size(); }
    const std::vector<std::string>& strings() const { return m_strings; }
    // Replaces the whole table by strings read from a file, index by position (the
    // reading side; a string that occurs twice keeps its first index for getIndex).
    void assign(std::vector<std::string> strings);

private:
    std::vector<std::string> m_strings;
    std::unordered_map<std::string, uint32_t> m_indices;
};

// The reading side goes by the same class.
using SceneStringMap = ASceneStringTable;

// "STRI", the owner word, the count, a reserved 0, then the strings in index order.
// False when the stream has failed.
bool writeStringChunk(const ASceneStringTable& table, uint32_t ownerWord, DeflateWriter& stream);
// A STRI body (tag already read) replaces the table. False when the data end early,
// the stream fails or the count is beyond kMaxSceneStrings; the table is then
// left empty but for index 0.
bool readStringChunk(ASceneStringTable& table, InflateReader& stream);
// The same in two steps, for a reader that goes by the owner word: the head (the
// owner word and the count; false when the data end early or the count is beyond
// kMaxSceneStrings), then the strings, which replace the table.
bool readStringChunkHead(InflateReader& stream, uint32_t& owner, uint32_t& count);
bool readStringChunkStrings(ASceneStringTable& table, InflateReader& stream, uint32_t count);
