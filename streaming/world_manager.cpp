// The world manager (see world_manager.h).
#include "streaming/world_manager.h"

#include "core/ref_counted.h"
#include "platform/crash_handler.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

namespace {

// The load-during-intro work: the save slots' headers and the current slot's world,
// the avatar's effects and the must-have objects. None of these exist yet.
void loadDuringIntro()
{
}

// The reference counts' error lines name the scene that is current, when there is one.
void nameCurrentScene(std::string& levelName, std::string& zoneName)
{
    const AWorldManager* manager = AWorldManager::instance();
    if (const AWorldSegment* segment = manager != nullptr ? manager->getCurrentSegment() : nullptr) {
        levelName = segment->getLevelDefinitionName();
        zoneName = segment->getWorldZoneName();
    }
}

} // namespace

AWorldManager::AWorldManager()
{
    setRefCountLogContext(nameCurrentScene);
    m_loaderThread = std::thread([this] { runLoader(); });
}

AWorldManager::~AWorldManager()
{
    m_stopLoader.store(true, std::memory_order_release);
    m_loaderWake.post();
    if (m_loaderThread.joinable())
        m_loaderThread.join();
    setRefCountLogContext(nullptr);
}

void AWorldManager::update(float dt, bool mapShown)
{
    AWorldZone* zone = getCurrentZone();
    AWorldSegment* segment = getCurrentSegment();
    if (zone == nullptr || zone->m_worldMap == nullptr || segment == nullptr)
        return;
    if (mapShown)
        segment->updateWind(dt, false);
    else
        segment->update(dt);
    zone->m_worldMap->update(dt, mapShown);
}

void AWorldManager::postLoadDuringIntro()
{
    postCommand(kLoaderLoadDuringIntro);
}

void AWorldManager::postCommand(int32_t command)
{
    {
        const std::lock_guard<std::mutex> lock(m_commandMutex);
        m_commands.push_back(command);
        m_loaderIdle.store(false, std::memory_order_release);
    }
    m_loaderWake.post();
}

void AWorldManager::runLoader()
{
    installThreadCrashHandlers();
    // Asked once: whether a layer uploads off the GL thread (none does in the game).
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->hasBackgroundUploadLayers();
    for (;;) {
        m_loaderWake.wait();
        if (m_stopLoader.load(std::memory_order_acquire))
            return;
        std::vector<int32_t> commands;
        {
            const std::lock_guard<std::mutex> lock(m_commandMutex);
            commands.swap(m_commands);
        }
        for (const int32_t command : commands) {
            if (command == kLoaderLoadDuringIntro) {
                loadDuringIntro();
                m_loadDuringIntroRuns.fetch_add(1, std::memory_order_acq_rel);
            }
        }
        const std::lock_guard<std::mutex> lock(m_commandMutex);
        if (m_commands.empty())
            m_loaderIdle.store(true, std::memory_order_release);
    }
}
