// Fuzzes the pattern layout reader (".ptr") from memory: whatever the bytes, nothing
// crashes, the counts and names stay within their bounds, every path index names a
// location (or is 0 in a layout without locations), every coordinate is a finite
// number within the bound, and the box holds the origin and every location.
#include "fuzz/fuzz_input_file.h"
#include "patterns/pattern_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    APatternLayout layout;
    layout.loadFromMemory(fuzzText(data, size), "fuzz.ptr");
    const size_t count = layout.getLocationCount();
    fuzzCheck(count <= kMaxLayoutLocations);
    fuzzCheck(layout.getPaths().size() <= kMaxLayoutPaths);
    fuzzCheck(layout.m_minX <= 0.0f && layout.m_minY <= 0.0f && layout.m_maxX >= 0.0f && layout.m_maxY >= 0.0f);
    for (size_t i = 0; i < count; ++i) {
        const APatternLocation& location = layout.getLocations()[i];
        fuzzCheck(location.index == static_cast<int32_t>(i));
        fuzzCheck(location.name.size() <= kMaxLayoutNameBytes);
        fuzzCheck(std::isfinite(location.x) && std::fabs(location.x) <= kMaxLayoutCoordinate);
        fuzzCheck(std::isfinite(location.y) && std::fabs(location.y) <= kMaxLayoutCoordinate);
        fuzzCheck(location.x >= layout.m_minX && location.x <= layout.m_maxX);
        fuzzCheck(location.y >= layout.m_minY && location.y <= layout.m_maxY);
    }
    for (const APatternPath& path : layout.getPaths()) {
        fuzzCheck(path.s.size() <= kMaxLayoutNameBytes && path.e.size() <= kMaxLayoutNameBytes);
        fuzzCheck(path.startIndex >= 0 && path.endIndex >= 0);
        fuzzCheck(static_cast<size_t>(path.startIndex) < count || path.startIndex == 0);
        fuzzCheck(static_cast<size_t>(path.endIndex) < count || path.endIndex == 0);
    }
    return 0;
}
