// Building scenes from level files: every room of the data set builds; the same room
// seed, rotation, mirror and colour index give the same cells, ground grids, paths,
// spawn points and objects (compared as a digest), also when the build runs on
// another thread while this one draws from its own global generator; and a level
// file that cannot give a scene fails instead of handing back an empty segment.
#include "segment/world_segment.h"

#include "core/random.h"
#include "core/service.h"
#include "objects/entrance.h"
#include "objects/game_object.h"
#include "objects/object_desc_manager.h"
#include "patterns/pattern_mgr.h"
#include "render/resource_mgr.h"
#include "segment/level_file.h"
#include "segment/object_pool_cache.h"
#include "segment/water_area.h"
#include "support/data_set_files.h"
#include "support/digest.h"
#include "support/image_folder_fixtures.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using fixtures::Digest;

void addObjects(Digest& digest, const AGameObjectList& list)
{
    digest.value(list.size());
    for (AGameObject* object : list.objects()) {
        digest.value(object->m_classId);
        digest.value(object->m_typeId);
        digest.value(object->m_position.x);
        digest.value(object->m_position.y);
        digest.value(object->m_position.z);
        digest.text(object->hasName() ? object->getName() : "");
    }
}

// What a scene is made of, in its stored order.
uint32_t digestOf(AWorldSegment& segment)
{
    Digest digest;
    digest.value(segment.m_gridWidth);
    digest.value(segment.m_gridHeight);
    digest.value(segment.m_groundSeed);
    digest.value(segment.m_secondGroundSeed);
    digest.value(segment.m_windAngle);
    digest.value(segment.m_ambientWind);
    for (const AVoronoiCell& cell : segment.m_voronoiGraph.getCells()) {
        digest.value(cell.m_centre.x);
        digest.value(cell.m_centre.y);
        digest.value(cell.m_height);
        digest.value(cell.m_cellFlags);
        digest.value(cell.m_colorBand);
    }
    for (const std::unique_ptr<AGroundGrid>& grid : segment.m_groundGrids) {
        digest.bytes(grid->samples(),
            sizeof(AGroundPoint) * static_cast<size_t>(grid->getWidth()) * static_cast<size_t>(grid->getHeight()));
        for (const AGroundDecal& decal : grid->m_groundDecals) {
            digest.value(decal.x);
            digest.value(decal.y);
            digest.value(decal.color);
            digest.value(decal.image);
        }
        digest.value(grid->m_slopeDecals.size());
        digest.value(grid->m_overlayDecals.size());
    }
    for (const auto& [name, group] : segment.m_namedPaths) {
        digest.text(name);
        for (const ANamedPath& path : group->paths) {
            digest.text(path.fromName);
            digest.text(path.toName);
            for (glm::vec2 p : path.points) {
                digest.value(p.x);
                digest.value(p.y);
            }
        }
    }
    digest.value(segment.m_pathCurves.size());
    for (const auto& [name, area] : segment.m_namedAreas) {
        digest.text(name);
        digest.value(area.m_centre.x);
        digest.value(area.m_centre.y);
        digest.value(area.m_height);
    }
    for (const std::vector<ASpawnPoint>* points : {&segment.m_startPoints, &segment.m_gatePoints}) {
        for (const ASpawnPoint& point : *points) {
            digest.value(point.x);
            digest.value(point.y);
            digest.value(point.kind);
        }
    }
    addObjects(digest, segment.m_staticObjects);
    addObjects(digest, segment.m_dynamicObjects);
    addObjects(digest, segment.m_entrances);
    digest.value(segment.m_windEmitters.size());
    digest.value(segment.m_waterAreas.size());
    return digest.get();
}

struct BuiltRoom {
    std::unique_ptr<AWorldSegment> segment;
    uint32_t digest = 0;
};

BuiltRoom buildRoom(const std::string& file, int32_t seed, int32_t rotation, bool mirror)
{
    BuiltRoom room;
    room.segment.reset(createWorldSegment("test", file, seed, rotation, mirror, 0, nullptr));
    if (room.segment)
        room.digest = digestOf(*room.segment);
    return room;
}

class WorldSegmentSetup : public ::testing::Test {
protected:
    XKServiceScope<AObjectDescManager> m_descriptors;
};

// Every point at which a path curve was stamped stays path ground (or became shore
// or water, which the stamp leaves alone) through the rest of the build: nothing
// rasterises cells over the paths afterwards. Counts the points it could look at
// into stamps; returns the ones that turned to plain ground.
size_t pathStampsLost(const AWorldSegment& s, size_t& stamps)
{
    constexpr int32_t kStampsPerPiece = 25; // t = 0, 0.04 .. 0.96 of every curve piece
    size_t lost = 0;
    for (const std::unique_ptr<APathCurve>& curve : s.m_pathCurves) {
        for (const ACubicCurve& piece : *curve) {
            for (int32_t i = 0; i < kStampsPerPiece; ++i) {
                const glm::vec2 p = piece.pointAt(0.04f * static_cast<float>(i));
                const AGroundGrid* grid = s.getGroundGridAt(p.x, p.y);
                if (grid == nullptr)
                    continue;
                ++stamps;
                lost += grid->getPointAt(p.x, p.y)->kind == kGroundPlain ? 1 : 0;
            }
        }
    }
    return lost;
}

// Too few stamped points to tell whether the paths survive the build.
constexpr size_t kFewestPathStamps = 1000;

// Each room is built once as it lies (turn 0, not mirrored) without the game's
// services, and once turned and mirrored with them; each build serves every check
// of its kind.
TEST_F(WorldSegmentSetup, everyRoomOfTheDataSetBuildsWithGroundCellsAndExits)
{
    const std::vector<std::string> files = fixtures::dataSetLevelFiles();
    ASSERT_GE(files.size(), 10u) << "the data set's level files are missing";
    size_t withWind = 0;
    size_t stamps = 0;
    for (const std::string& file : files) {
        const BuiltRoom room = buildRoom(file, 77, 0, false);
        ASSERT_NE(room.segment, nullptr) << file;
        const AWorldSegment& s = *room.segment;
        EXPECT_GT(s.m_gridWidth, 0) << file;
        EXPECT_EQ(s.m_groundGrids.size(), static_cast<size_t>(s.m_gridWidth * s.m_gridHeight)) << file;
        EXPECT_FALSE(s.m_cellsAll.empty()) << file;
        // No scheme image loads without the resource manager: the built-in colour.
        EXPECT_GT(s.getColorView(kColorViewGround).width(), 0) << file;
        EXPECT_FALSE(s.m_cellsOpen.empty()) << file << ": no walkable cell";
        EXPECT_EQ(s.m_cellsAll.size(), s.m_cellsOpen.size() + s.m_cellsBlocked.size() + s.m_cellsBlockedHard.size())
            << file;
        for (const AGameObject* entrance : s.m_entrances.objects()) {
            EXPECT_EQ(entrance->m_segment, &s) << file;
            EXPECT_TRUE(entrance->hasName()) << file;
        }
        withWind += s.m_windEmitters.empty() ? 0 : 1;
        EXPECT_EQ(pathStampsLost(s, stamps), 0u) << file << ": path stamps turned to plain ground";
    }
    EXPECT_GT(withWind, 0u) << "no room of the data set has a wind area";
    EXPECT_GT(stamps, kFewestPathStamps) << "the data set's rooms have too few path curves to tell";
}

// With the game's services (art, descriptors, object pools, pattern sets) every room
// of the data set, turned and mirrored, builds without one error line, fills its
// cells from its pools, keeps its path ground, and the lake of the island room keeps
// its island as a hole.
TEST_F(WorldSegmentSetup, everyRoomOfTheDataSetBuildsCleanlyWithTheGameServices)
{
    XKServiceScope<XKResourceMgr> resources;
    fixtures::defineEngineLayers(*resources);
    XKServiceScope<AObjectPoolCache> pools;
    XKServiceScope<APatternMgr> patterns;
    patterns->loadAll();
    size_t islands = 0;
    size_t stamps = 0;
    for (const std::string& file : fixtures::dataSetLevelFiles()) {
        fixtures::clearErrorLog();
        const BuiltRoom room = buildRoom(file, 77, 1, true);
        ASSERT_NE(room.segment, nullptr) << file;
        EXPECT_EQ(fixtures::errorLog(), "") << file;
        const AWorldSegment& s = *room.segment;
        EXPECT_GT(s.m_staticObjects.size() + s.m_dynamicObjects.size(), 20u) << file << ": cells left empty";
        for (const auto& water : s.m_waterAreas)
            islands += water->m_holes.size();
        EXPECT_EQ(pathStampsLost(s, stamps), 0u) << file << " turned and mirrored: path stamps turned to plain ground";
    }
    EXPECT_GT(islands, 0u) << "no lake of the data set has an island";
    EXPECT_GT(stamps, kFewestPathStamps) << "the data set's rooms have too few path curves to tell";
}

// Same inputs, same scene; each orientation input changes it.
TEST_F(WorldSegmentSetup, sameSeedAndOrientationGiveTheSameScene)
{
    const std::vector<std::string> files = fixtures::dataSetLevelFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : {files.front(), files[files.size() / 2], files.back()}) {
        const BuiltRoom first = buildRoom(file, 77, 1, true);
        const BuiltRoom second = buildRoom(file, 77, 1, true);
        ASSERT_NE(first.segment, nullptr) << file;
        ASSERT_NE(second.segment, nullptr) << file;
        EXPECT_EQ(first.digest, second.digest) << file;
        EXPECT_NE(buildRoom(file, 78, 1, true).digest, first.digest) << file << ": the seed changes nothing";
        EXPECT_NE(buildRoom(file, 77, 0, true).digest, first.digest) << file << ": the rotation changes nothing";
    }
}

// The loader thread builds while the main thread keeps drawing from its own
// generator: the scene must not notice.
TEST_F(WorldSegmentSetup, buildingOnAnotherThreadGivesTheSameScene)
{
    const std::vector<std::string> files = fixtures::dataSetLevelFiles();
    ASSERT_FALSE(files.empty());
    const std::string& file = files[files.size() / 3];
    const uint32_t expected = buildRoom(file, 4242, 2, false).digest;
    std::atomic<bool> done{false};
    uint32_t onThread = 0;
    std::thread loader([&] {
        onThread = buildRoom(file, 4242, 2, false).digest;
        done = true;
    });
    uint32_t sink = 0;
    while (!done)
        sink ^= randomUInt32();
    loader.join();
    EXPECT_EQ(onThread, expected) << sink;
}

TEST_F(WorldSegmentSetup, levelsThatCannotGiveASceneFail)
{
    struct Case {
        const char* name;
        const char* file;
        const char* logged;
    };
    const Case cases[] = {
        {"missing file", "data/world/does_not_exist.lvl", "Failed to load world segment from definition file"},
        {"outside the data folder", "data/../../etc/passwd", "Failed to load world segment from definition file"},
    };
    for (const Case& c : cases) {
        fixtures::clearErrorLog();
        EXPECT_EQ(createWorldSegment("test", c.file, 1, 0, false, 0, nullptr), nullptr) << c.name;
        EXPECT_GE(fixtures::countInErrorLog(c.logged), 1) << c.name;
    }
}

// A scene record is what makes the ground: level data without one is refused.
TEST_F(WorldSegmentSetup, levelDataWithoutASceneRecordIsRefused)
{
    AWorldSegmentData level;
    level.loadFromMemory("", "data/world/test/empty.lvl");
    seedRandom(5);
    AWorldSegment segment(5);
    fixtures::clearErrorLog();
    EXPECT_FALSE(segment.setupWorldSegment(level, 0, false, 0, nullptr));
    EXPECT_EQ(fixtures::countInErrorLog("Missing scene info, can't setup world segment! data/world/test/empty.lvl\n"),
        1);
}

// A small room: a clearing with a trodden path (kind 1) and a named path (kind 0)
// from its centre to an exit, a start tag and a wind area.
constexpr const char* kPathRoom = R"({
type=scene
width=2048
height=2048
cell_density=4
}
{
type=loc
name=centre
x=0
y=0
z=0
}
{
type=loc
name=east
x=0.4
y=0
z=0
}
{
type=loc
name=east_out
x=0.5
y=0
z=0
}
{
type=area
name=clearing
l=centre
r=900;900
m=clear
pr=10
}
{
type=path
name=trail
s=centre
e=east
d=1
w=2
pr=20
}
{
type=path
name=walk
s=east
e=centre
d=0
w=2
pr=20
}
{
type=exit
name=right
l=east
l2=east_out
}
{
type=tag
t=start
l=centre
}
)";

TEST_F(WorldSegmentSetup, aTrodPathBecomesPathGroundAndANamedPathAGroup)
{
    AWorldSegmentData level;
    ASSERT_TRUE(level.loadFromMemory(kPathRoom, "data/world/test/path_room.lvl"));
    seedRandom(31);
    AWorldSegment segment(31);
    ASSERT_TRUE(segment.setupWorldSegment(level, 0, false, 0, nullptr));
    EXPECT_EQ(segment.m_pathCurves.size(), 1u);
    // Path ground lies between the centre and the exit, none far off the path.
    int pathSamples = 0;
    int offPath = 0;
    for (const std::unique_ptr<AGroundGrid>& grid : segment.m_groundGrids) {
        for (int32_t r = 0; r < grid->getHeight(); ++r) {
            for (int32_t c = 0; c < grid->getWidth(); ++c) {
                if (grid->sampleAt(c, r).kind != kGroundPath)
                    continue;
                ++pathSamples;
                const glm::vec2 at = grid->getOrigin() + glm::vec2(c, r) * (segment.m_cellSize / grid->getWidth());
                if (at.x < -300.0f || at.x > 1200.0f || std::fabs(at.y) > 400.0f)
                    ++offPath;
            }
        }
    }
    EXPECT_GT(pathSamples, 20);
    EXPECT_EQ(offPath, 0);
    const ANamedPathGroup* walk = segment.findPath("walk");
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->paths.size(), 1u);
    EXPECT_EQ(walk->paths[0].fromName, "east");
    EXPECT_EQ(walk->paths[0].toName, "centre");
    EXPECT_FALSE(walk->paths[0].nodes.empty());
    ASSERT_EQ(segment.getEntrances().size(), 1u);
    EXPECT_NE(segment.findEntrance("right"), nullptr);
    ASSERT_EQ(segment.m_startPoints.size(), 1u);
    EXPECT_NE(segment.findArea("clearing"), nullptr);
    EXPECT_NE(segment.findArea("centre"), nullptr);
}

} // namespace
