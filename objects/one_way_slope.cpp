// The one-way slope (see one_way_slope.h).
#include "objects/one_way_slope.h"

#include "objects/moving_object.h"
#include "objects/record_io.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Record offsets (bytes) after the common head.
constexpr size_t kEndAOffset = 52;
// Each vector takes two f32 (8 bytes), so end A, end B, the normal and the landing point lie back
// to back from 52 to 84, and the two heights follow at 84 and 88, ending at 92.
constexpr size_t kEndBOffset = 60;
constexpr size_t kNormalOffset = 68;
constexpr size_t kLandingOffset = 76;
constexpr size_t kUpperOffset = 84;
constexpr size_t kLowerOffset = 88;

void storeVec(std::span<uint8_t> record, size_t offset, glm::vec2 v)
{
    recordio::store<float>(record, offset, v.x);
    recordio::store<float>(record, offset + 4, v.y);
}

glm::vec2 loadVec(std::span<const uint8_t> record, size_t offset)
{
    return {recordio::load<float>(record, offset), recordio::load<float>(record, offset + 4)};
}

// The z part of the 3D cross product: positive when v lies counter-clockwise of u, negative when
// clockwise; for example cross((1,0),(0,1)) = 1.
float cross(glm::vec2 u, glm::vec2 v)
{
    return u.x * v.y - u.y * v.x;
}

} // namespace

void AOneWaySlope::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    // The protected flags keep the slope out of scenery clearing, including the clearing it does
    // itself in its first update.
    m_flags |= kObjectFlagsProtected;
    // The clearing is left to the first update rather than done here.
    m_clearingPending = true;
    m_typeId = kTypeId;
}

void AOneWaySlope::place(glm::vec2 endA, glm::vec2 endB, glm::vec2 edgeNormal, float upperHeight, float lowerHeight,
    glm::vec2 landingPoint)
{
    m_endA = endA;
    m_endB = endB;
    m_edgeNormal = edgeNormal;
    m_upperHeight = upperHeight;
    m_lowerHeight = lowerHeight;
    m_landingPoint = landingPoint;
    m_position.z = upperHeight;
    m_body.x = m_position.x;
    m_body.y = m_position.y;
    m_body.z = upperHeight;
    // For example, ends 60 apart give radius 30; ends 300 apart give 150, clamped to 100.
    m_body.radius = std::clamp(glm::distance(endA, endB) * 0.5f, kOneWaySlopeMinRadius, kOneWaySlopeMaxRadius);
    m_body.height = kOneWaySlopeHeight;
    m_aabbRadius = m_body.radius;
}

void AOneWaySlope::update(float /*dt*/)
{
    // Runs once: the circle of kOneWaySlopeClearRadius is passed a base height
    // kOneWaySlopeClearDepth below the slope's upper height.
    if (m_clearingPending) {
        m_clearingPending = false;
        if (m_segment != nullptr) {
            m_segment->clearSceneryInCircle(glm::vec2(m_position), m_position.z - kOneWaySlopeClearDepth,
                kOneWaySlopeClearRadius, kOneWaySlopeClearHeight);
        }
    }
    if (m_heldAvatar == nullptr)
        return;
    const float r = m_body.radius;
    const glm::vec2 d = glm::vec2(m_heldAvatar->m_position) - glm::vec2(m_position);
    const float dist = glm::length(d);
    // Once the avatar's centre is outside the radius the slope lets it go, so onTriggerEnter can
    // take it, or another avatar, again.
    if (dist > r) {
        m_heldAvatar = nullptr;
        return;
    }
    // Only on the side the normal points to and within 0.9 of the radius (45 units for radius 50);
    // the sender slot is set first so the avatar can read this slope's fields, and the message
    // repeats each update while both conditions hold.
    if (glm::dot(d, m_edgeNormal) > 0.0f && dist < kOneWaySlopeSendShare * r) {
        if (m_segment != nullptr)
            m_segment->setMessageSender(this);
        m_heldAvatar->onMessage(kMessageGoDownSlope);
    }
}

void AOneWaySlope::onTriggerEnter(AMovingObject* mover)
{
    // Only an avatar-typed mover is taken, and only while no avatar is held, so the first one to
    // enter is kept.
    if (mover != nullptr && mover->m_typeId == kTypeIdAvatar && m_heldAvatar == nullptr)
        m_heldAvatar = mover;
}

bool AOneWaySlope::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!recordio::checkSize(record.size(), kRecordSize, "One-way slope"))
        return false;
    if (!serializeBody(record) || !serializeBase(record, strings))
        return false;
    storeVec(record, kEndAOffset, m_endA);
    storeVec(record, kEndBOffset, m_endB);
    storeVec(record, kNormalOffset, m_edgeNormal);
    storeVec(record, kLandingOffset, m_landingPoint);
    recordio::store<float>(record, kUpperOffset, m_upperHeight);
    recordio::store<float>(record, kLowerOffset, m_lowerHeight);
    return true;
}

bool AOneWaySlope::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!recordio::checkSize(record.size(), kRecordSize, "One-way slope"))
        return false;
    // All ten floats (four vectors and two heights) are checked before the body or base is read,
    // so a record with a NaN or infinity changes nothing.
    float fields[10];
    for (size_t i = 0; i < 10; ++i) {
        fields[i] = recordio::load<float>(record, kEndAOffset + 4 * i);
        if (!std::isfinite(fields[i])) {
            logError("One-way slope record holds a value that is not a number, record skipped.\n");
            return false;
        }
    }
    if (!deserializeBody(record) || !deserializeBase(record, strings))
        return false;
    m_endA = loadVec(record, kEndAOffset);
    m_endB = loadVec(record, kEndBOffset);
    m_edgeNormal = loadVec(record, kNormalOffset);
    m_landingPoint = loadVec(record, kLandingOffset);
    m_upperHeight = recordio::load<float>(record, kUpperOffset);
    m_lowerHeight = recordio::load<float>(record, kLowerOffset);
    // A held avatar is not restored, and no clearing is queued again.
    m_heldAvatar = nullptr;
    m_clearingPending = false;
    flagEdge();
    return true;
}

void AOneWaySlope::flagEdge()
{
    // Without a segment or a nearest cell, no edge is flagged.
    if (m_segment == nullptr)
        return;
    AVoronoiCell* cell = m_segment->m_voronoiGraph.findNearestCell(glm::vec2(m_position));
    if (cell == nullptr)
        return;
    const glm::vec2 direction = glm::vec2(m_position) - cell->m_centre;
    for (AVoronoiEdge& edge : cell->m_edges) {
        // Picks the edge whose sector holds the direction: counter-clockwise of the start vector
        // and not past the end vector; with start (1,0), end (0,1) and direction (1,1) the two
        // crosses are -1 and 1, so it matches.
        if (!(cross(direction, edge.m_startFromCentre) < 0.0f && cross(direction, edge.m_endFromCentre) >= 0.0f))
            continue;
        const float across = edge.m_neighbour != nullptr ? edge.m_neighbour->m_height : 0.0f;
        // A lower cell across means this edge leads downhill and is flagged; otherwise (equal
        // heights included) the edge leading back into this cell is flagged.
        if (across < cell->m_height)
            edge.m_flags |= kEdgeFlagOneWay;
        else if (edge.m_reverse != nullptr)
            edge.m_reverse->m_flags |= kEdgeFlagOneWay;
        // Only the first matching edge is considered.
        return;
    }
}
