// The game flow's port to the process's world manager.
#include "gameflow/game_flow_shell.h"

#include "streaming/world_manager.h"

namespace {

// Fetches the world manager singleton afresh on each call, so every method below sees whichever
// instance exists at that moment; a null result means there is no manager, and each method then
// falls back to a fixed default instead of forwarding.
AWorldManager* manager()
{
    return AWorldManager::instance();
}

} // namespace

bool AWorldManagerPort::isLoaderIdle() const
{
    // With no manager nothing can be loading, so the loader reports idle (true), and callers that
    // wait for idleness go ahead instead of waiting forever.
    return manager() == nullptr || manager()->isLoaderIdle();
}

bool AWorldManagerPort::isAwaitedSceneReady() const
{
    // Both this readiness query and the failure query below report false without a manager, so a
    // caller polling for either outcome sees neither.
    return manager() != nullptr && manager()->isAwaitedSceneReady();
}

bool AWorldManagerPort::isAwaitedSceneFailed() const
{
    return manager() != nullptr && manager()->isAwaitedSceneFailed();
}

bool AWorldManagerPort::isSceneLoaded(const std::string& sceneName, const std::string& zoneName)
{
    return manager() != nullptr && manager()->isSceneLoaded(sceneName, zoneName);
}

AWorldSegment* AWorldManagerPort::getCurrentSegment() const
{
    // The pointer getters return null when no manager exists, so callers must check the result
    // before using it.
    return manager() != nullptr ? manager()->getCurrentSegment() : nullptr;
}

AWorldZone* AWorldManagerPort::getCurrentZone() const
{
    return manager() != nullptr ? manager()->getCurrentZone() : nullptr;
}

AWorldZone* AWorldManagerPort::getWorldZone(const std::string& zoneName)
{
    return manager() != nullptr ? manager()->getWorldZone(zoneName) : nullptr;
}

void AWorldManagerPort::clearLoadQueues()
{
    // From here on, commands are silent no-ops when there is no manager: nothing is stored or
    // retried later.
    if (manager() != nullptr)
        manager()->clearLoadQueues();
}

void AWorldManagerPort::loadNextScene(const std::string& sceneName, const std::string& zoneName)
{
    if (manager() != nullptr)
        manager()->loadNextScene(sceneName, zoneName);
}

void AWorldManagerPort::wakeLoader()
{
    if (manager() != nullptr)
        manager()->wakeLoader();
}

void AWorldManagerPort::postStreamScenes()
{
    if (manager() != nullptr)
        manager()->postStreamScenes();
}

void AWorldManagerPort::postSaveGame(bool full, uint32_t tag, uint32_t slot, const ASaveSnapshot& snapshot)
{
    if (manager() != nullptr)
        manager()->postSaveGame(full, tag, slot, snapshot);
}

void AWorldManagerPort::postLoadGame()
{
    if (manager() != nullptr)
        manager()->postLoadGame();
}

void AWorldManagerPort::postSaveSettings(bool withStatistics)
{
    if (manager() != nullptr)
        manager()->postSaveSettings(withStatistics);
}

void AWorldManagerPort::postNewWorld()
{
    if (manager() != nullptr)
        manager()->postNewWorld();
}

void AWorldManagerPort::postPreloadEffects(int32_t variant)
{
    if (manager() != nullptr)
        manager()->postPreloadEffects(variant);
}

void AWorldManagerPort::queueResetWorld(bool replaceZones, const std::string& zoneName)
{
    if (manager() != nullptr)
        manager()->queueResetWorld(replaceZones, zoneName);
}

bool AWorldManagerPort::setSceneActive(const std::string& sceneName, const std::string& zoneName)
{
    // Unlike the other boolean queries, activation reports success (true) with no manager, like
    // the idle default of isLoaderIdle.
    return manager() == nullptr || manager()->setSceneActive(sceneName, zoneName);
}

void AWorldManagerPort::setSceneVisited(const std::string& sceneName, const std::string& zoneName)
{
    if (manager() != nullptr)
        manager()->setSceneVisited(sceneName, zoneName);
}

bool AWorldManagerPort::getSceneByExit(const std::string& exitName, std::string& sceneName,
    std::string& entranceName, std::string& zoneName)
{
    // With no manager the result is false and the three output strings are left exactly as the
    // caller passed them.
    return manager() != nullptr && manager()->getSceneByExit(exitName, sceneName, entranceName, zoneName);
}

void AWorldManagerPort::unloadVisionOutro()
{
    if (manager() != nullptr)
        manager()->unloadVisionOutro();
}
