// Grid nodes (see world_grid_node.h).
#include "worldgen/world_grid_node.h"

#include "core/deflate_writer.h"
#include "core/inflate_reader.h"
#include "core/log.h"
#include "core/random.h"
#include "segment/level_file.h"

#include <cmath>

namespace {

constexpr const char* kNodeTag = "node";

bool exitOfMask(const AWorldGridNode& node, int32_t mask, int32_t direction, const char* message)
{
    // A wall node reports no exit, whatever its mask says.
    if (isWallType(node.m_type))
        return false;
    // localDirection maps the grid direction into the definition's own frame using the node's
    // rotation and mirror. A result outside 0..kExitDirectionCount-1 is logged with the caller's
    // message and counts as no exit.
    const int32_t k = localDirection(direction, node.m_rotation, node.m_mirror);
    if (k < 0 || k >= kExitDirectionCount) {
        logError("%s", message);
        return false;
    }
    return (mask & exitBit(k)) != 0;
}

} // namespace

AWorldGridNode::~AWorldGridNode() = default;

std::string AWorldGridNode::getSceneName() const
{
    // Special nodes carry their own name, and the start node uses the start constant. Every other
    // node is named by its cell: x 3, y 7 gives ".3.7", the form parseSceneName reads back.
    if (m_type == kNodeSpecial)
        return m_name;
    if (m_type == kNodeStart)
        return kStartSceneName;
    return "." + std::to_string(m_x) + "." + std::to_string(m_y);
}

bool AWorldGridNode::hasExit(int32_t direction) const
{
    return exitOfMask(*this, m_roomDef.m_exitMask, direction, "Invalid value in hasExit()\n");
}

bool AWorldGridNode::hasPriorityExit(int32_t direction) const
{
    return exitOfMask(*this, m_roomDef.m_majorMask, direction, "Invalid value in hasPriorityExit()\n");
}

int32_t AWorldGridNode::getPriorityExitDirection() const
{
    // An empty priority mask skips the scan. Otherwise the lowest direction with a priority exit
    // wins.
    if (m_roomDef.m_majorMask == 0)
        return -1;
    for (int32_t d = 0; d < kExitDirectionCount; ++d) {
        if (hasPriorityExit(d))
            return d;
    }
    return -1;
}

void AWorldGridNode::randomizeOrientation(XKRandom& random)
{
    // The low two bits give one of four rotations, 0 to 3. The half-turn variant below draws only
    // 0 or 2, so the room's exits stay on their original axis.
    m_rotation = static_cast<int32_t>(random.nextUInt32() & 3u);
    m_mirror = random.float01() < 0.5f;
}

void AWorldGridNode::randomizeHalfTurnOrientation(XKRandom& random)
{
    m_rotation = (random.nextUInt32() & 1u) == 0 ? 0 : 2;
    m_mirror = random.float01() < 0.5f;
}

float AWorldGridNode::getDistance(const AWorldGridNode& other) const
{
    // Special nodes have no place on the grid, so any distance involving one is 0.
    if (m_type == kNodeSpecial || other.m_type == kNodeSpecial)
        return 0.0f;
    const float dx = static_cast<float>(m_x - other.m_x);
    const float dy = static_cast<float>(m_y - other.m_y);
    return std::sqrt(dx * dx + dy * dy);
}

bool AWorldGridNode::serialize(DeflateWriter& writer) const
{
    writer.writeString(kNodeTag);
    writer.writeValue(m_x);
    writer.writeValue(m_y);
    writer.writeValue(m_type);
    m_roomDef.serialize(writer);
    writer.writeValue(m_colorIndex);
    writer.writeValue(m_roomSeed);
    writer.writeValue(m_rotation);
    // Bools are written as 32-bit 0 or 1 values. When read back, any non-zero value counts as
    // true.
    writer.writeValue(static_cast<uint32_t>(m_mirror ? 1 : 0));
    writer.writeValue(static_cast<uint32_t>(m_visited ? 1 : 0));
    writer.writeString(m_name);
    return true;
}

bool AWorldGridNode::deserialize(InflateReader& reader)
{
    std::string tag;
    if (!reader.readString(tag) || tag != kNodeTag)
        return false;
    // These reads are not checked one by one. A failure anywhere shows in hasFailed at the end, so
    // on false the fields may hold partial data.
    reader.readValue(m_x);
    reader.readValue(m_y);
    reader.readValue(m_type);
    m_roomDef.deserialize(reader);
    reader.readValue(m_colorIndex);
    reader.readValue(m_roomSeed);
    reader.readValue(m_rotation);
    uint32_t mirror = 0;
    uint32_t visited = 0;
    reader.readValue(mirror);
    reader.readValue(visited);
    m_mirror = mirror != 0;
    m_visited = visited != 0;
    reader.readString(m_name);
    return !reader.hasFailed();
}

void AWorldGridNode::loadRoomInfo()
{
    // Empty and wall cells have no level to load. An unreadable level leaves m_roomInfo unchanged.
    if (m_type == kNodeEmpty || isWallType(m_type))
        return;
    const std::string levelFile = getLevelFile();
    if (levelFile.empty())
        return;
    AWorldSegmentData level;
    if (!level.load(levelFile))
        return;
    m_roomInfo = std::make_unique<ARoomInfo>();
    // The node's seed, rotation and mirror are passed to fillRoomInfo, so the room info follows
    // the node's orientation.
    level.fillRoomInfo(*m_roomInfo, m_roomSeed, m_rotation, m_mirror);
}

void AWorldGridNode::instanciateRoomInfo(XKRandom& random)
{
    // A seed of 0 means none has been drawn yet. A node that already holds a seed, such as one
    // read from the cache, keeps it, so its room comes out the same on reload.
    if (m_roomSeed == 0)
        m_roomSeed = random.nextUInt32();
    loadRoomInfo();
}
