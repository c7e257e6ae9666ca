// XKCamera and XKFrustum (see camera.h).
#include "render/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

void XKFrustum::setProjection(float fovDegrees, float aspectRatio, float nearDistance, float farDistance)
{
    nearPlane = nearDistance;
    farPlane = farDistance;
    aspect = aspectRatio;
    const float halfFov = glm::radians(fovDegrees) * 0.5f;
    tanHalfFov = std::tan(halfFov);
    // atan(tanHalfFov x aspect) is half the horizontal field of view. With fov 90 and aspect 1:
    // tan = 1, atan = 45 degrees, secant about 1.414.
    horizontalSecant = 1.0f / std::cos(std::atan(tanHalfFov * aspectRatio));
    verticalSecant = 1.0f / std::cos(halfFov);
}

void XKCamera::setPerspective(float fovDegrees, float aspect, float nearPlane, float farPlane)
{
    m_fov = fovDegrees;
    m_aspect = aspect;
    // Near 0 and far 0 become 0.1 and 1. Near 5 with far 2 becomes far 6 on the next check.
    m_nearPlane = nearPlane > 0.0f ? nearPlane : kCameraMinNear;
    m_farPlane = farPlane > 0.0f ? farPlane : kCameraMinFar;
    if (m_nearPlane >= m_farPlane)
        m_farPlane = m_nearPlane + 1.0f;
    const float t = std::tan(glm::radians(m_fov) * 0.5f);
    // Right-handed perspective: [2][3] = -1 puts -z into w, and depth maps near to -1 and far to
    // 1.
    m_projection = glm::mat4(0.0f);
    m_projection[0][0] = 1.0f / (t * m_aspect);
    m_projection[1][1] = 1.0f / t;
    m_projection[2][2] = -(m_farPlane + m_nearPlane) / (m_farPlane - m_nearPlane);
    m_projection[2][3] = -1.0f;
    m_projection[3][2] = -2.0f * m_farPlane * m_nearPlane / (m_farPlane - m_nearPlane);
    // Only flags the product; getViewProjection recomputes it on its next call.
    m_viewProjectionDirty = true;
}

void XKCamera::setOrthographic(float width, float height)
{
    m_projection = glm::ortho(0.0f, width, 0.0f, height, -1.0f, 1.0f);
    m_view = glm::mat4(1.0f);
    // The product is stored directly and the flag cleared, because with an identity view it equals
    // the projection.
    m_viewProjection = m_projection;
    m_viewProjectionDirty = false;
}

void XKCamera::setLookAt(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up)
{
    m_position = eye;
    m_target = target;
    m_up = up;
    // Stores the basis inputs as well; getFrustum derives its axes from them.
    m_view = glm::lookAtRH(eye, target, up);
    m_viewProjectionDirty = true;
}

const glm::mat4& XKCamera::getViewProjection()
{
    if (m_viewProjectionDirty) {
        // The multiply happens only here and only once per change.
        m_viewProjection = m_projection * m_view;
        m_viewProjectionDirty = false;
    }
    return m_viewProjection;
}

glm::vec2 XKCamera::getViewSize(float distance) const
{
    // Height of the view at that distance. With fov 90 and distance 10: 2 x 1 x 10 = 20, and width
    // is 20 x aspect.
    const float h = 2.0f * std::tan(glm::radians(m_fov) * 0.5f) * distance;
    return {h * m_aspect, h};
}

glm::vec4 XKCamera::getViewRect(float distance) const
{
    const glm::vec2 size = getViewSize(distance);
    // Centred on the eye's x and y; the target does not affect it.
    return {m_position.x - size.x * 0.5f, m_position.y - size.y * 0.5f, m_position.x + size.x * 0.5f,
            m_position.y + size.y * 0.5f};
}

XKFrustum XKCamera::getFrustum() const
{
    XKFrustum frustum;
    frustum.eye = m_position;
    frustum.forward = glm::normalize(m_target - m_position);
    frustum.right = glm::normalize(glm::cross(frustum.forward, m_up));
    // up is recomputed from right and forward, so the three axes are mutually perpendicular even
    // when m_up is not perpendicular to forward.
    frustum.up = glm::cross(frustum.right, frustum.forward);
    frustum.setProjection(m_fov, m_aspect, m_nearPlane, m_farPlane);
    return frustum;
}

glm::vec2 XKCamera::getTangentTerms() const
{
    const float t = std::tan(glm::radians(m_fov) * 0.5f);
    return {t * m_aspect, t};
}

XKCameraEyeTerms XKCamera::getEyeTerms() const
{
    const glm::vec2 terms = getTangentTerms();
    return {m_position, terms.x, terms.y};
}
