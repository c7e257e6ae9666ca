// The process-wide holder of what survives between runs besides the saved games:
// the settings, the user id and (later) the four save slots. Created first by the
// main function, because the window reads the fullscreen flag and the engine the
// quality and volumes. Reading and writing the settings file is not built yet:
// until it is, every run starts from the default settings.
#pragma once

#include "streaming/game_settings.h"

#include <string>

class ASaveSlot;

constexpr int kSaveSlotCount = 4;

class ASaveSlotManager {
public:
    // Creates the global instance when none exists and returns it.
    static ASaveSlotManager* create();

    ASaveSlotManager();
    ASaveSlotManager(const ASaveSlotManager&) = delete;
    ASaveSlotManager& operator=(const ASaveSlotManager&) = delete;

    AGameSettings& settings() { return m_settings; }
    const AGameSettings& settings() const { return m_settings; }
    const std::string& userId() const { return m_userId; }
    ASaveSlot* currentSlot() const { return m_currentSlot; }
    bool slotsLoaded() const { return m_slotsLoaded; }

private:
    std::string m_userId;
    AGameSettings m_settings;
    ASaveSlot* m_currentSlot = nullptr;
    ASaveSlot* m_slots[kSaveSlotCount] = {};
    bool m_slotsLoaded = false;
};

// Lives from the start of the main function to the end of the process.
extern ASaveSlotManager* g_saveSlotManager;
