// The bee swarm: the shared object harness from its descriptor, its record with every
// field (and damaged ones read as defaults), a new swarm's bees, a flock that stays
// finite however its bees stand, the flight alike at any update rate, the bush visits
// that destroy every bush left, the way home without bushes, and the prey scan with
// its stings, its range for the avatar, its time limit and its rest afterwards.
#include "objects/support/object_harness.h"

#include "core/random.h"
#include "core/service.h"
#include "creatures/bee_swarm.h"
#include "creatures/creature_codes.h"
#include "creatures/support/test_animal.h"
#include "objects/avatar.h"
#include "objects/avatar_test_rig.h"
#include "objects/object_desc_manager.h"
#include "objects/support/logic_scene.h"
#include "render/color_table.h"
#include "render/resource_mgr.h"
#include "render/shadow_mgr.h"
#include "scenery/bush.h"
#include "scenery/scenery_codes.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// One update at 60 per second. run() divides a span by it to get a step count, so 0.5 s becomes
// lround(30.0) = 30 steps.
constexpr float kDt = 1.0f / 60.0f;
// BeeScene puts the avatar here before anything else. Only the prey test moves it within the
// swarm's reach.
constexpr glm::vec2 kFarAway{1900.0f, 1900.0f}; // where the avatar stands when it is not wanted

// A room with the avatar (put away in a corner), a colour scheme and the data set's
// descriptors.
struct BeeScene {
    // The avatar is moved away before any swarm exists, so no swarm sees it on its first update.
    // The segment's particle pool is reset with 512, and the bush test later reads its active
    // count.
    BeeScene()
    {
        rig.place(kFarAway);
        rig.segment.m_particles.reset(512);
    }

    // Builds a swarm from the "beeswarm1" descriptor at the given place and adds it to the dynamic
    // list. It returns nullptr after a non-fatal failure, so each caller asserts on the result
    // itself.
    ABeeSwarm* addSwarm(glm::vec2 at)
    {
        AGameObject* made = registry->createGameObjectByName("beeswarm1", at, &rig.segment, std::string());
        auto* swarm = dynamic_cast<ABeeSwarm*>(made);
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // returns a pointer.
        EXPECT_NE(swarm, nullptr) << "the descriptor \"beeswarm1\" makes no bee swarm";
        if (swarm == nullptr) {
            // The object was created for the segment but never added to its lists, so it is
            // deleted here.
            delete made;
            return nullptr;
        }
        rig.segment.addDynamicObject(swarm, true);
        return swarm;
    }

    // Bushes go into the static list. A failed cast records a non-fatal failure and returns
    // nullptr, and callers assert on that.
    ABush* addBush(glm::vec2 at)
    {
        auto* bush = dynamic_cast<ABush*>(
            registry->createGameObjectByName("bushround_green", at, &rig.segment, std::string()));
        EXPECT_NE(bush, nullptr);
        if (bush != nullptr)
            rig.segment.addStaticObject(bush, true);
        return bush;
    }

    // Rounds rather than truncates the step count. For example, 0.9 s at 144 Hz is 0.9 / (1/144) =
    // 129.6, which lround makes 130 steps rather than 129. This keeps the simulated time within
    // half a step of the span at every rate.
    void run(float seconds, float dt = kDt)
    {
        const int32_t steps = static_cast<int32_t>(std::lround(seconds / dt));
        for (int32_t i = 0; i < steps; ++i)
            rig.segment.update(dt);
    }

    avatartest::Rig rig;
    XKServiceScope<AObjectDescManager> registry;
};

// A bush counts as destroyed from the moment it starts fading out, not only once it is hidden.
// This lets the bush test check right after the update that turned the swarm away from it.
bool destroyed(const ABush& bush)
{
    return bush.isFadingOut() || (bush.m_flags & kObjectFlagHidden) != 0;
}

// Drops z, so that 3D object positions can be compared with the swarm's 2D bee positions, target
// and home.
glm::vec2 flat(const glm::vec3& p)
{
    return {p.x, p.y};
}

// Each kExposure message the test animal recorded counts as one sting. Comparing two counts shows
// whether stings went on between them.
int32_t stingsOf(const animaltest::ATestAnimal& animal)
{
    int32_t n = 0;
    for (int32_t code : animal.m_messages)
        n += code == CreatureCode::kExposure ? 1 : 0;
    return n;
}

// Copies sizeof(T) bytes from the offset, which avoids unaligned or type-punned reads. The caller
// must keep offset + sizeof(T) within the record.
template <typename T>
T readAt(const std::vector<uint8_t>& record, size_t offset)
{
    T value{};
    std::memcpy(&value, record.data() + offset, sizeof(T));
    return value;
}

// Overwrites one field in place. The damaged-record test uses it to corrupt a single field of an
// otherwise good record.
template <typename T>
void writeAt(std::vector<uint8_t>& record, size_t offset, T value)
{
    std::memcpy(record.data() + offset, &value, sizeof(T));
}

} // namespace

// [SECTION] Harness, record and a new swarm

TEST(BeeSwarmHarness, passesTheObjectHarnessFromItsDescriptor)
{
    // These scopes keep the services up for the whole test. The layers are built from the resource
    // manager, so they must come after it.
    XKServiceScope<XKResourceMgr> resources;
    avatartest::Layers layers{*resources};
    XKServiceScope<XKShadowMgr> shadows;
    XKServiceScope<AObjectDescManager> registry;
    // Runs the shared harness on objects made from the descriptor, using the record layout that
    // recordFor gives for ABeeSwarm.
    objectharness::runObjectHarnessForDescriptor("beeswarm1", objectharness::recordFor<ABeeSwarm>());
}

TEST(BeeSwarmRecord, keepsEveryFieldAndMakesNewBeesWhenRestored)
{
    BeeScene scene;
    ABeeSwarm* swarm = scene.addSwarm({200.0f, -300.0f});
    ASSERT_NE(swarm, nullptr);
    // Half a second of updates moves the bees away from where they spawned, so the check that
    // restored bees are new means something.
    scene.run(0.5f);
    // Distinct known values, so each record offset can be checked against a number rather than
    // against whatever the swarm holds.
    swarm->m_heading = 1.25f;
    swarm->m_home = {210.0f, -320.0f};
    ASSERT_NE(swarm->m_palette, nullptr);

    ASceneStringTable strings;
    // The record is pre-filled with 0xCD, so a field that serialize skipped cannot pass by
    // happening to be zero.
    std::vector<uint8_t> record(kBeeSwarmRecordSize, 0xCD);
    ASSERT_TRUE(swarm->serialize(record, strings));
    // The common object fields are read at fixed offsets; the swarm's own fields are read at the
    // named constants.
    EXPECT_EQ(readAt<float>(record, 0), swarm->m_position.x);
    EXPECT_EQ(readAt<float>(record, 4), swarm->m_position.y);
    EXPECT_EQ(readAt<uint32_t>(record, 36), swarm->m_flags);
    EXPECT_EQ(readAt<float>(record, kBeeSwarmRecordFacing), 1.25f);
    EXPECT_EQ(readAt<float>(record, kBeeSwarmRecordHomeX), 210.0f);
    EXPECT_EQ(readAt<float>(record, kBeeSwarmRecordHomeY), -320.0f);
    // The palette is stored as an index into the string table and is checked by resolving it back
    // to a name.
    const std::string* palette = strings.getString(readAt<uint32_t>(record, kBeeSwarmRecordPalette));
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(*palette, swarm->m_palette->getName());

    // A fresh swarm gets the segment before deserialize, the same order used for every restore in
    // these tests.
    ABeeSwarm restored;
    restored.setSegment(&scene.rig.segment);
    ASSERT_TRUE(restored.deserialize(record, strings));
    // Compares the whole collision body as raw bytes, not field by field.
    EXPECT_EQ(std::memcmp(&restored.m_body, &swarm->m_body, sizeof(ACollisionBody)), 0);
    EXPECT_EQ(restored.m_flags, swarm->m_flags);
    EXPECT_EQ(restored.m_aabbRadius, swarm->m_aabbRadius);
    EXPECT_EQ(restored.m_typeId, ABeeSwarm::kTypeId);
    EXPECT_EQ(restored.m_agot, swarm->m_agot);
    EXPECT_EQ(restored.m_heading, 1.25f);
    EXPECT_EQ(restored.m_home, swarm->m_home);
    EXPECT_EQ(restored.m_palette, swarm->m_palette);
    // A restored swarm is expected to be in rest, whatever state the saved one was in.
    EXPECT_TRUE(restored.m_states.isInState(BeeSwarmState::kRest));
    EXPECT_GE(restored.bees().size(), static_cast<size_t>(kBeeSwarmMinBees));
    EXPECT_LE(restored.bees().size(), static_cast<size_t>(kBeeSwarmMaxBees));
    // Bees are not part of the record. Restoring spawns new ones, so the first bee's position
    // differs from the saved swarm's.
    EXPECT_NE(restored.bees()[0].position, swarm->bees()[0].position) << "new bees";
    for (const ABee& bee : restored.bees())
        EXPECT_LE(glm::length(bee.position - flat(restored.m_position)), kBeeSpawnRadiusMax);
    // Neither the bush nor the prey link survives the record; both start empty again.
    EXPECT_EQ(restored.currentBush(), nullptr);
    EXPECT_EQ(restored.prey(), nullptr);
}

TEST(BeeSwarmRecord, readsDamagedFieldsAsDefaultsAndRefusesAShortRecord)
{
    BeeScene scene;
    ABeeSwarm* swarm = scene.addSwarm({200.0f, -300.0f});
    ASSERT_NE(swarm, nullptr);
    swarm->m_heading = 0.5f;
    swarm->m_home = {250.0f, -350.0f};
    ASceneStringTable strings;
    // A zero-filled good record that each case copies and then damages in a single field.
    std::vector<uint8_t> good(kBeeSwarmRecordSize);
    ASSERT_TRUE(swarm->serialize(good, strings));
    // The index of a path outside the data folder. The palette loader is expected to refuse it,
    // just as it refuses an index past the table.
    const uint32_t outside = strings.getIndex("../outside.clr");

    struct Case {
        const char* what;
        size_t offset;
        uint32_t bits;
        float heading;
        glm::vec2 home;
        bool palette;
    };
    // writeAt takes a uint32_t, so NaN and 1e9 are carried as their bit patterns.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t nanBits = 0;
    std::memcpy(&nanBits, &nan, sizeof(nanBits));
    const float far = 1.0e9f;
    uint32_t farBits = 0;
    std::memcpy(&farBits, &far, sizeof(farBits));
    // A damaged home component falls back to the swarm's own position in that axis. Far x gives
    // home (200, -350), and NaN y gives (250, -300). A NaN facing becomes 0.
    const Case cases[] = {
        {"facing not a number", kBeeSwarmRecordFacing, nanBits, 0.0f, {250.0f, -350.0f}, true},
        {"home x beyond any scene", kBeeSwarmRecordHomeX, farBits, 0.5f, {200.0f, -350.0f}, true},
        {"home y not a number", kBeeSwarmRecordHomeY, nanBits, 0.5f, {250.0f, -300.0f}, true},
        {"palette index past the table", kBeeSwarmRecordPalette, 9999u, 0.5f, {250.0f, -350.0f}, false},
        {"palette outside the data folder", kBeeSwarmRecordPalette, outside, 0.5f, {250.0f, -350.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy of the good record, so exactly one field is damaged
        // at a time.
        std::vector<uint8_t> record = good;
        writeAt(record, c.offset, c.bits);
        ABeeSwarm restored;
        restored.setSegment(&scene.rig.segment);
        // Damaged fields still restore successfully. Only a record that is too short is refused.
        ASSERT_TRUE(restored.deserialize(record, strings));
        EXPECT_EQ(restored.m_heading, c.heading);
        EXPECT_EQ(restored.m_home, c.home);
        EXPECT_EQ(restored.m_palette != nullptr, c.palette);
        EXPECT_GE(restored.bees().size(), static_cast<size_t>(kBeeSwarmMinBees));
    }
    ABeeSwarm shortOne;
    // Only the first 60 bytes of the good record, which deserialize must reject.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + 60);
    EXPECT_FALSE(shortOne.deserialize(cut, strings));
}

TEST(BeeSwarmSetup, hasTwentyFiveToTwentyNineBeesNearItAndPicksItsFirstBushAtOnce)
{
    BeeScene scene;
    // The swarms stand from x -300 to -20, so this bush lies between about 330 and 610 units from
    // each of them.
    ABush* bush = scene.addBush({300.0f, 100.0f}); // within reach of every choice
    ASSERT_NE(bush, nullptr);
    std::vector<ABeeSwarm*> swarms;
    // Eight swarms, 40 units apart, sample the random bee count and spawn spread eight times.
    for (int32_t i = 0; i < 8; ++i) {
        ABeeSwarm* swarm = scene.addSwarm({-300.0f + 40.0f * static_cast<float>(i), 0.0f});
        ASSERT_NE(swarm, nullptr);
        swarms.push_back(swarm);
        const auto bees = swarm->bees();
        EXPECT_GE(bees.size(), static_cast<size_t>(kBeeSwarmMinBees));
        EXPECT_LE(bees.size(), static_cast<size_t>(kBeeSwarmMaxBees));
        for (const ABee& bee : bees) {
            EXPECT_LT(glm::length(bee.position - flat(swarm->m_position)), kBeeSpawnRadiusMax);
            EXPECT_GE(bee.height, kBeeHeightMin);
            EXPECT_LT(bee.height, kBeeHeightMax);
            EXPECT_NE(bee.cursor.animation, nullptr) << "the bee art is in the data set";
        }
        // No bush is chosen when the swarm is made; the choice waits for its first update.
        EXPECT_EQ(swarm->currentBush(), nullptr);
    }
    // One update is enough for every swarm to pick the only bush and aim straight at its centre.
    scene.rig.segment.update(kDt);
    for (ABeeSwarm* swarm : swarms) {
        EXPECT_EQ(swarm->currentBush(), bush);
        EXPECT_EQ(swarm->m_target, flat(bush->m_position));
        // After a single frame the swarm is heading for the bush but not yet visiting it.
        EXPECT_FALSE(swarm->m_visiting);
    }
}

// [SECTION] Flight

TEST(BeeSwarmFlock, staysFiniteAndBoundedWhenItsBeesStandOnOneSpot)
{
    BeeScene scene;
    ABeeSwarm* swarm = scene.addSwarm({0.0f, 0.0f});
    ASSERT_NE(swarm, nullptr);
    // Recorded before anything runs, so later respawns can be shown to reuse the same storage.
    const size_t capacity = swarm->m_bees.capacity();
    // Every bee at one point with one heading puts every pair of bees at zero distance from each
    // other. The flock vector must stay finite even then.
    for (ABee& bee : swarm->m_bees) {
        bee.position = {10.0f, 10.0f};
        bee.heading = 0.0f;
    }
    for (size_t i = 0; i < swarm->m_bees.size(); ++i) {
        const glm::vec2 f = swarm->flockVector(i);
        EXPECT_TRUE(std::isfinite(f.x) && std::isfinite(f.y)) << i;
    }
    // A second of updates shows that no NaN spreads into the bees, the swarm's centre or its
    // bounding radius.
    scene.run(1.0f);
    for (const ABee& bee : swarm->bees())
        EXPECT_TRUE(std::isfinite(bee.position.x) && std::isfinite(bee.position.y) && std::isfinite(bee.heading));
    EXPECT_TRUE(std::isfinite(swarm->m_position.x) && std::isfinite(swarm->m_aabbRadius));
    // Re-running init five times must replace the bees within the same storage, keeping the count
    // at or below the maximum.
    for (int32_t i = 0; i < 5; ++i)
        swarm->init();
    EXPECT_LE(swarm->bees().size(), static_cast<size_t>(kBeeSwarmMaxBees));
    EXPECT_EQ(swarm->m_bees.capacity(), capacity) << "the bees never reallocate";
}

TEST(BeeSwarmFlight, crossesTheSameGroundPerSecondAtAnyRate)
{
    // Cruising towards a far bush for 0.9 s: every bee picks its speed once, on the
    // first update, in the same order at every rate.
    auto distanceAt = [](int32_t hz) {
        BeeScene scene;
        scene.addBush({1500.0f, 0.0f});
        ABeeSwarm* swarm = scene.addSwarm({0.0f, 0.0f});
        EXPECT_NE(swarm, nullptr);
        if (swarm == nullptr)
            return 0.0f;
        // Seeded after the swarm is made, so the speed choices on its first update follow the same
        // sequence at every rate.
        seedRandom(4242);
        const glm::vec2 start = flat(swarm->m_position);
        // 0.9 s is 54 steps at 60 Hz, 108 at 120 Hz and lround(129.6) = 130 at 144 Hz.
        scene.run(0.9f, 1.0f / static_cast<float>(hz));
        EXPECT_FALSE(swarm->m_visiting) << hz;
        return glm::length(flat(swarm->m_position) - start);
    };
    const float base = distanceAt(60);
    // More than 200 units, so the comparison is between real flights and not between two swarms
    // standing still.
    EXPECT_GT(base, 200.0f);
    for (int32_t hz : {120, 144}) {
        SCOPED_TRACE(hz);
        // The same ground within 10 % of the 60 Hz distance.
        EXPECT_NEAR(distanceAt(hz), base, 0.1f * base);
    }
}

// [SECTION] Bushes

TEST(BeeSwarmBushes, visitsBushesLeavesPollenAndDestroysEachOneItLeaves)
{
    BeeScene scene;
    std::vector<ABush*> bushes;
    // Four bushes on different sides of the origin, where the swarm starts.
    for (glm::vec2 at : {glm::vec2{450.0f, 0.0f}, glm::vec2{650.0f, 250.0f}, glm::vec2{350.0f, -300.0f},
             glm::vec2{-400.0f, 200.0f}}) {
        ABush* bush = scene.addBush(at);
        ASSERT_NE(bush, nullptr);
        bushes.push_back(bush);
    }
    ABeeSwarm* swarm = scene.addSwarm({0.0f, 0.0f});
    ASSERT_NE(swarm, nullptr);
    int32_t visits = 0;
    std::set<const ABush*> gone;
    // Starts as true, so a swarm already visiting on the first frame does not count as a new
    // visit.
    bool wasVisiting = true;
    int32_t mostParticles = 0;
    // 25 s at 60 updates per second is 1500 frames.
    for (int32_t i = 0; i < 60 * 25; ++i) {
        // The bush and the position are read before the update, so each visit and each turn is
        // checked against the state it was decided from.
        AGameObject* bushBefore = swarm->currentBush();
        const glm::vec2 before = flat(swarm->m_position); // the place the visit is decided at
        scene.rig.segment.update(kDt);
        // A visit counts on the frame m_visiting switches on. The swarm must have been within 70
        // units of the bush it had chosen.
        if (swarm->m_visiting && !wasVisiting && bushBefore != nullptr) {
            ++visits;
            EXPECT_LT(glm::length(before - flat(bushBefore->m_position)), 70.0f);
        }
        // A bush is destroyed as soon as the swarm turns to the next bush, or to a sheep
        // that a destroyed bush let out.
        if (bushBefore != nullptr && swarm->currentBush() != bushBefore) {
            EXPECT_TRUE(destroyed(*static_cast<ABush*>(bushBefore)));
        }
        // The set counts a bush once however many frames it stays destroyed, and catches it before
        // it grows back.
        for (const ABush* bush : bushes) {
            if (destroyed(*bush))
                gone.insert(bush);
        }
        wasVisiting = swarm->m_visiting;
        // The peak number of live particles over the run is kept, because pollen fades after each
        // visit.
        mostParticles = std::max(mostParticles, scene.rig.segment.m_particles.getActiveCount());
    }
    EXPECT_GE(visits, 2);
    EXPECT_GE(gone.size(), 2u) << "destroyed bushes grow back later, so each is counted when it goes";
    EXPECT_GE(mostParticles, kBeePollenParticles) << "pollen at the bushes left";
}

TEST(BeeSwarmBushes, withoutBushesFliesHomeAndStays)
{
    BeeScene scene;
    // A bush in the far corner that the swarm starting at x 1000 never visits, as the last check
    // expects.
    ABush* tooFar = scene.addBush({-1800.0f, -1800.0f});
    ABeeSwarm* swarm = scene.addSwarm({1000.0f, 0.0f});
    ASSERT_NE(swarm, nullptr);
    // The home is set after creation, so the swarm flies to this point rather than to its starting
    // place.
    swarm->m_home = {500.0f, 300.0f};
    // Six seconds to arrive within 100 units, then four more to show it does not wander off again.
    scene.run(6.0f);
    EXPECT_LT(glm::length(flat(swarm->m_position) - swarm->m_home), 100.0f);
    scene.run(4.0f);
    EXPECT_LT(glm::length(flat(swarm->m_position) - swarm->m_home), 100.0f) << "and stays";
    EXPECT_FALSE(destroyed(*tooFar));
}

// [SECTION] Prey

TEST(BeeSwarmPrey, attacksPreyInRangeStingsItAndRestsAfterwards)
{
    // A real test animal that can die, a Mover that takes stings but never dies, or the avatar.
    enum class Prey { kDeer, kSturdy, kAvatar };
    struct Case {
        const char* what;
        Prey prey;
        float distance;
        bool attacked;
        bool killed;
        float restMin; // the scan timer when the attack is over
        float restMax;
    };
    // A deer is attacked at 400 but not at 480. The avatar is attacked at 200 but not at 300, so
    // its range is shorter than a deer's. Attacks on the avatar are followed by their own rest
    // bounds.
    const Case cases[] = {
        {"a deer near by dies under the stings", Prey::kDeer, 150.0f, true, true, kBeeSwarmRestMin, kBeeSwarmRestMax},
        {"a deer at the edge of the range", Prey::kDeer, 400.0f, true, true, kBeeSwarmRestMin, kBeeSwarmRestMax},
        {"a deer beyond the range", Prey::kDeer, 480.0f, false, false, 0.0f, 0.0f},
        {"prey that stays and lives: five seconds at most", Prey::kSturdy, 100.0f, true, false, kBeeSwarmRestMin,
            kBeeSwarmRestMax},
        {"the avatar at 300 is left alone", Prey::kAvatar, 300.0f, false, false, 0.0f, 0.0f},
        {"the avatar at 200 is attacked", Prey::kAvatar, 200.0f, true, false, kBeeSwarmAvatarRestMin,
            kBeeSwarmAvatarRestMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene for each case, so no rest timer or destroyed bush carries over.
        BeeScene scene;
        AWorldSegment& segment = scene.rig.segment;
        // A bush that only records its messages (a real one may let out a sheep).
        auto* bush = new logictest::Thing(SceneryType::kBush, {0.0f, 0.0f}, 20.0f, kStaticSoft);
        segment.addStaticObject(bush, true);
        ABeeSwarm* swarm = scene.addSwarm({0.0f, 0.0f});
        ASSERT_NE(swarm, nullptr);
        const glm::vec2 at{c.distance, 0.0f};
        AGameObject* prey = nullptr;
        animaltest::ATestAnimal* deer = nullptr;
        logictest::Mover* sturdy = nullptr;
        if (c.prey == Prey::kDeer) {
            // Retained, so the pointer stays usable after the deer dies and leaves the scene; it
            // is released at the end of the case.
            deer = animaltest::addTestAnimal(segment, at, kTypeIdDeer);
            deer->m_states.setCurrentState("rest");
            deer->retain();
            prey = deer;
        } else if (c.prey == Prey::kSturdy) {
            // A Mover with the deer's type id and the dynamic agot, so the swarm's scan treats it
            // as a deer that never dies.
            sturdy = new logictest::Mover(kTypeIdDeer, at, 30.0f);
            sturdy->m_agot = kAgotDynamic;
            segment.addDynamicObject(sturdy, true);
            prey = sturdy;
        } else {
            // For the avatar case the rig's avatar is moved to the prey distance instead.
            scene.rig.place(at);
            prey = &scene.rig.avatar;
        }

        // A single update is enough for the scan to start an attack on prey in range.
        segment.update(kDt);
        EXPECT_EQ(swarm->m_states.isInState(BeeSwarmState::kAttack), c.attacked);
        EXPECT_EQ(swarm->prey() == prey, c.attacked);
        if (c.attacked) {
            // Starting an attack sends kDestroyBush to the current bush exactly once and leaves
            // the swarm with no bush.
            EXPECT_EQ(bush->count(BeeSwarmCode::kDestroyBush), 1) << "an attack leaves the bush destroyed";
            EXPECT_EQ(bush->senders.back(), swarm);
            EXPECT_EQ(swarm->currentBush(), nullptr);
        }

        // The first attack, from its start to its end.
        float attackTime = 0.0f;
        // A value below 0 means the swarm has not yet rested. The loop stops on the first frame it
        // does.
        float restAfter = -1.0f;
        bool diedWhileStung = false;
        // Prey out of reach is watched for a second, while the swarm still hovers at its bush.
        const int32_t frames = c.attacked ? 60 * 8 : 60;
        for (int32_t i = 0; i < frames && restAfter < 0.0f; ++i) {
            // Read before the update. attackTime then counts every frame that began in the attack,
            // and restAfter catches the frame the attack ends.
            const bool attacking = swarm->m_states.isInState(BeeSwarmState::kAttack);
            segment.update(kDt);
            if (attacking)
                attackTime += kDt;
            if (attacking && swarm->m_states.isInState(BeeSwarmState::kRest))
                restAfter = swarm->m_scanTimer;
            // On the first frame the deer is inactive, the stings so far are noted. Half a second
            // more must add none.
            if (deer != nullptr && !deer->isActive() && !diedWhileStung) {
                diedWhileStung = true;
                const int32_t stings = stingsOf(*deer);
                scene.run(0.5f);
                EXPECT_EQ(stingsOf(*deer), stings) << "stings stop when the prey dies";
            }
        }
        // An attack never runs longer than kBeeSwarmAttackMax, plus one frame for the step it ends
        // on.
        EXPECT_LE(attackTime, kBeeSwarmAttackMax + kDt);
        if (c.attacked) {
            EXPECT_GE(restAfter, c.restMin);
            EXPECT_LT(restAfter, c.restMax);
        } else {
            EXPECT_EQ(attackTime, 0.0f);
        }
        if (deer != nullptr) {
            EXPECT_EQ(diedWhileStung, c.killed);
            if (c.killed) {
                // At 60 updates per second, 60 stings is about one sting per frame for at least a
                // second.
                EXPECT_GE(stingsOf(*deer), 60) << "about a second of stings at least";
            }
            // Balances the retain made when the deer was added.
            segment.releaseObject(deer);
        }
        if (sturdy != nullptr) {
            // Prey that survives keeps the attack going for at least kBeeSwarmAttackMin. That is
            // one sting per 60 Hz frame of that time, with one frame of slack.
            EXPECT_GE(sturdy->count(CreatureCode::kExposure), static_cast<int32_t>(kBeeSwarmAttackMin * 60.0f) - 1);
            EXPECT_GE(attackTime, kBeeSwarmAttackMin - kDt);
        }
    }
}
