// The one-frame step of an animation cursor (see animation_frame_stepper.h).
#include "creatures/animation_frame_stepper.h"

#include "render/animation_base.h"
#include "render/animation_cursor.h"

#include <cstdint>

void advanceAnimationFrame(XKAnimationCursor& cursor)
{
    if (cursor.animation == nullptr || cursor.animation->getFrameCount() <= 0)
        return;
    const int32_t frameCount = cursor.animation->getFrameCount();
    // Widened before the add, so frame 65535 gives 65536 rather than 0; with 3 frames, frame 2
    // gives 3, which takes the past-the-end branch.
    const int32_t next = static_cast<int32_t>(cursor.frame) + 1;
    if (next >= frameCount) {
        if (cursor.animation->getLoopMode() != kLoopWrap) {
            // Non-wrapping: with 3 frames the cursor stays on frame 2, with that frame's full
            // duration as its time.
            cursor.frame = static_cast<uint16_t>(frameCount - 1);
            cursor.time = cursor.frameDuration(frameCount - 1);
            return;
        }
        cursor.frame = 0;
    } else {
        cursor.frame = static_cast<uint16_t>(next);
    }
    cursor.time = 0.0f;
}
