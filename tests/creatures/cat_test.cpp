// The cat: the shared object harness from its descriptor, its art (a body and a tail
// with shadows, a wag that ends), the tail that wags once and pauses 1 to 10 s alike
// at any update rate, and its answer to each shared message, dying ones included.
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

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr float kDt = 1.0f / 60.0f;

struct CatScene {
    CatScene() { room.segment.loadGroundColors("data/colors/00_schemes/afternoon_sunny.png"); }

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

    XKServiceScope<XKResourceMgr> resources;
    avatartest::Layers layers{*resources};
    XKServiceScope<XKShadowMgr> shadows;
    XKServiceScope<AObjectDescManager> registry;
    animaltest::GroundScene room;
};

// The seconds the wag animation takes to play once.
float wagLength(const ACat& cat)
{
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
    CatScene scene;
    objectharness::runObjectHarnessForDescriptor("cat");
}

TEST(CatArt, bodyAndTailHaveShadowsAWagThatEndsAndAWideEnoughPalette)
{
    CatScene scene;
    ACat* cat = scene.addCat({0.0f, 0.0f});
    ASSERT_NE(cat, nullptr);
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
    EXPECT_GT(cat->m_colorTable->getW(), kCatTailColorIndex);
    ASSERT_NE(cat->m_bodyPalette, nullptr) << "the room has a colour scheme";
    EXPECT_EQ(cat->m_bodyPalette, cat->m_palette);
    EXPECT_EQ(cat->m_tailPalette, cat->m_palette + kCatTailColorIndex);
    EXPECT_GE(cat->m_heading, 0.0f);
    EXPECT_LT(cat->m_heading, kCatHeadingSpread);
    EXPECT_TRUE(cat->m_states.isInState(CatState::kRest));
    EXPECT_NE(cat->m_flags & kObjectFlagNotSaved, 0u) << "a cat has no record to be cached with";
}

// [SECTION] The tail

TEST(CatTail, wagsOnceThenPausesOneToTenSecondsThenWagsAgainAtAnyRate)
{
    for (int32_t hz : {60, 120, 144}) {
        SCOPED_TRACE(hz);
        CatScene scene;
        ACat* cat = scene.addCat({0.0f, 0.0f});
        ASSERT_NE(cat, nullptr);
        const float dt = 1.0f / static_cast<float>(hz);
        const float wag = wagLength(*cat);
        ASSERT_GT(wag, 0.2f);

        float t = 0.0f;
        while (cat->m_stateTime == 0.0f && t < 20.0f) {
            scene.room.segment.update(dt);
            t += dt;
        }
        EXPECT_NEAR(t, wag, dt + 1e-3f) << "the pause starts when the wag has played once";
        const float pause = cat->m_stateTime;
        EXPECT_GE(pause, kCatWagPauseMin);
        EXPECT_LT(pause, kCatWagPauseMax);
        const uint16_t restFrame = cat->m_tailCursor.frame;
        const uint16_t bodyFrame = cat->m_bodyCursor.frame;

        float paused = 0.0f;
        bool bodyMoved = false;
        while (cat->m_stateTime > 0.0f && paused < 20.0f) {
            EXPECT_EQ(cat->m_tailCursor.frame, restFrame) << "the tail holds still while it pauses";
            scene.room.segment.update(dt);
            paused += dt;
            bodyMoved = bodyMoved || cat->m_bodyCursor.frame != bodyFrame;
        }
        EXPECT_NEAR(paused, pause, dt + 1e-3f);
        EXPECT_TRUE(bodyMoved) << "the body breathes on";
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
        scene.room.segment.m_messageValue = c.value;
        cat->onMessage(c.code);
        scene.room.segment.m_messageValue = 0.0f;
        EXPECT_EQ(cat->m_states.getCurrentStateName(), c.stateAfter);
        EXPECT_TRUE(cat->m_states.hasCurrentState());

        bool wagged = false;
        const uint16_t tailFrame = cat->m_tailCursor.frame;
        for (int32_t i = 0; i < 180; ++i) {
            scene.room.segment.update(kDt);
            wagged = wagged || cat->m_tailCursor.frame != tailFrame;
        }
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
