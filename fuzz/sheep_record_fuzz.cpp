// Fuzzes the sheep's record reader, from memory: the input's first 84 bytes are the
// record (the animal head, then the graphics folder, the path's name and its two
// indexes; fewer make a short record) and the rest, split at line feeds and zero
// bytes, the scene's string table. The sheep is read without a scene, as the world
// loader reads it before it joins one: whatever the bytes, the record is either
// refused or restores a sheep that rests, has a graphics folder inside the data
// folder and its rear body, and writes a record of its own again.
#include "creatures/sheep.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/object_record_input.h"
#include "objects/data_name.h"

#include <cmath>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedObjectRecord input;
    readObjectRecordInput(data, size, kSheepRecordSize, input);
    const std::span<const uint8_t> record = input.record;
    const ASceneStringTable& strings = input.strings;

    ASheep sheep;
    const bool read = sheep.deserialize(record, strings);
    fuzzCheck(!read || input.whole);
    if (!read)
        return 0;
    fuzzCheck(sheep.currentState() == SheepState::kRest);
    fuzzCheck(!sheep.m_graphics.empty() && isConfinedDataName(sheep.m_graphics));
    fuzzCheck(sheep.m_proxy != nullptr && sheep.m_proxy->getOwner() == &sheep);
    fuzzCheck(std::isfinite(sheep.m_heading) && sheep.m_scale > 0.0f);
    ASceneStringTable written;
    std::vector<uint8_t> again(kSheepRecordSize);
    fuzzCheck(sheep.serialize(again, written));
    return 0;
}
