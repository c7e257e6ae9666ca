// The deer (see deer.h): construction, set-up, the save record, the messages, the
// collision hooks and drawing.
#include "creatures/deer.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "gameflow/audio_mgr.h"
#include "objects/entrance.h"
#include "objects/game_object_desc.h"
#include "render/animation_group.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "segment/named_path.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace {

// A deer's personal speed factor is drawn once in set-up, within ±10% of 1.0.
constexpr float kSpeedFactorMin = 0.9f;       // personal speed factor drawn in [min, max)
constexpr float kSpeedFactorMax = 1.1f;
// A saved factor outside [0.05, 2] is treated as damaged; the record read is given 1.0 as its
// fallback.
constexpr float kSpeedFactorRecordMin = 0.05f; // a saved factor outside this is damaged
constexpr float kSpeedFactorRecordMax = 2.0f;
constexpr float kFirstPauseMin = 0.5f;
constexpr float kFirstPauseMax = 5.0f;
constexpr float kThreatCheckMin = 0.25f;
constexpr float kThreatCheckMax = 0.5f;
constexpr float kExitCheckMin = 1.5f;
constexpr float kExitCheckMax = 2.0f;
// Compared with the dot product of the offset to another deer and this deer's unit heading: above
// 0.2 the other counts as ahead.
constexpr float kAheadDot = 0.2f;             // another deer this much ahead slows this one
constexpr float kBlockedFactorMin = 0.1f;
constexpr float kBlockedFactorMax = 0.5f;
constexpr float kBlockedTimeMin = 0.1f;
constexpr float kBlockedTimeMax = 0.2f;
// A jumped small tree counts as hit when the centres are closer than 0.8 of the two radii summed:
// radii 10 and 6 give 12.8.
constexpr float kPlantHitShare = 0.8f;        // of both radii: a jumped tree is broken
constexpr float kPlantTurnAway = 1.35f * kPi;
constexpr float kPlantBurstDepth = 5.0f;      // above the plant's height
// A path target falls within 0.25 of the node cell's radius around the path point: a radius of 20
// allows up to 5.
constexpr float kPathNodeSpread = 0.25f;      // of the node cell's equivalent radius
constexpr float kAppearSpread = 40.0f;
constexpr float kAppearDepth = 130.0f;
constexpr float kAppearDepthSpread = 35.0f;

} // namespace

// [SECTION] Construction

ADeer::ADeer()
{
    // The state machine, cursor and steering pointers aim at the deer's own members; the reserves
    // size the nearby-object and route lists up front.
    m_classId = kClassId;
    m_stateMachine = &m_states;
    m_cursor = &m_cursorStore;
    m_steering = &m_seek;
    m_nearby.reserve(kAnimalThreatReserve);
    m_route.reserve(kAnimalFleeMaxCells * 4);
}

ADeer::~ADeer()
{
    releaseLooks();
}

// Shared by the destructor and init. The current animation and the cursor let go before both
// animations are released, and each effect handle that is set is released and nulled, so a second
// call finds nothing left to release.
void ADeer::releaseLooks()
{
    m_animation = nullptr;
    m_cursorStore.start(nullptr);
    m_trotAnimation.release();
    m_jumpAnimation.release();
    for (XKImageAnimation** effect : {&m_burstEffect, &m_talkEffect, &m_plantBurstEffect}) {
        if (*effect != nullptr)
            (*effect)->release();
        *effect = nullptr;
    }
}

// [SECTION] Set-up

void ADeer::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    // The speed factor and heading are drawn before the palette is chosen and init loads the looks
    // from the descriptor's folder or the deer default.
    AAnimal::setup(desc, position, segment);
    m_speedFactor = randomFloatRange(kSpeedFactorMin, kSpeedFactorMax);
    m_heading = randomAngle();
    choosePalette(desc);
    init(graphicsFolder(desc, kDeerDefaultGraphics));
    // Until it picks a wander target the deer heads for where it stands, not for the
    // scene's origin.
    m_seek.m_target = position;
}

void ADeer::init(const std::string& graphicsFolder)
{
    // A record read relies on init re-running in full: states, looks, timers, rider and route
    // index go back to their set-up values.
    loadEffects();
    m_typeId = kTypeId;
    m_stepHeight = kDeerStepHeight;
    m_neckBend = 0.0f;
    m_collisionDrag = kDeerCollisionDrag;
    m_states.addState(DeerState::kRest, AStateCallback::bind(this, &ADeer::stateRest));
    m_states.addState(DeerState::kFlee, AStateCallback::bind(this, &ADeer::stateFlee));
    addSharedStates(m_states);
    // The deer's own "die" replaces the shared one.
    m_states.addState(CreatureState::kDie, AStateCallback::bind(this, &ADeer::stateDeerDie));
    m_states.addState(DeerState::kMounted, AStateCallback::bind(this, &ADeer::stateMounted));
    m_states.addState(DeerState::kRider, AStateCallback::bind(this, &ADeer::stateRider));
    m_states.addState(DeerState::kFollowPath, AStateCallback::bind(this, &ADeer::stateFollowPath));
    m_states.addState(DeerState::kJump, AStateCallback::bind(this, &ADeer::stateJump));

    releaseLooks();
    m_trotAnimation.load(graphicsFolder + "/trot");
    m_jumpAnimation.load(graphicsFolder + "/jump");
    m_graphicsFolder = graphicsFolder;
    // Without a resource manager the three effect handles stay null from releaseLooks, and
    // spawnAppearParticles then spawns nothing.
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        m_burstEffect = resources->getImageAnimation(kDeerBurstEffect);
        m_talkEffect = resources->getImageAnimation(kDeerTalkEffect);
        m_plantBurstEffect = resources->getImageAnimation(kDeerPlantBurstEffect);
    }
    m_animation = &m_trotAnimation;
    m_strideLength = kDeerTrotSpeed;
    m_cursorStore.start(m_trotAnimation.group);
    m_baseColor = getLastColor();
    // The cleared return stack and the rest state start each init from scratch, even when it
    // re-runs on a deer that is already set up.
    m_states.clearReturnStack();
    m_states.setCurrentState(DeerState::kRest);
    m_routeWanted = true;
    m_pauseTime = randomFloatRange(kFirstPauseMin, kFirstPauseMax);
    m_walkTime = 0.0f;
    m_threatCheckTime = randomFloatRange(kThreatCheckMin, kThreatCheckMax);
    m_exitCheckTime = randomFloatRange(kExitCheckMin, kExitCheckMax);
    m_rider = nullptr;
    m_routeIndex = 0;
    m_footfallFrame = kDeerFirstFootfallFrame;
    m_effectPool.reset(kDeerEffectParticles);
}

void ADeer::parseExtraArg(const XKKeyValueMap& args)
{
    // A "cv_path" argument puts the deer on that named path group; an empty value leaves it
    // grazing.
    const std::string path = args.getString("cv_path");
    if (!path.empty())
        setPath(path);
}

bool ADeer::pathNodeTarget(glm::vec2& target) const
{
    // Without a current point there is no target, and the caller leaves its seek target alone.
    const glm::vec2* point = m_pathCursor.getCurrentPoint();
    if (point == nullptr)
        return false;
    const std::vector<AVoronoiCell*>& nodes = m_pathCursor.m_path->paths[m_pathCursor.m_segmentIndex].nodes;
    const size_t index = static_cast<size_t>(m_pathCursor.m_pointIndex);
    // Node cells are looked up by the point index; a point beyond the node list or a null cell
    // gives radius 0, so the target is the point itself.
    const float radius = index < nodes.size() && nodes[index] != nullptr ? nodes[index]->m_radius : 0.0f;
    const float angle = randomAngle();
    target = *point + glm::vec2(std::cos(angle), std::sin(angle)) * (kPathNodeSpread * radius);
    return true;
}

void ADeer::setPath(const std::string& groupName)
{
    // A missing segment or group is logged and changes nothing. Otherwise the cursor is reset onto
    // the group, the deer enters the follow-path state and starts at the path and node nearest to
    // it; a negative path index becomes 0.
    const ANamedPathGroup* group = m_segment != nullptr ? m_segment->findPath(groupName) : nullptr;
    if (group == nullptr) {
        logError("Deer path group %s not found in the scene; the deer grazes instead.\n", groupName.c_str());
        return;
    }
    m_pathCursor = AWorldPathCursor{};
    m_pathCursor.m_path = group;
    m_pathName = groupName;
    m_states.setCurrentState(DeerState::kFollowPath);
    int32_t pathIndex = 0;
    int32_t nodeIndex = 0;
    group->findNearestPath({m_position.x, m_position.y}, pathIndex, nodeIndex);
    m_pathCursor.m_segmentIndex = static_cast<uint32_t>(std::max(pathIndex, 0));
    m_pathCursor.m_pointIndex = nodeIndex;
    glm::vec2 target{0.0f};
    if (pathNodeTarget(target))
        m_seek.m_target = target;
}

// [SECTION] Record

bool ADeer::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!serializeHead(record, kDeerRecordSize, strings))
        return false;
    AAnimalRecordWriter out(record, strings, "ADeer");
    out.writeName(kDeerRecordGraphics, m_graphicsFolder, ARecordIndexWidth::k32);
    out.write<float>(kDeerRecordSpeedFactor, m_speedFactor);
    const bool hasPath = m_pathCursor.m_path != nullptr;
    // Without a path the name is written empty and both indices 0, and the reader then sets no
    // path.
    out.writeName(kDeerRecordPathName, hasPath ? m_pathName : std::string(), ARecordIndexWidth::k32);
    // Indices are stored in 16 bits; a negative node index is stored as 0.
    out.write<uint16_t>(kDeerRecordPathIndex, hasPath ? static_cast<uint16_t>(m_pathCursor.m_segmentIndex) : 0);
    out.write<uint16_t>(kDeerRecordNodeIndex,
        hasPath ? static_cast<uint16_t>(std::max(m_pathCursor.m_pointIndex, 0)) : 0);
    return true;
}

bool ADeer::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    // The reading order matters: init resets the looks, states and timers, so the seek target and
    // the path are set after it, and the folder must be known before it.
    if (!deserializeHead(record, kDeerRecordSize, strings))
        return false;
    const AAnimalRecordReader in(record, strings, "ADeer");
    m_speedFactor = in.read<float>(kDeerRecordSpeedFactor, kSpeedFactorRecordMin, kSpeedFactorRecordMax, 1.0f,
        "speed factor");
    std::string folder = in.readName(kDeerRecordGraphics, ARecordIndexWidth::k32, true, "graphics folder");
    if (folder.empty()) {
        logError("ADeer record names no graphics folder, %s taken.\n", kDeerDefaultGraphics);
        folder = kDeerDefaultGraphics;
    }
    init(folder);
    m_seek.m_target = {m_position.x, m_position.y};
    const std::string& pathName = in.readName(kDeerRecordPathName, ARecordIndexWidth::k32, false, "path name");
    if (!pathName.empty()) {
        setPath(pathName);
        // Indices are read only when the cursor holds a group after setPath, and each is clamped
        // to that group: with 3 paths the path index lies in [0, 2], and a path with no points
        // allows only node 0.
        if (const ANamedPathGroup* group = m_pathCursor.m_path) {
            const uint16_t lastPath = static_cast<uint16_t>(std::min<size_t>(group->paths.size() - 1, 65535));
            const uint16_t pathIndex = in.read<uint16_t>(kDeerRecordPathIndex, 0, lastPath, 0, "path index");
            const size_t nodes = group->paths[pathIndex].points.size();
            const uint16_t lastNode = static_cast<uint16_t>(nodes > 0 ? std::min<size_t>(nodes - 1, 65535) : 0);
            m_pathCursor.m_segmentIndex = pathIndex;
            m_pathCursor.m_pointIndex = in.read<uint16_t>(kDeerRecordNodeIndex, 0, lastNode, 0, "node index");
        }
    }
    return true;
}

// [SECTION] Root operations

void ADeer::update(float dt)
{
    AAnimal::update(dt);
    m_effectPool.update(dt);
}

void ADeer::draw()
{
    // While jumping, the arc is added to the height just for the base draw and taken off again, so
    // the stored position keeps its ground height, which is where the effects are then drawn.
    if (m_animation == &m_jumpAnimation) {
        const float z = m_position.z;
        m_position.z += m_jumpArc;
        AAnimal::draw();
        m_position.z = z;
    } else {
        AAnimal::draw();
    }
    m_effectPool.drawRotated({m_position.x, m_position.y}, m_position.z, m_heading);
}

float ADeer::getTopZ() const
{
    return m_position.z + m_depthJitter + (m_animation == &m_jumpAnimation ? m_jumpArc : 0.0f);
}

void ADeer::spawnEffect(int32_t code)
{
    // Die, freeze and transform codes each emit one particle of their effect; other codes emit
    // none.
    switch (code) {
    case CreatureCode::kDie: emitParticle(m_burstEffect, 1.0f); break;
    case CreatureCode::kFreeze: emitParticle(m_freezeEffect, 1.0f); break;
    case CreatureCode::kTransform: emitParticle(m_vaporizeEffect, 1.0f); break;
    default: break;
    }
}

bool ADeer::isInState(const char* name) const
{
    return m_states.isInState(name);
}

const std::string& ADeer::currentStateName() const
{
    return m_states.getCurrentStateName();
}

bool ADeer::isDyingOrDead() const
{
    return m_states.isInState(CreatureState::kDie) || m_states.isInState(CreatureState::kDead);
}

// The segment's sender is set before the call, as the creature message codes require; a null
// target is ignored, and without a segment the sender is not set.
void ADeer::sendTo(AGameObject* to, int32_t code)
{
    if (to == nullptr)
        return;
    if (m_segment != nullptr)
        m_segment->setMessageSender(this);
    to->onMessage(code);
}

void ADeer::sendToRider(int32_t code)
{
    sendTo(m_rider, code);
}

void ADeer::playFlatSound(const char* name) const
{
    XKAudioMgr* audio = XKAudioMgr::instance();
    // No sound plays without an audio manager or while the credits or main-menu track is playing.
    if (audio == nullptr || audio->getTrack() == kTrackCredits || audio->getTrack() == kTrackMainMenu)
        return;
    audio->playSfx(name, 1.0f, {0.0f, 0.0f}, false, 0.0f);
}

void ADeer::postMusic(uint32_t code) const
{
    if (XKAudioMgr* audio = XKAudioMgr::instance())
        audio->postMusicEvent(code);
}

void ADeer::onMessage(int32_t code)
{
    // The sender is read first because sendTo below overwrites it. A die while ridden detaches the
    // rider and tells it it was dismounted, then restores the sender, so the base handler sees
    // whoever sent the die.
    AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
    if (!isDyingOrDead()) {
        if (code == CreatureCode::kDie && m_rider != nullptr) {
            AGameObject* rider = m_rider;
            m_rider = nullptr;
            sendTo(rider, DeerCode::kDismounted);
            if (m_segment != nullptr)
                m_segment->setMessageSender(sender);
        }
        AAnimal::onMessage(code);
    }
    // The dying checks here run after the base handler, which may already have changed the state.
    switch (code) {
    case DeerCode::kTouched:
        if (!isDyingOrDead())
            offerRide(sender);
        break;
    case DeerCode::kAppeared:
        playSound("spawn");
        spawnAppearParticles();
        break;
    case DeerCode::kMounted:
        if (!isDyingOrDead())
            onMounted(sender);
        break;
    case DeerCode::kDismounted: onDismounted(sender); break;
    case DeerCode::kGoHome:
        if (isEntranceNear())
            returnHome();
        break;
    default: break;
    }
}

// Only the planar distance to the nearest entrance counts; with no segment or no entrance the
// answer is false.
bool ADeer::isEntranceNear() const
{
    const AEntrance* entrance =
        m_segment != nullptr ? m_segment->findNearestEntrance({m_position.x, m_position.y}, nullptr) : nullptr;
    return entrance != nullptr &&
           glm::length(glm::vec2(entrance->m_position.x - m_position.x, entrance->m_position.y - m_position.y)) <
               kDeerExitNear;
}

void ADeer::spawnAppearParticles()
{
    if (m_segment == nullptr || m_burstEffect == nullptr || m_burstEffect->getFrameCount() <= 0)
        return;
    for (int32_t i = 0; i < kDeerAppearParticles; ++i) {
        // Each particle lives as long as its animation, is mirrored on a coin flip, and takes a
        // scale in [0.8, 1.0), a speed in [0.7, 0.9) and a colour from getRandomColor.
        uint32_t flags = kParticleAnimLifetime;
        if (randomBool())
            flags |= kParticleMirror;
        const float a = randomAngle();
        const float r = randomFloat01() * kAppearSpread;
        const glm::vec2 at = glm::vec2(m_position.x, m_position.y) + glm::vec2(std::cos(a), std::sin(a)) * r;
        const float angle = randomAngle();
        const float scale = 0.8f + 0.2f * randomFloat01();
        const float depth = m_position.z + kAppearDepth + kAppearDepthSpread * randomFloat01();
        const float speed = 0.7f + 0.2f * randomFloat01();
        const Color color = getRandomColor();
        m_segment->m_particles.spawnWithVelocity(flags, at, depth, angle, scale, {0.0f, 0.0f}, 0.0f, 1.0f, speed,
            color.packed(), m_burstEffect);
    }
}

// [SECTION] Collision hooks

bool ADeer::canPassMovable(AGameObject* other, float /*dt*/)
{
    // Only the rider is passed through; every other movable blocks. Another deer ahead, e.g. one 1
    // unit straight along the heading with dot 1 > 0.2, also slows this deer for a moment.
    if (other == nullptr)
        return false;
    if (other == m_rider)
        return true;
    if (other->m_typeId == kTypeId) {
        const glm::vec2 offset{other->m_position.x - m_position.x, other->m_position.y - m_position.y};
        const glm::vec2 along{std::cos(m_heading), std::sin(m_heading)};
        if (glm::dot(offset, along) > kAheadDot) {
            m_speedFactor = randomFloatRange(kBlockedFactorMin, kBlockedFactorMax);
            m_stateTime2 = randomFloatRange(kBlockedTimeMin, kBlockedTimeMax);
        }
    }
    return false;
}

// Soft objects always block. A small tree met during a jump bursts once and, when hit, is sent a
// plant hit while the deer turns about by 1.35 pi to a random side; a bush met above the break
// speed bursts three times and is sent a plant hit.
bool ADeer::canPassSoft(AGameObject* other, float /*dt*/)
{
    if (other == nullptr)
        return false;
    constexpr uint16_t kTypeIdSmallTree = 102;
    constexpr uint16_t kTypeIdBush = 103;
    if (other->m_typeId == kTypeIdSmallTree && m_states.isInState(DeerState::kJump)) {
        emitParticleAt(m_plantBurstEffect, other->getLastColor(), other->getHeight() + kPlantBurstDepth,
            randomFloatRange(0.75f, 1.0f));
        const glm::vec2 offset{other->m_position.x - m_position.x, other->m_position.y - m_position.y};
        if (glm::length(offset) < kPlantHitShare * (m_body.radius + other->m_body.radius)) {
            sendTo(other, DeerCode::kPlantHit);
            m_avoid.m_turnSide = randomBool() ? 1.0f : -1.0f;
            m_avoid.m_escapeHeading = wrapAngleOnce(m_heading + m_avoid.m_turnSide * kPlantTurnAway);
            m_avoid.m_turningAbout = true;
        }
    } else if (other->m_typeId == kTypeIdBush && m_speed > kDeerBushBreakSpeed) {
        for (int32_t i = 0; i < 3; ++i)
            emitParticleAt(m_plantBurstEffect, other->getLastColor(), other->getHeight() + kPlantBurstDepth,
                randomFloatRange(0.6f, 0.75f));
        sendTo(other, DeerCode::kPlantHit);
    }
    return false;
}

void ADeer::onTouchSmallSoft(AGameObject* other, float /*dt*/)
{
    constexpr uint16_t kTypeIdPatternFern = 110;
    // Only a ridden deer touching a pattern fern that is neither hidden nor removed sends it a
    // plant hit and plays the flat sound.
    if (m_rider == nullptr || other == nullptr || other->m_typeId != kTypeIdPatternFern)
        return;
    if ((other->m_flags & (kObjectFlagHidden | kObjectFlagRemoved)) != 0)
        return;
    sendTo(other, DeerCode::kPlantHit);
    playFlatSound("plant_pattern");
}
