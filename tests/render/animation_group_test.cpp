// Animation groups read from folders: which ".amf" counts, sub-folders in name order,
// the group's frame count, group keys as defaults of every part, damaged and missing
// folders, and the generated fish.
#include "render/animation_group.h"

#include "render/image.h"
#include "render/image_animation.h"
#include "render/sprite_batch.h"

#include "support/image_folder_fixtures.h"

#include "support/draw_batch.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Loads sub-animations as the resource manager does (decode the folder, build the
// animation with the group's pairs as defaults) and keeps their images, which the
// manager's removal would delete after the group.
struct Loader {
    // Gathers the images of every folder that decodes, across all calls, so the destructor can
    // delete them. Each test declares its Loader before the group's unique_ptr, so the group is
    // destroyed first and releases its frames before these images go.
    std::vector<XKImage*> images;
    // Each folder handed to the loader, in call order. The folder is recorded before decoding, so
    // a folder that fails still appears here.
    std::vector<std::string> asked;

    // The returned lambda captures `this` by pointer, so the Loader must outlive every call the
    // group makes through it.
    XKAnimationGroup::AnimationLoader function()
    {
        return [this](const std::string& folder, const XKKeyValuePairList* defaults) -> XKImageAnimation* {
            asked.push_back(folder);
            std::vector<XKImage*> decoded;
            XKKeyValuePairList pairs;
            // On a failed decode nothing is added to `images`, and the null result tells the group
            // to skip that part.
            if (!fixtures::decodeImageFolder(folder, decoded, pairs))
                return nullptr;
            images.insert(images.end(), decoded.begin(), decoded.end());
            // The group's pairs go in as defaults and the folder's own pairs separately, so a
            // part's own metadata can override group keys, as the layer test below checks.
            return XKImageAnimation::createFromImages(decoded, defaults, pairs, fixtures::engineLayers());
        };
    }

    // Runs after the group in each test because locals are destroyed in reverse order of
    // declaration.
    ~Loader() { fixtures::deleteImages(images); }
};

// A folder of `frames` 2 x 2 pictures.
void writeFrames(const std::string& folder, int frames)
{
    // Names run 10, 11, 12 and so on, each two digits, so name order and numeric order agree for
    // up to 90 frames.
    for (int i = 0; i < frames; ++i)
        fixtures::writePng(folder + "/" + std::to_string(10 + i) + ".png", 2, 2);
}

} // namespace

TEST(AnimationGroup, subFoldersLoadInNameOrderAndTheFirstFramedOneGivesTheFrameCount)
{
    struct Case {
        const char* folder;
        // A std::map iterates sorted by key, so the folders are always created in name order
        // whatever order the case lists them in.
        std::map<std::string, int> subFolders; // name -> frame count
        std::vector<std::string> expectedOrder;
        int32_t expectedFrameCount;
    };
    // "counts" gives 8 frames, not 12: sub-folder a has none and is passed over, b is the first in
    // name order with frames, and c's 12 never count. A sub-folder with no frames is still asked
    // and still counts as an animation, and a group with no sub-folders still loads, with zero
    // parts.
    const Case kCases[] = {
        {"groups/counts", {{"c", 12}, {"a", 0}, {"b", 8}}, {"a", "b", "c"}, 8},
        {"groups/single", {{"only", 3}}, {"only"}, 3},
        {"groups/empty_frames", {{"a", 0}, {"b", 0}}, {"a", "b"}, 0},
        {"groups/none", {}, {}, 0},
    };
    for (const Case& c : kCases) {
        std::filesystem::create_directories(c.folder);
        // Each group gets a metadata file, so only the sub-folders differ between cases.
        fixtures::writeText(std::string(c.folder) + "/anim.amf", "image_layer=static\n");
        for (const auto& [name, frames] : c.subFolders) {
            std::filesystem::create_directories(std::string(c.folder) + "/" + name);
            writeFrames(std::string(c.folder) + "/" + name, frames);
        }
        Loader loader;
        std::unique_ptr<XKAnimationGroup> group(
            XKAnimationGroup::loadFromFolder(c.folder, loader.function(), fixtures::engineLayers()));
        ASSERT_NE(group, nullptr) << c.folder;
        EXPECT_EQ(group->getName(), c.folder);
        // Loading leaves the group unretained, so ownership rests with the unique_ptr alone.
        EXPECT_EQ(group->getRetainCount(), 0);
        std::vector<std::string> expectedAsked;
        for (const std::string& name : c.expectedOrder)
            expectedAsked.push_back(std::string(c.folder) + "/" + name);
        EXPECT_EQ(loader.asked, expectedAsked) << c.folder;
        // Expects one animation per sub-folder, empty ones included.
        EXPECT_EQ(group->getAnimationCount(), static_cast<int32_t>(c.expectedOrder.size())) << c.folder;
        EXPECT_EQ(group->getFrameCount(), c.expectedFrameCount) << c.folder;
    }
}

// Three files disagree on anchor_pos_x (1, 2 and 3). Getting 1 shows that a.amf, first in name
// order, is read, that b.amf is not, and that readme.txt is ignored because its extension is not
// ".amf".
TEST(AnimationGroup, onlyTheFirstMetadataFileInNameOrderIsRead)
{
    fixtures::writeText("groups/two_amf/b.amf", "anchor_pos_x=2\nimage_layer=gui\n");
    fixtures::writeText("groups/two_amf/a.amf", "anchor_pos_x=1\nframe_time=0.5\n");
    fixtures::writeText("groups/two_amf/readme.txt", "anchor_pos_x=3\n");
    std::filesystem::create_directories("groups/two_amf/part");
    writeFrames("groups/two_amf/part", 2);
    Loader loader;
    std::unique_ptr<XKAnimationGroup> group(
        XKAnimationGroup::loadFromFolder("groups/two_amf", loader.function(), fixtures::engineLayers()));
    ASSERT_NE(group, nullptr);
    EXPECT_FLOAT_EQ(group->getAnchorX(), 1.0f);
    EXPECT_FLOAT_EQ(group->getFrameTime(), 0.5f);
    ASSERT_EQ(group->getAnimationCount(), 1);
    // Layer 0 is the default, since a.amf sets no image_layer; had b.amf been read, gui would have
    // set a nonzero layer.
    EXPECT_EQ(group->getImageAnimation(0)->getLayerIndex(), 0); // b.amf's layer never read
}

TEST(AnimationGroup, groupKeysAreDefaultsThatAPartsOwnMetadataOverrides)
{
    // Group-level keys: every part inherits the layer and a depth offset of 0.5 unless its own
    // metadata says otherwise.
    fixtures::writeText("groups/layers/anim.amf", "image_layer=static\noffset_z=0.5\n");
    for (const char* part : {"arm", "body", "head"}) {
        std::filesystem::create_directories(std::string("groups/layers/") + part);
        writeFrames(std::string("groups/layers/") + part, 1);
    }
    // The head overrides only image_layer, so it still takes the group's offset_z.
    fixtures::writeText("groups/layers/head/head.amf", "image_layer=main_char\n");
    Loader loader;
    std::unique_ptr<XKAnimationGroup> group(
        XKAnimationGroup::loadFromFolder("groups/layers", loader.function(), fixtures::engineLayers()));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getAnimationCount(), 3);
    // Parts come in name order: arm, body, head. Under fixtures::engineLayers, static maps to 2
    // and main_char to 1.
    const int32_t kExpectedLayers[] = {2, 2, 1};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(group->getImageAnimation(i)->getLayerIndex(), kExpectedLayers[i]) << i;
        EXPECT_FLOAT_EQ(group->getImageAnimation(i)->getFrames()[0].depthOffset, 0.5f) << i;
    }
}

TEST(AnimationGroup, damagedAndMissingFolders)
{
    // A sub-folder that is really a file without extension fails to load and is
    // skipped; a damaged picture is left out of its animation; a metadata file of
    // garbage leaves the defaults.
    std::filesystem::create_directories("groups/damaged/good");
    writeFrames("groups/damaged/good", 2);
    // A seventh-named file that is not a picture: the decoder leaves it out, so the good part
    // keeps 2 frames.
    fixtures::writeText("groups/damaged/good/99.png", "not a png at all");
    fixtures::writeText("groups/damaged/notafolder", "x");
    // sizeof less one drops the literal's terminator, and the length-taking string constructor
    // keeps the embedded zero byte. The readable line loop=abc is a malformed value.
    const char kGarbage[] = "\x00\xff=\x01\nloop=abc\n=\n";
    fixtures::writeText("groups/damaged/anim.amf", std::string(kGarbage, sizeof kGarbage - 1));
    Loader loader;
    std::unique_ptr<XKAnimationGroup> group(
        XKAnimationGroup::loadFromFolder("groups/damaged", loader.function(), fixtures::engineLayers()));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getAnimationCount(), 1);
    EXPECT_EQ(group->getFrameCount(), 2);
    // Stays at the default of 1, because "abc" cannot be read as a number.
    EXPECT_EQ(group->getLoopMode(), 1);

    // A folder that does not exist yields no group at all rather than an empty one.
    EXPECT_EQ(XKAnimationGroup::loadFromFolder("groups/does_not_exist", loader.function(), fixtures::engineLayers()),
              nullptr);
}

TEST(AnimationGroup, deleteAnimationsEmptiesTheGroupAndReleasesTheFrames)
{
    std::filesystem::create_directories("groups/del/a");
    writeFrames("groups/del/a", 2);
    Loader loader;
    std::unique_ptr<XKAnimationGroup> group(
        XKAnimationGroup::loadFromFolder("groups/del", loader.function(), fixtures::engineLayers()));
    ASSERT_EQ(loader.images.size(), 2u);
    // Each decoded image is retained once, by the frame that uses it.
    EXPECT_EQ(loader.images[0]->getRetainCount(), 1);
    group->deleteAnimations();
    EXPECT_EQ(group->getAnimationCount(), 0);
    // After deletion, index 0 is out of range, and getAnimation answers it with null.
    EXPECT_EQ(group->getAnimation(0), nullptr);
    // The retain count falls to zero, yet the image is still alive, because only the Loader's
    // destructor deletes it.
    EXPECT_EQ(loader.images[0]->getRetainCount(), 0);
}

TEST(AnimationGroup, generatedFishHasThreePartsOfEightFrames)
{
    // Clears the log so the final check sees only what this load writes.
    fixtures::clearErrorLog();
    Loader loader;
    std::unique_ptr<XKAnimationGroup> group(
        XKAnimationGroup::loadFromFolder("data/animations/fish/swim", loader.function(), fixtures::engineLayers()));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getAnimationCount(), 3);
    EXPECT_EQ(group->getFrameCount(), 8);
    EXPECT_FLOAT_EQ(group->getAnchorX(), 24.0f);
    EXPECT_FLOAT_EQ(group->getAnchorY(), 22.0f);
    EXPECT_FLOAT_EQ(group->getAnchorY2(), 54.0f);
    EXPECT_FLOAT_EQ(group->getFrameTime(), 0.08f);
    struct Part {
        const char* name;
        float depthOffset;
        bool allowBend;
    };
    // Parts in name order. Each has its own depth offset and bend setting, while layer and anchor
    // come from shared metadata.
    const Part kParts[] = {{"a_body", 0.0f, true}, {"b_fins", 0.2f, false}, {"c_tail", -0.2f, true}};
    for (int32_t i = 0; i < 3; ++i) {
        const XKImageAnimation* part = group->getImageAnimation(i);
        EXPECT_EQ(part->getFrameCount(), 8) << kParts[i].name;
        EXPECT_EQ(part->getLayerIndex(), 1) << kParts[i].name;
        // Each part's anchor equals the group's 24, since group keys act as defaults for parts.
        EXPECT_FLOAT_EQ(part->getAnchorX(), 24.0f) << kParts[i].name;
        EXPECT_FLOAT_EQ(part->getFrames()[0].depthOffset, kParts[i].depthOffset) << kParts[i].name;
        EXPECT_EQ(part->getAllowBend(), kParts[i].allowBend) << kParts[i].name;
        // Image names are the source file paths, so the first frame of each part is its 00.png.
        EXPECT_EQ(part->getFrames()[0].getImage()->m_name,
                  std::string("data/animations/fish/swim/") + kParts[i].name + "/00.png");
    }
    // Loading the generated data must log nothing at all.
    EXPECT_EQ(fixtures::errorLog(), "");
}

namespace {

// A group built in memory: one part per entry of `frameCounts`, part i with depth
// offset i and bending as `bendable` says.
struct DrawnGroup {
    std::vector<XKImage*> images;
    XKAnimationGroup group;

    // Part i gets offset_z = i, so at depth 10 and scale 2 it queues at 10 + 2i. Its allow_bend
    // comes from `bendable`.
    DrawnGroup(const std::vector<int>& frameCounts, bool bendable)
    {
        for (size_t part = 0; part < frameCounts.size(); ++part) {
            std::vector<XKImage*> frames;
            // Names such as "p1/0" keep each image distinct across parts.
            for (int f = 0; f < frameCounts[part]; ++f)
                frames.push_back(fixtures::makeImage("p" + std::to_string(part) + "/" + std::to_string(f)));
            images.insert(images.end(), frames.begin(), frames.end());
            const XKKeyValuePairList pairs{{"offset_z", std::to_string(part)},
                                           {"allow_bend", bendable ? "1" : "0"}};
            // The group takes ownership of each animation. Defaults are null, so only `pairs`
            // configure the part.
            group.addAnimation(std::unique_ptr<XKAnimationBase>(
                XKImageAnimation::createFromImages(frames, nullptr, pairs, fixtures::engineLayers())));
        }
    }
    // Members are destroyed after this body, so the animations are emptied explicitly first. That
    // way no frame still holds an image when deleteImages runs.
    ~DrawnGroup()
    {
        group.deleteAnimations();
        fixtures::deleteImages(images);
    }
};

struct BatchFixture {
    DrawBatch drawBatch{64};
    XKSpriteBatch& batch = drawBatch.batch;

    // Gives the depth and colour of every queued quad, in draw-list order, so whole results
    // compare as vectors.
    std::vector<std::pair<float, uint32_t>> queued() const
    {
        std::vector<std::pair<float, uint32_t>> result;
        for (const XKSpriteQuad* quad : batch.getDrawList())
            result.emplace_back(quad->depth, quad->color);
        return result;
    }
};

} // namespace

TEST(AnimationGroup, drawingAFrameQueuesEveryPartThatHasIt)
{
    using Queued = std::vector<std::pair<float, uint32_t>>;
    // One colour per part, indexed by part number.
    const uint32_t kColors[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    struct Case {
        const char* name;
        int32_t frame;
        // A captureless lambda converts to this function pointer, which lets each case choose its
        // drawing call.
        void (*draw)(const XKAnimationGroup&, int32_t, const uint32_t*);
        const uint32_t* colors;
        Queued expected;
    };
    // Depth 10, scale 2: part i lands at 10 + 2 * i. Part 1 has only one frame.
    const Case kCases[] = {
        {"upright frame 0",
         0,
         [](const XKAnimationGroup& g, int32_t f, const uint32_t* c) { g.drawFrame(f, {1, 2}, 0.0f, 2.0f, 10.0f, c); },
         kColors,
         {{10.0f, kColors[0]}, {12.0f, kColors[1]}, {14.0f, kColors[2]}}},
        {"upright frame 1",
         1,
         [](const XKAnimationGroup& g, int32_t f, const uint32_t* c) { g.drawFrame(f, {1, 2}, 0.0f, 2.0f, 10.0f, c); },
         kColors,
         {{10.0f, kColors[0]}, {14.0f, kColors[2]}}},
        {"mirrored frame 1",
         1,
         [](const XKAnimationGroup& g, int32_t f, const uint32_t* c) {
             g.drawFrameMirrored(f, {1, 2}, 0.0f, 2.0f, 10.0f, c);
         },
         kColors,
         {{10.0f, kColors[0]}, {14.0f, kColors[2]}}},
        {"past every part",
         5,
         [](const XKAnimationGroup& g, int32_t f, const uint32_t* c) { g.drawFrame(f, {1, 2}, 0.0f, 2.0f, 10.0f, c); },
         kColors,
         {}},
        {"bent without bending parts, no colours",
         0,
         [](const XKAnimationGroup& g, int32_t f, const uint32_t* c) {
             // The parts were built with allow_bend 0, and they still queue at the upright depths.
             g.drawFrameBent(f, {0, 0}, {0, 1}, {0, -10}, {0, 1}, {0, -5}, 0.0f, 4.0f, 4, 2.0f, 10.0f, 0.0f, c);
         },
         nullptr,
         {{10.0f, 0xFFFFFFFFu}, {12.0f, 0xFFFFFFFFu}, {14.0f, 0xFFFFFFFFu}}},
    };
    for (const Case& c : kCases) {
        // Part 1 has only one frame, so any frame index of 1 or more skips it. Frame 5 is past
        // every part, so nothing queues.
        DrawnGroup drawn({2, 1, 2}, false);
        // A fresh fixture for each case, so the queued list starts empty.
        BatchFixture batch;
        c.draw(drawn.group, c.frame, c.colors);
        EXPECT_EQ(batch.queued(), c.expected) << c.name;
    }
}
