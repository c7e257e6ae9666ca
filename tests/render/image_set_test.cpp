// Image sets: their metadata keys, anchors (shared or each picture's centre, which
// trimming must not move), file-name order, empty sets, and the generated brushes.
#include "render/image_set.h"

#include "render/image.h"

#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(ImageSet, keysAndDefaults)
{
    struct Case {
        XKKeyValuePairList pairs;
        int32_t layer;
        float anchorX, anchorY;
        bool center;
    };
    // Later pairs override earlier ones, an unknown layer resets the index to 0, anchor_center
    // counts any non-zero value as set, "abc" leaves the anchor at 0, and key names are
    // case-sensitive, so "Anchor_pos_y" is ignored.
    const Case kCases[] = {
        {{}, 0, 0.0f, 0.0f, false},
        {{{"image_layer", "map"}, {"anchor_pos_x", "4"}, {"anchor_pos_y", "5"}}, 5, 4.0f, 5.0f, false},
        {{{"anchor_center", "2"}}, 0, 0.0f, 0.0f, true},
        {{{"anchor_center", "1"}, {"anchor_center", "0"}}, 0, 0.0f, 0.0f, false}, // later pairs win
        {{{"image_layer", "gui"}, {"image_layer", "unknown"}}, 0, 0.0f, 0.0f, false},
        {{{"anchor_pos_x", "abc"}, {"scale2d", "3"}, {"Anchor_pos_y", "9"}}, 0, 0.0f, 0.0f, false},
    };
    for (const Case& c : kCases) {
        // A fresh set per case keeps earlier cases' keys from leaking in.
        XKImageSet set;
        set.parseKeys(c.pairs, fixtures::engineLayers());
        EXPECT_EQ(set.getLayerIndex(), c.layer);
        EXPECT_FLOAT_EQ(set.m_anchorX, c.anchorX);
        EXPECT_FLOAT_EQ(set.m_anchorY, c.anchorY);
        EXPECT_EQ(set.m_anchorCenter, c.center);
    }
}

TEST(ImageSet, anchorsAreSharedOrEachPicturesUntrimmedCentre)
{
    std::vector<XKImage*> images{fixtures::makeImage("s/b.png", 4, 2), fixtures::makeImage("s/a.png", 2, 2)};
    // "b" was cut out of a 10 x 6 picture at (3, 1).
    images[0]->m_trimX = 3;
    images[0]->m_trimY = 1;
    images[0]->m_sourceWidth = 10;
    images[0]->m_sourceHeight = 6;

    std::unique_ptr<XKImageSet> centred(
        XKImageSet::createFromImages(images, {{"anchor_center", "1"}}, fixtures::engineLayers()));
    ASSERT_EQ(centred->getImageCount(), 2);
    // The images were passed as b then a; the set stores them in file-name order.
    EXPECT_EQ(centred->getImage(0), images[1]); // file-name order
    EXPECT_EQ(centred->getImage(1), images[0]);
    EXPECT_FLOAT_EQ(images[0]->m_anchorX, 5.0f);
    EXPECT_FLOAT_EQ(images[0]->m_anchorY, 3.0f);
    EXPECT_FLOAT_EQ(images[0]->m_offsetX, 3.0f - 5.0f);
    EXPECT_FLOAT_EQ(images[0]->m_offsetY, 1.0f - 3.0f);
    // The untrimmed 2 x 2 picture has centre (1, 1).
    EXPECT_FLOAT_EQ(images[1]->m_anchorX, 1.0f);
    for (const XKImageEntry& entry : centred->getEntries()) {
        EXPECT_FLOAT_EQ(entry.depthOffset, 0.0f);
        EXPECT_FLOAT_EQ(entry.angle, 0.0f);
        EXPECT_FLOAT_EQ(entry.scale, 1.0f);
    }
    // Dropping the first set releases its retains, so the shared set below starts from 0 and
    // leaves each image retained exactly once.
    centred.reset();

    // The same images are reused: the shared anchor overwrites the centres, and the offset is
    // recomputed from the trim, 3 - 7 = -4.
    std::unique_ptr<XKImageSet> shared(XKImageSet::createFromImages(
        images, {{"anchor_pos_x", "7"}, {"anchor_pos_y", "8"}}, fixtures::engineLayers()));
    EXPECT_FLOAT_EQ(images[0]->m_anchorX, 7.0f);
    EXPECT_FLOAT_EQ(images[0]->m_offsetX, 3.0f - 7.0f);
    EXPECT_FLOAT_EQ(images[1]->m_anchorY, 8.0f);
    EXPECT_EQ(images[0]->getRetainCount(), 1);
    std::vector<XKImage*> collected;
    shared->collectImages(collected);
    EXPECT_EQ(collected, (std::vector<XKImage*>{images[1], images[0]}));
    shared.reset();
    EXPECT_EQ(images[0]->getRetainCount(), 0);
    fixtures::deleteImages(images);
}

TEST(ImageSet, folderWithoutPicturesIsAnEmptySet)
{
    // The folder holds only metadata, which still decodes successfully into an empty picture list.
    fixtures::writeText("sets/empty/set.amf", "image_layer=gui\n");
    std::vector<XKImage*> images;
    XKKeyValuePairList pairs;
    ASSERT_TRUE(fixtures::decodeImageFolder("sets/empty", images, pairs));
    std::unique_ptr<XKImageSet> set(XKImageSet::createFromImages(images, pairs, fixtures::engineLayers()));
    EXPECT_EQ(set->getImageCount(), 0);
    // An index past the end gives nullptr, not a fault.
    EXPECT_EQ(set->getImage(0), nullptr);
    // The gui layer resolves to index 6 even with no pictures.
    EXPECT_EQ(set->getLayerIndex(), 6);
}

TEST(ImageSet, generatedBrushesAreCentredOnTheGroundLayer)
{
    for (const char* folder : {"data/ground/brushes_water", "data/ground/brushes_beach"}) {
        std::vector<XKImage*> images;
        XKKeyValuePairList pairs;
        ASSERT_TRUE(fixtures::decodeImageFolder(folder, images, pairs)) << folder;
        std::unique_ptr<XKImageSet> set(XKImageSet::createFromImages(images, pairs, fixtures::engineLayers()));
        // Both brush folders resolve to the ground layer, index 3.
        EXPECT_EQ(set->getLayerIndex(), 3) << folder;
        ASSERT_EQ(set->getImageCount(), 4) << folder;
        for (int32_t i = 0; i < set->getImageCount(); ++i) {
            const XKImage* image = set->getImage(i);
            // The "/0" prefix fits the four pictures each folder must hold.
            EXPECT_EQ(image->m_name, std::string(folder) + "/0" + std::to_string(i) + ".png");
            // Each brush's anchor is the centre of its untrimmed source size, not of the trimmed
            // pixels.
            EXPECT_FLOAT_EQ(image->m_anchorX, static_cast<float>(image->m_sourceWidth) * 0.5f) << image->m_name;
            EXPECT_FLOAT_EQ(image->m_anchorY, static_cast<float>(image->m_sourceHeight) * 0.5f) << image->m_name;
        }
        set.reset();
        fixtures::deleteImages(images);
    }
}
