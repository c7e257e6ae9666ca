// The application under a real display (Xvfb in the test command): the GL 3.3
// core context, the start frames, hotkeys, window modes, input and quit through
// synthetic SDL events, and a whole run of the game ended by the session signals.
#include "app/application.h"

#include "app/engine.h"
#include "app/process_entry.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/window_size.h"
#include "gameflow/achievements.h"
#include "gameflow/audio_mgr.h"
#include "gameflow/menu_controller.h"
#include "platform/analytics.h"
#include "platform/crash_handler.h"
#include "platform/input_state.h"
#include "platform/window.h"
#include "render/gl_state.h"
#include "streaming/save_slot_manager.h"
#include "streaming/world_manager.h"
#include "support/fake_analytics_transport.h"
#include "support/gl_driver_pin.h"

#include "support/test_files.h"
#include "tests/gameflow/support/front_end_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The save slots and the started application of one test; both are destroyed when
// the handle goes (or on reset), the engine and its managers with the application.
class TestApplication {
public:
    explicit TestApplication(bool fullscreen)
    {
        ASaveSlotManager::create().settings().m_fullscreen = fullscreen ? 1 : 0;
        // Tests run side by side on one display, where only one window has the focus;
        // SDL drops controller events of unfocused windows unless told otherwise.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        m_application = &XKApplication::create();
        m_application->start();
        EXPECT_TRUE(m_application->hasStarted()) << "no window: is there a display?";
        pinLoadedGLDrivers();
    }
    TestApplication(TestApplication&& other) noexcept : m_application(std::exchange(other.m_application, nullptr)) {}
    TestApplication& operator=(TestApplication&& other) noexcept
    {
        reset();
        m_application = std::exchange(other.m_application, nullptr);
        return *this;
    }
    ~TestApplication() { reset(); }

    void reset()
    {
        if (m_application == nullptr)
            return;
        XKApplication::destroy();
        ASaveSlotManager::destroy();
        m_application = nullptr;
    }
    XKApplication* get() const { return m_application; }
    XKApplication* operator->() const { return m_application; }

private:
    XKApplication* m_application = nullptr;
};

TestApplication startApplication(bool fullscreen)
{
    return TestApplication(fullscreen);
}

void pushKey(SDL_Keycode key, Uint16 mod, bool down = true, bool repeat = false)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void pushControllerButton(Uint8 button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.button = button;
    event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

std::string tempFolderWithoutSlash()
{
    std::string folder = getTempPath();
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool hasCrashFile()
{
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path())) {
        if (entry.path().filename().string().rfind(kCrashFilePrefix, 0) == 0)
            return true;
    }
    return false;
}

// Waits up to two minutes for a child to end; a child that does not is killed
// (false). The wait only tells a hang from a quit: a whole game starting and
// saving under the address sanitizer on a busy machine was seen to take over 30 s.
bool waitForChild(pid_t child, int& status)
{
    for (int tries = 0; tries < 2400; ++tries) {
        if (waitpid(child, &status, WNOHANG) == child)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

} // namespace

TEST(Application, opensAGl33CoreContextAndShowsTheDarkVioletStartFrames)
{
    auto application = startApplication(false);
    ASSERT_TRUE(application->hasStarted());
    EXPECT_TRUE(application->isReady());
    EXPECT_FALSE(application->isQuitRequested());
    EXPECT_EQ(XKApplication::instance(), application.get());
    int profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_CORE);
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_GE(major * 10 + minor, 33) << getVersionString();
    EXPECT_FALSE(hasMissingGLFunctions());
    // Every start frame cleared its buffer to the start colour, so after the last
    // swap the back buffer still holds it.
    glReadBuffer(GL_BACK);
    uint8_t pixel[4] = {};
    glReadPixels(g_windowWidth / 2, g_windowHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 17);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 16);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_NE(XKEngine::instance(), nullptr);
    EXPECT_NE(XKEngine::instance()->getGameFlow(), nullptr);
    EXPECT_NE(XKInputState::instance(), nullptr);
    const Uint32 flags = SDL_GetWindowFlags(application->window()->handle());
    EXPECT_NE(flags & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_GE(application->window()->getRefreshRate(), 20);
    EXPECT_LE(application->window()->getRefreshRate(), 240);
}

TEST(Application, fullscreenSettingStartsInDesktopFullscreenAtTheDesktopSize)
{
    auto application = startApplication(true);
    ASSERT_TRUE(application->hasStarted());
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_TRUE(application->isFullscreen());
    EXPECT_EQ(g_windowWidth, desktop.w);
    EXPECT_EQ(g_windowHeight, desktop.h);
    EXPECT_EQ(SDL_GetWindowFlags(application->window()->handle()) & SDL_WINDOW_FULLSCREEN_DESKTOP,
        static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
}

TEST(Application, quitHotkeysAndTheCloseEventGoThroughTheQuitRequest)
{
    struct Case {
        const char* name;
        SDL_Keycode key; // SDLK_UNKNOWN: a quit event instead of a key
        Uint16 mod;
        bool quits;
    };
    const Case cases[] = {
        {"F4", SDLK_F4, KMOD_NONE, false},
        {"Q", SDLK_q, KMOD_NONE, false},
        {"Shift+Q", SDLK_q, KMOD_LSHIFT, false},
        {"Ctrl+F4", SDLK_F4, KMOD_LCTRL, false},
        {"Alt+F4", SDLK_F4, KMOD_LALT, true},
        {"right Alt+F4", SDLK_F4, KMOD_RALT, true},
        {"Ctrl+Q", SDLK_q, KMOD_LCTRL, true},
        {"right Ctrl+Q", SDLK_q, KMOD_RCTRL, true},
        {"close button", SDLK_UNKNOWN, 0, true},
    };
    // The keys that do not quit go to one application, in turn; each quit, which is
    // set once per run, goes to a fresh one.
    TestApplication application(false);
    ASSERT_TRUE(application->hasStarted());
    bool fresh = true;
    for (const Case& c : cases) {
        if (c.quits && !fresh) {
            application.reset();
            application = startApplication(false);
            ASSERT_TRUE(application->hasStarted()) << c.name;
        }
        fresh = false;
        // A quit waits for the loader's start-up work; once it is idle the quit is at once.
        for (int i = 0; i < 1000 && !AWorldManager::instance()->isLoaderIdle(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(AWorldManager::instance()->isLoaderIdle()) << c.name;
        if (c.key == SDLK_UNKNOWN) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        } else {
            pushKey(c.key, c.mod);
        }
        application->pollEvents();
        EXPECT_EQ(application->isQuitRequested(), c.quits) << c.name;
    }
}

TEST(Application, fullscreenToggleIgnoresKeyRepeats)
{
    auto application = startApplication(false);
    ASSERT_TRUE(application->hasStarted());
    struct Step {
        SDL_Keycode key;
        Uint16 mod;
        bool repeat;
        bool fullscreenAfter;
    };
    const Step steps[] = {
        {SDLK_F11, KMOD_NONE, false, true},
        {SDLK_F11, KMOD_NONE, true, true},   // held F11: no second toggle
        {SDLK_F11, KMOD_NONE, true, true},
        {SDLK_f, KMOD_LCTRL, false, false},  // Ctrl+F toggles back
        {SDLK_f, KMOD_NONE, false, false},   // F alone does nothing
        {SDLK_F11, KMOD_LSHIFT, false, true}, // any modifiers
    };
    for (const Step& s : steps) {
        pushKey(s.key, s.mod, true, s.repeat);
        application->pollEvents();
        EXPECT_EQ(application->isFullscreen(), s.fullscreenAfter) << SDL_GetKeyName(s.key) << " " << s.repeat;
    }
    EXPECT_FALSE(application->isQuitRequested());
}

TEST(Application, windowModeHotkeysSetBorderSizeAndSubtitle)
{
    struct Case {
        SDL_Keycode key;
        Uint16 mod;
        bool borderless;
        int width; // 0: maximised, size not stored
        int height;
        const char* subtitleAfter;
    };
    const Case cases[] = {
        {SDLK_F5, KMOD_NONE, true, 0, 0, ""},
        {SDLK_F5, KMOD_LSHIFT, false, 1440, 900, ""},
        {SDLK_F6, KMOD_NONE, true, 1920, 1080, "x"},
        {SDLK_F6, KMOD_RSHIFT, false, 1440, 900, "x"},
    };
    auto application = startApplication(false);
    ASSERT_TRUE(application->hasStarted());
    XKWindow* window = application->window();
    for (const Case& c : cases) {
        window->setSubtitle("x");
        window->m_width = 0;
        window->m_height = 0;
        pushKey(c.key, c.mod);
        application->pollEvents();
        const bool borderless = (SDL_GetWindowFlags(window->handle()) & SDL_WINDOW_BORDERLESS) != 0;
        EXPECT_EQ(borderless, c.borderless) << SDL_GetKeyName(c.key) << " " << c.mod;
        EXPECT_EQ(window->m_width, c.width) << SDL_GetKeyName(c.key) << " " << c.mod;
        EXPECT_EQ(window->m_height, c.height) << SDL_GetKeyName(c.key) << " " << c.mod;
        EXPECT_EQ(window->m_subtitle, c.subtitleAfter) << SDL_GetKeyName(c.key) << " " << c.mod;
    }
}

TEST(Application, windowTitleCarriesTheSubtitle)
{
    auto application = startApplication(false);
    ASSERT_TRUE(application->hasStarted());
    XKWindow* window = application->window();
    EXPECT_STREQ(SDL_GetWindowTitle(window->handle()), "Veldrune");
    window->setSubtitle("x");
    EXPECT_STREQ(SDL_GetWindowTitle(window->handle()), "Veldrune :: x");
    window->setSubtitle("");
    EXPECT_STREQ(SDL_GetWindowTitle(window->handle()), "Veldrune");
}

TEST(Application, ctrlDWritesTheWorldDumpToTheDebugLog)
{
    auto application = startApplication(false);
    ASSERT_TRUE(application->hasStarted());
    std::remove(kDebugLogFileName);
    pushKey(SDLK_d, KMOD_NONE);
    application->pollEvents();
    EXPECT_EQ(fixtures::readFile(kDebugLogFileName).find("World dump"), std::string::npos);
    pushKey(SDLK_d, KMOD_LCTRL);
    application->pollEvents();
    EXPECT_NE(fixtures::readFile(kDebugLogFileName).find("World dump"), std::string::npos);
}

TEST(Application, resizeEventUpdatesTheGlobalWindowSize)
{
    auto application = startApplication(false);
    ASSERT_TRUE(application->hasStarted());
    for (Uint8 kind : {SDL_WINDOWEVENT_RESIZED, SDL_WINDOWEVENT_SIZE_CHANGED}) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = kind;
        event.window.windowID = SDL_GetWindowID(application->window()->handle());
        event.window.data1 = 800 + kind;
        event.window.data2 = 600 + kind;
        SDL_PushEvent(&event);
        application->pollEvents();
        EXPECT_EQ(g_windowWidth, 800 + kind);
        EXPECT_EQ(g_windowHeight, 600 + kind);
    }
}

TEST(Application, theWindowIsNeverMadeSmallerThanTheSmallestTheMenusAreLaidOutFor)
{
    auto application = startApplication(false);
    ASSERT_TRUE(application->hasStarted());
    int minWidth = 0;
    int minHeight = 0;
    SDL_GetWindowMinimumSize(application->window()->handle(), &minWidth, &minHeight);
    EXPECT_EQ(minWidth, kMinWindowWidth);
    EXPECT_EQ(minHeight, kMinWindowHeight);
    application->window()->setSize(320, 180);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(application->window()->handle(), &width, &height);
    EXPECT_GE(width, kMinWindowWidth);
    EXPECT_GE(height, kMinWindowHeight);
}

TEST(Application, keyAndControllerEventsReachTheInputState)
{
    auto application = startApplication(false);
    ASSERT_TRUE(application->hasStarted());
    ASSERT_NE(XKInputState::instance(), nullptr);
    XKInputState& input = *XKInputState::instance();
    // The front end swallows presses; play passes them on.
    XKEngine::instance()->getGameFlow()->enterState("play");

    pushKey(SDLK_TAB, KMOD_NONE, true, true); // a repeat is not a press
    application->pollEvents();
    EXPECT_FALSE(input.m_mapPressed);
    pushKey(SDLK_TAB, KMOD_NONE);
    application->pollEvents();
    EXPECT_TRUE(input.m_mapPressed);

    pushKey(SDLK_RIGHT, KMOD_NONE);
    application->pollEvents();
    EXPECT_TRUE(input.m_right);
    pushKey(SDLK_RIGHT, KMOD_NONE, false);
    application->pollEvents();
    EXPECT_FALSE(input.m_right);

    pushControllerButton(SDL_CONTROLLER_BUTTON_A, true);
    application->pollEvents();
    EXPECT_TRUE(input.m_runHeld);
    EXPECT_TRUE(input.m_confirmPressed);
    pushControllerButton(SDL_CONTROLLER_BUTTON_A, false);
    application->pollEvents();
    EXPECT_FALSE(input.m_runHeld);
    EXPECT_TRUE(input.m_confirmPressed);

    struct AxisCase {
        Sint16 value;
        float axisX;
    };
    for (const AxisCase& c : {AxisCase{9000, 0.0f}, AxisCase{10000, 0.30519f}}) {
        SDL_Event event{};
        event.type = SDL_CONTROLLERAXISMOTION;
        event.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
        event.caxis.value = c.value;
        SDL_PushEvent(&event);
        application->pollEvents();
        EXPECT_NEAR(input.m_axisX, c.axisX, 1e-4) << c.value;
    }
}

TEST(Application, controllerIsOpenedWhenConnectedAndDroppedWhenRemoved)
{
    auto application = startApplication(false);
    ASSERT_TRUE(application->hasStarted());
    ASSERT_NE(XKInputState::instance(), nullptr);
    EXPECT_EQ(XKInputState::instance()->m_controller, nullptr);
    XKEngine::instance()->getGameFlow()->enterState("play"); // the front end would swallow the buttons
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0)
        GTEST_SKIP() << "no virtual joysticks in this SDL: " << SDL_GetError();
    application->pollEvents();
    ASSERT_NE(XKInputState::instance()->m_controller, nullptr) << "connected controller not opened";
    EXPECT_FALSE(XKInputState::instance()->m_mapPressed); // connecting has no input effect
    // Buttons arrive through SDL's controller mapping.
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(XKInputState::instance()->m_controller);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_Y, SDL_PRESSED);
    SDL_JoystickUpdate();
    application->pollEvents();
    EXPECT_TRUE(XKInputState::instance()->m_mapPressed);
    // The play state's direct poll reads the same mapping.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 10000);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_PRESSED);
    SDL_JoystickUpdate();
    XKInputState::instance()->m_runHeld = false;
    XKInputState::instance()->pollDevices();
    EXPECT_NEAR(XKInputState::instance()->m_axisX, 0.30519f, 1e-4);
    EXPECT_TRUE(XKInputState::instance()->m_stickMoved);
    EXPECT_TRUE(XKInputState::instance()->m_runHeld);
    EXPECT_TRUE(XKInputState::instance()->m_padDown);
    EXPECT_EQ(XKInputState::instance()->m_axisY, -1.0f); // the held d-pad direction, applied by the poll
    SDL_JoystickDetachVirtual(index);
    application->pollEvents();
    EXPECT_EQ(XKInputState::instance()->m_controller, nullptr);
}

TEST(Application, normalQuitEndsTheLoopAndRemovesTheTemporaryFolder)
{
    const std::string folder = tempFolderWithoutSlash();
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder + "/cache.srz") << "scene";
    ASSERT_TRUE(std::filesystem::exists(folder + "/cache.srz"));
    auto application = startApplication(false);
    ASSERT_TRUE(application->hasStarted());
    pushKey(SDLK_q, KMOD_LCTRL);
    application->run(); // returns after the frame in which the quit was seen
    EXPECT_TRUE(application->isQuitRequested());
    EXPECT_EQ(XKEngine::instance(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder));
    application.reset();
    EXPECT_EQ(XKApplication::instance(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(Application, quitSeenDuringABlockingWaitIsHandedOnByTheNextFrame)
{
    auto application = startApplication(false);
    ASSERT_TRUE(application->hasStarted());
    SDL_Event close{};
    close.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    application->pumpEvents(); // a wait inside a game step: the window follows, the quit waits
    EXPECT_FALSE(application->isQuitRequested());
    application->run(); // the first frame's event pump passes the quit to the game flow
    EXPECT_TRUE(application->isQuitRequested());
}

TEST(Application, shutDownReleasesTheAudioManager)
{
    struct Case {
        const char* name;
        bool runLoop; // false: the application is torn down without its loop
    };
    const Case cases[] = {{"after the main loop", true}, {"destructor alone", false}};
    for (const Case& c : cases) {
        auto application = startApplication(false);
        ASSERT_TRUE(application->hasStarted()) << c.name;
        ASSERT_NE(XKAudioMgr::instance(), nullptr) << c.name;
        ASSERT_NE(XKAudioMgr::instance()->backend(), nullptr) << c.name;
        if (c.runLoop) {
            pushKey(SDLK_q, KMOD_LCTRL);
            application->run();
            EXPECT_EQ(XKAudioMgr::instance(), nullptr) << c.name;
        }
        application.reset();
        EXPECT_EQ(XKAudioMgr::instance(), nullptr) << c.name;
    }
}

TEST(Application, sessionSignalsEndTheGameNormally)
{
    // The files the quit path writes, aged first so that a rewrite shows.
    const std::string prefs = getSaveGamePath();
    const std::string written[] = {prefs + kAnalyticsStatsFileName, prefs + "settings.dat",
        prefs + kAchievementsFileName};
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (int signal : {SIGTERM, SIGINT}) {
        for (const std::string& path : written) {
            if (std::filesystem::exists(path))
                std::filesystem::last_write_time(path, longAgo);
        }
        const std::string folder = tempFolderWithoutSlash();
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/cache.srz") << "scene";
        ASSERT_TRUE(std::filesystem::exists(folder + "/cache.srz"));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            installCrashHandlers(); // from here on the signal is a quit request
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1)
                _exit(3);
            close(ready[1]);
            _exit(veldruneMain());
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        // Let start-up get on a little so that the quit arrives while the loop runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(kill(child, signal), 0);
        int status = 0;
        ASSERT_TRUE(waitForChild(child, status)) << "the game did not quit on signal " << signal;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << signal;
        EXPECT_FALSE(hasCrashFile()) << signal;
        EXPECT_FALSE(std::filesystem::exists(folder)) << signal;
        for (const std::string& path : written) {
            ASSERT_TRUE(std::filesystem::exists(path)) << path;
            EXPECT_GT(std::filesystem::last_write_time(path), longAgo) << path << " after signal " << signal;
        }
        // The session was ended: its end event waits in the queue for the next run.
        FakeAnalyticsTransport transport;
        const XKAnalytics stored(transport, written[0]);
        const std::vector<XKAnalyticsEvent> queue = stored.copyQueue();
        EXPECT_TRUE(std::any_of(queue.begin(), queue.end(),
            [](const XKAnalyticsEvent& event) { return event.category == "session_end"; }))
            << "signal " << signal;
    }
}

TEST(Application, startUpWithoutVideoEndsWithAnErrorInsteadOfRunning)
{
    std::remove(kErrorLogFileName);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setenv("SDL_VIDEODRIVER", "no-such-video-driver", 1);
        _exit(veldruneMain());
    }
    int status = 0;
    ASSERT_TRUE(waitForChild(child, status)) << "start-up without video did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kExitStartFailed);
    const std::string errors = fixtures::readFile(kErrorLogFileName);
    EXPECT_NE(errors.find("SDL_INIT_VIDEO failure"), std::string::npos) << errors;
    EXPECT_FALSE(hasCrashFile());
}

// [SECTION] The event pump at any frame rate

namespace {

// A menu page that writes down every call the controller makes of it.
class RecordingPage final : public AMenuPage {
public:
    void draw() override {}
    void selectPrevious() override { calls += 'u'; }
    void selectNext() override { calls += 'd'; }
    void pressLeft() override { calls += 'l'; }
    void pressRight() override { calls += 'r'; }
    void activate() override { calls += 'a'; }

    std::string calls;
};

// A synthetic SDL event at a time (SDL ticks, milliseconds).
struct TimedEvent {
    uint32_t ms;
    SDL_Event event;
};

TimedEvent keyEvent(uint32_t ms, SDL_Keycode key, bool down)
{
    TimedEvent timed{ms, {}};
    timed.event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    timed.event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    timed.event.key.keysym.sym = key;
    timed.event.key.timestamp = ms;
    return timed;
}

TimedEvent buttonEvent(uint32_t ms, Uint8 button, bool down)
{
    TimedEvent timed{ms, {}};
    timed.event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    timed.event.cbutton.button = button;
    timed.event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    timed.event.cbutton.timestamp = ms;
    return timed;
}

TimedEvent stickEvent(uint32_t ms, float y)
{
    TimedEvent timed{ms, {}};
    timed.event.type = SDL_CONTROLLERAXISMOTION;
    timed.event.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    timed.event.caxis.value = static_cast<Sint16>(-y * 32767.0f);
    timed.event.caxis.timestamp = ms;
    return timed;
}

// What a player did, in the order of its events: taps shorter than a frame at 5
// frames a second, two taps inside one such frame, holds long and short, the stick,
// the d-pad and the confirm key.
std::vector<TimedEvent> playerPresses()
{
    return {
        keyEvent(100, SDLK_DOWN, true), keyEvent(180, SDLK_DOWN, false),
        keyEvent(410, SDLK_s, true), keyEvent(460, SDLK_s, false),
        keyEvent(520, SDLK_s, true), keyEvent(580, SDLK_s, false),
        keyEvent(1000, SDLK_UP, true), keyEvent(2200, SDLK_UP, false),
        keyEvent(2500, SDLK_RETURN, true), keyEvent(2550, SDLK_RETURN, false),
        keyEvent(3000, SDLK_RIGHT, true), keyEvent(3400, SDLK_RIGHT, false),
        stickEvent(3700, -0.9f), stickEvent(4000, 0.0f),
        buttonEvent(4300, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true),
        buttonEvent(4400, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false),
        keyEvent(4630, SDLK_SPACE, true), keyEvent(4660, SDLK_SPACE, false),
    };
}

// Frames of the rate until 5 s, each as the application runs one: the events since
// the last frame through the event pump as one batch, the digital axes, then the
// updates of the frame's step (below 15 frames a second, one of 1/60 s). Each update
// calls the given function.
void runFrames(XKApplication& application, int framesPerSecond, const std::vector<TimedEvent>& events,
    const std::function<void(float)>& update)
{
    XKInputState& input = *XKInputState::instance();
    XKFrameClock clock = makeFrameClock(60, 0.0);
    size_t next = 0;
    for (int frame = 1; frame <= 5 * framesPerSecond; ++frame) {
        const uint32_t now = static_cast<uint32_t>(frame * 1000 / framesPerSecond);
        input.beginFrameEvents();
        for (; next < events.size() && events[next].ms <= now; ++next)
            application.handleEvent(events[next].event);
        input.endFrameEvents(now);
        input.applyDigitalAxes();
        const XKUpdatePlan plan = planUpdates(advanceFrameClock(clock, now / 1000.0).step);
        for (int i = 0; i < plan.count; ++i)
            update(plan.dt);
    }
}

} // namespace

TEST(EventPump, theSamePressesGiveTheSameMenuMovesAndActionsAtFiveAndSixtyFramesASecond)
{
    XKServiceScope<XKApplication> application; // not started: no window, no engine
    for (int rate : {5, 60}) {
        SCOPED_TRACE(std::to_string(rate) + " frames a second");
        {
            // The in-game menu: every press one move (a held one repeats from 0.5 s on,
            // every 0.19 s), the confirm key one activation.
            FrontEndServices services;
            FakeFrontEndHost host;
            AMenuController menu;
            menu.setHost(&host);
            menu.openGameMenu();
            RecordingPage page;
            menu.setCurrentPage(&page);
            runFrames(*application, rate, playerPresses(), [&](float dt) { menu.update(dt); });
            EXPECT_EQ(page.calls, "ddduuuuuardla");
        }
        {
            // In play the avatar takes each action press once, as its latch is cleared.
            const XKServiceScope<XKInputState> input;
            int actions = 0;
            runFrames(*application, rate, playerPresses(), [&](float) {
                if (input->m_actionPressed) {
                    input->m_actionPressed = false;
                    ++actions;
                }
            });
            EXPECT_EQ(actions, 2);
        }
    }
}
