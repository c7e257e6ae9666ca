// AWolfBoss, the start of the class (see wolf_boss.h).
#include "creatures/wolf_boss.h"

void AWolfBoss::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
