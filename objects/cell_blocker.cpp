// The cell blocker (see cell_blocker.h).
#include "objects/cell_blocker.h"

#include "objects/record_io.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>

namespace {

// A game object that fills one Voronoi cell. placeInCell centres it in the cell and sizes its
// bounds and body from the cell's box. A hide-and-leave message hides it and takes it out of the
// segment. serialize and deserialize write and read the box after the body and base fields of a
// fixed-size record.
constexpr size_t kBoxOffset = 52; // four f32 after the head

} // namespace

void ACellBlocker::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    // The type id is set after the base setup so that it is the one kept.
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}

void ACellBlocker::placeInCell(AVoronoiCell* cell)
{
    // A null cell leaves the blocker where it was.
    if (cell == nullptr)
        return;
    m_position = glm::vec3(cell->m_centre, 0.0f);
    m_box = cell->m_box;
    // The radius is half the box's larger side: a 40 × 100 box gives 50. The body radius is a
    // share of that.
    m_aabbRadius = std::max(m_box.maxX - m_box.minX, m_box.maxY - m_box.minY) * 0.5f;
    m_body.radius = kCellBlockerBodyShare * m_aabbRadius;
    m_body.height = kCellBlockerHeight;
    m_body.x = m_position.x;
    m_body.y = m_position.y;
    m_body.z = m_position.z;
}

void ACellBlocker::onMessage(int32_t code)
{
    if (code != kMessageHideAndLeave)
        return;
    // The hidden flag is set even while the segment tears down; only the removal is skipped then.
    m_flags |= kObjectFlagHidden;
    if (m_segment == nullptr || m_segment->isTearingDown())
        return;
    // Removal follows m_agot, and any other kind stays listed but hidden.
    if (m_agot == kAgotStatic)
        m_segment->removeStaticObject(this);
    else if (m_agot == kAgotDynamic)
        m_segment->removeDynamicObject(this);
}

bool ACellBlocker::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!recordio::checkSize(record.size(), kRecordSize, "Cell blocker"))
        return false;
    if (!serializeBody(record) || !serializeBase(record, strings))
        return false;
    recordio::store<float>(record, kBoxOffset, m_box.minX);
    recordio::store<float>(record, kBoxOffset + 4, m_box.minY);
    recordio::store<float>(record, kBoxOffset + 8, m_box.maxX);
    recordio::store<float>(record, kBoxOffset + 12, m_box.maxY);
    return true;
}

bool ACellBlocker::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!recordio::checkSize(record.size(), kRecordSize, "Cell blocker"))
        return false;
    // The box is checked before the body and base are read, so a bad box leaves the object
    // unchanged; m_box is set only once both reads succeed.
    const ABox box{recordio::load<float>(record, kBoxOffset), recordio::load<float>(record, kBoxOffset + 4),
        recordio::load<float>(record, kBoxOffset + 8), recordio::load<float>(record, kBoxOffset + 12)};
    // A box that is not a number would poison the quad tree; an inverted one holds nothing.
    if (!std::isfinite(box.minX) || !std::isfinite(box.minY) || !std::isfinite(box.maxX) ||
        !std::isfinite(box.maxY) || box.minX > box.maxX || box.minY > box.maxY) {
        logError("Cell blocker record holds a box that is not a number or inverted, record skipped.\n");
        return false;
    }
    if (!deserializeBody(record) || !deserializeBase(record, strings))
        return false;
    m_box = box;
    return true;
}
