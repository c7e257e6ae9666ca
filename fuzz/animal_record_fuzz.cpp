// Fuzzes the reader of the animals' record head and of the fields species add after
// it, from memory: the input's first 80 bytes are the record of a small species (the
// 72-byte head, an f32 and a u32 string index; fewer make a short record) and the
// rest, split at line feeds and zero bytes, the scene's string table. Whatever the
// bytes, a record is either refused or restores an animal whose heading, spawn point
// and scale are numbers in their ranges, whose palette row lies in its colour table,
// and which writes a record of its own again.
#include "creatures/animal.h"
#include "creatures/animal_record.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/object_record_input.h"
#include "render/color_table.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRecordSize = 80;
constexpr size_t kSpeedOffset = 72;
constexpr size_t kLabelOffset = 76;

class AFuzzedAnimal : public AAnimal {
public:
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
    {
        if (!deserializeHead(record, kRecordSize, strings))
            return false;
        const AAnimalRecordReader in(record, strings, "AFuzzedAnimal");
        m_maxSpeed = in.read<float>(kSpeedOffset, 0.0f, 2000.0f, 300.0f, "cruise speed");
        m_label = in.readName(kLabelOffset, ARecordIndexWidth::k32, true, "label");
        return true;
    }
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
    {
        if (!serializeHead(record, kRecordSize, strings))
            return false;
        AAnimalRecordWriter out(record, strings, "AFuzzedAnimal");
        out.write<float>(kSpeedOffset, m_maxSpeed);
        out.writeName(kLabelOffset, m_label, ARecordIndexWidth::k32);
        return true;
    }
    std::string m_label;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedObjectRecord input;
    readObjectRecordInput(data, size, kRecordSize, input);
    const std::span<const uint8_t> record = input.record;
    const ASceneStringTable& strings = input.strings;

    AFuzzedAnimal animal;
    const bool read = animal.deserialize(record, strings);
    fuzzCheck(!read || input.whole);
    if (!read)
        return 0;
    fuzzCheck(std::isfinite(animal.m_heading) && std::fabs(animal.m_heading) <= 6.3f);
    fuzzCheck(std::isfinite(animal.m_spawnPoint.x) && std::isfinite(animal.m_spawnPoint.y));
    fuzzCheck(animal.m_scale > 0.0f && animal.m_scale <= 100.0f);
    fuzzCheck(animal.m_maxSpeed >= 0.0f && animal.m_maxSpeed <= 2000.0f);
    if (animal.m_colorTable != nullptr)
        fuzzCheck(animal.m_paletteRow >= 0 && animal.m_paletteRow < std::max(animal.m_colorTable->getH(), 1));
    ASceneStringTable written;
    std::vector<uint8_t> again(kRecordSize);
    fuzzCheck(animal.serialize(again, written));
    return 0;
}
