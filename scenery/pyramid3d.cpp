// APyramid3d, the start of the class (see pyramid3d.h).
#include "scenery/pyramid3d.h"

void APyramid3d::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
