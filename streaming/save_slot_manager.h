// The process-wide holder of what survives between runs besides the saved games:
// the settings, the user id and (later) the four save slots. Created first by the
// main function, because the window reads the fullscreen flag and the engine the
// quality and volumes. Reading and writing the settings file is not built yet:
// until it is, every run starts from the default settings.
#pragma once

#include "core/service.h"
#include "streaming/game_settings.h"

#include <string>

class ASaveSlot;

constexpr int kSaveSlotCount = 4;

// A process-wide service, created first by the main function.
class ASaveSlotManager : public XKService<ASaveSlotManager> {
public:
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
    bool m_slotsLoaded = false;
};
