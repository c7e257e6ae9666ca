// The music scan's view of a world segment (see audio_surroundings.h).
#include "gameflow/audio_surroundings.h"

#include "creatures/rhetor.h"
#include "objects/game_object.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

// Passed straight to the segment's quad tree, which does the radius and type test.
bool ASegmentMusicSurroundings::hasObjectOfType(glm::vec2 position, float radius, uint16_t typeId) const
{
    return m_segment.m_quadTree.findObjectOfType(position, radius, typeId);
}

int32_t ASegmentMusicSurroundings::countDeerNear(glm::vec2 position) const
{
    return m_segment.m_quadTree.countDeerNear(position);
}

// m_hits is shared by the queries, so it is cleared before each fill. Removed items are skipped;
// at equal distance the first one found stays. The result's height comes from getZ.
bool ASegmentMusicSurroundings::findNearestObjectOfType(glm::vec2 position, float radius, uint16_t typeId,
    glm::vec3& where) const
{
    m_hits.clear();
    m_segment.m_quadTree.getObjectsOfTypeInRadius(position, radius, typeId, m_hits);
    const AGameObject* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (AQuadTreeItem* item : m_hits) {
        if ((item->m_flags & kObjectFlagRemoved) != 0)
            continue;
        const auto* object = static_cast<const AGameObject*>(item);
        const float distance = glm::distance(glm::vec2(object->getPosition()), position);
        if (nearest == nullptr || distance < nearestDistance) {
            nearest = object;
            nearestDistance = distance;
        }
    }
    if (nearest == nullptr)
        return false;
    where = glm::vec3(nearest->getPosition().x, nearest->getPosition().y, nearest->getZ());
    return true;
}

// Returns the first resting storyteller in the order the quad tree gives, not the nearest one.
// Removed and hidden items are skipped. The dynamic_cast leaves out an item with this type id that
// is not an ARhetor.
bool ASegmentMusicSurroundings::findRestingStoryteller(glm::vec2 position, float radius,
    int32_t& ambienceCode) const
{
    m_hits.clear();
    m_segment.m_quadTree.getObjectsOfTypeInRadius(position, radius, ARhetor::kTypeId, m_hits);
    for (AQuadTreeItem* item : m_hits) {
        if ((item->m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) != 0)
            continue;
        const auto* storyteller = dynamic_cast<const ARhetor*>(static_cast<const AGameObject*>(item));
        if (storyteller != nullptr && storyteller->isResting()) {
            ambienceCode = storyteller->getAmbienceCode();
            return true;
        }
    }
    return false;
}

// The 3000-unit test is the segment's own.
bool ASegmentMusicSurroundings::isUnsolvedPatternNear(glm::vec2 position) const
{
    return m_segment.isUnsolvedPatternNear(position);
}
