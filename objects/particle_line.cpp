// AParticleLine, the start of the class (see particle_line.h).
#include "objects/particle_line.h"

void AParticleLine::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
