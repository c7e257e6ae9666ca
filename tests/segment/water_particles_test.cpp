// Ripples: the full set, finding rings, the speed decay per update, and the arcs'
// life from rippling through fading to gone. Without arc animations every update
// ends a cycle, which walks the arcs one step per update.
#include "segment/water_particles.h"

#include "core/random.h"
#include "render/image_animation.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(Ripples, fullSetIgnoresFurtherSpawns)
{
    ARippleSet set;
    set.init(kRippleCapacity);
    for (int32_t i = 0; i < kRippleCapacity + 5; ++i)
        set.spawnRipple({static_cast<float>(i), 0.0f}, -4.6f, kRippleKindCreature, 0.0f);
    EXPECT_EQ(set.getLiveCount(), kRippleCapacity);
    EXPECT_EQ(set.getFreeCount(), 0);
    const ARippleParticle& first = set.live(0);
    EXPECT_FLOAT_EQ(first.radius, kRippleStartRadius);
    EXPECT_GE(first.speed, 135.0f);
    EXPECT_LE(first.speed, 135.0f + 67.5f);
    EXPECT_TRUE(std::all_of(first.arcs.begin(), first.arcs.end(), [](uint8_t a) { return a == 0; }));
}

TEST(Ripples, ringsAreFoundStrictlyWithinTheirDistance)
{
    ARippleSet set;
    set.init(kRippleCapacity);
    set.spawnRipple({0.0f, 0.0f}, 0.0f, kRippleKindLily, 0.0f);
    set.live(0).radius = 100.0f;
    struct Case {
        float distance;
        bool found;
        bool onRing; // lilies' rings never count
    };
    const Case kCases[] = {{100.0f, true, false}, {124.9f, true, false}, {125.0f, false, false},
        {75.1f, true, false}, {129.0f, false, false}};
    for (const Case& c : kCases) {
        EXPECT_EQ(set.findRingAt({c.distance, 0.0f}) != nullptr, c.found) << c.distance;
        EXPECT_EQ(set.isOnRing({c.distance, 0.0f}), c.onRing) << c.distance;
    }
    set.spawnRipple({0.0f, 0.0f}, 0.0f, kRippleKindCreature, 0.0f);
    set.live(1).radius = 100.0f;
    EXPECT_TRUE(set.isOnRing({129.0f, 0.0f}));
    EXPECT_FALSE(set.isOnRing({130.0f, 0.0f}));
}

TEST(Ripples, speedDecaysPerUpdate)
{
    // An arc animation that never ends keeps the ripple alive while it slows.
    XKImageAnimation endless;
    endless.setLoopMode(kLoopWrap);
    struct Case {
        float speed;
        int32_t updates; // until the speed is below 50
    };
    for (const Case& c : {Case{135.0f, 79}, Case{202.5f, 112}}) {
        ARippleSet set;
        set.init(kRippleCapacity);
        set.setAnimationForTest(0, &endless);
        set.spawnRipple({0.0f, 0.0f}, 0.0f, kRippleKindCreature, 0.0f);
        set.live(0).speed = c.speed;
        int32_t n = 0;
        while (set.live(0).speed >= 50.0f && n < 1000) {
            set.updateRipples(1.0f / 60.0f);
            ++n;
        }
        EXPECT_EQ(n, c.updates) << c.speed;
        EXPECT_GT(set.live(0).radius, kRippleStartRadius);
    }
}

TEST(Ripples, arcsRippleThenFadeThenGo)
{
    seedRandom(11);
    ARippleSet set;
    set.init(kRippleCapacity);
    set.spawnRipple({0.0f, 0.0f}, 0.0f, kRippleKindCreature, 0.0f);
    set.updateRipples(1.0f / 60.0f); // ends the cycle: every arc gets an animation
    ASSERT_EQ(set.getLiveCount(), 1);
    for (uint8_t arc : set.live(0).arcs) {
        EXPECT_GE(arc, 1);
        EXPECT_LE(arc, 6);
    }
    // Once the ring is large it only fades: live arcs fade, faded ones go.
    set.live(0).radius = kRippleMaxRadius;
    const auto before = set.live(0).arcs;
    set.updateRipples(1.0f / 60.0f);
    ASSERT_EQ(set.getLiveCount(), 1);
    for (size_t i = 0; i < before.size(); ++i) {
        const uint8_t arc = set.live(0).arcs[i];
        if (before[i] >= kRippleArcFadeFirst) {
            EXPECT_EQ(arc, kRippleArcGone);
        } else {
            EXPECT_TRUE(arc == 5 || arc == 6);
        }
    }
    set.updateRipples(1.0f / 60.0f);
    EXPECT_EQ(set.getLiveCount(), 0);
    EXPECT_EQ(set.getFreeCount(), kRippleCapacity);
}

} // namespace
