// Named-segment files: names, entries, stripping by loadFile against parseText,
// and the odd layouts a hand-edited file can have.
#include "core/segmented_list.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Segments = std::map<std::string, std::vector<std::string>>;

using fixtures::writeFile;

} // namespace

TEST(SegmentedList, parsesSegmentsFromFilesAndText)
{
    struct Case {
        const char* content;
        Segments fromFile; // loadFile: entries stripped of every blank
        Segments fromText; // parseText: entries as they stand
    };
    const Case kCases[] = {
        {"{\nnode\n  a b\n c\n}\n", {{"node", {"ab", "c"}}}, {{"node", {"  a b", " c"}}}},
        {"{\r\nnode\r\n x\r\n}\r\n", {{"node", {"x"}}}, {{"node", {" x\r"}}}},
        // A block closed before its name leaves the name expected: the next line that
        // is not blank names a new segment, and the lines after it are its entries.
        {"{\n}\nfoo\nbar\n", {{"foo", {"bar"}}}, {{"foo", {"bar"}}}},
        {"{\n}\nfoo\nbar\n{\nseg\nx\n}\n", {{"foo", {"bar"}}, {"seg", {"x"}}}, {{"foo", {"bar"}}, {"seg", {"x"}}}},
        {"{\n\n}\n  \nfoo\n", {{"foo", {}}}, {{"foo", {}}}},
        {"{\n\n  \n name \nx\n}\n", {{"name", {"x"}}}, {{"name", {"x"}}}},       // blanks before the name
        {"{\nseg\na\n}\n{\nseg\nb\n}\n", {{"seg", {"b"}}}, {{"seg", {"b"}}}},    // last block of a name wins
        {"{\nempty\n}\n", {{"empty", {}}}, {{"empty", {}}}},
        {"outside\n{\ns\n#c\n #d\n}\nafter\n", {{"s", {"#d"}}}, {{"s", {" #d"}}}},
        {"{\ns\n\t \n\n}\n", {{"s", {}}}, {{"s", {}}}},                           // blank lines skipped
        {"{\n#comment\nname\nv\n", {{"name", {"v"}}}, {{"name", {"v"}}}},        // unclosed at the end
        {"{\na\n{\nb\nx\n}\n", {{"a", {}}, {"b", {"x"}}}, {{"a", {}}, {"b", {"x"}}}},
        {"{ ignored\ns\ne\n} ignored\n", {{"s", {"e"}}}, {{"s", {"e"}}}},
        {"", {}, {}},
    };
    for (const Case& c : kCases) {
        writeFile("segments.txt", c.content);
        XKSegmentedList fromFile;
        ASSERT_TRUE(fromFile.loadFile("segments.txt")) << c.content;
        EXPECT_EQ(Segments(fromFile.segments().begin(), fromFile.segments().end()), c.fromFile) << c.content;

        // The file's bytes in memory read as the file does.
        XKSegmentedList fromMemory;
        ASSERT_TRUE(fromMemory.loadFromMemory(c.content)) << c.content;
        EXPECT_EQ(Segments(fromMemory.segments().begin(), fromMemory.segments().end()), c.fromFile) << c.content;

        XKSegmentedList fromText;
        ASSERT_TRUE(fromText.parseText(c.content)) << c.content;
        EXPECT_EQ(Segments(fromText.segments().begin(), fromText.segments().end()), c.fromText) << c.content;
    }
}

TEST(SegmentedList, findSegmentTellsMissingFromEmpty)
{
    XKSegmentedList list;
    ASSERT_TRUE(list.parseText("{\nempty\n}\n{\nfull\nx\n}"));
    EXPECT_EQ(list.findSegment("missing"), nullptr);
    ASSERT_NE(list.findSegment("empty"), nullptr);
    EXPECT_TRUE(list.findSegment("empty")->empty());
    ASSERT_NE(list.findSegment("full"), nullptr);
    EXPECT_EQ(*list.findSegment("full"), std::vector<std::string>{"x"});
}

TEST(SegmentedList, unreadableFileGivesFalse)
{
    XKSegmentedList list;
    EXPECT_FALSE(list.loadFile("no_such_file.txt"));
    EXPECT_TRUE(list.segments().empty());
}
