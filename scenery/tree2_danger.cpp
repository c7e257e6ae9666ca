// ATree2Danger, the start of the class (see tree2_danger.h).
#include "scenery/tree2_danger.h"

ATree2Danger::ATree2Danger()
{
    m_flags |= kObjectFlagPlant;
}

void ATree2Danger::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
