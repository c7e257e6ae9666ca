// The zone cache (".gen"): a written and read generator equals the one written
// (grid, special nodes, catalogue, colours, random state), the key cells come back
// in row order, a zone that is never cached writes nothing, a failed write keeps the
// old file, and truncated, damaged and hostile caches are refused whole so that the
// caller generates the zone anew.
#include "core/deflate_writer.h"
#include "core/paths.h"
#include "support/test_files.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_zone.h"
#include "worldgen/zone_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

namespace {

// A zone of the standard catalogue, generated from a fixed seed, with a sub-room
// and a secret room linked behind sub-entrances of its start room.
void makeGeneratedZone(const zonefix::Zone& zone, AWorldGenerator& generator, const std::string& extraSetup = "")
{
    // The set-up asks for a 9-wide grid, two blocked cells, one minor and one major room and two
    // sphere targets. extraSetup goes last, so a test can add a key such as dont_serialize.
    zone.setup("grid_size=9\nblocked=2\nminor=1\nmajor=1\nsphere_wz=zone_a,zone_b\nsphere_sc=.start,.1.1\n"
        + extraSetup);
    zone.standardRooms(2, 1);
    // A start level whose name ends in _sub and that has exit mask 0 goes to the sub-rooms, as the
    // config test shows for corner_sub. This gives connectSubEntrance a room to link behind the
    // start room.
    zone.room("00_start", "start_a_sub.lvl", 0);
    zone.configure(generator);
    // An ASSERT inside a void helper returns only from the helper. The calling test goes on, so
    // its own later checks will show the failure.
    ASSERT_TRUE(generator.m_configured);
    // A fixed seed makes the layout repeatable; the round-trip test later compares m_seed and
    // reseeds XKRandom from it.
    ASSERT_TRUE(generator.generate(4242));
    ASubEntranceLink sub;
    sub.kind = "sub";
    // Each connectSubEntrance call adds one special node, so the order matters: the sub link comes
    // first and becomes m_specialNodes[0], which the round trip finds again by the scene
    // "_start_sub".
    generator.connectSubEntrance(sub, ".start");
    ASubEntranceLink secret;
    secret.kind = "secret";
    generator.connectSubEntrance(secret, ".start");
    ASSERT_EQ(generator.m_specialNodes.size(), 2u);
    // These sphere fields and the visited flag are set by hand after generation, so the round trip
    // checks that play state survives the cache, not just the layout.
    generator.m_sphereCount = 1;
    generator.m_lastSphereScene = ".start";
    generator.m_lastSphereName = "sphere_a";
    generator.getStartNode()->m_visited = true;
}

std::string cachePathOf(const std::string& zoneName)
{
    // This is the path serialize writes and deserialize reads, so tests can plant, damage or
    // inspect the file directly.
    return getTempPath() + "cache/" + zoneName + ".gen";
}

// A reader the way the world manager makes one: a fresh generator named after the zone.
bool readBack(const zonefix::Zone& zone, AWorldGenerator& generator)
{
    // The reader gets only a data path and a name and is never configured. Any set-up values it
    // ends up holding (m_gridSizeX 9, the sphere lists) were read by deserialize itself.
    generator.setWorldDataPath(zonefix::kWorldRoot);
    generator.setName(zone.name());
    return generator.deserialize();
}

// Writes a cache file item by item, for damaged and hostile files.
class CacheBytes {
public:
    // m_writer is built over m_stream. This depends on m_stream being declared first, so that it
    // is constructed before the writer uses it.
    CacheBytes()
        : m_writer(m_stream)
    {
    }
    // Each item writer appends one value and returns *this, so a whole record can be written as
    // one chain.
    CacheBytes& u32(uint32_t value)
    {
        m_writer.writeValue(value);
        return *this;
    }
    CacheBytes& i32(int32_t value)
    {
        m_writer.writeValue(value);
        return *this;
    }
    CacheBytes& text(const std::string& value)
    {
        m_writer.writeString(value);
        return *this;
    }
    CacheBytes& header(const std::string& name)
    {
        // A header record: the tag, the stored zone name, seed 7 (the header-only test expects
        // m_seed 7), a sphere count of 0, then two strings. The hostile cases put the
        // control-character scene in the first string and -4 in the count.
        return text("header").text(name).i32(7).i32(0).text("").text("");
    }
    CacheBytes& roomDef(const std::string& levelFile, int32_t mask = 1, const std::string& next = "")
    {
        // A room definition: a leading 1, the exit mask, two zeros, the level path, an empty
        // string, and the chain name that the separator case fills with "a/b".
        return i32(1).i32(mask).i32(0).i32(0).text(levelFile).text("").text(next);
    }
    CacheBytes& node(int32_t x, int32_t y, int32_t type, int32_t rotation = 0, const std::string& name = "",
        const std::string& levelFile = "", const std::string& tag = "node")
    {
        // The tag defaults to "node"; the "nose" case changes only this word to get a record with
        // another tag.
        text(tag).i32(x).i32(y).i32(type);
        // A node without a level file gets mask 0, so an empty cell carries no exits.
        roomDef(levelFile, levelFile.empty() ? 0 : 1);
        // Rotation and name are the only trailing fields the hostile cases vary, through 9 and
        // "_a/b", "x" or "_x".
        return i32(-1).u32(5).i32(rotation).u32(0).u32(0).text(name);
    }
    std::string finish()
    {
        // The deflate stream is finished before the buffer is read, so the returned bytes hold
        // every item written.
        m_writer.finish();
        return m_stream.str();
    }

private:
    // Binary mode keeps the compressed bytes unchanged on any platform.
    std::ostringstream m_stream{std::ios::binary};
    DeflateWriter m_writer;
};

} // namespace

TEST(ZoneCache, aWrittenZoneReadsBackEqual)
{
    const zonefix::Zone zone("cache_round_trip");
    AWorldGenerator written;
    makeGeneratedZone(zone, written);
    // This writes cachePathOf(zone name), the same file readBack then reads.
    ASSERT_TRUE(written.serialize());

    AWorldGenerator read;
    // The log is cleared first, so the check below proves a good cache is read without a single
    // line.
    fixtures::clearErrorLog();
    ASSERT_TRUE(readBack(zone, read));
    EXPECT_EQ(fixtures::errorLog(), "");
    // Reading a cache restores the layout but does not count as configuring the zone.
    EXPECT_FALSE(read.m_configured);
    EXPECT_EQ(read.m_seed, written.m_seed);
    EXPECT_EQ(read.m_sphereCount, 1);
    EXPECT_EQ(read.m_lastSphereScene, ".start");
    EXPECT_EQ(read.m_lastSphereName, "sphere_a");
    ASSERT_EQ(read.m_width, written.m_width);
    ASSERT_EQ(read.m_height, written.m_height);
    // The loop uses the written node count for both sides. It relies on the width and height
    // asserted equal just above.
    for (size_t i = 0; i < written.m_nodes.size(); ++i) {
        const AWorldGridNode& a = written.m_nodes[i];
        const AWorldGridNode& b = read.m_nodes[i];
        EXPECT_TRUE(a.m_x == b.m_x && a.m_y == b.m_y && a.m_type == b.m_type && a.m_roomDef == b.m_roomDef
            && a.m_colorIndex == b.m_colorIndex && a.m_roomSeed == b.m_roomSeed && a.m_rotation == b.m_rotation
            && a.m_mirror == b.m_mirror && a.m_visited == b.m_visited)
            << "node " << i;
        // The room info is rebuilt from the level file with the same seed and turn.
        EXPECT_EQ(a.m_roomInfo != nullptr, b.m_roomInfo != nullptr) << "node " << i;
        // Room info is rebuilt, not copied, so pointers cannot match; the exits are compared by
        // position and direction instead.
        if (a.m_roomInfo != nullptr && b.m_roomInfo != nullptr) {
            ASSERT_EQ(a.m_roomInfo->m_exits.size(), b.m_roomInfo->m_exits.size());
            for (size_t e = 0; e < a.m_roomInfo->m_exits.size(); ++e) {
                EXPECT_EQ(a.m_roomInfo->m_exits[e].x, b.m_roomInfo->m_exits[e].x);
                EXPECT_EQ(a.m_roomInfo->m_exits[e].direction, b.m_roomInfo->m_exits[e].direction);
            }
        }
    }
    ASSERT_EQ(read.m_specialNodes.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.m_specialNodes[i]->getSceneName(), written.m_specialNodes[i]->getSceneName());
        EXPECT_EQ(read.m_specialNodes[i]->m_roomDef, written.m_specialNodes[i]->m_roomDef);
        EXPECT_EQ(read.m_specialNodes[i]->m_colorIndex, written.m_specialNodes[i]->m_colorIndex);
    }
    // The scene lookup must lead to the very object held in the special list, not to a copy.
    EXPECT_EQ(read.getGridNodeByScene("_start_sub"), read.m_specialNodes[0].get());
    EXPECT_EQ(read.m_startRooms, written.m_startRooms);
    EXPECT_EQ(read.m_minorRooms, written.m_minorRooms);
    EXPECT_EQ(read.m_majorRooms, written.m_majorRooms);
    EXPECT_EQ(read.m_secretRooms, written.m_secretRooms);
    EXPECT_EQ(read.m_subRooms, written.m_subRooms);
    EXPECT_EQ(read.m_normalRooms, written.m_normalRooms);
    EXPECT_EQ(read.m_bufferRooms, written.m_bufferRooms);
    EXPECT_EQ(read.m_worldColors, written.m_worldColors);
    EXPECT_EQ(read.m_caveColors, written.m_caveColors);
    EXPECT_EQ(read.m_customColors, written.m_customColors);
    // The settings come from the set-up file again.
    EXPECT_EQ(read.m_gridSizeX, 9);
    EXPECT_EQ(read.m_sphereZones, (std::vector<std::string>{"zone_a", "zone_b"}));

    // Key cells in row order; the other lists hold the same cells as the generator's.
    std::vector<AGridCell> keys;
    // The expected key cells come from scanning y in the outer loop and x in the inner loop, so
    // they are in row order. Only start, minor and major cells are taken.
    for (int32_t y = 0; y < read.m_height; ++y) {
        for (int32_t x = 0; x < read.m_width; ++x) {
            const int32_t type = read.getGridNodeSafe(x, y)->m_type;
            if (type == kNodeStart || type == kNodeMinor || type == kNodeMajor)
                keys.push_back({x, y});
        }
    }
    EXPECT_EQ(read.m_keyCells, keys);
    EXPECT_EQ(read.m_startCells, written.m_startCells);
    // For normal and minor cells only the counts are compared; their order is not part of what the
    // cache promises.
    EXPECT_EQ(read.m_normalCells.size(), written.m_normalCells.size());
    EXPECT_EQ(read.m_minorCells.size(), written.m_minorCells.size());

    // The generator's own random state starts again from the layout seed.
    XKRandom fresh(static_cast<uint32_t>(written.m_seed));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(read.m_random.nextUInt32(), fresh.nextUInt32());

    // Written again, the file is the same; read twice, no cell is listed twice.
    std::string first;
    std::string second;
    // Writing the original and the read copy yields the same bytes, so one round trip loses or
    // adds nothing the cache holds.
    ASSERT_TRUE(written.serializeToBytes(first));
    ASSERT_TRUE(read.serializeToBytes(second));
    EXPECT_EQ(first, second);
    // The second read into the same object yields the same key cells, so the cell lists are
    // rebuilt rather than appended to.
    ASSERT_TRUE(read.deserialize());
    EXPECT_EQ(read.m_keyCells, keys);
}

TEST(ZoneCache, aChangedSetUpReachesACachedZoneButItsRoomFoldersDoNot)
{
    const zonefix::Zone zone("cache_setup_changes");
    AWorldGenerator written;
    makeGeneratedZone(zone, written);
    ASSERT_TRUE(written.serialize());
    // The set-up changes after caching: new sphere targets, no blocked key, and a new start level
    // with exit mask 1.
    zone.setup("grid_size=9\nminor=1\nmajor=1\nsphere_wz=zone_c\nsphere_sc=.2.2\n");
    zone.room("00_start", "start_new.lvl", 1);
    AWorldGenerator read;
    ASSERT_TRUE(readBack(zone, read));
    EXPECT_EQ(read.m_sphereZones, std::vector<std::string>{"zone_c"});
    EXPECT_EQ(read.m_sphereScenes, std::vector<std::string>{".2.2"});
    // The start rooms are still the cached ones. The new start_new.lvl folder entry does not reach
    // a zone read from its cache.
    EXPECT_EQ(read.m_startRooms, written.m_startRooms);
}

TEST(ZoneCache, unequalSphereListsAreWrittenWithTheirOwnCounts)
{
    AWorldGenerator generator;
    generator.setName("cache_spheres");
    // Three zones against one scene, so the reader must use each list's own stored count rather
    // than one shared count.
    generator.m_sphereZones = {"a", "b", "c"};
    generator.m_sphereScenes = {"x"};
    std::string bytes;
    ASSERT_TRUE(generator.serializeToBytes(bytes));
    AWorldGenerator read;
    read.setName("cache_spheres");
    // There is no set-up file for this name, so nothing read later can overwrite the cached lists.
    ASSERT_TRUE(read.deserializeFromBytes(bytes, "spheres.gen"));
    // No set-up file here: the lists are the cache's.
    EXPECT_EQ(read.m_sphereZones, generator.m_sphereZones);
    EXPECT_EQ(read.m_sphereScenes, generator.m_sphereScenes);
}

TEST(ZoneCache, aZoneThatIsNeverCachedWritesNothing)
{
    const zonefix::Zone zone("cache_never");
    AWorldGenerator generator;
    // dont_serialize=1 comes from the extraSetup argument.
    makeGeneratedZone(zone, generator, "dont_serialize=1\n");
    fixtures::writeText(cachePathOf(zone.name()), "old");
    // serialize reports success while leaving the planted "old" file untouched.
    EXPECT_TRUE(generator.serialize());
    EXPECT_EQ(fixtures::readFile(cachePathOf(zone.name())), "old");
    std::remove(cachePathOf(zone.name()).c_str());
    // With the file removed, a second serialize still succeeds and the path reads back empty.
    EXPECT_TRUE(generator.serialize());
    EXPECT_EQ(fixtures::readFile(cachePathOf(zone.name())), "");
}

TEST(ZoneCache, aFailedWriteKeepsTheOldFile)
{
    const zonefix::Zone zone("cache_failed_write");
    AWorldGenerator generator;
    makeGeneratedZone(zone, generator);
    ASSERT_TRUE(generator.serialize());
    const std::string old = fixtures::readFile(cachePathOf(zone.name()));
    // The old file is over 64 bytes, so a 32-byte limit is sure to cut the new write.
    ASSERT_GT(old.size(), 64u);
    // The changed name would show in the file if the failed write had replaced it.
    generator.m_lastSphereName = "changed";
    {
        // The limit holds only inside this block, so the reads below are not limited.
        const fixtures::FileSizeLimit limit(32);
        EXPECT_FALSE(generator.serialize());
    }
    EXPECT_EQ(fixtures::readFile(cachePathOf(zone.name())), old);
    AWorldGenerator read;
    ASSERT_TRUE(readBack(zone, read));
    // "sphere_a" is the value before the change, so the cache still holds the old state.
    EXPECT_EQ(read.m_lastSphereName, "sphere_a");

    // A zone whose name could leave the cache folder writes nothing at all.
    AWorldGenerator escaping;
    // The name "../escape" would point above the cache folder. The test expects exactly one
    // "Failed to open file for write" line and a false result.
    escaping.setName("../escape");
    fixtures::clearErrorLog();
    EXPECT_FALSE(escaping.serialize());
    EXPECT_EQ(fixtures::countInErrorLog("Failed to open file for write"), 1);
}

TEST(ZoneCache, aMissingFileFailsSilently)
{
    AWorldGenerator generator;
    generator.setName("cache_missing");
    fixtures::clearErrorLog();
    // A zone with no cache is an ordinary first visit: false with no log line.
    EXPECT_FALSE(generator.deserialize());
    EXPECT_EQ(fixtures::errorLog(), "");
}

TEST(ZoneCache, aFileOfVersionAndHeaderOnlyReadsAsAnEmptyZone)
{
    const zonefix::Zone zone("cache_header_only");
    zone.setup("grid_size=9\n");
    // The version word 1 followed by only a header record is a complete, valid cache.
    fixtures::writeText(cachePathOf(zone.name()), CacheBytes().u32(1).header(zone.name()).finish());
    AWorldGenerator read;
    ASSERT_TRUE(readBack(zone, read));
    // 7 is the seed written by CacheBytes::header.
    EXPECT_EQ(read.m_seed, 7);
    EXPECT_TRUE(read.m_nodes.empty());
    EXPECT_TRUE(read.m_startRooms.empty());
    EXPECT_EQ(read.getStartNode(), nullptr);
    EXPECT_EQ(read.m_gridSizeX, 9); // the set-up was read again
}

TEST(ZoneCache, damagedAndHostileFilesAreRefusedWhole)
{
    const zonefix::Zone zone("cache_hostile");
    zone.setup("grid_size=9\n");
    const std::string name = zone.name();
    const std::string level = zonefix::kWorldRoot + name + "/00_start/a.lvl";
    zone.room("00_start", "a.lvl", 1);
    AWorldGenerator valid;
    // A 3 x 3 grid gives the 9 nodes checked after every case. The one start room uses a level
    // inside the zone's folder, so it passes the path checks.
    zonefix::makeGrid(valid, 3, 3);
    valid.m_startRooms.resize(1);
    valid.m_startRooms[0].m_levelFile = level;
    valid.m_worldColors = {"kept"};
    std::string validBytes;
    valid.setName(name);
    ASSERT_TRUE(valid.serializeToBytes(validBytes));

    // logged is a text expected exactly once in the log; an empty text skips the log checks.
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        const char* logged; // a text of the one line logged
    };
    // Every file starts with the version word; only the first case uses 2. The hostile counts
    // (0xfffffff0, 1 << 30, a 100000 x 100000 grid, a string length of 0xffffffff) must be refused
    // by range. "truncated node" declares a 2 x 1 grid but holds one node. Tags are matched
    // exactly, so "Header" and "normal_buffer4" are unknown.
    const Case kCases[] = {
        {"version 2", [&] { return CacheBytes().u32(2).header(name).finish(); }, "iSaveVersion==2 "},
        {"capital tag", [&] { return CacheBytes().u32(1).text("Header").finish(); }, "Unknown header Header"},
        {"fourth buffer", [&] { return CacheBytes().u32(1).text("normal_buffer4").finish(); },
         "Unknown header normal_buffer4"},
        {"truncated stream", [&] { return validBytes.substr(0, validBytes.size() / 2); }, "damaged"},
        {"not compressed", [] { return std::string("this is not a zone cache at all"); }, ""},
        {"empty file", [] { return std::string(); }, ""},
        {"node with another tag",
         [&] { return CacheBytes().u32(1).text("world").i32(1).i32(1).node(0, 0, kNodeStart, 0, "", "", "nose").finish(); },
         "bad node record"},
        {"truncated node",
         [&] { return CacheBytes().u32(1).text("world").i32(2).i32(1).node(0, 0, kNodeEmpty).finish(); },
         "bad node record"},
        {"huge grid", [&] { return CacheBytes().u32(1).text("world").i32(100000).i32(100000).finish(); },
         "grid size out of range"},
        {"huge list", [&] { return CacheBytes().u32(1).text("start").u32(0xfffffff0u).finish(); },
         "count out of range"},
        {"huge special list", [&] { return CacheBytes().u32(1).text("special").u32(1u << 30).finish(); },
         "count out of range"},
        {"huge string", [&] { return CacheBytes().u32(1).u32(0xffffffffu).finish(); }, ""},
        {"level path with ..",
         [&] { return CacheBytes().u32(1).text("start").u32(1).roomDef(zonefix::kWorldRoot + "../../secret.lvl").finish(); },
         "level path outside the world data"},
        {"level path outside the data",
         [&] { return CacheBytes().u32(1).text("minor").u32(1).roomDef("/etc/passwd").finish(); },
         "level path outside the world data"},
        {"chain name with a separator",
         [&] { return CacheBytes().u32(1).text("major").u32(1).roomDef(level, 1, "a/b").finish(); },
         "room chain name"},
        {"colour name with ..", [&] { return CacheBytes().u32(1).text("colors").u32(1).text("../x").finish(); },
         "could leave its folder"},
        {"special name with a slash",
         [&] { return CacheBytes().u32(1).text("special").u32(1).node(0, 0, kNodeSpecial, 0, "_a/b").finish(); },
         "special node name"},
        {"special name without _",
         [&] { return CacheBytes().u32(1).text("special").u32(1).node(0, 0, kNodeSpecial, 0, "x").finish(); },
         "special node name"},
        {"grid node of the special type",
         [&] { return CacheBytes().u32(1).text("world").i32(1).i32(1).node(0, 0, kNodeSpecial, 0, "_x").finish(); },
         "special node"},
        {"unknown node type",
         [&] { return CacheBytes().u32(1).text("world").i32(1).i32(1).node(0, 0, 64).finish(); }, "unknown node type"},
        {"rotation out of range",
         [&] { return CacheBytes().u32(1).text("world").i32(1).i32(1).node(0, 0, kNodeStart, 9).finish(); },
         "rotation out of range"},
        {"node out of place",
         [&] { return CacheBytes().u32(1).text("world").i32(1).i32(1).node(3, 0, kNodeEmpty).finish(); },
         "node out of place"},
        {"control character in a scene",
         [&] { return CacheBytes().u32(1).text("header").text(name).i32(1).i32(0).text("a\nb").text("").finish(); },
         "could leave its folder"},
        {"negative sphere count",
         [&] { return CacheBytes().u32(1).text("header").text(name).i32(1).i32(-4).text("").text("").finish(); },
         "sphere count out of range"},
    };
    // The lambdas capture name, level and validBytes by reference; all three outlive the loop.
    for (const Case& c : kCases) {
        // A good zone is read first, so a refused file shows it took nothing over.
        fixtures::writeText(cachePathOf(name), validBytes);
        AWorldGenerator read;
        ASSERT_TRUE(readBack(zone, read)) << c.what;
        ASSERT_EQ(read.m_nodes.size(), 9u);
        // The bad bytes are made here, after the good read, and overwrite the same cache path.
        fixtures::writeText(cachePathOf(name), c.bytes());
        fixtures::clearErrorLog();
        EXPECT_FALSE(read.deserialize()) << c.what;
        // The not-compressed, empty-file and huge-string cases are refused without a required log
        // text.
        if (c.logged[0] != '\0') {
            EXPECT_EQ(fixtures::countInErrorLog(c.logged), 1) << c.what << ": " << fixtures::errorLog();
            // The line names the file it refuses.
            EXPECT_NE(fixtures::errorLog().find(name + ".gen"), std::string::npos) << c.what << ": " << fixtures::errorLog();
        }
        // The same three checks as after the good read: the refusal is all or nothing.
        EXPECT_EQ(read.m_nodes.size(), 9u) << c.what;
        EXPECT_EQ(read.m_startRooms, valid.m_startRooms) << c.what;
        EXPECT_EQ(read.m_worldColors, std::vector<std::string>{"kept"}) << c.what;
    }
}

TEST(ZoneCache, aStoredZoneNameThatDiffersIsLoggedAndIgnored)
{
    const zonefix::Zone zone("cache_own_name");
    zone.setup("grid_size=9\n");
    // The stored name "../../other" differs from the zone's and would lead out of the folder. The
    // read still succeeds.
    fixtures::writeText(cachePathOf(zone.name()), CacheBytes().u32(1).header("../../other").finish());
    AWorldGenerator read;
    fixtures::clearErrorLog();
    ASSERT_TRUE(readBack(zone, read));
    // The generator keeps the name it was given, and exactly one line says so.
    EXPECT_EQ(read.m_name, zone.name());
    EXPECT_EQ(fixtures::countInErrorLog("the zone keeps its own name"), 1);
}

TEST(ZoneCache, aDamagedCacheFallsBackToANewLayout)
{
    // The world manager's road: name the zone, read its cache, and when that fails
    // set it up and generate it anew.
    const zonefix::Zone zone("cache_fallback");
    zone.setup("grid_size=9\nminor=1\nmajor=1\n");
    zone.standardRooms(1, 1);
    // A world record of 9 x 9 with no node records after it is a truncated cache, so the read
    // below fails.
    fixtures::writeText(cachePathOf(zone.name()), CacheBytes().u32(1).text("world").i32(9).i32(9).finish());
    AWorldZone worldZone;
    worldZone.getGenerator().setWorldDataPath(zonefix::kWorldRoot);
    // Naming the zone succeeds even though its cache is damaged.
    EXPECT_TRUE(worldZone.setName(zone.name()));
    EXPECT_FALSE(worldZone.getGenerator().deserialize());
    // setupAndGenerate reads the set-up, configures and generates afresh, as the fallback path
    // needs.
    ASSERT_TRUE(worldZone.setupAndGenerate(zone.name()));
    EXPECT_EQ(worldZone.m_name, zone.name());
    EXPECT_NE(worldZone.getGenerator().getStartNode(), nullptr);
    EXPECT_TRUE(worldZone.getGenerator().m_configured);

    // A zone whose set-up cannot be read is not generated.
    AWorldZone missing;
    missing.getGenerator().setWorldDataPath(zonefix::kWorldRoot);
    // There is no set-up for this name, so generation is refused and no nodes are made.
    EXPECT_FALSE(missing.setupAndGenerate("cache_no_such_zone"));
    EXPECT_TRUE(missing.getGenerator().m_nodes.empty());
}
