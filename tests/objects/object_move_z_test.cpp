// The object mover: its level keys and the object it creates, the speed steps, the
// start phase, eased strokes with pauses, rocks that send the object back, crushing
// on the way down only, and finding the moved object again after the scene cache.
#include "objects/object_move_z.h"

#include "core/key_value_map.h"
#include "core/random.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"
#include "support/logic_scene.h"
#include "support/object_harness.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using logictest::Thing;

constexpr const char* kDescFolder = "object_move_z_desc/";

AGameObjectDesc moverDesc()
{
    AGameObjectDesc desc;
    desc.m_classId = AObjectMoveZ::kClassId;
    desc.m_agot = kAgotDynamic;
    desc.m_name = "mover";
    desc.m_collision.kind = kMeta;
    desc.m_collision.mass = 1.0f;
    desc.m_aabbRadius = 40.0f;
    return desc;
}

XKKeyValueMap keys(std::initializer_list<std::pair<const char*, const char*>> values)
{
    XKKeyValueMap map;
    for (const auto& [key, value] : values)
        map.setValue(key, value);
    return map;
}

// A flat scene (ground 25) with a descriptor registry: "block" is a static solid of
// radius 10, "odd" one whose list is neither static nor dynamic.
struct Scene {
    XKServiceScope<AObjectDescManager> descriptors{kDescFolder};
    objectharness::HarnessSegment harness;
    AWorldSegment& segment = harness.segment;

    Scene()
    {
        std::filesystem::create_directories(kDescFolder);
        fixtures::writeText(std::string(kDescFolder) + "block.ohh",
            "class=ASlopeBlocker\ntype=static\ncoll_type=kStatic\ncoll_radius=10\ncoll_height=10\naabb_radius=10\n");
        fixtures::clearErrorLog();
    }
    ~Scene() { std::filesystem::remove_all(kDescFolder); }

    AObjectMoveZ* mover(glm::vec2 at, const XKKeyValueMap& args)
    {
        auto* m = new AObjectMoveZ();
        m->setup(moverDesc(), at, &segment);
        m->parseExtraArg(args);
        segment.addDynamicObject(m, true);
        return m;
    }
    void run(float seconds, float dt = 1.0f / 60.0f)
    {
        for (float t = 0.0f; t < seconds; t += dt)
            segment.update(dt);
    }
};

} // namespace

TEST(ObjectMoveZ, readsItsKeysAndCreatesTheMovedObject)
{
    Scene scene;
    AObjectMoveZ* m = scene.mover({100.0f, 200.0f}, keys({{"object", "block"}}));
    EXPECT_EQ(m->m_typeId, kTypeIdBlocker);
    EXPECT_EQ(m->m_home, glm::vec3(100.0f, 200.0f, 25.0f));
    EXPECT_EQ(m->m_dist, 200.0f);
    EXPECT_EQ(m->m_time, 0.0f);
    EXPECT_EQ(m->m_dir, kMoveUp);
    EXPECT_EQ(m->m_axis, glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(m->m_period, 1.0f);
    EXPECT_TRUE(m->m_waiting);
    EXPECT_FALSE(m->m_outbound);
    ASSERT_NE(m->m_moved, nullptr);
    EXPECT_EQ(glm::vec2(m->m_moved->m_position), glm::vec2(100.0f, 200.0f));
    EXPECT_EQ(scene.segment.findObject(m->m_moved->getName()), m->m_moved) << "added under its made-up name";
    EXPECT_EQ(scene.segment.getStaticObjects().size(), 1u);

    // A descriptor that does not exist gives no object and the mover never moves.
    AObjectMoveZ* idle = scene.mover({0.0f, 0.0f}, keys({{"object", "nothing"}, {"dist", "50"}}));
    EXPECT_EQ(idle->m_moved, nullptr);
    EXPECT_EQ(idle->m_dist, 50.0f);
    scene.run(3.0f);
    EXPECT_EQ(scene.segment.getStaticObjects().size(), 1u);
}

TEST(ObjectMoveZ, speedStepsAndAxesFollowTheKeys)
{
    struct Case {
        const char* factor;
        float period;
        const char* dir;
        glm::vec3 axis;
    };
    const Case kCases[] = {
        {"0", 1.0f, "0", {0.0f, 0.0f, 1.0f}},         {"1", 2.0f / 3.0f, "1", {1.0f, 0.0f, 0.0f}},
        {"2", 0.5f, "2", {-1.0f, 0.0f, 0.0f}},        {"3", 0.4f, "3", {0.0f, 1.0f, 0.0f}},
        {"5", 2.0f / 7.0f, "4", {0.0f, -1.0f, 0.0f}}, {"6", 1.0f, "9", {0.0f, 0.0f, 0.0f}},
        {"-1", 1.0f, "0", {0.0f, 0.0f, 1.0f}},
    };
    Scene scene;
    for (const Case& c : kCases) {
        AObjectMoveZ* m = scene.mover({0.0f, 0.0f}, keys({{"factor", c.factor}, {"dir", c.dir}}));
        EXPECT_FLOAT_EQ(m->m_period, c.period) << c.factor;
        EXPECT_EQ(m->m_axis, c.axis) << c.dir;
    }
    // "dir" 5 draws one axis from the segment's own generator, once.
    scene.segment.m_random.pushState();
    const int32_t expected = static_cast<int32_t>(scene.segment.m_random.intMod(5));
    scene.segment.m_random.popState();
    AObjectMoveZ* random = scene.mover({0.0f, 0.0f}, keys({{"dir", "5"}}));
    EXPECT_EQ(random->m_dir, expected);
    EXPECT_GE(random->m_dir, 0);
    EXPECT_LE(random->m_dir, 4);
}

TEST(ObjectMoveZ, strokesAreEasedAndPauseAtBothEnds)
{
    Scene scene;
    constexpr float kDt = 0.125f; // exact in binary
    // Phase 0.5 at the first set-up: a pause of 0.75 x 1 x 0.5 = 0.375 s.
    AObjectMoveZ* m = scene.mover({0.0f, 0.0f}, keys({{"object", "block"}, {"time", "0.5"}, {"dist", "200"}}));
    EXPECT_EQ(m->m_timer, 0.375f);
    AGameObject* moved = m->m_moved;
    for (int i = 0; i < 3; ++i)
        scene.segment.update(kDt);
    EXPECT_TRUE(m->m_waiting) << "the pause is over only below 0";
    scene.segment.update(kDt);
    EXPECT_FALSE(m->m_waiting);
    EXPECT_TRUE(m->m_outbound);
    EXPECT_EQ(moved->m_position.z, 25.0f) << "the stroke starts in the next frame";
    // Half the stroke time (1.5 s): half the way, eased.
    for (int i = 0; i < 6; ++i)
        scene.segment.update(kDt);
    EXPECT_NEAR(moved->m_position.z, 125.0f, 1e-3f);
    EXPECT_EQ(moved->m_body.z, moved->m_position.z);
    // The rest of the stroke, then the pause at the top.
    for (int i = 0; i < 7; ++i)
        scene.segment.update(kDt);
    EXPECT_NEAR(moved->m_position.z, 225.0f, 1e-3f);
    EXPECT_TRUE(m->m_waiting);
    EXPECT_EQ(m->m_timer, 0.75f);
    scene.run(0.75f + 1.5f + 0.25f, kDt);
    EXPECT_NEAR(moved->m_position.z, 25.0f, 1e-3f) << "back home";
}

TEST(ObjectMoveZ, aRockSendsTheObjectBackAndOnlyADescentCrushes)
{
    {
    Scene scene;
    // Along +x; a rock of radius 10 stands 100 units ahead of the moved object.
    AObjectMoveZ* m = scene.mover({0.0f, 0.0f}, keys({{"object", "block"}, {"dir", "1"}, {"dist", "300"}}));
    auto* rock = new Thing(108, {120.0f, 0.0f}, 10.0f);
    rock->setZ(25.0f);
    scene.segment.addStaticObject(rock, true);
    float furthest = 0.0f;
    bool sentBack = false;
    for (int frame = 0; frame < 200 && !sentBack; ++frame) {
        scene.segment.update(1.0f / 60.0f);
        furthest = std::max(furthest, m->m_moved->m_position.x);
        sentBack = m->m_waiting && m->m_timer > m->pauseTime();
    }
    EXPECT_TRUE(sentBack);
    EXPECT_LT(furthest, 100.0f) << "never into the rock";
    EXPECT_TRUE(rock->codes.empty()) << "a sideways move crushes nothing";
    }

    // Up and down over a victim: message 32 from the moved object, on the way down only.
    Scene crushing;
    AObjectMoveZ* lift = crushing.mover({0.0f, 0.0f}, keys({{"object", "block"}, {"dist", "50"}}));
    auto* victim = new Thing(150, {0.0f, 0.0f}, 20.0f);
    victim->setZ(0.0f);
    crushing.segment.addStaticObject(victim, true);
    crushing.run(0.75f + 1.5f - 0.1f); // waiting, then going up
    EXPECT_TRUE(victim->codes.empty());
    crushing.run(0.75f + 1.0f); // the pause at the top, then most of the way down
    ASSERT_FALSE(victim->codes.empty());
    EXPECT_EQ(victim->codes.front(), kMoveMessageCrush);
    EXPECT_EQ(victim->senders.front(), lift->m_moved);
}

TEST(ObjectMoveZ, findsItsObjectAgainAfterTheSceneCache)
{
    Scene scene;
    AObjectMoveZ* m = scene.mover({0.0f, 0.0f}, keys({{"object", "block"}, {"dist", "80"}, {"time", "0.4"},
                                                      {"dir", "3"}, {"factor", "2"}}));
    const std::string name = m->m_moved->getName();
    ASceneStringTable strings;
    std::vector<uint8_t> record(AObjectMoveZ::kRecordSize, 0);
    ASSERT_TRUE(m->serialize(record, strings));
    auto* restored = new AObjectMoveZ();
    restored->setSegment(&scene.segment);
    ASSERT_TRUE(restored->deserialize(record, strings));
    EXPECT_EQ(restored->m_movedName, name);
    EXPECT_EQ(restored->m_dist, 80.0f);
    EXPECT_EQ(restored->m_time, 0.4f);
    EXPECT_EQ(restored->m_dir, kMovePlusY);
    EXPECT_EQ(restored->m_factor, 2);
    EXPECT_EQ(restored->m_period, 0.5f);
    EXPECT_EQ(restored->m_home, m->m_home);
    EXPECT_TRUE(restored->m_waiting);
    scene.segment.addDynamicObject(restored, true);
    scene.segment.update(1.0f / 60.0f);
    EXPECT_EQ(restored->m_moved, m->m_moved);
    EXPECT_TRUE(restored->m_movedName.empty());

    // No moved object writes index 0; a damaged index is refused.
    AObjectMoveZ* idle = scene.mover({0.0f, 0.0f}, keys({}));
    ASSERT_TRUE(idle->serialize(record, strings));
    EXPECT_EQ(record[56], 0);
    record[59] = 0x7F;
    AObjectMoveZ target;
    EXPECT_FALSE(target.deserialize(record, strings));
}

TEST(ObjectMoveZ, passesTheObjectHarness)
{
    Scene registry; // the moved object's descriptor
    objectharness::runObjectHarnessFor<AObjectMoveZ>([](AWorldSegment& segment, glm::vec2 at, const std::string& name) {
        auto* m = new AObjectMoveZ();
        m->setName(name);
        m->setup(moverDesc(), at, &segment);
        m->parseExtraArg(keys({{"object", "block"}, {"factor", "3"}}));
        return static_cast<AGameObject*>(m);
    });
}
