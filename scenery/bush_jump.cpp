// ABushJump, the start of the class (see bush_jump.h).
#include "scenery/bush_jump.h"

ABushJump::ABushJump()
{
    m_flags |= kObjectFlagPlant;
}

void ABushJump::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
