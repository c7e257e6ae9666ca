// Engine-root benchmarks, under a display (Xvfb without one), each a ratio against
// a baseline of the same run:
// - engine_startup/first_frame: from process start to the first presented frame of
//   the game (a forked child runs the game's start: settings, window, the engine's
//   manager and scene start-up, one update and frame, the swap) against a child that
//   opens the same kind of window and presents one cleared frame; startup_cpu_ms is
//   the child's CPU time (all its threads) up to its exit.
// - engine_frame/startup_state and engine_frame/world_view: the main thread's CPU
//   time of one update + renderFrame (+ swap) in the first game state, and in a state
//   that shows the world through the shadow pass and the post chain, against a frame
//   that only clears and swaps.
#include "app/application.h"
#include "app/engine.h"
#include "gameflow/game_flow.h"
#include "platform/window.h"
#include "render/gl_state.h"
#include "render/gl_utils.h"
#include "streaming/save_slot_manager.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr float kStep = 1.0f / 60.0f; // s, one update step

// A private working folder (with the data set and its sounds linked) and preference
// folder, so the children write their logs and settings nowhere near the user's own.
const fs::path& benchFolder()
{
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / "veldrune-bench-engine";
        fs::create_directories(path / "xdg");
        for (const char* name : {"data", "data_audio"}) {
            std::error_code error;
            const fs::path data = fs::canonical(name, error);
            if (!error && !fs::exists(path / name))
                fs::create_directory_symlink(data, path / name, error);
        }
        return path;
    }();
    return folder;
}

void enterBenchFolder()
{
    setenv("XDG_DATA_HOME", (benchFolder() / "xdg").c_str(), 1);
    fs::current_path(benchFolder());
}

// The child's part of a start-up run: a window with one presented frame.
void presentBareWindow()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        _exit(2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("Veldrune", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1440, 900,
        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (window == nullptr || SDL_GL_CreateContext(window) == nullptr)
        _exit(2);
    loadGLFunctions();
    bindDefaultFramebuffer();
    clearColor(kStartFrameColor);
    SDL_GL_SwapWindow(window);
}

void presentFirstGameFrame()
{
    ASaveSlotManager::create().settings().m_fullscreen = 0;
    XKApplication& application = XKApplication::create();
    if (!application.start())
        _exit(2);
    XKEngine::instance()->update(kStep);
    XKEngine::instance()->renderFrame();
    application.window()->swap();
}

// Times fork -> the child's "frame presented" byte, once per iteration.
void runStartup(benchmark::State& state, void (*present)())
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display (run under tools/with-display.sh)");
        return;
    }
    double totalSeconds = 0.0;
    double cpuSeconds = 0.0; // the children's CPU time, all their threads, to their exit
    for (auto _ : state) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            enterBenchFolder();
            present();
            const char byte = 1;
            _exit(write(pipeEnds[1], &byte, 1) == 1 ? 0 : 3);
        }
        close(pipeEnds[1]);
        char byte = 0;
        const bool presented = read(pipeEnds[0], &byte, 1) == 1;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        close(pipeEnds[0]);
        rusage usage{};
        wait4(child, nullptr, 0, &usage);
        cpuSeconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        if (!presented) {
            state.SkipWithError("the child presented no frame");
            return;
        }
        totalSeconds += seconds;
    }
    // Wall-clock time is what the player waits; the parent itself only waits.
    state.counters["startup_ms"] = benchmark::Counter(totalSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["startup_cpu_ms"] = benchmark::Counter(cpuSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    if (totalSeconds > 0.0)
        state.counters["items_per_second"] = static_cast<double>(state.iterations()) / totalSeconds;
}

void BM_StartupBaseline(benchmark::State& state)
{
    runStartup(state, presentBareWindow);
}

void BM_StartupFirstFrame(benchmark::State& state)
{
    runStartup(state, presentFirstGameFrame);
}

// The in-process game of one frame benchmark: started when it begins and shut down
// (engine, application, save-slot service) when it ends, so that the benchmarks
// after it can make the process-wide services again.
class BenchGame {
public:
    BenchGame()
    {
        enterBenchFolder();
        ASaveSlotManager::create().settings().m_fullscreen = 0;
        m_application = &XKApplication::create();
        m_application->start();
    }
    ~BenchGame()
    {
        m_application->endFrames();
        XKApplication::destroy();
        ASaveSlotManager::destroy();
    }
    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;

    XKApplication* started() const { return m_application->hasStarted() ? m_application : nullptr; }

private:
    XKApplication* m_application = nullptr;
};

// Items per second are counted against the main thread's CPU time: what one
// update and frame cost the game's own thread, whatever the GPU takes.
void runFrames(benchmark::State& state, const char* gameState, bool engineFrame)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display (run under tools/with-display.sh)");
        return;
    }
    const BenchGame game;
    XKApplication* application = game.started();
    if (application == nullptr) {
        state.SkipWithError("the game did not start");
        return;
    }
    XKEngine::instance()->m_gameFlow->enterState(gameState);
    for (auto _ : state) {
        if (engineFrame) {
            XKEngine::instance()->update(kStep);
            XKEngine::instance()->renderFrame();
        } else {
            bindDefaultFramebuffer();
            clearColor(kStartFrameColor);
        }
        application->window()->swap();
    }
    XKEngine::instance()->m_gameFlow->enterState(kFirstGameState);
    state.SetItemsProcessed(state.iterations());
}

void BM_FrameBaseline(benchmark::State& state)
{
    runFrames(state, kFirstGameState, false);
}

void BM_FrameStartupState(benchmark::State& state)
{
    runFrames(state, kFirstGameState, true);
}

void BM_FrameWorldView(benchmark::State& state)
{
    runFrames(state, "play", true);
}

} // namespace

BENCHMARK(BM_StartupBaseline)->Name("engine_startup/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupFirstFrame)->Name("engine_startup/first_frame")->Unit(benchmark::kMillisecond);
// A fixed number of frames each, so that every benchmark starts the game once.
constexpr int kMeasuredFrames = 300;
BENCHMARK(BM_FrameBaseline)->Name("engine_frame/baseline")->Unit(benchmark::kMicrosecond)->Iterations(kMeasuredFrames);
BENCHMARK(BM_FrameStartupState)
    ->Name("engine_frame/startup_state")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kMeasuredFrames);
BENCHMARK(BM_FrameWorldView)->Name("engine_frame/world_view")->Unit(benchmark::kMicrosecond)->Iterations(kMeasuredFrames);
