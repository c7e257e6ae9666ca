// Fuzzes the wolf's scene-cache reader from memory: the input's first 80 bytes are a
// wolf's record (fewer make a short record) and the rest, split at line feeds and
// zero bytes, the scene's string table. Whatever the bytes, the game's reader (the
// serializer registry's) makes no wolf at all of a record whose stored flags say
// removed; the wolf's own restoring either refuses a record or restores a wolf with
// a speed factor in its range that is asleep, a clone flagged removed and dead for
// the reader to drop, or flagged removed because its record was; a restored wolf
// that stays writes a record again.
#include "creatures/creature_codes.h"
#include "creatures/wolf.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/object_record_input.h"
#include "streaming/serializer_registry.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ASerializerRegistry& registry = ASerializerRegistry::get();
    static const ASceneDeserializer* reader = registry.findDeserializer(AWolf::kClassId);
    fuzzCheck(reader != nullptr);
    FuzzedObjectRecord input;
    readObjectRecordInput(data, size, kWolfRecordSize, input);
    const std::span<const uint8_t> record = input.record;
    const ASceneStringTable& strings = input.strings;
    uint32_t storedFlags = 0;
    if (record.size() >= kObjectRecordBodySize)
        std::memcpy(&storedFlags, record.data() + kObjectRecordBodySize - sizeof(storedFlags), sizeof(storedFlags));
    const bool storedRemoved = (storedFlags & kObjectFlagRemoved) != 0;

    if (input.whole) {
        const std::unique_ptr<AGameObject> made(reader->createNext(record, strings, nullptr));
        fuzzCheck(made == nullptr || (!storedRemoved && (made->m_flags & kObjectFlagRemoved) == 0));
    }

    AWolf wolf;
    const bool read = wolf.deserialize(record, strings);
    fuzzCheck(!read || input.whole);
    if (!read)
        return 0;
    fuzzCheck(std::isfinite(wolf.m_sizeFactor) && wolf.m_sizeFactor >= kWolfSizeFactorMin &&
        wolf.m_sizeFactor <= kWolfSizeFactorMax);
    fuzzCheck(wolf.m_typeId == AWolf::kTypeId);
    if ((wolf.m_flags & kObjectFlagRemoved) != 0) {
        fuzzCheck(storedRemoved || wolf.m_states.isInState(CreatureState::kDead));
        return 0;
    }
    fuzzCheck(!storedRemoved);
    fuzzCheck(wolf.m_states.isInState(WolfState::kSleep));
    ASceneStringTable written;
    std::vector<uint8_t> again(kWolfRecordSize);
    fuzzCheck(wolf.serialize(again, written));
    return 0;
}
