// A pattern set: one folder of pattern groups ("simple", "large", "stone" or
// "destroy"), each group a folder of ".ptr" layouts. Patterns ask their set for a
// layout while their scene is built; the set chooses a group and a layout with the
// scene's generator, hands back the choice with its placement values and remembers
// it, so that within one game the groups come round in a bag and a simple pattern
// gets the same layout when its scene is built again. That memory is written to and
// read from the pattern cache (one ".pat" file per set) with the game's saves.
//
// The loader thread chooses, saves and loads while the main thread may reset a set,
// so every operation of a set holds the set's lock. The groups and their layouts
// never change after loadFolder and live as long as the set: choices are handed out
// as copies that stay valid whatever the set does afterwards.
#pragma once

#include "patterns/pattern_layout.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class InflateReader;
class XKRandom;

constexpr const char* kPatternFolder = "data/world/pattern/";
constexpr const char* kPatternCacheExtension = ".pat";
constexpr uint32_t kPatternCacheVersion = 1;
constexpr uint64_t kMaxPatternCacheFileBytes = 4u << 20; // bytes of one ".pat" file
constexpr uint32_t kMaxPatternCacheEntries = 1u << 16;   // entries of one map in a ".pat" file
constexpr uint32_t kMaxPatternCacheNameBytes = 4096;     // bytes of one key or name in a ".pat" file

// π/2 and π/4 as the choice rules use them.
constexpr float kPatternQuarterTurn = 1.5707964f;
constexpr float kPatternEighthTurn = 0.7853982f;

// A folder of layouts.
class APatternGroup {
public:
    explicit APatternGroup(std::string name) : m_name(std::move(name)) {}

    // Reads every entry of the folder whose name holds ".ptr", in name order (so that
    // a seed picks the same layout on every file system). An entry that cannot be
    // read still becomes a layout, an empty one. False (logged) when the folder
    // cannot be listed; the group then has no layouts.
    bool load(const std::string& folderPath);
    // Adds a layout read elsewhere (tests, fuzzing).
    void addLayout(std::unique_ptr<APatternLayout> layout);

    // The layouts whose location count lies in [min, max], in list order; one of them
    // by one draw of the generator (none drawn when there is none).
    const APatternLayout* pickLayout(size_t min, size_t max, XKRandom& random) const;
    const APatternLayout* findLayout(std::string_view fileName) const;

    const std::string& getName() const { return m_name; }
    const std::vector<std::unique_ptr<APatternLayout>>& getLayouts() const { return m_layouts; }

private:
    std::string m_name;
    std::vector<std::unique_ptr<APatternLayout>> m_layouts;
};

// What a set remembers of a game, copied out for tests and checks.
struct APatternSetUsage {
    std::map<std::string, APatternLayoutRef> usedPatterns;    // simple choices by name + difficulty
    std::map<std::string, std::string> patternGroupMap;       // key -> group name
    std::map<std::string, int32_t> actionObjectMap;           // simple pattern name -> random value
    std::vector<std::string> groupBag;                        // group names not drawn since the last refill
};

class APatternSet {
public:
    // A set of that name without groups (loadFolder names it too).
    explicit APatternSet(std::string name = {}) : m_nameId(std::move(name)) {}
    APatternSet(const APatternSet&) = delete;
    APatternSet& operator=(const APatternSet&) = delete;

    // Names the set and reads its folder root + name: every sub-folder whose name
    // holds no "." is a group, in byte order of the names. A folder that cannot be
    // listed is logged and leaves the set without groups. Then resetUsage.
    void loadFolder(const std::string& name, const std::string& root = kPatternFolder);
    // Adds a group made elsewhere (tests, fuzzing) and refills the bag.
    void addGroup(std::unique_ptr<APatternGroup> group);

    // The choices. Each draws only from the generator given (the scene's), and a
    // choice that finds nothing is logged and gives nothing.
    // A complex pattern of the simple form: by name and difficulty, remembered.
    std::optional<APatternLayoutRef> getSimpleLayout(const std::string& name, int32_t difficulty, XKRandom& random);
    // A complex pattern of the large form: the group of a 1-based index, or one from
    // the bag for 0 and indices past the last group; a negative index gives a choice
    // without a layout.
    std::optional<APatternLayoutRef> getLargeLayout(int32_t index, int32_t difficulty, XKRandom& random);
    // A stones or destroy pattern: as the large form, but a negative index is an error.
    std::optional<APatternLayoutRef> getDestroyLayout(int32_t index, int32_t difficulty, XKRandom& random);
    // Forgets the game: every group back in the bag, the three maps emptied.
    void resetUsage();

    // The cache file: folder + name + ".pat", written atomically (the folder is made
    // when missing). False, logged, when it cannot be written.
    bool writeCache(const std::string& cacheFolder) const;
    // Reads the set's cache file from the folder; false when there is none (no
    // message: a new game) or it does not read (logged). The game's memory is
    // forgotten first, and the file's taken only when all of it reads: a refused file
    // leaves no choice, group or random value of its own behind.
    bool readCache(const std::string& cacheFolder);
    // The file's bytes, and the reading of them (inflated in one call out of
    // memory); sourceName names them in log lines.
    bool writeCacheToBytes(std::string& bytes) const;
    bool readCacheFromBytes(std::string_view bytes, const std::string& sourceName);
    // The same out of any reader of the file's stream (the memory reader, or the
    // streaming one, which must read every file to the same set).
    bool readCacheFrom(InflateReader& reader);

    const APatternGroup* findGroup(std::string_view name) const;
    // The name and the groups are set while the set is loaded, before any other
    // thread uses it, and never change afterwards: read without the lock.
    const std::string& getName() const { return m_nameId; }
    size_t getGroupCount() const { return m_groups.size(); }
    const APatternGroup* getGroup(size_t index) const { return m_groups[index].get(); }
    // A copy of the game's memory, taken under the lock.
    APatternSetUsage getUsage() const;

private:
    const APatternGroup* findGroupLocked(std::string_view name) const;
    // One group out of the bag (refilled with every group when empty); null, logged,
    // when the set has no group at all.
    const APatternGroup* drawFromBag(XKRandom& random, const char* configurationError);
    void refillBag();
    void forgetChoices();
    std::optional<APatternLayoutRef> chooseIndexed(int32_t index, int32_t difficulty, XKRandom& random,
        bool destroyRules);

    mutable std::mutex m_mutex; // guards everything below
    std::string m_nameId;
    std::vector<std::unique_ptr<APatternGroup>> m_groups; // byte order of the folder names
    std::map<std::string, const APatternGroup*> m_patternGroupMap;
    std::map<std::string, APatternLayoutRef> m_usedPatterns;
    std::map<std::string, int32_t> m_actionObjectMap;
    std::vector<const APatternGroup*> m_groupBag;
};
