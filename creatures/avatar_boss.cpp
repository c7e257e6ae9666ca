// AAvatarBoss, the start of the class (see avatar_boss.h).
#include "creatures/avatar_boss.h"

void AAvatarBoss::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
