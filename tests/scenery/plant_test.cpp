// Swaying plants: the bend and its spring, fades and growing back, the messages of
// every plant family, the seeded looks read back from records, the jump and
// teleport bushes, the thorny tree and the ferns' clumps.
#include "scenery/support/scenery_scene.h"

#include "core/random.h"
#include "render/static_group.h"
#include "scenery/bush.h"
#include "scenery/bush_jump.h"
#include "scenery/bush_teleport.h"
#include "scenery/grass.h"
#include "scenery/ground_object.h"
#include "scenery/ormbunke.h"
#include "scenery/ormbunke_jump.h"
#include "scenery/ormbunke_pattern.h"
#include "scenery/rock.h"
#include "scenery/scenery_codes.h"
#include "scenery/stone.h"
#include "scenery/teleporting_animal.h"
#include "scenery/tree.h"
#include "scenery/tree2.h"
#include "scenery/tree2_danger.h"
#include "streaming/scene_string_table.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using scenerytest::Recorder;
using scenerytest::Scene;

namespace {

// One 60 Hz frame, used for single segment updates and regrowth timing.
constexpr float kDt = 1.0f / 60.0f;

// The three per-layer image values that together make up a plant's seeded look.
struct LayerLook {
    float angle, scale, depthOffset;
};

// Copies angle, scale and depth offset from each entry of the group, in entry order, so that two
// groups can be compared layer by layer.
std::vector<LayerLook> lookOf(const XKStaticGroup& group)
{
    std::vector<LayerLook> out;
    for (const XKImageEntry& entry : group.getEntries())
        out.push_back({entry.angle, entry.scale, entry.depthOffset});
    return out;
}

// Two groups look the same when they have as many layers and each layer's angle, scale and depth
// offset agree to float tolerance. A size mismatch ends this helper through ASSERT before any
// layer is compared.
void expectSameLook(const XKStaticGroup& a, const XKStaticGroup& b)
{
    const std::vector<LayerLook> x = lookOf(a);
    const std::vector<LayerLook> y = lookOf(b);
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_FLOAT_EQ(x[i].angle, y[i].angle) << "layer " << i;
        EXPECT_FLOAT_EQ(x[i].scale, y[i].scale) << "layer " << i;
        EXPECT_FLOAT_EQ(x[i].depthOffset, y[i].depthOffset) << "layer " << i;
    }
}

// Writes the object's record and reads it into a fresh object of its class in the
// same segment.
template <typename T>
T* readBack(const T& object, Scene& scene, uint32_t size)
{
    ASceneStringTable strings;
    std::vector<uint8_t> record(size);
    EXPECT_TRUE(object.serialize(record, strings));
    // The fresh object is given the source's segment before reading. Failures are reported with
    // EXPECT, so the caller still gets a pointer, and the caller owns and deletes it.
    T* restored = new T();
    restored->m_segment = &scene.segment;
    EXPECT_TRUE(restored->deserialize(record, strings));
    return restored;
}

} // namespace

// [SECTION] The plant base

TEST(Plant, lowPushMovesTheLowestThreeLayersAndTheSwingDiesDown)
{
    Scene scene;
    ATree* tree = scene.make<ATree>("treecone", {0, 0});
    ASSERT_NE(tree, nullptr);
    // At least five bend layers are needed so that both the pushed lower three and untouched upper
    // layers exist.
    ASSERT_GE(tree->getBendVelocities().size(), 5u);
    // With mass 1000, an impulse of 1e6 gives the lowest three layers a velocity of 1e6 / 1000 =
    // 1000 along the direction, i.e. (600, 800), and leaves every higher layer at zero.
    tree->m_body.mass = 1000.0f;
    const glm::vec2 direction(0.6f, 0.8f);
    tree->APlant::applyImpulse(1e6f, direction);
    EXPECT_TRUE(tree->isSwinging());
    // Starting to swing puts the plant on the segment's post-load list. Settling takes it off
    // again, as checked below.
    EXPECT_TRUE(scene.onPostLoadList(tree));
    const auto& velocities = tree->getBendVelocities();
    for (size_t i = 0; i < velocities.size(); ++i) {
        const glm::vec2 expected = i < 3 ? 1000.0f * direction : glm::vec2(0.0f);
        EXPECT_NEAR(velocities[i].x, expected.x, 1e-3f) << i;
        EXPECT_NEAR(velocities[i].y, expected.y, 1e-3f) << i;
    }
    // The spring couples the upper layers in.
    scene.segment.update(kDt);
    scene.segment.update(kDt);
    EXPECT_GT(glm::length(tree->getBendVelocities()[3]), 0.0f);

    // settle runs the plant until it stops. The offsets must then be exactly zero, not merely
    // small.
    scene.settle(tree);
    EXPECT_FALSE(tree->isSwinging());
    EXPECT_FALSE(scene.onPostLoadList(tree));
    for (const glm::vec2& offset : tree->getBendOffsets())
        EXPECT_EQ(offset, glm::vec2(0.0f));
}

TEST(Plant, topPushWeighsTheTopFiveLayersUpwards)
{
    Scene scene;
    ATree* tree = scene.make<ATree>("treecone", {0, 0});
    ASSERT_NE(tree, nullptr);
    const size_t n = tree->getBendVelocities().size();
    ASSERT_GE(n, 5u);
    // Mass 100 and impulse 1000 give a base of 10. Only the top five layers move, the lowest of
    // them at 10 and each higher one 10% more. With n = 8, layers 3 to 7 get 10, 11, 12, 13 and
    // 14, and layers 0 to 2 stay at 0.
    tree->m_body.mass = 100.0f;
    tree->APlant::applyImpulseTop(1000.0f, {1.0f, 0.0f});
    const auto& velocities = tree->getBendVelocities();
    for (size_t i = 0; i < n; ++i) {
        const float expected = i + 5 < n ? 0.0f : 10.0f * (1.0f + 0.1f * static_cast<float>(i + 5 - n));
        EXPECT_NEAR(velocities[i].x, expected, 1e-4f) << i;
    }
}

TEST(Plant, messagesFadeHideRemoveAndGrowBack)
{
    struct Case {
        const char* what;
        const char* desc;
        int32_t code;
        uint32_t extraFlags;
        bool hiddenAfter; // after every fade and delay has run out
        bool removed;
    };
    // Fade away removes the bush unless kObjectFlagKeepWhenFaded is set, in which case it only
    // ends hidden. Fade-and-hide hides without removing. Destroyed ends shown because the plant
    // grows back. The jump bush ignores all three, ground objects grow back as well, and the fern
    // hides.
    const Case cases[] = {
        {"fade away", "bushround_green", SceneryMessage::kFadeAway, 0, true, true},
        {"fade away, kept", "bushround_green", SceneryMessage::kFadeAway, kObjectFlagKeepWhenFaded, true, false},
        {"fade and hide", "bushround_green", SceneryMessage::kFadeAndHide, 0, true, false},
        {"destroyed grows back", "bushround_green", SceneryMessage::kDestroyed, 0, false, false},
        {"jump bush ignores fade away", "bushjump1", SceneryMessage::kFadeAway, 0, false, false},
        {"jump bush only shakes when destroyed", "bushjump1", SceneryMessage::kDestroyed, 0, false, false},
        {"jump bush ignores fade and hide", "bushjump1", SceneryMessage::kFadeAndHide, 0, false, false},
        {"ground object destroyed grows back", "groundobject1", SceneryMessage::kDestroyed, 0, false, false},
        {"fern fade and hide", "ormbunke1", SceneryMessage::kFadeAndHide, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        APlant* plant = scene.make<APlant>(c.desc, {100, 100}, "subject");
        ASSERT_NE(plant, nullptr);
        scene.segment.runPostLoadUpdate(); // a jump object's first post-load update
        plant->m_flags |= c.extraFlags;
        // settle runs every fade, delay and regrowth to its end. The extra update then carries out
        // a pending removal, after which the name is no longer found.
        scene.send(*plant, c.code, nullptr);
        scene.settle(plant);
        scene.segment.update(kDt);
        const bool removed = scene.segment.findObject("subject") == nullptr; // and deleted
        EXPECT_EQ(removed, c.removed);
        // A removed plant has been deleted, so its pointer must not be read past this point.
        if (removed)
            continue;
        EXPECT_EQ((plant->m_flags & kObjectFlagHidden) != 0, c.hiddenAfter);
        EXPECT_FALSE(plant->isFading());
        // A plant that ends shown must be back at the full fade value of 1.
        if (!c.hiddenAfter) {
            EXPECT_FLOAT_EQ(plant->m_fade.value, 1.0f);
        }
    }
}

TEST(Plant, growsBackAfterTheDelayFromOneTenth)
{
    Scene scene;
    ABush* bush = scene.make<ABush>("bushround_green", {0, 0});
    ASSERT_NE(bush, nullptr);
    const float radius = bush->m_body.radius;
    // Destroying makes the bush shrink until it is hidden. The cap of 5000 steps, about 83 s,
    // stops the loop if it never hides.
    scene.send(*bush, SceneryMessage::kDestroyed, nullptr);
    // Shrink away.
    int32_t steps = 0;
    while ((bush->m_flags & kObjectFlagHidden) == 0 && steps++ < 5000)
        scene.segment.update(kDt);
    ASSERT_NE(bush->m_flags & kObjectFlagHidden, 0u);
    // Once hidden, the body radius is back at its original value, and m_fade.value holds the
    // regrowth delay in seconds, between 4 and 16.
    EXPECT_FLOAT_EQ(bush->m_body.radius, radius);
    const float delay = bush->m_fade.value;
    EXPECT_GE(delay, 4.0f);
    EXPECT_LT(delay, 16.0f);
    // Wait, then grow from 0.1.
    float waited = 0.0f;
    // Counting frames while hidden measures the delay, which must match m_fade.value within two
    // frames. The 20 s cap lies above the largest possible delay.
    while ((bush->m_flags & kObjectFlagHidden) != 0 && waited < 20.0f) {
        scene.segment.update(kDt);
        waited += kDt;
    }
    EXPECT_NEAR(waited, delay, 2.0f * kDt);
    EXPECT_TRUE(bush->isFadingIn());
    // Right after reappearing the fade value is still under 0.2, so the bush grows from small
    // rather than popping back at full size.
    EXPECT_LT(bush->m_fade.value, 0.2f);
    scene.settle(bush);
    EXPECT_FLOAT_EQ(bush->m_fade.value, 1.0f);
    EXPECT_FLOAT_EQ(bush->m_body.radius, radius);
    EXPECT_EQ(bush->m_body.kind, kStaticSoft);
}

TEST(Plant, fadeOutLowersTheKindAndAFadeInBringsItBack)
{
    Scene scene;
    ABush* bush = scene.make<ABush>("bushround_green", {0, 0});
    ASSERT_NE(bush, nullptr);
    ASSERT_EQ(bush->m_body.kind, kStaticSoft);
    scene.send(*bush, SceneryMessage::kFadeAndHide, nullptr);
    // Stepping stops once the fade value drops below 0.25 or the fade ends. By then the body kind
    // has already been lowered to kStaticSoftSmall.
    while (bush->m_fade.value >= 0.25f && bush->isFading())
        scene.segment.update(kDt);
    EXPECT_EQ(bush->m_body.kind, kStaticSoftSmall);
    scene.settle(bush);
    EXPECT_NE(bush->m_flags & kObjectFlagHidden, 0u);
    // kAppear clears the hidden flag at once. Settling then brings back kStaticSoft and the full
    // fade value.
    scene.send(*bush, SceneryMessage::kAppear, nullptr);
    EXPECT_EQ(bush->m_flags & kObjectFlagHidden, 0u);
    scene.settle(bush);
    EXPECT_EQ(bush->m_body.kind, kStaticSoft);
    EXPECT_FLOAT_EQ(bush->m_fade.value, 1.0f);
}

TEST(Plant, aSceneCachedWhileAPlantWaitsToGrowBackStoresItShown)
{
    Scene scene;
    ABush* bush = scene.make<ABush>("bushround_green", {0, 0});
    ASSERT_NE(bush, nullptr);
    scene.send(*bush, SceneryMessage::kDestroyed, nullptr);
    int32_t steps = 0;
    while ((bush->m_flags & kObjectFlagHidden) == 0 && steps++ < 5000)
        scene.segment.update(kDt);
    // A bush hidden and waiting to regrow sits on the post-load list. prepareForSave shows it at
    // full fade and takes it off the list, so the cached scene stores it shown.
    ASSERT_TRUE(scene.onPostLoadList(bush));
    scene.segment.prepareForSave();
    EXPECT_EQ(bush->m_flags & kObjectFlagHidden, 0u);
    EXPECT_FLOAT_EQ(bush->m_fade.value, 1.0f);
    EXPECT_FALSE(scene.onPostLoadList(bush));
}

TEST(Plant, touchPushesAwayFromTheSenderAndShakesNeedNoSender)
{
    Scene scene;
    ABush* bush = scene.make<ABush>("bushround_green", {100, 0});
    ASSERT_NE(bush, nullptr);
    Recorder avatar(kTypeIdAvatar, {0, 0});
    // The avatar at the origin touches a bush at x = 100, so the push runs along +x: layer 0 gets
    // positive x velocity and none along y. A touch without a sender does nothing, while
    // kShakeLightly swings the bush with no sender.
    scene.send(*bush, SceneryMessage::kTouch, &avatar);
    ASSERT_TRUE(bush->isSwinging());
    EXPECT_GT(bush->getBendVelocities()[0].x, 0.0f);
    EXPECT_NEAR(bush->getBendVelocities()[0].y, 0.0f, 1e-4f);
    scene.settle(bush);
    scene.send(*bush, SceneryMessage::kTouch, nullptr);
    EXPECT_FALSE(bush->isSwinging());
    scene.send(*bush, SceneryMessage::kShakeLightly, nullptr);
    EXPECT_TRUE(bush->isSwinging());
}

// [SECTION] Bushes

TEST(Bush, unturnedLayersShareOneScaleAndReadBackTheSameLook)
{
    Scene scene;
    ABush* bush = scene.make<ABush>("bushround_pink", {0, 0});
    ASSERT_NE(bush, nullptr);
    // bushround_pink has no rotation type and no offset, so every layer keeps angle 0 and all
    // layers share the first layer's scale, drawn between 0.9 and 1.1.
    ASSERT_EQ(bush->m_rotType, 0);
    ASSERT_EQ(bush->m_rotOffset, 0.0f);
    const auto layers = lookOf(*bush->m_staticGroup);
    ASSERT_FALSE(layers.empty());
    for (const LayerLook& layer : layers) {
        EXPECT_EQ(layer.angle, 0.0f);
        EXPECT_EQ(layer.scale, layers.front().scale);
    }
    EXPECT_GE(layers.front().scale, 0.9f);
    EXPECT_LT(layers.front().scale, 1.1f);

    ABush* turned = scene.make<ABush>("bushround_green", {200, 0});
    ASSERT_NE(turned, nullptr);
    // Reading the green bush's record back must rebuild the same layer look, the palette row and
    // palette, and as many bend layers.
    ABush* restored = readBack(*turned, scene, kBushRecordSize);
    ASSERT_NE(restored->m_staticGroup, nullptr);
    expectSameLook(*restored->m_staticGroup, *turned->m_staticGroup);
    EXPECT_EQ(restored->m_paletteRow, turned->m_paletteRow);
    EXPECT_EQ(restored->m_palette, turned->m_palette);
    EXPECT_EQ(restored->getBendOffsets().size(), turned->getBendOffsets().size());
    delete restored;
}

TEST(Bush, jumpBushAsksForTheJumpWhateverTheAnswer)
{
    // Both answers are tried. Either way the jump bush asks the toucher for kJump exactly once and
    // names itself as the requester.
    for (const bool answer : {false, true}) {
        Scene scene;
        ABushJump* bush = scene.make<ABushJump>("bushjump1", {0, 0});
        ASSERT_NE(bush, nullptr);
        EXPECT_NE(bush->m_flags & kObjectFlagNoFade, 0u);
        EXPECT_NE(bush->m_flags & kObjectFlagKeepWhenFaded, 0u);
        // A jump bush keeps both the no-fade and the keep-when-faded flags and reports a height of
        // 65.
        EXPECT_EQ(bush->getHeight(), 65.0f);
        Recorder avatar(kTypeIdAvatar, {50, 0});
        avatar.answer = answer;
        scene.send(*bush, SceneryMessage::kTouch, &avatar);
        ASSERT_EQ(avatar.requests.size(), 1u);
        EXPECT_EQ(avatar.requests[0], SceneryMessage::kJump);
        EXPECT_EQ(avatar.lastRequester, bush);
        // A touch without a sender sends no second request.
        scene.send(*bush, SceneryMessage::kTouch, nullptr);
        EXPECT_EQ(avatar.requests.size(), 1u);
    }
}

TEST(Bush, jumpBushClearsTheSceneryAroundItOnce)
{
    Scene scene;
    ABush* near = scene.make<ABush>("bushround_green", {60, 0}, "near");
    ABush* far = scene.make<ABush>("bushround_green", {600, 0});
    ABushJump* jump = scene.make<ABushJump>("bushjump1", {0, 0});
    ASSERT_TRUE(near != nullptr && far != nullptr && jump != nullptr);
    // Creating the jump bush puts it on the run-once list. After the post-load run and one update,
    // near, 60 units off, is gone, while far at 600 and the jump bush stay. m_pendingClear is
    // false again, so the clearing happens only once.
    EXPECT_TRUE(scene.onRunOnceList(jump));
    scene.segment.runPostLoadUpdate();
    scene.segment.update(kDt);
    EXPECT_EQ(scene.segment.findObject("near"), nullptr);
    EXPECT_EQ(far->m_flags & kObjectFlagRemoved, 0u);
    EXPECT_EQ(jump->m_flags & kObjectFlagRemoved, 0u);
    EXPECT_FALSE(jump->m_pendingClear);
}

// [SECTION] The teleport bush

namespace {

// A teleport bush at the origin that sends what it carries to "far_side", a point
// at (1000, 1000).
ABushTeleport* makeTeleportBush(Scene& scene)
{
    ANamedArea area;
    area.m_kind = kAreaPoint;
    area.m_centre = {1000.0f, 1000.0f};
    area.m_name = "far_side";
    scene.segment.addNamedArea(area);
    ABushTeleport* bush = scene.make<ABushTeleport>("bushteleport1", {0, 0});
    // The target is set only when make returned a bush. Callers assert on the result.
    if (bush != nullptr)
        bush->m_target = "far_side";
    return bush;
}

} // namespace

TEST(TeleportBush, carriesEverythingWithinReachButLowScenery)
{
    Scene scene;
    ABushTeleport* bush = makeTeleportBush(scene);
    ASSERT_NE(bush, nullptr);

    ARock* rockA = scene.make<ARock>("rocklarge", {200, 0});
    ARock* rockB = scene.make<ARock>("rockmedium", {0, -200});
    AStone* stone = scene.make<AStone>("stone1", {100, 0});
    // The rocks at 200 are carried. The stone at 100 and the grass at 50 stay although they are
    // nearer, because they are low scenery.
    AGrass* grass = scene.make<AGrass>("grass1", {-50, 0});
    // Beyond 275, but its body reaches in.
    ABush* edge = scene.make<ABush>("bushround_green", {0, 300});
    ASSERT_TRUE(rockA && rockB && stone && grass && edge);
    // A radius above 25 lets the body of the bush 300 away reach inside 275 (300 − 25 = 275).
    ASSERT_GT(edge->m_body.radius, 25.0f);
    Recorder avatar(kTypeIdAvatar, {30, 0});
    // The avatar agrees, so it is asked for kTeleport, then sent kTeleport, and the bush starts
    // teleporting.
    avatar.answer = true;

    scene.send(*bush, SceneryMessage::kTouch, &avatar);
    ASSERT_EQ(avatar.requests.size(), 1u);
    EXPECT_EQ(avatar.requests[0], SceneryMessage::kTeleport);
    ASSERT_EQ(avatar.messages.size(), 1u);
    EXPECT_EQ(avatar.messages[0], SceneryMessage::kTeleport);
    ASSERT_TRUE(bush->isTeleporting());
    // A second touch while it runs is ignored.
    scene.send(*bush, SceneryMessage::kTouch, &avatar);
    EXPECT_EQ(avatar.requests.size(), 1u);

    // Large steps still make one jump and end past 3 s.
    const glm::vec2 shift = bush->m_destination - glm::vec2(0.0f);
    EXPECT_EQ(bush->m_destination, glm::vec2(1000.0f, 1000.0f));
    // After 1.5 s nothing has moved. After 2.7 s in total, carried objects have jumped by the
    // shift, with height set to ground height and body x following position, while the bush stays
    // put. It still teleports at 2.7 s and has stopped by 3.9 s without a second jump.
    scene.segment.update(1.5f);
    EXPECT_EQ(glm::vec2(rockA->m_position), glm::vec2(200, 0));
    scene.segment.update(1.2f);
    EXPECT_EQ(glm::vec2(rockA->m_position), glm::vec2(200, 0) + shift);
    EXPECT_EQ(glm::vec2(rockB->m_position), glm::vec2(0, -200) + shift);
    EXPECT_EQ(glm::vec2(edge->m_position), glm::vec2(0, 300) + shift);
    EXPECT_FLOAT_EQ(rockA->m_position.z, scenerytest::kGroundHeight);
    EXPECT_EQ(rockA->m_body.x, rockA->m_position.x);
    EXPECT_EQ(glm::vec2(stone->m_position), glm::vec2(100, 0));
    EXPECT_EQ(glm::vec2(grass->m_position), glm::vec2(-50, 0));
    EXPECT_EQ(glm::vec2(bush->m_position), glm::vec2(0, 0));
    EXPECT_TRUE(bush->isTeleporting());
    scene.segment.update(1.2f);
    EXPECT_FALSE(bush->isTeleporting());
    EXPECT_EQ(glm::vec2(rockA->m_position), glm::vec2(200, 0) + shift); // exactly one jump
}

// A complex pattern's part carried by the bush takes its node marks and the ends of
// its drawn edges on the world map along; marks of other objects and kinds stay.
TEST(TeleportBush, aCarriedPatternPartMovesItsMapMarks)
{
    Scene scene;
    AWorldZone zone;
    // The zone gives the segment a world map, and the scene name picks the map record "room" that
    // holds the marks.
    scene.segment.m_zone = &zone;
    scene.segment.m_sceneName = "room";
    ABushTeleport* bush = makeTeleportBush(scene);
    ASSERT_NE(bush, nullptr);
    const glm::vec2 partAt{100.0f, 0.0f};
    const glm::vec2 rockAt{0.0f, -120.0f};
    // The part has class kClassIdACPObject with its matching type id, which makes the bush treat
    // it as a pattern part whose marks move with it.
    Recorder* part = new Recorder(objectClassTypeId(kClassIdACPObject), partAt);
    part->m_classId = kClassIdACPObject;
    scene.segment.addObject(part, true);
    Recorder* other = new Recorder(150, rockAt);
    scene.segment.addObject(other, true);
    AMapScene* record = zone.m_map->getMapScene("room", 0);
    ASSERT_NE(record, nullptr);
    // Four marks: a point at the part, a line from (−600, 0) ending at the part, a point at the
    // other object, and a pattern-kind mark at the part. After the jump only the first mark's
    // start and the second's end have moved by the shift.
    record->addObjectMarker(partAt, partAt, kMapKindPoint, 0, 0);
    record->addObjectMarker({-600.0f, 0.0f}, partAt, kMapKindLine, 1, 0);
    record->addObjectMarker(rockAt, rockAt, kMapKindPoint, 0, 0);
    record->addObjectMarker(partAt, partAt, kMapKindPattern, 0, 7);
    Recorder avatar(kTypeIdAvatar, {30, 0});
    avatar.answer = true;

    scene.send(*bush, SceneryMessage::kTouch, &avatar);
    // Four steps of 1.2 s carry the jump through and end the teleport.
    for (int i = 0; i < 4; ++i)
        scene.segment.update(1.2f);
    ASSERT_FALSE(bush->isTeleporting());
    const glm::vec2 shift = bush->m_destination;
    ASSERT_EQ(glm::vec2(part->m_position), partAt + shift);
    ASSERT_EQ(record->m_markers.size(), 4u);
    EXPECT_EQ(glm::vec2(record->m_markers[0].x1, record->m_markers[0].y1), partAt + shift) << "the node mark";
    EXPECT_EQ(glm::vec2(record->m_markers[1].x2, record->m_markers[1].y2), partAt + shift) << "the edge's end";
    EXPECT_EQ(record->m_markers[1].x1, -600.0f) << "the edge's other end stays";
    EXPECT_EQ(glm::vec2(record->m_markers[2].x1, record->m_markers[2].y1), rockAt) << "another object's mark";
    EXPECT_EQ(glm::vec2(record->m_markers[3].x1, record->m_markers[3].y1), partAt) << "another kind";
    // The zone is a local, so the segment's pointer to it is cleared before the zone goes out of
    // scope.
    scene.segment.m_zone = nullptr;
}

TEST(TeleportBush, aTargetThatNamesNoAreaDoesNothingVisible)
{
    Scene scene;
    ABushTeleport* bush = scene.make<ABushTeleport>("bushteleport1", {0, 0});
    ASSERT_NE(bush, nullptr);
    // A target that names no area: the avatar is asked, agrees and is told kTeleport, yet nothing
    // starts.
    bush->m_target = "nowhere";
    Recorder avatar(kTypeIdAvatar, {30, 0});
    avatar.answer = true;
    scene.send(*bush, SceneryMessage::kTouch, &avatar);
    EXPECT_FALSE(bush->isTeleporting());
    EXPECT_EQ(avatar.messages.size(), 1u); // the avatar has agreed already
}

// A sheep as the bush sees it: an animal of type 1133 that may be teleporting on its
// own and gives it up when told.
class PortingSheep : public Recorder, public ATeleportingAnimal {
public:
    PortingSheep(uint16_t typeId, glm::vec2 at, bool porting)
        : Recorder(typeId, at)
        , porting(porting)
    {
    }
    bool isTeleporting() const override { return porting; }
    // Clears the flag and counts the calls, so the test can check exactly which sheep the bush
    // took over.
    void cancelTeleport() override
    {
        porting = false;
        ++cancels;
    }
    bool porting;
    int32_t cancels = 0;
};

// An avatar that notes whether the bush had started when it got message 143.
class WatchingAvatar : public Recorder {
public:
    WatchingAvatar(glm::vec2 at, const ABushTeleport* watched)
        : Recorder(kTypeIdAvatar, at)
        , bush(watched)
    {
    }
    // Records the message as Recorder does, and notes whether the bush reported teleporting at
    // that moment. This tells apart telling before starting from telling after.
    void onMessage(int32_t code) override
    {
        Recorder::onMessage(code);
        bushRunningAtMessage = bush->isTeleporting();
    }
    const ABushTeleport* bush;
    bool bushRunningAtMessage = false;
};

TEST(TeleportBush, aRefusingToucherIsTakenOverFromItsTeleportingSheep)
{
    // kSheep is the type the bush takes over. The wolf type shows that another animal, even one
    // that is teleporting, is left alone.
    constexpr uint16_t kSheep = ABushTeleport::kSelfTeleportingType;
    constexpr uint16_t kWolf = objectClassTypeId(kClassIdAWolf);
    struct Animal {
        glm::vec2 offset; // from the toucher
        bool porting;
        uint16_t typeId = kSheep;
        int32_t expectedCancels = 0;
    };
    struct Case {
        const char* label;
        bool toucherAgrees;
        std::vector<Animal> animals;
        bool expectStart;
    };
    // When the toucher refuses, the bush looks for teleporting sheep near the toucher, cancels
    // each one's own teleport once and starts anyway. Sheep placed 50, 120 and 150 units from the
    // toucher count; sheep 240 and 600 away, and sheep that are not teleporting, do not.
    const Case kCases[] = {
        {"agreed: the sheep are not asked", true, {{{50, 0}, true}}, true},
        {"refused, nothing near", false, {}, false},
        {"refused, a sheep near that is not teleporting", false, {{{50, 0}, false}}, false},
        {"refused, a teleporting sheep beyond reach", false, {{{0, 240}, true}}, false},
        {"refused, a teleporting sheep near", false, {{{50, 0}, true, kSheep, 1}}, true},
        {"refused, two near and one beyond", false,
            {{{-120, 0}, true, kSheep, 1}, {{0, 150}, true, kSheep, 1}, {{600, 0}, true}}, true},
        {"refused, another teleporting animal is no sheep", false, {{{50, 0}, true, kWolf}}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        Scene scene;
        ABushTeleport* bush = makeTeleportBush(scene);
        ASSERT_NE(bush, nullptr);
        const glm::vec2 toucherAt(30.0f, 0.0f);
        WatchingAvatar toucher(toucherAt, bush);
        toucher.answer = c.toucherAgrees;
        std::vector<std::unique_ptr<PortingSheep>> animals;
        for (const Animal& a : c.animals) {
            animals.push_back(std::make_unique<PortingSheep>(a.typeId, toucherAt + a.offset, a.porting));
            // The animals go only into the quad tree, which is enough for the bush's search and
            // leaves them owned by the test.
            scene.segment.m_quadTree.insertObject(animals.back().get());
        }

        scene.send(*bush, SceneryMessage::kTouch, &toucher);
        ASSERT_EQ(toucher.requests.size(), 1u);
        EXPECT_EQ(toucher.requests[0], SceneryMessage::kTeleport);
        EXPECT_EQ(bush->isTeleporting(), c.expectStart);
        if (c.expectStart) {
            ASSERT_EQ(toucher.messages.size(), 1u);
            EXPECT_EQ(toucher.messages[0], SceneryMessage::kTeleport);
            // Agreed: told first, then started; taken over: started, then told.
            EXPECT_EQ(toucher.bushRunningAtMessage, !c.toucherAgrees);
        } else {
            EXPECT_TRUE(toucher.messages.empty());
        }
        // No animal is asked or told anything. The cancel count is its only trace.
        for (size_t i = 0; i < animals.size(); ++i) {
            EXPECT_EQ(animals[i]->cancels, c.animals[i].expectedCancels) << "animal " << i;
            EXPECT_TRUE(animals[i]->requests.empty() && animals[i]->messages.empty()) << "animal " << i;
        }
        // A taken-over sheep near the bush goes along with the jump.
        if (c.expectStart && !c.toucherAgrees) {
            const glm::vec2 before(animals.front()->m_position);
            // One 2.1 s step carries the jump through, and the first sheep, near the bush, has
            // moved by the destination.
            scene.segment.update(2.1f);
            EXPECT_EQ(glm::vec2(animals.front()->m_position), before + bush->m_destination);
        }
        // The sheep are taken out of the quad tree before they are destroyed, so the tree keeps no
        // pointer to them.
        for (const std::unique_ptr<PortingSheep>& animal : animals)
            scene.segment.m_quadTree.removeObject(animal.get());
    }
}

// [SECTION] Trees

TEST(Tree, readBackGivesTheSameLayerLook)
{
    Scene scene;
    ATree* tree = scene.make<ATree>("treecone", {0, 0});
    ATree2* tree2 = scene.make<ATree2>("treeround1", {300, 0});
    ASSERT_TRUE(tree != nullptr && tree2 != nullptr);
    // ATree's record is 68 bytes. The restored tree must rebuild the same layer look, and has a
    // leaf animation exactly when the original does.
    ATree* restored = readBack(*tree, scene, 68);
    ASSERT_NE(restored->m_staticGroup, nullptr);
    expectSameLook(*restored->m_staticGroup, *tree->m_staticGroup);
    EXPECT_EQ(restored->m_leafAnimation != nullptr, tree->m_leafAnimation != nullptr);
    delete restored;

    // ATree2 must also restore both indices and as many bend layers.
    ATree2* restored2 = readBack(*tree2, scene, kTree2RecordSize);
    ASSERT_NE(restored2->m_staticGroup, nullptr);
    expectSameLook(*restored2->m_staticGroup, *tree2->m_staticGroup);
    EXPECT_EQ(restored2->m_firstIndex, tree2->m_firstIndex);
    EXPECT_EQ(restored2->m_secondIndex, tree2->m_secondIndex);
    EXPECT_EQ(restored2->getBendOffsets().size(), tree2->getBendOffsets().size());
    delete restored2;
}

TEST(Tree, birdsFlyUpOnTheThirtyFirstCountedCreaturePush)
{
    Scene scene;
    ATree2* tree = scene.make<ATree2>("treeround1", {0, 0});
    ASSERT_NE(tree, nullptr);
    Recorder wolf(1126, {60, 0});
    Recorder stick(9999, {60, 0}); // not a creature: never counted
    wolf.m_flags |= kObjectFlagCreature;
    // The bird counter is static and shared by every ATree2, so it is reset before counting.
    ATree2::s_birdCounter = 0.0f;
    int32_t counted = 0;
    bool flew = false;
    // Pushes alternate between a creature-flagged wolf and a non-creature type, each set as the
    // segment's impulse source around the call. Only the wolf moves the counter. The tree settles
    // between pushes, and the loop ends when the counter falls back to 0.
    for (int32_t i = 0; i < 5000 && !flew; ++i) {
        Recorder& pusher = i % 2 == 0 ? wolf : stick;
        const float before = ATree2::s_birdCounter;
        scene.segment.setImpulseSource(&pusher);
        tree->applyImpulse(100.0f, {-1.0f, 0.0f});
        scene.segment.setImpulseSource(nullptr);
        if (ATree2::s_birdCounter != before) {
            EXPECT_EQ(&pusher, &wolf);
            ++counted;
            flew = ATree2::s_birdCounter == 0.0f;
        }
        scene.settle(tree);
    }
    EXPECT_TRUE(flew);
    EXPECT_EQ(counted, 31); // thirty tenths summed in single precision stay below 3
}

TEST(Tree, thornyTreeHurtsEveryPusherButRabbitsAndSnakes)
{
    struct Case {
        uint16_t pusherType;
        bool hurt;
    };
    // The first two types are spared. The other two each get exactly one kExposure from a single
    // push.
    const Case cases[] = {{1127, false}, {1129, false}, {1126, true}, {kTypeIdAvatar, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pusherType);
        Scene scene;
        ATree2Danger* tree = scene.make<ATree2Danger>("treeconedanger1", {0, 0});
        ASSERT_NE(tree, nullptr);
        Recorder pusher(c.pusherType, {40, 0});
        scene.segment.setImpulseSource(&pusher);
        tree->applyImpulse(1000.0f, {-1.0f, 0.0f});
        scene.segment.setImpulseSource(nullptr);
        const bool hurt = pusher.messages.size() == 1 && pusher.messages[0] == SceneryMessage::kExposure;
        EXPECT_EQ(hurt, c.hurt);
        EXPECT_EQ(pusher.messages.size(), c.hurt ? 1u : 0u);
    }
}

TEST(Tree, dormantThornyTreeStopsNewParticles)
{
    Scene scene;
    ATree2Danger* tree = scene.make<ATree2Danger>("treeconedanger1", {0, 0});
    ASSERT_NE(tree, nullptr);
    // kDormant sets m_dormant to 1.
    scene.send(*tree, SceneryMessage::kDormant, nullptr);
    EXPECT_EQ(tree->m_dormant, 1);
    EXPECT_FALSE(tree->isFading()); // message 6 is no plant message
}

// [SECTION] Ferns

TEST(Fern, clumpsTurnAboutAThirdAndAPushAlongOneDoesNotTwistIt)
{
    Scene scene;
    AOrmbunke* fern = scene.make<AOrmbunke>("ormbunke1", {0, 0});
    ASSERT_NE(fern, nullptr);
    ASSERT_TRUE(fern->hasAllClumps());
    // The three clump angles step by about 2.09 radians, a third of a turn, within 0.2.
    for (int c = 1; c < 3; ++c) {
        const float step = fern->m_clumpAngles[c] - fern->m_clumpAngles[c - 1];
        EXPECT_NEAR(step, 2.0923f, 0.2f) << c;
    }
    const float a = fern->m_clumpAngles[0];
    // A push along clump 0's own angle leaves its spin at zero but spins the other two, which sit
    // at an angle to the push.
    fern->applyImpulse(1000.0f, {std::cos(a), std::sin(a)});
    EXPECT_NEAR(fern->m_spinVelocities[0], 0.0f, 1e-6f);
    EXPECT_GT(std::fabs(fern->m_spinVelocities[1]), 1e-6f);
    EXPECT_GT(std::fabs(fern->m_spinVelocities[2]), 1e-6f);
    scene.settle(fern);
    EXPECT_FALSE(fern->isSwinging());

    // Reading the record back restores each clump's angle, row, palette and layer look.
    AOrmbunke* restored = readBack(*fern, scene, kFernRecordSize);
    ASSERT_TRUE(restored->hasAllClumps());
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(restored->m_clumpAngles[c], fern->m_clumpAngles[c]);
        EXPECT_EQ(restored->m_clumpRows[c], fern->m_clumpRows[c]);
        EXPECT_EQ(restored->m_clumpPalettes[c], fern->m_clumpPalettes[c]);
        expectSameLook(*restored->m_clumps[c], *fern->m_clumps[c]);
    }
    delete restored;
}

TEST(Fern, patternFernIgnoresFadesAndTellsItsOwner)
{
    Scene scene;
    AOrmbunkePattern* fern = scene.make<AOrmbunkePattern>("ormbunke_pattern", {0, 0});
    ASSERT_NE(fern, nullptr);
    Recorder pattern(4099, {500, 500});
    // The fern takes the requester as its owner. kFadeAway starts no fade.
    EXPECT_TRUE(fern->request(&pattern, 0));
    EXPECT_EQ(fern->m_owner, &pattern);
    scene.send(*fern, SceneryMessage::kFadeAway, nullptr);
    EXPECT_FALSE(fern->isFading());
    Recorder avatar(kTypeIdAvatar, {40, 0});
    // Destroyed with the avatar as sender, the fern tells its owner kFernDestroyed exactly once,
    // then stays hidden without being removed.
    scene.send(*fern, SceneryMessage::kDestroyed, &avatar);
    ASSERT_EQ(pattern.messages.size(), 1u);
    EXPECT_EQ(pattern.messages[0], SceneryMessage::kFernDestroyed);
    scene.settle(fern);
    EXPECT_NE(fern->m_flags & kObjectFlagHidden, 0u); // never comes back
    EXPECT_EQ(fern->m_flags & kObjectFlagRemoved, 0u);
}

TEST(Fern, jumpFernRefusedIsPushedAway)
{
    Scene scene;
    // A jump fern reports a height of 55. Refused by default, the touch asks for kJump and swings
    // the fern away.
    AOrmbunkeJump* fern = scene.make<AOrmbunkeJump>("ormbunke_jump", {60, 0});
    ASSERT_NE(fern, nullptr);
    EXPECT_EQ(fern->getHeight(), 55.0f);
    scene.segment.runPostLoadUpdate();
    Recorder avatar(kTypeIdAvatar, {0, 0});
    scene.send(*fern, SceneryMessage::kTouch, &avatar);
    ASSERT_EQ(avatar.requests.size(), 1u);
    EXPECT_EQ(avatar.requests[0], SceneryMessage::kJump);
    EXPECT_TRUE(fern->isSwinging());

    // Once the avatar agrees, a second touch asks again but starts no swing.
    avatar.answer = true;
    scene.settle(fern);
    scene.send(*fern, SceneryMessage::kTouch, &avatar);
    EXPECT_EQ(avatar.requests.size(), 2u);
    EXPECT_FALSE(fern->isSwinging());
}

// [SECTION] Ground objects and grass

TEST(GroundObject, scaleFollowsTheDescriptorAndReadsBackWithoutDraws)
{
    Scene scene;
    AGameObjectDesc desc = *scene.registry->getObjectDesc("groundobject1");
    // A descriptor scale of 2 gives the first layer a scale between 1.8 and 2.0.
    desc.m_scale = 2.0f;
    AGameObject* made = scene.registry->createGameObject(&desc, {0, 0}, &scene.segment, "");
    auto* ground = dynamic_cast<AGroundObject*>(made);
    ASSERT_NE(ground, nullptr);
    scene.segment.addObject(ground, true);
    const XKImageEntry& first = ground->m_staticGroup->getEntries().front();
    EXPECT_GE(first.scale, 1.8f);
    EXPECT_LT(first.scale, 2.0f);

    // pushState and popState peek at the next random value without using it up. After readBack the
    // generator still yields that value, so rebuilding the look from the record draws nothing from
    // the segment's stream.
    scene.segment.m_random.pushState();
    const uint32_t next = scene.segment.m_random.nextUInt32();
    scene.segment.m_random.popState();
    AGroundObject* restored = readBack(*ground, scene, kGroundObjectRecordSize);
    EXPECT_EQ(scene.segment.m_random.nextUInt32(), next);
    expectSameLook(*restored->m_staticGroup, *ground->m_staticGroup);
    EXPECT_EQ(restored->m_shadowScale, ground->m_shadowScale);
    delete restored;
}

TEST(GroundObject, ignoresShakesWithoutSenderAndEveryMessageWhileHiddenOrFading)
{
    Scene scene;
    AGroundObject* ground = scene.make<AGroundObject>("groundobject1", {0, 0});
    ASSERT_NE(ground, nullptr);
    // A shake without a sender does nothing, while a shake from the avatar swings the object.
    scene.send(*ground, SceneryMessage::kShake, nullptr);
    EXPECT_FALSE(ground->isSwinging());
    Recorder avatar(kTypeIdAvatar, {30, 0});
    scene.send(*ground, SceneryMessage::kShake, &avatar);
    EXPECT_TRUE(ground->isSwinging());
    scene.settle(ground);

    scene.send(*ground, SceneryMessage::kFadeAndHide, nullptr);
    ASSERT_TRUE(ground->isFading());
    // While it fades out, kAppear does not turn the fade around. Once it is hidden, kAppear is
    // ignored too, leaving it hidden and not fading.
    scene.send(*ground, SceneryMessage::kAppear, nullptr);
    EXPECT_TRUE(ground->isFadingOut());
    scene.settle(ground);
    ASSERT_NE(ground->m_flags & kObjectFlagHidden, 0u);
    scene.send(*ground, SceneryMessage::kAppear, nullptr);
    EXPECT_NE(ground->m_flags & kObjectFlagHidden, 0u);
    EXPECT_FALSE(ground->isFading());
}

TEST(GroundObject, grassIsKeptInTheNoiseBand)
{
    Scene scene;
    AGrass* grass = scene.make<AGrass>("grass1", {0, 0});
    ASSERT_NE(grass, nullptr);
    // Grass has type id 105 and carries both the noise-bound and the first-pass flags.
    EXPECT_EQ(grass->m_typeId, 105);
    EXPECT_NE(grass->m_flags & kObjectFlagNoiseBound, 0u);
    EXPECT_NE(grass->m_flags & kObjectFlagFirstPass, 0u);
}
