// ABushSparse, the start of the class (see bush_sparse.h).
#include "scenery/bush_sparse.h"

ABushSparse::ABushSparse()
{
    m_flags |= kObjectFlagPlant;
}

void ABushSparse::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
