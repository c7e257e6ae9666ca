// AOrmbunkeJump, the start of the class (see ormbunke_jump.h).
#include "scenery/ormbunke_jump.h"

AOrmbunkeJump::AOrmbunkeJump()
{
    m_flags |= kObjectFlagPlant;
}

void AOrmbunkeJump::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
