// The sprite particles of a water area: ripples, rings that the avatar, the
// creatures and the water lilies start where they touch the water and that grow,
// break into twelve arcs and fade; and shore waves, strips laid along the area's
// wave splines that keep changing their fading animation. Both live in fixed-size
// particle sets (no allocation after init). Random draws come from the calling
// thread's global generator.
#pragma once

#include "render/animation_cursor.h"
#include "segment/sprite_particle_set.h"

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <vector>

class AWorldSegment;
class XKImageAnimation;

constexpr int32_t kRippleCapacity = 128;       // ripples per water area
constexpr int32_t kRippleArcCount = 12;        // 30-degree arcs of a ring
constexpr int32_t kRippleAnimationCount = 7;   // arc animations 0-4 ripple, 5-6 fade-out
constexpr uint8_t kRippleArcFadeFirst = 5;     // arc states from here on are fade-outs
constexpr uint8_t kRippleArcGone = 7;
constexpr float kRippleStartRadius = 3.0f;     // world units
constexpr float kRippleSpeedDecay = 0.9875f;   // per update, not per second
constexpr float kRippleMaxRadius = 300.0f;     // beyond it arcs only fade
constexpr float kRippleMinSpeed = 50.0f;       // units per second; at or below it arcs only fade
constexpr float kRippleWidth = 0.4f;
constexpr float kRingFindDistance = 25.0f;     // findRingAt: units off the ring
constexpr float kRingTouchDistance = 30.0f;    // isOnRing: units off the ring
constexpr int32_t kRippleKindCreature = 0;
constexpr int32_t kRippleKindLily = 666;       // ignored by isOnRing

// Ripple colour columns of the water colour view, rows 0-3.
constexpr int32_t kRippleColorColumn = 6;
constexpr int32_t kRippleBlendColumn = 7;

struct ARippleParticle {
    XKAnimationCursor cursor;            // timing of the ring; always arc animation 0
    std::array<uint8_t, kRippleArcCount> arcs{}; // arc animation per arc, kRippleArcGone when gone
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float speed = 0.0f;     // radius growth per second
    float radius = 0.0f;
    float angle = 0.0f;     // rotation of the arc pattern, radians
    float animSpeed = 1.0f; // factor on the animation time
    float width = kRippleWidth;
    uint32_t color = 0;     // RGBA, red lowest
    int32_t kind = kRippleKindCreature;
};

constexpr int32_t kShoreWavePoints = 32;

struct AShoreWavePoint {
    float x = 0.0f;
    float y = 0.0f;
    float nx = 0.0f;
    float ny = 0.0f;
};

struct AShoreWaveParticle {
    XKAnimationCursor cursor; // one of the area's fader animations
    std::array<AShoreWavePoint, kShoreWavePoints> points{};
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    float speed = 1.0f;
    float width = 1.0f;
    float z = 0.0f;
    uint32_t colorRow = 0; // 0..3
};

// The ripples of one water area, with the owner (for the colour table) and the
// seven arc animations.
class ARippleSet : public ASpriteParticleSet<ARippleParticle> {
public:
    ARippleSet() = default;
    ~ARippleSet() override;

    // Owner, kRippleCapacity particles and the seven animations (missing ones stay null).
    void initRipples(AWorldSegment* segment);
    // Gives the animations back, forgets the owner and frees the particles.
    void releaseRipples();
    // Starts a ripple; nothing when no particle is free. blend > 0 moves the colour
    // toward the blend column in YIQ space.
    void spawnRipple(glm::vec2 point, float z, int32_t kind, float blend);
    void spawnSmallRipple(glm::vec2 point, float z);
    // The first live ripple whose ring passes strictly within kRingFindDistance.
    ARippleParticle* findRingAt(glm::vec2 point);
    // Whether a live ripple that is not a lily's passes strictly within kRingTouchDistance.
    bool isOnRing(glm::vec2 point) const;
    void updateRipples(float dt);
    void drawRipples() const;

    // The animations, for tests and for the owner's drawing (null when missing).
    const std::array<XKImageAnimation*, kRippleAnimationCount>& animations() const { return m_animations; }
    // Replaces an animation (tests hand in their own); the set does not retain it.
    void setAnimationForTest(int32_t index, XKImageAnimation* animation);

private:
    void startRipple(ARippleParticle& ripple, glm::vec2 point, float z);
    uint32_t colorAt(int32_t column, uint32_t row) const;

    AWorldSegment* m_owner = nullptr;
    std::array<XKImageAnimation*, kRippleAnimationCount> m_animations{};
    bool m_ownsAnimations = false;
};

using AShoreWaveSet = ASpriteParticleSet<AShoreWaveParticle>;
