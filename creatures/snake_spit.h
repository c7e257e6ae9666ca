// ASnakeSpit: the spit a snake shoots. It flies over the ground at a random speed,
// speeding up for its first 4 s, leaves trail and vapour particles of its own,
// bounces back from steep steps and soft objects, splits into sideways copies after
// half a second (a fan that stops after six generations) and raises the exposure
// of every animal it touches until the animal dies. After its flight it splashes,
// waits until its particles have faded and removes itself. Spits are never saved.
//
// The spit's body is never drawn: only its particles are. All of it runs on the main
// thread; the snake's spare spit is made (and never added to a segment) wherever the
// snake is set up.
#pragma once

#include "core/color.h"
#include "objects/moving_object.h"
#include "objects/object_classes.h"
#include "render/particle_pool.h"

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <vector>

class XKImageAnimation;

// [SECTION] Tunables

constexpr const char* kSpitSplashEffect = "data/particles/snake/splash";
constexpr const char* kSpitSparkEffect = "data/particles/circular/03";
constexpr std::array<const char*, 3> kSpitTrailEffects = {"data/particles/snake/trail/01",
    "data/particles/snake/trail/02", "data/particles/snake/trail/03"};
constexpr std::array<const char*, 3> kSpitVaporizeEffects = {"data/particles/vaporizebig/01",
    "data/particles/vaporizebig/04", "data/particles/vaporizebig/05"};

constexpr int32_t kSpitParticles = 64;        // the spit's own pool
constexpr float kSpitStepHeight = 30.0f;
constexpr float kSpitBoundingRadius = 1.0f;   // before set-up
constexpr float kSpitSpeedFactorBase = 0.9f;  // base + [0, spread): on the velocity and the flight's length
constexpr float kSpitSpeedFactorSpread = 0.2f;
constexpr float kSpitStartVaporize = 1.0f;

constexpr int32_t kSpitTrailPoints = 4;       // recorded positions, oldest first
constexpr int32_t kSpitHitPoints = 3;         // the oldest ones hit
constexpr float kSpitTrailInterval = 0.07f;   // seconds between trail records
constexpr float kSpitStepLimit = 90.0f;       // a surface step of more than this turns the spit back
constexpr float kSpitBounceTime = 0.05f;      // seconds the flight pauses after a bounce
constexpr float kSpitAccelerateUntil = 4.0f;  // seconds of age
constexpr float kSpitAcceleration = 40.0f;    // units per second, per second
constexpr float kSpitCollideSpeed = 950.0f;
constexpr float kSpitSplitAge = 0.5f;         // seconds before the first split
constexpr int32_t kSpitMaxSplits = 6;         // generations of a fan
constexpr int32_t kSpitMaxFan = 1 << kSpitMaxSplits; // spits of one fan at most, the first included
constexpr float kSpitSplitInterval = 0.02f;   // seconds between splits
constexpr float kSpitSplitDelayMin = -0.01f;  // a split's own timer starts in [min, 0)
constexpr float kSpitFlightPerFactor = 5.0f;  // seconds of flight x the speed factor
constexpr float kSpitTrailOdds = 40.0f;       // percent per 1/60 s: a trail particle
constexpr float kSpitTrailSpread = 8.0f;      // units around the spit
constexpr float kSpitTrailDepthSpread = 5.0f; // either way
constexpr float kSpitTrailSizeMin = 1.0f;     // size and animation speed, [min, max)
constexpr float kSpitTrailSizeMax = 1.5f;
constexpr float kSpitVaporizeRate = 15.0f;    // accumulator per second
constexpr float kSpitVaporizeLead = 2.0f;     // seconds of velocity ahead
constexpr float kSpitVaporizeSpread = 2.0f;
constexpr float kSpitVaporizeDepth = 15.0f;   // [0, this) above z
constexpr float kSpitVaporizeSizeMin = 0.35f;
constexpr float kSpitVaporizeSizeMax = 0.65f;
constexpr float kSpitVaporizeSpeedMin = 8.0f;
constexpr float kSpitVaporizeSpeedMax = 8.35f;
constexpr float kSpitLifetime = 14.0f;        // seconds of age after which a finished spit goes
constexpr float kSpitSoftAge = 0.35f;         // younger spits pass soft objects without harm
constexpr float kSpitHitSpeed = 500.0f;
constexpr float kSpitExposureRate = 10.0f;    // exposure per second of contact
constexpr float kSpitSparkSpread = 30.0f;
constexpr float kSpitSparkDepthMin = 80.0f;
constexpr float kSpitSparkDepthMax = 90.0f;
constexpr float kSpitSparkSizeMin = 0.2f;
constexpr float kSpitSparkSizeMax = 0.4f;
constexpr float kSpitSparkSpeedMin = 0.8f;
constexpr float kSpitSparkSpeedMax = 1.0f;
constexpr float kSpitSplashAngleSpread = 0.1f; // either way about -pi/2
constexpr float kSpitSplashGrowth = 0.25f;

// Message codes the spit sends.
namespace SpitCode {
constexpr int32_t kDestroyed = 2; // to a soft object it flies into
} // namespace SpitCode

class ASnakeSpit : public AMovingObject {
public:
    static constexpr int32_t kClassId = kClassIdASnakeSpit;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ASnakeSpit();
    // Gives back its effects; the particle pool goes with the spit.
    ~ASnakeSpit() override;

    // [SECTION] Root operations

    // Its particles (the body is never drawn).
    void draw() override;
    void drawShadow() override;
    // The root set-up, never saved, the effects, white, no velocity, a speed factor
    // in [0.9, 1.1), the trail at the position and an empty pool of 64 particles.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // The flight, then the particles alone, then removal.
    void update(float dt) override;
    // A movable body it touches is hit; the spit never passes through.
    bool canPassMovable(AGameObject* other, float dt) override;
    // A soft object it reaches after its first 0.35 s is destroyed and the spit
    // bounces back; first-pass objects stop it without harm.
    bool canPassSoft(AGameObject* other, float dt) override;

    // [SECTION] Operations

    void setVelocity(float angle, float speed);
    void resetTrail();
    // Exposure to the animal (snakes and spits are never hit), a spark between them;
    // a hit that leaves the animal inactive ends the flight.
    void hitAnimal(AGameObject* animal, float dt);
    // Every animal within the collision radius of each of the three oldest trail points.
    void scanHits(float dt);
    // A copy flying with velocity v, queued into the segment.
    void spawnSplit(glm::vec2 velocity);
    void emitSplash();
    void emitHitSpark(glm::vec2 point);
    // Its own and its copies' share of a fan: how many spits it can still give rise
    // to, itself included (2 to the power of the splits left).
    int32_t fanCapacity() const;

    // [SECTION] Fields

    AParticlePool m_particles;
    XKImageAnimation* m_splashEffect = nullptr;     // counted reference
    XKImageAnimation* m_sparkEffect = nullptr;      // counted reference
    std::vector<XKImageAnimation*> m_trailEffects;  // counted references
    std::vector<XKImageAnimation*> m_vaporizeEffects; // counted references
    Color m_color = kColorWhite;                    // of its particles
    glm::vec2 m_velocity{0.0f};                     // units per second
    float m_climb = 0.0f;                           // vertical speed for one flight step
    std::array<glm::vec2, kSpitTrailPoints> m_trail{}; // oldest first
    float m_trailTime = 0.0f;
    float m_age = 0.0f;                             // seconds of flight; copied into splits
    float m_vaporizeTime = 0.0f;
    float m_bounceTime = 0.0f;                      // the flight pauses after a bounce
    float m_speedFactor = 1.0f;
    float m_splitTime = 0.0f;
    int32_t m_splitCount = 0;                       // splits made by it and its forebears
    bool m_done = false;                            // only the particles remain

private:
    void flightStep(float dt);
    void emitFlightParticles(float dt);
    void removeFromSegment();

    std::vector<AGameObject*> m_hits;               // reused by every hit scan
};
