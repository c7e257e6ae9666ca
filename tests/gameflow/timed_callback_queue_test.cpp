// The timed-callback queue: which entries run at which clock, in which order, the
// cubic ease-in-out, and the frame cursor that holds the last frame.
#include "gameflow/timed_callback_queue.h"

#include "render/animation_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Records every call as "<name>:u" or "<name>:d".
TimedCallbackEntry recordingEntry(float start, float end, const std::string& name, std::vector<std::string>& log)
{
    // log is captured by reference and must outlive every tick and draw of the queue holding the
    // entry; name is copied into each callable, so the caller's string may go at once.
    return TimedCallbackEntry(
        start, end, [&log, name](TimedCallbackEntry&, float) { log.push_back(name + ":u"); },
        [&log, name](TimedCallbackEntry&) { log.push_back(name + ":d"); });
}

// Sets frame count, default frame time and, when given, per-frame times through the base's
// setters, so cursor tests run against durations they choose.
class FixedAnimation : public XKAnimationBase {
public:
    FixedAnimation(int32_t frames, float frameTime, std::vector<float> times = {})
    {
        setFrameCount(frames);
        setFrameTime(frameTime);
        // An empty list sets no per-frame times, leaving every frame at frameTime.
        if (!times.empty())
            setFrameTimes(std::move(times));
    }
};

} // namespace

TEST(TimedCallbackQueue, entriesRunOnlyWhileStartIsReachedAndEndIsNot)
{
    struct Case {
        const char* label;
        float firstTick;  // brings the clock here
        float secondTick; // then this much more
        std::vector<std::string> expected;
    };
    // One entry active over [1, 2).
    const Case kCases[] = {
        {"before the start", 0.5f, 0.4f, {}},
        {"exactly at the start", 1.0f, 0.0f, {"a:u", "a:u"}},
        {"inside", 1.5f, 0.25f, {"a:u", "a:u"}},
        {"exactly at the end", 2.0f, 0.5f, {}},
        {"jumping over it in one tick", 0.9f, 1.2f, {}},
        {"leaving in the second tick", 1.5f, 0.5f, {"a:u"}},
    };
    // Each case gets a fresh queue and log. Example: jumping over it puts the clock at 0.9 after
    // the first tick and 2.1 after the second, never inside [1, 2), so nothing is called; leaving
    // calls once at 1.5 and not at 2.0.
    for (const Case& c : kCases) {
        TimedCallbackQueue queue;
        std::vector<std::string> log;
        queue.add(recordingEntry(1.0f, 2.0f, "a", log));
        queue.sortByStart();
        queue.tick(c.firstTick);
        queue.tick(c.secondTick);
        EXPECT_EQ(log, c.expected) << c.label;
    }
}

TEST(TimedCallbackQueue, overlappingEntriesRunInStartThenInsertionOrderInTickAndDraw)
{
    TimedCallbackQueue queue;
    std::vector<std::string> log;
    queue.add(recordingEntry(2.0f, 9.0f, "late", log));
    queue.add(recordingEntry(1.0f, 9.0f, "first", log));
    queue.add(recordingEntry(1.0f, 9.0f, "second", log));
    queue.add(recordingEntry(1.0f, 1.5f, "over", log));     // finished by the tick below
    queue.add(recordingEntry(3.0f, 3.0f, "empty", log));    // start not below end: never called
    queue.add(recordingEntry(5.0f, 9.0f, "future", log));
    queue.sortByStart();
    queue.tick(3.0f);
    queue.draw();
    // One tick to 3.0: first and second start at 1 and keep insertion order, and late starts at 2;
    // over ended at 1.5 and future starts at 5. Draw visits the same three in the same order.
    const std::vector<std::string> expected = {"first:u", "second:u", "late:u", "first:d", "second:d", "late:d"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(queue.getClock(), 3.0f);
    EXPECT_EQ(queue.size(), 6u); // finished entries stay until the reset

    // reset empties the queue and restarts the clock at zero, so the next tick of 4.0 reads as
    // clock 4.0.
    queue.reset();
    log.clear();
    queue.tick(4.0f);
    queue.draw();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_EQ(queue.getClock(), 4.0f);
}

TEST(TimedCallbackQueue, stepsKeepTheirOwnStateAndCopiesCloneTheCallables)
{
    TimedCallbackQueue queue;
    int target = 0;
    // target and elapsed are fields of the entry handed to the callable; each copy reaches the
    // same int through target but adds to its own elapsed.
    TimedCallbackEntry step(0.0f, 10.0f, &target, nullptr,
        [](TimedCallbackEntry& e, float dt) {
            e.elapsed += dt;
            *static_cast<int*>(e.target) += 1;
        },
        [](TimedCallbackEntry&) {});
    EXPECT_EQ(step.value, 0.0f);
    EXPECT_EQ(step.word1, 0u);
    EXPECT_EQ(step.extra, nullptr);
    queue.add(step);
    queue.add(step);
    queue.tick(0.5f);
    queue.tick(0.25f);
    // Two copies times two ticks; each copy's elapsed is 0.5 + 0.25.
    EXPECT_EQ(target, 4);
    EXPECT_EQ(queue.entry(0).elapsed, 0.75f);
    EXPECT_EQ(queue.entry(1).elapsed, 0.75f);
    EXPECT_EQ(step.elapsed, 0.0f); // the original was copied, not shared
}

TEST(TimedCallbackQueue, cubicEaseInOut)
{
    struct Case {
        float a, b, d, t;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // b is the end value, not a change: the falling case goes from 4 to -4 and reaches -4 at t =
    // d. Times before zero, and NaN, give a; times past d give b.
    const Case kCases[] = {
        {0.0f, 10.0f, 2.0f, 1.0f, 5.0f},   // halfway
        {0.0f, 10.0f, 2.0f, 0.0f, 0.0f},
        {0.0f, 10.0f, 2.0f, 3.0f, 10.0f},  // past the end
        {0.0f, 10.0f, 2.0f, -1.0f, 0.0f},  // before the start
        {0.0f, 10.0f, 2.0f, nan, 0.0f},
        {0.0f, 10.0f, 2.0f, 0.5f, 0.625f}, // 0.5 (2 x 0.25)^3 x 10
        {0.0f, 10.0f, 2.0f, 1.5f, 9.375f}, // 0.5 ((1.5 - 2)^3 + 2) x 10
        {4.0f, -4.0f, 1.0f, 1.0f, -4.0f},  // falling
    };
    for (const Case& c : kCases) {
        EXPECT_NEAR(easeInOutCubic(c.a, c.b, c.d, c.t), c.expected, 1e-5f) << c.t;
    }
    const Color from(0, 0, 0, 0);
    const Color to(200, 100, 50, 255);
    // The colour form eases the time and blends in YIQ: it is clamped at both ends, and at t = 0.5
    // of d = 1 the cubic gives exactly half.
    EXPECT_EQ(easeInOutCubicColor(from, to, 1.0f, -1.0f), blendColorYiq(from, to, 0.0f));
    EXPECT_EQ(easeInOutCubicColor(from, to, 1.0f, 0.5f), blendColorYiq(from, to, 0.5f));
    EXPECT_EQ(easeInOutCubicColor(from, to, 1.0f, 2.0f), blendColorYiq(from, to, 1.0f));
}

TEST(TimedCallbackQueue, frameCursorStepsByFrameDurationsAndHoldsTheLastFrame)
{
    const FixedAnimation even(4, 0.1f);
    const FixedAnimation timed(3, 0.1f, {0.5f, 0.25f}); // frame 2 falls back to 0.1
    struct Case {
        const char* label;
        const FixedAnimation* animation;
        std::vector<float> steps;
        uint16_t frame;
        float time;
    };
    // A frame moves on only once its time is exceeded. Example, timed: 0.8 - 0.5 - 0.25 leaves
    // 0.05 in frame 2, whose duration falls back to 0.1; past the last frame the time is held at
    // that frame's duration.
    const Case kCases[] = {
        {"within the first frame", &even, {0.05f}, 0, 0.05f},
        {"exactly a frame is still that frame", &even, {0.1f}, 0, 0.1f},
        {"one frame on", &even, {0.15f}, 1, 0.05f},
        {"several frames in one step", &even, {0.25f}, 2, 0.05f},
        {"longer than the whole animation", &even, {5.0f}, 3, 0.1f},
        {"held after the end", &even, {0.39f, 0.39f, 0.39f}, 3, 0.1f},
        {"per-frame times", &timed, {0.6f}, 1, 0.1f},
        {"past the per-frame list", &timed, {0.8f}, 2, 0.05f},
        {"per-frame times, beyond the end", &timed, {9.0f}, 2, 0.1f},
    };
    for (const Case& c : kCases) {
        AFrameCursor cursor;
        cursor.reset();
        cursor.animation = c.animation;
        for (float step : c.steps)
            cursor.advance(step);
        EXPECT_EQ(cursor.frame, c.frame) << c.label;
        EXPECT_NEAR(cursor.time, c.time, 1e-5f) << c.label;
    }
    // Not reset: a default-constructed cursor already reads frame 0, time 0 and running.
    AFrameCursor idle;
    idle.advance(1.0f); // no animation: nothing moves
    EXPECT_EQ(idle.frame, 0);
    EXPECT_EQ(idle.time, 0.0f);
    EXPECT_TRUE(idle.running);
}
