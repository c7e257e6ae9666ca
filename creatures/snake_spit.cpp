// ASnakeSpit, the start of the class (see snake_spit.h).
#include "creatures/snake_spit.h"

void ASnakeSpit::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
