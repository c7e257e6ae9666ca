// Reading and writing the fixed-size scene-cache records of the scenery classes:
// little-endian fields at fixed offsets after the 52-byte common head, and the head
// itself. Records come from files, so every reader checks the record's size first.
#pragma once

#include "core/log.h"
#include "objects/game_object.h"
#include "objects/record_io.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

class ASceneStringTable;

namespace SceneryRecord {

using recordio::load;
using recordio::store;

// The common head (body, flags, name, aabb radius, type id, AGOT), after checking
// that the record holds `size` bytes; false (logged) otherwise. A written record is
// zeroed first, so its padding is always 0.
inline bool writeHead(const AGameObject& object, std::span<uint8_t> record, uint32_t size, ASceneStringTable& strings)
{
    if (record.size() < size) {
        logError("Record of class %d needs %u bytes, got %zu; not written.\n", object.m_classId,
            static_cast<unsigned>(size), record.size());
        return false;
    }
    std::memset(record.data(), 0, size);
    return object.serializeBody(record) && object.serializeBase(record, strings);
}

inline bool readHead(AGameObject& object, std::span<const uint8_t> record, uint32_t size,
    const ASceneStringTable& strings)
{
    if (record.size() < size) {
        logError("Record of class %d needs %u bytes, got %zu; not read.\n", object.m_classId,
            static_cast<unsigned>(size), record.size());
        return false;
    }
    return object.deserializeBody(record) && object.deserializeBase(record, strings);
}

// The text at a string index of the chunk: the empty text for index 0; null, logged,
// for an index past the table and, when it names a resource, for a name that would
// lead out of the data folder.
const std::string* nameAt(const ASceneStringTable& strings, uint32_t index, bool resource);

} // namespace SceneryRecord
