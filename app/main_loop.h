// Frame timing of the main loop as pure functions: the measured frame time becomes
// a simulation step of whole display refresh intervals, and the step becomes one
// variable update or a run of fixed 1/60 s updates. Nothing here reads a clock.
#pragma once

constexpr double kStallFrameTime = 1.0 / 15.0;      // seconds; longer frames are not simulated
constexpr double kNominalFrameTime = 1.0 / 60.0;    // seconds
constexpr double kSmoothingWeight = 0.1;            // weight of the newest frame time
constexpr int kMaxStepIntervals = 4;                // refresh intervals per step, at most
constexpr double kFixedStepThreshold = 0.02;        // seconds; steps this long run in fixed updates
constexpr double kFixedStepRemainder = 0.015;       // seconds; fixed updates stop at this remainder
constexpr float kFixedUpdateDt = 1.0f / 60.0f;      // seconds, one fixed update
constexpr int kSleepEachFrameMs = 8;                // while the loading states ask for it

// The loop's running frame-time state.
struct XKFrameClock {
    double interval = 1.0 / 60.0;            // seconds per refresh
    double rate = 60.0;                      // refreshes per second
    double smoothed = kNominalFrameTime;     // smoothed frame time, seconds
    double last = 0.0;                       // clock time of the previous frame, seconds
};

struct XKFrameStep {
    int intervals = 1;   // refresh intervals simulated this frame, 1..4
    double step = 0.0;   // seconds to simulate
};

// A clock for a display of refreshHz, started at the clock time now.
XKFrameClock makeFrameClock(int refreshHz, double now);

// Measures the frame that ends at now and returns its simulation step. A frame
// longer than 1/15 s counts as 1/60 s and resets the smoothing, so the game never
// jumps ahead after a stall.
XKFrameStep advanceFrameClock(XKFrameClock& clock, double now);

// How one frame's step is simulated: count updates of dt seconds each.
struct XKUpdatePlan {
    int count = 1;
    float dt = 0.0f;
};

// A step of at least 0.02 s runs fixed 1/60 s updates while more than 0.015 s
// remain (the rest is dropped, not carried over); a shorter one runs once.
XKUpdatePlan planUpdates(double step);

// Pacing for a swap that does not wait for the display (vertical sync could not be
// switched on): given the deadline of the frame just presented, returns how long to
// sleep (seconds, 0 or more) and moves the deadline one interval on. A loop that
// fell more than one interval behind starts counting afresh from now instead of
// racing to catch up.
double paceFrame(double& deadline, double now, double interval);
