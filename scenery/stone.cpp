// AStone, the start of the class (see stone.h).
#include "scenery/stone.h"

void AStone::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
