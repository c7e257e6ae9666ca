// The rabbit boss (see rabbit_boss.h): set-up, the watch over the room's rabbits and
// their links, the three modes' appearances, the ride and the end.
#include "creatures/rabbit_boss.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "gameflow/audio_mgr.h"
#include "objects/avatar.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "objects/scene_effects_host.h"
#include "objects/voronoi_graph.h"
#include "platform/input_state.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image_animation.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "scenery/sphere3d.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <string>

namespace {

// A full turn in radians, used for the burst particles' scatter angle and spin.
constexpr float kTwoPi = 6.2831853f;

// Drops the height, so every distance test in this file is measured on the ground plane: two
// rabbits stacked at different heights still count as close.
glm::vec2 flat(const glm::vec3& p)
{
    return {p.x, p.y};
}

// A unit vector at a random angle; it jitters the link particles and gives the rider's swerve its
// direction.
glm::vec2 randomDirection()
{
    const float a = randomAngle();
    return {std::cos(a), std::sin(a)};
}

// Ground-plane distance from an object to a point, ignoring height.
float distance(const AGameObject& a, glm::vec2 p)
{
    return glm::length(flat(a.m_position) - p);
}

// Gives back one counted reference and empties the slot, so a second call on the same slot, or a
// call on an empty one, releases nothing more.
void releaseEffect(XKImageAnimation*& effect)
{
    if (effect != nullptr)
        effect->release();
    effect = nullptr;
}

} // namespace

// [SECTION] Construction and set-up

ARabbitBoss::ARabbitBoss()
{
    // The base class drives the state machine, cursor and steering through these pointers; they
    // point into this object, which is why the destructor sets them back to null.
    m_stateMachine = &m_states;
    m_cursor = &m_cursorStore;
    m_steering = &m_seek;
    // Reserving up front lets the per-frame queries fill these lists without growing them until
    // the reserve is passed.
    m_trackedRabbits.reserve(kRabbitBossTrackedReserve);
    m_scratch.reserve(kRabbitBossScratchReserve);
    m_pairRabbits.reserve(kRabbitBossScratchReserve);
    m_states.addState(RabbitBossState::kHidden, AStateCallback::bind(this, &ARabbitBoss::stateHidden));
    m_states.addState(RabbitBossState::kRun, AStateCallback::bind(this, &ARabbitBoss::stateRun));
    m_states.addState(RabbitBossState::kRunWait, AStateCallback::bind(this, &ARabbitBoss::stateRunWait));
    // kRunMc shares stateRun, which branches on m_mode rather than on the state's name.
    m_states.addState(RabbitBossState::kRunMc, AStateCallback::bind(this, &ARabbitBoss::stateRun));
    m_states.addState(RabbitBossState::kRider, AStateCallback::bind(this, &ARabbitBoss::stateRider));
    m_states.addState(RabbitBossState::kSpawnRabbits,
        AStateCallback::bind(this, &ARabbitBoss::stateSpawnRabbits));
    m_states.addState(RabbitBossState::kFadeOut, AStateCallback::bind(this, &ARabbitBoss::stateFadeOut));
}

ARabbitBoss::~ARabbitBoss()
{
    // The rabbits are given back first, while m_segment is still set, so releaseHeld can return
    // each through the segment it belongs to.
    releaseRabbits();
    // m_animation and the cursor both point at m_walkAnimation; they are cleared before it is
    // released so neither keeps a pointer to the released group.
    m_animation = nullptr;
    m_cursorStore.animation = nullptr;
    m_walkAnimation.release();
    releaseEffect(m_puffEffect);
    for (XKImageAnimation*& effect : m_linkEffects)
        releaseEffect(effect);
    m_stateMachine = nullptr;
    m_cursor = nullptr;
    m_steering = nullptr;
}

void ARabbitBoss::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AAnimal::setup(desc, position, segment);
    // The boss is not kept in a scene cache: a room written while it waits leaves it
    // out, and says nothing of it.
    m_flags |= kObjectFlagNotSaved;
    choosePalette(desc);
    m_heading = randomAngle();
    // init resets the mode to the spawner; parseExtraArg then sets it from the placement
    // arguments.
    init();
}

void ARabbitBoss::init()
{
    m_typeId = kTypeId;
    m_stepHeight = kRabbitBossStepHeight;
    m_waterDepthOffset = kRabbitBossWaterDepth;
    m_neckBend = 0.0f;
    m_collisionDrag = kRabbitBossCollisionDrag;
    m_keepPositionOnCollide = false;
    m_avoid.m_ignoreMovables = true;
    m_walkAnimation.release();
    m_walkAnimation.load(kRabbitBossWalkAnim);
    m_animation = &m_walkAnimation;
    m_cursorStore = XKAnimationCursor{};
    m_cursorStore.start(m_walkAnimation.group);
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        // Effects are fetched only into empty slots, so running init again takes no second
        // reference to the same animation.
        if (m_puffEffect == nullptr)
            m_puffEffect = resources->getImageAnimation(kRabbitBossPuffEffect);
        // Slot i of m_linkEffects is filled from entry i of kRabbitBossLinkEffects; the two must
        // stay the same length.
        for (size_t i = 0; i < m_linkEffects.size(); ++i) {
            if (m_linkEffects[i] == nullptr)
                m_linkEffects[i] = resources->getImageAnimation(kRabbitBossLinkEffects[i]);
        }
    }
    m_baseColor = kRabbitBossBaseColor;
    // The palette colour replaces the constant only when a colour table and palette exist and the
    // table is wide enough to hold the index.
    if (m_colorTable != nullptr && m_palette != nullptr && m_colorTable->getW() > kRabbitBossBaseColorIndex)
        m_baseColor = Color::fromPacked(m_palette[kRabbitBossBaseColorIndex]);
    loadEffects();
    m_steering = &m_seek;
    m_mode = ARabbitBossMode::kSpawner;
    m_modeValue = 0;
}

void ARabbitBoss::parseExtraArg(const XKKeyValueMap& args)
{
    // A value that is no integer is logged and leaves mode 0.
    m_modeValue = 0;
    args.readInt(kRabbitBossModeKey, m_modeValue);
    // Any integer is cast as it stands; the states compare m_mode only with kMount, kChaser and
    // kSpawner.
    m_mode = static_cast<ARabbitBossMode>(m_modeValue);
    // Every placed boss starts hidden, and any rabbits tracked so far are given back.
    enterHidden();
}

void ARabbitBoss::spawnEffect(int32_t code)
{
    if (code == CreatureCode::kDie)
        emitParticle(m_puffEffect, kRabbitBossPuffScale);
    else
        AAnimal::spawnEffect(code);
}

// [SECTION] Tracking and links

void ARabbitBoss::releaseHeld(AGameObject* object)
{
    // Gives back one retained object: through the segment when the object lives in this boss's
    // segment and that segment is not being torn down, otherwise by dropping the reference
    // directly and deleting the object when release reports the last one.
    if (object == nullptr)
        return;
    if (m_segment != nullptr && !m_segment->isTearingDown() && object->m_segment == m_segment)
        m_segment->releaseObject(object);
    else if (object->release())
        delete object;
}

void ARabbitBoss::releaseRabbits()
{
    for (AGameObject* rabbit : m_trackedRabbits)
        releaseHeld(rabbit);
    // Cleared right after the releases, so the list never holds a pointer whose reference has
    // already been given back.
    m_trackedRabbits.clear();
}

void ARabbitBoss::trackRoomRabbits()
{
    // The old references go first and the list is emptied before the query fills it; each rabbit
    // found is then retained once, to be matched by releaseRabbits.
    releaseRabbits();
    if (m_segment == nullptr)
        return;
    m_segment->getDynamicObjectsOfType(kTypeIdRabbit, m_trackedRabbits);
    for (AGameObject* rabbit : m_trackedRabbits)
        rabbit->retain();
}

void ARabbitBoss::refreshRabbits(float dt)
{
    // m_stateTime doubles as the countdown to the next scan; each reset adds a random share of
    // kRabbitBossRefreshJitter to kRabbitBossRefreshTime, so scans do not fall on a fixed beat.
    m_stateTime -= dt;
    if (m_stateTime < 0.0f) {
        trackRoomRabbits();
        m_stateTime = kRabbitBossRefreshTime + kRabbitBossRefreshJitter * randomFloat01();
    }
    AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
    if (avatar == nullptr)
        return;
    const glm::vec2 avatarAt = flat(avatar->m_position);
    // Every ordered pair is visited, so a close couple gets two chances per frame at a link
    // particle, one from each end.
    for (AGameObject* a : m_trackedRabbits) {
        for (AGameObject* b : m_trackedRabbits) {
            if (a == b)
                continue;
            const glm::vec2 pa = flat(a->m_position);
            const glm::vec2 pb = flat(b->m_position);
            // A pair qualifies when the two rabbits are closer than kRabbitBossCloseRabbits and
            // the midpoint between them lies within kRabbitBossLinkNearAvatar of the avatar.
            if (glm::length(pb - pa) < kRabbitBossCloseRabbits &&
                glm::length(0.5f * (pa + pb) - avatarAt) < kRabbitBossLinkNearAvatar)
                emitLinkParticle(*a, *b);
        }
    }
}

void ARabbitBoss::emitLinkParticle(const AGameObject& a, AGameObject& b)
{
    // Most calls emit nothing: a random draw above kRabbitBossLinkChance returns at once.
    if (randomFloat01() > kRabbitBossLinkChance || m_segment == nullptr)
        return;
    const float t = randomFloat01();
    const glm::vec2 pa = flat(a.m_position);
    const glm::vec2 pb = flat(b.m_position);
    const uint32_t flags = kParticleAnimLifetime | kParticleMove | (randomBool() ? kParticleMirror : 0u);
    // The particle starts t of the way from a to b, nudged 5 units in a random direction; its
    // height is blended with the same t and lifted 55 to 65 units.
    const glm::vec2 at = pa + t * (pb - pa) + randomDirection() * 5.0f;
    const float height = a.m_position.z + t * (b.m_position.z - a.m_position.z) + randomFloatRange(55.0f, 65.0f);
    const float angle = randomAngle();
    const float size = kRabbitBossLinkSize * randomFloatRange(0.25f, 1.0f);
    const float length = glm::length(pb - pa);
    // Two rabbits on the same spot give zero length; the velocity is then zero instead of a
    // division by zero.
    const glm::vec2 velocity = length > 0.0f ? (pb - pa) / length * kRabbitBossLinkSpeed : glm::vec2(0.0f);
    const float speed = randomFloatRange(0.5f, 0.6f);
    // getRandomColor draws from the palette row; the sender keeps its own const.
    const Color color = Color::lerp(const_cast<AGameObject&>(a).getRandomColor(), b.getRandomColor(), t);
    // One of the link effects is picked at random; an empty slot skips the particle for this call.
    const XKImageAnimation* effect = m_linkEffects[globalRandom().nextUInt32() % m_linkEffects.size()];
    if (effect != nullptr)
        m_segment->m_particles.spawnWithVelocity(flags, at, height, angle, size, velocity, 0.0f, 1.0f, speed,
            color.packed(), effect);
}

void ARabbitBoss::spawnBurst()
{
    // The sound plays even when no particle can be spawned.
    playSound("spawn");
    if (m_segment == nullptr || m_puffEffect == nullptr)
        return;
    // Each particle lands 30 to 340 units from the boss (30 + 310·r) and 260 to 330 units above
    // it.
    for (int32_t i = 0; i < kRabbitBossBurstParticles; ++i) {
        const float around = kTwoPi * randomFloat01();
        const float reach = 30.0f + 310.0f * randomFloat01();
        const uint32_t flags = kParticleAnimLifetime | (randomBool() ? kParticleMirror : 0u);
        const glm::vec2 at = flat(m_position) + glm::vec2(std::cos(around), std::sin(around)) * reach;
        const float angle = kTwoPi * randomFloat01();
        const float size = 2.4f + 0.6f * randomFloat01();
        const float height = m_position.z + 260.0f + 70.0f * randomFloat01();
        const float speed = 0.7f + 0.2f * randomFloat01();
        m_segment->m_particles.spawnWithVelocity(flags, at, height, angle, size, glm::vec2(0.0f), 0.0f, 1.0f, speed,
            getRandomColor().packed(), m_puffEffect);
    }
}

// [SECTION] States

void ARabbitBoss::enterHidden()
{
    // This is the first countdown to a scan in either branch of stateHidden; m_stateTime2 starts
    // the spawn total at zero.
    m_stateTime = kRabbitBossHiddenStart;
    m_stateTime2 = 0.0f;
    releaseRabbits();
    m_flags |= kObjectFlagHidden;
    m_states.setCurrentState(RabbitBossState::kHidden);
}

void ARabbitBoss::stateHidden(float dt)
{
    AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
    if (avatar != nullptr) {
        if (m_mode == ARabbitBossMode::kMount) {
            refreshRabbits(dt);
            int32_t near = 0;
            // Here a rabbit counts once if it is within kRabbitBossGatherRadius of the boss,
            // unlike the pair counts in watchPairs.
            for (AGameObject* rabbit : m_trackedRabbits)
                near += distance(*rabbit, flat(m_position)) < kRabbitBossGatherRadius ? 1 : 0;
            if (near >= kRabbitBossGatherCount &&
                distance(*avatar, flat(m_position)) < kRabbitBossAvatarReach)
                appearBesideAvatar();
        } else {
            m_stateTime -= dt;
            if (m_stateTime < 0.0f) {
                trackRoomRabbits();
                m_stateTime = kRabbitBossRefreshTime + kRabbitBossRefreshJitter * randomFloat01();
            }
            watchPairs();
        }
    }
    // The blur is set only while the boss is still hidden, so a frame that changed state above
    // does not set it.
    if (m_states.isInState(RabbitBossState::kHidden)) {
        if (ASceneEffectsHost* host = ASceneEffectsHost::instance())
            host->setBlurAmount(kRabbitBossPostBlend);
    }
}

void ARabbitBoss::watchPairs()
{
    // Reached only from stateHidden after it found a segment and an avatar.
    AAvatar* avatar = m_segment->m_avatar;
    const glm::vec2 avatarAt = flat(avatar->m_position);
    m_pairRabbits.clear();
    glm::vec2 sum{0.0f};
    int32_t pairs = 0;
    // Ordered pairs again: a close couple that is near the avatar adds 2 to pairs, puts each of
    // its two rabbits in m_pairRabbits once and adds both positions to sum.
    for (AGameObject* a : m_trackedRabbits) {
        for (AGameObject* b : m_trackedRabbits) {
            if (a == b)
                continue;
            const glm::vec2 pa = flat(a->m_position);
            const glm::vec2 pb = flat(b->m_position);
            if (glm::length(pb - pa) >= kRabbitBossCloseRabbits)
                continue;
            emitLinkParticle(*a, *b);
            if (glm::length(pa - avatarAt) < kRabbitBossPairNearAvatar &&
                glm::length(pb - avatarAt) < kRabbitBossPairNearAvatar) {
                ++pairs;
                sum += pa;
                m_pairRabbits.push_back(a);
            }
        }
    }
    const int32_t followers = avatar->getFollowerCount();
    // Needs strictly more than kRabbitBossPairsNeeded ordered pairs; one close couple counts as 2.
    if (pairs <= kRabbitBossPairsNeeded)
        return;
    if (m_mode == ARabbitBossMode::kSpawner && followers >= kRabbitBossFollowersSpawner) {
        m_stateTime = 0.0f;
        m_stateTime2 = 0.0f;
        m_states.setCurrentState(RabbitBossState::kSpawnRabbits);
    } else if (m_mode == ARabbitBossMode::kChaser && followers >= kRabbitBossFollowersChaser) {
        // The rabbits of the counted pairs die first (a rabbit may be listed twice).
        for (AGameObject* rabbit : m_pairRabbits)
            send(*rabbit, RabbitBossCode::kDie, this);
        m_pairRabbits.clear();
        releaseRabbits();
        // The mean over ordered pairs is the average of the listed rabbits: rabbits at (0,0) and
        // (100,0) give pairs 2 and sum (100,0), so the boss appears at (50,0).
        const glm::vec2 mean = sum / static_cast<float>(pairs);
        setPosition({mean.x, mean.y, m_segment->getGroundHeight(mean)});
        refile();
        spawnBurst();
        // After the pair rabbits, every rabbit within reach of the new spot is told to die as
        // well.
        sendToRabbitsNear(RabbitBossCode::kDie, this);
        m_runTime = 0.0f;
        m_stateTime = 0.0f;
        m_maxSpeed = kRabbitBossRunSpeed;
        m_flags &= ~kObjectFlagHidden;
        m_states.setCurrentState(RabbitBossState::kRun);
    }
}

void ARabbitBoss::appearBesideAvatar()
{
    AAvatar* avatar = m_segment->m_avatar;
    releaseRabbits();
    glm::vec2 at = flat(avatar->m_position);
    // The boss stands at the centre of the voronoi cell nearest to the avatar, or on the avatar's
    // own spot when no cell is found.
    if (const AVoronoiCell* cell = m_segment->m_voronoiGraph.findNearestCell(at))
        at = cell->m_centre;
    setPosition({at.x, at.y, m_segment->getGroundHeight(at)});
    refile();
    // atan2(−y, −x) turns the boss toward the world origin: from (0, 100) the heading is −π/2.
    m_heading = std::atan2(-at.y, -at.x);
    spawnBurst();
    // The avatar is asked to mount, and the nearby rabbits are bound as pets with the boss as
    // sender.
    avatar->request(this, RabbitBossCode::kMountMe);
    sendToRabbitsNear(RabbitBossCode::kBindAsPet, this);
    enterRunWait();
}

void ARabbitBoss::stateSpawnRabbits(float dt)
{
    m_stateTime -= dt;
    // A new batch of rabbits comes at most once every kRabbitBossSpawnInterval seconds; the first
    // comes at once, since watchPairs zeroes the countdown.
    if (m_stateTime > 0.0f)
        return;
    m_stateTime = kRabbitBossSpawnInterval;
    trackRoomRabbits();
    AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
    AObjectDescManager* registry = AObjectDescManager::instance();
    if (avatar == nullptr || registry == nullptr)
        return;
    const AGameObjectDesc* desc = registry->getObjectDesc(kRabbitBossRabbitDesc);
    const glm::vec2 avatarAt = flat(avatar->m_position);
    int32_t made = 0;
    // The pairs are read from the list taken above; the new rabbits join it next time.
    const size_t count = m_trackedRabbits.size();
    // Ordered pairs, so each close couple near the avatar spawns two rabbits per tick, both at the
    // same midpoint.
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = 0; j < count; ++j) {
            if (i == j)
                continue;
            const glm::vec2 pe = flat(m_trackedRabbits[i]->m_position);
            const glm::vec2 pf = flat(m_trackedRabbits[j]->m_position);
            if (glm::length(pf - pe) >= kRabbitBossCloseRabbits ||
                glm::length(pe - avatarAt) >= kRabbitBossSpawnNearAvatar ||
                glm::length(pf - avatarAt) >= kRabbitBossSpawnNearAvatar)
                continue;
            AGameObject* rabbit =
                desc != nullptr ? registry->createGameObject(desc, 0.5f * (pe + pf), m_segment, std::string()) : nullptr;
            if (rabbit == nullptr)
                continue;
            // A rabbit the room refuses is discarded and does not count toward the total.
            if (!m_segment->addObject(rabbit, false)) {
                m_segment->discardUnplacedObject(rabbit);
                continue;
            }
            // The new rabbit puffs into view and is bound as a pet with the avatar as sender.
            send(*rabbit, RabbitBossCode::kAppear, nullptr);
            send(*rabbit, RabbitBossCode::kBindAsPet, avatar);
            ++made;
            // The total counts rabbits made, not pairs tried: a pair that made none
            // (no descriptor, a rabbit the room refused) brings the end no nearer.
            m_stateTime2 += 1.0f;
            // In the spawner mode, kRabbitBossSpawnTotal rabbits made since the spawning began end
            // it with the fade-out.
            if (m_stateTime2 >= static_cast<float>(kRabbitBossSpawnTotal) && m_mode == ARabbitBossMode::kSpawner) {
                m_stateTime = 0.0f;
                m_states.setCurrentState(RabbitBossState::kFadeOut);
                return;
            }
            // A tick stops after kRabbitBossBatchLimit + 1 rabbits; the other pairs wait for the
            // next tick.
            if (made > kRabbitBossBatchLimit)
                return;
        }
    }
}

void ARabbitBoss::enterRunWait()
{
    m_runTime = 0.0f;
    m_stateTime = 0.0f;
    m_maxSpeed = kRabbitBossRunSpeed;
    // The spot where the boss appeared becomes the point it holds while it waits.
    m_holdPoint = flat(m_position);
    m_flags &= ~kObjectFlagHidden;
    m_states.setCurrentState(RabbitBossState::kRunWait);
}

void ARabbitBoss::stateRunWait(float dt)
{
    // Each frame replaces the run speed set on entry with the hold speed, and seeking the hold
    // point keeps the boss on or near its spot.
    m_maxSpeed = kRabbitBossHoldSpeed;
    m_runTime += dt;
    refreshRabbits(dt);
    m_seek.m_target = m_holdPoint;
    steerBoss(dt);
}

void ARabbitBoss::stateRun(float dt)
{
    m_runTime += dt;
    AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
    if (avatar != nullptr) {
        const glm::vec2 avatarAt = flat(avatar->m_position);
        if (m_mode == ARabbitBossMode::kChaser) {
            if (m_runTime > kRabbitBossChaserNotify && !m_sphereNotified)
                notify();
            m_stateTime += dt;
            if (m_stateTime < kRabbitBossChaseTime) {
                glm::vec2 along = avatarAt - flat(m_position);
                const float length = glm::length(along);
                // A boss standing on the avatar keeps a zero direction, so its target is the
                // avatar itself.
                if (length > 1e-8f)
                    along /= length;
                // The target lies kRabbitBossChaseLead beyond the avatar along the line from the
                // boss, so the chase runs through the avatar; after kRabbitBossChaseTime it aims
                // at the avatar itself.
                m_seek.m_target = avatarAt + kRabbitBossChaseLead * along;
            } else {
                m_seek.m_target = avatarAt;
            }
        } else if (m_mode == ARabbitBossMode::kMount) {
            m_seek.m_target = avatarAt;
        }
    }
    steerBoss(dt);
}

void ARabbitBoss::enterRider()
{
    m_runTime = 0.0f;
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    m_maxSpeed = kRabbitBossRunSpeed;
    // The rider counts as idle until the stick first leaves the dead zone; until then the boss
    // runs straight on without swerves.
    m_riderIdle = true;
    m_swerve = {0.0f, 0.0f};
    m_states.setCurrentState(RabbitBossState::kRider);
}

void ARabbitBoss::stateRider(float dt)
{
    refreshRabbits(dt);
    m_maxSpeed = kRabbitBossRunSpeed;
    const XKInputState* input = XKInputState::instance();
    const glm::vec2 stick{input != nullptr ? input->m_axisX : 0.0f, input != nullptr ? input->m_axisY : 0.0f};
    glm::vec2 dir{std::cos(m_heading), std::sin(m_heading)};
    // The stick vector is used as it stands, not normalised: a half-pushed stick puts the target
    // half as far ahead, while the heading fallback is always a unit vector.
    if (glm::length(stick) > kRabbitBossStickDeadZone) {
        dir = stick;
        m_riderIdle = false;
    }
    glm::vec2 p = flat(m_position) + kRabbitBossRideReach * dir;
    if (!m_riderIdle) {
        m_runTime -= dt;
        if (m_runTime < 0.0f) {
            // Every kRabbitBossSwerveMin to kRabbitBossSwerveMax seconds the swerve is drawn
            // again: a random offset of ride-reach length when randomPercent() is below
            // kRabbitBossSwerveChance, else none.
            m_swerve = randomPercent() < kRabbitBossSwerveChance ? randomDirection() * kRabbitBossRideReach
                                                                 : glm::vec2(0.0f);
            m_runTime = randomFloatRange(kRabbitBossSwerveMin, kRabbitBossSwerveMax);
        }
        p += m_swerve;
    }
    m_seek.m_target = p;
    m_stateTime2 += dt;
    if (m_stateTime2 > kRabbitBossRideTime) {
        emitParticle(m_puffEffect, kRabbitBossPuffScale);
        // Hidden is set before the messages go out, so from here on the boss's onMessage ignores
        // any code that reaches it.
        m_flags |= kObjectFlagHidden;
        enterFadeOut();
        if (AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr) {
            send(*avatar, RabbitBossCode::kDismounted, this);
            send(*avatar, RabbitBossCode::kLookAtMe, this, kRabbitBossLookTime);
            // The rabbits near the boss are bound as pets with the avatar as sender.
            sendToRabbitsNear(RabbitBossCode::kBindAsPet, avatar);
        }
        return;
    }
    steerBoss(dt);
}

void ARabbitBoss::enterFadeOut()
{
    m_stateTime = 0.0f;
    m_states.setCurrentState(RabbitBossState::kFadeOut);
}

void ARabbitBoss::stateFadeOut(float dt)
{
    m_stateTime += dt;
    // Runs once per boss, since notify sets m_sphereNotified before anything else.
    if (m_stateTime > kRabbitBossFadeNotify && !m_sphereNotified)
        notify();
}

void ARabbitBoss::steerBoss(float dt)
{
    // These are set on every call rather than in init: init leaves m_keepPositionOnCollide false
    // while hidden, and the moving states need it on.
    m_keepPositionOnCollide = true;
    m_dangerLow = 0.1f;
    m_dangerHigh = 0.9f;
    m_avoid.m_ignoreNonMovables = true;
    m_avoid.m_gain = 30.0f;
    m_neckGain = 12.0f;
    m_neckRate = 1.0f;
    m_turnRate = 0.25f;
    m_speedDamping = 0.5f;
    m_steeringWeight = 16.0f;
    m_strideLength = 600.0f;
    steer(dt);
}

// [SECTION] Messages and the end

void ARabbitBoss::notify()
{
    // Set first, so even a boss without a segment counts as notified and never tries again.
    m_sphereNotified = true;
    if (m_segment == nullptr)
        return;
    if (!m_segment->m_spheres.empty() && m_segment->m_spheres.front() != nullptr) {
        AGameObject* sphere = m_segment->m_spheres.front();
        // Called directly, so the sphere sees whatever sender the segment holds at this moment.
        sphere->onMessage(RabbitBossCode::kTouched);
    }
    if (AAvatar* avatar = m_segment->m_avatar)
        send(*avatar, RabbitBossCode::kReleaseFollowers, this);
}

void ARabbitBoss::sendToRabbitsNear(int32_t code, AGameObject* sender)
{
    m_scratch.clear();
    m_segment->getObjectsOfType(flat(m_position), kRabbitBossRabbitReach, kTypeIdRabbit, m_scratch);
    for (AGameObject* rabbit : m_scratch)
        send(*rabbit, code, sender);
    // Cleared again after use, so m_scratch holds no object pointers between calls.
    m_scratch.clear();
}

void ARabbitBoss::send(AGameObject& to, int32_t code, AGameObject* sender, float value)
{
    // The current sender is saved and put back afterwards, so a send made while another message is
    // handled leaves that message's sender intact; the value lands in m_messageValue for the
    // receiver to read.
    AGameObject* was = m_segment->getMessageSender();
    m_segment->setMessageSender(sender);
    m_segment->m_messageValue = value;
    to.onMessage(code);
    m_segment->setMessageSender(was);
}

void ARabbitBoss::onMessage(int32_t code)
{
    // A hidden boss answers no code at all.
    if ((m_flags & kObjectFlagHidden) != 0 || m_segment == nullptr)
        return;
    AGameObject* sender = m_segment->getMessageSender();
    switch (code) {
    case RabbitBossCode::kTouched:
        // The toucher becomes the rider only when it accepts the request to mount.
        if (sender != nullptr && sender->request(this, RabbitBossCode::kMountMe))
            m_rider = sender;
        return;
    case RabbitBossCode::kAppear: spawnBurst(); return;
    case RabbitBossCode::kMounted:
        m_rider = sender;
        enterRider();
        if (XKAudioMgr* audio = XKAudioMgr::instance())
            audio->postMusicEvent(AMusicEvent::kRideStarted);
        return;
    case RabbitBossCode::kDismounted:
        // While riding, only the current rider can clear m_rider; outside the ride any sender
        // clears it.
        if (m_states.isInState(RabbitBossState::kRider) && sender != m_rider)
            return;
        m_rider = nullptr;
        return;
    default: return;
    }
}
