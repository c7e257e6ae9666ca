// The static object base and what stands on it without swaying: the shared helpers,
// colour and height queries, the morph, the rock fade and messages, the jump rock,
// the rock square, rolling stones, pattern stones and their colour blend, patches.
#include "scenery/support/scenery_scene.h"

#include "core/color.h"
#include "render/color_table.h"
#include "render/image.h"
#include "render/static_group.h"
#include "scenery/bush.h"
#include "scenery/grass.h"
#include "scenery/patch.h"
#include "scenery/rock.h"
#include "scenery/rock_jump.h"
#include "scenery/rock_square.h"
#include "scenery/scenery_codes.h"
#include "scenery/stone.h"
#include "scenery/stone_pattern.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using scenerytest::kGroundHeight;
using scenerytest::Recorder;
using scenerytest::Scene;

namespace {

// One frame at 60 updates per second, the step every segment update in these tests uses.
constexpr float kDt = 1.0f / 60.0f;

// Writes the object into a record of exactly `size` bytes and rebuilds a fresh object of the same
// type from it. A failed serialize or deserialize is reported through EXPECT_TRUE, but the pointer
// is still returned. The caller owns the new object and must delete it.
template <typename T>
T* readBack(const T& object, Scene& scene, uint32_t size)
{
    ASceneStringTable strings;
    std::vector<uint8_t> record(size);
    EXPECT_TRUE(object.serialize(record, strings));
    T* restored = new T();
    // The restored object is not made through the scene, so it gets the test's segment here,
    // before deserialize runs.
    restored->m_segment = &scene.segment;
    EXPECT_TRUE(restored->deserialize(record, strings));
    return restored;
}

// Counts objects of one type in both the static and the dynamic lists. Any object flagged as
// removed is skipped, so objects still listed but marked for removal do not count.
int32_t countOfType(const AWorldSegment& segment, uint16_t typeId)
{
    int32_t n = 0;
    for (const AGameObjectList* list : {&segment.getStaticObjects(), &segment.getDynamicObjects()}) {
        for (size_t i = 0; i < list->size(); ++i) {
            const AGameObject* object = (*list)[i];
            if (object->m_typeId == typeId && (object->m_flags & kObjectFlagRemoved) == 0)
                ++n;
        }
    }
    return n;
}

} // namespace

// [SECTION] Shared helpers

TEST(SceneryHelpers, twoDigitTextsAndVariants)
{
    // Numbers below ten get a leading zero; wider numbers are written in full, so 123 stays "123".
    const std::pair<int32_t, const char*> texts[] = {{0, "00"}, {7, "07"}, {9, "09"}, {12, "12"}, {123, "123"}};
    for (const auto& [n, text] : texts)
        EXPECT_EQ(twoDigitString(n), text) << n;

    // A fixed seed makes the 200 draws repeatable. Equal bounds must give that bound, and
    // otherwise each draw must lie in the inclusive range 8 to 12.
    XKRandom random(5);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(randomVariant(random, 3, 3), 3);
        const int32_t v = randomVariant(random, 8, 12);
        EXPECT_GE(v, 8);
        EXPECT_LE(v, 12);
    }
}

TEST(SceneryHelpers, linesCrossOrTouch)
{
    struct Case {
        const char* what;
        glm::vec2 p, a, b, c;
        bool crosses;
    };
    // The segments run p to a and b to c. An end lying on the other segment counts as crossing. In
    // "lines cross outside" the infinite lines meet, but the segments do not.
    const Case cases[] = {
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {"one ends on the other", {0, 0}, {10, 0}, {5, 0}, {5, 10}, true},
        {"parallel side by side", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false},
        {"lines cross outside", {0, 0}, {1, 1}, {10, 0}, {9, 1}, false},
        {"apart on one line's side", {0, 0}, {10, 0}, {3, 1}, {6, 5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linesCross(c.p, c.a, c.b, c.c), c.crosses) << c.what;
}

// findPaletteRow should return a pointer into the scheme image only when the whole row of the
// table lies inside it. It should return null for any part outside, for a negative start, for an
// empty table, for a missing segment, and when start plus width or start plus row would overflow
// 32 bits.
TEST(SceneryHelpers, paletteRowsLieWholeInsideTheScheme)
{
    Scene scene;
    const XKImage* image = scene.segment.m_colorScheme.image;
    ASSERT_NE(image, nullptr);
    const int32_t width = image->m_width;
    const int32_t height = image->m_height;
    // The largest int32 forces the overflow cases: 1 plus this width, or this y plus row 1, cannot
    // be held in 32 bits.
    const int32_t most = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* what;
        XKColorTable table;
        uint32_t row;
        bool found;
    };
    // The cases read the table as x, y, width, row count. The width - 4 with 4 colours case ends
    // exactly on the right edge. Starting at height - 1 and asking for row 1 lands on y = height,
    // one past the last row.
    const Case cases[] = {
        {"a row inside", XKColorTable(2, 1, 4, 3), 2, true},
        {"a row that ends on the right edge", XKColorTable(width - 4, 0, 4, 1), 0, true},
        {"a row one colour too wide", XKColorTable(width - 4, 0, 5, 1), 0, false},
        {"a width whose end overflows 32 bits", XKColorTable(1, 0, most, 1), 0, false},
        {"both at the top of the range", XKColorTable(most, most, most, most), 0, false},
        {"a column left of the image", XKColorTable(-1, 0, 2, 1), 0, false},
        {"a row below the image", XKColorTable(0, height - 1, 1, 2), 1, false},
        {"a row whose start overflows 32 bits", XKColorTable(0, most, 1, 1), 1, false},
        {"no colours", XKColorTable(0, 0, 0, 1), 0, false},
    };
    const auto* pixels = reinterpret_cast<const uint32_t*>(image->m_pixels);
    for (const Case& c : cases) {
        const uint32_t* row = findPaletteRow(c.table, c.row, &scene.segment);
        EXPECT_EQ(row != nullptr, c.found) << c.what;
        if (row != nullptr) {
            // The expected start is (y + row) * width + x. For table (2, 1, 4, 3) and row 2 that
            // is pixels + 3 * width + 2.
            EXPECT_EQ(row, pixels + static_cast<size_t>(c.table.getY() + static_cast<int32_t>(c.row)) *
                                        static_cast<size_t>(width) + static_cast<size_t>(c.table.getX()))
                << c.what;
        }
    }
    EXPECT_EQ(findPaletteRow(XKColorTable(2, 1, 4, 3), 0, nullptr), nullptr);
}

// [SECTION] Colour and height queries

TEST(StaticObject, queriesAnswerDefaultsWithoutALookAndTheRowWithOne)
{
    // A rock built without the scene has no palette and no layers, so each query falls back to a
    // fixed default: magenta, white, white and a height of 45.
    ARock bare;
    EXPECT_EQ(bare.getColorAtHeight(10.0f), kColorMagenta);
    EXPECT_EQ(bare.getLastColor(), kColorWhite);
    EXPECT_EQ(bare.getRandomColor(), kColorWhite);
    EXPECT_EQ(bare.getHeight(), 45.0f);

    Scene scene;
    ARock* rock = scene.make<ARock>("rocklarge", {0, 0});
    ASSERT_NE(rock, nullptr);
    ASSERT_NE(rock->m_palette, nullptr);
    const auto& layers = rock->m_staticGroup->getEntries();
    ASSERT_GE(layers.size(), 2u);
    const int32_t w = rock->paletteWidth();
    ASSERT_GE(w, static_cast<int32_t>(layers.size()));
    // The test expects the palette entry at the last layer's index, layers.size() - 1, for a
    // height of 0 and for one far above the rock alike.
    const Color top = Color::fromPacked(rock->m_palette[layers.size() - 1]);
    EXPECT_EQ(rock->getColorAtHeight(0.0f), top);
    EXPECT_EQ(rock->getColorAtHeight(1e6f), top);
    // The last colour is the final entry of the palette row (index w - 1). The height is the depth
    // offset of the topmost layer.
    EXPECT_EQ(rock->getLastColor(), Color::fromPacked(rock->m_palette[w - 1]));
    EXPECT_EQ(rock->getHeight(), layers.back().depthOffset);
    // Twenty draws, each of which must equal one of the w entries in the rock's palette row.
    for (int i = 0; i < 20; ++i) {
        const Color c = rock->getRandomColor();
        bool inRow = false;
        for (int32_t k = 0; k < w; ++k)
            inRow = inRow || c == Color::fromPacked(rock->m_palette[k]);
        EXPECT_TRUE(inRow);
    }
}

// [SECTION] Rocks

TEST(Rock, readBackRedrawsTheSameSeededLookWithoutTouchingTheSegment)
{
    Scene scene;
    ARock* rock = scene.make<ARock>("rocklarge", {0, 0});
    ASSERT_NE(rock, nullptr);
    // Peeks at the next number of the segment's generator without consuming it. After readBack the
    // same number must still come next, so rebuilding the look must not draw from the segment's
    // random state.
    scene.segment.m_random.pushState();
    const uint32_t next = scene.segment.m_random.nextUInt32();
    scene.segment.m_random.popState();
    ARock* restored = readBack(*rock, scene, kRockRecordSize);
    EXPECT_EQ(scene.segment.m_random.nextUInt32(), next);
    ASSERT_NE(restored->m_staticGroup, nullptr);
    EXPECT_EQ(restored->m_mirrored, rock->m_mirrored);
    const auto& a = rock->m_staticGroup->getEntries();
    const auto& b = restored->m_staticGroup->getEntries();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_FLOAT_EQ(a[i].angle, b[i].angle);
        EXPECT_FLOAT_EQ(a[i].scale, b[i].scale);
        // Each layer shares layer 0's angle, and each scale lies in [0.9, 1.0).
        EXPECT_EQ(a[i].angle, a[0].angle); // one angle and scale for all layers
        EXPECT_GE(a[i].scale, 0.9f);
        EXPECT_LT(a[i].scale, 1.0f);
    }
    delete restored;
}

TEST(Rock, messagesFadeRemoveHideAndShow)
{
    struct Case {
        const char* what;
        const char* desc;
        int32_t code;
        bool hidden, removed;
    };
    // A large rock is removed on fade away or destroyed, and only hidden on fade and hide. A jump
    // rock ignores all three messages.
    const Case cases[] = {
        {"fade away", "rocklarge", SceneryMessage::kFadeAway, true, true},
        {"destroyed", "rocklarge", SceneryMessage::kDestroyed, true, true},
        {"fade and hide", "rocklarge", SceneryMessage::kFadeAndHide, true, false},
        {"jump rock: fade away", "rockjump1", SceneryMessage::kFadeAway, false, false},
        {"jump rock: destroyed", "rockjump1", SceneryMessage::kDestroyed, false, false},
        {"jump rock: fade and hide", "rockjump1", SceneryMessage::kFadeAndHide, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        ARock* rock = scene.make<ARock>(c.desc, {0, 0}, "subject");
        ASSERT_NE(rock, nullptr);
        // The post-load pass runs first, so the message acts on a rock that is fully set up in the
        // segment.
        scene.segment.runPostLoadUpdate();
        // Recorded so the test can check that a hidden rock keeps its collision radius.
        const float radius = rock->m_body.radius;
        scene.send(*rock, c.code, nullptr);
        scene.settle(rock);
        scene.segment.update(kDt);
        // A missing name means the rock left the segment and was deleted. The loop skips to the
        // next case so the dangling pointer is never read.
        const bool removed = scene.segment.findObject("subject") == nullptr; // and deleted
        EXPECT_EQ(removed, c.removed);
        if (removed)
            continue;
        EXPECT_EQ((rock->m_flags & kObjectFlagHidden) != 0, c.hidden);
        EXPECT_FLOAT_EQ(rock->m_body.radius, radius);
        // While hidden, the rock's body is soft and small. kAppear clears the hidden flag at once
        // and restarts the fade at 0.1. Settling brings the fade to 1 and the body back to static.
        if (c.hidden && !c.removed) {
            EXPECT_EQ(rock->m_body.kind, kStaticSoftSmall);
            scene.send(*rock, SceneryMessage::kAppear, nullptr);
            EXPECT_EQ(rock->m_flags & kObjectFlagHidden, 0u);
            EXPECT_FLOAT_EQ(rock->m_fade.value, 0.1f);
            scene.settle(rock);
            EXPECT_FLOAT_EQ(rock->m_fade.value, 1.0f);
            EXPECT_EQ(rock->m_body.kind, kStatic);
        }
    }
}

TEST(Rock, jumpRockAlwaysAsksForTheJump)
{
    Scene scene;
    ARockJump* rock = scene.make<ARockJump>("rockjump1", {0, 0});
    ASSERT_NE(rock, nullptr);
    // A jump rock reports 165 as its height, carries every protected flag, and waits on the
    // run-once list until the post-load pass.
    EXPECT_EQ(rock->getHeight(), 165.0f);
    EXPECT_EQ(rock->m_flags & kObjectFlagsProtected, kObjectFlagsProtected);
    EXPECT_TRUE(scene.onRunOnceList(rock));
    scene.segment.runPostLoadUpdate();
    EXPECT_FALSE(rock->m_pendingClear);
    // The avatar recorder sits 70 units from the rock along x.
    Recorder avatar(kTypeIdAvatar, {70, 0});
    // Two touches give two kJump requests, so the request repeats on each touch, not only the
    // first.
    scene.send(*rock, SceneryMessage::kTouch, &avatar);
    scene.send(*rock, SceneryMessage::kTouch, &avatar);
    EXPECT_EQ(avatar.requests, (std::vector<int32_t>{SceneryMessage::kJump, SceneryMessage::kJump}));
}

TEST(Rock, morphTurnsALargeRockIntoABushAndSparesProtectedOnes)
{
    Scene scene;
    ARock* rock = scene.make<ARock>("rocklarge", {0, 0}, "morphed");
    ARockJump* jump = scene.make<ARockJump>("rockjump1", {500, 0});
    ASSERT_TRUE(rock != nullptr && jump != nullptr);
    scene.segment.runPostLoadUpdate();
    scene.send(*rock, SceneryMessage::kMorph, nullptr);
    scene.send(*jump, SceneryMessage::kMorph, nullptr);
    // The plain rock hides as soon as it gets kMorph; the protected jump rock does not react.
    EXPECT_NE(rock->m_flags & kObjectFlagHidden, 0u);
    EXPECT_EQ(jump->m_flags & kObjectFlagHidden, 0u);
    // One update removes the named rock and leaves exactly one bush within 5 units of the origin,
    // no more than 1 unit off on either axis.
    scene.segment.update(kDt);
    EXPECT_EQ(scene.segment.findObject("morphed"), nullptr);
    std::vector<AGameObject*> bushes;
    scene.segment.getObjectsOfType({0, 0}, 5.0f, SceneryType::kBush, bushes);
    ASSERT_EQ(bushes.size(), 1u);
    EXPECT_LE(std::fabs(bushes[0]->m_position.x), 1.0f);
    EXPECT_LE(std::fabs(bushes[0]->m_position.y), 1.0f);
}

TEST(Rock, rockSquareIgnoresEveryMessageAndReadsBack)
{
    Scene scene;
    ARockSquare* square = scene.make<ARockSquare>("rocksquare1", {0, 0});
    ASSERT_NE(square, nullptr);
    ASSERT_NE(square->m_topGroup, nullptr);
    // Every message a plain rock reacts to is sent here, each followed by an update, and the
    // square must be neither hidden nor removed after any of them.
    for (const int32_t code : {SceneryMessage::kFadeAway, SceneryMessage::kDestroyed, SceneryMessage::kFadeAndHide,
             SceneryMessage::kMorph}) {
        scene.send(*square, code, nullptr);
        scene.segment.update(kDt);
        EXPECT_EQ(square->m_flags & (kObjectFlagHidden | kObjectFlagRemoved), 0u) << code;
    }
    // A rock square's record is 76 bytes, and it rebuilds both the bottom group and the top group.
    ARockSquare* restored = readBack(*square, scene, 76);
    ASSERT_NE(restored->m_topGroup, nullptr);
    EXPECT_EQ(restored->m_bottomMirrored, square->m_bottomMirrored);
    EXPECT_EQ(restored->m_topMirrored, square->m_topMirrored);
    EXPECT_EQ(restored->m_topPalette, square->m_topPalette);
    for (const auto& [x, y] : {std::pair{square->m_staticGroup, restored->m_staticGroup},
             std::pair{square->m_topGroup, restored->m_topGroup}}) {
        ASSERT_EQ(x->getEntries().size(), y->getEntries().size());
        for (size_t i = 0; i < x->getEntries().size(); ++i) {
            // Angles must be whole quarter turns: pi gives 2, pi / 2 gives 1, within 1e-4.
            const float quarter = x->getEntries()[i].angle / (std::numbers::pi_v<float> / 2.0f);
            EXPECT_NEAR(quarter, std::round(quarter), 1e-4f);
            EXPECT_FLOAT_EQ(x->getEntries()[i].angle, y->getEntries()[i].angle);
            EXPECT_FLOAT_EQ(x->getEntries()[i].scale, y->getEntries()[i].scale);
        }
    }
    delete restored;
}

// [SECTION] Stones

TEST(Stone, kicksReachOnly100UnitsAndCountAtLeast30Away)
{
    struct Case {
        float distance;
        int32_t code;
        // Expected speed: strength = factor * 2.3e7 / max(distance, 30), then speed = strength /
        // mass * 0.03, with up to 20% random spread either way. At 10 units the distance is
        // clamped to 30, so k = 2.3e7 / 30 / mass * 0.03 = 23000 / mass.
        float factor; // of 2.3e7 / max(distance, 30); 0 for no kick
    };
    // A kick reaches up to 99 units; at 100 and beyond nothing happens. A fade-away kick is 0.85
    // as strong. kFadeAndHide is not a kick at any distance.
    const Case cases[] = {
        {10.0f, SceneryMessage::kTouch, 1.0f},
        {60.0f, SceneryMessage::kShake, 1.0f},
        {60.0f, SceneryMessage::kFadeAway, 0.85f},
        {99.0f, SceneryMessage::kDestroyed, 1.0f},
        {100.0f, SceneryMessage::kTouch, 0.0f},
        {250.0f, SceneryMessage::kTouch, 0.0f},
        {20.0f, SceneryMessage::kFadeAndHide, 0.0f}, // not a kick
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " code " << c.code);
        Scene scene;
        AStone* stone = scene.make<AStone>("stone1", {0, 0});
        ASSERT_NE(stone, nullptr);
        // The kicker stands on negative x, so the stone must be driven towards positive x.
        Recorder kicker(kTypeIdAvatar, {-c.distance, 0});
        scene.send(*stone, c.code, &kicker);
        const float speed = glm::length(stone->m_velocity);
        if (c.factor == 0.0f) {
            EXPECT_EQ(speed, 0.0f);
            EXPECT_FALSE(stone->isRolling());
            continue;
        }
        const float strength = c.factor * 2.3e7f / std::max(c.distance, 30.0f);
        const float k = strength / stone->m_body.mass * 0.03f;
        EXPECT_GE(speed, 0.8f * k * 0.999f);
        EXPECT_LT(speed, 1.2f * k * 1.001f);
        EXPECT_GT(stone->m_velocity.x, 0.0f);
        EXPECT_TRUE(stone->isRolling());
        // A rolling stone must be queued for post-load updates, which is what moves it.
        EXPECT_TRUE(scene.onPostLoadList(stone));
    }
    Scene scene;
    AStone* stone = scene.make<AStone>("stone1", {0, 0});
    // A kick with no sender does not set the stone rolling.
    scene.send(*stone, SceneryMessage::kTouch, nullptr);
    EXPECT_FALSE(stone->isRolling());
}

TEST(Stone, bouncesOffAWallOf100AndClimbsAStepOf99)
{
    for (const float step : {100.0f, 99.0f}) {
        SCOPED_TRACE(step);
        Scene scene;
        // The 512-unit ground is split into 32 samples, 16 apart, so the first sample at or beyond
        // x = 40 is at 48. From there on the ground rises by `step`.
        segmenttest::fillGround(scene.segment, 8, 8, 512.0f, 32,
            [step](float x, float) { return x >= 40.0f ? kGroundHeight + step : kGroundHeight; });
        AStone* stone = scene.make<AStone>("stone1", {0, 0});
        ASSERT_NE(stone, nullptr);
        stone->m_velocity = {900.0f, 0.0f};
        // The rolling flag is set directly, so the stone starts moving without a kick.
        stone->m_rolling = true;
        float highest = stone->m_position.z;
        bool turnedBack = false;
        // At most 30 updates, half a second, or until the stone stops rolling.
        for (int i = 0; i < 30 && stone->isRolling(); ++i) {
            const float before = stone->m_velocity.x;
            stone->postLoadUpdate(kDt);
            highest = std::max(highest, stone->m_position.z);
            turnedBack = turnedBack || (before > 0.0f && stone->m_velocity.x < 0.0f);
            EXPECT_EQ(stone->m_body.x, stone->m_position.x);
        }
        // A rise of 100 acts as a wall: the stone never gets higher, reverses along x, and stays
        // short of the first raised sample. A rise of 99 is climbed, up to its top exactly.
        if (step >= 100.0f) {
            EXPECT_EQ(highest, kGroundHeight);
            EXPECT_TRUE(turnedBack);
            EXPECT_LT(stone->m_position.x, 48.0f); // the first sample of the wall
        } else {
            EXPECT_EQ(highest, kGroundHeight + step);
        }
    }
}

TEST(Stone, fallsWithGravityAndSettlesOnTheGround)
{
    Scene scene;
    AStone* stone = scene.make<AStone>("stone1", {0, 0});
    ASSERT_NE(stone, nullptr);
    stone->m_position.z = kGroundHeight + 200.0f;
    // A tiny impulse only starts the rolling state. The drop from 200 above the ground tests the
    // fall.
    stone->applyImpulse(1.0f, {1.0f, 0.0f});
    ASSERT_TRUE(stone->isRolling());
    stone->postLoadUpdate(kDt);
    // After one frame, vertical speed is -300 * kDt = -5, a gravity of 300 units per second
    // squared.
    EXPECT_FLOAT_EQ(stone->m_verticalVelocity, -300.0f * kDt);
    // Up to 2000 steps. The stone must end resting exactly on the ground with all speeds zero and
    // its rotation kept in (-pi, pi].
    scene.settle(stone, kDt, 2000);
    EXPECT_FALSE(stone->isRolling());
    EXPECT_EQ(stone->m_position.z, kGroundHeight);
    EXPECT_EQ(stone->m_verticalVelocity, 0.0f);
    EXPECT_EQ(stone->m_velocity, glm::vec2(0.0f));
    EXPECT_GT(stone->m_rotation, -std::numbers::pi_v<float>);
    EXPECT_LE(stone->m_rotation, std::numbers::pi_v<float>);
}

TEST(Stone, readBackIsAtRestWithTheSameLook)
{
    Scene scene;
    AStone* stone = scene.make<AStone>("stone1", {0, 0});
    ASSERT_NE(stone, nullptr);
    stone->m_rotation = 1.25f;
    AStone* restored = readBack(*stone, scene, kStoneRecordSize);
    // The record keeps the rotation exactly, but the restored stone is not rolling.
    EXPECT_EQ(restored->m_rotation, 1.25f);
    EXPECT_FALSE(restored->isRolling());
    const auto& a = stone->m_staticGroup->getEntries();
    const auto& b = restored->m_staticGroup->getEntries();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_FLOAT_EQ(a[i].angle, b[i].angle);
        EXPECT_FLOAT_EQ(a[i].scale, b[i].scale);
    }
    delete restored;
}

TEST(Stone, patternStoneBlendsOffItsMarkedGroundAndTellsItsOwnerOnce)
{
    constexpr uint8_t kMarked = 2;
    Scene scene;
    // Ground of kind 2 is marked within 24 units of the origin, so only the samples nearest the
    // stone carry it.
    segmenttest::fillFlatGround(scene.segment, 8, 8, 512.0f, 32, kGroundHeight); // samples 16 apart
    scene.segment.setGroundKindInRadius({0, 0}, 24.0f, kMarked);
    AStonePattern* stone = scene.make<AStonePattern>("stone_pattern", {0, 0});
    ASSERT_NE(stone, nullptr);
    ASSERT_TRUE(stone->m_blend.isBound());
    EXPECT_FALSE(stone->m_blended);

    // The owner is a recorder of type 4101 far from the stone. kStoneRegister makes the sender the
    // stone's owner.
    Recorder pattern(4101, {600, 600});
    scene.send(*stone, SceneryMessage::kStoneRegister, &pattern);
    EXPECT_EQ(stone->m_owner, &pattern);
    // A second sender 20 units away on negative x shoots the stone, so it rolls towards positive x
    // but is not yet blended.
    Recorder shooter(4101, {-20, 0});
    scene.send(*stone, SceneryMessage::kStoneShoot, &shooter);
    ASSERT_TRUE(stone->isRolling());
    EXPECT_GT(stone->m_velocity.x, 0.0f);
    EXPECT_FALSE(stone->m_blended);
    stone->m_velocity = {900.0f, 0.0f}; // sure to leave the marked ground
    // Once the stone has come to rest off the marked ground it must be fully blended. The owner
    // must have recorded exactly one message, kStoneShoot.
    scene.settle(stone, kDt, 5000);
    EXPECT_TRUE(stone->m_blended);
    EXPECT_EQ(stone->m_blendFactor, 1.0f);
    EXPECT_EQ(pattern.messages, std::vector<int32_t>{SceneryMessage::kStoneShoot});

    // Read back on unmarked ground: blended at its first post-load update, silently.
    AStonePattern* restored = readBack(*stone, scene, kStoneRecordSize);
    // Set by hand so that any message the restored stone sends to its owner would be recorded.
    restored->m_owner = &pattern;
    EXPECT_TRUE(scene.onRunOnceList(restored));
    // The first post-load update finds unmarked ground and blends fully. The owner's message count
    // stays at one, so no second message is sent.
    EXPECT_TRUE(restored->postLoadUpdate(kDt));
    EXPECT_TRUE(restored->m_blended);
    EXPECT_EQ(restored->m_blendFactor, 1.0f);
    EXPECT_EQ(pattern.messages.size(), 1u);
    // Taken off the run-once list before deletion, so the segment keeps no pointer to the freed
    // object.
    scene.segment.cancelRunOncePostLoad(restored);
    delete restored;
}

// [SECTION] Patches

TEST(Patch, scattersItsCountOfObjectsWithinItsRadius)
{
    Scene scene;
    const AGameObjectDesc* desc = scene.registry->getObjectDesc("patch_grass");
    ASSERT_NE(desc, nullptr);
    APatch* patch = scene.make<APatch>("patch_grass", {100, 100});
    ASSERT_NE(patch, nullptr);
    // After one update the patch must have scattered exactly the descriptor's m_p1 grass objects.
    // Each of them must lie within the patch radius plus 1 unit of its centre.
    EXPECT_EQ(patch->m_typeId, 16);
    scene.segment.update(kDt);
    EXPECT_EQ(countOfType(scene.segment, SceneryType::kGrass), desc->m_p1);
    std::vector<AGameObject*> near;
    scene.segment.getObjectsOfType({100, 100}, patch->m_body.radius + 1.0f, SceneryType::kGrass, near);
    EXPECT_EQ(static_cast<int32_t>(near.size()), desc->m_p1);
}
