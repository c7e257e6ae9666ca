// AWaterLily, the start of the class (see water_lily.h).
#include "scenery/water_lily.h"

void AWaterLily::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
