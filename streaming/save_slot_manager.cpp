// Construction of the save-slot manager with the default settings.
#include "streaming/save_slot_manager.h"

ASaveSlotManager::ASaveSlotManager() = default;
