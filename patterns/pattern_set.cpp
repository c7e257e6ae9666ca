// Pattern groups and sets: loading, the choice rules and the bag (see pattern_set.h).
// The cache file of a set is in pattern_cache.cpp.
#include "patterns/pattern_set.h"

#include "core/file_system.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/random.h"

#include <algorithm>
#include <array>

namespace {

// Upper location counts for the choice ranges: 512 for simple and large, 1024 for stone and
// destroy.
constexpr size_t kLargestLayout = 512;     // locations: the upper end of the simple and large ranges
constexpr size_t kLargestGroundLayout = 1024;

// Inclusive bounds, as pickLayout tests them.
struct CountRange {
    size_t min;
    size_t max;
};

// How a choice turns its reference: the flags, the blocker class and the draws of
// angle and scale (angle first).
enum class AngleRule { kNone, kQuarterTurns, kEighthTurns, kAnyAngle };

struct PlacementRow {
    bool regularPool, keepRandomState, snapToPath, decorated;
    int32_t blockerMode;
    AngleRule angle;
    float scaleMin; // scale drawn in [scaleMin, scaleMax) when they differ
    float scaleMax;
};

// Simple choices by difficulty 1..7, then the row of difficulty 0 or less.
constexpr std::array<PlacementRow, 8> kSimpleRows{{
    {false, false, false, false, 0, AngleRule::kNone, 1.0f, 1.0f}, // 0 or less
    {true, true, true, true, 3, AngleRule::kNone, 1.0f, 1.0f},
    {true, true, false, true, 3, AngleRule::kNone, 1.0f, 1.0f},
    {true, true, false, false, 3, AngleRule::kNone, 1.0f, 1.0f},
    {true, true, false, false, 2, AngleRule::kNone, 1.0f, 1.0f},
    {true, false, false, false, 2, AngleRule::kNone, 1.0f, 1.0f},
    {false, false, false, false, 2, AngleRule::kQuarterTurns, 1.0f, 1.5f},
    {false, false, false, false, 1, AngleRule::kAnyAngle, 1.5f, 2.0f},
}};

// Large (and stone and destroy) choices by difficulty 1..7; row 0 serves 0 or less
// and, with no first range, above 7.
constexpr std::array<PlacementRow, 8> kLargeRows{{
    {true, true, false, false, 0, AngleRule::kNone, 1.0f, 1.0f},
    {true, true, false, false, 3, AngleRule::kNone, 1.0f, 1.0f},
    {true, true, false, false, 2, AngleRule::kQuarterTurns, 1.0f, 1.2f},
    {true, true, false, false, 1, AngleRule::kEighthTurns, 1.2f, 1.4f},
    {true, false, false, false, 0, AngleRule::kEighthTurns, 1.4f, 1.6f},
    {true, false, false, false, 0, AngleRule::kAnyAngle, 2.3f, 2.5f},
    {true, false, false, false, 0, AngleRule::kAnyAngle, 2.3f, 2.5f},
    {false, true, false, false, 0, AngleRule::kQuarterTurns, 1.0f, 1.0f},
}};

// The first location-count range of a large choice by difficulty 1..7.
constexpr std::array<CountRange, 8> kLargeFirstRanges{{
    {7, kLargestLayout}, {7, kLargestLayout}, {7, kLargestLayout}, {7, kLargestLayout},
    {6, 9}, {5, 7}, {4, 6}, {3, 5},
}};

// Difficulty indexes the row directly; anything outside 1..7 (0, negatives, 8 and up) takes row 0.
const PlacementRow& rowFor(const std::array<PlacementRow, 8>& rows, int32_t difficulty)
{
    return difficulty >= 1 && difficulty <= 7 ? rows[static_cast<size_t>(difficulty)] : rows[0];
}

// The draw order is fixed, angle and then scale, and kNone or equal scale bounds draw nothing and
// leave the ref's angle or scale untouched; changing a row therefore changes which generator words
// the following choices see.
void applyRow(APatternLayoutRef& ref, const PlacementRow& row, XKRandom& random)
{
    ref.regularPool = row.regularPool;
    ref.keepRandomState = row.keepRandomState;
    ref.snapToPath = row.snapToPath;
    ref.decorated = row.decorated;
    ref.blockerMode = row.blockerMode;
    switch (row.angle) {
    case AngleRule::kNone: break;
    case AngleRule::kQuarterTurns: // one of four
        ref.angle = static_cast<float>(random.intUpTo(3)) * kPatternQuarterTurn;
        break;
    case AngleRule::kEighthTurns:
        // A draw of 2 gives 2·π/4, a quarter turn.
        ref.angle = static_cast<float>(random.intUpTo(7)) * kPatternEighthTurn;
        break;
    case AngleRule::kAnyAngle:
        ref.angle = random.angle();
        break;
    }
    if (row.scaleMin != row.scaleMax)
        ref.scale = random.floatRange(row.scaleMin, row.scaleMax);
}

bool containsDot(const std::string& name)
{
    return name.find('.') != std::string::npos;
}

} // namespace

// [SECTION] Groups

bool APatternGroup::load(const std::string& folderPath)
{
    // Names are sorted so that the layouts, and therefore what a given draw picks, are in the same
    // order on every file system.
    std::vector<std::string> names;
    if (!listDirectory(folderPath, names)) {
        logError("Failed to load pattern group folder. Not good.\n");
        return false;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& entry : names) {
        // A substring test, so a name such as "x.ptr.old" is taken too.
        if (entry.find(".ptr") == std::string::npos)
            continue;
        auto layout = std::make_unique<APatternLayout>();
        layout->m_groupName = m_name;
        // findLayout matches on this entry name, without the folder.
        layout->m_fileName = entry;
        layout->loadFile(folderPath + "/" + entry);
        m_layouts.push_back(std::move(layout));
    }
    return true;
}

void APatternGroup::addLayout(std::unique_ptr<APatternLayout> layout)
{
    if (layout != nullptr)
        m_layouts.push_back(std::move(layout));
}

// Two passes over the same list: the first counts the layouts in range, one draw modulo that count
// picks a position, and the second walks to that match. E.g. counts 3, 8 and 12 with [7, 512] give
// two matches; a word of 5 gives 5 % 2 = 1, the layout with 12. An empty range returns before
// drawing.
const APatternLayout* APatternGroup::pickLayout(size_t min, size_t max, XKRandom& random) const
{
    size_t count = 0;
    for (const auto& layout : m_layouts)
        count += layout->getLocationCount() >= min && layout->getLocationCount() <= max ? 1 : 0;
    if (count == 0)
        return nullptr;
    size_t chosen = random.nextUInt32() % static_cast<uint32_t>(count);
    for (const auto& layout : m_layouts) {
        if (layout->getLocationCount() < min || layout->getLocationCount() > max)
            continue;
        if (chosen == 0)
            return layout.get();
        --chosen;
    }
    return nullptr;
}

const APatternLayout* APatternGroup::findLayout(std::string_view fileName) const
{
    for (const auto& layout : m_layouts) {
        if (layout->m_fileName == fileName)
            return layout.get();
    }
    return nullptr;
}

// [SECTION] Loading

void APatternSet::loadFolder(const std::string& name, const std::string& root)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nameId = name;
    // The bag and the remembered choices hold raw pointers into the old groups, so they are
    // cleared right after; the random values hold no pointers and are kept.
    m_groups.clear();
    // Plain concatenation, so root must end with a slash, as kPatternFolder does.
    const std::string folder = root + name;
    std::vector<std::string> names;
    if (!listDirectory(makeDataPath(folder), names)) {
        logError("Failed to load pattern folder. Not good. %s\n", folder.c_str());
    } else {
        std::sort(names.begin(), names.end());
        for (const std::string& entry : names) {
            if (containsDot(entry))
                continue; // files, and folders whose names hold a dot
            auto group = std::make_unique<APatternGroup>(entry);
            group->load(makeDataPath(folder + "/" + entry));
            m_groups.push_back(std::move(group));
        }
    }
    forgetChoices();
    refillBag();
}

void APatternSet::addGroup(std::unique_ptr<APatternGroup> group)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (group == nullptr)
        return;
    m_groups.push_back(std::move(group));
    // Every group goes back into the bag, including ones already drawn.
    refillBag();
}

// [SECTION] Choices

const APatternGroup* APatternSet::drawFromBag(XKRandom& random, const char* configurationError)
{
    // Draws without replacement: with three groups each one comes out once before the refill. The
    // erase keeps the rest in order, so the same seed draws the same sequence.
    if (m_groups.empty()) {
        // Nothing to draw from: a set without groups is a broken data set.
        logError("%s Pattern set '%s' has no groups.\n", configurationError, m_nameId.c_str());
        return nullptr;
    }
    if (m_groupBag.empty())
        refillBag();
    const size_t at = random.nextUInt32() % static_cast<uint32_t>(m_groupBag.size());
    const APatternGroup* group = m_groupBag[at];
    m_groupBag.erase(m_groupBag.begin() + static_cast<std::ptrdiff_t>(at));
    return group;
}

std::optional<APatternLayoutRef> APatternSet::getSimpleLayout(const std::string& name, int32_t difficulty,
    XKRandom& random)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // E.g. "ring" at difficulty 3 is remembered under "ring3".
    const std::string key = name + std::to_string(difficulty);
    // A remembered choice comes back unchanged and draws nothing, so a scene built again gets the
    // same layout, angle and scale.
    if (const auto used = m_usedPatterns.find(key); used != m_usedPatterns.end())
        return used->second;

    const APatternGroup* group = nullptr;
    // The group is remembered per name across difficulties: a pattern keeps its group when the
    // difficulty changes and only draws a new layout.
    if (const auto taken = m_patternGroupMap.find(name); taken != m_patternGroupMap.end())
        group = taken->second;
    if (group == nullptr) {
        group = drawFromBag(random, "Configuration error in patterns.");
        if (group == nullptr)
            return std::nullopt;
        m_patternGroupMap[name] = group;
    }

    const APatternLayout* layout = nullptr;
    // Difficulty 3 or less (0 and negatives included) needs 7 or more locations. For 4 to 7 the
    // ranges are tried in order: 5 to 6, then 5 up, then 3 up; a range without matches draws
    // nothing. Above 7 nothing is picked and the choice is an error.
    if (difficulty <= 3) {
        layout = group->pickLayout(7, kLargestLayout, random);
    } else if (difficulty <= 7) {
        constexpr CountRange kRanges[] = {{5, 6}, {5, kLargestLayout}, {3, kLargestLayout}};
        for (const CountRange range : kRanges) {
            layout = group->pickLayout(range.min, range.max, random);
            if (layout != nullptr)
                break;
        }
    }
    if (layout == nullptr) {
        logError("Configuration error in patterns.\n");
        return std::nullopt;
    }

    APatternLayoutRef ref;
    ref.layout = layout;
    // One random value per name, shared by all its difficulties, drawn only the first time.
    if (const auto value = m_actionObjectMap.find(name); value != m_actionObjectMap.end()) {
        ref.randomValue = value->second;
    } else {
        ref.randomValue = static_cast<int32_t>(random.intUpTo(100));
        m_actionObjectMap[name] = ref.randomValue;
    }
    applyRow(ref, rowFor(kSimpleRows, difficulty), random);
    // Only a successful choice is remembered; a failed one draws again on the next call.
    m_usedPatterns[key] = ref;
    return ref;
}

// The caller holds the lock. An index inside 1..count takes that group directly, without touching
// the bag or remembering it.
std::optional<APatternLayoutRef> APatternSet::chooseIndexed(int32_t index, int32_t difficulty, XKRandom& random,
    bool destroyRules)
{
    const char* error = destroyRules ? "Destroy Pattern: Configuration error in patterns."
                                     : "Large Pattern: Configuration error in patterns.";
    const APatternGroup* group = nullptr;
    const size_t count = m_groups.size();
    if (index >= 1 && static_cast<size_t>(index) <= count) {
        group = m_groups[static_cast<size_t>(index) - 1].get();
    } else if (index >= 0) {
        group = drawFromBag(random, error);
        if (group == nullptr)
            return std::nullopt;
        // Keyed by the group's own name, not by a pattern name.
        m_patternGroupMap[group->getName()] = group;
    } else if (destroyRules) {
        logError("%s\n", error);
        return std::nullopt;
    }

    const APatternLayout* layout = nullptr;
    // A negative index in the large form reaches here without a group: no layout is picked, but
    // the random value and the row's draws still happen.
    if (group != nullptr) {
        if (destroyRules) {
            // No difficulty ranges here: any layout of 1 to 1024 locations.
            layout = group->pickLayout(1, kLargestGroundLayout, random);
        } else {
            if (difficulty <= 7) {
                // E.g. difficulty 5 first tries 5 to 7 locations, then falls back to any layout of
                // 1 to 512; above 7 it goes straight to the fallback.
                const CountRange first = kLargeFirstRanges[difficulty >= 1 ? static_cast<size_t>(difficulty) : 0];
                layout = group->pickLayout(first.min, first.max, random);
            }
            if (layout == nullptr)
                layout = group->pickLayout(1, kLargestLayout, random);
        }
        if (layout == nullptr) {
            logError("%s\n", error);
            return std::nullopt;
        }
    }

    APatternLayoutRef ref;
    ref.layout = layout;
    // Between 0 and 100 inclusive, drawn anew for every choice and never remembered, unlike the
    // simple form.
    ref.randomValue = static_cast<int32_t>(random.nextUInt32() % 101u);
    applyRow(ref, rowFor(kLargeRows, difficulty), random);
    return ref;
}

std::optional<APatternLayoutRef> APatternSet::getLargeLayout(int32_t index, int32_t difficulty, XKRandom& random)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return chooseIndexed(index, difficulty, random, false);
}

std::optional<APatternLayoutRef> APatternSet::getDestroyLayout(int32_t index, int32_t difficulty, XKRandom& random)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return chooseIndexed(index, difficulty, random, true);
}

// [SECTION] Usage

void APatternSet::refillBag()
{
    // The bag takes the order of m_groups, which the draw positions depend on.
    m_groupBag.clear();
    for (const auto& group : m_groups)
        m_groupBag.push_back(group.get());
}

void APatternSet::forgetChoices()
{
    m_patternGroupMap.clear();
    m_usedPatterns.clear();
}

void APatternSet::resetUsage()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    refillBag();
    forgetChoices();
    // The random values go too, which loadFolder keeps.
    m_actionObjectMap.clear();
}

// Linear, first match by name; the caller holds the lock.
const APatternGroup* APatternSet::findGroupLocked(std::string_view name) const
{
    for (const auto& group : m_groups) {
        if (group->getName() == name)
            return group.get();
    }
    return nullptr;
}

const APatternGroup* APatternSet::findGroup(std::string_view name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return findGroupLocked(name);
}

APatternSetUsage APatternSet::getUsage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    APatternSetUsage usage;
    usage.usedPatterns = m_usedPatterns;
    for (const auto& [key, group] : m_patternGroupMap)
        usage.patternGroupMap[key] = group != nullptr ? group->getName() : std::string();
    usage.actionObjectMap = m_actionObjectMap;
    for (const APatternGroup* group : m_groupBag)
        usage.groupBag.push_back(group->getName());
    return usage;
}
