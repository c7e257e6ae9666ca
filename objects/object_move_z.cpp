// AObjectMoveZ, the start of the class (see object_move_z.h).
#include "objects/object_move_z.h"

void AObjectMoveZ::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
