// Gates: the ring's growth, the teleport to the partner with its landing search and
// the cool-downs that keep an arriving avatar from being sent straight back, the
// push-away of a gate opened under the avatar, the scene exit, and the record that
// finds the ring and the partner again by name.
#include "scenery/gate.h"

#include "scenery/support/portal_scene.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using specialtest::SpecialScene;

// Two gates that have each been made the other's partner by makePair.
struct GatePair {
    AGate* a = nullptr;
    AGate* b = nullptr;
};

// Creates two gates and has each request the other, which sets m_partner on both (any request code
// does, see the request test). It then flushes the segment's object queues so queued objects such
// as the ring rocks are in place before the test runs.
GatePair makePair(SpecialScene& scene, glm::vec2 at, glm::vec2 partnerAt)
{
    GatePair pair;
    pair.a = scene.make<AGate>("gate", at, "gate_a");
    pair.b = scene.make<AGate>("gate", partnerAt, "gate_b");
    pair.a->request(pair.b, 4);
    pair.b->request(pair.a, 4);
    scene.segment.flushObjectQueues();
    return pair;
}

// Distance in the ground plane only. Both positions are cut to x and y, so a height difference
// between avatar and gate does not count.
float horizontalDistance(const AGameObject& a, const AGameObject& b)
{
    return glm::distance(glm::vec2(a.m_position), glm::vec2(b.m_position));
}

} // namespace

TEST(Gate, ringGrowsDuringTheFirstSecondThenKeepsItsWobble)
{
    struct Case {
        float age;
        float growth;
    };
    // The expected radius rebuilds the wobble for seed 7. The phase is 0.07 (0.01 per seed) plus
    // the age, and four terms of amplitude 12 ride on 40. A growth factor scales the result: 0 at
    // age 0, 0.25 at 0.25, 1 at age 1, and it stays 1 afterwards (age 3).
    const Case cases[] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {3.0f, 1.0f}};
    for (const Case& c : cases) {
        const float a = 0.01f * 7.0f + c.age;
        const float full = 12.0f * std::cos(1.1f * a) + 12.0f * std::sin(a) + 40.0f + 12.0f * std::sin(0.1f * a) +
            12.0f * std::cos(2.17f * a);
        EXPECT_NEAR(AGate::ringRadius(c.age, 7), full * c.growth, 1e-4f) << c.age;
    }
}

TEST(Gate, setUpMakesItsRingOfNamedProtectedRocks)
{
    SpecialScene scene;
    AGate* gate = scene.make<AGate>("gate", {0.0f, 0.0f}, "ring");
    scene.segment.flushObjectQueues();
    // After the flush the gate has exactly kRingRockCount rocks. Rock i is named after the gate
    // plus "_i" and can be found by that name, which is how the record test finds the ring again
    // after a reload.
    ASSERT_EQ(gate->m_ringRocks.size(), static_cast<size_t>(AGate::kRingRockCount));
    EXPECT_NE(gate->m_flags & kObjectFlagKeepWhenFaded, 0u);
    for (size_t i = 0; i < gate->m_ringRocks.size(); ++i) {
        AGameObject* rock = gate->m_ringRocks[i];
        EXPECT_EQ(std::string(rock->getName()), "ring_" + std::to_string(i));
        EXPECT_NE(rock->m_flags & kObjectFlagNoFade, 0u);
        EXPECT_EQ(scene.segment.findObject(rock->getName()), rock);
    }
}

TEST(Gate, teleportLandsBesideThePartnerWhichThenCoolsDown)
{
    SpecialScene scene;
    GatePair pair = makePair(scene, {-800.0f, 0.0f}, {800.0f, 0.0f});
    // The avatar faces angle 0, 40 units from gate a. One update lands it kLandingDistance from
    // gate b, sends the dismount and followers messages, makes one effects snap and starts b's
    // one-second cool-down.
    scene.avatar.m_facingAngle = 0.0f;
    scene.avatar.place({-760.0f, 0.0f});
    pair.a->update(1.0f / 60.0f);

    EXPECT_NEAR(horizontalDistance(scene.avatar, *pair.b), AGate::kLandingDistance, 0.5f);
    EXPECT_TRUE(scene.avatar.got(AGate::kMessageDismount));
    EXPECT_TRUE(scene.avatar.got(AGate::kMessageFollowers));
    EXPECT_EQ(scene.effects->snaps, 1);
    EXPECT_TRUE(pair.b->m_coolingDown);
    EXPECT_FLOAT_EQ(pair.b->m_coolDown, 1.0f);

    // Standing beside the partner sends nobody back, however long.
    scene.avatar.messages.clear();
    // 180 frames is three seconds, well past the one second, yet b stays cooling. The cool-down
    // ends only when its time has run out and the avatar has also gone farther than 160.
    for (int i = 0; i < 180; ++i)
        pair.b->update(1.0f / 60.0f);
    EXPECT_FALSE(scene.avatar.got(AGate::kMessageDismount));
    EXPECT_TRUE(pair.b->m_coolingDown) << "the avatar never walked farther than 160";

    // Walking away (beyond 160) after the time has run out releases it; coming back fires it.
    scene.avatar.place({800.0f, 300.0f});
    pair.b->update(1.0f / 60.0f);
    EXPECT_FALSE(pair.b->m_coolingDown);
    scene.avatar.place({800.0f, 50.0f});
    pair.b->update(1.0f / 60.0f);
    EXPECT_TRUE(scene.avatar.got(AGate::kMessageDismount));
    EXPECT_NEAR(horizontalDistance(scene.avatar, *pair.a), AGate::kLandingDistance, 0.5f);
}

TEST(Gate, landingSearchWithNoAcceptableDirectionEndsOnThePartner)
{
    SpecialScene scene;
    GatePair pair = makePair(scene, {-800.0f, 0.0f}, {800.0f, 0.0f});
    // The partner floats far above the ground all around it: no direction fits.
    pair.b->setZ(1000.0f);
    scene.avatar.place({-780.0f, 0.0f});
    pair.a->update(1.0f / 60.0f);
    // With no acceptable direction, the avatar is put exactly on the partner's x and y, and the
    // partner still starts cooling down.
    EXPECT_NEAR(scene.avatar.m_position.x, pair.b->m_position.x, 1e-3f);
    EXPECT_NEAR(scene.avatar.m_position.y, pair.b->m_position.y, 1e-3f);
    EXPECT_TRUE(pair.b->m_coolingDown);
}

TEST(Gate, openedUnderTheAvatarPushesItOutThenWaitsForAReturn)
{
    SpecialScene scene;
    AGate* gate = scene.make<AGate>("gate", {0.0f, 0.0f}, "opened");
    // A destination scene makes the gate a scene exit. Opening it with the avatar 30 units from
    // its centre sets the kind to "normal", starts the push-away and resets the age to 0.
    gate->m_destScene = ".1.0";
    scene.avatar.place({30.0f, 0.0f});
    gate->onMessage(AGate::kMessageOpen);
    EXPECT_EQ(gate->m_destKind, "normal");
    EXPECT_TRUE(gate->m_pushingAway);
    EXPECT_FLOAT_EQ(gate->m_age, 0.0f);

    // The push velocity is zeroed and running is set, so one update can show its effect: a push
    // outward along +x of more than 99, and running stopped.
    scene.avatar.m_pushVelocity = glm::vec2(0.0f);
    scene.avatar.m_running = true;
    gate->update(1.0f / 60.0f);
    EXPECT_GT(scene.avatar.m_pushVelocity.x, 99.0f) << "pushed away from the centre";
    EXPECT_FALSE(scene.avatar.m_running);

    // At 190 units the avatar is out of the push, so the push ends and the gate starts cooling. 60
    // frames later, with the avatar still beyond 160, the cool-down has ended.
    scene.avatar.place({190.0f, 0.0f});
    gate->update(1.0f / 60.0f);
    EXPECT_FALSE(gate->m_pushingAway);
    EXPECT_TRUE(gate->m_coolingDown);
    for (int i = 0; i < 60; ++i)
        gate->update(1.0f / 60.0f);
    EXPECT_FALSE(gate->m_coolingDown);

    // Back within 100: the scene exit fires and the gate cools down again.
    scene.avatar.place({50.0f, 0.0f});
    gate->update(1.0f / 60.0f);
    EXPECT_TRUE(gate->m_coolingDown);
    // The expression is 0.5 up to float rounding: the scene exit restarts the cool-down at half a
    // second, shorter than the one second a teleport gives the partner.
    EXPECT_FLOAT_EQ(gate->m_coolDown, 0.5f - 1.0f / 60.0f + 1.0f / 60.0f);
}

TEST(Gate, withoutDestinationOrPartnerNothingHappens)
{
    SpecialScene scene;
    AGate* gate = scene.make<AGate>("gate", {0.0f, 0.0f}, "idle");
    // Neither a destination nor a partner is set, so even with the avatar 10 units away the update
    // cools nothing and sends no message.
    scene.avatar.place({10.0f, 0.0f});
    gate->update(1.0f / 60.0f);
    EXPECT_FALSE(gate->m_coolingDown);
    EXPECT_TRUE(scene.avatar.messages.empty());
}

TEST(Gate, requestFromAGateMakesItThePartnerOthersChangeNothing)
{
    SpecialScene scene;
    AGate* gate = scene.make<AGate>("gate", {0.0f, 0.0f}, "one");
    AGate* other = scene.make<AGate>("gate", {900.0f, 0.0f}, "two");
    scenerytest::Recorder stranger(150);
    // request returns true for any sender, but only a gate becomes the partner. A non-gate object
    // of type 150 leaves m_partner null, and code 0 works as well as 4.
    EXPECT_TRUE(gate->request(&stranger, 4));
    EXPECT_EQ(gate->m_partner, nullptr);
    EXPECT_TRUE(gate->request(other, 0));
    EXPECT_EQ(gate->m_partner, other);
}

TEST(Gate, recordRestoresRingAndPartnerByName)
{
    SpecialScene scene;
    GatePair pair = makePair(scene, {-800.0f, 0.0f}, {800.0f, 0.0f});
    pair.a->m_destScene = ".2.1";
    pair.a->m_destGate = "far_gate";
    ASceneStringTable strings;
    std::vector<uint8_t> record(AGate::kRecordSize);
    ASSERT_TRUE(pair.a->serialize(record, strings));

    // The restored gate gets its class id and segment before reading. It comes back with
    // m_pendingFixUp set because ring and partner are found by name only later.
    auto* restored = new AGate();
    restored->m_classId = AGate::kClassId;
    restored->setSegment(&scene.segment);
    ASSERT_TRUE(restored->deserialize(record, strings));
    EXPECT_TRUE(restored->m_pendingFixUp);
    EXPECT_EQ(restored->m_destScene, ".2.1");
    EXPECT_EQ(restored->m_destGate, "far_gate");
    EXPECT_EQ(restored->m_destKind, "normal");
    // The first post-load update resolves the names. It returns true, clears the pending flag, and
    // yields the original ring rocks and gate b as partner.
    EXPECT_TRUE(restored->postLoadUpdate(1.0f / 60.0f));
    EXPECT_FALSE(restored->m_pendingFixUp);
    EXPECT_EQ(restored->m_ringRocks, pair.a->m_ringRocks);
    EXPECT_EQ(restored->m_partner, pair.b);

    // A damaged string index is refused.
    std::vector<uint8_t> damaged = record;
    damaged[64] = 0xFF;
    damaged[65] = 0xFF;
    AGate blank;
    blank.setSegment(&scene.segment);
    EXPECT_FALSE(blank.deserialize(damaged, strings));
    // Both gates are taken off the segment's run-once post-load list, and restored is taken out of
    // m_gates before it is deleted, so the segment keeps no pointer to a gate that is destroyed.
    scene.segment.cancelRunOncePostLoad(&blank);
    scene.segment.cancelRunOncePostLoad(restored);
    scene.segment.m_gates.erase(std::remove(scene.segment.m_gates.begin(), scene.segment.m_gates.end(), restored),
        scene.segment.m_gates.end());
    delete restored;
}

TEST(Gate, arrivalThroughAGateOfAnotherRoomIsNotSentBack)
{
    // Room one's gate leads to room two's gate; the scene change itself is the game
    // flow's: here the avatar leaves room one and the second room places it.
    SpecialScene scene;
    // The exit stands 20 units from the avatar and has a destination scene, so one update fires
    // it, as its cool-down shows.
    AGate* exit = scene.make<AGate>("gate", {-900.0f, 0.0f}, "exit_gate");
    exit->m_destScene = ".2.1";
    exit->m_destGate = "arrival_gate";
    scene.avatar.place({-880.0f, 0.0f});
    exit->update(1.0f / 60.0f);
    EXPECT_TRUE(exit->m_coolingDown) << "the scene exit fired";

    // A second room with flat ground. The arrival gate is created in it by name so that
    // enterByGate can look it up as arrival_gate.
    AWorldSegment room(99);
    room.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
    segmenttest::fillFlatGround(room, 8, 8, 512.0f, 2, scenerytest::kGroundHeight);
    AGameObject* made = scene.registry->createGameObjectByName("gate", {300.0f, 300.0f}, &room, "arrival_gate");
    ASSERT_NE(made, nullptr);
    room.addObject(made, true);
    auto* arrival = static_cast<AGate*>(made);
    arrival->registerWithWorld(false);
    room.flushObjectQueues();

    // Clearing the first segment's avatar hands the avatar over. enterByGate returns the named
    // gate, lands the avatar kLandingDistance from it and sets that gate cooling.
    scene.segment.m_avatar = nullptr;
    AGate* placed = room.enterByGate(&scene.avatar, "arrival_gate");
    EXPECT_EQ(placed, arrival);
    EXPECT_NEAR(glm::distance(glm::vec2(scene.avatar.m_position), glm::vec2(arrival->m_position)),
        AGate::kLandingDistance, 0.5f);
    EXPECT_TRUE(arrival->m_coolingDown) << "message 241 on arrival";
    // Two seconds beside the arrival gate leave it cooling, just as after a teleport between
    // partners, so the arriving avatar is not sent straight back.
    for (int i = 0; i < 120; ++i)
        arrival->update(1.0f / 60.0f);
    EXPECT_TRUE(arrival->m_coolingDown) << "the avatar has not walked 160 units away";
    // Teardown detaches the avatar from room before clearing it, then points avatar and test
    // segment back at each other as they were.
    room.m_avatar = nullptr;
    room.clear();
    scene.segment.m_avatar = &scene.avatar;
    scene.avatar.m_segment = &scene.segment;
}
