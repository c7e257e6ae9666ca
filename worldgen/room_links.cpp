// Room links: the rooms behind a scene's exits (turning an unvisited room so that
// the player enters it through a preferred exit), exits by name, walking off a
// scene's edge, gates, sub-entrances with their special nodes, spheres and visits
// (see world_generator.h). Every choice draws from m_random.
#include "worldgen/world_generator.h"

#include "core/log.h"
#include "core/paths.h"

#include <algorithm>

namespace {

// The sub-entrance kind whose room is drawn from m_secretRooms.
constexpr const char* kSecretKind = "secret";
// A sub-entrance of this kind is left unconnected.
constexpr const char* kNoneKind = "none";
// The only gate destination kind that connectGate handles.
constexpr const char* kNormalGateKind = "normal";
// Spheres of this kind get their destination from m_sphereZones and m_sphereScenes in
// checkSphereConfig.
constexpr int32_t kSphereKindConfigured = 1;
// recordSphereUse skips advanceSphereProgress for kinds in this inclusive range.
constexpr int32_t kSphereKindManagedFirst = 3; // kinds 3..9: the world manager decides
constexpr int32_t kSphereKindManagedLast = 9;

} // namespace

// Collects the non-empty grid rooms behind each exit of a grid scene. When turnUnvisited is set,
// it may also re-orient them; each room it turns is added to turned as well as to neighbours.
void AWorldGenerator::getNeighbourScenes(const std::string& sceneName, bool turnUnvisited,
    std::vector<AWorldGridNode*>& neighbours, std::vector<AWorldGridNode*>& turned)
{
    // Only grid scenes, whose names start with '.', have neighbours. Special scenes ('_') and the
    // editor scene return without a log.
    if (sceneName.empty() || sceneName[0] != '.') {
        if ((sceneName.empty() || sceneName[0] != '_') && sceneName != kEditorSceneName)
            logError("invalid scene name! %s \n", sceneName.c_str());
        return;
    }
    int32_t x = 0;
    int32_t y = 0;
    if (!parseSceneName(sceneName, x, y))
        return;
    AWorldGridNode* node = getGridNodeSafe(x, y);
    if (node == nullptr)
        return;
    for (int32_t d = 0; d < kExitDirectionCount; ++d) {
        if (!node->hasExit(d))
            continue;
        AWorldGridNode* next = getGridNode(x + directionStepX(d), y + directionStepY(d));
        if (next == nullptr)
            continue;
        if (next->m_type == kNodeEmpty) {
            logError("Next door room is empty, this shouldn't happen!\n");
            continue;
        }
        // Only a room that is not yet visited and marks some prio exits is turned, so a room the
        // player has seen keeps its orientation.
        if (turnUnvisited && !next->m_visited && next->m_roomDef.m_prioMask != 0) {
            // The orientations that show the same world exits, put a prio exit toward
            // the room the player comes from and keep the major exit's direction.
            ARoomDef pattern;
            // The pattern is the room's current world exits, so any orientation that is chosen
            // leaves the grid's connections unchanged.
            for (int32_t k = 0; k < kExitDirectionCount; ++k) {
                if (next->hasExit(k)) {
                    pattern.m_exitMask |= exitBit(k);
                    ++pattern.m_exitCount;
                }
            }
            // d points from this scene to the room, so back is the world direction from the room
            // toward the scene the player comes from.
            const int32_t back = oppositeDirection(d);
            const int32_t major = next->getPriorityExitDirection();
            std::vector<std::pair<int32_t, bool>> candidates;
            // This tests up to eight orientations: four quarter turns, each plain and mirrored.
            for (const bool mirror : {false, true}) {
                for (int32_t rotation = 0; rotation < 4; ++rotation) {
                    if (!pattern.matchesExits(next->m_roomDef, rotation, mirror))
                        continue;
                    // The room's own exit that faces the player must be a prio exit, so the player
                    // walks in through a preferred exit.
                    if ((next->m_roomDef.m_prioMask & exitBit(localDirection(back, rotation, mirror))) == 0)
                        continue;
                    // When the cell has a priority exit direction, the room's major exit must
                    // still point that way after turning.
                    if (major >= 0 && !next->m_roomDef.hasPriorityExit(localDirection(major, rotation, mirror)))
                        continue;
                    candidates.emplace_back(rotation, mirror);
                }
            }
            const std::pair<int32_t, bool> present(next->m_rotation, next->m_mirror);
            // Nothing changes when no orientation fits, or when the present one already fits. A
            // fitting room therefore stays stable over repeated calls.
            if (!candidates.empty() && std::find(candidates.begin(), candidates.end(), present) == candidates.end()) {
                const std::pair<int32_t, bool>& chosen = candidates[m_random.nextUInt32() % candidates.size()];
                next->m_rotation = chosen.first;
                next->m_mirror = chosen.second;
                // A zero seed counts as unset. A room that already has a seed keeps it through the
                // turn.
                if (next->m_roomSeed == 0)
                    next->m_roomSeed = m_random.nextUInt32();
                next->loadRoomInfo();
                turned.push_back(next);
            }
        }
        // Every valid neighbour is listed here, turned or not.
        neighbours.push_back(next);
    }
}

// Visited rooms are no longer turned by getNeighbourScenes, are dropped by connectGate's unvisited
// filters and are left alone by connectSubEntrance.
void AWorldGenerator::setSceneVisited(const std::string& sceneName)
{
    AWorldGridNode* node = getGridNodeByScene(sceneName);
    if (node != nullptr)
        node->m_visited = true;
    else if (sceneName != kEditorSceneName)
        logError("Couldn't find node '%s' to set as visited!\n", sceneName.c_str());
}

bool AWorldGenerator::getSceneByExit(const std::string& sceneName, const std::string& exitName,
    std::string& targetScene, std::string& entranceName)
{
    // Special and editor scenes have no grid exits, so they fail without a log.
    if (sceneName.empty() || sceneName[0] != '.')
        return false;
    const AWorldGridNode* node = getGridNodeByScene(sceneName);
    if (node == nullptr) {
        logError("getSceneByExit() failed\n");
        return false;
    }
    // The exit name gives a direction in the room's own frame, and the node's orientation turns it
    // into a world direction.
    const int32_t way = worldDirection(exitDirectionIndex(exitName), node->m_rotation, node->m_mirror);
    const AWorldGridNode* next = getGridNodeSafe(node->m_x + directionStepX(way), node->m_y + directionStepY(way));
    // An exit that leads off the grid or into an empty cell gives false, and both outputs are left
    // untouched.
    if (next == nullptr || next->m_type == kNodeEmpty)
        return false;
    targetScene = next->getSceneName();
    // The target room's own exit that faces back toward this room.
    const int32_t local = localDirection(way, next->m_rotation, next->m_mirror);
    // If the target's own direction for the way in is right, the entrance is the name of its left
    // exit.
    entranceName = exitDirectionName(oppositeDirection(local));
    return true;
}

// Walks from the scene's cell in one world direction, wrapping at the grid's edges, and returns
// the first room it meets. A special scene gives null, and an invalid direction gives the scene's
// own node if that node is a room.
AWorldGridNode* AWorldGenerator::findNextRoomInDirection(const std::string& sceneName, int32_t direction)
{
    AWorldGridNode* node = getGridNodeByScene(sceneName);
    if (node == nullptr || node->m_type == kNodeSpecial)
        return nullptr;
    if (m_width <= 0 && m_height <= 0)
        return nullptr;
    if (direction < 0 || direction >= kExitDirectionCount)
        return node->isRoom() ? node : nullptr;
    // One full row or column at most: it ends on this scene's own cell.
    const int32_t steps = (direction == kExitRight || direction == kExitLeft) ? m_width : m_height;
    int32_t x = node->m_x;
    int32_t y = node->m_y;
    // With a step of +1 on a width of 5, starting from x=4, the walk visits 0, 1, 2, 3 and then 4
    // again.
    for (int32_t step = 0; step < steps; ++step) {
        x += directionStepX(direction);
        y += directionStepY(direction);
        // Each step moves one cell, so a single wrap to the far edge is enough.
        if (x < 0)
            x = m_width - 1;
        else if (x >= m_width)
            x = 0;
        if (y < 0)
            y = m_height - 1;
        else if (y >= m_height)
            y = 0;
        AWorldGridNode* next = getGridNodeSafe(x, y);
        if (next != nullptr && next->isRoom())
            return next;
    }
    return nullptr;
}

// Picks a grid room for a "normal" gate and fills destinationScene only. A gate whose scene and
// entrance are both already set is left alone.
void AWorldGenerator::connectGate(AGateLink& gate)
{
    if (!gate.destinationScene.empty() && !gate.destinationEntrance.empty())
        return;
    const AWorldGridNode* node = getGridNodeByScene(gate.source.sceneName);
    if (node == nullptr) {
        logError("Can't get gate grid node! %s\n", gate.source.sceneName.c_str());
        return;
    }
    if (gate.destinationKind != kNormalGateKind) {
        logError("Unsupported gate destination: %s \n", gate.destinationKind.c_str());
        return;
    }
    std::vector<AWorldGridNode*> nearRooms;
    std::vector<AWorldGridNode*> farRooms;
    const auto sort = [&](AWorldGridNode* room) {
        // Distance is not used when either end is a special node. Such rooms always count as near.
        const bool near = node->m_type == kNodeSpecial || room->m_type == kNodeSpecial
            || node->getDistance(*room) <= kNearGateDistance;
        (near ? nearRooms : farRooms).push_back(room);
    };
    // Normal rooms must be unvisited and reachable around unsolved minors. Minor rooms only need
    // to be unvisited.
    for (const AGridCell& cell : m_normalCells) {
        AWorldGridNode* room = getGridNodeSafe(cell.x, cell.y);
        if (room != nullptr && !room->m_visited && isReachableAroundUnsolvedMinors(room))
            sort(room);
    }
    for (const AGridCell& cell : m_minorCells) {
        AWorldGridNode* room = getGridNodeSafe(cell.x, cell.y);
        if (room != nullptr && !room->m_visited)
            sort(room);
    }
    // With nothing near, only the single nearest far room is kept. Because the test is a strict <,
    // the first of tied rooms wins.
    if (nearRooms.empty() && !farRooms.empty()) {
        AWorldGridNode* nearest = farRooms.front();
        for (AWorldGridNode* room : farRooms) {
            if (node->getDistance(*room) < node->getDistance(*nearest))
                nearest = room;
        }
        nearRooms.push_back(nearest);
    }
    const auto pass = [&](const std::vector<AGridCell>& cells, bool unvisitedOnly, bool otherThanNode,
                          bool reachable) {
        std::vector<AWorldGridNode*> rooms;
        for (const AGridCell& cell : cells) {
            AWorldGridNode* room = getGridNodeSafe(cell.x, cell.y);
            if (room == nullptr || (unvisitedOnly && room->m_visited) || (otherThanNode && room == node)
                || (reachable && !isReachableAroundUnsolvedMinors(room)))
                continue;
            rooms.push_back(room);
        }
        return rooms;
    };
    // The fallbacks run in order until one yields rooms: unvisited reachable majors; then
    // reachable normals other than the gate's own room; then any minor but that room; then any
    // reachable major but that room.
    if (nearRooms.empty())
        nearRooms = pass(m_majorCells, true, false, true);
    if (nearRooms.empty())
        nearRooms = pass(m_normalCells, false, true, true);
    if (nearRooms.empty())
        nearRooms = pass(m_minorCells, false, true, false);
    if (nearRooms.empty())
        nearRooms = pass(m_majorCells, false, true, true);
    if (!nearRooms.empty()) {
        gate.destinationScene = nearRooms[m_random.nextUInt32() % nearRooms.size()]->getSceneName();
        return;
    }
    logError("Couldn't connect gate to any fitting room. %s, %s\n", gate.source.levelDefinitionName.c_str(),
        gate.source.zoneName.c_str());
    // As a last resort, up to kGateFallbackAttempts random normal rooms are tried, skipping the
    // gate's own scene. With no normal cells, every attempt takes the first start cell, so if that
    // cell is the source the gate stays unconnected.
    for (int32_t attempt = 0; attempt < kGateFallbackAttempts; ++attempt) {
        const AWorldGridNode* room = nullptr;
        if (!m_normalCells.empty()) {
            const AGridCell& cell = m_normalCells[m_random.nextUInt32() % m_normalCells.size()];
            room = getGridNodeSafe(cell.x, cell.y);
        } else if (!m_startCells.empty()) {
            room = getGridNodeSafe(m_startCells.front().x, m_startCells.front().y);
        } else {
            logError("Start rooms empty, should never happen!\n");
            return;
        }
        if (room != nullptr && room->getSceneName() != gate.source.sceneName) {
            gate.destinationScene = room->getSceneName();
            return;
        }
    }
}

// Builds a special scene's name. A parent ".x" with kind "sub" gives "_x_sub", and a parent that
// already starts with '_' keeps it. The name is never empty, so name[0] is always valid.
std::string AWorldGenerator::makeSpecialName(const std::string& parentScene, const std::string& kind) const
{
    std::string name = parentScene + "_" + kind;
    if (name[0] == '.')
        name[0] = '_';
    else if (name[0] != '_')
        name = "_" + name;
    return name;
}

// Points a sub-entrance at its room, creating or updating a special node when needed. The parent
// scene must be a known node.
void AWorldGenerator::connectSubEntrance(ASubEntranceLink& subEntrance, const std::string& parentScene)
{
    AWorldGridNode* parent = getGridNodeByScene(parentScene);
    if (parent == nullptr) {
        logError("Can't lookup parent to sub-room, aborting!\n");
        return;
    }
    const std::string& kind = subEntrance.kind;
    if (!subEntrance.targetScene.empty()) {
        AWorldGridNode* target = getGridNodeByScene(subEntrance.targetScene);
        // A target that is named but cannot be found is logged, and then a new one is built below.
        if (target != nullptr) {
            // A special room turns with the room that holds its entrance; a grid room
            // (the way back out) keeps its own orientation.
            if (target->m_type == kNodeSpecial) {
                target->m_rotation = parent->m_rotation;
                target->m_mirror = parent->m_mirror;
            }
            // A visited target is kept as it is, so the room the player has seen does not change.
            if (target->m_visited)
                return;
            // A solved secret room gives way to another; with no secret rooms left
            // in the catalogue it stays as it is.
            if (kind == kSecretKind && isSolved(target->getLevelFile()) && !m_secretRooms.empty())
                target->m_roomDef = chooseRoomDef(m_secretRooms);
            return;
        }
        logError("Failed to get specialNode for %s, %s, %s\n", subEntrance.targetScene.c_str(),
            subEntrance.source.levelDefinitionName.c_str(), subEntrance.source.zoneName.c_str());
    }

    ARoomDef def;
    if (kind == kSecretKind) {
        if (m_secretRooms.empty()) {
            logError("Couldn't connect SubEntrance to any fitting room. %s\n", parentScene.c_str());
            return;
        }
        def = chooseRoomDef(m_secretRooms);
    } else if (kind.rfind("sub", 0) == 0) {
        // The kind comes from level data and becomes part of a file name.
        if (!isPlainWorldName(kind)) {
            logError("Unsupported SubEntrance destination: %s, %s \n", kind.c_str(), parent->getLevelFile().c_str());
            return;
        }
        // With removeExtension yielding "m_end_cave", kind "sub" names "m_end_cave_sub.lvl".
        const std::string file = removeExtension(parent->getLevelFile()) + "_" + kind + ".lvl";
        const auto found = std::find_if(m_subRooms.begin(), m_subRooms.end(),
            [&file](const ARoomDef& room) { return room.m_levelFile == file; });
        if (found != m_subRooms.end()) {
            def = *found;
        } else {
            def.m_levelFile = file;
            m_subRooms.push_back(def);
        }
    } else if (kind == kNoneKind) {
        return;
    } else if (kind.empty()) {
        // The way back out of a sub-room: its parent's scene.
        const size_t last = parentScene.rfind('_');
        std::string back = last == std::string::npos ? parentScene : parentScene.substr(0, last);
        if (!back.empty() && back[0] == '_' && back.find('_', 1) == std::string::npos)
            back[0] = '.';
        subEntrance.targetScene = back;
        return;
    } else {
        logError("Unsupported SubEntrance destination: %s, %s \n", kind.c_str(), parent->getLevelFile().c_str());
        return;
    }

    const std::string name = makeSpecialName(parentScene, kind);
    subEntrance.targetScene = name;
    // Reconnecting an existing special scene only replaces its room definition. Its orientation,
    // seed and colour stay as they are.
    for (const std::unique_ptr<AWorldGridNode>& special : m_specialNodes) {
        if (special->getSceneName() == name) {
            special->m_roomDef = def;
            return;
        }
    }
    auto special = std::make_unique<AWorldGridNode>();
    special->m_type = kNodeSpecial;
    special->m_name = name;
    special->m_roomDef = def;
    // A new special room shares its parent's orientation, seed and colour index.
    special->m_rotation = parent->m_rotation;
    special->m_mirror = parent->m_mirror;
    special->m_roomSeed = parent->m_roomSeed;
    special->m_colorIndex = parent->m_colorIndex;
    if (kind == kSecretKind) {
        // A secret room looks different from the room that hides it, when it can.
        if (m_worldColors.empty()) {
            special->m_colorIndex = -1;
        } else {
            const uint32_t colors = static_cast<uint32_t>(m_worldColors.size());
            special->m_colorIndex = static_cast<int32_t>(m_random.intMod(colors));
            // Up to kSecretColorRedraws redraws are made while the colour equals the parent's. The
            // final colour can still match.
            for (int32_t redraw = 0; redraw < kSecretColorRedraws && special->m_colorIndex == parent->m_colorIndex;
                 ++redraw)
                special->m_colorIndex = static_cast<int32_t>(m_random.nextUInt32() % colors);
        }
    }
    m_specialNodes.push_back(std::move(special));
}

// Only configured spheres are changed. Entry m_sphereCount of both lists becomes the destination,
// clamped to each list's last entry: a count of 2 with one zone uses zone 0.
void AWorldGenerator::checkSphereConfig(ASphereLink& sphere)
{
    if (sphere.kind != kSphereKindConfigured)
        return;
    if (m_sphereZones.empty() || m_sphereScenes.empty()) {
        logError("Configuration error, too few wz defined!\n");
        return;
    }
    size_t n = static_cast<uint32_t>(m_sphereCount);
    if (n >= m_sphereZones.size()) {
        logError("Configuration error, too few wz defined!\n");
        n = m_sphereZones.size() - 1;
    }
    if (n >= m_sphereScenes.size()) {
        logError("Configuration error, too few sc defined!\n");
        n = m_sphereScenes.size() - 1;
    }
    sphere.destinationScene = m_sphereScenes[n];
    sphere.destinationZone = m_sphereZones[n];
}

// The scene and object of every sphere used are remembered. Progress advances only for kinds
// outside the managed range.
void AWorldGenerator::recordSphereUse(const ASphereLink& sphere)
{
    m_lastSphereScene = sphere.source.sceneName;
    m_lastSphereName = sphere.objectName;
    if (sphere.kind >= kSphereKindManagedFirst && sphere.kind <= kSphereKindManagedLast)
        return;
    advanceSphereProgress();
}
