// The game's budgets in one run of the real game (data set, window, engine, a fresh
// preference folder), driven only by synthetic input:
// - game_budget/startup: the game's start (settings, window, engine start-up) up to
//   its first presented frame, against the 1 s target, in wall time and in the main
//   thread's CPU time (startup_cpu_s; what happens before main, the loading of the
//   program's libraries, is not in it);
// - game_budget/new_game: from the new game's start (the flow leaves the closed
//   title) to the first frame of play in its start room, against the 2 s target;
// - game_budget/room_frame: in the busiest (by object count) of the start room and
//   the rooms a walk through their exits reaches, steady state, the main thread's CPU
//   time of one update plus the frame's render submission (no swap) against the
//   16.7 ms frame budget (target at most 25 %), and the heap allocations one such
//   frame makes (target 0). The label names that room. The frame's CPU time is also
//   split into the game's own and the GL driver's (room_game_cpu_ms,
//   room_gl_driver_ms): with a software rasteriser the driver draws on the game's
//   thread, and only the game's share is the game's to answer for.
// Every world of the run starts from one fixed seed, so each run walks the same
// rooms.
#include "bench/gl_driver_time.h"
#include "core/random.h"
#include "tests/app/game_session.h"
#include "tests/support/allocation_tally.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

using namespace gamedriver;

constexpr double kStartupTargetSeconds = 1.0;
constexpr double kNewGameTargetSeconds = 2.0;
constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
constexpr float kUpdateStep = 1.0f / 60.0f;   // s, one update
constexpr int kWarmUpFrames = 120;            // frames in the room before measuring
constexpr int kMeasuredFrames = 120;
constexpr double kTitleFrameStep = 8.0 / 60.0; // s simulated per frame on the title
constexpr int kTitleFrames = 40;              // 5.3 s of title
constexpr int kRoomsVisited = 5;              // the start room and up to four beyond it
constexpr int kExitFrameLimit = 150;          // frames toward one exit
constexpr uint32_t kWorldSeed = 20261215;     // every world of the run

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double secondsSince(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The run's worlds start from kWorldSeed while it lives.
struct FixedWorldSeed {
    FixedWorldSeed() { fixRandomSeed(kWorldSeed); }
    ~FixedWorldSeed() { releaseRandomSeed(); }
    FixedWorldSeed(const FixedWorldSeed&) = delete;
    FixedWorldSeed& operator=(const FixedWorldSeed&) = delete;
};

// One room's steady frame: update plus render submission on the main thread.
struct RoomFrame {
    std::string scene;
    size_t objects = 0;       // static and dynamic objects of the room
    double updateSeconds = 0.0; // per frame
    double renderSeconds = 0.0; // per frame: the render submission
    double driverSeconds = 0.0; // per frame: the part of update and render inside the GL driver
    double allocations = 0.0; // per frame
};

RoomFrame measureRoomFrame(GameSession& game)
{
    game.driver().step(kWarmUpFrames);
    XKEngine& engine = *XKEngine::instance();
    double update = 0.0;
    double render = 0.0;
    uint64_t allocationsMade = 0;
    double driver = 0.0;
    for (int frame = 0; frame < kMeasuredFrames; ++frame) {
        allocationsMade += allocations::countAllocations([&] {
            const GLDriverTimeScope driverTime;
            const double before = threadCpuSeconds();
            engine.update(kUpdateStep);
            const double updated = threadCpuSeconds();
            engine.renderFrame();
            update += updated - before;
            render += threadCpuSeconds() - updated;
            driver += driverTime.seconds();
        });
        game.driver().step(); // presents, and keeps the game's own loop going
    }
    RoomFrame measured;
    measured.scene = game.scene();
    if (const AWorldSegment* segment = game.segment())
        measured.objects = segment->getStaticObjects().objects().size() + segment->getDynamicObjects().objects().size();
    measured.updateSeconds = update / kMeasuredFrames;
    measured.renderSeconds = render / kMeasuredFrames;
    measured.driverSeconds = driver / kMeasuredFrames;
    measured.allocations = static_cast<double>(allocationsMade) / kMeasuredFrames;
    return measured;
}

void BM_GameBudget(benchmark::State& state)
{
    const std::filesystem::path preferences = std::filesystem::temp_directory_path() / "veldrune-bench-budget";
    const FixedWorldSeed seed;
    for (auto _ : state) {
        usePreferenceFolder(preferences);
        GameSessionOptions options;
        options.frameStep = 0.0;      // the measured step, as the game runs
        options.windowWidth = 0;      // the game's own window and quality
        options.graphicsQuality = 0;
        const auto startBegin = std::chrono::steady_clock::now();
        const double startCpuBegin = threadCpuSeconds();
        GameSession game(options);
        if (!game.hasStarted() || !game.driver().step()) {
            state.SkipWithError("the game did not start (no display?)");
            return;
        }
        const double startup = secondsSince(startBegin);
        const double startupCpu = threadCpuSeconds() - startCpuBegin;

        if (!game.stepUntilState("mainmenu", kScreenFrameLimit)) {
            state.SkipWithError("no title");
            return;
        }
        // The title takes a key once it has shown for 3 s and then fades out: both in
        // game time, which a slow software renderer stretches, so they run at eight
        // updates a frame. The new game starts when the flow leaves the title.
        game.application().setFixedFrameStep(kTitleFrameStep);
        game.driver().step(kTitleFrames);
        game.driver().tapKey(SDLK_RETURN, 1);
        if (!game.driver().stepUntil([&] { return !game.isIn("mainmenu"); }, kScreenFrameLimit)) {
            state.SkipWithError("the title did not close");
            return;
        }
        game.application().setFixedFrameStep(0.0);
        const auto newGameBegin = std::chrono::steady_clock::now();
        if (!game.driver().stepUntil([&] { return game.isIn("play"); }, kLoadFrameLimit)) {
            state.SkipWithError("no play after the title");
            return;
        }
        const double newGame = secondsSince(newGameBegin);
        int roomsMeasured = 1;

        // The start room and the rooms beyond it, out through an exit each time (the
        // walks run at eight updates a frame): the busiest of them by object count is
        // the one judged.
        RoomFrame busiest = measureRoomFrame(game);
        for (int room = 1; room < kRoomsVisited; ++room) {
            game.application().setFixedFrameStep(kTitleFrameStep);
            const bool entered = game.leaveRoom(kExitFrameLimit) && game.stepUntilPlaying();
            game.application().setFixedFrameStep(0.0);
            if (!entered)
                break;
            const RoomFrame measured = measureRoomFrame(game);
            if (measured.objects > busiest.objects)
                busiest = measured;
            ++roomsMeasured;
        }
        const double frameCpu = busiest.updateSeconds + busiest.renderSeconds;
        state.counters["startup_s"] = startup;
        state.counters["startup_vs_1s"] = startup / kStartupTargetSeconds;
        state.counters["startup_cpu_s"] = startupCpu;
        state.counters["startup_cpu_vs_1s"] = startupCpu / kStartupTargetSeconds;
        state.counters["new_game_s"] = newGame;
        state.counters["new_game_vs_2s"] = newGame / kNewGameTargetSeconds;
        state.counters["room_frame_cpu_ms"] = frameCpu * 1000.0;
        state.counters["room_update_ms"] = busiest.updateSeconds * 1000.0;
        state.counters["room_render_ms"] = busiest.renderSeconds * 1000.0;
        state.counters["room_gl_driver_ms"] = busiest.driverSeconds * 1000.0;
        state.counters["room_game_cpu_ms"] = (frameCpu - busiest.driverSeconds) * 1000.0;
        state.counters["room_game_vs_budget"] = (frameCpu - busiest.driverSeconds) / kFrameBudgetSeconds;
        state.counters["room_frame_vs_budget"] = frameCpu / kFrameBudgetSeconds;
        state.counters["room_frame_allocs"] = busiest.allocations;
        state.counters["room_objects"] = static_cast<double>(busiest.objects);
        state.counters["rooms_measured"] = roomsMeasured;
        state.SetLabel(busiest.scene);
        game.finish();
    }
    std::error_code ignored;
    std::filesystem::remove_all(preferences, ignored);
}

} // namespace

BENCHMARK(BM_GameBudget)->Name("game_budget/startup_new_game_room_frame")->Iterations(1)->Unit(benchmark::kSecond);
