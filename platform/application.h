// The one application object: owns the window with its GL context, starts the
// engine root, runs the main loop and pumps SDL events into window changes,
// hotkeys, quit requests and the input state. It holds the flags that the main
// loop and the game flow share (ready, quit, sleep each frame). Main thread only.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

class XKWindow;

constexpr double kCrashClockRefreshSeconds = 60.0; // how often the crash reports' local time offset is renewed

class XKApplication {
public:
    // Opens SDL, the window and its GL context (desktop fullscreen when the settings
    // say so), loads the GL entry points, shows the start frames, starts the engine
    // root, raises the window and sets the ready flag. When the window or its
    // context cannot be made, nothing further starts and the quit flag is set.
    XKApplication();
    // Destroys the window, deletes the temporary folder, releases the audio
    // manager, clears the global.
    ~XKApplication();
    XKApplication(const XKApplication&) = delete;
    XKApplication& operator=(const XKApplication&) = delete;

    // Three frames cleared to the start colour, then the engine root's start-up.
    void startEngine();
    // The main loop: returns once the quit flag has been seen at the end of a frame,
    // after the engine's shut-down.
    void run();
    // Drains the SDL event queue (and a pending quit signal) in arrival order.
    void pollEvents();
    // One event, as pollEvents handles it.
    void handleEvent(const SDL_Event& event);
    void toggleFullscreen();

    // On the global application; harmless when there is none.
    static void requestQuit();
    static void setSleepFlag(bool sleep);
    static bool isFullscreen();

    bool isQuitRequested() const { return m_quit; }
    bool isReady() const { return m_ready; }
    // False when the window or its GL context could not be made.
    bool hasStarted() const { return m_started; }
    XKWindow* window() const { return m_window; }

private:
    void handleHotkeys(const SDL_KeyboardEvent& key);
    void shutdownEngine();

    XKWindow* m_window = nullptr; // owned
    bool m_quit = false;
    bool m_ready = false;
    bool m_sleepEachFrame = false;
    bool m_started = false;
};

// Set by the constructor just before the engine starts, cleared by the destructor.
extern XKApplication* g_application;

// Presents the window's back buffer when the window exists.
void swapWindow();
// The game flow's quit request (the path of the close button, Alt+F4 and Ctrl+Q);
// the quit flag directly when there is no game flow yet.
void requestGameQuit();
// Ctrl+D: a description of the loaded world in the debug log.
void dumpWorldDebugInfo();
