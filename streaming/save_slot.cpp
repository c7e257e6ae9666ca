// Save slots: the save file, the copies of the caches and the folder swap (see
// save_slot.h). The file is built in memory and written atomically into the
// temporary folder after the cache copies, so a temporary folder that holds
// "savedata.sav" is always whole; that is what start-up recovery relies on.
#include "streaming/save_slot.h"

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/deflate_writer.h"
#include "core/file_origin.h"
#include "core/file_system.h"
#include "core/inflate_reader.h"
#include "core/log.h"
#include "core/math_util.h"
#include "core/paths.h"
#include "core/random.h"
#include "core/uuid.h"
#include "platform/analytics.h"
#include "streaming/save_slot_io.h"
#include "streaming/scene_cache.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kKeySaveGame = "save_game";
constexpr const char* kKeyHeader = "header";
constexpr const char* kKeyNameSeed = "name_seed";
constexpr const char* kKeyQuickSave = "quick_save";
constexpr const char* kKeyPlayState = "play_state";
constexpr const char* kKeyLastExit = "last_exit";
constexpr const char* kKeyGateInfo = "gate_info";
constexpr const char* kKeyWorldSelect = "world_select";
constexpr const char* kKeyAnalytics = "analytics";
constexpr const char* kKeySolvedScenes = "solved_scenes";
constexpr const char* kKeySolvedTexts = "solved_texts";

// The extensions of the cache files: scene, zone, map and pattern caches.
constexpr const char* kCacheFileExtensions[] = {kSceneCacheExtension, ".gen", ".map", ".pat"};

bool isFolder(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The size of a regular file (links followed); -1 for anything else.
int64_t regularFileSize(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? static_cast<int64_t>(status.st_size) : -1;
}

bool pathExists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// A folder or regular file itself, not a link to one.
bool isPlainFolder(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isPlainFile(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Every name in the folder, those beginning with "." too (listDirectory skips
// them). False when the folder cannot be read.
bool listEveryName(const std::string& folder, std::vector<std::string>& names)
{
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return false;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    const bool complete = errno == 0;
    ::closedir(listing);
    return complete;
}

std::string withSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The folder ending in "/" when it is absolute; empty otherwise. A relative one
// (an unknown folder is empty) would put what the slots write and delete into the
// working folder.
std::string absoluteFolder(const std::string& folder)
{
    return !folder.empty() && folder.front() == '/' ? withSlash(folder) : std::string();
}

// A string of the file within its bound; a longer one would make a file that the
// reader refuses, so the writer fails instead.
bool writeBounded(DeflateWriter& out, const std::string& text, uint32_t maxBytes)
{
    if (text.size() > maxBytes) {
        logError("Save-game text too long (%zu bytes): %.40s...\n", text.size(), text.c_str());
        return false;
    }
    return out.writeString(text);
}

bool isStoredSceneName(const std::string& name)
{
    return name.empty() || isSafeSceneName(name);
}

bool isStoredZoneName(const std::string& name)
{
    return name.empty() || isSafeZoneName(name);
}

// The game's world list, or the one the environment names instead.
void loadWorldList(const ASaveSlotEnvironment& environment, AWorldSelect& table)
{
    if (environment.m_worldListFile.empty())
        table.load();
    else
        table.loadFile(environment.m_worldListFile);
}

} // namespace

std::string ASaveSlotEnvironment::preferenceFolder() const
{
    return absoluteFolder(m_preferenceFolder.empty() ? getSaveGamePath() : m_preferenceFolder);
}

std::string ASaveSlotEnvironment::liveCacheFolder() const
{
    if (!m_liveCacheFolder.empty())
        return absoluteFolder(m_liveCacheFolder);
    const std::string temp = absoluteFolder(getTempPath());
    return temp.empty() ? std::string() : temp + kLiveCacheFolder + "/";
}

ASaveSlot::ASaveSlot(std::string slotName, ASaveSlotEnvironment environment)
    : m_slotName(std::move(slotName))
    , m_environment(std::move(environment))
{
    XKRandom& random = globalRandom();
    m_nameSeed = static_cast<int32_t>(random.nextUInt32());
    m_playState.m_avatarVariant = static_cast<int32_t>(random.nextUInt32() & 1u) + 1;
    m_playState.m_sunAngle = static_cast<float>(random.nextUInt32() & 3u) * (kPi / 2.0f) + kPi / 4.0f;
    makeUuidString(m_gameId);
    loadWorldList(m_environment, m_worldSelect);
}

std::unique_ptr<ASaveSlot> createSaveSlot(int number, const ASaveSlotEnvironment& environment)
{
    return std::make_unique<ASaveSlot>(kSaveSlotPrefix + std::to_string(number), environment);
}

bool isCacheFileName(const std::string& name)
{
    for (const std::string_view extension : kCacheFileExtensions) {
        const size_t length = extension.size();
        if (name.size() > length && name.compare(name.size() - length, length, extension) == 0)
            return true;
    }
    return false;
}

std::string ASaveSlot::getSlotFolder() const
{
    const std::string preference = m_environment.preferenceFolder();
    return preference.empty() ? std::string() : preference + m_slotName;
}

std::string ASaveSlot::getSaveFilePath() const
{
    const std::string folder = getSlotFolder();
    return folder.empty() ? std::string() : folder + "/" + kSaveFileName;
}

bool ASaveSlot::foldersKnown(const char* refused, bool withCache) const
{
    const char* unknown = m_environment.preferenceFolder().empty() ? "preference"
        : withCache && m_environment.liveCacheFolder().empty()   ? "temporary"
                                                                  : nullptr;
    if (unknown == nullptr)
        return true;
    logError("Can't %s save slot %s: the %s folder is unknown\n", refused, m_slotName.c_str(), unknown);
    return false;
}

void ASaveSlot::step(ASaveStep reached) const
{
    if (m_stepHook != nullptr)
        m_stepHook(reached);
}

int32_t ASaveSlot::toggleAvatarVariant()
{
    m_playState.m_avatarVariant = m_playState.m_avatarVariant == 1 ? 2 : 1;
    return m_playState.m_avatarVariant;
}

// [SECTION] Solved scenes and texts

void ASaveSlot::markSceneSolved(const std::string& path)
{
    if (path.empty())
        return;
    const std::string base = getFileBaseName(path);
    {
        const std::lock_guard<std::mutex> lock(m_solvedMutex);
        if (m_solvedScenes.count(base) != 0)
            return;
        m_solvedScenes.emplace(base, ASolvedEntry{base, getCalendarTime()});
    }
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->addDesignEvent("solved", base);
}

bool ASaveSlot::isSceneSolved(const std::string& path) const
{
    return hasSolvedScene(getFileBaseName(path));
}

bool ASaveSlot::hasSolvedScene(const std::string& name) const
{
    const std::lock_guard<std::mutex> lock(m_solvedMutex);
    return m_solvedScenes.count(name) != 0;
}

void ASaveSlot::markTextSolved(const std::string& id)
{
    if (id.empty())
        return;
    const std::lock_guard<std::mutex> lock(m_solvedMutex);
    if (m_solvedTexts.count(id) == 0)
        m_solvedTexts.emplace(id, ASolvedEntry{id, getCalendarTime()});
}

bool ASaveSlot::isTextSolved(const std::string& id) const
{
    const std::lock_guard<std::mutex> lock(m_solvedMutex);
    return m_solvedTexts.count(id) != 0;
}

std::map<std::string, ASolvedEntry> ASaveSlot::copySolvedScenes() const
{
    const std::lock_guard<std::mutex> lock(m_solvedMutex);
    return m_solvedScenes;
}

std::map<std::string, ASolvedEntry> ASaveSlot::copySolvedTexts() const
{
    const std::lock_guard<std::mutex> lock(m_solvedMutex);
    return m_solvedTexts;
}

// [SECTION] Saving

bool ASaveSlot::encodeSaveFile(std::string& bytes) const
{
    return encodeSaveFile(bytes, m_playState, m_worldSelect);
}

bool ASaveSlot::encodeSaveFile(std::string& bytes, const APlayState& playState, const AWorldSelect& worldSelect) const
{
    return compressToMemory(getSaveFilePath(), [&](DeflateWriter& out) {
        bool ok = out.writeString(kKeySaveGame) && out.writeValue(kSaveFileVersion);

        ok = ok && out.writeString(kKeyHeader) && out.writeValue(m_time) && writeBounded(out, m_slotName, kSaveNameMaxBytes)
            && writeBounded(out, m_secondHeader, kSaveTextMaxBytes) && writeBounded(out, m_gameId, kSaveNameMaxBytes)
            && writeBounded(out, m_zoneName, kSaveNameMaxBytes) && writeBounded(out, m_sceneName, kSaveNameMaxBytes);
        ok = ok && out.writeString(kKeyNameSeed) && out.writeValue(static_cast<uint32_t>(m_nameSeed));
        ok = ok && out.writeString(kKeyQuickSave) && out.writeValue(static_cast<uint32_t>(m_quickSave));
        ok = ok && out.writeString(kKeyPlayState) && out.writeValue(kPlayStateBytes)
            && out.compressBuffer(&playState, kPlayStateBytes);
        ok = ok && out.writeString(kKeyLastExit) && writeBounded(out, m_entranceName, kSaveNameMaxBytes)
            && writeBounded(out, m_subEntranceDestination, kSaveNameMaxBytes);
        ok = ok && out.writeString(kKeyGateInfo) && writeBounded(out, m_gateName, kSaveNameMaxBytes)
            && writeBounded(out, m_gateDestinationScene, kSaveNameMaxBytes)
            && writeBounded(out, m_gateDestinationGate, kSaveNameMaxBytes) && out.writeValue(m_gateX)
            && out.writeValue(m_gateY);
        ok = ok && out.writeString(kKeyWorldSelect) && worldSelect.write(out);
        ok = ok && out.writeString(kKeyAnalytics) && out.writeValue(kSaveAnalyticsBytes)
            && out.compressBuffer(m_analytics.data(), kSaveAnalyticsBytes);

        const std::lock_guard<std::mutex> lock(m_solvedMutex);
        for (const auto& [key, solved] : {std::pair{kKeySolvedScenes, &m_solvedScenes},
                 std::pair{kKeySolvedTexts, &m_solvedTexts}}) {
            ok = ok && out.writeString(key) && out.writeValue(static_cast<uint32_t>(solved->size()));
            for (const auto& [name, entry] : *solved)
                ok = ok && writeBounded(out, name, kSaveNameMaxBytes) && out.writeValue(entry.m_time);
        }
        return ok && !out.hasFailed();
    }, bytes);
}

ASaveSlotProgress ASaveSlot::copyProgress() const
{
    ASaveSlotProgress progress;
    progress.m_avatarVariant = m_playState.m_avatarVariant;
    progress.m_pyramidCount = m_playState.m_pyramidCount;
    progress.m_worldSelect = m_worldSelect;
    return progress;
}

bool ASaveSlot::copyCachesInto(const std::string& cacheFolder, const std::string& scenesFolder,
    const std::string& zoneName)
{
    std::vector<std::string> names;
    listDirectory(cacheFolder, names); // no cache folder: nothing to copy
    if (!createDirectories(scenesFolder))
        return false;
    for (const std::string& name : names) {
        const bool wanted = name.find(zoneName) != std::string::npos || name.find(".map") != std::string::npos
            || name.find(".gen") != std::string::npos || name.find(".pat") != std::string::npos;
        if (!wanted || !isRegularFile(cacheFolder + name))
            continue;
        if (!copyFile(cacheFolder + name, scenesFolder + "/" + name))
            return false;
        step(ASaveStep::cacheCopied);
    }
    // The copies are synced by copyFile; their names are on disk only once the
    // folder is.
    if (!syncFolder(scenesFolder)) {
        logError("Failed to sync the cache copies of the save game: %s (%s)\n", scenesFolder.c_str(),
            std::strerror(errno));
        return false;
    }
    return true;
}

bool ASaveSlot::swapIntoPlace(const std::string& preference, const std::string& tempFolder)
{
    const std::string slotFolder = preference + m_slotName;
    std::string previous;
    bool backupMade = false;
    if (pathExists(slotFolder)) {
        // The time stamp has whole seconds; a folder left by an interrupted swap
        // in the same second must not block this one.
        const std::string base = preference + m_slotName + kSavePreviousSuffix + getTimeStamp();
        previous = base;
        for (int n = 2; pathExists(previous); ++n)
            previous = base + "_" + std::to_string(n);
        // A move that failed only for want of a folder sync was still made: the
        // previous save is where the rest of the swap expects it, and the sync of
        // the same folder after the next move takes both to disk.
        backupMade = moveFile(slotFolder, previous) || (!pathExists(slotFolder) && pathExists(previous));
        if (backupMade)
            step(ASaveStep::slotMovedAway);
    }
    for (int attempt = 0; attempt <= kSaveMoveRetries; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(m_environment.m_moveRetryPause);
        if (moveFile(tempFolder, slotFolder)) {
            step(ASaveStep::slotInPlace);
            if (backupMade)
                deleteDirectory(previous);
            step(ASaveStep::previousDeleted);
            return true;
        }
        if (!pathExists(tempFolder) && pathExists(slotFolder)) {
            // Moved, but the disk did not confirm the folder (moveFile has said
            // why): the new save is in place, and the next start loads it unless a
            // power cut undoes the move first. For that case the previous save stays
            // beside it; start-up removes it once it finds the slot in place.
            step(ASaveStep::slotInPlace);
            logError("Saved game to %s, but the disk did not confirm it\n", getSaveFilePath().c_str());
            return true;
        }
    }
    if (backupMade)
        moveFile(previous, slotFolder);
    logError("Failed to move save game into final file path.\n");
    return false;
}

bool ASaveSlot::saveToDisk(bool full, ASaveWorldHooks& world)
{
    m_incomplete = true;
    ASaveWorldState state;
    world.captureWorld(state);
    if (!state.m_hasZone) {
        logError("Active world zone is NULL in ASaveSlot::saveToDisk()\n");
        return false;
    }
    if (state.m_zoneNeverSaved) {
        m_incomplete = false;
        return true;
    }
    if (!state.m_hasScene) {
        logError("Active world segment is NULL in ASaveSlot::saveToDisk()\n");
        return false;
    }
    // The reader refuses names that could lead a path astray; a save that holds
    // one could never be loaded.
    if (!isSafeZoneName(state.m_zoneName) || !isSafeSceneName(state.m_sceneName)) {
        logError("Refusing to save zone '%s', scene '%s': not a valid name\n", state.m_zoneName.c_str(),
            state.m_sceneName.c_str());
        return false;
    }
    if (!foldersKnown("write", true))
        return false;
    const std::string preference = m_environment.preferenceFolder();
    const std::string cacheFolder = m_environment.liveCacheFolder();
    if (!world.savePatternCaches(cacheFolder))
        return false;

    const std::string tempFolder = preference + m_slotName + kSaveTempSuffix;
    if (pathExists(tempFolder))
        deleteDirectory(tempFolder);
    if (!createDirectories(tempFolder))
        return false;
    step(ASaveStep::tempFolderReady);

    m_version = static_cast<int32_t>(kSaveFileVersion);
    m_time = getCalendarTime();
    m_zoneName = state.m_zoneName;
    m_sceneName = state.m_sceneName;
    m_playState.m_chargeLimit = state.m_chargeLimit;
    m_playState.m_sunAngle = state.m_sunAngle;
    m_playState.m_tutorialRunning = state.m_tutorialRunning;
    m_playState.m_tutorialStage = state.m_tutorialStage;
    m_quickSave = full ? 0 : 1;
    if (state.m_hasArrivalGate) {
        m_gateName = state.m_gateName;
        m_gateDestinationScene = state.m_gateDestinationScene;
        m_gateDestinationGate = state.m_gateDestinationGate;
        m_gateX = state.m_gateX;
        m_gateY = state.m_gateY;
    } else {
        m_gateName.clear();
        m_gateDestinationScene.clear();
        m_gateDestinationGate.clear();
        m_gateX = 0.0f;
        m_gateY = 0.0f;
    }
    m_playState.m_positionX = state.m_respawnX;
    m_playState.m_positionY = state.m_respawnY;
    m_entranceName = state.m_entranceName;
    m_subEntranceDestination = state.m_subEntranceDestination;

    // A save that fails before the swap leaves nothing of itself behind (the
    // partial copies could fill what a full disk has left).
    if (!copyCachesInto(cacheFolder, tempFolder + "/" + kSaveScenesFolder, m_zoneName)) {
        logError("Failed to copy files for save-game!\n");
        deleteDirectory(tempFolder);
        return false;
    }

    // The main thread may be changing the slot's progress while this runs (an
    // autosave during play): the file takes the copy posted with the save, and the
    // play state is put together field by field so that the live progress fields are
    // not read here. Only a save posted without a copy (nothing plays beside it)
    // writes the slot's own.
    std::optional<ASaveSlotProgress> own;
    if (!state.m_slotProgress)
        own = copyProgress();
    const ASaveSlotProgress& progress = state.m_slotProgress ? *state.m_slotProgress : *own;
    APlayState playState;
    playState.m_avatarVariant = progress.m_avatarVariant;
    playState.m_pyramidCount = progress.m_pyramidCount;
    playState.m_positionX = m_playState.m_positionX;
    playState.m_positionY = m_playState.m_positionY;
    playState.m_sunAngle = m_playState.m_sunAngle;
    playState.m_tutorialRunning = m_playState.m_tutorialRunning;
    playState.m_tutorialStage = m_playState.m_tutorialStage;
    playState.m_chargeLimit = m_playState.m_chargeLimit;
    std::copy(std::begin(m_playState.m_reserved), std::end(m_playState.m_reserved), std::begin(playState.m_reserved));

    // The file named in these lines is the one the player has, not the temporary
    // one (the writer's own line names that).
    std::string bytes;
    if (!encodeSaveFile(bytes, playState, progress.m_worldSelect)) {
        logError("Failed to save game to disk: %s (its content could not be encoded)\n", getSaveFilePath().c_str());
        deleteDirectory(tempFolder);
        return false;
    }
    if (!writeFileAtomically(tempFolder + "/" + kSaveFileName, bytes)) {
        const int writeError = errno;
        logError("Failed to save game to disk: %s (%s)\n", getSaveFilePath().c_str(), std::strerror(writeError));
        deleteDirectory(tempFolder);
        return false;
    }
    step(ASaveStep::saveFileWritten);

    if (!swapIntoPlace(preference, tempFolder))
        return false;
    m_hasData = true;
    m_incomplete = false;
    return true;
}

// [SECTION] Loading

bool ASaveSlot::readSolved(InflateReader& in, std::map<std::string, ASolvedEntry>& solved)
{
    uint32_t count = 0;
    if (!in.readValue(count) || count > kSolvedEntriesMax)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        int64_t time = 0;
        if (!readBoundedString(in, name, kSaveNameMaxBytes) || !in.readValue(time))
            return false;
        const std::lock_guard<std::mutex> lock(m_solvedMutex);
        // Repeated entries add up; the map stays within the bound all the same.
        if (solved.size() >= kSolvedEntriesMax && solved.count(name) == 0)
            return false;
        solved.emplace(name, ASolvedEntry{name, time});
    }
    return true;
}

bool ASaveSlot::readEntries(InflateReader& in)
{
    std::string key;
    std::string dropped;
    for (;;) {
        const AKeyRead read = readEntryKey(in, key);
        if (read == AKeyRead::end)
            return true;
        if (read == AKeyRead::failed)
            return false;
        bool ok = false;
        if (key == kKeyHeader) {
            ok = in.readValue(m_time) && readBoundedString(in, dropped, kSaveNameMaxBytes)
                && readBoundedString(in, m_secondHeader, kSaveTextMaxBytes)
                && readBoundedString(in, m_gameId, kSaveNameMaxBytes)
                && readBoundedString(in, m_zoneName, kSaveNameMaxBytes) && isStoredZoneName(m_zoneName)
                && readBoundedString(in, m_sceneName, kSaveNameMaxBytes) && isStoredSceneName(m_sceneName);
        } else if (key == kKeyNameSeed) {
            ok = in.readValue(m_nameSeed);
        } else if (key == kKeyQuickSave) {
            ok = in.readValue(m_quickSave);
        } else if (key == kKeyPlayState) {
            uint32_t length = 0;
            ok = in.readValue(length) && length <= kPlayStateBytes && in.decompress(&m_playState, length);
        } else if (key == kKeyLastExit) {
            ok = readBoundedString(in, m_entranceName, kSaveNameMaxBytes)
                && readBoundedString(in, m_subEntranceDestination, kSaveNameMaxBytes);
        } else if (key == kKeyGateInfo) {
            ok = readBoundedString(in, m_gateName, kSaveNameMaxBytes)
                && readBoundedString(in, m_gateDestinationScene, kSaveNameMaxBytes)
                && isStoredSceneName(m_gateDestinationScene)
                && readBoundedString(in, m_gateDestinationGate, kSaveNameMaxBytes) && in.readValue(m_gateX)
                && in.readValue(m_gateY);
        } else if (key == kKeyWorldSelect) {
            // The worlds are those the game ships now, each with the progress the
            // save stored under its name: a slot saved with a shorter list meets
            // the worlds added since.
            AWorldSelect stored;
            ok = stored.read(in);
            if (ok) {
                AWorldSelect table;
                loadWorldList(m_environment, table);
                table.adoptStoredProgress(stored);
                m_worldSelect = std::move(table);
            }
        } else if (key == kKeyAnalytics) {
            uint32_t length = 0;
            ok = in.readValue(length) && length <= kSaveAnalyticsBytes && in.decompress(m_analytics.data(), length);
        } else if (key == kKeySolvedScenes) {
            ok = readSolved(in, m_solvedScenes);
        } else if (key == kKeySolvedTexts) {
            ok = readSolved(in, m_solvedTexts);
        }
        if (!ok || in.hasFailed())
            return false;
    }
}

bool ASaveSlot::readSaveFile(std::string_view bytes, const std::string& sourceName)
{
    InflateReader reader(bytes, sourceName);
    return readSaveFile(reader);
}

bool ASaveSlot::readSaveFile(InflateReader& reader)
{
    std::string key;
    uint32_t version = 0;
    if (readEntryKey(reader, key) != AKeyRead::key || key != kKeySaveGame || !reader.readValue(version))
        return false;
    m_version = static_cast<int32_t>(version);
    if (version != kSaveFileVersion || reader.hasFailed())
        return false;
    {
        const std::lock_guard<std::mutex> lock(m_solvedMutex);
        m_solvedScenes.clear();
    }
    m_gateName.clear();
    m_zoneName.clear();
    m_sceneName.clear();
    m_entranceName.clear();
    m_subEntranceDestination.clear();
    const bool read = readEntries(reader);
    reader.closeZStream();
    if (!read) {
        // A refused name stays out of the slot, which may still be shown or saved.
        m_zoneName.clear();
        m_sceneName.clear();
        m_gateDestinationScene.clear();
    }
    return read;
}

bool ASaveSlot::restoreCaches(const std::string& cacheFolder, const std::string& scenesFolder)
{
    if (pathExists(cacheFolder))
        deleteDirectory(cacheFolder);
    if (!createDirectories(cacheFolder))
        return false;
    // The copies are read in the live folder, but an error about one names the
    // slot's file.
    forgetFileOrigins();
    std::vector<std::string> names;
    if (!listDirectory(scenesFolder, names)) {
        logError("Failed to read the cache copies of the save game: %s\n", scenesFolder.c_str());
        return false;
    }
    for (const std::string& name : names) {
        const std::string from = scenesFolder + "/" + name;
        const int64_t size = regularFileSize(from);
        if (size < 0) {
            if (!isFolder(from))
                logError("Cache copy of the save game is not a regular file, skipped: %s\n", from.c_str());
            continue;
        }
        // A cache copy larger than any cache the game reads is no copy the game made:
        // the slot counts as damaged, as it does when a copy is lost.
        if (static_cast<uint64_t>(size) > kMaxSceneCacheFileBytes) {
            logError("Cache copy of the save game refused: %s (%lld bytes, the limit is %llu)\n", from.c_str(),
                static_cast<long long>(size), static_cast<unsigned long long>(kMaxSceneCacheFileBytes));
            return false;
        }
        // A lost cache file would bring back its scene or zone as never visited:
        // the slot counts as damaged instead (copyFile names the file).
        if (!copyFile(from, cacheFolder + name))
            return false;
        noteFileOrigin(cacheFolder + name, from);
    }
    return true;
}

bool ASaveSlot::loadFromDisk(ASaveWorldHooks* world)
{
    m_incomplete = true;
    // Where no slot can be named there is none to read.
    if (!foldersKnown("read", false)) {
        m_hasData = false;
        m_incomplete = false;
        return false;
    }
    const std::string path = getSaveFilePath();
    {
        std::string bytes;
        const XKBoundedRead read = readBoundedFile(path, kSaveFileMaxBytes, bytes);
        if (read == XKBoundedRead::kMissing) {
            m_hasData = false;
            m_incomplete = false;
            return false;
        }
        if (read == XKBoundedRead::kTooLarge) {
            const std::string why = describeRefusedFile(errno, kSaveFileMaxBytes);
            logError("Damaged save game: %s (%s)\n", path.c_str(), why.c_str());
            return false;
        }
        if (read != XKBoundedRead::kRead)
            return false;
        if (!readSaveFile(bytes, path)) {
            logError("Damaged save game: %s\n", path.c_str());
            return false;
        }
    }
    if (world != nullptr) {
        // The world cannot be restored without the live cache folder to restore it in.
        if (!isSafeZoneName(m_zoneName) || !foldersKnown("load the world of", true))
            return false;
        const std::string cacheFolder = m_environment.liveCacheFolder();
        if (!restoreCaches(cacheFolder, getSlotFolder() + "/" + kSaveScenesFolder))
            return false;
        world->loadPatternCaches(cacheFolder);
        if (!world->restoreWorld(m_zoneName))
            return false;
        world->setSunAngle(m_playState.m_sunAngle);
    }
    m_hasData = true;
    m_incomplete = false;
    if (m_quickSave == 1) {
        if (XKAnalytics* analytics = XKAnalytics::instance())
            analytics->addDesignEvent("quick_save", "1");
    }
    return true;
}

// [SECTION] Deleting and recovery

namespace {

// The previous-save folders that a swap of this slot left, oldest first.
std::vector<std::string> findPreviousSaves(const std::string& preferenceFolder, const std::string& slotName)
{
    const std::string prefix = slotName + kSavePreviousSuffix;
    std::vector<std::string> names;
    std::vector<std::string> found;
    listDirectory(preferenceFolder, names);
    for (const std::string& name : names) {
        if (name.compare(0, prefix.size(), prefix) == 0 && isFolder(preferenceFolder + name))
            found.push_back(name);
    }
    // Time stamps (YYYYMMDD_HHMMSS, then "_2", "_3" within one second) sort by age.
    std::sort(found.begin(), found.end());
    return found;
}

// A cache file, or the temporary that its writer or a copy leaves beside it.
bool isCacheFileOrTemporaryName(const std::string& name)
{
    return isCacheFileName(name) || isCacheFileName(writerTemporaryTarget(name));
}

// Whether the slot folder holds nothing but what a save writes there beside its
// file: the folder "scenes" with cache files in it. A link, a hidden file, any
// other name or an entry that cannot be looked at counts as something else.
bool holdsOnlyCacheCopies(const std::string& slotFolder)
{
    std::vector<std::string> names;
    if (!isPlainFolder(slotFolder) || !listEveryName(slotFolder, names))
        return false;
    for (const std::string& name : names) {
        const std::string scenes = slotFolder + "/" + name;
        std::vector<std::string> copies;
        if (name != kSaveScenesFolder || !isPlainFolder(scenes) || !listEveryName(scenes, copies))
            return false;
        for (const std::string& copy : copies) {
            if (!isCacheFileOrTemporaryName(copy) || !isPlainFile(scenes + "/" + copy))
                return false;
        }
    }
    return true;
}

} // namespace

void ASaveSlot::removeMoveTemporaries()
{
    const std::string preference = m_environment.preferenceFolder();
    if (preference.empty())
        return;
    const std::string previousPrefix = m_slotName + kSavePreviousSuffix;
    std::vector<std::string> names;
    listDirectory(preference, names);
    for (const std::string& name : names) {
        // The moves of a swap put folders at the slot's name and at its
        // previous-save names (the slot name, the suffix, a time stamp and maybe a
        // number, never a "."): should one of them ever copy a file across file
        // systems, a kill leaves its temporary beside that name.
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || !isRegularFile(preference + name))
            continue;
        const std::string destination = name.substr(0, dot);
        const bool ours = destination == m_slotName
            || (destination.compare(0, previousPrefix.size(), previousPrefix) == 0
                && destination.find('.') == std::string::npos);
        if (ours && isMoveTemporaryName(name, destination))
            removeFile(preference + name);
    }
}

void ASaveSlot::removeSwapLeftovers()
{
    const std::string preference = m_environment.preferenceFolder();
    if (preference.empty())
        return;
    const std::string tempFolder = preference + m_slotName + kSaveTempSuffix;
    if (pathExists(tempFolder))
        deleteDirectory(tempFolder);
    for (const std::string& name : findPreviousSaves(preference, m_slotName))
        deleteDirectory(preference + name);
}

bool ASaveSlot::deleteFromDisk()
{
    if (!foldersKnown("delete", false)) {
        m_hasData = false;
        return true;
    }
    // Leftovers of an interrupted save go first: recovery must not bring back a
    // slot that the player deleted.
    removeSwapLeftovers();
    removeMoveTemporaries();
    // The file first: a deletion cut short leaves no slot rather than a slot
    // without its cache copies.
    removeFile(getSaveFilePath());
    const std::string slotFolder = getSlotFolder();
    if (pathExists(slotFolder))
        deleteDirectory(slotFolder);
    // Until the preference folder is synced a power cut may bring the slot back.
    const std::string preference = m_environment.preferenceFolder();
    if (!syncFolder(preference))
        logError("Failed to sync the deletion of save slot %s: %s (%s)\n", m_slotName.c_str(), preference.c_str(),
            std::strerror(errno));
    m_hasData = false;
    return true;
}

bool ASaveSlot::recoverInterruptedSave()
{
    // Where no slot can be named there is nothing to put back (the read of the slot
    // that follows at start-up says why).
    if (m_environment.preferenceFolder().empty())
        return false;
    // A move's temporary file is never a slot: whatever the slot's state, it goes.
    removeMoveTemporaries();
    const std::string slotFolder = getSlotFolder();
    if (pathExists(slotFolder)) {
        if (isRegularFile(getSaveFilePath())) {
            // The slot is whole in place (a slot folder only ever appears by the
            // move of a whole one): what a save killed before or after its swap
            // left beside it is an unfinished save or the one before; neither is
            // kept.
            removeSwapLeftovers();
        } else if (holdsOnlyCacheCopies(slotFolder)) {
            // A slot folder without its file is what a deletion cut short leaves
            // (the file goes first): the player deleted the slot, so the rest goes,
            // and nothing beside it is put back.
            deleteDirectory(slotFolder);
            removeSwapLeftovers();
            logError("Removed what was left of save slot %s: its deletion was cut short\n", m_slotName.c_str());
        }
        return false;
    }
    const std::string preference = m_environment.preferenceFolder();
    std::string source = preference + m_slotName + kSaveTempSuffix;
    if (!isRegularFile(source + "/" + kSaveFileName)) {
        // No whole new save: the newest previous save that is whole.
        source.clear();
        const std::vector<std::string> previous = findPreviousSaves(preference, m_slotName);
        for (auto it = previous.rbegin(); it != previous.rend() && source.empty(); ++it) {
            if (isRegularFile(preference + *it + "/" + kSaveFileName))
                source = preference + *it;
        }
    }
    if (source.empty()) {
        // Nothing whole to put back (the first save into the slot was cut short):
        // what it left is of no use.
        removeSwapLeftovers();
        return false;
    }
    if (!moveFile(source, slotFolder))
        return false;
    logError("Recovered save slot %s from %s: the last save was interrupted\n", m_slotName.c_str(), source.c_str());
    removeSwapLeftovers();
    return true;
}
