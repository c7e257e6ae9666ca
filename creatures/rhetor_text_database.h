// The storyteller texts: the localised lines that storytellers speak, grouped by
// storyteller type and read once from the language's storyteller file
// ("data/language/rhetor_texts_<language>.ldt", one zlib stream holding one
// length-prefixed text of segmented-list blocks). A text is meant to be heard once
// per game: the current save slot records the ids of the texts told, and each group
// keeps a free list of the texts neither told nor held by a storyteller.
//
// Storytellers pick and take texts on the loader thread while scenes are built and
// give them back when they are destroyed there; the main thread sets texts told and
// refreshes the groups from the slot. One mutex guards the free lists, the counts
// and the generator; the slot's solved-text record has the slot's own lock, taken
// after this one.
#pragma once

#include "core/random.h"
#include "core/service.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ASaveSlot;

// The storyteller types: the section numbers of the file.
constexpr int32_t kRhetorTypeWolf = 1;   // the small storytellers
constexpr int32_t kRhetorTypeDeer = 2;
constexpr int32_t kRhetorTypeCat = 3;
constexpr int32_t kRhetorTypeRabbit = 4;
constexpr int32_t kRhetorTypeLargeWolf = 32; // the large storytellers
constexpr int32_t kRhetorTypeLargeDeer = 33;
constexpr int32_t kRhetorTypeLargeCat = 34;

constexpr const char* kRhetorTextsPrefix = "/data/language/rhetor_texts_"; // after the data root
constexpr const char* kRhetorTextsExtension = ".ldt";
constexpr int32_t kRhetorFirstTexts = 6;       // texts a new game draws its first stories from
constexpr uint32_t kRhetorFirstTextsSolved = 3; // told texts of a type after which picks are uniform
// Deflate cannot expand a byte of input into more than about a thousand bytes of
// output, so a declared text longer than this many times the file's size is damage.
constexpr uint64_t kRhetorMaxInflateRatio = 1032;
constexpr uint64_t kRhetorMaxFileBytes = 4u << 20; // bytes of a storyteller text file (the game's hold 3 KB)

// One text: its id, its lines (shown one after another) and its storyteller type.
struct ARhetorText {
    std::string id;
    std::vector<std::string> lines;
    int32_t type = 0;
};

// The texts of one storyteller type, in file order, and what is left of them.
struct ARhetorTextGroup {
    int32_t type = 0;
    std::vector<std::unique_ptr<ARhetorText>> texts;
    std::vector<const ARhetorText*> freeList; // neither told nor held, in the order added
    uint32_t solvedCount = 0;                 // told at the last refresh, plus set told since
};

// The section name of a storyteller type, or null for a type without one.
const char* rhetorSectionName(int32_t type);
// The text of one entry line: "<id> <line>/<line>/...". False for an entry
// without a space, with an empty id or without a line.
bool parseRhetorEntry(const std::string& entry, int32_t type, ARhetorText& text);
// The path of a language's file under the data root.
std::string rhetorTextsPath(const std::string& dataRoot, const std::string& language);

class ARhetorTextDatabase : public XKService<ARhetorTextDatabase> {
public:
    // The save slot whose record of told texts the database follows; null while
    // none is current.
    using SlotSource = std::function<ASaveSlot*()>;

    // The game's database: the language settled by the localised text table ("en"
    // without one), the game's data root and the save-slot manager's current slot.
    ARhetorTextDatabase();
    // A database of the language's file under dataRoot; without a slot source it
    // follows the save-slot manager's current slot. A missing file leaves the
    // database empty without a message; a file that is no regular file (a named
    // pipe) is refused at once, and a damaged or cut one gives the whole texts
    // before the damage, each with one error line naming the file.
    ARhetorTextDatabase(const std::string& language, const std::string& dataRoot, SlotSource slots = {});
    ARhetorTextDatabase(const ARhetorTextDatabase&) = delete;
    ARhetorTextDatabase& operator=(const ARhetorTextDatabase&) = delete;

    const std::string& getLanguage() const { return m_language; }

    // A text for a storyteller of the type, or null when the type has no texts.
    // While fewer than three of the type are told in the current slot, the first
    // six free texts of the file come first; once every text is told or held,
    // texts repeat.
    const ARhetorText* getRandomText(int32_t type);
    // The first text of the type with the id, taken off the free list; null when
    // there is none.
    const ARhetorText* takeTextById(int32_t type, const std::string& id);
    // A text a storyteller did not tell goes back to its free list (once), unless
    // the current slot records it as told. Without a slot it goes back.
    void returnText(const ARhetorText* text);
    // Records the text as told in the current slot and counts it in its group
    // (also when the slot had it already). Without a slot only the count rises.
    void setTextSolved(const ARhetorText* text);
    // Whether the current slot records the id as told; false without a slot.
    bool isTextSolved(const std::string& id) const;
    // Rebuilds every group's free list and told count from the current slot; with
    // no slot the free lists stay empty.
    void refreshSolvedTexts();

    // Inspection. Each copies under the lock.
    bool hasGroup(int32_t type) const;
    size_t getTextCount(int32_t type) const;
    std::vector<const ARhetorText*> getFreeList(int32_t type) const;
    uint32_t getSolvedCount(int32_t type) const;
    // The texts of the type in file order (fixed once the file is read).
    std::vector<const ARhetorText*> getTexts(int32_t type) const;

    // Restarts the database's own generator; for tests that need repeatable picks.
    void seedRandom(uint32_t seed);

private:
    void load(const std::string& path);
    ASaveSlot* currentSlot() const;
    ARhetorTextGroup* findGroup(int32_t type);
    const ARhetorTextGroup* findGroup(int32_t type) const;
    // A random index into a list of the size; the size is not 0.
    size_t draw(size_t size);

    std::string m_language;
    SlotSource m_slots;
    mutable std::mutex m_mutex;
    XKRandom m_random{0};
    std::map<std::string, int32_t> m_sectionTypes;    // section name -> storyteller type
    std::map<int32_t, ARhetorTextGroup> m_groups;     // by type, ascending
};
