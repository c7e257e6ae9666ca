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
#include <tuple>

namespace {

// Multiplies m_titleFade in draw, so the title-close fill reaches this colour fully opaque when
// the fade reaches 1.
constexpr float kTitleCloseColorAlpha = 1.0f;
constexpr Color kTitleCloseColor{255, 252, 224, 255};
// Example: an ascender of 50 pixels gives a line offset of 19 pixels at UI scale 1.
constexpr float kLineOffsetFactor = 0.38f; // of the face's ascender
// The confirmation box, pixels at UI scale 1: the question's half width at most and
// its margin from the window's edges; an answer's outline's half width, the distance
// of its centre from the window's centre line, and the least gap between the two.
constexpr float kConfirmQuestionHalfWidth = 700.0f;
constexpr float kConfirmMargin = 20.0f;
constexpr float kConfirmAnswerHalfWidth = 70.0f;
constexpr float kConfirmAnswerDistance = 100.0f;
constexpr float kConfirmAnswerGap = 60.0f;

// Without a language-texts instance the key itself is returned and rendered as the text.
std::string lookUpText(const std::string& key)
{
    const ALanguageTexts* texts = ALanguageTexts::instance();
    return texts != nullptr ? texts->getText(key) : key;
}

// Clears every direction, axis, latch and queued menu move, so nothing pressed before a menu opens
// is acted on by its first update.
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

// Examples: 1280 gives 0.889, 2000 gives 1, 3840 gives 1.5, and 100 gives 0.069, which is raised
// to 0.1.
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

// Typefaces are released only if the resource manager still exists; the blitter only if setupTexts
// acquired it.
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

// Also points m_host back at the flow host, replacing any host set through setHost.
void AMenuController::setup(AGameFlow* flow)
{
    m_flowHost.setFlow(flow);
    m_host = &m_flowHost;
}

// The key is localised through lookUpText, rendered white and passed to holdInterfaceImage; null
// when the chosen face is missing.
XKImage* AMenuController::renderText(const std::string& key, bool small) const
{
    XKTypeface* face = small ? m_smallFace : m_largeFace;
    if (face == nullptr)
        return nullptr;
    return holdInterfaceImage(face->renderTextImage(lookUpText(key), kColorWhite.packed(), false));
}

float AMenuController::getLineHeight() const
{
    return m_largeFace != nullptr ? static_cast<float>(m_largeFace->getLineHeight()) : 0.0f;
}

std::vector<XKImage*> AMenuController::renderTextLines(const std::string& key, float maxWidth) const
{
    std::vector<XKImage*> images;
    if (m_largeFace == nullptr)
        return images;
    for (const std::string& line : wrapTextLines(*m_largeFace, lookUpText(key), maxWidth))
        images.push_back(holdInterfaceImage(m_largeFace->renderTextImage(line, kColorWhite.packed(), false)));
    return images;
}

// Faces, the blitter and the shared images load only while the large face is unset, but all three
// pages are rebuilt on every call; settings and slots get the game menu as parent, which
// goBackOrClose returns to.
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

// An open time of 1 starts the veil and the world dim at full, while the page texts still fade in
// from alpha 0.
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

// With open time 0.8 the dim starts at 0.8 and reaches kMenuMaxDim 0.1 s later; the veil is full
// 0.2 s after opening.
void AMenuController::openGameMenu()
{
    m_titleMode = false;
    m_closing = false;
    // Preset 2 is assumed when there is no host.
    const int32_t preset = m_host != nullptr ? m_host->getResolutionPreset() : 2;
    // The lowest preset skips the slow dim: the menu opens at full dim.
    m_openTime = preset == 1 ? 1.0f : 0.8f;
    m_textAlpha = 0.0f;
    m_gameMenuPage.setTitleMode(false);
    m_currentPage = &m_gameMenuPage;
    m_currentPage->resetSelection();
    clearInput();
}

// Only sets the fade state; update drives the fade and the game flow reads the fields to see when
// it has finished.
void AMenuController::close()
{
    m_closing = true;
    m_titleFade = 0.0f;
    m_closeDim = 1.0f;
}

// The engine is told the clamped value, and m_dimAmount keeps it.
void AMenuController::applyDim(float value)
{
    m_dimAmount = std::clamp(value, 0.0f, 1.0f);
    if (m_host != nullptr)
        m_host->setMenuDim(m_dimAmount);
}

// Order of steps: an open question closes first, then a sub-page returns to its parent, and only
// at the root does the menu close, never in title mode.
void AMenuController::goBackOrClose()
{
    // An open question is one step deeper than its page: going back closes it alone.
    if (m_currentPage != nullptr && m_currentPage->closeConfirmation())
        return;
    if (m_currentPage != &m_gameMenuPage && m_currentPage != nullptr && m_currentPage->getParent() != nullptr) {
        m_currentPage = m_currentPage->getParent();
        return;
    }
    if (!m_titleMode)
        close();
}

// m_openTime keeps growing while closing too; a missing page starts a close.
void AMenuController::update(float dt)
{
    m_openTime += dt;
    if (m_currentPage == nullptr && !m_closing)
        close();

    if (m_closing) {
        float dim = 0.0f;
        // Title mode fades over 1 second, the dim going from 0.9 to 0 as m_titleFade rises; in
        // play m_closeDim falls at 6 per second, so for example dt 0.05 takes it from 1 to 0.7 and
        // the dim to 0.63.
        if (m_titleMode) {
            m_titleFade = std::min(m_titleFade + dt, 1.0f);
            dim = 1.0f - m_titleFade;
        } else {
            m_closeDim = std::max(m_closeDim - 6.0f * dt, 0.0f);
            dim = m_closeDim;
        }
        applyDim(dim * kMenuMaxDim);
        // No input is read while closing.
        return;
    }
    // While open the dim follows the open time, capped at kMenuMaxDim.
    applyDim(std::clamp(m_openTime, 0.0f, kMenuMaxDim));

    XKInputState* input = XKInputState::instance();
    if (input == nullptr)
        return;

    // The keyboard menu key acts as back; another source closes the menu in play, and in title
    // mode is dropped and the frame goes on.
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

    // Text alpha rises by 2 per second, fully faded in after 0.5 s.
    if (m_textAlpha < 1.0f)
        m_textAlpha = std::min(m_textAlpha + 2.0f * dt, 1.0f);

    // Confirm wins over back in the same frame, and it also clears the action latch so the same
    // press is not taken as an action.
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

// While closing, alpha scales by m_closeDim: text alpha 1 and close dim 0.5 give alpha 127; in
// title mode m_closeDim stays at the 1 that close set.
Color AMenuController::getTextColor() const
{
    Color color = getMenuSchemeText(m_colorScheme);
    float alpha = m_textAlpha >= 1.0f ? 255.0f : m_textAlpha * 255.0f;
    if (m_closing)
        alpha = m_textAlpha * 255.0f * m_closeDim;
    color.a = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
    return color;
}

// Draw order: veil, page, the current page's confirmation box, then the title-close fill over
// everything.
void AMenuController::draw()
{
    // In title mode the veil stays at its open level while closing, since only play follows
    // m_closeDim.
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
        drawConfirmationBox(m_slotPage.getConfirmAnswer());
        endSprites();
    } else if (m_currentPage == &m_gameMenuPage && m_gameMenuPage.isConfirmationOpen()) {
        beginSprites();
        drawConfirmationBox(m_gameMenuPage.getConfirmAnswer());
        endSprites();
    }
    if (m_titleMode && m_closing && m_titleFade > 0.0f)
        screenFill(kTitleCloseColor, m_titleFade * kTitleCloseColorAlpha);
}

// Texts are appended in the order question, OK, cancel; drawConfirmationBox picks the chosen
// answer by that order, and out is not cleared here.
bool AMenuController::layoutConfirmation(std::vector<AMenuText>& out, float& answerHalfWidth) const
{
    std::string_view key;
    const XKImage* question = nullptr;
    if (m_currentPage == &m_slotPage && m_slotPage.isConfirmationOpen()) {
        key = "existing_data";
        question = m_slotPage.getQuestionImage();
    } else if (m_currentPage == &m_gameMenuPage && m_gameMenuPage.isConfirmationOpen()) {
        key = "restart_sure";
        question = m_gameMenuPage.getQuestionImage();
    } else {
        return false;
    }
    const float c = getUiScale();
    const float w = static_cast<float>(g_windowWidth);
    const float m = static_cast<float>(g_windowHeight) / 2.0f;
    // The question across the band, keeping a margin from the window's edges.
    const float margin = kConfirmMargin * c;
    // Example at width 1920 (scale 1): the reach is min(940, 700) = 700, so the question is
    // centred in 260..1660.
    const float reach = std::min(w / 2.0f - margin, kConfirmQuestionHalfWidth * c);
    out.push_back(placeText(key, question, m - 30.0f * c, c, w / 2.0f - reach, w / 2.0f + reach, ATextAlign::centred));
    float widest = 0.0f;
    for (const XKImage* answer : {m_okImage, m_cancelImage}) {
        if (answer != nullptr)
            widest = std::max(widest, static_cast<float>(answer->m_width) * c);
    }
    // An outline is at least 70 pixels half width at scale 1, widened to hold the wider answer
    // image plus the text inset on each side.
    answerHalfWidth = std::max(kConfirmAnswerHalfWidth * c, widest / 2.0f + kMenuTextInset * c);
    // At scale 1 with half width 70 the centres are 100 from the middle, outlines spanning 30..170
    // on each side, a gap of 60; a half width of 90 moves them to 120, keeping the gap at 60.
    const float apart = std::max(kConfirmAnswerDistance * c, answerHalfWidth + kConfirmAnswerGap * c / 2.0f);
    for (const auto& [answerKey, image, centre] :
         {std::tuple{std::string_view("ok"), m_okImage, w / 2.0f - apart},
          std::tuple{std::string_view("cancel"), m_cancelImage, w / 2.0f + apart}})
        out.push_back(placeText(answerKey, image, m + 60.0f * c, c, centre - answerHalfWidth, centre + answerHalfWidth,
            ATextAlign::centred));
    return true;
}

// The cached layout is cleared and rebuilt on each draw, so it always matches the current window
// size and page.
void AMenuController::drawConfirmationBox(int32_t answer) const
{
    m_confirmLayout.clear();
    float half = 0.0f;
    if (!layoutConfirmation(m_confirmLayout, half))
        return;
    const float c = getUiScale();
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    const float m = h / 2.0f;
    const float t = barThickness(c);
    const Color text = getTextColor();

    // The black fill beneath makes the veil, alpha 128, tint black rather than the page behind the
    // band.
    screenFillRect(0.0f, m - 100.0f * c - t, w, m + 120.0f * c + t, kColorBlack);
    screenFillRect(0.0f, m - 100.0f * c - t, w, m + 120.0f * c + t, getBackgroundColor());
    // Lines of thickness t along the band's top and bottom edges, in the text colour.
    screenFillRect(0.0f, m - 100.0f * c - t, w, m - 100.0f * c, text);
    screenFillRect(0.0f, m + 120.0f * c, w, m + 120.0f * c + t, text);
    drawMenuTexts(m_confirmLayout, text);

    // The outline around the chosen answer's column (the layout's second or third text).
    const AMenuText& chosen = m_confirmLayout[answer == kConfirmOk ? 1 : 2];
    const float centre = (chosen.columnLeft + chosen.columnRight) / 2.0f;
    // The outline spans 15 to 82.5 pixels (scaled) below the middle, around the answers placed at
    // 60, and lies t outside the answer's half width.
    screenOutline(centre - half - t, m + 15.0f * c - t, centre + half + t, m + 82.5f * c + t, t, text);
}
