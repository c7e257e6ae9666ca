// Fuzzes the pattern cache reader (".pat") from memory, on a set of two groups made
// in memory. The input is read twice: as a file as it is, and as the decompressed
// contents of one (the target compresses it first, so that the fuzzer reaches the
// records). Whatever the bytes, nothing crashes; a file that is accepted holds only
// choices of the set's own layouts with values a choice could have made, and it
// writes back to a file that reads the same; a file that is refused leaves the set
// with no choice, group or random value. Each form is read both by the reader
// over the bytes in memory, as the game reads it, and by the streaming reader, to
// the same set.
#include "core/inflate_reader.h"
#include "fuzz/compressed_input.h"
#include "fuzz/fuzz_input_file.h"
#include "patterns/pattern_set.h"

#include <memory>
#include <sstream>

namespace {

// "rings" with layouts of 5 and 7 locations, "stars" with 6 and 8, as "l<count>.ptr".
APatternSet& fuzzSet()
{
    static APatternSet* set = [] {
        auto* made = new APatternSet("simple");
        for (const auto& [name, counts] : {std::pair<const char*, std::pair<int, int>>{"rings", {5, 7}},
                 std::pair<const char*, std::pair<int, int>>{"stars", {6, 8}}}) {
            auto group = std::make_unique<APatternGroup>(name);
            for (const int count : {counts.first, counts.second}) {
                auto layout = std::make_unique<APatternLayout>();
                layout->m_groupName = name;
                layout->m_fileName = "l" + std::to_string(count) + ".ptr";
                for (int i = 0; i < count; ++i)
                    layout->addLocation("n" + std::to_string(i), {static_cast<float>(i), 0.0f}, 1);
                layout->updateBounds();
                group->addLayout(std::move(layout));
            }
            made->addGroup(std::move(group));
        }
        return made;
    }();
    return *set;
}

void checkAccepted(APatternSet& set)
{
    const APatternSetUsage usage = set.getUsage();
    fuzzCheck(usage.usedPatterns.size() <= kMaxPatternCacheEntries);
    for (const auto& [key, ref] : usage.usedPatterns) {
        fuzzCheck(key.size() <= kMaxPatternCacheNameBytes);
        fuzzCheck(ref.layout != nullptr);
        const APatternGroup* group = set.findGroup(ref.layout->m_groupName);
        fuzzCheck(group != nullptr && group->findLayout(ref.layout->m_fileName) == ref.layout);
        fuzzCheck(std::isfinite(ref.angle) && std::isfinite(ref.scale) && ref.scale > 0.0f);
        fuzzCheck(ref.randomValue >= 0 && ref.randomValue <= 100 && ref.blockerMode >= 0 && ref.blockerMode <= 3);
    }
    for (const auto& [key, group] : usage.patternGroupMap)
        fuzzCheck(set.findGroup(group) != nullptr);
    for (const auto& [key, value] : usage.actionObjectMap)
        fuzzCheck(value >= 0 && value <= 100);
    for (const std::string& group : usage.groupBag)
        fuzzCheck(set.findGroup(group) != nullptr);

    std::string bytes;
    fuzzCheck(set.writeCacheToBytes(bytes));
    set.resetUsage();
    fuzzCheck(set.readCacheFromBytes(bytes, "again.pat"));
    std::string again;
    fuzzCheck(set.writeCacheToBytes(again));
    fuzzCheck(again == bytes);
}

// What a read left in the set: its file as it would be written, and the bag.
std::string setState(const APatternSet& set)
{
    std::string bytes;
    fuzzCheck(set.writeCacheToBytes(bytes));
    for (const std::string& group : set.getUsage().groupBag)
        bytes += "|" + group;
    return bytes;
}

// Read as the game reads it, inflated in one call out of memory, then through the
// streaming reader: both must accept or refuse the file and leave the same set.
void readOnce(const std::string& file)
{
    APatternSet& set = fuzzSet();
    set.resetUsage();
    std::istringstream in(file, std::ios::binary);
    InflateReader streaming(in, "fuzz.pat");
    const bool streamed = set.readCacheFrom(streaming);
    const std::string streamedState = setState(set);
    set.resetUsage();
    const bool accepted = set.readCacheFromBytes(file, "fuzz.pat");
    fuzzCheck(accepted == streamed);
    fuzzCheck(setState(set) == streamedState);
    if (accepted) {
        checkAccepted(set);
        return;
    }
    // A refused file leaves nothing of what was read before its fault.
    const APatternSetUsage usage = set.getUsage();
    fuzzCheck(usage.usedPatterns.empty() && usage.patternGroupMap.empty() && usage.actionObjectMap.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    readAsIsAndCompressed(data, size, readOnce);
    return 0;
}
