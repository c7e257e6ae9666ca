// ARockJump, the start of the class (see rock_jump.h).
#include "scenery/rock_jump.h"

void ARockJump::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
