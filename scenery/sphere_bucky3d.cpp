// ASphereBucky3d, the start of the class (see sphere_bucky3d.h).
#include "scenery/sphere_bucky3d.h"

void ASphereBucky3d::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
