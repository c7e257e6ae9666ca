// The world-select table: its list file, and the record that save files keep.
#include "gameflow/world_select.h"

#include "core/deflate_writer.h"
#include "core/inflate_reader.h"
#include "support/test_files.h"
#include "tests/streaming/save_slot_fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

AWorldSelect fromText(const std::string& text)
{
    AWorldSelect table;
    table.loadFromMemory(text, "worlds.clt");
    return table;
}

TEST(WorldSelect, listFileFillsGroupsAndGaps)
{
    const AWorldSelect table = fromText("# worlds\n{\nc=2\nw=3\nn = high lands\n}\n{\nc=1\nw=1\nn=meadow\n}\n"
                                        "outside=1\n{\nc=2\nw=3\nn=forest\n}\n");
    ASSERT_EQ(table.m_groups.size(), 2u);
    EXPECT_EQ(table.m_groups[0].m_id, 1);
    ASSERT_EQ(table.m_groups[0].m_states.size(), 1u);
    EXPECT_EQ(table.m_groups[0].m_states[0], (AWorldSelectState{"meadow", 1, 1}));
    EXPECT_EQ(table.m_groups[1].m_id, 2);
    ASSERT_EQ(table.m_groups[1].m_states.size(), 3u);
    EXPECT_EQ(table.m_groups[1].m_states[0], AWorldSelectState{});
    EXPECT_EQ(table.m_groups[1].m_states[1], AWorldSelectState{});
    // A later block of the same place replaces the name.
    EXPECT_EQ(table.m_groups[1].m_states[2], (AWorldSelectState{"forest", 2, 3}));

    const AWorldSelect gap = fromText("{\nc=2\nw=3\nn=x\n}\n");
    ASSERT_EQ(gap.m_groups.size(), 2u);
    EXPECT_EQ(gap.m_groups[0].m_id, 0);
    EXPECT_TRUE(gap.m_groups[0].m_states.empty());
    EXPECT_EQ(gap.m_groups[1].m_states.size(), 3u);
}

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
        const AWorldSelect table = fromText(std::string("{\nc=1\nw=2\nn=kept\n}\n{\n") + c.block + "\n}\n");
        ASSERT_EQ(table.m_groups.size(), 1u) << c.block;
        ASSERT_EQ(table.m_groups[0].m_states.size(), 2u) << c.block;
        EXPECT_EQ(table.m_groups[0].m_states[0], AWorldSelectState{}) << c.block;
        EXPECT_EQ(table.m_groups[0].m_states[1].m_name, "kept") << c.block;
        EXPECT_EQ(fixtures::countInErrorLog("Invalid world entry in worlds.clt"), 1) << c.block;
    }
}

TEST(WorldSelect, aMissingListFileGivesAnEmptyTable)
{
    fixtures::clearErrorLog();
    AWorldSelect table = fromText("{\nc=1\nw=1\nn=a\n}\n");
    table.loadFile("no/such/worlds.clt");
    EXPECT_TRUE(table.m_groups.empty());
    EXPECT_EQ(fixtures::countInErrorLog("Failed to read AWorldSelectState with name 'no/such/worlds.clt'"), 1);
}

std::string writeRecord(const AWorldSelect& table)
{
    std::ostringstream out(std::ios::binary);
    DeflateWriter writer(out);
    EXPECT_TRUE(table.write(writer));
    writer.finish();
    return out.str();
}

bool readRecord(AWorldSelect& table, const std::string& bytes)
{
    std::istringstream in(bytes, std::ios::binary);
    InflateReader reader(in);
    return table.read(reader);
}

TEST(WorldSelect, recordRoundTrip)
{
    AWorldSelect table = fromText("{\nc=1\nw=1\nn=meadow\n}\n{\nc=3\nw=2\nn=vision_a\n}\n");
    table.m_groups[0].m_states[0].m_finished = 1;
    table.m_groups[0].m_states[0].m_explored = 1;
    table.m_currentGroup = 3;
    table.m_currentIndex = 2;
    const std::string bytes = writeRecord(table);

    AWorldSelect read = fromText("{\nc=9\nw=9\nn=dropped\n}\n");
    ASSERT_TRUE(readRecord(read, bytes));
    EXPECT_EQ(read.m_groups, table.m_groups);
    EXPECT_EQ(read.m_currentGroup, 3);
    EXPECT_EQ(read.m_currentIndex, 2);

    // A record cut anywhere fails the read.
    const std::string content = savefixtures::decompress(bytes);
    for (size_t cut = 0; cut < content.size(); ++cut) {
        AWorldSelect partial;
        EXPECT_FALSE(readRecord(partial, savefixtures::compress(content.substr(0, cut)))) << cut;
    }
}

} // namespace
