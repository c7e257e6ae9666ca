// The one-frame step that the storytellers' tails and the rabbits share: a frame on,
// time from 0; past the last frame a wrapping animation starts over and any other
// holds its last frame with that frame's time spent.
#include "creatures/animation_frame_stepper.h"

#include "render/animation_base.h"
#include "render/animation_cursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A test animation with a given frame count and loop mode, where every frame lasts 0.1 unless
// times are passed.
class CountedAnimation : public XKAnimationBase {
public:
    CountedAnimation(int32_t frames, XKLoopMode mode, std::vector<float> times)
    {
        setFrameCount(frames);
        setLoopMode(mode);
        setFrameTime(0.1f);
        // With empty times every frame keeps the 0.1 default, which is the time the hold cases
        // expect.
        if (!times.empty())
            setFrameTimes(std::move(times));
    }
};

} // namespace

TEST(AnimationFrameStepper, stepsOneFrameAndHoldsOrWrapsAtTheEnd)
{
    struct Case {
        const char* name;
        int32_t frames;
        XKLoopMode mode;
        std::vector<float> times;
        uint16_t frame; // before the step
        float time;
        uint16_t expectedFrame;
        float expectedTime;
    };
    // Example: "the last frame of a play-once" starts at frame 4 of 5 and stays there with time
    // 0.1. "A cursor beyond the frames" starts at frame 9 of 4 and is expected to land on the last
    // frame, 3, with time 0.1.
    const Case kCases[] = {
        {"a middle frame", 5, kLoopWrap, {}, 1, 0.07f, 2, 0.0f},
        {"the first frame of a play-once", 5, kLoopOnce, {}, 0, 0.02f, 1, 0.0f},
        {"the last frame of a wrapping one", 5, kLoopWrap, {}, 4, 0.05f, 0, 0.0f},
        {"the last frame of a play-once", 5, kLoopOnce, {}, 4, 0.02f, 4, 0.1f},
        {"with frame times of its own", 5, kLoopOnce, {0.1f, 0.1f, 0.1f, 0.1f, 0.3f}, 4, 0.0f, 4, 0.3f},
        {"ping-pong holds", 3, kLoopPingPong, {}, 2, 0.0f, 2, 0.1f},
        {"forward and back holds", 3, kLoopForwardBack, {}, 2, 0.0f, 2, 0.1f},
        {"one wrapping frame", 1, kLoopWrap, {}, 0, 0.05f, 0, 0.0f},
        {"a cursor beyond the frames", 4, kLoopOnce, {}, 9, 0.0f, 3, 0.1f},
    };
    for (const Case& c : kCases) {
        const CountedAnimation animation(c.frames, c.mode, c.times);
        XKAnimationCursor cursor;
        // The case's frame and time are set after start, so they replace whatever start put in the
        // cursor.
        cursor.start(&animation);
        cursor.frame = c.frame;
        cursor.time = c.time;
        advanceAnimationFrame(cursor);
        EXPECT_EQ(cursor.frame, c.expectedFrame) << c.name;
        EXPECT_FLOAT_EQ(cursor.time, c.expectedTime) << c.name;
    }

    // This cursor is never started, so it has no animation and the step must leave both fields as
    // they are.
    XKAnimationCursor idle;
    idle.frame = 3;
    idle.time = 0.5f;
    advanceAnimationFrame(idle);
    EXPECT_EQ(idle.frame, 3) << "without an animation nothing moves";
    EXPECT_FLOAT_EQ(idle.time, 0.5f);
}
