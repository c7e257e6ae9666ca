// ATitleScreen: the title image and the pulsing press-any-key text over the
// main-menu world, in one of four colour schemes, with its fades in and its two ways
// out (towards the menu, or straight into the game under a cream cover).
#pragma once

#include "gameflow/menu_page.h"

#include <cstdint>

class XKImage;
class XKTexture;

constexpr const char* kTitleImageFile = "data/gui/menu/veldrune_title_kerned.png";
constexpr float kTitleMinCloseTime = 3.0f; // seconds on the title before a key closes it

class ATitleScreen {
public:
    ATitleScreen() = default;
    ~ATitleScreen();
    ATitleScreen(const ATitleScreen&) = delete;
    ATitleScreen& operator=(const ATitleScreen&) = delete;

    // Loads the title image, renders the "press_any" text, resets.
    void setup();
    // New fades and a new colour scheme; the closing flags stay as they are.
    void reset();
    void update(float dt);
    void draw();
    // The press-any-key text as draw() places it, its column the window's width.
    AMenuText layoutPressText() const;
    void beginCloseToMenu();
    void beginCloseToGame();
    bool isClosed() const;
    int32_t getScheme() const { return m_scheme; }

    float m_titleAlpha = 0.0f;
    float m_uiScale = 1.0f;
    float m_pressAlpha = 0.0f;
    float m_pulse = 0.0f;
    int32_t m_scheme = 1;
    float m_fadeIn = 1.0f;
    float m_time = 0.0f;
    float m_whiteFade = 0.0f;
    float m_closeFade = 1.0f;
    bool m_closingToMenu = false;
    bool m_closingToGame = false;

private:
    XKTexture* m_titleTexture = nullptr; // retained
    XKImage* m_pressImage = nullptr;     // retained
};
