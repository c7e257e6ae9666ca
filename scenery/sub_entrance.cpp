// ASubEntrance, the start of the class (see sub_entrance.h).
#include "scenery/sub_entrance.h"

void ASubEntrance::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
