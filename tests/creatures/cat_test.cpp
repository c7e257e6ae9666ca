// The cat: the shared object harness from its descriptor with its record, its art (a
// body and a tail with shadows, a wag that ends), the tail that wags once and pauses
// 1 to 10 s alike at any update rate, its answer to each shared message, dying ones
// included, its record (the animal head) read back into a resting cat, and the cat of
// the deer world's start clearing, which comes back when its room comes back from
// the scene cache.
#include "objects/support/object_harness.h"

#include "core/random.h"
#include "core/service.h"
#include "creatures/cat.h"
#include "creatures/creature_codes.h"
#include "creatures/support/test_animal.h"
#include "objects/avatar_test_rig.h"
#include "objects/object_desc_manager.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/resource_mgr.h"
#include "render/shadow_mgr.h"
#include "segment/world_segment.h"
#include "streaming/scene_cache.h"
#include "streaming/scene_string_table.h"
#include "streaming/serializer_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One update step at 60 Hz; the message test runs 180 of these, which is the three seconds after
// which a killed cat must be out of the room.
constexpr float kDt = 1.0f / 60.0f;

// Builds the services a cat needs, plus a ground scene with the afternoon colour scheme loaded.
// The constructor body runs only after every member is built, so the room already exists when its
// colours load. CatArt relies on those colours for a non-null body palette.
struct CatScene {
    CatScene() { room.segment.loadGroundColors("data/colors/00_schemes/afternoon_sunny.png"); }

    // Makes a cat through the "cat" descriptor. If the descriptor yields something that is not an
    // ACat, the EXPECT records the failure, the object is deleted and null is returned, so each
    // caller's ASSERT_NE ends its test. Otherwise the cat is handed to the room's dynamic objects.
    ACat* addCat(glm::vec2 at)
    {
        AGameObject* made = registry->createGameObjectByName("cat", at, &room.segment, std::string());
        auto* cat = dynamic_cast<ACat*>(made);
        EXPECT_NE(cat, nullptr) << "the descriptor \"cat\" makes no cat";
        if (cat == nullptr) {
            delete made;
            return nullptr;
        }
        room.segment.addDynamicObject(cat, true);
        return cat;
    }

    // Members are built in declaration order and destroyed in reverse. The layers are built from
    // *resources, so they must follow it, and the room is torn down before the registry and
    // resources it was built with.
    XKServiceScope<XKResourceMgr> resources;
    avatartest::Layers layers{*resources};
    XKServiceScope<XKShadowMgr> shadows;
    XKServiceScope<AObjectDescManager> registry;
    animaltest::GroundScene room;
};

// The seconds the wag animation takes to play once.
float wagLength(const ACat& cat)
{
    // Plays a fresh cursor over the wag group in 1 ms steps until it finishes, so the result has 1
    // ms resolution. The 100000-step cap makes a wag that never finishes return about 100 s
    // instead of hanging.
    XKAnimationCursor probe;
    probe.start(cat.m_wagAnim.group);
    float seconds = 0.0f;
    for (int32_t i = 0; i < 100000 && !probe.isFinished(); ++i) {
        probe.advance(0.001f);
        seconds += 0.001f;
    }
    return seconds;
}

} // namespace

// [SECTION] Harness and art

TEST(CatHarness, passesTheObjectHarnessFromItsDescriptor)
{
    // The scene is unused by name but keeps the resource, shadow and descriptor services in scope
    // while the harness builds cats from the "cat" descriptor.
    CatScene scene;
    objectharness::runObjectHarnessForDescriptor("cat", objectharness::recordFor<ACat>());
}

TEST(CatArt, bodyAndTailHaveShadowsAWagThatEndsAndAWideEnoughPalette)
{
    CatScene scene;
    ACat* cat = scene.addCat({0.0f, 0.0f});
    ASSERT_NE(cat, nullptr);
    // Both layers need a group with a shadow, at least two frames and an anchor span with a
    // length.
    for (const ShadowedAnimation* layer : {&cat->m_idleAnim, &cat->m_wagAnim}) {
        SCOPED_TRACE(layer->getName());
        ASSERT_NE(layer->group, nullptr);
        EXPECT_NE(layer->shadow, nullptr);
        EXPECT_GE(layer->group->getFrameCount(), 2);
        EXPECT_GT(layer->group->getAnchorY2(), layer->group->getAnchorY()) << "the body has a length";
    }
    EXPECT_EQ(cat->m_bodyLayer, &cat->m_idleAnim);
    EXPECT_EQ(cat->m_tailLayer, &cat->m_wagAnim);
    const XKLoopMode loop = cat->m_wagAnim.group->getLoopMode();
    EXPECT_TRUE(static_cast<int32_t>(loop) == 0 || static_cast<int32_t>(loop) == 3) << "a wag must come to an end";
    ASSERT_NE(cat->m_colorTable, nullptr);
    // The tail palette is the body palette offset by kCatTailColorIndex, so the colour table must
    // be wider than that index for the tail colours to stay inside its row.
    EXPECT_GT(cat->m_colorTable->getW(), kCatTailColorIndex);
    ASSERT_NE(cat->m_bodyPalette, nullptr) << "the room has a colour scheme";
    EXPECT_EQ(cat->m_bodyPalette, cat->m_palette);
    EXPECT_EQ(cat->m_tailPalette, cat->m_palette + kCatTailColorIndex);
    EXPECT_GE(cat->m_heading, 0.0f);
    EXPECT_LT(cat->m_heading, kCatHeadingSpread);
    EXPECT_TRUE(cat->m_states.isInState(CatState::kRest));
    EXPECT_EQ(cat->m_flags & kObjectFlagNotSaved, 0u) << "a cat is kept with its scene";
}

// [SECTION] The tail

TEST(CatTail, wagsOnceThenPausesOneToTenSecondsThenWagsAgainAtAnyRate)
{
    // Each rate gets a fresh scene and cat, so every run starts at the first wag.
    for (int32_t hz : {60, 120, 144}) {
        SCOPED_TRACE(hz);
        CatScene scene;
        ACat* cat = scene.addCat({0.0f, 0.0f});
        ASSERT_NE(cat, nullptr);
        const float dt = 1.0f / static_cast<float>(hz);
        const float wag = wagLength(*cat);
        ASSERT_GT(wag, 0.2f);

        // m_stateTime stays zero while the tail wags, so this loop measures the first wag. The
        // tolerance is one step plus wagLength's 1 ms resolution; at 144 Hz, dt is about 6.94 ms,
        // giving a tolerance of about 7.94 ms.
        float t = 0.0f;
        while (cat->m_stateTime == 0.0f && t < 20.0f) {
            scene.room.segment.update(dt);
            t += dt;
        }
        EXPECT_NEAR(t, wag, dt + 1e-3f) << "the pause starts when the wag has played once";
        // The pause time counts down to zero. The next loop sums the steps taken while it is above
        // zero and must match the starting value within one step.
        const float pause = cat->m_stateTime;
        EXPECT_GE(pause, kCatWagPauseMin);
        EXPECT_LT(pause, kCatWagPauseMax);
        const uint16_t restFrame = cat->m_tailCursor.frame;
        const uint16_t bodyFrame = cat->m_bodyCursor.frame;

        float paused = 0.0f;
        bool bodyMoved = false;
        // On every paused step the tail frame must be unchanged, while the body frame must change
        // at least once over the whole pause.
        while (cat->m_stateTime > 0.0f && paused < 20.0f) {
            EXPECT_EQ(cat->m_tailCursor.frame, restFrame) << "the tail holds still while it pauses";
            scene.room.segment.update(dt);
            paused += dt;
            bodyMoved = bodyMoved || cat->m_bodyCursor.frame != bodyFrame;
        }
        EXPECT_NEAR(paused, pause, dt + 1e-3f);
        EXPECT_TRUE(bodyMoved) << "the body breathes on";
        // When the pause ends, the tail cursor is back at frame 0 and time 0, and one more update
        // returns the cat to wagging with m_stateTime 0.
        EXPECT_EQ(cat->m_tailCursor.frame, 0) << "the next wag starts from its first frame";
        EXPECT_EQ(cat->m_tailCursor.time, 0.0f);
        scene.room.segment.update(dt);
        EXPECT_EQ(cat->m_stateTime, 0.0f) << "and plays";
    }
}

// [SECTION] Messages

TEST(CatMessages, answerEachSharedMessageAndLeaveTheRoomWhenKilled)
{
    struct Case {
        const char* what;
        int32_t code;
        float value;            // the segment's message value
        const char* stateAfter; // right after the message
        bool removed;           // out of the room three seconds later
        bool tailWagsOn;
    };
    // Exposure uses the segment's message value: 2.0 kills the cat, while 0.5 leaves it resting
    // with its tail still wagging.
    const Case cases[] = {
        {"die", CreatureCode::kDie, 0.0f, CreatureState::kDie, true, false},
        {"deadly exposure", CreatureCode::kExposure, 2.0f, CreatureState::kDie, true, false},
        {"mild exposure", CreatureCode::kExposure, 0.5f, CatState::kRest, false, true},
        {"freeze", CreatureCode::kFreeze, 0.0f, CreatureState::kFreeze, false, true},
        {"transform", CreatureCode::kTransform, 0.0f, CatState::kRest, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CatScene scene;
        ACat* cat = scene.addCat({100.0f, 100.0f});
        ASSERT_NE(cat, nullptr);
        cat->retain(); // kept to look at after it leaves
        scene.room.segment.update(kDt);
        // The value is set only while onMessage runs and is then cleared, so later updates never
        // see it.
        scene.room.segment.m_messageValue = c.value;
        cat->onMessage(c.code);
        scene.room.segment.m_messageValue = 0.0f;
        EXPECT_EQ(cat->m_states.getCurrentStateName(), c.stateAfter);
        EXPECT_TRUE(cat->m_states.hasCurrentState());

        bool wagged = false;
        const uint16_t tailFrame = cat->m_tailCursor.frame;
        // 180 steps of kDt are three seconds. A tail frame differing from the one at message time
        // counts as wagging.
        for (int32_t i = 0; i < 180; ++i) {
            scene.room.segment.update(kDt);
            wagged = wagged || cat->m_tailCursor.frame != tailFrame;
        }
        // A killed cat must be both removed and hidden; a surviving cat must be neither.
        EXPECT_EQ((cat->m_flags & kObjectFlagRemoved) != 0, c.removed);
        EXPECT_EQ((cat->m_flags & kObjectFlagHidden) != 0, c.removed);
        if (!c.removed) {
            EXPECT_TRUE(cat->m_states.isInState(CatState::kRest)) << "back at rest";
            EXPECT_EQ(wagged, c.tailWagsOn);
        } else {
            EXPECT_EQ(cat->m_animation, nullptr) << "a dying cat is no longer drawn";
        }
        scene.room.segment.releaseObject(cat);
    }
}

// [SECTION] Record

// A cat written while it rests mid-wag, while it is frozen and while it pauses comes
// back where it sat, facing and coloured as it was, resting with both layers and
// their palettes, and writes the same record again.
TEST(CatRecord, theAnimalHeadComesBackAsARestingCat)
{
    struct Case {
        const char* what;
        int32_t frames;   // updates before the write
        bool frozen;
    };
    // 20 updates is a third of a second, and 600 updates is ten seconds.
    const Case cases[] = {{"mid-wag", 20, false}, {"frozen", 20, true}, {"pausing between wags", 600, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CatScene scene;
        ACat* cat = scene.addCat({-300.0f, 250.0f});
        ASSERT_NE(cat, nullptr);
        cat->setName("tabby");
        for (int32_t i = 0; i < c.frames; ++i)
            scene.room.segment.update(kDt);
        if (c.frozen)
            cat->onMessage(CreatureCode::kFreeze);

        ASceneStringTable strings;
        // The record is prefilled with 0xCD and the rewrite below with 0xAB. The two can only
        // compare equal if serialize writes every byte of the record.
        std::vector<uint8_t> record(kCatRecordSize, 0xCD);
        ASSERT_TRUE(cat->serialize(record, strings));
        // The segment is set before deserialize, and the checks below expect the same colour table
        // and palette pointers as the cat built in this room.
        ACat restored;
        restored.setSegment(&scene.room.segment);
        ASSERT_TRUE(restored.deserialize(record, strings));
        EXPECT_EQ(restored.m_classId, kClassIdACat);
        EXPECT_EQ(restored.m_typeId, ACat::kTypeId);
        EXPECT_EQ(restored.m_position, cat->m_position);
        EXPECT_EQ(restored.m_heading, cat->m_heading);
        EXPECT_EQ(restored.m_scale, cat->m_scale);
        EXPECT_EQ(restored.m_spawnPoint, cat->m_spawnPoint);
        EXPECT_EQ(restored.m_colorTable, cat->m_colorTable);
        EXPECT_EQ(restored.m_paletteRow, cat->m_paletteRow);
        EXPECT_EQ(restored.m_bodyPalette, cat->m_bodyPalette);
        EXPECT_EQ(restored.m_tailPalette, cat->m_tailPalette);
        EXPECT_EQ(restored.m_baseColor, cat->m_baseColor);
        EXPECT_STREQ(restored.getName(), "tabby");
        EXPECT_EQ(restored.m_flags, cat->m_flags);
        // Even the frozen cat must come back resting, with the body as its drawn animation and the
        // tail at frame 0.
        EXPECT_TRUE(restored.m_states.isInState(CatState::kRest));
        EXPECT_EQ(restored.m_idleAnim.getName(), cat->m_idleAnim.getName());
        EXPECT_EQ(restored.m_wagAnim.getName(), cat->m_wagAnim.getName());
        EXPECT_EQ(restored.m_animation, restored.m_bodyLayer);
        EXPECT_EQ(restored.m_tailCursor.frame, 0);
        EXPECT_NE(restored.m_freezeEffect, nullptr) << "it can be frozen again";

        std::vector<uint8_t> again(kCatRecordSize, 0xAB);
        ASSERT_TRUE(restored.serialize(again, strings));
        EXPECT_EQ(again, record);
        // A record cut short is refused.
        ACat cut;
        cut.setSegment(&scene.room.segment);
        // A span one byte shorter than kCatRecordSize must make deserialize fail.
        EXPECT_FALSE(cut.deserialize(std::span<const uint8_t>(record.data(), kCatRecordSize - 1), strings));
    }
}

// [SECTION] The start clearing

int32_t countCats(const AWorldSegment& room)
{
    // Counts cats in both the static and dynamic lists, skipping any flagged removed; findCat
    // below searches only the dynamic list.
    int32_t n = 0;
    for (const AGameObjectList* list : {&room.getStaticObjects(), &room.getDynamicObjects()}) {
        for (const AGameObject* object : list->objects())
            n += dynamic_cast<const ACat*>(object) != nullptr && (object->m_flags & kObjectFlagRemoved) == 0 ? 1 : 0;
    }
    return n;
}

const ACat* findCat(const AWorldSegment& room)
{
    for (const AGameObject* object : room.getDynamicObjects().objects()) {
        if (const auto* cat = dynamic_cast<const ACat*>(object))
            return cat;
    }
    return nullptr;
}

// The deer world's start clearing places one cat; written to its scene cache and
// read back (a revisit, or a load of the game), the room has its cat again, where it
// sat, and it goes on resting.
TEST(CatRoom, theStartClearingsCatComesBackFromTheSceneCache)
{
    constexpr const char* kClearing = "data/world/world1_1_deer/00_start/deer_start_clearing.lvl";
    XKServiceScope<XKResourceMgr> resources;
    avatartest::Layers layers{*resources};
    XKServiceScope<XKShadowMgr> shadows;
    XKServiceScope<AObjectDescManager> descriptors;
    XKServiceScope<ASerializerRegistry> serializers;
    std::unique_ptr<AWorldSegment> room(createWorldSegment(".start", kClearing, 31, 0, false, 0, nullptr));
    ASSERT_NE(room, nullptr);
    room->m_zoneName = "zone";
    room->flushObjectQueues();
    // Half a second of play, so the queued objects are in place before the cat is counted.
    for (int32_t i = 0; i < 30; ++i)
        room->update(kDt);
    ASSERT_EQ(countCats(*room), 1) << "the clearing places one cat";
    const ACat* before = findCat(*room);
    ASSERT_NE(before, nullptr);

    // The room is prepared for saving before it is written, as in the other scene-cache tests.
    room->prepareForSave();
    std::string bytes;
    ASSERT_TRUE(serializeWSToBytes(*room, bytes));
    std::unique_ptr<AWorldSegment> back(deserializeWSFromBytes(bytes, "zone", ".start", kClearing, "clearing.srz"));
    ASSERT_NE(back, nullptr);
    // The restored room gets a zero-length update and its post-load update before its cat is
    // counted or compared.
    back->update(0.0f);
    back->runPostLoadUpdate();
    EXPECT_EQ(countCats(*back), 1) << "the cat comes back with its room";
    const ACat* after = findCat(*back);
    ASSERT_NE(after, nullptr);
    // Position, heading and palette row must match the original. The palette pointer is only
    // checked for non-null, since it belongs to the new room's scheme.
    EXPECT_EQ(after->m_position, before->m_position);
    EXPECT_EQ(after->m_heading, before->m_heading);
    EXPECT_EQ(after->m_paletteRow, before->m_paletteRow);
    EXPECT_NE(after->m_bodyPalette, nullptr) << "coloured from the room's scheme";
    // Two more seconds of play must leave exactly one cat, still resting.
    for (int32_t i = 0; i < 120; ++i)
        back->update(kDt);
    EXPECT_EQ(countCats(*back), 1);
    EXPECT_TRUE(after->m_states.isInState(CatState::kRest));
}
