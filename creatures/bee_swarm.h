// ABeeSwarm: a swarm of 25 to 29 bees flying as one flock from bush to bush. At each
// bush the swarm gathers for a moment and leaves pollen, and it destroys the bush as
// it leaves. Every quarter of a second it looks for prey nearby, chases what it finds
// and stings it (exposure, message 33) until the prey escapes or dies or the attack
// time runs out. The swarm's position is the mean of its bees' and its bounding radius
// follows their spread. It is a moving object of its own (not an animal) and ignores
// every message. Its scene-cache record keeps the body, the facing, the home point
// and the palette; a restored swarm makes new bees and rests.
//
// Bee speeds are distances per 1/60 s; every per-update rule is carried over to the
// update's length, so the swarm flies alike at any update rate.
#pragma once

#include "core/color.h"
#include "objects/moving_object.h"
#include "objects/object_classes.h"
#include "objects/state_machine.h"
#include "render/animation_cursor.h"

#include <glm/vec2.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class ASceneStringTable;
class XKColorTable;
class XKImageAnimation;
class XKRandom;

// [SECTION] Tunables

constexpr std::array<const char*, 4> kBeeAnimations = {
    "data/particles/bee/01", "data/particles/bee/04", "data/particles/bee/05", "data/particles/bee/06"};
constexpr const char* kBeeCruiseAnimation = "data/particles/bee/01b";
constexpr const char* kBeeStingAnimation = "data/particles/circular/03";
constexpr const char* kBeePollenAnimation = "data/particles/circular/05";

constexpr int32_t kBeeSwarmMinBees = 25;         // a swarm has min + (word mod variants) bees
constexpr int32_t kBeeSwarmBeeVariants = 5;
constexpr int32_t kBeeSwarmMaxBees = kBeeSwarmMinBees + kBeeSwarmBeeVariants - 1;
constexpr float kBeeSpawnRadiusMin = 1.0f;       // world units from the swarm, [min, max)
constexpr float kBeeSpawnRadiusMax = 100.0f;
constexpr float kBeeHeightMin = 50.0f;           // flying height above the ground, [min, max)
constexpr float kBeeHeightMax = 100.0f;
constexpr float kBeeScaleMin = 1.5f;             // drawing scale, [min, max)
constexpr float kBeeScaleMax = 2.0f;

constexpr float kBeeNeighbourRadius = 350.0f;    // flock neighbours lie this near, ahead
constexpr float kBeeFlockEpsilon = 1e-8f;        // shorter vectors are not scaled to unit length
constexpr float kBeeAlignmentWeight = 7.0f;
constexpr float kBeeSeparationWeight = 10.0f;
constexpr float kBeeCohesionWeight = 15.0f;
constexpr float kBeeCruisePull = 10.0f;          // the pull to the target point is at most this long
constexpr float kBeeHoverPullFactor = 1.5f;      // while visiting, the pull is this much stronger ...
constexpr float kBeeHoverPull = 20.0f;           // ... and at most this long

constexpr float kBeeCruiseTurnRate = 1.75f;      // ease rate of a bee's heading
constexpr float kBeeHoverSlowTurnRate = 0.1f;    // ... of a hovering bee at speed kBeeHoverSlowSpeed or below
constexpr float kBeeHoverSlowSpeed = 0.5f;
constexpr float kBeeCruiseTimerShare = 0.05f;    // of its timer a bee keeps when it starts cruising
constexpr float kBeeHoverTimerShare = 0.1f;      // ... when it starts hovering
constexpr float kBeeTimerMin = 1.0f;             // seconds until a bee picks its speed again, [min, max)
constexpr float kBeeTimerMax = 3.0f;
constexpr float kBeeCruiseSpeedMin = 6.5f;       // world units per 1/60 s, [min, max)
constexpr float kBeeCruiseSpeedMax = 15.0f;
constexpr float kBeeHoverSpeedMin = 0.1f;
constexpr float kBeeHoverSpeedMax = 0.2f;
constexpr float kBeeDartSpeed = 4.0f;            // a hovering bee's dart
constexpr uint32_t kBeeDartChanceOf = 101;       // a dart when word mod this < kBeeDartChance
constexpr uint32_t kBeeDartChance = 10;
constexpr float kBeeCruiseAnimRate = 0.25f;      // cruise animation speed: clamp(speed x rate, lo, hi) x scale
constexpr float kBeeCruiseAnimMin = 0.1f;
constexpr float kBeeCruiseAnimMax = 3.0f;
constexpr float kBeeCruiseAnimScale = 0.75f;

constexpr float kBeeSwarmHomeRadius = 800.0f;    // the bush nearest home is looked for this near
constexpr uint32_t kBeeSwarmHomeChanceOf = 101;  // the swarm heads home when word mod this < chance
constexpr uint32_t kBeeSwarmHomeChance = 2;
constexpr float kBeeSwarmNearBushMin = 90.0f;    // a next bush near the one visited, [min, max]
constexpr float kBeeSwarmNearBushMax = 350.0f;
constexpr float kBeeSwarmFarBushMin = 300.0f;    // ... else one farther away
constexpr float kBeeSwarmFarBushMax = 600.0f;
constexpr float kBeeSwarmBushSearch = 3000.0f;   // ... else the nearest within this
constexpr float kBeeSwarmArriveSq = 4900.0f;     // squared distance to the target at which a visit starts
constexpr float kBeeSwarmArriveSpread = 300.0f;  // ... while the bounding radius is below this
constexpr float kBeeSwarmVisitMin = 0.5f;        // seconds at a bush, [min, max)
constexpr float kBeeSwarmVisitMax = 1.0f;

constexpr float kBeeSwarmScanTime = 0.25f;       // seconds between looks for prey
constexpr float kBeeSwarmPreyRadius = 420.0f;
constexpr float kBeeSwarmAvatarRadius = 220.0f;  // the avatar is taken only this near
constexpr float kBeeSwarmAttackMin = 3.0f;       // seconds an attack lasts at most, [min, max)
constexpr float kBeeSwarmAttackMax = 5.0f;
constexpr float kBeeSwarmAttackScanDelay = 1.0f; // the scan timer while attacking
constexpr float kBeeSwarmStingSq = 50625.0f;     // 225 squared: prey this near is stung
constexpr float kBeeSwarmEscapeSq = 202500.0f;   // 450 squared: prey farther has escaped
constexpr float kBeeSwarmAvatarRestMin = 5.0f;   // seconds before the next scan after attacking the avatar
constexpr float kBeeSwarmAvatarRestMax = 6.0f;
constexpr float kBeeSwarmRestMin = 2.0f;         // ... after attacking anything else
constexpr float kBeeSwarmRestMax = 3.0f;
constexpr float kBeeSwarmStingExposure = 1.5f;   // exposure per second of stinging

constexpr float kBeeStingShare = 0.75f;          // of the way from the swarm to the prey
constexpr float kBeeStingOffset = 30.0f;         // world units in a random direction
constexpr float kBeeStingHeightMin = 80.0f;      // above the surface, [min, max)
constexpr float kBeeStingHeightMax = 90.0f;
constexpr float kBeeStingScaleMin = 0.2f;
constexpr float kBeeStingScaleMax = 0.4f;
constexpr float kBeeStingSpeedMin = 0.8f;
constexpr float kBeeStingSpeedMax = 1.0f;
constexpr int32_t kBeePollenParticles = 5;
constexpr float kBeePollenRadius = 40.0f;        // world units from the swarm, [0, this)
constexpr float kBeePollenHeightMin = 130.0f;    // above the swarm, [min, max)
constexpr float kBeePollenHeightMax = 165.0f;
constexpr float kBeePollenScaleMin = 0.56f;
constexpr float kBeePollenScaleMax = 0.70f;
constexpr float kBeePollenSpeedMin = 0.7f;
constexpr float kBeePollenSpeedMax = 0.9f;
constexpr float kBeeParticleLifetime = 1.0f;     // seconds

// The 68-byte record: the object head, then these fields (little-endian).
constexpr uint32_t kBeeSwarmRecordSize = 68;
constexpr size_t kBeeSwarmRecordFacing = 52;     // f32 radians
constexpr size_t kBeeSwarmRecordHomeX = 56;      // f32
constexpr size_t kBeeSwarmRecordHomeY = 60;      // f32
constexpr size_t kBeeSwarmRecordPalette = 64;    // u32 string index of the palette's name

// Message codes the swarm sends.
namespace BeeSwarmCode {
constexpr int32_t kDestroyBush = 2; // to the bush it leaves
} // namespace BeeSwarmCode

namespace BeeSwarmState {
constexpr const char* kRest = "rest";
constexpr const char* kPatrol = "patrol"; // registered, never entered
constexpr const char* kFlee = "flee";     // registered, never entered
constexpr const char* kAttack = "attack";
} // namespace BeeSwarmState

enum class ABeeMode : int32_t { kHover = 0, kCruise = 1 };

// One bee of a swarm.
struct ABee {
    glm::vec2 position{0.0f};
    float height = 0.0f;   // flying height above the ground
    float heading = 0.0f;  // direction of flight, radians
    float scale = 1.0f;    // drawing scale
    float speed = 0.0f;    // world units per 1/60 s
    float ground = 0.0f;   // surface height under the bee
    ABeeMode mode = ABeeMode::kHover;
    float timer = 0.0f;    // seconds until the speed is chosen again
    Color color = kColorWhite;
    XKAnimationCursor cursor; // on one of the swarm's image animations
};

class ABeeSwarm : public AMovingObject {
public:
    static constexpr int32_t kClassId = kClassIdABeeSwarm;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ABeeSwarm();
    // Gives back the animations, the palette, the bush and the prey.
    ~ABeeSwarm() override;

    // [SECTION] Root operations

    // Every bee's current frame, in its colour, at its height above the ground.
    void draw() override;
    // The same frames in white into the shadow pass.
    void drawShadow() override;
    // A swarm ignores every message.
    void onMessage(int32_t /*code*/) override {}
    // The object set-up, the creature flag, the type id, the palette named by the
    // descriptor's "colors", the home point, then init.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // The state, then every bee (cruising or hovering towards the target point with
    // its flock), then the swarm's position, height and bounding radius from its bees.
    void update(float dt) override;

    // [SECTION] Record

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // Body, flags, base, facing, home point and palette, then init. False (logged)
    // for a short record or a refused body; a damaged field reads as its default.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // [SECTION] Operations

    // The animations, 25 to 29 new bees around the swarm, "rest", the timers cleared,
    // the next bush to be chosen and the target on the swarm.
    void init();
    // The flock vector of bee `index`: alignment, separation and cohesion with the
    // bees ahead of it within 350; zero without neighbours.
    glm::vec2 flockVector(size_t index) const;
    void cruise(ABee& bee, glm::vec2 steering, float dt);
    void hover(ABee& bee, glm::vec2 steering, float dt);

    // [SECTION] States

    void stateRest(float dt);
    void statePatrol(float dt);
    void stateFlee(float dt);
    void stateAttack(float dt);

    std::span<const ABee> bees() const { return m_bees; }
    AGameObject* currentBush() const { return m_bush; }
    AGameObject* prey() const { return m_prey; }

    // [SECTION] Fields

    glm::vec2 m_home{0.0f};                         // where the swarm was placed
    XKColorTable* m_palette = nullptr;              // counted reference, from the descriptor's "colors"
    std::array<XKImageAnimation*, 4> m_beeAnims{};  // counted references
    XKImageAnimation* m_cruiseAnim = nullptr;       // counted reference
    XKImageAnimation* m_stingAnim = nullptr;        // counted reference
    XKImageAnimation* m_pollenAnim = nullptr;       // counted reference
    std::vector<ABee> m_bees;                       // at most kBeeSwarmMaxBees, never reallocated
    AStateMachine m_states;
    glm::vec2 m_target{0.0f};                       // where the bees fly
    float m_timer = 0.0f;                           // seconds: the visit, or the attack
    float m_scanTimer = 0.0f;                       // seconds until the next look for prey
    bool m_chooseNext = true;                       // the next bush is to be chosen
    bool m_visiting = true;                         // the swarm stays at its bush

private:
    // The next bush (or home), the previous one left with its pollen and destroyed.
    void chooseNextBush();
    // The nearest prey within reach, or null.
    AGameObject* findPrey() const;
    void startAttack(AGameObject* prey);
    void endAttack();
    void sting(float dt);
    void emitPollen(AGameObject& bush);
    // Sends the bush message 2 with the swarm as the sender.
    void destroyBush(AGameObject& bush);
    void releaseHeld(AGameObject*& object);
    void releaseResources();
    // The segment's generator, or the global one without a segment.
    XKRandom& setupRandom() const;
    // A random one of the four bee animations (drawn from the segment's generator).
    const XKImageAnimation* randomBeeAnimation() const;
    // The first colour of a random palette row; white without a palette or scheme.
    Color randomBeeColor() const;
    // Position, height, bounding radius and box from the bees; re-filed.
    void placeFromBees();

    AGameObject* m_bush = nullptr; // counted: the bush flown to or visited
    AGameObject* m_prey = nullptr; // counted: the object under attack
};
