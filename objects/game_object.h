// AGameObject: the root class of every object placed in a world segment. So far only
// what the camera and the renderers read (position, owning segment, the height the
// camera follows); the object protocol grows here with the object framework.
#pragma once

#include "core/ref_counted.h"
#include "objects/quad_tree_item.h"

#include <glm/vec3.hpp>

class AWorldSegment;

class AGameObject : public AQuadTreeItem, public XKRefCounted {
public:
    AGameObject() = default;
    ~AGameObject() override = default;

    // The height the camera hangs above: the position's z unless a class says otherwise.
    virtual float getZ() const { return m_position.z; }

    const glm::vec3& getPosition() const { return m_position; }
    void setPosition(const glm::vec3& position) { m_position = position; }
    AWorldSegment* getSegment() const { return m_segment; }
    void setSegment(AWorldSegment* segment) { m_segment = segment; }

    glm::vec3 m_position{0.0f};          // z is normally the ground height at (x, y)
    float m_aabbRadius = 1.0f;           // half size of the bounding box
    AWorldSegment* m_segment = nullptr;  // owning segment, not owned
};
