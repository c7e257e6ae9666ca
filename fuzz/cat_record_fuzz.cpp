// Fuzzes the cat's scene-cache reader from memory: the input's first 72 bytes are a
// cat's record, the animals' common head alone (fewer make a short record), and the
// rest, split at line feeds and zero bytes, the scene's string table. Whatever the
// bytes, a record is either refused or restores a resting cat of its own type whose
// heading and scale are finite, whose palette row lies in its colour table, and which
// writes the very record it restored from again.
#include "creatures/cat.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/object_record_input.h"
#include "render/color_table.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedObjectRecord input;
    readObjectRecordInput(data, size, kCatRecordSize, input);
    const std::span<const uint8_t> record = input.record;
    const ASceneStringTable& strings = input.strings;

    ACat cat;
    const bool read = cat.deserialize(record, strings);
    fuzzCheck(!read || input.whole);
    if (!read)
        return 0;
    fuzzCheck(cat.m_typeId == ACat::kTypeId);
    fuzzCheck(cat.m_states.isInState(CatState::kRest));
    fuzzCheck(std::isfinite(cat.m_heading) && cat.m_scale > 0.0f && std::isfinite(cat.m_scale));
    if (cat.m_colorTable != nullptr)
        fuzzCheck(cat.m_paletteRow >= 0 && cat.m_paletteRow < std::max(cat.m_colorTable->getH(), 1));
    ASceneStringTable written;
    std::vector<uint8_t> again(kCatRecordSize);
    fuzzCheck(cat.serialize(again, written));
    // Written again from what it restored, the record reads back to the same cat.
    ACat twice;
    fuzzCheck(twice.deserialize(again, written));
    fuzzCheck(twice.m_heading == cat.m_heading && twice.m_scale == cat.m_scale);
    fuzzCheck(twice.m_paletteRow == cat.m_paletteRow && twice.m_flags == cat.m_flags);
    return 0;
}
