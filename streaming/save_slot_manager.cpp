// The save-slot manager: settings file, slots and the current slot (see
// save_slot_manager.h).
#include "streaming/save_slot_manager.h"

#include "core/atomic_file.h"
#include "core/file_system.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/uuid.h"
#include "platform/analytics.h"

#include <sstream>
#include <vector>

namespace {

// Removes the temporary files that a writer killed before its rename left beside
// "settings.dat", "achievements.dat" and the analytics "stats.dat" (the name, "."
// and six characters). Runs before any of them is written in this process.
void removeStaleTemporaries(const std::string& folder)
{
    std::vector<std::string> names;
    listDirectory(folder, names);
    for (const std::string& name : names) {
        for (const char* target : {kSettingsFileName, kAchievementsFileName, kAnalyticsStatsFileName}) {
            const std::string prefix = std::string(target) + ".";
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
                removeFile(folder + name);
        }
    }
}

// Removes the temporaries that cache writers and the copies of a slot load, killed
// before their rename, left in the live cache folder (a cache file's name, then
// "." or ".part", then six characters). A start-up that loads no slot keeps the
// folder, and nothing else would ever remove them. Runs before the loader starts.
void removeStaleCacheTemporaries(const std::string& cacheFolder)
{
    std::vector<std::string> names;
    listDirectory(cacheFolder, names);
    for (const std::string& name : names) {
        if (isCacheFileName(writerTemporaryTarget(name)))
            removeFile(cacheFolder + name);
    }
}

// The file in the folder; empty (a path that every read and write refuses) when
// the folder is unknown, rather than a file of the working folder.
std::string fileIn(const std::string& folder, const char* name)
{
    return folder.empty() ? std::string() : folder + name;
}

} // namespace

ASaveSlotManager::ASaveSlotManager(ASaveSlotEnvironment environment)
    : m_environment(std::move(environment))
    , m_achievements(fileIn(m_environment.preferenceFolder(), kAchievementsFileName), m_environment.m_achievementClock)
{
    // Without a preference or a temporary folder there is nothing to clean there.
    if (const std::string preference = m_environment.preferenceFolder(); !preference.empty())
        removeStaleTemporaries(preference);
    if (const std::string cache = m_environment.liveCacheFolder(); !cache.empty())
        removeStaleCacheTemporaries(cache);
    if (loadSettings()) {
        m_settings.clamp(getSettingsPath());
    } else {
        m_settings = AGameSettings{};
        makeUuidString(m_userId);
        saveSettings();
    }
    m_achievements.load();
}

std::string ASaveSlotManager::getSettingsPath() const
{
    return fileIn(m_environment.preferenceFolder(), kSettingsFileName);
}

bool ASaveSlotManager::loadSettings()
{
    const std::string path = getSettingsPath();
    if (path.empty())
        return false; // as on a first run: the defaults, which saveSettings then refuses to write
    std::string bytes;
    const XKBoundedRead file = readBoundedFile(path, kSettingsFileMaxBytes, bytes);
    if (file == XKBoundedRead::kMissing)
        return false; // first run
    if (file == XKBoundedRead::kTooLarge) {
        const std::string why = describeRefusedFile(errno, kSettingsFileMaxBytes);
        logError("Damaged settings file, starting from the default settings: %s (%s)\n", path.c_str(), why.c_str());
        return false;
    }
    std::istringstream in(bytes, std::ios::binary);
    AGameSettings read;
    std::string userId;
    if (file == XKBoundedRead::kRead && readSettingsFile(in, path, read, userId)) {
        setSettings(read);
        m_userId = std::move(userId);
        return true;
    }
    logError("Damaged settings file, starting from the default settings: %s\n", path.c_str());
    return false;
}

bool ASaveSlotManager::saveSettings()
{
    const std::string path = getSettingsPath();
    if (path.empty()) {
        logError("Can't write the settings: the preference folder is unknown\n");
        return false;
    }
    // The copy is taken under the writer's lock: a writer holding an older copy
    // can never write after one holding a newer one.
    const std::lock_guard<std::mutex> writing(m_settingsFileMutex);
    const AGameSettings record = getSettings();
    std::string bytes;
    if (!encodeSettingsFile(record, m_userId, path, bytes))
        return false;
    return writeFileAtomically(path, bytes);
}

void ASaveSlotManager::setSettings(const AGameSettings& settings)
{
    const std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings = settings;
}

AGameSettings ASaveSlotManager::getSettings() const
{
    const std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings;
}

void ASaveSlotManager::loadAllSlots()
{
    if (slotsLoaded())
        return;
    for (int32_t number = 1; number <= kSaveSlotCount; ++number) {
        std::unique_ptr<ASaveSlot> slot = createSaveSlot(number, m_environment);
        slot->recoverInterruptedSave();
        slot->loadFromDisk(nullptr);
        m_slots[static_cast<size_t>(number - 1)] = std::move(slot);
    }
    int32_t chosen = getSettings().m_currentSlot;
    const ASaveSlot* named = getSlot(chosen);
    if (named == nullptr || !named->m_hasData) {
        chosen = 1;
        const ASaveSlot* newest = nullptr;
        for (int32_t number = 1; number <= kSaveSlotCount; ++number) {
            const ASaveSlot* slot = getSlot(number);
            // Strictly newer only: on equal times the lower number stays.
            if (slot->m_hasData && (newest == nullptr || slot->m_time > newest->m_time)) {
                newest = slot;
                chosen = number;
            }
        }
    }
    selectSlot(chosen);
    m_slotsLoaded.store(true, std::memory_order_release);
}

ASaveSlot* ASaveSlotManager::getSlot(int32_t number) const
{
    if (number < 1 || number > kSaveSlotCount)
        return nullptr;
    return m_slots[static_cast<size_t>(number - 1)].get();
}

void ASaveSlotManager::selectSlot(int32_t number)
{
    if (number < 1 || number > kSaveSlotCount)
        return;
    {
        const std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_settings.m_currentSlot = number;
    }
    m_currentSlot = getSlot(number);
}

void ASaveSlotManager::resetSlot(int32_t number)
{
    if (number < 1 || number > kSaveSlotCount)
        return;
    std::unique_ptr<ASaveSlot>& place = m_slots[static_cast<size_t>(number - 1)];
    const bool wasCurrent = place != nullptr && place.get() == m_currentSlot;
    place = createSaveSlot(number, m_environment);
    // The old object is gone; a current-slot pointer to it must not dangle.
    if (wasCurrent)
        m_currentSlot = place.get();
    place->deleteFromDisk();
}

void ASaveSlotManager::resetCurrentSlot()
{
    m_currentSlot = nullptr;
    resetSlot(m_settings.m_currentSlot);
    m_currentSlot = getSlot(m_settings.m_currentSlot);
}

bool ASaveSlotManager::hasValidSlot() const
{
    for (const std::unique_ptr<ASaveSlot>& slot : m_slots) {
        if (slot != nullptr && slot->m_hasData)
            return true;
    }
    return false;
}
