// The credits: the file's pages and its damaged forms, the page at given times, the
// hold times kept between pages, stepping with the keys, and closing only once.
#include "gameflow/credits.h"

#include "tests/gameflow/support/front_end_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Pages 2.. of a small table: a lines page of 3 s, two pages that keep it, a columns
// page of 8 s, a notice of 7 s, the closing line (5 s) and a blank page (0.5 s).
std::vector<ACreditsPage> smallTable()
{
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

struct CreditsFixture {
    CreditsFixture()
    {
        credits.setHost(&host);
        credits.setPages(smallTable());
        credits.start();
    }
    void run(float seconds)
    {
        const int frames = static_cast<int>(std::lround(seconds * 60.0f));
        for (int i = 0; i < frames; ++i)
            credits.update(kFrame);
    }
    void press(bool XKInputState::*latch)
    {
        services.in().*latch = true;
        credits.update(kFrame);
    }

    FrontEndServices services;
    FakeFrontEndHost host;
    ACredits credits;
};

TEST(CreditsFile, readsPagesAndRejectsDamage)
{
    std::vector<ACreditsPage> pages;
    ASSERT_TRUE(parseCreditsPages("# credits\npage=lines\nhold=3.5\nheading=Made by\nline=Team\nline=\n\n"
                                  "page=notice\nline=\nline=zlib\n\npage=columns\nheading=Tools\nline=a\nline=b\n",
                                  pages));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].m_layout, ACreditsLayout::kLines);
    EXPECT_FLOAT_EQ(pages[0].m_hold, 3.5f);
    EXPECT_EQ(pages[0].m_heading, "Made by");
    EXPECT_EQ(pages[0].m_lines, (std::vector<std::string>{"Team", ""}));
    EXPECT_EQ(pages[1].m_layout, ACreditsLayout::kNotice);
    EXPECT_LT(pages[1].m_hold, 0.0f);
    EXPECT_EQ(pages[1].m_lines, (std::vector<std::string>{"", "zlib"}));
    EXPECT_EQ(pages[2].m_layout, ACreditsLayout::kColumns);

    std::string tooManyLines = "page=lines\n";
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
        EXPECT_FALSE(parseCreditsPages(text, pages)) << text.substr(0, 40);
        EXPECT_TRUE(pages.empty());
    }
    EXPECT_TRUE(parseCreditsPages("", pages));
    EXPECT_TRUE(pages.empty());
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
    float clock = 0.0f;
    for (const Check& c : checks) {
        f.run(c.time - clock);
        clock = c.time;
        EXPECT_EQ(f.credits.m_page, c.page) << c.time;
        EXPECT_EQ(f.credits.m_phase, c.phase) << c.time;
    }
    EXPECT_TRUE(f.host.take().empty());
    f.run(0.6f); // past the blank page: the next build closes the credits
    EXPECT_EQ(f.host.take(), (std::vector<std::string>{"leaveCredits"}));
    f.run(1.0f);
    EXPECT_TRUE(f.host.take().empty()); // once
}

TEST(Credits, keptHoldTimesAndStepping)
{
    CreditsFixture f;
    f.run(0.7f);
    ASSERT_EQ(f.credits.m_page, 2);
    EXPECT_FLOAT_EQ(f.credits.m_holdTime, 3.0f);
    f.press(&XKInputState::m_confirmPressed);
    f.run(0.1f);
    EXPECT_EQ(f.credits.m_page, 3);
    EXPECT_FLOAT_EQ(f.credits.m_holdTime, 3.0f); // kept
    EXPECT_EQ(f.credits.m_pageAlpha, 1.0f);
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
    f.run(0.5f);
    f.credits.update(kFrame); // built, fading in
    ASSERT_EQ(f.credits.m_phase, kCreditsFadeIn);
    f.press(&XKInputState::m_confirmPressed);
    EXPECT_EQ(f.credits.m_page, 3);
    EXPECT_EQ(f.credits.m_pageAlpha, 1.0f);
}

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
             f.credits.m_elapsed = 0.0f;
             f.press(&XKInputState::m_menuPressed);
         }, false},
        {"back from the first page", [](CreditsFixture& f) {
             f.press(&XKInputState::m_backPressed);
             f.run(0.1f);
         }, true},
        {"forward from the last page", [](CreditsFixture& f) {
             for (int i = 0; i < 7; ++i)
                 f.press(&XKInputState::m_confirmPressed);
             f.run(0.1f);
         }, true},
        {"escape and action in one update", [](CreditsFixture& f) {
             f.services.in().m_confirmPressed = true;
             f.credits.m_page = 8;
             f.press(&XKInputState::m_menuPressed);
             f.run(0.1f);
         }, true},
    };
    for (const Case& c : cases) {
        CreditsFixture f;
        f.run(0.6f);
        f.host.take();
        c.act(f);
        const std::vector<std::string> calls = f.host.take();
        EXPECT_EQ(calls.size(), c.closes ? 1u : 0u) << c.name; // never twice
    }
}

TEST(Credits, secondOpeningStartsAgain)
{
    CreditsFixture f;
    f.run(5.0f);
    f.credits.start();
    EXPECT_EQ(f.credits.m_page, kCreditsFirstPage);
    EXPECT_EQ(f.credits.m_phase, kCreditsBuild);
    EXPECT_EQ(f.credits.m_pageAlpha, 0.0f);
    EXPECT_TRUE(f.credits.m_initialised);
    f.run(0.7f);
    EXPECT_EQ(f.credits.m_page, kCreditsFirstPage);
}

} // namespace
