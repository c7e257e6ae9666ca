// The wolf (see wolf.h): set-up and record, messages and the bite, the pack
// operations and the states from sleep to the leap.
#include "creatures/wolf.h"

#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "gameflow/achievements.h"
#include "gameflow/audio_mgr.h"
#include "objects/avatar.h"
#include "objects/game_object_desc.h"
#include "objects/voronoi_graph.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "segment/ground_grid.h"
#include "segment/water_area.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_manager.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The capacity is reserved once in the constructor, so the sleep-time scenery search can usually
// fill this list without growing it.
constexpr size_t kCloseObjectsReserve = 128; // scenery pieces around a sleeping wolf

// Drops the height. Every distance and direction in this file is measured on the ground plane.
glm::vec2 flat(const glm::vec3& p)
{
    return {p.x, p.y};
}

// Ground-plane distance only; for example, positions (0,0,5) and (3,4,0) are 5 apart.
float distanceBetween(const AGameObject& a, const AGameObject& b)
{
    return glm::length(flat(a.m_position) - flat(b.m_position));
}

// Soft scenery a wolf lying down clears around itself: static scenery of the soft
// kind that is not flagged to stay.
bool fadesUnderSleepingWolf(const AGameObject& object)
{
    // The scenery type range is inclusive at both ends.
    return object.m_agot == kAgotStatic && object.m_typeId >= kTypeIdSceneryFirst &&
        object.m_typeId <= kTypeIdSceneryLast && object.m_body.kind == kStaticSoft &&
        (object.m_flags & kObjectFlagsProtected) == 0;
}

} // namespace

// [SECTION] Construction

AWolf::AWolf()
{
    // Points the base's state machine, cursor and steering at members of this wolf, so they live
    // exactly as long as it does; the destructor nulls the first two again.
    m_stateMachine = &m_states;
    m_cursor = &m_cursorStore;
    m_steering = &m_seek;
    m_closeObjects.reserve(kCloseObjectsReserve);
}

// Drops the three held references (target, clone source, leader) through releaseHeld before the
// animations and effects are released.
AWolf::~AWolf()
{
    releaseTarget();
    releaseCloneSource();
    releaseLeader();
    // The pointers into the wake-up animation are cleared before the animations are released, so
    // nothing refers to them afterwards.
    m_animation = nullptr;
    m_cursorStore.animation = nullptr;
    m_runAnim.release();
    m_walkAnim.release();
    m_wakeupAnim.release();
    // Null splash slots are skipped; each slot is nulled after its reference is given back.
    for (XKImageAnimation*& effect : m_splashEffects) {
        if (effect != nullptr)
            effect->release();
        effect = nullptr;
    }
    if (m_dustEffect != nullptr)
        m_dustEffect->release();
    m_dustEffect = nullptr;
    m_stateMachine = nullptr;
    m_cursor = nullptr;
}

void AWolf::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    // The base set-up runs first. init must come last because it loads the animations from
    // m_graphicsFolder, which is set here. The size factor lies in [base, base + spread).
    AAnimal::setup(desc, position, segment);
    choosePalette(desc);
    m_graphicsFolder = graphicsFolder(desc, kWolfGraphicsFallback);
    m_sizeFactor = kWolfSizeFactorBase + randomFloatRange(0.0f, kWolfSizeFactorSpread);
    m_heading = randomAngle();
    init();
}

void AWolf::init()
{
    // Releasing first lets init run again, as deserialize does after setup, without holding two
    // loads of the same animation.
    m_runAnim.release();
    m_walkAnim.release();
    m_wakeupAnim.release();
    m_runAnim.load(m_graphicsFolder + "/" + kWolfRunFolder);
    m_walkAnim.load(m_graphicsFolder + "/" + kWolfWalkFolder);
    m_wakeupAnim.load(m_graphicsFolder + "/" + kWolfWakeupFolder);
    m_waterDepthOffset = kWolfWaterDepth;
    m_typeId = kTypeId;
    m_agot = kAgotDynamic;
    m_stepHeight = kWolfStepHeight;
    m_neckBend = 0.0f;
    m_collisionDrag = kWolfCollisionDrag;

    // The wolf's own states; the animal's shared ones (such as dead) are added by addSharedStates.
    m_states.addState(WolfState::kRest, AStateCallback::bind(this, &AWolf::stateRest));
    m_states.addState(WolfState::kAttack, AStateCallback::bind(this, &AWolf::stateAttack));
    m_states.addState(WolfState::kAttackJump, AStateCallback::bind(this, &AWolf::stateAttackJump));
    m_states.addState(WolfState::kCloned, AStateCallback::bind(this, &AWolf::stateCloned));
    m_states.addState(WolfState::kTurnToTarget, AStateCallback::bind(this, &AWolf::stateTurnToTarget));
    m_states.addState(WolfState::kMoveAway, AStateCallback::bind(this, &AWolf::stateMoveAway));
    m_states.addState(WolfState::kSleep, AStateCallback::bind(this, &AWolf::stateSleep));
    m_states.addState(WolfState::kWakeup, AStateCallback::bind(this, &AWolf::stateWakeup));
    m_states.addState(WolfState::kStandup, AStateCallback::bind(this, &AWolf::stateStandup));
    m_states.addState(WolfState::kLaydown, AStateCallback::bind(this, &AWolf::stateLaydown));
    addSharedStates(m_states);

    // The wake-up animation starts at frame 0. Sleep, waking, standing and lying down all run this
    // one animation forward or backward.
    m_animation = &m_wakeupAnim;
    m_cursorStore = XKAnimationCursor{};
    m_cursorStore.start(m_wakeupAnim.group);
    m_steering = &m_seek;
    // A re-initialised wolf holds no leader, clone source or target.
    releaseLeader();
    releaseCloneSource();
    releaseTarget();
    m_packCount = 0;
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    m_lostSightTime = 0.0f;
    m_actionCooldown = 0.0f;
    m_checkTimer = 0.0f;
    // Makes the first sleep frame clear the soft scenery around the wolf.
    m_justFellAsleep = true;
    m_needNewWanderPoint = true;
    m_chasing = false;
    m_isClone = false;
    m_biting = false;
    m_transformed = false;
    m_rippleFrame = kWolfRippleFrameA;

    // Effects are fetched only into empty slots, so a second init keeps the references already
    // held instead of taking more.
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        for (size_t i = 0; i < m_splashEffects.size(); ++i) {
            if (m_splashEffects[i] == nullptr)
                m_splashEffects[i] = resources->getImageAnimation(kWolfSplashEffects[i]);
        }
        if (m_dustEffect == nullptr)
            m_dustEffect = resources->getImageAnimation(kWolfDustEffect);
    }
    m_baseColor = kWolfBaseColor;
    // The palette colour is used only when the colour table is wide enough to have that entry;
    // otherwise the fixed base colour stays.
    if (m_colorTable != nullptr && m_palette != nullptr && m_colorTable->getW() > kWolfBaseColorIndex)
        m_baseColor = Color::fromPacked(m_palette[kWolfBaseColorIndex]);
    loadEffects();
    // Every wolf, whether set up, loaded or cloned, starts asleep until its caller changes the
    // state.
    m_states.setCurrentState(WolfState::kSleep);
}

// [SECTION] Record

bool AWolf::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // When the shared head does not fit or fails, nothing of the wolf is written.
    if (!serializeHead(record, kWolfRecordSize, strings))
        return false;
    AAnimalRecordWriter out(record, strings, "AWolf");
    // Only two wolf fields are stored: the clone flag as 0 or 1, and the size factor.
    out.write<int32_t>(kWolfRecordIsClone, isClone() ? 1 : 0);
    out.write<float>(kWolfRecordSizeFactor, m_sizeFactor);
    return true;
}

bool AWolf::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    m_classId = kClassId;
    if (!deserializeHead(record, kWolfRecordSize, strings))
        return false;
    const AAnimalRecordReader in(record, strings, "AWolf");
    // Each read is given a range and a default, as the size factor below shows: 0..1 and 0 for the
    // clone flag.
    const int32_t clone = in.read<int32_t>(kWolfRecordIsClone, 0, 1, 0, "clone");
    m_sizeFactor = in.read<float>(kWolfRecordSizeFactor, kWolfSizeFactorMin, kWolfSizeFactorMax,
        kWolfSizeFactorBase, "size factor");
    // init runs after the reads because it does not touch m_sizeFactor, and it resets the state to
    // sleep, which the clone branch then replaces.
    init();
    if (clone == 1) {
        // Clones belong to a hunt that is over: the reader drops them.
        m_states.setCurrentState(CreatureState::kDead);
        m_flags |= kObjectFlagRemoved | kObjectFlagHidden;
    }
    return true;
}

// [SECTION] Messages, effects and the bite

void AWolf::onMessage(int32_t code)
{
    // A removed or hidden wolf ignores attack orders, but exposure still reaches the base.
    const bool gone = (m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) != 0;
    switch (code) {
    // Attacks whoever the segment names as the sender of this message. It ignores a missing
    // sender, itself, and the case where it is gone. startRunning comes first so that engage's
    // state change wins over its kRest.
    case WolfCode::kAttackSender: {
        AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
        if (sender == nullptr || gone || sender == this)
            return;
        startRunning();
        engage(sender);
        return;
    }
    // A sleeping or waking wolf stands up with a roar. m_chasing is set in every case, and the
    // animal still handles the message.
    case CreatureCode::kExposure:
        if (!gone && (m_states.isInState(WolfState::kSleep) || m_states.isInState(WolfState::kWakeup))) {
            m_states.setCurrentState(WolfState::kStandup);
            playSound("lion");
            m_stateTime = 0.0f;
        }
        m_chasing = true;
        AAnimal::onMessage(code);
        return;
    // The sound and the dust burst only; the base animal is not told.
    case WolfCode::kSpawned:
        playSound("spawn");
        emitParticle(m_dustEffect, kWolfDustScale);
        return;
    // Only the flag changes; canPassMovable checks it for the achievement.
    case CreatureCode::kTransformed:
        m_transformed = true;
        return;
    default:
        AAnimal::onMessage(code);
        return;
    }
}

// Death shows the dust burst; every other code goes to the animal.
void AWolf::spawnEffect(int32_t code)
{
    if (code == CreatureCode::kDie)
        emitParticle(m_dustEffect, kWolfDustScale);
    else
        AAnimal::spawnEffect(code);
}

// Contact with a type the wolf does not react to blocks it. An inactive body also blocks: a clone
// is dismissed and lets it pass, while an original backs off with its current cooldown. An active
// body is sent the die message, and then the wolf itself is used up: a clone is dismissed, an
// original vanishes.
bool AWolf::canPassMovable(AGameObject* other, float /*dt*/)
{
    if (other == nullptr || !reactsToType(m_typeId, other->m_typeId))
        return false;
    // Any contact with a reacting type ends the bite flag, so onTouchSmallSoft stops biting.
    m_biting = false;
    if (!other->isActive()) {
        if (isClone()) {
            dismissClone();
            return true;
        }
        goToMoveAway(m_actionCooldown);
        return false;
    }
    // The wolf names itself as sender, so the receiver can find who killed it through the segment.
    if (m_segment != nullptr)
        m_segment->setMessageSender(this);
    other->onMessage(CreatureCode::kDie);
    if (m_transformed) {
        const auto* avatar = dynamic_cast<const AAvatar*>(other);
        ASaveSlotManager* slots = ASaveSlotManager::instance();
        // Unlocked only when a transformed wolf kills an avatar that is falling, and only once.
        if (avatar != nullptr && avatar->m_state == kAvatarFalling && slots != nullptr &&
            !slots->achievements().isUnlocked(kAchievementSomethingWentTerriblyWrong))
            slots->achievements().unlock(kAchievementSomethingWentTerriblyWrong);
    }
    if (isClone())
        dismissClone();
    else
        vanish();
    return true;
}

void AWolf::onTouchSmallSoft(AGameObject* other, float /*dt*/)
{
    // Bites only during the leap, where stateAttackJump sets m_biting, and only bodies that are
    // neither removed nor hidden.
    if (!m_biting || other == nullptr || (other->m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) != 0)
        return;
    if (m_segment != nullptr)
        m_segment->setMessageSender(this);
    other->onMessage(WolfCode::kBitten);
}

// [SECTION] References

void AWolf::releaseHeld(AGameObject* object)
{
    // Null is ignored. The segment path applies only while the segment runs and owns the object;
    // otherwise the release that drops the last reference deletes the object.
    if (object == nullptr)
        return;
    // Through the segment while it runs; while it is torn down (or for an object of
    // another segment) the last holder deletes directly.
    if (m_segment != nullptr && !m_segment->isTearingDown() && object->m_segment == m_segment)
        m_segment->releaseObject(object);
    else if (object->release())
        delete object;
}

void AWolf::releaseTarget()
{
    // The field is cleared first, along with the avoidance ignore when it named the same object,
    // so no field of this wolf refers to the object once it may be deleted.
    AGameObject* target = m_target;
    m_target = nullptr;
    if (m_avoid.m_ignoredObject == target)
        m_avoid.m_ignoredObject = nullptr;
    releaseHeld(target);
}

void AWolf::releaseCloneSource()
{
    // Same order as releaseTarget: clear the field, then release.
    AWolf* source = m_cloneSource;
    m_cloneSource = nullptr;
    releaseHeld(source);
}

void AWolf::releaseLeader()
{
    // Clears the leader field before releasing the leader.
    AWolf* leader = m_leader;
    m_leader = nullptr;
    releaseHeld(leader);
}

void AWolf::setTarget(AGameObject* target)
{
    // Setting the current target again does nothing, so no extra retain and release pair happens.
    if (target == m_target)
        return;
    if (target != nullptr)
        target->retain();
    releaseTarget();
    m_target = target;
    // Always clears the avoidance ignore; engage and updateTarget set it again afterwards when
    // they want the target ignored.
    m_avoid.m_ignoredObject = nullptr;
}

// [SECTION] Pack operations

void AWolf::clearTimers()
{
    // Resets all five timers; used together with most state changes.
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    m_lostSightTime = 0.0f;
    m_actionCooldown = 0.0f;
    m_checkTimer = 0.0f;
}

// Targets the body and runs at size-scaled speed. While the pack is under its cap, the wolf joins:
// its own count and its leader's go up by one, it turns to split off a clone, and the attack music
// is posted. A full pack makes it attack straight away.
void AWolf::engage(AGameObject* target)
{
    setTarget(target);
    m_avoid.m_ignoredObject = target;
    m_chasing = false;
    m_maxSpeed = m_sizeFactor * kWolfRunSpeed;
    if (packCountForCap() < kWolfPackCap) {
        if (m_leader != nullptr)
            ++m_leader->m_packCount;
        ++m_packCount;
        m_states.setCurrentState(WolfState::kTurnToTarget);
        clearTimers();
        if (XKAudioMgr* audio = XKAudioMgr::instance())
            audio->postMusicEvent(AMusicEvent::kWolfAttack);
    } else {
        m_states.setCurrentState(WolfState::kAttack);
        clearTimers();
    }
}

void AWolf::decrementPackCounter()
{
    // Both counts are clamped at 0, so extra calls never drive them negative; a count of 0 stays
    // 0.
    if (m_leader != nullptr)
        m_leader->m_packCount = std::max(m_leader->m_packCount - 1, 0);
    m_packCount = std::max(m_packCount - 1, 0);
}

void AWolf::noteHunted() const
{
    // Reports the current target to the achievements on every call; with no target, nothing is
    // reported.
    if (m_target == nullptr)
        return;
    if (ASaveSlotManager* slots = ASaveSlotManager::instance())
        slots->achievements().noteTarget(m_target);
}

// Returns true when the wolf gave up and switched to moving away. With an active target, the
// search runs only once the timer passes kWolfTargetCheckTime, and the timer then restarts at a
// random jitter. Without an active target, it searches on every call.
bool AWolf::updateTarget(float dt)
{
    bool check = true;
    if (m_target != nullptr && m_target->isActive()) {
        m_checkTimer += dt;
        check = m_checkTimer > kWolfTargetCheckTime;
        if (check)
            m_checkTimer = randomFloatRange(0.0f, kWolfTargetCheckJitter);
    }
    if (check) {
        AGameObject* found =
            m_segment != nullptr ? m_segment->findNearestReachableTarget(flat(m_position), *this) : nullptr;
        // With nothing reachable, the wolf moves away with a 1.5 s cooldown and wants a new wander
        // point; m_target itself is kept.
        if (found == nullptr) {
            m_states.setCurrentState(WolfState::kMoveAway);
            m_stateTime = 0.0f;
            m_stateTime2 = 0.0f;
            m_lostSightTime = 0.0f;
            m_actionCooldown = 1.5f;
            m_checkTimer = 0.0f;
            m_needNewWanderPoint = true;
            return true;
        }
        // setTarget clears the avoidance ignore, so the ignore is set again for the new target.
        if (found != m_target) {
            setTarget(found);
            m_avoid.m_ignoredObject = found;
        }
    }
    // Runs on every call that did not give up, whether or not a search ran.
    noteHunted();
    return false;
}

void AWolf::spawnClone()
{
    // Without a segment, no clone can be placed, and the wolf stays turning.
    if (m_segment == nullptr)
        return;
    m_speed = 0.0f;
    m_stateTime = 0.0f;
    // The new wolf copies this one through initAsClone and is added to the segment. This wolf is
    // marked as the original, and both enter kCloned, where they circle the prey in opposite
    // directions.
    auto* clone = new AWolf();
    clone->initAsClone(*this);
    m_isClone = false;
    setCollisionRadius(kWolfPairRadius);
    m_segment->addDynamicObject(clone, true);
    m_states.setCurrentState(WolfState::kCloned);
}

void AWolf::initAsClone(AWolf& source)
{
    // Body, bounds, segment and palette are copied before init. The colour table is retained
    // because the clone holds its own reference to it.
    m_classId = kClassId;
    m_body = source.m_body;
    m_aabbRadius = source.m_aabbRadius;
    m_segment = source.m_segment;
    m_flags |= kObjectFlagCreature;
    if (source.m_colorTable != nullptr) {
        source.m_colorTable->retain();
        m_colorTable = source.m_colorTable;
    }
    m_palette = source.m_palette;
    m_paletteRow = source.m_paletteRow;
    m_graphicsFolder = source.m_graphicsFolder;
    init();
    // Everything from here on is set after init, because init would overwrite it: init recomputes
    // the base colour and resets the target, the timers and the state.
    m_baseColor = source.m_baseColor;
    m_isClone = true;
    m_position = source.m_position;
    m_spawnPoint = flat(source.m_position);
    m_heading = source.m_heading;
    m_neckBend = source.m_neckBend;
    m_maxSpeed = source.m_maxSpeed;
    // The clone draws its own size from a separate spread rather than copying the source's.
    m_sizeFactor = kWolfSizeFactorBase + randomFloatRange(0.0f, kWolfCloneSizeFactorSpread);
    m_speed = 0.0f;
    m_stateTime = 0.0f;
    setTarget(source.m_target);
    m_avoid.m_ignoredObject = m_target;
    m_lostSightTime = source.m_lostSightTime;
    m_actionCooldown = source.m_actionCooldown;
    m_needNewWanderPoint = source.m_needNewWanderPoint;
    m_chasing = source.m_chasing;
    m_seek.m_target = source.m_seek.m_target;
    m_transformed = source.m_transformed;
    // Offset by 0.1 s from the source's timer, so the pair's target checks fall on different
    // frames.
    m_checkTimer = source.m_checkTimer + 0.1f;
    // A new clone starts with an empty pack count of its own.
    m_packCount = 0;
    setCollisionRadius(kWolfPairRadius);
    m_states.setCurrentState(WolfState::kCloned);
    updateBounds();
    // The clone holds two references: its direct source and the top of the leader chain. If A
    // cloned B and B cloned C, C's source is B and its leader is A, so every clone in the chain
    // counts against A.
    source.retain();
    m_cloneSource = &source;
    AWolf* leader = &source;
    while (leader->m_leader != nullptr)
        leader = leader->m_leader;
    leader->retain();
    m_leader = leader;
}

void AWolf::dismissClone()
{
    // Lowers the leader's pack count, gives the leader back, and takes the clone out of the
    // segment's dynamic objects, unlike vanish.
    if (m_leader != nullptr)
        m_leader->decrementPackCounter();
    releaseLeader();
    m_states.setCurrentState(CreatureState::kDead);
    m_flags |= kObjectFlagHidden;
    if (m_segment != nullptr)
        m_segment->removeDynamicObject(this);
    spawnEffect(CreatureCode::kDie);
}

void AWolf::vanish()
{
    // The original stays in the segment, just dead and hidden.
    m_states.setCurrentState(CreatureState::kDead);
    m_flags |= kObjectFlagHidden;
    spawnEffect(CreatureCode::kDie);
}

// [SECTION] Movement helpers

void AWolf::steerWithGait(float dt)
{
    // All the steering tunables are rewritten here on every call, with running values first and
    // walking overrides after, so changing them elsewhere has no lasting effect.
    m_dangerLow = 0.1f;
    m_dangerHigh = 0.85f;
    m_avoidHoldDecay = 3.0f;
    m_avoidHoldTime = 1.0f;
    m_dangerSlowdown = 0.0f;
    m_avoidTurnBoost = 1.0f;
    m_neckGain = 6.0f;
    m_steeringWeight = 1.0f;
    m_neckRate = 2.4f;
    m_speedDamping = 0.5f;
    m_minTurnSpeed = 1.0f;
    m_avoid.m_gain = 20.0f;

    // Hysteresis between the two gaits: run becomes walk at or below kWolfToWalkSpeed, and walk
    // becomes run at or above kWolfToRunSpeed. Between the two, the gait stays, and any other
    // animation is never switched here.
    if (m_animation == &m_runAnim && m_maxSpeed <= kWolfToWalkSpeed) {
        switchAnimation(&m_walkAnim);
        m_strideLength = kWolfWalkStride;
    } else if (m_animation == &m_walkAnim && m_maxSpeed >= kWolfToRunSpeed) {
        switchAnimation(&m_runAnim);
        m_strideLength = kWolfRunStride;
    }
    const bool walking = m_animation == &m_walkAnim;
    if (walking) {
        m_neckRate = 2.0f;
        m_steeringWeight = 0.4f;
        m_dangerHigh = 0.6f;
        m_turnRate = 1.5f;
        m_neckGain = 11.0f;
        m_avoidTurnBoost = 2.5f;
        m_avoid.m_gain = 30.0f;
    } else {
        // The running turn rate falls with speed; at a speed equal to kWolfRunTurnSpeed, it is
        // half of kWolfRunTurnRate.
        m_turnRate = kWolfRunTurnRate / (1.0f + m_speed / kWolfRunTurnSpeed);
    }

    // On each footfall frame, a wolf in water drops a small ripple a random distance ahead and to
    // a random side, just below the surface. The footfall frame alternates between A and B even on
    // dry ground.
    if ((walking || m_animation == &m_runAnim) && m_cursorStore.frame == m_rippleFrame) {
        AWaterArea* area =
            m_inWater && m_segment != nullptr ? findWaterArea(m_segment->m_waterAreas, flat(m_position)) : nullptr;
        if (area != nullptr) {
            const glm::vec2 along{std::cos(m_heading), std::sin(m_heading)};
            const glm::vec2 side{-along.y, along.x};
            const glm::vec2 at = flat(m_position) +
                along * randomFloatRange(kWolfRippleAheadMin, kWolfRippleAheadMax) +
                side * randomFloatRange(-kWolfRippleSide, kWolfRippleSide);
            area->m_ripples.spawnSmallRipple(at, area->m_waterLevel - kRippleDepth);
        }
        m_rippleFrame = m_rippleFrame == kWolfRippleFrameA ? kWolfRippleFrameB : kWolfRippleFrameA;
    }
    steer(dt);
}

void AWolf::stepAlongHeading(float distance)
{
    // Moves along the heading on the ground plane and keeps the height.
    setPositionKeepZ(m_position.x + std::cos(m_heading) * distance, m_position.y + std::sin(m_heading) * distance);
}

void AWolf::setGroundHeight()
{
    // Without a segment, the height is left unchanged.
    if (m_segment == nullptr)
        return;
    setZ(m_segment->getGroundHeight(flat(m_position)));
}

// Enters rest, running from the first run frame and chasing. The step forward pairs with the step
// back taken before lying down. The unscaled speed is rescaled by stateRest on its next frame.
void AWolf::startRunning()
{
    m_states.setCurrentState(WolfState::kRest);
    clearTimers();
    m_biting = false;
    switchAnimation(&m_runAnim);
    m_cursorStore.start(m_runAnim.group);
    m_strideLength = kWolfRunStride;
    m_maxSpeed = kWolfRunSpeed;
    m_chasing = true;
    stepAlongHeading(kWolfStepOffset);
}

// Leaves m_stateTime2 as it was, unlike the other resets.
void AWolf::goToMoveAway(float cooldown)
{
    m_states.setCurrentState(WolfState::kMoveAway);
    m_actionCooldown = cooldown;
    m_checkTimer = 0.0f;
    m_stateTime = 0.0f;
    m_lostSightTime = 0.0f;
}

// The pair radius used while circling goes back to the body radius, and the wolf stops before
// moving away.
void AWolf::leaveCircling()
{
    m_states.setCurrentState(WolfState::kMoveAway);
    m_stateTime = 0.0f;
    setCollisionRadius(kWolfBodyRadius);
    m_speed = 0.0f;
    m_maxSpeed = kWolfRunSpeed;
}

// On a blocked cell, the target becomes the centre of a random passable neighbour, or stays
// unchanged if there is none. Otherwise it is the midpoint of a random point in the cell and the
// cell centre, so targets lean toward the middle: centre (0,0) and point (40,-20) give (20,-10).
void AWolf::pickWanderPoint()
{
    if (m_segment == nullptr)
        return;
    const AVoronoiCell* cell = m_segment->m_voronoiGraph.findNearestCell(flat(m_position));
    if (cell == nullptr)
        return;
    if (cell->isBlocked()) {
        if (const AVoronoiCell* next = cell->randomPassableNeighbour())
            m_seek.m_target = next->m_centre;
        return;
    }
    m_seek.m_target = 0.5f * (cell->randomPointInside(globalRandom()) + cell->m_centre);
}

bool AWolf::isInSight(const AGameObject& other) const
{
    // Counts as in sight when there is no segment.
    return m_segment == nullptr || !m_segment->isLineBlocked(*this, other);
}

bool AWolf::isInDeepWater(const AGameObject& other) const
{
    if (m_segment == nullptr)
        return false;
    const AGroundPoint* ground = m_segment->getGroundPoint(other.m_position.x, other.m_position.y);
    return ground != nullptr && ground->kind == kGroundWaterDeep;
}

// False with no segment, or before the segment has a drawn, non-empty view rectangle. True only
// when the bounding box lies wholly outside that rectangle; stateRest uses this to dismiss clones.
bool AWolf::isOutOfView() const
{
    if (m_segment == nullptr)
        return false;
    // The rectangle the segment was last drawn with; none before the first frame.
    const glm::vec4& view = m_segment->m_viewRect;
    if (!(view.z > view.x && view.w > view.y))
        return false;
    return m_box.maxX < view.x || m_box.minX > view.z || m_box.maxY < view.y || m_box.minY > view.w;
}

// [SECTION] States

void AWolf::stateSleep(float dt)
{
    // Runs once, on the first frame with real time after falling asleep: nearby soft scenery
    // within kWolfSleepClearRadius is told to fade.
    if (m_justFellAsleep && dt > 0.0f) {
        m_justFellAsleep = false;
        if (m_segment != nullptr) {
            m_closeObjects.clear();
            m_segment->getCloseObjects(flat(m_position), m_closeObjects);
            for (AGameObject* object : m_closeObjects) {
                if (object != this && fadesUnderSleepingWolf(*object) &&
                    glm::length(flat(object->m_position) - flat(m_position)) <= kWolfSleepClearRadius)
                    object->onMessage(WolfCode::kFadeOut);
            }
            m_closeObjects.clear();
        }
    }
    // Searches every kWolfSleepCheckTime seconds, restarting at a random jitter, and re-seats the
    // wolf on the ground each time.
    m_checkTimer += dt;
    if (m_checkTimer > kWolfSleepCheckTime) {
        setGroundHeight();
        m_checkTimer = randomFloatRange(0.0f, kWolfSleepCheckJitter);
        AGameObject* prey = m_segment != nullptr
            ? m_segment->findNearestActiveObject(flat(m_position), kWolfSleepSearchRadius, *this, false)
            : nullptr;
        // Wakes only for prey that is within kWolfWakeDistance and in sight. The breathing scale
        // goes back to 1.
        if (prey != nullptr && distanceBetween(*this, *prey) < kWolfWakeDistance && isInSight(*prey)) {
            m_avoid.m_ignoredObject = nullptr;
            setTarget(prey);
            m_states.setCurrentState(WolfState::kWakeup);
            m_scale = 1.0f;
            m_stateTime = 0.0f;
            return;
        }
    }
    // Breathing: the phase advances at a random 0.7 to 1.2 times the rate and wraps to stay within
    // one turn, so the scale swings between 1 - depth and 1 + depth.
    m_stateTime += dt * kWolfBreathRate * (0.7f + randomFloatRange(0.0f, 0.5f));
    if (m_stateTime > kTwoPi)
        m_stateTime -= kTwoPi;
    m_scale = 1.0f + kWolfBreathDepth * std::sin(m_stateTime);
}

void AWolf::stateWakeup(float dt)
{
    // With prey near, the wake-up plays forward to kWolfWakeFrame. After kWolfWakeHold, prey
    // within standing distance and in sight makes the wolf stand with a roar. Otherwise the
    // animation plays back to frame 0 and the wolf sleeps again.
    const bool preyNear = m_target != nullptr && m_target->isActive() &&
        distanceBetween(*this, *m_target) < kWolfWakeDistance;
    if (preyNear) {
        m_stateTime += dt;
        if (m_cursorStore.frame < kWolfWakeFrame) {
            m_cursorStore.advance(dt);
        } else if (m_stateTime > kWolfWakeHold && distanceBetween(*this, *m_target) < kWolfStandDistance &&
            isInSight(*m_target)) {
            m_states.setCurrentState(WolfState::kStandup);
            playSound("lion");
            m_stateTime = 0.0f;
        }
        return;
    }
    m_cursorStore.advanceBackward(dt);
    if (m_cursorStore.frame == 0) {
        m_states.setCurrentState(WolfState::kSleep);
        m_justFellAsleep = true;
        m_checkTimer = 0.0f;
        m_stateTime = 0.0f;
    }
}

void AWolf::stateStandup(float dt)
{
    // Waits for the wake-up animation to finish. Then the wolf engages a still-active target, or
    // rests with a starting cooldown.
    m_cursorStore.advance(dt);
    if (!m_cursorStore.isFinished())
        return;
    startRunning();
    if (m_target != nullptr && m_target->isActive())
        engage(m_target);
    else
        m_actionCooldown = kWolfRestStartCooldown;
}

void AWolf::stateLaydown(float dt)
{
    // Plays the wake-up animation backward from the last frame that stateRest set, at a random
    // rate each frame, until frame 0 puts the wolf to sleep.
    setGroundHeight();
    if (m_cursorStore.frame > 0)
        m_cursorStore.advanceBackward(dt * randomFloatRange(kWolfLaydownRateMin, kWolfLaydownRateMax));
    if (m_cursorStore.frame == 0) {
        m_states.setCurrentState(WolfState::kSleep);
        m_justFellAsleep = true;
        m_stateTime = 0.0f;
        m_checkTimer = 0.0f;
    }
}

void AWolf::stateRest(float dt)
{
    // Size-scaled speed: running while chasing, walking otherwise.
    m_maxSpeed = m_sizeFactor * (m_chasing ? kWolfRunSpeed : kWolfWalkSpeed);
    m_stateTime += dt;
    // A clone that has left the view is dismissed at once.
    if (isClone() && isOutOfView()) {
        dismissClone();
        return;
    }
    m_actionCooldown = maxZero(m_actionCooldown - dt);
    // A new wander point is picked when one is asked for or when the wolf comes within
    // kWolfWanderNear of the current one.
    if (m_needNewWanderPoint || glm::length(m_seek.m_target - flat(m_position)) < kWolfWanderNear) {
        m_needNewWanderPoint = false;
        pickWanderPoint();
    }
    steerWithGait(dt);
    if (!m_states.isInState(WolfState::kRest) || m_actionCooldown > 0.0f)
        return; // the bite ended the wolf while it moved, or it waits
    // Once the cooldown ends, the wolf searches every kWolfRestCheckTime seconds. Prey is engaged;
    // with none, a clone is dismissed and an original lies down.
    m_actionCooldown = kWolfRestCheckTime;
    AGameObject* prey =
        m_segment != nullptr ? m_segment->findNearestReachableTarget(flat(m_position), *this) : nullptr;
    if (prey != nullptr) {
        engage(prey);
        return;
    }
    if (isClone()) {
        dismissClone();
        return;
    }
    m_states.setCurrentState(WolfState::kLaydown);
    m_needNewWanderPoint = true;
    m_chasing = false;
    m_lostSightTime = 0.0f;
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    switchAnimation(&m_wakeupAnim);
    // The cursor is placed on the last wake-up frame, or frame 0 with no group, for stateLaydown
    // to play backward; stepping back undoes startRunning's step.
    const int32_t frames = m_wakeupAnim.group != nullptr ? m_wakeupAnim.group->getFrameCount() : 1;
    m_cursorStore.frame = static_cast<uint16_t>(std::max(frames - 1, 0));
    m_cursorStore.time = 0.0f;
    m_cursorStore.forward = 1;
    stepAlongHeading(-kWolfStepOffset);
}

void AWolf::stateTurnToTarget(float dt)
{
    // Giving up in updateTarget also gives back this wolf's pack count.
    if (updateTarget(dt)) {
        decrementPackCounter();
        return;
    }
    // A target out of sight or in deep water for longer than kWolfTurnLoseTime makes the wolf
    // leave the pack count and move away. Seeing it again resets that timer.
    if (!isInSight(*m_target) || isInDeepWater(*m_target)) {
        m_stateTime2 += dt;
        if (m_stateTime2 > kWolfTurnLoseTime) {
            decrementPackCounter();
            m_states.setCurrentState(WolfState::kMoveAway);
            m_actionCooldown = 1.0f;
            m_stateTime = 0.0f;
            m_stateTime2 = 0.0f;
            m_lostSightTime = 0.0f;
            m_checkTimer = 0.0f;
            m_chasing = false;
            m_maxSpeed = m_sizeFactor * kWolfRunSpeed;
            return;
        }
    } else {
        m_stateTime2 = 0.0f;
    }
    const glm::vec2 prey = flat(m_target->m_position);
    m_seek.m_target = prey;
    m_stateTime += dt;
    m_maxSpeed = m_sizeFactor * kWolfRunSpeed;
    // The clone splits off once the wolf faces the prey and is either close enough or has turned
    // for longer than kWolfCloneTurnTime.
    if (isFacing(prey, kWolfCloneFacing) &&
        (glm::length(prey - flat(m_position)) < kWolfCloneDistance || m_stateTime > kWolfCloneTurnTime))
        spawnClone();
    steerWithGait(dt);
}

void AWolf::stateCloned(float dt)
{
    // The pair ends after kWolfCloneTime, or as soon as the source is removed or hidden; the wolf
    // then moves away and gives its source back.
    m_stateTime += dt;
    const bool partnerGone =
        m_cloneSource != nullptr && (m_cloneSource->m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) != 0;
    if (m_stateTime > kWolfCloneTime || partnerGone) {
        leaveCircling();
        releaseCloneSource();
        return;
    }
    if (m_target == nullptr)
        return;
    const glm::vec2 centre = flat(m_target->m_position);
    const glm::vec2 offset = flat(m_position) - centre;
    const float radius = glm::length(offset);
    // Keeps its distance to the prey's current position and moves around it, the clone one way and
    // the original the other. The angular step grows with the time spent in the state.
    float angle = std::atan2(offset.y, offset.x);
    const float side = m_isClone ? 1.0f : -1.0f;
    angle += side * (m_stateTime + kWolfCircleStart) * dt * kWolfCircleRate;
    moveTo(centre.x + std::cos(angle) * radius, centre.y + std::sin(angle) * radius);
    const float toPrey = std::atan2(centre.y - m_position.y, centre.x - m_position.x);
    // The heading turns part of the way toward the prey each step, through the wrapped difference.
    m_heading = wrapAngleOnce(m_heading + shareOverStep(kWolfCircleFacingShare, dt) * wrapAngleOnce(toPrey - m_heading));

    // The pair is done after kWolfClonePairTime, or once the two are further apart around the prey
    // than kWolfCloneSplitAngle.
    bool done = m_stateTime > kWolfClonePairTime;
    if (m_cloneSource != nullptr) {
        const glm::vec2 other = flat(m_cloneSource->m_position) - centre;
        const float otherAngle = std::atan2(other.y, other.x);
        done = done || std::fabs(wrapAngleOnce(angle - otherAngle)) > kWolfCloneSplitAngle;
    }
    m_neckBend = randomFloatRange(-kWolfCircleNeck, kWolfCircleNeck);
    if (m_animation != &m_walkAnim)
        switchAnimation(&m_walkAnim);
    m_cursorStore.advance(dt);
    // Only a wolf holding a clone source ends the pair here, and it sends the source away too
    // unless the source was removed.
    if (!done || m_cloneSource == nullptr)
        return;
    leaveCircling();
    if ((m_cloneSource->m_flags & kObjectFlagRemoved) == 0)
        m_cloneSource->leaveCircling();
    releaseCloneSource();
}

void AWolf::stateMoveAway(float dt)
{
    // With no target, it walks back to rest after a short cooldown and stops ignoring anything in
    // avoidance.
    if (m_target == nullptr) {
        m_states.setCurrentState(WolfState::kRest);
        clearTimers();
        m_actionCooldown = 0.1f;
        m_maxSpeed = kWolfWalkSpeed;
        m_chasing = false;
        m_avoid.m_ignoredObject = nullptr;
        return;
    }
    const glm::vec2 prey = flat(m_target->m_position);
    const glm::vec2 away = flat(m_position) - prey;
    const float d = glm::length(away);
    // Points away from the prey, or along the heading when standing on it; the goal is
    // kWolfMoveAwayDistance from the prey.
    const glm::vec2 direction = d > 1e-6f ? away / d : glm::vec2(std::cos(m_heading), std::sin(m_heading));
    m_seek.m_target = prey + direction * kWolfMoveAwayDistance;
    m_actionCooldown = maxZero(m_actionCooldown - dt);
    const char* next = nullptr;
    // Past the return distance with the cooldown over: an inactive target sends the wolf to rest;
    // room in the pack rejoins it, counts raised, by turning; otherwise an in-sight target is
    // attacked. Nearer than that but past the move-away distance, it rests.
    if (d > kWolfReturnDistance && m_actionCooldown == 0.0f) {
        if (!m_target->isActive()) {
            next = WolfState::kRest;
        } else if (packCountForCap() < kWolfPackCap) {
            if (m_leader != nullptr)
                ++m_leader->m_packCount;
            ++m_packCount;
            next = WolfState::kTurnToTarget;
        } else if (isInSight(*m_target)) {
            next = WolfState::kAttack;
        }
    } else if (d > kWolfMoveAwayDistance) {
        next = WolfState::kRest;
    }
    if (next != nullptr) {
        m_states.setCurrentState(next);
        clearTimers();
        m_chasing = false;
        // next only ever holds one of the WolfState constants, so comparing the pointers picks the
        // rest case.
        if (next == WolfState::kRest)
            m_actionCooldown = 0.1f;
    }
    // Still steers at run speed this frame, whatever state was chosen.
    m_maxSpeed = m_sizeFactor * kWolfRunSpeed;
    steerWithGait(dt);
}

void AWolf::stateAttack(float dt)
{
    if (updateTarget(dt))
        return;
    m_stateTime += dt;
    m_stateTime2 += dt;
    m_actionCooldown = maxZero(m_actionCooldown - dt);
    // A lost or deep-water target makes the wolf back off with a 1.5 s cooldown.
    if (m_target == nullptr || isInDeepWater(*m_target)) {
        goToMoveAway(1.5f);
        return;
    }
    const glm::vec2 prey = flat(m_target->m_position);
    const float d = glm::length(prey - flat(m_position));
    // Being beyond kWolfAttackFar and being out of sight each add to the lost time, so both
    // together count it double. Being in sight wears the lost time down and allows the leap when
    // close, facing the prey and off cooldown.
    if (d > kWolfAttackFar)
        m_lostSightTime += dt;
    if (!isInSight(*m_target)) {
        m_lostSightTime += dt;
        if (m_lostSightTime > kWolfLostSightGive) {
            goToMoveAway(0.2f);
            m_stateTime2 = 0.0f;
            return;
        }
    } else {
        m_lostSightTime = maxZero(m_lostSightTime - kWolfLostSightRecover * dt);
        if (d < kWolfLeapDistance && m_actionCooldown == 0.0f && isFacing(prey, kWolfLeapFacing)) {
            m_stateTime = 0.0f;
            m_walkPhase = 0.0f;
            m_states.setCurrentState(WolfState::kAttackJump);
            playSound("wolf_dash");
        }
    }
    // A long-lost target is dropped; a clone is dismissed, while an original backs off.
    if (m_lostSightTime > kWolfLostSightRelease) {
        releaseTarget();
        if (isClone())
            dismissClone();
        else
            goToMoveAway(1.7f);
        return;
    }
    // An attack that lasts too long ends the same way, with the original backing off for 2 s.
    if (m_stateTime > kWolfAttackTimeLimit) {
        if (isClone()) {
            releaseTarget();
            dismissClone();
        } else {
            goToMoveAway(2.0f);
        }
        return;
    }
    m_seek.m_target = prey;
    m_maxSpeed = m_sizeFactor * kWolfRunSpeed;
    m_avoid.m_ignoredObject = m_target;
    steerWithGait(dt);
}

void AWolf::stateAttackJump(float dt)
{
    // The bite flag stays on for the whole leap, so touched small bodies are bitten and
    // canPassMovable can kill.
    noteHunted();
    m_stateTime += dt;
    m_biting = true;
    const float t = m_stateTime;
    float speed = m_maxSpeed;
    // Speed gathers down to a floor until kWolfLeapSlowUntil, boosts up to a cap until
    // kWolfLeapFastUntil, then slows again toward the floor.
    if (t <= kWolfLeapSlowUntil)
        speed = std::max(speed * factorOverStep(kWolfLeapGather, dt), kWolfLeapMinSpeed);
    else if (t <= kWolfLeapFastUntil)
        speed = std::min(speed * factorOverStep(kWolfLeapBoost, dt), kWolfLeapMaxSpeed);
    else
        speed = std::max(speed * factorOverStep(kWolfLeapSlow, dt), kWolfLeapMinSpeed);
    m_maxSpeed = speed;
    m_neckBend *= factorOverStep(kWolfLeapNeckKeep, dt);
    moveForward(dt, speed);
    if (!m_states.isInState(WolfState::kAttackJump))
        return; // the bite ended the wolf
    // The particle values follow the time in the leap: at t = 0.5 they are 5 and 200, clamped to
    // 1..12 and 0..480.
    emitWalkParticles(dt, clampFloat(10.0f * t, 1.0f, 12.0f), clampFloat(350.0f - 300.0f * t, 0.0f, 480.0f),
        m_splashEffects);
    bool end = false;
    // The leap ends after kWolfLeapTime with a 2.5 s cooldown. After kWolfLeapStopTime it ends
    // early, with 1.5 s, when the wolf was pushed or its target is gone or inactive.
    if (t > kWolfLeapTime) {
        m_actionCooldown = 2.5f;
        end = true;
    } else if (t > kWolfLeapStopTime && (m_pushed || m_target == nullptr || !m_target->isActive())) {
        m_actionCooldown = 1.5f;
        end = true;
    }
    if (!end)
        return;
    // Back to the attack with the bite flag off and fresh timers.
    m_states.setCurrentState(WolfState::kAttack);
    m_checkTimer = 0.0f;
    m_stateTime = 0.0f;
    m_biting = false;
}
