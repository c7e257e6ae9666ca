// XKLight: the sun, the one light of the world. The lit-mesh binder, the lit particle
// draw and the shadow map's light camera read it. Colours are linear factors 0..1.
#pragma once

#include <glm/vec3.hpp>

constexpr float kSunDistance = 100000.0f; // the light position is the direction times this
constexpr float kSunAmbient = 0.75f;
constexpr float kSunDiffuse = 0.9f;

struct XKLight {
    glm::vec3 position{0.0f};   // direction x kSunDistance
    glm::vec3 direction{0.0f};  // normalised (cos a, sin a, 1)
    glm::vec3 ambient{kSunAmbient};
    glm::vec3 diffuse{kSunDiffuse};

    // Points the sun at angle a (radians) around z, 45 degrees up.
    void setSunAngle(float angle);
};
