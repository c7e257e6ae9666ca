// The avatar's protocol (see avatar.h): the messages it handles and the requests it
// answers. The sender of a message is the segment's message sender at the time of
// the call, a number that goes along its message value.
#include "objects/avatar.h"

#include "core/math_util.h"
#include "core/random.h"
#include "platform/input_state.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMayMoveCooldown = 0.25f;
constexpr float kMountRequestCooldown = 0.8f;
constexpr float kPetCooldown = 0.5f;
constexpr float kChargeSparkScale = 0.8f;
constexpr float kEnergyStep = 0.2f;
constexpr float kEnergyBoost = 400.0f;
constexpr float kRabbitStamina = 0.5f;
constexpr float kNearEntranceHold = 1.0f; // seconds a mount is held before an entrance takes it
constexpr int32_t kChargeCount = 3;
// A sit sent by an object of this type also protects the avatar from kDie and kHarm.
constexpr uint16_t kProtectingType = 2050;
constexpr uint32_t kWhite = 0xffffffffu;
// Types in this range count as animals when aiming a jump.
constexpr uint16_t kAnimalTypeFirst = 1125;
constexpr uint16_t kAnimalTypeLast = 2047;
constexpr float kJumpAngleLimit = 1.1780972f;
// A jump carrier must stand between 50 below and 25 above the avatar's z.
constexpr float kJumpBelow = -50.0f;
constexpr float kJumpAbove = 25.0f;
constexpr float kJumpAnimalBack = 66.0f;
constexpr float kJumpAnimalReach = 80.0f;
constexpr float kJumpLanding = 31.0f;
constexpr float kJumpMinSpeed = 500.0f;

// Objects that are not movers report heading 0.
float headingOf(const AGameObject& object)
{
    const AMovingObject* mover = dynamic_cast<const AMovingObject*>(&object);
    return mover != nullptr ? mover->m_heading : 0.0f;
}

// The scale of a placed object for the jump aim: animals carry none of their own
// here, so 1.
float scaleOf(const AGameObject& /*object*/)
{
    return 1.0f;
}

} // namespace

// [SECTION] Messages

void AAvatar::onMessage(int32_t code)
{
    // The sender and value are read once. Without a segment they are null and 0.
    AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
    const float value = m_segment != nullptr ? m_segment->m_messageValue : 0.0f;
    const bool dying = (m_flags & kObjectFlagDying) != 0;
    const bool falling = m_state == kAvatarFalling;
    switch (code) {
    // Ignored while falling, dying or protected. Otherwise the gamepad rumbles at full strength
    // and the avatar is knocked down.
    case AvatarCode::kDie:
        if (falling || dying || m_protectedFromHarm)
            return;
        rumbleGamepad(255, 255);
        knockDown(sender, 0);
        return;
    // Harm is not a knockdown. It adds value to the exposure input and records the sender's class
    // as killer, or 0 when there is no sender.
    case AvatarCode::kHarm:
        if (falling || dying || m_protectedFromHarm)
            return;
        rumbleGamepad(125, 125);
        m_exposureInput += value;
        m_killerClass = sender != nullptr ? sender->m_classId : 0;
        return;
    // Unlike kDie, this ignores protection, and it also clears m_seated.
    case AvatarCode::kKilled:
        if (falling || dying)
            return;
        rumbleGamepad(255, 255);
        knockDown(sender, 0);
        m_seated = false;
        return;
    case AvatarCode::kTutorialNote: noteTutorialInteraction(); return;
    case AvatarCode::kHold:
        if (!falling && !dying)
            setState(kAvatarHold);
        return;
    // Release switches to walking from any state.
    case AvatarCode::kRelease: setState(kAvatarWalk); return;
    case AvatarCode::kPlantTree: plantTree(); return;
    case AvatarCode::kDismounted:
        if (m_state == kAvatarRiding)
            dismount();
        return;
    case AvatarCode::kMountJump:
        if (m_state == kAvatarRiding && !dying)
            setState(kAvatarMountJump);
        return;
    case AvatarCode::kLeave:
        // Only the first matching follower is removed. The segment gives it back when there is
        // one, otherwise it is released directly.
        for (size_t i = 0; i < m_followers.size(); ++i) {
            if (m_followers[i] == sender && sender != nullptr) {
                m_followers.erase(m_followers.begin() + static_cast<std::ptrdiff_t>(i));
                if (m_segment != nullptr)
                    m_segment->releaseObject(sender);
                else
                    sender->release();
                return;
            }
        }
        return;
    // kMayIMoveYou requests answer false until this cooldown runs down.
    case AvatarCode::kMayIMoveYou: m_requestCooldown = kMayMoveCooldown; return;
    case AvatarCode::kReleaseFollowers: releaseFollowers(); return;
    case AvatarCode::kTeleport:
        for (AGameObject* node : m_commandedObjects)
            sendTo(node, AvatarCode::kLetGo, false);
        m_commandedObjects.clear();
        for (size_t i = 0; i < m_followers.size(); ++i) {
            AGameObject* follower = m_followers[i];
            // The follower that sent the teleport is skipped, so it is neither moved nor told to
            // teleport again.
            if (follower == sender)
                continue;
            moveNearAvatar(follower);
            sendTo(follower, AvatarCode::kTeleport);
        }
        return;
    case AvatarCode::kGatherFollowers:
        for (size_t i = 0; i < m_followers.size(); ++i) {
            moveNearAvatar(m_followers[i]);
            sendTo(m_followers[i], AvatarCode::kGatherFollowers);
        }
        return;
    case AvatarCode::kCommandJoin:
        noteTutorialInteraction();
        m_requestCooldown = kPetCooldown;
        m_showActionParticle = true;
        // A sender is appended without a check, so one that joins twice is listed twice.
        if (sender != nullptr)
            m_commandedObjects.push_back(sender);
        m_commandFailures = 0;
        return;
    case AvatarCode::kCommandLeave:
        // A null sender clears every commanded object. A named one removes only its first entry.
        if (sender == nullptr) {
            m_commandedObjects.clear();
        } else {
            auto found = std::find(m_commandedObjects.begin(), m_commandedObjects.end(), sender);
            if (found != m_commandedObjects.end())
                m_commandedObjects.erase(found);
        }
        m_showActionParticle = false;
        return;
    case AvatarCode::kSit:
        if (falling || m_state == kAvatarMounting || dying)
            return;
        noteTutorialInteraction();
        // The avatar turns to face the sender before sitting.
        if (sender != nullptr)
            m_targetHeading = std::atan2(sender->m_position.y - m_position.y, sender->m_position.x - m_position.x);
        setState(kAvatarSit);
        m_seated = true;
        m_sitLimit = value;
        m_showActionParticle = false;
        // Sitting here does not clear protection that is already set.
        if (sender != nullptr && sender->m_typeId == kProtectingType)
            m_protectedFromHarm = true;
        return;
    case AvatarCode::kStandUp:
        if (m_state == kAvatarSit || m_state == kAvatarGreet) {
            // The target heading is frozen to the current heading so standing up does not turn.
            setState(kAvatarStandUp);
            m_targetHeading = m_heading;
        }
        return;
    case AvatarCode::kLift:
        if (falling || m_state == kAvatarMounting || dying)
            return;
        // The lift target is the sender's x, y, or the avatar's own spot when there is no sender.
        // The value gives the heading to turn to.
        m_liftTarget = sender != nullptr ? glm::vec2(sender->m_position.x, sender->m_position.y)
                                         : glm::vec2(m_position.x, m_position.y);
        setState(kAvatarLifted);
        m_targetHeading = value;
        m_liftSource = sender;
        m_showActionParticle = false;
        return;
    case AvatarCode::kStoryDismount:
        if (m_state == kAvatarRiding && !dying)
            dismount();
        return;
    case AvatarCode::kNearEntrance:
        // An entrance takes the mount only after more than 1 s in mounting or riding, since
        // m_stateTime counts time in the current state.
        if (m_mount != nullptr && (m_state == kAvatarMounting || m_state == kAvatarRiding) &&
            m_stateTime > kNearEntranceHold)
            dismount();
        return;
    case AvatarCode::kDash:
        noteTutorialInteraction();
        setState(kAvatarDash);
        return;
    case AvatarCode::kCharge:
        m_chargeKind = AvatarCode::kCharge;
        // Three charges are queued, and a white spark at scale 0.8 marks them.
        m_chargeCount = kChargeCount;
        m_chargeSparkTime = 0.0f;
        emitLocalParticle(m_chargeAnim, kWhite, randomAngle(), kChargeSparkScale);
        m_showActionParticle = false;
        return;
    case AvatarCode::kEnergy:
        // For example, a max stamina of 1.0 becomes 1.2, is capped at the ceiling, and stamina is
        // refilled to it.
        m_maxStamina = std::min(m_maxStamina + kEnergyStep, kAvatarMaxStaminaCeiling);
        m_stamina = m_maxStamina;
        addEnergy(0.0f, kEnergyBoost);
        emitEnergyParticle();
        return;
    case AvatarCode::kRabbitEnergy: addEnergy(kRabbitStamina, kEnergyBoost); return;
    case AvatarCode::kSlide:
        if (!falling && m_state != kAvatarSlide && !dying)
            setState(kAvatarSlide);
        return;
    // Followers come along, the mount and jump carrier are let go, and charges and timers reset.
    case AvatarCode::kSceneChange:
        for (size_t i = 0; i < m_followers.size(); ++i)
            moveNearAvatar(m_followers[i]);
        releaseMount(true);
        releaseJumpCarrier();
        m_tutorialTotalTime = 0.0f;
        m_resetTimer = 0.0f;
        m_chargeCount = 0;
        m_chargeKind = 0;
        m_chargeSparkTime = 0.0f;
        // A hole still open stays behind with the scene it was opened in: a scene
        // written out or torn down takes its holes along without a word, so the
        // avatar may open its next hole here. One that closes when the avatar comes
        // back still grows its tree.
        m_deathHoleUsed = false;
        for (AGameObject* node : m_commandedObjects)
            sendTo(node, AvatarCode::kSceneChange);
        m_commandedObjects.clear();
        return;
    case AvatarCode::kPlaced:
        // A placement only tells the commanded objects and forgets them, without the rest of a
        // scene change.
        for (AGameObject* node : m_commandedObjects)
            sendTo(node, AvatarCode::kSceneChange);
        m_commandedObjects.clear();
        return;
    default: return;
    }
}

// [SECTION] Requests

bool AAvatar::request(AGameObject* sender, int32_t code, int32_t /*argument*/)
{
    const bool dying = (m_flags & kObjectFlagDying) != 0;
    switch (code) {
    case AvatarCode::kMountMe:
        // The cooldown refuses before the commanded objects count a refusal, the
        // state after: a falling or dying avatar still counts one.
        if (sender == nullptr || m_requestCooldown > 0.0f)
            return false;
        if (noteCommandFailure())
            return false;
        if (m_state == kAvatarFalling || m_state == kAvatarMounting || dying)
            return false;
        noteTutorialInteraction();
        setState(kAvatarMounting);
        setMount(sender);
        // A mount request is refused for 0.8 s after a successful one.
        m_requestCooldown = kMountRequestCooldown;
        noteTutorialInteraction();
        alignToSaddle({sender->m_position.x, sender->m_position.y}, headingOf(*sender));
        return true;
    case AvatarCode::kTakeMeAsPet:
        // The commanded objects count a refusal before the cooldown is asked.
        if (sender == nullptr || noteCommandFailure())
            return false;
        if (m_requestCooldown > 0.0f)
            return false;
        noteTutorialInteraction();
        sender->retain();
        m_followers.push_back(sender);
        // A relaxed count of followers taken, separate from the list's current size.
        m_followersTaken.fetch_add(1, std::memory_order_relaxed);
        m_targetHeading = std::atan2(sender->m_position.y - m_position.y, sender->m_position.x - m_position.x);
        setState(kAvatarGreet);
        // Past the cap, the oldest followers at the front are let go first.
        while (m_followers.size() > static_cast<size_t>(kAvatarMaxFollowers))
            letGoOfFollower(0, false);
        m_requestCooldown = kPetCooldown;
        return true;
    case AvatarCode::kMayIMoveYou: return m_requestCooldown <= 0.0f;
    case AvatarCode::kJumpFromMe: {
        // Only states ordered from idle through dash may jump.
        if (sender == nullptr || m_state < kAvatarIdle || m_state > kAvatarDash)
            return false;
        glm::vec2 aim{sender->m_position.x, sender->m_position.y};
        float reach = sender->m_body.radius;
        if (sender->m_typeId >= kAnimalTypeFirst && sender->m_typeId <= kAnimalTypeLast) {
            const float h = headingOf(*sender);
            // An animal is aimed 66 units behind itself along its own heading, with a reach of 80.
            // Other objects use their body radius as reach.
            aim -= kJumpAnimalBack * scaleOf(*sender) * glm::vec2(std::cos(h), std::sin(h));
            reach = kJumpAnimalReach;
        }
        const glm::vec2 here{m_position.x, m_position.y};
        const float relative = wrapAngleOnce(std::atan2(aim.y - here.y, aim.x - here.x) - m_heading);
        const float dz = sender->m_position.z - m_position.z;
        // The bearing must lie within the angle limit, and the height difference between 50 below
        // and 25 above.
        if (!(relative > -kJumpAngleLimit && relative < kJumpAngleLimit) || dz < kJumpBelow || dz > kJumpAbove)
            return false;
        const glm::vec2 dir{std::cos(m_heading), std::sin(m_heading)};
        const float f = glm::dot(aim - here, dir);
        // c is the point on the heading line closest to the aim. For example, at the origin
        // heading 0 with the aim at (100, 30), f = 100, c = (100, 0), and the miss is 30.
        const glm::vec2 c = here + f * dir;
        if (glm::length(c - aim) >= reach)
            return false;
        setJumpCarrier(sender);
        noteTutorialInteraction();
        setState(kAvatarSheepJump);
        playSound("sheep_jump", 1.0f);
        m_jumpStart = m_position;
        // The landing is 31 units past c, on the carrier's top at its height plus z.
        const glm::vec2 land = c + kJumpLanding * dir;
        m_jumpTarget = {land.x, land.y, sender->getHeight() + sender->m_position.z};
        // The jump runs at the measured speed, but never slower than 500.
        m_jumpSpeed = std::max(m_measuredSpeed, kJumpMinSpeed);
        return true;
    }
    default: return false;
    }
}
