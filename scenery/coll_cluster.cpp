// ACollCluster, the start of the class (see coll_cluster.h).
#include "scenery/coll_cluster.h"

void ACollCluster::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
