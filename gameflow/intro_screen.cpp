// The intro: the tile grid, its dissolve around the logo block, the supporters' image.
#include "gameflow/intro_screen.h"

#include "core/random.h"
#include "core/window_size.h"
#include "gameflow/screen_draw.h"
#include "render/image.h"
#include "render/image_entry.h"
#include "render/gl_utils.h"
#include "render/image_set.h"
#include "render/resource_mgr.h"
#include "render/texture.h"

#include <algorithm>
#include <cmath>

namespace {

// The background clear colour; tiles are drawn grey, and the logo tiles blend from grey towards
// pink during the dissolve.
constexpr Color kDarkViolet{17, 0, 16, 255};
constexpr Color kGreyTile{177, 174, 174, 255};
constexpr Color kPinkLogo{229, 0, 126, 255};
// The fade-in phase ends on the first frame whose accumulated time passes this; the dissolve ends
// after at most kPhaseDissolveMax seconds even while tiles remain.
constexpr float kPhaseFadeInTime = 1.0f;   // seconds
constexpr float kPhaseDissolveMax = 6.0f;  // seconds
// Counted from the first frame on which more than 90 % of the grid has been triggered; only once
// this delay has passed do the logo tiles start losing visibility.
constexpr float kLogoFadeDelay = 0.6f;     // seconds after 90 % of the tiles went
// How many random picks are nudged below full visibility when the dissolve starts; picks may
// repeat, so fewer distinct seeds can result.
constexpr int32_t kDissolveSeeds = 6;
constexpr float kPi = 3.14159265f;

} // namespace

AIntroScreen::AIntroScreen() = default;

// Releases only what setup or loadSupportersImage retained, and only while a resource manager
// exists; the blitter reference is returned in either case.
AIntroScreen::~AIntroScreen()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources != nullptr) {
        if (m_tileImages != nullptr)
            resources->releaseImageSet(m_tileImages);
        if (m_fundingLogo != nullptr)
            resources->releaseTexture(m_fundingLogo);
    }
    if (m_holdsBlitter)
        releaseScreenBlitter();
}

// The blitter is acquired at most once per screen, so a repeated setup takes no second reference.
// imageCount stays 1 when the set is missing or empty, which keeps layout's modulo defined.
// Because layout resets every phase field, setup also restarts the sequence.
void AIntroScreen::setup()
{
    int32_t imageCount = 1;
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        if (m_tileImages == nullptr)
            m_tileImages = resources->getImageSet(kIntroTileFolder);
        if (!m_holdsBlitter) {
            acquireScreenBlitter();
            m_holdsBlitter = true;
        }
        if (m_tileImages != nullptr)
            imageCount = std::max(m_tileImages->getImageCount(), 1);
    }
    layout(static_cast<float>(g_windowWidth), static_cast<float>(g_windowHeight), imageCount);
}

void AIntroScreen::loadSupportersImage()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources != nullptr && m_fundingLogo == nullptr)
        m_fundingLogo = resources->getTexture(kIntroSupportersImage, true);
}

// Resets the timers and phase state, then builds a grid larger than the window. Example: a
// 1440x900 window gives 1440/26+15 ≈ 70.4 → 70 columns and 900/32+4 ≈ 32.1 → 32 rows, 2240 tiles.
void AIntroScreen::layout(float windowWidth, float windowHeight, int32_t imageCount)
{
    m_phase = kIntroFadeIn;
    m_phaseTime = 0.0f;
    m_triggered = 0;
    m_done = false;
    m_logoFadeTime = 0.0f;
    m_tintTime = 0.0f;
    m_fundingTime = 0.0f;
    m_imageCount = std::max(imageCount, 1);
    m_columns = static_cast<uint32_t>(std::max(windowWidth / kIntroTileWidth + 15.0f, 1.0f));
    m_rows = static_cast<uint32_t>(std::max(windowHeight / kIntroTileHeight + 4.0f, 2.0f));
    m_tiles.assign(static_cast<size_t>(m_columns) * m_rows, AIntroTile{});
    for (uint32_t r = 0; r < m_rows; ++r) {
        // Odd rows start their image cycle 6 steps on, so vertically adjacent tiles differ; with
        // fewer than 7 images the offset wraps by the image count.
        int32_t k = (r % 2 == 1) ? 6 % m_imageCount : 0;
        for (uint32_t col = 0; col < m_columns; ++col) {
            AIntroTile& tile = m_tiles[static_cast<size_t>(r) * m_columns + col];
            tile.m_image = k;
            tile.m_fadeIn = 0.0f;
            // Each tile fades in at its own rate between 0.2 and 1.0 per second.
            tile.m_speed = 0.2f + 0.8f * randomFloat01();
            tile.m_visibility = 1.0f;
            tile.m_spread = 0;
            tile.m_logo = false;
            k = (k + 1) % m_imageCount;
        }
    }
    // Along a row each column's image index is one more than the last. The block therefore moves
    // back g columns for g in 1..5, landing on index 0 of the row below, or forward 12-g columns
    // for larger g, landing on index 12 mod the count. Example: g = 3 moves c three columns left.
    int32_t c = static_cast<int32_t>(m_columns / 2);
    const int32_t r = static_cast<int32_t>(m_rows / 2);
    const int32_t g = m_tiles[static_cast<size_t>(r + 1) * m_columns + static_cast<size_t>(c)].m_image;
    if (g >= 1 && g <= 5)
        c -= g;
    else if (g > 5)
        c += 12 - g;
    // Keeps all kIntroLogoColumns logo columns inside the row.
    c = std::clamp(c, 0, static_cast<int32_t>(m_columns) - kIntroLogoColumns);
    for (int32_t row = r; row <= r + 1; ++row)
        for (int32_t col = c; col < c + kIntroLogoColumns; ++col) {
            AIntroTile& tile = m_tiles[static_cast<size_t>(row) * m_columns + static_cast<size_t>(col)];
            tile.m_logo = true;
            // Logo tiles get speeds of 0.5..1.0, never the slowest fade-in rates of the other
            // tiles.
            tile.m_speed = (randomFloat01() + 1.0f) * 0.5f;
        }
    m_logoColumn = c;
    m_logoRow = r;
}

// Phases advance FadeIn → Dissolve → Supporters → Done. The default case covers Done, so updates
// after isDone turns true change nothing.
void AIntroScreen::update(float dt)
{
    switch (m_phase) {
    case kIntroFadeIn:
        for (AIntroTile& tile : m_tiles)
            tile.m_fadeIn = std::min(tile.m_fadeIn + dt * tile.m_speed, 1.0f);
        m_phaseTime += dt;
        if (m_phaseTime > kPhaseFadeInTime) {
            // Subtracting dt leaves a seed just below 1, which is the condition under which
            // updateDissolve starts fading a non-logo tile. A seed that lands on a logo tile only
            // dims it slightly, because logo tiles are excluded from that fade.
            for (int32_t i = 0; i < kDissolveSeeds && !m_tiles.empty(); ++i) {
                const uint32_t col = randomUInt32() % m_columns;
                const uint32_t row = randomUInt32() % m_rows;
                m_tiles[static_cast<size_t>(row) * m_columns + col].m_visibility -= dt;
            }
            m_phase = kIntroDissolve;
            m_phaseTime = 0.0f;
            m_logoFadeTime = 0.0f;
        }
        break;
    case kIntroDissolve:
        updateDissolve(dt);
        break;
    case kIntroSupporters:
        // At 0.5 per second the supporters' image runs 2 seconds; draw's alpha follows sin(pi*t),
        // so it peaks at the midpoint.
        m_fundingTime += 0.5f * dt;
        if (m_fundingTime > 1.0f) {
            m_fundingTime = 1.0f;
            m_phase = kIntroDone;
            m_done = true;
        }
        break;
    default:
        break;
    }
}

// Each tile below 0.9 visibility tries one random direction per frame, up to two successful
// triggers. A direction off the grid or a neighbour that is not eligible wastes the try without
// counting.
void AIntroScreen::updateDissolve(float dt)
{
    m_phaseTime += dt;
    m_tintTime += dt;
    const uint32_t n = m_columns * m_rows;
    // Example: with 2240 tiles the logo clock starts once more than 2240 - 224 = 2016 triggers
    // have happened.
    if (m_triggered > n - n / 10)
        m_logoFadeTime += dt;
    const bool logoFades = m_logoFadeTime > kLogoFadeDelay;
    // Tested before this frame's fade, so the phase ends on the frame after the last tile reached
    // 0.
    bool anyVisible = false;
    for (uint32_t r = 0; r < m_rows; ++r) {
        for (uint32_t col = 0; col < m_columns; ++col) {
            AIntroTile& tile = m_tiles[static_cast<size_t>(r) * m_columns + col];
            const float s = dt * tile.m_speed;
            tile.m_fadeIn = std::min(tile.m_fadeIn + s, 1.0f);
            if (tile.m_visibility > 0.0f)
                anyVisible = true;
            if (tile.m_visibility < 1.0f && !tile.m_logo)
                tile.m_visibility = std::max(tile.m_visibility - 5.5f * s, 0.0f);
            if (logoFades && tile.m_logo)
                tile.m_visibility = std::max(tile.m_visibility - 0.9f * s, 0.0f);
            if (tile.m_spread < 2 && tile.m_visibility < 0.9f) {
                const uint32_t direction = randomUInt32() & 3u;
                AIntroTile* neighbour = nullptr;
                if (direction == 0 && col > 0)
                    neighbour = &tile - 1;
                else if (direction == 1 && col + 1 < m_columns)
                    neighbour = &tile + 1;
                else if (direction == 2 && r > 0)
                    neighbour = &tile - m_columns;
                else if (direction == 3 && r + 1 < m_rows)
                    neighbour = &tile + m_columns;
                // Only a whole, non-logo neighbour is taken, so with dt above zero each tile is
                // triggered at most once and the spread never reaches the logo block.
                if (neighbour != nullptr && neighbour->m_visibility == 1.0f && !neighbour->m_logo) {
                    ++tile.m_spread;
                    neighbour->m_visibility -= dt;
                    ++m_triggered;
                }
            }
        }
    }
    // The supporters' phase starts when every tile is gone or after kPhaseDissolveMax seconds,
    // whichever comes first.
    if (!anyVisible || m_phaseTime > kPhaseDissolveMax) {
        m_phase = kIntroSupporters;
        m_fundingTime = 0.0f;
    }
}

// Tiles are drawn during the first two phases and the supporters' image afterwards; nothing is
// cleared without a blitter.
void AIntroScreen::draw()
{
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    if (getScreenBlitter() == nullptr)
        return; // no GL
    clearColorDepth(kDarkViolet.packed());

    if (m_phase == kIntroFadeIn || m_phase == kIntroDissolve) {
        Color logo = kGreyTile;
        // At 0.3 per second the logo reaches full pink about 3.3 s into the dissolve.
        if (m_phase == kIntroDissolve)
            logo = Color::lerp(kGreyTile, kPinkLogo, std::clamp(0.3f * m_tintTime, 0.0f, 1.0f));
        if (m_tileImages == nullptr || m_tileImages->getImageCount() == 0)
            return;
        beginSprites();
        const std::vector<XKImageEntry>& entries = m_tileImages->getEntries();
        for (uint32_t i = 0; i < m_rows; ++i)
            for (uint32_t j = 0; j < m_columns; ++j) {
                const AIntroTile& tile = m_tiles[static_cast<size_t>(i) * m_columns + j];
                if (tile.m_visibility <= 0.0f)
                    continue;
                const XKImageEntry& entry = entries[static_cast<size_t>(tile.m_image) % entries.size()];
                const XKImage* image = entry.getImage();
                if (image == nullptr)
                    continue;
                // Column m_logoColumn lands at w/2 - 75, a fixed offset left of the window centre;
                // the extra columns spill past both edges.
                const float x = w / 2.0f - (kIntroTileWidth * static_cast<float>(m_logoColumn) + 78.0f - 3.0f)
                                + kIntroTileWidth * static_cast<float>(j);
                // y is measured down from the top and is flipped to sprite coordinates (y up) in
                // the draw call.
                const float y = kIntroTileHeight * static_cast<float>(i) + 13.0f;
                Color color = tile.m_logo ? logo : kGreyTile;
                // Alpha multiplies dissolve visibility by fade-in, so a tile is fully opaque only
                // when it has faded in and not yet started to dissolve.
                color.a = static_cast<uint8_t>(std::clamp(tile.m_visibility * tile.m_fadeIn * 255.0f, 0.0f, 255.0f));
                image->draw({x, h - y}, entry.angle, entry.scale, entry.depthOffset, color.packed());
            }
        endSprites();
        return;
    }
    if (m_fundingLogo == nullptr)
        return;
    // Alpha rises and falls with sin(pi*t) over t in 0..1; the factor 1.1 holds it at full around
    // the peak (at t = 0.5 it would be 280, clamped to 255).
    const float a = std::clamp(std::sin(kPi * m_fundingTime) * 1.1f * 255.0f, 0.0f, 255.0f);
    // Scale follows the window width only: a 1440-pixel-wide window draws the image at half size.
    const float s = (w / 2.0f) / 1440.0f;
    const float width = static_cast<float>(m_fundingLogo->getWidth());
    const float height = static_cast<float>(m_fundingLogo->getHeight());
    screenDrawTexture(w / 2.0f - width * s / 2.0f, h / 2.0f - height * s / 2.0f, m_fundingLogo, s,
                      Color(255, 255, 255, static_cast<uint8_t>(a)));
}
