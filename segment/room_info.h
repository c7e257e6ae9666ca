// ARoomInfo: what a room's level file tells the world generator and the world map
// before the room is built: its scene flags and rectangle, where its locations lie,
// where its exits are and which way they lead, and where its findable objects stand.
// Filled by AWorldSegmentData::fillRoomInfo with the room's seed and orientation, so
// every position is where the built scene will have it.
#pragma once

#include <glm/vec4.hpp>

#include <cstdint>
#include <string>
#include <vector>

// One exit of the room.
struct ARoomInfoExit {
    float x = 0.0f;          // resolved position of the exit's location "l"
    float y = 0.0f;
    float directionX = 0.0f; // unit vector from "l" toward "l2", or (0, 0)
    float directionY = 0.0f;
    int32_t direction = 0;   // ExitDirection after the room's rotation and mirror
    std::string name;        // the exit record's name
};

// One findable object (sphere, sub-entrance, storyteller, pattern).
struct ARoomInfoObject {
    float x = 0.0f; // resolved position of the record's parent location
    float y = 0.0f;
    uint16_t typeId = 0;
    std::string name; // the "objects" record's name
};

struct ARoomInfo {
    uint32_t m_sceneFlags = 0;          // kSceneFlag... bits of the scene record
    glm::vec4 m_roomRect{0.0f};         // min x, min y, max x, max y
    glm::vec4 m_locationBounds{0.0f};   // min x, min y, max x, max y of all resolved locations
    std::vector<ARoomInfoExit> m_exits;
    std::vector<ARoomInfoObject> m_objects;
};

// The findable type id of an object name in an "objects" record, or 0 for names
// that are not findable. The complex pattern ("pattern") is findable unless its
// record carries "s" = 1.
uint16_t roomInfoObjectTypeId(const std::string& objectName, bool patternFlagged);
