// Frame timing: refresh-rate clamp, the frame step after smoothing, the stall rule,
// the fixed/variable update split and the pacing used when vsync is unavailable.
#include "app/main_loop.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs a clock at a steady frame time until the smoothing has settled and returns
// the last frame's step.
XKFrameStep settledStep(XKFrameClock& clock, double frameTime)
{
    double now = clock.last;
    XKFrameStep step;
    for (int frame = 0; frame < 400; ++frame) {
        now += frameTime;
        step = advanceFrameClock(clock, now);
    }
    return step;
}

} // namespace

TEST(MainLoop, refreshRateIsClampedAndZeroMeansUnknown)
{
    struct Case {
        bool modeRead;
        int reported;
        int expected;
    };
    const Case cases[] = {
        {true, 60, 60},
        {true, 144, 144},
        {true, 300, 240},
        {true, 240, 240},
        {true, 10, 20},
        {true, 20, 20},
        {true, -5, 20},
        {true, 0, 60},   // a display reporting 0 Hz reports none
        {false, 0, 60},  // mode could not be read
        {false, 144, 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampRefreshRate(c.modeRead, c.reported), c.expected) << c.modeRead << " " << c.reported;
}

TEST(MainLoop, settledFrameStepsPerDisplayAndFrameRate)
{
    struct Case {
        int hz;
        double frameTime;
        int intervals;
        double step;
        int updates;
        double updateDt;
    };
    const Case cases[] = {
        {60, 1.0 / 60, 1, 1.0 / 60, 1, 1.0 / 60},     // one variable step
        {60, 1.0 / 30, 2, 2.0 / 60, 2, 1.0 / 60},     // two fixed steps
        {144, 1.0 / 144, 1, 1.0 / 144, 1, 1.0 / 144}, // one variable step
        {144, 1.0 / 60, 2, 2.0 / 144, 1, 2.0 / 144},  // 2.4 rounded to 2
        {240, 1.0 / 30, 4, 4.0 / 240, 1, 4.0 / 240},  // 8 clamped to 4
        {20, 1.0 / 20, 1, 1.0 / 20, 3, 1.0 / 60},     // three fixed steps
        {30, 1.0 / 30, 1, 1.0 / 30, 2, 1.0 / 60},     // two fixed steps
    };
    for (const Case& c : cases) {
        XKFrameClock clock = makeFrameClock(c.hz, 100.0);
        const XKFrameStep step = settledStep(clock, c.frameTime);
        EXPECT_EQ(step.intervals, c.intervals) << c.hz << " Hz at " << c.frameTime;
        EXPECT_NEAR(step.step, c.step, 1e-9) << c.hz << " Hz at " << c.frameTime;
        const XKUpdatePlan plan = planUpdates(step.step);
        EXPECT_EQ(plan.count, c.updates) << c.hz << " Hz at " << c.frameTime;
        EXPECT_NEAR(plan.dt, c.updateDt, 1e-6) << c.hz << " Hz at " << c.frameTime;
    }
}

TEST(MainLoop, firstFrameAfterEntryIsOneInterval)
{
    XKFrameClock clock = makeFrameClock(60, 5.0);
    const XKFrameStep step = advanceFrameClock(clock, 5.000004);
    EXPECT_EQ(step.intervals, 1);
    EXPECT_NEAR(clock.smoothed, 0.9 / 60.0, 1e-6);
}

TEST(MainLoop, stallIsSimulatedAsOneNominalFrameAndResetsSmoothing)
{
    struct Case {
        int hz;
        double settleFrameTime;
        int intervalsAfterStall;
    };
    const Case cases[] = {
        {60, 1.0 / 30, 1},  // smoothing was at 1/30; the stall resets it to 1/60
        {144, 1.0 / 30, 2}, // reset smoothing 1/60 at 144 Hz: 2.4 -> 2
        {240, 1.0 / 20, 4},
    };
    for (const Case& c : cases) {
        XKFrameClock clock = makeFrameClock(c.hz, 0.0);
        settledStep(clock, c.settleFrameTime);
        const double stalledAt = clock.last + 0.2; // a 200 ms stall
        const XKFrameStep step = advanceFrameClock(clock, stalledAt);
        EXPECT_DOUBLE_EQ(clock.smoothed, 1.0 / 60) << c.hz;
        EXPECT_EQ(step.intervals, c.intervalsAfterStall) << c.hz;
        EXPECT_DOUBLE_EQ(clock.last, stalledAt) << c.hz;
        EXPECT_LT(step.step, 0.1) << c.hz; // never the 200 ms
    }
}

TEST(MainLoop, frameOfExactlyOneFifteenthIsNotAStall)
{
    XKFrameClock clock = makeFrameClock(60, 0.0);
    settledStep(clock, 1.0 / 60);
    advanceFrameClock(clock, clock.last + kStallFrameTime);
    EXPECT_NEAR(clock.smoothed, 0.1 * kStallFrameTime + 0.9 / 60, 1e-12);
    advanceFrameClock(clock, clock.last + kStallFrameTime + 1e-6);
    EXPECT_DOUBLE_EQ(clock.smoothed, 1.0 / 60);
}

TEST(MainLoop, stepsSplitIntoFixedUpdatesAtTheBoundaries)
{
    struct Case {
        double step;
        int count;
        float dt;
    };
    const Case cases[] = {
        {0.02, 1, 1.0f / 60.0f},         // exactly 0.02 takes the fixed path: one step, 0.0033 dropped
        {0.0199, 1, 0.0199f},            // just below: one variable step
        {0.015, 1, 0.015f},
        {1.0 / 144, 1, 1.0f / 144.0f},
        {0.03, 1, 1.0f / 60.0f},         // 0.0133 left: not more than 0.015, dropped
        {0.0317, 2, 1.0f / 60.0f},       // 0.0150333 left: more than 0.015, one more step
        {2.0 / 60, 2, 1.0f / 60.0f},
        {0.05, 3, 1.0f / 60.0f},
        {4.0 / 60, 4, 1.0f / 60.0f},
    };
    for (const Case& c : cases) {
        const XKUpdatePlan plan = planUpdates(c.step);
        EXPECT_EQ(plan.count, c.count) << c.step;
        EXPECT_FLOAT_EQ(plan.dt, c.dt) << c.step;
    }
    EXPECT_EQ(planUpdates(1.0 / 60).dt, static_cast<float>(1.0 / 60)); // single precision of the step
}

TEST(MainLoop, pacingSleepsToTheNextIntervalAndNeverCatchesUp)
{
    constexpr double kInterval = 1.0 / 60;
    struct Case {
        double deadline;
        double now;
        double sleep;
        double nextDeadline;
    };
    const Case cases[] = {
        {1.0, 1.005, 1.0 + kInterval - 1.005, 1.0 + kInterval},           // early: sleep the rest
        {1.0, 1.0 + kInterval, 0.0, 1.0 + kInterval},                     // exactly due
        {1.0, 1.0 + 1.5 * kInterval, 0.0, 1.0 + kInterval},               // a little late: keep the cadence
        {1.0, 1.5, 0.0, 1.5},                                             // far behind: start afresh
    };
    for (const Case& c : cases) {
        double deadline = c.deadline;
        EXPECT_NEAR(paceFrame(deadline, c.now, kInterval), c.sleep, 1e-12) << c.now;
        EXPECT_NEAR(deadline, c.nextDeadline, 1e-12) << c.now;
    }
}

TEST(MainLoop, pacedLoopFollowsRealTime)
{
    // A loop whose frames take 2 ms of work, paced to 60 Hz, presents one frame per
    // interval: 60 frames take one second of real time.
    constexpr double kInterval = 1.0 / 60;
    double now = 0.0;
    double deadline = now;
    for (int frame = 0; frame < 60; ++frame) {
        now += 0.002;
        now += paceFrame(deadline, now, kInterval);
    }
    EXPECT_NEAR(now, 1.0, 1e-9);
}
