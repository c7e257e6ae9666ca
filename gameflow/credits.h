// ACredits: the credits as a timed slide show of pages laid over the running world.
// Each page is typeset once, when reached, into a 1440 x 900 canvas that is drawn
// scaled to the window. The pages (roles, tools, and the licence notices of the
// components the game ships) come from the generated "data/gui/credits/credits.dat";
// their words, apart from names, are keys of the localised text table. A licence
// notice is set at a size that stays readable in the smallest window and continued
// over as many pages as that size needs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/color.h"
#include "gameflow/menu_host.h"
#include "render/typeface.h"

class AGameFlow;
class ALanguageTexts;
class XKImage;
class XKTexture;

constexpr int32_t kCreditsCanvasWidth = 1440;
constexpr int32_t kCreditsCanvasHeight = 900;
constexpr int32_t kCreditsFirstPage = 2;
constexpr float kCreditsStartDelay = 0.5f; // seconds before the first page is built
constexpr const char* kCreditsFile = "data/gui/credits/credits.dat";
// Bounds of the credits file.
constexpr uint64_t kCreditsMaxFileBytes = 1u << 20;
constexpr size_t kCreditsMaxPages = 400;
constexpr size_t kCreditsMaxLinesPerPage = 2000; // a whole licence notice is one page of the file
constexpr size_t kCreditsMaxLineBytes = 400;
// The notices' text: 20 canvas pixels per em, more where the canvas is drawn so small
// that the text would be less than kCreditsMinNoticePixels on the screen.
constexpr int32_t kCreditsNoticeSize = 20;        // canvas pixels per em, at the least
constexpr float kCreditsMinNoticePixels = 12.0f;  // window pixels per em
constexpr float kCreditsNoticeMargin = 30.0f;     // canvas pixels a notice keeps from the canvas's edges

enum ACreditsPhase : int32_t {
    kCreditsBuild = 0,
    kCreditsFadeIn = 1,
    kCreditsHold = 2,
    kCreditsAdvance = 3,
};

enum class ACreditsLayout : int32_t {
    kLines = 0,      // a heading and lines, one under the other
    kColumns = 1,    // a heading and names in two columns
    kNotice = 2,     // a licence notice
};

struct ACreditsPage {
    ACreditsLayout m_layout = ACreditsLayout::kLines;
    std::string m_heading;
    std::vector<std::string> m_lines;
    float m_hold = -1.0f; // seconds; below 0 keeps the value in force
};

// One text of a page as it is drawn into the canvas: with which face, into which
// rectangle (canvas pixels) by which alignment (XKTextAlign), in which colour.
struct ACreditsText {
    XKTypeface* face = nullptr;
    std::string text;
    XKTextRect rect;
    int32_t align = kTextAlignLeft;
    Color color;
};

// Reads the credits file's bytes: blank-line separated page blocks. A heading or a
// line given by its key ("heading_key", "line_key") takes the key's text from the
// table (the key itself without one). False (and no pages) for a damaged file;
// counts and sizes are bounded.
bool parseCreditsPages(const std::string& text, std::vector<ACreditsPage>& pages,
    const ALanguageTexts* texts = nullptr);

// The scale at which the canvas is drawn in a window (the whole canvas, centred).
float creditsCanvasScale(int32_t windowWidth, int32_t windowHeight);
// The notices' size in canvas pixels per em for a window.
int32_t creditsNoticeSizeFor(int32_t windowWidth, int32_t windowHeight);

class ACredits {
public:
    ACredits();
    ~ACredits();
    ACredits(const ACredits&) = delete;
    ACredits& operator=(const ACredits&) = delete;

    void setFlow(AGameFlow* flow);
    void setHost(AFrontEndHost* host) { m_host = host; }
    // The page table (tests); replaces the one read from the credits file.
    void setPages(std::vector<ACreditsPage> pages);
    // Lays the pages out for the window anew when its notice size has changed since:
    // takes the face of that size and continues each notice over the pages it needs.
    // The current page stays on the same page of the table (its first continued page).
    void fitToWindow();

    void start();
    void update(float dt);
    void draw();
    void renderPage(int32_t index);

    // The last page index that shows something; one past it closes the credits.
    int32_t getLastPage() const;
    // The pages as shown (the notices continued), page kCreditsFirstPage first.
    const std::vector<ACreditsPage>& getPages() const { return m_pages; }
    // The texts of a shown page as typeset draws them; nothing for another index.
    void layoutPage(int32_t index, std::vector<ACreditsText>& out) const;
    // The notices' face and its size (pixels per em; 0 before start).
    XKTypeface* getNoticeFace() const { return m_noticeFont; }
    int32_t getNoticeSize() const { return m_noticeSize; }

    bool m_initialised = false;
    int32_t m_page = kCreditsFirstPage;
    int32_t m_phase = kCreditsBuild;
    float m_phaseTime = 0.0f;
    float m_pageAlpha = 0.0f;
    float m_holdTime = 2.5f;
    float m_elapsed = 0.0f;
    float m_headingStep = 0.0f;
    float m_bodyStep = 0.0f;
    float m_noticeStep = 0.0f;
    int32_t m_colorScheme = 1; // the menu's scheme, for the first fill

private:
    void close();
    void loadPages();
    void typeset(int32_t index);
    void layoutNotices();
    float noticeLineStep() const; // canvas pixels from one notice line to the next

    AGameFlowHost m_flowHost;
    AFrontEndHost* m_host = &m_flowHost;
    std::vector<ACreditsPage> m_table;  // as read, one page per licence notice
    std::vector<ACreditsPage> m_pages;  // as shown: page kCreditsFirstPage + i is element i
    std::vector<size_t> m_pageSource;   // the table's page each shown page comes from
    bool m_pagesLoaded = false;
    bool m_laidOut = false;
    int32_t m_noticeSize = 0;           // the size m_pages were laid out for
    bool m_closed = false;             // closed in this run; no second request
    XKTypeface* m_headingFont = nullptr; // retained
    XKTypeface* m_bodyFont = nullptr;
    XKTypeface* m_noticeFont = nullptr;
    XKImage* m_canvas = nullptr;
    XKTexture* m_canvasTexture = nullptr;
    bool m_holdsBlitter = false;
};
