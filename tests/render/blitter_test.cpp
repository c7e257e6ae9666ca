// The blitter against a real GL context with the data set's blitter programs: fills
// with and without blending, full-screen fades, and textures drawn scaled, unscaled
// and faded land on the expected window pixels (origin top-left, y down).
#include "render/blitter.h"

#include "core/paths.h"
#include "core/window_size.h"
#include "render/gl_state.h"
#include "render/resource_mgr.h"
#include "render/shader_program.h"
#include "render/texture.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Packed with red in the low byte and alpha in the high byte, as rgba below builds it, this is
// opaque black. It is both the clear colour and the expected value for any pixel a draw must not
// touch.
constexpr uint32_t kBackground = 0xFF000000u; // opaque black

// The channel order matches the byte order that quadrantPixels writes, red first. For example,
// rgba(10, 20, 30, 40) gives 0x281E140A.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Channel-wise within one step: blending rounds either way. Blending applies to the
// target's alpha too: alpha a over opaque gives a x a / 255 + 255 - a.
bool nearlyEqual(uint32_t actual, uint32_t expected)
{
    // Compares each of the four bytes, red at shift 0 up to alpha at shift 24, with a tolerance of
    // one. Worked example: white at alpha 128 over black gives colour 128 and alpha 128 x 128 /
    // 255 + 127 = 191.25, which is checked as 191.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 1)
            return false;
    }
    return true;
}

std::string hex(uint32_t value)
{
    char text[16];
    // Eight uppercase hex digits plus the terminator fit in the 16-byte buffer. The result only
    // feeds failure messages.
    std::snprintf(text, sizeof(text), "%08X", value);
    return text;
}

// 256 x 128 with four flat quadrants: top-left red, top-right green, bottom-left
// blue, bottom-right white.
const uint32_t kQuadrants[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
// Each pixel is four bytes, written as colour >> (8 x c), so red comes first. The quadrant index
// adds 2 for the lower half and 1 for the right half. For example, (200, 100) in 256 x 128 gives 2
// + 1 = 3, which is white.
std::vector<uint8_t> quadrantPixels(int32_t width, int32_t height)
{
    // The size is computed in size_t so that width x height x 4 cannot overflow int.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t colour = kQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            for (int c = 0; c < 4; ++c)
                pixels[(static_cast<size_t>(y) * width + x) * 4 + c] = static_cast<uint8_t>(colour >> (8 * c));
        }
    }
    return pixels;
}

class Blitter : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ensureGLTestContext()) << glTestContextError();
        resetGLTestState();
        const std::string folder = getDataRoot() + "/" + getShaderFolder();
        // The same file name is given for both program arguments. A failed load stops the test
        // before any draw.
        ASSERT_TRUE(m_texProgram.load(folder + kBlitterTextureProgram, folder + kBlitterTextureProgram));
        ASSERT_TRUE(m_colorProgram.load(folder + kBlitterColorProgram, folder + kBlitterColorProgram));
        const std::vector<uint8_t> pixels = quadrantPixels(256, 128);
        // The fixture takes one hold with retain, and TearDown drops it with
        // releaseTextureReference. The blitter must be gone before that, as TearDown orders.
        m_texture = new XKTexture(createTexture(pixels.data(), 256, 128), 256, 128, std::string());
        m_texture->retain();
    }
    void TearDown() override
    {
        m_blitter.reset(); // gives up its hold on the texture first
        releaseTextureReference(m_texture);
        resetGLTestState();
    }

    // A blitter set up for a window of the target's size.
    XKBlitter& blitterFor(const TestFramebuffer& target)
    {
        // The target is bound before the blitter is built, so the blitter's projection is made for
        // the target's size. projectionMapsWindowPixelsTopDown checks the 200 x 100 matrix that
        // results.
        target.bind();
        m_blitter = std::make_unique<XKBlitter>();
        // The fixture's own programs are used here. Taking them from the resource manager is
        // covered by loadShadersTakesTheProgramsFromTheResourceManager.
        m_blitter->setPrograms(&m_texProgram, &m_colorProgram);
        return *m_blitter;
    }

    XKShaderProgram m_texProgram;
    XKShaderProgram m_colorProgram;
    XKTexture* m_texture = nullptr;
    std::unique_ptr<XKBlitter> m_blitter;
};

// A window pixel, with the origin at top-left and y down, and the packed colour expected there.
struct Probe {
    int32_t x, y;
    uint32_t expected;
};

} // namespace

TEST_F(Blitter, drawsLandOnTheExpectedPixels)
{
    const uint32_t teal = rgba(10, 20, 30, 40);
    struct Case {
        const char* name;
        int32_t width, height;
        std::function<void(XKBlitter&, XKTexture*)> draw;
        std::vector<Probe> probes;
    };
    // Worked expectations for the cases below. Fade: alpha 200 x 0.5 = 100, so red 100 and alpha
    // 100 x 100 / 255 + 155 ≈ 194. Scale 2: 10 + 512 = 522 and 20 + 256 = 276, so 521 and 275 are
    // the last covered column and row. Tint: green times magenta is (0, 0, 0, 255), which equals
    // kBackground. Half fade: red 127 and alpha about 191.
    const std::vector<Case> cases = {
        {"fill without blending overwrites, alpha included", 64, 48,
         [&](XKBlitter& b, XKTexture*) { b.fillRect(4, 4, 20, 12, false, teal); },
         {{4, 4, teal}, {19, 11, teal}, {3, 4, kBackground}, {20, 4, kBackground}, {4, 12, kBackground}}},
        {"fill with blending", 64, 48,
         [&](XKBlitter& b, XKTexture*) { b.fillRect(0, 0, 10, 10, true, rgba(255, 255, 255, 128)); },
         {{5, 5, rgba(128, 128, 128, 191)}, {12, 5, kBackground}}},
        {"screen fade, alpha 200 x 0.5 = 100", 64, 48,
         [&](XKBlitter& b, XKTexture*) { b.fillScreen(rgba(255, 0, 0, 200), 0.5f); },
         {{0, 0, rgba(100, 0, 0, 194)}, {63, 47, rgba(100, 0, 0, 194)}}},
        {"screen fade, factor 1 keeps alpha 200", 64, 48,
         [&](XKBlitter& b, XKTexture*) { b.fillScreen(rgba(255, 0, 0, 200), 1.0f); },
         {{0, 47, rgba(200, 0, 0, 212)}, {63, 0, rgba(200, 0, 0, 212)}}},
        {"texture 256 x 128 at (10, 20), scale 2, covers (10, 20)-(522, 276)", 540, 290,
         [&](XKBlitter& b, XKTexture* t) { b.drawTexture(10, 20, t, 0xFFFFFFFFu, 2.0f); },
         {{10, 20, kQuadrants[0]},
          {521, 20, kQuadrants[1]},
          {10, 275, kQuadrants[2]},
          {521, 275, kQuadrants[3]},
          {9, 100, kBackground},
          {522, 100, kBackground},
          {100, 19, kBackground},
          {100, 276, kBackground}}},
        {"texture unscaled at the origin", 300, 150,
         [&](XKBlitter& b, XKTexture* t) { b.drawTextureUnscaled(0, 0, t, 0xFFFFFFFFu); },
         {{0, 0, kQuadrants[0]}, {255, 127, kQuadrants[3]}, {256, 10, kBackground}, {10, 128, kBackground}}},
        {"texture tinted", 300, 150,
         [&](XKBlitter& b, XKTexture* t) { b.drawTexture(0, 0, t, rgba(255, 0, 255, 255), 1.0f); },
         {{200, 100, rgba(255, 0, 255, 255)}, {200, 10, kBackground}}},
        {"texture faded to half", 300, 150,
         [&](XKBlitter& b, XKTexture* t) { b.drawTextureFaded(0, 0, t, 0.5f); },
         {{10, 10, rgba(127, 0, 0, 191)}, {200, 100, rgba(127, 127, 127, 191)}}},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh target and a fresh blitter, so every projection matches its own
        // case's size.
        TestFramebuffer target(c.width, c.height);
        ASSERT_TRUE(target.isComplete()) << c.name;
        XKBlitter& blitter = blitterFor(target);
        target.clear(kBackground);
        c.draw(blitter, m_texture);
        for (const Probe& p : c.probes) {
            const uint32_t actual = target.readPixel(p.x, p.y);
            EXPECT_TRUE(nearlyEqual(actual, p.expected))
                << c.name << " at (" << p.x << ", " << p.y << "): " << hex(actual) << " expected " << hex(p.expected);
        }
        // Checked per case, so a GL error raised by any draw call is tied to the case that caused
        // it.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
    }
}

TEST_F(Blitter, aResizedWindowIsFilledExactly)
{
    TestFramebuffer small(64, 48);
    XKBlitter& blitter = blitterFor(small);
    // The blitter was made for 64 x 48. Without updateProjection it would still map that size, and
    // the 1280 x 720 fill would not cover the window exactly.
    TestFramebuffer window(1280, 720); // binding sets the window size to 1280 x 720
    blitter.updateProjection();
    window.clear(kBackground);
    const uint32_t colour = rgba(1, 2, 3, 255);
    blitter.fillRect(0, 0, 1280, 720, false, colour);
    // The four corners and the centre are compared exactly. The fill is opaque and unblended, so
    // no rounding applies.
    for (const Probe& p : std::vector<Probe>{{0, 0, colour}, {1279, 0, colour}, {0, 719, colour}, {1279, 719, colour},
                                             {640, 360, colour}}) {
        EXPECT_EQ(window.readPixel(p.x, p.y), p.expected) << p.x << ", " << p.y;
    }
}

TEST_F(Blitter, projectionMapsWindowPixelsTopDown)
{
    TestFramebuffer target(200, 100);
    const XKBlitter& blitter = blitterFor(target);
    // The matrix is column-major. Its terms are x scale 2 / 200, y scale -2 / 100 (which flips y)
    // and translation (-1, 1). Traced: pixel (0, 0) maps to (-1, 1), the top-left corner, and
    // (200, 100) maps to (1, -1).
    const float expected[16] = {2.0f / 200, 0, 0, 0, 0, -2.0f / 100, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    // Both vertex buffers must carry the same matrix and the same capacity.
    for (const XKBlitVertexBuffer* buffer : {&blitter.getTexturedBuffer(), &blitter.getColorBuffer()}) {
        ASSERT_TRUE(buffer->isMatrixSet());
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(buffer->getMatrix()[i], expected[i]) << i;
        EXPECT_EQ(buffer->getCapacity(), kBlitterBufferVertices);
    }
}

TEST_F(Blitter, loadShadersTakesTheProgramsFromTheResourceManager)
{
    const XKServiceScope<XKResourceMgr> manager;
    TestFramebuffer target(32, 32);
    XKBlitter blitter;
    ASSERT_TRUE(blitter.loadShaders());
    // Pointer equality shows that the blitter holds the very program objects the manager returns
    // for these names.
    EXPECT_EQ(blitter.getTexProgram(), manager->getShaderProgram(kBlitterTextureProgram, kBlitterTextureProgram, nullptr));
    EXPECT_EQ(blitter.getColorProgram(), manager->getShaderProgram(kBlitterColorProgram, kBlitterColorProgram, nullptr));
    // Here the blitter was built while the 32 x 32 target was in place. A 16 x 16 fill from the
    // origin therefore covers (8, 8) but not (24, 24).
    target.clear(kBackground);
    blitter.fillRect(0, 0, 16, 16, false, rgba(9, 8, 7, 255));
    EXPECT_EQ(target.readPixel(8, 8), rgba(9, 8, 7, 255));
    EXPECT_EQ(target.readPixel(24, 24), kBackground);
}
