// One saved game: its folder "slot1".."slot4" in the preference folder with the
// compressed "savedata.sav" and, in "scenes", copies of the world's cache files.
// ASaveSlot holds the header shown in the slot menu, the play state, the
// world-select table and the solved scenes and texts. A save never replaces the
// previous one until the new one is whole: the slot is written into a temporary
// folder that is swapped into place, and start-up puts back a slot whose swap was
// cut short and removes what a deletion cut short left. The running world is
// reached through ASaveWorldHooks, which the world manager's save and load
// commands pass in.
#pragma once

#include "gameflow/world_select.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class DeflateWriter;
class InflateReader;

constexpr int kSaveSlotCount = 4;
constexpr const char* kSaveSlotPrefix = "slot";          // + the number 1..4
constexpr const char* kSaveFileName = "savedata.sav";
constexpr const char* kSaveScenesFolder = "scenes";      // the slot's copies of the caches
constexpr const char* kSaveTempSuffix = "_tmp";          // the slot being written
constexpr const char* kSavePreviousSuffix = "_old_";     // + time stamp: the previous save while swapping
constexpr const char* kLiveCacheFolder = "cache";        // in the temporary folder
constexpr uint32_t kSaveFileVersion = 1;
constexpr uint32_t kPlayStateBytes = 84;
constexpr uint32_t kSaveAnalyticsBytes = 16;
constexpr uint32_t kSolvedEntriesMax = 65536;            // per solved map, from a file
constexpr uint64_t kSaveFileMaxBytes = 64u << 20;        // bytes of "savedata.sav"; more than the entries can fill
constexpr int kSaveMoveRetries = 5;                      // further tries of the final move
constexpr std::chrono::milliseconds kSaveMoveRetryPause{1000};

// Whether a name (without folders) is one the game gives its cache files, in the
// live cache folder and in a slot's "scenes": a scene (".srz"), zone (".gen"), map
// (".map") or pattern (".pat") cache.
bool isCacheFileName(const std::string& name);

// The play state of a save (84 bytes, little-endian, stored as it is).
struct APlayState {
    int32_t m_avatarVariant = 1;       // 1 or 2
    int32_t m_pyramidCount = 0;        // activated pyramids
    float m_positionX = 0.0f;          // the scene's respawn point at the save
    float m_positionY = 0.0f;
    float m_sunAngle = 0.0f;           // radians
    int32_t m_tutorialRunning = 0;     // 1 while the tutorial runs
    int32_t m_tutorialStage = 0;
    float m_chargeLimit = 1.0f;        // restored clamped to 1..5
    uint8_t m_reserved[52] = {};       // stored, zero

    bool operator==(const APlayState&) const = default;
};
static_assert(sizeof(APlayState) == kPlayStateBytes, "the play state is part of the save file");

// The slot's fields that the game changes on the main thread during play, while a
// save may be writing the slot on the loader thread: a save writes them as the game
// flow copied them when it posted the save.
struct ASaveSlotProgress {
    int32_t m_avatarVariant = 1;
    int32_t m_pyramidCount = 0;
    AWorldSelect m_worldSelect;

    bool operator==(const ASaveSlotProgress&) const = default;
};

struct ASolvedEntry {
    std::string m_name;
    int64_t m_time = 0; // seconds since 1970, when it was added

    bool operator==(const ASolvedEntry&) const = default;
};

// What a save takes from the running game.
struct ASaveWorldState {
    bool m_hasZone = false;
    bool m_zoneNeverSaved = false; // the zone's "dont_serialize"
    bool m_hasScene = false;
    std::string m_zoneName;
    std::string m_sceneName;
    float m_chargeLimit = 1.0f;    // the avatar's
    float m_sunAngle = 0.0f;       // the engine's, radians
    int32_t m_tutorialRunning = 0; // 1 when the tutorial's step value is below 512
    int32_t m_tutorialStage = 0;
    bool m_hasArrivalGate = false;
    std::string m_gateName;
    std::string m_gateDestinationScene;
    std::string m_gateDestinationGate;
    float m_gateX = 0.0f;
    float m_gateY = 0.0f;
    float m_respawnX = 0.0f;       // the scene's respawn point
    float m_respawnY = 0.0f;
    std::string m_entranceName;    // the scene's remembered entrance, empty without one
    std::string m_subEntranceDestination;
    // The slot's progress as the game flow took it; without it the save writes the
    // slot's own fields (nothing else may change them meanwhile).
    std::optional<ASaveSlotProgress> m_slotProgress;
};

// The running world as a save and a load see it (the world manager, the pattern
// manager and the engine; tests pass fakes).
class ASaveWorldHooks {
public:
    virtual ~ASaveWorldHooks() = default;
    // Fills the state from the current zone, scene, avatar, engine and tutorial.
    virtual void captureWorld(ASaveWorldState& state) = 0;
    // Writes the pattern caches into the live cache folder (given, ending in "/");
    // false when one could not be written (the save then fails instead of keeping a
    // cache that cannot be read).
    virtual bool savePatternCaches(const std::string& cacheFolder) = 0;
    // Reads the pattern caches back from the live cache folder.
    virtual void loadPatternCaches(const std::string& cacheFolder) = 0;
    // Makes the zone current again and reads its generator and map caches from
    // the live cache folder; false when there is no such zone or a read fails.
    virtual bool restoreWorld(const std::string& zoneName) = 0;
    virtual void setSunAngle(float radians) = 0;
};

// Where the slots live; empty folders are resolved from the preference folder
// (getSaveGamePath) and the temporary folder (getTempPath) when first needed.
struct ASaveSlotEnvironment {
    std::string m_preferenceFolder; // absolute, ends with "/"
    std::string m_liveCacheFolder;  // absolute, ends with "/"
    std::string m_worldListFile;    // empty: the game's "data/world/worlds.clt"
    std::chrono::milliseconds m_moveRetryPause = kSaveMoveRetryPause;
    // Seconds since 1970 for the achievements' timings; empty: the calendar.
    std::function<int64_t()> m_achievementClock;

    // The folders, each ending in "/"; empty when it cannot be resolved or is not
    // absolute. Nothing the slots write or delete is ever named without them: an
    // operation that needs an unknown folder is refused with one error line, never
    // sent to the working folder.
    std::string preferenceFolder() const;
    std::string liveCacheFolder() const;
};

// The steps of a save, for a test that stops the process at each one.
enum class ASaveStep {
    tempFolderReady,   // the temporary folder is empty and made
    cacheCopied,       // one cache file is in the temporary folder
    saveFileWritten,   // the temporary folder is whole
    slotMovedAway,     // the previous save is at its previous-save path
    slotInPlace,       // the new save is the slot folder
    previousDeleted,   // done
};
using ASaveStepHook = void (*)(ASaveStep step);

class ASaveSlot {
public:
    // A fresh slot named slotName ("slot1"): three words of the global random
    // generator for the name seed, the avatar variant and the sun angle, a new
    // game id, and the world-select table from the list file.
    explicit ASaveSlot(std::string slotName, ASaveSlotEnvironment environment = {});
    ASaveSlot(const ASaveSlot&) = delete;
    ASaveSlot& operator=(const ASaveSlot&) = delete;

    // Saves the running game into the slot (loader thread). False after one error
    // line, the previous save untouched; true without writing anything for a
    // zone that is never saved. True also when the new save is in place but the
    // disk did not confirm its folder (a line says so): a start-up loads it, and
    // the previous save stays beside it until then in case a power cut undoes it.
    // Refused (false) while the preference or the temporary folder is unknown.
    bool saveToDisk(bool full, ASaveWorldHooks& world);
    // Reads the slot's file. With a world, the slot's cache copies then replace
    // the live cache folder and the world is restored from them; without, only
    // the file is read (the start-up pass over the slot headers). False, with
    // m_incomplete set, for a damaged file, a cache copy that fails or a world
    // that cannot be restored (also for want of the live cache folder); false with
    // both flags clear when there is no save, or no preference folder to hold one.
    bool loadFromDisk(ASaveWorldHooks* world);
    // Reads a save file from its bytes, as loadFromDisk does once it has read the
    // file whole: inflated in one call out of memory (the fuzz target's entry).
    // sourceName names the file in error lines. False for a damaged file.
    bool readSaveFile(std::string_view bytes, const std::string& sourceName);
    // The same out of any reader of the file's stream (the memory reader above, or
    // the streaming one, which must read every file to the same slot).
    bool readSaveFile(InflateReader& reader);
    // The save file's bytes for the slot as it stands.
    bool encodeSaveFile(std::string& bytes) const;
    // The same with the given play state and world-select table in place of the
    // slot's own.
    bool encodeSaveFile(std::string& bytes, const APlayState& playState, const AWorldSelect& worldSelect) const;
    // Deletes the slot folder with everything in it, and what an interrupted save
    // left beside it, and syncs the preference folder so that the deletion survives
    // a power cut (a failed sync is logged); the slot then has no data. Always true;
    // without a preference folder nothing is deleted (a line says so).
    bool deleteFromDisk();
    // Start-up: when the slot folder is missing but a save that was being swapped
    // in is whole beside it (the temporary folder, else the newest previous-save
    // folder), moves it back into place and says so in the error log. True when
    // a slot was put back. When the slot is in place, or when nothing beside it is
    // whole enough to put back, what an interrupted save left beside it is removed.
    // A slot folder without its save file is what a deletion cut short leaves (it
    // removes the file first): it is removed, with what a save left beside it, when
    // it holds nothing but cache copies (a folder holding anything else, or whose
    // entries cannot be looked at, is left alone). Nothing without a preference
    // folder.
    bool recoverInterruptedSave();

    // The slot's progress as it stands (main thread, or while nothing changes it).
    ASaveSlotProgress copyProgress() const;

    // The avatar variant becomes 2 when it was 1, else 1; returns it.
    int32_t toggleAvatarVariant();

    // The solved scenes (level-file base names) and the storytellers' told texts;
    // safe from any thread.
    void markSceneSolved(const std::string& path);
    bool isSceneSolved(const std::string& path) const;
    bool hasSolvedScene(const std::string& name) const;
    void markTextSolved(const std::string& id);
    bool isTextSolved(const std::string& id) const;
    std::map<std::string, ASolvedEntry> copySolvedScenes() const;
    std::map<std::string, ASolvedEntry> copySolvedTexts() const;

    const std::string& getSlotName() const { return m_slotName; }
    // Both empty when the preference folder is unknown.
    std::string getSlotFolder() const;
    std::string getSaveFilePath() const;
    // For a test that stops the process at each step of a save; null for none.
    void setStepHook(ASaveStepHook hook) { m_stepHook = hook; }

    // Header, play state and the rest of the save; the game flow reads and writes
    // them directly while the loader is idle.
    int32_t m_version = 0;           // 1 after a save or a successful read
    int64_t m_time = 0;              // last save, seconds since 1970
    std::string m_secondHeader;      // carried through the file
    int32_t m_nameSeed = 0;
    int32_t m_quickSave = 0;         // 1 when the last save left out the current scene
    std::string m_gameId;
    std::string m_zoneName;
    std::string m_sceneName;
    std::string m_entranceName;
    std::string m_subEntranceDestination;
    std::string m_gateName;
    std::string m_gateDestinationScene;
    std::string m_gateDestinationGate;
    float m_gateX = 0.0f;
    float m_gateY = 0.0f;
    APlayState m_playState;
    AWorldSelect m_worldSelect;
    std::array<uint8_t, kSaveAnalyticsBytes> m_analytics{};
    bool m_hasData = false;    // the slot holds a readable save
    bool m_incomplete = false; // a read or write began and did not complete

private:
    bool readEntries(InflateReader& in);
    bool readSolved(InflateReader& in, std::map<std::string, ASolvedEntry>& solved);
    // Whether the preference folder (and withCache the live cache folder) is
    // known; false with one line saying that the operation ("write", "read", ...)
    // is refused and which folder is unknown.
    bool foldersKnown(const char* refused, bool withCache) const;
    bool copyCachesInto(const std::string& cacheFolder, const std::string& scenesFolder, const std::string& zoneName);
    bool restoreCaches(const std::string& cacheFolder, const std::string& scenesFolder);
    bool swapIntoPlace(const std::string& preference, const std::string& tempFolder);
    // Deletes the temporary and previous-save folders of this slot.
    void removeSwapLeftovers();
    // Deletes the temporary files that a move killed on its way to another file
    // system left beside the slot's folder names (see isMoveTemporaryName).
    void removeMoveTemporaries();
    void step(ASaveStep reached) const;

    std::string m_slotName;
    ASaveSlotEnvironment m_environment;
    ASaveStepHook m_stepHook = nullptr;
    mutable std::mutex m_solvedMutex; // guards the two maps
    std::map<std::string, ASolvedEntry> m_solvedScenes;
    std::map<std::string, ASolvedEntry> m_solvedTexts;
};

// A new slot named "slot" + number.
std::unique_ptr<ASaveSlot> createSaveSlot(int number, const ASaveSlotEnvironment& environment = {});
