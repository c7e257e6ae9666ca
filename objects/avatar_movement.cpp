// The avatar's frame (see avatar.h): the prologue (harm, cooldowns, sinking while
// dead), the input with stamina and running, the default step of the walking states,
// the free-movement tail with push, ground, water and the collision step, the walk
// and run cycle with its footsteps, and the collision step's hooks.
//
// Rates that are given per 60 Hz step are raised to the power dt x 60, so that the
// avatar behaves the same at any frame rate; rates in seconds are applied as they are.
#include "objects/avatar.h"

#include "core/math_util.h"
#include "gameflow/game_flow.h"
#include "objects/scene_effects_host.h"
#include "platform/input_state.h"
#include "segment/ground_grid.h"
#include "segment/water_area.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Caps how much exposure one frame can take in: 0.07 per 60 Hz step, so a 1/30 s frame takes at
// most 0.14.
constexpr float kHarmRate = 0.07f;        // exposure per 60 Hz step at most
constexpr float kHarmLimit = 2.0f;        // exposure above this knocks the avatar down
constexpr float kHarmDecay = 0.5f;        // exposure per second
constexpr float kStaminaUse = 0.5f;       // per second of running
// Taken off once, when refilling starts after the run key is let go, by capping the stamina at the
// maximum minus this amount.
constexpr float kStaminaReleaseCost = 0.25f;
constexpr float kStaminaRefill = 0.6f;    // of the maximum per second
constexpr float kStickFullPush = 0.5f;    // stick length from which the full base speed is asked
// Smallest stick length counted when asking for speed. With the doubling in inputStep, any tilt
// asks for at least 0.4 of the base speed.
constexpr float kStickFloor = 0.2f;
constexpr float kWaterWalkFactor = 0.6f;
constexpr float kWaterRunFactor = 0.85f;
constexpr float kBoostDecay = 0.95f;      // of the boost kept per 60 Hz step
constexpr float kBoostFloor = 1.0f;
constexpr float kPushDecay = 0.9f;        // of the push kept per 60 Hz step
constexpr float kPushFloor = 0.1f;        // squared speed below which a push ends
constexpr float kTurnLand = 3.5f;
constexpr float kTurnWater = 1.5f;
constexpr float kSwimLeanMin = -2.1991148f;
constexpr float kSwimLeanMax = 1.0995574f;
constexpr float kWalkingCycleSpeed = 494.77f; // legs keep this pace when stopped before a footfall
constexpr float kDeepWaterSurface = 125.0f;   // water depth over deep ground
constexpr float kSoftDrag = 0.01f;
// Overlap of the two radii with a landing blocker, in world units, beyond which canPassSoft counts
// squeeze time.
constexpr float kSqueezeOverlap = 10.0f;
constexpr float kSqueezeTime = 1.0f;          // seconds pressed into a slope blocker
// onStuck adds the overlap itself, not seconds, to m_squeezeTime once the overlap exceeds this.
// kStuckLimit bounds that sum, so 21 frames at overlap 5 pass 100.
constexpr float kStuckOverlap = 4.0f;
constexpr float kStuckLimit = 100.0f;
constexpr int32_t kKillerSlopeBlocker = 2012;
constexpr int32_t kKillerStuck = 3;
constexpr uint16_t kTypeTree = 102;
constexpr uint16_t kTypeStones = 107;
constexpr uint16_t kTypeRock = 108;
constexpr uint16_t kTypeSquareRock = 109;
constexpr uint16_t kTypePatternFern = 110;
// Ground kinds from kWaterKind up count as water. Only kDeepWaterKind turns walking and running
// into swimming and lifts the avatar kDeepWaterSurface above the ground.
constexpr uint8_t kWaterKind = 18;
constexpr uint8_t kDeepWaterKind = 20;
// A water footstep spawns its ripple this far ahead of the avatar, kRippleSide to the side of the
// stepping foot, and kRippleBelowSurface under the area's water level.
constexpr float kRippleAhead = 26.0f;
constexpr float kRippleSide = 10.0f;
constexpr float kRippleBelowSurface = 4.6f;
constexpr float kStepVolumeWater = 0.45f;
constexpr float kStepVolumeLand = 0.16f;
constexpr float kSwimSoundVolume = 0.8f;
// Below this measured speed the swim cycle runs at its plain rate, and with no input it stops on
// kSwimRestFrame.
constexpr float kSwimStrokeMinSpeed = 27.0f;
constexpr int32_t kSwimRestFrame = 14;

// A per-60 Hz-step factor over a step of dt seconds.
float perStep(float factor, float dt)
{
    // Compounds a per-step factor over the frame. For example, 0.95 over a 1/30 s frame gives
    // 0.95² = 0.9025, the same as two 60 Hz steps.
    return std::pow(factor, dt * 60.0f);
}

bool isFootFrame(int32_t frame)
{
    // Frames of the walk and run cycle on which a stop to idle is allowed. On any other frame the
    // legs keep moving until one of these shows.
    return frame == 2 || frame == 3 || frame == 8 || frame == 9;
}

} // namespace

// [SECTION] The frame

void AAvatar::update(float dt)
{
    m_updateThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Records the thread that runs the frame, with relaxed ordering, before anything else happens.
    if (m_hasGoneFollowers.load(std::memory_order_acquire))
        applyGoneFollowers();
    if (m_updateDisabled)
        return;
    m_resetTimer += dt;
    m_plantHitCooldown = std::max(m_plantHitCooldown - dt, 0.0f);

    // Harm builds up at a bounded rate and fades; above the limit the avatar falls.
    if (m_exposureInput > 0.0f) {
        // Adds the input, bounded by the per-step rate. For example, at 60 Hz an input of 0.5 adds
        // only 0.07, and the rest is dropped because the input is zeroed. Exposure past kHarmLimit
        // knocks the avatar down with its current heading and a target speed of zero.
        m_exposure += std::min(m_exposureInput, dt * 60.0f * kHarmRate);
        m_exposureInput = 0.0f;
        if (m_exposure > kHarmLimit) {
            m_knockHeading = m_heading;
            m_maxSpeed = 0.0f;
            setState(kAvatarFalling);
        }
    }
    // Decay runs every frame, including a frame that just added exposure.
    if (m_exposure > 0.0f) {
        m_exposure -= dt * kHarmDecay;
        if (m_exposure < 0.0f) {
            m_exposure = 0.0f;
        } else if (ASceneEffectsHost* host = ASceneEffectsHost::instance()) {
            // The grade value eases from 1 at no exposure to 0 at exposure 2. Exposure 1 gives v
            // 0.5, so the value is 1 − sin(π/4) ≈ 0.29. It is only set while exposure stays
            // positive, so the frame that reaches zero leaves the last grade in place.
            const float v = clampFloat(m_exposure * 0.5f, 0.0f, 1.0f);
            host->setHsvGrade(0.0f, std::max(1.0f - std::sin(v * kPi * 0.5f), 0.0f), 1.0f);
        }
    }
    m_requestCooldown = std::max(m_requestCooldown - dt, 0.0f);
    if (m_respawnGrace > 0.0f) {
        m_respawnGrace = std::max(m_respawnGrace - dt, 0.0f);
        // Grace ends early once the avatar is more than kAvatarRespawnGraceReach from the respawn
        // point on the ground plane.
        if (glm::length(glm::vec2(m_position) - m_respawnPoint) > kAvatarRespawnGraceReach)
            m_respawnGrace = 0.0f;
    }

    // A dying avatar only sinks and animates; input, state updates and movement are skipped. Once
    // z is more than kAvatarSinkDepth below the ground, the game flow is told the avatar died.
    if ((m_flags & kObjectFlagDying) != 0) {
        m_stateTime += dt;
        m_position.z -= kAvatarSinkRate * dt;
        if (m_position.z < groundHeightAt({m_position.x, m_position.y}) - kAvatarSinkDepth) {
            if (AGameFlow* flow = AGameFlow::instance())
                flow->onAvatarDied();
        }
        updateBounds();
        cycleStep(dt, false, false);
        m_localParticles.update(dt);
        m_turningParticles.update(dt);
        refreshBoundsAndRefile();
        return;
    }

    const AGameFlow* flow = AGameFlow::instance();
    // With input locked, running stops and the asked speed is zero, so the walking states slow to
    // a stop. The action press is left unconsumed.
    if (flow != nullptr && flow->isInputLocked()) {
        m_running = false;
        m_inputSpeed = 0.0f;
    } else {
        inputStep(dt);
        XKInputState* input = XKInputState::instance();
        // An action press is consumed and counted once, except while falling or riding, where it
        // stays set in the input state.
        if (input != nullptr && m_state != kAvatarFalling && m_state != kAvatarRiding && input->m_actionPressed) {
            input->m_actionPressed = false;
            ++m_actionPresses;
        }
    }
    // Under manual steering, m_maxSpeed keeps the value set elsewhere. Otherwise the input decides
    // the target speed each frame.
    if (!m_manualSteer)
        m_maxSpeed = m_inputSpeed;

    switch (m_state) {
    case kAvatarIdle: updateIdle(dt); break;
    case kAvatarDash: updateDash(dt); break;
    case kAvatarLaunched: updateLaunched(dt); break;
    case kAvatarFalling: updateFalling(dt); break;
    case kAvatarMounting: updateMounting(dt); break;
    case kAvatarRiding:
    case kAvatarMountJump: updateRiding(dt); break;
    case kAvatarSit: updateSit(dt); break;
    case kAvatarGreet: updateGreet(dt); break;
    case kAvatarStandUp: updateStandUp(dt); break;
    case kAvatarSheepJump: updateSheepJump(dt); break;
    case kAvatarSlide: updateSlide(dt); break;
    case kAvatarPortal: updatePortal(dt); break;
    case kAvatarLifted: updateLifted(dt); break;
    case kAvatarSwim: updateSwim(dt); break;
    // States without their own update, such as walking and running, take the default step followed
    // by the shared free-movement tail.
    default:
        defaultStep(dt);
        freeMovementTail(dt);
        break;
    }
}

// [SECTION] Input and stamina

void AAvatar::inputStep(float dt)
{
    const XKInputState* input = XKInputState::instance();
    // Sitting, greeting, standing up and the portal ignore the run key. Ignoring it both stops
    // running and lets stamina refill.
    const bool runKey = input != nullptr && input->m_runHeld && m_state != kAvatarSit && m_state != kAvatarGreet &&
        m_state != kAvatarStandUp && m_state != kAvatarPortal;
    const float x = input != nullptr ? input->m_axisX : 0.0f;
    const float y = input != nullptr ? input->m_axisY : 0.0f;
    // The stick flag is only updated while there is input, so a released stick keeps the last
    // source.
    if (input != nullptr && (x != 0.0f || y != 0.0f))
        m_inputFromStick = input->m_stickMoved;
    if (x == 0.0f && y == 0.0f) {
        m_inputSpeed = 0.0f;
        // With no input after stick use, the input direction follows the current heading. This
        // keeps turningStep from swinging back to an old stick direction.
        if (m_inputFromStick)
            m_inputDir = {std::cos(m_heading), std::sin(m_heading)};
    } else {
        const float m = std::sqrt(x * x + y * y);
        const float base = m_state == kAvatarSwim ? kAvatarSwimSpeed : kAvatarWalkSpeed;
        // Stick lengths of kStickFullPush and above ask for the full base speed. Below that, the
        // length is doubled with a floor: 0.3 asks for 0.6 of the base speed, 0.1 for 0.4, and
        // 0.49 for 0.98.
        m_inputSpeed = m >= kStickFullPush ? base : std::max(m, kStickFloor) * base * 2.0f;
        if (m > 1e-8f)
            m_inputDir = {x / m, y / m};
    }

    // Running drains 0.5 per second. Reaching zero ends running at once and returns with the
    // stick-derived speed already asked.
    if (runKey && m_stamina > 0.0f && !m_exhausted) {
        m_stamina -= dt * kStaminaUse;
        if (m_stamina <= 0.0f) {
            m_stamina = 0.0f;
            m_running = false;
            return;
        }
    } else if (runKey && m_stamina <= 0.0f && !m_exhausted) {
        // Holding the key with nothing left: no refill until it is let go.
    } else {
        // Refill also runs while exhausted with the key held, since the first two branches need
        // !m_exhausted. The first refill frame starts panting and takes off kStaminaReleaseCost.
        // For a maximum of 1, a stamina of 0.1 stays 0.1, while 0.9 drops to 0.75.
        if (m_stamina < m_maxStamina) {
            if (!m_panting && !m_exhausted) {
                m_panting = true;
                m_pantTime = 0.0f;
                m_pantCooldown = 0.0f;
                m_pantCount = 0;
                m_stamina = std::min(m_stamina, m_maxStamina - kStaminaReleaseCost);
            }
            m_exhausted = true;
            // Refills 0.6 of the maximum per second, so a full bar from empty takes about 1.67 s.
            // Running stays barred until the bar is full.
            m_stamina += m_maxStamina * kStaminaRefill * dt;
        }
        // Only a full bar ends exhaustion, and the stamina is clamped back to the maximum.
        if (m_stamina >= m_maxStamina && m_exhausted) {
            m_stamina = m_maxStamina;
            m_exhausted = false;
        }
    }
    // Running swaps in the run speed for the current medium, overriding the stick-derived speed.
    if (runKey && !m_exhausted && m_stamina > 0.0f) {
        m_inputSpeed = m_state == kAvatarSwim ? kAvatarSwimRunSpeed : kAvatarRunSpeed;
        m_running = true;
    } else {
        m_running = false;
    }
}

// [SECTION] Default step and free movement

bool AAvatar::showsFootFrame() const
{
    return isFootFrame(m_cursor.frame);
}

void AAvatar::defaultStep(float dt)
{
    // Tutorial run time counts only unbroken running. A stop before 1.75 s resets it, while a
    // longer run is kept.
    if (m_tutorialTracking) {
        m_tutorialTimer += dt;
        m_tutorialTotalTime += dt;
        if (m_state == kAvatarRun)
            m_tutorialRunTime += dt;
        else if (m_tutorialRunTime < 1.75f)
            m_tutorialRunTime = 0.0f;
    }
    // With no target speed, the avatar goes idle at a foot frame. Otherwise the legs keep going at
    // no less than kAvatarMinCycleSpeed until a foot frame shows, unless a push is moving them.
    if (m_maxSpeed == 0.0f && (!m_pushed || m_inputSpeed == 0.0f)) {
        if (showsFootFrame())
            setState(kAvatarIdle);
        else if (!m_pushed)
            m_maxSpeed = std::max(m_speed, kAvatarMinCycleSpeed);
    }
    if (m_state == kAvatarRun)
        emitRunDust(dt);
    m_walkAgainstPush = false;
    // Walking counts as against the push when the push direction is more than 120 degrees from the
    // heading (dot product below −0.5).
    if (m_pushVelocity != glm::vec2(0.0f) && m_state == kAvatarWalk) {
        const glm::vec2 u = glm::normalize(m_pushVelocity);
        m_walkAgainstPush = -(u.x * std::cos(m_heading) + u.y * std::sin(m_heading)) > 0.5f;
    }
    // Running begins only once the speed has passed kAvatarRunThreshold, so pressing the run key
    // from a stop walks first.
    if (m_running && m_state != kAvatarRun && m_speed > kAvatarRunThreshold)
        setState(kAvatarRun);
    else if (!m_running && m_state == kAvatarRun)
        setState(kAvatarWalk);
    if (m_segment != nullptr) {
        const AGroundPoint* ground = m_segment->getGroundPoint(m_position.x, m_position.y);
        // Water is sampled at the current position here and again at the new position in
        // freeMovementTail.
        m_inWater = ground != nullptr && ground->kind >= kWaterKind;
        if (m_inWater && (m_state == kAvatarWalk || m_state == kAvatarRun) && ground->kind == kDeepWaterKind)
            setState(kAvatarSwim);
    }
    // Water slows the target speed after it is set, for example to 0.85 of the run speed when
    // running. The boost is added afterwards and is not slowed.
    if (m_inWater)
        m_maxSpeed *= (m_running || m_state == kAvatarRun) ? kWaterRunFactor : kWaterWalkFactor;
    if (m_speedBoost > 0.0f)
        m_maxSpeed += m_speedBoost;
}

void AAvatar::freeMovementTail(float dt)
{
    // The boost fades by 0.95 per 60 Hz step and is dropped once it falls below 1.
    m_speedBoost *= perStep(kBoostDecay, dt);
    if (m_speedBoost < kBoostFloor)
        m_speedBoost = 0.0f;
    // Order matters here: turning sets the heading and speedStep sets the speed that the new
    // position below is built from.
    updatePanting(dt);
    handleAction(dt);
    turningStep(dt);
    speedStep(dt);

    const glm::vec3 old = m_position;
    m_hitWall = false;
    // The position moves along the new heading by speed × dt, then applyPush adds the push on top.
    glm::vec2 p{m_position.x + std::cos(m_heading) * m_speed * dt, m_position.y + std::sin(m_heading) * m_speed * dt};
    bool pushApplied = false;
    p = applyPush(p, dt, pushApplied);

    float groundZ = 0.0f;
    bool deep = false;
    const AGroundPoint* ground = m_segment != nullptr ? m_segment->getGroundPoint(p.x, p.y) : nullptr;
    if (ground != nullptr) {
        groundZ = static_cast<float>(ground->height);
        m_inWater = ground->kind >= kWaterKind;
        deep = ground->kind == kDeepWaterKind;
        if (m_inWater && deep && (m_state == kAvatarWalk || m_state == kAvatarRun))
            setState(kAvatarSwim);
    } else {
        m_inWater = false;
    }
    // On land the avatar stands at ground height, and blockHeightStep checks against the old
    // position whether a wall was hit. In water no height check runs, and deep water lifts the
    // avatar to kDeepWaterSurface.
    if (!m_inWater) {
        m_position = {p.x, p.y, groundZ};
        m_hitWall = m_segment != nullptr && blockHeightStep({old.x, old.y}, old.z);
    } else {
        m_position = {p.x, p.y, groundZ + (deep ? kDeepWaterSurface : 0.0f)};
    }
    updateBounds();
    if (m_state != kAvatarMounting && m_state != kAvatarRiding && m_segment != nullptr) {
        // Running passes −1 as the drag to moveAndCollide; other walking passes kSoftDrag.
        const float drag = (m_state == kAvatarRun || m_running) ? -1.0f : kSoftDrag;
        moveAndCollide(dt, drag, {std::cos(m_heading), std::sin(m_heading)}, true, nullptr);
    }
    const float moved = std::hypot(m_position.x - old.x, m_position.y - old.y);
    // The measured speed includes push and collision, not just m_speed, and it drives the walk
    // cycle's pace. A zero dt falls back to m_speed.
    m_measuredSpeed = dt > 0.0f ? moved / dt : m_speed;
    // A wall hit marks the avatar as pushed, which makes speedStep close only a tenth of the gap.
    // Squeeze time only builds across frames that stay pushed.
    if (m_hitWall)
        m_pushed = true;
    if (!m_pushed)
        m_squeezeTime = 0.0f;
    // Water or an applied push makes the cycle treat this frame as touching something soft.
    if (m_inWater || pushApplied)
        m_touchedSoft = true;
    cycleStep(dt, m_pushed, m_touchedSoft);
    m_localParticles.update(dt);
    m_turningParticles.update(dt);
    refreshBoundsAndRefile();
    // Jumps start from the height reached this frame.
    m_jumpBaseZ = m_position.z;

    if (m_segment != nullptr) {
        const glm::vec4& r = m_segment->m_rect;
        int32_t side = -1;
        // The segment rect holds the minimum x and y in x and y and the maximum in z and w. Side 0
        // is past the maximum x, 2 below the minimum x, 1 past the maximum y and 3 below the
        // minimum y. x is tested first, so leaving through a corner reports 0 or 2.
        if (m_position.x > r.z)
            side = 0;
        else if (m_position.x < r.x)
            side = 2;
        else if (m_position.y > r.w)
            side = 1;
        else if (m_position.y < r.y)
            side = 3;
        if (side >= 0) {
            if (AGameFlow* flow = AGameFlow::instance())
                flow->onWalkedOut(side);
        }
    }
}

void AAvatar::restTail(float dt, bool withAction)
{
    // Closing steps for states that place the avatar themselves: bounds, an optional action, a
    // cycle step at plain rate, particles and refiling.
    updateBounds();
    if (withAction)
        handleAction(dt);
    cycleStep(dt, false, false);
    m_localParticles.update(dt);
    m_turningParticles.update(dt);
    refreshBoundsAndRefile();
}

glm::vec2 AAvatar::applyPush(glm::vec2 p, float dt, bool& applied)
{
    applied = false;
    if (m_pushVelocity == glm::vec2(0.0f))
        return p;
    switch (m_state) {
    case kAvatarLaunched:
    case kAvatarFalling:
    case kAvatarRiding:
    case kAvatarMountJump:
    case kAvatarSlide:
    case kAvatarPortal:
    // These states cancel any push at once and report none applied.
    case kAvatarSwim: m_pushVelocity = glm::vec2(0.0f); return p;
    default: break;
    }
    m_pushTimer = std::max(m_pushTimer - dt, 0.0f);
    float f = 1.0f;
    if (m_state == kAvatarWalk || m_state == kAvatarRun) {
        const float length = glm::length(m_pushVelocity);
        const glm::vec2 u = length > 1e-8f ? m_pushVelocity / length : m_pushVelocity;
        // o is positive when the push comes against the heading, and only then is the push scaled.
        const float o = -(u.x * std::cos(m_heading) + u.y * std::sin(m_heading));
        if (o > 0.0f) {
            if (m_state == kAvatarWalk && m_pushTimer <= 0.0f) {
                // A walk against the push, once the timer has run out, is moved 1.3 times as far.
                f = 1.3f;
            } else if (m_resistiblePush) {
                // Running sets the timer to 1, so the fade is 0 and only the angle counts.
                // Straight against (o = 1) gives 0.2 + 0.6 × 0 = 0.2, while o = 0.5 gives 0.2 +
                // 0.6 × 0.45 = 0.47. Walking lets the fade grow as the timer runs down.
                if (m_state == kAvatarRun)
                    m_pushTimer = 1.0f;
                const float fade = (1.0f - m_pushTimer) * (1.0f - m_pushTimer);
                f = 0.2f + 0.6f * clampFloat(fade + clampFloat(1.0f - 1.1f * o, 0.0f, 1.0f), 0.0f, 1.0f);
            } else {
                // Pushes that cannot be resisted still move the avatar 0.8 as far when met
                // head-on.
                f = 0.8f;
            }
        }
    }
    p += f * dt * m_pushVelocity;
    applied = true;
    // The push loses 10% per 60 Hz step and ends once its squared length drops under 0.1, so no
    // tiny drift lingers.
    m_pushVelocity *= perStep(kPushDecay, dt);
    if (glm::dot(m_pushVelocity, m_pushVelocity) < kPushFloor)
        m_pushVelocity = glm::vec2(0.0f);
    return p;
}

void AAvatar::turningStep(float dt)
{
    if (!m_manualSteer)
        m_targetHeading = std::atan2(m_inputDir.y, m_inputDir.x);
    const float before = m_heading;
    // Turns by a share (b³ + 1) of the wrapped gap, where b = dt × rate − 1. At 60 Hz the share is
    // about 0.165 on land (b ≈ −0.942) and about 0.073 in water. A frame of 1/rate seconds closes
    // the gap fully.
    const float d = wrapAngleOnce(m_targetHeading - m_heading);
    const float b = dt * (m_inWater ? kTurnWater : kTurnLand) - 1.0f;
    m_heading = wrapAngleOnce(m_heading + (b * b * b + 1.0f) * d);
    if (m_state == kAvatarSwim) {
        // Swimming leans by eight times this frame's turn, eased and clamped to the lean range.
        // Any other state zeroes the lean.
        const float e = wrapAngleOnce(8.0f * wrapAngleOnce(m_heading - before));
        m_swimLean = clampFloat(wrapAngleOnce(easeAngle(e, m_swimLean, 2.0f, dt)), kSwimLeanMin, kSwimLeanMax);
    } else {
        m_swimLean = 0.0f;
    }
}

// Closes a share of the gap to the target speed: half of it per 60 Hz step on land,
// a tenth when blocked or in water, compounded over the frame's length so that a
// shorter frame closes less and two of them close what one 60 Hz step does.
void AAvatar::speedStep(float dt)
{
    const float share = (m_pushed || m_inWater) ? 0.1f : 0.5f;
    // For example, a 1/30 s frame on land closes 1 − 0.5² = 0.75 of the gap, and a blocked one
    // closes 1 − 0.9² = 0.19.
    m_speed += (m_maxSpeed - m_speed) * (1.0f - std::pow(1.0f - share, dt * 60.0f));
}

// [SECTION] The cycle

void AAvatar::cycleStep(float dt, bool collided, bool touched)
{
    if (m_state == kAvatarWalk || m_state == kAvatarRun) {
        float m = m_measuredSpeed;
        // A slow frame caused by a collision or soft touch does not freeze the legs. With input
        // they keep the minimum pace. Without input, a foot frame ends in idle; otherwise they
        // keep kWalkingCycleSpeed until a foot frame shows.
        if (m < kAvatarMinCycleSpeed && (collided || touched)) {
            if (m_inputSpeed > 0.0f) {
                m = kAvatarMinCycleSpeed;
            } else if (showsFootFrame()) {
                setState(kAvatarIdle);
                // −1 marks that the rate is left unchanged, since the state has just left walking.
                m = -1.0f;
            } else {
                m = kWalkingCycleSpeed;
            }
        }
        if (m >= 0.0f) {
            if (m_state == kAvatarRun)
                m_animRate = collided ? 1.0f : m / kAvatarRunSpeed;
            else
                m_animRate = m / kAvatarWalkSpeed;
        }
        // After the switch to idle, this frame advances at plain rate and skips footsteps.
        if (m_state != kAvatarWalk && m_state != kAvatarRun) {
            m_cursor.advance(dt);
            return;
        }
        m_cursor.advance(m_animRate * dt);
        // m_stepFrame alternates between frames 0 and 6, so each cycle makes two footsteps.
        if (m_cursor.frame == m_stepFrame) {
            m_stepFrame = m_stepFrame == 0 ? 6 : 0;
            const bool run = m_state == kAvatarRun;
            AWaterArea* area = m_segment != nullptr
                ? findWaterArea(m_segment->m_waterAreas, {m_position.x, m_position.y})
                : nullptr;
            if (m_inWater && area != nullptr) {
                const glm::vec2 ahead{std::cos(m_heading), std::sin(m_heading)};
                // The ripple goes to the side of the stepping foot. After a step on frame 0 (next
                // target 6) it lies a quarter turn counterclockwise from the heading; after frame
                // 6 it lies a quarter turn clockwise.
                const float side = m_heading + (m_stepFrame == 6 ? kPi * 0.5f : -kPi * 0.5f);
                const glm::vec2 at = glm::vec2(m_position.x, m_position.y) + ahead * kRippleAhead +
                    glm::vec2(std::cos(side), std::sin(side)) * kRippleSide;
                area->m_ripples.spawnRipple(at, area->m_waterLevel - kRippleBelowSurface, kRippleKindCreature, 0.0f);
                playSound(run ? "water_run" : "water_step", kStepVolumeWater);
            } else if (m_inWater) {
                playSound(run ? "water_run" : "water_step", kStepVolumeWater);
            } else {
                playSound(run ? "run_step" : "walk_step", kStepVolumeLand);
            }
        }
        return;
    }
    if (m_state == kAvatarSwim) {
        // The stroke sound is played on each update while the cursor is on frame 0.
        if (m_cursor.frame == 0)
            playSound("water_swim", kSwimSoundVolume);
        // Fast swimming plays at no less than rate 1, and faster above kAvatarSwimSpeed. Slow
        // swimming with no input stops on kSwimRestFrame.
        if (m_measuredSpeed >= kSwimStrokeMinSpeed)
            m_cursor.advance(std::max(m_measuredSpeed / kAvatarSwimSpeed, 1.0f) * dt);
        else if (!(m_inputSpeed == 0.0f && m_cursor.frame == kSwimRestFrame))
            m_cursor.advance(dt);
        return;
    }
    // All other states advance the cursor at plain rate.
    m_cursor.advance(dt);
}

// [SECTION] Collision hooks

bool AAvatar::canPassSoft(AGameObject* other, float dt)
{
    // Returns true only when a squeeze knocks the avatar down; every other path returns false.
    if (other == nullptr)
        return false;
    const bool hidden = (other->m_flags & kObjectFlagHidden) != 0;
    const bool removed = (other->m_flags & kObjectFlagRemoved) != 0;
    switch (m_state) {
    case kAvatarRun:
    case kAvatarDash:
        // Running or dashing through a visible object costs 0.01 stamina per second of contact.
        if (!hidden && !removed)
            m_stamina = std::max(m_stamina - dt * 0.01f, 0.0f);
        break;
    case kAvatarLaunched:
        // A launched avatar fades out the rocks and trees it touches.
        if (!removed && (other->m_typeId == kTypeRock || other->m_typeId == kTypeTree))
            sendTo(other, AvatarCode::kFadeOut);
        break;
    case kAvatarMounting:
    case kAvatarSheepJump:
        // Rocks end a mount or sheep jump: the avatar drops to walking and false is returned at
        // once.
        if (!hidden && !removed && (other->m_typeId == kTypeRock || other->m_typeId == kTypeSquareRock)) {
            dismount();
            return false;
        }
        break;
    default: break;
    }
    // A squeeze needs a landing blocker, a wall hit this frame, and an avatar that is neither
    // falling nor dying.
    if ((other->m_flags & kObjectFlagLandingBlocker) != 0 && m_hitWall && m_state != kAvatarFalling &&
        (m_flags & kObjectFlagDying) == 0) {
        const float distance = std::hypot(other->m_position.x - m_position.x, other->m_position.y - m_position.y);
        // Overlap is the radii sum minus the centre distance; radii adding to 40 at distance 28
        // overlap by 12, past kSqueezeOverlap. The time accumulates until it exceeds kSqueezeTime,
        // and freeMovementTail resets it on unpushed frames.
        if (other->m_body.radius + kAvatarBodyRadius - distance > kSqueezeOverlap) {
            m_squeezeTime += dt;
            if (m_squeezeTime > kSqueezeTime) {
                m_killerClass = kKillerSlopeBlocker;
                m_knockHeading = m_heading;
                m_maxSpeed = 0.0f;
                setState(kAvatarFalling);
                return true;
            }
        }
    }
    return false;
}

void AAvatar::onTouchSmallSoft(AGameObject* other, float dt)
{
    // Only running or dashing breaks small soft objects, and hidden or removed ones are skipped.
    if (other == nullptr || (m_state != kAvatarRun && m_state != kAvatarDash))
        return;
    if ((other->m_flags & (kObjectFlagHidden | kObjectFlagRemoved)) != 0)
        return;
    sendTo(other, AvatarCode::kDestroyed);
    if (other->m_typeId == kTypePatternFern)
        playSound("plant_pattern", 1.0f);
    // Stones are broken but give no hit effect, stamina or speed.
    if (other->m_typeId == kTypeStones)
        return;
    // The cooldown is cleared by the next frame's update, so within one frame only the first plant
    // touched emits the two hit effects.
    if (m_plantHitCooldown <= 0.0f) {
        emitPlantHit(*other);
        emitPlantHit(*other);
        m_plantHitCooldown = 0.001f;
    }
    // Each plant touched gives back 0.075 stamina per second, up to the maximum, and adds 150 per
    // second to the speed.
    m_stamina = std::min(m_stamina + dt * 0.075f, m_maxStamina);
    m_speed += dt * 150.0f;
}

void AAvatar::onStuck(float overlap)
{
    // Stuck overlap is ignored while falling or dying.
    if (m_state == kAvatarFalling || (m_flags & kObjectFlagDying) != 0)
        return;
    // An overlap above kStuckOverlap adds to the same m_squeezeTime that canPassSoft uses; a
    // smaller overlap resets it.
    if (overlap > kStuckOverlap) {
        m_squeezeTime += overlap;
        if (m_squeezeTime > kStuckLimit) {
            m_killerClass = kKillerStuck;
            m_knockHeading = m_heading;
            m_maxSpeed = 0.0f;
            setState(kAvatarFalling);
        }
    } else {
        m_squeezeTime = 0.0f;
    }
}
