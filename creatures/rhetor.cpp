// ARhetor, the start of the class (see rhetor.h).
#include "creatures/rhetor.h"

void ARhetor::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
