// Reference counting (see ref_counted.h); a release at zero is reported with the
// names of the world segment that was current, so it can be traced to a scene.
#include "render/ref_counted.h"

#include "platform/log.h"
#include "segment/world_segment.h"
#include "streaming/world_manager.h"

void XKRefCounted::retain()
{
    m_retainCount.fetch_add(1, std::memory_order_relaxed);
}

bool XKRefCounted::release()
{
    int32_t count = m_retainCount.load(std::memory_order_relaxed);
    while (count > 0) {
        // acq_rel: the party that brings the count to zero and then deletes sees every
        // write the other holders made before their release.
        if (m_retainCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                                std::memory_order_relaxed))
            return count == 1;
    }
    const AWorldManager* manager = AWorldManager::instance();
    const AWorldSegment* segment = manager != nullptr ? manager->getCurrentSegment() : nullptr;
    logError("Release on an object that has retainCount==0 already. %s %s\n",
             segment != nullptr ? segment->getLevelDefinitionName().c_str() : "",
             segment != nullptr ? segment->getWorldZoneName().c_str() : "");
    return true;
}
