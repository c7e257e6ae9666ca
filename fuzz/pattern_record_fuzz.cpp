// Fuzzes the readers of the ground patterns' scene-cache records (stones, destroy and
// water patterns) from memory: the input's first byte picks the class, the next bytes
// (as many as the record holds, fewer make a short record) are the record, and the
// rest, split at line feeds and zero bytes, is the scene's string table. Whatever the
// bytes, a record is either refused or restores a pattern whose figure holds only
// finite nodes and edges between them, which links its objects again after the load
// and writes a record that reads back to the same figure and flags.
#include "fuzz/fuzz_input_file.h"
#include "objects/object_classes.h"
#include "patterns/pattern_destroy.h"
#include "patterns/pattern_stones.h"
#include "patterns/pattern_water.h"
#include "render/resource_mgr.h"
#include "streaming/scene_string_table.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

void checkFigure(const APattern& pattern)
{
    for (const APatternNode& node : pattern.m_nodes)
        fuzzCheck(std::isfinite(node.x) && std::isfinite(node.y));
    for (const APatternEdge& edge : pattern.m_edges) {
        fuzzCheck(edge.startIndex >= 0 && static_cast<size_t>(edge.startIndex) < pattern.m_nodes.size());
        fuzzCheck(edge.endIndex >= 0 && static_cast<size_t>(edge.endIndex) < pattern.m_nodes.size());
    }
}

// The steps a restored pattern takes on its first update that read the figure.
void afterLoad(APatternDestroy& pattern)
{
    pattern.linkObjects();
    fuzzCheck(pattern.m_groups.size() == pattern.m_edges.size());
}

void afterLoad(APatternStones& pattern)
{
    pattern.buildNodes(false);
}

void afterLoad(APatternWater& pattern)
{
    pattern.claimFlowers();
}

template <typename T>
void readAndWrite(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    const auto object = std::make_unique<T>();
    const bool read = object->deserialize(record, strings);
    fuzzCheck(!read || record.size() >= kPatternRecordSize);
    if (!read)
        return;
    checkFigure(*object);
    afterLoad(*object);

    ASceneStringTable written;
    std::vector<uint8_t> again(kPatternRecordSize);
    fuzzCheck(object->serialize(again, written));
    const auto copy = std::make_unique<T>();
    fuzzCheck(copy->deserialize(again, written));
    fuzzCheck(copy->m_nodes.size() == object->m_nodes.size() && copy->m_edges.size() == object->m_edges.size());
    fuzzCheck(copy->m_solved == object->m_solved && copy->m_finished == object->m_finished);
    fuzzCheck(copy->m_actionName == object->m_actionName && copy->m_difficulty == object->m_difficulty);
}

using Reader = void (*)(std::span<const uint8_t>, const ASceneStringTable&);

constexpr Reader kReaders[] = {
    readAndWrite<APatternStones>,
    readAndWrite<APatternDestroy>,
    readAndWrite<APatternWater>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The restored patterns load their palette and particles through the resource manager.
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
    const Reader read = kReaders[data[0] % std::size(kReaders)];
    const size_t available = size - 1;
    const size_t taken = available < kPatternRecordSize ? available : kPatternRecordSize;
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
    read(record, strings);
    return 0;
}
