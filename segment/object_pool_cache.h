// The start-up cache of object pools and pool settings by name: every pool file is
// read at most once per run and kept until exit, also when it was missing (the
// error lines then appear once per name). Used by the segment set-up on the loader
// thread only; it takes no lock.
#pragma once

#include "core/service.h"
#include "segment/object_pool.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class AObjectPoolCache : public XKService<AObjectPoolCache> {
public:
    AObjectPoolCache() = default;
    AObjectPoolCache(const AObjectPoolCache&) = delete;
    AObjectPoolCache& operator=(const AObjectPoolCache&) = delete;

    // The cached pool of that name; on the first request read from
    // kObjectPoolFolder + name + ".opl". Never null. A name that would lead out of
    // the data folder is logged and gives an empty pool.
    AObjectPool& getPool(const std::string& name);
    // The cached settings; on the first request the defaults with the keys of
    // kObjectPoolFolder + name + ".ops". Never null.
    AObjectPoolSettings& getSettings(const std::string& name);

    size_t poolCount() const { return m_pools.size(); }
    size_t settingsCount() const { return m_settings.size(); }

private:
    std::map<std::string, std::unique_ptr<AObjectPool>, std::less<>> m_pools;
    std::map<std::string, std::unique_ptr<AObjectPoolSettings>, std::less<>> m_settings;
};
