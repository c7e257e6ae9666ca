// The scene cache file: every object record class round-trips through its writer and
// reader; rooms of the data set come back from their cache with the same cells,
// ground, water areas, named areas, paths, spawn points, wind and objects, and write
// the same bytes again, their ground stored as built (however the objects painted
// it since) or, in files without it, built again, a copy of it kept only for the
// grids that are painted; damaged files, a damaged stored ground among them, are
// refused (and rebuilt by the caller) instead of half-read;
// a write that fails at any byte, or a process killed while writing, leaves the
// previous cache whole; names that would leave the cache folder are refused;
// purging a zone spares the zones whose names begin with its name.
#include "streaming/scene_cache.h"

#include "core/deflate_writer.h"
#include "core/file_system.h"
#include "core/paths.h"
#include "core/service.h"
#include "objects/entrance.h"
#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "objects/object_desc_manager.h"
#include "objects/object_factory.h"
#include "patterns/pattern_stones.h"
#include "render/resource_mgr.h"
#include "segment/segment_chunks.h"
#include "segment/water_area.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"
#include "streaming/serializer_registry.h"
#include "support/data_set_files.h"
#include "support/digest.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using fixtures::Digest;

// The ground exactly: every grid's samples, its decal lists, cliff decals and height
// range, as bytes, so that a difference names the grid and the list.
std::string groundDifference(const AWorldSegment& a, const AWorldSegment& b)
{
    if (a.m_groundGrids.size() != b.m_groundGrids.size())
        return "grid count";
    const auto same = [](const auto& x, const auto& y) {
        return x.size() == y.size()
            && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x.front())) == 0);
    };
    for (size_t i = 0; i < a.m_groundGrids.size(); ++i) {
        const AGroundGrid& x = *a.m_groundGrids[i];
        const AGroundGrid& y = *b.m_groundGrids[i];
        const std::string grid = "grid " + std::to_string(i) + ": ";
        const size_t samples = static_cast<size_t>(x.getWidth()) * static_cast<size_t>(x.getHeight());
        if (x.getWidth() != y.getWidth() || x.getHeight() != y.getHeight()
            || (samples > 0 && std::memcmp(x.samples(), y.samples(), samples * sizeof(AGroundPoint)) != 0))
            return grid + "samples";
        if (!same(x.m_groundDecals, y.m_groundDecals))
            return grid + "ground decals";
        if (!same(x.m_slopeDecals, y.m_slopeDecals))
            return grid + "slope decals";
        if (!same(x.m_overlayDecals, y.m_overlayDecals))
            return grid + "overlay decals";
        if (!same(x.m_waterDecals, y.m_waterDecals))
            return grid + "water decals";
        if (x.m_cliffDecals != y.m_cliffDecals)
            return grid + "cliff decals";
        if (std::memcmp(&x.m_lowestHeight, &y.m_lowestHeight, sizeof(float)) != 0
            || std::memcmp(&x.m_highestHeight, &y.m_highestHeight, sizeof(float)) != 0)
            return grid + "height range";
    }
    return "";
}

// The offset of the ground chunk's tag in inflated cache bytes (npos when absent)
// and its length in bytes.
std::pair<size_t, size_t> groundChunkIn(const std::string& raw)
{
    std::string marker = "STRI";
    marker.append(reinterpret_cast<const char*>(&kGroundChunkOwner), sizeof(kGroundChunkOwner));
    const size_t at = raw.find(marker);
    if (at == std::string::npos)
        return {at, 0};
    uint32_t count = 0;
    std::memcpy(&count, raw.data() + at + 8, sizeof(count));
    size_t next = at + 16;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        std::memcpy(&length, raw.data() + next, sizeof(length));
        next += 4 + length;
    }
    return {at, next - at};
}

// Makes the room's first grid one whose cache leaves its ground to be built (changed
// since it was built, its built state forgotten), as a cache written by a game
// that does not store the ground would be read: such a file is about a fiftieth
// of the size.
void leaveGroundToBeBuilt(AWorldSegment& room)
{
    AGroundGrid& grid = *room.m_groundGrids.front();
    grid.markChanged();
    grid.keepBuiltState(std::string());
}

// The objects of a list as a set: the cache keeps a list's objects grouped by class
// id, so the order across classes is not kept. Objects flagged never saved (a
// collectable cluster's marker) are by definition not in the cache.
void addObjects(Digest& digest, const AGameObjectList& list)
{
    std::vector<uint32_t> each;
    for (AGameObject* object : list.objects()) {
        if ((object->m_flags & kObjectFlagNotSaved) != 0)
            continue;
        // Classes that are never written (the bosses, the wolf moon) are not part of
        // the room that comes back.
        const AObjectClassEntry* entry = findObjectClass(object->m_classId);
        if (entry != nullptr && entry->recordSize == kNoSaveRecord)
            continue;
        Digest one;
        one.value(object->m_classId);
        one.value(object->m_typeId);
        one.value(object->m_agot);
        one.value(object->m_flags);
        one.value(object->m_position.x);
        one.value(object->m_position.y);
        one.value(object->m_position.z);
        one.value(object->m_body.radius);
        one.text(object->hasName() ? object->getName() : "");
        each.push_back(one.get());
    }
    std::sort(each.begin(), each.end());
    digest.value(each.size());
    for (const uint32_t value : each)
        digest.value(value);
}

// One digest per part of the scene, so that a difference names its part.
std::vector<std::pair<std::string, uint32_t>> digestOf(AWorldSegment& segment)
{
    std::vector<std::pair<std::string, uint32_t>> parts;
    Digest digest;
    const auto part = [&](const char* label) {
        parts.emplace_back(label, digest.get());
        digest = Digest();
    };
    digest.value(segment.getId());
    digest.value(segment.m_gridWidth);
    digest.value(segment.m_gridHeight);
    digest.value(segment.m_groundSeed);
    digest.value(segment.m_secondGroundSeed);
    digest.value(segment.m_flags);
    digest.value(segment.m_swapXY);
    digest.value(segment.m_flipX);
    digest.value(segment.m_flipY);
    part("header");
    for (const AVoronoiCell& cell : segment.m_voronoiGraph.getCells()) {
        digest.value(cell.m_centre.x);
        digest.value(cell.m_centre.y);
        digest.value(cell.m_height);
        digest.value(cell.m_cellFlags);
        digest.value(cell.m_colorBand);
    }
    part("cells");
    // The ground as the cells, the water and the path curves leave it: heights,
    // colour rows and kinds of every sample.
    for (const std::unique_ptr<AGroundGrid>& grid : segment.m_groundGrids) {
        for (int32_t r = 0; r < grid->getHeight(); ++r) {
            for (int32_t c = 0; c < grid->getWidth(); ++c) {
                const AGroundPoint& sample = grid->sampleAt(c, r);
                digest.value(sample.height);
                digest.value(sample.colorRow);
                digest.value(sample.kind);
            }
        }
        digest.value(grid->m_waterDecals.size());
    }
    part("ground");
    for (const std::unique_ptr<AWaterArea>& area : segment.m_waterAreas) {
        for (const AVoronoiCell* cell : area->m_cells)
            digest.value(cell->m_index);
        digest.value(area->m_waterLevel);
        digest.value(area->m_rect.minX);
        digest.value(area->m_rect.minY);
        digest.value(area->m_rect.maxX);
        digest.value(area->m_rect.maxY);
        digest.value(area->m_shallowOnly);
        digest.value(area->m_squareFill);
        digest.value(area->m_loopEdges.size());
        digest.value(area->m_decals.size());
    }
    part("water areas");
    for (const auto& [name, group] : segment.m_namedPaths) {
        digest.text(name);
        for (const ANamedPath& path : group->paths) {
            digest.text(path.fromName);
            digest.text(path.toName);
        }
    }
    part("named paths");
    for (const std::unique_ptr<APathCurve>& curve : segment.m_pathCurves)
        digest.bytes(curve->data(), curve->size() * sizeof(ACubicCurve));
    part("curves");
    for (const auto& [name, area] : segment.m_namedAreas) {
        digest.text(name);
        digest.value(area.m_kind);
        digest.value(area.m_centre.x);
        digest.value(area.m_centre.y);
        digest.value(area.m_halfWidth);
        digest.value(area.m_halfHeight);
        digest.value(area.m_height);
        digest.value(area.m_areaValue);
    }
    part("areas");
    for (const std::vector<ASpawnPoint>* points : {&segment.m_startPoints, &segment.m_gatePoints}) {
        for (const ASpawnPoint& point : *points) {
            digest.value(point.x);
            digest.value(point.y);
            digest.value(point.kind);
        }
    }
    part("spawn points");
    for (const std::unique_ptr<AWindEmitter>& emitter : segment.m_windEmitters)
        digest.bytes(&emitter->m_desc, sizeof(emitter->m_desc));
    part("wind");
    addObjects(digest, segment.m_staticObjects);
    part("static objects");
    addObjects(digest, segment.m_dynamicObjects);
    part("dynamic objects");
    addObjects(digest, segment.m_entrances);
    part("entrances");
    digest.value(segment.getLogicObjects().size());
    part("logic objects");
    return parts;
}

// The inflated bytes of a cache, and a cache made from inflated bytes.
std::string inflateAll(const std::string& bytes)
{
    std::string out(bytes.size() * 40 + 1024, '\0');
    uLongf size = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
            bytes.size()) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

std::string deflateAll(const std::string& raw)
{
    std::ostringstream out(std::ios::binary);
    {
        DeflateWriter writer(out);
        writer.setLevel(1); // any zlib stream will do, and the cases are many
        writer.compressBuffer(raw.data(), raw.size());
        writer.finish();
    }
    return std::move(out).str();
}

std::unique_ptr<AWorldSegment> readBack(const std::string& bytes)
{
    return std::unique_ptr<AWorldSegment>(deserializeWSFromBytes(bytes, "zone", ".1.2", "room.lvl", "test"));
}

class SceneCache : public ::testing::Test {
protected:
    void SetUp() override { deleteDirectory(getTempPath() + kSceneCacheFolder); }
    void TearDown() override { deleteDirectory(getTempPath() + kSceneCacheFolder); }

    std::unique_ptr<AWorldSegment> build(const std::string& file, int32_t seed = 77, int32_t rotation = 1,
        bool mirror = true)
    {
        std::unique_ptr<AWorldSegment> segment(createWorldSegment(".1.2", file, seed, rotation, mirror, 0, nullptr));
        if (segment != nullptr)
            segment->m_zoneName = "zone";
        return segment;
    }
    // The room of the data set with the most objects.
    std::unique_ptr<AWorldSegment> richestRoom()
    {
        std::unique_ptr<AWorldSegment> best;
        for (const std::string& file : fixtures::dataSetLevelFiles()) {
            std::unique_ptr<AWorldSegment> segment = build(file);
            if (segment != nullptr
                && (best == nullptr
                    || segment->m_staticObjects.size() + segment->m_dynamicObjects.size()
                        > best->m_staticObjects.size() + best->m_dynamicObjects.size()))
                best = std::move(segment);
        }
        return best;
    }

    XKServiceScope<XKResourceMgr> m_resources;
    XKServiceScope<AObjectDescManager> m_descriptors;
    XKServiceScope<ASerializerRegistry> m_registry;
};

} // namespace

TEST_F(SceneCache, everyRecordClassRoundTripsThroughItsWriterAndReader)
{
    const ASerializerRegistry& registry = *m_registry;
    std::vector<int32_t> ids;
    for (const AObjectClassEntry& entry : kObjectClasses) {
        if (entry.recordSize != kNoSaveRecord)
            ids.push_back(entry.classId);
    }
    ids.push_back(kClassIdAEntrance);
    EXPECT_EQ(registry.size(), ids.size());
    AWorldSegment segment(9);
    segment.setRect({-2000.0f, -2000.0f, 2000.0f, 2000.0f});
    std::vector<int32_t> refused;
    for (const int32_t id : ids) {
        const ASceneSerializer* writer = registry.findSerializer(static_cast<uint32_t>(id));
        const ASceneDeserializer* reader = registry.findDeserializer(static_cast<uint32_t>(id));
        ASSERT_NE(writer, nullptr) << id;
        ASSERT_NE(reader, nullptr) << id;
        ASSERT_EQ(writer->recordSize(), reader->recordSize()) << id;
        const AObjectClassEntry* entry = findObjectClass(id);
        EXPECT_EQ(writer->recordSize(), entry != nullptr ? entry->recordSize : kEntranceRecordSize) << id;

        AGameObject* made = id == kClassIdAEntrance ? new AEntrance() : constructGameObject(id);
        ASSERT_NE(made, nullptr) << id;
        std::unique_ptr<AGameObject> original(made);
        original->setSegment(&segment);
        original->setPosition({120.5f, -33.25f, 4.0f});
        original->m_body.radius = 17.0f;
        original->m_aabbRadius = 21.0f;
        original->m_agot = id == kClassIdAEntrance ? kAgotEntrance : kAgotDynamic;
        original->setName("named_" + std::to_string(id));

        ASceneStringTable strings;
        std::vector<uint8_t> first(writer->recordSize());
        // Scenery that has no look yet (never set up) refuses to be written; the
        // rooms below carry those classes with their looks.
        if (!writer->writeObject(*original, first, strings)) {
            refused.push_back(id);
            continue;
        }
        std::unique_ptr<AGameObject> restored(reader->createNext(first, strings, &segment));
        ASSERT_NE(restored, nullptr) << id;
        EXPECT_EQ(restored->m_classId, id);
        // A bare object may settle its body when it is first read back; from then on
        // a record must come back exactly as it was written.
        std::vector<uint8_t> second(writer->recordSize());
        ASSERT_TRUE(writer->writeObject(*restored, second, strings)) << id;
        std::unique_ptr<AGameObject> again(reader->createNext(second, strings, &segment));
        ASSERT_NE(again, nullptr) << id;
        std::vector<uint8_t> third(writer->recordSize());
        ASSERT_TRUE(writer->writeObject(*again, third, strings)) << id;
        EXPECT_EQ(second, third) << "class " << id << " does not write back what it read";
        segment.cancelPostLoadUpdate(again.get());
        EXPECT_EQ(restored->m_position.x, 120.5f) << id;
        EXPECT_STREQ(restored->getName(), original->getName()) << id;
        segment.cancelPostLoadUpdate(restored.get());
    }
    EXPECT_LT(refused.size(), ids.size() / 2) << testing::PrintToString(refused);
}

TEST_F(SceneCache, recordsFlaggedRemovedOrNotSavedGiveNoObject)
{
    const ASerializerRegistry& registry = *m_registry;
    const ASceneSerializer* writer = registry.findSerializer(kClassIdASlopeBlocker);
    const ASceneDeserializer* reader = registry.findDeserializer(kClassIdASlopeBlocker);
    ASSERT_NE(writer, nullptr);
    std::unique_ptr<AGameObject> object(constructGameObject(kClassIdASlopeBlocker));
    object->m_flags |= kObjectFlagRemoved;
    ASceneStringTable strings;
    std::vector<uint8_t> record(writer->recordSize());
    ASSERT_TRUE(writer->writeObject(*object, record, strings));
    EXPECT_EQ(reader->createNext(record, strings, nullptr), nullptr);
    // An object without a name comes back without one (index 0), not with "".
    object->m_flags = 0;
    ASSERT_TRUE(writer->writeObject(*object, record, strings));
    std::unique_ptr<AGameObject> back(reader->createNext(record, strings, nullptr));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->hasName());
}

TEST_F(SceneCache, recordsFlaggedRemovedAreDroppedBeforeTheirClassTouchesTheScene)
{
    const ASerializerRegistry& registry = *m_registry;
    AWorldSegment segment(9);
    segment.setRect({-2000.0f, -2000.0f, 2000.0f, 2000.0f});
    const auto setRemoved = [](std::vector<uint8_t>& record) {
        uint32_t flags = 0;
        std::memcpy(&flags, record.data() + kObjectRecordBodySize - 4, 4);
        flags |= kObjectFlagRemoved;
        std::memcpy(record.data() + kObjectRecordBodySize - 4, &flags, 4);
    };

    // A stones figure with one path edge 400 units long: read back it is a figure;
    // flagged removed, it must make nothing, not even to throw it away.
    const ASceneSerializer* writer = registry.findSerializer(kClassIdAPatternStones);
    const ASceneDeserializer* reader = registry.findDeserializer(kClassIdAPatternStones);
    ASSERT_NE(writer, nullptr);
    std::unique_ptr<AGameObject> made(constructGameObject(kClassIdAPatternStones));
    auto* figure = dynamic_cast<APatternStones*>(made.get());
    ASSERT_NE(figure, nullptr);
    figure->setPosition({0.0f, 0.0f, 0.0f});
    figure->m_nodes = {APatternNode{0, -200.0f, 0.0f, false, 0.0f}, APatternNode{0, 200.0f, 0.0f, false, 0.0f}};
    figure->m_edges = {APatternEdge{0, 1, -200.0f, 0.0f, 200.0f, 0.0f}};
    ASceneStringTable strings;
    std::vector<uint8_t> record(writer->recordSize());
    ASSERT_TRUE(writer->writeObject(*figure, record, strings));
    {
        std::unique_ptr<AGameObject> kept(reader->createNext(record, strings, &segment));
        ASSERT_NE(kept, nullptr);
        segment.cancelPostLoadUpdate(kept.get());
    }
    const size_t objects = segment.getStaticObjects().size() + segment.getDynamicObjects().size();
    setRemoved(record);
    const uint64_t deletions = segment.objectDeletions();
    EXPECT_EQ(reader->createNext(record, strings, &segment), nullptr);
    EXPECT_EQ(segment.getStaticObjects().size() + segment.getDynamicObjects().size(), objects)
        << "a removed figure added objects to the scene";
    EXPECT_EQ(segment.objectDeletions(), deletions) << "a removed figure was made to be discarded";

    // Every class: a record flagged removed gives no object, and none is made and
    // thrown away (whatever its restoring would have done).
    std::vector<int32_t> ids;
    for (const AObjectClassEntry& entry : kObjectClasses) {
        if (entry.recordSize != kNoSaveRecord)
            ids.push_back(entry.classId);
    }
    ids.push_back(kClassIdAEntrance);
    for (const int32_t id : ids) {
        const ASceneDeserializer* classReader = registry.findDeserializer(static_cast<uint32_t>(id));
        ASSERT_NE(classReader, nullptr) << id;
        std::vector<uint8_t> removed(classReader->recordSize(), 0);
        setRemoved(removed);
        const size_t before = segment.getStaticObjects().size() + segment.getDynamicObjects().size();
        const uint64_t deletionsBefore = segment.objectDeletions();
        EXPECT_EQ(classReader->createNext(removed, strings, &segment), nullptr) << id;
        EXPECT_EQ(segment.objectDeletions(), deletionsBefore) << "class " << id << " was made to be discarded";
        EXPECT_EQ(segment.getStaticObjects().size() + segment.getDynamicObjects().size(), before) << id;
    }
}

TEST_F(SceneCache, roomsComeBackAsTheyWereLeftAndWriteTheSameBytesAgain)
{
    // The writer and reader do the same for every room: a sample that holds every
    // kind of room and object of the data set shows what all of them would.
    const std::vector<std::string> files = fixtures::dataSetLevelSample();
    ASSERT_GE(files.size(), 5u) << "the data set's level files are missing";
    size_t roomsWithWater = 0;
    size_t visRooms = 0;
    for (const std::string& file : files) {
        std::unique_ptr<AWorldSegment> room = build(file);
        ASSERT_NE(room, nullptr) << file;
        // The room as its first update leaves it, which is the earliest a scene is
        // written: what the set-up took out again (the scenery a sphere's blocker
        // clears once the room is built) has left its lists.
        room->flushObjectQueues();
        roomsWithWater += room->m_waterAreas.empty() ? 0 : 1;
        visRooms += (room->m_flags & kSceneFlagVis) != 0 ? 1 : 0;
        std::string bytes;
        ASSERT_TRUE(serializeWSToBytes(*room, bytes)) << file;
        std::unique_ptr<AWorldSegment> back = readBack(bytes);
        ASSERT_NE(back, nullptr) << file;
        EXPECT_EQ(testing::PrintToString(digestOf(*back)), testing::PrintToString(digestOf(*room))) << file;
        // The stored ground is the built one; a file without it (as older games
        // wrote them) builds the same ground again. The game never writes a "vis"
        // room (the main menu's hill, the ending's vision), whose hidden double
        // paints the ground as it is set up and is itself never written: only the
        // stored ground brings its mark back.
        EXPECT_EQ(groundDifference(*back, *room), "") << file;
        const std::string raw = inflateAll(bytes);
        const auto [groundAt, groundLength] = groundChunkIn(raw);
        ASSERT_NE(groundAt, std::string::npos) << file;
        if ((room->m_flags & kSceneFlagVis) == 0) {
            std::string older = raw;
            older.erase(groundAt, groundLength);
            std::unique_ptr<AWorldSegment> built = readBack(deflateAll(older));
            ASSERT_NE(built, nullptr) << file;
            EXPECT_EQ(groundDifference(*built, *room), "") << file << " (built again)";
            EXPECT_EQ(testing::PrintToString(digestOf(*built)), testing::PrintToString(digestOf(*room))) << file;
        }
        std::string again;
        ASSERT_TRUE(serializeWSToBytes(*back, again)) << file;
        EXPECT_TRUE(again == bytes) << file << ": the same state gives other bytes";
        EXPECT_EQ(back->m_sceneName, ".1.2");
        EXPECT_EQ(back->m_zoneName, "zone");
        EXPECT_EQ(back->m_definitionName, "room.lvl");
    }
    EXPECT_GT(roomsWithWater, 0u) << "no room of the data set has water to come back";
    EXPECT_GT(visRooms, 0u) << "no \"vis\" room of the data set to bring its ground back";
}

TEST_F(SceneCache, aFileCutAnywhereIsRefusedOrEndsBetweenChunks)
{
    std::unique_ptr<AWorldSegment> room = build(fixtures::dataSetLevelFiles().front());
    ASSERT_NE(room, nullptr);
    std::string withGround;
    ASSERT_TRUE(serializeWSToBytes(*room, withGround));
    // The chunks around the ground are cut in the file of a room that leaves its ground
    // to be built, a fiftieth of the size; the ground's own cuts follow.
    leaveGroundToBeBuilt(*room);
    std::string bytes;
    ASSERT_TRUE(serializeWSToBytes(*room, bytes));
    const std::string raw = inflateAll(bytes);
    ASSERT_FALSE(raw.empty());
    ASSERT_EQ(groundChunkIn(raw).first, std::string::npos);
    // Cut the inflated data at many places (each cut a whole zlib stream), and the
    // compressed file itself: nothing is half-read, and nothing crashes.
    const size_t step = std::max<size_t>(1, raw.size() / 400);
    size_t accepted = 0;
    for (size_t cut = 0; cut < raw.size(); cut += step) {
        std::unique_ptr<AWorldSegment> back = readBack(deflateAll(raw.substr(0, cut)));
        accepted += back != nullptr ? 1 : 0;
    }
    EXPECT_LT(accepted, 400u / 4) << "only cuts between chunks may read";
    for (size_t cut = 0; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / 200))
        EXPECT_EQ(readBack(bytes.substr(0, cut)), nullptr) << cut;
    EXPECT_NE(readBack(deflateAll(raw)), nullptr);

    // Past its tag, every cut inside the stored ground refuses the file: its first
    // bytes one by one, then a spread over the rest.
    const std::string rawGround = inflateAll(withGround);
    const auto [at, length] = groundChunkIn(rawGround);
    ASSERT_NE(at, std::string::npos);
    std::vector<size_t> cuts;
    for (size_t offset = 4; offset < length; offset += offset < 28 ? 1 : length / 24)
        cuts.push_back(at + offset);
    for (const size_t cut : cuts)
        EXPECT_EQ(readBack(deflateAll(rawGround.substr(0, cut))), nullptr) << "cut at ground byte " << cut - at;
}

TEST_F(SceneCache, damagedHeadersAndChunksAreRefused)
{
    std::unique_ptr<AWorldSegment> room = build(fixtures::dataSetLevelFiles().front());
    ASSERT_NE(room, nullptr);
    std::string bytes;
    ASSERT_TRUE(serializeWSToBytes(*room, bytes));
    const std::string raw = inflateAll(bytes);
    const size_t gobl = raw.find("GOBL");
    const size_t cell = raw.find("CELL");
    ASSERT_NE(gobl, std::string::npos);
    ASSERT_NE(cell, std::string::npos);
    const auto patched = [&](size_t at, uint32_t value) {
        std::string copy = raw;
        std::memcpy(copy.data() + at, &value, sizeof(value));
        return deflateAll(copy);
    };
    struct Case {
        const char* label;
        std::string file;
        const char* logLine;
    };
    const Case kCases[] = {
        {"wrong magic", deflateAll("XXXX" + raw.substr(4)), "This is not what I want!"},
        {"not zlib", raw, "This is not what I want!"},
        {"record size differs from the class's", patched(gobl + 4 + 12, 4096), "Damaged object chunk"},
        {"absurd record count", patched(gobl + 4 + 8, 0x7fffffffu), "Damaged object chunk"},
        {"unknown class", patched(gobl + 4, 4242), "No deserializer for classId 4242"},
        {"cell record size", patched(cell + 4 + 4, 21), "Damaged CELL chunk"},
        {"cell height beyond the ground's range", patched(cell + 4 + 8 + 8, 0x54000000u), "Damaged CELL chunk"},
        {"unknown tag", deflateAll(raw + "ZZZZ"), "Unknown header in deserializeWS()"},
        {"string count", patched(4 + 4 + 4, 0xffffffffu), "Damaged string table"},
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        EXPECT_EQ(readBack(c.file), nullptr) << c.label;
        EXPECT_NE(fixtures::errorLog().find(c.logLine), std::string::npos) << c.label << "\n" << fixtures::errorLog();
    }
}

// The stored ground: damaged data refuses the file with a line naming it; a chunk
// of another ground build or of other brushes and colours, and the chunk read as the
// plain string table older games take it for, leave the ground to be built, the
// same as the stored one.
TEST_F(SceneCache, aDamagedStoredGroundIsRefusedAndAForeignOneIsBuiltAgain)
{
    std::unique_ptr<AWorldSegment> room = build(fixtures::dataSetLevelFiles().front());
    ASSERT_NE(room, nullptr);
    std::string bytes;
    ASSERT_TRUE(serializeWSToBytes(*room, bytes));
    const std::string raw = inflateAll(bytes);
    const size_t at = groundChunkIn(raw).first;
    ASSERT_NE(at, std::string::npos);
    // Grid states follow the 20-byte head; each is a u32 length and the state.
    const auto gridAt = [&](size_t grid) {
        size_t next = at + 16 + 4 + kGroundHeadBytes;
        for (size_t i = 0; i < grid; ++i) {
            uint32_t length = 0;
            std::memcpy(&length, raw.data() + next, sizeof(length));
            next += 4 + length;
        }
        return next + 4;
    };
    const auto word = [&](size_t offset) {
        uint32_t value = 0;
        std::memcpy(&value, raw.data() + offset, sizeof(value));
        return value;
    };
    const size_t g = gridAt(0);
    const size_t firstDecal = g + 36 + word(g + 32) * 8;
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* label;
        size_t offset;
        uint32_t value;
        bool damaged;
    };
    const auto bits = [](float value) {
        uint32_t pattern = 0;
        std::memcpy(&pattern, &value, sizeof(pattern));
        return pattern;
    };
    const Case kCases[] = {
        {"read as a plain string table", at + 4, 0, false},
        {"another ground build", at + 20, kGroundBuildVersion + 1, false},
        {"other brushes and colours", at + 36, word(at + 36) ^ 1u, false},
        {"a head of another size", at + 16, kGroundHeadBytes + 4, true},
        {"one grid more", at + 8, word(at + 8) + 1, true},
        {"another resolution", at + 32, word(at + 32) / 2, true},
        {"a state cut short", g - 4, word(g - 4) - 4, true},
        {"a state for another grid", g, 99, true},
        {"a height range not a number", g + 8, bits(notANumber), true},
        {"399 ground decals", g + 16, 399, true},
        {"more cliffs than ground decals", g + 28, 401, true},
        {"no sample runs", g + 32, 0, true},
        {"a run past the samples", g + 36, 1u << 20, true},
        {"a kind the builds never make", g + 40, 99u << 24, true},
        {"an unknown decal type", firstDecal, 7, true},
        {"a decal far out", firstDecal + 4, bits(1.0e9f), true},
        {"a decal angle not a number", firstDecal + 12, bits(notANumber), true},
    };
    for (const Case& k : kCases) {
        std::string copy = raw;
        std::memcpy(copy.data() + k.offset, &k.value, sizeof(k.value));
        fixtures::clearErrorLog();
        std::unique_ptr<AWorldSegment> back = readBack(deflateAll(copy));
        if (k.damaged) {
            EXPECT_EQ(back, nullptr) << k.label;
            EXPECT_EQ(fixtures::countInErrorLog("Damaged ground chunk in test"), 1)
                << k.label << "\n" << fixtures::errorLog();
        } else {
            ASSERT_NE(back, nullptr) << k.label << "\n" << fixtures::errorLog();
            EXPECT_EQ(groundDifference(*back, *room), "") << k.label;
        }
    }
    // A cliff decal that is not among the ground decals: one more index at the end
    // of the first grid's state.
    std::string copy = raw;
    const uint32_t index = kGroundDecalCount;
    copy.insert(gridAt(1) - 4, reinterpret_cast<const char*>(&index), sizeof(index));
    for (const size_t offset : {g - 4, g + 28}) {
        const uint32_t value = word(offset) + (offset == g - 4 ? 4u : 1u);
        std::memcpy(copy.data() + offset, &value, sizeof(value));
    }
    fixtures::clearErrorLog();
    EXPECT_EQ(readBack(deflateAll(copy)), nullptr);
    EXPECT_NE(fixtures::errorLog().find("a cliff decal is not among the ground decals"), std::string::npos)
        << fixtures::errorLog();
}

// Objects paint and darken the ground after a load and do it again after every
// load (a closed sub-entrance digs the plain ground ahead of it by 4 units each
// time), so a cache stores the ground as built, not as painted: read back and
// painted again, a room's ground is what one painting of the built ground gives,
// however often it went through the cache, and whether the painted room was built
// from its level or read from a cache.
TEST_F(SceneCache, theStoredGroundIsTheBuiltOneHoweverTheObjectsPaintedIt)
{
    std::unique_ptr<AWorldSegment> room = build(fixtures::dataSetLevelFiles().front());
    ASSERT_NE(room, nullptr);
    const AVoronoiCell& cell = room->m_voronoiGraph.getCell(room->m_voronoiGraph.getCellCount() / 2);
    const glm::vec2 spot = cell.m_centre;
    const auto paint = [&spot](AWorldSegment& segment) {
        segment.paintGroundInRadius(spot, 60.0f, kGroundPlain);
        segment.setGroundKindInRadius(spot + glm::vec2(30.0f, 0.0f), 40.0f, kGroundPath);
        segment.darkenDecalsNear(spot, segment.getGroundHeight(spot));
    };
    std::string bytes;
    ASSERT_TRUE(serializeWSToBytes(*room, bytes));
    std::unique_ptr<AWorldSegment> painted = readBack(bytes);
    ASSERT_NE(painted, nullptr);
    paint(*painted);
    ASSERT_NE(groundDifference(*painted, *room), "") << "the painting changes nothing to test with";

    struct Case {
        const char* label;
        bool fromCache; // the painted room was read from a cache (else built from its level)
    };
    const Case kCases[] = {
        {"read from a cache with the ground, then painted", true},
        {"built from its level, then painted", false},
    };
    for (const Case& c : kCases) {
        std::unique_ptr<AWorldSegment> first =
            c.fromCache ? readBack(bytes) : build(fixtures::dataSetLevelFiles().front());
        ASSERT_NE(first, nullptr) << c.label;
        paint(*first);
        std::unique_ptr<AWorldSegment> current = std::move(first);
        for (int32_t round = 0; round < 3; ++round) {
            std::string again;
            ASSERT_TRUE(serializeWSToBytes(*current, again)) << c.label;
            EXPECT_NE(groundChunkIn(inflateAll(again)).first, std::string::npos) << c.label << " round " << round;
            std::unique_ptr<AWorldSegment> back = readBack(again);
            ASSERT_NE(back, nullptr) << c.label;
            EXPECT_EQ(groundDifference(*back, *room), "") << c.label << " round " << round;
            paint(*back);
            // Paint draws from the room's generator: the samples and kinds must agree.
            for (size_t i = 0; i < back->m_groundGrids.size(); ++i) {
                const AGroundGrid& x = *back->m_groundGrids[i];
                const AGroundGrid& y = *painted->m_groundGrids[i];
                ASSERT_EQ(std::memcmp(x.samples(), y.samples(),
                              static_cast<size_t>(x.getWidth() * x.getHeight()) * sizeof(AGroundPoint)),
                    0)
                    << c.label << " round " << round << " grid " << i;
            }
            current = std::move(back);
        }
    }
}

// A room read back holds a copy of a grid's ground as built only once something paints
// that grid, as a room built from its level does: the copy of every grid would add
// as much again as the stored ground to every room the loader reads.
TEST_F(SceneCache, aRoomReadBackCopiesTheBuiltGroundOnlyOfGridsThatArePainted)
{
    std::unique_ptr<AWorldSegment> room = build(fixtures::dataSetLevelFiles().front());
    ASSERT_NE(room, nullptr);
    std::string bytes;
    ASSERT_TRUE(serializeWSToBytes(*room, bytes));
    std::unique_ptr<AWorldSegment> back = readBack(bytes);
    ASSERT_NE(back, nullptr);
    const auto keeping = [](const AWorldSegment& segment) {
        return std::count_if(segment.m_groundGrids.begin(), segment.m_groundGrids.end(),
            [](const std::unique_ptr<AGroundGrid>& grid) { return grid->keepsBuiltState(); });
    };
    const auto before = keeping(*back);
    ASSERT_LT(static_cast<size_t>(before), back->m_groundGrids.size()) << "every grid holds a copy after the read";
    const auto unpainted = std::find_if(back->m_groundGrids.begin(), back->m_groundGrids.end(),
        [](const std::unique_ptr<AGroundGrid>& grid) { return !grid->keepsBuiltState(); });
    const AGroundGrid& grid = **unpainted;
    const glm::vec2 centre = grid.getOrigin() + glm::vec2(grid.m_sizeX, grid.m_sizeY) * 0.5f;
    back->setGroundKindInRadius(centre, 20.0f, kGroundPath);
    EXPECT_TRUE(grid.keepsBuiltState()) << "a painted grid keeps its ground as built for the writer";
    EXPECT_EQ(keeping(*back), before + 1);
    std::string again;
    ASSERT_TRUE(serializeWSToBytes(*back, again));
    std::unique_ptr<AWorldSegment> second = readBack(again);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(groundDifference(*second, *room), "");
}

// A position that is not a number or lies far outside the scene (it would reach the
// ground noise and the grid lookups) refuses the file, with a line naming it.
TEST_F(SceneCache, positionsOutsideTheSceneAreRefusedNamingTheFile)
{
    std::unique_ptr<AWorldSegment> room;
    for (const std::string& file : fixtures::dataSetLevelFiles()) {
        if (fixtures::levelFileWords(file).count("m=wind") == 0)
            continue; // no wind area: no need to build it
        room = build(file);
        if (room != nullptr && !room->m_pathCurves.empty() && !room->m_startPoints.empty()
            && !room->m_windEmitters.empty())
            break;
        room.reset();
    }
    ASSERT_NE(room, nullptr) << "no room of the data set has path curves, a start point and wind";
    std::string bytes;
    ASSERT_TRUE(serializeWSToBytes(*room, bytes));
    const std::string raw = inflateAll(bytes);
    ASSERT_NE(readBack(deflateAll(raw)), nullptr);
    struct Case {
        const char* label;
        const char* tag;
        size_t offset; // from the tag to the float replaced
        float value;
        const char* logLine;
    };
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const Case kCases[] = {
        // The first curve piece: a, b, c, d after the count, size, reserved word and n.
        {"curve end far out", "VPTH", 4 + 12 + 4 + 24, 6.0e19f, "Damaged VPTH chunk in test"},
        {"curve end not a number", "VPTH", 4 + 12 + 4 + 28, notANumber, "Damaged VPTH chunk in test"},
        {"curve handle far out", "VPTH", 4 + 12 + 4 + 16, -3.0e9f, "Damaged VPTH chunk in test"},
        {"curve bend far out", "VPTH", 4 + 12 + 4 + 0, 1.0e12f, "Damaged VPTH chunk in test"},
        {"spawn point far out", "SPAW", 4 + 8, 1.0e9f, "Damaged SPAW chunk in test"},
        {"area centre far out", "LOCB", 4 + 8 + 4, -1.0e9f, "Damaged LOCB chunk in test"},
        {"area height not a number", "LOCB", 4 + 8 + 20, notANumber, "Damaged LOCB chunk in test"},
        {"wind centre far out", "WIND", 4 + 8 + 4, 2.0e10f, "Damaged WIND chunk in test"},
    };
    for (const Case& c : kCases) {
        const size_t at = raw.find(c.tag);
        ASSERT_NE(at, std::string::npos) << c.label;
        std::string copy = raw;
        std::memcpy(copy.data() + at + c.offset, &c.value, sizeof(c.value));
        fixtures::clearErrorLog();
        EXPECT_EQ(readBack(deflateAll(copy)), nullptr) << c.label;
        EXPECT_EQ(fixtures::countInErrorLog(c.logLine), 1) << c.label << "\n" << fixtures::errorLog();
    }
}

TEST_F(SceneCache, aWriteThatFailsAtAnyByteLeavesThePreviousCacheWhole)
{
    std::unique_ptr<AWorldSegment> room = build(fixtures::dataSetLevelFiles().front());
    ASSERT_NE(room, nullptr);
    // What the disk takes does not depend on what the bytes say: the room leaves its
    // ground to be built, so that each of the many writes is small.
    leaveGroundToBeBuilt(*room);
    ASSERT_TRUE(serializeWS(*room));
    const std::string path = sceneCachePath("zone", ".1.2");
    const std::string before = fixtures::readFile(path);
    ASSERT_FALSE(before.empty());
    ASSERT_NE(std::unique_ptr<AWorldSegment>(deserializeWS("zone", ".1.2", "room.lvl")), nullptr);
    std::string next;
    room->m_startPoints.push_back({1.0f, 2.0f, kSpawnKindStart}); // a changed state
    ASSERT_TRUE(serializeWSToBytes(*room, next));

    // The injected disk takes this many bytes of the temporary file, then fails.
    static size_t s_failAt = 0;
    setSceneCacheFileWriter([](const std::string& target, std::string_view bytes) {
        const std::string temporary = target + ".partial";
        fixtures::writeFile(temporary, std::string(bytes.substr(0, std::min(s_failAt, bytes.size()))));
        removeFile(temporary);
        return false;
    });
    // Every byte of the first blocks and the last ones, a spread in between.
    std::vector<size_t> failures;
    for (size_t at = 0; at < next.size(); at += at < 64 || at + 64 > next.size() ? 1 : next.size() / 64)
        failures.push_back(at);
    for (const size_t at : failures) {
        s_failAt = at;
        EXPECT_FALSE(serializeWS(*room));
        ASSERT_EQ(fixtures::readFile(path), before) << "failed at byte " << at;
    }
    setSceneCacheFileWriter(nullptr);
    std::unique_ptr<AWorldSegment> back(deserializeWS("zone", ".1.2", "room.lvl"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_startPoints.size() + 1, room->m_startPoints.size()) << "the old state, whole";
}

TEST_F(SceneCache, aProcessKilledWhileWritingLeavesEveryCacheWholeOrAbsent)
{
    std::unique_ptr<AWorldSegment> room = build(fixtures::dataSetLevelFiles().front());
    ASSERT_NE(room, nullptr);
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                room->m_sceneName = "." + std::to_string(i % 3) + ".0";
                room->m_startPoints.push_back({static_cast<float>(i), 0.0f, kSpawnKindStart});
                serializeWS(*room);
            }
        }
        ::usleep(static_cast<useconds_t>(20000 + round * 7000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        for (int i = 0; i < 3; ++i) {
            const std::string scene = "." + std::to_string(i) + ".0";
            if (!std::filesystem::exists(sceneCachePath("zone", scene)))
                continue;
            std::unique_ptr<AWorldSegment> back(deserializeWS("zone", scene, "room.lvl"));
            EXPECT_NE(back, nullptr) << "round " << round << " scene " << scene;
        }
    }
}

TEST_F(SceneCache, namesThatWouldLeaveTheCacheFolderAreRefused)
{
    for (const char* bad : {"../up", "a/b", "a\\b", "", "tab\there"}) {
        EXPECT_TRUE(sceneCachePath(bad, ".1.2").empty()) << bad;
        EXPECT_TRUE(sceneCachePath("zone", bad).empty()) << bad;
        EXPECT_EQ(std::unique_ptr<AWorldSegment>(deserializeWS(bad, ".1.2", "x.lvl")), nullptr) << bad;
    }
    EXPECT_FALSE(sceneCachePath("zone", ".1.2").empty());
    EXPECT_EQ(std::unique_ptr<AWorldSegment>(deserializeWS("zone", ".9.9", "x.lvl")), nullptr) << "never cached";
}

// A cache file that is no file the game wrote is refused with one line naming it:
// a named pipe at once (never an open that waits for a writer), a file larger than
// any cache before a byte of it is read, bytes of no cache by their first check.
TEST_F(SceneCache, aCacheThatIsNoCacheFileIsRefusedNamingIt)
{
    struct Case {
        const char* scene;
        const char* line; // after "... world scene data. " or the magic check, with the path
    };
    const Case kCases[] = {
        {".3.3", "Failed reading world scene data. "},
        {".4.4", "Failed reading world scene data. "},
        {".5.5", "This is not what I want! "},
    };
    createDirectories(getTempPath() + kSceneCacheFolder);
    for (const Case& c : kCases) {
        const std::string path = sceneCachePath("zone", c.scene);
        std::remove(path.c_str());
        if (std::string(c.scene) == ".3.3") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else if (std::string(c.scene) == ".4.4") {
            fixtures::writeFile(path, "");
            std::filesystem::resize_file(path, kMaxSceneCacheFileBytes + 1); // sparse: takes no disk
        } else {
            fixtures::writeFile(path, "VDVD, but not in a zlib stream");
        }
        fixtures::clearErrorLog();
        auto read = std::async(std::launch::async, [&] {
            return std::unique_ptr<AWorldSegment>(deserializeWS("zone", c.scene, "x.lvl")) == nullptr;
        });
        const bool done = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!done) {
            // The read waits in open() for a writer: this lets it go before failing.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_TRUE(read.get()) << c.scene;
        EXPECT_TRUE(done) << c.scene << ": the read waited on the file";
        EXPECT_EQ(fixtures::countInErrorLog(c.line + path), 1) << c.scene << "\n" << fixtures::errorLog();
        std::remove(path.c_str());
    }
}

TEST_F(SceneCache, purgingAZoneSparesZonesWhoseNamesBeginWithIt)
{
    const std::string folder = getTempPath() + kSceneCacheFolder + "/";
    createDirectories(folder);
    createDirectories("fixtures/world/forest_deep");
    createDirectories("fixtures/world/forest");
    const char* const kFiles[] = {"forest_.1.0.srz", "forest_.start.srz", "forest.gen", "forest.map",
        "forest_deep_.1.0.srz", "forest_deep.gen", "forestry_.1.0.srz", "forest_.1.0.srz.tmp"};
    for (const char* name : kFiles)
        fixtures::writeFile(folder + name, "x");
    purgeSceneCache("forest", "fixtures/world/");
    std::vector<std::string> left;
    listDirectory(folder, left);
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected = {
        "forest_.1.0.srz.tmp", "forest_deep.gen", "forest_deep_.1.0.srz", "forestry_.1.0.srz"};
    EXPECT_EQ(left, expected);
    deleteDirectory(folder);
}
