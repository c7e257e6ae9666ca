// The world-select table's list file and save record (see world_select.h).
#include "gameflow/world_select.h"

#include "core/deflate_writer.h"
#include "core/inflate_reader.h"
#include "core/key_value_block_list.h"
#include "core/log.h"
#include "core/paths.h"
#include "platform/analytics.h"
#include "streaming/save_slot_io.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_grid_node.h"

#include <cstdio>

namespace {

// An empty name is allowed for the gaps that addBlocks leaves when it grows the table.
bool isStoredWorldName(const std::string& name)
{
    return name.empty() || isSafeZoneName(name);
}

// A group or world number of the list file: 1 up to the bound.
bool readNumber(const XKKeyValueMap& block, const char* key, int32_t bound, int32_t& out)
{
    int32_t value = 0;
    // A non-number, 0, a negative value or anything above the bound is rejected.
    if (!parseIntValue(block.getString(key), value) || value < 1 || value > bound)
        return false;
    out = value;
    return true;
}

bool writeState(DeflateWriter& out, const AWorldSelectState& state)
{
    // The field order here must match readState exactly.
    out.writeString(state.m_name);
    for (const int32_t value : {state.m_group, state.m_index, state.m_finished, state.m_reserved1,
             state.m_explored, state.m_reserved2[0], state.m_reserved2[1], state.m_reserved2[2]})
        out.writeValue(value);
    return !out.hasFailed();
}

bool readState(InflateReader& in, AWorldSelectState& state)
{
    // The name is read up to a length bound and must pass the same name check as the list file
    // before it is used.
    if (!readBoundedString(in, state.m_name, kSaveNameMaxBytes) || !isStoredWorldName(state.m_name))
        return false;
    for (int32_t* value : {&state.m_group, &state.m_index, &state.m_finished, &state.m_reserved1,
             &state.m_explored, &state.m_reserved2[0], &state.m_reserved2[1], &state.m_reserved2[2]}) {
        if (!in.readValue(*value))
            return false;
    }
    return true;
}

void designEvent(const std::string& a, const std::string& b, const std::string& c = {})
{
    // Without an analytics instance events are dropped.
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->addDesignEvent(a, b, c);
}

void progressionEvent(const std::string& status, const std::string& a, const std::string& b)
{
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->addProgressionEvent(status, a, b);
}

} // namespace

bool isSpecialWorld(const std::string& name)
{
    // Any name containing "vision", such as "lake_vision_2", counts as special, as do the two menu
    // worlds.
    return name.find("vision") != std::string::npos || name == "world_select" || name == "world_mainmenu";
}

AWorldSelectState* AWorldSelect::findWorldSelectState(const std::string& name)
{
    // The first matching entry in group and list order wins.
    for (AWorldSelectGroup& group : m_groups)
        for (AWorldSelectState& state : group.m_states)
            if (state.m_name == name)
                return &state;
    return nullptr;
}

const AWorldSelectState* AWorldSelect::findWorldSelectState(const std::string& name) const
{
    // The non-const search changes nothing, so it serves the const version as well.
    return const_cast<AWorldSelect*>(this)->findWorldSelectState(name);
}

std::string AWorldSelect::getEntryName(int32_t group, int32_t index) const
{
    for (const AWorldSelectGroup& entries : m_groups) {
        if (entries.m_id != group)
            continue;
        // Both the group's id and the entry's own group must match; an empty string means no such
        // entry.
        for (const AWorldSelectState& state : entries.m_states)
            if (state.m_index == index && state.m_group == group)
                return state.m_name;
    }
    return {};
}

bool AWorldSelect::isEntryComplete(int32_t group, int32_t index) const
{
    for (const AWorldSelectGroup& entries : m_groups) {
        if (entries.m_id != group)
            continue;
        for (const AWorldSelectState& state : entries.m_states)
            if (state.m_index == index && state.m_group == group)
                return state.m_finished == 1;
    }
    return false;
}

bool AWorldSelect::allWorldsComplete() const
{
    // Completion here means every ordinary world is explored, not just finished; an empty table
    // counts as complete.
    for (const AWorldSelectGroup& group : m_groups)
        for (const AWorldSelectState& state : group.m_states)
            if (!isSpecialWorld(state.m_name) && state.m_explored == 0)
                return false;
    return true;
}

void AWorldSelect::reportWorldProgress(const std::string& name, const AWorldGenerator& grid)
{
    int32_t rooms = 0;
    int32_t visited = 0;
    for (int32_t y = 0; y < grid.m_height; ++y)
        for (int32_t x = 0; x < grid.m_width; ++x) {
            const AWorldGridNode* node = grid.getGridNodeSafe(x, y);
            // Only cells whose type lies in the room-type range count, and missing cells are
            // skipped.
            if (node == nullptr || node->getType() < kWorldSelectFirstRoomType
                || node->getType() > kWorldSelectLastRoomType)
                continue;
            ++rooms;
            if (node->m_visited)
                ++visited;
        }
    reportWorldProgressCounts(name, rooms, visited, grid.m_height > 0);
}

void AWorldSelect::reportWorldProgressCounts(const std::string& name, int32_t rooms, int32_t visited, bool hasRows)
{
    // Special worlds only report an event and have no table entry to update.
    if (isSpecialWorld(name)) {
        designEvent("vision_complete", name);
        return;
    }
    AWorldSelectState* state = findWorldSelectState(name);
    if (state == nullptr)
        return;
    state->m_finished = 1;
    // For example 8 rooms with 6 visited report ratio "0.75" and stats "8:6" but stay unexplored;
    // a grid with no rows counts as explored.
    if (!hasRows || visited >= rooms)
        state->m_explored = 1;
    // With no rooms no ratio is reported, which avoids dividing by zero.
    if (rooms > 0) {
        char ratio[32];
        std::snprintf(ratio, sizeof(ratio), "%g", static_cast<double>(visited) / static_cast<double>(rooms));
        designEvent("world_score", name, ratio);
    }
    designEvent("world_stats", name, std::to_string(rooms) + ":" + std::to_string(visited));
    progressionEvent("Complete", std::to_string(state->m_group), name);
}

void AWorldSelect::adoptStoredProgress(const AWorldSelect& stored)
{
    // An empty table simply takes the whole stored copy.
    if (m_groups.empty()) {
        *this = stored;
        return;
    }
    for (AWorldSelectGroup& group : m_groups) {
        for (AWorldSelectState& state : group.m_states) {
            // Progress is matched by name, so a world that moved in the list file keeps its flags;
            // worlds unknown to the stored table start over at 0.
            const AWorldSelectState* kept = state.m_name.empty() ? nullptr : stored.findWorldSelectState(state.m_name);
            state.m_finished = kept != nullptr ? kept->m_finished : 0;
            state.m_explored = kept != nullptr ? kept->m_explored : 0;
        }
    }
    m_currentGroup = stored.m_currentGroup;
    m_currentIndex = stored.m_currentIndex;
    // The stored position is turned into a world name and then into where that world sits now; if
    // the name is not found, the stored numbers stay.
    const std::string current = stored.getEntryName(stored.m_currentGroup, stored.m_currentIndex);
    if (const AWorldSelectState* moved = current.empty() ? nullptr : findWorldSelectState(current)) {
        m_currentGroup = moved->m_group;
        m_currentIndex = moved->m_index;
    }
}

void AWorldSelect::onWorldEntered(const std::string& name)
{
    // The current position is left alone for special worlds.
    if (isSpecialWorld(name)) {
        if (name == "world_mainmenu")
            designEvent("title_menu", "enter");
        else
            designEvent("vision_start", name);
        return;
    }
    const AWorldSelectState* state = findWorldSelectState(name);
    if (state == nullptr) {
        logError("World name is not defined in world select state: %s\n", name.c_str());
        return;
    }
    if (state->m_group != m_currentGroup && state->m_index != m_currentIndex)
        progressionEvent("Start", std::to_string(state->m_group), name);
    m_currentGroup = state->m_group;
    m_currentIndex = state->m_index;
}

void AWorldSelect::load()
{
    loadFile(makeDataPath(kWorldListFile));
}

void AWorldSelect::loadFile(const std::string& path)
{
    // The table is cleared first, so a file that fails to load leaves it empty.
    clear();
    XKKeyValueBlockList blocks;
    if (!blocks.loadFile(path)) {
        logError("Failed to read AWorldSelectState with name '%s'\n", path.c_str());
        return;
    }
    addBlocks(blocks, path);
}

void AWorldSelect::loadFromMemory(const std::string& text, const std::string& sourceName)
{
    clear();
    XKKeyValueBlockList blocks;
    blocks.loadFromMemory(text, sourceName);
    addBlocks(blocks, sourceName);
}

void AWorldSelect::addBlocks(const XKKeyValueBlockList& blocks, const std::string& sourceName)
{
    for (const XKKeyValueMap& block : blocks.blocks()) {
        int32_t group = 0;
        int32_t index = 0;
        const std::string name = block.getString("n");
        // A block without a usable place would corrupt the table, and a name that
        // is no folder name would later reach a path: such blocks are skipped.
        if (!readNumber(block, "c", kWorldSelectMaxGroups, group)
            || !readNumber(block, "w", kWorldSelectMaxWorldsPerGroup, index) || !isStoredWorldName(name)) {
            logError("Invalid world entry in %s (c=%s, w=%s, n=%s), skipped\n", sourceName.c_str(),
                block.getString("c").c_str(), block.getString("w").c_str(), name.c_str());
            continue;
        }
        // Growing to the block's numbers leaves empty-named gaps, for example c=3, w=2 on an empty
        // table gives three groups with group 3 holding two entries, the first a gap; a later
        // block with the same numbers replaces the name.
        if (m_groups.size() < static_cast<size_t>(group))
            m_groups.resize(static_cast<size_t>(group));
        AWorldSelectGroup& entries = m_groups[static_cast<size_t>(group - 1)];
        entries.m_id = group;
        if (entries.m_states.size() < static_cast<size_t>(index))
            entries.m_states.resize(static_cast<size_t>(index));
        AWorldSelectState& state = entries.m_states[static_cast<size_t>(index - 1)];
        state.m_group = group;
        state.m_index = index;
        state.m_name = name;
    }
}

void AWorldSelect::clear()
{
    m_groups.clear();
}

bool AWorldSelect::write(DeflateWriter& out) const
{
    // The format is the group count, then for each group its id, entry count and entries, then the
    // current group and index.
    out.writeValue(static_cast<uint32_t>(m_groups.size()));
    for (const AWorldSelectGroup& group : m_groups) {
        out.writeValue(group.m_id);
        out.writeValue(static_cast<uint32_t>(group.m_states.size()));
        for (const AWorldSelectState& state : group.m_states) {
            // A failed entry stops the write at once.
            if (!writeState(out, state))
                return false;
        }
    }
    out.writeValue(m_currentGroup);
    out.writeValue(m_currentIndex);
    return !out.hasFailed();
}

bool AWorldSelect::read(InflateReader& in)
{
    // On failure the table holds whatever was read up to that point.
    clear();
    uint32_t groupCount = 0;
    if (!in.readValue(groupCount) || groupCount > static_cast<uint32_t>(kWorldSelectMaxGroups))
        return false;
    // Groups and entries grow as they arrive, so a count that the data does not
    // back claims no memory.
    for (uint32_t g = 0; g < groupCount; ++g) {
        AWorldSelectGroup& group = m_groups.emplace_back();
        uint32_t stateCount = 0;
        if (!in.readValue(group.m_id) || !in.readValue(stateCount)
            || stateCount > static_cast<uint32_t>(kWorldSelectMaxWorldsPerGroup))
            return false;
        for (uint32_t s = 0; s < stateCount; ++s) {
            if (!readState(in, group.m_states.emplace_back()))
                return false;
        }
    }
    // The current position is read last, matching write.
    return in.readValue(m_currentGroup) && in.readValue(m_currentIndex) && !in.hasFailed();
}
