// APatternWater, the start of the class (see pattern_water.h).
#include "patterns/pattern_water.h"

void APatternWater::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
