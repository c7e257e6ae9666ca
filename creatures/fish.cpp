// AFish (see fish.h): set-up and record, the swim step and schooling, the states,
// the fade and the particles.
#include "creatures/fish.h"

#include "core/color_grid.h"
#include "core/geometry_2d.h"
#include "core/key_value_map.h"
#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "objects/avatar.h"
#include "objects/game_object_desc.h"
#include "objects/voronoi_graph.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image_animation.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "scenery/static_object.h"
#include "segment/named_path.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {


// The draw is a whole percent from the room's random source, so 0.12 gives 12, below 15, and a
// scale of 0.5 to 0.6, while 0.50 gives 50 and a scale of 0.95 to 1.25.
constexpr float kSmallChance = 15;              // percent of the room's draws below which the fish is small
constexpr float kBigScaleMin = 0.95f;
constexpr float kBigScaleMax = 1.25f;
constexpr float kSmallScaleMin = 0.5f;
constexpr float kSmallScaleMax = 0.6f;
constexpr float kCollisionDrag = 0.025f;
constexpr float kStepHeight = 80.0f;
constexpr int32_t kBendSegments = 8;
constexpr float kStrideLength = 500.0f;
constexpr float kSpeedDamping = 0.2f;
constexpr float kWaterShare = 0.6f;             // speed and damping in water

// computeSchooling reads the neighbour list, and swim builds it again every 2.5 s, give or take
// 0.02 s.
constexpr float kNeighbourRefresh = 2.5f;
constexpr float kNeighbourJitter = 0.02f;
constexpr float kTurnRate = 2.0f;
constexpr float kNeckRate = 1.5f;
constexpr float kNeckGain = 8.0f;
constexpr float kDeepAim = 105.0f;              // above the ground sample, deep water
constexpr float kMediumAim = 15.0f;
constexpr float kStrideRateLimit = 100.0f;

constexpr float kLilyRadius = 120.0f;
constexpr float kLilyPush = 9500000.0f;
constexpr float kLilyTime = 0.2f;
constexpr float kLilyJitter = 0.02f;
// Compared with a squared distance, so the boost reaches 130 units.
constexpr float kBoostDistanceSquared = 16900.0f;
constexpr float kBoostHeading = 0.7f;
constexpr float kBoostSpeed = 100.0f;
constexpr uint16_t kTypeIdWaterLily = 150;

constexpr float kBubbleSpeed = 125.0f;          // faster fish shed particles
constexpr float kBubbleChance = 0.2f;

constexpr float kFadeInRate = 0.7f;             // per second
constexpr float kDieTime = 0.4f;

constexpr float kRestPull = 19.0f;
constexpr float kTravelPull = 8.5f;
constexpr float kRestTargetNear = 300.0f;
constexpr float kRestTargetGiveUp = -12.0f;
constexpr float kSchoolRadius = 1000.0f;
constexpr int32_t kTargetTries = 32;
constexpr float kSwimSpeed = 500.0f;
constexpr float kPathNear = 600.0f;

// The angles are turned from degrees into radians. In computeSchooling, 180° gives a cosine of -1,
// so no neighbour is dropped for its bearing. 120° gives -0.5 and drops neighbours more than 120°
// off the heading.
constexpr AFishSchoolingSet kTravelSet{650.0f, 120.0f * kPi / 180.0f, 9.0f, 8.0f, 13.0f};
constexpr AFishSchoolingSet kRestSet{650.0f, 180.0f * kPi / 180.0f, 2.0f, 3.0f, 12.0f};

glm::vec2 flat(const glm::vec3& p)
{
    return {p.x, p.y};
}

glm::vec2 direction(float angle)
{
    return {std::cos(angle), std::sin(angle)};
}

// The unit vector, or the vector itself when it is too short to normalise.
glm::vec2 unitOr(glm::vec2 v)
{
    const float length = glm::length(v);
    return length > 1e-8f ? v / length : v;
}

// Returns null when there is no resource manager, so every user checks for null before it releases
// or plays an effect.
XKImageAnimation* loadEffect(const char* name)
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    return resources != nullptr ? resources->getImageAnimation(name) : nullptr;
}

} // namespace

// [SECTION] Construction

AFish::AFish()
{
    // The base class drives states and the walk cycle through these pointers, so they point at the
    // fish's own members for its whole life.
    m_stateMachine = &m_states;
    m_cursor = &m_swimCursor;
    // Reserving up front lets the lists fill to these sizes without reallocating during updates.
    m_neighbours.reserve(kFishSchoolMax);
    m_found.reserve(kFishFoundReserve);
}

AFish::~AFish()
{
    // Releases the effect references first, then drops the pointers into its own members.
    releaseLooks();
    m_stateMachine = nullptr;
    m_cursor = nullptr;
}

// Clears the effect lists after releasing each entry, so a later init starts with one bubble and
// one algae effect again.
void AFish::releaseLooks()
{
    m_animation = nullptr;
    m_swimCursor.animation = nullptr;
    m_swimAnimation.release();
    if (m_burstEffect != nullptr)
        m_burstEffect->release();
    m_burstEffect = nullptr;
    for (std::vector<XKImageAnimation*>* list : {&m_bubbleEffects, &m_algaeEffects}) {
        for (XKImageAnimation* effect : *list) {
            if (effect != nullptr)
                effect->release();
        }
        list->clear();
    }
}

// Order: base set-up, a random heading, the palette, then the size from the room's random source,
// then init.
void AFish::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AAnimal::setup(desc, position, segment);
    m_heading = randomAngle();
    choosePalette(desc);
    if (m_segment != nullptr) {
        const int32_t draw = static_cast<int32_t>(m_segment->m_random.float01() * 100.0f);
        m_scale = draw >= static_cast<int32_t>(kSmallChance) ? randomFloatRange(kBigScaleMin, kBigScaleMax)
                                                             : randomFloatRange(kSmallScaleMin, kSmallScaleMax);
        // Radius, mass and box radius all scale by the same factor, and updateBounds runs
        // afterwards so the bounds match the new radius. Without a segment the fish keeps its
        // described size.
        m_body.radius *= m_scale;
        m_body.mass *= m_scale;
        m_aabbRadius *= m_scale;
        updateBounds();
    }
    init();
}

void AFish::init()
{
    loadEffects();
    // In the range 0.7 to 1.0, it scales the follow-path and dart speeds.
    m_sizeFactor = 0.7f + 0.3f * randomFloat01();
    // 25 minus the palette row, plus a value from -0.25 to 0.25. Row 3 gives 21.75 to 22.25.
    m_depthJitter = 25.0f - static_cast<float>(m_paletteRow) + 0.5f * randomFloat01() - 0.25f;
    m_collisionDrag = kCollisionDrag;
    m_waterDepthOffset = 0.0f;
    m_typeId = kTypeId;
    m_stepHeight = kStepHeight;
    m_bendSegments = kBendSegments;
    m_strideLength = kStrideLength;
    m_speedDamping = kSpeedDamping;
    m_neckBend = 0.0f;
    m_steering = nullptr;

    // Rest, path following and dying use this class's handlers. Freeze and dead use the ones the
    // base provides.
    m_states.addState(FishState::kRest, AStateCallback::bind(this, &AFish::stateRest));
    m_states.addState(FishState::kFollowPath, AStateCallback::bind(this, &AFish::stateFollowPath));
    m_states.addState(CreatureState::kDie, AStateCallback::bind(this, &AFish::stateFishDie));
    m_states.addState(CreatureState::kFreeze, freezeState());
    m_states.addState(CreatureState::kDead, deadState());

    // init also runs again from deserialize after setup. Releasing first stops the effect lists
    // from growing and stops references from being held twice.
    releaseLooks();
    m_swimAnimation.load(kFishSwimGroup, false);
    m_burstEffect = loadEffect(kFishBurstEffect);
    m_bubbleEffects.push_back(loadEffect(kFishBubbleEffect));
    m_algaeEffects.push_back(loadEffect(kFishAlgaeEffect));
    m_animation = &m_swimAnimation;
    // The cursor is reset before it starts on the swim group and is pointed at again, so a
    // repeated init begins a fresh cycle.
    m_swimCursor = XKAnimationCursor();
    m_swimCursor.start(m_swimAnimation.group);
    m_cursor = &m_swimCursor;
    // Captured once, it later tints every bubble and algae particle.
    m_baseColor = getLastColor();
    // A random first delay keeps fish spawned together from shedding particles in step.
    m_bubbleTime = randomFloatRange(0.1f, 5.0f);
    // Builds the faded colour list at full strength before the first draw.
    setFade(1.0f);
    enterRest();
}

// Zero timers make the first rest tick pick a speed at once. The target is the fish's own spot, so
// it is under 300 away and a new target is chosen at once too.
void AFish::enterRest()
{
    m_states.setCurrentState(FishState::kRest);
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    m_newTarget = true;
    m_neighbours.clear();
    m_swimDirection = {0.0f, 0.0f};
    m_neighbourTime = 0.0f;
    m_target = flat(m_position);
}

// Only the "cv_path" key is read. When it is empty or missing, the fish keeps resting.
void AFish::parseExtraArg(const XKKeyValueMap& args)
{
    const std::string path = args.getString("cv_path");
    if (!path.empty())
        setPath(path);
}

// Returns null when there is no group, when the path index is past the end, or when the node index
// is negative or past the end. Every caller checks for null.
const AVoronoiCell* AFish::cursorCell() const
{
    const ANamedPathGroup* group = m_pathCursor.m_path;
    if (group == nullptr || m_pathCursor.m_segmentIndex >= group->paths.size())
        return nullptr;
    const ANamedPath& path = group->paths[m_pathCursor.m_segmentIndex];
    if (m_pathCursor.m_pointIndex < 0 || static_cast<size_t>(m_pathCursor.m_pointIndex) >= path.nodes.size())
        return nullptr;
    return path.nodes[static_cast<size_t>(m_pathCursor.m_pointIndex)];
}

// A point at a random bearing, share times the cell radius from the centre. A share of 0.25 and a
// radius of 200 give a point 50 units out.
glm::vec2 AFish::nodeTarget(const AVoronoiCell& cell, float share) const
{
    return cell.m_centre + direction(randomAngle()) * (share * cell.m_radius);
}

// When there is no such group, the state and cursor are left as they were. An empty name is not
// logged, since it just means no path.
void AFish::setPath(const std::string& groupName)
{
    const ANamedPathGroup* group = m_segment != nullptr ? m_segment->findPath(groupName) : nullptr;
    if (group == nullptr) {
        if (!groupName.empty())
            logError("Fish: the scene has no path named %s; the fish rests.\n", groupName.c_str());
        return;
    }
    m_pathCursor = AWorldPathCursor{group, 0, 0, false};
    m_states.setCurrentState(FishState::kFollowPath);
    int32_t pathIndex = 0;
    int32_t nodeIndex = 0;
    group->findNearestPath(flat(m_position), pathIndex, nodeIndex);
    // A negative path index from the search is clamped to the first path.
    m_pathCursor.m_segmentIndex = static_cast<uint32_t>(std::max(pathIndex, 0));
    m_pathCursor.m_pointIndex = nodeIndex;
    // The cursor advances once from the nearest node before the target is taken from its cell.
    m_pathCursor.advance();
    if (const AVoronoiCell* cell = cursorCell())
        m_target = nodeTarget(*cell, 0.25f);
}

// The static empty string keeps the returned reference valid when no path is set.
const std::string& AFish::pathName() const
{
    static const std::string kNone;
    return m_pathCursor.m_path != nullptr ? m_pathCursor.m_path->name : kNone;
}

// [SECTION] Record

bool AFish::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // The common head is written first. If it fails, nothing of the path is written.
    if (!serializeHead(record, kFishRecordSize, strings))
        return false;
    AAnimalRecordWriter out(record, strings, "AFish");
    writePathCursor(out, kFishPathFields, m_pathCursor, pathName());
    return true;
}

bool AFish::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!deserializeHead(record, kFishRecordSize, strings))
        return false;
    const AAnimalRecordReader in(record, strings, "AFish");
    // init resets the effects, timers and state to rest before the path is restored.
    init();
    const std::string& name = in.readName(kFishRecordPathName, ARecordIndexWidth::k32, false, "path name");
    if (name.empty())
        return true;
    // setPath positions the cursor from the fish's nearest node. The stored indices are read after
    // it so that they win.
    setPath(name);
    readPathCursorIndices(in, kFishPathFields, m_pathCursor);
    return true;
}

// [SECTION] Drawing, effects and messages

void AFish::draw()
{
    // The base draw sees the faded colours in place of the palette, and the real palette is put
    // back at once. With no faded colours, the palette is used as is.
    const uint32_t* own = m_palette;
    if (m_palette != nullptr && !m_fishColors.empty())
        m_palette = m_fishColors.data();
    AAnimal::draw();
    m_palette = own;
}

void AFish::spawnEffect(int32_t code)
{
    if (code == CreatureCode::kDie)
        emitParticle(m_burstEffect, 1.0f);
    else
        AAnimal::spawnEffect(code);
}

void AFish::onMessage(int32_t code)
{
    // A dying or dead fish ignores every message, even those the base would handle.
    if (m_states.isInState(CreatureState::kDie) || m_states.isInState(CreatureState::kDead))
        return;
    AAnimal::onMessage(code);
    if (code == FishCode::kTouched) {
        const AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
        if (sender == nullptr)
            return;
        const glm::vec2 away = flat(m_position) - flat(sender->m_position);
        // A sender at or beyond the touch radius is ignored.
        if (glm::length(away) >= kFishTouchRadius)
            return;
        m_swimDirection += unitOr(away) * kFishDartPush;
        m_maxSpeed = m_sizeFactor * kFishDartSpeed;
        // The state's own speed choice waits on this timer, so the dart speed holds for 0.8 to 1
        // s.
        m_stateTime = randomFloatRange(0.8f, 1.0f);
    } else if (code == FishCode::kAppeared) {
        // From zero, update fades the fish in at 0.7 per second, full after about 1.4 s.
        m_fade = 0.0f;
        if (m_segment == nullptr || m_burstEffect == nullptr || m_burstEffect->getFrameCount() <= 0)
            return;
        // Five burst particles appear within 35 units, each drawn 100 to 120 above the fish.
        for (int32_t i = 0; i < 5; ++i) {
            uint32_t flags = kParticleAnimLifetime;
            if (randomBool())
                flags |= kParticleMirror;
            const glm::vec2 at = flat(m_position) + direction(randomAngle()) * randomFloatRange(0.0f, 35.0f);
            const float angle = randomAngle();
            const float scale = 0.8f * randomFloatRange(0.8f, 1.0f);
            const float depth = m_position.z + randomFloatRange(100.0f, 120.0f);
            const float speed = randomFloatRange(0.7f, 0.9f);
            m_segment->m_particles.spawnWithVelocity(flags, at, depth, angle, scale, {0.0f, 0.0f}, 0.0f, 1.0f, speed,
                getRandomColor().packed(), m_burstEffect);
        }
    }
}

// [SECTION] Fading

void AFish::setFade(float level)
{
    // Level 0 gives the water colour and 1 gives the fish's own palette. The colours are blended
    // in YIQ space.
    level = clampFloat(level, 0.0f, 1.0f);
    const int32_t columns = m_colorTable != nullptr ? std::max(m_colorTable->getW(), 0) : 0;
    // Sized to the colour table width, or to zero with no table. A null palette leaves the resized
    // list unfilled, and draw then uses it only when the palette is set.
    m_fishColors.resize(static_cast<size_t>(columns));
    if (m_palette == nullptr)
        return;
    XKColorGrid scheme;
    // Cell (4, 0) of the room's scheme is the colour the fish fades into. White is used when the
    // room has no scheme.
    const Color water = getSegmentColorScheme(m_segment, scheme) ? scheme.getColorAt(4, 0) : kColorWhite;
    for (int32_t i = 0; i < columns; ++i)
        m_fishColors[static_cast<size_t>(i)] = blendColorYiq(water, Color::fromPacked(m_palette[i]), level).packed();
}

void AFish::update(float dt)
{
    AAnimal::update(dt);
    if ((m_flags & kObjectFlagRemoved) != 0)
        return;
    // At the end of a path, the fish fades out at one unit per second, which takes 1 s from full,
    // and is then moved back to the path start.
    if (m_restart) {
        m_fade -= dt;
        setFade(m_fade);
        if (m_fade <= 0.0f) {
            restartPath();
            m_restart = false;
        }
    } else if (m_fade < 1.0f) {
        // A fish not restarting fades in at 0.7 per second until it reaches 1.
        m_fade = std::min(1.0f, m_fade + kFadeInRate * dt);
        setFade(m_fade);
    }
}

// Moves the fish to a random point in the first node of the first path and faces it along that
// path. It then updates the bounds and refiles it, since its position jumped.
void AFish::restartPath()
{
    const ANamedPathGroup* group = m_pathCursor.m_path;
    m_pathCursor.m_segmentIndex = 0;
    m_pathCursor.m_pointIndex = 0;
    m_pathCursor.m_finished = false;
    if (group != nullptr && !group->paths.empty() && !group->paths[0].nodes.empty()) {
        const ANamedPath& path = group->paths[0];
        const glm::vec2 at = path.nodes[0]->randomPointInside(globalRandom());
        m_position.x = at.x;
        m_position.y = at.y;
        const glm::vec2 along = path.toPosition - path.fromPosition;
        if (glm::length(along) > 0.0f)
            m_heading = std::atan2(along.y, along.x);
        updateBounds();
        refile();
    }
    // Movement and neighbours are cleared so that nothing from the old spot steers the fish. A
    // fade of zero makes update fade it back in.
    m_swimDirection = {0.0f, 0.0f};
    m_neighbours.clear();
    m_neighbourTime = 0.0f;
    m_target = flat(m_position);
    m_fade = 0.0f;
    setFade(0.0f);
}

// [SECTION] Swimming

glm::vec2 AFish::computeSchooling(const AFishSchoolingSet& set) const
{
    // Sums the centre, heading and push-apart over the neighbours the fish can see, then weights
    // each sum's unit vector by the set.
    const glm::vec2 own = flat(m_position);
    const glm::vec2 heading = direction(m_heading);
    const float minCos = std::cos(set.viewAngle);
    glm::vec2 mean{0.0f};
    glm::vec2 headings{0.0f};
    glm::vec2 apart{0.0f};
    int32_t count = 0;
    for (const AGameObject* other : m_neighbours) {
        if (other == this)
            continue;
        const glm::vec2 to = flat(other->m_position) - own;
        const float distance = glm::length(to);
        // Gap is the distance between edges. Overlapping fish get 0.1 so the inverse square stays
        // finite.
        float gap = distance - m_body.radius - other->m_body.radius;
        if (gap <= 0.0f)
            gap = 0.1f;
        // A neighbour counts while it swims in the fish's own layer of water.
        if (gap >= set.viewGap || std::fabs(other->m_body.z - m_position.z) > kFishSchoolDepthBand)
            continue;
        const glm::vec2 unit = distance > 0.0f ? to / distance : glm::vec2(0.0f);
        // minCos is the cosine of the view angle. A neighbour whose bearing is further off the
        // heading than that is skipped.
        if (glm::dot(heading, unit) < minCos)
            continue;
        mean += flat(other->m_position);
        const auto* mover = dynamic_cast<const AMovingObject*>(other);
        // A neighbour that is not a moving object adds heading 0, along +x.
        headings += direction(mover != nullptr ? mover->m_heading : 0.0f);
        // Closer fish push harder: a gap of 2 adds 0.25 and a gap of 10 adds 0.01, directed away
        // from the neighbour.
        apart += unit * (-1.0f / (gap * gap));
        ++count;
    }
    // With no neighbour in view, schooling adds nothing, and the pull to the target alone steers
    // the fish.
    if (count == 0)
        return {0.0f, 0.0f};
    mean /= static_cast<float>(count);
    return set.cohesion * unitOr(mean - own) + set.alignment * unitOr(headings) + set.separation * unitOr(apart);
}

void AFish::swim(float dt, float pullLimit, const AFishSchoolingSet& set)
{
    if (m_segment == nullptr)
        return;
    // 1. Neighbours; a list kept across updates is made again once the room deleted objects.
    m_neighbourTime -= dt;
    // The list holds raw object pointers, so it is rebuilt as soon as the room's deletion count
    // changes. Only an expired timer is reset, so a rebuild forced by deletions does not delay the
    // regular one.
    if (m_neighbourTime <= 0.0f || m_segment->objectDeletions() != m_neighbourDeletions) {
        if (m_neighbourTime <= 0.0f)
            m_neighbourTime = kNeighbourRefresh + randomFloatRange(-kNeighbourJitter, kNeighbourJitter);
        m_found.clear();
        m_segment->getObjectsOfType(flat(m_position), kFishNeighbourRadius, kTypeId, m_found);
        m_neighbours.clear();
        for (AGameObject* fish : m_found) {
            if (m_neighbours.size() >= kFishSchoolMax)
                break;
            m_neighbours.push_back(fish);
        }
        m_neighbourDeletions = m_segment->objectDeletions();
    }
    // 2.-4. Schooling plus the pull, smoothed.
    const glm::vec2 schooling = computeSchooling(set);
    glm::vec2 pull = m_target - flat(m_position);
    const float pullLength = glm::length(pull);
    // The pull is clamped to the state's limit. A target 300 away at rest gives a pull of length
    // 19, and on a path 8.5.
    if (pullLength > pullLimit)
        pull *= pullLimit / pullLength;
    const float keep = factorOverStep(kFishSwimSmoothing, dt);
    m_swimDirection = keep * m_swimDirection + (1.0f - keep) * (schooling + pull);
    // 5. Turn.
    m_turnRate = kTurnRate;
    m_neckRate = kNeckRate;
    m_neckGain = kNeckGain;
    // A zero direction is skipped, because atan2(0, 0) would turn the fish toward +x.
    if (m_swimDirection.x != 0.0f || m_swimDirection.y != 0.0f)
        turnTowards(dt, wrapAngleOnce(std::atan2(m_swimDirection.y, m_swimDirection.x)));
    // 6. Speed and move.
    float target = m_maxSpeed;
    float damping = m_speedDamping;
    // In water both the target speed and the damping drop to 60%, so a top speed of 500 becomes
    // 300.
    if (m_inWater) {
        target *= kWaterShare;
        damping *= kWaterShare;
    }
    m_speed += (target - m_speed) * shareOverStep(damping, dt);
    const glm::vec3 old = m_position;
    m_position.x += std::cos(m_heading) * m_speed * dt;
    m_position.y += std::sin(m_heading) * m_speed * dt;
    // 7. The ground: never onto land or the shallowest water.
    if (const AGroundPoint* ground = m_segment->getGroundPoint(m_position.x, m_position.y)) {
        // Land and the shallowest water send the fish back to its previous position, depth
        // included, for this tick. Without a ground point, the move stands and the depth is
        // unchanged.
        if (ground->kind < kGroundWaterMedium) {
            m_position = old;
        } else {
            m_inWater = true;
            m_inDeepWater = ground->kind == kGroundWaterDeep;
            // The depth eases toward the ground height plus 105 in deep water or plus 15 in medium
            // water, less the depth offset.
            const float aim = static_cast<float>(ground->height) + (m_inDeepWater ? kDeepAim : kMediumAim) -
                m_waterDepthOffset;
            m_position.z += (aim - m_position.z) * shareOverStep(kFishDepthShare, dt);
        }
    }
    updateBounds();
    // 8. Walk cycle.
    if (dt > 0.0f && m_animation != nullptr && m_animation->group != nullptr) {
        const float moved = glm::length(flat(m_position) - flat(old));
        // Averages the distance actually covered with the set speed, so a blocked fish still
        // animates. Speed 300 with no movement gives 150, and 150 / 500 gives 0.3 cycles per
        // second.
        const float mean = (moved / dt + m_speed) / 2.0f;
        if (mean > 0.0f)
            m_cursor->advance(dt * std::min(kStrideRateLimit, std::max(0.0f, mean / m_strideLength)));
    }
    // 9. Lilies and the avatar's boost.
    m_lilyTime -= dt;
    // Runs every 0.2 to 0.22 s. Each lily within 120 is pushed toward the fish's target, by 9.5e6
    // / (1 + distance): a lily 99 away gets 95000.
    if (m_lilyTime <= 0.0f) {
        m_lilyTime = kLilyTime + randomFloatRange(0.0f, kLilyJitter);
        const glm::vec2 push = unitOr(m_target - flat(m_position));
        m_found.clear();
        m_segment->getObjectsOfType(flat(m_position), kLilyRadius, kTypeIdWaterLily, m_found);
        for (AGameObject* lily : m_found) {
            const float distance = glm::length(flat(lily->m_position) - flat(m_position));
            lily->applyImpulse(kLilyPush / (1.0f + distance), push);
            // Set before each message so the lily can tell which fish pushed it.
            m_segment->setMessageSender(this);
            lily->onMessage(FishCode::kPushed);
        }
        m_found.clear();
        if (AAvatar* avatar = m_segment->m_avatar) {
            const glm::vec2 to = flat(avatar->m_position) - flat(m_position);
            // The avatar gains energy only when it is within 130 units and headed within 0.7
            // radians of the fish.
            if (glm::dot(to, to) < kBoostDistanceSquared &&
                std::fabs(wrapAngleOnce(avatar->m_heading - m_heading)) < kBoostHeading)
                avatar->addEnergy(1.0f, kBoostSpeed);
        }
    }
    // 10. Particles of a fast fish.
    if (m_maxSpeed > kBubbleSpeed) {
        m_bubbleTime -= dt;
        if (m_bubbleTime < 0.0f) {
            m_bubbleTime = randomFloatRange(2.5f, 4.5f);
            emitWaterParticle();
        }
    }
}

void AFish::emitWaterParticle()
{
    if (m_segment == nullptr)
        return;
    const glm::vec2 heading = direction(m_heading);
    const uint32_t color = m_baseColor.packed();
    // One particle in five is a bubble, drawn 0 to 20 ahead plus up to 10 of scatter. When no
    // bubble is set, nothing is emitted that turn.
    if (randomFloat01() < kBubbleChance) {
        const XKImageAnimation* bubble = m_bubbleEffects.empty()
            ? nullptr
            : m_bubbleEffects[randomIntMod(static_cast<uint32_t>(m_bubbleEffects.size()))];
        const glm::vec2 at = flat(m_position) + heading * randomFloatRange(0.0f, 20.0f) +
            direction(randomAngle()) * randomFloatRange(0.0f, 10.0f);
        const float depth = m_position.z + randomFloatRange(20.0f, 30.0f);
        const float scale = randomFloatRange(0.1f, 0.3f);
        const float speed = randomFloatRange(0.4f, 0.8f);
        if (bubble != nullptr && bubble->getFrameCount() > 0)
            m_segment->m_particles.spawnAnimationNoShadow(bubble, at, depth, color, scale, speed);
        return;
    }
    const XKImageAnimation* algae =
        m_algaeEffects.empty() ? nullptr : m_algaeEffects[randomIntMod(static_cast<uint32_t>(m_algaeEffects.size()))];
    uint32_t flags = kParticleAnimLifetime | kParticleMove;
    if (randomBool())
        flags |= kParticleMirror;
    const glm::vec2 at = flat(m_position) + heading * randomFloatRange(10.0f, 40.0f) +
        direction(randomAngle()) * randomFloatRange(0.0f, 30.0f);
    const float angle = randomAngle();
    const float scale = randomFloatRange(0.3f, 0.6f);
    const float depth = m_position.z + randomFloatRange(20.0f, 25.0f);
    const float speed = randomFloatRange(0.9f, 1.1f);
    if (algae != nullptr && algae->getFrameCount() > 0)
        m_segment->m_particles.spawnWithVelocity(flags, at, depth, angle, scale, heading * (0.5f * m_speed), 0.0f,
            1.0f, speed, color, algae);
}

// [SECTION] States

void AFish::stateRest(float dt)
{
    m_stateTime2 -= dt;
    // A new target is taken once the timer has run out and the fish is within 300 of its target,
    // or once 12 s more have passed without it getting there.
    if (m_stateTime2 <= 0.0f &&
        (glm::length(m_target - flat(m_position)) < kRestTargetNear || m_stateTime2 < kRestTargetGiveUp)) {
        m_newTarget = true;
        m_stateTime2 = randomFloatRange(3.0f, 6.0f);
    }
    if (m_newTarget && m_segment != nullptr) {
        m_newTarget = false;
        m_found.clear();
        m_segment->getObjectsOfType(flat(m_position), kSchoolRadius, kTypeId, m_found);
        // The school centre is the mean of up to kFishSchoolMax fish of this type found within
        // 1000.
        const size_t count = std::min(m_found.size(), kFishSchoolMax);
        glm::vec2 mean{0.0f};
        for (size_t i = 0; i < count; ++i)
            mean += flat(m_found[i]->m_position);
        if (count > 0)
            mean /= static_cast<float>(count);
        m_found.clear();
        const AVoronoiCell* cell = count == 0 ? m_segment->m_voronoiGraph.findNearestCell(flat(m_position)) : nullptr;
        for (int32_t i = 0; i < kTargetTries; ++i) {
            if (count > 0) {
                // Candidates fall in a circle that grows with the school: four fish give
                // sqrt(3600) + 300 = 360.
                m_target = mean + randomPointInCircle(std::sqrt(900.0f * static_cast<float>(count)) + 300.0f);
            } else {
                const AVoronoiCell* next = cell != nullptr ? cell->randomMarkedNeighbour() : nullptr;
                // With no school, targets come from marked neighbours of the nearest cell. With no
                // such neighbour, the target stays as it was.
                if (next == nullptr)
                    break;
                m_target = next->randomPointInside(globalRandom());
            }
            const AGroundPoint* ground = m_segment->getGroundPoint(m_target.x, m_target.y);
            // Tries stop at the first target in deep water. After 32 misses, the last candidate is
            // kept.
            if (ground != nullptr && ground->kind == kGroundWaterDeep)
                break;
        }
    }
    m_stateTime -= dt;
    if (m_stateTime <= 0.0f) {
        // A draw of 70 or more gives a fast spell of 400 to 450 for 1 to 2 s. Any other draw gives
        // 250 to 300 for 1 to 3 s.
        if (static_cast<int32_t>(randomPercent()) >= 70) {
            m_maxSpeed = kSwimSpeed * (0.9f - 0.1f * randomFloat01());
            m_stateTime = randomFloatRange(1.0f, 2.0f);
        } else {
            m_maxSpeed = kSwimSpeed * randomFloatRange(0.5f, 0.6f);
            m_stateTime = randomFloatRange(1.0f, 3.0f);
        }
    }
    swim(dt, kRestPull, kRestSet);
}

void AFish::stateFollowPath(float dt)
{
    m_stateTime -= dt;
    if (m_stateTime <= 0.0f) {
        // Seven spells in ten are fast, at 400 to 550 times the size factor for 2 to 4 s. The rest
        // are slow, at 250 to 350 times the size factor.
        if (randomFloat01() < 0.7f) {
            m_stateTime = randomFloatRange(2.0f, 4.0f);
            m_maxSpeed = randomFloatRange(0.8f, 1.1f) * kSwimSpeed * m_sizeFactor;
        } else {
            m_stateTime = randomFloatRange(1.5f, 2.5f);
            m_maxSpeed = randomFloatRange(0.5f, 0.7f) * kSwimSpeed * m_sizeFactor;
        }
    }
    m_stateTime2 -= dt;
    // The path is checked every 0.3 to 0.35 s rather than every tick.
    if (m_stateTime2 <= 0.0f) {
        m_stateTime2 = randomFloatRange(0.3f, 0.35f);
        const float distance = glm::length(m_target - flat(m_position));
        if (distance < kPathNear) {
            m_pathCursor.advance();
            if (m_pathCursor.m_finished) {
                // At the end of the path, update fades the fish out and restarts it from the first
                // node.
                m_restart = true;
                m_stateTime2 = 0.1f;
            } else if (const AVoronoiCell* cell = cursorCell()) {
                m_target = nodeTarget(*cell, 0.4f);
            }
        } else if (!m_pathCursor.m_finished) {
            // While the target is still far, the fish looks one node ahead and takes that target
            // only if it is nearer than the current one. Otherwise the cursor steps back, so a
            // fish that has overtaken its node can skip it.
            m_pathCursor.advance();
            const AVoronoiCell* cell = cursorCell();
            const glm::vec2 candidate = cell != nullptr ? nodeTarget(*cell, 0.4f) : m_target;
            if (cell != nullptr && glm::length(candidate - flat(m_position)) < distance)
                m_target = candidate;
            else
                m_pathCursor.stepBack();
        }
    }
    swim(dt, kTravelPull, kTravelSet);
}

void AFish::stateFishDie(float dt)
{
    m_stateTime += dt;
    // The fish lingers for 0.4 s, then a water lily appears in its place, and the fish is hidden
    // and marked dead.
    if (m_stateTime <= kDieTime)
        return;
    if (m_segment != nullptr)
        spawnSceneryObject(*m_segment, "waterlily", flat(m_position), this, AvatarCode::kAppear);
    m_flags |= kObjectFlagHidden;
    m_states.setCurrentState(CreatureState::kDead);
}
