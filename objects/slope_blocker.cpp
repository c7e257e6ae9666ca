// ASlopeBlocker, the start of the class (see slope_blocker.h).
#include "objects/slope_blocker.h"

void ASlopeBlocker::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
