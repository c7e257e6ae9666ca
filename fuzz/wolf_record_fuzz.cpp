// Fuzzes the wolf's scene-cache reader from memory: the input's first 80 bytes are a
// wolf's record (fewer make a short record) and the rest, split at line feeds and
// zero bytes, the scene's string table. Whatever the bytes, a record is either
// refused or restores a wolf asleep with a speed factor in its range, or a clone
// flagged removed for the reader to drop; a restored wolf writes a record again.
#include "creatures/creature_codes.h"
#include "creatures/wolf.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/object_record_input.h"

#include <cmath>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedObjectRecord input;
    readObjectRecordInput(data, size, kWolfRecordSize, input);
    const std::span<const uint8_t> record = input.record;
    const ASceneStringTable& strings = input.strings;

    AWolf wolf;
    const bool read = wolf.deserialize(record, strings);
    fuzzCheck(!read || input.whole);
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
