// What game code may ask of the running application without knowing it: the
// application implements this and the engine root hands it to the game flow, so
// the game never reaches up into the layer that owns the window and the loop.
#pragma once

class XKAppHost {
public:
    // Sets the quit flag: the main loop ends after the frame in progress.
    virtual void requestQuit() = 0;
    // While set, the main loop sleeps a few milliseconds after each frame (the
    // loading states ask for it so the loader thread gets the processor).
    virtual void setSleepEachFrame(bool sleep) = 0;
    virtual bool isFullscreen() const = 0;
    virtual void toggleFullscreen() = 0;
    // Presents the back buffer at once (screens drawn outside the main loop).
    virtual void swapWindow() = 0;
    // Handles the window's pending events now (a wait outside the main loop keeps the
    // window responsive); a quit request is only recorded.
    virtual void pumpEvents() = 0;

protected:
    ~XKAppHost() = default;
};
