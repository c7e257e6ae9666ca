// The registry behind object descriptors and the class factory: the descriptor cache
// (descriptor name to descriptor, read once and kept until exit), the class table
// (class name to class id, from object_classes.h) and the collision-kind table. One
// instance, made once at start-up before any object, kept until exit.
//
// The main thread and the world loader thread both ask for descriptors and create
// objects; the descriptor cache is guarded, the tables are read-only after
// construction, and a cached descriptor is never changed or moved.
#pragma once

#include "core/service.h"
#include "objects/game_object_desc.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class AGameObject;
class AWorldSegment;

// Where descriptors live, relative to the data root: folder + name + ".ohh".
constexpr const char* kObjectDescFolder = "data/world/objects/";
constexpr const char* kObjectDescExtension = ".ohh";

class AObjectDescManager : public XKService<AObjectDescManager> {
public:
    // descFolder: the folder (relative to the data root, ending in "/") that
    // descriptor names are looked up in; tests give a folder of their own.
    explicit AObjectDescManager(std::string descFolder = kObjectDescFolder);
    AObjectDescManager(const AObjectDescManager&) = delete;
    AObjectDescManager& operator=(const AObjectDescManager&) = delete;

    // The descriptor of that name: the cached one, else read from its file, accepted
    // when its class is in the class table, and cached. Null, with one error line,
    // when the name would lead out of the descriptor folder or its class is unknown
    // ("Undefined object class! Aborting. <path> (class '<name>')"), and with two
    // when the file cannot be read ("Couldn't load game object desc: <path>", then
    // the unknown class); nothing is cached then, so a later request reads the file
    // again. The descriptor stays valid and unchanged while the registry lives.
    const AGameObjectDesc* getObjectDesc(const std::string& name);

    // A new object of the descriptor's class: named with instanceName (when not
    // empty), then set up with the descriptor at the position in the segment. Not
    // retained and in no list yet: the caller adds it to the segment or deletes it.
    // Null for a null descriptor, and for a class id the factory does not know
    // ("AGameObject class id <class name> is not defined, configuration error.").
    AGameObject* createGameObject(const AGameObjectDesc* desc, glm::vec2 position, AWorldSegment* segment,
        const std::string& instanceName) const;
    // createGameObject(getObjectDesc(name), ...).
    AGameObject* createGameObjectByName(const std::string& descName, glm::vec2 position, AWorldSegment* segment,
        const std::string& instanceName);

    // The class id of a class name; 0 when the table has no such class.
    int32_t findClassId(const std::string& className) const;
    // Writes the name of the class with that id into out; out is left as it was when
    // no class has the id.
    void getClassName(int32_t classId, std::string& out) const;
    // The value of a collision kind ("kStatic" 0 ... "kMeta" 512); -1 for an unknown name.
    int32_t getCollisionKind(const std::string& kindName) const;

    size_t classCount() const { return m_classIds.size(); }
    size_t cachedDescCount() const;

private:
    const std::string m_descFolder;
    std::map<std::string, int32_t> m_classIds;
    std::map<int32_t, std::string> m_classNames;
    std::map<std::string, int32_t> m_collisionKinds;

    mutable std::mutex m_cacheMutex; // guards m_descCache
    std::unordered_map<std::string, std::unique_ptr<AGameObjectDesc>> m_descCache;
};
