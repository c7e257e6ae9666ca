// Fuzzes the turtle's record reader, from memory: the input's first 80 bytes are the
// record (the animal head, then the path's name and its two indexes; fewer make a
// short record) and the rest, split at line feeds and zero bytes, the scene's string
// table. The turtle is read without a scene, as the world loader reads it before it
// joins one: whatever the bytes, the record is either refused or restores a turtle
// that walks with a shell of its own, and writes a record of its own again.
#include "creatures/turtle.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/object_record_input.h"

#include <cmath>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedObjectRecord input;
    readObjectRecordInput(data, size, kTurtleRecordSize, input);
    const std::span<const uint8_t> record = input.record;
    const ASceneStringTable& strings = input.strings;

    ATurtle turtle;
    const bool read = turtle.deserialize(record, strings);
    fuzzCheck(!read || input.whole);
    if (!read)
        return 0;
    fuzzCheck(turtle.m_states.isInState(TurtleState::kWalk));
    fuzzCheck(turtle.m_shell != nullptr && turtle.m_shell->m_turtle == &turtle);
    fuzzCheck(std::isfinite(turtle.m_heading) && turtle.m_scale > 0.0f);
    fuzzCheck(turtle.m_pathCursor.m_path == nullptr);
    ASceneStringTable written;
    std::vector<uint8_t> again(kTurtleRecordSize);
    fuzzCheck(turtle.serialize(again, written));
    return 0;
}
