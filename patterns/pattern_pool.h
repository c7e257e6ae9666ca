// The pattern pool: the object-pool segments from which the patterns draw their
// visible objects, read once from "pattern_base.opl". Its entries are names and
// name lists only: a pattern draws from them as they stand, so a random list (which
// a room's pool resolves per scene) has nothing to draw and is refused when read.
#pragma once

#include "segment/object_pool.h"

#include <array>
#include <cstddef>
#include <string>

constexpr const char* kPatternPoolFile = "data/world/pattern/objectpools/pattern_base.opl";

// The seven segments, in file order, with who draws from them.
enum class APatternPoolSegment : size_t {
    kSmall,      // "pattern_small": nodes of simple complex patterns on the regular pool
    kSmallHard,  // "pattern_small_hard": the same on the hard pool
    kLarge,      // "pattern_large": nodes of large complex patterns on the regular pool
    kLargeHard,  // "pattern_large_hard"
    kDeco,       // "pattern_deco": the decoration ring of complex patterns
    kPush,       // "pattern_push": the stones around the nodes of a stones pattern
    kDestroy,    // "pattern_destroy": the ferns along a destroy pattern
    kCount,
};

class APatternPool {
public:
    static constexpr std::array<const char*, static_cast<size_t>(APatternPoolSegment::kCount)> kSegmentNames = {
        "pattern_small", "pattern_small_hard", "pattern_large", "pattern_large_hard", "pattern_deco",
        "pattern_push", "pattern_destroy"};

    // Reads makeDataPath(path) as a segmented list (an unreadable file reads as one
    // without segments). A missing segment logs "Pattern pool config error, need a
    // '<name>' segment." and stays empty; a random list is logged and left out.
    void load(const std::string& path);
    void loadFromMemory(const std::string& text, const std::string& sourceName);

    const AObjectPoolSegment& getSegment(APatternPoolSegment which) const
    {
        return m_segments[static_cast<size_t>(which)];
    }
    // Every entry of a segment, for AObjectPool::createRandomObject.
    APoolCandidates getCandidates(APatternPoolSegment which) const;

private:
    std::array<AObjectPoolSegment, static_cast<size_t>(APatternPoolSegment::kCount)> m_segments;
};
