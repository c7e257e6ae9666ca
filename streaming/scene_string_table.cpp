// The string table of a scene cache file (see scene_string_table.h).
#include "streaming/scene_string_table.h"

#include "core/deflate_writer.h"
#include "core/inflate_reader.h"
#include "core/log.h"

// Both the vector and the map are seeded, so getIndex("") returns 0 without appending.
ASceneStringTable::ASceneStringTable()
{
    m_strings.emplace_back();
    m_indices.emplace(std::string(), 0u);
}

uint32_t ASceneStringTable::getIndex(const std::string& text)
{
    const auto found = m_indices.find(text);
    if (found != m_indices.end())
        return found->second;
    // The next index is the count before appending: in a table holding only "", "rock" gets 1 and
    // "tree" then gets 2.
    const uint32_t index = static_cast<uint32_t>(m_strings.size());
    m_strings.push_back(text);
    m_indices.emplace(text, index);
    return index;
}

const std::string* ASceneStringTable::getString(uint32_t index) const
{
    // Indices come from files, so anything past the end yields null instead of reading out of
    // range.
    return index < m_strings.size() ? &m_strings[index] : nullptr;
}

// An empty list still gets "" at index 0. emplace keeps an existing key, so a duplicate string
// maps to its first position.
void ASceneStringTable::assign(std::vector<std::string> strings)
{
    m_strings = std::move(strings);
    if (m_strings.empty())
        m_strings.emplace_back();
    m_indices.clear();
    for (size_t i = 0; i < m_strings.size(); ++i)
        m_indices.emplace(m_strings[i], static_cast<uint32_t>(i));
}

// The count written includes index 0, so the reader rebuilds the same positions. A table holding
// "" and "rock" writes count 2.
bool writeStringChunk(const ASceneStringTable& table, uint32_t ownerWord, DeflateWriter& stream)
{
    stream.compressBuffer("STRI", 4);
    stream.writeValue(ownerWord);
    stream.writeValue(static_cast<uint32_t>(table.size()));
    stream.writeValue(uint32_t{0});
    for (const std::string& text : table.strings())
        stream.writeString(text);
    return !stream.hasFailed();
}

bool readStringChunkHead(InflateReader& stream, uint32_t& owner, uint32_t& count)
{
    uint32_t reserved = 0;
    if (!stream.readValue(owner) || !stream.readValue(count) || !stream.readValue(reserved))
        return false;
    // Checked before any string is read, so a damaged count is refused at once.
    if (count > kMaxSceneStrings) {
        logError("Damaged string table: %u strings\n", count);
        return false;
    }
    return true;
}

bool readStringChunkStrings(ASceneStringTable& table, InflateReader& stream, uint32_t count)
{
    // Emptied first, so a read that fails partway leaves only index 0 behind.
    table.assign({});
    // The list grows only as strings arrive: a damaged count claims no memory.
    std::vector<std::string> strings;
    for (uint32_t i = 0; i < count; ++i) {
        std::string text;
        if (!stream.readString(text))
            return false;
        strings.push_back(std::move(text));
    }
    table.assign(std::move(strings));
    return true;
}

bool readStringChunk(ASceneStringTable& table, InflateReader& stream)
{
    // The table is cleared even when the head itself fails to read.
    table.assign({});
    uint32_t owner = 0;
    uint32_t count = 0;
    return readStringChunkHead(stream, owner, count) && readStringChunkStrings(table, stream, count);
}
