// Small 2D helpers (see geometry_2d.h).
#include "core/geometry_2d.h"

#include "core/random.h"

#include <algorithm>
#include <cmath>

glm::vec2 vec2Add(glm::vec2 a, glm::vec2 b)
{
    return glm::vec2(a.x + b.x, a.y + b.y);
}

glm::vec2 vec2Scale(glm::vec2 v, float factor)
{
    return glm::vec2(v.x * factor, v.y * factor);
}

float vec2Length(glm::vec2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

glm::vec2 vec2Normalize(glm::vec2 v)
{
    const float length = vec2Length(v);
    // (3, 4) has length 5 and becomes (0.6, 0.8); the check keeps a zero vector from being divided
    // by zero.
    if (length > kVec2NormalizeEpsilon)
        return glm::vec2(v.x / length, v.y / length);
    return v;
}

void rotateQuad(glm::vec2 corners[4], float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        const glm::vec2 p = corners[i];
        corners[i] = glm::vec2(p.x * c - p.y * s, p.y * c + p.x * s);
    }
}

float quadMaxCornerDistance(float left, float right, float bottom, float top)
{
    const float xs[2] = {left, right};
    const float ys[2] = {bottom, top};
    // Starting at 0 keeps the result non-negative; left -2, right 1, bottom -1, top 3 gives corner
    // (-2, 3), so sqrt 13.
    float best = 0.0f;
    for (float x : xs)
        for (float y : ys)
            best = std::max(best, std::sqrt(x * x + y * y));
    return best;
}

bool intersectRaySegment(glm::vec2& origin, glm::vec2& rayPoint, glm::vec2& a, glm::vec2& b, glm::vec2& out)
{
    // These guards keep the ray length above zero for the division below, and make a and b span a
    // real line.
    if (rayPoint == origin || a == b)
        return false;
    // The ray's frame: x along origin -> rayPoint, y across it.
    rayPoint -= origin;
    const float length = vec2Length(rayPoint);
    const glm::vec2 along(rayPoint.x / length, rayPoint.y / length);
    a -= origin;
    b -= origin;
    // Each point becomes (distance along the ray, signed distance across it), so the ray itself
    // lies on y = 0.
    a = glm::vec2(a.x * along.x + a.y * along.y, a.y * along.x - a.x * along.y);
    b = glm::vec2(b.x * along.x + b.y * along.y, b.y * along.x - b.x * along.y);
    if (a.y == b.y)
        return false;
    // This is where line a-b crosses y = 0: a = (1, 2), b = (3, -2) gives (1 - 3) x (-2) / (-2 -
    // 2) + 3 = 2.
    const float x = (a.x - b.x) * b.y / (b.y - a.y) + b.x;
    out = glm::vec2(origin.x + along.x * x, origin.y + along.y * x);
    return true;
}

glm::vec2 randomPointInCircle(float radius)
{
    const float angle = randomAngle();
    constexpr double kWordScale = 1.0 / 4294967296.0; // 2^-32
    const double first = static_cast<double>(randomUInt32()) * kWordScale;
    const double second = static_cast<double>(randomUInt32()) * kWordScale;
    // Folding the sum gives distances whose density rises linearly to the rim, as an even spread
    // over the area needs; 0.7 + 0.6 folds to 0.7.
    double sum = first + second;
    if (sum > 1.0)
        sum = 2.0 - sum;
    const float distance = static_cast<float>(sum) * radius;
    return glm::vec2(std::cos(angle) * distance, std::sin(angle) * distance);
}

void mat3Multiply(const float left[9], const float right[9], float out[9])
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += left[k * 3 + row] * right[column * 3 + k];
            out[column * 3 + row] = sum;
        }
}
