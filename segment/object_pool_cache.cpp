// The object-pool cache (see object_pool_cache.h).
#include "segment/object_pool_cache.h"

#include "core/log.h"
#include "objects/data_name.h"

// A lookup hit returns the cached pool. A miss builds, loads and caches a new pool, so a missing
// or refused file is not tried again on later calls.
AObjectPool& AObjectPoolCache::getPool(const std::string& name)
{
    auto found = m_pools.find(name);
    if (found != m_pools.end())
        return *found->second;
    auto pool = std::make_unique<AObjectPool>();
    // A refused name still gets an entry: loaded from an empty buffer under that name, it is
    // cached like any other.
    if (isConfinedDataName(name)) {
        pool->loadFile(kObjectPoolFolder + name + kObjectPoolExtension);
    } else {
        logError("Object pool name leaves the data folder: %s\n", name.c_str());
        pool->loadFromMemory(std::string(), name);
    }
    // The find above missed, so this emplace always inserts and `.first` points at the new entry.
    return *m_pools.emplace(name, std::move(pool)).first->second;
}

AObjectPoolSettings& AObjectPoolCache::getSettings(const std::string& name)
{
    auto found = m_settings.find(name);
    if (found != m_settings.end())
        return *found->second;
    auto settings = std::make_unique<AObjectPoolSettings>();
    if (isConfinedDataName(name))
        settings->loadFile(kObjectPoolFolder + name + kObjectSettingsExtension);
    else
        logError("Object pool settings name leaves the data folder: %s\n", name.c_str());
    return *m_settings.emplace(name, std::move(settings)).first->second;
}
