// The frame stepper that the storytellers' tails and the rabbits share: moves a
// cursor on by exactly one frame, whatever time the frame has had, so that a part
// that starts to move shows its first step at once.
#pragma once

struct XKAnimationCursor;

// The cursor's frame goes up by one and its time starts from 0. Past the last frame
// a wrapping animation goes back to frame 0; any other holds the last frame with
// that frame's whole time spent, so that it reads as finished. Nothing without an
// animation or without frames.
void advanceAnimationFrame(XKAnimationCursor& cursor);
