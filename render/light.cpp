// XKLight (see light.h).
#include "render/light.h"

#include <glm/geometric.hpp>

#include <cmath>

void XKLight::setSunAngle(float angle)
{
    // A z of 1 against a unit xy part keeps the sun 45 degrees up at every angle.
    direction = glm::normalize(glm::vec3(std::cos(angle), std::sin(angle), 1.0f));
    position = direction * kSunDistance;
}
