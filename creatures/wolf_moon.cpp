// AWolfMoon, the start of the class (see wolf_moon.h).
#include "creatures/wolf_moon.h"

void AWolfMoon::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
