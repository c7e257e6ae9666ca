// The credits: the page table from the credits file, the timed pages, their
// typesetting into the canvas and the drawing over the world.
#include "gameflow/credits.h"

#include "core/log.h"
#include "core/paths.h"
#include "core/window_size.h"
#include "gameflow/language_texts.h"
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
constexpr float kColumnRight = 695.0f; // right edge of the left column, canvas pixels
constexpr float kColumnLeft = 745.0f;  // left edge of the right column
// wrapNoticeLine rejects a text before measuring it when its byte count times this advance exceeds
// the line width. A byte count is never below the character count, so this check only turns away
// texts that could not fit.
constexpr float kNarrowestAdvance = 0.2f; // em: no character of the notices' face is narrower

// For example, t 0.25 gives 0.0625 and t 0.75 gives 0.9375. draw passes 1.2 x elapsed, so the ease
// is complete after about 0.83 s.
float easeInOutCubic01(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    if (t < 0.5f)
        return 4.0f * t * t * t;
    const float w = 2.0f * t - 2.0f;
    return (w * w * w + 2.0f) / 2.0f;
}

// An unknown layout name leaves the layout untouched and makes the caller reject the whole file.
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

// Without a text table, the key itself is shown.
std::string lookUp(const ALanguageTexts* texts, const std::string& key)
{
    return texts != nullptr ? texts->getText(key) : key;
}

// The end of the UTF-8 character that starts at `at` (at most the text's end).
size_t nextCharacter(const std::string& text, size_t at)
{
    // Continuation bytes have the form 10xxxxxx. For a two-byte "é" at 0, this returns 2.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80u)
        ++at;
    return at;
}

// A notice line broken into lines whose ink is at most maxWidth wide: at spaces, and
// a word wider than a line inside itself (between characters). Continuation lines
// keep the line's indentation.
void wrapNoticeLine(XKTypeface& face, const std::string& line, float maxWidth, std::vector<std::string>& out)
{
    // A text fits when its ink is no wider than the line. One too long to be laid out
    // at all (its measure is refused) does not; nor is one measured that holds more
    // characters than the line could hold of the narrowest.
    const float narrowest = kNarrowestAdvance * static_cast<float>(face.getPixelSize());
    const auto fits = [&](const std::string& text) {
        if (static_cast<float>(text.size()) * narrowest > maxWidth)
            return false;
        const XKTextRect ink = face.measureText(text);
        return ink.width > 0.0f && ink.width <= maxWidth;
    };
    // An empty line is kept as a blank line.
    if (line.empty() || fits(line)) {
        out.push_back(line);
        return;
    }
    // The indentation is the line's leading spaces, repeated on each continuation line.
    const size_t textStart = std::min(line.find_first_not_of(' '), line.size());
    const std::string indent = line.substr(0, textStart);
    std::string current = indent;
    bool hasWord = false;
    size_t start = textStart;
    while (start < line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos)
            end = line.size();
        std::string word = line.substr(start, end - start);
        start = end + 1;
        // A run of spaces yields empty words, which are skipped, so inside a wrapped line a run
        // collapses to one space.
        if (word.empty())
            continue;
        // For example, with current "  foo", the word "bar" is tried as "  foo bar".
        if (hasWord && fits(current + " " + word)) {
            current += " " + word;
            continue;
        }
        if (hasWord)
            out.push_back(current);
        current = indent;
        hasWord = false;
        // A word no line holds goes over as many lines as it needs.
        while (!word.empty() && !fits(indent + word)) {
            // The cut takes at least one character, so each pass shortens the word, even when a
            // single character does not fit on its own.
            size_t cut = nextCharacter(word, 0);
            while (cut < word.size() && fits(indent + word.substr(0, nextCharacter(word, cut))))
                cut = nextCharacter(word, cut);
            out.push_back(indent + word.substr(0, cut));
            word.erase(0, cut);
        }
        current = indent + word;
        hasWord = !word.empty();
    }
    if (hasWord)
        out.push_back(current);
}

// The whole value must be a number from 0 to 600: "2.5" passes, while "2s", "" and "-1" fail.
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
// (a line may be empty), or "heading_key=<key>" and "line_key=<key>" for texts of
// the localised table. "#" lines are comments.
bool parseCreditsPages(const std::string& text, std::vector<ACreditsPage>& pages, const ALanguageTexts* texts)
{
    pages.clear();
    if (text.size() > kCreditsMaxFileBytes)
        return false;
    ACreditsPage* page = nullptr;
    size_t start = 0;
    // Using <= also reads a last line that has no newline; both break checks stop the loop at the
    // end of the text.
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
            // A blank line closes the page, so a "line=" that follows without a new "page=" fails
            // the file.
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
        else if (ok && key == "heading_key")
            page->m_heading = lookUp(texts, value);
        else if (ok && (key == "line" || key == "line_key") && page->m_lines.size() < kCreditsMaxLinesPerPage)
            page->m_lines.push_back(key == "line" ? value : lookUp(texts, value));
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

// The canvas keeps its aspect and is scaled by whichever window side is tighter.
float creditsCanvasScale(int32_t windowWidth, int32_t windowHeight)
{
    return std::min(static_cast<float>(windowWidth) / static_cast<float>(kCreditsCanvasWidth),
        static_cast<float>(windowHeight) / static_cast<float>(kCreditsCanvasHeight));
}

// The smallest notice size that still reaches kCreditsMinNoticePixels on screen after scaling. The
// -1e-3 stops float error from rounding an exact quotient up. A scale that is zero, negative or
// NaN gives the base size.
int32_t creditsNoticeSizeFor(int32_t windowWidth, int32_t windowHeight)
{
    constexpr int32_t kLargest = 3 * kCreditsNoticeSize; // for windows far below the smallest the game allows
    const float scale = creditsCanvasScale(windowWidth, windowHeight);
    if (!(scale > 0.0f))
        return kCreditsNoticeSize;
    const float wanted = std::ceil(kCreditsMinNoticePixels / scale - 1e-3f);
    return std::clamp(static_cast<int32_t>(wanted), kCreditsNoticeSize, kLargest);
}

ACredits::ACredits() = default;

ACredits::~ACredits()
{
    // Typefaces are released only while a resource manager exists; the canvas is deleted only when
    // release reports the last reference.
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

// From here on, leaving the credits goes through the embedded flow host.
void ACredits::setFlow(AGameFlow* flow)
{
    m_flowHost.setFlow(flow);
    m_host = &m_flowHost;
}

// Lays out with the current notice face. With none yet, the pages are copied as they are and
// m_laidOut stays false, so fitToWindow lays them out again.
void ACredits::setPages(std::vector<ACreditsPage> pages)
{
    m_table = std::move(pages);
    m_pagesLoaded = true;
    m_laidOut = false;
    layoutNotices();
}

// A read or parse failure leaves an empty table; rendering the first page then closes the credits.
void ACredits::loadPages()
{
    m_pagesLoaded = true;
    m_laidOut = false;
    std::string text;
    const std::string path = makeDataPath(kCreditsFile);
    if (readBoundedFile(path, kCreditsMaxFileBytes, text) != XKBoundedRead::kRead ||
        !parseCreditsPages(text, m_table, ALanguageTexts::instance())) {
        logError("Failed to read credits file %s\n", path.c_str());
        m_table.clear();
    }
    layoutNotices();
}

void ACredits::fitToWindow()
{
    const int32_t size = creditsNoticeSizeFor(g_windowWidth, g_windowHeight);
    // Fonts and layout are rebuilt only on the first call or when the window changes the notice
    // size.
    if (m_laidOut && size == m_noticeSize)
        return;
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr)
        return;
    // The new face is acquired before the old one is released.
    XKTypeface* face = resources->getTypeface(kMenuFontFile, size);
    if (m_noticeFont != nullptr)
        resources->releaseTypeface(m_noticeFont);
    m_noticeFont = face;
    m_noticeSize = size;
    // The page shown goes on with the same page of the table.
    const int32_t index = m_page - kCreditsFirstPage;
    const bool showing = m_laidOut && index >= 0 && index < static_cast<int32_t>(m_pageSource.size());
    const size_t source = showing ? m_pageSource[static_cast<size_t>(index)] : 0;
    m_laidOut = false;
    layoutNotices();
    if (!showing)
        return;
    for (size_t i = 0; i < m_pageSource.size(); ++i) {
        if (m_pageSource[i] == source) {
            m_page = kCreditsFirstPage + static_cast<int32_t>(i);
            break;
        }
    }
    // The build phase redraws the page in its new layout.
    m_phase = kCreditsBuild;
}

// Every page of the table as it is, but a notice that does not fit the canvas at the
// notice face's size: its lines are wrapped to the canvas's width and continued over
// pages, each with the notice's head (a blank line, the title with the page's number
// and count, a blank line).
void ACredits::layoutNotices()
{
    // m_pageSource maps each shown page to its table index; fitToWindow relies on this.
    m_pages.clear();
    m_pageSource.clear();
    XKTypeface* face = m_noticeFont;
    m_laidOut = face != nullptr;
    const float width = static_cast<float>(kCreditsCanvasWidth) - 2.0f * kCreditsNoticeMargin;
    const float height = static_cast<float>(kCreditsCanvasHeight);
    const float step = noticeLineStep();
    // The most lines a notice page holds: its block, centred as typeset places it,
    // keeps the margin at the top and at the bottom.
    size_t capacity = 0;
    // For example, with step 30 and 10 lines, top is int(450 - 135 - 30) = 285. The formula must
    // match the notice case of layoutPage, or the pages computed here would overflow the canvas as
    // drawn.
    if (face != nullptr && step > 0.0f) {
        const float below = face->getAscender() - static_cast<float>(face->getDescender());
        for (size_t lines = 1; lines <= kCreditsMaxLinesPerPage; ++lines) {
            const float count = static_cast<float>(lines);
            const float top = static_cast<float>(static_cast<int32_t>(450.0f - (count - 1.0f) * step * 0.5f - step));
            if (top < kCreditsNoticeMargin || top + (count - 1.0f) * step + below > height - kCreditsNoticeMargin)
                break;
            capacity = lines;
        }
    }
    constexpr size_t kHeadLines = 3;
    for (size_t source = 0; source < m_table.size(); ++source) {
        const ACreditsPage& page = m_table[source];
        // When a page holds no more than the three head lines and one line of text, notices are
        // not split.
        if (page.m_layout != ACreditsLayout::kNotice || face == nullptr || capacity <= kHeadLines + 1) {
            m_pages.push_back(page);
            m_pageSource.push_back(source);
            continue;
        }
        // A head is recognised as at least four lines whose first and third are blank; the second
        // line is the title.
        const bool hasHead = page.m_lines.size() > kHeadLines && page.m_lines[0].empty() && page.m_lines[2].empty();
        const size_t first = hasHead ? kHeadLines : 0;
        std::vector<std::string> body;
        for (size_t i = first; i < page.m_lines.size(); ++i)
            wrapNoticeLine(*face, page.m_lines[i], width, body);
        const bool wrapped = body.size() != page.m_lines.size() - first;
        // A notice that needed no wrapping and fits is shown unchanged.
        if (!wrapped && page.m_lines.size() <= capacity) {
            m_pages.push_back(page);
            m_pageSource.push_back(source);
            continue;
        }
        const size_t perPage = capacity - (hasHead ? kHeadLines : 0);
        std::vector<std::vector<std::string>> parts;
        for (size_t i = 0; i < body.size();) {
            // Blank lines at the start of a continuation part are dropped.
            if (!parts.empty() && body[i].empty()) {
                ++i; // a continued page starts with text
                continue;
            }
            const size_t end = std::min(body.size(), i + perPage);
            parts.emplace_back(body.begin() + static_cast<std::ptrdiff_t>(i), body.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        }
        // Parts are empty only when the body is, such as a notice with no lines; that page is kept
        // as it is.
        if (parts.empty()) {
            m_pages.push_back(page);
            m_pageSource.push_back(source);
        }
        for (size_t part = 0; part < parts.size(); ++part) {
            ACreditsPage shown;
            shown.m_layout = ACreditsLayout::kNotice;
            shown.m_hold = page.m_hold;
            if (hasHead) {
                std::string title = page.m_lines[1];
                // For example, "License" split over three pages gives "License (2/3)" on the
                // second.
                if (parts.size() > 1)
                    title += " (" + std::to_string(part + 1) + "/" + std::to_string(parts.size()) + ")";
                shown.m_lines = {"", title, ""};
            }
            shown.m_lines.insert(shown.m_lines.end(), parts[part].begin(), parts[part].end());
            m_pages.push_back(std::move(shown));
            m_pageSource.push_back(source);
        }
    }
}

// The notice step grows with the notice size from the body face's; and the lines
// keep at least the notice face's line height apart, so that the descenders of one
// line never reach into the capitals of the next.
float ACredits::noticeLineStep() const
{
    // For example, a base step of 20 at twice the base notice size gives 40, unless the notice
    // face's line height is larger.
    const int32_t size = std::max(m_noticeSize, kCreditsNoticeSize);
    const float scaled = m_noticeStep * static_cast<float>(size) / static_cast<float>(kCreditsNoticeSize);
    const float lineHeight = m_noticeFont != nullptr ? static_cast<float>(m_noticeFont->getLineHeight()) : 0.0f;
    return std::max(scaled, lineHeight);
}

int32_t ACredits::getLastPage() const
{
    // With no pages, this is one below the first page, so every index counts as out of range and
    // the credits close.
    return kCreditsFirstPage + static_cast<int32_t>(m_pages.size()) - 1;
}

void ACredits::start()
{
    if (!m_pagesLoaded)
        loadPages();
    // Fonts, line steps, canvas and texture are made once and kept across later runs of the
    // credits. The texture exists only when a blitter is present and the canvas has pixels.
    if (!m_initialised) {
        if (XKResourceMgr* resources = XKResourceMgr::instance()) {
            m_headingFont = resources->getTypeface(kMenuFontFile, kHeadingSize);
            m_bodyFont = resources->getTypeface(kMenuFontFile, kBodySize);
            acquireScreenBlitter();
            m_holdsBlitter = true;
        }
        m_headingStep = m_headingFont != nullptr ? 1.4f * m_headingFont->getAscender() : 0.0f;
        m_bodyStep = m_bodyFont != nullptr ? 1.4f * m_bodyFont->getAscender() : 0.0f;
        m_noticeStep = m_bodyFont != nullptr ? 0.6f * m_bodyFont->getAscender() : 0.0f;
        m_laidOut = false;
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
    // fitToWindow can move m_page, so the first page is set after it.
    fitToWindow();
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

// Nothing happens, not even input, until kCreditsStartDelay seconds have passed.
void ACredits::update(float dt)
{
    if (m_closed)
        return;
    m_elapsed += dt;
    if (m_elapsed < kCreditsStartDelay)
        return;
    fitToWindow();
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
    // Build draws the page and may close. FadeIn fades only the first page, over 0.1 s (10 x dt),
    // and shows the others at once. Hold waits m_holdTime, and Advance moves on to the next page.
    switch (m_phase) {
    case kCreditsBuild:
        renderPage(m_page);
        if (m_closed)
            return;
        m_phase = kCreditsFadeIn;
        m_phaseTime = 0.0f;
        // Only the first page starts transparent.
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

// The canvas is cleared and uploaded even when closing, so nothing of the last page remains.
void ACredits::renderPage(int32_t index)
{
    if (m_canvas != nullptr && m_canvas->hasPixels())
        m_canvas->clearPixels();
    if (index < kCreditsFirstPage || index > getLastPage()) {
        close();
    } else {
        const ACreditsPage& page = m_pages[static_cast<size_t>(index - kCreditsFirstPage)];
        // A page keeps the previous page's hold time when its own is negative.
        if (page.m_hold >= 0.0f)
            m_holdTime = page.m_hold;
        typeset(index);
    }
    if (m_canvasTexture != nullptr && m_canvas != nullptr)
        m_canvasTexture->update(*m_canvas);
}

void ACredits::layoutPage(int32_t index, std::vector<ACreditsText>& out) const
{
    if (index < kCreditsFirstPage || index > getLastPage() || m_headingFont == nullptr || m_bodyFont == nullptr)
        return;
    const ACreditsPage& page = m_pages[static_cast<size_t>(index - kCreditsFirstPage)];
    const float width = static_cast<float>(kCreditsCanvasWidth);
    const float H = m_headingStep;
    const float B = m_bodyStep;
    const auto add = [&](XKTypeface* face, const std::string& text, float x, float y, float w, float h, int32_t align,
                         const Color& color) {
        if (!text.empty())
            out.push_back({face, text, {x, y, w, h}, align, color});
    };

    switch (page.m_layout) {
    case ACreditsLayout::kLines: {
        // For example, with H 60 and B 40, the heading's rectangle starts at int(449 - 60 - 20) =
        // 369 and the first line's at 429.
        const int32_t y0 = static_cast<int32_t>(449.0f - H - 0.5f * B);
        add(m_headingFont, page.m_heading, 0.0f, static_cast<float>(y0), width, H, kTextAlignCenteredAcross,
            kHeadingColor);
        int32_t y = static_cast<int32_t>(static_cast<float>(y0) + H);
        for (const std::string& line : page.m_lines) {
            add(m_bodyFont, line, 0.0f, static_cast<float>(y), width, B, kTextAlignCenteredAcross, kLineColor);
            y = static_cast<int32_t>(static_cast<float>(y) + B);
        }
        break;
    }
    // Lines alternate right-aligned left column and left-aligned right column. For example, 5
    // lines make 3 rows, and the last row fills only the left column.
    case ACreditsLayout::kColumns: {
        const int32_t n = static_cast<int32_t>(page.m_lines.size());
        const int32_t rows = (n + 1) / 2;
        const int32_t inner = static_cast<int32_t>(static_cast<float>(rows) * B + H) / 2;
        const int32_t y0 = static_cast<int32_t>(449.0f - static_cast<float>(inner) - 0.5f * H);
        add(m_headingFont, page.m_heading, 0.0f, static_cast<float>(y0), width, H, kTextAlignCenteredAcross,
            kHeadingColor);
        int32_t y = static_cast<int32_t>(static_cast<float>(y0) + H);
        size_t next = 0;
        for (int32_t row = 0; row < rows; ++row) {
            if (next < page.m_lines.size())
                add(m_bodyFont, page.m_lines[next++], 0.0f, static_cast<float>(y), kColumnRight, B, kTextAlignRight,
                    kLineColor);
            if (next < page.m_lines.size())
                add(m_bodyFont, page.m_lines[next++], kColumnLeft, static_cast<float>(y), width, B, kTextAlignLeft,
                    kLineColor);
            y = static_cast<int32_t>(static_cast<float>(y) + B);
        }
        break;
    }
    case ACreditsLayout::kNotice: {
        // The block centred on its widest line, every line starting at the same x.
        XKTypeface* face = m_noticeFont != nullptr ? m_noticeFont : m_bodyFont;
        const float N = noticeLineStep();
        int32_t widest = 0;
        for (const std::string& line : page.m_lines)
            widest = std::max(widest, static_cast<int32_t>(face->measureText(line).width));
        const float count = static_cast<float>(page.m_lines.size());
        // Same vertical placement as the capacity computed in layoutNotices.
        int32_t y = static_cast<int32_t>(450.0f - (count - 1.0f) * N * 0.5f - N);
        const int32_t x0 = 720 - widest / 2;
        for (const std::string& line : page.m_lines) {
            add(face, line, static_cast<float>(x0), static_cast<float>(y), width - static_cast<float>(x0), B,
                kTextAlignLeft, kLineColor);
            y = static_cast<int32_t>(static_cast<float>(y) + N);
        }
        break;
    }
    }
}

void ACredits::typeset(int32_t index)
{
    // Nothing is drawn without a canvas that has pixels.
    if (m_canvas == nullptr || !m_canvas->hasPixels())
        return;
    std::vector<ACreditsText> texts;
    layoutPage(index, texts);
    for (const ACreditsText& text : texts)
        text.face->drawText(text.text, *m_canvas, text.rect, text.align, text.color.packed());
}

void ACredits::draw()
{
    // The fill moves from the menu scheme's background to kFinalFill as the credits start, then
    // stays at kFinalFill.
    const float e = easeInOutCubic01(1.2f * m_elapsed);
    const Color fill = e >= 1.0f ? kFinalFill : blendColorYiq(getMenuSchemeBackground(m_colorScheme), kFinalFill, e);
    screenFill(fill, 1.0f);
    if (m_canvasTexture == nullptr)
        return;
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    const float s = creditsCanvasScale(g_windowWidth, g_windowHeight);
    const int32_t a = std::clamp(static_cast<int32_t>(255.0f * m_pageAlpha), 0, 255);
    // The canvas is scaled by creditsCanvasScale and centred in the window, with page alpha as its
    // opacity.
    screenDrawTexture((w - static_cast<float>(kCreditsCanvasWidth) * s) / 2.0f,
                      (h - static_cast<float>(kCreditsCanvasHeight) * s) / 2.0f, m_canvasTexture, s,
                      Color(255, 255, 255, static_cast<uint8_t>(a)));
}
