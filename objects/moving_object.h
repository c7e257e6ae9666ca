// AMovingObject: the base of every object that moves under its own power and
// collides (the avatar, the animals and bosses, birds, bee swarms, storytellers, the
// snake's spit, the automaton and the object mover). It adds a heading, speeds, a
// step height, the contact flags of the last step and the operations through which a
// class shapes its collisions, and the one shared movement-and-collision step.
//
// The step is not physics: it keeps no velocity. A push-out moves the position
// directly, a touched body reacts through its applyImpulse, and friction lowers the
// speed value that the class uses for its next move.
#pragma once

#include "objects/game_object.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <vector>

constexpr size_t kMoverContactsReserve = 64;         // bodies a step expects to touch at most
constexpr int32_t kPushOutRounds = 11;               // rounds against solid bodies per step
constexpr float kPushOutMargin = 0.01f;              // world units left between pushed-apart bodies
constexpr float kAheadCosine = 0.7f;                 // about 45.6 degrees: "nearly straight ahead"
constexpr float kLargeBodyRadius = 30.0f;            // solid bodies above this push back along the way
constexpr float kSoftSlowing = 4.55f;                // drag factor of touched soft and movable bodies
constexpr float kSolidSlowing = 10.0f;               // drag factor of solid bodies per push-out
constexpr float kMinSpeedFactor = 0.1f;              // a body never slows a mover below this fraction per touch
constexpr float kSlopeBottomReach = 50.0f;           // half size of the wall-edge search at a slope bottom
constexpr float kSlopeBottomCarry = 0.2f;            // fraction of the distance a slope bottom carries a mover
constexpr float kCoincidentDistance = 0.1f;          // the distance of two bodies whose centres coincide
constexpr float kHeightStepLimit = 100.0f;           // a step may not change the ground height by this much
constexpr int32_t kHeightProbeNormalSteps = 40;      // points tried along a wall edge's normal
constexpr float kHeightProbeNormalSpacing = 0.2f;    // world units between them
constexpr int32_t kHeightProbeBackSteps = 24;        // points tried on the way back to the old position

class AGameObjectDesc;

class AMovingObject : public AGameObject {
public:
    // Reserves the contact list, so that steps do not allocate.
    AMovingObject();
    ~AMovingObject() override = default;

    // AGameObject::setup, then a check of the mass: a mover whose descriptor gives a
    // mass of 0 or less (or none, which reads as 0) is logged once per descriptor.
    // Its stored mass stays as the descriptor gave it; the step treats it as 1.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;

    // Operations through which a class shapes its collisions, with their defaults.

    // The height of the object's top, for riders and landings.
    virtual float getTopZ() const { return m_position.z; }
    // True lets the mover pass through that kMovable body this step.
    virtual bool canPassMovable(AGameObject* /*other*/, float /*dt*/) { return false; }
    // True lets the mover pass through that kStaticSoft body, and through a kStatic
    // body in the first push-out round (jumping over it).
    virtual bool canPassSoft(AGameObject* /*other*/, float /*dt*/) { return false; }
    // The mover touched a kStaticSoftSmall body.
    virtual void onTouchSmallSoft(AGameObject* /*other*/, float /*dt*/) {}
    // The mover still overlapped solid bodies in the last push-out round; the total
    // overlap of that round.
    virtual void onStuck(float /*totalOverlap*/) {}

    // The movement-and-collision step, run after the class moved its position for
    // the frame (position, body centre and box current). Finds the bodies the mover
    // touches through the segment's quad tree, lets each react by its collision
    // kind, pushes the mover out of solid bodies in up to kPushOutRounds rounds and,
    // with probeGround, keeps it from changing ground height by kHeightStepLimit or
    // more when it touched anything. drag > 0 lets touched bodies slow the mover by
    // their friction times drag; direction is the unit direction of travel; ignored
    // is left out (what the mover rides or is carried by), or null. Returns the
    // collided flag. Leaves the box and body centre current; does not re-file.
    bool moveAndCollide(float dt, float drag, glm::vec2 direction, bool probeGround, const AGameObject* ignored);

    // False when the ground height changed by less than kHeightStepLimit either way
    // since (oldPosition, oldZ); else puts the mover at a nearby spot whose ground
    // lies within the limit of oldZ (along the nearest wall edge's normal, then on the
    // way back, else the old place) and returns true. The box and body centre are
    // left for the caller to refresh.
    bool blockHeightStep(glm::vec2 oldPosition, float oldZ);

    // The mass the step divides by and pushes with: the body's mass, or 1 when that
    // is 0 or less or not a number.
    float effectiveMass() const;

    float m_heading = 0.0f;      // direction of travel, radians (0 along +x)
    float m_speed = 0.0f;        // world units per second; pushes have strength mass x speed
    float m_maxSpeed = 0.0f;     // the speed the class eases toward; the step does not use it
    float m_stepHeight = 0.0f;   // bodies whose top is at most z + this are stepped over
    float m_moveValueA = 0.0f;   // two values and a byte that the moving classes use
    float m_moveValueB = 0.0f;
    uint8_t m_moveByte = 0;
    bool m_pushed = false;       // the last step moved the mover out of a body (the collided flag)
    bool m_touchedSoft = false;  // the last step touched a slowing soft body or a small soft body
    bool m_inWater = false;      // while set the step leaves z alone (swimming, jumps, flight)

private:
    // The spring push-out of a soft or movable body: away from it by its spring
    // times the overlap over the mover's mass, times dt squared.
    void springPushOut(const AGameObject& other, glm::vec2 towardOther, float distance, float dt, float drag);
    // The speed kept after touching a body: (1 - factor x drag x friction) per 1/60 s,
    // carried over to dt as the other contact slowings are.
    void slowBy(float factor, float friction, float drag, float dt);
    void standOnGround();

    std::vector<AQuadTreeItem*> m_contacts; // the step's candidates, reused every step
};
