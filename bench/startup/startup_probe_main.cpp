// The start-up benchmarks' child program: a process started by exec, as a player
// starts the game, that goes as far as a chosen presented frame, tells the benchmark
// so by writing a StartupProbeReport (bench/startup_probe.h) to the file descriptor
// it was given, and ends at once (the shut-down is not part of a start). Linked as
// the game is, so that the libraries it loads and the constructors that run before
// main are the game's.
//   veldrune_startup_probe game FD    the game's main function (crash handlers, save
//                                     slots and the settings of the preference folder,
//                                     so desktop fullscreen for a new player, window,
//                                     engine start-up) and its main loop up to the
//                                     first presented frame of the title sequence:
//                                     the flow in its opening state, updated and drawn
//   veldrune_startup_probe title FD   the same, on through the title sequence and the
//                                     main-menu world's load, up to the first presented
//                                     frame of the title screen over that world
//   veldrune_startup_probe window FD  the game's kind of window (SDL, desktop
//                                     fullscreen, GL 3.3 core context, entry points)
//                                     with one cleared frame presented: the least any
//                                     start pays
// Exit code 0 after the report was written, 2 when the window or the game could not
// start or never reached the frame, 3 when the report could not be written, 64 on
// wrong arguments.
#include "bench/startup_probe.h"

#include "app/application.h"
#include "app/engine.h"
#include "gameflow/game_flow.h"
#include "platform/crash_handler.h"
#include "platform/window.h"
#include "render/gl_state.h"
#include "render/gl_utils.h"
#include "streaming/save_slot_manager.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace {

constexpr int kExitPresented = 0;
constexpr int kExitNotStarted = 2;
constexpr int kExitNotReported = 3;
constexpr int kExitUsage = 64;
constexpr int kTitleFrameLimit = 20000; // frames: the title sequence and the world's load take far fewer
constexpr const char* kOpeningState = "intro";  // the flow's state from its start: the title sequence
constexpr const char* kTitleState = "mainmenu"; // the title screen over the main-menu world

double clockSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool presentBareWindow()
{
    XKWindow* window = new XKWindow(); // left to the process's end, as the game's is
    if (!window->initSdl() || !window->create(true))
        return false;
    loadGLFunctions();
    bindDefaultFramebuffer();
    clearColor(kStartFrameColor);
    window->swap();
    return true;
}

// The game's main function as far as the given state's first presented frame: the
// flow is in that state after the frame, so the frame's update and render ran in it.
bool presentGameFrameIn(const char* state, int frameLimit)
{
    installCrashHandlers();
    installThreadCrashHandlers();
    ASaveSlotManager::create();
    XKApplication& application = XKApplication::create();
    if (!application.start())
        return false;
    for (int frame = 0; frame < frameLimit; ++frame) {
        if (!application.runFrame())
            return false;
        const XKEngine* engine = XKEngine::instance();
        const AGameFlow* flow = engine != nullptr ? engine->getGameFlow() : nullptr;
        if (flow != nullptr && flow->isInState(state))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return kExitUsage;
    const int reportFd = std::atoi(argv[2]);
    bool presented = false;
    if (std::strcmp(argv[1], "game") == 0)
        presented = presentGameFrameIn(kOpeningState, 1);
    else if (std::strcmp(argv[1], "title") == 0)
        presented = presentGameFrameIn(kTitleState, kTitleFrameLimit);
    else if (std::strcmp(argv[1], "window") == 0)
        presented = presentBareWindow();
    else
        return kExitUsage;
    if (!presented)
        _exit(kExitNotStarted);
    benchservices::StartupProbeReport report;
    report.mainThreadCpuSeconds = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
    report.processCpuSeconds = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const ssize_t written = write(reportFd, &report, sizeof(report));
    _exit(written == static_cast<ssize_t>(sizeof(report)) ? kExitPresented : kExitNotReported);
}
