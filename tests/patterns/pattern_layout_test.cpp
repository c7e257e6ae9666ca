// Pattern layouts: the ".ptr" reader (blocks in file order, paths resolved after the
// last block, unknown names and types, lines that are not pairs, missing and bad
// values, the files it refuses, the bounds that keep a damaged file small) and the
// layout rules (indices, names given twice, bounds that always hold the origin,
// paths added before their locations).
#include "patterns/pattern_layout.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Builds the text of one location block. An empty x, y or c leaves that pair out, so cases can
// check the reader's defaults. For example, loc("a", "", "", "") gives "{\ntype=loc\nname=a\n}\n".
std::string loc(const std::string& name, const std::string& x, const std::string& y, const std::string& c)
{
    std::string text = "{\ntype=loc\nname=" + name + "\n";
    if (!x.empty())
        text += "x=" + x + "\n";
    if (!y.empty())
        text += "y=" + y + "\n";
    if (!c.empty())
        text += "c=" + c + "\n";
    return text + "}\n";
}

// Builds a path block from the names of its start and end locations. The reader resolves these
// names only after the last block, so a path may come before the locations it names.
std::string path(const std::string& s, const std::string& e)
{
    return "{\ntype=path\ns=" + s + "\ne=" + e + "\n}\n";
}

// The expected fields of one location. x and y are compared with EXPECT_FLOAT_EQ and c exactly.
struct ExpectedLocation {
    const char* name;
    float x;
    float y;
    int32_t c;
};

struct ExpectedPath {
    int32_t start;
    int32_t end;
};

// One input text with the locations, paths and bounds it must yield. logged says whether exactly
// one error line names the file.
struct FileCase {
    const char* about;
    std::string text;
    std::vector<ExpectedLocation> locations;
    std::vector<ExpectedPath> paths;
    float minX, minY, maxX, maxY;
    bool logged; // one line naming the file
};

} // namespace

TEST(PatternLayout, readsFilesByTheirBlocksAndResolvesPathsAfterTheLast)
{
    // Location a is at (0,0), b at (1,0) and c at (1,1), so they get indices 0, 1 and 2 and bounds
    // 0..1 on both axes. Several cases reuse these.
    const std::string abc = loc("a", "0", "0", "1") + loc("b", "1", "0", "2") + loc("c", "1", "1", "0");
    // Worked cases: a at (2,3) and b at (5,-4) give minX 0 rather than 2, because the origin is
    // always inside the bounds. " 3.5abc", "-2e1" and "7x" read as 3.5, -20 and 7. "1e30" reads as
    // 0, like "abc". A path to "nowhere" gets end index 0. With a given twice, "a" resolves to
    // index 1.
    const FileCase cases[] = {
        {"three locations, two paths", abc + path("a", "b") + path("b", "c"),
            {{"a", 0, 0, 1}, {"b", 1, 0, 2}, {"c", 1, 1, 0}}, {{0, 1}, {1, 2}}, 0, 0, 1, 1, false},
        {"the paths first", path("a", "b") + path("b", "c") + abc,
            {{"a", 0, 0, 1}, {"b", 1, 0, 2}, {"c", 1, 1, 0}}, {{0, 1}, {1, 2}}, 0, 0, 1, 1, false},
        {"bounds hold the origin", loc("a", "2", "3", "1") + loc("b", "5", "-4", "1"),
            {{"a", 2, 3, 1}, {"b", 5, -4, 1}}, {}, 0, -4, 5, 3, false},
        {"a path to a name that is no location ends at the first", abc + path("c", "nowhere"),
            {{"a", 0, 0, 1}, {"b", 1, 0, 2}, {"c", 1, 1, 0}}, {{2, 0}}, 0, 0, 1, 1, false},
        {"a block of another type adds nothing and counts nothing",
            loc("a", "0", "0", "1") + "{\ntype=area\nname=x\n}\n" + loc("b", "2", "0", "1") + path("a", "b"),
            {{"a", 0, 0, 1}, {"b", 2, 0, 1}}, {{0, 1}}, 0, 0, 2, 0, false},
        {"a location without x, y and c", loc("a", "", "", ""), {{"a", 0, 0, 0}}, {}, 0, 0, 0, 0, false},
        {"a name given twice: paths go to the later one", loc("a", "1", "0", "1") + loc("a", "2", "0", "4") +
            path("a", "a"), {{"a", 1, 0, 1}, {"a", 2, 0, 4}}, {{1, 1}}, 0, 0, 2, 0, false},
        {"numbers read as far as they go", loc("a", " 3.5abc", "-2e1", "7x"), {{"a", 3.5f, -20, 7}}, {}, 0, -20, 3.5f,
            0, false},
        {"values that are no numbers read as 0", loc("a", "abc", "nan", "c1") + loc("b", "1e30", "4", "2"),
            {{"a", 0, 0, 0}, {"b", 0, 4, 2}}, {}, 0, 0, 0, 4, true},
        {"a block without a type adds nothing",
            loc("a", "0", "0", "1") + "{\nname=x\nx=4\n}\n" + loc("b", "2", "0", "1"),
            {{"a", 0, 0, 1}, {"b", 2, 0, 1}}, {}, 0, 0, 2, 0, false},
        // Lines that are not pairs are passed over and named; the whole blocks around
        // them keep the figure.
        {"a stray pair between blocks", loc("a", "0", "0", "1") + "type=loc\n" + loc("b", "1", "0", "2") +
            "name=e\nx=9\n" + loc("c", "1", "1", "0") + path("a", "b") + path("b", "c"),
            {{"a", 0, 0, 1}, {"b", 1, 0, 2}, {"c", 1, 1, 0}}, {{0, 1}, {1, 2}}, 0, 0, 1, 1, true},
        {"pairs after the last block", abc + "type=loc\nname=e\n",
            {{"a", 0, 0, 1}, {"b", 1, 0, 2}, {"c", 1, 1, 0}}, {}, 0, 0, 1, 1, true},
        {"a line in a block without '=': the path starts at the first location",
            abc + "{\ntype=path\ns\xc2" "b\ne=b\n}\n",
            {{"a", 0, 0, 1}, {"b", 1, 0, 2}, {"c", 1, 1, 0}}, {{0, 1}}, 0, 0, 1, 1, true},
        // A file without a block, or cut inside one, has lost part of its figure: it
        // is left empty, as an unreadable one is, and named.
        {"an empty file", "", {}, {}, 0, 0, 0, 0, true},
        {"a zeroed file", std::string(64, '\0'), {}, {}, 0, 0, 0, 0, true},
        {"only lines outside any block", "type=loc\nname=a\nx=1\n", {}, {}, 0, 0, 0, 0, true},
        {"a file cut inside a block", abc + path("a", "b") + "{\ntype=loc\nname=d\nx=", {}, {}, 0, 0, 0, 0, true},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.about);
        // Cleared for each case so that the log counts below see only this case's lines.
        fixtures::clearErrorLog();
        APatternLayout layout;
        // Every text starts with a "# a layout" line. The cases that expect no log line therefore
        // also show that such a line is passed over without a word.
        layout.loadFromMemory("# a layout\n" + c.text, "cases/a.ptr");
        // An assert, not an expect, so that the loop below never indexes past the end of
        // getLocations.
        ASSERT_EQ(layout.getLocationCount(), c.locations.size());
        for (size_t i = 0; i < c.locations.size(); ++i) {
            const APatternLocation& got = layout.getLocations()[i];
            EXPECT_EQ(got.name, c.locations[i].name);
            // Indices follow file order, so a location's index is its place in getLocations. A
            // block of another type takes no index.
            EXPECT_EQ(got.index, static_cast<int32_t>(i));
            EXPECT_FLOAT_EQ(got.x, c.locations[i].x);
            EXPECT_FLOAT_EQ(got.y, c.locations[i].y);
            EXPECT_EQ(got.c, c.locations[i].c);
        }
        ASSERT_EQ(layout.getPaths().size(), c.paths.size());
        for (size_t i = 0; i < c.paths.size(); ++i) {
            EXPECT_EQ(layout.getPaths()[i].startIndex, c.paths[i].start);
            EXPECT_EQ(layout.getPaths()[i].endIndex, c.paths[i].end);
        }
        EXPECT_FLOAT_EQ(layout.m_minX, c.minX);
        EXPECT_FLOAT_EQ(layout.m_minY, c.minY);
        EXPECT_FLOAT_EQ(layout.m_maxX, c.maxX);
        EXPECT_FLOAT_EQ(layout.m_maxY, c.maxY);
        // However many faults a file has, it is named once. For example, the stray-pair case has
        // two stray spots but expects one line.
        EXPECT_EQ(fixtures::countInErrorLog("cases/a.ptr"), c.logged ? 1 : 0) << fixtures::errorLog();
        // A case that logs a line and keeps no location is a refused file. Its single line must be
        // the "Damaged pattern layout ... left empty" form, and no other case may write that form.
        const bool refused = c.locations.empty() && c.logged;
        EXPECT_EQ(fixtures::countInErrorLog("Damaged pattern layout cases/a.ptr ("), refused ? 1 : 0)
            << fixtures::errorLog();
        EXPECT_EQ(fixtures::countInErrorLog("), left empty"), refused ? 1 : 0) << fixtures::errorLog();
    }
}

TEST(PatternLayout, theDataSetsLayoutsAreReadWithoutAWord)
{
    // Counts the files read, so that the test fails if the folder holds no layouts instead of
    // passing with an empty loop.
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("data/world/pattern")) {
        const std::string path = entry.path().string();
        // The ".ptr" is found anywhere in the path, not only at its end.
        if (!entry.is_regular_file() || path.find(".ptr") == std::string::npos)
            continue;
        ++files;
        fixtures::clearErrorLog();
        APatternLayout layout;
        layout.loadFile(path);
        EXPECT_GT(layout.getLocationCount(), 0u) << path;
        // A file of the data set must load without writing any error line.
        EXPECT_EQ(fixtures::errorLog(), "") << path;
    }
    EXPECT_GT(files, 0u);
}

// A damaged or hostile file stays small: entries past the bounds are dropped, names
// cut, a file over the size bound is not read, and each says so in one line.
TEST(PatternLayout, boundsEveryCountAndLength)
{
    // nameBytes is the expected length of the first location's name after any cut.
    struct Case {
        const char* about;
        std::string text;
        size_t locations;
        size_t paths;
        size_t nameBytes;
    };
    std::string manyLocations;
    // Five locations past the bound, named n0, n1 and so on. The first kept name is "n0", which is
    // why that case expects 2 name bytes.
    for (size_t i = 0; i < kMaxLayoutLocations + 5; ++i)
        manyLocations += loc("n" + std::to_string(i), "1", "1", "1");
    // One location "a" and then five paths a->a past the path bound. The one location's name is 1
    // byte.
    std::string manyPaths = loc("a", "0", "0", "1");
    for (size_t i = 0; i < kMaxLayoutPaths + 5; ++i)
        manyPaths += path("a", "a");
    // The long name is 40 bytes over the bound and must be cut to exactly kMaxLayoutNameBytes.
    const Case cases[] = {
        {"too many locations", manyLocations, kMaxLayoutLocations, 0, 2},
        {"too many paths", manyPaths, 1, kMaxLayoutPaths, 1},
        {"a name too long", loc(std::string(kMaxLayoutNameBytes + 40, 'q'), "0", "0", "1"), 1, 0,
            kMaxLayoutNameBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        fixtures::clearErrorLog();
        APatternLayout layout;
        layout.loadFromMemory(c.text, "big.ptr");
        EXPECT_EQ(layout.getLocationCount(), c.locations);
        EXPECT_EQ(layout.getPaths().size(), c.paths);
        // Each case keeps at least one location, so element 0 exists.
        EXPECT_EQ(layout.getLocations()[0].name.size(), c.nameBytes);
        // Each overflow writes one line for the file, not one per dropped entry.
        EXPECT_EQ(fixtures::countInErrorLog("big.ptr"), 1) << fixtures::errorLog();
    }

    // The good block comes first, and the padding alone already reaches kMaxLayoutFileBytes. The
    // file is over the bound by the size of the block and must be refused whole.
    fixtures::writeText("layouts/huge.ptr", loc("a", "1", "1", "1") + std::string(kMaxLayoutFileBytes, '#'));
    fixtures::writeText("layouts/fine.ptr", loc("a", "1", "1", "1"));
    fixtures::clearErrorLog();
    APatternLayout huge;
    huge.loadFile("layouts/huge.ptr");
    EXPECT_EQ(huge.getLocationCount(), 0u);
    // The log is not cleared after this point. The "missing.ptr" count below still sees only lines
    // that contain that text, and "layouts/huge.ptr" does not contain it.
    EXPECT_EQ(fixtures::countInErrorLog("layouts/huge.ptr"), 1);
    APatternLayout fine;
    fine.loadFile("layouts/fine.ptr");
    EXPECT_EQ(fine.getLocationCount(), 1u);
    APatternLayout missing;
    missing.loadFile("layouts/missing.ptr");
    EXPECT_EQ(missing.getLocationCount(), 0u);
    // A file that cannot be opened gives an empty layout with no line, unlike a damaged file,
    // which is named.
    EXPECT_EQ(fixtures::countInErrorLog("missing.ptr"), 0) << "an unreadable file is simply empty";
}

// The world segment fills its layouts location by location and then path by path;
// a path added before its locations exist keeps indices 0, and the bounds stay 0
// until asked for.
TEST(PatternLayout, addsLocationsAndPathsByName)
{
    APatternLayout layout;
    // This path is added while no location exists. Both of its names resolve to 0.
    layout.addPath("a", "b");
    // The first location added gets index 0. Its reference is taken before b is added and is used
    // only before that point.
    const APatternLocation& a = layout.addLocation("a", {100.0f, 200.0f}, 1);
    EXPECT_EQ(a.index, 0);
    layout.addLocation("b", {300.0f, -50.0f}, 0);
    // By now a has index 0 and b index 1, so this path resolves to 1 -> 0.
    layout.addPath("b", "a");
    ASSERT_EQ(layout.getPaths().size(), 2u);
    EXPECT_EQ(layout.getPaths()[0].startIndex, 0);
    EXPECT_EQ(layout.getPaths()[0].endIndex, 0);
    EXPECT_EQ(layout.getPaths()[1].startIndex, 1);
    EXPECT_EQ(layout.getPaths()[1].endIndex, 0);
    // addLocation does not move the bounds, so they stay 0 until updateBounds runs.
    EXPECT_EQ(layout.m_maxX, 0.0f);
    // Over x values 100 and 300 and y values 200 and -50, with the origin included, this gives
    // maxX 300 and minY -50.
    layout.updateBounds();
    EXPECT_EQ(layout.m_maxX, 300.0f);
    EXPECT_EQ(layout.m_minY, -50.0f);
    ASSERT_NE(layout.findLocation("b"), nullptr);
    EXPECT_EQ(layout.findLocation("b")->c, 0);
    EXPECT_EQ(layout.findLocation("c"), nullptr);
}
