// Object pools, their lines and settings, and the placed-object list (see
// object_pool.h). Random lists draw from the generator handed in (the segment's);
// scattering draws from the calling thread's global generator.
#include "segment/object_pool.h"

#include "core/geometry_2d.h"
#include "core/key_value_map.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/random.h"
#include "core/segmented_list.h"
#include "objects/game_object.h"
#include "objects/object_desc_manager.h"
#include "segment/placement_cell.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

constexpr int32_t kMaxPickCount = 1 << 16; // a random list never keeps more children than this

// Empty pieces are skipped: "a,,b," gives "a" and "b"; an empty text adds nothing.
void splitNames(const std::string& text, std::vector<std::string>& out)
{
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        if (end > start)
            out.push_back(text.substr(start, end - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

// Example: "[2;a;:b,c;[1;d;e]]" has the body "2;a;:b,c;[1;d;e]" and splits into "2", "a", ":b,c"
// and "[1;d;e]"; the pick count is 2 and the three children are parsed one level deeper. An empty
// line gives a plain item with no names.
AObjectPoolItem parseItem(const std::string& line, const std::string& source, int32_t depth)
{
    AObjectPoolItem item;
    if (line.empty())
        return item;
    if (line[0] == ':') {
        splitNames(line.substr(1), item.m_names);
        return item;
    }
    // Any other line is one name as it stands, commas included.
    if (line[0] != '[') {
        item.m_names.push_back(line);
        return item;
    }
    item.m_isRandomList = true;
    // Checked before splitting, so recursion stops at this depth; the item stays a random list
    // with no children and resolves to no names.
    if (depth >= kPoolListMaxDepth) {
        logError("Object pool list nested too deeply, read as empty: %s\n", source.c_str());
        return item;
    }
    // Without a closing bracket everything after the opening one is the body; anything after the
    // last ']' is dropped.
    const size_t close = line.rfind(']');
    const std::string body = close == std::string::npos || close == 0 ? line.substr(1) : line.substr(1, close - 1);
    std::vector<std::string> pieces;
    int32_t nesting = 0;
    size_t start = 0;
    // The loop runs one step past the end with a virtual ';' so the last piece is flushed.
    // Semicolons inside nested brackets do not split, and a ']' outside any nesting is ignored.
    for (size_t i = 0; i <= body.size(); ++i) {
        const char c = i < body.size() ? body[i] : ';';
        if (c == '[')
            ++nesting;
        else if (c == ']' && nesting > 0)
            --nesting;
        else if (c == ';' && nesting == 0) {
            // Empty pieces such as the gap in ";;" are dropped.
            if (i > start)
                pieces.push_back(body.substr(start, i - start));
            start = i + 1;
        }
    }
    // "[]" gives no pieces: a random list with pick count 0 and no children.
    if (pieces.empty())
        return item;
    int32_t pickCount = 0;
    // A pick count that does not read or is negative becomes 0, so the list keeps nothing once
    // resolved.
    if (!parseIntValue(pieces[0], pickCount) || pickCount < 0) {
        logError("Object pool pick count is not a count: %s, %s\n", source.c_str(), pieces[0].c_str());
        pickCount = 0;
    }
    item.m_pickCount = std::min(pickCount, kMaxPickCount);
    item.m_children.reserve(pieces.size() - 1);
    for (size_t i = 1; i < pieces.size(); ++i)
        item.m_children.push_back(parseItem(pieces[i], source, depth + 1));
    return item;
}

// Never returns null: a missing segment gives an unnamed empty one, so callers need no null checks
// after loading.
std::unique_ptr<AObjectPoolSegment> makeSegment(const XKSegmentedList& list, const char* name,
    const std::string& source)
{
    const XKSegmentedList::Entries* lines = list.findSegment(name);
    if (lines == nullptr) {
        logError("Object pool config error, need a '%s' segment. %s\n", name, source.c_str());
        return std::make_unique<AObjectPoolSegment>();
    }
    return std::make_unique<AObjectPoolSegment>(name, *lines, source);
}

std::unique_ptr<AObjectPoolSegment> copySegment(const AObjectPoolSegment* segment)
{
    // The items are copied by value, children included, so resolving the copy's random lists
    // leaves the source pool unchanged. A null source gives an empty segment.
    auto copy = std::make_unique<AObjectPoolSegment>();
    if (segment != nullptr) {
        copy->m_name = segment->m_name;
        copy->m_items = segment->m_items;
    }
    return copy;
}

void resolveSegment(AObjectPoolSegment* segment, XKRandom& random)
{
    if (segment == nullptr)
        return;
    for (AObjectPoolItem& item : segment->m_items)
        resolveRandomList(item, random);
}

// Settings keys in field order, with where each value goes and the values a key
// means to take: percents of a draw, counts of objects, and factors of a cell's
// radius or area and of collision radii.
struct SettingsKey {
    const char* key;
    // Exactly one of the two member pointers is set in each table row; which one decides whether
    // the text is read as a float or an int.
    float AObjectPoolSettings::* floatField;
    int32_t AObjectPoolSettings::* intField;
    // low and high are only used for the out-of-range log line; the value is stored either way.
    float low;
    float high;
};

constexpr float kPercentHigh = 100.0f;     // percent of a draw
constexpr float kCountHigh = 256.0f;       // objects or points per step
constexpr float kFactorHigh = 16.0f;       // times a cell's radius or an overlap
constexpr float kShareHigh = 4.0f;         // times a cell's area
constexpr float kStepDistanceHigh = 256.0f; // collision radii

using S = AObjectPoolSettings;
// Rows follow the field order of AObjectPoolSettings, so values are applied in that order.
const SettingsKey kSettingsKeys[] = {
    {"step0_noise_rand", &S::step0NoiseRand, nullptr, 0.0f, kPercentHigh},
    {"step0_empty_rand", &S::step0EmptyRand, nullptr, 0.0f, kPercentHigh},
    {"nr_object_types_min", nullptr, &S::nrObjectTypesMin, 0.0f, kCountHigh},
    {"nr_object_types_max", nullptr, &S::nrObjectTypesMax, 0.0f, kCountHigh},
    {"max_radius_factor", &S::maxRadiusFactor, nullptr, 0.0f, kFactorHigh},
    {"step1_rand", &S::step1Rand, nullptr, 0.0f, kPercentHigh},
    {"step2_rand_min", nullptr, &S::step2RandMin, 0.0f, kCountHigh},
    {"step2_rand_max", nullptr, &S::step2RandMax, 0.0f, kCountHigh},
    {"step3_rand_min", nullptr, &S::step3RandMin, 0.0f, kCountHigh},
    {"step3_rand_max", nullptr, &S::step3RandMax, 0.0f, kCountHigh},
    {"step4_rand_min", nullptr, &S::step4RandMin, 0.0f, kCountHigh},
    {"step4_rand_max", nullptr, &S::step4RandMax, 0.0f, kCountHigh},
    {"step3_same_rand", &S::step3SameRand, nullptr, 0.0f, kPercentHigh},
    {"step3_size_rand", &S::step3SizeRand, nullptr, 0.0f, kPercentHigh},
    {"step4_same_rand", &S::step4SameRand, nullptr, 0.0f, kPercentHigh},
    {"step4_size_rand", &S::step4SizeRand, nullptr, 0.0f, kPercentHigh},
    {"noise_large_nr_min", nullptr, &S::noiseLargeNrMin, 0.0f, kCountHigh},
    {"noise_large_nr_max", nullptr, &S::noiseLargeNrMax, 0.0f, kCountHigh},
    {"noise_object_types_min", nullptr, &S::noiseObjectTypesMin, 0.0f, kCountHigh},
    {"noise_object_types_max", nullptr, &S::noiseObjectTypesMax, 0.0f, kCountHigh},
    {"noise_size_factor_min", &S::noiseSizeFactorMin, nullptr, 0.0f, kShareHigh},
    {"noise_size_factor_max", &S::noiseSizeFactorMax, nullptr, 0.0f, kShareHigh},
    {"noise_spread", nullptr, &S::noiseSpread, 0.0f, kCountHigh},
    {"noise_overlap", &S::noiseOverlap, nullptr, 0.0f, kFactorHigh},
    {"noise_step_dist_min", &S::noiseStepDistMin, nullptr, 0.0f, kStepDistanceHigh},
    {"noise_step_dist_max", &S::noiseStepDistMax, nullptr, 0.0f, kStepDistanceHigh},
    {"path_noise_rand", &S::pathNoiseRand, nullptr, 0.0f, kPercentHigh},
    {"path_area_factor", &S::pathAreaFactor, nullptr, 0.0f, kShareHigh},
    {"path_noise_spread", nullptr, &S::pathNoiseSpread, 0.0f, kCountHigh},
};
// Holds the table at 29 rows, the number of fields in AObjectPoolSettings.
static_assert(std::size(kSettingsKeys) == 29, "one key per settings field");

// Two passes: the first logs every map key the table does not know, once each; the second looks up
// each known key and stores its value.
void applySettings(AObjectPoolSettings& settings, const XKKeyValueMap& map, const std::string& source)
{
    for (const auto& entry : map.entries()) {
        const std::string& name = entry.first;
        if (std::none_of(std::begin(kSettingsKeys), std::end(kSettingsKeys),
                [&name](const SettingsKey& key) { return name == key.key; }))
            logError("Unknown key in object pool settings, ignored: '%s' in %s\n", printableForLog(name).c_str(),
                source.c_str());
    }
    for (const SettingsKey& key : kSettingsKeys) {
        const auto found = map.entries().find(key.key);
        if (found == map.entries().end())
            continue;
        bool number = false;
        float value = 0.0f;
        int32_t whole = 0;
        if (key.floatField != nullptr) {
            number = parseFloatValue(found->second, value);
        } else {
            number = parseIntValue(found->second, whole);
            // For an int key the float copy serves only the range check; the field itself receives
            // the whole number.
            value = static_cast<float>(whole);
        }
        // A value that does not read leaves the field at whatever it held before, the default on a
        // fresh object.
        if (!number) {
            logError("Object pool settings value is not a number, default kept: %s, %s\n", source.c_str(), key.key);
            continue;
        }
        // Taken all the same: the fill keeps any value bounded (a percent past 100 is
        // "always", a huge count ends at the fill's own limits). A damaged file must
        // still not pass unnoticed.
        if (!(value >= key.low && value <= key.high))
            logError("Object pool settings value out of range: %s, %s (%s, expected %g to %g)\n", source.c_str(),
                key.key, printableForLog(found->second).c_str(), static_cast<double>(key.low),
                static_cast<double>(key.high));
        if (key.floatField != nullptr)
            settings.*key.floatField = value;
        else
            settings.*key.intField = whole;
    }
}

} // namespace

// [SECTION] Pool lines

AObjectPoolItem AObjectPoolItem::parse(const std::string& line, const std::string& source)
{
    // Whitespace is removed from a copy first, so " [ 2 ; a ; b ] " reads like "[2;a;b]".
    std::string text = line;
    removeWhitespace(text);
    return parseItem(text, source, 0);
}

void resolveRandomList(AObjectPoolItem& item, XKRandom& random)
{
    if (!item.m_isRandomList)
        return;
    // Names are cleared first so that only the names of the picked children remain, even on an
    // item resolved before.
    item.m_names.clear();
    // Example: pick count 2 with 3 children gives 2 draws; pick count 5 with 3 children takes all
    // 3.
    const size_t count = std::min(static_cast<size_t>(std::max(item.m_pickCount, 0)), item.m_children.size());
    // left holds the child indices not yet drawn; erasing each drawn index keeps the picks
    // distinct. It never runs empty inside the loop, because count is at most the number of
    // children.
    std::vector<size_t> left(item.m_children.size());
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = i;
    for (size_t n = 0; n < count; ++n) {
        // Example: left {0, 1, 2} and a generator word of 7 give k = 1, so child 1 is taken and
        // left becomes {0, 2}.
        const uint32_t k = random.nextUInt32() % static_cast<uint32_t>(left.size());
        AObjectPoolItem& child = item.m_children[left[k]];
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
        // The child is resolved before its names are copied, so a nested list contributes only its
        // own picks; the same name can still arrive from two children.
        resolveRandomList(child, random);
        item.m_names.insert(item.m_names.end(), child.m_names.begin(), child.m_names.end());
    }
}

AObjectPoolSegment::AObjectPoolSegment(std::string name, const std::vector<std::string>& lines,
    const std::string& source)
    : m_name(std::move(name))
{
    // One item per line, in file order; an empty line becomes an item without names.
    m_items.reserve(lines.size());
    for (const std::string& line : lines)
        m_items.push_back(AObjectPoolItem::parse(line, source));
}

// [SECTION] Pools

void AObjectPool::loadFile(const std::string& path)
{
    XKSegmentedList list;
    list.loadFile(makeDataPath(path)); // an unreadable file reads as empty
    // Each call replaces all three segments, so loading again discards what was read before.
    m_node = makeSegment(list, "node", path);
    m_noise = makeSegment(list, "noise", path);
    m_path = makeSegment(list, "path", path);
}

void AObjectPool::loadFromMemory(const std::string& text, const std::string& source)
{
    XKSegmentedList list;
    list.loadFromMemory(text);
    m_node = makeSegment(list, "node", source);
    m_noise = makeSegment(list, "noise", source);
    m_path = makeSegment(list, "path", source);
}

std::unique_ptr<AObjectPool> AObjectPool::clone() const
{
    // copySegment turns a null segment into an empty one, so even a clone of an unloaded pool has
    // three segments.
    auto copy = std::make_unique<AObjectPool>();
    copy->m_node = copySegment(m_node.get());
    copy->m_noise = copySegment(m_noise.get());
    copy->m_path = copySegment(m_path.get());
    return copy;
}

void AObjectPool::resolveRandomLists(XKRandom& random)
{
    // The fixed order makes the picks depend only on the generator's state on entry.
    resolveSegment(m_node.get(), random);
    resolveSegment(m_noise.get(), random);
    resolveSegment(m_path.get(), random);
}

AGameObject* AObjectPool::createRandomObject(const APoolCandidates& candidates, glm::vec2 position,
    AWorldSegment& segment, const AObjectPoolItem** outItem, int32_t* outIndex)
{
    if (candidates.empty()) {
        logError("Object pool is missing, in ws: %s\n", segment.getLevelDefinitionName().c_str());
        return nullptr;
    }
    const size_t count = candidates.size();
    // The first generator word picks the starting candidate.
    size_t chosen = segment.m_random.nextUInt32() % static_cast<uint32_t>(count);
    // An item without names (a random list that kept nothing) is never drawn from.
    size_t tried = 0;
    // Nameless or null candidates are skipped forward with wrap-around. Example: three candidates,
    // start 2, candidate 2 nameless: the probe moves to 0; tried counts the skipped ones.
    while (tried < count && (candidates[chosen] == nullptr || candidates[chosen]->m_names.empty())) {
        chosen = (chosen + 1) % count;
        ++tried;
    }
    // Every candidate was skipped, so none has a name to create.
    if (tried == count) {
        logError("Object pool is missing, in ws: %s\n", segment.getLevelDefinitionName().c_str());
        return nullptr;
    }
    const AObjectPoolItem* item = candidates[chosen];
    if (outItem != nullptr)
        *outItem = item;
    // The second word picks the name within the item; it is drawn even when outIndex is null, so a
    // successful call always takes two words.
    const int32_t index =
        static_cast<int32_t>(segment.m_random.nextUInt32() % static_cast<uint32_t>(item->m_names.size()));
    if (outIndex != nullptr)
        *outIndex = index;
    return createPoolObject(item->m_names[static_cast<size_t>(index)], position, segment);
}

void AObjectPool::scatterObjects(APlacedObjectList& list, AWorldSegment& segment, const std::string& name,
    glm::vec2 centre, float radius)
{
    // A full list creates nothing at all.
    if (list.isFull())
        return;
    int32_t tries = 0;
    // An object that did not fit is kept pending and moved to the next random point instead of
    // being created again.
    AGameObject* pending = nullptr;
    // tries is reset when an object is kept, so scattering gives up only after kPoolScatterTries
    // failures in a row.
    while (tries < kPoolScatterTries && !list.isFull()) {
        const glm::vec2 p = centre + randomPointInCircle(radius);
        if (pending != nullptr) {
            pending->setPositionOnGround(p.x, p.y);
        } else {
            pending = createPoolObject(name, p, segment);
            // Nothing is pending when this returns, so there is nothing to discard.
            if (pending == nullptr)
                return; // nothing can be made of this descriptor
        }
        if (list.addIfApart(pending, kPoolScatterOverlap)) {
            AGameObject* kept = pending;
            pending = nullptr;
            tries = 0;
            // A refused object is already out of the pending slot, so the leftover handling below
            // does not see it.
            if (!segment.addObject(kept, true)) {
                // The list must not keep an object that is deleted now.
                list.removeLast();
                segment.discardUnplacedObject(kept);
            }
        }
        // Also counts the try that succeeded, so after a kept object the counter restarts at 1.
        ++tries;
    }
    // The object still pending after the last try was never added to the segment; pending is null
    // here when the last try kept its object.
    segment.discardUnplacedObject(pending);
}

// [SECTION] Settings

void AObjectPoolSettings::loadFile(const std::string& path)
{
    XKKeyValueMap map;
    if (!map.loadFile(makeDataPath(path), true))
        return; // a missing settings file keeps the defaults
    applySettings(*this, map, path);
}

void AObjectPoolSettings::loadFromMemory(const std::string& text, const std::string& source)
{
    XKKeyValueMap map;
    // The read result is not checked here: whatever the map holds afterwards is applied.
    map.loadFromMemory(text, true, source);
    applySettings(*this, map, source);
}

// [SECTION] Placed objects

APlacedObjectList::APlacedObjectList(int32_t capacity) : m_capacity(std::max(capacity, 0))
{
    // Every slot starts null and only the first m_count are in use; a negative capacity becomes 0,
    // which makes the list full from the start.
    m_objects.resize(static_cast<size_t>(m_capacity), nullptr);
}

bool APlacedObjectList::isApart(const AGameObject& object, float factor) const
{
    // Only the used slots are compared.
    for (int32_t i = 0; i < m_count; ++i) {
        const AGameObject& other = *m_objects[static_cast<size_t>(i)];
        const float dx = other.m_body.x - object.m_body.x;
        const float dy = other.m_body.y - object.m_body.y;
        // Example: radii 1 and 2 with factor 0.8 give t = 2.4, so the object counts as apart only
        // when the squared distance exceeds 5.76; exactly touching counts as too close.
        const float t = (other.m_body.radius + object.m_body.radius) * factor;
        if (dx * dx + dy * dy <= t * t)
            return false;
    }
    return true;
}

bool APlacedObjectList::append(AGameObject* object)
{
    if (isFull() || object == nullptr)
        return false;
    m_objects[static_cast<size_t>(m_count++)] = object;
    return true;
}

void APlacedObjectList::removeLast()
{
    // The freed slot is set back to null so it holds no pointer to an object that has been
    // deleted.
    if (m_count > 0)
        m_objects[static_cast<size_t>(--m_count)] = nullptr;
}

bool APlacedObjectList::addIfApart(AGameObject* object, float factor)
{
    // Tested in this order so a null object is never dereferenced by isApart.
    if (object == nullptr || isFull() || !isApart(*object, factor))
        return false;
    return append(object);
}

// [SECTION] Helpers

bool addPlacedObject(AWorldSegment& segment, AGameObject* object, bool immediate)
{
    if (object == nullptr)
        return false;
    // addObject is only attempted when the object does not threaten the start point; in both
    // failure cases the object ends in discardUnplacedObject.
    if (!threatensStartPoint(segment, *object) && segment.addObject(object, immediate))
        return true;
    segment.discardUnplacedObject(object);
    return false;
}

AGameObject* createPoolObject(const std::string& name, glm::vec2 position, AWorldSegment& segment,
    const std::string& instanceName)
{
    AObjectDescManager* descs = AObjectDescManager::instance();
    // Without a descriptor manager no object can be made, and null is returned before any
    // descriptor is looked up.
    if (descs == nullptr)
        return nullptr;
    return descs->createGameObject(descs->getObjectDesc(name), position, &segment, instanceName);
}
