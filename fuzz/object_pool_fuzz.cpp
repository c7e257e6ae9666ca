// Fuzzes object-pool files (".opl"): the three segments, names, name lists and
// nested random lists, then a clone and the resolution of its random lists.
#include "core/random.h"
#include "fuzz/fuzz_input_file.h"
#include "segment/object_pool.h"

#include <functional>

namespace {

// Checks one pool item and then its children recursively: the depth stays within
// kPoolListMaxDepth, the pick count is not negative, and each name is non-empty and free of
// whitespace. A segment's top items start at depth 0.
void checkItem(const AObjectPoolItem& item, int32_t depth)
{
    fuzzCheck(depth <= kPoolListMaxDepth);
    fuzzCheck(item.m_pickCount >= 0);
    for (const std::string& name : item.m_names)
        fuzzCheck(!name.empty() && !fuzzHasWhitespace(name));
    for (const AObjectPoolItem& child : item.m_children)
        checkItem(child, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AObjectPool pool;
    pool.loadFromMemory(fuzzText(data, size), "fuzz.opl");
    // All three segments exist after any load, so the loops below can dereference them.
    fuzzCheck(pool.node() != nullptr && pool.noise() != nullptr && pool.path() != nullptr);
    for (const AObjectPoolSegment* segment : {pool.node(), pool.noise(), pool.path()})
        for (const AObjectPoolItem& item : segment->m_items)
            checkItem(item, 0);

    // Only the clone is resolved, so the loaded pool is left as checked above. The fixed seed 7
    // makes a given input resolve the same way on every run.
    std::unique_ptr<AObjectPool> copy = pool.clone();
    XKRandom random(7);
    copy->resolveRandomLists(random);
    for (const AObjectPoolSegment* segment : {copy->node(), copy->noise(), copy->path()})
        for (const AObjectPoolItem& item : segment->m_items)
            for (const std::string& name : item.m_names)
                fuzzCheck(!name.empty());
    return 0;
}
