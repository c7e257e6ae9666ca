// The bird: the shared object harness for its three descriptors, its record field by
// field (a bird saved between two stages of its path included), its messages as a
// table, the flight at 60, 120 and 144 updates per second, and, with the real avatar,
// a bird that takes off, cruises and lands home, a path guide that turns into black
// rabbits, a guide on a loop that keeps flying round it, and a hunter that kills a
// rabbit unless the avatar stands by.
#include "objects/support/object_harness.h"

#include "creatures/bird.h"
#include "creatures/rabbit.h"
#include "objects/avatar_test_rig.h"

#include "core/key_value_map.h"
#include "core/random.h"
#include "objects/voronoi_graph.h"
#include "render/animation_base.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/sprite_batch.h"
#include "segment/named_path.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using avatartest::kDt;
using avatartest::kGround;

namespace {

// The avatar's room with the descriptor registry, where birds are made from their
// data-set descriptors and added to the dynamic list.
struct BirdRoom {
    // The rig and the descriptor registry that every birds test builds its objects from.
    avatartest::Rig rig;
    XKServiceScope<AObjectDescManager> registry;

    // Defaults to an ABird from the "bird" descriptor with an empty name. It returns nullptr and
    // deletes the made object when it is not a T, for example when add<ARabbit> is given a bird
    // descriptor.
    template <typename T = ABird>
    T* add(glm::vec2 at, const char* desc = "bird", const std::string& name = std::string())
    {
        AGameObject* made = registry->createGameObject(registry->getObjectDesc(desc), at, &rig.segment, name);
        auto* object = dynamic_cast<T*>(made);
        if (object == nullptr) {
            delete made;
            return nullptr;
        }
        rig.segment.addDynamicObject(object, true);
        return object;
    }

    // The rig's avatar.
    AAvatar& avatar() { return rig.avatar; }
};

// Gives an empty string for a bird with no current state. Such a bird then compares unequal to
// every state name instead of asking for a name it does not have.
std::string stateOf(const ABird& bird)
{
    return bird.m_states.hasCurrentState() ? bird.m_states.getCurrentStateName() : std::string();
}

// Reads sizeof(T) bytes at the offset through memcpy, so record fields need no alignment.
template <typename T>
T fieldAt(const std::vector<uint8_t>& record, size_t offset)
{
    T value{};
    std::memcpy(&value, record.data() + offset, sizeof(T));
    return value;
}

// A path group of `paths` stages along +x, each of three cells 300 apart.
struct BirdRoute {
    // Owns the cells whose raw pointers are passed to registerNamedPath, so the route must stay
    // alive while the paths are in use.
    std::vector<std::unique_ptr<AVoronoiCell>> cells;

    // Stage p has cells at origin.x + 600p, + 300 and + 600, so each stage ends where the next
    // begins. From (-900, 300) with two stages, stage 0 runs -900, -600, -300 and stage 1 runs
    // -300, 0, 300.
    BirdRoute(AWorldSegment& segment, const std::string& name, int32_t paths, glm::vec2 origin)
    {
        for (int32_t p = 0; p < paths; ++p) {
            std::vector<AVoronoiCell*> nodes;
            for (int32_t i = 0; i < 3; ++i) {
                cells.push_back(std::make_unique<AVoronoiCell>());
                cells.back()->m_centre = origin + glm::vec2(600.0f * static_cast<float>(p) + 300.0f * i, 0.0f);
                cells.back()->m_radius = 40.0f;
                nodes.push_back(cells.back().get());
            }
            const std::string from = "s" + std::to_string(p);
            const std::string to = "s" + std::to_string(p + 1);
            // Every stage goes into the same named group, from "s<p>" to "s<p+1>", with the first
            // and last cell centres as its ends.
            segment.registerNamedPath(name, from, to, nodes.front()->m_centre, nodes.back()->m_centre, nodes);
        }
    }
};

// Converts seconds to frames by truncation, so a span that is not a whole number of steps loses
// its last partial step.
void runFor(BirdRoom& room, float seconds)
{
    room.rig.run(static_cast<int32_t>(seconds / kDt));
}

} // namespace

// [SECTION] Harness and record

TEST(BirdHarness, everyDescriptorPassesTheObjectHarness)
{
    // The services stay up for the whole test; the layers need the resource manager, so they come
    // after it.
    XKServiceScope<XKResourceMgr> resources;
    avatartest::Layers layers{*resources};
    XKServiceScope<AObjectDescManager> registry;
    // Each bird sits on its spot as a pattern bird without a home: a flying bird keeps
    // entering quad-tree nodes that have never held an object (their lists grow once),
    // which the flight's own allocation check below warms up.
    for (const char* name : {"bird", "bird_pattern", "bird_attack"}) {
        SCOPED_TRACE(name);
        const AGameObjectDesc* desc = registry->getObjectDesc(name);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->m_classId, ABird::kClassId);
        // The factory makes each bird a pattern bird without a home node by sending kMakePattern
        // with no sender. It returns the made object even when the cast fails, so the harness sees
        // what the descriptor really gives.
        objectharness::runObjectHarnessFor<ABird>(
            [&](AWorldSegment& segment, glm::vec2 position, const std::string& instance) -> AGameObject* {
                AGameObject* made = registry->createGameObject(desc, position, &segment, instance);
                if (auto* bird = dynamic_cast<ABird*>(made))
                    bird->request(nullptr, BirdCode::kMakePattern);
                return made;
            });
    }
}

TEST(BirdHarness, aFlyingBirdAllocatesNothingPerUpdateOnceItsNodesExist)
{
    XKServiceScope<XKResourceMgr> resources;
    avatartest::Layers layers{*resources};
    XKServiceScope<AObjectDescManager> registry;
    // The harness's own segment, with no avatar in it.
    objectharness::HarnessSegment scene;
    AGameObject* made = registry->createGameObject(registry->getObjectDesc("bird"), {300.0f, 0.0f}, &scene.segment,
        std::string());
    auto* bird = dynamic_cast<ABird*>(made);
    ASSERT_NE(bird, nullptr);
    scene.segment.addObject(bird);
    // A pattern bird without an avatar circles its last target at one speed and height.
    bird->m_mode = ABirdMode::kPattern;
    // A huge cruise timer means no new cruise choice happens while allocations are being counted.
    bird->m_flightTime = -1.0e6f;
    bird->m_cruiseTimer = 1.0e6f;
    bird->m_maxSpeed = 300.0f;
    bird->m_target = {0.0f, 0.0f, objectharness::kHarnessGroundHeight + 600.0f};
    // Every quad-tree node of the scene holds the bird once, so that no node list
    // grows while it flies.
    const glm::vec3 start = bird->m_position;
    // Steps 8 units across the whole harness area and refiles the bird at each point, so every
    // quad-tree node has already held it once.
    for (float x = -objectharness::kHarnessHalfSize; x <= objectharness::kHarnessHalfSize; x += 8.0f) {
        for (float y = -objectharness::kHarnessHalfSize; y <= objectharness::kHarnessHalfSize; y += 8.0f) {
            bird->setPosition({x, y, start.z});
            bird->refile();
        }
    }
    // Back to the start point, with the bird filed there, before any update runs.
    bird->setPosition(start);
    bird->refile();
    // Ten seconds at 60 Hz of warm-up, then ten more under the allocation counter, which must stay
    // at zero.
    for (int32_t i = 0; i < 600; ++i)
        scene.segment.update(1.0f / 60.0f);
    const uint64_t allocations = objectharness::countAllocations([&] {
        for (int32_t i = 0; i < 600; ++i)
            scene.segment.update(1.0f / 60.0f);
    });
    EXPECT_EQ(allocations, 0u);
    // The bird is still flying after the 1200 frames, so the count covered flight and not rest.
    EXPECT_EQ(stateOf(*bird), BirdState::kFly);
}

TEST(BirdSetup, theAttackTableMakesAHunterAndEveryBirdStartsFlying)
{
    BirdRoom room;
    struct Case {
        const char* desc;
        ABirdMode mode;
        const char* table;
    };
    // Each descriptor maps to its mode and colour table. Only the attack descriptor gives a
    // hostile bird.
    const Case cases[] = {
        {"bird", ABirdMode::kFree, "data/colors/bird.clr"},
        {"bird_pattern", ABirdMode::kFree, "data/colors/bird_pattern.clr"},
        {"bird_attack", ABirdMode::kHostile, "data/colors/bird_attack.clr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc);
        ABird* bird = room.add({100.0f, 100.0f}, c.desc);
        ASSERT_NE(bird, nullptr);
        // All three descriptors make the same type id.
        EXPECT_EQ(bird->m_typeId, 1600);
        EXPECT_EQ(bird->mode(), c.mode);
        ASSERT_NE(bird->m_colorTable, nullptr);
        EXPECT_EQ(bird->m_colorTable->getName(), c.table);
        EXPECT_EQ(stateOf(*bird), BirdState::kFly);
        // The scale is drawn from the range [0.35, 0.5).
        EXPECT_GE(bird->m_scale, 0.35f);
        EXPECT_LT(bird->m_scale, 0.5f);
        EXPECT_NE(bird->m_flags & kObjectFlagCreature, 0u);
        // The logic reads these frames: the flap from frame 7, the take-off to 12.
        ASSERT_NE(bird->m_flapAnimation.group, nullptr);
        EXPECT_GT(bird->m_flapAnimation.group->getFrameCount(), 7);
        ASSERT_NE(bird->m_takeoffAnimation.group, nullptr);
        EXPECT_GE(bird->m_takeoffAnimation.group->getFrameCount(), 13);
        // Every animation the bird uses has both its group and its shadow loaded.
        for (const ShadowedAnimation* pair : {&bird->m_flapAnimation, &bird->m_glideAnimation,
                 &bird->m_takeoffAnimation, &bird->m_lookLeftAnimation, &bird->m_lookRightAnimation}) {
            EXPECT_NE(pair->group, nullptr);
            EXPECT_NE(pair->shadow, nullptr);
        }
    }
    // The cv_state=hostile extra argument turns a plain bird into a hunter after it has been made.
    XKKeyValueMap keys;
    keys.loadFromMemory("cv_state=hostile\n", true, "test");
    ABird* bird = room.add({0.0f, 0.0f}, "bird");
    ASSERT_NE(bird, nullptr);
    bird->parseExtraArg(keys);
    EXPECT_EQ(bird->mode(), ABirdMode::kHostile);
}

// A bird's height is the root's 45, and without a palette (no room, so no colour
// scheme) every colour it answers or draws is the shared white; with one it draws its
// row's first four colours.
TEST(BirdLooks, keepsTheRootsHeightAndTheSharedWhiteWithoutAPalette)
{
    BirdRoom room;
    // Drawing goes into the rig's shared sprite batch, which is prepared for 64 quads.
    XKSpriteBatch& batch = room.rig.resources->getSpriteBatch();
    batch.init(64);
    struct Case {
        const char* what;
        bool inRoom;
    };
    const Case cases[] = {{"in a room with a colour scheme", true}, {"made without a room", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a room the bird is made with no segment, which is why it has no palette.
        AGameObject* made = room.registry->createGameObject(room.registry->getObjectDesc("bird"), {100.0f, 100.0f},
            c.inRoom ? &room.rig.segment : nullptr, std::string());
        // The bird is never added to a segment, so the unique_ptr owns it and frees it at the end
        // of each case.
        std::unique_ptr<ABird> bird(dynamic_cast<ABird*>(made));
        ASSERT_NE(bird, nullptr);
        EXPECT_EQ(bird->getHeight(), kDefaultObjectHeight);
        ASSERT_EQ(bird->m_palette != nullptr, c.inRoom);
        // With no palette, every colour getter, including the random one, gives the shared white.
        if (!c.inRoom) {
            for (const Color color : {bird->getBaseColor(), bird->getColorAtHeight(100.0f), bird->getRandomColor(),
                     bird->getLastColor()})
                EXPECT_EQ(color.packed(), kColorWhite.packed());
        }
        // High enough that the ground shade leaves the colours as they are.
        bird->setZ(400.0f);
        // The batch is cleared first, so the draw list holds only this bird's quads.
        batch.clear();
        bird->draw();
        ASSERT_FALSE(batch.getDrawList().empty());
        for (const XKSpriteQuad* quad : batch.getDrawList()) {
            if (!c.inRoom) {
                EXPECT_EQ(quad->color, kColorWhite.packed());
                continue;
            }
            bool ofTheRow = false;
            // Any of the row's first four colours is accepted for each quad; which part of the
            // bird uses which colour is not checked.
            for (int32_t i = 0; i < 4; ++i)
                ofTheRow = ofTheRow || quad->color == bird->m_palette[i];
            EXPECT_TRUE(ofTheRow) << std::hex << quad->color;
        }
    }
    // Leaves the shared batch empty for whatever runs next.
    batch.clear();
}

TEST(BirdRecord, everyFieldIsWrittenAtItsOffsetAndRestored)
{
    BirdRoom room;
    // A named node of type 4097. kMakePattern from it makes it the bird's home, which the record
    // stores by name.
    auto* node = new avatartest::Thing(4097, {0.0f, 0.0f, kGround});
    node->setName("birds_node_a");
    room.rig.add(node);
    ABird* bird = room.add({200.0f, 100.0f}, "bird_pattern");
    ASSERT_NE(bird, nullptr);
    ASSERT_TRUE(bird->request(node, BirdCode::kMakePattern));
    // Distinct values for the spot, heading and scale, so each offset is checked against a known
    // number.
    bird->m_spot = {210.0f, 90.0f, 77.0f};
    bird->m_heading = 1.25f;
    bird->m_scale = 0.45f;

    ASceneStringTable strings;
    // Pre-filled with 0xCD, so a skipped field cannot pass by being zero.
    std::vector<uint8_t> record(kBirdRecordSize, 0xCD);
    ASSERT_TRUE(bird->serialize(record, strings));
    EXPECT_FLOAT_EQ(fieldAt<float>(record, kBirdRecordHeading), 1.25f);
    // The pattern mode is written as the integer 3.
    EXPECT_EQ(fieldAt<int32_t>(record, kBirdRecordMode), 3);
    EXPECT_FLOAT_EQ(fieldAt<float>(record, kBirdRecordSpot), 210.0f);
    EXPECT_FLOAT_EQ(fieldAt<float>(record, kBirdRecordSpot + 4), 90.0f);
    EXPECT_FLOAT_EQ(fieldAt<float>(record, kBirdRecordSpot + 8), 77.0f);
    EXPECT_EQ(*strings.getString(fieldAt<uint16_t>(record, kBirdRecordColorTable)), "data/colors/bird_pattern.clr");
    EXPECT_EQ(fieldAt<uint16_t>(record, kBirdRecordPaletteRow), bird->m_paletteRow);
    EXPECT_FLOAT_EQ(fieldAt<float>(record, kBirdRecordScale), 0.45f);
    // A bird without a path writes an empty path name and zero for both path indices; the reserved
    // field is zero too.
    EXPECT_EQ(*strings.getString(fieldAt<uint32_t>(record, kBirdRecordPathName)), "");
    EXPECT_EQ(fieldAt<uint16_t>(record, kBirdRecordPathIndex), 0);
    EXPECT_EQ(fieldAt<uint16_t>(record, kBirdRecordPathNode), 0);
    EXPECT_EQ(fieldAt<uint32_t>(record, kBirdRecordReserved), 0u);
    EXPECT_EQ(*strings.getString(fieldAt<uint32_t>(record, kBirdRecordHomeNode)), "birds_node_a");

    ABird restored;
    restored.setSegment(&room.rig.segment);
    ASSERT_TRUE(restored.deserialize(record, strings));
    EXPECT_EQ(restored.mode(), ABirdMode::kPattern) << "a home node name makes a pattern bird";
    EXPECT_EQ(restored.m_spot, glm::vec3(210.0f, 90.0f, 77.0f));
    EXPECT_FLOAT_EQ(restored.m_heading, 1.25f);
    EXPECT_FLOAT_EQ(restored.m_scale, 0.45f);
    EXPECT_EQ(restored.m_colorTable, bird->m_colorTable);
    EXPECT_EQ(restored.m_paletteRow, bird->m_paletteRow);
    EXPECT_EQ(restored.m_homeNodeName, "birds_node_a");
    EXPECT_EQ(restored.m_homeNode, nullptr) << "the node is looked up on the first update";
    EXPECT_EQ(stateOf(restored), BirdState::kFly);
    // Serialising the restored bird into a second 0xCD-filled buffer must give the same bytes as
    // the first record.
    std::vector<uint8_t> again(kBirdRecordSize, 0xCD);
    ASSERT_TRUE(restored.serialize(again, strings));
    EXPECT_EQ(again, record);

    // Once in the scene the restored bird finds its node and reports to it again.
    ABird* back = new ABird();
    back->setSegment(&room.rig.segment);
    ASSERT_TRUE(back->deserialize(record, strings));
    room.rig.segment.addDynamicObject(back, true);
    room.rig.run(1);
    EXPECT_EQ(back->m_homeNode, node);
    // Taking off reports kTookOff to the home node that was found after the restore.
    back->takeOff();
    EXPECT_EQ(node->count(BirdCode::kTookOff), 1);
}

TEST(BirdRecord, aBirdSavedBetweenTwoStagesComesBackAtTheStartOfTheNextFacingAlongIt)
{
    BirdRoom room;
    AWorldSegment& segment = room.rig.segment;
    // Three stages from (-600, 600), with nodes at x -600 to 0, 0 to 600 and 600 to 1200. Cells 3
    // to 5 form the second stage.
    BirdRoute route(segment, "p_birds", 3, {-600.0f, 600.0f});
    // A turn in the second stage, so that its direction differs from the first's.
    route.cells[5]->m_centre = {0.0f, 1200.0f};
    // A second path group in the segment, so restoring must pick p_birds by its name.
    segment.registerNamedPath("p_other", "a", "b", {0.0f, 0.0f}, {1.0f, 0.0f}, {});
    ABird* bird = room.add({-600.0f, 600.0f}, "bird");
    ASSERT_NE(bird, nullptr);
    bird->setPath("p_birds", false);
    ASSERT_EQ(bird->mode(), ABirdMode::kPath);
    ASSERT_NE(bird->m_pathCursor.m_path, nullptr);

    struct Case {
        uint32_t path;
        int32_t node;
        uint16_t savedPath;
        uint16_t savedNode;
    };
    // Each case maps the cursor's stage and node to the stage and node the record should hold.
    const Case cases[] = {
        {0, 0, 0, 0}, // at a stage's start: kept
        {0, 2, 1, 0}, // inside the first stage: the start of the second
        {1, 1, 2, 0},
        {2, 1, 2, 1}, // inside the last stage: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "path " << c.path << " node " << c.node);
        bird->m_pathCursor.m_segmentIndex = c.path;
        bird->m_pathCursor.m_pointIndex = c.node;
        // The spot is where a restored bird appears. The heading of 3.0 must be replaced by the
        // saved stage's direction.
        bird->m_spot = {50.0f, 60.0f, kGround + 12.0f};
        bird->m_heading = 3.0f;
        ASceneStringTable strings;
        std::vector<uint8_t> record(kBirdRecordSize, 0xCD);
        ASSERT_TRUE(bird->serialize(record, strings));
        EXPECT_EQ(*strings.getString(fieldAt<uint32_t>(record, kBirdRecordPathName)), "p_birds");
        EXPECT_EQ(fieldAt<uint16_t>(record, kBirdRecordPathIndex), c.savedPath);
        EXPECT_EQ(fieldAt<uint16_t>(record, kBirdRecordPathNode), c.savedNode);
        const ANamedPath& saved = bird->m_pathCursor.m_path->paths[c.savedPath];
        // The record's heading is the direction of the stage that was saved, not the bird's own
        // heading.
        EXPECT_FLOAT_EQ(fieldAt<float>(record, kBirdRecordHeading), birdPathDirection(saved));

        ABird restored;
        restored.setSegment(&segment);
        ASSERT_TRUE(restored.deserialize(record, strings));
        EXPECT_EQ(restored.mode(), ABirdMode::kPath);
        EXPECT_EQ(restored.m_pathCursor.m_path, bird->m_pathCursor.m_path);
        EXPECT_EQ(restored.m_pathCursor.m_segmentIndex, c.savedPath);
        EXPECT_EQ(restored.m_pathCursor.m_pointIndex, c.savedNode);
        // The restored path progress equals the saved stage index.
        EXPECT_EQ(restored.m_pathProgress, c.savedPath);
        EXPECT_EQ(restored.m_position, glm::vec3(50.0f, 60.0f, kGround + 12.0f)) << "on its spot";
        EXPECT_FLOAT_EQ(restored.m_heading, birdPathDirection(saved));
        // A restored path bird rests on its spot until it is set off again.
        EXPECT_EQ(stateOf(restored), BirdState::kRest);
        std::vector<uint8_t> again(kBirdRecordSize, 0xCD);
        ASSERT_TRUE(restored.serialize(again, strings));
        EXPECT_EQ(fieldAt<uint16_t>(again, kBirdRecordPathIndex), c.savedPath);
        EXPECT_EQ(fieldAt<uint16_t>(again, kBirdRecordPathNode), c.savedNode);
    }
}

TEST(BirdRecord, damagedFieldsReadAsLoggedDefaults)
{
    BirdRoom room;
    ABird* bird = room.add({200.0f, 100.0f}, "bird");
    ASSERT_NE(bird, nullptr);
    ASceneStringTable strings;
    // Zero-filled, then four fields are damaged: the scale, the mode, the path name and the home
    // node.
    std::vector<uint8_t> record(kBirdRecordSize, 0);
    ASSERT_TRUE(bird->serialize(record, strings));
    const float notANumber = std::nanf("");
    std::memcpy(record.data() + kBirdRecordScale, &notANumber, sizeof(float));
    // A mode value of 2 is expected to read back as a free bird.
    const int32_t badMode = 2;
    std::memcpy(record.data() + kBirdRecordMode, &badMode, sizeof(int32_t));
    // 9999 lies past the string table, so neither the path name nor the home node resolves.
    const uint32_t pastTable = 9999;
    std::memcpy(record.data() + kBirdRecordPathName, &pastTable, sizeof(uint32_t));
    std::memcpy(record.data() + kBirdRecordHomeNode, &pastTable, sizeof(uint32_t));
    ABird restored;
    restored.setSegment(&room.rig.segment);
    ASSERT_TRUE(restored.deserialize(record, strings));
    // A NaN scale reads back as 1.
    EXPECT_EQ(restored.m_scale, 1.0f);
    EXPECT_EQ(restored.mode(), ABirdMode::kFree);
    EXPECT_EQ(restored.m_pathCursor.m_path, nullptr);
    EXPECT_TRUE(restored.m_homeNodeName.empty());
    // A 60-byte span is refused as a short record.
    EXPECT_FALSE(restored.deserialize(std::span<const uint8_t>(record.data(), 60), strings)) << "a short record";
}

// [SECTION] Messages

TEST(BirdMessages, eachCodeAsATable)
{
    BirdRoom room;
    // An animal with the avatar's type id, far from the birds. It records every code sent back to
    // it.
    avatartest::Animal* toucher = room.rig.add(new avatartest::Animal(kTypeIdAvatar, {0.0f, -900.0f, kGround}));
    struct Case {
        const char* name;
        const char* startState;
        ABirdMode startMode;
        int32_t code;
        const char* endState;
        ABirdMode endMode;
        int32_t cooldowns; // 143 back to the toucher
    };
    // Each row gives the state and mode before a message and after it, and the cooldown replies
    // counted at the toucher.
    const Case cases[] = {
        {"set free while resting", BirdState::kRest, ABirdMode::kPattern, BirdCode::kSetFree, BirdState::kFly,
            ABirdMode::kFree, 0},
        {"set free while flying: only the mode", BirdState::kFly, ABirdMode::kPattern, BirdCode::kSetFree,
            BirdState::kFly, ABirdMode::kFree, 0},
        {"touched while resting", BirdState::kRest, ABirdMode::kFree, BirdCode::kTouch, BirdState::kRest,
            ABirdMode::kFree, 1},
        {"a hunter touched in its attack gives up", BirdState::kAttack, ABirdMode::kHostile, BirdCode::kTouch,
            BirdState::kFly, ABirdMode::kHostile, 1},
        {"the animal messages are not answered", BirdState::kRest, ABirdMode::kFree, 32, BirdState::kRest,
            ABirdMode::kFree, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ABird* bird = room.add({300.0f, 300.0f}, "bird");
        ASSERT_NE(bird, nullptr);
        // New birds start flying, so only rest and attack need to be entered explicitly.
        if (std::string(c.startState) == BirdState::kRest)
            bird->enterRest();
        else if (std::string(c.startState) == BirdState::kAttack)
            bird->enterAttack();
        // The mode is set after the state, so entering a state cannot change it.
        bird->m_mode = c.startMode;
        // Cleared before each message, so the count covers only this case's replies.
        toucher->codes.clear();
        room.rig.send(*bird, c.code, toucher);
        EXPECT_EQ(stateOf(*bird), c.endState);
        EXPECT_EQ(bird->mode(), c.endMode);
        EXPECT_EQ(toucher->count(BirdCode::kTouchCooldown), c.cooldowns);
        // No message in the table hides the bird.
        EXPECT_EQ(bird->m_flags & kObjectFlagHidden, 0u);
    }

    // 8: the flight direction is the sender's value; the heading within half a radian.
    ABird* bird = room.add({300.0f, 300.0f}, "bird");
    ASSERT_NE(bird, nullptr);
    // A kAppear value of 1.0 radian gives the flight direction (cos 1, sin 1).
    room.rig.send(*bird, BirdCode::kAppear, toucher, 1.0f);
    EXPECT_NEAR(bird->m_flightDirection.x, std::cos(1.0f), 1e-6f);
    EXPECT_NEAR(bird->m_flightDirection.y, std::sin(1.0f), 1e-6f);
    EXPECT_NEAR(bird->m_heading, 1.0f, 0.5f);
    // 167 is the only request a bird answers.
    EXPECT_FALSE(bird->request(toucher, 166));
    EXPECT_TRUE(bird->request(toucher, BirdCode::kMakePattern));
    EXPECT_EQ(bird->mode(), ABirdMode::kPattern);
    EXPECT_EQ(stateOf(*bird), BirdState::kRest);
}

// [SECTION] Flight at any update rate

TEST(BirdFlight, speedClimbAndPathAreAlikeAt60120And144Hz)
{
    // The speed, climb speed and final position that the flight at each rate is compared by.
    struct Result {
        float speed, climb, x, y, z;
    };
    auto fly = [](float rate) {
        BirdRoom room;
        // The avatar goes to a far corner, so it does not disturb the flight.
        room.rig.place({-1900.0f, -1900.0f});
        ABird* bird = room.add({0.0f, 0.0f}, "bird");
        // The flight state and flap animation are forced, so the bird skips take-off and starts
        // the same way at every rate.
        bird->m_states.setCurrentState(BirdState::kFly);
        bird->m_animation = &bird->m_flapAnimation;
        bird->m_cursorStore.start(bird->m_flapAnimation.group);
        bird->m_mode = ABirdMode::kPattern; // follows the avatar: a fixed target
        bird->m_flightTime = -100.0f;
        bird->m_cruiseTimer = 100.0f;   // no new cruise choice
        bird->m_maxSpeed = 400.0f;
        // A target 900 units above the ground, directly over the start, so the bird climbs and
        // circles.
        bird->m_target = {0.0f, 0.0f, kGround + 900.0f};
        bird->m_heading = -2.35f;
        const float dt = 1.0f / rate;
        // 1.5 s is 90 steps at 60 Hz, 180 at 120 Hz and 216 at 144 Hz.
        const int32_t steps = static_cast<int32_t>(std::lround(1.5f * rate));
        for (int32_t i = 0; i < steps; ++i)
            room.rig.segment.update(dt);
        return Result{bird->m_speed, bird->m_climbSpeed, bird->m_position.x, bird->m_position.y, bird->m_position.z};
    };
    const Result base = fly(60.0f);
    // The speed and height checks ensure the compared flights really flew and climbed.
    EXPECT_GT(base.speed, 200.0f);
    EXPECT_GT(base.z, kGround + 100.0f);
    for (float rate : {120.0f, 144.0f}) {
        SCOPED_TRACE(rate);
        const Result r = fly(rate);
        // Speed must agree within 3 % and climb within 5 % plus 1. Each position coordinate must
        // agree within 15 units.
        EXPECT_NEAR(r.speed, base.speed, 0.03f * base.speed);
        EXPECT_NEAR(r.climb, base.climb, 0.05f * std::fabs(base.climb) + 1.0f);
        EXPECT_NEAR(r.x, base.x, 15.0f);
        EXPECT_NEAR(r.y, base.y, 15.0f);
        EXPECT_NEAR(r.z, base.z, 15.0f);
    }
}

// [SECTION] Behaviour

TEST(BirdBehaviour, aPatternBirdTakesOffCruisesAfterTheAvatarAndLandsHome)
{
    BirdRoom room;
    // The home node stands on the bird's own spot.
    auto* node = new avatartest::Thing(4097, {500.0f, 500.0f, kGround});
    node->setName("birds_node_b");
    room.rig.add(node);
    // The avatar starts 2000 units away, so the bird has nothing to react to at first.
    room.rig.place({-1500.0f, 500.0f});
    ABird* bird = room.add({500.0f, 500.0f}, "bird_pattern");
    ASSERT_NE(bird, nullptr);
    ASSERT_TRUE(bird->request(node, BirdCode::kMakePattern));
    // The spot is read before anything moves, so the landing can be checked against it.
    const glm::vec3 spot = bird->m_spot;
    runFor(room, 2.0f);
    EXPECT_EQ(stateOf(*bird), BirdState::kRest) << "nothing near: it sits";
    EXPECT_EQ(node->count(BirdCode::kTookOff), 0);

    // The avatar walks up: the bird takes off and reports it.
    room.rig.place({420.0f, 500.0f});
    // The bird must take off within 60 frames of the avatar standing 80 units from it.
    room.rig.runUntil([&] { return stateOf(*bird) == BirdState::kFly; }, 60);
    ASSERT_EQ(stateOf(*bird), BirdState::kFly);
    EXPECT_EQ(node->count(BirdCode::kTookOff), 1);
    // The avatar moves far off to the west, so following it takes the bird below x 300.
    room.rig.place({-1000.0f, 500.0f});
    float highest = 0.0f;
    // Tracks the greatest height above the ground until the bird leaves the flight state, for at
    // most 400 frames.
    room.rig.runUntil([&] {
        highest = std::max(highest, bird->m_position.z - kGround);
        return stateOf(*bird) != BirdState::kFly;
    }, 400);
    EXPECT_EQ(stateOf(*bird), BirdState::kLand) << "five seconds after the take-off";
    EXPECT_GT(highest, 150.0f) << "it climbed toward its cruise height";
    EXPECT_LT(bird->m_position.x, 300.0f) << "it followed the avatar";

    // runUntil returns the frames used, so fewer than 1200 means the bird came to rest before the
    // limit.
    const int32_t frames = room.rig.runUntil([&] { return stateOf(*bird) == BirdState::kRest; }, 1200);
    EXPECT_LT(frames, 1200);
    EXPECT_LT(glm::length(glm::vec2(bird->m_position - spot)), 3.0f);
    EXPECT_NEAR(bird->m_position.z, spot.z, 3.0f);
    // Exactly one landing report reaches the home node.
    EXPECT_EQ(node->count(BirdCode::kLanded), 1);
}

TEST(BirdBehaviour, aFreeBirdFliesOffAndIsRemovedOnceOutOfView)
{
    BirdRoom room;
    room.rig.place({0.0f, 0.0f});
    ABird* bird = room.add({0.0f, 0.0f}, "bird");
    ASSERT_NE(bird, nullptr);
    // Retained, so the pointer survives the bird's removal. The last release deletes it.
    bird->retain();
    // kAppear with no sender and a value of 0 sends the bird along +x.
    room.rig.send(*bird, BirdCode::kAppear, nullptr, 0.0f);
    runFor(room, 2.0f);
    EXPECT_GT(bird->m_position.x, 100.0f) << "off in its direction";
    // Seven more seconds, nine in all, well past the point where the bird is out of view.
    runFor(room, 7.0f);
    // Without a prepared frame the view is empty: from 8 s on the bird is out of it.
    EXPECT_EQ(stateOf(*bird), BirdState::kDead);
    EXPECT_NE(bird->m_flags & kObjectFlagHidden, 0u);
    EXPECT_NE(bird->m_flags & kObjectFlagRemoved, 0u);
    if (bird->release())
        delete bird;
}

TEST(BirdBehaviour, aPathBirdGuidesStageByStageThenTurnsIntoBlackRabbits)
{
    BirdRoom room;
    AWorldSegment& segment = room.rig.segment;
    // Two stages from (-900, 300): nodes at -900, -600 and -300, then at -300, 0 and 300.
    BirdRoute route(segment, "p_guide", 2, {-900.0f, 300.0f});
    room.rig.place({-1600.0f, 300.0f});
    XKKeyValueMap keys;
    // The cv_path extra argument puts the bird on the named path group.
    keys.loadFromMemory("cv_path=p_guide\n", true, "test");
    ABird* bird = room.add({-900.0f, 300.0f}, "bird");
    ASSERT_NE(bird, nullptr);
    bird->parseExtraArg(keys);
    ASSERT_EQ(bird->mode(), ABirdMode::kPath);
    EXPECT_EQ(stateOf(*bird), BirdState::kRest);
    // The body radius is expected to be 14.
    EXPECT_NEAR(bird->m_body.radius, 1.4f * 10.0f, 1e-4f);
    room.rig.run(1); // the bushes join the scene
    std::vector<AGameObject*> bushes;
    // Bushes are told apart from other static objects by the keep-when-faded flag.
    for (AGameObject* object : segment.getStaticObjects().objects())
        if ((object->m_flags & kObjectFlagKeepWhenFaded) != 0)
            bushes.push_back(object);
    // Three bushes, at x -900, -300 and 300.
    EXPECT_EQ(bushes.size(), 3u) << "at the start and at the end of each stage";
    // Retained, because the bird is removed once it turns into rabbits.
    bird->retain();

    // Stage by stage: the avatar comes near and stays; the bird flies ahead and,
    // once the avatar lags behind, lands at the end of the stage.
    for (int32_t stage = 0; stage < 2; ++stage) {
        SCOPED_TRACE(stage);
        // The avatar stands 150 units behind the bird on its path line, which makes it take off
        // within 30 frames.
        room.rig.place({bird->m_position.x - 150.0f, 300.0f});
        room.rig.runUntil([&] { return stateOf(*bird) == BirdState::kFly; }, 30);
        ASSERT_EQ(stateOf(*bird), BirdState::kFly);
        room.rig.runUntil([&] { return stateOf(*bird) == BirdState::kRest; }, 3000);
        ASSERT_EQ(stateOf(*bird), BirdState::kRest);
        // The bird lands at the end of each stage: x -300 after stage 0 and 300 after stage 1.
        EXPECT_NEAR(bird->m_position.x, -300.0f + 600.0f * static_cast<float>(stage), 10.0f);
        EXPECT_NEAR(bird->m_position.y, 300.0f, 10.0f);
        // The avatar leaves for two frames, so the next stage starts with it coming near again.
        room.rig.place({-1900.0f, 1900.0f});
        room.rig.run(2);
    }
    EXPECT_TRUE(bird->m_pathCursor.m_finished);

    // At the end the avatar comes near once more: black rabbits instead of the bird.
    std::vector<AGameObject*> rabbits;
    segment.getDynamicObjectsOfType(kTypeIdRabbit, rabbits);
    ASSERT_TRUE(rabbits.empty());
    // The avatar comes near once more at the end of the finished path, and 30 frames later the
    // bird has turned into rabbits.
    room.rig.place({bird->m_position.x - 150.0f, 300.0f});
    room.rig.run(30);
    EXPECT_EQ(stateOf(*bird), BirdState::kDead);
    EXPECT_NE(bird->m_flags & kObjectFlagHidden, 0u);
    EXPECT_NE(bird->m_flags & kObjectFlagRemoved, 0u);
    segment.getDynamicObjectsOfType(kTypeIdRabbit, rabbits);
    EXPECT_GE(rabbits.size(), 1u);
    EXPECT_LE(rabbits.size(), 3u);
    for (AGameObject* rabbit : rabbits) {
        ASSERT_NE(rabbit->m_segment, nullptr);
        EXPECT_NE(dynamic_cast<ARabbit*>(rabbit), nullptr);
        // Every rabbit appears within 200 units of where the bird was.
        EXPECT_LT(glm::length(glm::vec2(rabbit->m_position - bird->m_position)), 200.0f);
    }
    if (bird->release())
        delete bird;
}

TEST(BirdBehaviour, aPathBirdOnALoopWithinReachKeepsFlyingRoundIt)
{
    // Two stages that lead back to each other, every node within the bird's reach
    // of its path: the cursor never finishes, so the flight must not go on advancing
    // it until the target lies far enough.
    BirdRoom room;
    AWorldSegment& segment = room.rig.segment;
    std::vector<std::unique_ptr<AVoronoiCell>> cells;
    // The two nodes are 200 units apart, both within the bird's reach.
    const glm::vec2 a{-100.0f, 300.0f};
    const glm::vec2 b{100.0f, 300.0f};
    for (const glm::vec2 at : {a, b}) {
        cells.push_back(std::make_unique<AVoronoiCell>());
        cells.back()->m_centre = at;
        cells.back()->m_radius = 40.0f;
    }
    // Two stages that lead from a to b and back again, registered under one group name, which
    // makes the group loop.
    segment.registerNamedPath("p_loop", "a", "b", a, b, {cells[0].get(), cells[1].get()});
    segment.registerNamedPath("p_loop", "b", "a", b, a, {cells[1].get(), cells[0].get()});
    const ANamedPathGroup* loop = segment.findPath("p_loop");
    ASSERT_NE(loop, nullptr);
    ASSERT_TRUE(loop->loops) << "the case needs a looping group";

    // The avatar stays far away while the bird is set up, so it sits until it is called.
    room.rig.place({-1600.0f, 300.0f});
    XKKeyValueMap keys;
    keys.loadFromMemory("cv_path=p_loop\n", true, "test");
    ABird* bird = room.add(a, "bird");
    ASSERT_NE(bird, nullptr);
    bird->parseExtraArg(keys);
    ASSERT_EQ(bird->mode(), ABirdMode::kPath);
    room.rig.run(1);

    // The avatar comes near and stays: the bird takes off and heads for a node of its
    // loop, frame after frame.
    room.rig.place({-250.0f, 300.0f});
    room.rig.runUntil([&] { return stateOf(*bird) == BirdState::kFly; }, 30);
    ASSERT_EQ(stateOf(*bird), BirdState::kFly);
    // True when the target lies within 1 unit of either node in x and y.
    auto onLoop = [&] {
        const glm::vec2 target{bird->m_target.x, bird->m_target.y};
        return glm::length(target - a) < 1.0f || glm::length(target - b) < 1.0f;
    };
    // Up to 60 frames for the take-off to end and the target to move onto the loop.
    room.rig.runUntil(onLoop, 60); // past the take-off
    ASSERT_TRUE(onLoop());
    int32_t flying = 0;
    // For up to 60 frames, each frame's target must be on the loop unless the bird has stopped
    // flying.
    for (; flying < 60 && stateOf(*bird) == BirdState::kFly; ++flying) {
        room.rig.run(1);
        ASSERT_TRUE(onLoop() || stateOf(*bird) != BirdState::kFly) << "frame " << flying;
    }
    // More than 10 frames of flight with a valid target show the bird really flew round the loop.
    EXPECT_GT(flying, 10);
    EXPECT_FALSE(bird->m_pathCursor.m_finished) << "a loop has no end";

    // Once the avatar lags behind, the bird lands at the end of a stage.
    room.rig.place({-1900.0f, 1900.0f});
    room.rig.runUntil([&] { return stateOf(*bird) == BirdState::kRest; }, 3000);
    EXPECT_EQ(stateOf(*bird), BirdState::kRest);
    const glm::vec2 spot{bird->m_position.x, bird->m_position.y};
    // The bird lands within 10 units of one of the two nodes.
    EXPECT_TRUE(glm::length(spot - a) < 10.0f || glm::length(spot - b) < 10.0f);
}

TEST(BirdBehaviour, aHunterKillsARabbitFromAboveUnlessTheAvatarStandsBy)
{
    struct Case {
        const char* name;
        bool avatarNear;
        bool rabbitDies;
    };
    const Case cases[] = {
        {"alone", false, true},
        {"the avatar stands by", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded at the start of each case, before the room is made, so both cases run from the
        // same random sequence.
        seedRandom(7);
        BirdRoom room;
        // Either 50 units from the rabbit or in the far corner.
        room.rig.place(c.avatarNear ? glm::vec2(650.0f, 0.0f) : glm::vec2(-1900.0f, -1900.0f));
        // The rabbit is made from its own descriptor and retained, so it can be checked after it
        // dies.
        auto* rabbit = room.add<ARabbit>({600.0f, 0.0f}, "rabbit");
        ASSERT_NE(rabbit, nullptr);
        rabbit->retain();
        // A maximum speed of zero, and the position is reset every frame as well.
        rabbit->m_maxSpeed = 0.0f;
        // The hunter starts 600 units from the rabbit.
        ABird* hunter = room.add({0.0f, 0.0f}, "bird_attack");
        ASSERT_NE(hunter, nullptr);
        ASSERT_EQ(hunter->mode(), ABirdMode::kHostile);
        bool attacked = false;
        bool gaveUp = false;
        room.rig.runUntil([&] {
            // The rabbit keeps still (it would flee or wander otherwise).
            rabbit->setPosition({600.0f, 0.0f, kGround});
            // attacked stays true once set. gaveUp is set when the hunter is back to flying after
            // an attack. The run stops on a dying rabbit or a hunter that gave up, after at most
            // 3600 frames.
            attacked = attacked || stateOf(*hunter) == BirdState::kAttack;
            gaveUp = gaveUp || (attacked && stateOf(*hunter) == BirdState::kFly);
            return (rabbit->m_flags & kObjectFlagDying) != 0 || rabbit->m_states.getCurrentStateName() == "die" ||
                gaveUp;
        }, 3600);
        EXPECT_TRUE(attacked);
        // A rabbit in either the die or the dead state counts as killed.
        const bool died = rabbit->m_states.getCurrentStateName() == "die" ||
            rabbit->m_states.getCurrentStateName() == "dead";
        EXPECT_EQ(died, c.rabbitDies);
        EXPECT_EQ(hunter->m_prey, nullptr) << "the prey is let go either way";
        EXPECT_EQ(stateOf(*hunter), BirdState::kFly);
        // Balances the retain made when the rabbit was added.
        rabbit->release();
    }
}

