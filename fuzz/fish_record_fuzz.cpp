// Fuzzes the fish's record reader, from memory: the input's first 80 bytes are the
// record (the animal head, then the path's name and its two indexes; fewer make a
// short record) and the rest, split at line feeds and zero bytes, the scene's string
// table. The fish is read without a scene, as the world loader reads it before it
// joins one: whatever the bytes, the record is either refused or restores a fish
// that rests, and writes a record of its own again.
#include "creatures/fish.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/object_record_input.h"

#include <cmath>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedObjectRecord input;
    readObjectRecordInput(data, size, kFishRecordSize, input);
    const std::span<const uint8_t> record = input.record;
    const ASceneStringTable& strings = input.strings;

    AFish fish;
    const bool read = fish.deserialize(record, strings);
    fuzzCheck(!read || input.whole);
    if (!read)
        return 0;
    fuzzCheck(fish.m_states.isInState(FishState::kRest));
    fuzzCheck(std::isfinite(fish.m_heading) && fish.m_scale > 0.0f);
    fuzzCheck(fish.m_pathCursor.m_path == nullptr);
    ASceneStringTable written;
    std::vector<uint8_t> again(kFishRecordSize);
    fuzzCheck(fish.serialize(again, written));
    return 0;
}
