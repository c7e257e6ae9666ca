// AAnimal: the common base of the animals that walk and swim (cat, deer, fish, rabbit,
// rabbit boss, sheep, snake, turtle, wolf, wolf boss). It adds to the moving object
// what they share: a named-state machine with the shared states "freeze", "die" and
// "dead", a current animation drawn as a body bent at the neck (with its shadow), a
// palette row of the segment's colour scheme, the freeze and vaporize effects,
// obstacle avoidance blended with one primary steering behaviour, and one movement
// chain: turn, move, follow the ground or the water, refuse steps onto ground of a
// very different height, collide. It also answers the shared messages (die, exposure,
// freeze, transform), removes itself with its second body, finds threats and builds
// flee routes over the voronoi cells, and writes and reads the 72-byte head of every
// animal's scene-cache record.
//
// A species derives from it, owns its animations, cursor and state machine, points
// m_animation, m_cursor and m_stateMachine at them and registers its states with the
// shared ones (addSharedStates). All of it runs on the main thread, except set-up and
// the record reader, which run on the world loader thread while a scene is built.
//
// Index of the implementation files:
//   animal.cpp          [SECTION] construction, set-up, palette, effects, record head, drawing
//   animal_movement.cpp [SECTION] steering, turning, moving, ground and water, height check, collision
//   animal_states.cpp   [SECTION] shared messages and states, transform, removal, threats and flight
#pragma once

#include "core/color.h"
#include "creatures/animal_record.h"
#include "objects/moving_object.h"
#include "objects/shadowed_animation.h"
#include "objects/steering.h"
#include "render/animation_cursor.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class AAnimalProxy;
class AGameObjectDesc;
class AStateCallback;
class AStateMachine;
class ASceneStringTable;
class AVoronoiCell;
class XKColorTable;
class XKImageAnimation;

// [SECTION] Tunables

constexpr const char* kAnimalFreezeEffect = "data/particles/circular/08";
constexpr const char* kAnimalVaporizeEffect = "data/particles/vaporize/06";

constexpr float kAnimalDefaultTurnRate = 1.0f;        // ease rate of turning
constexpr float kAnimalDefaultAvoidTurnBoost = 1.0f;  // factor on the turn rate while avoiding
constexpr float kAnimalDefaultAvoidThreshold = 0.95f; // danger above which the animal avoids
constexpr float kAnimalDefaultMinTurnSpeed = 1.0f;    // world units per second
constexpr float kAnimalDefaultSpeedDamping = 1.0f;    // share of the way to the target speed per 1/60 s
constexpr float kAnimalDefaultCollisionDrag = 0.02f;
constexpr float kAnimalDefaultWaterDepth = 12.0f;     // world units the body sinks below the water
constexpr float kAnimalDefaultWaterSpeed = 0.6f;      // factor on speed and speed damping in water
constexpr int32_t kAnimalDefaultBendSegments = 12;    // points along the bent body strip
constexpr float kAnimalDepthJitter = 0.1f;            // draw-depth offset drawn in [-this, this)

constexpr float kAnimalTurnLimit = 3.1f;              // radians: a blended turn is held within this either side
constexpr float kAnimalWaterTurnFactor = 0.6f;        // turn rate in water, whatever the water speed factor
constexpr float kAnimalWaterSinkShare = 0.1f;         // of the way to the water height per 1/60 s
constexpr float kAnimalWaterBonusMedium = 15.0f;      // water height above the ground sample, kind 19
constexpr float kAnimalWaterBonusDeep = 105.0f;       // water height above the ground sample, kind 20
constexpr float kAnimalNeckLimitLeft = 1.0995574f;    // radians (0.35 pi): the neck bend's positive limit
constexpr float kAnimalNeckLimitRight = -2.1991148f;  // radians (-0.7 pi): its negative limit
constexpr float kAnimalNeckDrawLimit = 1.1780972f;    // radians (0.375 pi) either side, as drawn
constexpr float kAnimalNeckBodyShare = 0.65f;         // the body shortens by cos(this x bend)
constexpr float kAnimalParallelDot = 0.9995f;         // front and back this parallel: no bend point
constexpr float kAnimalStrideRateLimit = 100.0f;      // animation speed limit from the stride
constexpr float kAnimalHeightStepLimit = 100.0f;      // world units: a step this much up or down is refused
constexpr float kAnimalWallSearchHalfSize = 10.0f;    // world units around the refused step's middle
constexpr float kAnimalWallSideHeight = 50.0f;        // old z this near the wall's cell: push to its side
constexpr float kAnimalWallPushShare = 0.25f;         // of half the step, pushed off the wall
constexpr int32_t kAnimalRecoveryTries = 25;          // points tried around the old position
constexpr float kAnimalRecoveryRadius = 2.0f;         // world units, first try
constexpr float kAnimalRecoveryRadiusStep = 0.5f;     // world units added per try
constexpr float kAnimalHoldJitterMin = 0.9f;          // the avoidance hold is its time x [min, max)
constexpr float kAnimalHoldJitterMax = 1.1f;
constexpr float kAnimalWalkPhaseRate = 30.0f;         // walk-particle phase, radians per second
constexpr int32_t kAnimalWalkParticles = 4;           // trailing particles per 1/60 s
constexpr float kAnimalWalkParticleDepth = 47.0f;     // above z
constexpr float kAnimalWalkParticleScale = 1.5f;      // x (1 + [0, 0.2))
constexpr float kAnimalWalkParticleGrowth = 0.2f;
constexpr float kAnimalWalkParticleSpeed = 0.8f;      // animation speed, + [0, 0.3)
constexpr float kAnimalWalkParticleSpeedSpread = 0.3f;
constexpr float kAnimalWalkParticleLifetime = 1.0f;   // seconds
constexpr float kAnimalEffectDepth = 88.0f;           // effect particles above z

constexpr float kAnimalExposureDecay = 0.5f;          // exposure lost per second
constexpr float kAnimalExposureDeath = 2.0f;          // exposure that kills
constexpr float kAnimalFreezeTime = 2.5f;             // seconds frozen
constexpr float kAnimalDieTime = 0.1f;                // seconds in "die" before "dead"
constexpr float kAnimalTransformJitter = 1.0f;        // world units: the new animal's offset, either way

constexpr float kAnimalThreatRadius = 800.0f;         // threats looked for within this
constexpr float kAnimalThreatNear = 250.0f;           // a slow threat counts only this near
constexpr float kAnimalThreatFastSpeed = 100.0f;      // a threat this fast counts from afar
constexpr float kAnimalFleeLength = 1200.0f;          // world units a threat's flee route reaches
constexpr int32_t kAnimalFleeMaxCells = 10;           // cells of one flee route
constexpr float kAnimalFleeTurn = 1.2f;               // radians either way the route wanders per cell
constexpr float kAnimalFleeMinDirection = 0.5f;       // shorter flee directions are drawn at random

constexpr size_t kAnimalThreatReserve = 64;           // candidates of one threat search

// The bent body: front and back points with their directions and the control point
// of the quadratic curve between them; bodyLength is the length the body is drawn
// along, between its two anchors.
struct AAnimalBend {
    glm::vec2 front{0.0f};
    glm::vec2 frontDirection{1.0f, 0.0f};
    glm::vec2 back{0.0f};
    glm::vec2 backDirection{1.0f, 0.0f};
    glm::vec2 control{0.0f};
    float bodyLength = 0.0f;
};

// The bend of a body at (x, y) heading `heading` with the neck bend drawn (clamped
// to kAnimalNeckDrawLimit, negated when mirrored); length is the body length between
// the anchors (scale included).
AAnimalBend bendAnimalBody(glm::vec2 position, float heading, float neckBend, bool mirrored, float length);

class AAnimal : public AMovingObject {
public:
    AAnimal();
    // Gives back the colour table and both effects and detaches the second body.
    // The species frees its animations, cursor and state machine first.
    ~AAnimal() override;

    // [SECTION] Root operations

    // Nothing when hidden or without a current animation: the current frame bent at
    // the neck, tinted layer by layer with the palette.
    void draw() override;
    // The same bent body into the shadow map, for every shadow layer with that frame.
    void drawShadow() override;
    // Movers never push an animal.
    void applyImpulse(float /*strength*/, glm::vec2 /*direction*/) override {}
    // The shared messages: 32 die, 33 exposure, 34 freeze, 35 transform; nothing
    // without a state machine or while removed or hidden.
    void onMessage(int32_t code) override;
    // The root set-up (body, kind, class id, list kind, ground height), then the
    // spawn point, the creature flag and the effects. Species repeat these steps,
    // or call this, and add the palette and their states.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // Runs the current state, lets exposure run down and re-files the animal.
    void update(float dt) override;
    // 34 a freeze particle, 35 a vaporize particle; other codes nothing.
    void spawnEffect(int32_t code) override;
    Color getColorAtHeight(float /*height*/) const override { return m_baseColor; }
    Color getBaseColor() const override { return m_baseColor; }
    // The row's last colour; white without a palette.
    Color getLastColor() const override;
    // A colour of the row (global generator); white without a palette.
    Color getRandomColor() override;
    float getHeight() const override { return kDefaultObjectHeight; }
    // Points the palette into the colour scheme of the current segment again.
    void updatePalette() override;
    // The row's second-last colour; white without a palette or with a row of one.
    virtual Color getSecondLastColor() const;

    // [SECTION] Set-up and looks

    // The freeze and vaporize effects, when not held yet.
    void loadEffects();
    // The colour table named by the descriptor's "colors", a row drawn from the
    // segment's generator (row 0 without a segment) and the palette in the scheme.
    // A missing name, or one that leads out of the data folder, leaves the animal
    // without a table (logged): it answers white.
    void choosePalette(const AGameObjectDesc& desc);
    // The descriptor's "graphics" folder, or the fallback (logged) when it has none
    // or names one outside the data folder.
    static std::string graphicsFolder(const AGameObjectDesc& desc, const char* fallback);
    // Makes the pair current; the cursor keeps its frame (clamped to the new group's
    // last frame) and time and now plays the new group.
    void switchAnimation(ShadowedAnimation* animation);
    // Whether the direction to the point lies strictly within halfAngle of the heading.
    bool isFacing(glm::vec2 point, float halfAngle) const;
    // The shared state bodies, bound to this animal.
    AStateCallback freezeState();
    AStateCallback dieState();
    AStateCallback deadState();
    // Registers "freeze", "die" and "dead" on the machine with the shared bodies.
    void addSharedStates(AStateMachine& machine);

    // [SECTION] Drawing parts

    // The body of one animation pair with its cursor and palette row (a species with
    // several layers, such as the cat's body and tail, draws each this way).
    void drawBody(const ShadowedAnimation* animation, const XKAnimationCursor* cursor, const uint32_t* palette);
    void drawBodyShadow(const ShadowedAnimation* animation, const XKAnimationCursor* cursor);

    // [SECTION] Effects

    // One particle of the effect from the segment's pool at the animal, z + 88,
    // random angle and mirror, lifetime 0.3, the base colour. Nothing without an
    // effect, a segment or a free particle.
    void emitParticle(const XKImageAnimation* effect, float scale);
    // The same with a colour and a depth of its own.
    void emitParticleAt(const XKImageAnimation* effect, Color color, float depth, float scale);
    // Particles trailing the walk: four per 1/60 s (kept as a share across updates, so
    // the trail is as dense at any update rate), spread sideways by the walk phase and
    // `forward` ahead, each of a random effect of the list.
    void emitWalkParticles(float dt, float spread, float forward, std::span<XKImageAnimation* const> effects);
    // The sound at the animal (volume 1, 3-D, at z), unless the credits or the main
    // menu's music plays.
    void playSound(const char* name) const;

    // [SECTION] Movement chain (animal_movement.cpp)

    // One steered step: avoidance and the primary behaviour are blended
    // (blendSteering); the animal turns toward the blended heading when faster than
    // m_minTurnSpeed or while avoiding (danger above m_avoidThreshold, the turn rate
    // times m_avoidTurnBoost), then moves at m_maxSpeed lowered by the danger
    // (m_dangerSlowdown) and the braking.
    void steer(float dt);
    // Steps 3 and 4 of steer: the avoidance hold runs down, then by the avoidance's
    // danger only the primary behaviour (below m_dangerLow, held back by the hold),
    // only avoidance (above m_dangerHigh, which starts a new hold), or a blend steers.
    // The answer's urgency is the danger the speed is lowered by.
    ASteeringProposal blendSteering(const ASteeringProposal& avoid, const ASteeringProposal& primary, float dt);
    // Eases the heading toward the target and bends the neck with the turn.
    void turnTowards(float dt, float targetHeading);
    // Eases the speed toward the target speed, moves along the heading, follows the
    // ground or water, checks the height step, collides and advances the cursor.
    void moveForward(float dt, float targetSpeed);
    // z from the ground sample under the animal; in water a share of the way to the
    // water height for the step dt. Nothing without a ground sample.
    void updateGroundHeight(float dt);
    // Refuses a step onto ground 100 or more above or below oldZ (not in water, not
    // while m_skipHeightCheck), then collides.
    void stepWithHeightCheck(glm::vec2 oldPosition, float oldZ, float dt);
    // The collision step with the proxy ignored (position and speed kept with
    // m_keepPositionOnCollide).
    void collide(float dt);

    // [SECTION] Messages, states, removal and flight (animal_states.cpp)

    void stateFreeze(float dt);
    void stateDie(float dt);
    void stateDead(float dt);
    // Hidden, queued for removal with the second body.
    void removeFromWorld();
    // True when a threat in sight within 800 was found; the route then leads away
    // from it (1200 long, closed edges not crossed) and the cursor is 0.
    bool fleeFromThreat(std::vector<AVoronoiCell*>& path, int32_t& cursor);
    // Up to ten cells leading away from `awayFrom`, starting at the cell nearest to
    // `from`, until one lies `length` or farther from the animal.
    void buildFleePath(std::vector<AVoronoiCell*>& path, int32_t& cursor, glm::vec2 from, glm::vec2 awayFrom,
        float length, bool crossClosedEdges);
    // The descriptor that a transform of this type leaves, with the draw (in [0, 1))
    // that picks between two; null for types that do not transform.
    static const char* transformDescriptor(uint16_t typeId, float draw);

    // [SECTION] Record head

    // Zeroes the record (recordSize bytes, which the record must hold, else false,
    // logged) and writes the 72-byte head.
    bool serializeHead(std::span<uint8_t> record, uint32_t recordSize, ASceneStringTable& strings) const;
    // Checks the size, restores the body, the base record and the heading, then the
    // palette part. False (logged) when the record is short or its body is refused;
    // every other field that is damaged is read as its default, logged.
    bool deserializeHead(std::span<const uint8_t> record, uint32_t recordSize, const ASceneStringTable& strings);
    // Offsets 56..71: spawn point, scale, colour table by name, palette row, and the
    // palette in the segment's scheme (null without one).
    void deserializePalette(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // [SECTION] Fields

    glm::vec2 m_spawnPoint{0.0f};           // where the animal was placed; the height check's fallback
    XKColorTable* m_colorTable = nullptr;   // counted reference, from the descriptor's "colors"
    const uint32_t* m_palette = nullptr;    // the row's first colour in the scheme (packed RGBA), or null
    int32_t m_paletteRow = 0;
    AAnimalProxy* m_proxyBody = nullptr;    // second body in the static list; not counted, removed with the animal
    Color m_baseColor = kColorWhite;        // particles and the colour queries
    float m_stateTime = 0.0f;               // seconds; cleared on most state changes
    float m_stateTime2 = 0.0f;
    float m_walkPhase = 0.0f;               // radians of the walk-particle cycle
    ASteeringAvoid m_avoid;                 // obstacle avoidance (gain 20, avoids deep water)
    ASteeringBehaviour* m_steering = nullptr; // primary behaviour, not owned
    float m_steeringWeight = 0.0f;          // on the primary behaviour's turn
    float m_dangerLow = 0.0f;               // below: only the primary behaviour steers
    float m_dangerHigh = 0.0f;              // above: only avoidance steers
    float m_avoidHoldDecay = 0.0f;          // per second
    float m_avoidHoldTime = 0.0f;
    float m_avoidHold = 0.0f;               // 0..1: how much the primary behaviour is held back
    float m_dangerSlowdown = 0.0f;          // speed lost per unit of danger
    float m_turnRate = kAnimalDefaultTurnRate;
    float m_avoidTurnBoost = kAnimalDefaultAvoidTurnBoost;
    float m_avoidThreshold = kAnimalDefaultAvoidThreshold;
    float m_minTurnSpeed = kAnimalDefaultMinTurnSpeed;
    float m_neckGain = 0.0f;                // neck bend per radian of heading change per 1/60 s
    float m_neckRate = 0.0f;                // ease rate of the neck bend
    float m_speedDamping = kAnimalDefaultSpeedDamping;
    float m_strideLength = 0.0f;            // ground per second of walk animation; 0 plays in real time
    float m_collisionDrag = kAnimalDefaultCollisionDrag;
    float m_waterDepthOffset = kAnimalDefaultWaterDepth;
    float m_waterSpeedFactor = kAnimalDefaultWaterSpeed;
    ShadowedAnimation* m_animation = nullptr; // current animation, not owned; null hides the body
    XKAnimationCursor* m_cursor = nullptr;  // its playback, owned by the species
    float m_neckBend = 0.0f;                // radians between head and body
    float m_scale = 1.0f;                   // draw scale
    int32_t m_bendSegments = kAnimalDefaultBendSegments;
    float m_depthJitter = 0.0f;             // draw-depth offset
    XKImageAnimation* m_freezeEffect = nullptr;   // counted reference
    XKImageAnimation* m_vaporizeEffect = nullptr; // counted reference
    AStateMachine* m_stateMachine = nullptr;      // owned by the species
    float m_exposure = 0.0f;                // raised by message 33
    bool m_skipHeightCheck = false;         // the height check is skipped (jumps)
    bool m_keepPositionOnCollide = false;   // the collision step reacts but the animal stays put
    bool m_mirrored = false;                // the bent body is drawn mirrored
    bool m_inDeepWater = false;             // ground kind 20 under the animal

private:
    // The whole palette row, or an empty span without a table or palette.
    std::span<const uint32_t> paletteRow() const;
    // A refused step: off the nearest wall edge, around the old place, onto the wall
    // edge, or back to the spawn point.
    void recoverFromRefusedStep(glm::vec2 oldPosition, float oldZ, glm::vec2 newPosition);
    void transform();
    void releaseColorTable();

    float m_walkParticleShare = 0.0f;       // walk particles owed across updates
    std::vector<AGameObject*> m_threatCandidates; // reused by every threat search
};
