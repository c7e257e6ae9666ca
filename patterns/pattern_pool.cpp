// The pattern pool (see pattern_pool.h).
#include "patterns/pattern_pool.h"

#include "core/log.h"
#include "core/paths.h"
#include "core/segmented_list.h"

namespace {

void fillSegments(const XKSegmentedList& list, const std::string& sourceName,
    std::array<AObjectPoolSegment, static_cast<size_t>(APatternPoolSegment::kCount)>& segments)
{
    for (size_t i = 0; i < segments.size(); ++i) {
        const char* name = APatternPool::kSegmentNames[i];
        const XKSegmentedList::Entries* lines = list.findSegment(name);
        if (lines == nullptr) {
            logError("Pattern pool config error, need a '%s' segment.\n", name);
            segments[i] = AObjectPoolSegment();
            continue;
        }
        AObjectPoolSegment segment(name, *lines, sourceName);
        // A random list keeps its names in its children until a room resolves it;
        // a pattern would draw a name out of an empty list.
        size_t refused = 0;
        std::erase_if(segment.m_items, [&](const AObjectPoolItem& item) {
            const bool randomList = item.m_isRandomList;
            refused += randomList ? 1 : 0;
            return randomList;
        });
        if (refused > 0) {
            logError("Pattern pool config error, %zu random lists in '%s' left out: %s\n", refused, name,
                sourceName.c_str());
        }
        segments[i] = std::move(segment);
    }
}

} // namespace

void APatternPool::load(const std::string& path)
{
    XKSegmentedList list;
    list.loadFile(makeDataPath(path)); // an unreadable file reads as one without segments
    fillSegments(list, path, m_segments);
}

void APatternPool::loadFromMemory(const std::string& text, const std::string& sourceName)
{
    XKSegmentedList list;
    list.loadFromMemory(text);
    fillSegments(list, sourceName, m_segments);
}

APoolCandidates APatternPool::getCandidates(APatternPoolSegment which) const
{
    APoolCandidates candidates;
    const AObjectPoolSegment& segment = getSegment(which);
    candidates.reserve(segment.m_items.size());
    for (const AObjectPoolItem& item : segment.m_items)
        candidates.push_back(&item);
    return candidates;
}
