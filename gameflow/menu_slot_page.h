// ASlotMenuPage: the four save slots, to start a new game in one or to load one.
// Each slot line shows its number and, for a saved game, the slot's icon and the
// local date and time of the save, written out in full in the form of the game's
// language (and, in English, the user's region).
#pragma once

#include "gameflow/menu_page.h"
#include "gameflow/menu_game_page.h"

#include "render/typeface.h"

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class XKImageSet;
class XKTexture;

constexpr int32_t kSlotCount = 4;
constexpr int32_t kSlotBackLine = 4; // selection index of "back"
constexpr int32_t kSlotCanvasWidth = 650;
constexpr int32_t kSlotCanvasHeight = 70;
constexpr int32_t kSlotNumberWidth = 85; // canvas pixels: the number's column, left of the icon
constexpr int32_t kSlotDateX = 150;      // canvas pixels: the date's column, right of the icon

enum ASlotPageMode : int32_t {
    kSlotModeLoad = 0,
    kSlotModeNewGame = 1,
};

// What the page shows of one save slot.
struct ASlotSummary {
    bool m_valid = false;     // holds a saved game
    int64_t m_saveTime = 0;   // seconds since 1970
    uint32_t m_nameSeed = 0;  // picks the slot's icon
};

// The save time as the slot line shows it, with the whole year and no order of day
// and month to guess: in German "15.12.2026, 14:07"; in English "15 Dec 2026, 14:07",
// or "Dec 15, 2026, 2:07 pm" for the region "US". Empty when the time cannot be
// converted.
std::string formatSlotTime(const std::tm& local, const std::string& language, const std::string& region);
std::optional<std::tm> toLocalTime(int64_t secondsSince1970);
// The icon index of a name seed among `iconCount` icons; -1 without icons.
int32_t slotIconIndex(uint32_t nameSeed, int32_t iconCount);

class ASlotMenuPage final : public AMenuPage {
public:
    ASlotMenuPage();
    ~ASlotMenuPage() override;
    void build(AMenuController* controller, AMenuPage* parent) override;
    // Refresh: closes the confirmation, redraws the slot lines and selects the
    // current slot.
    void resetSelection() override;
    void draw() override;
    // The title (on the row above the first slot, wrapped to the menu's width and
    // growing upwards) and "back".
    void layoutTexts(std::vector<AMenuText>& out) const override;
    // What the slot lines hold, as drawn: each number and date with its column.
    struct ALineText {
        std::string_view key;
        AScreenBox box;       // window pixels
        float columnLeft = 0.0f;
        float columnRight = 0.0f;
    };
    void layoutLineTexts(std::vector<ALineText>& out) const;
    void selectPrevious() override;
    void selectNext() override;
    void pressLeft() override;
    void pressRight() override;
    void activate() override;
    bool closeConfirmation() override;

    void openForNewGame();
    void openForLoading();

    int32_t getMode() const { return m_mode; }
    bool isConfirmationOpen() const { return m_confirmOpen; }
    int32_t getConfirmAnswer() const { return m_confirmAnswer; }
    XKImage* getQuestionImage() const { return m_overwriteQuestion; }
    const ASlotSummary& getSummary(int32_t slotIndex) const { return m_slots[slotIndex]; }
    // The text drawn after the slot number on a line, empty for an empty slot or an
    // unreadable date.
    const std::string& getLineDate(int32_t slotIndex) const { return m_dates[slotIndex]; }

private:
    void readSlots();
    void drawSlotLines();

    // Where a line's canvas is drawn, and the UI scale (window pixels).
    float lineLeft() const;
    float lineTop(int32_t slotIndex) const;

    std::vector<XKImage*> m_newGameTitle;   // a line each, retained
    std::vector<XKImage*> m_loadTitle;
    XKImage* m_overwriteQuestion = nullptr; // retained
    XKImage* m_canvas = nullptr;            // 650 x 70 RGBA, retained
    std::array<XKTexture*, kSlotCount> m_lineTextures{};
    XKImageSet* m_icons = nullptr;          // "data/gui/menu/icons", retained
    int32_t m_mode = kSlotModeLoad;
    bool m_confirmOpen = false;
    int32_t m_confirmAnswer = kConfirmCancel;
    std::array<ASlotSummary, kSlotCount> m_slots{};
    std::array<std::string, kSlotCount> m_dates{};
    // The ink of each line's number and date on the canvas (canvas pixels).
    std::array<XKTextRect, kSlotCount> m_numberInk{};
    std::array<XKTextRect, kSlotCount> m_dateInk{};
};
