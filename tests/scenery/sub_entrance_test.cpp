// Sub-entrances: the free and closed forms set by the keys, the exit's radius and
// height band, the cool-down after an arrival, a free "none" one that does nothing,
// the search direction turned like the room, and the record.
#include "scenery/sub_entrance.h"

#include "core/key_value_map.h"
#include "scenery/support/portal_scene.h"
#include "streaming/scene_string_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using specialtest::SpecialScene;
// One frame at 60 updates per second.
constexpr float kDt = 1.0f / 60.0f;

XKKeyValueMap keys(const std::string& text)
{
    XKKeyValueMap map;
    map.loadFromMemory(text, true, "test");
    return map;
}

// Builds the descriptor's sub-entrance at `at`, named "sub", then applies the key text through
// parseExtraArg. Creating it registers it with the segment.
ASubEntrance* makeSubEntrance(SpecialScene& scene, const std::string& text, glm::vec2 at = {0.0f, 0.0f})
{
    ASubEntrance* sub = scene.make<ASubEntrance>("subentrance1", at, "sub");
    sub->parseExtraArg(keys(text));
    return sub;
}

// Advances by whole frames while the summed time is below `seconds`. With float sums, 2 seconds
// gives about 120 updates.
void step(ASubEntrance& sub, float seconds)
{
    for (float t = 0.0f; t < seconds; t += kDt)
        sub.update(kDt);
}

} // namespace

TEST(SubEntrance, keysGiveTheFormAndAmbience)
{
    struct Case {
        const char* keys;
        bool free;
        int32_t ambience;
    };
    // se_free=1 gives the free form; any other value, or no key, gives the closed form. The
    // ambience code is 1 for a free entrance or a "secret" destination, and 0 otherwise.
    const Case cases[] = {
        {"se_free=1\nse_dest=sub\n", true, 1},
        {"se_dest=secret\nse_dir=1.0\n", false, 1},
        {"se_dest=sub\nse_dir=1.0\n", false, 0},
        {"se_free=2\nse_dest=sub\n", false, 0},
    };
    for (const Case& c : cases) {
        SpecialScene scene;
        ASubEntrance* sub = makeSubEntrance(scene, c.keys);
        EXPECT_EQ(sub->m_free, c.free) << c.keys;
        EXPECT_EQ(sub->getAmbienceCode(), c.ambience) << c.keys;
        EXPECT_EQ(scene.segment.m_subEntrances.size(), 1u);
        EXPECT_TRUE(sub->m_firstUpdatePending);
    }
}

TEST(SubEntrance, closedFormWithoutACliffStaysWhereItWasPlaced)
{
    SpecialScene scene;
    ASubEntrance* sub = makeSubEntrance(scene, "se_dest=sub\nse_dir=4.0\n", {300.0f, 200.0f});
    EXPECT_FLOAT_EQ(sub->m_position.x, 300.0f);
    EXPECT_FLOAT_EQ(sub->m_position.y, 200.0f);
    EXPECT_EQ(sub->m_wall, glm::vec2(300.0f, 200.0f));
    EXPECT_FLOAT_EQ(sub->m_wallHeight, 0.0f);
    // 4.0 is above pi, so it is brought back by one full turn to about -2.283.
    EXPECT_NEAR(sub->m_direction, 4.0f - 6.2831853f, 1e-5f) << "brought into [-pi, pi]";
}

TEST(SubEntrance, searchDirectionTurnsWithTheRoom)
{
    struct Case {
        bool swap, flipX, flipY;
        glm::vec2 expected;
    };
    // The unturned direction is (cos 0.5, sin 0.5). Swapping exchanges the components, flipX
    // negates x, and flipY negates y. All three together give (-sin, -cos).
    const float a = 0.5f;
    const Case cases[] = {
        {false, false, false, {std::cos(a), std::sin(a)}},
        {true, false, false, {std::sin(a), std::cos(a)}},
        {false, true, false, {-std::cos(a), std::sin(a)}},
        {true, true, true, {-std::sin(a), -std::cos(a)}},
    };
    for (const Case& c : cases) {
        SpecialScene scene;
        ASubEntrance* sub = makeSubEntrance(scene, "se_dest=sub\nse_dir=0.5\n");
        scene.segment.m_swapXY = c.swap;
        scene.segment.m_flipX = c.flipX;
        scene.segment.m_flipY = c.flipY;
        const glm::vec2 d = sub->searchDirection();
        EXPECT_NEAR(d.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(d.y, c.expected.y, 1e-5f);
    }
}

TEST(SubEntrance, exitNeedsTheRadiusAndTheHeightBandAndADestination)
{
    struct Case {
        glm::vec2 at;
        float dz;
        bool fires;
    };
    float radius = 0.0f;
    {
        // The radius comes from a throwaway scene in its own scope. The cases can then sit at half
        // the radius or 5 units beyond it.
        SpecialScene probe;
        radius = makeSubEntrance(probe, "se_free=1\nse_dest=sub\n")->m_body.radius;
    }
    // Only the case inside the radius and level with the opening fires. 60 units above or below
    // lies outside the height band. A firing exit shows up as m_coolingDown.
    const Case cases[] = {
        {{radius * 0.5f, 0.0f}, 0.0f, true},
        {{radius * 0.5f, 0.0f}, 60.0f, false},
        {{radius * 0.5f, 0.0f}, -60.0f, false},
        {{radius + 5.0f, 0.0f}, 0.0f, false},
    };
    for (const Case& c : cases) {
        SpecialScene scene;
        ASubEntrance* sub = makeSubEntrance(scene, "se_free=1\nse_dest=sub\n");
        sub->setDestinationScene("cave_room");
        scene.avatar.place(c.at, sub->m_position.z + c.dz);
        sub->update(kDt);
        EXPECT_EQ(sub->m_coolingDown, c.fires) << c.at.x << " " << c.dz;
    }
    SpecialScene scene;
    ASubEntrance* sub = makeSubEntrance(scene, "se_free=1\nse_dest=sub\n");
    scene.avatar.place({0.0f, 0.0f}, sub->m_position.z);
    sub->update(kDt);
    // Without setDestinationScene the avatar may stand on the opening and nothing fires.
    EXPECT_FALSE(sub->m_coolingDown) << "no destination scene: no exit";
}

TEST(SubEntrance, arrivalCoolDownEndsOnlyAfterStepingAwayAndWaiting)
{
    SpecialScene scene;
    ASubEntrance* sub = makeSubEntrance(scene, "se_free=1\nse_dest=sub\n");
    sub->setDestinationScene("cave_room");
    scene.avatar.place({0.0f, 0.0f}, sub->m_position.z);
    // An arrival starts the cool-down. It holds for as long as the avatar stays within the radius,
    // here 2 seconds.
    sub->onMessage(ASubEntrance::kMessageArrival);
    step(*sub, 2.0f);
    EXPECT_TRUE(sub->m_coolingDown) << "the avatar never left the opening";
    // Stepping 20 units beyond the radius starts the wait. 0.2 s is not yet enough; a further 0.3
    // s ends it.
    scene.avatar.place({sub->m_body.radius + 20.0f, 0.0f}, sub->m_position.z);
    step(*sub, 0.2f);
    EXPECT_TRUE(sub->m_coolingDown);
    step(*sub, 0.3f);
    EXPECT_FALSE(sub->m_coolingDown);
}

TEST(SubEntrance, freeNoneShowsNothingAndNeverSendsAway)
{
    SpecialScene scene;
    // With the destination "none", a free entrance neither sends the avatar away nor runs any
    // particles, even with a destination scene set.
    ASubEntrance* sub = makeSubEntrance(scene, "se_free=1\nse_dest=none\n");
    sub->setDestinationScene("somewhere");
    scene.avatar.place({0.0f, 0.0f}, sub->m_position.z);
    step(*sub, 3.0f);
    EXPECT_FALSE(sub->m_coolingDown);
    EXPECT_EQ(sub->m_particles.getActiveCount(), 0);
}

TEST(SubEntrance, recordKeepsItsPlacementAndCarvesAgain)
{
    SpecialScene scene;
    ASubEntrance* sub = makeSubEntrance(scene, "se_dest=secret\nse_entr=link7\nse_dir=1.5\n", {100.0f, 50.0f});
    sub->setDestinationScene("_secret1");
    // One update runs first, so the record is written after the first-update placement.
    sub->update(kDt);
    ASceneStringTable strings;
    std::vector<uint8_t> record(ASubEntrance::kRecordSize);
    ASSERT_TRUE(sub->serialize(record, strings));
    ASubEntrance restored;
    restored.setSegment(&scene.segment);
    ASSERT_TRUE(restored.deserialize(record, strings));
    EXPECT_EQ(restored.m_destKind, "secret");
    EXPECT_EQ(restored.m_entryName, "link7");
    EXPECT_EQ(restored.m_destScene, "_secret1");
    EXPECT_FLOAT_EQ(restored.m_direction, sub->m_direction);
    EXPECT_EQ(restored.m_wall, sub->m_wall);
    // A restored entrance must wait for its first update again, so it redoes its placement from
    // the record.
    EXPECT_TRUE(restored.m_firstUpdatePending);
    // Emptied so that no entry in the segment's list outlives the restored entrance, which lives
    // on the stack.
    scene.segment.m_subEntrances.clear();

    // Bytes 68 to 71 of a copy of the valid record are overwritten. Deserialize must reject the
    // whole record rather than load it.
    std::vector<uint8_t> damaged = record;
    damaged[68] = 0xFF;
    damaged[69] = 0xFF;
    damaged[70] = 0xC0;
    damaged[71] = 0x7F; // not a number
    ASubEntrance refused;
    EXPECT_FALSE(refused.deserialize(damaged, strings));
}
