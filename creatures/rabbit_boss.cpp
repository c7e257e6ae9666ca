// ARabbitBoss, the start of the class (see rabbit_boss.h).
#include "creatures/rabbit_boss.h"

void ARabbitBoss::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
