// ARabbit, the start of the class (see rabbit.h).
#include "creatures/rabbit.h"

void ARabbit::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
