// The loose quad tree (see quad_tree.h). Nodes of all levels live in one array;
// level k holds 2^k x 2^k nodes in row-major order after the nodes of the levels
// above it.
#include "segment/quad_tree.h"

#include "core/log.h"
#include "core/random.h"
#include "objects/game_object.h"
#include "render/camera.h"

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Items of a tree that holds game objects alone (a segment's tree).
const AGameObject* asGameObject(const AQuadTreeItem* item)
{
    // An unchecked cast, valid only while every filed item is an AGameObject. The type queries
    // below depend on this.
    return static_cast<const AGameObject*>(item);
}

bool hasNone(const AQuadTreeItem* item, uint32_t mask)
{
    // True when the item has none of the mask's bits set. A mask of 0 accepts every item.
    return (item->m_flags & mask) == 0;
}

bool within(float value, float low, float high)
{
    // Both ends are inclusive. A NaN value gives false.
    return value >= low && value <= high;
}

// Without early outs: the collecting queries use the outcome as data, not as a
// branch, so that the loads of many items' boxes can be in flight at once.
bool boxOverlaps(const ABox& box, const ABox& rect)
{
    // The edges are inclusive, so two boxes that only touch along an edge count as overlapping.
    return (box.maxX >= rect.minX) & (box.minX <= rect.maxX) & (box.maxY >= rect.minY) & (box.minY <= rect.maxY);
}

// The item's body centre within `reach` of the point.
bool centreWithin(const AQuadTreeItem* item, glm::vec2 point, float reach)
{
    // Squared distances avoid a square root. Callers pass the query radius plus the item's own
    // radius, so body circles that touch count.
    const float dx = item->m_body.x - point.x;
    const float dy = item->m_body.y - point.y;
    return dx * dx + dy * dy <= reach * reach;
}

ABox squareAround(glm::vec2 point, float halfSize)
{
    // The four values are minX, minY, maxX, maxY, the same order as the bounds set in init.
    return {point.x - halfSize, point.y - halfSize, point.x + halfSize, point.y + halfSize};
}

bool cylindersOverlap(const AQuadTreeItem* item, const ACollisionBody& body)
{
    // A body compared with itself, found by address, is never a collision.
    if (&item->m_body == &body)
        return false;
    const float dx = item->m_body.x - body.x;
    const float dy = item->m_body.y - body.y;
    const float reach = item->m_body.radius + body.radius;
    // The horizontal circle test runs first; most items fail it before the height test is reached.
    if (dx * dx + dy * dy > reach * reach)
        return false;
    // Vertical spans must meet with ends inclusive: the item's top at or above the body's base,
    // and the item's base at or below the body's top. For example, an item at z 0 with height 10
    // and a body at z 10 overlap, since dz = -10 equals -10.
    const float dz = item->m_body.z - body.z;
    return dz >= -item->m_body.height && dz <= body.height;
}

uint32_t nodeCountFor(uint32_t levelCount)
{
    // The sum of 4^k over the levels. For example, 3 levels give 1 + 4 + 16 = 21 nodes.
    uint32_t count = 0;
    for (uint32_t k = 0; k < levelCount; ++k)
        count += 1u << (2 * k);
    return count;
}

} // namespace

bool viewVolumeContainsSphere(const XKFrustum& volume, const glm::vec3& centre, float radius)
{
    // f is the half height of the view at the sphere's forward distance. The sphere is rejected
    // when its vertical offset exceeds f plus its radius scaled by the secant, or its horizontal
    // offset exceeds f x aspect plus the horizontal term. No near or far test is made.
    const glm::vec3 d = centre - volume.eye;
    const float f = glm::dot(d, volume.forward) * volume.tanHalfFov;
    if (std::fabs(glm::dot(d, volume.up)) > f + radius * volume.verticalSecant)
        return false;
    return std::fabs(glm::dot(d, volume.right)) <= f * volume.aspect + radius * volume.horizontalSecant;
}

bool ViewFootprint::overlapsRectAtHeight(const ABox& rect, float height) const
{
    // This is the half extent of ground the camera sees at the item's height. For example, camera
    // height 100, item height 20 and slopeX 0.5 give reachX 40. The rect centre is taken relative
    // to the camera.
    const float reachX = (cameraHeight - height) * slopeX;
    const float reachY = (cameraHeight - height) * slopeY;
    const float centreX = (rect.minX + rect.maxX) * 0.5f - cameraX;
    const float centreY = (rect.minY + rect.maxY) * 0.5f - cameraY;
    const float halfX = (rect.maxX - rect.minX) * 0.5f;
    const float halfY = (rect.maxY - rect.minY) * 0.5f;
    // Without early outs, as boxOverlaps; a comparison with NaN rejects nothing.
    const bool pastX = (centreX - halfX > reachX) | (centreX + halfX < -reachX);
    const bool pastY = (centreY - halfY > reachY) | (centreY + halfY < -reachY);
    return !(pastX | pastY);
}

// [SECTION] Set-up and filing

AQuadTree::~AQuadTree()
{
    releaseNodes();
}

// Only items whose back-pointer names this node are cleared. Without this, filed items would keep
// pointers into the node array freed below.
void AQuadTree::releaseNodes()
{
    if (m_nodes) {
        for (uint32_t i = 0; i < m_nodeCount; ++i) {
            for (AQuadTreeItem* item : m_nodes[i]) {
                if (item->m_node == &m_nodes[i])
                    item->m_node = nullptr;
            }
            m_nodes[i].forget();
        }
    }
    m_nodes.reset();
    m_lists.reset(0);
    // Clearing m_levels as well leaves no pointer into the freed node array.
    for (AQuadTreeNode*& first : m_levels)
        first = nullptr;
}

void AQuadTree::clearGeometry()
{
    m_bounds = ABox{};
    m_width = m_height = 0.0f;
    m_scaleX = m_scaleY = 0.0f;
    m_halfWidth = m_halfHeight = 0.0f;
    m_cellsPerSide = 0;
    m_levelCount = 0;
    m_nodeCount = 0;
}

bool AQuadTree::init(uint32_t levelCount, float width, float height)
{
    // The old nodes are released before anything is validated. A failed init therefore leaves an
    // empty tree, not the previous one.
    releaseNodes();
    clearGeometry();
    if (levelCount < 1 || levelCount > kQuadTreeMaxLevels) {
        logError("Quad tree level count %u is outside 1 to %u, the tree stays empty.\n", levelCount,
            kQuadTreeMaxLevels);
        return false;
    }
    // Cell coordinates are truncated from (half extent + x) x scale: a size that is
    // not a positive finite number would make them meaningless.
    if (!(width > 0.0f) || !(height > 0.0f) || !std::isfinite(width) || !std::isfinite(height)) {
        logError("Quad tree size %g x %g is not a positive size, the tree stays empty.\n", width, height);
        return false;
    }
    m_levelCount = levelCount;
    m_width = width;
    m_height = height;
    // This is the number of cells per side at the deepest level, and the scale converts world
    // units to those cells. For example, 4 levels give 8 cells; with a width of 800, m_scaleX is
    // 0.01.
    m_cellsPerSide = 1 << (levelCount - 1);
    m_scaleX = static_cast<float>(m_cellsPerSide) / width;
    m_scaleY = static_cast<float>(m_cellsPerSide) / height;
    m_halfWidth = width * 0.5f;
    m_halfHeight = height * 0.5f;
    // The covered area is centred on the origin: [-w/2, w/2] x [-h/2, h/2].
    m_bounds = {-m_halfWidth, -m_halfHeight, m_halfWidth, m_halfHeight};
    m_nodeCount = nodeCountFor(levelCount);

    // With nothrow, an allocation failure reaches the check below as a null pointer rather than as
    // an exception.
    m_nodes.reset(new (std::nothrow) AQuadTreeNode[m_nodeCount]);
    if (!m_nodes) {
        logError("Failed to allocate memory for AQuadTreeNodes, bad.\n");
        // The geometry is zeroed again, so the level and node counts do not describe nodes that do
        // not exist.
        clearGeometry();
        return false;
    }
    // The node lists' first chunk holds a pointer per node, more than a room's
    // objects need at once; it is allocated when the first item is filed.
    m_lists.reset(m_nodeCount);
    for (uint32_t i = 0; i < m_nodeCount; ++i)
        m_nodes[i].m_store = &m_lists;
    // Set-up time is the time to allocate: the handler queries then run without.
    if (m_pendingHits.capacity() < kQuadTreePendingHitsReserve)
        m_pendingHits.reserve(kQuadTreePendingHitsReserve);
    // Each level's first node follows the nodes of all coarser levels. The offsets run 0, 1, 5, 21
    // and so on.
    uint32_t first = 0;
    for (uint32_t k = 0; k < levelCount; ++k) {
        m_levels[k] = &m_nodes[first];
        first += 1u << (2 * k);
    }
    return true;
}

bool AQuadTree::initFromRect(uint32_t levelCount, const ABox& rect)
{
    // Only the rect's size is used. The tree is still centred on the origin.
    return init(levelCount, rect.maxX - rect.minX, rect.maxY - rect.minY);
}

AQuadTreeNode* AQuadTree::getNode(uint32_t level, int32_t x, int32_t y) const
{
    // Returns null when there are no nodes, the level is out of range, or the coordinates fall
    // outside that level's side of 2^level nodes.
    if (!m_nodes || level >= m_levelCount)
        return nullptr;
    const int32_t side = 1 << level;
    if (x < 0 || y < 0 || x >= side || y >= side)
        return nullptr;
    return m_levels[level] + (y << level) + x;
}

AQuadTreeNode* AQuadTree::findNode(const ABox& box) const
{
    if (!m_nodes)
        return nullptr;
    // Every coordinate is tested on both sides, so that a box with a NaN coordinate
    // lands in the root and no coordinate outside the bounds reaches the integer
    // conversion below.
    if (!(within(box.minX, m_bounds.minX, m_bounds.maxX) && within(box.maxX, m_bounds.minX, m_bounds.maxX) &&
            within(box.minY, m_bounds.minY, m_bounds.maxY) && within(box.maxY, m_bounds.minY, m_bounds.maxY)))
        return m_levels[0];
    // Every corner has passed the bounds test, so each value is non-negative and the truncation
    // rounds down.
    const int32_t x0 = static_cast<int32_t>((m_halfWidth + box.minX) * m_scaleX);
    const int32_t x1 = static_cast<int32_t>((m_halfWidth + box.maxX) * m_scaleX);
    const int32_t y0 = static_cast<int32_t>((m_halfHeight + box.minY) * m_scaleY);
    const int32_t y1 = static_cast<int32_t>((m_halfHeight + box.maxY) * m_scaleY);
    // A corner on the maximum edge has the coordinate m_cellsPerSide, which no
    // deepest cell has: the box belongs to no cell but the root's. Testing every
    // corner also keeps a flat box lying on that edge out of a row that does not
    // exist.
    if (x0 >= m_cellsPerSide || x1 >= m_cellsPerSide || y0 >= m_cellsPerSide || y1 >= m_cellsPerSide)
        return m_levels[0];
    // Climb until both corners fall into one cell.
    uint32_t dx = static_cast<uint32_t>(x0 ^ x1);
    uint32_t dy = static_cast<uint32_t>(y0 ^ y1);
    uint32_t shift = 0;
    while (dx != 0 || dy != 0) {
        dx >>= 1;
        dy >>= 1;
        ++shift;
    }
    if (shift >= m_levelCount)
        return m_levels[0];
    const uint32_t level = m_levelCount - 1 - shift;
    // At the chosen level, the corner's coordinate shifted right by `shift` names the one cell
    // holding both corners.
    return m_levels[level] + ((y0 >> shift) << level) + (x0 >> shift);
}

void AQuadTree::unlink(AQuadTreeItem* item)
{
    if (item->m_node != nullptr)
        item->m_node->remove(item);
    item->m_node = nullptr;
}

void AQuadTree::link(AQuadTreeItem* item, AQuadTreeNode* node)
{
    // An item flagged removed is never filed. A null node, as from a tree without nodes, leaves
    // the item unfiled.
    if (node == nullptr || (item->m_flags & kObjectFlagRemoved) != 0)
        return;
    if (node->append(item)) // else out of memory (logged): the item stays unfiled
        item->m_node = node;
}

void AQuadTree::insertObject(AQuadTreeItem* item)
{
    // The node is found before the unlink, and any current node is left first. Inserting an item
    // that is already filed therefore moves it instead of filing it twice.
    AQuadTreeNode* node = findNode(item->m_box);
    unlink(item);
    link(item, node);
}

void AQuadTree::updateObject(AQuadTreeItem* item)
{
    AQuadTreeNode* node = findNode(item->m_box);
    // An item already in the right node is left alone, so moves within one cell cost no list
    // changes. A null node unlinks the item and leaves it unfiled.
    if (node != nullptr && node == item->m_node)
        return;
    unlink(item);
    link(item, node);
}

void AQuadTree::removeObject(AQuadTreeItem* item)
{
    unlink(item);
}

// [SECTION] Traversal

int32_t AQuadTree::cellX(float x) const
{
    // The result is clamped to 0 .. m_cellsPerSide - 1. The test `cell >= 1` sends negatives,
    // values in [0, 1) and NaN to 0 without converting an out-of-range float. With 8 cells over a
    // width of 800: x = -350 gives 0.5, so cell 0; x = 500 gives 9, so cell 7.
    const float cell = (m_halfWidth + x) * m_scaleX;
    if (!(cell >= 1.0f)) // also NaN
        return 0;
    if (cell >= static_cast<float>(m_cellsPerSide))
        return m_cellsPerSide - 1;
    return static_cast<int32_t>(cell);
}

int32_t AQuadTree::cellY(float y) const
{
    const float cell = (m_halfHeight + y) * m_scaleY;
    if (!(cell >= 1.0f))
        return 0;
    if (cell >= static_cast<float>(m_cellsPerSide))
        return m_cellsPerSide - 1;
    return static_cast<int32_t>(cell);
}

AQuadTree::CellRange AQuadTree::cellRangeOf(const ABox& rect) const
{
    // These are the deepest-level cells the rect spans, clamped, so a rect partly or wholly
    // outside the bounds still maps onto the edge cells.
    return {cellX(rect.minX), cellY(rect.minY), cellX(rect.maxX), cellY(rect.maxY)};
}

template <typename VisitNode>
bool AQuadTree::visitNodesOfRect(const ABox& rect, VisitNode&& visitNode) const
{
    if (!m_nodes)
        return true;
    // The root holds every item that fits no smaller cell, so it is always visited first. A
    // visitor returning false ends the whole walk, and the function then returns false.
    if (!visitNode(*m_levels[0]))
        return false;
    const CellRange cells = cellRangeOf(rect);
    for (uint32_t level = 1; level < m_levelCount; ++level) {
        const uint32_t shift = m_levelCount - 1 - level;
        // The deepest range is shifted down to each coarser level. For example, with 4 levels and
        // cells 2 .. 5: level 1 (shift 2) visits columns 0 .. 1, level 2 visits 1 .. 2, and level
        // 3 visits 2 .. 5.
        const int32_t columnFirst = cells.x0 >> shift;
        const int32_t columnLast = cells.x1 >> shift;
        for (int32_t row = cells.y0 >> shift; row <= (cells.y1 >> shift); ++row) {
            const AQuadTreeNode* rowNodes = m_levels[level] + (row << level);
            for (int32_t column = columnFirst; column <= columnLast; ++column) {
                if (!visitNode(rowNodes[column]))
                    return false;
            }
        }
    }
    return true;
}

template <typename Visit>
bool AQuadTree::visitRect(const ABox& rect, Visit&& visit) const
{
    // This flattens the node walk into an item walk. The first item whose visit returns false
    // stops every level.
    return visitNodesOfRect(rect, [&visit](const AQuadTreeNode& node) {
        for (AQuadTreeItem* item : node) {
            if (!visit(item))
                return false;
        }
        return true;
    });
}

template <typename Keep>
void AQuadTree::collectRect(const ABox& rect, Keep&& keep, std::vector<AQuadTreeItem*>& out) const
{
    // Each item is written to the batch and kept by advancing past it: no branch on
    // the test, whose outcome is close to random from item to item. The batch goes
    // to `out` whenever it is full and once at the end, in traversal order.
    AQuadTreeItem* batch[kQuadTreeCollectBatch];
    size_t kept = 0;
    // The node visitor always returns true, so collecting never stops early.
    visitNodesOfRect(rect, [&](const AQuadTreeNode& node) {
        for (AQuadTreeItem* item : node) {
            batch[kept] = item;
            kept += keep(item) ? 1 : 0;
            if (kept == kQuadTreeCollectBatch) {
                out.insert(out.end(), batch, batch + kept);
                kept = 0;
            }
        }
        return true;
    });
    // This flushes the items kept after the last full batch.
    out.insert(out.end(), batch, batch + kept);
}

// [SECTION] Queries

void AQuadTree::getObjectsInRect(const ABox& rect, std::vector<AQuadTreeItem*>& out) const
{
    const ABox area = rect; // a copy the appends to `out` cannot alias
    // Removed and hidden items are not filtered here; only the box test decides.
    collectRect(area, [&area](const AQuadTreeItem* item) { return boxOverlaps(item->m_box, area); }, out);
}

void AQuadTree::getLiveObjectsInRect(const ABox& rect, std::vector<AQuadTreeItem*>& out) const
{
    const ABox area = rect;
    collectRect(area, [&area](const AQuadTreeItem* item) {
        // Hidden items still count as live here. Only the removed flag excludes an item.
        const bool live = hasNone(item, kObjectFlagRemoved);
        const bool overlaps = boxOverlaps(item->m_box, area);
        return live & overlaps;
    }, out);
}

void AQuadTree::getBlockingObjectsInRect(const ABox& rect, std::vector<AQuadTreeItem*>& out) const
{
    // Removed, hidden and first-pass items are left out of the blocking set.
    constexpr uint32_t kSkipped = kObjectFlagRemoved | kObjectFlagHidden | kObjectFlagFirstPass;
    const ABox area = rect;
    collectRect(area, [&area](const AQuadTreeItem* item) {
        const bool blocking = hasNone(item, kSkipped);
        const bool overlaps = boxOverlaps(item->m_box, area);
        return blocking & overlaps;
    }, out);
}

void AQuadTree::getObjectsAtPoint(glm::vec2 point, std::vector<AQuadTreeItem*>& out) const
{
    if (!m_nodes)
        return;
    // The box edges are inclusive. Removed and hidden items never match.
    const auto test = [&](AQuadTreeItem* item) {
        const ABox& box = item->m_box;
        if (hasNone(item, kObjectFlagRemoved | kObjectFlagHidden) && box.minX <= point.x && point.x <= box.maxX &&
            box.minY <= point.y && point.y <= box.maxY)
            out.push_back(item);
    };
    for (AQuadTreeItem* item : *m_levels[0])
        test(item);
    // A point only needs one node per level: the cell column containing it. A point outside the
    // bounds clamps to an edge cell, and items that fit no smaller cell sit in the root, which is
    // tested above.
    const int32_t x = cellX(point.x);
    const int32_t y = cellY(point.y);
    for (uint32_t level = 1; level < m_levelCount; ++level) {
        const uint32_t shift = m_levelCount - 1 - level;
        for (AQuadTreeItem* item : m_levels[level][((y >> shift) << level) + (x >> shift)])
            test(item);
    }
}

void AQuadTree::getObjectsInRadius(glm::vec2 point, float radius, uint32_t excludeMask,
    std::vector<AQuadTreeItem*>& out) const
{
    visitRect(squareAround(point, radius), [&](AQuadTreeItem* item) {
        // An item is kept when its centre lies within the query radius plus its own radius, so
        // touching circles count. For example, with radius 10, an item of radius 3 whose centre is
        // 12 away is kept.
        if (hasNone(item, excludeMask) && centreWithin(item, point, radius + item->m_body.radius))
            out.push_back(item);
        return true;
    });
}

void AQuadTree::getAllObjectsInRadius(glm::vec2 point, float radius, std::vector<AQuadTreeItem*>& out) const
{
    visitRect(squareAround(point, radius), [&](AQuadTreeItem* item) {
        if (centreWithin(item, point, radius + item->m_body.radius))
            out.push_back(item);
        return true;
    });
}

void AQuadTree::getObjectsOfTypeInRadius(glm::vec2 point, float radius, uint16_t typeId,
    std::vector<AQuadTreeItem*>& out) const
{
    visitRect(squareAround(point, radius), [&](AQuadTreeItem* item) {
        // Only hidden items are excluded, so an item flagged removed can still be returned.
        if (hasNone(item, kObjectFlagHidden) && asGameObject(item)->m_typeId == typeId &&
            centreWithin(item, point, radius + item->m_body.radius))
            out.push_back(item);
        return true;
    });
}

void AQuadTree::getTargetsInRadius(glm::vec2 point, float radius, uint16_t seekerTypeId,
    std::vector<AQuadTreeItem*>& out) const
{
    visitRect(squareAround(point, radius), [&](AQuadTreeItem* item) {
        // An item needs the creature flag and a true result from reactsToType for the seeker's
        // type paired with the item's type.
        if ((item->m_flags & kObjectFlagCreature) != 0 && reactsToType(seekerTypeId, asGameObject(item)->m_typeId) &&
            centreWithin(item, point, radius + item->m_body.radius))
            out.push_back(item);
        return true;
    });
}

bool AQuadTree::findObjectOfType(glm::vec2 point, float radius, uint16_t typeId) const
{
    // The visitor returns false on the first match, which stops the walk. Negating visitRect's
    // result turns that stop into "found".
    return !visitRect(squareAround(point, radius), [&](AQuadTreeItem* item) {
        return !(hasNone(item, kObjectFlagRemoved | kObjectFlagHidden) && asGameObject(item)->m_typeId == typeId &&
            centreWithin(item, point, radius + item->m_body.radius));
    });
}

int32_t AQuadTree::countDeerNear(glm::vec2 point) const
{
    int32_t count = 0;
    // The radius is fixed at kDeerCountRadius, and every match is counted without stopping early.
    visitRect(squareAround(point, kDeerCountRadius), [&](AQuadTreeItem* item) {
        if (hasNone(item, kObjectFlagRemoved | kObjectFlagHidden) && asGameObject(item)->m_typeId == kTypeIdDeer &&
            centreWithin(item, point, kDeerCountRadius + item->m_body.radius))
            ++count;
        return true;
    });
    return count;
}

bool AQuadTree::isNearLandingBlocker(glm::vec2 point) const
{
    // This is the same early-stop pattern as findObjectOfType, matching the landing-blocker flag
    // within the fixed reach.
    return !visitRect(squareAround(point, kLandingBlockerReach), [&](AQuadTreeItem* item) {
        return !((item->m_flags & kObjectFlagLandingBlocker) != 0 &&
            centreWithin(item, point, item->m_body.radius + kLandingBlockerReach));
    });
}

void AQuadTree::getCollidingObjects(const ABox& rect, const ACollisionBody& body,
    std::vector<AQuadTreeItem*>& out) const
{
    // The rect only chooses which nodes are walked; the cylinder test decides what is kept, and
    // the body itself is skipped by address.
    visitRect(rect, [&](AQuadTreeItem* item) {
        if (hasNone(item, kObjectFlagHidden) && cylindersOverlap(item, body))
            out.push_back(item);
        return true;
    });
}

void AQuadTree::getCollidingObjects(const ACollisionBody& body, std::vector<AQuadTreeItem*>& out) const
{
    // The search square has the body's radius as its half size, centred on the body.
    getCollidingObjects(squareAround({body.x, body.y}, body.radius), body, out);
}

bool AQuadTree::isBodyBlocked(const ABox& rect, const ACollisionBody& body) const
{
    // This stops at the first overlapping visible item. Removed items are not excluded here.
    return !visitRect(rect, [&](AQuadTreeItem* item) {
        return !(hasNone(item, kObjectFlagHidden) && cylindersOverlap(item, body));
    });
}

bool AQuadTree::isBodyBlocked(const ACollisionBody& body) const
{
    return isBodyBlocked(squareAround({body.x, body.y}, body.radius), body);
}

bool AQuadTree::isBodyBlocked(const ACollisionBody& body, float radiusFactor) const
{
    // The body is copied, so the caller's body is untouched. Only the radius is scaled; the height
    // and position stay the same.
    ACollisionBody scaled = body;
    scaled.radius = body.radius * radiusFactor;
    return isBodyBlocked(scaled);
}

void AQuadTree::getObjectsInViewFootprint(const ABox& rect, const ViewFootprint& footprint,
    std::vector<AQuadTreeItem*>& out) const
{
    const ViewFootprint camera = footprint; // copies the appends to `out` cannot alias
    const ABox area = rect;
    collectRect(area, [&camera](const AQuadTreeItem* item) {
        const bool shown = hasNone(item, kObjectFlagRemoved | kObjectFlagHidden);
        // Each item is tested at its own body height, so a higher item sees a smaller reach.
        const bool seen = camera.overlapsRectAtHeight(item->m_box, item->m_body.z);
        return shown & seen;
    }, out);
}

void AQuadTree::getObjectsInShadowVolume(const ABox& rect, const XKFrustum& volume,
    std::vector<AQuadTreeItem*>& out) const
{
    visitRect(rect, [&](AQuadTreeItem* item) {
        if (!hasNone(item, kObjectFlagRemoved | kObjectFlagHidden))
            return true;
        const ABox& box = item->m_box;
        const glm::vec3 centre{(box.minX + box.maxX) * 0.5f, (box.minY + box.maxY) * 0.5f, item->m_body.z};
        // The bounding circle's radius is half the box diagonal, and its centre sits at the body's
        // height. For example, a 6 x 8 box gives a diagonal of 10 and a radius of 5.
        const float radius = 0.5f * std::sqrt((box.maxX - box.minX) * (box.maxX - box.minX) +
            (box.maxY - box.minY) * (box.maxY - box.minY));
        if (viewVolumeContainsSphere(volume, centre, radius))
            out.push_back(item);
        return true;
    });
}

// [SECTION] Handler queries

void AQuadTree::sendMessageInRadius(glm::vec2 point, float radius, int32_t code)
{
    if (!m_nodes)
        return;
    // A handler may file, move or remove items, which reorders node lists: walk a
    // list of the hits instead of the nodes. Entries are read by index because a
    // nested query may grow the list.
    const size_t first = m_pendingHits.size();
    visitRect(squareAround(point, radius), [&](AQuadTreeItem* item) {
        if (hasNone(item, kObjectFlagRemoved) && centreWithin(item, point, radius + item->m_body.radius))
            m_pendingHits.push_back(item);
        return true;
    });
    const size_t last = m_pendingHits.size();
    for (size_t i = first; i < last; ++i) {
        AQuadTreeItem* item = m_pendingHits[i];
        // This is checked again here because an earlier handler may have unfiled or removed this
        // item.
        if (item->m_node != nullptr && hasNone(item, kObjectFlagRemoved))
            item->onMessage(code);
    }
    m_pendingHits.resize(first);
}

void AQuadTree::applyWindImpulse(glm::vec2 point, glm::vec2 direction)
{
    if (!m_nodes)
        return;
    // The same test is applied while collecting and again before the push, since an earlier
    // impulse may have hidden or changed an item.
    const auto pushed = [](const AQuadTreeItem* item) {
        return (item->m_flags & kObjectFlagPlant) != 0 && hasNone(item, kObjectFlagHidden);
    };
    const size_t first = m_pendingHits.size();
    visitRect(squareAround(point, kWindImpulseReach), [&](AQuadTreeItem* item) {
        if (pushed(item) && centreWithin(item, point, item->m_body.radius + kWindImpulseReach))
            m_pendingHits.push_back(item);
        return true;
    });
    const size_t last = m_pendingHits.size();
    for (size_t i = first; i < last; ++i) {
        AQuadTreeItem* item = m_pendingHits[i];
        if (item->m_node == nullptr || !pushed(item))
            continue;
        // The strength is drawn per item; items with the first-pass flag draw from their own
        // range.
        const float strength = (item->m_flags & kObjectFlagFirstPass) != 0
            ? randomFloatRange(kWindStrengthFirstPassMin, kWindStrengthFirstPassMax)
            : randomFloatRange(kWindStrengthMin, kWindStrengthMax);
        item->applyImpulseTop(strength, direction);
    }
    m_pendingHits.resize(first);
}
