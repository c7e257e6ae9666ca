// ACPObject, the start of the class (see cp_object.h).
#include "patterns/cp_object.h"

void ACPObject::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
