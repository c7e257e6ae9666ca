// Fuzzes the readers of the scenery classes' scene-cache records from memory: the
// input's first byte picks the class, the next bytes (as many as the class's record
// holds, fewer make a short record) are the record, and the rest, split at line
// feeds and zero bytes, is the scene's string table. Whatever the bytes, a record
// is either refused or restores an object that writes a record of its own again.
#include "fuzz/fuzz_input_file.h"
#include "objects/object_classes.h"
#include "render/resource_mgr.h"
#include "scenery/bush.h"
#include "scenery/bush_jump.h"
#include "scenery/bush_sparse.h"
#include "scenery/bush_teleport.h"
#include "scenery/grass.h"
#include "scenery/ground_object.h"
#include "scenery/ormbunke.h"
#include "scenery/ormbunke_jump.h"
#include "scenery/ormbunke_pattern.h"
#include "scenery/rock.h"
#include "scenery/rock_jump.h"
#include "scenery/rock_square.h"
#include "scenery/stone.h"
#include "scenery/stone_pattern.h"
#include "scenery/tree.h"
#include "scenery/tree2.h"
#include "scenery/tree2_danger.h"
#include "streaming/scene_string_table.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

uint32_t recordSizeOf(int32_t classId)
{
    return findObjectClass(classId)->recordSize;
}

// Reads the record into a fresh object of the class and, when it was accepted,
// writes the object's record again.
template <typename T>
void readAndWrite(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    const uint32_t size = recordSizeOf(T::kClassId);
    const auto object = std::make_unique<T>();
    const bool read = object->deserialize(record, strings);
    fuzzCheck(!read || record.size() >= size);
    if (!read)
        return;
    for (const float value : {object->m_position.x, object->m_position.y, object->m_position.z})
        fuzzCheck(std::isfinite(value));
    ASceneStringTable written;
    std::vector<uint8_t> again(size);
    fuzzCheck(object->serialize(again, written));
}

using Reader = void (*)(std::span<const uint8_t>, const ASceneStringTable&);
struct ClassReader {
    int32_t classId;
    Reader read;
};

constexpr ClassReader kReaders[] = {
    {ATree::kClassId, readAndWrite<ATree>},
    {ATree2::kClassId, readAndWrite<ATree2>},
    {ATree2Danger::kClassId, readAndWrite<ATree2Danger>},
    {ABush::kClassId, readAndWrite<ABush>},
    {ABushJump::kClassId, readAndWrite<ABushJump>},
    {ABushSparse::kClassId, readAndWrite<ABushSparse>},
    {ABushTeleport::kClassId, readAndWrite<ABushTeleport>},
    {AOrmbunke::kClassId, readAndWrite<AOrmbunke>},
    {AOrmbunkePattern::kClassId, readAndWrite<AOrmbunkePattern>},
    {AOrmbunkeJump::kClassId, readAndWrite<AOrmbunkeJump>},
    {AGroundObject::kClassId, readAndWrite<AGroundObject>},
    {AGrass::kClassId, readAndWrite<AGrass>},
    {ARock::kClassId, readAndWrite<ARock>},
    {ARockJump::kClassId, readAndWrite<ARockJump>},
    {ARockSquare::kClassId, readAndWrite<ARockSquare>},
    {AStone::kClassId, readAndWrite<AStone>},
    {AStonePattern::kClassId, readAndWrite<AStonePattern>},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Names in records are looked up through the resource manager (under data/).
    static const bool ready = [] {
        XKResourceMgr& resources = XKResourceMgr::create();
        const char* layers[] = {"main_char", "static", "ground", "water", "map", "gui"};
        for (int i = 0; i < 6; ++i)
            resources.defineLayer(layers[i], i + 1);
        return true;
    }();
    fuzzCheck(ready);
    if (size == 0)
        return 0;
    const ClassReader& reader = kReaders[data[0] % std::size(kReaders)];
    const uint32_t recordSize = recordSizeOf(reader.classId);
    const size_t available = size - 1;
    const size_t taken = available < recordSize ? available : recordSize;
    const std::span<const uint8_t> record(data + 1, taken);
    ASceneStringTable strings;
    std::string piece;
    for (size_t i = 1 + taken; i <= size; ++i) {
        if (i == size || data[i] == '\n' || data[i] == '\0') {
            strings.getIndex(piece);
            piece.clear();
        } else {
            piece.push_back(static_cast<char>(data[i]));
        }
    }
    reader.read(record, strings);
    return 0;
}
