// AComplexPattern, the start of the class (see complex_pattern.h).
#include "patterns/complex_pattern.h"

void AComplexPattern::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
