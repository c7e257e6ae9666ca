// Static groups: templates from folders (mandatory metadata, heights per entry,
// anchors), instances and their counts, the randomisers (each draws from the
// generator it is given, so a seed reproduces a look), and the generated groups.
#include "render/static_group.h"

#include "core/random.h"
#include "render/image.h"
#include "render/sprite_batch.h"

#include "support/image_folder_fixtures.h"

#include "support/draw_batch.h"
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Bound the reference uses for the angle of randomizeAngleAndScale; the angle is compared with
// EXPECT_EQ, so this float must equal the one the randomiser passes bit for bit.
constexpr float kHalfPi = 1.5707964f;

// A template over `count` images named "g/00.png", ...; owns the images.
struct TemplateFixture {
    // Owned by the fixture and freed in the destructor, after the group.
    std::vector<XKImage*> images;
    // Stays null if createTemplate fails; deleting null is then a no-op.
    XKStaticGroup* group = nullptr;

    // Names come out as "g/00.png" up to "g/09.png", so they sort in creation order only for
    // counts of ten or less.
    explicit TemplateFixture(int count, XKKeyValuePairList pairs = {{"image_layer", "static"}})
    {
        for (int i = 0; i < count; ++i)
            images.push_back(fixtures::makeImage("g/0" + std::to_string(i) + ".png"));
        group = XKStaticGroup::createTemplate("g", images, pairs, fixtures::engineLayers());
    }
    ~TemplateFixture()
    {
        // The group goes first: template entries hold a count on each image, and those counts must
        // be dropped before the images are freed.
        delete group;
        fixtures::deleteImages(images);
    }
};

// Reads the depth offset of every entry in entry order, so tests can compare all heights with one
// vector.
std::vector<float> depthOffsets(const XKStaticGroup& group)
{
    std::vector<float> offsets;
    for (const XKImageEntry& entry : group.getEntries())
        offsets.push_back(entry.depthOffset);
    return offsets;
}

} // namespace

TEST(StaticGroup, templateNeedsMetadata)
{
    fixtures::clearErrorLog();
    std::vector<XKImage*> images{fixtures::makeImage("a")};
    // An empty pair list means no metadata. createTemplate then returns null and logs once.
    EXPECT_EQ(XKStaticGroup::createTemplate("data/static/none", images, {}, fixtures::engineLayers()), nullptr);
    EXPECT_EQ(fixtures::countInErrorLog("No .amf file found for static group: data/static/none."), 1);
    // The failed call must not keep a count on the image it was handed.
    EXPECT_EQ(images[0]->getRetainCount(), 0);
    fixtures::deleteImages(images);
}

TEST(StaticGroup, heightsGiveEachEntryItsDepthOffset)
{
    struct Case {
        // Raw value of the "heights" key, split on commas.
        const char* heights;
        // Offsets of the three entries. A value with more pieces than entries drops the extras
        // ("1,2,3,4"), and one with fewer leaves the rest at 0.
        std::vector<float> expected;
        // Number of errors naming the metadata file. Any bad piece zeroes every offset and logs
        // once.
        int malformed;
    };
    const Case kCases[] = {
        {"0.5,0.1", {0.5f, 0.1f, 0.0f}, 0},
        {"1,2,3,4", {1.0f, 2.0f, 3.0f}, 0},
        {" 0.25 , 0.5 ", {0.25f, 0.5f, 0.0f}, 0},
        {"0.5,,0.1", {0.0f, 0.0f, 0.0f}, 1}, // an empty piece spoils the value
        {"0.5,", {0.0f, 0.0f, 0.0f}, 1},
        {"x", {0.0f, 0.0f, 0.0f}, 1},
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        // A fresh fixture per case, built after the log is cleared. The pair's third field is the
        // file name the error message quotes, and the test counts that name.
        TemplateFixture fixture(3, {{"image_layer", "static"}, {"heights", c.heights, "g.amf"}});
        ASSERT_NE(fixture.group, nullptr);
        EXPECT_EQ(depthOffsets(*fixture.group), c.expected) << c.heights;
        EXPECT_EQ(fixtures::countInErrorLog("g.amf"), c.malformed) << c.heights;
    }
}

TEST(StaticGroup, templateKeysAnchorsAndOrder)
{
    // Given in b, a order. Entries are sorted by image name, so entry 0 must be g/a.png.
    std::vector<XKImage*> images{fixtures::makeImage("g/b.png"), fixtures::makeImage("g/a.png")};
    images[0]->m_trimX = 3;
    images[0]->m_trimY = 4;
    XKStaticGroup* group = XKStaticGroup::createTemplate(
        "g", images, {{"image_layer", "main_char"}, {"anchor_pos_x", "10"}, {"anchor_pos_y", "12"}, {"other", "1"}},
        fixtures::engineLayers());
    ASSERT_NE(group, nullptr);
    // Layer names resolve through fixtures::engineLayers: "main_char" gives 1 and "static" gives 2
    // elsewhere. A template has no template of its own, and its count starts at 0.
    EXPECT_EQ(group->getLayerIndex(), 1);
    EXPECT_EQ(group->getTemplate(), nullptr);
    EXPECT_EQ(group->getRetainCount(), 0);
    ASSERT_EQ(group->getEntries().size(), 2u);
    EXPECT_EQ(group->getEntries()[0].getImage()->m_name, "g/a.png");
    EXPECT_FLOAT_EQ(images[0]->m_anchorX, 10.0f);
    // Offset is trim minus anchor: 3 - 10 = -7 in x and 4 - 12 = -8 in y.
    EXPECT_FLOAT_EQ(images[0]->m_offsetX, 3.0f - 10.0f);
    EXPECT_FLOAT_EQ(images[0]->m_offsetY, 4.0f - 12.0f);

    // Without anchor keys the anchor is a defined 0.
    XKStaticGroup* plain = XKStaticGroup::createTemplate("p", {images[1]}, {{"image_layer", "nope"}},
                                                         fixtures::engineLayers());
    // An unknown layer name falls back to index 0.
    EXPECT_EQ(plain->getLayerIndex(), 0);
    EXPECT_FLOAT_EQ(images[1]->m_anchorX, 0.0f);
    EXPECT_FLOAT_EQ(images[1]->m_offsetX, 0.0f);
    delete plain;
    delete group;
    fixtures::deleteImages(images);
}

TEST(StaticGroup, instancesCountOnTheirTemplateAndStartUnvaried)
{
    TemplateFixture fixture(2, {{"image_layer", "static"}, {"heights", "0.5,0.1"}});
    // Instances copy the group id along with the layer: "static" gives 2.
    fixture.group->setGroupId(7);
    // Changes made to the template's own entries do not reach the copies' angle and scale.
    fixture.group->setAngleAndScale(1.0f, 2.0f, 1.0f);

    // Each call returns a new object with count 1 and adds one to the template's count.
    XKStaticGroup* first = XKStaticGroup::createInstance(fixture.group);
    XKStaticGroup* second = XKStaticGroup::createInstance(fixture.group);
    EXPECT_NE(first, second);
    EXPECT_EQ(fixture.group->getRetainCount(), 2);
    EXPECT_EQ(first->getRetainCount(), 1);
    EXPECT_EQ(first->getTemplate(), fixture.group);
    EXPECT_EQ(first->getGroupId(), 7);
    EXPECT_EQ(first->getLayerIndex(), 2);
    // The template's factor of 1.0 left the heights as they were. The copies take the heights but
    // reset angle to 0 and scale to 1.
    EXPECT_EQ(depthOffsets(*first), (std::vector<float>{0.5f, 0.1f}));
    for (const XKImageEntry& entry : first->getEntries()) {
        EXPECT_FLOAT_EQ(entry.angle, 0.0f);
        EXPECT_FLOAT_EQ(entry.scale, 1.0f);
    }
    // Template and both instances share the images: one count per entry.
    EXPECT_EQ(fixture.images[0]->getRetainCount(), 3);

    // Releasing an instance drops its own count, the template's count and the counts it held on
    // the images.
    XKStaticGroup::releaseInstance(first);
    EXPECT_EQ(fixture.group->getRetainCount(), 1);
    EXPECT_EQ(fixture.images[0]->getRetainCount(), 2);
    XKStaticGroup::releaseInstance(second);
    EXPECT_EQ(fixture.group->getRetainCount(), 0); // still there for the purge to remove
    EXPECT_EQ(fixture.images[0]->getRetainCount(), 1);
    // Null is accepted and changes nothing.
    XKStaticGroup::releaseInstance(nullptr);
}

TEST(StaticGroup, releasingATemplateAsAnInstanceIsReportedAndOnlyCounts)
{
    fixtures::clearErrorLog();
    TemplateFixture fixture(1);
    XKStaticGroup* instance = XKStaticGroup::createInstance(fixture.group);
    // Passing the template itself only logs and lowers its count from 1 to 0. The live instance
    // keeps its count of 1.
    XKStaticGroup::releaseInstance(fixture.group);
    EXPECT_EQ(fixtures::countInErrorLog("This should never happen! releaseStaticGroup()."), 1);
    EXPECT_EQ(fixture.group->getRetainCount(), 0);
    EXPECT_EQ(instance->getRetainCount(), 1);
    // The instance is freed by hand before the fixture deletes the template it points to.
    instance->release();
    delete instance;
}

TEST(StaticGroup, instanceHeldTwiceSurvivesTheFirstRelease)
{
    TemplateFixture fixture(1);
    XKStaticGroup* instance = XKStaticGroup::createInstance(fixture.group);
    instance->retain();
    // The retain raised the instance to 2, so it survives at 1. The template's count is still
    // dropped on this call.
    XKStaticGroup::releaseInstance(instance);
    EXPECT_EQ(instance->getRetainCount(), 1);
    EXPECT_EQ(fixture.group->getRetainCount(), 0);
    instance->release();
    delete instance;
}

TEST(StaticGroup, entryOperations)
{
    fixtures::clearErrorLog();
    // No images and no image_layer key: the template is still created, with no entries.
    TemplateFixture fixture(0, {{"heights", "0.3,0.6"}});
    XKStaticGroup& group = *fixture.group;
    float angle = 5.0f;
    float scale = 6.0f;
    group.getAngleAndScale(angle, scale);
    EXPECT_FLOAT_EQ(angle, 5.0f); // empty: outputs unchanged
    EXPECT_FLOAT_EQ(group.getScaleUniform(), 1.0f);
    // On an empty group the scale query falls back to 1 and logs once.
    EXPECT_EQ(fixtures::countInErrorLog("XKStaticGroup::getScaleUniform() failed, should never happen!"), 1);

    std::vector<XKImage*> images{fixtures::makeImage("a"), fixtures::makeImage("b"), fixtures::makeImage("c")};
    for (XKImage* image : images)
        group.addImage(image);
    EXPECT_EQ(depthOffsets(group), (std::vector<float>{0.3f, 0.6f, 0.0f}));
    // The third argument multiplies the depth offsets: 0.3 × 2 = 0.6, 0.6 × 2 = 1.2, 0 × 2 = 0. A
    // factor of 1.0 below keeps them.
    group.setAngleAndScale(0.0f, 1.0f, 2.0f);
    EXPECT_EQ(depthOffsets(group), (std::vector<float>{0.6f, 1.2f, 0.0f}));
    group.setAngleAndScale(0.5f, 1.5f, 1.0f);
    group.getAngleAndScale(angle, scale);
    EXPECT_FLOAT_EQ(angle, 0.5f);
    EXPECT_FLOAT_EQ(scale, 1.5f);
    EXPECT_FLOAT_EQ(group.getScaleUniform(), 1.5f);

    std::vector<XKImage*> collected;
    // Appends the images in entry order, which here is the order they were added.
    group.collectImages(collected);
    EXPECT_EQ(collected, images);
    // Removing an entry drops its count on the image: "c" goes from 1 to 0.
    group.removeLastEntry();
    EXPECT_EQ(group.getEntries().size(), 2u);
    EXPECT_EQ(images[2]->getRetainCount(), 0);
    group.removeLastEntry();
    group.removeLastEntry();
    group.removeLastEntry(); // empty: nothing happens
    EXPECT_TRUE(group.getEntries().empty());
    fixtures::deleteImages(images);
}

TEST(StaticGroup, randomisersDrawOnlyFromTheGeneratorGiven)
{
    struct Case {
        const char* name;
        void (*vary)(XKStaticGroup&, XKRandom&);
        // offsets takes one word per entry, angleAndScale two for the whole group, and ranges two
        // per entry.
        int drawsPerGroup; // for four entries
    };
    const Case kCases[] = {
        {"offsets", [](XKStaticGroup& g, XKRandom& r) { g.randomizeOffsets(0.5f, r); }, 4},
        {"angleAndScale", [](XKStaticGroup& g, XKRandom& r) { g.randomizeAngleAndScale(0.8f, 1.2f, r); }, 2},
        {"ranges", [](XKStaticGroup& g, XKRandom& r) { g.randomizeRanges(-1.0f, 1.0f, 0.9f, 1.1f, r); }, 8},
    };
    for (const Case& c : kCases) {
        // Builds a new template and instance on each call, so the values depend only on the seed.
        auto look = [&](uint32_t seed) {
            TemplateFixture fixture(4, {{"heights", "1,2,3,4"}});
            XKStaticGroup* instance = XKStaticGroup::createInstance(fixture.group);
            XKRandom random(seed);
            c.vary(*instance, random);
            std::vector<float> values;
            for (const XKImageEntry& entry : instance->getEntries())
                values.insert(values.end(), {entry.depthOffset, entry.angle, entry.scale});
            // The randomiser took exactly its draws: the generator goes on where a
            // fresh one of the same seed would after that many words.
            XKRandom reference(seed);
            // Skips the reference past the expected number of words. Equal next words prove the
            // randomiser used exactly that many.
            for (int i = 0; i < c.drawsPerGroup; ++i)
                reference.nextUInt32();
            EXPECT_EQ(random.nextUInt32(), reference.nextUInt32()) << c.name;
            XKStaticGroup::releaseInstance(instance);
            return values;
        };
        // The same seed repeats a look and another seed changes it.
        EXPECT_EQ(look(1234), look(1234)) << c.name;
        EXPECT_NE(look(1234), look(99)) << c.name;
    }
}

TEST(StaticGroup, randomisersGiveTheDocumentedValues)
{
    TemplateFixture fixture(4, {{"heights", "1,2,3,4"}});
    XKStaticGroup* instance = XKStaticGroup::createInstance(fixture.group);

    XKRandom random(42);
    XKRandom reference(42);
    instance->randomizeOffsets(0.5f, random);
    for (size_t i = 0; i < 4; ++i) {
        // The word divided by 2^32 lies in [0, 1). The offset moves by -0.2 + 0.7 × unit, so a
        // unit of 0.5 moves it by 0.15, always within [-0.2, 0.5).
        const double unit = static_cast<double>(reference.nextUInt32()) / 4294967296.0;
        // Entry i started at height i + 1 from "1,2,3,4".
        const float moved = instance->getEntries()[i].depthOffset - static_cast<float>(i + 1);
        EXPECT_NEAR(moved, -0.2 + 0.7 * unit, 2e-6) << i;
        EXPECT_GE(moved, -0.2f - 1e-6f);
        EXPECT_LT(moved, 0.5f);
    }

    // Two words in all: one angle, then one scale, shared by every entry.
    instance->randomizeAngleAndScale(0.8f, 1.2f, random);
    const float angle = reference.floatRange(-kHalfPi, kHalfPi);
    const float scale = reference.floatRange(0.8f, 1.2f);
    for (const XKImageEntry& entry : instance->getEntries()) {
        EXPECT_EQ(entry.angle, angle); // one angle and one scale for all entries
        EXPECT_EQ(entry.scale, scale);
    }

    // Two words per entry, angle before scale, taken entry by entry. EXPECT_EQ needs the same
    // floatRange arithmetic.
    instance->randomizeRanges(-1.0f, 1.0f, 0.5f, 2.0f, random);
    for (const XKImageEntry& entry : instance->getEntries()) {
        EXPECT_EQ(entry.angle, reference.floatRange(-1.0f, 1.0f)); // angle, then scale, per entry
        EXPECT_EQ(entry.scale, reference.floatRange(0.5f, 2.0f));
    }
    XKStaticGroup::releaseInstance(instance);
}

TEST(StaticGroup, generatedGroupsLoadWithTheirMetadata)
{
    struct Case {
        const char* folder;
        std::vector<float> depths;
        float anchor;
    };
    const Case kCases[] = {
        {"data/static/rocks/01", {12.0f, 48.0f}, 48.0f},
        {"data/static/rocks/03", {12.0f, 48.0f}, 48.0f},
        {"data/static/ferns/01", {0.0f, 0.3f, 0.6f}, 48.0f},
        {"data/static/bushes/01", {0.0f, 0.4f, 0.8f}, 40.0f},
    };
    // Each generated folder must decode, give layer 2, the listed heights and equal anchors in x
    // and y, begin with its "00.png" image, and log nothing.
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        std::vector<XKImage*> images;
        XKKeyValuePairList pairs;
        ASSERT_TRUE(fixtures::decodeImageFolder(c.folder, images, pairs)) << c.folder;
        XKStaticGroup* group = XKStaticGroup::createTemplate(c.folder, images, pairs, fixtures::engineLayers());
        ASSERT_NE(group, nullptr) << c.folder;
        EXPECT_EQ(group->getLayerIndex(), 2) << c.folder;
        EXPECT_EQ(depthOffsets(*group), c.depths) << c.folder;
        EXPECT_FLOAT_EQ(group->getAnchorX(), c.anchor) << c.folder;
        EXPECT_FLOAT_EQ(group->getAnchorY(), c.anchor) << c.folder;
        EXPECT_EQ(group->getEntries()[0].getImage()->m_name, std::string(c.folder) + "/00.png");
        EXPECT_EQ(fixtures::errorLog(), "") << c.folder;
        delete group;
        fixtures::deleteImages(images);
    }
}

TEST(StaticGroup, drawQueuesEveryEntryAtItsDepthAndColour)
{
    // Wraps the sprite batch that draw and drawShadow queue into; the list is read back below.
    DrawBatch drawBatch(16);
    XKSpriteBatch& batch = drawBatch.batch;

    TemplateFixture fixture(3, {{"heights", "0,0.5,1"}});
    const uint32_t kColors[] = {1u, 2u, 3u};
    // Expected depths fit the base 100 plus each height times 2: 0 → 100, 0.5 → 101, 1 → 102.
    // Colours are taken per entry in order.
    fixture.group->draw({5.0f, 6.0f}, 100.0f, 2.0f, kColors);
    fixture.group->drawShadow({5.0f, 6.0f}, 100.0f, 2.0f);
    // Colour entries come first, then the shadow pass at the same depths with every colour
    // 0xFFFFFFFF.
    const std::pair<float, uint32_t> kExpected[] = {{100.0f, 1u},         {101.0f, 2u},         {102.0f, 3u},
                                                    {100.0f, 0xFFFFFFFFu}, {101.0f, 0xFFFFFFFFu}, {102.0f, 0xFFFFFFFFu}};
    ASSERT_EQ(batch.getDrawList().size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(batch.getDrawList()[i]->depth, kExpected[i].first) << i;
        EXPECT_EQ(batch.getDrawList()[i]->color, kExpected[i].second) << i;
    }
}
