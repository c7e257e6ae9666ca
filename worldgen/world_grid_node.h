// AWorldGridNode: one cell of a zone's room grid (or one special room behind a
// sub-entrance): what lies there, which room in which orientation, its colour scheme
// and seed, whether the player has been there, and the room information read from
// the room's level file.
#pragma once

#include "segment/room_info.h"
#include "worldgen/room_def.h"
#include "worldgen/world_types.h"

#include <cstdint>
#include <memory>
#include <string>

class DeflateWriter;
class InflateReader;
class XKRandom;

class AWorldGridNode {
public:
    AWorldGridNode() = default;
    ~AWorldGridNode();
    AWorldGridNode(AWorldGridNode&&) noexcept = default;
    AWorldGridNode& operator=(AWorldGridNode&&) noexcept = default;
    AWorldGridNode(const AWorldGridNode&) = delete;
    AWorldGridNode& operator=(const AWorldGridNode&) = delete;

    // ".start" for the start room, the special node's own name for a special node,
    // "." x "." y for every other cell.
    std::string getSceneName() const;
    std::string getLevelFile() const { return m_roomDef.getLevelFile(); }
    int32_t getType() const { return m_type; }
    bool isRoom() const { return isRoomType(m_type); }

    // Whether the placed room opens toward world direction 0..3, honouring rotation
    // and mirror. Walls (types 1 and 2) never do. An invalid direction or rotation
    // logs one line and answers false.
    bool hasExit(int32_t direction) const;
    // The same test on the room's major (priority) exit.
    bool hasPriorityExit(int32_t direction) const;
    // The first world direction of the priority exit, or -1.
    int32_t getPriorityExitDirection() const;

    // Rotation from a word (& 3), then mirror from a word (u < 0.5): two draws.
    void randomizeOrientation(XKRandom& random);
    // Rotation 0 or 2 from a word's parity, then mirror as above: two draws.
    void randomizeHalfTurnOrientation(XKRandom& random);

    // Straight distance of the cells in grid units; 0 when either is special.
    float getDistance(const AWorldGridNode& other) const;

    // The zone-cache record ("node" tag and the fields in order). deserialize fails
    // on a wrong tag or a failed reader; it does not check the values (the cache
    // reader does) and does not load the room info.
    bool serialize(DeflateWriter& writer) const;
    bool deserialize(InflateReader& reader);

    // Rebuilds m_roomInfo from the room's level file with the node's seed and
    // orientation. Nothing for types 0..2, an empty level file, or an unreadable one
    // (an earlier room info then stays).
    void loadRoomInfo();
    // Draws the room seed when it is still 0, then loadRoomInfo.
    void instanciateRoomInfo(XKRandom& random);

    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_type = kNodeEmpty;            // GridNodeType
    ARoomDef m_roomDef;                     // the room placed here
    std::unique_ptr<ARoomInfo> m_roomInfo;  // from the level file, or null
    int32_t m_colorIndex = -1;              // index into the world colours, -1 none
    uint32_t m_roomSeed = 0;                // seed of the room's scene, 0 until drawn
    int32_t m_rotation = 0;                 // quarter turns 0..3
    bool m_mirror = false;                  // mirrored left-right
    bool m_visited = false;                 // scratch in generation, then: the player has been here
    std::string m_name;                     // scene name of a special node
};
