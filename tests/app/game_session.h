// The real game started in-process for end-to-end runs (tests, soak runs and
// benchmarks): the save-slot manager and the application as the main function
// makes them, a fresh preference folder, frames stepped through the application's
// one-frame call, what a driver reads of the running game (state, zone, scene,
// avatar, the scene's exits) and the ways it walks (over the ground cells, past
// the solid bodies, along the trodden paths, out through an exit), the long frames
// a driver waits in and the folder its screenshots go to. Header only, so that
// benchmarks can use it without the test support library. Main thread only; the
// world manager's loader thread runs behind it.
#pragma once

#include "app/application.h"
#include "app/engine.h"
#include "platform/window.h"
#include "core/paths.h"
#include "core/window_size.h"
#include "gameflow/game_flow.h"
#include "objects/avatar.h"
#include "objects/entrance.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_manager.h"
#include "streaming/world_manager.h"
#include "tests/objects/support/avatar_blockers.h"
#include "tests/support/game_driver.h"

#include <SDL2/SDL.h>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace gamedriver {

constexpr int kLoadFrameLimit = 4000;   // frames a scene change or start-up may take
constexpr int kScreenFrameLimit = 2000; // frames a front-end screen may take
constexpr int kEmergeFrameLimit = 60;   // frames for the avatar to come out of its arrival portal
constexpr uint32_t kWorldSeed = 20261215; // the worlds of the end-to-end runs start from this seed
// Seconds one frame simulates while the driver only waits (on the title, say): the
// game runs the same fixed updates, four times as many per drawn frame, and the
// software renderer draws a quarter of the frames.
constexpr double kWaitingFrameStep = 32.0 / 60.0;
constexpr int kTitleWaitingFrames = 10; // such frames (5.3 s) on the title: a key counts after 3 s

// Points the game's preference folder at a fresh folder (made empty) for the runs
// that follow; the folder names resolved before are forgotten.
inline void usePreferenceFolder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    forgetResolvedFolders();
}

// The game's preference folder as the game resolves it.
inline std::filesystem::path preferenceFolder()
{
    return std::filesystem::path(copySaveGamePath());
}

// How a run is set up. The defaults suit a software renderer: a small window at
// the lowest graphics quality, and frames that each simulate eight fixed 1/60 s
// updates, so that the game's own timings pass in few rendered frames.
struct GameSessionOptions {
    double frameStep = 8.0 / 60.0; // seconds simulated per frame; 0: measured
    int32_t windowWidth = 640;     // pixels; 0 keeps the game's window size
    int32_t windowHeight = 360;
    int32_t graphicsQuality = 1;   // 1..4; 0 keeps the settings' value
};

// One run of the game: made and started by the constructor, shut down by finish()
// or the destructor.
class GameSession {
public:
    explicit GameSession(const GameSessionOptions& options = {})
        : m_driver([this] { return m_application->runFrame(); })
    {
        AGameSettings& settings = ASaveSlotManager::create().settings();
        settings.m_fullscreen = 0;
        if (options.graphicsQuality > 0)
            settings.m_graphicsQuality = options.graphicsQuality;
        // Runs side by side on one display: only one window has the focus, and SDL
        // drops controller events of unfocused windows unless told otherwise.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        m_application = &XKApplication::create();
        if (!m_application->start())
            return;
        m_application->setFixedFrameStep(options.frameStep);
        if (options.windowWidth > 0 && options.windowHeight > 0) {
            m_application->window()->setSize(options.windowWidth, options.windowHeight);
            // The window's resize event reaches the engine with the next frame.
        }
    }
    ~GameSession() { finish(); }
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    // The engine's shut-down as the end of the main loop runs it, then the
    // application and the save slots go (true once done).
    void finish()
    {
        if (m_application == nullptr)
            return;
        m_application->endFrames();
        XKApplication::destroy();
        ASaveSlotManager::destroy();
        m_application = nullptr;
    }

    bool hasStarted() const { return m_application != nullptr && m_application->hasStarted(); }
    XKApplication& application() const { return *m_application; }
    GameDriver& driver() { return m_driver; }

    AGameFlow* flow() const
    {
        const XKEngine* engine = XKEngine::instance();
        return engine != nullptr ? engine->getGameFlow() : nullptr;
    }
    std::string state() const
    {
        const AGameFlow* game = flow();
        return game != nullptr ? game->getStateName() : std::string();
    }
    bool isIn(const char* name) const { return state() == name; }
    std::string zone() const
    {
        const AGameFlow* game = flow();
        return game != nullptr ? game->getCurrentZoneName() : std::string();
    }
    AWorldSegment* segment() const
    {
        const AWorldManager* world = AWorldManager::instance();
        return world != nullptr ? world->getCurrentSegment() : nullptr;
    }
    // The level file of the current scene and its id, "" without one.
    std::string scene() const
    {
        const AWorldSegment* current = segment();
        return current != nullptr ? current->getLevelDefinitionName() + "#" + std::to_string(current->getId())
                                  : std::string();
    }
    AAvatar* avatar() const
    {
        const XKEngine* engine = XKEngine::instance();
        return engine != nullptr ? engine->getAvatar() : nullptr;
    }
    glm::vec2 avatarPosition() const
    {
        const AAvatar* player = avatar();
        return player != nullptr ? glm::vec2(player->m_position) : glm::vec2(0.0f);
    }
    // Play, with the arrival's fade-in over.
    bool isPlaying() const
    {
        const AGameFlow* game = flow();
        return game != nullptr && game->isInState("play") && game->m_stateTime >= 1.0f;
    }

    // The current scene's objects of the class, static list first, in list order.
    template <typename T>
    std::vector<T*> objectsOf() const
    {
        std::vector<T*> found;
        if (const AWorldSegment* current = segment()) {
            for (const AGameObjectList* list : {&current->getStaticObjects(), &current->getDynamicObjects()}) {
                for (AGameObject* object : list->objects()) {
                    if (auto* wanted = dynamic_cast<T*>(object))
                        found.push_back(wanted);
                }
            }
        }
        return found;
    }

    // The current scene's exits.
    std::vector<AEntrance*> exits() const
    {
        std::vector<AEntrance*> found;
        if (const AWorldSegment* current = segment()) {
            for (AGameObject* object : current->getEntrances().objects()) {
                if (auto* entrance = dynamic_cast<AEntrance*>(object))
                    found.push_back(entrance);
            }
        }
        return found;
    }

    // The way to a point over the scene's ground cells (passable edges; where the
    // point cannot be reached, up to the reachable cell nearest to it): the cell
    // centres after the avatar's own, then the point. Empty without a scene.
    std::vector<glm::vec2> wayTo(glm::vec2 target) const
    {
        std::vector<glm::vec2> way;
        AWorldSegment* current = segment();
        if (current == nullptr)
            return way;
        AVoronoiGraph& ground = current->m_voronoiGraph;
        AVoronoiCell* from = ground.findNearestCell(avatarPosition());
        AVoronoiCell* to = ground.findNearestCell(target);
        ACellPath path;
        ground.findPath(from, to, &path);
        if (path.m_cells.empty())
            ground.findPathAllowMarked(from, to, &path, false);
        for (size_t i = 1; i < path.m_cells.size(); ++i)
            way.push_back(path.m_cells[i]->m_centre);
        way.push_back(target);
        return way;
    }
    // The way to a point past the scene's solid bodies: the shortest walk over a grid
    // of kWaySample-unit places where no body that stops the avatar (avatarblockers)
    // comes within the sum of its radius and the avatar's, from the avatar's place
    // to the free place nearest to the point; then the point. The way's points are
    // where the straight line from the point before stops being free. Where no such
    // walk exists (or without a scene), the way over the ground cells (wayTo).
    std::vector<glm::vec2> clearWayTo(glm::vec2 target) const
    {
        constexpr float kWaySample = 16.0f;
        const AWorldSegment* current = segment();
        if (current == nullptr)
            return wayTo(target);
        const glm::vec2 low(current->m_rect.x, current->m_rect.y);
        const int columns = static_cast<int>((current->m_rect.z - current->m_rect.x) / kWaySample);
        const int rows = static_cast<int>((current->m_rect.w - current->m_rect.y) / kWaySample);
        if (columns <= 0 || rows <= 0)
            return wayTo(target);
        auto placeOf = [&](int i) {
            const glm::vec2 cell(static_cast<float>(i % columns) + 0.5f, static_cast<float>(i / columns) + 0.5f);
            return low + kWaySample * cell;
        };
        auto indexOf = [&](glm::vec2 p) {
            const int column = std::clamp(static_cast<int>((p.x - low.x) / kWaySample), 0, columns - 1);
            const int row = std::clamp(static_cast<int>((p.y - low.y) / kWaySample), 0, rows - 1);
            return row * columns + column;
        };
        std::vector<uint8_t> blocked(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);
        for (const AGameObjectList* list : {&current->getStaticObjects(), &current->getDynamicObjects()}) {
            for (const AGameObject* object : list->objects()) {
                if (!avatarblockers::canStopTheAvatar(*object))
                    continue;
                const ACollisionBody& body = object->m_body;
                const float reach = body.radius + kAvatarBodyRadius;
                const int first = indexOf(glm::vec2(body.x, body.y) - glm::vec2(reach));
                const int last = indexOf(glm::vec2(body.x, body.y) + glm::vec2(reach));
                for (int row = first / columns; row <= last / columns; ++row) {
                    for (int column = first % columns; column <= last % columns; ++column) {
                        const int i = row * columns + column;
                        const glm::vec2 p = placeOf(i);
                        if (glm::length(p - glm::vec2(body.x, body.y)) < reach &&
                            avatarblockers::stopsTheAvatarAt(body, current->getGroundHeight(p)))
                            blocked[static_cast<size_t>(i)] = 1;
                    }
                }
            }
        }
        // Breadth first from the avatar's place over the eight neighbours.
        const int from = indexOf(avatarPosition());
        std::vector<int> cameFrom(blocked.size(), -1);
        std::vector<int> open{from};
        cameFrom[static_cast<size_t>(from)] = from;
        int nearest = from;
        for (size_t next = 0; next < open.size(); ++next) {
            const int i = open[next];
            if (glm::length(placeOf(i) - target) < glm::length(placeOf(nearest) - target))
                nearest = i;
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    const int row = i / columns + dr;
                    const int column = i % columns + dc;
                    if ((dr == 0 && dc == 0) || row < 0 || column < 0 || row >= rows || column >= columns)
                        continue;
                    const int j = row * columns + column;
                    if (blocked[static_cast<size_t>(j)] != 0 || cameFrom[static_cast<size_t>(j)] >= 0)
                        continue;
                    cameFrom[static_cast<size_t>(j)] = i;
                    open.push_back(j);
                }
            }
        }
        if (nearest == from && glm::length(placeOf(from) - target) > kWaySample)
            return wayTo(target);
        std::vector<int> places;
        for (int i = nearest; i != from; i = cameFrom[static_cast<size_t>(i)])
            places.push_back(i);
        std::reverse(places.begin(), places.end());
        // The places kept are those the straight line from the last kept one no longer
        // passes free of blocked places.
        auto clearLine = [&](glm::vec2 a, glm::vec2 b) {
            const int steps = static_cast<int>(glm::length(b - a) / (0.5f * kWaySample)) + 1;
            for (int k = 1; k <= steps; ++k) {
                const float share = static_cast<float>(k) / static_cast<float>(steps);
                if (blocked[static_cast<size_t>(indexOf(a + (b - a) * share))] != 0)
                    return false;
            }
            return true;
        };
        std::vector<glm::vec2> way;
        glm::vec2 kept = placeOf(from);
        for (size_t k = 1; k < places.size(); ++k) {
            if (!clearLine(kept, placeOf(places[k]))) {
                kept = placeOf(places[k - 1]);
                way.push_back(kept);
            }
        }
        way.push_back(target);
        return way;
    }
    // The trodden path that ends at the exit, sampled from its start (the room's
    // centre) to the exit; empty where none does.
    std::vector<glm::vec2> pathTo(const AEntrance& exit) const
    {
        constexpr float kCurveStep = 0.25f; // curve parameter between two samples
        constexpr float kSameEnd = 1.0f;    // world units: the path ends at the exit
        std::vector<glm::vec2> points;
        const AWorldSegment* current = segment();
        if (current == nullptr)
            return points;
        for (const std::unique_ptr<APathCurve>& curve : current->getPathCurves()) {
            if (curve->empty() || glm::length(curve->back().pointAt(1.0f) - glm::vec2(exit.m_position)) > kSameEnd)
                continue;
            points.push_back(curve->front().pointAt(0.0f));
            for (const ACubicCurve& piece : *curve) {
                for (float t = kCurveStep; t <= 1.0f + 1e-3f; t += kCurveStep)
                    points.push_back(piece.pointAt(t));
            }
            break;
        }
        return points;
    }
    // The way out through an exit: along its trodden path from the point nearest to
    // the avatar on (over the ground cells where it has none), then on past the exit
    // along its link, far enough to cross its line.
    std::vector<glm::vec2> wayOut(const AEntrance& exit) const
    {
        constexpr float kBeyondExit = 400.0f; // world units past the exit
        std::vector<glm::vec2> way = fromNearest(pathTo(exit));
        if (way.empty())
            way = wayTo(glm::vec2(exit.m_position));
        way.push_back(glm::vec2(exit.m_position) + exit.getFacingDirection() * kBeyondExit);
        return way;
    }
    // Back along the exit's trodden path to the room's centre; empty where it has none.
    std::vector<glm::vec2> wayBack(const AEntrance& exit) const
    {
        std::vector<glm::vec2> way = pathTo(exit);
        std::reverse(way.begin(), way.end());
        return fromNearest(std::move(way));
    }
    // The way from its point nearest to the avatar on.
    std::vector<glm::vec2> fromNearest(std::vector<glm::vec2> way) const
    {
        const glm::vec2 here = avatarPosition();
        const auto nearest = std::min_element(way.begin(), way.end(),
            [&](glm::vec2 a, glm::vec2 b) { return glm::length(a - here) < glm::length(b - here); });
        way.erase(way.begin(), nearest);
        return way;
    }

    // Leaves the room through one of its exits, nearest first; see leaveThrough.
    bool leaveRoom(int frameLimit)
    {
        std::vector<AEntrance*> ways = exits();
        const glm::vec2 at = avatarPosition();
        std::sort(ways.begin(), ways.end(), [&](const AEntrance* a, const AEntrance* b) {
            return glm::length(glm::vec2(a->m_position) - at) < glm::length(glm::vec2(b->m_position) - at);
        });
        return leaveThrough(ways, frameLimit);
    }
    // Tries the exits in turn: along each one's way out (frameLimit frames at most),
    // back to the room's centre when that way is stopped. Once an exit fires (the
    // flow loads the next room), waits for that room. stop() (checked every
    // frame) ends the attempt early, without that wait. True once the scene has
    // changed.
    bool leaveThrough(const std::vector<AEntrance*>& ways, int frameLimit, const GameDriver::Condition& stop = {})
    {
        constexpr float kPathReach = 80.0f; // world units: near enough to a point of a path
        const std::string here = scene();
        auto left = [&] { return scene() != here; };
        // An exit that fired: the flow loads the next room.
        auto exiting = [&] { return isIn("preload") || isIn("load") || isIn("postload"); };
        auto over = [&] { return left() || exiting() || (stop && stop()); };
        for (const AEntrance* exit : ways) {
            walkAlong(wayOut(*exit), over, frameLimit, kPathReach);
            if (over())
                break;
            walkAlong(wayBack(*exit), over, frameLimit, kPathReach);
            if (over())
                break;
        }
        if (!left() && !(stop && stop()) && exiting())
            m_driver.stepUntil(left, kLoadFrameLimit);
        return left();
    }

    // Walks over the ground cells until the avatar stands within reach of the point
    // (frameLimit frames at most); true once it does.
    bool walkNear(glm::vec2 target, float reach, int frameLimit)
    {
        return walkTo(target, [&] { return glm::length(avatarPosition() - target) < reach; }, frameLimit);
    }
    // Walks straight toward the point, without a way over the ground cells, until
    // arrived() holds (frameLimit frames at most).
    bool walkStraight(glm::vec2 target, const GameDriver::Condition& arrived, int frameLimit)
    {
        return m_driver.walkToward(target, [this] { return avatarPosition(); }, arrived, frameLimit,
            [this] { return !isIn("play"); });
    }
    // The action button (Space) pressed for one frame and let go.
    void act() { m_driver.tapKey(SDLK_SPACE, 1); }

    // Walks the way to the target point, waypoint by waypoint, until arrived() holds;
    // frameLimit frames at most for the whole way, not counting the frames outside
    // play (a save in between), when the keys are let go.
    bool walkTo(glm::vec2 target, const GameDriver::Condition& arrived, int frameLimit)
    {
        return walkAlong(wayTo(target), arrived, frameLimit);
    }
    // reach: world units from a waypoint that count as reaching it.
    bool walkAlong(const std::vector<glm::vec2>& way, const GameDriver::Condition& arrived, int frameLimit,
        float reach = 250.0f)
    {
        const int start = m_driver.frames();
        auto position = [this] { return avatarPosition(); };
        for (size_t i = 0; i < way.size(); ++i) {
            const int left = frameLimit - (m_driver.frames() - start);
            if (left <= 0)
                break;
            const glm::vec2 point = way[i];
            const bool last = i + 1 == way.size();
            auto reached = [&] { return arrived() || (!last && glm::length(avatarPosition() - point) < reach); };
            if (!m_driver.walkToward(point, position, reached, left, [this] { return !isIn("play"); }))
                return false;
            if (arrived())
                return true;
        }
        return arrived();
    }

    // Steps until the state is the named one; false at the frame limit.
    bool stepUntilState(const char* name, int frameLimit)
    {
        return m_driver.stepUntil([this, name] { return isIn(name); }, frameLimit);
    }
    bool stepUntilPlaying(int frameLimit = kLoadFrameLimit)
    {
        return m_driver.stepUntil([this] { return isPlaying(); }, frameLimit);
    }

    // The current frame drawn once more (no update runs) and read back.
    Screenshot screenshot() const
    {
        XKEngine* engine = XKEngine::instance();
        if (engine == nullptr)
            return {};
        engine->renderFrame();
        return readBackBuffer(g_windowWidth, g_windowHeight);
    }

private:
    XKApplication* m_application = nullptr;
    GameDriver m_driver;
};

// Long frames (kWaitingFrameStep, or the step given) for as long as it lives, then
// the session's own step.
class WaitingFrames {
public:
    explicit WaitingFrames(GameSession& game, double step = kWaitingFrameStep) : m_game(game)
    {
        m_game.application().setFixedFrameStep(step);
    }
    ~WaitingFrames() { m_game.application().setFixedFrameStep(GameSessionOptions().frameStep); }
    WaitingFrames(const WaitingFrames&) = delete;
    WaitingFrames& operator=(const WaitingFrames&) = delete;

private:
    GameSession& m_game;
};

// Where screenshots are written: $VELDRUNE_SCREENSHOT_DIR, else a "screenshots"
// folder beside the running binary (in the working folder where the binary's path
// cannot be read).
inline std::filesystem::path screenshotFolder()
{
    if (const char* folder = std::getenv("VELDRUNE_SCREENSHOT_DIR"); folder != nullptr && folder[0] != '\0')
        return folder;
    std::error_code error;
    const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() / "screenshots" : binary.parent_path() / "screenshots";
}

} // namespace gamedriver
