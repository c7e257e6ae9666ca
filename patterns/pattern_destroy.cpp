// APatternDestroy, the start of the class (see pattern_destroy.h).
#include "patterns/pattern_destroy.h"

void APatternDestroy::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
