// Object pools: the line syntax, random lists resolved with a fixed seed, the pool
// and settings readers with their damaged files, the cache, random creation with
// its refusals, and the placed-object list's spacing test.
#include "segment/object_pool.h"
#include "segment/object_pool_cache.h"

#include "placement_fixture.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

using Names = std::vector<std::string>;

TEST(ObjectPool, parsesEachKindOfLine)
{
    struct Case {
        const char* line;
        bool randomList;
        int32_t pickCount;
        Names names;
        size_t children;
    };
    const Case kCases[] = {
        {"treecone", false, 0, {"treecone"}, 0},
        {" tree cone ", false, 0, {"treecone"}, 0},
        {":a,,b,", false, 0, {"a", "b"}, 0},
        {":", false, 0, {}, 0},
        {"[2;a;:b,c;[1;d;e]]", true, 2, {}, 3},
        {"[1;a;b", true, 1, {}, 2},          // no closing bracket: read to the end
        {"[3]", true, 3, {}, 0},
        {"[;;2;;a;;]", true, 2, {}, 1},      // empty pieces dropped
    };
    for (const Case& c : kCases) {
        const AObjectPoolItem item = AObjectPoolItem::parse(c.line);
        EXPECT_EQ(item.m_isRandomList, c.randomList) << c.line;
        EXPECT_EQ(item.m_pickCount, c.pickCount) << c.line;
        EXPECT_EQ(item.m_names, c.names) << c.line;
        EXPECT_EQ(item.m_children.size(), c.children) << c.line;
    }
    const AObjectPoolItem nested = AObjectPoolItem::parse("[2;a;:b,c;[1;d;e]]");
    EXPECT_EQ(nested.m_children[1].m_names, (Names{"b", "c"}));
    EXPECT_TRUE(nested.m_children[2].m_isRandomList);
    EXPECT_EQ(nested.m_children[2].m_children.size(), 2u);
}

TEST(ObjectPool, malformedOrHostileListsKeepDefaults)
{
    fixtures::clearErrorLog();
    const AObjectPoolItem bad = AObjectPoolItem::parse("[x;a;b]", "bad.opl");
    EXPECT_EQ(bad.m_pickCount, 0);
    EXPECT_EQ(fixtures::countInErrorLog("bad.opl"), 1);
    EXPECT_EQ(AObjectPoolItem::parse("[-4;a]").m_pickCount, 0);

    // Nesting deeper than the bound reads as an empty list instead of recursing on.
    std::string deep(200, '[');
    deep += "1;a";
    deep += std::string(200, ']');
    const AObjectPoolItem item = AObjectPoolItem::parse(deep);
    int32_t depth = 0;
    for (const AObjectPoolItem* at = &item; !at->m_children.empty(); at = &at->m_children[0])
        ++depth;
    EXPECT_LE(depth, kPoolListMaxDepth);
}

TEST(ObjectPool, randomListsResolveToDistinctChildren)
{
    // pickCount 2 of three children: a single name, a name list, a nested list of one.
    std::set<std::string> seen;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        AObjectPoolItem item = AObjectPoolItem::parse("[2;a;:b,c;[1;d;e]]");
        XKRandom random(seed);
        resolveRandomList(item, random);
        const bool hasA = std::count(item.m_names.begin(), item.m_names.end(), "a") == 1;
        const bool hasBc = std::count(item.m_names.begin(), item.m_names.end(), "b") == 1;
        const bool hasNested = std::count(item.m_names.begin(), item.m_names.end(), "d") +
            std::count(item.m_names.begin(), item.m_names.end(), "e") == 1;
        EXPECT_EQ(int(hasA) + int(hasBc) + int(hasNested), 2) << seed;
        EXPECT_EQ(item.m_names.size(), size_t(hasA) + 2 * size_t(hasBc) + size_t(hasNested)) << seed;
        seen.insert(item.m_names.begin(), item.m_names.end());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c", "d", "e"}));

    // A fixed seed gives a fixed answer, and more picks than children keep them all.
    AObjectPoolItem first = AObjectPoolItem::parse("[9;x;y;z]");
    AObjectPoolItem second = AObjectPoolItem::parse("[9;x;y;z]");
    XKRandom r1(5);
    XKRandom r2(5);
    resolveRandomList(first, r1);
    resolveRandomList(second, r2);
    EXPECT_EQ(first.m_names, second.m_names);
    EXPECT_EQ(std::set<std::string>(first.m_names.begin(), first.m_names.end()),
        (std::set<std::string>{"x", "y", "z"}));
}

TEST(ObjectPool, readsSegmentsAndReportsMissingOnes)
{
    fixtures::clearErrorLog();
    AObjectPool pool;
    pool.loadFromMemory("# a pool\n{\nnode\ntreecone\n:rock,boulder\n}\n{\nnoise\n[1;pebble;rock]\n}\n{\nother\nx\n}\n",
        "test.opl");
    ASSERT_NE(pool.path(), nullptr);
    EXPECT_EQ(pool.node()->m_items.size(), 2u);
    EXPECT_EQ(pool.noise()->m_items.size(), 1u);
    EXPECT_TRUE(pool.path()->m_items.empty());
    EXPECT_EQ(fixtures::countInErrorLog("Object pool config error, need a 'path' segment."), 1);
    EXPECT_EQ(fixtures::countInErrorLog("need a 'node' segment"), 0);

    // A clone is deep: resolving it leaves the original's random list alone.
    std::unique_ptr<AObjectPool> copy = pool.clone();
    XKRandom random(3);
    copy->resolveRandomLists(random);
    EXPECT_EQ(copy->noise()->m_items[0].m_names.size(), 1u);
    EXPECT_TRUE(pool.noise()->m_items[0].m_names.empty());
}

TEST(ObjectPool, settingsKeepDefaultsForMissingAndMalformedKeys)
{
    fixtures::clearErrorLog();
    AObjectPoolSettings settings;
    settings.loadFromMemory("noise_spread=5\nstep1_rand=often\npath_area_factor = 0.5 \n# step0_noise_rand=1\n",
        "test.ops");
    const AObjectPoolSettings defaults;
    EXPECT_EQ(settings.noiseSpread, 5);
    EXPECT_FLOAT_EQ(settings.pathAreaFactor, 0.5f);
    EXPECT_FLOAT_EQ(settings.step1Rand, defaults.step1Rand);
    EXPECT_FLOAT_EQ(settings.step0NoiseRand, 20.0f);
    EXPECT_EQ(settings.nrObjectTypesMax, 5);
    EXPECT_FLOAT_EQ(settings.noiseStepDistMax, 10.0f);
    EXPECT_EQ(fixtures::countInErrorLog("step1_rand"), 1);

    // A missing file is no error.
    AObjectPoolSettings missing;
    missing.loadFile("data/world/objectpools/no_such_settings_file.ops");
    EXPECT_EQ(missing.pathNoiseSpread, 8);
}

// A value outside what its key means (a percent past 100, a count in the
// billions) is taken, as the fill bounds any value, but never in silence: one line
// names the file and the key.
TEST(ObjectPool, settingsOutOfRangeAreReportedNamingFileAndKey)
{
    struct Case {
        const char* line;
        const char* key;
        bool inRange;
    };
    const Case kCases[] = {
        {"step0_noise_rand=100", "step0_noise_rand", true},
        {"step0_noise_rand=100.5", "step0_noise_rand", false},
        {"step1_rand=-1", "step1_rand", false},
        {"step2_rand_max=256", "step2_rand_max", true},
        {"step2_rand_max=2000000000", "step2_rand_max", false},
        {"noise_spread=-3", "noise_spread", false},
        {"noise_size_factor_max=5", "noise_size_factor_max", false},
        {"noise_step_dist_max=1e30", "noise_step_dist_max", false},
        {"path_area_factor=0", "path_area_factor", true},
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        AObjectPoolSettings settings;
        settings.loadFromMemory(std::string(c.line) + "\n", "range.ops");
        const AObjectPoolSettings defaults;
        EXPECT_NE(std::memcmp(&settings, &defaults, sizeof(settings)), 0) << c.line << ": the value is taken";
        const std::string expected = std::string("out of range: range.ops, ") + c.key + " (";
        EXPECT_EQ(fixtures::countInErrorLog(expected), c.inRange ? 0 : 1) << c.line << "\n" << fixtures::errorLog();
    }
    // A key no settings file has (a damaged one) is named too.
    fixtures::clearErrorLog();
    AObjectPoolSettings settings;
    settings.loadFromMemory("step1_r\xe1nd=50\n", "range.ops");
    EXPECT_EQ(fixtures::countInErrorLog("Unknown key in object pool settings, ignored: 'step1_r\xe1nd' in range.ops"), 1)
        << fixtures::errorLog();
}

TEST(ObjectPool, cacheReadsEachNameOnce)
{
    XKServiceScope<AObjectPoolCache> cache;
    fixtures::clearErrorLog();
    AObjectPool& first = cache->getPool("no_such_pool_for_tests");
    AObjectPool& again = cache->getPool("no_such_pool_for_tests");
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(fixtures::countInErrorLog("need a 'node' segment"), 1);
    EXPECT_EQ(&cache->getSettings("no_such_settings"), &cache->getSettings("no_such_settings"));
    EXPECT_EQ(cache->poolCount(), 1u);

    // A name that would leave the data folder reads nothing.
    fixtures::clearErrorLog();
    EXPECT_TRUE(cache->getPool("../secrets").node()->m_items.empty());
    EXPECT_EQ(fixtures::countInErrorLog("leaves the data folder"), 1);
}

TEST(ObjectPool, randomCreationSkipsNamelessItemsAndReportsEmptyLists)
{
    placementtest::Scene scene;
    scene.segment->setLevelDefinitionName("test_room.lvl");

    APoolCandidates none;
    EXPECT_EQ(AObjectPool::createRandomObject(none, {0.0f, 0.0f}, *scene.segment), nullptr);
    EXPECT_EQ(fixtures::countInErrorLog("Object pool is missing, in ws: test_room.lvl"), 1);

    // A random list that kept nothing is never drawn from (no modulo of 0).
    const AObjectPoolItem empty = AObjectPoolItem::parse("[0;pebble]");
    const AObjectPoolItem rock = AObjectPoolItem::parse(":rock,boulder");
    const APoolCandidates mixed{&empty, &rock, &empty};
    for (int i = 0; i < 20; ++i) {
        const AObjectPoolItem* item = nullptr;
        int32_t index = -1;
        std::unique_ptr<AGameObject> object(
            AObjectPool::createRandomObject(mixed, {0.0f, 0.0f}, *scene.segment, &item, &index));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(item, &rock);
        EXPECT_TRUE(index == 0 || index == 1);
        EXPECT_FLOAT_EQ(object->m_body.radius, index == 0 ? 30.0f : 60.0f);
    }
    fixtures::clearErrorLog();
    const APoolCandidates onlyEmpty{&empty};
    EXPECT_EQ(AObjectPool::createRandomObject(onlyEmpty, {0.0f, 0.0f}, *scene.segment), nullptr);
    EXPECT_EQ(fixtures::countInErrorLog("Object pool is missing"), 1);
}

TEST(PlacedObjectList, spacingTestCoversEveryListedObject)
{
    placementtest::Scene scene;
    auto make = [&](float x, const char* name) {
        return std::unique_ptr<AGameObject>(createPoolObject(name, {x, 0.0f}, *scene.segment));
    };
    // Pebbles (radius 10) at 0 and 100; the new one tests against both, also the last.
    auto a = make(0.0f, "pebble");
    auto b = make(100.0f, "pebble");
    struct Case {
        float x;
        float factor;
        bool accepted;
    };
    const Case kCases[] = {
        {50.0f, 1.0f, true},    // 50 from each, radii sum 20
        {115.0f, 1.0f, false},  // overlaps only the object added last
        {5.0f, 1.0f, false},    // overlaps the first
        {120.0f, 1.0f, false},  // touching counts as overlapping
        {115.0f, 0.7f, true},   // 15 > 20 x 0.7
    };
    for (const Case& c : kCases) {
        APlacedObjectList list(3);
        ASSERT_TRUE(list.addIfApart(a.get(), 1.0f));
        ASSERT_TRUE(list.addIfApart(b.get(), 1.0f));
        auto candidate = make(c.x, "pebble");
        EXPECT_EQ(list.addIfApart(candidate.get(), c.factor), c.accepted) << c.x << " " << c.factor;
        EXPECT_EQ(list.getCount(), c.accepted ? 3 : 2);
    }
    APlacedObjectList full(1);
    EXPECT_TRUE(full.addIfApart(a.get(), 1.0f));
    EXPECT_FALSE(full.addIfApart(b.get(), 1.0f));
}

TEST(ObjectPool, scatterKeepsDistancesAndStops)
{
    placementtest::Scene scene;
    APlacedObjectList list(12);
    seedRandom(9);
    AObjectPool::scatterObjects(list, *scene.segment, "rock", {0.0f, 0.0f}, 200.0f);
    EXPECT_GT(list.getCount(), 0);
    EXPECT_EQ(scene.objectCount(), static_cast<size_t>(list.getCount()));
    for (int32_t i = 0; i < list.getCount(); ++i) {
        for (int32_t j = i + 1; j < list.getCount(); ++j) {
            const glm::vec2 p{list.at(i)->m_body.x, list.at(i)->m_body.y};
            const glm::vec2 q{list.at(j)->m_body.x, list.at(j)->m_body.y};
            EXPECT_GT(glm::distance(p, q), 60.0f * kPoolScatterOverlap);
        }
        EXPECT_LE(glm::length(glm::vec2{list.at(i)->m_body.x, list.at(i)->m_body.y}), 200.0f + 1e-3f);
    }
    // A disc too small for a second rock ends after its run of failed tries.
    APlacedObjectList crowded(5);
    AObjectPool::scatterObjects(crowded, *scene.segment, "rock", {1500.0f, 1500.0f}, 5.0f);
    EXPECT_EQ(crowded.getCount(), 1);
    // An unknown descriptor ends at once without a pending object.
    APlacedObjectList unknown(3);
    AObjectPool::scatterObjects(unknown, *scene.segment, "no_such_thing", {0.0f, 0.0f}, 50.0f);
    EXPECT_EQ(unknown.getCount(), 0);
}

} // namespace
