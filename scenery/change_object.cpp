// AChangeObject, the start of the class (see change_object.h).
#include "scenery/change_object.h"

void AChangeObject::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
