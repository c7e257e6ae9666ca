// The front end on a real GL context with the game's data: the title screen, a
// credits page and the ending at a few times each draw a picture that is not blank,
// the title's press-any-key text reads over light and dark worlds in every colour
// scheme, the ending's last fade leaves the screen black, and the ending lets go of
// the embers it shares with the loading screen without taking them from it.
#include "gameflow/credits.h"
#include "gameflow/loading_screen.h"
#include "gameflow/outro.h"
#include "gameflow/title_screen.h"

#include "core/window_size.h"
#include "render/post_effects.h"
#include "render/render_target.h"
#include "render/resource_mgr.h"
#include "render/typeface.h"
#include "support/gl_test_context.h"
#include "tests/gameflow/support/front_end_fixture.h"
#include "tests/gameflow/support/screen_render_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr int32_t kWidth = 480;
constexpr int32_t kHeight = 300;
constexpr float kFrame = 1.0f / 60.0f;

// The interface rig with FreeType started, for the screens that write text.
struct RenderRig : InterfaceRig {
    RenderRig() : InterfaceRig(kWidth, kHeight) { initFreeType(); }

    // Distinct colours in a coarse sample of the picture.
    size_t colours() const
    {
        std::set<uint32_t> seen;
        for (int32_t y = 0; y < kHeight; y += 4)
            for (int32_t x = 0; x < kWidth; x += 4)
                seen.insert(target.readPixel(x, y));
        return seen.size();
    }
    uint32_t centre() const { return target.readPixel(kWidth / 2, kHeight / 2); }
};

using FrontEndRender = ScreenRenderTest;

TEST_F(FrontEndRender, titleIsNotBlank)
{
    RenderRig rig;
    ASSERT_TRUE(rig.ready);
    ATitleScreen title;
    title.setup();
    for (int i = 0; i < 60 * 8; ++i)
        title.update(kFrame);
    rig.beginFrame();
    title.draw();
    EXPECT_GT(rig.colours(), 8u) << "the title shows no picture";
}

// Relative luminance of a packed colour (red in the lowest byte), 0..1.
double luminance(uint32_t color)
{
    auto linear = [](uint32_t channel) {
        const double c = static_cast<double>(channel & 0xFFu) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color) + 0.7152 * linear(color >> 8) + 0.0722 * linear(color >> 16);
}

// The whole target, row by row from the bottom, packed as readPixel packs.
std::vector<uint32_t> readAll(const TestFramebuffer& target)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(target.width()) * static_cast<size_t>(target.height()));
    target.bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, target.width(), target.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The press-any-key text over a light and a dark world, in each of the four schemes:
// among the pixels the text changes, its bright letters and what surrounds them
// differ in luminance by at least the ratio that text needs to be read easily.
TEST_F(FrontEndRender, titleTextReadsOverLightAndDarkWorldsInEveryScheme)
{
    constexpr double kMinContrastRatio = 4.5; // (lighter + 0.05) / (darker + 0.05)
    RenderRig rig;
    ASSERT_TRUE(rig.ready);
    g_windowWidth = kWidth;
    g_windowHeight = kHeight;
    ATitleScreen title;
    title.setup();
    for (int i = 0; i < 60 * 8; ++i)
        title.update(kFrame);
    const uint32_t kWorlds[] = {0xFFD2ECF5u, 0xFF1E1414u}; // a pale sunny ground, a dark cave
    for (int32_t scheme = 1; scheme <= 4; ++scheme) {
        for (const uint32_t world : kWorlds) {
            title.m_scheme = scheme;
            title.m_pressAlpha = 0.0f;
            rig.beginFrame();
            rig.target.clear(world);
            title.draw();
            const std::vector<uint32_t> without = readAll(rig.target);
            title.m_pressAlpha = 1.0f;
            rig.beginFrame();
            rig.target.clear(world);
            title.draw();
            const std::vector<uint32_t> with = readAll(rig.target);
            std::vector<double> changed;
            for (size_t i = 0; i < with.size(); ++i) {
                if (with[i] != without[i])
                    changed.push_back(luminance(with[i]));
            }
            ASSERT_GT(changed.size(), 100u) << "scheme " << scheme << ": no text drawn";
            std::sort(changed.begin(), changed.end());
            const double darker = changed[changed.size() / 10];
            const double lighter = changed[changed.size() * 9 / 10];
            EXPECT_GE((lighter + 0.05) / (darker + 0.05), kMinContrastRatio)
                << "scheme " << scheme << " over world colour " << std::hex << world;
        }
    }
}

TEST_F(FrontEndRender, creditsPageIsNotBlank)
{
    RenderRig rig;
    ASSERT_TRUE(rig.ready);
    FrontEndServices services;
    rig.target.bind(); // the services reset the window size
    FakeFrontEndHost host;
    ACredits credits;
    credits.setHost(&host);
    credits.start();
    ASSERT_GT(credits.getLastPage(), kCreditsFirstPage) << "no credits file";
    for (int i = 0; i < 60; ++i)
        credits.update(kFrame);
    ASSERT_EQ(credits.m_page, kCreditsFirstPage);
    rig.beginFrame();
    credits.draw();
    EXPECT_GT(rig.colours(), 4u) << "the credits page shows no text";
    // A notice page later on.
    for (int i = 0; i < 7; ++i) {
        services.in().m_confirmPressed = true;
        credits.update(kFrame);
    }
    credits.update(kFrame);
    rig.beginFrame();
    credits.draw();
    EXPECT_GT(rig.colours(), 4u) << "the notice page shows no text";
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(FrontEndRender, endingAtAFewTimes)
{
    RenderRig rig;
    ASSERT_TRUE(rig.ready);
    FakeFrontEndHost host;
    AOutro outro;
    outro.setHost(&host);
    outro.setup();
    outro.start();
    for (float time : {3.0f, 20.0f, 40.0f}) {
        while (outro.getClock() < time)
            outro.update(kFrame);
        rig.beginFrame();
        outro.draw();
        EXPECT_GT(rig.colours(), 2u) << time;
    }
    while (outro.getClock() < 95.0f)
        outro.update(kFrame);
    rig.beginFrame();
    outro.draw();
    EXPECT_EQ(rig.colours(), 1u);
    EXPECT_EQ(rig.centre() & 0x00FFFFFFu, 0u);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"finishOutro"}));
}

// With the engine's post chain the embers go through the ember layer's targets.
TEST_F(FrontEndRender, endingEmberLayerThroughThePostChain)
{
    RenderRig rig;
    ASSERT_TRUE(rig.ready);
    struct ShellGuard {
        ~ShellGuard() { AFrontEndShell::destroy(); }
    } guard;
    auto& shell = static_cast<PostShell&>(AFrontEndShell::install(std::make_unique<PostShell>()));
    ASSERT_TRUE(shell.post.loadShaders(kWidth, kHeight));
    FakeFrontEndHost host;
    {
        AOutro outro;
        outro.setHost(&host);
        outro.setup();
        outro.start();
        EXPECT_EQ(shell.placed, 1);
        size_t lit = 0;
        // Drawn only over the last frames: every frame through the software
        // rasteriser made this the longest test.
        while (outro.getClock() < 3.0f) {
            outro.update(kFrame);
            if (outro.getClock() < 2.9f)
                continue;
            rig.beginFrame();
            outro.draw();
        }
        // The layer with the embers is the chain's current target after the frame.
        for (XKRenderTarget* target : {shell.post.getCurrent(), shell.post.getOther()}) {
            const std::vector<uint8_t> bytes = readTextureBytes(target->getColorTexture(), target->getWidth(),
                                                                target->getHeight());
            for (size_t i = 0; i + 3 < bytes.size(); i += 4 * 7)
                lit += (bytes[i] | bytes[i + 1] | bytes[i + 2]) != 0 ? 1 : 0;
        }
        EXPECT_GT(lit, 0u) << "no embers in the ember layer";
        outro.release();
    }
    resetGLTestState();
}

} // namespace

// The ending's embers are the loading screen's animations: when the ending lets go of
// them, the loading screen that the flow shows next still has them.
TEST_F(FrontEndRender, endingReleasedLeavesTheLoadingScreenItsEmbers)
{
    RenderRig rig;
    ASSERT_TRUE(rig.ready);
    ALoadingScreen loading;
    loading.setup();
    const size_t cached = XKResourceMgr::instance()->getCachedCount(XKResourceKind::imageAnimation);
    ASSERT_GT(cached, 0u);
    FakeFrontEndHost host;
    AOutro outro;
    outro.setHost(&host);
    outro.setup();
    outro.start();
    outro.update(kFrame);
    outro.release();
    EXPECT_EQ(XKResourceMgr::instance()->getCachedCount(XKResourceKind::imageAnimation), cached);
    loading.reset();
    for (int i = 0; i < 30; ++i)
        loading.update(kFrame);
    rig.beginFrame();
    loading.draw();
    EXPECT_GT(rig.colours(), 2u);
}
