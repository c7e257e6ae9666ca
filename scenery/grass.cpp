// AGrass, the start of the class (see grass.h).
#include "scenery/grass.h"

AGrass::AGrass()
{
    m_flags |= kObjectFlagPlant;
}

void AGrass::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
