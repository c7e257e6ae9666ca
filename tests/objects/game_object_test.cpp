// The game-object root class: construction, set-up from a descriptor, the placement
// operations and their invariants, made and set names, the record head (layout,
// round trip, damaged records), the type-relation tables, the object list's update
// pass, the segment's lists with their queues and teardown, and the shared object
// harness on a minimal subclass.
#include "objects/game_object.h"

#include "objects/game_object_desc.h"
#include "objects/game_object_list.h"
#include "objects/support/object_harness.h"
#include "segment/support/segment_ground.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"
#include "support/test_files.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace {

constexpr float kHalf = 2048.0f;

// A segment over (-2048, -2048)..(2048, 2048) whose ground rises to the east:
// 16 columns of 256 units (8 cells of two samples), the height 10 x the column index.
struct Scene {
    AWorldSegment segment{7};
    Scene()
    {
        segment.setRect({-kHalf, -kHalf, kHalf, kHalf});
        segmenttest::fillGround(segment, 8, 8, 512.0f, 2,
            [](float x, float) { return 10.0f * std::floor((x + kHalf) / 256.0f); });
    }
};

// Builds a descriptor whose values all differ from the defaults, so each can be traced into the
// object after set-up. An aabb radius of 40 gives a box 40 to each side of the position. The
// collision radius is 20, mass 3, spring 500, friction 0.5 and kind movable.
AGameObjectDesc makeDesc()
{
    AGameObjectDesc desc;
    desc.m_classId = 1003;
    desc.m_agot = kAgotDynamic;
    desc.m_aabbRadius = 40.0f;
    desc.m_collision.x = 5.0f; // the template's centre is replaced by the position
    desc.m_collision.radius = 20.0f;
    desc.m_collision.height = 60.0f;
    desc.m_collision.mass = 3.0f;
    desc.m_collision.spring = 500.0f;
    desc.m_collision.friction = 0.5f;
    desc.m_collision.kind = kMovable;
    return desc;
}

// Counts its deletions and updates, and can flag another object or append one.
struct Probe : AGameObject {
    // With no counter given, the destructor counts nothing.
    explicit Probe(int* deletions = nullptr) : m_deletions(deletions) {}
    ~Probe() override
    {
        if (m_deletions != nullptr)
            ++*m_deletions;
    }
    // Each call counts one update. It then flags the chosen object as removed before any append,
    // so both effects land within the same pass of the list.
    void update(float) override
    {
        ++m_updates;
        if (m_flagOnUpdate != nullptr)
            m_flagOnUpdate->m_flags |= kObjectFlagRemoved;
        // The pointer is cleared after the append, so a later pass does not append the same object
        // a second time.
        if (m_appendTo != nullptr) {
            m_appendTo->append(m_appended);
            m_appendTo = nullptr;
        }
    }
    int* m_deletions;
    int m_updates = 0;
    AGameObject* m_flagOnUpdate = nullptr;
    AGameObjectList* m_appendTo = nullptr;
    AGameObject* m_appended = nullptr;
};

// Reads a field out of a record by copying its bytes, which works at any alignment. The caller
// must leave sizeof(T) bytes after the offset, because nothing here checks the size.
template <typename T>
T loadAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

} // namespace

// Only the bounding radius starts non-zero, at 1. Every id, flag, pointer and the retain count
// start at zero or null, and the object has no name.
TEST(GameObject, constructionClearsAllButTheBoundingRadius)
{
    AGameObject object;
    EXPECT_FLOAT_EQ(object.m_aabbRadius, 1.0f);
    EXPECT_EQ(object.m_classId, 0);
    EXPECT_EQ(object.m_typeId, 0);
    EXPECT_EQ(object.m_agot, kAgotStatic);
    EXPECT_EQ(object.m_flags, 0u);
    EXPECT_EQ(object.m_node, nullptr);
    EXPECT_EQ(object.m_segment, nullptr);
    EXPECT_EQ(object.getRetainCount(), 0);
    EXPECT_FALSE(object.hasName());
    EXPECT_EQ(object.m_position, glm::vec3(0.0f));
}

// The root class answers with fixed values: a height of 45, a noise margin of 0.3, ambience code 0
// and white for every colour query. It refuses requests and fade finishing.
TEST(GameObject, defaultOperations)
{
    AGameObject object;
    object.m_position.z = 12.5f;
    EXPECT_FLOAT_EQ(object.getZ(), 12.5f);
    EXPECT_TRUE(object.postLoadUpdate(0.5f));
    EXPECT_FALSE(object.request(&object, 130));
    EXPECT_FALSE(object.finishFade());
    EXPECT_FALSE(object.isSpecialMode());
    EXPECT_EQ(object.getAmbienceCode(), 0);
    EXPECT_FLOAT_EQ(object.getHeight(), 45.0f);
    EXPECT_FLOAT_EQ(object.getNoiseMargin(), 0.3f);
    for (const Color color : {object.getColorAtHeight(3.0f), object.getLastColor(), object.getRandomColor(),
             object.getBaseColor()})
        EXPECT_EQ(color, kColorWhite);

    struct Case {
        uint32_t flags;
        bool active;
    };
    // The removed, hidden and dying flags each make the object inactive. The first-pass, plant and
    // not-saved flags, even all together, leave it active.
    const Case cases[] = {{0u, true}, {kObjectFlagRemoved, false}, {kObjectFlagHidden, false},
        {kObjectFlagDying, false}, {kObjectFlagFirstPass | kObjectFlagPlant | kObjectFlagNotSaved, true}};
    for (const Case& c : cases) {
        object.m_flags = c.flags;
        EXPECT_EQ(object.isActive(), c.active) << c.flags;
    }
}

TEST(GameObject, setupTakesTheDescriptorAndStandsOnTheGround)
{
    Scene scene;
    AGameObjectDesc desc = makeDesc();
    AGameObject object;
    // The type id is set before set-up, so the test can show that set-up leaves it as it was.
    object.m_typeId = 1127;
    object.setup(desc, {-2048.0f + 3 * 256.0f + 10.0f, 100.0f}, &scene.segment);
    // x = -2048 + 3 x 256 + 10 = -1270. The column is floor((-1270 + 2048) / 256) = floor(3.04) =
    // 3, so the ground height is 10 x 3 = 30. The descriptor's collision x of 5 is overwritten by
    // -1270.
    EXPECT_EQ(object.m_position, glm::vec3(-1270.0f, 100.0f, 30.0f)); // column 3
    EXPECT_EQ(object.m_body.x, -1270.0f);
    EXPECT_EQ(object.m_body.z, 30.0f);
    EXPECT_EQ(object.m_body.radius, 20.0f);
    EXPECT_EQ(object.m_body.mass, 3.0f);
    EXPECT_EQ(object.m_body.spring, 500.0f);
    EXPECT_EQ(object.m_body.friction, 0.5f);
    EXPECT_EQ(object.m_body.kind, kMovable);
    EXPECT_EQ(object.m_aabbRadius, 40.0f);
    // The box spans the aabb radius around the position: -1270 - 40 = -1310, and 100 + 40 = 140
    // for maxY.
    EXPECT_EQ(object.m_box.minX, -1310.0f);
    EXPECT_EQ(object.m_box.maxY, 140.0f);
    EXPECT_EQ(object.m_classId, 1003);
    EXPECT_EQ(object.m_agot, kAgotDynamic);
    EXPECT_EQ(object.m_segment, &scene.segment);
    EXPECT_EQ(object.m_typeId, 1127) << "the type id is the class's";
    EXPECT_EQ(object.m_flags & kObjectFlagSparse, 0u);
    EXPECT_EQ(object.m_node, nullptr) << "set-up files nothing";

    // Sparse descriptors mark the object; without a segment z is 0.
    desc.m_sparse = true;
    AGameObject loose;
    // With no segment there is no ground to stand on, so z stays 0.
    loose.setup(desc, {1500.0f, 0.0f}, nullptr);
    EXPECT_NE(loose.m_flags & kObjectFlagSparse, 0u);
    EXPECT_EQ(loose.m_position, glm::vec3(1500.0f, 0.0f, 0.0f));
    EXPECT_EQ(loose.m_segment, nullptr);
}

// The object is first stood on column 0 (height 0) and filed in the quad tree. Each case then
// moves it, and the test checks the position, the placement invariants and whether the object was
// refiled.
TEST(GameObject, placementKeepsTheInvariantsAndRefilesWhereItSays)
{
    Scene scene;
    auto* object = new AGameObject();
    object->m_aabbRadius = 30.0f;
    object->m_agot = kAgotStatic;
    object->setSegment(&scene.segment);
    // Column floor((-2000 + 2048) / 256) = 0, so the start height is 0.
    object->setPositionOnGround(-2000.0f, -2000.0f);
    scene.segment.addObject(object);
    AQuadTreeNode* const first = object->m_node;
    ASSERT_NE(first, nullptr);

    struct Case {
        const char* what;
        std::function<void(AGameObject&)> apply;
        glm::vec3 position;
        bool refiled;
    };
    // setZ and setPositionOnGround keep the old node. For example, (1900, 1900) lies in column
    // floor(3948 / 256) = 15, giving height 150. moveTo and setPositionKeepZ refile the object: at
    // x = -1000 the column is floor(1048 / 256) = 4, giving height 40. A point off the ground
    // reads height 0.
    const Case cases[] = {
        {"setZ", [](AGameObject& o) { o.setZ(77.0f); }, {-2000.0f, -2000.0f, 77.0f}, false},
        {"setPositionOnGround", [](AGameObject& o) { o.setPositionOnGround(1900.0f, 1900.0f); },
            {1900.0f, 1900.0f, 150.0f}, false},
        {"moveTo", [](AGameObject& o) { o.moveTo(-1000.0f, 1000.0f); }, {-1000.0f, 1000.0f, 40.0f}, true},
        {"setPositionKeepZ", [](AGameObject& o) { o.setPositionKeepZ(1000.0f, -1000.0f); },
            {1000.0f, -1000.0f, 40.0f}, true},
        {"outside the ground", [](AGameObject& o) { o.moveTo(5000.0f, 0.0f); }, {5000.0f, 0.0f, 0.0f}, true},
    };
    for (const Case& c : cases) {
        AQuadTreeNode* const before = object->m_node;
        c.apply(*object);
        EXPECT_EQ(object->m_position, c.position) << c.what;
        objectharness::expectPlacementInvariants(*object, c.what);
        // A refiled object must sit where the quad tree would file its current box. Every other
        // case must keep the node it had before.
        AQuadTreeNode* const expected = c.refiled ? scene.segment.m_quadTree.findNode(object->m_box) : before;
        EXPECT_EQ(object->m_node, expected) << c.what;
    }
}

TEST(GameObject, collisionRadiusGrowsTheBoxOnlyWhenLarger)
{
    AGameObject object;
    object.m_aabbRadius = 10.0f;
    object.setPosition({100.0f, 200.0f, 0.0f});
    // A radius of 4 is below the aabb radius of 10. Only the body takes it, and the box stays at
    // 100 + 10 = 110.
    object.setCollisionRadius(4.0f);
    EXPECT_EQ(object.m_body.radius, 4.0f);
    EXPECT_EQ(object.m_aabbRadius, 10.0f);
    EXPECT_EQ(object.m_box.maxX, 110.0f);
    // A radius of 25 exceeds 10, so the aabb radius grows to it. The box becomes 100 - 25 = 75 in
    // minX and 200 + 25 = 225 in maxY.
    object.setCollisionRadius(25.0f);
    EXPECT_EQ(object.m_aabbRadius, 25.0f);
    EXPECT_EQ(object.m_box.minX, 75.0f);
    EXPECT_EQ(object.m_box.maxY, 225.0f);
}

TEST(GameObject, madeNamesAreKeptAndSetNamesAreCopies)
{
    AGameObject object;
    object.m_classId = 1003;
    object.setPosition({-2048.7f, 517.2f, 0.0f});
    // The made name joins the class id with the truncated coordinates, here 1003, 2048 and 517. It
    // is made once and kept, so later moves do not rename the object.
    EXPECT_STREQ(object.getName(), "ou_1003_2048_517");
    object.setPosition({5.0f, 6.0f, 0.0f});
    EXPECT_STREQ(object.getName(), "ou_1003_2048_517") << "a made name does not follow the position";

    // Positions that went wild still make a name.
    AGameObject wild;
    wild.m_position = {std::numeric_limits<float>::quiet_NaN(), -1e30f, 0.0f};
    // A NaN coordinate still yields 0, and -1e30 yields 2147483647, so the name is always
    // printable.
    EXPECT_STREQ(wild.getName(), "ou_0_0_2147483647");

    char text[] = "gate_a";
    object.setName(text);
    // Changing the source buffer after the call leaves the stored name unchanged, which shows
    // setName stores its own copy.
    text[0] = 'x';
    EXPECT_STREQ(object.getName(), "gate_a");
    const char* const kept = object.getName();
    // Setting equal text keeps the same stored pointer, not a new copy.
    object.setName("gate_a");
    EXPECT_EQ(object.getName(), kept) << "setting the same text keeps the name as it is";
    object.setName(std::string("gate_b"));
    EXPECT_STREQ(object.getName(), "gate_b");
    // Both an empty string and a null pointer clear the name.
    object.setName("");
    EXPECT_FALSE(object.hasName());
    object.setName("again");
    object.setName(nullptr);
    EXPECT_FALSE(object.hasName());
}

// The record head holds the eight body floats at offsets 0-31, the int 128 at 32, flags at 36, the
// name's string index at 40, the aabb radius at 44, then the 16-bit type id and agot at 48 and 50.
// Bytes from 52 on belong to the class.
TEST(GameObject, recordHeadLayoutAndRoundTrip)
{
    AGameObject object;
    object.m_body = {1.5f, -2.5f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, kTrigger};
    object.m_flags = kObjectFlagPlant | kObjectFlagNotSaved;
    object.m_aabbRadius = 9.0f;
    object.m_typeId = 4098;
    object.m_agot = kAgotDynamic;
    object.setName("trigger_1");

    ASceneStringTable strings;
    // One string is interned first, so the object's name takes the next index, 2.
    strings.getIndex("taken before");
    // Eight spare bytes filled with 0xAB reveal any write past the head.
    std::vector<uint8_t> record(kObjectRecordHeadSize + 8, 0xAB);
    ASSERT_TRUE(object.serializeBody(record));
    ASSERT_TRUE(object.serializeBase(record, strings));
    const float body[8] = {1.5f, -2.5f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(loadAt<float>(record, 4 * i), body[i]) << i;
    EXPECT_EQ(loadAt<int32_t>(record, 32), 128);
    EXPECT_EQ(loadAt<uint32_t>(record, 36), kObjectFlagPlant | kObjectFlagNotSaved);
    EXPECT_EQ(loadAt<uint32_t>(record, 40), 2u) << "the next index of the table";
    EXPECT_EQ(loadAt<float>(record, 44), 9.0f);
    EXPECT_EQ(loadAt<uint16_t>(record, 48), 4098u);
    EXPECT_EQ(loadAt<uint16_t>(record, 50), kAgotDynamic);
    EXPECT_EQ(record[52], 0xAB) << "the class's part is not touched";

    AGameObject restored;
    // The stale name must be replaced by the one the record indexes.
    restored.setName("stale");
    ASSERT_TRUE(restored.deserializeBody(record));
    ASSERT_TRUE(restored.deserializeBase(record, strings));
    EXPECT_STREQ(restored.getName(), "trigger_1");
    // The restored position is the body's centre, (1.5, -2.5, 3). The box is rebuilt from it with
    // the aabb radius of 9.
    EXPECT_EQ(restored.m_position, glm::vec3(1.5f, -2.5f, 3.0f)) << "the position is the body centre";
    EXPECT_EQ(restored.m_box.minX, 1.5f - 9.0f);
    EXPECT_EQ(restored.m_body.kind, kTrigger);
    EXPECT_EQ(restored.m_agot, kAgotDynamic);

    // Name index 0 restores an unnamed object.
    AGameObject unnamed;
    // Writing an unnamed object stores index 0. Reading index 0 back clears the name that
    // `restored` held.
    std::vector<uint8_t> plain(kObjectRecordHeadSize);
    ASSERT_TRUE(unnamed.serializeBase(plain, strings));
    EXPECT_EQ(loadAt<uint32_t>(plain, 40), 0u);
    restored.deserializeBase(plain, strings);
    EXPECT_FALSE(restored.hasName());
}

// Each case overwrites four bytes of a valid head. The read must fail, log exactly one matching
// line, set no name and leave the body finite.
TEST(GameObject, damagedRecordsAreRefused)
{
    ASceneStringTable strings;
    AGameObject source;
    source.m_body.radius = 3.0f;
    std::vector<uint8_t> good(kObjectRecordHeadSize);
    ASSERT_TRUE(source.serializeBody(good));
    ASSERT_TRUE(source.serializeBase(good, strings));

    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        const char* logged;
    };
    // A fresh table holds a single entry, so index 500 lies past its end.
    const uint32_t farIndex = 500;
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // 3e38 is finite, yet it is still refused as a body height.
    const float huge = 3.0e38f;
    auto bytesOf = [](const void* value) {
        const auto* p = static_cast<const uint8_t*>(value);
        return std::vector<uint8_t>(p, p + 4);
    };
    const Case cases[] = {
        {"name index past the table", 40, bytesOf(&farIndex), "names string 500 of a table of 1"},
        {"body x not a number", 0, bytesOf(&notANumber), "collision body that is not a number"},
        {"infinite radius", 12, bytesOf(&infinity), "collision body that is not a number"},
        {"infinite aabb radius", 44, bytesOf(&infinity), "aabb radius that is not a number"},
        {"height beyond any scene", 16, bytesOf(&huge), "collision body that is not a number"},
        {"spring not a number", 24, bytesOf(&notANumber), "collision body that is not a number"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> record = good;
        std::copy(c.bytes.begin(), c.bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(c.offset));
        fixtures::clearErrorLog();
        AGameObject target;
        // The radius is preset to 42, so the test can check that a refused record leaves no
        // non-finite value behind.
        target.m_body.radius = 42.0f;
        // The base is read only when the body read succeeds, so each case produces a single
        // refusal and a single log line.
        const bool ok = target.deserializeBody(record) && target.deserializeBase(record, strings);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(fixtures::countInErrorLog(c.logged), 1) << c.what;
        EXPECT_FALSE(target.hasName()) << c.what;
        EXPECT_TRUE(std::isfinite(target.m_body.x) && std::isfinite(target.m_body.radius)) << c.what;
    }

    // One byte short of the head: all four reads and writes refuse it, and each logs, for 4 log
    // lines in all.
    std::array<uint8_t, kObjectRecordHeadSize - 1> shortRecord{};
    AGameObject target;
    fixtures::clearErrorLog();
    EXPECT_FALSE(target.deserializeBody(shortRecord));
    EXPECT_FALSE(target.deserializeBase(shortRecord, strings));
    EXPECT_FALSE(source.serializeBody(shortRecord));
    EXPECT_FALSE(source.serializeBase(shortRecord, strings));
    EXPECT_EQ(fixtures::countInErrorLog("is too short for its head"), 4);
}

TEST(GameObject, typeRelationTables)
{
    struct Case {
        uint16_t own, other;
        bool reacts, fears;
    };
    // The relations are not symmetric. A bird both reacts to and fears the avatar, while the
    // avatar reacts to no wolf. Neither the wolf, the deer nor the bird reacts to its own kind.
    const Case cases[] = {
        {kTypeIdWolf, kTypeIdAvatar, true, false},
        {kTypeIdWolf, kTypeIdWolfMoon, true, false},
        {kTypeIdWolf, kTypeIdWolf, false, false},
        {kTypeIdSnake, kTypeIdTurtle, true, false},
        {kTypeIdBeeSwarm, kTypeIdSheep, true, false},
        {kTypeIdTurtle, kTypeIdAvatar, true, false},
        {kTypeIdTurtle, kTypeIdSnakeSpit, false, true},
        {kTypeIdBird, kTypeIdDeer, true, false},
        {kTypeIdBird, kTypeIdAvatar, true, true},
        {kTypeIdDeer, kTypeIdAvatar, false, true},
        {kTypeIdDeer, kTypeIdDeer, false, false},
        {kTypeIdSheep, kTypeIdAvatar, false, false},
        {kTypeIdSheep, kTypeIdTurtle, false, true},
        {kTypeIdFish, kTypeIdTurtle, false, true},
        {kTypeIdFish, kTypeIdWolf, false, false},
        {kTypeIdAvatar, kTypeIdWolf, false, false},
        {kTypeIdBird, kTypeIdBird, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reactsToType(c.own, c.other), c.reacts) << c.own << " " << c.other;
        EXPECT_EQ(fearsType(c.own, c.other), c.fears) << c.own << " " << c.other;
        AGameObject object;
        object.m_typeId = c.own;
        // The member fearsType must agree with the free function for the object's own type id.
        EXPECT_EQ(object.fearsType(c.other), c.fears);
    }
}

// The first object flags the second during the pass, so the second is skipped in that same pass.
// The third appends a late object, which is still updated before the pass ends.
TEST(GameObjectList, updatePassSkipsRemovedAndReachesAppended)
{
    AGameObjectList list;
    int deletions = 0;
    auto* first = new Probe(&deletions);
    auto* second = new Probe(&deletions);
    auto* third = new Probe(&deletions);
    auto* late = new Probe(&deletions);
    first->m_flagOnUpdate = second; // flagged by an earlier object in the same pass
    third->m_appendTo = &list;
    third->m_appended = late;
    list.append(first);
    list.append(second);
    list.append(third);
    list.updateAll(0.016f);
    EXPECT_EQ(first->m_updates, 1);
    EXPECT_EQ(second->m_updates, 0);
    EXPECT_EQ(third->m_updates, 1);
    EXPECT_EQ(late->m_updates, 1) << "appended during the pass, updated in it";
    // The flag only marks the object, and the pass does not take it out, so the list still holds
    // 4.
    ASSERT_EQ(list.size(), 4u);

    // A second removal finds nothing and returns false.
    EXPECT_TRUE(list.remove(second));
    EXPECT_FALSE(list.remove(second));
    // Removal keeps the order, so the third object moves up to index 1.
    EXPECT_EQ(list[1], third) << "order kept";
    list.removeAndDelete(first);
    EXPECT_EQ(deletions, 1);
    // removeAndDelete deletes nothing when the object is not listed. The test deletes it itself,
    // bringing deletions to 2, and deleteAll then deletes the last two, giving 4.
    list.removeAndDelete(second); // not listed: left alone
    EXPECT_EQ(deletions, 1);
    delete second;
    list.deleteAll();
    EXPECT_EQ(deletions, 4);
    EXPECT_TRUE(list.empty());
}

// Static and dynamic objects go to separate lists. An entrance agot is refused with a log line, so
// the test must delete that object itself.
TEST(WorldSegmentObjects, listsQueuesAndTeardown)
{
    int deletions = 0;
    {
        Scene scene;
        AWorldSegment& segment = scene.segment;
        auto* rock = new Probe(&deletions);
        auto* wolf = new Probe(&deletions);
        auto* queued = new Probe(&deletions);
        auto* entrance = new Probe(&deletions);
        wolf->m_agot = kAgotDynamic;
        entrance->m_agot = kAgotEntrance;
        for (AGameObject* o : {static_cast<AGameObject*>(rock), static_cast<AGameObject*>(wolf)})
            o->setPositionOnGround(100.0f, 100.0f);
        EXPECT_TRUE(segment.addObject(rock));
        EXPECT_TRUE(segment.addObject(wolf));
        fixtures::clearErrorLog();
        EXPECT_FALSE(segment.addObject(entrance));
        EXPECT_EQ(fixtures::countInErrorLog("AGOT not defined, object ignored."), 1);
        delete entrance;
        EXPECT_EQ(segment.getStaticObjects().size(), 1u);
        EXPECT_EQ(segment.getDynamicObjects().size(), 1u);
        EXPECT_EQ(rock->getRetainCount(), 1);
        EXPECT_NE(rock->m_node, nullptr);

        // Queued: retained and in the segment at once, listed and filed at the next update.
        segment.addDynamicObject(queued, false);
        // A queued null is accepted, and the following update runs as usual.
        segment.addStaticObject(nullptr, false);
        EXPECT_EQ(queued->m_segment, &segment);
        EXPECT_EQ(queued->getRetainCount(), 1);
        EXPECT_EQ(queued->m_node, nullptr);
        // The update files the queued object and also updates it once, making 2 dynamic objects.
        segment.update(0.016f);
        EXPECT_EQ(segment.getDynamicObjects().size(), 2u);
        EXPECT_NE(queued->m_node, nullptr);
        EXPECT_EQ(queued->m_updates, 1);

        // Removal: flagged at once, taken out and deleted at the next update; asking
        // twice, or out of the wrong list, changes nothing.
        segment.m_pusher = wolf;
        segment.m_messageSender = wolf;
        segment.removeDynamicObject(wolf);
        segment.removeDynamicObject(wolf);
        segment.removeDynamicObject(nullptr);
        EXPECT_NE(wolf->m_flags & kObjectFlagRemoved, 0u);
        segment.removeStaticObject(queued); // a dynamic object asked out of the static list
        segment.update(0.016f);
        // Counting the entrance deleted by hand, three objects are gone and the dynamic list is
        // empty.
        EXPECT_EQ(deletions, 3);
        EXPECT_EQ(segment.getDynamicObjects().size(), 0u);
        EXPECT_EQ(segment.m_pusher, nullptr) << "slots do not keep a deleted object";
        EXPECT_EQ(segment.m_messageSender, nullptr);

        // An object held elsewhere outlives its removal.
        rock->retain();
        segment.removeStaticObject(rock);
        segment.update(0.016f);
        EXPECT_EQ(deletions, 3);
        EXPECT_EQ(rock->getRetainCount(), 1);
        EXPECT_EQ(rock->m_node, nullptr);
        // release reports that the last hold is gone, and the test then deletes the rock, making
        // 4.
        EXPECT_TRUE(rock->release());
        delete rock;
        EXPECT_EQ(deletions, 4);

        // Teardown deletes what is listed and what is still queued.
        segment.addStaticObject(new Probe(&deletions), true);
        segment.addStaticObject(new Probe(&deletions), false);
    }
    EXPECT_EQ(deletions, 6);
}

TEST(WorldSegmentObjects, groundGridLookUp)
{
    Scene scene;
    struct Case {
        glm::vec2 p;
        float height;
    };
    // Cells are found by truncating toward zero, so less than a cell below the grid
    // still reads its first row (the sample index is clamped); further out is no
    // ground, and so is the grid's maximum edge.
    const Case cases[] = {
        {{-2048.0f, -2048.0f}, 0.0f}, {{-1792.0f, 0.0f}, 10.0f}, {{2047.0f, 2047.0f}, 150.0f},
        {{2048.0f, 0.0f}, 0.0f}, {{0.0f, -2049.0f}, 80.0f}, {{0.0f, -2561.0f}, 0.0f},
        {{std::numeric_limits<float>::quiet_NaN(), 0.0f}, 0.0f},
    };
    // Worked values: (-1792, 0) is in column 1, height 10, and (2047, 2047) is in column 15,
    // height 150. At y = -2049 the point is 1 unit below the grid and reads row 0, giving 80 in
    // column 8. At y = -2561 it is 513 units below, more than the 512-unit cell, so it reads 0.
    for (const Case& c : cases)
        EXPECT_EQ(scene.segment.getGroundHeight(c.p.x, c.p.y), c.height) << c.p.x << ", " << c.p.y;
}

TEST(GameObjectHarness, rootClassThroughAMinimalSubclass)
{
    // A subclass that calls the base set-up and then overrides the type id to 4097. Its update
    // only adds up time.
    struct Marker : AGameObject {
        void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override
        {
            AGameObject::setup(desc, position, segment);
            m_typeId = 4097;
        }
        void update(float dt) override { m_age += dt; }
        float m_age = 0.0f;
    };
    // The harness runs once for a static and once for a dynamic agot.
    for (const uint16_t agot : {kAgotStatic, kAgotDynamic}) {
        AGameObjectDesc desc = makeDesc();
        desc.m_agot = agot;
        objectharness::runObjectHarnessFor<Marker>(
            [&desc](AWorldSegment& segment, glm::vec2 position, const std::string& name) {
                auto* object = new Marker();
                object->setName(name);
                object->setup(desc, position, &segment);
                return object;
            });
    }
}

namespace {

// Faults the harness must catch: an update that allocates, and a record that does
// not bring the object back.
struct AllocatingObject : AGameObject {
    // Each update allocates 64 ints, which the harness must report as allocation during update.
    void update(float) override { m_scratch.reset(new int[64]); }
    std::unique_ptr<int[]> m_scratch;
};

// Writes the full head but reads back only the body. The name and base fields are lost, so
// rewriting the restored object gives different bytes.
struct ForgetfulObject : AGameObject {
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
    {
        return serializeBody(record) && serializeBase(record, strings);
    }
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable&) { return deserializeBody(record); }
};

// Builds an object without a descriptor. The segment is set before the ground placement, so the
// ground height can be found.
template <typename T>
AGameObject* makeOnTheSpot(AWorldSegment& segment, glm::vec2 position, const std::string& name)
{
    auto* object = new T();
    object->setName(name);
    object->m_aabbRadius = 12.0f;
    object->m_typeId = 300;
    object->setSegment(&segment);
    object->setPositionOnGround(position.x, position.y);
    return object;
}

} // namespace

// Runs the harness with its failures caught; true when one of them says `what`.
template <typename T>
bool harnessFails(const char* what)
{
    // Failures are captured only on this thread, so the harness's expected failures do not fail
    // this test. The reporter's scope closes before the results are scanned.
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        objectharness::runObjectHarnessFor<T>(makeOnTheSpot<T>);
    }
    for (int i = 0; i < results.size(); ++i) {
        if (std::string(results.GetTestPartResult(i).message()).find(what) != std::string::npos)
            return true;
    }
    return false;
}

TEST(GameObjectHarness, catchesAllocatingUpdatesAndLossyRecords)
{
    // ForgetfulObject declares its own serialize and deserialize, while AllocatingObject declares
    // neither.
    static_assert(objectharness::SerializesItself<ForgetfulObject>);
    static_assert(!objectharness::SerializesItself<AllocatingObject>);
    EXPECT_TRUE(harnessFails<AllocatingObject>("allocations in 60 update steps"));
    EXPECT_TRUE(harnessFails<ForgetfulObject>("the restored object writes other bytes"));
    // An empty string matches any message, so false here means the harness reported no failure at
    // all.
    EXPECT_FALSE(harnessFails<AGameObject>("")) << "the root class itself passes";
}
