// Placement area shapes (see area_shape.h).
#include "objects/area_shape.h"

#include "core/random.h"

#include <cmath>

bool AAreaShape::contains(glm::vec2 point) const
{
    switch (m_kind) {
    case kAreaEllipse: {
        const float dx = point.x - m_centre.x;
        const float dy = point.y - m_centre.y;
        // Each squared offset is divided by its squared half axis. A point exactly on the boundary
        // sums to 1 and counts as inside.
        return dx * dx / (m_halfWidth * m_halfWidth) + dy * dy / (m_halfHeight * m_halfHeight) <= 1.0f;
    }
    case kAreaRect:
        return m_centre.x - m_halfWidth <= point.x && point.x <= m_centre.x + m_halfWidth &&
            m_centre.y - m_halfHeight <= point.y && point.y <= m_centre.y + m_halfHeight;
    default:
        return false;
    }
}

glm::vec2 AAreaShape::randomPoint(XKRandom& random) const
{
    switch (m_kind) {
    case kAreaEllipse:
        return m_centre + randomPointInEllipse(random, m_halfWidth, m_halfHeight);
    case kAreaRect: {
        // The y offset is drawn before the x offset. Replaying the same generator sequence, as a
        // resumed spawn does, then gives the same points.
        const float dy = random.floatRange(-m_halfHeight, m_halfHeight);
        const float dx = random.floatRange(-m_halfWidth, m_halfWidth);
        return {m_centre.x + dx, m_centre.y + dy};
    }
    default:
        return m_centre;
    }
}

float AAreaShape::ellipseAreaValue(float halfWidth, float halfHeight)
{
    // Multiplied in this order, in single precision, so the value matches wherever it is computed.
    return halfHeight * halfWidth * kAreaPi;
}

glm::vec2 randomPointInEllipse(XKRandom& random, float halfWidth, float halfHeight)
{
    const float angle = random.float01() * kAreaTwoPi;
    const float u2 = random.float01();
    const float u3 = random.float01();
    // Folding the sum of two uniform draws gives a radius whose density grows linearly, which
    // spreads points evenly over the area. For example, 0.7 + 0.6 = 1.3 folds to 0.7.
    float radius = u2 + u3;
    if (radius > 1.0f)
        radius = 2.0f - radius;
    return {radius * halfWidth * std::cos(angle), radius * halfHeight * std::sin(angle)};
}

float growRect(ABox& rect, float a, float b)
{
    const float centreX = (rect.minX + rect.maxX) * 0.5f;
    const float centreY = (rect.minY + rect.maxY) * 0.5f;
    // Example: x from 0 to 10 with a = 2 gives half width 5 + 2 = 7 about centre 5, so x then runs
    // from -2 to 12.
    const float halfWidth = (rect.maxX - rect.minX) * 0.5f + a;
    const float halfHeight = (rect.maxY - rect.minY) * 0.5f + b;
    rect.minX = centreX - halfWidth;
    rect.minY = centreY - halfHeight;
    rect.maxX = centreX + halfWidth;
    rect.maxY = centreY + halfHeight;
    return rect.minY;
}
