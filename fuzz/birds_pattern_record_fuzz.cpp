// Fuzzes the record readers of the birds pattern and its nodes, from memory: the
// input's first 68 bytes are a node's record (the object head, the pattern's name,
// the last message, the bird's and the bush's names; fewer make a short record), its
// first 64 bytes at the same time a pattern's (the head, the action, the activation
// and hand-over flags, the node count and the progress), and the rest, split at line
// feeds and zero bytes, the scene's string table. Both are read without a scene:
// whatever the bytes, each record is either refused or restores an object of known
// state that writes a record of its own again.
#include "fuzz/fuzz_input_file.h"
#include "fuzz/object_record_input.h"
#include "patterns/pattern_birds.h"
#include "patterns/pattern_birds_node.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedObjectRecord input;
    readObjectRecordInput(data, size, kPatternBirdsNodeRecordSize, input);
    const ASceneStringTable& strings = input.strings;

    APatternBirdsNode node;
    const bool nodeRead = node.deserialize(input.record, strings);
    fuzzCheck(!nodeRead || input.whole);
    if (nodeRead) {
        using namespace PatternBirdsRules;
        fuzzCheck(node.m_lastMessage == 0 || node.m_lastMessage == kTookOff || node.m_lastMessage == kLanded ||
            node.m_lastMessage == kActivated);
        fuzzCheck(node.m_pendingRelink && node.m_bird == nullptr && node.m_sitObject == nullptr);
        ASceneStringTable written;
        std::vector<uint8_t> again(kPatternBirdsNodeRecordSize);
        fuzzCheck(node.serialize(again, written));
    }

    const std::span<const uint8_t> patternRecord =
        input.record.subspan(0, std::min<size_t>(input.record.size(), kPatternBirdsRecordSize));
    APatternBirds pattern;
    const bool patternRead = pattern.deserialize(patternRecord, strings);
    fuzzCheck(!patternRead || patternRecord.size() == kPatternBirdsRecordSize);
    if (patternRead) {
        fuzzCheck(std::isfinite(pattern.m_progress) && pattern.m_progress >= 0.0f);
        fuzzCheck(pattern.m_nodes.empty() && pattern.m_savedNodeCount <= 1024);
        ASceneStringTable written;
        std::vector<uint8_t> again(kPatternBirdsRecordSize);
        fuzzCheck(pattern.serialize(again, written));
    }
    return 0;
}
