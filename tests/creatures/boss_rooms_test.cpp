// The bosses' rooms of the data set: each room places its boss as the level says (the
// rabbit boss in the mode its level gives it), and a room left after its fight and
// entered again, which comes back from its scene cache, holds no boss and no moon, so
// the fight does not start over, while the rest of the room comes back.
#include "core/service.h"
#include "creatures/avatar_boss.h"
#include "creatures/rabbit_boss.h"
#include "creatures/wolf_boss.h"
#include "creatures/wolf_moon.h"
#include "objects/object_classes.h"
#include "objects/object_desc_manager.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"
#include "streaming/scene_cache.h"
#include "streaming/serializer_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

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
        {"data/world/world_vision_outro/00_start/vision_outro_field.lvl", kClassIdAAvatarBoss, -1},
    };
    XKServiceScope<XKResourceMgr> resources;
    const char* layers[] = {"main_char", "static", "ground", "water", "map", "gui"};
    for (int32_t i = 0; i < 6; ++i)
        resources->defineLayer(layers[i], i + 1);
    XKServiceScope<AObjectDescManager> descriptors;
    XKServiceScope<ASerializerRegistry> serializers;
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
