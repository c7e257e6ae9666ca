// Room links on small hand-made grids: the rooms behind a scene's exits and the
// turning of an unvisited room toward the player, scenes and entrances behind named
// exits, walking off a scene's edge with wrap-around, gate targets (near, nearest
// far, fallbacks), sub-entrances with their special nodes and ways back, configured
// spheres and the sphere progress, and visits.
#include "support/test_files.h"
#include "worldgen/world_generator.h"
#include "worldgen/zone_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using zonefix::makeGrid;
using zonefix::putRoom;

std::vector<std::string> sceneNames(const std::vector<AWorldGridNode*>& nodes)
{
    std::vector<std::string> names;
    for (const AWorldGridNode* node : nodes)
        names.push_back(node->getSceneName());
    return names;
}

// A row of rooms y = 2 on a 9 x 5 grid: start (1,2) - normal (2,2) - normal (3,2).
void rowOfRooms(AWorldGenerator& g)
{
    makeGrid(g, 9, 5);
    putRoom(g, 1, 2, kNodeStart, 1, 0, false, "fixtures/start.lvl");
    putRoom(g, 2, 2, kNodeNormal, 1 | 4, 0, false, "fixtures/path.lvl");
    putRoom(g, 3, 2, kNodeNormal, 4, 0, false, "fixtures/end.lvl");
}

ALinkSource sourceIn(const std::string& scene)
{
    return ALinkSource{scene, "fixtures/level.lvl", "zone"};
}

} // namespace

TEST(RoomLinks, scenesAndEntrancesBehindNamedExits)
{
    struct Case {
        int32_t rotation;     // of the room at (2, 2), which has every exit
        bool mirror;
        const char* exit;
        int32_t targetRotation; // of every neighbour
        bool targetMirror;
        const char* scene;      // "" when nothing is written
        const char* entrance;
    };
    const Case kCases[] = {
        {0, false, "up", 0, false, ".2.3", "down"},
        {0, false, "sideways", 0, false, ".3.2", "left"}, // not a direction: counts as right
        {1, false, "right", 0, false, ".2.3", "down"},    // a quarter turn: right leads up
        {0, true, "right", 0, false, ".1.2", "right"},    // mirrored: right leads left
        {0, false, "right", 1, false, ".3.2", "up"},      // the target's own exit that faces back
        {0, false, "up", 0, true, ".2.3", "down"},
        {0, false, "right", 0, true, ".3.2", "right"},
        {0, false, "down", 0, false, "", ""},             // an empty cell
    };
    for (const Case& c : kCases) {
        AWorldGenerator g;
        makeGrid(g, 5, 5);
        putRoom(g, 2, 2, kNodeNormal, 15, c.rotation, c.mirror);
        putRoom(g, 3, 2, kNodeNormal, 15, c.targetRotation, c.targetMirror);
        putRoom(g, 1, 2, kNodeNormal, 15, c.targetRotation, c.targetMirror);
        putRoom(g, 2, 3, kNodeNormal, 15, c.targetRotation, c.targetMirror);
        std::string scene = "unchanged";
        std::string entrance = "unchanged";
        const bool found = g.getSceneByExit(".2.2", c.exit, scene, entrance);
        EXPECT_EQ(found, c.scene[0] != '\0') << c.exit << " r" << c.rotation;
        if (found) {
            EXPECT_EQ(scene, c.scene) << c.exit << " r" << c.rotation;
            EXPECT_EQ(entrance, c.entrance) << c.exit << " r" << c.rotation;
        } else {
            EXPECT_EQ(scene, "unchanged");
        }
    }
    AWorldGenerator g;
    rowOfRooms(g);
    std::string scene;
    std::string entrance;
    fixtures::clearErrorLog();
    EXPECT_FALSE(g.getSceneByExit("_2.2_sub", "right", scene, entrance));
    EXPECT_FALSE(g.getSceneByExit("meadow", "right", scene, entrance));
    EXPECT_EQ(fixtures::errorLog(), "");
    EXPECT_FALSE(g.getSceneByExit(".7.7", "right", scene, entrance));
    EXPECT_EQ(fixtures::countInErrorLog("getSceneByExit() failed"), 1);
    ASSERT_TRUE(g.getSceneByExit(".start", "right", scene, entrance));
    EXPECT_EQ(scene, ".2.2");
    ASSERT_TRUE(g.getSceneByExit(".2.2", "left", scene, entrance));
    EXPECT_EQ(scene, ".start");
    EXPECT_EQ(entrance, "right");
}

TEST(RoomLinks, neighbourScenesInDirectionOrder)
{
    AWorldGenerator g;
    makeGrid(g, 5, 5);
    putRoom(g, 2, 2, kNodeNormal, 15);
    putRoom(g, 3, 2, kNodeNormal, 4);
    putRoom(g, 2, 3, kNodeStart, 8);
    putRoom(g, 1, 2, kNodeNormal, 1);
    // (2, 1) below is left empty: an exit into nothing is logged and skipped.
    std::vector<AWorldGridNode*> neighbours;
    std::vector<AWorldGridNode*> turned;
    fixtures::clearErrorLog();
    g.getNeighbourScenes(".2.2", true, neighbours, turned);
    EXPECT_EQ(sceneNames(neighbours), (std::vector<std::string>{".3.2", ".start", ".1.2"}));
    EXPECT_TRUE(turned.empty());
    EXPECT_EQ(fixtures::countInErrorLog("Next door room is empty, this shouldn't happen!"), 1);

    struct Case {
        const char* scene;
        const char* logged;
    };
    const Case kCases[] = {
        {"_2.2_sub", ""}, {"editor", ""}, {"meadow", "invalid scene name! meadow"}, {"", "invalid scene name!"},
        {".9.9", ""}, {".x", ""},
    };
    for (const Case& c : kCases) {
        neighbours.clear();
        fixtures::clearErrorLog();
        g.getNeighbourScenes(c.scene, true, neighbours, turned);
        EXPECT_TRUE(neighbours.empty()) << c.scene;
        if (c.logged[0] == '\0') {
            EXPECT_EQ(fixtures::errorLog(), "") << c.scene;
        } else {
            EXPECT_EQ(fixtures::countInErrorLog(c.logged), 1) << c.scene;
        }
    }
}

TEST(RoomLinks, anUnvisitedRoomTurnsToBeEnteredThroughAPrioExit)
{
    // The player stands in (2, 2) and looks right at the straight room (3, 2),
    // whose exits are left and right in every orientation that keeps its world exits.
    struct Case {
        const char* what;
        int prio;       // the straight room's prio exits (own orientation)
        int major;      // its major exit
        bool visited;
        bool turnUnvisited;
        bool turns;
    };
    const Case kCases[] = {
        {"prio on both sides", 1 | 4, 0, false, true, false},
        {"prio facing the player already", 4, 0, false, true, false},
        {"prio facing away", 1, 0, false, true, true},
        {"prio facing away, major keeps its way", 1, 1, false, true, false},
        {"no prio exits", 0, 0, false, true, false},
        {"visited rooms keep their turn", 1, 0, true, true, false},
        {"not asked to turn", 1, 0, false, false, false},
    };
    for (const Case& c : kCases) {
        AWorldGenerator g;
        makeGrid(g, 6, 5);
        putRoom(g, 2, 2, kNodeNormal, 1);
        AWorldGridNode& room = putRoom(g, 3, 2, kNodeNormal, 1 | 4, 0, false, "fixtures/no_such_room.lvl");
        room.m_roomDef.m_prioMask = c.prio;
        room.m_roomDef.m_majorMask = c.major;
        room.m_visited = c.visited;
        putRoom(g, 4, 2, kNodeNormal, 4);
        g.m_random.seed(11);
        XKRandom expected(11);
        std::vector<AWorldGridNode*> neighbours;
        std::vector<AWorldGridNode*> turned;
        g.getNeighbourScenes(".2.2", c.turnUnvisited, neighbours, turned);
        ASSERT_EQ(neighbours.size(), 1u) << c.what;
        EXPECT_EQ(turned.size(), c.turns ? 1u : 0u) << c.what;
        // Turned or not, the room shows the same world exits.
        EXPECT_TRUE(room.hasExit(0) && room.hasExit(2) && !room.hasExit(1) && !room.hasExit(3)) << c.what;
        if (c.turns) {
            // One draw picks among the fitting orientations; a seed is drawn for the room.
            EXPECT_TRUE(room.m_rotation == 2 || room.m_mirror) << c.what;
            EXPECT_TRUE(room.m_roomDef.m_prioMask & (1 << localDirection(2, room.m_rotation, room.m_mirror)));
            expected.nextUInt32();
            EXPECT_EQ(room.m_roomSeed, expected.nextUInt32()) << c.what;
        } else {
            EXPECT_EQ(room.m_rotation, 0) << c.what;
            EXPECT_FALSE(room.m_mirror) << c.what;
            EXPECT_EQ(g.m_random.nextUInt32(), expected.nextUInt32()) << c.what << ": no draw";
        }
    }
}

TEST(RoomLinks, walkingOffAnEdgeWrapsAround)
{
    AWorldGenerator g;
    makeGrid(g, 7, 6);
    putRoom(g, 0, 4, kNodeNormal, 1);
    putRoom(g, 5, 4, kNodeNormal, 1);
    putRoom(g, 3, 1, kNodeStart, 1);
    putRoom(g, 3, 5, kNodeMinor, 1);
    auto special = std::make_unique<AWorldGridNode>();
    special->m_type = kNodeSpecial;
    special->m_name = "_3.1_sub";
    g.m_specialNodes.push_back(std::move(special));
    struct Case {
        const char* scene;
        int32_t direction;
        const char* expected; // "" for none
    };
    const Case kCases[] = {
        {".0.4", 2, ".5.4"},        // left from the edge continues at the far side
        {".0.4", 0, ".5.4"},
        {".5.4", 0, ".0.4"},        // wraps at the right edge
        {".start", 1, ".3.5"},
        {".start", 3, ".3.5"},      // down from row 1 wraps to the top
        {".3.5", 1, ".start"},
        {".5.4", 1, ".5.4"},        // a column with no other room gives the scene itself
        {".5.4", 9, ".5.4"},        // no direction: the scene itself
        {".1.3", 0, ".4.3"},        // from an empty cell the walk goes on to the next room
        {"_3.1_sub", 0, ""},        // special rooms have no edge to walk off
        {"meadow", 0, ""},
    };
    putRoom(g, 4, 3, kNodeNormal, 1);
    for (const Case& c : kCases) {
        const AWorldGridNode* node = g.findNextRoomInDirection(c.scene, c.direction);
        if (c.expected[0] == '\0') {
            EXPECT_EQ(node, nullptr) << c.scene << " " << c.direction;
        } else {
            EXPECT_EQ(node != nullptr ? node->getSceneName() : "null", c.expected) << c.scene << " " << c.direction;
        }
    }
}

TEST(RoomLinks, gatesLeadToNearRoomsElseTheNearestFarOne)
{
    // The gate stands in the start room (2, 2) of a 12 x 5 grid.
    struct Room {
        int32_t x, y, type;
        bool visited;
    };
    struct Case {
        const char* what;
        std::vector<Room> rooms;
        std::vector<std::string> possible;
    };
    const Case kCases[] = {
        {"near rooms only", {{4, 2, kNodeNormal, false}, {9, 2, kNodeNormal, false}, {2, 4, kNodeNormal, false}},
         {".4.2", ".2.4"}},
        {"the corner of the 5 x 5 square is far", {{4, 4, kNodeNormal, false}, {10, 2, kNodeNormal, false}},
         {".4.4"}},
        {"nearest far room", {{8, 2, kNodeNormal, false}, {6, 3, kNodeNormal, false}, {11, 4, kNodeNormal, false}},
         {".6.3"}},
        // No exit joins these rooms: the unsolved minor room stands on every way.
        {"not behind an unsolved minor room", {{4, 2, kNodeNormal, false}, {3, 3, kNodeMinor, false}}, {".3.3"}},
        {"unvisited majors next", {{4, 2, kNodeNormal, true}, {9, 2, kNodeMajor, false}}, {".9.2"}},
        {"then visited normal rooms", {{4, 2, kNodeNormal, true}, {9, 2, kNodeMajor, true}}, {".4.2"}},
    };
    for (const Case& c : kCases) {
        AWorldGenerator g;
        makeGrid(g, 12, 5);
        putRoom(g, 2, 2, kNodeStart, 1);
        for (const Room& room : c.rooms)
            putRoom(g, room.x, room.y, room.type, 0).m_visited = room.visited;
        for (uint32_t seed = 1; seed < 12; ++seed) {
            g.m_random.seed(seed);
            AGateLink gate;
            gate.source = sourceIn(".start");
            gate.destinationKind = "normal";
            g.connectGate(gate);
            EXPECT_NE(std::find(c.possible.begin(), c.possible.end(), gate.destinationScene), c.possible.end())
                << c.what << ": " << gate.destinationScene;
        }
    }
}

TEST(RoomLinks, gatesThatCannotBeLinked)
{
    AWorldGenerator g;
    rowOfRooms(g);
    struct Case {
        const char* what;
        const char* scene;
        const char* kind;
        const char* destination;
        const char* entrance;
        const char* logged;
        const char* expected;
    };
    const Case kCases[] = {
        {"already linked", ".start", "normal", ".9.9", "left", "", ".9.9"},
        {"a secret gate", ".start", "secret", "", "", "Unsupported gate destination: secret", ""},
        {"no such scene", ".8.8", "normal", "", "", "Can't get gate grid node! .8.8", ""},
    };
    for (const Case& c : kCases) {
        AGateLink gate;
        gate.source = sourceIn(c.scene);
        gate.destinationKind = c.kind;
        gate.destinationScene = c.destination;
        gate.destinationEntrance = c.entrance;
        fixtures::clearErrorLog();
        g.connectGate(gate);
        EXPECT_EQ(gate.destinationScene, c.expected) << c.what;
        if (c.logged[0] != '\0') {
            EXPECT_EQ(fixtures::countInErrorLog(c.logged), 1) << c.what;
        } else {
            EXPECT_EQ(fixtures::errorLog(), "") << c.what;
        }
    }

    // No pass finds a room: the fallback takes a random normal room other than the
    // gate's scene or, without normal rooms, the start room; 64 tries at most.
    struct Fallback {
        const char* what;
        int32_t otherType; // of the room (2, 1), where the gate stands
        const char* expected;
    };
    for (const Fallback& f : {Fallback{"only the gate's own normal room", kNodeNormal, ""},
             Fallback{"no normal rooms: the start room", kNodeMinor, ".start"}}) {
        AWorldGenerator only;
        makeGrid(only, 5, 5);
        putRoom(only, 1, 1, kNodeStart, 1);
        putRoom(only, 2, 1, f.otherType, 4).m_visited = true;
        AGateLink gate;
        gate.source = sourceIn(".2.1");
        gate.destinationKind = "normal";
        fixtures::clearErrorLog();
        only.connectGate(gate);
        EXPECT_EQ(gate.destinationScene, f.expected) << f.what;
        EXPECT_EQ(fixtures::countInErrorLog("Couldn't connect gate to any fitting room. fixtures/level.lvl, zone"), 1)
            << f.what;
    }
}

TEST(RoomLinks, subEntrancesMakeSpecialNodes)
{
    AWorldGenerator g;
    makeGrid(g, 7, 7);
    g.m_worldColors = {"a", "b", "c"};
    AWorldGridNode& start = putRoom(g, 1, 1, kNodeStart, 1, 3, true, "data/world/z/00_start/s.lvl");
    start.m_roomSeed = 99;
    start.m_colorIndex = 1;
    AWorldGridNode& room = putRoom(g, 3, 4, kNodeNormal, 4, 1, false, "data/world/z/01_normal/01/cave.lvl");
    room.m_colorIndex = 2;
    ARoomDef secretDef;
    secretDef.m_levelFile = "data/world/z/04_secret/den.lvl";
    g.m_secretRooms = {secretDef};
    ARoomDef knownSub;
    knownSub.m_levelFile = "data/world/z/01_normal/01/cave_sub.lvl";
    knownSub.m_nextRoom = "marker";
    g.m_subRooms = {knownSub};

    struct Case {
        const char* parent;
        const char* kind;
        const char* target;   // set before the call
        const char* expected; // the target afterwards
        const char* levelFile; // of the special node, "" when none is expected
        const char* logged;
    };
    const Case kCases[] = {
        {".3.4", "sub", "", "_3.4_sub", "data/world/z/01_normal/01/cave_sub.lvl", ""},
        {".3.4", "sub2", "", "_3.4_sub2", "data/world/z/01_normal/01/cave_sub2.lvl", ""},
        {".start", "secret", "", "_start_secret", "data/world/z/04_secret/den.lvl", ""},
        {"_3.4_sub", "", "", ".3.4", "", ""},                   // the way back out
        {"_3.4_sub", "sub", "", "_3.4_sub_sub", "data/world/z/01_normal/01/cave_sub_sub.lvl", ""},
        {"_3.4_sub_sub", "", "", "_3.4_sub", "", ""},
        {".3.4", "none", "", "", "", ""},
        {".3.4", "door", "", "", "", "Unsupported SubEntrance destination: door"},
        {".3.4", "sub/../../x", "", "", "", "Unsupported SubEntrance destination"},
        {".8.8", "sub", "", "", "", "Can't lookup parent to sub-room, aborting!"},
        {".3.4", "sub", "_gone", "_3.4_sub", "data/world/z/01_normal/01/cave_sub.lvl", "Failed to get specialNode for _gone"},
    };
    for (const Case& c : kCases) {
        ASubEntranceLink entrance;
        entrance.source = sourceIn(c.parent);
        entrance.kind = c.kind;
        entrance.targetScene = c.target;
        fixtures::clearErrorLog();
        g.connectSubEntrance(entrance, c.parent);
        EXPECT_EQ(entrance.targetScene, c.expected) << c.parent << " " << c.kind;
        if (c.logged[0] != '\0') {
            EXPECT_EQ(fixtures::countInErrorLog(c.logged), 1) << c.parent << " " << c.kind;
        } else {
            EXPECT_EQ(fixtures::errorLog(), "") << c.parent << " " << c.kind;
        }
        if (c.levelFile[0] != '\0') {
            AWorldGridNode* special = g.getGridNodeByScene(c.expected);
            ASSERT_NE(special, nullptr) << c.expected;
            EXPECT_EQ(special->m_type, kNodeSpecial);
            EXPECT_EQ(special->getLevelFile(), c.levelFile);
        }
    }
    // Two sub-entrances of one kind in one scene share their node; a sub-room of the
    // catalogue is used as it is, an unknown one is added to it.
    EXPECT_EQ(g.m_specialNodes.size(), 4u);
    const AWorldGridNode* sub = g.getGridNodeByScene("_3.4_sub");
    EXPECT_EQ(sub->m_roomDef.m_nextRoom, "marker");
    EXPECT_EQ(sub->m_rotation, 1);
    EXPECT_EQ(sub->m_colorIndex, 2);
    ASSERT_EQ(g.m_subRooms.size(), 3u);
    EXPECT_EQ(g.m_subRooms[1].m_levelFile, "data/world/z/01_normal/01/cave_sub2.lvl");
    // A secret room copies its parent's turn and seed but not its colour.
    const AWorldGridNode* secret = g.getGridNodeByScene("_start_secret");
    EXPECT_EQ(secret->m_rotation, 3);
    EXPECT_TRUE(secret->m_mirror);
    EXPECT_EQ(secret->m_roomSeed, 99u);
    EXPECT_NE(secret->m_colorIndex, 1);
    EXPECT_GE(secret->m_colorIndex, 0);

    // Linked again from a turned parent, the special room turns with it; once solved,
    // an unvisited secret room gives way to another secret room.
    room.m_rotation = 2;
    ASubEntranceLink again;
    again.kind = "sub";
    again.targetScene = "_3.4_sub";
    g.connectSubEntrance(again, ".3.4");
    EXPECT_EQ(g.getGridNodeByScene("_3.4_sub")->m_rotation, 2);
    EXPECT_EQ(g.m_specialNodes.size(), 4u);

    ARoomDef otherSecret;
    otherSecret.m_levelFile = "data/world/z/04_secret/pool.lvl";
    g.m_secretRooms.push_back(otherSecret);
    zonefix::SolvedScenes solved;
    solved.names = {"den"};
    g.setSolvedScenes(&solved);
    ASubEntranceLink secretAgain;
    secretAgain.kind = "secret";
    secretAgain.targetScene = "_start_secret";
    g.connectSubEntrance(secretAgain, ".start");
    EXPECT_EQ(g.getGridNodeByScene("_start_secret")->getLevelFile(), "data/world/z/04_secret/pool.lvl");

    // No secret rooms at all.
    g.m_secretRooms.clear();
    ASubEntranceLink noSecret;
    noSecret.kind = "secret";
    fixtures::clearErrorLog();
    g.connectSubEntrance(noSecret, ".3.4");
    EXPECT_EQ(noSecret.targetScene, "");
    EXPECT_EQ(fixtures::countInErrorLog("Couldn't connect SubEntrance to any fitting room. .3.4"), 1);
}

namespace {

class ProgressLog : public AWorldProgressListener {
public:
    void reportWorldProgress(const std::string& zoneName, const AWorldGenerator& /*generator*/) override
    {
        reports.push_back(zoneName);
    }
    std::vector<std::string> reports;
};

} // namespace

TEST(RoomLinks, configuredSpheresAndTheirProgress)
{
    AWorldGenerator g;
    g.setName("sphere_zone");
    g.m_sphereZones = {"zone_a", "zone_b"};
    g.m_sphereScenes = {".start", ".2.3"};
    ProgressLog progress;
    g.setProgressListener(&progress);
    struct Case {
        int32_t count;
        int32_t kind;
        const char* scene;
        const char* zone;
        const char* logged;
    };
    const Case kCases[] = {
        {0, 1, ".start", "zone_a", ""},
        {1, 1, ".2.3", "zone_b", ""},
        {2, 1, ".2.3", "zone_b", "Configuration error, too few wz defined!"},
        {0, 3, "", "", ""}, // decided by the world manager
    };
    for (const Case& c : kCases) {
        g.m_sphereCount = c.count;
        ASphereLink sphere;
        sphere.kind = c.kind;
        fixtures::clearErrorLog();
        g.checkSphereConfig(sphere);
        EXPECT_EQ(sphere.destinationScene, c.scene) << c.count;
        EXPECT_EQ(sphere.destinationZone, c.zone) << c.count;
        if (c.logged[0] != '\0') {
            EXPECT_EQ(fixtures::countInErrorLog(c.logged), 1);
        } else {
            EXPECT_EQ(fixtures::errorLog(), "");
        }
    }
    g.m_sphereScenes = {".start"};
    g.m_sphereCount = 1;
    ASphereLink shortScenes;
    shortScenes.kind = 1;
    fixtures::clearErrorLog();
    g.checkSphereConfig(shortScenes);
    EXPECT_EQ(shortScenes.destinationScene, ".start");
    EXPECT_EQ(shortScenes.destinationZone, "zone_a");
    EXPECT_EQ(fixtures::countInErrorLog("Configuration error, too few sc defined!"), 1);

    // A used sphere is remembered; kinds 3 to 9 do not count toward the progress.
    g.m_sphereCount = 0;
    ASphereLink used;
    used.source = sourceIn(".1.1");
    used.objectName = "sphere_north";
    used.kind = 4;
    g.recordSphereUse(used);
    EXPECT_EQ(g.m_lastSphereScene, ".1.1");
    EXPECT_EQ(g.m_lastSphereName, "sphere_north");
    EXPECT_EQ(g.m_sphereCount, 0);
    used.kind = 1;
    g.recordSphereUse(used);
    EXPECT_EQ(g.m_sphereCount, 1);
    EXPECT_TRUE(progress.reports.empty());
    g.recordSphereUse(used);
    EXPECT_EQ(g.m_sphereCount, 2);
    EXPECT_EQ(progress.reports, std::vector<std::string>{"sphere_zone"});
}

TEST(RoomLinks, visitsAreRecordedOnTheirNodes)
{
    AWorldGenerator g;
    rowOfRooms(g);
    g.setSceneVisited(".start");
    g.setSceneVisited(".3.2");
    fixtures::clearErrorLog();
    g.setSceneVisited("editor");
    EXPECT_EQ(fixtures::errorLog(), "");
    g.setSceneVisited(".8.8");
    EXPECT_EQ(fixtures::countInErrorLog("Couldn't find node '.8.8' to set as visited!"), 1);
    int32_t visited = 0;
    int32_t rooms = 0;
    g.countVisitedRooms(visited, rooms);
    EXPECT_EQ(visited, 2);
    EXPECT_EQ(rooms, 3);
}
