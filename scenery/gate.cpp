// AGate (see gate.h).
#include "scenery/gate.h"

#include "core/geometry_2d.h"
#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "gameflow/game_flow.h"
#include "objects/avatar.h"
#include "objects/object_desc_manager.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "scenery/scene_effects.h"
#include "scenery/scenery_record.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"
#include "streaming/world_manager.h"
#include "worldgen/room_links.h"

#include <algorithm>
#include <cmath>

namespace {

// The rocks are created from this descriptor; if the registry does not have it, setup makes no
// rocks and the ring stays empty.
constexpr const char* kRockDescriptor = "rocklarge_gate";
constexpr const char* kLiquidAnimation = "data/particles/liquid/01";
constexpr float kRockStartRadius = 5.0f;   // units: the rocks are made close to the centre
// Compared with 100 times a random value from randomFloat01, so a rock drops when that value is
// below 0.025; across 35 rocks that is about 0.9 drops a frame.
constexpr float kDropChance = 2.5f;        // percent per rock and frame
constexpr float kDropRadius = 220.0f;      // units around the rock
constexpr float kDropHeightMin = 100.0f;
constexpr float kDropHeightSpread = 200.0f;
// Message 242 also starts a push-away, and this timer does not count down until the push ends.
constexpr float kExitCoolDown = 0.5f;      // seconds after a scene exit or message 242
constexpr float kArrivalCoolDown = 1.0f;   // seconds after message 241
constexpr float kPushStrength = 100.0f;    // added to the avatar's walk direction
constexpr float kArrivalDash = 0.125f;     // seconds of the dash out of the partner

using SpecialObject::kTwoPi;

} // namespace

AGate::AGate()
{
    m_aabbRadius = 1.0f;
}

AGate::~AGate()
{
    // Only the vector is emptied; the rock objects are left to the segment.
    m_ringRocks.clear();
    if (m_liquidAnimation != nullptr)
        m_liquidAnimation->release();
    m_liquidAnimation = nullptr;
}

void AGate::loadParticles()
{
    // The pool is reset on every call, but the animation is fetched only when none is held, so
    // calling this from both setup and deserialize takes a single reference.
    m_particles.reset(kParticleCount);
    if (m_liquidAnimation == nullptr) {
        if (XKResourceMgr* resources = XKResourceMgr::instance())
            m_liquidAnimation = resources->getImageAnimation(kLiquidAnimation);
    }
}

void AGate::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    m_flags |= kObjectFlagKeepWhenFaded;
    // Rocks are named "<gate>_<i>", for example "g1_0" to "g1_34"; serialize writes these names
    // and postLoadUpdate finds the rocks by them.
    const std::string prefix = std::string(getName()) + "_";
    AObjectDescManager* registry = AObjectDescManager::instance();
    const AGameObjectDesc* rockDesc = registry != nullptr ? registry->getObjectDesc(kRockDescriptor) : nullptr;
    m_ringRocks.reserve(kRingRockCount);
    // With no rock descriptor or no segment the loop does not run at all.
    for (int32_t i = 0; i < kRingRockCount && rockDesc != nullptr && segment != nullptr; ++i) {
        // Rocks are spaced evenly around the ring: rock 1 sits at 2π/35, about 0.18 rad.
        const float angle = static_cast<float>(i) * kTwoPi / static_cast<float>(kRingRockCount);
        const glm::vec2 at = position + kRockStartRadius * glm::vec2(std::cos(angle), std::sin(angle));
        AGameObject* rock = registry->createGameObject(rockDesc, at, segment, prefix + std::to_string(i));
        if (rock == nullptr)
            continue; // a missing rock is skipped
        segment->addStaticObject(rock, false);
        rock->setZ(m_position.z);
        rock->updateBounds();
        rock->m_flags |= kObjectFlagNoFade;
        m_ringRocks.push_back(rock);
    }
    loadParticles();
    // The sender is set again before each message so that every rock sees the gate as the sender.
    for (AGameObject* rock : m_ringRocks) {
        if (m_segment != nullptr)
            m_segment->setMessageSender(this);
        rock->onMessage(kMessageAppear);
    }
}

void AGate::parseExtraArg(const XKKeyValueMap& args)
{
    args.readString("cv_dest", m_destKind);
    // The gate registers only when a destination kind is present after the read.
    if (!m_destKind.empty())
        registerWithWorld(false);
}

void AGate::setDestinationScene(const std::string& name)
{
    m_destScene = name;
    // Setting a scene also fills in a kind when none is set.
    if (m_destKind.empty())
        m_destKind = "normal";
}

void AGate::registerWithWorld(bool reload)
{
    // Without a segment the gate joins no gate list and is not registered with the world either.
    if (m_segment == nullptr)
        return;
    m_segment->addGate(this, reload);
    AWorldManager* world = AWorldManager::instance();
    if (world == nullptr)
        return;
    // The world manager may rewrite the destination kind and scene, so both are copied back
    // afterwards; the entrance is not copied back.
    AGateLink link;
    link.source = {m_segment->m_sceneName, m_segment->m_definitionName, m_segment->m_zoneName};
    link.destinationKind = m_destKind;
    link.destinationScene = m_destScene;
    link.destinationEntrance = m_destGate;
    world->registerGate(link, m_segment, reload);
    m_destKind = link.destinationKind;
    m_destScene = link.destinationScene;
}

// [SECTION] Per frame

float AGate::ringRadius(float age, int32_t index)
{
    // The index shifts each rock's phase a little, so neighbouring rocks wobble slightly out of
    // step.
    const float a = 0.01f * static_cast<float>(index) + age;
    // Worked example: at age 0 every radius is 0; at age 1, rock 0 gets 5.44 + 10.10 + 40 + 1.20 −
    // 6.77 ≈ 50.
    const float growth = std::min(age, 1.0f);
    return (12.0f * std::cos(1.1f * a) + 12.0f * std::sin(a) + 40.0f + 12.0f * std::sin(0.1f * a) +
               12.0f * std::cos(2.17f * a)) *
        growth;
}

void AGate::moveRing(float dt)
{
    // Age advances before the rocks are placed, so they move to their positions for the new age.
    m_age += dt;
    const int32_t n = static_cast<int32_t>(m_ringRocks.size());
    for (int32_t i = 0; i < n; ++i) {
        AGameObject* rock = m_ringRocks[static_cast<size_t>(i)];
        const float r = ringRadius(m_age, i);
        // The base angle grows by the age in seconds, so the whole ring turns at 1 rad per second.
        const float t = static_cast<float>(i) * kTwoPi / static_cast<float>(n) + m_age;
        // Each rock's height is pinned to the gate's z, and the horizontal move keeps that z.
        rock->setZ(m_position.z);
        rock->setPositionKeepZ(m_position.x + r * std::cos(t), m_position.y + r * std::sin(t));
    }
}

void AGate::emitDrops()
{
    for (AGameObject* rock : m_ringRocks) {
        const float u = randomFloat01();
        if (100.0f * u >= kDropChance)
            continue;
        const glm::vec2 offset = randomPointInCircle(kDropRadius);
        const glm::vec2 point = glm::vec2(rock->m_position) + offset;
        // Drops start 100 to 300 units above the rock, and their colour is taken from the rock at
        // that height.
        const float h = kDropHeightMin + kDropHeightSpread * randomFloat01();
        const Color color = rock->getColorAtHeight(h);
        const float s = 3.0f + 2.0f * randomFloat01();
        const float rotation = randomAngle();
        // With s between 3 and 5 the scale falls between 0.3 and 0.625; for example, midpoint
        // draws give s = 4 and scale (0.1 + 0.0125) × 4 = 0.45.
        const float scale = (0.1f + 0.025f * randomFloat01()) * s;
        // The random values are drawn even when no animation is loaded and nothing is spawned.
        if (m_liquidAnimation != nullptr) {
            m_particles.spawnWithVelocity(kParticleAnimLifetime, point, rock->m_position.z + h, rotation, scale,
                {0.0f, 0.0f}, 0.0f, 1.0f, 0.5f, color.packed(), m_liquidAnimation);
        }
    }
}

void AGate::update(float dt)
{
    moveRing(dt);
    emitDrops();
    AAvatar* avatar = SpecialObject::avatarOf(m_segment);
    if (avatar != nullptr) {
        const glm::vec2 away = glm::vec2(avatar->m_position) - glm::vec2(m_position);
        const float d = std::sqrt(away.x * away.x + away.y * away.y);
        // Only one state acts each frame, in this order: push-away, then cool-down, then trigger.
        if (m_pushingAway) {
            if (d >= kPushRadius) {
                m_pushingAway = false;
            } else {
                // The 1e-8 guard avoids dividing by zero; an avatar exactly at the centre gets a
                // zero push.
                const glm::vec2 direction = d > 1e-8f ? away / d : away;
                // 100 units along the unit direction are added again every frame until the avatar
                // is at least 180 units away.
                avatar->m_pushVelocity += direction * kPushStrength;
                avatar->m_running = false;
            }
        } else if (m_coolingDown) {
            m_coolDown -= dt;
            // Both conditions must hold. After an arrival the avatar lands 120 units from the
            // partner, inside 160, so it has to walk beyond 160 and come back within 100 before
            // that gate fires.
            if (m_coolDown <= 0.0f && d > kReleaseRadius) {
                m_coolDown = 0.0f;
                m_coolingDown = false;
            }
        } else if (d < kTriggerRadius) {
            // A partner takes precedence over a destination scene; a gate with neither does
            // nothing.
            if (m_partner != nullptr) {
                teleportAvatar();
            } else if (!m_destScene.empty()) {
                // The cool-down is set before the game flow is told, so the gate cannot fire again
                // on the next frame.
                m_coolingDown = true;
                m_coolDown = kExitCoolDown;
                SpecialObject::playSound2D("portal", 1.0f);
                SpecialObject::rumble(SpecialObject::kRumbleStrong, SpecialObject::kRumbleWeak);
                if (AGameFlow* flow = AGameFlow::instance())
                    flow->onGateExit(this);
            }
        }
    }
    // Particles keep updating even when there is no avatar.
    m_particles.update(dt);
}

void AGate::teleportAvatar()
{
    AAvatar* avatar = SpecialObject::avatarOf(m_segment);
    if (avatar == nullptr || m_partner == nullptr)
        return;
    m_segment->setMessageSender(this);
    avatar->onMessage(kMessageDismount);
    // The first direction is the avatar's heading, then random ones; a partner with no
    // acceptable direction around it takes the avatar onto itself.
    const glm::vec2 partner(m_partner->m_position);
    // The first direction tried is the avatar's heading; each failed try draws a random one.
    float angle = avatar->m_facingAngle;
    glm::vec2 landing = partner;
    bool found = false;
    for (int32_t attempt = 0; attempt < kLandingTries; ++attempt) {
        const glm::vec2 p = partner + kLandingDistance * glm::vec2(std::cos(angle), std::sin(angle));
        // Height is measured against the partner's z. For example, with the partner at 50, ground
        // at 110 (dh 60) is accepted and ground at 140 (dh 90) is rejected.
        const float dh = m_segment->getGroundHeight(p) - m_partner->m_position.z;
        if (dh >= -kLandingHeightBand && dh <= kLandingHeightBand) {
            landing = p;
            found = true;
            break;
        }
        angle = randomAngle();
    }
    // When no direction is found, the landing point stays on the partner and the facing goes back
    // to the original heading.
    if (!found)
        angle = avatar->m_facingAngle;
    avatar->m_facingAngle = angle;
    avatar->moveTo(landing.x, landing.y);
    // atan2 folds the angle into −π..π; for example, 4.0 rad becomes about −2.28.
    const float heading = std::atan2(std::sin(angle), std::cos(angle));
    avatar->m_facingAngle = heading;
    avatar->m_movementAngle = heading;
    avatar->m_arrivalDuration = kArrivalDash;
    avatar->setState(kAvatarStateArrival, 0);
    SceneEffects::snapCameraToAvatar();
    m_segment->setMessageSender(this);
    avatar->onMessage(kMessageFollowers);
    m_segment->setMessageSender(this);
    // Message 241 starts the partner's 1-second cool-down, so the avatar is not sent straight
    // back.
    m_partner->onMessage(kMessageArrival);
    SpecialObject::playSound2D("portal", 1.0f);
    SpecialObject::rumble(SpecialObject::kRumbleStrong, SpecialObject::kRumbleWeak);
}

void AGate::draw()
{
    m_particles.draw();
}

void AGate::onMessage(int32_t code)
{
    switch (code) {
    case kMessageAppear:
        for (AGameObject* rock : m_ringRocks) {
            if (m_segment != nullptr)
                m_segment->setMessageSender(this);
            rock->onMessage(kMessageAppear);
        }
        break;
    case kMessageRegister:
        registerWithWorld(false);
        break;
    case kMessageArrival:
        m_coolDown = kArrivalCoolDown;
        m_coolingDown = true;
        break;
    case kMessageOpen:
        // Opening forces the kind to "normal", registers with reload, and restarts the age so the
        // ring grows again from radius 0.
        m_destKind = "normal";
        registerWithWorld(true);
        m_coolDown = kExitCoolDown;
        m_age = 0.0f;
        m_coolingDown = true;
        m_pushingAway = true;
        break;
    default:
        break;
    }
}

bool AGate::request(AGameObject* sender, int32_t /*code*/, int32_t /*argument*/)
{
    // Only this gate's partner is set; the sender's own partner is not touched.
    if (sender != nullptr && sender->m_classId == kClassId)
        m_partner = static_cast<AGate*>(sender);
    return true;
}

bool AGate::postLoadUpdate(float /*dt*/)
{
    // The fix-up runs at most once, and the method reports done either way.
    if (!m_pendingFixUp || m_segment == nullptr)
        return true;
    m_segment->findObjectsByNameList(m_pendingRingNames, m_ringRocks);
    m_pendingRingNames.clear();
    if (!m_partnerName.empty()) {
        if (AGameObject* partner = m_segment->findObject(m_partnerName))
            request(partner, 0);
    }
    m_pendingFixUp = false;
    return true;
}

// [SECTION] Record

bool AGate::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!SceneryRecord::writeHead(*this, record, kRecordSize, strings))
        return false;
    // A gate written before its post-load fix-up keeps the names it was read with.
    const uint32_t partner = m_partner != nullptr ? strings.getIndex(m_partner->getName())
        : m_partnerName.empty()                   ? 0u
                                                  : strings.getIndex(m_partnerName);
    // A gate saved again before its fix-up writes back the names it was read with, so its ring is
    // not lost.
    const std::string rocks = m_pendingFixUp ? m_pendingRingNames : joinObjectNames(m_ringRocks);
    // Five 4-byte indices sit at offsets 52 to 68; the last one ends at byte 72, which is
    // kRecordSize.
    SceneryRecord::store<uint32_t>(record, 52, strings.getIndex(rocks));
    SceneryRecord::store<uint32_t>(record, 56, partner);
    SceneryRecord::store<uint32_t>(record, 60, strings.getIndex(m_destKind));
    SceneryRecord::store<uint32_t>(record, 64, strings.getIndex(m_destScene));
    SceneryRecord::store<uint32_t>(record, 68, strings.getIndex(m_destGate));
    return true;
}

bool AGate::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kRecordSize, strings))
        return false;
    const std::string* names[5];
    // The indices are read in the order they were written; any name that does not resolve fails
    // the whole read.
    for (int32_t i = 0; i < 5; ++i) {
        names[i] = SceneryRecord::nameAt(strings, SceneryRecord::load<uint32_t>(record, 52 + 4 * i), false);
        if (names[i] == nullptr)
            return false;
    }
    m_pendingRingNames = *names[0];
    m_pendingFixUp = true;
    if (m_segment != nullptr)
        m_segment->requestRunOncePostLoad(this);
    m_partnerName = *names[1];
    m_destKind = *names[2];
    m_destScene = *names[3];
    m_destGate = *names[4];
    loadParticles();
    // The world manager may again replace the kind and scene that were just read.
    registerWithWorld(false);
    return true;
}
