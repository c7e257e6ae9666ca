// APatch (see patch.h).
#include "scenery/patch.h"

#include "core/log.h"
#include "objects/game_object_desc.h"
#include "segment/object_pool.h"
#include "segment/world_segment.h"

void APatch::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    // A scene cache keeps the scattered objects, not the patch: the writer passes it
    // over without a complaint, and a room read back is never scattered twice.
    m_flags |= kObjectFlagNotSaved;
    if (segment == nullptr)
        return;
    int32_t count = desc.m_p1 != 0 ? desc.m_p1 : static_cast<int32_t>(m_body.radius);
    if (count <= 0)
        return;
    if (count > kMaxScattered) {
        logError("Patch of %s asks for %d objects, placing at most %d.\n", desc.m_graphics.c_str(), count,
            kMaxScattered);
        count = kMaxScattered;
    }
    APlacedObjectList placed(count);
    AObjectPool::scatterObjects(placed, *segment, desc.m_graphics, position, m_body.radius);
}
