// The world-select table: the game's worlds in numbered groups, read from
// "data/world/worlds.clt" and kept per save slot with each world's finished and
// explored flags. So far the table itself, its list file and the record that the
// save file stores; the queries and progress events grow here with the game flow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DeflateWriter;
class InflateReader;
class XKKeyValueBlockList;

constexpr const char* kWorldListFile = "data/world/worlds.clt";
// Bounds of the table, from the list file and from a save file alike.
constexpr int32_t kWorldSelectMaxGroups = 256;
constexpr int32_t kWorldSelectMaxWorldsPerGroup = 256;

struct AWorldSelectState {
    std::string m_name;      // world zone name (its folder under "data/world/"); empty for a gap
    int32_t m_group = 0;     // group number
    int32_t m_index = 0;     // number within the group
    int32_t m_finished = 0;  // 1 once the world's progress was reported
    int32_t m_reserved1 = 0; // stored, always 0
    int32_t m_explored = 0;  // 1 when every room had been visited at the report
    int32_t m_reserved2[3] = {0, 0, 0};

    bool operator==(const AWorldSelectState&) const = default;
};

struct AWorldSelectGroup {
    int32_t m_id = 0; // the group number; 0 for a gap that no block filled
    std::vector<AWorldSelectState> m_states; // world w is element w - 1

    bool operator==(const AWorldSelectGroup&) const = default;
};

class AWorldSelect {
public:
    // Empties the table and reads the game's list file; an unreadable file leaves
    // the table empty after one error line.
    void load();
    // The same from another list file (tests, tools).
    void loadFile(const std::string& path);
    // The same over a list file's bytes.
    void loadFromMemory(const std::string& text, const std::string& sourceName);
    // Frees every group and entry.
    void clear();

    // Writes the save file's record. True when the stream has not failed.
    bool write(DeflateWriter& out) const;
    // Empties the table and reads the record. False for a failed stream and for
    // a damaged record: more groups or worlds than the bounds, a name longer
    // than a save name or one that could not be a zone's folder. The table may
    // then hold part of the record.
    bool read(InflateReader& in);

    int32_t m_currentGroup = 0; // group of the world entered last
    int32_t m_currentIndex = 0; // its index in the group
    std::vector<AWorldSelectGroup> m_groups; // group n is element n - 1

private:
    void addBlocks(const XKKeyValueBlockList& blocks, const std::string& sourceName);
};
