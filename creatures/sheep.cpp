// ASheep (see sheep.h): set-up and record, the herd rule and steering, the states,
// the teleport, the bloat and the effects.
#include "creatures/sheep.h"

#include "core/geometry_2d.h"
#include "core/key_value_map.h"
#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "gameflow/audio_mgr.h"
#include "objects/avatar.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "objects/voronoi_graph.h"
#include "render/animation_group.h"
#include "render/image_animation.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "scenery/plant.h"
#include "scenery/scene_effects.h"
#include "scenery/static_object.h"
#include "segment/named_path.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr const char* kDefaultGraphics = "data/animations/sheep";
constexpr const char* kBurstEffect = "data/particles/circular/05";
constexpr const char* kPuffEffect = "data/particles/vaporize/01";

constexpr float kWalkSpeed = 246.0f;          // world units per second; most speeds are multiples
constexpr float kBehind = 30.0f;              // the point behind the sheep
constexpr float kLambChance = 15.0f;          // percent of the segment's draws
constexpr float kLambScaleMin = 0.6f;
constexpr float kLambScaleMax = 0.7f;
constexpr float kSheepScaleMin = 0.95f;
constexpr float kSheepScaleMax = 1.25f;
constexpr float kHeavyScale = 0.75f;          // from this scale the body sinks in water
constexpr float kHeavySink = 6.0f;            // x scale
constexpr float kLambSink = -2.5f;
constexpr float kStepHeight = 80.0f;
constexpr int32_t kBendSegments = 9;
constexpr float kStrideLength = 246.0f;
constexpr float kCollisionDrag = 0.025f;
constexpr float kSpeedDamping = 0.2f;
constexpr float kProxyShare = 0.7f;           // of the base radius
constexpr uint32_t kProxyFlags = kObjectFlagSparse | kObjectFlagKeepWhenFaded | kObjectFlagNotSaved;

// Herd steering.
constexpr float kNeighbourRefresh = 2.5f;     // seconds, +- kNeighbourJitter
constexpr float kNeighbourJitter = 0.02f;
constexpr float kNeighbourRadius = 750.0f;    // the colliders query's reach
constexpr float kBlockedKeep = 0.925f;        // per 1/60 s: the steering keeps this much while blocked
constexpr float kFreeKeep = 0.975f;
constexpr float kBlockedRestart = 2.0f;       // seconds blocked on a path: back to its start
constexpr float kBlockedEase = 0.4f;          // per second
constexpr float kBlockedForget = 0.1f;
constexpr float kMinTurnSpeed = 0.2f;
constexpr float kUnitEpsilon = 1e-8f;

// States.
constexpr float kThreatInterval = 0.25f;
constexpr float kGrassLook = 490.0f;          // grass is looked for within this of the point ahead
constexpr float kGrassAhead = 60.0f;
constexpr float kEatReach = 25.0f;
constexpr float kWanderHerdRadius = 1000.0f;
constexpr int32_t kWanderTries = 32;
constexpr float kWanderFar = 300.0f;
constexpr float kNodKeep = 0.9f;              // per 1/60 s: the neck keeps this much of its bend
constexpr float kGreetTurn = 0.1f;            // per 1/60 s: share of the greeting turn
constexpr float kGreetNeckGain = 0.2f;        // neck bend per radian left to turn, per 1/60 s
constexpr float kPetReach = 160.0f;           // a toucher this near may adopt the sheep
constexpr float kPetHeight = 100.0f;          // ... and this near in height
constexpr float kPushReach = 250.0f;          // a toucher this near pushes a sheep on a path
constexpr float kPushStrength = 200.0f;
constexpr float kPetLost = 3000.0f;
constexpr float kPetLostHeight = 130.0f;
constexpr float kFleeTime = 16.0f;
constexpr float kFleeNear = 400.0f;
constexpr float kPathNear = 600.0f;
constexpr float kSameKindSlow = 0.85f;        // per 1/60 s of contact with a sheep ahead
constexpr float kAheadDot = 0.2f;
constexpr float kDieTime = 0.4f;
constexpr float kPyramidChance = 0.7f;        // percent of deaths

// Teleport.
constexpr float kPortNearMin = 1000.0f;
constexpr float kPortNearMax = 8000.0f;
constexpr float kPortFarMin = 800.0f;
constexpr float kPortFarMax = 16000.0f;
constexpr float kPortJump = 2.0f;             // seconds of swirling before the jump
constexpr float kPortEnd = 3.0f;
constexpr float kSwirlRadius = 198.0f;
constexpr float kFlashHeight = 50.0f;
constexpr float kFlashSize = 220.0f;
constexpr float kShakeRadius = 170.0f;
constexpr float kCarryRadius = 220.0f;
constexpr float kAvatarLandingStep = 90.0f;   // a carried avatar lands on the sheep's spot beyond this
constexpr float kObjectFlashLift = 10.0f;
constexpr float kObjectFlashSize = 3.0f;      // x the carried object's radius
constexpr int32_t kObjectFlashPairs = 4;
constexpr uint32_t kNotCarriedFlags =
    kObjectFlagRemoved | kObjectFlagHidden | kObjectFlagDying | kObjectFlagLandingBlocker;
constexpr int32_t kClassIdCPObject = 5002;
constexpr uint16_t kMarkerKindA = 4110;
constexpr uint16_t kMarkerKindB = 4111;
constexpr uint16_t kTypeIdCPObjectPart = 4100;

// Effects.
constexpr float kBurstImageSize = 132.0f;
constexpr uint32_t kShadowedParticle = kParticleAnimLifetime | kParticleCastsShadow;
constexpr float kParticleLife = 1.0f;
constexpr float kPuffDistance = 60.0f;

// Bloating.
constexpr float kBloatStart = 1.0f;          // seconds in water
constexpr float kBloatHold = 24.0f;          // seconds out of water before shrinking
constexpr float kShrinkRate = 0.9f;
constexpr float kBloatGrowth = 10.0f;        // proxy radius per bloat frame, x scale
constexpr float kProxyBack = -30.0f;
constexpr float kProxyBloatBack = 36.0f;

constexpr uint16_t kTypeIdGrass = objectClassTypeId(kClassIdAGrass);
constexpr uint16_t kTypeIdPyramid = objectClassTypeId(kClassIdAPyramid3d);
constexpr int32_t kMessageShake = 7;          // to the plants around both ends of a teleport

constexpr size_t kNeighbourReserve = 256;
constexpr size_t kFoundReserve = 256;
constexpr size_t kFleeReserve = 16;

// Sheep carry plants of most kinds, animals and pattern parts; never grass, ground
// objects, stones, the jump and teleport objects, storytellers or birds.
bool isCarriedType(uint16_t typeId)
{
    return (typeId >= 100 && typeId <= 104) || (typeId >= 108 && typeId <= 110) ||
        (typeId >= 115 && typeId <= 1399) || (typeId >= 1401 && typeId <= 1599) ||
        (typeId >= 1601 && typeId <= 2047) || typeId == kTypeIdCPObjectPart;
}

// Returns v divided by its length, or v unchanged when its length is at most 1e-8, so a zero
// offset yields a zero vector instead of a division by zero.
glm::vec2 unitOr(glm::vec2 v)
{
    const float length = glm::length(v);
    return length > kUnitEpsilon ? v / length : v;
}

glm::vec2 flat(const glm::vec3& p)
{
    return {p.x, p.y};
}

// A value that each 1/60 s keeps `keep` of itself and gains `gain`, over dt: it
// eases toward gain / (1 - keep) by the same law at any step.
float easeKeep(float value, float gain, float keep, float dt)
{
    // For a single 1/60 s step where the factor equals keep, the result is gain + keep * value.
    // With keep 0.9 and gain 0.01 the value settles at 0.1 whatever its start.
    const float goal = gain / (1.0f - keep);
    return goal + (value - goal) * factorOverStep(keep, dt);
}

} // namespace

// [SECTION] Construction

ASheep::ASheep()
{
    // Reserving capacity up front lets the repeated neighbour, object and flee-path queries refill
    // these vectors without growing them in the common case.
    m_neighbours.reserve(kNeighbourReserve);
    m_found.reserve(kFoundReserve);
    m_fleePath.reserve(kFleeReserve);
    // The base class reaches the state machine and the animation cursor through these pointers, so
    // they are pointed at the sheep's own members before anything runs.
    m_stateMachine = &m_states;
    m_cursor = &m_mainCursor;
}

ASheep::~ASheep()
{
    // The proxy is detached only while it still names this sheep as its owner. It is taken out of
    // its segment, and deleted only when release() reports true.
    if (m_proxy != nullptr) {
        if (m_proxy->getOwner() == this)
            m_proxy->attachTo(nullptr);
        if (m_segment != nullptr && m_proxy->m_segment != nullptr)
            m_proxy->m_segment->removeStaticObject(m_proxy);
        if (m_proxy->release())
            delete m_proxy;
        m_proxy = nullptr;
    }
    releaseLooks();
    m_stateMachine = nullptr;
    m_cursor = nullptr;
}

void ASheep::releaseLooks()
{
    m_trotAnimation.release();
    m_bloatAnimation.release();
    m_eatAnimation.release();
    m_animation = nullptr;
    // Each effect pointer is released and then set to null. A second call, as from init and later
    // the destructor, therefore finds nothing left to release.
    for (XKImageAnimation** effect : {&m_burstEffect, &m_puffEffect}) {
        if (*effect != nullptr)
            (*effect)->release();
        *effect = nullptr;
    }
}

void ASheep::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    // The base setup runs first, so m_segment and the unscaled body are in place before the scale
    // is drawn and applied.
    AAnimal::setup(desc, position, segment);
    m_heading = randomAngle();
    choosePalette(desc);
    if (m_segment != nullptr) {
        // float01() * 100 truncated gives a whole-number draw. Draws below 15 give a lamb scale of
        // 0.6–0.7; all others give 0.95–1.25.
        const int32_t draw = static_cast<int32_t>(m_segment->m_random.float01() * 100.0f);
        m_scale = draw < static_cast<int32_t>(kLambChance) ? randomFloatRange(kLambScaleMin, kLambScaleMax)
                                                           : randomFloatRange(kSheepScaleMin, kSheepScaleMax);
        // The body is scaled before init, so m_baseRadius and the proxy radius that init derives
        // from it already include the scale.
        m_body.radius *= m_scale;
        m_body.height *= m_scale;
        m_aabbRadius *= m_scale;
        updateBounds();
    }
    init(graphicsFolder(desc, kDefaultGraphics));
}

void ASheep::init(const std::string& graphics)
{
    // Both setup and deserialize call this. It rebuilds the proxy, states, animations and
    // per-sheep random factors from scratch, so it has to cope with a sheep that already has them.
    loadEffects();
    m_speedFactor = randomFloatRange(0.9f, 1.1f);
    m_depthJitter = randomFloatRange(-0.25f, 0.25f);
    // A sheep at scale 1.1 sinks 6 x 1.1 = 6.6 units in water. Scales below 0.75 use the fixed
    // -2.5 instead.
    m_waterDepthOffset = m_scale >= kHeavyScale ? kHeavySink * m_scale : kLambSink;
    m_typeId = kTypeId;
    m_stepHeight = kStepHeight;
    m_bendSegments = kBendSegments;
    m_strideLength = kStrideLength;
    m_collisionDrag = kCollisionDrag;
    m_speedDamping = kSpeedDamping;
    m_baseRadius = m_body.radius;

    // The proxy over the rear.
    if (m_proxy != nullptr) {
        m_proxy->attachTo(nullptr);
        if (m_proxy->m_segment != nullptr)
            m_proxy->m_segment->removeStaticObject(m_proxy);
        if (m_proxy->release())
            delete m_proxy;
    }
    // The retain gives the sheep its own reference, which the destructor or the next init gives
    // back through release().
    m_proxy = new ASheepProxy();
    m_proxy->retain();
    m_proxy->m_classId = ASheepProxy::kClassId;
    m_proxy->m_typeId = ASheepProxy::kTypeId;
    m_proxy->m_body = m_body;
    // The proxy copies the body and then shrinks to 0.7 of the base radius. With a base radius of
    // 40 it starts at 28, and updateBloat widens it from there.
    m_proxy->m_body.radius = kProxyShare * m_baseRadius;
    m_proxy->m_body.kind = kMovable;
    m_proxy->m_flags |= kProxyFlags;
    m_proxy->m_aabbRadius = 1.0f;
    m_proxy->m_agot = kAgotStatic;
    m_proxy->m_position = m_position;
    m_proxy->updateBounds();
    m_proxy->attachTo(this);
    if (m_segment != nullptr)
        m_segment->addStaticObject(m_proxy, false);
    m_neckBend = 0.0f;

    // States.
    m_states.addState(SheepState::kRest, AStateCallback::bind(this, &ASheep::stateRest));
    m_states.addState(SheepState::kWalkGrass, AStateCallback::bind(this, &ASheep::stateWalkGrass));
    m_states.addState(SheepState::kEat, AStateCallback::bind(this, &ASheep::stateEat));
    m_states.addState(SheepState::kFlee, AStateCallback::bind(this, &ASheep::stateFlee));
    m_states.addState(SheepState::kPet, AStateCallback::bind(this, &ASheep::statePet));
    m_states.addState(SheepState::kPetGreet, AStateCallback::bind(this, &ASheep::statePetGreet));
    m_states.addState(SheepState::kPort, AStateCallback::bind(this, &ASheep::statePort));
    m_states.addState(SheepState::kBloatJump, AStateCallback::bind(this, &ASheep::stateBloatJump));
    m_states.addState(SheepState::kFollowPath, AStateCallback::bind(this, &ASheep::stateFollowPath));
    m_states.addState(CreatureState::kDie, AStateCallback::bind(this, &ASheep::stateSheepDie));
    m_states.addState(CreatureState::kFreeze, freezeState());
    m_states.addState(CreatureState::kDead, deadState());

    // Looks.
    releaseLooks();
    loadEffects();
    m_graphics = graphics;
    m_trotAnimation.load(graphics + "/trot");
    m_bloatAnimation.load(graphics + "/bloat");
    m_eatAnimation.load(graphics + "/eat");
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        m_burstEffect = resources->getImageAnimation(kBurstEffect);
        m_puffEffect = resources->getImageAnimation(kPuffEffect);
    }
    m_animation = &m_trotAnimation;
    m_mainCursor.start(m_trotAnimation.group);
    m_cursor = &m_mainCursor;
    m_bloatCursor.start(m_bloatAnimation.group);
    // The colour read here tints the puffs, swirls and teleport flashes the sheep makes later.
    m_baseColor = getLastColor();
    m_steering = nullptr;
    m_fleeIndex = 0;
    // enterRest resets the state timers and the herd, and m_cooldown is zeroed after it so a fresh
    // sheep can be ported at once.
    enterRest();
    m_cooldown = 0.0f;
    m_steerVector = {0.0f, 0.0f};
    m_neighbourTimer = 0.0f;
}

void ASheep::parseExtraArg(const XKKeyValueMap& args)
{
    // An empty or missing "cv_path" argument leaves the sheep in the rest state that init chose.
    const std::string path = args.getString("cv_path");
    if (!path.empty())
        setFollowPath(path);
}

void ASheep::setFollowPath(const std::string& groupName)
{
    // An unknown path name only logs an error; the state and the cursor are left as they were.
    const ANamedPathGroup* group = m_segment != nullptr ? m_segment->findPath(groupName) : nullptr;
    if (group == nullptr) {
        if (!groupName.empty())
            logError("Sheep: the scene has no path named %s; the sheep rests.\n", groupName.c_str());
        return;
    }
    m_pathName = groupName;
    m_pathCursor = AWorldPathCursor{group, 0, 0, false};
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    m_states.setCurrentState(SheepState::kFollowPath);
    int32_t pathIndex = 0;
    int32_t nodeIndex = 0;
    // The cursor starts at the node nearest the sheep. A negative path index is taken as path 0.
    group->findNearestPath(flat(m_position), pathIndex, nodeIndex);
    m_pathCursor.m_segmentIndex = static_cast<uint32_t>(std::max(pathIndex, 0));
    m_pathCursor.m_pointIndex = nodeIndex;
    // The cursor is stepped one node on from the nearest node before the first target is chosen.
    m_pathCursor.advance();
    if (m_pathCursor.m_segmentIndex < group->paths.size()) {
        const ANamedPath& path = group->paths[m_pathCursor.m_segmentIndex];
        if (m_pathCursor.m_pointIndex >= 0 && static_cast<size_t>(m_pathCursor.m_pointIndex) < path.nodes.size()) {
            const AVoronoiCell* cell = path.nodes[static_cast<size_t>(m_pathCursor.m_pointIndex)];
            const float angle = randomAngle();
            // The target is a random point a quarter of the node's radius from its centre. A node
            // of radius 200 gives a point 50 units out in a random direction.
            m_target = cell->m_centre + glm::vec2(std::cos(angle), std::sin(angle)) * (0.25f * cell->m_radius);
        }
    }
}

// [SECTION] Record

bool ASheep::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // The shared animal head is written first. A record too small for kSheepRecordSize fails here
    // and nothing more is written.
    if (!serializeHead(record, kSheepRecordSize, strings))
        return false;
    AAnimalRecordWriter out(record, strings, "ASheep");
    out.writeName(kSheepRecordGraphics, m_graphics, ARecordIndexWidth::k32);
    // An empty name is written when no path is attached, which deserialize reads as "no path".
    writePathCursor(out, kSheepPathFields, m_pathCursor, m_pathCursor.m_path != nullptr ? m_pathName : std::string());
    return true;
}

bool ASheep::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!deserializeHead(record, kSheepRecordSize, strings))
        return false;
    const AAnimalRecordReader in(record, strings, "ASheep");
    // A record without graphics falls back to the default folder and logs the substitution instead
    // of failing.
    std::string graphics = in.readName(kSheepRecordGraphics, ARecordIndexWidth::k32, true, "graphics");
    if (graphics.empty()) {
        logError("ASheep record names no graphics, %s taken.\n", kDefaultGraphics);
        graphics = kDefaultGraphics;
    }
    // init comes before the path, because init ends in the rest state and setFollowPath then
    // switches to path following.
    init(graphics);
    const std::string& pathName = in.readName(kSheepRecordPathName, ARecordIndexWidth::k32, false, "path name");
    if (pathName.empty())
        return true;
    setFollowPath(pathName);
    // The saved cursor indices override the nearest-node start that setFollowPath just chose.
    readPathCursorIndices(in, kSheepPathFields, m_pathCursor);
    return true;
}

// [SECTION] Drawing and effects

void ASheep::draw()
{
    AAnimal::draw();
    // The bloated body is drawn over the normal body with its own cursor, only while m_bloated is
    // set, including while it shrinks back.
    if (m_bloated)
        drawBody(&m_bloatAnimation, &m_bloatCursor, m_palette);
}

void ASheep::drawShadow()
{
    AAnimal::drawShadow();
    if (m_bloated)
        drawBodyShadow(&m_bloatAnimation, &m_bloatCursor);
}

void ASheep::spawnEffect(int32_t code)
{
    // Codes other than these three emit nothing here.
    if (code == CreatureCode::kDie)
        emitParticle(m_burstEffect, 1.0f);
    else if (code == CreatureCode::kFreeze)
        emitParticle(m_freezeEffect, 1.0f);
    else if (code == CreatureCode::kTransform)
        emitParticle(m_vaporizeEffect, 1.0f);
}

void ASheep::burst(glm::vec2 position, float height, float size, Color color)
{
    // Nothing is spawned without a segment or a loaded burst effect with frames. The size is
    // divided by the image size, so a 220-unit flash uses scale 220 / 132 ≈ 1.67.
    if (m_segment == nullptr || m_burstEffect == nullptr || m_burstEffect->getFrameCount() <= 0)
        return;
    m_segment->m_particles.spawnWithVelocity(kShadowedParticle, position, height + randomFloatRange(-1.0f, 1.0f),
        randomAngle(), size / kBurstImageSize, {0.0f, 0.0f}, 0.0f, kParticleLife, 1.0f, color.packed(), m_burstEffect);
}

void ASheep::swirl(glm::vec2 position, float height, Color color)
{
    if (m_segment == nullptr || m_burstEffect == nullptr || m_burstEffect->getFrameCount() <= 0)
        return;
    const float t = m_stateTime;
    // f rises from 0 to 1 over the first 2 s (t = 1 gives 0.5) and falls back to 0 over the next
    // second (t = 2.5 gives 0.5), fading the swirl in and out.
    const float f = t < kPortJump ? clampFloat(t * 0.5f, 0.0f, 1.0f) : clampFloat(1.0f - (t - kPortJump), 0.0f, 1.0f);
    // The height band widens as the teleport goes on. At t = 1.5 the particle rises 40 to 150
    // units above the given height.
    const float depth = height + randomFloatRange(40.0f, 50.0f + t / 3.0f * 200.0f);
    const float scale = (0.2f + randomFloatRange(0.0f, 0.05f)) * f;
    m_segment->m_particles.spawnWithVelocity(kShadowedParticle, position, depth, randomAngle(), scale, {0.0f, 0.0f},
        0.0f, kParticleLife, 1.0f, color.packed(), m_burstEffect);
}

void ASheep::puffs(glm::vec2 position, float height, Color color)
{
    if (m_segment == nullptr || m_puffEffect == nullptr || m_puffEffect->getFrameCount() <= 0)
        return;
    // The four puffs sit 60 units from the point at 0, 90, 180 and 270 degrees, each randomly
    // mirrored, sized and slowed.
    for (int32_t i = 0; i < 4; ++i) {
        const float a = static_cast<float>(i) * kPi * 0.5f;
        const glm::vec2 at = position + kPuffDistance * glm::vec2(std::cos(a), std::sin(a));
        const uint32_t flags = randomBool() ? kShadowedParticle : (kShadowedParticle | kParticleMirror);
        const float scale = 1.35f + randomFloatRange(0.0f, 0.3f);
        const float depth = height + 40.0f + randomFloatRange(0.0f, 15.0f);
        const float speed = 0.7f + randomFloatRange(0.0f, 0.2f);
        m_segment->m_particles.spawnWithVelocity(flags, at, depth, randomAngle(), scale, {0.0f, 0.0f}, 0.0f,
            kParticleLife, speed, color.packed(), m_puffEffect);
    }
}

void ASheep::appearParticles()
{
    if (m_segment == nullptr || m_burstEffect == nullptr || m_burstEffect->getFrameCount() <= 0)
        return;
    // The five appear particles fall within 35 units of the sheep, 100–120 units above it, each in
    // a random colour.
    for (int32_t i = 0; i < 5; ++i) {
        const uint32_t flags = randomBool() ? (kParticleAnimLifetime | kParticleMirror) : kParticleAnimLifetime;
        const float angle = randomAngle();
        const glm::vec2 at =
            flat(m_position) + glm::vec2(std::cos(angle), std::sin(angle)) * randomFloatRange(0.0f, 35.0f);
        const float depth = m_position.z + randomFloatRange(100.0f, 120.0f);
        const float scale = 0.8f * randomFloatRange(0.8f, 1.0f);
        const float speed = randomFloatRange(0.7f, 0.9f);
        m_segment->m_particles.spawnWithVelocity(flags, at, depth, randomAngle(), scale, {0.0f, 0.0f}, 0.0f,
            kParticleLife, speed, getRandomColor().packed(), m_burstEffect);
    }
}

void ASheep::playSoundAt(const char* name, float volume, glm::vec2 position, float height, bool positional) const
{
    XKAudioMgr* audio = XKAudioMgr::instance();
    // Sounds are skipped without an audio manager and while the credits or main menu track plays.
    if (audio == nullptr || audio->getTrack() == kTrackCredits || audio->getTrack() == kTrackMainMenu)
        return;
    audio->playSfx(name, volume, position, positional, height);
}

void ASheep::designEvent(const char* part2, const char* part3) const
{
    addSceneryDesignEvent("sheep", part2, part3);
}

void ASheep::sendAround(int32_t code, glm::vec2 point, float radius)
{
    if (m_segment == nullptr)
        return;
    // The sheep names itself as sender so the receivers can find who shook them through
    // getMessageSender.
    m_segment->setMessageSender(this);
    m_segment->sendMessageInRadius(code, point, radius);
}

glm::vec2 ASheep::behind() const
{
    return behindOf(flat(m_position));
}

glm::vec2 ASheep::behindOf(glm::vec2 point) const
{
    // The point lies 30 units back along the heading. A sheep at (0,0) facing +x gives (-30, 0).
    return point - kBehind * glm::vec2(std::cos(m_heading), std::sin(m_heading));
}

// [SECTION] Messages

void ASheep::onMessage(int32_t code)
{
    // Dying and dead sheep ignore all messages, including the base animal handling.
    if (m_states.isInState(CreatureState::kDie) || m_states.isInState(CreatureState::kDead))
        return;
    AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
    // Snakes expose sheep at half the rate. In play the exposure comes from the
    // spit, which sends it itself; a snake sending it is taken the same way.
    if (code == CreatureCode::kExposure && sender != nullptr
        && (sender->m_typeId == kTypeIdSnakeSpit || sender->m_typeId == kTypeIdSnake) && m_segment != nullptr)
        m_segment->m_messageValue *= 0.5f;
    // The exposure value is halved before the base handler runs, so AAnimal::onMessage sees the
    // reduced value.
    AAnimal::onMessage(code);
    // A sheep removed or hidden by the base handling reacts to nothing further.
    if ((m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) != 0)
        return;
    switch (code) {
    case AvatarCode::kTouch: {
        // A fully bloated sheep, with its bloat cursor on the last frame, answers a touch only by
        // offering itself as a jump, whether or not the sender accepts.
        if (m_bloating && bloatOnLastFrame()) {
            if (sender != nullptr && sender->request(this, AvatarCode::kJumpFromMe)) {
                designEvent("bloat", "jump");
                enterBloatJump();
            }
            return;
        }
        // Only a free sheep not on a path can be adopted. The toucher must be within 160 units
        // and, out of water, within 100 units of height.
        if (!m_states.isInState(SheepState::kFollowPath) && m_owner == nullptr) {
            if (sender == nullptr)
                return;
            const float distance = glm::length(flat(sender->m_position) - flat(m_position));
            // In water the height difference is taken as zero, so only the flat distance matters.
            const float dz = m_inWater ? 0.0f : sender->m_position.z - m_position.z;
            if (distance <= kPetReach && dz > -kPetHeight && dz < kPetHeight &&
                sender->request(this, AvatarCode::kTakeMeAsPet)) {
                designEvent("pet", "start");
                m_owner = sender;
                enterPetGreet();
            }
            return;
        }
        // A toucher within 250 units pushes a path sheep away by adding 200 to the steering vector
        // in the direction from toucher to sheep.
        if (m_states.isInState(SheepState::kFollowPath)) {
            if (sender == nullptr)
                return;
            const glm::vec2 away = flat(m_position) - flat(sender->m_position);
            if (glm::length(away) <= kPushReach) {
                m_steerVector += unitOr(away) * kPushStrength;
                // The push speed is twice walking speed times the sheep's factor, about 492 at a
                // factor of 1.
                m_maxSpeed = m_speedFactor * 2.0f * kWalkSpeed;
                // stateFollowPath rerolls the speed only once m_stateTime runs out, so this keeps
                // the push speed for 1 to 1.25 seconds.
                m_stateTime = randomFloatRange(1.0f, 1.25f);
            }
            return;
        }
        // Any other touch may start a teleport, but only from these four states, once the cooldown
        // is over and the sender agrees.
        const bool mayPort = m_states.isInState(SheepState::kPet) || m_states.isInState(SheepState::kEat) ||
            m_states.isInState(SheepState::kWalkGrass) || m_states.isInState(SheepState::kFlee);
        if (mayPort && sender != nullptr && m_cooldown <= 0.0f && sender->request(this, AvatarCode::kMayIMoveYou)) {
            // After a successful start the sheep sends kMayIMoveYou back to the toucher as sender,
            // so the toucher learns the move is going ahead.
            if (tryTeleportWithOwner() && m_segment != nullptr) {
                m_segment->setMessageSender(this);
                sender->onMessage(AvatarCode::kMayIMoveYou);
            }
        }
        return;
    }
    // The appear code plays the spawn sound and scatters the appear particles around the sheep.
    case AvatarCode::kAppear:
        playSound("spawn");
        appearParticles();
        return;
    case AvatarCode::kJumpEnded:
        if (m_states.isInState(SheepState::kBloatJump))
            endBloatJump();
        return;
    // An avatar death sends a path sheep back to its path's start. Every other sheep falls through
    // to the leave handling below.
    case AvatarCode::kDeath:
        if (m_states.isInState(SheepState::kFollowPath)) {
            restartPath();
            return;
        }
        [[fallthrough]];
    // The pet ends when the sheep is in the pet state or has an owner with the pet state saved on
    // the return stack, as during a teleport or flee.
    case AvatarCode::kLeave:
        if (m_states.isInState(SheepState::kPet) || (m_owner != nullptr && m_states.isStacked(SheepState::kPet)))
            unpet();
        return;
    default:
        return;
    }
}

// [SECTION] Update

bool ASheep::inWater() const
{
    const AGroundPoint* ground = m_segment != nullptr ? m_segment->getGroundPoint(m_position.x, m_position.y) : nullptr;
    // Only ground kinds from medium water upward count as water here. A missing segment or ground
    // point counts as dry.
    return ground != nullptr && ground->kind >= kGroundWaterMedium; // medium and deep water make a sheep swell
}

void ASheep::update(float dt)
{
    // dt is kept for canPassMovable. The bloat runs after the base update and the proxy is placed
    // last, so it follows the sheep's final position and bloat frame.
    m_stepDt = dt;
    AAnimal::update(dt);
    updateBloat(dt);
    placeProxy();
}

int32_t ASheep::bloatFrameCount() const
{
    return m_bloatAnimation.group != nullptr ? m_bloatAnimation.group->getFrameCount() : 0;
}

bool ASheep::bloatOnLastFrame() const
{
    // An animation with no frames never counts as on its last frame.
    const int32_t count = bloatFrameCount();
    return count > 0 && m_bloatCursor.frame == count - 1;
}

float ASheep::proxyRadius() const
{
    // The proxy grows 10 units per bloat frame, times the scale, on top of 0.7 of the base radius.
    // Frame 3 at scale 1 with base radius 40 gives 30 + 28 = 58.
    return static_cast<float>(m_bloatCursor.frame) * kBloatGrowth * m_scale + kProxyShare * m_baseRadius;
}

void ASheep::updateBloat(float dt)
{
    // While bloating, the cursor moves forward and each frame in water resets m_bloatTime, so
    // bloating only stops after 24 s spent continuously out of water.
    const bool water = inWater();
    if (m_bloating) {
        m_bloated = true;
        m_bloatCursor.advance(dt);
        if (water)
            m_bloatTime = 0.0f;
        if (m_proxy != nullptr)
            m_proxy->m_body.radius = proxyRadius();
        m_bloatTime += dt;
        if (m_bloatTime > kBloatHold)
            m_bloating = false;
        return;
    }
    // Before bloating, water time adds up; once it passes 1 s the sheep starts to bloat and the
    // counter restarts for the hold.
    if (water) {
        m_bloatTime += dt;
        if (m_bloatTime > kBloatStart) {
            m_bloating = true;
            m_bloated = true;
            m_bloatTime = 0.0f;
        }
    }
    // Out of water, a sheep that bloated earlier plays the bloat backwards at 0.9 speed, shrinking
    // its proxy. It is unbloated only when the cursor is back at frame 0 with no time left.
    if (m_bloated && !water) {
        m_bloatCursor.advanceBackward(kShrinkRate * dt);
        if (m_proxy != nullptr)
            m_proxy->m_body.radius = proxyRadius();
        if (m_bloatCursor.frame == 0 && m_bloatCursor.time <= 0.0f) {
            m_bloated = false;
            m_bloatTime = 0.0f;
            if (m_proxy != nullptr)
                m_proxy->m_body.radius = kProxyShare * m_baseRadius;
        }
    }
}

void ASheep::placeProxy()
{
    if (m_proxy == nullptr || m_proxy->getOwner() != this)
        return;
    // The proxy sits 30 units behind the centre and slides up to 36 units further back as the
    // bloat grows. Frame 5 of 10 gives -30 - 18 = -48, times the scale.
    float a = kProxyBack;
    const int32_t count = bloatFrameCount();
    if (m_bloated && count > 0)
        a = kProxyBack - kProxyBloatBack * (static_cast<float>(m_bloatCursor.frame) / static_cast<float>(count));
    // Subtracting the neck bend aims the proxy along the body's rear rather than straight back
    // from the heading.
    const float k = m_heading - m_neckBend;
    m_proxy->m_position = {m_position.x + std::cos(k) * a * m_scale, m_position.y + std::sin(k) * a * m_scale,
        m_position.z};
    m_proxy->updateBounds();
    m_proxy->refile();
}

void ASheep::onTransfer()
{
    // After a transfer to another segment, the path, flee route and herd neighbours from the old
    // segment are dropped, and bloating stops.
    m_pathCursor = AWorldPathCursor{};
    m_pathName.clear();
    m_fleePath.clear();
    m_fleeIndex = 0;
    updatePalette();
    clearHerd();
    m_target = flat(m_position);
    m_bloating = false;
    // The proxy moves with the sheep, but only while the sheep still owns it.
    if (m_proxy != nullptr && m_segment != nullptr && m_proxy->getOwner() == this)
        m_segment->transferObject(m_proxy, flat(m_position));
    m_spawnPoint = flat(m_position);
}

bool ASheep::canPassMovable(AGameObject* other, float dt)
{
    // Sheep never pass through another sheep, but one slows when the other lies ahead. The offset
    // is not normalised, so any sheep projecting more than 0.2 units along the heading counts.
    if (other != nullptr && other->m_typeId == kTypeId) {
        const glm::vec2 offset = flat(other->m_position) - flat(m_position);
        if (glm::dot(offset, glm::vec2(std::cos(m_heading), std::sin(m_heading))) > kAheadDot)
            m_speed *= factorOverStep(kSameKindSlow, dt > 0.0f ? dt : m_stepDt);
    }
    return false;
}

// [SECTION] Herd rule and steering

ASheepFlock ASheep::flock(const ASheepHerdParams& params, std::span<AGameObject* const> neighbours,
    const AGameObject* ignored) const
{
    // Neighbours of the same type add separation, alignment and cohesion. Other colliders add
    // avoidance and can block, and the caller's ignored object, usually the owner, is skipped.
    const glm::vec2 own = flat(m_position);
    const glm::vec2 facingDirection{std::cos(m_heading), std::sin(m_heading)};
    // The view angles are in degrees. A view of 90 gives cos 0, so only neighbours in the front
    // half, with a non-negative facing dot product, count.
    const float sameView = std::cos(params.sameKindView * kPi / 180.0f);
    const float otherView = std::cos(params.otherKindView * kPi / 180.0f);
    glm::vec2 separation{0.0f};
    glm::vec2 alignment{0.0f};
    glm::vec2 centre{0.0f};
    glm::vec2 avoidance{0.0f};
    int32_t n = 0;
    bool blocked = false;
    float minGap = params.blockGap;
    for (AGameObject* q : neighbours) {
        if (q == nullptr || q == this || q == ignored)
            continue;
        const glm::vec2 offset = flat(q->m_position) - own;
        const float distance = glm::length(offset);
        float gap = distance - q->m_body.radius - m_body.radius;
        // Overlapping bodies get a gap of 0.1, which keeps the 1 / gap² weight finite and very
        // large.
        if (gap <= 0.0f)
            gap = 0.1f;
        // A neighbour is skipped when it is too far, or when its top is no higher than the sheep's
        // feet plus the 80-unit step height, since such objects can be stepped over.
        if (gap >= params.neighbourGap || q->m_body.z + q->m_body.height <= m_position.z + m_stepHeight)
            continue;
        const glm::vec2 d = unitOr(offset);
        const float facing = glm::dot(d, facingDirection);
        // The weight is negative, so these terms point away from the neighbour. A gap of 2 gives
        // -0.25, and a gap of 10 gives -0.01.
        const float w = -1.0f / (gap * gap);
        if (q->m_typeId == m_typeId) {
            if (facing >= sameView) {
                separation += d * w;
                // Neighbours that are not moving objects add a heading of 0 to the alignment.
                const auto* mover = dynamic_cast<const AMovingObject*>(q);
                const float heading = mover != nullptr ? mover->m_heading : 0.0f;
                alignment += glm::vec2(std::cos(heading), std::sin(heading));
                ++n;
                centre += flat(q->m_position);
            }
        } else if (facing >= otherView) {
            // Only colliders of another type can block, and only when their gap is within
            // blockGap. The smallest such gap is kept.
            avoidance += d * w;
            if (gap <= params.blockGap) {
                blocked = true;
                minGap = std::min(minGap, gap);
            }
        }
    }
    ASheepFlock out;
    // Cohesion pulls toward the mean position of the sheep counted, and alignment toward their
    // mean heading, each scaled to its weight.
    if (n > 0)
        out.force = unitOr(centre / static_cast<float>(n) - own) * params.cohesion + unitOr(alignment) * params.alignment;
    out.force += unitOr(separation) * params.separation;
    if (blocked) {
        const float half = params.blockGap * 0.5f;
        // With blockGap 40, a smallest gap of 30 scales the herd force by 0.5, and any gap of 20
        // or less cancels it.
        out.force *= clampFloat((minGap - half) / half, 0.0f, 1.0f);
    }
    // Avoidance is added after the blocking scale, so it is never damped.
    out.force += unitOr(avoidance) * params.avoidance;
    out.blocked = blocked;
    return out;
}

void ASheep::herdSteer(float dt, float seekLength, const ASheepHerdParams& params)
{
    // The neighbour list is kept between calls and refreshed about every 2.5 s, with a small
    // jitter so sheep do not all refresh on the same frame.
    m_neighbourTimer -= dt;
    // The kept neighbours are looked up again early when the segment has deleted an
    // object since, which may be one of them.
    const uint64_t deletions = m_segment != nullptr ? m_segment->objectDeletions() : 0;
    // A changed deletion count also forces a refresh, since a kept pointer may name a deleted
    // object.
    if (m_neighbourTimer <= 0.0f || deletions != m_neighbourDeletions) {
        m_neighbourDeletions = deletions;
        m_neighbourTimer = kNeighbourRefresh + randomFloatRange(-kNeighbourJitter, kNeighbourJitter);
        m_neighbours.clear();
        if (m_segment != nullptr) {
            m_segment->getCollidersNear(flat(m_position), m_neighbours);
            // The sheep's own proxy and anything farther than 750 units are dropped, so the sheep
            // does not steer away from its own rear.
            std::erase_if(m_neighbours, [this](const AGameObject* object) {
                return object == m_proxy || glm::length(flat(object->m_position) - flat(m_position)) > kNeighbourRadius;
            });
        }
    }
    // The owner is passed as ignored, so a pet does not push away from the avatar it follows.
    const ASheepFlock f = flock(params, m_neighbours, m_owner);
    glm::vec2 desired = f.force;
    float keep = kBlockedKeep;
    // Unless blocked, the pull toward the target is clipped to seekLength. A target 100 units away
    // with seekLength 19 adds a vector of length 19.
    if (!f.blocked) {
        glm::vec2 seek = m_target - flat(m_position);
        const float length = glm::length(seek);
        if (length > seekLength && length > 0.0f)
            seek *= seekLength / length;
        desired += seek;
        keep = kFreeKeep;
    }
    // The steering vector moves toward the desired force. Blocked steering keeps 0.925 per 1/60 s
    // instead of 0.975, so it turns away faster.
    const float k = factorOverStep(keep, dt);
    m_steerVector = k * m_steerVector + (1.0f - k) * desired;

    // These are the defaults; a well bloated sheep turns more slowly, and speeds above walking
    // override both.
    m_turnRate = 0.45f;
    m_neckRate = 1.5f;
    m_neckGain = 25.0f;
    if (m_bloated && m_bloatCursor.frame > 3) {
        m_turnRate = 0.35f;
        m_neckRate = 1.0f;
        m_neckGain = 15.0f;
    }
    if (m_speed > 1.5f * kWalkSpeed) {
        m_turnRate = 2.6f;
        m_neckRate = 1.5f;
        m_neckGain = 8.0f;
    } else if (m_speed > kWalkSpeed) {
        m_turnRate = 0.7f;
        m_neckRate = 1.9f;
        m_neckGain = 9.0f;
    }

    // Time blocked adds up. On a path, more than 2 s of blocking sends the sheep back to the
    // path's start and skips moving this frame.
    if (f.blocked) {
        m_blockedTime += dt;
        if (m_blockedTime > kBlockedRestart && m_states.isInState(SheepState::kFollowPath)) {
            m_blockedTime = 0.0f;
            restartPath();
            return;
        }
    } else if (m_blockedTime > 0.0f) {
        // Once free, the blocked time is capped at 2 and drains at 0.4 per second, then snaps to 0
        // below 0.1. From 2 it takes about 4.75 s to clear.
        m_blockedTime = std::min(m_blockedTime, kBlockedRestart) - kBlockedEase * dt;
        if (m_blockedTime < kBlockedForget)
            m_blockedTime = 0.0f;
    }
    // Below 0.2 units per second the heading is left alone; the sheep still moves forward at its
    // current speed limit.
    if (m_speed > kMinTurnSpeed)
        turnTowards(dt, wrapAngleOnce(std::atan2(m_steerVector.y, m_steerVector.x)));
    moveForward(dt, m_maxSpeed);
}

void ASheep::clearHerd()
{
    m_neighbours.clear();
    m_steerVector = {0.0f, 0.0f};
    m_neighbourTimer = 0.0f;
    m_blockedTime = 0.0f;
}

// [SECTION] Entries

void ASheep::useTrotAnimation()
{
    // Returning when the trot is already on keeps the walk cycle from restarting. A fresh trot
    // starts at frame 4 when the group has more than four frames.
    if (m_animation == &m_trotAnimation)
        return;
    switchAnimation(&m_trotAnimation);
    m_mainCursor.start(m_trotAnimation.group);
    if (m_trotAnimation.group != nullptr && m_trotAnimation.group->getFrameCount() > 4)
        m_mainCursor.frame = 4;
}

void ASheep::enterRest()
{
    // m_repick makes the first rest update choose a new wander point. The grass timer decides when
    // the sheep next looks for grass, 4 to 14 s from now.
    m_states.setCurrentState(SheepState::kRest);
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    m_threatTimer = kThreatInterval;
    m_repick = true;
    m_grassTimer = 4.0f + 10.0f * randomFloat01();
    clearHerd();
    m_target = flat(m_position);
    useTrotAnimation();
}

AGameObject* ASheep::findGrassAhead() const
{
    if (m_segment == nullptr)
        return nullptr;
    // Grass is searched within 490 units of a point 60 units ahead, so grass in front is favoured
    // over grass behind.
    const glm::vec2 ahead = flat(m_position) + kGrassAhead * glm::vec2(std::cos(m_heading), std::sin(m_heading));
    return m_segment->findNearestObjectOfType(ahead, kGrassLook, kTypeIdGrass);
}

bool ASheep::goForGrass()
{
    // Without grass in reach the sheep tries a teleport instead, and the result of that attempt is
    // returned.
    AGameObject* grass = findGrassAhead();
    if (grass == nullptr)
        return startTeleport();
    m_target = flat(grass->m_position);
    m_states.setCurrentState(SheepState::kWalkGrass);
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    m_threatTimer = kThreatInterval;
    m_repick = false;
    m_grassTimer = 10.0f;
    clearHerd();
    useTrotAnimation();
    // An owned sheep marks each new walk to grass with a burst.
    if (m_owner != nullptr)
        emitParticle(m_burstEffect, 1.0f);
    return true;
}

void ASheep::enterEat()
{
    // Eating needs grass within 25 units. Without it the sheep goes straight to the after-eat
    // choice.
    AGameObject* grass =
        m_segment != nullptr ? m_segment->findNearestObjectOfType(flat(m_position), kEatReach, kTypeIdGrass) : nullptr;
    if (grass == nullptr) {
        afterEat();
        return;
    }
    m_target = flat(grass->m_position);
    m_states.setCurrentState(SheepState::kEat);
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    m_threatTimer = kThreatInterval;
    m_grassTimer = 0.0f;
    m_repick = false;
    switchAnimation(&m_eatAnimation);
    m_mainCursor.start(m_eatAnimation.group);
    m_lastEatFrame = -1;
    // Speed and the speed limit are zeroed so the sheep stands still while the eat animation
    // plays.
    m_speed = 0.0f;
    m_maxSpeed = 0.0f;
    clearHerd();
}

void ASheep::afterEat()
{
    // A saved state, such as pet or flee before a teleport, is resumed first. Only with an empty
    // return stack does the sheep choose anew.
    if (m_states.getReturnStackDepth() > 0) {
        m_states.popState();
        useTrotAnimation();
        return;
    }
    // Below 2 the sheep teleports, from 2 to below 70 it walks to grass, and otherwise it rests. A
    // failed teleport or grass search also ends in rest.
    const float p = randomPercent();
    if (p < 2.0f) {
        if (!startTeleport())
            enterRest();
    } else if (p < 70.0f) {
        if (!goForGrass())
            enterRest();
    } else {
        enterRest();
    }
}

void ASheep::enterFlee()
{
    // Fleeing is pushed, so the state that spotted the threat resumes when stateFlee pops it.
    m_states.pushState(SheepState::kFlee);
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
}

void ASheep::enterPetGreet()
{
    m_states.setCurrentState(SheepState::kPetGreet);
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    m_cooldown = 0.5f;
    switchAnimation(&m_eatAnimation);
    m_mainCursor.start(m_eatAnimation.group);
    // The sheep turns to face 45 degrees to one side of its owner. Without an owner it aims
    // relative to +x.
    const glm::vec2 toOwner = m_owner != nullptr ? flat(m_owner->m_position) - flat(m_position) : glm::vec2(1.0f, 0.0f);
    const float side = randomBool() ? kPi * 0.25f : -kPi * 0.25f;
    m_greetFacing = std::atan2(toOwner.y, toOwner.x) + side;
    m_maxSpeed = 0.0f;
    playSoundAt("playful", 1.0f, {0.0f, 0.0f}, 0.0f, false);
}

bool ASheep::tryTeleportWithOwner()
{
    // The current state is saved so afterEat returns to it once the teleport ends in eating. If no
    // destination is found, it is popped again and a burst shows the refusal.
    m_states.pushState(m_states.getCurrentStateName());
    const bool started = startTeleport();
    if (!started) {
        m_states.popState();
        emitParticle(m_burstEffect, 1.0f);
    }
    return started;
}

void ASheep::unpet()
{
    m_owner = nullptr;
    m_cooldown = 0.5f;
    emitParticle(m_burstEffect, 1.0f);
    // Clearing the return stack keeps a saved pet state from resuming after the owner is gone.
    m_states.clearReturnStack();
    enterRest();
}

void ASheep::restartPath()
{
    // Puffs mark the old spot. The sheep is then set down at a random point in the first node,
    // facing along the first path, and puffs again there.
    const ANamedPathGroup* group = m_pathCursor.m_path;
    puffs(behind(), m_position.z, m_baseColor);
    m_pathCursor.m_segmentIndex = 0;
    m_pathCursor.m_pointIndex = 0;
    m_pathCursor.m_finished = false;
    // The cursor is reset even without a usable group. The sheep then stays put, and the second
    // puffs appear at the same spot.
    if (group != nullptr && !group->paths.empty() && !group->paths.front().nodes.empty() && m_segment != nullptr) {
        const ANamedPath& path = group->paths.front();
        const glm::vec2 point = path.nodes.front()->randomPointInside(globalRandom());
        placeAt(point);
        const glm::vec2 along = path.toPosition - path.fromPosition;
        m_heading = std::atan2(along.y, along.x);
    }
    puffs(behind(), m_position.z, m_baseColor);
    clearHerd();
    m_target = flat(m_position);
}

void ASheep::enterBloatJump()
{
    m_states.pushState(SheepState::kBloatJump);
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
}

void ASheep::endBloatJump()
{
    m_states.popState();
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
}

bool ASheep::checkThreat(float dt)
{
    // The threat test runs every 0.25 s. A flee starts only when fleeFromThreat succeeds and
    // leaves a non-empty path, whose first node centre becomes the target.
    m_threatTimer -= dt;
    if (m_threatTimer > 0.0f)
        return false;
    m_threatTimer = kThreatInterval;
    if (!fleeFromThreat(m_fleePath, m_fleeIndex) || m_fleePath.empty())
        return false;
    m_fleeIndex = 0;
    m_target = m_fleePath.front()->m_centre;
    m_repick = false;
    return true;
}

void ASheep::placeAt(glm::vec2 point)
{
    // The point takes the ground height, or 0 without a segment, and the sheep is refiled.
    const float height = m_segment != nullptr ? m_segment->getGroundHeight(point) : 0.0f;
    m_position = {point.x, point.y, height};
    updateBounds();
    refile();
}

// [SECTION] States

void ASheep::pickWanderPoint()
{
    // The herd is the sheep of this type within 1000 units. Their mean position is the centre of a
    // circle that grows with the herd.
    m_repick = false;
    if (m_segment == nullptr)
        return;
    m_found.clear();
    m_segment->getObjectsOfType(flat(m_position), kWanderHerdRadius, kTypeId, m_found);
    glm::vec2 mean{0.0f};
    for (const AGameObject* member : m_found)
        mean += flat(member->m_position);
    const size_t n = m_found.size();
    if (n > 0)
        mean /= static_cast<float>(n);
    // Four herd members give a radius of sqrt(4 x 900) + 300 = 360. With none, a random point in a
    // passable neighbouring cell is used instead.
    const float radius = std::sqrt(static_cast<float>(n) * 900.0f) + 300.0f;
    // Up to 32 candidates are tried, stopping at the first without scenery within 1.5 body radii.
    // If all fail, the last candidate stands.
    for (int32_t i = 0; i < kWanderTries; ++i) {
        if (n == 0) {
            const AVoronoiCell* cell = m_segment->m_voronoiGraph.findNearestCell(flat(m_position));
            const AVoronoiCell* next = cell != nullptr ? cell->randomPassableNeighbour() : nullptr;
            if (next != nullptr)
                m_target = next->randomPointInside(globalRandom());
        } else {
            m_target = mean + randomPointInCircle(radius);
        }
        if (!m_segment->hasSceneryInRadius(m_target, 1.5f * m_body.radius))
            break;
    }
}

void ASheep::stateRest(float dt)
{
    // A threat interrupts rest before anything else, and fleeing is pushed over rest.
    if (checkThreat(dt)) {
        enterFlee();
        return;
    }
    m_grassTimer -= dt;
    if (m_grassTimer <= 0.0f) {
        m_grassTimer = randomFloatRange(5.0f, 8.0f);
        // goForGrass may switch state to walking or teleporting, and then this rest update stops.
        goForGrass();
        if (!m_states.isInState(SheepState::kRest))
            return;
    }
    if (m_cooldown > 0.0f)
        m_cooldown = maxZero(m_cooldown - dt);
    m_stateTime2 -= dt;
    if (m_stateTime2 <= 0.0f) {
        // When the wander timer runs out, a target 300 or more units away is kept until the timer
        // is 12 s overdue. At -5 the sheep keeps going; at -12.5 it repicks.
        const bool farTarget = glm::length(m_target - flat(m_position)) >= kWanderFar;
        if (!(farTarget && m_stateTime2 >= -12.0f)) {
            m_repick = true;
            m_stateTime2 = randomFloatRange(3.0f, 6.0f);
        }
    }
    if (m_repick)
        pickWanderPoint();
    m_stateTime -= dt;
    if (m_stateTime <= 0.0f) {
        // With percent draw p, p of 90 or more strolls at 0.2–0.4 of walking speed for 1–2 s, and
        // 70 to 89 strolls at 0.1–0.3 for 1–3 s. Lower draws stop for 2–4 s only when the neck is
        // nearly straight; otherwise the roll comes again after 0.1 s.
        const int32_t p = static_cast<int32_t>(randomPercent());
        if (p >= 90) {
            m_maxSpeed = randomFloatRange(0.2f, 0.4f) * kWalkSpeed;
            m_stateTime = randomFloatRange(1.0f, 2.0f);
        } else if (p >= 70) {
            m_maxSpeed = randomFloatRange(0.1f, 0.3f) * kWalkSpeed;
            m_stateTime = randomFloatRange(1.0f, 3.0f);
        } else if (m_neckBend > -0.05f && m_neckBend < 0.05f) {
            m_maxSpeed = 0.0f;
            m_stateTime = randomFloatRange(2.0f, 4.0f);
        } else {
            m_stateTime = 0.1f;
        }
    }
    if (m_maxSpeed < 0.01f)
        m_neckBend = easeKeep(m_neckBend, std::sin(0.2f * m_stateTime) * 0.01f, kNodKeep, dt);
    herdSteer(dt, 19.0f, SheepHerd::kGraze);
}

void ASheep::stateWalkGrass(float dt)
{
    // An owned sheep ignores threats while walking to grass.
    if (m_owner == nullptr && checkThreat(dt)) {
        enterFlee();
        return;
    }
    const float d = glm::length(m_target - flat(m_position));
    if (d < 20.0f) {
        enterEat();
        return;
    }
    // Every 2 s the grass ahead is looked up again. If none remains, the sheep teleports or,
    // failing that, rests.
    m_stateTime2 += dt;
    if (m_stateTime2 > 2.0f) {
        m_stateTime2 = 0.0f;
        AGameObject* grass = findGrassAhead();
        if (grass == nullptr) {
            if (!startTeleport())
                enterRest();
            return;
        }
        m_target = flat(grass->m_position);
    }
    if (d < 15.0f) {
        m_maxSpeed = 0.2f * kWalkSpeed;
    } else {
        // The speed is rerolled every 1 to 4 s. An owned sheep hurries at 1.2–1.5 times walking
        // speed, and a free one ambles at 0.2–0.5.
        m_stateTime -= dt;
        if (m_stateTime <= 0.0f) {
            m_stateTime = randomFloatRange(1.0f, 4.0f);
            m_maxSpeed = (m_owner != nullptr ? randomFloatRange(1.2f, 1.5f) : randomFloatRange(0.2f, 0.5f)) * kWalkSpeed;
        }
    }
    float seek = 19.0f;
    // Within 40 units the grass timer, 10 s from goForGrass, counts down and the seek length grows
    // to 40. A sheep still short of its grass when it expires teleports or rests.
    if (d < 40.0f) {
        m_grassTimer -= dt;
        if (m_grassTimer > 0.0f) {
            seek = 40.0f;
        } else {
            m_grassTimer = 0.0f;
            if (!startTeleport())
                enterRest();
            return;
        }
    }
    herdSteer(dt, seek, SheepHerd::kGraze);
}

void ASheep::stateEat(float dt)
{
    if (m_cooldown > 0.0f)
        m_cooldown = maxZero(m_cooldown - dt);
    // The neck straightens, keeping 0.9 of its bend per 1/60 s.
    m_neckBend *= factorOverStep(kNodKeep, dt);
    m_maxSpeed = 0.0f;
    m_mainCursor.advance(dt);
    const int32_t frame = m_mainCursor.frame;
    // The eat sound plays once, when the cursor first reaches frame 5, not on every update spent
    // on that frame.
    if (frame == 5 && m_lastEatFrame != 5)
        playSoundAt("sheep_eat", 0.2f, flat(m_position), m_position.z, true);
    m_lastEatFrame = frame;
    const int32_t frames = m_eatAnimation.group != nullptr ? m_eatAnimation.group->getFrameCount() : 0;
    // m_repick marks that this bite has been taken. The first pass eats at the last frame, and the
    // next wrap to frame 0 ends eating.
    if (!m_repick) {
        if (frames == 0 || frame == frames - 1) {
            if (m_segment != nullptr) {
                const glm::vec2 ahead =
                    flat(m_position) + 10.0f * glm::vec2(std::cos(m_heading), std::sin(m_heading));
                m_found.clear();
                m_segment->getObjectsOfType(ahead, 40.0f * m_scale, kTypeIdGrass, m_found);
                // Each grass found within 40 x scale of a point 10 units ahead is flagged as eaten
                // if it is a plant, then told it was destroyed by this sheep.
                for (AGameObject* grass : m_found) {
                    if (auto* plant = dynamic_cast<APlant*>(grass))
                        plant->m_fade.flags |= kPlantFlagEaten;
                    m_segment->setMessageSender(this);
                    grass->onMessage(AvatarCode::kDestroyed);
                }
                m_found.clear();
            }
            m_repick = true;
        }
    } else if (frame == 0 || frames == 0) {
        // With no frames at all, eating ends at once.
        afterEat();
    }
}

void ASheep::stateFlee(float dt)
{
    // Flight speed is rerolled to 1.25–2 times walking speed every 0.1 to 1 s.
    m_stateTime -= dt;
    if (m_stateTime <= 0.0f) {
        m_stateTime = randomFloatRange(0.1f, 1.0f);
        m_maxSpeed = randomFloatRange(1.25f, 2.0f) * kWalkSpeed;
    }
    m_stateTime2 += dt;
    bool done = m_stateTime2 > kFleeTime;
    // Coming within 400 units of the current node moves on to the next. Running past the last node
    // or beyond 16 s ends the flight.
    if (!done && glm::length(m_target - flat(m_position)) < kFleeNear) {
        ++m_fleeIndex;
        if (m_fleeIndex >= 0 && static_cast<size_t>(m_fleeIndex) < m_fleePath.size())
            m_target = m_fleePath[static_cast<size_t>(m_fleeIndex)]->m_centre;
        else
            done = true;
    }
    herdSteer(dt, 8.5f, SheepHerd::kTravel);
    // The pop happens only if the sheep is still fleeing. The threat check then waits 0.5 s before
    // it runs again.
    if (done && m_states.isInState(SheepState::kFlee)) {
        m_stateTime = 0.0f;
        m_stateTime2 = 0.0f;
        m_threatTimer = 0.5f;
        m_states.popState();
    }
}

void ASheep::statePetGreet(float dt)
{
    if (m_owner != nullptr) {
        // The heading turns by a share of the remaining angle each step. The neck bend eases
        // toward 2 x the angle left, so 0.3 rad left gives a goal of 0.6.
        const float e = wrapAngleOnce(m_greetFacing - m_heading);
        m_heading = wrapAngleOnce(m_heading + shareOverStep(kGreetTurn, dt) * e);
        m_neckBend = easeKeep(m_neckBend, kGreetNeckGain * e, kNodKeep, dt);
    }
    if (m_cooldown > 0.0f)
        m_cooldown = maxZero(m_cooldown - dt);
    m_mainCursor.advance(dt);
    m_stateTime += dt;
    // The greeting ends once 0.5 s have passed and the eat animation has wrapped back to frame 0.
    if (m_stateTime > 0.5f && m_mainCursor.frame == 0) {
        if (m_owner != nullptr) {
            switchAnimation(&m_trotAnimation);
            m_mainCursor.start(m_trotAnimation.group);
            m_states.setCurrentState(SheepState::kPet);
            m_stateTime = 0.0f;
            m_stateTime2 = 0.0f;
            m_maxSpeed = 0.0f;
            m_speedFactor = randomFloatRange(0.9f, 1.1f);
            const glm::vec2 away = flat(m_position) - flat(m_owner->m_position);
            // The orbit angle starts from the owner-to-sheep direction, with a radius of 80 to 150
            // chosen for this pet.
            m_orbitAngle = std::atan2(away.y, away.x);
            m_orbitRadius = randomFloatRange(80.0f, 150.0f);
            if (m_segment != nullptr)
                m_segment->setMessageSender(this);
            // The owner is told, with the sheep as sender, that the greeting is over.
            m_owner->onMessage(AvatarCode::kStandUp);
        } else {
            m_maxSpeed = 0.0f;
            enterRest();
        }
    }
}

void ASheep::statePet(float dt)
{
    if (m_owner == nullptr) {
        enterRest();
        return;
    }
    m_stateTime += dt;
    const glm::vec2 owner = flat(m_owner->m_position);
    // Beyond 300 units the sheep heads straight for its owner. Nearer, it aims at a point 36
    // degrees further round the owner.
    const float h = glm::length(owner - flat(m_position));
    if (h > 300.0f) {
        m_target = owner;
    } else {
        const glm::vec2 away = flat(m_position) - owner;
        // The orbit radius swings ±80 with sin(10 t). A radius of 100 ranges from 20 to 180.
        m_orbitAngle = std::atan2(away.y, away.x) + kPi / 5.0f;
        m_target = owner + glm::vec2(std::cos(m_orbitAngle), std::sin(m_orbitAngle)) *
            (80.0f * std::sin(10.0f * m_stateTime) + m_orbitRadius);
    }
    // A fully bloated sheep that is moving slowly only hurries once its owner is more than 700
    // units away, instead of 300.
    const float catchUp = m_bloating && bloatOnLastFrame() && m_maxSpeed < 0.75f * kWalkSpeed ? 700.0f : 300.0f;
    if (h > catchUp) {
        // Catch-up speed is 2.25 times walking speed beyond 1000 units, 1.65 beyond 500, and
        // otherwise 1.4, times a speed factor redrawn every 0.5 to 1.5 s.
        m_maxSpeed = m_speedFactor * (h > 1000.0f ? 2.25f * kWalkSpeed : h > 500.0f ? 1.65f * kWalkSpeed
                                                                                    : 1.4f * kWalkSpeed);
        m_stateTime2 = maxZero(m_stateTime2 - dt);
        if (m_stateTime2 <= 0.0f) {
            m_speedFactor = randomFloatRange(0.8f, 1.2f);
            m_stateTime2 = randomFloatRange(0.5f, 1.5f);
        }
    } else {
        m_stateTime2 = maxZero(m_stateTime2 - dt);
        // Near the owner, every 2 to 3.5 s the sheep either strolls at 0.3–0.6 of walking speed or
        // stands still.
        if (m_stateTime2 <= 0.0f) {
            m_speedFactor = randomFloatRange(0.9f, 1.1f);
            m_stateTime2 = randomFloatRange(2.0f, 3.5f);
            m_maxSpeed = randomPercent() >= 40.0f ? randomFloatRange(0.3f, 0.6f) * kWalkSpeed : 0.0f;
        }
    }
    const float dz = m_position.z - m_owner->m_position.z;
    // The pet is lost beyond 3000 units or 130 units of height difference. The owner is told with
    // kLeave, and the sheep returns to its path if it has one, otherwise to rest.
    if (h > kPetLost || dz > kPetLostHeight || dz < -kPetLostHeight) {
        AGameObject* lost = m_owner;
        if (m_segment != nullptr)
            m_segment->setMessageSender(this);
        // m_owner is cleared before the message is sent, so the pet has already ended by the time
        // the owner handles kLeave.
        m_owner = nullptr;
        lost->onMessage(AvatarCode::kLeave);
        if (m_pathCursor.m_path != nullptr) {
            m_states.setCurrentState(SheepState::kFollowPath);
            restartPath();
        } else {
            enterRest();
        }
    }
    herdSteer(dt, 20.0f, SheepHerd::kClose);
}

void ASheep::stateBloatJump(float dt)
{
    // The sheep holds still as a platform. It only keeps steering while leftover speed carries it.
    m_maxSpeed = 0.0f;
    if (m_speed > 0.0f)
        herdSteer(dt, 30.0f, SheepHerd::kClose);
    m_bloating = true;
    // Pinning m_bloatTime at 10 keeps updateBloat's 24 s hold from expiring during the jump, and
    // leaves at least 14 s more out of water before bloating stops.
    m_bloatTime = 10.0f;
    m_neckBend *= factorOverStep(kNodKeep, dt);
}

void ASheep::stateFollowPath(float dt)
{
    // Path speed is rerolled every 1 to 3 s to 0.9–1.1 times walking speed, scaled by the sheep's
    // own factor.
    m_stateTime -= dt;
    if (m_stateTime <= 0.0f) {
        m_stateTime = randomFloatRange(1.0f, 3.0f);
        m_maxSpeed = randomFloatRange(0.9f, 1.1f) * kWalkSpeed * m_speedFactor;
    }
    m_stateTime2 -= dt;
    if (m_stateTime2 <= 0.0f) {
        m_stateTime2 = randomFloatRange(0.3f, 0.35f);
        // A candidate is a random point within 0.4 of the current node's radius around the
        // cursor's point. It fails only when the cursor has no current point.
        auto candidate = [this](glm::vec2& out) {
            const glm::vec2* point = m_pathCursor.getCurrentPoint();
            if (point == nullptr)
                return false;
            float radius = 0.0f;
            const ANamedPathGroup* group = m_pathCursor.m_path;
            if (m_pathCursor.m_segmentIndex < group->paths.size()) {
                const ANamedPath& path = group->paths[m_pathCursor.m_segmentIndex];
                if (m_pathCursor.m_pointIndex >= 0 && static_cast<size_t>(m_pathCursor.m_pointIndex) < path.nodes.size())
                    radius = path.nodes[static_cast<size_t>(m_pathCursor.m_pointIndex)]->m_radius;
            }
            const float angle = randomAngle();
            out = *point + glm::vec2(std::cos(angle), std::sin(angle)) * (0.4f * radius);
            return true;
        };
        const float d = glm::length(m_target - flat(m_position));
        // Within 600 units the cursor moves on, and a finished path restarts from its first node.
        if (d < kPathNear) {
            m_pathCursor.advance();
            if (m_pathCursor.m_finished) {
                restartPath();
                m_stateTime2 = 0.1f;
            }
            candidate(m_target);
        } else if (!m_pathCursor.m_finished) {
            // Farther away, the next node is tried as a shortcut. It replaces the target only if
            // it lies nearer than the target; otherwise the cursor steps back.
            m_pathCursor.advance();
            glm::vec2 next{0.0f};
            if (candidate(next) && glm::length(next - flat(m_position)) < d)
                m_target = next;
            else
                m_pathCursor.stepBack();
        }
    }
    herdSteer(dt, 8.5f, SheepHerd::kTravel);
}

void ASheep::stateSheepDie(float dt)
{
    // The sheep lingers 0.4 s in the die state before it is replaced.
    m_stateTime += dt;
    if (m_stateTime <= kDieTime)
        return;
    if (m_segment != nullptr) {
        // A percent draw of at most 0.7 leaves a pyramid, and any higher draw a fern-like plant.
        const char* name = randomPercent() > kPyramidChance ? "ormbunke1" : "pyramid1";
        AObjectDescManager* registry = AObjectDescManager::instance();
        const AGameObjectDesc* desc = registry != nullptr ? registry->getObjectDesc(name) : nullptr;
        AGameObject* made =
            desc != nullptr ? registry->createGameObject(desc, flat(m_position), m_segment, std::string()) : nullptr;
        if (made != nullptr) {
            // A pyramid is added as a dynamic object and anything else as static. Either way it is
            // told to appear, with the sheep as sender.
            if (made->m_typeId == kTypeIdPyramid)
                m_segment->addDynamicObject(made, true);
            else
                m_segment->addStaticObject(made, false);
            m_segment->setMessageSender(this);
            made->onMessage(AvatarCode::kAppear);
        }
    }
    m_flags |= kObjectFlagHidden;
    m_states.setCurrentState(CreatureState::kDead);
}

// [SECTION] Teleport

bool ASheep::isTeleporting() const
{
    return m_states.isInState(SheepState::kPort);
}

void ASheep::cancelTeleport()
{
    // A sheep that is not teleporting is left as it is. A teleporting one stops swirling and goes
    // to eat where it stands.
    if (!isTeleporting())
        return;
    m_stateTime = 0.0f;
    m_stateTime2 = 2.0f;
    m_cooldown = 0.0f;
    enterEat();
}

bool ASheep::startTeleport()
{
    if (m_segment == nullptr)
        return false;
    const glm::vec2 own = flat(m_position);
    // Grass 1000 to 8000 units away is tried first, then 800 to 16000. Without grass in either
    // band, the teleport does not start and the state is unchanged.
    AGameObject* grass = m_segment->pickRandomObjectNear(own, kPortNearMin, kPortNearMax, kTypeIdGrass);
    if (grass == nullptr)
        grass = m_segment->pickRandomObjectNear(own, kPortFarMin, kPortFarMax, kTypeIdGrass);
    if (grass == nullptr)
        return false;
    m_target = flat(grass->m_position);
    m_states.setCurrentState(SheepState::kPort);
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    m_threatTimer = kThreatInterval;
    m_repick = false;
    m_grassTimer = 10.0f;
    m_cooldown = 0.5f;
    m_swirlShare = 0.0f;
    clearHerd();
    useTrotAnimation();
    playSoundAt("sheep_teleport", 0.3f, own, m_position.z, true);
    puffs(behind(), m_position.z, m_baseColor);
    designEvent("port", "start");
    return true;
}

void ASheep::statePort(float dt)
{
    m_stateTime += dt;
    const float t = m_stateTime;
    // Swirl particles per 1/60 s ramp from 1 to 2 to 3 and back to 2 and 1 across the first 3 s.
    // The fractions carry over so the rate holds at any dt.
    if (t < kPortEnd) {
        int32_t perStep = 1;
        if (t > 1.0f && t <= 1.5f)
            perStep = 2;
        else if (t > 1.5f && t < 2.25f)
            perStep = 3;
        else if (t >= 2.25f && t < 2.5f)
            perStep = 2;
        m_swirlShare += amountOverStep(static_cast<float>(perStep), dt);
        // The small epsilon lets a sum that should be whole but lands just below it still count.
        const int32_t count = static_cast<int32_t>(m_swirlShare + 1e-4f);
        m_swirlShare = std::max(m_swirlShare - static_cast<float>(count), 0.0f);
        for (int32_t i = 0; i < count; ++i)
            swirl(behind() + randomPointInCircle(kSwirlRadius), m_position.z, m_baseColor);
        // From 1.8 to 2 s, swirls also appear behind the destination, foreshadowing the arrival.
        if (t > 1.8f && t < kPortJump) {
            for (int32_t i = 0; i < count; ++i)
                swirl(behindOf(m_target) + randomPointInCircle(kSwirlRadius), m_position.z, m_baseColor);
        }
    }
    // m_stateTime2 is 0 until the jump and then 1, so the jump happens once.
    if (t > kPortJump && m_stateTime2 == 0.0f)
        teleportJump();
    // After 3 s the teleport ends in eating at the destination, with a short cooldown before
    // another teleport.
    if (m_stateTime > kPortEnd && m_stateTime2 < 1.5f) {
        m_stateTime = 0.0f;
        m_stateTime2 = 2.0f;
        m_cooldown = 0.5f;
        enterEat();
    }
    m_neckBend = easeKeep(m_neckBend, std::sin(2.0f * t) * 0.01f, kNodKeep, dt);
}

void ASheep::teleportJump()
{
    // Setting the flag comes first, so even without a segment the jump is not retried.
    m_stateTime2 = 1.0f;
    if (m_segment == nullptr)
        return;
    // The carry circle and the flash centre on the point behind the sheep's old spot, taken before
    // it moves.
    const glm::vec2 origin = behind();
    burst(origin, m_position.z + kFlashHeight, kFlashSize, m_baseColor);
    sendAround(kMessageShake, origin, kShakeRadius);

    const glm::vec2 before = flat(m_position);
    m_heading = randomAngle();
    placeAt(m_target);
    // shift is how far the sheep actually moved, ground height aside. Each carried object moves by
    // the same amount.
    const glm::vec2 shift = flat(m_position) - before;

    m_found.clear();
    // Objects within 220 units of the old spot are gathered, with kNotCarriedFlags as the query's
    // flag mask.
    m_segment->getObjectsInRadiusList(origin, kCarryRadius, kNotCarriedFlags, m_found);
    AGameObject* avatar = m_segment->m_avatar;
    bool avatarCarried = false;
    float lastHeight = 0.0f;
    for (AGameObject* object : m_found) {
        if (object == this || !isCarriedType(object->m_typeId))
            continue;
        // Another sheep is carried only while it is bloating, as when the avatar rides it.
        if (object->m_typeId == kTypeId) {
            const auto* sheep = dynamic_cast<const ASheep*>(object);
            if (sheep == nullptr || !sheep->m_bloating)
                continue;
        }
        const glm::vec3 from = object->m_position;
        glm::vec2 to = flat(from) + shift;
        // The avatar lands beside the sheep only if the ground there is within 90 units of the
        // sheep's new height. Otherwise it lands on the sheep's own spot.
        if (object == avatar) {
            AWorldSegment* own = object->m_segment != nullptr ? object->m_segment : m_segment;
            const float ground = own->getGroundHeight(to);
            if (ground - m_position.z > kAvatarLandingStep || ground - m_position.z < -kAvatarLandingStep)
                to = flat(m_position);
        }
        object->moveTo(to.x, to.y);
        const glm::vec3 now = object->m_position;
        lastHeight = now.z;
        const float size = kObjectFlashSize * object->m_body.radius;
        const Color color = object->getLastColor();
        // Four flash pairs mark each carried object's old and new spots, sized at three times its
        // radius and tinted in its colour.
        for (int32_t i = 0; i < kObjectFlashPairs; ++i) {
            burst(flat(from), object->getHeight() + from.z + kObjectFlashLift, size, color);
            burst(flat(now), object->getHeight() + now.z + kObjectFlashLift, size, color);
        }
        if (object == avatar) {
            avatarCarried = true;
        } else if (object->m_classId == kClassIdCPObject) {
            // Both map marker kinds follow a carried object of this class from its old spot to its
            // new one.
            m_segment->moveMapMarker(flat(from), flat(now), kMarkerKindA);
            m_segment->moveMapMarker(flat(from), flat(now), kMarkerKindB);
        }
    }
    m_found.clear();
    // After carrying the avatar, the camera snaps to it and the avatar gets a teleport message
    // from this sheep.
    if (avatarCarried) {
        SceneEffects::snapCameraToAvatar();
        m_segment->setMessageSender(this);
        avatar->onMessage(AvatarCode::kTeleport);
    }
    // The end sound plays at the height of the last carried object, or at 0 when nothing was
    // carried.
    playSoundAt("sheep_teleport_end", 1.0f, flat(m_position), lastHeight, true);
    // The destination gets the same flash and plant shake as the origin did.
    burst(behind(), m_position.z + kFlashHeight, kFlashSize, m_baseColor);
    sendAround(kMessageShake, flat(m_position), kShakeRadius);
}
