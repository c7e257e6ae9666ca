// The object-pool cache (see object_pool_cache.h).
#include "segment/object_pool_cache.h"

#include <atomic>

namespace {

std::atomic<AObjectPoolCache*> s_instance{nullptr};

} // namespace

AObjectPoolCache* AObjectPoolCache::create()
{
    AObjectPoolCache* existing = s_instance.load(std::memory_order_acquire);
    if (existing != nullptr)
        return existing;
    AObjectPoolCache* cache = new AObjectPoolCache();
    s_instance.store(cache, std::memory_order_release);
    return cache;
}

AObjectPoolCache* AObjectPoolCache::instance()
{
    return s_instance.load(std::memory_order_acquire);
}
