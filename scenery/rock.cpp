// ARock, the start of the class (see rock.h).
#include "scenery/rock.h"

void ARock::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
