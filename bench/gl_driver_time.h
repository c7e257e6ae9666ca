// The main thread's CPU time spent inside the GL driver's heavy entry points (draws,
// clears, buffer and texture uploads, fence waits), so that a frame's CPU time can
// be split into the game's own work and the driver's (with a software rasteriser
// the driver's share runs on the game's thread). The benchmark binary links those
// entry points through wrappers (-Wl,--wrap) that time them while a
// GLDriverTimeScope is open on the calling thread.
#pragma once

// Opens the timing on the calling thread for its lifetime; seconds() is the driver
// CPU time measured in it so far.
class GLDriverTimeScope {
public:
    GLDriverTimeScope();
    ~GLDriverTimeScope();
    GLDriverTimeScope(const GLDriverTimeScope&) = delete;
    GLDriverTimeScope& operator=(const GLDriverTimeScope&) = delete;

    double seconds() const;
};
