// ASettingsMenuPage: graphics preset, fullscreen, music and sound-effect volumes and
// the credits. Every change takes effect at once and goes into the settings held by
// the save-slot manager; the settings file itself is written only by the world
// manager's loader (the one writer of the saves), asked by the "back" line.
#pragma once

#include "gameflow/menu_page.h"

#include <array>
#include <vector>

enum ASettingsRow : int32_t {
    kSettingsGraphics = 0,
    kSettingsFullscreen = 1,
    kSettingsMusic = 2,
    kSettingsSoundFx = 3,
    kSettingsCredits = 4,
    kSettingsBack = 5,
    kSettingsRowCount = 6,
};

constexpr float kVolumeStep = 0.1f;
constexpr int32_t kVolumeBlocks = 10;

// The name of a graphics preset 1..4 ("low" .. "ultra"), clamped.
const char* getPresetName(int32_t preset);

class ASettingsMenuPage final : public AMenuPage {
public:
    ~ASettingsMenuPage() override;
    void build(AMenuController* controller, AMenuPage* parent) override;
    void resetSelection() override;
    void draw() override;
    // The title (a row above the first line, wrapped to the menu's width), the
    // labels from the left edge to the value column, the values in their column.
    void layoutTexts(std::vector<AMenuText>& out) const override;
    void selectPrevious() override;
    void selectNext() override;
    void pressLeft() override;
    void pressRight() override;
    void activate() override;

    void stepPreset(bool up);
    void toggleFullscreen();
    void stepMusicVolume(float delta);
    void stepSoundVolume(float delta);
    void goBack();

private:
    void drawVolumeBar(int32_t row, float volume) const;

    std::vector<XKImage*> m_title;               // "settings", a line each, retained
    std::array<XKImage*, 4> m_presetImages{};    // "low" .. "ultra"
    std::array<XKImage*, 2> m_fullscreenImages{}; // "on", "off"
};
