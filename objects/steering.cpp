// Steering components (see steering.h).
#include "objects/steering.h"

#include "core/math_util.h"
#include "core/random.h"
#include "objects/game_object.h"
#include "objects/moving_object.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kNormalizeMinLength = 1e-8f;
constexpr float kStepsPerSecond = 60.0f;            // the shaping is per 1/60 s step
constexpr float kSpeedShapingScale = 1.0f / 600.0f; // speed at which the speed term reaches 1
constexpr float kSpeedShapingWeight = 0.9f;
constexpr float kSpeedShapingFloor = 0.1f;
constexpr uint8_t kGroundKindPlain = 0;
constexpr size_t kNearbyReserve = 64; // objects around the feelers

// One ground sample under a feeler: its height and ground kind; outside the
// ground, plain ground at height 0.
struct AGroundSample {
    float height;
    uint8_t kind;
};

// A null ground point counts as plain ground at height 0, so a sample off the ground is judged by
// its step from 0.
AGroundSample groundAt(const AWorldSegment& segment, glm::vec2 point)
{
    const AGroundPoint* sample = segment.getGroundPoint(point.x, point.y);
    if (sample == nullptr)
        return {0.0f, kGroundKindPlain};
    return {static_cast<float>(sample->height), sample->kind};
}

float lengthOf(glm::vec2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

} // namespace

bool segmentCircleIntersect(glm::vec2 p0, glm::vec2 p1, glm::vec2 centre, float radius, glm::vec2& out)
{
    const glm::vec2 d = p1 - p0;
    const glm::vec2 f = p0 - centre;
    const float a = d.x * d.x + d.y * d.y;
    const float c = f.x * f.x + f.y * f.y - radius * radius;
    // a is the squared segment length; c is negative exactly when p0 lies inside the circle.
    if (a == 0.0f) {
        // A segment of no length: only a start inside the circle meets it.
        if (c < 0.0f) {
            out = p0;
            return true;
        }
        return false;
    }
    const float b = 2.0f * (f.x * d.x + f.y * d.y);
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return false;
    const float root = std::sqrt(discriminant);
    // With a > 0, t0 <= t1. For example p0 (0,0), p1 (10,0), centre (5,0) and radius 2 give a 100,
    // b -100, c 21 and root 40, so t0 is 0.3, t1 is 0.7 and out is (3,0).
    const float t0 = (-b - root) / (2.0f * a);
    const float t1 = (-b + root) / (2.0f * a);
    if (t0 >= 0.0f && t0 <= 1.0f) {
        out = p0 + d * t0;
        return true;
    }
    // The start lies inside and the circle is left ahead, whether within the segment or beyond it
    // (t1 above 1).
    if (t0 < 0.0f && t1 > 0.0f) {
        out = p0;
        return true;
    }
    return false;
}

void ASteeringSeek::steer(float /*dt*/, AMovingObject& mover, ASteeringProposal& out)
{
    glm::vec2 toTarget = m_target - glm::vec2(mover.m_position.x, mover.m_position.y);
    const float length = lengthOf(toTarget);
    if (length > kNormalizeMinLength)
        toTarget /= length;
    out.turn = wrapAngleOnce(std::atan2(toTarget.y, toTarget.x) - mover.m_heading) * kSeekTurnFactor;
    out.brake = 0.0f;
    out.urgency = 0.0f;
}

ASteeringAvoid::ASteeringAvoid()
{
    m_nearby.reserve(kNearbyReserve);
}

ASteeringAvoid::AFeelerHit ASteeringAvoid::probe(const AMovingObject& mover, glm::vec2 end) const
{
    const glm::vec2 start{mover.m_position.x, mover.m_position.y};
    const glm::vec2 along = end - start;
    float nearest = std::numeric_limits<float>::infinity();
    glm::vec2 hitPoint{0.0f};
    bool hit = false;

    // Ground: the first of five samples that is deep water or a step too high or low.
    if (mover.m_segment != nullptr) {
        // k runs 1..5, so samples fall at 15, 30, 45, 60 and 75 % of the feeler; the last quarter
        // is never sampled.
        for (int32_t k = 1; k <= kFeelerGroundSamples; ++k) {
            const glm::vec2 sample = start + along * (static_cast<float>(k) * kFeelerGroundSpacing);
            const AGroundSample ground = groundAt(*mover.m_segment, sample);
            const float step = ground.height - mover.m_position.z;
            // Kinds above kGroundKindLastSolid ignore height, and only deep water blocks, and only
            // when m_avoidDeepWater is set; solid kinds block on a step of more than 100 units up
            // or down.
            const bool blocks = ground.kind > kGroundKindLastSolid
                                    ? m_avoidDeepWater && ground.kind == kGroundKindDeepWater
                                    : step > kFeelerStepLimit || step < -kFeelerStepLimit;
            if (blocks) {
                nearest = lengthOf(sample - start);
                hitPoint = sample;
                hit = true;
                break;
            }
        }
    }

    // Objects: the nearest whose body circle, widened by the mover's radius, the
    // feeler enters.
    const float stepTop = mover.m_position.z + mover.m_stepHeight;
    for (AQuadTreeItem* item : m_nearby) {
        const AGameObject* object = static_cast<const AGameObject*>(item);
        if (object == &mover || object == m_ignoredObject)
            continue;
        const ACollisionKind kind = object->m_body.kind;
        const bool landingBlocker = (object->m_flags & kObjectFlagLandingBlocker) != 0;
        // Landing blockers pass both ignore switches.
        if (((m_ignoreNonMovables && kind != kMovable) || (m_ignoreMovables && kind == kMovable)) && !landingBlocker)
            continue;
        if (kind >= kStaticSoftSmall)
            continue;
        if (kind == kStaticSoft && (object->m_flags & kObjectFlagSparse) != 0)
            continue;
        // A body whose top lies below the mover's z plus its step height can be stepped over.
        if (object->m_body.z + object->m_body.height < stepTop)
            continue; // stepped over
        glm::vec2 entry{0.0f};
        // Widening by the mover's radius lets the feeler, a line, stand for the mover's whole
        // width.
        if (!segmentCircleIntersect(start, end, {object->m_body.x, object->m_body.y},
                mover.m_body.radius + object->m_body.radius, entry))
            continue;
        const float distance = lengthOf(entry - start);
        // A ground hit sets nearest first, so an object must lie closer than that hit to replace
        // it.
        if (distance < nearest) {
            nearest = distance;
            // The side is judged from the object's centre, not from the entry point.
            hitPoint = {object->m_position.x, object->m_position.y};
            hit = true;
        }
    }
    if (!hit)
        return {};
    const float a = mover.m_heading;
    // across is the cross product of the heading with the vector to the hit point, positive on the
    // side of larger angles; that gives side -1, so the turn lowers the heading.
    const float across = (hitPoint.y - start.y) * std::cos(a) - (hitPoint.x - start.x) * std::sin(a);
    return {across >= 0.0f ? -1.0f : 1.0f, nearest};
}

void ASteeringAvoid::steer(float dt, AMovingObject& mover, ASteeringProposal& out)
{
    out = {};
    const glm::vec2 position{mover.m_position.x, mover.m_position.y};
    const float a = mover.m_heading;
    const float travelSpeed = mover.m_maxSpeed;
    // Index 0 is the front feeler, 1 the side at smaller angles and 2 the side at larger angles.
    const glm::vec2 feelers[3] = {
        position + glm::vec2(std::cos(a), std::sin(a)) * kFeelerFrontLength,
        position + glm::vec2(std::cos(a - kFeelerSideAngle), std::sin(a - kFeelerSideAngle)) * kFeelerSideLength,
        position + glm::vec2(std::cos(a + kFeelerSideAngle), std::sin(a + kFeelerSideAngle)) * kFeelerSideLength,
    };
    if (m_cooldown > 0.0f)
        m_cooldown = std::max(0.0f, m_cooldown - dt);

    m_nearby.clear();
    if (mover.m_segment != nullptr) {
        // The box grows from the mover's point to hold all three feeler ends, so one quad-tree
        // query serves all three probes.
        ABox box{position.x, position.y, position.x, position.y};
        for (const glm::vec2& end : feelers) {
            box.minX = std::min(box.minX, end.x);
            box.minY = std::min(box.minY, end.y);
            box.maxX = std::max(box.maxX, end.x);
            box.maxY = std::max(box.maxY, end.y);
        }
        mover.m_segment->m_quadTree.getObjectsInRect(box, m_nearby);
    }

    AFeelerHit hits[3];
    float urgency[3];
    for (int k = 0; k < 3; ++k) {
        hits[k] = probe(mover, feelers[k]);
        // Urgency falls linearly: a hit 100 units away gives 1 - 0.0025 * 100 = 0.75, and no hit
        // gives -1.
        urgency[k] = hits[k].distance >= 0.0f ? std::clamp(1.0f - kUrgencyPerUnit * hits[k].distance, 0.0f, 1.0f) : -1.0f;
    }
    // The strongest feeler: the front one unless a side one is more urgent.
    int strongest = urgency[0] > -1.0f ? 0 : -1;
    float strongestUrgency = std::max(urgency[0], -1.0f);
    for (int k = 1; k < 3; ++k) {
        // The comparison is strict, so an equal side urgency leaves the front feeler strongest.
        if (urgency[k] > strongestUrgency) {
            strongest = k;
            strongestUrgency = urgency[k];
        }
    }

    bool quiet = false;
    const bool boxedIn = urgency[0] > kBoxedFrontUrgency && urgency[1] > kBoxedSideUrgency &&
                         urgency[2] > kBoxedSideUrgency;
    // Once a turnabout has ended, the cooldown keeps the component quiet whatever the feelers
    // meet.
    if (!m_turningAbout && m_cooldown > 0.0f) {
        quiet = true;
    } else if (boxedIn) {
        if (!m_turningAbout) {
            m_turningAbout = true;
            // Being boxed in means all three feelers hit, so each side is ±1: all +1 turns
            // positive, all -1 turns negative, and a mix picks a side at random.
            if (hits[0].side == 1.0f && hits[1].side == 1.0f && hits[2].side == 1.0f)
                m_turnSide = 1.0f;
            else if (hits[0].side >= 0.0f || hits[1].side >= 0.0f || hits[2].side >= 0.0f)
                m_turnSide = randomFloat01() >= 0.5f ? 1.0f : -1.0f;
            else
                m_turnSide = -1.0f;
            // For example, heading 0 turning +1 gives 1.35 * pi ≈ 4.24 rad before wrapping.
            m_escapeHeading = wrapAngleOnce(m_turnSide * kPi * kTurnaboutAngle + a);
        } else if (std::fabs(wrapAngleOnce(m_escapeHeading - a)) < kTurnaboutDoneAngle) {
            m_cooldown = kTurnaboutCooldown;
            m_turningAbout = false;
        }
        if (m_turningAbout)
            out = {m_turnSide * kTurnaboutRate, 0.0f, strongestUrgency};
        else
            quiet = true;
    } else if (m_cooldown > 0.0f) {
        quiet = true;
    } else {
        // Without boxing and without cooldown, an unfinished turnabout is dropped.
        m_turningAbout = false;
        if (strongest >= 0) {
            out = {hits[strongest].side, 0.0f, strongestUrgency};
            for (int k = 0; k < 3; ++k) {
                // Only while the turn is positive does each further feeler with side +1 add 0.5,
                // so two +1 hits give 1.5.
                if (k != strongest && hits[k].side > 0.0f && out.turn > 0.0f)
                    out.turn += kSideFeelerTurnShare * hits[k].side;
            }
        }
    }
    // A quiet step proposes no turn at full urgency; the shaping below still replaces its brake.
    if (quiet)
        out = {0.0f, 1.0f, 1.0f};

    // Shaping: an urgent proposal turns harder, the more so the faster the animal.
    if (strongestUrgency <= 0.0f) {
        // This covers no hit at all, or hits only at urgency 0; the urgency set above stays.
        out.turn = 0.0f;
        out.brake = 0.0f;
        return;
    }
    // For example, m_maxSpeed 300 gives 300 / 600 * 0.9 + 0.1 = 0.55; with urgency 0.75, gain 20
    // and turn 1 the result is 16 * 0.55 / 60 ≈ 0.147 rad.
    const float speedTerm = travelSpeed * kSpeedShapingScale * kSpeedShapingWeight + kSpeedShapingFloor;
    out.turn = std::clamp((strongestUrgency * m_gain + 1.0f) * out.turn * speedTerm * (1.0f / kStepsPerSecond),
        -kMaxProposedTurn, kMaxProposedTurn);
    out.brake = strongestUrgency > kBrakeUrgency ? kBrakeAmount : 0.0f;
}
