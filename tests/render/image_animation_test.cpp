// Image animations built from decoded folders: frame order by file name, defaults
// against the folder's own keys, the missing-layer warnings, the hold on frame
// images, and the animations of the generated data set.
#include "render/image_animation.h"

#include "render/image.h"

#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> frameNames(const XKImageAnimation& animation)
{
    // Names are collected in frame order, so a comparison checks the order createFromImages
    // settled on.
    std::vector<std::string> names;
    for (const XKImageEntry& frame : animation.getFrames())
        names.push_back(frame.getImage()->m_name);
    return names;
}

} // namespace

TEST(ImageAnimation, framesComeInFileNameOrder)
{
    struct Case {
        std::vector<std::string> decoded; // in the order decoding finished
        std::vector<std::string> expected;
    };
    // Byte-wise order: "01" < "02" < "10", and "B" (0x42) sorts before "a" (0x61), so case is not
    // folded; no images give zero frames.
    const Case kCases[] = {
        {{"a/02.png", "a/01.png", "a/10.png"}, {"a/01.png", "a/02.png", "a/10.png"}},
        {{"a/b.png", "a/B.png", "a/a.png"}, {"a/B.png", "a/a.png", "a/b.png"}}, // byte-wise
        {{"a/only.png"}, {"a/only.png"}},
        {{}, {}},
    };
    for (const Case& c : kCases) {
        std::vector<XKImage*> images;
        for (const std::string& name : c.decoded)
            images.push_back(fixtures::makeImage(name));
        // image_layer is set so none of these cases logs the missing-layer warning.
        std::unique_ptr<XKImageAnimation> animation(XKImageAnimation::createFromImages(
            images, nullptr, {XKKeyValuePair("image_layer", "static")}, fixtures::engineLayers()));
        EXPECT_EQ(frameNames(*animation), c.expected);
        EXPECT_EQ(animation->getFrameCount(), static_cast<int32_t>(c.expected.size()));
        // The animation goes first because its frames hold a retain on each image, which must be
        // released before the images are deleted.
        animation.reset();
        fixtures::deleteImages(images);
    }
}

TEST(ImageAnimation, folderKeysWinOverDefaults)
{
    const XKKeyValuePairList defaults{{"image_layer", "static"}, {"frame_time", "0.3"}, {"loop", "2"}};
    // The folder's own keys are applied over the defaults: frame_time comes from here, while loop,
    // absent here, keeps the default's 2.
    const XKKeyValuePairList own{{"image_layer", "main_char"}, {"frame_time", "0.05"}};
    std::unique_ptr<XKImageAnimation> animation(
        XKImageAnimation::createFromImages({}, &defaults, own, fixtures::engineLayers()));
    // Under fixtures::engineLayers() the name main_char resolves to index 1.
    EXPECT_EQ(animation->getLayerIndex(), 1);
    EXPECT_FLOAT_EQ(animation->getFrameTime(), 0.05f);
    EXPECT_EQ(animation->getLoopMode(), 2); // from the defaults, not overridden
}

TEST(ImageAnimation, missingLayerWarnsTwiceAndStillLoads)
{
    struct Case {
        XKKeyValuePairList pairs;
        int warnings;
    };
    // An absent image_layer and an unknown layer name each log both warning lines once; a known
    // layer such as water logs neither.
    const Case kCases[] = {
        {{}, 1},
        {{{"image_layer", "no_such_layer"}}, 1},
        {{{"image_layer", "water"}}, 0},
    };
    for (const Case& c : kCases) {
        // The log is cleared per case so each warning count is that case's alone.
        fixtures::clearErrorLog();
        std::vector<XKImage*> images{fixtures::makeImage("x/00.png")};
        std::unique_ptr<XKImageAnimation> animation(
            XKImageAnimation::createFromImages(images, nullptr, c.pairs, fixtures::engineLayers()));
        // The warnings do not stop loading: the single frame is still there.
        EXPECT_EQ(animation->getFrameCount(), 1);
        EXPECT_EQ(fixtures::countInErrorLog("Animation has no layer name set, will probably not work correctly!"),
                  c.warnings);
        EXPECT_EQ(fixtures::countInErrorLog("Did you forget to setup a .amf file?"), c.warnings);
        animation.reset();
        fixtures::deleteImages(images);
    }
}

TEST(ImageAnimation, framesHoldTheirImagesUntilTheAnimationIsDeleted)
{
    // The images are given as 01 then 00, so the check after collectImages also proves frames are
    // sorted by name.
    std::vector<XKImage*> images{fixtures::makeImage("x/01.png"), fixtures::makeImage("x/00.png")};
    auto* animation = XKImageAnimation::createFromImages(images, nullptr, {}, fixtures::engineLayers());
    // The animation starts unretained, while each of its frames holds its image once.
    EXPECT_EQ(animation->getRetainCount(), 0);
    for (const XKImage* image : images)
        EXPECT_EQ(image->getRetainCount(), 1);
    std::vector<XKImage*> collected;
    animation->collectImages(collected);
    EXPECT_EQ(collected, (std::vector<XKImage*>{images[1], images[0]}));
    // Deleting the animation releases those holds; the images themselves stay with the test and
    // are deleted below.
    delete animation;
    for (const XKImage* image : images)
        EXPECT_EQ(image->getRetainCount(), 0);
    fixtures::deleteImages(images);
}

TEST(ImageAnimation, setFramesReplacesTheFramesAndRunsCheck)
{
    XKImageAnimation animation;
    // Keys are parsed before any frames exist; setFrames then applies them to the new frames,
    // giving each entry scale 3 and each image anchor x 7.
    animation.parseKeys({{"anchor_pos_x", "7"}, {"scale2d", "3"}}, fixtures::engineLayers());
    std::vector<XKImage*> images{fixtures::makeImage("a"), fixtures::makeImage("b")};
    std::vector<XKImageEntry> entries;
    for (XKImage* image : images)
        entries.emplace_back(image);
    animation.setFrames(std::move(entries));
    EXPECT_EQ(animation.getFrameCount(), 2);
    EXPECT_FLOAT_EQ(animation.getFrames()[1].scale, 3.0f);
    EXPECT_FLOAT_EQ(images[1]->m_anchorX, 7.0f);
    // Replacing the frames with none releases the old images' retains, and asking for frame 0 then
    // gives nullptr.
    animation.setFrames({});
    EXPECT_EQ(animation.getFrameCount(), 0);
    EXPECT_EQ(images[0]->getRetainCount(), 0);
    EXPECT_EQ(animation.getFrame(0), nullptr);
    fixtures::deleteImages(images);
}

TEST(ImageAnimation, generatedAnimationsLoadWithTheirMetadata)
{
    struct Case {
        const char* folder;
        int frames;
        int32_t layer;
        int32_t loop;
        bool hasTimes;
        float anchorX, anchorY;
    };
    // Pearl has 8 frames on layer 2 with loop mode 1 and no time list; fruitbob has 6 frames on
    // layer 2, loop mode 2 and one time per frame.
    const Case kCases[] = {
        {"data/animations/collectable/pearl", 8, 2, 1, false, 16.0f, 16.0f},
        {"data/animations/collectable/fruitbob", 6, 2, 2, true, 16.0f, 24.0f},
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        std::vector<XKImage*> images;
        XKKeyValuePairList pairs;
        ASSERT_TRUE(fixtures::decodeImageFolder(c.folder, images, pairs)) << c.folder;
        std::unique_ptr<XKImageAnimation> animation(
            XKImageAnimation::createFromImages(images, nullptr, pairs, fixtures::engineLayers()));
        EXPECT_EQ(animation->getFrameCount(), c.frames) << c.folder;
        EXPECT_EQ(animation->getLayerIndex(), c.layer) << c.folder;
        EXPECT_EQ(animation->getLoopMode(), c.loop) << c.folder;
        EXPECT_EQ(animation->hasFrameTimes(), c.hasTimes) << c.folder;
        if (c.hasTimes) {
            EXPECT_EQ(static_cast<int>(animation->getFrameTimes().size()), c.frames) << c.folder;
        }
        for (size_t i = 0; i < animation->getFrames().size(); ++i) {
            const XKImage* image = animation->getFrames()[i].getImage();
            // The "/0" prefix holds for frame indices below 10, as both folders are.
            EXPECT_EQ(image->m_name, std::string(c.folder) + "/0" + std::to_string(i) + ".png");
            EXPECT_FLOAT_EQ(image->m_anchorX, c.anchorX);
            EXPECT_FLOAT_EQ(image->m_anchorY, c.anchorY);
            // Trimmed pictures keep their pivot where it was drawn.
            EXPECT_FLOAT_EQ(image->m_offsetX, static_cast<float>(image->m_trimX) - c.anchorX);
        }
        // Each generated folder must load without any error line.
        EXPECT_EQ(fixtures::errorLog(), "") << c.folder;
        animation.reset();
        fixtures::deleteImages(images);
    }
}
