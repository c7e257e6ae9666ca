// XKCameraController and XKMapCameraController (see camera_controller.h).
#include "segment/camera_controller.h"

#include "core/window_size.h"
#include "objects/entrance.h"
#include "objects/game_object.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {
// Rates written per 1/60 s step are multiplied by this and dt, so at dt = 1/60 the factor is
// exactly 1 and at dt = 1/30 it is 2.
constexpr float kStepsPerSecond = 60.0f;
const glm::vec3 kUpY{0.0f, 1.0f, 0.0f};
} // namespace

// By default the window size is read from the global values on every aspect query, so a resize
// shows up at the next projection update.
XKCameraController::XKCameraController()
    : m_windowWidth(&g_windowWidth), m_windowHeight(&g_windowHeight)
{
}

void XKCameraController::setWindowSizeSource(const int32_t* width, const int32_t* height)
{
    m_windowWidth = width;
    m_windowHeight = height;
}

float XKCameraController::getWindowAspect() const
{
    const int32_t height = *m_windowHeight;
    // A zero or negative height gives an aspect of 1 rather than dividing by zero.
    return height > 0 ? static_cast<float>(*m_windowWidth) / static_cast<float>(height) : 1.0f;
}

float XKCameraController::getTableDistance(int32_t level, int32_t mode, bool applyFlagRule) const
{
    level = std::clamp(level, 0, kCameraLevelCount - 1);
    mode = std::clamp(mode, 0, kCameraModeCount - 1);
    // Example: level 0 in a segment with kSceneFlagSub reads row 2, so mode 0 gives 2400 instead
    // of 2600; other levels ignore the flag.
    if (applyFlagRule && level == 0 && m_segment && (m_segment->m_flags & kSceneFlagSub) != 0)
        level = 2;
    return kCameraDistanceTable[level][mode];
}

void XKCameraController::attachCamera(XKCamera* camera)
{
    m_camera = camera;
    m_distance = kCameraStartDistance;
    m_fov = kCameraFov;
    if (!m_camera)
        return;
    // The near plane is fixed here; from the first updateProjection on it follows the distance.
    m_camera->setPerspective(kCameraFov, getWindowAspect(), kCameraAttachNear, m_depthRange + kCameraStartDistance);
    m_camera->setLookAt({0.0f, 0.0f, kCameraStartDistance}, {0.0f, 0.0f, 0.0f}, kUpY);
}

void XKCameraController::reset()
{
    // Without a segment the level is 0; a view level outside 0..3 is clamped.
    m_level = m_segment ? static_cast<uint32_t>(std::clamp(m_segment->m_viewLevel, 0, kCameraLevelCount - 1)) : 0u;
    m_fov = kCameraFov;
    m_depthRange = kCameraStartDepthRange;
    m_mode = kCameraModeNormal;
    // The next update then puts the eye at the wanted height in one step instead of easing toward
    // it.
    m_snapHeight = true;
    // Example: level 1 gives 3000 for both the current and the smoothed distance.
    m_distance = m_smoothedDistance = getTableDistance(static_cast<int32_t>(m_level), 0, true);
}

void XKCameraController::setMode(int32_t mode)
{
    m_mode = static_cast<XKCameraMode>(std::clamp(mode, 0, kCameraModeCount - 1));
}

void XKCameraController::updateProjection()
{
    if (m_camera)
        m_camera->setPerspective(m_fov, getWindowAspect(), getNearPlane(), getFarPlane());
}

float XKCameraController::getNearPlane() const
{
    // Example: distance 2600 gives a near plane of 1000; any distance up to 1601 gives 1.
    return std::max(m_distance - kCameraNearMargin, 1.0f);
}

float XKCameraController::getFarPlane() const
{
    return m_distance + m_depthRange;
}

void XKCameraController::setDistance(float distance)
{
    m_distance = distance;
    updateProjection();
}

void XKCameraController::setTopDownDistance(float distance)
{
    m_fov = kTopDownFov;
    setDistance(distance);
}

void XKCameraController::captureView(float viewDistance)
{
    m_viewDistance = viewDistance;
    // m_camera must be set; snap and update return before reaching here when it is not.
    m_viewRect = m_camera->getViewRect(viewDistance);
    const XKCameraEyeTerms terms = m_camera->getEyeTerms();
    m_eye = terms.eye;
    m_tanHalfFovAspect = terms.tanHalfFovAspect;
    m_tanHalfFov = terms.tanHalfFov;
}

void XKCameraController::snap()
{
    if (!m_camera)
        return;
    if (m_target) {
        const glm::vec3& p = m_target->getPosition();
        // The eye sits the distance above the target's height and looks straight down at the
        // target's x and y.
        m_camera->setLookAt({p.x, p.y, m_target->getZ() + m_distance}, {p.x, p.y, 0.0f}, kUpY);
    } else {
        m_camera->setLookAt({0.0f, 0.0f, m_distance}, {0.0f, 0.0f, 0.0f}, kUpY);
    }
    captureView(m_distance + kCameraViewMargin);
    updateProjection();
}

void XKCameraController::snapToTarget(bool resetMode)
{
    if (resetMode)
        m_mode = kCameraModeNormal;
    snap();
}

void XKCameraController::setFocusArea(const AEntrance* entrance)
{
    // A null entrance, the already focused one, or no camera leaves the focus unchanged.
    if (!entrance || entrance == m_focus || !m_camera)
        return;
    m_focus = entrance;
    const glm::vec2 dir = entrance->getFacingDirection();
    m_focusRadius = entrance->m_body.radius;
    const glm::vec2 half =
        m_camera->getViewSize(getTableDistance(static_cast<int32_t>(m_level), 0, false)) * 0.5f;
    const glm::vec3& p = entrance->getPosition();
    // Example: a half view of (800, 450) and a facing direction of (1, 0) put the line point 720
    // units behind the entrance in x.
    m_focusLinePoint = {p.x - dir.x * half.x * kCameraFocusLineShare, p.y - dir.y * half.y * kCameraFocusLineShare};
    m_focusNormal = {-dir.y, dir.x};
    m_focusDirection = dir;
    m_focusCentre = {p.x, p.y};
}

void XKCameraController::clearFocusArea(const AEntrance* entrance)
{
    if (entrance && entrance == m_focus)
        m_focus = nullptr;
}

void XKCameraController::update(float dt)
{
    if (!m_camera)
        return;
    if (m_segment) {
        const float wanted = getTableDistance(static_cast<int32_t>(m_level), static_cast<int32_t>(m_mode), true);
        const float d = wanted - m_smoothedDistance;
        // A gap under 1 unit snaps; otherwise 0.6 * dt of the gap is closed, e.g. 4 units of a 400
        // gap at dt = 1/60.
        if (std::fabs(d) < 1.0f)
            m_smoothedDistance = wanted;
        else
            m_smoothedDistance += kCameraHeightRate * dt * d;

        if (m_target) {
            const glm::vec3 e = m_camera->getPosition();
            const glm::vec3& t = m_target->getPosition();
            const float h = m_target->getZ();
            // With a focus the horizontal rate is a fixed 0.09 per call, whatever dt is.
            const float horizontal = m_focus ? kCameraHorizontalRate : kCameraHorizontalRate * kStepsPerSecond * dt;
            float vertical = kCameraVerticalRate * kStepsPerSecond * dt;
            if (m_mode != kCameraModeNormal)
                vertical *= kCameraModeVerticalBoost;
            glm::vec2 pos{e.x + horizontal * (t.x - e.x), e.y + horizontal * (t.y - e.y)};
            float z;
            if (m_snapHeight) {
                z = h + m_smoothedDistance;
                m_snapHeight = false;
            } else {
                z = e.z + vertical * (h + m_smoothedDistance - e.z);
            }
            // m_distance becomes the eye's real height above the target, which the near and far
            // planes use.
            m_distance = z - h;

            if (m_focus) {
                const float s = glm::dot(pos - m_focusLinePoint, m_focusDirection);
                // Only a position on the facing side of the focus line is pulled back.
                if (s > 0.0f) {
                    const glm::vec2 onLine =
                        m_focusLinePoint + m_focusNormal * glm::dot(pos - m_focusLinePoint, m_focusNormal);
                    const float r = glm::length(pos - m_focusCentre);
                    const float inner = kCameraFocusInner * m_focusRadius;
                    if (r >= inner) {
                        // Example: with radius 100 the position stays on the line up to 95 units
                        // from the entrance; at 97.5 it is halfway, u = 0.5; from 100 on it is
                        // free.
                        const float u = std::clamp((r - inner) / ((1.0f - kCameraFocusInner) * m_focusRadius), 0.0f, 1.0f);
                        pos = onLine * (1.0f - u) + pos * u;
                    } else {
                        pos = onLine;
                    }
                }
            } else {
                const glm::vec2 half =
                    m_camera->getViewSize(getTableDistance(static_cast<int32_t>(m_level), 0, false)) * 0.5f;
                const glm::vec4& rect = m_segment->m_rect;
                // Keeps the half view inside the segment rectangle; when the rectangle is narrower
                // than the view, the lower bound wins.
                if (pos.x < rect.x + half.x)
                    pos.x = rect.x + half.x;
                else if (pos.x > rect.z - half.x)
                    pos.x = rect.z - half.x;
                if (pos.y < rect.y + half.y)
                    pos.y = rect.y + half.y;
                else if (pos.y > rect.w - half.y)
                    pos.y = rect.w - half.y;
            }
            m_camera->setLookAt({pos.x, pos.y, z}, {pos.x, pos.y, h}, kUpY);
        }
    }

    float extra = 0.0f;
    float height = m_distance;
    if (m_target) {
        const float targetZ = m_target->getZ();
        if (const AWorldSegment* segment = m_target->getSegment())
            extra = std::max(0.0f, targetZ - segment->m_lowestGroundHeight);
        // With a target the camera's real height above it is used; without one, m_distance is
        // used.
        height = m_camera->getPosition().z - targetZ;
    }
    captureView(height + extra + kCameraViewMargin);
    // Example: target at 300 and lowest ground at 100 give a depth range of 300.
    m_depthRange = extra + kCameraDepthMargin;
    updateProjection();
}

void XKMapCameraController::update(float /*dt*/)
{
    // The map camera ignores dt and sits exactly above its target on every call.
    snap();
}

void XKMapCameraController::snapToTarget(bool /*resetMode*/)
{
    // resetMode is ignored, so the mode is left as it was.
    snap();
}
