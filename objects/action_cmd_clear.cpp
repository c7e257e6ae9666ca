// The area-clearing command (see action_cmd_clear.h).
#include "objects/action_cmd_clear.h"

#include "objects/area_shape.h"
#include "objects/game_object.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"

#include <algorithm>

namespace {

// Whether (p - centre) lies in the ellipse of the half axes; an ellipse without
// size holds nothing.
bool insideEllipse(glm::vec2 p, glm::vec2 centre, float ax, float ay)
{
    // The negated tests also reject NaN. Cells at progress 0 get half axes of 0 and so are never
    // inside.
    if (!(ax > 0.0f) || !(ay > 0.0f))
        return false;
    const float dx = p.x - centre.x;
    const float dy = p.y - centre.y;
    return dx * dx / (ax * ax) + dy * dy / (ay * ay) <= 1.0f;
}

} // namespace

AActionCmdClear::AActionCmdClear(bool all) : m_all(all)
{
    // Reserving once keeps the per-frame queries from growing the vector.
    m_found.reserve(kClearQueryReserve);
}

void AActionCmdClear::init(int32_t code, const std::string& args, AGameObject* context, AGameObject* activator)
{
    AActionCmd::init(code, args, context, activator);
    std::vector<std::string> pieces;
    splitActionArguments(args, pieces);
    AWorldSegment* segment = getSegment();
    // m_area stays null without a segment, without arguments or for an unknown name; update then
    // finishes on its first call.
    if (segment != nullptr && !pieces.empty())
        m_area = segment->findArea(pieces[0]);
    m_progress = 0.0f;
}

bool AActionCmdClear::update(float dt)
{
    // Progress grows before the checks, by 0.5 per second and clamped at 1: at dt 0.016 it adds
    // 0.008.
    m_progress = std::min(m_progress + kClearRate * dt, 1.0f);
    AWorldSegment* segment = getSegment();
    if (segment == nullptr || m_area == nullptr)
        return true;
    const glm::vec2 centre = m_area->m_centre;
    const float gx = m_area->m_halfWidth * m_progress;
    const float gy = m_area->m_halfHeight * m_progress;
    // Example: half width 500 at progress 0.5 gives gx 250 and a query half width of (250 + 100) *
    // 1.1 = 385, leaving room for bodies whose radius reaches the ellipse.
    const float qx = (gx + kClearQueryMargin) * kClearQueryScale;
    const float qy = (gy + kClearQueryMargin) * kClearQueryScale;
    const ABox query{centre.x - qx, centre.y - qy, centre.x + qx, centre.y + qy};

    m_found.clear();
    segment->m_quadTree.getObjectsInRect(query, m_found);
    for (AQuadTreeItem* item : m_found) {
        if (!m_all && (item->m_flags & kObjectFlagFirstPass) != 0)
            continue;
        const ACollisionBody& body = item->m_body;
        // The ellipse is widened by the body's radius on both axes, so an object touching its edge
        // counts.
        if (insideEllipse({body.x, body.y}, centre, body.radius + gx, body.radius + gy)) {
            segment->setMessageSender(m_context);
            item->onMessage(kActionMessageClear);
        }
    }

    m_found.clear();
    segment->m_voronoiGraph.getCellIndex().getObjectsInRect(query, m_found);
    for (AQuadTreeItem* item : m_found) {
        // The cell index holds Voronoi cells, which this cast relies on.
        auto* cell = static_cast<AVoronoiCell*>(item);
        if (insideEllipse(cell->m_centre, centre, gx, gy)) {
            // This clears the kCellFlagsOpened bit of the cell, and updateEdgeFlagsAround then
            // refreshes the flags of the edges around it.
            cell->m_cellFlags = static_cast<uint8_t>(cell->m_cellFlags & ~kCellFlagsOpened);
            cell->updateEdgeFlagsAround();
        }
    }
    // The command is finished on the frame progress reaches 1, after the full-size ellipse has
    // been applied once.
    return m_progress >= 1.0f;
}
