// Level files: the block list read into records, and the resolution of the named
// locations (see level_file.h).
#include "segment/level_file.h"

#include "core/log.h"
#include "core/paths.h"
#include "core/random.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"

#include <cmath>
#include <utility>

namespace {

// Gives the file name for log messages: a fixed "(no file)" when the entry has no key block, else
// the block's source name copied into a thread-local string, so the returned pointer stays valid
// until the next call on the same thread.
const char* fileOf(const LevelRecordEntry& entry)
{
    static const std::string kNoFile = "(no file)";
    if (entry.keys == nullptr)
        return kNoFile.c_str();
    // sourceName() builds a string; keep it alive for the one log call.
    thread_local std::string name;
    name = entry.keys->sourceName();
    return name.c_str();
}

// Looks the key up in the entry's block and returns a pointer to the stored text. An entry without
// a block and a missing key both give null, so every reader treats them alike as "not given".
const std::string* findValue(const LevelRecordEntry& entry, const char* key)
{
    if (entry.keys == nullptr)
        return nullptr;
    const auto& values = entry.keys->entries();
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}

// Splits at every separator, keeping empty pieces.
std::vector<std::string> splitAll(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t begin = 0;
    // For example "a,,b" gives "a", "", "b"; a trailing separator adds an empty last piece, and
    // empty text gives one empty piece.
    while (true) {
        const size_t at = text.find(separator, begin);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(begin));
            return pieces;
        }
        pieces.push_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
}

// "a,b": two checked numbers.
bool parseNumberPair(const std::string& text, float& first, float& second)
{
    // Splits at the first comma only. Both outputs are written only when both halves parse, so on
    // failure the caller's values stay as they were.
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    float a = 0.0f;
    float b = 0.0f;
    if (!parseFloatValue(text.substr(0, comma), a) || !parseFloatValue(text.substr(comma + 1), b))
        return false;
    first = a;
    second = b;
    return true;
}

// One half size of an area's "r": "w,h" or one number for both.
bool parseHalfSizes(const std::string& text, float& width, float& height)
{
    // "5,7" gives width 5 and height 7; "5" gives 5 for both. On failure the outputs keep the
    // caller's values.
    if (text.find(',') != std::string::npos)
        return parseNumberPair(text, width, height);
    float both = 0.0f;
    if (!parseFloatValue(text, both))
        return false;
    width = both;
    height = both;
    return true;
}

// Returns the location named by the key's value. Null when the key is absent or names no indexed
// location, so a record that refers to an unknown name keeps a null link rather than failing.
ALevelLocation* lookUp(const LevelLocationIndex& locations, const LevelRecordEntry& entry, const char* key)
{
    const std::string* name = findValue(entry, key);
    if (name == nullptr)
        return nullptr;
    const auto it = locations.find(*name);
    return it == locations.end() ? nullptr : it->second;
}

// Clamps into [low, high]; NaN (from an overflowing offset) becomes low, so a
// resolved position is always finite.
float clampInto(float value, float low, float high)
{
    // The negated comparison also catches NaN, because every comparison with NaN is false.
    if (!(value >= low))
        return low;
    if (value > high)
        return high;
    return value;
}

// Looks a name up in an index of record pointers; null when the name is absent.
template <typename T, typename Index>
T* findIn(const Index& index, const std::string& name)
{
    const auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

} // namespace

// [SECTION] Entries and values

LevelRecordEntry getLevelRecordKind(const XKKeyValueMap& block)
{
    // The entry keeps a pointer to the block, so the block must outlive it. An empty block returns
    // at once with the default name and kind.
    LevelRecordEntry entry;
    entry.keys = &block;
    if (block.entries().empty())
        return entry;
    entry.name = block.getString("name");
    const std::string type = block.getString("type");
    // A type missing from this list leaves the kind at its default, and buildRecords skips such
    // entries.
    if (type == "loc")
        entry.kind = LevelRecordKind::kLocation;
    else if (type == "area")
        entry.kind = LevelRecordKind::kArea;
    else if (type == "tag")
        entry.kind = LevelRecordKind::kTag;
    else if (type == "path")
        entry.kind = LevelRecordKind::kPath;
    else if (type == "scene")
        entry.kind = LevelRecordKind::kScene;
    else if (type == "objects")
        entry.kind = LevelRecordKind::kObjects;
    else if (type == "exit")
        entry.kind = LevelRecordKind::kExit;
    return entry;
}

// Logs the file, the record, the key and the raw text; the text is empty when the key is absent.
void logMalformedLevelValue(const LevelRecordEntry& entry, const char* key)
{
    const std::string* value = findValue(entry, key);
    logError("Malformed value in level file %s, record '%s', key '%s': '%s'\n", fileOf(entry), entry.name.c_str(), key,
        value != nullptr ? value->c_str() : "");
}

// Leaves `out` unchanged when the key is absent or malformed, so the caller's initial value acts
// as the default. readLevelFloat below works the same way.
void readLevelInt(const LevelRecordEntry& entry, const char* key, int32_t& out)
{
    const std::string* value = findValue(entry, key);
    if (value != nullptr && !parseIntValue(*value, out))
        logMalformedLevelValue(entry, key);
}

void readLevelFloat(const LevelRecordEntry& entry, const char* key, float& out)
{
    const std::string* value = findValue(entry, key);
    if (value != nullptr && !parseFloatValue(*value, out))
        logMalformedLevelValue(entry, key);
}

// Only the integer 1 gives true; any other integer, 0 or 2 alike, gives false. Text that is not an
// integer is logged and leaves `out` as it was.
void readLevelFlag(const LevelRecordEntry& entry, const char* key, bool& out)
{
    const std::string* value = findValue(entry, key);
    if (value == nullptr)
        return;
    int32_t number = 0;
    if (parseIntValue(*value, number))
        out = number == 1;
    else
        logMalformedLevelValue(entry, key);
}

void readLevelString(const LevelRecordEntry& entry, const char* key, std::string& out)
{
    if (const std::string* value = findValue(entry, key))
        out = *value;
}

// False both when the key is absent and when it is malformed.
bool getLevelFlag(const LevelRecordEntry& entry, const char* key)
{
    bool flag = false;
    readLevelFlag(entry, key, flag);
    return flag;
}

// [SECTION] Orientation

RoomOrientationFlags computeOrientationFlags(int32_t rotation, bool mirror)
{
    RoomOrientationFlags flags;
    // Example: rotation 2 without mirror gives mirrorX and mirrorY. A rotation outside 0..3 leaves
    // the flags as constructed.
    switch (rotation) {
    case 0:
        flags.mirrorX = mirror;
        break;
    case 1:
        flags.swapAxes = true;
        flags.mirrorX = !mirror;
        break;
    case 2:
        flags.mirrorX = !mirror;
        flags.mirrorY = true;
        break;
    case 3:
        flags.swapAxes = true;
        flags.mirrorX = mirror;
        flags.mirrorY = true;
        break;
    default:
        break;
    }
    return flags;
}

void orientationFromFlags(const RoomOrientationFlags& flags, int32_t& rotation, bool& mirror)
{
    // Inverts computeOrientationFlags for its four rotations. swapAxes and mirrorY give the
    // rotation, and mirrorX is flipped back for rotations 1 and 2, where computeOrientationFlags
    // flipped it. Example: swapAxes, mirrorY and not mirrorX give rotation 3 without mirror.
    if (!flags.swapAxes && !flags.mirrorY)
        rotation = 0;
    else if (flags.swapAxes && !flags.mirrorY)
        rotation = 1;
    else if (!flags.swapAxes)
        rotation = 2;
    else
        rotation = 3;
    mirror = (rotation == 0 || rotation == 3) ? flags.mirrorX : !flags.mirrorX;
}

// [SECTION] Records

void ALevelRecord::parse(const LevelRecordEntry& entry, const LevelLocationIndex& /*locations*/)
{
    // The base record only remembers its entry; the location index is not used.
    m_entry = &entry;
}

void ALevelRecord::parseInLevel(const LevelRecordEntry& entry, const AWorldSegmentData& /*level*/)
{
    m_entry = &entry;
}

const std::string& ALevelRecord::getName() const
{
    // A static empty string, so that a reference can still be returned when there is no entry.
    static const std::string kEmpty;
    return m_entry != nullptr ? m_entry->name : kEmpty;
}

void ALevelScene::parseScene(const LevelRecordEntry& entry)
{
    m_entry = &entry;
    readLevelFloat(entry, "width", m_width);
    readLevelFloat(entry, "height", m_height);
    readLevelFloat(entry, "cell_density", m_cellDensity);
    // A density of zero, whether from the file or left from before, is replaced by the default.
    if (m_cellDensity == 0.0f)
        m_cellDensity = kDefaultCellDensity;
    readLevelInt(entry, "cc", m_customColor);
    readLevelInt(entry, "cm", m_groundMode);
    m_subScene = getLevelFlag(entry, "sub");
    m_vis = getLevelFlag(entry, "vis");
    m_fdr = getLevelFlag(entry, "fdr");
    m_secret = getLevelFlag(entry, "sec");
}

uint32_t ALevelScene::getSceneFlags() const
{
    // One bit per scene flag; flags that are absent or malformed in the file were read as false.
    uint32_t flags = 0;
    if (m_subScene)
        flags |= kSceneFlagSub;
    if (m_vis)
        flags |= kSceneFlagVis;
    if (m_fdr)
        flags |= kSceneFlagFdr;
    if (m_secret)
        flags |= kSceneFlagSecret;
    return flags;
}

ARoomRectangle ALevelScene::getRoomRectangle(bool swapAxes) const
{
    // Whole cells, truncated toward zero as the ground set-up counts them; a size
    // beyond any grid (or below one cell) gives no cells rather than an overflow.
    const auto cellsOf = [](float size) {
        // Example: a width of 2.5 cells gives 2 cells. Sizes of 65536 cells or more, below one
        // cell, or NaN give 0, which keeps the int conversion in range.
        const float cells = size / kLevelCellSize;
        return (cells >= 1.0f && cells < 65536.0f) ? static_cast<int32_t>(cells) : 0;
    };
    int32_t across = cellsOf(m_width);
    int32_t down = cellsOf(m_height);
    // The cell counts are swapped before the room is sized, so the room takes the rotated layout.
    if (swapAxes)
        std::swap(across, down);
    ARoomRectangle room;
    room.width = static_cast<float>(across) * kLevelCellSize;
    room.height = static_cast<float>(down) * kLevelCellSize;
    // The room is centred on the origin. Example: 3 cells across spans from -1.5 cells to +1.5
    // cells.
    room.x = -room.width / 2.0f;
    room.y = -room.height / 2.0f;
    return room;
}

void ALevelLocation::parse(const LevelRecordEntry& entry, const LevelLocationIndex& /*locations*/)
{
    m_entry = &entry;
    const std::string* kind = findValue(entry, "t");
    // "a" means absolute coordinates; any other value, or none, means relative ones (scaled by the
    // room size in resolve).
    m_coordinateKind = (kind != nullptr && *kind == "a") ? LocationCoordinateKind::kAbsolute
                                                         : LocationCoordinateKind::kRelative;
    readLevelFloat(entry, "x", m_x);
    readLevelFloat(entry, "y", m_y);
    readLevelFloat(entry, "z", m_z);
    // Only the name is kept here; resolveParent links it once every location is indexed, so a
    // parent may come later in the file.
    readLevelString(entry, "parent", m_parentName);

    // Polar form "r;a0,a1;r0,r1" gives an angle range and a radius range. Box form "s;x0,y0;x1,y1"
    // gives the x range (first range) and the y range (second range) from its two corners.
    if (const std::string* offset = findValue(entry, "o")) {
        const std::vector<std::string> parts = splitAll(*offset, ';');
        // Any other leading token, or text without a second piece, leaves the offset mode as it
        // was.
        if (parts.size() > 1 && (parts[0] == "r" || parts[0] == "s")) {
            const bool polar = parts[0] == "r";
            m_offsetMode = polar ? LocationOffsetMode::kPolar : LocationOffsetMode::kBox;
            const auto malformed = [&]() {
                logError("malformed location data. File %s, record '%s', key 'o': '%s'\n", fileOf(entry),
                    entry.name.c_str(), offset->c_str());
            };
            float a = 0.0f;
            float b = 0.0f;
            if (!parseNumberPair(parts[1], a, b)) {
                malformed();
                return;
            }
            // Polar: angle range a0..a1. Box: the corner x0, y0.
            m_firstRangeLow = a;
            if (polar)
                m_firstRangeHigh = b;
            else
                m_secondRangeLow = b;
            if (parts.size() < 3 || !parseNumberPair(parts[2], a, b)) {
                malformed();
                return;
            }
            // Polar: radius range r0..r1. Box: the corner x1, y1.
            if (polar) {
                m_secondRangeLow = a;
                m_secondRangeHigh = b;
            } else {
                m_firstRangeHigh = a;
                m_secondRangeHigh = b;
            }
        }
    }

    m_snapToCell = getLevelFlag(entry, "c");
    // A weight below 1 makes the location optional: resolveParent lists it as an alternative of
    // its parent, and resolve draws whether it is active.
    readLevelFloat(entry, "pw", m_weight);
    readLevelFlag(entry, "pp", m_keepParentPosition);
    readLevelFlag(entry, "di", m_ownHeight);
    readLevelString(entry, "po", m_patternLayoutName);
    readLevelInt(entry, "nt", m_patternColor);
}

// A missing or unknown parent name leaves the location a root.
void ALevelLocation::resolveParent(const LevelLocationIndex& locations)
{
    if (m_parentName.empty())
        return;
    ALevelLocation* parent = findIn<ALevelLocation>(locations, m_parentName);
    if (parent == nullptr)
        return;
    m_parent = parent;
    // Children with a weight below 1 become the parent's alternatives; resolve picks at most one
    // of them.
    if (m_weight < 1.0f)
        parent->addAlternative(this);
}

// A child already listed is skipped, so linking a parent twice does not double its chance of being
// picked.
void ALevelLocation::addAlternative(ALevelLocation* child)
{
    for (const ALevelLocation* known : m_alternatives) {
        if (known == child)
            return;
    }
    m_alternatives.push_back(child);
}

void ALevelLocation::resolve(XKRandom& random, const ARoomRectangle& room, bool mirrorX, bool mirrorY, bool swapAxes)
{
    if (m_resolved)
        return;
    // Parents first, without recursion: the chain of unresolved ancestors is marked
    // and then resolved from the top down. A location met again (a cycle of parents)
    // is already marked and takes the values its ancestor has so far.
    std::vector<ALevelLocation*> chain;
    for (ALevelLocation* at = this; at != nullptr && !at->m_resolved; at = at->m_parent) {
        at->m_resolved = true;
        chain.push_back(at);
    }
    // Resolved from the top ancestor down, so each parent's position, height and chosen
    // alternative are final before its child reads them.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ALevelLocation& location = **it;
        const ALevelLocation* parent = location.m_parent;
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        if (parent != nullptr) {
            x = parent->m_resolvedX;
            y = parent->m_resolvedY;
            // With m_ownHeight the child's height starts at 0 instead of the parent's.
            z = location.m_ownHeight ? 0.0f : parent->m_resolvedZ;
        }
        // A child that keeps its parent's position skips its own offset and sits on the parent's x
        // and y; its z is still added below.
        if (!(location.m_keepParentPosition && parent != nullptr)) {
            float offsetX = location.m_x;
            float offsetY = location.m_y;
            if (location.m_offsetMode == LocationOffsetMode::kPolar) {
                // A reversed angle range (high below low) means any angle. Example: "r;1,0;…"
                // draws from random.angle().
                const float angle = location.m_firstRangeHigh >= location.m_firstRangeLow
                    ? random.floatRange(location.m_firstRangeLow, location.m_firstRangeHigh)
                    : random.angle();
                const float radius = random.floatRange(location.m_secondRangeLow, location.m_secondRangeHigh);
                offsetX += std::cos(angle) * radius;
                offsetY += std::sin(angle) * radius;
            } else if (location.m_offsetMode == LocationOffsetMode::kBox) {
                const float dx = random.floatRange(location.m_firstRangeLow, location.m_firstRangeHigh);
                const float dy = random.floatRange(location.m_secondRangeLow, location.m_secondRangeHigh);
                offsetX += dx;
                offsetY += dy;
            }
            // Swapped before scaling, so relative offsets scale by the rotated room. Example:
            // relative (0.25, 0) with swapAxes becomes (0, 0.25), then (0, 128) in a room 512
            // high.
            if (swapAxes)
                std::swap(offsetX, offsetY);
            if (location.m_coordinateKind == LocationCoordinateKind::kRelative) {
                offsetX *= room.width;
                offsetY *= room.height;
            }
            // Mirroring comes after scaling and swapping, around the parent's position.
            if (mirrorX)
                offsetX = -offsetX;
            if (mirrorY)
                offsetY = -offsetY;
            x += offsetX;
            y += offsetY;
        }
        z += location.m_z;
        // Clamped into the room; a NaN coordinate lands on the room's low edge.
        location.m_resolvedX = clampInto(x, room.x, room.x + room.width);
        location.m_resolvedY = clampInto(y, room.y, room.y + room.height);
        // A height that is not finite becomes 0.
        location.m_resolvedZ = std::isfinite(z) ? z : 0.0f;

        location.m_active = true;
        if (parent == nullptr) {
            // A root with weight w below 1 stays active when the draw u is at most w, so with
            // probability of about w.
            if (location.m_weight < 1.0f) {
                const float u = random.float01();
                if (u > location.m_weight)
                    location.m_active = false;
            }
        } else if (!parent->m_active) {
            location.m_active = false;
        } else if (location.m_weight < 1.0f) {
            const int32_t chosen = parent->m_chosenAlternative;
            const bool isChosen = chosen >= 0 && static_cast<size_t>(chosen) < parent->m_alternatives.size()
                && parent->m_alternatives[static_cast<size_t>(chosen)] == &location;
            if (!isChosen)
                location.m_active = false;
        }

        // Only active locations with alternatives choose one; the others keep -1, which makes all
        // their optional children inactive.
        location.m_chosenAlternative = -1;
        if (!location.m_active || location.m_alternatives.empty())
            continue;
        // A single alternative is chosen with a probability equal to its weight. Example: with
        // weight 0.3, u = 0.2 gives 0 and u = 0.5 gives -1.
        if (location.m_alternatives.size() == 1) {
            const float u = random.float01();
            location.m_chosenAlternative = u <= location.m_alternatives[0]->m_weight ? 0 : -1;
            continue;
        }
        // With several alternatives the pick is weighted by running sums. Example: weights 0.2 and
        // 0.5 give sums 0.2 and 0.7; v is drawn in [0, 0.7), and v = 0.3 picks index 1.
        std::vector<float> sums;
        sums.reserve(location.m_alternatives.size());
        float total = 0.0f;
        for (const ALevelLocation* alternative : location.m_alternatives) {
            total += alternative->m_weight;
            sums.push_back(total);
        }
        const uint32_t word = random.nextUInt32();
        // The 32-bit word is scaled to [0, 1) in double and then times the total, so v never
        // exceeds the last sum and the loop finds an index.
        const float v = static_cast<float>(static_cast<double>(word) * (1.0 / 4294967296.0) * static_cast<double>(total));
        for (size_t i = 0; i < sums.size(); ++i) {
            if (sums[i] >= v) {
                location.m_chosenAlternative = static_cast<int32_t>(i);
                break;
            }
        }
    }
}

// Replaces any attached cells with this one cell; null leaves none attached.
void ALevelLocation::attachCell(AVoronoiCell* cell)
{
    m_attachedCells.clear();
    if (cell == nullptr)
        return;
    m_attachedCells.push_back(cell);
    // Snapping overwrites the position that resolve computed with the cell's centre, so it only
    // has effect after resolve.
    if (m_snapToCell) {
        m_resolvedX = cell->m_centre.x;
        m_resolvedY = cell->m_centre.y;
    }
}

void ALevelArea::parse(const LevelRecordEntry& entry, const LevelLocationIndex& locations)
{
    m_entry = &entry;
    const std::string* shape = findValue(entry, "t");
    // "r" gives a rectangle; anything else, or no value, gives an ellipse.
    m_shape = (shape != nullptr && *shape == "r") ? LevelAreaShape::kRectangle : LevelAreaShape::kEllipse;
    m_location = lookUp(locations, entry, "l");

    // "r" holds "min;max", each part one number or "w,h". Example: "10;20" gives minimum halves of
    // 10, 10 and maximum halves of 20, 20. "10" alone is logged and taken as 10 for both.
    if (const std::string* size = findValue(entry, "r")) {
        const size_t split = size->find(';');
        float minWidth = m_minHalfWidth;
        float minHeight = m_minHalfHeight;
        // Parsing starts from the current half sizes, so a part that fails to parse leaves them in
        // place.
        bool valid = parseHalfSizes(size->substr(0, split), minWidth, minHeight);
        float maxWidth = minWidth;
        float maxHeight = minHeight;
        // A size without its second part is malformed; it is logged and taken as
        // both the minimum and the maximum.
        if (valid && (split == std::string::npos || !parseHalfSizes(size->substr(split + 1), maxWidth, maxHeight)))
            valid = false;
        if (!valid)
            logMalformedLevelValue(entry, "r");
        if (valid || split == std::string::npos) {
            m_minHalfWidth = minWidth;
            m_minHalfHeight = minHeight;
            // The maximum is never below the minimum. Example: minimum 10 and maximum 5 give a
            // maximum of 10.
            m_maxHalfWidth = maxWidth < minWidth ? minWidth : maxWidth;
            m_maxHalfHeight = maxHeight < minHeight ? minHeight : maxHeight;
        }
    }

    const std::string* mode = findValue(entry, "m");
    // Text that is missing or not in this list leaves the plain mode.
    m_mode = LevelAreaMode::kPlain;
    if (mode != nullptr) {
        if (*mode == "clear")
            m_mode = LevelAreaMode::kClear;
        else if (*mode == "fill")
            m_mode = LevelAreaMode::kFill;
        else if (*mode == "water")
            m_mode = LevelAreaMode::kWater;
        else if (*mode == "objects")
            m_mode = LevelAreaMode::kObjects;
        else if (*mode == "wind")
            m_mode = LevelAreaMode::kWind;
        else if (*mode == "block")
            m_mode = LevelAreaMode::kBlock;
    }
    // The keys of each mode are read only for that mode; for other modes their members keep their
    // previous values.
    switch (m_mode) {
    case LevelAreaMode::kWater:
        m_shallowWater = getLevelFlag(entry, "sh");
        m_squareWater = getLevelFlag(entry, "sd");
        break;
    case LevelAreaMode::kObjects:
        readLevelString(entry, "op", m_poolName);
        readLevelString(entry, "os", m_settingsName);
        readLevelFloat(entry, "h1", m_lowestHeight);
        readLevelFloat(entry, "h2", m_highestHeight);
        break;
    case LevelAreaMode::kWind:
        readLevelInt(entry, "wd", m_windDirection);
        readLevelInt(entry, "ws", m_windStrength);
        readLevelInt(entry, "wf", m_windGust);
        break;
    default:
        break;
    }
    m_setHeight = getLevelFlag(entry, "h");
    m_markCells = getLevelFlag(entry, "om");
    readLevelInt(entry, "pr", m_priority);
}

// Needs its location resolved first. Without a location the area keeps its previous values.
void ALevelArea::resolve(XKRandom& random, bool swapAxes)
{
    if (m_location == nullptr)
        return;
    m_centerX = m_location->m_resolvedX;
    m_centerY = m_location->m_resolvedY;
    m_height = m_location->m_resolvedZ;
    m_active = m_location->m_active;
    // An inactive area draws no sizes, so it uses up two fewer random numbers than an active one.
    if (!m_active)
        return;
    // The half sizes are drawn between the parsed minimum and maximum, then swapped with the
    // room's axes.
    m_halfWidth = random.floatRange(m_minHalfWidth, m_maxHalfWidth);
    m_halfHeight = random.floatRange(m_minHalfHeight, m_maxHalfHeight);
    if (swapAxes)
        std::swap(m_halfWidth, m_halfHeight);
}

bool ALevelArea::containsPoint(float x, float y) const
{
    // An ellipse test on the resolved centre and half sizes. Example: half sizes 10 and 5 around
    // the origin, point (6, 3): 0.36 + 0.36 = 0.72, which is inside.
    const float dx = x - m_centerX;
    const float dy = y - m_centerY;
    return dx * dx / (m_halfWidth * m_halfWidth) + dy * dy / (m_halfHeight * m_halfHeight) <= 1.0f;
}

void ALevelTag::parse(const LevelRecordEntry& entry, const LevelLocationIndex& locations)
{
    m_entry = &entry;
    const std::string* kind = findValue(entry, "t");
    // Only "start" and "gate" are recognised; anything else means no tag kind.
    m_kind = LevelTagKind::kNone;
    if (kind != nullptr && *kind == "start")
        m_kind = LevelTagKind::kStart;
    else if (kind != nullptr && *kind == "gate")
        m_kind = LevelTagKind::kGate;
    m_location = lookUp(locations, entry, "l");
}

void ALevelPath::parse(const LevelRecordEntry& entry, const LevelLocationIndex& locations)
{
    m_entry = &entry;
    // Start and end locations; the kind, width and priority keep their previous values when their
    // keys are absent.
    m_start = lookUp(locations, entry, "s");
    m_end = lookUp(locations, entry, "e");
    readLevelInt(entry, "d", m_kind);
    readLevelInt(entry, "w", m_width);
    readLevelInt(entry, "pr", m_priority);
}

void ALevelExit::parse(const LevelRecordEntry& entry, const LevelLocationIndex& locations)
{
    m_entry = &entry;
    m_location = lookUp(locations, entry, "l");
    m_location2 = lookUp(locations, entry, "l2");
    // Each of these flags is true only when its value is the integer 1.
    m_priority = getLevelFlag(entry, "prio");
    m_major = getLevelFlag(entry, "maj");
    m_solvable = getLevelFlag(entry, "solv");
}

void AObjectPoolEntry::parseInLevel(const LevelRecordEntry& entry, const AWorldSegmentData& /*level*/)
{
    m_entry = &entry;
    const std::string* parent = findValue(entry, "parent");
    // A missing or empty parent means the global pool parent.
    m_parent = (parent == nullptr || parent->empty()) ? std::string(kGlobalPoolParent) : *parent;

    const std::string* placement = findValue(entry, "placement");
    // Placement defaults to any cell, including for unrecognised text.
    m_placement = PoolPlacement::kCellAny;
    if (placement != nullptr) {
        if (*placement == "area")
            m_placement = PoolPlacement::kArea;
        else if (*placement == "cell_blocked")
            m_placement = PoolPlacement::kCellBlocked;
        else if (*placement == "cell_non_blocked")
            m_placement = PoolPlacement::kCellNonBlocked;
        else if (*placement == "cell_blocked_hard")
            m_placement = PoolPlacement::kCellBlockedHard;
    }

    const std::string* pattern = findValue(entry, "pattern");
    m_pattern = PoolPattern::kNone;
    if (pattern != nullptr) {
        if (*pattern == "once")
            m_pattern = PoolPattern::kOnce;
        else if (*pattern == "ro")
            m_pattern = PoolPattern::kRandom;
        else if (*pattern == "rno")
            m_pattern = PoolPattern::kRandomNonOverlapping;
        else if (*pattern == "cluster")
            m_pattern = PoolPattern::kCluster;
        else if (*pattern == "cluster_cont")
            m_pattern = PoolPattern::kClusterCont;
    }

    // Reset first, so an absent key gives density 0 rather than a stale value.
    m_density = 0.0f;
    readLevelFloat(entry, "density", m_density);

    m_objects.clear();
    // A comma list of object names with empty pieces dropped. Example: "a,,b," gives a and b.
    if (const std::string* objects = findValue(entry, "objects")) {
        for (std::string& name : splitAll(*objects, ',')) {
            if (!name.empty())
                m_objects.push_back(std::move(name));
        }
    }
}

// [SECTION] Level data

AWorldSegmentData::AWorldSegmentData() = default;

AWorldSegmentData::~AWorldSegmentData() = default;

// Fails only when the file cannot be loaded. A damaged file is logged and still turned into
// records.
bool AWorldSegmentData::load(const std::string& levelPath)
{
    m_levelPath = levelPath;
    const std::string path = makeDataPath(levelPath);
    if (!m_blockList.loadFile(path))
        return false;
    reportDamage(path);
    buildRecords();
    return true;
}

// Always true; damage in the text is only logged.
bool AWorldSegmentData::loadFromMemory(const std::string& text, const std::string& levelPath)
{
    m_levelPath = levelPath;
    m_blockList.loadFromMemory(text, levelPath);
    reportDamage(levelPath);
    buildRecords();
    return true;
}

void AWorldSegmentData::reportDamage(const std::string& path) const
{
    // An empty, cut or garbled file still gives what its whole blocks hold (a room
    // the generator and the set-up can use as far as it goes), but never silently.
    const std::string damage = m_blockList.describeDamage();
    if (!damage.empty())
        logError("Damaged level file %s: %s\n", path.c_str(), damage.c_str());
}

// Kinds are built in passes: locations and the scene, then parent links, then areas, then paths,
// tags, exits and pools in file order.
void AWorldSegmentData::buildRecords()
{
    // Records keep pointers to the entries, so the entry list is complete before
    // the first record is made.
    const std::vector<XKKeyValueMap>& blocks = m_blockList.blocks();
    m_entries.clear();
    m_entries.reserve(blocks.size());
    for (const XKKeyValueMap& block : blocks)
        m_entries.push_back(getLevelRecordKind(block));

    // Locations and the scene first, so that every later record may name any location.
    for (const LevelRecordEntry& entry : m_entries) {
        if (entry.kind == LevelRecordKind::kLocation) {
            m_locations.push_back(std::make_unique<ALevelLocation>());
            ALevelLocation* location = m_locations.back().get();
            location->parse(entry, m_locationIndex);
            // A later location with the same name replaces the earlier one in the index; both are
            // kept in m_locations.
            m_locationIndex[entry.name] = location;
        } else if (entry.kind == LevelRecordKind::kScene) {
            // A second scene record replaces the first.
            m_scene = std::make_unique<ALevelScene>();
            m_scene->parseScene(entry);
        }
    }
    // Parents are linked only after every location is indexed, so a parent may come after its
    // child in the file.
    for (const std::unique_ptr<ALevelLocation>& location : m_locations)
        location->resolveParent(m_locationIndex);
    for (const LevelRecordEntry& entry : m_entries) {
        if (entry.kind != LevelRecordKind::kArea)
            continue;
        m_areas.push_back(std::make_unique<ALevelArea>());
        ALevelArea* area = m_areas.back().get();
        area->parse(entry, m_locationIndex);
        // As with locations, a later area with the same name wins in the index.
        m_areaIndex[entry.name] = area;
    }
    for (const LevelRecordEntry& entry : m_entries) {
        switch (entry.kind) {
        case LevelRecordKind::kPath:
            m_paths.push_back(std::make_unique<ALevelPath>());
            m_paths.back()->parse(entry, m_locationIndex);
            break;
        case LevelRecordKind::kTag:
            m_tags.push_back(std::make_unique<ALevelTag>());
            m_tags.back()->parse(entry, m_locationIndex);
            break;
        case LevelRecordKind::kExit:
            m_exits.push_back(std::make_unique<ALevelExit>());
            m_exits.back()->parse(entry, m_locationIndex);
            break;
        case LevelRecordKind::kObjects:
            m_poolEntries.push_back(std::make_unique<AObjectPoolEntry>());
            m_poolEntries.back()->parseInLevel(entry, *this);
            break;
        default:
            break;
        }
    }
}

ALevelLocation* AWorldSegmentData::findLocation(const std::string& name) const
{
    return findIn<ALevelLocation>(m_locationIndex, name);
}

ALevelArea* AWorldSegmentData::findArea(const std::string& name) const
{
    return findIn<ALevelArea>(m_areaIndex, name);
}

// A name starting with 'l' is tried as a location first, then as an area; any other name is looked
// up only as an area. Example: "lake" that names no location falls through to the areas.
ALevelRecord* AWorldSegmentData::findParent(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    if (name[0] == 'l') {
        if (ALevelLocation* location = findLocation(name))
            return location;
    }
    return findArea(name);
}

void AWorldSegmentData::resolveLocations(XKRandom& random, uint32_t seed, const ARoomRectangle& room, bool swapAxes,
    bool mirrorX, bool mirrorY)
{
    // The caller's random state is saved and restored around a fixed seed, so the same seed always
    // gives the same layout and the caller's sequence resumes unchanged.
    random.pushState();
    random.seed(seed);
    // The positions are cleared with the flags, so that a location that takes an
    // unfinished ancestor's values (a cycle of parents) resolves the same every run.
    for (const std::unique_ptr<ALevelLocation>& location : m_locations) {
        location->m_resolved = false;
        location->m_resolvedX = 0.0f;
        location->m_resolvedY = 0.0f;
        location->m_resolvedZ = 0.0f;
        location->m_active = true;
        location->m_chosenAlternative = -1;
    }
    // Locations already resolved as someone's ancestor return at once. Random numbers are drawn in
    // file order of the chain starts, then top-down along each chain.
    for (const std::unique_ptr<ALevelLocation>& location : m_locations)
        location->resolve(random, room, mirrorX, mirrorY, swapAxes);
    random.popState();
}
