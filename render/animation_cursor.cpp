// Animation playback by elapsed time (see animation_cursor.h).
#include "render/animation_cursor.h"

#include "render/animation_base.h"

#include <algorithm>

void XKAnimationCursor::start(const XKAnimationBase* playing)
{
    animation = playing;
    time = 0.0f;
    frame = 0;
    forward = 1;
}

float XKAnimationCursor::frameDuration(int32_t i) const
{
    if (animation == nullptr)
        return 0.0f;
    const std::vector<float>& times = animation->getFrameTimes();
    if (animation->hasFrameTimes() && i >= 0 && static_cast<size_t>(i) < times.size())
        return times[static_cast<size_t>(i)];
    return animation->getFrameTime();
}

bool XKAnimationCursor::step(float leftDuration)
{
    const int32_t frameCount = animation->getFrameCount();
    const int32_t mode = animation->getLoopMode();
    if (forward != 0) {
        const int32_t next = frame + 1;
        if (next < frameCount) {
            frame = static_cast<uint16_t>(next);
            return true;
        }
        switch (mode) {
        case 0:
            time = leftDuration;
            frame = static_cast<uint16_t>(frameCount - 1);
            return false;
        case 1:
            frame = 0;
            return true;
        case 2:
        case 3:
            // The last frame shows for a second period while turning.
            forward = 0;
            frame = static_cast<uint16_t>(frameCount - 1);
            return true;
        default:
            frame = static_cast<uint16_t>(next);
            return true;
        }
    }
    if (frame > 0) {
        --frame;
        return true;
    }
    switch (mode) {
    case 2:
        forward = 1;
        frame = frameCount > 1 ? 1 : 0;
        return true;
    case 3:
        frame = 0;
        time = 0.0f;
        return false;
    default:
        return true;
    }
}

void XKAnimationCursor::advance(float dt)
{
    if (animation == nullptr || animation->getFrameCount() <= 0)
        return;
    // Mode 3 has stopped for good once it is back on frame 0.
    if (animation->getLoopMode() == 3 && isFinished())
        return;
    time += dt;
    float duration = frameDuration(frame);
    // One cycle of the loop mode at most (forward and back again): durations of 0 (or
    // below, or so small that subtracting them no longer changes the time) would
    // otherwise never let go.
    const int32_t maxSteps = 2 * std::max(animation->getFrameCount(), 1);
    int32_t steps = 0;
    while (time > duration) {
        if (steps == maxSteps) {
            time = std::max(duration, 0.0f);
            return;
        }
        ++steps;
        time -= duration;
        if (!step(duration))
            return;
        duration = frameDuration(frame);
    }
}

float XKAnimationCursor::advanceAndGetFrameTime(float dt)
{
    const float duration = frameDuration(frame);
    if (animation == nullptr || animation->getFrameCount() <= 0)
        return duration;
    time += dt;
    if (time > duration) {
        time -= duration;
        step(duration);
    }
    return duration;
}

float XKAnimationCursor::advanceBackward(float dt)
{
    const float duration = frameDuration(frame);
    if (animation == nullptr || animation->getFrameCount() <= 0)
        return duration;
    time += dt;
    if (time > duration) {
        time -= duration;
        if (frame > 0) {
            --frame;
        } else if (animation->getLoopMode() != 0) {
            frame = static_cast<uint16_t>(animation->getFrameCount() - 1);
        } else {
            frame = 0;
            time = 0.0f;
        }
    }
    return duration;
}

bool XKAnimationCursor::isFinished() const
{
    if (animation == nullptr)
        return true;
    switch (animation->getLoopMode()) {
    case 0: {
        const int32_t last = animation->getFrameCount() - 1;
        return frame == last && time == frameDuration(last);
    }
    case 1:
    case 2:
        return false;
    case 3:
        return forward == 0 && frame == 0 && time == 0.0f;
    default:
        return frame == 0 && time == 0.0f;
    }
}

void XKAnimationCursor::setLastFrame()
{
    if (animation == nullptr)
        return;
    frame = static_cast<uint16_t>(animation->getFrameCount() - 1);
    time = frameDuration(frame);
}
