// ASphere3d, the start of the class (see sphere3d.h).
#include "scenery/sphere3d.h"

void ASphere3d::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
