// Wind of a world segment: drifting streaks (AWindParticles) and wind emitters
// (AWindEmitter), rectangles of the level's wind areas with their own direction,
// strength and gust pattern that push the avatar and the plants under them and ask
// the audio manager for the wind sound. The segment owns one ambient particle set
// spawned around the camera and its emitters; each emitter owns its particle set.
#pragma once

#include "render/animation_cursor.h"
#include "segment/sprite_particle_set.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

class AQuadTreeItem;
class AWorldSegment;
class XKImageAnimation;

// Strength kinds of a wind (AWindEmitter "ws"); values outside are clamped in.
constexpr int32_t kWindLight = 0;
constexpr int32_t kWindMedium = 1;
constexpr int32_t kWindStrong = 2;
constexpr int32_t kWindKindCount = 3;
constexpr int32_t kWindGustPatternCount = 5; // patterns 1..5; any other keeps an emitter active

// The constants of the wind by strength kind.
struct AWindKindConstants {
    float fadeOutRate;       // per second, on the largest size
    float fadeInRate;
    float particleSpeed;     // world units per second
    float animationRate;     // factor on the animation time
    float spawnRate;         // particles per square unit per second
    float largestPlantPush;  // plant impulses are drawn between kWindSmallestPlantPush and this
    float avatarPush;        // world units per second added to the avatar's wind velocity
};
inline constexpr AWindKindConstants kWindTable[kWindKindCount] = {
    {1.0f, 2.0f, 300.0f, 0.5f, 0.000007f, 750.0f, 300.0f},
    {1.25f, 2.5f, 600.0f, 0.8f, 0.000009f, 5500.0f, 4200.0f},
    {1.5f, 3.0f, 2000.0f, 1.2f, 0.000025f, 3200.0f, 5000.0f},
};
// Calm and active phases (seconds) of the gust patterns 1..5.
inline constexpr float kWindCalmPhase[kWindGustPatternCount] = {1.5f, 2.0f, 4.0f, 5.0f, 6.0f};
inline constexpr float kWindActivePhase[kWindGustPatternCount] = {1.0f, 7.0f, 7.0f, 5.0f, 6.0f};

constexpr float kWindSmallestPlantPush = 100.0f;
constexpr float kWindPlantAngleSpread = 0.22f;   // radians either side of the emitter's angle
constexpr float kWindBorderFade = 500.0f;        // world units inside a rectangle over which the push grows
constexpr float kWindSoundReach = 500.0f;        // world units around an emitter where its sound is asked for
constexpr float kWindGustTravel = 1200.0f;       // world units a gust particle can cross inside its emitter
constexpr int32_t kWindEmitterMinBudget = 512;   // particles
constexpr int32_t kWindEmitterMaxBudget = 2048;
constexpr float kWindEmitterBudgetPerUnit = 0.002f; // particles per square unit
constexpr int32_t kAmbientWindBudget = 512;       // particles of the segment's own set
constexpr int32_t kWindAnimationCount = 3;        // "data/particles/wind/01" .. "03"

// States of a wind particle.
constexpr int32_t kWindParticleGrowing = 0;
constexpr int32_t kWindParticleHolding = 1;
constexpr int32_t kWindParticleShrinking = 2;

struct AWindParticle {
    XKAnimationCursor cursor;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float angle = 0.0f;          // radians
    float size = 0.0f;           // 0 up to maxSize
    float maxSize = 0.0f;
    float elapsed = 0.0f;        // seconds in the current state
    float speedFactor = 1.0f;    // scales time for animation, movement and fading
    float holdTime = 0.0f;       // seconds
    int32_t state = kWindParticleGrowing;
    float speedMultiplier = 1.0f;
    float pushTimer = 0.0f;      // seconds to the next plant push
    uint32_t color = 0;          // RGBA, red in the lowest byte
};

class AWindParticles {
public:
    AWindParticles() = default;
    // Gives the animations back.
    ~AWindParticles();
    AWindParticles(const AWindParticles&) = delete;
    AWindParticles& operator=(const AWindParticles&) = delete;

    // Zeroes the rectangle and the kind, loads the three animations (when the
    // resource manager runs) and makes `budget` free particles.
    void init(int32_t budget);
    // Take the particle on top of the free stack and set it up; nothing when none
    // is free. The draws come from the global generator of the calling thread.
    void spawnAmbient(glm::vec2 point, float angle, AWorldSegment& segment);
    void spawnGust(glm::vec2 point, float angle, bool strong, AWorldSegment& segment);
    // Moves, animates, fades and retires the live particles; with pushPlants they
    // push the plants they pass over inside the camera's view.
    void update(float dt, AWorldSegment& segment, bool pushPlants);
    // Queues the live particles inside the rectangle (min x, min y, max x, max y;
    // bounds included) into the sprite batch.
    void draw(const glm::vec4& rect) const;
    // Every particle back to the free stack.
    void clearActive() { m_pool.releaseAll(); }

    int32_t getLiveCount() const { return m_pool.getLiveCount(); }
    const AWindParticle& live(int32_t index) const { return m_pool.live(index); }

    glm::vec4 m_rect{0.0f}; // an emitter's rectangle; zero for the segment's own set
    int32_t m_kind = kWindLight;

private:
    void pickAnimation(AWindParticle& particle, uint32_t word) const;

    ASpriteParticleSet<AWindParticle> m_pool;
    XKImageAnimation* m_animations[kWindAnimationCount] = {}; // retained; null when not loaded
};

// The description of an emitter, as the scene cache stores it (seven 32-bit words).
struct AWindEmitterDesc {
    float centreX = 0.0f;
    float centreY = 0.0f;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float angle = 0.0f;      // radians
    int32_t strength = 0;    // kWindLight .. kWindStrong as the level gave it
    int32_t gustPattern = 0; // 1..5, anything else: always active
};
static_assert(sizeof(AWindEmitterDesc) == 28, "an emitter is stored as seven words");

constexpr int32_t kWindPhaseActive = 0;
constexpr int32_t kWindPhaseCalm = 1;

class AWindEmitter {
public:
    explicit AWindEmitter(const AWindEmitterDesc& desc);
    AWindEmitter(const AWindEmitter&) = delete;
    AWindEmitter& operator=(const AWindEmitter&) = delete;

    // Takes the segment as owner and sizes the particle set by the rectangle's area.
    void init(AWorldSegment* segment);
    void update(float dt);
    // One gust particle where it can still cross kWindGustTravel units of the
    // rectangle; the start point comes from the segment's generator (y, then x).
    void spawnParticle(bool strong);
    void draw(const glm::vec4& rect) const { m_particles.draw(rect); }

    // The strength kind clamped into the wind table.
    int32_t getKind() const;

    AWindEmitterDesc m_desc;
    glm::vec4 m_rect{0.0f};     // centre +- half size
    float m_angle = 0.0f;       // the angle in use
    AWindParticles m_particles;
    float m_spawnRemainder = 0.0f;
    float m_phaseTimer = 0.0f;
    int32_t m_phase = kWindPhaseActive;
    AWorldSegment* m_owner = nullptr;

private:
    std::vector<AQuadTreeItem*> m_plants; // reused by the plant pushes
};
