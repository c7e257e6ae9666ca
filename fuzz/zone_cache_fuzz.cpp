// Fuzzes the zone cache (".gen") reader from memory. The input is read twice: as a
// cache file as it is, and as the decompressed contents of one (the target
// compresses it first, so that the fuzzer reaches the records). Whatever the bytes,
// nothing crashes; a file that is accepted holds a grid within its bounds, special
// nodes named as such, level paths inside the world data, the zone's own name, and
// it writes back to a file that reads the same.
#include "fuzz/compressed_input.h"
#include "fuzz/fuzz_input_file.h"
#include "worldgen/world_generator.h"

#include <sstream>

namespace {

constexpr const char* kZoneName = "fuzz_zone";

void checkAccepted(const AWorldGenerator& generator)
{
    fuzzCheck(generator.m_name == kZoneName);
    fuzzCheck(generator.m_width >= 0 && generator.m_height >= 0);
    fuzzCheck(generator.m_width <= kMaxGridSide && generator.m_height <= kMaxGridSide);
    fuzzCheck(generator.m_nodes.size() == static_cast<size_t>(generator.m_width) * static_cast<size_t>(generator.m_height));
    for (const AWorldGridNode& node : generator.m_nodes) {
        fuzzCheck(node.m_rotation >= 0 && node.m_rotation <= 3);
        fuzzCheck(node.m_type != kNodeSpecial && node.m_name.empty());
        fuzzCheck(node.m_roomDef.m_levelFile.empty() || node.m_roomDef.m_levelFile.rfind(kWorldDataPath, 0) == 0);
    }
    for (const auto& node : generator.m_specialNodes) {
        fuzzCheck(node->m_type == kNodeSpecial && !node->m_name.empty() && node->m_name[0] == '_');
        fuzzCheck(isPlainWorldName(node->m_name));
    }
    for (const std::string& name : generator.m_worldColors)
        fuzzCheck(name.empty() || isPlainWorldName(name));
    for (const AGridCell& cell : generator.m_keyCells)
        fuzzCheck(generator.getGridNodeSafe(cell.x, cell.y) != nullptr);

    std::string bytes;
    fuzzCheck(generator.serializeToBytes(bytes));
    AWorldGenerator again;
    again.setName(kZoneName);
    fuzzCheck(again.deserializeFromBytes(bytes, "again.gen"));
    std::string bytesAgain;
    fuzzCheck(again.serializeToBytes(bytesAgain));
    fuzzCheck(bytesAgain == bytes);
}

void readOnce(const std::string& file)
{
    AWorldGenerator generator;
    generator.setName(kZoneName);
    if (generator.deserializeFromBytes(file, "fuzz.gen"))
        checkAccepted(generator);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    readAsIsAndCompressed(data, size, readOnce);
    return 0;
}
