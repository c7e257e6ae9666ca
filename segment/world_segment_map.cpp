// A segment's side of the world map (see world_segment.h): markers, found secrets,
// drawn points and lines, and the hints that open the map at the nearest unfound
// thing. Everything goes to the map of the owning zone; a segment without a zone
// (a test's, the scratch segment of the always-loaded objects) has no map.
#include "segment/world_segment.h"

#include "objects/game_object.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

namespace {

AWorldMap* mapOf(AWorldZone* zone)
{
    if (zone == nullptr)
        return nullptr;
    return zone->m_worldMap != nullptr ? zone->m_worldMap : zone->m_map.get();
}

} // namespace

void AWorldSegment::queueMapMarker(AGameObject* object)
{
    if (AWorldMap* map = mapOf(m_zone))
        map->queueMarker(object);
}

void AWorldSegment::queueMapMarkerUpdate(AGameObject* object)
{
    if (AWorldMap* map = mapOf(m_zone))
        map->queueFoundMarker(object);
}

void AWorldSegment::markSecretFound(AGameObject* object)
{
    if (AWorldMap* map = mapOf(m_zone))
        map->markSecretFoundFor(object);
}

void AWorldSegment::moveMapMarker(glm::vec2 from, glm::vec2 to, uint16_t kind)
{
    if (AWorldMap* map = mapOf(m_zone))
        map->moveObjectMarkerFor(this, from, to, kind);
}

void AWorldSegment::queueMapPoint(glm::vec2 point)
{
    if (AWorldMap* map = mapOf(m_zone))
        map->queueMapLine(this, point, point, kMapKindPoint, 0);
}

void AWorldSegment::queueMapLine(glm::vec2 from, glm::vec2 to, int32_t value)
{
    if (AWorldMap* map = mapOf(m_zone))
        map->queueMapLine(this, from, to, kMapKindLine, value);
}

bool AWorldSegment::showMapHintPrimary()
{
    AWorldMap* map = mapOf(m_zone);
    return map != nullptr && map->showNearestMarker(kMapKindSphere);
}

bool AWorldSegment::showMapHintPattern()
{
    AWorldMap* map = mapOf(m_zone);
    return map != nullptr && (map->showNearestMarker(kMapKindComplexPattern) || map->showNearestMarker(kMapKindPattern));
}
