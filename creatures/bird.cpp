// ABird, the start of the class (see bird.h).
#include "creatures/bird.h"

void ABird::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
