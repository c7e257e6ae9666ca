// The trigger point (see trigger_point.h).
#include "objects/trigger_point.h"

#include "core/key_value_map.h"
#include "objects/action_parser.h"
#include "objects/moving_object.h"
#include "objects/record_io.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace {

// Record offsets (bytes) after the common head.
constexpr size_t kActionOffset = 52;
// The script's string index fills bytes 52 to 55, so mode, fired and has-cell each take one byte
// from 56 on, and byte 59 is written as zero.
constexpr size_t kModeOffset = 56;
constexpr size_t kFiredOffset = 57;
constexpr size_t kHasCellOffset = 58;
constexpr size_t kPaddingOffset = 59;

} // namespace

ATriggerPoint::ATriggerPoint()
{
    m_classId = kClassId;
    m_typeId = kTypeId;
}

// The root set-up runs first, then the class's type id is written again and the trigger is
// re-armed.
void ATriggerPoint::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    m_fired = false;
}

void ATriggerPoint::parseExtraArg(const XKKeyValueMap& args)
{
    m_action = args.getString("cv_action");
    const std::string activator = args.getString("cv_activator");
    // A missing or unknown activator string falls back to the avatar mode.
    if (activator == "animal")
        m_activatorMode = kTriggerByAnimal;
    else if (activator == "anything")
        m_activatorMode = kTriggerByAnything;
    else
        m_activatorMode = kTriggerByAvatar;
    m_cell = nullptr;
    // The cell layout needs a segment to search; without one the trigger keeps the radius layout.
    if (args.getString("cv_layout") == "cell" && m_segment != nullptr)
        m_cell = m_segment->m_voronoiGraph.findNearestCell(glm::vec2(m_position));
    const float radius = args.getFloat("cv_radius");
    // A missing or zero radius becomes 100 world units. With a cell, place() replaces this radius
    // with one taken from the cell's box.
    m_aabbRadius = radius != 0.0f ? radius : kTriggerDefaultRadius;
    // place() reads m_cell and m_aabbRadius, so it must run after both are set.
    place();
}

void ATriggerPoint::place()
{
    const auto groundAt = [this](glm::vec2 p) {
        return m_segment != nullptr ? m_segment->getGroundHeight(p.x, p.y) : 0.0f;
    };
    if (m_cell != nullptr) {
        m_box = m_cell->m_box;
        // The foot sits kTriggerDepth below the ground at the cell centre; for example, ground at
        // 40 gives z = -60.
        m_position = glm::vec3(m_cell->m_centre, groundAt(m_cell->m_centre) - kTriggerDepth);
        // For example, a 200 x 120 cell box gives a radius of 100.
        m_aabbRadius = std::max(m_box.maxX - m_box.minX, m_box.maxY - m_box.minY) * 0.5f;
    } else {
        m_position.z = groundAt(glm::vec2(m_position)) - kTriggerDepth;
        // The box is a square with sides of twice the radius, centred on the position.
        m_box = {m_position.x - m_aabbRadius, m_position.y - m_aabbRadius, m_position.x + m_aabbRadius,
            m_position.y + m_aabbRadius};
    }
    // The collision body mirrors the box and position just computed, so place() must rerun
    // whenever they change.
    m_body.radius = m_aabbRadius;
    m_body.height = kTriggerHeight;
    m_body.kind = kTrigger;
    m_body.x = m_position.x;
    m_body.y = m_position.y;
    m_body.z = m_position.z;
}

bool ATriggerPoint::accepts(const AGameObject& mover) const
{
    switch (m_activatorMode) {
    case kTriggerByAvatar:
        return mover.m_typeId == kTypeIdAvatar;
    case kTriggerByAnimal:
        // An animal is any creature-flagged object that is not the avatar.
        return mover.m_typeId != kTypeIdAvatar && (mover.m_flags & kObjectFlagCreature) != 0;
    case kTriggerByAnything:
        return true;
    // A mode byte outside 1..3, as a loaded record can hold, accepts no mover.
    default:
        return false;
    }
}

void ATriggerPoint::onTriggerEnter(AMovingObject* mover)
{
    // A trigger that has already fired ignores every later entry.
    if (m_fired || mover == nullptr || !accepts(*mover) || m_segment == nullptr)
        return;
    if (m_cell != nullptr) {
        glm::vec2 point(mover->m_position);
        // The mover must still be inside the cell after being moved outward by twice its body
        // radius. For example, a radius of 10 means a shift of 20. A mover that fails this check
        // leaves the trigger armed, so a later entry can still fire it.
        if (!pushPointOutOfPolygon(*m_cell, point, kTriggerCellMargin * mover->m_body.radius))
            return;
    }
    m_segment->addLogicObject(new AActionParser(m_action, this, mover));
    // Setting the flag right after handing the script to the segment makes each trigger fire at
    // most once.
    m_fired = true;
}

bool ATriggerPoint::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!recordio::checkSize(record.size(), kRecordSize, "Trigger point"))
        return false;
    // The body and the base come first; the class's own fields follow them at fixed offsets.
    if (!serializeBody(record) || !serializeBase(record, strings))
        return false;
    recordio::store<uint32_t>(record, kActionOffset, strings.getIndex(m_action));
    recordio::store<uint8_t>(record, kModeOffset, m_activatorMode);
    recordio::store<uint8_t>(record, kFiredOffset, m_fired ? 1 : 0);
    recordio::store<uint8_t>(record, kHasCellOffset, m_cell != nullptr ? 1 : 0);
    recordio::clear(record, kPaddingOffset, 1);
    return true;
}

bool ATriggerPoint::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!recordio::checkSize(record.size(), kRecordSize, "Trigger point"))
        return false;
    // The script is looked up in the string table by the index stored at kActionOffset. A failed
    // lookup rejects the whole record.
    const std::string* action = recordio::loadString(record, kActionOffset, strings, "Trigger point");
    if (action == nullptr || !deserializeBody(record) || !deserializeBase(record, strings))
        return false;
    m_action = *action;
    m_activatorMode = recordio::load<uint8_t>(record, kModeOffset);
    m_fired = recordio::load<uint8_t>(record, kFiredOffset) != 0;
    m_cell = nullptr;
    // Only a flag is stored for the cell, so the cell is found again as the one nearest the
    // restored position.
    if (recordio::load<uint8_t>(record, kHasCellOffset) != 0 && m_segment != nullptr)
        m_cell = m_segment->m_voronoiGraph.findNearestCell(glm::vec2(m_position));
    // Without a segment there is no ground to place on: the stored height stays.
    const float storedZ = m_position.z;
    // place() recomputes the box, radius and body from the restored position and cell. This also
    // rebuilds a radius-layout box from the loaded radius.
    place();
    if (m_segment == nullptr)
        setZ(storedZ);
    return true;
}
