// Construction of the save-slot manager with the default settings.
#include "streaming/save_slot_manager.h"

ASaveSlotManager* g_saveSlotManager = nullptr;

ASaveSlotManager* ASaveSlotManager::create()
{
    if (g_saveSlotManager == nullptr)
        g_saveSlotManager = new ASaveSlotManager();
    return g_saveSlotManager;
}

ASaveSlotManager::ASaveSlotManager() = default;
