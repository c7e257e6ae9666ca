// The object toggle and the particle line. The toggle lays its ring out (names,
// places, flags, one reference for the segment and one for itself), flips with
// message 9, finds its ring again after the scene cache (off when most of it is
// hidden) and gives its references back. The particle line fits its box to the two
// points and fades in; neither class is saved beyond its head.
#include "objects/object_toggle.h"
#include "objects/particle_line.h"

#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"
#include "support/object_harness.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Scene creates this folder on construction and deletes it and its contents on destruction, so
// every Scene starts from a fresh folder.
constexpr const char* kDescFolder = "object_toggle_desc/";

// A ring of `count` "block" objects of radius `radius`.
AGameObjectDesc toggleDesc(int32_t radius, int32_t count)
{
    // m_p1 carries the ring's radius and m_p2 its object count. m_graphics names the descriptor
    // each ring object is built from, so "block" must match the file that Scene writes; with a
    // name that has no file, setup builds no ring at all.
    AGameObjectDesc desc;
    desc.m_classId = AObjectToggle::kClassId;
    desc.m_collision.kind = kMeta;
    desc.m_aabbRadius = 240.0f;
    desc.m_graphics = "block";
    desc.m_p1 = radius;
    desc.m_p2 = count;
    return desc;
}

// The ring's descriptor file lives in the scoped descriptor folder. Members initialise in
// declaration order, so harness is built before the segment reference that binds to its member.
struct Scene {
    XKServiceScope<AObjectDescManager> descriptors{kDescFolder};
    objectharness::HarnessSegment harness;
    AWorldSegment& segment = harness.segment;

    Scene()
    {
        // create_directories also succeeds when the folder already exists, and the file is written
        // again on every construction.
        std::filesystem::create_directories(kDescFolder);
        fixtures::writeText(std::string(kDescFolder) + "block.ohh",
            "class=ASlopeBlocker\ntype=static\ncoll_type=kStatic\ncoll_radius=10\ncoll_height=10\naabb_radius=10\n");
    }
    // The destructor body runs before the members are destroyed, so the folder is removed while
    // the descriptor service is still alive.
    ~Scene() { std::filesystem::remove_all(kDescFolder); }

    // The name is set before setup because the ring objects take their names from the toggle's
    // name. A toggle named "ring" yields "ring__0", "ring__1" and so on, as the first test checks.
    AObjectToggle* toggle(const std::string& name, glm::vec2 at, int32_t radius = 200, int32_t count = 4)
    {
        auto* t = new AObjectToggle();
        t->setName(name);
        t->setup(toggleDesc(radius, count), at, &segment);
        // From here the segment holds a reference to the toggle; the returned pointer is only
        // borrowed.
        segment.addStaticObject(t, true);
        return t;
    }
};

} // namespace

TEST(ObjectToggle, laysItsRingOutAndHoldsEveryObject)
{
    Scene scene;
    // The ring has radius 200 and five objects, centred at (100, -50).
    AObjectToggle* t = scene.toggle("ring", {100.0f, -50.0f}, 200, 5);
    EXPECT_EQ(t->m_typeId, 4201);
    EXPECT_NE(t->m_flags & kObjectFlagKeepWhenFaded, 0u);
    EXPECT_TRUE(t->isOn());
    ASSERT_EQ(t->getObjects().size(), 5u);
    float firstAngle = 0.0f;
    for (size_t i = 0; i < 5; ++i) {
        AGameObject* object = t->getObjects()[i];
        EXPECT_STREQ(object->getName(), ("ring__" + std::to_string(i)).c_str());
        const glm::vec2 d = glm::vec2(object->m_position) - glm::vec2(100.0f, -50.0f);
        // The distances alternate by index: even objects sit 190 from the centre, odd ones 200. So
        // i = 0 and i = 2 give 190, and i = 1 gives 200.
        EXPECT_NEAR(glm::length(d), i % 2 == 0 ? 190.0f : 200.0f, 1e-2f) << i;
        const float angle = std::atan2(d.y, d.x);
        if (i == 0)
            firstAngle = angle;
        // Object i should sit i x 2pi/5 past the first object's angle. std::remainder wraps the
        // leftover into [-pi, pi], so a jump of atan2 across +-pi still reads as 0. For example,
        // at i = 3 the expected offset is 3.770 rad.
        const float step = std::remainder(angle - firstAngle - 6.2831855f * static_cast<float>(i) / 5.0f, 6.2831855f);
        EXPECT_NEAR(step, 0.0f, 1e-3f) << "evenly spaced: " << i;
        EXPECT_NE(object->m_flags & kObjectFlagKeepWhenFaded, 0u);
        // Each ring object holds two references: the segment's and the toggle's.
        EXPECT_EQ(object->getRetainCount(), 2) << "the segment's and the toggle's";
    }
    // One segment update later the static list holds six entries: the five ring objects and the
    // toggle.
    scene.segment.update(1.0f / 60.0f);
    EXPECT_EQ(scene.segment.getStaticObjects().size(), 6u) << "the ring joined the static list";

    // A message other than kMessageToggle leaves the state alone, and each kMessageToggle flips
    // it.
    t->onMessage(3);
    EXPECT_TRUE(t->isOn());
    t->onMessage(kMessageToggle);
    EXPECT_FALSE(t->isOn());
    t->onMessage(kMessageToggle);
    EXPECT_TRUE(t->isOn());

    // Leaving the segment gives the toggle's references back.
    AGameObject* first = t->getObjects()[0];
    // Removing the toggle and running one update brings the first object's count from 2 to 1. The
    // reference left is the segment's.
    scene.segment.removeStaticObject(t);
    scene.segment.update(1.0f / 60.0f);
    EXPECT_EQ(first->getRetainCount(), 1);

    // Without the ring's descriptor there is no ring, and the toggle still works.
    AObjectToggle bare;
    // bare lives on the stack and is never added to the segment. Its descriptor names "nothing",
    // which has no file in the folder.
    AGameObjectDesc none = toggleDesc(100, 3);
    none.m_graphics = "nothing";
    bare.setup(none, {0.0f, 0.0f}, &scene.segment);
    EXPECT_TRUE(bare.getObjects().empty());
    bare.onMessage(kMessageToggle);
    EXPECT_FALSE(bare.isOn());
}

TEST(ObjectToggle, findsItsRingAfterTheSceneCacheAndStartsOffWhenMostIsHidden)
{
    struct Case {
        int hidden;
        bool on;
    };
    // With a ring of four, the restored toggle is on with up to two objects hidden and off with
    // three or four. So more than half hidden means off.
    const Case kCases[] = {{0, true}, {2, true}, {3, false}, {4, false}};
    for (const Case& c : kCases) {
        Scene scene;
        AObjectToggle* t = scene.toggle("ring", {0.0f, 0.0f});
        ASceneStringTable strings;
        // The record starts all zero and is exactly kRecordSize bytes long.
        std::vector<uint8_t> record(AObjectToggle::kRecordSize, 0);
        ASSERT_TRUE(t->serialize(record, strings));
        // serialize joins the ring's names with ':' into one string-table entry, and the entry's
        // index sits at offset 52 of the record.
        EXPECT_EQ(*strings.getString(record[52]), "ring__0:ring__1:ring__2:ring__3");
        // The objects are hidden after the record is written. So the restored on/off state comes
        // from the live objects' flags, not from the record.
        for (int i = 0; i < c.hidden; ++i)
            t->getObjects()[static_cast<size_t>(i)]->m_flags |= kObjectFlagHidden;

        // The segment is set before deserialize so the restored toggle can look up its ring there.
        auto* restored = new AObjectToggle();
        restored->setSegment(&scene.segment);
        ASSERT_TRUE(restored->deserialize(record, strings));
        // The post-load pass finds the ring by name, so the update that lists the objects must
        // come first.
        scene.segment.update(1.0f / 60.0f); // the ring is listed (and named) from now on
        scene.segment.runPostLoadUpdate();
        ASSERT_EQ(restored->getObjects().size(), 4u) << c.hidden;
        // The restored toggle holds the same objects as the original, not copies.
        EXPECT_EQ(restored->getObjects(), t->getObjects());
        EXPECT_EQ(restored->isOn(), c.on) << c.hidden;
        // Three references: the segment's, the original toggle's and the restored one's. Deleting
        // the restored toggle gives its reference back, leaving 2.
        EXPECT_EQ(t->getObjects()[0]->getRetainCount(), 3);
        delete restored;
        EXPECT_EQ(t->getObjects()[0]->getRetainCount(), 2);
    }
}

TEST(ObjectToggle, keepsWhatItFindsOfARingWithMissingNames)
{
    Scene scene;
    ASceneStringTable strings;
    std::vector<uint8_t> record(AObjectToggle::kRecordSize, 0);
    AObjectToggle* t = scene.toggle("ring", {0.0f, 0.0f}, 150, 2);
    ASSERT_TRUE(t->serialize(record, strings));
    // The record's name entry is replaced by one that lists ring__1, then a name no object has,
    // then ring__0. The index goes in as four bytes at offset 52.
    const uint32_t partial = strings.getIndex("ring__1:gone:ring__0");
    std::memcpy(record.data() + 52, &partial, sizeof(partial));
    auto* restored = new AObjectToggle();
    restored->setSegment(&scene.segment);
    ASSERT_TRUE(restored->deserialize(record, strings));
    scene.segment.update(1.0f / 60.0f);
    scene.segment.runPostLoadUpdate();
    // The unknown name is dropped and the other two keep their order in the list. So the first
    // object found is ring__1.
    ASSERT_EQ(restored->getObjects().size(), 2u);
    EXPECT_EQ(restored->getObjects()[0], t->getObjects()[1]);
    delete restored;
}

TEST(ParticleLine, spansItsTwoPointsAndFadesIn)
{
    objectharness::HarnessSegment scene;
    AGameObjectDesc desc;
    desc.m_classId = AParticleLine::kClassId;
    desc.m_agot = kAgotDynamic;
    desc.m_collision.kind = kMeta;
    desc.m_aabbRadius = 150.0f;
    desc.m_graphics = "data/particles/none/";
    desc.m_p1 = 1;
    desc.m_p2 = 3;
    auto* line = new AParticleLine();
    line->setup(desc, {0.0f, 0.0f}, &scene.segment);
    EXPECT_EQ(line->m_typeId, 2048);
    // The line is flagged kObjectFlagNotSaved on setup.
    EXPECT_NE(line->m_flags & kObjectFlagNotSaved, 0u);
    // Before setLineWithColor the colour is magenta.
    EXPECT_EQ(line->getColor(), kColorMagenta);
    scene.segment.addDynamicObject(line, true);

    // The box spans the two points widened by the 150 aabb radius: minX = -100 - 150 = -250, maxX
    // = 300 + 150 = 450, minY = -20 - 150 = -170, maxY = 50 + 150 = 200.
    line->setLineWithColor({-100.0f, 50.0f}, {300.0f, -20.0f}, 10.0f, 30.0f, 60.0f, kColorRed);
    EXPECT_EQ(line->m_position.z, 70.0f);
    EXPECT_EQ(line->m_body.z, 70.0f);
    EXPECT_EQ(line->m_box.minX, -250.0f);
    EXPECT_EQ(line->m_box.minY, -170.0f);
    EXPECT_EQ(line->m_box.maxX, 450.0f);
    EXPECT_EQ(line->m_box.maxY, 200.0f);
    EXPECT_EQ(line->getColor(), kColorRed);
    // After the box changes, the line is placed in the segment's tree again, so its node is set.
    EXPECT_NE(line->m_node, nullptr) << "filed again";

    constexpr float kDt = 0.25f;
    // The fade rises 0.3 for each 0.25 s step, which is 1.2 a second, and stops at 1. So the steps
    // give 0.3, 0.6, 0.9 and then 1.0 twice.
    const float expected[] = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
    for (float fade : expected) {
        scene.segment.update(kDt);
        EXPECT_NEAR(line->getFade(), fade, 1e-5f);
    }
}

TEST(LogicObjects, toggleAndLinePassTheObjectHarness)
{
    // The toggle factory below needs the ring descriptor that Scene writes, so Scene must stay
    // alive for both runs.
    Scene scene; // the ring's descriptor
    // The harness calls the factory with its segment, a position and a name, and gets back the
    // object as an AGameObject.
    objectharness::runObjectHarnessFor<AObjectToggle>([](AWorldSegment& segment, glm::vec2 at, const std::string& name) {
        auto* t = new AObjectToggle();
        t->setName(name);
        t->setup(toggleDesc(120, 3), at, &segment);
        return static_cast<AGameObject*>(t);
    });
    objectharness::runObjectHarnessFor<AParticleLine>([](AWorldSegment& segment, glm::vec2 at, const std::string& name) {
        AGameObjectDesc desc;
        desc.m_classId = AParticleLine::kClassId;
        desc.m_agot = kAgotDynamic;
        desc.m_aabbRadius = 150.0f;
        auto* line = new AParticleLine();
        line->setName(name);
        line->setup(desc, at, &segment);
        return static_cast<AGameObject*>(line);
    });
}
