// ASlotMenuPage: the four save slots, to start a new game in one or to load one.
// Each slot line shows its number and, for a saved game, the local date and time of
// the save (in the form the user's region expects) and the slot's icon.
#pragma once

#include "gameflow/menu_page.h"
#include "gameflow/menu_game_page.h"

#include <array>
#include <ctime>
#include <optional>
#include <string>

class XKImageSet;
class XKTexture;

constexpr int32_t kSlotCount = 4;
constexpr int32_t kSlotBackLine = 4; // selection index of "back"
constexpr int32_t kSlotCanvasWidth = 650;
constexpr int32_t kSlotCanvasHeight = 70;
constexpr int32_t kSlotDateX = 240; // canvas pixels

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

// The save time as the slot line shows it: the 12-hour US form for the region "US",
// else the 24-hour day/month/year form. Empty when the time cannot be converted.
std::string formatSlotTime(const std::tm& local, const std::string& region);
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
    void selectPrevious() override;
    void selectNext() override;
    void pressLeft() override;
    void pressRight() override;
    void activate() override;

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

    XKImage* m_newGameTitle = nullptr;      // retained
    XKImage* m_loadTitle = nullptr;
    XKImage* m_overwriteQuestion = nullptr;
    XKImage* m_canvas = nullptr;            // 650 x 70 RGBA, retained
    std::array<XKTexture*, kSlotCount> m_lineTextures{};
    XKImageSet* m_icons = nullptr;          // "data/gui/menu/icons", retained
    int32_t m_mode = kSlotModeLoad;
    bool m_confirmOpen = false;
    int32_t m_confirmAnswer = kConfirmCancel;
    std::array<ASlotSummary, kSlotCount> m_slots{};
    std::array<std::string, kSlotCount> m_dates{};
};
