// AAvatar: the player's figure, made once by the engine root and kept for the whole
// run. So far only what the engine, the camera and the audio manager need of it:
// the object itself and its own set-up of the body; movement, states, drawing and
// the message protocol grow here with the object framework.
#pragma once

#include "objects/game_object.h"

constexpr float kAvatarBodyRadius = 23.0f;   // world units
constexpr float kAvatarBodyHeight = 120.0f;  // world units
constexpr float kAvatarBoundingRadius = 50.0f;

class AAvatar : public AGameObject {
public:
    AAvatar() = default;
    ~AAvatar() override = default;

    // The avatar's own set-up (it has no descriptor): at the origin with its body.
    virtual void setup();
    using AGameObject::setup;
};
