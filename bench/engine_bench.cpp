// Engine-root benchmarks, under a display (Xvfb without one), each a ratio against
// a baseline of the same run:
// - engine_startup/first_frame: from exec to the first presented frame of the game,
//   as a player starts it: a child process execs the start-up probe (linked as the
//   game is), which runs the game's main function (crash handlers, settings, window,
//   the engine's manager and scene start-up) and the main loop's first update,
//   render and swap; against the probe opening the same kind of window and
//   presenting one cleared frame. startup_cpu_ms is the child's CPU time (all its
//   threads) up to its exit.
// - engine_frame/startup_state and engine_frame/world_view: the main thread's CPU
//   time of one update + renderFrame (+ swap) in the first game state, and in a state
//   that shows the world through the shadow pass and the post chain, against a frame
//   that only clears and swaps.
#include "bench/startup_probe.h"
#include "app/application.h"
#include "app/engine.h"
#include "gameflow/game_flow.h"
#include "platform/window.h"
#include "render/gl_state.h"
#include "render/gl_utils.h"
#include "streaming/save_slot_manager.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr float kStep = 1.0f / 60.0f; // s, one update step

// The in-process games run in the start-up children's folder, so that they write
// their logs and settings nowhere near the user's own.
void enterBenchFolder()
{
    setenv("XDG_DATA_HOME", (benchservices::startupWorkFolder() / "xdg").c_str(), 1);
    fs::current_path(benchservices::startupWorkFolder());
}

// Times exec -> the child's "frame presented" byte, once per iteration.
void runStartup(benchmark::State& state, const char* mode)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display (run under tools/with-display.sh)");
        return;
    }
    const fs::path probe = benchservices::startupProbePath();
    if (probe.empty()) {
        state.SkipWithError("veldrune_startup_probe is not beside the benchmark program");
        return;
    }
    double totalSeconds = 0.0;
    double cpuSeconds = 0.0; // the children's CPU time, all their threads, to their exit
    for (auto _ : state) {
        const benchservices::StartupRun run =
            benchservices::runStartupProbe(probe, mode, benchservices::startupWorkFolder() / "xdg");
        if (!run.presented) {
            state.SkipWithError(("the child presented no frame (exit code " + std::to_string(run.exitCode) + ")").c_str());
            return;
        }
        totalSeconds += run.seconds;
        cpuSeconds += run.cpuSeconds;
    }
    // Wall-clock time is what the player waits; the parent itself only waits.
    state.counters["startup_ms"] = benchmark::Counter(totalSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["startup_cpu_ms"] = benchmark::Counter(cpuSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    if (totalSeconds > 0.0)
        state.counters["items_per_second"] = static_cast<double>(state.iterations()) / totalSeconds;
}

void BM_StartupBaseline(benchmark::State& state)
{
    runStartup(state, "window");
}

void BM_StartupFirstFrame(benchmark::State& state)
{
    runStartup(state, "game");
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
