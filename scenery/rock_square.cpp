// ARockSquare, the start of the class (see rock_square.h).
#include "scenery/rock_square.h"

void ARockSquare::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
