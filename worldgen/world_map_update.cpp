// The world map's update, scene outlines and markers (see world_map.h): what the
// screen shows of the current scene becomes its outline once in a while, queued
// markers are taken in, and the view follows the avatar or the player's panning.
#include "worldgen/world_map.h"

#include "core/hash.h"
#include "core/window_size.h"
#include "gameflow/achievements.h"
#include "objects/avatar.h"
#include "objects/entrance.h"
#include "objects/game_object.h"
#include "objects/one_way_slope.h"
#include "objects/voronoi_graph.h"
#include "platform/input_state.h"
#include "render/camera.h"
#include "scenery/sub_entrance.h"
#include "segment/camera_controller.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_manager.h"
#include "worldgen/world_map_helpers.h"

#include <algorithm>
#include <cmath>

using namespace worldmap;

namespace {

constexpr int32_t kStorytellerAchievement = 8;

// The window's width over its height, as the map's camera takes it.
float mapAspect()
{
    return g_windowHeight > 0 ? static_cast<float>(g_windowWidth) / static_cast<float>(g_windowHeight) : 1.0f;
}

} // namespace

// Moves the object in the map plane and keeps its current height; a null object is ignored.
void worldmap::movePointerObject(AGameObject* object, glm::vec2 p)
{
    if (object != nullptr)
        object->setPosition({p.x, p.y, object->m_position.z});
}

// [SECTION] Update, outlines and markers

void AMapScene::buildOutline(AWorldSegment& segment, const glm::vec4& rect,
    const std::function<bool(const AGameObject&)>& isFollower)
{
    // Each side is pulled in by kMapOutlineInset, since grow is called with a negative amount.
    glm::vec4 r = grow(rect, -kMapOutlineInset);
    // Scratch of the queries, kept between rebuilds so that a rebuild does not allocate.
    static thread_local std::vector<AQuadTreeItem*> hits;
    static thread_local std::vector<AEntrance*> entrances;
    hits.clear();
    entrances.clear();
    // The query can return items whose position lies outside r, so the check below drops them by
    // their position point.
    segment.m_quadTree.getObjectsInRect(ABox{r.x, r.y, r.z, r.w}, hits);
    for (AQuadTreeItem* item : hits) {
        auto* object = static_cast<AGameObject*>(item);
        const glm::vec2 p{object->m_position.x, object->m_position.y};
        if (p.x < r.x || p.x > r.z || p.y < r.y || p.y > r.w)
            continue;
        switch (object->m_typeId) {
        case kMapKindEntrance:
            // The type id alone is not trusted: the cast must succeed before the entrance is kept
            // for clipping and its connection is recorded and marked as seen.
            if (auto* entrance = dynamic_cast<AEntrance*>(object)) {
                entrances.push_back(entrance);
                const int32_t index = setConnection(entrance->m_linkName, p, entrance->m_linkDirection);
                if (AMapConnection* c = getConnection(index))
                    c->entranceSeen = 1;
            }
            break;
        case kMapKindSubEntrance: {
            const auto* sub = dynamic_cast<const ASubEntrance*>(object);
            // Sub-entrances get no marker in a scene flagged kMapSceneVis, or when their
            // destination kind is "secret".
            if (hasAny(m_flags, kMapSceneVis) || (sub != nullptr && sub->m_destKind == "secret"))
                break;
            addMarkerForObject(*object, isFollower);
            break;
        }
        case kMapKindGate:
        case kMapKindOneWaySlope:
        case kMapKindPyramid:
        case kMapKindSphere:
        case 1125:
        case 1126:
        case 1127:
        case 1129:
        case 1131:
        case 1132:
        case 1133:
        case 1600:
            // These kinds are always marked. The rest of the quad tree's objects add nothing to
            // the outline.
            addMarkerForObject(*object, isFollower);
            break;
        default:
            break;
        }
    }
    // An entrance cuts the rectangle at its line, so nothing beyond the exit is taken.
    for (const AEntrance* entrance : entrances) {
        // Clipping runs after the object pass, so it narrows only the cell query below and not the
        // markers. For example, with r.z = 1000 and an entrance at x = 600 facing +X, r.z becomes
        // 600.
        const glm::vec2 p{entrance->m_position.x, entrance->m_position.y};
        switch (entrance->m_facingIndex) {
        case kFacingPlusX:
            r.z = std::min(r.z, p.x);
            break;
        case kFacingPlusY:
            r.w = std::min(r.w, p.y);
            break;
        case kFacingMinusX:
            r.x = std::max(r.x, p.x);
            break;
        case kFacingMinusY:
            r.y = std::max(r.y, p.y);
            break;
        default:
            break;
        }
    }
    // Only the width is checked. If clipping leaves no width, no cells are taken or refreshed on
    // this rebuild.
    if (r.z >= r.x) {
        const glm::vec2 centre{(r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f};
        // The radius is 0.8 of half the diagonal. For a 600 x 800 rectangle the diagonal is 1000,
        // so the radius is 400, and cells whose centre lies at 400 or more from the middle are
        // skipped.
        const float radius = 0.8f * 0.5f * std::sqrt(lengthSquared({r.z - r.x, r.w - r.y}));
        hits.clear();
        segment.m_voronoiGraph.getCellIndex().getObjectsInRect(ABox{r.x, r.y, r.z, r.w}, hits);
        for (AQuadTreeItem* item : hits) {
            const auto* cell = static_cast<const AVoronoiCell*>(item);
            if (lengthSquared(cell->m_centre - centre) >= radius * radius)
                continue;
            // A cell already known keeps the data it was built with; only its blocked bit follows
            // the current state.
            const auto it = m_cellIndex.find(cell->m_index);
            if (it != m_cellIndex.end()) {
                AMapCell& known = m_cells[static_cast<size_t>(it->second)];
                known.flags = static_cast<uint16_t>((known.flags & ~kMapCellBlocked) |
                    (cell->isBlocked() ? kMapCellBlocked : 0));
                continue;
            }
            // The index is stored before push_back, so it equals the position the new cell takes
            // in m_cells.
            m_cellIndex[cell->m_index] = static_cast<int32_t>(m_cells.size());
            m_cells.push_back(makeCell(*cell, segment));
        }
    }
    // m_bounds only widens here. It takes every known cell centre, not just the cells added on
    // this call.
    for (const AMapCell& cell : m_cells) {
        m_bounds.x = std::min(m_bounds.x, cell.x);
        m_bounds.y = std::min(m_bounds.y, cell.y);
        m_bounds.z = std::max(m_bounds.z, cell.x);
        m_bounds.w = std::max(m_bounds.w, cell.y);
    }
}

AMapCell AMapScene::makeCell(const AVoronoiCell& cell, const AWorldSegment& segment) const
{
    AMapCell out;
    out.id = cell.m_index;
    out.x = cell.m_centre.x;
    out.y = cell.m_centre.y;
    // The height is clamped to the int16 range before the cast, because converting an out-of-range
    // float to an integer is undefined.
    out.height = static_cast<int16_t>(std::clamp(cell.m_height, -32768.0f, 32767.0f));
    const size_t count = cell.m_edges.size();
    out.edges.resize(count);
    const auto groundAt = [&segment](glm::vec2 p) {
        const AGroundPoint* point = segment.getGroundPoint(p.x, p.y);
        return point != nullptr ? static_cast<float>(point->height) : 0.0f;
    };
    for (size_t i = 0; i < count; ++i) {
        const AVoronoiEdge& edge = cell.m_edges[i];
        // The index wraps, so edge 0 pairs with the last edge. A cell with no edges never enters
        // the loop, so the modulo by zero is never reached.
        const AVoronoiEdge& previous = cell.m_edges[(i + count - 1) % count];
        AMapCellEdge& e = out.edges[i];
        e.x = edge.m_start.x;
        e.y = edge.m_start.y;
        // Each corner's height comes from the edges on both sides of it. Between two walls it is
        // the cell's own height. Next to one wall it is the ground at the other edge's midpoint.
        // Otherwise it is the ground at the corner. A missing ground point counts as 0.
        if (edge.isWall() && previous.isWall())
            e.height = cell.m_height;
        else if (edge.isWall())
            e.height = groundAt(previous.m_midpoint);
        else if (previous.isWall())
            e.height = groundAt(edge.m_midpoint);
        else
            e.height = groundAt(edge.m_start);
        const AVoronoiCell* other = edge.m_neighbour;
        // -1 marks an edge with no neighbour. Such an edge gets no drop, blocked, water or area
        // flag.
        e.neighbour = other != nullptr ? other->m_index : -1;
        if (other != nullptr) {
            if (edge.isWall() && cell.m_height > other->m_height)
                e.flags |= kMapEdgeDrop;
            if (!edge.isWall() && cell.isBlocked() != other->isBlocked())
                e.flags |= kMapEdgeBlocked;
            if (cell.isWater() != other->isWater())
                e.flags |= kMapEdgeWater;
            if ((cell.m_cellFlags & kCellFlagArea) != 0 && (other->m_cellFlags & kCellFlagArea) != 0)
                e.flags |= kMapEdgeArea;
        }
        // The variant is 0 to 3 and the frame is 0 to 2. Both are drawn once, when the cell is
        // first built, because known cells are not rebuilt.
        e.variant = static_cast<uint8_t>(randomUInt32() & 3u);
        e.frame = static_cast<uint8_t>(randomUInt32() % 3u);
    }
    if (cell.isWater())
        out.flags |= kMapCellWater;
    if (cell.isBlocked()) {
        out.flags |= kMapCellBlocked;
        // Blocked cells lose their outline only in segments flagged sub or vis; area cells lose it
        // in every segment.
        if (hasAny(static_cast<int32_t>(segment.m_flags), kMapSceneSub | kMapSceneVis))
            out.flags |= kMapCellNoOutline;
    }
    if ((cell.m_cellFlags & kCellFlagArea) != 0)
        out.flags |= kMapCellNoOutline;
    return out;
}

void AMapScene::addMarkerForObject(AGameObject& object, const std::function<bool(const AGameObject&)>& isFollower)
{
    // Creatures that follow the avatar get no marker. An empty isFollower marks every object.
    if ((object.m_flags & kObjectFlagCreature) != 0 && isFollower && isFollower(object))
        return;
    // The name hash tells apart placed markers that share a kind and value.
    const uint32_t key = fnv1a32(std::string_view(object.getName()));
    if (object.m_typeId == kMapKindOneWaySlope) {
        // A slope is marked at the middle of its two ends. Its second point carries the negated
        // edge normal, a direction rather than a position. If the cast fails, the slope falls
        // through to the plain marker below.
        if (const auto* slope = dynamic_cast<const AOneWaySlope*>(&object)) {
            const glm::vec2 middle = (slope->m_endA + slope->m_endB) * 0.5f;
            addObjectMarker(middle, -slope->m_edgeNormal, object.m_typeId, static_cast<int32_t>(slope->m_upperHeight),
                key);
            return;
        }
    }
    const glm::vec2 p{object.m_position.x, object.m_position.y};
    // Both points are the object's position, and the value is its ambience code.
    addObjectMarker(p, p, object.m_typeId, object.getAmbienceCode(), key);
}

void AMapScene::addObjectMarker(glm::vec2 point1, glm::vec2 point2, uint16_t kind, int32_t value, uint32_t key)
{
    AMapMarker marker;
    marker.x1 = point1.x;
    marker.y1 = point1.y;
    marker.x2 = point2.x;
    marker.y2 = point2.y;
    marker.kind = kind;
    marker.value = value;
    marker.key = key;
    // Markers that are not placed are de-duplicated by kind and value alone, whatever their
    // position, so the first one of each pair stays.
    if (!isPlacedMarkerKind(kind)) {
        for (const AMapMarker& q : m_markers) {
            if (q.kind == kind && q.value == value)
                return;
        }
        m_markers.push_back(marker);
        const size_t added = m_markers.size() - 1;
        // Spread: the new marker and every marker too near push each other apart.
        for (int32_t round = 0; round < kMapMarkerSpreadRounds; ++round) {
            bool moved = false;
            for (size_t i = 0; i < added; ++i) {
                // The references are taken anew on each pass. Nothing is pushed inside the loop,
                // so they stay valid.
                AMapMarker& n = m_markers[added];
                AMapMarker& q = m_markers[i];
                glm::vec2 d{n.x1 - q.x1, n.y1 - q.y1};
                const float length = std::sqrt(lengthSquared(d));
                if (!(length < kMapMarkerSpread))
                    continue;
                // Markers at the same point get a zero direction, so they stay stacked and do not
                // count as moved.
                const glm::vec2 u = length > 1e-8f ? d / length : d;
                const float h = (kMapMarkerSpread - length) * 0.5f;
                n.x1 += u.x * h;
                n.y1 += u.y * h;
                q.x1 -= u.x * h;
                q.y1 -= u.y * h;
                moved = moved || (u.x * h != 0.0f || u.y * h != 0.0f);
            }
            if (!moved)
                break;
        }
        return;
    }
    // The near thresholds are compared with squared distances, as the d1 and d2 below are.
    const float near = (kind == kMapKindPoint || kind == kMapKindLine) ? kMapLineNear : kMapPlacedNear;
    for (AMapMarker& q : m_markers) {
        if (q.kind != kind)
            continue;
        const float d1 = lengthSquared({q.x1 - point1.x, q.y1 - point1.y});
        const float d2 = lengthSquared({q.x2 - point2.x, q.y2 - point2.y});
        // An identical marker already near both points is not added again.
        if (q.value == value && q.key == key && d1 < near && d2 < near)
            return;
        // A sphere near one with the same key updates that marker's value in place instead of
        // adding a second one. The first match in m_markers wins.
        if (kind == kMapKindSphere && q.key == key && d1 < kMapPlacedNear) {
            q.value = value;
            return;
        }
    }
    m_markers.push_back(marker);
    // Storyteller markers close to a new gate are shifted along +x by the gap minus their
    // distance; for a gap of 200 and a distance of 50 that is 150. Their y is left unchanged.
    if (kind == kMapKindGate) {
        for (AMapMarker& q : m_markers) {
            if (q.kind != kMapKindStoryteller)
                continue;
            const float distance = std::sqrt(lengthSquared({q.x1 - point1.x, q.y1 - point1.y}));
            if (distance < kMapGateStorytellerGap)
                q.x1 += kMapGateStorytellerGap - distance;
        }
    }
}

void AMapScene::moveObjectMarker(glm::vec2 from, glm::vec2 to, uint16_t kind)
{
    // Only point and line markers can be moved.
    if (kind != kMapKindPoint && kind != kMapKindLine)
        return;
    for (AMapMarker& q : m_markers) {
        if (q.kind != kind)
            continue;
        // Every marker of the kind near from is moved. A line's second point moves only when its
        // first point did not match.
        if (lengthSquared({q.x1 - from.x, q.y1 - from.y}) < kMapLineNear) {
            q.x1 = to.x;
            q.y1 = to.y;
        } else if (kind == kMapKindLine && lengthSquared({q.x2 - from.x, q.y2 - from.y}) < kMapLineNear) {
            q.x2 = to.x;
            q.y2 = to.y;
        }
    }
}

void AMapScene::markSecretFound(AGameObject* object)
{
    if (object == nullptr)
        return;
    const std::string name = object->getName();
    for (AMapSecret& secret : m_secrets) {
        if (secret.name == name) {
            // Every secret of that name is set to found, and its revealed state is cleared.
            secret.revealed = 0;
            secret.found = 1;
        }
    }
}

void AMapScene::markSecretFoundAndMark(AGameObject& object, const std::function<bool(const AGameObject&)>& isFollower)
{
    const std::string name = object.getName();
    for (AMapSecret& secret : m_secrets) {
        // Only the first secret with the name is set to found, and the marker is added whether or
        // not a secret matched.
        if (secret.name == name) {
            secret.found = 1;
            break;
        }
    }
    addMarkerForObject(object, isFollower);
}

void AWorldMap::setVisibleRect(const glm::vec4& rect)
{
    m_visibleRect = rect;
    // update rebuilds outlines only after a rect has been set.
    m_visibleRectSet = true;
}

void AWorldMap::queueMarker(AGameObject* object)
{
    if (object == nullptr)
        return;
    // The object is retained before it is queued; flushMarkerQueues releases it after use. The
    // queue lock lets callers on other threads add to the queue.
    object->retain();
    const std::lock_guard<std::mutex> lock(m_queueLock);
    m_markerQueue.push_back(object);
}

void AWorldMap::queueFoundMarker(AGameObject* object)
{
    if (object == nullptr)
        return;
    // Same hold-and-release rule as queueMarker, for objects whose secret has been found.
    object->retain();
    const std::lock_guard<std::mutex> lock(m_queueLock);
    m_foundQueue.push_back(object);
}

void AWorldMap::queueMapLine(AWorldSegment* segment, glm::vec2 point1, glm::vec2 point2, uint16_t kind, int32_t value)
{
    AQueuedMapMarker request;
    // A request without a segment keeps hasScene false and is dropped when the queues are flushed.
    if (segment != nullptr) {
        request.hasScene = true;
        request.sceneName = segment->m_sceneName;
        request.sceneFlags = static_cast<int32_t>(segment->m_flags);
    }
    request.point1 = point1;
    request.point2 = point2;
    request.kind = kind;
    request.value = value;
    const std::lock_guard<std::mutex> lock(m_queueLock);
    m_queuedMarkers.push_back(std::move(request));
}

void AWorldMap::moveObjectMarkerFor(const AWorldSegment* segment, glm::vec2 from, glm::vec2 to, uint16_t kind)
{
    if (AMapScene* record = getMapSceneFor(segment))
        record->moveObjectMarker(from, to, kind);
}

void AWorldMap::markSecretFoundFor(AGameObject* object)
{
    if (object == nullptr || object->getSegment() == nullptr)
        return;
    if (AMapScene* record = getMapSceneFor(object->getSegment()))
        record->markSecretFound(object);
}

void AWorldMap::flushMarkerQueues()
{
    std::vector<AGameObject*> found;
    std::vector<AGameObject*> markers;
    std::vector<AQueuedMapMarker> requests;
    {
        const std::lock_guard<std::mutex> queueLock(m_queueLock);
        // The first check under the queue lock only skips the record lock when there is nothing to
        // do.
        if (m_foundQueue.empty() && m_markerQueue.empty() && m_queuedMarkers.empty())
            return;
    }
    // try_to_lock keeps the flush from blocking. If the records are busy, the queues stay as they
    // are for a later call.
    std::unique_lock<std::mutex> lock(m_recordLock, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    {
        const std::lock_guard<std::mutex> queueLock(m_queueLock);
        // Swapping empties the queues while the queue lock is held briefly, so producers can keep
        // adding while the records are updated.
        found.swap(m_foundQueue);
        markers.swap(m_markerQueue);
        requests.swap(m_queuedMarkers);
    }
    bool storytellerFound = false;
    for (AGameObject* object : found) {
        if (AWorldSegment* segment = object->getSegment())
            getMapSceneFor(segment)->markSecretFoundAndMark(*object, m_isAvatarFollower);
        storytellerFound = storytellerFound || object->m_typeId == kMapKindStoryteller;
        // Each queued object is released whether or not it had a segment, which balances the
        // retain taken when it was queued.
        releaseHeldObject(object);
    }
    for (AGameObject* object : markers) {
        if (AWorldSegment* segment = object->getSegment())
            getMapSceneFor(segment)->addMarkerForObject(*object, m_isAvatarFollower);
        releaseHeldObject(object);
    }
    for (const AQueuedMapMarker& request : requests) {
        // Requests without a scene are skipped. getMapScene is given the scene name and its flags.
        if (request.hasScene)
            getMapScene(request.sceneName, request.sceneFlags)
                ->addObjectMarker(request.point1, request.point2, request.kind, request.value, request.key);
    }
    // The achievement check runs after the record lock is released. It runs only when a
    // storyteller was among this flush's found objects, and only if the achievement is still
    // locked.
    lock.unlock();
    if (!storytellerFound)
        return;
    ASaveSlotManager* slots = ASaveSlotManager::instance();
    if (slots != nullptr && !slots->achievements().isUnlocked(kStorytellerAchievement) && areAllMarkersFound())
        slots->achievements().unlock(kStorytellerAchievement);
}

bool AWorldMap::areAllMarkersFound() const
{
    // This is true only when every scene reports all its storytellers found; it is also true when
    // there are no scenes.
    return std::all_of(m_scenes.begin(), m_scenes.end(),
        [](const std::unique_ptr<AMapScene>& scene) { return scene->allStorytellersFound(); });
}

bool AWorldMap::isBusy() const
{
    // The map counts as busy while a pointer animation is still running or a recentre is pending.
    return (m_pointerActive && m_pointerTime < kMapPointerDuration) || m_recentre;
}

void AWorldMap::resetPointerAndView()
{
    m_pointerActive = false;
    m_pointerArrived = false;
    m_pointerScene = nullptr;
    m_pointerSecret = -1;
    m_zoomedOut = false;
    m_outerView = false;
    resetView();
}

void AWorldMap::toggleOuterView()
{
    // A toggle asked for while the map is busy is dropped.
    if (!isBusy())
        m_outerView = !m_outerView;
}

bool AWorldMap::toggleZoomedOut()
{
    m_zoomedOut = !m_zoomedOut;
    return m_zoomedOut;
}

glm::vec2 AWorldMap::getAvatarMapPosition() const
{
    // With no segment or avatar the position is the origin. Without a current scene it stays
    // scene-local.
    if (m_currentSegment == nullptr || m_currentSegment->m_avatar == nullptr)
        return glm::vec2(0.0f);
    const glm::vec3& p = m_currentSegment->m_avatar->m_position;
    glm::vec2 out{p.x, p.y};
    if (m_currentScene != nullptr)
        out += m_currentScene->m_position;
    return out;
}

bool AWorldMap::getHomeBox(glm::vec4& box) const
{
    if (m_currentScene == nullptr)
        return false;
    box = m_currentScene->getMapBox();
    // A scene flagged apart is framed on its own.
    if (hasAny(m_currentScene->m_flags, kMapSceneApart))
        return true;
    for (const AMapConnection& connection : m_currentScene->m_connections) {
        // Connections whose target index is out of range are skipped.
        if (connection.targetScene < 0 || connection.targetScene >= static_cast<int32_t>(m_scenes.size()))
            continue;
        const AMapScene& neighbour = *m_scenes[static_cast<size_t>(connection.targetScene)];
        // Only what the map draws: a room seen, or one holding a thing the pointer showed.
        if (hasAny(neighbour.m_flags, kMapSceneApart) || (!neighbour.m_visited && !neighbour.hasRevealedSecret()))
            continue;
        const glm::vec4 other = neighbour.getMapBox();
        box = {std::min(box.x, other.x), std::min(box.y, other.y), std::max(box.z, other.z), std::max(box.w, other.w)};
    }
    return true;
}

glm::vec2 AWorldMap::getViewTarget() const
{
    glm::vec4 box;
    if (!getHomeBox(box))
        return getAvatarMapPosition();
    return {0.5f * (box.x + box.z), 0.5f * (box.y + box.w)};
}

float AWorldMap::getHomeZoom() const
{
    glm::vec4 box;
    if (!getHomeBox(box))
        return kMapStartZoom;
    // The camera looks straight down: at distance d it sees d x tan(fov / 2) to either
    // side of its middle up and down, that times the window's aspect across.
    const float fov = m_cameraController != nullptr ? m_cameraController->getFov() : kTopDownFov;
    // fov is in degrees. For example, with fov 60, reach = tan 30° ≈ 0.577.
    const float reach = std::tan(0.5f * fov * kPi / 180.0f);
    const float aspect = mapAspect();
    const float halfWidth = 0.5f * (box.z - box.x) + kMapHomeMargin;
    const float halfHeight = 0.5f * (box.w - box.y) + kMapHomeMargin;
    // With no margin, a 2000 x 1000 box on a 16:9 window gives halfWidth / aspect = 562.5 > 500,
    // so zoom = 562.5 / 0.577 ≈ 974 before clamping.
    const float zoom = std::max(halfHeight, halfWidth / aspect) / reach;
    // A zero fov makes reach zero and the quotient infinite or NaN, so the start zoom is used
    // instead.
    if (!std::isfinite(zoom))
        return kMapStartZoom;
    return std::clamp(zoom, kMapStartZoom, kMapZoomedOutZoom);
}

void AWorldMap::updateZoom(float dt)
{
    const float home = getHomeZoom();
    // Zoomed out, the goal is never closer than kMapZoomedOutZoom. The zoom eases toward the goal
    // by a dt-based fraction.
    const float goal = m_zoomedOut ? std::max(kMapZoomedOutZoom, home) : home;
    m_zoom += (goal - m_zoom) * zoomEase(dt);
}

void AWorldMap::update(float dt, bool mapShown)
{
    // A closed map starts its fade anew at the next opening, and opens on a fresh view
    // around the avatar (a pointer that opens the map sets its own view).
    if (!mapShown) {
        // m_openTime is kept across the reset, so the fade clock is not changed by it.
        m_openTime = 0.0f;
    } else if (!m_mapShown) {
        const float openTime = m_openTime;
        resetPointerAndView();
        m_openTime = openTime;
    }
    m_mapShown = mapShown;

    // Scene changes are applied before markers are flushed into the scene records.
    updateScenesChangedCmd();
    flushMarkerQueues();
    if (m_currentScene != nullptr) {
        m_rebuildTimer += dt;
        if (m_rebuildTimer > kMapOutlineInterval && m_visibleRectSet) {
            // The timer is reset even when the lock is busy, so the next try waits a full
            // interval.
            m_rebuildTimer = 0.0f;
            std::unique_lock<std::mutex> lock(m_recordLock, std::try_to_lock);
            if (lock.owns_lock()) {
                if (m_currentSegment != nullptr)
                    m_currentScene->buildOutline(*m_currentSegment, m_visibleRect, m_isAvatarFollower);
                // m_bounds restarts at zero, so it always contains the origin as well as every
                // scene box.
                m_bounds = glm::vec4(0.0f);
                for (const std::unique_ptr<AMapScene>& scene : m_scenes) {
                    const glm::vec4 box = scene->getMapBox();
                    m_bounds = {std::min(m_bounds.x, box.x), std::min(m_bounds.y, box.y),
                        std::max(m_bounds.z, box.z), std::max(m_bounds.w, box.w)};
                }
            }
        }
    }
    if (m_currentSegment != nullptr && m_currentSegment->m_avatar != nullptr && m_currentScene != nullptr) {
        const glm::vec3& p = m_currentSegment->m_avatar->m_position;
        // The cached position keeps its last value while the avatar or scene is missing.
        m_avatarMapPos = glm::vec2(p.x, p.y) + m_currentScene->m_position;
    }

    if (mapShown) {
        {
            std::unique_lock<std::mutex> lock(m_recordLock, std::try_to_lock);
            // The layout skips this frame when the record lock is held elsewhere.
            if (lock.owns_lock())
                relaxLayout(dt);
        }
        // The phase advances 2 radians per second and wraps at 2π.
        m_blinkPhase += 2.0f * dt;
        if (m_blinkPhase > kTwoPi)
            m_blinkPhase -= kTwoPi;
        m_openTime += dt;
        // The backdrop ramps at 4 per second up to 0.8 at t = 0.2 (0.4 at t = 0.1), then stays at
        // 0.8.
        m_backdropAmount = m_openTime > 0.2f ? 0.8f : std::clamp(4.0f * m_openTime, 0.0f, 1.0f);
        if (m_pointerActive) {
            updatePointer(dt);
        } else {
            // Recentring moves the pointer 5% of the remaining way each frame, so its pace depends
            // on the frame rate. It ends within 300 of the target, and at once when there is no
            // pointer object.
            if (m_recentre) {
                const glm::vec2 target = getViewTarget();
                const glm::vec2 at = m_pointerObject != nullptr
                    ? glm::vec2(m_pointerObject->m_position.x, m_pointerObject->m_position.y)
                    : target;
                movePointerObject(m_pointerObject, at + (target - at) * 0.05f);
                if (lengthSquared(target - at) < 300.0f * 300.0f)
                    m_recentre = false;
            } else {
                XKInputState* input = XKInputState::instance();
                const bool runHeld = input != nullptr && input->m_runHeld;
                if (input != nullptr && input->m_actionPressed) {
                    // The press is cleared, so one press toggles the zoom only once.
                    input->m_actionPressed = false;
                    m_zoomedOut = !m_zoomedOut;
                }
                // Outer view toggles only on the frame the run button goes down, and only in sub
                // or secret scenes.
                if (runHeld && !m_runWasHeld && m_currentScene != nullptr &&
                    hasAny(m_currentScene->m_flags, kMapSceneSub | kMapSceneSecret))
                    toggleOuterView();
                m_runWasHeld = runHeld;
                const float limit = m_zoomedOut ? 75000.0f : 15000.0f;
                // The velocity is damped by 0.8 per sixtieth of a second: ×0.8 at dt = 1/60 and
                // ×0.64 at dt = 1/30.
                m_panVelocity *= std::pow(0.8f, 60.0f * dt);
                const glm::vec2 axes = input != nullptr ? glm::vec2(input->m_axisX, input->m_axisY) : glm::vec2(0.0f);
                // Stick input below 0.01 is ignored. Above it, the stick accelerates the pan at
                // four times the speed limit per second.
                if (lengthSquared(axes) > 0.01f * 0.01f)
                    m_panVelocity += axes * (4.0f * limit * dt);
                const float speed = std::sqrt(lengthSquared(m_panVelocity));
                if (speed > limit)
                    m_panVelocity *= limit / speed;
                if (m_pointerObject != nullptr) {
                    const glm::vec2 at{m_pointerObject->m_position.x, m_pointerObject->m_position.y};
                    // Panning sets z to 0, unlike movePointerObject, which keeps z.
                    m_pointerObject->setPosition({at.x + dt * m_panVelocity.x, at.y + dt * m_panVelocity.y, 0.0f});
                }
            }
            // The zoom eases here only while no pointer is active.
            updateZoom(dt);
        }
        m_particles.update(dt);
    }

    // The camera is updated even while the map is hidden. The near plane sits 1600 in front of the
    // zoom distance but never below 1, and the far plane lies the depth range beyond it.
    if (ensureCameraController() && m_cameraController->getCamera() != nullptr) {
        m_cameraController->setDistance(m_zoom);
        m_cameraController->getCamera()->setPerspective(m_cameraController->getFov(), mapAspect(),
            std::max(m_zoom - 1600.0f, 1.0f), m_zoom + m_cameraController->getDepthRange());
        m_cameraController->update(dt);
    }
}
