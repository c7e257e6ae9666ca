// AOneWaySlope, the start of the class (see one_way_slope.h).
#include "objects/one_way_slope.h"

void AOneWaySlope::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
