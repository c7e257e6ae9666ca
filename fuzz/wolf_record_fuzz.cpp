// Fuzzes the wolf's scene-cache reader from memory: the input's first 80 bytes are a
// wolf's record (fewer make a short record) and the rest, split at line feeds and
// zero bytes, the scene's string table. Whatever the bytes, a record is either
// refused or restores a wolf asleep with a speed factor in its range, or a clone
// flagged removed for the reader to drop; a restored wolf writes a record again.
#include "creatures/creature_codes.h"
#include "creatures/wolf.h"
#include "fuzz/fuzz_input_file.h"
#include "render/resource_mgr.h"
#include "streaming/scene_string_table.h"

#include <cmath>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Colour tables and animations are looked up through the resource manager.
    static const bool ready = [] {
        XKResourceMgr::create();
        return true;
    }();
    fuzzCheck(ready);
    const size_t taken = size < kWolfRecordSize ? size : kWolfRecordSize;
    const std::span<const uint8_t> record(data, taken);
    ASceneStringTable strings;
    std::string piece;
    for (size_t i = taken; i <= size; ++i) {
        if (i == size || data[i] == '\n' || data[i] == '\0') {
            strings.getIndex(piece);
            piece.clear();
        } else {
            piece.push_back(static_cast<char>(data[i]));
        }
    }

    AWolf wolf;
    const bool read = wolf.deserialize(record, strings);
    fuzzCheck(!read || taken == kWolfRecordSize);
    if (!read)
        return 0;
    fuzzCheck(std::isfinite(wolf.m_sizeFactor) && wolf.m_sizeFactor >= kWolfSizeFactorMin &&
        wolf.m_sizeFactor <= kWolfSizeFactorMax);
    fuzzCheck(wolf.m_typeId == AWolf::kTypeId);
    if ((wolf.m_flags & kObjectFlagRemoved) != 0) {
        fuzzCheck(wolf.m_states.isInState(CreatureState::kDead));
        return 0;
    }
    fuzzCheck(wolf.m_states.isInState(WolfState::kSleep));
    ASceneStringTable written;
    std::vector<uint8_t> again(kWolfRecordSize);
    fuzzCheck(wolf.serialize(again, written));
    return 0;
}
