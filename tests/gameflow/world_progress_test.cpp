// A world's progress as play makes it: spheres placed from their descriptor, opened
// and updated frame by frame until the real game flow travels; the process's world
// manager gives the spheres their destinations and holds every scene loaded (its
// loader is never asked for work), and the zones report their progress to the
// current save slot as the game's loader attaches them. A world's last sphere counts
// for its zone and finishes the world once; finishing the shipped worlds one after
// another through the hall of the world select opens the hall's spheres in the order
// of their groups; and an arrival in the hall never stands inside a sphere's trigger.
#include "gameflow/game_flow.h"

#include "core/key_value_map.h"
#include "core/service.h"
#include "gameflow/support/analytics_recorder.h"
#include "gameflow/support/flow_shell.h"
#include "gameflow/support/quiet_front_end.h"
#include "gameflow/world_select.h"
#include "objects/action_cmd_registry.h"
#include "objects/avatar.h"
#include "objects/object_desc_manager.h"
#include "objects/quiet_scene_effects.h"
#include "objects/trigger_point.h"
#include "platform/input_state.h"
#include "render/resource_mgr.h"
#include "scenery/sphere3d.h"
#include "segment/camera_controller.h"
#include "segment/support/segment_ground.h"
#include "segment/world_segment.h"
#include "streaming/loader_thread.h"
#include "streaming/save_slot_fixtures.h"
#include "streaming/save_slot_manager.h"
#include "streaming/world_manager.h"
#include "support/image_folder_fixtures.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_grid_node.h"
#include "worldgen/world_map.h"
#include "worldgen/world_types.h"
#include "worldgen/world_zone.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace SphereState;

constexpr float kStep = 1.0f / 60.0f;
constexpr float kGround = 25.0f;
constexpr const char* kHall = "world_select";
constexpr const char* kHallLevel = "data/world/world_select/00_start/select_hall.lvl";
constexpr int kTravelFrames = 1200; // 20 s: an activation takes about 5.3 s, an automatic sphere 11

// A world's place in the table.
using Place = std::pair<int32_t, int32_t>;

// The shipped table's worlds that are finished through a sphere, in the order the
// chain takes them, and the vision of the fourth group.
const std::vector<Place> kWorlds = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}};
const Place kVision = {4, 1};

// The process's world manager, every scene of it already loaded: a load asked for
// is ready at once, and nothing is ever queued for its loader (no streaming, and a
// save succeeds as it is posted). The flow's zone look-ups can be watched.
class PreloadedWorld final : public AGameFlowWorld {
public:
    explicit PreloadedWorld(AWorldManager& manager) : m_manager(manager) {}

    bool isLoaderIdle() const override { return true; }
    bool isAwaitedSceneReady() const override { return awaitedReady; }
    bool isAwaitedSceneFailed() const override { return false; }
    bool isSceneLoaded(const std::string& scene, const std::string& zone) override
    {
        return m_manager.isSceneLoaded(scene, zone);
    }
    AWorldSegment* getCurrentSegment() const override { return m_manager.getCurrentSegment(); }
    AWorldZone* getCurrentZone() const override { return m_manager.getCurrentZone(); }
    AWorldZone* getWorldZone(const std::string& name) override
    {
        if (onZoneLookup)
            onZoneLookup(name);
        return m_manager.getWorldZone(name);
    }
    void clearLoadQueues() override {}
    void loadNextScene(const std::string& scene, const std::string& zone) override
    {
        awaitedReady = m_manager.isSceneLoaded(scene, zone);
    }
    void wakeLoader() override {}
    void postStreamScenes() override {}
    void postSaveGame(bool, uint32_t tag, uint32_t slot, const ASaveSnapshot&) override
    {
        if (AGameFlow* flow = AGameFlow::instance())
            flow->onSaveGameResult(ASaveResult{tag, slot, true});
    }
    void postLoadGame() override {}
    void postSaveSettings(bool) override {}
    void postNewWorld() override {}
    void postPreloadEffects(int32_t) override {}
    void queueResetWorld(bool, const std::string&) override {}
    bool setSceneActive(const std::string& scene, const std::string& zone) override
    {
        awaitedReady = false;
        return m_manager.setSceneActive(scene, zone);
    }
    void setSceneVisited(const std::string& scene, const std::string& zone) override
    {
        m_manager.setSceneVisited(scene, zone);
    }
    bool getSceneByExit(const std::string&, std::string&, std::string&, std::string&) override { return false; }
    void unloadVisionOutro() override {}

    bool awaitedReady = false;
    // Called with the zone's name whenever the flow looks a zone up (it does so
    // when a sphere takes the avatar to another zone).
    std::function<void(const std::string&)> onZoneLookup;

private:
    AWorldManager& m_manager;
};

// The game around the test: services, a fresh save slot 1 with the shipped
// world-select table, the world manager with the hall and the zones of the test, the
// real game flow and the avatar.
class ProgressGame {
public:
    ProgressGame()
    {
        fixtures::defineEngineLayers(*m_resources);
        ASaveSlotEnvironment environment = savefixtures::makeEnvironment(m_folder);
        environment.m_worldListFile.clear(); // the game's own list file
        m_slots.emplace(environment);
        (*m_slots)->loadAllSlots();
        (*m_slots)->selectSlot(1);
        m_avatar.setup();
        m_shell.avatar = &m_avatar;
        m_shell.camera = &m_camera;
        ASceneEffectsHost::install(std::make_unique<QuietSceneEffects>());
        AGameFlow::install(std::make_unique<AGameFlow>(&m_shell, &m_world, std::make_unique<QuietFrontEnd>()));
    }
    ~ProgressGame()
    {
        AGameFlow::destroy();
        // The scenes let go of the avatar before the manager deletes them.
        for (AWorldSegment* scene : m_scenes)
            scene->m_avatar = nullptr;
        m_avatar.m_segment = nullptr;
        m_manager->setCurrentSegment(nullptr);
        m_manager->setCurrentZone(nullptr);
        m_scope.reset();
        ASceneEffectsHost::destroy();
    }
    ProgressGame(const ProgressGame&) = delete;
    ProgressGame& operator=(const ProgressGame&) = delete;

    // A zone with a row of rooms (".start", ".1.0", ...), reporting its progress to
    // the current slot as the game's loader attaches every zone it makes. A world of
    // the data set reads its sphere targets from its own set-up.
    AWorldZone& addZone(const std::string& name, int32_t rooms = 1)
    {
        auto* zone = new AWorldZone();
        zone->setName(name);
        AWorldGenerator& generator = zone->getGenerator();
        if (name != kHall) {
            EXPECT_TRUE(generator.loadWorldSetup()) << name;
        }
        generator.m_width = rooms;
        generator.m_height = 1;
        generator.createGrid();
        generator.clearCellLists();
        for (int32_t x = 0; x < rooms; ++x) {
            AWorldGridNode& node = *generator.getGridNode(x, 0);
            node.m_type = x == 0 ? kNodeStart : kNodeNormal;
            node.m_roomDef.m_exitMask = (x > 0 ? 4 : 0) | (x + 1 < rooms ? 1 : 0);
        }
        generator.m_startCells.push_back({0, 0});
        zone->m_worldMap = zone->m_map.get();
        ALoaderBackend().attachZone(*zone);
        EXPECT_TRUE(m_manager->addWorldZone(zone)) << name;
        return *zone;
    }

    // A flat room of a zone, loaded.
    AWorldSegment& addRoom(const std::string& zone, const std::string& scene)
    {
        auto* room = new AWorldSegment(static_cast<int32_t>(m_manager->getSceneKeys().size()) + 30);
        room->setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
        segmenttest::fillFlatGround(*room, 8, 8, 512.0f, 2, kGround);
        room->setLevelDefinitionName("data/world/" + zone + "/room" + scene + ".lvl");
        room->m_zone = m_manager->getWorldZone(zone);
        m_manager->addLoadedScene(scene, zone, room);
        m_scenes.push_back(room);
        return *room;
    }

    // The hall of the world select as the data set ships it, loaded, with its zone.
    AWorldSegment& addHall()
    {
        AWorldZone& zone = addZone(kHall);
        AWorldSegment* hall = createWorldSegment(".start", kHallLevel, 5, 0, false, 0, &zone);
        EXPECT_NE(hall, nullptr);
        m_manager->addLoadedScene(".start", kHall, hall);
        m_scenes.push_back(hall);
        return *hall;
    }

    // A sphere placed as a level's objects block places it: made from its
    // descriptor, its keys read, added to the room's lists.
    ASphere3d& placeSphere(AWorldSegment& room, glm::vec2 at, const std::string& name, const std::string& keys = "")
    {
        AGameObject* made = m_descriptors->createGameObjectByName("sphere1", at, &room, name);
        EXPECT_NE(made, nullptr);
        XKKeyValueMap args;
        args.loadFromMemory(keys, true, "test");
        made->parseExtraArg(args);
        room.addObject(made, true);
        room.flushObjectQueues();
        return *static_cast<ASphere3d*>(made);
    }

    // The flow arrives in the scene as after a load (in the hall beside the sphere
    // of the world entered last, elsewhere at the scene's start point).
    void arrive(const std::string& zone, const std::string& scene)
    {
        AGameFlow& flow = *AGameFlow::instance();
        flow.m_zoneName = zone;
        flow.m_sceneName = scene;
        flow.m_entryMode = kEntryDefault;
        flow.onSceneLoaded();
        ASSERT_TRUE(flow.isInState("play"));
        ASSERT_EQ(m_manager->getCurrentSegment()->m_avatar, &m_avatar);
    }

    // One frame as the main loop runs it: the flow, then the current scene while the
    // world is active.
    void frame()
    {
        AGameFlow::instance()->update(kStep);
        AWorldSegment* current = m_manager->getCurrentSegment();
        if (m_shell.worldActive && current != nullptr)
            current->update(kStep);
    }
    bool framesUntil(const std::function<bool()>& done, int limit)
    {
        for (int i = 0; i < limit && !done(); ++i)
            frame();
        return done();
    }
    // In play in the start scene of the zone.
    bool playingIn(const std::string& zone) const
    {
        const AWorldSegment* current = m_manager->getCurrentSegment();
        return AGameFlow::instance()->isInState("play") && current != nullptr && current->m_zoneName == zone;
    }

    // The avatar steps into the sphere's trigger and the frames run until the flow
    // has taken it to the zone.
    bool walkIntoAndTravel(const ASphere3d& sphere, const std::string& toZone)
    {
        m_avatar.setPosition(glm::vec3(sphere.m_position.x + 150.0f, sphere.m_position.y, sphere.m_position.z));
        return framesUntil([&] { return playingIn(toZone); }, kTravelFrames);
    }

    ASaveSlot& slot() { return *(*m_slots)->currentSlot(); }
    AWorldManager& manager() { return *m_manager; }

    AnalyticsRecorder m_analytics;
    XKServiceScope<XKResourceMgr> m_resources;
    XKServiceScope<AObjectDescManager> m_descriptors;
    XKServiceScope<XKInputState> m_input;
    XKServiceScope<AActionCmdRegistry> m_actions; // the triggers' "open"
    savefixtures::TempFolder m_folder;
    std::optional<XKServiceScope<ASaveSlotManager>> m_slots;
    AAvatar m_avatar; // outlives the scenes, which let go of it first
    XKCameraController m_camera;
    FlowShell m_shell;
    std::optional<XKServiceScope<AWorldManager>> m_scope{std::in_place};
    AWorldManager* m_manager = &**m_scope;
    PreloadedWorld m_world{*m_manager};
    std::vector<AWorldSegment*> m_scenes; // owned by the manager
};

// The hall's spheres by their world.
std::map<Place, ASphere3d*> spheresOf(const AWorldSegment& hall)
{
    std::map<Place, ASphere3d*> spheres;
    for (ASphere3d* sphere : hall.m_spheres)
        spheres[{sphere->m_clusterIndex, sphere->m_worldIndex}] = sphere;
    return spheres;
}

// The hall's spheres as a text: per world of kWorlds and then the vision, L
// locked, O open, C complete, ? anything else; a space between groups.
std::string hallStates(const AWorldSegment& hall)
{
    const std::map<Place, ASphere3d*> spheres = spheresOf(hall);
    std::string text;
    std::vector<Place> places = kWorlds;
    places.push_back(kVision);
    for (size_t i = 0; i < places.size(); ++i) {
        if (i > 0 && places[i].first != places[i - 1].first)
            text += ' ';
        const auto found = spheres.find(places[i]);
        const int32_t kind = found != spheres.end() ? found->second->m_kind : 0;
        text += kind == kWorldLocked ? 'L' : kind == kWorldOpen ? 'O' : kind == kWorldComplete ? 'C' : '?';
    }
    return text;
}

// Every entry of the table as "name finished/explored", in table order.
std::string progressOf(const AWorldSelect& table)
{
    std::string text;
    for (const AWorldSelectGroup& group : table.m_groups) {
        for (const AWorldSelectState& state : group.m_states)
            text += state.m_name + " " + std::to_string(state.m_finished) + "/" + std::to_string(state.m_explored) + ", ";
    }
    return text + "current " + std::to_string(table.m_currentGroup) + "," + std::to_string(table.m_currentIndex);
}

int count(const std::vector<std::string>& events, const std::string& event)
{
    return static_cast<int>(std::count(events.begin(), events.end(), event));
}

} // namespace

// A sphere tells the flow of its travel while it still activates, so that the flow
// tells a sphere that finishes its way from a used one taken back: a world's last
// sphere, walked into or firing by itself, counts for its zone, finishes the world
// once and is reported as a sphere (not as a small one); a world-select sphere
// travels while it activates and is locked after.
TEST(WorldProgress, aSphereTravelsWhileItActivatesAndItsWorldCounts)
{
    struct Case {
        const char* what;
        bool inHall;            // the hall's sphere of world (1, 1); else the world's own sphere
        const char* keys;       // of the world's own sphere
        int32_t seenByFlow;     // the sphere's state when the flow sends the avatar on
        int32_t after;          // its state once the avatar has arrived
        int32_t spheresCounted; // the zone's sphere count afterwards
        int completes;          // progress reports of world (1, 1)
        const char* event;      // the design event of the travel
    };
    const Case kCases[] = {
        {"a sphere walked into", false, "", kActivating, kUsed, 1, 1, "design:sphere:room.start"},
        {"an automatic sphere", false, "cv_auto=1\n", kActivating, kUsed, 1, 1, "design:sphere:room.start"},
        {"the hall's sphere of the first world", true, "", kWorldActivating, kWorldLocked, 0, 0,
         "design:sphere_ws:1:1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ProgressGame game;
        AWorldSegment& hall = game.addHall();
        const std::string world = game.slot().m_worldSelect.getEntryName(1, 1);
        ASSERT_EQ(world, "world1_1_deer");
        AWorldZone& zone = game.addZone(world);
        ASSERT_EQ(zone.getGenerator().m_sphereZones, std::vector<std::string>{kHall}) << "the world leads to the hall";
        AWorldSegment& room = game.addRoom(world, ".start");
        ASphere3d& own = game.placeSphere(room, {600.0f, 0.0f}, "last_sphere", c.keys);

        const std::string from = c.inHall ? kHall : world;
        const std::string to = c.inHall ? world : kHall;
        ASSERT_NO_FATAL_FAILURE(game.arrive(from, ".start"));
        ASphere3d& sphere = c.inHall ? *spheresOf(hall).at({1, 1}) : own;
        ASSERT_EQ(sphere.m_kind, c.inHall ? kWorldOpen : kIdle);
        ASSERT_EQ(sphere.m_destZone, to) << "the destination the world manager gave it";
        const AWorldGenerator& generator = game.manager().getWorldZone(from)->getGenerator();
        const int32_t counted = generator.m_sphereCount;
        game.m_analytics.take();

        std::vector<int32_t> seen;
        game.m_world.onZoneLookup = [&](const std::string& name) {
            if (name == to)
                seen.push_back(sphere.m_kind);
        };
        const bool travelled = std::string(c.keys).empty()
            ? game.walkIntoAndTravel(sphere, to)
            : game.framesUntil([&] { return game.playingIn(to); }, kTravelFrames);
        ASSERT_TRUE(travelled) << "state " << AGameFlow::instance()->getStateName() << ", sphere " << sphere.m_kind;
        EXPECT_EQ(seen, std::vector<int32_t>{c.seenByFlow});
        EXPECT_EQ(sphere.m_kind, c.after);
        EXPECT_EQ(generator.m_sphereCount - counted, c.spheresCounted);
        const std::vector<std::string> events = game.m_analytics.take();
        EXPECT_EQ(count(events, "progression:Complete:1:" + world), c.completes);
        EXPECT_EQ(game.slot().m_worldSelect.isEntryComplete(1, 1), c.completes > 0);
        EXPECT_EQ(count(events, c.event), 1);
        EXPECT_EQ(count(events, "design:sphere_small:room.start"), 0);
    }
}

// The shipped worlds finished one after another, each through the hall's sphere of
// its place and then its own last sphere, as a player goes: the hall opens a
// group's next world once the one before it is complete, and the fourth group only
// once the third worlds of the first three are. A world left once more through a
// sphere beyond its targets (here one in a room of the first world not seen
// before; the zone logs that it has too few targets for it) is reported once more
// and nothing that was won is taken back.
TEST(WorldProgress, finishingTheWorldsThroughTheirSpheresOpensTheHallInGroupOrder)
{
    ProgressGame game;
    AWorldSegment& hall = game.addHall();
    AWorldSelect& table = game.slot().m_worldSelect;
    std::map<Place, ASphere3d*> lastSpheres;
    for (const Place& place : kWorlds) {
        const std::string name = table.getEntryName(place.first, place.second);
        ASSERT_FALSE(name.empty()) << place.first << "," << place.second;
        game.addZone(name, place == kWorlds.front() ? 2 : 1);
        lastSpheres[place] = &game.placeSphere(game.addRoom(name, ".start"), {600.0f, 0.0f}, "last_sphere");
    }
    const std::string first = table.getEntryName(1, 1);
    ASphere3d& beyond = game.placeSphere(game.addRoom(first, ".1.0"), {-600.0f, 300.0f}, "one_more");

    ASSERT_NO_FATAL_FAILURE(game.arrive(kHall, ".start"));
    EXPECT_EQ(hallStates(hall), "OLL OLL OLL L");
    const char* const kHallAfter[] = {"COL OLL OLL L", "CCO OLL OLL L", "CCC OLL OLL L", "CCC COL OLL L",
        "CCC CCO OLL L", "CCC CCC OLL L", "CCC CCC COL L", "CCC CCC CCO L", "CCC CCC CCC O"};
    for (size_t i = 0; i < kWorlds.size(); ++i) {
        const Place& place = kWorlds[i];
        const std::string name = table.getEntryName(place.first, place.second);
        SCOPED_TRACE(name);
        ASphere3d& door = *spheresOf(hall).at(place);
        ASSERT_EQ(door.m_kind, kWorldOpen);
        ASSERT_TRUE(game.walkIntoAndTravel(door, name)) << "into the world";
        EXPECT_FALSE(table.isEntryComplete(place.first, place.second));
        ASSERT_TRUE(game.walkIntoAndTravel(*lastSpheres.at(place), kHall)) << "back to the hall";
        EXPECT_TRUE(table.isEntryComplete(place.first, place.second));
        EXPECT_EQ(hallStates(hall), kHallAfter[i]);
        const std::vector<std::string> events = game.m_analytics.take();
        EXPECT_EQ(count(events, "progression:Complete:" + std::to_string(place.first) + ":" + name), 1);
    }
    // One of the first world's two rooms was seen when it was finished.
    ASSERT_NE(table.findWorldSelectState(first), nullptr);
    EXPECT_EQ(table.findWorldSelectState(first)->m_explored, 0);

    // Back in the first world (as a game saved in its second room brings the player)
    // and out through the sphere there.
    const AWorldSelect before = table;
    ASSERT_NO_FATAL_FAILURE(game.arrive(first, ".1.0"));
    ASSERT_EQ(beyond.m_destZone, kHall);
    game.m_analytics.take();
    ASSERT_TRUE(game.walkIntoAndTravel(beyond, kHall));
    const std::vector<std::string> events = game.m_analytics.take();
    EXPECT_EQ(count(events, "progression:Complete:1:" + first), 1) << "reported once more";
    EXPECT_EQ(count(events, "design:world_stats:" + first + ":2_2"), 1) << "with both rooms seen now";
    AWorldSelect expected = before;
    expected.findWorldSelectState(first)->m_explored = 1;
    expected.m_currentGroup = 1; // the world entered last
    expected.m_currentIndex = 1;
    EXPECT_EQ(progressOf(table), progressOf(expected)) << "nothing else changes, nothing is taken back";
    EXPECT_EQ(hallStates(hall), "CCC CCC CCC O");
}

// Arriving in the hall from any world, beside that world's sphere, the avatar stands
// clear of every sphere's trigger (the trigger's radius and the avatar's body),
// wherever round the sphere the arrival puts it, whether the spheres are open or
// complete; and nothing fires while it stands there: the player chooses where to go.
TEST(WorldProgress, anArrivalInTheHallStandsClearOfEveryTrigger)
{
    struct Case {
        const char* what;
        std::vector<Place> finished;
        const char* hall;
    };
    const Case kCases[] = {
        {"nothing finished", {}, "OLL OLL OLL L"},
        {"every world finished", kWorlds, "CCC CCC CCC O"},
    };
    constexpr int kArrivalsPerWorld = 4; // each at an angle of its own
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ProgressGame game;
        AWorldSegment& hall = game.addHall();
        AWorldSelect& table = game.slot().m_worldSelect;
        for (const Place& place : c.finished)
            table.reportWorldProgressCounts(table.getEntryName(place.first, place.second), 1, 1, true);
        const std::map<Place, ASphere3d*> spheres = spheresOf(hall);
        std::vector<Place> from = kWorlds;
        from.push_back(kVision);
        for (const Place& place : from) {
            SCOPED_TRACE(table.getEntryName(place.first, place.second));
            for (int arrival = 0; arrival < kArrivalsPerWorld; ++arrival) {
                table.m_currentGroup = place.first;
                table.m_currentIndex = place.second;
                ASSERT_NO_FATAL_FAILURE(game.arrive(kHall, ".start"));
                ASSERT_EQ(hallStates(hall), c.hall);
                const glm::vec2 at(game.m_avatar.m_position);
                const ASphere3d& beside = *spheres.at(place);
                const float reach = ASphere3d::kTriggerRadius + game.m_avatar.m_body.radius;
                const float out = glm::distance(at, glm::vec2(beside.m_position));
                EXPECT_LT(out, ASphere3d::kBlockerRadius) << "beside the sphere";
                for (const auto& [other, sphere] : spheres) {
                    const float apart = glm::distance(glm::vec2(beside.m_position), glm::vec2(sphere->m_position));
                    // Every point of the arrival's circle round the sphere, for any angle.
                    const float nearest = sphere == &beside ? out : apart - out;
                    EXPECT_GT(nearest, reach) << "sphere " << other.first << "," << other.second;
                }
                for (int i = 0; i < 60; ++i)
                    game.frame();
                EXPECT_TRUE(game.playingIn(kHall));
                EXPECT_EQ(hallStates(hall), c.hall) << "no sphere set off";
                for (const auto& [other, sphere] : spheres) {
                    const auto* trigger =
                        dynamic_cast<const ATriggerPoint*>(hall.findObject("trigger_for_" + std::string(sphere->getName())));
                    ASSERT_NE(trigger, nullptr);
                    ASSERT_FALSE(trigger->m_fired) << "sphere " << other.first << "," << other.second;
                }
            }
        }
    }
}
