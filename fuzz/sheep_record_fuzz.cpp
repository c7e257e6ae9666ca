// Fuzzes the sheep's record reader, from memory: the input's first 84 bytes are the
// record (the animal head, then the graphics folder, the path's name and its two
// indexes; fewer make a short record) and the rest, split at line feeds and zero
// bytes, the scene's string table. The sheep is read without a scene, as the world
// loader reads it before it joins one: whatever the bytes, the record is either
// refused or restores a sheep that rests, has a graphics folder inside the data
// folder and its rear body, and writes a record of its own again.
#include "creatures/sheep.h"
#include "fuzz/fuzz_input_file.h"
#include "objects/data_name.h"
#include "render/resource_mgr.h"
#include "streaming/scene_string_table.h"

#include <cmath>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        XKResourceMgr::create();
        return true;
    }();
    fuzzCheck(ready);
    const size_t taken = size < kSheepRecordSize ? size : kSheepRecordSize;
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

    ASheep sheep;
    const bool read = sheep.deserialize(record, strings);
    fuzzCheck(!read || taken == kSheepRecordSize);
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
