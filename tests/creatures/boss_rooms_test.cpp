// The bosses' rooms of the data set: each room places its boss as the level says (the
// rabbit boss in the mode its level gives it), and a room left after its fight and
// entered again, which comes back from its scene cache, holds no boss and no moon, so
// the fight does not start over, while the rest of the room comes back. A room
// written to its cache while its boss waits (the wolf boss with its moon out) writes
// no error line.
#include "core/log.h"
#include "core/service.h"
#include "creatures/avatar_boss.h"
#include "creatures/rabbit_boss.h"
#include "creatures/wolf_boss.h"
#include "creatures/wolf_moon.h"
#include "objects/avatar.h"
#include "objects/object_classes.h"
#include "objects/object_desc_manager.h"
#include "objects/scene_effects_host.h"
#include "platform/input_state.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"
#include "streaming/scene_cache.h"
#include "streaming/serializer_registry.h"

#include "objects/quiet_scene_effects.h"
#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct ErrorLines : XKErrorLogSink {
    ErrorLines() { addErrorLogSink(this); }
    ~ErrorLines() { removeErrorLogSink(this); }
    void onErrorLogged(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

int32_t countClass(const AWorldSegment& room, int32_t classId)
{
    int32_t n = 0;
    for (const AGameObjectList* list : {&room.getDynamicObjects(), &room.getStaticObjects()}) {
        for (const AGameObject* object : list->objects())
            n += object->m_classId == classId && (object->m_flags & kObjectFlagRemoved) == 0 ? 1 : 0;
    }
    return n;
}

// Static objects the scene cache writes (not those flagged unsaved or of a class
// without a record).
size_t savedStatics(const AWorldSegment& room)
{
    size_t n = 0;
    for (const AGameObject* object : room.getStaticObjects().objects()) {
        const AObjectClassEntry* entry = findObjectClass(object->m_classId);
        n += (object->m_flags & kObjectFlagNotSaved) == 0 && (entry == nullptr || entry->recordSize != kNoSaveRecord)
            ? 1
            : 0;
    }
    return n;
}

template <typename T>
T* findFirst(const AWorldSegment& room)
{
    for (AGameObject* object : room.getDynamicObjects().objects()) {
        if (auto* found = dynamic_cast<T*>(object))
            return found;
    }
    return nullptr;
}

// The services a room of the data set is built and cached with: the resources with
// the image layers its animations go to, the descriptors and the record readers.
struct RoomServices {
    RoomServices()
    {
        fixtures::defineEngineLayers(*resources);
    }
    XKServiceScope<XKResourceMgr> resources;
    XKServiceScope<AObjectDescManager> descriptors;
    XKServiceScope<ASerializerRegistry> serializers;
};

} // namespace

TEST(BossRooms, eachRoomPlacesItsBossAndARoomEnteredAgainHasNone)
{
    struct Case {
        const char* level;
        int32_t classId;
        int32_t rabbitMode; // -1: not a rabbit boss
    };
    const Case cases[] = {
        {"data/world/master/m_major_sphere.lvl", kClassIdAWolfBoss, -1},
        {"data/world/world1_1_deer/03_major/deer_major_sphere.lvl", kClassIdARabbitBoss, 2},
        {"data/world/master/m_major_tower.lvl", kClassIdARabbitBoss, 0},
        {"data/world/master/m_thicket_major_warren.lvl", kClassIdARabbitBoss, 1},
        {"data/world/master/m_mere_major_isle.lvl", kClassIdAWolfBoss, -1},
        {"data/world/master/m_summit_major_peak.lvl", kClassIdAWolfBoss, -1},
        {"data/world/world_vision_outro/00_start/vision_outro_field.lvl", kClassIdAAvatarBoss, -1},
    };
    RoomServices services;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        std::unique_ptr<AWorldSegment> room(createWorldSegment(".1.2", c.level, 77, 0, false, 0, nullptr));
        ASSERT_NE(room, nullptr);
        room->m_zoneName = "zone";
        room->flushObjectQueues();
        EXPECT_EQ(countClass(*room, c.classId), 1) << "the level places its boss";
        if (c.rabbitMode >= 0) {
            const ARabbitBoss* boss = findFirst<ARabbitBoss>(*room);
            ASSERT_NE(boss, nullptr);
            EXPECT_EQ(boss->m_modeValue, c.rabbitMode);
            EXPECT_TRUE(boss->m_states.isInState(RabbitBossState::kHidden));
        }
        if (AWolfBoss* boss = findFirst<AWolfBoss>(*room)) {
            // The fight over: the moon it held goes with it.
            EXPECT_NE(boss->m_pendingMoon, nullptr);
            boss->finish();
        }
        for (int32_t i = 0; i < 3; ++i)
            room->update(1.0f / 60.0f);
        const size_t before = savedStatics(*room);

        std::string bytes;
        ASSERT_TRUE(serializeWSToBytes(*room, bytes));
        std::unique_ptr<AWorldSegment> back(deserializeWSFromBytes(bytes, "zone", ".1.2", "room.lvl", "test"));
        ASSERT_NE(back, nullptr);
        for (int32_t classId : {kClassIdAWolfBoss, kClassIdAWolfMoon, kClassIdARabbitBoss, kClassIdAAvatarBoss})
            EXPECT_EQ(countClass(*back, classId), 0) << classId;
        EXPECT_EQ(savedStatics(*back), before) << "the rest of the room comes back";
    }
}

TEST(BossRooms, aRoomCachedWhileItsBossWaitsWritesNoErrorLine)
{
    struct Case {
        const char* level;
        int32_t classId;
        float seconds; // of play before the room is written, the avatar in it
    };
    // Past the wolf boss's wait of 5 s its first moon is out.
    const Case cases[] = {
        {"data/world/master/m_major_sphere.lvl", kClassIdAWolfBoss, 6.0f},
        {"data/world/world1_1_deer/03_major/deer_major_sphere.lvl", kClassIdARabbitBoss, 1.0f},
        {"data/world/master/m_major_tower.lvl", kClassIdARabbitBoss, 1.0f},
        {"data/world/master/m_thicket_major_warren.lvl", kClassIdARabbitBoss, 1.0f},
        {"data/world/world_vision_outro/00_start/vision_outro_field.lvl", kClassIdAAvatarBoss, 1.0f},
    };
    XKServiceScope<XKInputState> input;
    RoomServices services;
    ASceneEffectsHost::install(std::make_unique<QuietSceneEffects>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        AAvatar avatar; // outlives the room, as in the game
        avatar.retain();
        avatar.setup();
        avatar.respawn(true);
        {
            std::unique_ptr<AWorldSegment> room(createWorldSegment(".1.2", c.level, 77, 0, false, 0, nullptr));
            ASSERT_NE(room, nullptr);
            room->m_zoneName = "zone";
            room->placeAvatar(&avatar);
            room->flushObjectQueues();
            for (int32_t i = 0; i < static_cast<int32_t>(c.seconds * 60.0f); ++i)
                room->update(1.0f / 60.0f);
            EXPECT_EQ(countClass(*room, c.classId), 1) << "the boss still waits";
            if (c.classId == kClassIdAWolfBoss) {
                EXPECT_EQ(countClass(*room, kClassIdAWolfMoon), 1) << "its moon is out";
            }

            room->prepareForSave();
            std::string bytes;
            ErrorLines errors;
            ASSERT_TRUE(serializeWSToBytes(*room, bytes));
            for (const std::string& line : errors.lines)
                ADD_FAILURE() << "error line while writing the room: " << line;
            std::unique_ptr<AWorldSegment> back(deserializeWSFromBytes(bytes, "zone", ".1.2", "room.lvl", "test"));
            ASSERT_NE(back, nullptr);
            for (int32_t classId : {kClassIdAWolfBoss, kClassIdAWolfMoon, kClassIdARabbitBoss})
                EXPECT_EQ(countClass(*back, classId), 0) << classId;
        }
        avatar.release();
    }
    ASceneEffectsHost::destroy();
}
