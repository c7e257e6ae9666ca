// The credits: the page table from the credits file, the timed pages, their
// typesetting into the canvas and the drawing over the world.
#include "gameflow/credits.h"

#include "core/log.h"
#include "core/paths.h"
#include "core/window_size.h"
#include "gameflow/menu_colors.h"
#include "gameflow/menu_controller.h"
#include "gameflow/screen_draw.h"
#include "platform/input_state.h"
#include "render/image.h"
#include "render/resource_mgr.h"
#include "render/texture.h"
#include "render/typeface.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr Color kHeadingColor{245, 245, 245, 255};
constexpr Color kLineColor{235, 235, 235, 255};
constexpr Color kFinalFill{25, 0, 2, 230};
constexpr int32_t kHeadingSize = 54; // pixels
constexpr int32_t kBodySize = 36;
constexpr int32_t kNoticeSize = 20;
constexpr float kColumnRight = 695.0f; // right edge of the left column, canvas pixels
constexpr float kColumnLeft = 745.0f;  // left edge of the right column

float easeInOutCubic01(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    if (t < 0.5f)
        return 4.0f * t * t * t;
    const float w = 2.0f * t - 2.0f;
    return (w * w * w + 2.0f) / 2.0f;
}

bool parseLayout(const std::string& value, ACreditsLayout& layout)
{
    if (value == "lines")
        layout = ACreditsLayout::kLines;
    else if (value == "columns")
        layout = ACreditsLayout::kColumns;
    else if (value == "notice")
        layout = ACreditsLayout::kNotice;
    else
        return false;
    return true;
}

bool parseHold(const std::string& value, float& hold)
{
    char* end = nullptr;
    const float parsed = std::strtof(value.c_str(), &end);
    if (value.empty() || end == nullptr || *end != '\0' || !std::isfinite(parsed) || parsed < 0.0f || parsed > 600.0f)
        return false;
    hold = parsed;
    return true;
}

} // namespace

// The file: pages separated by blank lines; each page starts with "page=<layout>"
// and holds "hold=<seconds>" (optional), "heading=<text>" and "line=<text>" lines
// (a line may be empty). "#" lines are comments.
bool parseCreditsPages(const std::string& text, std::vector<ACreditsPage>& pages)
{
    pages.clear();
    if (text.size() > kCreditsMaxFileBytes)
        return false;
    ACreditsPage* page = nullptr;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kCreditsMaxLineBytes + 16) {
            pages.clear();
            return false;
        }
        if (line.empty()) {
            page = nullptr;
            if (end == text.size())
                break;
            continue;
        }
        if (line[0] == '#')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            pages.clear();
            return false;
        }
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "page") {
            if (pages.size() >= kCreditsMaxPages) {
                pages.clear();
                return false;
            }
            page = &pages.emplace_back();
            if (!parseLayout(value, page->m_layout)) {
                pages.clear();
                return false;
            }
            continue;
        }
        bool ok = page != nullptr;
        if (ok && key == "hold")
            ok = parseHold(value, page->m_hold);
        else if (ok && key == "heading")
            page->m_heading = value;
        else if (ok && key == "line" && page->m_lines.size() < kCreditsMaxLinesPerPage)
            page->m_lines.push_back(value);
        else
            ok = false;
        if (!ok) {
            pages.clear();
            return false;
        }
        if (end == text.size())
            break;
    }
    return true;
}

ACredits::ACredits() = default;

ACredits::~ACredits()
{
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        for (XKTypeface* face : {m_headingFont, m_bodyFont, m_noticeFont})
            if (face != nullptr)
                resources->releaseTypeface(face);
    }
    if (m_canvas != nullptr && m_canvas->release())
        delete m_canvas;
    releaseTextureReference(m_canvasTexture);
    if (m_holdsBlitter)
        releaseScreenBlitter();
}

void ACredits::setFlow(AGameFlow* flow)
{
    m_flowHost.setFlow(flow);
    m_host = &m_flowHost;
}

void ACredits::setPages(std::vector<ACreditsPage> pages)
{
    m_pages = std::move(pages);
    m_pagesLoaded = true;
}

void ACredits::loadPages()
{
    m_pagesLoaded = true;
    std::string text;
    const std::string path = makeDataPath(kCreditsFile);
    if (readBoundedFile(path, kCreditsMaxFileBytes, text) != XKBoundedRead::kRead || !parseCreditsPages(text, m_pages)) {
        logError("Failed to read credits file %s\n", path.c_str());
        m_pages.clear();
    }
}

int32_t ACredits::getLastPage() const
{
    return kCreditsFirstPage + static_cast<int32_t>(m_pages.size()) - 1;
}

void ACredits::start()
{
    if (!m_pagesLoaded)
        loadPages();
    if (!m_initialised) {
        if (XKResourceMgr* resources = XKResourceMgr::instance()) {
            m_headingFont = resources->getTypeface(kMenuFontFile, kHeadingSize);
            m_bodyFont = resources->getTypeface(kMenuFontFile, kBodySize);
            m_noticeFont = resources->getTypeface(kMenuFontFile, kNoticeSize);
            acquireScreenBlitter();
            m_holdsBlitter = true;
        }
        m_headingStep = m_headingFont != nullptr ? 1.4f * m_headingFont->getAscender() : 0.0f;
        m_bodyStep = m_bodyFont != nullptr ? 1.4f * m_bodyFont->getAscender() : 0.0f;
        m_noticeStep = m_bodyFont != nullptr ? 0.6f * m_bodyFont->getAscender() : 0.0f;
        m_canvas = new XKImage(kCreditsCanvasWidth, kCreditsCanvasHeight);
        m_canvas->retain();
        if (m_canvas->hasPixels())
            m_canvas->clearPixels();
        if (getScreenBlitter() != nullptr && m_canvas->hasPixels()) {
            m_canvasTexture = new XKTexture(*m_canvas);
            m_canvasTexture->retain();
        }
        m_initialised = true;
    }
    m_page = kCreditsFirstPage;
    m_phase = kCreditsBuild;
    m_phaseTime = 0.0f;
    m_pageAlpha = 0.0f;
    m_elapsed = 0.0f;
    m_closed = false;
}

void ACredits::close()
{
    // One request per run of the credits, whatever else this update does.
    if (m_closed)
        return;
    m_closed = true;
    if (m_host != nullptr)
        m_host->leaveCredits();
}

void ACredits::update(float dt)
{
    if (m_closed)
        return;
    m_elapsed += dt;
    if (m_elapsed < kCreditsStartDelay)
        return;
    if (XKInputState* input = XKInputState::instance()) {
        if (input->m_menuPressed) {
            input->m_menuPressed = false;
            close();
            return;
        }
        if (input->m_confirmPressed) {
            input->m_confirmPressed = false;
            input->m_actionPressed = false;
            ++m_page;
            m_phase = kCreditsBuild;
        }
        if (input->m_backPressed) {
            input->m_backPressed = false;
            if (m_page != 0) {
                --m_page;
                m_phase = kCreditsBuild;
            }
        }
    }
    switch (m_phase) {
    case kCreditsBuild:
        renderPage(m_page);
        if (m_closed)
            return;
        m_phase = kCreditsFadeIn;
        m_phaseTime = 0.0f;
        m_pageAlpha = m_page <= kCreditsFirstPage ? 0.0f : 1.0f;
        break;
    case kCreditsFadeIn:
        if (m_page == kCreditsFirstPage) {
            m_phaseTime += 10.0f * dt;
            m_pageAlpha = m_phaseTime;
            if (m_phaseTime < 1.0f)
                break;
        }
        m_pageAlpha = 1.0f;
        m_phase = kCreditsHold;
        m_phaseTime = 0.0f;
        break;
    case kCreditsHold:
        m_phaseTime += dt;
        if (m_phaseTime >= m_holdTime) {
            m_phase = kCreditsAdvance;
            m_phaseTime = 0.0f;
        }
        break;
    default:
        ++m_page;
        m_phase = kCreditsBuild;
        m_pageAlpha = 1.0f;
        break;
    }
}

void ACredits::renderPage(int32_t index)
{
    if (m_canvas != nullptr && m_canvas->hasPixels())
        m_canvas->clearPixels();
    if (index < kCreditsFirstPage || index > getLastPage()) {
        close();
    } else {
        const ACreditsPage& page = m_pages[static_cast<size_t>(index - kCreditsFirstPage)];
        if (page.m_hold >= 0.0f)
            m_holdTime = page.m_hold;
        typeset(page);
    }
    if (m_canvasTexture != nullptr && m_canvas != nullptr)
        m_canvasTexture->update(*m_canvas);
}

void ACredits::typeset(const ACreditsPage& page)
{
    if (m_canvas == nullptr || !m_canvas->hasPixels() || m_headingFont == nullptr || m_bodyFont == nullptr)
        return;
    const float width = static_cast<float>(kCreditsCanvasWidth);
    const float H = m_headingStep;
    const float B = m_bodyStep;
    const float N = m_noticeStep;
    auto draw = [&](XKTypeface* face, const std::string& text, float x, float y, float w, float h, int32_t align,
                    const Color& color) {
        if (!text.empty())
            face->drawText(text, *m_canvas, {x, y, w, h}, align, color.packed());
    };

    switch (page.m_layout) {
    case ACreditsLayout::kLines: {
        const int32_t y0 = static_cast<int32_t>(449.0f - H - 0.5f * B);
        draw(m_headingFont, page.m_heading, 0.0f, static_cast<float>(y0), width, H, kTextAlignCenteredAcross,
             kHeadingColor);
        int32_t y = static_cast<int32_t>(static_cast<float>(y0) + H);
        for (const std::string& line : page.m_lines) {
            draw(m_bodyFont, line, 0.0f, static_cast<float>(y), width, B, kTextAlignCenteredAcross, kLineColor);
            y = static_cast<int32_t>(static_cast<float>(y) + B);
        }
        break;
    }
    case ACreditsLayout::kColumns: {
        const int32_t n = static_cast<int32_t>(page.m_lines.size());
        const int32_t rows = (n + 1) / 2;
        const int32_t inner = static_cast<int32_t>(static_cast<float>(rows) * B + H) / 2;
        const int32_t y0 = static_cast<int32_t>(449.0f - static_cast<float>(inner) - 0.5f * H);
        draw(m_headingFont, page.m_heading, 0.0f, static_cast<float>(y0), width, H, kTextAlignCenteredAcross,
             kHeadingColor);
        int32_t y = static_cast<int32_t>(static_cast<float>(y0) + H);
        size_t next = 0;
        for (int32_t row = 0; row < rows; ++row) {
            if (next < page.m_lines.size())
                draw(m_bodyFont, page.m_lines[next++], 0.0f, static_cast<float>(y), kColumnRight, B, kTextAlignRight,
                     kLineColor);
            if (next < page.m_lines.size())
                draw(m_bodyFont, page.m_lines[next++], kColumnLeft, static_cast<float>(y), width, B, kTextAlignLeft,
                     kLineColor);
            y = static_cast<int32_t>(static_cast<float>(y) + B);
        }
        break;
    }
    case ACreditsLayout::kNotice: {
        XKTypeface* face = m_noticeFont != nullptr ? m_noticeFont : m_bodyFont;
        int32_t widest = 0;
        for (const std::string& line : page.m_lines)
            widest = std::max(widest, static_cast<int32_t>(face->measureText(line).width));
        const float count = static_cast<float>(page.m_lines.size());
        int32_t y = static_cast<int32_t>(450.0f - (count - 1.0f) * N * 0.5f - N);
        const int32_t x0 = 720 - widest / 2;
        for (const std::string& line : page.m_lines) {
            draw(face, line, static_cast<float>(x0), static_cast<float>(y), width - static_cast<float>(x0), B,
                 kTextAlignLeft, kLineColor);
            y = static_cast<int32_t>(static_cast<float>(y) + N);
        }
        break;
    }
    }
}

void ACredits::draw()
{
    const float e = easeInOutCubic01(1.2f * m_elapsed);
    const Color fill = e >= 1.0f ? kFinalFill : blendColorYiq(getMenuSchemeBackground(m_colorScheme), kFinalFill, e);
    screenFill(fill, 1.0f);
    if (m_canvasTexture == nullptr)
        return;
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    const float s = std::min(w / static_cast<float>(kCreditsCanvasWidth), h / static_cast<float>(kCreditsCanvasHeight));
    const int32_t a = std::clamp(static_cast<int32_t>(255.0f * m_pageAlpha), 0, 255);
    screenDrawTexture((w - static_cast<float>(kCreditsCanvasWidth) * s) / 2.0f,
                      (h - static_cast<float>(kCreditsCanvasHeight) * s) / 2.0f, m_canvasTexture, s,
                      Color(255, 255, 255, static_cast<uint8_t>(a)));
}
