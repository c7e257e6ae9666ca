// Fuzzes the scene cache reader from memory: whatever the bytes (the fuzzer works on
// the inflated content, which the target compresses), nothing crashes or reads past
// a record, and a segment that is accepted writes a cache that reads back.
#include "core/deflate_writer.h"
#include "core/service.h"
#include "fuzz/fuzz_input_file.h"
#include "objects/object_desc_manager.h"
#include "segment/world_segment.h"
#include "streaming/scene_cache.h"
#include "streaming/serializer_registry.h"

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
    }
    return 0;
}
