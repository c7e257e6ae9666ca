// The pattern manager (see pattern_mgr.h).
#include "patterns/pattern_mgr.h"

#include <atomic>

namespace {

std::atomic<APatternMgr*> s_instance{nullptr};

} // namespace

APatternMgr* APatternMgr::create()
{
    APatternMgr* existing = s_instance.load(std::memory_order_acquire);
    if (existing != nullptr)
        return existing;
    APatternMgr* manager = new APatternMgr();
    s_instance.store(manager, std::memory_order_release);
    return manager;
}

APatternMgr* APatternMgr::instance()
{
    return s_instance.load(std::memory_order_acquire);
}
