// Frame-step arithmetic of the main loop.
#include "app/main_loop.h"

#include <cmath>

// Turns measured frame times into simulation steps of whole refresh intervals, splits each step
// into updates and computes sleep time for paced swaps. Only the clock from makeFrameClock carries
// state between frames, updated by advanceFrameClock.
XKFrameClock makeFrameClock(int refreshHz, double now)
{
    XKFrameClock clock;
    clock.interval = 1.0 / refreshHz;
    clock.rate = 1.0 / clock.interval;
    clock.smoothed = kNominalFrameTime;
    clock.last = now;
    return clock;
}

XKFrameStep advanceFrameClock(XKFrameClock& clock, double now)
{
    double dt = now - clock.last;
    if (dt > kStallFrameTime) {
        dt = kNominalFrameTime;
        clock.smoothed = kNominalFrameTime;
    }
    clock.last = now;
    clock.smoothed = kSmoothingWeight * dt + (1.0 - kSmoothingWeight) * clock.smoothed;
    // At 60 Hz a smoothed 0.05 s gives round(3.0) = 3 intervals, so a 0.05 s step.
    const double rounded = std::round(clock.rate * clock.smoothed); // halves away from zero
    XKFrameStep result;
    if (!(rounded >= 1.0)) // also a value that is not a number
        result.intervals = 1;
    else if (rounded > kMaxStepIntervals)
        result.intervals = kMaxStepIntervals;
    else
        result.intervals = static_cast<int>(rounded);
    result.step = result.intervals * clock.interval;
    return result;
}

XKUpdatePlan planUpdates(double step)
{
    XKUpdatePlan plan;
    if (step >= kFixedStepThreshold) {
        plan.count = 0;
        plan.dt = kFixedUpdateDt;
        // A 4/60 s step makes 4 updates: the remainders 0.067, 0.050, 0.033 and 0.017 all exceed
        // 0.015.
        while (step > kFixedStepRemainder) {
            ++plan.count;
            step -= kNominalFrameTime;
        }
    } else {
        plan.count = 1;
        plan.dt = static_cast<float>(step);
    }
    return plan;
}

double paceFrame(double& deadline, double now, double interval)
{
    deadline += interval;
    if (now >= deadline) {
        // More than one interval late: restart the deadline from now and skip the sleep.
        if (now - deadline > interval)
            deadline = now;
        return 0.0;
    }
    return deadline - now;
}
