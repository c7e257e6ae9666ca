// The intro, title and loading screens driven by time steps: the phase and the fades
// at given times, the intro grid and its dissolve, and the two closings of the title.
#include "gameflow/intro_screen.h"
#include "gameflow/loading_screen.h"
#include "gameflow/title_screen.h"

#include "core/random.h"
#include "core/window_size.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One 60 Hz frame. run() below rounds each span to whole frames of this length.
constexpr float kFrame = 1.0f / 60.0f;

void run(ATitleScreen& title, float seconds)
{
    // The frame count is rounded once, for example 0.8 s gives 48 updates.
    for (int i = 0; i < static_cast<int>(std::lround(seconds * 60.0f)); ++i)
        title.update(kFrame);
}

TEST(IntroScreen, gridAndLogoBlockForTheWindow)
{
    // A fixed seed makes the tile images and the logo column repeat between runs.
    seedRandom(3);
    struct Case {
        float width, height;
        uint32_t columns, rows;
        int32_t logoRow;
    };
    // In each case the logo row is rows / 2 rounded down, for example 37 rows give row 18.
    const Case cases[] = {{1920.0f, 1080.0f, 88, 37, 18}, {1440.0f, 900.0f, 70, 32, 16}, {640.0f, 480.0f, 39, 19, 9}};
    for (const Case& c : cases) {
        AIntroScreen intro;
        intro.layout(c.width, c.height, 12);
        EXPECT_EQ(intro.m_columns, c.columns);
        EXPECT_EQ(intro.m_rows, c.rows);
        EXPECT_EQ(intro.m_logoRow, c.logoRow);
        int logoTiles = 0;
        for (const AIntroTile& tile : intro.m_tiles)
            logoTiles += tile.m_logo ? 1 : 0;
        // Twelve logo tiles are placed, whatever the window size.
        EXPECT_EQ(logoTiles, 12);
        // The block starts on a tile of image 0 in its lower row.
        const size_t lower = static_cast<size_t>(c.logoRow + 1) * intro.m_columns + static_cast<size_t>(intro.m_logoColumn);
        EXPECT_EQ(intro.m_tiles[lower].m_image, 0) << c.width;
        EXPECT_TRUE(intro.m_tiles[lower].m_logo);
        // Odd rows start at image 6.
        EXPECT_EQ(intro.m_tiles[intro.m_columns].m_image, 6);
    }
}

TEST(IntroScreen, phasesOverTime)
{
    seedRandom(11);
    AIntroScreen intro;
    intro.layout(1440.0f, 900.0f, 12);
    struct Check {
        float time;
        int32_t phase;
    };
    const Check checks[] = {{0.5f, kIntroFadeIn}, {1.0f, kIntroFadeIn}, {1.1f, kIntroDissolve}, {1.5f, kIntroDissolve}};
    float clock = 0.0f;
    for (const Check& c : checks) {
        // The 1e-4 margin stops float error in the summed frames from adding an extra update, so
        // 60 frames reach 1.0 s.
        while (clock + 1e-4f < c.time) {
            intro.update(kFrame);
            clock += kFrame;
        }
        EXPECT_EQ(intro.m_phase, c.phase) << c.time;
    }
    // At most 6 s of dissolving, then 2 s of the supporters' image, then done.
    int dissolveFrames = 0;
    // The 7 s cap ends the loop if the dissolve never finishes. The bound below allows at most 337
    // frames.
    for (; dissolveFrames < 60 * 7 && intro.m_phase == kIntroDissolve; ++dissolveFrames)
        intro.update(kFrame);
    EXPECT_EQ(intro.m_phase, kIntroSupporters);
    EXPECT_LE(dissolveFrames, 60 * 6 - 24 + 1);
    int supporterFrames = 0;
    for (; supporterFrames < 200 && !intro.isDone(); ++supporterFrames)
        intro.update(kFrame);
    // Within one frame of 121 frames, which is two seconds plus one frame.
    EXPECT_NEAR(supporterFrames, 121, 1);
    EXPECT_EQ(intro.m_fundingTime, 1.0f);
}

TEST(IntroScreen, onlyWholeNeighboursAreTriggered)
{
    seedRandom(5);
    AIntroScreen intro;
    // Per this call's comment, 52 x 32 with 12 gives a 17 x 5 grid. Every tile is then set just
    // short of full visibility, with no logo and no spread.
    intro.layout(52.0f, 32.0f, 12); // 17 x 5 tiles
    intro.m_phase = kIntroDissolve;
    for (AIntroTile& tile : intro.m_tiles) {
        tile.m_visibility = 0.99f;
        tile.m_logo = false;
        tile.m_spread = 0;
    }
    intro.update(kFrame);
    // No tile reaches full visibility, so no tile is triggered.
    EXPECT_EQ(intro.m_triggered, 0u);
    // With nothing visible the supporters' image starts on the next step.
    for (AIntroTile& tile : intro.m_tiles)
        tile.m_visibility = 0.0f;
    intro.update(kFrame);
    EXPECT_EQ(intro.m_phase, kIntroSupporters);
}

TEST(TitleScreen, fadesAtGivenTimes)
{
    // At 1920 wide the interface scale is 1, as checked at the end, and the width is restored
    // afterwards for later checks.
    g_windowWidth = 1920;
    ATitleScreen title;
    title.reset();
    struct Check {
        float time;
        float fadeIn, titleAlpha, pressAlpha;
    };
    // The initial fade falls from 1 to 0 over 0.8 s, so it is 0.5 at 0.4 s. The press text reaches
    // 1 at 6.25 s, dips to 0.75 and 0.5 over the next two seconds, and is back at 1 by 10.25 s.
    const Check checks[] = {
        {0.4f, 0.5f, 0.0f, 0.0f},   {0.8f, 0.0f, 0.0f, 0.0f}, {2.9f, 0.0f, 0.25f, 0.0f},
        {5.25f, 0.0f, 0.8375f, 0.5f}, {6.25f, 0.0f, 1.0f, 1.0f}, {7.25f, 0.0f, 1.0f, 0.75f},
        {8.25f, 0.0f, 1.0f, 0.5f},  {10.25f, 0.0f, 1.0f, 1.0f},
    };
    float clock = 0.0f;
    for (const Check& c : checks) {
        run(title, c.time - clock);
        clock = c.time;
        EXPECT_NEAR(title.m_fadeIn, c.fadeIn, 0.02f) << c.time;
        EXPECT_NEAR(title.m_titleAlpha, c.titleAlpha, 0.02f) << c.time;
        EXPECT_NEAR(title.m_pressAlpha, c.pressAlpha, 0.02f) << c.time;
    }
    EXPECT_NEAR(title.m_uiScale, 1.0f, 1e-6f);
    g_windowWidth = kDefaultWindowWidth;
}

TEST(TitleScreen, closingsWaitThreeSecondsAndHappenOnce)
{
    {
        ATitleScreen title;
        title.reset();
        run(title, 2.0f);
        // At 2 s both closings are refused, since none may begin before 3 s.
        title.beginCloseToMenu();
        title.beginCloseToGame();
        EXPECT_FALSE(title.m_closingToMenu || title.m_closingToGame);
        run(title, 1.5f);
        title.beginCloseToMenu();
        EXPECT_TRUE(title.m_closingToMenu);
        run(title, 0.5f);
        const float fade = title.m_closeFade;
        // A repeated press must not restart the close fade.
        title.beginCloseToMenu(); // a second press changes nothing
        EXPECT_EQ(title.m_closeFade, fade);
        EXPECT_FALSE(title.isClosed());
        // The close to the menu began at 3.5 s. It is not done by 4.0 s but is done by 4.8 s.
        run(title, 0.8f);
        EXPECT_TRUE(title.isClosed());
        // A later arrival finds the title closed from its first update.
        title.reset();
        title.update(kFrame);
        EXPECT_TRUE(title.isClosed());
    }
    {
        ATitleScreen title;
        title.reset();
        run(title, 3.5f);
        title.beginCloseToGame();
        EXPECT_TRUE(title.m_closingToGame);
        EXPECT_FALSE(title.m_closingToMenu);
        // The close to the game takes between 1.2 s and 1.3 s.
        run(title, 1.2f);
        EXPECT_FALSE(title.isClosed());
        run(title, 0.1f);
        EXPECT_TRUE(title.isClosed());
        // After a closing towards the game, a later arrival closes 1.25 s after the reset.
        title.reset();
        run(title, 1.2f);
        EXPECT_FALSE(title.isClosed());
        run(title, 0.1f);
        EXPECT_TRUE(title.isClosed());
    }
}

TEST(TitleScreen, resetPicksOneOfFourSchemes)
{
    seedRandom(1);
    ATitleScreen title;
    // Indexed by scheme number, so entry 0 is unused. With seed 1, 64 resets must hit each of the
    // four schemes.
    bool seen[5] = {};
    for (int i = 0; i < 64; ++i) {
        title.reset();
        ASSERT_GE(title.getScheme(), 1);
        ASSERT_LE(title.getScheme(), 4);
        seen[title.getScheme()] = true;
    }
    EXPECT_TRUE(seen[1] && seen[2] && seen[3] && seen[4]);
}

TEST(LoadingScreen, scaleGlowAndFinish)
{
    struct ScaleCase {
        int32_t width;
        float scale;
    };
    // 1280 and 1440 both give 0.75, and from 2160 on the scale is 1.0. 1800 lies halfway between
    // 1440 and 2160 and gets 0.875, halfway between 0.75 and 1.0.
    for (const ScaleCase& c : {ScaleCase{1280, 0.75f}, ScaleCase{1440, 0.75f}, ScaleCase{1800, 0.875f},
                               ScaleCase{2160, 1.0f}, ScaleCase{3000, 1.0f}}) {
        g_windowWidth = c.width;
        ALoadingScreen screen;
        screen.setup();
        screen.update(kFrame);
        EXPECT_NEAR(screen.getScale(), c.scale, 1e-5f) << c.width;
    }
    g_windowWidth = kDefaultWindowWidth;

    ALoadingScreen screen;
    screen.setup();
    screen.reset();
    struct Check {
        float time, imageAlpha, glow;
    };
    // The image alpha rises by 0.8 per second and stops at 1 by 2 s. The glow's sine argument is
    // 0.05 at 1 s and 0.85 at 2 s, 0.8 more per second.
    const Check checks[] = {{0.5f, 0.4f, 0.4f}, {1.0f, 0.8f, 0.75f + 0.25f * std::sin(0.05f)}, {2.0f, 1.0f, 0.75f + 0.25f * std::sin(0.85f)}};
    float clock = 0.0f;
    for (const Check& c : checks) {
        while (clock + 1e-4f < c.time) {
            screen.update(kFrame);
            clock += kFrame;
        }
        EXPECT_NEAR(screen.m_imageAlpha, c.imageAlpha, 0.01f) << c.time;
        EXPECT_NEAR(screen.m_glow, c.glow, 0.01f) << c.time;
    }
    screen.setFinishing(true);
    for (int i = 0; i < 11; ++i)
        screen.update(kFrame);
    // The finish fade rises by 5 per second: 11 frames give about 0.917, and the twelfth update
    // reaches exactly 1.
    EXPECT_NEAR(screen.m_finishFade, 11.0f * 5.0f / 60.0f, 1e-4f);
    screen.update(kFrame);
    EXPECT_FLOAT_EQ(screen.m_finishFade, 1.0f);
    // A reset clears finishing, the fade and every active particle.
    screen.reset();
    EXPECT_FALSE(screen.isFinishing());
    EXPECT_EQ(screen.m_finishFade, 0.0f);
    EXPECT_EQ(screen.m_particles.getActiveCount(), 0);
}

} // namespace
