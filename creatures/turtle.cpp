// ATurtle and its shell (see turtle.h): the program's one attack, set-up and record,
// the shell, the turn step and the gait, plants, the attack and the states.
#include "creatures/turtle.h"

#include "core/geometry_2d.h"
#include "core/key_value_map.h"
#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "objects/avatar.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "objects/voronoi_graph.h"
#include "render/animation_group.h"
#include "render/image_animation.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "scenery/death_hole.h"
#include "scenery/static_object.h"
#include "segment/named_path.h"
#include "segment/water_area.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>

namespace {


// The scale falls in [0.95, 1.25): a random 0.5 gives 0.95 + 0.3 × 0.5 = 1.1. setup multiplies the
// body radius, mass and bounds radius by it once, and init also uses it for the water depth and
// the shell.
constexpr float kScaleBase = 0.95f;             // scale: base + spread x [0, 1)
constexpr float kScaleSpread = 0.3f;
constexpr float kStepHeight = 150.0f;
// init makes both the water depth offset and its first target 50 × scale, for example 55 at scale
// 1.1.
constexpr float kWaterDepthPerScale = 50.0f;
constexpr float kCollisionDrag = 0.002f;
constexpr int32_t kBendSegments = 16;
// The shell's centre lies this far behind the turtle along its heading. It is also the radius of
// the flatten message sent around the shell.
constexpr float kShellBack = 100.0f;            // x scale: the shell behind the turtle
constexpr float kShellRadius = 100.0f;          // x scale
constexpr float kShellSpring = 100000.0f;
// The shell is kept when faded and is never written to a record.
constexpr uint32_t kShellFlags = kObjectFlagKeepWhenFaded | kObjectFlagNotSaved;
// Opaque black is the base colour of a turtle that has no colour table.
constexpr Color kNoTableColor{0, 0, 0, 255};

// Both the top speed and the stride length come from this: at scale 1.1 both are 220.
constexpr float kGaitSpeed = 200.0f;            // x scale: speed and stride
constexpr float kDeepPreySpeed = 2.5f;          // in deep water with a prey
constexpr float kFootfallSlow = 0.51f;          // on the footfall frames
constexpr float kPushDeep = 1.25f;              // on the pushing frames, in deep water
constexpr float kPushLand = 0.01f;              // ... and on land
constexpr float kDepthLow = 30.0f;              // x scale
// The depth target switches between 30 and 55 × scale as the walk frame changes, so the body rises
// and sinks with the gait.
constexpr float kDepthHigh = 55.0f;             // x scale, on frames 6-8 and 18-20
constexpr float kDepthShare = 0.07f;            // of the way per 1/60 s
constexpr float kRippleAheadMin = 46.0f;
constexpr float kRippleAheadMax = 56.0f;
constexpr float kRippleSide = 20.0f;

// The turn speed gains this much each 1/60 s while the heading error is beyond twice this step. It
// is capped at the limit below: 2.5 rad/s in deep water, 1.75 on land.
constexpr float kTurnStepDeep = 0.2f;           // radians per second gained per 1/60 s
constexpr float kTurnLimitDeep = 2.5f;
constexpr float kTurnStepLand = 0.1f;
constexpr float kTurnLimitLand = 1.75f;
constexpr float kTurnKeep = 0.95f;              // turn speed kept per 1/60 s when facing
constexpr float kTurnPushKeep = 0.99f;          // ... on the pushing frames
constexpr float kTurnFootfall = 0.51f;
constexpr float kTurnPush = 0.05f;
constexpr float kNeckShare = 1.3f;
constexpr float kNeckRate = 0.13f;
// On land, a walking turtle stops and turns in place when its heading is off by more than this
// (22.5 degrees).
constexpr float kTurnOff = 0.3926991f;          // pi / 8

// When the seek target is closer than this, the walk advances the path cursor and picks a new
// target.
constexpr float kWanderNear = 300.0f;
constexpr float kWanderLength = 1000.0f;
constexpr float kWanderMin = 500.0f;
constexpr float kWanderMax = 800.0f;

// The strike flattens every object within this radius of the attack point.
constexpr float kStrikeRadius = 450.0f;
constexpr float kStrikeChance = 60.0f;          // percent per frame
// The hole's catch rectangle is 8192 units on a side, centred on the attack point.
constexpr float kHoleSquare = 4096.0f;          // half size of the hole's catch square
constexpr float kHoleSize = 300.0f;
constexpr float kHoleTime = 2.0f;

// growPlants indexes this with pick - 1, so a pick of 1 takes the first name.
constexpr std::array<const char*, 4> kPlants = {"treecone", "bushscatter_blue", "bushround_pink", "ormbunke1"};

// The program's one attack.
std::mutex g_attackMutex;
// This is guarded by g_attackMutex. Between a successful tryClaim and release, no other turtle can
// start an attack.
bool g_attackHeld = false;

glm::vec2 flat(const glm::vec3& p)
{
    return {p.x, p.y};
}

glm::vec2 direction(float angle)
{
    return {std::cos(angle), std::sin(angle)};
}

// Callers test footfall frames first, so a frame that is both a footfall and a push frame is
// treated as a footfall.
bool isPushFrame(int32_t frame)
{
    return (frame >= 8 && frame <= 12) || (frame >= 20 && frame <= 24);
}

bool isFootfallFrame(int32_t frame)
{
    return frame == kTurtleFootfallA || frame == kTurtleFootfallB;
}

} // namespace

// [SECTION] The attack

bool TurtleAttack::tryClaim()
{
    // The test and the set happen under one lock, so two turtles calling at once can never both
    // get true.
    const std::lock_guard<std::mutex> lock(g_attackMutex);
    if (g_attackHeld)
        return false;
    g_attackHeld = true;
    return true;
}

void TurtleAttack::release()
{
    const std::lock_guard<std::mutex> lock(g_attackMutex);
    g_attackHeld = false;
}

bool TurtleAttack::isHeld()
{
    // The result is only a snapshot: another turtle may claim or release the attack right after
    // the lock is dropped.
    const std::lock_guard<std::mutex> lock(g_attackMutex);
    return g_attackHeld;
}

// [SECTION] Shell

void ATurtleProxy::onMessage(int32_t code)
{
    // removeShell clears m_turtle, so a shell that outlives its turtle ignores its messages.
    if (m_turtle != nullptr)
        m_turtle->onMessage(code);
}

// [SECTION] Construction

ATurtle::ATurtle()
{
    // The base-class pointers point into this object's own members. The destructor nulls them
    // before those members go.
    m_stateMachine = &m_states;
    m_cursor = &m_cursorStore;
    m_steering = &m_seek;
    m_found.reserve(64);
    m_wanderPath.reserve(kAnimalFleeMaxCells + 1);
}

ATurtle::~ATurtle()
{
    // A turtle that still has a death hole also holds the program's attack. Releasing it here lets
    // other turtles attack again.
    if (m_deathHole != nullptr) {
        m_deathHole = nullptr;
        TurtleAttack::release();
    }
    releaseLooks();
    // The shell is unlinked from the segment and its reference dropped before the pointers are
    // cleared.
    removeShell();
    m_stateMachine = nullptr;
    m_cursor = nullptr;
    m_steering = nullptr;
}

void ATurtle::releaseLooks()
{
    m_animation = nullptr;
    m_cursorStore.animation = nullptr;
    m_walkAnimation.release();
    // The burst effect is a counted reference from the resource manager, given back once here.
    if (m_burstEffect != nullptr)
        m_burstEffect->release();
    m_burstEffect = nullptr;
}

void ATurtle::removeShell()
{
    if (m_shell == nullptr)
        return;
    // The back-pointer is cleared first, so no message sent to the shell during its removal
    // reaches this turtle.
    m_shell->m_turtle = nullptr;
    m_shell->m_flags |= kObjectFlagHidden;
    if (m_shell->m_segment != nullptr)
        m_shell->m_segment->removeStaticObject(m_shell);
    // The shell is deleted only when release() returns true. The retain in init is the turtle's
    // own reference.
    if (m_shell->release())
        delete m_shell;
    m_shell = nullptr;
}

void ATurtle::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    // The scale is applied to the body only here, not in init. init can therefore rerun, from
    // deserialize for example, without compounding it.
    AAnimal::setup(desc, position, segment);
    m_typeId = kTypeId;
    choosePalette(desc);
    m_scale = kScaleBase + kScaleSpread * randomFloat01();
    m_body.radius *= m_scale;
    m_body.mass *= m_scale;
    m_aabbRadius *= m_scale;
    updateBounds();
    m_heading = randomAngle();
    init();
}

// init can be called again: it releases the old looks and removes the old shell before making new
// ones.
void ATurtle::init()
{
    m_typeId = kTypeId;
    releaseLooks();
    m_walkAnimation.load(kTurtleWalkGroup);
    m_stepHeight = kStepHeight;
    m_waterDepthOffset = kWaterDepthPerScale * m_scale;
    m_depthTarget = m_waterDepthOffset;
    updateGroundHeight(0.0f);
    m_collisionDrag = kCollisionDrag;
    m_bendSegments = kBendSegments;

    // The shell.
    removeShell();
    // The turtle owns one counted reference to the new shell. The shell is a static object with a
    // movable body of radius 100 × scale.
    m_shell = new ATurtleProxy();
    m_shell->retain();
    m_shell->m_classId = ATurtleProxy::kClassId;
    m_shell->m_typeId = ATurtleProxy::kTypeId;
    m_shell->m_agot = kAgotStatic;
    m_shell->m_flags |= kShellFlags;
    m_shell->m_aabbRadius = 1.0f;
    m_shell->m_body = m_body;
    m_shell->m_body.kind = kMovable;
    m_shell->m_body.radius = kShellRadius * m_scale;
    m_shell->m_body.spring = kShellSpring;
    m_shell->m_turtle = this;
    m_shell->m_position = m_position;
    m_shell->updateBounds();
    // The shell joins the turtle's segment only when the turtle has one. updateShell then moves it
    // behind the turtle.
    if (m_segment != nullptr)
        m_segment->addStaticObject(m_shell, false);
    updateShell();

    m_states.addState(TurtleState::kWalk, AStateCallback::bind(this, &ATurtle::stateWalk));
    m_states.addState(TurtleState::kTurn, AStateCallback::bind(this, &ATurtle::stateTurn));
    m_states.addState(TurtleState::kAttack, AStateCallback::bind(this, &ATurtle::stateAttack));
    addSharedStates(m_states);

    m_animation = &m_walkAnimation;
    m_cursorStore = XKAnimationCursor();
    m_cursorStore.start(m_walkAnimation.group);
    m_cursor = &m_cursorStore;
    m_steering = &m_seek;
    m_avoidHold = 0.0f;
    m_seek.m_target = flat(m_position);
    m_prey = nullptr;
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        m_burstEffect = resources->getImageAnimation(kTurtleBurstEffect);
    // With no colour table the base colour is opaque black. With a table and a palette it is the
    // first palette entry. With a table but no palette it is white.
    m_baseColor = m_colorTable == nullptr ? kNoTableColor
        : m_palette != nullptr             ? Color::fromPacked(m_palette[0])
                                           : kColorWhite;
    m_killed = false;
    // enterWalk starts a one-second attack cooldown, so a freshly set-up turtle never attacks in
    // its first second.
    enterWalk();
}

void ATurtle::enterWalk()
{
    // The footfall expected next starts at A. moveWithGait alternates it between A and B.
    m_footfallFrame = kTurtleFootfallA;
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    m_attackCooldown = 1.0f;
    m_states.setCurrentState(TurtleState::kWalk);
}

void ATurtle::parseExtraArg(const XKKeyValueMap& args)
{
    // A missing or empty cv_path leaves the turtle wandering freely.
    const std::string path = args.getString("cv_path");
    if (!path.empty())
        setPath(path);
}

const AVoronoiCell* ATurtle::cursorCell() const
{
    // cursorCell returns null when there is no path group, when the segment index is past the end,
    // or when the point index is out of range.
    const ANamedPathGroup* group = m_pathCursor.m_path;
    if (group == nullptr || m_pathCursor.m_segmentIndex >= group->paths.size())
        return nullptr;
    const ANamedPath& path = group->paths[m_pathCursor.m_segmentIndex];
    if (m_pathCursor.m_pointIndex < 0 || static_cast<size_t>(m_pathCursor.m_pointIndex) >= path.nodes.size())
        return nullptr;
    return path.nodes[static_cast<size_t>(m_pathCursor.m_pointIndex)];
}

const std::string& ATurtle::pathName() const
{
    // The static empty string keeps the returned reference valid when the turtle has no path.
    static const std::string kNone;
    return m_pathCursor.m_path != nullptr ? m_pathCursor.m_path->name : kNone;
}

void ATurtle::setPath(const std::string& groupName)
{
    const ANamedPathGroup* group = m_segment != nullptr ? m_segment->findPath(groupName) : nullptr;
    // An unknown name is logged and leaves the current path cursor unchanged. An empty name fails
    // silently.
    if (group == nullptr) {
        if (!groupName.empty())
            logError("Turtle: the scene has no path named %s; the turtle wanders.\n", groupName.c_str());
        return;
    }
    m_pathCursor = AWorldPathCursor{group, 0, 0, false};
    int32_t pathIndex = 0;
    int32_t nodeIndex = 0;
    group->findNearestPath(flat(m_position), pathIndex, nodeIndex);
    // A negative path index from findNearestPath is clamped to 0. The cursor then advances twice
    // from the nearest node before the first target is picked.
    m_pathCursor.m_segmentIndex = static_cast<uint32_t>(std::max(pathIndex, 0));
    m_pathCursor.m_pointIndex = nodeIndex;
    m_pathCursor.advance();
    m_pathCursor.advance();
    chooseWanderTarget();
}

void ATurtle::chooseWanderTarget()
{
    // When following a path, the target is the cursor cell's centre, moved in a random direction
    // by a quarter of the cell's radius. If the cursor has no cell, the old target stays.
    if (m_pathCursor.m_path != nullptr) {
        if (const AVoronoiCell* cell = cursorCell())
            m_seek.m_target = cell->m_centre + direction(randomAngle()) * (0.25f * cell->m_radius);
        return;
    }
    const glm::vec2 own = flat(m_position);
    // The spawn point is mirrored through the turtle: a spawn at (0,0) and a turtle at (100,0)
    // give (200,0), so the flee path leads away from the spawn point.
    const glm::vec2 mirrored = 2.0f * own - m_spawnPoint;
    int32_t cursor = 0;
    m_wanderPath.clear();
    buildFleePath(m_wanderPath, cursor, own, mirrored, kWanderLength, true);
    // If the path is empty or ends in null, the target is a random point 500 to 800 units away in
    // a random direction.
    if (!m_wanderPath.empty() && m_wanderPath.back() != nullptr)
        m_seek.m_target = m_wanderPath.back()->m_centre;
    else
        m_seek.m_target = own + direction(randomAngle()) * randomFloatRange(kWanderMin, kWanderMax);
}

// [SECTION] Record

bool ATurtle::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // A fixed-size head is written first. The path cursor and the path's name follow it.
    if (!serializeHead(record, kTurtleRecordSize, strings))
        return false;
    AAnimalRecordWriter out(record, strings, "ATurtle");
    writePathCursor(out, kTurtlePathFields, m_pathCursor, pathName());
    return true;
}

bool ATurtle::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!deserializeHead(record, kTurtleRecordSize, strings))
        return false;
    const AAnimalRecordReader in(record, strings, "ATurtle");
    // init runs after the head is read, rebuilding the shell, the states and the looks before the
    // path is restored.
    init();
    const std::string& name = in.readName(kTurtleRecordPathName, ARecordIndexWidth::k32, false, "path name");
    // A record with no path name leaves the turtle wandering.
    if (name.empty())
        return true;
    setPath(name);
    // setPath places the cursor near the turtle. The saved indices then overwrite that placement.
    readPathCursorIndices(in, kTurtlePathFields, m_pathCursor);
    return true;
}

// [SECTION] Messages and touches

void ATurtle::onMessage(int32_t code)
{
    // Death and exposure messages are dropped before the base class sees them, so a turtle ignores
    // both.
    if (code == CreatureCode::kDie || code == CreatureCode::kExposure)
        return;
    AAnimal::onMessage(code);
    if (code != TurtleCode::kHoleEnded)
        return;
    // The hole's end releases the attack that was claimed in stateWalk.
    if (m_deathHole != nullptr) {
        m_deathHole = nullptr;
        TurtleAttack::release();
    }
    // If the prey died in the hole, a treecone is planted where it was killed.
    if (m_killed) {
        m_killed = false;
        if (m_segment != nullptr) {
            AObjectDescManager* registry = AObjectDescManager::instance();
            const AGameObjectDesc* desc = registry != nullptr ? registry->getObjectDesc("treecone") : nullptr;
            AGameObject* tree =
                desc != nullptr ? registry->createGameObject(desc, m_killPoint, m_segment, std::string()) : nullptr;
            if (tree != nullptr) {
                m_segment->addStaticObject(tree, false);
                // The sender is set just before each message here, so the tree receives kAppear
                // with this turtle as sender.
                m_segment->setMessageSender(this);
                tree->onMessage(TurtleCode::kAppear);
            }
        }
    }
    if (m_states.isInState(TurtleState::kAttack)) {
        enterWalk();
        // A still-attacking turtle goes back to walking with a shorter cooldown of 0.5 to 0.7 s.
        // Aiming the seek target at itself makes the next walk step pick a fresh target if no prey
        // is near.
        m_attackCooldown = randomFloatRange(0.5f, 0.7f);
        m_seek.m_target = flat(m_position);
    }
}

void ATurtle::spawnEffect(int32_t code)
{
    if (code == CreatureCode::kDie)
        emitParticle(m_burstEffect, 3.75f);
    else
        AAnimal::spawnEffect(code);
}

bool ATurtle::canPassSoft(AGameObject* other, float /*dt*/)
{
    // A soft object that is neither hidden nor removed is told to flatten. The turtle never passes
    // through soft objects.
    if (other != nullptr && (other->m_flags & (kObjectFlagHidden | kObjectFlagRemoved)) == 0) {
        if (m_segment != nullptr)
            m_segment->setMessageSender(this);
        other->onMessage(TurtleCode::kFlatten);
    }
    return false;
}

void ATurtle::onTouchSmallSoft(AGameObject* other, float /*dt*/)
{
    if (other == nullptr || (other->m_flags & (kObjectFlagHidden | kObjectFlagRemoved)) != 0)
        return;
    if (m_segment != nullptr)
        m_segment->setMessageSender(this);
    other->onMessage(TurtleCode::kCrushed);
}

// [SECTION] Shell, turning and the gait

void ATurtle::updateShell()
{
    if (m_shell == nullptr)
        return;
    // With heading 0, scale 1 and the turtle at (500, 200), the shell goes to (400, 200) at the
    // turtle's height.
    const glm::vec2 at = flat(m_position) - direction(m_heading) * (kShellBack * m_scale);
    m_shell->m_position = {at.x, at.y, m_position.z};
    m_shell->updateBounds();
    // The shell is refiled only while it is in a segment and not removed.
    if (m_shell->m_segment != nullptr && (m_shell->m_flags & kObjectFlagRemoved) == 0)
        m_shell->refile();
    if (m_segment != nullptr) {
        m_segment->setMessageSender(this);
        // Each call flattens whatever lies within 100 × scale of the shell.
        m_segment->sendMessageInRadius(TurtleCode::kFlatten, at, kShellBack * m_scale);
    }
}

bool ATurtle::turnStep(float dt)
{
    // With a prey, the target heading is recomputed each step, so the turn follows a moving prey.
    if (m_prey != nullptr) {
        const glm::vec2 to = flat(m_prey->m_position) - flat(m_position);
        m_targetHeading = std::atan2(to.y, to.x);
    }
    const float step = m_inDeepWater ? kTurnStepDeep : kTurnStepLand;
    const float limit = m_inDeepWater ? kTurnLimitDeep : kTurnLimitLand;
    const float d = wrapAngleOnce(m_targetHeading - m_heading);
    bool facing = false;
    // The error has a dead zone of plus or minus 2 × step, which is 0.2 rad on land. Inside it,
    // the turn speed decays and the step reports facing.
    if (d > 2.0f * step) {
        m_turnSpeed = std::min(m_turnSpeed + amountOverStep(step, dt), limit);
    } else if (d < -2.0f * step) {
        m_turnSpeed = std::max(m_turnSpeed - amountOverStep(step, dt), -limit);
    } else {
        m_turnSpeed *= factorOverStep(kTurnKeep, dt);
        facing = true;
    }
    const int32_t frame = m_cursor != nullptr ? m_cursor->frame : 0;
    float effective = m_turnSpeed;
    // On footfall frames the heading turns at 51% of the turn speed. On push frames the speed also
    // decays and only 5% of it is applied.
    if (isFootfallFrame(frame)) {
        effective = kTurnFootfall * m_turnSpeed;
    } else if (isPushFrame(frame)) {
        m_turnSpeed *= factorOverStep(kTurnPushKeep, dt);
        effective = kTurnPush * m_turnSpeed;
    }
    const float oldHeading = m_heading;
    m_heading = wrapAngleOnce(m_heading + effective * dt);
    // The neck bends toward 1.3 times the applied turn speed, clamped to plus or minus a quarter
    // turn.
    const float neckTarget = clampFloat(kNeckShare * effective, -0.5f * kPi, 0.5f * kPi);
    m_neckBend = easeAngleOverStep(neckTarget, m_neckBend, kNeckRate, dt);
    // Pivot about a point a third of the body behind the centre.
    const XKAnimationGroup* group = m_walkAnimation.group;
    const float length = group != nullptr ? (group->getAnchorY2() - group->getAnchorY()) * m_scale : 0.0f;
    // Moving the centre by (new direction minus old direction) × length/3 keeps the point length/3
    // behind it fixed. For a length of 300, that point is 100 units behind the centre.
    const glm::vec2 shift = (direction(m_heading) - direction(oldHeading)) * (length / 3.0f);
    m_position.x += shift.x;
    m_position.y += shift.y;
    // While still turning, the walk animation runs at half speed. Once facing, it is not advanced
    // here.
    if (!facing && m_cursor != nullptr)
        m_cursor->advance(dt / 2.0f);
    updateBounds();
    updateShell();
    return facing;
}

void ATurtle::turnTo(float heading)
{
    m_targetHeading = wrapAngleOnce(heading);
    m_turnSpeed = 0.0f;
    // The turn state is pushed, so stateTurn's pop returns to the state that called turnTo. The
    // turn speed starts again from zero.
    m_states.pushState(TurtleState::kTurn);
}

void ATurtle::updateDepthTarget(float dt)
{
    const int32_t frame = m_cursor != nullptr ? m_cursor->frame : 0;
    const bool high = (frame >= 6 && frame <= 8) || (frame >= 18 && frame <= 20);
    m_depthTarget = (high ? kDepthHigh : kDepthLow) * m_scale;
    // The depth offset eases toward its target by a per-step share instead of jumping.
    m_waterDepthOffset += (m_depthTarget - m_waterDepthOffset) * shareOverStep(kDepthShare, dt);
}

void ATurtle::moveWithGait(float dt)
{
    // All steering parameters are reset on every call, and deep water switches several of them.
    m_dangerLow = 0.1f;
    m_dangerHigh = 0.85f;
    m_avoidHoldDecay = 1.0f;
    m_avoidHoldTime = 1.0f;
    m_neckRate = 0.7f;
    m_neckGain = 20.0f;
    m_speedDamping = m_inDeepWater ? 0.5f : 0.01f;
    m_dangerSlowdown = 0.5f;
    m_steeringWeight = 1.0f;
    m_turnRate = m_inDeepWater ? 0.65f : 0.2f;
    m_avoidTurnBoost = 2.0f;
    m_minTurnSpeed = 0.01f;
    m_avoid.m_gain = 20.0f;

    m_maxSpeed = kGaitSpeed * m_scale;
    m_strideLength = kGaitSpeed * m_scale;
    // In deep water with a prey, the top speed is 2.5 times higher: 550 at scale 1.1.
    if (m_inDeepWater && m_prey != nullptr)
        m_maxSpeed *= kDeepPreySpeed;
    const int32_t frame = m_cursor != nullptr ? m_cursor->frame : 0;
    if (isFootfallFrame(frame)) {
        m_maxSpeed *= kFootfallSlow;
        // A stride of -1 is set on footfall and push frames instead of the scaled stride.
        m_strideLength = -1.0f;
    } else if (isPushFrame(frame)) {
        m_maxSpeed *= m_inDeepWater ? kPushDeep : kPushLand;
        m_strideLength = -1.0f;
    }
    updateDepthTarget(dt);
    // Flipping the expected footfall after it fires makes each footfall sound once, even if the
    // cursor stays on the frame, and alternates A and B.
    if (frame == m_footfallFrame) {
        AWaterArea* area =
            m_inWater && m_segment != nullptr ? findWaterArea(m_segment->m_waterAreas, flat(m_position)) : nullptr;
        if (area != nullptr) {
            const glm::vec2 along = direction(m_heading);
            const glm::vec2 side{-along.y, along.x};
            const glm::vec2 at = flat(m_position) + along * randomFloatRange(kRippleAheadMin, kRippleAheadMax) +
                side * randomFloatRange(-kRippleSide, kRippleSide);
            // The ripple spawns 46 to 56 units ahead of the turtle and up to 20 to either side.
            area->m_ripples.spawnSmallRipple(at, area->m_waterLevel - kRippleDepth);
            playSound("turtle_water");
        } else {
            playSound("turtle");
        }
        m_footfallFrame = m_footfallFrame == kTurtleFootfallA ? kTurtleFootfallB : kTurtleFootfallA;
    }
    steer(dt);
}

// [SECTION] Plants and the attack

void ATurtle::growPlants(float dt)
{
    if (m_segment == nullptr)
        return;
    // Plants grow around an active avatar only: a turtle far from it, or alone in its
    // room, never grows any.
    const AGameObject* avatar = m_segment->m_avatar;
    if (avatar == nullptr || !avatar->isActive())
        return;
    const glm::vec2 centre = flat(avatar->m_position);
    // The countdown only runs while the turtle is within kTurtlePlantDistance of the avatar.
    if (glm::length(centre - flat(m_position)) > kTurtlePlantDistance)
        return;
    m_plantTime -= dt;
    if (m_plantTime > 0.0f)
        return;
    // The next plant time is set before the ground check, so a point with no ground still costs a
    // 0.2 to 0.5 s wait.
    m_plantTime = randomFloatRange(0.2f, 0.5f);
    // Plants appear 10 to 300 units from the avatar, not from the turtle.
    const glm::vec2 at = centre + direction(randomAngle()) * randomFloatRange(10.0f, 300.0f);
    if (m_segment->getGroundPoint(at.x, at.y) == nullptr)
        return;
    const uint32_t pick = randomIntRange(1, 4);
    AObjectDescManager* registry = AObjectDescManager::instance();
    const AGameObjectDesc* desc = registry != nullptr ? registry->getObjectDesc(kPlants[pick - 1]) : nullptr;
    AGameObject* plant = desc != nullptr ? registry->createGameObject(desc, at, m_segment, std::string()) : nullptr;
    if (plant == nullptr)
        return;
    // The plant's height is the surface height at its point, then its bounds are refreshed.
    plant->m_position.z = m_segment->getSurfaceHeight(at);
    plant->updateBounds();
    m_segment->addStaticObject(plant, false);
    m_segment->setMessageSender(this);
    plant->onMessage(TurtleCode::kAppear);
}

void ATurtle::startAttack()
{
    m_states.setCurrentState(TurtleState::kAttack);
    // In deep water the turtle must turn to face its target before the strike timer runs. On land
    // it counts as aimed at once.
    m_aimed = m_inDeepWater ? 0u : 1u;
    m_targetHeading = wrapAngleOnce(m_heading + 0.2f);
    m_turnSpeed = 0.0f;
    m_struck = false;
    m_stateTime2 = 0.0f;
    if (m_prey != nullptr)
        m_attackPoint = m_prey->m_position;
    // At most one hole exists per turtle. The attack lock was already claimed by stateWalk.
    if (m_deathHole != nullptr || m_segment == nullptr)
        return;
    auto* hole = new ADeathHole();
    const glm::vec4 rect(m_attackPoint.x - kHoleSquare, m_attackPoint.y - kHoleSquare, m_attackPoint.x + kHoleSquare,
        m_attackPoint.y + kHoleSquare);
    std::vector<AGroundGrid*> grids;
    m_segment->getGroundGridsInRect(ABox{rect.x, rect.y, rect.z, rect.w}, grids);
    // m_found is cleared before and after use, so it is never left holding objects between calls.
    m_found.clear();
    m_segment->getObjectsInRect(ABox{rect.x, rect.y, rect.z, rect.w}, m_found);
    hole->setObjects(grids, m_found, rect, m_prey, this);
    m_found.clear();
    hole->startRumble(flat(m_position));
    m_deathHole = hole;
    m_segment->addLogicObject(hole);
}

void ATurtle::checkKill()
{
    // The kill needs a hole, an active prey and the prey's position inside the hole.
    if (m_deathHole == nullptr || m_prey == nullptr || !m_prey->isActive())
        return;
    if (!m_deathHole->containsPoint(flat(m_prey->m_position)))
        return;
    if (m_segment != nullptr)
        m_segment->setMessageSender(this);
    m_prey->onMessage(AvatarCode::kKilled);
    // m_killed and m_killPoint are read when the hole ends, to plant a tree there.
    m_killed = true;
    m_killPoint = flat(m_prey->m_position);
    const glm::vec3 at = m_position;
    // The position moves to the attack point only for the sound, so it plays there, and is
    // restored right after.
    m_position = m_attackPoint;
    playSound("death_hole");
    m_position = at;
}

// [SECTION] States

void ATurtle::stateWalk(float dt)
{
    // The cooldown counts down only in the walk state and never goes below zero.
    m_attackCooldown = std::max(0.0f, m_attackCooldown - dt);
    // The prey is the segment's avatar, read again each frame.
    m_prey = m_segment != nullptr ? m_segment->m_avatar : nullptr;
    checkKill();
    const bool near = m_prey != nullptr && m_prey->isActive() &&
        glm::length(flat(m_prey->m_position) - flat(m_position)) <= kTurtleFollowDistance;
    if (!near) {
        if (glm::length(m_seek.m_target - flat(m_position)) < kWanderNear) {
            m_pathCursor.advance();
            chooseWanderTarget();
        }
    } else {
        growPlants(dt);
        m_seek.m_target = flat(m_prey->m_position);
        // The claim is tested last. Because of short-circuiting, the global attack is taken only
        // when distance and cooldown already allow an attack, and startAttack always follows it.
        if (glm::length(flat(m_prey->m_position) - flat(m_position)) < kTurtleAttackDistance &&
            m_attackCooldown <= 0.0f && TurtleAttack::tryClaim()) {
            startAttack();
            return;
        }
    }
    // Only on land does the walk stop to turn in place. In deep water it steers while moving.
    if (!m_inDeepWater) {
        const glm::vec2 to = m_seek.m_target - flat(m_position);
        const float heading = std::atan2(to.y, to.x);
        if (std::fabs(wrapAngleOnce(heading - m_heading)) > kTurnOff) {
            turnTo(heading);
            return;
        }
    }
    moveWithGait(dt);
    updateShell();
}

void ATurtle::stateTurn(float dt)
{
    // Popping the turn state returns to the state that pushed it.
    if (turnStep(dt))
        m_states.popState();
    growPlants(dt);
}

void ATurtle::stateAttack(float dt)
{
    if (turnStep(dt))
        m_aimed = 1;
    if (m_inDeepWater)
        updateDepthTarget(dt);
    // Plants keep growing until the strike lands.
    if (!m_struck)
        growPlants(dt);
    if (m_aimed == 0)
        return;
    // The attack timer runs only once the turtle is aimed. The strike fires once after
    // kTurtleStrikeTime, and burst particles spawn until kTurtleHoleTime.
    m_stateTime2 += dt;
    if (m_stateTime2 > kTurtleStrikeTime && !m_struck) {
        m_struck = true;
        if (m_segment != nullptr) {
            m_segment->setMessageSender(this);
            m_segment->sendMessageInRadius(TurtleCode::kFlatten, flat(m_attackPoint), kStrikeRadius);
        }
        const glm::vec3 at = m_position;
        m_position = m_attackPoint;
        playSound("turtle_attack");
        m_position = at;
    }
    if (m_stateTime2 < kTurtleHoleTime) {
        if (randomPercent() < kStrikeChance && m_segment != nullptr && m_burstEffect != nullptr &&
            m_burstEffect->getFrameCount() > 0) {
            const glm::vec2 p = flat(m_attackPoint) + direction(randomAngle()) * randomFloatRange(10.0f, 300.0f);
            m_segment->m_particles.spawnAnimationRandomMirror(m_burstEffect, p, m_segment->getSurfaceHeight(p) + 80.0f,
                getRandomColor().packed(), randomFloatRange(0.4f, 1.2f), randomFloatRange(0.8f, 1.2f));
        }
        return;
    }
    // The hole opens once. The attack stays claimed after walking resumes, until kHoleEnded
    // arrives or the turtle is destroyed.
    if (m_deathHole != nullptr && !m_deathHole->isOpen()) {
        m_deathHole->open(flat(m_attackPoint), kHoleSize, kHoleTime, true);
        const glm::vec3 at = m_position;
        m_position = m_attackPoint;
        playSound("turtle_hole");
        m_position = at;
    }
    enterWalk();
}
