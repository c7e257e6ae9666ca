// The bee swarm (see bee_swarm.h): set-up and record, the bees' flight, the bush
// visits, the prey scan and the stings.
#include "creatures/bee_swarm.h"

#include "core/color_grid.h"
#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "creatures/animal_record.h"
#include "creatures/creature_codes.h"
#include "gameflow/audio_mgr.h"
#include "objects/avatar.h"
#include "objects/data_name.h"
#include "objects/game_object_desc.h"
#include "objects/object_helpers.h"
#include "render/color_table.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/image_entry.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "scenery/scenery_codes.h"
#include "scenery/static_object.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr float kRecordCoordinateLimit = 1.0e8f; // a home point beyond any scene is not restored

// Drops z: the swarm's steering, targets and distances are worked in the ground plane.
glm::vec2 flat(const glm::vec3& p)
{
    return {p.x, p.y};
}

// Unit vector for an angle in radians; e.g. 0 gives (1, 0) and pi/2 gives (0, 1).
glm::vec2 direction(float angle)
{
    return {std::cos(angle), std::sin(angle)};
}

// v shortened to `limit` when longer; a zero vector stays zero.
glm::vec2 limitLength(glm::vec2 v, float limit)
{
    const float length = glm::length(v);
    // e.g. (30, 40) with limit 10 has length 50 and becomes (6, 8); a zero vector is not longer
    // than the limit, so there is no division by zero.
    return length > limit ? v * (limit / length) : v;
}

// v scaled to unit length when longer than the flock epsilon, else as it is.
glm::vec2 unitIfLong(glm::vec2 v)
{
    const float length = glm::length(v);
    // At or below the epsilon the vector comes back unscaled, so near-zero sums stay small instead
    // of being divided by a tiny length.
    return length > kBeeFlockEpsilon ? v / length : v;
}

void postMusic(AMusicEvent event)
{
    // With no audio manager the event is dropped.
    if (XKAudioMgr* audio = XKAudioMgr::instance())
        audio->postMusicEvent(event);
}

const XKImageEntry* currentFrame(const XKAnimationCursor& cursor)
{
    // Bee cursors only ever play the swarm's image animations.
    const auto* animation = static_cast<const XKImageAnimation*>(cursor.animation);
    return animation != nullptr ? animation->getFrame(cursor.frame) : nullptr;
}

bool canSpawn(const XKImageAnimation* animation)
{
    // Zero-frame animations are turned down before any particle is spawned with them.
    return animation != nullptr && animation->getFrameCount() > 0;
}

} // namespace

// [SECTION] Construction

ABeeSwarm::ABeeSwarm()
{
    m_bees.reserve(kBeeSwarmMaxBees);
    // Patrol and flee are registered, but init always starts in rest and only startAttack and
    // endAttack switch state.
    m_states.addState(BeeSwarmState::kRest, AStateCallback::bind(this, &ABeeSwarm::stateRest));
    m_states.addState(BeeSwarmState::kPatrol, AStateCallback::bind(this, &ABeeSwarm::statePatrol));
    m_states.addState(BeeSwarmState::kFlee, AStateCallback::bind(this, &ABeeSwarm::stateFlee));
    m_states.addState(BeeSwarmState::kAttack, AStateCallback::bind(this, &ABeeSwarm::stateAttack));
}

ABeeSwarm::~ABeeSwarm()
{
    // Held bush and prey go first, while m_segment can still be used by releaseHeld; then the
    // bees, whose cursors point into the animations, before those are released.
    releaseHeld(m_bush);
    releaseHeld(m_prey);
    m_bees.clear();
    releaseResources();
}

void ABeeSwarm::releaseResources()
{
    // Cursors are cleared before the animations they may point at are released.
    for (ABee& bee : m_bees)
        bee.cursor.animation = nullptr;
    auto drop = [](XKImageAnimation*& animation) {
        if (animation != nullptr)
            animation->release();
        animation = nullptr;
    };
    for (XKImageAnimation*& animation : m_beeAnims)
        drop(animation);
    drop(m_cruiseAnim);
    drop(m_stingAnim);
    drop(m_pollenAnim);
    // The palette goes back through the resource manager when there is one, else its own count is
    // dropped directly.
    if (m_palette != nullptr) {
        if (XKResourceMgr* resources = XKResourceMgr::instance())
            resources->releaseColorTable(m_palette);
        else
            m_palette->release();
    }
    m_palette = nullptr;
}

void ABeeSwarm::releaseHeld(AGameObject*& object)
{
    AGameObject* held = object;
    // The member is cleared before the release, so it never holds a pointer to an object the
    // release may delete.
    object = nullptr;
    if (held == nullptr)
        return;
    // Through the segment while it runs; while it is torn down (or for an object of
    // another segment) the last holder deletes directly.
    if (m_segment != nullptr && !m_segment->isTearingDown() && held->m_segment == m_segment)
        m_segment->releaseObject(held);
    else if (held->release())
        delete held;
}

void ABeeSwarm::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AMovingObject::setup(desc, position, segment);
    m_flags |= kObjectFlagCreature;
    m_typeId = kTypeId;
    releaseResources();
    // An empty name, or one isConfinedDataName rejects, is logged and leaves m_palette null, so
    // randomBeeColor gives white.
    if (desc.m_colors.empty() || !isConfinedDataName(desc.m_colors)) {
        logError("Bee swarm descriptor %s names no usable colour table (colors=%s); its bees stay white.\n",
            desc.m_name.c_str(), desc.m_colors.c_str());
    } else if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        m_palette = resources->getColorTable(desc.m_colors);
    }
    // The spawn point becomes home: chooseNextBush may look for a bush near it, and falls back to
    // it when no bush is found.
    m_home = position;
    init();
}

XKRandom& ABeeSwarm::setupRandom() const
{
    // Set-up draws use the segment's generator when there is one; flight in cruise and hover uses
    // the global random functions instead.
    return m_segment != nullptr ? m_segment->m_random : globalRandom();
}

const XKImageAnimation* ABeeSwarm::randomBeeAnimation() const
{
    // Uniform pick among the bee animations; a slot is null when the resource manager was missing
    // at init.
    return m_beeAnims[setupRandom().intMod(static_cast<uint32_t>(m_beeAnims.size()))];
}

Color ABeeSwarm::randomBeeColor() const
{
    // White whenever the palette, the segment's colour scheme or the picked colour is missing.
    if (m_palette == nullptr)
        return kColorWhite;
    XKColorGrid scheme;
    if (!getSegmentColorScheme(m_segment, scheme))
        return kColorWhite;
    const uint32_t* colour = getRandomPaletteColor(*m_palette, setupRandom(), &scheme);
    return colour != nullptr ? Color::fromPacked(*colour) : kColorWhite;
}

void ABeeSwarm::init()
{
    // Only empty slots are fetched, so a second init keeps the references already held.
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        for (size_t i = 0; i < m_beeAnims.size(); ++i) {
            if (m_beeAnims[i] == nullptr)
                m_beeAnims[i] = resources->getImageAnimation(kBeeAnimations[i]);
        }
        if (m_cruiseAnim == nullptr)
            m_cruiseAnim = resources->getImageAnimation(kBeeCruiseAnimation);
        if (m_stingAnim == nullptr)
            m_stingAnim = resources->getImageAnimation(kBeeStingAnimation);
        if (m_pollenAnim == nullptr)
            m_pollenAnim = resources->getImageAnimation(kBeePollenAnimation);
    }

    XKRandom& random = setupRandom();
    // The bee count is kBeeSwarmMinBees plus intMod's remainder of kBeeSwarmBeeVariants.
    const int32_t count = kBeeSwarmMinBees + static_cast<int32_t>(random.intMod(kBeeSwarmBeeVariants));
    m_bees.clear();
    const glm::vec2 centre = flat(m_position);
    for (int32_t i = 0; i < count; ++i) {
        ABee bee;
        // Each bee sits on a ring between the two spawn radii, at a random angle round the swarm,
        // with its own height, heading, scale, colour and bee animation.
        const float radius = random.floatRange(kBeeSpawnRadiusMin, kBeeSpawnRadiusMax);
        const float angle = random.angle();
        bee.position = centre + radius * direction(angle);
        bee.height = random.floatRange(kBeeHeightMin, kBeeHeightMax);
        bee.heading = random.angle();
        bee.scale = random.floatRange(kBeeScaleMin, kBeeScaleMax);
        bee.color = randomBeeColor();
        bee.cursor.start(randomBeeAnimation());
        m_bees.push_back(bee);
    }

    // The return stack is cleared, so an init after a record load starts afresh in rest.
    m_states.clearReturnStack();
    m_states.setCurrentState(BeeSwarmState::kRest);
    m_timer = 0.0f;
    m_scanTimer = 0.0f;
    // With both flags set, the first rest update chooses a bush by the visiting rules, home chance
    // included; until then the target is the swarm's own position.
    m_chooseNext = true;
    m_visiting = true;
    m_target = centre;
}

// [SECTION] Record

bool ABeeSwarm::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // A buffer that is too small gets nothing written and false back.
    if (record.size() < kBeeSwarmRecordSize) {
        logError("ABeeSwarm record needs %u bytes, got %zu; not written.\n",
            static_cast<unsigned>(kBeeSwarmRecordSize), record.size());
        return false;
    }
    // Zeroed first, so bytes no writer touches read as 0.
    std::fill_n(record.begin(), kBeeSwarmRecordSize, uint8_t{0});
    // Base fields first; the swarm's fields then go at their fixed offsets on top.
    if (!serializeBody(record) || !serializeBase(record, strings))
        return false;
    AAnimalRecordWriter out(record, strings, "ABeeSwarm");
    out.write<float>(kBeeSwarmRecordFacing, m_heading);
    out.write<float>(kBeeSwarmRecordHomeX, m_home.x);
    out.write<float>(kBeeSwarmRecordHomeY, m_home.y);
    // The palette is stored by name through the string table with a 32-bit index; no palette
    // writes an empty name.
    out.writeName(kBeeSwarmRecordPalette, m_palette != nullptr ? m_palette->getName() : std::string(),
        ARecordIndexWidth::k32);
    return true;
}

bool ABeeSwarm::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    m_classId = kClassId;
    if (record.size() < kBeeSwarmRecordSize) {
        logError("ABeeSwarm record needs %u bytes, got %zu; record skipped.\n",
            static_cast<unsigned>(kBeeSwarmRecordSize), record.size());
        return false;
    }
    if (!deserializeBody(record) || !deserializeBase(record, strings))
        return false;
    m_typeId = kTypeId;
    m_flags |= kObjectFlagCreature;
    const AAnimalRecordReader in(record, strings, "ABeeSwarm");
    // Each read is given a range and a fallback: 0 for the facing, the restored position for each
    // home coordinate.
    m_heading = in.read<float>(kBeeSwarmRecordFacing, -kTwoPi, kTwoPi, 0.0f, "facing");
    m_home.x = in.read<float>(kBeeSwarmRecordHomeX, -kRecordCoordinateLimit, kRecordCoordinateLimit, m_position.x,
        "home x");
    m_home.y = in.read<float>(kBeeSwarmRecordHomeY, -kRecordCoordinateLimit, kRecordCoordinateLimit, m_position.y,
        "home y");
    releaseResources();
    const std::string& paletteName = in.readName(kBeeSwarmRecordPalette, ARecordIndexWidth::k32, true, "palette");
    if (!paletteName.empty()) {
        if (XKResourceMgr* resources = XKResourceMgr::instance())
            m_palette = resources->getColorTable(paletteName);
    }
    // Bush and prey references do not survive a load; init then rebuilds the bees and starts in
    // rest.
    releaseHeld(m_bush);
    releaseHeld(m_prey);
    init();
    return true;
}

// [SECTION] Update and the bees' flight

void ABeeSwarm::update(float dt)
{
    // States run first, so a target set by rest or attack steers the bees this same update; then
    // every bee flies and the object moves to their centre.
    m_states.update(dt);
    for (size_t i = 0; i < m_bees.size(); ++i) {
        ABee& bee = m_bees[i];
        const glm::vec2 flock = flockVector(i);
        const glm::vec2 pull = m_target - bee.position;
        // Travelling, the whole pull is capped at kBeeCruisePull; visiting, it is scaled by the
        // hover factor first and then capped, so bees near the target feel a weaker pull.
        if (!m_visiting)
            cruise(bee, flock + limitLength(pull, kBeeCruisePull), dt);
        else
            hover(bee, flock + limitLength(pull * kBeeHoverPullFactor, kBeeHoverPull), dt);
    }
    placeFromBees();
}

glm::vec2 ABeeSwarm::flockVector(size_t index) const
{
    // Only other bees within the neighbour radius and not behind this one, by the dot of the
    // offset with its heading, count.
    const ABee& bee = m_bees[index];
    const glm::vec2 ahead = direction(bee.heading);
    glm::vec2 alignment{0.0f};
    glm::vec2 separation{0.0f};
    glm::vec2 centre{0.0f};
    int32_t neighbours = 0;
    for (size_t j = 0; j < m_bees.size(); ++j) {
        if (j == index)
            continue;
        const glm::vec2 offset = m_bees[j].position - bee.position;
        const float distanceSq = glm::dot(offset, offset);
        if (!(distanceSq < kBeeNeighbourRadius * kBeeNeighbourRadius))
            continue;
        // A bee on the very same spot has no direction: it is neither ahead nor apart.
        if (!(distanceSq > kBeeFlockEpsilon))
            continue;
        const float distance = std::sqrt(distanceSq);
        // Behind is a negative dot; e.g. heading 0 and a neighbour at (-5, 0) gives -1 and is
        // skipped.
        if (glm::dot(ahead, offset / distance) < 0.0f)
            continue;
        alignment += direction(m_bees[j].heading);
        // Separation pushes away by offset / distance squared, so a neighbour 2 units off pushes
        // with strength 1/2 and one 10 off with 1/10.
        separation -= offset / distanceSq;
        centre += m_bees[j].position;
        ++neighbours;
    }
    // With no neighbours only the pull to the target steers.
    if (neighbours == 0)
        return glm::vec2{0.0f};
    // Cohesion aims at the neighbours' mean position; each term is made unit length when long
    // enough, so the three weights set the balance.
    const glm::vec2 cohesion = centre / static_cast<float>(neighbours) - bee.position;
    return kBeeAlignmentWeight * unitIfLong(alignment) + kBeeSeparationWeight * unitIfLong(separation) +
           kBeeCohesionWeight * unitIfLong(cohesion);
}

void ABeeSwarm::cruise(ABee& bee, glm::vec2 steering, float dt)
{
    // Switching from hover starts the cruise animation and scales the time left by the cruise
    // share.
    if (bee.mode == ABeeMode::kHover) {
        bee.mode = ABeeMode::kCruise;
        bee.cursor.start(m_cruiseAnim);
        bee.timer *= kBeeCruiseTimerShare;
    }
    // Zero steering keeps the heading as it is.
    if (glm::dot(steering, steering) > 0.0f)
        bee.heading = easeAngleOverStep(std::atan2(steering.y, steering.x), bee.heading, kBeeCruiseTurnRate, dt);
    bee.timer -= dt;
    // When the timer runs out, a new random timer and cruise speed are drawn.
    if (!(bee.timer > 0.0f)) {
        bee.timer = randomFloatRange(kBeeTimerMin, kBeeTimerMax);
        bee.speed = randomFloatRange(kBeeCruiseSpeedMin, kBeeCruiseSpeedMax);
    }
    // The animation rate follows the speed, clamped between its min and max, so faster bees play
    // faster up to a cap.
    bee.cursor.advance(std::clamp(bee.speed * kBeeCruiseAnimRate, kBeeCruiseAnimMin, kBeeCruiseAnimMax) *
                       kBeeCruiseAnimScale * dt);
    bee.position += direction(bee.heading) * amountOverStep(bee.speed, dt);
    // Ground is taken under the new position; draw places the bee at ground plus its own height.
    bee.ground = m_segment != nullptr ? m_segment->getSurfaceHeight(bee.position) : 0.0f;
}

void ABeeSwarm::hover(ABee& bee, glm::vec2 steering, float dt)
{
    if (bee.mode == ABeeMode::kCruise) {
        bee.mode = ABeeMode::kHover;
        bee.cursor.start(randomBeeAnimation());
        bee.timer *= kBeeHoverTimerShare;
    }
    if (glm::dot(steering, steering) > 0.0f) {
        // Bees at or below the slow hover speed turn at the slow rate, the rest at the cruise
        // rate.
        const float rate = bee.speed <= kBeeHoverSlowSpeed ? kBeeHoverSlowTurnRate : kBeeCruiseTurnRate;
        bee.heading = easeAngleOverStep(std::atan2(steering.y, steering.x), bee.heading, rate, dt);
    }
    bee.timer -= dt;
    if (!(bee.timer > 0.0f)) {
        bee.timer = randomFloatRange(kBeeTimerMin, kBeeTimerMax);
        // Out of every kBeeDartChanceOf resets, on average kBeeDartChance give the dart speed; the
        // others a random hover speed.
        bee.speed = randomIntMod(kBeeDartChanceOf) < kBeeDartChance
            ? kBeeDartSpeed
            : randomFloatRange(kBeeHoverSpeedMin, kBeeHoverSpeedMax);
    }
    const uint16_t before = bee.cursor.frame;
    bee.cursor.advance(dt);
    // Back at its first frame, the bee plays one of the bee animations afresh.
    if (bee.cursor.frame == 0 && before != 0)
        bee.cursor.animation = randomBeeAnimation();
    bee.position += direction(bee.heading) * amountOverStep(bee.speed, dt);
    bee.ground = m_segment != nullptr ? m_segment->getSurfaceHeight(bee.position) : 0.0f;
}

void ABeeSwarm::placeFromBees()
{
    // Bounds start from the swarm's previous position, so the spread covers the bees together with
    // where the swarm was.
    const glm::vec2 before = flat(m_position);
    if (m_bees.empty())
        return;
    glm::vec2 sum{0.0f};
    glm::vec2 low = before;
    glm::vec2 high = before;
    for (const ABee& bee : m_bees) {
        sum += bee.position;
        low = glm::min(low, bee.position);
        high = glm::max(high, bee.position);
    }
    const glm::vec2 mean = sum / static_cast<float>(m_bees.size());
    // Height is the surface under the bees' mean position.
    const float z = m_segment != nullptr ? m_segment->getSurfaceHeight(mean) : m_position.z;
    // The spread is the larger side of that box; rest uses it to tell that the bees have gathered
    // at their target.
    m_aabbRadius = std::max(high.x - low.x, high.y - low.y);
    setPosition({mean.x, mean.y, z});
    refile();
}

// [SECTION] Drawing

void ABeeSwarm::draw()
{
    if ((m_flags & kObjectFlagHidden) != 0)
        return;
    // A bee whose cursor has no frame or image is skipped; depth is ground + bee height + the
    // frame's offset times the bee's scale, tinted with its colour.
    for (const ABee& bee : m_bees) {
        const XKImageEntry* frame = currentFrame(bee.cursor);
        if (frame == nullptr || frame->getImage() == nullptr)
            continue;
        frame->getImage()->draw(bee.position, bee.heading - kPi * 0.5f + frame->angle, bee.scale * frame->scale,
            bee.ground + bee.height + bee.scale * frame->depthOffset, bee.color.packed());
    }
}

void ABeeSwarm::drawShadow()
{
    if ((m_flags & kObjectFlagHidden) != 0)
        return;
    // Same placement as draw, drawn white without a tint.
    for (const ABee& bee : m_bees) {
        const XKImageEntry* frame = currentFrame(bee.cursor);
        if (frame == nullptr || frame->getImage() == nullptr)
            continue;
        frame->getImage()->drawWhite(bee.position, bee.heading - kPi * 0.5f + frame->angle, bee.scale * frame->scale,
            bee.ground + bee.height + bee.scale * frame->depthOffset);
    }
}

// [SECTION] Rest: bush visits and the prey scan

void ABeeSwarm::stateRest(float dt)
{
    // While visiting and not yet choosing, the visit counts down; when it runs out the next bush
    // is chosen in this same update.
    if (!m_chooseNext && m_visiting) {
        m_timer -= dt;
        if (!(m_timer > 0.0f)) {
            m_timer = 0.0f;
            m_chooseNext = true;
        }
    }
    if (m_chooseNext)
        chooseNextBush();

    const glm::vec2 own = flat(m_position);
    const glm::vec2 toTarget = m_target - own;
    // Arrival needs both nearness to the target and bees bunched tighter than the arrival spread;
    // then a visit of random length starts.
    if (!m_visiting && glm::dot(toTarget, toTarget) < kBeeSwarmArriveSq && m_aabbRadius < kBeeSwarmArriveSpread) {
        m_visiting = true;
        m_timer = randomFloatRange(kBeeSwarmVisitMin, kBeeSwarmVisitMax);
    }

    // The prey scan runs on its own timer, once per kBeeSwarmScanTime seconds, whether the swarm
    // is visiting or travelling.
    countDownAlways(m_scanTimer, dt);
    if (m_scanTimer > 0.0f)
        return;
    m_scanTimer = kBeeSwarmScanTime;
    if (AGameObject* found = findPrey())
        startAttack(found);
}

void ABeeSwarm::chooseNextBush()
{
    // From a visit, kBeeSwarmHomeChance in kBeeSwarmHomeChanceOf times the nearest bush to home,
    // else a random bush at near then far range; not visiting, or nothing found, the nearest bush
    // to the swarm; no bush, or a home pick that finds none, sends it home.
    m_chooseNext = false;
    const glm::vec2 own = flat(m_position);
    AGameObject* next = nullptr;
    if (m_segment != nullptr) {
        if (m_visiting && randomIntMod(kBeeSwarmHomeChanceOf) < kBeeSwarmHomeChance) {
            next = m_segment->findNearestObjectOfType(m_home, kBeeSwarmHomeRadius, SceneryType::kBush);
        } else {
            if (m_visiting) {
                next = m_segment->pickRandomObjectNear(own, kBeeSwarmNearBushMin, kBeeSwarmNearBushMax,
                    SceneryType::kBush);
                if (next == nullptr) {
                    next = m_segment->pickRandomObjectNear(own, kBeeSwarmFarBushMin, kBeeSwarmFarBushMax,
                        SceneryType::kBush);
                }
            }
            if (next == nullptr)
                next = m_segment->findNearestObjectOfType(own, kBeeSwarmBushSearch, SceneryType::kBush);
        }
    }
    m_target = next != nullptr ? flat(next->m_position) : m_home;
    // Travelling until rest sees the bees arrive.
    m_visiting = false;
    AGameObject* previous = m_bush;
    m_bush = nullptr;
    // The new bush is retained for as long as it stays the target.
    if (next != nullptr)
        next->retain();
    // The bush just left gets pollen if visible, is sent kDestroyBush and is released.
    if (previous != nullptr) {
        if ((previous->m_flags & kObjectFlagHidden) == 0)
            emitPollen(*previous);
        destroyBush(*previous);
        releaseHeld(previous);
    }
    m_bush = next;
}

void ABeeSwarm::destroyBush(AGameObject& bush)
{
    // The swarm sets itself as sender so the bush sees it during onMessage.
    if (m_segment != nullptr)
        m_segment->setMessageSender(this);
    bush.onMessage(BeeSwarmCode::kDestroyBush);
}

void ABeeSwarm::emitPollen(AGameObject& bush)
{
    // Pollen goes into the segment's shared particle pool, scattered in a disc round the swarm and
    // tinted with random colours of the bush.
    if (m_segment == nullptr || !canSpawn(m_pollenAnim))
        return;
    for (int32_t i = 0; i < kBeePollenParticles; ++i) {
        const glm::vec2 at = flat(m_position) + direction(randomAngle()) * randomFloatRange(0.0f, kBeePollenRadius);
        const float depth = m_position.z + randomFloatRange(kBeePollenHeightMin, kBeePollenHeightMax);
        const float angle = randomAngle();
        const float scale = randomFloatRange(kBeePollenScaleMin, kBeePollenScaleMax);
        const float speed = randomFloatRange(kBeePollenSpeedMin, kBeePollenSpeedMax);
        const uint32_t flags = kParticleAnimLifetime | (randomBool() ? kParticleMirror : 0u);
        // Velocity is zero and the random speed goes in the play-speed place, so the pollen stays
        // where it spawned.
        m_segment->m_particles.spawnWithVelocity(flags, at, depth, angle, scale, glm::vec2{0.0f}, 0.0f,
            kBeeParticleLifetime, speed, bush.getRandomColor().packed(), m_pollenAnim);
    }
}

AGameObject* ABeeSwarm::findPrey() const
{
    if (m_segment == nullptr)
        return nullptr;
    const glm::vec2 own = flat(m_position);
    AGameObject* found = m_segment->findNearestActiveObject(own, kBeeSwarmPreyRadius, *this, false);
    // Only the nearest active object within the prey radius is a candidate; an inactive one or one
    // in a special mode means no prey this scan.
    if (found == nullptr || !found->isActive() || found->isSpecialMode())
        return nullptr;
    // The avatar must also be within kBeeSwarmAvatarRadius, the same reach attack_reach reports
    // for the swarm.
    if (found == m_segment->m_avatar) {
        const glm::vec2 offset = flat(found->m_position) - own;
        if (!(glm::dot(offset, offset) <= kBeeSwarmAvatarRadius * kBeeSwarmAvatarRadius))
            return nullptr;
    }
    return found;
}

void ABeeSwarm::startAttack(AGameObject* prey)
{
    // Retained before the old prey is released, so choosing the same prey again keeps it alive.
    prey->retain();
    releaseHeld(m_prey);
    m_prey = prey;
    postMusic(AMusicEvent::kBeesNear);
    m_states.setCurrentState(BeeSwarmState::kAttack);
    m_visiting = false;
    m_timer = randomFloatRange(kBeeSwarmAttackMin, kBeeSwarmAttackMax);
    m_scanTimer = kBeeSwarmAttackScanDelay;
    // The current bush is sent kDestroyBush and dropped as the swarm leaves it.
    if (m_bush != nullptr) {
        destroyBush(*m_bush);
        releaseHeld(m_bush);
    }
}

// [SECTION] Attack

void ABeeSwarm::stateAttack(float dt)
{
    bool over = false;
    AGameObject* prey = m_prey;
    // Prey that is gone, inactive or in a special mode ends the attack.
    if (prey == nullptr || !prey->isActive() || prey->isSpecialMode()) {
        over = true;
    } else {
        m_target = flat(prey->m_position);
        const glm::vec2 offset = m_target - flat(m_position);
        const float distanceSq = glm::dot(offset, offset);
        // Outside sting range the swarm chases and gives up only beyond the escape distance;
        // inside, it stings and stops once the prey is no longer active.
        if (distanceSq >= kBeeSwarmStingSq) {
            over = distanceSq > kBeeSwarmEscapeSq;
        } else {
            sting(dt);
            over = !prey->isActive();
        }
    }
    // The attack timer runs in every case; when it runs out, the attack ends even with the prey
    // still near.
    m_timer -= dt;
    if (!(m_timer > 0.0f)) {
        m_timer = 0.0f;
        endAttack();
    } else if (over) {
        endAttack();
    }
}

void ABeeSwarm::endAttack()
{
    // Checked before the prey is released: after an attack on the avatar the next scan waits a
    // rest from the avatar range instead.
    const bool wasAvatar = m_prey != nullptr && m_segment != nullptr && m_prey == m_segment->m_avatar;
    m_states.setCurrentState(BeeSwarmState::kRest);
    m_timer = 0.0f;
    // The next rest update chooses a bush by the travelling rules, since m_visiting is false.
    m_chooseNext = true;
    m_visiting = false;
    m_scanTimer = wasAvatar ? randomFloatRange(kBeeSwarmAvatarRestMin, kBeeSwarmAvatarRestMax)
                            : randomFloatRange(kBeeSwarmRestMin, kBeeSwarmRestMax);
    releaseHeld(m_prey);
}

void ABeeSwarm::sting(float dt)
{
    AGameObject* prey = m_prey;
    const glm::vec2 own = flat(m_position);
    const glm::vec2 toPrey = flat(prey->m_position) - own;
    if (m_segment != nullptr) {
        XKRandom& random = m_segment->m_random;
        // The sting particle lies a share of the way to the prey plus a random offset, at a random
        // height above the surface there.
        const glm::vec2 at = own + kBeeStingShare * toPrey + direction(random.angle()) * kBeeStingOffset;
        const float depth = m_segment->getSurfaceHeight(at) + random.floatRange(kBeeStingHeightMin, kBeeStingHeightMax);
        Color colour = kColorWhite;
        XKColorGrid scheme;
        if (m_palette != nullptr && getSegmentColorScheme(m_segment, scheme)) {
            if (const uint32_t* picked = getRandomPaletteColor(*m_palette, random, &scheme))
                colour = Color::fromPacked(*picked);
        }
        const float angle = random.angle();
        const float scale = random.floatRange(kBeeStingScaleMin, kBeeStingScaleMax);
        const float speed = random.floatRange(kBeeStingSpeedMin, kBeeStingSpeedMax);
        if (canSpawn(m_stingAnim)) {
            m_segment->m_particles.spawnWithVelocity(kParticleAnimLifetime | kParticleCastsShadow, at, depth, angle,
                scale, glm::vec2{0.0f}, 0.0f, kBeeParticleLifetime, speed, colour.packed(), m_stingAnim);
        }
    }
    // The swarm faces its prey unless it sits exactly on it.
    if (glm::dot(toPrey, toPrey) > 0.0f)
        m_heading = std::atan2(toPrey.y, toPrey.x);
    if (m_segment != nullptr) {
        m_segment->setMessageSender(this);
        // Exposure is scaled by dt, so the prey gets kBeeSwarmStingExposure per second of
        // stinging.
        m_segment->m_messageValue = kBeeSwarmStingExposure * dt;
    }
    // prey is not null here: stateAttack calls sting only after checking it.
    prey->onMessage(CreatureCode::kExposure);
    postMusic(AMusicEvent::kBeesAttack);
}

// Patrol and flee do nothing, and no code here enters them.
void ABeeSwarm::statePatrol(float /*dt*/) {}

void ABeeSwarm::stateFlee(float /*dt*/) {}
