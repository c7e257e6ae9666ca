// ATriggerPoint, the start of the class (see trigger_point.h).
#include "objects/trigger_point.h"

ATriggerPoint::ATriggerPoint()
{
    m_classId = kClassId;
    m_typeId = kTypeId;
}

void ATriggerPoint::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
