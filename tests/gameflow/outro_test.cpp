// The ending's timeline driven by time steps: which steps run at given times, the
// effect values they leave, the silhouettes' poses, the final fade and its single
// report, and a second ending after a release.
#include "gameflow/outro.h"

#include "tests/gameflow/support/front_end_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct OutroFixture {
    OutroFixture()
    {
        outro.setHost(&host);
        outro.setup();
        outro.start();
    }
    void runTo(float clock)
    {
        while (outro.getClock() + kFrame * 0.5f < clock)
            outro.update(kFrame);
    }
    FakeFrontEndHost host;
    AOutro outro;
};

TEST(Outro, activeStepsAtGivenTimes)
{
    OutroFixture f;
    struct Check {
        float time;
        std::vector<int32_t> steps;
    };
    // In start order: step 15 (from 31 s) runs before the silhouettes that began later.
    const Check checks[] = {
        {1.0f, {1}},           {5.0f, {2}},           {7.0f, {2, 3}},        {11.0f, {2, 4}},
        {16.0f, {6}},          {20.0f, {7, 8}},       {27.0f, {9, 10}},      {32.0f, {11, 15}},
        {40.0f, {15, 12, 13}}, {50.0f, {15, 14}},     {55.0f, {16, 17}},     {62.0f, {16, 18, 19}},
        {70.0f, {19, 20}},     {88.0f, {}},           {93.5f, {21}},
    };
    for (const Check& c : checks) {
        f.runTo(c.time);
        EXPECT_EQ(f.outro.getActiveSteps(), c.steps) << c.time;
    }
}

TEST(Outro, effectValuesFollowTheSteps)
{
    OutroFixture f;
    struct Check {
        float time;
        float emberHueBlend, emberSat, emberFade, figureSat;
    };
    const Check checks[] = {
        {2.0f, 0.55f, 3.0f, 90.0f, 3.0f},  // step 1: hue blend half way along its ease
        {16.0f, 1.0f, 1.5f, 80.0f, 3.0f},  // step 6 half way
        {18.0f, 1.0f, 0.0f, 70.0f, 2.0f},  // step 7, deer's figure set
        {40.0f, 0.5f, 3.0f, 70.0f, 2.0f},  // step 15's ember set, snake's figure set wins over the bird's
        {63.0f, 1.0f, 3.0f, 90.0f, 1.0f},  // step 19 wins over 16
    };
    for (const Check& c : checks) {
        f.runTo(c.time);
        EXPECT_NEAR(f.outro.m_emberHueBlend, c.emberHueBlend, 0.02f) << c.time;
        EXPECT_NEAR(f.outro.m_emberSat, c.emberSat, 0.02f) << c.time;
        EXPECT_NEAR(f.outro.m_emberFade, c.emberFade, 0.3f) << c.time;
        EXPECT_NEAR(f.outro.m_figureSat, c.figureSat, 0.02f) << c.time;
    }
}

TEST(Outro, silhouettePoses)
{
    OutroFixture f;
    f.runTo(8.0f); // step 3, 2 s in: the avatar turning and reddening
    std::vector<AOutro::Pose> poses = f.outro.collectPoses();
    ASSERT_EQ(poses.size(), 1u);
    EXPECT_EQ(poses[0].silhouette, 0);
    EXPECT_FLOAT_EQ(poses[0].y, -170.0f);
    EXPECT_FLOAT_EQ(poses[0].scale, 3.0f);
    EXPECT_LT(poses[0].rotZ, -1.0f);
    EXPECT_EQ(f.outro.getLastDrawnStep(), 3);

    f.runTo(40.99f); // step 12 ends: the bird fades to a fully transparent black
    poses = f.outro.collectPoses();
    ASSERT_EQ(poses.size(), 2u);
    EXPECT_EQ(poses[0].silhouette, 6);
    EXPECT_LE(poses[0].color.a, 3);
    f.runTo(46.99f); // step 13 ends on opaque black
    poses = f.outro.collectPoses();
    ASSERT_FALSE(poses.empty());
    EXPECT_EQ(poses.back().silhouette, 5); // the sheep, started at 45 s
    EXPECT_EQ(poses.front().color.a, 255);
}

TEST(Outro, finalFadeReportsOnce)
{
    OutroFixture f;
    f.runTo(92.9f);
    EXPECT_FALSE(f.outro.isFadingOut());
    f.runTo(94.0f);
    EXPECT_TRUE(f.outro.isFadingOut());
    EXPECT_TRUE(f.host.take().empty());
    f.runTo(94.7f);
    EXPECT_EQ(f.host.take(), (std::vector<std::string>{"finishOutro"}));
    EXPECT_EQ(f.outro.getFadeOut(), 1.0f);
    f.runTo(99.0f);
    EXPECT_TRUE(f.host.take().empty());
    EXPECT_EQ(f.outro.getFadeOut(), 1.0f);
}

TEST(Outro, aLongFrameSkipsAStepAndASecondEndingStartsAgain)
{
    OutroFixture f;
    f.runTo(5.9f);
    f.outro.update(4.2f); // 10.1 s: step 3 (6..10) never ran
    EXPECT_EQ(f.outro.getActiveSteps(), (std::vector<int32_t>{2, 4}));

    f.outro.release();
    EXPECT_FALSE(f.outro.isSetUp());
    f.outro.setup();
    f.outro.start();
    EXPECT_EQ(f.outro.getClock(), 0.0f);
    EXPECT_FALSE(f.outro.isFadingOut());
    f.runTo(1.0f);
    EXPECT_EQ(f.outro.getActiveSteps(), (std::vector<int32_t>{1}));
    EXPECT_EQ(AOutro::instance(), &f.outro);
}

} // namespace
