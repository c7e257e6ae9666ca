// The avatar boss: the shared object harness; a hidden boss calling the avatar, which
// walks there by its input and rises, then the boss's fade from the avatar's colours
// and size to its own and its fireflies until the avatar's end broadcast; seated
// starts; the facing turned with rotated and mirrored rooms; the sit of either avatar
// variant; the centre point handed to the avatar.
#include "objects/support/object_harness.h"

#include "core/color.h"
#include "core/key_value_map.h"
#include "core/service.h"
#include "creatures/avatar_boss.h"
#include "objects/avatar.h"
#include "objects/avatar_test_rig.h"
#include "objects/object_desc_manager.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "streaming/save_slot_fixtures.h"
#include "streaming/save_slot_manager.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kDt = avatartest::kDt;

struct AvatarBossRoom {
    AAvatarBoss* add(glm::vec2 at, std::vector<std::pair<std::string, std::string>> keys)
    {
        AGameObject* made = registry->createGameObjectByName("avatarboss", at, &rig.segment, std::string());
        auto* boss = dynamic_cast<AAvatarBoss*>(made);
        EXPECT_NE(boss, nullptr);
        if (boss == nullptr) {
            delete made;
            return nullptr;
        }
        XKKeyValueMap args;
        for (const auto& [key, value] : keys)
            args.setValue(key, value);
        boss->parseExtraArg(args);
        rig.segment.addDynamicObject(boss, true);
        return boss;
    }

    avatartest::Rig rig;
    XKServiceScope<AObjectDescManager> registry;
};

// The colours a boss shows with no fade: its own table's first row.
std::vector<uint32_t> ownColors(const AAvatarBoss& boss)
{
    return std::vector<uint32_t>(boss.m_ownRow, boss.m_ownRow + boss.m_colors.size());
}

} // namespace

TEST(AvatarBossHarness, passesTheObjectHarnessFromItsDescriptor)
{
    XKServiceScope<XKResourceMgr> resources;
    avatartest::Layers layers{*resources};
    XKServiceScope<AObjectDescManager> registry;
    objectharness::runObjectHarnessForDescriptor("avatarboss");
}

// The sit is the avatar's of the game's variant: the play state's, which holds also
// while the loader builds the scene, before the avatar is placed in it. Without a
// save slot the variant is the avatar's in the room, else the first.
TEST(AvatarBossArt, sitsInTheSitOfThePlayStatesVariant)
{
    struct Case {
        const char* what;
        int32_t slotVariant;   // 0: no save slot
        int32_t avatarVariant; // the avatar's effects
        bool avatarInRoom;     // at the boss's set-up; placed right after it otherwise
        int32_t expected;
    };
    const Case cases[] = {
        {"second variant, the avatar placed after the set-up", 2, 1, false, 2},
        {"first variant, the avatar placed after the set-up", 1, 2, false, 1},
        {"second variant, an avatar of the first in the room", 2, 1, true, 2},
        {"no save slot: the avatar's own variant", 0, 2, true, 2},
        {"no save slot and no avatar: the first variant", 0, 2, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        savefixtures::TempFolder folder;
        std::optional<XKServiceScope<ASaveSlotManager>> slots;
        if (c.slotVariant != 0) {
            slots.emplace(savefixtures::makeEnvironment(folder));
            (*slots)->loadAllSlots();
            (*slots)->selectSlot(1);
            (*slots)->currentSlot()->m_playState.m_avatarVariant = c.slotVariant;
        }
        AvatarBossRoom room;
        room.rig.avatar.loadEffects(c.avatarVariant);
        if (!c.avatarInRoom)
            room.rig.segment.m_avatar = nullptr;
        AAvatarBoss* boss = room.add({300.0f, 0.0f}, {});
        ASSERT_NE(boss, nullptr);
        if (!c.avatarInRoom)
            room.rig.segment.placeAvatar(&room.rig.avatar);
        ASSERT_NE(boss->m_sitAnim.group, nullptr);
        EXPECT_NE(boss->m_sitAnim.shadow, nullptr);
        EXPECT_EQ(boss->m_sitAnim.getName(), avatarVariantFolder(c.expected) + "sit");
        ASSERT_NE(boss->m_ownColors, nullptr);
        ASSERT_NE(boss->m_avatarColors, nullptr);
        EXPECT_EQ(boss->m_colors.size(), static_cast<size_t>(boss->m_ownColors->getW()));
        for (const XKImageAnimation* firefly : boss->m_fireflyAnims)
            EXPECT_NE(firefly, nullptr);
    }
}

TEST(AvatarBossHidden, callsTheAvatarWhichRisesThenFadesIntoItsOwnLooksAndEndsItsFireflies)
{
    AvatarBossRoom room;
    ANamedArea centre;
    centre.m_name = "lmiddle";
    centre.m_centre = {-400.0f, 250.0f};
    room.rig.segment.addNamedArea(centre);
    const glm::vec2 spot{400.0f, 0.0f};
    AAvatarBoss* boss = room.add(spot, {{"cv_hidden", "1"}, {"cv_center", "lmiddle"}, {"se_dir", "0.5"}});
    ASSERT_NE(boss, nullptr);
    EXPECT_TRUE((boss->m_flags & kObjectFlagHidden) != 0);
    EXPECT_EQ(boss->m_states.getCurrentStateName(), AvatarBossState::kHidden);

    // Unseen and silent while the avatar is farther than 50.
    room.rig.run(60);
    EXPECT_NE(room.rig.avatar.m_state, kAvatarLifted);

    // The avatar walks to the spot; once within 50 the boss calls it, and it rises.
    room.rig.stick(1.0f, 0.0f);
    room.rig.runUntil([&] { return room.rig.avatar.m_state == kAvatarLifted; }, 60 * 5);
    room.rig.stick(0.0f, 0.0f);
    ASSERT_EQ(room.rig.avatar.m_state, kAvatarLifted);
    EXPECT_LT(glm::length(glm::vec2(room.rig.avatar.m_position) - spot), kAvatarBossCallDistance + 10.0f);
    room.rig.runUntil([&] { return !boss->m_states.isInState(AvatarBossState::kHidden); }, 60 * 5);
    ASSERT_EQ(boss->m_states.getCurrentStateName(), AvatarBossState::kSit);

    // Come into view where the avatar is, in its colours and at its size.
    EXPECT_TRUE((boss->m_flags & kObjectFlagHidden) == 0);
    EXPECT_FALSE(boss->m_mirrored);
    EXPECT_FLOAT_EQ(boss->m_position.x, room.rig.avatar.m_position.x);
    EXPECT_FLOAT_EQ(boss->m_position.y, room.rig.avatar.m_position.y);
    EXPECT_EQ(room.rig.avatar.m_liftGoal, centre.m_centre) << "the centre point is handed over";
    room.rig.run(1);
    EXPECT_NEAR(boss->m_drawScale, 1.0f, kAvatarBossBreath + 0.02f);
    ASSERT_NE(boss->m_avatarRow, nullptr);
    for (size_t i = 0; i < 3; ++i) {
        const Color shown = Color::fromPacked(boss->m_colors[i]);
        const Color avatar = Color::fromPacked(boss->m_avatarRow[i]);
        EXPECT_NEAR(shown.r, avatar.r, 12) << i;
        EXPECT_NEAR(shown.g, avatar.g, 12) << i;
        EXPECT_NEAR(shown.b, avatar.b, 12) << i;
    }
    EXPECT_GT(boss->m_fireflies.getActiveCount(), 0);

    // Two seconds later: its own colours at one and a half times the size.
    room.rig.run(static_cast<int32_t>(2.0f / kDt) + 2);
    EXPECT_TRUE(boss->m_settled);
    EXPECT_EQ(boss->m_colors, ownColors(*boss));
    EXPECT_NEAR(boss->m_drawScale, kAvatarBossScale, kAvatarBossBreath + 1e-4f);

    // The avatar's end broadcast (256) ends the fireflies for good.
    room.rig.runUntil([&] { return boss->m_firefliesStopped; }, 60 * 3);
    EXPECT_TRUE(boss->m_firefliesStopped);
    room.rig.run(60);
    EXPECT_EQ(boss->m_fireflies.getActiveCount(), 0);
    EXPECT_EQ(boss->m_states.getCurrentStateName(), AvatarBossState::kSit);
}

TEST(AvatarBossSeated, startsSeatedInItsOwnLooksAndIgnoresTheCall)
{
    struct Case {
        const char* hidden; // "cv_hidden", null: missing
    };
    const Case cases[] = {{nullptr}, {"0"}, {"2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden != nullptr ? c.hidden : "missing");
        AvatarBossRoom room;
        std::vector<std::pair<std::string, std::string>> keys;
        if (c.hidden != nullptr)
            keys.emplace_back("cv_hidden", c.hidden);
        keys.emplace_back("cv_center", "nowhere");
        AAvatarBoss* boss = room.add({0.0f, 30.0f}, keys);
        ASSERT_NE(boss, nullptr);
        EXPECT_EQ(boss->m_states.getCurrentStateName(), AvatarBossState::kSit);
        EXPECT_TRUE((boss->m_flags & kObjectFlagHidden) == 0);
        room.rig.run(30);
        EXPECT_NE(room.rig.avatar.m_state, kAvatarLifted) << "a seated boss never calls";
        EXPECT_EQ(boss->m_colors, ownColors(*boss));
        EXPECT_NEAR(boss->m_drawScale, kAvatarBossScale, kAvatarBossBreath + 1e-4f);
        const float ground = room.rig.segment.getGroundHeight({0.0f, 30.0f});
        EXPECT_NEAR(boss->m_position.z, ground + kAvatarBossHover, kAvatarBossBob + 1e-3f);
        room.rig.send(*boss, AvatarBossCode::kLift, &room.rig.avatar);
        EXPECT_EQ(boss->m_fade, 0.0f) << "202 while seated does nothing";
        EXPECT_EQ(room.rig.avatar.m_liftGoal, glm::vec2(0.0f));
        EXPECT_EQ(boss->m_centre, glm::vec2(0.0f)) << "a name the room does not have";
    }
}

TEST(AvatarBossFacing, turnsWithRotatedAndMirroredRooms)
{
    struct Case {
        bool swapXY, flipX, flipY;
    };
    const Case cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true},
        {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.swapXY << c.flipX << c.flipY);
        AvatarBossRoom room;
        room.rig.segment.m_swapXY = c.swapXY;
        room.rig.segment.m_flipX = c.flipX;
        room.rig.segment.m_flipY = c.flipY;
        AAvatarBoss* boss = room.add({300.0f, 300.0f}, {{"se_dir", "0.7"}});
        ASSERT_NE(boss, nullptr);
        EXPECT_FLOAT_EQ(boss->m_heading, room.rig.segment.mirrorAngle(0.7f));
    }
}
