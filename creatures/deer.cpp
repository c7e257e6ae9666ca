// ADeer, the start of the class (see deer.h).
#include "creatures/deer.h"

void ADeer::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
