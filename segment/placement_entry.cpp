// The placers of the level's "objects" records (see placement_entry.h).
#include "segment/placement_entry.h"

#include "core/key_value_map.h"
#include "core/random.h"
#include "objects/game_object.h"
#include "objects/voronoi_graph.h"
#include "segment/object_pool.h"
#include "segment/placement_cell.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kTinyLength = 1e-8f;

int32_t keyInt(const AObjectPoolEntry& entry, const char* key, int32_t fallback)
{
    // Without a record the fallback is returned unread.
    int32_t value = fallback;
    if (entry.m_entry != nullptr)
        readLevelInt(*entry.m_entry, key, value);
    return value;
}

float keyFloat(const AObjectPoolEntry& entry, const char* key, float fallback)
{
    float value = fallback;
    if (entry.m_entry != nullptr)
        readLevelFloat(*entry.m_entry, key, value);
    return value;
}

bool keyFlag(const AObjectPoolEntry& entry, const char* key)
{
    // False without a record.
    return entry.m_entry != nullptr && getLevelFlag(*entry.m_entry, key);
}

std::string keyString(const AObjectPoolEntry& entry, const char* key)
{
    std::string value;
    if (entry.m_entry != nullptr)
        readLevelString(*entry.m_entry, key, value);
    return value;
}

bool hasKey(const AObjectPoolEntry& entry, const char* key)
{
    // True only when the record and its key map exist and hold the key, whatever its value. This
    // tells an absent nr_max apart from a present one.
    return entry.m_entry != nullptr && entry.m_entry->keys != nullptr &&
        entry.m_entry->keys->entries().count(key) != 0;
}

const std::string& randomEntryName(const AObjectPoolEntry& entry)
{
    // Uses the global generator, not the segment's. m_objects must be non-empty; placePoolEntry
    // returns early for an empty list.
    return entry.m_objects[randomUInt32() % static_cast<uint32_t>(entry.m_objects.size())];
}

const std::string& recordName(const AObjectPoolEntry& entry)
{
    // A static empty string, so the returned reference stays valid for entries without a record.
    static const std::string kNone;
    return entry.m_entry != nullptr ? entry.m_entry->name : kNone;
}

// Truncation toward zero of a product that may be huge or not a number.
int32_t truncCount(float value)
{
    // Zero, negatives and NaN fail this test and give 0. Large values are capped before the cast:
    // 1e12 gives kPlacementMaxCount, and 7.9 gives 7.
    if (!(value > 0.0f))
        return 0;
    return static_cast<int32_t>(std::min(value, static_cast<float>(kPlacementMaxCount)));
}

int32_t countByRule(const AObjectPoolEntry& entry, AWorldSegment& segment, const ANamedArea& area, bool once);

int32_t boundedCount(const AObjectPoolEntry& entry, AWorldSegment& segment, const ANamedArea& area, bool once)
{
    return std::clamp(countByRule(entry, segment, area, once), 0, kPlacementMaxCount);
}

int32_t countByRule(const AObjectPoolEntry& entry, AWorldSegment& segment, const ANamedArea& area, bool once)
{
    // An absent nr_max counts as equal to nr.
    const int32_t nr = keyInt(entry, "nr", 0);
    const int32_t nrMax = hasKey(entry, "nr_max") ? keyInt(entry, "nr_max", nr) : nr;
    // For repeated patterns a zero nr means density times area: density 0.002 on area 5000 gives
    // 10.
    if (!once && nr == 0)
        return truncCount(entry.m_density * area.m_areaValue);
    // A range draws from the segment generator: nr 2 and nr_max 5 give 2 + word mod 4, so 2..5.
    if (nrMax > nr) {
        const uint32_t span = static_cast<uint32_t>(nrMax) - static_cast<uint32_t>(nr) + 1u;
        const uint32_t word = segment.m_random.nextUInt32();
        return span == 0u ? nr : static_cast<int32_t>(static_cast<uint32_t>(nr) + word % span);
    }
    // A once pattern with nr and nr_max both 0 still places one object.
    if (once && nr == 0 && nrMax == 0)
        return 1;
    // A reversed range gives nr; boundedCount clamps a negative nr to 0.
    return nr;
}

float overlapFactor(const AObjectPoolEntry& entry)
{
    const float overlap = keyFloat(entry, "overlap", 0.0f);
    // A zero or negative overlap, or none at all, gives the factor 1.
    return overlap > 0.0f ? overlap : 1.0f;
}

glm::vec2 anchorOf(const AObjectPoolEntry& entry, AWorldSegment& segment, const ANamedArea& area)
{
    glm::vec2 c = area.m_centre;
    // A "center" of "cell" snaps the anchor to the nearest cell's centre; when no cell is found
    // the area centre stays.
    if (keyString(entry, "center") == "cell") {
        if (const AVoronoiCell* cell = segment.m_voronoiGraph.findNearestCell(c))
            c = cell->m_centre;
    }
    return c;
}

glm::vec2 unitOr(glm::vec2 v)
{
    const float length = glm::length(v);
    // Vectors shorter than kTinyLength come back unchanged rather than divided.
    return length > kTinyLength ? v / length : v;
}

// Creates an object of the entry's name at `index` bearing the record's name.
AGameObject* createNamed(const AObjectPoolEntry& entry, AWorldSegment& segment, glm::vec2 p, int32_t index)
{
    // index must lie inside m_objects; every caller takes it from bandNameIndex, which stays
    // within 0..count−1.
    return createPoolObject(entry.m_objects[static_cast<size_t>(index)], p, segment, recordName(entry));
}

// Two draws folded into a radius fraction whose density grows linearly.
float foldedPair()
{
    // Two uniform draws sum to a triangle density peaking at 1. Folding values above 1 back gives
    // s in [0, 1] with density 2s, so s·radius spreads points evenly over a disc's area.
    float s = randomFloat01() + randomFloat01();
    if (s > 1.0f)
        s = 2.0f - s;
    return s;
}

} // namespace

int32_t bandNameIndex(float z, float low, float width, int32_t count)
{
    if (count <= 0)
        return 0;
    // Splits [low, low + width) into count equal slices. For low −0.5, width 1, count 4 and z 0.1,
    // t = 2.4 and the index is 2.
    const float t = width > 0.0f ? static_cast<float>(count) * (z - low) / width : 0.0f;
    // Clamping t to [−1, count] before the cast keeps it in int range. Values below low truncate
    // toward 0, values above reach count − 1, and a non-finite t or a zero width gives 0.
    const int32_t index = std::isfinite(t) ? static_cast<int32_t>(std::clamp(t, -1.0f, static_cast<float>(count))) : 0;
    return std::clamp(index, 0, count - 1);
}

AGameObject* createEntryObject(AObjectPoolEntry& entry, AWorldSegment& segment, glm::vec2 position, bool record)
{
    const std::string& name = randomEntryName(entry);
    // Only the first object made for the record since the reset in placePoolEntry takes the
    // record's name; later ones get an empty instance name.
    const std::string instance = record && entry.m_createdCount == 0 ? recordName(entry) : std::string();
    AGameObject* object = createPoolObject(name, position, segment, instance);
    if (record && object != nullptr && entry.m_entry != nullptr && entry.m_entry->keys != nullptr)
        object->parseExtraArg(*entry.m_entry->keys);
    // The counter rises even when creation fails, so a failed first object leaves every later one
    // unnamed.
    ++entry.m_createdCount;
    return object;
}

// [SECTION] Region

void placePoolEntry(AObjectPoolEntry& entry, AWorldSegment& segment, const LevelAreaIndex& areas,
    const LevelLocationIndex& locations)
{
    // Reset on each call, so "first object" in createEntryObject means the first of this
    // placement.
    entry.m_createdCount = 0;
    if (entry.m_objects.empty() || entry.m_pattern == PoolPattern::kNone)
        return;
    const PoolPattern pattern = entry.m_pattern;
    auto runCells = [&](const std::vector<AVoronoiCell*>& cells) {
        switch (pattern) {
        case PoolPattern::kOnce: placeOnceInCells(entry, segment, cells); break;
        case PoolPattern::kRandom: placeRandomInCells(entry, segment, cells); break;
        case PoolPattern::kRandomNonOverlapping: placeRandomNonOverlappingInCells(entry, segment, cells); break;
        case PoolPattern::kCluster: placeClusterInCells(entry, segment, cells); break;
        case PoolPattern::kClusterCont: placeClusterContInCells(entry, segment, cells); break;
        case PoolPattern::kNone: break;
        }
    };
    // Global entries use the segment's prebuilt cell lists; kArea without a parent falls back to
    // all cells.
    if (entry.m_parent == kGlobalPoolParent) {
        switch (entry.m_placement) {
        case PoolPlacement::kCellBlocked: runCells(segment.m_cellsBlocked); break;
        case PoolPlacement::kCellNonBlocked: runCells(segment.m_cellsOpen); break;
        case PoolPlacement::kCellBlockedHard: runCells(segment.m_cellsBlockedHard); break;
        case PoolPlacement::kArea:
        case PoolPlacement::kCellAny: runCells(segment.m_cellsAll); break;
        }
        return;
    }
    // Area placement needs a named area in the segment; an unknown name places nothing.
    if (entry.m_placement == PoolPlacement::kArea) {
        const ANamedArea* area = segment.findArea(entry.m_parent);
        if (area == nullptr)
            return;
        switch (pattern) {
        case PoolPattern::kOnce: placeOnceInArea(entry, segment, *area); break;
        case PoolPattern::kRandom: placeRandomInArea(entry, segment, *area); break;
        case PoolPattern::kRandomNonOverlapping: placeRandomNonOverlappingInArea(entry, segment, *area); break;
        case PoolPattern::kCluster: placeClusterInArea(entry, segment, *area); break;
        case PoolPattern::kClusterCont: placeClusterContInArea(entry, segment, *area); break;
        case PoolPattern::kNone: break;
        }
        return;
    }
    const std::vector<AVoronoiCell*>* source = nullptr;
    bool useAsIs = false;
    // The parent is looked up among level areas first, then among locations. Inactive or unknown
    // parents place nothing.
    if (auto found = areas.find(entry.m_parent); found != areas.end() && found->second != nullptr) {
        const ALevelArea& area = *found->second;
        if (!area.m_active)
            return;
        source = &area.m_cells;
        // When the placement kind matches the area's mode, the area's cells are taken unfiltered.
        // An example is a non-blocked entry in a clear area.
        useAsIs = (entry.m_placement == PoolPlacement::kCellNonBlocked && area.m_mode == LevelAreaMode::kClear) ||
            (entry.m_placement == PoolPlacement::kCellBlocked && area.m_mode == LevelAreaMode::kFill) ||
            (entry.m_placement == PoolPlacement::kCellBlockedHard && area.m_mode == LevelAreaMode::kBlock);
    } else if (auto location = locations.find(entry.m_parent);
               location != locations.end() && location->second != nullptr) {
        if (!location->second->m_active)
            return;
        source = &location->second->m_attachedCells;
    } else {
        return;
    }
    // Location cells never match this way, so they are filtered unless the placement is kCellAny.
    if (useAsIs || entry.m_placement == PoolPlacement::kCellAny) {
        runCells(*source);
        return;
    }
    std::vector<AVoronoiCell*> filtered;
    for (AVoronoiCell* cell : *source) {
        // Blocked and hard-blocked are separate flags. kCellBlocked keeps blocked cells whatever
        // their hard flag, and kCellBlockedHard tests only the hard flag.
        const bool blocked = (cell->m_cellFlags & kCellFlagBlocked) != 0;
        const bool hard = (cell->m_cellFlags & kCellFlagHardBlocked) != 0;
        if ((entry.m_placement == PoolPlacement::kCellBlocked && blocked) ||
            (entry.m_placement == PoolPlacement::kCellNonBlocked && !blocked) ||
            (entry.m_placement == PoolPlacement::kCellBlockedHard && hard))
            filtered.push_back(cell);
    }
    runCells(filtered);
}

// [SECTION] Patterns over cells

void placeOnceInCells(AObjectPoolEntry& entry, AWorldSegment& segment, const std::vector<AVoronoiCell*>& cells)
{
    for (AVoronoiCell* cell : cells) {
        // One object per cell at its centre, with no free-place test; a failed creation still
        // counts.
        AGameObject* object = createPoolObject(randomEntryName(entry), cell->m_centre, segment);
        ++entry.m_createdCount;
        if (object == nullptr)
            continue;
        object->placeInCell(cell);
        addPlacedObject(segment, object, true);
    }
}

void placeRandomInCells(AObjectPoolEntry& entry, AWorldSegment& segment, const std::vector<AVoronoiCell*>& cells)
{
    const int32_t nr = keyInt(entry, "nr", 0);
    for (AVoronoiCell* cell : cells) {
        // An nr of 1 or more applies per cell, capped. Otherwise area times density applies: cell
        // area 3000 and density 0.001 give 3.
        const int32_t n = nr >= 1 ? std::min(nr, kPlacementMaxCount) : truncCount(cell->m_area * entry.m_density);
        for (int32_t i = 0; i < n; ++i) {
            const glm::vec2 p = cell->randomPointInside(segment.m_random);
            AGameObject* object = createPoolObject(randomEntryName(entry), p, segment);
            ++entry.m_createdCount;
            // There is no free-place test, so these objects may overlap.
            addPlacedObject(segment, object, true);
        }
    }
}

void placeRandomNonOverlappingInCells(AObjectPoolEntry& entry, AWorldSegment& segment,
    const std::vector<AVoronoiCell*>& cells)
{
    const float factor = overlapFactor(entry);
    AGameObject* pending = nullptr;
    for (AVoronoiCell* cell : cells) {
        const int32_t n = truncCount(cell->m_area * entry.m_density);
        bool givenUp = false;
        // A cell is given up after more than kPlacementMaxFails tries. Its pending object is kept
        // and moved in the next cell, so a later cell may get the name drawn for an earlier one.
        for (int32_t i = 0; i < n && !givenUp; ++i) {
            int32_t tries = 0;
            for (;;) {
                const glm::vec2 p = cell->randomPointInside(segment.m_random);
                if (pending != nullptr) {
                    pending->setPositionOnGround(p.x, p.y);
                } else {
                    pending = createPoolObject(randomEntryName(entry), p, segment);
                    ++entry.m_createdCount;
                }
                if (pending != nullptr && segment.isPlaceFree(pending, factor)) {
                    addPlacedObject(segment, pending, true);
                    pending = nullptr;
                    break;
                }
                if (++tries > kPlacementMaxFails) {
                    givenUp = true; // the pending object moves on to the next cell
                    break;
                }
            }
        }
    }
    // The object still pending after the last cell is discarded.
    segment.discardUnplacedObject(pending);
}

void placeClusterInCells(AObjectPoolEntry& entry, AWorldSegment& segment, const std::vector<AVoronoiCell*>& cells)
{
    const float p1 = keyFloat(entry, "p1", 0.0f);
    const float p2 = keyFloat(entry, "p2", 0.0f);
    const float rf = keyFloat(entry, "rf", 0.0f);
    const int32_t names = static_cast<int32_t>(entry.m_objects.size());
    for (AVoronoiCell* cell : cells) {
        const float u1 = randomFloat01();
        const float u2 = randomFloat01();
        const float u3 = randomFloat01();
        // The anchor moves from the cell centre by u·200 − kClusterAnchorJitter on each axis,
        // drawn from the global generator.
        const glm::vec2 c{cell->m_centre.x + u1 * 200.0f - kClusterAnchorJitter,
            cell->m_centre.y + u2 * 200.0f - kClusterAnchorJitter};
        // The count is uniform between p1 and p2, truncated: p1 4, p2 10 and u3 0.5 give 7.
        const int32_t n = truncCount(u3 * (p2 - p1) + p1);
        // The radius grows with √n, so the disc's area grows with the count: n 9 and rf 20 give
        // 60.
        const float radius = std::sqrt(static_cast<float>(n)) * (rf != 0.0f ? rf : kClusterDefaultRf);
        const float j = std::clamp(fractalNoise(c.x, c.y), -kClusterAnchorClamp, kClusterAnchorClamp);
        int32_t placed = 0;
        int32_t misses = 0;  // draws outside the band, bounded so that a bandless disc ends
        int32_t refused = 0; // solid objects that would stand on a trodden path, bounded alike
        // Objects are tested only against paths and start points, not for free places or against
        // each other.
        while (placed < n && misses <= kPlacementMaxFails && refused <= kPlacementMaxFails) {
            const float angle = randomFloat01() * kTwoPi;
            const float s = foldedPair();
            const glm::vec2 q = c + glm::vec2{std::cos(angle), std::sin(angle)} * s * radius;
            const float z = fractalNoise(q.x, q.y);
            // A point outside the band is a miss. A band hit resets the misses, while refusals are
            // never reset.
            if (!(z > j - kClusterBandHalf && z < j + kClusterBandHalf)) {
                ++misses;
                continue;
            }
            misses = 0;
            // The band is cut into one slice per name in list order, so the name follows the noise
            // value across the band.
            const int32_t index = bandNameIndex(z, j - kClusterBandHalf, 2.0f * kClusterBandHalf, names);
            AGameObject* object = createNamed(entry, segment, q, index);
            if (object != nullptr
                && (blocksTroddenPath(segment, object->m_body) || threatensStartPoint(segment, *object))) {
                segment.discardUnplacedObject(object);
                ++refused;
                continue;
            }
            addPlacedObject(segment, object, true);
            ++placed;
        }
    }
}

namespace {

// One "cluster_cont" group grown from p0 inside the region; `world` adds the
// segment's quad tree to the apart test; `onGround` moves a pending object with
// setPositionOnGround (else it keeps the ground height through the same call).
template <typename Inside>
void growClusterCont(const AObjectPoolEntry& entry, AWorldSegment& segment, glm::vec2 p0, int32_t n, bool world,
    Inside inside)
{
    // A zero or negative count grows nothing; larger counts are capped at kPlacementMaxCount.
    if (n <= 0)
        return;
    n = std::min(n, kPlacementMaxCount);
    // Zero keys fall back to the defaults (overlap 1); an srange of 0 turns the random step spread
    // off.
    const float spacing = [&] { const float v = keyFloat(entry, "spacing", 0.0f); return v != 0.0f ? v : kClusterContSpacing; }();
    const float srange = keyFloat(entry, "srange", 0.0f);
    const float nrange = [&] { const float v = keyFloat(entry, "nrange", 0.0f); return v != 0.0f ? v : kClusterContNoiseRange; }();
    const float jitter = [&] { const float v = keyFloat(entry, "rand", 0.0f); return v != 0.0f ? v : kClusterContJitter; }();
    const float overlap = [&] { const float v = keyFloat(entry, "overlap", 0.0f); return v != 0.0f ? v : 1.0f; }();
    const int32_t names = static_cast<int32_t>(entry.m_objects.size());

    // The list holds up to n members and tests apartness within this group only; `world` adds the
    // segment's quad tree.
    APlacedObjectList list(n);
    // The anchor value is clamped so that u ± nrange fits in [−1, 1]. nrange 0.3 clamps to [−0.7,
    // 0.7]; nrange 1 or more pins u to 1 − nrange.
    const float lowClamp = std::min(nrange - 1.0f, 1.0f - nrange);
    const float u = std::clamp(fractalNoise(p0.x, p0.y), lowClamp, std::max(lowClamp, 1.0f - nrange));
    std::deque<glm::vec2> queue{p0};
    int32_t placed = 0;
    int32_t fails = 0;
    AGameObject* pending = nullptr;
    while (!queue.empty() && placed < n) {
        glm::vec2 p = queue.front();
        queue.pop_front();
        // Points are used as queued until the first object is placed. After that, each point moves
        // by jitter·spacing (± srange/2) in a random direction: spacing 40 and jitter 0.5 give 20
        // units.
        if (placed > 0) {
            const float angle = randomAngle();
            float d = jitter * spacing;
            if (srange > 0.0f)
                d += randomFloatRange(-srange / 2.0f, srange / 2.0f);
            p += glm::vec2{std::cos(angle), std::sin(angle)} * d;
        }
        // Points outside the region or the band are dropped without counting as fails; only
        // refused tests count.
        if (!inside(p))
            continue;
        const float z = fractalNoise(p.x, p.y);
        if (!(z >= u - nrange && z <= u + nrange))
            continue;
        if (pending != nullptr) {
            pending->setPositionOnGround(p.x, p.y);
        } else {
            // The name comes from the noise slice at the point of creation; a pending object keeps
            // its name when it is moved.
            pending = createNamed(entry, segment, p, bandNameIndex(z, u - nrange, 2.0f * nrange, names));
            if (pending == nullptr)
                return; // nothing can be made of that name
        }
        // Every test first; only an object that passed them all joins the list.
        const bool ok = !list.isFull() && list.isApart(*pending, overlap) &&
            !(world && segment.m_quadTree.isBodyBlocked(pending->m_body)) &&
            !blocksTroddenPath(segment, pending->m_body) && !threatensStartPoint(segment, *pending);
        if (!ok) {
            if (++fails > kPlacementMaxFails)
                break;
            continue;
        }
        list.append(pending);
        // Appending before addObject lets a refused add be undone with removeLast. The point still
        // counts toward n, and its neighbours are still queued.
        if (!segment.addObject(pending, true)) {
            list.removeLast();
            segment.discardUnplacedObject(pending);
        }
        pending = nullptr;
        ++placed;
        fails = 0;
        // Four neighbours one spacing away along the axes. The first-in, first-out queue makes the
        // group spread outward ring by ring.
        queue.push_back({p.x + spacing, p.y});
        queue.push_back({p.x - spacing, p.y});
        queue.push_back({p.x, p.y + spacing});
        queue.push_back({p.x, p.y - spacing});
    }
    segment.discardUnplacedObject(pending);
}

} // namespace

void placeClusterContInCells(AObjectPoolEntry& entry, AWorldSegment& segment,
    const std::vector<AVoronoiCell*>& cells)
{
    int32_t nr1 = keyInt(entry, "nr1", 0);
    int32_t nr2 = keyInt(entry, "nr2", 0);
    // nr1 and nr2 both zero, or both absent, give one object per cell.
    if (nr1 == 0 && nr2 == 0)
        nr1 = nr2 = 1;
    const bool world = keyFlag(entry, "check_world");
    for (AVoronoiCell* cell : cells) {
        const glm::vec2 p0 = cell->randomPointInside(segment.m_random);
        // A reversed range would take a modulo of zero or wrap: it counts as nr1.
        const int32_t n = nr2 >= nr1 ? static_cast<int32_t>(randomIntRange(static_cast<uint32_t>(nr1),
                                           static_cast<uint32_t>(nr2)))
                                     : nr1;
        // The cell itself is the region, so a group never crosses its cell's edge; `world` comes
        // from check_world.
        growClusterCont(entry, segment, p0, n, world,
            [cell](glm::vec2 p) { return cell->containsPoint(p); });
    }
}

// [SECTION] Patterns in an area

void placeOnceInArea(AObjectPoolEntry& entry, AWorldSegment& segment, const ANamedArea& area)
{
    // The random point is drawn even when "center" fixes the place, so the draw order stays the
    // same.
    glm::vec2 p = area.randomPoint(segment.m_random);
    const std::string center = keyString(entry, "center");
    bool fixed = false;
    // "cell" snaps to the nearest cell centre and fixes the point even when no cell is found;
    // "area" takes the area centre. A fixed point serves all n objects.
    if (center == "cell") {
        if (const AVoronoiCell* cell = segment.m_voronoiGraph.findNearestCell(p))
            p = cell->m_centre;
        fixed = true;
    } else if (center == "area") {
        p = area.m_centre;
        fixed = true;
    }
    const int32_t n = boundedCount(entry, segment, area, true);
    const bool wf = keyFlag(entry, "wf");
    const bool ct = keyFlag(entry, "ct");
    const bool cb = keyFlag(entry, "cb");
    for (int32_t i = 0; i < n; ++i) {
        if (!fixed && i > 0)
            p = area.randomPoint(segment.m_random);
        // ct moves to the nearest wall edge within the search size, inset from its midpoint
        // against the downhill normal. cb is only tried without ct.
        if (ct) {
            if (const AVoronoiEdge* e = segment.m_voronoiGraph.findNearestWallEdge(p, kWallSearchHalfSize))
                p = e->m_midpoint - kWallTopInset * e->downhillNormal();
        } else if (cb) {
            if (const AVoronoiEdge* e = segment.m_voronoiGraph.findNearestWallEdge(p, kWallSearchHalfSize)) {
                const AVoronoiCell* c = e->m_owner;
                // cb takes the lower cell of the wall's two sides and sums the downhill normals of
                // all that cell's wall edges. The object then goes out from the cell centre along
                // that direction.
                if (e->m_neighbour != nullptr && c != nullptr && e->m_neighbour->m_height < c->m_height)
                    c = e->m_neighbour;
                glm::vec2 sum{0.0f};
                if (c != nullptr) {
                    for (const AVoronoiEdge& wall : c->m_edges)
                        if (wall.isWall())
                            sum += wall.downhillNormal();
                }
                // A lower cell with no wall edges falls back to this edge's own normal.
                if (sum == glm::vec2{0.0f})
                    sum = e->downhillNormal();
                sum = unitOr(sum);
                // The distance out grows with the height step: a step of 50 gives 10 +
                // kWallBottomBase. A one-sided edge uses 100 as the step.
                const float d = e->m_neighbour != nullptr && e->m_owner != nullptr
                    ? std::fabs(e->m_owner->m_height - e->m_neighbour->m_height)
                    : 100.0f;
                p = (c != nullptr ? c->m_centre : e->m_midpoint) + sum * (0.2f * d + kWallBottomBase);
            }
        }
        AGameObject* object = createEntryObject(entry, segment, p, true);
        if (object == nullptr)
            continue;
        // wf replaces the created height with the segment's surface height at the object's point.
        if (wf) {
            const float z = segment.getSurfaceHeight({object->m_position.x, object->m_position.y});
            object->setZ(z);
        }
        addPlacedObject(segment, object, true);
    }
}

void placeRandomInArea(AObjectPoolEntry& entry, AWorldSegment& segment, const ANamedArea& area)
{
    const int32_t n = boundedCount(entry, segment, area, false);
    for (int32_t i = 0; i < n; ++i) {
        const glm::vec2 p = area.randomPoint(segment.m_random);
        AGameObject* object = createEntryObject(entry, segment, p, true);
        // The first failed creation ends the whole entry, unlike placeOnceInArea, which skips to
        // the next object.
        if (object == nullptr)
            return;
        addPlacedObject(segment, object, true);
    }
}

void placeRandomNonOverlappingInArea(AObjectPoolEntry& entry, AWorldSegment& segment, const ANamedArea& area)
{
    const float factor = overlapFactor(entry);
    const int32_t n = boundedCount(entry, segment, area, false);
    for (int32_t i = 0; i < n; ++i) {
        int32_t tries = 0;
        AGameObject* pending = nullptr;
        for (;;) {
            const glm::vec2 p = area.randomPoint(segment.m_random);
            if (pending != nullptr)
                pending->setPositionOnGround(p.x, p.y);
            else
                pending = createEntryObject(entry, segment, p, true);
            if (pending != nullptr && segment.isPlaceFree(pending, factor)) {
                addPlacedObject(segment, pending, true);
                break;
            }
            // Too many tries for one object ends the whole entry; later objects are not tried.
            if (++tries > kPlacementMaxFails) {
                segment.discardUnplacedObject(pending);
                return;
            }
        }
    }
}

void placeClusterInArea(AObjectPoolEntry& entry, AWorldSegment& segment, const ANamedArea& area)
{
    const float factor = overlapFactor(entry);
    const glm::vec2 c = anchorOf(entry, segment, area);
    const float rx = area.m_halfWidth;
    const float ry = area.m_halfHeight;
    // The count comes from area times density alone; nr is not read here.
    const int32_t n = truncCount(area.m_areaValue * entry.m_density);
    const int32_t names = static_cast<int32_t>(entry.m_objects.size());
    APlacedObjectList list(n);
    const float h = std::clamp(fractalNoise(c.x, c.y), -kClusterAnchorClamp, kClusterAnchorClamp);
    int32_t placed = 0;
    int32_t fails = 0;
    AGameObject* pending = nullptr;
    while (placed < n) {
        const float angle = randomFloat01() * kTwoPi;
        const float s = foldedPair();
        // An ellipse with the area's half axes; s scales both, so points spread evenly over the
        // ellipse.
        const glm::vec2 q{c.x + std::cos(angle) * rx * s, c.y + std::sin(angle) * ry * s};
        const float z = fractalNoise(q.x, q.y);
        const bool inBand = z > h - kClusterBandHalf && z < h + kClusterBandHalf;
        bool accepted = false;
        if (inBand) {
            if (pending != nullptr)
                pending->setPositionOnGround(q.x, q.y);
            else
                pending = createNamed(entry, segment, q, bandNameIndex(z, h - kClusterBandHalf, 2.0f * kClusterBandHalf, names));
            if (pending == nullptr)
                return;
            // Path and start-point tests run first, so only an object that passes them can enter
            // the list through addIfApart.
            accepted = !blocksTroddenPath(segment, pending->m_body) && !threatensStartPoint(segment, *pending)
                && list.addIfApart(pending, factor);
        }
        if (accepted) {
            // A refused add is undone with removeLast; the object still counts as placed.
            if (!segment.addObject(pending, true)) {
                list.removeLast();
                segment.discardUnplacedObject(pending);
            }
            pending = nullptr;
            ++placed;
            fails = 0;
        } else if (++fails > kPlacementMaxFails) {
            break; // redraws outside the band count too, so a bandless area ends
        }
    }
    segment.discardUnplacedObject(pending);
}

void placeClusterContInArea(AObjectPoolEntry& entry, AWorldSegment& segment, const ANamedArea& area)
{
    const glm::vec2 c = anchorOf(entry, segment, area);
    const int32_t n = truncCount(area.m_areaValue * entry.m_density);
    const float rx = area.m_halfWidth;
    const float ry = area.m_halfHeight;
    // The region is the area's ellipse; a zero half axis admits no point, so nothing is placed.
    growClusterCont(entry, segment, c, n, false, [&area, rx, ry](glm::vec2 p) {
        const float dx = p.x - area.m_centre.x;
        const float dy = p.y - area.m_centre.y;
        return rx > 0.0f && ry > 0.0f && dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1.0f;
    });
}
