// The class and collision-kind tables (see object_desc_manager.h).
#include "objects/object_desc_manager.h"

#include "objects/object_classes.h"

namespace {

struct NamedValue {
    const char* name;
    int32_t value;
};

constexpr NamedValue kCollisionKinds[] = {
    {"kStatic", 0}, {"kStaticSoft", 1}, {"kMovable", 2}, {"kStaticSoftSmall", 16}, {"kParticles", 32},
    {"kMovableAir", 64}, {"kTrigger", 128}, {"kPatch", 256}, {"kMeta", 512},
};

} // namespace

AObjectDescManager::AObjectDescManager()
{
    for (const AObjectClassEntry& entry : kObjectClasses)
        m_classIds[entry.name] = entry.classId;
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
