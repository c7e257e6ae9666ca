// The ring placer (see pattern_placement.h).
#include "patterns/pattern_placement.h"

#include "core/log.h"
#include "core/random.h"
#include "objects/game_object.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"

#include <cmath>
#include <deque>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSeedStep = kPi / 6.0f; // radians between the first candidates
constexpr double kWordScale = 1.0 / 4294967296.0;

// Maps a generator word onto [0, 1] by multiplying by 2^-32 in double: 0x80000000 gives 0.5, and
// the largest words round up to 1 once cast to float.
float unit(uint32_t word)
{
    return static_cast<float>(static_cast<double>(word) * kWordScale);
}

float distanceSq(glm::vec2 a, glm::vec2 b)
{
    const glm::vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

} // namespace

float createPatternObjects(const APoolCandidates& candidates, glm::vec2 centre, float innerRadius, float outerRadius,
    float targetArea, int32_t candidatesPerObject, bool placeCheck, const AVoronoiCell& cell, AWorldSegment& segment)
{
    // The fill is breadth first: twelve seeds on the inner circle at k·π/6 (30° apart, a full
    // turn), then the candidates each placed object adds, taken in order of arrival.
    std::deque<glm::vec2> queue;
    for (int32_t k = 0; k < kPatternRingSeeds; ++k) {
        const float angle = static_cast<float>(k) * kSeedStep;
        queue.push_back(centre + innerRadius * glm::vec2(std::cos(angle), std::sin(angle)));
    }
    const float innerSq = innerRadius * innerRadius;
    const float outerSq = outerRadius * outerRadius;
    float covered = 0.0f;
    AGameObject* pending = nullptr;
    int32_t refusals = 0;
    // A target of 0 or less never enters the loop and returns 0.
    while (covered < targetArea) {
        if (queue.empty())
            break;
        const glm::vec2 p = queue.front();
        queue.pop_front();
        // An object refused by the place check is kept and moved to the next candidate rather than
        // drawn again, so a refusal costs no pool draw.
        AGameObject* object = pending;
        if (object != nullptr) {
            object->m_position = glm::vec3(p, segment.getGroundHeight(p));
            object->updateBounds();
        } else {
            const AObjectPoolItem* item = nullptr;
            int32_t nameIndex = 0;
            object = AObjectPool::createRandomObject(candidates, p, segment, &item, &nameIndex);
            if (object == nullptr)
                break;
            // A body of no size covers nothing and seeds its candidates on its own
            // place: the fill would never end.
            if (!(object->m_body.radius > 0.0f)) {
                logError("Pattern pool entry \"%s\" has a collision radius of %g; no objects placed from it: %s\n",
                    item->m_names[static_cast<size_t>(nameIndex)].c_str(), static_cast<double>(object->m_body.radius),
                    segment.getLevelDefinitionName().c_str());
                segment.discardUnplacedObject(object);
                break;
            }
            object->m_flags |= kObjectFlagNoFade;
        }
        pending = nullptr;
        // Refusals count only in a row: any place that passes the check resets the count, even
        // when addObject then fails.
        if (placeCheck && !segment.isPlaceFree(object, kPatternPlaceFactor)) {
            if (++refusals > kPatternPlaceRefusals) {
                segment.discardUnplacedObject(object);
                return covered;
            }
            pending = object;
            continue;
        }
        refusals = 0;
        const float r = object->m_body.radius;
        const glm::vec2 placed(object->m_position);
        // A failed add covers nothing and seeds no candidates; the loop goes on with the queue.
        if (!segment.addObject(object, true)) {
            segment.discardUnplacedObject(object); // an AGOT of no list (logged)
            continue;
        }
        // Each placed object counts as a full disc, e.g. r = 2 adds about 12.57, overlap or not.
        covered += kPi * r * r;
        // Once the target is reached, no seeding is needed because the loop ends.
        if (covered >= targetArea || candidatesPerObject <= 0 || cell.m_edges.empty())
            continue;
        for (int32_t n = 0; n < candidatesPerObject; ++n) {
            const AVoronoiEdge& edge = cell.m_edges[segment.m_random.nextUInt32() % cell.m_edges.size()];
            const float d = 2.0f * r + 6.0f * r * unit(segment.m_random.nextUInt32());
            const float theta = 2.0f * kPi * unit(randomUInt32());
            const float s = 0.5f * r + r * unit(segment.m_random.nextUInt32());
            const glm::vec2 candidate = placed + d * edge.m_normal + s * glm::vec2(std::cos(theta), std::sin(theta));
            const float dSq = distanceSq(candidate, centre);
            // A candidate is kept only strictly inside the ring; the three segment draws per
            // candidate happen whether it is kept or not.
            if (dSq > innerSq && dSq < outerSq)
                queue.push_back(candidate);
        }
    }
    // A refused object can only still be pending when the queue ran dry; it was never added, so it
    // is discarded here.
    if (pending != nullptr)
        segment.discardUnplacedObject(pending);
    return covered;
}
