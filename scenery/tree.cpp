// ATree, the start of the class (see tree.h).
#include "scenery/tree.h"

ATree::ATree()
{
    m_flags |= kObjectFlagPlant;
}

void ATree::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
