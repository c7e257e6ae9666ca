// The avatar's states (see avatar.h): the entry operation, the steps of the states
// that are not riding or jumping, the action button, harm, the fall and death, the
// death holes, the portal arrival and the lift sequence that ends the game.
#include "objects/avatar.h"

#include "core/math_util.h"
#include "core/random.h"
#include "gameflow/achievements.h"
#include "gameflow/audio_mgr.h"
#include "gameflow/game_flow.h"
#include "objects/logic_object.h"
#include "objects/object_desc_manager.h"
#include "objects/one_way_slope.h"
#include "objects/scene_effects_host.h"
#include "platform/input_state.h"
#include "scenery/death_hole.h"
#include "render/animation_group.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_manager.h"

#include <algorithm>
#include <cmath>

namespace {

// Drives the avatar's state machine. setState resets the per-state timers and sets each state's
// speed limit, steering mode, animation and camera mode. Each update function steps one state per
// frame, most of them ending in freeMovementTail or restTail, and switches state through setState
// when a timer, an animation frame or input says so. handleAction consumes queued action presses
// according to the current state, and knockDown leads through the falling state to die. All
// death-hole openers share the m_deathHoleUsed guard, which only plantTree clears, while
// updatePortal and emergeFromPortal share m_seated and the noted arrival inputs.
constexpr int32_t kPracticeAchievement = 4;
constexpr float kIdleSwitchTime = 11.0f;     // seconds before the idle animation changes
constexpr float kIdleSitTime = 60.0f;        // seconds of idling before the avatar sits down
constexpr float kSitStandLimit = 2.0f;       // seconds seated before input stands the avatar up
// Seconds in the greet state before steering stands an unseated avatar up.
constexpr float kGreetStandLimit = 1.5f;
// Frame of the greet animation on which the cursor is held once it gets there.
constexpr int32_t kGreetHoldFrame = 8;
// Stored into m_sitLimit on portal arrival; a seated avatar in sit, greet or portal waits this
// long before it can stand.
constexpr float kPortalSitLimit = 9.0f;
// Seconds after portal arrival before a key or the action button can bring the seated avatar out.
constexpr float kPortalEmergeDelay = 0.5f;
// Seconds, counted from emerging, over which the colour grade eases back before post effects are
// reset.
constexpr float kPortalGradeTime = 1.3f;
// Seconds after emerging before steering stands the avatar up; the action button needs
// kPortalActionStandDelay.
constexpr float kPortalStandDelay = 1.25f;
constexpr float kPortalActionStandDelay = 1.5f;
constexpr float kRideActionDelay = 3.0f;     // seconds of riding before the action button dismounts
// Distance to the slope's landing point at which a slide ends.
constexpr float kSlideArrival = 25.0f;
// A slide ends after this many seconds even when the landing point has not been reached.
constexpr float kSlideMaxTime = 0.8f;
constexpr float kStandUpStep = 10.0f;        // units the avatar steps forward when it stands up
constexpr float kLiftSpeed = 300.0f;         // units per second towards the lift target
// Within this distance of m_liftTarget the lifted avatar stops moving towards it.
constexpr float kLiftReach = 8.0f;
// Height above the ground reached at the end of the lift's rise.
constexpr float kLiftRise = 50.0f;
// Seconds into the lift's second phase before the final death hole opens.
constexpr float kLiftEndDelay = 2.0f;
constexpr float kChargeSparkInterval = 0.4f;
// Spark colours: grey for the idle sparks while charges remain, black when a charge is pressed
// while a hole is already open, white when a charge opens one.
constexpr uint32_t kSparkGrey = 0xffe6e6e6u;
constexpr uint32_t kSparkBlack = 0xff000000u;
constexpr uint32_t kSparkWhite = 0xffffffffu;
// Above kSwimStrokeMin speed, swim strokes are emitted every 0.2–0.4 s, and above kSwimStrokeFast
// every 0.05–0.1 s.
constexpr float kSwimStrokeFast = 486.0f;
constexpr float kSwimStrokeMin = 67.5f;
// Attacker type ids in this range, compared as floats, push the avatar along their own heading
// when they knock it down.
constexpr float kCreatureTypeFirst = 1024.0f;
constexpr float kCreatureTypeLast = 2047.0f;
// Range the knocked-down avatar's speed is clamped to when it takes the attacker's speed.
constexpr float kKnockSpeedMin = 131.94f;
constexpr float kKnockSpeedMax = 879.6f;
// Fall animation frame at which the fall ends in death.
constexpr int32_t kFallDeathFrame = 6;
constexpr uint32_t kTrackCalmAfterDeath = kTrackCalm;
// Type id queried by the action hole, which takes only objects of this type.
constexpr uint16_t kTypeRock = 108;

// The scenery's death hole unless a test installs its own.
ADeathHoleMaker g_deathHoleMaker = makeAvatarDeathHole;

// Turns a per-60 Hz-step factor into the factor for dt seconds, so the result does not depend on
// frame rate: factor 0.5 at dt 1/30 gives 0.5^2 = 0.25.
float perStep(float factor, float dt)
{
    return std::pow(factor, dt * 60.0f);
}

// The share of a per-60 Hz-step fraction over a step of dt seconds.
float perStepShare(float fraction, float dt)
{
    // The fraction is clamped so the base of pow stays in 0–1. For example, fraction 0.5 at dt
    // 1/30 gives 1 − 0.5^2 = 0.75.
    return 1.0f - std::pow(1.0f - clampFloat(fraction, 0.0f, 1.0f), dt * 60.0f);
}

void setCameraMode(int32_t mode)
{
    // Does nothing when no scene effects host exists.
    if (ASceneEffectsHost* host = ASceneEffectsHost::instance())
        host->setCameraMode(mode);
}

// Stops the achievement play-time clock, unless achievement kPracticeAchievement is already
// unlocked or there is no save slot manager.
void stopPlayTimeUnlessUnlocked()
{
    if (ASaveSlotManager* slots = ASaveSlotManager::instance()) {
        if (!slots->achievements().isUnlocked(kPracticeAchievement))
            slots->achievements().stopPlayTime();
    }
}

} // namespace

// Returns the previous maker so a caller can restore it. With a null maker, openDeathHole creates
// no object but still marks the hole as used.
ADeathHoleMaker setDeathHoleMaker(ADeathHoleMaker maker)
{
    ADeathHoleMaker previous = g_deathHoleMaker;
    g_deathHoleMaker = maker;
    return previous;
}

// [SECTION] Entries

const ShadowedAnimation* AAvatar::currentEntry() const
{
    // Null when no animation is current, including any negative index.
    if (m_currentAnim < 0 || m_currentAnim >= kAvatarAnimCount)
        return nullptr;
    return &m_anims.entries[static_cast<size_t>(m_currentAnim)];
}

void AAvatar::restartAnim(int32_t anim)
{
    // No range check here: anim must be a valid index into m_anims.entries.
    m_currentAnim = anim;
    m_cursor.start(m_anims.entries[static_cast<size_t>(anim)].group);
}

namespace {

// The walk and the run share their cycle phase: switching between them keeps the
// cursor where it is (on the new group, its frame kept within it).
void switchCycle(AAvatar& avatar, int32_t anim, int32_t partner)
{
    // Already on this cycle: the cursor is left untouched.
    if (avatar.m_currentAnim == anim)
        return;
    const int32_t previous = avatar.m_currentAnim;
    // Coming from anything but the partner cycle starts the animation from the beginning.
    if (previous != partner) {
        avatar.restartAnim(anim);
        return;
    }
    avatar.m_currentAnim = anim;
    const XKAnimationGroup* group = avatar.m_anims.entries[static_cast<size_t>(anim)].group;
    avatar.m_cursor.animation = group;
    // The frame is clamped to the new group's last frame: frame 14 on a 12-frame group becomes 11,
    // and a null group gives frame 0.
    const int32_t last = group != nullptr ? std::max(group->getFrameCount() - 1, 0) : 0;
    avatar.m_cursor.frame = static_cast<uint16_t>(std::min<int32_t>(avatar.m_cursor.frame, last));
}

} // namespace

// Entering the current state again does nothing unless forced. Otherwise the timers are reset
// first, and an unknown s still resets them while leaving m_state as it was.
void AAvatar::setState(int32_t s, bool forced)
{
    if (s == m_state && !forced)
        return;
    m_stateTime = 0.0f;
    m_idleTime = 0.0f;
    m_idleTotal = 0.0f;
    // Restores full stamina and clears exhaustion, panting and the pending action particle. Used
    // by the sit, greet, sheep jump, portal, lifted and swim states.
    auto refill = [this] {
        m_showActionParticle = false;
        m_stamina = m_maxStamina;
        m_exhausted = false;
        m_panting = false;
        m_pantTime = 0.0f;
        m_pantCooldown = 0.0f;
        m_pantCount = 0;
    };
    switch (s) {
    case kAvatarNone: m_state = kAvatarNone; break;
    case kAvatarIdle:
        m_state = kAvatarIdle;
        // An already running breathing animation keeps its phase instead of restarting.
        if (m_currentAnim != kAvatarAnimIdleBreathing)
            restartAnim(kAvatarAnimIdleBreathing);
        m_maxSpeed = 0.0f;
        m_manualSteer = false;
        m_protectedFromHarm = false;
        setCameraMode(0);
        break;
    case kAvatarWalk:
        m_state = kAvatarWalk;
        m_idleMirrored = false;
        m_manualSteer = false;
        m_protectedFromHarm = false;
        m_maxSpeed = kAvatarWalkSpeed;
        // Walking uses the slow run cycle and keeps the run's phase when coming from a run.
        switchCycle(*this, kAvatarAnimSlowRun, kAvatarAnimRun);
        setCameraMode(0);
        break;
    case kAvatarRun: {
        const XKInputState* input = XKInputState::instance();
        // The sound plays only while the run button is held, not when running is entered some
        // other way.
        if (input != nullptr && input->m_runHeld)
            playSound("activate_running", 1.0f);
        m_state = kAvatarRun;
        m_idleMirrored = false;
        m_manualSteer = false;
        m_protectedFromHarm = false;
        m_maxSpeed = kAvatarRunSpeed;
        switchCycle(*this, kAvatarAnimRun, kAvatarAnimSlowRun);
        setCameraMode(0);
        break;
    }
    // Dash keeps the current speed limit and animation; updateDash shapes the limit from there.
    case kAvatarDash:
        m_state = kAvatarDash;
        m_manualSteer = true;
        m_idleMirrored = false;
        playSound("dash", 1.0f);
        break;
    case kAvatarLaunched:
        m_state = kAvatarLaunched;
        m_manualSteer = true;
        m_idleMirrored = false;
        m_maxSpeed = kAvatarLaunchSpeed;
        // A launch starts at full speed at once instead of accelerating.
        m_speed = kAvatarLaunchSpeed;
        if (m_currentAnim != kAvatarAnimRun)
            restartAnim(kAvatarAnimRun);
        break;
    case kAvatarFalling:
        m_state = kAvatarFalling;
        m_manualSteer = true;
        m_idleMirrored = false;
        // updateFalling passes m_seated to die, which opens a death hole only when it is set.
        m_seated = true;
        restartAnim(kAvatarAnimFall);
        break;
    case kAvatarMounting:
        releaseMount(false);
        m_showActionParticle = false;
        m_state = kAvatarMounting;
        m_manualSteer = true;
        m_idleMirrored = false;
        // Freezing the heading target stops turning during the mount animation.
        m_targetHeading = m_heading;
        restartAnim(kAvatarAnimMount);
        break;
    case kAvatarRiding:
        m_state = kAvatarRiding;
        m_manualSteer = true;
        sendTo(m_mount, AvatarCode::kMounted);
        setCameraMode(2);
        break;
    case kAvatarSit:
    case kAvatarGreet:
        m_state = s;
        m_manualSteer = true;
        m_idleMirrored = false;
        // Sit and greet start unseated, so the short stand limits apply; the portal state sets
        // m_seated itself.
        m_seated = false;
        m_maxSpeed = 0.0f;
        restartAnim(kAvatarAnimSit);
        refill();
        setCameraMode(1);
        break;
    case kAvatarStandUp:
        m_state = kAvatarStandUp;
        m_manualSteer = true;
        m_idleMirrored = false;
        m_protectedFromHarm = false;
        m_maxSpeed = 0.0f;
        setCameraMode(0);
        stopPlayTimeUnlessUnlocked();
        break;
    case kAvatarMountJump:
        m_state = kAvatarMountJump;
        restartAnim(kAvatarAnimMountJump);
        break;
    case kAvatarSheepJump:
        m_state = kAvatarSheepJump;
        m_manualSteer = true;
        m_idleMirrored = false;
        m_seated = false;
        m_maxSpeed = 0.0f;
        m_targetHeading = m_heading;
        m_jumpPhase = 0;
        restartAnim(kAvatarAnimJumpSheep);
        refill();
        break;
    case kAvatarSlide: {
        // The slope is taken from the segment's current message sender. Without a one-way slope
        // there is nothing to slide on, so the avatar walks instead.
        AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
        const AOneWaySlope* slope =
            sender != nullptr && sender->m_classId == AOneWaySlope::kClassId ? static_cast<AOneWaySlope*>(sender)
                                                                             : nullptr;
        if (slope == nullptr) {
            setState(kAvatarWalk);
            // Returns after the nested setState so that none of the slide set-up is applied.
            return;
        }
        m_state = kAvatarSlide;
        m_idleMirrored = false;
        m_protectedFromHarm = false;
        m_manualSteer = true;
        m_maxSpeed = kAvatarSlideSpeed;
        // The slide runs from the current position and height to the slope's landing point and
        // lower height; updateSlide moves z between the two.
        m_slideStartZ = m_position.z;
        m_slideEndZ = slope->m_lowerHeight;
        m_slideStart = {m_position.x, m_position.y};
        m_slideEnd = slope->m_landingPoint;
        m_targetHeading = std::atan2(m_slideEnd.y - m_slideStart.y, m_slideEnd.x - m_slideStart.x);
        playSound("slide_down_slope", 1.0f);
        switchCycle(*this, kAvatarAnimSlowRun, kAvatarAnimRun);
        break;
    }
    case kAvatarPortal:
        m_state = kAvatarPortal;
        // Clears the noted inputs so that presses from before the arrival do not count.
        m_arrivalKeys = {};
        m_arrivalSteer = {};
        m_manualSteer = true;
        m_idleMirrored = false;
        m_seated = true;
        m_sitLimit = kPortalSitLimit;
        m_maxSpeed = 0.0f;
        restartAnim(kAvatarAnimSit);
        // The sit animation starts at its last frame so the avatar appears already seated;
        // updateStandUp later plays it backward to frame 0.
        if (m_cursor.animation != nullptr)
            m_cursor.setLastFrame();
        refill();
        break;
    case kAvatarLifted:
        m_state = kAvatarLifted;
        m_manualSteer = true;
        m_idleMirrored = false;
        m_maxSpeed = 0.0f;
        restartAnim(kAvatarAnimSit);
        refill();
        // The lift starts in its unseated first phase; updateLifted sets m_seated once the rise is
        // complete.
        m_seated = false;
        break;
    case kAvatarSwim:
        emitWaterEntry();
        // updateSwim uses m_stateTime as the stroke countdown, so the first stroke can come 0.25 s
        // after entry.
        m_stateTime = 0.25f;
        m_state = kAvatarSwim;
        m_manualSteer = false;
        m_idleMirrored = false;
        m_seated = false;
        m_maxSpeed = kAvatarSwimRunSpeed;
        restartAnim(kAvatarAnimSwim);
        refill();
        break;
    case kAvatarHold:
        m_state = kAvatarHold;
        m_manualSteer = true;
        m_idleMirrored = false;
        m_seated = false;
        m_maxSpeed = 0.0f;
        // Hold is the only state that turns harm protection on; idle, walk, run, stand-up and
        // slide turn it off, and the others leave it as it was.
        m_protectedFromHarm = true;
        break;
    default: break;
    }
}

// [SECTION] State steps

void AAvatar::updateIdle(float dt)
{
    // m_idleTime times the current idle animation, and m_idleTotal times the whole idle; setState
    // resets both.
    m_idleTime += dt;
    m_idleTotal += dt;
    // Any speed limit above zero leaves idle for walking.
    if (m_maxSpeed > 0.0f) {
        setState(kAvatarWalk);
    } else if (m_idleTime > kIdleSwitchTime) {
        if (m_currentAnim == kAvatarAnimIdleBreathing) {
            // The switch waits until the breathing cycle is back at frame 0.
            if (m_cursor.frame == 0) {
                // The first switch comes after 11 s. Once m_idleTotal has passed 60 s, the next
                // switch point sits the avatar down instead of looking around.
                if (m_idleTotal > kIdleSitTime) {
                    setState(kAvatarSit);
                } else {
                    restartAnim(kAvatarAnimIdleLookAround);
                    m_idleMirrored = randomBool();
                }
            }
        } else if (m_currentAnim == kAvatarAnimIdleLookAround && m_cursor.isFinished()) {
            if (m_idleTotal > kIdleSitTime) {
                setState(kAvatarSit);
            } else {
                restartAnim(kAvatarAnimIdleBreathing);
                // Starting at 0.1 puts the next switch a further 10.9 s away.
                m_idleTime = 0.1f;
                m_idleMirrored = false;
            }
        }
    }
    freeMovementTail(dt);
}

void AAvatar::updateDash(float dt)
{
    // The speed profile by time in the dash: halving per 60 Hz step down to kAvatarDashFloor until
    // 0.1 s, doubling up to kAvatarDashLimit until 0.6 s, then decaying by 0.9 per step towards
    // the floor.
    const float t = m_stateTime;
    if (t <= 0.1f)
        m_maxSpeed = std::max(m_maxSpeed * perStep(0.5f, dt), kAvatarDashFloor);
    else if (t <= 0.6f)
        m_maxSpeed = std::min(m_maxSpeed * perStep(2.0f, dt), kAvatarDashLimit);
    else
        m_maxSpeed = std::max(m_maxSpeed * perStep(0.9f, dt), kAvatarDashFloor);
    // Dust is emitted only in the fast middle part.
    if (t > 0.11f && t <= 0.59f)
        emitRunDust(dt);
    m_stateTime += dt;
    if (m_stateTime >= 0.75f) {
        setState(kAvatarRun);
        // Set after setState so the run carries on straight along the current heading.
        m_inputDir = {std::cos(m_heading), std::sin(m_heading)};
    }
    freeMovementTail(dt);
}

void AAvatar::updateLaunched(float dt)
{
    // The speed is held for the whole launch; m_launchTime decides when it becomes a run.
    m_maxSpeed = kAvatarLaunchSpeed;
    m_stateTime += dt;
    if (m_stateTime >= m_launchTime) {
        setState(kAvatarRun);
        m_inputDir = {std::cos(m_heading), std::sin(m_heading)};
    }
    freeMovementTail(dt);
}

void AAvatar::updateFalling(float dt)
{
    m_stateTime += dt;
    // Each step turns the target heading towards the knock heading by a 0.5 per-60 Hz-step share;
    // at 60 Hz a 90° gap closes to 45° in one step.
    m_targetHeading =
        wrapAngleOnce(m_targetHeading + wrapAngleOnce(m_knockHeading - m_targetHeading) * perStepShare(0.5f, dt));
    // Death comes from the animation frame, not from time, and the step returns right after die
    // without freeMovementTail.
    if (m_cursor.frame >= kFallDeathFrame) {
        die(m_seated);
        return;
    }
    freeMovementTail(dt);
}

void AAvatar::turnToFirstFollower(float dt)
{
    // Turns only on the animation's first two frames, only while unseated and only with followers.
    if ((m_cursor.frame != 0 && m_cursor.frame != 1) || m_seated || m_followers.empty())
        return;
    const AGameObject* first = m_followers.front();
    const float angle = std::atan2(first->m_position.y - m_position.y, first->m_position.x - m_position.x);
    // Each call turns by a 0.1 per-step share of the gap to the first follower, capped at a
    // quarter of π either way.
    const float d = clampFloat(wrapAngleOnce(angle - m_targetHeading) * perStepShare(0.1f, dt), -kPi * 0.25f,
                               kPi * 0.25f);
    m_targetHeading = wrapAngleOnce(m_targetHeading + d);
}

void AAvatar::updateSit(float dt)
{
    m_stateTime += dt;
    // Play time is tracked only once the sit animation has finished. Standing up then needs both
    // the time limit (2 s unseated, m_sitLimit seated) and steering input.
    if (m_cursor.animation != nullptr && m_cursor.isFinished()) {
        if (ASaveSlotManager* slots = ASaveSlotManager::instance())
            slots->achievements().trackPlayTime();
        const float limit = m_seated ? m_sitLimit : kSitStandLimit;
        if (m_stateTime > limit && m_inputSpeed > 0.0f) {
            setState(kAvatarStandUp);
            m_targetHeading = m_heading;
        }
    }
    turnToFirstFollower(dt);
    freeMovementTail(dt);
}

void AAvatar::updateGreet(float dt)
{
    m_stateTime += dt;
    const int32_t frames = m_cursor.animation != nullptr ? m_cursor.animation->getFrameCount() : 0;
    // From frame 8 on, the greet is held there when the animation has more frames, with the cursor
    // time reset each step; before that frame the avatar turns to its first follower.
    if (m_cursor.frame >= kGreetHoldFrame) {
        if (frames > kGreetHoldFrame) {
            m_cursor.frame = kGreetHoldFrame;
            m_cursor.time = 0.0f;
        }
        const float limit = m_seated ? m_sitLimit : kGreetStandLimit;
        if (m_stateTime > limit && m_inputSpeed > 0.0f) {
            setState(kAvatarStandUp);
            m_targetHeading = m_heading;
        }
    } else {
        turnToFirstFollower(dt);
    }
    freeMovementTail(dt);
}

void AAvatar::updateStandUp(float dt)
{
    // Stand-up plays the current animation backward until the cursor is at frame 0 with zero time.
    // Meanwhile only particles and bounds are updated and the avatar does not move.
    if (m_cursor.animation != nullptr && !(m_cursor.frame == 0 && m_cursor.time == 0.0f)) {
        m_cursor.advanceBackward(dt);
        m_localParticles.update(dt);
        m_turningParticles.update(dt);
        refreshBoundsAndRefile();
        return;
    }
    // The avatar then steps kStandUpStep along its heading (10 units along +x for heading 0), goes
    // idle and tells each follower it has stood up.
    m_position.x += std::cos(m_heading) * kStandUpStep;
    m_position.y += std::sin(m_heading) * kStandUpStep;
    refreshBoundsAndRefile();
    setState(kAvatarIdle);
    for (size_t i = 0; i < m_followers.size(); ++i)
        sendTo(m_followers[i], AvatarCode::kStoodUp);
}

void AAvatar::updateSlide(float dt)
{
    m_maxSpeed = kAvatarSlideSpeed;
    m_stateTime += dt;
    // The heading is aimed at the landing point again on every step.
    m_targetHeading = std::atan2(m_slideEnd.y - m_position.y, m_slideEnd.x - m_position.x);
    const float distance = std::hypot(m_slideEnd.x - m_position.x, m_slideEnd.y - m_position.y);
    // Ending within 25 units or after 0.8 s, the avatar is snapped to the ground height before
    // walking.
    if (distance < kSlideArrival || m_stateTime > kSlideMaxTime) {
        setZ(groundHeightAt({m_position.x, m_position.y}));
        setState(kAvatarWalk);
        return;
    }
    turningStep(dt);
    speedStep(dt);
    m_position.x += std::cos(m_heading) * m_speed * dt;
    m_position.y += std::sin(m_heading) * m_speed * dt;
    // Height follows time, not distance: it is halfway at 0.4 s and reaches the lower height at
    // 0.8 s (0.8 × 1.25 = 1).
    m_position.z = m_slideStartZ + (m_slideEndZ - m_slideStartZ) * std::min(m_stateTime * 1.25f, 1.0f);
    restTail(dt);
}

void AAvatar::updatePortal(float dt)
{
    m_stateTime += dt;
    const XKInputState* input = XKInputState::instance();
    // Any direction key or the held run button counts. Through m_arrivalKeys.pressed, a press
    // noted before the 0.5 s delay can still bring the avatar out.
    const bool keys =
        input != nullptr && (input->m_left || input->m_right || input->m_up || input->m_down || input->m_runHeld);
    m_arrivalKeys.note(keys);
    m_arrivalSteer.note(m_inputSpeed > 0.0f);
    if (m_stateTime > kPortalEmergeDelay && m_seated && (keys || m_arrivalKeys.pressed))
        emergeFromPortal();
    ASceneEffectsHost* host = ASceneEffectsHost::instance();
    // After emerging, the grade eases back over 1.3 s; at u = 0.5 its three values are 0.3, 0.5
    // and 2.2.
    if (!m_seated && host != nullptr) {
        if (m_stateTime < kPortalGradeTime) {
            const float u = m_stateTime / kPortalGradeTime;
            // The hue turns back from 0.4 rad.
            host->setHsvGrade((1.0f - u * u) * 0.4f, 1.0f - 0.5f * std::sin(kPi * u),
                              1.0f + 1.2f * std::sin(kPi * u));
        } else {
            host->resetPostEffects();
        }
    }
    // Standing up after emerging needs 1.25 s and either current steering or a steering input
    // noted earlier, which take() consumes.
    if (m_stateTime > kPortalStandDelay && !m_seated && (m_inputSpeed > 0.0f || m_arrivalSteer.take())) {
        if (host != nullptr) {
            host->resetPostEffects();
            host->setBlurAmount(0.0f);
        }
        setState(kAvatarStandUp);
        m_targetHeading = m_heading;
        return;
    }
    restTail(dt);
}

void AAvatar::updateLifted(float dt)
{
    // In the first phase the avatar moves towards m_liftTarget at 300 units per second until it is
    // within 8 units, and rises once the animation has finished.
    if (!m_seated) {
        const glm::vec2 to = m_liftTarget - glm::vec2(m_position.x, m_position.y);
        const float distance = glm::length(to);
        if (distance > kLiftReach) {
            // The step is capped at the remaining distance so the avatar does not overshoot;
            // distance is above 8 here, so the division is never by zero.
            const float step = std::min(kLiftSpeed * dt, distance);
            m_position.x += to.x / distance * step;
            m_position.y += to.y / distance * step;
        }
        if (m_cursor.animation == nullptr || m_cursor.isFinished()) {
            m_stateTime += dt;
            // A cubic ease: full height after 1.33 s (0.75 × 1.33 ≈ 1). At 0.667 s, u is 0.5 and
            // the rise is 50 × 0.125 = 6.25.
            const float u = clampFloat(0.75f * m_stateTime, 0.0f, 1.0f);
            const float rise = kLiftRise * u * u * u;
            m_position.z = groundHeightAt({m_position.x, m_position.y}) + rise;
            // Above 49 the rise counts as done: the avatar is seated, the lift source is told and
            // the timer restarts for the second phase.
            if (rise > kLiftRise - 1.0f) {
                m_seated = true;
                sendTo(m_liftSource, AvatarCode::kLift);
                m_stateTime = 0.0f;
            }
        }
        updateBounds();
        m_manualSteer = true;
        turningStep(dt);
        restTail(dt, false);
        return;
    }
    m_stateTime += dt;
    // h runs from 0 to 1 over 5 s, and e is a cubic ease-in-out (0.0625 at h = 0.25, 0.9375 at h =
    // 0.75). e is then used as a per-step share pulling the avatar towards m_liftGoal.
    const float h = clampFloat(0.2f * m_stateTime, 0.0f, 1.0f);
    const float e = h < 0.5f ? 4.0f * h * h * h : ((2.0f * h - 2.0f) * (2.0f * h - 2.0f) * (2.0f * h - 2.0f) + 2.0f) / 2.0f;
    const float share = perStepShare(e, dt);
    m_position.x += share * (m_liftGoal.x - m_position.x);
    m_position.y += share * (m_liftGoal.y - m_position.y);
    // After 2 s the end runs once. The final hole sets m_deathHoleUsed, which keeps the broadcast
    // and the game-flow call from repeating on later steps.
    if (m_stateTime > kLiftEndDelay && !m_deathHoleUsed) {
        openFinalDeathHole();
        broadcast(AvatarCode::kDeath, kAvatarEndBroadcast);
        if (AGameFlow* flow = AGameFlow::instance())
            flow->onReachedEnd();
    }
    restTail(dt, false);
}

void AAvatar::updateSwim(float dt)
{
    m_pushVelocity = glm::vec2(0.0f);
    const AGroundPoint* ground = m_segment != nullptr ? m_segment->getGroundPoint(m_position.x, m_position.y) : nullptr;
    // A ground point with a kind below 20 ends swimming.
    if (ground != nullptr && ground->kind < 20) {
        emitWaterExit();
        setState(kAvatarWalk);
        freeMovementTail(dt);
        return;
    }
    // The boost is added only when the speed limit is above 27.
    if (m_maxSpeed > 27.0f && m_speedBoost > 0.0f)
        m_maxSpeed += m_speedBoost;
    if (m_maxSpeed > kSwimStrokeMin) {
        m_stateTime -= dt;
        if (m_stateTime < 0.0f) {
            // m_stateTime counts down, and each time it drops below zero a stroke is emitted and
            // the next one is timed by the current speed limit.
            m_stateTime = m_maxSpeed <= kSwimStrokeFast ? randomFloatRange(0.2f, 0.4f) : randomFloatRange(0.05f, 0.1f);
            emitSwimStroke();
        }
    }
    // These factors apply to m_maxSpeed as it stands after the boost, each step, according to the
    // swim animation's frame; frames 0 and above 16 leave it unchanged.
    const int32_t f = m_cursor.frame;
    if (f >= 1 && f <= 3)
        m_maxSpeed *= 1.25f;
    else if (f >= 4 && f <= 7)
        m_maxSpeed *= 1.15f;
    else if (f == 8 || f == 9)
        m_maxSpeed *= 0.5f;
    else if (f >= 10 && f <= 16)
        m_maxSpeed *= 0.25f;
    freeMovementTail(dt);
}

// [SECTION] The action button

void AAvatar::handleAction(float dt)
{
    // While charges remain, a grey spark is emitted every 0.4 s, whether or not the button is
    // pressed.
    if (m_chargeCount > 0) {
        m_chargeSparkTime += dt;
        if (m_chargeSparkTime > kChargeSparkInterval) {
            m_chargeSparkTime = 0.0f;
            emitLocalParticle(m_chargeAnim, kSparkGrey, randomAngle(), 0.5f);
        }
    }
    // Only one queued press is consumed per call; any others wait for later steps.
    if (m_actionPresses > 0) {
        --m_actionPresses;
        m_showActionParticle = true;
        switch (m_state) {
        case kAvatarRiding:
            m_showActionParticle = false;
            // Dismounting needs more than 3 s of riding.
            if (m_stateTime > kRideActionDelay)
                dismount();
            break;
        case kAvatarMountJump:
        case kAvatarSheepJump:
        case kAvatarStandUp: m_showActionParticle = false; break;
        case kAvatarSit:
        case kAvatarGreet:
            m_showActionParticle = false;
            // The button stands the avatar up after the same limits as updateSit uses, but without
            // needing steering input.
            if (m_stateTime > (m_seated ? m_sitLimit : kSitStandLimit))
                setState(kAvatarStandUp);
            break;
        case kAvatarPortal:
            m_showActionParticle = false;
            if (m_stateTime > kPortalEmergeDelay && m_seated)
                emergeFromPortal();
            else if (m_stateTime > kPortalActionStandDelay && !m_seated)
                setState(kAvatarStandUp);
            break;
        default:
            // With a kCharge charge and a hole already open, only a black spark shows and no
            // charge is spent. Otherwise one charge is spent, a hole opens and a white spark
            // shows, and the last charge clears the kind.
            if (m_chargeCount > 0 && m_chargeKind != 0) {
                if (m_chargeKind == AvatarCode::kCharge) {
                    if (m_deathHoleUsed) {
                        emitLocalParticle(m_chargeAnim, kSparkBlack, randomAngle(), 1.0f + 0.2f * (randomFloat01() - 0.5f));
                    } else {
                        --m_chargeCount;
                        openActionDeathHole();
                        emitLocalParticle(m_chargeAnim, kSparkWhite, randomAngle(), 2.0f + 0.2f * (randomFloat01() - 0.5f));
                        if (m_chargeCount == 0)
                            m_chargeKind = 0;
                    }
                }
                m_showActionParticle = false;
            } else {
                // Without a charge the avatar touches what is around it; if there are commanded
                // objects afterwards, the connect-fail effect replaces the action particle.
                touchAround();
                if (!m_commandedObjects.empty()) {
                    m_showActionParticle = false;
                    emitConnectFail();
                }
            }
            break;
        }
    }
    // The particle is shown at most once per call.
    if (m_showActionParticle) {
        m_showActionParticle = false;
        emitActionParticle();
    }
}

// [SECTION] Harm, fall and death

void AAvatar::knockDown(AGameObject* attacker, int32_t killerClass)
{
    // With an attacker, its class is recorded. Only moving attackers with type ids from 1024 to
    // 2047 push the avatar along their heading, at their speed clamped to 131.94–879.6.
    if (attacker != nullptr) {
        m_killerClass = attacker->m_classId;
        const float type = static_cast<float>(attacker->m_typeId);
        if (type >= kCreatureTypeFirst && type <= kCreatureTypeLast) {
            const AMovingObject* mover = dynamic_cast<const AMovingObject*>(attacker);
            if (mover != nullptr) {
                m_knockHeading = wrapAngleOnce(mover->m_heading);
                m_heading = m_knockHeading;
                m_maxSpeed = clampFloat(mover->m_speed, kKnockSpeedMin, kKnockSpeedMax);
            }
        }
    } else {
        // Without an attacker, killerClass is recorded and the avatar falls where it stands,
        // facing its own heading.
        m_killerClass = killerClass;
        m_maxSpeed = 0.0f;
        m_knockHeading = m_heading;
    }
    setState(kAvatarFalling);
}

void AAvatar::die(bool withHole)
{
    // The death spot is kept for plantTree.
    m_plantSpot = {m_position.x, m_position.y};
    broadcast(AvatarCode::kDeath, kAvatarDeathBroadcast);
    if (XKAudioMgr* audio = XKAudioMgr::instance()) {
        // The credits track keeps playing; any other track gives way to the calm one.
        if (audio->getTrack() != kTrackCredits)
            audio->setTrack(kTrackCalmAfterDeath);
        audio->setScanSuspended(true);
    }
    if (withHole)
        openDeathHoleAtDeath();
    m_flags |= kObjectFlagDying;
    m_stateTime = 0.0f;
    m_maxStamina = 1.0f;
}

void AAvatar::addEnergy(float stamina, float boost)
{
    // Stamina is capped at m_maxStamina and the boost at kAvatarMaxSpeedBoost.
    m_stamina = std::min(m_stamina + stamina, m_maxStamina);
    m_speedBoost = std::min(m_speedBoost + boost, kAvatarMaxSpeedBoost);
}

// [SECTION] Death holes

void AAvatar::openDeathHole(float halfSide, float radius, float duration, bool restores, bool objectsOfRocks,
                            const char* sound, float volume)
{
    // At most one hole is open until plantTree clears m_deathHoleUsed, and without a segment
    // nothing happens.
    if (m_deathHoleUsed || m_segment == nullptr)
        return;
    const glm::vec2 centre{m_position.x, m_position.y};
    // The tree grows where the hole was: also for a hole opened before any death,
    // or in another scene than the last death.
    m_plantSpot = centre;
    // The caught objects are either the segment's objects of type kTypeRock found around the
    // centre with halfSide, or everything in the square of side 2 × halfSide. A death hole at
    // (100, 200) covers x from −1180 to 1380.
    m_holeObjects.clear();
    if (objectsOfRocks) {
        m_segment->getObjectsOfType(centre, halfSide, kTypeRock, m_holeObjects);
    } else {
        const ABox rect{centre.x - halfSide, centre.y - halfSide, centre.x + halfSide, centre.y + halfSide};
        m_segment->getObjectsInRect(rect, m_holeObjects);
    }
    AAvatarDeathHole hole;
    hole.centre = centre;
    hole.halfSide = halfSide;
    hole.radius = radius;
    hole.duration = duration;
    hole.restores = restores;
    // The hole holds m_holeObjects by pointer; the list is cleared again only by the next
    // openDeathHole, which cannot run until plantTree.
    hole.objects = &m_holeObjects;
    hole.takesGround = !objectsOfRocks;
    hole.owner = this;
    hole.victim = this;
    // With no maker, or a maker that returns null, no object is added, but the hole still counts
    // as used and the sound still plays.
    ALogicObject* made = g_deathHoleMaker != nullptr ? g_deathHoleMaker(*m_segment, hole) : nullptr;
    if (made != nullptr)
        m_segment->addLogicObject(made);
    m_deathHoleUsed = true;
    if (sound != nullptr)
        playSound(sound, volume);
}

void AAvatar::openActionDeathHole()
{
    // The action hole: rock objects only, restoring, and a quiet sound.
    openDeathHole(1536.0f, 800.0f, 1.25f, true, true, "death_hole", 0.1f);
}

void AAvatar::openFinalDeathHole()
{
    // The final hole: the largest square, not restoring, and silent.
    openDeathHole(3072.0f, 2000.0f, 5.0f, false, false, nullptr, 0.0f);
}

void AAvatar::openDeathHoleAtDeath()
{
    // The death hole: every object in the square, restoring, and a full-volume sound.
    openDeathHole(1280.0f, 400.0f, 2.0f, true, false, "death_hole", 1.0f);
}

void AAvatar::plantTree()
{
    // The flag is cleared first, so a new hole can open even when there is no segment to plant in.
    m_deathHoleUsed = false;
    if (m_segment == nullptr)
        return;
    AObjectDescManager* descs = AObjectDescManager::instance();
    AGameObject* tree =
        descs != nullptr ? descs->createGameObject(descs->getObjectDesc("treecone"), m_plantSpot, m_segment, "")
                         : nullptr;
    if (tree != nullptr) {
        m_segment->addStaticObject(tree, false);
        sendTo(tree, AvatarCode::kAppear, false);
    }
    if (ASaveSlotManager* slots = ASaveSlotManager::instance())
        slots->achievements().trackTreePlanting(m_segment, m_plantSpot);
}

// [SECTION] Portal arrival

void AAvatar::emergeFromPortal()
{
    // Only a seated avatar emerges. Clearing m_seated and m_stateTime moves updatePortal on to its
    // grade and stand-up part.
    if (!m_seated)
        return;
    rumbleGamepad(255, 128);
    playSound("portal", 0.8f);
    // The press that brought the avatar out is used up; the next one stands it up.
    m_arrivalKeys.take();
    m_arrivalSteer.take();
    m_seated = false;
    m_stateTime = 0.0f;
    broadcast(AvatarCode::kDestroyed, kAvatarPortalBroadcast);
    emitPortalParticles();
}
