// Collectables: noticing and gathering by distance, the pod's states through the
// pearl's flight into the avatar, the closing on the avatar's death, the spawn delay,
// the record's state mapping, and the cluster's random walk of pods.
#include "scenery/coll_cluster.h"
#include "scenery/collectable.h"

#include "core/key_value_map.h"
#include "scenery/support/portal_scene.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

using specialtest::SpecialScene;
using namespace CollectableState;
// One 60 Hz frame; step and runUntilState advance pods by this fixed tick, so frame counts in the
// assertions correspond to seconds at that rate.
constexpr float kDt = 1.0f / 60.0f;

// Advances the pod in whole frames until the summed kDt reaches seconds. Because the float sum of
// 1/60 may land just under or over the target, step(pod, 1.0f) runs about 60 updates, not an exact
// count.
void step(ACollectable& pod, float seconds)
{
    for (float t = 0.0f; t < seconds; t += kDt)
        pod.update(kDt);
}

// Updates frame by frame until m_state equals state or limit frames have passed, and returns the
// frames used. A pod that never reaches state returns the limit (1200, 20 s at kDt), so callers
// assert the state afterwards instead of trusting the count.
int32_t runUntilState(ACollectable& pod, int32_t state, int32_t limit = 1200)
{
    int32_t frames = 0;
    while (pod.m_state != state && frames < limit) {
        pod.update(kDt);
        ++frames;
    }
    return frames;
}

} // namespace

TEST(Collectable, noticesNearAndGathersClose)
{
    struct Case {
        float distance;
        int32_t state;
    };
    // Each distance gets a fresh scene and one update. 900 leaves the pod waiting, 600 gets it
    // noticed and 60 starts it opening, so the notice edge lies between 600 and 900 and the
    // gathering edge between 60 and 600.
    const Case cases[] = {{900.0f, kWaiting}, {600.0f, kNoticed}, {60.0f, kOpening}};
    for (const Case& c : cases) {
        SpecialScene scene;
        ACollectable* pod = scene.make<ACollectable>("collectable", {0.0f, 0.0f}, "pod");
        scene.avatar.place({c.distance, 0.0f});
        pod->update(kDt);
        EXPECT_EQ(pod->m_state, c.state) << c.distance;
    }
    // A noticed pod falls back when the avatar leaves.
    SpecialScene scene;
    ACollectable* pod = scene.make<ACollectable>("collectable", {0.0f, 0.0f}, "pod");
    scene.avatar.place({600.0f, 0.0f});
    pod->update(kDt);
    // Moving from 600 to 700 is already enough for one update to drop a noticed pod back to
    // waiting.
    scene.avatar.place({700.0f, 0.0f});
    pod->update(kDt);
    EXPECT_EQ(pod->m_state, kWaiting);
}

TEST(Collectable, pearlFliesIntoTheAvatarAndThePodEndsDone)
{
    SpecialScene scene;
    ACollectable* pod = scene.make<ACollectable>("collectable", {0.0f, 0.0f}, "pod");
    scene.avatar.place({300.0f, 200.0f});
    // Sent by the avatar, the message opens the pod at once although the avatar stands about 360
    // units away (sqrt(300² + 200²)), far beyond the 60 that opened it by distance.
    scene.send(*pod, 4, &scene.avatar);
    EXPECT_EQ(pod->m_state, kOpening);
    runUntilState(*pod, kShedding);
    ASSERT_EQ(pod->m_state, kShedding);
    EXPECT_FLOAT_EQ(pod->m_flightTime, 0.0f);
    // On reaching kShedding the flight clock has not started and the pearl sits about 103 units
    // up, checked only within 60.
    EXPECT_NEAR(pod->m_pearlPosition.y, 103.0f, 60.0f);

    runUntilState(*pod, kDelivered);
    ASSERT_EQ(pod->m_state, kDelivered);
    // Delivery comes only after the flight has run longer than kArrivalFlight, and by then the
    // avatar holds kMessagePearl.
    EXPECT_GT(pod->m_flightTime, ACollectable::kArrivalFlight);
    EXPECT_TRUE(scene.avatar.got(ACollectable::kMessagePearl));
    runUntilState(*pod, kDone);
    EXPECT_EQ(pod->m_state, kDone);

    // The avatar's death closes the pod; it can be gathered again.
    pod->onMessage(256);
    EXPECT_EQ(pod->m_state, kWaiting);
    scene.send(*pod, 4, &scene.avatar);
    EXPECT_EQ(pod->m_state, kOpening);
}

TEST(Collectable, deathLeavesUnopenedAndOpeningPodsAlone)
{
    // Each state is set directly, with no avatar placed, and message 256 must leave it as it was,
    // unlike the kDone pod above, which it reset to kWaiting.
    for (int32_t state : {kWaiting, kNoticed, kOpening}) {
        SpecialScene scene;
        ACollectable* pod = scene.make<ACollectable>("collectable", {0.0f, 0.0f}, "pod");
        pod->m_state = state;
        pod->onMessage(256);
        EXPECT_EQ(pod->m_state, state);
    }
}

TEST(Collectable, spawnDelayStopsProximityButNotATouch)
{
    SpecialScene scene;
    ACollectable* pod = scene.make<ACollectable>("collectable", {0.0f, 0.0f}, "pod");
    // Message 8 arms m_spawnDelay at kSpawnDelay. With the avatar only 20 units off, well inside
    // the gathering range, a second of frames still leaves the pod waiting.
    pod->onMessage(8);
    EXPECT_FLOAT_EQ(pod->m_spawnDelay, ACollectable::kSpawnDelay);
    scene.avatar.place({20.0f, 0.0f});
    step(*pod, 1.0f);
    EXPECT_EQ(pod->m_state, kWaiting);
    scene.send(*pod, 4, &scene.avatar);
    EXPECT_EQ(pod->m_state, kOpening);
}

TEST(Collectable, recordKeepsOnlyWaitingOrDone)
{
    struct Case {
        int32_t live;
        int32_t restored;
    };
    // kOpening and kPearlFlying are saved as kWaiting, and kDelivered as kDone, so a reloaded pod
    // never resumes a half-run opening or flight.
    const Case cases[] = {{kWaiting, kWaiting}, {kOpening, kWaiting}, {kPearlFlying, kWaiting}, {kDelivered, kDone},
        {kDone, kDone}};
    SpecialScene scene;
    for (const Case& c : cases) {
        ACollectable* pod = scene.make<ACollectable>("collectable", {0.0f, 0.0f});
        // Loading solv=1 sets m_solvesScene, which the restored copy must carry as well.
        pod->parseExtraArg([] {
            XKKeyValueMap map;
            map.loadFromMemory("solv=1\n", true, "test");
            return map;
        }());
        pod->m_state = c.live;
        ASceneStringTable strings;
        std::vector<uint8_t> record(ACollectable::kRecordSize);
        ASSERT_TRUE(pod->serialize(record, strings));
        ACollectable restored;
        // The restored pod is given the same segment before its record is read.
        restored.setSegment(&scene.segment);
        ASSERT_TRUE(restored.deserialize(record, strings));
        EXPECT_EQ(restored.m_state, c.restored) << c.live;
        EXPECT_TRUE(restored.m_solvesScene);
        EXPECT_EQ(restored.m_bodyRow, pod->m_bodyRow);
        EXPECT_EQ(restored.m_fruitRow, pod->m_fruitRow);
    }
    // A damaged state is refused.
    std::vector<uint8_t> record(ACollectable::kRecordSize);
    ASceneStringTable strings;
    ASSERT_TRUE(scene.make<ACollectable>("collectable", {0.0f, 0.0f})->serialize(record, strings));
    record[52] = 9;
    ACollectable damaged;
    EXPECT_FALSE(damaged.deserialize(record, strings));
}

TEST(CollCluster, scattersPodsOnARandomWalkAndHidesItself)
{
    SpecialScene scene;
    const size_t before = scene.segment.getDynamicObjects().size();
    AGameObject* cluster = scene.make<ACollCluster>("collcluster1", {0.0f, 0.0f}, "cluster");
    // Building the cluster hides the cluster object itself and spawns its pods as dynamic objects
    // of the same segment.
    EXPECT_NE(cluster->m_flags & kObjectFlagHidden, 0u);
    std::vector<AGameObject*> pods;
    scene.segment.getDynamicObjectsOfType(ACollectable::kTypeId, pods);
    // Every dynamic object added since before is a collectable, so the cluster adds nothing else.
    EXPECT_EQ(scene.segment.getDynamicObjects().size() - before, pods.size());
    ASSERT_GE(pods.size(), 9u);
    ASSERT_LE(pods.size(), 15u);
    float previousDistance = 0.0f;
    glm::vec2 previous(0.0f);
    // Pods are taken in the order the segment lists them. The first is measured from the origin,
    // where the cluster stands, and each later one from its predecessor. Every step must fall in
    // about [180, 580], with 0.1 of slack for float error.
    for (AGameObject* pod : pods) {
        const float d = glm::distance(glm::vec2(pod->m_position), previous);
        EXPECT_GE(d, 179.9f);
        EXPECT_LT(d, 580.1f);
        previousDistance = d;
        previous = glm::vec2(pod->m_position);
    }
    // The last step measured must be nonzero, so the final pod does not sit on the one before it.
    EXPECT_GT(previousDistance, 0.0f);
}

TEST(CollCluster, placesNothingWithoutFreeGround)
{
    SpecialScene scene;
    // Water everywhere: no sample of kind 0.
    for (auto& grid : scene.segment.m_groundGrids) {
        for (int32_t r = 0; r < scene.segment.m_gridResolution; ++r)
            for (int32_t c = 0; c < scene.segment.m_gridResolution; ++c)
                grid->sampleAt(c, r).kind = 19;
    }
    // With no free ground anywhere, the cluster places no pods at all.
    scene.make<ACollCluster>("collcluster1", {0.0f, 0.0f}, "cluster");
    std::vector<AGameObject*> pods;
    scene.segment.getDynamicObjectsOfType(ACollectable::kTypeId, pods);
    EXPECT_TRUE(pods.empty());
}
