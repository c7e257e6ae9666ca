// AOrmbunkePattern, the start of the class (see ormbunke_pattern.h).
#include "scenery/ormbunke_pattern.h"

AOrmbunkePattern::AOrmbunkePattern()
{
    m_flags |= kObjectFlagPlant;
}

void AOrmbunkePattern::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
