// Wind particles and wind emitters (see wind.h).
#include "segment/wind.h"

#include "core/color.h"
#include "core/random.h"
#include "gameflow/audio_mgr.h"
#include "objects/avatar.h"
#include "objects/game_object.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "segment/segment_images.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kWindAnimationNames[kWindAnimationCount] = {
    "data/particles/wind/01", "data/particles/wind/02", "data/particles/wind/03"};
constexpr float kHalfPi = 1.5707964f;
constexpr float kGroundClearance = 20.0f;          // world units a particle starts above the ground
constexpr float kBlockedClearance = 250.0f;        // over a blocked cell
constexpr float kGustHeightRange = 1600.0f;
constexpr float kAmbientHeightRange = 800.0f;
// randomFloat01 is at or above 0.75 about a quarter of the time, so one gust in four is high.
constexpr float kHighGustChance = 0.75f;           // randomFloat01 at or above this: a high gust
// Applies only after growing; a growing particle always moves at full speed, even outside the
// rectangle.
constexpr float kOutsideSpeed = 0.5f;              // speed factor of a grown particle outside its rectangle
// Within kWindBorderFade of the border the speed factor is (d * 0.002 + 1) / 2: 0.5 on the border,
// 0.6 at 100 units in.
constexpr float kBorderSpeedRate = 0.002f;
constexpr float kPushFromMotion = 0.7f;            // share of a particle's velocity it pushes plants with

// The smallest distance to the four sides of a (minX, minY, maxX, maxY) rectangle. It is negative
// once the point is outside.
float distanceToBorder(const glm::vec4& rect, glm::vec2 p)
{
    return std::min(std::min(p.x - rect.x, rect.z - p.x), std::min(p.y - rect.y, rect.w - p.y));
}

bool inside(const glm::vec4& rect, glm::vec2 p)
{
    return p.x >= rect.x && p.x <= rect.z && p.y >= rect.y && p.y <= rect.w;
}

int32_t clampKind(int32_t kind)
{
    return std::clamp(kind, kWindLight, kWindStrong);
}

} // namespace

// [SECTION] Particles

AWindParticles::~AWindParticles()
{
    for (XKImageAnimation*& animation : m_animations) {
        if (animation != nullptr)
            animation->release();
        animation = nullptr;
    }
}

void AWindParticles::init(int32_t budget)
{
    m_rect = glm::vec4(0.0f);
    m_kind = kWindLight;
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        for (int32_t i = 0; i < kWindAnimationCount; ++i) {
            // Only empty slots are fetched, so calling init again keeps the animations already
            // held and does not fetch them again.
            if (m_animations[i] == nullptr)
                m_animations[i] = resources->getImageAnimation(kWindAnimationNames[i]);
        }
    }
    m_pool.init(budget);
}

void AWindParticles::pickAnimation(AWindParticle& particle, uint32_t word) const
{
    // A particle reused from the pool keeps its old cursor. If the new animation differs, the
    // frame is clamped to its last frame so it never points past a shorter animation. A null
    // animation clamps it to 0.
    const XKImageAnimation* animation = m_animations[word % kWindAnimationCount];
    if (animation == particle.cursor.animation)
        return;
    particle.cursor.animation = animation;
    const int32_t last = animation != nullptr ? std::max(animation->getFrameCount() - 1, 0) : 0;
    if (particle.cursor.frame > last)
        particle.cursor.frame = static_cast<uint16_t>(last);
}

void AWindParticles::spawnGust(glm::vec2 point, float angle, bool strong, AWorldSegment& segment)
{
    AWindParticle* particle = m_pool.take();
    if (particle == nullptr)
        return;
    // b sets the size. c sets the height and is also the first coordinate of the colour sample
    // below, so a gust's height and colour go together.
    const float b = randomFloatRange(0.14f, 0.16f);
    const bool high = randomFloat01() >= kHighGustChance;
    const float c = high ? randomFloatRange(0.375f, 1.0f) : randomFloatRange(0.0f, 0.375f);
    pickAnimation(*particle, randomUInt32());
    particle->x = point.x;
    particle->y = point.y;
    // Low gusts start 20 to 620 units above the ground, high ones 620 to 1620.
    particle->z = segment.getGroundHeight(point.x, point.y) + kGroundClearance + c * kGustHeightRange;
    particle->angle = angle + randomFloatRange(-0.2f, 0.2f);
    particle->size = 0.0f;
    particle->elapsed = 0.0f;
    // With b in [0.14, 0.16], strong gusts grow to 0.219 to 0.236 and the others to 0.135 to 0.14.
    particle->maxSize = (strong ? b * 0.85f : b * 0.25f) + 0.1f;
    particle->speedFactor = randomFloatRange(0.5f, 1.1f);
    particle->holdTime = randomFloatRange(0.5f, 1.0f);
    particle->state = kWindParticleGrowing;
    particle->speedMultiplier = 1.0f;
    particle->pushTimer = 0.0f;
    const float v = randomFloat01();
    particle->color = segment.getColorView(kColorViewWind).sampleNormalized(c, v).packed();
}

void AWindParticles::spawnAmbient(glm::vec2 point, float angle, AWorldSegment& segment)
{
    AWindParticle* particle = m_pool.take();
    if (particle == nullptr)
        return;
    const float b = randomFloatRange(0.0f, 0.03f);
    const float c = randomFloatRange(0.0f, 1.0f);
    pickAnimation(*particle, randomUInt32());
    // The nearest cell decides the clearance (250 over a blocked cell, else 20). It also decides
    // whether the colour is pulled halfway toward the water colour.
    const AVoronoiCell* cell = segment.m_voronoiGraph.findNearestCell(point);
    const bool blocked = cell != nullptr && cell->isBlocked();
    particle->x = point.x;
    particle->y = point.y;
    particle->z = segment.getGroundHeight(point.x, point.y) + (blocked ? kBlockedClearance : kGroundClearance) +
        c * kAmbientHeightRange;
    particle->angle = angle + randomFloatRange(-0.5f, 0.5f);
    particle->size = 0.0f;
    particle->elapsed = 0.0f;
    particle->maxSize = b + 0.075f;
    particle->speedFactor = randomFloatRange(0.75f, 1.1f);
    particle->state = kWindParticleGrowing;
    particle->holdTime = randomFloatRange(0.75f, 1.5f);
    particle->speedMultiplier = randomFloatRange(0.8f, 1.2f);
    particle->pushTimer = randomFloatRange(0.02f, 0.04f);
    const float v = randomFloat01();
    Color color = segment.getColorView(kColorViewWind).sampleNormalized(c, v);
    if (cell != nullptr && cell->isWater())
        color = blendColorYiq(color, segment.getColorView(kColorViewWater).getColorAt(3, 0), 0.5f);
    particle->color = color.packed();
}

void AWindParticles::update(float dt, AWorldSegment& segment, bool pushPlants)
{
    const AWindKindConstants& constants = kWindTable[clampKind(m_kind)];
    int32_t i = 0;
    while (i < m_pool.getLiveCount()) {
        AWindParticle& p = m_pool.live(i);
        p.cursor.advance(dt * p.speedFactor * constants.animationRate);
        const float v = constants.particleSpeed * p.speedMultiplier;
        p.elapsed += dt;
        float f = 1.0f;
        if (p.state != kWindParticleGrowing) {
            if (!inside(m_rect, {p.x, p.y})) {
                f = kOutsideSpeed;
            } else {
                const float d = distanceToBorder(m_rect, {p.x, p.y});
                if (d < kWindBorderFade)
                    f = (d * kBorderSpeedRate + 1.0f) * 0.5f;
            }
        }
        const glm::vec2 direction{std::cos(p.angle), std::sin(p.angle)};
        p.x += direction.x * v * f * dt * p.speedFactor;
        p.y += direction.y * v * f * dt * p.speedFactor;
        // A particle whose new position lies below the ground surface is retired at once, skipping
        // the size states.
        bool retire = segment.getGroundHeight(p.x, p.y) > p.z;
        if (!retire && pushPlants) {
            p.pushTimer -= dt;
            if (p.pushTimer < 0.0f) {
                // The timer is topped up rather than reset, so an overshoot carries into the next
                // interval of 0.03 to 0.04 seconds.
                p.pushTimer += randomFloatRange(0.03f, 0.04f);
                // Plants are pushed along the heading with 0.7 of the base speed v, without the
                // border or speed factors.
                segment.pushPlantsAt({p.x, p.y}, direction * (v * kPushFromMotion));
            }
        }
        if (!retire) {
            if (p.state == kWindParticleGrowing) {
                // Size grows linearly with elapsed time. On passing maxSize it is clamped, and
                // elapsed restarts to time the hold.
                p.size = p.elapsed * p.speedFactor * constants.fadeInRate;
                if (p.size > p.maxSize) {
                    p.size = p.maxSize;
                    p.state = kWindParticleHolding;
                    p.elapsed = 0.0f;
                }
            } else if (p.state == kWindParticleHolding) {
                if (p.elapsed > p.holdTime) {
                    p.state = kWindParticleShrinking;
                    p.elapsed = 0.0f;
                }
            } else {
                // Shrinking takes size from maxSize down to 0 over 1 / (speedFactor * fadeOutRate)
                // seconds. Reaching zero retires the particle and resets it to growing for its
                // next use.
                p.size = (1.0f - p.elapsed * p.speedFactor * constants.fadeOutRate) * p.maxSize;
                if (p.size <= 0.0f) {
                    p.size = 0.0f;
                    p.elapsed = 0.0f;
                    p.state = kWindParticleGrowing;
                    retire = true;
                }
            }
        }
        if (retire)
            m_pool.releaseAt(i); // the last live particle now stands at i
        else
            ++i;
    }
}

void AWindParticles::draw(const glm::vec4& rect) const
{
    for (int32_t i = 0; i < m_pool.getLiveCount(); ++i) {
        const AWindParticle& p = m_pool.live(i);
        // Culling tests only the particle's position against the view rectangle, bounds included.
        if (!inside(rect, {p.x, p.y}))
            continue;
        const auto* animation = static_cast<const XKImageAnimation*>(p.cursor.animation);
        if (animation == nullptr)
            continue;
        const XKImageEntry* frame = animation->getFrame(p.cursor.frame);
        if (frame == nullptr || frame->getImage() == nullptr)
            continue;
        // The frame's angle, scale and depth offset are added to the heading turned back a quarter
        // turn, to the particle's size and to its height.
        drawImage(*frame->getImage(), {p.x, p.y}, p.angle - kHalfPi + frame->angle, p.size * frame->scale,
            p.size * frame->depthOffset + p.z, p.color);
    }
}

// [SECTION] Emitters

AWindEmitter::AWindEmitter(const AWindEmitterDesc& desc)
    : m_desc(desc)
    , m_rect(desc.centreX - desc.halfWidth, desc.centreY - desc.halfHeight, desc.centreX + desc.halfWidth,
          desc.centreY + desc.halfHeight)
    , m_angle(desc.angle)
{
}

int32_t AWindEmitter::getKind() const
{
    return clampKind(m_desc.strength);
}

void AWindEmitter::init(AWorldSegment* segment)
{
    m_owner = segment;
    // The budget follows the rectangle's area, clamped between the min and max budgets. The
    // negated test also sends a NaN area to the minimum.
    const double area = static_cast<double>(m_rect.z - m_rect.x) * static_cast<double>(m_rect.w - m_rect.y);
    const double wanted = area * static_cast<double>(kWindEmitterBudgetPerUnit);
    const int32_t budget = !(wanted >= kWindEmitterMinBudget) ? kWindEmitterMinBudget
        : wanted >= kWindEmitterMaxBudget                     ? kWindEmitterMaxBudget
                                                              : static_cast<int32_t>(wanted);
    m_particles.init(budget);
    // The particles share the emitter's rectangle, so their border slowdown follows it.
    m_particles.m_rect = m_rect;
    m_particles.m_kind = getKind();
    m_spawnRemainder = 0.0f;
    m_plants.reserve(kQueryReserve);
}

void AWindEmitter::update(float dt)
{
    if (m_owner == nullptr)
        return;
    AWorldSegment& segment = *m_owner;
    const int32_t kind = getKind();
    const AWindKindConstants& constants = kWindTable[kind];
    const int32_t gust = m_desc.gustPattern;
    // Gust patterns 1 to kWindGustPatternCount alternate calm and active phases with per-pattern
    // lengths; any other value keeps the emitter always active. The timer restarts at 0 on a
    // switch, dropping the overshoot.
    if (gust >= 1 && gust <= kWindGustPatternCount) {
        m_phaseTimer += dt;
        const float limit = m_phase == kWindPhaseCalm ? kWindCalmPhase[gust - 1] : kWindActivePhase[gust - 1];
        if (m_phaseTimer > limit) {
            m_phaseTimer = 0.0f;
            m_phase = m_phase == kWindPhaseCalm ? kWindPhaseActive : kWindPhaseCalm;
        }
        if (m_phase == kWindPhaseCalm) {
            // While calm, live particles still move and fade. The avatar is not pushed, no sound
            // is requested, no plants are shaken and nothing spawns.
            m_particles.update(dt, segment, false);
            return;
        }
    }
    if (AAvatar* avatar = segment.m_avatar) {
        const glm::vec2 at{avatar->m_position.x, avatar->m_position.y};
        if (inside(m_rect, at)) {
            // The push fades linearly near the border: at half of kWindBorderFade from the edge
            // the avatar gets half of avatarPush * dt.
            float e = constants.avatarPush * dt;
            const float d = distanceToBorder(m_rect, at);
            if (d < kWindBorderFade)
                e *= d / kWindBorderFade;
            avatar->m_windVelocity += glm::vec2(std::cos(m_angle), std::sin(m_angle)) * e;
            avatar->m_lightWind = kind < kWindStrong;
        }
        // The sound is requested within a rectangle widened by kWindSoundReach on every side, so
        // it starts before the avatar feels the push.
        const glm::vec4 sound{m_rect.x - kWindSoundReach, m_rect.y - kWindSoundReach, m_rect.z + kWindSoundReach,
            m_rect.w + kWindSoundReach};
        if (inside(sound, at)) {
            if (XKAudioMgr* audio = XKAudioMgr::instance())
                audio->requestWind(static_cast<uint32_t>(kind));
        }
    }
    // One direction per update, jittered by up to kWindPlantAngleSpread, is shared by every plant
    // pushed in this update.
    const float a = m_angle + randomFloatRange(-kWindPlantAngleSpread, kWindPlantAngleSpread);
    const glm::vec2 direction{std::cos(a), std::sin(a)};
    m_plants.clear();
    segment.m_quadTree.getObjectsInRect(ABox{m_rect.x, m_rect.y, m_rect.z, m_rect.w}, m_plants);
    for (AQuadTreeItem* item : m_plants) {
        // Hidden items and items flagged for the first pass are skipped. Every other item gets its
        // own random strength, up to the kind's largest push.
        if ((item->m_flags & (kObjectFlagHidden | kObjectFlagFirstPass)) == 0)
            item->applyImpulseTop(randomFloatRange(kWindSmallestPlantPush, constants.largestPlantPush), direction);
    }
    // The expected spawn count is area times rate times dt, plus the fraction carried over from
    // earlier updates. At 0.4 per update this gives 0, then 0, then 1 spawn with 0.2 carried.
    const float n = (m_rect.z - m_rect.x) * (m_rect.w - m_rect.y) * constants.spawnRate * dt + m_spawnRemainder;
    // More spawns than the pool holds would find no free particle anyway.
    const int32_t count = n > 0.0f ? static_cast<int32_t>(std::min(n, static_cast<float>(kWindEmitterMaxBudget))) : 0;
    // At or above kWindEmitterMaxBudget the fraction is dropped, as it is for a non-positive
    // total.
    m_spawnRemainder = n > 0.0f && n < static_cast<float>(kWindEmitterMaxBudget) ? n - std::floor(n) : 0.0f;
    for (int32_t i = 0; i < count; ++i)
        spawnParticle(kind == kWindStrong);
    m_particles.update(dt, segment, false);
}

void AWindEmitter::spawnParticle(bool strong)
{
    if (m_owner == nullptr)
        return;
    XKRandom& random = m_owner->m_random;
    // The start is drawn so that the point still lies in the rectangle after moving
    // kWindGustTravel along the heading: with travel.x of 100, x is drawn from minX to maxX - 100.
    // The position uses the segment's generator.
    const glm::vec2 travel = glm::vec2(std::cos(m_angle), std::sin(m_angle)) * kWindGustTravel;
    const float y = travel.y >= 0.0f ? random.floatRange(m_rect.y, m_rect.w - travel.y)
                                     : random.floatRange(m_rect.y - travel.y, m_rect.w);
    const float x = travel.x >= 0.0f ? random.floatRange(m_rect.x, m_rect.z - travel.x)
                                     : random.floatRange(m_rect.x - travel.x, m_rect.z);
    m_particles.spawnGust({x, y}, m_angle, strong, *m_owner);
}
