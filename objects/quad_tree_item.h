// AQuadTreeItem: the collision body that a loose quad tree files and queries; the
// first base of every game object and of every voronoi cell. The object flags and
// collision kinds it carries are named here.
#pragma once

#include "objects/quad_tree_node.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <vector>

// Object flags (AQuadTreeItem::m_flags); the values are stored in scene caches.
constexpr uint32_t kObjectFlagRemoved = 1u << 0;          // taken out of its segment; no longer updated
constexpr uint32_t kObjectFlagHidden = 1u << 1;           // not drawn
constexpr uint32_t kObjectFlagDying = 1u << 2;
constexpr uint32_t kObjectFlagFirstPass = 1u << 3;        // drawn in the separate first pass
constexpr uint32_t kObjectFlagSparse = 1u << 4;
constexpr uint32_t kObjectFlagLandingBlocker = 1u << 5;   // nothing lands on it (slope blockers and bottoms)
constexpr uint32_t kObjectFlagNoiseBound = 1u << 6;       // placed only inside the ground-noise band
constexpr uint32_t kObjectFlagCreature = 1u << 7;         // the avatar and the animals
constexpr uint32_t kObjectFlagPlant = 1u << 8;            // trees, bushes, ferns, ground objects
constexpr uint32_t kObjectFlagNoFade = 1u << 9;           // not faded or hidden by messages 1, 2 and 10
constexpr uint32_t kObjectFlagKeepWhenFaded = 1u << 10;   // stays in the scene when faded by message 1
constexpr uint32_t kObjectFlagNotSaved = 1u << 11;        // never written to a scene cache
// Either of these keeps an object out of the morph and out of scenery clearing.
constexpr uint32_t kObjectFlagsProtected = kObjectFlagNoFade | kObjectFlagKeepWhenFaded;

// Collision kinds of a body; the numbers are stored in descriptors and scene caches.
enum ACollisionKind : int32_t {
    kStatic = 0,           // solid: movers are pushed out of it
    kStaticSoft = 1,       // soft fixed scenery
    kMovable = 2,          // movable (the avatar is one)
    kStaticSoftSmall = 16, // small soft thing
    kParticles = 32,
    kMovableAir = 64,
    kTrigger = 128,        // calls its own trigger hook with the mover
    kPatch = 256,
    kMeta = 512,
};

// A collision body: the cylinder (centre, foot height z, radius, height) and how it
// meets movers. The layout is the first 36 bytes of every scene-cache record.
struct ACollisionBody {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;        // foot height
    float radius = 0.0f;
    float height = 0.0f;   // above the foot
    float mass = 1.0f;     // a mover's pushes have strength mass x speed
    float spring = 10000.0f; // stiffness of the push-out it gives soft and movable movers
    float friction = 1.0f; // how strongly it slows movers that touch it
    ACollisionKind kind = kStatic;
};
static_assert(sizeof(ACollisionBody) == 36, "the body is stored as it is laid out");

// An axis-aligned box: min x, min y, max x, max y.
struct ABox {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
};

// The first base of every game object and of every voronoi cell: the collision
// body and the box by which a quad tree files it, with the few operations that
// queries call. The item does not own its node; it unlinks itself from the node
// when destroyed.
class AQuadTreeItem {
public:
    AQuadTreeItem() = default;
    // Takes the item out of its node (the node's last item moves into its place).
    virtual ~AQuadTreeItem();
    AQuadTreeItem(const AQuadTreeItem&) = delete;
    AQuadTreeItem& operator=(const AQuadTreeItem&) = delete;

    virtual void draw() {}
    virtual void drawShadow() {}
    // A push of the given strength (mass x speed of the pusher) along a unit direction.
    virtual void applyImpulse(float /*strength*/, glm::vec2 /*direction*/) {}
    // The same on the upper part (wind and passers-by bend plants).
    virtual void applyImpulseTop(float /*strength*/, glm::vec2 /*direction*/) {}
    // A message code; the sender is in the segment's message-sender slot.
    virtual void onMessage(int32_t /*code*/) {}

    ACollisionBody m_body;
    uint32_t m_flags = 0;         // kObjectFlag... bits
    ABox m_box;                   // by which a quad tree files the item
    AQuadTreeNode* m_node = nullptr; // the node that holds the item; null while not filed
};
