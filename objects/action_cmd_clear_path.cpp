// The path-carving command (see action_cmd_clear_path.h).
#include "objects/action_cmd_clear_path.h"

#include "core/random.h"
#include "gameflow/audio_mgr.h"
#include "objects/area_shape.h"
#include "objects/avatar.h"
#include "objects/game_object.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

AActionCmdClearPath::AActionCmdClearPath(bool useAStar) : m_useAStar(useAStar)
{
    m_found.reserve(kClearPathQueryReserve);
}

AActionCmdClearPath::~AActionCmdClearPath()
{
    // The animations were retained in init. The sender slot is cleared only while it still holds
    // the probe, which is destroyed together with this command.
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->releaseAnimations(m_animations);
    if (m_probeSegment != nullptr && m_probe != nullptr && m_probeSegment->getMessageSender() == m_probe.get())
        m_probeSegment->setMessageSender(nullptr);
}

void AActionCmdClearPath::init(int32_t code, const std::string& args, AGameObject* context, AGameObject* activator)
{
    AActionCmd::init(code, args, context, activator);
    // Without a context nothing is set up, and update then finishes at once.
    if (context == nullptr)
        return;
    // The sound of a pattern's own path is not known to this command yet; every
    // carving plays the default.
    m_soundName = kClearPathDefaultSound;
    AWorldSegment* segment = getSegment();
    // Without a segment no probe is made; update then finds no cell and finishes before it would
    // use one.
    if (segment == nullptr)
        return;
    m_path.m_cells.clear();
    m_path.m_cost = 0.0f;
    m_currentCell = nullptr;
    m_nextIndex = 0;
    m_progress = 0.0f;
    m_particleTimer = 0.0f;
    m_soundTimer = 0.0f;
    // A bare object that names the carving as the sender of its messages: bounding
    // radius 1, everything else zero.
    m_probe = std::make_unique<AGameObject>();
    m_probeSegment = segment;
    m_probe->m_body = ACollisionBody{};
    m_probe->m_body.mass = 0.0f;
    m_probe->m_body.spring = 0.0f;
    m_probe->m_body.friction = 0.0f;

    std::vector<std::string> pieces;
    splitActionArguments(args, pieces);
    AVoronoiGraph& graph = segment->m_voronoiGraph;
    // With one area only that area's nearest cell, or else the context's nearest cell, is carved.
    // There is no path or curve, so nothing is painted and no particles rise.
    if (pieces.size() == 1) {
        const AAreaShape* area = segment->findArea(pieces[0]);
        if (area != nullptr)
            m_currentCell = graph.findNearestCell(area->m_centre);
        if (m_currentCell == nullptr)
            m_currentCell = graph.findNearestCell({context->m_position.x, context->m_position.y});
        return;
    }
    // Three or more arguments, or a missing area or cell, leave no cell, and update finishes on
    // its first call.
    if (pieces.size() != 2)
        return;
    const AAreaShape* from = segment->findArea(pieces[0]);
    const AAreaShape* to = segment->findArea(pieces[1]);
    if (from == nullptr || to == nullptr)
        return;
    AVoronoiCell* start = graph.findNearestCell(from->m_centre);
    AVoronoiCell* goal = graph.findNearestCell(to->m_centre);
    if (start == nullptr || goal == nullptr)
        return;
    if (m_useAStar)
        graph.findPath(start, goal, &m_path);
    // Greedy walking also backs up A* when A* leaves the path empty.
    if (m_path.m_cells.empty())
        graph.findGreedyPath(start, goal, &m_path);
    if (m_path.m_cells.empty())
        return;
    m_curve = std::make_unique<APathCurve>();
    // Curve piece i belongs to path cell i; update picks the piece by m_nextIndex - 1.
    segment->buildPathCurve(m_path.m_cells, *m_curve, false);
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        for (int32_t i = 1; i <= kVaporizeAnimationCount; ++i) {
            std::string name = kVaporizeAnimationFolder;
            // The names run from the folder plus "01" to the folder plus "05".
            name += i < 10 ? "0" : "";
            name += std::to_string(i);
            m_animations.push_back(resources->getImageAnimation(name));
        }
    }
}

bool AActionCmdClearPath::update(float dt)
{
    if (m_context == nullptr)
        return true;
    AWorldSegment* segment = getSegment();
    // Between cells the next path cell is taken and its stamp count reset. With none left, or
    // without a segment, the sound stops and the command is finished.
    if (m_currentCell == nullptr) {
        if (m_nextIndex < m_path.m_cells.size()) {
            m_currentCell = m_path.m_cells[m_nextIndex];
            ++m_nextIndex;
        }
        m_painted = 0;
        if (m_currentCell == nullptr || segment == nullptr) {
            if (XKAudioMgr* audio = XKAudioMgr::instance())
                audio->stopSfx(m_soundName);
            return true;
        }
    }
    AVoronoiCell& cell = *m_currentCell;

    const bool activatorNear = m_activator == nullptr ||
        glm::distance(glm::vec2(m_activator->m_position), cell.m_centre) <= kClearPathActivatorReach;
    if (activatorNear) {
        // A cell without size is passed at once.
        m_progress = cell.m_radius > 0.0f ? m_progress + dt * kClearPathCellSpeed / cell.m_radius : 2.0f;
    }

    bool particleSpawned = false;
    glm::vec2 particlePoint{0.0f};
    // In the one-area case m_nextIndex is 0 and this wraps; the m_nextIndex > 0 test keeps the
    // curve out of use.
    const size_t pieceIndex = static_cast<size_t>(m_nextIndex) - 1;
    if (m_curve != nullptr && m_nextIndex > 0 && pieceIndex < m_curve->size()) {
        const ACubicCurve& piece = (*m_curve)[pieceIndex];
        // Stamps catch up with progress. At progress 0.5 the target is 12, so parameters 0 to 0.44
        // are painted; there are at most 25 stamps, the last at 0.96.
        const int32_t target =
            static_cast<int32_t>(std::min(m_progress * kClearPathPaintSamples, float(kClearPathPaintSamples)));
        while (m_painted < target) {
            segment->paintPathAt(piece.pointAt(static_cast<float>(m_painted) * kClearPathPaintStep));
            ++m_painted;
        }
        // The point at the next unpainted stamp marks the carving's front for the particles and
        // the sound.
        const glm::vec2 point = piece.pointAt(static_cast<float>(m_painted) * kClearPathPaintStep);
        m_particleTimer += dt;
        // The timer is reset rather than reduced, so at most one particle rises per frame.
        if (m_particleTimer > kClearPathParticleInterval) {
            m_particleTimer = 0.0f;
            spawnVaporizeParticle(*segment, point);
            particleSpawned = true;
            particlePoint = point;
        }
        m_soundTimer += dt;
        if (m_soundTimer > kClearPathSoundInterval) {
            m_soundTimer = 0.0f;
            playSound(m_soundName.c_str(), point);
        }
    }

    // This runs on every frame the cell still reports blocked once progress passes 0.1, and the
    // cell sound plays each time.
    if (cell.isBlocked() && m_progress > kClearPathOpenProgress) {
        cell.m_cellFlags = static_cast<uint8_t>(cell.m_cellFlags & ~kCellFlagsOpened);
        cell.updateEdgeFlagsAround();
        playSound(kClearPathCellSound, cell.m_centre);
    }

    const glm::vec2 boxCentre{(cell.m_box.minX + cell.m_box.maxX) * 0.5f, (cell.m_box.minY + cell.m_box.maxY) * 0.5f};
    // The cell's box, widened by 1.25 about its centre, bounds the object query.
    const float halfX = (cell.m_box.maxX - cell.m_box.minX) * 0.5f * kClearPathQueryScale;
    const float halfY = (cell.m_box.maxY - cell.m_box.minY) * 0.5f * kClearPathQueryScale;
    m_found.clear();
    segment->m_quadTree.getObjectsInRect(
        {boxCentre.x - halfX, boxCentre.y - halfY, boxCentre.x + halfX, boxCentre.y + halfY}, m_found);

    const glm::vec2 centre = clearPoint();
    // Example: radius 100 gives size max(100, 220) * 1.2 = 264. At progress 0.2 the reach is 0.2 *
    // 1.75 * 264 = 92.4, and it stays at 264 from progress 1/1.75 on.
    const float size = std::max(cell.m_radius, kClearPathMinRadius) * kClearPathRadiusScale;
    const float reach = std::min(size, m_progress * kClearPathRadiusGrowth * size);

    AGameObject& probe = *m_probe;
    // The probe stands at the new particle's point on frames that spawned one, else at the origin;
    // its box follows from m_aabbRadius.
    const glm::vec2 probeAt = particleSpawned ? particlePoint : glm::vec2(0.0f);
    probe.m_position.x = probeAt.x;
    probe.m_position.y = probeAt.y;
    probe.m_box = {probeAt.x - probe.m_aabbRadius, probeAt.y - probe.m_aabbRadius, probeAt.x + probe.m_aabbRadius,
        probeAt.y + probe.m_aabbRadius};
    probe.m_body.x = probeAt.x;
    probe.m_body.y = probeAt.y;
    probe.m_body.z = probe.m_position.z;
    for (AQuadTreeItem* item : m_found) {
        const ACollisionBody& body = item->m_body;
        // An object is reached when the edge of its body comes within reach of the clear point.
        if (glm::distance(glm::vec2(body.x, body.y), centre) <= reach + body.radius) {
            // The probe, not the context, is the sender of every clearing message.
            segment->setMessageSender(&probe);
            item->onMessage(kActionMessageClear);
        }
    }

    // Past 1 the cell is left and the next frame takes the following cell, so this return never
    // reports the command finished.
    if (m_progress > 1.0f) {
        m_progress = 0.0f;
        m_currentCell = nullptr;
    }
    return false;
}

glm::vec2 AActionCmdClearPath::clearPoint() const
{
    const AVoronoiCell& cell = *m_currentCell;
    // d points from the cell's centre to the context, normalised unless it is nearly zero.
    glm::vec2 d = glm::vec2(m_context->m_position) - cell.m_centre;
    const float length = glm::length(d);
    if (length > kClearPathDirectionEpsilon)
        d /= length;
    for (const AVoronoiEdge& edge : cell.m_edges) {
        const glm::vec2 s = edge.m_startFromCentre;
        const glm::vec2 e = edge.m_endFromCentre;
        // The edge whose start and end spokes enclose d counter-clockwise (cross(d, start) < 0 and
        // cross(d, end) >= 0) is the one facing the context. For a zero d every cross product is
        // 0, no edge matches, and the centre is used.
        if (d.x * s.y - d.y * s.x < 0.0f && d.x * e.y - d.y * e.x >= 0.0f)
            return edge.m_midpoint;
    }
    return cell.m_centre;
}

void AActionCmdClearPath::spawnVaporizeParticle(AWorldSegment& segment, glm::vec2 point)
{
    const uint32_t pick = randomUInt32();
    const size_t count = m_animations.size();
    const XKImageAnimation* animation = count > 0 ? m_animations[pick % count] : nullptr;
    // The height is the surface under the point plus 20, plus up to 200 more at random; the
    // context gives the colour for that height.
    const float height = segment.getSurfaceHeight(point) + kVaporizeLift + kVaporizeLiftRange * randomFloat01();
    const Color color = m_context->getColorAtHeight(height);
    const float u1 = randomFloat01();
    const float u2 = randomFloat01();
    if (animation != nullptr) {
        segment.m_particles.spawnAnimationInCircle(animation, point, height, color.packed(), kVaporizeMinRadius,
            kVaporizeMaxRadius, 0.9f + 0.45f * u1, 0.9f + 0.2f * u2);
    }
}

void AActionCmdClearPath::playSound(const char* name, glm::vec2 point) const
{
    XKAudioMgr* audio = XKAudioMgr::instance();
    if (audio == nullptr)
        return;
    const uint32_t track = audio->getTrack();
    if (track == kTrackCredits || track == kTrackMainMenu)
        return;
    // The sound is placed at the avatar's height, or at 0 without an avatar.
    const float height = audio->getAvatar() != nullptr ? audio->getAvatar()->getZ() : 0.0f;
    audio->playSfx(name, 1.0f, point, true, height);
}
