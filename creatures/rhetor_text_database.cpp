// The storyteller text database (see rhetor_text_database.h).
#include "creatures/rhetor_text_database.h"

#include "core/inflate_reader.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/segmented_list.h"
#include "gameflow/language_texts.h"
#include "streaming/save_slot.h"
#include "streaming/save_slot_manager.h"

#include <algorithm>

namespace {

// Ties the name of a section in the text file to the storyteller type whose texts that section
// holds.
struct SectionRow {
    const char* name;
    int32_t type;
};

// load copies these rows into m_sectionTypes and rhetorSectionName searches them in order, so a
// section whose name is not listed here is skipped.
constexpr SectionRow kSections[] = {
    {"Wolf", kRhetorTypeWolf},
    {"Deer", kRhetorTypeDeer},
    {"Cat", kRhetorTypeCat},
    {"Rabbit", kRhetorTypeRabbit},
    {"Wolf_Storyteller", kRhetorTypeLargeWolf},
    {"Deer_Storyteller", kRhetorTypeLargeDeer},
    {"Cat_Storyteller", kRhetorTypeLargeCat},
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Strips only spaces and tabs from both ends, so "  sat down\t" gives "sat down" and an all-blank
// piece gives an empty string.
std::string trimBlanks(const std::string& piece)
{
    size_t first = 0;
    size_t last = piece.size();
    while (first < last && isBlank(piece[first]))
        ++first;
    while (last > first && isBlank(piece[last - 1]))
        --last;
    return piece.substr(first, last - first);
}

// The decompressed text of the file, as far as it could be read; empty when the
// file cannot be opened or its stream cannot start. The file is read whole through
// the bounded read, which refuses a named pipe or device in its place at once
// rather than waiting on it.
std::string readTextFile(const std::string& path)
{
    std::string bytes;
    // On success the whole compressed file is in bytes, which the ratio check further down
    // measures.
    const XKBoundedRead file = readBoundedFile(path, kRhetorMaxFileBytes, bytes);
    if (file == XKBoundedRead::kMissing)
        return {}; // a language without storyteller texts: no message
    if (file == XKBoundedRead::kTooLarge) {
        logRefusedFile(path, kRhetorMaxFileBytes);
        return {};
    }
    if (file != XKBoundedRead::kRead)
        return {}; // the read has logged why
    InflateReader reader(bytes, path);
    if (reader.hasFailed())
        return {}; // the reader has logged why its stream did not start
    // Read as far as the data go: the reader withholds a whole 32 KB step in which
    // the stream breaks, and a short file's length and text lie in one step.
    unsigned char lengthBytes[4] = {};
    // The decompressed text begins with a four-byte length; a stream shorter than that yields no
    // texts at all.
    if (reader.decompressUpTo(lengthBytes, sizeof(lengthBytes)) < sizeof(lengthBytes)) {
        logError("Storyteller text file %s ends before its text.\n", path.c_str());
        return {};
    }
    // The length is little-endian: the bytes 0x10, 0x02, 0x00, 0x00 give 0x0210, which is 528
    // bytes of text.
    const uint32_t length = static_cast<uint32_t>(lengthBytes[0]) | static_cast<uint32_t>(lengthBytes[1]) << 8
        | static_cast<uint32_t>(lengthBytes[2]) << 16 | static_cast<uint32_t>(lengthBytes[3]) << 24;
    // The declared length may be at most the compressed size times the ratio limit, and at most
    // the stream-string cap. The product is taken in 64 bits so that a large file cannot wrap it.
    const uint64_t room = static_cast<uint64_t>(bytes.size()) * kRhetorMaxInflateRatio;
    if (length > room || length > kMaxStreamStringBytes) {
        logError("Storyteller text file %s declares %u bytes of text, more than the file can hold.\n", path.c_str(),
            length);
        return {};
    }
    std::string text(length, '\0');
    const size_t read = reader.decompressUpTo(text.data(), text.size());
    if (read < text.size()) {
        // A damaged or cut file gives the texts before the damage; the line the
        // damage runs through is dropped rather than told cut short.
        logError("Storyteller text file %s ends before its %u bytes of text.\n", path.c_str(), length);
        // For example, if 10 bytes of "ab\ncd\nefgh…" were read, rfind from index 9 finds the
        // newline at 5 and the text keeps "ab\ncd\n". With nothing read, or no newline among the
        // bytes read, the text becomes empty. The read == 0 guard keeps read - 1 from wrapping.
        const size_t lastLineEnd = text.rfind('\n', read == 0 ? 0 : read - 1);
        text.resize(read == 0 || lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1);
    }
    return text;
}

} // namespace

// Returns the first row's name for the type, or null for a type that has no row.
const char* rhetorSectionName(int32_t type)
{
    for (const SectionRow& row : kSections) {
        if (row.type == type)
            return row.name;
    }
    return nullptr;
}

// An entry is an id, one space, then lines separated by '/'. For example, "w3 The wolf/ sat down
// /" gives the id "w3" and the lines "The wolf" and "sat down". Empty pieces between adjacent
// slashes are skipped. The entry is refused, leaving text untouched, when there is no space, when
// it starts with one, or when no line remains.
bool parseRhetorEntry(const std::string& entry, int32_t type, ARhetorText& text)
{
    const size_t space = entry.find(' ');
    if (space == std::string::npos || space == 0)
        return false;
    std::vector<std::string> lines;
    size_t start = space + 1;
    // Using <= lets the piece after the last slash be taken; once start passes the end, the loop
    // stops.
    while (start <= entry.size()) {
        size_t slash = entry.find('/', start);
        if (slash == std::string::npos)
            slash = entry.size();
        if (slash > start)
            lines.push_back(trimBlanks(entry.substr(start, slash - start)));
        start = slash + 1;
    }
    if (lines.empty())
        return false;
    text.id = entry.substr(0, space);
    text.lines = std::move(lines);
    text.type = type;
    return true;
}

std::string rhetorTextsPath(const std::string& dataRoot, const std::string& language)
{
    return dataRoot + kRhetorTextsPrefix + language + kRhetorTextsExtension;
}

// [SECTION] Construction

ARhetorTextDatabase::ARhetorTextDatabase()
    : ARhetorTextDatabase(ALanguageTexts::instance() != nullptr ? ALanguageTexts::instance()->getLanguage()
                                                                 : std::string(kDefaultLanguage),
          getDataRoot())
{
}

// A given slot source replaces the save slot manager in currentSlot. The texts are loaded before
// the generator is seeded, so loading draws nothing from it.
ARhetorTextDatabase::ARhetorTextDatabase(const std::string& language, const std::string& dataRoot, SlotSource slots)
    : m_language(language)
    , m_slots(std::move(slots))
{
    load(rhetorTextsPath(dataRoot, language));
    m_random.seed(makeRandomSeed());
}

// Groups are built in the parser's section order, and a known section replaces any earlier group
// of its type. Entries that fail to parse are dropped. Free lists stay empty here until
// refreshSolvedTexts or returnText fills them; until then getRandomText repeats from all texts.
void ARhetorTextDatabase::load(const std::string& path)
{
    const std::string text = readTextFile(path);
    XKSegmentedList sections;
    sections.parseText(text);
    for (const SectionRow& row : kSections)
        m_sectionTypes[row.name] = row.type;
    for (const auto& [name, entries] : sections.segments()) {
        const auto known = m_sectionTypes.find(name);
        if (known == m_sectionTypes.end())
            continue;
        ARhetorTextGroup group;
        group.type = known->second;
        for (const std::string& entry : entries) {
            auto parsed = std::make_unique<ARhetorText>();
            if (parseRhetorEntry(entry, group.type, *parsed))
                group.texts.push_back(std::move(parsed));
        }
        m_groups[group.type] = std::move(group);
    }
}

// The injected source wins over the manager's current slot; the result is null when neither gives
// a slot.
ASaveSlot* ARhetorTextDatabase::currentSlot() const
{
    if (m_slots)
        return m_slots();
    const ASaveSlotManager* manager = ASaveSlotManager::instance();
    return manager != nullptr ? manager->currentSlot() : nullptr;
}

ARhetorTextGroup* ARhetorTextDatabase::findGroup(int32_t type)
{
    const auto found = m_groups.find(type);
    return found != m_groups.end() ? &found->second : nullptr;
}

const ARhetorTextGroup* ARhetorTextDatabase::findGroup(int32_t type) const
{
    const auto found = m_groups.find(type);
    return found != m_groups.end() ? &found->second : nullptr;
}

// Gives an index below size by taking the remainder. size must be nonzero, and every caller checks
// that its list is not empty first.
size_t ARhetorTextDatabase::draw(size_t size)
{
    return static_cast<size_t>(m_random.nextUInt32() % static_cast<uint32_t>(size));
}

// Taken under the lock, so a reseed cannot interleave with a draw in getRandomText.
void ARhetorTextDatabase::seedRandom(uint32_t seed)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_random.seed(seed);
}

// [SECTION] Handing texts out and back

const ARhetorText* ARhetorTextDatabase::getRandomText(int32_t type)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    ARhetorTextGroup* group = findGroup(type);
    if (group == nullptr)
        return nullptr;
    std::vector<const ARhetorText*>& free = group->freeList;
    // Only ever given a text drawn from free, so the find always hits.
    const auto takeFromFree = [&free](const ARhetorText* text) {
        free.erase(std::find(free.begin(), free.end(), text));
        return text;
    };

    const ASaveSlot* slot = currentSlot();
    // This first-texts rule applies only while fewer texts of the kind have been marked solved
    // than the threshold, a slot exists, and the group holds at least kRhetorFirstTexts texts. The
    // candidates are those among the first kRhetorFirstTexts that are unsolved and still free.
    if (group->solvedCount < kRhetorFirstTextsSolved && slot != nullptr &&
        group->texts.size() >= static_cast<size_t>(kRhetorFirstTexts)) {
        // Each new game meets the first few stories of a kind first.
        std::vector<const ARhetorText*> candidates;
        for (int32_t i = 0; i < kRhetorFirstTexts; ++i) {
            const ARhetorText* text = group->texts[static_cast<size_t>(i)].get();
            if (!slot->isTextSolved(text->id) && std::find(free.begin(), free.end(), text) != free.end())
                candidates.push_back(text);
        }
        if (!candidates.empty())
            return takeFromFree(candidates[draw(candidates.size())]);
    }
    // The fallback text is removed from no list, so the same text may be held by more than one
    // storyteller.
    if (free.empty()) {
        // Every text is told or held: a story is heard again rather than none.
        if (group->texts.empty())
            return nullptr;
        return group->texts[draw(group->texts.size())].get();
    }
    return takeFromFree(free[draw(free.size())]);
}

// Returns the first text with the id even when it is solved or already held, taking it off the
// free list if it is there. Null means the type or the id is unknown.
const ARhetorText* ARhetorTextDatabase::takeTextById(int32_t type, const std::string& id)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    ARhetorTextGroup* group = findGroup(type);
    if (group == nullptr)
        return nullptr;
    for (const std::unique_ptr<ARhetorText>& text : group->texts) {
        if (text->id != id)
            continue;
        const auto held = std::find(group->freeList.begin(), group->freeList.end(), text.get());
        if (held != group->freeList.end())
            group->freeList.erase(held);
        return text.get();
    }
    return nullptr;
}

// A null text is ignored before the lock is taken. A solved text is not put back, and a text of an
// unknown type is dropped. The find keeps a text from being listed twice.
void ARhetorTextDatabase::returnText(const ARhetorText* text)
{
    if (text == nullptr)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    const ASaveSlot* slot = currentSlot();
    if (slot != nullptr && slot->isTextSolved(text->id))
        return;
    ARhetorTextGroup* group = findGroup(text->type);
    if (group == nullptr)
        return;
    if (std::find(group->freeList.begin(), group->freeList.end(), text) == group->freeList.end())
        group->freeList.push_back(text);
}

// Marks the id in the slot when there is one. Each call adds one to the kind's count, which
// getRandomText compares with the first-texts threshold, even when there is no slot. The free list
// is not touched.
void ARhetorTextDatabase::setTextSolved(const ARhetorText* text)
{
    if (text == nullptr)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (ASaveSlot* slot = currentSlot())
        slot->markTextSolved(text->id);
    if (ARhetorTextGroup* group = findGroup(text->type))
        ++group->solvedCount;
}

// Without a slot, no text counts as solved.
bool ARhetorTextDatabase::isTextSolved(const std::string& id) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const ASaveSlot* slot = currentSlot();
    return slot != nullptr && slot->isTextSolved(id);
}

// Rebuilds every group from the slot: solved texts are counted and all others are listed as free,
// including texts a storyteller holds at that moment. With no slot, every group ends up with an
// empty free list and a count of zero.
void ARhetorTextDatabase::refreshSolvedTexts()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const ASaveSlot* slot = currentSlot();
    for (auto& [type, group] : m_groups) {
        group.freeList.clear();
        group.solvedCount = 0;
        if (slot == nullptr)
            continue;
        for (const std::unique_ptr<ARhetorText>& text : group.texts) {
            if (slot->isTextSolved(text->id))
                ++group.solvedCount;
            else
                group.freeList.push_back(text.get());
        }
    }
}

// [SECTION] Inspection

bool ARhetorTextDatabase::hasGroup(int32_t type) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return findGroup(type) != nullptr;
}

size_t ARhetorTextDatabase::getTextCount(int32_t type) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const ARhetorTextGroup* group = findGroup(type);
    return group != nullptr ? group->texts.size() : 0;
}

// Returns a copy taken under the lock, so the caller can read it while other threads keep handing
// texts out.
std::vector<const ARhetorText*> ARhetorTextDatabase::getFreeList(int32_t type) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const ARhetorTextGroup* group = findGroup(type);
    return group != nullptr ? group->freeList : std::vector<const ARhetorText*>{};
}

uint32_t ARhetorTextDatabase::getSolvedCount(int32_t type) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const ARhetorTextGroup* group = findGroup(type);
    return group != nullptr ? group->solvedCount : 0;
}

// Lists the pointers in file order; the texts stay owned by their group.
std::vector<const ARhetorText*> ARhetorTextDatabase::getTexts(int32_t type) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<const ARhetorText*> texts;
    if (const ARhetorTextGroup* group = findGroup(type)) {
        for (const std::unique_ptr<ARhetorText>& text : group->texts)
            texts.push_back(text.get());
    }
    return texts;
}
