// The start-up benchmarks' child program: a process started by exec, as a player
// starts the game, that goes as far as its first presented frame, tells the
// benchmark so by writing one byte to the file descriptor it was given, and ends at
// once (the shut-down is not part of a start). Linked as the game is, so that the
// libraries it loads and the constructors that run before main are the game's.
//   veldrune_startup_probe game FD    the game's main function up to the first frame
//                                     of its main loop: crash handlers, save slots
//                                     and settings, window, engine start-up, one
//                                     update, render and swap
//   veldrune_startup_probe window FD  a window of the same kind with one cleared
//                                     frame presented: the least any start pays
// Exit code 0 after the byte was written, 2 when the window or the game could not
// start, 3 when the byte could not be written, 64 on wrong arguments.
#include "app/application.h"
#include "app/engine.h"
#include "platform/crash_handler.h"
#include "platform/input_state.h"
#include "platform/window.h"
#include "render/gl_state.h"
#include "render/gl_utils.h"
#include "streaming/save_slot_manager.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

constexpr float kFirstStep = 1.0f / 60.0f; // s, the first frame's update
constexpr int kExitPresented = 0;
constexpr int kExitNotStarted = 2;
constexpr int kExitNotReported = 3;
constexpr int kExitUsage = 64;

bool presentBareWindow()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("Veldrune", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1440, 900,
        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (window == nullptr || SDL_GL_CreateContext(window) == nullptr)
        return false;
    loadGLFunctions();
    bindDefaultFramebuffer();
    clearColor(kStartFrameColor);
    SDL_GL_SwapWindow(window);
    return true;
}

// As the game's main function starts, in a window (the benchmarks' display may not
// take a full-screen mode); then the main loop's first frame up to its swap.
bool presentFirstGameFrame()
{
    installCrashHandlers();
    installThreadCrashHandlers();
    ASaveSlotManager::create().settings().m_fullscreen = 0;
    XKApplication& application = XKApplication::create();
    if (!application.start())
        return false;
    application.beginFrames();
    application.pollEvents();
    if (XKInputState* input = XKInputState::instance())
        input->applyDigitalAxes();
    XKEngine::instance()->update(kFirstStep);
    XKEngine::instance()->renderFrame();
    application.window()->swap();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return kExitUsage;
    const int reportFd = std::atoi(argv[2]);
    bool presented = false;
    if (std::strcmp(argv[1], "game") == 0)
        presented = presentFirstGameFrame();
    else if (std::strcmp(argv[1], "window") == 0)
        presented = presentBareWindow();
    else
        return kExitUsage;
    if (!presented)
        _exit(kExitNotStarted);
    const char byte = 1;
    _exit(write(reportFd, &byte, 1) == 1 ? kExitPresented : kExitNotReported);
}
