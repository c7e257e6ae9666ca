// The animation cursor: each loop mode over a table of elapsed times, per-frame times,
// the single-step variants, and frame times of zero that must not hold a call up.
#include "render/animation_cursor.h"

#include "render/animation_base.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An animation with nothing but timing: the cursor needs no frames' images.
class TimingOnly : public XKAnimationBase {
public:
    TimingOnly(int32_t frames, float frameTime, int32_t loop, std::vector<float> times = {})
    {
        setFrameCount(frames);
        setFrameTime(frameTime);
        setLoopMode(static_cast<XKLoopMode>(loop));
        if (!times.empty())
            setFrameTimes(std::move(times));
    }
};

} // namespace

TEST(AnimationCursor, loopModesStepThroughFramesOnePeriodAtATime)
{
    // Each call advances 0.1 s past a 0.1 s boundary pattern: start at 0.05 so that
    // every following 0.1 crosses exactly one boundary.
    struct Case {
        int loop;
        std::vector<int> frames; // frame after each of the steps
        bool finishedAtEnd;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 2, 2, 2}, true},
        {1, {0, 1, 2, 0, 1, 2, 0}, false},
        {2, {0, 1, 2, 2, 1, 0, 1, 2, 2, 1, 0}, false},
        {3, {0, 1, 2, 2, 1, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        TimingOnly animation(3, 0.1f, c.loop);
        XKAnimationCursor cursor;
        cursor.start(&animation);
        cursor.advance(0.05f);
        std::vector<int> seen{cursor.frame};
        for (size_t i = 1; i < c.frames.size(); ++i) {
            cursor.advance(0.1f);
            seen.push_back(cursor.frame);
        }
        EXPECT_EQ(seen, c.frames) << "loop " << c.loop;
        EXPECT_EQ(cursor.isFinished(), c.finishedAtEnd) << "loop " << c.loop;
    }
}

TEST(AnimationCursor, catchUpOverSeveralFramesInOneCall)
{
    struct Case {
        int loop;
        float dt;
        int frame;
        float time;
        bool forward;
        bool finished;
    };
    const Case cases[] = {
        {0, 0.35f, 2, 0.1f, true, true},   // holds the last frame with its full duration spent
        {1, 0.35f, 0, 0.05f, true, false}, // wrapped
        {2, 0.35f, 2, 0.05f, false, false}, // turned on the last frame
        {3, 0.55f, 0, 0.05f, false, false},  // on its way back, on frame 0
    };
    for (const Case& c : cases) {
        TimingOnly animation(3, 0.1f, c.loop);
        XKAnimationCursor cursor;
        cursor.start(&animation);
        cursor.advance(c.dt);
        EXPECT_EQ(cursor.frame, c.frame) << "loop " << c.loop;
        EXPECT_NEAR(cursor.time, c.time, 1e-5f) << "loop " << c.loop;
        EXPECT_EQ(cursor.forward != 0, c.forward) << "loop " << c.loop;
        EXPECT_EQ(cursor.isFinished(), c.finished) << "loop " << c.loop;
    }
}

TEST(AnimationCursor, stepsLongerThanACycleEndWhereFrameByFrameWould)
{
    // Durations and steps are multiples of 1/16 s, so frame-by-frame subtraction is
    // exact and the expected places can be counted by hand.
    struct Case {
        const char* label;
        int frames;
        float frameTime;
        int loop;
        std::vector<float> times;
        float dt;
        int frame;
        float time;
        bool forward;
    };
    const Case cases[] = {
        {"wrap, 11.5 frames", 3, 0.125f, 1, {}, 1.4375f, 2, 0.0625f, true},
        {"ping-pong, 11.5 frames", 3, 0.125f, 2, {}, 1.4375f, 1, 0.0625f, true},
        {"ping-pong, on the way back", 3, 0.125f, 2, {}, 0.5625f, 1, 0.0625f, false},
        {"wrap, uneven frames", 3, 0.5f, 1, {0.25f, 0.5f, 0.125f}, 10.0f, 1, 0.125f, true},
        {"wrap, 80000 frames", 3, 0.125f, 1, {}, 10000.0f, 1, 0.125f, true},
        {"ping-pong, one frame", 1, 0.125f, 2, {}, 5.0f, 0, 0.125f, false},
        {"wrap, exactly one cycle", 3, 0.125f, 1, {}, 0.375f, 2, 0.125f, true},
    };
    for (const Case& c : cases) {
        TimingOnly animation(c.frames, c.frameTime, c.loop, c.times);
        XKAnimationCursor cursor;
        cursor.start(&animation);
        cursor.advance(c.dt);
        EXPECT_EQ(cursor.frame, c.frame) << c.label;
        EXPECT_EQ(cursor.time, c.time) << c.label;
        EXPECT_EQ(cursor.forward != 0, c.forward) << c.label;
    }
}

TEST(AnimationCursor, modeThreeStopsOnFrameZeroWithTimeZero)
{
    TimingOnly animation(3, 0.1f, 3);
    XKAnimationCursor cursor;
    cursor.start(&animation);
    for (int i = 0; i < 20; ++i)
        cursor.advance(0.07f);
    EXPECT_EQ(cursor.frame, 0);
    EXPECT_EQ(cursor.time, 0.0f);
    EXPECT_TRUE(cursor.isFinished());
}

TEST(AnimationCursor, perFrameTimesFallBackToTheFrameTimeBeyondTheList)
{
    TimingOnly animation(4, 0.5f, 1, {0.1f, 0.2f});
    XKAnimationCursor cursor;
    cursor.start(&animation);
    EXPECT_FLOAT_EQ(cursor.frameDuration(0), 0.1f);
    EXPECT_FLOAT_EQ(cursor.frameDuration(1), 0.2f);
    EXPECT_FLOAT_EQ(cursor.frameDuration(2), 0.5f);
    EXPECT_FLOAT_EQ(cursor.frameDuration(3), 0.5f);
    cursor.advance(0.35f); // 0.1 + 0.2 spent: frame 2 with 0.05 in it
    EXPECT_EQ(cursor.frame, 2);
    EXPECT_NEAR(cursor.time, 0.05f, 1e-5f);
}

TEST(AnimationCursor, zeroOrNegativeFrameTimesCannotHoldAdvanceUp)
{
    const float durations[] = {0.0f, -0.1f, 1e-30f};
    for (int loop = 0; loop <= 3; ++loop) {
        for (float duration : durations) {
            TimingOnly animation(5, duration, loop);
            XKAnimationCursor cursor;
            cursor.start(&animation);
            for (int i = 0; i < 10; ++i)
                cursor.advance(1.0f / 60.0f); // returns: that is the check
            EXPECT_LT(cursor.frame, 5) << "loop " << loop << " duration " << duration;
        }
    }
    // A huge elapsed time against tiny frames also returns after one pass.
    TimingOnly tiny(3, 1e-6f, 1);
    XKAnimationCursor cursor;
    cursor.start(&tiny);
    cursor.advance(1e6f);
    EXPECT_LT(cursor.frame, 3);
}

TEST(AnimationCursor, singleStepVariantsChangeAtMostOneFrame)
{
    TimingOnly looping(3, 0.1f, 1);
    XKAnimationCursor cursor;
    cursor.start(&looping);
    EXPECT_FLOAT_EQ(cursor.advanceAndGetFrameTime(0.35f), 0.1f);
    EXPECT_EQ(cursor.frame, 1);
    EXPECT_NEAR(cursor.time, 0.25f, 1e-5f);

    // Backward from frame 0: a looping animation jumps to its last frame...
    cursor.start(&looping);
    EXPECT_FLOAT_EQ(cursor.advanceBackward(0.15f), 0.1f);
    EXPECT_EQ(cursor.frame, 2);
    // ...a play-once one stays on frame 0 with time 0.
    TimingOnly once(3, 0.1f, 0);
    cursor.start(&once);
    cursor.advanceBackward(0.15f);
    EXPECT_EQ(cursor.frame, 0);
    EXPECT_EQ(cursor.time, 0.0f);

    cursor.start(&once);
    cursor.setLastFrame();
    EXPECT_EQ(cursor.frame, 2);
    EXPECT_TRUE(cursor.isFinished());
}
