// AMenuController: the one owner of the menu pages (game menu, settings, save
// slots). It turns the input's menu moves (one per press, repeated at a steady
// rate while a direction is held) and its latches into page calls, fades its texts
// and veil, dims the world through the engine root, draws the current page and its
// confirmation box, and tells the game flow through its fields when a close has
// finished (title mode: title fade reached 1; play: close dim 0).
#pragma once

#include "core/color.h"
#include "gameflow/menu_game_page.h"
#include "gameflow/menu_host.h"
#include "gameflow/menu_settings_page.h"
#include "gameflow/menu_slot_page.h"

#include <cstdint>
#include <memory>
#include <vector>

class AGameFlow;
class XKImage;
class XKTypeface;

constexpr float kMenuMaxDim = 0.9f;
constexpr const char* kMenuFontFile = "data/fonts/DejaVuSans.ttf";
constexpr int32_t kMenuFontLarge = 54; // pixels
constexpr int32_t kMenuFontSmall = 36;
constexpr int32_t kInterfaceLayer = 5; // image layer of the interface texts

// The interface scale c from a window width W: W / 1440 below 1440, W / 2560 above
// 2560, else 1; never below 0.1.
float uiScaleForWidth(float width);
// The same for the current window.
float getUiScale();

class AMenuController {
public:
    AMenuController();
    ~AMenuController();
    AMenuController(const AMenuController&) = delete;
    AMenuController& operator=(const AMenuController&) = delete;

    // The game flow the menu reports to (not owned).
    void setup(AGameFlow* flow);
    // A host other than the game flow (tests); not owned.
    void setHost(AFrontEndHost* host) { m_host = host; }
    AFrontEndHost* getHost() const { return m_host; }

    // Once: the typefaces, the shared texts, then the three pages.
    void setupTexts();
    void openMainMenu();
    void openGameMenu();
    void update(float dt);
    void draw();
    void close();

    Color getTextColor() const;
    Color getBackgroundColor() const;
    float getLineOffset() const { return m_lineOffset; }       // 54-pixel face, pixels at scale 1
    float getSmallLineOffset() const { return m_smallLineOffset; }
    // The large face's line height, pixels at scale 1 (0 without a typeface).
    float getLineHeight() const;
    XKTypeface* getLargeFace() const { return m_largeFace; }
    XKTypeface* getSmallFace() const { return m_smallFace; }
    XKImage* getBackImage() const { return m_backImage; }
    // Renders a localised text in white with the large (or small) face into the
    // interface layer; null without a typeface.
    XKImage* renderText(const std::string& key, bool small = false) const;
    // The same broken into lines of at most maxWidth pixels (the large face at UI
    // scale 1), one image each, top line first; empty without a typeface.
    std::vector<XKImage*> renderTextLines(const std::string& key, float maxWidth) const;

    // The confirmation box of the current page when one is open (false when none
    // is): its question and its two answers as drawn, and the half width of an
    // answer's outline in window pixels. An answer wider than the outline at its
    // usual size widens both outlines and moves them apart.
    bool layoutConfirmation(std::vector<AMenuText>& out, float& answerHalfWidth) const;

    void setCurrentPage(AMenuPage* page) { m_currentPage = page; }
    AMenuPage* getCurrentPage() const { return m_currentPage; }
    AGameMenuPage& getGameMenuPage() { return m_gameMenuPage; }
    ASettingsMenuPage& getSettingsPage() { return m_settingsPage; }
    ASlotMenuPage& getSlotPage() { return m_slotPage; }

    // Read and set by the game flow.
    int32_t m_colorScheme = 1;
    float m_openTime = 0.0f;
    bool m_closing = false;
    bool m_titleMode = false;
    float m_textAlpha = 1.0f;
    float m_titleFade = 0.0f;
    float m_closeDim = 0.0f;
    // The dim the controller last asked of the engine root (0..1).
    float m_dimAmount = 0.0f;

private:
    void goBackOrClose();
    void applyDim(float value);
    void drawConfirmationBox(int32_t answer) const;

    AGameFlowHost m_flowHost;
    AFrontEndHost* m_host = &m_flowHost;
    AMenuPage* m_currentPage = nullptr;
    AGameMenuPage m_gameMenuPage;
    ASettingsMenuPage m_settingsPage;
    ASlotMenuPage m_slotPage;
    XKTypeface* m_largeFace = nullptr; // retained
    XKTypeface* m_smallFace = nullptr;
    float m_lineOffset = 0.0f;
    float m_smallLineOffset = 0.0f;
    XKImage* m_okImage = nullptr;      // retained
    XKImage* m_cancelImage = nullptr;
    XKImage* m_backImage = nullptr;
    bool m_holdsBlitter = false;
    mutable std::vector<AMenuText> m_confirmLayout; // kept for its storage
};
