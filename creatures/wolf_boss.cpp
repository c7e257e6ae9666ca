// The wolf boss (see wolf_boss.h): set-up, the moon it places, the wolves it sends, the
// runs under the player's control and the end of the encounter.
#include "creatures/wolf_boss.h"

#include "core/log.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "creatures/wolf.h"
#include "creatures/wolf_moon.h"
#include "gameflow/audio_mgr.h"
#include "objects/avatar.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "objects/scene_effects_host.h"
#include "platform/input_state.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "scenery/sphere3d.h"
#include "segment/ground_grid.h"
#include "segment/water_area.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <string>

namespace {

glm::vec2 flat(const glm::vec3& p)
{
    return {p.x, p.y};
}

glm::vec2 direction(float angle)
{
    return {std::cos(angle), std::sin(angle)};
}

glm::vec2 randomDirection()
{
    return direction(randomAngle());
}

// Gives back a counted reference and nulls the slot, so a second call on the same slot does
// nothing.
void releaseEffect(XKImageAnimation*& effect)
{
    if (effect != nullptr)
        effect->release();
    effect = nullptr;
}

} // namespace

// [SECTION] Construction and set-up

AWolfBoss::AWolfBoss()
{
    // The animal base reaches the state machine and cursor through these pointers; both point at
    // members of this object, so the destructor nulls them again.
    m_stateMachine = &m_states;
    m_cursor = &m_cursorStore;
    // Only the boss's own two states are registered here; addSharedStates adds the animal's common
    // ones to the same machine.
    m_states.addState(WolfBossState::kMoon, AStateCallback::bind(this, &AWolfBoss::stateMoon));
    m_states.addState(WolfBossState::kRun, AStateCallback::bind(this, &AWolfBoss::stateRun));
    addSharedStates(m_states);
}

AWolfBoss::~AWolfBoss()
{
    // Only a moon the room never got: one handed over is the room's to delete.
    delete m_pendingMoon;
    m_pendingMoon = nullptr;
    // m_animation and the cursor point into m_runAnim, so they are cleared before it is released.
    m_animation = nullptr;
    m_cursorStore.animation = nullptr;
    m_runAnim.release();
    for (XKImageAnimation*& effect : m_burstEffects)
        releaseEffect(effect);
    for (XKImageAnimation*& effect : m_liquidEffects)
        releaseEffect(effect);
    releaseEffect(m_circleEffect);
    m_stateMachine = nullptr;
    m_cursor = nullptr;
}

void AWolfBoss::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AAnimal::setup(desc, position, segment);
    // The fight is not kept in a scene cache: a room written mid-fight leaves the
    // boss out, and says nothing of it.
    m_flags |= kObjectFlagNotSaved;
    choosePalette(desc);
    m_scale = kWolfBossScale;
    m_typeId = kTypeId;
    // Radius and mass are doubled after the animal set-up; the bounding radius is scaled by
    // m_scale and updateBounds then recomputes the bounds from it.
    m_body.radius *= 2.0f;
    m_body.mass *= 2.0f;
    m_aabbRadius *= m_scale;
    updateBounds();
    // init runs last, because it reads the palette chosen above.
    init();
}

void AWolfBoss::init()
{
    m_waterDepthOffset = kWolfBossWaterDepth;
    m_stepHeight = kWolfBossStepHeight;
    m_neckBend = 0.0f;
    m_collisionDrag = kWolfBossCollisionDrag;
    // The run animation is released before it is loaded, so calling init again does not hold it
    // twice.
    m_runAnim.release();
    m_runAnim.load(kWolfBossRunAnim);
    m_animation = &m_runAnim;
    m_cursorStore = XKAnimationCursor{};
    m_cursorStore.start(m_runAnim.group);
    m_avoidHold = 0.0f;
    m_rippleFrame = kWolfBossRippleFrameA;
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        // Effects are fetched only into empty slots, so a repeated init does not take a second
        // counted reference to any of them.
        for (size_t i = 0; i < m_burstEffects.size(); ++i) {
            if (m_burstEffects[i] == nullptr)
                m_burstEffects[i] = resources->getImageAnimation(kWolfBurstEffects[i]);
        }
        if (m_circleEffect == nullptr)
            m_circleEffect = resources->getImageAnimation(kWolfBossCircleEffect);
        for (size_t i = 0; i < m_liquidEffects.size(); ++i) {
            if (m_liquidEffects[i] == nullptr)
                m_liquidEffects[i] = resources->getImageAnimation(kWolfBossLiquidEffects[i]);
        }
    }
    m_baseColor = kWolfBossBaseColor;
    // The palette entry overrides the built-in base colour only when the colour table is wide
    // enough to hold that index.
    if (m_colorTable != nullptr && m_palette != nullptr && m_colorTable->getW() > kWolfBossBaseColorIndex)
        m_baseColor = Color::fromPacked(m_palette[kWolfBossBaseColorIndex]);
    loadEffects();
    // The moon is made once and kept until takeMoon hands it to the room.
    if (m_pendingMoon == nullptr)
        m_pendingMoon = makeMoon();
    m_states.setCurrentState(WolfBossState::kMoon);
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    m_moonPlaced = false;
    // The boss starts hidden and waiting. With m_wolfTimer at zero, the first stateMoon update
    // sends a wolf at once.
    m_flags |= kObjectFlagHidden;
    m_wolfTimer = 0.0f;
    m_bitesTaken = 0;
}

// [SECTION] The moon and the wolves

AWolfMoon* AWolfBoss::makeMoon()
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    // Returns null without a registry or segment, and also when the descriptor makes nothing or
    // makes something other than a moon. Only the second of those failures is logged.
    if (registry == nullptr || m_segment == nullptr)
        return nullptr;
    AGameObject* made =
        registry->createGameObjectByName(kWolfBossMoonDesc, flat(m_position), m_segment, std::string());
    auto* moon = dynamic_cast<AWolfMoon*>(made);
    if (moon == nullptr && made != nullptr) {
        logError("The descriptor \"%s\" makes no moon, the wolf boss places none.\n", kWolfBossMoonDesc);
        // An object that is not a moon is handed back to the segment before null is returned.
        m_segment->discardUnplacedObject(made);
    }
    return moon;
}

AWolfMoon* AWolfBoss::takeMoon()
{
    AWolfMoon* moon = m_pendingMoon;
    // From here on the room owns it: the boss must not delete it again.
    m_pendingMoon = nullptr;
    // m_moonMissing records a failed attempt, so a failing descriptor is not tried again on every
    // placement.
    if (moon == nullptr && !m_moonMissing) {
        moon = makeMoon();
        m_moonMissing = moon == nullptr;
    }
    return moon;
}

void AWolfBoss::placeMoon()
{
    // The avatar is not checked for null here; stateMoon checks it before calling.
    AAvatar* avatar = m_segment->m_avatar;
    AWolfMoon* moon = takeMoon();
    if (moon == nullptr)
        return;
    const glm::vec2 from = flat(avatar->m_position);
    glm::vec2 along = direction(avatar->m_heading);
    glm::vec2 p = from + along * kWolfBossAhead;
    const glm::vec4& rect = m_segment->m_rect;
    const bool inside = p.x > rect.x + kWolfBossEdgeMargin && p.x < rect.z - kWolfBossEdgeMargin &&
        p.y > rect.y + kWolfBossEdgeMargin && p.y < rect.w - kWolfBossEdgeMargin;
    // If the point ahead falls inside the edge margin, the moon goes towards the world origin
    // instead. For an avatar at (300, 400), the length is 500 and the direction becomes (-0.6,
    // -0.8). At the origin itself the avatar's heading is kept. The new point is not checked
    // against the rectangle again.
    if (!inside) {
        const float length = glm::length(from);
        if (length > 0.0f)
            along = -from / length;
        p = from + along * kWolfBossAhead;
    }
    // The perpendicular to the direction, used for a random sideways offset.
    const glm::vec2 side{-along.y, along.x};
    p += side * randomFloatRange(-kWolfBossSideways, kWolfBossSideways);
    moon->setPositionKeepZ(p.x, p.y);
    m_segment->addDynamicObject(moon, false);
    moon->request(this, WolfMoonCode::kTakeBoss);
    // Resetting the avatar's timer and setting m_moonPlaced stop stateMoon from placing another
    // moon until one of them is undone.
    avatar->m_resetTimer = 0.0f;
    m_moonPlaced = true;
}

void AWolfBoss::sendWolfAhead()
{
    // The wolf is placed ahead of the avatar like the moon, but without the edge check. It gets no
    // message, so it behaves like any wolf made in play.
    AAvatar* avatar = m_segment->m_avatar;
    AObjectDescManager* registry = AObjectDescManager::instance();
    if (registry == nullptr)
        return;
    const glm::vec2 along = direction(avatar->m_heading);
    const glm::vec2 side{-along.y, along.x};
    const glm::vec2 p = flat(avatar->m_position) + along * kWolfBossAhead +
        side * randomFloatRange(-kWolfBossSideways, kWolfBossSideways);
    if (AGameObject* wolf = registry->createGameObjectByName(kWolfBossWolfDesc, p, m_segment, std::string()))
        m_segment->addDynamicObject(wolf, false);
}

void AWolfBoss::summonWolves()
{
    AAvatar* avatar = m_segment->m_avatar;
    AObjectDescManager* registry = AObjectDescManager::instance();
    if (registry == nullptr || avatar == nullptr)
        return;
    // The ring is centred ahead of the avatar, but along the boss's heading rather than the
    // avatar's.
    const glm::vec2 centre = flat(avatar->m_position) + direction(m_heading) * kWolfBossSummonAhead;
    for (int32_t i = 0; i < kWolfBossSummonCount; ++i) {
        const glm::vec2 p = centre + randomDirection() * randomFloatRange(kWolfBossSummonMin, kWolfBossSummonMax);
        AGameObject* wolf = registry->createGameObjectByName(kWolfBossWolfDesc, p, m_segment, std::string());
        if (wolf == nullptr)
            continue;
        m_segment->addDynamicObject(wolf, false);
        // With the boss as sender, code 65 makes each wolf hunt the segment's message sender, that
        // is, the boss. The sender is cleared once after the loop.
        m_segment->setMessageSender(this);
        wolf->onMessage(WolfCode::kAttackSender);
    }
    m_segment->setMessageSender(nullptr);
}

// [SECTION] States

void AWolfBoss::stateMoon(float dt)
{
    AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
    if (avatar == nullptr)
        return;
    // The moon is placed only after the avatar's reset timer passes kWolfBossMoonWait. The timer
    // is reset on each placement, on kMoonLeft and on the end of a short run.
    if (!m_moonPlaced && avatar->m_resetTimer > kWolfBossMoonWait)
        placeMoon();
    m_wolfTimer -= dt;
    // Wolves keep coming at random intervals for as long as the boss waits in this state.
    if (m_wolfTimer <= 0.0f) {
        m_wolfTimer = randomFloatRange(kWolfBossWolfTimeMin, kWolfBossWolfTimeMax);
        sendWolfAhead();
    }
}

void AWolfBoss::stateRun(float dt)
{
    if (m_segment == nullptr)
        return;
    m_cursorStore.advance(dt);
    m_runTime += dt;
    // Runs numbered up to kWolfBossShortRuns end after a fixed time. The run numbered exactly
    // kWolfBossShortRuns uses kWolfBossSecondRun and earlier ones use kWolfBossFirstRun.
    if (m_moonsTaken <= kWolfBossShortRuns) {
        const float length = m_moonsTaken == kWolfBossShortRuns ? kWolfBossSecondRun : kWolfBossFirstRun;
        // During the last kWolfBossFlashLead seconds of a short run, the grade and a burst are
        // applied on every update, not once.
        if (m_runTime > length - kWolfBossFlashLead) {
            if (ASceneEffectsHost* host = ASceneEffectsHost::instance())
                host->setHsvGrade(0.0f, 1.0f, 1000.0f);
            burstAt(flat(m_position), kWolfBossFlashBurst);
        }
        if (m_runTime > length) {
            endShortRun();
            return;
        }
    } else {
        // Jumping m_runTime to kWolfBossSummonedAt is what keeps this window from firing on each
        // update, so that value must lie outside (kWolfBossSummonFrom, kWolfBossSummonUntil).
        if (m_runTime > kWolfBossSummonFrom && m_runTime < kWolfBossSummonUntil) {
            m_runTime = kWolfBossSummonedAt;
            summonWolves();
            m_wolfTimer = randomFloatRange(0.1f, 0.2f);
        }
        if (m_runTime > kWolfBossLastRun) {
            finish();
            return;
        }
    }
    // The avatar is moved after steering, so it follows the boss's position for this update.
    steerByInput(dt);
    startRipple();
    carryAvatar();
}

void AWolfBoss::endShortRun()
{
    // Creatures within kWolfBossClearRadius are told to die, and the post effects are reset, which
    // undoes the grade set near the end of the run.
    broadcast(CreatureCode::kDie, kWolfBossClearRadius);
    if (ASceneEffectsHost* host = ASceneEffectsHost::instance())
        host->resetPostEffects();
    burstAt(flat(m_position), kWolfBossFlashBurst);
    if (AAvatar* avatar = m_segment->m_avatar) {
        avatar->m_resetTimer = 0.0f;
        avatar->m_flags &= ~kObjectFlagHidden;
        m_segment->setMessageSender(this);
        avatar->onMessage(AvatarCode::kRelease);
        m_segment->setMessageSender(nullptr);
    }
    m_flags |= kObjectFlagHidden;
    m_stateTime = 0.0f;
    // Clearing m_moonPlaced lets stateMoon place a new moon once the avatar's timer passes the
    // wait again.
    m_moonPlaced = false;
    m_states.setCurrentState(WolfBossState::kMoon);
    postMusic(AMusicEvent::kBossCalm);
}

void AWolfBoss::steerByInput(float dt)
{
    // These animal tuning fields are set again on every update while the boss is controlled.
    m_neckGain = kWolfBossNeckGain;
    m_neckRate = kWolfBossNeckRate;
    m_turnRate = kWolfBossTurnRate;
    m_speedDamping = kWolfBossSpeedDamping;
    m_strideLength = kWolfBossStride;
    const XKInputState* input = XKInputState::instance();
    const glm::vec2 stick{input != nullptr ? input->m_axisX : 0.0f, input != nullptr ? input->m_axisY : 0.0f};
    // A stick inside the dead zone, or no input state at all, keeps the current heading.
    const float target = glm::length(stick) > kWolfBossStickDeadZone ? std::atan2(stick.y, stick.x) : m_heading;
    turnTowards(dt, target);
    moveForward(dt, kWolfBossRunSpeed);
}

void AWolfBoss::startRipple()
{
    // Ripples start only on the frame held in m_rippleFrame.
    if (m_cursorStore.frame != m_rippleFrame)
        return;
    if (AWaterArea* area = findWaterArea(m_segment->m_waterAreas, flat(m_position))) {
        const glm::vec2 along = direction(m_heading);
        const glm::vec2 side{-along.y, along.x};
        const glm::vec2 at = flat(m_position) + along * randomFloatRange(kWolfRippleAheadMin, kWolfRippleAheadMax) +
            side * randomFloatRange(-kWolfRippleSide, kWolfRippleSide);
        area->m_ripples.spawnSmallRipple(at, area->m_waterLevel - kRippleDepth);
    }
    // The expected frame flips even away from water, so one frame shown over several updates
    // starts at most one ripple.
    m_rippleFrame = m_rippleFrame == kWolfBossRippleFrameA ? kWolfBossRippleFrameB : kWolfBossRippleFrameA;
}

void AWolfBoss::carryAvatar()
{
    AAvatar* avatar = m_segment->m_avatar;
    if (avatar == nullptr)
        return;
    // The avatar is carried kWolfBossAvatarAhead in front of the boss, facing the same way, and
    // its z is kept.
    const glm::vec2 p = flat(m_position) + direction(m_heading) * kWolfBossAvatarAhead;
    avatar->m_heading = m_heading;
    avatar->setPositionKeepZ(p.x, p.y);
}

// [SECTION] Messages and the end

void AWolfBoss::onMessage(int32_t code)
{
    if (m_segment == nullptr)
        return;
    AAvatar* avatar = m_segment->m_avatar;
    switch (code) {
    // The boss takes the avatar's place and heading and shows itself, while the avatar is hidden
    // and held with the boss as sender. The previous sender is restored because this runs inside
    // another object's message.
    case WolfBossCode::kMoonCaught:
        m_moonPlaced = false;
        ++m_moonsTaken;
        m_runTime = 0.0f;
        m_wolfTimer = 0.0f;
        m_stateTime = 0.0f;
        m_bitesTaken = 0;
        m_flags &= ~kObjectFlagHidden;
        if (avatar != nullptr) {
            m_heading = avatar->m_heading;
            setPosition(avatar->m_position);
            refile();
            avatar->m_flags |= kObjectFlagHidden;
            AGameObject* sender = m_segment->getMessageSender();
            m_segment->setMessageSender(this);
            avatar->onMessage(AvatarCode::kHold);
            m_segment->setMessageSender(sender);
        }
        m_states.setCurrentState(WolfBossState::kRun);
        postMusic(AMusicEvent::kBossFight);
        return;
    case WolfBossCode::kMoonLeft:
        // Outside the moon state this message is ignored. Inside it, the wait for a new moon
        // starts again.
        if (m_states.isInState(WolfBossState::kMoon)) {
            m_stateTime = 0.0f;
            m_moonPlaced = false;
            if (avatar != nullptr)
                avatar->m_resetTimer = 0.0f;
        }
        return;
    case WolfBossCode::kAvatarGone:
        // Lowering the count without going below zero means the next caught moon repeats the same
        // run.
        if (m_moonsTaken > 0)
            --m_moonsTaken;
        return;
    case WolfBossCode::kBite: {
        AGameObject* sender = m_segment->getMessageSender();
        // Bites count only during a run. Messages the boss sent to itself are ignored.
        if (!m_states.isInState(WolfBossState::kRun) || sender == this)
            return;
        if (sender != nullptr) {
            // The position is read before the kill message is sent to the sender.
            const glm::vec2 at = flat(sender->m_position);
            m_segment->setMessageSender(this);
            sender->onMessage(CreatureCode::kDie);
            m_segment->setMessageSender(sender);
            burstAt(at, kWolfBossBiteBurst);
        }
        // A bite with no sender is still counted; reaching kWolfBossBiteLimit ends the fight.
        ++m_bitesTaken;
        if (m_bitesTaken >= kWolfBossBiteLimit)
            finish();
        return;
    }
    default: return;
    }
}

void AWolfBoss::finish()
{
    // The dead state guards against a second call, for example when the bite limit is reached
    // during the last run.
    if (m_states.isInState(CreatureState::kDead) || m_segment == nullptr)
        return;
    for (int32_t i = 0; i < kWolfBossEndBursts; ++i)
        burstAt(flat(m_position) + randomDirection() * kWolfBossEndBurstDistance, kWolfBossEndBurstRadius);
    broadcast(CreatureCode::kDie, kWolfBossEndRadius);
    if (AAvatar* avatar = m_segment->m_avatar) {
        avatar->m_flags &= ~kObjectFlagHidden;
        m_segment->setMessageSender(this);
        avatar->onMessage(AvatarCode::kRelease);
        m_segment->setMessageSender(nullptr);
    }
    m_flags |= kObjectFlagHidden;
    postMusic(AMusicEvent::kBossCalm);
    m_states.setCurrentState(CreatureState::kDead);
    // Only the first sphere of the segment is told to activate.
    if (!m_segment->m_spheres.empty() && m_segment->m_spheres.front() != nullptr) {
        AGameObject* sphere = m_segment->m_spheres.front();
        sphere->onMessage(WolfBossCode::kActivateSphere);
    }
}

void AWolfBoss::broadcast(int32_t code, float radius)
{
    m_segment->setMessageSender(this);
    // The previous broadcasting flag is restored instead of cleared, so a broadcast nested inside
    // another one leaves the outer flag set.
    const bool was = m_segment->m_broadcasting;
    m_segment->m_broadcasting = true;
    m_segment->m_quadTree.sendMessageInRadius(flat(m_position), radius, code);
    m_segment->m_broadcasting = was;
    m_segment->setMessageSender(nullptr);
}

void AWolfBoss::postMusic(AMusicEvent event) const
{
    // The music raises its intensity for the run (not while the calm track plays) and
    // lowers it again after it.
    if (XKAudioMgr* audio = XKAudioMgr::instance())
        audio->postMusicEvent(event);
}

void AWolfBoss::burstAt(glm::vec2 point, float radius)
{
    if (m_segment == nullptr)
        return;
    // Each particle is coloured either with a colour from the segment's water colour view or with
    // opaque black, chosen at random.
    const uint32_t a = m_segment->getColorView(kColorViewWater).getColorAt(4, 0).packed();
    const uint32_t b = Color{0, 0, 0, 255}.packed();
    // Empty effect slots still use up a turn, so fewer than kWolfBossBurstParticles particles may
    // appear.
    for (int32_t i = 0; i < kWolfBossBurstParticles; ++i) {
        const XKImageAnimation* effect =
            m_burstEffects[static_cast<size_t>(globalRandom().nextUInt32() % m_burstEffects.size())];
        const glm::vec2 at = point + randomDirection() * randomFloatRange(0.0f, radius);
        const uint32_t color = randomBool() ? a : b;
        // Particles sit 80 to 140 units above the boss, with scale 1.5 to 2.1 and speed 0.4 times
        // one plus randomFloat01().
        const float depth = m_position.z + 80.0f + randomFloatRange(0.0f, 60.0f);
        const float scale = 1.5f + randomFloatRange(0.0f, 0.6f);
        const float speed = 0.4f * (1.0f + randomFloat01());
        if (effect != nullptr)
            m_segment->m_particles.spawnAnimationNoShadow(effect, at, depth, color, scale, speed);
    }
}
