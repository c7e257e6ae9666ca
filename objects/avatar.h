// AAvatar: the player's figure, made once by the engine root and kept for the whole
// run. So far only what the engine, the camera and the audio manager need of it:
// the object itself and its own set-up of the body; movement, states, drawing and
// the message protocol grow here with the object framework.
#pragma once

#include "objects/game_object.h"
#include "render/animation_cursor.h"

#include <glm/vec2.hpp>

#include <cstdint>

constexpr float kAvatarBodyRadius = 23.0f;   // world units
constexpr float kAvatarBodyHeight = 120.0f;  // world units
constexpr float kAvatarBoundingRadius = 50.0f;

// States the scene entries put the avatar in (AAvatar::setState).
constexpr int32_t kAvatarStateArrival = 6;        // the arrival walk, m_arrivalDuration long
constexpr int32_t kAvatarStateSphereArrival = 10; // coming out of a sphere

class AAvatar : public AGameObject {
public:
    AAvatar() = default;
    ~AAvatar() override = default;

    // The avatar's own set-up (it has no descriptor): at the origin with its body.
    virtual void setup();
    using AGameObject::setup;

    // The state machine's entry points that the scene entries use; the states
    // themselves grow with the avatar. setState records the state and its flag.
    virtual void setState(int32_t state, int32_t flag);
    // Back to the idle state (0) without a flag.
    virtual void resetState();
    // setState(kAvatarStateSphereArrival, 0).
    virtual void resetToState10();

    float m_facingAngle = 0.0f;    // radians, where the figure looks
    float m_movementAngle = 0.0f;  // radians, where it walks
    float m_arrivalDuration = 0.0f; // seconds of the arrival walk
    XKAnimationCursor m_cursor;    // the figure's current animation
    glm::vec2 m_windVelocity{0.0f}; // world units per second the wind adds this frame
    bool m_lightWind = false;      // the push may be resisted (light and medium wind)
    int32_t m_state = 0;
    int32_t m_stateFlag = 0;
};
