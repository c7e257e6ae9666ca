// The one application object: owns the window with its GL context, starts the
// engine root, runs the main loop and pumps SDL events into window changes,
// hotkeys, quit requests and the input state. It holds the flags that the main
// loop and the game flow share (ready, quit, sleep each frame); the game reaches
// them through the host interface. A process-wide service made by the main
// function; main thread only.
#pragma once

#include "app/main_loop.h"
#include "core/service.h"
#include "platform/app_host.h"

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>

class XKWindow;

constexpr double kCrashClockRefreshSeconds = 60.0; // how often the crash reports' local time offset is renewed

class XKApplication final : public XKService<XKApplication>, public XKAppHost {
public:
    XKApplication();
    // Destroys the engine root (while the GL context lives), the window, and
    // deletes the temporary folder.
    ~XKApplication();
    XKApplication(const XKApplication&) = delete;
    XKApplication& operator=(const XKApplication&) = delete;

    // Opens SDL, the window and its GL context (desktop fullscreen when the settings
    // say so), loads the GL entry points, shows the start frames, starts the engine
    // root, raises the window and sets the ready flag. When the window or its
    // context cannot be made, nothing further starts, the quit flag is set and the
    // answer is false.
    bool start();
    // Three frames cleared to the start colour, then the engine root's start-up.
    void startEngine();
    // The main loop: returns once the quit flag has been seen at the end of a frame,
    // after the engine's shut-down (beginFrames, runFrame until it answers false,
    // endFrames).
    void run();
    // Before the first frame: reports a pending GL error, waits for the ready flag
    // and starts the frame clock. runFrame calls it when nobody did.
    void beginFrames();
    // One iteration of the main loop (events, the digital axes, the updates of the
    // measured step, the render, the swap, the pacing); nothing when the quit flag
    // is set already. Answers whether the loop goes on (the quit flag is clear).
    bool runFrame();
    // The engine's shut-down that ends the loop; a second call does nothing.
    void endFrames();
    // For drivers that step frames themselves (tests, soak runs): every following
    // frame simulates this many seconds instead of its measured step (still paced
    // to the display); 0 goes back to the measured step.
    void setFixedFrameStep(double seconds) { m_fixedFrameStep = seconds; }
    // Drains the SDL event queue (and a pending quit signal) in arrival order, as
    // one batch of the input state: a key pressed and let go since the last frame
    // counts for this one, and the menus' moves are counted by the events' times
    // (SDL ticks; with a fixed frame step, a clock that advances by the step).
    void pollEvents();
    // One event, as pollEvents handles it (between the input state's
    // beginFrameEvents and endFrameEvents).
    void handleEvent(const SDL_Event& event);

    // The host's operations (see XKAppHost).
    void requestQuit() override { m_quit = true; }
    void setSleepEachFrame(bool sleep) override { m_sleepEachFrame = sleep; }
    bool isFullscreen() const override;
    void toggleFullscreen() override;
    void swapWindow() override;
    void pumpEvents() override;

    bool isQuitRequested() const { return m_quit; }
    bool isReady() const { return m_ready; }
    // False when the window or its GL context could not be made.
    bool hasStarted() const { return m_started; }
    XKWindow* window() const { return m_window.get(); }

private:
    void handleHotkeys(const SDL_KeyboardEvent& key);
    // The input clock time of an event: its SDL time stamp, or the frame's time when
    // it has none or the frame step is fixed.
    uint32_t eventTime(const SDL_Event& event) const;
    void shutdownEngine();

    std::unique_ptr<XKWindow> m_window;
    bool m_quit = false;
    bool m_ready = false;
    bool m_sleepEachFrame = false;
    bool m_started = false;
    bool m_quitDeferred = false; // a quit seen by pumpEvents, handed on by the next pollEvents
    // The loop's frame timing, kept between runFrame calls (seconds of getTimeSeconds).
    bool m_framesBegun = false;
    XKFrameClock m_clock;
    double m_paceDeadline = 0.0;
    double m_lastCrashClockRefresh = 0.0;
    double m_fixedFrameStep = 0.0; // seconds; 0: the measured step
    uint32_t m_eventClockMs = 0;   // the input's clock at the last event pump, milliseconds
};

// The game flow's quit request (the path of the close button, Alt+F4 and Ctrl+Q);
// the application's quit flag directly when there is no game flow yet.
void requestGameQuit();
// Ctrl+D: a description of the loaded world in the debug log.
void dumpWorldDebugInfo();
