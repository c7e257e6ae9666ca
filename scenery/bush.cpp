// ABush, the start of the class (see bush.h).
#include "scenery/bush.h"

ABush::ABush()
{
    m_flags |= kObjectFlagPlant;
}

void ABush::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
