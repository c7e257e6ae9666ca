// ACollectable, the start of the class (see collectable.h).
#include "scenery/collectable.h"

void ACollectable::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
