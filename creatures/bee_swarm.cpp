// ABeeSwarm, the start of the class (see bee_swarm.h).
#include "creatures/bee_swarm.h"

void ABeeSwarm::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
