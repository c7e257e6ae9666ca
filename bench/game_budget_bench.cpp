// The game's budgets in one run of the real game (data set, window, engine, a fresh
// preference folder), driven only by synthetic input:
// - game_budget/startup: the game's start from exec, as a player starts it (the
//   start-up probe, linked as the game is, exec'd in a child process with a fresh
//   preference folder: crash handlers, settings, window, engine start-up, up to the
//   first presented frame of the title sequence; the median of three starts),
//   against the 1 s target, in wall time and in the child's CPU time up to that
//   frame: its main thread's (startup_main_cpu_s) and all its threads'
//   (startup_process_cpu_s). startup_in_process_s is the in-process start of the
//   run that follows (the libraries loaded and the constructors run before it).
// - game_budget/new_game: from the new game's start (the flow leaves the closed
//   title) to the first frame of play in its start room, against the 2 s target;
// - game_budget/room_frame: in the world-select hall, which holds the most objects
//   of the data set's rooms at many seeds (1,841 at seed 77), entered as a world's
//   last sphere takes the avatar there (the flow's scene change into the hall's
//   zone), steady state, the main thread's CPU time of one update plus the frame's
//   render submission (no swap) against the 16.7 ms frame budget (target at most 25 %), and the heap allocations one such
//   frame makes (target 0). The same figures, prefixed visited_room_, for the
//   busiest of the rooms a walk reaches (the start room and the four a walk through
//   their exits reaches): the rooms a new game meets first. Each room is measured
//   once the world manager's loader is idle with the room's neighbours streamed
//   (the flow posts their stream pass a while into play, and the frames that post
//   it or that the loader's work meets allocate), 120 frames later and idle again;
//   loader_busy_frames counts the measured frames the loader was at work before or
//   after all the same (0 expected). The frame's CPU time is also split into the
//   game's own and the GL driver's (room_game_cpu_ms, room_gl_driver_ms): with a
//   software rasteriser the driver draws on the game's thread, and only the game's
//   share is the game's to answer for. hall_is_busiest is 1 when the hall has at
//   least as many objects as every room visited. The label names both rooms and
//   how many rooms were visited.
// Every world of the run starts from one fixed seed, so each run walks the same
// rooms.
#include "bench/gl_driver_time.h"
#include "bench/startup_probe.h"
#include "core/random.h"
#include "streaming/world_manager.h"
#include "tests/app/game_session.h"
#include "tests/support/allocation_tally.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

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
constexpr int kStartupRuns = 3;               // starts from exec; their median is reported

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
    int loaderBusyFrames = 0; // measured frames in which the loader was at work
};

bool isLoaderIdle()
{
    const AWorldManager* world = AWorldManager::instance();
    return world == nullptr || world->isLoaderIdle();
}

// The flow has posted the stream pass of the room's neighbours (a while into play)
// and the loader has finished it.
bool neighboursStreamed(const GameSession& game)
{
    const AGameFlow* flow = game.flow();
    return flow != nullptr && !flow->m_streamPending && isLoaderIdle();
}

RoomFrame measureRoomFrame(GameSession& game)
{
    const auto streamed = [&game] { return neighboursStreamed(game); };
    game.driver().stepUntil(streamed, kLoadFrameLimit);
    game.driver().step(kWarmUpFrames);
    game.driver().stepUntil(streamed, kLoadFrameLimit);
    XKEngine& engine = *XKEngine::instance();
    double update = 0.0;
    double render = 0.0;
    uint64_t allocationsMade = 0;
    double driver = 0.0;
    int loaderBusyFrames = 0;
    for (int frame = 0; frame < kMeasuredFrames; ++frame) {
        const bool idleBefore = isLoaderIdle();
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
        if (!idleBefore || !isLoaderIdle())
            ++loaderBusyFrames;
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
    measured.loaderBusyFrames = loaderBusyFrames;
    return measured;
}

// A room's figures as counters, each name after the prefix (the loader's count
// under its own name).
void reportRoomFrame(benchmark::State& state, const std::string& prefix, const std::string& loaderBusyName,
    const RoomFrame& room)
{
    const double frameCpu = room.updateSeconds + room.renderSeconds;
    state.counters[prefix + "frame_cpu_ms"] = frameCpu * 1000.0;
    state.counters[prefix + "update_ms"] = room.updateSeconds * 1000.0;
    state.counters[prefix + "render_ms"] = room.renderSeconds * 1000.0;
    state.counters[prefix + "gl_driver_ms"] = room.driverSeconds * 1000.0;
    state.counters[prefix + "game_cpu_ms"] = (frameCpu - room.driverSeconds) * 1000.0;
    state.counters[prefix + "game_vs_budget"] = (frameCpu - room.driverSeconds) / kFrameBudgetSeconds;
    state.counters[prefix + "frame_vs_budget"] = frameCpu / kFrameBudgetSeconds;
    state.counters[prefix + "frame_allocs"] = room.allocations;
    state.counters[loaderBusyName] = room.loaderBusyFrames;
    state.counters[prefix + "objects"] = static_cast<double>(room.objects);
}

// The median of kStartupRuns starts from exec, each with a fresh preference folder;
// a run that presented no frame when one did not.
benchservices::StartupRun startupFromExec(const std::filesystem::path& preferences)
{
    const std::filesystem::path probe = benchservices::startupProbePath();
    std::vector<benchservices::StartupRun> runs;
    for (int i = 0; i < kStartupRuns && !probe.empty(); ++i) {
        usePreferenceFolder(preferences);
        runs.push_back(benchservices::runStartupProbe(probe, "game", preferences));
        if (!runs.back().presented)
            return runs.back();
    }
    if (runs.empty())
        return {};
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

void BM_GameBudget(benchmark::State& state)
{
    const std::filesystem::path preferences = std::filesystem::temp_directory_path() / "veldrune-bench-budget";
    const FixedWorldSeed seed;
    for (auto _ : state) {
        const benchservices::StartupRun fromExec = startupFromExec(preferences);
        if (!fromExec.presented) {
            state.SkipWithError(("the start-up probe presented no frame (exit code " +
                std::to_string(fromExec.exitCode) + "; is veldrune_startup_probe built?)").c_str());
            return;
        }
        usePreferenceFolder(preferences);
        GameSessionOptions options;
        options.frameStep = 0.0;      // the measured step, as the game runs
        options.windowWidth = 0;      // the game's own window and quality
        options.graphicsQuality = 0;
        const auto startBegin = std::chrono::steady_clock::now();
        GameSession game(options);
        if (!game.hasStarted() || !game.driver().step()) {
            state.SkipWithError("the game did not start (no display?)");
            return;
        }
        const double startupInProcess = secondsSince(startBegin);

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
        // walks run at eight updates a frame): the busiest of them by object count.
        RoomFrame visited = measureRoomFrame(game);
        for (int room = 1; room < kRoomsVisited; ++room) {
            game.application().setFixedFrameStep(kTitleFrameStep);
            const bool entered = game.leaveRoom(kExitFrameLimit) && game.stepUntilPlaying();
            game.application().setFixedFrameStep(0.0);
            if (!entered)
                break;
            const RoomFrame measured = measureRoomFrame(game);
            if (measured.objects > visited.objects)
                visited = measured;
            ++roomsMeasured;
        }

        // Into the hall as a world's last sphere takes the avatar there: the scene
        // change the sphere begins, without the walk through a whole world.
        AGameFlow* flow = game.flow();
        if (flow == nullptr) {
            state.SkipWithError("no game flow after the walk");
            return;
        }
        game.application().setFixedFrameStep(kTitleFrameStep);
        flow->beginSceneChange(true);
        flow->m_zoneName = kWorldSelectZone;
        flow->m_sceneName = ".start";
        const bool inTheHall = game.driver().stepUntil(
            [&] { return game.zone() == kWorldSelectZone && game.isPlaying(); }, kLoadFrameLimit);
        game.application().setFixedFrameStep(0.0);
        if (!inTheHall) {
            state.SkipWithError("no play in the world-select hall");
            return;
        }
        const RoomFrame hall = measureRoomFrame(game);

        state.counters["startup_s"] = fromExec.seconds;
        state.counters["startup_vs_1s"] = fromExec.seconds / kStartupTargetSeconds;
        state.counters["startup_main_cpu_s"] = fromExec.mainCpuSeconds;
        state.counters["startup_process_cpu_s"] = fromExec.processCpuSeconds;
        state.counters["startup_in_process_s"] = startupInProcess;
        state.counters["new_game_s"] = newGame;
        state.counters["new_game_vs_2s"] = newGame / kNewGameTargetSeconds;
        reportRoomFrame(state, "room_", "loader_busy_frames", hall);
        reportRoomFrame(state, "visited_room_", "visited_room_loader_busy_frames", visited);
        state.counters["rooms_measured"] = roomsMeasured;
        state.counters["hall_is_busiest"] = hall.objects >= visited.objects ? 1.0 : 0.0;
        state.SetLabel("hall: " + hall.scene + "; busiest of " + std::to_string(roomsMeasured) +
            " rooms visited: " + visited.scene);
        game.finish();
    }
    std::error_code ignored;
    std::filesystem::remove_all(preferences, ignored);
}

} // namespace

BENCHMARK(BM_GameBudget)->Name("game_budget/startup_new_game_room_frame")->Iterations(1)->Unit(benchmark::kSecond);
