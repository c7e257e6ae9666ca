// AParticlePool (see particle_pool.h).
#include "render/particle_pool.h"

#include "core/random.h"
#include "render/animation_base.h"
#include "render/image.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Shadow-casting animated particles: with kParticleAnimLifetime they die when their animation
// finishes, so the lifetime they are spawned with only has to be above zero.
constexpr uint32_t kAnimatedShadowFlags = kParticleAnimLifetime | kParticleCastsShadow;
// Ring particles accelerate in depth, move and slow down. They lack kParticleAnimLifetime, so
// their lifetime in seconds, not their animation, ends them.
constexpr uint32_t kRingFlags = kParticleAccelerate | kParticleMove | kParticleDamp;

// Rotates by `angle` radians in the usual x-to-y sense: (1, 0) turned by pi/2 gives (0, 1).
glm::vec2 rotate(glm::vec2 v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Consumes one random bool on every call, whether or not the caller's spawn then finds room.
uint32_t randomMirror()
{
    return randomBool() ? kParticleMirror : 0u;
}

// The frame the particle shows, or null when it has nothing to draw.
const XKImageEntry* currentFrame(const AParticle& p)
{
    // The cursor's animation is cast back to XKFramedAnimation because start() is the only way
    // this pool sets it, and start() is only ever handed one.
    const auto* animation = static_cast<const XKFramedAnimation*>(p.cursor.animation);
    if (!animation)
        return nullptr;
    // A frame with no image counts as nothing to draw, so every draw skips that particle without a
    // branch of its own.
    const XKImageEntry* frame = animation->getFrame(p.cursor.frame);
    return frame && frame->getImage() ? frame : nullptr;
}

// own draws with the particle's colour, given with the caller's colour, and white with the image's
// white draw, which the shadow passes use.
enum class Tint { own, given, white };

// Queues one particle's quad. `origin` and `angle` place it relative to an owner.
void drawParticle(const AParticle& p, const XKImageEntry& frame, glm::vec2 position, float extraAngle,
                  float depthOffset, Tint tint, uint32_t color, bool honourMirror)
{
    // Particle and frame values combine: the angles add, the scales multiply, and the frame's
    // depth offset grows with the particle's scale. For example, depth 10, scale 2, frame offset
    // 1.5 and an extra 5 give 10 + 3 + 5 = 18.
    const XKImage& image = *frame.getImage();
    const float angle = p.angle + frame.angle + extraAngle;
    const float scale = p.scale * frame.scale;
    const float depth = p.depth + p.scale * frame.depthOffset + depthOffset;
    // The mirror flag is honoured only when the caller asks. draw, drawInRect, drawShadows and
    // drawShadowsInRect pass true; the coloured, offset, rotated and lit draws ignore the flag.
    const bool mirrored = honourMirror && (p.flags & kParticleMirror) != 0;
    if (tint == Tint::white) {
        if (mirrored)
            image.drawMirroredWhite(position, angle, scale, depth);
        else
            image.drawWhite(position, angle, scale, depth);
        return;
    }
    const uint32_t c = tint == Tint::own ? p.color : color;
    if (mirrored)
        image.drawMirrored(position, angle, scale, depth, c);
    else
        image.draw(position, angle, scale, depth, c);
}

// The margin is the image's full, unscaled width and height around the particle's position. With a
// 32-wide image and a rect whose x runs from 0 to 100, a particle at x = -20 still passes, because
// -20 + 32 = 12 >= 0.
bool insideRect(const AParticle& p, const XKImageEntry& frame, const glm::vec4& rect)
{
    const float w = static_cast<float>(frame.getImage()->m_width);
    const float h = static_cast<float>(frame.getImage()->m_height);
    return p.x + w >= rect.x && p.x - w <= rect.z && p.y + h >= rect.y && p.y - h <= rect.w;
}

} // namespace

// The arrays are freed by their unique_ptr members; the counts are zeroed here.
AParticlePool::~AParticlePool()
{
    m_activeCount = m_freeCount = m_capacity = 0;
}

// A negative capacity becomes 0. Every earlier particle pointer, including references from
// getActive, refers to freed memory after this.
void AParticlePool::reset(int32_t capacity)
{
    capacity = std::max(capacity, 0);
    m_particles = std::make_unique<AParticle[]>(static_cast<size_t>(capacity));
    m_active = std::make_unique<AParticle*[]>(static_cast<size_t>(capacity));
    m_free = std::make_unique<AParticle*[]>(static_cast<size_t>(capacity));
    m_capacity = capacity;
    m_activeCount = 0;
    m_freeCount = capacity;
    // The free stack is filled in index order, so its top is the last record and the first take()
    // returns &m_particles[capacity - 1].
    for (int32_t i = 0; i < capacity; ++i)
        m_free[i] = &m_particles[i];
}

// Constant time. The new particle goes to the end of the active list, so it is drawn after every
// particle already live.
AParticle* AParticlePool::take()
{
    if (m_freeCount <= 0)
        return nullptr;
    AParticle* p = m_free[--m_freeCount];
    m_active[m_activeCount++] = p;
    return p;
}

void AParticlePool::start(AParticle& p, const XKFramedAnimation* animation)
{
    p.cursor.start(animation);
}

// Removal swaps the last live pointer into the dead one's slot. Deaths therefore reorder the
// active list and change what getActive and setParticleTransform indices refer to.
void AParticlePool::update(float dt)
{
    int32_t i = 0;
    while (i < m_activeCount) {
        AParticle& p = *m_active[i];
        // A particle with kParticleAnimLifetime never counts its lifetime down. It dies only once
        // its cursor has finished, or at once if it was spawned with a lifetime at or below zero.
        if (p.flags & kParticleAnimLifetime) {
            if (p.cursor.isFinished())
                p.lifetime = 0.0f;
        } else {
            p.lifetime -= dt;
        }
        // A dying particle is neither moved nor advanced on its last update.
        if (p.lifetime <= 0.0f) {
            m_free[m_freeCount++] = &p;
            m_active[i] = m_active[--m_activeCount];
            continue; // the moved particle is updated in this same pass
        }
        // Acceleration comes before the move, so this step already uses the new vz: from vz = 0
        // with dt = 0.1, vz becomes 1 and depth grows by 0.1.
        if (p.flags & kParticleAccelerate)
            p.vz += kParticleAcceleration * dt;
        if (p.flags & kParticleMove) {
            p.x += p.vx * dt;
            p.y += p.vy * dt;
            p.depth += p.vz * dt;
        }
        // Growth reads vz as well, so with kParticleAccelerate set too the growth rate itself
        // rises over time.
        if (p.flags & kParticleGrow)
            p.scale += p.vz * dt;
        // Damping is applied once per call and does not depend on dt. At 60 updates a second the
        // velocities keep about 0.97^60, roughly 0.16, of their value after one second.
        if (p.flags & kParticleDamp) {
            p.vx *= kParticleDamping;
            p.vy *= kParticleDamping;
            p.vz *= kParticleDamping;
        }
        // The animation runs at the particle's own speed: speed 0.5 plays it at half rate.
        p.cursor.advance(dt * p.speed);
        ++i;
    }
}

// The index follows the current active-list order, which stays fixed until update() removes a
// particle or reset() runs. There is no bounds check.
void AParticlePool::setParticleTransform(int32_t index, glm::vec2 position, float depth, float angle)
{
    AParticle& p = *m_active[index];
    p.x = position.x;
    p.y = position.y;
    p.depth = depth;
    p.angle = angle;
}

void AParticlePool::setScaleAll(float scale)
{
    for (int32_t i = 0; i < m_activeCount; ++i)
        m_active[i]->scale = scale;
}

// With no kParticleAnimLifetime in `flags`, a particle spawned here lives exactly 1 second and
// does not move.
void AParticlePool::spawn(uint32_t flags, glm::vec2 position, float depth, float angle, float scale, float speed,
                          uint32_t color, const XKFramedAnimation* animation)
{
    spawnWithVelocity(flags, position, depth, angle, scale, {0.0f, 0.0f}, 0.0f, 1.0f, speed, color, animation);
}

void AParticlePool::spawnWithVelocity(uint32_t flags, glm::vec2 position, float depth, float angle, float scale,
                                      glm::vec2 velocity, float vz, float lifetime, float speed, uint32_t color,
                                      const XKFramedAnimation* animation)
{
    // A full pool drops the spawn silently, and none of the fields below are written.
    AParticle* p = take();
    if (!p)
        return;
    p->flags = flags;
    p->x = position.x;
    p->y = position.y;
    p->depth = depth;
    p->angle = angle;
    p->scale = scale;
    p->vx = velocity.x;
    p->vy = velocity.y;
    p->vz = vz;
    p->lifetime = lifetime;
    p->speed = speed;
    p->color = color;
    // The cursor is started last, after every field it could depend on has been set.
    start(*p, animation);
}

void AParticlePool::spawnAnimation(glm::vec2 position, float depth, float angle, float scale, float speed,
                                   uint32_t color, const XKFramedAnimation* animation)
{
    AParticle* p = take();
    if (!p)
        return;
    p->flags = kAnimatedShadowFlags;
    p->x = position.x;
    p->y = position.y;
    p->depth = depth;
    p->angle = angle;
    p->scale = scale;
    p->lifetime = 1.0f;
    p->speed = speed;
    p->color = color;
    start(*p, animation);
    // Only animations with more than kParticleLateStartFrame frames skip ahead: 20 frames start at
    // frame 16, while 16 frames start at frame 0. The frame is set after start() so it replaces
    // the cursor's starting frame.
    if (animation && static_cast<int32_t>(animation->getFrames().size()) > kParticleLateStartFrame)
        p->cursor.frame = kParticleLateStartFrame;
}

void AParticlePool::spawnAnimationAt(glm::vec2 position, float depth, float angle, float scale, uint32_t color,
                                     const XKFramedAnimation* animation)
{
    AParticle* p = take();
    if (!p)
        return;
    p->flags = kAnimatedShadowFlags;
    p->x = position.x;
    p->y = position.y;
    p->depth = depth;
    p->angle = angle;
    p->scale = scale;
    p->lifetime = 1.0f;
    // This random draw comes after take(), so it is consumed only when the pool has room.
    p->speed = randomFloatRange(0.8f, 1.1f);
    p->color = color;
    start(*p, animation);
}

void AParticlePool::spawnAnimationRaised(const XKFramedAnimation* animation, glm::vec2 position, float angle,
                                         uint32_t color, float scale, float speed)
{
    // The mirror and depth draws are made before spawnWithVelocity calls take(), so they are
    // consumed even when the pool is full. The depth lands within 1 of kParticleRaisedDepth.
    const uint32_t mirror = randomMirror();
    const float depth = kParticleRaisedDepth + randomFloatRange(-1.0f, 1.0f);
    spawnWithVelocity(kAnimatedShadowFlags | mirror, position, depth, angle, scale, {0.0f, 0.0f}, 0.0f,
                      kParticleShortLifetime, speed, color, animation);
}

void AParticlePool::spawnAnimationInCircle(const XKFramedAnimation* animation, glm::vec2 centre, float depth,
                                           uint32_t color, float minRadius, float maxRadius, float scale,
                                           float speed)
{
    // Random draws happen in the order mirror, direction, radius, depth, angle. The radius is
    // uniform along the ray rather than over the area, so particles gather toward the centre. With
    // t = 0 and r = minRadius, the position is centre + (minRadius, 0).
    const uint32_t mirror = randomMirror();
    const float t = randomAngle();
    const float r = randomFloatRange(minRadius, maxRadius);
    const float z = depth + randomFloatRange(-1.0f, 1.0f);
    const float angle = randomAngle();
    spawnWithVelocity(kAnimatedShadowFlags | mirror, centre + glm::vec2(std::cos(t), std::sin(t)) * r, z, angle,
                      scale, {0.0f, 0.0f}, 0.0f, kParticleShortLifetime, speed, color, animation);
}

void AParticlePool::spawnAnimationRandomMirror(const XKFramedAnimation* animation, glm::vec2 position, float depth,
                                               uint32_t color, float scale, float speed)
{
    const uint32_t mirror = randomMirror();
    const float z = depth + randomFloatRange(-1.0f, 1.0f);
    const float angle = randomAngle();
    spawnWithVelocity(kAnimatedShadowFlags | mirror, position, z, angle, scale, {0.0f, 0.0f}, 0.0f,
                      kParticleShortLifetime, speed, color, animation);
}

// Same as spawnAnimationRandomMirror but without kParticleCastsShadow, so the shadow draws skip
// these particles.
void AParticlePool::spawnAnimationNoShadow(const XKFramedAnimation* animation, glm::vec2 position, float depth,
                                           uint32_t color, float scale, float speed)
{
    const uint32_t mirror = randomMirror();
    const float z = depth + randomFloatRange(-1.0f, 1.0f);
    const float angle = randomAngle();
    spawnWithVelocity(kParticleAnimLifetime | mirror, position, z, angle, scale, {0.0f, 0.0f}, 0.0f,
                      kParticleShortLifetime, speed, color, animation);
}

void AParticlePool::spawnInRing(glm::vec3 centre, float maxRadius, float minScale, float maxScale,
                                const XKFramedAnimation* animation, uint32_t color)
{
    // These three draws come before take() and are consumed even when the pool is full. The angle
    // and scale draws further down happen only when there is room.
    const float t = randomAngle();
    const float u = randomFloat01();
    const float v = randomFloat01();
    AParticle* p = take();
    if (!p)
        return;
    const glm::vec2 direction{std::cos(t), std::sin(t)};
    // The distance runs from kParticleRingInnerRadius to maxRadius: u = 0.5 with maxRadius 150
    // gives 50 + 0.5 * 100 = 100.
    const glm::vec2 position =
        glm::vec2(centre) + direction * (kParticleRingInnerRadius + u * (maxRadius - kParticleRingInnerRadius));
    p->flags = kRingFlags;
    p->x = position.x;
    p->y = position.y;
    p->depth = centre.z;
    p->angle = randomAngle();
    p->scale = randomFloatRange(minScale, maxScale);
    // The velocity points outward along the same direction at 10 to 50 units per second: v = 0.25
    // gives 20.
    const glm::vec2 velocity = direction * (kParticleRingMinSpeed + kParticleRingSpeedSpread * v);
    p->vx = velocity.x;
    p->vy = velocity.y;
    p->vz = 0.0f;
    p->lifetime = kParticleRingLifetime;
    p->speed = 1.0f;
    p->color = color;
    start(*p, animation);
}

// Particles are queued in active-list order and respect their mirror flag.
void AParticlePool::draw() const
{
    for (int32_t i = 0; i < m_activeCount; ++i) {
        const AParticle& p = *m_active[i];
        if (const XKImageEntry* frame = currentFrame(p))
            drawParticle(p, *frame, {p.x, p.y}, 0.0f, 0.0f, Tint::own, 0, true);
    }
}

void AParticlePool::drawInRect(const glm::vec4& rect) const
{
    for (int32_t i = 0; i < m_activeCount; ++i) {
        const AParticle& p = *m_active[i];
        const XKImageEntry* frame = currentFrame(p);
        if (frame && insideRect(p, *frame, rect))
            drawParticle(p, *frame, {p.x, p.y}, 0.0f, 0.0f, Tint::own, 0, true);
    }
}

// Every particle gets the caller's colour instead of its own, and the mirror flag is ignored.
void AParticlePool::drawWithColor(uint32_t color) const
{
    for (int32_t i = 0; i < m_activeCount; ++i) {
        const AParticle& p = *m_active[i];
        if (const XKImageEntry* frame = currentFrame(p))
            drawParticle(p, *frame, {p.x, p.y}, 0.0f, 0.0f, Tint::given, color, false);
    }
}

// Particle positions are read relative to `origin`. Mirroring is ignored here and in the rotated
// draws.
void AParticlePool::drawOffset(glm::vec2 origin, float depthOffset) const
{
    for (int32_t i = 0; i < m_activeCount; ++i) {
        const AParticle& p = *m_active[i];
        if (const XKImageEntry* frame = currentFrame(p))
            drawParticle(p, *frame, origin + glm::vec2(p.x, p.y), 0.0f, depthOffset, Tint::own, 0, false);
    }
}

// Both each position about `origin` and each sprite's own angle are turned by `angle`, so the
// whole group rotates as one rigid body.
void AParticlePool::drawRotated(glm::vec2 origin, float depthOffset, float angle) const
{
    for (int32_t i = 0; i < m_activeCount; ++i) {
        const AParticle& p = *m_active[i];
        if (const XKImageEntry* frame = currentFrame(p))
            drawParticle(p, *frame, origin + rotate({p.x, p.y}, angle), angle, depthOffset, Tint::own, 0, false);
    }
}

// Alpha is kept as it is. Each colour channel, with red in the lowest byte matching ambient[0] and
// diffuse[0], is scaled by intensity * diffuse + ambient and clamped. For example, red 200 with
// intensity 0.5, diffuse 1 and ambient 0.2 gives 200 * 0.7 = 140.
uint32_t AParticlePool::litColor(uint32_t color, float intensity, const glm::vec3& ambient, const glm::vec3& diffuse)
{
    uint32_t result = color & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const float channel = static_cast<float>((color >> (8 * c)) & 0xFFu);
        const float lit = std::clamp(channel * (intensity * diffuse[c] + ambient[c]), 0.0f, 255.0f);
        result |= static_cast<uint32_t>(lit) << (8 * c);
    }
    return result;
}

void AParticlePool::drawLitRotated(uint32_t color, glm::vec2 origin, float depthOffset, float angle,
                                   const glm::mat3& normalMatrix, const glm::mat4& view,
                                   const glm::vec3& lightDirection, const glm::vec3& ambient,
                                   const glm::vec3& diffuse) const
{
    // w = 0 leaves out the view's translation, so the light direction is only rotated into view
    // space. Neither vector is normalised, so the intensity grows with the lengths of both the
    // velocity and the light direction.
    const glm::vec3 light = glm::vec3(view * glm::vec4(lightDirection, 0.0f));
    const glm::mat3 viewRotation(view);
    for (int32_t i = 0; i < m_activeCount; ++i) {
        const AParticle& p = *m_active[i];
        const XKImageEntry* frame = currentFrame(p);
        if (!frame)
            continue;
        const glm::vec3 normal = viewRotation * (normalMatrix * glm::vec3(p.vx, p.vy, p.vz));
        float intensity = glm::dot(normal, light);
        // Written as !(intensity > 0) so that NaN is zeroed along with faces turned away from the
        // light; such faces get the ambient term only.
        if (!(intensity > 0.0f))
            intensity = 0.0f;
        // The particle's own colour is not used here: every face is lit from the caller's `color`.
        drawParticle(p, *frame, origin + rotate({p.x, p.y}, angle), angle, depthOffset, Tint::given,
                     litColor(color, intensity, ambient, diffuse), false);
    }
}

// Shadows draw only particles that carry kParticleCastsShadow, and draw them in white.
void AParticlePool::drawShadows() const
{
    for (int32_t i = 0; i < m_activeCount; ++i) {
        const AParticle& p = *m_active[i];
        if (!(p.flags & kParticleCastsShadow))
            continue;
        if (const XKImageEntry* frame = currentFrame(p))
            drawParticle(p, *frame, {p.x, p.y}, 0.0f, 0.0f, Tint::white, 0, true);
    }
}

void AParticlePool::drawShadowsInRect(const glm::vec4& rect) const
{
    for (int32_t i = 0; i < m_activeCount; ++i) {
        const AParticle& p = *m_active[i];
        if (!(p.flags & kParticleCastsShadow))
            continue;
        const XKImageEntry* frame = currentFrame(p);
        if (frame && insideRect(p, *frame, rect))
            drawParticle(p, *frame, {p.x, p.y}, 0.0f, 0.0f, Tint::white, 0, true);
    }
}

void AParticlePool::drawShadowsOffset(glm::vec2 origin, float depthOffset) const
{
    for (int32_t i = 0; i < m_activeCount; ++i) {
        const AParticle& p = *m_active[i];
        if (!(p.flags & kParticleCastsShadow))
            continue;
        if (const XKImageEntry* frame = currentFrame(p))
            drawParticle(p, *frame, origin + glm::vec2(p.x, p.y), 0.0f, depthOffset, Tint::white, 0, false);
    }
}

void AParticlePool::drawShadowsRotated(glm::vec2 origin, float depthOffset, float angle) const
{
    for (int32_t i = 0; i < m_activeCount; ++i) {
        const AParticle& p = *m_active[i];
        if (!(p.flags & kParticleCastsShadow))
            continue;
        if (const XKImageEntry* frame = currentFrame(p))
            drawParticle(p, *frame, origin + rotate({p.x, p.y}, angle), angle, depthOffset, Tint::white, 0, false);
    }
}
