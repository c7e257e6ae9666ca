// AOrmbunke, the start of the class (see ormbunke.h).
#include "scenery/ormbunke.h"

AOrmbunke::AOrmbunke()
{
    m_flags |= kObjectFlagPlant;
}

void AOrmbunke::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
