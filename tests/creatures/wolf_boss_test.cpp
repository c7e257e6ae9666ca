// The wolf boss and its moon: both classes through the shared object harness; the
// whole encounter in a headless room, the avatar steered by its input to each moon it
// catches, through the short runs and their flashes to the third run, whose 140 wolves
// bite the boss until the end opens the room's sphere; the run lengths, the bite limit
// and the catch count as tables; moons that cannot be caught; the room taken down at
// every phase of the fight (a moon handed to the room was once deleted twice); and a
// caught moon that leaves the room once its part is done.
#include "objects/support/object_harness.h"

#include "core/service.h"
#include "creatures/creature_codes.h"
#include "creatures/wolf.h"
#include "creatures/wolf_boss.h"
#include "creatures/wolf_moon.h"
#include "objects/avatar.h"
#include "objects/avatar_test_rig.h"
#include "objects/object_desc_manager.h"
#include "render/animation_group.h"
#include "scenery/sphere3d.h"
#include "streaming/serializer_registry.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kDt = avatartest::kDt;

// The room's first sphere, recording what it is told.
class SphereStandIn : public ASphere3d {
public:
    void onMessage(int32_t code) override { codes.push_back(code); }
    std::vector<int32_t> codes;
};

// A room with the avatar, its input and the data set's descriptors, and a boss in it.
struct BossRoom {
    explicit BossRoom(glm::vec2 avatarAt = {-1500.0f, 0.0f}, bool withBoss = true)
    {
        rig = std::make_unique<avatartest::Rig>();
        registry = std::make_unique<XKServiceScope<AObjectDescManager>>();
        rig->place(avatarAt);
        rig->avatar.m_heading = 0.0f;
        rig->segment.m_spheres.push_back(&sphere);
        if (!withBoss)
            return;
        AGameObject* made =
            (*registry)->createGameObjectByName("wolfboss", {0.0f, 0.0f}, &rig->segment, std::string());
        boss = dynamic_cast<AWolfBoss*>(made);
        EXPECT_NE(boss, nullptr) << "the descriptor \"wolfboss\" makes no wolf boss";
        if (boss == nullptr) {
            delete made;
            return;
        }
        rig->segment.addDynamicObject(boss, true);
        boss->retain(); // the test looks at it after the room removed it
    }
    ~BossRoom()
    {
        rig->stick(0.0f, 0.0f);
        rig->segment.m_spheres.clear();
        // The wolves give their hold on the avatar (which the rig owns) back while the
        // room still runs.
        std::vector<AGameObject*> wolves;
        for (AGameObject* object : rig->segment.getDynamicObjects().objects()) {
            if (dynamic_cast<AWolf*>(object) != nullptr)
                wolves.push_back(object);
        }
        for (AGameObject* wolf : wolves)
            rig->segment.removeDynamicObject(wolf);
        rig->segment.flushObjectQueues();
        if (boss != nullptr)
            rig->segment.releaseObject(boss);
        rig->segment.flushObjectQueues();
        rig.reset();
    }

    AWolfMoon* moon() const
    {
        for (AGameObject* object : rig->segment.getDynamicObjects().objects()) {
            if (auto* moon = dynamic_cast<AWolfMoon*>(object); moon != nullptr && (moon->m_flags & kObjectFlagRemoved) == 0)
                return moon;
        }
        return nullptr;
    }
    int32_t countOf(uint16_t typeId) const
    {
        int32_t n = 0;
        for (AGameObject* object : rig->segment.getDynamicObjects().objects())
            n += object->m_typeId == typeId && (object->m_flags & kObjectFlagRemoved) == 0 ? 1 : 0;
        return n;
    }
    // Wolves that are up and about within the radius of the point.
    int32_t activeWolves(glm::vec2 around = {0.0f, 0.0f}, float radius = 1e9f) const
    {
        int32_t n = 0;
        for (AGameObject* object : rig->segment.getDynamicObjects().objects()) {
            n += object->m_typeId == kTypeIdWolf && object->isActive() &&
                    glm::length(glm::vec2(object->m_position) - around) < radius
                ? 1
                : 0;
        }
        return n;
    }

    // Runs the room until a moon is out (the avatar's reset timer run past 5 s).
    AWolfMoon* waitForMoon()
    {
        rig->runUntil([&] { return moon() != nullptr; }, 60 * 8);
        return moon();
    }

    // The wolves sent ahead of the avatar would hunt it down on its way to the moon;
    // the chases here go round them (they are taken out), and only the wolves that
    // hunt the boss stay.
    void clearWolvesAhead()
    {
        std::vector<AGameObject*> out;
        for (AGameObject* object : rig->segment.getDynamicObjects().objects()) {
            auto* wolf = dynamic_cast<AWolf*>(object);
            if (wolf != nullptr && (wolf->m_target == nullptr || wolf->m_target == &rig->avatar) &&
                (wolf->m_flags & kObjectFlagRemoved) == 0)
                out.push_back(wolf);
        }
        for (AGameObject* wolf : out)
            rig->segment.removeDynamicObject(wolf);
    }

    // Steers the avatar at the moon by its input until done (by default, until the
    // boss runs); the frames taken.
    int32_t chaseMoon(int32_t maxFrames = 60 * 30, const std::function<bool()>& done = {})
    {
        int32_t frames = 0;
        auto finished = [&] { return done ? done() : boss->m_states.isInState(WolfBossState::kRun); };
        while (!finished() && frames < maxFrames) {
            clearWolvesAhead();
            if (AWolfMoon* m = moon()) {
                const glm::vec2 to = glm::vec2(m->m_position) - glm::vec2(rig->avatar.m_position);
                const float length = glm::length(to);
                if (length > 1.0f)
                    rig->stick(to.x / length, to.y / length, true);
            } else {
                rig->stick(0.0f, 0.0f);
            }
            rig->segment.update(kDt);
            ++frames;
        }
        rig->stick(0.0f, 0.0f);
        return frames;
    }

    // Catches the next moon: waits for it, then chases it.
    bool catchMoon()
    {
        if (waitForMoon() == nullptr)
            return false;
        chaseMoon();
        return boss->m_states.isInState(WolfBossState::kRun);
    }

    bool flashed() const
    {
        for (const glm::vec3& grade : rig->host.grades) {
            if (grade.z == 1000.0f)
                return true;
        }
        return false;
    }

    std::unique_ptr<avatartest::Rig> rig;
    std::unique_ptr<XKServiceScope<AObjectDescManager>> registry;
    SphereStandIn sphere;
    AWolfBoss* boss = nullptr;
};

void send(AWorldSegment& segment, AGameObject& to, int32_t code, AGameObject* sender)
{
    segment.setMessageSender(sender);
    to.onMessage(code);
    segment.setMessageSender(nullptr);
}

} // namespace

// [SECTION] Harness and art

TEST(WolfBossHarness, bothClassesPassTheObjectHarnessFromTheirDescriptors)
{
    XKServiceScope<XKResourceMgr> resources;
    avatartest::Layers layers{*resources};
    XKServiceScope<AObjectDescManager> registry;
    for (const char* name : {"wolfboss", "wolfmoon"}) {
        SCOPED_TRACE(name);
        objectharness::runObjectHarnessForDescriptor(name);
    }
}

TEST(WolfBossHarness, neitherClassIsWrittenToTheSceneCache)
{
    XKServiceScope<XKResourceMgr> resources;
    XKServiceScope<AObjectDescManager> registry;
    XKServiceScope<ASerializerRegistry> serializers;
    for (int32_t classId : {kClassIdAWolfBoss, kClassIdAWolfMoon}) {
        EXPECT_EQ(serializers->findSerializer(static_cast<uint32_t>(classId)), nullptr) << classId;
        EXPECT_EQ(serializers->findDeserializer(static_cast<uint32_t>(classId)), nullptr) << classId;
    }
}

TEST(WolfBossArt, theBossAndEveryMoonHaveTheirAnimations)
{
    BossRoom room;
    ASSERT_NE(room.boss, nullptr);
    ASSERT_NE(room.boss->m_runAnim.group, nullptr);
    EXPECT_NE(room.boss->m_runAnim.shadow, nullptr);
    EXPECT_GE(room.boss->m_runAnim.group->getFrameCount(), 7) << "ripples start on frames 3 and 6";
    for (const XKImageAnimation* effect : room.boss->m_burstEffects)
        EXPECT_NE(effect, nullptr);
    ASSERT_NE(room.boss->m_pendingMoon, nullptr) << "the boss makes its first moon at set-up";
    EXPECT_NE(room.boss->m_pendingMoon->m_moonAnim, nullptr);
    EXPECT_NE(room.boss->m_pendingMoon->m_fadeAnim, nullptr);
    EXPECT_TRUE((room.boss->m_flags & kObjectFlagHidden) != 0) << "the boss waits unseen";
    EXPECT_EQ(room.boss->m_typeId, kTypeIdWolfBoss);
    EXPECT_FLOAT_EQ(room.boss->m_scale, kWolfBossScale);
}

// [SECTION] The whole encounter

TEST(WolfBossFight, threeCatchesTwoShortRunsThenTheWolvesUntilTheSphereOpens)
{
    BossRoom room;
    ASSERT_NE(room.boss, nullptr);
    AAvatar& avatar = room.rig->avatar;
    AWolfBoss& boss = *room.boss;

    // Wolves are sent ahead of the avatar while it looks for the moon.
    room.rig->run(2);
    EXPECT_GE(room.countOf(kTypeIdWolf), 1) << "a sleeping wolf ahead of the avatar";

    const float runLengths[] = {kWolfBossFirstRun, kWolfBossSecondRun};
    for (int32_t catchIndex = 0; catchIndex < 2; ++catchIndex) {
        SCOPED_TRACE(testing::Message() << "catch " << catchIndex + 1);
        room.rig->host.grades.clear();
        ASSERT_TRUE(room.catchMoon()) << "the avatar never caught the moon";
        EXPECT_EQ(boss.m_moonsTaken, catchIndex + 1);
        EXPECT_TRUE((avatar.m_flags & kObjectFlagHidden) != 0) << "the boss runs in the avatar's place";
        EXPECT_EQ(avatar.m_state, kAvatarHold);
        EXPECT_TRUE(boss.isActive());
        // The player steers the giant wolf; the hidden avatar is carried ahead of it.
        room.rig->stick(0.0f, 1.0f);
        int32_t frames = 0;
        while (boss.m_states.isInState(WolfBossState::kRun) && frames < 60 * 10) {
            room.rig->segment.update(kDt);
            ++frames;
            if (boss.m_states.isInState(WolfBossState::kRun)) {
                const glm::vec2 ahead = glm::vec2(avatar.m_position) - glm::vec2(boss.m_position);
                EXPECT_NEAR(glm::length(ahead), kWolfBossAvatarAhead, 1.0f);
            }
        }
        room.rig->stick(0.0f, 0.0f);
        EXPECT_NEAR(frames * kDt, runLengths[catchIndex], 2.5f * kDt);
        EXPECT_TRUE(room.flashed()) << "the flash ends the run";
        EXPECT_TRUE((boss.m_flags & kObjectFlagHidden) != 0);
        EXPECT_TRUE((avatar.m_flags & kObjectFlagHidden) == 0);
        EXPECT_EQ(avatar.m_state, kAvatarWalk);
        EXPECT_FALSE(boss.m_moonPlaced);
    }

    // The third catch: 140 wolves hunt the boss and die biting it.
    ASSERT_TRUE(room.catchMoon());
    EXPECT_EQ(boss.m_moonsTaken, 3);
    room.rig->runUntil([&] { return boss.m_runTime >= kWolfBossSummonedAt; }, 60 * 3);
    room.rig->segment.flushObjectQueues();
    EXPECT_GE(room.activeWolves(), kWolfBossSummonCount);
    int32_t hunting = 0;
    for (AGameObject* object : room.rig->segment.getDynamicObjects().objects()) {
        if (auto* wolf = dynamic_cast<AWolf*>(object); wolf != nullptr && wolf->m_target == &boss)
            ++hunting;
    }
    EXPECT_GE(hunting, kWolfBossSummonCount) << "the summoned wolves hunt the boss, not the avatar";
    room.rig->runUntil([&] { return boss.m_states.isInState(CreatureState::kDead) ||
                                    (boss.m_flags & kObjectFlagRemoved) != 0; },
        60 * 12);
    EXPECT_GT(boss.m_bitesTaken, 0) << "the wolves reached the boss";
    EXPECT_TRUE((avatar.m_flags & kObjectFlagHidden) == 0);
    ASSERT_EQ(room.sphere.codes.size(), 1u);
    EXPECT_EQ(room.sphere.codes[0], WolfBossCode::kActivateSphere);
    const glm::vec2 end{boss.m_position.x, boss.m_position.y};
    room.rig->run(10);
    EXPECT_EQ(room.activeWolves(end, kWolfBossEndRadius - 100.0f), 0) << "the end clears the wolves round the boss";
    EXPECT_TRUE((boss.m_flags & kObjectFlagRemoved) != 0) << "the boss leaves the room";
}

TEST(WolfBossFight, runLengthsByCatchAndTheLastRunsEnds)
{
    // The last run's clock jumps from 1 s to 3 s when it summons the wolves.
    constexpr float kLastRunLasts = kWolfBossLastRun - (kWolfBossSummonedAt - kWolfBossSummonFrom);
    struct Case {
        const char* what;
        int32_t moonsBefore;   // catches before this one
        bool avatarDied;       // the avatar's death broadcast came first: one catch less
        int32_t bites;         // bites taken at the start of the run
        float endsAfter;       // seconds until the run is over
        const char* endState;
        bool flash;            // a flash before the end
        bool sphereOpens;
    };
    const Case cases[] = {
        {"first catch", 0, false, 0, kWolfBossFirstRun, WolfBossState::kMoon, true, false},
        {"second catch", 1, false, 0, kWolfBossSecondRun, WolfBossState::kMoon, true, false},
        {"a third catch after the avatar died", 2, true, 0, kWolfBossSecondRun, WolfBossState::kMoon, true, false},
        {"third catch times out", 2, false, 0, kLastRunLasts, CreatureState::kDead, false, true},
        {"third catch, 160 bites", 2, false, kWolfBossBiteLimit, 0.0f, CreatureState::kDead, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossRoom room;
        ASSERT_NE(room.boss, nullptr);
        AWolfBoss& boss = *room.boss;
        boss.m_moonsTaken = c.moonsBefore;
        if (c.avatarDied)
            send(room.rig->segment, boss, WolfBossCode::kAvatarGone, nullptr);
        send(room.rig->segment, boss, WolfBossCode::kMoonCaught, nullptr);
        ASSERT_TRUE(boss.m_states.isInState(WolfBossState::kRun));
        // A biter out of reach of the boss's last broadcast.
        auto* biter = new avatartest::Animal(kTypeIdWolf, glm::vec3(1900.0f, 1900.0f, 25.0f));
        room.rig->add(biter);
        for (int32_t i = 0; i < c.bites; ++i)
            send(room.rig->segment, boss, WolfBossCode::kBite, biter);
        EXPECT_EQ(biter->count(CreatureCode::kDie), c.bites) << "each biter is sent its death";
        room.rig->host.grades.clear();
        int32_t frames = 0;
        while (boss.m_states.isInState(WolfBossState::kRun) && frames < 60 * 20) {
            room.rig->segment.update(kDt);
            ++frames;
        }
        if (boss.m_bitesTaken < kWolfBossBiteLimit) {
            EXPECT_NEAR(frames * kDt, c.endsAfter, 2.5f * kDt);
        } else {
            EXPECT_LE(frames * kDt, kLastRunLasts) << "the summoned wolves' bites may end it first";
        }
        EXPECT_EQ(boss.m_states.getCurrentStateName(), c.endState);
        EXPECT_EQ(room.flashed(), c.flash);
        EXPECT_EQ(!room.sphere.codes.empty(), c.sphereOpens);
    }
}

TEST(WolfBossMessages, answerEachCodeByState)
{
    struct Case {
        const char* what;
        bool running;
        int32_t moonsBefore;
        int32_t code;
        bool fromBoss;         // the boss itself sends it (its own broadcast)
        int32_t moonsAfter;
        int32_t bitesAfter;
        bool placedAfter;
    };
    const Case cases[] = {
        {"256 lowers the catches", false, 2, WolfBossCode::kAvatarGone, false, 1, 0, true},
        {"256 never below 0", false, 0, WolfBossCode::kAvatarGone, false, 0, 0, true},
        {"the moon left", false, 1, WolfBossCode::kMoonLeft, false, 1, 0, false},
        {"the moon left while running is ignored", true, 1, WolfBossCode::kMoonLeft, false, 1, 0, true},
        {"a bite while running", true, 1, WolfBossCode::kBite, false, 1, 1, true},
        {"its own broadcast is no bite", true, 1, WolfBossCode::kBite, true, 1, 0, true},
        {"no bites while waiting for the moon", false, 1, WolfBossCode::kBite, false, 1, 0, true},
        {"freeze is not the boss's", false, 1, CreatureCode::kFreeze, false, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossRoom room;
        ASSERT_NE(room.boss, nullptr);
        AWolfBoss& boss = *room.boss;
        boss.m_moonsTaken = c.moonsBefore;
        if (c.running)
            boss.m_states.setCurrentState(WolfBossState::kRun);
        boss.m_moonPlaced = true;
        room.rig->avatar.m_resetTimer = 4.0f;
        send(room.rig->segment, boss, c.code, c.fromBoss ? static_cast<AGameObject*>(&boss) : nullptr);
        EXPECT_EQ(boss.m_moonsTaken, c.moonsAfter);
        EXPECT_EQ(boss.m_bitesTaken, c.bitesAfter);
        EXPECT_EQ(boss.m_moonPlaced, c.placedAfter);
        EXPECT_EQ(room.rig->avatar.m_resetTimer == 0.0f, !c.placedAfter) << "a lost moon restarts the wait";
        EXPECT_EQ(boss.m_states.getCurrentStateName(), c.running ? WolfBossState::kRun : WolfBossState::kMoon);
    }
}

// [SECTION] Moons

TEST(WolfMoon, onlyAFullMoonIsCaughtAndEveryMoonLeavesTheRoomWhenItsPartIsDone)
{
    struct Case {
        const char* graphics;
        AWolfMoonKind kind;
        bool caught;
    };
    const Case cases[] = {
        {"full", AWolfMoonKind::kFull, true},
        {"half", AWolfMoonKind::kHalf, false},
        {"rising", AWolfMoonKind::kRising, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graphics);
        BossRoom room({-1500.0f, 0.0f}, false);
        AGameObjectDesc desc = *(*room.registry)->getObjectDesc("wolfmoon");
        desc.m_graphics = c.graphics;
        auto* moon = dynamic_cast<AWolfMoon*>(
            (*room.registry)->createGameObject(&desc, {0.0f, 0.0f}, &room.rig->segment, std::string()));
        ASSERT_NE(moon, nullptr);
        EXPECT_EQ(moon->m_kind, c.kind);
        room.rig->segment.addDynamicObject(moon, true);
        moon->retain();
        auto* boss = new avatartest::Animal(kTypeIdWolfBoss, glm::vec3(1900.0f, 1900.0f, 25.0f));
        room.rig->add(boss);
        EXPECT_TRUE(moon->request(boss, WolfMoonCode::kTakeBoss));
        EXPECT_FALSE(moon->request(boss, WolfMoonCode::kTakeBoss + 1));
        // The avatar chases it for a while, then stands and waits: a full moon is
        // caught on the way, the others give up after ten seconds of waiting.
        auto gone = [&] { return (moon->m_flags & kObjectFlagRemoved) != 0; };
        room.chaseMoon(60 * 8, gone);
        room.rig->runUntil(gone, 60 * 20);
        EXPECT_TRUE(gone()) << "its part done, the moon leaves the room";
        EXPECT_EQ(boss->count(WolfMoonCode::kCaught), c.caught ? 1 : 0);
        EXPECT_EQ(boss->count(WolfMoonCode::kLeft), c.caught ? 0 : 1);
        EXPECT_EQ(moon->m_phase, c.caught ? AWolfMoonPhase::kGone : AWolfMoonPhase::kFleeing);
        EXPECT_TRUE((moon->m_flags & kObjectFlagHidden) != 0);
        EXPECT_EQ(moon->m_boss, nullptr) << "the moon lets its boss go";
        room.rig->segment.update(kDt);
        EXPECT_EQ(room.countOf(kTypeIdWolfMoon), 0);
        room.rig->segment.releaseObject(moon);
    }
}

TEST(WolfMoon, caughtMoonsDoNotPileUpInTheRoom)
{
    BossRoom room;
    ASSERT_NE(room.boss, nullptr);
    for (int32_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(room.catchMoon());
        room.rig->runUntil([&] { return room.boss->m_states.isInState(WolfBossState::kMoon); }, 60 * 5);
        room.rig->run(2);
        EXPECT_EQ(room.countOf(kTypeIdWolfMoon), 0) << "catch " << i + 1;
    }
}

TEST(WolfMoon, driftsTheSameAtAnyUpdateRate)
{
    struct Case {
        int32_t hz;
    };
    const Case cases[] = {{60}, {120}, {144}};
    glm::vec2 reference{0.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        BossRoom room({-1000.0f, 0.0f});
        ASSERT_NE(room.boss, nullptr);
        auto* moon = dynamic_cast<AWolfMoon*>(
            (*room.registry)->createGameObjectByName("wolfmoon", {-500.0f, 0.0f}, &room.rig->segment, std::string()));
        ASSERT_NE(moon, nullptr);
        moon->m_phase = AWolfMoonPhase::kFleeing;
        moon->m_fleeDirection = {1.0f, 0.0f};
        moon->m_kind = AWolfMoonKind::kHalf;
        room.rig->segment.addDynamicObject(moon, true);
        moon->retain();
        const float dt = 1.0f / static_cast<float>(c.hz);
        for (int32_t i = 0; i < c.hz; ++i)
            moon->update(dt);
        const glm::vec2 at{moon->m_position.x, moon->m_position.y};
        if (c.hz == 60)
            reference = at;
        else
            EXPECT_NEAR(glm::length(at - reference), 0.0f, 0.03f * glm::length(reference - glm::vec2(-500.0f, 0.0f)));
        room.rig->segment.releaseObject(moon);
    }
}

// [SECTION] Ownership of the first moon

TEST(WolfBossOwnership, theRoomCanBeTakenDownAtEveryPhaseOfTheFight)
{
    struct Case {
        const char* what;
        std::function<void(BossRoom&)> reach;
    };
    const Case cases[] = {
        {"before a moon is out", [](BossRoom& room) { room.rig->run(5); }},
        {"the first moon out", [](BossRoom& room) {
             ASSERT_NE(room.waitForMoon(), nullptr);
             EXPECT_EQ(room.boss->m_pendingMoon, nullptr) << "the room owns the moon now";
         }},
        {"the moon fading", [](BossRoom& room) {
             ASSERT_NE(room.waitForMoon(), nullptr);
             room.rig->runUntil([&] {
                 AWolfMoon* moon = room.moon();
                 if (moon != nullptr)
                     room.rig->place(glm::vec2(moon->m_position) - glm::vec2(100.0f, 0.0f));
                 return moon == nullptr || moon->m_phase == AWolfMoonPhase::kFading;
             });
         }},
        {"a short run", [](BossRoom& room) {
             ASSERT_TRUE(room.catchMoon());
             room.rig->run(20);
         }},
        {"a second moon out", [](BossRoom& room) {
             ASSERT_TRUE(room.catchMoon());
             room.rig->runUntil([&] { return room.boss->m_states.isInState(WolfBossState::kMoon); });
             ASSERT_NE(room.waitForMoon(), nullptr);
         }},
        {"the wolves summoned", [](BossRoom& room) {
             room.boss->m_moonsTaken = 2;
             ASSERT_TRUE(room.catchMoon());
             room.rig->runUntil([&] { return room.boss->m_runTime >= kWolfBossSummonedAt; });
             room.rig->run(30);
         }},
        {"after the end", [](BossRoom& room) {
             room.boss->m_moonsTaken = 2;
             send(room.rig->segment, *room.boss, WolfBossCode::kMoonCaught, nullptr);
             room.boss->finish();
             room.rig->run(3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto room = std::make_unique<BossRoom>();
        ASSERT_NE(room->boss, nullptr);
        c.reach(*room);
        // The room and the boss go; a moon must be deleted exactly once (the address
        // sanitizer build reports a second delete).
        room.reset();
    }
}
