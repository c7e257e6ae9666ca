// Atlas packing: the documented placement of two images, every image placed without
// overlap and with its padding pixel, growth by doubling in the documented order,
// refusal at the size limit instead of endless growth, and the painted atlas with its
// bleed. The layer's CPU side (pack without upload) is checked here too.
#include "render/atlas_packer.h"

#include "render/image.h"
#include "render/image_layer.h"
#include "render/sprite_batch.h"
#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

struct OwnedImages {
    std::vector<std::unique_ptr<XKImage>> images;
    XKImage* add(int32_t w, int32_t h, uint32_t color = 0xFF0000FFu, const std::string& name = "img")
    {
        auto image = std::make_unique<XKImage>(w, h);
        for (int32_t i = 0; i < w * h; ++i)
            std::memcpy(image->m_pixels + i * 4, &color, 4);
        image->m_name = name;
        images.push_back(std::move(image));
        return images.back().get();
    }
    std::vector<XKAtlasPlacement> placements() const
    {
        std::vector<XKAtlasPlacement> result;
        for (const auto& image : images)
            result.push_back({image.get(), static_cast<uint32_t>(image->m_width * image->m_height)});
        return result;
    }
};

bool overlapsWithPadding(const XKAtlasPlacement& a, const XKAtlasPlacement& b)
{
    // Rectangles grown by their padding pixel must not share a pixel.
    return a.x0 < b.x1 + kAtlasPadding && b.x0 < a.x1 + kAtlasPadding && a.y0 < b.y1 + kAtlasPadding &&
           b.y0 < a.y1 + kAtlasPadding;
}

} // namespace

TEST(AtlasPacker, startSideIsThePowerOfTwoAtLeastTheRootOfTheArea)
{
    struct Case {
        uint64_t area;
        int32_t side;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {500, 32}, {1024, 32}, {1025, 32}, {1089, 64}};
    for (const Case& c : cases)
        EXPECT_EQ(atlasStartSide(c.area), c.side) << c.area;
}

TEST(AtlasPacker, twoImagesGoWhereTheTreeSplitsPutThem)
{
    OwnedImages owned;
    owned.add(10, 10);
    owned.add(20, 20);
    auto placements = owned.placements();
    XKAtlasTree tree;
    const XKAtlasSize size = packAtlas(placements, tree, 4096, "test");
    EXPECT_EQ(size.width, 32);
    EXPECT_EQ(size.height, 32);
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[0].image->m_width, 20); // largest first
    EXPECT_EQ(std::vector<int>({placements[0].x0, placements[0].y0, placements[0].x1, placements[0].y1}),
              std::vector<int>({0, 0, 20, 20}));
    EXPECT_EQ(std::vector<int>({placements[1].x0, placements[1].y0, placements[1].x1, placements[1].y1}),
              std::vector<int>({21, 0, 31, 10}));
}

TEST(AtlasPacker, manyImagesArePlacedInsideWithoutOverlap)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> side(1, 70);
    OwnedImages owned;
    for (int i = 0; i < 300; ++i)
        owned.add(side(random), side(random));
    auto placements = owned.placements();
    XKAtlasTree tree;
    const XKAtlasSize size = packAtlas(placements, tree, 4096, "test");
    for (size_t i = 0; i < placements.size(); ++i) {
        const XKAtlasPlacement& p = placements[i];
        ASSERT_TRUE(p.placed) << i;
        EXPECT_EQ(p.x1 - p.x0, p.image->m_width) << i;
        EXPECT_EQ(p.y1 - p.y0, p.image->m_height) << i;
        EXPECT_GE(p.x0, 0);
        EXPECT_GE(p.y0, 0);
        EXPECT_LE(p.x1 + kAtlasPadding, size.width) << i;
        EXPECT_LE(p.y1 + kAtlasPadding, size.height) << i;
        for (size_t j = i + 1; j < placements.size(); ++j)
            EXPECT_FALSE(overlapsWithPadding(p, placements[j])) << i << " and " << j;
    }
}

TEST(AtlasPacker, growthDoublesOneSideAtATimeWidthFirstFromASquare)
{
    // n images of 31 x 31 (32 x 32 with padding): the start size follows the area;
    // once it is too small the width doubles first from a square start.
    struct Case {
        int count;
        int width, height;
    };
    const Case cases[] = {
        {1, 32, 32},   // area 961: side 32
        {2, 64, 32},   // 1922: side 64, and 32 x 64 is above the area: height 32
        {4, 64, 64},   // 3844: side 64, 32 x 64 is below the area
        {5, 128, 64},  // 4805: side 128, 64 x 128 is above the area
        {9, 128, 128}, // 8649: side 128, 64 x 128 is below the area
        {17, 256, 128}, // 16337: 128 x 128 holds 16; square, so the width doubles
        {33, 256, 256}, // 256 x 128 holds 32; then the height
    };
    for (const Case& c : cases) {
        OwnedImages owned;
        for (int i = 0; i < c.count; ++i)
            owned.add(31, 31);
        auto placements = owned.placements();
        XKAtlasTree tree;
        const XKAtlasSize size = packAtlas(placements, tree, 4096, "test");
        for (const XKAtlasPlacement& p : placements)
            EXPECT_TRUE(p.placed) << c.count;
        EXPECT_EQ(size.width, c.width) << c.count;
        EXPECT_EQ(size.height, c.height) << c.count;
    }
    // From a wide start the height doubles first: two 40 x 20 (area 1600) start at
    // 64 x 32, where the second 41 x 21 finds no room.
    OwnedImages wide;
    wide.add(40, 20);
    wide.add(40, 20);
    auto placements = wide.placements();
    XKAtlasTree tree;
    const XKAtlasSize size = packAtlas(placements, tree, 4096, "test");
    EXPECT_EQ(size.width, 64);
    EXPECT_EQ(size.height, 64);
}

TEST(AtlasPacker, growthStopsAtTheLimitAndRefusesWhatCannotFit)
{
    OwnedImages owned;
    owned.add(200, 10, 0xFF0000FFu, "too_wide"); // 201 wide with padding: never fits 128
    owned.add(60, 60, 0xFF0000FFu, "a");
    owned.add(60, 60, 0xFF0000FFu, "b");
    owned.add(60, 60, 0xFF0000FFu, "c");
    owned.add(60, 60, 0xFF0000FFu, "d");
    owned.add(60, 60, 0xFF0000FFu, "e"); // four fit 128 x 128, the fifth does not
    auto placements = owned.placements();
    XKAtlasTree tree;
    fixtures::clearErrorLog();
    const XKAtlasSize size = packAtlas(placements, tree, 128, "static");
    EXPECT_EQ(size.width, 128);
    EXPECT_EQ(size.height, 128);
    int placed = 0;
    for (const XKAtlasPlacement& p : placements)
        placed += p.placed ? 1 : 0;
    EXPECT_EQ(placed, 4);
    EXPECT_EQ(fixtures::countInErrorLog("too_wide (200 x 10) is larger than the largest atlas"), 1);
    EXPECT_EQ(fixtures::countInErrorLog("does not fit into the 128 x 128 atlas of layer static"), 1);
}

TEST(ImageLayer, packWithoutUploadPaintsTheAtlasWithBleedAndKeepsOldRects)
{
    XKSpriteBatch batch;
    XKImageLayer layer("static", batch);
    EXPECT_EQ(layer.getBufferIndex(), 0);

    // Empty layer: a 32 x 32 atlas, no placements.
    layer.packImages(false);
    EXPECT_EQ(layer.getAtlasSize().width, 32);
    EXPECT_EQ(layer.getAtlasSize().height, 32);
    EXPECT_TRUE(layer.getPlacements().empty());

    OwnedImages owned;
    XKImage* red = owned.add(20, 20, 0xFF0000FFu);
    XKImage* green = owned.add(10, 10, 0xFF00FF00u);
    red->m_texRect = XKTexRect{1, 2, 3, 4};
    layer.addImage(red);
    layer.addImage(green);
    EXPECT_EQ(red->getRetainCount(), 1);
    EXPECT_EQ(green->m_bufferIndex, 0);
    EXPECT_TRUE(layer.needsRepack());
    EXPECT_FALSE(layer.packImages(false));
    EXPECT_FALSE(layer.needsRepack());
    EXPECT_TRUE(layer.pendingUpload());
    // Rectangles only go out with an upload.
    EXPECT_EQ(red->m_texRect.uMax, 3);

    const XKImage* atlas = layer.getAtlasImage();
    ASSERT_NE(atlas, nullptr);
    auto pixel = [&](int x, int y) {
        uint32_t value;
        std::memcpy(&value, atlas->pixelAt(x, y), 4);
        return value;
    };
    EXPECT_EQ(pixel(0, 0), 0xFF0000FFu);  // red at (0, 0)
    EXPECT_EQ(pixel(21, 0), 0xFF00FF00u); // green at (21, 0)
    // Padding pixels take their neighbours' colour with alpha 0.
    EXPECT_EQ(pixel(20, 15), 0x000000FFu); // right of red, below green's reach
    EXPECT_EQ(pixel(20, 5), 0x00007F7Fu);  // between red and green: their average
    EXPECT_EQ(pixel(5, 20), 0x000000FFu);  // below red
    EXPECT_EQ(pixel(25, 10), 0x0000FF00u); // below green
    EXPECT_EQ(layer.getUsedExtent()[2], 31.0f);
    EXPECT_EQ(layer.getUsedExtent()[3], 20.0f);
    // Beyond the used region (+1) nothing is bled.
    EXPECT_EQ(pixel(25, 30), 0u);

    // Removing drops every occurrence and the layer's holds.
    layer.addImage(green);
    EXPECT_EQ(green->getRetainCount(), 2);
    layer.removeImage(green);
    EXPECT_EQ(green->getRetainCount(), 0);
    EXPECT_EQ(layer.getPackList().size(), 1u);
    layer.removeImage(red);
}

TEST(ImageLayer, largestAtlasSideFollowsTheGLLimitWithinSixteenBits)
{
    const int32_t before = XKImageLayer::getMaxAtlasSide();
    struct Case {
        int32_t glLimit;
        int32_t side;
    };
    const Case cases[] = {{100, 64}, {4096, 4096}, {8000, 4096}, {32768, 16384}, {1 << 20, 16384}, {8, 32}};
    for (const Case& c : cases) {
        XKImageLayer::setMaxAtlasSide(c.glLimit);
        EXPECT_EQ(XKImageLayer::getMaxAtlasSide(), c.side) << c.glLimit;
    }
    // A layer packs within the limit: 64 x 64 holds four 31 x 31 images, not five.
    XKImageLayer::setMaxAtlasSide(64);
    XKSpriteBatch batch;
    XKImageLayer layer("gui", batch);
    OwnedImages owned;
    for (int i = 0; i < 5; ++i)
        layer.addImage(owned.add(31, 31));
    fixtures::clearErrorLog();
    layer.packImages(false);
    EXPECT_EQ(layer.getAtlasSize().width, 64);
    EXPECT_EQ(layer.getAtlasSize().height, 64);
    EXPECT_EQ(fixtures::countInErrorLog("does not fit into the 64 x 64 atlas of layer gui"), 1);
    XKImageLayer::setMaxAtlasSide(before);
    for (const auto& image : owned.images)
        layer.removeImage(image.get());
}
