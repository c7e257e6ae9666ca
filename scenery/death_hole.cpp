// ADeathHole (see death_hole.h).
#include "scenery/death_hole.h"

#include "core/random.h"
#include "objects/avatar.h"
#include "objects/game_object.h"
#include "scenery/scene_effects.h"
#include "scenery/scenery_codes.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>

namespace {

// Closing and restore skip these types, so the avatar and animals stay where the hole left them.
constexpr uint16_t kTypeAvatar = 1024;
constexpr uint16_t kFirstAnimalType = 1125;
constexpr uint16_t kLastAnimalType = 2047;
// The squared distance is floored at 0.1, so a decal or object at the centre gets a finite push.
constexpr float kMinDistanceSquared = 0.1f; // a point at the centre counts as this far away
constexpr float kPushFactor = 150.0f;
constexpr float kShrinkFactor = 0.8f;
constexpr float kTurnFactor = 2.0f;
constexpr float kTremble = 75.0f;
constexpr float kShoveChance = 20.0f;       // percent per frame
constexpr float kShoveStrength = 17000.0f;
// At full growth a size of 100 catches within 100 × 1.35 + 20 = 155 units.
constexpr float kCatchGrowth = 1.35f;       // catch radius: size x this + kCatchMargin
constexpr float kCatchMargin = 20.0f;

bool isAvatarOrAnimal(const AGameObject& object)
{
    return object.m_typeId == kTypeAvatar ||
        (object.m_typeId >= kFirstAnimalType && object.m_typeId <= kLastAnimalType);
}

// The angle is also stored as a cosine and sine scaled by kDecalTrigScale in int16; every change
// of angle must recompute both.
void setRotationPair(AGroundDecal& decal)
{
    decal.cosine = static_cast<int16_t>(std::cos(decal.angle) * kDecalTrigScale);
    decal.sine = static_cast<int16_t>(std::sin(decal.angle) * kDecalTrigScale);
}

void moveObject(AGameObject& object, glm::vec2 p)
{
    object.setPosition(glm::vec3(p, object.m_position.z));
}

} // namespace

ADeathHole::ADeathHole()
    : ALogicObject(kLogicClassDeathHole)
{
}

ADeathHole::~ADeathHole()
{
    m_savedDecals.clear();
    m_decals.clear();
    // A hole deleted while it still holds objects (its segment torn down with the
    // hole open) gives them back without notices. The segment has already let go
    // of its own references by then, so the hole may be the last holder: it then
    // deletes the object, as every last holder does. A turtle that owns the hole
    // is deleted here, which frees the program's turtle attack.
    for (AGameObject* object : m_objects)
        releaseHeld(object);
    m_objects.clear();
    m_startPositions.clear();
    AGameObject* owner = m_owner;
    m_owner = nullptr;
    releaseHeld(owner);
}

// release() returning true means this was the last reference, so the object is deleted here.
void ADeathHole::releaseHeld(AGameObject* object)
{
    if (object != nullptr && object->release())
        delete object;
}

void ADeathHole::setObjects(const std::vector<AGroundGrid*>& grids, const std::vector<AGameObject*>& objects,
    const glm::vec4& rect, const AGameObject* excluded, AGameObject* owner)
{
    m_savedDecals.clear();
    m_decals.clear();
    // Collects pointers to the decals inside rect from each grid, then copies them into
    // m_savedDecals in the same order: closingStep and restore pair the two lists by index.
    for (AGroundGrid* grid : grids) {
        if (grid != nullptr)
            grid->collectDecalsInRect(m_decals, rect.x, rect.y, rect.z, rect.w);
    }
    m_savedDecals.reserve(m_decals.size());
    for (const AGroundDecal* decal : m_decals)
        m_savedDecals.push_back(*decal);
    // A previous owner is released before the new one is retained.
    if (m_owner != nullptr)
        m_owner->release();
    m_owner = owner;
    if (m_owner != nullptr)
        m_owner->retain();
    m_objects.reserve(objects.size());
    m_startPositions.reserve(objects.size());
    for (AGameObject* object : objects) {
        // Skips null, the excluded object, and anything neither static nor dynamic; each kept
        // object is retained and its start position stored at the same index.
        if (object == nullptr || object == excluded || (object->m_agot != kAgotStatic && object->m_agot != kAgotDynamic))
            continue;
        object->retain();
        m_objects.push_back(object);
        m_startPositions.emplace_back(object->m_position.x, object->m_position.y);
    }
}

void ADeathHole::startRumble(glm::vec2 centre)
{
    m_rumbling = true;
    m_centre = centre;
    // The rumble then ramps m_rumble from 0 to 1 over one second in update.
    m_size = kRumbleSize;
    m_rumble = 0.0f;
    m_closing = false;
}

void ADeathHole::open(glm::vec2 centre, float size, float duration, bool restoreAtEnd)
{
    m_open = true;
    m_centre = centre;
    m_size = size;
    m_remaining = m_duration = duration;
    m_restoreAtEnd = restoreAtEnd;
    m_closing = false;
}

// Catches nothing while closed, closing, or with no duration.
bool ADeathHole::containsPoint(glm::vec2 point) const
{
    if (!m_open || m_closing || m_duration <= 0.0f)
        return false;
    const float elapsed = std::clamp(m_duration - m_remaining, 0.0f, m_duration);
    const glm::vec2 d = point - m_centre;
    // The catch radius grows with the square root of the elapsed fraction: size 100, duration 4, 1
    // s elapsed gives 0.5 × 155 = 77.5 units.
    return std::sqrt(d.x * d.x + d.y * d.y) < std::sqrt(elapsed / m_duration) * (m_size * kCatchGrowth + kCatchMargin);
}

// [SECTION] Per frame

void ADeathHole::setGrade(float elapsed) const
{
    // At 2 s elapsed the grade gets 0.2, 1.3 and 1.3.
    SceneEffects::setHsvGrade(elapsed * 0.1f, 1.0f + elapsed * 0.15f, 1.0f + elapsed * 0.15f);
}

void ADeathHole::queueRemoval()
{
    // Nothing is queued while the segment is tearing down.
    if (m_segment != nullptr && !m_segment->isTearingDown())
        m_segment->removeLogicObject(this);
}

void ADeathHole::endAndNotify()
{
    // The owner is cleared before its message, so a second call finds no owner; it hears
    // kMessageEnded with no sender, then is released through the segment when there is one.
    if (m_owner != nullptr) {
        AGameObject* owner = m_owner;
        m_owner = nullptr;
        if (m_segment != nullptr)
            m_segment->setMessageSender(nullptr);
        owner->onMessage(kMessageEnded);
        if (m_segment != nullptr)
            m_segment->releaseObject(owner);
        else
            owner->release();
    }
}

void ADeathHole::releaseObjects()
{
    for (AGameObject* object : m_objects) {
        if (m_segment != nullptr)
            m_segment->releaseObject(object);
        else
            object->release();
    }
    m_objects.clear();
    m_startPositions.clear();
}

void ADeathHole::update(float dt)
{
    // After the end, update does nothing; while closing, only closingStep runs.
    if (m_ended)
        return;
    if (m_closing) {
        closingStep();
        return;
    }
    float shake = 0.0f;
    if (m_rumbling) {
        // shake = dt × the ramp, full after one second of rumble.
        m_rumble = std::min(m_rumble + dt, 1.0f);
        shake = dt * m_rumble;
    }
    if (m_open) {
        m_remaining -= dt;
        if (m_remaining <= 0.0f) {
            m_closing = true;
            m_remaining = 0.0f;
            // Without restore the hole ends at once: decals and objects stay where they were
            // pushed.
            if (!m_restoreAtEnd) {
                m_ended = true;
                endAndNotify();
                SceneEffects::resetPostEffects();
                releaseObjects();
                queueRemoval();
                return;
            }
        } else {
            setGrade(m_duration - m_remaining);
        }
    }
    // The push scales with time left: size 50 and 2 s left give k = 15000; at dt 0.016 a decal 100
    // units out moves 100 × 1e-4 × 240 = 2.4 units outward that frame.
    const float k = m_remaining * m_size * kPushFactor;
    const float push = k * dt;
    for (AGroundDecal* decal : m_decals) {
        if (m_rumbling) {
            const float dx = decal->x - m_centre.x;
            const float dy = decal->y - m_centre.y;
            // The tremble amplitude falls with distance, size / (distance + 1), so decals near the
            // centre shake most.
            const float a = m_size / (std::sqrt(dx * dx + dy * dy) + 1.0f) * shake * kTremble;
            decal->x += randomFloatRange(-a, a);
            decal->y += randomFloatRange(-a, a);
        }
        if (m_open) {
            const glm::vec2 d(decal->x - m_centre.x, decal->y - m_centre.y);
            const float q = 1.0f / std::max(d.x * d.x + d.y * d.y, kMinDistanceSquared);
            decal->x += d.x * q * push;
            decal->y += d.y * q * push;
            // Scale shrinks and angle turns by q × k × dt times 0.8 and 2, so near decals shrink
            // and spin fastest; scale never drops below 0.
            decal->scale = std::max(0.0f, decal->scale * (1.0f - q * k * kShrinkFactor * dt));
            decal->angle += q * k * kTurnFactor * dt;
            setRotationPair(*decal);
        }
    }
    for (AGameObject* object : m_objects) {
        const glm::vec2 d = glm::vec2(object->m_position) - m_centre;
        // Only objects within 3 × size are shoved, with a 20% chance per frame, in a random
        // direction and with no impulse source.
        if (m_rumbling && d.x * d.x + d.y * d.y <= 9.0f * m_size * m_size) {
            if (randomPercent() < kShoveChance) {
                if (m_segment != nullptr)
                    m_segment->setImpulseSource(nullptr);
                const float a = randomAngle();
                object->applyImpulse(kShoveStrength, glm::vec2(std::cos(a), std::sin(a)));
            }
        }
        if (m_open) {
            const float q = 1.0f / std::max(d.x * d.x + d.y * d.y, kMinDistanceSquared);
            // Objects get the same outward push as decals; their z is kept.
            moveObject(*object, glm::vec2(object->m_position) + d * q * push);
        }
    }
}

void ADeathHole::closingStep()
{
    // Each call moves every decal kClosingRate of its gap back toward its saved state.
    for (size_t i = 0; i < m_decals.size(); ++i) {
        AGroundDecal& decal = *m_decals[i];
        const AGroundDecal& saved = m_savedDecals[i];
        decal.x += (saved.x - decal.x) * kClosingRate;
        decal.y += (saved.y - decal.y) * kClosingRate;
        decal.angle += (saved.angle - decal.angle) * kClosingRate;
        decal.scale += (saved.scale - decal.scale) * kClosingRate;
        setRotationPair(decal);
    }
    if (m_open) {
        for (size_t i = 0; i < m_objects.size(); ++i) {
            AGameObject& object = *m_objects[i];
            if (isAvatarOrAnimal(object))
                continue;
            const glm::vec2 p(object.m_position);
            moveObject(object, p + (m_startPositions[i] - p) * kClosingRate);
        }
        setGrade(m_duration - m_remaining);
    }
    // Time left climbs toward the duration at the same rate, so the grade fades back; the hole
    // ends once it passes kDoneFraction of the duration.
    m_remaining += (m_duration - m_remaining) * kClosingRate;
    if (m_remaining > m_duration * kDoneFraction) {
        m_ended = true;
        endAndNotify();
        if (m_open)
            SceneEffects::resetPostEffects();
        // restore snaps everything to its saved state exactly.
        restore();
        queueRemoval();
    }
}

void ADeathHole::restore()
{
    // Height and the stored cosine and sine come back too, not only what closing eased.
    for (size_t i = 0; i < m_decals.size(); ++i) {
        AGroundDecal& decal = *m_decals[i];
        const AGroundDecal& saved = m_savedDecals[i];
        decal.x = saved.x;
        decal.y = saved.y;
        decal.angle = saved.angle;
        decal.scale = saved.scale;
        decal.height = saved.height;
        decal.cosine = saved.cosine;
        decal.sine = saved.sine;
    }
    // Objects are moved back only for an opened hole, each then refiled; stones are also sent
    // kShake with no sender.
    if (m_open) {
        for (size_t i = 0; i < m_objects.size(); ++i) {
            AGameObject& object = *m_objects[i];
            if (isAvatarOrAnimal(object))
                continue;
            moveObject(object, m_startPositions[i]);
            object.refile();
            if (object.m_typeId == SceneryType::kStone) {
                if (m_segment != nullptr)
                    m_segment->setMessageSender(nullptr);
                object.onMessage(SceneryMessage::kShake);
            }
        }
    }
    releaseObjects();
}

void ADeathHole::finish()
{
    // A hole already ended does nothing here.
    if (m_ended)
        return;
    m_ended = true;
    restore();
    // Cut short because its scene is written out, on the loader thread while the
    // avatar plays on in another room. The avatar hears nothing: told the hole had
    // ended, it would grow the hole's tree in whatever room it stands in now, and
    // from this thread. It stays held until the hole is deleted (the count is atomic,
    // and the avatar outlives every scene), and forgets the hole itself when it
    // changes scene. Any other owner lives in this scene (the turtle, which keeps a
    // pointer to its hole) and is told, as the hole goes now.
    if (m_owner != nullptr && m_owner->m_typeId != kTypeAvatar)
        endAndNotify();
    if (m_open)
        SceneEffects::resetPostEffects();
    queueRemoval();
}

// [SECTION] The avatar's maker

ALogicObject* makeAvatarDeathHole(AWorldSegment& segment, const AAvatarDeathHole& hole)
{
    auto* made = new ADeathHole();
    // A square of side 2 × halfSide around the centre; ground decals come only when takesGround is
    // set.
    const glm::vec4 rect(hole.centre.x - hole.halfSide, hole.centre.y - hole.halfSide, hole.centre.x + hole.halfSide,
        hole.centre.y + hole.halfSide);
    std::vector<AGroundGrid*> grids;
    if (hole.takesGround)
        segment.getGroundGridsInRect(ABox{rect.x, rect.y, rect.z, rect.w}, grids);
    // With no object list the hole holds none; the victim is excluded and the hole opens at once
    // with the radius as its size.
    static const std::vector<AGameObject*> kNone;
    made->setObjects(grids, hole.objects != nullptr ? *hole.objects : kNone, rect, hole.victim, hole.owner);
    made->open(hole.centre, hole.radius, hole.duration, hole.restores);
    return made;
}
