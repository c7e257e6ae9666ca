// APatternBirds, the start of the class (see pattern_birds.h).
#include "patterns/pattern_birds.h"

void APatternBirds::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
