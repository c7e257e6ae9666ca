// Camera maths: the clamped perspective, the orthographic 2D camera, the cached
// view-projection, view rectangles and the frustum basis handed to the shadow pass.
#include "render/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// This tolerance is for float comparisons of computed matrix and vector terms.
constexpr float kEps = 1e-4f;

TEST(Camera, constructsWithDefaults)
{
    XKCamera camera;
    EXPECT_FLOAT_EQ(camera.getAspect(), 1.0f);
    EXPECT_FLOAT_EQ(camera.getNearPlane(), 1.0f);
    EXPECT_FLOAT_EQ(camera.getFarPlane(), 10000.0f);
    EXPECT_TRUE(camera.isViewProjectionDirty());
    EXPECT_EQ(camera.getView(), glm::mat4(1.0f));
    EXPECT_EQ(camera.getPosition(), glm::vec3(0.0f));
}

TEST(Camera, perspectiveClampsPlanes)
{
    // The cases pin these results: a non-positive near becomes 0.1, and far ends at least 1. A far
    // that is not beyond near becomes near + 1. For example, (2, 0.5) gives far 3, while (0, 0)
    // gives far 1.
    struct Case { float nearIn, farIn, nearOut, farOut; };
    const Case kCases[] = {
        {0.0f, 0.0f, 0.1f, 1.0f},      // both non-positive
        {500.0f, 400.0f, 500.0f, 501.0f}, // far before near
        {-5.0f, 10.0f, 0.1f, 10.0f},
        {5.0f, 5.0f, 5.0f, 6.0f},      // equal planes
        {2.0f, 0.5f, 2.0f, 3.0f},      // far below near after its own clamp
        {1.0f, 100.0f, 1.0f, 100.0f},
    };
    for (const Case& c : kCases) {
        XKCamera camera;
        camera.setPerspective(60.0f, 1.5f, c.nearIn, c.farIn);
        EXPECT_FLOAT_EQ(camera.getNearPlane(), c.nearOut) << c.nearIn << " " << c.farIn;
        EXPECT_FLOAT_EQ(camera.getFarPlane(), c.farOut) << c.nearIn << " " << c.farIn;
    }
}

TEST(Camera, perspectiveMatchesStandardProjection)
{
    XKCamera camera;
    camera.setPerspective(90.0f, 2.0f, 1.0f, 3.0f);
    const glm::mat4& p = camera.getProjection();
    // Traced for 90 degrees and aspect 2. f = 1 / tan 45 = 1, so [0][0] = f / 2 = 0.5. [2][2] =
    // -(3 + 1) / (3 - 1) = -2, and [3][2] = -2 x 3 x 1 / 2 = -3.
    EXPECT_NEAR(p[0][0], 0.5f, kEps);
    EXPECT_NEAR(p[1][1], 1.0f, kEps);
    EXPECT_NEAR(p[2][2], -2.0f, kEps);
    EXPECT_NEAR(p[2][3], -1.0f, kEps);
    EXPECT_NEAR(p[3][2], -3.0f, kEps);
    EXPECT_FLOAT_EQ(p[3][3], 0.0f);
    // The reference is glm's right-handed projection with clip depth -1..1.
    const glm::mat4 reference = glm::perspectiveRH_NO(glm::radians(30.0f), 1.6f, 1000.0f, 3100.0f);
    camera.setPerspective(30.0f, 1.6f, 1000.0f, 3100.0f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(camera.getProjection()[c][r], reference[c][r], 1e-5f) << c << r;
}

TEST(Camera, orthographicMapsWindowToClipSpace)
{
    XKCamera camera;
    camera.setOrthographic(1440.0f, 900.0f);
    // The view-projection is already current after setOrthographic. Here y points up: window (0,
    // 0) maps to clip (-1, -1).
    EXPECT_FALSE(camera.isViewProjectionDirty());
    struct Case { glm::vec2 window; glm::vec2 clip; };
    const Case kCases[] = {{{0, 0}, {-1, -1}}, {{1440, 900}, {1, 1}}, {{720, 450}, {0, 0}}};
    for (const Case& c : kCases) {
        const glm::vec4 clip = camera.getViewProjection() * glm::vec4(c.window, 0.0f, 1.0f);
        EXPECT_NEAR(clip.x, c.clip.x, kEps);
        EXPECT_NEAR(clip.y, c.clip.y, kEps);
    }
    EXPECT_EQ(camera.getView(), glm::mat4(1.0f));
}

TEST(Camera, viewProjectionIsCachedUntilAChange)
{
    XKCamera camera;
    camera.setPerspective(30.0f, 1.0f, 10.0f, 1000.0f);
    camera.setLookAt({0, 0, 500}, {0, 0, 0}, {0, 1, 0});
    // Only the change marks the cache dirty. Reading getViewProjection recomputes it as projection
    // x view and clears the flag.
    EXPECT_TRUE(camera.isViewProjectionDirty());
    const glm::mat4 first = camera.getViewProjection();
    EXPECT_FALSE(camera.isViewProjectionDirty());
    EXPECT_EQ(first, camera.getProjection() * camera.getView());
    // A point under the eye projects to the centre of the screen.
    const glm::vec4 clip = first * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR(clip.x / clip.w, 0.0f, kEps);
    EXPECT_NEAR(clip.y / clip.w, 0.0f, kEps);
    camera.setLookAt({100, 0, 500}, {100, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(camera.isViewProjectionDirty());
    EXPECT_NE(camera.getViewProjection(), first);
}

TEST(Camera, viewRectangleAndSize)
{
    XKCamera camera;
    camera.setPerspective(90.0f, 2.0f, 1.0f, 1000.0f);
    camera.setLookAt({10, 20, 300}, {10, 20, 0}, {0, 1, 0});
    struct Case { float distance; glm::vec4 rect; };
    // The distance is measured from the eye. Half height is d x tan 45 = d and half width is d x
    // 2. Traced for d = 100 around (10, 20): x runs -190..210 and y runs -80..120. At d = 0 the
    // rectangle collapses to the centre point.
    const Case kCases[] = {
        {100.0f, {-190.0f, -80.0f, 210.0f, 120.0f}},
        {0.0f, {10.0f, 20.0f, 10.0f, 20.0f}},
        {50.0f, {-90.0f, -30.0f, 110.0f, 70.0f}},
    };
    for (const Case& c : kCases) {
        const glm::vec4 r = camera.getViewRect(c.distance);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(r[i], c.rect[i], 1e-3f) << c.distance << " " << i;
        const glm::vec2 size = camera.getViewSize(c.distance);
        // The size is the rectangle's width (z - x) and height (w - y).
        EXPECT_NEAR(size.x, c.rect.z - c.rect.x, 1e-3f);
        EXPECT_NEAR(size.y, c.rect.w - c.rect.y, 1e-3f);
    }
}

TEST(Camera, frustumBasisOfTopDownCamera)
{
    XKCamera camera;
    camera.setPerspective(90.0f, 1.0f, 5.0f, 500.0f);
    camera.setLookAt({1, 2, 100}, {1, 2, 0}, {0, 1, 0});
    const XKFrustum f = camera.getFrustum();
    EXPECT_EQ(f.eye, glm::vec3(1, 2, 100));
    EXPECT_NEAR(glm::length(f.forward - glm::vec3(0, 0, -1)), 0.0f, kEps);
    EXPECT_NEAR(glm::length(f.right - glm::vec3(1, 0, 0)), 0.0f, kEps);
    EXPECT_NEAR(glm::length(f.up - glm::vec3(0, 1, 0)), 0.0f, kEps);
    EXPECT_FLOAT_EQ(f.nearPlane, 5.0f);
    EXPECT_FLOAT_EQ(f.farPlane, 500.0f);
    EXPECT_NEAR(f.tanHalfFov, 1.0f, kEps);
    // For 90 degrees and aspect 1, tanHalfFov = 1. The horizontal secant is 1 / cos(atan(1 x 1)) =
    // 1 / cos 45 = √2, and the vertical secant is also √2.
    EXPECT_NEAR(f.horizontalSecant, std::sqrt(2.0f), kEps);
    EXPECT_NEAR(f.verticalSecant, std::sqrt(2.0f), kEps);

    XKFrustum g = f;
    g.setProjection(60.0f, 2.0f, 1.0f, 2.0f);
    const float t = std::tan(glm::radians(30.0f));
    EXPECT_NEAR(g.tanHalfFov, t, kEps);
    // For 60 degrees and aspect 2, t ≈ 0.577. The horizontal half-angle is atan(1.155) ≈ 49.1
    // degrees, so the secant is ≈ 1.53. The vertical secant is 1 / cos 30 ≈ 1.155.
    EXPECT_NEAR(g.horizontalSecant, 1.0f / std::cos(std::atan(t * 2.0f)), kEps);
    EXPECT_NEAR(g.verticalSecant, 1.0f / std::cos(glm::radians(30.0f)), kEps);
    EXPECT_EQ(g.eye, f.eye); // only the projection values change

    const XKCameraEyeTerms terms = camera.getEyeTerms();
    EXPECT_EQ(terms.eye, glm::vec3(1, 2, 100));
    // tanHalfFovAspect is tan 45 x aspect 1 = 1.
    EXPECT_NEAR(terms.tanHalfFovAspect, 1.0f, kEps);
    EXPECT_NEAR(terms.tanHalfFov, 1.0f, kEps);
}

} // namespace
