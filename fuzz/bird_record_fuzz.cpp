// Fuzzes the bird's record reader, from memory: the input's first 96 bytes are the
// record (the object head, heading, mode, spot, colour table and palette row, scale,
// the path's name and indexes and the home node's name; fewer make a short record)
// and the rest, split at line feeds and zero bytes, the scene's string table. The
// bird is read without a scene, as the world loader reads it before it joins one:
// whatever the bytes, the record is either refused or restores a flying or resting
// bird of a known mode with a finite heading and a scale above 0, which writes a
// record of its own again.
#include "creatures/bird.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/object_record_input.h"

#include <cmath>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedObjectRecord input;
    readObjectRecordInput(data, size, kBirdRecordSize, input);
    const std::span<const uint8_t> record = input.record;
    const ASceneStringTable& strings = input.strings;

    ABird bird;
    const bool read = bird.deserialize(record, strings);
    fuzzCheck(!read || input.whole);
    if (!read)
        return 0;
    const ABirdMode mode = bird.mode();
    fuzzCheck(mode == ABirdMode::kFree || mode == ABirdMode::kPath || mode == ABirdMode::kPattern ||
        mode == ABirdMode::kHostile);
    fuzzCheck(bird.isState(BirdState::kFly) || bird.isState(BirdState::kRest));
    fuzzCheck(std::isfinite(bird.m_heading) && bird.m_scale > 0.0f);
    fuzzCheck(bird.m_pathCursor.m_path == nullptr); // no scene, no path group
    ASceneStringTable written;
    std::vector<uint8_t> again(kBirdRecordSize);
    fuzzCheck(bird.serialize(again, written));
    return 0;
}
