// How the avatar looks (see avatar.h): its figure in the main pass, its shadow in
// the shadow pass, the bent swimming figure, and the particle effects that the
// other avatar files emit. Effects that move with the avatar go into its own two
// pools; those that stay where they were made go into the segment's pool. A full
// pool skips the effect.
#include "objects/avatar.h"

#include "core/geometry_2d.h"
#include "core/math_util.h"
#include "core/random.h"
#include "render/animation_group.h"
#include "render/image_animation.h"
#include "render/mesh_animation.h"
#include "render/shadow_mgr.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>

namespace {

// Every emitter that spawns with a velocity starts from these two flags. emitActionParticle adds
// damping and growth on top, and emitPlantHit sometimes adds mirroring.
constexpr uint32_t kShadowedParticle = kParticleAnimLifetime | kParticleCastsShadow;
constexpr float kDyingShrink = 4.0f;      // per second of the 1 / (k t + 1) shrink
constexpr float kDyingVanish = 0.1f;      // smaller than this is not drawn
// For this many seconds after entering the portal state, draw and drawShadow both leave out the
// figure and its shadow.
constexpr float kPortalHiddenTime = 0.05f;
// drawSwimming clamps m_swimLean to plus or minus this before bending the figure, so a larger lean
// draws as if it were at the limit.
constexpr float kSwimLeanDrawLimit = 1.1780972f;
constexpr int32_t kSwimSegments = 8;
// emitRunDust makes no dust while m_speed is below this, and m_runDust does not ramp up.
constexpr float kRunDustMinSpeed = 165.0f;
constexpr int32_t kRunDustPerFrame = 4;
constexpr int32_t kPortalParticles = 12;
constexpr int32_t kWaterEntryParticles = 9;
constexpr int32_t kWaterExitParticles = 7;
constexpr int32_t kConnectFailParticles = 3;
// Three connect-fail sparks spaced this far apart form an even ring around the avatar before each
// gets its own angle jitter.
constexpr float kTwoThirdsPi = 2.0943952f;

// Used in the spread formulas below, such as 92 + 6*u01() - 3. At u01() = 0.5 that gives the
// centre value 92, and at u01() = 0 it gives 89.
float u01()
{
    return randomFloat01();
}

} // namespace

// [SECTION] Drawing

void AAvatar::draw()
{
    // The figure is full size unless dying. Then it shrinks as 1/(4t + 1) over m_stateTime: 1 at t
    // = 0, 0.2 at t = 1 s, and below 0.1 once t passes 2.25 s.
    float size = 1.0f;
    if ((m_flags & kObjectFlagDying) != 0) {
        size = 1.0f / (kDyingShrink * m_stateTime + 1.0f);
        // This early return also skips both particle pools, so a vanished avatar draws nothing at
        // all.
        if (size < kDyingVanish)
            return;
    }
    // Hidden covers a portal while seated or in its first 0.05 s, and a lift while seated. Unlike
    // the vanished dying case, a hidden figure still draws its particle pools below.
    const bool hidden = (m_state == kAvatarPortal && (m_seated || m_stateTime < kPortalHiddenTime)) ||
        (m_state == kAvatarLifted && m_seated);
    const glm::vec2 at{m_position.x, m_position.y};
    if (!hidden) {
        // The swimming figure also gets the shrink size, so a dying swimmer shrinks like the
        // walking figure.
        if (m_state == kAvatarSwim) {
            drawSwimming(size);
        } else {
            const ShadowedAnimation* entry = currentEntry();
            // Walking against a push borrows the run animation, still indexed by the current
            // m_cursor.frame.
            if (m_state == kAvatarWalk && m_walkAgainstPush)
                entry = &m_anims.entries[kAvatarAnimRun];
            // A missing entry or group draws no figure, but the pools are still drawn.
            if (entry != nullptr && entry->group != nullptr) {
                const uint32_t* colors = m_bodyRow;
                // The rotation passed is the heading less a quarter turn. For example, heading π/2
                // draws at angle 0.
                const float angle = m_heading - kPi * 0.5f;
                if (m_idleMirrored)
                    entry->group->drawFrameMirrored(m_cursor.frame, at, angle, size, m_position.z, colors);
                else
                    entry->group->drawFrame(m_cursor.frame, at, angle, size, m_position.z, colors);
            }
        }
    }
    // Local-pool particles are placed relative to the avatar's current x, y and z, so they follow
    // it as it moves.
    m_localParticles.drawOffset(at, m_position.z);
    // Turning-pool particles are also rotated by the heading, so they turn with the avatar as well
    // as following it.
    m_turningParticles.drawRotated(at, m_position.z, m_heading);
}

void AAvatar::drawShadow()
{
    const glm::vec2 at{m_position.x, m_position.y};
    // The same hiding rule as draw, plus swimming, which casts no figure shadow. Dying neither
    // shrinks nor drops the shadow: it is always drawn at scale 1.
    const bool noFigure = m_state == kAvatarSwim ||
        (m_state == kAvatarPortal && (m_seated || m_stateTime < kPortalHiddenTime)) ||
        (m_state == kAvatarLifted && m_seated);
    if (!noFigure) {
        const ShadowedAnimation* entry = currentEntry();
        if (m_state == kAvatarWalk && m_walkAgainstPush)
            entry = &m_anims.entries[kAvatarAnimRun];
        XKShadowMgr* shadows = XKShadowMgr::instance();
        // With no shadow manager or renderer, only the figure's shadow is skipped. The particle
        // shadows below still go through their pools.
        XKShadowMapRenderer* renderer = shadows != nullptr ? shadows->getRenderer() : nullptr;
        // The shadow takes the full 3D position and the raw heading, not the quarter-turn angle
        // that draw passes.
        if (entry != nullptr && entry->shadow != nullptr && renderer != nullptr)
            entry->shadow->drawShadow(*renderer, m_cursor.frame, m_position, m_heading, 1.0f);
    }
    m_localParticles.drawShadowsOffset(at, m_position.z);
    m_turningParticles.drawShadowsRotated(at, m_position.z, m_heading);
}

void AAvatar::drawSwimming(float size)
{
    const XKAnimationGroup* group = m_anims.entries[kAvatarAnimSwim].group;
    // With no swim group nothing is drawn here, though draw still draws the pools afterwards.
    if (group == nullptr)
        return;
    const XKImageAnimation* first = group->getAnimationCount() > 0 ? group->getImageAnimation(0) : nullptr;
    // The frame scale comes from the group's first image animation, and is 1 when there is none.
    const float s = first != nullptr ? first->getFrameScale() : 1.0f;
    const float h = m_heading;
    glm::vec2 position{m_position.x, m_position.y};
    const glm::vec2 d0{std::cos(h), std::sin(h)};
    const float b = clampFloat(m_swimLean, -kSwimLeanDrawLimit, kSwimLeanDrawLimit);
    const float lower = group->getAnchorY();
    const float upper = group->getAnchorY2();
    // The body length between the two anchors, scaled, shortens as the figure bends. b = 0 gives
    // the full (upper - lower) * s, and b = 1 gives about 0.80 of it, from cos(0.65).
    const float length = std::cos(0.65f * b) * (upper - lower) * s;
    // The tail lies behind the head along the heading turned by the lean b.
    const glm::vec2 tail = position - length * glm::vec2(std::cos(h - b), std::sin(h - b));
    // The tail's own direction is turned twice as far, by 2b.
    const glm::vec2 d2{std::cos(h - 2.0f * b), std::sin(h - 2.0f * b)};
    // The curve's control point defaults to the midpoint between head and tail.
    glm::vec2 control = 0.5f * (position + tail);
    // dot(d2, d0) equals cos(2b). Only when the lean passes about 0.016 rad does the control point
    // move to where the head's ray meets the tail's line. Below that the two lines are near
    // parallel, so the midpoint is kept.
    if (glm::dot(d2, d0) <= 0.9995f) {
        // The intersection works in its arguments: it gets copies, so that the tail
        // point stays where the bend ends.
        glm::vec2 rayOrigin = position;
        glm::vec2 rayPoint = position + d0;
        glm::vec2 tailStart = tail;
        glm::vec2 tailEnd = tail + d2;
        glm::vec2 hit{0.0f};
        // If the ray misses the tail's line, the midpoint stays as the control point.
        if (intersectRaySegment(rayOrigin, rayPoint, tailStart, tailEnd, hit))
            control = hit;
    }
    group->drawFrameBent(m_cursor.frame, position, d0, tail, d2, control, lower, upper, kSwimSegments, size,
                         m_position.z, h - kPi * 0.5f, m_swimRow);
}

// [SECTION] Effects in the avatar's own pools

void AAvatar::emitLocalParticle(const XKImageAnimation* animation, uint32_t color, float angle, float scale)
{
    // Nothing spawns without an animation that has frames.
    if (animation == nullptr || animation->getFrameCount() <= 0)
        return;
    // Depth runs from 89 to 95, centred on 92.
    const float depth = 92.0f + 6.0f * u01() - 3.0f;
    // Zero offset and zero velocity keep the particle on the avatar, and drawOffset then carries
    // it along.
    m_localParticles.spawnWithVelocity(kShadowedParticle, glm::vec2(0.0f), depth, angle, scale, glm::vec2(0.0f), 0.0f,
                                       kParticleShortLifetime, 1.0f, color, animation);
}

void AAvatar::emitActionParticle()
{
    if (m_actionAnim == nullptr || m_actionAnim->getFrameCount() <= 0)
        return;
    const float angle = randomAngle();
    // Depth runs from 83 to 93, centred on 88.
    const float depth = 88.0f + 10.0f * u01() - 5.0f;
    m_localParticles.spawnWithVelocity(kShadowedParticle | kParticleDamp | kParticleGrow, glm::vec2(0.0f), depth, angle,
                                       1.0f, glm::vec2(0.0f), 1.0f, kParticleShortLifetime, 1.0f, m_baseColor.packed(),
                                       m_actionAnim);
}

void AAvatar::emitEnergyParticle()
{
    // The spark's scale tracks max stamina, clamped to 0..3.5. For example, a max stamina of 1.2
    // draws at scale 1.2.
    emitLocalParticle(m_energyAnim, m_baseColor.packed(), randomAngle(), clampFloat(m_maxStamina, 0.0f, 3.5f));
}

void AAvatar::emitPantPuff()
{
    const XKImageAnimation* animation = m_pantAnims[randomUInt32() % m_pantAnims.size()];
    if (animation == nullptr || animation->getFrameCount() <= 0)
        return;
    const float t = randomAngle();
    // The offset radius is 5 at u01() = 0 and 7.5 at 0.5, in random direction t. The rotation is t
    // less a quarter turn.
    const float r = 5.0f * (1.0f + u01());
    const float depth = 88.0f + 8.0f * u01() - 4.0f;
    const float speed = 1.0f + 0.2f * u01();
    m_localParticles.spawnWithVelocity(kShadowedParticle, r * glm::vec2(std::cos(t), std::sin(t)), depth,
                                       t - kPi * 0.5f, 0.65f, glm::vec2(0.0f), 0.0f, kParticleShortLifetime, speed,
                                       m_baseColor.packed(), animation);
}

void AAvatar::emitConnectFail()
{
    const float a0 = randomAngle();
    for (int32_t i = 0; i < kConnectFailParticles; ++i) {
        const XKImageAnimation* animation = m_connectFailAnims[randomUInt32() % m_connectFailAnims.size()];
        // Each spark sits a third of a turn from the last, plus up to ±0.5 rad of jitter.
        const float t = a0 + kTwoThirdsPi * static_cast<float>(i) + (u01() - 0.5f);
        const float depth = 92.0f + 10.0f * u01() - 5.0f;
        // The random draws come before this check, so a skipped spark uses up the same draws as
        // one that spawns.
        if (animation == nullptr || animation->getFrameCount() <= 0)
            continue;
        // Sparks spawn 12 units out in the turning pool, so they also rotate with the heading when
        // drawn.
        m_turningParticles.spawnWithVelocity(kShadowedParticle, 12.0f * glm::vec2(std::cos(t), std::sin(t)), depth,
                                             t + kPi * 0.5f, 1.25f, glm::vec2(0.0f), 0.0f, kParticleShortLifetime,
                                             1.0f, m_baseColor.packed(), animation);
    }
}

void AAvatar::updatePanting(float dt)
{
    // Running or not panting does nothing, and the panting state is kept as it is.
    if (m_state == kAvatarRun || !m_panting)
        return;
    // Any pending charge ends panting at once and clears its timers and count.
    if (m_chargeCount > 0) {
        m_panting = false;
        m_pantTime = 0.0f;
        m_pantCooldown = 0.0f;
        m_pantCount = 0;
        return;
    }
    m_pantTime += dt;
    m_pantCooldown = std::max(m_pantCooldown - dt, 0.0f);
    // Puffs come only between 0.5 s and 0.9 s of panting, at most five, each 0.04 s to 0.1 s after
    // the last.
    if (m_pantTime > 0.5f && m_pantTime < 0.9f && m_pantCooldown <= 0.0f && m_pantCount < 5) {
        emitPantPuff();
        ++m_pantCount;
        m_pantCooldown = randomFloatRange(0.04f, 0.1f);
    }
    // Panting ends only once past 0.9 s with at least one puff made, and the count is reset for
    // the next bout.
    if (m_pantTime > 0.9f && m_pantCount > 0) {
        m_pantCount = 0;
        m_panting = false;
    }
}

// [SECTION] Effects in the segment's pool

void AAvatar::emitRunDust(float dt)
{
    // There is no dust below the run speed or without a segment to hold the particles.
    if (m_speed < kRunDustMinSpeed || m_segment == nullptr)
        return;
    // The ramp grows by 2 per second up to 1, reaching full after 0.5 s at speed.
    m_runDust = std::min(m_runDust + 2.0f * dt, 1.0f);
    const glm::vec2 ahead{std::cos(m_heading), std::sin(m_heading)};
    const glm::vec2 side{std::cos(m_heading - kPi * 0.5f), std::sin(m_heading - kPi * 0.5f)};
    for (int32_t i = 0; i < kRunDustPerFrame; ++i) {
        // The mask picks one of indices 0 to 3.
        const XKImageAnimation* animation = m_runDustAnims[randomUInt32() & 3u];
        const float w = 16.0f * m_runDust + 1.0f;
        // The sideways spread is ±1 at the start of the ramp and ±17 at full ramp.
        const float m = w * (2.0f * u01() - 1.0f);
        const float scale = 1.0f + 0.2f * u01();
        // Segment-pool particles are placed in the world, so the avatar's z is added here. The
        // local pools add it only when drawing.
        const float depth = m_position.z + 90.0f + 6.0f * u01() - 3.0f;
        const float speed = 0.8f + 0.3f * u01();
        if (animation == nullptr || animation->getFrameCount() <= 0)
            continue;
        // Dust lands 70 × m_animRate ahead along the heading, shifted sideways by m.
        const glm::vec2 at = glm::vec2(m_position.x, m_position.y) + m * side + 70.0f * m_animRate * ahead;
        m_segment->m_particles.spawnWithVelocity(kShadowedParticle, at, depth, m_heading + kPi * 0.5f, scale,
                                                 glm::vec2(0.0f), 0.0f, 1.0f, speed, m_baseColor.packed(), animation);
    }
}

void AAvatar::emitPlantHit(const AGameObject& object)
{
    if (m_segment == nullptr || m_plantHitAnim == nullptr || m_plantHitAnim->getFrameCount() <= 0)
        return;
    const float a = randomAngle();
    // Half the time the hit is mirrored, independently of its random rotation.
    const uint32_t flags = randomBool() ? kShadowedParticle | kParticleMirror : kShadowedParticle;
    const float angle = randomAngle();
    // Depth is the object's height plus 5 and the avatar's own z, with ±1 of jitter.
    const float depth = object.getHeight() + 5.0f + m_position.z + 2.0f * u01() - 1.0f;
    // The hit sits one unit from the object's centre, in random direction a.
    const glm::vec2 at = glm::vec2(object.m_position.x, object.m_position.y) + glm::vec2(std::cos(a), std::sin(a));
    // The hit is tinted with the object's last colour.
    m_segment->m_particles.spawnWithVelocity(flags, at, depth, angle, 0.5f, glm::vec2(0.0f), 0.0f,
                                             kParticleShortLifetime, 1.0f, object.getLastColor().packed(),
                                             m_plantHitAnim);
}

void AAvatar::emitPortalParticles()
{
    if (m_segment == nullptr || m_portalAnims.empty())
        return;
    for (int32_t i = 0; i < kPortalParticles; ++i) {
        const XKImageAnimation* animation = m_portalAnims[randomUInt32() % m_portalAnims.size()];
        const float t = randomAngle();
        // Particles scatter up to 120 units around the avatar, at depth z + 80 to z + 110.
        const float r = 120.0f * u01();
        const float scale = 0.3f + 0.9f * u01();
        const float depth = m_position.z + 80.0f + 30.0f * u01();
        const float speed = 0.5f * (1.0f + u01());
        if (animation == nullptr || animation->getFrameCount() <= 0)
            continue;
        const glm::vec2 at = glm::vec2(m_position.x, m_position.y) + r * glm::vec2(std::cos(t), std::sin(t));
        m_segment->m_particles.spawnAnimationRandomMirror(animation, at, depth, m_baseColor.packed(), scale, speed);
    }
}

namespace {

// Reads the packed colour of the cell at (x, y) in the segment's water colour view.
uint32_t waterColor(const AWorldSegment& segment, int32_t x, int32_t y)
{
    return segment.getColorView(kColorViewWater).getColorAt(x, y).packed();
}

} // namespace

void AAvatar::emitSwimStroke()
{
    if (m_segment == nullptr || m_waterAnims.empty())
        return;
    // A swim stroke makes one particle per call, so a missing animation returns rather than
    // continues.
    const XKImageAnimation* animation = m_waterAnims[randomUInt32() % m_waterAnims.size()];
    const glm::vec2 d0{std::cos(m_heading), std::sin(m_heading)};
    const float r = randomAngle();
    const float spread = 20.0f * u01();
    // The stroke lies 45 units behind to 55 ahead along the heading, plus up to 20 units sideways
    // in any direction.
    const float along = 100.0f * u01() - 45.0f;
    const float scale = 0.3f * (1.0f + u01());
    const float depth = m_position.z + 145.0f + 30.0f * u01();
    const float speed = 0.4f * (1.0f + u01());
    if (animation == nullptr || animation->getFrameCount() <= 0)
        return;
    const glm::vec2 at = glm::vec2(m_position.x, m_position.y) + spread * glm::vec2(std::cos(r), std::sin(r)) + along * d0;
    // Water particles cast no shadow and take the water view's colour.
    m_segment->m_particles.spawnAnimationNoShadow(animation, at, depth, waterColor(*m_segment, 3, 0), scale, speed);
}

void AAvatar::emitWaterEntry()
{
    if (m_segment == nullptr || m_waterAnims.empty())
        return;
    const glm::vec2 d0{std::cos(m_heading), std::sin(m_heading)};
    for (int32_t i = 0; i < kWaterEntryParticles; ++i) {
        const XKImageAnimation* animation = m_waterAnims[randomUInt32() % m_waterAnims.size()];
        const float along = 100.0f * u01() - 45.0f;
        const float r = randomAngle();
        const float out = 10.0f * (1.0f + u01());
        const float scale = 0.6f + 0.3f * u01();
        const float depth = m_position.z + 145.0f + 30.0f * u01();
        const float speed = 0.4f * (1.0f + u01());
        // Each splash picks one of the two water-view colours at random.
        const uint32_t color = randomBool() ? waterColor(*m_segment, 4, 0) : waterColor(*m_segment, 3, 0);
        if (animation == nullptr || animation->getFrameCount() <= 0)
            continue;
        // Entry splashes are spread along the heading like strokes, ringed 10 to 20 units out.
        const glm::vec2 at = glm::vec2(m_position.x, m_position.y) + along * d0 + out * glm::vec2(std::cos(r), std::sin(r));
        m_segment->m_particles.spawnAnimationNoShadow(animation, at, depth, color, scale, speed);
    }
}

void AAvatar::emitWaterExit()
{
    if (m_segment == nullptr || m_waterAnims.empty())
        return;
    const glm::vec2 d0{std::cos(m_heading), std::sin(m_heading)};
    for (int32_t i = 0; i < kWaterExitParticles; ++i) {
        const XKImageAnimation* animation = m_waterAnims[randomUInt32() % m_waterAnims.size()];
        const float r = randomAngle();
        const float out = 20.0f * u01();
        const float scale = 0.5f + 0.2f * u01();
        const float depth = m_position.z + 80.0f + 60.0f * u01();
        const float speed = 0.4f * (1.0f + u01());
        const uint32_t color = randomBool() ? waterColor(*m_segment, 4, 0) : waterColor(*m_segment, 3, 0);
        if (animation == nullptr || animation->getFrameCount() <= 0)
            continue;
        // Exit splashes centre 30 units ahead, up to 20 units out, at depth z + 80 to z + 140.
        const glm::vec2 at = glm::vec2(m_position.x, m_position.y) + 30.0f * d0 + out * glm::vec2(std::cos(r), std::sin(r));
        m_segment->m_particles.spawnAnimationNoShadow(animation, at, depth, color, scale, speed);
    }
}
