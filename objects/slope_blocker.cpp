// The slope blocker (see slope_blocker.h).
#include "objects/slope_blocker.h"

#include "segment/world_segment.h"

void ASlopeBlocker::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_flags |= kObjectFlagLandingBlocker;
    m_typeId = kTypeId;
    // Without a segment it is never queued, so the soft scenery around it is not cleared.
    if (segment != nullptr)
        segment->requestRunOncePostLoad(this);
}

bool ASlopeBlocker::postLoadUpdate(float /*dt*/)
{
    // The clearing circle sits at its ground position; the height in m_position is dropped.
    if (m_segment != nullptr)
        m_segment->clearSoftSceneryInRadius(glm::vec2(m_position), kSlopeBlockerClearRadius);
    return true;
}
