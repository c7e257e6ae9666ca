// ACellBlocker, the start of the class (see cell_blocker.h).
#include "objects/cell_blocker.h"

void ACellBlocker::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
