// The pattern manager (see pattern_mgr.h).
#include "patterns/pattern_mgr.h"

// Each set's loadFolder forgets its choices and refills its bag, but only resetUsage also empties
// the remembered random values, so it runs last, after the pool.
void APatternMgr::loadAll(const std::string& root, const std::string& poolFile)
{
    m_simple.loadFolder("simple", root);
    m_large.loadFolder("large", root);
    m_stone.loadFolder("stone", root);
    m_destroy.loadFolder("destroy", root);
    m_pool.load(poolFile);
    resetUsage();
}

bool APatternMgr::saveCaches(const std::string& cacheFolder) const
{
    bool saved = true;
    for (const APatternSet* set : {&m_simple, &m_large, &m_stone, &m_destroy})
        saved = set->writeCache(cacheFolder) && saved;
    return saved;
}

void APatternMgr::loadCaches(const std::string& cacheFolder)
{
    for (APatternSet* set : {&m_simple, &m_large, &m_stone, &m_destroy})
        set->readCache(cacheFolder);
}

void APatternMgr::resetUsage()
{
    for (APatternSet* set : {&m_simple, &m_large, &m_stone, &m_destroy})
        set->resetUsage();
}
