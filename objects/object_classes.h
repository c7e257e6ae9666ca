// The one table of the object classes that descriptors can name: class name, class
// id, type id, save-record size and the header that declares the class, in the order
// the class table is filled. Class ids key the records of the scene cache files and
// type ids are what objects test each other by, so neither ever changes. Everything
// that lists the classes (the descriptor class table, the factory, the save-record
// dispatch) is generated from this list, so a class cannot be in one and missing from
// another, and no list relies on registrations that the linker could drop.
//
// VELDRUNE_OBJECT_CLASSES(X) calls X(className, classId, typeId, recordSize, header)
// once per class. The record size is the fixed size of the class's scene-cache record
// in bytes, or kNoSaveRecord for a class that is never written to a scene cache.
#pragma once

#include <cstdint>

// The record size of a class without a scene-cache record.
constexpr uint32_t kNoSaveRecord = 0;

// clang-format off
#define VELDRUNE_OBJECT_CLASSES(X)                                                      \
    X(ATree,             1,    102,  68,            "scenery/tree.h")                   \
    X(ATree2,            2,    102,  80,            "scenery/tree2.h")                  \
    X(AGroundObject,     4,    106,  72,            "scenery/ground_object.h")          \
    X(ABush,             6,    103,  76,            "scenery/bush.h")                   \
    X(ABushSparse,       71,   115,  76,            "scenery/bush_sparse.h")            \
    X(AStone,            7,    107,  68,            "scenery/stone.h")                  \
    X(AOrmbunke,         5,    104,  88,            "scenery/ormbunke.h")               \
    X(ARock,             3,    108,  68,            "scenery/rock.h")                   \
    X(AGrass,            8,    105,  72,            "scenery/grass.h")                  \
    X(APatch,            2004, 16,   kNoSaveRecord, "scenery/patch.h")                  \
    X(ARockSquare,       9,    109,  76,            "scenery/rock_square.h")            \
    X(AWaterLily,        32,   150,  68,            "scenery/water_lily.h")             \
    X(AWaterLilyFlower,  33,   151,  80,            "scenery/water_lily_flower.h")      \
    X(AStonePattern,     64,   107,  68,            "scenery/stone_pattern.h")          \
    X(AOrmbunkePattern,  65,   110,  88,            "scenery/ormbunke_pattern.h")       \
    X(AOrmbunkeJump,     66,   111,  88,            "scenery/ormbunke_jump.h")          \
    X(ABushJump,         67,   113,  76,            "scenery/bush_jump.h")              \
    X(ARockJump,         68,   112,  68,            "scenery/rock_jump.h")              \
    X(ABushTeleport,     69,   114,  80,            "scenery/bush_teleport.h")          \
    X(ATree2Danger,      70,   102,  80,            "scenery/tree2_danger.h")           \
    X(ACat,              1005, 1128, 72,            "creatures/cat.h")                  \
    X(ASnake,            1006, 1129, 76,            "creatures/snake.h")                \
    X(AWolf,             1001, 1125, 80,            "creatures/wolf.h")                 \
    X(ADeer,             1002, 1126, 88,            "creatures/deer.h")                 \
    X(ARabbit,           1003, 1127, 88,            "creatures/rabbit.h")               \
    X(ABird,             1004, 1600, 96,            "creatures/bird.h")                 \
    X(ARhetor,           1007, 1400, 80,            "creatures/rhetor.h")               \
    X(ASnakeSpit,        1008, 1130, kNoSaveRecord, "creatures/snake_spit.h")           \
    X(ABeeSwarm,         1009, 1131, 68,            "creatures/bee_swarm.h")            \
    X(ATurtle,           1010, 1132, 80,            "creatures/turtle.h")               \
    X(ASheep,            1011, 1133, 84,            "creatures/sheep.h")                \
    X(AFish,             1012, 1134, 80,            "creatures/fish.h")                 \
    X(AObjectToggle,     2001, 4201, 56,            "objects/object_toggle.h")          \
    X(ATriggerPoint,     2002, 4098, 60,            "objects/trigger_point.h")          \
    X(ACellBlocker,      2010, 4097, 68,            "objects/cell_blocker.h")           \
    X(ASlopeBlocker,     2011, 8192, 52,            "objects/slope_blocker.h")          \
    X(ASlopeBottom,      2012, 8193, 52,            "objects/slope_bottom.h")           \
    X(AObjectBlocker,    2013, 4097, kNoSaveRecord, "objects/object_blocker.h")         \
    X(AParticleLine,     4001, 2048, kNoSaveRecord, "objects/particle_line.h")          \
    X(APyramid3d,        1501, 2049, 64,            "scenery/pyramid3d.h")              \
    X(ASphere3d,         1502, 2050, 76,            "scenery/sphere3d.h")               \
    X(ASphereBucky3d,    1503, 2053, 76,            "scenery/sphere_bucky3d.h")         \
    X(AChangeObject,     1504, 2054, 52,            "scenery/change_object.h")          \
    X(AComplexPattern,   5001, 4099, 76,            "patterns/complex_pattern.h")       \
    X(ACPObject,         5002, 4100, kNoSaveRecord, "patterns/cp_object.h")             \
    X(AGate,             6001, 4202, 72,            "scenery/gate.h")                   \
    X(AAutomaton,        5004, 4097, 68,            "scenery/automaton.h")              \
    X(AObjectMoveZ,      5005, 4097, 88,            "objects/object_move_z.h")          \
    X(APatternStones,    5006, 4101, 72,            "patterns/pattern_stones.h")        \
    X(APatternDestroy,   5007, 4101, 72,            "patterns/pattern_destroy.h")       \
    X(APatternBirds,     5009, 4101, 64,            "patterns/pattern_birds.h")         \
    X(APatternBirdsNode, 5008, 4097, 68,            "patterns/pattern_birds_node.h")    \
    X(APatternWater,     5010, 4101, 72,            "patterns/pattern_water.h")         \
    X(ASubEntrance,      6002, 4203, 88,            "scenery/sub_entrance.h")           \
    X(AOneWaySlope,      6003, 4204, 92,            "objects/one_way_slope.h")          \
    X(ACollectable,      1701, 2051, 68,            "scenery/collectable.h")            \
    X(ACollCluster,      1702, 4097, kNoSaveRecord, "scenery/coll_cluster.h")           \
    X(AWolfMoon,         1703, 2052, kNoSaveRecord, "creatures/wolf_moon.h")            \
    X(AWolfBoss,         1200, 1200, kNoSaveRecord, "creatures/wolf_boss.h")            \
    X(ARabbitBoss,       1201, 1201, kNoSaveRecord, "creatures/rabbit_boss.h")          \
    X(AAvatarBoss,       1202, 1202, kNoSaveRecord, "creatures/avatar_boss.h")
// clang-format on

// The class ids by name: kClassIdATree and so on.
#define VELDRUNE_DECLARE_CLASS_ID(className, classId, typeId, recordSize, header) \
    constexpr int32_t kClassId##className = classId;
VELDRUNE_OBJECT_CLASSES(VELDRUNE_DECLARE_CLASS_ID)
#undef VELDRUNE_DECLARE_CLASS_ID

struct AObjectClassEntry {
    const char* name;
    int32_t classId;
    uint16_t typeId;      // set by the class's set-up
    uint32_t recordSize;  // bytes, or kNoSaveRecord
    const char* header;   // relative to the source root
};

// The table as data, in its order.
#define VELDRUNE_CLASS_ENTRY(className, classId, typeId, recordSize, header) \
    {#className, classId, typeId, recordSize, header},
constexpr AObjectClassEntry kObjectClasses[] = {VELDRUNE_OBJECT_CLASSES(VELDRUNE_CLASS_ENTRY)};
#undef VELDRUNE_CLASS_ENTRY
constexpr int32_t kObjectClassCount = static_cast<int32_t>(sizeof(kObjectClasses) / sizeof(kObjectClasses[0]));

// The row of a class id; null when no class has it.
constexpr const AObjectClassEntry* findObjectClass(int32_t classId)
{
    for (const AObjectClassEntry& entry : kObjectClasses) {
        if (entry.classId == classId)
            return &entry;
    }
    return nullptr;
}

// The type id of a class in the table (for the classes' own set-ups; a class id that
// is not in the table does not compile where a constant is needed).
constexpr uint16_t objectClassTypeId(int32_t classId)
{
    const AObjectClassEntry* entry = findObjectClass(classId);
    return entry != nullptr ? entry->typeId : uint16_t{0};
}

// No two classes share an id: the id alone picks a record's class in a scene cache.
constexpr bool objectClassIdsAreUnique()
{
    for (int32_t i = 0; i < kObjectClassCount; ++i) {
        for (int32_t j = i + 1; j < kObjectClassCount; ++j) {
            if (kObjectClasses[i].classId == kObjectClasses[j].classId)
                return false;
        }
    }
    return true;
}
static_assert(objectClassIdsAreUnique(), "two object classes share a class id");

// Every saved record begins with the 52-byte common head, so a record size is either
// kNoSaveRecord or at least that.
constexpr uint32_t kObjectRecordHeadSize = 52; // bytes
constexpr bool objectRecordSizesHoldTheHead()
{
    for (const AObjectClassEntry& entry : kObjectClasses) {
        if (entry.recordSize != kNoSaveRecord && entry.recordSize < kObjectRecordHeadSize)
            return false;
    }
    return true;
}
static_assert(objectRecordSizesHoldTheHead(), "an object record is shorter than its common head");
