// AQuadTreeItem: the collision body that the segment's loose quad tree files and
// queries; the first base of every game object. So far only the body itself; the
// quad-tree filing and the collision protocol grow here with the object framework.
#pragma once

#include <cstdint>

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
    uint32_t m_flags = 0;      // object flags (0x1 removed, 0x2 hidden, ...)
};
