// APatternStones, the start of the class (see pattern_stones.h).
#include "patterns/pattern_stones.h"

void APatternStones::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
