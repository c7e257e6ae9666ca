// AFish, the start of the class (see fish.h).
#include "creatures/fish.h"

void AFish::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
