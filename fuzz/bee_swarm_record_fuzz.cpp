// Fuzzes the bee swarm's scene-cache reader from memory: the input's first 68 bytes are
// a swarm's record (fewer make a short record) and the rest, split at line feeds and
// zero bytes, the scene's string table. Whatever the bytes, a record is either refused
// or restores a resting swarm of 25 to 29 bees with a finite facing and home point; a
// restored swarm writes a record again and takes an update.
#include "creatures/bee_swarm.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/object_record_input.h"

#include <cmath>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedObjectRecord input;
    readObjectRecordInput(data, size, kBeeSwarmRecordSize, input);
    const std::span<const uint8_t> record = input.record;
    const ASceneStringTable& strings = input.strings;

    ABeeSwarm swarm;
    const bool read = swarm.deserialize(record, strings);
    fuzzCheck(!read || input.whole);
    if (!read)
        return 0;
    fuzzCheck(swarm.m_typeId == ABeeSwarm::kTypeId);
    fuzzCheck(std::isfinite(swarm.m_heading) && std::isfinite(swarm.m_home.x) && std::isfinite(swarm.m_home.y));
    fuzzCheck(swarm.bees().size() >= static_cast<size_t>(kBeeSwarmMinBees) &&
        swarm.bees().size() <= static_cast<size_t>(kBeeSwarmMaxBees));
    fuzzCheck(swarm.m_states.isInState(BeeSwarmState::kRest));
    swarm.update(1.0f / 60.0f);
    fuzzCheck(std::isfinite(swarm.m_position.x) && std::isfinite(swarm.m_position.y));
    ASceneStringTable written;
    std::vector<uint8_t> again(kBeeSwarmRecordSize);
    fuzzCheck(swarm.serialize(again, written));
    return 0;
}
