// The snake's spit (see snake_spit.h): set-up, the flight with its trail, hits,
// bounces and splits, the particles and the removal.
#include "creatures/snake_spit.h"

#include "core/math_util.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Reserved once in the constructor. scanHits clears the vector for each trail point but keeps its
// capacity, so the lookups usually do not reallocate.
constexpr size_t kHitsReserve = 32;           // animals near one trail point
constexpr float kMinDirectionLength = 1e-8f;  // shorter velocities are not made unit length

// Unit vector at a random angle from the given generator, used to scatter particles around a
// point.
glm::vec2 directionOf(XKRandom& random)
{
    const float angle = random.angle();
    return {std::cos(angle), std::sin(angle)};
}

// Half the colour's red, green and blue; alpha kept.
Color halved(Color c)
{
    // Integer division rounds down, so a red of 255 becomes 127.
    return {static_cast<uint8_t>(c.r / 2), static_cast<uint8_t>(c.g / 2), static_cast<uint8_t>(c.b / 2), c.a};
}

// Gives back one counted reference and nulls the pointer, so a second call does nothing.
void releaseEffect(XKImageAnimation*& effect)
{
    if (effect != nullptr)
        effect->release();
    effect = nullptr;
}

} // namespace

// [SECTION] Construction

ASnakeSpit::ASnakeSpit()
{
    m_aabbRadius = kSpitBoundingRadius;
    m_hits.reserve(kHitsReserve);
}

// With a resource manager the lists go back through it; without one, each effect is released on
// its own. The vectors are cleared either way so no stale pointers remain.
ASnakeSpit::~ASnakeSpit()
{
    releaseEffect(m_splashEffect);
    releaseEffect(m_sparkEffect);
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        resources->releaseAnimations(m_trailEffects);
        resources->releaseAnimations(m_vaporizeEffects);
    } else {
        for (XKImageAnimation*& effect : m_trailEffects)
            releaseEffect(effect);
        for (XKImageAnimation*& effect : m_vaporizeEffects)
            releaseEffect(effect);
    }
    m_trailEffects.clear();
    m_vaporizeEffects.clear();
}

// Effects are fetched only when not yet held, so a spit that is set up again takes no second
// reference. Every flight field is then reset.
void ASnakeSpit::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    m_flags |= kObjectFlagNotSaved;
    m_stepHeight = kSpitStepHeight;
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        if (m_splashEffect == nullptr)
            m_splashEffect = resources->getImageAnimation(kSpitSplashEffect);
        if (m_sparkEffect == nullptr)
            m_sparkEffect = resources->getImageAnimation(kSpitSparkEffect);
        if (m_trailEffects.empty()) {
            for (const char* name : kSpitTrailEffects) {
                // An effect that fails to load is skipped, so a list can be shorter than its name
                // table or empty; emitFlightParticles checks for empty before picking.
                if (XKImageAnimation* effect = resources->getImageAnimation(name))
                    m_trailEffects.push_back(effect);
            }
        }
        if (m_vaporizeEffects.empty()) {
            for (const char* name : kSpitVaporizeEffects) {
                if (XKImageAnimation* effect = resources->getImageAnimation(name))
                    m_vaporizeEffects.push_back(effect);
            }
        }
    }
    m_color = kColorWhite;
    m_velocity = {0.0f, 0.0f};
    m_climb = 0.0f;
    m_age = 0.0f;
    m_vaporizeTime = kSpitStartVaporize;
    // The factor scales the step, the climb and the flight time (kSpitFlightPerFactor times it),
    // so a faster spit also flies longer.
    m_speedFactor = kSpitSpeedFactorBase + kSpitSpeedFactorSpread * randomFloat01();
    m_splitTime = 0.0f;
    m_splitCount = 0;
    m_bounceTime = 0.0f;
    m_done = false;
    // Runs after AGameObject::setup has placed the spit, so every trail point starts at the spawn
    // point.
    resetTrail();
    m_particles.reset(kSpitParticles);
}

void ASnakeSpit::setVelocity(float angle, float speed)
{
    // The angle is in radians: angle 0 at speed 400 gives (400, 0).
    m_velocity = speed * glm::vec2(std::cos(angle), std::sin(angle));
}

void ASnakeSpit::resetTrail()
{
    m_trailTime = 0.0f;
    m_trail.fill({m_position.x, m_position.y});
}

int32_t ASnakeSpit::fanCapacity() const
{
    // Two to the power of the splits left. For example, 3 splits left gives 8. A count at or past
    // kSpitMaxSplits gives 1, and the clamp keeps a negative count from giving more than 1 <<
    // kSpitMaxSplits.
    const int32_t left = std::clamp(kSpitMaxSplits - m_splitCount, 0, kSpitMaxSplits);
    return 1 << left;
}

// [SECTION] Drawing

void ASnakeSpit::draw()
{
    // Only the particles are drawn; the spit has no body image of its own.
    m_particles.draw();
}

void ASnakeSpit::drawShadow()
{
    m_particles.drawShadows();
}

// [SECTION] Collisions and hits

bool ASnakeSpit::canPassMovable(AGameObject* other, float dt)
{
    // Any movable object the spit meets is hit while the spit is not removed. The spit never
    // passes through it.
    if ((m_flags & kObjectFlagRemoved) == 0)
        hitAnimal(other, dt);
    return false;
}

bool ASnakeSpit::canPassSoft(AGameObject* other, float /*dt*/)
{
    // Null objects, first-pass objects, finished spits and spits no older than kSpitSoftAge are
    // ignored. Otherwise the spit splashes twice and turns back. The turn is skipped while a
    // bounce is already running, so two soft objects in one bounce do not flip it back again.
    if (other == nullptr || (other->m_flags & kObjectFlagFirstPass) != 0 || m_done || m_age <= kSpitSoftAge)
        return false;
    emitSplash();
    emitSplash();
    if (m_bounceTime <= 0.0f) {
        m_bounceTime = kSpitBounceTime;
        m_velocity = -m_velocity;
    }
    // The spit is set as sender only for this message, so the receiver can tell what destroyed it.
    if (m_segment != nullptr)
        m_segment->setMessageSender(this);
    other->onMessage(SpitCode::kDestroyed);
    if (m_segment != nullptr)
        m_segment->setMessageSender(nullptr);
    return false;
}

void ASnakeSpit::hitAnimal(AGameObject* animal, float dt)
{
    // Snakes and other spits are never hit, including this spit itself.
    if (animal == nullptr || animal == this || animal->m_typeId == kTypeIdSnake || animal->m_typeId == kTypeIdSnakeSpit)
        return;
    m_heading = std::atan2(m_velocity.y, m_velocity.x);
    m_speed = kSpitHitSpeed;
    if (m_segment != nullptr) {
        m_segment->setMessageSender(this);
        // The exposure sent is a rate times dt, so the dose per second is the same at any update
        // rate.
        m_segment->m_messageValue = kSpitExposureRate * dt;
    }
    animal->onMessage(CreatureCode::kExposure);
    if (m_segment != nullptr)
        m_segment->setMessageSender(nullptr);
    emitHitSpark({animal->m_position.x, animal->m_position.y});
    // Once the prey is no longer active the spit is done. It stops flying and emitting, and update
    // removes it later.
    if (!animal->isActive())
        m_done = true;
}

// Each of the first kSpitHitPoints trail points is tested with the body radius. An animal near
// several points is hit once per point in one update, so its exposure adds up.
void ASnakeSpit::scanHits(float dt)
{
    if (m_segment == nullptr)
        return;
    for (int32_t i = 0; i < kSpitHitPoints; ++i) {
        m_hits.clear();
        m_segment->getAnimalsInRadius(m_trail[static_cast<size_t>(i)], m_body.radius, m_hits);
        for (AGameObject* animal : m_hits)
            hitAnimal(animal, dt);
    }
}

// [SECTION] Flight

void ASnakeSpit::update(float dt)
{
    // Returns early because a removed spit can still receive an update.
    if ((m_flags & kObjectFlagRemoved) != 0)
        return;
    m_particles.update(dt);
    m_age += dt;
    if (!m_done) {
        // The trail: a record every 0.07 s, the time over it carried to the next.
        m_trailTime += dt;
        if (m_trailTime > kSpitTrailInterval) {
            // The time over the interval is carried to the next record. With an interval of 0.07,
            // a time of 0.09 leaves 0.02. A long frame still shifts the trail only once.
            m_trailTime = std::fmod(m_trailTime - kSpitTrailInterval, kSpitTrailInterval);
            // The oldest point leaves at the front and the newest goes at the back, so scanHits
            // tests the oldest points.
            for (size_t i = 0; i + 1 < m_trail.size(); ++i)
                m_trail[i] = m_trail[i + 1];
            m_trail.back() = {m_position.x, m_position.y};
        }
        scanHits(dt);
        // During a bounce the spit neither moves nor splits; it only counts the timer down to
        // zero.
        if (m_bounceTime > 0.0f) {
            m_bounceTime = std::max(m_bounceTime - dt, 0.0f);
        } else if (m_segment != nullptr) {
            const glm::vec2 from{m_position.x, m_position.y};
            const float h0 = m_segment->getSurfaceHeight(from);
            const glm::vec2 to = from + dt * m_speedFactor * m_velocity;
            const float dh = m_segment->getSurfaceHeight(to) - h0;
            // A surface step steeper than kSpitStepLimit reverses the spit in place. The early
            // return skips the particles and the removal check for this update.
            if (std::fabs(dh) > kSpitStepLimit) {
                // A steep step: the spit turns back where it was.
                m_bounceTime = kSpitBounceTime;
                m_velocity = -m_velocity;
                return;
            }
            m_position.x = to.x;
            m_position.y = to.y;
            // The height follows the change in the surface, plus the climb.
            m_position.z += dh + dt * m_speedFactor * m_climb;
            flightStep(dt);
        }
        // The flight ends after kSpitFlightPerFactor times the speed factor in seconds, with one
        // last splash.
        if (m_age <= kSpitFlightPerFactor * m_speedFactor) {
            emitFlightParticles(dt);
        } else {
            emitSplash();
            m_done = true;
        }
    }
    // A finished spit leaves once it is past its lifetime or its own particles have all ended.
    if (m_done && (m_age > kSpitLifetime || m_particles.getActiveCount() == 0))
        removeFromSegment();
}

void ASnakeSpit::flightStep(float dt)
{
    const float length = glm::length(m_velocity);
    const glm::vec2 direction = length > kMinDirectionLength ? m_velocity / length : m_velocity;
    // Speeds up along the heading until kSpitAccelerateUntil.
    if (m_age < kSpitAccelerateUntil)
        m_velocity += direction * (kSpitAcceleration * dt);
    m_climb = 0.0f;
    updateBounds();
    refile();
    m_speed = kSpitCollideSpeed;
    // The height is kept across moveAndCollide, so the collision moves the spit only in x and y.
    // The bounds are refreshed and the spit refiled before and after, so the collision starts from
    // the current place and the segment files the spit where it ends.
    const float z = m_position.z;
    moveAndCollide(dt, -1.0f, direction, true, nullptr);
    m_position.z = z;
    updateBounds();
    refile();

    // A count from outside the fan's range (below 0) counts as a first spit's, so a
    // fan never grows past kSpitMaxFan.
    m_splitCount = std::max(m_splitCount, 0);
    if (m_age > kSpitSplitAge && m_splitCount < kSpitMaxSplits) {
        // One split per 0.02 s, the time over it carried to the next (at most one per
        // update), so that a fan spreads alike at any update rate.
        m_splitTime += dt;
        if (m_splitTime > kSpitSplitInterval) {
            m_splitTime = std::min(m_splitTime - kSpitSplitInterval, kSpitSplitInterval);
            ++m_splitCount;
            // The perpendicular turns left: a velocity of (400, 0) gives (0, 400). The split goes
            // left or right at random at the same speed, and the parent keeps its own velocity.
            const glm::vec2 left{-m_velocity.y, m_velocity.x};
            spawnSplit(randomBool() ? left : -left);
        }
    }
}

// Creates a spit from the "snakespit" descriptor at this spit's place. An object that is not a
// spit is deleted. The split copies the colour, height, age, vapour, bounce and split count, so
// the whole fan shares the split cap.
void ASnakeSpit::spawnSplit(glm::vec2 velocity)
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    if (registry == nullptr || m_segment == nullptr)
        return;
    AGameObject* made = registry->createGameObject(
        registry->getObjectDesc("snakespit"), {m_position.x, m_position.y}, m_segment, std::string());
    auto* split = dynamic_cast<ASnakeSpit*>(made);
    if (split == nullptr) {
        delete made;
        return;
    }
    split->m_color = m_color;
    split->m_position.z = m_position.z;
    split->updateBounds();
    split->m_climb = m_climb;
    split->m_age = m_age;
    split->m_vaporizeTime = m_vaporizeTime;
    split->m_splitCount = m_splitCount;
    split->m_bounceTime = m_bounceTime;
    split->m_velocity = velocity;
    // The timer starts at a random value up to 0 instead of the parent's, so the splits of a fan
    // do not keep step.
    split->m_splitTime = randomFloatRange(kSpitSplitDelayMin, 0.0f);
    m_segment->addDynamicObject(split, false);
}

// [SECTION] Particles

void ASnakeSpit::emitFlightParticles(float dt)
{
    if (m_segment == nullptr)
        return;
    // Trail and vapour particles draw from the segment's generator.
    XKRandom& random = m_segment->m_random;
    const glm::vec2 at{m_position.x, m_position.y};
    // 40 % odds per 1/60 s, so the trail is as dense at any update rate.
    if (random.percent() < amountOverStep(kSpitTrailOdds, dt) && !m_trailEffects.empty()) {
        const XKImageAnimation* effect = m_trailEffects[random.nextUInt32() % m_trailEffects.size()];
        const glm::vec2 offset = directionOf(random) * random.floatRange(0.0f, kSpitTrailSpread);
        const float depth = m_position.z + random.floatRange(-kSpitTrailDepthSpread, kSpitTrailDepthSpread);
        const float size = random.floatRange(kSpitTrailSizeMin, kSpitTrailSizeMax);
        const float speed = random.floatRange(kSpitTrailSizeMin, kSpitTrailSizeMax);
        m_particles.spawnAnimationRandomMirror(effect, at + offset, depth, halved(m_color).packed(), size, speed);
    }
    // Vapour: the accumulator grows by 15 a second and a puff leaves when it passes a
    // draw; it grows in the update of the puff too, so puffs come as often at any
    // update rate.
    m_vaporizeTime += kSpitVaporizeRate * dt;
    // The draw is in [0, 1). For example, from 0 at 15 per second and 60 updates per second, the
    // accumulator is 0.5 after two updates, which gives a puff half the time.
    if (m_vaporizeTime <= random.floatRange(0.0f, 1.0f))
        return;
    // Reset even when there are no vapour effects, so the accumulator cannot keep growing.
    m_vaporizeTime = 0.0f;
    if (m_vaporizeEffects.empty())
        return;
    const XKImageAnimation* effect = m_vaporizeEffects[random.nextUInt32() % m_vaporizeEffects.size()];
    const glm::vec2 offset = directionOf(random) * random.floatRange(0.0f, kSpitVaporizeSpread);
    const float depth = m_position.z + random.floatRange(0.0f, kSpitVaporizeDepth);
    const float size = random.floatRange(kSpitVaporizeSizeMin, kSpitVaporizeSizeMax);
    const float speed = random.floatRange(kSpitVaporizeSpeedMin, kSpitVaporizeSpeedMax);
    // Each puff is placed a little ahead, along the velocity.
    m_particles.spawnAnimationRandomMirror(effect, at + kSpitVaporizeLead * dt * m_velocity + offset, depth,
        m_color.packed(), size, speed);
}

void ASnakeSpit::emitSplash()
{
    if (m_segment == nullptr || m_splashEffect == nullptr)
        return;
    // The angle is centred on -π/2, up to kSpitSplashAngleSpread either side, and the size lies in
    // [1, 1 + kSpitSplashGrowth).
    const float angle = -0.5f * kPi + (2.0f * kSpitSplashAngleSpread * randomFloat01() - kSpitSplashAngleSpread);
    const float size = 1.0f + kSpitSplashGrowth * randomFloat01();
    // Splashes go to the segment's particles, not the spit's, so they outlast the spit and do not
    // hold back its removal.
    m_segment->m_particles.spawnWithVelocity(kParticleAnimLifetime, {m_position.x, m_position.y}, m_position.z, angle,
        size, {0.0f, 0.0f}, 0.0f, 1.0f, 1.0f, m_color.packed(), m_splashEffect);
}

void ASnakeSpit::emitHitSpark(glm::vec2 point)
{
    if (m_segment == nullptr || m_sparkEffect == nullptr)
        return;
    XKRandom& random = m_segment->m_random;
    // The spark appears midway between the spit and the hit point, pushed kSpitSparkSpread out in
    // a random direction, at a depth taken from the ground there.
    const glm::vec2 at = 0.5f * (glm::vec2(m_position.x, m_position.y) + point) + directionOf(random) * kSpitSparkSpread;
    const float depth = m_segment->getGroundHeight(at) + random.floatRange(kSpitSparkDepthMin, kSpitSparkDepthMax);
    const float angle = random.angle();
    const float size = random.floatRange(kSpitSparkSizeMin, kSpitSparkSizeMax);
    const float speed = random.floatRange(kSpitSparkSpeedMin, kSpitSparkSpeedMax);
    m_segment->m_particles.spawnWithVelocity(kParticleAnimLifetime, at, depth, angle, size, {0.0f, 0.0f}, 0.0f, 1.0f,
        speed, m_color.packed(), m_sparkEffect);
}

// [SECTION] Removal

void ASnakeSpit::removeFromSegment()
{
    // Does nothing while the segment is tearing down. Otherwise the spit is removed from the
    // static or the dynamic list, as its m_agot says.
    if (m_segment == nullptr || m_segment->isTearingDown())
        return;
    if (m_agot == kAgotStatic)
        m_segment->removeStaticObject(this);
    else
        m_segment->removeDynamicObject(this);
}
