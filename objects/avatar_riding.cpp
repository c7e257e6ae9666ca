// The avatar with others (see avatar.h): mounting and riding animals, jumps from
// jump objects and sheep, the follower pets and the pattern nodes it commands.
#include "objects/avatar.h"

#include "core/math_util.h"
#include "core/random.h"
#include "gameflow/achievements.h"
#include "platform/analytics.h"
#include "render/animation_base.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_manager.h"

#include <algorithm>
#include <cmath>

namespace {

// Both the saddle check while mounting and the pull while riding aim at this point behind the
// animal along its heading.
constexpr float kSaddleBack = 7.0f;         // the saddle point lies this far behind the animal
constexpr float kAlignBack = 8.0f;
constexpr float kAlignLimit = 2.1991148f;   // radians
constexpr float kMountHeight = 9.0f;        // above the ground while climbing on
// Compared against the squared distance: within 35 units of the saddle point, mounting becomes
// riding.
constexpr float kSaddleReach2 = 1225.0f;    // squared units: within 35 of the saddle the avatar sits
constexpr float kRiderHeight = 10.25f;      // above the mount's top
// For this long after riding starts, the rider closes on the saddle more slowly.
constexpr float kRideEarlyTime = 0.25f;
// Set after a dismount from a held mount and after a sheep jump; update counts it down.
constexpr float kDismountCooldown = 0.75f;
constexpr float kCarrierPush = 900000.0f;
// A blocked landing is shortened until it is under this length, after which the jump goes
// kJumpBack backwards.
constexpr float kJumpShortest = 150.0f;
constexpr float kJumpBack = 250.0f;
// The number of failed commands allowed before the commanded nodes are let go.
constexpr int32_t kCommandRefusals = 5;

float perStepShare(float fraction, float dt)
{
    // Compounds a per-60 Hz-step share over the frame, after clamping the fraction to 0..1. For
    // example, 0.15 at 1/30 s gives 1 − 0.85² ≈ 0.28.
    return 1.0f - std::pow(1.0f - clampFloat(fraction, 0.0f, 1.0f), dt * 60.0f);
}

void designEvent(const char* a, const char* b, const char* c)
{
    // The event is sent only when the analytics instance exists.
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->addDesignEvent(a, b, c);
}

glm::vec2 saddlePoint(const AGameObject& animal)
{
    // Objects that are not moving objects count as facing heading 0, so their saddle lies 7 units
    // toward −x.
    const float heading = dynamic_cast<const AMovingObject*>(&animal) != nullptr
        ? static_cast<const AMovingObject&>(animal).m_heading
        : 0.0f;
    return glm::vec2(animal.m_position.x, animal.m_position.y) -
        kSaddleBack * glm::vec2(std::cos(heading), std::sin(heading));
}

} // namespace

// [SECTION] Mounts

bool AAvatar::setMount(AGameObject* animal)
{
    // Retains the animal and takes it as the mount; returns false only for null.
    if (animal == nullptr)
        return false;
    animal->retain();
    m_mount = animal;
    return true;
}

void AAvatar::alignToSaddle(glm::vec2 animalPosition, float animalHeading)
{
    // Turns toward a point 8 units behind the animal, by at most kAlignLimit either way. The
    // target heading is set to match so turningStep holds it.
    const glm::vec2 aim = animalPosition - kAlignBack * glm::vec2(std::cos(animalHeading), std::sin(animalHeading));
    const float angle = std::atan2(aim.y - m_position.y, aim.x - m_position.x);
    const float relative = clampFloat(wrapAngleOnce(angle - m_heading), -kAlignLimit, kAlignLimit);
    m_heading = wrapAngleOnce(m_heading + relative);
    m_targetHeading = m_heading;
}

void AAvatar::releaseMount(bool sendSceneChange)
{
    if (m_mount == nullptr)
        return;
    // m_mount is cleared before the messages go out; the reference is then dropped through the
    // segment when there is one.
    AGameObject* mount = m_mount;
    m_mount = nullptr;
    sendTo(mount, AvatarCode::kDismounted);
    if (sendSceneChange)
        sendTo(mount, AvatarCode::kSceneChange);
    if (m_segment != nullptr)
        m_segment->releaseObject(mount);
    else
        mount->release();
}

void AAvatar::dismount()
{
    if (m_mount != nullptr) {
        // The cooldown is set only when a mount was held. The walk speed, ground height and
        // walking state are set either way.
        m_requestCooldown = kDismountCooldown;
        releaseMount(false);
    }
    m_maxSpeed = kAvatarWalkSpeed;
    m_speed = kAvatarWalkSpeed;
    m_inputDir = {std::cos(m_heading), std::sin(m_heading)};
    setZ(groundHeightAt({m_position.x, m_position.y}));
    setState(kAvatarWalk);
}

void AAvatar::updateMounting(float dt)
{
    m_stateTime += dt;
    m_pushVelocity = glm::vec2(0.0f);
    // The approach speed starts at 1.35 times the larger of speed and walk speed and falls with
    // time; after 1 s it is 1.35 / 1.2 = 1.125 times.
    m_maxSpeed = std::max(m_speed, kAvatarWalkSpeed) * 1.35f / (1.0f + 0.2f * m_stateTime);
    // A lost mount drops back to walking and runs the free-movement tail this frame.
    if (m_mount == nullptr) {
        dismount();
        freeMovementTail(dt);
        return;
    }
    const glm::vec3 old = m_position;
    const glm::vec2 along{std::cos(m_targetHeading), std::sin(m_targetHeading)};
    m_position.x += along.x * m_maxSpeed * dt;
    m_position.y += along.y * m_maxSpeed * dt;
    // Climbing holds the avatar kMountHeight above the ground, and running into a height step ends
    // the attempt.
    m_position.z = groundHeightAt({m_position.x, m_position.y}) + kMountHeight;
    if (m_segment != nullptr && blockHeightStep({old.x, old.y}, old.z)) {
        dismount();
        return;
    }
    updateBounds();
    if (m_segment != nullptr)
        moveAndCollide(dt, -1.0f, along, true, nullptr);
    // Collision may change the state, so the saddle check runs only if the avatar is still
    // mounting.
    if (m_state == kAvatarMounting && m_mount != nullptr) {
        const glm::vec2 saddle = saddlePoint(*m_mount);
        const glm::vec2 d = saddle - glm::vec2(m_position.x, m_position.y);
        if (glm::dot(d, d) < kSaddleReach2) {
            setState(kAvatarRiding);
            designEvent("deer", "jump", "mounted");
            return;
        }
        // The mount animation finishing before the saddle is reached counts as a failed mount.
        if (m_cursor.animation != nullptr && m_cursor.isFinished()) {
            dismount();
            designEvent("deer", "jump", "fail");
        }
    }
    restTail(dt);
}

void AAvatar::updateRiding(float dt)
{
    if (m_mount == nullptr) {
        dismount();
        freeMovementTail(dt);
        return;
    }
    m_stateTime += dt;
    m_pushVelocity = glm::vec2(0.0f);
    const float mountHeading =
        dynamic_cast<const AMovingObject*>(m_mount) != nullptr ? static_cast<const AMovingObject*>(m_mount)->m_heading
                                                               : m_heading;
    // The heading follows the mount's by 15% of the gap per 60 Hz step; a non-moving mount leaves
    // it unchanged.
    m_heading = wrapAngleOnce(m_heading + wrapAngleOnce(mountHeading - m_heading) * perStepShare(0.15f, dt));
    const glm::vec2 d = saddlePoint(*m_mount) - glm::vec2(m_position.x, m_position.y);
    // The pull toward the saddle per 60 Hz step is 0.8 in a mount jump, 0.3 for the first
    // kRideEarlyTime seconds of riding, and 0.55 after that.
    const float k = m_state == kAvatarMountJump ? 0.8f : (m_stateTime <= kRideEarlyTime ? 0.3f : 0.55f);
    const glm::vec2 move = d * perStepShare(k, dt);
    m_position.x += move.x;
    m_position.y += move.y;
    const AMovingObject* mover = dynamic_cast<const AMovingObject*>(m_mount);
    // Height follows the top of a moving mount, otherwise the mount's position.
    m_position.z = (mover != nullptr ? mover->getTopZ() : m_mount->m_position.z) + kRiderHeight;
    updateBounds();
    if (m_segment != nullptr) {
        // Collision runs for its hooks, but the position is put back afterwards so the rider stays
        // on the saddle.
        const glm::vec3 kept = m_position;
        moveAndCollide(dt, -1.0f, {std::cos(m_heading), std::sin(m_heading)}, false, nullptr);
        m_position = kept;
        updateBounds();
    }
    const XKAnimationBase* animation = m_cursor.animation;
    if (m_state == kAvatarRiding) {
        if (dt > 0.0f && animation != nullptr) {
            const int32_t last = animation->getFrameCount() - 1;
            // Until three frames before the end, the ride animation plays through cycleStep. Near
            // the end it advances by the mount's travel at no more than half rate, so a mount
            // moving at the run speed advances it at 0.5. On finishing it steps back a frame so it
            // keeps hovering there.
            if (m_cursor.frame < last - 2) {
                cycleStep(dt, false, false);
            } else {
                const float rate = clampFloat(glm::length(move) / dt / kAvatarRunSpeed, 0.0f, 0.5f);
                m_cursor.advance(rate * dt);
                if (m_cursor.isFinished()) {
                    // One frame back; from frame 0 a looping animation goes on from its
                    // last frame, a play-once one stays.
                    m_cursor.time = 0.0f;
                    if (m_cursor.frame > 0)
                        --m_cursor.frame;
                    else if (animation->getLoopMode() != kLoopOnce)
                        m_cursor.frame = static_cast<uint16_t>(last);
                }
            }
        }
    } else {
        // In a mount jump the animation plays out; riding then resumes with the mount animation
        // set to its last frame.
        cycleStep(dt, false, false);
        if (animation != nullptr && m_cursor.isFinished()) {
            m_state = kAvatarRiding;
            restartAnim(kAvatarAnimMount);
            if (m_cursor.animation != nullptr)
                m_cursor.setLastFrame();
        }
    }
    m_localParticles.update(dt);
    m_turningParticles.update(dt);
    refreshBoundsAndRefile();
    handleAction(dt);
}

// [SECTION] Jumps

bool AAvatar::setJumpCarrier(AGameObject* object)
{
    // Replacing a different carrier releases the old one, and passing the same object again keeps
    // it without a second retain. Every path returns true.
    if (m_jumpCarrier != nullptr && m_jumpCarrier != object) {
        AGameObject* old = m_jumpCarrier;
        m_jumpCarrier = nullptr;
        if (m_segment != nullptr)
            m_segment->releaseObject(old);
        else
            old->release();
    } else if (m_jumpCarrier == object) {
        return true;
    }
    if (object != nullptr)
        object->retain();
    m_jumpCarrier = object;
    return true;
}

void AAvatar::releaseJumpCarrier()
{
    if (m_jumpCarrier == nullptr)
        return;
    // The carrier is cleared before kJumpEnded is sent and the reference is dropped.
    AGameObject* carrier = m_jumpCarrier;
    m_jumpCarrier = nullptr;
    sendTo(carrier, AvatarCode::kJumpEnded);
    if (m_segment != nullptr)
        m_segment->releaseObject(carrier);
    else
        carrier->release();
}

void AAvatar::finishSheepJump()
{
    // The jump ends on foot at walk speed, on the ground, with the dismount cooldown set.
    releaseJumpCarrier();
    m_requestCooldown = kDismountCooldown;
    m_maxSpeed = kAvatarWalkSpeed;
    m_speed = kAvatarWalkSpeed;
    m_inputDir = {std::cos(m_heading), std::sin(m_heading)};
    setZ(groundHeightAt({m_position.x, m_position.y}));
    setState(kAvatarWalk);
}

void AAvatar::updateSheepJump(float dt)
{
    if (m_jumpCarrier == nullptr) {
        finishSheepJump();
        return;
    }
    m_stateTime += dt;
    const XKAnimationBase* animation = m_cursor.animation;
    float firstFrameTime = 0.0f;
    // The hop's length scales with the animation's first frame time, taken from the per-frame
    // table when it has entries.
    if (animation != nullptr)
        firstFrameTime = !animation->getFrameTimes().empty() ? animation->getFrameTimes()[0] : animation->getFrameTime();
    if (m_jumpPhase == 0) {
        // A first frame of 1/30 s and a jump speed of 500 give 0.3 / 1.5 = 0.2 s, within the
        // clamp. The avatar moves linearly toward m_jumpTarget while z adds 400·t·(hop − t), which
        // peaks at hop/2: 4 units for a 0.2 s hop.
        const float hop = clampFloat(9.0f * firstFrameTime / (1.0f + 0.001f * m_jumpSpeed), 0.1f, 0.6f);
        const float s = m_stateTime / hop;
        const glm::vec3 span = m_jumpTarget - m_jumpStart;
        const float base = m_jumpStart.z + s * span.z;
        const float t = m_stateTime;
        m_position.x = m_jumpStart.x + s * span.x;
        m_position.y = m_jumpStart.y + s * span.y;
        m_position.z = base + std::max(400.0f * hop * t - 400.0f * t * t, 0.0f);
        m_jumpBaseZ = base;
        if (m_cursor.frame < 9)
            m_cursor.advance(dt);
        // At the end of the hop, the carrier is pushed along the hop and a leap target is chosen
        // ahead. A hop with no horizontal span ends the jump instead.
        if (m_stateTime > hop) {
            m_jumpPhase = 1;
            const glm::vec2 flat{span.x, span.y};
            const float length = glm::length(flat);
            if (length <= 0.0f) {
                finishSheepJump();
                return;
            }
            const glm::vec2 u = flat / length;
            m_jumpCarrier->applyImpulse(kCarrierPush, u);
            // Leap length grows with jump speed: 500 gives 220 × 2.7 = 594, within 425..1100.
            float q = clampFloat((m_jumpSpeed - 280.0f) * 2.7f, 425.0f, 1100.0f);
            m_jumpStart = m_position;
            glm::vec2 target = glm::vec2(m_jumpStart) + q * u;
            const AQuadTree* tree = m_segment != nullptr ? &m_segment->m_quadTree : nullptr;
            // A target near a landing blocker is pulled in 100 units at a time. Below
            // kJumpShortest the jump goes kJumpBack backwards at jump speed 1, and if that is
            // blocked too, one unit in a random direction.
            while (tree != nullptr && tree->isNearLandingBlocker(target)) {
                q -= 100.0f;
                target = glm::vec2(m_jumpStart) + q * u;
                if (q < kJumpShortest) {
                    m_jumpSpeed = 1.0f;
                    target = glm::vec2(m_jumpStart) - kJumpBack * u;
                    if (tree->isNearLandingBlocker(target)) {
                        const float a = randomAngle();
                        target = glm::vec2(m_position.x, m_position.y) + glm::vec2(std::cos(a), std::sin(a));
                    }
                    break;
                }
            }
            m_jumpTarget = {target.x, target.y, groundHeightAt(target)};
            m_stateTime = 0.0f;
        }
    } else {
        // A jump speed of 500 gives 220 × 1.5 + 400 = 730 units per second, within 500..950. The
        // flight time is the flat distance divided by this speed.
        const float v = clampFloat((m_jumpSpeed - 280.0f) * 1.5f + 400.0f, 500.0f, 950.0f);
        const glm::vec3 span = m_jumpTarget - m_jumpStart;
        const float flight = std::max(std::hypot(span.x, span.y) / v, 1e-6f);
        const float s = m_stateTime / flight;
        const float base = m_jumpStart.z + s * span.z;
        const float dz = std::fabs(span.z);
        const float h0 = (m_jumpSpeed - 280.0f) * 2.0f;
        // The peak is h0 = 2 × (jump speed − 280), kept between dz + 200 and dz + 700 for a height
        // change of dz.
        const float apex = h0 < dz + 200.0f ? dz + 200.0f : std::min(h0, dz + 700.0f);
        const float w = std::sqrt(2.0f * 9.8f * apex);
        const float q = 2.0f * w / 9.8f * s;
        m_position.x = m_jumpStart.x + s * span.x;
        m_position.y = m_jumpStart.y + s * span.y;
        // With q = 2w/9.8 · s, the bump w·q − 4.9q² is 0 at both ends. It equals the apex at s =
        // 0.5, since w² = 19.6 × apex.
        m_position.z = base + std::max(w * q - 4.9f * q * q, 0.0f);
        m_jumpBaseZ = base;
        // The leap animation runs at 0.75 rate up to frame 13. It holds there by stepping back to
        // 12 until three quarters of the flight, then plays at full rate.
        if (m_cursor.frame < 13) {
            m_cursor.advance(0.75f * dt);
        } else if (m_cursor.frame == 13 && s <= 0.75f) {
            m_cursor.advance(0.75f * dt);
            if (m_cursor.frame > 13) {
                m_cursor.frame = 12;
                m_cursor.time = 0.0f;
            }
        } else {
            m_cursor.advance(dt);
        }
        if (m_stateTime > flight) {
            // Landing reports the ground type to the achievements before the jump ends.
            if (ASaveSlotManager* slots = ASaveSlotManager::instance())
                slots->achievements().trackGroundType(m_segment, {m_position.x, m_position.y});
            finishSheepJump();
            return;
        }
    }
    updateBounds();
    handleAction(dt);
    cycleStep(dt, false, false);
    m_localParticles.update(dt);
    m_turningParticles.update(dt);
    refreshBoundsAndRefile();
}

// [SECTION] Followers

void AAvatar::letGoOfFollower(size_t index, bool writeSender)
{
    // The index is read unchecked. The follower is erased from the list before kLeave is sent,
    // then released.
    AGameObject* follower = m_followers[index];
    m_followers.erase(m_followers.begin() + static_cast<std::ptrdiff_t>(index));
    sendTo(follower, AvatarCode::kLeave, writeSender);
    if (m_segment != nullptr)
        m_segment->releaseObject(follower);
    else
        follower->release();
}

void AAvatar::releaseFollowers()
{
    // Always lets go of the first follower, so the loop ends once the list is empty.
    while (!m_followers.empty())
        letGoOfFollower(0, true);
}

void AAvatar::moveNearAvatar(AGameObject* object)
{
    const float a = randomAngle();
    // Places the object kAvatarFollowerSpread from the avatar in a random direction, transferring
    // it when it lives in another segment.
    const glm::vec2 at =
        glm::vec2(m_position.x, m_position.y) + kAvatarFollowerSpread * glm::vec2(std::cos(a), std::sin(a));
    if (object->m_segment != m_segment && m_segment != nullptr)
        m_segment->transferObject(object, at);
    else
        object->moveTo(at.x, at.y);
}

bool AAvatar::noteCommandFailure()
{
    // Returns false when nothing is commanded. Each failure is counted, and below kCommandRefusals
    // the call returns true. On reaching it, every commanded node is told to let go, the list is
    // cleared and false is returned. The count is not reset here.
    if (m_commandedObjects.empty())
        return false;
    ++m_commandFailures;
    if (m_commandFailures < kCommandRefusals)
        return true;
    for (AGameObject* node : m_commandedObjects)
        sendTo(node, AvatarCode::kLetGo, false);
    m_commandedObjects.clear();
    return false;
}
