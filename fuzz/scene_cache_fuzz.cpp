// Fuzzes the scene cache reader from memory: whatever the bytes (the fuzzer works on
// the inflated content, which the target compresses), nothing crashes or reads past
// a record, and a segment that is accepted writes a cache that reads back with the
// same ground (stored in the cache whole: samples and decals).
#include "core/deflate_writer.h"
#include "core/service.h"
#include "fuzz/fuzz_input_file.h"
#include "objects/object_desc_manager.h"
#include "segment/world_segment.h"
#include "streaming/scene_cache.h"
#include "streaming/serializer_registry.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string compressed(const uint8_t* data, size_t size)
{
    std::ostringstream out(std::ios::binary);
    {
        DeflateWriter writer(out);
        writer.compressBuffer(data, size);
        writer.finish();
    }
    return std::move(out).str();
}

template <typename T>
bool sameItems(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

bool sameGround(const AWorldSegment& a, const AWorldSegment& b)
{
    if (a.m_groundGrids.size() != b.m_groundGrids.size())
        return false;
    for (size_t i = 0; i < a.m_groundGrids.size(); ++i) {
        const AGroundGrid& x = *a.m_groundGrids[i];
        const AGroundGrid& y = *b.m_groundGrids[i];
        const size_t samples = static_cast<size_t>(x.getWidth()) * static_cast<size_t>(x.getHeight());
        if (x.getWidth() != y.getWidth() || x.getHeight() != y.getHeight()
            || (samples > 0 && std::memcmp(x.samples(), y.samples(), samples * sizeof(AGroundPoint)) != 0)
            || !sameItems(x.m_groundDecals, y.m_groundDecals) || !sameItems(x.m_slopeDecals, y.m_slopeDecals)
            || !sameItems(x.m_overlayDecals, y.m_overlayDecals) || x.m_cliffDecals != y.m_cliffDecals)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static AObjectDescManager* descriptors = &AObjectDescManager::create();
    static const ASerializerRegistry& registry = ASerializerRegistry::get();
    (void)descriptors;
    // The raw bytes as a file (mostly refused as not zlib), then as inflated content.
    const std::string raw(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<AWorldSegment> direct(deserializeWSFromBytes(raw, "zone", ".0.0", "fuzz.lvl", "fuzz", &registry));
    std::unique_ptr<AWorldSegment> segment(
        deserializeWSFromBytes(compressed(data, size), "zone", ".0.0", "fuzz.lvl", "fuzz", &registry));
    // A segment with ground cells (every scene of the game has them) must read back.
    if (segment != nullptr && segment->m_voronoiGraph.getCellCount() > 0) {
        std::string bytes;
        fuzzCheck(serializeWSToBytes(*segment, bytes, &registry));
        std::unique_ptr<AWorldSegment> again(
            deserializeWSFromBytes(bytes, "zone", ".0.0", "fuzz.lvl", "again", &registry));
        fuzzCheck(again != nullptr);
        fuzzCheck(sameGround(*segment, *again));
    }
    return 0;
}
