// The registry behind object descriptors and the class factory: the class table
// (class name to class id) and the collision-kind table (kind name to value). One
// instance, made once at start-up before any object, kept until exit. So far only
// the two tables; the descriptor cache and the factory come with the object framework.
#pragma once

#include "core/service.h"

#include <cstdint>
#include <map>
#include <string>

class AObjectDescManager : public XKService<AObjectDescManager> {
public:
    AObjectDescManager();
    AObjectDescManager(const AObjectDescManager&) = delete;
    AObjectDescManager& operator=(const AObjectDescManager&) = delete;

    // The class id of a class name; 0 when the table has no such class.
    int32_t findClassId(const std::string& className) const;
    // Writes the name of the class with that id into out; out is left as it was when
    // no class has the id.
    void getClassName(int32_t classId, std::string& out) const;
    // The value of a collision kind ("kStatic" 0 ... "kMeta" 512); -1 for an unknown name.
    int32_t getCollisionKind(const std::string& kindName) const;

    size_t classCount() const { return m_classIds.size(); }

private:
    std::map<std::string, int32_t> m_classIds;
    std::map<std::string, int32_t> m_collisionKinds;
};
