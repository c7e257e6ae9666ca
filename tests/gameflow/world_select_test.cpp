// The world-select table: its list file, the record that save files keep, the
// queries of the spheres, the progress report and the progression events.
#include "gameflow/world_select.h"

#include "core/deflate_writer.h"
#include "core/inflate_reader.h"
#include "support/test_files.h"
#include "tests/gameflow/support/analytics_recorder.h"
#include "tests/streaming/save_slot_fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Loads the table from text in memory under the name "worlds.clt", which is the name the error log
// lines counted below quote.
AWorldSelect fromText(const std::string& text)
{
    AWorldSelect table;
    table.loadFromMemory(text, "worlds.clt");
    return table;
}

TEST(WorldSelect, listFileFillsGroupsAndGaps)
{
    // Blocks in braces give c, w and n. Lines outside braces, such as "# worlds" and "outside=1",
    // add nothing, so only groups 1 and 2 appear. Blanks around "=" are accepted.
    const AWorldSelect table = fromText("# worlds\n{\nc=2\nw=3\nn = high lands\n}\n{\nc=1\nw=1\nn=meadow\n}\n"
                                        "outside=1\n{\nc=2\nw=3\nn=forest\n}\n");
    // Groups sit in m_groups at c - 1, so group 1 comes first whatever the order of the blocks in
    // the file.
    ASSERT_EQ(table.m_groups.size(), 2u);
    EXPECT_EQ(table.m_groups[0].m_id, 1);
    ASSERT_EQ(table.m_groups[0].m_states.size(), 1u);
    EXPECT_EQ(table.m_groups[0].m_states[0], (AWorldSelectState{"meadow", 1, 1}));
    EXPECT_EQ(table.m_groups[1].m_id, 2);
    ASSERT_EQ(table.m_groups[1].m_states.size(), 3u);
    // A group holds as many states as its highest w. Here w=3 gives three states, and the places
    // no block named, 1 and 2, stay default states.
    EXPECT_EQ(table.m_groups[1].m_states[0], AWorldSelectState{});
    EXPECT_EQ(table.m_groups[1].m_states[1], AWorldSelectState{});
    // A later block of the same place replaces the name.
    EXPECT_EQ(table.m_groups[1].m_states[2], (AWorldSelectState{"forest", 2, 3}));

    // Only c=2 is named, so a default group with id 0 and no states fills slot 0 below it.
    const AWorldSelect gap = fromText("{\nc=2\nw=3\nn=x\n}\n");
    ASSERT_EQ(gap.m_groups.size(), 2u);
    EXPECT_EQ(gap.m_groups[0].m_id, 0);
    EXPECT_TRUE(gap.m_groups[0].m_states.empty());
    EXPECT_EQ(gap.m_groups[1].m_states.size(), 3u);
}

// Each case must be rejected with exactly one log line and leave no trace. The cases are a missing
// c or w, c of zero, a negative w, a c that is no number, 257 as c or w, a huge c, and names
// holding "../" or "/".
TEST(WorldSelect, blocksWithoutAUsablePlaceAreSkipped)
{
    struct Case {
        const char* block;
    };
    const Case cases[] = {
        {"w=1\nn=a"},
        {"c=1\nn=a"},
        {"c=0\nw=1\nn=a"},
        {"c=1\nw=-2\nn=a"},
        {"c=x\nw=1\nn=a"},
        {"c=257\nw=1\nn=a"},
        {"c=2000000000\nw=1\nn=a"},
        {"c=1\nw=257\nn=a"},
        {"c=1\nw=1\nn=../etc"},
        {"c=1\nw=1\nn=a/b"},
    };
    for (const Case& c : cases) {
        fixtures::clearErrorLog();
        // The valid block at (1,2) comes first, so the expected table is always one group of two
        // states with a default state at index 0. Any part of a bad block that got in would change
        // that shape or that default state.
        const AWorldSelect table = fromText(std::string("{\nc=1\nw=2\nn=kept\n}\n{\n") + c.block + "\n}\n");
        ASSERT_EQ(table.m_groups.size(), 1u) << c.block;
        ASSERT_EQ(table.m_groups[0].m_states.size(), 2u) << c.block;
        EXPECT_EQ(table.m_groups[0].m_states[0], AWorldSelectState{}) << c.block;
        EXPECT_EQ(table.m_groups[0].m_states[1].m_name, "kept") << c.block;
        // A single log line per case shows that each bad block is reported once and not once per
        // bad field.
        EXPECT_EQ(fixtures::countInErrorLog("Invalid world entry in worlds.clt"), 1) << c.block;
    }
}

TEST(WorldSelect, aMissingListFileGivesAnEmptyTable)
{
    fixtures::clearErrorLog();
    AWorldSelect table = fromText("{\nc=1\nw=1\nn=a\n}\n");
    // A list file that cannot be read empties the table loaded before. It does not keep it.
    table.loadFile("no/such/worlds.clt");
    EXPECT_TRUE(table.m_groups.empty());
    EXPECT_EQ(fixtures::countInErrorLog("Failed to read AWorldSelectState with name 'no/such/worlds.clt'"), 1);
}

// Writes the table's record through a deflate stream into a binary string. EXPECT_TRUE marks a
// failed write in the calling test without stopping it.
std::string writeRecord(const AWorldSelect& table)
{
    std::ostringstream out(std::ios::binary);
    DeflateWriter writer(out);
    EXPECT_TRUE(table.write(writer));
    writer.finish();
    return out.str();
}

// Returns read's own result, so a failed parse shows up as false.
bool readRecord(AWorldSelect& table, const std::string& bytes)
{
    std::istringstream in(bytes, std::ios::binary);
    InflateReader reader(in);
    return table.read(reader);
}

TEST(WorldSelect, recordRoundTrip)
{
    // The second block makes group 2 a default gap between groups 1 and 3, so the record has to
    // carry an empty group too.
    AWorldSelect table = fromText("{\nc=1\nw=1\nn=meadow\n}\n{\nc=3\nw=2\nn=vision_a\n}\n");
    table.m_groups[0].m_states[0].m_finished = 1;
    table.m_groups[0].m_states[0].m_explored = 1;
    table.m_currentGroup = 3;
    table.m_currentIndex = 2;
    const std::string bytes = writeRecord(table);

    // The target already holds another list, "dropped" at (9,9). The equality of m_groups below
    // shows that a read replaces the groups whole rather than merging them.
    AWorldSelect read = fromText("{\nc=9\nw=9\nn=dropped\n}\n");
    ASSERT_TRUE(readRecord(read, bytes));
    EXPECT_EQ(read.m_groups, table.m_groups);
    EXPECT_EQ(read.m_currentGroup, 3);
    EXPECT_EQ(read.m_currentIndex, 2);

    // A record cut anywhere fails the read.
    const std::string content = savefixtures::decompress(bytes);
    // Every prefix of the decompressed record, from zero bytes up to one short of the whole, is
    // compressed again and must fail. No truncated record passes as complete.
    for (size_t cut = 0; cut < content.size(); ++cut) {
        AWorldSelect partial;
        EXPECT_FALSE(readRecord(partial, savefixtures::compress(content.substr(0, cut)))) << cut;
    }
}

// Two groups: (1,1) meadow, (1,2) forest, (2,1) hills, (2,2) vision_dream, and the
// special worlds in a third group.
const char* kThreeGroups = "{\nc=1\nw=1\nn=meadow\n}\n{\nc=1\nw=2\nn=forest\n}\n{\nc=2\nw=1\nn=hills\n}\n"
                           "{\nc=2\nw=2\nn=vision_dream\n}\n{\nc=3\nw=1\nn=world_select\n}\n"
                           "{\nc=3\nw=2\nn=world_mainmenu\n}\n";

TEST(WorldSelect, queriesFindEntriesByPlaceAndName)
{
    // Only forest is marked finished. The lookups below take group and index from 1.
    AWorldSelect table = fromText(kThreeGroups);
    table.m_groups[0].m_states[1].m_finished = 1;
    struct Case {
        int32_t group, index;
        const char* name;
        bool complete;
    };
    // Index 3 in group 2, the place (0,0) and the absent group 9 all give an empty name and false,
    // with no error.
    const Case cases[] = {
        {1, 1, "meadow", false}, {1, 2, "forest", true}, {2, 1, "hills", false},
        {2, 3, "", false},       {0, 0, "", false},      {9, 1, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.getEntryName(c.group, c.index), c.name) << c.group << "," << c.index;
        EXPECT_EQ(table.isEntryComplete(c.group, c.index), c.complete) << c.group << "," << c.index;
    }
    ASSERT_NE(table.findWorldSelectState("hills"), nullptr);
    EXPECT_EQ(table.findWorldSelectState("hills")->m_group, 2);
    // Names must match whole: "hill" finds nothing, and neither does the empty name.
    EXPECT_EQ(table.findWorldSelectState("hill"), nullptr);
    EXPECT_EQ(table.findWorldSelectState(""), nullptr);
}

TEST(WorldSelect, specialWorlds)
{
    struct Case {
        const char* name;
        bool special;
    };
    // Matching is exact and case-sensitive. "vision" is special but "Vision" is not, and
    // "world_select2" is not special although "world_select" is.
    const Case cases[] = {{"world_select", true}, {"world_mainmenu", true}, {"world_vision_outro", true},
                          {"vision", true},       {"world_select2", false}, {"meadow", false},
                          {"Vision", false},      {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isSpecialWorld(c.name), c.special) << c.name;
}

TEST(WorldSelect, progressReportSetsFlagsAndSendsEvents)
{
    struct Case {
        const char* name;
        int32_t rooms, visited;
        bool hasRows;
        int32_t finished, explored;
        std::vector<std::string> events;
    };
    // The score is visited / rooms printed with six significant digits: 9/12 gives 0.75, 1/3 gives
    // 0.333333 and 4/4 gives 1. Finished is set on every report of a normal world. Explored is set
    // only when all rooms were visited or the grid has no rows. The Complete event carries the
    // group number. vision_dream sends only vision_complete and sets no flag, and a name the table
    // lacks sends nothing.
    const Case cases[] = {
        {"meadow", 12, 9, true, 1, 0,
         {"design:world_score:meadow:0.75", "design:world_stats:meadow:12_9", "progression:Complete:1:meadow"}},
        {"forest", 4, 4, true, 1, 1,
         {"design:world_score:forest:1", "design:world_stats:forest:4_4", "progression:Complete:1:forest"}},
        {"hills", 3, 1, true, 1, 0,
         {"design:world_score:hills:0.333333", "design:world_stats:hills:3_1", "progression:Complete:2:hills"}},
        // A grid without rows counts as explored and has no score.
        {"hills", 0, 0, false, 1, 1, {"design:world_stats:hills:0_0", "progression:Complete:2:hills"}},
        {"vision_dream", 5, 5, true, 0, 0, {"design:vision_complete:vision_dream"}},
        {"unknown", 5, 5, true, 0, 0, {}},
    };
    // The analytics client turns a ":" inside one part into "_".
    for (const Case& c : cases) {
        AnalyticsRecorder analytics;
        AWorldSelect table = fromText(kThreeGroups);
        table.reportWorldProgressCounts(c.name, c.rooms, c.visited, c.hasRows);
        EXPECT_EQ(analytics.take(), c.events) << c.name;
        // Flags are checked only for names the table holds; "unknown" has no entry.
        if (const AWorldSelectState* state = table.findWorldSelectState(c.name)) {
            EXPECT_EQ(state->m_finished, c.finished) << c.name;
            EXPECT_EQ(state->m_explored, c.explored) << c.name;
        }
    }
}

// One table runs through all the steps, so each step starts from the current place the step before
// left.
TEST(WorldSelect, enteringAWorldSendsStartOnlyForANewPlace)
{
    struct Step {
        const char* name;
        std::vector<std::string> events;
        int32_t group, index; // current afterwards
    };
    AnalyticsRecorder analytics;
    AWorldSelect table = fromText(kThreeGroups);
    // Start is sent only when both the group and the index differ from the current ones. Forest
    // shares group 1 with meadow, and meadow after hills shares index 1. The special worlds send
    // their own events and leave the current place at (1,1). An unknown name changes nothing.
    const Step steps[] = {
        {"meadow", {"progression:Start:1:meadow"}, 1, 1},
        {"meadow", {}, 1, 1},
        {"forest", {}, 1, 2}, // same group
        {"hills", {"progression:Start:2:hills"}, 2, 1},
        {"meadow", {}, 1, 1}, // same index
        {"world_mainmenu", {"design:title_menu:enter"}, 1, 1},
        {"world_select", {"design:vision_start:world_select"}, 1, 1},
        {"vision_dream", {"design:vision_start:vision_dream"}, 1, 1},
        {"nowhere", {}, 1, 1},
    };
    for (const Step& step : steps) {
        table.onWorldEntered(step.name);
        EXPECT_EQ(analytics.take(), step.events) << step.name;
        EXPECT_EQ(table.m_currentGroup, step.group) << step.name;
        EXPECT_EQ(table.m_currentIndex, step.index) << step.name;
    }
}

TEST(WorldSelect, allWorldsCompleteIgnoresSpecialWorlds)
{
    // A table with no groups counts as complete.
    EXPECT_TRUE(AWorldSelect().allWorldsComplete());
    AWorldSelect table = fromText(kThreeGroups);
    EXPECT_FALSE(table.allWorldsComplete());
    for (const char* name : {"meadow", "forest"})
        table.reportWorldProgressCounts(name, 2, 2, true);
    EXPECT_FALSE(table.allWorldsComplete());
    table.reportWorldProgressCounts("hills", 2, 1, true); // finished, not explored
    EXPECT_FALSE(table.allWorldsComplete());
    table.reportWorldProgressCounts("hills", 2, 2, true);
    // After hills, the only entries left unreported are the group 3 worlds and vision_dream, and
    // they do not block the result.
    EXPECT_TRUE(table.allWorldsComplete());

    // A gap left by the list file is an unnamed entry that was never explored.
    const AWorldSelect gap = fromText("{\nc=1\nw=2\nn=meadow\n}\n");
    // The default state at (1,1) is neither finished nor explored, so the table cannot be
    // complete.
    EXPECT_FALSE(gap.allWorldsComplete());
}

TEST(WorldSelect, flagsSurviveTheSaveRecord)
{
    AWorldSelect table = fromText(kThreeGroups);
    // Forest becomes finished and explored. Hills becomes finished only (1 of 4 rooms), and
    // entering it makes (2,1) the current place. All three facts must survive the record.
    table.reportWorldProgressCounts("forest", 4, 4, true);
    table.reportWorldProgressCounts("hills", 4, 1, true);
    table.onWorldEntered("hills");
    AWorldSelect read;
    ASSERT_TRUE(readRecord(read, writeRecord(table)));
    EXPECT_TRUE(read.isEntryComplete(1, 2));
    EXPECT_TRUE(read.isEntryComplete(2, 1));
    EXPECT_FALSE(read.isEntryComplete(1, 1));
    EXPECT_EQ(read.findWorldSelectState("forest")->m_explored, 1);
    EXPECT_EQ(read.findWorldSelectState("hills")->m_explored, 0);
    EXPECT_EQ(read.m_currentGroup, 2);
    EXPECT_EQ(read.m_currentIndex, 1);
}

// Without a list file the table is empty: a stored table is then taken whole, so
// that reading a save never loses its progress.
TEST(WorldSelect, aTableWithoutAListTakesTheStoredOneWhole)
{
    AWorldSelect stored = fromText(kThreeGroups);
    stored.reportWorldProgressCounts("forest", 4, 4, true);
    stored.onWorldEntered("hills");
    AWorldSelect table;
    // The target table has no groups, so after taking the stored progress it compares equal to the
    // stored table, current place included.
    table.adoptStoredProgress(stored);
    EXPECT_EQ(table, stored);
}

} // namespace
