// AGameMenuPage: the root page of the menus. Over the title it offers resume, new
// game, load, settings and quit; in play also restart world (with a confirmation) and
// unstuck.
#pragma once

#include "gameflow/menu_page.h"

enum AConfirmAnswer : int32_t {
    kConfirmOk = 0,
    kConfirmCancel = 1,
};

// Item indexes of the game menu, in build order.
enum AGameMenuItem : int32_t {
    kGameMenuResume = 0,
    kGameMenuNewGame = 1,
    kGameMenuLoadGame = 2,
    kGameMenuRestartWorld = 3,
    kGameMenuUnstuck = 4,
    kGameMenuSettings = 5,
    kGameMenuQuit = 6,
    kGameMenuItemCount = 7,
};

class AGameMenuPage final : public AMenuPage {
public:
    ~AGameMenuPage() override;
    void build(AMenuController* controller, AMenuPage* parent) override;
    void resetSelection() override;
    void draw() override;
    // The shown items, each centred on its row inside the selection outline.
    void layoutTexts(std::vector<AMenuText>& out) const override;
    void selectPrevious() override;
    void selectNext() override;
    void pressLeft() override;
    void pressRight() override;
    void activate() override;
    bool closeConfirmation() override;

    // Shows the title-mode or the play-mode list.
    void setTitleMode(bool titleMode);
    bool isTitleMode() const { return m_titleMode; }
    bool isConfirmationOpen() const { return m_confirmOpen; }
    int32_t getConfirmAnswer() const { return m_confirmAnswer; }
    XKImage* getQuestionImage() const { return m_question; }
    // The key of the item shown at a position, empty outside the list.
    std::string getShownKey(int32_t position) const;

private:
    void chooseRestartWorld();
    void chooseUnstuck();

    std::vector<AMenuItem*> m_titleList;
    std::vector<AMenuItem*> m_playList;
    bool m_titleMode = false;
    XKImage* m_question = nullptr; // "restart_sure", retained
    bool m_confirmOpen = false;
    int32_t m_confirmAnswer = kConfirmCancel;
};
