// Forwarding of the front end's calls to the game flow, the engine's shell and the
// world manager.
#include "gameflow/menu_host.h"

#include "gameflow/game_flow.h"
#include "streaming/world_manager.h"

// Each call to the flow does nothing when no flow is set, and the queries then return an empty
// string or false.
void AGameFlowHost::requestQuit()
{
    if (m_flow != nullptr)
        m_flow->requestQuit();
}

void AGameFlowHost::requestRestartWorld()
{
    if (m_flow != nullptr)
        m_flow->requestRestartWorld();
}

void AGameFlowHost::startNewGameInSlot(int32_t slot)
{
    if (m_flow != nullptr)
        m_flow->startNewGameInSlot(slot);
}

void AGameFlowHost::switchSlot(int32_t slot, bool saveFirst)
{
    if (m_flow != nullptr)
        m_flow->switchSlot(slot, saveFirst);
}

void AGameFlowHost::enterCredits()
{
    if (m_flow != nullptr)
        m_flow->enterCredits();
}

void AGameFlowHost::leaveCredits()
{
    if (m_flow != nullptr)
        m_flow->leaveCredits();
}

void AGameFlowHost::finishOutro()
{
    if (m_flow != nullptr)
        m_flow->finishOutro();
}

std::string AGameFlowHost::getCurrentZoneName() const
{
    return m_flow != nullptr ? m_flow->getCurrentZoneName() : std::string();
}

std::string AGameFlowHost::getCurrentSegmentDefinition() const
{
    return m_flow != nullptr ? m_flow->getCurrentSegmentDefinition() : std::string();
}

void AGameFlowHost::unstuckAvatar()
{
    if (m_flow != nullptr)
        m_flow->unstuckAvatar();
}

bool AGameFlowHost::isWorldMapShown() const
{
    return m_flow != nullptr && m_flow->isWorldMapShown();
}

// Preset 2 is returned when no shell is installed, the same default the menu controller uses
// without a host.
int32_t AGameFlowHost::getResolutionPreset() const
{
    const AFrontEndShell* shell = AFrontEndShell::instance();
    return shell != nullptr ? shell->getResolutionPreset() : 2;
}

void AGameFlowHost::setResolutionPreset(int32_t preset)
{
    if (AFrontEndShell* shell = AFrontEndShell::instance())
        shell->setResolutionPreset(preset);
}

bool AGameFlowHost::isFullscreen() const
{
    const AFrontEndShell* shell = AFrontEndShell::instance();
    return shell != nullptr && shell->isFullscreen();
}

void AGameFlowHost::toggleFullscreen()
{
    if (AFrontEndShell* shell = AFrontEndShell::instance())
        shell->toggleFullscreen();
}

// Reaches the engine only through the installed shell; without one the dim is dropped.
void AGameFlowHost::setMenuDim(float amount)
{
    if (AFrontEndShell* shell = AFrontEndShell::instance())
        shell->setMenuDim(amount);
}

// Goes to the world manager rather than the flow, always with false, and does nothing without a
// manager instance.
void AGameFlowHost::postSaveSettings()
{
    if (AWorldManager* manager = AWorldManager::instance())
        manager->postSaveSettings(false);
}
