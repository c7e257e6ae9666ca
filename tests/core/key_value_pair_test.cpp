// Ordered pair lists: file order and duplicates kept, the flat line rules, and
// the getters of one pair, whose bool differs from the flat map's.
#include "core/key_value_pair.h"
#include "core/log.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

using fixtures::writeFile;

Pairs asPairs(const std::vector<XKKeyValuePair>& list)
{
    Pairs pairs;
    for (const XKKeyValuePair& p : list)
        pairs.emplace_back(p.key(), p.value());
    return pairs;
}

} // namespace

TEST(KeyValuePair, loadsPairsInFileOrderKeepingDuplicates)
{
    struct Case {
        const char* content;
        Pairs expected;
    };
    const Case kCases[] = {
        {"speed=10\nspeed=20\n", {{"speed", "10"}, {"speed", "20"}}},
        {"a=1\nbb=2\n", {{"bb", "2"}}},                       // 3-byte line ignored
        {"a=1\r\n", {{"a", "1"}}},                            // read with CR LF
        {"#x=22\n #y=3\n", {{"#y", "3"}}},
        {"k = x = y\n", {{"k", "x=y"}}},
        {"no pair here\n\n\n", {}},
        {"name = Big Tree\n", {{"name", "BigTree"}}},
    };
    for (const Case& c : kCases) {
        writeFile("anim.amf", c.content);
        std::vector<XKKeyValuePair> list;
        loadKeyValuePairs("anim.amf", list);
        EXPECT_EQ(asPairs(list), c.expected) << c.content;
        // The file's bytes in memory give the same pairs, naming the file given.
        std::vector<XKKeyValuePair> fromMemory;
        loadKeyValuePairsFromMemory(c.content, "anim.amf", fromMemory);
        EXPECT_EQ(asPairs(fromMemory), c.expected) << c.content;
        for (const XKKeyValuePair& pair : fromMemory)
            EXPECT_EQ(pair.file(), "anim.amf");
    }
}

TEST(KeyValuePair, unreadableFileAddsNothing)
{
    std::vector<XKKeyValuePair> list{{"kept", "1"}};
    loadKeyValuePairs("no_such_file.amf", list);
    EXPECT_EQ(asPairs(list), (Pairs{{"kept", "1"}}));
    writeFile("more.amf", "next=2\n");
    loadKeyValuePairs("more.amf", list);
    EXPECT_EQ(asPairs(list), (Pairs{{"kept", "1"}, {"next", "2"}}));
}

TEST(KeyValuePair, gettersParseAndDegrade)
{
    struct Case {
        const char* value;
        int32_t expectedInt;
        float expectedFloat;
        bool expectedBool;
        bool logged;      // by getInt and getBool
        bool floatLogged; // by getFloat
    };
    const Case kCases[] = {
        {"2", 2, 2.0f, true, false, false},     // any integer but 0 is true here
        {"1", 1, 1.0f, true, false, false},
        {"0", 0, 0.0f, false, false, false},
        {"-3", -3, -3.0f, true, false, false},
        {"3.9", 3, 3.9f, true, false, false},
        {"0.5", 0, 0.5f, false, false, false},
        {"3.9abc", 3, 0.0f, true, false, true}, // a float is a number as a whole
        {"1e39", 1, 0.0f, true, false, true},   // beyond float
        {"inf", 0, 0.0f, false, true, true},
        {"nan", 0, 0.0f, false, true, true},
        {"yes", 0, 0.0f, false, true, true},
        {"", 0, 0.0f, false, true, true},
    };
    for (const Case& c : kCases) {
        const XKKeyValuePair pair("k", c.value, "x.amf");
        std::remove(kErrorLogFileName);
        EXPECT_EQ(pair.getInt(), c.expectedInt) << c.value;
        EXPECT_FLOAT_EQ(pair.getFloat(), c.expectedFloat) << c.value;
        EXPECT_EQ(pair.getBool(), c.expectedBool) << c.value;
        std::ifstream in(kErrorLogFileName);
        std::stringstream log;
        log << in.rdbuf();
        const std::string text = log.str();
        int lines = 0;
        for (const char ch : text)
            lines += ch == '\n';
        EXPECT_EQ(lines, (c.logged ? 2 : 0) + (c.floatLogged ? 1 : 0)) << c.value; // one line per getter call
        if (c.logged || c.floatLogged) {
            EXPECT_NE(text.find("x.amf"), std::string::npos) << text;
        }
    }
}
