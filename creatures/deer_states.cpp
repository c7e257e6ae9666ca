// The deer's own behaviour (see deer.h): the gait, the threat scan, the way home,
// jumps and the states "rest", "flee", "follow_path", "jump" and "die". Every
// per-update factor is scaled by the step, so a deer moves alike at any frame rate.
#include "creatures/deer.h"

#include "core/math_util.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "objects/object_desc_manager.h"
#include "objects/voronoi_graph.h"
#include "render/animation_group.h"
#include "segment/named_path.h"
#include "segment/water_area.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace {

// The steering values of one gait.
struct DeerGait {
    // One gait's values, which applyGait copies onto the deer's steering fields.
    float steeringWeight, dangerLow, dangerHigh, avoidHoldTime, avoidHoldDecay, dangerSlowdown, turnRate,
        avoidTurnBoost, avoidThreshold, minTurnSpeed, neckGain, neckRate, speedDamping, strideLength, avoidGain;
};

constexpr DeerGait kWalkGait{1.1f, 0.01f, 0.9f, 1.0f, 3.0f, 0.4f, 1.0f, 5.5f, 0.925f, 2.0f, 18.0f, 0.75f, 0.5f,
    393.6f, 30.0f};
constexpr DeerGait kRunGait{0.9f, 0.01f, 0.85f, 1.0f, 4.0f, 0.6f, 4.0f, 3.0f, 0.95f, 2.0f, 5.5f, 2.2f, 0.2f,
    1180.8f, 10.0f};

constexpr float kSplashChance = 0.25f;       // of a slow footfall in water
constexpr float kSplashAhead = 15.0f;
constexpr float kSplashSide = 10.0f;
constexpr float kThreatRescanMin = 0.25f;
constexpr float kThreatRescanMax = 0.3f;
// A creature type in 1024..2047 counts as a threat only when it is a bee swarm, moves at 100 or
// more, or is within 250. Feared types outside that range always count.
constexpr float kThreatNear = 250.0f;
constexpr float kThreatFastSpeed = 100.0f;
constexpr uint16_t kCreatureTypeFirst = 1024;
constexpr uint16_t kCreatureTypeLast = 2047;
constexpr float kStartleChance = 50.0f;      // percent
constexpr float kExitRecheckMin = 1.0f;
constexpr float kExitRecheckMax = 1.5f;
constexpr float kWalkMin = 2.5f;
constexpr float kWalkMax = 5.0f;
constexpr float kPauseMin = 2.0f;
constexpr float kPauseMax = 4.0f;
constexpr float kTidyNeck = 0.125f;          // radians: the deer stops only with its neck about straight
constexpr uint16_t kTidyFrame = 3;
constexpr float kWanderReach = 100.0f;       // a wander target this near is reached
constexpr float kHomeRange = 500.0f;         // farther from home, the deer may head back
constexpr float kHomeWalk = 750.0f;          // below this it walks to the spawn point itself
constexpr float kHomeChance = 25.0f;         // percent
// A pushed deer asks for a new wander target once more than 1 s has passed since its last
// retarget.
constexpr float kPushedRetarget = 1.0f;
constexpr float kFleeRetimeMin = 1.0f;
constexpr float kFleeRetimeMax = 3.0f;
constexpr float kFleeJumpChance = 30.0f;     // percent
constexpr float kFleeCellReach = 200.0f;
// After a flight, threat scans stay off for 2 to 2.5 s.
constexpr float kCalmMin = 2.0f;             // no threat scan this long after a flight
constexpr float kCalmMax = 2.5f;
constexpr float kPathFactorMin = 0.7f;
constexpr float kPathFactorMax = 1.4f;
constexpr float kPathStepMin = 0.1f;
constexpr float kPathStepMax = 0.12f;
constexpr float kPathNodeReach = 250.0f;
constexpr float kFreeJumpReach = 0.8f;       // of the jump's full reach
constexpr float kJumpRunUpStride = 590.4f;
constexpr float kScatterChance = 1.0f;       // percent draws at or below this leave a gate
constexpr uint16_t kTypeIdRock = 108;

// Copies every gait value. moveWithGait calls it before steer, so the steering always uses the
// gait of this update's speed.
void applyGait(ADeer& deer, const DeerGait& gait)
{
    deer.m_steeringWeight = gait.steeringWeight;
    deer.m_dangerLow = gait.dangerLow;
    deer.m_dangerHigh = gait.dangerHigh;
    deer.m_avoidHoldTime = gait.avoidHoldTime;
    deer.m_avoidHoldDecay = gait.avoidHoldDecay;
    deer.m_dangerSlowdown = gait.dangerSlowdown;
    deer.m_turnRate = gait.turnRate;
    deer.m_avoidTurnBoost = gait.avoidTurnBoost;
    deer.m_avoidThreshold = gait.avoidThreshold;
    deer.m_minTurnSpeed = gait.minTurnSpeed;
    deer.m_neckGain = gait.neckGain;
    deer.m_neckRate = gait.neckRate;
    deer.m_speedDamping = gait.speedDamping;
    deer.m_strideLength = gait.strideLength;
    deer.m_avoid.m_gain = gait.avoidGain;
}

float distance2d(glm::vec2 a, glm::vec2 b)
{
    return glm::length(a - b);
}

} // namespace

// [SECTION] Gait and jumps

void ADeer::moveWithGait(float dt)
{
    // The gait is chosen again on every update from the current speed. At exactly 246 the deer
    // still walks.
    applyGait(*this, m_speed <= kDeerWalkGaitLimit ? kWalkGait : kRunGait);
    if (m_animation != &m_trotAnimation)
        switchAnimation(&m_trotAnimation);
    m_avoid.m_ignoredObject = m_rider;
    // Water is checked only on the awaited footfall frame. The awaited frame then switches between
    // 3 and 9, so a frame lasting several updates splashes only once.
    if (m_animation == &m_trotAnimation && m_cursor->animation != nullptr && m_cursor->frame == m_footfallFrame) {
        const glm::vec2 own{m_position.x, m_position.y};
        AWaterArea* water = m_inWater && m_segment != nullptr ? findWaterArea(m_segment->m_waterAreas, own) : nullptr;
        // Above 196.8, every footfall in water splashes; slower, about a quarter do.
        if (water != nullptr && (m_speed > kDeerSplashSpeed || randomFloat01() < kSplashChance)) {
            const glm::vec2 along{std::cos(m_heading), std::sin(m_heading)};
            const glm::vec2 side{-along.y, along.x};
            // The ripple appears 15 ahead of the deer and up to 10 to either side.
            const glm::vec2 at = own + along * kSplashAhead + side * randomFloatRange(-kSplashSide, kSplashSide);
            water->m_ripples.spawnRipple(at, water->m_waterLevel - kRippleDepth, kRippleKindCreature, 0.0f);
            playSound("water_run");
        }
        m_footfallFrame = m_footfallFrame == kDeerFirstFootfallFrame ? kDeerSecondFootfallFrame : kDeerFirstFootfallFrame;
    }
    steer(dt);
}

bool ADeer::canJump() const
{
    return m_jumpAnimation.group != nullptr && m_jumpAnimation.shadow != nullptr;
}

float ADeer::jumpDuration() const
{
    return m_jumpAnimation.group != nullptr ? sumFloatRun(*m_jumpAnimation.group) : 0.0f;
}

// "jump" is pushed over the current state, so land's popState resumes that state. For a free jump,
// stateJump recomputes the duration and the target. The sound plays only while the deer is ridden.
void ADeer::startJump(bool toPoint, glm::vec2 point)
{
    if (!canJump())
        return;
    m_states.pushState(DeerState::kJump);
    m_jumpToPoint = toPoint;
    m_walkTime = jumpDuration();
    m_jumpTarget = point;
    m_jumpTargetZ = m_segment != nullptr ? m_segment->getGroundHeight(point) : 0.0f;
    m_stateTime = 0.0f;
    if (m_rider != nullptr)
        playFlatSound("deer_jump");
}

void ADeer::land()
{
    endJumpFlight();
    m_states.popState();
}

void ADeer::endJumpFlight()
{
    // The cursor restarts at frame 0, going forward. The collision switches turn off and the arc
    // returns to 0, so carryRider seats the rider 10.25 above the deer.
    switchAnimation(&m_trotAnimation);
    m_cursorStore.frame = 0;
    m_cursorStore.forward = 1;
    m_cursorStore.time = 0.0f;
    m_skipHeightCheck = false;
    m_keepPositionOnCollide = false;
    m_walkTime = 0.0f;
    m_stateTime = 0.0f;
    m_jumpArc = 0.0f;
}

// [SECTION] Threats and the way home

bool ADeer::checkThreats(float dt)
{
    // Scans run only when the timer has run out, every 0.25 to 0.3 s. Between scans the function
    // returns false.
    m_threatCheckTime -= dt;
    if (m_threatCheckTime > 0.0f || m_segment == nullptr)
        return false;
    m_threatCheckTime = randomFloatRange(kThreatRescanMin, kThreatRescanMax);
    const glm::vec2 own{m_position.x, m_position.y};
    // The probe is the deer's body widened to radius 800 and height 200. The query covers the
    // 1600-wide square around the deer.
    ACollisionBody probe = m_body;
    probe.x = own.x;
    probe.y = own.y;
    probe.z = m_position.z;
    probe.radius = kDeerThreatRadius;
    probe.height = kDeerThreatHeight;
    const ABox square{own.x - kDeerThreatRadius, own.y - kDeerThreatRadius, own.x + kDeerThreatRadius,
        own.y + kDeerThreatRadius};
    m_nearby.clear();
    m_segment->getCollidingObjectsInRect(square, probe, m_nearby);
    for (AGameObject* other : m_nearby) {
        if (other == this || other == m_rider || !fearsType(other->m_typeId))
            continue;
        const glm::vec2 at{other->m_position.x, other->m_position.y};
        const auto* mover = dynamic_cast<const AMovingObject*>(other);
        const float speed = mover != nullptr ? mover->m_speed : 0.0f;
        const bool counts = other->m_typeId < kCreatureTypeFirst || other->m_typeId > kCreatureTypeLast ||
                            other->m_typeId == kTypeIdBeeSwarm || speed >= kThreatFastSpeed ||
                            distance2d(at, own) <= kThreatNear;
        // A threat behind a blocked line of sight is ignored.
        if (!counts || m_segment->isLineBlocked(*this, *other))
            continue;
        // The flight route runs up to 775 away from the threat. If no route comes out, the next
        // candidate is tried; the first threat that yields a route wins.
        buildFleePath(m_route, m_routeCursor, own, at, kDeerFleeLength, false);
        if (m_route.empty())
            continue;
        m_routeIndex = 0;
        m_seek.m_target = m_route[0]->m_centre;
        m_routeWanted = false;
        m_threatCheckTime = randomFloatRange(kThreatRescanMin, kThreatRescanMax);
        return true;
    }
    return false;
}

// m_route is replaced only on success, so a failed try keeps the old route. A negative
// maxEndDistance turns the end check off.
bool ADeer::tryRoute(AVoronoiCell* start, AVoronoiCell* goal, bool allowMarked, float maxEndDistance)
{
    if (m_segment == nullptr || start == nullptr || goal == nullptr)
        return false;
    m_cellPath.m_cells.clear();
    if (allowMarked)
        m_segment->m_voronoiGraph.findPathAllowMarked(start, goal, &m_cellPath, false);
    else
        m_segment->m_voronoiGraph.findPath(start, goal, &m_cellPath);
    if (m_cellPath.m_cells.empty())
        return false;
    // The search may stop short of the goal. With a limit, a path ending farther than the limit
    // from the goal's centre is refused.
    if (maxEndDistance >= 0.0f && distance2d(m_cellPath.m_cells.back()->m_centre, goal->m_centre) > maxEndDistance)
        return false;
    m_route.assign(m_cellPath.m_cells.begin(), m_cellPath.m_cells.end());
    return true;
}

void ADeer::returnHome()
{
    if (m_segment == nullptr)
        return;
    AVoronoiGraph& graph = m_segment->m_voronoiGraph;
    AVoronoiCell* start = graph.findNearestCell({m_position.x, m_position.y});
    AVoronoiCell* home = graph.findNearestCell(m_spawnPoint);
    // A route that cannot be found leaves the current one as it was.
    if (!tryRoute(start, home, false) && !tryRoute(start, home, true))
        return;
    m_routeCursor = 0;
    m_routeIndex = 0;
    m_seek.m_target = m_route[0]->m_centre;
    m_routeWanted = false;
    m_threatCheckTime = randomFloatRange(kThreatRescanMin, kThreatRescanMax);
    // The way home runs as "flee" pushed over the caller's state. That state resumes when the
    // flight pops.
    m_states.pushState(DeerState::kFlee);
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
}

// [SECTION] States

void ADeer::pickWanderTarget()
{
    // The route flag is cleared first, so a failed pick keeps the old target without asking again
    // at once.
    m_routeWanted = false;
    const glm::vec2 own{m_position.x, m_position.y};
    const float d = distance2d(own, m_spawnPoint);
    // Only beyond 500 from the spawn point, and on 25 of 100 draws, does the deer head back. Under
    // 750 it walks straight there; farther, it takes a voronoi route as a flight.
    if (d > kHomeRange && randomPercent() < kHomeChance) {
        if (d < kHomeWalk)
            m_seek.m_target = m_spawnPoint;
        else
            returnHome();
        return;
    }
    AVoronoiCell* cell = m_segment != nullptr ? m_segment->m_voronoiGraph.findNearestCell(own) : nullptr;
    if (cell == nullptr)
        return;
    AVoronoiCell* next = cell->randomOpenNeighbour();
    if (next == nullptr)
        next = cell->randomPassableNeighbour();
    if (next == nullptr)
        return;
    // A neighbour with any impassable edge is aimed at its centre. Otherwise a random point inside
    // it is chosen.
    bool closedEdge = false;
    for (const AVoronoiEdge& edge : next->m_edges)
        closedEdge = closedEdge || !edge.isPassable();
    m_seek.m_target = closedEdge ? next->m_centre : next->randomPointInside(globalRandom());
}

void ADeer::stateRest(float dt)
{
    // On a threat, "flee" is pushed. Half the time there is also a startled jump in place, pushed
    // over "flee", so the deer lands into its flight.
    if (checkThreats(dt)) {
        m_states.pushState(DeerState::kFlee);
        if (randomPercent() < kStartleChance && canJump())
            startJump(false, {m_position.x, m_position.y});
        return;
    }
    // The entrance check runs every 1 to 1.5 s.
    m_exitCheckTime -= dt;
    if (m_exitCheckTime <= 0.0f) {
        m_exitCheckTime = randomFloatRange(kExitRecheckMin, kExitRecheckMax);
        if (isEntranceNear()) {
            returnHome();
            return;
        }
    }
    m_stateTime += dt;
    if (m_pauseTime > 0.0f) {
        m_pauseTime -= dt;
        // While pausing, the speed cap shrinks by 0.85 per 1/60 s. A 1/30-s step multiplies it by
        // 0.85², about 0.72.
        m_maxSpeed *= factorOverStep(kDeerPauseSlowdown, dt);
        if (m_pauseTime <= 0.0f) {
            m_pauseTime = 0.0f;
            m_walkTime = randomFloatRange(kWalkMin, kWalkMax);
            m_maxSpeed = kDeerGrazeSpeed;
        }
    } else {
        m_walkTime -= dt;
        if (m_walkTime > 0.0f) {
            m_maxSpeed = kDeerGrazeSpeed;
        } else if (m_neckBend > -kTidyNeck && m_neckBend < kTidyNeck && m_cursor->frame == kTidyFrame) {
            m_pauseTime = randomFloatRange(kPauseMin, kPauseMax);
            m_maxSpeed *= factorOverStep(kDeerPauseSlowdown, dt);
            m_walkTime = 0.0f;
        } else {
            m_maxSpeed = kDeerGrazeSpeed;
        }
    }
    // A new wander target is picked only while walking, when one is wanted or the current one is
    // within 100.
    if (m_pauseTime <= 0.0f &&
        (m_routeWanted || distance2d(m_seek.m_target, {m_position.x, m_position.y}) < kWanderReach)) {
        pickWanderTarget();
        if (!m_states.isInState(DeerState::kRest))
            return; // on its way home
    }
    moveWithGait(dt);
    // m_stateTime counts since the last retarget, so a deer that stays pushed asks for a new
    // target at most once a second.
    if (m_pushed && m_stateTime > kPushedRetarget) {
        m_routeWanted = true;
        m_stateTime = 0.0f;
    }
}

void ADeer::stateFlee(float dt)
{
    // On the first update m_stateTime2 is 0, so the flight at once draws a factor of 0.9 to 1.1
    // and, 30% of the time, a jump. Factor 1.1 gives 649.44.
    m_stateTime2 -= dt;
    if (m_stateTime2 <= 0.0f) {
        m_speedFactor = randomFloatRange(0.9f, 1.1f);
        m_stateTime2 = randomFloatRange(kFleeRetimeMin, kFleeRetimeMax);
        if (randomPercent() < kFleeJumpChance && canJump()) {
            startJump(false, {m_position.x, m_position.y});
            return;
        }
    }
    m_maxSpeed = m_speedFactor * kDeerFleeSpeed;
    m_stateTime += dt;
    bool done = m_stateTime > kDeerFleeTime;
    // The flight ends after 16 s, or when no valid route cell is left. Each cell counts as reached
    // within 200.
    if (!done && distance2d(m_seek.m_target, {m_position.x, m_position.y}) < kFleeCellReach) {
        ++m_routeIndex;
        if (m_routeIndex < m_route.size() && m_route[m_routeIndex] != nullptr)
            m_seek.m_target = m_route[m_routeIndex]->m_centre;
        else
            done = true;
    }
    moveWithGait(dt);
    if (done) {
        // The timers are cleared so "rest" starts with its pause check. Threat scans are held off
        // 2 to 2.5 s before the flight pops.
        m_stateTime = 0.0f;
        m_stateTime2 = 0.0f;
        m_pauseTime = 0.0f;
        m_walkTime = 0.0f;
        m_threatCheckTime = randomFloatRange(kCalmMin, kCalmMax);
        m_states.popState();
    }
}

void ADeer::stateFollowPath(float dt)
{
    // A threat pushes "flee" with fresh timers and factor. The path cursor stays where it was for
    // when the flight ends.
    if (checkThreats(dt)) {
        m_states.pushState(DeerState::kFlee);
        m_stateTime = 0.0f;
        m_stateTime2 = 0.0f;
        m_speedFactor = randomFloatRange(0.9f, 1.1f);
        return;
    }
    // This update uses the current factor. A new factor in 0.7 to 1.4 is drawn every 1 to 3 s; 0.7
    // gives 344.4.
    m_maxSpeed = m_speedFactor * kDeerTrotSpeed;
    m_stateTime2 -= dt;
    if (m_stateTime2 <= 0.0f) {
        m_speedFactor = randomFloatRange(kPathFactorMin, kPathFactorMax);
        m_stateTime2 = randomFloatRange(1.0f, 3.0f);
    }
    m_stateTime -= dt;
    // Node arrival is checked every 0.1 to 0.12 s. Within 250 the cursor advances. A finished path
    // replaces the state with "rest" rather than popping. Without a node target, the old target
    // stays.
    if (m_stateTime <= 0.0f) {
        m_stateTime = randomFloatRange(kPathStepMin, kPathStepMax);
        if (distance2d(m_seek.m_target, {m_position.x, m_position.y}) < kPathNodeReach) {
            m_pathCursor.advance();
            if (m_pathCursor.m_finished) {
                m_states.setCurrentState(DeerState::kRest);
                m_stateTime = 0.0f;
                return;
            }
            glm::vec2 target{0.0f};
            if (pathNodeTarget(target))
                m_seek.m_target = target;
        }
    }
    moveWithGait(dt);
}

void ADeer::stateJump(float dt)
{
    const glm::vec2 own{m_position.x, m_position.y};
    // A jump to a point takes off at once. A free jump waits for the trot cursor to reach frame 0,
    // running up meanwhile with a longer stride.
    if (m_animation != &m_jumpAnimation && (m_jumpToPoint || m_cursor->frame == 0)) {
        switchAnimation(&m_jumpAnimation);
        m_cursorStore.frame = 0;
        m_cursorStore.forward = 1;
        m_cursorStore.time = 0.0f;
        m_jumpStart = own;
        m_jumpStartZ = m_position.z;
        if (!m_jumpToPoint) {
            m_walkTime = jumpDuration();
            const glm::vec2 along{std::cos(m_heading), std::sin(m_heading)};
            // A free jump lands 0.8 of its reach ahead; a 1-s jump goes 492. It is refused when
            // the landing is more than 30 higher or lower, or a slope blocker, slope bottom or
            // rock lies on the line. A refusal lands at once.
            m_jumpTarget = own + along * (kDeerJumpForwardSpeed * m_walkTime * kFreeJumpReach);
            m_jumpTargetZ = m_segment != nullptr ? m_segment->getGroundHeight(m_jumpTarget) : 0.0f;
            bool refused = std::fabs(m_jumpTargetZ - m_position.z) > kDeerJumpHeightLimit;
            if (!refused && m_segment != nullptr) {
                m_nearby.clear();
                m_segment->getLineBlockers(own, m_jumpTarget, m_nearby);
                for (const AGameObject* blocker : m_nearby) {
                    const uint16_t t = blocker->m_typeId;
                    refused = refused || t == kTypeIdSlopeBlocker || t == kTypeIdSlopeBottom || t == kTypeIdRock;
                }
            }
            if (refused) {
                land();
                return;
            }
        }
        // While ridden, collisions hold the deer's position and skip the height check, and the
        // rider is told of the jump.
        if (m_rider != nullptr) {
            m_skipHeightCheck = true;
            m_keepPositionOnCollide = true;
            sendToRider(DeerCode::kJumpStarted);
        }
    }
    // In the air, the neck bend decays by 0.9 per 1/60 s.
    m_neckBend *= factorOverStep(kDeerJumpNeckFactor, dt);
    if (m_animation != &m_jumpAnimation) {
        m_strideLength = kJumpRunUpStride;
        moveForward(dt, kDeerTrotSpeed);
        return;
    }
    const glm::vec2 startXY = own;
    const float startZ = m_position.z;
    m_stateTime += dt;
    // Progress is clamped at 1. A zero duration puts the deer on the target at once. x, y and z
    // move linearly between start and target.
    const float p = m_walkTime > 0.0f ? std::min(m_stateTime / m_walkTime, 1.0f) : 1.0f;
    const glm::vec2 at = m_jumpStart + (m_jumpTarget - m_jumpStart) * p;
    m_position.x = at.x;
    m_position.y = at.y;
    m_cursorStore.advance(dt);
    m_position.z = m_jumpStartZ + (m_jumpTargetZ - m_jumpStartZ) * p;
    const XKAnimationBase* first =
        m_jumpAnimation.group != nullptr ? m_jumpAnimation.group->getAnimation(0) : nullptr;
    const int32_t frames = first != nullptr ? first->getFrameCount() : 0;
    // s follows the first animation's frame count. The arc is 50·(s+0.1)²: 0.5 at frame 0, rising
    // to 60.5 at mid-jump.
    const float s = frames > 0 ? std::sin(kPi * static_cast<float>(m_cursorStore.frame) / static_cast<float>(frames))
                               : 0.0f;
    m_jumpArc = kDeerJumpArcHeight * (s + 0.1f) * (s + 0.1f);
    carryRider();
    if (m_cursorStore.isFinished()) {
        const float ground = m_segment != nullptr ? m_segment->getGroundHeight(at) : m_position.z;
        // Ground within 100 below the end height counts as a landing. Lower ground counts as a
        // fall.
        if (ground >= m_position.z - kDeerChasmDrop) {
            land();
            return;
        }
        // A leap into a chasm.
        m_states.popState();
        if (m_rider != nullptr) {
            AGameObject* rider = m_rider;
            sendToRider(DeerCode::kDismounted);
            // The die message goes straight to the rider, with the segment's sender cleared first.
            if (m_segment != nullptr)
                m_segment->setMessageSender(nullptr);
            rider->onMessage(CreatureCode::kDie);
            m_rider = nullptr;
            spawnEffect(CreatureCode::kFreeze);
            postMusic(DeerCode::kMusicDeerCalm);
        }
        sendTo(this, CreatureCode::kDie);
        return;
    }
    // Mid-flight the collision switches are set again on each update. The step is taken from this
    // update's start position and height.
    updateBounds();
    m_skipHeightCheck = true;
    m_keepPositionOnCollide = true;
    stepWithHeightCheck(startXY, startZ, dt);
}

void ADeer::stateDeerDie(float dt)
{
    m_stateTime += dt;
    // The death lasts 0.4 s before the deer leaves a bush scatter, or a gate on a 1% draw, behind
    // it.
    if (m_stateTime <= kDeerDieTime)
        return;
    if (m_rider != nullptr) {
        sendToRider(DeerCode::kDismounted);
        m_rider = nullptr;
    }
    AObjectDescManager* registry = AObjectDescManager::instance();
    const glm::vec2 own{m_position.x, m_position.y};
    if (m_segment != nullptr && registry != nullptr) {
        if (randomPercent() > kScatterChance) {
            AGameObject* scatter = registry->createGameObjectByName("bushscatter_blue", own, m_segment, std::string());
            if (scatter != nullptr) {
                m_segment->addStaticObject(scatter, true);
                sendTo(scatter, DeerCode::kAppeared);
            }
        } else if (AGameObject* gate = registry->createGameObjectByName("gate", own, m_segment, std::string())) {
            m_segment->addDynamicObject(gate, true);
            sendTo(gate, DeerCode::kOpenGate);
        }
    }
    // The deer is hidden and set to "dead" rather than removed.
    m_flags |= kObjectFlagHidden;
    m_states.setCurrentState(CreatureState::kDead);
    postMusic(DeerCode::kMusicDeerCalm);
}
