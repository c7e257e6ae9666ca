// Fuzzes the snake's scene-cache reader from memory: the input's first 76 bytes are a
// snake's record (fewer make a short record) and the rest, split at line feeds and
// zero bytes, the scene's string table. Whatever the bytes, a record is either
// refused or restores a walking snake of its own type with a finite scale; a restored
// snake writes a record again whose home-bound byte is 0 or 1.
#include "creatures/snake.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/object_record_input.h"

#include <cmath>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedObjectRecord input;
    readObjectRecordInput(data, size, kSnakeRecordSize, input);
    const std::span<const uint8_t> record = input.record;
    const ASceneStringTable& strings = input.strings;

    ASnake snake;
    const bool read = snake.deserialize(record, strings);
    fuzzCheck(!read || input.whole);
    if (!read)
        return 0;
    fuzzCheck(snake.m_typeId == ASnake::kTypeId);
    fuzzCheck(std::isfinite(snake.m_scale));
    fuzzCheck(snake.m_states.isInState(SnakeState::kWalk));
    ASceneStringTable written;
    std::vector<uint8_t> again(kSnakeRecordSize);
    fuzzCheck(snake.serialize(again, written));
    fuzzCheck(again[kSnakeRecordHomeBound] == (snake.m_homeBound ? 1 : 0));
    return 0;
}
