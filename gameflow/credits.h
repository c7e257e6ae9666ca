// ACredits: the credits as a timed slide show of pages laid over the running world.
// Each page is typeset once, when reached, into a 1440 x 900 canvas that is drawn
// scaled to the window. The pages (roles, tools, and the licence notices of the
// components the game ships) come from the generated "data/gui/credits/credits.dat".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gameflow/menu_host.h"

class AGameFlow;
class XKImage;
class XKTexture;
class XKTypeface;

constexpr int32_t kCreditsCanvasWidth = 1440;
constexpr int32_t kCreditsCanvasHeight = 900;
constexpr int32_t kCreditsFirstPage = 2;
constexpr float kCreditsStartDelay = 0.5f; // seconds before the first page is built
constexpr const char* kCreditsFile = "data/gui/credits/credits.dat";
// Bounds of the credits file.
constexpr uint64_t kCreditsMaxFileBytes = 1u << 20;
constexpr size_t kCreditsMaxPages = 400;
constexpr size_t kCreditsMaxLinesPerPage = 60;
constexpr size_t kCreditsMaxLineBytes = 400;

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

// Reads the credits file's bytes: blank-line separated page blocks. False (and no
// pages) for a damaged file; counts and sizes are bounded.
bool parseCreditsPages(const std::string& text, std::vector<ACreditsPage>& pages);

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

    void start();
    void update(float dt);
    void draw();
    void renderPage(int32_t index);

    // The last page index that shows something; one past it closes the credits.
    int32_t getLastPage() const;
    const std::vector<ACreditsPage>& getPages() const { return m_pages; }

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
    void typeset(const ACreditsPage& page);

    AGameFlowHost m_flowHost;
    AFrontEndHost* m_host = &m_flowHost;
    std::vector<ACreditsPage> m_pages; // page kCreditsFirstPage + i is element i
    bool m_pagesLoaded = false;
    bool m_closed = false;             // closed in this run; no second request
    XKTypeface* m_headingFont = nullptr; // retained
    XKTypeface* m_bodyFont = nullptr;
    XKTypeface* m_noticeFont = nullptr;
    XKImage* m_canvas = nullptr;
    XKTexture* m_canvasTexture = nullptr;
    bool m_holdsBlitter = false;
};
