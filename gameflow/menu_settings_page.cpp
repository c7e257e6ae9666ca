// The settings page: preset, fullscreen, volumes, credits, back.
#include "gameflow/menu_settings_page.h"

#include "core/window_size.h"
#include "gameflow/audio_mgr.h"
#include "gameflow/menu_controller.h"
#include "gameflow/screen_draw.h"
#include "platform/analytics.h"
#include "render/image.h"
#include "streaming/save_slot_manager.h"

#include <algorithm>
#include <cmath>

namespace {

// Indexed by preset - 1, so preset 1..4 maps onto these four names; the same order fills
// m_presetImages.
constexpr const char* kPresetNames[4] = {"low", "medium", "high", "ultra"};
constexpr float kValueColumn = 100.0f; // pixels right of the centre at UI scale 1

// Changes the settings record through the manager's guarded setter, so that a
// pending write of the file copies either the old or the new record whole.
template <class Change>
void changeSettings(Change change)
{
    // Without a save-slot manager the change is dropped, and the caller's own effect (audio, host)
    // still stands.
    ASaveSlotManager* manager = ASaveSlotManager::instance();
    if (manager == nullptr)
        return;
    AGameSettings settings = manager->getSettings();
    change(settings);
    manager->setSettings(settings);
}

// Keeps a volume in 0..1: 0.95 + 0.1 gives 1.0, and 0.05 - 0.1 gives 0.0.
float stepped(float value, float delta)
{
    return std::clamp(value + delta, 0.0f, 1.0f);
}

} // namespace

const char* getPresetName(int32_t preset)
{
    // Out-of-range presets are clamped rather than rejected: 0 reads as "low" and 7 as "ultra".
    return kPresetNames[std::clamp(preset, 1, 4) - 1];
}

ASettingsMenuPage::~ASettingsMenuPage()
{
    // Each retained image is dropped through the same call used in build, matching the reference
    // taken when it was rendered.
    for (XKImage*& line : m_title)
        dropInterfaceImage(line);
    for (XKImage*& image : m_presetImages)
        dropInterfaceImage(image);
    for (XKImage*& image : m_fullscreenImages)
        dropInterfaceImage(image);
}

void ASettingsMenuPage::build(AMenuController* controller, AMenuPage* parent)
{
    AMenuPage::build(controller, parent);
    // Freeing first lets build run again without stacking a second set of items. The six items are
    // added in ASettingsRow order, so m_selected indexes both the rows and m_items.
    freeItems();
    addItem("graphics", [this] { stepPreset(true); });
    addItem("fullscreen", [this] { toggleFullscreen(); });
    addItem("music", [this] { stepMusicVolume(kVolumeStep); });
    addItem("sound_fx", [this] { stepSoundVolume(kVolumeStep); });
    // This lambda captures the controller, not the page, and asks for the host again at each call,
    // so a host that is missing does nothing.
    addItem("credits", [controller] {
        if (controller->getHost() != nullptr)
            controller->getHost()->enterCredits();
    });
    addItem("back", [this] { goBack(); });
    m_items = m_ownedItems;
    // Old title lines and value images are dropped before new ones are rendered, so a second build
    // releases the first set instead of holding both.
    for (XKImage*& line : m_title)
        dropInterfaceImage(line);
    m_title = controller->renderTextLines("settings", kMenuTitleWidth);
    for (size_t i = 0; i < m_presetImages.size(); ++i) {
        dropInterfaceImage(m_presetImages[i]);
        m_presetImages[i] = controller->renderText(kPresetNames[i]);
    }
    dropInterfaceImage(m_fullscreenImages[0]);
    dropInterfaceImage(m_fullscreenImages[1]);
    m_fullscreenImages[0] = controller->renderText("on");
    m_fullscreenImages[1] = controller->renderText("off");
}

void ASettingsMenuPage::resetSelection()
{
    m_selected = 0;
}

void ASettingsMenuPage::selectPrevious()
{
    m_selected = std::max(m_selected - 1, 0);
}

void ASettingsMenuPage::selectNext()
{
    // Clamps at the last row: the "back" row, index 5, is the lowest that can be selected.
    m_selected = std::min(m_selected + 1, kSettingsRowCount - 1);
}

void ASettingsMenuPage::pressLeft()
{
    // Left and right step the value of the selected row; the credits and back rows ignore them.
    switch (m_selected) {
    case kSettingsGraphics: stepPreset(false); break;
    case kSettingsFullscreen: toggleFullscreen(); break;
    case kSettingsMusic: stepMusicVolume(-kVolumeStep); break;
    case kSettingsSoundFx: stepSoundVolume(-kVolumeStep); break;
    default: break;
    }
}

void ASettingsMenuPage::pressRight()
{
    switch (m_selected) {
    case kSettingsGraphics: stepPreset(true); break;
    case kSettingsFullscreen: toggleFullscreen(); break;
    case kSettingsMusic: stepMusicVolume(kVolumeStep); break;
    case kSettingsSoundFx: stepSoundVolume(kVolumeStep); break;
    default: break;
    }
}

void ASettingsMenuPage::activate()
{
    if (m_selected >= 0 && m_selected < static_cast<int32_t>(m_items.size())) {
        // The callback is copied out of the item before it runs, so the function object stays
        // alive even if the call frees or replaces the page's items.
        const std::function<void()> callback = m_items[static_cast<size_t>(m_selected)]->m_callback;
        if (callback)
            callback();
    }
}

void ASettingsMenuPage::stepPreset(bool up)
{
    AFrontEndHost* host = m_controller->getHost();
    if (host == nullptr)
        return;
    const int32_t current = host->getResolutionPreset();
    // Stays inside 1..4: up from 4 stays at 4, and down from 1 stays at 1.
    const int32_t preset = up ? std::min(current + 1, 4) : std::max(current - 1, 1);
    host->setResolutionPreset(preset);
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->addDesignEvent("settings", "graphics", getPresetName(preset));
    // The preset is read back from the host so that the saved record holds what the host applied,
    // while the analytics event carries the preset that was asked for.
    const int32_t applied = host->getResolutionPreset();
    changeSettings([applied](AGameSettings& settings) { settings.m_graphicsQuality = applied; });
}

void ASettingsMenuPage::toggleFullscreen()
{
    AFrontEndHost* host = m_controller->getHost();
    if (host == nullptr)
        return;
    // The state is sampled before the toggle and the record stores its opposite, so the setting
    // follows the flip.
    const bool wasFullscreen = host->isFullscreen();
    host->toggleFullscreen();
    changeSettings([wasFullscreen](AGameSettings& settings) { settings.m_fullscreen = wasFullscreen ? 0 : 1; });
}

void ASettingsMenuPage::stepMusicVolume(float delta)
{
    XKAudioMgr* audio = XKAudioMgr::instance();
    // The starting volume comes from the audio manager when there is one, else from the stored
    // settings, else from full volume (1.0).
    const float current = audio != nullptr ? audio->getMusicVolume()
                          : ASaveSlotManager::instance() != nullptr ? ASaveSlotManager::instance()->getSettings().m_musicVolume
                                                                     : 1.0f;
    const float volume = stepped(current, delta);
    if (audio != nullptr)
        audio->setMusicVolume(volume);
    changeSettings([volume](AGameSettings& settings) { settings.m_musicVolume = volume; });
}

void ASettingsMenuPage::stepSoundVolume(float delta)
{
    XKAudioMgr* audio = XKAudioMgr::instance();
    const float current = audio != nullptr ? audio->getSfxVolume()
                          : ASaveSlotManager::instance() != nullptr ? ASaveSlotManager::instance()->getSettings().m_sfxVolume
                                                                     : 1.0f;
    const float volume = stepped(current, delta);
    if (audio != nullptr) {
        audio->setSfxVolume(volume);
        // The looping sounds already playing are brought to the new volume too. The tick gives
        // audible feedback, except while the credits or main-menu track plays.
        audio->applyLoopingSfxVolume();
        const uint32_t track = audio->getTrack();
        if (track != kTrackCredits && track != kTrackMainMenu)
            audio->playSfx2D("volume_tick", 1.0f);
    }
    changeSettings([volume](AGameSettings& settings) { settings.m_sfxVolume = volume; });
}

void ASettingsMenuPage::goBack()
{
    // The page switches back before the host is asked to save, and the save itself is only posted
    // to the host here.
    m_controller->setCurrentPage(m_parent);
    if (AFrontEndHost* host = m_controller->getHost())
        host->postSaveSettings();
}

void ASettingsMenuPage::drawVolumeBar(int32_t row, float volume) const
{
    const float c = getUiScale();
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    // The block width d never falls below 2 pixels, and the gap g is always even and at least 2.
    // At c = 1, d = 14, g = 6 and half = 28.
    const float d = std::max(2.0f, std::round(14.0f * c));
    const float g = 2.0f * std::max(1.0f, std::round(3.0f * c));
    const float half = 2.0f * d;
    const float yRow = kMenuTopFraction * h + kMenuRowStep * static_cast<float>(row) * c;
    // Blocks up to round(volume × 10) are lit: 0.35 gives 4 lit blocks (3.5 rounds away from
    // zero), and 1.0 lights all 10.
    const int32_t filled = static_cast<int32_t>(std::lround(volume * 10.0f));
    const Color on = m_controller->getTextColor();
    const Color off = Color::lerp(on, kColorBlack, 0.5f);
    for (int32_t j = 1; j <= kVolumeBlocks; ++j) {
        const float x0 = w / 2.0f + kValueColumn * c + g + static_cast<float>(j - 1) * (g + d);
        // The blocks form a rising staircase whose bottoms lie at yRow + 2d and whose block j is
        // 0.4 × d × j tall. At c = 1, block 10 is 56 pixels high and reaches up to yRow - 28.
        screenFillRect(x0, yRow + half - 0.4f * d * static_cast<float>(j), x0 + d, yRow + half, j <= filled ? on : off);
    }
}

void ASettingsMenuPage::layoutTexts(std::vector<AMenuText>& out) const
{
    const float c = getUiScale();
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    // The title takes row -1, one step above the first setting, and the controller's line offset
    // shifts every row by the same amount.
    auto rowY = [&](float row) {
        return kMenuTopFraction * h + kMenuRowStep * row * c + m_controller->getLineOffset() * c;
    };
    const float left = w / 2.0f - kMenuLeftEdge * c;
    const float values = w / 2.0f + kValueColumn * c;
    const float right = w / 2.0f + (kMenuHalfWidth - kMenuTextInset) * c;
    placeTitleLines("settings", m_title, rowY(-1.0f), c, m_controller->getLineHeight(), left, right, out);
    // A label's column ends one inset before the value column, so a long translation shrinks
    // instead of running into its value. At c = 1 on a 1280-pixel window, labels span 340..730 and
    // values 740..985.
    for (size_t i = 0; i < m_items.size(); ++i)
        out.push_back(placeText(m_items[i]->m_key, m_items[i]->m_image, rowY(static_cast<float>(i)), c, left,
            values - kMenuTextInset * c, ATextAlign::left));

    AFrontEndHost* host = m_controller->getHost();
    // Without a host the page shows preset 2 ("medium") and "off".
    const int32_t preset = std::clamp(host != nullptr ? host->getResolutionPreset() : 2, 1, 4);
    out.push_back(placeText(kPresetNames[preset - 1], m_presetImages[static_cast<size_t>(preset - 1)], rowY(0.0f), c,
        values, right, ATextAlign::left));
    const bool fullscreen = host != nullptr && host->isFullscreen();
    out.push_back(placeText(fullscreen ? "on" : "off", m_fullscreenImages[fullscreen ? 0 : 1], rowY(1.0f), c, values,
        right, ATextAlign::left));
}

void ASettingsMenuPage::draw()
{
    // The outline is drawn first, then the texts, then the volume bars. Without an audio manager
    // both bars show no lit blocks.
    drawHighlight(0.0f);
    drawLaidOutTexts(m_controller->getTextColor());
    const XKAudioMgr* audio = XKAudioMgr::instance();
    drawVolumeBar(kSettingsMusic, audio != nullptr ? audio->getMusicVolume() : 0.0f);
    drawVolumeBar(kSettingsSoundFx, audio != nullptr ? audio->getSfxVolume() : 0.0f);
}
