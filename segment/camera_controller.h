// XKCameraController moves the game camera every update step: it hangs straight above
// the followed object at a height chosen by the segment's view level and the avatar's
// movement mode, smooths height and position, and keeps the view inside the segment
// (or short of an entrance's line). XKMapCameraController, the world map's, sits
// exactly above its target every step. The window size is read through two pointers
// (the global window size unless a test points them elsewhere).
#pragma once

#include "render/camera.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>

class AEntrance;
class AGameObject;
class AWorldSegment;

constexpr float kCameraStartDistance = 2600.0f;  // units above the target at attach
constexpr float kCameraFov = 30.0f;              // degrees, the game camera's field of view
constexpr float kCameraStartDepthRange = 500.0f; // units beyond the target kept in view
constexpr float kCameraAttachNear = 1000.0f;     // near plane until the first update
constexpr float kCameraNearMargin = 1600.0f;     // near plane = distance - this (at least 1)
constexpr float kCameraViewMargin = 50.0f;       // view rectangle lies this far below the target
constexpr float kCameraDepthMargin = 100.0f;     // far plane beyond the lowest visible ground
constexpr float kCameraHeightRate = 0.6f;        // per second, of the gap to the wanted height
constexpr float kCameraHorizontalRate = 0.09f;   // per 1/60 s step
constexpr float kCameraVerticalRate = 0.015f;    // per 1/60 s step
constexpr float kCameraModeVerticalBoost = 1.5f; // vertical rate factor outside mode 0
constexpr float kCameraFocusInner = 0.95f;       // share of an entrance's radius held fully on the line
constexpr float kCameraFocusLineShare = 0.9f;    // of the half view size, from the entrance back
constexpr float kMapCameraDistance = 6000.0f;    // the world map's camera height
constexpr float kTopDownFov = 90.0f;             // degrees, used with setTopDownDistance
constexpr int32_t kCameraLevelCount = 4;

// The avatar's movement modes, each with its own camera height (the table's columns).
enum XKCameraMode : uint32_t {
    kCameraModeNormal = 0, // standing, walking, running, swimming
    kCameraModeSeated = 1, // sitting: closer
    kCameraModeRiding = 2, // on a mount
};
constexpr int32_t kCameraModeCount = 3;

// Camera height by view level (rows) and movement mode (columns), units.
constexpr float kCameraDistanceTable[kCameraLevelCount][kCameraModeCount] = {
    {2600.0f, 2000.0f, 2400.0f},
    {3000.0f, 2000.0f, 2400.0f},
    {2400.0f, 2000.0f, 2200.0f},
    {2000.0f, 1800.0f, 1900.0f},
};

class XKCameraController {
public:
    XKCameraController();
    virtual ~XKCameraController() = default;
    XKCameraController(const XKCameraController&) = delete;
    XKCameraController& operator=(const XKCameraController&) = delete;

    // The follow step and the projection update; nothing without a camera.
    virtual void update(float dt);
    // Puts the camera right above the target (mode back to 0 when resetMode is set).
    virtual void snapToTarget(bool resetMode);

    // Takes the camera (not owned) and gives it the start projection and view.
    void attachCamera(XKCamera* camera);
    // Level from the segment, mode 0, heights set to the table's value at once.
    void reset();
    void setMode(int32_t mode); // an XKCameraMode; other numbers are clamped to 0..2
    void setTarget(AGameObject* target) { m_target = target; }
    void setSegment(AWorldSegment* segment) { m_segment = segment; }
    // Limits the view at an entrance the avatar came through; a second call for the
    // focused entrance changes nothing.
    void setFocusArea(const AEntrance* entrance);
    // Drops the focus when it is that entrance.
    void clearFocusArea(const AEntrance* entrance);
    void updateProjection();
    void setDistance(float distance);
    // setDistance with a 90 degree field of view (the world map's view).
    void setTopDownDistance(float distance);
    float getNearPlane() const;
    float getFarPlane() const;

    // Where the window size is read from; both pointers must stay valid. Tests point
    // them at their own values.
    void setWindowSizeSource(const int32_t* width, const int32_t* height);
    float getWindowAspect() const;

    // The table height for (level, mode); the flag rule picks level 2's row when the
    // segment's bit 0 is set at level 0.
    float getTableDistance(int32_t level, int32_t mode, bool applyFlagRule) const;

    XKCamera* getCamera() const { return m_camera; }
    float getDistance() const { return m_distance; }
    float getFov() const { return m_fov; }
    float getDepthRange() const { return m_depthRange; }
    const glm::vec4& getViewRect() const { return m_viewRect; }
    float getViewDistance() const { return m_viewDistance; }
    const glm::vec3& getEye() const { return m_eye; }
    float getTanHalfFovAspect() const { return m_tanHalfFovAspect; }
    float getTanHalfFov() const { return m_tanHalfFov; }
    AGameObject* getTarget() const { return m_target; }
    AWorldSegment* getSegment() const { return m_segment; }
    float getSmoothedDistance() const { return m_smoothedDistance; }
    void setSmoothedDistance(float distance) { m_smoothedDistance = distance; }
    const AEntrance* getFocus() const { return m_focus; }
    glm::vec2 getFocusLinePoint() const { return m_focusLinePoint; }
    glm::vec2 getFocusNormal() const { return m_focusNormal; }
    uint32_t getLevel() const { return m_level; }
    XKCameraMode getMode() const { return m_mode; }
    bool isSnapHeightPending() const { return m_snapHeight; }

protected:
    // Eye above the target (or the origin), view rectangle and eye terms, projection.
    void snap();
    // Copies the view rectangle at `viewDistance` and the eye terms from the camera.
    void captureView(float viewDistance);

    XKCamera* m_camera = nullptr;
    float m_distance = kCameraStartDistance;
    float m_fov = kCameraFov;
    float m_depthRange = kCameraStartDepthRange;
    glm::vec4 m_viewRect{0.0f};
    float m_viewDistance = 0.0f;
    glm::vec3 m_eye{0.0f};
    float m_tanHalfFovAspect = 0.0f;
    float m_tanHalfFov = 0.0f;
    AGameObject* m_target = nullptr; // not retained

    AWorldSegment* m_segment = nullptr; // not retained
    float m_smoothedDistance = kCameraStartDistance;
    const AEntrance* m_focus = nullptr;
    glm::vec2 m_focusLinePoint{0.0f};
    glm::vec2 m_focusNormal{0.0f};    // (-dy, dx)
    glm::vec2 m_focusDirection{0.0f}; // (dx, dy)
    glm::vec2 m_focusCentre{0.0f};
    float m_focusRadius = 0.0f;
    uint32_t m_level = 0;
    XKCameraMode m_mode = kCameraModeNormal;
    bool m_snapHeight = false;

    const int32_t* m_windowWidth;
    const int32_t* m_windowHeight;
};

// The world map's controller: no segment, focus or smoothing; every update snaps.
class XKMapCameraController : public XKCameraController {
public:
    void update(float dt) override;
    void snapToTarget(bool resetMode) override;
};
