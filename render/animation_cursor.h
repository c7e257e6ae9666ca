// XKAnimationCursor: the playback position in an animation (time spent in the
// current frame, the frame index and the direction), advanced by elapsed time
// according to the animation's loop mode. A small value object embedded in its user.
#pragma once

#include <cstdint>

class XKAnimationBase;

struct XKAnimationCursor {
    const XKAnimationBase* animation = nullptr; // not retained
    float time = 0.0f;  // seconds spent in the current frame
    uint16_t frame = 0; // current frame index
    uint16_t forward = 1; // 1 while playing forward, 0 while playing backward

    // Plays `animation` from its first frame, forward.
    void start(const XKAnimationBase* playing);

    // Seconds frame i lasts: its "times" entry when there is one, else the common
    // frame time. 0 without an animation.
    float frameDuration(int32_t i) const;

    // Adds dt and steps through as many frames as the time covers, following the loop
    // mode (0 hold the last frame, 1 wrap, 2 ping-pong, 3 forward then back once and
    // stop on frame 0, where it then stays). Any dt gives the frame and time that
    // stepping frame by frame would: whole cycles are skipped at once, and frames of
    // zero or negative duration cannot hold it up (the walk then stops on the frame
    // it has reached after one cycle).
    void advance(float dt);
    // Adds dt and makes at most one frame change; returns the duration of the frame
    // that was current when called.
    float advanceAndGetFrameTime(float dt);
    // Adds dt and makes at most one frame change towards frame 0 (looping animations
    // jump from frame 0 to the last one; play-once ones stay on frame 0 with time 0).
    // Ignores the direction. Returns the duration of the frame current when called.
    float advanceBackward(float dt);
    // Whether playback has come to its end: mode 0 on the last frame with its full
    // duration spent; never for modes 1 and 2; mode 3 back on frame 0 with time 0.
    bool isFinished() const;
    // Jumps to the last frame with its duration spent, so a play-once animation reads
    // as finished.
    void setLastFrame();

private:
    // One frame change in the current direction. False when the change ended the call
    // (mode 0 reaching its end, mode 3 back at frame 0).
    bool step(float leftDuration);
};
