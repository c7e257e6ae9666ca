// Fuzzes the complex pattern's scene-cache reader from memory: the input's first 76
// bytes are the record (fewer make a short record) and the rest, split at line feeds
// and zero bytes, the scene's string table. Whatever the bytes, a record is either
// refused or restores a pattern whose state and paint radius are in range, whose
// saved edges read as edges between existing indices, that writes a record again and
// whose rebuild (with no scene to find its nodes in) keeps a bounded slot per name.
#include "fuzz/fuzz_input_file.h"
#include "fuzz/object_record_input.h"
#include "patterns/complex_pattern.h"

#include <cmath>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedObjectRecord input;
    readObjectRecordInput(data, size, AComplexPattern::kRecordSize, input);
    AComplexPattern pattern;
    const bool read = pattern.deserialize(input.record, input.strings);
    fuzzCheck(!read || input.whole);
    if (!read)
        return 0;
    fuzzCheck(!(pattern.m_simple && pattern.m_complete));
    fuzzCheck(!pattern.m_actionStarted || pattern.m_complete);
    fuzzCheck(std::isfinite(pattern.m_groundRadius) && pattern.m_groundRadius >= 0.0f
        && pattern.m_groundRadius <= ComplexPatternRules::kMaxGroundRadius);
    fuzzCheck(pattern.m_rebuildPending);
    ASceneStringTable written;
    std::vector<uint8_t> again(AComplexPattern::kRecordSize);
    fuzzCheck(pattern.serialize(again, written));
    const std::string edgeText = pattern.m_savedEdgeText;
    pattern.readEdgeText(edgeText);
    fuzzCheck(pattern.m_edges.size() <= ComplexPatternRules::kMaxSavedEdges);
    for (const AComplexPatternEdge& edge : pattern.m_edges)
        fuzzCheck(edge.start >= 0 && edge.end >= 0);
    // The rebuild keeps a slot per saved name (all empty: there is no scene to find
    // them in), bounded, and counts every done edge as drawn.
    pattern.m_savedEdgeText = edgeText;
    pattern.rebuildAfterLoad();
    fuzzCheck(pattern.m_nodes.size() <= ComplexPatternRules::kMaxSavedNodes);
    int32_t done = 0;
    for (const AComplexPatternEdge& edge : pattern.m_edges)
        done += edge.done ? 1 : 0;
    fuzzCheck(pattern.m_edgesDrawn == done);
    fuzzCheck(pattern.undrawableEdges() + done == static_cast<int32_t>(pattern.m_edges.size()));
    return 0;
}
