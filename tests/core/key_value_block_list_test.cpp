// Brace-block files: which lines make blocks and pairs, damaged and unusual
// layouts, and the file name carried into the blocks' error lines.
#include "core/key_value_block_list.h"
#include "core/log.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Block = std::map<std::string, std::string>;

using fixtures::writeFile;

} // namespace

// Each case writes its text to the same file and then reads it back. The cases show the block
// rules: blanks are removed from keys and values, and a pair splits at its first "=". A later
// duplicate key in one block wins. Lines outside any block, stray closing braces and lines whose
// first byte is "#" are skipped.
TEST(KeyValueBlockList, splitsFilesIntoBlocksOfPairs)
{
    struct Case {
        const char* content;
        std::vector<Block> expected;
    };
    // A "{" opens a new block even while one is still open, and a block left open at the end is
    // still kept.
    const Case kCases[] = {
        {"{\nname = Big Tree\n}\n", {{{"name", "BigTree"}}}},
        {"{\na=1\n}\n", {{{"a", "1"}}}},                            // 3 bytes suffice here
        {"{\nab\n=\n}\n", {{}}},                                    // too short / no "="
        {"a=1\n{\nb=2\n}\nc=3\n", {{{"b", "2"}}}},                  // outside lines ignored
        {"{\nx=1\n{\ny=2\n}\n", {{{"x", "1"}}, {{"y", "2"}}}},      // "{" starts the next block
        {"}\n{\nk=1\n", {{{"k", "1"}}}},                            // stray "}", unclosed block
        {"{\n#c=1\n #d=1\nno pair\n}\n", {{{"#d", "1"}}}},          // comment vs. blank-led "#"
        {"{\nk=1\nk=2\n}\n{\nk=3\n}\n", {{{"k", "2"}}, {{"k", "3"}}}},
        {"{\r\nk = 1\r\n}\r\n", {{{"k", "1"}}}},                    // CR LF
        {"{\n}\n", {{}}},
        {"{ text after the brace\nk=v\n} more\n", {{{"k", "v"}}}},
        {"{\nk==\n}\n", {{{"k", "="}}}},
        {"{\n\n\nk=v\n\n}\n", {{{"k", "v"}}}},
        {"", {}},
        {"# only a comment\n", {}},
    };
    for (const Case& c : kCases) {
        writeFile("blocks.txt", c.content);
        XKKeyValueBlockList list;
        ASSERT_TRUE(list.loadFile("blocks.txt")) << c.content;
        ASSERT_EQ(list.blocks().size(), c.expected.size()) << c.content;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // The entries are copied into a std::map so they compare directly with the expected
            // Block.
            const Block got(list.blocks()[i].entries().begin(), list.blocks()[i].entries().end());
            EXPECT_EQ(got, c.expected[i]) << c.content << " block " << i;
        }
        // The file's bytes in memory give the same blocks.
        XKKeyValueBlockList fromMemory;
        // The same bytes are loaded under the same name. The result must match the file load entry
        // for entry, not only the expected map.
        ASSERT_TRUE(fromMemory.loadFromMemory(c.content, "blocks.txt")) << c.content;
        ASSERT_EQ(fromMemory.blocks().size(), c.expected.size()) << c.content;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(fromMemory.blocks()[i].entries(), list.blocks()[i].entries()) << c.content << " block " << i;
    }
}

TEST(KeyValueBlockList, appendsAcrossFilesAndReportsUnreadableOnes)
{
    XKKeyValueBlockList list;
    // A missing file returns false and adds no blocks.
    EXPECT_FALSE(list.loadFile("no_such_file.txt"));
    EXPECT_TRUE(list.blocks().empty());
    writeFile("one.txt", "{\na=1\n}\n");
    writeFile("two.txt", "{\nb=2\n}\n");
    // Each successful load appends its blocks after those already held, so the block from two.txt
    // sits at index 1.
    EXPECT_TRUE(list.loadFile("one.txt"));
    EXPECT_TRUE(list.loadFile("two.txt"));
    ASSERT_EQ(list.blocks().size(), 2u);
    EXPECT_EQ(list.blocks()[1].getString("b"), "2");
}

TEST(KeyValueBlockList, malformedNumberInABlockNamesTheFile)
{
    writeFile("level.lvl", "{\ncount = many\n}\n");
    XKKeyValueBlockList fromFile;
    ASSERT_TRUE(fromFile.loadFile("level.lvl"));
    XKKeyValueBlockList fromMemory;
    ASSERT_TRUE(fromMemory.loadFromMemory("{\ncount = many\n}\n", "level.lvl"));
    // Checking both lists shows that the name given to loadFromMemory reaches the error line just
    // as a real file name does.
    for (const XKKeyValueBlockList* list : {&fromFile, &fromMemory}) {
        ASSERT_EQ(list->blocks().size(), 1u);
        // The log is removed first so it holds only the line written by this getInt call.
        std::remove(kErrorLogFileName);
        // The value "many" is not a number, so the getter falls back to 0 and logs the key in
        // quotes.
        EXPECT_EQ(list->blocks()[0].getInt("count"), 0);
        std::ifstream in(kErrorLogFileName);
        std::stringstream log;
        log << in.rdbuf();
        EXPECT_NE(log.str().find("level.lvl"), std::string::npos) << log.str();
        EXPECT_NE(log.str().find("'count'"), std::string::npos) << log.str();
    }
}

TEST(KeyValueBlockList, describesWhatLooksDamaged)
{
    // The blocks are read as ever; the description is for the readers that name a
    // damaged file.
    struct Case { const char* about; std::string text; const char* damage; size_t blocks; };
    // Findings are joined with ", " and worded singular or plural by count. Pairs outside a block
    // and too-short lines both count as lines that are not pairs. Sixteen NUL bytes without a line
    // feed make one such line. A file cut off inside a block still keeps every block read before
    // the cut.
    const Case kCases[] = {
        {"whole", "# c\n{\na=1\n}\n{\nb=2\n}\n", "", 2},
        {"blank lines, CR LF and a stray brace", "}\n\t\n{\r\na=1\r\n \r\n}\r\n", "", 1},
        {"empty", "", "no blocks", 0},
        {"zeroed", std::string(16, '\0'), "no blocks, 1 line that is not a key=value pair", 0},
        {"cut inside a block", "{\na=1\n}\n{\nb=2\n", "ends inside a block", 2},
        {"lines without '=' and too short", "{\na=1\nbroken line\nab\n}\n", "2 lines that are not key=value pairs", 1},
        {"pairs outside a block", "x=1\n{\na=1\n}\n", "1 line that is not a key=value pair", 1},
        {"all at once", "x\n{\na", "ends inside a block, 2 lines that are not key=value pairs", 1},
    };
    for (const Case& c : kCases) {
        XKKeyValueBlockList list;
        // The load result is not checked, since only the description and the block count matter
        // here.
        list.loadFromMemory(c.text, "damaged.txt");
        EXPECT_EQ(list.describeDamage(), c.damage) << c.about;
        EXPECT_EQ(list.blocks().size(), c.blocks) << c.about;
    }
}
