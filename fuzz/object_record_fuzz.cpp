// Fuzzes the reader of a scene-cache record head (the 52 bytes every object record
// begins with) from memory: the input's first 52 bytes are the record (fewer make a
// short record) and the rest, split at line feeds and zero bytes, the scene's string
// table. Whatever the bytes, a record is either refused or restores an object whose
// position and box are finite and consistent, and which writes the same bytes back.
#include "fuzz/fuzz_input_file.h"
#include "objects/game_object.h"
#include "streaming/scene_string_table.h"

#include <cstring>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t recordSize = size < kObjectRecordHeadSize ? size : kObjectRecordHeadSize;
    const std::span<const uint8_t> record(data, recordSize);
    ASceneStringTable strings;
    std::string piece;
    for (size_t i = recordSize; i <= size; ++i) {
        if (i == size || data[i] == '\n' || data[i] == '\0') {
            strings.getIndex(piece);
            piece.clear();
        } else {
            piece.push_back(static_cast<char>(data[i]));
        }
    }

    AGameObject object;
    const bool read = object.deserializeBody(record) && object.deserializeBase(record, strings);
    fuzzCheck(!read || recordSize == kObjectRecordHeadSize);
    for (const float value : {object.m_position.x, object.m_position.y, object.m_position.z, object.m_aabbRadius,
             object.m_body.radius, object.m_box.minX, object.m_box.maxY})
        fuzzCheck(std::isfinite(value));
    if (!read)
        return 0;
    fuzzCheck(object.m_box.minX == object.m_position.x - object.m_aabbRadius);
    fuzzCheck(object.m_body.x == object.m_position.x && object.m_body.z == object.m_position.z);

    std::vector<uint8_t> again(kObjectRecordHeadSize);
    fuzzCheck(object.serializeBody(again) && object.serializeBase(again, strings));
    fuzzCheck(std::memcmp(again.data(), data, kObjectRecordHeadSize) == 0);
    return 0;
}
