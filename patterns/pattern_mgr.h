// The pattern manager: the four pattern sets ("simple", "large", "stone",
// "destroy") with their layouts and the pattern pool, made once at start-up and kept
// until exit. Its folders are read on the main thread before the loader thread
// starts; afterwards the sets are chosen from on the loader thread (scene builds,
// saves, loads) and reset on the main thread, each set under its own lock.
#pragma once

#include "core/service.h"
#include "patterns/pattern_pool.h"
#include "patterns/pattern_set.h"

#include <optional>
#include <string>

class APatternMgr : public XKService<APatternMgr> {
public:
    APatternMgr() = default;
    APatternMgr(const APatternMgr&) = delete;
    APatternMgr& operator=(const APatternMgr&) = delete;

    // Reads the four set folders under root, then the pool file, then resets the
    // usage of the four sets; called once by the engine's scene start-up.
    void loadAll(const std::string& root = kPatternFolder, const std::string& poolFile = kPatternPoolFile);

    // The cache files of the four sets (simple, large, stone, destroy) in the folder.
    // Every set is written; false when any could not be.
    bool saveCaches(const std::string& cacheFolder) const;
    // Reads the four; a set without a file (a new game) starts empty.
    void loadCaches(const std::string& cacheFolder);

    // The choices of the sets (see APatternSet).
    std::optional<APatternLayoutRef> getSimpleLayout(const std::string& name, int32_t difficulty, XKRandom& random)
    {
        return m_simple.getSimpleLayout(name, difficulty, random);
    }
    std::optional<APatternLayoutRef> getLargeLayout(int32_t index, int32_t difficulty, XKRandom& random)
    {
        return m_large.getLargeLayout(index, difficulty, random);
    }
    std::optional<APatternLayoutRef> getStoneLayout(int32_t index, int32_t difficulty, XKRandom& random)
    {
        return m_stone.getDestroyLayout(index, difficulty, random);
    }
    std::optional<APatternLayoutRef> getDestroyLayout(int32_t index, int32_t difficulty, XKRandom& random)
    {
        return m_destroy.getDestroyLayout(index, difficulty, random);
    }
    // A fresh or reloaded game: every set forgets what it chose.
    void resetUsage();

    APatternSet& simpleSet() { return m_simple; }
    APatternSet& largeSet() { return m_large; }
    APatternSet& stoneSet() { return m_stone; }
    APatternSet& destroySet() { return m_destroy; }
    const APatternPool& getPool() const { return m_pool; }

private:
    APatternSet m_simple;
    APatternSet m_large;
    APatternSet m_stone;
    APatternSet m_destroy;
    APatternPool m_pool;
};
