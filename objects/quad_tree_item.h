// AQuadTreeItem: the collision body that the segment's loose quad tree files and
// queries; the first base of every game object. So far only the body itself; the
// quad-tree filing and the collision protocol grow here with the object framework.
#pragma once

#include <cstdint>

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

class AQuadTreeItem {
public:
    AQuadTreeItem() = default;
    virtual ~AQuadTreeItem() = default;
    AQuadTreeItem(const AQuadTreeItem&) = delete;
    AQuadTreeItem& operator=(const AQuadTreeItem&) = delete;

    float m_bodyX = 0.0f;      // centre of the collision body
    float m_bodyY = 0.0f;
    float m_bodyZ = 0.0f;      // foot height
    float m_bodyRadius = 0.0f; // radius of the collision cylinder, world units
    float m_bodyHeight = 0.0f; // height of the cylinder above its foot
    uint32_t m_flags = 0;      // kObjectFlag... bits
};
