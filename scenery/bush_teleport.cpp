// ABushTeleport, the start of the class (see bush_teleport.h).
#include "scenery/bush_teleport.h"

ABushTeleport::ABushTeleport()
{
    m_flags |= kObjectFlagPlant;
}

void ABushTeleport::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
