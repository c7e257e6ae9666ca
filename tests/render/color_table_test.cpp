// Colour tables (".clr"): the rectangle read from the file, the one-cell fallback
// for missing, incomplete or damaged files, and the generated tables lying inside
// every generated colour-scheme image. Also the CPU images those schemes load as.
#include "render/color_table.h"

#include "core/file_system.h"
#include "render/cpu_image.h"
#include "render/image.h"

#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(ColorTable, readsTheRectangleOrFallsBackToOneCell)
{
    struct Case {
        const char* content; // nullptr: no file
        int32_t x, y, w, h;
        const char* logged;  // the one error line's text after the file name; "" for none
    };
    const Case kCases[] = {
        {"x = 4\ny = 10\nw = 8\nh = 3\n", 4, 10, 8, 3, ""},
        {"x=4\r\ny=10\r\nw=8\r\nh=3\r\n", 4, 10, 8, 3, ""}, // CR LF makes "x=4" long enough
        {"x=4\ny=10\nw=8\nh=3\n", 0, 0, 1, 1, ", w\n"},       // 3-byte lines are no pairs
        {"# comment\nw = 8\nh = 2\n", 0, 0, 8, 2, ""},           // missing x and y read as 0
        {"x = 4\ny = 10\nw = 8\n", 0, 0, 1, 1, ", h\n"},         // no h
        {"x = 4\ny = 10\nw = 0\nh = 3\n", 0, 0, 1, 1, ", w (0)\n"},
        {"x = 4\ny = 10\nw = 8\nh = -3\n", 0, 0, 1, 1, ", h (-3)\n"}, // no rows to pick
        {"x = -4\ny = 10\nw = 8\nh = 3\n", 0, 0, 1, 1, ", x (-4)\n"},
        {"", 0, 0, 1, 1, ", w\n"},
        {nullptr, 0, 0, 1, 1, "\n"},
        {"x = 4\ny = 10\nw = eight\nh = 3\n", 0, 0, 1, 1, " is not a valid number: 'eight'"}, // reads as 0
        {"x = four\ny = 10\nw = 8\nh = 3\n", 0, 10, 8, 3, " is not a valid number: 'four'"},
        {"\xff\xfe\x00garbage", 0, 0, 1, 1, ", w\n"},
    };
    int index = 0;
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        const std::string name = "colors/table" + std::to_string(index++) + ".clr";
        if (c.content != nullptr)
            fixtures::writeText(name, c.content);
        std::unique_ptr<XKColorTable> table(XKColorTable::loadFromFile(name));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->getName(), name);
        EXPECT_EQ(table->getRetainCount(), 0);
        const int32_t got[] = {table->getX(), table->getY(), table->getW(), table->getH()};
        const int32_t expected[] = {c.x, c.y, c.w, c.h};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], expected[i]) << name << " field " << i;
        const bool logs = c.logged[0] != '\0';
        EXPECT_EQ(fixtures::countInErrorLog("Error: "), logs ? 1 : 0) << name << "\n" << fixtures::errorLog();
        if (logs) {
            EXPECT_EQ(fixtures::countInErrorLog(name + c.logged), 1) << name << "\n" << fixtures::errorLog();
        }
    }
    // A key no table has (a damaged one) is named; the table is read all the same.
    fixtures::clearErrorLog();
    fixtures::writeText("colors/unknown_key.clr", "x = 4\ny = 10\nw = 8\nh = 3\nw\xb6" "dth = 9\n");
    std::unique_ptr<XKColorTable> named(XKColorTable::loadFromFile("colors/unknown_key.clr"));
    EXPECT_EQ(named->getW(), 8);
    EXPECT_EQ(
        fixtures::countInErrorLog("Unknown key in colour table, ignored: 'w\xb6" "dth' in ./colors/unknown_key.clr"), 1)
        << fixtures::errorLog();

    // The empty name asks for the one cell: nothing to report.
    fixtures::clearErrorLog();
    std::unique_ptr<XKColorTable> none(XKColorTable::loadFromFile(""));
    EXPECT_EQ(none->getW() * none->getH(), 1);
    EXPECT_EQ(fixtures::errorLog(), "");
}

TEST(ColorTable, generatedTablesLieInsideEverySchemeImage)
{
    std::vector<std::string> tables;
    ASSERT_TRUE(listDirectory("data/colors", tables));
    std::vector<std::string> schemes;
    ASSERT_TRUE(listDirectory("data/colors/00_schemes", schemes));
    ASSERT_FALSE(schemes.empty());
    int checked = 0;
    for (const std::string& scheme : schemes) {
        XKImage* image = loadCpuImage("data/colors/00_schemes/" + scheme);
        ASSERT_NE(image, nullptr) << scheme;
        for (const std::string& file : tables) {
            if (file.find(".clr") == std::string::npos)
                continue;
            std::unique_ptr<XKColorTable> table(XKColorTable::loadFromFile("data/colors/" + file));
            EXPECT_GE(table->getX(), 0) << file;
            EXPECT_GE(table->getY(), 0) << file;
            EXPECT_GT(table->getW() * table->getH(), 1) << file; // a real table, not the fallback
            EXPECT_LE(table->getX() + table->getW(), image->m_width) << file << " in " << scheme;
            EXPECT_LE(table->getY() + table->getH(), image->m_height) << file << " in " << scheme;
            // Every colour of the table is opaque.
            for (int32_t row = 0; row < table->getH(); ++row) {
                for (int32_t column = 0; column < table->getW(); ++column)
                    EXPECT_EQ(image->pixelAt(table->getX() + column, table->getY() + row)[3], 255) << file;
            }
            ++checked;
        }
        delete image;
    }
    EXPECT_GE(checked, 6);
    // The ground tables a world segment reads are all there.
    for (const char* name : {"ground", "ground_slope", "ground_path", "ground_pattern", "ground_pattern2",
                             "ground_water"}) {
        std::unique_ptr<XKColorTable> table(XKColorTable::loadFromFile(std::string("data/colors/") + name + ".clr"));
        EXPECT_GT(table->getW() * table->getH(), 1) << name;
    }
}

TEST(CpuImage, loadsUnderTheDataRootAndKeepsTheName)
{
    fixtures::writePng("pictures/p.png", 3, 2, 0xFF0000FFu);
    struct Case {
        const char* name;
        bool loads;
    };
    const Case kCases[] = {
        {"pictures/p.png", true},
        {"/pictures/p.png", true}, // a leading "/" stays under the data root
        {"pictures/missing.png", false},
    };
    for (const Case& c : kCases) {
        XKImage* image = loadCpuImage(c.name);
        EXPECT_EQ(image != nullptr, c.loads) << c.name;
        if (image == nullptr)
            continue;
        EXPECT_EQ(image->m_name, c.name);
        EXPECT_EQ(image->m_width, 3);
        EXPECT_EQ(image->m_height, 2);
        EXPECT_EQ(image->pixelAt(2, 1)[0], 255);
        EXPECT_EQ(image->getRetainCount(), 0);
        delete image;
    }
}
