// The path-placing command (see action_cmd_path_obj.h).
#include "objects/action_cmd_path_obj.h"

#include "objects/game_object.h"
#include "objects/object_desc_manager.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <vector>

// Arguments are read before the path is looked up. An unknown path or a short argument list leaves
// the cursor without a group, so cursorOnPath fails and update finishes on its first call.
void AActionCmdPathObj::init(int32_t code, const std::string& args, AGameObject* context, AGameObject* activator)
{
    AActionCmd::init(code, args, context, activator);
    AWorldSegment* segment = getSegment();
    if (segment == nullptr)
        return;
    std::vector<std::string> pieces;
    splitActionArguments(args, pieces);
    if (pieces.size() < 2)
        return;
    m_descName = pieces[1];
    if (pieces.size() >= 3)
        m_perPiece = std::clamp(readActionInt(pieces[2], "path_obj"), 0, kPathObjMaxPerPiece);
    const ANamedPathGroup* group = segment->findPath(pieces[0]);
    if (group == nullptr)
        return;
    m_cursor = AWorldPathCursor{};
    m_cursor.m_path = group;
    if (!group->paths.empty())
        buildCurve(group->paths.front());
    m_placed = 0;
    m_progress = 0.0f;
    // Resolved once: a descriptor that cannot be loaded is reported once.
    if (m_perPiece > 0) {
        if (AObjectDescManager* descriptors = AObjectDescManager::instance())
            m_desc = descriptors->getObjectDesc(m_descName);
    }
}

void AActionCmdPathObj::buildCurve(const ANamedPath& path)
{
    // Kept so that update can tell when the cursor has moved onto another path of the group and
    // the curve must be rebuilt.
    m_curvePath = &path;
    m_curve.clear();
    if (AWorldSegment* segment = getSegment())
        segment->buildPathCurve(path.nodes, m_curve, false);
}

bool AActionCmdPathObj::cursorOnPath() const
{
    const ANamedPathGroup* group = m_cursor.m_path;
    return group != nullptr && m_cursor.m_segmentIndex < group->paths.size() &&
        !group->paths[m_cursor.m_segmentIndex].points.empty();
}

bool AActionCmdPathObj::update(float dt)
{
    AWorldSegment* segment = getSegment();
    if (segment == nullptr || !cursorOnPath() || m_cursor.getCurrentPoint() == nullptr)
        return true;
    m_progress += kPathObjRate * dt;
    const int32_t perPiece = m_perPiece;
    // For example, with 6 per piece and progress 0.5 the target is 3, so objects go at t = 0, 1/6
    // and 2/6. From progress 1 on the target is clamped to perPiece, so t ends at
    // (perPiece-1)/perPiece and never reaches 1.
    const int32_t target =
        static_cast<int32_t>(std::min(m_progress * static_cast<float>(perPiece), static_cast<float>(perPiece)));
    const size_t piece = static_cast<size_t>(m_cursor.m_pointIndex);
    // The cursor's point index selects the curve piece. An index outside the curve places nothing
    // this frame and leaves m_placed where it was.
    if (m_placed < target && m_cursor.m_pointIndex >= 0 && piece < m_curve.size()) {
        AObjectDescManager* descriptors = AObjectDescManager::instance();
        while (m_placed < target) {
            const float t = static_cast<float>(m_placed) / static_cast<float>(perPiece);
            if (m_desc != nullptr && descriptors != nullptr) {
                AGameObject* object =
                    descriptors->createGameObject(m_desc, m_curve[piece].pointAt(t), segment, std::string());
                addCreatedObject(*segment, object, m_context);
            }
            ++m_placed;
        }
    }
    // The cursor moves on only once progress has passed 1, so every object of the piece is placed
    // first. Progress and the placed count then restart for the next piece.
    if (!(m_progress > 1.0f))
        return false;
    m_progress = 0.0f;
    m_placed = 0;
    m_cursor.advance();
    if (m_cursor.m_finished || !cursorOnPath())
        return true;
    const ANamedPath& path = m_cursor.m_path->paths[m_cursor.m_segmentIndex];
    // The curve is rebuilt only when the advance crossed onto a different path; within one path
    // the built curve is reused.
    if (&path != m_curvePath)
        buildCurve(path);
    return false;
}
