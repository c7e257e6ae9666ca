// The rabbit (see rabbit.h): set-up and record, hop locomotion, wandering, the pet of
// an owner, the guide along a named path, the pattern piece and the death.
#include "creatures/rabbit.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "creatures/animation_frame_stepper.h"
#include "creatures/creature_codes.h"
#include "gameflow/achievements.h"
#include "gameflow/audio_mgr.h"
#include "objects/avatar.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "objects/voronoi_graph.h"
#include "platform/analytics.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image_animation.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "scenery/scenery_codes.h"
#include "segment/named_path.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_manager.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr Color kRabbitDefaultColor{184, 180, 164, 255};
constexpr size_t kRabbitColorIndex = 4;        // the palette colour the particles take
// Arrival distance for a wander target; stateRest only uses it while it holds a target, that is,
// when m_needsTarget is false.
constexpr float kRestArrived = 50.0f;
// A wider arrival distance used while an owner is set, because the target is then the owner's own
// position.
constexpr float kRestArrivedWithOwner = 400.0f;
constexpr float kRestOwnerHold = 6.0f;         // seconds noted when a former owner was reached
constexpr float kRestTimeDecay = 1.5f;         // per second
// Chance, in percent, that each fresh rest target is taken from a random passable neighbour
// instead of the nearest cell itself.
constexpr float kRestNeighbourPercent = 30.0f;
// A random point whose ground lies more than this far above or below the rabbit is swapped for its
// cell's centre.
constexpr float kRestTargetHeight = 100.0f;
// statePetGreet tracks friends once, when m_stateTime first lands between this and kGreetCounted.
// It then sets m_stateTime to kGreetCounted, which is outside that open window. Example: at 2.1 s
// the friends are tracked and the time becomes 3.0, so it is never tracked again.
constexpr float kGreetBegins = 2.0f;           // seconds into the greeting that count as a friend
constexpr float kGreetCounted = 3.0f;
// Seconds spent orbiting close to the owner before statePet picks a new orbit radius.
constexpr float kPetRecircle = 3.0f;
// Distance at which a pet action counts as having reached its bush or point.
constexpr float kArrived = 30.0f;
// The eating search is centred this far ahead of the rabbit along its heading, with radius
// kEatRadius.
constexpr float kEatAhead = 20.0f;
constexpr float kEatRadius = 80.0f;
// Capacity reserved for m_found and m_areaName so that the usual searches and names do not
// reallocate.
constexpr size_t kFoundReserve = 32;
constexpr size_t kPathNameReserve = 32;

// Angle from the +x axis, in radians, of the direction from `from` to `to`, as atan2 gives it in
// (-pi, pi]. Example: from (0,0) to (0,1) gives pi/2.
float bearing(glm::vec2 from, glm::vec2 to)
{
    return std::atan2(to.y - from.y, to.x - from.x);
}

// A unit vector pointing in a uniformly random direction.
glm::vec2 randomDirection()
{
    const float a = randomAngle();
    return {std::cos(a), std::sin(a)};
}

// "playful" and the other flat sounds: no position, nothing under the credits' or the
// main menu's music.
void playFlat(const char* name)
{
    XKAudioMgr* audio = XKAudioMgr::instance();
    if (audio == nullptr || audio->getTrack() == kTrackCredits || audio->getTrack() == kTrackMainMenu)
        return;
    audio->playSfx(name, 1.0f, {0.0f, 0.0f}, false, 0.0f);
}

} // namespace

// [SECTION] Construction and set-up

ARabbit::ARabbit()
{
    // Points the base class's state machine, animation cursor and steering behaviour at members
    // this rabbit owns. The seek target starts at the origin until init or a state sets one.
    m_stateMachine = &m_states;
    m_cursor = &m_cursorStore;
    m_steering = &m_seek;
    m_seek.m_target = {0.0f, 0.0f};
    m_found.reserve(kFoundReserve);
    m_areaName.reserve(kPathNameReserve);
    // In the order the class has always listed them: its own "die" replaces the
    // shared body after the shared states are in.
    m_states.addState(RabbitState::kRest, AStateCallback::bind(this, &ARabbit::stateRest));
    // Rest comes first, then the shared states. The rabbit's own "die" is added after
    // addSharedStates so that it replaces the shared die body.
    addSharedStates(m_states);
    m_states.addState(CreatureState::kDie, AStateCallback::bind(this, &ARabbit::stateDieRabbit));
    m_states.addState(RabbitState::kPet, AStateCallback::bind(this, &ARabbit::statePet));
    m_states.addState(RabbitState::kPetGreet, AStateCallback::bind(this, &ARabbit::statePetGreet));
    m_states.addState(RabbitState::kPetAction, AStateCallback::bind(this, &ARabbit::statePetAction));
    m_states.addState(RabbitState::kFollowPath, AStateCallback::bind(this, &ARabbit::stateFollowPath));
    m_states.addState(RabbitState::kPatternObject, AStateCallback::bind(this, &ARabbit::statePatternObject));
}

// The goodbye is skipped for a bound pet. For a non-bound pet, an avatar owner is told through
// noteFollowerGone and any other owner gets a kLeave message.
ARabbit::~ARabbit()
{
    // The rabbit may be deleted with its scene on the world loader thread: an avatar
    // owner takes the goodbye through its hand-over, so that its follower list is
    // changed on the main thread only.
    if (m_owner != nullptr && !m_boundPet) {
        if (auto* avatar = dynamic_cast<AAvatar*>(m_owner))
            avatar->noteFollowerGone(this);
        else
            sendAsSender(m_owner, AvatarCode::kLeave);
    }
    m_owner = nullptr;
    m_animation = nullptr;
    m_walkAnimation.release();
    m_sitAnimation.release();
    // Each effect that is held is released once and then set to null, so nothing is released
    // twice.
    for (XKImageAnimation** effect : {&m_puffEffect, &m_eatEffect}) {
        if (*effect != nullptr)
            (*effect)->release();
        *effect = nullptr;
    }
    // Gives up the bush this rabbit retained for a pet action, if there is one.
    releaseBushTarget();
    m_cursorStore.animation = nullptr;
}

// choosePalette runs before init because init reads m_palette to pick the particle base colour.
void ARabbit::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AAnimal::setup(desc, position, segment);
    choosePalette(desc);
    m_heading = randomAngle();
    init();
}

// Resets every per-rabbit field and lands the rabbit in rest. setup calls it, and deserialize
// calls it before applying the record. Animations and effects are loaded only when they are not
// already held, so a repeated init does not load them again.
void ARabbit::init()
{
    // Per-rabbit speed spread in [0.95, 1.05).
    m_speedFactor = 0.95f + 0.1f * randomFloat01();
    m_waterDepthOffset = kRabbitWaterDepth;
    m_typeId = kTypeId;
    m_flags |= kObjectFlagFirstPass;
    m_neckBend = 0.0f;
    m_collisionDrag = 0.01f;

    if (m_walkAnimation.group == nullptr)
        m_walkAnimation.load(kRabbitWalkAnimation);
    if (m_sitAnimation.group == nullptr)
        m_sitAnimation.load(kRabbitSitAnimation);
    m_animation = &m_walkAnimation;
    m_strideLength = kRabbitStrideLength;
    m_cursorStore.start(m_walkAnimation.group);

    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        if (m_puffEffect == nullptr)
            m_puffEffect = resources->getImageAnimation(kRabbitPuffEffect);
        if (m_eatEffect == nullptr)
            m_eatEffect = resources->getImageAnimation(kRabbitEatEffect);
    }

    m_baseColor = kRabbitDefaultColor;
    // The palette colour is used only when the colour table has more than kRabbitColorIndex
    // columns, that is, at least 5.
    if (m_colorTable != nullptr && m_palette != nullptr && m_colorTable->getW() > static_cast<int32_t>(kRabbitColorIndex))
        m_baseColor = Color::fromPacked(m_palette[kRabbitColorIndex]);
    loadEffects();
    m_steering = &m_seek;
    m_owner = nullptr;

    m_states.setCurrentState(RabbitState::kRest);

    m_stateTime = 0.0f;
    m_petSoundTime = 0.0f;
    m_hopsLeft = 0;
    m_pauseTime = 0.0f;
    m_swayDirection = 1.0f;
    m_orbitAngle = 0.0f;
    m_orbitRadius = 0.0f;
    m_runFactor = kRabbitRunFactor;
    m_dashTime = 0.0f;
    m_needsTarget = true;
    m_running = false;
    m_inPetAction = false;
    m_singleHops = false;
    m_plantNext = false;
    m_keepPositionOnCollide = true;
    m_bendSegments = 8;
    m_path = nullptr;
    m_pathIndex = 0;
    m_pathNode = 0;
    m_areaReached = false;
    // The retained bush is released before the pet flag is cleared, so a reset never leaves a bush
    // reference behind.
    releaseBushTarget();
    m_boundPet = false;
}

// A non-empty "cv_path" starts guiding at once, snapping to the nearest node only when "cv_snap"
// is 1. An empty or missing "cv_area" means there is no area to wait for, so the area counts as
// reached.
void ARabbit::parseExtraArg(const XKKeyValueMap& args)
{
    const std::string path = args.getString("cv_path");
    if (!path.empty()) {
        // Any integer but 1, or a value that is no number (logged by the map), is off.
        const bool snap = args.getInt("cv_snap") == 1;
        startFollowPath(path, snap);
    }
    m_areaName = args.getString("cv_area");
    if (m_areaName.empty())
        m_areaReached = true;
}

// [SECTION] Root operations

void ARabbit::spawnEffect(int32_t code)
{
    // Maps the shared creature effect codes to this rabbit's particle images. Other codes are
    // ignored.
    switch (code) {
    case CreatureCode::kDie: emitParticle(m_puffEffect, 0.5f); break;
    case CreatureCode::kFreeze: emitParticle(m_freezeEffect, 1.0f); break;
    case CreatureCode::kTransform: emitParticle(m_vaporizeEffect, 1.0f); break;
    default: break;
    }
}

// After a transfer the path and the bush target are dropped, and the current position becomes the
// spawn point that statePatternObject circles.
void ARabbit::onTransfer()
{
    m_path = nullptr;
    m_pathIndex = 0;
    m_pathNode = 0;
    releaseBushTarget();
    updatePalette();
    m_spawnPoint = {m_position.x, m_position.y};
}

// Only a dashing rabbit passes through soft bodies. As it does, it tells each one that is neither
// removed nor hidden to fade out.
bool ARabbit::canPassSoft(AGameObject* other, float /*dt*/)
{
    if (m_dashTime <= 0.0f)
        return false;
    if (other != nullptr && (other->m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) == 0)
        sendAsSender(other, AvatarCode::kFadeOut);
    return true;
}

// While dashing, touching a small soft body that is neither removed nor hidden tells it that it
// was destroyed.
void ARabbit::onTouchSmallSoft(AGameObject* other, float /*dt*/)
{
    if (m_dashTime > 0.0f && other != nullptr && (other->m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) == 0)
        sendAsSender(other, AvatarCode::kDestroyed);
}

// False when no state is current.
bool ARabbit::isState(const char* name) const
{
    return m_states.hasCurrentState() && m_states.getCurrentStateName() == name;
}

// Registers this rabbit as the segment's message sender before delivering, so that the target's
// onMessage can read it through getMessageSender. Without a segment the message is still
// delivered, but the sender is not set.
void ARabbit::sendAsSender(AGameObject* target, int32_t code)
{
    if (target == nullptr)
        return;
    if (m_segment != nullptr)
        m_segment->setMessageSender(this);
    target->onMessage(code);
}

// The field is cleared before the release. A bush that belongs to a segment is handed back to that
// segment; otherwise it is deleted only when release() returns true.
void ARabbit::releaseBushTarget()
{
    if (m_bushTarget == nullptr)
        return;
    AGameObject* bush = m_bushTarget;
    m_bushTarget = nullptr;
    if (bush->m_segment != nullptr)
        bush->m_segment->releaseObject(bush);
    else if (bush->release())
        delete bush;
}

// [SECTION] Messages

void ARabbit::onMessage(int32_t code)
{
    // A dying or dead rabbit answers nothing: a touch or a binding must not bring it back.
    if (isState(CreatureState::kDie) || isState(CreatureState::kDead))
        return;
    // The base handler can itself move the rabbit into "die" or "dead", so the check is repeated
    // before the rabbit's own codes are handled.
    AAnimal::onMessage(code);
    if (isState(CreatureState::kDie) || isState(CreatureState::kDead))
        return;
    AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
    switch (code) {
    case AvatarCode::kTouch:
        // A resting rabbit becomes a pet only for a sender that is near enough on the ground and
        // within the height band, and that accepts the kTakeMeAsPet request.
        if (isState(RabbitState::kRest)) {
            if (sender == nullptr)
                return;
            const glm::vec2 own{m_position.x, m_position.y};
            const float distance = glm::length(glm::vec2(sender->m_position.x, sender->m_position.y) - own);
            // In water the height difference is taken as zero, so only the horizontal reach
            // counts.
            const float dz = m_inWater ? 0.0f : sender->m_position.z - m_position.z;
            // The bounds are exclusive. Example: a sender exactly kRabbitTouchReach away, or
            // exactly kRabbitTouchHeight above, is refused.
            if (distance >= kRabbitTouchReach || dz <= -kRabbitTouchHeight || dz >= kRabbitTouchHeight)
                return;
            if (!sender->request(this, AvatarCode::kTakeMeAsPet))
                return;
            if (XKAnalytics* analytics = XKAnalytics::instance())
                analytics->addDesignEvent("rabbit", "pet", "start");
            m_owner = sender;
            enterPetGreet();
            m_plantNext = false;
        } else if (isState(RabbitState::kPet)) {
            // A bound pet ignores touches; an ordinary pet starts a pet action or plants a bush.
            if (!m_boundPet)
                onPetTouched();
        } else if (isState(RabbitState::kFollowPath)) {
            m_dashTime = kRabbitDashTime;
            // Cuts any sit pause down to at most 0.01 s, so the dash starts on the next frames.
            m_pauseTime = std::min(m_pauseTime, 0.01f);
            emitParticle(m_puffEffect, 0.35f);
            playFlat("playful");
            if (sender != nullptr) {
                sender->onMessage(AvatarCode::kTutorialNote);
                sender->onMessage(AvatarCode::kRabbitEnergy);
            }
        }
        return;
    case AvatarCode::kAppear:
        playSound("spawn");
        emitAppearPuffs();
        return;
    case AvatarCode::kLeave:
        // Only a pet answers an owner's leave. It puffs, returns to rest and forgets the owner.
        if (!isState(RabbitState::kPet))
            return;
        spawnEffect(CreatureCode::kDie);
        m_states.setCurrentState(RabbitState::kRest);
        m_running = false;
        m_stateTime = 0.0f;
        m_maxSpeed = kRabbitBaseSpeed * m_speedFactor;
        m_owner = nullptr;
        return;
    case AvatarCode::kStoodUp:
        if (!isState(RabbitState::kPatternObject))
            m_pauseTime = 0.0f;
        return;
    case RabbitCode::kBindAsPet:
        // Binding skips the reach and height checks and the request. The pet is marked bound and
        // always running.
        if (sender == nullptr)
            return;
        m_owner = sender;
        enterPetGreet();
        m_plantNext = false;
        m_boundPet = true;
        m_running = true;
        return;
    case AvatarCode::kTeleport:
    case AvatarCode::kGatherFollowers:
        // After a teleport or a gather, the next state step picks a fresh target instead of
        // heading for the old one.
        m_needsTarget = true;
        m_running = false;
        return;
    case RabbitCode::kPatternPiece:
        m_states.setCurrentState(RabbitState::kPatternObject);
        m_spawnPoint = {m_position.x, m_position.y};
        return;
    default: return;
    }
}

void ARabbit::emitAppearPuffs()
{
    if (m_segment == nullptr || m_puffEffect == nullptr)
        return;
    // Three puffs within 23 units of the rabbit, 55 to 65 above it, at scale 0.32 to 0.4 and 0.7
    // to 0.9 speed, about half of them mirrored.
    for (int32_t i = 0; i < 3; ++i) {
        const uint32_t flags = randomBool() ? (kParticleMirror | kParticleAnimLifetime) : kParticleAnimLifetime;
        const glm::vec2 at = glm::vec2(m_position.x, m_position.y) + randomDirection() * randomFloatRange(0.0f, 23.0f);
        const float depth = m_position.z + randomFloatRange(55.0f, 65.0f);
        const float angle = randomAngle();
        const float scale = 0.4f * randomFloatRange(0.8f, 1.0f);
        const float speed = randomFloatRange(0.7f, 0.9f);
        m_segment->m_particles.spawnWithVelocity(flags, at, depth, angle, scale, {0.0f, 0.0f}, 0.0f, 1.0f, speed,
            getRandomColor().packed(), m_puffEffect);
    }
}

// [SECTION] Hop locomotion and steering

float ARabbit::cruiseSpeed() const
{
    // Example: with m_speedFactor 1.02 and not running, the result is 1.02 times kRabbitBaseSpeed.
    // Running multiplies it further by m_runFactor.
    return kRabbitBaseSpeed * m_speedFactor * (m_running ? m_runFactor : 1.0f);
}

// Hops in three phases: a sit pause counting down, a decision on the landing frame, and cruising
// at full speed between them. Only a pause of exactly zero lets the rabbit steer.
void ARabbit::hopMove(float dt)
{
    if (m_pauseTime > 0.0f) {
        m_pauseTime -= dt;
        if (m_pauseTime <= 0.0f) {
            // The end of a pause moves the cursor off the landing frame. Without this, the next
            // call would take the landing branch again and sit at once.
            advanceAnimationFrame(m_cursorStore);
            if (!isState(RabbitState::kPet))
                playSound("rabbit");
            m_pauseTime = 0.0f;
            // Picks 1 to 6 hops before the next sit.
            m_hopsLeft = 1 + static_cast<int32_t>(randomUInt32() % 6u);
            m_maxSpeed = kRabbitBaseSpeed * m_speedFactor;
        }
    } else if (m_cursorStore.frame == kRabbitLandingFrame) {
        // Running, a pet action and water do not use up hops, so the rabbit keeps hopping.
        // m_singleHops forces a sit after every hop.
        if (!m_running && !m_inPetAction && !m_inWater)
            m_hopsLeft -= 1;
        if (m_singleHops)
            m_hopsLeft = 0;
        if (m_hopsLeft < 1) {
            // Sitting stops the rabbit dead and picks a random sway direction and speed for the
            // head.
            m_speed = 0.0f;
            m_maxSpeed = 0.0f;
            m_swayDirection = randomFloatRange(-1.0f, 1.0f);
            m_pauseTime = kRabbitSitPause;
        } else {
            advanceAnimationFrame(m_cursorStore);
        }
    } else {
        m_maxSpeed = cruiseSpeed();
    }

    // Any positive pause, even 0.01, keeps the rabbit sitting until the countdown crosses zero and
    // resets the pause to exactly 0.
    if (m_pauseTime == 0.0f) {
        m_mirrored = false;
        m_neckBend = 0.0f;
        steerToTarget(dt);
        return;
    }
    m_mirrored = true;
    // The head sways back and forth between plus and minus kRabbitSwayLimit. It is eased back
    // toward zero only once the pause falls under kRabbitSwaySettle and the hop count is exactly
    // zero.
    if (m_pauseTime >= kRabbitSwaySettle || m_hopsLeft != 0) {
        m_neckBend += dt * kRabbitSwayRate * m_swayDirection;
        if ((m_swayDirection > 0.0f && m_neckBend > kRabbitSwayLimit) ||
            (m_swayDirection < 0.0f && m_neckBend < -kRabbitSwayLimit))
            m_swayDirection = -m_swayDirection;
    } else {
        m_neckBend *= factorOverStep(kRabbitSwayEase, dt);
    }
}

// The full steering tuning is set on every call, so a value changed elsewhere is restored before
// each steer. A sit animation left over from the greeting is swapped back for the walk.
void ARabbit::steerToTarget(float dt)
{
    m_steeringWeight = 1.0f;
    m_dangerLow = 0.2f;
    m_dangerHigh = 0.9f;
    m_avoidHoldDecay = 5.0f;
    m_avoidHoldTime = 1.0f;
    m_dangerSlowdown = 0.1f;
    m_turnRate = 3.0f;
    m_avoidTurnBoost = 2.5f;
    m_avoidThreshold = 0.9f;
    m_neckGain = 6.0f;
    m_neckRate = 2.0f;
    m_speedDamping = m_running ? 0.75f : 0.9f;
    m_avoid.m_gain = 10.0f;
    m_avoid.m_ignoreNonMovables = true;
    if (m_animation != &m_walkAnimation) {
        switchAnimation(&m_walkAnimation);
        m_strideLength = kRabbitStrideLength;
    }
    steer(dt);
}

// [SECTION] Rest

void ARabbit::enterRest()
{
    m_states.setCurrentState(RabbitState::kRest);
    m_running = false;
    m_stateTime = 0.0f;
    // Each return to rest draws a new speed factor in [0.95, 1.05) and sets the top speed from it.
    m_speedFactor = 0.95f + 0.1f * randomFloat01();
    m_maxSpeed = kRabbitBaseSpeed * m_speedFactor;
}

// Checks arrival at the current target, draws a new target from the Voronoi graph when needed,
// follows the owner if one is set, and then hops.
void ARabbit::stateRest(float dt)
{
    const glm::vec2 own{m_position.x, m_position.y};
    if (!m_needsTarget) {
        const float d = glm::length(m_seek.m_target - own);
        if (d < kRestArrived || (m_owner != nullptr && d < kRestArrivedWithOwner)) {
            // Reaching the target with an owner set leaves m_stateTime at 6 s. At the 1.5/s decay
            // below, that takes 4 s to run out.
            m_stateTime = m_owner != nullptr ? kRestOwnerHold : 0.0f;
            m_owner = nullptr;
            m_needsTarget = true;
        }
    }
    if (m_needsTarget && m_segment != nullptr) {
        AVoronoiCell* cell = m_segment->m_voronoiGraph.findNearestCell(own);
        // A blocked nearest cell is always swapped for a neighbour. randomPassableNeighbour may
        // return null, and then no new target is set.
        if (cell != nullptr && ((cell->m_cellFlags & kCellFlagBlocked) != 0 || randomPercent() < kRestNeighbourPercent))
            cell = cell->randomPassableNeighbour();
        if (cell != nullptr) {
            glm::vec2 p = cell->randomPointInside(globalRandom());
            if (std::fabs(m_segment->getGroundHeight(p) - m_position.z) > kRestTargetHeight)
                p = cell->m_centre;
            m_seek.m_target = p;
        }
    }
    // The flag is cleared even when no cell was found. The old target then stays until it is
    // reached again.
    m_needsTarget = false;
    if (m_owner != nullptr) {
        m_seek.m_target = {m_owner->m_position.x, m_owner->m_position.y};
        m_stateTime += dt;
        // Following an owner for longer than kRabbitOwnerTimeout gives up on it and asks for a
        // wander target.
        if (m_stateTime > kRabbitOwnerTimeout) {
            m_owner = nullptr;
            m_needsTarget = true;
        }
    } else {
        m_stateTime = std::max(0.0f, m_stateTime - kRestTimeDecay * dt);
    }
    hopMove(dt);
}

// [SECTION] Pet

void ARabbit::enterPetGreet()
{
    m_stateTime = 0.0f;
    if (m_animation != &m_sitAnimation) {
        switchAnimation(&m_sitAnimation);
        m_cursorStore.frame = 0;
        m_cursorStore.forward = 1;
        m_cursorStore.time = 0.0f;
    }
    m_states.setCurrentState(RabbitState::kPetGreet);
    playFlat("playful");
}

void ARabbit::statePetGreet(float dt)
{
    const glm::vec2 own{m_position.x, m_position.y};
    if (m_owner != nullptr) {
        // The turn still left between the heading and the bearing to the owner is eased in by a
        // share that depends on dt, so the rabbit faces the owner while sitting.
        const float turn = wrapAngleOnce(bearing(own, {m_owner->m_position.x, m_owner->m_position.y}) - m_heading);
        m_heading += shareOverStep(kRabbitGreetTurnShare, dt) * turn;
    }
    if (!m_boundPet) {
        m_stateTime += dt;
        if (m_stateTime > kGreetBegins && m_stateTime < kGreetCounted) {
            m_stateTime = kGreetCounted;
            const auto* avatar = dynamic_cast<const AAvatar*>(m_owner);
            ASaveSlotManager* slots = ASaveSlotManager::instance();
            if (avatar != nullptr && slots != nullptr)
                slots->achievements().trackFriends(avatar->m_followers);
        }
    }
    // The greeting lasts exactly as long as the sit animation. When it finishes, the rabbit either
    // returns to rest or starts the pet walk.
    m_cursorStore.advance(dt);
    if (!m_cursorStore.isFinished())
        return;
    if (m_owner == nullptr) {
        enterRest();
        return;
    }
    switchAnimation(&m_walkAnimation);
    m_cursorStore.frame = 0;
    m_cursorStore.forward = 1;
    m_cursorStore.time = 0.0f;
    m_strideLength = kRabbitStrideLength;
    m_stateTime = 0.0f;
    m_petSoundTime = 0.0f;
    // The orbit begins on the side of the owner where the rabbit already is, at a radius of 160 to
    // 210.
    m_orbitAngle = bearing({m_owner->m_position.x, m_owner->m_position.y}, own);
    m_orbitRadius = randomFloatRange(160.0f, 210.0f);
    m_states.setCurrentState(RabbitState::kPet);
    m_owner->onMessage(AvatarCode::kStandUp);
}

void ARabbit::statePet(float dt)
{
    if (m_owner == nullptr) {
        enterRest();
        hopMove(dt);
        return;
    }
    const glm::vec2 own{m_position.x, m_position.y};
    const glm::vec2 owner{m_owner->m_position.x, m_owner->m_position.y};
    const float d = glm::length(owner - own);
    // The rabbit runs beyond kRabbitPetRunDistance. The pet timer restarts each time a run begins.
    if (d <= kRabbitPetRunDistance) {
        m_running = false;
    } else if (!m_running) {
        m_running = true;
        m_stateTime = 0.0f;
        m_walkPhase = 0.0f;
    }
    m_stateTime += dt;
    m_petSoundTime += dt;
    if (m_petSoundTime > kRabbitPetSoundPeriod) {
        // The next pet sound comes 0 to 3 s sooner than a full period, so that sounds do not fall
        // into a fixed beat.
        m_petSoundTime = randomFloatRange(0.0f, 3.0f);
        playSound("rabbit_pet");
    }
    // Close to the owner, the target is a point on a circle round it, placed kRabbitOrbitLead
    // ahead of the rabbit's own bearing so that it keeps circling. Farther away, the rabbit heads
    // straight for the owner.
    if (d <= kRabbitPetOrbitDistance) {
        // Every kPetRecircle seconds the orbit shrinks to a radius of 80 to 120. The timer
        // restarts at 0 to 2 s to stagger the next change.
        if (m_stateTime > kPetRecircle) {
            m_orbitRadius = randomFloatRange(80.0f, 120.0f);
            m_stateTime = randomFloatRange(0.0f, 2.0f);
        }
        const float a = bearing(owner, own) + kRabbitOrbitLead;
        m_orbitAngle = a;
        m_seek.m_target = owner + m_orbitRadius * glm::vec2(std::cos(a), std::sin(a));
    } else {
        m_seek.m_target = owner;
        m_speedFactor = 1.0f;
    }
    if (m_boundPet) {
        m_running = true;
        m_speedFactor = 1.5f;
    }
    // Only an unbound pet gives up. m_owner is cleared before the leave is sent, and the sender is
    // marked as this rabbit.
    if (d > kRabbitPetGiveUp && !m_boundPet) {
        m_states.setCurrentState(RabbitState::kRest);
        m_running = false;
        m_stateTime = 0.0f;
        m_maxSpeed = kRabbitBaseSpeed * m_speedFactor;
        AGameObject* former = m_owner;
        m_owner = nullptr;
        sendAsSender(former, AvatarCode::kLeave);
    }
    hopMove(dt);
}

// Touches alternate between two actions. The first sends the rabbit to the nearest bush in reach,
// or to a random point 200 to 300 away, as a pet action. Arriving there sets m_plantNext, and the
// next touch plants a bush and returns to pet.
void ARabbit::onPetTouched()
{
    const glm::vec2 own{m_position.x, m_position.y};
    if (!m_plantNext) {
        m_states.setCurrentState(RabbitState::kPetAction);
        m_stateTime = 0.0f;
        releaseBushTarget();
        AGameObject* bush = m_segment != nullptr
            ? m_segment->findNearestObjectOfType(own, kRabbitBushReach, SceneryType::kGroundObject)
            : nullptr;
        // A bush more than kRabbitBushHeight above or below the rabbit is ignored.
        if (bush != nullptr && std::fabs(bush->m_position.z - m_position.z) > kRabbitBushHeight)
            bush = nullptr;
        if (bush != nullptr) {
            // The retain is paired with the release in releaseBushTarget.
            bush->retain();
            m_bushTarget = bush;
            m_seek.m_target = {bush->m_position.x, bush->m_position.y};
        } else {
            m_seek.m_target = own + randomDirection() * randomFloatRange(200.0f, 300.0f);
        }
        return;
    }
    plantBush();
    m_plantNext = false;
    m_states.setCurrentState(RabbitState::kPet);
}

void ARabbit::plantBush()
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    if (registry == nullptr || m_segment == nullptr)
        return;
    AGameObject* bush = registry->createGameObject(registry->getObjectDesc(kRabbitBushDescriptor),
        {m_position.x, m_position.y}, m_segment, std::string());
    if (bush == nullptr)
        return;
    // When the segment refuses the bush, it is deleted here so that nothing else holds it.
    if (!m_segment->addObject(bush, true)) {
        delete bush;
        return;
    }
    bush->onMessage(AvatarCode::kAppear);
    playSound("bush");
    if (m_eatEffect == nullptr)
        return;
    for (int32_t i = 0; i < 4; ++i) {
        // Four eat particles burst from the top of the new bush in its last colour.
        m_segment->m_particles.spawnAnimationRandomMirror(m_eatEffect, {bush->m_position.x, bush->m_position.y},
            bush->getHeight() + bush->m_position.z, bush->getLastColor().packed(), 0.75f + 0.25f * randomFloat01(),
            1.0f);
    }
}

void ARabbit::statePetAction(float dt)
{
    // Set on every frame of the action, so that hopMove uses up no hops while the rabbit walks to
    // its goal.
    m_inPetAction = true;
    m_stateTime += dt;
    bool timedOut = m_stateTime > kRabbitActionTimeout;
    const glm::vec2 own{m_position.x, m_position.y};
    // If the target bush was removed, the rabbit retargets the nearest bush in the wider search
    // radius. If there is none, the action ends at once.
    if (m_bushTarget != nullptr && (m_bushTarget->m_flags & kObjectFlagRemoved) != 0) {
        releaseBushTarget();
        AGameObject* next = m_segment != nullptr
            ? m_segment->findNearestObjectOfType(own, kRabbitBushSearch, SceneryType::kGroundObject)
            : nullptr;
        if (next != nullptr) {
            next->retain();
            m_bushTarget = next;
            m_seek.m_target = {next->m_position.x, next->m_position.y};
        } else {
            timedOut = true;
        }
    }
    const float d = glm::length(m_seek.m_target - own);
    // Far from the goal the rabbit runs at factor 1.0; near it, it hops at 1.25. It keeps going
    // until the time limit.
    if (d >= kArrived) {
        if (d > kRabbitPetRunDistance) {
            m_running = true;
            m_speedFactor = 1.0f;
        } else {
            m_running = false;
            m_speedFactor = 1.25f;
        }
        if (!timedOut) {
            hopMove(dt);
            return;
        }
    } else {
        // On arrival it eats the bushes ahead and gives up its retained bush, and the next touch
        // will plant.
        eatBushesAhead();
        releaseBushTarget();
        m_plantNext = true;
    }
    // A timeout, or the loss of the bush, also ends here without setting m_plantNext, so the next
    // touch starts another action.
    m_running = false;
    m_inPetAction = false;
    m_speedFactor = 0.9f + 0.2f * randomFloat01();
    m_states.setCurrentState(RabbitState::kPet);
    m_hopsLeft = 0;
    m_pauseTime = kRabbitMealPause;
    // The cursor is put on the landing frame so that, when the meal pause ends, hopMove advances
    // it into a new hop.
    if (m_animation != nullptr && m_cursorStore.animation != nullptr &&
        m_cursorStore.animation->getFrameCount() > kRabbitLandingFrame)
        m_cursorStore.frame = kRabbitLandingFrame;
    m_cursorStore.time = 0.0f;
    // Speed drops to a tenth, and the meal pause then holds the rabbit still.
    m_speed *= 0.1f;
    m_petSoundTime = 0.0f;
    hopMove(dt);
}

void ARabbit::eatBushesAhead()
{
    if (m_segment == nullptr)
        return;
    const glm::vec2 ahead =
        glm::vec2(m_position.x, m_position.y) + kEatAhead * glm::vec2(std::cos(m_heading), std::sin(m_heading));
    // m_found is cleared before and after the search, so no bush pointers outlive the call.
    m_found.clear();
    m_segment->getObjectsOfType(ahead, kEatRadius, SceneryType::kGroundObject, m_found);
    for (AGameObject* bush : m_found) {
        bush->onMessage(AvatarCode::kFadeOut);
        if (m_eatEffect == nullptr)
            continue;
        // Each eaten bush gives one particle 17 to 35 above its base, in its last colour.
        m_segment->m_particles.spawnAnimationRandomMirror(m_eatEffect, {bush->m_position.x, bush->m_position.y},
            bush->m_position.z + 17.0f + 18.0f * randomFloat01(), bush->getLastColor().packed(),
            0.375f + 0.125f * randomFloat01(), 0.63f + 0.14f * randomFloat01());
    }
    m_found.clear();
}

// [SECTION] Guide

void ARabbit::startFollowPath(const std::string& name, bool snap)
{
    // For an unknown name the error is logged and the rabbit keeps its current state and path.
    const ANamedPathGroup* group = m_segment != nullptr ? m_segment->findPath(name) : nullptr;
    if (group == nullptr) {
        logError("Rabbit: no path group \"%s\" in its scene; it does not guide along it.\n", name.c_str());
        return;
    }
    m_path = group;
    m_pathIndex = 0;
    m_pathNode = 0;
    if (snap) {
        int32_t pathIndex = 0;
        int32_t nodeIndex = 0;
        group->findNearestPath({m_position.x, m_position.y}, pathIndex, nodeIndex);
        // A negative index from the search is clamped to 0.
        m_pathIndex = static_cast<uint32_t>(std::max(pathIndex, 0));
        m_pathNode = static_cast<uint32_t>(std::max(nodeIndex, 0));
    }
    m_needsTarget = true;
    m_keepPositionOnCollide = true;
    m_runFactor = kRabbitGuideRunFactor;
    m_speedFactor = kRabbitGuideSpeedFactor;
    m_states.setCurrentState(RabbitState::kFollowPath);
}

// Steps to the next node, and past a path's last node to the next path. Example: with paths of 3
// and 2 nodes, (0,2) becomes (1,0), and (1,1) becomes (2,0). Past the last path it either loops to
// loopStart at node 0 or drops the path and rests. It returns false only when the guide ends.
bool ARabbit::advancePathNode()
{
    if (m_path == nullptr)
        return false;
    if (m_pathIndex < m_path->paths.size()) {
        m_pathNode += 1;
        if (m_pathNode >= m_path->paths[m_pathIndex].nodes.size()) {
            m_pathIndex += 1;
            m_pathNode = 0;
        }
    }
    if (m_pathIndex < m_path->paths.size())
        return true;
    if (m_path->loops) {
        m_pathIndex = static_cast<uint32_t>(std::max(m_path->loopStart, 0));
        m_pathNode = 0;
        return true;
    }
    m_path = nullptr;
    m_pathIndex = 0;
    m_pathNode = 0;
    m_hopsLeft = 0;
    m_speedFactor = 1.0f;
    m_running = false;
    m_runFactor = kRabbitRunFactor;
    m_states.setCurrentState(RabbitState::kRest);
    return false;
}

void ARabbit::guideTowardsAvatar()
{
    const AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
    // Until the avatar enters the named area, the rabbit walks slowly and re-picks a point near
    // the same node on about 10% of the guide ticks. An area that cannot be found counts as
    // reached.
    if (!m_areaReached) {
        m_running = false;
        m_speedFactor = 0.9f;
        if (randomFloat01() < 0.1f)
            m_needsTarget = true;
        const ANamedArea* area = m_segment != nullptr ? m_segment->findArea(m_areaName) : nullptr;
        if (area == nullptr || (avatar != nullptr && area->contains({avatar->m_position.x, avatar->m_position.y})))
            m_areaReached = true;
        return;
    }
    const glm::vec2 own{m_position.x, m_position.y};
    const glm::vec2 a = avatar != nullptr ? glm::vec2(avatar->m_position.x, avatar->m_position.y) : own;
    glm::vec2 dir{0.0f};
    if (m_path != nullptr && m_pathIndex < m_path->paths.size())
        dir = m_path->paths[m_pathIndex].toPosition - m_path->paths[m_pathIndex].fromPosition;
    // Positive when the avatar lies ahead along the current path's from-to direction.
    const float ahead = glm::dot(dir, a - own);
    const float dA = glm::length(a - own);
    // Speed follows the avatar. The rabbit runs fast when the avatar is ahead, walks slowly when
    // the avatar lags far behind, and hurries moderately when it is nearer. While dashing, the
    // dash sets the speed instead.
    if (m_dashTime <= 0.0f) {
        if (ahead > 0.0f) {
            m_speedFactor = 1.75f;
            m_running = true;
        } else {
            m_running = false;
            if (dA >= kRabbitGuideWaitDistance) {
                m_speedFactor = 0.9f;
            } else if (dA >= 500.0f) {
                m_speedFactor = 1.5f;
            } else {
                m_speedFactor = 1.25f;
                m_running = true;
            }
        }
        // A pause is cut short only while the avatar is ahead or within kRabbitGuideWaitDistance.
        if (ahead > 0.0f || dA < kRabbitGuideWaitDistance)
            m_pauseTime = std::min(m_pauseTime, 0.1f);
    }
    // Reaching the node always re-picks a point. The rabbit moves on to the next node only when
    // the avatar is ahead or close and the rabbit is not dashing; otherwise it waits round the
    // same node.
    if (glm::length(m_seek.m_target - own) < kRabbitGuideNodeReach) {
        m_needsTarget = true;
        if (m_dashTime <= 0.0f && (ahead > 0.0f || dA < kRabbitGuideWaitDistance))
            advancePathNode();
    }
}

void ARabbit::stateFollowPath(float dt)
{
    // The guide logic runs once every kRabbitGuideTick seconds while a target is held. If it ended
    // the path and left this state, the rabbit hops once more and stops.
    if (!m_needsTarget) {
        m_stateTime -= dt;
        if (m_stateTime <= 0.0f) {
            m_stateTime = kRabbitGuideTick;
            guideTowardsAvatar();
            if (!isState(RabbitState::kFollowPath)) {
                hopMove(dt);
                return;
            }
        }
    }
    if (m_needsTarget && m_path != nullptr) {
        if (m_pathIndex < m_path->paths.size() && m_pathNode < m_path->paths[m_pathIndex].nodes.size()) {
            const AVoronoiCell* node = m_path->paths[m_pathIndex].nodes[m_pathNode];
            // The target is a random point within a quarter of the node's radius of its centre.
            if (node != nullptr)
                m_seek.m_target = node->m_centre + randomDirection() * (0.25f * node->m_radius);
        }
        m_needsTarget = false;
        m_stateTime = kRabbitGuideTick;
    }
    if (m_dashTime > 0.0f) {
        m_dashTime -= dt;
        if (m_dashTime >= 0.0f) {
            m_running = true;
            // The dash speed factor falls linearly as the dash runs down. Example: 1.0 s left
            // gives 4.0, 0.5 s gives 3.0, 0 s gives 2.0.
            m_speedFactor = 4.0f - (1.0f - m_dashTime) * 2.0f;
        } else {
            m_dashTime = 0.0f;
            m_running = false;
        }
    }
    hopMove(dt);
}

// [SECTION] Pattern piece and death

void ARabbit::statePatternObject(float dt)
{
    // A new target within 20 of the spawn point is picked only while the rabbit sits and its 1 to
    // 4 s timer has run out. Single hops keep its moves short.
    m_stateTime -= dt;
    if (m_stateTime <= 0.0f && m_pauseTime > 0.0f) {
        m_stateTime = randomFloatRange(1.0f, 4.0f);
        m_seek.m_target = m_spawnPoint + randomDirection() * randomFloatRange(0.0f, 20.0f);
        m_speedFactor = randomFloatRange(0.8f, 0.95f);
    }
    m_running = false;
    m_singleHops = true;
    hopMove(dt);
}

void ARabbit::stateDieRabbit(float dt)
{
    // m_stateTime2 times the repeating puffs, and m_stateTime times the whole death.
    m_stateTime2 += dt;
    if (m_stateTime2 > kRabbitDiePuffPeriod) {
        spawnEffect(CreatureCode::kDie);
        m_stateTime2 = 0.0f;
    }
    m_stateTime += dt;
    if (m_stateTime <= kRabbitDieTime)
        return;
    AObjectDescManager* registry = AObjectDescManager::instance();
    if (registry != nullptr && m_segment != nullptr) {
        // After kRabbitDieTime the rabbit leaves a bush as a static object where it stood, then
        // hides and becomes dead.
        AGameObject* bush = registry->createGameObject(registry->getObjectDesc(kRabbitBushDescriptor),
            {m_position.x, m_position.y}, m_segment, std::string());
        if (bush != nullptr) {
            m_segment->addStaticObject(bush, false);
            bush->onMessage(AvatarCode::kAppear);
        }
    }
    m_flags |= kObjectFlagHidden;
    m_states.setCurrentState(CreatureState::kDead);
}

// [SECTION] Record

bool ARabbit::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // The shared head must fit kRabbitRecordSize before any rabbit field is written.
    if (!serializeHead(record, kRabbitRecordSize, strings))
        return false;
    AAnimalRecordWriter out(record, strings, "ARabbit");
    // Without a path the empty name's index, added to the table when missing.
    out.write<uint32_t>(kRabbitRecordPathName, strings.getIndex(m_path != nullptr ? m_path->name : std::string()));
    // Path and node indices are stored as 16 bits, and as zeros when there is no path.
    out.write<uint16_t>(kRabbitRecordPathIndex, m_path != nullptr ? static_cast<uint16_t>(m_pathIndex) : uint16_t{0});
    out.write<uint16_t>(kRabbitRecordPathNode, m_path != nullptr ? static_cast<uint16_t>(m_pathNode) : uint16_t{0});
    out.writeName(kRabbitRecordAreaName, m_areaName, ARecordIndexWidth::k32);
    // The pattern flag is 1 only while the rabbit is in the pattern state.
    out.write<uint8_t>(kRabbitRecordPattern, isState(RabbitState::kPatternObject) ? 1 : 0);
    out.write<uint8_t>(kRabbitRecordAreaReached, m_areaReached ? 1 : 0);
    return true;
}

bool ARabbit::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!deserializeHead(record, kRabbitRecordSize, strings))
        return false;
    // init resets every field first, so that only what the record holds overrides the defaults.
    init();
    const AAnimalRecordReader in(record, strings, "ARabbit");
    const std::string& pathName = in.readName(kRabbitRecordPathName, ARecordIndexWidth::k32, false, "path group");
    if (!pathName.empty()) {
        // A path that is found is set up as in startFollowPath without snapping. If the name is
        // not found, the indices are still read but m_path stays null.
        m_path = m_segment != nullptr ? m_segment->findPath(pathName) : nullptr;
        if (m_path != nullptr) {
            m_needsTarget = true;
            m_keepPositionOnCollide = true;
            m_runFactor = kRabbitGuideRunFactor;
            m_speedFactor = kRabbitGuideSpeedFactor;
            m_states.setCurrentState(RabbitState::kFollowPath);
        }
        m_pathIndex = in.read<uint16_t>(kRabbitRecordPathIndex, 0, 0xffff, 0, "path index");
        m_pathNode = in.read<uint16_t>(kRabbitRecordPathNode, 0, 0xffff, 0, "path node");
    }
    m_areaName = in.readName(kRabbitRecordAreaName, ARecordIndexWidth::k32, false, "area");
    m_areaReached = in.readFlag(kRabbitRecordAreaReached, "area reached");
    // Read last, so a pattern piece ends up in its own state even if a path was restored.
    if (in.readFlag(kRabbitRecordPattern, "pattern piece"))
        m_states.setCurrentState(RabbitState::kPatternObject);
    return true;
}
