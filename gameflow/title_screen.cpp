// The title screen: fades, the pulsing press-any-key text and its two closings.
#include "gameflow/title_screen.h"

#include "core/random.h"
#include "core/window_size.h"
#include "gameflow/language_texts.h"
#include "gameflow/menu_colors.h"
#include "gameflow/menu_controller.h"
#include "gameflow/screen_draw.h"
#include "render/image.h"
#include "render/resource_mgr.h"
#include "render/texture.h"
#include "render/typeface.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kHalfPi = 1.5707963f;
constexpr Color kDarkViolet{17, 0, 16, 255};
constexpr Color kCream{255, 252, 224, 255};
// The UI scale is the window width divided by this, at least 0.1.
constexpr float kTitleReferenceWidth = 1920.0f; // pixels at scale 1
constexpr int32_t kPressRimRadius = 3;          // pixels of the dark rim around the press-any-key letters
constexpr float kPressRimOpacity = 0.9f;

float nearest(float x)
{
    return std::round(x);
}

// The text with a dark rim around its letters, so that it reads over the light
// worlds as well as the dark ones: the scheme's tint colours the letters and leaves
// the rim dark. The rim widens the picture by its radius on every side; the anchor
// keeps the left edge and the baseline's offset, so the centred text stays where it
// was. Returns a new image and deletes the given one (the given one when no new one
// can be made).
XKImage* withDarkRim(XKImage* text)
{
    // Without pixels the text image is returned untouched.
    if (text == nullptr || !text->hasPixels())
        return text;
    const int32_t r = kPressRimRadius;
    auto* rimmed = new XKImage(text->m_width + 2 * r, text->m_height + 2 * r);
    // When the larger image has no pixels, it is deleted and the original is returned, so the
    // caller always gets exactly one image.
    if (!rimmed->hasPixels()) {
        delete rimmed;
        return text;
    }
    // Reads outside the source count as transparent, which lets the rim reach into the extra
    // border r pixels wide.
    auto alphaAt = [text](int32_t x, int32_t y) -> float {
        if (x < 0 || y < 0 || x >= text->m_width || y >= text->m_height)
            return 0.0f;
        return static_cast<float>(text->pixelAt(x, y)[3]) / 255.0f;
    };
    for (int32_t y = 0; y < rimmed->m_height; ++y) {
        for (int32_t x = 0; x < rimmed->m_width; ++x) {
            const int32_t tx = x - r;
            const int32_t ty = y - r;
            float rim = 0.0f;
            // The rim is the largest letter alpha within a disc of radius r. With r 3, that covers
            // the 29 offsets where dx² + dy² <= 9.
            for (int32_t dy = -r; dy <= r; ++dy) {
                for (int32_t dx = -r; dx <= r; ++dx) {
                    if (dx * dx + dy * dy <= r * r)
                        rim = std::max(rim, alphaAt(tx + dx, ty + dy));
                }
            }
            rim *= kPressRimOpacity;
            const float letter = alphaAt(tx, ty);
            // The letter is laid over the rim. For letter 0.5 and rim 0.9: alpha 0.5 + 0.9 * 0.5 =
            // 0.95, and grey 255 * 0.5 / 0.95 ≈ 134.
            const float alpha = letter + rim * (1.0f - letter);
            uint8_t* out = rimmed->pixelAt(x, y);
            // Letters over black: the letter's share of the covered alpha is white.
            const uint8_t grey = alpha > 0.0f ? static_cast<uint8_t>(255.0f * letter / alpha + 0.5f) : 0;
            out[0] = out[1] = out[2] = grey;
            out[3] = static_cast<uint8_t>(255.0f * alpha + 0.5f);
        }
    }
    // The content moved right and down by r. The anchor's y grows by r to keep the baseline
    // offset, and x stays.
    rimmed->setAnchor(text->m_anchorX, text->m_anchorY + static_cast<float>(r));
    delete text;
    return rimmed;
}

} // namespace

ATitleScreen::~ATitleScreen()
{
    dropInterfaceImage(m_pressImage);
    // The blitter reference was taken only when the texture loaded, so it is released only in that
    // case.
    if (m_titleTexture != nullptr) {
        if (XKResourceMgr* resources = XKResourceMgr::instance())
            resources->releaseTexture(m_titleTexture);
        releaseScreenBlitter();
    }
}

void ATitleScreen::setup()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    // While m_titleTexture is set, setup skips the loading and only resets.
    if (resources != nullptr && m_titleTexture == nullptr) {
        m_titleTexture = resources->getTexture(kTitleImageFile, true);
        if (m_titleTexture != nullptr)
            acquireScreenBlitter();
        if (XKTypeface* face = resources->getTypeface(kMenuFontFile, kMenuFontSmall)) {
            const ALanguageTexts* texts = ALanguageTexts::instance();
            const std::string text = texts != nullptr ? texts->getText("press_any") : std::string("press_any");
            // Any earlier image is dropped before the new one is held.
            dropInterfaceImage(m_pressImage);
            m_pressImage = holdInterfaceImage(withDarkRim(face->renderTextImage(text, kColorWhite.packed(), false)));
            resources->releaseTypeface(face);
        }
    }
    reset();
}

void ATitleScreen::reset()
{
    m_titleAlpha = 0.0f;
    // Picks scheme 1..4 from the two low bits.
    m_scheme = static_cast<int32_t>(randomUInt32() & 3u) + 1;
    m_pressAlpha = 0.0f;
    m_pulse = 0.0f;
    m_time = 0.0f;
    m_whiteFade = 0.0f;
    m_fadeIn = 1.0f;
}

void ATitleScreen::update(float dt)
{
    m_uiScale = std::max(static_cast<float>(g_windowWidth) / kTitleReferenceWidth, 0.1f);
    m_time += dt;
    if (m_fadeIn > 0.0f)
        m_fadeIn = std::max(m_fadeIn - 1.25f * dt, 0.0f);
    // The title starts after 1.9 s and reaches full opacity 4 s later, at 0.25 per second.
    if (m_time > 1.9f && m_titleAlpha < 1.0f)
        m_titleAlpha = std::min(m_titleAlpha + 0.25f * dt, 1.0f);
    if (m_time > 4.25f) {
        if (m_time <= 6.25f) {
            // Between 4.25 s and 6.25 s the text rises linearly from 0 to 1. The pulse then starts
            // at cos(0) = 1, so alpha stays continuous and swings between 0.5 and 1 with a 4 s
            // period.
            m_pressAlpha = (m_time - 4.25f) * 0.5f;
        } else {
            m_pulse += dt * kHalfPi;
            if (m_pulse > kTwoPi)
                m_pulse -= kTwoPi;
            m_pressAlpha = 0.75f + 0.25f * std::cos(m_pulse);
        }
    }
    if (m_closingToGame)
        m_whiteFade = std::min(m_whiteFade + 0.8f * dt, 1.0f);
    if (m_closingToMenu)
        m_closeFade = std::max(m_closeFade - 0.8f * dt, 0.0f);
}

void ATitleScreen::beginCloseToMenu()
{
    // Requests before kTitleMinCloseTime are ignored, and a repeat does not restart a running
    // fade.
    if (m_time > kTitleMinCloseTime && !m_closingToMenu) {
        m_closingToMenu = true;
        m_closeFade = 1.0f;
        m_whiteFade = 0.0f;
    }
}

void ATitleScreen::beginCloseToGame()
{
    if (m_time > kTitleMinCloseTime && !m_closingToGame) {
        // Closing to the game overrides a close to the menu, so the title stops dimming by
        // m_closeFade.
        m_closingToMenu = false;
        m_closingToGame = true;
        m_closeFade = 1.0f;
        m_whiteFade = 0.0f;
    }
}

bool ATitleScreen::isClosed() const
{
    // The screen counts as closed once the chosen closing fade has finished.
    return (m_closingToGame && m_whiteFade >= 1.0f) || (m_closingToMenu && m_closeFade <= 0.0f);
}

AMenuText ATitleScreen::layoutPressText() const
{
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    const float s = m_uiScale;
    AMenuText text;
    text.key = "press_any";
    text.image = m_pressImage;
    text.scale = s;
    text.columnRight = w;
    if (m_pressImage != nullptr)
        text.x = nearest(w / 2.0f - (static_cast<float>(m_pressImage->m_width) / 2.0f + 2.0f) * s);
    text.y = nearest(h / 2.0f - 68.0f * s);
    return text;
}

void ATitleScreen::draw()
{
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    const float s = m_uiScale;
    screenFill(getMenuSchemeBackground(m_scheme), 1.0f);

    float a = m_titleAlpha;
    if (m_closingToMenu)
        a *= m_closeFade;
    if (a > 0.0f && m_titleTexture != nullptr) {
        const float width = static_cast<float>(m_titleTexture->getWidth());
        const float height = static_cast<float>(m_titleTexture->getHeight());
        // The title is centred and shifted 3 unscaled pixels left, with its bottom 17 scaled
        // pixels above the window's centre.
        screenDrawTexture(nearest(w / 2.0f - (width / 2.0f + 3.0f) * s), nearest(h / 2.0f - (height + 17.0f) * s),
                          m_titleTexture, s, Color(255, 255, 255, static_cast<uint8_t>(255.0f * std::min(a, 1.0f))));
    }

    beginSprites();
    float p = m_pressAlpha;
    if (m_closingToMenu)
        p *= m_closeFade;
    if (p > 0.0f && m_pressImage != nullptr) {
        Color color = getMenuSchemeText(m_scheme);
        color.a = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(255.0f * p), 0, 255));
        const AMenuText press = layoutPressText();
        // The sprite batch has y up, so the window y is converted as h - y.
        drawImageScaled(*m_pressImage, press.x, h - press.y, press.scale, color);
    }
    endSprites();

    // The fade overlays come last so they cover both the title and the text.
    if (m_fadeIn > 0.0f)
        screenFill(kDarkViolet, m_fadeIn);
    if (m_closingToGame && m_whiteFade > 0.0f)
        screenFill(kCream, m_whiteFade);
}
