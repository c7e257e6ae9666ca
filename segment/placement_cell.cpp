// Filling one cell from its object pools (see placement_cell.h).
#include "segment/placement_cell.h"

#include "core/log.h"
#include "core/random.h"
#include "creatures/attack_reach.h"
#include "objects/game_object.h"
#include "objects/object_helpers.h"
#include "objects/quad_tree_item.h"
#include "objects/voronoi_graph.h"
#include "segment/object_pool.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kTinyLength = 1e-8f;

float percent(AWorldSegment& segment)
{
    return segment.m_random.percent();
}

// min + word mod (max - min + 1); a reversed range gives min, without a modulo of 0.
int32_t drawCount(AWorldSegment& segment, int32_t min, int32_t max)
{
    // The word is drawn before the range check, so every call advances the segment's generator by
    // one draw whatever the range. For example, min 2 and max 5 give span 4 and a result of 2 +
    // word mod 4, in 2..5.
    const uint32_t word = segment.m_random.nextUInt32();
    if (max < min)
        return min;
    // Unsigned arithmetic keeps the span free of signed overflow. It wraps to 0 only for the full
    // range (INT32_MIN to INT32_MAX), which then returns min.
    const uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
    return span == 0u ? min : min + static_cast<int32_t>(word % span);
}

const AObjectPoolSettings* chooseSettings(const ACellPools& pools, AWorldSegment& segment)
{
    if (pools.settings.empty())
        return nullptr;
    // A single settings entry takes no draw, so a one-pool cell uses one generator word fewer here
    // than a cell with several pools.
    if (pools.settings.size() == 1)
        return pools.settings[0];
    // The settings are drawn apart from the pool draws in pickCandidates, so the chosen settings
    // need not belong to the pool the candidates come from.
    return pools.settings[segment.m_random.nextUInt32() % static_cast<uint32_t>(pools.settings.size())];
}

using SegmentOf = const AObjectPoolSegment* (AObjectPool::*)() const;

// Appends candidate lines to `out` from the pool segment chosen by `segmentOf` (node, noise or
// path). The count is capped at kMaxCandidatePicks before any pick.
void pickCandidates(const ACellPools& pools, int32_t count, SegmentOf segmentOf, APoolCandidates& out,
    AWorldSegment& segment)
{
    if (pools.pools.empty())
        return;
    count = std::min(count, kMaxCandidatePicks);
    auto pickFrom = [&](const AObjectPool* pool, int32_t n) {
        // A null pool or a pool without that segment adds nothing, so `out` may end shorter than
        // `count`, or empty.
        const AObjectPoolSegment* list = pool != nullptr ? (pool->*segmentOf)() : nullptr;
        if (list != nullptr)
            pickRandomPoolEntries(list->m_items, n, out, segment.m_random);
    };
    // With one pool, all picks come from it in one call. With several pools, each pick first draws
    // a pool and then asks for one entry: three pools and count 4 give four pool draws.
    if (pools.pools.size() == 1) {
        pickFrom(pools.pools[0], count);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        pickFrom(pools.pools[segment.m_random.nextUInt32() % static_cast<uint32_t>(pools.pools.size())], 1);
}

// Settings and node candidates, the first steps of every fill; null settings when
// the fill has nothing to work with.
const AObjectPoolSettings* prepareFill(const ACellPools& pools, AWorldSegment& segment, APoolCandidates& nodes)
{
    // Draw order: settings, then the count, then the picks. The count is drawn even when there is
    // no pool, so the generator advances the same way up to that point.
    const AObjectPoolSettings* settings = chooseSettings(pools, segment);
    if (settings == nullptr)
        return nullptr;
    const int32_t n = drawCount(segment, settings->nrObjectTypesMin, settings->nrObjectTypesMax);
    if (pools.pools.empty())
        return nullptr;
    // A negative count from the settings becomes 0. That picks nothing, and the fill then ends
    // with null.
    pickCandidates(pools, std::max(n, 0), &AObjectPool::node, nodes, segment);
    // Null here also covers pools whose node segments are all missing.
    return nodes.empty() ? nullptr : settings;
}

void pickSecondary(const ACellPools& pools, const AObjectPoolSettings& settings, SegmentOf segmentOf,
    APoolCandidates& out, AWorldSegment& segment)
{
    // The noise range of the settings sizes both the noise list (noise fill) and the path list
    // (path fill).
    const int32_t m = drawCount(segment, settings.noiseObjectTypesMin, settings.noiseObjectTypesMax);
    pickCandidates(pools, std::max(m, 0), segmentOf, out, segment);
}

// A path piece passes within `reach` of the point: the piece as a polyline of
// kPathPieceSteps chords, each tested as a segment.
constexpr int32_t kPathPieceSteps = 16;
constexpr float kPathPieceSlack = 64.0f; // how far a piece may bulge out of its cell's box

// Samples the cubic at 17 points (t = 0, 1/16, ..., 1) and tests each chord between neighbours, so
// the test follows the chords rather than the exact curve.
bool pieceComesWithin(const ACubicCurve& piece, glm::vec2 point, float reach)
{
    glm::vec2 from = piece.pointAt(0.0f);
    for (int32_t i = 1; i <= kPathPieceSteps; ++i) {
        const glm::vec2 to = piece.pointAt(static_cast<float>(i) / static_cast<float>(kPathPieceSteps));
        // Squared distances are compared without a square root: a reach of 50 means a squared
        // limit of 2500.
        if (distanceSqToSegment(from, to, point) < reach * reach)
            return true;
        from = to;
    }
    return false;
}

// The free-place test of the fills: a free place that keeps solid bodies off the
// trodden paths and attackers away from the start points.
bool fitsFillPlace(const AWorldSegment& segment, const AGameObject* object, float factor)
{
    // Short-circuit order: the path scan (a quad tree query plus curve sampling) and the
    // start-point test run only for a place that is already free.
    return segment.isPlaceFree(object, factor) && !blocksTroddenPath(segment, object->m_body)
        && !threatensStartPoint(segment, *object);
}

bool nearHeight(const AGameObject& object, float reference)
{
    // The band is open: a height difference of exactly kPlaceHeightBand fails, 99.9 passes.
    const float d = object.m_position.z - reference;
    return d > -kPlaceHeightBand && d < kPlaceHeightBand;
}

// An object of a given pool line and name, placed as a group member.
struct GroupMember {
    glm::vec2 position{0.0f};
    float z = 0.0f;
    float radius = 0.0f;
    // The pool line the member came from. When it is null or has no names, the member's children
    // always draw fresh candidates.
    const AObjectPoolItem* item = nullptr;
    // Index into item->m_names of the member's name; children either copy it or step away from it.
    int32_t nameIndex = 0;
};

// Steps 3 and 4 of the node fill: the children of every parent. False ends the fill.
bool placeChildren(const std::vector<GroupMember>& parents, std::vector<GroupMember>* children, int32_t countMin,
    int32_t countMax, float sameRand, float sizeRand, bool outerRing, float groupRadius,
    const APoolCandidates& candidates, AWorldSegment& segment)
{
    // Each parent draws its own child count. A child either takes a fresh candidate or, when the
    // percent draw is below sameRand, stays on the parent's pool line.
    for (const GroupMember& parent : parents) {
        const int32_t count = drawCount(segment, countMin, countMax);
        for (int32_t k = 0; k < count; ++k) {
            GroupMember member;
            AGameObject* object = nullptr;
            // The percent draw comes first, so it is taken even for a parent without a line, and
            // the generator advances the same way for every child.
            if (percent(segment) >= sameRand || parent.item == nullptr || parent.item->m_names.empty()) {
                object = AObjectPool::createRandomObject(candidates, parent.position, segment, &member.item,
                    &member.nameIndex);
            } else {
                member.item = parent.item;
                const int32_t names = static_cast<int32_t>(parent.item->m_names.size());
                // A percent of sizeRand or more keeps the parent's exact name; otherwise the child
                // takes another name of the same line.
                if (percent(segment) >= sizeRand) {
                    member.nameIndex = parent.nameIndex;
                } else if (names > 1) {
                    // Draws from names − 1 slots and moves indices at or above the parent's up by
                    // one, so the parent's own name is skipped. For a parent at index 1 of 3
                    // names, draws 0 and 1 become 0 and 2.
                    int32_t index = static_cast<int32_t>(
                        segment.m_random.nextUInt32() % static_cast<uint32_t>(names - 1));
                    if (index >= parent.nameIndex)
                        ++index;
                    member.nameIndex = index;
                } else {
                    // A line of one name offers nothing else, so the child repeats it.
                    member.nameIndex = 0;
                }
                object = createPoolObject(parent.item->m_names[static_cast<size_t>(member.nameIndex)],
                    parent.position, segment);
            }
            // A failed creation or placement stops this parent and all later ones. The caller sees
            // false and skips the next step.
            if (object == nullptr)
                return false;
            const float m = object->m_body.radius;
            // Inner ring (step 3): from touching the parent out to 2·parent radius + child radius.
            // Outer ring (step 4): out to the group radius minus the child's radius. With parent
            // 10, child 5 and group 200, this gives 15..25 and 15..195.
            const float maxDistance = outerRing ? groupRadius - m : 2.0f * parent.radius + m;
            if (!placeObjectNear(object, parent.position, parent.z, m + parent.radius, maxDistance, segment))
                return false;
            // Step 4 passes null: its children are placed but not collected, since no later step
            // grows from them.
            if (children != nullptr) {
                member.position = {object->m_position.x, object->m_position.y};
                member.z = object->m_position.z;
                member.radius = m;
                children->push_back(member);
            }
        }
    }
    return true;
}

} // namespace

// Only the highest priority's pairs survive, and equal priorities accumulate. Priorities 2, 5, 5,
// 3 arriving in that order leave the two priority-5 pairs.
void ACellPools::assign(int32_t areaPriority, AObjectPool* pool, AObjectPoolSettings* poolSettings)
{
    if (pools.empty()) {
        priority = areaPriority;
    } else if (areaPriority != priority) {
        if (areaPriority < priority)
            return;
        // Both lists are cleared and appended together, so pools and settings stay parallel index
        // by index.
        pools.clear();
        settings.clear();
        priority = areaPriority;
    }
    pools.push_back(pool);
    settings.push_back(poolSettings);
}

void createObjectInCell(AWorldSegment& segment, AVoronoiCell& cell, const ACellPools& pools)
{
    if (pools.settings.empty()) {
        logError("Settings missing in createObjectInCell()\n");
        return;
    }
    // A cell with path pieces always takes the path fill, with no percent draw.
    if (!cell.m_pathSegments.empty()) {
        fillCellAlongPaths(pools, cell, segment);
        return;
    }
    // One draw splits the range by the first settings entry. With step0NoiseRand 30 and
    // step0EmptyRand 20, p below 30 gives the noise fill, 30 up to 50 leaves the cell empty, and
    // 50 or more grows a node group.
    const float p = percent(segment);
    const AObjectPoolSettings& first = *pools.settings[0];
    if (p < first.step0NoiseRand) {
        fillCellWithNoise(pools, cell, segment);
    } else if (p >= first.step0NoiseRand + first.step0EmptyRand) {
        const float a = randomAngle();
        const float r = randomFloatRange(0.0f, kNodeOffsetMax);
        // Cell radius 100 puts the node at most 20 units from the centre, in a random direction.
        const glm::vec2 node = cell.m_centre + glm::vec2{std::cos(a), std::sin(a)} * r * cell.m_radius;
        fillCellAroundNode(pools, node, cell.m_radius, segment);
    }
}

bool blocksTroddenPath(const AWorldSegment& segment, const ACollisionBody& body)
{
    // Only static bodies are tested; every other kind passes at once.
    if (body.kind != kStatic)
        return false;
    const glm::vec2 point{body.x, body.y};
    const float reach = body.radius + kTroddenPathClearance;
    // The cell query box is widened by kPathPieceSlack because a piece can bulge beyond its cell's
    // box. A cell whose box misses the reach square may still hold a nearby piece.
    const float around = reach + kPathPieceSlack;
    // The vector is kept per thread and cleared on each call, so repeated calls reuse its storage.
    thread_local std::vector<AQuadTreeItem*> cells;
    cells.clear();
    segment.m_voronoiGraph.getCellIndex().getObjectsInRect(
        ABox{point.x - around, point.y - around, point.x + around, point.y + around}, cells);
    for (const AQuadTreeItem* item : cells) {
        for (const ACubicCurve& piece : static_cast<const AVoronoiCell*>(item)->m_pathSegments) {
            if (pieceComesWithin(piece, point, reach))
                return true;
        }
    }
    return false;
}

bool threatensStartPoint(const AWorldSegment& segment, const AGameObject& object)
{
    const float reach = avatarAttackReach(object.m_typeId);
    // A reach of zero, below zero or NaN fails this test, so the object counts as harmless.
    if (!(reach > 0.0f))
        return false;
    const glm::vec2 at{object.m_position.x, object.m_position.y};
    // Without start points the distance is measured from the world origin (0, 0).
    if (segment.m_startPoints.empty())
        return glm::length(at) < reach;
    // The comparison is strict: an object at exactly its reach passes.
    return std::any_of(segment.m_startPoints.begin(), segment.m_startPoints.end(),
        [&](const ASpawnPoint& point) { return glm::distance(at, glm::vec2{point.x, point.y}) < reach; });
}

bool placeObjectNear(AGameObject* object, glm::vec2 centre, float referenceHeight, float minDistance,
    float maxDistance, AWorldSegment& segment)
{
    if (object == nullptr)
        return false;
    // Each try draws the angle, then a distance that is uniform in length rather than area, so the
    // inner part of the ring gets more tries per square unit.
    for (int32_t i = 0; i < kPlaceNearTries; ++i) {
        const float angle = segment.m_random.float01() * kTwoPi;
        const float d = minDistance + (maxDistance - minDistance) * segment.m_random.float01();
        object->setPositionOnGround(centre.x + std::cos(angle) * d, centre.y + std::sin(angle) * d);
        if (nearHeight(*object, referenceHeight) && fitsFillPlace(segment, object, kPlaceNearOverlap)) {
            // Added immediately (true), so the free-place test of the next group member already
            // sees this object.
            addPlacedObject(segment, object, true);
            return true;
        }
    }
    // The object is discarded here, so a caller must not use the pointer after a false answer.
    segment.discardUnplacedObject(object);
    return false;
}

void fillCellAroundNode(const ACellPools& pools, glm::vec2 point, float cellRadius, AWorldSegment& segment)
{
    APoolCandidates candidates;
    const AObjectPoolSettings* settings = prepareFill(pools, segment, candidates);
    if (settings == nullptr)
        return;
    // The group radius is the cell radius times maxRadiusFactor; for example, 100 × 1.5 gives 150.
    const float groupRadius = cellRadius * settings->maxRadiusFactor;

    // Step 1: the centre object; its size steers the ring whether it stays or not.
    AGameObject* centre = AObjectPool::createRandomObject(candidates, point, segment);
    if (centre == nullptr)
        return;
    // Radius and height are read before the centre may be discarded, because the ring still uses
    // them afterwards.
    const float r1 = centre->m_body.radius;
    const float z1 = centre->m_position.z;
    // The centre is dropped when its place is not free or when the percent draw is below
    // step1Rand. The percent draw is only taken for a free place.
    if (!fitsFillPlace(segment, centre, kPlaceNearOverlap) || percent(segment) < settings->step1Rand)
        segment.discardUnplacedObject(centre);
    else
        addPlacedObject(segment, centre, true);

    // Step 2: the ring around the node point.
    std::vector<GroupMember> ring;
    // Ring members start at the node point and are moved to between 2·r1 and the group radius
    // around it, held to the height band of the centre object.
    const int32_t c2 = drawCount(segment, settings->step2RandMin, settings->step2RandMax);
    for (int32_t i = 0; i < c2; ++i) {
        GroupMember member;
        AGameObject* object = AObjectPool::createRandomObject(candidates, point, segment, &member.item,
            &member.nameIndex);
        // Any failed creation or placement ends the whole fill, so no clusters grow from a partial
        // ring.
        if (object == nullptr)
            return;
        member.radius = object->m_body.radius;
        if (!placeObjectNear(object, point, z1, 2.0f * r1, groupRadius, segment))
            return;
        member.position = {object->m_position.x, object->m_position.y};
        member.z = object->m_position.z;
        ring.push_back(member);
    }
    // Steps 3 and 4: clusters around the ring, then a looser fringe.
    std::vector<GroupMember> clusters;
    // Step 3 collects its children as the parents of step 4; a false return skips step 4.
    if (!placeChildren(ring, &clusters, settings->step3RandMin, settings->step3RandMax, settings->step3SameRand,
            settings->step3SizeRand, false, groupRadius, candidates, segment))
        return;
    placeChildren(clusters, nullptr, settings->step4RandMin, settings->step4RandMax, settings->step4SameRand,
        settings->step4SizeRand, true, groupRadius, candidates, segment);
}

void fillCellWithNoise(const ACellPools& pools, AVoronoiCell& cell, AWorldSegment& segment)
{
    APoolCandidates candidates;
    const AObjectPoolSettings* settings = prepareFill(pools, segment, candidates);
    if (settings == nullptr)
        return;
    const int32_t large = drawCount(segment, settings->noiseLargeNrMin, settings->noiseLargeNrMax);
    for (int32_t i = 0; i < large; ++i) {
        AGameObject* object = AObjectPool::createRandomObject(candidates, cell.m_centre, segment);
        if (object == nullptr)
            return;
        // h is the object's ground height at the cell centre, and every try must land within
        // kPlaceHeightBand of it.
        const float h = object->m_position.z;
        bool placed = false;
        for (int32_t t = 0; t < kLargeObjectTries && !placed; ++t) {
            const glm::vec2 p = cell.randomPointInside(segment.m_random);
            object->setPositionOnGround(p.x, p.y);
            placed = nearHeight(*object, h) && fitsFillPlace(segment, object, kPlaceNearOverlap);
        }
        // The first large object that finds no place ends the large-object loop, and later ones
        // are not tried. The noise patch still runs.
        if (!placed) {
            segment.discardUnplacedObject(object);
            break;
        }
        addPlacedObject(segment, object, false); // waits in the add queue: the patch does not see it
    }
    APoolCandidates noise;
    pickSecondary(pools, *settings, &AObjectPool::noise, noise, segment);
    // The size factor is uniform between min and max. With 0.1, 0.3 and a draw of 0.5 it is 0.2,
    // so a cell of area 10000 gets a budget of 2000 square units.
    const float factor = settings->noiseSizeFactorMin +
        (settings->noiseSizeFactorMax - settings->noiseSizeFactorMin) * segment.m_random.float01();
    spreadNoiseObjects(noise, cell.m_area * factor, cell.m_centre, cell.m_height, settings->noiseSpread,
        settings->noiseOverlap, settings->noiseStepDistMin, settings->noiseStepDistMax, cell, segment);
}

float spreadNoiseObjects(const APoolCandidates& candidates, float budget, glm::vec2 start, float referenceHeight,
    int32_t spread, float overlap, float stepMin, float stepMax, AVoronoiCell& cell, AWorldSegment& segment)
{
    // An empty candidate list returns before any draw.
    if (candidates.empty())
        return 0.0f;
    std::deque<glm::vec2> queue{start};
    float covered = 0.0f;
    int32_t fails = 0;
    AGameObject* pending = AObjectPool::createRandomObject(candidates, start, segment);
    if (pending == nullptr)
        return 0.0f;
    // The margin of the first object sets the noise band for every object of the patch.
    const float margin = pending->getNoiseMargin();
    const float low = margin - kNoiseBandLimit;
    const float high = std::max(low, kNoiseBandLimit - margin);
    // The anchor value is clamped so that ns ± margin stays within ±kNoiseBandLimit. Margin 0.4
    // clamps to [−1.2, 1.2]; a margin of 1.6 or more pins ns to margin − 1.6.
    const float ns = std::clamp(fractalNoise(start.x, start.y), low, high);
    bool fresh = true; // the first object stands at the start point already
    while (budget > 0.0f && covered < budget && !queue.empty()) {
        const glm::vec2 q = queue.front();
        queue.pop_front();
        // A refused object stays pending and is moved to the next queued point. Only an accepted
        // one is replaced by a fresh creation at the next point.
        if (pending == nullptr) {
            pending = AObjectPool::createRandomObject(candidates, q, segment);
            if (pending == nullptr)
                return 0.0f;
        } else if (!fresh) {
            pending->setPositionOnGround(q.x, q.y);
        }
        fresh = false;
        bool accepted = nearHeight(*pending, referenceHeight) && fitsFillPlace(segment, pending, overlap);
        // Noise-bound objects also need the noise value at their point to lie within margin of ns.
        // Other objects need only the height band and a free place.
        if (accepted && (pending->m_flags & kObjectFlagNoiseBound) != 0) {
            const float z = fractalNoise(q.x, q.y);
            accepted = z >= ns - margin && z <= ns + margin;
        }
        if (!accepted) {
            // Refusals are counted in a row and reset by each acceptance. The 101st refusal in a
            // row ends the patch, even with points still queued.
            if (++fails > kPatchMaxFails)
                break;
            continue;
        }
        AGameObject* kept = pending;
        pending = nullptr;
        fails = 0;
        const float r = kept->m_body.radius;
        addPlacedObject(segment, kept, true);
        // Coverage counts each object's disc: radius 10 adds about 314 square units.
        covered += kPi * r * r;
        // Each accepted object queues `spread` points. Each goes out from q along a random edge's
        // normal by stepMin..stepMax radii, then aside by 0.5..1.5 radii. Radius 10 with steps 2
        // and 4 gives 20 to 40 out and 5 to 15 aside.
        if (covered < budget && spread >= 1 && !cell.m_edges.empty()) {
            for (int32_t k = 0; k < spread; ++k) {
                const AVoronoiEdge& e =
                    cell.m_edges[segment.m_random.nextUInt32() % static_cast<uint32_t>(cell.m_edges.size())];
                const float d1 = r * stepMin + (r * stepMax - r * stepMin) * segment.m_random.float01();
                const glm::vec2 c = q + e.m_normal * d1;
                const float angle = randomAngle();
                const float d2 = 0.5f * r + r * segment.m_random.float01();
                queue.push_back(c + glm::vec2{std::cos(angle), std::sin(angle)} * d2);
            }
        }
    }
    // Any leftover pending object is discarded; the returned area counts placed objects only.
    segment.discardUnplacedObject(pending);
    return covered;
}

void fillCellAlongPaths(const ACellPools& pools, AVoronoiCell& cell, AWorldSegment& segment)
{
    APoolCandidates nodes;
    const AObjectPoolSettings* settings = prepareFill(pools, segment, nodes);
    if (settings == nullptr)
        return;
    APoolCandidates paths;
    pickSecondary(pools, *settings, &AObjectPool::path, paths, segment);
    if (paths.empty())
        return;
    // One budget is shared by the objects and patches of all path pieces of the cell.
    const float budget = cell.m_area * settings->pathAreaFactor;
    float covered = 0.0f;
    // The fail count is never reset by a success. Once it reaches kPathFillMaxFails, each
    // remaining piece skips its loop.
    int32_t fails = 0;
    AGameObject* pending = nullptr;
    for (const ACubicCurve& piece : cell.m_pathSegments) {
        if (!(covered < budget))
            break;
        while (fails < kPathFillMaxFails && covered < budget) {
            const float t = segment.m_random.float01();
            const glm::vec2 p = piece.pointAt(t);
            // Tangent of the piece as the derivative of a·t³ + b·t² + c·t + …; turning it by 90°
            // gives the normal.
            const glm::vec2 d = 3.0f * t * t * piece.a + 2.0f * t * piece.b + piece.c;
            glm::vec2 n{-d.y, d.x};
            const float length = glm::length(n);
            // A zero tangent leaves the normal zero, so the object or patch then lands on the path
            // point itself.
            if (length > kTinyLength)
                n /= length;
            // The offset from the path grows with the noise value: noise −1, 0 and 1 give 12, 44.5
            // and 77 units.
            const float off = std::fabs((fractalNoise(p.x, p.y) + 1.0f) * 0.5f) * 65.0f + 12.0f;
            // The side of the path is a coin flip on each try.
            if (segment.m_random.float01() < 0.5f)
                n = -n;
            // A patch starts 10 units beyond the base offset, draws from the path candidates and
            // may cover at most three quarters of the whole budget.
            if (percent(segment) < settings->pathNoiseRand) {
                const glm::vec2 q = p + n * (off + 10.0f);
                // The patch's height band is taken from the ground at its start point.
                const float patch = spreadNoiseObjects(paths, 0.75f * budget, q, segment.getGroundHeight(q),
                    settings->pathNoiseSpread, settings->noiseOverlap, settings->noiseStepDistMin,
                    settings->noiseStepDistMax, cell, segment);
                covered += patch;
                if (!(patch > 0.0f))
                    ++fails; // a patch that covers nothing counts, so that only-patch settings end too
                continue;
            }
            // A refused node object stays pending and is tried again at the next sampled point.
            if (pending == nullptr) {
                pending = AObjectPool::createRandomObject(nodes, p, segment);
                if (pending == nullptr)
                    return;
            }
            const float r = pending->m_body.radius;
            // The distance is the offset plus 1.2 to 2.0 radii: radius 10 and offset 44.5 give
            // 56.5 to 64.5.
            const float distance = off + (segment.m_random.float01() * 0.8f + 1.2f) * r;
            const glm::vec2 at = p + n * distance;
            pending->setPositionOnGround(at.x, at.y);
            // The apart factor is 1.0, and unlike the other fills there is no height-band test
            // here.
            if (fitsFillPlace(segment, pending, 1.0f)) {
                // Coverage uses the bounding square 4r², not the disc area used by patches.
                covered += 4.0f * r * r;
                addPlacedObject(segment, pending, false);
                pending = nullptr;
            } else {
                ++fails;
            }
        }
    }
    // A node object still pending when the pieces or the budget run out is discarded.
    segment.discardUnplacedObject(pending);
}
