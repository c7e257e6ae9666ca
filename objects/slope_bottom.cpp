// The slope bottom (see slope_bottom.h).
#include "objects/slope_bottom.h"

#include "segment/world_segment.h"

void ASlopeBottom::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_flags |= kObjectFlagLandingBlocker;
    // This slope-blocker type id is replaced by the class's own id at the end of setup.
    m_typeId = kTypeIdSlopeBlocker;
    if (segment != nullptr)
        segment->requestRunOncePostLoad(this);
    m_flags |= kObjectFlagsProtected;
    m_typeId = kTypeId;
}

bool ASlopeBottom::postLoadUpdate(float /*dt*/)
{
    // Without a segment nothing is cleared, yet returning true still ends its post-load work.
    if (m_segment != nullptr) {
        m_segment->clearSceneryInBody(m_body);
        m_segment->clearSoftSceneryInRadius(glm::vec2(m_position), kSlopeBottomClearRadius);
    }
    return true;
}
