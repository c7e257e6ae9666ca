// Sprite particle pools: spawns into a full pool (and the random draws they still
// consume), the update's death swap, animation lifetimes, motion flags, the draws
// with their rectangle test, shadow and lit variants, reset, and that a running pool
// never allocates.

// The replaced global allocation functions below pair malloc with free throughout;
// GCC cannot see that through inlined constructors and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "render/particle_pool.h"

#include "core/random.h"
#include "render/animation_base.h"
#include "render/image.h"
#include "render/sprite_batch.h"

#include "support/draw_batch.h"
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {
// Counts every call to the replaced global `new` operators below. The last test compares it before
// and after a running pool. Frees are not counted, so only new allocations show up.
std::atomic<int64_t> g_allocations{0};
} // namespace

// Replaces global scalar `new`. A zero-byte request is turned into one byte, so `malloc` still
// returns a distinct non-null pointer. On failure it throws `bad_alloc`, as the throwing form
// must, instead of returning null.
void* operator new(size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Array form of the same counting replacement, with the same zero-size and failure handling.
void* operator new[](size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Nothrow forms are counted too, so an allocation made through them cannot slip past the check.
// They return null on failure instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
// Every delete form frees with `free` to match the `malloc` above. The sized forms ignore the
// size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// Colour passed through spawns. The tests check that it comes back unchanged on particles and on
// queued quads.
constexpr uint32_t kTint = 0x80402010u;

// An animation of `frames` frames of one w x h picture, in a given loop mode.
class TestAnimation : public XKFramedAnimation {
public:
    // Every frame points at the one owned image with the same depth offset, scale 2 and angle
    // 0.25. The frame time is 0.1 s, and the lifetime tests count updates against it. `loopMode`
    // is taken as an int and cast, so the `kLoopWrap` and `kLoopOnce` constants can be passed
    // directly.
    TestAnimation(int32_t frames, int32_t loopMode, int32_t width = 10, int32_t height = 20, float depthOffset = 0.0f)
        : m_image(new XKImage(width, height))
    {
        m_image->clearPixels();
        // The texture rectangle covers the whole image, so the rectangle test sees the full 10 x
        // 20 size.
        m_image->m_texRect = {0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
        m_image->m_bufferIndex = 0;
        for (int32_t i = 0; i < frames; ++i) {
            m_frames.emplace_back(m_image.get(), depthOffset);
            m_frames.back().scale = 2.0f;
            m_frames.back().angle = 0.25f;
        }
        setFrameCount(frames);
        setLoopMode(static_cast<XKLoopMode>(loopMode));
        setFrameTime(0.1f);
    }
    // Frames hold raw pointers to `m_image`. Derived members are destroyed before the base, so the
    // frames are cleared here while the image still exists.
    ~TestAnimation() override { m_frames.clear(); }

private:
    // Sole owner of the picture that every frame references.
    std::unique_ptr<XKImage> m_image;
};

class ParticlePoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from the same global seed, so the reference generators seeded with 1234
        // replay the same words.
        seedRandom(1234);
    }

    // The quads queued in the batch since its last clear.
    const std::vector<XKSpriteQuad*>& queued() const { return m_batch.getDrawList(); }

    DrawBatch m_drawBatch{4096};
    // Declared after `m_drawBatch`, so this reference binds to a member that is already
    // constructed.
    XKSpriteBatch& m_batch = m_drawBatch.batch;
    // A four-frame wrapping animation shared by most tests. Wrapping means particles using it
    // never end by animation.
    TestAnimation m_loop{4, kLoopWrap};
};

// Words the global generator gives after `skip` draws from seed 1234.
uint32_t wordAfter(int skip)
{
    // Uses a separate generator, so computing the expectation does not disturb the global one. For
    // example, `wordAfter(4)` is the fifth word from seed 1234.
    XKRandom reference(1234);
    for (int i = 0; i < skip; ++i)
        reference.nextUInt32();
    return reference.nextUInt32();
}

// Three spawns fill a pool of capacity 3. After reseeding, two more spawns must change nothing but
// must still take their draws. Each ignored spawn takes `drawsWhenFull` words, so the next global
// word is `wordAfter(2 * n)`. For "circle" (5 draws) that is the eleventh word. For "at" and
// "plain" it is the very first.
TEST_F(ParticlePoolTest, fullPoolIgnoresSpawnsButConsumesEarlyDraws)
{
    // Captureless lambdas convert to the plain function pointer `spawn`.
    struct Case { const char* name; int drawsWhenFull; void (*spawn)(AParticlePool&, const XKFramedAnimation*); };
    const Case kCases[] = {
        {"raised", 2, [](AParticlePool& p, const XKFramedAnimation* a) { p.spawnAnimationRaised(a, {0, 0}, 0, kTint, 1, 1); }},
        {"circle", 5, [](AParticlePool& p, const XKFramedAnimation* a) { p.spawnAnimationInCircle(a, {0, 0}, 0, kTint, 5, 10, 1, 1); }},
        {"mirror", 3, [](AParticlePool& p, const XKFramedAnimation* a) { p.spawnAnimationRandomMirror(a, {0, 0}, 0, kTint, 1, 1); }},
        {"noshadow", 3, [](AParticlePool& p, const XKFramedAnimation* a) { p.spawnAnimationNoShadow(a, {0, 0}, 0, kTint, 1, 1); }},
        {"ring", 3, [](AParticlePool& p, const XKFramedAnimation* a) { p.spawnInRing({0, 0, 0}, 100, 1, 2, a, kTint); }},
        {"at", 0, [](AParticlePool& p, const XKFramedAnimation* a) { p.spawnAnimationAt({0, 0}, 0, 0, 1, kTint, a); }},
        {"plain", 0, [](AParticlePool& p, const XKFramedAnimation* a) { p.spawn(0, {0, 0}, 0, 0, 1, 1, kTint, a); }},
    };
    for (const Case& c : kCases) {
        AParticlePool pool;
        pool.reset(3);
        for (int i = 0; i < 3; ++i)
            c.spawn(pool, &m_loop);
        EXPECT_EQ(pool.getActiveCount(), 3) << c.name;
        EXPECT_EQ(pool.getFreeCount(), 0) << c.name;
        // Reseeding here discards the draws made while filling the pool, so only the two ignored
        // spawns count.
        seedRandom(1234);
        c.spawn(pool, &m_loop);
        c.spawn(pool, &m_loop);
        EXPECT_EQ(pool.getActiveCount(), 3) << c.name;
        EXPECT_EQ(randomUInt32(), wordAfter(2 * c.drawsWhenFull)) << c.name;
    }
}

TEST_F(ParticlePoolTest, spawnsFillTheirFields)
{
    AParticlePool pool;
    pool.reset(8);
    // The checks below show how arguments land: position (1, 2), velocity (4, 5) with 6 as `vz`,
    // lifetime 7, then colour and animation.
    pool.spawnWithVelocity(kParticleMove, {1, 2}, 3, 0.5f, 1.5f, {4, 5}, 6, 7, 0.5f, kTint, &m_loop);
    const AParticle& p = pool.getActive(0);
    EXPECT_EQ(p.flags, kParticleMove);
    EXPECT_EQ(glm::vec2(p.x, p.y), glm::vec2(1, 2));
    EXPECT_EQ(glm::vec3(p.vx, p.vy, p.vz), glm::vec3(4, 5, 6));
    EXPECT_FLOAT_EQ(p.lifetime, 7.0f);
    EXPECT_EQ(p.color, kTint);
    EXPECT_EQ(p.cursor.animation, &m_loop);

    pool.spawnAnimationRaised(&m_loop, {0, 0}, 0, kTint, 1, 1);
    const AParticle& raised = pool.getActive(1);
    // Mirroring is random, so its bit is masked off. Everything else must be exactly animation
    // lifetime plus shadow casting.
    EXPECT_EQ(raised.flags & ~kParticleMirror, kParticleAnimLifetime | kParticleCastsShadow);
    // Although depth 0 was passed, the raised spawn places the particle at 125 ± 1, as the replay
    // below computes.
    EXPECT_GE(raised.depth, 124.0f);
    EXPECT_LT(raised.depth, 126.0f);

    pool.spawnAnimationInCircle(&m_loop, {100, 100}, 10, kTint, 20, 30, 1, 1);
    const AParticle& circle = pool.getActive(2);
    // The distance from the centre (100, 100) must fall between the inner radius 20 and the outer
    // radius 30.
    const float r = std::hypot(circle.x - 100.0f, circle.y - 100.0f);
    EXPECT_GE(r, 19.99f);
    EXPECT_LE(r, 30.01f);

    // The centre's z of 40 becomes the depth. Both the distance from the centre (50 to 200) and
    // the planar speed (10 to 50) are drawn at random.
    pool.spawnInRing({0, 0, 40}, 200, 1, 2, &m_loop, kTint);
    const AParticle& ring = pool.getActive(3);
    EXPECT_EQ(ring.flags, kParticleAccelerate | kParticleMove | kParticleDamp);
    const float d = std::hypot(ring.x, ring.y);
    EXPECT_GE(d, 49.99f);
    EXPECT_LE(d, 200.01f);
    const float speed = std::hypot(ring.vx, ring.vy);
    EXPECT_GE(speed, 9.99f);
    EXPECT_LE(speed, 50.01f);
    EXPECT_FLOAT_EQ(ring.depth, 40.0f);
    EXPECT_FLOAT_EQ(ring.lifetime, 2.5f);

    pool.spawnAnimationAt({0, 0}, 0, 0, 1, kTint, &m_loop);
    // Matches the single draw 0.8 + 0.3 × `float01`, so the speed lies in [0.8, 1.1).
    EXPECT_GE(pool.getActive(4).speed, 0.8f);
    EXPECT_LT(pool.getActive(4).speed, 1.1f);
}

// Each random spawn takes its draws in a fixed order (mirror, position, depth, angle,
// then scale or speed); a reference generator from the same seed replays that order.
TEST_F(ParticlePoolTest, randomDrawsFollowTheirOrder)
{
    // The mirror flag plus eight floats, in the same order as the `got` and `want` arrays below.
    struct Expected { bool mirror; float x, y, depth, angle, scale, vx, vy, speed; };
    struct Case {
        const char* name;
        void (*spawn)(AParticlePool&, const XKFramedAnimation*);
        Expected (*replay)(XKRandom&);
    };
    // The float nearest to 2π. It scales unit draws into full turns.
    constexpr float kTau = 6.2831855f;
    const Case kCases[] = {
        {"raised", [](AParticlePool& p, const XKFramedAnimation* a) { p.spawnAnimationRaised(a, {3, 4}, 0.5f, kTint, 1, 2); },
         [](XKRandom& r) {
             // Below 0.5 the mirror bit is set. For example, a draw of 0.3 gives a mirrored
             // particle.
             const bool m = r.float01() < 0.5f;
             // For example, a draw of 0.25 gives depth 124 + 0.5 = 124.5.
             const float depth = 125.0f - 1.0f + 2.0f * r.float01();
             return Expected{m, 3, 4, depth, 0.5f, 1, 0, 0, 2};
         }},
        {"circle", [](AParticlePool& p, const XKFramedAnimation* a) { p.spawnAnimationInCircle(a, {100, 100}, 10, kTint, 20, 30, 1, 2); },
         [](XKRandom& r) {
             const bool m = r.float01() < 0.5f;
             // Five draws in order: mirror, direction, radius, depth, rotation. For example, t =
             // 0.25 × τ = π/2 puts the particle at (100, 100 + radius).
             const float t = r.float01() * kTau;
             const float radius = 20.0f + 10.0f * r.float01();
             const float depth = 10.0f - 1.0f + 2.0f * r.float01();
             const float angle = r.float01() * kTau;
             return Expected{m, 100 + std::cos(t) * radius, 100 + std::sin(t) * radius, depth, angle, 1, 0, 0, 2};
         }},
        {"mirror", [](AParticlePool& p, const XKFramedAnimation* a) { p.spawnAnimationRandomMirror(a, {3, 4}, 10, kTint, 1, 2); },
         [](XKRandom& r) {
             const bool m = r.float01() < 0.5f;
             const float depth = 10.0f - 1.0f + 2.0f * r.float01();
             return Expected{m, 3, 4, depth, r.float01() * kTau, 1, 0, 0, 2};
         }},
        {"noshadow", [](AParticlePool& p, const XKFramedAnimation* a) { p.spawnAnimationNoShadow(a, {3, 4}, 10, kTint, 1, 2); },
         [](XKRandom& r) {
             const bool m = r.float01() < 0.5f;
             const float depth = 10.0f - 1.0f + 2.0f * r.float01();
             return Expected{m, 3, 4, depth, r.float01() * kTau, 1, 0, 0, 2};
         }},
        {"ring", [](AParticlePool& p, const XKFramedAnimation* a) { p.spawnInRing({0, 0, 40}, 200, 1, 2, a, kTint); },
         [](XKRandom& r) {
             // There is no mirror draw. Position and velocity share the direction `t`, so the
             // particle moves straight away from the centre. For example, u = 0.5 gives radius 125
             // and v = 0.5 gives speed 30.
             const float t = r.float01() * kTau;
             const float u = r.float01();
             const float v = r.float01();
             const float angle = r.float01() * kTau;
             const float scale = 1.0f + r.float01();
             const float radius = 50.0f + u * 150.0f;
             const float speed = 10.0f + 40.0f * v;
             return Expected{false, std::cos(t) * radius, std::sin(t) * radius, 40, angle, scale,
                             std::cos(t) * speed, std::sin(t) * speed, 1};
         }},
        {"at", [](AParticlePool& p, const XKFramedAnimation* a) { p.spawnAnimationAt({3, 4}, 10, 0.5f, 1, kTint, a); },
         [](XKRandom& r) { return Expected{false, 3, 4, 10, 0.5f, 1, 0, 0, 0.8f + 0.3f * r.float01()}; }},
    };
    for (const Case& c : kCases) {
        AParticlePool pool;
        // Capacity 1 and a fresh seed per row make the spawn's own draws the only ones taken.
        pool.reset(1);
        seedRandom(1234);
        c.spawn(pool, &m_loop);
        XKRandom reference(1234);
        const Expected e = c.replay(reference);
        ASSERT_EQ(pool.getActiveCount(), 1) << c.name;
        const AParticle& p = pool.getActive(0);
        EXPECT_EQ((p.flags & kParticleMirror) != 0, e.mirror) << c.name;
        const float got[] = {p.x, p.y, p.depth, p.angle, p.scale, p.vx, p.vy, p.speed};
        const float want[] = {e.x, e.y, e.depth, e.angle, e.scale, e.vx, e.vy, e.speed};
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-3f) << c.name << " field " << i;
        // Nothing beyond the row's own draws was taken.
        EXPECT_EQ(randomUInt32(), reference.nextUInt32()) << c.name;
    }
}

// Animations longer than 16 frames start at frame 16, while 16 or fewer start at 0. The rows
// 20→16, 17→16, 16→0 and 1→0 mark both sides of that boundary.
TEST_F(ParticlePoolTest, spawnAnimationStartsLateOnLongAnimations)
{
    struct Case { int32_t frames; uint16_t startFrame; };
    const Case kCases[] = {{20, 16}, {17, 16}, {16, 0}, {1, 0}};
    for (const Case& c : kCases) {
        TestAnimation animation(c.frames, kLoopWrap);
        AParticlePool pool;
        pool.reset(1);
        pool.spawnAnimation({0, 0}, 0, 0, 1, 1, kTint, &animation);
        EXPECT_EQ(pool.getActive(0).cursor.frame, c.startFrame) << c.frames;
    }
}

// Colours 1, 2 and 3 tag A, B and C. A and C (lifetime 0.05) die in a 0.1 s step, and B (lifetime
// 1) must be the one survivor, now in slot 0.
TEST_F(ParticlePoolTest, deathsSwapInTheLastParticleAndUpdateEachOnce)
{
    AParticlePool pool;
    pool.reset(4);
    pool.spawnWithVelocity(kParticleMove, {0, 0}, 0, 0, 1, {100, 0}, 0, 0.05f, 1, 1, &m_loop); // A dies
    pool.spawnWithVelocity(kParticleMove, {0, 0}, 0, 0, 1, {100, 0}, 0, 1.0f, 1, 2, &m_loop);  // B lives
    pool.spawnWithVelocity(kParticleMove, {0, 0}, 0, 0, 1, {100, 0}, 0, 0.05f, 1, 3, &m_loop); // C (last) dies
    pool.update(0.1f);
    ASSERT_EQ(pool.getActiveCount(), 1);
    EXPECT_EQ(pool.getFreeCount(), 3);
    EXPECT_EQ(pool.getActive(0).color, 2u);
    // 100 × 0.1 = 10. If B were updated again after taking A's slot, x would be 20.
    EXPECT_FLOAT_EQ(pool.getActive(0).x, 10.0f); // moved exactly once
    // Freed particles are taken again.
    for (int i = 0; i < 3; ++i)
        pool.spawn(0, {0, 0}, 0, 0, 1, 1, 9, &m_loop);
    // Three spawns refill the three freed slots, leaving no free slot.
    EXPECT_EQ(pool.getActiveCount(), 4);
    EXPECT_EQ(pool.getFreeCount(), 0);
}

TEST_F(ParticlePoolTest, motionFlags)
{
    struct Case { uint32_t flags; float vx, vz, dt; float x, depth, scale, vxAfter, vzAfter; };
    const Case kCases[] = {
        {kParticleMove | kParticleDamp, 100, 0, 0.1f, 10, 0, 1, 97, 0},
        {kParticleMove, 100, 5, 0.1f, 10, 0.5f, 1, 100, 5},
        {kParticleAccelerate | kParticleMove, 0, 0, 0.1f, 0, 0.1f, 1, 0, 1},
        {kParticleGrow, 0, 2, 0.5f, 0, 0, 2, 0, 2},
        {0, 100, 5, 0.1f, 0, 0, 1, 100, 5},
    };
    for (const Case& c : kCases) {
        AParticlePool pool;
        pool.reset(1);
        // Lifetime 10 keeps the particle alive through the single step.
        pool.spawnWithVelocity(c.flags, {0, 0}, 0, 0, 1, {c.vx, 0}, c.vz, 10, 1, 0, &m_loop);
        pool.update(c.dt);
        const AParticle& p = pool.getActive(0);
        EXPECT_NEAR(p.x, c.x, 1e-4f) << c.flags;
        EXPECT_NEAR(p.depth, c.depth, 1e-4f) << c.flags;
        EXPECT_NEAR(p.scale, c.scale, 1e-4f) << c.flags;
        EXPECT_NEAR(p.vx, c.vxAfter, 1e-4f) << c.flags;
        EXPECT_NEAR(p.vz, c.vzAfter, 1e-4f) << c.flags;
    }
}

// A two-frame play-once animation at 0.1 s per frame ends a particle using it. The looping one is
// kept as a control.
TEST_F(ParticlePoolTest, animationLifetimeEndsWithPlayOnceAnimation)
{
    TestAnimation once(2, kLoopOnce);
    AParticlePool pool;
    pool.reset(2);
    pool.spawnAnimation({0, 0}, 0, 0, 1, 1, kTint, &once);
    pool.spawnAnimation({0, 0}, 0, 0, 1, 1, kTint, &m_loop);
    pool.update(0.1f); // frame 1 begins
    pool.update(0.1f); // frame 1's time runs out
    EXPECT_EQ(pool.getActiveCount(), 2);
    pool.update(0.01f); // first update after that: the play-once particle dies
    EXPECT_EQ(pool.getActiveCount(), 1);
    // 200 × 0.1 s = 20 s, many passes through the four-frame wrapping animation.
    for (int i = 0; i < 200; ++i)
        pool.update(0.1f);
    EXPECT_EQ(pool.getActiveCount(), 1); // the looping one never dies
    EXPECT_EQ(pool.getActive(0).cursor.animation, &m_loop);
}

// The frame depth offset of 3 is scaled by the particle's scale: 100 + 1.5 × 3 = 104.5. A mirrored
// particle is drawn with its u range reversed.
TEST_F(ParticlePoolTest, drawQueuesFrameWithParticleTransform)
{
    TestAnimation animation(1, kLoopWrap, 10, 20, 3.0f);
    AParticlePool pool;
    pool.reset(4);
    pool.spawn(0, {5, 6}, 100, 0.5f, 1.5f, 1, kTint, &animation);
    pool.spawn(kParticleMirror, {50, 60}, 10, 0, 1, 1, kTint, &animation);
    pool.draw();
    ASSERT_EQ(queued().size(), 2u);
    EXPECT_FLOAT_EQ(queued()[0]->depth, 100.0f + 1.5f * 3.0f);
    EXPECT_EQ(queued()[0]->color, kTint);
    EXPECT_LT(queued()[0]->texRect.uMin, queued()[0]->texRect.uMax);
    EXPECT_GT(queued()[1]->texRect.uMin, queued()[1]->texRect.uMax); // mirrored
    m_batch.clear();
    pool.drawWithColor(0xFFFFFFFFu); // ignores mirroring
    ASSERT_EQ(queued().size(), 2u);
    EXPECT_EQ(queued()[1]->color, 0xFFFFFFFFu);
    EXPECT_LT(queued()[1]->texRect.uMin, queued()[1]->texRect.uMax);
    m_batch.clear();
    pool.drawOffset({1000, 0}, 7);
    // The extra depth is added after the offset: 10 + 3 + 7 = 20. The x shift of 1000 moves the
    // corners past 900.
    EXPECT_FLOAT_EQ(queued()[1]->depth, 10.0f + 3.0f + 7.0f);
    EXPECT_GT(queued()[1]->corners[0].x, 900.0f);
}

// The particle is spawned at scale 5, yet the margin around the 100 x 100 rectangle is the
// unscaled image size. It is 10 in x, so x ranges over [-10, 110], and 20 in y, so y ranges over
// [-20, 120]. Half a unit past either bound is culled. Shadow casting is set, so the shadow draw
// can be checked against the same bounds.
TEST_F(ParticlePoolTest, drawInRectUsesFullUnscaledImageSize)
{
    TestAnimation animation(1, kLoopWrap, 10, 20);
    const glm::vec4 rect{0, 0, 100, 100};
    struct Case { glm::vec2 at; bool drawn; };
    const Case kCases[] = {
        {{50, 50}, true},   {{-10, 50}, true},  {{-10.5f, 50}, false}, {{110, 50}, true},
        {{110.5f, 50}, false}, {{50, -20}, true}, {{50, -20.5f}, false}, {{50, 120}, true},
        {{50, 121}, false},
    };
    for (const Case& c : kCases) {
        AParticlePool pool;
        pool.reset(1);
        pool.spawn(kParticleCastsShadow, c.at, 0, 0, 5.0f, 1, kTint, &animation);
        m_batch.clear();
        pool.drawInRect(rect);
        EXPECT_EQ(queued().size(), c.drawn ? 1u : 0u) << c.at.x << "," << c.at.y;
        m_batch.clear();
        pool.drawShadowsInRect(rect);
        EXPECT_EQ(queued().size(), c.drawn ? 1u : 0u) << c.at.x << "," << c.at.y;
    }
}

// Neither the no-shadow spawn nor the ring spawn sets the caster flag (see the ring's flags
// above). So none of the three shadow draws queues anything.
TEST_F(ParticlePoolTest, shadowDrawsTakeOnlyCasters)
{
    AParticlePool noShadow;
    noShadow.reset(8);
    noShadow.spawnAnimationNoShadow(&m_loop, {0, 0}, 0, kTint, 1, 1);
    noShadow.spawnInRing({0, 0, 0}, 100, 1, 2, &m_loop, kTint);
    noShadow.drawShadows();
    noShadow.drawShadowsOffset({0, 0}, 0);
    noShadow.drawShadowsRotated({0, 0}, 0, 1);
    EXPECT_TRUE(queued().empty());

    AParticlePool casters;
    casters.reset(8);
    casters.spawnAnimation({0, 0}, 0, 0, 1, 1, kTint, &m_loop);
    casters.drawShadows();
    ASSERT_EQ(queued().size(), 1u);
    // Shadow quads are queued in opaque white, whatever the particle's tint.
    EXPECT_EQ(queued()[0]->color, 0xFFFFFFFFu);
}

// Rotating (10, 0) by π/2 gives (0, 10), and offsetting by (100, 0) gives (100, 10). The rotated
// draw must match a particle placed there with the extra angle.
TEST_F(ParticlePoolTest, rotatedDrawsTurnAroundTheOrigin)
{
    AParticlePool pool;
    pool.reset(1);
    pool.spawn(0, {10, 0}, 0, 0, 1, 1, kTint, &m_loop);
    AParticlePool reference;
    reference.reset(1);
    reference.spawn(0, {100, 10}, 0, 0.0f, 1, 1, kTint, &m_loop);
    pool.drawRotated({100, 0}, 0, 1.5707963f);
    // Same quad as a particle at the rotated position with the extra angle.
    reference.setParticleTransform(0, {100, 10}, 0, 1.5707963f);
    reference.draw();
    ASSERT_EQ(queued().size(), 2u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(queued()[0]->corners[i].x, queued()[1]->corners[i].x, 1e-3f);
        EXPECT_NEAR(queued()[0]->corners[i].y, queued()[1]->corners[i].y, 1e-3f);
    }
}

// The face normal is passed in through the velocity `vx`, `vy`, `vz`. With the light along +z,
// ambient 0.5 and diffuse 1, each RGB channel is scaled by 0.5 + max(0, n·l). For example, 0xF0 =
// 240 × 1.5 = 360 is clamped to 255, and 0x64 = 100 × 0.5 = 50 = 0x32.
TEST_F(ParticlePoolTest, litColourByFaceNormal)
{
    const glm::vec3 ambient{0.5f, 0.5f, 0.5f};
    const glm::vec3 diffuse{1.0f, 1.0f, 1.0f};
    struct Case { glm::vec3 normal; uint32_t color; uint32_t expected; };
    const Case kCases[] = {
        {{0, 0, 1}, 0xFF808080u, 0xFFC0C0C0u},  // facing the light: 128 x 1.5
        {{0, 0, -1}, 0xFF808080u, 0xFF404040u}, // turned away: ambient only
        {{0, 0, 1}, 0x80F0F0F0u, 0x80FFFFFFu},  // clamped at 255, alpha kept
        {{1, 0, 0}, 0xFF000064u, 0xFF000032u},  // edge-on: ambient only
    };
    for (const Case& c : kCases) {
        AParticlePool pool;
        pool.reset(1);
        pool.spawnWithVelocity(0, {0, 0}, 0, 0, 1, {c.normal.x, c.normal.y}, c.normal.z, 1, 1, 0, &m_loop);
        m_batch.clear();
        // Identity matrices and a zero angle leave the spawned normal as it is, so only the normal
        // differs between rows.
        pool.drawLitRotated(c.color, {0, 0}, 0, 0, glm::mat3(1.0f), glm::mat4(1.0f), {0, 0, 1}, ambient, diffuse);
        ASSERT_EQ(queued().size(), 1u);
        EXPECT_EQ(queued()[0]->color, c.expected) << std::hex << c.color;
    }
}

TEST_F(ParticlePoolTest, resetDropsLiveParticles)
{
    AParticlePool empty; // constructed inline: accepts updates and draws, ignores spawns
    empty.update(0.1f);
    empty.draw();
    empty.spawn(0, {0, 0}, 0, 0, 1, 1, 0, &m_loop);
    EXPECT_EQ(empty.getActiveCount(), 0);

    AParticlePool pool;
    pool.reset(5);
    for (int i = 0; i < 4; ++i)
        pool.spawn(0, {0, 0}, 0, 0, 1, 1, 0, &m_loop);
    // A reset with a new capacity drops the four live particles and makes all seven slots free.
    pool.reset(7);
    EXPECT_EQ(pool.getActiveCount(), 0);
    EXPECT_EQ(pool.getFreeCount(), 7);
    EXPECT_EQ(pool.getCapacity(), 7);
}

// Ten spawns per frame into 64 slots keep the pool full, so spawns are also ignored along the way.
TEST_F(ParticlePoolTest, runningPoolNeverAllocates)
{
    AParticlePool pool;
    pool.reset(64);
    // The count is taken after `reset`, so the pool's own storage is excluded.
    const int64_t before = g_allocations.load();
    for (int frame = 0; frame < 200; ++frame) {
        for (int i = 0; i < 5; ++i) {
            pool.spawnInRing({0, 0, 0}, 100, 1, 2, &m_loop, kTint);
            pool.spawnAnimationRaised(&m_loop, {0, 0}, 0, kTint, 1, 1);
        }
        pool.update(1.0f / 60.0f);
        m_batch.clear();
        pool.draw();
        pool.drawShadows();
    }
    EXPECT_EQ(g_allocations.load(), before);
    // Guards against a trivial pass: particles were actually alive while the loop ran.
    EXPECT_GT(pool.getActiveCount(), 0);
}

} // namespace
