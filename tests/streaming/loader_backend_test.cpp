// The game's loader backend with real zones: the zone caches carry the grid and the
// map together, a damaged or missing half makes the zone be generated anew, a map
// that cannot be written fails the save with its own line, and a reset empties both.
#include "streaming/loader_thread.h"

#include "core/paths.h"
#include "support/test_files.h"
#include "tests/worldgen/zone_fixture.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string cachePathOf(const std::string& zoneName, const char* extension)
{
    return getTempPath() + "cache/" + zoneName + extension;
}

// A generated zone of the fixture catalogue, named name.
void makeZone(const zonefix::Zone& fixture, AWorldZone& zone)
{
    fixture.setup("grid_size=7\nblocked=1\nminor=1\nmajor=1\n");
    fixture.standardRooms(2, 1);
    zone.setName(fixture.name());
    fixture.configure(zone.getGenerator());
    ASSERT_TRUE(zone.getGenerator().m_configured);
    ASSERT_TRUE(zone.getGenerator().generate(777));
}

// A zone that reads the caches of the fixture zone.
void nameForReading(const zonefix::Zone& fixture, AWorldZone& zone)
{
    zone.setName(fixture.name());
    zone.getGenerator().setWorldDataPath(zonefix::kWorldRoot);
}

} // namespace

TEST(LoaderBackend, zoneCachesCarryTheGridAndTheMapTogether)
{
    const zonefix::Zone fixture("backend_caches");
    AWorldZone zone;
    makeZone(fixture, zone);
    ALoaderBackend backend;
    backend.layoutZoneMap(zone);
    AWorldMap& map = *zone.m_map;
    ASSERT_GT(map.getSceneCount(), 1);
    map.getMapSceneByIndex(1)->m_visited = true;
    fixtures::clearErrorLog();
    ASSERT_TRUE(backend.writeZoneCaches(zone));
    EXPECT_EQ(fixtures::errorLog(), "");
    ASSERT_TRUE(std::filesystem::exists(cachePathOf(fixture.name(), ".gen")));
    ASSERT_TRUE(std::filesystem::exists(cachePathOf(fixture.name(), ".map")));

    AWorldZone read;
    nameForReading(fixture, read);
    ASSERT_TRUE(backend.readZoneCaches(read));
    EXPECT_EQ(read.getGenerator().m_width, zone.getGenerator().m_width);
    ASSERT_EQ(read.m_map->getSceneCount(), map.getSceneCount());
    for (int32_t i = 0; i < map.getSceneCount(); ++i) {
        const AMapScene& a = *map.getMapSceneByIndex(i);
        const AMapScene& b = *read.m_map->getMapSceneByIndex(i);
        EXPECT_EQ(a.m_name, b.m_name);
        EXPECT_EQ(a.m_position, b.m_position);
        EXPECT_EQ(a.m_visited, b.m_visited) << a.m_name;
    }

    // A zone whose caller handed it another map keeps that one's cache.
    AWorldZone handed;
    nameForReading(fixture, handed);
    AWorldMap other;
    other.init(&handed);
    handed.m_worldMap = &other;
    ASSERT_TRUE(backend.readZoneCaches(handed));
    EXPECT_EQ(other.getSceneCount(), map.getSceneCount());
    EXPECT_EQ(handed.m_map->getSceneCount(), 0);
}

TEST(LoaderBackend, aDamagedOrMissingHalfOfTheCachesIsNotRead)
{
    const zonefix::Zone fixture("backend_halves");
    AWorldZone zone;
    makeZone(fixture, zone);
    ALoaderBackend backend;
    backend.layoutZoneMap(zone);
    ASSERT_TRUE(backend.writeZoneCaches(zone));

    struct Case {
        const char* what;
        bool keepGen, damageMap;
    };
    const Case kCases[] = {{"damaged map", true, true}, {"no grid", false, false}};
    for (const Case& c : kCases) {
        ASSERT_TRUE(backend.writeZoneCaches(zone));
        if (!c.keepGen)
            std::filesystem::remove(cachePathOf(fixture.name(), ".gen"));
        if (c.damageMap)
            fixtures::writeText(cachePathOf(fixture.name(), ".map"), "not a map");
        AWorldZone read;
        nameForReading(fixture, read);
        read.m_map->getMapScene("left from before", 0);
        EXPECT_FALSE(backend.readZoneCaches(read)) << c.what;
        if (!c.keepGen) {
            // Without its grid the map is not read at all: it would name rooms that
            // are not there.
            EXPECT_NE(read.m_map->findMapScene("left from before"), nullptr) << c.what;
        }
    }
}

TEST(LoaderBackend, aMapThatCannotBeWrittenFailsTheZoneWrite)
{
    const zonefix::Zone fixture("backend_map_blocked");
    AWorldZone zone;
    makeZone(fixture, zone);
    ALoaderBackend backend;
    backend.layoutZoneMap(zone);
    std::filesystem::remove_all(cachePathOf(fixture.name(), ".map"));
    std::filesystem::create_directories(cachePathOf(fixture.name(), ".map") + "/blocked");
    fixtures::clearErrorLog();
    EXPECT_FALSE(backend.writeZoneCaches(zone));
    EXPECT_EQ(fixtures::countInErrorLog("Failed to serialize world map: backend_map_blocked"), 1);
    std::filesystem::remove_all(cachePathOf(fixture.name(), ".map"));
    EXPECT_TRUE(backend.writeZoneCaches(zone));
}

TEST(LoaderBackend, resettingAZoneEmptiesItsGridAndItsMap)
{
    const zonefix::Zone fixture("backend_reset");
    AWorldZone zone;
    makeZone(fixture, zone);
    ALoaderBackend backend;
    backend.layoutZoneMap(zone);
    ASSERT_GT(zone.m_map->getSceneCount(), 0);
    backend.resetZone(zone);
    EXPECT_EQ(zone.getGenerator().m_width, 0);
    EXPECT_TRUE(zone.getGenerator().m_nodes.empty());
    EXPECT_EQ(zone.m_map->getSceneCount(), 0);
    // Laying out an empty grid leaves the map empty with one line.
    fixtures::clearErrorLog();
    backend.layoutZoneMap(zone);
    EXPECT_EQ(zone.m_map->getSceneCount(), 0);
    EXPECT_EQ(fixtures::countInErrorLog("Failed to get start node for map parsing!"), 1);
}
