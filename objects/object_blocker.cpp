// The object blocker (see object_blocker.h).
#include "objects/object_blocker.h"

#include "segment/world_segment.h"

void AObjectBlocker::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_flags |= kObjectFlagNotSaved;
    m_typeId = kTypeId;
    // Only with a segment is it queued for the post-load pass that calls postLoadUpdate.
    if (segment != nullptr)
        segment->requestRunOncePostLoad(this);
}

bool AObjectBlocker::postLoadUpdate(float /*dt*/)
{
    if (m_segment != nullptr)
        m_segment->clearSceneryInBody(m_body);
    // True reports the work done in this one call.
    return true;
}
