// The generator's data model: orientation of a placed room against its exits
// (rotation and mirror), exit matching of definitions, scene names and their
// parsing, grid lookups, colour names and visit counts.
#include "support/test_files.h"
#include "worldgen/world_generator.h"
#include "worldgen/zone_fixture.h"

#include <gtest/gtest.h>

namespace {

// Builds a grid node in one call: mask and majorMask are local exit bits (1 right, 2 up, 4 left, 8
// down, as the cases below show), rotation counts quarter turns, and mirror swaps left and right.
AWorldGridNode nodeWith(int32_t type, int mask, int majorMask, int32_t rotation, bool mirror)
{
    AWorldGridNode node;
    node.m_type = type;
    node.m_roomDef.m_exitMask = mask;
    node.m_roomDef.m_majorMask = majorMask;
    node.m_rotation = rotation;
    node.m_mirror = mirror;
    return node;
}

// The world directions (bits) in which a node answers hasExit.
int worldExits(const AWorldGridNode& node)
{
    // hasExit takes a world direction index from 0 to 3, so the mask built here is in world bits
    // and compares directly with the expected masks.
    int mask = 0;
    for (int32_t d = 0; d < 4; ++d)
        mask |= node.hasExit(d) ? 1 << d : 0;
    return mask;
}

} // namespace

TEST(WorldGridNode, exitsTurnAndMirrorWithTheRoom)
{
    // mask holds the room's local exits and expected holds the world exits after rotation and
    // mirror.
    struct Case {
        int mask;
        int32_t rotation;
        bool mirror;
        int expected;
    };
    // Rotation is applied before the mirror. For {1 | 2, 3, true}, three turns take right to down
    // (8) and up to right (1), then the mirror makes that right a left, giving 8 | 4.
    const Case kCases[] = {
        {1, 0, false, 1},   // right stays right
        {1, 1, false, 2},   // a quarter turn: right leads up
        {1, 2, false, 4},
        {1, 3, false, 8},
        {1, 0, true, 4},    // mirrored: right leads left
        {1, 1, true, 2},    // up is not mirrored
        {2, 0, true, 2},
        {2, 1, false, 4},
        {2, 1, true, 1},
        {1 | 2, 0, true, 4 | 2},
        {1 | 2, 3, true, 8 | 4},
        {1 | 4, 1, false, 2 | 8},
        {15, 2, true, 15},
        {0, 1, false, 0},
    };
    for (const Case& c : kCases) {
        // A major mask of 0 keeps the priority exit out of these cases.
        const AWorldGridNode node = nodeWith(kNodeNormal, c.mask, 0, c.rotation, c.mirror);
        EXPECT_EQ(worldExits(node), c.expected) << c.mask << " r" << c.rotation << " m" << c.mirror;
        // The local and world directions invert each other.
        for (int32_t d = 0; d < 4; ++d)
            EXPECT_EQ(worldDirection(localDirection(d, c.rotation, c.mirror), c.rotation, c.mirror), d);
    }
    // Walls answer nothing; an empty cell answers from its (empty) definition.
    for (const int32_t type : {kNodeBlocked, kNodeUnusable}) {
        // Even a full exit mask and a priority bit give no exits and no priority direction on a
        // blocked or unusable cell.
        const AWorldGridNode wall = nodeWith(type, 15, 1, 0, false);
        EXPECT_EQ(worldExits(wall), 0);
        EXPECT_EQ(wall.getPriorityExitDirection(), -1);
    }
    EXPECT_EQ(worldExits(nodeWith(kNodeEmpty, 1, 0, 0, false)), 1);

    // The log is cleared so that the counts below come only from the two queries on the bad
    // rotation.
    fixtures::clearErrorLog();
    // Rotation 7 lies outside 0..3, so each query returns false and logs its message once.
    const AWorldGridNode badRotation = nodeWith(kNodeNormal, 15, 15, 7, false);
    EXPECT_FALSE(badRotation.hasExit(0));
    EXPECT_FALSE(badRotation.hasPriorityExit(0));
    EXPECT_EQ(fixtures::countInErrorLog("Invalid value in hasExit()"), 1);
    EXPECT_EQ(fixtures::countInErrorLog("Invalid value in hasPriorityExit()"), 1);
}

TEST(WorldGridNode, priorityExitFollowsTheOrientation)
{
    struct Case {
        int majorMask;
        int32_t rotation;
        bool mirror;
        int32_t expected;
    };
    // Expected values are direction indices, not bits. majorMask 8 (down) turned once points
    // right, and the mirror makes it left, index 2. An empty major mask gives -1.
    const Case kCases[] = {
        {0, 0, false, -1}, {1, 0, false, 0}, {1, 1, false, 1}, {1, 0, true, 2}, {4, 3, false, 1}, {8, 1, true, 2},
    };
    for (const Case& c : kCases) {
        const AWorldGridNode node = nodeWith(kNodeNormal, 15, c.majorMask, c.rotation, c.mirror);
        EXPECT_EQ(node.getPriorityExitDirection(), c.expected) << c.majorMask << " r" << c.rotation;
    }
    // Unlike the node, the definition is asked in local directions with no orientation. Index 4
    // lies past the four directions and answers false.
    ARoomDef def;
    def.m_majorMask = 4;
    EXPECT_TRUE(def.hasPriorityExit(2));
    EXPECT_FALSE(def.hasPriorityExit(0));
    EXPECT_FALSE(def.hasPriorityExit(4));
}

TEST(RoomDef, matchesExitsAgainstTurnedCandidates)
{
    struct Case {
        int pattern;
        int candidate;
        int free;
        int32_t rotation;
        bool mirror;
        bool matches;
        bool matchesExcept;
    };
    // The candidate is turned and mirrored, then compared with the pattern. free marks the
    // directions toward free cells where matchesExitsExcept allows an extra candidate exit;
    // matchesExits takes no such mask.
    const Case kCases[] = {
        {2, 1, 0, 1, false, true, true},     // a right exit turned once points up
        {2, 1, 0, 0, false, false, false},
        {4, 1, 0, 0, true, true, true},      // mirrored right is left
        {1 | 4, 2 | 8, 0, 1, false, true, true},
        {1 | 2, 1 | 2, 0, 0, true, false, false},
        {2 | 4, 1 | 2, 0, 0, true, true, true},  // the mirrored corner opens up and left
        {1, 1 | 2, 2, 0, false, false, true},    // an extra exit toward a free cell is allowed
        {0, 0, 15, 3, true, true, true},
    };
    for (const Case& c : kCases) {
        ARoomDef pattern;
        pattern.m_exitMask = c.pattern;
        ARoomDef candidate;
        candidate.m_exitMask = c.candidate;
        ARoomDef free;
        free.m_exitMask = c.free;
        EXPECT_EQ(pattern.matchesExits(candidate, c.rotation, c.mirror), c.matches) << c.pattern << "/" << c.candidate;
        EXPECT_EQ(pattern.matchesExitsExcept(candidate, free, c.rotation, c.mirror), c.matchesExcept)
            << c.pattern << "/" << c.candidate;
    }
}

TEST(WorldGenerator, parsesSceneNames)
{
    AWorldGenerator generator;
    // The grid is 9 by 9, yet parsing checks no bounds: ". 2.-1" still yields (2, -1), and a third
    // number after ".4.5" is ignored.
    zonefix::makeGrid(generator, 9, 9);
    struct Case {
        const char* name;
        bool parsed;
        int32_t x, y;
    };
    const Case kWithoutStart[] = {
        {".3.7", true, 3, 7},
        {".4.5.6", true, 4, 5},
        {". 2.-1", true, 2, -1},
        {".12", false, 0, 0},      // no second number
        {".a.b", false, 0, 0},
        {".start", false, 0, 0},   // no start cell yet
        {"_3.4_sub", false, 0, 0},
        {"meadow", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : kWithoutStart) {
        // The outputs start at 99, so the cases show that a failed parse sets both to 0.
        int32_t x = 99;
        int32_t y = 99;
        EXPECT_EQ(generator.parseSceneName(c.name, x, y), c.parsed) << c.name;
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
    }
    // Once a start cell exists, ".start" resolves to its coordinates.
    zonefix::putRoom(generator, 5, 2, kNodeStart, 1);
    int32_t x = 0;
    int32_t y = 0;
    EXPECT_TRUE(generator.parseSceneName(".start", x, y));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 2);
}

TEST(WorldGenerator, findsNodesByScene)
{
    AWorldGenerator generator;
    zonefix::makeGrid(generator, 9, 9);
    AWorldGridNode& start = zonefix::putRoom(generator, 4, 4, kNodeStart, 1);
    AWorldGridNode& room = zonefix::putRoom(generator, 5, 4, kNodeNormal, 4);
    auto special = std::make_unique<AWorldGridNode>();
    special->m_type = kNodeSpecial;
    special->m_name = "_4.4_sub";
    AWorldGridNode* specialNode = special.get();
    // Special nodes live outside the grid, in a list of their own; the generator takes ownership
    // of the node here.
    generator.m_specialNodes.push_back(std::move(special));

    EXPECT_EQ(start.getSceneName(), ".start");
    EXPECT_EQ(room.getSceneName(), ".5.4");
    EXPECT_EQ(specialNode->getSceneName(), "_4.4_sub");
    EXPECT_EQ(generator.getGridNodeByScene(".start"), &start);
    // The start cell answers both to its own name and to its coordinate name.
    EXPECT_EQ(generator.getGridNodeByScene(".4.4"), &start);
    EXPECT_EQ(generator.getGridNodeByScene(".5.4"), &room);
    EXPECT_EQ(generator.getGridNodeByScene("_4.4_sub"), specialNode);
    EXPECT_EQ(generator.getStartNode(), &start);

    // Lookups of unknown or off-grid names return null without logging. Of the two index lookups
    // with x = 9, one past 0..8, only getGridNode logs an index error.
    fixtures::clearErrorLog();
    for (const char* name : {".9.9", ".-1.0", "_5.4_sub", "meadow", "", ".x.1"})
        EXPECT_EQ(generator.getGridNodeByScene(name), nullptr) << name;
    EXPECT_EQ(fixtures::errorLog(), "");
    EXPECT_EQ(generator.getGridNodeSafe(9, 0), nullptr);
    EXPECT_EQ(generator.getGridNode(9, 0), nullptr);
    EXPECT_EQ(fixtures::countInErrorLog("index error in getGridNode()"), 1);
}

TEST(WorldGenerator, colourNamesFallBackToTheDefaultSchemes)
{
    AWorldGenerator generator;
    // With empty colour lists, every getter falls back to a default scheme.
    EXPECT_EQ(generator.getWorldColorName(0), "afternoon_sunny");
    EXPECT_EQ(generator.getCustomColorName(1), "afternoon_sunny");
    EXPECT_EQ(generator.getCaveColorName(3), "cave_dark");
    generator.m_worldColors = {"a", "b"};
    generator.m_customColors = {"c1", "c2"};
    generator.m_caveColors = {"k1", "k2", "k3"};
    // World colours are indexed from 0 and custom colours from 1, where index 0 falls back. Any
    // index past the end of the list falls back too.
    EXPECT_EQ(generator.getWorldColorName(1), "b");
    EXPECT_EQ(generator.getWorldColorName(-1), "afternoon_sunny");
    EXPECT_EQ(generator.getWorldColorName(2), "afternoon_sunny");
    EXPECT_EQ(generator.getCustomColorName(0), "afternoon_sunny");
    EXPECT_EQ(generator.getCustomColorName(2), "c2");
    EXPECT_EQ(generator.getCustomColorName(3), "afternoon_sunny");
    // Cave colours wrap around instead: 7 mod 3 is 1, which gives the second entry.
    EXPECT_EQ(generator.getCaveColorName(7), "k2");
    EXPECT_EQ(generator.getCaveColorName(-1), "k1"); // 4294967295 mod 3
}

TEST(WorldGenerator, countsVisitedRoomsOfTheGrid)
{
    AWorldGenerator generator;
    zonefix::makeGrid(generator, 5, 5);
    // The rooms are the start, normal and major cells. The blocked cell marked visited at 0,0
    // counts toward neither total, so rooms is 3 and visited is 2.
    zonefix::putRoom(generator, 1, 1, kNodeStart, 1).m_visited = true;
    zonefix::putRoom(generator, 2, 1, kNodeNormal, 4);
    zonefix::putRoom(generator, 3, 1, kNodeMajor, 4).m_visited = true;
    generator.getGridNode(0, 0)->m_type = kNodeBlocked;
    generator.getGridNode(0, 0)->m_visited = true;
    int32_t visited = 0;
    int32_t rooms = 0;
    generator.countVisitedRooms(visited, rooms);
    EXPECT_EQ(rooms, 3);
    EXPECT_EQ(visited, 2);
    // clearVisited resets the flags that countVisitedRooms reads.
    generator.clearVisited();
    generator.countVisitedRooms(visited, rooms);
    EXPECT_EQ(visited, 0);
}

TEST(WorldGenerator, plainNamesAndConfinedPaths)
{
    struct Case {
        const char* name;
        bool plain;
        bool confined;
    };
    // A slash keeps a name from being plain, but the name still counts as confined. Parent steps,
    // backslashes, absolute paths, control characters and the empty string fail both checks.
    const Case kCases[] = {
        {"world1_1_deer", true, true},
        {"_3.4_sub", true, true},
        {".start", true, true},
        {"a/b.lvl", false, true},
        {"../x", false, false},
        {"a\\b", false, false},
        {"/etc/passwd", false, false},
        {"bad\nname", false, false},
        {"", false, false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(isPlainWorldName(c.name), c.plain) << c.name;
        EXPECT_EQ(isConfinedWorldPath(c.name), c.confined) << c.name;
    }
}
