// The class and collision-kind tables (see object_desc_manager.h).
#include "objects/object_desc_manager.h"

#include <atomic>

namespace {

std::atomic<AObjectDescManager*> s_instance{nullptr};

struct NamedValue {
    const char* name;
    int32_t value;
};

// Every class the factory can build, in the order the table is filled. Class ids
// also key the records of the scene cache files, so they must never change.
constexpr NamedValue kClasses[] = {
    {"ATree", 1}, {"ATree2", 2}, {"AGroundObject", 4}, {"ABush", 6}, {"ABushSparse", 71}, {"AStone", 7},
    {"AOrmbunke", 5}, {"ARock", 3}, {"AGrass", 8}, {"APatch", 2004}, {"ARockSquare", 9}, {"AWaterLily", 32},
    {"AWaterLilyFlower", 33}, {"AStonePattern", 64}, {"AOrmbunkePattern", 65}, {"AOrmbunkeJump", 66},
    {"ABushJump", 67}, {"ARockJump", 68}, {"ABushTeleport", 69}, {"ATree2Danger", 70}, {"ACat", 1005},
    {"ASnake", 1006}, {"AWolf", 1001}, {"ADeer", 1002}, {"ARabbit", 1003}, {"ABird", 1004}, {"ARhetor", 1007},
    {"ASnakeSpit", 1008}, {"ABeeSwarm", 1009}, {"ATurtle", 1010}, {"ASheep", 1011}, {"AFish", 1012},
    {"AObjectToggle", 2001}, {"ATriggerPoint", 2002}, {"ACellBlocker", 2010}, {"ASlopeBlocker", 2011},
    {"ASlopeBottom", 2012}, {"AObjectBlocker", 2013}, {"AParticleLine", 4001}, {"APyramid3d", 1501},
    {"ASphere3d", 1502}, {"ASphereBucky3d", 1503}, {"AChangeObject", 1504}, {"AComplexPattern", 5001},
    {"ACPObject", 5002}, {"AGate", 6001}, {"AAutomaton", 5004}, {"AObjectMoveZ", 5005},
    {"APatternStones", 5006}, {"APatternDestroy", 5007}, {"APatternBirds", 5009}, {"APatternBirdsNode", 5008},
    {"APatternWater", 5010}, {"ASubEntrance", 6002}, {"AOneWaySlope", 6003}, {"ACollectable", 1701},
    {"ACollCluster", 1702}, {"AWolfMoon", 1703}, {"AWolfBoss", 1200}, {"ARabbitBoss", 1201},
    {"AAvatarBoss", 1202},
};

constexpr NamedValue kCollisionKinds[] = {
    {"kStatic", 0}, {"kStaticSoft", 1}, {"kMovable", 2}, {"kStaticSoftSmall", 16}, {"kParticles", 32},
    {"kMovableAir", 64}, {"kTrigger", 128}, {"kPatch", 256}, {"kMeta", 512},
};

} // namespace

AObjectDescManager* AObjectDescManager::create()
{
    AObjectDescManager* existing = s_instance.load(std::memory_order_acquire);
    if (existing != nullptr)
        return existing;
    AObjectDescManager* manager = new AObjectDescManager();
    s_instance.store(manager, std::memory_order_release);
    return manager;
}

AObjectDescManager* AObjectDescManager::instance()
{
    return s_instance.load(std::memory_order_acquire);
}

AObjectDescManager::AObjectDescManager()
{
    for (const NamedValue& entry : kClasses)
        m_classIds[entry.name] = entry.value;
    for (const NamedValue& entry : kCollisionKinds)
        m_collisionKinds[entry.name] = entry.value;
}

int32_t AObjectDescManager::findClassId(const std::string& className) const
{
    const auto it = m_classIds.find(className);
    return it == m_classIds.end() ? 0 : it->second;
}

void AObjectDescManager::getClassName(int32_t classId, std::string& out) const
{
    for (const auto& [name, id] : m_classIds) {
        if (id == classId) {
            out = name;
            return;
        }
    }
}

int32_t AObjectDescManager::getCollisionKind(const std::string& kindName) const
{
    const auto it = m_collisionKinds.find(kindName);
    return it == m_collisionKinds.end() ? -1 : it->second;
}
