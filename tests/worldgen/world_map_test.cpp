// The world map: its records and their connections and secrets, the ".map" cache
// (round trip, atomic write, damaged and hostile files), the layout from a generated
// grid (breadth-first records from the start, linked scenes 1200 apart, the
// relaxation that separates the data set's zones), scene changes, room information
// that arrives from the loader thread, the outline of what is on screen, and the
// marker store with its queues and the pointer to the nearest unfound thing.
#include "core/deflate_writer.h"
#include "core/paths.h"
#include "core/window_size.h"
#include "objects/entrance.h"
#include "objects/voronoi_graph.h"
#include "platform/input_state.h"
#include "render/camera.h"
#include "render/image_layer.h"
#include "render/layer_program.h"
#include "render/resource_mgr.h"
#include "render/shader_binder.h"
#include "segment/room_info.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_manager.h"
#include "support/gl_test_context.h"
#include "support/test_files.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"
#include "worldgen/zone_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

// [SECTION] Fixtures

// A record with something of every kind, for the cache tests.
void fillRecord(AMapScene& scene, int salt)
{
    // The salt shifts grid position, bounds and position so the three records differ in every
    // field.
    scene.setGridPosition(2 + salt, 3, kNodeNormal);
    scene.m_bounds = {-100.0f - salt, -200.0f, 300.0f, 400.0f + salt};
    scene.m_position = {1200.0f * salt, -50.0f};
    scene.m_velocity = {5.0f, 6.0f};
    scene.m_visited = salt % 2 == 0;
    // Only the salt-0 record is fixed, and records with an even salt are visited.
    scene.m_fixed = salt == 0;
    // This flag is set here, yet the read-back check at the load expects it false, so it must not
    // travel through the file.
    scene.m_roomInfoApplied = true;
    // Cell c gets 3 + c edges, so the three cells hold 3, 4 and 5 edges.
    for (int c = 0; c < 3; ++c) {
        AMapCell cell;
        cell.id = 10 * c + salt;
        cell.x = 15.5f * c;
        cell.y = -7.25f * c;
        // The heights come out as -300, -50 and 200, which exercises the sign of the 16-bit field.
        cell.height = static_cast<int16_t>(-300 + 250 * c);
        // Cell 1 is blocked and cells 0 and 2 are water.
        cell.flags = static_cast<uint16_t>(c == 1 ? kMapCellBlocked : kMapCellWater);
        for (int e = 0; e < 3 + c; ++e) {
            AMapCellEdge edge;
            edge.x = 1.0f * e;
            edge.y = 2.0f * e;
            edge.height = 3.5f * e;
            // The first edge of each cell has no neighbour (-1); the rest point at e + c.
            edge.neighbour = e == 0 ? -1 : e + c;
            // flags, variant and frame are clipped to 4, 2 and 2 bits so each fits its small
            // field.
            edge.flags = static_cast<uint8_t>(e & 0x0f);
            edge.variant = static_cast<uint8_t>(e & 3);
            edge.frame = static_cast<uint8_t>(e % 3);
            cell.edges.push_back(edge);
        }
        // m_cellIndex maps a cell id to its position in m_cells; it is set before the push_back,
        // so it equals the new element's index.
        scene.m_cellIndex[cell.id] = static_cast<int32_t>(scene.m_cells.size());
        scene.m_cells.push_back(cell);
    }
    // The arguments are name, point, direction, target scene and target connection. With salts 0,
    // 1 and 2 the target scene is 1, 0 and -1, so one record carries an unlinked exit.
    scene.addConnection("right", {10.0f, 20.0f}, {1.0f, 0.0f}, 1 - salt, 0);
    scene.addConnection("up", {-3.0f, 4.0f}, {0.0f, 1.0f}, -1, -1);
    scene.m_connections[1].entranceSeen = 1;
    // The fourth argument is the marker's value; the last is a 32-bit number that must survive the
    // round trip unchanged.
    scene.addObjectMarker({1.0f, 2.0f}, {3.0f, 4.0f}, kMapKindGate, 7, 0xdeadbeefu);
    scene.addObjectMarker({-5.0f, 6.0f}, {-5.0f, 6.0f}, 1126, 2, 11);
    // One secret of each kind, then one marked revealed and the other found, so both flag bytes
    // are written.
    scene.setSecret({40.0f, 50.0f}, kMapKindSphere, "sphere_a");
    scene.setSecret({41.0f, 51.0f}, kMapKindStoryteller, "teller");
    scene.m_secrets[0].revealed = 1;
    scene.m_secrets[1].found = 1;
}

void expectSameRecord(const AMapScene& a, const AMapScene& b)
{
    EXPECT_EQ(a.m_name, b.m_name);
    EXPECT_EQ(a.m_index, b.m_index);
    EXPECT_EQ(a.m_gridX, b.m_gridX);
    EXPECT_EQ(a.m_gridY, b.m_gridY);
    EXPECT_EQ(a.m_nodeType, b.m_nodeType);
    EXPECT_EQ(a.m_flags, b.m_flags);
    EXPECT_EQ(a.m_bounds, b.m_bounds);
    EXPECT_EQ(a.m_position, b.m_position);
    EXPECT_EQ(a.m_visited, b.m_visited);
    EXPECT_EQ(a.m_fixed, b.m_fixed);
    // ASSERT stops this helper before the loop can index past the shorter cell list.
    ASSERT_EQ(a.m_cells.size(), b.m_cells.size());
    for (size_t i = 0; i < a.m_cells.size(); ++i) {
        EXPECT_EQ(a.m_cells[i].id, b.m_cells[i].id);
        EXPECT_EQ(a.m_cells[i].x, b.m_cells[i].x);
        EXPECT_EQ(a.m_cells[i].height, b.m_cells[i].height);
        EXPECT_EQ(a.m_cells[i].flags, b.m_cells[i].flags);
        ASSERT_EQ(a.m_cells[i].edges.size(), b.m_cells[i].edges.size());
        // Edges are compared as raw bytes, so every byte of each edge record, padding included,
        // must come back identical.
        EXPECT_EQ(std::memcmp(a.m_cells[i].edges.data(), b.m_cells[i].edges.data(),
                      a.m_cells[i].edges.size() * sizeof(AMapCellEdge)),
            0);
        // The reader rebuilds the id-to-position map, and each cell's id must lead back to its own
        // index.
        EXPECT_EQ(b.m_cellIndex.at(b.m_cells[i].id), static_cast<int32_t>(i));
    }
    ASSERT_EQ(a.m_connections.size(), b.m_connections.size());
    for (size_t i = 0; i < a.m_connections.size(); ++i) {
        const AMapConnection& x = a.m_connections[i];
        const AMapConnection& y = b.m_connections[i];
        EXPECT_EQ(x.name, y.name);
        // Point and direction are packed into one vec4 so a mismatch prints all four numbers.
        EXPECT_EQ(glm::vec4(x.x, x.y, x.dx, x.dy), glm::vec4(y.x, y.y, y.dx, y.dy));
        EXPECT_EQ(x.targetScene, y.targetScene);
        EXPECT_EQ(x.targetConnection, y.targetConnection);
        EXPECT_EQ(x.seed, y.seed);
        EXPECT_EQ(x.entranceSeen, y.entranceSeen);
    }
    ASSERT_EQ(a.m_markers.size(), b.m_markers.size());
    // Markers are compared byte for byte over the whole array.
    EXPECT_EQ(std::memcmp(a.m_markers.data(), b.m_markers.data(), a.m_markers.size() * sizeof(AMapMarker)), 0);
    ASSERT_EQ(a.m_secrets.size(), b.m_secrets.size());
    for (size_t i = 0; i < a.m_secrets.size(); ++i) {
        EXPECT_EQ(a.m_secrets[i].name, b.m_secrets[i].name);
        EXPECT_EQ(a.m_secrets[i].x, b.m_secrets[i].x);
        EXPECT_EQ(a.m_secrets[i].kind, b.m_secrets[i].kind);
        EXPECT_EQ(a.m_secrets[i].revealed, b.m_secrets[i].revealed);
        EXPECT_EQ(a.m_secrets[i].found, b.m_secrets[i].found);
    }
}

// A ".map" file written item by item, for damaged and hostile files.
class MapBytes {
public:
    // m_stream is declared before m_writer, so it is constructed first and the writer can be built
    // on it here.
    MapBytes()
        : m_writer(m_stream)
    {
    }
    // Each writer returns *this, so a whole file can be written as one chained expression.
    MapBytes& u32(uint32_t value)
    {
        m_writer.writeValue(value);
        return *this;
    }
    MapBytes& i32(int32_t value)
    {
        m_writer.writeValue(value);
        return *this;
    }
    MapBytes& f32(float value)
    {
        m_writer.writeValue(value);
        return *this;
    }
    MapBytes& u16(uint16_t value)
    {
        m_writer.writeValue(value);
        return *this;
    }
    MapBytes& u8(uint8_t value)
    {
        m_writer.writeValue(value);
        return *this;
    }
    MapBytes& text(const std::string& value)
    {
        m_writer.writeString(value);
        return *this;
    }
    // Writes count copies of one byte, for filler and for records of arbitrary size.
    MapBytes& bytes(size_t count, uint8_t value)
    {
        for (size_t i = 0; i < count; ++i)
            u8(value);
        return *this;
    }
    MapBytes& header(const std::string& zone, uint32_t scenes)
    {
        // This writes version 1, the "header" tag, the zone name, four zero floats, the "scenes"
        // tag and the scene count, in that order.
        return u32(1).text("header").text(zone).f32(0).f32(0).f32(0).f32(0).text("scenes").u32(scenes);
    }
    // A scene record up to and including its "cells" tag.
    MapBytes& sceneHead(const std::string& name)
    {
        // After the "scene" tag and name come five integers and six floats. The two words that
        // follow, 1 and 0, precede the "cells" tag.
        text("scene").text(name).i32(0).i32(1).i32(2).i32(8).i32(0);
        for (int i = 0; i < 6; ++i)
            f32(static_cast<float>(i));
        return u32(1).u32(0).text("cells");
    }
    std::string finish()
    {
        // The deflate stream is only complete after finish, so the returned bytes are read only
        // after this call.
        m_writer.finish();
        return m_stream.str();
    }

private:
    std::ostringstream m_stream{std::ios::binary};
    DeflateWriter m_writer;
};

std::string mapPathOf(const std::string& zoneName)
{
    // The cache file lives under the temporary folder as cache/<zone>.map, the path the map reads
    // and writes by zone name.
    return getTempPath() + "cache/" + zoneName + ".map";
}

// A generated zone of the standard fixture catalogue, its map not laid out yet.
void makeGeneratedZone(const zonefix::Zone& fixture, AWorldZone& zone, uint32_t seed = 4242)
{
    // A 7 x 7 grid with one blocked cell, one minor and one major keeps the layout small.
    fixture.setup("grid_size=7\nblocked=1\nminor=1\nmajor=1\n");
    fixture.standardRooms(2, 1);
    zone.setName(fixture.name());
    fixture.configure(zone.getGenerator());
    // A failed ASSERT in this helper returns only from the helper; callers continue and fail on
    // their own checks.
    ASSERT_TRUE(zone.getGenerator().m_configured);
    ASSERT_TRUE(zone.getGenerator().generate(seed));
}

std::vector<AMapScene*> allRecords(AWorldMap& map)
{
    std::vector<AMapScene*> records;
    for (int32_t i = 0; i < map.getSceneCount(); ++i)
        records.push_back(map.getMapSceneByIndex(i));
    return records;
}

bool overlaps(const glm::vec4& a, const glm::vec4& b)
{
    // Boxes are (min x, min y, max x, max y), and strict comparisons mean boxes that only touch do
    // not overlap.
    return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w;
}

// Two linked records side by side on the grid, A fixed at the origin.
void linkTwo(AWorldMap& map, AMapScene*& a, AMapScene*& b)
{
    a = map.getMapScene("a", 0);
    b = map.getMapScene("b", 0);
    a->setGridPosition(0, 0, kNodeStart);
    b->setGridPosition(1, 0, kNodeNormal);
    // Both rooms span 2000 units, so their exits at x = +1000 and -1000 are on their edges.
    a->m_bounds = b->m_bounds = {-1000.0f, -1000.0f, 1000.0f, 1000.0f};
    a->m_fixed = true;
    // Each exit targets the other record's connection 0, giving a link both ways.
    a->addConnection("right", {1000.0f, 0.0f}, {1.0f, 0.0f}, b->m_index, 0);
    b->addConnection("left", {-1000.0f, 0.0f}, {-1.0f, 0.0f}, a->m_index, 0);
}

} // namespace

// [SECTION] Records

TEST(WorldMap, recordsAreMadeOnceAndFoundByNameOrIndex)
{
    AWorldMap map;
    // The first record gets index 0 and keeps the flags given when it was made.
    AMapScene* first = map.getMapScene(".1.2", kMapSceneSecret);
    EXPECT_EQ(map.getMapScene(".1.2", 0), first); // the flags of a second call are ignored
    EXPECT_EQ(first->m_flags, kMapSceneSecret);
    EXPECT_EQ(first->m_index, 0);
    // A record not yet placed on the grid has grid x -1, and its room information has not been
    // applied.
    EXPECT_EQ(first->m_gridX, -1);
    EXPECT_FALSE(first->m_roomInfoApplied);
    // Indices follow creation order, so the second name gets 1.
    EXPECT_EQ(map.getMapScene(".start", 0)->m_index, 1);
    EXPECT_EQ(map.findMapScene(".start"), map.getMapSceneByIndex(1));
    // An unknown name gives nullptr.
    EXPECT_EQ(map.findMapScene("_unknown"), nullptr);
    EXPECT_EQ(map.getSceneCount(), 2); // find never creates
    // -1, the count itself and a huge index all fall outside 0 to count - 1 and give nullptr.
    for (const int32_t index : {-1, 2, 1 << 30})
        EXPECT_EQ(map.getMapSceneByIndex(index), nullptr) << index;
    // A null segment has no record.
    EXPECT_EQ(map.getMapSceneFor(nullptr), nullptr);
}

TEST(WorldMap, connectionsAreAddedUpdatedAndLinkedByName)
{
    // The arguments are index 0, name "s" and flags 0.
    AMapScene scene(0, "s", 0);
    // setConnection returns the connection's index, and a new connection starts unlinked with
    // target -1.
    const int32_t right = scene.setConnection("right", {1.0f, 2.0f}, {1.0f, 0.0f});
    EXPECT_EQ(right, 0);
    EXPECT_EQ(scene.getConnection(0)->targetScene, -1);
    EXPECT_EQ(scene.setConnection("right", {5.0f, 6.0f}, {0.0f, 1.0f}), 0); // updated, not added
    EXPECT_EQ(scene.getConnection(0)->x, 5.0f);
    EXPECT_EQ(scene.getConnection(0)->dy, 1.0f);
    // The linked form adds a second connection with both targets set and returns its index 1.
    EXPECT_EQ(scene.setLinkedConnection("left", {0.0f, 0.0f}, {-1.0f, 0.0f}, 4, 2), 1);
    EXPECT_EQ(scene.getConnection(1)->targetScene, 4);
    EXPECT_EQ(scene.getConnection(1)->targetConnection, 2);
    EXPECT_EQ(scene.findConnection("left"), 1);
    // Lookup by name is case-sensitive.
    EXPECT_EQ(scene.findConnection("Left"), -1);
    // setConnectionTarget returns 2 both times here, equal to the connection count, whether or not
    // the index was in range.
    EXPECT_EQ(scene.setConnectionTarget(0, 7, 3), 2);
    EXPECT_EQ(scene.getConnection(0)->targetScene, 7);
    EXPECT_EQ(scene.setConnectionTarget(5, 1, 1), 2); // out of range: nothing
    // Out-of-range indices on either side give nullptr.
    EXPECT_EQ(scene.getConnection(2), nullptr);
    EXPECT_EQ(scene.getConnection(-1), nullptr);
}

TEST(WorldMap, secretsAndOutlinesKeepTheirState)
{
    AWorldMap map;
    AMapScene* scene = map.getMapScene("room", 0);
    scene->setSecret({1.0f, 1.0f}, kMapKindSphere, "sphere");
    scene->setSecret({2.0f, 2.0f}, kMapKindStoryteller, "teller");
    scene->setSecret({9.0f, 9.0f}, kMapKindPattern, "sphere"); // same name: updated
    ASSERT_EQ(scene->m_secrets.size(), 2u);
    // The second setSecret with an existing name overwrote the first entry's kind instead of
    // adding one.
    EXPECT_EQ(scene->m_secrets[0].kind, kMapKindPattern);
    EXPECT_FALSE(scene->hasRevealedSecret());
    // The storyteller is not found yet.
    EXPECT_FALSE(scene->allStorytellersFound());
    scene->m_secrets[0].revealed = 1;
    // One revealed, unfound secret makes the record report a revealed secret.
    EXPECT_TRUE(scene->hasRevealedSecret());
    scene->m_secrets[0].found = 1;
    EXPECT_FALSE(scene->hasRevealedSecret()); // revealed and found does not count
    scene->m_secrets[1].found = 1;
    // With the one storyteller found, all storytellers of the record count as found.
    EXPECT_TRUE(scene->allStorytellersFound());
    // Both secrets are now found, so nothing in the map remains unfound.
    EXPECT_TRUE(map.areAllMarkersFound());

    scene->m_cells.push_back(AMapCell{});
    scene->m_cellIndex[0] = 0;
    scene->addObjectMarker({0.0f, 0.0f}, {0.0f, 0.0f}, kMapKindGate, 0, 1);
    scene->addConnection("right", {0.0f, 0.0f}, {1.0f, 0.0f}, -1, -1);
    scene->m_visited = true;
    AWorldSegment segment(1);
    segment.m_sceneName = "room";
    // The record is looked up by the segment's scene name. Its cells, markers and secret flags are
    // cleared, and the rest of the record is left as it was.
    map.clearSceneRecord(&segment);
    EXPECT_TRUE(scene->m_cells.empty());
    EXPECT_TRUE(scene->m_cellIndex.empty());
    EXPECT_TRUE(scene->m_markers.empty());
    // The secrets stay listed, but their found and revealed bytes are reset to 0.
    EXPECT_EQ(scene->m_secrets[0].found + scene->m_secrets[0].revealed + scene->m_secrets[1].found, 0);
    EXPECT_EQ(scene->m_connections.size(), 1u); // links and visits stay
    EXPECT_TRUE(scene->m_visited);
    segment.m_sceneName = "other";
    map.clearSceneRecord(&segment);
    // A segment whose name has no record does not create one.
    EXPECT_EQ(map.getSceneCount(), 1); // clearing never creates a record
}

// [SECTION] Cache

TEST(WorldMapCache, aWrittenMapReadsBackEqual)
{
    AWorldZone zone;
    zone.setName("map_round_trip");
    // The map held by the zone takes its file name from the zone's name.
    AWorldMap& map = *zone.m_map;
    for (int salt = 0; salt < 3; ++salt)
        fillRecord(*map.getMapScene(".scene." + std::to_string(salt), salt), salt);
    map.m_bounds = {-1.0f, -2.0f, 3.0f, 4.0f};
    fixtures::clearErrorLog();
    // This writes the file for the zone's name; the empty-map case below uses serializeMap
    // instead.
    ASSERT_TRUE(map.serializeMapLocked());

    AWorldZone readZone;
    readZone.setName("map_round_trip");
    AWorldMap& read = *readZone.m_map;
    // Reading uses the same zone name, so it finds the file just written.
    ASSERT_TRUE(read.deserializeMap());
    // A clean read logs nothing.
    EXPECT_EQ(fixtures::errorLog(), "");
    EXPECT_EQ(read.m_bounds, map.m_bounds);
    ASSERT_EQ(read.getSceneCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const AMapScene& a = *map.getMapSceneByIndex(i);
        const AMapScene& b = *read.getMapSceneByIndex(i);
        expectSameRecord(a, b);
        EXPECT_EQ(read.findMapScene(a.m_name), &b);
        // Velocity is not stored, so read records start at rest.
        EXPECT_EQ(b.m_velocity, glm::vec2(0.0f));
        // The applied-room-information flag is not stored, so each read record must have it
        // applied again.
        EXPECT_FALSE(b.m_roomInfoApplied);
    }

    // An empty map writes no scenes and reads back empty.
    map.reset();
    // An empty map still writes a valid file.
    ASSERT_TRUE(map.serializeMap());
    fillRecord(*read.getMapScene("left over", 0), 1);
    // Reading replaces the whole map, so the leftover record does not survive.
    ASSERT_TRUE(read.deserializeMap());
    EXPECT_EQ(read.getSceneCount(), 0);
}

TEST(WorldMapCache, aFailedWriteKeepsTheOldFile)
{
    AWorldZone zone;
    zone.setName("map_failed_write");
    AWorldMap& map = *zone.m_map;
    fillRecord(*map.getMapScene(".start", 0), 0);
    ASSERT_TRUE(map.serializeMap());
    // The file must be more than 32 bytes to be a real, non-trivial file.
    const std::string old = fixtures::readFile(mapPathOf(zone.m_name));
    ASSERT_GT(old.size(), 32u);
    // 200 more records with a secret each make the next file larger than the old one.
    for (int i = 0; i < 200; ++i)
        map.getMapScene("more " + std::to_string(i), 0)->setSecret({1.0f * i, 0.0f}, 2050, "s" + std::to_string(i));
    {
        // Inside this scope writes are capped at the old file's size, so the larger write fails
        // part way.
        const fixtures::FileSizeLimit limit(static_cast<long>(old.size()));
        EXPECT_FALSE(map.serializeMap());
    }
    // The old bytes are still on disk after the failed write.
    EXPECT_EQ(fixtures::readFile(mapPathOf(zone.m_name)), old);
    AWorldZone readZone;
    readZone.setName("map_failed_write");
    ASSERT_TRUE(readZone.m_map->deserializeMap());
    // The untouched old file still reads back as its one record.
    EXPECT_EQ(readZone.m_map->getSceneCount(), 1);

    // A zone whose name could leave the cache folder writes nothing.
    AWorldZone escaping;
    // A name with ../ would place the file outside the cache folder.
    escaping.setName("../escape");
    fixtures::clearErrorLog();
    EXPECT_FALSE(escaping.m_map->serializeMap());
    // Opening for write fails with one log line.
    EXPECT_EQ(fixtures::countInErrorLog("Failed to open file for write"), 1);
}

TEST(WorldMapCache, aMissingFileOrZoneReadsNothing)
{
    AWorldMap loose;
    fixtures::clearErrorLog();
    // A map with no zone has no file name to read from, so it logs and returns false.
    EXPECT_FALSE(loose.deserializeMap());
    EXPECT_EQ(fixtures::countInErrorLog("World Zone not set in AWorldMap::deserializeMap()"), 1);

    AWorldZone zone;
    zone.setName("map_never_written");
    // Removing the file makes sure this test reads nothing left by an earlier run.
    std::remove(mapPathOf(zone.m_name).c_str());
    zone.m_map->getMapScene("stale", 0);
    fixtures::clearErrorLog();
    EXPECT_FALSE(zone.m_map->deserializeMap());
    EXPECT_EQ(fixtures::errorLog(), ""); // silently
    // A missing file is not an error worth logging, but it still empties the map of the stale
    // record.
    EXPECT_EQ(zone.m_map->getSceneCount(), 0);
}

TEST(WorldMapCache, damagedAndHostileFilesLeaveAnEmptyMap)
{
    const auto oneCellScene = [](uint32_t edgeSize, uint32_t edgeCount, const std::string& connectionsTag) {
        MapBytes b;
        // One scene with one cell follows: cell count 1, then the per-edge record size.
        b.header("zone", 1).sceneHead("s").u32(1).u32(edgeSize);
        // The cell has id 5 at (1,2), then a 16-bit height and 16-bit flags, the edge count, and
        // edgeSize times edgeCount zero bytes.
        b.i32(5).f32(1).f32(2).u16(3).u16(0).u32(edgeCount).bytes(static_cast<size_t>(edgeSize) * edgeCount, 0);
        // The tag for the connections section is taken from the argument, so it can be misspelt.
        // The objects section gives a count of 0, then a marker record size of 28.
        b.text(connectionsTag).u32(0).text("objects").u32(0).u32(28).text("secrets").u32(0);
        return b.finish();
    };
    struct Case {
        const char* label;
        std::string bytes;
        const char* message; // a line of the error log, or "" for the damaged-file line
    };
    // Wrong version or tags give their own log lines. Counts past the fixed bounds or past the end
    // of the data, absurd record sizes and truncated records give the damaged-file line. Data that
    // is not zlib, and empty data, also fail.
    const Case kCases[] = {
        {"version 2", MapBytes().u32(2).text("header").finish(), "iSaveVersion==2 hostile.map\n"},
        {"header tag", MapBytes().u32(1).text("heading").finish(), "Expected header hostile.map\n"},
        {"scenes tag", MapBytes().u32(1).text("header").text("zone").f32(0).f32(0).f32(0).f32(0).text("scene").finish(),
            "Expected scenes hostile.map\n"},
        {"misspelt connections", oneCellScene(20, 3, "connection"), "damaged"},
        {"scene count beyond the bound", MapBytes().header("zone", kMaxMapScenes + 1).finish(), "damaged"},
        {"scene count beyond the data", MapBytes().header("zone", 3).finish(), "damaged"},
        {"edge record size absurd", oneCellScene(kMaxMapRecordSize + 1, 1, "connections"), "damaged"},
        {"edge count beyond the bound", oneCellScene(20, kMaxMapCellEdges + 1, "connections"), "damaged"},
        {"cell count beyond the bound",
            MapBytes().header("zone", 1).sceneHead("s").u32(kMaxMapCells + 1).u32(20).finish(), "damaged"},
        {"marker record size absurd",
            MapBytes().header("zone", 1).sceneHead("s").u32(0).u32(20).text("connections").u32(0).text("objects")
                .u32(1).u32(1u << 31).finish(),
            "damaged"},
        {"truncated edges", MapBytes().header("zone", 1).sceneHead("s").u32(1).u32(20).i32(5).f32(1).f32(2).u16(3)
                                .u16(0).u32(4).bytes(30, 1).finish(),
            "damaged"},
        {"not compressed", std::string("not a zlib stream at all"), ""},
        {"empty", std::string(), ""},
    };
    for (const Case& c : kCases) {
        AWorldZone zone;
        zone.setName("zone");
        // A stale record is put in first, so every failing read must also empty the map.
        zone.m_map->getMapScene("stale", 0);
        fixtures::clearErrorLog();
        // The second argument is the name shown in log lines.
        EXPECT_FALSE(zone.m_map->deserializeFromBytes(c.bytes, "hostile.map")) << c.label;
        EXPECT_EQ(zone.m_map->getSceneCount(), 0) << c.label;
        EXPECT_EQ(zone.m_map->findMapScene("s"), nullptr) << c.label;
        // Every case logs something.
        EXPECT_NE(fixtures::errorLog(), "") << c.label;
        // An empty message means only the generic damaged-file line is expected.
        if (c.message[0] != '\0') {
            EXPECT_EQ(fixtures::countInErrorLog(c.message), 1) << c.label << ": " << fixtures::errorLog();
        }
    }
}

TEST(WorldMapCache, recordSizesOtherThanTheWritersAreReadSafely)
{
    // A larger record carries unknown bytes after the known ones, which are skipped;
    // a smaller one fills the first fields and leaves the rest as in a new record.
    struct Case {
        uint32_t edgeSize;
        uint32_t markerSize;
    };
    // Case 24/36 writes records longer than the reader knows, 8/16 shorter ones, and 0/0 records
    // with no bytes at all.
    for (const Case& c : {Case{24, 36}, Case{8, 16}, Case{0, 0}}) {
        MapBytes b;
        b.header("zone", 1).sceneHead("s").u32(1).u32(c.edgeSize);
        b.i32(5).f32(1).f32(2).u16(3).u16(0).u32(2);
        for (int e = 0; e < 2; ++e) {
            // The record starts as 0xee filler. The known fields are copied in as far as the
            // record reaches: three floats in bytes 0 to 11, the neighbour in 12 to 15, and four
            // small fields in 16 to 19.
            std::vector<uint8_t> record(c.edgeSize, 0xee);
            const float xy[3] = {1.5f, 2.5f, 3.5f};
            const int32_t neighbour = 9;
            const uint8_t tail[4] = {1, 2, 1, 0};
            if (c.edgeSize > 0)
                std::memcpy(record.data(), xy, std::min<size_t>(12, c.edgeSize));
            if (c.edgeSize > 12)
                std::memcpy(record.data() + 12, &neighbour, std::min<size_t>(4, c.edgeSize - 12));
            if (c.edgeSize > 16)
                std::memcpy(record.data() + 16, tail, std::min<size_t>(4, c.edgeSize - 16));
            for (const uint8_t byte : record)
                b.u8(byte);
        }
        // One marker follows, with its first 16 bytes zero and the rest 0x11.
        b.text("connections").u32(0).text("objects").u32(1).u32(c.markerSize);
        for (uint32_t i = 0; i < c.markerSize; ++i)
            b.u8(i < 16 ? 0 : 0x11);
        // A secret follows the records with name, x 4, y 5, 16-bit kind 2050, revealed 1 and found
        // 0; its kind must still read as kMapKindSphere.
        b.text("secrets").u32(1).text("name").f32(4).f32(5).u16(2050).u8(1).u8(0);
        AWorldZone zone;
        zone.setName("zone");
        fixtures::clearErrorLog();
        // None of these sizes counts as damage.
        ASSERT_TRUE(zone.m_map->deserializeFromBytes(b.finish(), "sizes.map")) << c.edgeSize;
        const AMapScene& scene = *zone.m_map->getMapSceneByIndex(0);
        ASSERT_EQ(scene.m_cells.size(), 1u);
        ASSERT_EQ(scene.m_cells[0].edges.size(), 2u);
        const AMapCellEdge& edge = scene.m_cells[0].edges[1];
        // An 8-byte record covers x, so it reads 1.5; a 0-byte record leaves x at 0.
        EXPECT_EQ(edge.x, c.edgeSize >= 4 ? 1.5f : 0.0f) << c.edgeSize;
        // Only the 24-byte record reaches the neighbour at bytes 12 to 15. The 8 and 0 cases keep
        // a new edge's -1.
        EXPECT_EQ(edge.neighbour, c.edgeSize >= 16 ? 9 : -1) << c.edgeSize;
        // The flags byte is 1 only when the record is long enough, which here means the 24-byte
        // case.
        EXPECT_EQ(edge.flags, c.edgeSize >= 20 ? 1 : 0) << c.edgeSize;
        ASSERT_EQ(scene.m_markers.size(), 1u);
        // The marker's kind sits where the 0x11 bytes begin. A 36-byte record fills it with
        // 0x1111, while 16 and 0 bytes leave it at 0.
        EXPECT_EQ(scene.m_markers[0].kind, c.markerSize >= 18 ? 0x1111 : 0) << c.markerSize;
        ASSERT_EQ(scene.m_secrets.size(), 1u); // the fields after the records are in step
        EXPECT_EQ(scene.m_secrets[0].kind, kMapKindSphere);
    }
}

TEST(WorldMapCache, aFileOfAnotherZoneIsReadAfterALogLine)
{
    AWorldZone writer;
    writer.setName("map_zone_a");
    fillRecord(*writer.m_map->getMapScene(".start", 0), 0);
    std::string bytes;
    // These bytes are written under zone name map_zone_a.
    ASSERT_TRUE(writer.m_map->serializeToBytes(bytes));
    AWorldZone reader;
    reader.setName("map_zone_b");
    fixtures::clearErrorLog();
    ASSERT_TRUE(reader.m_map->deserializeFromBytes(bytes, "a.map"));
    // A reader for another zone logs the mismatch once and still loads the data.
    EXPECT_EQ(fixtures::countInErrorLog("world zone name mismatch!"), 1);
    EXPECT_EQ(reader.m_map->getSceneCount(), 1);
}

// [SECTION] Layout

TEST(WorldMapLayout, recordsFollowTheExitsFromTheStartNode)
{
    const zonefix::Zone fixture("map_layout_bfs");
    AWorldZone zone;
    makeGeneratedZone(fixture, zone);
    AWorldGenerator& g = zone.getGenerator();
    fixtures::clearErrorLog();
    // newWorldLayout builds the records from the generated grid and links them.
    zone.newWorldLayout();
    EXPECT_EQ(fixtures::errorLog(), "");
    AWorldMap& map = *zone.m_map;

    // Every room reachable through exits from the start has one record, the start
    // first and fixed, and each keeps the grid position of its node.
    const AWorldGridNode* start = g.getStartNode();
    ASSERT_NE(start, nullptr);
    ASSERT_GT(map.getSceneCount(), 3);
    // The start room's record comes first and is named ".start".
    EXPECT_EQ(map.getMapSceneByIndex(0)->m_name, ".start");
    EXPECT_TRUE(map.getMapSceneByIndex(0)->m_fixed);
    int rooms = 0;
    for (const AWorldGridNode& node : g.m_nodes)
        rooms += node.isRoom() ? 1 : 0;
    // Every room on the grid has exactly one record, so nothing is dropped or duplicated.
    EXPECT_EQ(map.getSceneCount(), rooms);
    for (AMapScene* record : allRecords(map)) {
        // Each record's name leads back to its grid node, whose position and type the record must
        // copy.
        const AWorldGridNode* node = g.getGridNodeByScene(record->m_name);
        ASSERT_NE(node, nullptr) << record->m_name;
        EXPECT_EQ(record->m_gridX, node->m_x);
        EXPECT_EQ(record->m_gridY, node->m_y);
        EXPECT_EQ(record->m_nodeType, node->m_type);
        EXPECT_TRUE(record->m_roomInfoApplied);
        // There is one connection per exit in the room's information.
        EXPECT_EQ(record->m_connections.size(), node->m_roomInfo->m_exits.size()) << record->m_name;
        // Every exit is linked both ways to the neighbour's answering exit.
        for (size_t i = 0; i < record->m_connections.size(); ++i) {
            const AMapConnection& c = record->m_connections[i];
            const AMapScene* other = map.getMapSceneByIndex(c.targetScene);
            ASSERT_NE(other, nullptr) << record->m_name << " " << c.name;
            // Following a connection to its target and then that target's connection must lead
            // back here, with the same index i.
            const AMapConnection* back = other->getConnection(c.targetConnection);
            ASSERT_NE(back, nullptr) << record->m_name << " " << c.name;
            EXPECT_EQ(back->targetScene, record->m_index);
            EXPECT_EQ(back->targetConnection, static_cast<int32_t>(i));
        }
    }
    EXPECT_EQ(map.getMapSceneByIndex(0)->m_position, glm::vec2(0.0f)); // the start never moves
}

TEST(WorldMapLayout, linkedScenesArePlaced1200UnitsApart)
{
    AWorldMap map;
    AMapScene* a = nullptr;
    AMapScene* b = nullptr;
    linkTwo(map, a, b);
    a->m_position = {300.0f, -40.0f};
    // The false argument places every linked record, including visited ones.
    map.placeLinkedScenes(allRecords(map), false);
    // b goes where its left exit lies 1200 units past a's right exit: 300 + 1000 (a's exit) + 1200
    // + 1000 (b's exit offset) = 3500, with y kept at -40.
    EXPECT_EQ(b->m_position, glm::vec2(300.0f + 1000.0f + 1200.0f + 1000.0f, -40.0f));
    // Only unvisited: a visited neighbour stays where it is.
    b->m_visited = true;
    b->m_position = {7.0f, 7.0f};
    // When only unvisited records may be placed, visited b keeps its position.
    map.placeLinkedScenes({a}, true);
    EXPECT_EQ(b->m_position, glm::vec2(7.0f));
    // A link to an exit that the other scene lacks places nothing and pulls nothing.
    b->m_visited = false;
    a->m_connections[0].targetConnection = -1;
    // With no target exit there is no point to place b against, so it stays.
    map.placeLinkedScenes({a}, false);
    EXPECT_EQ(b->m_position, glm::vec2(7.0f));
    b->m_fixed = true;
    a->m_fixed = false;
    a->m_connections[0].targetConnection = -1;
    const glm::vec2 before = a->m_position;
    a->m_connections.resize(1);
    for (int i = 0; i < 10; ++i)
        a->pullConnections(1.0f / 60.0f, map.m_scenes);
    EXPECT_EQ(a->m_position, before);
}

TEST(WorldMapLayout, relaxationPullsLinksToLengthAndKeepsFixedScenes)
{
    AWorldMap map;
    AMapScene* a = nullptr;
    AMapScene* b = nullptr;
    linkTwo(map, a, b);
    // b starts far off, both along and across the link.
    b->m_position = {5200.0f, 900.0f};
    // 4000 steps of 1/60 s simulate about 67 seconds, enough to settle.
    for (int i = 0; i < 4000; ++i)
        map.relaxLayout(1.0f / 60.0f);
    // A fixed record never moves.
    EXPECT_EQ(a->m_position, glm::vec2(0.0f));
    // The links pull toward 1200 units between the exits (x 3200); the 900-unit
    // margins push back twice as hard until the two balance at x 3600.
    EXPECT_NEAR(b->m_position.x, 3600.0f, 1.0f);
    // Both exits sit at y = 0, so the across offset relaxes away.
    EXPECT_NEAR(b->m_position.y, 0.0f, 1.0f);
}

TEST(WorldMapLayout, overlapsArePushedAlongTheGridOrderOnly)
{
    struct Case {
        const char* label;
        int32_t otherColumn;
        int32_t otherRow;
        int32_t otherFlags;
        glm::vec2 expectedSign; // of the pushed scene's velocity
    };
    // The push follows grid order, not the actual offset: other is always up and right at
    // (100,100), yet in the left-and-below case pushed is sent toward it at +x +y. Secret and
    // sub-scene records push nobody.
    const Case kCases[] = {
        {"right of it on the grid", 1, 0, 0, {-1.0f, 0.0f}},
        {"same column, above", 0, 1, 0, {0.0f, -1.0f}},
        {"same cell", 0, 0, 0, {0.0f, 0.0f}},
        {"left and below", -1, -1, 0, {1.0f, 1.0f}},
        {"a secret pushes nobody", 1, 0, kMapSceneSecret, {0.0f, 0.0f}},
        {"a sub-scene pushes nobody", 1, 1, kMapSceneSub, {0.0f, 0.0f}},
    };
    for (const Case& c : kCases) {
        AWorldMap map;
        AMapScene* pushed = map.getMapScene("pushed", 0);
        AMapScene* other = map.getMapScene("other", c.otherFlags);
        pushed->setGridPosition(0, 0, kNodeNormal);
        other->setGridPosition(c.otherColumn, c.otherRow, kNodeNormal);
        pushed->m_bounds = other->m_bounds = {-500.0f, -500.0f, 500.0f, 500.0f};
        other->m_position = {100.0f, 100.0f}; // overlapping whatever the grid says
        // One step turns the overlap into a velocity on pushed.
        pushed->repelOverlaps(1.0f / 60.0f, map.m_scenes);
        const glm::vec2 v = pushed->m_velocity;
        // Only the sign of each axis is compared, so the strength of the push is not fixed by this
        // test.
        EXPECT_EQ(glm::vec2((v.x > 0) - (v.x < 0), (v.y > 0) - (v.y < 0)), c.expectedSign) << c.label;
        other->m_fixed = true;
        pushed->m_fixed = true;
        pushed->m_velocity = glm::vec2(0.0f);
        pushed->repelOverlaps(1.0f / 60.0f, map.m_scenes);
        // Once fixed, the record gets no velocity at all.
        EXPECT_EQ(pushed->m_velocity, glm::vec2(0.0f)) << c.label << ": a fixed scene is not pushed";
    }
}

TEST(WorldMapLayout, theDataSetZonesEndWithoutOverlaps)
{
    for (const char* name : {"world1_1_deer", "world2_1_fen", "world3_1_ridge"}) {
        for (const uint32_t seed : {1u, 77u, 20260u}) {
            AWorldZone zone;
            zone.setName(name);
            // These zones are configured by name from the data set rather than from a fixture.
            zone.getGenerator().configure(name);
            ASSERT_TRUE(zone.getGenerator().m_configured) << name;
            ASSERT_TRUE(zone.getGenerator().generate(seed)) << name;
            fixtures::clearErrorLog();
            zone.newWorldLayout();
            // Laying out real zones logs nothing.
            EXPECT_EQ(fixtures::errorLog(), "") << name << " " << seed;
            AWorldMap& map = *zone.m_map;
            ASSERT_GT(map.getSceneCount(), 1) << name;
            for (int32_t i = 0; i < map.getSceneCount(); ++i) {
                for (int32_t j = i + 1; j < map.getSceneCount(); ++j) {
                    const AMapScene& a = *map.getMapSceneByIndex(i);
                    const AMapScene& b = *map.getMapSceneByIndex(j);
                    // After the layout, no two records' map boxes may overlap.
                    EXPECT_FALSE(overlaps(a.getMapBox(), b.getMapBox()))
                        << name << " seed " << seed << ": " << a.m_name << " and " << b.m_name;
                }
            }
        }
    }
}

TEST(WorldMapLayout, brokenGridsAreReportedAndLeaveTheMapEmpty)
{
    AWorldMap loose;
    fixtures::clearErrorLog();
    // A map with no zone logs and builds nothing.
    loose.newWorldLayout();
    EXPECT_EQ(fixtures::countInErrorLog("World Zone not set in AWorldMap::newWorldLayout()"), 1);

    const zonefix::Zone fixture("map_layout_broken");
    AWorldZone zone;
    makeGeneratedZone(fixture, zone);
    // Without start cells the layout has no start node and leaves the map empty after one log
    // line.
    zone.getGenerator().m_startCells.clear();
    fixtures::clearErrorLog();
    zone.newWorldLayout();
    EXPECT_EQ(fixtures::countInErrorLog("Failed to get start node for map parsing!"), 1);
    EXPECT_EQ(zone.m_map->getSceneCount(), 0);

    // An exit whose neighbour scene has no record keeps its targets at -1.
    AWorldZone linked;
    makeGeneratedZone(fixture, linked);
    linked.newWorldLayout();
    AWorldMap& map = *linked.m_map;
    AMapScene* start = map.findMapScene(".start");
    ASSERT_NE(start, nullptr);
    ASSERT_FALSE(start->m_connections.empty());
    const AMapScene* neighbour = map.getMapSceneByIndex(start->m_connections[0].targetScene);
    ASSERT_NE(neighbour, nullptr);
    // Removing only the name from the index makes findMapScene miss while the record and its index
    // stay in place.
    map.m_sceneIndex.erase(neighbour->m_name);
    for (AMapConnection& c : start->m_connections)
        c.targetScene = c.targetConnection = -1;
    fixtures::clearErrorLog();
    map.linkConnections({start});
    // The missing neighbour is logged once and the target stays -1.
    EXPECT_EQ(fixtures::countInErrorLog("Failed to get other scene"), 1);
    EXPECT_EQ(start->m_connections[0].targetScene, -1);
}

// [SECTION] Scene changes

TEST(WorldMapScenes, leavingByAnExitAndEnteringLinksBothWays)
{
    AWorldMap map;
    AWorldSegment first(1);
    first.m_sceneName = ".1.1";
    AWorldSegment second(2);
    second.m_sceneName = ".2.1";
    // Making a segment current creates its record and marks it visited.
    map.setCurrentScene(&first, {0.0f, 0.0f});
    AMapScene* a = map.m_currentScene;
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->m_visited);
    a->setGridPosition(1, 1, kNodeStart);
    a->m_bounds = {-1000.0f, -1000.0f, 1000.0f, 1000.0f};
    // The first record is fixed so the relaxation moves only the new one.
    a->m_fixed = true;

    // Leaving by an exit adds a "right" connection as index 0, clears the current record, and
    // remembers the record and connection for the next entry.
    map.leaveSceneByExit({1000.0f, 0.0f}, {1.0f, 0.0f}, "right");
    EXPECT_EQ(map.m_currentScene, nullptr);
    EXPECT_EQ(map.m_previousScene, a);
    EXPECT_EQ(map.m_exitConnection, 0);
    // Entering links the new record's "left" connection to the remembered exit, and the remembered
    // exit to the new record.
    map.enterScene(&second, "left", {-1000.0f, 0.0f}, {-1.0f, 0.0f});
    AMapScene* b = map.m_currentScene;
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->m_connections.size(), 1u);
    EXPECT_EQ(b->m_connections[0].targetScene, a->m_index);
    EXPECT_EQ(b->m_connections[0].targetConnection, 0);
    EXPECT_EQ(a->m_connections[0].targetScene, b->m_index);
    EXPECT_EQ(a->m_connections[0].targetConnection, 0);
    // 60 relaxation steps moved the new scene.
    EXPECT_NE(b->m_position, glm::vec2(0.0f));
    // Entering the current scene again changes nothing.
    map.enterScene(&second, "other", {0.0f, 0.0f}, {0.0f, 1.0f});
    // A second entry into the current segment adds no connection.
    EXPECT_EQ(b->m_connections.size(), 1u);
}

TEST(WorldMapScenes, aSecretSceneIsPlacedAtTheExitPointAndStaysUnlinked)
{
    AWorldMap map;
    AWorldSegment outer(1);
    outer.m_sceneName = ".1.1";
    AWorldSegment secret(2);
    secret.m_sceneName = "_1.1_secret";
    secret.m_flags = kSceneFlagSecret;
    map.setCurrentScene(&outer, {0.0f, 0.0f});
    // The outer record sits at (500,600) and the avatar at (900,1000) on the map.
    map.m_currentScene->m_position = {500.0f, 600.0f};
    map.m_avatarMapPos = {900.0f, 1000.0f};
    // Leaving without an exit stores -1, so the next entry has nothing to link to.
    map.leaveScene();
    EXPECT_EQ(map.m_exitConnection, -1);
    map.enterScene(&secret, "entrance", {100.0f, 50.0f}, {0.0f, 1.0f});
    AMapScene* record = map.m_currentScene;
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->m_fixed);
    // The secret record is placed so its entrance point lands on the avatar: its position becomes
    // (800,950).
    EXPECT_EQ(record->m_position + glm::vec2(100.0f, 50.0f), glm::vec2(900.0f, 1000.0f));
    // A secret scene gets no connection to the scene it was entered from.
    EXPECT_TRUE(record->m_connections.empty());
}

TEST(WorldMapScenes, roomInformationFromTheLoaderWaitsForTheRecordLock)
{
    const zonefix::Zone fixture("map_changed_nodes");
    AWorldZone zone;
    makeGeneratedZone(fixture, zone);
    zone.newWorldLayout();
    AWorldMap& map = *zone.m_map;
    AWorldGridNode* start = zone.getGenerator().getStartNode();
    ASSERT_NE(start, nullptr);
    AMapScene* record = map.findMapScene(".start");
    // An object is added to the start room's information after the layout, as if it arrived late
    // from the loader.
    start->m_roomInfo->m_objects.push_back(ARoomInfoObject{5.0f, 6.0f, kMapKindSphere, "late_sphere"});

    // The loader posts from its own thread while the record lock is taken.
    std::unique_lock<std::mutex> held(map.m_recordLock);
    // The join returns while the lock is held, so posting never waits on the record lock.
    std::thread loader([&] { map.postScenesChanged({start}); });
    loader.join();
    EXPECT_TRUE(map.m_scenesChanged.load());
    // Run with the lock held, this update returns without applying the change and leaves it
    // queued.
    map.updateScenesChangedCmd();
    EXPECT_TRUE(map.m_scenesChanged.load()); // still queued
    held.unlock();
    // Once the lock is free, update applies the queued nodes and clears the queue and the flag.
    map.update(0.0f, false);
    EXPECT_FALSE(map.m_scenesChanged.load());
    EXPECT_TRUE(map.m_changedNodes.empty());
    ASSERT_FALSE(record->m_secrets.empty());
    // The late object reaches the record as a secret.
    EXPECT_EQ(record->m_secrets.back().name, "late_sphere");

    // A node whose scene has no record is named and skipped.
    AWorldGridNode stray;
    stray.m_name = "_stray";
    stray.m_type = kNodeSpecial;
    map.postScenesChanged({&stray});
    fixtures::clearErrorLog();
    map.updateScenesChangedCmd();
    // A node whose scene has no record is named in one log line and skipped.
    EXPECT_EQ(fixtures::countInErrorLog("Scene not found in updateScenesChangedCmd(): _stray"), 1);
    map.postScenesChanged({});
    // An empty post leaves nothing pending.
    EXPECT_FALSE(map.m_scenesChanged.load());
}

// [SECTION] Outlines

TEST(WorldMapOutline, seenCellsKeepTheirShapeAndOnlyFollowTheBlockedBit)
{
    AWorldSegment segment(7);
    segment.m_sceneName = "room";
    segment.setRect({-1500.0f, -1500.0f, 1500.0f, 1500.0f});
    // A 3 x 3 grid of sites: the middle cell is higher than its right neighbour.
    float xs[9];
    float ys[9];
    for (int i = 0; i < 9; ++i) {
        xs[i] = -1000.0f + 1000.0f * static_cast<float>(i % 3);
        // The sites sit at -1000, 0 and 1000 on each axis; site i is in column i % 3 and row i /
        // 3.
        ys[i] = -1000.0f + 1000.0f * static_cast<float>(i / 3);
    }
    // The rebuild uses the segment's full rectangle.
    ASSERT_TRUE(segment.m_voronoiGraph.rebuildFromSites(ABox{-1500.0f, -1500.0f, 1500.0f, 1500.0f}, 9, xs, ys));
    AVoronoiGraph& graph = segment.m_voronoiGraph;
    AVoronoiCell* middle = nullptr;
    for (AVoronoiCell& cell : graph.getCells()) {
        if (std::fabs(cell.m_centre.x) < 1.0f && std::fabs(cell.m_centre.y) < 1.0f)
            middle = &cell;
    }
    ASSERT_NE(middle, nullptr);
    middle->m_height = 400.0f;
    AVoronoiCell* water = nullptr;
    for (AVoronoiEdge& edge : middle->m_edges) {
        if (edge.m_neighbour == nullptr)
            continue;
        if (edge.m_neighbour->m_centre.x > 500.0f && std::fabs(edge.m_neighbour->m_centre.y) < 1.0f) {
            // The border to the right neighbour is marked as a wall.
            edge.m_flags |= kEdgeFlagWall;
        } else if (edge.m_neighbour->m_centre.y > 500.0f && std::fabs(edge.m_neighbour->m_centre.x) < 1.0f) {
            water = edge.m_neighbour;
            // The neighbour above is made water.
            water->m_cellFlags |= kCellFlagWater;
        }
    }
    ASSERT_NE(water, nullptr);

    AMapScene scene(0, "room", 0);
    // The outline rectangle is slightly larger than the segment, so every cell centre lies inside.
    scene.buildOutline(segment, {-1520.0f, -1520.0f, 1520.0f, 1520.0f});
    ASSERT_FALSE(scene.m_cells.empty());
    const auto it = scene.m_cellIndex.find(middle->m_index);
    ASSERT_NE(it, scene.m_cellIndex.end());
    // A copy is kept so the later outline can be compared against the first one.
    AMapCell seen = scene.m_cells[static_cast<size_t>(it->second)];
    // The height is stored as a whole number.
    EXPECT_EQ(seen.height, 400);
    // The seen cell keeps one edge per edge of the Voronoi cell.
    EXPECT_EQ(seen.edges.size(), middle->m_edges.size());
    int drops = 0;
    int waterBorders = 0;
    for (size_t i = 0; i < seen.edges.size(); ++i) {
        const AMapCellEdge& edge = seen.edges[i];
        EXPECT_LE(edge.variant, 3);
        EXPECT_LE(edge.frame, 2);
        // The edges keep the Voronoi order and start points.
        EXPECT_EQ(edge.x, middle->m_edges[i].m_start.x);
        drops += (edge.flags & kMapEdgeDrop) != 0 ? 1 : 0;
        waterBorders += (edge.flags & kMapEdgeWater) != 0 ? 1 : 0;
    }
    // One edge carries the drop bit and one the water bit, the latter being the border to the
    // water cell above.
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(waterBorders, 1);
    // The water cell is recorded with the water flag.
    EXPECT_EQ(scene.m_cells[static_cast<size_t>(scene.m_cellIndex.at(water->m_index))].flags, kMapCellWater);
    EXPECT_LE(scene.m_bounds.x, -900.0f); // the box grew over the seen centres

    // A later look: the cell is now blocked and lower; only the blocked bit follows.
    const size_t count = scene.m_cells.size();
    middle->m_height = -50.0f;
    middle->m_cellFlags |= kCellFlagBlocked;
    // The same cells are seen again after the height change and the blocked flag.
    scene.buildOutline(segment, {-1520.0f, -1520.0f, 1520.0f, 1520.0f});
    EXPECT_EQ(scene.m_cells.size(), count);
    const AMapCell& again = scene.m_cells[static_cast<size_t>(it->second)];
    // The stored height stays 400 from the first look.
    EXPECT_EQ(again.height, 400);
    // The blocked bit is copied over.
    EXPECT_EQ(again.flags & kMapCellBlocked, kMapCellBlocked);
    // The edges are unchanged byte for byte.
    EXPECT_EQ(std::memcmp(again.edges.data(), seen.edges.data(), seen.edges.size() * sizeof(AMapCellEdge)), 0);

    // A rectangle around one corner sees only the cells near its own centre.
    AMapScene corner(1, "room", 0);
    // The rectangle -1520 to -480 holds only the centre at (-1000,-1000); the next centres at 0
    // lie outside.
    corner.buildOutline(segment, {-1520.0f, -1520.0f, -480.0f, -480.0f});
    EXPECT_EQ(corner.m_cells.size(), 1u);
}

// [SECTION] Markers

TEST(WorldMapMarkers, ordinaryMarkersSpreadAndAreKeptOncePerValue)
{
    struct Case {
        float gap;
    };
    // Gaps of 100, 400 and 799 units are all closer than the spreading distance.
    for (const Case& c : {Case{100.0f}, Case{400.0f}, Case{799.0f}}) {
        AMapScene scene(0, "s", 0);
        // Kind 1126 is an ordinary kind, and the two markers differ only in value, 1 and 2.
        scene.addObjectMarker({0.0f, 0.0f}, {0.0f, 0.0f}, 1126, 1, 0);
        scene.addObjectMarker({c.gap, 0.0f}, {c.gap, 0.0f}, 1126, 2, 0);
        ASSERT_EQ(scene.m_markers.size(), 2u) << c.gap;
        const float apart = std::hypot(scene.m_markers[1].x1 - scene.m_markers[0].x1,
            scene.m_markers[1].y1 - scene.m_markers[0].y1);
        // After spreading, the markers are at least 800 units apart; the small tolerance allows
        // for float rounding.
        EXPECT_GE(apart, 800.0f - 0.01f) << c.gap;
        // A marker with a kind and value already present is not added again, wherever it is.
        scene.addObjectMarker({5000.0f, 0.0f}, {0.0f, 0.0f}, 1126, 1, 0); // same kind and value
        EXPECT_EQ(scene.m_markers.size(), 2u) << c.gap;
    }
}

TEST(WorldMapMarkers, placedMarkersAreRecognisedByPlace)
{
    struct Case {
        const char* label;
        uint16_t kind;
        glm::vec2 second;
        int32_t secondValue;
        size_t expectedCount;
        int32_t expectedFirstValue;
    };
    // Gates within 400 units merge and 600 units apart stay separate. Spheres merge within 500
    // (300,300 is about 424 away) and take the new value. Points merge within 10 units but not at
    // 11.
    const Case kCases[] = {
        {"gate 400 apart", kMapKindGate, {400.0f, 0.0f}, 0, 1, 0},
        {"gate 600 apart", kMapKindGate, {600.0f, 0.0f}, 0, 2, 0},
        {"sphere within 500, new value", kMapKindSphere, {300.0f, 300.0f}, 5, 1, 5},
        {"sphere 600 apart", kMapKindSphere, {600.0f, 0.0f}, 5, 2, 0},
        {"line point within 10", kMapKindPoint, {9.0f, 0.0f}, 0, 1, 0},
        {"line point 11 apart", kMapKindPoint, {11.0f, 0.0f}, 0, 2, 0},
    };
    for (const Case& c : kCases) {
        AMapScene scene(0, "s", 0);
        scene.addObjectMarker({0.0f, 0.0f}, {0.0f, 0.0f}, c.kind, 0, 42);
        scene.addObjectMarker(c.second, c.second, c.kind, c.secondValue, 42);
        EXPECT_EQ(scene.m_markers.size(), c.expectedCount) << c.label;
        EXPECT_EQ(scene.m_markers[0].value, c.expectedFirstValue) << c.label;
        EXPECT_EQ(scene.m_markers[0].x1, 0.0f) << c.label << ": placed markers never spread";
    }

    // A new gate pushes a storyteller within 600 along +x.
    AMapScene scene(0, "s", 0);
    scene.addObjectMarker({200.0f, 0.0f}, {200.0f, 0.0f}, kMapKindStoryteller, 2, 1);
    scene.addObjectMarker({0.0f, 0.0f}, {0.0f, 0.0f}, kMapKindGate, 0, 2);
    // The gate pushes the storyteller along +x from x 200 to x 600.
    EXPECT_FLOAT_EQ(scene.m_markers[0].x1, 600.0f);

    // Lines and points move their ends; other kinds stay.
    scene.addObjectMarker({10.0f, 10.0f}, {50.0f, 50.0f}, kMapKindLine, 1, 0);
    // The point (52,50) is near the line's end (50,50), so that end moves to (70,80).
    scene.moveObjectMarker({52.0f, 50.0f}, {70.0f, 80.0f}, kMapKindLine);
    EXPECT_EQ(scene.m_markers.back().x2, 70.0f);
    // The line's start is left in place.
    EXPECT_EQ(scene.m_markers.back().x1, 10.0f);
    scene.moveObjectMarker({0.0f, 0.0f}, {99.0f, 99.0f}, kMapKindGate);
    // A gate does not move.
    EXPECT_EQ(scene.m_markers[1].x1, 0.0f);
}

TEST(WorldMapMarkers, queuedMarkersWaitForTheRecordLockAndMarkSecrets)
{
    AWorldMap map;
    AWorldSegment segment(3);
    segment.m_sceneName = "room";
    segment.setRect({-2000.0f, -2000.0f, 2000.0f, 2000.0f});
    // The segment keeps the object passed to addDynamicObject, and flushObjectQueues at the end
    // releases it.
    AGameObject* sphere = new AGameObject();
    sphere->m_typeId = kMapKindSphere;
    sphere->setName("sphere_1");
    sphere->setPosition({100.0f, 200.0f, 0.0f});
    segment.addDynamicObject(sphere, true);
    AMapScene* record = map.getMapScene("room", 0);
    record->setSecret({100.0f, 200.0f}, kMapKindSphere, "sphere_1");
    // The secret is revealed before it is found.
    record->m_secrets[0].revealed = 1;

    map.queueFoundMarker(sphere);
    map.queueMapLine(&segment, {1.0f, 1.0f}, {1.0f, 1.0f}, kMapKindPoint, 0);
    // A line with no segment has no record to land in.
    map.queueMapLine(nullptr, {1.0f, 1.0f}, {1.0f, 1.0f}, kMapKindPoint, 0);
    {
        std::lock_guard<std::mutex> held(map.m_recordLock);
        // With the lock held, the flush applies nothing and keeps the found queue.
        map.flushMarkerQueues();
    }
    EXPECT_TRUE(record->m_markers.empty());
    EXPECT_EQ(map.m_foundQueue.size(), 1u);
    // Without the lock, both queues drain into the record.
    map.flushMarkerQueues();
    EXPECT_TRUE(map.m_foundQueue.empty());
    EXPECT_TRUE(map.m_queuedMarkers.empty());
    // The sphere found and the point arrive; the segment-less line is dropped.
    ASSERT_EQ(record->m_markers.size(), 2u);
    EXPECT_EQ(record->m_markers[0].kind, kMapKindSphere);
    EXPECT_EQ(record->m_markers[1].kind, kMapKindPoint);
    EXPECT_EQ(record->m_secrets[0].found, 1);
    // The revealed byte survives being found and marked by the queue.
    EXPECT_EQ(record->m_secrets[0].revealed, 1); // found and marked keeps the revealed byte
    record->markSecretFound(sphere);
    // Calling markSecretFound directly clears the revealed byte.
    EXPECT_EQ(record->m_secrets[0].revealed, 0);
    // The segment's queued objects are released before the test ends.
    segment.flushObjectQueues();
}

TEST(WorldMapMarkers, aSegmentsMarkerCallsReachItsZonesMap)
{
    AWorldZone zone;
    AWorldMap& map = *zone.m_map;
    AWorldSegment segment(5);
    segment.m_sceneName = "room";
    segment.setRect({-2000.0f, -2000.0f, 2000.0f, 2000.0f});
    AWorldSegment zoneless(6);
    zoneless.m_sceneName = "room";
    AGameObject* pyramid = new AGameObject();
    pyramid->m_typeId = kMapKindPyramid;
    pyramid->setName("pyramid_1");
    pyramid->setPosition({300.0f, 0.0f, 0.0f});
    segment.addDynamicObject(pyramid, true);
    AGameObject* pattern = new AGameObject();
    pattern->m_typeId = kMapKindPattern;
    pattern->setName("pattern_1");
    segment.addDynamicObject(pattern, true);
    // A pattern secret is recorded so that marking the object can set it found.
    map.getMapScene("room", 0)->setSecret({0.0f, 0.0f}, kMapKindPattern, "pattern_1");

    // Without a zone nothing is queued anywhere.
    for (AWorldSegment* s : {&zoneless, &segment}) {
        s->queueMapMarker(pyramid);
        s->queueMapMarkerUpdate(pattern);
        s->queueMapPoint({10.0f, 10.0f});
        s->queueMapLine({0.0f, 0.0f}, {900.0f, 0.0f}, 2);
        if (s == &zoneless) {
            EXPECT_TRUE(map.m_markerQueue.empty() && map.m_foundQueue.empty() && map.m_queuedMarkers.empty());
            // After the zoneless pass, the segment gets its zone, so the second pass queues into
            // this map.
            segment.m_zone = &zone;
        }
    }
    EXPECT_EQ(pyramid->getRetainCount(), 2) << "queued objects are held until the map has marked them";
    // One update drains every queue into the record named by the segment.
    map.update(0.0f, false);
    const AMapScene& record = *map.findMapScene("room");
    std::vector<uint16_t> kinds;
    for (const AMapMarker& marker : record.m_markers)
        kinds.push_back(marker.kind);
    // This is the order in which the record holds the four markers after one update.
    EXPECT_EQ(kinds, (std::vector<uint16_t>{kMapKindPattern, kMapKindPyramid, kMapKindPoint, kMapKindLine}));
    EXPECT_EQ(record.m_secrets[0].found, 1);
    // The queue's extra hold is released after marking.
    EXPECT_EQ(pyramid->getRetainCount(), 1);
    segment.moveMapMarker({900.0f, 0.0f}, {950.0f, 5.0f}, kMapKindLine);
    // The line's end moves from (900,0) to (950,5).
    EXPECT_EQ(record.m_markers[3].x2, 950.0f);
    segment.flushObjectQueues();
}

TEST(WorldMapMarkers, aQueuedLineOutlivesItsSegment)
{
    AWorldZone zone;
    AWorldMap& map = *zone.m_map;
    {
        AWorldSegment segment(7);
        segment.m_sceneName = "gone";
        segment.m_flags = kMapSceneVis;
        segment.m_zone = &zone;
        // The line is queued and the segment destroyed before the map ever updates.
        segment.queueMapLine({0.0f, 0.0f}, {100.0f, 0.0f}, 1);
    } // unloaded by the loader before the map's next update
    // The record is still created from the queued line, with the segment's flags and name.
    map.update(0.0f, false);
    const AMapScene* record = map.findMapScene("gone");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_flags, kMapSceneVis);
    ASSERT_EQ(record->m_markers.size(), 1u);
    EXPECT_EQ(record->m_markers[0].kind, kMapKindLine);
}

TEST(WorldMapMarkers, aSegmentsHintsOpenTheMapAtTheNearestUnfoundThing)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> secrets; // in one unvisited scene
        bool primary, pattern;
    };
    // A sphere counts for the primary hint, while a pattern or complex pattern counts for the
    // pattern hint.
    const Case kCases[] = {
        {"nothing to find", {}, false, false},
        {"a sphere", {kMapKindSphere}, true, false},
        {"a complex pattern", {kMapKindComplexPattern}, false, true},
        {"a pattern", {kMapKindPattern}, false, true},
    };
    for (const Case& c : kCases) {
        for (const bool primary : {true, false}) {
            AWorldZone zone;
            AWorldSegment segment(8);
            segment.m_zone = &zone;
            AWorldSegment zoneless(9);
            int32_t n = 0;
            for (const uint16_t kind : c.secrets)
                zone.m_map->getMapScene("far", 0)->setSecret({0.0f, 0.0f}, kind, "s" + std::to_string(n++));
            const bool expected = primary ? c.primary : c.pattern;
            // A segment without a zone has no map and never shows a hint.
            EXPECT_FALSE(primary ? zoneless.showMapHintPrimary() : zoneless.showMapHintPattern()) << c.what;
            EXPECT_EQ(primary ? segment.showMapHintPrimary() : segment.showMapHintPattern(), expected)
                << c.what << " primary " << primary;
            // The pointer is active exactly when the hint is shown.
            EXPECT_EQ(zone.m_map->m_pointerActive, expected) << c.what;
        }
    }
}

TEST(WorldMapMarkers, theLastStorytellerFoundUnlocksItsAchievement)
{
    constexpr int32_t kStorytellerAchievement = 8;
    // The save slot service and its achievements exist only for this test.
    const XKServiceScope<ASaveSlotManager> slots;
    AAchievements& achievements = slots->achievements();
    AWorldMap map;
    AWorldSegment segment(4);
    segment.m_sceneName = "room";
    segment.setRect({-2000.0f, -2000.0f, 2000.0f, 2000.0f});
    map.getMapScene("elsewhere", 0)->setSecret({0.0f, 0.0f}, kMapKindStoryteller, "teller_b");
    map.getMapScene("room", 0)->setSecret({0.0f, 0.0f}, kMapKindStoryteller, "teller_a");
    // Each call makes a storyteller object, queues it as found and runs one update.
    const auto findTeller = [&](const char* name) {
        auto* teller = new AGameObject();
        teller->m_typeId = kMapKindStoryteller;
        teller->setName(name);
        segment.addDynamicObject(teller, true);
        map.queueFoundMarker(teller);
        map.update(0.0f, false);
    };
    findTeller("teller_a");
    // One storyteller elsewhere is still unfound, so nothing unlocks yet.
    EXPECT_FALSE(achievements.isUnlocked(kStorytellerAchievement)) << "another storyteller is still unfound";
    map.findMapScene("elsewhere")->m_secrets[0].found = 1;
    // A storyteller the records do not list still triggers the check.
    findTeller("teller_c"); // a storyteller the room information did not know
    EXPECT_TRUE(map.areAllMarkersFound());
    // All storytellers are now found, so the achievement unlocks.
    EXPECT_TRUE(achievements.isUnlocked(kStorytellerAchievement));
    segment.flushObjectQueues();
}

TEST(WorldMapMarkers, thePointerLeadsToTheNearestUnfoundThingOfUnvisitedScenesFirst)
{
    AWorldMap map;
    map.init(nullptr); // the camera's target that the glide moves
    AMapScene* visited = map.getMapScene("visited", 0);
    AMapScene* unvisited = map.getMapScene("unvisited", 0);
    visited->m_visited = true;
    visited->setSecret({10.0f, 0.0f}, kMapKindSphere, "near");
    unvisited->m_position = {50000.0f, 0.0f};
    unvisited->setSecret({0.0f, 0.0f}, kMapKindSphere, "far");
    unvisited->setSecret({-100.0f, 0.0f}, kMapKindPattern, "pattern");
    bool shown = false;
    map.m_showMap = [&shown] { shown = true; };

    // There is no complex pattern to point at.
    EXPECT_FALSE(map.showNearestMarker(kMapKindComplexPattern));
    // The unvisited scene's sphere is chosen even though it is 50000 units away and the visited
    // scene's sphere is near.
    ASSERT_TRUE(map.showNearestMarker(kMapKindSphere));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(map.m_pointerActive);
    EXPECT_EQ(map.m_pointerScene, unvisited);
    EXPECT_EQ(map.m_pointerSecret, 0);
    // The map is busy while the pointer animation runs.
    EXPECT_TRUE(map.isBusy());
    // Run the animation: the secret is revealed on arrival, the glide home follows.
    for (int i = 0; i < 4 * 60 + 2; ++i)
        map.update(1.0f / 60.0f, true);
    // After about four seconds the secret is revealed and the view glides back zoomed out.
    EXPECT_EQ(unvisited->m_secrets[0].revealed, 1);
    EXPECT_FALSE(map.m_pointerActive);
    EXPECT_TRUE(map.m_recentre);
    EXPECT_TRUE(map.m_zoomedOut);
    // Revealed secrets are not pointed at again: the visited scene's is next.
    ASSERT_TRUE(map.showNearestMarker(kMapKindSphere));
    // The revealed secret is skipped, so the visited scene's sphere is next.
    EXPECT_EQ(map.m_pointerScene, visited);
    // Room information that replaces the secrets ends the pointer instead of reading freed memory.
    visited->m_secrets.clear();
    map.update(1.0f / 60.0f, true);
    // The pointer ends when its secret is gone.
    EXPECT_FALSE(map.m_pointerActive);
}

TEST(WorldMapMarkers, insideASecretSceneThePointerWaitsForAKey)
{
    // The input state service lets the test press the action key.
    const XKServiceScope<XKInputState> input;
    AWorldMap map;
    map.init(nullptr);
    AWorldSegment secret(5);
    secret.m_sceneName = "_1.1_secret";
    secret.m_flags = kSceneFlagSecret;
    // The current record is a secret scene.
    map.setCurrentScene(&secret, {0.0f, 0.0f});
    AMapScene* outer = map.getMapScene(".2.2", 0);
    outer->m_position = {9000.0f, 0.0f};
    outer->setSecret({0.0f, 0.0f}, kMapKindSphere, "sphere");
    ASSERT_TRUE(map.showNearestMarker(kMapKindSphere));
    map.toggleOuterView();
    // A toggle during the busy animation is refused.
    EXPECT_FALSE(map.m_outerView) << "busy: the outer view waits";
    for (int i = 0; i < 6 * 60; ++i)
        map.update(1.0f / 60.0f, true);
    // Inside a secret scene, the pointer stays on its target after six seconds.
    EXPECT_TRUE(map.m_pointerActive) << "still on its target";
    EXPECT_EQ(outer->m_secrets[0].revealed, 1);
    EXPECT_FALSE(map.isBusy()); // past 4 s the map may be closed
    input->m_actionPressed = true;
    map.update(1.0f / 60.0f, true);
    // A key press ends the pointer.
    EXPECT_FALSE(map.m_pointerActive);
    EXPECT_FALSE(map.m_recentre); // inside the secret scene the view jumps back instead
    EXPECT_FALSE(map.m_zoomedOut);
    EXPECT_FALSE(map.m_outerView);
    EXPECT_FALSE(input->m_actionPressed); // the key is used up
}

TEST(WorldMapMarkers, theMapOpensOnAFreshViewAndFadesIn)
{
    AWorldMap map;
    map.m_zoomedOut = true;
    // openTime starts at 3 with the map zoomed out.
    map.m_openTime = 3.0f;
    map.update(0.5f, false);
    // An update while closed resets openTime to 0.
    EXPECT_EQ(map.m_openTime, 0.0f);
    map.update(0.25f, true);
    // Opening drops the zoomed-out view and starts counting from this step's 0.25 s.
    EXPECT_FALSE(map.m_zoomedOut);
    EXPECT_EQ(map.m_openTime, 0.25f);
    // At 0.25 s into opening the backdrop is at 0.8.
    EXPECT_FLOAT_EQ(map.getBackdropAmount(), 0.8f);
    EXPECT_TRUE(map.toggleZoomedOut());
    map.update(1.0f / 60.0f, true);
    EXPECT_TRUE(map.m_zoomedOut); // an open map keeps its view
    // One 1/60 s step covers 10% of the gap to the zoomed-out zoom, within 1 unit.
    EXPECT_NEAR(map.m_zoom, kMapStartZoom + 0.1f * (kMapZoomedOutZoom - kMapStartZoom), 1.0f);
    // A longer step closes more of the gap, never less.
    const float before = map.m_zoom;
    map.update(0.25f, true);
    // A 0.25 s step covers more than 10% of the remaining gap.
    EXPECT_GT(map.m_zoom - before, 0.1f * (kMapZoomedOutZoom - before));
}

// The view opens on the current room and the rooms next to it that the map draws,
// centred on them with all of them in the picture, in the smallest window and at
// 1280 x 720; a room not seen yet takes no room in the view, and inside a room apart
// the view opens on that room alone.
TEST(WorldMapView, theMapOpensCentredOnTheCurrentRoomWithItsNeighboursInThePicture)
{
    XKCamera camera;
    struct MapCameraScope {
        // The map camera is set for every map made in this test and reset when the scope ends,
        // even after a failed check.
        explicit MapCameraScope(XKCamera* c) { AWorldMap::setMapCamera(c); }
        ~MapCameraScope() { AWorldMap::setMapCamera(nullptr); }
    } mapCamera(&camera);
    struct WindowScope {
        ~WindowScope()
        {
            // The window size globals are restored after the test.
            g_windowWidth = kDefaultWindowWidth;
            g_windowHeight = kDefaultWindowHeight;
        }
    } window;
    const glm::vec4 room{-1800.0f, -2100.0f, 1800.0f, 2100.0f}; // a room's box, scene units
    struct Neighbour {
        const char* name;
        glm::vec2 position;
        bool visited;
    };
    // Linked rooms 1200 units apart: one above and one to the right seen, one below not.
    const Neighbour neighbours[] = {
        {"above", {0.0f, 5400.0f}, true},
        {"right", {4800.0f, 0.0f}, true},
        {"below", {0.0f, -5400.0f}, false},
    };
    struct Case {
        int32_t width;
        int32_t height;
        bool apart;
    };
    // The cases are the smallest window, 1280 x 720, and 1280 x 720 inside a secret room.
    const Case cases[] = {{kMinWindowWidth, kMinWindowHeight, false}, {1280, 720, false}, {1280, 720, true}};
    for (const Case& c : cases) {
        g_windowWidth = c.width;
        g_windowHeight = c.height;
        AWorldMap map;
        map.init(nullptr);
        AMapScene* here = map.getMapScene("here", c.apart ? kMapSceneSecret : 0);
        here->m_bounds = room;
        here->m_visited = true;
        map.m_currentScene = here;
        for (const Neighbour& n : neighbours) {
            AMapScene* other = map.getMapScene(n.name, 0);
            other->m_bounds = room;
            other->m_position = n.position;
            other->m_visited = n.visited;
            // Each connection sits halfway toward its neighbour and points at it, with no target
            // connection.
            here->addConnection(n.name, n.position * 0.5f, glm::normalize(n.position), other->m_index, -1);
        }
        map.update(1.0f / 60.0f, true); // opens

        // The rooms the view must hold, with their margin.
        glm::vec4 hold = here->getMapBox();
        // The view must hold the current room and the two visited neighbours; "below" is unvisited
        // and left out.
        if (!c.apart) {
            for (const char* name : {"above", "right"}) {
                const glm::vec4 box = map.findMapScene(name)->getMapBox();
                hold = {std::min(hold.x, box.x), std::min(hold.y, box.y), std::max(hold.z, box.z),
                    std::max(hold.w, box.w)};
            }
        }
        const std::string where = std::to_string(c.width) + " x " + std::to_string(c.height) +
            (c.apart ? " in a room apart" : "");
        // This is the visible rectangle at the map's current zoom.
        const glm::vec4 view = camera.getViewRect(map.m_zoom);
        EXPECT_NEAR(0.5f * (view.x + view.z), 0.5f * (hold.x + hold.z), 1.0f) << where << ": centred across";
        EXPECT_NEAR(0.5f * (view.y + view.w), 0.5f * (hold.y + hold.w), 1.0f) << where << ": centred up and down";
        // The view must reach at least kMapHomeMargin past every side of the held box, within 1
        // unit.
        EXPECT_LE(view.x, hold.x - kMapHomeMargin + 1.0f) << where;
        EXPECT_GE(view.z, hold.z + kMapHomeMargin - 1.0f) << where;
        EXPECT_LE(view.y, hold.y - kMapHomeMargin + 1.0f) << where;
        EXPECT_GE(view.w, hold.w + kMapHomeMargin - 1.0f) << where;
        // No further out than it must be (or than the view that opened before).
        EXPECT_FLOAT_EQ(map.m_zoom, c.apart ? kMapStartZoom : map.getHomeZoom()) << where;
        // In at least one direction the view spans exactly the held box plus two margins, so it is
        // no further out than needed.
        const bool tight = std::fabs(view.w - view.y - (hold.w - hold.y) - 2.0f * kMapHomeMargin) < 1.0f ||
            std::fabs(view.z - view.x - (hold.z - hold.x) - 2.0f * kMapHomeMargin) < 1.0f;
        EXPECT_TRUE(c.apart || tight) << where << ": the rooms fill the picture one way";

        // Zoomed out and back: the view comes back to the same distance.
        map.toggleZoomedOut();
        for (int i = 0; i < 120; ++i)
            map.update(1.0f / 60.0f, true);
        // After two seconds the zoom is close to the zoomed-out zoom.
        EXPECT_NEAR(map.m_zoom, kMapZoomedOutZoom, 50.0f) << where;
        map.toggleZoomedOut();
        for (int i = 0; i < 180; ++i)
            map.update(1.0f / 60.0f, true);
        // Three seconds later it has come back near the home zoom.
        EXPECT_NEAR(map.m_zoom, map.getHomeZoom(), 50.0f) << where;
    }
}

// [SECTION] Rendering

TEST(WorldMapRender, aGeneratedZonesVisitedRoomIsFilledOverTheClearColour)
{
    // Without a GL context the test is skipped.
    if (!ensureGLTestContext())
        GTEST_SKIP() << glTestContextError();
    resetGLTestState();
    // A 320 x 240 framebuffer is the render target.
    TestFramebuffer target(320, 240);
    ASSERT_TRUE(target.isComplete());
    target.bind();
    const XKServiceScope<XKResourceMgr> resources;
    resources->getSpriteBatch().init(8192);
    resources->defineLayer("map", kLayerMap);
    XKCamera camera;
    XKLayerProgram<XKLayerBinder> program;
    // The map shader must load; the binder draws with this camera.
    ASSERT_NE(program.load("layer_map_25d", std::make_unique<XKLayerBinder>(&camera)), nullptr);
    XKImageLayerSettings settings;
    settings.program = program.program();
    settings.vertexCapacity = 8192;
    settings.initialWidth = 512;
    settings.initialHeight = 256;
    resources->setLayerSettings(kLayerMap, settings);
    // Layers are uploaded after their settings are set.
    resources->uploadLayers();

    // The camera every map made meanwhile takes; given back even when a check fails.
    struct MapCameraScope {
        explicit MapCameraScope(XKCamera* camera) { AWorldMap::setMapCamera(camera); }
        ~MapCameraScope() { AWorldMap::setMapCamera(nullptr); }
    } mapCamera(&camera);
    {
        const zonefix::Zone fixture("map_render");
        AWorldZone zone;
        makeGeneratedZone(fixture, zone);
        zone.newWorldLayout();
        AWorldMap& map = *zone.m_map;
        AMapScene* start = map.findMapScene(".start");
        ASSERT_NE(start, nullptr);
        start->m_visited = true;
        // One seen cell, a square 6000 units wide around the start's origin.
        AMapCell cell;
        cell.id = 1;
        // One cell, a square 6000 units wide centred on the start's origin.
        for (const glm::vec2 corner : {glm::vec2(-3000, -3000), glm::vec2(3000, -3000), glm::vec2(3000, 3000),
                 glm::vec2(-3000, 3000)})
            cell.edges.push_back(AMapCellEdge{corner.x, corner.y, 0.0f, -1, 0, 0, 0, 0});
        // The index entry matches the cell's position 0.
        start->m_cellIndex[cell.id] = 0;
        start->m_cells.push_back(cell);
        // An unvisited room with a seen cell is not drawn: its place stays clear.
        AMapScene* other = map.getMapSceneByIndex(1);
        ASSERT_NE(other, nullptr);
        other->m_visited = false;
        // Fixed, so the layout steps in update leave it where it is put.
        other->m_fixed = true;
        other->m_position = {-6000.0f, -2000.0f}; // its cell would cover the left of the picture
        // It gets the same cell as the start.
        other->m_cells.push_back(cell);

        map.update(1.0f / 60.0f, true); // opens on the view around the avatar's place
        // The clear colour goes down before drawing, so unfilled pixels keep it.
        target.clear(Color(25, 0, 2, 255).packed());
        map.render();
        glFinish();

        // Without a current room the camera looks down on the avatar's place (the
        // start's origin, where its marker is drawn): the picture's middle lies inside
        // the cell, 50 units a pixel at the start's distance.
        const auto near = [](uint32_t pixel, Color expected) {
            const Color got = Color::fromPacked(pixel);
            return std::abs(got.r - expected.r) <= 2 && std::abs(got.g - expected.g) <= 2 &&
                std::abs(got.b - expected.b) <= 2;
        };
        // At 50 units a pixel the cell spans 120 pixels around the middle (160,120), so (200,160)
        // lies inside it.
        EXPECT_TRUE(near(target.readPixel(200, 160), Color(113, 0, 9, 255))) << std::hex << target.readPixel(200, 160);
        // The corner (2,2) lies outside the cell.
        EXPECT_TRUE(near(target.readPixel(2, 2), Color(25, 0, 2, 255))) << std::hex << target.readPixel(2, 2);
        int fill = 0;
        int clear = 0;
        // Every fourth pixel on each axis gives 80 x 60 samples. The cell alone covers about 900
        // of them, and the clear area more than 300.
        for (int y = 0; y < 240; y += 4) {
            for (int x = 0; x < 320; x += 4) {
                const uint32_t pixel = target.readPixel(x, y);
                fill += near(pixel, Color(113, 0, 9, 255)) ? 1 : 0;
                clear += near(pixel, Color(25, 0, 2, 255)) ? 1 : 0;
            }
        }
        EXPECT_GT(fill, 300);
        EXPECT_GT(clear, 300);
        // The unvisited room's cell, under the left quarter of the picture, is not drawn.
        EXPECT_TRUE(near(target.readPixel(40, 120), Color(25, 0, 2, 255))) << std::hex << target.readPixel(40, 120);
    }
    // The sprite batch is cleared before the resource service's scope ends.
    resources->getSpriteBatch().clear();
}
