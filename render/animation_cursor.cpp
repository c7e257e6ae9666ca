// Animation playback by elapsed time (see animation_cursor.h).
#include "render/animation_cursor.h"

#include "render/animation_base.h"

#include <algorithm>
#include <cmath>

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
    const XKLoopMode mode = animation->getLoopMode();
    if (forward != 0) {
        const int32_t next = frame + 1;
        if (next < frameCount) {
            frame = static_cast<uint16_t>(next);
            return true;
        }
        switch (mode) {
        case kLoopOnce:
            time = leftDuration;
            frame = static_cast<uint16_t>(frameCount - 1);
            return false;
        case kLoopWrap:
            frame = 0;
            return true;
        case kLoopPingPong:
        case kLoopForwardBack:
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
    case kLoopPingPong:
        forward = 1;
        frame = frameCount > 1 ? 1 : 0;
        return true;
    case kLoopForwardBack:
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
    if (animation->getLoopMode() == kLoopForwardBack && isFinished())
        return;
    time += dt;
    float duration = frameDuration(frame);
    // The frames are walked one at a time. The place after the first step (frame and
    // direction) is one the loop comes back to; when it does, the walk has measured one
    // whole cycle, and every further whole cycle that the time covers is skipped at
    // once, which ends where the walk frame by frame would. A walk that does not come
    // back within the budget has frames of zero or negative duration (or ones too
    // short to change the time): it then stops on the frame it has reached.
    const int32_t budget = 2 * std::max(animation->getFrameCount(), 1) + 2;
    int32_t steps = 0;
    bool anchored = false;
    bool skipped = false;
    uint16_t anchorFrame = 0;
    uint8_t anchorForward = 0;
    double cycle = 0.0; // seconds walked since the anchor
    while (time > duration) {
        if (steps == budget) {
            time = std::max(duration, 0.0f);
            return;
        }
        ++steps;
        time -= duration;
        if (anchored)
            cycle += duration;
        if (!step(duration))
            return;
        duration = frameDuration(frame);
        if (!anchored) {
            anchored = true;
            anchorFrame = frame;
            anchorForward = forward;
        } else if (!skipped && frame == anchorFrame && forward == anchorForward) {
            skipped = true;
            if (cycle > 0.0 && time > duration) {
                // Leaves between 0 (exclusive) and one cycle to walk.
                const double whole = std::ceil(static_cast<double>(time) / cycle) - 1.0;
                if (whole > 0.0)
                    time = static_cast<float>(static_cast<double>(time) - whole * cycle);
                steps = 0;
            }
        }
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
        } else if (animation->getLoopMode() != kLoopOnce) {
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
    case kLoopOnce: {
        const int32_t last = animation->getFrameCount() - 1;
        return frame == last && time == frameDuration(last);
    }
    case kLoopWrap:
    case kLoopPingPong:
        return false;
    case kLoopForwardBack:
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
