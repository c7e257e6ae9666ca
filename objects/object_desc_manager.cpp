// The descriptor cache, the class and collision-kind tables and the factory's entry
// points (see object_desc_manager.h).
#include "objects/object_desc_manager.h"

#include "core/log.h"
#include "objects/data_name.h"
#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "objects/object_factory.h"

#include <utility>

AObjectDescManager::AObjectDescManager(std::string descFolder) : m_descFolder(std::move(descFolder))
{
    for (const AObjectClassEntry& entry : kObjectClasses) {
        m_classIds[entry.name] = entry.classId;
        m_classNames[entry.classId] = entry.name;
    }
    for (const ACollisionKindName& entry : kCollisionKindNames)
        m_collisionKinds[entry.name] = entry.kind;
}

const AGameObjectDesc* AObjectDescManager::getObjectDesc(const std::string& name)
{
    if (!isConfinedDataName(name)) {
        logError("Object descriptor name refused, it leads out of the data folder: %s\n", name.c_str());
        return nullptr;
    }
    // Held while a missing descriptor is read, so that two threads asking for the
    // same one read its file once; descriptors are small and read once per run.
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    if (const auto it = m_descCache.find(name); it != m_descCache.end())
        return it->second.get();

    auto desc = std::make_unique<AGameObjectDesc>();
    desc->m_name = name;
    // A file that cannot be read is logged by the reader and leaves the class name
    // empty, so the lookup below refuses it too: a missing descriptor logs both.
    const std::string path = m_descFolder + name + kObjectDescExtension;
    desc->load(path);
    const int32_t classId = findClassId(desc->m_className);
    if (classId == 0) {
        logError("Undefined object class! Aborting. %s (class '%s')\n", path.c_str(),
            printableForLog(desc->m_className).c_str());
        return nullptr; // the descriptor is dropped (freed); nothing cached, a later call tries again
    }
    desc->m_classId = classId;
    const AGameObjectDesc* cached = desc.get();
    m_descCache.emplace(name, std::move(desc));
    return cached;
}

AGameObject* AObjectDescManager::createGameObject(const AGameObjectDesc* desc, glm::vec2 position,
    AWorldSegment* segment, const std::string& instanceName) const
{
    if (desc == nullptr)
        return nullptr;
    AGameObject* object = constructGameObject(desc->m_classId);
    if (object == nullptr) {
        logError("AGameObject class id %s is not defined, configuration error.\n", desc->m_className.c_str());
        return nullptr;
    }
    if (!instanceName.empty())
        object->setName(instanceName);
    object->setup(*desc, position, segment);
    return object;
}

AGameObject* AObjectDescManager::createGameObjectByName(const std::string& descName, glm::vec2 position,
    AWorldSegment* segment, const std::string& instanceName)
{
    return createGameObject(getObjectDesc(descName), position, segment, instanceName);
}

int32_t AObjectDescManager::findClassId(const std::string& className) const
{
    const auto it = m_classIds.find(className);
    return it == m_classIds.end() ? 0 : it->second;
}

void AObjectDescManager::getClassName(int32_t classId, std::string& out) const
{
    const auto it = m_classNames.find(classId);
    if (it != m_classNames.end())
        out = it->second;
}

int32_t AObjectDescManager::getCollisionKind(const std::string& kindName) const
{
    const auto it = m_collisionKinds.find(kindName);
    return it == m_collisionKinds.end() ? -1 : it->second;
}

size_t AObjectDescManager::cachedDescCount() const
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    return m_descCache.size();
}
