// Images: trimming keeps the source geometry, alpha bleeding, blits and glyph stamps
// write only where they may, and the draws put the right corners and atlas texels
// into the sprite batch (upright, mirrored, along a path, bent). Also the small 2D
// helpers that come with the image code.
#include "render/image.h"

#include "core/geometry_2d.h"
#include "core/random.h"
#include "render/c_string.h"
#include "render/sprite_batch.h"

#include "support/draw_batch.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

uint32_t pixel(const XKImage& image, int x, int y)
{
    uint32_t value;
    std::memcpy(&value, image.pixelAt(x, y), 4);
    return value;
}

void setPixel(XKImage& image, int x, int y, uint32_t value)
{
    std::memcpy(image.pixelAt(x, y), &value, 4);
}

// The batch that image draws fill, for the length of a test.
struct GlobalBatch {
    DrawBatch drawBatch{256};
    XKSpriteBatch& batch = drawBatch.batch;
    const XKSpriteQuad& quad(size_t i) const { return *batch.getDrawList().at(i); }
    size_t count() const { return batch.getDrawList().size(); }
};

void expectCorner(const XKSpriteQuad& quad, int corner, float x, float y, const char* what)
{
    EXPECT_NEAR(quad.corners[corner].x, x, 1e-4f) << what << " corner " << corner;
    EXPECT_NEAR(quad.corners[corner].y, y, 1e-4f) << what << " corner " << corner;
}

} // namespace

TEST(Image, trimKeepsTheSourceGeometry)
{
    struct Case {
        const char* name;
        int width, height;
        std::vector<std::pair<int, int>> opaque;
        int trimX, trimY, trimmedWidth, trimmedHeight;
        uint32_t transparent = 0; // every other pixel: alpha 0, perhaps with a colour
    };
    const Case cases[] = {
        {"one_pixel", 40, 30, {{10, 20}}, 10, 20, 1, 1},
        {"box", 16, 16, {{3, 4}, {9, 6}, {5, 12}}, 3, 4, 7, 9},
        {"nothing_visible", 8, 8, {}, 0, 0, 1, 1},
        {"already_tight", 4, 3, {{0, 0}, {3, 2}}, 0, 0, 4, 3},
        {"one_row_holds_both_sides", 12, 5, {{6, 3}, {2, 1}, {10, 1}}, 2, 1, 9, 3},
        {"colour_without_alpha", 37, 4, {{17, 1}, {29, 2}}, 17, 1, 13, 2, 0x00FFFFFFu},
        {"row_ends", 21, 3, {{0, 1}, {20, 1}}, 0, 1, 21, 1, 0x00FFFFFFu},
    };
    for (const Case& c : cases) {
        XKImage image(c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                setPixel(image, x, y, c.transparent);
        }
        for (const auto& [x, y] : c.opaque)
            setPixel(image, x, y, 0xFF102030u);
        image.setAnchor(5.0f, 6.0f);
        image.trimTransparentBorder();
        EXPECT_EQ(image.m_trimX, c.trimX) << c.name;
        EXPECT_EQ(image.m_trimY, c.trimY) << c.name;
        EXPECT_EQ(image.m_width, c.trimmedWidth) << c.name;
        EXPECT_EQ(image.m_height, c.trimmedHeight) << c.name;
        EXPECT_EQ(image.m_sourceWidth, c.width) << c.name;
        EXPECT_EQ(image.m_sourceHeight, c.height) << c.name;
        EXPECT_FLOAT_EQ(image.m_offsetX, static_cast<float>(c.trimX) - 5.0f) << c.name;
        if (!c.opaque.empty()) {
            EXPECT_EQ(pixel(image, c.opaque[0].first - c.trimX, c.opaque[0].second - c.trimY), 0xFF102030u)
                << c.name;
        }
    }
}

TEST(Image, bleedColoursTransparentPixelsFromTheirVisibleNeighbours)
{
    XKImage image(5, 1);
    image.clearPixels();
    setPixel(image, 0, 0, 0xFF0000FFu); // red
    setPixel(image, 1, 0, 0x12345678u & 0x00FFFFFFu); // transparent with a stray colour
    setPixel(image, 2, 0, 0xFFFF0000u); // blue
    setPixel(image, 4, 0, 0x00ABCDEFu); // transparent, far from any visible pixel
    image.bleedAlphaAll();
    EXPECT_EQ(pixel(image, 1, 0), 0x007F007Fu); // (127, 0, 127), alpha 0
    EXPECT_EQ(pixel(image, 3, 0), 0x00FF0000u); // blue's colour
    EXPECT_EQ(pixel(image, 4, 0), 0u);          // all zeros

    // A region limits both what is written and which neighbours count.
    XKImage region(3, 1);
    region.clearPixels();
    setPixel(region, 2, 0, 0xFF00FF00u);
    setPixel(region, 1, 0, 0x00000001u);
    region.bleedAlpha(2, 5); // clamped to 2 x 1: pixel 2 is outside
    EXPECT_EQ(pixel(region, 1, 0), 0u);
}

TEST(Image, blitCopiesOnlyWhenTheSourceFits)
{
    XKImage target(4, 4);
    target.clearPixels();
    XKImage source(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            setPixel(source, x, y, 0x00000001u + static_cast<uint32_t>(y * 2 + x)); // alpha 0 is copied too
    target.blit(source, 2, 2);
    EXPECT_EQ(pixel(target, 3, 3), 4u);
    EXPECT_EQ(pixel(target, 2, 2), 1u);
    XKImage untouched(4, 4);
    untouched.clearPixels();
    untouched.blit(source, 3, 0);
    untouched.blit(source, 0, 3);
    untouched.blit(source, -1, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(untouched, x, y), 0u);
}

TEST(Image, glyphStampsWriteInsideTheBufferOnly)
{
    const uint8_t coverage[] = {0, 255, 128, 64};
    XKImage image(2, 2);
    image.clearPixels();
    image.stampGlyph(coverage, 0, 0, 2, 2, 0xFF0A141Eu);
    EXPECT_EQ(pixel(image, 0, 0), 0u); // coverage 0 writes nothing
    EXPECT_EQ(pixel(image, 1, 0), 0xFF0A141Eu);
    EXPECT_EQ(pixel(image, 0, 1), 0x800A141Eu);
    EXPECT_EQ(pixel(image, 1, 1), 0x400A141Eu);
    const uint8_t full[] = {9, 9, 9, 9};
    XKImage clipped(2, 2);
    clipped.clearPixels();
    clipped.stampGlyph(full, 1, 1, 2, 2, 0xFF0A141Eu); // three of four fall outside
    EXPECT_EQ(pixel(clipped, 1, 1), 0x090A141Eu);
    EXPECT_EQ(pixel(clipped, 0, 0) | pixel(clipped, 1, 0) | pixel(clipped, 0, 1), 0u);
    // Blended: over a differently coloured pixel the colours mix, alpha the larger.
    XKImage blended(1, 1);
    setPixel(blended, 0, 0, 0xC80000FFu); // red, alpha 200
    const uint8_t half[] = {128};
    blended.stampGlyphBlended(half, 0, 0, 1, 1, 0xFF00FF00u); // green
    const uint8_t* bytes = blended.pixelAt(0, 0);
    EXPECT_EQ(bytes[0], 127); // 255 x 127 / 255 + 0.5
    EXPECT_EQ(bytes[1], 128); // 255 x 128 / 255 + 0.5
    EXPECT_EQ(bytes[3], 200);
}

TEST(Image, uprightAndMirroredDrawsHangThePictureAroundItsAnchor)
{
    GlobalBatch global;
    XKImage image(8, 4);
    image.m_sourceWidth = 8;
    image.m_sourceHeight = 4;
    image.setAnchor(4.0f, 2.0f); // source centre
    image.m_texRect = XKTexRect{10, 20, 18, 24};
    image.m_bufferIndex = 3;
    image.draw(glm::vec2(100, 50), 0.0f, 1.0f, 7.0f, 0xFF112233u);
    ASSERT_EQ(global.count(), 1u);
    const XKSpriteQuad& upright = global.quad(0);
    expectCorner(upright, 0, 96, 48, "upright");
    expectCorner(upright, 1, 104, 48, "upright");
    expectCorner(upright, 2, 96, 52, "upright");
    expectCorner(upright, 3, 104, 52, "upright");
    EXPECT_EQ(upright.depth, 7.0f);
    EXPECT_EQ(upright.bufferIndex, 3);
    EXPECT_EQ(upright.color, 0xFF112233u);
    EXPECT_EQ(upright.texRect.uMin, 10);

    // Off-centre anchor, scaled and mirrored: the picture moves to the other side.
    image.setAnchor(2.0f, 0.0f);
    image.draw(glm::vec2(0, 0), 0.0f, 2.0f, 0.0f, kColorWhite.packed());
    image.drawMirrored(glm::vec2(0, 0), 0.0f, 2.0f, 0.0f, kColorWhite.packed());
    const XKSpriteQuad& scaled = global.quad(1);
    expectCorner(scaled, 0, -4, -8, "scaled");
    expectCorner(scaled, 3, 12, 0, "scaled");
    const XKSpriteQuad& mirrored = global.quad(2);
    expectCorner(mirrored, 0, -12, -8, "mirrored");
    expectCorner(mirrored, 3, 4, 0, "mirrored");
    EXPECT_EQ(mirrored.texRect.uMin, 18);
    EXPECT_EQ(mirrored.texRect.uMax, 10);

    // A quarter turn: corner 1 (right, low) of a centred picture goes to (low, right).
    image.setAnchor(4.0f, 2.0f);
    image.drawWhite(glm::vec2(0, 0), static_cast<float>(M_PI / 2), 1.0f, 0.0f);
    expectCorner(global.quad(3), 1, 2, 4, "turned");
    EXPECT_EQ(global.quad(3).color, kColorWhite.packed());

    // Not uploaded yet: a zero-size quad, no error.
    XKImage fresh(4, 4);
    fresh.draw(glm::vec2(5, 5), 0.0f, 1.0f, 0.0f, kColorWhite.packed());
    const XKSpriteQuad& empty = global.quad(4);
    EXPECT_EQ(empty.corners[0], empty.corners[3]);
}

TEST(Image, drawsDropQuadsWhenThePoolIsFull)
{
    XKImage image(2, 2);
    {
        DrawBatch drawBatch(2);
        for (int i = 0; i < 5; ++i)
            image.draw(glm::vec2(0, 0), 0.0f, 1.0f, 0.0f, kColorWhite.packed());
        EXPECT_EQ(drawBatch.batch.getUsed(), 2);
    }
    image.draw(glm::vec2(0, 0), 0.0f, 1.0f, 0.0f, kColorWhite.packed()); // no batch: nothing, no crash
}

TEST(Image, drawAlongPathSpreadsTheColumnsOverTheSegments)
{
    GlobalBatch global;
    XKImage image(14, 4);
    image.m_sourceWidth = 14;
    image.m_sourceHeight = 4;
    image.m_texRect = XKTexRect{100, 0, 114, 4};

    // Two points: one quad over the whole width; the strip spans 2 either side.
    const XKPathPoint two[] = {{0, 0, 0, 1}, {10, 0, 0, 1}};
    image.drawAlongPath(two, 2, 1.0f, 0.0f, kColorWhite.packed());
    ASSERT_EQ(global.count(), 1u);
    const XKSpriteQuad& whole = global.quad(0);
    EXPECT_EQ(whole.texRect.uMin, 114); // end column
    EXPECT_EQ(whole.texRect.uMax, 100); // start column
    expectCorner(whole, 1, 0, -2, "inner start");
    expectCorner(whole, 2, 10, 2, "outer end");

    // Eight points on a straight line of length 7 x step: seven contiguous quads.
    global.batch.clear();
    std::vector<XKPathPoint> line;
    for (int i = 0; i < 8; ++i)
        line.push_back({2.0f * i, 0, 0, 1});
    image.drawAlongPath(line.data(), 8, 1.0f, 0.0f, kColorWhite.packed());
    ASSERT_EQ(global.count(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(global.quad(i).texRect.uMax, 100 + 2 * static_cast<int>(i)) << i;
        EXPECT_EQ(global.quad(i).texRect.uMin, 102 + 2 * static_cast<int>(i)) << i;
        if (i > 0) {
            EXPECT_EQ(global.quad(i).corners[1], global.quad(i - 1).corners[0]) << i; // contiguous
        }
    }

    // Fewer than two points: nothing.
    global.batch.clear();
    image.drawAlongPath(line.data(), 1, 1.0f, 0.0f, kColorWhite.packed());
    EXPECT_EQ(global.count(), 0u);
}

TEST(Image, drawBentLaysTheRowsAlongTheCurve)
{
    GlobalBatch global;
    XKImage image(4, 8);
    image.m_sourceWidth = 4;
    image.m_sourceHeight = 8;
    image.m_texRect = XKTexRect{0, 0, 4, 8};
    // Directions point away from the curve: the start one up, the end one back up
    // into the curve. A straight "curve" downwards from (0, 0) to (0, -8), control in the middle,
    // rows 0..8 over it in 4 pieces: 4 quads, no lead-in, no tail.
    image.drawBent(glm::vec2(0, 0), glm::vec2(0, 1), glm::vec2(0, -8), glm::vec2(0, 1), glm::vec2(0, -4), 0.0f,
                   8.0f, 5, 1.0f, 0.0f, kColorWhite.packed());
    ASSERT_EQ(global.count(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(global.quad(i).texRect.vMax, 2 * static_cast<int>(i)) << i;     // previous row
        EXPECT_EQ(global.quad(i).texRect.vMin, 2 * static_cast<int>(i) + 2) << i; // this row
        EXPECT_NEAR(global.quad(i).corners[2].y, -2.0f * (i + 1), 1e-4f) << i;
    }
    // The picture's middle column follows the path: its left column (corner 1) at
    // x -2, its right column (corner 0) at +2, as the upright picture would hang.
    EXPECT_NEAR(global.quad(0).corners[1].x, -2.0f, 1e-4f);
    EXPECT_NEAR(global.quad(0).corners[0].x, 2.0f, 1e-4f);

    // Bend starting at row 2: a lead-in of rows 0..2, then the curve, then a tail.
    global.batch.clear();
    image.drawBent(glm::vec2(0, 0), glm::vec2(0, 1), glm::vec2(0, -4), glm::vec2(0, 1), glm::vec2(0, -2), 2.0f,
                   6.0f, 3, 1.0f, 0.0f, kColorWhite.packed());
    ASSERT_EQ(global.count(), 4u); // lead-in, 2 curve pieces, tail
    EXPECT_EQ(global.quad(0).texRect.vMin, 2); // lead-in near row
    EXPECT_NEAR(global.quad(0).corners[0].y, 2.0f, 1e-4f); // far end 2 rows up
    EXPECT_EQ(global.quad(3).texRect.vMax, 6); // tail from row 6
    EXPECT_EQ(global.quad(3).texRect.vMin, 8);
    EXPECT_NEAR(global.quad(3).corners[2].y, -6.0f, 1e-4f); // 2 rows past the end point
}

TEST(Image, stretchedDrawsReachTheLastColumnAndRowForAnyPieceCount)
{
    // Sizes and piece counts whose per-piece share is not exact in float: the last
    // piece must still end on the picture's far edge (and draw no sliver beyond it),
    // also for a picture at the atlas origin, where no offset rounds the error away.
    struct Case {
        int size;
        int count;
    };
    const Case cases[] = {{13, 12}, {7, 24}, {26, 12}, {29, 28}, {14, 8}};
    for (const Case& c : cases) {
        GlobalBatch global;
        XKImage wide(c.size, 4);
        wide.m_texRect = XKTexRect{0, 0, static_cast<int16_t>(c.size), 4};
        std::vector<XKPathPoint> line;
        for (int i = 0; i < c.count; ++i)
            line.push_back({static_cast<float>(i), 0, 0, 1});
        wide.drawAlongPath(line.data(), c.count, 1.0f, 0.0f, kColorWhite.packed());
        ASSERT_EQ(global.count(), static_cast<size_t>(c.count - 1)) << c.size << " along " << c.count;
        EXPECT_EQ(global.quad(0).texRect.uMax, 0) << c.size << " along " << c.count;                // start column
        EXPECT_EQ(global.quad(global.count() - 1).texRect.uMin, c.size) << c.size << " along " << c.count; // end column

        global.batch.clear();
        XKImage tall(4, c.size);
        tall.m_texRect = XKTexRect{0, 0, 4, static_cast<int16_t>(c.size)};
        const float length = static_cast<float>(c.size);
        tall.drawBent(glm::vec2(0, 0), glm::vec2(0, 1), glm::vec2(0, -length), glm::vec2(0, 1),
                      glm::vec2(0, -length / 2), 0.0f, length, c.count, 1.0f, 0.0f, kColorWhite.packed());
        ASSERT_EQ(global.count(), static_cast<size_t>(c.count - 1)) << c.size << " bent " << c.count; // no tail
        EXPECT_EQ(global.quad(global.count() - 1).texRect.vMin, c.size) << c.size << " bent " << c.count; // last row
    }
}

TEST(Geometry2d, helpersBehaveAsDocumented)
{
    EXPECT_EQ(vec2Normalize(glm::vec2(3, 4)), glm::vec2(0.6f, 0.8f));
    EXPECT_EQ(vec2Normalize(glm::vec2(1e-9f, 0)), glm::vec2(1e-9f, 0));
    EXPECT_FLOAT_EQ(quadMaxCornerDistance(-3, 1, -4, 2), 5.0f);

    glm::vec2 corners[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    rotateQuad(corners, static_cast<float>(M_PI / 2));
    EXPECT_NEAR(corners[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(corners[1].x, -1.0f, 1e-6f);

    struct RayCase {
        glm::vec2 origin, rayPoint, a, b;
        bool hit;
        glm::vec2 at;
    };
    const RayCase rays[] = {
        {{0, 0}, {1, 0}, {2, -1}, {2, 1}, true, {2, 0}},
        {{1, 1}, {2, 2}, {0, 4}, {4, 0}, true, {2, 2}},
        {{0, 0}, {1, 0}, {0, 1}, {5, 1}, false, {}},   // parallel
        {{0, 0}, {0, 0}, {0, 1}, {5, 2}, false, {}},   // no ray
        {{0, 0}, {1, 0}, {3, 3}, {3, 3}, false, {}},   // no segment
        {{0, 0}, {1, 0}, {-3, -1}, {-3, 1}, true, {-3, 0}}, // behind: lines meet, caller checks
    };
    for (const RayCase& r : rays) {
        glm::vec2 origin = r.origin, rayPoint = r.rayPoint, a = r.a, b = r.b, out(99, 99);
        EXPECT_EQ(intersectRaySegment(origin, rayPoint, a, b, out), r.hit);
        if (r.hit) {
            EXPECT_NEAR(out.x, r.at.x, 1e-5f);
            EXPECT_NEAR(out.y, r.at.y, 1e-5f);
        }
    }

    const float scale2[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    float out[9];
    mat3Multiply(scale2, m, out);
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[8], 18.0f);
    // Column-major: element (row 0, column 1) of m x scale2 is m[3] x 2.
    mat3Multiply(m, scale2, out);
    EXPECT_EQ(out[3], 8.0f);
}

TEST(Geometry2d, randomPointsFallInsideTheDiscAndFollowTheSeed)
{
    seedRandom(1234);
    std::vector<glm::vec2> first;
    for (int i = 0; i < 200; ++i) {
        const glm::vec2 p = randomPointInCircle(3.0f);
        EXPECT_LE(vec2Length(p), 3.0f + 1e-5f);
        first.push_back(p);
    }
    seedRandom(1234);
    for (const glm::vec2& expected : first)
        EXPECT_EQ(randomPointInCircle(3.0f), expected);
}

TEST(CString, assignReplacesOnlyWhenTheTextChanges)
{
    char* member = nullptr;
    EXPECT_FALSE(XKCString::assign(member, ""));
    EXPECT_EQ(member, nullptr);
    EXPECT_TRUE(XKCString::assign(member, "deer"));
    ASSERT_NE(member, nullptr);
    EXPECT_STREQ(member, "deer");
    const char* before = member;
    EXPECT_FALSE(XKCString::assign(member, "deer"));
    EXPECT_EQ(member, before);
    EXPECT_TRUE(XKCString::assign(member, ""));
    EXPECT_EQ(member, nullptr);
    EXPECT_TRUE(XKCString::assign(member, "wolf"));
    delete[] member;
}
