// Blockers: a cell blocker fits its ground cell and leaves on message 1 (but only
// hides while its segment is torn down), its record keeps the cell's box; slope
// blockers, slope bottoms and object blockers set their flags and type ids, wait in
// the post-load list and, once the scene is built, clear exactly the scenery their
// rules name. Every class passes the object harness.
#include "objects/cell_blocker.h"
#include "objects/object_blocker.h"
#include "objects/slope_blocker.h"
#include "objects/slope_bottom.h"

#include "objects/game_object_desc.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"
#include "support/logic_scene.h"
#include "support/object_harness.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using logictest::Thing;

// An invisible solid body of the class.
AGameObjectDesc blockerDesc(int32_t classId, float radius)
{
    // Every blocker here is set up from this descriptor: it goes on the static list and has a
    // static body of the given radius and a fixed height of 200, with the culling radius equal to
    // the body radius. The class id comes from the caller, which passes the blocker type's own
    // kClassId.
    AGameObjectDesc desc;
    desc.m_classId = classId;
    desc.m_agot = kAgotStatic;
    desc.m_collision.kind = kStatic;
    desc.m_collision.radius = radius;
    desc.m_collision.height = 200.0f;
    desc.m_aabbRadius = radius;
    return desc;
}

// The blocker is created with new and has no owner yet. Each caller here either hands it to the
// segment with addStaticObject or addDynamicObject, deletes it itself, or returns it to the
// harness.
template <typename T>
T* makeBlocker(AWorldSegment& segment, glm::vec2 at, float radius)
{
    auto* blocker = new T();
    blocker->setup(blockerDesc(T::kClassId, radius), at, &segment);
    return blocker;
}

// Does a linear search of the segment's run-once post-load list for this exact pointer. True means
// the object is still waiting for its post-load pass.
bool waitsForPostLoad(const AWorldSegment& segment, const AGameObject* object)
{
    return std::find(segment.m_runOncePostLoad.begin(), segment.m_runOncePostLoad.end(), object) !=
        segment.m_runOncePostLoad.end();
}

} // namespace

// [SECTION] Cell blocker

TEST(CellBlocker, fillsItsCellWithATallBody)
{
    AWorldSegment segment{3};
    ACellBlocker blocker;
    // The radius of 10 is only a starting value; placeInCell below replaces the body and culling
    // radii with sizes taken from the cell box.
    blocker.setup(blockerDesc(ACellBlocker::kClassId, 10.0f), {0.0f, 0.0f}, &segment);
    EXPECT_EQ(blocker.m_typeId, kTypeIdBlocker);
    AVoronoiCell cell;
    cell.m_centre = {300.0f, -100.0f};
    // The box is 500 - 100 = 400 wide and 50 - (-250) = 300 deep. The expectations read the
    // culling radius as 400 / 2 = 200, the body radius as 300 / 2 = 150, and the body height as a
    // fixed 1000.
    cell.m_box = {100.0f, -250.0f, 500.0f, 50.0f}; // 400 x 300
    blocker.placeInCell(&cell);
    // The position and the body centre follow the cell centre, and z is 0.
    EXPECT_EQ(blocker.m_position, glm::vec3(300.0f, -100.0f, 0.0f));
    EXPECT_EQ(blocker.m_aabbRadius, 200.0f);
    EXPECT_EQ(blocker.m_body.radius, 150.0f);
    EXPECT_EQ(blocker.m_body.height, 1000.0f);
    EXPECT_EQ(blocker.m_body.x, 300.0f);
    EXPECT_EQ(blocker.m_body.y, -100.0f);
    EXPECT_EQ(blocker.m_body.z, 0.0f);
    EXPECT_EQ(blocker.m_box.minX, 100.0f);
    EXPECT_EQ(blocker.m_box.maxY, 50.0f);
    // A null cell is accepted and leaves every value from the last placement in place.
    blocker.placeInCell(nullptr);
    EXPECT_EQ(blocker.m_aabbRadius, 200.0f) << "no cell changes nothing";
}

TEST(CellBlocker, messageOneHidesItAndTakesItOutUnlessTheSceneIsTornDown)
{
    // hidden and removed are the expected states of the two flags after the message. A removed
    // blocker should also be gone from both segment lists after one update.
    struct Case {
        const char* label;
        int32_t message;
        uint16_t agot;
        bool tearingDown;
        bool hidden;
        bool removed;
    };
    // Only a static or dynamic blocker, hit by the hide-and-leave message while its segment is not
    // torn down, is taken out. The entrance-list case is still added through addStaticObject, but
    // it is only hidden. Any other message changes neither flag.
    const Case kCases[] = {
        {"static", kMessageHideAndLeave, kAgotStatic, false, true, true},
        {"dynamic", kMessageHideAndLeave, kAgotDynamic, false, true, true},
        {"torn down", kMessageHideAndLeave, kAgotStatic, true, true, false},
        {"other AGOT", kMessageHideAndLeave, kAgotEntrance, false, true, false},
        {"other message", 3, kAgotStatic, false, false, false},
    };
    for (const Case& c : kCases) {
        AWorldSegment segment{4};
        segment.setRect({-1024.0f, -1024.0f, 1024.0f, 1024.0f});
        // Added below to the segment, which then owns the blocker; it is never deleted here.
        ACellBlocker* blocker = makeBlocker<ACellBlocker>(segment, {0.0f, 0.0f}, 50.0f);
        blocker->m_agot = c.agot;
        if (c.agot == kAgotDynamic)
            segment.addDynamicObject(blocker, true);
        else
            segment.addStaticObject(blocker, true);
        // The teardown state is set only around onMessage and cleared again before the update, so
        // the frame that follows runs as a normal frame in every case.
        segment.m_tearingDown = c.tearingDown;
        blocker->onMessage(c.message);
        segment.m_tearingDown = false;
        EXPECT_EQ((blocker->m_flags & kObjectFlagHidden) != 0, c.hidden) << c.label;
        EXPECT_EQ((blocker->m_flags & kObjectFlagRemoved) != 0, c.removed) << c.label;
        // One frame lets the segment act on the removed flag; the list count afterwards is 0 for
        // removed blockers and 1 for the rest.
        segment.update(1.0f / 60.0f);
        const size_t listed = segment.getStaticObjects().size() + segment.getDynamicObjects().size();
        EXPECT_EQ(listed, c.removed ? 0u : 1u) << c.label;
    }
}

TEST(CellBlocker, recordKeepsTheCellBox)
{
    AWorldSegment segment{3};
    ACellBlocker blocker;
    blocker.setup(blockerDesc(ACellBlocker::kClassId, 10.0f), {0.0f, 0.0f}, &segment);
    AVoronoiCell cell;
    cell.m_centre = {10.0f, 20.0f};
    // A 400 x 300 box again, so the body radius of 150 checked on the restored copy must be
    // rebuilt from the stored box.
    cell.m_box = {-190.0f, -130.0f, 210.0f, 170.0f};
    blocker.placeInCell(&cell);
    ASceneStringTable strings;
    // The buffer has exactly the record size the class declares and is zeroed, so serialize fills
    // a fresh record.
    std::vector<uint8_t> record(ACellBlocker::kRecordSize, 0);
    ASSERT_TRUE(blocker.serialize(record, strings));
    ACellBlocker restored;
    ASSERT_TRUE(restored.deserialize(record, strings));
    EXPECT_EQ(restored.m_box.minX, -190.0f);
    EXPECT_EQ(restored.m_box.minY, -130.0f);
    EXPECT_EQ(restored.m_box.maxX, 210.0f);
    EXPECT_EQ(restored.m_box.maxY, 170.0f);
    EXPECT_EQ(restored.m_body.radius, 150.0f);

    // An inverted box and a short record are refused.
    std::vector<uint8_t> inverted = record;
    const float big = 1.0e6f;
    // Writes a large float into the record's bytes at offset 52, which the comment above calls the
    // inverted box.
    std::memcpy(inverted.data() + 52, &big, sizeof(big));
    // The log is cleared here so the count below sees only the two refusals that follow.
    fixtures::clearErrorLog();
    ACellBlocker target;
    EXPECT_FALSE(target.deserialize(inverted, strings));
    // Offers only the first 60 bytes of the good record, a truncated record that must be refused
    // on its length alone.
    EXPECT_FALSE(target.deserialize(std::span<const uint8_t>(record).first(60), strings));
    EXPECT_EQ(fixtures::countInErrorLog("record skipped"), 2);
}

// [SECTION] Clearing blockers

TEST(SlopeBlockers, setUpFlagsTypeIdsAndThePostLoadList)
{
    // make is a plain function pointer; the captureless lambdas in the table convert to it.
    struct Case {
        const char* label;
        AGameObject* (*make)(AWorldSegment&);
        uint16_t typeId;
        uint32_t flags;
    };
    // The flags are compared for exact equality, so setup may set no bits beyond these. The slope
    // bottom adds the protected flags to the landing-blocker flag.
    const Case kCases[] = {
        {"slope blocker", [](AWorldSegment& s) -> AGameObject* { return makeBlocker<ASlopeBlocker>(s, {}, 30.0f); },
            kTypeIdSlopeBlocker, kObjectFlagLandingBlocker},
        {"slope bottom", [](AWorldSegment& s) -> AGameObject* { return makeBlocker<ASlopeBottom>(s, {}, 30.0f); },
            kTypeIdSlopeBottom, kObjectFlagLandingBlocker | kObjectFlagsProtected},
        {"object blocker", [](AWorldSegment& s) -> AGameObject* { return makeBlocker<AObjectBlocker>(s, {}, 30.0f); },
            kTypeIdBlocker, kObjectFlagNotSaved},
    };
    for (const Case& c : kCases) {
        // A fresh segment per case keeps the post-load list down to this one blocker.
        AWorldSegment segment{8};
        AGameObject* blocker = c.make(segment);
        EXPECT_EQ(blocker->m_typeId, c.typeId) << c.label;
        EXPECT_EQ(blocker->m_flags, c.flags) << c.label;
        EXPECT_TRUE(waitsForPostLoad(segment, blocker)) << c.label;
        // This blocker was never added to a segment list, so the test deletes it itself.
        delete blocker;
    }
}

TEST(SlopeBlockers, clearOnlyTheSceneryTheirRulesName)
{
    // The blocker stands at the origin with a body of radius 30. The scenery
    // stands around it; "cleared" lists, per blocker, whether each thing goes.
    struct Thingy {
        const char* label;
        uint16_t typeId;
        float x;
        float radius;
        ACollisionKind kind;
        uint32_t flags;
        uint16_t agot;
        bool clearedBySlopeBlocker;
        bool clearedBySlopeBottom;
        bool clearedByObjectBlocker;
    };
    // The rows differ from one another in one property each: distance and size, solid or soft
    // body, protecting flags, list, and type id. The slope bottom clears the most, taking soft
    // scenery at 50 and solid scenery inside the body. Things with either protecting flag, on the
    // dynamic list, or with type 600 or 99 are kept by all three classes.
    const Thingy kThings[] = {
        {"soft scenery within 40", 150, 35.0f, 10.0f, kStaticSoft, 0, kAgotStatic, true, true, true},
        {"soft scenery at 50", 150, 50.0f, 5.0f, kStaticSoft, 0, kAgotStatic, false, true, false},
        {"soft scenery at 100", 150, 100.0f, 5.0f, kStaticSoft, 0, kAgotStatic, false, false, false},
        {"solid scenery in the body", 108, 20.0f, 5.0f, kStatic, 0, kAgotStatic, false, true, true},
        {"protected scenery", 150, 20.0f, 5.0f, kStaticSoft, kObjectFlagNoFade, kAgotStatic, false, false, false},
        {"kept scenery", 150, 20.0f, 5.0f, kStaticSoft, kObjectFlagKeepWhenFaded, kAgotStatic, false, false, false},
        {"dynamic scenery", 150, 20.0f, 5.0f, kStaticSoft, 0, kAgotDynamic, false, false, false},
        {"not scenery", 600, 20.0f, 5.0f, kStaticSoft, 0, kAgotStatic, false, false, false},
        {"below the scenery ids", 99, 20.0f, 5.0f, kStaticSoft, 0, kAgotStatic, false, false, false},
    };
    // In the failure messages, << which prints the enumerator as its number: 0, 1 or 2.
    enum Which { kSlopeBlocker, kSlopeBottom, kObjectBlocker };
    for (Which which : {kSlopeBlocker, kSlopeBottom, kObjectBlocker}) {
        for (const Thingy& t : kThings) {
            // Every blocker and thing pair gets its own harness scene, so nothing cleared in one
            // pass can affect the next.
            objectharness::HarnessSegment scene;
            AWorldSegment& segment = scene.segment;
            AGameObject* blocker = which == kSlopeBlocker ? static_cast<AGameObject*>(makeBlocker<ASlopeBlocker>(segment, {}, 30.0f))
                : which == kSlopeBottom ? static_cast<AGameObject*>(makeBlocker<ASlopeBottom>(segment, {}, 30.0f))
                                        : static_cast<AGameObject*>(makeBlocker<AObjectBlocker>(segment, {}, 30.0f));
            blocker->m_body.z = 0.0f;
            segment.addStaticObject(blocker, true);
            auto* thing = new Thing(t.typeId, {t.x, 0.0f}, t.radius, t.kind);
            thing->m_flags |= t.flags;
            thing->m_agot = t.agot;
            segment.addObject(thing, true);
            // Runs the post-load list once. This is where the blocker clears its scenery, and the
            // blocker then leaves the list, as checked below.
            segment.runPostLoadUpdate();
            const bool expected = which == kSlopeBlocker ? t.clearedBySlopeBlocker
                : which == kSlopeBottom                  ? t.clearedBySlopeBottom
                                                         : t.clearedByObjectBlocker;
            // Clearing means both flags are set together; a thing that stays has neither flag.
            EXPECT_EQ((thing->m_flags & kObjectFlagHidden) != 0, expected) << which << ": " << t.label;
            EXPECT_EQ((thing->m_flags & kObjectFlagRemoved) != 0, expected) << which << ": " << t.label;
            EXPECT_EQ(blocker->m_flags & kObjectFlagHidden, 0u) << "a blocker never clears itself";
            EXPECT_FALSE(waitsForPostLoad(segment, blocker)) << "cleared once";
        }
    }
}

// [SECTION] The harness

TEST(Blockers, passTheObjectHarness)
{
    // Runs the shared harness once per class. Each maker builds the blocker with a body radius of
    // 40, at the position it is given and with the name it is given.
    objectharness::runObjectHarnessFor<ACellBlocker>([](AWorldSegment& s, glm::vec2 at, const std::string& name) {
        ACellBlocker* b = makeBlocker<ACellBlocker>(s, at, 40.0f);
        b->setName(name);
        return static_cast<AGameObject*>(b);
    });
    objectharness::runObjectHarnessFor<ASlopeBlocker>([](AWorldSegment& s, glm::vec2 at, const std::string& name) {
        ASlopeBlocker* b = makeBlocker<ASlopeBlocker>(s, at, 40.0f);
        b->setName(name);
        return static_cast<AGameObject*>(b);
    });
    objectharness::runObjectHarnessFor<ASlopeBottom>([](AWorldSegment& s, glm::vec2 at, const std::string& name) {
        ASlopeBottom* b = makeBlocker<ASlopeBottom>(s, at, 40.0f);
        b->setName(name);
        return static_cast<AGameObject*>(b);
    });
    objectharness::runObjectHarnessFor<AObjectBlocker>([](AWorldSegment& s, glm::vec2 at, const std::string& name) {
        AObjectBlocker* b = makeBlocker<AObjectBlocker>(s, at, 40.0f);
        b->setName(name);
        return static_cast<AGameObject*>(b);
    });
}
