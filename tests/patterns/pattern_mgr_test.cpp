// The pattern manager over the data set (every group serves every difficulty its set's
// rules ask for, the figures are ones a player can read, the pool holds what each
// pattern draws), the pool's own rules, the ring placer, and the four caches saved
// and read back together.
#include "patterns/pattern_mgr.h"

#include "core/random.h"
#include "core/service.h"
#include "objects/game_object.h"
#include "objects/object_desc_manager.h"
#include "objects/voronoi_graph.h"
#include "patterns/pattern_placement.h"
#include "patterns/support/pattern_fixtures.h"
#include "segment/support/segment_ground.h"
#include "segment/world_segment.h"
#include "support/test_files.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// An inclusive range of location counts.
struct CountRange {
    size_t min;
    size_t max;
};

// Gives true when any layout of the group has a location count in the range, both ends included.
// An empty group gives false.
bool hasLayoutIn(const APatternGroup& group, CountRange range)
{
    for (const auto& layout : group.getLayouts()) {
        if (layout->getLocationCount() >= range.min && layout->getLocationCount() <= range.max)
            return true;
    }
    return false;
}

// Every path names two locations that exist, every name is used once.
void expectReadable(const APatternLayout& layout)
{
    // Failures name the layout as group/file.
    SCOPED_TRACE(layout.m_groupName + "/" + layout.m_fileName);
    EXPECT_GT(layout.getLocationCount(), 0u);
    std::set<std::string> names;
    // The second member of insert's result is false when the name is already in the set. A name
    // used twice therefore fails here.
    for (const APatternLocation& location : layout.getLocations())
        EXPECT_TRUE(names.insert(location.name).second) << location.name;
    for (const APatternPath& path : layout.getPaths()) {
        // findLocation gives null for a name no location has. This checks both ends of each path
        // by name.
        EXPECT_NE(layout.findLocation(path.s), nullptr) << path.s;
        EXPECT_NE(layout.findLocation(path.e), nullptr) << path.e;
        // A path that starts and ends at the same index is not accepted in a data-set figure.
        EXPECT_NE(path.startIndex, path.endIndex) << "a path joins two locations";
    }
}

// The patch radius of a stones node kind, world units (stones reach this far).
float patchRadius(int32_t kind)
{
    // Kinds 1 to 5 have patches. Kind 0, and any other value, gives 0, so a plain path point adds
    // nothing to the overlap sum.
    switch (kind) {
    case 1: return 150.0f;
    case 2:
    case 3:
    case 5: return 378.0f;
    case 4: return 100.0f;
    default: return 0.0f;
    }
}

} // namespace

TEST(PatternMgr, everyGroupOfTheDataSetServesEveryDifficultyOfItsSet)
{
    XKServiceScope<APatternMgr> patterns;
    fixtures::clearErrorLog();
    patterns->loadAll();
    // Loading the whole data set must write nothing to the error log.
    EXPECT_EQ(fixtures::errorLog(), "");
    struct SetRule {
        APatternSet* set;
        std::vector<CountRange> ranges; // each group has a layout in each
    };
    // Each group of a set needs one layout in each range. Ranges may overlap, so one layout can
    // serve several. For example, a large-set group needs layouts for 7..512, 6..9, 5..7, 4..6 and
    // 3..5 locations.
    const SetRule rules[] = {
        {&patterns->simpleSet(), {{7, 512}, {5, 6}}},
        {&patterns->largeSet(), {{7, 512}, {6, 9}, {5, 7}, {4, 6}, {3, 5}}},
        {&patterns->stoneSet(), {{1, 1024}}},
        {&patterns->destroySet(), {{1, 1024}}},
    };
    for (const SetRule& rule : rules) {
        SCOPED_TRACE(rule.set->getName());
        // Each set must have at least two groups.
        ASSERT_GE(rule.set->getGroupCount(), 2u);
        for (size_t g = 0; g < rule.set->getGroupCount(); ++g) {
            const APatternGroup& group = *rule.set->getGroup(g);
            SCOPED_TRACE(group.getName());
            // One expect for each range, so that a group missing several ranges reports each of
            // them.
            for (const CountRange range : rule.ranges)
                EXPECT_TRUE(hasLayoutIn(group, range)) << range.min << ".." << range.max;
            for (const auto& layout : group.getLayouts())
                expectReadable(*layout);
        }
        // Every difficulty, drawn from every group in turn, gives a layout.
        for (int32_t difficulty = -1; difficulty <= 7; ++difficulty) {
            // Usage is reset for each difficulty, so the draws for one difficulty do not depend on
            // what earlier difficulties used.
            rule.set->resetUsage();
            // A fixed seed for each difficulty keeps the draws repeatable. Difficulty -1 gives
            // seed 9 and difficulty 7 gives seed 17.
            XKRandom random(static_cast<uint32_t>(difficulty + 10));
            for (size_t i = 0; i < rule.set->getGroupCount(); ++i) {
                // The large set and the destroy-style sets are asked by group number, counted from
                // 1. The simple set is asked by a name "n0", "n1" and so on. The stone set goes
                // through getDestroyLayout too.
                const int32_t index = static_cast<int32_t>(i) + 1;
                std::optional<APatternLayoutRef> choice;
                if (rule.set == &patterns->simpleSet())
                    choice = rule.set->getSimpleLayout("n" + std::to_string(i), difficulty, random);
                else if (rule.set == &patterns->largeSet())
                    choice = rule.set->getLargeLayout(index, difficulty, random);
                else
                    choice = rule.set->getDestroyLayout(index, difficulty, random);
                const bool found = choice.has_value();
                EXPECT_TRUE(found) << difficulty << " " << index;
            }
        }
    }
}

// Stones figures: every node of a kind the pattern knows, patches that do not
// overlap; destroy figures: ferns on the edges between path points and a target.
TEST(PatternMgr, theGroundFiguresOfTheDataSetCanBePlayed)
{
    XKServiceScope<APatternMgr> patterns;
    patterns->loadAll();
    const APatternSet& stones = patterns->stoneSet();
    for (size_t g = 0; g < stones.getGroupCount(); ++g) {
        for (const auto& layout : stones.getGroup(g)->getLayouts()) {
            SCOPED_TRACE(layout->m_fileName);
            const auto& locations = layout->getLocations();
            size_t nodes = 0;
            for (size_t i = 0; i < locations.size(); ++i) {
                // Every c must be a kind from 0 to 5.
                EXPECT_GE(locations[i].c, 0);
                EXPECT_LE(locations[i].c, 5);
                // Only locations with a nonzero c count as nodes. Path points have c 0.
                nodes += locations[i].c != 0 ? 1 : 0;
                for (size_t j = i + 1; j < locations.size(); ++j) {
                    // Layout units are scaled by 30 into world units. Two patches must not touch.
                    // For example, two kind-2 nodes need more than 756 units between them, which
                    // is more than 25.2 layout units.
                    const float apart = 30.0f * glm::distance(glm::vec2(locations[i].x, locations[i].y),
                        glm::vec2(locations[j].x, locations[j].y));
                    EXPECT_GT(apart, patchRadius(locations[i].c) + patchRadius(locations[j].c))
                        << locations[i].name << " " << locations[j].name;
                }
            }
            EXPECT_GT(nodes, 0u) << "a figure of path points alone is never solved";
        }
    }
    const APatternSet& destroy = patterns->destroySet();
    for (size_t g = 0; g < destroy.getGroupCount(); ++g) {
        for (const auto& layout : destroy.getGroup(g)->getLayouts()) {
            SCOPED_TRACE(layout->m_fileName);
            size_t fernEdges = 0;
            size_t leads = 0;
            for (const APatternPath& path : layout->getPaths()) {
                // The resolved indices are used directly as positions in getLocations.
                const int32_t a = layout->getLocations()[static_cast<size_t>(path.startIndex)].c;
                const int32_t b = layout->getLocations()[static_cast<size_t>(path.endIndex)].c;
                // A fern edge joins two locations with c 0.
                fernEdges += a == 0 && b == 0 ? 1 : 0;
                // A lead has exactly one end with c 1. Ends with c 1 and 0 count; 1 and 1 or 0 and
                // 0 do not.
                leads += (a == 1) != (b == 1) ? 1 : 0;
            }
            EXPECT_GT(fernEdges, 0u);
            EXPECT_GT(leads, 0u);
        }
    }
}

// [SECTION] The pattern pool

TEST(PatternMgr, thePoolOfTheDataSetHoldsWhatEachPatternDraws)
{
    XKServiceScope<AObjectDescManager> registry;
    XKServiceScope<APatternMgr> patterns;
    patterns->loadAll();
    const APatternPool& pool = patterns->getPool();
    for (size_t i = 0; i < APatternPool::kSegmentNames.size(); ++i) {
        // Each position in kSegmentNames is taken as the segment enum value of the same number.
        const auto which = static_cast<APatternPoolSegment>(i);
        SCOPED_TRACE(APatternPool::kSegmentNames[i]);
        EXPECT_EQ(pool.getSegment(which).m_name, APatternPool::kSegmentNames[i]);
        // An assert, so that an empty segment stops this trace instead of passing the name loop
        // with nothing to check.
        ASSERT_FALSE(pool.getSegment(which).m_items.empty());
        for (const AObjectPoolItem& item : pool.getSegment(which).m_items) {
            // The data-set pool may hold no random lists in any segment.
            EXPECT_FALSE(item.m_isRandomList);
            for (const std::string& name : item.m_names) {
                // Each pooled name must resolve to a descriptor in the registry that is loaded
                // alongside the manager.
                const AGameObjectDesc* desc = registry->getObjectDesc(name);
                ASSERT_NE(desc, nullptr) << name;
                // Push entries must be stone patterns and destroy entries fern patterns. Other
                // segments are checked only for existing descriptors.
                if (which == APatternPoolSegment::kPush) {
                    EXPECT_EQ(desc->m_classId, kClassIdAStonePattern) << name;
                }
                if (which == APatternPoolSegment::kDestroy) {
                    EXPECT_EQ(desc->m_classId, kClassIdAOrmbunkePattern) << name;
                }
            }
        }
    }
}

// A pool without a segment leaves it empty with one line each; a random list has no
// names until a room resolves it, so the pattern pool leaves it out with one line.
TEST(PatternMgr, thePoolRefusesMissingSegmentsAndRandomLists)
{
    APatternPool pool;
    fixtures::clearErrorLog();
    // The push block has a single name, a random list and a ':' list. The deco block has only a
    // random list. Every other segment is absent from the text.
    pool.loadFromMemory("{\npattern_push\nstone_pattern\n[1;stone1;rocklarge]\n:stone1,rockmedium\n}\n"
                        "{\npattern_deco\n[2;grass1;ormbunke1;groundobject1]\n}\n",
        "pool.opl");
    // Five lines, one for each segment the text does not have.
    EXPECT_EQ(fixtures::countInErrorLog("Pattern pool config error, need a '"), 5);
    EXPECT_EQ(fixtures::countInErrorLog("random lists in 'pattern_push' left out: pool.opl"), 1);
    EXPECT_EQ(fixtures::countInErrorLog("random lists in 'pattern_deco' left out: pool.opl"), 1);
    // Push keeps the name line and the ':' list and drops the random list, which leaves two items.
    ASSERT_EQ(pool.getSegment(APatternPoolSegment::kPush).m_items.size(), 2u);
    EXPECT_EQ(pool.getCandidates(APatternPoolSegment::kPush).size(), 2u);
    // Deco held only a random list, so it ends with no items at all.
    EXPECT_TRUE(pool.getSegment(APatternPoolSegment::kDeco).m_items.empty());
    // A segment absent from the text gives no candidates.
    EXPECT_TRUE(pool.getCandidates(APatternPoolSegment::kSmall).empty());
}

// [SECTION] The ring placer

namespace {

// A scene of flat ground and a ground cell whose six edges face every way; the
// push segment of its pool is the given one, its descriptors those of the folder.
struct RingScene {
    explicit RingScene(const std::string& descFolder = kObjectDescFolder,
        const std::string& pushEntries = ":stone_pattern,stone_pattern_small\n")
        : registry(descFolder)
    {
        // A 4096-unit square centred on the origin.
        segment.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
        segmenttest::fillFlatGround(segment, 8, 8, 512.0f, 64, 10.0f);
        for (int i = 0; i < 6; ++i) {
            AVoronoiEdge edge;
            // 1.0471976 is pi/3, so the six normals point at 0, 60, 120, 180, 240 and 300 degrees.
            const float angle = 1.0471976f * static_cast<float>(i);
            edge.m_normal = {std::cos(angle), std::sin(angle)};
            cell.m_edges.push_back(edge);
        }
        // The given entries are wrapped in a pattern_push block and read under the name
        // "ring.opl".
        pool.loadFromMemory("{\npattern_push\n" + pushEntries + "}\n", "ring.opl");
    }
    // The number of static objects placed so far in the segment.
    size_t placed() const { return segment.getStaticObjects().size(); }

    XKServiceScope<AObjectDescManager> registry;
    AWorldSegment segment{3};
    AVoronoiCell cell;
    APatternPool pool;
};

} // namespace

TEST(PatternPlacement, fillsTheRingUntilTheTargetAreaIsCovered)
{
    struct Case {
        const char* about;
        float target;
        bool placeCheck;
        uint8_t groundKind; // of the whole scene
        bool candidates;
        bool anyPlaced;
    };
    const Case cases[] = {
        {"a target of 0 places nothing", 0.0f, false, kGroundPlain, true, false},
        {"without the check every place is taken", 70682.695f, false, kGroundPattern, true, true},
        {"with the check on free ground", 70682.695f, true, kGroundPlain, true, true},
        {"with the check where no place is free", 70682.695f, true, kGroundPattern, true, false},
        {"an empty pool segment", 70682.695f, false, kGroundPlain, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        RingScene scene;
        // A radius of 3000 covers the whole square, whose corners lie about 2896 units from the
        // origin. Every place in the scene has this one ground kind.
        scene.segment.setGroundKindInRadius({0.0f, 0.0f}, 3000.0f, c.groundKind);
        const APoolCandidates candidates =
            c.candidates ? scene.pool.getCandidates(APatternPoolSegment::kPush) : APoolCandidates();
        fixtures::clearErrorLog();
        // The ring is centred on (100,-50) with radius 150. The returned value is the area
        // covered.
        const float covered = createPatternObjects(candidates, {100.0f, -50.0f}, 1.0f, 150.0f, c.target, 4,
            c.placeCheck, scene.cell, scene.segment);
        EXPECT_EQ(scene.placed() > 0, c.anyPlaced);
        float area = 0.0f;
        for (AGameObject* object : scene.segment.getStaticObjects().objects()) {
            // The summed circle areas of the placed bodies must equal what createPatternObjects
            // reports.
            area += 3.1415927f * object->m_body.radius * object->m_body.radius;
            EXPECT_NE(object->m_flags & kObjectFlagNoFade, 0u) << "spared by the clearers";
            // No placed object may lie outside the ring's 150-unit radius.
            EXPECT_LE(glm::distance(glm::vec2(object->m_position), glm::vec2(100.0f, -50.0f)), 150.0f);
        }
        EXPECT_FLOAT_EQ(covered, area);
        // Without the place check nothing refuses a spot, so the fill runs until the target is
        // reached. The covered area is then at least the target.
        if (c.anyPlaced && !c.placeCheck) {
            EXPECT_GE(covered, c.target) << "the candidates did not run out";
        }
        // Exactly one "Object pool is missing" line, and only when the candidates are empty.
        EXPECT_EQ(fixtures::countInErrorLog("Object pool is missing"), c.candidates ? 0 : 1);
    }
}

// A body of no size covers nothing however many are placed, and seeds its
// candidates on its own place: such an entry would fill the queue without end. The
// fill stops at the first one, with one line naming the entry, and leaves nothing.
TEST(PatternPlacement, refusesAPoolEntryWhoseBodyHasNoSize)
{
    struct Case {
        const char* radius;
        const char* entries;
    };
    const Case cases[] = {
        {"0", "speck\n"},
        {"-5", "speck\n"},
        {"0", ":speck,speck\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.entries);
        // Writes a stone descriptor whose collision radius is the case's value. The file is
        // rewritten for each case.
        fixtures::writeText("ring_sizes/speck.ohh",
            std::string("class=AStone\ncoll_type=kStaticSoft\naabb_radius=4\ncoll_radius=") + c.radius + "\n");
        // The scene reads its descriptors from ring_sizes/, so the pool resolves speck to the file
        // just written.
        RingScene scene("ring_sizes/", c.entries);
        const APoolCandidates candidates = scene.pool.getCandidates(APatternPoolSegment::kPush);
        ASSERT_FALSE(candidates.empty());
        fixtures::clearErrorLog();
        const float covered = createPatternObjects(candidates, {100.0f, -50.0f}, 1.0f, 150.0f, 70682.695f, 4, false,
            scene.cell, scene.segment);
        // Nothing is covered or placed. The list case expects one line, which shows that the fill
        // stops at the first speck.
        EXPECT_EQ(covered, 0.0f);
        EXPECT_EQ(scene.placed(), 0u);
        EXPECT_EQ(fixtures::countInErrorLog("Pattern pool entry \"speck\" has a collision radius of"), 1)
            << fixtures::errorLog();
    }
}

// [SECTION] The caches of the four sets

TEST(PatternMgr, savesAndReadsTheFourCachesTogether)
{
    const std::string root = "mgr_sets/";
    // Each of the four sets gets its own folder of three groups.
    for (const char* set : {"simple", "large", "stone", "destroy"})
        patterntest::writeSetFolder(root, set, {{"one", {4, 7}}, {"two", {5, 9}}, {"three", {6, 8}}});
    XKServiceScope<APatternMgr> patterns;
    patterns->loadAll(root, kPatternPoolFile);
    XKRandom random(8);
    // One draw from each set, so each set has usage to save.
    ASSERT_TRUE(patterns->getSimpleLayout("gravity_rocks", 5, random).has_value());
    ASSERT_TRUE(patterns->getLargeLayout(0, 3, random).has_value());
    ASSERT_TRUE(patterns->getStoneLayout(0, 1, random).has_value());
    ASSERT_TRUE(patterns->getDestroyLayout(2, 1, random).has_value());
    // The usage of each set, taken before saving, in the order the sets are checked again below.
    std::vector<APatternSetUsage> before;
    for (APatternSet* set : {&patterns->simpleSet(), &patterns->largeSet(), &patterns->stoneSet(),
             &patterns->destroySet()})
        before.push_back(set->getUsage());
    ASSERT_TRUE(patterns->saveCaches("mgr_cache/"));
    // Clears the usage in memory, so only loadCaches can bring it back. The next check confirms
    // this on the simple set.
    patterns->resetUsage();
    EXPECT_TRUE(patterns->simpleSet().getUsage().usedPatterns.empty());
    patterns->loadCaches("mgr_cache/");
    size_t i = 0;
    for (APatternSet* set : {&patterns->simpleSet(), &patterns->largeSet(), &patterns->stoneSet(),
             &patterns->destroySet()}) {
        SCOPED_TRACE(set->getName());
        const APatternSetUsage after = set->getUsage();
        EXPECT_EQ(after.patternGroupMap, before[i].patternGroupMap);
        EXPECT_EQ(after.actionObjectMap, before[i].actionObjectMap);
        EXPECT_EQ(after.groupBag, before[i].groupBag);
        // Used patterns are compared by count only.
        EXPECT_EQ(after.usedPatterns.size(), before[i].usedPatterns.size());
        ++i;
    }
    // Every set is written even when one fails; the answer says one failed.
    fixtures::writeText("mgr_cache_bad/stone.pat/blocked", "a folder where a file should be");
    // A file inside "mgr_cache_bad/stone.pat" makes that path a folder, so the stone cache cannot
    // be written and saveCaches returns false.
    EXPECT_FALSE(patterns->saveCaches("mgr_cache_bad/"));
    // The other three caches must still be written, each non-empty.
    for (const char* name : {"simple.pat", "large.pat", "destroy.pat"})
        EXPECT_FALSE(fixtures::readFile(std::string("mgr_cache_bad/") + name).empty()) << name;
}
