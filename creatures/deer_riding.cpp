// Riding the deer (see deer.h): the offer to the avatar, "mounted" with its timing
// prompt, "rider" steered by the player, the end of a ride, the ride route toward the
// room's sights and the landing check of the ridden jumps.
#include "creatures/deer.h"

#include "core/math_util.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "creatures/rhetor.h"
#include "gameflow/audio_mgr.h"
#include "objects/entrance.h"
#include "objects/voronoi_graph.h"
#include "patterns/pattern.h"
#include "platform/analytics.h"
#include "platform/input_state.h"
#include "render/image_animation.h"
#include "scenery/pyramid3d.h"
#include "scenery/sub_entrance.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <string_view>

namespace {

// m_stateTime2 counts from the moment the prompt shows. A press tames the deer only when it falls
// strictly between 0.3 and 1.5 seconds. For example, a press at 0.2 s does nothing and a press at
// 0.9 s tames. At 1.7 s the prompt hides.
constexpr float kPromptOpen = 0.3f;      // seconds after the prompt shows: the window opens
constexpr float kPromptClose = 1.5f;     // ... and closes
constexpr float kPromptTimeout = 1.7f;   // the prompt hides
// After a timeout, m_stateTime2 restarts at a random value in [-1, 0). The prompt therefore shows
// again 1.5 to 2.5 seconds later; a restart at -0.4 brings it back after 1.9 s.
constexpr float kPromptReturn = 1.5f;    // seconds (from a restart in [-1, 0)) before it shows again
constexpr float kRouteCellReach = 80.0f;
constexpr float kRiderStickDeadZone = 0.25f;
constexpr float kSteerReach = 400.0f;    // the steering target lies this far ahead
// Compared with randomPercent(). Draws below 25 give a random 400-unit offset to the steering
// target; every other draw clears the offset.
constexpr float kWanderChance = 25.0f;   // percent of wander changes that add an offset
constexpr float kEdgeProbe = 120.0f;     // ground looked at this far ahead for an edge
constexpr int32_t kLeapTries = 12;
constexpr int32_t kLeapSamples = 5;
// Try i starts at 0.6 + 0.2·i of the jump's reach, so the 12 tries span 0.6 to 2.8 of the reach.
// Each try samples the ground 5 times, 0.08 apart: try 0 samples 0.6, 0.68, 0.76, 0.84 and 0.92,
// and lands at base + 0.16 = 0.76.
constexpr float kLeapBase = 0.6f;        // of the jump's reach, for the first try
constexpr float kLeapStep = 0.2f;        // added per try
constexpr float kLeapSampleStep = 0.08f;
constexpr float kLeapLandingShare = 0.16f;
constexpr float kJumpCooldown = 1.0f;
constexpr float kPyramidRange = 8000.0f;
constexpr float kSightRange = 10000.0f;
constexpr float kSubEntranceEndLimit = 1500.0f;
constexpr uint16_t kTypeIdStoryteller = 1400;
constexpr uint16_t kTypeIdPyramid = 2049;
constexpr uint16_t kTypeIdComplexPattern = 4099;
constexpr uint16_t kTypeIdRock = 108;
constexpr uint16_t kTypeIdSquareRock = 109;
// A level definition whose name contains this text never routes a ride to a sub-entrance or an
// entrance.
constexpr std::string_view kNoExitRoom = "major_deerjump";

// Forwards the three strings as one design event when an analytics instance exists; otherwise it
// does nothing.
void designEvent(const char* a, const char* b, const char* c)
{
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->addDesignEvent(a, b, c);
}

// Consumes the press. It clears the flag, so a second call returns false until the input sets it
// again. This is why the ride states read it only once per update.
bool pressAction()
{
    XKInputState* input = XKInputState::instance();
    if (input == nullptr || !input->m_actionPressed)
        return false;
    input->m_actionPressed = false;
    return true;
}

// Whether a sight of this type still waits for the player.
bool isOpenSight(const AGameObject& object)
{
    // A pyramid is open while it is not activated. A storyteller is open while it rests. A failed
    // cast counts as not open. Any other type is decided by isUnsolvedPattern.
    if (object.m_typeId == kTypeIdPyramid) {
        const auto* pyramid = dynamic_cast<const APyramid3d*>(&object);
        return pyramid != nullptr && !pyramid->m_activated;
    }
    if (object.m_typeId == kTypeIdStoryteller) {
        const auto* storyteller = dynamic_cast<const ARhetor*>(&object);
        return storyteller != nullptr && storyteller->isResting();
    }
    return isUnsolvedPattern(object);
}

} // namespace

// [SECTION] Messages

void ADeer::offerRide(AGameObject* sender)
{
    // The rider is kept only when the sender accepts the mount request. The ride state itself is
    // entered later, in onMounted.
    if (sender != nullptr && sender->request(this, DeerCode::kMountMe))
        m_rider = sender;
}

void ADeer::onMounted(AGameObject* sender)
{
    // A rider that lands on a deer in mid-jump ends the jump: the ride starts on the
    // ground, with the deer's height check and collisions as they are on foot.
    if (m_animation == &m_jumpAnimation || m_skipHeightCheck || m_keepPositionOnCollide)
        endJumpFlight();
    m_rider = sender;
    // A ride starts afresh: nothing that was interrupted is resumed after it.
    m_states.clearReturnStack();
    m_states.setCurrentState(DeerState::kMounted);
    // The route and both timers are reset, so the first "mounted" update plans a fresh ride route.
    // The prompt starts hidden and first shows after 1.5 s.
    m_route.clear();
    m_routeCursor = 0;
    m_routeIndex = 0;
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    m_routeWanted = true;
    m_promptShown = false;
    postMusic(DeerCode::kMusicRideStarted);
}

void ADeer::onDismounted(AGameObject* sender)
{
    // Outside "mounted" and "rider" (for instance while a jump is pushed over them), a dismount
    // only forgets the rider. The ride state sees the missing rider through rideHasNoRider when it
    // runs again.
    if (!m_states.isInState(DeerState::kMounted) && !m_states.isInState(DeerState::kRider)) {
        m_rider = nullptr;
        return;
    }
    // A null sender, as sent by rideHasNoRider, leaves m_rider alone; it is already null there.
    // endRide clears it in any case.
    if (sender == m_rider)
        m_rider = nullptr;
    endRide();
    // Near an entrance, a route home is pushed as a flight over the "flee" that endRide has just
    // pushed.
    if (isEntranceNear())
        returnHome();
}

bool ADeer::rideHasNoRider()
{
    if (m_rider != nullptr)
        return false;
    // The rider got off while the ride was held up (in a jump, frozen), when a
    // dismount only forgets it: the ride ends now as the dismount would have ended it.
    onDismounted(nullptr);
    return true;
}

void ADeer::carryRider()
{
    if (m_rider == nullptr)
        return;
    // The rider follows the deer's height plus the arc of the current jump, so it rises and falls
    // with the deer. Only z is set here.
    const float arc = m_animation == &m_jumpAnimation ? m_jumpArc : 0.0f;
    m_rider->m_position.z = m_position.z + arc + kDeerRiderHeight;
    m_rider->updateBounds();
}

// [SECTION] The end of a ride

void ADeer::endRide()
{
    // The rider is copied before m_rider is cleared, so the dismount message can still reach it
    // after the states have changed.
    AGameObject* rider = m_rider;
    m_rider = nullptr;
    // The states change before the rider hears of it, so its answer (132 again)
    // finds the deer no longer ridden.
    m_states.setCurrentState(DeerState::kRest);
    // "rest" becomes the base state and "flee" runs first. The route is cleared and the seek
    // target is the deer's own spot, so that flight finds its target reached on its first update.
    // With no route cell left, it then pops back to "rest", unless returnHome sets a route below.
    m_states.pushState(DeerState::kFlee);
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    m_avoid.m_ignoredObject = nullptr;
    m_pauseTime = 0.0f;
    m_routeWanted = true;
    m_seek.m_target = {m_position.x, m_position.y};
    m_route.clear();
    m_routeCursor = 0;
    m_routeIndex = 0;
    spawnEffect(CreatureCode::kFreeze);
    postMusic(DeerCode::kMusicDeerCalm);
    if (rider != nullptr)
        sendTo(rider, DeerCode::kDismounted);
}

// [SECTION] Ride routes

void ADeer::planRideRoute()
{
    // A failed plan leaves m_route empty. stateMounted then stops replanning and keeps its current
    // target.
    m_route.clear();
    m_routeCursor = 0;
    if (m_segment == nullptr)
        return;
    AVoronoiGraph& graph = m_segment->m_voronoiGraph;
    const glm::vec2 own{m_position.x, m_position.y};
    AVoronoiCell* start = graph.findNearestCell(own);
    if (start == nullptr)
        return;
    // The name test is a substring search, so any level name containing kNoExitRoom turns exits
    // off.
    const bool exitsAllowed = m_segment->getLevelDefinitionName().find(kNoExitRoom) == std::string::npos;

    // Reuses m_nearby and keeps the open sight at the smallest 2D distance. On equal distances the
    // earlier one is kept.
    auto nearestOpen = [&](uint16_t typeId, float range) -> AGameObject* {
        m_nearby.clear();
        m_segment->getObjectsOfType(own, range, typeId, m_nearby);
        AGameObject* best = nullptr;
        float bestDistance = 0.0f;
        for (AGameObject* object : m_nearby) {
            if (object == nullptr || !isOpenSight(*object))
                continue;
            const float d = glm::length(glm::vec2(object->m_position.x, object->m_position.y) - own);
            if (best == nullptr || d < bestDistance) {
                best = object;
                bestDistance = d;
            }
        }
        return best;
    };
    auto cellOf = [&](const AGameObject* object) {
        return object != nullptr ? graph.findNearestCell({object->m_position.x, object->m_position.y}) : nullptr;
    };
    auto openNeighbourOf = [&](const AGameObject* object) {
        AVoronoiCell* cell = cellOf(object);
        return cell != nullptr ? cell->randomOpenNeighbour() : nullptr;
    };

    // Goals are tried in order, first with the plain search and then allowing marked cells: the
    // nearest unactivated pyramid within 8000; an open neighbour of the nearest resting
    // storyteller; the nearest unsolved complex pattern; the nearest unsolved pattern; and, when
    // exits are allowed, an open neighbour of the nearest other sub-entrance. The first route
    // found wins.
    for (const bool allowMarked : {false, true}) {
        if (tryRoute(start, cellOf(nearestOpen(kTypeIdPyramid, kPyramidRange)), allowMarked))
            return;
        if (tryRoute(start, openNeighbourOf(nearestOpen(kTypeIdStoryteller, kSightRange)), allowMarked))
            return;
        if (tryRoute(start, cellOf(nearestOpen(kTypeIdComplexPattern, kSightRange)), allowMarked))
            return;
        if (tryRoute(start, cellOf(nearestOpen(kTypeIdPattern, kSightRange)), allowMarked))
            return;
        if (exitsAllowed) {
            const AGameObject* sub = m_segment->findNearestOtherSubEntrance(own);
            // The sub-entrance route is refused when its last cell ends more than 1500 from the
            // goal cell's centre.
            if (tryRoute(start, openNeighbourOf(sub), allowMarked, kSubEntranceEndLimit))
                return;
        }
    }
    if (exitsAllowed && tryRoute(start, cellOf(m_segment->findNearestOtherEntrance(own)), true))
        return;
    // The last resort is a route to one random passable neighbour. If that fails too, m_route
    // stays empty.
    tryRoute(start, start->randomPassableNeighbour(), false);
}

bool ADeer::isLandingClear(glm::vec2 point) const
{
    // Without a segment, every point counts as clear. Only the four listed types refuse a landing;
    // any other object near the point is ignored.
    if (m_segment == nullptr)
        return true;
    m_nearby.clear();
    m_segment->getNearbyObjects(point, m_nearby);
    for (const AGameObject* object : m_nearby) {
        const uint16_t t = object->m_typeId;
        if (t == kTypeIdRock || t == kTypeIdSquareRock || t == kTypeIdSlopeBlocker || t == kTypeIdSlopeBottom)
            return false;
    }
    return true;
}

// [SECTION] States

void ADeer::stateMounted(float dt)
{
    if (rideHasNoRider())
        return;
    m_effectPool.update(dt);
    // The untamed ride uses the personal factor: factor 1.1 gives 639.6 × 1.1 = 703.56 units per
    // second.
    m_maxSpeed = m_speedFactor * kDeerMountedSpeed;
    m_stateTime += dt;
    // m_stateTime was reset in onMounted, so an untamed ride lasts at most 7 s whatever the prompt
    // is doing.
    if (m_stateTime > kDeerUntamedRideTime) {
        endRide();
        return;
    }
    const bool press = pressAction();
    const uint32_t riderColor = m_rider != nullptr ? m_rider->getBaseColor().packed() : kColorWhite.packed();
    const uint32_t ownColor = getLastColor().packed();
    const bool bubbles = m_talkEffect != nullptr && m_talkEffect->getFrameCount() > 0;
    // A press while no prompt shows cannot tame. It only raises the rider's bubble.
    if (press && !m_promptShown && bubbles)
        m_effectPool.spawnAnimationRaised(m_talkEffect, {10.0f, 0.0f}, kPi * 0.5f, riderColor, 1.1f, 0.7f);
    m_stateTime2 += dt;
    if (m_promptShown) {
        if (press && m_stateTime2 > kPromptOpen && m_stateTime2 < kPromptClose) {
            rumbleGamepad(55, 255);
            if (bubbles) {
                m_effectPool.spawnAnimationRaised(m_talkEffect, {0.0f, 0.0f}, kPi * 0.5f, riderColor, 1.6f, 0.7f);
                m_effectPool.spawnAnimationRaised(m_talkEffect, {25.0f, 0.0f}, -kPi * 0.5f, ownColor, 1.6f, 0.7f);
            }
            m_states.setCurrentState(DeerState::kRider);
            m_stateTime = 0.0f;
            m_stateTime2 = 0.0f;
            m_threatCheckTime = 0.0f;
            m_jumpCooldown = 0.0f;
            m_pauseTime = randomFloatRange(0.1f, 0.2f);
            m_wanderOffset = {0.0f, 0.0f};
            m_riderIdle = true;
            // This near stop lasts for this update only. On its first run, stateRider sets the
            // idle speed of 123 until the stick moves.
            m_maxSpeed = 0.2f;
            if (XKAudioMgr* audio = XKAudioMgr::instance())
                audio->setIntensityTarget(1.0f);
            playFlatSound("ride_control");
            designEvent("deer", "rider", "complete");
            return;
        }
        // A prompt left unanswered hides and records a timeout. The deer keeps running toward the
        // sights.
        if (m_stateTime2 > kPromptTimeout) {
            m_promptShown = false;
            m_stateTime2 = randomFloatRange(-1.0f, 0.0f);
            designEvent("deer", "rider", "timeout");
        }
    } else if (m_stateTime2 > kPromptReturn) {
        rumbleGamepad(55, 100);
        if (bubbles)
            m_effectPool.spawnAnimationRaised(m_talkEffect, {15.0f, 0.0f}, -kPi * 0.5f, ownColor, 1.1f, 0.5f);
        m_stateTime2 = 0.0f;
        m_promptShown = true;
    }
    // m_routeIndex 1 skips the route's first cell, which is the one nearest the deer. A one-cell
    // route leaves m_routeWanted set, so the route is planned again on the next update. An empty
    // route stops replanning.
    if (m_routeWanted) {
        planRideRoute();
        if (m_route.empty()) {
            m_routeWanted = false;
        } else {
            m_routeIndex = 1;
            if (m_route.size() > 1) {
                m_seek.m_target = m_route[1]->m_centre;
                m_routeWanted = false;
            }
        }
    }
    // Within 80 units of the target, the next cell is taken. Past the last cell, a new plan is
    // requested.
    if (glm::length(m_seek.m_target - glm::vec2(m_position.x, m_position.y)) < kRouteCellReach) {
        ++m_routeIndex;
        if (m_routeIndex < m_route.size())
            m_seek.m_target = m_route[m_routeIndex]->m_centre;
        else
            m_routeWanted = true;
    }
    moveWithGait(dt);
    carryRider();
}

void ADeer::stateRider(float dt)
{
    if (rideHasNoRider())
        return;
    const XKInputState* input = XKInputState::instance();
    const glm::vec2 stick{input != nullptr ? input->m_axisX : 0.0f, input != nullptr ? input->m_axisY : 0.0f};
    const glm::vec2 own{m_position.x, m_position.y};
    const glm::vec2 along{std::cos(m_heading), std::sin(m_heading)};
    // The stick vector is used as it is, without normalizing. A stick of (0.5, 0) aims at own +
    // (200, 0); a stick inside 0.25 aims 400 straight ahead.
    if (glm::length(stick) > kRiderStickDeadZone) {
        m_riderIdle = false;
        m_seek.m_target = own + stick * kSteerReach;
    } else {
        m_seek.m_target = own + along * kSteerReach;
    }
    // The deer stays idle until the stick first leaves the dead zone. Nothing in this state sets
    // m_riderIdle again.
    if (!m_riderIdle) {
        // m_pauseTime serves as the wander timer here. Every 0.1 to 0.2 s it re-draws the offset
        // that pulls the target sideways.
        m_pauseTime -= dt;
        if (m_pauseTime < 0.0f) {
            m_pauseTime = randomFloatRange(0.1f, 0.2f);
            if (randomPercent() >= kWanderChance) {
                m_wanderOffset = {0.0f, 0.0f};
            } else {
                const float a = randomAngle();
                m_wanderOffset = glm::vec2(std::cos(a), std::sin(a)) * kSteerReach;
            }
        }
        m_seek.m_target += m_wanderOffset;

        m_maxSpeed = kDeerRiderSpeed;
        m_stateTime += dt;
        m_stateTime2 += dt;
        const float ground = m_segment != nullptr ? m_segment->getGroundHeight(own + along * kEdgeProbe) : 0.0f;
        // The ground 120 ahead is compared with the deer's height. With the deer at z 500 and the
        // ground at 380, 380 is below 400, so an automatic leap is searched for.
        if (ground < m_position.z - kDeerChasmDrop && canJump()) {
            const float reach = kDeerJumpForwardSpeed * jumpDuration();
            // A try is taken only if all 5 samples lie within 30 of the deer's height and the
            // landing is clear; the first such try wins. With reach = 615 × duration, a 1-s jump
            // lands 467.4 ahead on try 0.
            for (int32_t i = 0; i < kLeapTries; ++i) {
                const float base = kLeapBase + kLeapStep * static_cast<float>(i);
                bool level = true;
                for (int32_t j = 0; j < kLeapSamples && level; ++j) {
                    const glm::vec2 at = own + along * (reach * (base + kLeapSampleStep * static_cast<float>(j)));
                    const float h = m_segment != nullptr ? m_segment->getGroundHeight(at) : 0.0f;
                    level = std::fabs(h - m_position.z) <= kDeerJumpHeightLimit;
                }
                const glm::vec2 landing = own + along * (reach * (base + kLeapLandingShare));
                if (level && isLandingClear(landing)) {
                    startJump(true, landing);
                    // Each jump, automatic or pressed, counts as 4 s of the 16-s ride clock.
                    m_stateTime2 += kDeerRideJumpCost;
                    return;
                }
            }
        }
        // m_stateTime2 counts only the steered time plus the jump costs. The idle time before the
        // stick moves does not count.
        if (m_stateTime2 > kDeerRideTime) {
            endRide();
            return;
        }
        m_jumpCooldown = maxZero(m_jumpCooldown - dt);
        // Any press returns without moving or carrying the rider for this update, even on cooldown
        // or when the jump is refused.
        if (pressAction()) {
            if (m_jumpCooldown > 0.0f)
                return;
            const glm::vec2 point = own + along * kSteerReach;
            const float h = m_segment != nullptr ? m_segment->getGroundHeight(point) : 0.0f;
            // A pressed jump lands 400 ahead and needs a height difference strictly under 30. The
            // free jump in stateJump refuses only differences above 30.
            if (std::fabs(h - m_position.z) < kDeerJumpHeightLimit && isLandingClear(point) && canJump()) {
                startJump(true, point);
                m_stateTime2 += kDeerRideJumpCost;
                m_jumpCooldown = kJumpCooldown;
            }
            return;
        }
    } else {
        m_maxSpeed = kDeerRiderIdleSpeed;
    }
    moveWithGait(dt);
    carryRider();
}
