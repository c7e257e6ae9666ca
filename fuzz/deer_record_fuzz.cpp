// Fuzzes the deer's record reader from memory: the input's first 88 bytes are the
// record (the animal head, the graphics folder, the speed factor and the path; fewer
// make a short record) and the rest, split at line feeds and zero bytes, the scene's
// string table. Whatever the bytes, a record is either refused or restores a grazing
// deer with a speed factor in its range and a graphics folder, which writes a record
// of its own again.
#include "creatures/deer.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/object_record_input.h"

#include <cmath>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Colour tables and animations named in records are looked up through the
    FuzzedObjectRecord input;
    readObjectRecordInput(data, size, kDeerRecordSize, input);
    const std::span<const uint8_t> record = input.record;
    const ASceneStringTable& strings = input.strings;

    ADeer deer;
    const bool read = deer.deserialize(record, strings);
    fuzzCheck(!read || input.whole);
    if (!read)
        return 0;
    fuzzCheck(std::isfinite(deer.m_speedFactor) && deer.m_speedFactor >= 0.05f && deer.m_speedFactor <= 2.0f);
    fuzzCheck(!deer.m_graphicsFolder.empty());
    fuzzCheck(deer.m_typeId == kTypeIdDeer);
    fuzzCheck(deer.isInState(DeerState::kRest)); // without a scene there is no path to walk
    fuzzCheck(deer.m_rider == nullptr);
    ASceneStringTable written;
    std::vector<uint8_t> again(kDeerRecordSize);
    fuzzCheck(deer.serialize(again, written));
    return 0;
}
