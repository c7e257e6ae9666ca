// Fuzzes the world map's cache (".map") reader from memory. The input is read twice:
// as a cache file as it is, and as the decompressed contents of one (the target
// compresses it first, so that the fuzzer reaches the records). Whatever the bytes,
// nothing crashes; a map that is accepted keeps its counts within the reader's
// bounds and its indexes in step with its records, survives layout steps with any
// link targets the file names, and writes back to bytes that read the same.
#include "fuzz/compressed_input.h"
#include "fuzz/fuzz_input_file.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

#include <sstream>

namespace {

constexpr const char* kZoneName = "fuzz_zone";

void checkAccepted(AWorldMap& map)
{
    fuzzCheck(map.getSceneCount() <= static_cast<int32_t>(kMaxMapScenes));
    std::vector<AMapScene*> records;
    for (int32_t i = 0; i < map.getSceneCount(); ++i) {
        AMapScene* scene = map.getMapSceneByIndex(i);
        fuzzCheck(scene != nullptr && scene->m_index == i);
        fuzzCheck(map.findMapScene(scene->m_name) != nullptr);
        fuzzCheck(scene->m_cells.size() <= kMaxMapCells && scene->m_markers.size() <= kMaxMapMarkers);
        fuzzCheck(scene->m_connections.size() <= kMaxMapConnections && scene->m_secrets.size() <= kMaxMapSecrets);
        for (const AMapCell& cell : scene->m_cells)
            fuzzCheck(cell.edges.size() <= kMaxMapCellEdges);
        for (const auto& [id, index] : scene->m_cellIndex)
            fuzzCheck(index >= 0 && static_cast<size_t>(index) < scene->m_cells.size() && scene->m_cells[index].id == id);
        records.push_back(scene);
    }

    std::string bytes;
    fuzzCheck(map.serializeToBytes(bytes));
    AWorldZone zone;
    zone.setName(kZoneName);
    fuzzCheck(zone.m_map->deserializeFromBytes(bytes, "again.map"));
    std::string bytesAgain;
    fuzzCheck(zone.m_map->serializeToBytes(bytesAgain));
    fuzzCheck(bytesAgain == bytes);

    // Hostile link targets and boxes go through the layout without harm.
    map.placeLinkedScenes(records, false);
    map.relaxLayout(1.0f / 60.0f);
    if (!records.empty())
        map.showNearestMarker(kMapKindSphere);
}

void readOnce(const std::string& file)
{
    AWorldZone zone;
    zone.setName(kZoneName);
    if (zone.m_map->deserializeFromBytes(file, "fuzz.map"))
        checkAccepted(*zone.m_map);
    else
        fuzzCheck(zone.m_map->getSceneCount() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    readAsIsAndCompressed(data, size, readOnce);
    return 0;
}
