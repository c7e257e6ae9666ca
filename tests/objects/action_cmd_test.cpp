// The timed action commands over several frames: spawning in an area (counts from
// density or argument, clamped; spread over two seconds; the same offsets in every
// segment), clearing an area (growing ellipse, first-pass objects spared by "clear"
// only, blocked cells opened), carving a path of cells (waiting for a far
// activator, A* falling back to the greedy walk, objects near the carving told to
// leave), and placing objects along a named path.
#include "objects/action_cmd.h"
#include "objects/action_cmd_clear.h"
#include "objects/action_cmd_clear_path.h"
#include "objects/action_cmd_path_obj.h"
#include "objects/action_cmd_registry.h"
#include "objects/action_cmd_spawn_obj.h"
#include "objects/action_parser.h"

#include "objects/game_object.h"
#include "objects/object_desc_manager.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"
#include "support/logic_scene.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using logictest::Mover;
using logictest::Thing;

constexpr float kStep = 1.0f / 60.0f;
constexpr const char* kDescFolder = "action_cmd_desc/";

// A scene with the registry, a descriptor folder of its own ("thing": a plain
// static object), square cells of 400 units over [-2000, 2000]^2, three named
// areas and a context object at the origin.
struct Scene {
    XKServiceScope<AActionCmdRegistry> registry;
    XKServiceScope<AObjectDescManager> descriptors{kDescFolder};
    std::unique_ptr<AWorldSegment> segment;
    Thing* context = nullptr;

    explicit Scene(int32_t id = 77)
    {
        std::filesystem::create_directories(kDescFolder);
        fixtures::writeText(std::string(kDescFolder) + "thing.ohh",
            "class=ASlopeBlocker\ntype=static\ncoll_type=kStatic\ncoll_radius=10\ncoll_height=10\naabb_radius=10\n");
        segment = std::make_unique<AWorldSegment>(id);
        segment->setRect({-2000.0f, -2000.0f, 2000.0f, 2000.0f});
        logictest::buildLattice(segment->m_voronoiGraph, 2000.0f, 400.0f);
        addArea("ellipse", kAreaEllipse, {400.0f, 400.0f}, {1000.0f, 500.0f});
        addArea("rect", kAreaRect, {-400.0f, 400.0f}, {1000.0f, 500.0f});
        addArea("west", kAreaEllipse, {-1200.0f, 0.0f}, {100.0f, 100.0f});
        addArea("east", kAreaEllipse, {1200.0f, 0.0f}, {100.0f, 100.0f});
        context = new Thing(4099, {0.0f, -1600.0f}, 10.0f);
        context->setName("context");
        segment->addStaticObject(context, true);
        fixtures::clearErrorLog();
    }
    ~Scene()
    {
        segment.reset();
        std::filesystem::remove_all(kDescFolder);
    }

    void addArea(const char* name, int32_t kind, glm::vec2 centre, glm::vec2 half)
    {
        ANamedArea area;
        area.m_kind = kind;
        area.m_centre = centre;
        area.m_halfWidth = half.x;
        area.m_halfHeight = half.y;
        area.m_name = name;
        segment->addNamedArea(area);
    }
    std::unique_ptr<AActionCmd> command(int32_t code, const std::string& args, AGameObject* activator = nullptr)
    {
        return AActionCmdRegistry::createCommand(code, args, context, activator);
    }
    // Updates the command until it finishes (at most `limit` frames); the frames it took.
    static int runToEnd(AActionCmd& command, int limit = 10000)
    {
        int frames = 0;
        while (frames < limit) {
            ++frames;
            if (command.update(kStep))
                break;
        }
        return frames;
    }
    size_t queuedStatics() const { return segment->m_staticAddQueue.size(); }
};

// Frames until a progress that grows by rate x dt each frame (single precision,
// clamped to 1) reaches 1, as the commands count it.
int framesToFull(float rate)
{
    int frames = 0;
    for (float progress = 0.0f; progress < 1.0f; ++frames)
        progress = std::min(progress + rate * kStep, 1.0f);
    return frames;
}

} // namespace

// [SECTION] Spawning in an area

TEST(ActionCmdSpawnObj, countsComeFromTheAreaOrTheArgumentAndAreClamped)
{
    struct Case {
        int32_t code;
        const char* args;
        int32_t count;
        bool logged;
    };
    const Case kCases[] = {
        {kActionSpawnObj, "ellipse,thing", 235, false}, // int(1000 x pi x 500 x 0.00015)
        {kActionSpawnObj, "rect,thing", 235, false},
        {kActionSpawnObj, "ellipse,thing,0.0001", 157, false},
        {kActionSpawnObj, "west,thing,5", 3141, false}, // density clamped to 0.1
        {kActionSpawnObj, "ellipse,thing,0.1", 157079, false}, // as many as the area asks for
        {kActionSpawnObj, "vast,thing,0.1", kSpawnMaxAreaCount, false}, // more than a segment can keep
        {kActionSpawnObj, "ellipse,thing,-1", 0, false},
        {kActionSpawnObj, "ellipse,thing,dense", 0, true},
        {kActionSpawnObj, "nowhere,thing", 0, false},
        {kActionSpawnObjNr, "ellipse,thing", 1, false},
        {kActionSpawnObjNr, "ellipse,thing,0", 1, false},
        {kActionSpawnObjNr, "ellipse,thing,20000", 9000, false},
        {kActionSpawnObjNr, "ellipse,thing,7 trees", 7, false},
        {kActionSpawnObjNr, "ellipse,thing,seven", 1, true},
    };
    Scene scene;
    scene.addArea("vast", kAreaEllipse, {0.0f, 0.0f}, {100000.0f, 100000.0f});
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        std::unique_ptr<AActionCmd> command = scene.command(c.code, c.args);
        EXPECT_EQ(static_cast<AActionCmdSpawnObj&>(*command).getTargetCount(), c.count) << c.args;
        EXPECT_EQ(fixtures::countInErrorLog("is not a number, 0 used"), c.logged ? 1 : 0) << c.args;
    }
}

TEST(ActionCmdSpawnObj, spreadsItsObjectsOverTwoSeconds)
{
    Scene scene;
    std::unique_ptr<AActionCmd> command = scene.command(kActionSpawnObjNr, "ellipse,thing,10");
    for (int frame = 0; frame < 60; ++frame)
        EXPECT_FALSE(command->update(kStep));
    EXPECT_NEAR(static_cast<double>(scene.queuedStatics()), 5.0, 1.0) << "about half of them after one second";
    const int more = Scene::runToEnd(*command);
    EXPECT_EQ(scene.queuedStatics(), 10u);
    EXPECT_EQ(60 + more, framesToFull(kSpawnRate));
    for (AGameObject* object : scene.segment->m_staticAddQueue) {
        const glm::vec2 d = (glm::vec2(object->m_position) - glm::vec2(400.0f, 400.0f)) / glm::vec2(1000.0f, 500.0f);
        EXPECT_LE(glm::dot(d, d), 1.0001f) << "inside the ellipse";
    }

    // A descriptor that cannot be made counts as spawned; a missing area ends at once.
    std::unique_ptr<AActionCmd> missing = scene.command(kActionSpawnObjNr, "ellipse,nothing,4");
    Scene::runToEnd(*missing);
    EXPECT_EQ(static_cast<AActionCmdSpawnObj&>(*missing).getSpawnedCount(), 4);
    EXPECT_EQ(scene.queuedStatics(), 10u);
    std::unique_ptr<AActionCmd> nowhere = scene.command(kActionSpawnObjNr, "nowhere,thing,4");
    EXPECT_TRUE(nowhere->update(kStep));
}

TEST(ActionCmdSpawnObj, placesAtTheSameOffsetsInEverySegment)
{
    std::vector<glm::vec2> offsets[2];
    for (int i = 0; i < 2; ++i) {
        Scene scene(100 + 57 * i);
        scene.addArea("here", kAreaEllipse, {300.0f * static_cast<float>(i), -200.0f}, {600.0f, 300.0f});
        std::unique_ptr<AActionCmd> command = scene.command(kActionSpawnObj, "here,thing");
        Scene::runToEnd(*command);
        for (AGameObject* object : scene.segment->m_staticAddQueue)
            offsets[i].push_back(glm::vec2(object->m_position) - glm::vec2(300.0f * static_cast<float>(i), -200.0f));
    }
    ASSERT_EQ(offsets[0].size(), 84u); // int(600 x pi x 300 x 0.00015)
    ASSERT_EQ(offsets[1].size(), offsets[0].size());
    for (size_t k = 0; k < offsets[0].size(); ++k) {
        EXPECT_NEAR(offsets[0][k].x, offsets[1][k].x, 1e-3f) << k;
        EXPECT_NEAR(offsets[0][k].y, offsets[1][k].y, 1e-3f) << k;
    }
}

// [SECTION] Clearing an area

TEST(ActionCmdClear, growsAnEllipseThatClearsObjectsAndOpensCells)
{
    struct Case {
        const char* label;
        glm::vec2 at;
        bool firstPass;
        int32_t clearedByClear;    // frame of the first message 1, -1: never
        int32_t clearedByClearAll;
    };
    // The "west" area: centre (-1200, 0), half sizes 100. Objects of radius 10.
    const Case kCases[] = {
        {"at the centre", {-1200.0f, 0.0f}, false, 1, 1},
        {"at 100", {-1100.0f, 0.0f}, false, 108, 108}, // 10 + 100 p >= 100: p = 0.9
        {"beyond the area", {-1050.0f, 0.0f}, false, -1, -1},
        {"first pass", {-1200.0f, 0.0f}, true, -1, 1},
    };
    for (int all = 0; all < 2; ++all) {
        Scene scene;
        AVoronoiCell* cell = scene.segment->m_voronoiGraph.findNearestCell({-1200.0f, 0.0f});
        AVoronoiCell* outside = scene.segment->m_voronoiGraph.findNearestCell({-800.0f, 0.0f});
        cell->m_cellFlags |= kCellFlagBlocked | kCellFlagArea | kCellFlagHardBlocked;
        outside->m_cellFlags |= kCellFlagBlocked;
        std::vector<Thing*> things;
        for (const Case& c : kCases) {
            auto* thing = new Thing(150, c.at, 10.0f);
            if (c.firstPass)
                thing->m_flags |= kObjectFlagFirstPass;
            scene.segment->addStaticObject(thing, true);
            things.push_back(thing);
        }
        std::unique_ptr<AActionCmd> command = scene.command(all ? kActionClearAll : kActionClear, "west");
        std::vector<int32_t> firstFrame(things.size(), -1);
        int frames = 0;
        bool finished = false;
        while (!finished && frames < 1000) {
            ++frames;
            finished = command->update(kStep);
            for (size_t i = 0; i < things.size(); ++i) {
                if (firstFrame[i] < 0 && !things[i]->codes.empty())
                    firstFrame[i] = frames;
            }
        }
        EXPECT_EQ(frames, framesToFull(kClearRate)) << "two seconds";
        for (size_t i = 0; i < things.size(); ++i) {
            const Case& c = kCases[i];
            const int32_t expected = all ? c.clearedByClearAll : c.clearedByClear;
            if (expected < 0) {
                EXPECT_EQ(firstFrame[i], -1) << c.label << " all=" << all;
            } else {
                EXPECT_NEAR(firstFrame[i], expected, 1) << c.label << " all=" << all;
            }
            for (int32_t code : things[i]->codes)
                EXPECT_EQ(code, kActionMessageClear);
        }
        EXPECT_EQ(cell->m_cellFlags & (kCellFlagBlocked | kCellFlagArea), 0) << "opened";
        EXPECT_NE(cell->m_cellFlags & kCellFlagHardBlocked, 0) << "an opening leaves the hard flag";
        EXPECT_NE(outside->m_cellFlags & kCellFlagBlocked, 0) << "beyond the ellipse";
    }
    Scene scene;
    std::unique_ptr<AActionCmd> missing = scene.command(kActionClear, "nowhere");
    EXPECT_TRUE(missing->update(kStep));
}

// [SECTION] Carving a path

TEST(ActionCmdClearPath, carvesCellAfterCellAndWaitsForAFarActivator)
{
    Scene scene;
    AVoronoiGraph& graph = scene.segment->m_voronoiGraph;
    // The cells between west (-1200, 0) and east (1200, 0) are blocked.
    std::vector<AVoronoiCell*> row;
    for (float x = -1200.0f; x <= 1200.0f; x += 400.0f) {
        AVoronoiCell* cell = graph.findNearestCell({x, 0.0f});
        cell->m_cellFlags |= kCellFlagBlocked;
        row.push_back(cell);
    }
    for (AVoronoiCell& cell : graph.getCells())
        cell.updateEdgeFlags();
    auto* inTheWay = new Thing(150, {0.0f, 30.0f}, 10.0f);
    scene.segment->addStaticObject(inTheWay, true);

    // An activator far away holds the carving at its first cell.
    Mover far(kTypeIdAvatar, {-1200.0f, 1000.0f});
    std::unique_ptr<AActionCmd> waiting = scene.command(kActionClearPathFind, "west,east", &far);
    const auto& carving = static_cast<AActionCmdClearPath&>(*waiting);
    ASSERT_EQ(carving.getCellPath().m_cells.size(), 7u) << "the greedy walk along the row";
    for (int frame = 0; frame < 120; ++frame)
        EXPECT_FALSE(waiting->update(kStep));
    EXPECT_EQ(carving.getProgress(), 0.0f);
    EXPECT_EQ(carving.getCurrentCell(), row.front());
    EXPECT_TRUE(row.front()->isBlocked());

    // Without an activator it runs through: every cell opens and the object on the
    // way is told to leave by the carving, not by the context.
    std::unique_ptr<AActionCmd> command = scene.command(kActionClearPathFind, "west,east");
    const int frames = Scene::runToEnd(*command);
    EXPECT_LT(frames, 10000);
    for (const AVoronoiCell* cell : row)
        EXPECT_FALSE(cell->isBlocked()) << cell->m_centre.x;
    ASSERT_FALSE(inTheWay->codes.empty());
    EXPECT_EQ(inTheWay->codes.front(), kActionMessageClear);
    EXPECT_NE(inTheWay->senders.front(), nullptr);
    EXPECT_NE(inTheWay->senders.front(), scene.context);
}

TEST(ActionCmdClearPath, oneAreaClearsOnlyItsNearestCell)
{
    Scene scene;
    AVoronoiCell* cell = scene.segment->m_voronoiGraph.findNearestCell({-1200.0f, 0.0f});
    AVoronoiCell* next = scene.segment->m_voronoiGraph.findNearestCell({-800.0f, 0.0f});
    cell->m_cellFlags |= kCellFlagBlocked;
    next->m_cellFlags |= kCellFlagBlocked;
    std::unique_ptr<AActionCmd> command = scene.command(kActionClearPath, "west");
    EXPECT_EQ(static_cast<AActionCmdClearPath&>(*command).getCurve(), nullptr);
    Scene::runToEnd(*command);
    EXPECT_FALSE(cell->isBlocked());
    EXPECT_TRUE(next->isBlocked());

    for (const char* args : {"", "west,east,north", "west,nowhere"}) {
        std::unique_ptr<AActionCmd> idle = scene.command(kActionClearPath, args);
        EXPECT_TRUE(idle->update(kStep)) << args;
    }
}

// [SECTION] Objects along a path

TEST(ActionCmdPathObj, placesObjectsOnEveryPieceHalfASecondEach)
{
    struct Case {
        const char* args;
        size_t placed;
    };
    const Case kCases[] = {
        {"route,thing", 3u * 6u},
        {"route,thing,2", 3u * 2u},
        {"route,thing,0", 0u},
        {"route,thing,500", 3u * 100u},
    };
    for (const Case& c : kCases) {
        Scene scene;
        AVoronoiGraph& graph = scene.segment->m_voronoiGraph;
        std::vector<AVoronoiCell*> nodes = {graph.findNearestCell({-400.0f, -400.0f}),
            graph.findNearestCell({0.0f, -400.0f}), graph.findNearestCell({400.0f, -400.0f})};
        scene.segment->registerNamedPath("route", "a", "b", {-400.0f, -400.0f}, {400.0f, -400.0f}, nodes);
        std::unique_ptr<AActionCmd> command = scene.command(kActionPathObj, c.args);
        const int frames = Scene::runToEnd(*command);
        EXPECT_EQ(scene.queuedStatics(), c.placed) << c.args;
        EXPECT_NEAR(frames, 3 * 31, 3) << "about half a second per piece: " << c.args;
    }
    Scene scene;
    std::unique_ptr<AActionCmd> missing = scene.command(kActionPathObj, "nowhere,thing");
    EXPECT_TRUE(missing->update(kStep));
}

TEST(ActionCmdClearPath, aCarvingThatRunsWhenItsSceneGoesIsDeletedWithIt)
{
    // The segment deletes its objects (the context among them) before its scripts.
    Scene scene;
    scene.segment->addLogicObject(new AActionParser("clear_path(west,east);open(context)", scene.context, nullptr));
    for (int frame = 0; frame < 10; ++frame)
        scene.segment->update(kStep);
    ASSERT_EQ(scene.segment->getLogicObjects().size(), 1u);
    scene.segment.reset();
}
