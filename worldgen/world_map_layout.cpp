// The world map's layout and scene changes (see world_map.h): scene boxes from the
// rooms' information, the relaxation that keeps linked exits close and boxes apart,
// and the map's part in entering and leaving scenes.
#include "worldgen/world_map.h"

#include "core/log.h"
#include "segment/room_info.h"
#include "segment/world_segment.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_grid_node.h"
#include "worldgen/world_map_helpers.h"
#include "worldgen/world_zone.h"

#include <algorithm>
#include <deque>

using namespace worldmap;

// [SECTION] Layout and scene changes

void AMapScene::applyRoomInfo(const ARoomInfo* info)
{
    // A null info returns before anything is cleared, so the scene keeps its old secrets, exits
    // and box, and m_roomInfoApplied stays as it was.
    if (info == nullptr)
        return;
    // Both lists are rebuilt from this info alone. Clearing the connections also drops the links
    // that linkConnections wrote, so each caller links again after applying.
    m_secrets.clear();
    m_connections.clear();
    m_bounds = info->m_locationBounds;
    for (const ARoomInfoObject& object : info->m_objects)
        setSecret({object.x, object.y}, object.typeId, object.name);
    // After the clear, findConnection only finds exits added earlier in this loop. An exit name
    // that repeats in the info updates that first entry and never adds a second one.
    for (const ARoomInfoExit& exit : info->m_exits) {
        const glm::vec2 point{exit.x, exit.y};
        const glm::vec2 direction{exit.directionX, exit.directionY};
        const int32_t index = findConnection(exit.name);
        if (index >= 0) {
            AMapConnection& c = m_connections[static_cast<size_t>(index)];
            c.x = point.x;
            c.y = point.y;
            c.dx = direction.x;
            c.dy = direction.y;
        } else {
            // A new exit starts with target scene and connection both -1, which the layout and
            // drawing code treat as unlinked until linkConnections runs.
            addConnection(exit.name, point, direction, -1, -1);
        }
        // The box ends at the exit on its side.
        switch (exit.direction) {
        // Each case can only shrink the box. For example, with m_bounds.z = 1000 and a direction-0
        // exit at x = 800, z becomes 800. The same exit at x = 1200 leaves z at 1000.
        case 0:
            m_bounds.z = std::min(m_bounds.z, exit.x);
            break;
        case 1:
            m_bounds.w = std::min(m_bounds.w, exit.y);
            break;
        case 2:
            m_bounds.x = std::max(m_bounds.x, exit.x);
            break;
        case 3:
            m_bounds.y = std::max(m_bounds.y, exit.y);
            break;
        default:
            break;
        }
    }
    // The breadth-first walk in newWorldLayout tests this flag, so each scene is set up once even
    // when several nodes reach it.
    m_roomInfoApplied = true;
}

// This only adds velocity and never moves the scene: pullConnections integrates the position
// afterwards. Fixed scenes are neither pushed nor moved.
void AMapScene::repelOverlaps(float step, const std::vector<std::unique_ptr<AMapScene>>& records)
{
    if (m_fixed)
        return;
    const glm::vec4 a = grow(getMapBox(), kMapOverlapMargin);
    for (const std::unique_ptr<AMapScene>& other : records) {
        const AMapScene& b = *other;
        // Scenes apart never push anything, and no scene pushes itself.
        if (&b == this || hasAny(b.m_flags, kMapSceneApart))
            continue;
        const glm::vec4 bb = grow(b.getMapBox(), kMapOverlapMargin);
        if (!boxesOverlap(a, bb))
            continue;
        // The push direction follows the grid, not the positions.
        const int32_t sx = b.m_gridX > m_gridX ? -1 : (b.m_gridX < m_gridX ? 1 : 0);
        const int32_t sy = b.m_gridY > m_gridY ? -1 : (b.m_gridY < m_gridY ? 1 : 0);
        float px = 0.0f;
        float py = 0.0f;
        // The push is the overlap depth of the grown boxes on the side where the other scene lies
        // in the grid. For example, with the other scene one column right, a.z = 500 and bb.x =
        // 450 give px = -50. Scenes in the same grid column get no push on x.
        if (sx == -1 && a.z - bb.x > 0.0f)
            px = -(a.z - bb.x);
        else if (sx == 1 && bb.z - a.x > 0.0f)
            px = bb.z - a.x;
        if (sy == -1 && a.w - bb.y > 0.0f)
            py = -(a.w - bb.y);
        else if (sy == 1 && bb.w - a.y > 0.0f)
            py = bb.w - a.y;
        // Pushes from all overlapping scenes add up, each scaled by kMapRepelStrength times the
        // step.
        m_velocity += glm::vec2(px, py) * (kMapRepelStrength * step);
    }
}

// For each linked exit, this pulls the point kMapLinkDistance out along this scene's exit toward
// the other scene's exit. Only this scene moves. relaxLayout calls it scene by scene, so later
// scenes see the positions that earlier ones already reached in this step.
void AMapScene::pullConnections(float step, const std::vector<std::unique_ptr<AMapScene>>& records)
{
    if (m_fixed)
        return;
    glm::vec2 sum{0.0f};
    for (const AMapConnection& c : m_connections) {
        // Unlinked exits (-1) and indices outside the records are skipped, as are targets whose
        // exit has gone.
        if (c.targetScene < 0 || c.targetScene >= static_cast<int32_t>(records.size()))
            continue;
        const AMapScene& b = *records[static_cast<size_t>(c.targetScene)];
        const AMapConnection* d = b.getConnection(c.targetConnection);
        if (d == nullptr)
            continue;
        const glm::vec2 there = b.m_position + glm::vec2(d->x, d->y);
        const glm::vec2 here = m_position + glm::vec2(c.x, c.y) + kMapLinkDistance * glm::vec2(c.dx, c.dy);
        sum += there - here;
    }
    m_velocity += kMapPullStrength * step * sum;
    // The position moves by the new velocity, and then the velocity is damped by kMapVelocityKeep.
    // Without the damping, the pull would keep the scenes swinging around their rest points.
    m_position += step * m_velocity;
    m_velocity *= kMapVelocityKeep;
}

void AWorldMap::newWorldLayout()
{
    // The map is reset even when the zone is missing, so a failed call leaves an empty map.
    reset();
    if (m_zone == nullptr) {
        logError("World Zone not set in AWorldMap::newWorldLayout(). \n");
        return;
    }
    AWorldGenerator& generator = m_zone->getGenerator();
    AWorldGridNode* start = nullptr;
    if (!generator.m_startCells.empty()) {
        const AGridCell cell = generator.m_startCells.front();
        start = generator.getGridNodeSafe(cell.x, cell.y);
    }
    if (start == nullptr) {
        logError("Failed to get start node for map parsing!\n");
        return;
    }
    // Neighbours are queued without any visited check, so one node may be queued many times. The
    // m_roomInfoApplied test below drops the repeats. Nodes without room info are neither recorded
    // nor expanded.
    std::deque<AWorldGridNode*> queue{start};
    while (!queue.empty()) {
        AWorldGridNode* node = queue.front();
        queue.pop_front();
        if (node->m_roomInfo == nullptr)
            continue;
        const std::string name = node->getSceneName();
        AMapScene* record = getMapScene(name, static_cast<int32_t>(node->m_roomInfo->m_sceneFlags));
        if (record->m_roomInfoApplied)
            continue;
        record->setGridPosition(node->m_x, node->m_y, node->m_type);
        // The fixed ".start" scene anchors the layout: placement and relaxation move every other
        // scene, but never this one.
        if (name == ".start")
            record->m_fixed = true;
        record->applyRoomInfo(node->m_roomInfo.get());
        // Directions 0 to 3 step +x, +y, -x and -y, the same order that applyRoomInfo uses to trim
        // the box.
        static constexpr int32_t kStepX[4] = {1, 0, -1, 0};
        static constexpr int32_t kStepY[4] = {0, 1, 0, -1};
        for (int32_t direction = 0; direction < 4; ++direction) {
            if (!node->hasExit(direction))
                continue;
            AWorldGridNode* next = generator.getGridNodeSafe(node->m_x + kStepX[direction], node->m_y + kStepY[direction]);
            if (next != nullptr)
                queue.push_back(next);
            else
                logError("getGridNodeSafe() returned NULL, shouldn't happen!\n");
        }
    }
    std::vector<AMapScene*> records;
    records.reserve(m_scenes.size());
    for (const std::unique_ptr<AMapScene>& scene : m_scenes)
        records.push_back(scene.get());
    // All scenes are linked, each linked scene is placed at its partner's exit, and
    // kMapLayoutSteps rounds of relaxation then settle overlaps and link lengths.
    linkConnections(records);
    placeLinkedScenes(records, false);
    for (int32_t i = 0; i < kMapLayoutSteps; ++i)
        relaxLayout(kMapLayoutStep);
}

// The producer side: nodes are appended under m_changeLock, and the flag is set afterwards with
// release order, so a reader that sees the flag also sees the nodes. An empty list does not set
// the flag.
void AWorldMap::postScenesChanged(const std::vector<AWorldGridNode*>& nodes)
{
    if (nodes.empty())
        return;
    std::lock_guard<std::mutex> lock(m_changeLock);
    m_changedNodes.insert(m_changedNodes.end(), nodes.begin(), nodes.end());
    m_scenesChanged.store(true, std::memory_order_release);
}

void AWorldMap::updateScenesChangedCmd()
{
    if (!m_scenesChanged.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> changeLock(m_changeLock);
    // When the record lock is busy, this returns with the flag and the nodes kept, so a later call
    // retries. The change lock is held here, so posting waits meanwhile.
    std::unique_lock<std::mutex> recordLock(m_recordLock, std::try_to_lock);
    if (!recordLock.owns_lock())
        return;
    std::vector<AMapScene*> changed;
    for (AWorldGridNode* node : m_changedNodes) {
        if (node == nullptr)
            continue;
        const std::string name = node->getSceneName();
        AMapScene* record = findMapScene(name);
        if (record == nullptr) {
            logError("Scene not found in updateScenesChangedCmd(): %s\n", name.c_str());
            continue;
        }
        record->applyRoomInfo(node->m_roomInfo.get());
        changed.push_back(record);
    }
    // Only the changed scenes lose their links when their info is applied again. Linking them also
    // writes the back-links into their neighbours.
    linkConnections(changed);
    std::vector<AMapScene*> all;
    all.reserve(m_scenes.size());
    for (const std::unique_ptr<AMapScene>& scene : m_scenes)
        all.push_back(scene.get());
    // With onlyUnvisited set, only scenes the player has not visited are moved next to their
    // links. Visited scenes keep their place, and no relaxation runs here.
    placeLinkedScenes(all, true);
    m_changedNodes.clear();
    m_scenesChanged.store(false, std::memory_order_release);
}

// Both ends of each link are written: a's exit points at b's matching exit, and that exit points
// back. When b lacks the exit, a still stores the index that findConnection returned, but no
// back-link is written.
void AWorldMap::linkConnections(const std::vector<AMapScene*>& records)
{
    if (m_zone == nullptr)
        return;
    AWorldGenerator& generator = m_zone->getGenerator();
    for (AMapScene* a : records) {
        for (size_t i = 0; i < a->m_connections.size(); ++i) {
            const std::string connectionName = a->m_connections[i].name;
            std::string otherScene;
            std::string otherExit;
            generator.getSceneByExit(a->m_name, connectionName, otherScene, otherExit);
            AMapScene* b = findMapScene(otherScene);
            if (b == nullptr) {
                logError("Failed to get other scene: %s, %s, %s, %s\n", a->m_name.c_str(), connectionName.c_str(),
                    otherScene.c_str(), otherExit.c_str());
                continue;
            }
            const int32_t j = b->findConnection(otherExit);
            a->m_connections[i].targetScene = b->m_index;
            a->m_connections[i].targetConnection = j;
            if (AMapConnection* back = b->getConnection(j)) {
                back->targetScene = a->m_index;
                back->targetConnection = static_cast<int32_t>(i);
            }
        }
    }
}

// Puts b so that its exit d lies kMapLinkDistance beyond a's exit along a's direction. For
// example, with a at (0,0), exit (100,0), direction (1,0), L = kMapLinkDistance and d at (-50,0),
// b goes to (150 + L, 0). A later record that links to the same b overwrites this placement.
void AWorldMap::placeLinkedScenes(const std::vector<AMapScene*>& records, bool onlyUnvisited)
{
    for (AMapScene* a : records) {
        for (const AMapConnection& c : a->m_connections) {
            AMapScene* b = getMapSceneByIndex(c.targetScene);
            if (b == nullptr || (onlyUnvisited && b->m_visited))
                continue;
            const AMapConnection* d = b->getConnection(c.targetConnection);
            if (d == nullptr)
                continue;
            b->m_position = a->m_position + glm::vec2(c.x, c.y) + kMapLinkDistance * glm::vec2(c.dx, c.dy) -
                glm::vec2(d->x, d->y);
        }
    }
}

// Every repel runs before any pull, so all pushes in a step are measured against the same
// positions.
void AWorldMap::relaxLayout(float step)
{
    for (const std::unique_ptr<AMapScene>& scene : m_scenes)
        scene->repelOverlaps(step, m_scenes);
    for (const std::unique_ptr<AMapScene>& scene : m_scenes)
        scene->pullConnections(step, m_scenes);
}

void AWorldMap::setCurrentScene(AWorldSegment* segment, glm::vec2 entryPoint)
{
    if (segment == nullptr)
        return;
    // The same segment again only restarts the rebuild timer. The scene is not looked up and its
    // secrets are not refreshed.
    if (segment == m_currentSegment) {
        m_rebuildTimer = 0.0f;
        return;
    }
    m_currentSegment = segment;
    const int32_t flags = static_cast<int32_t>(segment->m_flags);
    m_currentScene = getMapScene(segment->m_sceneName, flags);
    m_currentScene->m_visited = true;
    // A scene apart is fixed, so relaxation never moves it. A sub or secret scene is placed so
    // that its entry lands on the last exit point: an exit at (500,200) and an entry at (50,20)
    // give the position (450,180).
    if (hasAny(flags, kMapSceneApart)) {
        m_currentScene->m_fixed = true;
        if (hasAny(flags, kMapSceneSub | kMapSceneSecret) && m_previousScene != nullptr)
            m_currentScene->m_position = m_exitPoint - entryPoint;
    }
    std::vector<AGameObject*> tracked;
    segment->collectActiveTrackedObjects(tracked);
    m_currentScene->setSecretsFromObjects(tracked);
    m_rebuildTimer = 0.0f;
}

void AWorldMap::enterScene(AWorldSegment* segment, const std::string& entranceName, glm::vec2 entrancePoint,
    glm::vec2 entranceDirection)
{
    // Entering the current segment again does nothing. The leave calls clear m_currentSegment, so
    // entering after a leave always proceeds.
    if (segment == nullptr || segment == m_currentSegment)
        return;
    setCurrentScene(segment, entrancePoint);
    if (m_currentScene == nullptr) {
        logError("m_currentScene is NULL, should never happen!\n");
        return;
    }
    // Sub and secret scenes get no link to the scene before and no relaxation.
    if (hasAny(static_cast<int32_t>(segment->m_flags), kMapSceneSub | kMapSceneSecret))
        return;
    // After leaveScene, m_exitConnection is -1, so the new scene is not linked to the one left.
    if (m_previousScene != nullptr && m_exitConnection != -1) {
        const int32_t i = m_currentScene->setLinkedConnection(entranceName, entrancePoint, entranceDirection,
            m_previousScene->m_index, m_exitConnection);
        m_previousScene->setConnectionTarget(m_exitConnection, m_currentScene->m_index, i);
    }
    // Relaxation runs after the new link is made, so the scenes settle around it.
    for (int32_t step = 0; step < kMapLayoutSteps; ++step)
        relaxLayout(kMapLayoutStep);
}

void AWorldMap::leaveSceneByExit(glm::vec2 exitPoint, glm::vec2 exitDirection, const std::string& exitName)
{
    if (m_currentScene == nullptr)
        return;
    m_exitPoint = exitPoint;
    // The exit is recorded on the scene being left, and its index is kept so that enterScene can
    // link the next scene to it.
    m_exitConnection = m_currentScene->setConnection(exitName, exitPoint, exitDirection);
    m_previousScene = m_currentScene;
    m_currentScene = nullptr;
    m_currentSegment = nullptr;
}

void AWorldMap::leaveScene()
{
    m_exitConnection = -1;
    m_previousScene = m_currentScene;
    // Leaving without an exit uses the avatar's map position as the exit point, which anchors a
    // following sub or secret scene there.
    m_exitPoint = m_avatarMapPos;
    m_currentScene = nullptr;
    m_currentSegment = nullptr;
}
