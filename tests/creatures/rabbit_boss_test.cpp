// The rabbit boss: the shared object harness; each of its three modes from start to
// end in a headless room, the avatar gathering its pets by touching them and riding by
// its input; the messages a hidden boss ignores; and the avatar that stays too far for
// the boss to appear.
#include "objects/support/object_harness.h"

#include "core/key_value_map.h"
#include "core/service.h"
#include "creatures/creature_codes.h"
#include "creatures/rabbit.h"
#include "creatures/rabbit_boss.h"
#include "objects/avatar.h"
#include "objects/avatar_test_rig.h"
#include "objects/object_desc_manager.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "scenery/sphere3d.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Frame length shared with the avatar rig. The timing checks multiply frame counts by it to get
// seconds and compare them with the boss's time constants, with a tolerance of two or three
// frames.
constexpr float kDt = avatartest::kDt;

// A sphere placed in the segment's sphere list that only records each message code it receives, in
// order. Tests read `codes` to see whether the boss told the sphere anything, what it sent and how
// many times.
class SphereStandIn : public ASphere3d {
public:
    void onMessage(int32_t code) override { codes.push_back(code); }
    std::vector<int32_t> codes;
};

// A headless room holding the avatar rig, a descriptor registry, the recording sphere and one boss
// made from the "rabbitboss" descriptor at `bossAt`. Members are built in declaration order (rig,
// registry, rabbit descriptor name, sphere, boss), so the registry exists before the constructor
// body creates anything. The mode goes through the same key-value parsing a level would use.
struct RabbitBossRoom {
    // descFolder: where descriptors are looked up (the data set's by default);
    // rabbitDesc: the descriptor the room's own rabbits are made from.
    explicit RabbitBossRoom(int32_t mode, glm::vec2 bossAt = {600.0f, 600.0f},
        const std::string& descFolder = kObjectDescFolder, std::string rabbitDesc = "rabbit")
        : registry(descFolder)
        , m_rabbitDesc(std::move(rabbitDesc))
    {
        // The sphere joins the segment's list before the boss is made, so the boss can find it
        // from its very first update.
        rig.segment.m_spheres.push_back(&sphere);
        AGameObject* made = registry->createGameObjectByName("rabbitboss", bossAt, &rig.segment, std::string());
        boss = dynamic_cast<ARabbitBoss*>(made);
        // If creation fails or yields another class, the object is deleted and `boss` stays null.
        // Every test checks it with ASSERT_NE before using it, and the destructor skips the
        // release.
        EXPECT_NE(boss, nullptr);
        if (boss == nullptr) {
            delete made;
            return;
        }
        XKKeyValueMap args;
        // The mode is written as decimal text, so mode 2 becomes "2", as it would be read from a
        // level's extra arguments.
        args.setValue(kRabbitBossModeKey, std::to_string(mode));
        boss->parseExtraArg(args);
        rig.segment.addDynamicObject(boss, true);
        // The room keeps a reference of its own on the boss. The destructor gives it back through
        // the segment's releaseObject.
        boss->retain();
    }
    // Teardown order matters. The stick is zeroed so no input carries into the release. The sphere
    // list is cleared because `sphere` is a member destroyed before `rig`, and the segment must
    // not keep its address. The avatar drops its mount and followers before the boss is released,
    // and the queues are flushed last.
    ~RabbitBossRoom()
    {
        rig.stick(0.0f, 0.0f);
        rig.segment.m_spheres.clear();
        rig.avatar.releaseMount(false);
        rig.avatar.releaseFollowers();
        if (boss != nullptr)
            rig.segment.releaseObject(boss);
        rig.segment.flushObjectQueues();
    }

    // Rabbits come from `m_rabbitDesc`, which is "room_rabbit" in the room whose folder lacks a
    // "rabbit" descriptor. A null result or an object of another class is deleted, and the caller
    // gets null.
    ARabbit* addRabbit(glm::vec2 at)
    {
        AGameObject* made = registry->createGameObjectByName(m_rabbitDesc, at, &rig.segment, std::string());
        auto* rabbit = dynamic_cast<ARabbit*>(made);
        if (rabbit == nullptr) {
            delete made;
            return nullptr;
        }
        rig.segment.addDynamicObject(rabbit, true);
        return rabbit;
    }

    // The avatar touches a rabbit beside it, which asks to become its pet.
    ARabbit* touchNewRabbit()
    {
        // 100 units to the right of the avatar, in the same row. The rabbit tests show a touch
        // from this distance makes a pet, while one from 170 does not.
        const glm::vec2 near{rig.avatar.m_position.x + 100.0f, rig.avatar.m_position.y};
        ARabbit* rabbit = addRabbit(near);
        if (rabbit != nullptr)
            rig.send(*rabbit, AvatarCode::kTouch, &rig.avatar);
        return rabbit;
    }

    // The avatar touches `count` rabbits beside it, each becoming its pet.
    void gatherPets(int32_t count)
    {
        // Each pet is touched, then awaited for up to 600 frames until it is in the pet state.
        // Forty more frames pass before the next touch, because the avatar refuses a new request
        // until its cooldown runs out.
        for (int32_t i = 0; i < count; ++i) {
            ARabbit* rabbit = touchNewRabbit();
            ASSERT_NE(rabbit, nullptr);
            rig.runUntil([&] { return rabbit->m_states.isInState(RabbitState::kPet); }, 600);
            rig.run(40); // the avatar takes pets again after a moment
        }
    }

    // Rabbits sitting close together round the point.
    void addCluster(glm::vec2 at, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            // Angle i/count of a full turn. With count 8 that is steps of 45 degrees, each rabbit
            // 60 units from `at`, so the eight sit close enough to pair up.
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
            addRabbit(at + 60.0f * glm::vec2(std::cos(a), std::sin(a)));
        }
    }

    // Scans the segment's dynamic list and keeps only active rabbits. Rabbits that have died or
    // been removed drop out of the count, which the chaser test relies on.
    std::vector<ARabbit*> rabbits() const
    {
        std::vector<ARabbit*> out;
        for (AGameObject* object : rig.segment.getDynamicObjects().objects()) {
            if (auto* rabbit = dynamic_cast<ARabbit*>(object); rabbit != nullptr && rabbit->isActive())
                out.push_back(rabbit);
        }
        return out;
    }

    // Reads the hidden bit of the boss's flags. Every mode starts with it set.
    bool hidden() const { return (boss->m_flags & kObjectFlagHidden) != 0; }

    avatartest::Rig rig;
    // Service scope that makes the descriptor manager available for the room's lifetime, reading
    // descriptors from the folder given to the constructor.
    XKServiceScope<AObjectDescManager> registry;
    std::string m_rabbitDesc;
    SphereStandIn sphere;
    ARabbitBoss* boss = nullptr;
};

// A descriptor folder of the test's own with the boss and the rabbit of the data set,
// the rabbit under another name, so that the boss's "rabbit" is missing.
struct NoRabbitDescriptor {
    // A relative path, so the folder is made under the tests' working directory.
    static constexpr const char* kFolder = "rabbit_boss_desc/";
    static constexpr const char* kRabbit = "room_rabbit";
    NoRabbitDescriptor()
    {
        std::filesystem::create_directories(kFolder);
        // The boss descriptor is copied under its own name and the rabbit's under `kRabbit`.
        // Existing copies are overwritten, so a folder left by an earlier run does no harm.
        for (const auto& [from, to] : {std::pair<const char*, const char*>{"rabbitboss", "rabbitboss"},
                 std::pair<const char*, const char*>{"rabbit", kRabbit}}) {
            std::filesystem::copy_file(std::string(kObjectDescFolder) + from + kObjectDescExtension,
                std::string(kFolder) + to + kObjectDescExtension, std::filesystem::copy_options::overwrite_existing);
        }
    }
    // Removes the folder and everything copied into it.
    ~NoRabbitDescriptor() { std::filesystem::remove_all(kFolder); }
};

// Distance in the ground plane only. The third coordinate, height, is dropped by the vec2
// conversion.
float apart(const AGameObject& a, const AGameObject& b)
{
    return glm::length(glm::vec2(a.m_position) - glm::vec2(b.m_position));
}

} // namespace

// The harness needs the resource manager, the layers built on it and the descriptor registry to
// exist as services before it runs. The scopes are declared in that order, so they are torn down
// in reverse.
TEST(RabbitBossHarness, passesTheObjectHarnessFromItsDescriptor)
{
    XKServiceScope<XKResourceMgr> resources;
    avatartest::Layers layers{*resources};
    XKServiceScope<AObjectDescManager> registry;
    objectharness::runObjectHarnessForDescriptor("rabbitboss");
}

// Mode 0 is enough, since the art comes from the descriptor whichever mode is chosen. The colour
// table must be wider than the boss's base colour index for that index to fall inside it.
TEST(RabbitBossArt, hasItsWalkAndEffects)
{
    RabbitBossRoom room(0);
    ASSERT_NE(room.boss, nullptr);
    ASSERT_NE(room.boss->m_walkAnimation.group, nullptr);
    EXPECT_NE(room.boss->m_walkAnimation.shadow, nullptr);
    EXPECT_GE(room.boss->m_walkAnimation.group->getFrameCount(), 4);
    EXPECT_NE(room.boss->m_puffEffect, nullptr);
    for (const XKImageAnimation* effect : room.boss->m_linkEffects)
        EXPECT_NE(effect, nullptr);
    ASSERT_NE(room.boss->m_colorTable, nullptr);
    EXPECT_GT(room.boss->m_colorTable->getW(), kRabbitBossBaseColorIndex);
}

// Each case builds a room already given mode 0, then parses a second map. A missing key or the
// non-numeric "two" leaves 0. "7" is stored as 7 although only modes 0 to 2 are exercised
// elsewhere. Parsing never makes the boss leave the hidden state or clears its hidden flag.
TEST(RabbitBossModes, theModeKeyIsReadAndTheBossStartsHidden)
{
    struct Case {
        const char* value; // null: no key
        int32_t mode;
    };
    const Case cases[] = {{nullptr, 0}, {"0", 0}, {"1", 1}, {"2", 2}, {"7", 7}, {"two", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "missing");
        RabbitBossRoom room(0);
        ASSERT_NE(room.boss, nullptr);
        XKKeyValueMap args;
        if (c.value != nullptr)
            args.setValue(kRabbitBossModeKey, c.value);
        room.boss->parseExtraArg(args);
        EXPECT_EQ(room.boss->m_modeValue, c.mode);
        EXPECT_EQ(room.boss->m_states.getCurrentStateName(), RabbitBossState::kHidden);
        EXPECT_TRUE(room.hidden());
    }
}

TEST(RabbitBossModes, aHiddenBossAnswersNoMessage)
{
    // Three named boss codes and three bare creature codes, each sent as from the avatar to a
    // fresh mode-1 boss. None may change its state, give it a rider or put the avatar into
    // mounting.
    for (int32_t code : {RabbitBossCode::kTouched, RabbitBossCode::kAppear, RabbitBossCode::kMounted, 32, 34, 35}) {
        SCOPED_TRACE(code);
        RabbitBossRoom room(1);
        ASSERT_NE(room.boss, nullptr);
        room.rig.send(*room.boss, code, &room.rig.avatar);
        EXPECT_EQ(room.boss->m_states.getCurrentStateName(), RabbitBossState::kHidden);
        EXPECT_EQ(room.boss->m_rider, nullptr);
        EXPECT_EQ(room.rig.avatar.m_state == kAvatarMounting, false);
    }
}

// Mode 0, step by step. One pet short of the spawner's threshold plus a cluster of eight leaves
// the boss hidden. The next pet starts the spawning, during which the boss must stay hidden every
// frame. The fade-out then follows, and after the notify delay the sphere gets a single touched
// code. At that point the avatar's followers are let go.
TEST(RabbitBossSpawner, makesTwoHundredBoundPetsOfTheAvatarUnseenThenOpensTheSphere)
{
    RabbitBossRoom room(0);
    ASSERT_NE(room.boss, nullptr);
    room.gatherPets(kRabbitBossFollowersSpawner - 1);
    room.addCluster({150.0f, 0.0f}, 8);
    room.rig.run(120);
    EXPECT_TRUE(room.boss->m_states.isInState(RabbitBossState::kHidden)) << "one pet short of the six";
    // The count includes the rabbit about to be touched, so the rabbit total can later be compared
    // with exactly `kRabbitBossSpawnTotal` more.
    const size_t before = room.rabbits().size() + 1;
    ASSERT_NE(room.touchNewRabbit(), nullptr);
    room.rig.runUntil([&] { return room.boss->m_states.isInState(RabbitBossState::kSpawnRabbits); }, 600);
    ASSERT_TRUE(room.boss->m_states.isInState(RabbitBossState::kSpawnRabbits));
    room.rig.runUntil([&] {
        // Checked inside the predicate so that every frame of the spawning, up to 40 s at 60
        // updates a second, is tested, not only the last.
        EXPECT_TRUE(room.hidden()) << "the spawner is never seen";
        return room.boss->m_states.isInState(RabbitBossState::kFadeOut);
    }, 60 * 40);
    // Two frames let the rabbits of the final batch join the dynamic list before counting.
    room.rig.run(2);
    const std::vector<ARabbit*> after = room.rabbits();
    EXPECT_EQ(after.size(), before + kRabbitBossSpawnTotal);
    int32_t bound = 0;
    for (const ARabbit* rabbit : after)
        bound += rabbit->m_boundPet && rabbit->m_owner == &room.rig.avatar ? 1 : 0;
    EXPECT_EQ(bound, kRabbitBossSpawnTotal) << "each new rabbit is a bound pet of the avatar";
    EXPECT_TRUE(room.sphere.codes.empty());
    // Frames are counted from just after the fade-out began, which is why the tolerance is three
    // frames.
    const int32_t frames = room.rig.runUntil([&] { return !room.sphere.codes.empty(); }, 60 * 6);
    EXPECT_NEAR(frames * kDt, kRabbitBossFadeNotify, 3.0f * kDt);
    EXPECT_EQ(room.sphere.codes, std::vector<int32_t>{RabbitBossCode::kTouched});
    EXPECT_EQ(room.rig.avatar.getFollowerCount(), 0) << "message 145 let the listed followers go";
    room.rig.run(60);
    EXPECT_EQ(room.sphere.codes.size(), 1u) << "told once";
    // Once faded out, the boss ignores a request to appear and stays hidden.
    room.rig.send(*room.boss, RabbitBossCode::kAppear, &room.rig.avatar);
    EXPECT_TRUE(room.hidden());
}

TEST(RabbitBossSpawner, countsTheRabbitsItMadeNotThePairsItTried)
{
    // A cluster of eight close rabbits beside the avatar gives 56 ordered pairs a
    // batch. The boss is set to spawning directly; each case runs 20 s of batches.
    struct Case {
        const char* what;
        bool descriptorMissing;
    };
    const Case cases[] = {{"the rabbit descriptor is missing", true}, {"the data set's rabbit", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the room, so the room and its registry are destroyed before the folder's
        // files are removed at the end of each case.
        std::unique_ptr<NoRabbitDescriptor> folder;
        if (c.descriptorMissing)
            folder = std::make_unique<NoRabbitDescriptor>();
        // In the missing case both the registry folder and the room's own rabbit descriptor point
        // at the copied files.
        RabbitBossRoom room(0, {600.0f, 600.0f}, c.descriptorMissing ? NoRabbitDescriptor::kFolder : kObjectDescFolder,
            c.descriptorMissing ? NoRabbitDescriptor::kRabbit : "rabbit");
        ASSERT_NE(room.boss, nullptr);
        room.addCluster({150.0f, 0.0f}, 8);
        const size_t before = room.rabbits().size();
        // Only the cluster exists: there are no pets and the boss has made nothing yet.
        ASSERT_EQ(before, 8u);
        // Both timers start at zero before the state is forced. `m_stateTime2` is then compared
        // with the number of rabbits actually added, so it must count successes only.
        room.boss->m_stateTime = 0.0f;
        room.boss->m_stateTime2 = 0.0f;
        room.boss->m_states.setCurrentState(RabbitBossState::kSpawnRabbits);
        bool fadedOut = false;
        // At most 1200 frames, 20 s at 60 updates a second, stopping on the first frame the boss
        // is fading out.
        for (int32_t i = 0; i < 60 * 20 && !fadedOut; ++i) {
            room.rig.run(1);
            fadedOut = room.boss->m_states.isInState(RabbitBossState::kFadeOut);
        }
        room.rig.run(2); // the last batch joins the room
        const size_t made = room.rabbits().size() - before;
        EXPECT_EQ(room.boss->m_stateTime2, static_cast<float>(made)) << "the count is of rabbits made";
        if (c.descriptorMissing) {
            EXPECT_EQ(made, 0u);
            EXPECT_FALSE(fadedOut) << "a spawner that made no rabbit has not made its two hundred";
            EXPECT_TRUE(room.sphere.codes.empty());
        } else {
            EXPECT_TRUE(fadedOut);
            EXPECT_EQ(made, static_cast<size_t>(kRabbitBossSpawnTotal));
        }
    }
}

// Mode 1 starts far away at (-1500, -1500). With the chaser's threshold of pets reached, it must
// show itself near the avatar in the run state. Within 12 frames, 0.2 s at 60 updates a second, it
// kills every rabbit, pets included. It then chases, notifies the sphere at its notify time, can
// be mounted by a touch and carries the rider for the ride time.
TEST(RabbitBossChaser, appearsAmongTheRabbitsKillsThemChargesAndCanBeMounted)
{
    RabbitBossRoom room(1, {-1500.0f, -1500.0f});
    ASSERT_NE(room.boss, nullptr);
    room.gatherPets(kRabbitBossFollowersChaser - 1);
    room.addCluster({150.0f, 0.0f}, 8);
    room.rig.run(120);
    EXPECT_TRUE(room.boss->m_states.isInState(RabbitBossState::kHidden)) << "one pet short of the nine";
    ASSERT_NE(room.touchNewRabbit(), nullptr);
    room.rig.runUntil([&] { return room.boss->m_states.isInState(RabbitBossState::kRun); }, 600);
    ASSERT_TRUE(room.boss->m_states.isInState(RabbitBossState::kRun));
    EXPECT_FALSE(room.hidden());
    EXPECT_LT(apart(*room.boss, room.rig.avatar), kRabbitBossPairNearAvatar) << "it appears among the rabbits";
    room.rig.run(12);
    EXPECT_TRUE(room.rabbits().empty()) << "every rabbit near dies";
    // It charges the avatar and keeps after it.
    float nearest = apart(*room.boss, room.rig.avatar);
    // Three seconds of direct segment updates. The nearest approach shows it charged within 200.
    // The final distance shows it did not run off past 1000.
    for (int32_t i = 0; i < 60 * 3; ++i) {
        room.rig.segment.update(kDt);
        nearest = std::min(nearest, apart(*room.boss, room.rig.avatar));
    }
    EXPECT_LT(nearest, 200.0f);
    EXPECT_LT(apart(*room.boss, room.rig.avatar), 1000.0f);
    room.rig.runUntil([&] { return !room.sphere.codes.empty(); }, 60 * 6);
    // `m_runTime` is read on the frame the sphere first received a code, so it tells when the
    // chase sent its message.
    EXPECT_NEAR(room.boss->m_runTime, kRabbitBossChaserNotify, 2.0f * kDt);
    // A touch lets the avatar mount it; once it lands the ride begins.
    room.rig.run(30);
    // Sent 30 frames after the notification. The touch alone sets the rider and puts the avatar
    // into mounting; only the mounted message starts the ride.
    room.rig.send(*room.boss, RabbitBossCode::kTouched, &room.rig.avatar);
    EXPECT_EQ(room.boss->m_rider, &room.rig.avatar);
    EXPECT_EQ(room.rig.avatar.m_state, kAvatarMounting);
    room.rig.send(*room.boss, RabbitBossCode::kMounted, &room.rig.avatar);
    EXPECT_TRUE(room.boss->m_states.isInState(RabbitBossState::kRider));
    const int32_t ride =
        room.rig.runUntil([&] { return !room.boss->m_states.isInState(RabbitBossState::kRider); }, 60 * 14);
    EXPECT_NEAR(ride * kDt, kRabbitBossRideTime, 2.0f * kDt);
    // The ride and its end send nothing more to the sphere, so the one code is the chase's.
    EXPECT_EQ(room.sphere.codes.size(), 1u) << "told once, by the chase";
}

// Mode 2 at (300, 0) with ten rabbits round (500, 200). While the avatar stands at (-700, 0), 1000
// from the boss, it stays hidden. Brought to the origin, 300 away, it goes straight to waiting in
// the run state: visible, with the avatar mounting and the rabbits following it. The ride lasts
// the ride time, and then the rabbits become the avatar's bound pets.
TEST(RabbitBossMount, appearsBesideTheAvatarCarriesItTwelveSecondsThenHandsTheRabbitsOver)
{
    RabbitBossRoom room(2, {300.0f, 0.0f});
    ASSERT_NE(room.boss, nullptr);
    room.addCluster({500.0f, 200.0f}, 10);
    // Too far: the rabbits gather round the boss, but the avatar is 900 or more away.
    room.rig.place({-700.0f, 0.0f});
    room.rig.run(120);
    EXPECT_TRUE(room.boss->m_states.isInState(RabbitBossState::kHidden));
    room.rig.place({0.0f, 0.0f});
    room.rig.runUntil([&] { return !room.boss->m_states.isInState(RabbitBossState::kHidden); }, 120);
    ASSERT_TRUE(room.boss->m_states.isInState(RabbitBossState::kRunWait));
    EXPECT_FALSE(room.hidden());
    EXPECT_EQ(room.rig.avatar.m_state, kAvatarMounting) << "the avatar mounts the boss";
    for (const ARabbit* rabbit : room.rabbits())
        EXPECT_EQ(rabbit->m_owner, room.boss) << "every rabbit near follows the boss";
    room.rig.runUntil([&] { return room.boss->m_states.isInState(RabbitBossState::kRider); }, 300);
    ASSERT_TRUE(room.boss->m_states.isInState(RabbitBossState::kRider));
    // The ride: the rider steers it with the input.
    const glm::vec2 start{room.boss->m_position.x, room.boss->m_position.y};
    // Stick fully on the positive y axis for the whole ride. The boss's y must grow by more than
    // 500, and `m_riderIdle` must end false because input was given.
    room.rig.stick(0.0f, 1.0f);
    const int32_t frames =
        room.rig.runUntil([&] { return !room.boss->m_states.isInState(RabbitBossState::kRider); }, 60 * 14);
    room.rig.stick(0.0f, 0.0f);
    EXPECT_NEAR(frames * kDt, kRabbitBossRideTime, 2.0f * kDt);
    EXPECT_FALSE(room.boss->m_riderIdle);
    EXPECT_GT(room.boss->m_position.y - start.y, 500.0f) << "steered up the room";
    EXPECT_TRUE(room.boss->m_states.isInState(RabbitBossState::kFadeOut));
    EXPECT_TRUE(room.hidden());
    // Once the boss fades out, the avatar is no longer riding.
    EXPECT_NE(room.rig.avatar.m_state, kAvatarRiding) << "the avatar got off";
    for (const ARabbit* rabbit : room.rabbits()) {
        EXPECT_EQ(rabbit->m_owner, &room.rig.avatar) << "the rabbits follow the avatar now";
        EXPECT_TRUE(rabbit->m_boundPet);
    }
    // Unlike the touched pets of the spawner, these bound pets keep the avatar as owner after the
    // sphere is told.
    const int32_t waited = room.rig.runUntil([&] { return !room.sphere.codes.empty(); }, 60 * 6);
    EXPECT_NEAR(waited * kDt, kRabbitBossFadeNotify, 3.0f * kDt);
    for (const ARabbit* rabbit : room.rabbits())
        EXPECT_EQ(rabbit->m_owner, &room.rig.avatar) << "bound pets stay after message 145";
}
