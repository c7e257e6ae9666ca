// AGroundObject, the start of the class (see ground_object.h).
#include "scenery/ground_object.h"

AGroundObject::AGroundObject()
{
    m_flags |= kObjectFlagPlant;
}

void AGroundObject::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
