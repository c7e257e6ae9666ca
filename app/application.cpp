// Application start-up and shut-down, the main loop and the event pump.
#include "app/application.h"

#include "app/engine.h"
#include "app/main_loop.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/window_size.h"
#include "gameflow/game_flow.h"
#include "platform/crash_handler.h"
#include "platform/input_state.h"
#include "platform/window.h"
#include "render/gl_state.h"
#include "render/gl_utils.h"
#include "streaming/save_slot_manager.h"
#include "streaming/world_manager.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// The number of cleared frames that startEngine swaps before the engine root exists.
constexpr int kStartFrameCount = 3;
constexpr uint32_t kFullscreenClearColor = 0x00000000u; // transparent black

// Uses the save-slot manager's stored settings, or default-made settings when no save-slot manager
// exists.
AGameSettings currentSettings()
{
    const ASaveSlotManager* saveSlots = ASaveSlotManager::instance();
    return saveSlots != nullptr ? saveSlots->settings() : AGameSettings{};
}

// Zero and negative durations skip the sleep call.
void sleepSeconds(double seconds)
{
    if (seconds > 0.0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace

XKApplication::XKApplication() = default;

bool XKApplication::start()
{
    // The defaults stay when the window is not fullscreen or when the desktop mode cannot be read.
    g_windowWidth = kDefaultWindowWidth;
    g_windowHeight = kDefaultWindowHeight;
    m_window = std::make_unique<XKWindow>();
    const AGameSettings settings = currentSettings();
    const bool fullscreen = settings.m_fullscreen != 0;
    // In fullscreen the window takes the size of display 0's current desktop mode.
    if (m_window->initSdl()) {
        if (fullscreen) {
            SDL_DisplayMode desktop{};
            if (SDL_GetCurrentDisplayMode(0, &desktop) == 0) {
                g_windowWidth = desktop.w;
                g_windowHeight = desktop.h;
            }
        }
        m_window->setSize(g_windowWidth, g_windowHeight);
        // m_started stays false unless SDL opened and both the window and its context were
        // created.
        m_started = m_window->create(fullscreen);
    }
    if (m_started) {
        loadGLFunctions();
        startEngine();
        m_window->raise();
    } else {
        // Without a window there is nothing to run: the loop is skipped.
        m_quit = true;
    }
    // m_ready is set on both paths, so the wait for it in beginFrames also ends after a failed
    // start.
    m_ready = true;
    return m_started;
}

XKApplication::~XKApplication()
{
    // An application torn down without its loop (start-up tests) still frees the
    // engine while the GL context lives.
    shutdownEngine();
    closeGameControllers();
    if (m_window != nullptr)
        m_window->destroy();
}

void XKApplication::startEngine()
{
    // Each start frame binds the default framebuffer, clears it and swaps it, so the window has
    // shown kStartFrameCount frames before the engine root's start-up.
    for (int frame = 0; frame < kStartFrameCount; ++frame) {
        bindDefaultFramebuffer();
        clearColorDepth(kStartFrameColor);
        m_window->swap();
    }
    XKEngine& engine = XKEngine::create(this);
    // The managers come first because initScene fetches the shadow, mesh, resource and pattern
    // managers through their instances.
    engine.initManagers();
    engine.initScene();
}

void XKApplication::run()
{
    beginFrames();
    while (runFrame()) {
    }
    endFrames();
}

void XKApplication::beginFrames()
{
    // m_framesBegun makes this run once, so the clock starts once whether run calls it or a driver
    // calls runFrame directly.
    if (m_framesBegun)
        return;
    m_framesBegun = true;
    if (m_started) {
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR)
            logError("OpenGL Error: %d\n", static_cast<int>(error));
    }
    while (!m_ready)
        SDL_Delay(1);
    // The frame clock is seeded with the display's refresh rate and the current time, and the pace
    // deadline and the crash-clock refresh start from that same instant.
    m_clock = makeFrameClock(m_window->getRefreshRate(), getTimeSeconds());
    m_paceDeadline = m_clock.last;
    m_lastCrashClockRefresh = m_clock.last;
}

bool XKApplication::runFrame()
{
    beginFrames();
    XKEngine* root = XKEngine::instance();
    // A failed start has set m_quit, so the loop ends on its first frame before any event or
    // window call; a missing engine root ends it too.
    if (m_quit || root == nullptr)
        return false;
    const double now = getTimeSeconds();
    const XKFrameStep frame = advanceFrameClock(m_clock, now);
    // Events are pumped after the clock step and before the updates, so every update this frame
    // runs sees this frame's input.
    pollEvents();
    if (XKInputState* input = XKInputState::instance())
        input->applyDigitalAxes();
    // A fixed step replaces the measured one. planUpdates turns the step into plan.count updates
    // of plan.dt each, and the frame renders once after them, however many ran.
    const XKUpdatePlan plan = planUpdates(m_fixedFrameStep > 0.0 ? m_fixedFrameStep : frame.step);
    XKEngine& engine = *root;
    for (int i = 0; i < plan.count; ++i)
        engine.update(plan.dt);
    engine.renderFrame();
    m_window->swap();
    // The loop sleeps only without vsync, for the time paceFrame computes from the deadline, the
    // current time and the clock's interval.
    if (!m_window->hasVsync())
        sleepSeconds(paceFrame(m_paceDeadline, getTimeSeconds(), m_clock.interval));
    if (m_sleepEachFrame)
        SDL_Delay(kSleepEachFrameMs);
    // This uses the frame's start time. With the 60-second interval, a refresh at 100 s is
    // followed by the first frame that starts at or after 160 s.
    if (now - m_lastCrashClockRefresh >= kCrashClockRefreshSeconds) {
        refreshCrashClock();
        m_lastCrashClockRefresh = now;
    }
    return !m_quit;
}

void XKApplication::endFrames()
{
    shutdownEngine();
}

void XKApplication::shutdownEngine()
{
    clearTempFolder();
    XKEngine::destroy();
}

void XKApplication::pollEvents()
{
    // A quit that pumpEvents saw during a game step reaches the game flow here, at the start of
    // the next frame's pump.
    if (m_quitDeferred) {
        m_quitDeferred = false;
        requestGameQuit();
    }
    // A pending quit signal goes the same way as closing the window.
    if (takeQuitSignal())
        requestGameQuit();
    // A driver that fixes the frame step fixes the input's clock with it: each frame
    // is that long, and its events count at its start.
    if (m_fixedFrameStep > 0.0)
        m_eventClockMs += static_cast<uint32_t>(std::lround(m_fixedFrameStep * 1000.0));
    else
        m_eventClockMs = SDL_GetTicks();
    // All events of this pump form one batch between beginFrameEvents and endFrameEvents, and
    // endFrameEvents receives the frame's event clock.
    XKInputState* input = XKInputState::instance();
    if (input != nullptr)
        input->beginFrameEvents();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        handleEvent(event);
    if (input != nullptr)
        input->endFrameEvents(m_eventClockMs);
}

uint32_t XKApplication::eventTime(const SDL_Event& event) const
{
    // A zero time stamp counts as missing. With a fixed step, every event of a frame shares
    // m_eventClockMs.
    if (m_fixedFrameStep > 0.0 || event.common.timestamp == 0)
        return m_eventClockMs;
    return event.common.timestamp;
}

void XKApplication::handleEvent(const SDL_Event& event)
{
    XKEngine* engine = XKEngine::instance();
    AGameFlow* flow = engine != nullptr ? engine->getGameFlow() : nullptr;
    XKInputState* input = XKInputState::instance();
    // Key and controller events stamp their time on the input state before the dispatch below, so
    // the input calls they lead to see that time. Other events leave the stamp unchanged.
    if (input != nullptr) {
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            input->setEventTime(eventTime(event));
            break;
        default:
            break;
        }
    }
    switch (event.type) {
    case SDL_QUIT:
        requestGameQuit();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_RESIZED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // The size globals change before the engine's resize reads them. The GL state cache is
            // reset on each size change, whether or not an engine exists.
            g_windowWidth = event.window.data1;
            g_windowHeight = event.window.data2;
            if (engine != nullptr)
                engine->resize();
            resetGLStateCache();
        }
        break;
    case SDL_KEYDOWN:
        // Key repeats are dropped, here and for key-up.
        if (event.key.repeat != 0)
            break;
        // Hotkeys run for every first press, even one that the game flow then consumes.
        handleHotkeys(event.key);
        // A press goes on to the input state only when no game flow consumed it, and never for U
        // or End.
        if ((flow == nullptr || !flow->handleKeyPress()) && event.key.keysym.sym != SDLK_u &&
            event.key.keysym.sym != SDLK_END)
            inputKeyDown(event.key.keysym.sym);
        break;
    case SDL_KEYUP:
        if (event.key.repeat == 0)
            inputKeyUp(event.key.keysym.sym);
        break;
    case SDL_CONTROLLERAXISMOTION:
        // The raw axis value is scaled by kStickScale before it reaches the input state.
        if (input != nullptr)
            input->setAxis(event.caxis.axis, event.caxis.value * kStickScale);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        // Controller presses consumed by the game flow do not reach the input state; releases
        // always do.
        if (input != nullptr && (flow == nullptr || !flow->handleKeyPress()))
            input->onControllerButtonDown(event.cbutton.button);
        break;
    case SDL_CONTROLLERBUTTONUP:
        if (input != nullptr)
            input->onControllerButtonUp(event.cbutton.button);
        break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
        // Joystick arrival, joystick removal and controller arrival all reopen the game
        // controllers.
        openGameControllers();
        break;
    default:
        break;
    }
}

void XKApplication::handleHotkeys(const SDL_KeyboardEvent& key)
{
    const SDL_Keycode code = key.keysym.sym;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    // Alt+F4 and Ctrl+Q take the same quit path as closing the window.
    if (code == SDLK_F4 && alt) {
        requestGameQuit();
    } else if (code == SDLK_q && ctrl) {
        requestGameQuit();
    } else if (code == SDLK_d && ctrl) {
        dumpWorldDebugInfo();
    } else if ((code == SDLK_f && ctrl) || code == SDLK_F11) {
        // Fullscreen toggling waits for the ready flag that start sets at its end.
        if (m_ready)
            toggleFullscreen();
    } else if (code == SDLK_F5) {
        // With Shift, F5 gives a bordered window of the fixed bordered size, centred; without
        // Shift, a borderless maximized window. Either way the subtitle is emptied.
        if (shift) {
            m_window->setBorderless(false);
            m_window->setSize(kBorderedWindowWidth, kBorderedWindowHeight);
            m_window->center();
        } else {
            m_window->setBorderless(true);
            m_window->maximize();
        }
        m_window->setSubtitle("");
    } else if (code == SDLK_F6) {
        // F6 makes the same bordered choice with Shift, and otherwise a borderless window of the
        // fixed borderless size; both are centred.
        if (shift) {
            m_window->setBorderless(false);
            m_window->setSize(kBorderedWindowWidth, kBorderedWindowHeight);
        } else {
            m_window->setBorderless(true);
            m_window->setSize(kBorderlessWindowWidth, kBorderlessWindowHeight);
        }
        m_window->center();
    }
}

void XKApplication::toggleFullscreen()
{
    if (m_window == nullptr || !m_window->exists())
        return;
    // The default framebuffer is bound before the switch, and only the switch into fullscreen
    // clears it, with kFullscreenClearColor.
    bindDefaultFramebuffer();
    if (m_window->isFullscreen()) {
        m_window->setFullscreen(false);
    } else {
        m_window->setFullscreen(true);
        clearColorDepth(kFullscreenClearColor);
    }
}

bool XKApplication::isFullscreen() const
{
    return m_window != nullptr && m_window->isFullscreen();
}

void XKApplication::swapWindow()
{
    if (m_window != nullptr)
        m_window->swap();
}

void XKApplication::pumpEvents()
{
    // The game is inside one of its own steps: only the window follows now; a quit
    // request waits for the next frame's event pump, and input is dropped.
    SDL_Event event;
    // Window events go through handleEvent, which for them touches only the size globals, the
    // engine's resize and the GL state cache.
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT:
            m_quitDeferred = true;
            break;
        case SDL_KEYDOWN: {
            const SDL_Keycode code = event.key.keysym.sym;
            const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
            // The quit hotkeys become a deferred quit, as SDL_QUIT does; every other key is
            // discarded.
            if ((code == SDLK_F4 && alt) || (code == SDLK_q && ctrl))
                m_quitDeferred = true;
            break;
        }
        case SDL_WINDOWEVENT:
            handleEvent(event);
            break;
        default:
            break;
        }
    }
}

void requestGameQuit()
{
    // Without a game flow the application's quit flag is set, and runFrame returns false at the
    // end of the current frame.
    const XKEngine* engine = XKEngine::instance();
    if (AGameFlow* flow = engine != nullptr ? engine->getGameFlow() : nullptr)
        flow->requestQuit();
    else if (XKApplication* application = XKApplication::instance())
        application->requestQuit();
}

void dumpWorldDebugInfo()
{
    // The world manager's own dump of its zones and scenes takes this place once
    // the world manager can describe them.
    const AWorldManager* world = AWorldManager::instance();
    // There are three outcomes: no world manager, a manager with no current segment, or a current
    // segment.
    const char* state = world == nullptr ? "no world manager"
        : world->getCurrentSegment() == nullptr ? "no scene active" : "a scene is active";
    logDebug("World dump: %s\n", state);
}
