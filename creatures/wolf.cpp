// AWolf, the start of the class (see wolf.h).
#include "creatures/wolf.h"

void AWolf::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
