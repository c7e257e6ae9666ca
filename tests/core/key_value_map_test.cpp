// Flat key=value files: the line rules, the value parsing of the getters, and
// that a value that is not a number is logged once and degrades to the default.
#include "core/key_value_map.h"
#include "core/log.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace {

using fixtures::errorLog;
using fixtures::writeFile;

int countLines(const std::string& text)
{
    int lines = 0;
    for (const char c : text)
        lines += c == '\n';
    return lines;
}

} // namespace

TEST(KeyValueMap, readsLinesByTheFlatFileRules)
{
    struct Case {
        const char* content;
        bool stripValues;
        const char* key;
        std::optional<std::string> expected; // nullopt: key absent
    };
    const Case kCases[] = {
        {"a=1\n", true, "a", std::nullopt},                 // 3 bytes: too short
        {"a=1\r\n", true, "a", "1"},                        // 4 bytes with the CR
        {"a=1\r\n", false, "a", "1\r"},                     // unstripped value keeps the CR
        {"name = Big Tree\n", false, "name", " Big Tree"},
        {"name = Big Tree\n", true, "name", "BigTree"},
        {"a b = c d\n", true, "ab", "cd"},
        {"k=x=y\n", true, "k", "x=y"},
        {"#key=1\n", true, "#key", std::nullopt},           // comment
        {" #key=1\n", true, "#key", "1"},                   // "#" after a blank is no comment
        {"speed=10\nspeed=20\n", true, "speed", "20"},      // last occurrence wins
        {"\n\n\nkey=val\n\n", true, "key", "val"},
        {"novalue\n", true, "novalue", std::nullopt},
        {"=abc\n", true, "", "abc"},                        // empty key stored like any other
        {"Key=1\n", true, "key", std::nullopt},             // keys are exact
        {"n\xc3\xa4me = w\xc3\xb6rt\n", true, "n\xc3\xa4me", "w\xc3\xb6rt"},
        {"last=line", true, "last", "line"},                // no final line feed
        {"\tk\t=\tv \x0b\x0c\n", true, "k", "v"},
    };
    for (const Case& c : kCases) {
        writeFile("flat.txt", c.content);
        XKKeyValueMap map;
        ASSERT_TRUE(map.loadFile("flat.txt", c.stripValues)) << c.content;
        const auto it = map.entries().find(c.key);
        if (!c.expected) {
            EXPECT_EQ(it, map.entries().end()) << c.content;
        } else {
            ASSERT_NE(it, map.entries().end()) << c.content;
            EXPECT_EQ(it->second, *c.expected) << c.content;
        }
    }
}

TEST(KeyValueMap, loadFileAddsToTheMapAndReportsUnreadableFiles)
{
    XKKeyValueMap map;
    map.setValue("kept", "1");
    EXPECT_FALSE(map.loadFile("no_such_file.txt", true));
    EXPECT_EQ(map.entries().size(), 1u);

    writeFile("empty.txt", "");
    EXPECT_TRUE(map.loadFile("empty.txt", true));
    writeFile("more.txt", "added=2\nkept=3\n");
    EXPECT_TRUE(map.loadFile("more.txt", true));
    EXPECT_EQ(map.getString("added"), "2");
    EXPECT_EQ(map.getString("kept"), "3");

    map.clear();
    EXPECT_TRUE(map.entries().empty());
}

TEST(KeyValueMap, memoryBufferReadsAsTheFileDoes)
{
    const std::string kContents[] = {"a=1\r\nname = Big Tree\n#c=1\nk=x=y\nspeed=10\nspeed=20\nlast=line",
                                     std::string("n\0ul=1\n\n\nab\n", 13), ""};
    for (const std::string& content : kContents) {
        for (const bool strip : {true, false}) {
            writeFile("same.txt", content);
            XKKeyValueMap fromFile;
            ASSERT_TRUE(fromFile.loadFile("same.txt", strip));
            XKKeyValueMap fromMemory;
            EXPECT_TRUE(fromMemory.loadFromMemory(content, strip, "same.txt"));
            EXPECT_EQ(fromMemory.entries(), fromFile.entries()) << content;
            EXPECT_EQ(fromMemory.sourceName(), "same.txt");
        }
    }
    // The name given stands for the file in error lines.
    XKKeyValueMap map;
    map.loadFromMemory("scale = nan\n", true, "data/world/objects/tree.ohh");
    std::remove(kErrorLogFileName);
    EXPECT_EQ(map.getFloat("scale"), 0.0f);
    EXPECT_NE(errorLog().find("'scale' in data/world/objects/tree.ohh"), std::string::npos) << errorLog();
}

TEST(KeyValueMap, keysAreOrderedByteWise)
{
    writeFile("order.txt", "b=11\nab=1\na=11\nB=11\n\xc3\xa4=1\n");
    XKKeyValueMap map;
    ASSERT_TRUE(map.loadFile("order.txt", true));
    std::string order;
    for (const auto& [key, value] : map.entries())
        order += key + ",";
    EXPECT_EQ(order, "B,a,ab,b,\xc3\xa4,");
}

TEST(KeyValueMap, gettersParseNumbersAndDegradeOnMalformedOnes)
{
    // Integers take their leading digits; a float must be a finite decimal number
    // as a whole (blanks around it allowed), anything else is malformed: logged,
    // and the default 0 given.
    struct Case {
        const char* value;
        int32_t expectedInt;
        bool intLogged;
        float expectedFloat;
        bool floatLogged;
        bool expectedBool;
    };
    const Case kCases[] = {
        {"12abc", 12, false, 0.0f, true, false},           // trailing text: not a float
        {" 7", 7, false, 7.0f, false, false},
        {" 7 ", 7, false, 7.0f, false, false},             // blanks around a float are no text
        {"+5", 5, false, 5.0f, false, false},
        {"-5", -5, false, -5.0f, false, false},
        {"0x10", 0, false, 0.0f, true, false},             // decimal only, for both
        {"010", 10, false, 10.0f, false, false},           // no octal either
        {"3.9", 3, false, 3.9f, false, false},
        {"3.9abc", 3, false, 0.0f, true, false},
        {"1.5e", 1, false, 0.0f, true, true},              // an exponent without digits
        {"1.5f", 1, false, 0.0f, true, true},
        {"-.5", 0, true, -0.5f, false, false},             // an integer needs a digit first
        {"2.5E-1", 2, false, 0.25f, false, false},
        {"1", 1, false, 1.0f, false, true},
        {"1.5", 1, false, 1.5f, false, true},
        {"2", 2, false, 2.0f, false, false},               // the flat map wants exactly 1
        {"2147483647", INT32_MAX, false, 2147483647.0f, false, false},
        {"-2147483648", INT32_MIN, false, -2147483648.0f, false, false},
        {"2147483648", 0, true, 2147483648.0f, false, false},   // beyond 32 bits
        {"99999999999999999999", 0, true, 1e20f, false, false},
        {"3e38", 3, false, 3e38f, false, false},
        {"1e39", 1, false, 0.0f, true, true},              // beyond float
        {"-1e39", -1, false, 0.0f, true, false},
        {"1e999", 1, false, 0.0f, true, true},             // beyond double
        {"1e-999", 1, false, 0.0f, true, true},            // below double
        {"inf", 0, true, 0.0f, true, false},
        {"-inf", 0, true, 0.0f, true, false},
        {"Infinity", 0, true, 0.0f, true, false},
        {"nan", 0, true, 0.0f, true, false},
        {"NAN(1)", 0, true, 0.0f, true, false},
        {"+-1", 0, true, 0.0f, true, false},
        {"abc", 0, true, 0.0f, true, false},
        {"true", 0, true, 0.0f, true, false},              // bools are written as 1 or 0
        {"", 0, true, 0.0f, true, false},
        {"-", 0, true, 0.0f, true, false},
        {".", 0, true, 0.0f, true, false},
    };
    for (const Case& c : kCases) {
        XKKeyValueMap map;
        map.setValue("k", c.value);
        std::remove(kErrorLogFileName);
        EXPECT_EQ(map.getInt("k"), c.expectedInt) << c.value;
        EXPECT_EQ(countLines(errorLog()), c.intLogged ? 1 : 0) << c.value;

        std::remove(kErrorLogFileName);
        const float f = map.getFloat("k");
        EXPECT_TRUE(std::isfinite(f)) << c.value;
        EXPECT_FLOAT_EQ(f, c.expectedFloat) << c.value;
        EXPECT_EQ(countLines(errorLog()), c.floatLogged ? 1 : 0) << c.value;

        std::remove(kErrorLogFileName);
        EXPECT_EQ(map.getBool("k"), c.expectedBool) << c.value;
        EXPECT_EQ(countLines(errorLog()), c.intLogged ? 1 : 0) << c.value;
    }
}

TEST(KeyValueMap, floatParserRejectsEmbeddedBytesAndKeepsTheTarget)
{
    // A value holding a NUL byte has trailing characters after the number.
    const std::string kMalformed[] = {std::string("1\0" "2", 3), "nan", "inf", "1e39", "1 2", "1,5"};
    for (const std::string& text : kMalformed) {
        float out = 42.0f;
        EXPECT_FALSE(parseFloatValue(text, out)) << text;
        EXPECT_EQ(out, 42.0f) << text;
    }
}

TEST(KeyValueMap, missingKeysGiveDefaultsWithoutALogLine)
{
    XKKeyValueMap map;
    std::remove(kErrorLogFileName);
    EXPECT_EQ(map.getString("none"), "");
    EXPECT_EQ(map.getInt("none"), 0);
    EXPECT_EQ(map.getFloat("none"), 0.0f);
    EXPECT_FALSE(map.getBool("none"));
    EXPECT_EQ(errorLog(), "");
}

TEST(KeyValueMap, malformedNumberLogsOneLineNamingKeyAndFile)
{
    writeFile("descriptor.ohh", "speed = fast\nmass=2\n");
    XKKeyValueMap map;
    ASSERT_TRUE(map.loadFile("descriptor.ohh", true));
    std::remove(kErrorLogFileName);
    EXPECT_EQ(map.getInt("speed"), 0);
    const std::string log = errorLog();
    EXPECT_EQ(countLines(log), 1);
    EXPECT_NE(log.find("Error: "), std::string::npos);
    EXPECT_NE(log.find("'speed'"), std::string::npos) << log;
    EXPECT_NE(log.find("descriptor.ohh"), std::string::npos) << log;
    EXPECT_NE(log.find("fast"), std::string::npos) << log;

    // A map filled from two files names both, so the bad value can be found.
    writeFile("override.ohh", "mass = heavy\n");
    ASSERT_TRUE(map.loadFile("override.ohh", true));
    ASSERT_TRUE(map.loadFile("override.ohh", true));
    std::remove(kErrorLogFileName);
    EXPECT_EQ(map.getFloat("mass"), 0.0f);
    EXPECT_NE(errorLog().find("in descriptor.ohh, override.ohh is"), std::string::npos) << errorLog();
}

TEST(KeyValueMap, readOperationsKeepThePresetUnlessTheValueIsGood)
{
    XKKeyValueMap map;
    map.setValue("good", "4");
    map.setValue("bad", "x");
    map.setValue("text", "hello");

    struct Case { const char* key; int32_t preset; int32_t expected; };
    const Case kCases[] = {{"good", 9, 4}, {"bad", 9, 9}, {"missing", 9, 9}};
    for (const Case& c : kCases) {
        int32_t i = c.preset;
        map.readInt(c.key, i);
        EXPECT_EQ(i, c.expected) << c.key;
        float f = static_cast<float>(c.preset);
        map.readFloat(c.key, f);
        EXPECT_EQ(f, static_cast<float>(c.expected)) << c.key;
    }
    // A float value that is not a finite number keeps the preset as well.
    for (const char* value : {"nan", "inf", "-inf", "1e39", "0.5x"}) {
        map.setValue("frame_time", value);
        float f = 0.1f;
        map.readFloat("frame_time", f);
        EXPECT_EQ(f, 0.1f) << value;
    }
    bool flag = true;
    map.readBool("good", flag); // 4 is not 1
    EXPECT_FALSE(flag);
    flag = true;
    map.readBool("bad", flag);
    EXPECT_TRUE(flag);
    map.readBool("missing", flag);
    EXPECT_TRUE(flag);

    std::string s = "preset";
    map.readString("missing", s);
    EXPECT_EQ(s, "preset");
    map.readString("text", s);
    EXPECT_EQ(s, "hello");
}

TEST(KeyValueMap, removeWhitespaceStripsEveryBlankAnywhere)
{
    struct Case { std::string in, out; };
    const Case kCases[] = {
        {" a b\tc\r\n", "abc"},
        {std::string("\x0b\x0c") + "x", "x"},
        {"\xc2\xa0", "\xc2\xa0"}, // multi-byte UTF-8 blanks are kept byte for byte
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : kCases) {
        std::string text = c.in;
        removeWhitespace(text);
        EXPECT_EQ(text, c.out);
    }
}
