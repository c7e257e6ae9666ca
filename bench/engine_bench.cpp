// Engine-root benchmarks, under a display (Xvfb without one), each a ratio against
// a baseline of the same run:
// - engine_startup: the game's start from exec, as a player starts it for the first
//   time (a fresh preference folder, so desktop fullscreen): a child process execs
//   the start-up probe (linked as the game is), which runs the game's main function
//   (crash handlers, settings, window, the engine's manager and scene start-up) and
//   its main loop up to a presented frame:
//   - first_title_frame: the first frame of the title sequence, the flow's opening
//     state updated and drawn (the fourth frame the window shows, after the three
//     start frames);
//   - title_screen: on through the title sequence (about eight seconds of it) and
//     the main-menu world's load to the first frame of the title screen;
//   against the probe making the game's kind of window and presenting one cleared
//   frame. Per kind, the medians over its starts of the wall time (startup_ms), of
//   the child's main thread's processor time (main_cpu_ms, what the ratio compares)
//   and of all its threads' (process_cpu_ms), each up to that frame; for the first
//   title frame also the main thread's time over a bare window started just before
//   it (over_window_main_cpu_ms), the game's own share.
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

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// One start of the probe in the given mode with a fresh preference folder (a new
// player's: settings by default, no saved game).
benchservices::StartupRun startOnce(const fs::path& probe, const char* mode)
{
    const fs::path preferences = benchservices::startupWorkFolder() / "xdg";
    std::error_code ignored;
    fs::remove_all(preferences, ignored);
    fs::create_directories(preferences, ignored);
    return benchservices::runStartupProbe(probe, mode, preferences);
}

// Times exec -> the child's report, once per iteration. With pairWithWindow each
// iteration also starts the bare window right before the game, and the game's own
// share of the main thread's processor time is the median of the differences of
// those pairs (over_window_main_cpu_ms): what the game adds to any start, measured
// under the same load.
void runStartup(benchmark::State& state, const char* mode, bool pairWithWindow)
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
    std::vector<double> wall;
    std::vector<double> mainCpu;
    std::vector<double> processCpu;
    std::vector<double> overWindow;
    for (auto _ : state) {
        double windowMainCpu = 0.0;
        if (pairWithWindow) {
            state.PauseTiming();
            const benchservices::StartupRun window = startOnce(probe, "window");
            state.ResumeTiming();
            if (!window.presented) {
                state.SkipWithError(("the bare window was not presented (exit code " +
                    std::to_string(window.exitCode) + ")").c_str());
                return;
            }
            windowMainCpu = window.mainCpuSeconds;
        }
        const benchservices::StartupRun run = startOnce(probe, mode);
        if (!run.presented) {
            state.SkipWithError(("the child presented no frame (exit code " + std::to_string(run.exitCode) + ")").c_str());
            return;
        }
        wall.push_back(run.seconds);
        mainCpu.push_back(run.mainCpuSeconds);
        processCpu.push_back(run.processCpuSeconds);
        overWindow.push_back(run.mainCpuSeconds - windowMainCpu);
    }
    // Medians: one slow start on a shared machine says little. The main thread's
    // processor time is what the player's frame waits on and what other work on the
    // machine changes least; wall time is what the player waits.
    const double mainSeconds = medianOf(mainCpu);
    state.counters["startup_ms"] = medianOf(wall) * 1000.0;
    state.counters["main_cpu_ms"] = mainSeconds * 1000.0;
    state.counters["process_cpu_ms"] = medianOf(processCpu) * 1000.0;
    if (pairWithWindow)
        state.counters["over_window_main_cpu_ms"] = medianOf(overWindow) * 1000.0;
    if (mainSeconds > 0.0)
        state.counters["items_per_second"] = 1.0 / mainSeconds;
}

void BM_StartupBaseline(benchmark::State& state)
{
    runStartup(state, "window", false);
}

void BM_StartupFirstFrame(benchmark::State& state)
{
    runStartup(state, "game", true);
}

void BM_StartupTitleScreen(benchmark::State& state)
{
    runStartup(state, "title", false);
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

constexpr int kStartups = 5;      // starts of each quick kind; their medians are reported
constexpr int kTitleStartups = 3; // starts through the title sequence, about ten seconds each
BENCHMARK(BM_StartupBaseline)->Name("engine_startup/baseline")->Unit(benchmark::kMillisecond)->Iterations(kStartups);
BENCHMARK(BM_StartupFirstFrame)
    ->Name("engine_startup/first_title_frame")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kStartups);
BENCHMARK(BM_StartupTitleScreen)
    ->Name("engine_startup/title_screen")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kTitleStartups);
// A fixed number of frames each, so that every benchmark starts the game once.
constexpr int kMeasuredFrames = 300;
BENCHMARK(BM_FrameBaseline)->Name("engine_frame/baseline")->Unit(benchmark::kMicrosecond)->Iterations(kMeasuredFrames);
BENCHMARK(BM_FrameStartupState)
    ->Name("engine_frame/startup_state")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kMeasuredFrames);
BENCHMARK(BM_FrameWorldView)->Name("engine_frame/world_view")->Unit(benchmark::kMicrosecond)->Iterations(kMeasuredFrames);
