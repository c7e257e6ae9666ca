// APatch, the start of the class (see patch.h).
#include "scenery/patch.h"

void APatch::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
