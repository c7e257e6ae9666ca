// AStonePattern, the start of the class (see stone_pattern.h).
#include "scenery/stone_pattern.h"

void AStonePattern::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
