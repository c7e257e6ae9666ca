// ASubEntrance (see sub_entrance.h).
#include "scenery/sub_entrance.h"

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
#include "scenery/static_object.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"
#include "streaming/world_manager.h"
#include "worldgen/room_links.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Both emitters use this one animation; without it neither spawns anything.
constexpr const char* kLiquidAnimation = "data/particles/liquid/01";
constexpr const char* kGuardEasy = "treecone_pattern_easy1";
constexpr const char* kGuardNormal = "treecone_pattern_normal1";
// An edge whose midpoint is this far or farther is never taken, even if it is the only match.
constexpr float kBestEdgeLimit = 10000.0f;   // an edge midpoint farther than this is not taken
// firstUpdate darkens at max(2, trunc(0.04 × length)) + 1 points: an opening 150 units from its
// wall gives 6 steps, which is 7 points.
constexpr float kCarveStep = 0.04f;           // carve points per unit from the wall to the opening
constexpr float kPaintRadius = 90.0f;         // ground painted around the opening
constexpr float kPaintAhead = 25.0f;          // units out of the opening
constexpr uint8_t kPaintKind = 0;             // plain ground
// Compared with randomPercent, so rising particles appear only on frames where the draw is below
// 10.
constexpr float kRisingChance = 10.0f;        // percent per frame (free form)
constexpr float kRisingHeightNoGuard = 200.0f;
constexpr float kGuardHeightCut = 80.0f;
constexpr float kRisingRadius = 80.0f;
constexpr float kRunSpread = 60.0f;           // along the cliff
// Above a height of 140 the spread shrinks with the cube of what is left of the next 85 units.
constexpr float kRunFadeStart = 140.0f;       // heights above this narrow the spread
constexpr float kRunFadeSpan = 85.0f;
constexpr float kRunSpeed = 30.0f;            // units per second out of the cliff

using SpecialObject::kPi;

bool keyIsOne(const XKKeyValueMap& args, const char* key)
{
    // The key is checked first, so getInt is called only when the key is present.
    return args.entries().count(key) != 0 && args.getInt(key) == 1;
}

// A coin decides the colour: toward white by whiteAmount, or 85% toward black; the choice is
// reported in drawnWhite.
Color blendTowardWhiteOrBlack(Color ground, bool& drawnWhite, float whiteAmount)
{
    drawnWhite = randomBool();
    return drawnWhite ? Color::lerp(ground, kColorWhite, whiteAmount) : Color::lerp(ground, kColorBlack, 0.85f);
}

} // namespace

ASubEntrance::ASubEntrance()
{
    m_aabbRadius = 1.0f;
}

ASubEntrance::~ASubEntrance()
{
    // The animation is released once and the pointer is cleared.
    if (m_liquidAnimation != nullptr)
        m_liquidAnimation->release();
    m_liquidAnimation = nullptr;
}

void ASubEntrance::loadParticles()
{
    // The particle pool is reset on every load, but the animation is fetched only while none is
    // held.
    m_particles.reset(kParticleCount);
    if (m_liquidAnimation == nullptr) {
        if (XKResourceMgr* resources = XKResourceMgr::instance())
            m_liquidAnimation = resources->getImageAnimation(kLiquidAnimation);
    }
}

void ASubEntrance::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    // The wall point starts at the object's own position until placeAtCliff moves it.
    m_wall = position;
    loadParticles();
}

int32_t ASubEntrance::getAmbienceCode() const
{
    return (m_free || m_destKind == "secret") ? 1 : 0;
}

// [SECTION] Placement

void ASubEntrance::parseExtraArg(const XKKeyValueMap& args)
{
    args.readString("se_dest", m_destKind);
    args.readString("se_entr", m_entryName);
    m_free = keyIsOne(args, "se_free");
    m_guarded = keyIsOne(args, "se_obj");
    // The wall point is reset to the current position, so a free entrance, or one whose cliff
    // search finds nothing, keeps its wall where it stands.
    m_wall = glm::vec2(m_position);
    if (m_free) {
        if (m_guarded)
            makeGuard();
    } else {
        // Only a cliff entrance reads se_dir, and it aims its search with it.
        m_direction = SpecialObject::wrapOnce(args.getFloat("se_dir"));
        placeAtCliff();
    }
    registerWithWorld();
    // Carving and the guard lookup are left to the first update.
    m_firstUpdatePending = true;
}

void ASubEntrance::makeGuard()
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    if (registry == nullptr || m_segment == nullptr)
        return;
    // The easy guard is taken when the draw gives 1, the normal one otherwise.
    const char* desc = randomIntRange(1, 2) == 1 ? kGuardEasy : kGuardNormal;
    AGameObject* guard = registry->createGameObjectByName(desc, glm::vec2(m_position), m_segment, "");
    if (guard == nullptr)
        return;
    guard->m_flags |= kObjectFlagNoFade | kObjectFlagKeepWhenFaded;
    // The scenery under the guard's body is cleared before the guard is added.
    m_segment->clearSceneryInBody(guard->m_body);
    // If adding fails, m_guard and m_guardName stay unset, so firstUpdate has nothing to look up.
    if (!SpecialObject::addByAgot(*m_segment, guard, true))
        return;
    // The name is kept so the guard can be found again with findObject after the entrance is read
    // back.
    m_guardName = guard->getName();
    m_guard = guard;
}

glm::vec2 ASubEntrance::searchDirection() const
{
    // The swap comes before the flips: a direction of 0 gives (1, 0), swapped (0, 1), then flipped
    // in y (0, -1).
    glm::vec2 d(std::cos(m_direction), std::sin(m_direction));
    if (m_segment != nullptr) {
        if (m_segment->m_swapXY)
            d = {std::sin(m_direction), std::cos(m_direction)};
        if (m_segment->m_flipX)
            d.x = -d.x;
        if (m_segment->m_flipY)
            d.y = -d.y;
    }
    return d;
}

float ASubEntrance::openingDepth(glm::vec2 p, float height) const
{
    const float density = m_segment != nullptr ? m_segment->m_voronoiDensity : 0.0f;
    // a is 4 at density 4 or below, 2 at density 5 and 0 from density 6; without a segment the
    // density is 0, so a is 4.
    const float a = std::clamp(4.0f - 2.0f * (density - 4.0f), 0.0f, 4.0f);
    const float c = std::max(3.0f, std::trunc(std::fabs(height / 35.0f)));
    const float m = std::min(c, a + 8.0f);
    const float n = fractalNoise(2.0f * p.x, 2.0f * p.y);
    // m caps the height term at a + 8. At density 5 and height 350: a = 2, c = 10, m = 10, so a
    // noise of 0 gives 0.5 × 1.1 × 10 + 1 = 6.5.
    return (0.3f * n + 0.5f) * 1.1f * m + 1.0f;
}

bool ASubEntrance::placeAtCliff()
{
    if (m_segment == nullptr)
        return false;
    const glm::vec2 here(m_position);
    const glm::vec2 d = searchDirection();
    const glm::vec2 lineFrom = here - kSearchBack * d;
    const glm::vec2 lineTo = here + kSearchAhead * d;
    std::vector<AVoronoiEdge*> edges;
    const ABox square{here.x - kSearchHalfSize, here.y - kSearchHalfSize, here.x + kSearchHalfSize,
        here.y + kSearchHalfSize};
    m_segment->m_voronoiGraph.collectWallEdges(square, edges);
    AVoronoiEdge* best = nullptr;
    float bestDistance = kBestEdgeLimit;
    for (AVoronoiEdge* edge : edges) {
        // An edge needs a cell on both sides to have two heights to compare.
        if (edge->m_owner == nullptr || edge->m_neighbour == nullptr)
            continue;
        // The cell beyond the edge must be higher than its owner, so the edge faces a rising
        // cliff.
        if (edge->m_neighbour->m_height <= edge->m_owner->m_height)
            continue;
        // The edge normal must point along the search direction.
        if (d.x * edge->m_normal.x + d.y * edge->m_normal.y <= 0.0f)
            continue;
        if (!linesCross(lineFrom, lineTo, edge->m_start, edge->m_end))
            continue;
        const glm::vec2 offset = edge->m_midpoint - here;
        const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y);
        // A strict comparison keeps the first of two equally near edges.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = edge;
        }
    }
    // If no edge matches, the position is not changed.
    if (best == nullptr)
        return false;
    const auto lengthOf = [](const AVoronoiEdge* edge) {
        return std::sqrt(edge->m_direction.x * edge->m_direction.x + edge->m_direction.y * edge->m_direction.y);
    };
    // A short edge is swapped for the longer of its two wall neighbours, but only when that
    // neighbour has both cells and is longer.
    if (lengthOf(best) < kShortEdge) {
        AVoronoiEdge* chosen = best;
        for (AVoronoiEdge* neighbour : {best->nextWallEdge(), best->previousWallEdge()}) {
            if (neighbour != nullptr && neighbour->m_owner != nullptr && neighbour->m_neighbour != nullptr &&
                lengthOf(neighbour) > lengthOf(chosen))
                chosen = neighbour;
        }
        best = chosen;
    }
    const glm::vec2 mid = best->m_midpoint;
    const glm::vec2 normal = best->m_normal;
    const float h0 = best->m_owner->m_height;
    const float h1 = best->m_neighbour->m_height;
    m_wall = mid;
    // The absolute height difference, whichever side is higher, because a swapped neighbour may
    // face either way.
    m_wallHeight = std::max(h0, h1) - std::min(h0, h1);
    const float depth = openingDepth(mid, m_wallHeight);
    // The opening is set back from the midpoint against the normal by 16 × depth − 25 units; a
    // depth of 6.5 gives 79.
    const glm::vec2 at = mid - normal * (16.0f * depth - 25.0f);
    setZ(std::min(h0, h1));
    setPositionKeepZ(at.x, at.y);
    // m_direction points along −normal, from the wall toward the opening.
    m_direction = SpecialObject::wrapOnce(std::atan2(-normal.y, -normal.x));
    return true;
}

void ASubEntrance::registerWithWorld()
{
    if (m_segment == nullptr)
        return;
    // Linked every time, also with a destination: the generator then keeps the room
    // behind it in step with this room (its turn, a solved secret room replaced).
    AWorldManager* world = AWorldManager::instance();
    if (world != nullptr) {
        ASubEntranceLink link;
        link.source = {m_segment->m_sceneName, m_segment->m_definitionName, m_segment->m_zoneName};
        link.kind = m_destKind;
        link.targetScene = m_destScene;
        world->connectSubEntrance(link, m_segment);
        // connectSubEntrance may fill in the target scene, and the result is copied back.
        m_destScene = link.targetScene;
    }
    m_segment->addSubEntrance(this);
}

// [SECTION] Per frame

void ASubEntrance::firstUpdate()
{
    // The flag is cleared first, so the work runs once even when it returns early.
    m_firstUpdatePending = false;
    if (m_segment == nullptr)
        return;
    if (m_guard == nullptr && !m_guardName.empty())
        m_guard = m_segment->findObject(m_guardName);
    if (m_free)
        return;
    const glm::vec2 here(m_position);
    const glm::vec2 span = here - m_wall;
    const float length = std::sqrt(span.x * span.x + span.y * span.y);
    // The points run from the wall to the opening, both ends included, and each is darkened at its
    // own ground height.
    const int32_t k = std::max(2, static_cast<int32_t>(kCarveStep * length));
    for (int32_t i = 0; i <= k; ++i) {
        const glm::vec2 q = m_wall + span * (static_cast<float>(i) / static_cast<float>(k));
        m_segment->darkenDecalsNear(q, m_segment->getGroundHeight(q));
    }
    const glm::vec2 ahead = here + kPaintAhead * glm::vec2(std::cos(m_direction), std::sin(m_direction));
    // The painted circle is centred 25 units beyond the opening, away from the wall.
    m_segment->paintGroundInRadius(ahead, kPaintRadius, kPaintKind);
    m_segment->removeFlaggedBlockersNear(here);
}

void ASubEntrance::emitRising()
{
    if (randomPercent() >= kRisingChance || m_liquidAnimation == nullptr)
        return;
    // The top is the guard's height minus 80, or 200 when there is no guard.
    const float top = m_guard != nullptr ? m_guard->getHeight() - kGuardHeightCut : kRisingHeightNoGuard;
    // At a top of 5 or less, the range [5, top) for w would be empty.
    if (top <= 5.0f)
        return;
    const float w = randomFloatRange(5.0f, top);
    // Low particles spread wider: with a top of 200, w = 100 gives (0.5 × 0.3 + 1) × 80 = 92
    // units, and w near 5 gives almost 104.
    const float reach = ((1.0f - w / top) * 0.3f + 1.0f) * kRisingRadius;
    const float radius = randomFloatRange(0.0f, reach);
    const float around = randomAngle();
    const glm::vec2 p = glm::vec2(m_position) + radius * glm::vec2(std::cos(around), std::sin(around));
    Color color;
    bool white = false;
    // In a sub scene the ground colour is lightened by 55%; otherwise the guard's colour is
    // lightened by 35%, or with no guard the coin in blendTowardWhiteOrBlack decides.
    if ((m_segment->m_flags & kSceneFlagSub) != 0)
        color = Color::lerp(m_segment->getGroundColor(p), kColorWhite, 0.55f);
    else if (m_guard != nullptr)
        color = Color::lerp(m_guard->getRandomColor(), kColorWhite, 0.35f);
    else
        color = blendTowardWhiteOrBlack(m_segment->getGroundColor(p), white, 0.35f);
    const uint32_t flags = kParticleAnimLifetime | (randomBool() ? kParticleMirror : 0u);
    const float rotation = randomAngle();
    const float s = randomFloatRange(3.0f, 4.0f);
    const float scale = (0.2f + 0.05f * randomFloat01()) * s;
    // Rising particles start at w above the entrance, with no velocity.
    m_particles.spawnWithVelocity(flags, p, m_position.z + w, rotation, scale, {0.0f, 0.0f}, 0.0f, 1.0f, 0.5f,
        color.packed(), m_liquidAnimation);
}

void ASubEntrance::emitRunning()
{
    if (m_liquidAnimation == nullptr)
        return;
    // along is perpendicular to m_direction, so the spread lies along the cliff face.
    const float along = SpecialObject::wrapOnce(m_direction + kPi / 2.0f);
    const float l = randomFloatRange(-5.0f, 205.0f);
    float spread = kRunSpread;
    if (l > kRunFadeStart) {
        // At l = 183, f ≈ 0.494 and the spread is about 60 × 0.12 ≈ 7.2; the highest draw of 205
        // leaves about 0.8.
        const float f = 1.0f - (l - kRunFadeStart) / kRunFadeSpan;
        spread = std::clamp(kRunSpread * f * f * f, 0.0f, kRunSpread);
    }
    const float o = randomFloatRange(-spread, spread);
    // The depth uses the wall height still above the particle, never below 0.
    const float depth = openingDepth(m_wall, std::max(0.0f, m_wallHeight - l));
    // r is the opening's set-back plus 15, plus up to 20, so particles appear just beyond the
    // opening.
    const float r = randomFloatRange(0.0f, 20.0f) + 16.0f * depth - 25.0f + 15.0f;
    const glm::vec2 p = m_wall + o * glm::vec2(std::cos(along), std::sin(along)) +
        r * glm::vec2(std::cos(m_direction), std::sin(m_direction));
    const float s = randomFloatRange(2.0f, 3.0f);
    Color color;
    if ((m_segment->m_flags & kSceneFlagSub) != 0) {
        color = Color::lerp(m_segment->getGroundColor(p), kColorWhite, 0.55f);
    } else {
        const Color ground = m_segment->getGroundColor(p);
        color = randomBool() ? Color::lerp(ground, kColorWhite, randomFloatRange(0.2f, 0.5f))
                             : Color::lerp(ground, kColorBlack, 0.85f);
    }
    // q heads back toward the wall, within 0.8 radians either way; the particle moves along q at
    // 30 units per second and is drawn turned a quarter turn from it.
    const float q = randomFloatRange(-0.8f, 0.8f) + m_direction + kPi;
    const uint32_t flags = kParticleAnimLifetime | kParticleMove | (randomBool() ? kParticleMirror : 0u);
    const float scale = (0.2f + 0.05f * randomFloat01()) * s;
    m_particles.spawnWithVelocity(flags, p, m_position.z + l, q + kPi / 2.0f, scale,
        {kRunSpeed * std::cos(q), kRunSpeed * std::sin(q)}, 0.0f, 1.0f, 0.5f, color.packed(), m_liquidAnimation);
}

void ASubEntrance::checkExit(float dt)
{
    AAvatar* avatar = SpecialObject::avatarOf(m_segment);
    if (avatar == nullptr)
        return;
    const glm::vec2 offset = glm::vec2(avatar->m_position) - glm::vec2(m_position);
    const float d = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    const float dz = avatar->m_position.z - m_position.z;
    const float radius = m_body.radius;
    if (m_coolingDown) {
        // The cool-down runs only while the avatar is beyond the release margin, so standing on
        // the entrance keeps it blocked.
        if (d > radius + kReleaseMargin) {
            m_coolDown -= dt;
            if (m_coolDown <= 0.0f) {
                m_coolDown = 0.0f;
                m_coolingDown = false;
            }
        }
        return;
    }
    // The avatar must be inside the radius horizontally, within the height band, and a destination
    // must be known.
    if (d < radius && dz > -kHeightBand && dz < kHeightBand && !m_destScene.empty()) {
        // Cooling is set before anything is notified, so the exit fires once until the avatar
        // walks out past the margin.
        m_coolingDown = true;
        if (m_free) {
            SpecialObject::playSound2D("portal", 0.5f);
            SpecialObject::rumble(SpecialObject::kRumbleStrong, SpecialObject::kRumbleWeak);
        }
        SpecialObject::queueMapMarker(m_segment, this);
        if (AGameFlow* flow = AGameFlow::instance())
            flow->onSecretExit(this);
    }
}

void ASubEntrance::update(float dt)
{
    if (m_segment == nullptr)
        return;
    if (m_firstUpdatePending)
        firstUpdate();
    if (m_free) {
        // A free entrance with destination "none" neither emits particles nor checks for the exit,
        // and its particles are not updated.
        if (m_destKind == "none")
            return;
        emitRising();
    } else {
        emitRunning();
    }
    checkExit(dt);
    // Particles are updated after spawning, so new ones move in the same frame.
    m_particles.update(dt);
}

void ASubEntrance::draw()
{
    m_particles.draw();
}

void ASubEntrance::onMessage(int32_t code)
{
    if (code == kMessageRegister) {
        // Registering again adds the entrance to the segment again and renews its world link.
        registerWithWorld();
    } else if (code == kMessageArrival) {
        // After an arrival the avatar must step out past the margin and wait kArrivalCoolDown
        // before the entrance can fire.
        m_coolDown = kArrivalCoolDown;
        m_coolingDown = true;
    }
}

// [SECTION] Record

bool ASubEntrance::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!SceneryRecord::writeHead(*this, record, kRecordSize, strings))
        return false;
    // The record holds four string-table indices at bytes 52 to 67, then four floats at 68 to 83,
    // then two flag bytes.
    SceneryRecord::store<uint32_t>(record, 52, strings.getIndex(m_destKind));
    SceneryRecord::store<uint32_t>(record, 56, strings.getIndex(m_entryName));
    SceneryRecord::store<uint32_t>(record, 60, strings.getIndex(m_destScene));
    SceneryRecord::store<uint32_t>(record, 64, strings.getIndex(m_guardName));
    SceneryRecord::store<float>(record, 68, m_wall.x);
    SceneryRecord::store<float>(record, 72, m_wall.y);
    SceneryRecord::store<float>(record, 76, m_direction);
    SceneryRecord::store<float>(record, 80, m_wallHeight);
    SceneryRecord::store<uint8_t>(record, 84, m_free ? 1 : 0);
    SceneryRecord::store<uint8_t>(record, 85, m_guarded ? 1 : 0);
    return true;
}

bool ASubEntrance::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kRecordSize, strings))
        return false;
    std::string* targets[4] = {&m_destKind, &m_entryName, &m_destScene, &m_guardName};
    for (int32_t i = 0; i < 4; ++i) {
        const std::string* name = SceneryRecord::nameAt(strings, SceneryRecord::load<uint32_t>(record, 52 + 4 * i), false);
        // A name missing from the table fails the whole read.
        if (name == nullptr)
            return false;
        *targets[i] = *name;
    }
    const float values[4] = {SceneryRecord::load<float>(record, 68), SceneryRecord::load<float>(record, 72),
        SceneryRecord::load<float>(record, 76), SceneryRecord::load<float>(record, 80)};
    for (float v : values) {
        // A value that is not finite, such as NaN or infinity, rejects the record before any
        // placement field is set.
        if (!std::isfinite(v)) {
            logError("Sub-entrance record holds a value that is not a number; not read.\n");
            return false;
        }
    }
    // The placement is taken from the record; placeAtCliff is not run again.
    m_wall = {values[0], values[1]};
    m_direction = values[2];
    m_wallHeight = values[3];
    m_free = SceneryRecord::load<uint8_t>(record, 84) != 0;
    m_guarded = SceneryRecord::load<uint8_t>(record, 85) != 0;
    loadParticles();
    registerWithWorld();
    // As in parseExtraArg, carving and the guard lookup wait for the first update.
    m_firstUpdatePending = true;
    return true;
}
