// ASceneEffectsHost: what the objects of a scene ask of the engine around them, which
// lies above their layer: the sun angle, the post-effect parameters of the frame
// render and the game camera. The avatar grades the picture when it is harmed or
// arrives through a portal and sets the camera's mode when it sits or rides; the
// special scenery (gates, spheres, pyramids, the change object, the death hole) turns
// the sun, grades and blurs the picture and snaps the camera after a teleport. The
// engine root installs the one host that forwards to itself; a test installs a
// recording one. Without a host the objects act as usual and only these looks are
// skipped.
#pragma once

#include "core/color.h"
#include "core/service.h"

#include <cstdint>

class ASceneEffectsHost : public XKService<ASceneEffectsHost> {
public:
    virtual ~ASceneEffectsHost() = default;

    virtual float getSunAngle() const = 0;
    // Wraps into -pi..pi and points the light along it.
    virtual void setSunAngle(float radians) = 0;
    // HSV grade on with the hue angle (radians), saturation and value factors.
    virtual void setHsvGrade(float hueAngle, float saturation, float value) = 0;
    // Hue blend on toward the colour by the amount, with saturation and value factors.
    virtual void setHueBlend(const Color& color, float amount, float saturation, float value) = 0;
    // Blends a blurred copy over the picture by the amount, 0..1.
    virtual void setBlurAmount(float amount) = 0;
    // Both switches off, hue 0, saturation and value 1, colour white, amounts 0.
    virtual void resetPostEffects() = 0;
    // The camera jumps to the avatar at once (after a teleport).
    virtual void snapCameraToAvatar() = 0;
    // The game camera's mode (XKCameraMode: 0 normal, 1 seated, 2 riding).
    virtual void setCameraMode(int32_t mode) = 0;
};
