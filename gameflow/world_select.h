// The world-select table: the game's worlds in numbered groups, read from
// "data/world/worlds.clt" and kept per save slot with each world's finished and
// explored flags: which world lies behind a world-select sphere, whether a world is
// finished, whether every world was explored, and the progression ("Start",
// "Complete") and design events of world progress.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AWorldGenerator;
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

// Worlds that never count as finished or explored and send their own design events:
// a name containing "vision", and "world_select" and "world_mainmenu".
bool isSpecialWorld(const std::string& name);

// Room node types that count for exploring a world (start, normal, minor, major and
// special rooms).
constexpr int32_t kWorldSelectFirstRoomType = 4;
constexpr int32_t kWorldSelectLastRoomType = 256;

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

    // Takes in the progress of a stored table (a save file's) by the worlds' names:
    // this table (the list file's) keeps its worlds and places, each with the
    // finished and explored flags the stored table gives a world of that name (0
    // when it has none); stored worlds that this table does not name are left out.
    // The current world stays the stored one, at its place in this table when this
    // table names it. An empty table (no list file) takes the stored one whole.
    void adoptStoredProgress(const AWorldSelect& stored);

    // The first entry, in group and then entry order, of exactly that name; null when none.
    AWorldSelectState* findWorldSelectState(const std::string& name);
    const AWorldSelectState* findWorldSelectState(const std::string& name) const;
    // The name of the entry at (group, index), empty when none.
    std::string getEntryName(int32_t group, int32_t index) const;
    // Whether the entry at (group, index) is finished; false when none.
    bool isEntryComplete(int32_t group, int32_t index) const;
    // Every entry of a world that is not special is explored (true for an empty table).
    bool allWorldsComplete() const;

    // The player took the world's last sphere exit: the entry is finished, explored
    // when every room of the grid was visited, and the progress events are queued.
    void reportWorldProgress(const std::string& name, const AWorldGenerator& grid);
    // The same from the grid's counts: rooms, visited rooms, and whether it has rows.
    void reportWorldProgressCounts(const std::string& name, int32_t rooms, int32_t visited, bool hasRows);
    // The player arrived in a scene of the world: "Start" when it is a new place and
    // the world becomes the current one.
    void onWorldEntered(const std::string& name);

    int32_t m_currentGroup = 0; // group of the world entered last
    int32_t m_currentIndex = 0; // its index in the group
    std::vector<AWorldSelectGroup> m_groups; // group n is element n - 1

    bool operator==(const AWorldSelect&) const = default;

private:
    void addBlocks(const XKKeyValueBlockList& blocks, const std::string& sourceName);
};
