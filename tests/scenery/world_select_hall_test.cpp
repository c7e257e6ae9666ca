// The hall of the world select as the data set ships it, built with the game's
// services and read against the world-select table the game ships: one sphere for
// every world of the table, each of them locked, open or complete by the slot's
// progress as the sphere rules say (a group's first world is open unless it is the
// fourth group's, which opens once the third worlds of the first three groups are
// complete; a later world opens when the one before it is complete; a complete world
// stays complete, and the vision, never finished, stays open), and showing it by its
// size and by the state the world map marks it with. A locked sphere that the avatar
// walked into answers a walk once its world opens, on the spot or with the hall
// read back from its cache.
#include "core/service.h"
#include "gameflow/world_select.h"
#include "objects/action_cmd_registry.h"
#include "objects/avatar.h"
#include "objects/object_desc_manager.h"
#include "objects/quiet_scene_effects.h"
#include "objects/trigger_point.h"
#include "platform/input_state.h"
#include "render/resource_mgr.h"
#include "scenery/sphere3d.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_fixtures.h"
#include "streaming/save_slot_manager.h"
#include "streaming/scene_cache.h"
#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace SphereState;

constexpr const char* kHallLevel = "data/world/world_select/00_start/select_hall.lvl";
constexpr float kStep = 1.0f / 60.0f;

// A world's place in the table.
using Place = std::pair<int32_t, int32_t>;

// The worlds of the table in group and then world order.
const std::vector<Place> kPlaces = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 1}};

struct ProgressCase {
    const char* what;
    std::vector<Place> complete; // the worlds reported finished
    const char* expected;        // per place of kPlaces: L locked, O open, C complete
};

const ProgressCase kCases[] = {
    {"nothing done", {}, "OLL OLL OLL L"},
    {"the first world complete", {{1, 1}}, "COL OLL OLL L"},
    {"the first two worlds of the first group", {{1, 1}, {1, 2}}, "CCO OLL OLL L"},
    {"every group's third world", {{1, 3}, {2, 3}, {3, 3}}, "OLC OLC OLC O"},
    {"every world", {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}}, "CCC CCC CCC O"},
};

class WorldSelectHall : public ::testing::Test {
protected:
    WorldSelectHall()
    {
        fixtures::defineEngineLayers(*m_resources);
        // The game's own table: the list file the data set ships.
        ASaveSlotEnvironment environment = savefixtures::makeEnvironment(m_folder);
        environment.m_worldListFile.clear();
        m_slots.emplace(environment);
        (*m_slots)->loadAllSlots();
        (*m_slots)->selectSlot(1);
    }

    savefixtures::TempFolder m_folder;
    XKServiceScope<XKResourceMgr> m_resources;
    XKServiceScope<AObjectDescManager> m_descriptors;
    std::optional<XKServiceScope<ASaveSlotManager>> m_slots;
};

} // namespace

TEST_F(WorldSelectHall, everySphereIsLockedOpenOrCompleteByTheProgressAndShowsIt)
{
    ASaveSlot& slot = *(*m_slots)->currentSlot();
    std::unique_ptr<AWorldSegment> hall(createWorldSegment(".start", kHallLevel, 5, 0, false, 0, nullptr));
    ASSERT_NE(hall, nullptr);
    std::map<Place, ASphere3d*> spheres;
    for (ASphere3d* sphere : hall->m_spheres)
        EXPECT_TRUE(spheres.emplace(Place{sphere->m_clusterIndex, sphere->m_worldIndex}, sphere).second)
            << "two spheres of world " << sphere->m_clusterIndex << "," << sphere->m_worldIndex;
    ASSERT_EQ(spheres.size(), kPlaces.size());
    for (const Place& place : kPlaces) {
        ASSERT_EQ(spheres.count(place), 1u) << place.first << "," << place.second;
        EXPECT_FALSE(slot.m_worldSelect.getEntryName(place.first, place.second).empty())
            << "no world behind sphere " << place.first << "," << place.second;
    }
    EXPECT_EQ(slot.m_worldSelect.getEntryName(4, 1), "world_vision_outro");

    for (const ProgressCase& c : kCases) {
        SCOPED_TRACE(c.what);
        slot.m_worldSelect.load();
        for (const Place& place : c.complete)
            slot.m_worldSelect.reportWorldProgressCounts(
                slot.m_worldSelect.getEntryName(place.first, place.second), 4, 4, true);
        std::string seen;
        for (size_t i = 0; i < kPlaces.size(); ++i) {
            ASphere3d* sphere = spheres[kPlaces[i]];
            // Locked, as the hall's level sets every world's sphere; the avatar's
            // arrival then tells each to look at the slot's progress.
            sphere->m_kind = kWorldLocked;
            sphere->onMessage(ASphere3d::kMessageRegister);
            sphere->update(kStep);
            if (i == 3 || i == 6 || i == 9)
                seen += ' ';
            seen += sphere->m_kind == kWorldComplete ? 'C' : sphere->m_kind == kWorldOpen ? 'O' : 'L';
        }
        EXPECT_EQ(seen, c.expected);
        // Each shows its state: full size when open, half when complete, a small
        // pulse when locked; the world map marks it by its state.
        std::string expectedKinds = c.expected;
        std::erase(expectedKinds, ' ');
        for (size_t i = 0; i < kPlaces.size(); ++i) {
            const Place& place = kPlaces[i];
            const ASphere3d& sphere = *spheres[place];
            SCOPED_TRACE(std::to_string(place.first) + "," + std::to_string(place.second));
            const char expected = i < expectedKinds.size() ? expectedKinds[i] : 'L';
            EXPECT_EQ(sphere.getAmbienceCode(),
                expected == 'C' ? kWorldComplete : expected == 'O' ? kWorldOpen : kWorldLocked);
            if (sphere.m_kind == kWorldComplete) {
                EXPECT_FLOAT_EQ(sphere.m_scale, ASphere3d::kCompleteScale);
            } else if (sphere.m_kind == kWorldOpen) {
                EXPECT_FLOAT_EQ(sphere.m_scale, 1.0f);
            } else {
                EXPECT_GE(sphere.m_scale, ASphere3d::kUsedScale);
                EXPECT_LE(sphere.m_scale, ASphere3d::kUsedScale + 0.06f);
            }
        }
    }
}

namespace {

// The hall's sphere of a world.
ASphere3d* sphereOf(const AWorldSegment& hall, Place place)
{
    for (ASphere3d* sphere : hall.m_spheres) {
        if (sphere->m_clusterIndex == place.first && sphere->m_worldIndex == place.second)
            return sphere;
    }
    return nullptr;
}

// The trigger that the sphere made for itself.
ATriggerPoint* triggerOf(const AWorldSegment& hall, ASphere3d& sphere)
{
    return dynamic_cast<ATriggerPoint*>(hall.findObject("trigger_for_" + std::string(sphere.getName())));
}

// The avatar stands at the point, and the hall runs frames until done (or a second).
bool standAndRun(AWorldSegment& hall, AAvatar& avatar, glm::vec2 at, const std::function<bool()>& done)
{
    avatar.setPosition({at.x, at.y, hall.getGroundHeight(at)});
    hall.m_quadTree.updateObject(&avatar);
    for (int frame = 0; frame < 60 && !done(); ++frame)
        hall.update(kStep);
    return done();
}

// The scene effects of the game, doing nothing, while it lives.
struct QuietEffects {
    QuietEffects() { ASceneEffectsHost::install(std::make_unique<QuietSceneEffects>()); }
    ~QuietEffects() { ASceneEffectsHost::destroy(); }
    QuietEffects(const QuietEffects&) = delete;
    QuietEffects& operator=(const QuietEffects&) = delete;
};

} // namespace

// The trigger of a locked sphere is spent by a walk into it (the sphere ignores its
// "open"); once the world before it is finished and the avatar arrives again, the
// open sphere answers a walk into it as every open sphere does, whether the hall
// stayed loaded or came back from its scene cache with the spent trigger in it.
TEST_F(WorldSelectHall, aLockedSphereWalkedIntoAnswersAWalkOnceItsWorldOpens)
{
    const Place kLocked = {1, 2}; // opens when (1, 1) is finished
    const XKServiceScope<XKInputState> input;
    const XKServiceScope<AActionCmdRegistry> actions; // the triggers' "open"
    const QuietEffects effects;
    for (const bool throughCache : {false, true}) {
        SCOPED_TRACE(throughCache ? "the hall read back from its cache" : "the hall stayed loaded");
        ASaveSlot& slot = *(*m_slots)->currentSlot();
        slot.m_worldSelect.load();
        AAvatar avatar; // outlives the halls, as in the game
        avatar.retain();
        avatar.setup();
        avatar.respawn(true);
        std::unique_ptr<AWorldSegment> hall(createWorldSegment(".start", kHallLevel, 5, 0, false, 0, nullptr));
        ASSERT_NE(hall, nullptr);
        hall->m_zoneName = "world_select";
        hall->flushObjectQueues();
        hall->enterByEntrance(&avatar, ""); // the arrival tells every sphere to look at the progress
        const glm::vec2 arrival(avatar.m_position);

        ASphere3d* sphere = sphereOf(*hall, kLocked);
        ASSERT_NE(sphere, nullptr);
        ASSERT_EQ(sphere->m_kind, kWorldLocked);
        const glm::vec2 inside = glm::vec2(sphere->m_position) + glm::vec2(ASphere3d::kTriggerRadius * 0.5f, 0.0f);
        ATriggerPoint* trigger = triggerOf(*hall, *sphere);
        ASSERT_NE(trigger, nullptr);
        ASSERT_FALSE(trigger->m_fired);
        ASSERT_TRUE(standAndRun(*hall, avatar, inside, [&] { return trigger->m_fired; })) << "walked in";
        standAndRun(*hall, avatar, arrival, [] { return false; });
        EXPECT_EQ(sphere->m_kind, kWorldLocked) << "a locked sphere ignores it";

        slot.m_worldSelect.reportWorldProgressCounts(slot.m_worldSelect.getEntryName(1, 1), 4, 4, true);
        if (throughCache) {
            // Left and entered again, as the loader unloads and reads it back.
            hall->prepareForSave();
            std::string bytes;
            ASSERT_TRUE(serializeWSToBytes(*hall, bytes));
            hall.reset(deserializeWSFromBytes(bytes, "world_select", ".start", kHallLevel, "hall.srz"));
            ASSERT_NE(hall, nullptr);
            hall->update(0.0f);
            hall->updatePostLoadObjects(kStep);
            hall->runPostLoadUpdate();
            hall->update(0.0f);
            sphere = sphereOf(*hall, kLocked);
            ASSERT_NE(sphere, nullptr);
            trigger = triggerOf(*hall, *sphere);
            ASSERT_NE(trigger, nullptr);
            ASSERT_TRUE(trigger->m_fired) << "the spent trigger is kept in the cache";
        }
        hall->enterByEntrance(&avatar, "");
        ASSERT_EQ(sphere->m_kind, kWorldOpen);
        EXPECT_TRUE(standAndRun(*hall, avatar, inside, [&] { return sphere->m_kind == kWorldActivating; }))
            << "walked into, the open sphere activates";
    }
}
