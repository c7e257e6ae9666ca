// XKCamera: projection and view matrices of one viewpoint (the game camera, the
// world map's camera, the 2D camera and the sun's light camera), and XKFrustum, the
// camera basis the shadow pass fits its light camera to. Matrices are column-major,
// right-handed, clip depth -1..1 (GLM conventions). Fields of view are in degrees.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

constexpr float kCameraDefaultNear = 1.0f;     // units, at construction
constexpr float kCameraDefaultFar = 10000.0f;  // units, at construction
constexpr float kCameraMinNear = 0.1f;         // stored for a near plane not above 0
constexpr float kCameraMinFar = 1.0f;          // stored for a far plane not above 0

// The camera basis handed to the shadow pass.
struct XKFrustum {
    glm::vec3 eye{0.0f};
    glm::vec3 right{0.0f};   // normalise(forward x up)
    glm::vec3 up{0.0f};      // right x forward
    glm::vec3 forward{0.0f}; // normalise(target - eye)
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float aspect = 0.0f;
    float tanHalfFov = 0.0f;        // tan of half the vertical field of view
    float horizontalSecant = 0.0f;  // 1 / cos(atan(tanHalfFov x aspect))
    float verticalSecant = 0.0f;    // 1 / cos(half the vertical field of view)

    // Refills the six projection values alone.
    void setProjection(float fovDegrees, float aspectRatio, float nearDistance, float farDistance);
};

// The eye with the two tangent terms the world segment's visibility test uses.
struct XKCameraEyeTerms {
    glm::vec3 eye{0.0f};
    float tanHalfFovAspect = 0.0f; // tan(fov / 2) x aspect
    float tanHalfFov = 0.0f;       // tan(fov / 2)
};

class XKCamera {
public:
    XKCamera() = default;

    // Stores the values (near <= 0 becomes 0.1, far <= 0 becomes 1, a far not beyond
    // near becomes near + 1) and builds the right-handed perspective projection.
    void setPerspective(float fovDegrees, float aspect, float nearPlane, float farPlane);
    // Projection of x in [0, width], y in [0, height], z in [-1, 1]; view identity.
    void setOrthographic(float width, float height);
    void setLookAt(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up);

    // projection x view, recomputed only after a change.
    const glm::mat4& getViewProjection();

    // Ground rectangle (min x, min y, max x, max y) seen `distance` below the eye.
    glm::vec4 getViewRect(float distance) const;
    // (width, height) of that rectangle.
    glm::vec2 getViewSize(float distance) const;
    XKFrustum getFrustum() const;
    XKCameraEyeTerms getEyeTerms() const;
    // (tan(fov / 2) x aspect, tan(fov / 2)).
    glm::vec2 getTangentTerms() const;

    float getFov() const { return m_fov; }
    float getAspect() const { return m_aspect; }
    float getNearPlane() const { return m_nearPlane; }
    float getFarPlane() const { return m_farPlane; }
    const glm::vec3& getPosition() const { return m_position; }
    const glm::vec3& getTarget() const { return m_target; }
    const glm::vec3& getUp() const { return m_up; }
    const glm::mat4& getView() const { return m_view; }
    const glm::mat4& getProjection() const { return m_projection; }
    bool isViewProjectionDirty() const { return m_viewProjectionDirty; }

private:
    float m_fov = 0.0f;  // degrees; set by setPerspective
    float m_aspect = 1.0f;
    float m_nearPlane = kCameraDefaultNear;
    float m_farPlane = kCameraDefaultFar;
    glm::vec3 m_position{0.0f};
    glm::vec3 m_target{0.0f};
    glm::vec3 m_up{0.0f};
    glm::mat4 m_view{1.0f};
    glm::mat4 m_projection{1.0f};
    glm::mat4 m_viewProjection{1.0f};
    bool m_viewProjectionDirty = true;
};
