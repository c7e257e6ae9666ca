// ".amf" metadata: the number readers (a malformed value keeps the default and is
// logged once), the keys of image animations and animation groups with their
// defaults, and how the settings reach the frames.
#include "render/animation_metadata.h"
#include "render/animation_group.h"
#include "render/image.h"
#include "render/image_animation.h"

#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tags each pair with the source name "test.amf". Elsewhere, XKKeyValuePair is also built with two
// arguments, without a file.
XKKeyValuePairList pairsOf(std::initializer_list<std::pair<const char*, const char*>> list)
{
    XKKeyValuePairList pairs;
    for (const auto& [key, value] : list)
        pairs.emplace_back(key, value, "test.amf");
    return pairs;
}

} // namespace

// Each value is read both ways, starting from -7. A failed read leaves -7 in place. "3.9" reads as
// int 3 and "1e2" as int 1, because the integer stops at the first non-digit. "99999999999"
// exceeds int32 but fits a float, while "1e39" exceeds float's range near 3.4e38.
TEST(AmfNumbers, readsNumbersAndKeepsTheDefaultOnMalformedValues)
{
    struct Case {
        const char* value;
        bool intOk;
        int32_t intValue;
        bool floatOk;
        float floatValue;
    };
    const Case kCases[] = {
        {"12", true, 12, true, 12.0f},
        {"12abc", true, 12, false, -7.0f}, // an integer ignores trailing text, a float does not
        {"3.9", true, 3, true, 3.9f},
        {"-0.25", true, 0, true, -0.25f},
        {"1e2", true, 1, true, 100.0f},
        {"0x10", true, 0, false, -7.0f}, // decimal only
        {"", false, -7, false, -7.0f},
        {"abc", false, -7, false, -7.0f},
        {"true", false, -7, false, -7.0f},
        {"99999999999", false, -7, true, 99999999999.0f},
        {"nan", false, -7, false, -7.0f}, // no frame time or scale that is not a finite number
        {"inf", false, -7, false, -7.0f},
        {"1e39", true, 1, false, -7.0f},
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        // The file name "bad.amf" is what the log is searched for, so each failure can be counted.
        const XKKeyValuePair pair("loop", c.value, "bad.amf");
        int32_t i = -7;
        float f = -7.0f;
        EXPECT_EQ(amf::readInt(pair, i), c.intOk) << c.value;
        EXPECT_EQ(i, c.intValue) << c.value;
        EXPECT_EQ(amf::readFloat(pair, f), c.floatOk) << c.value;
        EXPECT_FLOAT_EQ(f, c.floatValue) << c.value;
        // Each failed read logs exactly one message naming the file. "12abc", for example, fails
        // only as a float, which gives one message.
        const int failures = (c.intOk ? 0 : 1) + (c.floatOk ? 0 : 1);
        EXPECT_EQ(fixtures::countInErrorLog("bad.amf"), failures) << c.value;
    }
}

TEST(AmfNumbers, flagIsTrueForAnyNonZeroInteger)
{
    struct Case {
        const char* value;
        bool ok;
        bool flag;
    };
    const Case kCases[] = {{"0", true, false}, {"1", true, true}, {"2", true, true},
                           {"-1", true, true}, {"yes", false, true}};
    for (const Case& c : kCases) {
        bool flag = true;
        EXPECT_EQ(amf::readFlag(XKKeyValuePair("allow_bend", c.value), flag), c.ok) << c.value;
        EXPECT_EQ(flag, c.flag) << c.value;
    }
}

TEST(AmfNumbers, floatListsSkipOrRejectEmptyPieces)
{
    struct Case {
        const char* value;
        amf::EmptyPieces empty;
        bool ok;
        std::vector<float> expected;
    };
    const std::vector<float> kKept{9.0f};
    // In skip mode empty pieces vanish, so "0.1,,0.2," gives two values, and "" or "," succeed
    // with an empty list. In reject mode any empty piece fails, including a trailing comma or a
    // wholly empty value. A leading space before a number is accepted.
    const Case kCases[] = {
        {"0.1,,0.2,", amf::EmptyPieces::skip, true, {0.1f, 0.2f}},
        {"0.5, 0.1", amf::EmptyPieces::skip, true, {0.5f, 0.1f}},
        {"", amf::EmptyPieces::skip, true, {}},
        {",", amf::EmptyPieces::skip, true, {}},
        {"1,x,2", amf::EmptyPieces::skip, false, kKept},
        {"0.1,nan,0.2", amf::EmptyPieces::skip, false, kKept},
        {"0.1,inf", amf::EmptyPieces::skip, false, kKept},
        {"0.1,0.2x", amf::EmptyPieces::skip, false, kKept},
        {"0.5,0.1", amf::EmptyPieces::reject, true, {0.5f, 0.1f}},
        {"0.5,,0.1", amf::EmptyPieces::reject, false, kKept},
        {"0.5,", amf::EmptyPieces::reject, false, kKept},
        {"", amf::EmptyPieces::reject, false, kKept},
    };
    for (const Case& c : kCases) {
        // Starting from {9} shows that success replaces the list rather than appending, and that
        // failure leaves it untouched.
        std::vector<float> list = kKept;
        EXPECT_EQ(amf::readFloatList(XKKeyValuePair("times", c.value), c.empty, list), c.ok) << c.value;
        EXPECT_EQ(list, c.expected) << c.value;
    }
}

TEST(ImageAnimationKeys, defaultsAfterConstruction)
{
    const XKImageAnimation animation;
    EXPECT_FLOAT_EQ(animation.getFrameTime(), 0.1f);
    EXPECT_EQ(animation.getLoopMode(), 1);
    EXPECT_EQ(animation.getFrameCount(), 0);
    EXPECT_TRUE(animation.getFrameTimes().empty());
    EXPECT_FALSE(animation.hasFrameTimes());
    EXPECT_EQ(animation.getLayerIndex(), 0);
    EXPECT_FLOAT_EQ(animation.getAnchorX(), 0.0f);
    EXPECT_FLOAT_EQ(animation.getAnchorY(), 0.0f);
    EXPECT_FLOAT_EQ(animation.getAnchorY2(), 0.0f);
    EXPECT_FLOAT_EQ(animation.getDepthOffset(), 0.0f);
    EXPECT_FLOAT_EQ(animation.getFrameScale(), 1.0f);
    EXPECT_TRUE(animation.getAllowBend());
    EXPECT_FALSE(animation.hasDepthList());
}

TEST(ImageAnimationKeys, eachKeySetsItsField)
{
    struct Case {
        const char* key;
        const char* value;
        // Reads the field the key sets, as a float.
        float (*read)(const XKImageAnimation&);
        float expected;
    };
    // Layer names are looked up exactly in fixtures::engineLayers: ground gives 3 and gui gives 6.
    // Unknown names and the other-case "Static" give 0. allow_bend is true for any nonzero
    // integer, such as 2.
    const Case kCases[] = {
        {"frame_time", "0.25", [](const XKImageAnimation& a) { return a.getFrameTime(); }, 0.25f},
        {"loop", "3", [](const XKImageAnimation& a) { return float(a.getLoopMode()); }, 3.0f},
        {"image_layer", "ground", [](const XKImageAnimation& a) { return float(a.getLayerIndex()); }, 3.0f},
        {"image_layer", "gui", [](const XKImageAnimation& a) { return float(a.getLayerIndex()); }, 6.0f},
        {"image_layer", "nowhere", [](const XKImageAnimation& a) { return float(a.getLayerIndex()); }, 0.0f},
        {"image_layer", "Static", [](const XKImageAnimation& a) { return float(a.getLayerIndex()); }, 0.0f},
        {"anchor_pos_x", "12.5", [](const XKImageAnimation& a) { return a.getAnchorX(); }, 12.5f},
        {"anchor_pos_y", "-3", [](const XKImageAnimation& a) { return a.getAnchorY(); }, -3.0f},
        {"anchor_pos_y2", "40", [](const XKImageAnimation& a) { return a.getAnchorY2(); }, 40.0f},
        {"offset_z", "0.75", [](const XKImageAnimation& a) { return a.getDepthOffset(); }, 0.75f},
        {"scale2d", "2", [](const XKImageAnimation& a) { return a.getFrameScale(); }, 2.0f},
        {"allow_bend", "0", [](const XKImageAnimation& a) { return float(a.getAllowBend()); }, 0.0f},
        {"allow_bend", "2", [](const XKImageAnimation& a) { return float(a.getAllowBend()); }, 1.0f},
        // Keys are exact: other case or extra characters are unknown keys.
        {"Frame_time", "0.5", [](const XKImageAnimation& a) { return a.getFrameTime(); }, 0.1f},
        {"anchor_pos_x2", "5", [](const XKImageAnimation& a) { return a.getAnchorX(); }, 0.0f},
        // A malformed value keeps the default.
        {"scale2d", "big", [](const XKImageAnimation& a) { return a.getFrameScale(); }, 1.0f},
        {"scale2d", "inf", [](const XKImageAnimation& a) { return a.getFrameScale(); }, 1.0f},
        {"frame_time", "nan", [](const XKImageAnimation& a) { return a.getFrameTime(); }, 0.1f},
        {"frame_time", "0.5s", [](const XKImageAnimation& a) { return a.getFrameTime(); }, 0.1f},
        {"loop", "", [](const XKImageAnimation& a) { return float(a.getLoopMode()); }, 1.0f},
    };
    for (const Case& c : kCases) {
        XKImageAnimation animation;
        XKKeyValuePairList pairs;
        pairs.emplace_back(c.key, c.value, "test.amf");
        animation.parseKeys(pairs, fixtures::engineLayers());
        EXPECT_FLOAT_EQ(c.read(animation), c.expected) << c.key << "=" << c.value;
    }
}

TEST(ImageAnimationKeys, laterPairsWinAndListsAreReplacedWhole)
{
    XKImageAnimation animation;
    // loop is set twice, and the later 2 wins. The second times value replaces 1,2,3 with {0.1,
    // 0.2}, its empties skipped. z_list becomes {5}, not a merge with 1,2. The unknown key changes
    // nothing.
    animation.parseKeys(pairsOf({{"loop", "0"},
                                 {"times", "1,2,3"},
                                 {"loop", "2"},
                                 {"times", "0.1,,0.2,"},
                                 {"z_list", "1,2"},
                                 {"z_list", "5"},
                                 {"unknown", "x"}}),
                        fixtures::engineLayers());
    EXPECT_EQ(animation.getLoopMode(), 2);
    EXPECT_TRUE(animation.hasFrameTimes());
    EXPECT_EQ(animation.getFrameTimes(), (std::vector<float>{0.1f, 0.2f}));
    EXPECT_TRUE(animation.hasDepthList());
    EXPECT_EQ(animation.getDepthList(), (std::vector<float>{5.0f}));
}

TEST(ImageAnimationKeys, malformedListKeepsTheEarlierList)
{
    XKImageAnimation animation;
    // The malformed second list is rejected as a whole, so the earlier {0.3, 0.4} survives.
    animation.parseKeys(pairsOf({{"times", "0.3,0.4"}, {"times", "0.1,abc"}}), fixtures::engineLayers());
    EXPECT_EQ(animation.getFrameTimes(), (std::vector<float>{0.3f, 0.4f}));
    XKImageAnimation noList;
    noList.parseKeys(pairsOf({{"z_list", "x"}}), fixtures::engineLayers());
    // A malformed z_list with no earlier list leaves the animation without one.
    EXPECT_FALSE(noList.hasDepthList());
}

TEST(ImageAnimationKeys, frameDurationFallsBackBeyondTheTimesList)
{
    XKImageAnimation animation;
    animation.parseKeys(pairsOf({{"frame_time", "0.5"}, {"times", "0.1,0.2"}}), fixtures::engineLayers());
    const float kExpected[] = {0.1f, 0.2f, 0.5f, 0.5f};
    for (int frame = 0; frame < 4; ++frame)
        EXPECT_FLOAT_EQ(animation.getFrameDuration(frame), kExpected[frame]) << frame;
    // A negative index also falls back to frame_time.
    EXPECT_FLOAT_EQ(animation.getFrameDuration(-1), 0.5f);
}

TEST(ImageAnimationKeys, checkAppliesAnchorScaleAndDepthToEveryFrame)
{
    struct Case {
        const char* zList; // nullptr: no depth list
        std::vector<float> expectedDepths;
        int lengthMessages;
    };
    const Case kCases[] = {
        {nullptr, {0.5f, 0.5f, 0.5f, 0.5f}, 0},
        {"1,2,3,4", {1.0f, 2.0f, 3.0f, 4.0f}, 0},
        {"1,2,3", {0.5f, 0.5f, 0.5f, 0.5f}, 1}, // wrong length: the single offset is used
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        std::vector<XKImage*> images;
        for (int i = 0; i < 4; ++i) {
            images.push_back(fixtures::makeImage("f/" + std::to_string(i) + ".png"));
            // Trims differ per frame so the offset formula shows. Frame 2, for example, has trim
            // (2, 4) and anchor (10, 20), which gives offset (-8, -16).
            images.back()->m_trimX = i;
            images.back()->m_trimY = 2 * i;
        }
        XKKeyValuePairList pairs = pairsOf({{"image_layer", "static"},
                                            {"anchor_pos_x", "10"},
                                            {"anchor_pos_y", "20"},
                                            {"scale2d", "1.5"},
                                            {"offset_z", "0.5"}});
        if (c.zList != nullptr)
            pairs.emplace_back("z_list", c.zList);
        std::unique_ptr<XKImageAnimation> animation(
            XKImageAnimation::createFromImages(images, nullptr, pairs, fixtures::engineLayers()));
        ASSERT_EQ(animation->getFrameCount(), 4);
        for (int i = 0; i < 4; ++i) {
            const XKImageEntry& frame = animation->getFrames()[static_cast<size_t>(i)];
            const XKImage* image = frame.getImage();
            EXPECT_FLOAT_EQ(image->m_anchorX, 10.0f);
            EXPECT_FLOAT_EQ(image->m_anchorY, 20.0f);
            EXPECT_FLOAT_EQ(image->m_offsetX, static_cast<float>(i) - 10.0f);
            EXPECT_FLOAT_EQ(image->m_offsetY, static_cast<float>(2 * i) - 20.0f);
            EXPECT_FLOAT_EQ(frame.scale, 1.5f);
            EXPECT_FLOAT_EQ(frame.angle, 0.0f);
            EXPECT_FLOAT_EQ(frame.depthOffset, c.expectedDepths[static_cast<size_t>(i)]);
        }
        // A z_list whose length differs from the four frames logs this message once, and every
        // frame falls back to offset_z 0.5.
        EXPECT_EQ(fixtures::countInErrorLog(
                      "Height values list in animation not same size as animation frame list."),
                  c.lengthMessages);
        // The depth list survives only when it was given and its length matched; a mismatched list
        // is dropped.
        EXPECT_EQ(animation->hasDepthList(), c.zList != nullptr && c.lengthMessages == 0);
        // The animation is destroyed before the images it retains are deleted.
        animation.reset();
        fixtures::deleteImages(images);
    }
}

TEST(AnimationGroupKeys, anchorsStartAtZeroAndReadTheirKeys)
{
    const XKAnimationGroup empty;
    EXPECT_FLOAT_EQ(empty.getAnchorX(), 0.0f);
    EXPECT_FLOAT_EQ(empty.getAnchorY(), 0.0f);
    EXPECT_FLOAT_EQ(empty.getAnchorY2(), 0.0f);

    XKAnimationGroup group;
    // offset_z is passed as well, but no group getter for it is checked here. times is stored as
    // given, with no tie to a frame count.
    group.parseKeys(pairsOf({{"anchor_pos_x", "3"},
                             {"anchor_pos_y", "4"},
                             {"anchor_pos_y2", "5"},
                             {"frame_time", "0.2"},
                             {"loop", "0"},
                             {"times", "1,2"},
                             {"offset_z", "9"}}),
                    fixtures::engineLayers());
    EXPECT_FLOAT_EQ(group.getAnchorX(), 3.0f);
    EXPECT_FLOAT_EQ(group.getAnchorY(), 4.0f);
    EXPECT_FLOAT_EQ(group.getAnchorY2(), 5.0f);
    EXPECT_FLOAT_EQ(group.getFrameTime(), 0.2f);
    EXPECT_EQ(group.getLoopMode(), 0);
    EXPECT_EQ(group.getFrameTimes(), (std::vector<float>{1.0f, 2.0f}));
}
