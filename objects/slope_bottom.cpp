// ASlopeBottom, the start of the class (see slope_bottom.h).
#include "objects/slope_bottom.h"

void ASlopeBottom::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
