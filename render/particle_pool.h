// AParticlePool: a fixed pool of short-lived sprite particles that game objects spawn,
// update and draw. Each particle plays an image animation at its position, angle,
// scale and depth key and is queued into the sprite batch as one quad per frame.
// Memory is allocated by reset() alone: spawning and dying move pointers between the
// free stack and the active list, and particle records never move while live.
#pragma once

#include "render/animation_cursor.h"

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>

class XKFramedAnimation;

// Particle flag bits.
constexpr uint32_t kParticleAnimLifetime = 0x1;   // dies when its animation has finished
constexpr uint32_t kParticleAccelerate = 0x2;     // vz grows by kParticleAcceleration per second
constexpr uint32_t kParticleMove = 0x4;           // x, y and depth advance by vx, vy and vz
constexpr uint32_t kParticleDamp = 0x8;           // velocities x kParticleDamping per update
constexpr uint32_t kParticleMirror = 0x20;        // drawn mirrored by the draws that honour it
constexpr uint32_t kParticleGrow = 0x40;          // scale grows by vz per second
constexpr uint32_t kParticleCastsShadow = 0x10000; // drawn by the shadow draws

constexpr float kParticleAcceleration = 10.0f; // depth units per second, per second
constexpr float kParticleDamping = 0.97f;      // per update call, not per second
constexpr int32_t kParticleLateStartFrame = 16; // spawnAnimation starts here on longer animations
constexpr float kParticleRaisedDepth = 125.0f;  // depth key of spawnAnimationRaised
constexpr float kParticleRingInnerRadius = 50.0f; // spawnInRing's minimum distance, units
constexpr float kParticleRingMinSpeed = 10.0f;    // spawnInRing's speed range, units per second
constexpr float kParticleRingSpeedSpread = 40.0f;
constexpr float kParticleRingLifetime = 2.5f;     // seconds
constexpr float kParticleShortLifetime = 0.3f;    // seconds (only "above 0" matters with kParticleAnimLifetime)

struct AParticle {
    uint32_t flags = 0;
    float x = 0.0f;      // world units, or relative to the origin of the offset draws
    float y = 0.0f;
    float angle = 0.0f;  // radians
    float scale = 1.0f;
    float depth = 0.0f;  // depth key handed to the sprite batch
    float vx = 0.0f;     // units per second; with vy and vz the face normal of the lit draw
    float vy = 0.0f;
    float vz = 0.0f;     // depth per second; growth rate under kParticleGrow
    float lifetime = 0.0f; // seconds left
    float speed = 1.0f;  // factor on dt for the animation
    uint32_t color = 0;  // packed RGBA, red in the lowest byte
    XKAnimationCursor cursor;
};

class AParticlePool {
public:
    AParticlePool() = default;
    virtual ~AParticlePool();
    AParticlePool(const AParticlePool&) = delete;
    AParticlePool& operator=(const AParticlePool&) = delete;

    // Drops every particle and makes room for `capacity` (the only allocation).
    void reset(int32_t capacity);
    void update(float dt);
    // Overwrites the index-th live particle's placement; index must be below activeCount.
    void setParticleTransform(int32_t index, glm::vec2 position, float depth, float angle);
    void setScaleAll(float scale);

    // Spawns. Every one takes the top of the free stack; a full pool ignores the
    // spawn (random draws documented as made first are still consumed). The
    // animation (not retained) must have at least one frame and outlive the particle.
    void spawn(uint32_t flags, glm::vec2 position, float depth, float angle, float scale, float speed, uint32_t color,
               const XKFramedAnimation* animation);
    void spawnWithVelocity(uint32_t flags, glm::vec2 position, float depth, float angle, float scale,
                           glm::vec2 velocity, float vz, float lifetime, float speed, uint32_t color,
                           const XKFramedAnimation* animation);
    void spawnAnimation(glm::vec2 position, float depth, float angle, float scale, float speed, uint32_t color,
                        const XKFramedAnimation* animation);
    void spawnAnimationAt(glm::vec2 position, float depth, float angle, float scale, uint32_t color,
                          const XKFramedAnimation* animation);
    void spawnAnimationRaised(const XKFramedAnimation* animation, glm::vec2 position, float angle, uint32_t color,
                              float scale, float speed);
    void spawnAnimationInCircle(const XKFramedAnimation* animation, glm::vec2 centre, float depth, uint32_t color,
                                float minRadius, float maxRadius, float scale, float speed);
    void spawnAnimationRandomMirror(const XKFramedAnimation* animation, glm::vec2 position, float depth,
                                    uint32_t color, float scale, float speed);
    void spawnAnimationNoShadow(const XKFramedAnimation* animation, glm::vec2 position, float depth, uint32_t color,
                                float scale, float speed);
    void spawnInRing(glm::vec3 centre, float maxRadius, float minScale, float maxScale,
                     const XKFramedAnimation* animation, uint32_t color);

    // Draws: one quad per live particle in active-list order. Rectangles are
    // (min x, min y, max x, max y).
    void draw() const;
    void drawInRect(const glm::vec4& rect) const;
    void drawWithColor(uint32_t color) const;
    void drawOffset(glm::vec2 origin, float depthOffset) const;
    void drawRotated(glm::vec2 origin, float depthOffset, float angle) const;
    // Each particle is a face whose normal is (vx, vy, vz), lit by a directional light.
    void drawLitRotated(uint32_t color, glm::vec2 origin, float depthOffset, float angle,
                        const glm::mat3& normalMatrix, const glm::mat4& view, const glm::vec3& lightDirection,
                        const glm::vec3& ambient, const glm::vec3& diffuse) const;
    void drawShadows() const;
    void drawShadowsInRect(const glm::vec4& rect) const;
    void drawShadowsOffset(glm::vec2 origin, float depthOffset) const;
    void drawShadowsRotated(glm::vec2 origin, float depthOffset, float angle) const;

    // The colour the lit draw gives a face (exposed for its callers' checks).
    static uint32_t litColor(uint32_t color, float intensity, const glm::vec3& ambient, const glm::vec3& diffuse);

    int32_t getActiveCount() const { return m_activeCount; }
    int32_t getFreeCount() const { return m_freeCount; }
    int32_t getCapacity() const { return m_capacity; }
    // The index-th live particle in drawing order.
    AParticle& getActive(int32_t index) const { return *m_active[index]; }

private:
    // The top of the free stack moved to the end of the active list, or null.
    AParticle* take();
    static void start(AParticle& p, const XKFramedAnimation* animation);

    std::unique_ptr<AParticle[]> m_particles;
    std::unique_ptr<AParticle*[]> m_active; // first m_activeCount are live
    std::unique_ptr<AParticle*[]> m_free;   // first m_freeCount are free; the top is the last
    int32_t m_activeCount = 0;
    int32_t m_freeCount = 0;
    int32_t m_capacity = 0;
};
