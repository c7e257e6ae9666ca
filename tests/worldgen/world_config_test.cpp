// Zone configuration and room catalogue: the keys of "setup.wrl" and the grids it
// refuses, the room folders and "scenes.wrs" with room chains and sub-rooms, the
// exits of each room's level file, and the colour lists.
#include "support/test_files.h"
#include "worldgen/world_generator.h"
#include "worldgen/zone_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The file names of the definitions' level files, in list order.
std::vector<std::string> levelFiles(const std::vector<ARoomDef>& defs)
{
    // find_last_of returns npos when there is no '/'. npos + 1 wraps to 0, so a bare file name is
    // kept whole.
    std::vector<std::string> files;
    for (const ARoomDef& def : defs)
        files.push_back(def.m_levelFile.substr(def.m_levelFile.find_last_of('/') + 1));
    return files;
}

} // namespace

TEST(WorldConfig, readsTheSetUpKeys)
{
    const zonefix::Zone zone("config_keys");
    // The spaces around '=' in "setup_type = full" are dropped and the value reads "full". The
    // empty middle item of sphere_wz stays as an empty entry, and minor=-1 is kept as it is.
    zone.setup("# a comment\n"
               "setup_type = full\n"
               "grid_size=12\n"
               "grid_size_y=8\n"
               "blocked=3\nminor=-1\nmajor=2\n"
               "require_min_scenes=5\nrequire_max_scenes=40\n"
               "sphere_wz=zone_a,,zone_c\nsphere_sc=.start,.1.1,s\n"
               "less_branch=12.5\nstart_need_normal=1\nrequire_loop=1\nrequire_no_loop=2\n"
               "require_minor_to_major=1\nrequire_unique_scenes=1\nload_from_list=0\nblock_flip=1\ndont_serialize=1\n");
    AWorldGenerator generator;
    generator.setWorldDataPath(zonefix::kWorldRoot);
    generator.setName(zone.name());
    ASSERT_TRUE(generator.loadWorldSetup());
    EXPECT_EQ(generator.m_setupType, "full");
    EXPECT_EQ(generator.m_gridSizeX, 12);
    EXPECT_EQ(generator.m_gridSizeY, 8);
    EXPECT_EQ(generator.m_blockedCount, 3);
    EXPECT_EQ(generator.m_minorCount, -1);
    EXPECT_EQ(generator.m_majorCount, 2);
    EXPECT_EQ(generator.m_minScenes, 5);
    EXPECT_EQ(generator.m_maxScenes, 40);
    EXPECT_EQ(generator.m_sphereZones, (std::vector<std::string>{"zone_a", "", "zone_c"}));
    EXPECT_EQ(generator.m_sphereScenes, (std::vector<std::string>{".start", ".1.1", "s"}));
    EXPECT_EQ(generator.m_lessBranch, 12.5f);
    EXPECT_TRUE(generator.m_startNeedNormal && generator.m_requireLoop && generator.m_requireUniqueScenes);
    // Only the value 1 turns a flag on.
    EXPECT_FALSE(generator.m_requireNoLoop); // 2 is not 1
    EXPECT_EQ(generator.m_minorToMajor, 1);
    EXPECT_FALSE(generator.m_loadFromList);
    EXPECT_TRUE(generator.m_blockFlip && generator.m_dontSerialize);
    // m_setup keeps the raw text of each key, so the grid_size value reads back as the string
    // "12".
    EXPECT_EQ(generator.m_setup.getString("grid_size"), "12");

    // Defaults: one empty sphere target each, less_branch 30, no warning.
    zone.setup("grid_size=9\n");
    fixtures::clearErrorLog();
    ASSERT_TRUE(generator.loadWorldSetup());
    EXPECT_EQ(generator.m_sphereZones, std::vector<std::string>{""});
    EXPECT_EQ(generator.m_sphereScenes, std::vector<std::string>{""});
    EXPECT_EQ(generator.m_lessBranch, 30.0f);
    EXPECT_FALSE(generator.m_requireLoop);
    EXPECT_EQ(fixtures::errorLog(), "");

    // Unequal sphere lists give one warning, but the load still succeeds and keeps both zones.
    zone.setup("grid_size=9\nsphere_wz=a,b\nsphere_sc=x\n");
    ASSERT_TRUE(generator.loadWorldSetup());
    EXPECT_EQ(fixtures::countInErrorLog("world configuration: sphere_wz size is != sphere_sc size!"), 1);
    EXPECT_EQ(generator.m_sphereZones.size(), 2u);
}

// A key that no set-up has (a damaged or misspelt one) changes nothing and is named.
TEST(WorldConfig, unknownSetUpKeysAreNamed)
{
    const zonefix::Zone zone("config_unknown_key");
    // The key holds a stray byte, so it matches no known key. m_minScenes stays 0 while minor=1 on
    // the following line is still read.
    zone.setup("grid_size=9\nrequire_min_s\x8c" "enes=8\nminor=1\n");
    AWorldGenerator generator;
    generator.setWorldDataPath(zonefix::kWorldRoot);
    generator.setName(zone.name());
    fixtures::clearErrorLog();
    ASSERT_TRUE(generator.loadWorldSetup());
    EXPECT_EQ(generator.m_minScenes, 0);
    EXPECT_EQ(generator.m_minorCount, 1);
    // The message quotes the key byte for byte and names the file as "./" plus the zone folder and
    // "setup.wrl".
    EXPECT_EQ(fixtures::countInErrorLog("Unknown key in world set-up, ignored: 'require_min_s\x8c" "enes' in ./"
                  + zone.folder() + "setup.wrl\n"),
        1)
        << fixtures::errorLog();
}

TEST(WorldConfig, refusesGridsTooSmallForTheirLayout)
{
    struct Case {
        const char* setup;
        bool accepted;
    };
    // A full set-up accepts 3 to 64 cells on each side; a simple set-up accepts down to 1.
    // grid_size_x given alone leaves y at 0.
    const Case kCases[] = {
        {"grid_size=3\n", true},
        {"grid_size=2\n", false},
        {"grid_size_x=10\n", false},            // a 10 x 0 grid
        {"grid_size=9\ngrid_size_y=0\n", false},
        {"grid_size=64\n", true},
        {"grid_size_x=65\ngrid_size_y=9\n", false}, // a larger zone takes seconds to lay out
        {"grid_size=257\n", false},
        {"grid_size=-3\n", false},
        {"setup_type=simple\ngrid_size=1\n", true},
        {"setup_type=simple\ngrid_size=0\n", false},
        {"setup_type=simple\ngrid_size_x=4\ngrid_size_y=1\n", true},
    };
    const zonefix::Zone zone("config_grid");
    for (const Case& c : kCases) {
        // minor=7 follows each grid line. It reads back as 7 only when the set-up is accepted and
        // stays 0 when it is refused, so a refusal changes nothing.
        zone.setup(std::string(c.setup) + "minor=7\n");
        AWorldGenerator generator;
        generator.setWorldDataPath(zonefix::kWorldRoot);
        generator.setName(zone.name());
        fixtures::clearErrorLog();
        EXPECT_EQ(generator.loadWorldSetup(), c.accepted) << c.setup;
        EXPECT_EQ(fixtures::countInErrorLog("cannot hold its layout"), c.accepted ? 0 : 1) << c.setup;
        EXPECT_EQ(generator.m_minorCount, c.accepted ? 7 : 0) << c.setup; // nothing changes when refused
    }
    // A refused or missing set-up leaves the zone unconfigured.
    AWorldGenerator generator;
    generator.setWorldDataPath(zonefix::kWorldRoot);
    // A zone with no set-up file stays unconfigured. So does the refused 2 x 2 grid on the next
    // calls.
    generator.configure("config_missing");
    EXPECT_FALSE(generator.m_configured);
    zone.setup("grid_size=2\n");
    generator.configure(zone.name());
    EXPECT_FALSE(generator.m_configured);
}

TEST(WorldConfig, scansRoomFoldersInNameOrder)
{
    const zonefix::Zone zone("config_folders");
    zone.setup("grid_size=9\n");
    // The files are added out of name order; the catalogue sorts them to a_start, a_start.lvl.bak,
    // b_start. Mask 1|4 has two bits set, which gives an exit count of 2.
    zone.room("00_start", "b_start.lvl", 1 | 4);
    zone.room("00_start", "a_start.lvl", 1);
    zone.room("00_start", "a_start.lvl.bak", 1 | 2);   // holds ".lvl": used
    // notes.txt holds exit text but has no ".lvl" in its name, so it is not listed.
    zone.file("00_start/notes.txt", "{\ntype=exit\nname=up\n}\n");
    // The arguments are the exit, prio and major masks, read back as 3, 3 and 2. Folder "02" lands
    // in m_normalRooms[1], and "03" would land in [2].
    zone.room("01_normal/02", "corner.lvl", 1 | 2, 1 | 2, 2);
    zone.room("01_normal/02", "corner_sub.lvl", 1 | 2); // a sub-room: exits not read
    // A directory named broken.lvl cannot be read as a level: one log line, and m_normalRooms[2]
    // stays empty.
    zone.file("01_normal/03/broken.lvl/.keep", "");     // a folder named like a level: unreadable
    zone.room("03_major", "major.lvl", 1, 0, 1);
    zone.colors("sunny\n");
    AWorldGenerator generator;
    fixtures::clearErrorLog();
    zone.configure(generator);
    ASSERT_TRUE(generator.m_configured);
    EXPECT_EQ(levelFiles(generator.m_startRooms),
        (std::vector<std::string>{"a_start.lvl", "a_start.lvl.bak", "b_start.lvl"}));
    EXPECT_EQ(generator.m_startRooms[0].m_levelFile, "fixtures/world/config_folders/00_start/a_start.lvl");
    EXPECT_EQ(generator.m_startRooms[2].m_exitMask, 1 | 4);
    EXPECT_EQ(generator.m_startRooms[2].m_exitCount, 2);
    ASSERT_EQ(generator.m_normalRooms[1].size(), 1u);
    const ARoomDef& corner = generator.m_normalRooms[1][0];
    EXPECT_EQ(corner.m_exitMask, 3);
    EXPECT_EQ(corner.m_prioMask, 3);
    EXPECT_EQ(corner.m_majorMask, 2);
    EXPECT_EQ(levelFiles(generator.m_subRooms), std::vector<std::string>{"corner_sub.lvl"});
    EXPECT_EQ(generator.m_subRooms[0].m_exitMask, 0);
    EXPECT_TRUE(generator.m_normalRooms[2].empty());
    EXPECT_EQ(fixtures::countInErrorLog("Failed to read level file for exit parsing"), 1);
    EXPECT_EQ(levelFiles(generator.m_majorRooms), std::vector<std::string>{"major.lvl"});
    EXPECT_TRUE(generator.m_minorRooms.empty() && generator.m_secretRooms.empty());
    for (const auto& buffer : generator.m_bufferRooms)
        EXPECT_TRUE(buffer.empty());
}

TEST(WorldConfig, readsExitsOfLevelFiles)
{
    struct Case {
        const char* exits;
        int mask, prio, major, count;
        int multipleMajor, invalid;
        int damaged; // the file is named as damaged (empty, cut in a block, lines that are no pairs)
    };
    // The masks show the bits: right 1, up 2, left 4, down 8 (left with down gives 12). Only
    // prio=1 and maj=1 set a bit. A repeated direction counts twice but sets one bit. "Right", a
    // missing name and type=loc set nothing; only the first two are logged as invalid. A file cut
    // inside a block keeps the exits before the cut and is named as damaged.
    const Case kCases[] = {
        {"{\ntype=exit\nname=right\nprio=1\nmaj=1\n}\n", 1, 1, 1, 1, 0, 0, 0},
        {"{\ntype=exit\nname=up\nmaj=2\nprio=2\n}\n", 2, 0, 0, 1, 0, 0, 0},
        {"{\ntype=exit\nname=left\nmaj=1\n}\n{\ntype=exit\nname=down\nmaj=1\n}\n", 12, 0, 12, 2, 1, 0, 0},
        {"{\ntype=exit\nname=left\n}\n{\ntype=exit\nname=left\n}\n", 4, 0, 0, 2, 0, 0, 0}, // counted twice, one bit
        {"{\ntype=exit\nname=Right\n}\n{\ntype=exit\n}\n{\ntype=loc\nname=up\n}\n", 0, 0, 0, 0, 0, 2, 0},
        {"{\ntype=exit\nname=right\n}\n{\ntype=exit\nna", 1, 0, 0, 1, 0, 1, 1}, // cut: the second exit is lost
        {"", 0, 0, 0, 0, 0, 0, 1},
    };
    for (const Case& c : kCases) {
        fixtures::writeText("fixtures/exits.lvl", c.exits);
        ARoomDef def;
        fixtures::clearErrorLog();
        // A damaged or empty file still returns true; only a file that cannot be opened returns
        // false, as the last check shows.
        ASSERT_TRUE(AWorldGenerator::parseRoomExits("fixtures/exits.lvl", def)) << c.exits;
        EXPECT_EQ(def.m_exitMask, c.mask) << c.exits;
        EXPECT_EQ(def.m_prioMask, c.prio) << c.exits;
        EXPECT_EQ(def.m_majorMask, c.major) << c.exits;
        EXPECT_EQ(def.m_exitCount, c.count) << c.exits;
        EXPECT_EQ(fixtures::countInErrorLog("Room has more than one Major Exit"), c.multipleMajor) << c.exits;
        EXPECT_EQ(fixtures::countInErrorLog("Exit name is not a valid direction"), c.invalid) << c.exits;
        EXPECT_EQ(fixtures::countInErrorLog("Damaged level file fixtures/exits.lvl: "), c.damaged) << c.exits;
    }
    ARoomDef def;
    EXPECT_FALSE(AWorldGenerator::parseRoomExits("fixtures/none.lvl", def));
}

TEST(WorldConfig, readsSceneListsWithChainsAndSubRooms)
{
    const zonefix::Zone zone("config_list");
    // With load_from_list=1 the rooms come from scenes.wrs, and their level files are looked up in
    // the "master" folder (fixtures/world/master/a.lvl).
    zone.setup("grid_size=9\nload_from_list=1\n");
    const zonefix::Zone master("master");
    for (const char* file : {"a.lvl", "c.lvl", "s1.lvl", "n1.lvl", "n2.lvl", "b1.lvl", "mi.lvl", "ma.lvl", "se.lvl",
             "x.lvl", "y.lvl", "z.lvl"})
        master.room(".", file, 1);
    master.room(".", "b_sub.lvl", 0);
    // Each block is a segment name followed by entries. A line starting with ':' is a chain of
    // comma-separated levels linked as prev and next. "../escape.lvl", missing.lvl,
    // not_a_level.txt, gone.lvl and the normal_05 block are the bad entries checked below.
    zone.file("scenes.wrs",
        "# rooms\n"
        "{\nstart\n:a.lvl,b_sub.lvl,c.lvl\ns1.lvl\n../escape.lvl\n}\n"
        "{\nnormal_01\nn1.lvl\nmissing.lvl\nn2.lvl\nnot_a_level.txt\n}\n"
        "{\nnormal_01_buffer2\nb1.lvl\n}\n"
        "{\nminor\nmi.lvl\n}\n{\nmajor\nma.lvl\n}\n{\nsecret\nse.lvl\n}\n"
        "{\nnormal_04\n:x.lvl,gone.lvl,y.lvl\nz.lvl\n}\n"
        "{\nsets\n:n1.lvl,unknown.lvl,n2.lvl\nn2.lvl,z.lvl\n:z.lvl,s1.lvl\n}\n"
        "{\nnormal_05\nq.lvl\n}\n");
    zone.colors("sunny\n");
    AWorldGenerator generator;
    fixtures::clearErrorLog();
    zone.configure(generator);
    ASSERT_TRUE(generator.m_configured);

    EXPECT_EQ(levelFiles(generator.m_startRooms), (std::vector<std::string>{"a.lvl", "c.lvl", "s1.lvl"}));
    EXPECT_EQ(generator.m_startRooms[0].m_levelFile, "fixtures/world/master/a.lvl");
    EXPECT_EQ(levelFiles(generator.m_subRooms), std::vector<std::string>{"b_sub.lvl"});
    // Chain names are file names without ".lvl". b_sub goes to m_subRooms but stays in the chain
    // between a and c.
    EXPECT_EQ(generator.m_startRooms[0].m_nextRoom, "b_sub");
    EXPECT_EQ(generator.m_subRooms[0].m_prevRoom, "a");
    EXPECT_EQ(generator.m_subRooms[0].m_nextRoom, "c");
    EXPECT_EQ(generator.m_startRooms[1].m_prevRoom, "b_sub");
    EXPECT_EQ(fixtures::countInErrorLog("Room entry leaves its folder"), 1);

    // A member whose level file cannot be read is dropped; its neighbours still name it.
    EXPECT_EQ(levelFiles(generator.m_normalRooms[3]), (std::vector<std::string>{"x.lvl", "y.lvl", "z.lvl"}));
    // gone.lvl is dropped from the list, yet x still names it as next and y as previous.
    EXPECT_EQ(generator.m_normalRooms[3][0].m_nextRoom, "gone");
    EXPECT_EQ(generator.m_normalRooms[3][1].m_prevRoom, "gone");
    // The two unreadable files are missing.lvl and gone.lvl; unknown.lvl in "sets" is not read, so
    // it adds no line.
    EXPECT_EQ(fixtures::countInErrorLog("Failed to read level file for exit parsing"), 2);

    // Chains of "sets": a name that finds nothing is still named by its neighbours.
    const auto& normal = generator.m_normalRooms[0];
    EXPECT_EQ(levelFiles(normal), (std::vector<std::string>{"n1.lvl", "n2.lvl"}));
    EXPECT_EQ(normal[0].m_nextRoom, "unknown");
    EXPECT_EQ(normal[1].m_prevRoom, "unknown");
    // The chain ":z.lvl,s1.lvl" links across lists: z in normal_04 leads to s1 in start.
    EXPECT_EQ(generator.m_normalRooms[3][2].m_nextRoom, "s1");
    EXPECT_EQ(generator.m_startRooms[2].m_prevRoom, "z");
    // normal_01_buffer2 is at index (2 - 1) * 4 + 0 = 4.
    EXPECT_EQ(levelFiles(generator.m_bufferRooms[(2 - 1) * 4 + 0]), std::vector<std::string>{"b1.lvl"});
    EXPECT_EQ(levelFiles(generator.m_minorRooms), std::vector<std::string>{"mi.lvl"});
    EXPECT_EQ(levelFiles(generator.m_majorRooms), std::vector<std::string>{"ma.lvl"});
    EXPECT_EQ(levelFiles(generator.m_secretRooms), std::vector<std::string>{"se.lvl"});

    // What the list holds but no room list can take is skipped with one line naming
    // it and the file: a damaged list does not lose its rooms without a word.
    const std::string list = " in ./" + zone.folder() + "scenes.wrs\n";
    EXPECT_EQ(fixtures::countInErrorLog("Scene list entry is not a level file, skipped: 'not_a_level.txt'" + list), 1);
    EXPECT_EQ(fixtures::countInErrorLog("Scene list chain does not begin with ':', skipped: 'n2.lvl,z.lvl'" + list), 1);
    EXPECT_EQ(fixtures::countInErrorLog("Scene list segment is not known, skipped: 'normal_05'" + list), 1);

    // An unreadable list is logged and leaves the catalogue as it was.
    const zonefix::Zone empty("config_no_list");
    empty.setup("grid_size=9\nload_from_list=1\n");
    fixtures::clearErrorLog();
    // The same generator is reused: the failed list leaves its three start rooms from the previous
    // zone.
    empty.configure(generator);
    EXPECT_EQ(fixtures::countInErrorLog("Failed to load scene list"), 1);
    EXPECT_EQ(generator.m_startRooms.size(), 3u);
}

TEST(WorldConfig, sphereTargetsAndRoomChainsKeepOnlyNamesTheZoneCacheReadsBack)
{
    const zonefix::Zone zone("config_cached_names");
    static const char kSetup[] = "grid_size=9\nload_from_list=1\nsphere_wz=world_select,a\0b,,../up\n"
                                 "sphere_sc=.start,.1.2,x,y\n";
    // sizeof - 1 keeps the zero byte inside "a\0b", so the setup text holds it.
    zone.setup(std::string(kSetup, sizeof(kSetup) - 1));
    const zonefix::Zone master("master");
    for (const char* file : {"ca.lvl", "cb.lvl"})
        master.room(".", file, 1 | 2 | 4);
    // The chain holds two entries that the check refuses, "../x.lvl" and one with a raw byte, so
    // ca links straight to cb.
    zone.file("scenes.wrs", "{\nstart\nca.lvl\ncb.lvl\n}\n{\nsets\n:ca.lvl,../x.lvl,b\x01" "d.lvl,cb.lvl\n}\n");
    zone.colors("sunny\n");
    AWorldGenerator generator;
    fixtures::clearErrorLog();
    zone.configure(generator);
    ASSERT_TRUE(generator.m_configured);
    // "a\0b" and "../up" become empty entries, with a single log line for the key. The sphere_sc
    // values are all plain and stay as they are.
    EXPECT_EQ(generator.m_sphereZones, (std::vector<std::string>{"world_select", "", "", ""}));
    EXPECT_EQ(generator.m_sphereScenes, (std::vector<std::string>{".start", ".1.2", "x", "y"}));
    EXPECT_EQ(fixtures::countInErrorLog("config_cached_names/setup.wrl: sphere_wz holds a name that is not a plain name"), 1);
    // The chain skips the names that leave the folder: ca leads on to cb.
    ASSERT_EQ(levelFiles(generator.m_startRooms), (std::vector<std::string>{"ca.lvl", "cb.lvl"}));
    EXPECT_EQ(generator.m_startRooms[0].m_nextRoom, "cb");
    EXPECT_EQ(generator.m_startRooms[1].m_prevRoom, "ca");
    EXPECT_EQ(fixtures::countInErrorLog("Room chain entry leaves its folder, skipped"), 2);

    std::string bytes;
    // The cleaned names go through the cache unchanged: the reader gets the same start rooms and
    // chain.
    ASSERT_TRUE(generator.serializeToBytes(bytes));
    AWorldGenerator again;
    again.setWorldDataPath(zonefix::kWorldRoot);
    // The name is set on the member directly rather than through setName.
    again.m_name = zone.name();
    ASSERT_TRUE(again.deserializeFromBytes(bytes, "config_cached_names.gen"));
    EXPECT_EQ(levelFiles(again.m_startRooms), levelFiles(generator.m_startRooms));
    EXPECT_EQ(again.m_startRooms[0].m_nextRoom, "cb");
}

TEST(WorldConfig, readsColourLists)
{
    const zonefix::Zone zone("config_colors");
    zone.setup("grid_size=9\n");
    // Lines starting with '#' are skipped. A line of only spaces gives an empty entry, and the
    // inner space of "evening calm" is dropped, giving "eveningcalm".
    zone.file("world_colors.dat", "# schemes\nafternoon_sunny\n  \nevening calm\n#skipped\n");
    zone.file("cave_colors.dat", "cave_dark\n");
    AWorldGenerator generator;
    fixtures::clearErrorLog();
    zone.configure(generator);
    EXPECT_EQ(generator.m_worldColors, (std::vector<std::string>{"afternoon_sunny", "", "eveningcalm"}));
    EXPECT_EQ(generator.m_caveColors, std::vector<std::string>{"cave_dark"});
    EXPECT_TRUE(generator.m_customColors.empty());
    // A missing custom_colors.dat is logged once and leaves the custom list empty.
    EXPECT_EQ(fixtures::countInErrorLog("Couldn't load world color def: custom_colors.dat"), 1);
}

TEST(WorldConfig, colourListsKeepOnlyNamesTheZoneCacheReadsBack)
{
    const zonefix::Zone zone("config_colors_damaged");
    zone.setup("grid_size=9\n");
    // One byte over kMaxCacheNameBytes is enough to be refused.
    const std::string tooLong(kMaxCacheNameBytes + 1, 'x');
    static const char kDamaged[] = "afternoon_sunny\nafte\0\0n_sunny\n../../secret\n \nsub/scheme\n";
    // The second argument is the cave list. World entries refused: the one with zero bytes,
    // "../../secret", "sub/scheme" and tooLong, four in all. The cave list refuses only "..".
    zone.colors(std::string(kDamaged, sizeof(kDamaged) - 1) + tooLong +
                    "\nevening_calm\n",
        "cave_dark\n..\n");
    AWorldGenerator generator;
    fixtures::clearErrorLog();
    zone.configure(generator);
    // The line of one space is kept as an empty name, as in the previous test.
    EXPECT_EQ(generator.m_worldColors, (std::vector<std::string>{"afternoon_sunny", "", "evening_calm"}));
    EXPECT_EQ(generator.m_caveColors, std::vector<std::string>{"cave_dark"});
    EXPECT_EQ(fixtures::countInErrorLog("config_colors_damaged/world_colors.dat is not a plain name"), 4);
    EXPECT_EQ(fixtures::countInErrorLog("config_colors_damaged/cave_colors.dat is not a plain name"), 1);
    // A damaged name is shown byte for byte, not cut at its first zero.
    EXPECT_EQ(fixtures::countInErrorLog("world_colors.dat is not a plain name, left out: afte\\x00\\x00n_sunny\n"), 1)
        << fixtures::errorLog();

    // What the zone keeps, its cache gives back.
    std::string bytes;
    ASSERT_TRUE(generator.serializeToBytes(bytes));
    AWorldGenerator again;
    again.setWorldDataPath(zonefix::kWorldRoot);
    again.m_name = zone.name();
    // The colour list that remains goes through the cache unchanged.
    ASSERT_TRUE(again.deserializeFromBytes(bytes, "config_colors_damaged.gen"));
    EXPECT_EQ(again.m_worldColors, generator.m_worldColors);
}
