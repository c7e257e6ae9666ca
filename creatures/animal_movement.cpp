// The animal base's movement chain (see animal.h): steering blend, turning, moving,
// ground and water heights, the height check with its recovery, and the collision
// step. Tunables that the species give per update (speed damping, the water sink,
// the neck's response to a turn, turn rates) are carried over to the update's dt, so
// an animal moves alike at any update rate.
#include "creatures/animal.h"

#include "core/math_util.h"
#include "core/random.h"
#include "creatures/animal_proxy.h"
#include "creatures/creature_codes.h"
#include "objects/voronoi_graph.h"
#include "render/animation_group.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

bool withinStepLimit(float height, float oldZ)
{
    const float step = height - oldZ;
    return step > -kAnimalHeightStepLimit && step < kAnimalHeightStepLimit;
}

} // namespace

// [SECTION] Steering

void AAnimal::steer(float dt)
{
    ASteeringProposal avoid;
    m_avoid.steer(dt, *this, avoid);
    ASteeringProposal primary;
    if (m_steering != nullptr) {
        m_steering->steer(dt, *this, primary);
        primary.turn *= m_steeringWeight;
    }
    const ASteeringProposal blend = blendSteering(avoid, primary, dt);

    // A heavily weighted behaviour (the rabbit boss weighs its seek 16 times) can
    // propose several half turns; wrapped once, a quarter turn became a whole turn
    // and the animal ran straight on past a target at its side. Held within half a
    // turn, every proposal keeps its side.
    const float turn = clampFloat(blend.turn, -kAnimalTurnLimit, kAnimalTurnLimit);
    const float targetHeading = wrapAngleOnce(m_heading + turn);
    const float targetSpeed = (1.0f - blend.urgency * m_dangerSlowdown) * m_maxSpeed * (1.0f - blend.brake);
    const bool avoiding = blend.urgency > m_avoidThreshold;
    if (m_speed > m_minTurnSpeed || avoiding) {
        const float rate = m_turnRate;
        if (avoiding)
            m_turnRate *= m_avoidTurnBoost;
        turnTowards(dt, targetHeading);
        m_turnRate = rate;
    }
    moveForward(dt, targetSpeed);
}

ASteeringProposal AAnimal::blendSteering(const ASteeringProposal& avoid, const ASteeringProposal& primary, float dt)
{
    if (m_avoidHold > 0.0f)
        m_avoidHold = maxZero(m_avoidHold - dt * m_avoidHoldDecay);
    const float a = avoid.urgency;
    ASteeringProposal out;
    if (a < m_dangerLow) {
        out.turn = m_avoidHold > 0.0f ? primary.turn * (1.0f - m_avoidHold) : primary.turn;
        out.brake = primary.brake;
        out.urgency = primary.urgency;
    } else if (a > m_dangerHigh) {
        out = {avoid.turn, avoid.brake, a};
        m_avoidHold = m_avoidHoldTime * randomFloatRange(kAnimalHoldJitterMin, kAnimalHoldJitterMax);
    } else {
        // Between the marks: weighted by how far the danger lies above the low mark.
        // Equal marks (a species that set neither) leave the weight at 0.
        float w = m_dangerHigh > m_dangerLow ? (a - m_dangerLow) / (m_dangerHigh - m_dangerLow) : 0.0f;
        if (m_avoidHold > 0.0f)
            w *= 1.0f - m_avoidHold;
        out.turn = (1.0f - w) * avoid.turn + w * primary.turn;
        out.brake = clampFloat(avoid.brake + w * primary.brake, 0.0f, 1.0f);
        out.urgency = a;
    }
    return out;
}

// [SECTION] Turning and moving

void AAnimal::turnTowards(float dt, float targetHeading)
{
    const float rate = m_inWater ? m_turnRate * kAnimalWaterTurnFactor : m_turnRate;
    const float oldHeading = m_heading;
    const float share = easeShareOverStep(rate, dt);
    const float newHeading = wrapAngleOnce(oldHeading + share * wrapAngleOnce(targetHeading - oldHeading));
    // The neck answers the turn per 1/60 s, so that it bends as far at any update rate.
    const float turned = dt > 0.0f ? wrapAngleOnce(newHeading - oldHeading) / amountOverStep(1.0f, dt) : 0.0f;
    const float neckTarget = wrapAngleOnce(turned * m_neckGain);
    m_neckBend = clampFloat(wrapAngleOnce(easeAngleOverStep(neckTarget, m_neckBend, m_neckRate, dt)),
        kAnimalNeckLimitRight, kAnimalNeckLimitLeft);
    m_heading = newHeading;
}

void AAnimal::moveForward(float dt, float targetSpeed)
{
    float damping = m_speedDamping;
    if (m_inWater) {
        damping *= m_waterSpeedFactor;
        targetSpeed *= m_waterSpeedFactor;
    }
    m_speed += shareOverStep(damping, dt) * (targetSpeed - m_speed);

    const glm::vec2 oldPosition{m_position.x, m_position.y};
    const float oldZ = m_position.z;
    m_position.x += std::cos(m_heading) * m_speed * dt;
    m_position.y += std::sin(m_heading) * m_speed * dt;
    updateGroundHeight(dt);
    stepWithHeightCheck(oldPosition, oldZ, dt);

    if (dt > 0.0f && m_animation != nullptr && m_cursor != nullptr) {
        if (m_strideLength > 0.0f) {
            const float moved = glm::length(glm::vec2(m_position.x, m_position.y) - oldPosition);
            const float rate = clampFloat((moved / dt + m_speed) * 0.5f / m_strideLength, 0.0f, kAnimalStrideRateLimit);
            if (rate > 0.0f)
                m_cursor->advance(rate * dt);
        } else {
            m_cursor->advance(dt);
        }
    }
}

// [SECTION] Ground and water

void AAnimal::updateGroundHeight(float dt)
{
    const AGroundPoint* ground = m_segment != nullptr ? m_segment->getGroundPoint(m_position.x, m_position.y) : nullptr;
    if (ground == nullptr)
        return;
    const float height = static_cast<float>(ground->height);
    if (ground->kind < kGroundWaterShallow) {
        m_position.z = height;
        m_inWater = false;
        m_inDeepWater = false;
        return;
    }
    m_inWater = true;
    m_inDeepWater = ground->kind == kGroundWaterDeep;
    float target = height;
    if (ground->kind == kGroundWaterDeep)
        target = height + kAnimalWaterBonusDeep - m_waterDepthOffset;
    else if (ground->kind != kGroundWaterShallow)
        target = height + kAnimalWaterBonusMedium - m_waterDepthOffset;
    m_position.z += (target - m_position.z) * shareOverStep(kAnimalWaterSinkShare, dt);
}

// [SECTION] Height check and collision

void AAnimal::stepWithHeightCheck(glm::vec2 oldPosition, float oldZ, float dt)
{
    bool refused = false;
    if (!m_inWater && !m_skipHeightCheck && !withinStepLimit(m_position.z, oldZ)) {
        refused = true;
        recoverFromRefusedStep(oldPosition, oldZ, {m_position.x, m_position.y});
    }
    collide(dt);
    if (refused)
        m_pushed = true;
    updateBounds();
}

void AAnimal::recoverFromRefusedStep(glm::vec2 oldPosition, float oldZ, glm::vec2 newPosition)
{
    const glm::vec2 middle = 0.5f * (oldPosition + newPosition);
    const float half = 0.5f * glm::length(newPosition - oldPosition);
    const AVoronoiEdge* edge =
        m_segment != nullptr ? m_segment->m_voronoiGraph.findNearestWallEdge(middle, kAnimalWallSearchHalfSize) : nullptr;
    if (edge == nullptr) {
        // Nowhere to slide along: back to where the animal was placed.
        m_position = glm::vec3(oldPosition, oldZ);
        spawnEffect(CreatureCode::kDie);
        setPositionOnGround(m_spawnPoint.x, m_spawnPoint.y);
        spawnEffect(CreatureCode::kDie);
        return;
    }
    // Off the wall toward the side of its cell when the animal came from that
    // cell's height, else the other way.
    glm::vec2 pushed = middle;
    if (edge->m_owner != nullptr) {
        const bool ownSide = std::fabs(oldZ - edge->m_owner->m_height) <= kAnimalWallSideHeight;
        pushed += edge->m_normal * (kAnimalWallPushShare * half * (ownSide ? 1.0f : -1.0f));
    }
    const float pushedHeight = m_segment->getGroundHeight(pushed);
    if (withinStepLimit(pushedHeight, oldZ)) {
        m_position = glm::vec3(pushed, pushedHeight);
        return;
    }
    m_position = glm::vec3(oldPosition, oldZ);
    for (int32_t i = 0; i < kAnimalRecoveryTries; ++i) {
        const float angle = randomAngle();
        const float radius = kAnimalRecoveryRadius + kAnimalRecoveryRadiusStep * static_cast<float>(i);
        const glm::vec2 point = oldPosition + radius * glm::vec2(std::cos(angle), std::sin(angle));
        const float height = m_segment->getGroundHeight(point);
        if (withinStepLimit(height, oldZ)) {
            m_position = glm::vec3(point, height);
            return;
        }
    }
    // Onto the wall edge itself, at the old height.
    const glm::vec2 along = edge->m_direction;
    const float lengthSq = glm::dot(along, along);
    const float t = lengthSq > 0.0f ? clampFloat(glm::dot(oldPosition - edge->m_start, along) / lengthSq, 0.0f, 1.0f)
                                    : 0.0f;
    m_position = glm::vec3(edge->m_start + t * along, oldZ);
}

void AAnimal::collide(float dt)
{
    updateBounds();
    const glm::vec3 keptPosition = m_position;
    const float keptSpeed = m_speed;
    moveAndCollide(dt, m_collisionDrag, {std::cos(m_heading), std::sin(m_heading)}, true, m_proxyBody);
    if (m_keepPositionOnCollide) {
        m_position = keptPosition;
        m_speed = keptSpeed;
    }
    updateBounds();
}
