// ACat, the start of the class (see cat.h).
#include "creatures/cat.h"

void ACat::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
