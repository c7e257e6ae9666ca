// The world manager: the per-frame update of the current scene and its map, the
// loader thread's load-during-intro command, the scene names it gives the
// reference counts' error lines, the spheres' targets and ways back, the
// sub-entrances linked again on entering their scene, and the world dump.
#include "streaming/world_manager.h"

#include "core/clock.h"
#include "core/key_value_map.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/ref_counted.h"
#include "objects/object_desc_manager.h"
#include "render/resource_mgr.h"
#include "scenery/sphere3d.h"
#include "scenery/sub_entrance.h"
#include "segment/support/segment_ground.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_manager.h"
#include "streaming/support/loader_fixture.h"
#include "support/test_files.h"
#include "tests/streaming/save_slot_fixtures.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_grid_node.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"
#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace {

bool waitUntil(const std::function<bool()>& condition)
{
    for (int tries = 0; tries < 500; ++tries) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

} // namespace

TEST(WorldManager, updatesTheMapOnlyWithZoneMapAndScene)
{
    struct Case {
        const char* label;
        bool zone, map, segment;
        bool mapUpdated;
    };
    const Case kCases[] = {
        {"everything", true, true, true, true},
        {"no scene", true, true, false, false},
        {"zone without a map", true, false, true, false},
        {"no zone", false, false, true, false},
    };
    for (const Case& c : kCases) {
        for (const bool mapShown : {false, true}) {
            const XKServiceScope<AWorldManager> manager;
            AWorldSegment segment(3);
            AWorldMap map;
            AWorldZone zone;
            zone.m_worldMap = c.map ? &map : nullptr;
            manager->setCurrentZone(c.zone ? &zone : nullptr);
            manager->setCurrentSegment(c.segment ? &segment : nullptr);
            map.m_openTime = 2.0f; // a closed map's update resets this, an open one's adds dt
            manager->update(0.5f, mapShown);
            const float expected = !c.mapUpdated ? 2.0f : mapShown ? 2.5f : 0.0f;
            EXPECT_EQ(map.m_openTime, expected) << c.label << " shown " << mapShown;
        }
    }
}

TEST(WorldManager, loaderRunsLoadDuringIntroOncePerCommand)
{
    const XKServiceScope<AWorldManager> scope;
    AWorldManager& manager = *scope;
    EXPECT_EQ(AWorldManager::instance(), &manager);
    EXPECT_TRUE(manager.isLoaderIdle());
    manager.postLoadDuringIntro();
    ASSERT_TRUE(waitUntil([&] { return manager.getLoadDuringIntroRuns() == 1 && manager.isLoaderIdle(); }));
    manager.postLoadDuringIntro();
    manager.postLoadDuringIntro();
    ASSERT_TRUE(waitUntil([&] { return manager.getLoadDuringIntroRuns() == 3 && manager.isLoaderIdle(); }));
}

TEST(WorldManager, destroyingStopsTheLoaderEvenWithCommandsQueued)
{
    for (int round = 0; round < 20; ++round) {
        const XKServiceScope<AWorldManager> manager;
        manager->postLoadDuringIntro();
        manager->postLoadDuringIntro();
    }
    EXPECT_EQ(AWorldManager::instance(), nullptr);
}

TEST(WorldManager, namesTheCurrentSceneInReleaseErrors)
{
    struct Case { bool haveSegment; const char* level; const char* zone; const char* expected; };
    const Case kCases[] = {
        {true, "data/world/levels/forest_03.lvl", "forest",
         "Release on an object that has retainCount==0 already. data/world/levels/forest_03.lvl forest\n"},
        {true, "", "", "Release on an object that has retainCount==0 already.  \n"},
        {false, "x", "y", "Release on an object that has retainCount==0 already.  \n"},
    };
    const auto releaseAtZero = [] {
        std::remove(kErrorLogFileName);
        testing::internal::CaptureStdout();
        XKRefCounted object;
        EXPECT_TRUE(object.release());
        testing::internal::GetCapturedStdout();
        const std::string text = fixtures::errorLog();
        const size_t at = text.find("] Error: ");
        return at == std::string::npos ? std::string() : text.substr(at + 9);
    };
    for (const Case& c : kCases) {
        {
            const XKServiceScope<AWorldManager> manager;
            AWorldSegment segment(7);
            segment.setLevelDefinitionName(c.level);
            segment.setWorldZoneName(c.zone);
            if (c.haveSegment)
                manager->setCurrentSegment(&segment);
            EXPECT_EQ(releaseAtZero(), c.expected) << c.level;
        }
        // Without a world manager the line names nothing.
        EXPECT_EQ(releaseAtZero(), "Release on an object that has retainCount==0 already.  \n");
    }
}

namespace {

constexpr float kRing = 220.0f;

// The services that make spheres from the data set's descriptors, and a manager
// whose zone "z" holds a start scene and a second scene, the second current.
struct SphereWorld {
    SphereWorld()
    {
        fixtures::defineEngineLayers(*resources);
        m->queueLoadWorldZone("z");
        m->wakeLoader();
        EXPECT_TRUE(m.settle());
        start = addScene(".start");
        start->addSpawnPointKind1({300.0f, -200.0f});
        room = addScene(".1.0");
        m->setSceneActive(".1.0", "z");
    }
    ~SphereWorld() { m.manager.reset(); } // the scenes go before the services

    AWorldSegment* addScene(const std::string& name)
    {
        auto* segment = new AWorldSegment(name == ".start" ? 100 : 101);
        segment->setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
        segmenttest::fillFlatGround(*segment, 8, 8, 512.0f, 2, 25.0f);
        m->addLoadedScene(name, "z", segment);
        return segment;
    }
    ASphere3d* makeSphere(AWorldSegment& segment, glm::vec2 at, const std::string& name = "")
    {
        AGameObject* made = registry->createGameObjectByName("sphere1", at, &segment, name);
        EXPECT_NE(made, nullptr);
        if (made == nullptr)
            return nullptr;
        made->parseExtraArg(XKKeyValueMap()); // as the placement does: joins the scene's spheres
        segment.addObject(made, true);
        return static_cast<ASphere3d*>(made);
    }
    AWorldGenerator& generator() { return m->getWorldZone("z")->getGenerator(); }

    XKServiceScope<XKResourceMgr> resources;
    XKServiceScope<AObjectDescManager> registry;
    loaderfix::Manager m;
    AWorldSegment* start = nullptr;
    AWorldSegment* room = nullptr;
};

} // namespace

TEST(WorldManagerSpheres, aUsedSpherePutsItsWayBackOnTheRingOfTheStartScene)
{
    struct Case {
        const char* what;
        size_t targets;    // configured sphere targets of the zone
        int32_t already;   // spheres standing in the start scene before
        float angle;       // radians of the new way back
    };
    const float pi = 3.14159265f;
    const Case kCases[] = {
        {"first of four", 4, 0, pi / 4.0f},
        {"second of four", 4, 1, pi / 2.0f + pi / 4.0f},
        {"third of three", 3, 2, 2.0f * 2.0f * pi / 3.0f + pi / 4.0f},
        {"no targets: the first slot", 0, 2, pi / 4.0f},
    };
    for (const Case& c : kCases) {
        SphereWorld world;
        world.generator().m_sphereZones.assign(c.targets, "elsewhere");
        for (int32_t i = 0; i < c.already; ++i)
            world.makeSphere(*world.start, {-1500.0f + 100.0f * static_cast<float>(i), 1500.0f});
        ASSERT_EQ(world.start->m_spheres.size(), static_cast<size_t>(c.already)) << c.what;
        ASphere3d* used = world.makeSphere(*world.room, {0.0f, 0.0f}, "portal_a");
        ASSERT_NE(used, nullptr);
        used->m_kind = SphereState::kUsed;

        ASSERT_TRUE(world.m->placeReturnSphere(used)) << c.what;
        ASSERT_EQ(world.start->m_spheres.size(), static_cast<size_t>(c.already + 1)) << c.what;
        ASphere3d* wayBack = world.start->m_spheres.back();
        const glm::vec3 at = wayBack->getPosition();
        EXPECT_NEAR(at.x, 300.0f + kRing * std::cos(c.angle), 0.01f) << c.what;
        EXPECT_NEAR(at.y, -200.0f + kRing * std::sin(c.angle), 0.01f) << c.what;
        EXPECT_TRUE(std::isfinite(at.z)) << c.what;
        EXPECT_EQ(wayBack->m_kind, SphereState::kUsed);
        EXPECT_TRUE(wayBack->m_isReturn);
        EXPECT_EQ(wayBack->m_destScene, ".1.0");
        EXPECT_EQ(wayBack->m_destZone, "z");
        EXPECT_EQ(wayBack->m_linkedSphere, "portal_a");
        EXPECT_EQ(used->m_linkedSphere, wayBack->getName());
        EXPECT_TRUE(used->m_returnPlaced);
        EXPECT_TRUE(world.start->m_avatarPlaced) << "the start scene is written to its cache when unloaded";
    }
}

TEST(WorldManagerSpheres, noWayBackIsPlacedWithoutItsStartSceneOrForAnUnusedSphere)
{
    SphereWorld world;
    world.generator().m_sphereZones.assign(2, "elsewhere");
    ASphere3d* sphere = world.makeSphere(*world.room, {0.0f, 0.0f}, "portal_b");
    ASSERT_NE(sphere, nullptr);
    EXPECT_FALSE(world.m->placeReturnSphere(sphere)) << "an idle sphere";
    sphere->m_kind = SphereState::kUsed;
    sphere->m_returnPlaced = false;
    // The start scene unloaded (its entry stays): nothing, and the sphere tries later.
    std::unique_ptr<AWorldSegment> kept = std::move(world.m->findLoadedScene(".start", "z")->segment);
    EXPECT_FALSE(world.m->placeReturnSphere(sphere));
    EXPECT_FALSE(sphere->m_returnPlaced);
    EXPECT_TRUE(kept->m_spheres.empty());
    world.m->findLoadedScene(".start", "z")->segment = std::move(kept);
    EXPECT_TRUE(world.m->placeReturnSphere(sphere));
    EXPECT_FALSE(world.m->placeReturnSphere(nullptr));
}

TEST(WorldManagerSpheres, worldSelectSpheresLeadToTheStartOfTheirSlotsWorld)
{
    savefixtures::TempFolder folder;
    const XKServiceScope<ASaveSlotManager> slots(savefixtures::makeEnvironment(folder)); // meadow (1, 1), forest (2, 1)
    slots->loadAllSlots();
    SphereWorld world;
    struct Case {
        int32_t kind, group, index;
        const char* scene;
        const char* zone;
    };
    const Case kCases[] = {
        {SphereState::kWorldOpen, 2, 1, ".start", "forest"},
        {SphereState::kWorldLocked, 1, 1, ".start", "meadow"},
        {SphereState::kWorldComplete, 1, 1, ".start", "meadow"},
        {SphereState::kWorldOpen, 3, 1, "old", "kept"}, // no entry: unchanged
    };
    for (const Case& c : kCases) {
        ASphere3d* sphere = world.makeSphere(*world.room, {0.0f, 0.0f});
        ASSERT_NE(sphere, nullptr);
        sphere->m_kind = c.kind;
        sphere->m_clusterIndex = c.group;
        sphere->m_worldIndex = c.index;
        sphere->m_destScene = "old";
        sphere->m_destZone = "kept";
        world.m->resolveSphereTarget(*sphere);
        EXPECT_EQ(sphere->m_destScene, c.scene) << c.kind << " " << c.group;
        EXPECT_EQ(sphere->m_destZone, c.zone) << c.kind << " " << c.group;
    }
    // A used sphere that is not a way back leads to the start of its own zone.
    ASphere3d* used = world.makeSphere(*world.room, {500.0f, 0.0f});
    used->m_kind = SphereState::kUsed;
    world.m->resolveSphereTarget(*used);
    EXPECT_EQ(used->m_destScene, ".start");
    EXPECT_EQ(used->m_destZone, "z");
}

namespace {

// Solved scenes by the base names of their level files.
struct SolvedByName : ASolvedSceneQuery {
    bool isSceneSolved(const std::string& levelPath) const override
    {
        return hasSolvedScene(getFileBaseName(levelPath));
    }
    bool hasSolvedScene(const std::string& name) const override { return names.count(name) != 0; }
    std::set<std::string> names;
};

ASubEntrance* makeSubEntrance(AObjectDescManager& registry, AWorldSegment& segment, const std::string& kind)
{
    AGameObject* made = registry.createGameObjectByName("subentrance1", {0.0f, 0.0f}, &segment, "");
    EXPECT_NE(made, nullptr);
    if (made == nullptr)
        return nullptr;
    XKKeyValueMap keys;
    keys.setValue("se_dest", kind);
    keys.setValue("se_free", "1");
    made->parseExtraArg(keys); // as the placement does: linked while its scene is current
    segment.addObject(made, true);
    return static_cast<ASubEntrance*>(made);
}

// The sphere world with its manager made the process's world manager, as the game
// has it: placed objects then link themselves through it.
struct InstalledWorld {
    InstalledWorld() { AWorldManager::install(std::move(world.m.manager)); }
    ~InstalledWorld() { AWorldManager::destroy(); } // the scenes go before the services
    InstalledWorld(const InstalledWorld&) = delete;
    InstalledWorld& operator=(const InstalledWorld&) = delete;

    AWorldGenerator& generator() { return AWorldManager::instance()->getWorldZone("z")->getGenerator(); }

    SphereWorld world;
};

} // namespace

// A sub-entrance that already has its destination (linked before, or restored from
// its scene's cache) is linked again whenever the avatar enters its scene: the room
// behind it turns with the room that holds it, and a secret room solved since gives
// way to another.
TEST(WorldManagerSubEntrances, aLinkedSubEntranceIsLinkedAgainWhenItsSceneIsEntered)
{
    InstalledWorld installed;
    SphereWorld& world = installed.world;
    AWorldGenerator& generator = installed.generator();
    SolvedByName solved;
    generator.setSolvedScenes(&solved);
    ARoomDef garden;
    garden.m_levelFile = "data/world/master/m_secret_garden.lvl";
    ARoomDef grotto;
    grotto.m_levelFile = "data/world/master/m_secret_grotto.lvl";
    generator.m_secretRooms = {garden, grotto};
    ASubEntrance* sub = makeSubEntrance(*world.registry, *world.room, "sub");
    ASubEntrance* secret = makeSubEntrance(*world.registry, *world.room, "secret");
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(secret, nullptr);
    ASSERT_EQ(sub->m_destScene, "_1.0_sub");
    ASSERT_EQ(secret->m_destScene, "_1.0_secret");
    AWorldGridNode* parent = generator.getGridNodeByScene(".1.0");
    AWorldGridNode* cave = generator.getGridNodeByScene("_1.0_sub");
    AWorldGridNode* hidden = generator.getGridNodeByScene("_1.0_secret");
    ASSERT_NE(cave, nullptr);
    ASSERT_NE(hidden, nullptr);
    hidden->m_visited = false;
    const std::string firstSecret = hidden->getLevelFile();
    solved.names.insert(getFileBaseName(firstSecret));
    parent->m_rotation = 2;
    parent->m_mirror = !parent->m_mirror;

    world.room->notifyExitsEntered(); // the avatar has been placed in the scene
    EXPECT_EQ(cave->m_rotation, 2);
    EXPECT_EQ(cave->m_mirror, parent->m_mirror);
    EXPECT_EQ(hidden->m_rotation, 2);
    EXPECT_NE(hidden->getLevelFile(), firstSecret) << "a solved secret room stays behind its entrance";
    EXPECT_EQ(sub->m_destScene, "_1.0_sub");
    EXPECT_EQ(secret->m_destScene, "_1.0_secret");
    EXPECT_EQ(generator.m_specialNodes.size(), 2u);
    generator.setSolvedScenes(nullptr);
}

// The world dump lists the solved scenes of the current slot, with the local time
// each was solved, between the registry and the current scene.
TEST(WorldManager, debugDumpListsTheSolvedScenesOfTheCurrentSlot)
{
    savefixtures::TempFolder folder;
    const XKServiceScope<ASaveSlotManager> slots(savefixtures::makeEnvironment(folder));
    slots->loadAllSlots();
    ASSERT_NE(slots->currentSlot(), nullptr);
    slots->currentSlot()->markSceneSolved("data/world/master/m_minor_birds.lvl");
    slots->currentSlot()->markSceneSolved("data/world/master/m_minor_stones.lvl");
    const XKServiceScope<AWorldManager> manager;
    std::remove(kDebugLogFileName);
    manager->dumpDebugInfo();
    const std::string log = fixtures::readFile(kDebugLogFileName);

    std::string expected = "------------ solved scenes -------------------\n";
    for (const auto& [name, entry] : slots->currentSlot()->copySolvedScenes()) {
        std::tm local{};
        ASSERT_TRUE(getLocalTime(entry.m_time, local));
        char line[256];
        std::snprintf(line, sizeof line, "%s, %02d:%02d, %d/%d/%d\n", entry.m_name.c_str(), local.tm_hour,
            local.tm_min, local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
        expected += line;
    }
    expected += "------------ solved scenes end -----------------\n";
    // Each line of the log carries a time stamp: compare the lines' texts.
    std::string texts;
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        const size_t stamp = line.find("] ");
        texts += stamp == std::string::npos ? line : line.substr(stamp + 2);
        at = end == std::string::npos ? log.size() : end + 1;
    }
    EXPECT_NE(texts.find(expected), std::string::npos) << texts;
    EXPECT_NE(texts.find("m_minor_birds, "), std::string::npos);
    // The solved scenes come after the registry and before the closing line.
    EXPECT_EQ(texts.find("------------ dump debug info -------------------\n" + expected
                  + "------------ dump debug info -------------------\n"),
        0u)
        << texts;
}
