// One-way slopes: the body from the edge's length, message 517 to the held avatar
// on the normal's side only, letting go, the one clearing of scenery after the
// set-up (not after a load), and the one-way flag on the wall edge after a load.
#include "objects/one_way_slope.h"

#include "objects/game_object_desc.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"
#include "support/logic_scene.h"
#include "support/object_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using logictest::Mover;
using logictest::Thing;

constexpr float kStep = 1.0f / 60.0f;

// The collision radius and aabb radius set here are the set-up values; place later resizes the
// body from the edge length.
AGameObjectDesc slopeDesc(float radius)
{
    AGameObjectDesc desc;
    desc.m_classId = AOneWaySlope::kClassId;
    desc.m_agot = kAgotDynamic;
    desc.m_collision.kind = kTrigger;
    desc.m_collision.radius = radius;
    desc.m_collision.height = 250.0f;
    desc.m_aabbRadius = radius;
    return desc;
}

// A slope at the origin on an edge along x of the given length, normal +y.
AOneWaySlope* makeSlope(AWorldSegment& segment, float length)
{
    auto* slope = new AOneWaySlope();
    slope->setup(slopeDesc(60.0f), {0.0f, 0.0f}, &segment);
    // The arguments are, in order: edge ends A and B, the edge normal, upper height, lower height
    // and landing point. The last test reads each one back from a restored slope under those
    // names.
    slope->place({-length * 0.5f, 0.0f}, {length * 0.5f, 0.0f}, {0.0f, 1.0f}, 300.0f, 100.0f, {0.0f, 200.0f});
    return slope;
}

} // namespace

TEST(OneWaySlope, bodyRadiusIsHalfTheEdgeWithinBounds)
{
    struct Case {
        float length;
        float radius;
    };
    // The body radius is half the edge length, kept within 20 and 100. For example, 30 gives 15,
    // raised to 20; 100 gives 50; 500 gives 250, cut to 100.
    const Case kCases[] = {{30.0f, 20.0f}, {40.0f, 20.0f}, {100.0f, 50.0f}, {200.0f, 100.0f}, {500.0f, 100.0f}};
    for (const Case& c : kCases) {
        AWorldSegment segment{2};
        AOneWaySlope* slope = makeSlope(segment, c.length);
        EXPECT_EQ(slope->m_body.radius, c.radius) << c.length;
        EXPECT_EQ(slope->m_aabbRadius, c.radius) << c.length;
        // The body height stays at the descriptor's 250.
        EXPECT_EQ(slope->m_body.height, 250.0f);
        EXPECT_EQ(slope->m_position.z, 300.0f) << "stands at the upper height";
        EXPECT_EQ(slope->m_body.z, 300.0f);
        EXPECT_EQ(slope->m_typeId, kTypeIdOneWaySlope);
        EXPECT_EQ(slope->m_flags & kObjectFlagsProtected, kObjectFlagsProtected);
        // The box keeps the 60 from setup even when place makes the body radius smaller or larger.
        EXPECT_EQ(slope->m_box.maxX, 60.0f) << "the box stays as the set-up made it";
        delete slope;
    }
}

TEST(OneWaySlope, sendsTheHeldAvatarDownOnlyOnTheNormalsSide)
{
    struct Case {
        const char* label;
        glm::vec2 avatar; // the slope's radius is 50
        bool message;
        bool held;
    };
    // With edge length 100 the radius is 50, so 0.9 r is 45. (20, 20) lies about 28 from the
    // centre and gets the message; (0, 46) is past 45 and gets none. The edge's line, y = 0,
    // counts as not ahead. (0, 51) is outside the body, so the first update lets the avatar go.
    const Case kCases[] = {
        {"ahead, near the middle", {0.0f, 10.0f}, true, true},
        {"ahead, within 0.9 r", {20.0f, 20.0f}, true, true},
        {"ahead, beyond 0.9 r", {0.0f, 46.0f}, false, true},
        {"on the edge's line", {10.0f, 0.0f}, false, true},
        {"behind, close", {0.0f, -5.0f}, false, true},
        {"outside the body", {0.0f, 51.0f}, false, false},
    };
    for (const Case& c : kCases) {
        AWorldSegment segment{2};
        AOneWaySlope* slope = makeSlope(segment, 100.0f);
        Mover avatar(kTypeIdAvatar, c.avatar);
        avatar.m_segment = &segment;
        // Entering the trigger only holds the avatar; the message is decided on each update.
        slope->onTriggerEnter(&avatar);
        ASSERT_EQ(slope->m_heldAvatar, &avatar);
        slope->update(kStep);
        slope->update(kStep);
        // Each update that finds the avatar ahead and within 0.9 r sends one message, so two
        // updates give 2.
        EXPECT_EQ(avatar.count(kMessageGoDownSlope), c.message ? 2 : 0) << c.label;
        if (c.message) {
            EXPECT_EQ(avatar.senders.back(), slope) << c.label;
        }
        EXPECT_EQ(slope->m_heldAvatar != nullptr, c.held) << c.label;
        delete slope;
    }
    // Only the avatar is held, and only one at a time.
    AWorldSegment segment{2};
    AOneWaySlope* slope = makeSlope(segment, 100.0f);
    // A deer is never held, and a second avatar is ignored while the first one is held.
    Mover deer(kTypeIdDeer, {0.0f, 10.0f});
    slope->onTriggerEnter(&deer);
    EXPECT_EQ(slope->m_heldAvatar, nullptr);
    Mover first(kTypeIdAvatar, {0.0f, 10.0f});
    Mover second(kTypeIdAvatar, {0.0f, 10.0f});
    slope->onTriggerEnter(&first);
    slope->onTriggerEnter(&second);
    EXPECT_EQ(slope->m_heldAvatar, &first);
    delete slope;
}

TEST(OneWaySlope, clearsTheSceneryAroundItOnceAfterItsSetUpOnly)
{
    objectharness::HarnessSegment scene;
    AWorldSegment& segment = scene.segment;
    AOneWaySlope* slope = makeSlope(segment, 100.0f);
    segment.addDynamicObject(slope, true);
    // near lies about 224 from the slope and far lies 400 away; all three bodies stand at the
    // slope's height of 300.
    auto* near = new Thing(150, {200.0f, 100.0f}, 10.0f, kStaticSoft);
    near->setZ(300.0f);
    auto* far = new Thing(150, {400.0f, 0.0f}, 10.0f, kStaticSoft);
    far->setZ(300.0f);
    // kept differs from near both in kind (kStatic) and in the no-fade flag, and it is not hidden.
    auto* kept = new Thing(150, {100.0f, 0.0f}, 10.0f, kStatic);
    kept->setZ(300.0f);
    kept->m_flags |= kObjectFlagNoFade;
    segment.addStaticObject(near, true);
    segment.addStaticObject(far, true);
    segment.addStaticObject(kept, true);
    segment.update(kStep);
    EXPECT_NE(near->m_flags & kObjectFlagHidden, 0u);
    EXPECT_EQ(far->m_flags & kObjectFlagHidden, 0u);
    EXPECT_EQ(kept->m_flags & kObjectFlagHidden, 0u);
    // After the first update the clearing is no longer pending, so it runs only once.
    EXPECT_FALSE(slope->m_clearingPending);

    // Scenery that grows back later stays; a slope read from the cache clears nothing.
    auto* later = new Thing(150, {150.0f, 0.0f}, 10.0f, kStaticSoft);
    later->setZ(300.0f);
    segment.addStaticObject(later, true);
    ASceneStringTable strings;
    std::vector<uint8_t> record(AOneWaySlope::kRecordSize, 0);
    ASSERT_TRUE(slope->serialize(record, strings));
    auto* restored = new AOneWaySlope();
    restored->setSegment(&segment);
    ASSERT_TRUE(restored->deserialize(record, strings));
    segment.addDynamicObject(restored, true);
    segment.update(kStep);
    EXPECT_EQ(later->m_flags & kObjectFlagHidden, 0u);
    // The record carries both edge ends, the normal, the landing point and both heights,
    // unchanged.
    EXPECT_EQ(restored->m_endA, glm::vec2(-50.0f, 0.0f));
    EXPECT_EQ(restored->m_endB, glm::vec2(50.0f, 0.0f));
    EXPECT_EQ(restored->m_edgeNormal, glm::vec2(0.0f, 1.0f));
    EXPECT_EQ(restored->m_landingPoint, glm::vec2(0.0f, 200.0f));
    EXPECT_EQ(restored->m_upperHeight, 300.0f);
    EXPECT_EQ(restored->m_lowerHeight, 100.0f);
}

TEST(OneWaySlope, flagsItsWallEdgeOneWayAgainAfterLoading)
{
    // Two cells side by side, the one at (0, 0) 200 units higher than the one at
    // (400, 0): their common edge is a wall. Whichever cell the slope's position
    // falls in, the edge that leads down gets the one-way flag.
    struct Case {
        const char* label;
        glm::vec2 at;
        bool flagged;
    };
    const Case kCases[] = {
        {"in the upper cell", {190.0f, 0.0f}, true},
        {"in the lower cell", {210.0f, 10.0f}, true},
        {"facing no edge between them", {0.0f, 150.0f}, false},
    };
    for (const Case& c : kCases) {
        AWorldSegment segment{9};
        logictest::buildLattice(segment.m_voronoiGraph, 1600.0f, 400.0f);
        AVoronoiCell* upper = segment.m_voronoiGraph.findNearestCell({0.0f, 0.0f});
        AVoronoiCell* lower = segment.m_voronoiGraph.findNearestCell({400.0f, 0.0f});
        ASSERT_TRUE(upper != nullptr && lower != nullptr);
        // After raising one cell, the edge flags of every cell are recomputed so the shared edge
        // becomes a wall before the slope is loaded.
        upper->m_height = 200.0f;
        for (AVoronoiCell& cell : segment.m_voronoiGraph.getCells())
            cell.updateEdgeFlags();
        AVoronoiEdge* down = logictest::edgeTo(*upper, lower);
        AVoronoiEdge* up = logictest::edgeTo(*lower, upper);
        ASSERT_TRUE(down != nullptr && up != nullptr);
        ASSERT_TRUE(down->isWall());

        AOneWaySlope slope;
        slope.setup(slopeDesc(60.0f), c.at, &segment);
        // The edge runs along x = 200 from y = -100 to y = 100. Its normal points +x toward the
        // lower cell, the heights are 200 and 0, and the landing point is the lower cell's centre.
        slope.place({200.0f, -100.0f}, {200.0f, 100.0f}, {1.0f, 0.0f}, 200.0f, 0.0f, {400.0f, 0.0f});
        ASceneStringTable strings;
        std::vector<uint8_t> record(AOneWaySlope::kRecordSize, 0);
        ASSERT_TRUE(slope.serialize(record, strings));
        AOneWaySlope restored;
        restored.setSegment(&segment);
        // The flag is checked right after deserialize, with no segment update in between.
        ASSERT_TRUE(restored.deserialize(record, strings));
        EXPECT_EQ((down->m_flags & kEdgeFlagOneWay) != 0, c.flagged) << c.label;
        // The edge leading back up from the lower cell is never flagged.
        EXPECT_EQ(up->m_flags & kEdgeFlagOneWay, 0u) << c.label;
    }
}

TEST(OneWaySlope, passesTheObjectHarness)
{
    objectharness::runObjectHarnessFor<AOneWaySlope>([](AWorldSegment& segment, glm::vec2 at, const std::string& name) {
        auto* slope = new AOneWaySlope();
        slope->setName(name);
        slope->setup(slopeDesc(60.0f), at, &segment);
        // The edge is 120 long about the spawn point, with the normal -y. The lower height is 150
        // below the position's height, and the landing point is 200 along the normal.
        slope->place(at + glm::vec2(-60.0f, 0.0f), at + glm::vec2(60.0f, 0.0f), {0.0f, -1.0f},
            slope->m_position.z, slope->m_position.z - 150.0f, at + glm::vec2(0.0f, -200.0f));
        return static_cast<AGameObject*>(slope);
    });
}
