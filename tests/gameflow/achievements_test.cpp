// The achievements store: unlocking and its design event, every tracker as a
// table of scenarios, the circle trail's bound, the file's round trip, damaged
// files, and two writers at once.
#include "gameflow/achievements.h"

#include "objects/avatar.h"
#include "objects/game_object.h"
#include "objects/voronoi_graph.h"
#include "platform/analytics.h"
#include "segment/world_segment.h"
#include "support/fake_analytics_transport.h"
#include "support/test_files.h"
#include "tests/segment/support/segment_ground.h"
#include "tests/streaming/save_slot_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace savefixtures;

// Fixed start for every clock in this file, so elapsed times in the scenarios are exact whole
// seconds.
constexpr int64_t kStartTime = 1700000000; // seconds since 1970

// An analytics client with a session, so that design events are queued.
class AnalyticsScope {
public:
    // The fake transport is declared before the client reference, so it is fully built when create
    // receives it. The session is started so that design events are queued instead of dropped.
    AnalyticsScope() : m_client(XKAnalytics::create(m_transport, std::string(), [] { return kStartTime; }))
    {
        m_client.startSession();
    }
    // The client comes from a global create, so the scope must destroy it. Each scenario then
    // starts with an empty queue.
    ~AnalyticsScope() { XKAnalytics::destroy(); }
    // Counts the queued events whose category is "design" and whose value equals the given id, so
    // repeated unlocks show up as repeated events.
    int count(const std::string& id) const
    {
        int n = 0;
        for (const XKAnalyticsEvent& event : m_client.copyQueue())
            n += event.category == "design" && event.value == id ? 1 : 0;
        return n;
    }

private:
    FakeAnalyticsTransport m_transport;
    XKAnalytics& m_client;
};

// Achievement numbers start at 1, so number 1 maps to kAchievementIds[0].
std::string eventOf(int32_t number)
{
    return std::string("achievement:") + kAchievementIds[static_cast<size_t>(number - 1)];
}

// The store of one scenario with a clock the scenario moves, a room of ground
// cells whose middle cell is blocked, and the objects the trackers look at.
class Harness {
public:
    // The store's clock reads this harness's time field, which scenarios move by hand. The folder
    // is declared before the store, so its path exists when the store is built.
    Harness() : store(folder.path() + "achievements.dat", [this] { return time; })
    {
        // Nine sites form the ground graph. The one at (500, 500) is kBlocked, found as the
        // nearest cell and flagged blocked; (150, 150) is kOpen.
        float xs[9] = {0, 0, 0, 0, 500, 150, 850, 150, 850};
        float ys[9] = {0, 0, 0, 0, 500, 150, 150, 850, 850};
        EXPECT_TRUE(ground.rebuildFromSites(ABox{0.0f, 0.0f, 1000.0f, 1000.0f}, 9, xs, ys));
        AVoronoiCell* middle = ground.findNearestCell(kBlocked);
        EXPECT_NE(middle, nullptr);
        if (middle != nullptr)
            middle->m_cellFlags = kCellFlagBlocked;
        // Plain ground with one sample of deep and one of shallow water.
        segmenttest::fillFlatGround(segment, 1, 1, 2000.0f, 20, 0.0f);
        // Two ground samples are changed to water, one deep and one shallow, for the ground-type
        // tracker's cases.
        segment.getGroundPoint(kDeepWater.x, kDeepWater.y)->kind = kGroundWaterDeep;
        segment.getGroundPoint(kShallowWater.x, kShallowWater.y)->kind = kGroundWaterShallow;
    }

    // Steps of one second at the point, the clock moving along.
    void walk(int seconds, glm::vec2 at, bool running = false, bool chased = false)
    {
        // Each second notes the avatar as a target if chased, then updates the store with a
        // one-second step, then advances the clock. The target is thus noted before the store sees
        // that second.
        for (int i = 0; i < seconds; ++i) {
            if (chased)
                store.noteTarget(&avatar);
            store.update(1.0f, AAchievementStep{&ground, at, running});
            ++time;
        }
    }
    // Points of a circle of radius 300 from angle a to b (degrees), one per step.
    void circle(float fromDegrees, float toDegrees, int points)
    {
        // Points run from the start angle up to, but not including, the end angle, on a circle of
        // radius 300 around (1000, 1000). For example, i = 30 of 120 over 0 to 360 degrees gives
        // 90 degrees, which is the point (1000, 1300).
        for (int i = 0; i < points; ++i) {
            const float angle = (fromDegrees + (toDegrees - fromDegrees) * static_cast<float>(i) / static_cast<float>(points)) * 3.14159265f / 180.0f;
            store.trackCircles(glm::vec2(1000.0f + 300.0f * std::cos(angle), 1000.0f + 300.0f * std::sin(angle)));
        }
    }
    // The harness owns each object it creates, so the returned pointers stay valid for the
    // harness's lifetime.
    AGameObject* pet(uint16_t type, const char* name)
    {
        objects.push_back(std::make_unique<AGameObject>());
        objects.back()->m_typeId = type;
        if (name != nullptr)
            objects.back()->setName(name);
        return objects.back().get();
    }

    static constexpr glm::vec2 kBlocked{500.0f, 500.0f};
    static constexpr glm::vec2 kOpen{150.0f, 150.0f};
    static constexpr glm::vec2 kDeepWater{650.0f, 650.0f};
    static constexpr glm::vec2 kShallowWater{-650.0f, 650.0f};

    TempFolder folder;
    int64_t time = kStartTime;
    AAchievements store;
    AVoronoiGraph ground;
    AWorldSegment segment{1};
    AAvatar avatar;
    std::vector<std::unique_ptr<AGameObject>> objects;
};

TEST(Achievements, unlockSetsTheFlagAndReportsIt)
{
    const AnalyticsScope analytics;
    Harness h;
    for (int32_t number = 1; number <= kAchievementCount; ++number)
        EXPECT_FALSE(h.store.isUnlocked(number));
    h.store.unlock(kAchievementTheOnlyWayOut);
    EXPECT_TRUE(h.store.isUnlocked(kAchievementTheOnlyWayOut));
    EXPECT_EQ(analytics.count("achievement:kTheOnlyWayOutIsToFinishTheGame"), 1);
    // unlock itself does not test the flag: the game's own paths do.
    h.store.unlock(kAchievementTheOnlyWayOut);
    EXPECT_EQ(analytics.count("achievement:kTheOnlyWayOutIsToFinishTheGame"), 2);

    fixtures::clearErrorLog();
    h.store.unlock(0);
    h.store.unlock(13);
    EXPECT_EQ(fixtures::countInErrorLog("Uknown achievement id: "), 2);
    EXPECT_FALSE(h.store.setFlag(-1));
    EXPECT_FALSE(h.store.isUnlocked(13));
    EXPECT_TRUE(h.store.setFlag(kAchievementTheCartographer));
    EXPECT_TRUE(h.store.isUnlocked(kAchievementTheCartographer));
    EXPECT_EQ(analytics.count("achievement:kTheCartographer"), 0);
}

TEST(Achievements, trackersUnlockOnceWhenTheirConditionHolds)
{
    struct Case {
        const char* what;
        int32_t number;
        std::function<void(Harness&)> play;
        bool unlocks;
    };
    const Case cases[] = {
        // 2: more than 180 s on blocked ground in one stretch.
        {"181 s on blocked ground", kAchievementLostInTheWoods, [](Harness& h) { h.walk(200, Harness::kBlocked); }, true},
        {"180 s on blocked ground", kAchievementLostInTheWoods, [](Harness& h) { h.walk(180, Harness::kBlocked); }, false},
        {"100 s, off, 100 s", kAchievementLostInTheWoods, [](Harness& h) {
             h.walk(100, Harness::kBlocked);
             h.walk(1, Harness::kOpen);
             h.walk(100, Harness::kBlocked);
         }, false},
        {"no current scene", kAchievementLostInTheWoods, [](Harness& h) {
             for (int i = 0; i < 300; ++i)
                 h.store.update(1.0f, AAchievementStep{nullptr, Harness::kBlocked, false});
         }, false},
        // 3: a closed circle of destroyed plants.
        {"a whole circle", kAchievementInCircles, [](Harness& h) { h.circle(0.0f, 360.0f, 120); h.circle(0.0f, 360.0f, 120); }, true},
        {"an arc that does not close", kAchievementInCircles, [](Harness& h) { h.circle(0.0f, 270.0f, 150); }, false},
        {"a pause of 3 s in the circle", kAchievementInCircles, [](Harness& h) {
             // A 3-second gap between destroyed plants breaks the trail, even though the two
             // halves form a whole circle.
             h.circle(0.0f, 180.0f, 60);
             h.time += 3;
             h.circle(180.0f, 360.0f, 60);
         }, false},
        {"a circle of points 2 s apart", kAchievementInCircles, [](Harness& h) {
             // 120 single points, 3 degrees and 2 seconds apart, make one turn. A 2-second gap
             // therefore keeps the trail.
             for (int i = 0; i < 120; ++i) {
                 h.circle(3.0f * static_cast<float>(i), 3.0f * static_cast<float>(i + 1), 1);
                 h.time += 2;
             }
         }, true},
        // 4: an hour of sitting without a reset.
        {"an hour and a second", kAchievementPractice, [](Harness& h) {
             // Sitting time is measured from the first call. 3601 s unlocks, and the extra call
             // after the unlock must not post a second event. Exactly 3600 s does not unlock.
             h.store.trackPlayTime();
             h.time += 3601;
             h.store.trackPlayTime();
             h.store.trackPlayTime();
         }, true},
        {"exactly an hour", kAchievementPractice, [](Harness& h) {
             h.store.trackPlayTime();
             h.time += 3600;
             h.store.trackPlayTime();
         }, false},
        {"stopped in between", kAchievementPractice, [](Harness& h) {
             h.store.trackPlayTime();
             h.time += 3000;
             // Stopping resets the timer, so the 3000 s and 1000 s sittings are never added
             // together.
             h.store.stopPlayTime();
             h.store.trackPlayTime();
             h.time += 1000;
             h.store.trackPlayTime();
         }, false},
        // 5: landing on ground kind 20.
        {"landing on kind 20", kAchievementMaverick, [](Harness& h) {
             // The second landing on deep water must not add a second event.
             h.store.trackGroundType(&h.segment, Harness::kDeepWater);
             h.store.trackGroundType(&h.segment, Harness::kDeepWater);
         }, true},
        {"landing elsewhere", kAchievementMaverick, [](Harness& h) {
             // Shallow water, open ground, a point with no ground sample and a missing segment all
             // fail to unlock.
             h.store.trackGroundType(&h.segment, Harness::kShallowWater);
             h.store.trackGroundType(&h.segment, Harness::kOpen);
             h.store.trackGroundType(&h.segment, glm::vec2(5000.0f, 5000.0f)); // no ground there
             h.store.trackGroundType(nullptr, Harness::kDeepWater);
         }, false},
        // 7: five tree cones within 900 of their centroid in one segment.
        {"five in one place", kAchievementCreationOfAForest, [](Harness& h) {
             const auto* segment = reinterpret_cast<const AWorldSegment*>(&h);
             // Six plantings 100 apart span x from 0 to 500, centroid at 250, so every cone lies
             // well within 900 of it.
             for (int i = 0; i < 6; ++i)
                 h.store.trackTreePlanting(segment, glm::vec2(100.0f * static_cast<float>(i), 0.0f));
         }, true},
        {"five over two segments", kAchievementCreationOfAForest, [](Harness& h) {
             const auto* first = reinterpret_cast<const AWorldSegment*>(&h);
             const auto* second = reinterpret_cast<const AWorldSegment*>(&h.store);
             for (int i = 0; i < 5; ++i)
                 h.store.trackTreePlanting(i % 2 == 0 ? first : second, glm::vec2(10.0f * static_cast<float>(i), 0.0f));
         }, false},
        {"a far planting starts over", kAchievementCreationOfAForest, [](Harness& h) {
             const auto* segment = reinterpret_cast<const AWorldSegment*>(&h);
             // Four plantings near the origin and four near x = 5000: the far group starts over,
             // so neither group reaches five.
             for (int i = 0; i < 4; ++i)
                 h.store.trackTreePlanting(segment, glm::vec2(10.0f * static_cast<float>(i), 0.0f));
             for (int i = 0; i < 4; ++i)
                 h.store.trackTreePlanting(segment, glm::vec2(5000.0f + 10.0f * static_cast<float>(i), 0.0f));
         }, false},
        // 9: chased by a wolf for more than 30 s without running.
        {"chased 35 s walking", kAchievementWalkDontRun, [](Harness& h) { h.walk(35, Harness::kOpen, false, true); }, true},
        {"chased 30 s walking", kAchievementWalkDontRun, [](Harness& h) { h.walk(31, Harness::kOpen, false, true); }, false},
        {"running once starts over", kAchievementWalkDontRun, [](Harness& h) {
             // The running second restarts the count, leaving 20 and 25 seconds, and neither
             // stretch is long enough.
             h.walk(20, Harness::kOpen, false, true);
             h.walk(1, Harness::kOpen, true, true);
             h.walk(25, Harness::kOpen, false, true);
         }, false},
        {"a 3-second pause starts over", kAchievementWalkDontRun, [](Harness& h) {
             // Three unchased seconds end the chase, while a single unchased second between 20 and
             // 15 chased seconds keeps it going.
             h.walk(20, Harness::kOpen, false, true);
             h.walk(3, Harness::kOpen, false, false);
             h.walk(25, Harness::kOpen, false, true);
         }, false},
        {"a 2-second pause does not", kAchievementWalkDontRun, [](Harness& h) {
             h.walk(20, Harness::kOpen, false, true);
             h.walk(1, Harness::kOpen, false, false);
             h.walk(15, Harness::kOpen, false, true);
         }, true},
        {"a wolf after something else", kAchievementWalkDontRun, [](Harness& h) {
             AGameObject* deer = h.pet(kTypeIdDeer, "deer");
             // A target is noted each second, but it is a deer and is cleared again, so the avatar
             // is never the one being chased.
             for (int i = 0; i < 40; ++i) {
                 h.store.noteTarget(deer);
                 h.store.noteTarget(nullptr);
                 h.walk(1, Harness::kOpen);
             }
         }, false},
        // 10: three pet rabbits with three different names.
        {"three names", kAchievementMakingFriends, [](Harness& h) {
             // The second call with the same three rabbits must not post another event.
             const std::vector<AGameObject*> pets{h.pet(kTypeIdRabbit, "a"), h.pet(kTypeIdRabbit, "b"), h.pet(kTypeIdRabbit, "c")};
             h.store.trackFriends(pets);
             h.store.trackFriends(pets);
         }, true},
        {"two alike and one unnamed", kAchievementMakingFriends, [](Harness& h) {
             // Repeated names count once. This test expects false.
             h.store.trackFriends({h.pet(kTypeIdRabbit, "a"), h.pet(kTypeIdRabbit, "a"), h.pet(kTypeIdRabbit, nullptr)});
         }, false},
        {"a named deer among them", kAchievementMakingFriends, [](Harness& h) {
             // Only rabbits count, so the named deer adds nothing.
             h.store.trackFriends({h.pet(kTypeIdRabbit, "a"), h.pet(kTypeIdDeer, "b"), h.pet(kTypeIdRabbit, nullptr)});
         }, false},
        {"two names and the empty one", kAchievementMakingFriends, [](Harness& h) {
             // The null entry adds nothing. The unnamed rabbit makes up the third distinct name
             // beside "a" and "b", as this case expects it to unlock.
             h.store.trackFriends({h.pet(kTypeIdRabbit, "a"), nullptr, h.pet(kTypeIdRabbit, nullptr), h.pet(kTypeIdRabbit, "b")});
         }, true},
    };
    // Each scenario gets a fresh analytics queue and harness. It must unlock only its own
    // achievement, and post exactly one event when it unlocks.
    for (const Case& c : cases) {
        const AnalyticsScope analytics;
        Harness h;
        c.play(h);
        EXPECT_EQ(h.store.isUnlocked(c.number), c.unlocks) << c.what;
        EXPECT_EQ(analytics.count(eventOf(c.number)), c.unlocks ? 1 : 0) << c.what;
        for (int32_t other = 1; other <= kAchievementCount; ++other) {
            if (other != c.number) {
                EXPECT_FALSE(h.store.isUnlocked(other)) << c.what << ": " << other;
            }
        }
    }
}

TEST(Achievements, theCircleTrailKeepsItsNewestPoints)
{
    Harness h;
    // Plants destroyed all over the place, without a pause: never a circle.
    uint32_t state = 12345;
    // A fixed seed gives the same points on every run. The top 24 bits of the state divided by
    // 2^24, times 1000, give x and y in [0, 1000).
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f * 1000.0f;
    };
    for (int i = 0; i < 5000; ++i) {
        const float x = next();
        h.store.trackCircles(glm::vec2(x, next()));
    }
    // 5000 scattered points fill the trail to its capacity and no further.
    EXPECT_EQ(h.store.getCircleTrailLength(), kCircleTrailCapacity);
    EXPECT_FALSE(h.store.isUnlocked(kAchievementInCircles));
    // A circle walked after all of that still counts: 511 steps a turn, so the
    // oldest and the newest point of a full trail meet.
    h.circle(0.0f, 720.0f, 1022);
    EXPECT_TRUE(h.store.isUnlocked(kAchievementInCircles));
    // Unlocking empties the trail.
    EXPECT_EQ(h.store.getCircleTrailLength(), 0u);
}

// [SECTION] The file

class AchievementsFile : public testing::Test {
protected:
    // Every test in the fixture reads and writes the same file name inside its own temporary
    // folder.
    std::string path() const { return folder.path() + "achievements.dat"; }

    TempFolder folder;
};

TEST_F(AchievementsFile, roundTrip)
{
    AAchievements store(path());
    EXPECT_FALSE(store.load()); // first run: no file, no message
    for (const int32_t number : {1, 5, 12})
        store.unlock(number);
    ASSERT_TRUE(store.save());
    ContentBuilder expected;
    // The file is compressed and holds a tag string, version 1, then the flag block's size in
    // bytes. 48 is twelve 4-byte flags, one per achievement.
    expected.str("achievements").u32(1).u32(48);
    for (int32_t number = 1; number <= kAchievementCount; ++number)
        expected.i32(number == 1 || number == 5 || number == 12 ? 1 : 0);
    EXPECT_EQ(decompress(readBytes(path())), expected.bytes);

    AAchievements loaded(path());
    ASSERT_TRUE(loaded.load());
    for (int32_t number = 1; number <= kAchievementCount; ++number)
        EXPECT_EQ(loaded.isUnlocked(number), number == 1 || number == 5 || number == 12) << number;
}

TEST_F(AchievementsFile, shortAndLongFlagBlocks)
{
    struct Case {
        const char* what;
        uint32_t size;
        int32_t flagsWritten;
        std::vector<int32_t> unlocked;
    };
    // The size field counts bytes: 12 bytes read three flags and 0 reads none. A block claiming 60
    // bytes with fifteen flags still loads only the first twelve.
    const Case cases[] = {
        {"size 12: the first three flags", 12, 12, {1, 2, 3}},
        {"size 0: none", 0, 0, {}},
        {"size 60: the first twelve", 60, 15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        ContentBuilder b;
        b.str("achievements").u32(1).u32(c.size);
        for (int32_t i = 0; i < c.flagsWritten; ++i)
            b.i32(1);
        writeBytes(path(), compress(b.bytes));
        AAchievements store(path());
        EXPECT_TRUE(store.load()) << c.what;
        for (int32_t number = 1; number <= kAchievementCount; ++number) {
            const bool expected = std::find(c.unlocked.begin(), c.unlocked.end(), number) != c.unlocked.end();
            EXPECT_EQ(store.isUnlocked(number), expected) << c.what << ": " << number;
        }
    }
}

TEST_F(AchievementsFile, aDamagedFileGivesNoAchievementsAndOneLine)
{
    auto flags = [](ContentBuilder b, int count) {
        for (int i = 0; i < count; ++i)
            b.i32(1);
        return b.bytes;
    };
    // A complete file used only to cut its last two bytes for the "file cut short" case.
    const std::string whole = compress(flags(ContentBuilder().str("achievements").u32(1).u32(48), 12));
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not compressed", "achievements"},
        {"an empty stream", compress("")},
        {"another tag", compress(flags(ContentBuilder().str("analytics").u32(1).u32(48), 12))},
        {"another version", compress(flags(ContentBuilder().str("achievements").u32(2).u32(48), 12))},
        {"cut in the flags", compress(flags(ContentBuilder().str("achievements").u32(1).u32(48), 11))},
        {"cut before the size", compress(ContentBuilder().str("achievements").u32(1).bytes)},
        {"huge tag length", compress(ContentBuilder().u32(0xFFFFFFF0u).bytes)},
        {"file cut short", whole.substr(0, whole.size() - 2)},
    };
    for (const Case& c : cases) {
        writeBytes(path(), c.file);
        fixtures::clearErrorLog();
        AAchievements store(path());
        // A flag set before a damaged load must be cleared by it, so the test checks that a failed
        // load leaves nothing unlocked. Each damaged file must log exactly one line.
        store.setFlag(kAchievementPractice);
        EXPECT_FALSE(store.load()) << c.what;
        EXPECT_EQ(fixtures::countInErrorLog("Damaged achievements file"), 1) << c.what;
        for (int32_t number = 1; number <= kAchievementCount; ++number)
            EXPECT_FALSE(store.isUnlocked(number)) << c.what << ": " << number;
        // The next save overwrites it.
        store.unlock(kAchievementMaverick);
        ASSERT_TRUE(store.save()) << c.what;
        AAchievements again(path());
        EXPECT_TRUE(again.load()) << c.what;
        EXPECT_TRUE(again.isUnlocked(kAchievementMaverick)) << c.what;
    }
}

TEST_F(AchievementsFile, aFailedSaveIsLoggedAndKeepsTheFlags)
{
    AAchievements store(path());
    store.unlock(kAchievementMaverick);
    ASSERT_TRUE(store.save());
    const std::string before = readBytes(path());
    store.unlock(kAchievementPractice);
    fixtures::clearErrorLog();
    std::filesystem::create_directories(folder.path() + "blocked");
    // The store's path is a directory, so its save cannot write the file. The other store's
    // in-memory flag and its file on disk stay as they were, since it did not save after the
    // second unlock.
    AAchievements blocked(folder.path() + "blocked");
    EXPECT_FALSE(blocked.save());
    EXPECT_EQ(fixtures::countInErrorLog("Failed to save achievements data to disk!"), 1);
    EXPECT_TRUE(store.isUnlocked(kAchievementPractice));
    EXPECT_EQ(readBytes(path()), before);
}

TEST_F(AchievementsFile, twoWritersNeverLeaveAMixedFile)
{
    // The loader's save and the main thread each unlock their own half; a writer
    // that wrote an older copy of the flags last would lose the other's unlocks.
    AAchievements store(path());
    constexpr int32_t kHalf = kAchievementCount / 2;
    // The loader thread unlocks and saves flags 1 through kHalf, while the main thread does the
    // same for the upper half. Each writes 200 times, so every flag is hit many times.
    std::thread loader([&] {
        for (int i = 0; i < 200; ++i) {
            store.unlock(1 + i % kHalf);
            EXPECT_TRUE(store.save());
        }
    });
    for (int i = 0; i < 200; ++i) {
        store.unlock(1 + kHalf + i % kHalf);
        EXPECT_TRUE(store.save());
    }
    loader.join();
    AAchievements loaded(path());
    EXPECT_TRUE(loaded.load());
    for (int32_t number = 1; number <= kAchievementCount; ++number)
        EXPECT_TRUE(loaded.isUnlocked(number)) << number;
    // Only the achievements file may be left in the folder after both writers finish, so no other
    // file remains beside it.
    EXPECT_EQ(listNames(folder.path()), (std::vector<std::string>{"achievements.dat"}));
}

} // namespace
