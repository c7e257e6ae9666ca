// Steering components of the animals: each frame each component looks at the animal
// (an AMovingObject) and its surroundings and proposes a change of heading, a
// braking amount and how urgent the proposal is; the animal blends the proposals.
// ASteeringSeek turns toward a point; ASteeringAvoid probes the ground and the
// objects ahead with three feelers and turns away from what they meet, with a
// committed turnabout when the animal is boxed in. Headings are radians, measured
// with atan2(dy, dx); the components run on the main thread.
#pragma once

#include "objects/quad_tree_item.h"

#include <glm/vec2.hpp>

#include <vector>

class AGameObject;
class AMovingObject;

// The output of every component.
struct ASteeringProposal {
    float turn = 0.0f;    // radians, added by the animal to its heading
    float brake = 0.0f;   // 0..1: the fraction by which the animal lowers its speed
    float urgency = 0.0f; // -1..1: how strongly the proposal should win
};

constexpr float kSeekTurnFactor = 0.5f;             // of the angle to the target, per step
constexpr float kFeelerFrontLength = 400.0f;        // world units
constexpr float kFeelerSideLength = 200.0f;         // world units
constexpr float kFeelerSideAngle = 0.34906587f;     // radians (20 degrees) either side of the heading
constexpr int32_t kFeelerGroundSamples = 5;         // at 15 % .. 75 % of a feeler
constexpr float kFeelerGroundSpacing = 0.15f;       // of the feeler's length between samples
constexpr float kFeelerStepLimit = 100.0f;          // ground this much higher or lower (exceeded) stops a feeler
constexpr uint8_t kGroundKindDeepWater = 20;        // stops a feeler of an animal that avoids deep water
constexpr uint8_t kGroundKindLastSolid = 3;         // kinds up to this are judged by their height
constexpr float kUrgencyPerUnit = 0.0025f;          // urgency lost per world unit of distance (0 at 400)
constexpr float kBoxedFrontUrgency = 0.8f;          // front feeler above this ...
constexpr float kBoxedSideUrgency = 0.9f;           // ... and both side feelers above this: boxed in
constexpr float kTurnaboutAngle = 1.35f;            // times pi: how far a turnabout turns
constexpr float kTurnaboutRate = 1.2f;              // turn proposed while turning about (before shaping)
constexpr float kTurnaboutDoneAngle = 0.15f;        // radians from the escape heading that end a turnabout
constexpr float kTurnaboutCooldown = 1.0f;          // seconds of quiet after a turnabout
constexpr float kSideFeelerTurnShare = 0.5f;        // added turn per further left-side hit
constexpr float kBrakeUrgency = 0.85f;              // urgency above which the proposal brakes
constexpr float kBrakeAmount = 0.2f;
constexpr float kMaxProposedTurn = 1.5707964f;      // radians
constexpr float kDefaultAvoidGain = 20.0f;          // how much urgency amplifies the turn

// The first point where the segment p0-p1 enters the circle (the smaller root of
// |p0 + t (p1 - p0) - centre| = radius, 0 <= t <= 1); p0 itself when it lies inside
// (the smaller root negative, the larger positive). False when the segment misses,
// stops short or starts beyond the circle.
bool segmentCircleIntersect(glm::vec2 p0, glm::vec2 p1, glm::vec2 centre, float radius, glm::vec2& out);

class ASteeringBehaviour {
public:
    virtual ~ASteeringBehaviour() = default;
    // dt in seconds. The base proposes nothing and leaves `out` as it is.
    virtual void steer(float /*dt*/, AMovingObject& /*mover*/, ASteeringProposal& /*out*/) {}
};

// Turns toward a point: half the wrapped angle between the heading and the
// direction to the target, no brake, no urgency.
class ASteeringSeek : public ASteeringBehaviour {
public:
    void steer(float dt, AMovingObject& mover, ASteeringProposal& out) override;

    glm::vec2 m_target{0.0f}; // set by the animal's states
};

// Turns away from ground steps, deep water and objects met by three feelers (400
// ahead, 200 at 20 degrees to either side). Boxed in (all three hit close), it
// commits to a turnabout of 1.35 pi toward one side and stays quiet for a second
// afterwards. Objects are found in the mover's segment's quad tree; the ground
// through the segment's ground queries.
class ASteeringAvoid : public ASteeringBehaviour {
public:
    ASteeringAvoid();
    void steer(float dt, AMovingObject& mover, ASteeringProposal& out) override;

    const AGameObject* m_ignoredObject = nullptr; // never met by the feelers
    float m_turnSide = 0.0f;       // +1 or -1 while turning about
    float m_escapeHeading = 0.0f;  // radians: the heading a turnabout turns to
    float m_cooldown = 0.0f;       // seconds of quiet left after a turnabout
    float m_gain = kDefaultAvoidGain;
    bool m_turningAbout = false;
    bool m_ignoreNonMovables = false; // the feelers pass through bodies that are not kMovable ...
    bool m_ignoreMovables = false;    // ... or through kMovable bodies (landing blockers are met anyway)
    bool m_avoidDeepWater = true;

private:
    // What one feeler met: the side of the hit (-1 on the side of positive angles or
    // straight ahead, +1 on the other, 0 for nothing) and its distance (-1 for none).
    struct AFeelerHit {
        float side = 0.0f;
        float distance = -1.0f;
    };
    AFeelerHit probe(const AMovingObject& mover, glm::vec2 end) const;

    std::vector<AQuadTreeItem*> m_nearby; // objects around the feelers, reused every step
};
