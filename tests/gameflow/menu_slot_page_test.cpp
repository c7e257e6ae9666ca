// The save-slot page: its four slots in new-game and load modes, the overwrite
// confirmation, the dates of the slot lines by region, and the slot icons.
#include "gameflow/menu_controller.h"

#include "streaming/save_slot.h"
#include "tests/gameflow/support/front_end_fixture.h"

#include <gtest/gtest.h>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Bundles the services, the recording host and the menu controller; members are built in
// declaration order, so the services exist before the menu and are destroyed after it.
struct SlotFixture {
    // used: which of the slots 1..4 hold a game; current: the settings' slot.
    SlotFixture(std::vector<int32_t> used, int32_t current, bool titleMode)
    {
        // Each listed slot number gets data, the same save time and its own name seed, 1000 + n,
        // so slot 3 gets seed 1003.
        for (int32_t n : used) {
            ASaveSlot* slot = services.slots->getSlot(n);
            slot->m_hasData = true;
            slot->m_time = 1428070020; // 3 April 2015, 14:07 UTC
            slot->m_nameSeed = 1000 + n;
        }
        // The settings are copied, changed and written back through setSettings before the menu
        // sets up its texts and opens.
        AGameSettings settings = services.slots->getSettings();
        settings.m_currentSlot = current;
        services.slots->setSettings(settings);
        menu.setHost(&host);
        menu.setupTexts();
        if (titleMode)
            menu.openMainMenu();
        else
            menu.openGameMenu();
    }
    ASlotMenuPage& page() { return menu.getSlotPage(); }
    // Chooses New Game or Load Game on the game menu's root page and activates it. The following
    // take() throws away anything the host recorded while opening, so each test compares only the
    // calls made by its own action.
    void open(bool newGame)
    {
        AGameMenuPage& root = menu.getGameMenuPage();
        root.setSelected(newGame ? kGameMenuNewGame : kGameMenuLoadGame);
        root.activate();
        host.take();
    }
    // Takes a pointer to one bool latch in the input state, sets it, marks the input as not from
    // the keyboard and runs one frame of menu update.
    void press(bool XKInputState::*latch)
    {
        services.in().*latch = true;
        services.in().m_menuFromKeyboard = false;
        menu.update(kFrame);
    }

    FrontEndServices services;
    FakeFrontEndHost host;
    AMenuController menu;
};

// The cases expect new-game mode to start on the first empty slot, or slot index 0 when all four
// hold games. For example, with used {2, 4} it starts on 0, and with used {1, 2} it starts on 2.
// Load mode starts on the settings' slot minus one, so current 4 gives 3 even when no slot holds a
// game.
TEST(SlotMenuPage, openingSelectsBySlotsAndMode)
{
    struct Case {
        std::vector<int32_t> used;
        int32_t current;
        bool newGame;
        int32_t selected;
    };
    const Case cases[] = {
        {{}, 1, true, 0},           {{1, 2}, 1, true, 2},  {{1, 2, 3, 4}, 2, true, 0},
        {{2, 4}, 3, true, 0},       {{1, 2}, 2, false, 1}, {{}, 4, false, 3},
    };
    for (const Case& c : cases) {
        SlotFixture f(c.used, c.current, true);
        f.open(c.newGame);
        EXPECT_EQ(f.menu.getCurrentPage(), &f.page());
        EXPECT_EQ(f.page().getMode(), c.newGame ? kSlotModeNewGame : kSlotModeLoad);
        EXPECT_EQ(f.page().getSelected(), c.selected) << c.current << " " << c.newGame;
        // Slot n is shown at index n - 1. Only used slots have a valid summary and a non-empty
        // date line.
        for (int32_t n = 1; n <= 4; ++n) {
            const bool used = std::find(c.used.begin(), c.used.end(), n) != c.used.end();
            EXPECT_EQ(f.page().getSummary(n - 1).m_valid, used) << n;
            EXPECT_EQ(f.page().getLineDate(n - 1).empty(), !used) << n;
        }
    }
}

// Activates the chosen line by pressing confirm, then checks four things: the host calls, whether
// the menu closes, whether the overwrite question opens and whether control returns to the root
// page.
TEST(SlotMenuPage, activateByModeAndSlot)
{
    struct Case {
        bool newGame;
        bool titleMode;
        int32_t selected; // 0..3 slots, 4 back
        std::vector<std::string> calls;
        bool closes;
        bool confirmation;
        bool backToRoot;
    };
    // Slots 1 and 3 hold games; slot 1 is current.
    const Case cases[] = {
        {false, true, 0, {}, true, false, false},                 // the current slot: just close
        {false, true, 1, {}, false, false, false},                // empty: ignored
        {false, true, 2, {"switch 3"}, false, false, false},
        {false, false, 2, {"switch 3 save"}, false, false, false}, // in play: save first
        {false, true, 4, {"saveSettings"}, false, false, true},
        {true, true, 1, {"newGame 2"}, false, false, false},
        {true, true, 0, {}, false, true, false},                  // holds a game: ask first
        {true, true, 4, {"saveSettings"}, false, false, true},
    };
    // Each case builds a fresh fixture, so no case sees the calls or pages left by the one before
    // it.
    for (const Case& c : cases) {
        SlotFixture f({1, 3}, 1, c.titleMode);
        f.open(c.newGame);
        // Overrides the selection that opening chose; index 4 is the back line.
        f.page().setSelected(c.selected);
        f.press(&XKInputState::m_confirmPressed);
        EXPECT_EQ(f.host.take(), c.calls) << c.newGame << " " << c.selected;
        EXPECT_EQ(f.menu.m_closing, c.closes) << c.newGame << " " << c.selected;
        EXPECT_EQ(f.page().isConfirmationOpen(), c.confirmation) << c.newGame << " " << c.selected;
        EXPECT_EQ(f.menu.getCurrentPage() == &f.menu.getGameMenuPage(), c.backToRoot) << c.selected;
    }
}

// All four slots are full and the current slot is 2. Opening in new-game mode therefore starts on
// index 0, and confirming slot 1 opens the question, whose answer starts on cancel.
TEST(SlotMenuPage, overwriteConfirmation)
{
    struct Case {
        bool chooseOk;
        std::vector<std::string> calls;
    };
    for (const Case& c : {Case{false, {}}, Case{true, {"newGame 1"}}}) {
        SlotFixture f({1, 2, 3, 4}, 2, true);
        f.open(true);
        ASSERT_EQ(f.page().getSelected(), 0);
        f.press(&XKInputState::m_confirmPressed);
        ASSERT_TRUE(f.page().isConfirmationOpen());
        EXPECT_EQ(f.page().getConfirmAnswer(), kConfirmCancel);
        f.page().selectNext(); // ignored while asking
        EXPECT_EQ(f.page().getSelected(), 0);
        // In this test, moving left from the default cancel picks the answer that starts a new
        // game in slot 1.
        if (c.chooseOk)
            f.page().pressLeft();
        f.press(&XKInputState::m_confirmPressed);
        EXPECT_FALSE(f.page().isConfirmationOpen());
        EXPECT_EQ(f.menu.getCurrentPage(), &f.page()); // cancel keeps the page open
        EXPECT_EQ(f.host.take(), c.calls);
        EXPECT_TRUE(f.services.slots->getSlot(1)->m_hasData); // the page itself never touches the slot
    }
}

// Eight steps over five lines (four slots and back) end on the back line and eight steps back end
// on 0, so the selection stops at both ends instead of wrapping.
TEST(SlotMenuPage, selectionRunsOverFourSlotsAndBack)
{
    SlotFixture f({}, 1, true);
    f.open(false);
    for (int i = 0; i < 8; ++i)
        f.page().selectNext();
    EXPECT_EQ(f.page().getSelected(), kSlotBackLine);
    for (int i = 0; i < 8; ++i)
        f.page().selectPrevious();
    EXPECT_EQ(f.page().getSelected(), 0);
}

// The cases expect the empty region and the lowercase "us" to fall back to the day-first 24-hour
// form, and an hour of 25 or a month of 13 to give an empty string.
TEST(SlotMenuPage, datesAreWholeAndUnambiguousInTheLanguageAndRegion)
{
    struct Case {
        int hour, minute, day, month, year;
        const char* language;
        const char* region;
        const char* text;
    };
    const Case cases[] = {
        {14, 7, 3, 4, 2015, "en", "US", "Apr 3, 2015, 2:07 pm"},
        {14, 7, 3, 4, 2015, "en", "GB", "3 Apr 2015, 14:07"},
        {14, 7, 3, 4, 2015, "de", "DE", "03.04.2015, 14:07"},
        {14, 7, 3, 4, 2015, "de", "US", "03.04.2015, 14:07"}, // the German form whatever the region
        {0, 30, 3, 4, 2015, "en", "US", "Apr 3, 2015, 12:30 am"},
        {12, 30, 3, 4, 2015, "en", "US", "Apr 3, 2015, 12:30 pm"},
        {11, 5, 1, 12, 1999, "en", "US", "Dec 1, 1999, 11:05 am"},
        {0, 30, 9, 1, 2021, "en", "", "9 Jan 2021, 00:30"},
        {23, 59, 31, 12, 2030, "en", "us", "31 Dec 2030, 23:59"},
        {20, 15, 15, 12, 2020, "de", "", "15.12.2020, 20:15"},
        {25, 0, 1, 1, 2020, "en", "US", ""}, // an impossible time shows no date
        {10, 0, 1, 13, 2020, "de", "DE", ""},
    };
    for (const Case& c : cases) {
        std::tm local{};
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_mday = c.day;
        // std::tm counts months from 0 and years from 1900, so April 2015 becomes tm_mon 3 and
        // tm_year 115.
        local.tm_mon = c.month - 1;
        local.tm_year = c.year - 1900;
        EXPECT_EQ(formatSlotTime(local, c.language, c.region), c.text) << c.language << " " << c.region << " " << c.hour;
    }
    // A time too large to convert gives an empty optional rather than a value.
    EXPECT_FALSE(toLocalTime(INT64_MAX).has_value());
}

TEST(SlotMenuPage, iconFollowsTheNameSeed)
{
    // With zero icons to choose from, the result is -1.
    EXPECT_EQ(slotIconIndex(7, 0), -1);
    for (uint32_t seed : {0u, 1u, 4321u, 0xFFFFFFFFu}) {
        const int32_t icon = slotIconIndex(seed, 12);
        EXPECT_GE(icon, 0);
        EXPECT_LT(icon, 12);
        EXPECT_EQ(slotIconIndex(seed, 12), icon) << seed; // the same between refreshes
    }
    // Seeds 1 and 2 must map to different icons out of 1000.
    EXPECT_NE(slotIconIndex(1, 1000), slotIconIndex(2, 1000));
}

} // namespace
