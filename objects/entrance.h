// AEntrance: the trigger body where the avatar enters and leaves a scene through an
// area link. So far only what the camera's focus area reads (the link direction and,
// through the body, the radius); triggering grows here with the object framework.
#pragma once

#include "objects/game_object.h"

#include <glm/vec2.hpp>

#include <string>

class AEntrance : public AGameObject {
public:
    AEntrance() = default;
    ~AEntrance() override = default;

    // Unit vector the entrance faces (the link's direction).
    glm::vec2 getFacingDirection() const { return m_linkDirection; }

    std::string m_linkName;
    glm::vec2 m_linkDirection{1.0f, 0.0f};
};
