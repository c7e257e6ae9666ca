// AGate, the start of the class (see gate.h).
#include "scenery/gate.h"

void AGate::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
