// Reference counting (see ref_counted.h); a release at zero is reported with the
// names the log context gives, so it can be traced to a scene.
#include "core/ref_counted.h"

#include "core/log.h"

namespace {

std::atomic<XKRefCountLogContext> s_logContext{nullptr};

} // namespace

void setRefCountLogContext(XKRefCountLogContext context)
{
    s_logContext.store(context);
}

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
    std::string levelName;
    std::string zoneName;
    if (const XKRefCountLogContext context = s_logContext.load())
        context(levelName, zoneName);
    logError("Release on an object that has retainCount==0 already. %s %s\n", levelName.c_str(), zoneName.c_str());
    return true;
}
