// Settings record: defaults, layout size and the range rules applied after loading.
#include "streaming/game_settings.h"
#include "streaming/save_slot_manager.h"

#include <gtest/gtest.h>

#include <limits>

TEST(GameSettings, defaultsAreSlotOneQualityTwoFullVolumesFullscreen)
{
    const AGameSettings settings;
    EXPECT_EQ(settings.m_currentSlot, 1);
    EXPECT_EQ(settings.m_graphicsQuality, 2);
    EXPECT_EQ(settings.m_musicVolume, 1.0f);
    EXPECT_EQ(settings.m_sfxVolume, 1.0f);
    EXPECT_EQ(settings.m_fullscreen, 1);
}

TEST(GameSettings, clampBringsEveryFieldIntoRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        AGameSettings in;
        AGameSettings out;
    };
    const Case cases[] = {
        {{1, 2, 1.0f, 1.0f, 1}, {1, 2, 1.0f, 1.0f, 1}},
        {{0, 0, -0.5f, 2.0f, -1}, {1, 1, 0.0f, 1.0f, 0}},
        {{5, 7, nan, nan, 2}, {4, 4, 0.0f, 0.0f, 1}},
        {{4, 4, 0.25f, 0.75f, 0}, {4, 4, 0.25f, 0.75f, 0}},
        {{-3, 3, 1.5f, -0.0f, 9}, {1, 3, 1.0f, 0.0f, 1}},
    };
    for (const Case& c : cases) {
        AGameSettings settings = c.in;
        settings.clamp();
        EXPECT_EQ(settings.m_currentSlot, c.out.m_currentSlot);
        EXPECT_EQ(settings.m_graphicsQuality, c.out.m_graphicsQuality);
        EXPECT_EQ(settings.m_musicVolume, c.out.m_musicVolume);
        EXPECT_EQ(settings.m_sfxVolume, c.out.m_sfxVolume);
        EXPECT_EQ(settings.m_fullscreen, c.out.m_fullscreen);
    }
}

TEST(SaveSlotManager, startsWithDefaultSettings)
{
    const XKServiceScope<ASaveSlotManager> manager;
    EXPECT_EQ(ASaveSlotManager::instance(), manager.get());
    EXPECT_EQ(manager->settings().m_fullscreen, 1);
    EXPECT_EQ(manager->settings().m_graphicsQuality, 2);
    EXPECT_EQ(manager->currentSlot(), nullptr);
    EXPECT_FALSE(manager->slotsLoaded());
}
