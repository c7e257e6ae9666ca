// Trigger points: their placement from the level keys (around the position or
// filling a ground cell), which movers each activator mode accepts, firing once
// (an action parser joins the segment with the trigger as context and the mover as
// activator), the rim of a cell trigger, and the spent state across the scene cache.
#include "objects/trigger_point.h"

#include "core/key_value_map.h"
#include "objects/action_parser.h"
#include "objects/game_object_desc.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"
#include "support/logic_scene.h"
#include "support/object_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using logictest::Mover;

// The descriptor every trigger here is built from: a kTrigger body of radius 100 and height 1100.
// The placement cases expect that radius when no usable cv_radius is given, and that height in
// every case.
AGameObjectDesc triggerDesc()
{
    AGameObjectDesc desc;
    desc.m_classId = ATriggerPoint::kClassId;
    desc.m_collision.kind = kTrigger;
    desc.m_collision.radius = 100.0f;
    desc.m_collision.height = 1100.0f;
    desc.m_aabbRadius = 100.0f;
    return desc;
}

// Builds a level key map from literal pairs, so each case can state its cv_ keys inline.
XKKeyValueMap keys(std::initializer_list<std::pair<const char*, const char*>> values)
{
    XKKeyValueMap map;
    for (const auto& [key, value] : values)
        map.setValue(key, value);
    return map;
}

// A segment of flat ground (height 25) with square cells of 400 units centred on
// multiples of 400.
struct Scene {
    objectharness::HarnessSegment harness;
    AWorldSegment& segment = harness.segment;

    // Half 1600 and spacing 400 give steps = 3200 / 400 = 8, so 9 x 9 sites from -1600 to 1600.
    // Each cell is therefore a 400-unit square about a multiple of 400, for example x 200..600
    // about 400.
    Scene() { logictest::buildLattice(segment.m_voronoiGraph, 1600.0f, 400.0f); }

    // The level keys are parsed only after setup, and the cases show they reshape the body setup
    // made. The trigger is then added through the static path with the segment holding it.
    ATriggerPoint* trigger(glm::vec2 at, const XKKeyValueMap& args)
    {
        auto* t = new ATriggerPoint();
        t->setup(triggerDesc(), at, &segment);
        t->parseExtraArg(args);
        segment.addStaticObject(t, true);
        return t;
    }
    // The parsers waiting to join the segment.
    const std::vector<ALogicObject*>& queued() const { return segment.m_logicAddQueue; }
};

} // namespace

TEST(TriggerPoint, placesItsBodyAroundThePositionOrOverItsCell)
{
    struct Case {
        const char* label;
        XKKeyValueMap args;
        glm::vec2 at;
        glm::vec3 position;
        float radius;
        ABox box;
    };
    // Radius 30 gives the box 50 ± 30 and 60 ± 30, which is 20..80 by 30..90. In the cell case,
    // (430, -390) lies in the cell about (400, -400), so the body moves to that centre. Its radius
    // becomes the half cell, 200, and cv_radius is ignored. An unknown layout such as "circle"
    // behaves like no layout at all.
    const Case kCases[] = {
        {"no radius", keys({{"cv_action", "open(a)"}}), {50.0f, 60.0f}, {50.0f, 60.0f, -75.0f}, 100.0f,
            {-50.0f, -40.0f, 150.0f, 160.0f}},
        {"radius 0", keys({{"cv_radius", "0"}}), {50.0f, 60.0f}, {50.0f, 60.0f, -75.0f}, 100.0f,
            {-50.0f, -40.0f, 150.0f, 160.0f}},
        {"radius 30", keys({{"cv_radius", "30"}}), {50.0f, 60.0f}, {50.0f, 60.0f, -75.0f}, 30.0f,
            {20.0f, 30.0f, 80.0f, 90.0f}},
        {"in a cell", keys({{"cv_layout", "cell"}, {"cv_radius", "30"}}), {430.0f, -390.0f},
            {400.0f, -400.0f, -75.0f}, 200.0f, {200.0f, -600.0f, 600.0f, -200.0f}},
        {"other layout", keys({{"cv_layout", "circle"}}), {430.0f, -390.0f}, {430.0f, -390.0f, -75.0f}, 100.0f,
            {330.0f, -490.0f, 530.0f, -290.0f}},
    };
    // Each case gets a fresh scene, so the logic queue and the spent state never carry over from
    // one case to the next.
    for (const Case& c : kCases) {
        Scene scene;
        ATriggerPoint* t = scene.trigger(c.at, c.args);
        EXPECT_EQ(t->m_typeId, kTypeIdTriggerPoint) << c.label;
        // Cells come out of the graph's arithmetic: compared to a thousandth.
        constexpr float kEps = 1e-3f;
        EXPECT_NEAR(t->m_position.x, c.position.x, kEps) << c.label;
        EXPECT_NEAR(t->m_position.y, c.position.y, kEps) << c.label;
        EXPECT_NEAR(t->m_position.z, c.position.z, kEps) << c.label;
        EXPECT_NEAR(t->m_aabbRadius, c.radius, kEps) << c.label;
        EXPECT_EQ(t->m_body.radius, t->m_aabbRadius) << c.label;
        EXPECT_EQ(t->m_body.height, 1100.0f) << c.label;
        EXPECT_EQ(t->m_body.kind, kTrigger) << c.label;
        EXPECT_EQ(glm::vec3(t->m_body.x, t->m_body.y, t->m_body.z), t->m_position) << c.label;
        EXPECT_NEAR(t->m_box.minX, c.box.minX, kEps) << c.label;
        EXPECT_NEAR(t->m_box.minY, c.box.minY, kEps) << c.label;
        EXPECT_NEAR(t->m_box.maxX, c.box.maxX, kEps) << c.label;
        EXPECT_NEAR(t->m_box.maxY, c.box.maxY, kEps) << c.label;
    }
}

TEST(TriggerPoint, firesOnceForTheMoversItsModeAccepts)
{
    enum Kind { kAvatar, kAnimal, kThing };
    struct Case {
        const char* activator; // "cv_activator"
        Kind mover;
        bool fires;
    };
    // An empty activator accepts only the avatar. Only the lower-case "animal" accepts the deer.
    // "anything" accepts the avatar, the deer and the plain mover.
    const Case kCases[] = {
        {"", kAvatar, true},          {"", kAnimal, false},          {"", kThing, false},
        {"avatar", kAvatar, true},    {"Animal", kAnimal, false},
        {"animal", kAvatar, false},   {"animal", kAnimal, true},     {"animal", kThing, false},
        {"anything", kAvatar, true},  {"anything", kAnimal, true},   {"anything", kThing, true},
    };
    for (const Case& c : kCases) {
        Scene scene;
        ATriggerPoint* t = scene.trigger({0.0f, 0.0f}, keys({{"cv_action", "open(door)"}, {"cv_activator", c.activator}}));
        // Type 3000 is only an id no mode names. What separates the plain mover is the creature
        // flag cleared below.
        const uint16_t type = c.mover == kAvatar ? kTypeIdAvatar : c.mover == kAnimal ? kTypeIdDeer : 3000;
        Mover mover(type, {10.0f, 0.0f});
        // Mover sets the creature flag for every non-avatar type. Clearing it leaves a mover that
        // only "anything" accepts.
        if (c.mover == kThing)
            mover.m_flags &= ~kObjectFlagCreature;
        // The second entry must not queue a second parser. A queue size of at most one proves that
        // the trigger fires once.
        t->onTriggerEnter(&mover);
        t->onTriggerEnter(&mover);
        const std::string label = std::string(c.activator) + "/" + std::to_string(type);
        ASSERT_EQ(scene.queued().size(), c.fires ? 1u : 0u) << label;
        EXPECT_EQ(t->m_fired, c.fires) << label;
        if (c.fires) {
            const auto* parser = dynamic_cast<const AActionParser*>(scene.queued()[0]);
            ASSERT_NE(parser, nullptr);
            EXPECT_EQ(parser->getActions(), "open(door)");
            EXPECT_EQ(parser->m_context, t);
            EXPECT_EQ(parser->m_activator, &mover);
        }
    }
}

TEST(TriggerPoint, aCellTriggerIgnoresMoversNearTheCellRim)
{
    // The cell spans 200..600 in x about the centre (400, -400); a mover of radius 20
    // must stand more than 40 units inside its rim along the line from the centre.
    struct Case {
        glm::vec2 mover;
        bool fires;
    };
    // The cell rim sits at x = 600, y = -200 and (200, -600). At x = 555 the mover is 45 units
    // inside the rim and fires. At x = 570 it is only 30 units inside and does not. At y = -215,
    // and at the corner (215, -585), it is 15 units inside and does not fire.
    const Case kCases[] = {
        {{400.0f, -400.0f}, true},
        {{520.0f, -400.0f}, true},
        {{555.0f, -400.0f}, true},
        {{570.0f, -400.0f}, false},
        {{400.0f, -215.0f}, false},
        {{215.0f, -585.0f}, false},
    };
    for (const Case& c : kCases) {
        Scene scene;
        // The trigger is placed off centre at (410, -410) but snaps to the cell about (400, -400).
        ATriggerPoint* t = scene.trigger({410.0f, -410.0f}, keys({{"cv_layout", "cell"}, {"cv_action", "open(x)"}}));
        ASSERT_NE(t->m_cell, nullptr);
        Mover avatar(kTypeIdAvatar, c.mover, 20.0f);
        t->onTriggerEnter(&avatar);
        EXPECT_EQ(t->m_fired, c.fires) << c.mover.x << "," << c.mover.y;
    }
}

TEST(TriggerPoint, staysSpentAfterTheSceneCache)
{
    Scene scene;
    ATriggerPoint* t =
        scene.trigger({410.0f, -410.0f}, keys({{"cv_layout", "cell"}, {"cv_action", "spawn_obj(a,b)"},
                                               {"cv_activator", "anything"}}));
    Mover avatar(kTypeIdAvatar, {400.0f, -400.0f});
    t->onTriggerEnter(&avatar);
    ASSERT_TRUE(t->m_fired);

    ASceneStringTable strings;
    // The record is pre-filled with 0xCD, so any byte that serialize leaves unwritten would show
    // up in the checks. Byte 56 holds the activator mode, and bytes 57..59 must come out as the
    // fixed values below.
    std::vector<uint8_t> record(ATriggerPoint::kRecordSize, 0xCD);
    ASSERT_TRUE(t->serialize(record, strings));
    EXPECT_EQ(record[56], kTriggerByAnything);
    EXPECT_EQ(record[57], 1);
    EXPECT_EQ(record[58], 1);
    EXPECT_EQ(record[59], 0);

    auto* restored = new ATriggerPoint();
    // The segment is set before the record is read, because the restored trigger is expected to
    // find its cell again from its restored position.
    restored->setSegment(&scene.segment);
    ASSERT_TRUE(restored->deserialize(record, strings));
    scene.segment.addStaticObject(restored, true);
    EXPECT_EQ(restored->m_action, "spawn_obj(a,b)");
    EXPECT_TRUE(restored->m_fired);
    EXPECT_EQ(restored->m_cell, t->m_cell) << "the cell nearest to the restored position";
    EXPECT_NEAR(restored->m_aabbRadius, 200.0f, 1e-3f);
    const size_t before = scene.queued().size();
    restored->onTriggerEnter(&avatar);
    EXPECT_EQ(scene.queued().size(), before) << "a spent trigger never fires again";

    // A record one byte short of the 60 checked above must be refused.
    EXPECT_FALSE(restored->deserialize(std::span<const uint8_t>(record).first(59), strings));
}

TEST(TriggerPoint, passesTheObjectHarness)
{
    // The harness names the trigger before setup. With cv_radius 150 and no layout, the body stays
    // round. The harness then steps the trigger, saves it, loads it and saves it again, and the
    // two records must match byte for byte.
    objectharness::runObjectHarnessFor<ATriggerPoint>([](AWorldSegment& segment, glm::vec2 at, const std::string& name) {
        auto* t = new ATriggerPoint();
        t->setName(name);
        t->setup(triggerDesc(), at, &segment);
        t->parseExtraArg(keys({{"cv_action", "clear(field)"}, {"cv_radius", "150"}}));
        return static_cast<AGameObject*>(t);
    });
}
