// ATree2, the start of the class (see tree2.h).
#include "scenery/tree2.h"

ATree2::ATree2()
{
    m_flags |= kObjectFlagPlant;
}

void ATree2::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
