// ASheep, the start of the class (see sheep.h).
#include "creatures/sheep.h"

void ASheep::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
