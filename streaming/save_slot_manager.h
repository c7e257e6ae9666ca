// The process-wide holder of what survives between runs: the settings with the
// user id ("settings.dat" in the preference folder), the achievements store, and
// the four save slots with the current one. Created first by the main function,
// because the window reads the fullscreen flag and the engine the quality and
// volumes; the slots are made later by loadAllSlots on the loader thread.
#pragma once

#include "core/service.h"
#include "gameflow/achievements.h"
#include "streaming/game_settings.h"
#include "streaming/save_slot.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

// A process-wide service, created first by the main function.
class ASaveSlotManager : public XKService<ASaveSlotManager> {
public:
    // Removes the temporary files that writers killed before their rename left
    // in the preference folder (beside the settings, the achievements and the
    // analytics statistics) and in the live cache folder (beside the caches);
    // reads the settings (clamped) or, when that fails,
    // starts from the defaults with a new user id and writes the file at once;
    // then reads the achievements. The environment names the folders (the game's
    // own when empty).
    explicit ASaveSlotManager(ASaveSlotEnvironment environment = {});
    ASaveSlotManager(const ASaveSlotManager&) = delete;
    ASaveSlotManager& operator=(const ASaveSlotManager&) = delete;

    // Reads "settings.dat". False when it is missing, damaged or foreign (the
    // settings and user id then stay as they were).
    bool loadSettings();
    // Writes "settings.dat" atomically from a copy of the record taken under the
    // writer's lock, so that of two writers (the main thread at quit, the
    // loader's save-settings command) the one that writes last also wrote the
    // newest record. Safe from any thread.
    bool saveSettings();

    // Once: makes the four slots, puts back any slot whose save was cut short,
    // reads their files without the world and chooses the current slot (the
    // settings' one when it holds a save, else the newest save, else slot 1).
    void loadAllSlots();
    // For 1..4: the settings' current slot and the current slot become that one.
    void selectSlot(int32_t number);
    // For 1..4: a fresh slot object in place of the old one, and the slot's
    // folder deleted. A current slot that was this one becomes the fresh one.
    void resetSlot(int32_t number);
    // A new game in the current slot.
    void resetCurrentSlot();
    // Whether any slot holds a save (after loadAllSlots).
    bool hasValidSlot() const;

    // The record as the main thread reads and changes it (the menus, the engine
    // start-up). A change that may overlap a pending save-settings command goes
    // through setSettings, which the writer's copy waits for.
    AGameSettings& settings() { return m_settings; }
    const AGameSettings& settings() const { return m_settings; }
    void setSettings(const AGameSettings& settings);
    AGameSettings getSettings() const;
    const std::string& userId() const { return m_userId; }
    ASaveSlot* currentSlot() const { return m_currentSlot; }
    // Slot 1..4, or null before loadAllSlots and for other numbers.
    ASaveSlot* getSlot(int32_t number) const;
    bool slotsLoaded() const { return m_slotsLoaded.load(std::memory_order_acquire); }
    AAchievements& achievements() { return m_achievements; }
    // Empty when the preference folder is unknown: the settings then stay in
    // memory (loadSettings finds none, saveSettings refuses with one line).
    std::string getSettingsPath() const;

private:
    ASaveSlotEnvironment m_environment;
    std::string m_userId;
    AGameSettings m_settings;
    ASaveSlot* m_currentSlot = nullptr;
    std::array<std::unique_ptr<ASaveSlot>, kSaveSlotCount> m_slots;
    AAchievements m_achievements;
    std::atomic<bool> m_slotsLoaded{false};
    mutable std::mutex m_settingsMutex; // the record while a writer copies it
    std::mutex m_settingsFileMutex;     // one writer of "settings.dat" at a time
};
