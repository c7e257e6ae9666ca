// The texts of the menus and the front end laid out with the game's typeface and
// texts, in English and German, in the smallest window the game allows and at
// 1280 x 720: every page of the menus (both modes of the game menu with its restart
// question, the settings page at every value, the slot page in both modes with four
// saved games of wide dates in each form, with its overwrite question), the title's
// prompt and the messages of the saving and message screens. Each text's box must
// lie inside the window and inside its column, and no two texts of a page may meet.
#include "gameflow/game_flow.h"
#include "gameflow/language_texts.h"
#include "gameflow/menu_controller.h"
#include "gameflow/title_screen.h"

#include "core/window_size.h"
#include "platform/locale.h"
#include "render/image.h"
#include "render/resource_mgr.h"
#include "render/typeface.h"
#include "streaming/save_slot.h"
#include "tests/gameflow/support/front_end_fixture.h"
#include "tests/gameflow/support/screen_render_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr float kSlack = 0.5f; // pixels: rounding of the positions

struct Window {
    int32_t width;
    int32_t height;
};
const Window kWindows[] = {{kMinWindowWidth, kMinWindowHeight}, {1280, 720}};

// One text as laid out: what it is, its box and its column (window pixels).
struct Placed {
    std::string what;
    AScreenBox box;
    float columnLeft = 0.0f;
    float columnRight = 0.0f;
};

std::string describe(const AScreenBox& box)
{
    return "(" + std::to_string(box.left) + ", " + std::to_string(box.top) + ")-(" + std::to_string(box.right) + ", " +
        std::to_string(box.bottom) + ")";
}

void addTexts(const std::vector<AMenuText>& texts, std::vector<Placed>& out)
{
    for (const AMenuText& text : texts)
        out.push_back({std::string(text.key), textBox(text), text.columnLeft, text.columnRight});
}

// Every box inside the window and its column; no two boxes of the page meet.
void checkPage(const std::string& page, const std::vector<Placed>& texts)
{
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    ASSERT_FALSE(texts.empty()) << page;
    for (const Placed& text : texts) {
        const std::string where = page + ", " + text.what + " " + describe(text.box);
        EXPECT_LT(text.box.left, text.box.right) << where << ": nothing drawn";
        EXPECT_GE(text.box.left, -kSlack) << where << ": off the window's left edge";
        EXPECT_LE(text.box.right, w + kSlack) << where << ": off the window's right edge";
        EXPECT_GE(text.box.top, -kSlack) << where << ": off the window's top";
        EXPECT_LE(text.box.bottom, h + kSlack) << where << ": off the window's bottom";
        EXPECT_GE(text.box.left, text.columnLeft - kSlack) << where << ": left of its column from " << text.columnLeft;
        EXPECT_LE(text.box.right, text.columnRight + kSlack) << where << ": right of its column to " << text.columnRight;
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const AScreenBox& a = texts[i].box;
            const AScreenBox& b = texts[j].box;
            const bool meet = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
            EXPECT_FALSE(meet) << page << ": " << texts[i].what << " " << describe(a) << " meets " << texts[j].what
                               << " " << describe(b);
        }
    }
}

// Seconds since 1970 of a local time.
int64_t localTime(int year, int month, int day, int hour, int minute)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local));
}

// The user's region for the slot dates while it lives.
class RegionScope {
public:
    explicit RegionScope(const char* locale)
    {
        if (const char* old = std::getenv("LC_ALL"))
            m_old = old;
        setenv("LC_ALL", locale, 1);
        forgetLocaleRegion();
    }
    ~RegionScope()
    {
        if (m_old.empty())
            unsetenv("LC_ALL");
        else
            setenv("LC_ALL", m_old.c_str(), 1);
        forgetLocaleRegion();
    }
    RegionScope(const RegionScope&) = delete;
    RegionScope& operator=(const RegionScope&) = delete;

private:
    std::string m_old;
};

// The menus of one language in one window.
void checkMenus(const std::string& where, const Window& window)
{
    FrontEndServices services;
    g_windowWidth = window.width; // the services start at 1440 x 900
    g_windowHeight = window.height;
    // Four saved games whose dates are among the widest of each form.
    const int64_t times[4] = {localTime(2026, 9, 30, 12, 59), localTime(2030, 12, 31, 23, 59),
        localTime(2024, 5, 28, 10, 8), localTime(2028, 11, 22, 0, 0)};
    for (int32_t n = 1; n <= 4; ++n) {
        ASaveSlot* slot = services.slots->getSlot(n);
        slot->m_hasData = true;
        slot->m_time = times[n - 1];
        slot->m_nameSeed = 40 + n;
    }
    FakeFrontEndHost host;
    AMenuController menu;
    menu.setHost(&host);
    menu.setupTexts();
    ASSERT_NE(menu.getLargeFace(), nullptr) << "no menu typeface";
    std::vector<AMenuText> texts;
    std::vector<Placed> placed;
    auto pageTexts = [&](AMenuPage& page) {
        texts.clear();
        placed.clear();
        page.layoutTexts(texts);
        addTexts(texts, placed);
    };
    AGameMenuPage& root = menu.getGameMenuPage();

    menu.openMainMenu();
    pageTexts(root);
    checkPage(where + ", game menu over the title", placed);

    menu.openGameMenu();
    pageTexts(root);
    checkPage(where + ", game menu in play", placed);
    root.setSelected(kGameMenuRestartWorld);
    root.activate();
    ASSERT_TRUE(root.isConfirmationOpen()) << where;
    texts.clear();
    placed.clear();
    float answerHalf = 0.0f;
    ASSERT_TRUE(menu.layoutConfirmation(texts, answerHalf)) << where;
    addTexts(texts, placed);
    checkPage(where + ", restart question", placed);
    root.resetSelection();

    ASettingsMenuPage& settings = menu.getSettingsPage();
    menu.setCurrentPage(&settings);
    for (int32_t preset = 1; preset <= 4; ++preset) {
        for (bool fullscreen : {false, true}) {
            host.preset = preset;
            host.fullscreen = fullscreen;
            pageTexts(settings);
            checkPage(where + ", settings at preset " + std::to_string(preset) + (fullscreen ? ", fullscreen" : ""),
                placed);
        }
    }

    ASlotMenuPage& slots = menu.getSlotPage();
    for (bool newGame : {false, true}) {
        menu.openMainMenu();
        root.setSelected(newGame ? kGameMenuNewGame : kGameMenuLoadGame);
        root.activate();
        ASSERT_EQ(menu.getCurrentPage(), &slots) << where;
        pageTexts(slots);
        std::vector<ASlotMenuPage::ALineText> lines;
        slots.layoutLineTexts(lines);
        for (const ASlotMenuPage::ALineText& line : lines)
            placed.push_back({std::string(line.key), line.box, line.columnLeft, line.columnRight});
        EXPECT_EQ(lines.size(), 8u) << where << ": a number and a date on each slot's line";
        for (int32_t i = 0; i < kSlotCount; ++i)
            EXPECT_FALSE(slots.getLineDate(i).empty()) << where;
        checkPage(where + (newGame ? ", new game slots" : ", load slots") + " (dates like " + slots.getLineDate(1) +
                ")",
            placed);
    }
    slots.setSelected(0);
    slots.activate();
    ASSERT_TRUE(slots.isConfirmationOpen()) << where;
    texts.clear();
    placed.clear();
    ASSERT_TRUE(menu.layoutConfirmation(texts, answerHalf)) << where;
    addTexts(texts, placed);
    checkPage(where + ", overwrite question", placed);
}

using MenuTextLayout = ScreenRenderTest;

} // namespace

TEST_F(MenuTextLayout, everyTextOfBothLanguagesKeepsToItsPlaceInTheSmallestWindowAndAt1280x720)
{
    InterfaceRig rig(64, 64);
    ASSERT_TRUE(rig.ready);
    initFreeType();
    for (const char* language : {"en", "de"}) {
        XKServiceScope<ALanguageTexts> texts(language);
        ASSERT_TRUE(texts->readFile()) << language;
        for (const Window& window : kWindows) {
            const std::string where = std::string(language) + " in " + std::to_string(window.width) + " x " +
                std::to_string(window.height);
            for (const char* locale : {"en_GB.UTF-8", "en_US.UTF-8"}) {
                const RegionScope region(locale);
                checkMenus(where + " (" + locale + ")", window);
            }
            g_windowWidth = window.width;
            g_windowHeight = window.height;

            ATitleScreen title;
            title.setup();
            title.update(1.0f / 60.0f);
            const AMenuText press = title.layoutPressText();
            checkPage(where + ", title", {{"press_any", textBox(press), press.columnLeft, press.columnRight}});

            // The saving and message screens: the lines inside the picture's margins
            // and between the screen's bars, the picture inside the window.
            XKTypeface* large = rig.resources->getTypeface(kMessageFontFile, kMessageFontSize);
            XKTypeface* small = rig.resources->getTypeface(kMessageFontFile, kMessageSmallFontSize);
            ASSERT_NE(large, nullptr);
            EXPECT_LE(kMessageImageWidth * messagePictureScale(window.width), static_cast<float>(window.width))
                << where;
            for (const char* key : {"saving", "save_failed", "save_corrupted", "scene_load_failed"}) {
                std::vector<Placed> lines;
                for (const AMessageLine& line : layoutMessageText(*large, small, texts->getText(key)))
                    lines.push_back({std::string(key) + " \"" + line.text + "\"",
                        {line.inkLeft, line.inkTop, line.inkRight, line.inkBottom}, kMessageMargin,
                        kMessageImageWidth - kMessageMargin});
                const int32_t savedWidth = g_windowWidth;
                const int32_t savedHeight = g_windowHeight;
                g_windowWidth = kMessageImageWidth; // the picture's own pixels
                g_windowHeight = static_cast<int32_t>(kMessageBandBottom);
                checkPage(where + ", message", lines);
                for (const Placed& line : lines)
                    EXPECT_GE(line.box.top, kMessageBandTop - kSlack) << where << ", " << line.what << ": over the bar";
                g_windowWidth = savedWidth;
                g_windowHeight = savedHeight;
            }
            rig.resources->releaseTypeface(large);
            if (small != nullptr)
                rig.resources->releaseTypeface(small);
        }
    }
}
