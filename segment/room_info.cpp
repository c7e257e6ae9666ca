// Room information from a level file (see room_info.h).
#include "segment/room_info.h"

#include "core/log.h"
#include "core/random.h"
#include "objects/object_classes.h"
#include "segment/level_file.h"
#include "worldgen/world_types.h"

#include <algorithm>
#include <cmath>

namespace {

// A unit way out that points straight along its named direction scores 1 here. A lower score is
// only logged as a mismatch.
constexpr float kExitDirectionTolerance = 0.9f; // least scalar product of an exit's way out and its name
// Below this length the way out is kept unnormalised, so a zero-length way out is never divided
// by.
constexpr float kMinDirectionLength = 1e-8f;

} // namespace

// Maps a pool object's name to the type id that room info records; 0 means the object is not
// recorded. A plain "pattern" counts only when its entry lacks the flag, while names starting with
// "pattern_" always count.
uint16_t roomInfoObjectTypeId(const std::string& objectName, bool patternFlagged)
{
    if (objectName == "pattern")
        return patternFlagged ? 0 : objectClassTypeId(kClassIdAComplexPattern);
    // rfind at position 0 only tests for a prefix: "pattern_a" matches, "mypattern_a" does not.
    if (objectName.rfind("pattern_", 0) == 0)
        return objectClassTypeId(kClassIdAPatternStones);
    if (objectName == "sphere1")
        return objectClassTypeId(kClassIdASphere3d);
    if (objectName == "subentrance")
        return objectClassTypeId(kClassIdASubEntrance);
    if (objectName == "rhetor")
        return objectClassTypeId(kClassIdARhetor);
    return 0;
}

// Fills info from the scene with the room's flags, its oriented rectangle, the location bounds,
// the recorded objects and the exits. Objects and exits are appended, never cleared. Without a
// scene it logs and leaves info untouched.
void AWorldSegmentData::fillRoomInfo(ARoomInfo& info, uint32_t roomSeed, int32_t rotation, bool mirror)
{
    if (m_scene == nullptr) {
        logError("Missing scene info, can't setup world segment! %s\n", m_levelPath.c_str());
        return;
    }
    info.m_sceneFlags = m_scene->getSceneFlags();
    const RoomOrientationFlags orientation = computeOrientationFlags(rotation, mirror);
    const ARoomRectangle room = m_scene->getRoomRectangle(orientation.swapAxes);
    // The rectangle is stored as min x, min y, max x, max y. For example, a room at (10, 20) sized
    // 30 x 40 gives (10, 20, 40, 60).
    info.m_roomRect = glm::vec4(room.x, room.y, room.x + room.width, room.y + room.height);

    // The segment set-up seeds its generator with the room seed and draws the
    // location seed first; the same two steps here resolve the locations alike.
    XKRandom random(roomSeed);
    const uint32_t locationSeed = random.nextUInt32();
    resolveLocations(random, locationSeed, room, orientation.swapAxes, orientation.mirrorX, orientation.mirrorY);

    // With no locations, the bounds fall back to the room rectangle.
    if (m_locations.empty()) {
        info.m_locationBounds = info.m_roomRect;
    } else {
        // Starting from the first location keeps the min and max on a real point rather than on
        // zero.
        glm::vec4 bounds(m_locations.front()->m_resolvedX, m_locations.front()->m_resolvedY,
            m_locations.front()->m_resolvedX, m_locations.front()->m_resolvedY);
        for (const std::unique_ptr<ALevelLocation>& location : m_locations) {
            bounds.x = std::min(bounds.x, location->m_resolvedX);
            bounds.y = std::min(bounds.y, location->m_resolvedY);
            bounds.z = std::max(bounds.z, location->m_resolvedX);
            bounds.w = std::max(bounds.w, location->m_resolvedY);
        }
        info.m_locationBounds = bounds;
    }

    for (const std::unique_ptr<AObjectPoolEntry>& entry : m_poolEntries) {
        // Only objects that are placed once in an area and tied to a location outside the global
        // pool are recorded.
        if (entry->m_parent == kGlobalPoolParent || entry->m_placement != PoolPlacement::kArea
            || entry->m_pattern != PoolPattern::kOnce)
            continue;
        const bool patternFlagged = entry->m_entry != nullptr && getLevelFlag(*entry->m_entry, "s");
        for (const std::string& objectName : entry->m_objects) {
            const uint16_t typeId = roomInfoObjectTypeId(objectName, patternFlagged);
            if (typeId == 0)
                continue;
            // Every name of a random list is still recorded; the log only warns.
            if (entry->m_objects.size() > 1) {
                logError("Secret object added as random list, don't do this. Use random nodes instead! %s, %d\n",
                    m_levelPath.c_str(), static_cast<int>(typeId));
            }
            const ALevelLocation* location = findLocation(entry->m_parent);
            // Objects whose location is missing or inactive are dropped.
            if (location == nullptr || !location->m_active)
                continue;
            ARoomInfoObject object;
            object.x = location->m_resolvedX;
            object.y = location->m_resolvedY;
            object.typeId = typeId;
            object.name = entry->getName();
            info.m_objects.push_back(std::move(object));
        }
    }

    for (const std::unique_ptr<ALevelExit>& exitRecord : m_exits) {
        // Exits without a location are skipped.
        if (exitRecord->m_location == nullptr)
            continue;
        ARoomInfoExit exit;
        exit.x = exitRecord->m_location->m_resolvedX;
        exit.y = exitRecord->m_location->m_resolvedY;
        if (exitRecord->m_location2 != nullptr) {
            float dx = exitRecord->m_location2->m_resolvedX - exit.x;
            float dy = exitRecord->m_location2->m_resolvedY - exit.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            // When both locations coincide, dx and dy stay 0. The scalar product below is then 0,
            // so the exit is logged as mismatched.
            if (length > kMinDirectionLength) {
                dx /= length;
                dy /= length;
            }
            exit.directionX = dx;
            exit.directionY = dy;
        }
        exit.direction = worldDirection(exitDirectionIndex(exitRecord->getName()), rotation, mirror);
        const float expectedX = static_cast<float>(directionStepX(exit.direction));
        const float expectedY = static_cast<float>(directionStepY(exit.direction));
        // A mismatch is only logged; the exit is still added with its named direction.
        if (exit.directionX * expectedX + exit.directionY * expectedY < kExitDirectionTolerance) {
            logError("Exit name and exit dir doesn't match!\n");
            logError("Scene %s, exit name %s\n", m_levelPath.c_str(), exitRecord->getName().c_str());
        }
        exit.name = exitRecord->getName();
        info.m_exits.push_back(std::move(exit));
    }
}
