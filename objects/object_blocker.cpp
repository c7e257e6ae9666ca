// AObjectBlocker, the start of the class (see object_blocker.h).
#include "objects/object_blocker.h"

void AObjectBlocker::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
