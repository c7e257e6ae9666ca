// The credits: the file's pages (names and texts of the localised table) and its
// damaged forms, the page at given times, the hold times kept between pages,
// stepping with the keys, and closing only once; the shipped credits laid out in
// English and German in the smallest window and at 1280 x 720, every text inside the
// canvas and the window and the notices' text readable, a notice continued over
// pages without losing a word, and a window resized while a notice shows.
#include "gameflow/credits.h"
#include "gameflow/language_texts.h"

#include "core/paths.h"
#include "render/typeface.h"
#include "tests/gameflow/support/front_end_fixture.h"
#include "tests/gameflow/support/screen_render_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// One 60 Hz frame. Every time in these checks is turned into whole frames of this length, so 0.3 s
// runs 18 updates.
constexpr float kFrame = 1.0f / 60.0f;

// Pages 2.. of a small table: a lines page of 3 s, two pages that keep it, a columns
// page of 8 s, a notice of 7 s, the closing line (5 s) and a blank page (0.5 s).
std::vector<ACreditsPage> smallTable()
{
    // The first entry is shown as page kCreditsFirstPage (2 in the checks below), so the seventh,
    // blank entry is page 8. A hold of -1 marks a page that keeps the hold already in force
    // instead of setting its own.
    return {
        {ACreditsLayout::kLines, "Made by", {"The Veldrune team", ""}, 3.0f},
        {ACreditsLayout::kLines, "Tools", {"C++20", ""}, -1.0f},
        {ACreditsLayout::kLines, "Typeface", {"DejaVu Sans", ""}, -1.0f},
        {ACreditsLayout::kColumns, "Thanks", {"a", "b", "c"}, 8.0f},
        {ACreditsLayout::kNotice, "", {"", "zlib", "", "(C) 1995"}, 7.0f},
        {ACreditsLayout::kLines, "Thanks for playing!", {"", ""}, 5.0f},
        {ACreditsLayout::kLines, "", {"", ""}, 0.5f},
    };
}

// Each check gets fresh services, host and credits. The pages are set before start(), so the run
// begins on the small table from its build phase.
struct CreditsFixture {
    CreditsFixture()
    {
        credits.setHost(&host);
        credits.setPages(smallTable());
        credits.start();
    }
    // Rounds the span to the nearest whole frame count. For example, 0.25 s gives lround(15.0) =
    // 15 updates, and a span under half a frame runs none.
    void run(float seconds)
    {
        const int frames = static_cast<int>(std::lround(seconds * 60.0f));
        for (int i = 0; i < frames; ++i)
            credits.update(kFrame);
    }
    // Sets one key latch on the services' input state through a pointer to member, then runs
    // exactly one update so the credits see the key in that frame.
    void press(bool XKInputState::*latch)
    {
        services.in().*latch = true;
        credits.update(kFrame);
    }

    // Declared first, so the services are built before the host and the credits and are destroyed
    // after them.
    FrontEndServices services;
    FakeFrontEndHost host;
    ACredits credits;
};

TEST(CreditsFile, readsPagesAndRejectsDamage)
{
    // The same vector is reused for every parse, so each failed parse below must clear the three
    // pages left by the first one.
    std::vector<ACreditsPage> pages;
    // The '#' line is skipped and a blank line ends a page. Each page= starts a new page, and an
    // empty line= value still counts as a line. The notice page has no hold= line.
    ASSERT_TRUE(parseCreditsPages("# credits\npage=lines\nhold=3.5\nheading=Made by\nline=Team\nline=\n\n"
                                  "page=notice\nline=\nline=zlib\n\npage=columns\nheading=Tools\nline=a\nline=b\n",
                                  pages));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].m_layout, ACreditsLayout::kLines);
    EXPECT_FLOAT_EQ(pages[0].m_hold, 3.5f);
    EXPECT_EQ(pages[0].m_heading, "Made by");
    EXPECT_EQ(pages[0].m_lines, (std::vector<std::string>{"Team", ""}));
    EXPECT_EQ(pages[1].m_layout, ACreditsLayout::kNotice);
    // A page without hold= gets a negative hold, the same marker the small table uses for "keep
    // the previous hold".
    EXPECT_LT(pages[1].m_hold, 0.0f);
    EXPECT_EQ(pages[1].m_lines, (std::vector<std::string>{"", "zlib"}));
    EXPECT_EQ(pages[2].m_layout, ACreditsLayout::kColumns);

    std::string tooManyLines = "page=lines\n";
    // i runs from 0 to the limit inclusive, so this adds one line more than
    // kCreditsMaxLinesPerPage. The page loop below likewise goes one page over kCreditsMaxPages.
    for (size_t i = 0; i <= kCreditsMaxLinesPerPage; ++i)
        tooManyLines += "line=x\n";
    std::string tooManyPages;
    for (size_t i = 0; i <= kCreditsMaxPages; ++i)
        tooManyPages += "page=lines\n\n";
    const std::string damaged[] = {
        "heading=no page\n",          "page=pictures\n",          "page=lines\nhold=-1\n",
        "page=lines\nhold=abc\n",     "page=lines\nhold=inf\n",   "page=lines\nwhat=1\n",
        "page=lines\nno equals\n",    "page=lines\nline=" + std::string(kCreditsMaxLineBytes + 20, 'x') + "\n",
        tooManyLines,                 tooManyPages,
    };
    for (const std::string& text : damaged) {
        // Only the first 40 characters go into the message, since the long-line case runs past
        // kCreditsMaxLineBytes.
        EXPECT_FALSE(parseCreditsPages(text, pages)) << text.substr(0, 40);
        EXPECT_TRUE(pages.empty());
    }
    // Empty text is not damage: it parses as a success with no pages.
    EXPECT_TRUE(parseCreditsPages("", pages));
    EXPECT_TRUE(pages.empty());

    // Texts by key: from the table, the key itself without one; names stand as they are.
    ALanguageTexts german("de");
    german.readText("credits_typeface=Schriftart\ncredits_team=Das Team\n", "test");
    const std::string keyed = "page=lines\nheading_key=credits_typeface\nline_key=credits_team\nline=DejaVu Sans\n";
    // heading_key and line_key are looked up in the table, while a plain line= value such as the
    // typeface's name stands unchanged.
    ASSERT_TRUE(parseCreditsPages(keyed, pages, &german));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].m_heading, "Schriftart");
    EXPECT_EQ(pages[0].m_lines, (std::vector<std::string>{"Das Team", "DejaVu Sans"}));
    // Without a table, the key itself becomes the heading.
    ASSERT_TRUE(parseCreditsPages(keyed, pages));
    EXPECT_EQ(pages[0].m_heading, "credits_typeface");
}

TEST(Credits, pageAtGivenTimes)
{
    CreditsFixture f;
    struct Check {
        float time;
        int32_t page;
        int32_t phase;
    };
    // Page 2 is built at 0.5 s and fades in over 0.1 s; each later page shows one
    // frame after the previous one's hold ends (plus a frame for the build).
    const Check checks[] = {
        {0.3f, 2, kCreditsBuild},  {0.55f, 2, kCreditsFadeIn}, {1.0f, 2, kCreditsHold}, {3.5f, 2, kCreditsHold},
        {3.8f, 3, kCreditsHold},   {6.8f, 4, kCreditsHold},    {9.8f, 5, kCreditsHold}, {17.9f, 6, kCreditsHold},
        {24.9f, 7, kCreditsHold},  {29.95f, 8, kCreditsHold},
    };
    // The clock keeps the absolute time, so each run covers only the gap since the previous check,
    // rounded to frames on its own.
    float clock = 0.0f;
    for (const Check& c : checks) {
        // Worked through: page 2 holds for 3 s and gives way before 3.8 s. Page 3 keeps 3 s until
        // about 6.8 s, and page 5's 8 s ends before 17.9 s. The notice's 7 s ends before 24.9 s,
        // and the closing line's 5 s ends before 29.95 s.
        f.run(c.time - clock);
        clock = c.time;
        EXPECT_EQ(f.credits.m_page, c.page) << c.time;
        EXPECT_EQ(f.credits.m_phase, c.phase) << c.time;
    }
    // Nothing has been asked of the host while pages still remain.
    EXPECT_TRUE(f.host.take().empty());
    // The blank page holds for 0.5 s, so 0.6 s carries past it.
    f.run(0.6f); // past the blank page: the next build closes the credits
    EXPECT_EQ(f.host.take(), (std::vector<std::string>{"leaveCredits"}));
    f.run(1.0f);
    // A further second adds no second leave call.
    EXPECT_TRUE(f.host.take().empty()); // once
}

TEST(Credits, keptHoldTimesAndStepping)
{
    CreditsFixture f;
    // 42 updates put page 2 into its hold with its own 3 s.
    f.run(0.7f);
    ASSERT_EQ(f.credits.m_page, 2);
    EXPECT_FLOAT_EQ(f.credits.m_holdTime, 3.0f);
    // Confirm steps to page 3, which has no hold of its own, so the 3 s carries over.
    f.press(&XKInputState::m_confirmPressed);
    f.run(0.1f);
    EXPECT_EQ(f.credits.m_page, 3);
    EXPECT_FLOAT_EQ(f.credits.m_holdTime, 3.0f); // kept
    // A stepped-to page is shown at full alpha at once, without fading in.
    EXPECT_EQ(f.credits.m_pageAlpha, 1.0f);
    // Two steps reach page 4, which keeps 3 s, and then the columns page, which sets 8 s.
    for (int i = 0; i < 2; ++i)
        f.press(&XKInputState::m_confirmPressed);
    f.run(0.1f);
    EXPECT_EQ(f.credits.m_page, 5);
    EXPECT_FLOAT_EQ(f.credits.m_holdTime, 8.0f);
    // Stepping back to a page without its own hold keeps the 8 s.
    f.press(&XKInputState::m_backPressed);
    f.run(0.1f);
    EXPECT_EQ(f.credits.m_page, 4);
    EXPECT_FLOAT_EQ(f.credits.m_holdTime, 8.0f);
}

TEST(Credits, actionBeforeTheFadeInShowsTheNextPageAtOnce)
{
    CreditsFixture f;
    // 30 updates still leave page 2 in its build phase, and the next update builds it and starts
    // the fade.
    f.run(0.5f);
    f.credits.update(kFrame); // built, fading in
    ASSERT_EQ(f.credits.m_phase, kCreditsFadeIn);
    // The step takes effect in the same update that sees the key, with no extra run needed.
    f.press(&XKInputState::m_confirmPressed);
    EXPECT_EQ(f.credits.m_page, 3);
    EXPECT_EQ(f.credits.m_pageAlpha, 1.0f);
}

// Each case counts how many closing calls reach the host after the credits have run 0.6 s from a
// fresh start.
TEST(Credits, closingPaths)
{
    struct Case {
        const char* name;
        std::function<void(CreditsFixture&)> act;
        bool closes;
    };
    const Case cases[] = {
        {"escape", [](CreditsFixture& f) { f.press(&XKInputState::m_menuPressed); }, true},
        {"escape too early", [](CreditsFixture& f) {
             // Setting the elapsed time back to zero makes the menu key come too early, so it must
             // not close.
             f.credits.m_elapsed = 0.0f;
             f.press(&XKInputState::m_menuPressed);
         }, false},
        {"back from the first page", [](CreditsFixture& f) {
             f.press(&XKInputState::m_backPressed);
             f.run(0.1f);
         }, true},
        {"forward from the last page", [](CreditsFixture& f) {
             // From page 2, six presses reach page 8 and the seventh steps past the last page.
             for (int i = 0; i < 7; ++i)
                 f.press(&XKInputState::m_confirmPressed);
             f.run(0.1f);
         }, true},
        {"escape and action in one update", [](CreditsFixture& f) {
             // The confirm latch, the page forced to the last one and the menu key all meet in one
             // update. Both the escape and the step past the end would close, yet only one call
             // may reach the host.
             f.services.in().m_confirmPressed = true;
             f.credits.m_page = 8;
             f.press(&XKInputState::m_menuPressed);
             f.run(0.1f);
         }, true},
    };
    for (const Case& c : cases) {
        CreditsFixture f;
        f.run(0.6f);
        // Calls from the first 0.6 s are cleared so that only the case's own calls are counted.
        f.host.take();
        c.act(f);
        const std::vector<std::string> calls = f.host.take();
        EXPECT_EQ(calls.size(), c.closes ? 1u : 0u) << c.name; // never twice
    }
}

TEST(Credits, secondOpeningStartsAgain)
{
    CreditsFixture f;
    // 5 s puts the run on a later page, past page 2's hold.
    f.run(5.0f);
    // A second start() resets the page, phase and alpha, while m_initialised stays set.
    f.credits.start();
    EXPECT_EQ(f.credits.m_page, kCreditsFirstPage);
    EXPECT_EQ(f.credits.m_phase, kCreditsBuild);
    EXPECT_EQ(f.credits.m_pageAlpha, 0.0f);
    EXPECT_TRUE(f.credits.m_initialised);
    // 0.7 s after the restart the credits are back on the first page rather than resuming where
    // they stopped.
    f.run(0.7f);
    EXPECT_EQ(f.credits.m_page, kCreditsFirstPage);
}

// [SECTION] Layout in the window

struct Box {
    // The edges are in canvas pixels. The overlap check below uses strict comparisons, so boxes
    // that only touch do not count as meeting.
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// The ink of a text as the typeface's drawing puts it into the canvas.
Box inkOf(const ACreditsText& text)
{
    // Each alignment sets the pen as drawing does, and the pen and the baseline (top plus
    // ascender) are truncated to whole pixels. For example, centred with rect.x 100, width 200,
    // ink width 50 and bounds.x 2, the pen is 177, so the box runs from 175 to 225.
    const XKTextRect bounds = text.face->measureText(text.text);
    float pen = text.rect.x + bounds.x;
    if (text.align == kTextAlignRight)
        pen = text.rect.x + text.rect.width - bounds.width;
    else if (text.align == kTextAlignCenteredAcross)
        pen = text.rect.x + text.rect.width * 0.5f - bounds.width * 0.5f + bounds.x;
    const float left = std::trunc(pen) - bounds.x;
    const float top = std::trunc(text.rect.y + text.face->getAscender()) - bounds.y;
    return {left, top, left + bounds.width, top + bounds.height};
}

std::string readDataFile(const std::string& name)
{
    // If the file cannot be opened, the string stays empty, so no keys are found and the layout
    // check stops at its first assertion.
    std::ifstream in(makeDataPath(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The keys the credits file takes its texts from.
std::vector<std::string> creditsKeys()
{
    std::vector<std::string> keys;
    std::istringstream lines(readDataFile(kCreditsFile));
    std::string line;
    while (std::getline(lines, line)) {
        for (const char* prefix : {"heading_key=", "line_key="}) {
            // rfind with position 0 is a starts-with test, so only lines that begin with a prefix
            // count. Duplicate keys are kept.
            if (line.rfind(prefix, 0) == 0)
                keys.push_back(line.substr(std::string(prefix).size()));
        }
    }
    return keys;
}

using CreditsTextLayout = ScreenRenderTest;

TEST_F(CreditsTextLayout, everyTextOfBothLanguagesKeepsToTheWindowAndTheNoticesStayReadable)
{
    // The rig only provides the GL context. The layout follows g_windowWidth and g_windowHeight,
    // which are set for each window below.
    InterfaceRig rig(64, 64);
    ASSERT_TRUE(rig.ready);
    initFreeType();
    const std::vector<std::string> keys = creditsKeys();
    ASSERT_FALSE(keys.empty()) << "the credits' words are not taken from the text table";
    ALanguageTexts english("en");
    ASSERT_TRUE(english.readFile());
    // The English texts of all keys are gathered so that German pages can be searched for
    // untranslated words.
    std::set<std::string> englishTexts;
    for (const std::string& key : keys)
        englishTexts.insert(english.getText(key));

    struct Window {
        int32_t width;
        int32_t height;
    };
    for (const char* language : {"en", "de"}) {
        XKServiceScope<ALanguageTexts> texts(language);
        ASSERT_TRUE(texts->readFile()) << language;
        for (const std::string& key : keys) {
            // getText returns the key itself when the table lacks it.
            EXPECT_NE(texts->getText(key), key) << language << ": no text for " << key;
            if (std::string(language) == "de") {
                EXPECT_NE(texts->getText(key), english.getText(key)) << key << " is not German";
            }
        }
        for (const Window window : {Window{kMinWindowWidth, kMinWindowHeight}, Window{1280, 720}}) {
            const std::string where = std::string(language) + " in " + std::to_string(window.width) + " x " +
                std::to_string(window.height);
            g_windowWidth = window.width;
            g_windowHeight = window.height;
            FakeFrontEndHost host;
            ACredits credits;
            credits.setHost(&host);
            credits.start();
            ASSERT_GT(credits.getLastPage(), kCreditsFirstPage) << where;
            ASSERT_NE(credits.getNoticeFace(), nullptr) << where;
            // Notice sizes are canvas units, so the pixel size on screen is size times scale. The
            // 0.01 allows for float rounding.
            const float scale = creditsCanvasScale(window.width, window.height);
            EXPECT_GE(static_cast<float>(credits.getNoticeSize()) * scale, kCreditsMinNoticePixels - 0.01f)
                << where << ": the notices' text is too small to read";
            EXPECT_EQ(credits.getNoticeFace()->getPixelSize(), credits.getNoticeSize()) << where;
            // The scaled canvas is centred in the window, and these origins place canvas
            // coordinates on screen.
            const float originX = (static_cast<float>(window.width) - kCreditsCanvasWidth * scale) / 2.0f;
            const float originY = (static_cast<float>(window.height) - kCreditsCanvasHeight * scale) / 2.0f;
            std::vector<ACreditsText> laid;
            for (int32_t page = kCreditsFirstPage; page <= credits.getLastPage(); ++page) {
                laid.clear();
                credits.layoutPage(page, laid);
                const bool notice =
                    credits.getPages()[static_cast<size_t>(page - kCreditsFirstPage)].m_layout == ACreditsLayout::kNotice;
                std::vector<Box> boxes;
                for (const ACreditsText& text : laid) {
                    const std::string what = where + ", page " + std::to_string(page) + " \"" + text.text + "\"";
                    // Notices must use the notice face and are exempt from the English check.
                    // Every other German text must match no English text.
                    if (notice) {
                        EXPECT_EQ(text.face, credits.getNoticeFace()) << what;
                    } else if (std::string(language) == "de") {
                        EXPECT_EQ(englishTexts.count(text.text), 0u) << what << ": English in the German credits";
                    }
                    const Box ink = inkOf(text);
                    boxes.push_back(ink);
                    EXPECT_GE(ink.left, 0.0f) << what << ": off the canvas's left edge";
                    EXPECT_LE(ink.right, static_cast<float>(kCreditsCanvasWidth)) << what << ": off its right edge";
                    EXPECT_GE(ink.top, 0.0f) << what << ": off its top";
                    EXPECT_LE(ink.bottom, static_cast<float>(kCreditsCanvasHeight)) << what << ": off its bottom";
                    // The canvas lies inside the window, so what lies inside it does too.
                    EXPECT_GE(originX + ink.left * scale, -0.5f) << what;
                    EXPECT_LE(originX + ink.right * scale, static_cast<float>(window.width) + 0.5f) << what;
                    EXPECT_GE(originY + ink.top * scale, -0.5f) << what;
                    EXPECT_LE(originY + ink.bottom * scale, static_cast<float>(window.height) + 0.5f) << what;
                }
                // Every pair of ink boxes on a page is tested, so n texts make n(n-1)/2 checks.
                for (size_t i = 0; i < boxes.size(); ++i) {
                    for (size_t j = i + 1; j < boxes.size(); ++j) {
                        const Box& a = boxes[i];
                        const Box& b = boxes[j];
                        EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                            << where << ", page " << page << ": \"" << laid[i].text << "\" meets \"" << laid[j].text
                            << "\"";
                    }
                }
            }
        }
    }
}

// The characters of lines, spaces left out.
std::string inkText(const std::vector<std::string>& lines)
{
    // Dropping the spaces lets a line be rewrapped or re-spaced and still match, while any lost or
    // changed character makes the strings differ.
    std::string all;
    for (const std::string& line : lines)
        for (char c : line)
            if (c != ' ')
                all += c;
    return all;
}

TEST_F(CreditsTextLayout, aNoticeIsContinuedOverPagesWithoutLosingAWordAndFollowsTheWindow)
{
    InterfaceRig rig(64, 64);
    ASSERT_TRUE(rig.ready);
    initFreeType();
    FrontEndServices services;
    // A notice of 80 long lines, one of them a word no line holds, after a lines page.
    ACreditsPage notice{ACreditsLayout::kNotice, "", {"", "zlib", ""}, 7.0f};
    for (int i = 0; i < 80; ++i) {
        std::string line = "line " + std::to_string(i) + ":";
        // Each line grows by " w<size>" pieces until it reaches at least 90 bytes.
        while (line.size() < 90)
            line += " w" + std::to_string(line.size());
        notice.m_lines.push_back(i == 40 ? std::string(150, 'x') + "\xC3\xA9" + std::string(150, 'y') : line);
    }
    notice.m_lines.push_back("");
    // This is the body as written, including the trailing empty line, for the comparison with what
    // the pages show.
    const std::vector<std::string> body(notice.m_lines.begin() + 3, notice.m_lines.end());
    const std::vector<ACreditsPage> table = {
        {ACreditsLayout::kLines, "Made by", {"The Veldrune team", ""}, 3.0f},
        notice,
        {ACreditsLayout::kLines, "Thanks for playing!", {"", ""}, 5.0f},
    };
    FakeFrontEndHost host;
    ACredits credits;
    credits.setHost(&host);
    credits.setPages(table);

    struct Case {
        int32_t width;
        int32_t height;
        int32_t size;       // the notices' pixels per em
        bool continued;     // the notice takes more than one page
    };
    // The 1440 x 900 case must come first, because the smaller window's page count is compared
    // with its result.
    const Case cases[] = {{1440, 900, kCreditsNoticeSize, true}, {kMinWindowWidth, kMinWindowHeight, 30, true}};
    size_t largePages = 0;
    for (const Case& c : cases) {
        g_windowWidth = c.width;
        g_windowHeight = c.height;
        credits.start();
        EXPECT_EQ(credits.getNoticeSize(), c.size) << c.width;
        const std::vector<ACreditsPage>& pages = credits.getPages();
        ASSERT_GE(pages.size(), 3u);
        EXPECT_EQ(pages.front().m_heading, "Made by");
        EXPECT_EQ(pages.back().m_heading, "Thanks for playing!");
        // This leaves out the lines page before the notice and the closing page after it, so count
        // is the number of pages the notice became.
        const size_t count = pages.size() - 2;
        EXPECT_EQ(count > 1, c.continued) << c.width;
        std::vector<std::string> shown;
        for (size_t i = 0; i < count; ++i) {
            const ACreditsPage& page = pages[1 + i];
            ASSERT_GE(page.m_lines.size(), 4u);
            EXPECT_FLOAT_EQ(page.m_hold, 7.0f);
            // Each piece's name line carries its place, for example "zlib (1/3)" on the first of
            // three pages.
            EXPECT_EQ(page.m_lines[1], "zlib (" + std::to_string(i + 1) + "/" + std::to_string(count) + ")");
            EXPECT_FALSE(page.m_lines[3].empty()) << "a continued page starts with text";
            // The shown bodies are joined in page order for the word check after the loop.
            shown.insert(shown.end(), page.m_lines.begin() + 3, page.m_lines.end());
            std::vector<ACreditsText> laid;
            credits.layoutPage(kCreditsFirstPage + 1 + static_cast<int32_t>(i), laid);
            for (const ACreditsText& text : laid) {
                const Box ink = inkOf(text);
                // Each notice text keeps kCreditsNoticeMargin from every canvas edge, within one
                // pixel.
                EXPECT_GE(ink.left, kCreditsNoticeMargin - 1.0f) << text.text;
                EXPECT_LE(ink.right, kCreditsCanvasWidth - kCreditsNoticeMargin + 1.0f) << text.text;
                EXPECT_GE(ink.top, kCreditsNoticeMargin - 1.0f) << text.text;
                EXPECT_LE(ink.bottom, kCreditsCanvasHeight - kCreditsNoticeMargin + 1.0f) << text.text;
            }
        }
        EXPECT_EQ(inkText(shown), inkText(body)) << c.width << ": the pages lose or change words";
        if (c.width == 1440) {
            largePages = count;
        } else {
            EXPECT_GT(count, largePages) << "a larger text takes more pages";
        }
    }

    // Shrinking the window while the notice's third page shows: the notice starts
    // again at its first page at the larger size.
    g_windowWidth = 1440;
    g_windowHeight = 900;
    credits.start();
    // Waiting the start delay lets the first page begin. The page is then forced to the notice's
    // third piece (the notice begins at kCreditsFirstPage + 1) in its build phase.
    credits.update(kCreditsStartDelay);
    credits.m_page = kCreditsFirstPage + 3;
    credits.m_phase = kCreditsBuild;
    credits.update(kFrame);
    ASSERT_EQ(credits.m_phase, kCreditsFadeIn);
    g_windowWidth = kMinWindowWidth;
    g_windowHeight = kMinWindowHeight;
    // The first update after the shrink picks up the new window size.
    credits.update(kFrame);
    EXPECT_EQ(credits.getNoticeSize(), 30);
    EXPECT_EQ(credits.m_page, kCreditsFirstPage + 1);
    EXPECT_EQ(credits.m_phase, kCreditsFadeIn); // built again at once
    // Restarting the notice is not a close, so the host receives nothing.
    EXPECT_TRUE(host.take().empty());
}

} // namespace
