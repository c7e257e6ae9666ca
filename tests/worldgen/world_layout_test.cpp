// Grid layout and the generation driver: for many seeds and several set-ups every
// rule holds on the accepted grid (checked here independently of the validator:
// exits answered, all rooms reachable, loops, minor-gated majors, priority exits,
// start next to a normal room, room counts); the same seed gives the same grid byte
// for byte; set-ups that no seed satisfies fail within the attempt cap; and the
// validation rules, colour regions and room pools on small hand-made grids.
#include "support/test_files.h"
#include "worldgen/world_generator.h"
#include "worldgen/layout_check.h"
#include "worldgen/zone_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <tuple>
#include <set>

namespace {

using zonefix::makeGrid;
using zonefix::putRoom;
using layoutcheck::brokenRule;

void writeStandardZone(const zonefix::Zone& zone, const std::string& setup, bool signpost = false)
{
    // The set-up text goes in first, so the zone's options are on disk before the generator is
    // configured from this fixture.
    zone.setup(setup);
    // The same catalogue call backs every case, so a failure points at the set-up string rather
    // than at the rooms on offer.
    zone.standardRooms(3, 2);
    // Only the priority case asks for the extra room; it is a two-exit room with exits 1 and 4,
    // which the hand-made grids below show are opposite sides (+x and -x).
    if (signpost)
        zone.room("01_normal/02", "signpost.lvl", 1 | 4, 1 | 4, 1);
}

} // namespace

// Forty consecutive seeds per set-up exercise the retry loop as well as the first attempt, since
// some seeds are rejected before one passes.
TEST(WorldLayout, everyRuleHoldsForManySeeds)
{
    struct Case {
        const char* zone;
        const char* setup;
        bool signpost;
    };
    // Each entry leans on a different rule: a minimum room count, a required loop, a loop-free
    // tree gated by minors, a maximum count with priority exits, and unique scenes with heavy
    // branching.
    const Case kCases[] = {
        {"rules_basic", "grid_size=9\nblocked=2\nminor=1\nmajor=1\nstart_need_normal=1\nrequire_min_scenes=6\n", false},
        {"rules_loop", "grid_size_x=11\ngrid_size_y=9\nminor=2\nmajor=1\nrequire_loop=1\nless_branch=20\n", false},
        {"rules_tree", "grid_size=9\nblocked=14\nminor=1\nmajor=1\nrequire_no_loop=1\nrequire_minor_to_major=1\n", false},
        {"rules_priority", "grid_size=9\nblocked=6\nminor=0\nmajor=2\nrequire_max_scenes=28\n", true},
        {"rules_unique", "grid_size=7\nminor=1\nmajor=1\nrequire_unique_scenes=1\nless_branch=100\n", false},
    };
    for (const Case& c : kCases) {
        const zonefix::Zone zone(c.zone);
        writeStandardZone(zone, c.setup, c.signpost);
        // Seeds 1000 to 1039 inclusive give forty runs per case.
        for (uint32_t seed = 1000; seed < 1040; ++seed) {
            // A fresh generator per seed keeps flags such as the reuse marker from carrying over
            // between runs.
            AWorldGenerator generator;
            zone.configure(generator);
            ASSERT_TRUE(generator.m_configured) << c.zone;
            // generate may try several seeds internally, but for these set-ups it must find an
            // accepted grid within its attempt cap.
            ASSERT_TRUE(generator.generate(seed)) << c.zone << " seed " << seed;
            // brokenRule returns the empty string when every rule holds and otherwise a text
            // naming the broken rule, which gtest prints next to the zone and seed.
            EXPECT_EQ(brokenRule(generator), "") << c.zone << " seed " << seed;
            EXPECT_GE(static_cast<uint32_t>(generator.m_seed), seed);
            // Each attempt moves to the next seed, so m_seed is the requested seed plus attempts
            // minus one: a request for seed 1000 accepted on the third attempt leaves m_seed at
            // 1002 and an attempt count of 3.
            EXPECT_EQ(static_cast<uint32_t>(generator.m_seed), seed + generator.getLastAttemptCount() - 1);
            // Only the set-up that sets require_unique_scenes forbids reuse; the others may
            // legitimately place the same room twice.
            if (generator.m_requireUniqueScenes) {
                EXPECT_FALSE(generator.m_roomReused);
            }
        }
    }
}

TEST(WorldLayout, theSameSeedGivesTheSameGrid)
{
    const zonefix::Zone zone("same_seed");
    writeStandardZone(zone, "grid_size_x=11\ngrid_size_y=9\nblocked=3\nminor=2\nmajor=1\n");
    std::string first;
    int32_t firstSeed = 0;
    // Run 0 records the grid and accepted seed, and run 1 must reproduce both.
    for (int run = 0; run < 2; ++run) {
        AWorldGenerator generator;
        zone.configure(generator);
        // Draws of the global generator in between do not change the world.
        for (int i = 0; i < run * 17; ++i)
            randomUInt32();
        // The generator must not draw from the global random source, because run 1 draws 17 extra
        // values first and still has to reach the same grid.
        ASSERT_TRUE(generator.generate(77));
        std::string bytes;
        // Comparing the serialised bytes covers every cell and room choice, not just the accepted
        // seed.
        ASSERT_TRUE(generator.serializeToBytes(bytes));
        if (run == 0) {
            first = bytes;
            firstSeed = generator.m_seed;
        } else {
            EXPECT_EQ(bytes, first);
            EXPECT_EQ(generator.m_seed, firstSeed);
        }
    }
    // Another seed gives another grid.
    AWorldGenerator other;
    zone.configure(other);
    // Starting one past the last seed the first run tried keeps this run off every seed already
    // used: if seed 77 was accepted on its third attempt (firstSeed 79), this call starts at 80.
    ASSERT_TRUE(other.generate(78 + static_cast<uint32_t>(firstSeed - 77)));
    std::string bytes;
    other.serializeToBytes(bytes);
    // A different accepted grid shows the comparison above is sensitive to the seed at all.
    EXPECT_NE(bytes, first);
}

// A colour list shorter than the minor rooms (a truncated file) leaves rooms on the
// default scheme, with one line for the generation, however many seeds it tries.
TEST(WorldLayout, coloursThatRunOutAreReportedOnce)
{
    struct Case {
        const char* setup;
        const char* colors;
        const char* line;
    };
    // The first case has one colour for two minors, the second an empty list for a one-cell simple
    // zone, and the third has exactly enough colours, so no line is expected.
    const Case kCases[] = {
        {"grid_size_x=11\ngrid_size_y=9\nminor=2\nmajor=1\n", "sunny\n", "run out: 1 for 2 minor rooms"},
        {"setup_type=simple\ngrid_size=1\n", "", "run out: none, every room keeps the default scheme"},
        {"grid_size_x=11\ngrid_size_y=9\nminor=2\nmajor=1\n", "sunny\ncalm\n", nullptr},
    };
    for (const Case& c : kCases) {
        const zonefix::Zone zone("few_colors");
        writeStandardZone(zone, c.setup);
        zone.colors(c.colors);
        AWorldGenerator generator;
        zone.configure(generator);
        // Clearing the log right before generate limits the counts to this one generation.
        fixtures::clearErrorLog();
        ASSERT_TRUE(generator.generate(5)) << c.setup;
        // Exactly one run-out line is expected per generation even if several seeds are tried, and
        // none when the list is long enough.
        EXPECT_EQ(fixtures::countInErrorLog("World colours of few_colors run out"), c.line != nullptr ? 1 : 0)
            << c.setup << fixtures::errorLog();
        if (c.line != nullptr) {
            // The detail line must also appear exactly once and carry the counts shown in the
            // case.
            EXPECT_EQ(fixtures::countInErrorLog(c.line), 1) << c.setup << fixtures::errorLog();
        }
    }
}

TEST(WorldLayout, attemptsShrinkOnlyForGridsLargerThanAnyZone)
{
    struct Case {
        int32_t width;
        int32_t height;
        int32_t attempts;
    };
    // Grids up to 16 x 16 get the full cap. The cell count quadruples from 32 x 32 to 64 x 64 and
    // the cap falls from 1024 to 256. Very large grids bottom out at the minimum, and degenerate 0
    // and 1 sizes keep the maximum.
    const Case kCases[] = {
        {9, 9, kMaxGenerationAttempts},   {11, 9, kMaxGenerationAttempts}, {16, 16, kMaxGenerationAttempts},
        {32, 32, 1024},                   {64, 64, 256},                   {256, 256, kMinGenerationAttempts},
        {0, 0, kMaxGenerationAttempts},   {1, 1, kMaxGenerationAttempts},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(generationAttemptLimit(c.width, c.height), c.attempts) << c.width << " x " << c.height;
}

TEST(WorldLayout, unsatisfiableSetUpsFailWithinTheCap)
{
    struct Case {
        const char* zone;
        const char* setup;
        bool rooms;          // the zone has the standard catalogue
        bool normalRooms;    // ... with its normal rooms
        const char* message; // the one line naming the fault
    };
    // Each entry is built so that no seed can succeed: contradictory loop flags, too few cells for
    // the minimum, a grid too small for a start cell, no catalogue, no normal rooms to grow with,
    // too few majors, and crossed count bounds.
    const Case kCases[] = {
        {"never_loop", "grid_size=9\nrequire_loop=1\nrequire_no_loop=1\n", true, true,
         "require_loop and require_no_loop are both set"},
        {"never_enough", "grid_size=5\nrequire_min_scenes=30\n", true, true, "fewer rooms than require_min_scenes"},
        {"never_started", "grid_size=4\n", true, true, "no cell inside the grid's ellipse can hold a start room"},
        {"never_rooms", "grid_size=9\n", false, false, "the catalogue has no start room"},
        {"never_grown", "grid_size=9\n", true, false, "an exit leads nowhere or a room cannot be reached"},
        {"never_majors", "grid_size=9\nmajor=5\n", true, true, "fewer major or minor rooms defined"},
        {"never_bounds", "grid_size=9\nrequire_min_scenes=9\nrequire_max_scenes=8\n", true, true,
         "require_min_scenes is above require_max_scenes"},
        // A large grid gets fewer attempts: a damaged set-up must not keep the loader
        // busy for minutes.
        {"never_enough_large", "grid_size=64\nrequire_min_scenes=60000\n", true, true,
         "fewer rooms than require_min_scenes"},
    };
    for (const Case& c : kCases) {
        const zonefix::Zone zone(c.zone);
        zone.setup(c.setup);
        // One colour is always present, so no case fails for lack of colours.
        zone.colors("sunny\n");
        if (c.rooms) {
            // The start room has three exits (1, 2 and 4) and the major room one.
            zone.room("00_start", "start.lvl", 1 | 2 | 4);
            zone.room("03_major", "major.lvl", 1);
            // The normal set covers exit counts one to four, with both a straight (opposite exits
            // 1 and 4) and a corner (adjacent exits 1 and 2) for two exits.
            if (c.normalRooms) {
                zone.room("01_normal/01", "end.lvl", 1);
                zone.room("01_normal/02", "straight.lvl", 1 | 4);
                zone.room("01_normal/02", "corner.lvl", 1 | 2);
                zone.room("01_normal/03", "tee.lvl", 1 | 2 | 4);
                zone.room("01_normal/04", "cross.lvl", 15);
            }
        }
        AWorldGenerator generator;
        zone.configure(generator);
        fixtures::clearErrorLog();
        EXPECT_FALSE(generator.generate(5)) << c.zone;
        // The cap depends on the grid size, so the large 64 x 64 case is held to 256 attempts
        // rather than the full maximum.
        EXPECT_LE(generator.getLastAttemptCount(), generationAttemptLimit(generator.m_gridSizeX, generator.m_gridSizeY))
            << c.zone;
        const std::string log = fixtures::errorLog();
        // Exactly one summary line naming the zone and one naming the fault show that failures are
        // reported once for the whole generation rather than once per seed.
        EXPECT_EQ(fixtures::countOccurrences(log, "World generation of " + zone.name()), 1) << log;
        EXPECT_EQ(fixtures::countOccurrences(log, c.message), 1) << log;
        // The layout steps' own messages appear once, not once per seed.
        EXPECT_LE(fixtures::countOccurrences(log, "Possible rooms is empty"), 1) << c.zone;
    }
}

TEST(WorldLayout, aRoomThatFitsNoOrientationIsNamedInTheFirstLine)
{
    // A room filed under one exit that has two: no turn or mirror makes it fit.
    AWorldGenerator generator;
    // The grid only has to give the cell at (1,1) a place to land.
    makeGrid(generator, 3, 3);
    // Exits 1 and 2 are adjacent sides, so no rotation or mirror of this two-exit room can equal a
    // one-exit pattern.
    ARoomDef misfiled;
    misfiled.m_exitMask = 1 | 2;
    misfiled.m_exitCount = 2;
    misfiled.m_levelFile = "data/world/zone/01_normal/01/misfiled.lvl";
    ARoomDef pattern;
    pattern.m_exitMask = 1;
    pattern.m_exitCount = 1;
    fixtures::clearErrorLog();
    // assignRoomToCell tries the orientations of the room against the pattern's exits; when none
    // matches, it places nothing.
    generator.assignRoomToCell(misfiled, pattern, {1, 1});
    // The target cell is left empty rather than holding a half-placed room.
    EXPECT_EQ(generator.getGridNode(1, 1)->m_type, kNodeEmpty);
    // The level file is part of the error text, so the misfiled room can be found from the log
    // alone.
    EXPECT_EQ(fixtures::countInErrorLog(
                  "Error: Couldn't find match for room, should never happen! data/world/zone/01_normal/01/misfiled.lvl\n"),
        1) << fixtures::errorLog();
}

TEST(WorldLayout, theEllipseLeavesTheInnerCells)
{
    AWorldGenerator generator;
    makeGrid(generator, 9, 9);
    // The mask marks cells outside the ellipse as unusable and leaves those inside empty for the
    // layout to fill.
    generator.applyEllipseMask();
    for (int32_t y = 0; y < 9; ++y) {
        for (int32_t x = 0; x < 9; ++x) {
            const float dx = (x - 4.0f) / 3.5f;
            const float dy = (y - 4.0f) / 3.5f;
            // The expected value is the normalised distance from the centre (4,4) with radius 3.5.
            // Cell (1,4) gives (-3/3.5)^2 of about 0.73, inside, so it stays empty. Cell (0,4)
            // gives about 1.31 and corner (1,1) about 1.47, so both become unusable.
            const int32_t expected = dx * dx + dy * dy <= 1.0f ? kNodeEmpty : kNodeUnusable;
            EXPECT_EQ(generator.getGridNode(x, y)->m_type, expected) << x << "," << y;
        }
    }
    // A narrow grid keeps one inner column.
    makeGrid(generator, 3, 7);
    // On a 3 x 7 grid the middle column keeps its centre cell while the column beside it is
    // masked.
    generator.applyEllipseMask();
    EXPECT_EQ(generator.getGridNode(1, 3)->m_type, kNodeEmpty);
    EXPECT_EQ(generator.getGridNode(0, 3)->m_type, kNodeUnusable);
}

TEST(WorldLayout, validationRulesOnHandMadeGrids)
{
    AWorldGenerator g;
    // The masks read as bit 1 for +x, 2 for +y, 4 for -x and 8 for -y. Here each of the four rooms
    // in a 2 x 2 square links to both square neighbours, and every exit is answered, so the four
    // form one cycle.
    const auto ring = [&g] {
        makeGrid(g, 5, 5);
        putRoom(g, 1, 1, kNodeStart, 1 | 2);
        putRoom(g, 2, 1, kNodeNormal, 2 | 4);
        putRoom(g, 1, 2, kNodeNormal, 1 | 8);
        putRoom(g, 2, 2, kNodeNormal, 4 | 8);
    };
    // The same four cells, but (2,1) links the start to (2,2) and (1,2) is a dead end back to the
    // start: every exit is answered and there is no cycle.
    const auto tree = [&g] {
        makeGrid(g, 5, 5);
        putRoom(g, 1, 1, kNodeStart, 1 | 2);
        putRoom(g, 2, 1, kNodeNormal, 4 | 2);
        putRoom(g, 1, 2, kNodeNormal, 8);
        putRoom(g, 2, 2, kNodeNormal, 8);
    };
    struct Case {
        const char* name;
        std::function<void()> build;
        bool requireLoop, requireNoLoop;
        bool valid;
    };
    const Case kCases[] = {
        {"ring, loop wanted", ring, true, false, true},
        {"ring, no loop wanted", ring, false, true, false},
        {"tree, no loop wanted", tree, false, true, true},
        {"tree, loop wanted", tree, true, false, false},
        {"exit into an unusable cell", [&g, &tree] { tree(); g.getGridNode(3, 1)->m_type = kNodeUnusable;
             // Exit 1 on (2,1) points +x at (3,1), which was just made unusable, so the layout has
             // an exit into a dead cell.
             g.getGridNode(2, 1)->m_roomDef.m_exitMask |= 1; }, false, false, false},
        {"exit not answered", [&g, &tree] { tree(); g.getGridNode(1, 2)->m_roomDef.m_exitMask = 1; }, false, false, false},
        {"room not reached", [&g, &tree] { tree(); putRoom(g, 3, 3, kNodeNormal, 0); }, false, false, false},
        {"both loop rules", ring, true, true, false},
    };
    for (const Case& c : kCases) {
        c.build();
        g.m_requireLoop = c.requireLoop;
        g.m_requireNoLoop = c.requireNoLoop;
        EXPECT_EQ(g.validateLayout(), c.valid) << c.name;
        // validateLayout's walks mark nodes as visited; every flag must be cleared again before it
        // returns, or the next search would skip them.
        for (const AWorldGridNode& node : g.m_nodes)
            EXPECT_FALSE(node.m_visited) << c.name;
    }
    g.m_requireLoop = false;
    g.m_requireNoLoop = false;

    // Room counts: 0 is no bound, 1 is the smallest active one.
    tree();
    for (const auto& [minScenes, maxScenes, valid] :
        std::vector<std::tuple<int, int, bool>>{{0, 0, true}, {4, 4, true}, {5, 0, false}, {0, 3, false}, {1, 1, false}}) {
        g.m_minScenes = minScenes;
        g.m_maxScenes = maxScenes;
        EXPECT_EQ(g.validateLayout(), valid) << minScenes << " " << maxScenes;
    }
    g.m_minScenes = 0;
    g.m_maxScenes = 0;
    // With uniqueness required, a grid that reused a room is rejected.
    g.m_requireUniqueScenes = true;
    g.m_roomReused = true;
    EXPECT_FALSE(g.validateLayout());
    // Without the requirement, the same reuse flag is ignored and the grid passes.
    g.m_requireUniqueScenes = false;
    EXPECT_TRUE(g.validateLayout());
}

TEST(WorldLayout, minorRoomsGateMajorRooms)
{
    AWorldGenerator g;
    makeGrid(g, 7, 5);
    // start - minor - normal - major in a row, and a second major beside the start.
    putRoom(g, 1, 2, kNodeStart, 1 | 2);
    // The minor at (2,2) sits on the only way from the start at (1,2) to the normal room and far
    // major beyond it.
    putRoom(g, 2, 2, kNodeMinor, 1 | 4);
    putRoom(g, 3, 2, kNodeNormal, 1 | 4);
    AWorldGridNode& farMajor = putRoom(g, 4, 2, kNodeMajor, 4);
    // The start's exit 2 (+y) reaches this major at (1,3) directly, and its exit 8 (-y) answers
    // back.
    AWorldGridNode& nearMajor = putRoom(g, 1, 3, kNodeMajor, 8);
    // Only the far major lies behind a minor, so the count is 1.
    EXPECT_EQ(g.countMinorGatedMajors(), 1);
    g.m_minorToMajor = 1;
    // Requiring one gated major is met by that count; requiring two is not.
    EXPECT_TRUE(g.validateLayout());
    g.m_minorToMajor = 2;
    EXPECT_FALSE(g.validateLayout());
    g.m_minorToMajor = 0;

    // The route is (1,2) to (2,2) to (3,2) to (4,2), which is three steps.
    EXPECT_EQ(g.getPathLength(g.getStartNode(), &farMajor, nullptr), 3);
    // The third argument is a node the path may not cross; blocking the minor cuts the only route,
    // so the result is -1.
    EXPECT_EQ(g.getPathLength(g.getStartNode(), &farMajor, g.getGridNode(2, 2)), -1);
    EXPECT_EQ(g.getPathLength(&farMajor, &farMajor, nullptr), 0);
    const AWorldGridNode* found = nullptr;
    // From (3,2) the far major is one step away, and the function also reports which major it
    // found through the out-pointer.
    EXPECT_EQ(g.getDistanceToNearestMajor(g.getGridNode(3, 2), nullptr, &found), 1);
    EXPECT_EQ(found, &farMajor);
    // Starting on a major gives distance 0.
    EXPECT_EQ(g.getDistanceToNearestMajor(&nearMajor, nullptr, &found), 0);

    // A gate may lead only to rooms reachable around unsolved minor rooms.
    EXPECT_FALSE(g.isReachableAroundUnsolvedMinors(g.getGridNode(3, 2)));
    EXPECT_TRUE(g.isReachableAroundUnsolvedMinors(&nearMajor));
    // The solved list holds the bare name "puzzle" while the room's file is a path ending in
    // puzzle.lvl, so the match is made on that stem.
    g.getGridNode(2, 2)->m_roomDef.m_levelFile = "fixtures/world/z/02_minor/puzzle.lvl";
    zonefix::SolvedScenes solved;
    solved.names = {"puzzle"};
    g.setSolvedScenes(&solved);
    // Once the minor counts as solved, the room behind it is reachable.
    EXPECT_TRUE(g.isReachableAroundUnsolvedMinors(g.getGridNode(3, 2)));
}

TEST(WorldLayout, priorityExitsMustBeTheShortestWayToAMajorRoom)
{
    // A crossing at (3,3) whose priority exit (right) reaches a major in `right`
    // steps, while its up exit reaches one in `up` steps.
    const auto build = [](AWorldGenerator& g, int right, int up) {
        makeGrid(g, 11, 11);
        // The start room has exits 1 (+x, "right") and 2 (+y, "up"), and its major mask 1 makes
        // the right exit the priority one.
        AWorldGridNode& cross = putRoom(g, 3, 3, kNodeStart, 1 | 2);
        cross.m_roomDef.m_majorMask = 1;
        // Straight rooms fill the steps between the crossing and the major: with right = 3 the
        // major is at (6,3) and rooms sit at (4,3) and (5,3).
        for (int i = 1; i < right; ++i)
            putRoom(g, 3 + i, 3, kNodeNormal, 1 | 4);
        putRoom(g, 3 + right, 3, kNodeMajor, 4);
        for (int i = 1; i < up; ++i)
            putRoom(g, 3, 3 + i, kNodeNormal, 2 | 8);
        putRoom(g, 3, 3 + up, kNodeMajor, 8);
    };
    struct Case {
        int right, up;
        bool valid;
    };
    // {3,2} fails because the priority way is longer than the up way; a tie {2,2} passes; {1,4}
    // passes easily.
    for (const Case& c : {Case{3, 2, false}, Case{2, 2, true}, Case{1, 4, true}}) {
        AWorldGenerator g;
        build(g, c.right, c.up);
        EXPECT_EQ(g.checkPriorityExits(), c.valid) << c.right << " vs " << c.up;
        // The full validation must agree with the priority check alone in each case.
        EXPECT_EQ(g.validateLayout(), c.valid) << c.right << " vs " << c.up;
    }

    // Both neighbours of the start are major rooms: it opens into no normal room.
    AWorldGenerator g;
    // With right = 1 and up = 1 both neighbours of the start are majors.
    build(g, 1, 1);
    EXPECT_FALSE(g.checkStartNextToNormal());
    // Turning the right neighbour into a normal room satisfies the rule.
    g.getGridNode(4, 3)->m_type = kNodeNormal;
    EXPECT_TRUE(g.checkStartNextToNormal());
}

TEST(WorldLayout, colourRegionsSpreadFromMinorRooms)
{
    AWorldGenerator g;
    // The row y = 1 reads minor, normal, start, normal, minor from x = 1 to x = 5, and the corner
    // (0,0) is made unusable.
    const auto build = [&g](std::vector<std::string> colors) {
        makeGrid(g, 7, 3);
        g.m_worldColors = std::move(colors);
        putRoom(g, 1, 1, kNodeMinor, 1);
        putRoom(g, 2, 1, kNodeNormal, 1 | 4);
        putRoom(g, 3, 1, kNodeStart, 1 | 4);
        putRoom(g, 4, 1, kNodeNormal, 1 | 4);
        putRoom(g, 5, 1, kNodeMinor, 4);
        g.getGridNode(0, 0)->m_type = kNodeUnusable;
    };
    build({"a", "b", "c"});
    g.assignColorRegions();
    const int32_t left = g.getGridNode(1, 1)->m_colorIndex;
    const int32_t right = g.getGridNode(5, 1)->m_colorIndex;
    // Each minor seeds its own region, so the two ends get different colours.
    EXPECT_NE(left, right);
    EXPECT_GE(left, 0);
    EXPECT_GE(right, 0);
    // Each normal room takes the colour of the minor one step away.
    EXPECT_EQ(g.getGridNode(2, 1)->m_colorIndex, left);
    EXPECT_EQ(g.getGridNode(4, 1)->m_colorIndex, right);
    // The start is two steps from each minor, so either colour is accepted.
    EXPECT_TRUE(g.getGridNode(3, 1)->m_colorIndex == left || g.getGridNode(3, 1)->m_colorIndex == right);
    // Unusable cells stay uncoloured at -1.
    EXPECT_EQ(g.getGridNode(0, 0)->m_colorIndex, -1);

    // One colour for two minors: the second gets none and seeds no region of its own;
    // the first one's region reaches it.
    build({"a"});
    g.assignColorRegions();
    int32_t coloured = 0;
    for (const AWorldGridNode& node : g.m_nodes)
        coloured += node.m_colorIndex == 0;
    // With one colour, the single seeded region spreads over all five rooms in the row, giving
    // index 0 five times.
    EXPECT_EQ(coloured, 5);

    // No colours at all, and no minor rooms: every room keeps -1.
    build({});
    g.assignColorRegions();
    for (const AWorldGridNode& node : g.m_nodes)
        EXPECT_EQ(node.m_colorIndex, -1);
    build({"a", "b"});
    // With colours but no recorded minor cells there is nothing to spread from.
    g.m_minorCells.clear();
    g.assignColorRegions();
    for (const AWorldGridNode& node : g.m_nodes)
        EXPECT_EQ(node.m_colorIndex, -1);
    g.m_worldColors.clear();
    // assignSingleColor with an empty colour list leaves rooms at -1.
    g.assignSingleColor();
    EXPECT_EQ(g.getGridNode(3, 1)->m_colorIndex, -1);
}

TEST(WorldLayout, roomPoolsPreferUnusedUnsolvedRooms)
{
    const zonefix::Zone zone("pools");
    // load_from_list=1 makes the zone take its rooms from the scenes list written below rather
    // than from folders.
    zone.setup("grid_size=9\nload_from_list=1\n");
    const zonefix::Zone master("master");
    // The master zone supplies the level files: five one-exit rooms, one straight and two corners.
    for (const char* file : {"p_end_a.lvl", "p_end_b.lvl", "p_chain_1.lvl", "p_chain_2.lvl", "p_buffer.lvl"})
        master.room(".", file, 1);
    master.room(".", "p_straight.lvl", 1 | 4);
    master.room(".", "p_corner.lvl", 1 | 2);
    master.room(".", "p_corner_buffer.lvl", 1 | 2);
    // Each braced block names a pool and lists its files. A line starting with ':' chains files so
    // the second waits for the first, and the _buffer blocks hold fallbacks. p_corner.lvl appears
    // in no block.
    zone.file("scenes.wrs", "{\nstart\np_end_a.lvl\n}\n"
                            "{\nnormal_01\np_end_a.lvl\np_end_b.lvl\n:p_chain_1.lvl,p_chain_2.lvl\n}\n"
                            "{\nnormal_01_buffer1\np_buffer.lvl\n}\n"
                            "{\nnormal_02\np_straight.lvl\n}\n{\nnormal_02_buffer2\np_corner_buffer.lvl\n}\n");
    zone.colors("a\n");
    AWorldGenerator g;
    zone.configure(g);
    // makeGrid after configure gives an empty 9 x 9 grid, so nothing is on the grid yet when the
    // pools are filled.
    makeGrid(g, 9, 9);
    zonefix::SolvedScenes solved;
    g.setSolvedScenes(&solved);
    // The pools are indexed by exit count minus one, so poolFiles(1) lists the one-exit pool as
    // bare file names.
    const auto poolFiles = [&g](int n) {
        std::vector<std::string> files;
        for (const ARoomDef* def : g.m_roomPools[static_cast<size_t>(n - 1)])
            files.push_back(def->m_levelFile.substr(def->m_levelFile.rfind('/') + 1));
        return files;
    };
    // Rule 1: available rooms; the chain's second member waits for the first.
    g.refillRoomPool(1);
    // p_chain_2 is held back until p_chain_1 is solved.
    EXPECT_EQ(poolFiles(1), (std::vector<std::string>{"p_end_a.lvl", "p_end_b.lvl", "p_chain_1.lvl"}));
    solved.names = {"p_chain_1"};
    g.refillRoomPool(1);
    // Solving p_chain_1 swaps it for its successor.
    EXPECT_EQ(poolFiles(1), (std::vector<std::string>{"p_end_a.lvl", "p_end_b.lvl", "p_chain_2.lvl"}));
    // Rule 2: the buffer when every normal room is solved or on the grid.
    solved.names = {"p_end_a", "p_end_b", "p_chain_1", "p_chain_2"};
    g.refillRoomPool(1);
    // With every normal room solved, only the buffer is offered.
    EXPECT_EQ(poolFiles(1), std::vector<std::string>{"p_buffer.lvl"});
    // Rule 3: rooms without a successor that are not on the grid.
    putRoom(g, 4, 4, kNodeNormal, 1, 0, false, g.m_bufferRooms[0][0].m_levelFile);
    g.refillRoomPool(1);
    // The end rooms and p_chain_2 have no successor, while p_chain_1 has one (p_chain_2), so it
    // drops out. None is on the grid, so nothing counts as reused yet.
    EXPECT_EQ(poolFiles(1), (std::vector<std::string>{"p_end_a.lvl", "p_end_b.lvl", "p_chain_2.lvl"}));
    EXPECT_FALSE(g.m_roomReused);
    // Rule 5: everything is on the grid, so rooms are used again.
    int32_t x = 1;
    for (const ARoomDef& def : g.m_normalRooms[0])
        putRoom(g, x++, 1, kNodeNormal, 1, 0, false, def.m_levelFile);
    g.refillRoomPool(1);
    EXPECT_EQ(poolFiles(1), (std::vector<std::string>{"p_end_a.lvl", "p_end_b.lvl", "p_chain_2.lvl"}));
    // The pool stays the same three rooms, but taking any of them now is a reuse, so the flag is
    // set.
    EXPECT_TRUE(g.m_roomReused);
    // Index 1 of the normal list is p_end_b, and only that entry leaves the pool.
    g.removeFromRoomPool(g.m_normalRooms[0][1]);
    EXPECT_EQ(poolFiles(1), (std::vector<std::string>{"p_end_a.lvl", "p_chain_2.lvl"}));

    // Two exits: a corner pattern is offered only corners, found in the buffers.
    solved.names.clear();
    g.refillRoomPool(2);
    ARoomDef corner;
    corner.m_exitMask = 1 | 2;
    corner.m_exitCount = 2;
    std::vector<std::string> offered;
    for (const ARoomDef* def : g.getRoomCandidates(corner))
        offered.push_back(def->m_levelFile.substr(def->m_levelFile.rfind('/') + 1));
    // The corner pattern (exits 1 and 2) gets only the buffered corner, because the normal_02
    // block lists only a straight room.
    EXPECT_EQ(offered, std::vector<std::string>{"p_corner_buffer.lvl"});
    ARoomDef straight;
    straight.m_exitMask = 2 | 8;
    straight.m_exitCount = 2;
    offered.clear();
    for (const ARoomDef* def : g.getRoomCandidates(straight))
        offered.push_back(def->m_levelFile.substr(def->m_levelFile.rfind('/') + 1));
    // Exits 2 and 8 are opposite (+y and -y), so the straight room matches after a turn.
    EXPECT_EQ(offered, std::vector<std::string>{"p_straight.lvl"});
    ARoomDef none;
    fixtures::clearErrorLog();
    EXPECT_TRUE(g.getRoomCandidates(none).empty());
    // A pattern with no exits gets no candidates and one error line.
    EXPECT_EQ(fixtures::countInErrorLog("Exits need to be 1-4!"), 1);
}

TEST(WorldLayout, simpleZonesPlaceOneRoom)
{
    const zonefix::Zone zone("simple_zone");
    // A simple zone of one cell needs no layout search, and block_flip limits the start's
    // orientation.
    zone.setup("setup_type=simple\ngrid_size=1\nblock_flip=1\n");
    // The start room has no exits, so there is nothing to answer and the first attempt always
    // passes.
    zone.room("00_start", "only.lvl", 0);
    zone.colors("a\nb\n");
    for (uint32_t seed = 1; seed < 30; ++seed) {
        AWorldGenerator g;
        zone.configure(g);
        ASSERT_TRUE(g.generate(seed));
        // A simple set-up takes exactly one attempt for every seed.
        EXPECT_EQ(g.getLastAttemptCount(), 1);
        const AWorldGridNode* start = g.getStartNode();
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->m_type, kNodeStart);
        // Only rotations 0 and 2 occur in this set-up.
        EXPECT_TRUE(start->m_rotation == 0 || start->m_rotation == 2);
        // The colour comes from the two-entry list, so its index is 0 or 1.
        EXPECT_TRUE(start->m_colorIndex == 0 || start->m_colorIndex == 1);
        // The placed room must carry its room information for later map building.
        EXPECT_NE(start->m_roomInfo, nullptr);
    }
}
