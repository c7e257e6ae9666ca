// The menus driven by synthetic input: key repeat, escape and back, fades and the
// world's dim, the confirmation boxes, and every page's items and actions as tables.
#include "gameflow/menu_controller.h"

#include "tests/gameflow/support/front_end_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Test harness for one menu mode. The members are built in declaration order: services, then host,
// then menu. The constructor attaches the host, builds the texts and opens the chosen mode. It
// then drains the host's record so that later take() calls see only what the test itself caused.
struct MenuFixture {
    explicit MenuFixture(bool titleMode)
    {
        menu.setHost(&host);
        menu.setupTexts();
        if (titleMode)
            menu.openMainMenu();
        else
            menu.openGameMenu();
        host.take();
    }
    // Advances the menu by whole 60 Hz frames. Six frames make 0.1 s, which the fade expectations
    // below rely on.
    void step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
            menu.update(kFrame);
    }
    // One press of a latch, then one update.
    void press(bool XKInputState::*latch, bool fromKeyboard = true)
    {
        // The pointer to member lets one helper raise any of the boolean latches (confirm, menu,
        // back). The source flag is set alongside it because escape behaves differently for
        // keyboard and controller.
        services.in().*latch = true;
        services.in().m_menuFromKeyboard = fromKeyboard;
        step();
    }
    void activate() { press(&XKInputState::m_confirmPressed); }
    // A direction key pressed and let go within one frame, then one update.
    void tap(SDL_Keycode key)
    {
        // The press and the release both fall inside one frame's event window. The move stays
        // queued, so the following update still moves the menu exactly one step.
        services.in().beginFrameEvents();
        services.in().onKey(key, true);
        services.in().onKey(key, false);
        services.in().endFrameEvents(0);
        step();
    }
    void down() { tap(SDLK_DOWN); }
    void up() { tap(SDLK_UP); }
    void left() { tap(SDLK_LEFT); }
    void right() { tap(SDLK_RIGHT); }
    // Scans the first seven shown rows, which is as long as the play menu gets. If no row shows
    // the key, the selection is left where it was.
    void selectKey(const std::string& key)
    {
        AGameMenuPage& page = menu.getGameMenuPage();
        for (int32_t i = 0; i < 7; ++i)
            if (page.getShownKey(i) == key)
                page.setSelected(i);
    }

    // Declared first so the services exist before the host and the menu are built, and are
    // destroyed after them.
    FrontEndServices services;
    FakeFrontEndHost host;
    AMenuController menu;
};

// The expected values are 1.0 at 1440 and stay at 1.0 up to 2560. Below 1440 they scale down, so
// 1280 gives 1280/1440 ≈ 0.889. Above 2560 they scale up, so 3840 gives 3840/2560 = 1.5. Very
// small widths, including zero, are held at 0.1.
TEST(MenuController, uiScaleFollowsTheWindowWidth)
{
    struct Case {
        float width, scale;
    };
    const Case cases[] = {{1280.0f, 0.8888889f}, {1440.0f, 1.0f}, {2000.0f, 1.0f}, {2560.0f, 1.0f},
                          {3840.0f, 1.5f},       {100.0f, 0.1f},  {0.0f, 0.1f}};
    for (const Case& c : cases)
        EXPECT_NEAR(uiScaleForWidth(c.width), c.scale, 1e-5f) << c.width;
}

TEST(MenuController, aHeldDirectionMovesOnPressThenRepeatsByTheInputsClock)
{
    // W held from 0 ms, frames at 60 Hz: the press moves at once, the first repeat
    // comes after 500 ms, then one every 190 ms until the key is let go.
    MenuFixture f(false);
    XKInputState& in = f.services.in();
    std::vector<int32_t> selections; // after each frame
    // 73 frames stamped in whole milliseconds (frame × 1000 / 60). Frame 42 lands on 700 ms, the
    // first frame at or past the 690 ms repeat. Frame 53 lands on 883 ms, past 880. The S key is
    // let go at frame 60 (1000 ms), so the 1070 ms repeat never arrives, and frames up to 72 (1200
    // ms) show no further move.
    for (uint32_t frame = 0; frame <= 72; ++frame) {
        const uint32_t now = frame * 1000u / 60u;
        in.beginFrameEvents();
        // The events and the frame's end both carry the frame's time. Repeats are therefore judged
        // by the input's millisecond clock rather than by the menu's update step.
        in.setEventTime(now);
        if (frame == 0)
            in.onKey(SDLK_s, true);
        if (frame == 60)
            in.onKey(SDLK_s, false);
        in.endFrameEvents(now);
        f.step();
        selections.push_back(f.menu.getGameMenuPage().getSelected());
    }
    EXPECT_EQ(selections[0], 1);
    EXPECT_EQ(selections[29], 1);  // 483 ms
    EXPECT_EQ(selections[30], 2);  // 500 ms
    EXPECT_EQ(selections[41], 2);  // 683 ms
    EXPECT_EQ(selections[42], 3);  // 700 ms, past 690
    EXPECT_EQ(selections[53], 4);  // 883 ms, past 880
    EXPECT_EQ(selections[72], 4);  // let go at 1000 ms, before the repeat of 1070
}

TEST(MenuController, movesAreMadeInTheOrderOfThePressesAllInOneUpdate)
{
    // Up, down, right and up pressed within one long frame: four page calls in that
    // order in the frame's one update (the game menu page ignores left and right).
    MenuFixture f(false);
    // Starting at row 3: up goes to 2, down back to 3, right is ignored, and W (also up) goes to
    // 2. All four moves are queued before the update and drained by it.
    f.menu.getGameMenuPage().setSelected(3);
    XKInputState& in = f.services.in();
    in.beginFrameEvents();
    for (SDL_Keycode key : {SDLK_UP, SDLK_DOWN, SDLK_RIGHT, SDLK_w}) {
        in.onKey(key, true);
        in.onKey(key, false);
    }
    EXPECT_EQ(in.waitingMenuMoves(), 4);
    f.step();
    EXPECT_EQ(in.waitingMenuMoves(), 0);
    EXPECT_EQ(f.menu.getGameMenuPage().getSelected(), 2);
}

TEST(MenuController, escapeAndBackByModeAndPage)
{
    // Where the press finds the menu: on the root page, on the settings page, or with
    // the restart question or the overwrite question open.
    enum class Where { root, settings, restartQuestion, overwriteQuestion };
    enum class After { closes, stays, backToRoot, questionClosed };
    struct Case {
        bool titleMode;
        Where where;
        bool XKInputState::*latch;
        bool fromKeyboard;
        After after;
    };
    const Case cases[] = {
        {true, Where::root, &XKInputState::m_menuPressed, true, After::stays},     // title: keyboard escape does nothing
        {false, Where::root, &XKInputState::m_menuPressed, true, After::closes},   // play: closes
        {false, Where::root, &XKInputState::m_menuPressed, false, After::closes},  // controller in play: closes
        {true, Where::root, &XKInputState::m_menuPressed, false, After::stays},    // controller in title: nothing
        {true, Where::settings, &XKInputState::m_menuPressed, true, After::backToRoot},
        {false, Where::settings, &XKInputState::m_menuPressed, true, After::backToRoot},
        {false, Where::settings, &XKInputState::m_menuPressed, false, After::closes}, // controller closes from any page
        {false, Where::root, &XKInputState::m_backPressed, false, After::closes},  // B as escape
        {true, Where::settings, &XKInputState::m_backPressed, false, After::backToRoot},
        // A question is one step deeper than its page: escape or B closes the question alone.
        {false, Where::restartQuestion, &XKInputState::m_menuPressed, true, After::questionClosed},
        {false, Where::restartQuestion, &XKInputState::m_backPressed, false, After::questionClosed},
        {false, Where::restartQuestion, &XKInputState::m_menuPressed, false, After::closes},
        {true, Where::overwriteQuestion, &XKInputState::m_menuPressed, true, After::questionClosed},
        {false, Where::overwriteQuestion, &XKInputState::m_backPressed, false, After::questionClosed},
    };
    int index = 0;
    for (const Case& c : cases) {
        MenuFixture f(c.titleMode);
        AGameMenuPage& root = f.menu.getGameMenuPage();
        ASlotMenuPage& slots = f.menu.getSlotPage();
        AMenuPage* page = &root;
        // Row 3 of the title menu and row 5 of the play menu are both "settings". So in the
        // settings cases, activating this row opens the settings page, and the other cases check
        // that this row stays selected.
        int32_t selected = c.titleMode ? 3 : 5;
        switch (c.where) {
        case Where::root:
            root.setSelected(selected);
            break;
        case Where::settings:
            root.setSelected(selected);
            root.activate();
            page = &f.menu.getSettingsPage();
            break;
        case Where::restartQuestion:
            // A world zone is needed for restart to ask first. In the world select or with no
            // zone, restart closes the menu without a question.
            f.host.zone = "world1_1_deer";
            f.selectKey("restart_world");
            selected = root.getSelected();
            f.activate();
            ASSERT_TRUE(root.isConfirmationOpen()) << index;
            break;
        case Where::overwriteQuestion:
            // Slot page row 1 is slot 2. Giving that slot data makes starting a new game there ask
            // before overwriting.
            f.services.slots->getSlot(2)->m_hasData = true;
            f.selectKey("new_game");
            f.activate();
            selected = 1;
            slots.setSelected(selected);
            f.activate();
            ASSERT_TRUE(slots.isConfirmationOpen()) << index;
            page = &slots;
            break;
        }
        // Precondition: the press must find the menu on the page the case describes.
        ASSERT_EQ(f.menu.getCurrentPage(), page) << index;
        f.press(c.latch, c.fromKeyboard);
        EXPECT_EQ(f.menu.m_closing, c.after == After::closes) << index;
        if (c.after == After::stays || c.after == After::questionClosed) {
            EXPECT_EQ(f.menu.getCurrentPage(), page) << index;
        }
        if (c.after == After::backToRoot) {
            EXPECT_EQ(f.menu.getCurrentPage(), &root) << index;
        }
        if (c.after != After::closes) {
            // Backing out or closing a question never moves the selection of the page that
            // remains.
            EXPECT_EQ(f.menu.getCurrentPage()->getSelected(), selected) << index; // kept
        }
        if (c.after == After::questionClosed) {
            EXPECT_FALSE(root.isConfirmationOpen()) << index;
            EXPECT_FALSE(slots.isConfirmationOpen()) << index;
        }
        // The host's record must stay empty: no save, restart or game start.
        EXPECT_TRUE(f.host.take().empty()) << index; // escape never saves, restarts or starts a game
        ++index;
    }
}

TEST(MenuController, fadesAndDimOverTime)
{
    {
        MenuFixture f(false);
        // Opening sets the open time to 0.8.
        EXPECT_FLOAT_EQ(f.menu.m_openTime, 0.8f);
        f.step(6); // 0.1 s
        EXPECT_NEAR(f.host.dim, 0.9f, 1e-5f); // open time 0.9 clamps at 0.9
        EXPECT_NEAR(f.menu.m_textAlpha, 0.2f, 1e-4f);
        f.step(30);
        EXPECT_FLOAT_EQ(f.menu.m_textAlpha, 1.0f);
        EXPECT_EQ(f.menu.getTextColor().a, 255);
        f.menu.close();
        // The close dim falls at 6 per second: after 5 frames it is 1 − 6 × 5/60 = 0.5. The host
        // dim is 0.9 × 0.5 = 0.45, and the text alpha is 255 × 0.5, truncated to 127.
        f.step(5); // close dim 1 - 6 x 5/60 = 0.5
        EXPECT_NEAR(f.menu.m_closeDim, 0.5f, 1e-4f);
        EXPECT_NEAR(f.host.dim, 0.45f, 1e-4f);
        EXPECT_EQ(f.menu.getTextColor().a, 127);
        // Eleven frames in all would give 1 − 6 × 11/60 = −0.1, so both dims are held at zero.
        f.step(6);
        EXPECT_EQ(f.menu.m_closeDim, 0.0f);
        EXPECT_EQ(f.host.dim, 0.0f);
    }
    {
        MenuFixture f(true);
        f.menu.close();
        // The title fade rises 1 per second: 30 frames give 0.5 and 61 frames exceed 1, which is
        // held at 1.0. Halfway through, the host dim reads 0.45.
        f.step(30);
        EXPECT_NEAR(f.menu.m_titleFade, 0.5f, 1e-4f);
        EXPECT_NEAR(f.host.dim, 0.45f, 1e-4f);
        f.step(31);
        EXPECT_EQ(f.menu.m_titleFade, 1.0f);
    }
    {
        // The lowest preset opens the in-game menu at full dim at once.
        FrontEndServices services;
        FakeFrontEndHost host;
        // At preset 1, one update is enough to reach the full 0.9 dim.
        host.preset = 1;
        AMenuController menu;
        menu.setHost(&host);
        menu.setupTexts();
        menu.openGameMenu();
        menu.update(kFrame);
        EXPECT_NEAR(host.dim, 0.9f, 1e-6f);
    }
}

TEST(MenuController, openingClearsInputAndAMissingPageCloses)
{
    FrontEndServices services;
    FakeFrontEndHost host;
    AMenuController menu;
    menu.setHost(&host);
    menu.setupTexts();
    // Confirm, the axis and a held key are all left over from play. Opening the menu must clear
    // them so that none of them acts on the new menu.
    services.in().m_confirmPressed = true;
    services.in().m_axisY = 1.0f;
    services.in().onKey(SDLK_DOWN, true); // held from play into the menu
    menu.openMainMenu();
    EXPECT_FALSE(services.in().m_confirmPressed);
    EXPECT_EQ(services.in().m_axisY, 0.0f);
    EXPECT_EQ(services.in().waitingMenuMoves(), 0);
    // 5000 ms is far past any repeat delay. The selection staying at 0 shows the held key was
    // forgotten, not merely delayed.
    services.in().endFrameEvents(5000); // long past its repeat delay: the held key does not move the menu
    menu.update(kFrame);
    EXPECT_EQ(menu.getGameMenuPage().getSelected(), 0);
    // With no current page, the next update starts closing instead of failing.
    menu.setCurrentPage(nullptr);
    menu.update(kFrame);
    EXPECT_TRUE(menu.m_closing);
}

TEST(GameMenuPage, itemsByMode)
{
    {
        MenuFixture play(false);
        // The empty key marks the first index past the shown list. The title menu drops
        // "restart_world" and "unstuck", leaving five rows.
        const std::vector<std::string> playKeys = {"resume",  "new_game", "load_game", "restart_world",
                                                   "unstuck", "settings", "quit",      ""};
        for (size_t i = 0; i < playKeys.size(); ++i)
            EXPECT_EQ(play.menu.getGameMenuPage().getShownKey(static_cast<int32_t>(i)), playKeys[i]) << i;
    }
    MenuFixture title(true);
    const std::vector<std::string> titleKeys = {"resume", "new_game", "load_game", "settings", "quit", ""};
    for (size_t i = 0; i < titleKeys.size(); ++i)
        EXPECT_EQ(title.menu.getGameMenuPage().getShownKey(static_cast<int32_t>(i)), titleKeys[i]) << i;

    // Selection stays within the shown list.
    for (int i = 0; i < 10; ++i)
        title.down();
    // Ten downs stop at the last row (4) and ten ups at row 0, so the selection clamps rather than
    // wrapping.
    EXPECT_EQ(title.menu.getGameMenuPage().getSelected(), 4);
    for (int i = 0; i < 10; ++i)
        title.up();
    EXPECT_EQ(title.menu.getGameMenuPage().getSelected(), 0);
}

TEST(GameMenuPage, eachItemDoesItsThing)
{
    struct Case {
        const char* key;
        const char* zone;
        std::vector<std::string> calls;
        std::vector<std::string> events;
        bool closes;
        bool confirmation;
        int page; // 0 root, 1 settings, 2 slots
    };
    const Case cases[] = {
        {"resume", "world1_1_deer", {}, {}, true, false, 0},
        {"new_game", "world1_1_deer", {}, {}, false, false, 2},
        {"load_game", "world1_1_deer", {}, {}, false, false, 2},
        {"restart_world", "world1_1_deer", {}, {}, false, true, 0},
        {"restart_world", "world_select", {}, {}, true, false, 0},
        {"restart_world", "", {}, {}, true, false, 0},
        {"unstuck", "world1_1_deer", {"unstuck"}, {"design:unstuck:room_a"}, true, false, 0},
        {"settings", "world1_1_deer", {}, {}, false, false, 1},
        {"quit", "world1_1_deer", {"quit"}, {}, false, false, 0},
    };
    for (const Case& c : cases) {
        MenuFixture f(false);
        f.host.zone = c.zone;
        // Discards events sent while opening, so only the activation's events are compared.
        f.services.analytics.take();
        f.selectKey(c.key);
        f.activate();
        EXPECT_EQ(f.host.take(), c.calls) << c.key << " " << c.zone;
        EXPECT_EQ(f.services.analytics.take(), c.events) << c.key;
        EXPECT_EQ(f.menu.m_closing, c.closes) << c.key << " " << c.zone;
        EXPECT_EQ(f.menu.getGameMenuPage().isConfirmationOpen(), c.confirmation) << c.key << " " << c.zone;
        AMenuPage* pages[] = {&f.menu.getGameMenuPage(), &f.menu.getSettingsPage(), &f.menu.getSlotPage()};
        EXPECT_EQ(f.menu.getCurrentPage(), pages[c.page]) << c.key;
    }
}

TEST(GameMenuPage, restartConfirmation)
{
    struct Case {
        std::vector<char> moves; // u d l r
        std::vector<std::string> calls;
        std::vector<std::string> events;
    };
    // The question opens on cancel. Left moves to confirm and further lefts stay there; right
    // returns to cancel and further rights stay there. Up and down change neither the answer nor
    // the row. Either answer closes only the box and leaves the menu open. Only confirm restarts
    // and sends the event naming the host's room.
    const Case cases[] = {
        {{}, {}, {}},                   // preset to cancel: activate closes only the box
        {{'l'}, {"restartWorld"}, {"design:restart_world:room_a"}},
        {{'l', 'l', 'u', 'd'}, {"restartWorld"}, {"design:restart_world:room_a"}},
        {{'l', 'r'}, {}, {}},
        {{'r', 'r'}, {}, {}},
    };
    for (const Case& c : cases) {
        MenuFixture f(false);
        f.selectKey("restart_world");
        f.activate();
        ASSERT_TRUE(f.menu.getGameMenuPage().isConfirmationOpen());
        EXPECT_EQ(f.menu.getGameMenuPage().getConfirmAnswer(), kConfirmCancel);
        f.services.analytics.take();
        for (char move : c.moves) {
            if (move == 'u')
                f.up();
            else if (move == 'd')
                f.down();
            else if (move == 'l')
                f.left();
            else
                f.right();
        }
        // Row 3 is "restart_world" in the play menu.
        EXPECT_EQ(f.menu.getGameMenuPage().getSelected(), 3); // up and down did nothing
        f.activate();
        EXPECT_FALSE(f.menu.getGameMenuPage().isConfirmationOpen());
        EXPECT_FALSE(f.menu.m_closing);
        EXPECT_EQ(f.host.take(), c.calls);
        EXPECT_EQ(f.services.analytics.take(), c.events);
    }
}

TEST(SettingsMenuPage, rowsReachTheEngineAudioAndSettings)
{
    struct Case {
        int32_t row;
        char action; // a activate, l left, r right
        int32_t presetBefore;
        std::vector<std::string> calls;
        std::vector<std::string> events;
    };
    // Right or activate raises the preset by one and left lowers it, held within 1 to 4. At the
    // limits the host still gets the clamped preset and the event is still sent. Fullscreen
    // toggles on activate or left. Credits and back respond only to activate, and back saves the
    // settings and returns to the game menu.
    const Case cases[] = {
        {kSettingsGraphics, 'r', 2, {"preset 3"}, {"design:settings:graphics:high"}},
        {kSettingsGraphics, 'a', 2, {"preset 3"}, {"design:settings:graphics:high"}},
        {kSettingsGraphics, 'l', 2, {"preset 1"}, {"design:settings:graphics:low"}},
        {kSettingsGraphics, 'l', 1, {"preset 1"}, {"design:settings:graphics:low"}},
        {kSettingsGraphics, 'r', 4, {"preset 4"}, {"design:settings:graphics:ultra"}},
        {kSettingsFullscreen, 'a', 2, {"toggleFullscreen"}, {}},
        {kSettingsFullscreen, 'l', 2, {"toggleFullscreen"}, {}},
        {kSettingsCredits, 'a', 2, {"enterCredits"}, {}},
        {kSettingsCredits, 'l', 2, {}, {}},
        {kSettingsCredits, 'r', 2, {}, {}},
        {kSettingsBack, 'l', 2, {}, {}},
        {kSettingsBack, 'a', 2, {"saveSettings"}, {}},
    };
    for (const Case& c : cases) {
        MenuFixture f(false);
        f.host.preset = c.presetBefore;
        f.selectKey("settings");
        f.activate();
        ASSERT_EQ(f.menu.getCurrentPage(), &f.menu.getSettingsPage());
        f.menu.getSettingsPage().setSelected(c.row);
        // Drops the events from opening and entering settings.
        f.services.analytics.take();
        if (c.action == 'a')
            f.activate();
        else if (c.action == 'l')
            f.left();
        else
            f.right();
        EXPECT_EQ(f.host.take(), c.calls) << c.row << c.action;
        EXPECT_EQ(f.services.analytics.take(), c.events) << c.row << c.action;
        // The stored settings must mirror what the host was given.
        const AGameSettings settings = f.services.slots->getSettings();
        if (c.row == kSettingsGraphics) {
            EXPECT_EQ(settings.m_graphicsQuality, f.host.preset);
        }
        if (c.row == kSettingsFullscreen) {
            EXPECT_EQ(settings.m_fullscreen, 1);
        }
        const bool back = c.row == kSettingsBack && c.action == 'a';
        EXPECT_EQ(f.menu.getCurrentPage() == &f.menu.getGameMenuPage(), back) << c.row << c.action;
    }
}

TEST(SettingsMenuPage, volumeStepsClampAndReachAudioAndSettings)
{
    {
        MenuFixture f(false);
        f.menu.setCurrentPage(&f.menu.getSettingsPage());
        f.menu.getSettingsPage().setSelected(kSettingsMusic);
        // Starting at the top, right cannot pass 1.0. Ten lefts of 0.1 reach zero up to float
        // drift, so the stored value is compared after rounding to tenths. One more left stays at
        // exactly zero.
        f.services.audio->get()->setMusicVolume(1.0f);
        f.right();
        EXPECT_FLOAT_EQ(f.services.audio->get()->getMusicVolume(), 1.0f);
        for (int i = 0; i < 10; ++i)
            f.left();
        EXPECT_NEAR(f.services.audio->get()->getMusicVolume(), 0.0f, 1e-5f);
        EXPECT_EQ(std::lround(f.services.slots->getSettings().m_musicVolume * 10.0f), 0);
        f.left();
        EXPECT_EQ(f.services.audio->get()->getMusicVolume(), 0.0f);
        // Activate on a volume row steps up like right, lifting the music from 0 to 0.1 and the
        // stored setting with it.
        f.activate();
        EXPECT_NEAR(f.services.slots->getSettings().m_musicVolume, 0.1f, 1e-5f);
    }

    // Sound effects tick, except under the credits' and the title's music.
    struct Case {
        uint32_t track;
        size_t ticks;
    };
    // One left lowers the effects volume from 0.5 to 0.4 under every track, and the stored setting
    // follows. The test tick plays only under the calm track.
    const Case cases[] = {{kTrackCalm, 1}, {kTrackMainMenu, 0}, {kTrackCredits, 0}};
    for (const Case& c : cases) {
        MenuFixture g(false);
        g.services.audio->get()->setTrack(c.track);
        g.services.audio->get()->setSfxVolume(0.5f);
        g.menu.setCurrentPage(&g.menu.getSettingsPage());
        g.menu.getSettingsPage().setSelected(kSettingsSoundFx);
        g.left();
        EXPECT_NEAR(g.services.audio->get()->getSfxVolume(), 0.4f, 1e-5f) << c.track;
        EXPECT_NEAR(g.services.slots->getSettings().m_sfxVolume, 0.4f, 1e-5f) << c.track;
        EXPECT_EQ(g.services.ticksPlayed(), c.ticks) << c.track;
    }
}

} // namespace
