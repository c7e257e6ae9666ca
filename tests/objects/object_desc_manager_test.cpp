// The class table and the collision-kind table of the object registry. Class ids key
// the records of stored scene caches, so each must stay what it is.
#include "objects/object_desc_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(ObjectDescManager, classTableHoldsEveryFactoryClass)
{
    struct Case {
        const char* name;
        int32_t id;
    };
    const Case kCases[] = {
        {"ATree", 1}, {"ARock", 3}, {"ABushSparse", 71}, {"APatch", 2004}, {"AWolf", 1001}, {"ACat", 1005},
        {"ATriggerPoint", 2002}, {"AParticleLine", 4001}, {"AComplexPattern", 5001}, {"APatternBirdsNode", 5008},
        {"APatternBirds", 5009}, {"AGate", 6001}, {"AOneWaySlope", 6003}, {"ACollectable", 1701},
        {"AAvatarBoss", 1202},
        // Not made by the factory, or not classes at all:
        {"AEntrance", 0}, {"AAvatar", 0}, {"atree", 0}, {"", 0},
    };
    AObjectDescManager manager;
    EXPECT_EQ(manager.classCount(), 61u);
    for (const Case& c : kCases) {
        EXPECT_EQ(manager.findClassId(c.name), c.id) << c.name;
        if (c.id != 0) {
            std::string name;
            manager.getClassName(c.id, name);
            EXPECT_EQ(name, c.name) << c.id;
        }
    }
}

TEST(ObjectDescManager, classNameOfAnUnknownIdLeavesTheOutputAlone)
{
    AObjectDescManager manager;
    for (const int32_t id : {0, 2003, 1300, -1, 99999}) {
        std::string name = "unchanged";
        manager.getClassName(id, name);
        EXPECT_EQ(name, "unchanged") << id;
    }
}

TEST(ObjectDescManager, collisionKinds)
{
    struct Case {
        const char* name;
        int32_t value;
    };
    const Case kCases[] = {
        {"kStatic", 0}, {"kStaticSoft", 1}, {"kMovable", 2}, {"kStaticSoftSmall", 16}, {"kParticles", 32},
        {"kMovableAir", 64}, {"kTrigger", 128}, {"kPatch", 256}, {"kMeta", 512},
        {"kstatic", -1}, {"", -1}, {"kWater", -1},
    };
    AObjectDescManager manager;
    for (const Case& c : kCases)
        EXPECT_EQ(manager.getCollisionKind(c.name), c.value) << c.name;
}
