// AAvatarHost: what the avatar asks of the engine around it: the screen grade of
// the post-effect chain (harm, the portal arrival) and the game camera's mode
// (seated, riding). The engine root installs the one host that forwards to its post
// chain and camera controller; a test installs its own. Without a host the avatar
// moves and acts the same and only these looks are skipped.
#pragma once

#include "core/service.h"

#include <cstdint>

class AAvatarHost : public XKService<AAvatarHost> {
public:
    virtual ~AAvatarHost() = default;

    // The HSV grade of the whole picture: hue angle (radians), saturation and value factors.
    virtual void setHsvGrade(float hueAngle, float saturation, float value) = 0;
    // The post chain's parameters back to neutral.
    virtual void resetPostParams() = 0;
    // How much of the previous picture is blended in, 0..1.
    virtual void setPostBlendAmount(float amount) = 0;
    // The game camera's mode (XKCameraMode: 0 normal, 1 seated, 2 riding).
    virtual void setCameraMode(int32_t mode) = 0;
};
