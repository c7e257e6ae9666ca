// The one table of the object classes that descriptors can name: the class name
// and its class id, in the order the class table is filled. Class ids also key the
// records of the scene cache files, so they never change. Everything that lists
// the classes (the descriptor class table, the factory, the save-record dispatch)
// is generated from this list, so a class cannot be in one and missing from another,
// and no list relies on registrations that the linker could drop.
//
// VELDRUNE_OBJECT_CLASSES(X) calls X(className, classId) once per class.
#pragma once

// clang-format off
#define VELDRUNE_OBJECT_CLASSES(X) \
    X(ATree, 1)                    \
    X(ATree2, 2)                   \
    X(AGroundObject, 4)            \
    X(ABush, 6)                    \
    X(ABushSparse, 71)             \
    X(AStone, 7)                   \
    X(AOrmbunke, 5)                \
    X(ARock, 3)                    \
    X(AGrass, 8)                   \
    X(APatch, 2004)                \
    X(ARockSquare, 9)              \
    X(AWaterLily, 32)              \
    X(AWaterLilyFlower, 33)        \
    X(AStonePattern, 64)           \
    X(AOrmbunkePattern, 65)        \
    X(AOrmbunkeJump, 66)           \
    X(ABushJump, 67)               \
    X(ARockJump, 68)               \
    X(ABushTeleport, 69)           \
    X(ATree2Danger, 70)            \
    X(ACat, 1005)                  \
    X(ASnake, 1006)                \
    X(AWolf, 1001)                 \
    X(ADeer, 1002)                 \
    X(ARabbit, 1003)               \
    X(ABird, 1004)                 \
    X(ARhetor, 1007)               \
    X(ASnakeSpit, 1008)            \
    X(ABeeSwarm, 1009)             \
    X(ATurtle, 1010)               \
    X(ASheep, 1011)                \
    X(AFish, 1012)                 \
    X(AObjectToggle, 2001)         \
    X(ATriggerPoint, 2002)         \
    X(ACellBlocker, 2010)          \
    X(ASlopeBlocker, 2011)         \
    X(ASlopeBottom, 2012)          \
    X(AObjectBlocker, 2013)        \
    X(AParticleLine, 4001)         \
    X(APyramid3d, 1501)            \
    X(ASphere3d, 1502)             \
    X(ASphereBucky3d, 1503)        \
    X(AChangeObject, 1504)         \
    X(AComplexPattern, 5001)       \
    X(ACPObject, 5002)             \
    X(AGate, 6001)                 \
    X(AAutomaton, 5004)            \
    X(AObjectMoveZ, 5005)          \
    X(APatternStones, 5006)        \
    X(APatternDestroy, 5007)       \
    X(APatternBirds, 5009)         \
    X(APatternBirdsNode, 5008)     \
    X(APatternWater, 5010)         \
    X(ASubEntrance, 6002)          \
    X(AOneWaySlope, 6003)          \
    X(ACollectable, 1701)          \
    X(ACollCluster, 1702)          \
    X(AWolfMoon, 1703)             \
    X(AWolfBoss, 1200)             \
    X(ARabbitBoss, 1201)           \
    X(AAvatarBoss, 1202)
// clang-format on

#include <cstdint>

// The class ids by name: kClassIdATree and so on.
#define VELDRUNE_DECLARE_CLASS_ID(className, classId) constexpr int32_t kClassId##className = classId;
VELDRUNE_OBJECT_CLASSES(VELDRUNE_DECLARE_CLASS_ID)
#undef VELDRUNE_DECLARE_CLASS_ID

struct AObjectClassEntry {
    const char* name;
    int32_t classId;
};

// The table as data, in its order.
#define VELDRUNE_CLASS_ENTRY(className, classId) {#className, classId},
constexpr AObjectClassEntry kObjectClasses[] = {VELDRUNE_OBJECT_CLASSES(VELDRUNE_CLASS_ENTRY)};
#undef VELDRUNE_CLASS_ENTRY
constexpr int32_t kObjectClassCount = static_cast<int32_t>(sizeof(kObjectClasses) / sizeof(kObjectClasses[0]));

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
