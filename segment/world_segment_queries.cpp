// Ground, orientation and object queries of a world segment (see world_segment.h).
// Object queries collect the quad tree's hits into a scratch list reserved at
// construction and filter them; nearest searches keep the first of equal distances.
#include "segment/world_segment.h"

#include "objects/entrance.h"
#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "objects/object_helpers.h"
#include "patterns/pattern.h"
#include "scenery/sub_entrance.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Answers spatial questions about the segment: ground height, colour and kind through the grid
// map, mirroring of angles and vectors, and object searches through the quad tree. Most object
// queries clear the shared scratch list m_queryHits, have the quad tree fill it, and then filter
// it into the caller's list through collect. Each query therefore overwrites the previous one's
// hits, which is why findNearestReachableTarget keeps its candidates in m_targetHits. Results are
// appended to out; getObjectsInRadiusList alone clears it first. The clearing helpers hide static
// scenery and pass it to removeStaticObject.
constexpr uint32_t kExcludeRemovedHiddenSparse = 0x13;   // removed, hidden, sparse
constexpr uint32_t kExcludeRemovedHiddenFirstSparse = 0x1b; // and first pass
constexpr float kNearbyRadius = 120.0f;
constexpr float kCloseRadius = 100.0f;
constexpr float kCollidersRadius = 750.0f;
constexpr float kReachableTargetRadius = 1200.0f;
constexpr float kActiveHeightBand = 100.0f;
constexpr float kNearWallDistance = 75.0f;
constexpr float kDecalDarkenReach = 460.0f;
constexpr float kRemoveBlockerReach = 90.0f;
// Inclusive bounds of the type ids that getAnimalsInRadius keeps.
constexpr uint16_t kTypeIdAnimalFirst = 1024;
constexpr uint16_t kTypeIdAnimalLast = 2047;
constexpr float kFocusRadius = 205.0f;      // world units, in the ground plane
constexpr float kFocusHeightBand = 100.0f;  // world units above or below
constexpr uint16_t kTypeIdPyramid = objectClassTypeId(kClassIdAPyramid3d);
constexpr uint16_t kTypeIdComplexPattern = objectClassTypeId(kClassIdAComplexPattern);
constexpr float kUnsolvedPatternRadius = 3000.0f; // world units: how far the music hears an open puzzle

// The bounds are inclusive at both ends.
bool isScenery(const AGameObject& object)
{
    return object.m_typeId >= kTypeIdSceneryFirst && object.m_typeId <= kTypeIdSceneryLast;
}

// Non-water kinds add no depth, so getSurfaceHeight equals the ground height there.
float waterDepthOf(uint8_t kind)
{
    switch (kind) {
    case kGroundWaterShallow:
        return kWaterDepthShallow;
    case kGroundWaterMedium:
        return kWaterDepthMedium;
    case kGroundWaterDeep:
        return kWaterDepthDeep;
    default:
        return 0.0f;
    }
}

// trunc(value) clamped to 0 .. count - 1; anything not a number gives 0.
int32_t clampCell(float value, int32_t count)
{
    // Negative values, which truncation would send toward zero, land on 0 here as well. With count
    // 3, a value of 2.9 gives 2 and 3.7 gives 2.
    if (!(value >= 1.0f))
        return 0;
    if (value >= static_cast<float>(count))
        return count - 1;
    return static_cast<int32_t>(value);
}

// Every quad tree hit is treated as an AGameObject.
AGameObject* asObject(AQuadTreeItem* item)
{
    return static_cast<AGameObject*>(item);
}

// Squared distances are compared against squared radii, so no square root is needed.
float distanceSq(glm::vec2 a, glm::vec2 b)
{
    const glm::vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

// Drops z, so all distances here are measured in the ground plane.
glm::vec2 centreOf(const AGameObject& object)
{
    return {object.m_position.x, object.m_position.y};
}

// An axis-aligned square of side 2·half, used as the broad area before circle tests inside the
// grids.
ABox squareAround(glm::vec2 p, float half)
{
    return {p.x - half, p.y - half, p.x + half, p.y + half};
}

// Deer, rabbits, sheep and pyramids always qualify. Complex patterns qualify only while
// isOpenSimplePattern holds, and every other type only when its class is ACPObject.
bool isFocusKind(const AGameObject& object)
{
    switch (object.m_typeId) {
    case kTypeIdDeer:
    case kTypeIdRabbit:
    case kTypeIdSheep:
    case kTypeIdPyramid:
        return true;
    case kTypeIdComplexPattern:
        return isOpenSimplePattern(object);
    default:
        return object.m_classId == kClassIdACPObject;
    }
}

} // namespace

// Reads whatever the preceding quad tree call left in m_queryHits and appends the kept objects to
// out without clearing it.
template <typename Keep>
void AWorldSegment::collect(std::vector<AGameObject*>& out, Keep keep) const
{
    for (AQuadTreeItem* item : m_queryHits) {
        AGameObject* object = asObject(item);
        if (keep(*object))
            out.push_back(object);
    }
}

// [SECTION] Ground

float AWorldSegment::getGroundHeight(float x, float y) const
{
    // Points outside every grid read as height 0.
    const AGroundGrid* grid = getGroundGridAt(x, y);
    return grid != nullptr ? grid->getHeightAt(x, y) : 0.0f;
}

float AWorldSegment::getSurfaceHeight(glm::vec2 p) const
{
    const AGroundGrid* grid = getGroundGridAt(p.x, p.y);
    if (grid == nullptr)
        return 0.0f;
    const AGroundPoint* sample = grid->getPointAt(p.x, p.y);
    if (sample == nullptr)
        return 0.0f;
    // Water points read higher by the depth of their water kind, so a deep-water point adds
    // kWaterDepthDeep to its stored height.
    return static_cast<float>(sample->height) + waterDepthOf(sample->kind);
}

AGroundPoint* AWorldSegment::getGroundPoint(float x, float y)
{
    AGroundGrid* grid = getGroundGridAt(x, y);
    return grid != nullptr ? grid->getPointAt(x, y) : nullptr;
}

const AGroundPoint* AWorldSegment::getGroundPoint(float x, float y) const
{
    const AGroundGrid* grid = getGroundGridAt(x, y);
    return grid != nullptr ? grid->getPointAt(x, y) : nullptr;
}

Color AWorldSegment::getGroundColor(glm::vec2 p) const
{
    const AGroundGrid* grid = getGroundGridAt(p.x, p.y);
    return grid != nullptr ? grid->getGroundColorAt(p.x, p.y) : kColorBlack;
}

void AWorldSegment::getGroundGridsInRect(const ABox& rect, std::vector<AGroundGrid*>& out) const
{
    if (m_groundGridMap.empty())
        return;
    // Index = trunc((coordinate − origin) / cell size). With origin 0 and cell size 1000, x = 2500
    // gives column 2. Parts of the rectangle outside the map clamp to the border cells, so the
    // border grids are still returned.
    const int32_t firstColumn = clampCell((rect.minX - m_originX) / m_cellSize, m_gridWidth);
    const int32_t lastColumn = clampCell((rect.maxX - m_originX) / m_cellSize, m_gridWidth);
    const int32_t firstRow = clampCell((rect.minY - m_originY) / m_cellSize, m_gridHeight);
    const int32_t lastRow = clampCell((rect.maxY - m_originY) / m_cellSize, m_gridHeight);
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        for (int32_t column = firstColumn; column <= lastColumn; ++column) {
            // The map is row-major; empty slots are skipped.
            if (AGroundGrid* grid = m_groundGridMap[static_cast<size_t>(row * m_gridWidth + column)])
                out.push_back(grid);
        }
    }
}

void AWorldSegment::setGroundKindInRadius(glm::vec2 p, float radius, uint8_t kind)
{
    std::vector<AGroundGrid*> grids;
    // Every grid that overlaps the bounding square is visited, so a circle that crosses grid
    // borders is set in each of them.
    getGroundGridsInRect(squareAround(p, radius), grids);
    for (AGroundGrid* grid : grids)
        grid->setKindInRadius(p, radius, kind);
}

void AWorldSegment::paintGroundInRadius(glm::vec2 p, float radius, uint8_t kind)
{
    std::vector<AGroundGrid*> grids;
    getGroundGridsInRect(squareAround(p, radius), grids);
    for (AGroundGrid* grid : grids)
        grid->paintKindDecals(p, radius, kind);
}

void AWorldSegment::paintPathAt(glm::vec2 p)
{
    const float n = fractalNoise(p.x, p.y);
    // The same noise-to-radius mapping as path stamping, so n = 0 gives 56. Only the grid under p
    // is painted.
    const float radius = ((n + 1.0f) * 0.5f * 8.0f + 3.0f) * 8.0f;
    if (AGroundGrid* grid = getGroundGridAt(p.x, p.y))
        grid->paintPathDecals(p, radius);
}

void AWorldSegment::darkenDecalsNear(glm::vec2 p, float height)
{
    std::vector<AGroundGrid*> grids;
    // The reach is a fixed 460 units whatever the height.
    getGroundGridsInRect(squareAround(p, kDecalDarkenReach), grids);
    for (AGroundGrid* grid : grids)
        grid->darkenDecalsNear(p, height);
}

bool AWorldSegment::isNearWall(glm::vec2 p) const
{
    // Only the nearest cell's nearest wall edge is tested, against a strict 75-unit limit.
    const AVoronoiCell* cell = m_voronoiGraph.findNearestCell(p);
    if (cell == nullptr)
        return false;
    const AVoronoiEdge* edge = cell->findNearestWallEdge(p);
    return edge != nullptr && distanceToSegment(edge->m_start, edge->m_end, p) < kNearWallDistance;
}

// [SECTION] Orientation

float AWorldSegment::mirrorAngle(float angle) const
{
    // Mirrors the angle's unit vector through the same swap and flips as mirrorVector. For
    // example, angle 0 with only m_flipX becomes (−1, 0), which is π, and with only m_swapXY
    // becomes (0, 1), which is π/2.
    float c = std::cos(angle);
    float s = std::sin(angle);
    if (m_swapXY)
        std::swap(c, s);
    return std::atan2(m_flipY ? -s : s, m_flipX ? -c : c);
}

glm::vec2 AWorldSegment::mirrorVector(glm::vec2 v) const
{
    // The swap comes before the flips. With both the swap and m_flipX set, (1, 2) becomes (2, 1)
    // and then (−2, 1).
    if (m_swapXY)
        v = {v.y, v.x};
    if (m_flipX)
        v.x = -v.x;
    if (m_flipY)
        v.y = -v.y;
    return v;
}

// [SECTION] Object queries

void AWorldSegment::getObjectsOfType(glm::vec2 p, float radius, uint16_t typeId, std::vector<AGameObject*>& out) const
{
    m_queryHits.clear();
    // The quad tree does the type filtering here, so every hit is kept.
    m_quadTree.getObjectsOfTypeInRadius(p, radius, typeId, m_queryHits);
    collect(out, [](const AGameObject&) { return true; });
}

void AWorldSegment::getObjectsOfTypeInBox(glm::vec2 p, float halfSize, uint16_t typeId,
    std::vector<AGameObject*>& out) const
{
    m_queryHits.clear();
    // Takes live objects in the square and filters by type here, so objects in the square's
    // corners, farther than halfSize from p, are included.
    m_quadTree.getLiveObjectsInRect(squareAround(p, halfSize), m_queryHits);
    collect(out, [typeId](const AGameObject& object) { return object.m_typeId == typeId; });
}

void AWorldSegment::getDynamicObjectsOfType(uint16_t typeId, std::vector<AGameObject*>& out) const
{
    // Scans the whole dynamic list with no distance limit and does not touch the scratch list.
    for (AGameObject* object : m_dynamicObjects.objects()) {
        if (object->m_typeId == typeId)
            out.push_back(object);
    }
}

void AWorldSegment::getAnimalsInRadius(glm::vec2 p, float radius, std::vector<AGameObject*>& out) const
{
    m_queryHits.clear();
    m_quadTree.getObjectsInRadius(p, radius, kExcludeRemovedHiddenSparse, m_queryHits);
    collect(out, [](const AGameObject& object) {
        return object.m_typeId >= kTypeIdAnimalFirst && object.m_typeId <= kTypeIdAnimalLast;
    });
}

void AWorldSegment::getNearbyObjects(glm::vec2 p, std::vector<AGameObject*>& out) const
{
    m_queryHits.clear();
    m_quadTree.getObjectsInRadius(p, kNearbyRadius, kExcludeRemovedHiddenFirstSparse, m_queryHits);
    collect(out, [](const AGameObject&) { return true; });
}

void AWorldSegment::getCloseObjects(glm::vec2 p, std::vector<AGameObject*>& out) const
{
    m_queryHits.clear();
    // Uses no exclusion mask, unlike the masked radius queries.
    m_quadTree.getAllObjectsInRadius(p, kCloseRadius, m_queryHits);
    collect(out, [](const AGameObject&) { return true; });
}

void AWorldSegment::getCollidersNear(glm::vec2 p, std::vector<AGameObject*>& out) const
{
    m_queryHits.clear();
    m_quadTree.getObjectsInRadius(p, kCollidersRadius, kExcludeRemovedHiddenFirstSparse, m_queryHits);
    collect(out, [](const AGameObject& object) {
        // Keeps static, static soft and movable bodies within 750 units.
        return object.m_body.kind == kStatic || object.m_body.kind == kStaticSoft || object.m_body.kind == kMovable;
    });
}

bool AWorldSegment::hasSceneryInRadius(glm::vec2 p, float radius) const
{
    m_queryHits.clear();
    m_quadTree.getObjectsInRadius(p, radius, kExcludeRemovedHiddenFirstSparse, m_queryHits);
    // Stops at the first scenery hit.
    return std::any_of(m_queryHits.begin(), m_queryHits.end(),
        [](AQuadTreeItem* item) { return isScenery(*asObject(item)); });
}

void AWorldSegment::getObjectsInRadiusList(glm::vec2 p, float radius, uint32_t excludeMask,
    std::vector<AGameObject*>& out) const
{
    out.clear();
    m_queryHits.clear();
    m_quadTree.getObjectsInRadius(p, radius, excludeMask, m_queryHits);
    collect(out, [](const AGameObject&) { return true; });
}

bool AWorldSegment::getObjectsInRect(const ABox& rect, std::vector<AGameObject*>& out) const
{
    m_queryHits.clear();
    m_quadTree.getObjectsInRect(rect, m_queryHits);
    collect(out, [](const AGameObject&) { return true; });
    // The result tests all of out, so entries the caller had already put there also count as true.
    return !out.empty();
}

bool AWorldSegment::getCollidingObjects(const ACollisionBody& body, std::vector<AGameObject*>& out) const
{
    m_queryHits.clear();
    m_quadTree.getCollidingObjects(body, m_queryHits);
    collect(out, [](const AGameObject&) { return true; });
    return !out.empty();
}

bool AWorldSegment::getCollidingObjectsInRect(const ABox& rect, const ACollisionBody& body,
    std::vector<AGameObject*>& out) const
{
    m_queryHits.clear();
    m_quadTree.getCollidingObjects(rect, body, m_queryHits);
    collect(out, [](const AGameObject&) { return true; });
    return !out.empty();
}

bool AWorldSegment::hasCollisionAt(const ACollisionBody& body) const
{
    // Asks the quad tree directly and leaves the scratch list untouched.
    return m_quadTree.isBodyBlocked(body);
}

AGameObject* AWorldSegment::findNearestObjectOfType(glm::vec2 p, float radius, uint16_t typeId) const
{
    m_queryHits.clear();
    m_quadTree.getObjectsOfTypeInRadius(p, radius, typeId, m_queryHits);
    AGameObject* nearest = nullptr;
    // best starts at radius², so an object exactly at the radius is never chosen, and with equal
    // distances the first one stays.
    float best = radius * radius;
    for (AQuadTreeItem* item : m_queryHits) {
        AGameObject* object = asObject(item);
        const float d = distanceSq(centreOf(*object), p);
        if (d < best) {
            best = d;
            nearest = object;
        }
    }
    return nearest;
}

AGameObject* AWorldSegment::findNearestActiveObject(glm::vec2 p, float radius, const AGameObject& seeker,
    bool heightCheck) const
{
    m_queryHits.clear();
    m_quadTree.getTargetsInRadius(p, radius, seeker.m_typeId, m_queryHits);
    AGameObject* nearest = nullptr;
    float best = radius * radius;
    for (AQuadTreeItem* item : m_queryHits) {
        AGameObject* object = asObject(item);
        const float d = distanceSq(centreOf(*object), p);
        // The distance test runs first, so inactive objects are checked only when they would be
        // closer.
        if (!(d < best) || !object->isActive())
            continue;
        const float dz = object->m_position.z - seeker.m_position.z;
        // The band is strict: a height difference of exactly ±100 rejects the object.
        if (heightCheck && !(dz > -kActiveHeightBand && dz < kActiveHeightBand))
            continue;
        best = d;
        nearest = object;
    }
    return nearest;
}

AGameObject* AWorldSegment::findNearestReachableTarget(glm::vec2 p, const AGameObject& seeker) const
{
    // isLineBlocked below uses the common scratch list: the targets have their own.
    m_targetHits.clear();
    m_quadTree.getTargetsInRadius(p, kReachableTargetRadius, seeker.m_typeId, m_targetHits);
    AGameObject* nearest = nullptr;
    float best = kReachableTargetRadius * kReachableTargetRadius;
    for (AQuadTreeItem* item : m_targetHits) {
        AGameObject* object = asObject(item);
        const float d = distanceSq(centreOf(*object), p);
        // The cheap tests run before isLineBlocked, so the line test runs only for candidates that
        // are closer and active.
        if (d < best && object->isActive() && !isLineBlocked(seeker, *object)) {
            best = d;
            nearest = object;
        }
    }
    return nearest;
}

AGameObject* AWorldSegment::findNearestFocusObject(glm::vec2 p, float z) const
{
    m_queryHits.clear();
    m_quadTree.getAllObjectsInRadius(p, kFocusRadius, m_queryHits);
    AGameObject* nearest = nullptr;
    // The nearest == nullptr test lets the first object that passes set best. Unlike
    // findNearestActiveObject, the height band here is inclusive.
    float best = 0.0f;
    for (AQuadTreeItem* item : m_queryHits) {
        AGameObject* object = asObject(item);
        const float dz = object->m_position.z - z;
        if (!(dz >= -kFocusHeightBand && dz <= kFocusHeightBand) || !isFocusKind(*object))
            continue;
        const float d = distanceSq(centreOf(*object), p);
        if (nearest == nullptr || d < best) {
            best = d;
            nearest = object;
        }
    }
    return nearest;
}

bool AWorldSegment::isUnsolvedPatternNear(glm::vec2 p) const
{
    // Complex patterns are checked before simple ones, and the first unsolved pattern that is not
    // removed ends the search.
    for (const uint16_t type : {kTypeIdComplexPattern, kTypeIdPattern}) {
        m_queryHits.clear();
        m_quadTree.getObjectsOfTypeInRadius(p, kUnsolvedPatternRadius, type, m_queryHits);
        for (AQuadTreeItem* item : m_queryHits) {
            if ((item->m_flags & kObjectFlagRemoved) == 0 && isUnsolvedPattern(*asObject(item)))
                return true;
        }
    }
    return false;
}

AGameObject* AWorldSegment::pickRandomObjectNear(glm::vec2 p, float minDistance, float maxDistance,
    uint16_t typeId) const
{
    m_queryHits.clear();
    m_quadTree.getObjectsOfTypeInRadius(p, maxDistance, typeId, m_queryHits);
    const float minSq = minDistance * minDistance;
    // Drops hits closer than minDistance, leaving those in the ring between minDistance and
    // maxDistance.
    const auto kept = std::remove_if(m_queryHits.begin(), m_queryHits.end(),
        [&](AQuadTreeItem* item) { return !(distanceSq(centreOf(*asObject(item)), p) >= minSq); });
    m_queryHits.erase(kept, m_queryHits.end());
    if (m_queryHits.empty())
        return nullptr;
    const uint32_t word = randomUInt32();
    // For example, with 7 hits and word 100, the index is 100 % 7 = 2.
    return asObject(m_queryHits[word % static_cast<uint32_t>(m_queryHits.size())]);
}

bool AWorldSegment::findObjectOfTypeNear(glm::vec2 p, float radius, uint16_t typeId) const
{
    return m_quadTree.findObjectOfType(p, radius, typeId);
}

int32_t AWorldSegment::countDeerNear(glm::vec2 p) const
{
    return m_quadTree.countDeerNear(p);
}

bool AWorldSegment::isNearLandingBlocker(glm::vec2 p) const
{
    return m_quadTree.isNearLandingBlocker(p);
}

AEntrance* AWorldSegment::findNearestEntrance(glm::vec2 p, const AGameObject* excluded) const
{
    AEntrance* nearest = nullptr;
    // Starting at the largest float means any entrance at a finite distance wins. Real distances
    // are used here, not squared ones.
    float best = std::numeric_limits<float>::max();
    for (AGameObject* object : m_entrances.objects()) {
        if (object == excluded)
            continue;
        const float d = glm::distance(centreOf(*object), p);
        if (d < best) {
            best = d;
            nearest = static_cast<AEntrance*>(object);
        }
    }
    return nearest;
}

ASubEntrance* AWorldSegment::findNearestSubEntrance(glm::vec2 p, const AGameObject* excluded) const
{
    ASubEntrance* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (ASubEntrance* subEntrance : m_subEntrances) {
        if (subEntrance == excluded)
            continue;
        const float d = glm::distance(centreOf(*subEntrance), p);
        if (d < best) {
            best = d;
            nearest = subEntrance;
        }
    }
    return nearest;
}

AEntrance* AWorldSegment::findNearestOtherEntrance(glm::vec2 p) const
{
    // Skips m_entryEntrance; findNearestOtherSubEntrance does the same with m_entrySubEntrance.
    return findNearestEntrance(p, m_entryEntrance);
}

ASubEntrance* AWorldSegment::findNearestOtherSubEntrance(glm::vec2 p) const
{
    return findNearestSubEntrance(p, m_entrySubEntrance);
}

// [SECTION] Line of sight, free places and clearing

bool AWorldSegment::isLineBlocked(const AGameObject& a, const AGameObject& b) const
{
    // Uses the collision body positions, not m_position.
    const glm::vec2 from{a.m_body.x, a.m_body.y};
    const glm::vec2 to{b.m_body.x, b.m_body.y};
    // The bounding box of the segment limits the quad tree search before each circle test.
    const ABox rect{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y)};
    m_queryHits.clear();
    m_quadTree.getBlockingObjectsInRect(rect, m_queryHits);
    for (AQuadTreeItem* item : m_queryHits) {
        const AGameObject* object = asObject(item);
        if (object == &a || object == &b)
            continue;
        const uint32_t kind = static_cast<uint32_t>(object->m_body.kind);
        // Relies on the body-kind ordering: any kind at or above kStaticSoftSmall, and movable
        // bodies, never block the line.
        if (kind >= kStaticSoftSmall || kind == kMovable)
            continue;
        if (segmentHitsCircle(from, to, {object->m_body.x, object->m_body.y}, object->m_body.radius))
            return true;
    }
    return false;
}

bool AWorldSegment::getLineBlockers(glm::vec2 p, glm::vec2 q, std::vector<AGameObject*>& out) const
{
    const ABox rect{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
    m_queryHits.clear();
    m_quadTree.getBlockingObjectsInRect(rect, m_queryHits);
    // Unlike isLineBlocked, this keeps every kind and does not skip objects standing at p or q.
    collect(out, [&](const AGameObject& object) {
        return segmentHitsCircle(p, q, {object.m_body.x, object.m_body.y}, object.m_body.radius);
    });
    return !out.empty();
}

bool AWorldSegment::isPlaceFree(const AGameObject* object, float factor) const
{
    if (object == nullptr)
        return false;
    const AGroundPoint* sample = getGroundPoint(object->m_position.x, object->m_position.y);
    // Only objects on plain ground can count as free.
    if (sample == nullptr || sample->kind != kGroundPlain)
        return false;
    // Below factor 1, the check uses a body with a shrunk radius and ignores the object itself;
    // otherwise the full body goes to isBodyBlocked.
    if (factor < 1.0f)
        return !collidesScaled(*object, factor);
    return !m_quadTree.isBodyBlocked(object->m_body);
}

bool AWorldSegment::collidesScaled(const AGameObject& object, float factor) const
{
    ACollisionBody scaled = object.m_body;
    scaled.radius *= factor;
    m_queryHits.clear();
    m_quadTree.getCollidingObjects(
        ABox{scaled.x - scaled.radius, scaled.y - scaled.radius, scaled.x + scaled.radius, scaled.y + scaled.radius},
        scaled, m_queryHits);
    // Any hit other than the object itself counts as a collision.
    return std::any_of(m_queryHits.begin(), m_queryHits.end(),
        [&](AQuadTreeItem* item) { return item != static_cast<const AQuadTreeItem*>(&object); });
}

void AWorldSegment::clearSceneryInBody(const ACollisionBody& body)
{
    m_queryHits.clear();
    m_quadTree.getCollidingObjects(body, m_queryHits);
    // Removal only queues, so the hits stay valid while they are walked.
    for (AQuadTreeItem* item : m_queryHits) {
        AGameObject* object = asObject(item);
        // Protected objects and objects that are not static are left alone, and of the rest only
        // scenery is removed.
        if ((object->m_flags & kObjectFlagsProtected) != 0 || object->m_agot != kAgotStatic)
            continue;
        if (isScenery(*object)) {
            // The object is marked hidden before it is handed to removeStaticObject.
            object->m_flags |= kObjectFlagHidden;
            removeStaticObject(object);
        }
    }
}

void AWorldSegment::clearSceneryInCircle(glm::vec2 p, float z, float radius, float height)
{
    ACollisionBody body;
    body.x = p.x;
    body.y = p.y;
    body.z = z;
    body.radius = radius;
    body.height = height;
    // Mass, spring and friction are zeroed; the body kind is left at its default.
    body.mass = 0.0f;
    body.spring = 0.0f;
    body.friction = 0.0f;
    clearSceneryInBody(body);
}

void AWorldSegment::clearSoftSceneryInRadius(glm::vec2 p, float radius)
{
    m_queryHits.clear();
    m_quadTree.getAllObjectsInRadius(p, radius, m_queryHits);
    for (AQuadTreeItem* item : m_queryHits) {
        AGameObject* object = asObject(item);
        if ((object->m_flags & kObjectFlagsProtected) != 0 || object->m_agot != kAgotStatic)
            continue;
        // Only static soft scenery is removed here.
        if (isScenery(*object) && object->m_body.kind == kStaticSoft) {
            object->m_flags |= kObjectFlagHidden;
            removeStaticObject(object);
        }
    }
}

void AWorldSegment::removeFlaggedBlockersNear(glm::vec2 p)
{
    constexpr uint32_t kBoth = kObjectFlagLandingBlocker | kObjectFlagKeepWhenFaded;
    m_queryHits.clear();
    m_quadTree.getAllObjectsInRadius(p, kRemoveBlockerReach, m_queryHits);
    for (AQuadTreeItem* item : m_queryHits) {
        AGameObject* object = asObject(item);
        // Both flags must be set; either flag alone keeps the object.
        if ((object->m_flags & kBoth) == kBoth) {
            object->m_flags |= kObjectFlagHidden;
            removeStaticObject(object);
        }
    }
}

void AWorldSegment::sendMessageInRadius(int32_t code, glm::vec2 p, float radius)
{
    // m_broadcasting is true only while the quad tree delivers the message.
    m_broadcasting = true;
    m_quadTree.sendMessageInRadius(p, radius, code);
    m_broadcasting = false;
}
