// The input of the object-record fuzz targets: its first bytes are one object's
// record (fewer make a short record) and the rest, split at line feeds and zero
// bytes, the scene's string table the record's names point into.
#pragma once

#include "render/resource_mgr.h"
#include "streaming/scene_string_table.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct FuzzedObjectRecord {
    std::span<const uint8_t> record; // at most the record size
    ASceneStringTable strings;
    bool whole = false;              // the record has its full size
};

// Colour tables and animations named in records are looked up through the resource
// manager, which the fuzz process makes once.
inline void makeRecordLookupServices()
{
    static const bool made = [] {
        XKResourceMgr::create();
        return true;
    }();
    (void)made;
}

inline void readObjectRecordInput(const uint8_t* data, size_t size, size_t recordSize, FuzzedObjectRecord& out)
{
    makeRecordLookupServices();
    const size_t taken = size < recordSize ? size : recordSize;
    out.record = std::span<const uint8_t>(data, taken);
    out.whole = taken == recordSize;
    std::string piece;
    for (size_t i = taken; i <= size; ++i) {
        if (i == size || data[i] == '\n' || data[i] == '\0') {
            out.strings.getIndex(piece);
            piece.clear();
        } else {
            piece.push_back(static_cast<char>(data[i]));
        }
    }
}
