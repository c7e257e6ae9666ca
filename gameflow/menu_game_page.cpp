// The game menu: the root page of the menus.
#include "gameflow/menu_game_page.h"

#include "core/window_size.h"
#include "gameflow/menu_controller.h"
#include "gameflow/screen_draw.h"
#include "platform/analytics.h"
#include "render/image.h"

#include <algorithm>

namespace {

// The base name of a level file path: no folder, no extension.
std::string baseNameOf(const std::string& path)
{
    // Both slash kinds count as folder separators; for example "levels/a/b.lvl" gives "b", and a
    // name with no dot is kept whole.
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

// Does nothing when there is no analytics instance.
void queueDesignEvent(const std::string& a, const std::string& b)
{
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->addDesignEvent(a, b);
}

} // namespace

AGameMenuPage::~AGameMenuPage()
{
    dropInterfaceImage(m_question);
}

// Old items and the question image are freed first so a rebuild leaves no stale ones; both lists
// share the same item objects, and the last step reapplies the current mode's list.
void AGameMenuPage::build(AMenuController* controller, AMenuPage* parent)
{
    AMenuPage::build(controller, parent);
    freeItems();
    dropInterfaceImage(m_question);
    AMenuController* menu = controller;
    AMenuItem* resume = addItem("resume", [menu] { menu->close(); });
    AMenuItem* newGame = addItem("new_game", [menu] {
        menu->getSlotPage().openForNewGame();
        menu->setCurrentPage(&menu->getSlotPage());
    });
    AMenuItem* loadGame = addItem("load_game", [menu] {
        menu->getSlotPage().openForLoading();
        menu->setCurrentPage(&menu->getSlotPage());
    });
    AMenuItem* restart = addItem("restart_world", [this] { chooseRestartWorld(); });
    AMenuItem* unstuck = addItem("unstuck", [this] { chooseUnstuck(); });
    AMenuItem* settings = addItem("settings", [menu] {
        menu->setCurrentPage(&menu->getSettingsPage());
        menu->getSettingsPage().resetSelection();
    });
    AMenuItem* quit = addItem("quit", [menu] {
        if (menu->getHost() != nullptr)
            menu->getHost()->requestQuit();
    });
    m_question = controller->renderText("restart_sure");
    // The title list leaves out restart and unstuck, so the AGameMenuItem indexes match only the
    // play list; in title mode settings sits at position 3.
    m_titleList = {resume, newGame, loadGame, settings, quit};
    m_playList = {resume, newGame, loadGame, restart, unstuck, settings, quit};
    setTitleMode(m_titleMode);
}

void AGameMenuPage::setTitleMode(bool titleMode)
{
    m_titleMode = titleMode;
    m_items = titleMode ? m_titleList : m_playList;
}

std::string AGameMenuPage::getShownKey(int32_t position) const
{
    if (position < 0 || position >= static_cast<int32_t>(m_items.size()))
        return {};
    return m_items[static_cast<size_t>(position)]->m_key;
}

// A question opens, with cancel chosen, only when a zone is current and it is not "world_select";
// otherwise the menu just closes.
void AGameMenuPage::chooseRestartWorld()
{
    AFrontEndHost* host = m_controller->getHost();
    const std::string zone = host != nullptr ? host->getCurrentZoneName() : std::string();
    if (!zone.empty() && zone != "world_select") {
        m_confirmOpen = true;
        m_confirmAnswer = kConfirmCancel;
    } else {
        m_controller->close();
    }
}

void AGameMenuPage::chooseUnstuck()
{
    if (AFrontEndHost* host = m_controller->getHost()) {
        host->unstuckAvatar();
        queueDesignEvent("unstuck", baseNameOf(host->getCurrentSegmentDefinition()));
    }
    m_controller->close();
}

void AGameMenuPage::resetSelection()
{
    m_selected = 0;
    m_confirmOpen = false;
}

// Selection stops at the ends without wrapping, and ignores moves while a question is open.
void AGameMenuPage::selectPrevious()
{
    if (!m_confirmOpen)
        m_selected = std::max(m_selected - 1, 0);
}

void AGameMenuPage::selectNext()
{
    if (!m_confirmOpen)
        m_selected = std::min(m_selected + 1, static_cast<int32_t>(m_items.size()) - 1);
}

// Left moves the answer to OK (0) and right to cancel (1).
void AGameMenuPage::pressLeft()
{
    if (m_confirmOpen)
        m_confirmAnswer = std::max(m_confirmAnswer - 1, 0);
}

void AGameMenuPage::pressRight()
{
    if (m_confirmOpen && m_confirmAnswer == kConfirmOk)
        m_confirmAnswer = kConfirmCancel;
}

bool AGameMenuPage::closeConfirmation()
{
    if (!m_confirmOpen)
        return false;
    m_confirmOpen = false;
    m_confirmAnswer = kConfirmCancel;
    return true;
}

// Either answer closes the question; only OK restarts the world and queues its design event, and
// the menu page itself stays open.
void AGameMenuPage::activate()
{
    if (m_confirmOpen) {
        m_confirmOpen = false;
        if (m_confirmAnswer == kConfirmOk) {
            if (AFrontEndHost* host = m_controller->getHost()) {
                host->requestRestartWorld();
                queueDesignEvent("restart_world", baseNameOf(host->getCurrentSegmentDefinition()));
            }
        }
        return;
    }
    if (m_selected >= 0 && m_selected < static_cast<int32_t>(m_items.size())) {
        // The callback may change the page; copy it first.
        const std::function<void()> callback = m_items[static_cast<size_t>(m_selected)]->m_callback;
        if (callback)
            callback();
    }
}

// In play the rows start at −1, so each row i lies at the top fraction of the height plus (i − 1)
// row steps and the line offset, all scaled.
void AGameMenuPage::layoutTexts(std::vector<AMenuText>& out) const
{
    const float c = getUiScale();
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    const float rowOffset = m_titleMode ? 0.0f : -1.0f;
    const float half = (kMenuHalfWidth - kMenuTextInset) * c;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const float row = static_cast<float>(i) + rowOffset;
        const float y = kMenuTopFraction * h + kMenuRowStep * row * c + m_controller->getLineOffset() * c;
        out.push_back(placeText(m_items[i]->m_key, m_items[i]->m_image, y, c, w / 2.0f - half, w / 2.0f + half,
            ATextAlign::centred));
    }
}

void AGameMenuPage::draw()
{
    // The highlight is shifted by the same one row as the play-mode texts.
    drawHighlight(m_titleMode ? 0.0f : -kMenuRowStep);
    drawLaidOutTexts(m_controller->getTextColor());
}
