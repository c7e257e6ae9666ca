// AObjectToggle, the start of the class (see object_toggle.h).
#include "objects/object_toggle.h"

void AObjectToggle::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
