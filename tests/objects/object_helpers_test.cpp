// Shared object helpers: segment distances by case, the nearest parameter of a
// curve piece, the named-path walker forwards and back (with and without a loop),
// the total time of an animation's frames, palette picks by row and by draw,
// repeated pool picks, and the scenery look record written and read back through
// the resource manager (with names that are damaged or lead out of the data folder).
#include "objects/object_helpers.h"

#include "core/color_grid.h"
#include "objects/game_object.h"
#include "render/animation_base.h"
#include "render/color_table.h"
#include "render/resource_mgr.h"
#include "render/static_group.h"
#include "segment/named_path.h"
#include "streaming/scene_string_table.h"
#include "support/image_folder_fixtures.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr float kEps = 1e-4f;

template <typename T>
T loadAt(const uint8_t* bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

} // namespace

TEST(ObjectHelpers, distanceToSegmentByCase)
{
    struct Case {
        const char* what;
        glm::vec2 a, b, p;
        float distance;
    };
    const Case cases[] = {
        {"beside the middle", {0, 0}, {10, 0}, {5, 3}, 3.0f},
        {"before a", {0, 0}, {10, 0}, {-3, 4}, 5.0f},
        {"past b", {0, 0}, {10, 0}, {13, -4}, 5.0f},
        {"on the segment", {2, 2}, {8, 8}, {4, 4}, 0.0f},
        {"a equals b", {1, 1}, {1, 1}, {4, 5}, 5.0f},
        {"diagonal", {0, 0}, {4, 4}, {4, 0}, std::sqrt(8.0f)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(distanceToSegment(c.a, c.b, c.p), c.distance, kEps) << c.what;
        EXPECT_NEAR(distanceSqToSegment(c.a, c.b, c.p), c.distance * c.distance, 1e-3f) << c.what;
    }
}

TEST(ObjectHelpers, cubicCurveNearestParameter)
{
    // A straight piece from (0, 0) to (120, 0): x = 120 t.
    ACubicCurve line;
    line.c = {120.0f, 0.0f};
    EXPECT_EQ(line.pointAt(0.5f), glm::vec2(60.0f, 0.0f));
    struct Case {
        glm::vec2 p;
        float t;
    };
    const Case cases[] = {
        {{-50.0f, 10.0f}, 0.0f},            // nearest the start
        {{500.0f, 0.0f}, 1.0f},             // beyond the end: the end point wins
        {{31.0f, 5.0f}, 3.0f / 12.0f},      // x 30 is sample 3
        {{116.0f, 0.0f}, 1.0f},             // nearer the end than sample 11 (x 110)
        {{108.0f, 0.0f}, 11.0f / 12.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(line.findNearestParam(c.p), c.t) << c.p.x;

    // Equal distances: the earliest sample is kept, and the end only when strictly nearer.
    ACubicCurve closed; // a loop that ends where it starts
    closed.a = {0.0f, 0.0f};
    closed.b = {-4.0f, 0.0f};
    closed.c = {4.0f, 0.0f};
    closed.d = {1.0f, 1.0f};
    EXPECT_FLOAT_EQ(closed.findNearestParam({1.0f, 1.0f}), 0.0f);
}

TEST(ObjectHelpers, pathCursorWalksForwardAndBack)
{
    ANamedPathGroup group;
    group.paths.resize(3);
    group.paths[0].points = {{0, 0}, {1, 0}, {2, 0}};
    group.paths[1].points = {{3, 0}, {4, 0}};
    group.paths[2].points = {{5, 0}, {6, 0}, {7, 0}, {8, 0}};
    group.loopStart = 1;

    AWorldPathCursor cursor;
    cursor.m_path = &group;
    cursor.nextSegment();
    EXPECT_EQ(cursor.m_segmentIndex, 1u);
    EXPECT_EQ(cursor.m_pointIndex, 0);
    cursor.nextSegment();
    EXPECT_EQ(cursor.m_segmentIndex, 2u);
    // The last path of a group that does not loop: finished on its last point.
    cursor.nextSegment();
    EXPECT_TRUE(cursor.m_finished);
    EXPECT_EQ(cursor.m_segmentIndex, 2u);
    EXPECT_EQ(cursor.m_pointIndex, 3);

    // Back: point by point, then to the previous path's last point while above the
    // loop start, then (not looping) to path 0 and stop.
    cursor.m_finished = false;
    cursor.m_pointIndex = 1;
    cursor.stepBack();
    EXPECT_EQ(cursor.m_pointIndex, 0);
    cursor.stepBack();
    EXPECT_EQ(cursor.m_segmentIndex, 1u);
    EXPECT_EQ(cursor.m_pointIndex, 1);
    cursor.m_pointIndex = 0;
    cursor.stepBack();
    EXPECT_EQ(cursor.m_segmentIndex, 0u);
    EXPECT_EQ(cursor.m_pointIndex, 0);

    // A looping group goes on at its loop start, and back from there to its last path.
    group.loops = true;
    cursor.m_segmentIndex = 2;
    cursor.nextSegment();
    EXPECT_FALSE(cursor.m_finished);
    EXPECT_EQ(cursor.m_segmentIndex, 1u);
    EXPECT_EQ(cursor.m_pointIndex, 0);
    cursor.stepBack();
    EXPECT_EQ(cursor.m_segmentIndex, 2u);
    EXPECT_EQ(cursor.m_pointIndex, 3);

    // A loop start beyond the paths (bad data) stays inside the group; no group at
    // all finishes the walk.
    group.loopStart = 40;
    cursor.m_segmentIndex = 2;
    cursor.nextSegment();
    EXPECT_EQ(cursor.m_segmentIndex, 2u);
    AWorldPathCursor lost;
    lost.nextSegment();
    lost.stepBack();
    EXPECT_TRUE(lost.m_finished);
}

TEST(ObjectHelpers, sumFloatRunUsesTheTimesThatExist)
{
    struct Animation : XKAnimationBase {
        explicit Animation(int32_t frames) { setFrameCount(frames); }
    };
    Animation common(4);
    common.setFrameTime(0.25f);
    EXPECT_FLOAT_EQ(sumFloatRun(common), 1.0f);
    Animation own(4);
    own.setFrameTime(0.5f);
    own.setFrameTimes({0.1f, 0.2f}); // frames 2 and 3 fall back to the common time
    EXPECT_FLOAT_EQ(sumFloatRun(own), 1.3f);
    EXPECT_FLOAT_EQ(sumFloatRun(Animation(0)), 0.0f);
}

TEST(ObjectHelpers, paletteColorsByRowAndByDraw)
{
    // A 10 x 6 scheme whose pixel (x, y) holds 100 y + x.
    std::array<uint32_t, 60> pixels{};
    for (uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 100 * (i / 10) + i % 10;
    const XKColorGrid scheme(pixels.data(), 10, 6, 10);
    const XKColorTable table(3, 2, 4, 3); // column 3, rows 2..4

    EXPECT_EQ(*getPaletteColor(table, 1, &scheme), 303u);
    EXPECT_EQ(getPaletteColor(table, 1, nullptr), nullptr);
    EXPECT_EQ(getPaletteColor(table, 4, &scheme), nullptr); // row 6 lies below the image
    EXPECT_EQ(getPaletteColor(XKColorTable(12, 0, 1, 1), 0, &scheme), nullptr);

    XKRandom random(3);
    XKRandom expected(3);
    for (int i = 0; i < 20; ++i) {
        const uint32_t row = expected.nextUInt32() % 3;
        EXPECT_EQ(*getRandomPaletteColor(table, random, &scheme), 100 * (row + 2) + 3);
    }
    // Without a scheme nothing is drawn.
    EXPECT_EQ(getRandomPaletteColor(table, random, nullptr), nullptr);
    EXPECT_EQ(random.nextUInt32(), expected.nextUInt32());
}

TEST(ObjectHelpers, poolPicksRepeatAndDrawOneWordEach)
{
    const std::vector<int> entries = {10, 20, 30};
    std::vector<const int*> picked = {nullptr};
    XKRandom random(8);
    XKRandom expected(8);
    pickRandomPoolEntries(entries, 50, picked, random);
    ASSERT_EQ(picked.size(), 51u); // appended
    for (size_t i = 1; i < picked.size(); ++i)
        EXPECT_EQ(picked[i], &entries[expected.nextUInt32() % 3]);

    const std::vector<int> none;
    pickRandomPoolEntries(none, 5, picked, random);
    EXPECT_EQ(picked.size(), 51u);
    EXPECT_EQ(random.nextUInt32(), expected.nextUInt32());
}

class LookRecordTest : public testing::Test {
protected:
    void SetUp() override
    {
        fixtures::defineEngineLayers(m_resources);
        fixtures::clearErrorLog();
    }
    void TearDown() override
    {
        for (ASceneryLook* look : {&m_written, &m_read}) {
            m_resources.releaseStaticGroup(look->staticGroup);
            m_resources.releaseColorTable(look->colorTable);
        }
    }

    XKResourceMgr m_resources;
    ASceneStringTable m_strings;
    ASceneryLook m_written;
    ASceneryLook m_read;
};

TEST_F(LookRecordTest, roundTripsThroughTheStringTable)
{
    m_written.staticGroup = m_resources.getStaticGroup("data/static/rocks/01");
    ASSERT_NE(m_written.staticGroup, nullptr);
    m_written.colorTable = m_resources.getColorTable("data/colors/avatar.clr");
    m_written.paletteRow = 1;

    uint8_t record[kLookRecordSize];
    ASSERT_TRUE(serializeLook(m_written, record, m_strings, m_resources));
    EXPECT_EQ(*m_strings.getString(loadAt<uint32_t>(record, 0)), "data/static/rocks/01");
    EXPECT_EQ(*m_strings.getString(loadAt<uint16_t>(record, 4)), "data/colors/avatar.clr");
    EXPECT_EQ(loadAt<uint16_t>(record, 6), 1u);

    std::vector<uint32_t> pixels(64 * 4, 0u);
    const XKColorGrid scheme(pixels.data(), 64, 4, 64);
    ASSERT_TRUE(deserializeLook(m_read, record, m_strings, &scheme, m_resources));
    ASSERT_NE(m_read.staticGroup, nullptr);
    EXPECT_NE(m_read.staticGroup, m_written.staticGroup); // an instance of its own
    EXPECT_EQ(m_read.staticGroup->getTemplate(), m_written.staticGroup->getTemplate());
    EXPECT_EQ(m_read.colorTable, m_written.colorTable);
    EXPECT_EQ(m_read.paletteRow, 1u);
    EXPECT_EQ(m_read.palette, pixels.data() + 1 * 64 + 44); // table column 44, first row 0

    // Reading again gives back what the look held; without a scheme no palette.
    ASSERT_TRUE(deserializeLook(m_read, record, m_strings, nullptr, m_resources));
    EXPECT_EQ(m_read.palette, nullptr);

    // An empty look writes the empty names and reads back as nothing.
    uint8_t empty[kLookRecordSize];
    ASSERT_TRUE(serializeLook(ASceneryLook{}, empty, m_strings, m_resources));
    ASceneryLook nothing;
    ASSERT_TRUE(deserializeLook(nothing, empty, m_strings, &scheme, m_resources));
    EXPECT_EQ(nothing.staticGroup, nullptr);
    EXPECT_EQ(nothing.colorTable, nullptr);
}

TEST_F(LookRecordTest, refusesDamagedRecords)
{
    const uint32_t outside = m_strings.getIndex("../../etc/passwd");
    struct Case {
        const char* what;
        uint32_t groupIndex;
        uint16_t tableIndex;
        const char* logged;
    };
    const Case cases[] = {
        {"group index past the table", 9999, 0, "Look record names a static group as string 9999"},
        {"table index past the table", 0, 77, "Look record names a colour table as string 77"},
        {"name outside the data folder", outside, 0, "outside the data folder: ../../etc/passwd"},
    };
    for (const Case& c : cases) {
        uint8_t record[kLookRecordSize] = {};
        std::memcpy(record, &c.groupIndex, 4);
        std::memcpy(record + 4, &c.tableIndex, 2);
        fixtures::clearErrorLog();
        EXPECT_FALSE(deserializeLook(m_read, record, m_strings, nullptr, m_resources)) << c.what;
        EXPECT_EQ(fixtures::countInErrorLog(c.logged), 1) << c.what;
        EXPECT_EQ(m_read.staticGroup, nullptr) << c.what;
    }
    uint8_t shortRecord[kLookRecordSize - 1] = {};
    EXPECT_FALSE(deserializeLook(m_read, shortRecord, m_strings, nullptr, m_resources));
    EXPECT_FALSE(serializeLook(m_written, std::span<uint8_t>(shortRecord), m_strings, m_resources));
}

TEST_F(LookRecordTest, plantRecordLaysOutHeadLookValuesAndFlag)
{
    AGameObject plant;
    plant.m_body.radius = 12.0f;
    plant.m_flags = kObjectFlagPlant;
    plant.m_typeId = 103;
    plant.setName("bush_7");
    m_written.colorTable = m_resources.getColorTable("data/colors/avatar.clr");
    m_written.paletteRow = 3;
    const uint32_t values[3] = {11, 22, 33};
    uint8_t record[kPlantRecordSize];
    ASSERT_TRUE(serializePlantRecord(plant, m_written, values, true, record, m_strings, m_resources));
    EXPECT_FLOAT_EQ(loadAt<float>(record, 12), 12.0f);
    EXPECT_EQ(loadAt<uint32_t>(record, 36), kObjectFlagPlant);
    EXPECT_EQ(*m_strings.getString(loadAt<uint32_t>(record, 40)), "bush_7");
    EXPECT_EQ(loadAt<uint16_t>(record, 48), 103u);
    EXPECT_EQ(loadAt<uint16_t>(record, 58), 3u);
    EXPECT_EQ(loadAt<uint32_t>(record, 60), 11u);
    EXPECT_EQ(loadAt<uint32_t>(record, 68), 33u);
    EXPECT_EQ(loadAt<uint32_t>(record, 72), 1u);
    uint8_t tooShort[kPlantRecordSize - 4];
    EXPECT_FALSE(serializePlantRecord(plant, m_written, values, false, tooShort, m_strings, m_resources));
}
