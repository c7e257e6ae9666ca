// ABushSparse (see bush_sparse.h).
#include "scenery/bush_sparse.h"

void ABushSparse::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    ABush::loadGraphics(desc, position, segment);
    // Replaces the plain bush's type id that loadGraphics set.
    m_typeId = kTypeId;
}
