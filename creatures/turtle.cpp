// ATurtle, the start of the class (see turtle.h).
#include "creatures/turtle.h"

void ATurtle::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
