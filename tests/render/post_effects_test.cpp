// The post chain on a real GL context: render sizes, the grade matrix, target
// ping-pong and re-creation, and each pass on a known input image checked at sampled
// pixels (identity grades keep the image, blurs keep a flat image flat, present
// scales to the window, overlays clamp their alpha, the warp maps corners).
#include "render/post_effects.h"

#include "core/window_size.h"
#include "render/gl_state.h"
#include "render/resource_mgr.h"
#include "render/shader_program.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSize = 64; // scene targets in the pixel tests

// Red sits in the low byte. On a little-endian machine the bytes in memory then run R, G, B, A,
// the layout `GL_RGBA` with `GL_UNSIGNED_BYTE` reads and writes. For example, `rgba(255, 0, 0)` is
// 0xFF0000FF.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Channel 0 is red, 1 green, 2 blue and 3 alpha.
int channel(uint32_t c, int i)
{
    return static_cast<int>((c >> (8 * i)) & 0xFFu);
}

// Compares only the three colour channels, each within `tolerance`. Alpha is ignored.
bool near(uint32_t actual, uint32_t expected, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(channel(actual, i) - channel(expected, i)) > tolerance)
            return false;
    return true;
}

std::string hex(uint32_t value)
{
    // Eight hex digits plus the terminator fit in 16 characters.
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", value);
    return text;
}

// Fills a target's colour texture; row 0 is the bottom row in GL terms.
void fillTarget(const XKRenderTarget& target, const std::function<uint32_t(int32_t, int32_t)>& colorAt)
{
    // Rows are stored one after another, bottom row first, matching what `glTexSubImage2D`
    // expects.
    std::vector<uint32_t> pixels(static_cast<size_t>(target.getWidth()) * target.getHeight());
    for (int32_t y = 0; y < target.getHeight(); ++y)
        for (int32_t x = 0; x < target.getWidth(); ++x)
            pixels[static_cast<size_t>(y) * target.getWidth() + x] = colorAt(x, y);
    bindTexture(GL_TEXTURE0, target.getColorTexture());
    // Pixels are 4 bytes, so every row already starts on a 4-byte boundary.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, target.getWidth(), target.getHeight(), GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.data());
}

// The pixel at (x, y) of a target, y counted from the bottom row as GL stores it.
uint32_t pixelOf(const XKRenderTarget& target, int32_t x, int32_t y)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(target.getWidth()) * target.getHeight());
    // The whole target is read back and then indexed. The default framebuffer is rebound
    // afterwards so later draws do not land in this target.
    glBindFramebuffer(GL_FRAMEBUFFER, target.getFramebuffer());
    glReadPixels(0, 0, target.getWidth(), target.getHeight(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels[static_cast<size_t>(y) * target.getWidth() + x];
}

// A varied picture: every channel changes across the image.
uint32_t gradient(int32_t x, int32_t y)
{
    // For x and y in 0..63, red and green run 0..252 and blue runs 255 down to 129. Every channel
    // stays in range and differs between the samples.
    return rgba(static_cast<uint32_t>(x * 4), static_cast<uint32_t>(y * 4), static_cast<uint32_t>(255 - x * 2));
}

// Corners, centre and inner points of a 64 x 64 target.
const int32_t kSamples[][2] = {{0, 0}, {5, 60}, {31, 31}, {63, 10}, {40, 40}, {63, 63}};

class PostEffects : public testing::Test {
protected:
    void SetUp() override
    {
        // Without a GL context the fixture stops here, and the message says why.
        ASSERT_TRUE(ensureGLTestContext()) << glTestContextError();
        resetGLTestState();
        m_post = std::make_unique<XKPostEffects>();
        ASSERT_TRUE(m_post->loadShaders(kSize, kSize));
        m_post->prepareTargets();
        // With depth testing off, the full-screen passes cannot have fragments rejected by stale
        // depth values.
        glDisable(GL_DEPTH_TEST);
    }
    void TearDown() override
    {
        // The chain is destroyed before the GL state is reset, while its GL objects can still be
        // released in a known state.
        m_post.reset();
        resetGLTestState();
    }
    // Declared before `m_post`, so the resource manager is created first and destroyed last,
    // outliving the chain that uses it.
    XKServiceScope<XKResourceMgr> m_resources;
    std::unique_ptr<XKPostEffects> m_post;
};

TEST(PostEffectsMaths, renderSizeByPresetAndWindow)
{
    struct Case { int32_t preset, width, height, outWidth, outHeight; };
    // Preset 0 gives the same 1280 x 720 as preset 1, and preset 9 the same 2880 x 1620 as preset
    // 4. A 1000-wide window with preset 1 gives width 1000 rather than 1280.
    const Case kCases[] = {
        {3, 400, 300, 512, 512},     // small window: 512 each way
        {2, 2560, 1440, 1440, 900},  // large window: the preset
        {1, 1000, 2000, 1000, 720},
        {4, 3840, 2160, 2880, 1620},
        {0, 3840, 2160, 1280, 720},  // presets outside 1..4 are clamped
        {9, 3840, 2160, 2880, 1620},
        {3, 511, 1080, 512, 1080},
        {3, 512, 600, 512, 600},
    };
    for (const Case& c : kCases) {
        const XKRenderSize size = computeRenderSize(c.preset, c.width, c.height);
        EXPECT_EQ(size.width, c.outWidth) << c.preset << " " << c.width << "x" << c.height;
        EXPECT_EQ(size.height, c.outHeight) << c.preset << " " << c.width << "x" << c.height;
    }
}

TEST(PostEffectsMaths, gradeMatrix)
{
    // Neutral parameters give B x A: close to, but not exactly, the identity.
    const glm::mat3 neutral = buildHsvMatrix(0.0f, 1.0f, 1.0f);
    bool exact = true;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(neutral[c][r], c == r ? 1.0f : 0.0f, 0.01f);
            // Turns false if any entry differs from the identity at all. The check below then
            // requires at least one such entry.
            exact = exact && neutral[c][r] == (c == r ? 1.0f : 0.0f);
        }
    EXPECT_FALSE(exact);
    // The shader multiplies the colour from the left: rgb * M.
    struct Case { float angle, saturation, value; glm::vec3 in, out; };
    // The grey levels use the luma weights 0.299, 0.587 and 0.114. For example, pure red goes to
    // 0.299 on every channel.
    const Case kCases[] = {
        {0.0f, 0.0f, 1.0f, {1, 0, 0}, {0.299f, 0.299f, 0.299f}}, // no saturation: grey of its luma
        {0.0f, 0.0f, 1.0f, {0, 0, 1}, {0.114f, 0.114f, 0.114f}},
        {0.0f, 1.0f, 0.5f, {0.8f, 0.4f, 0.2f}, {0.4f, 0.2f, 0.1f}}, // half value: half as bright
        {3.14159265f, 0.0f, 1.0f, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : kCases) {
        // The vector on the left of a glm matrix multiplies it as a row vector, matching the
        // shader.
        const glm::vec3 out = c.in * buildHsvMatrix(c.angle, c.saturation, c.value);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.out[i], 0.01f) << c.angle << " " << c.saturation << " " << c.value << " " << i;
    }
    // A half turn of the hue moves red towards cyan: red falls, green and blue rise.
    const glm::vec3 turned = glm::vec3(0.8f, 0.2f, 0.2f) * buildHsvMatrix(3.14159265f, 1.0f, 1.0f);
    EXPECT_LT(turned.r, turned.g);
    EXPECT_LT(turned.r, turned.b);
}

TEST_F(PostEffects, targetsAreMadeAndSwapped)
{
    XKRenderTarget* first = m_post->getCurrent();
    XKRenderTarget* second = m_post->getOther();
    ASSERT_NE(first, second);
    EXPECT_EQ(first->getWidth(), kSize);
    // Scene targets carry a depth texture rather than a renderbuffer. The blur target has no depth
    // at all.
    EXPECT_NE(first->getDepthTexture(), 0u);
    EXPECT_EQ(first->getDepthRenderbuffer(), 0u);
    EXPECT_EQ(m_post->getBlurTargetV()->getWidth(), kBlurTargetSize);
    EXPECT_EQ(m_post->getBlurTargetV()->getDepthTexture(), 0u);

    // Same size: nothing is re-created.
    const uint32_t color = first->getColorTexture();
    const uint32_t framebuffer = first->getFramebuffer();
    m_post->resize(kSize, kSize);
    EXPECT_EQ(first->getColorTexture(), color);
    EXPECT_EQ(first->getFramebuffer(), framebuffer);
    // A new size re-creates both; the pointers stay on the same records.
    m_post->resize(96, 48);
    EXPECT_EQ(m_post->getCurrent(), first);
    EXPECT_EQ(first->getWidth(), 96);
    EXPECT_EQ(second->getHeight(), 48);
    m_post->resize(kSize, kSize);

    // Each `present` draws into the bound window and exchanges current and other. That is why the
    // window is bound again before the second call.
    TestFramebuffer window(32, 32);
    window.bind();
    m_post->present();
    EXPECT_EQ(m_post->getCurrent(), second);
    window.bind();
    m_post->present();
    EXPECT_EQ(m_post->getCurrent(), first);
    // Here the blended blur leaves the current target where it was, while `swapTargets` returns
    // `first`. After `finishScene` the scene target is `second`.
    m_post->blendBlurred(0.5f);
    EXPECT_EQ(m_post->getCurrent(), first);
    EXPECT_EQ(m_post->swapTargets(), first);
    m_post->finishScene();
    EXPECT_EQ(m_post->getSceneTarget(), second);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PostEffects, neutralGradesKeepTheImage)
{
    struct Case { const char* name; std::function<void(XKPostEffects&)> pass; int tolerance; };
    // Tolerances differ: the neutral grade matrix is only close to the identity, while a zero
    // blend should leave pixels nearly exact.
    const Case kCases[] = {
        {"hsv", [](XKPostEffects& p) { p.applyHsv(0.0f, 1.0f, 1.0f); }, 3},
        {"hue blend", [](XKPostEffects& p) { p.applyHueBlendSwapped(rgba(255, 0, 0), 0.0f, 1.0f, 1.0f); }, 3},
        {"blend 0", [](XKPostEffects& p) { p.blendBlurred(0.0f); }, 1},
    };
    for (const Case& c : kCases) {
        // Each row refills the current target and marks the scene finished before running its
        // pass.
        fillTarget(*m_post->getCurrent(), gradient);
        m_post->finishScene();
        c.pass(*m_post);
        for (const auto& s : kSamples) {
            const uint32_t got = pixelOf(*m_post->getCurrent(), s[0], s[1]);
            EXPECT_TRUE(near(got, gradient(s[0], s[1]), c.tolerance))
                << c.name << " at " << s[0] << "," << s[1] << ": " << hex(got) << " vs " << hex(gradient(s[0], s[1]));
        }
    }
}

TEST_F(PostEffects, gradesChangeColours)
{
    struct Case { const char* name; std::function<void(XKPostEffects&)> pass; uint32_t in, out; int tolerance; };
    // Worked numbers: 255 × 0.299 ≈ 76. Halving the value gives 200, 100, 50 → 100, 50, 25. A
    // value scale of 0.5 turns grey 128 into 64.
    const Case kCases[] = {
        {"desaturate", [](XKPostEffects& p) { p.applyHsv(0.0f, 0.0f, 1.0f); }, rgba(255, 0, 0), rgba(76, 76, 76), 3},
        {"half value", [](XKPostEffects& p) { p.applyHsv(0.0f, 1.0f, 0.5f); }, rgba(200, 100, 50), rgba(100, 50, 25), 3},
        {"hue scale lum", [](XKPostEffects& p) { p.applyHueBlendSwapped(rgba(0, 0, 255), 0.0f, 1.0f, 0.5f); },
         rgba(128, 128, 128), rgba(64, 64, 64), 3},
        {"hue scale sat", [](XKPostEffects& p) { p.applyHueBlendSwapped(rgba(0, 0, 255), 0.0f, 0.0f, 1.0f); },
         rgba(255, 0, 0), rgba(76, 76, 76), 3},
    };
    for (const Case& c : kCases) {
        fillTarget(*m_post->getCurrent(), [&](int32_t, int32_t) { return c.in; });
        m_post->finishScene();
        c.pass(*m_post);
        const uint32_t got = pixelOf(*m_post->getCurrent(), 20, 20);
        EXPECT_TRUE(near(got, c.out, c.tolerance)) << c.name << ": " << hex(got) << " vs " << hex(c.out);
    }
    // A full hue blend towards blue turns a red pixel's hue: blue rises above green.
    fillTarget(*m_post->getCurrent(), [](int32_t, int32_t) { return rgba(200, 40, 40); });
    m_post->applyHueBlendSwapped(rgba(0, 0, 255), 1.0f, 1.0f, 1.0f);
    const uint32_t blended = pixelOf(*m_post->getCurrent(), 10, 10);
    // Compares channel 2 (blue) with channel 0 (red): the red-heavy input must end with more blue
    // than red.
    EXPECT_GT(channel(blended, 2), channel(blended, 0)) << hex(blended);
}

TEST_F(PostEffects, blursKeepAFlatImageFlat)
{
    const uint32_t flat = rgba(90, 160, 30);
    struct Case { const char* name; std::function<void(XKPostEffects&)> pass; };
    const Case kCases[] = {
        {"blur", [](XKPostEffects& p) { p.blur(); }},
        {"blend blurred", [](XKPostEffects& p) { p.blendBlurred(1.0f); }},
        {"blend swapped", [](XKPostEffects& p) { p.blendIntoSwapped(0.7f, 2.0f, 2.0f); }},
        {"depth of field",
         [](XKPostEffects& p) {
             p.drawDepthOfField();
             p.combineDepth(1000.0f, 3100.0f, 2600.0f, 0.3f);
         }},
    };
    for (const Case& c : kCases) {
        fillTarget(*m_post->getCurrent(), [&](int32_t, int32_t) { return flat; });
        // The depth buffer is cleared to one value, so the depth-of-field pass sees a uniform
        // depth across the flat image.
        m_post->bindCurrent();
        glClear(GL_DEPTH_BUFFER_BIT);
        m_post->finishScene();
        c.pass(*m_post);
        for (const auto& s : kSamples) {
            const uint32_t got = pixelOf(*m_post->getCurrent(), s[0], s[1]);
            EXPECT_TRUE(near(got, flat, 2)) << c.name << " at " << s[0] << "," << s[1] << ": " << hex(got);
        }
    }
    // The blur does blur: a sharp edge gets an in-between value next to it.
    fillTarget(*m_post->getCurrent(), [](int32_t x, int32_t) { return x < 32 ? rgba(0, 0, 0) : rgba(255, 255, 255); });
    m_post->blur();
    const int edge = channel(pixelOf(*m_post->getCurrent(), 32, 20), 0);
    EXPECT_GT(edge, 20);
    EXPECT_LT(edge, 235);
}

TEST_F(PostEffects, pureBlurFactorsPerPass)
{
    // The horizontal factor is scaled by window height / width (900 / 1600 here).
    const int32_t savedWidth = g_windowWidth, savedHeight = g_windowHeight;
    g_windowWidth = 1600;
    g_windowHeight = 900;
    XKResourceMgr* manager = XKResourceMgr::instance();
    // The blur programs are acquired so their binders can be inspected. They are released at the
    // end.
    XKShaderProgram* blurH = manager->getShaderProgram("post_pureblurh_tex2d", "post_pureblur_tex2d", nullptr);
    XKShaderProgram* blurV = manager->getShaderProgram("post_pureblurv_tex2d", "post_pureblur_tex2d", nullptr);
    ASSERT_NE(blurH, nullptr);
    ASSERT_NE(blurV, nullptr);
    struct Case { const char* name; std::function<void(XKPostEffects&)> pass; float h1, h2, v1, v2; };
    // Factor 1 equals the pass's amount. The horizontal factor 2 is the vertical one times 900 /
    // 1600 = 0.5625. For example, 0.8 × 0.5625 = 0.45 and 2.0 × 0.5625 = 1.125.
    const Case kCases[] = {
        {"depth of field", [](XKPostEffects& p) { p.drawDepthOfField(); }, 1.0f, 0.45f, 1.0f, 0.8f},
        {"blend blurred", [](XKPostEffects& p) { p.blendBlurred(0.5f); }, 0.5f, 0.225f, 0.5f, 0.4f},
        {"blend swapped", [](XKPostEffects& p) { p.blendIntoSwapped(0.7f, 2.0f, 3.0f); }, 0.7f, 1.125f, 0.7f, 3.0f},
    };
    for (const Case& c : kCases) {
        c.pass(*m_post);
        const auto* h = dynamic_cast<const XKPureBlurBinder*>(blurH->getBinder());
        const auto* v = dynamic_cast<const XKPureBlurBinder*>(blurV->getBinder());
        ASSERT_NE(h, nullptr) << c.name;
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_NEAR(h->getFactor1(), c.h1, 1e-5f) << c.name;
        EXPECT_NEAR(h->getFactor2(), c.h2, 1e-5f) << c.name;
        EXPECT_NEAR(v->getFactor1(), c.v1, 1e-5f) << c.name;
        EXPECT_NEAR(v->getFactor2(), c.v2, 1e-5f) << c.name;
    }
    manager->releaseShaderProgram(blurH);
    manager->releaseShaderProgram(blurV);
    g_windowWidth = savedWidth;
    g_windowHeight = savedHeight;
}

TEST_F(PostEffects, presentScalesToTheWindow)
{
    // Left half red, right half blue; bottom rows (GL row 0) darker.
    fillTarget(*m_post->getCurrent(), [](int32_t x, int32_t y) {
        const uint32_t level = y < 32 ? 128u : 255u;
        return x < 32 ? rgba(level, 0, 0) : rgba(0, 0, level);
    });
    // The window is 128 x 96, so the 64 x 64 image is stretched 2× across and 1.5× down. The green
    // clear would show through wherever `present` failed to write.
    TestFramebuffer window(128, 96);
    window.bind();
    window.clear(rgba(0, 255, 0));
    m_post->present();
    struct Case { int32_t x, y; uint32_t expected; };
    const Case kCases[] = {
        {10, 10, rgba(255, 0, 0)},   // top-left: upper rows of the image
        {118, 10, rgba(0, 0, 255)},
        {10, 86, rgba(128, 0, 0)},   // bottom-left: GL row 0
        {118, 86, rgba(0, 0, 128)},
    };
    for (const Case& c : kCases) {
        const uint32_t got = window.readPixel(c.x, c.y);
        EXPECT_TRUE(near(got, c.expected, 2)) << c.x << "," << c.y << ": " << hex(got);
    }
}

TEST_F(PostEffects, overlayAlphaIsClamped)
{
    const uint32_t overlayColor = rgba(255, 255, 0);
    fillTarget(*m_post->getOther(), [&](int32_t, int32_t) { return overlayColor; });
    struct Case { float alpha; uint32_t expected; };
    // At 0.5, yellow over blue gives about 127 for red and green and 128 for blue.
    const Case kCases[] = {
        {1.2f, rgba(255, 255, 0)}, // above 1: opaque
        {-0.1f, rgba(0, 0, 255)},  // below 0: invisible
        {0.5f, rgba(127, 127, 128)},
    };
    TestFramebuffer window(32, 32);
    for (const Case& c : kCases) {
        window.bind();
        window.clear(rgba(0, 0, 255));
        m_post->blendTargetOverScreen(m_post->getOther()->getColorTexture(), kSize, kSize, c.alpha);
        const uint32_t got = window.readPixel(16, 16);
        EXPECT_TRUE(near(got, c.expected, 2)) << c.alpha << ": " << hex(got);
        // After the overlay, blending must be off again and the vertex colour back to white, so
        // later draws are not tinted or blended.
        EXPECT_FALSE(m_post->getVertexBuffer().isBlendEnabled());
        EXPECT_EQ(m_post->getVertexBuffer().getColor(), 0xFFFFFFFFu);
    }
}

TEST_F(PostEffects, warpMapsCornersAndMirrors)
{
    // The other target is red on its left half and blue on its right.
    fillTarget(*m_post->getOther(), [](int32_t x, int32_t) { return x < 32 ? rgba(255, 0, 0) : rgba(0, 0, 255); });
    struct Case { bool mirror; uint32_t left, right; };
    const Case kCases[] = {{false, rgba(255, 0, 0), rgba(0, 0, 255)}, {true, rgba(0, 0, 255), rgba(255, 0, 0)}};
    TestFramebuffer window(64, 64);
    for (const Case& c : kCases) {
        window.bind();
        window.clear(rgba(0, 255, 0));
        // Corner 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right (clip space).
        m_post->drawWarped({-1, 1}, {1, 1}, {-1, -1}, {1, -1}, c.mirror);
        EXPECT_TRUE(near(window.readPixel(8, 32), c.left, 2)) << c.mirror << " " << hex(window.readPixel(8, 32));
        EXPECT_TRUE(near(window.readPixel(56, 32), c.right, 2)) << c.mirror;
    }
    // A smaller quadrilateral leaves the rest of the window alone.
    window.bind();
    window.clear(rgba(0, 255, 0));
    // Corners at ±0.5 in clip space cover pixels 16 to 48 of the 64-wide window. Pixel (2, 2)
    // stays green, while (20, 32) falls inside the red half.
    m_post->drawWarped({-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}, false);
    EXPECT_TRUE(near(window.readPixel(2, 2), rgba(0, 255, 0), 0));
    EXPECT_TRUE(near(window.readPixel(20, 32), rgba(255, 0, 0), 2));
}

TEST_F(PostEffects, blendPreviousLaysOtherOverCurrent)
{
    fillTarget(*m_post->getCurrent(), [](int32_t, int32_t) { return rgba(0, 0, 0); });
    fillTarget(*m_post->getOther(), [](int32_t, int32_t) { return rgba(200, 200, 200); });
    // Half of 200 over black gives 100 on each channel.
    m_post->blendPrevious(0.5f);
    const uint32_t got = pixelOf(*m_post->getCurrent(), 32, 32);
    EXPECT_TRUE(near(got, rgba(100, 100, 100), 2)) << hex(got);
}

TEST_F(PostEffects, destroyingTheChainDetachesItsBinders)
{
    XKResourceMgr* manager = XKResourceMgr::instance();
    // The program is acquired while the chain is alive to show that it carries a binder.
    XKShaderProgram* hsv = manager->getShaderProgram("post_hsv_tex2d", "post_hsv_tex2d", nullptr);
    ASSERT_NE(hsv, nullptr);
    EXPECT_NE(hsv->getBinder(), nullptr);
    m_post.reset();
    EXPECT_EQ(hsv->getBinder(), nullptr);
    manager->releaseShaderProgram(hsv);
    // A new chain attaches its own binders again.
    m_post = std::make_unique<XKPostEffects>();
    ASSERT_TRUE(m_post->loadShaders(kSize, kSize));
    m_post->prepareTargets();
    fillTarget(*m_post->getCurrent(), gradient);
    m_post->applyHsv(0.0f, 1.0f, 1.0f);
    EXPECT_TRUE(near(pixelOf(*m_post->getCurrent(), 10, 10), gradient(10, 10), 3));
}

} // namespace
