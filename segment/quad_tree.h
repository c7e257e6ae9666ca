// AQuadTree: the loose quad tree of a rectangle centred on the origin. It files
// AQuadTreeItem objects by their whole box in the smallest grid-aligned cell that
// holds the box, and answers the area queries of the game (rectangle, point,
// radius, collision, camera view, shadow volume) and delivers messages and wind
// pushes to the items of an area. A world segment files its game objects here
// (7 levels); a voronoi graph files its cells (5 levels). The tree does not own
// its items; each item points back to the node that holds it.
#pragma once

#include "objects/quad_tree_item.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct XKFrustum;

constexpr uint32_t kQuadTreeMaxLevels = 9;          // room in the level table
constexpr size_t kQuadTreePendingHitsReserve = 256; // items, reserved by init; handler queries grow it only past this
constexpr size_t kQuadTreeCollectBatch = 64;        // hits gathered before they are appended to the output

// Fixed reaches of the queries that take a point alone (world units).
constexpr float kDeerCountRadius = 1000.0f;
constexpr float kLandingBlockerReach = 100.0f;
constexpr float kWindImpulseReach = 65.0f;

// Strength ranges of a wind push (drawn per item from the global generator):
// first-pass items (low plants) bend less.
constexpr float kWindStrengthFirstPassMin = 0.2f;
constexpr float kWindStrengthFirstPassMax = 0.3f;
constexpr float kWindStrengthMin = 0.9f;
constexpr float kWindStrengthMax = 1.1f;

// The camera's view seen from above: at height h it sees, around (cameraX,
// cameraY), a rectangle of half extents (cameraHeight - h) x slopeX and
// (cameraHeight - h) x slopeY.
struct ViewFootprint {
    float cameraX = 0.0f;
    float cameraY = 0.0f;
    float cameraHeight = 0.0f;
    float slopeX = 0.0f; // half the visible width per unit of height below the camera
    float slopeY = 0.0f; // half the visible depth per unit of height below the camera

    // Whether a rectangle lying at height h can be seen (edges count as seen).
    bool overlapsRectAtHeight(const ABox& rect, float height) const;
};

// Whether a sphere lies in a view volume: within the volume's pyramid, widened by
// the radius along the across and up axes; no near or far limit.
bool viewVolumeContainsSphere(const XKFrustum& volume, const glm::vec3& centre, float radius);

class AQuadTree {
public:
    AQuadTree() = default;
    // Every item still filed loses its node link.
    ~AQuadTree();
    AQuadTree(const AQuadTree&) = delete;
    AQuadTree& operator=(const AQuadTree&) = delete;

    // Covers (-width/2, -height/2) .. (width/2, height/2) with levelCount levels
    // (1..kQuadTreeMaxLevels). Items filed under an earlier init lose their link and
    // are not re-filed. False, with an error-log line, when the level count or the
    // size is unusable or the nodes cannot be allocated; the tree then has no nodes,
    // files nothing (an item handed to it stays unfiled) and finds nothing.
    bool init(uint32_t levelCount, float width, float height);
    // init with the rectangle's width and height; the tree stays centred on the origin.
    bool initFromRect(uint32_t levelCount, const ABox& rect);

    // The node for a box: the root for a box not inside the bounds (or touching
    // their maximum edge), else the deepest node whose cell holds the whole box.
    // Null when the tree has no nodes.
    AQuadTreeNode* findNode(const ABox& box) const;
    // Files the item by its box, always re-filing it (it moves to the end of its
    // node); an item flagged removed is only taken out and left unfiled.
    void insertObject(AQuadTreeItem* item);
    // Re-files the item only when its box now belongs to another node (order inside
    // an unchanged node is kept, also for an item flagged removed); when it moves,
    // an item flagged removed is left unfiled.
    void updateObject(AQuadTreeItem* item);
    // Takes the item out of its node and clears its link.
    void removeObject(AQuadTreeItem* item);

    // Queries. Each searches the root and the nodes whose cells touch its
    // rectangle (for the radius forms the square point +- radius) and appends its
    // hits to `out` in traversal order, without clearing it; they allocate nothing
    // beyond growing `out`. An item filed in a node that the rectangle does not
    // touch is not found. Distances are inclusive and compared squared; the "item
    // radius" is the body radius. Flag rules name kObjectFlag... bits.
    //
    // The queries by type id read AGameObject::m_typeId and so may only be asked of
    // a tree that holds game objects alone (a segment's tree).

    // Box overlaps the rectangle.
    void getObjectsInRect(const ABox& rect, std::vector<AQuadTreeItem*>& out) const;
    // The same, items flagged removed skipped.
    void getLiveObjectsInRect(const ABox& rect, std::vector<AQuadTreeItem*>& out) const;
    // The same, items flagged removed, hidden or first-pass skipped.
    void getBlockingObjectsInRect(const ABox& rect, std::vector<AQuadTreeItem*>& out) const;
    // Box holds the point; removed and hidden items skipped. Searches the root and
    // on every further level the one node whose cell holds the point.
    void getObjectsAtPoint(glm::vec2 point, std::vector<AQuadTreeItem*>& out) const;
    // Centre within radius + item radius; items with any bit of excludeMask skipped.
    void getObjectsInRadius(glm::vec2 point, float radius, uint32_t excludeMask,
        std::vector<AQuadTreeItem*>& out) const;
    // Centre within radius + item radius, whatever the flags.
    void getAllObjectsInRadius(glm::vec2 point, float radius, std::vector<AQuadTreeItem*>& out) const;
    // Game objects of the type with the centre within radius + item radius; hidden skipped.
    void getObjectsOfTypeInRadius(glm::vec2 point, float radius, uint16_t typeId,
        std::vector<AQuadTreeItem*>& out) const;
    // Creatures that a seeker of the type reacts to (reactsToType), centre within
    // radius + item radius.
    void getTargetsInRadius(glm::vec2 point, float radius, uint16_t seekerTypeId,
        std::vector<AQuadTreeItem*>& out) const;
    // Whether a live, visible game object of the type has its centre within radius +
    // item radius.
    bool findObjectOfType(glm::vec2 point, float radius, uint16_t typeId) const;
    // Live, visible deer with their centre within kDeerCountRadius + item radius.
    int32_t countDeerNear(glm::vec2 point) const;
    // Whether a landing blocker (flagged so, whatever its other flags) has its centre
    // within item radius + kLandingBlockerReach.
    bool isNearLandingBlocker(glm::vec2 point) const;

    // Items whose cylinder overlaps the body's: centres within the sum of the radii
    // and the item's foot from -item height to +body height relative to the body's
    // foot. Hidden items and the item that owns `body` (same address) are skipped.
    void getCollidingObjects(const ABox& rect, const ACollisionBody& body, std::vector<AQuadTreeItem*>& out) const;
    // The same over the square body centre +- body radius.
    void getCollidingObjects(const ACollisionBody& body, std::vector<AQuadTreeItem*>& out) const;
    // Whether any item would be returned by getCollidingObjects.
    bool isBodyBlocked(const ABox& rect, const ACollisionBody& body) const;
    bool isBodyBlocked(const ACollisionBody& body) const;
    // Tests a copy of the body with its radius scaled by the factor; since the copy
    // is no item's own body, the item owning `body` counts as a hit when filed.
    bool isBodyBlocked(const ACollisionBody& body, float radiusFactor) const;

    // Visible, live items whose box at the item's z the camera can see.
    void getObjectsInViewFootprint(const ABox& rect, const ViewFootprint& footprint,
        std::vector<AQuadTreeItem*>& out) const;
    // Visible, live items whose box centre at the item's z, with radius half the box
    // diagonal, lies in the view volume.
    void getObjectsInShadowVolume(const ABox& rect, const XKFrustum& volume, std::vector<AQuadTreeItem*>& out) const;

    // Calls onMessage(code) on every live item with its centre within radius + item
    // radius. The hits are collected first and the handlers called afterwards, so a
    // handler may file, move or remove items; an item that an earlier handler
    // removed (flagged removed or taken out of a tree) before its turn is skipped.
    // Handlers must not delete items: deletion waits for the segment's queue flush.
    void sendMessageInRadius(glm::vec2 point, float radius, int32_t code);
    // Pushes every visible plant with its centre within item radius +
    // kWindImpulseReach: applyImpulseTop(strength, direction) with a strength drawn
    // per item from the global generator. Collected first as sendMessageInRadius;
    // an item that a handler hid, unflagged as a plant or took out is skipped.
    void applyWindImpulse(glm::vec2 point, glm::vec2 direction);

    const ABox& getBounds() const { return m_bounds; }
    float getWidth() const { return m_width; }
    float getHeight() const { return m_height; }
    int32_t getCellsPerSide() const { return m_cellsPerSide; }
    uint32_t getLevelCount() const { return m_levelCount; }
    uint32_t getNodeCount() const { return m_nodeCount; }
    bool hasNodes() const { return m_nodes != nullptr; }
    const AQuadTreeListStore& getListStore() const { return m_lists; }
    // The node of cell (x, y) on a level (0 is the root); null outside the tree.
    AQuadTreeNode* getNode(uint32_t level, int32_t x, int32_t y) const;

private:
    // Deepest-level cells touched by a rectangle, clamped to the grid.
    struct CellRange {
        int32_t x0, y0, x1, y1;
    };
    CellRange cellRangeOf(const ABox& rect) const;
    int32_t cellX(float x) const;
    int32_t cellY(float y) const;
    // Calls visitNode(node) for the root and every deeper node the rectangle's
    // cells reach, in traversal order, until it returns false; false when it
    // stopped early.
    template <typename VisitNode>
    bool visitNodesOfRect(const ABox& rect, VisitNode&& visitNode) const;
    // Calls visit(item) for every item of the nodes a rectangle touches, in
    // traversal order, until visit returns false; false when it stopped early.
    template <typename Visit>
    bool visitRect(const ABox& rect, Visit&& visit) const;
    // The same walk for the queries that only collect: appends every item for which
    // keep(item) holds. keep must be free of side effects; it is called once per item.
    template <typename Keep>
    void collectRect(const ABox& rect, Keep&& keep, std::vector<AQuadTreeItem*>& out) const;
    void releaseNodes();
    void clearGeometry(); // the fields as constructed
    static void unlink(AQuadTreeItem* item);
    static void link(AQuadTreeItem* item, AQuadTreeNode* node);

    ABox m_bounds;
    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_scaleX = 0.0f; // deepest-level cells per world unit
    float m_scaleY = 0.0f;
    float m_halfWidth = 0.0f;
    float m_halfHeight = 0.0f;
    int32_t m_cellsPerSide = 0; // deepest-level cells per side
    uint32_t m_levelCount = 0;
    uint32_t m_nodeCount = 0;
    AQuadTreeListStore m_lists; // the blocks of the nodes' item lists
    std::unique_ptr<AQuadTreeNode[]> m_nodes; // every level, level 0 first
    AQuadTreeNode* m_levels[kQuadTreeMaxLevels] = {}; // first node of each level
    // Hits of the handler queries waiting for their call. A handler that runs
    // another handler query on this tree appends after the waiting hits and trims
    // back to them when done.
    std::vector<AQuadTreeItem*> m_pendingHits;
};
