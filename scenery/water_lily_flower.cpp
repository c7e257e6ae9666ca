// AWaterLilyFlower, the start of the class (see water_lily_flower.h).
#include "scenery/water_lily_flower.h"

void AWaterLilyFlower::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
