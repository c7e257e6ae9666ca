// The generator's data model: grid lookups, scene names, colour names, visits (see
// world_generator.h).
#include "worldgen/world_generator.h"

#include "core/log.h"
#include "objects/data_name.h"

namespace {

const std::string kDefaultColorSchemeName = kDefaultColorScheme;
const std::string kDefaultCaveColorSchemeName = kDefaultCaveColorScheme;

// Base-10 value with leading blanks and a sign allowed, stopping at the first other
// character; false when no digit can be read.
bool parseSceneCoordinate(const std::string& text, int32_t& out)
{
    return parseIntValue(text, out);
}

} // namespace

// Rejecting ".." anywhere also refuses names such as "a..b". Together with the slash and backslash
// checks below, this keeps the name from stepping into another folder.
bool isPlainWorldName(const std::string& name)
{
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // The cast to unsigned char stops bytes of 0x80 and above from reading as negative, so
        // non-ASCII bytes pass. Only bytes below 0x20 and DEL (0x7f) are refused.
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

bool isConfinedWorldPath(const std::string& path)
{
    // Folder confinement is left to isConfinedDataName. This function only adds the
    // control-character test, so slashes for sub-folders stay allowed.
    if (path.empty() || !isConfinedDataName(path))
        return false;
    for (const char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

// kCount marks the end of the enum and is not a real fault. It falls through, like any
// out-of-range value, to "unknown".
const char* layoutFaultText(LayoutFault fault)
{
    switch (fault) {
    case LayoutFault::kNone:
        return "none";
    case LayoutFault::kStartRoom:
        return "no cell for the start room";
    case LayoutFault::kNotEnoughRooms:
        return "fewer major or minor rooms defined than asked for";
    case LayoutFault::kMajorMinorPlacement:
        return "no remote cell left for a major or minor room";
    case LayoutFault::kUniqueScenes:
        return "unique scenes required, but a normal room had to be used twice";
    case LayoutFault::kTooFewScenes:
        return "fewer rooms than require_min_scenes";
    case LayoutFault::kTooManyScenes:
        return "more rooms than require_max_scenes";
    case LayoutFault::kDisconnected:
        return "an exit leads nowhere or a room cannot be reached";
    case LayoutFault::kLoopRequired:
        return "require_loop, but the rooms form no loop";
    case LayoutFault::kNoLoopRequired:
        return "require_no_loop, but the rooms form a loop";
    case LayoutFault::kMinorToMajor:
        return "too few major rooms behind minor rooms (require_minor_to_major)";
    case LayoutFault::kPriorityExits:
        return "a priority exit is not the shortest way to a major room";
    case LayoutFault::kStartNextToNormal:
        return "start_need_normal, but the start room opens into no normal room";
    case LayoutFault::kCount:
        break;
    }
    return "unknown";
}

AWorldGenerator::AWorldGenerator()
    : m_random(0)
{
}

AWorldGenerator::~AWorldGenerator()
{
    m_nodes.clear();
    clearSpecialNodes();
}

AWorldGridNode* AWorldGenerator::getGridNode(int32_t x, int32_t y)
{
    // This is getGridNodeSafe plus an error line. Code that probes cells which may lie off the
    // grid should call the Safe version so that nothing is logged.
    AWorldGridNode* node = getGridNodeSafe(x, y);
    if (node == nullptr)
        logError("index error in getGridNode()\n");
    return node;
}

const AWorldGridNode* AWorldGenerator::getGridNode(int32_t x, int32_t y) const
{
    // Neither lookup writes to the generator. The const overloads therefore reuse the non-const
    // lookup through const_cast rather than repeating the bounds check.
    return const_cast<AWorldGenerator*>(this)->getGridNode(x, y);
}

AWorldGridNode* AWorldGenerator::getGridNodeSafe(int32_t x, int32_t y)
{
    // Negative coordinates are refused before the size_t casts, where they would wrap to huge
    // indices.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return nullptr;
    const size_t index = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(m_width);
    // The index is row-major: x 2, y 1 on a grid 5 wide gives 2 + 1 * 5 = 7. The size check also
    // covers an m_nodes that holds fewer nodes than m_width times m_height.
    return index < m_nodes.size() ? &m_nodes[index] : nullptr;
}

const AWorldGridNode* AWorldGenerator::getGridNodeSafe(int32_t x, int32_t y) const
{
    return const_cast<AWorldGenerator*>(this)->getGridNodeSafe(x, y);
}

bool AWorldGenerator::parseSceneName(const std::string& name, int32_t& x, int32_t& y) const
{
    // The start room is found by name, not by coordinates, so its cell is the first recorded start
    // cell. With no start cell, both outputs are zeroed and the call fails.
    if (name == kStartSceneName) {
        if (m_startCells.empty()) {
            x = 0;
            y = 0;
            return false;
        }
        x = m_startCells.front().x;
        y = m_startCells.front().y;
        return true;
    }
    // Example: ".3.-2" gives rest "3.-2", head "3" and tail "-2", so x is 3 and y is -2. A name
    // with no second dot leaves the tail empty; no digit can be read, so the call fails.
    if (!name.empty() && name[0] == '.') {
        const std::string rest = name.substr(1);
        const size_t dot = rest.find('.');
        const std::string head = rest.substr(0, dot);
        const std::string tail = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
        int32_t parsedX = 0;
        int32_t parsedY = 0;
        if (!parseSceneCoordinate(head, parsedX) || !parseSceneCoordinate(tail, parsedY)) {
            // Both outputs are zeroed on every failure path, so callers never read leftover
            // values.
            x = 0;
            y = 0;
            return false;
        }
        x = parsedX;
        y = parsedY;
        return true;
    }
    x = 0;
    y = 0;
    return false;
}

AWorldGridNode* AWorldGenerator::getGridNodeByScene(const std::string& name)
{
    if (name.empty())
        return nullptr;
    if (name[0] == '.') {
        int32_t x = 0;
        int32_t y = 0;
        if (!parseSceneName(name, x, y))
            return nullptr;
        // parseSceneName accepts any integers. Coordinates off the grid are caught here and give
        // null without a log line.
        return getGridNodeSafe(x, y);
    }
    // A name beginning with "_" is searched linearly among the special nodes, and the first match
    // wins. A name with any other first character gives null.
    if (name[0] == '_') {
        for (const std::unique_ptr<AWorldGridNode>& node : m_specialNodes) {
            if (node->getSceneName() == name)
                return node.get();
        }
    }
    return nullptr;
}

AWorldGridNode* AWorldGenerator::getStartNode()
{
    if (m_startCells.empty())
        return nullptr;
    // Only the first start cell counts, even when several start cells are recorded.
    return getGridNodeSafe(m_startCells.front().x, m_startCells.front().y);
}

const std::string& AWorldGenerator::getWorldColorName(int32_t index) const
{
    const uint32_t i = static_cast<uint32_t>(index);
    // The unsigned cast turns a negative index into a huge one. One comparison therefore rejects
    // both negative indices and those past the end, and both fall back to the default scheme.
    return i < m_worldColors.size() ? m_worldColors[i] : kDefaultColorSchemeName;
}

const std::string& AWorldGenerator::getCustomColorName(int32_t index) const
{
    // Custom colours are numbered from 1, so index 1 is the first entry. An index of 0 or below
    // gives the default scheme.
    if (index >= 1 && static_cast<size_t>(index) <= m_customColors.size())
        return m_customColors[static_cast<size_t>(index) - 1];
    return kDefaultColorSchemeName;
}

const std::string& AWorldGenerator::getCaveColorName(int32_t index) const
{
    if (m_caveColors.empty())
        return kDefaultCaveColorSchemeName;
    // Cave colours wrap around: with three names, index 4 gives entry 1. A negative index is cast
    // first, so -1 becomes 4294967295 % 3 = 0. The empty check above avoids division by zero.
    return m_caveColors[static_cast<uint32_t>(index) % m_caveColors.size()];
}

void AWorldGenerator::setName(const std::string& name)
{
    m_name = name;
    // The settings read so far belong to the previous name, so the configured flag is dropped.
    m_configured = false;
}

void AWorldGenerator::countVisitedRooms(int32_t& visited, int32_t& rooms) const
{
    visited = 0;
    rooms = 0;
    for (const AWorldGridNode& node : m_nodes) {
        // Only room nodes are counted, so empty and wall cells never change the ratio. Special
        // nodes live outside m_nodes and are not counted.
        if (!node.isRoom())
            continue;
        ++rooms;
        if (node.m_visited)
            ++visited;
    }
}

void AWorldGenerator::clearVisited()
{
    // This resets every grid node, rooms or not. Special nodes keep their flags.
    for (AWorldGridNode& node : m_nodes)
        node.m_visited = false;
}

bool AWorldGenerator::isSolved(const std::string& levelPath) const
{
    // Without a solved-scenes query, nothing counts as solved.
    return m_solvedScenes != nullptr && m_solvedScenes->isSceneSolved(levelPath);
}

bool AWorldGenerator::hasSolved(const std::string& name) const
{
    return m_solvedScenes != nullptr && m_solvedScenes->hasSolvedScene(name);
}

std::string AWorldGenerator::zoneFolder() const
{
    // The name is appended directly, so m_worldDataPath must end with a separator, as in
    // "data/world/" + "forest".
    return m_worldDataPath + m_name;
}

void AWorldGenerator::noteFault(LayoutFault fault)
{
    // Only the first fault of an attempt is kept. Later faults are ignored until m_attemptFault is
    // back to kNone.
    if (m_attemptFault == LayoutFault::kNone)
        m_attemptFault = fault;
}

void AWorldGenerator::logLayoutOnce(LayoutMessage message, const std::string& text)
{
    // Each message owns one bit of m_loggedMessages, so the enum must stay under 32 values. During
    // a generation, a message already logged is dropped. Outside one it is always logged, but its
    // bit is still set.
    const uint32_t bit = 1u << static_cast<uint32_t>(message);
    if (m_generating && (m_loggedMessages & bit) != 0)
        return;
    m_loggedMessages |= bit;
    logError("%s", text.c_str());
}
