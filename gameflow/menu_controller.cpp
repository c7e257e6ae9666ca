// The menu controller: the input's menu moves, fades, the world's dim, the current
// page and the confirmation box.
#include "gameflow/menu_controller.h"

#include "core/window_size.h"
#include "gameflow/language_texts.h"
#include "gameflow/menu_colors.h"
#include "gameflow/screen_draw.h"
#include "platform/input_state.h"
#include "render/image.h"
#include "render/resource_mgr.h"
#include "render/typeface.h"

#include <algorithm>

namespace {

constexpr float kTitleCloseColorAlpha = 1.0f;
constexpr Color kTitleCloseColor{255, 252, 224, 255};
constexpr float kLineOffsetFactor = 0.38f; // of the face's ascender

std::string lookUpText(const std::string& key)
{
    const ALanguageTexts* texts = ALanguageTexts::instance();
    return texts != nullptr ? texts->getText(key) : key;
}

void clearInput()
{
    XKInputState* input = XKInputState::instance();
    if (input == nullptr)
        return;
    input->m_axisX = 0.0f;
    input->m_axisY = 0.0f;
    input->m_left = input->m_right = input->m_up = input->m_down = false;
    input->m_padUp = input->m_padDown = input->m_padLeft = input->m_padRight = false;
    input->m_actionPressed = false;
    input->m_confirmPressed = false;
    input->m_backPressed = false;
    input->m_mapPressed = false;
    input->m_menuPressed = false;
    input->clearMenuMoves();
}

} // namespace

float uiScaleForWidth(float width)
{
    float scale = 1.0f;
    if (width < 1440.0f)
        scale = width / 1440.0f;
    else if (width > 2560.0f)
        scale = width / 2560.0f;
    return std::max(scale, 0.1f);
}

float getUiScale()
{
    return uiScaleForWidth(static_cast<float>(g_windowWidth));
}

AMenuController::AMenuController() = default;

AMenuController::~AMenuController()
{
    dropInterfaceImage(m_okImage);
    dropInterfaceImage(m_cancelImage);
    dropInterfaceImage(m_backImage);
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        if (m_largeFace != nullptr)
            resources->releaseTypeface(m_largeFace);
        if (m_smallFace != nullptr)
            resources->releaseTypeface(m_smallFace);
    }
    if (m_holdsBlitter)
        releaseScreenBlitter();
}

void AMenuController::setup(AGameFlow* flow)
{
    m_flowHost.setFlow(flow);
    m_host = &m_flowHost;
}

XKImage* AMenuController::renderText(const std::string& key, bool small) const
{
    XKTypeface* face = small ? m_smallFace : m_largeFace;
    if (face == nullptr)
        return nullptr;
    return holdInterfaceImage(face->renderTextImage(lookUpText(key), kColorWhite.packed(), false));
}

void AMenuController::setupTexts()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources != nullptr && m_largeFace == nullptr) {
        m_largeFace = resources->getTypeface(kMenuFontFile, kMenuFontLarge);
        m_smallFace = resources->getTypeface(kMenuFontFile, kMenuFontSmall);
        acquireScreenBlitter();
        m_holdsBlitter = true;
        m_lineOffset = m_largeFace != nullptr ? kLineOffsetFactor * m_largeFace->getAscender() : 0.0f;
        m_smallLineOffset = m_smallFace != nullptr ? kLineOffsetFactor * m_smallFace->getAscender() : 0.0f;
        m_okImage = renderText("ok", true);
        m_cancelImage = renderText("cancel", true);
        m_backImage = renderText("back");
    }
    m_gameMenuPage.build(this, nullptr);
    m_settingsPage.build(this, &m_gameMenuPage);
    m_slotPage.build(this, &m_gameMenuPage);
}

void AMenuController::openMainMenu()
{
    m_titleMode = true;
    m_closing = false;
    m_openTime = 1.0f;
    m_textAlpha = 0.0f;
    m_gameMenuPage.setTitleMode(true);
    m_currentPage = &m_gameMenuPage;
    m_currentPage->resetSelection();
    clearInput();
}

void AMenuController::openGameMenu()
{
    m_titleMode = false;
    m_closing = false;
    const int32_t preset = m_host != nullptr ? m_host->getResolutionPreset() : 2;
    // The lowest preset skips the slow dim: the menu opens at full dim.
    m_openTime = preset == 1 ? 1.0f : 0.8f;
    m_textAlpha = 0.0f;
    m_gameMenuPage.setTitleMode(false);
    m_currentPage = &m_gameMenuPage;
    m_currentPage->resetSelection();
    clearInput();
}

void AMenuController::close()
{
    m_closing = true;
    m_titleFade = 0.0f;
    m_closeDim = 1.0f;
}

void AMenuController::applyDim(float value)
{
    m_dimAmount = std::clamp(value, 0.0f, 1.0f);
    if (m_host != nullptr)
        m_host->setMenuDim(m_dimAmount);
}

void AMenuController::goBackOrClose()
{
    if (m_currentPage != &m_gameMenuPage && m_currentPage != nullptr && m_currentPage->getParent() != nullptr) {
        m_currentPage = m_currentPage->getParent();
        return;
    }
    if (!m_titleMode)
        close();
}

void AMenuController::update(float dt)
{
    m_openTime += dt;
    if (m_currentPage == nullptr && !m_closing)
        close();

    if (m_closing) {
        float dim = 0.0f;
        if (m_titleMode) {
            m_titleFade = std::min(m_titleFade + dt, 1.0f);
            dim = 1.0f - m_titleFade;
        } else {
            m_closeDim = std::max(m_closeDim - 6.0f * dt, 0.0f);
            dim = m_closeDim;
        }
        applyDim(dim * kMenuMaxDim);
        return;
    }
    applyDim(std::clamp(m_openTime, 0.0f, kMenuMaxDim));

    XKInputState* input = XKInputState::instance();
    if (input == nullptr)
        return;

    if (input->m_menuPressed) {
        input->m_menuPressed = false;
        if (input->m_menuFromKeyboard) {
            goBackOrClose();
            return;
        }
        if (!m_titleMode) {
            close();
            return;
        }
    }

    // Every press moves once, however short, and a held direction repeats at the
    // input's steady rate; the moves of a long frame are all made in its update.
    XKMenuMove move = XKMenuMove::up;
    while (m_currentPage != nullptr && input->takeMenuMove(move)) {
        switch (move) {
        case XKMenuMove::up: m_currentPage->selectPrevious(); break;
        case XKMenuMove::down: m_currentPage->selectNext(); break;
        case XKMenuMove::left: m_currentPage->pressLeft(); break;
        case XKMenuMove::right: m_currentPage->pressRight(); break;
        }
    }

    if (m_textAlpha < 1.0f)
        m_textAlpha = std::min(m_textAlpha + 2.0f * dt, 1.0f);

    if (input->m_confirmPressed) {
        input->m_confirmPressed = false;
        input->m_actionPressed = false;
        m_currentPage->activate();
    } else if (input->m_backPressed) {
        input->m_backPressed = false;
        goBackOrClose();
    }
}

Color AMenuController::getBackgroundColor() const
{
    return getMenuSchemeBackground(m_colorScheme);
}

Color AMenuController::getTextColor() const
{
    Color color = getMenuSchemeText(m_colorScheme);
    float alpha = m_textAlpha >= 1.0f ? 255.0f : m_textAlpha * 255.0f;
    if (m_closing)
        alpha = m_textAlpha * 255.0f * m_closeDim;
    color.a = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
    return color;
}

void AMenuController::draw()
{
    float veilFactor = std::min(m_openTime, 1.0f);
    if (m_closing && !m_titleMode)
        veilFactor = m_closeDim;
    screenFill(getBackgroundColor(), veilFactor);

    if (m_currentPage != nullptr) {
        beginSprites();
        m_currentPage->draw();
        endSprites();
    }
    if (m_currentPage == &m_slotPage && m_slotPage.isConfirmationOpen()) {
        beginSprites();
        drawConfirmationBox(m_slotPage.getQuestionImage(), m_slotPage.getConfirmAnswer());
        endSprites();
    } else if (m_currentPage == &m_gameMenuPage && m_gameMenuPage.isConfirmationOpen()) {
        beginSprites();
        drawConfirmationBox(m_gameMenuPage.getQuestionImage(), m_gameMenuPage.getConfirmAnswer());
        endSprites();
    }
    if (m_titleMode && m_closing && m_titleFade > 0.0f)
        screenFill(kTitleCloseColor, m_titleFade * kTitleCloseColorAlpha);
}

void AMenuController::drawConfirmationBox(XKImage* question, int32_t answer) const
{
    const float c = getUiScale();
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    const float m = h / 2.0f;
    const float t = barThickness(c);
    const Color text = getTextColor();

    screenFillRect(0.0f, m - 100.0f * c - t, w, m + 120.0f * c + t, kColorBlack);
    screenFillRect(0.0f, m - 100.0f * c - t, w, m + 120.0f * c + t, getBackgroundColor());
    screenFillRect(0.0f, m - 100.0f * c - t, w, m - 100.0f * c, text);
    screenFillRect(0.0f, m + 120.0f * c, w, m + 120.0f * c + t, text);

    auto centred = [&](XKImage* image, float centreX, float y) {
        if (image != nullptr)
            drawImageScaled(*image, centreX - static_cast<float>(image->m_width) * 0.5f * c, h - y, c, text);
    };
    centred(question, w / 2.0f, m - 30.0f * c);
    centred(m_okImage, w / 2.0f - 100.0f * c, m + 60.0f * c);
    centred(m_cancelImage, w / 2.0f + 100.0f * c, m + 60.0f * c);

    const float centre = answer == kConfirmOk ? w / 2.0f - 100.0f * c : w / 2.0f + 100.0f * c;
    screenOutline(centre - 70.0f * c - t, m + 15.0f * c - t, centre + 70.0f * c + t, m + 82.5f * c + t, t, text);
}
