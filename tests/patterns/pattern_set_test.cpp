// Pattern sets: folders and groups as they are read, the choice rules of the simple,
// large and ground (stone and destroy) choices per difficulty, the bag of groups, the
// memory of a game and its cache file (written atomically, read back with strict
// section tags and bounds), and the lock that lets the loader thread choose and save
// while the main thread resets.
#include "patterns/pattern_set.h"

#include "core/inflate_reader.h"
#include "core/random.h"
#include "patterns/support/pattern_fixtures.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using patterntest::CacheContent;
using patterntest::GroupSpec;

// Rows whose angle may be anything are checked against the range 0 to 2 × kPi, so a chosen angle
// of exactly two half turns still passes.
constexpr float kPi = 3.14159265f;

// A set read from a folder of the test's own.
struct FolderSet {
    // The folder is written before it is loaded, so loadFolder reads only the groups and location
    // counts given here, under the test's own root.
    FolderSet(const std::string& root, const std::string& name, const std::vector<GroupSpec>& groups)
    {
        patterntest::writeSetFolder(root, name, groups);
        set.loadFolder(name, root);
    }
    APatternSet set;
};

// A missing choice and a choice without a layout (as a large choice with a negative index gives)
// both count as 0 locations, so callers can compare without dereferencing a null layout.
size_t countOf(const std::optional<APatternLayoutRef>& ref)
{
    return ref.has_value() && ref->layout != nullptr ? ref->layout->getLocationCount() : 0;
}

// Gives an empty name for a missing choice or a choice without a layout, so comparisons and set
// inserts stay valid when nothing was chosen.
std::string groupOf(const std::optional<APatternLayoutRef>& ref)
{
    return ref.has_value() && ref->layout != nullptr ? ref->layout->m_groupName : std::string();
}

// One line of a difficulty table: what a choice at that difficulty may give. expectRow checks a
// single choice against it.
struct Row {
    int32_t difficulty;
    std::set<size_t> counts; // the location counts the choice may give
    bool regularPool, keepRandomState, snapToPath, decorated;
    int32_t blockerMode;
    float angleStep; // the angle is a whole multiple of it (0: the angle is 0; -1: any angle)
    // The number of steps the angle may take. With step q and 4 steps, the angle must be 0, q, 2q
    // or 3q.
    int32_t angleSteps;
    float scaleMin, scaleMax;
};

// The location count must be one of the row's counts, and the flags and blocker mode must match
// exactly. For example, with angleStep q and angleSteps 4, an angle of 3.1415927 gives 3.1415927 /
// 1.5707964 = 2.0. That rounds to 2, which is within 1e-4 of the quotient and below 4, so it
// passes.
void expectRow(const APatternLayoutRef& ref, const Row& row)
{
    EXPECT_TRUE(row.counts.count(ref.layout->getLocationCount())) << ref.layout->getLocationCount();
    EXPECT_EQ(ref.regularPool, row.regularPool);
    EXPECT_EQ(ref.keepRandomState, row.keepRandomState);
    EXPECT_EQ(ref.snapToPath, row.snapToPath);
    EXPECT_EQ(ref.decorated, row.decorated);
    EXPECT_EQ(ref.blockerMode, row.blockerMode);
    // A zero step means the rule never turns the layout, so the angle is compared exactly, not
    // within a tolerance.
    if (row.angleStep == 0.0f) {
        EXPECT_EQ(ref.angle, 0.0f);
    } else if (row.angleStep < 0.0f) {
        EXPECT_GE(ref.angle, 0.0f);
        EXPECT_LE(ref.angle, 2.0f * kPi);
    } else {
        // Float division leaves a small error, so the quotient only has to lie within 1e-4 of a
        // whole number.
        const float steps = ref.angle / row.angleStep;
        EXPECT_NEAR(steps, std::round(steps), 1e-4f);
        EXPECT_LT(std::round(steps), static_cast<float>(row.angleSteps));
    }
    // Equal bounds mean a fixed scale, compared exactly. Otherwise the scale may lie anywhere in
    // the closed range.
    if (row.scaleMin == row.scaleMax) {
        EXPECT_EQ(ref.scale, row.scaleMin);
    } else {
        EXPECT_GE(ref.scale, row.scaleMin);
        EXPECT_LE(ref.scale, row.scaleMax);
    }
    // Every choice carries a random value from 0 to 100 inclusive, whatever its rule.
    EXPECT_GE(ref.randomValue, 0);
    EXPECT_LE(ref.randomValue, 100);
}

} // namespace

// [SECTION] Folders

TEST(PatternSet, readsGroupFoldersInByteOrderAndSkipsFilesAndDottedFolders)
{
    // "c.old" is a dotted folder and is skipped. "C_upper" comes first because the order is by
    // bytes, and 'C' sorts before every lowercase letter, so three groups remain.
    FolderSet folder("sets/", "order", {{"b_two", {3}}, {"a_one", {5, 4}}, {"c.old", {6}}, {"C_upper", {2}}});
    // A layout file lying directly in the set folder, outside any group folder, is not a group and
    // adds nothing.
    fixtures::writeText("sets/order/stray.ptr", patterntest::layoutText(9));
    APatternSet& set = folder.set;
    EXPECT_EQ(set.getName(), "order");
    ASSERT_EQ(set.getGroupCount(), 3u);
    EXPECT_EQ(set.getGroup(0)->getName(), "C_upper");
    EXPECT_EQ(set.getGroup(1)->getName(), "a_one");
    EXPECT_EQ(set.getGroup(2)->getName(), "b_two");
    // Layouts by file name, so a seed picks the same one on every file system.
    ASSERT_EQ(set.getGroup(1)->getLayouts().size(), 2u);
    EXPECT_EQ(set.getGroup(1)->getLayouts()[0]->m_fileName, "l4.ptr");
    EXPECT_EQ(set.getGroup(1)->getLayouts()[0]->m_groupName, "a_one");
    EXPECT_EQ(set.getGroup(1)->getLayouts()[1]->getLocationCount(), 5u);
    // After a load, the bag holds every group the set read, here three.
    EXPECT_EQ(set.getUsage().groupBag.size(), 3u);

    // The log is cleared first, so the count below covers only this one failed load.
    fixtures::clearErrorLog();
    APatternSet missing;
    missing.loadFolder("absent", "sets/");
    EXPECT_EQ(missing.getGroupCount(), 0u);
    EXPECT_EQ(fixtures::countInErrorLog("Failed to load pattern folder. Not good. sets/absent"), 1);
}

// [SECTION] Choice rules

TEST(PatternSet, simpleChoicesFollowTheirDifficultyRows)
{
    // A quarter turn as a float. The difficulty-6 row lets the angle be any of its 4 multiples.
    const float q = 1.5707964f;
    // Difficulties up to 3, including negatives, ask for 7 or 12 locations; from 4 up they ask for
    // 5 or 6. Only difficulties 6 and 7 turn or scale the layout, and 7 allows any angle.
    const Row rows[] = {
        {-3, {7, 12}, false, false, false, false, 0, 0.0f, 0, 1.0f, 1.0f},
        {0, {7, 12}, false, false, false, false, 0, 0.0f, 0, 1.0f, 1.0f},
        {1, {7, 12}, true, true, true, true, 3, 0.0f, 0, 1.0f, 1.0f},
        {2, {7, 12}, true, true, false, true, 3, 0.0f, 0, 1.0f, 1.0f},
        {3, {7, 12}, true, true, false, false, 3, 0.0f, 0, 1.0f, 1.0f},
        {4, {5, 6}, true, true, false, false, 2, 0.0f, 0, 1.0f, 1.0f},
        {5, {5, 6}, true, false, false, false, 2, 0.0f, 0, 1.0f, 1.0f},
        {6, {5, 6}, false, false, false, false, 2, q, 4, 1.0f, 1.5f},
        {7, {5, 6}, false, false, false, false, 1, -1.0f, 0, 1.5f, 2.0f},
    };
    // The group also holds a 3-location layout, which no row allows. A rule that picked it would
    // fail the row check.
    FolderSet folder("sets/", "simple_rows", {{"g", {3, 5, 6, 7, 12}}});
    // One generator per seed draws through all the rows in order. Every row of a seed uses the
    // same node name, so all of them go through that name's group.
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        XKRandom random(seed);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.difficulty);
            const auto ref = folder.set.getSimpleLayout("node" + std::to_string(seed), row.difficulty, random);
            ASSERT_TRUE(ref.has_value());
            expectRow(*ref, row);
        }
    }
}

// Each rule falls back through its ranges in order; a difficulty without ranges, or a
// group with nothing in them, gives nothing.
TEST(PatternSet, simpleChoicesFallBackThroughTheirRanges)
{
    struct Case {
        std::vector<size_t> counts;
        int32_t difficulty;
        std::set<size_t> expected; // empty: no choice
    };
    const Case cases[] = {
        {{3, 4}, 4, {3, 4}},   // 5..6 and 5..512 find nothing, 3..512 does
        {{5, 8}, 5, {5}},      // 5..6 first
        {{8}, 6, {8}},         // then 5..512
        {{3, 4}, 2, {}},       // difficulties to 3 need 7 or more
        {{7, 12}, 8, {}},      // no ranges above 7
        {{2}, 7, {}},          // below every range
    };
    // Each case gets its own folder root from the running index, so one case's groups never show
    // up in another case's set.
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        FolderSet folder("sets/fallback" + std::to_string(i++) + "/", "simple", {{"g", c.counts}});
        XKRandom random(7);
        // The log is cleared per case, so exactly one configuration error must come from this one
        // call.
        fixtures::clearErrorLog();
        const auto ref = folder.set.getSimpleLayout("name", c.difficulty, random);
        if (c.expected.empty()) {
            EXPECT_FALSE(ref.has_value());
            EXPECT_EQ(fixtures::countInErrorLog("Configuration error in patterns."), 1);
            // The group stays taken: the same name fails the same way again.
            EXPECT_EQ(folder.set.getUsage().patternGroupMap.count("name"), 1u);
            // A failed choice records the name's group but stores no chosen layout.
            EXPECT_TRUE(folder.set.getUsage().usedPatterns.empty());
        } else {
            ASSERT_TRUE(ref.has_value());
            // countOf gives 0 for a missing choice, which no expected set contains, so a missing
            // choice fails here as well.
            EXPECT_TRUE(c.expected.count(countOf(ref)));
        }
    }
}

TEST(PatternSet, aSimpleChoiceIsKeptByNameAndDifficultyAndItsGroupByName)
{
    // Each group has one layout of 7 or more locations and one of 5 or 6. Whichever group a name
    // draws can therefore serve both difficulty 2 and difficulty 6 in the loop below.
    FolderSet folder("sets/", "simple_memory",
        {{"g1", {5, 7}}, {"g2", {6, 9}}, {"g3", {5, 8}}, {"g4", {6, 10}}});
    APatternSet& set = folder.set;
    // Two generators with the same seed: a makes only the first choice, while b makes the second
    // choice and then the repeated one.
    XKRandom a(99);
    XKRandom b(99);
    const auto first = set.getSimpleLayout("speed", 3, a);
    ASSERT_TRUE(first.has_value());
    // Clearing the usage makes the next choice draw anew rather than recall the first.
    set.resetUsage();
    const auto again = set.getSimpleLayout("speed", 3, b);
    const auto repeated = set.getSimpleLayout("speed", 3, b);
    ASSERT_TRUE(again.has_value() && repeated.has_value());
    EXPECT_EQ(repeated->layout, again->layout);
    EXPECT_EQ(repeated->randomValue, again->randomValue);
    // a and b each drew for one fresh choice. If the repeated choice had drawn too, b would be
    // ahead and their next values would differ.
    EXPECT_EQ(a.nextUInt32(), b.nextUInt32()) << "the repeated choice drew from the generator";

    // Every difficulty of one name shares the name's group and random value.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // Reset per seed, so each pair of choices starts from an empty memory and a fresh group
        // draw.
        set.resetUsage();
        XKRandom random(seed);
        const auto low = set.getSimpleLayout("freeze", 2, random);
        const auto high = set.getSimpleLayout("freeze", 6, random);
        ASSERT_TRUE(low.has_value() && high.has_value());
        EXPECT_EQ(groupOf(low), groupOf(high));
        EXPECT_EQ(low->randomValue, high->randomValue);
        // Difficulty 2 needs at least 7 locations and difficulty 6 at most 6, so these bounds show
        // each difficulty picked its own layout inside the shared group.
        EXPECT_GE(countOf(low), 7u);
        EXPECT_LE(countOf(high), 6u);
    }
}

TEST(PatternSet, largeChoicesFollowTheirDifficultyRows)
{
    // A quarter turn and an eighth turn. The table's rows allow 4 or 8 multiples of them.
    const float q = 1.5707964f;
    const float e = 0.7853982f;
    // Difficulty 9 accepts any layout of the group, with neither turn nor scale. Difficulty 7
    // keeps the random state but not the regular pool, and turns in quarter turns only.
    const Row rows[] = {
        {-1, {7, 9}, true, true, false, false, 0, 0.0f, 0, 1.0f, 1.0f},
        {1, {7, 9}, true, true, false, false, 3, 0.0f, 0, 1.0f, 1.0f},
        {2, {7, 9}, true, true, false, false, 2, q, 4, 1.0f, 1.2f},
        {3, {7, 9}, true, true, false, false, 1, e, 8, 1.2f, 1.4f},
        {4, {6, 7, 9}, true, false, false, false, 0, e, 8, 1.4f, 1.6f},
        {5, {5, 6, 7}, true, false, false, false, 0, -1.0f, 0, 2.3f, 2.5f},
        {6, {4, 5, 6}, true, false, false, false, 0, -1.0f, 0, 2.3f, 2.5f},
        {7, {3, 4, 5}, false, true, false, false, 0, q, 4, 1.0f, 1.0f},
        {9, {1, 3, 4, 5, 6, 7, 9}, true, true, false, false, 0, 0.0f, 0, 1.0f, 1.0f},
    };
    FolderSet folder("sets/", "large_rows", {{"g", {1, 3, 4, 5, 6, 7, 9}}});
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        XKRandom random(seed);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.difficulty);
            // Index 1 names the first group by folder order; here that is the only group.
            const auto ref = folder.set.getLargeLayout(1, row.difficulty, random);
            ASSERT_TRUE(ref.has_value());
            expectRow(*ref, row);
        }
    }
    // Nothing in the first range: any layout of 1..512.
    FolderSet sparse("sets/", "large_sparse", {{"g", {3, 12, 20}}});
    XKRandom random(5);
    // The extra parentheses keep the braced list's commas from splitting the macro's argument.
    EXPECT_TRUE((std::set<size_t>{3, 12, 20}).count(countOf(sparse.set.getLargeLayout(1, 4, random))));
}

// Groups by 1-based index in folder order leave the bag alone; index 0 draws from the
// bag, each group once before any comes again; a negative index leaves the layout
// to the scene.
TEST(PatternSet, largeChoicesTakeGroupsByIndexOrFromTheBag)
{
    // Groups are written c, a, b but read in byte order as a_first, b_second, c_third, so index 2
    // names b_second.
    FolderSet folder("sets/", "large_bag", {{"c_third", {7}}, {"a_first", {7}}, {"b_second", {7}}});
    APatternSet& set = folder.set;
    XKRandom random(3);
    EXPECT_EQ(groupOf(set.getLargeLayout(2, 1, random)), "b_second");
    // A choice by index neither takes a group out of the bag nor records a group under a name.
    EXPECT_EQ(set.getUsage().groupBag.size(), 3u);
    EXPECT_TRUE(set.getUsage().patternGroupMap.empty());

    // Each seed starts from a full bag. Three draws with index 0 must give three different groups,
    // empty the bag, and record all three in the group map.
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        set.resetUsage();
        XKRandom draws(seed);
        std::set<std::string> seen;
        for (int i = 0; i < 3; ++i)
            seen.insert(groupOf(set.getLargeLayout(0, 1, draws)));
        EXPECT_EQ(seen.size(), 3u);
        EXPECT_TRUE(set.getUsage().groupBag.empty());
        EXPECT_EQ(set.getUsage().patternGroupMap.size(), 3u);
        set.getLargeLayout(4, 1, draws); // past the last group: the bag, refilled
        // The refilled bag of three gave one group, leaving two.
        EXPECT_EQ(set.getUsage().groupBag.size(), 2u);
    }

    // With a negative index the set chooses no layout but still gives the rule's other values; at
    // difficulty 3 the blocker mode is 1.
    const auto external = set.getLargeLayout(-1, 3, random);
    ASSERT_TRUE(external.has_value());
    EXPECT_EQ(external->layout, nullptr);
    EXPECT_EQ(external->blockerMode, 1);
}

TEST(PatternSet, groundChoicesTakeAnyLayoutAndRefuseANegativeIndex)
{
    // In folder order the groups hold 1, 1024 and 0 locations. The 1024-location layout is taken
    // even though it lies past the 512 bound of the simple and large ranges.
    FolderSet folder("sets/", "stone", {{"a", {1}}, {"b", {1024}}, {"c", {0}}});
    APatternSet& set = folder.set;
    XKRandom random(11);
    EXPECT_EQ(countOf(set.getDestroyLayout(1, 0, random)), 1u);
    EXPECT_EQ(countOf(set.getDestroyLayout(2, 9, random)), 1024u);
    fixtures::clearErrorLog();
    EXPECT_FALSE(set.getDestroyLayout(3, 1, random).has_value()) << "a layout without locations lies below every range";
    EXPECT_EQ(fixtures::countInErrorLog("Destroy Pattern: Configuration error in patterns."), 1);

    // A negative index names no group: an error, not the group before the first.
    for (const int32_t index : {-1, -2, -1000}) {
        fixtures::clearErrorLog();
        EXPECT_FALSE(set.getDestroyLayout(index, 1, random).has_value()) << index;
        EXPECT_EQ(fixtures::countInErrorLog("Destroy Pattern: Configuration error in patterns."), 1);
    }
    // After a reset the bag may hand out group c, whose only layout has no locations. The map
    // check therefore runs only when a choice came back.
    set.resetUsage();
    const auto drawn = set.getDestroyLayout(0, 1, random);
    const std::string group = groupOf(drawn);
    if (drawn.has_value()) {
        EXPECT_EQ(set.getUsage().patternGroupMap.at(group), group) << "kept under its own name";
    }
}

// A set without groups has nothing to draw from: every choice is a logged
// configuration error, never a division by zero.
TEST(PatternSet, aSetWithoutGroupsGivesNoChoice)
{
    // The folder holds a file but no group folder, so the set loads with zero groups.
    fixtures::writeText("sets/empty/readme.txt", "no groups here\n");
    APatternSet set;
    set.loadFolder("empty", "sets/");
    ASSERT_EQ(set.getGroupCount(), 0u);
    XKRandom random(1);
    fixtures::clearErrorLog();
    EXPECT_FALSE(set.getSimpleLayout("speed", 2, random).has_value());
    EXPECT_FALSE(set.getLargeLayout(0, 2, random).has_value());
    EXPECT_FALSE(set.getLargeLayout(5, 2, random).has_value());
    EXPECT_FALSE(set.getDestroyLayout(0, 2, random).has_value());
    EXPECT_FALSE(set.getDestroyLayout(1, 2, random).has_value());
    // Each of the five calls logs one line, including the large and destroy choices by index past
    // the end, which turn to the empty bag.
    EXPECT_EQ(fixtures::countInErrorLog("has no groups"), 5) << fixtures::errorLog();
}

// [SECTION] The cache file

namespace {

// Both sets share one root and a group named "rings". Each set's cache file is named after its
// set, as simple.pat and large.pat.
struct CacheSets {
    CacheSets()
        : simple("cache_sets/", "simple", {{"rings", {5, 7}}, {"stars", {6, 8}}, {"paths", {5, 9}}})
        , large("cache_sets/", "large", {{"rings", {4, 7}}, {"shapes", {6, 8}}})
    {
    }
    FolderSet simple;
    FolderSet large;
};

// Choices must match key for key. Each layout is matched by its group and file name, and every
// stored field is compared. The bag is not compared here.
void expectSameUsage(const APatternSetUsage& a, const APatternSetUsage& b)
{
    ASSERT_EQ(a.usedPatterns.size(), b.usedPatterns.size());
    for (const auto& [key, ref] : a.usedPatterns) {
        SCOPED_TRACE(key);
        ASSERT_EQ(b.usedPatterns.count(key), 1u);
        const APatternLayoutRef& other = b.usedPatterns.at(key);
        EXPECT_EQ(ref.layout->m_groupName, other.layout->m_groupName);
        EXPECT_EQ(ref.layout->m_fileName, other.layout->m_fileName);
        EXPECT_EQ(ref.angle, other.angle);
        EXPECT_EQ(ref.scale, other.scale);
        EXPECT_EQ(ref.randomValue, other.randomValue);
        EXPECT_EQ(ref.blockerMode, other.blockerMode);
        EXPECT_EQ(ref.regularPool, other.regularPool);
        EXPECT_EQ(ref.keepRandomState, other.keepRandomState);
        EXPECT_EQ(ref.snapToPath, other.snapToPath);
        EXPECT_EQ(ref.decorated, other.decorated);
    }
    EXPECT_EQ(a.patternGroupMap, b.patternGroupMap);
    EXPECT_EQ(a.actionObjectMap, b.actionObjectMap);
}

// The bytes every cache file starts with: version 1, the "header" tag, the set name and the
// "used_patterns" tag. Callers append the choice count and the choices.
CacheContent head(const std::string& name)
{
    CacheContent content;
    content.u32(1).str("header").str(name).str("used_patterns");
    return content;
}

} // namespace

TEST(PatternCache, anEmptySetWritesItsSectionsAndReadsBackWithEveryGroupInTheBag)
{
    CacheSets sets;
    ASSERT_TRUE(sets.simple.set.writeCache("cache_a/"));
    // An empty usage writes each of the three sections with a count of 0. The file is compressed,
    // so it is inflated before the byte comparison.
    const CacheContent expected =
        head("simple").u32(0).str("pattern_group_map").u32(0).str("action_object_map").u32(0);
    EXPECT_EQ(patterntest::decompress(fixtures::readFile("cache_a/simple.pat")), expected.bytes);
    // Reading back an empty usage puts every group of the set, three, into the bag.
    EXPECT_TRUE(sets.simple.set.readCache("cache_a/"));
    EXPECT_EQ(sets.simple.set.getUsage().groupBag.size(), 3u);
}

TEST(PatternCache, aGamesChoicesSurviveTheCache)
{
    CacheSets sets;
    APatternSet& set = sets.simple.set;
    XKRandom random(21);
    // Three names at four difficulties give twelve choices. Names share a group across their
    // difficulties, so at most three groups are taken.
    for (const char* name : {"speed", "freeze", "transform"}) {
        for (const int32_t difficulty : {1, 4, 6, 7})
            ASSERT_TRUE(set.getSimpleLayout(name, difficulty, random).has_value());
    }
    const APatternSetUsage before = set.getUsage();
    ASSERT_TRUE(set.writeCache("cache_b/"));
    // The reset clears the usage, so everything compared below must come from the file.
    set.resetUsage();
    ASSERT_TRUE(set.readCache("cache_b/"));
    const APatternSetUsage after = set.getUsage();
    expectSameUsage(before, after);
    // The bag holds the groups this game has not taken.
    std::set<std::string> taken;
    for (const auto& [key, group] : after.patternGroupMap)
        taken.insert(group);
    // For example, if the three names took two distinct groups, the bag holds 3 − 2 = 1 group, and
    // that group is neither of them.
    EXPECT_EQ(after.groupBag.size(), 3u - taken.size());
    for (const std::string& group : after.groupBag)
        EXPECT_EQ(taken.count(group), 0u);
    // A rebuilt scene gets the same simple layout again, drawing nothing.
    XKRandom a(1);
    XKRandom b(1);
    const auto again = set.getSimpleLayout("speed", 6, a);
    ASSERT_TRUE(again.has_value());
    // The choice is stored under the name followed by the difficulty, here "speed6".
    EXPECT_EQ(again->layout, before.usedPatterns.at("speed6").layout);
    EXPECT_EQ(a.nextUInt32(), b.nextUInt32());
}

TEST(PatternCache, damagedOrForeignFilesAreRefusedWithTheirReason)
{
    // A refused file leaves nothing of what was read before its fault: the choices,
    // the groups taken and the random values are taken only from a whole file.
    struct Case {
        const char* about;
        std::string content;
        bool read;
        const char* logged;
        size_t usedAfter;
        size_t groupsAfter;
        size_t valuesAfter;
        size_t bagAfter;
    };
    // The two closing sections with no entries, appended to cases whose fault lies earlier or
    // nowhere.
    const std::string tail = CacheContent().str("pattern_group_map").u32(0).str("action_object_map").u32(0).bytes;
    // Per case: the bytes, what readCache returns, the single line logged (null: nothing), then
    // the sizes of the choices, the group map, the random values and the bag afterwards. The
    // foreign set's file is read but its name mismatch is logged, leaving a full bag of 3. The
    // gone group is dropped while speed → rings stays, so the bag loses rings and holds 2.
    const Case cases[] = {
        {"version 2", CacheContent().u32(2).str("header").bytes, false, "This is not what I want, iSaveVersion==2", 0,
            0, 0, 0},
        {"no header", CacheContent().u32(1).str("heads").bytes, false, "Expected header", 0, 0, 0, 0},
        {"the large set's file", head("large").u32(0).bytes + tail, true, "m_nameId name mismatch!", 0, 0, 0, 3},
        {"a choice of a layout file that is gone",
            head("simple").u32(2).str("speed1").choice("rings", "l7.ptr", 0, 1, 4, 3, 15).bytes +
                CacheContent().str("speed4").choice("rings", "l99.ptr", 0, 1, 4, 2, 3).bytes + tail,
            false, "Failed to load meta desc when deserializing, aborting!", 0, 0, 0, 0},
        {"a group that is gone is dropped",
            head("simple").u32(0).str("pattern_group_map").u32(2).str("speed").str("rings").str("old").str("gone")
                    .bytes + CacheContent().str("action_object_map").u32(1).str("speed").i32(40).bytes,
            true, nullptr, 0, 1, 1, 2},
        {"a section out of place", head("simple").u32(0).str("action_object_map").u32(0).bytes, false,
            "Expected pattern_group_map, got action_object_map", 0, 0, 0, 0},
        {"the random values missing after a choice and a group",
            head("simple").u32(1).str("speed1").choice("rings", "l7.ptr", 0, 1, 4, 3, 15).bytes +
                CacheContent().str("pattern_group_map").u32(1).str("speed").str("rings").bytes,
            false, "Expected action_object_map", 0, 0, 0, 0},
        {"a choice that no rule makes",
            head("simple").u32(1).str("speed1").choice("rings", "l7.ptr", std::nanf(""), 1, 4, 3, 0).bytes + tail,
            false, "record is damaged", 0, 0, 0, 0},
        {"a blocker class beyond 3",
            head("simple").u32(1).str("speed1").choice("rings", "l7.ptr", 0, 1, 4, 9, 0).bytes + tail, false,
            "record is damaged", 0, 0, 0, 0},
        {"more entries than a game makes", head("simple").u32(1u << 30).bytes, false, "more choices", 0, 0, 0, 0},
        {"a name longer than any", head("simple").u32(1).u32(1u << 31).bytes, false, "record is damaged", 0, 0, 0,
            0},
        {"the data end early", head("simple").u32(3).str("speed1").bytes, false, "record is damaged", 0, 0, 0, 0},
        {"a random value beyond 100 after a good one",
            head("simple").u32(0).str("pattern_group_map").u32(0).str("action_object_map").u32(2).str("a").i32(40)
                .str("b").i32(101).bytes, false, "record is damaged", 0, 0, 0, 0},
    };
    CacheSets sets;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        // Each case's content is compressed as a real cache file would be, so every fault reaches
        // the record reader after inflating.
        fixtures::writeText("cache_c/simple.pat", patterntest::compress(c.content));
        fixtures::clearErrorLog();
        // The usage is reset before each read, so the sizes checked afterwards come from this file
        // alone.
        sets.simple.set.resetUsage();
        EXPECT_EQ(sets.simple.set.readCache("cache_c/"), c.read);
        if (c.logged != nullptr) {
            EXPECT_EQ(fixtures::countInErrorLog(c.logged), 1) << fixtures::errorLog();
            // The file's path must appear exactly once in the log: one line carries both the
            // reason and the file.
            EXPECT_EQ(fixtures::countInErrorLog("cache_c/simple.pat"), 1) << "one line naming the file";
        } else {
            EXPECT_EQ(fixtures::errorLog(), "");
        }
        const APatternSetUsage usage = sets.simple.set.getUsage();
        EXPECT_EQ(usage.usedPatterns.size(), c.usedAfter);
        EXPECT_EQ(usage.patternGroupMap.size(), c.groupsAfter);
        EXPECT_EQ(usage.actionObjectMap.size(), c.valuesAfter);
        EXPECT_EQ(usage.groupBag.size(), c.bagAfter);
    }

    // No file: a new game. Nothing is logged and the set starts empty.
    fixtures::clearErrorLog();
    // A missing file returns false like a damaged one, but logs nothing.
    EXPECT_FALSE(sets.simple.set.readCache("cache_none/"));
    EXPECT_EQ(fixtures::errorLog(), "");
    EXPECT_TRUE(sets.simple.set.getUsage().patternGroupMap.empty());
}

namespace {

// What a read of a cache file left: its result, the set as it would be written
// again with its bag, and the error lines.
struct CacheRead {
    // Whether readCacheFrom accepted the file.
    bool read = false;
    // The usage written out again, followed by each bag group after a "|". This catches
    // differences in the bag's order as well as its contents.
    std::string set;
    // The error messages logged by this read alone.
    std::string log;
};

// Resets the set and clears the log first, so each of the two reads of a case starts from the same
// state and can be compared by value.
CacheRead readCacheOneWay(APatternSet& set, InflateReader& reader)
{
    set.resetUsage();
    fixtures::clearErrorLog();
    CacheRead result;
    result.read = set.readCacheFrom(reader);
    result.log = fixtures::errorLogMessages();
    EXPECT_TRUE(set.writeCacheToBytes(result.set));
    for (const std::string& group : set.getUsage().groupBag)
        result.set += "|" + group;
    return result;
}

} // namespace

// The game reads a cache file whole and inflates it in one call out of memory; the
// streaming reader over the same bytes must come to the same set, the same result
// and the same error lines, whether the file is good, cut short or damaged.
TEST(PatternCache, aFileReadsTheSameFromMemoryAsFromAStream)
{
    // Two groups taken and two random values, appended after the choices of both the small and the
    // big file.
    const std::string tail = CacheContent().str("pattern_group_map").u32(2).str("speed").str("rings").str("freeze")
        .str("stars").str("action_object_map").u32(2).str("speed").i32(40).str("freeze").i32(7).bytes;
    const std::string small = head("simple").u32(1).str("speed1").choice("rings", "l7.ptr", 0.5f, 1, 4, 3, 15).bytes
        + tail;
    // Choices enough that the read crosses the streaming reader's 32 KB blocks.
    CacheContent many = head("simple").u32(800);
    for (int i = 0; i < 800; ++i)
        many.str("choice" + std::to_string(i * 7919)).choice(i % 2 == 0 ? "rings" : "paths", i % 2 == 0 ? "l5.ptr" : "l9.ptr",
            static_cast<float>(i % 7) * 0.5f, 1.0f + static_cast<float>(i % 3), i % 100, i % 4, static_cast<uint32_t>(i % 16));
    const std::string big = many.bytes + tail;
    // The uncompressed content must exceed two 32 KB blocks.
    ASSERT_GT(big.size(), 2u * 32768u);
    struct Case {
        std::string what;
        std::string file;
    };
    // Inputs that are not a zlib stream at all, or are empty, or inflate well but hold a blocker
    // class of 9, which the reader refuses.
    std::vector<Case> cases = {{"no zlib stream", "not a compressed file"}, {"empty", ""},
        {"a record out of bounds", patterntest::compress(head("simple").u32(1).str("speed1")
            .choice("rings", "l7.ptr", 0, 1, 4, 9, 0).bytes + tail)}};
    // For each file: the whole stream; the compressed bytes cut at five points (for 1000 bytes: 2,
    // 333, 500, 996, 999); one byte flipped with 0x21 at four points; and the plain content cut at
    // three points and then compressed whole.
    for (const auto& [name, content] : {std::pair<const char*, std::string>{"small", small}, {"big", big}}) {
        const std::string whole = patterntest::compress(content);
        cases.push_back({name, whole});
        for (const size_t cut : {size_t{2}, whole.size() / 3, whole.size() / 2, whole.size() - 4, whole.size() - 1})
            cases.push_back({std::string(name) + " cut at " + std::to_string(cut), whole.substr(0, cut)});
        for (const size_t at : {size_t{1}, whole.size() / 5, whole.size() / 2, whole.size() - 2}) {
            std::string damaged = whole;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x21);
            cases.push_back({std::string(name) + " damaged at " + std::to_string(at), damaged});
        }
        for (const size_t cut : {content.size() / 4, content.size() / 2, content.size() - 1})
            cases.push_back({std::string(name) + " content cut at " + std::to_string(cut),
                patterntest::compress(content.substr(0, cut))});
    }
    CacheSets sets;
    APatternSet& set = sets.simple.set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same bytes go through the reader twice, once as a view over memory and once through
        // an istream, each under the same file name for the log.
        InflateReader whole(std::string_view(c.file), "cache/simple.pat");
        const CacheRead fromMemory = readCacheOneWay(set, whole);
        std::istringstream in(c.file, std::ios::binary);
        InflateReader streaming(in, "cache/simple.pat");
        const CacheRead fromStream = readCacheOneWay(set, streaming);
        EXPECT_EQ(fromMemory.read, fromStream.read);
        EXPECT_EQ(fromMemory.set, fromStream.set);
        EXPECT_EQ(fromMemory.log, fromStream.log);
        // The game's own entry reads from memory.
        set.resetUsage();
        // The entry the game uses must agree with the streaming read on whether the file was
        // taken.
        EXPECT_EQ(set.readCacheFromBytes(c.file, "cache/simple.pat"), fromStream.read);
    }
}

// A write that fails leaves the file before it whole and says so.
TEST(PatternCache, aFailedWriteKeepsThePreviousFile)
{
    CacheSets sets;
    XKRandom random(2);
    // One choice is made before the first write, so the file holds a recorded choice. The second
    // choice below changes the usage, so a write that did go through would produce a different
    // file.
    ASSERT_TRUE(sets.large.set.getLargeLayout(0, 2, random).has_value());
    ASSERT_TRUE(sets.large.set.writeCache("cache_d/"));
    const std::string previous = fixtures::readFile("cache_d/large.pat");
    ASSERT_TRUE(sets.large.set.getLargeLayout(0, 2, random).has_value());
    {
        // Writes are capped at 16 bytes inside this block only, so this write fails while the
        // earlier one did not.
        fixtures::FileSizeLimit limit(16);
        EXPECT_FALSE(sets.large.set.writeCache("cache_d/"));
    }
    // The file left after the failed write is byte for byte the one written before it.
    EXPECT_EQ(fixtures::readFile("cache_d/large.pat"), previous);
    // A plain file sits where the cache folder should be, so the write has no folder to write into
    // and must report failure.
    fixtures::writeText("cache_e", "a file where the folder should be");
    EXPECT_FALSE(sets.large.set.writeCache("cache_e/"));
}

// [SECTION] Threads

// The loader thread chooses, saves and reads while the main thread resets and looks:
// each set keeps one lock, and a handed-out choice stays valid after a reset.
TEST(PatternSet, theLoaderAndTheMainThreadShareASet)
{
    CacheSets sets;
    std::atomic<bool> done{false};
    // The loader cycles through seven names, difficulties 0..7 and indices 0..2. It writes the
    // simple set to bytes on every pass and reads them back on every tenth pass.
    std::thread loader([&] {
        XKRandom random(17);
        for (int i = 0; i < 300; ++i) {
            const auto simple = sets.simple.set.getSimpleLayout("n" + std::to_string(i % 7), i % 8, random);
            const auto large = sets.large.set.getLargeLayout(i % 3, i % 8, random);
            if (simple.has_value()) {
                // A choice handed out before a concurrent reset must still point at a layout with
                // locations.
                EXPECT_GT(simple->layout->getLocationCount(), 0u);
            }
            if (large.has_value() && large->layout != nullptr) {
                EXPECT_GT(large->layout->getLocationCount(), 0u);
            }
            std::string bytes;
            EXPECT_TRUE(sets.simple.set.writeCacheToBytes(bytes));
            if (i % 10 == 0)
                sets.simple.set.readCacheFromBytes(bytes, "thread.pat");
        }
        // Set only after all 300 passes, so the main loop keeps resetting for as long as the
        // loader works.
        done = true;
    });
    size_t looks = 0;
    while (!done) {
        sets.simple.set.resetUsage();
        sets.large.set.resetUsage();
        // After each reset, the main thread reads the bag size while the loader may be drawing
        // from the same set.
        looks += sets.simple.set.getUsage().groupBag.size();
    }
    loader.join();
    // At least one look found groups in the bag, so the main loop did read the shared set while
    // the loader was running.
    EXPECT_GT(looks, 0u);
}
