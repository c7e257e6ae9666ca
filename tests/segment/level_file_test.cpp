// Level files: every record kind read from small fixtures, the links between records
// (parents, alternatives, names that find nothing), malformed values (one log line
// naming file, record and key; defaults kept), and the resolution of locations with
// the room's orientation and seed.
#include "core/random.h"
#include "segment/level_file.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Parses fixture text through loadFromMemory and expects it to report success, which every fixture
// here must do, damaged ones included; the path only names the file in log lines, and the level is
// returned even when the expectation fails, so the test goes on.
std::unique_ptr<AWorldSegmentData> parseLevel(const std::string& text, const std::string& path = "fixture.lvl")
{
    auto level = std::make_unique<AWorldSegmentData>();
    EXPECT_TRUE(level->loadFromMemory(text, path));
    return level;
}

// A block of key=value lines.
std::string block(const std::string& lines)
{
    // Each line passed in must already end in a newline; an empty argument gives "{\n}\n", a block
    // that still counts as an entry of kind kNone.
    return "{\n" + lines + "}\n";
}

// Equals the scene's default width and height, so room() matches a level that gives no size keys.
constexpr float kRoom = 5120.0f;

ARoomRectangle room(float width = kRoom, float height = kRoom)
{
    // Centres the rectangle on the origin: the first two values are minus half of each size, so
    // kRoom gives -2560, -2560, 5120, 5120.
    return {-width / 2.0f, -height / 2.0f, width, height};
}

} // namespace

TEST(LevelFile, readsTheSceneRecordWithItsDefaults)
{
    struct Case {
        const char* lines;
        float width, height, density;
        int32_t customColor, groundMode;
        uint32_t flags;
    };
    // cell_density=0 keeps the default 4 instead of storing zero, and cc and cm fill the custom
    // colour and ground mode; for the flags, sub=2 with sec=1 gives 8, so sec alone accounts for 8
    // and a sub of 2 sets nothing, while the five keys set to 1 give 15.
    const Case kCases[] = {
        {"type=scene\n", 5120, 5120, 4, 0, 0, 0},
        {"type=scene\nwidth=2560\nheight=10240\ncell_density=0\n", 2560, 10240, 4, 0, 0, 0},
        {"type=scene\ncell_density=2.5\ncc=3\ncm=1\n", 5120, 5120, 2.5f, 3, 1, 0},
        {"type=scene\nsub=1\nvis=1\nfdr=1\nsec=1\nbflip=1\n", 5120, 5120, 4, 0, 0, 15},
        {"type=scene\nsub=2\nsec=1\n", 5120, 5120, 4, 0, 0, 8},
    };
    for (const Case& c : kCases) {
        const auto level = parseLevel(block(c.lines));
        // ASSERT stops the test at the first row without a scene, because the lines after it
        // dereference the pointer; streaming c.lines names that row.
        ASSERT_NE(level->getScene(), nullptr) << c.lines;
        const ALevelScene& scene = *level->getScene();
        EXPECT_EQ(scene.m_width, c.width) << c.lines;
        EXPECT_EQ(scene.m_height, c.height) << c.lines;
        EXPECT_EQ(scene.m_cellDensity, c.density) << c.lines;
        EXPECT_EQ(scene.m_customColor, c.customColor) << c.lines;
        EXPECT_EQ(scene.m_groundMode, c.groundMode) << c.lines;
        EXPECT_EQ(scene.getSceneFlags(), c.flags) << c.lines;
    }
    // The last of several scene blocks is the scene, wherever it stands.
    const auto level = parseLevel(block("type=scene\nwidth=1024\n") + block("type=loc\nname=l1\n")
        + block("type=scene\nwidth=2048\n"));
    EXPECT_EQ(level->getScene()->m_width, 2048.0f);
    // A file whose blocks hold no scene record gives a null scene, not a default one.
    EXPECT_EQ(parseLevel(block("type=loc\nname=l1\n"))->getScene(), nullptr);
}

TEST(LevelFile, keepsAnEntryPerBlockAndARecordPerKnownKind)
{
    // Ten blocks in all: the comment line outside them makes no entry, while the empty block, the
    // block typed "Loc" and the block without a type each make an entry of kind kNone, so type
    // matching is case sensitive.
    const std::string text = "# comment\n" + block("type=scene\n") + block("type=loc\nname=l1\n")
        + block("type=area\nname=a1\nl=l1\n") + block("type=tag\nname=t1\nt=start\nl=l1\n")
        + block("type=path\nname=p1\ns=l1\ne=l1\n") + block("type=objects\nname=o1\nobjects=rock\n")
        + block("type=exit\nname=left\nl=l1\n") + block("") + block("type=Loc\nname=x\n") + block("name=only\n");
    const auto level = parseLevel(text);
    const LevelRecordKind kinds[] = {LevelRecordKind::kScene, LevelRecordKind::kLocation, LevelRecordKind::kArea,
        LevelRecordKind::kTag, LevelRecordKind::kPath, LevelRecordKind::kObjects, LevelRecordKind::kExit,
        LevelRecordKind::kNone, LevelRecordKind::kNone, LevelRecordKind::kNone};
    // ASSERT guards the indexing below, which would run past the end with fewer entries.
    ASSERT_EQ(level->m_entries.size(), std::size(kinds));
    for (size_t i = 0; i < std::size(kinds); ++i)
        EXPECT_EQ(level->m_entries[i].kind, kinds[i]) << i;
    EXPECT_EQ(level->m_entries[7].name, "");
    // A block with no known kind still keeps its name.
    EXPECT_EQ(level->m_entries[9].name, "only");
    // Only the seven known kinds add to the typed lists, one record each; the three kNone entries
    // add none.
    EXPECT_EQ(level->m_locations.size(), 1u);
    EXPECT_EQ(level->m_areas.size(), 1u);
    EXPECT_EQ(level->m_tags.size(), 1u);
    EXPECT_EQ(level->m_paths.size(), 1u);
    EXPECT_EQ(level->m_poolEntries.size(), 1u);
    EXPECT_EQ(level->m_exits.size(), 1u);
    EXPECT_EQ(level->m_exits[0]->getName(), "left");
    // The area's l=l1 is linked to the location record itself.
    EXPECT_EQ(level->m_areas[0]->m_location, level->m_locations[0].get());
}

TEST(LevelFile, readsLocationsWithTheirOffsets)
{
    struct Case {
        const char* lines;
        LocationCoordinateKind kind;
        LocationOffsetMode mode;
        float ranges[4]; // first low, second low, first high, second high
        float weight;
        bool snap;
        // Number of "malformed location data." lines the row must log.
        int malformedLines;
    };
    using K = LocationCoordinateKind;
    using M = LocationOffsetMode;
    // Offset pairs are stored differently per mode: for o=r the first pair is the first range's
    // low and high (0 and 3.14) and the second pair the second range's (100 and 200), while for
    // o=s the first pair holds both lows (-0.1, -0.2) and the second both highs. t=A is not t=a,
    // so the kind stays relative.
    const Case kCases[] = {
        {"", K::kRelative, M::kNone, {0, 0, 0, 0}, 1, false, 0},
        {"t=a\n", K::kAbsolute, M::kNone, {0, 0, 0, 0}, 1, false, 0},
        {"t=A\n", K::kRelative, M::kNone, {0, 0, 0, 0}, 1, false, 0},
        {"o=r;0,3.14;100,200\npw=0.5\nc=1\n", K::kRelative, M::kPolar, {0, 100, 3.14f, 200}, 0.5f, true, 0},
        {"o=s;-0.1,-0.2;0.3,0.4\n", K::kRelative, M::kBox, {-0.1f, -0.2f, 0.3f, 0.4f}, 1, false, 0},
        {"o=r\n", K::kRelative, M::kNone, {0, 0, 0, 0}, 1, false, 0},        // one part: no offset, silent
        {"o=q;1,2;3,4\npw=0.5\n", K::kRelative, M::kNone, {0, 0, 0, 0}, 0.5f, false, 0}, // unknown mode
        // Missing or unreadable parts: logged, the parse ends, the later keys keep their defaults.
        {"o=r;1,2\npw=0.5\nc=1\n", K::kRelative, M::kPolar, {1, 0, 2, 0}, 1, false, 1},
        {"o=s;1,2;3\npw=0.5\n", K::kRelative, M::kBox, {1, 2, 0, 0}, 1, false, 1},
        {"o=r;x,2;3,4\n", K::kRelative, M::kPolar, {0, 0, 0, 0}, 1, false, 1},
    };
    // In the malformed rows the mode is already set when the error ends the parse: o=r;1,2 keeps
    // firstLow 1 and firstHigh 2, o=s;1,2;3 keeps both lows, o=r;x,2;3,4 stores no range, and pw
    // and c after them are not applied; an unknown mode letter instead logs nothing and lets pw be
    // read.
    for (const Case& c : kCases) {
        // Cleared per row so the count at the end belongs to this row alone.
        fixtures::clearErrorLog();
        // x, y and z come before the row's keys, so they are read even where the offset error ends
        // the parse, and the checks on them hold in every row.
        const auto level = parseLevel(block(std::string("type=loc\nname=l1\nx=0.25\ny=-0.5\nz=30\n") + c.lines));
        ASSERT_EQ(level->m_locations.size(), 1u) << c.lines;
        const ALevelLocation& location = *level->m_locations[0];
        EXPECT_EQ(location.m_coordinateKind, c.kind) << c.lines;
        EXPECT_EQ(location.m_offsetMode, c.mode) << c.lines;
        EXPECT_EQ(location.m_firstRangeLow, c.ranges[0]) << c.lines;
        EXPECT_EQ(location.m_secondRangeLow, c.ranges[1]) << c.lines;
        EXPECT_EQ(location.m_firstRangeHigh, c.ranges[2]) << c.lines;
        EXPECT_EQ(location.m_secondRangeHigh, c.ranges[3]) << c.lines;
        EXPECT_EQ(location.m_weight, c.weight) << c.lines;
        EXPECT_EQ(location.m_snapToCell, c.snap) << c.lines;
        EXPECT_EQ(location.m_x, 0.25f);
        EXPECT_EQ(location.m_y, -0.5f);
        EXPECT_EQ(location.m_z, 30.0f);
        EXPECT_EQ(fixtures::countInErrorLog("malformed location data."), c.malformedLines) << c.lines;
    }
    // pp, di, po and nt fill keep-parent-position, own-height, pattern layout name and pattern
    // colour; their effect on positions is checked in parentsOffsetsAndKeptPositions.
    const auto level = parseLevel(block("type=loc\nname=l1\npp=1\ndi=1\npo=stones\nnt=3\n"));
    const ALevelLocation& location = *level->m_locations[0];
    EXPECT_TRUE(location.m_keepParentPosition);
    EXPECT_TRUE(location.m_ownHeight);
    EXPECT_EQ(location.m_patternLayoutName, "stones");
    EXPECT_EQ(location.m_patternColor, 3);
}

TEST(LevelFile, linksParentsAlternativesAndNames)
{
    // Names point both ways in the file: child, heavy, whole and orphan name root before its
    // block, and lake names a location declared after it; an unknown name, as for orphan, lost and
    // l2, gives a null link.
    const std::string text = block("type=loc\nname=child\nparent=root\npw=0.5\n")
        + block("type=loc\nname=heavy\nparent=root\n") + block("type=loc\nname=whole\nparent=root\npw=1\n")
        + block("type=loc\nname=orphan\nparent=nowhere\npw=0.5\n") + block("type=loc\nname=root\n")
        + block("type=loc\nname=twice\nx=0.1\n") + block("type=loc\nname=twice\nx=0.2\n")
        + block("type=area\nname=lake\nl=late\n") + block("type=area\nname=lost\nl=missing\n")
        + block("type=loc\nname=late\n") + block("type=area\nname=lrea\nl=root\n")
        + block("type=exit\nname=up\nl=root\nl2=missing\n");
    // Cleared before the parse so the final check covers every name that finds nothing.
    fixtures::clearErrorLog();
    const auto level = parseLevel(text);
    ALevelLocation* root = level->findLocation("root");
    ALevelLocation* child = level->findLocation("child");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->m_parent, root); // the parent comes later in the file
    EXPECT_EQ(level->findLocation("heavy")->m_parent, root);
    // Only child joins root's alternatives: heavy has the default weight 1 and whole gives pw=1,
    // so a weight of 1 keeps a child out of the list, and orphan's parent is never found.
    ASSERT_EQ(root->m_alternatives.size(), 1u);
    EXPECT_EQ(root->m_alternatives[0], child);
    EXPECT_EQ(level->findLocation("orphan")->m_parent, nullptr);

    // Both "twice" records are listed; every lookup finds the later one.
    EXPECT_EQ(level->m_locations.size(), 8u);
    EXPECT_EQ(level->findLocation("twice")->m_x, 0.2f);

    EXPECT_EQ(level->findArea("lake")->m_location, level->findLocation("late"));
    EXPECT_EQ(level->findArea("lost")->m_location, nullptr);
    EXPECT_EQ(level->findArea("nothing"), nullptr);
    EXPECT_EQ(level->m_exits[0]->m_location, root);
    EXPECT_EQ(level->m_exits[0]->m_location2, nullptr);

    // Parents: "l..." names try the locations first, everything else the areas.
    EXPECT_EQ(level->findParent("late"), level->findLocation("late"));
    EXPECT_EQ(level->findParent("lake"), level->findArea("lake"));
    EXPECT_EQ(level->findParent("lrea"), level->findArea("lrea"));
    EXPECT_EQ(level->findParent("root"), nullptr);
    EXPECT_EQ(level->findParent(""), nullptr);
    EXPECT_EQ(fixtures::errorLog(), ""); // names that find nothing are silent
}

TEST(LevelFile, readsAreaSizesModesAndTheirKeys)
{
    struct Case {
        const char* lines;
        float sizes[4]; // min w, min h, max w, max h
        LevelAreaMode mode;
        LevelAreaShape shape;
        // Number of log lines naming key 'r'.
        int malformedLines;
    };
    using M = LevelAreaMode;
    using S = LevelAreaShape;
    // One number per side sets width and height alike; a max below the min is raised to it per
    // axis, so r=400,100;200,300 keeps max height 300 but lifts max width to 400; r=300 fills all
    // four sizes yet logs a line; r=abc;300 and r=100;30x keep every default 1, even the readable
    // 100, while m is still applied. Water is not water, so the mode stays plain.
    const Case kCases[] = {
        {"", {1, 1, 1, 1}, M::kPlain, S::kEllipse, 0},
        {"r=200;400\nm=clear\n", {200, 200, 400, 400}, M::kClear, S::kEllipse, 0},
        {"r=200,100;300,150\nm=fill\nt=c\n", {200, 100, 300, 150}, M::kFill, S::kEllipse, 0},
        {"r=400;200\nm=block\nt=r\n", {400, 400, 400, 400}, M::kBlock, S::kRectangle, 0},
        {"r=400,100;200,300\nm=Water\n", {400, 100, 400, 300}, M::kPlain, S::kEllipse, 0},
        {"r=300\nm=wind\n", {300, 300, 300, 300}, M::kWind, S::kEllipse, 1},
        {"r=abc;300\nm=objects\n", {1, 1, 1, 1}, M::kObjects, S::kEllipse, 1},
        {"r=100;30x\n", {1, 1, 1, 1}, M::kPlain, S::kEllipse, 1},
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        const auto level = parseLevel(block("type=loc\nname=l1\n") + block(std::string("type=area\nname=a1\nl=l1\n") + c.lines));
        const ALevelArea& area = *level->findArea("a1");
        EXPECT_EQ(area.m_minHalfWidth, c.sizes[0]) << c.lines;
        EXPECT_EQ(area.m_minHalfHeight, c.sizes[1]) << c.lines;
        EXPECT_EQ(area.m_maxHalfWidth, c.sizes[2]) << c.lines;
        EXPECT_EQ(area.m_maxHalfHeight, c.sizes[3]) << c.lines;
        EXPECT_EQ(area.m_mode, c.mode) << c.lines;
        EXPECT_EQ(area.m_shape, c.shape) << c.lines;
        EXPECT_EQ(fixtures::countInErrorLog("key 'r'"), c.malformedLines) << c.lines;
    }

    // The extra keys of a mode are read only in that mode.
    const std::string extras = "op=pool\nos=set\nh1=10\nh2=90\nwd=45\nws=2\nwf=3\nsh=1\nsd=1\nh=1\nom=1\npr=7\n";
    struct ModeCase {
        const char* mode;
        bool pool, wind, water;
    };
    for (const ModeCase& c : {ModeCase{"objects", true, false, false}, ModeCase{"wind", false, true, false},
             ModeCase{"water", false, false, true}, ModeCase{"clear", false, false, false}}) {
        const auto level = parseLevel(block("type=loc\nname=l1\n")
            + block(std::string("type=area\nname=a1\nl=l1\nm=") + c.mode + "\n" + extras));
        const ALevelArea& area = *level->findArea("a1");
        // Each check compares whether the value was read with the row's flag, so it fails both
        // when a key is read in another mode and when its own mode drops it.
        EXPECT_EQ(area.m_poolName == "pool", c.pool) << c.mode;
        EXPECT_EQ(area.m_settingsName == "set", c.pool) << c.mode;
        EXPECT_EQ(area.m_highestHeight == 90.0f, c.pool) << c.mode;
        EXPECT_EQ(area.m_windDirection == 45 && area.m_windStrength == 2 && area.m_windGust == 3, c.wind) << c.mode;
        EXPECT_EQ(area.m_shallowWater && area.m_squareWater, c.water) << c.mode;
        // h and om, like pr, are read whatever the mode.
        EXPECT_TRUE(area.m_setHeight && area.m_markCells) << c.mode;
        EXPECT_EQ(area.m_priority, 7) << c.mode;
    }
}

TEST(LevelFile, readsTagsPathsExitsAndPoolEntries)
{
    // t3 has the miscased kind Start and no location; p2 names a start that does not exist and
    // gives no d; o2 has an empty parent and the miscased placement Area.
    const std::string text = block("type=loc\nname=a\n") + block("type=loc\nname=b\n")
        + block("type=tag\nname=t1\nt=start\nl=a\n") + block("type=tag\nname=t2\nt=gate\nl=b\n")
        + block("type=tag\nname=t3\nt=Start\n") + block("type=path\nname=p1\ns=a\ne=b\nd=2\nw=3\npr=40\n")
        + block("type=path\nname=p2\ns=x\n") + block("type=exit\nname=right\nl=a\nl2=b\nprio=1\nmaj=1\nsolv=1\n")
        + block("type=exit\nname=down\nl=b\nprio=2\nmaj=0\n")
        + block("type=objects\nname=o1\nobjects=sphere1,,rock ,\nparent=a\nplacement=area\npattern=once\ndensity=0.5\n")
        + block("type=objects\nname=o2\nparent=\nplacement=Area\npattern=cluster_cont\n")
        + block("type=objects\nname=o3\nplacement=cell_blocked_hard\npattern=rno\n");
    const auto level = parseLevel(text);
    ALevelLocation* a = level->findLocation("a");
    ALevelLocation* b = level->findLocation("b");

    ASSERT_EQ(level->m_tags.size(), 3u);
    EXPECT_EQ(level->m_tags[0]->m_kind, LevelTagKind::kStart);
    EXPECT_EQ(level->m_tags[0]->m_location, a);
    EXPECT_EQ(level->m_tags[1]->m_kind, LevelTagKind::kGate);
    // Start is not start, so the kind is kNone.
    EXPECT_EQ(level->m_tags[2]->m_kind, LevelTagKind::kNone);
    EXPECT_EQ(level->m_tags[2]->m_location, nullptr);

    ASSERT_EQ(level->m_paths.size(), 2u);
    const ALevelPath& path = *level->m_paths[0];
    EXPECT_EQ(path.getName(), "p1");
    EXPECT_EQ(path.m_start, a);
    EXPECT_EQ(path.m_end, b);
    EXPECT_EQ(path.m_kind, 2);
    EXPECT_EQ(path.m_width, 3);
    EXPECT_EQ(path.m_priority, 40);
    EXPECT_EQ(level->m_paths[1]->m_start, nullptr);
    // p2 gives no d, so its kind stays 0.
    EXPECT_EQ(level->m_paths[1]->m_kind, 0);

    ASSERT_EQ(level->m_exits.size(), 2u);
    EXPECT_EQ(level->m_exits[0]->m_location2, b);
    EXPECT_TRUE(level->m_exits[0]->m_priority && level->m_exits[0]->m_major && level->m_exits[0]->m_solvable);
    // prio=2 leaves m_priority false just as maj=0 leaves m_major false, and with no solv key
    // m_solvable stays false.
    EXPECT_FALSE(level->m_exits[1]->m_priority || level->m_exits[1]->m_major || level->m_exits[1]->m_solvable);

    ASSERT_EQ(level->m_poolEntries.size(), 3u);
    const AObjectPoolEntry& once = *level->m_poolEntries[0];
    // The list "sphere1,,rock ," loses its empty items and the space after rock.
    EXPECT_EQ(once.m_objects, (std::vector<std::string>{"sphere1", "rock"}));
    EXPECT_EQ(once.m_parent, "a");
    EXPECT_EQ(once.m_placement, PoolPlacement::kArea);
    EXPECT_EQ(once.m_pattern, PoolPattern::kOnce);
    EXPECT_EQ(once.m_density, 0.5f);
    // An empty parent value becomes "global".
    EXPECT_EQ(level->m_poolEntries[1]->m_parent, "global");
    // The miscased Area is not matched and gives kCellAny.
    EXPECT_EQ(level->m_poolEntries[1]->m_placement, PoolPlacement::kCellAny);
    EXPECT_EQ(level->m_poolEntries[1]->m_pattern, PoolPattern::kClusterCont);
    EXPECT_TRUE(level->m_poolEntries[1]->m_objects.empty());
    EXPECT_EQ(level->m_poolEntries[2]->m_placement, PoolPlacement::kCellBlockedHard);
    // rno selects kRandomNonOverlapping.
    EXPECT_EQ(level->m_poolEntries[2]->m_pattern, PoolPattern::kRandomNonOverlapping);
}

TEST(LevelFile, malformedNumbersLogFileRecordAndKeyAndKeepDefaults)
{
    fixtures::clearErrorLog();
    // Eight values fail: width, cell_density, cc and sub in the scene, x, pw and nt in spot, d in
    // trail; 1.5e is rejected whole rather than read as 1.5, and w=3.7 is not among them.
    const auto level = parseLevel(block("type=scene\nwidth=wide\ncell_density=1.5e\ncc=x\nsub=yes\n")
            + block("type=loc\nname=spot\nx=abc\ny=0.5\npw=nan\nnt=?\n")
            + block("type=path\nname=trail\nd=two\nw=3.7\n"),
        "data/world/test/odd.lvl");
    const ALevelScene& scene = *level->getScene();
    EXPECT_EQ(scene.m_width, 5120.0f);
    EXPECT_EQ(scene.m_cellDensity, 4.0f);
    EXPECT_EQ(scene.m_customColor, 0);
    // sub=yes leaves the sub-scene flag unset.
    EXPECT_FALSE(scene.m_subScene);
    const ALevelLocation& spot = *level->findLocation("spot");
    EXPECT_EQ(spot.m_x, 0.0f);
    EXPECT_EQ(spot.m_y, 0.5f);
    // pw=nan is rejected, so the weight stays 1.
    EXPECT_EQ(spot.m_weight, 1.0f);
    EXPECT_EQ(level->m_paths[0]->m_kind, 0);
    EXPECT_EQ(level->m_paths[0]->m_width, 3); // an integer is the value's leading integer

    const std::string log = fixtures::errorLog();
    // Each failure gets its own line naming the file's path, then record and key, then the raw
    // value in quotes.
    EXPECT_EQ(fixtures::countOccurrences(log, "Malformed value in level file data/world/test/odd.lvl"), 8) << log;
    EXPECT_EQ(fixtures::countOccurrences(log, "record 'spot', key 'x': 'abc'"), 1) << log;
    EXPECT_EQ(fixtures::countOccurrences(log, "record 'trail', key 'd'"), 1) << log;
}

TEST(LevelFile, loadsFromTheDataFolderAndFailsQuietlyOnAMissingFile)
{
    fixtures::writeText("fixtures/levels/room.lvl", block("type=scene\nwidth=1024\n") + block("type=loc\nname=l1\n"));
    AWorldSegmentData level;
    // load takes the same relative path the fixture was written to, and getLevelPath gives it back
    // unchanged.
    ASSERT_TRUE(level.load("fixtures/levels/room.lvl"));
    EXPECT_EQ(level.getLevelPath(), "fixtures/levels/room.lvl");
    EXPECT_EQ(level.getScene()->m_width, 1024.0f);
    EXPECT_EQ(level.m_locations.size(), 1u);

    fixtures::clearErrorLog();
    AWorldSegmentData missing;
    // A missing file and an empty path both fail without a log line and leave the object with no
    // scene and no entries.
    EXPECT_FALSE(missing.load("fixtures/levels/none.lvl"));
    EXPECT_FALSE(missing.load(""));
    EXPECT_EQ(missing.getScene(), nullptr);
    EXPECT_TRUE(missing.m_entries.empty());
    EXPECT_EQ(fixtures::errorLog(), "");
}

TEST(LevelFile, aDamagedFileIsReadAsFarAsItGoesAndNamed)
{
    // An empty, cut or garbled level file gives what its blocks hold, with one line
    // naming the file and what is wrong with it.
    struct Case {
        const char* about;
        std::string text;
        const char* damage; // null: a sound file, nothing logged
        float width;        // of the scene record; 0: none
        size_t locations;
    };
    const std::string scene = block("type=scene\nwidth=1024\n");
    // 48 NUL bytes form one line that is no key=value pair, and both findings share one message; a
    // file cut inside a block still keeps that block's location; a line whose '=' is another byte
    // leaves width at 5120; pairs outside braces make no record, so l2 is lost; CR LF ends,
    // comments and whitespace-only lines pass without a word.
    const Case kCases[] = {
        {"whole", scene + block("type=loc\nname=l1\n"), nullptr, 1024.0f, 1},
        {"empty", "", "no blocks", 0.0f, 0},
        {"only comments", "# a room\n", "no blocks", 0.0f, 0},
        {"zeroed", std::string(48, '\0'), "no blocks, 1 line that is not a key=value pair", 0.0f, 0},
        {"cut inside a block", scene + "{\ntype=loc\nname=l1\nx=0.", "ends inside a block", 1024.0f, 1},
        {"a line without its '='", block("type=scene\nwidth\xc2" "1024\n") + block("type=loc\nname=l1\n"),
            "1 line that is not a key=value pair", 5120.0f, 1},
        {"pairs outside any block", scene + "type=loc\nname=l2\n", "2 lines that are not key=value pairs", 1024.0f, 0},
        {"comments, blank lines and CR LF ends", "# a room\r\n\r\n{\r\ntype=scene\r\n  \r\n}\r\n", nullptr, 5120.0f,
            0},
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        const auto level = parseLevel(c.text, "data/world/test/damaged.lvl");
        // A level without a scene reads as width 0 so all rows share one comparison.
        EXPECT_EQ(level->getScene() != nullptr ? level->getScene()->m_width : 0.0f, c.width) << c.about;
        EXPECT_EQ(level->m_locations.size(), c.locations) << c.about;
        if (c.damage == nullptr) {
            EXPECT_EQ(fixtures::errorLog(), "") << c.about;
        } else {
            const std::string line = std::string("Damaged level file data/world/test/damaged.lvl: ") + c.damage + "\n";
            // Finding "Error: " once shows that every finding about a file goes into a single log
            // line.
            EXPECT_EQ(fixtures::countInErrorLog(line), 1) << c.about << ": " << fixtures::errorLog();
            EXPECT_EQ(fixtures::countInErrorLog("Error: "), 1) << c.about << ": " << fixtures::errorLog();
        }
    }
}

TEST(LevelFile, theDataSetsLevelFilesAreReadWithoutAWord)
{
    size_t files = 0;
    // Walks every subfolder of data/world under the working directory; only regular files ending
    // in .lvl count.
    for (const auto& entry : std::filesystem::recursive_directory_iterator("data/world")) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || entry.path().extension() != ".lvl")
            continue;
        ++files;
        fixtures::clearErrorLog();
        AWorldSegmentData level;
        EXPECT_TRUE(level.load(path)) << path;
        EXPECT_NE(level.getScene(), nullptr) << path;
        EXPECT_EQ(fixtures::errorLog(), "") << path;
    }
    // Fails when no level file was found, so the test cannot pass over an empty folder.
    EXPECT_GT(files, 0u);
}

TEST(LevelLocations, orientationFlagsFollowTheTableAndInvert)
{
    struct Case {
        int32_t rotation;
        bool mirror;
        RoomOrientationFlags flags;
    };
    // swapAxes is set for odd rotations, mirrorY for rotations 2 and 3, and mirrorX for rotations
    // 1 and 2, with the mirror argument inverting mirrorX in every row.
    const Case kCases[] = {
        {0, false, {false, false, false}}, {0, true, {false, true, false}},
        {1, false, {true, true, false}},   {1, true, {true, false, false}},
        {2, false, {false, true, true}},   {2, true, {false, false, true}},
        {3, false, {true, false, true}},   {3, true, {true, true, true}},
    };
    for (const Case& c : kCases) {
        const RoomOrientationFlags flags = computeOrientationFlags(c.rotation, c.mirror);
        EXPECT_EQ(flags.swapAxes, c.flags.swapAxes) << c.rotation << c.mirror;
        EXPECT_EQ(flags.mirrorX, c.flags.mirrorX) << c.rotation << c.mirror;
        EXPECT_EQ(flags.mirrorY, c.flags.mirrorY) << c.rotation << c.mirror;
        // Both outputs start at the wrong answer so the checks below fail if orientationFromFlags
        // leaves either untouched.
        int32_t rotation = -1;
        bool mirror = !c.mirror;
        orientationFromFlags(flags, rotation, mirror);
        EXPECT_EQ(rotation, c.rotation);
        EXPECT_EQ(mirror, c.mirror);
    }
    // A rotation outside 0 to 3 gives no flags at all, even with the mirror set.
    const RoomOrientationFlags none = computeOrientationFlags(4, true);
    EXPECT_FALSE(none.swapAxes || none.mirrorX || none.mirrorY);
}

TEST(LevelLocations, resolveWithTheRoomsOrientation)
{
    struct Case {
        const char* lines;
        int32_t rotation;
        bool mirror;
        float width, height;
        float x, y, z;
    };
    // Relative values scale by the room, 0.25 × 5120 = 1280 and 0.125 × 5120 = 640; mirroring
    // flips x, rotation 2 flips both; absolute values are taken as given; x=2 gives 10240 and y=-3
    // gives -15360, both clamped to ±2560; z passes unscaled, and even values near the float limit
    // end on the border.
    const Case kCases[] = {
        // Turned once: the offset is swapped, scaled by the turned room and mirrored in x.
        {"x=0\ny=0.25\n", 1, false, 5120, 10240, -2560, 0, 0},
        {"x=0.25\ny=0.125\nz=40\n", 0, false, 5120, 5120, 1280, 640, 40},
        {"x=0.25\ny=0.125\n", 0, true, 5120, 5120, -1280, 640, 0},
        {"x=0.25\ny=0.125\n", 2, false, 5120, 5120, -1280, -640, 0},
        {"t=a\nx=300\ny=-200\n", 0, false, 5120, 5120, 300, -200, 0},
        {"x=2\ny=-3\n", 0, false, 5120, 5120, 2560, -2560, 0},          // clamped onto the border
        {"t=a\nx=3e38\ny=3e38\no=r;0,1;3e38,3.4e38\n", 0, false, 5120, 5120, 2560, 2560, 0},
    };
    for (const Case& c : kCases) {
        // std::to_string writes 5120 as "5120.000000", which the float reader accepts.
        const auto level = parseLevel(block("type=scene\nwidth=" + std::to_string(c.width) + "\nheight="
            + std::to_string(c.height) + "\n") + block(std::string("type=loc\nname=l1\n") + c.lines));
        const RoomOrientationFlags flags = computeOrientationFlags(c.rotation, c.mirror);
        XKRandom random(1);
        // The rectangle is taken with swapAxes, so in the first row the turned room is 10240 wide:
        // 0.25 × 10240 = 2560, mirrored to -2560.
        level->resolveLocations(random, 7, level->getScene()->getRoomRectangle(flags.swapAxes), flags.swapAxes,
            flags.mirrorX, flags.mirrorY);
        const ALevelLocation& location = *level->m_locations[0];
        EXPECT_FLOAT_EQ(location.m_resolvedX, c.x) << c.lines << " rotation " << c.rotation;
        EXPECT_FLOAT_EQ(location.m_resolvedY, c.y) << c.lines << " rotation " << c.rotation;
        EXPECT_FLOAT_EQ(location.m_resolvedZ, c.z) << c.lines;
        // A location without a parent or weight is active in every row.
        EXPECT_TRUE(location.m_active);
    }
}

TEST(LevelLocations, parentsOffsetsAndKeptPositions)
{
    // root is absolute at 100, 200, 50 and every other location hangs under it except box.
    const auto level = parseLevel(block("type=loc\nname=root\nt=a\nx=100\ny=200\nz=50\n")
        + block("type=loc\nname=kept\nparent=root\nx=0.4\no=r;0,6;10,20\npp=1\nz=5\n")
        + block("type=loc\nname=flat\nparent=root\nt=a\nx=10\ndi=1\nz=7\n")
        + block("type=loc\nname=ring\nparent=root\nt=a\no=r;1,0;100,100\n")
        + block("type=loc\nname=box\nt=a\no=s;-10,20;10,30\n"));
    XKRandom random(3);
    level->resolveLocations(random, 11, room(), false, false, false);
    const ALevelLocation& kept = *level->findLocation("kept");
    // pp=1 keeps the parent's x and y in spite of x=0.4 and the polar offset, yet z still adds: 50
    // + 5 = 55.
    EXPECT_EQ(kept.m_resolvedX, 100.0f);
    EXPECT_EQ(kept.m_resolvedY, 200.0f);
    EXPECT_EQ(kept.m_resolvedZ, 55.0f);
    const ALevelLocation& flat = *level->findLocation("flat");
    // An absolute x of 10 under the parent gives 100 + 10 = 110, and di=1 keeps z at 7 instead of
    // 57.
    EXPECT_EQ(flat.m_resolvedX, 110.0f);
    EXPECT_EQ(flat.m_resolvedZ, 7.0f);
    // A reversed angle range draws the angle from the whole circle; the radius is 100.
    const ALevelLocation& ring = *level->findLocation("ring");
    EXPECT_NEAR(std::hypot(ring.m_resolvedX - 100.0f, ring.m_resolvedY - 200.0f), 100.0f, 1e-3f);
    const ALevelLocation& box = *level->findLocation("box");
    // box has no parent and x, y of 0, so its position is the drawn box offset: x in -10..10, y in
    // 20..30.
    EXPECT_GE(box.m_resolvedX, -10.0f);
    EXPECT_LE(box.m_resolvedX, 10.0f);
    EXPECT_GE(box.m_resolvedY, 20.0f);
    EXPECT_LE(box.m_resolvedY, 30.0f);
}

TEST(LevelLocations, alternativesAreChosenByWeightAndRunsRepeat)
{
    // a and b split root at 0.25 to 0.25, single is single_root's only alternative at 0.3, and
    // maybe has no parent but a weight of 0.6.
    const auto level = parseLevel(block("type=loc\nname=root\n") + block("type=loc\nname=a\nparent=root\npw=0.25\n")
        + block("type=loc\nname=b\nparent=root\npw=0.25\n") + block("type=loc\nname=under_a\nparent=a\n")
        + block("type=loc\nname=single_root\n") + block("type=loc\nname=single\nparent=single_root\npw=0.3\n")
        + block("type=loc\nname=maybe\npw=0.6\no=r;0,6;0,0.2\n"));
    const ALevelLocation& a = *level->findLocation("a");
    const ALevelLocation& b = *level->findLocation("b");
    const ALevelLocation& underA = *level->findLocation("under_a");
    const ALevelLocation& single = *level->findLocation("single");
    const ALevelLocation& maybe = *level->findLocation("maybe");
    constexpr int kRuns = 4000;
    int aChosen = 0;
    int singleActive = 0;
    int maybeActive = 0;
    XKRandom random(99);
    // First number of a fresh generator seeded 99, kept to compare with after the 4000 resolves.
    const uint32_t before = [] {
        XKRandom probe(99);
        return probe.nextUInt32();
    }();
    // The seed changes every run while the same generator object is passed in.
    for (uint32_t seed = 0; seed < kRuns; ++seed) {
        level->resolveLocations(random, seed, room(), false, false, false);
        EXPECT_NE(a.m_active, b.m_active) << seed; // exactly one of the two
        // under_a follows its parent: it is active only in runs where a was chosen.
        EXPECT_EQ(underA.m_active, a.m_active) << seed;
        aChosen += a.m_active ? 1 : 0;
        singleActive += single.m_active ? 1 : 0;
        maybeActive += maybe.m_active ? 1 : 0;
    }
    // With a tolerance of 0.05 over 4000 runs: two equal weights give half each, so sibling
    // weights are relative, while a lone alternative's 0.3 and a parentless location's 0.6 act as
    // the chance of being active.
    EXPECT_NEAR(aChosen / double(kRuns), 0.5, 0.05);
    EXPECT_NEAR(singleActive / double(kRuns), 0.3, 0.05);
    EXPECT_NEAR(maybeActive / double(kRuns), 0.6, 0.05);
    // The caller's generator never moved.
    EXPECT_EQ(random.nextUInt32(), before);

    // The same seed twice gives the same positions, activity and choices.
    XKRandom other(5);
    // swapAxes and mirrorX are set here so the oriented path is repeated too.
    level->resolveLocations(other, 1234, room(), true, true, false);
    std::vector<float> first;
    for (const auto& location : level->m_locations) {
        first.insert(first.end(), {location->m_resolvedX, location->m_resolvedY, float(location->m_active),
                                      float(location->m_chosenAlternative)});
    }
    // Same seed again after a full resolve: what the first call left behind must not change the
    // result.
    level->resolveLocations(other, 1234, room(), true, true, false);
    std::vector<float> second;
    for (const auto& location : level->m_locations) {
        second.insert(second.end(), {location->m_resolvedX, location->m_resolvedY, float(location->m_active),
                                       float(location->m_chosenAlternative)});
    }
    EXPECT_EQ(first, second);
}

TEST(LevelLocations, aCycleOfParentsEndsAndRepeats)
{
    // a and b name each other as parent, both absolute.
    const auto level = parseLevel(block("type=loc\nname=a\nparent=b\nt=a\nx=10\n")
        + block("type=loc\nname=b\nparent=a\nt=a\nx=20\n"));
    XKRandom random(1);
    level->resolveLocations(random, 4, room(), false, false, false);
    const float ax = level->findLocation("a")->m_resolvedX;
    const float bx = level->findLocation("b")->m_resolvedX;
    level->resolveLocations(random, 4, room(), false, false, false);
    EXPECT_EQ(level->findLocation("a")->m_resolvedX, ax);
    EXPECT_EQ(level->findLocation("b")->m_resolvedX, bx);
    // The cycle is cut at b, which keeps its own 20, and a adds its 10 on top to give 30.
    EXPECT_EQ(ax, 30.0f);
    EXPECT_EQ(bx, 20.0f);
}
