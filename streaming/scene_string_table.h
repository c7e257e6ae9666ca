// ASceneStringTable: the string table of one scene cache file. Records name other
// objects and resources by index into it; index 0 is always the empty string,
// which records use for "no name".
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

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

private:
    std::vector<std::string> m_strings;
    std::unordered_map<std::string, uint32_t> m_indices;
};
