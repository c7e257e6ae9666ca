// AIntroScreen: shown once at start-up. A grid of small picture tiles fades in,
// dissolves from a few random seeds outwards, leaves a two-row logo standing that
// turns from grey to pink and fades last; then the supporters' image fades in and out.
#pragma once

#include <cstdint>
#include <vector>

class XKImageSet;
class XKTexture;

constexpr float kIntroTileWidth = 26.0f;  // pixels
constexpr float kIntroTileHeight = 32.0f;
constexpr int32_t kIntroLogoColumns = 6;
constexpr const char* kIntroTileFolder = "data/gui/intro";
constexpr const char* kIntroSupportersImage = "data/gui/funding/funding-logos-2_dark.png";

enum AIntroPhase : int32_t {
    kIntroFadeIn = 0,
    kIntroDissolve = 1,
    kIntroSupporters = 2,
    kIntroDone = 3,
};

struct AIntroTile {
    int32_t m_image = 0;       // index into the tile images
    float m_fadeIn = 0.0f;     // 0..1
    float m_speed = 0.0f;
    float m_visibility = 1.0f; // 1 whole, 0 gone
    uint32_t m_spread = 0;     // neighbours it has triggered
    bool m_logo = false;
};

class AIntroScreen {
public:
    AIntroScreen();
    ~AIntroScreen();
    AIntroScreen(const AIntroScreen&) = delete;
    AIntroScreen& operator=(const AIntroScreen&) = delete;

    // Loads the tile images and lays the grid out for the current window size.
    void setup();
    // Loads the supporters' image, which the sequence shows last (drawn only once
    // loaded).
    void loadSupportersImage();
    // The grid for a window size with `imageCount` tile images, without loading
    // anything (setup's layout; also for tests).
    void layout(float windowWidth, float windowHeight, int32_t imageCount);
    void update(float dt);
    void draw();
    bool isDone() const { return m_done; }

    std::vector<AIntroTile> m_tiles; // row by row
    uint32_t m_columns = 0;
    uint32_t m_rows = 0;
    int32_t m_imageCount = 0;
    int32_t m_phase = kIntroFadeIn;
    float m_phaseTime = 0.0f;
    float m_logoFadeTime = 0.0f;
    float m_tintTime = 0.0f;
    int32_t m_logoColumn = 0;
    int32_t m_logoRow = 0;
    uint32_t m_triggered = 0;
    bool m_done = false;
    float m_fundingTime = 0.0f;

private:
    void updateDissolve(float dt);

    XKImageSet* m_tileImages = nullptr; // retained
    XKTexture* m_fundingLogo = nullptr; // retained
    bool m_holdsBlitter = false;
};
