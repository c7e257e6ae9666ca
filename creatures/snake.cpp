// ASnake, the start of the class (see snake.h).
#include "creatures/snake.h"

void ASnake::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
