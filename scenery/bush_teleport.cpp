// ABushTeleport (see bush_teleport.h).
#include "scenery/bush_teleport.h"

#include "core/geometry_2d.h"
#include "core/key_value_map.h"
#include "core/random.h"
#include "objects/avatar.h"
#include "render/image_animation.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "scenery/scenery_codes.h"
#include "scenery/scene_effects.h"
#include "scenery/scenery_record.h"
#include "scenery/teleporting_animal.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kSparkleAnimation = "data/particles/circular/05";
constexpr uint16_t kMapMarkerPoint = 4110; // a complex pattern's node on the world map
constexpr uint16_t kMapMarkerLine = 4111;  // an edge drawn between two of its nodes
constexpr const char* kRingAnimation = "data/particles/vaporize/01";
// A quarter turn in radians, which spaces the four start puffs around the bush.
constexpr float kHalfPi = 1.5707964f;

// Idle sparkles.
constexpr float kFirstSparkle = 0.2f;        // seconds after set-up or reading
constexpr float kSparkleIntervalMin = 0.2f;  // seconds
constexpr float kSparkleIntervalMax = 0.3f;
constexpr float kSparkleRadius = 88.0f;      // units around the bush
constexpr float kSparkleHeightMin = 15.0f;
constexpr float kSparkleHeightMax = 60.0f;
constexpr float kSparkleScaleMin = 0.05f;
constexpr float kSparkleScaleMax = 0.1f;
constexpr float kSparkleSpeedMin = 0.5f;
constexpr float kSparkleSpeedMax = 0.8f;
constexpr float kParticleLife = 1.0f;        // seconds

// The start.
constexpr int32_t kPuffs = 4;                // at the bush + 60 units, a quarter turn apart
constexpr float kPuffDistance = 60.0f;
constexpr float kPuffScaleMin = 1.35f;
constexpr float kPuffScaleMax = 1.65f;
constexpr float kPuffHeightMin = 40.0f;
constexpr float kPuffHeightMax = 55.0f;
constexpr float kPuffSpeedMin = 0.7f;
constexpr float kPuffSpeedMax = 0.9f;
constexpr float kStartVolume = 0.3f;

// The swirl.
constexpr float kSwirlScaleMin = 0.2f;
constexpr float kSwirlScaleMax = 0.25f;
constexpr float kSwirlHeightMin = 40.0f;
constexpr float kSwirlHeightBase = 50.0f;    // the top of the heights grows from this by 200 t / 3
constexpr float kSwirlHeightGrowth = 200.0f / 3.0f;
constexpr float kDestinationSwirlFrom = 1.8f; // seconds: the destination swirls too until the jump

// The jump.
constexpr float kFlashHeight = 50.0f;        // above the bush
constexpr float kFlashImageSize = 132.0f;    // units the sparkle image spans at scale 1
constexpr float kShakeRadius = 170.0f;       // units: plants around both ends shake
constexpr float kObjectFlashLift = 10.0f;    // above the carried object's top
constexpr float kObjectFlashSize = 3.0f;     // times the carried object's radius
constexpr int32_t kObjectFlashPairs = 4;
constexpr uint32_t kNotCarriedFlags = kObjectFlagRemoved | kObjectFlagHidden | kObjectFlagDying |
    kObjectFlagLandingBlocker;
constexpr size_t kCarriedReserve = 256;      // objects, reserved once
constexpr size_t kNearAnimalsReserve = 16;   // sheep near a toucher, reserved once

// The type ids that a teleport carries: animals, most scenery and pattern parts,
// not grass, ground objects, stones, the jump and teleport objects, storytellers
// and birds.
bool isCarried(uint16_t typeId)
{
    // The type ids 105 to 107 and 111 to 114 fall in gaps, and so do 1400 and 1600. For example,
    // 103 (a plain bush) and 115 (a sparse bush) are carried, but 113 (a jump bush) and 114 (a
    // teleport bush) are not.
    return (typeId >= 100 && typeId <= 104) || (typeId >= 108 && typeId <= 110) ||
        (typeId >= 115 && typeId <= 1399) || (typeId >= 1401 && typeId <= 1599) ||
        (typeId >= 1601 && typeId <= 2047) || typeId == SceneryType::kComplexPatternPart;
}

// How many swirl particles a step makes at t seconds.
int32_t swirlCount(float t)
{
    // The count rises and then falls around the jump. For example, t = 0.5 gives 3, 1.2 gives 6,
    // 2.0 gives 9, 2.3 gives 6 and 2.7 gives 3. At the edges, t = 1.0 still gives 3 and t = 2.25
    // already gives 6.
    if (t <= 1.0f)
        return 3;
    if (t <= 1.5f)
        return 6;
    if (t < 2.25f)
        return 9;
    if (t < 2.5f)
        return 6;
    return 3;
}

} // namespace


ABushTeleport::~ABushTeleport()
{
    // Releases the two retained animations; the bush itself gives back its look.
    releaseAnimations();
}

void ABushTeleport::releaseAnimations()
{
    // Loops over the members' addresses so one body releases and nulls both. Nulling them lets
    // loadParticles call this again without releasing twice.
    for (XKImageAnimation** animation : {&m_sparkleAnimation, &m_ringAnimation}) {
        if (*animation != nullptr)
            (*animation)->release();
        *animation = nullptr;
    }
}

void ABushTeleport::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    ABush::loadGraphics(desc, position, segment);
    // Keeps the bush from fading and keeps it when the scene fades.
    m_flags |= kObjectFlagNoFade | kObjectFlagKeepWhenFaded;
    m_typeId = kTypeId;
    loadParticles();
}

void ABushTeleport::loadParticles()
{
    // Releases first, so a second load (deserialize after setup) does not hold the old references
    // twice.
    releaseAnimations();
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        m_sparkleAnimation = resources->getImageAnimation(kSparkleAnimation);
        m_ringAnimation = resources->getImageAnimation(kRingAnimation);
    }
    // The first idle sparkle comes 0.2 s later; the phase goes back to before the jump.
    m_timer = kFirstSparkle;
    m_phase = 0.0f;
    // Reserving again at the same capacity does nothing, so the scratch vectors keep their storage
    // across reads.
    m_carried.reserve(kCarriedReserve);
    m_nearAnimals.reserve(kNearAnimalsReserve);
}

void ABushTeleport::parseExtraArg(const XKKeyValueMap& args)
{
    m_target = args.getString("target");
}

// [SECTION] Touch and start

void ABushTeleport::onMessage(int32_t code)
{
    if (code != SceneryMessage::kTouch) {
        ABush::onMessage(code);
        return;
    }
    // The toucher is whoever is the segment's message sender at the moment of the touch.
    AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
    // A touch during a running teleport, or without a sender, is ignored.
    if (isTeleporting() || sender == nullptr)
        return;
    // On acceptance the bush becomes the sender before the toucher gets 143, so the toucher sees
    // the bush as the sender of that message.
    if (sender->request(this, SceneryMessage::kTeleport)) {
        m_segment->setMessageSender(this);
        sender->onMessage(SceneryMessage::kTeleport);
        teleport();
        return;
    }
    // Refused: the toucher is about to be carried off by a sheep of its own. The bush
    // takes over: those sheep stay, and the bush carries the toucher (and them).
    if (cancelAnimalTeleports(*sender) == 0)
        return;
    teleport();
    m_segment->setMessageSender(this);
    sender->onMessage(SceneryMessage::kTeleport);
}

int32_t ABushTeleport::cancelAnimalTeleports(const AGameObject& toucher)
{
    // Cleared before and after the query, so the scratch holds no pointers between touches.
    m_nearAnimals.clear();
    m_segment->getObjectsOfType(glm::vec2(toucher.m_position), kAnimalReach, kSelfTeleportingType, m_nearAnimals);
    int32_t cancelled = 0;
    for (AGameObject* object : m_nearAnimals) {
        // Only sheep that are ATeleportingAnimal and already teleporting count; other objects of
        // the type are skipped.
        auto* animal = dynamic_cast<ATeleportingAnimal*>(object);
        if (animal != nullptr && animal->isTeleporting()) {
            animal->cancelTeleport();
            ++cancelled;
        }
    }
    m_nearAnimals.clear();
    return cancelled;
}

void ABushTeleport::teleport()
{
    if (m_segment == nullptr)
        return;
    const ANamedArea* area = m_segment->findArea(m_target);
    // Without the target area, m_teleporting stays 0 and the bush keeps sparkling.
    if (area == nullptr)
        return;
    m_destination = area->randomPoint(m_segment->m_random);
    // From here m_timer counts up from the start, instead of down to the next sparkle.
    m_timer = 0.0f;
    m_phase = 0.0f;
    m_segment->addTrackedObject(this);
    const glm::vec2 here(m_position);
    playScenerySound("sheep_teleport", kStartVolume, here, m_position.z, false);
    addSceneryDesignEvent("bush", "port", segmentLevelName(m_segment));
    // The puffs for i = 0 to 3 point at 0, π/2, π and 3π/2. For example, i = 1 puts a puff at the
    // bush plus (0, 60).
    for (int32_t i = 0; i < kPuffs; ++i) {
        const float direction = kHalfPi * static_cast<float>(i);
        const glm::vec2 at = here + kPuffDistance * glm::vec2(std::cos(direction), std::sin(direction));
        // About half of the puffs are drawn mirrored.
        const uint32_t mirror = randomFloat01() < 0.5f ? kParticleMirror : 0u;
        const float rotation = randomAngle();
        const float scale = randomFloatRange(kPuffScaleMin, kPuffScaleMax);
        const float height = m_position.z + randomFloatRange(kPuffHeightMin, kPuffHeightMax);
        const float speed = randomFloatRange(kPuffSpeedMin, kPuffSpeedMax);
        if (m_ringAnimation != nullptr) {
            m_segment->m_particles.spawnWithVelocity(mirror, at, height, rotation, scale, {0.0f, 0.0f}, 0.0f,
                kParticleLife, speed, kColorWhite.packed(), m_ringAnimation);
        }
    }
    // The teleporting state is set last, after every puff has been spawned.
    m_teleporting = 1;
}

// [SECTION] Per frame

void ABushTeleport::update(float dt)
{
    if (m_segment == nullptr)
        return;
    if (isTeleporting())
        teleportStep(dt);
    else
        sparkle(dt);
}

void ABushTeleport::sparkle(float dt)
{
    m_timer -= dt;
    if (m_timer > 0.0f)
        return;
    // The next sparkle comes 0.2 to 0.3 s later, which is about three to five a second.
    m_timer = randomFloatRange(kSparkleIntervalMin, kSparkleIntervalMax);
    const glm::vec2 at = glm::vec2(m_position) + randomPointInCircle(kSparkleRadius);
    const float height = randomFloatRange(kSparkleHeightMin, kSparkleHeightMax);
    const float rotation = randomAngle();
    const float scale = randomFloatRange(kSparkleScaleMin, kSparkleScaleMax);
    const float speed = randomFloatRange(kSparkleSpeedMin, kSparkleSpeedMax);
    if (m_sparkleAnimation != nullptr) {
        // The sparkle is tinted with the bush's own colour at that height, so it matches the
        // leaves.
        m_segment->m_particles.spawnWithVelocity(0, at, m_position.z + height, rotation, scale, {0.0f, 0.0f}, 0.0f,
            kParticleLife, speed, getColorAtHeight(height).packed(), m_sparkleAnimation);
    }
}

void ABushTeleport::swirl(glm::vec2 centre, int32_t count, float t)
{
    // The ramp rises linearly to 1 at the jump, then falls by 1 each second. For example, t = 1
    // gives 0.5, t = 2 gives 1, t = 2.5 gives 0.5 and t = 3 gives 0.
    const float ramp = t < kJumpTime ? std::clamp(t / kJumpTime, 0.0f, 1.0f) : std::clamp(1.0f - (t - kJumpTime), 0.0f, 1.0f);
    for (int32_t i = 0; i < count; ++i) {
        const glm::vec2 at = centre + randomPointInCircle(kSwirlRadius);
        const float scale = randomFloatRange(kSwirlScaleMin, kSwirlScaleMax) * ramp;
        // The top of the height range grows with t: it is 50 at t = 0, 150 at t = 1.5 and 250 at t
        // = 3.
        const float height = m_position.z + randomFloatRange(kSwirlHeightMin, kSwirlHeightBase + kSwirlHeightGrowth * t);
        const float rotation = randomAngle();
        if (m_sparkleAnimation != nullptr) {
            m_segment->m_particles.spawnWithVelocity(0, at, height, rotation, scale, {0.0f, 0.0f}, 0.0f,
                kParticleLife, 1.0f, kColorWhite.packed(), m_sparkleAnimation);
        }
    }
}

void ABushTeleport::flash(glm::vec2 position, float height, float size, uint32_t color)
{
    if (m_sparkleAnimation == nullptr)
        return;
    // Dividing by the image span turns units into a scale. For example, a flash of kReach (275)
    // gives a scale of about 2.08.
    m_segment->m_particles.spawnWithVelocity(0, position, height, 0.0f, size / kFlashImageSize, {0.0f, 0.0f}, 0.0f,
        kParticleLife, 1.0f, color, m_sparkleAnimation);
}

void ABushTeleport::teleportStep(float dt)
{
    m_timer += dt;
    const float t = m_timer;
    // The swirls stop at the end time; the destination swirls only between 1.8 s and the jump at 2
    // s.
    if (t < kEndTime) {
        const int32_t count = swirlCount(t);
        swirl(glm::vec2(m_position), count, t);
        if (t > kDestinationSwirlFrom && t < kJumpTime)
            swirl(m_destination, count, t);
    }
    // Phase 0 makes the carry run exactly once, on the first step past 2 s.
    if (t > kJumpTime && m_phase == 0.0f)
        carryObjects();
    // The carry check comes before this, so a single long frame that passes both 2 s and 3 s still
    // carries first. After the end, the timer is 0, so the next update's sparkle fires at once.
    // Phase 2 lasts until teleport resets it.
    if (t > kEndTime && m_phase < 1.5f) {
        m_timer = 0.0f;
        m_phase = 2.0f;
        m_teleporting = 0;
    }
}

void ABushTeleport::carryObjects()
{
    // The phase is set before anything else, so the carry cannot run again.
    m_phase = 1.0f;
    const glm::vec2 here(m_position);
    // The start flash height varies by up to one unit either way.
    const float jitter = randomFloatRange(-1.0f, 1.0f);
    flash(here, m_position.z + kFlashHeight + jitter, kReach, kColorWhite.packed());
    // The bush becomes the sender before each broadcast, so the plants that shake see the bush as
    // the sender.
    m_segment->setMessageSender(this);
    m_segment->sendMessageInRadius(SceneryMessage::kShake, here, kShakeRadius);

    m_carried.clear();
    // Objects that are removed, hidden, dying or landing blockers are left out of the query.
    m_segment->m_quadTree.getObjectsInRadius(here, kReach, kNotCarriedFlags, m_carried);
    // One offset for all objects keeps their layout. For example, a bush at (100, 100) with a
    // destination of (500, 300) gives an offset of (400, 200), so an object at (120, 90) moves to
    // (520, 290).
    const glm::vec2 offset = m_destination - here;
    // The height of the last carried object places the end sound; it stays 0 when nothing is
    // carried.
    float lastHeight = 0.0f;
    bool avatarCarried = false;
    for (AQuadTreeItem* item : m_carried) {
        auto* object = static_cast<AGameObject*>(item); // a segment's tree holds game objects alone
        if (object == this || !isCarried(object->m_typeId))
            continue;
        const glm::vec3 from = object->m_position;
        object->moveTo(from.x + offset.x, from.y + offset.y);
        // The destination is read after the move, so its height is whatever moveTo left.
        const glm::vec3 to = object->m_position;
        lastHeight = to.z;
        const float top = object->getHeight();
        const float size = kObjectFlashSize * object->m_body.radius;
        const uint32_t color = object->getLastColor().packed();
        // Each carried object gets four flash pairs, one flash at each end, in its last colour.
        for (int32_t i = 0; i < kObjectFlashPairs; ++i) {
            flash(glm::vec2(from), top + from.z + kObjectFlashLift, size, color);
            flash(glm::vec2(to), top + to.z + kObjectFlashLift, size, color);
        }
        if (m_segment->m_avatar != nullptr && object == static_cast<AGameObject*>(m_segment->m_avatar)) {
            avatarCarried = true;
        } else if (object->m_classId == kClassIdACPObject) {
            // A complex pattern's part takes the map's marks of its node along.
            m_segment->moveMapMarker(glm::vec2(from), glm::vec2(to), kMapMarkerPoint);
            m_segment->moveMapMarker(glm::vec2(from), glm::vec2(to), kMapMarkerLine);
        }
    }
    // The camera snap and the teleported message wait until every object has moved.
    if (avatarCarried) {
        SceneEffects::snapCameraToAvatar();
        m_segment->setMessageSender(this);
        m_segment->m_avatar->onMessage(SceneryMessage::kTeleported);
    }
    playScenerySound("sheep_teleport_end", 1.0f, m_destination, lastHeight, false);
    // The arrival flash uses the bush's own height, not the height at the destination.
    flash(m_destination, m_position.z + kFlashHeight, kReach, kColorWhite.packed());
    m_segment->setMessageSender(this);
    m_segment->sendMessageInRadius(SceneryMessage::kShake, m_destination, kShakeRadius);
}

// [SECTION] Record

bool ABushTeleport::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // The size is checked before the base write, so a short buffer is left untouched.
    if (record.size() < kTeleportBushRecordSize || !ABush::serialize(record, strings))
        return false;
    // The target's string index takes bytes 76 to 79, right after the 76-byte bush record.
    SceneryRecord::store<uint32_t>(record, kBushRecordSize, strings.getIndex(m_target));
    return true;
}

bool ABushTeleport::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (record.size() < kTeleportBushRecordSize) {
        logError("Record of a teleport bush needs %u bytes, got %zu; not read.\n",
            static_cast<unsigned>(kTeleportBushRecordSize), record.size());
        return false;
    }
    if (!ABush::deserialize(record, strings))
        return false;
    const std::string* target = SceneryRecord::nameAt(strings, SceneryRecord::load<uint32_t>(record, kBushRecordSize), false);
    // A target name that cannot be looked up fails the whole read.
    if (target == nullptr)
        return false;
    m_target = *target;
    // Loading the particles also restarts the idle sparkle timer and the phase.
    loadParticles();
    return true;
}
