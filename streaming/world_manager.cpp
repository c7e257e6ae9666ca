// The world manager (see world_manager.h).
#include "streaming/world_manager.h"

namespace {

// Read from the loader thread as well as the main thread.
std::atomic<AWorldManager*> s_instance{nullptr};

} // namespace

AWorldManager::AWorldManager()
{
    AWorldManager* none = nullptr;
    s_instance.compare_exchange_strong(none, this, std::memory_order_acq_rel);
}

AWorldManager::~AWorldManager()
{
    AWorldManager* self = this;
    s_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

AWorldManager* AWorldManager::instance()
{
    return s_instance.load(std::memory_order_acquire);
}
