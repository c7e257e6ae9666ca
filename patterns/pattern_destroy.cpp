// The destroy pattern (see pattern_destroy.h).
#include "patterns/pattern_destroy.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "objects/avatar.h"
#include "patterns/pattern_layout.h"
#include "patterns/pattern_looks.h"
#include "patterns/pattern_mgr.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "segment/ground_grid.h"
#include "segment/object_pool.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

using namespace PatternDestroyRules;

namespace {

constexpr const char* kPaletteTable = "data/colors/ground_pattern_particle.clr";
// Three vaporize animations; spawnEffectParticle picks one of them for each burst or tinted
// particle, and spawns nothing while none is loaded.
constexpr std::array<const char*, 3> kEffectAnimations = {
    "data/particles/vaporize/05", "data/particles/vaporize/07", "data/particles/vaporize/08"};
// Both columns index m_palette, the grid loaded from kPaletteTable; the row within a column comes
// from a fraction, random for bursts and scaled height for getColorAtHeight.
constexpr int32_t kBurstColumn = 0;  // palette column of the bursts and the glow
constexpr int32_t kGatherColumn = 1; // palette column of the gathering and of getColorAtHeight
// Reserved in the constructor so the first rings pushed by onMessage do not reallocate m_rings.
constexpr size_t kRingReserve = 16;

glm::vec2 startOf(const APatternEdge& edge)
{
    return {edge.startX, edge.startY};
}

glm::vec2 endOf(const APatternEdge& edge)
{
    return {edge.endX, edge.endY};
}

// A unit vector at a random angle; callers scale it to scatter particles around a point.
glm::vec2 randomDirection()
{
    const float angle = randomAngle();
    return {std::cos(angle), std::sin(angle)};
}

// Distance from the point to the segment from a to b (a point for a == b).
float distanceToEdge(glm::vec2 p, glm::vec2 a, glm::vec2 b)
{
    // Projects p onto the line through a and b and clamps the parameter to [0, 1], so points past
    // either end measure to that end. Example: a = (0,0), b = (10,0), p = (15,3) gives t = 150/100
    // = 1.5, clamped to 1, so the distance to (10,0) is sqrt(25 + 9), about 5.83. A zero-length
    // edge skips the division and measures to a.
    const glm::vec2 ab = b - a;
    const float lengthSquared = glm::dot(ab, ab);
    const float t = lengthSquared > 0.0f ? std::clamp(glm::dot(p - a, ab) / lengthSquared, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

// A linear search of the list's objects. forgetDeletedObjects runs it for each linked fern, so its
// cost grows with both counts.
bool listHolds(const AGameObjectList& list, const AGameObject* object)
{
    const auto& objects = list.objects();
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

} // namespace

// [SECTION] Set-up

APatternDestroy::APatternDestroy()
{
    m_rings.reserve(kRingReserve);
}

APatternDestroy::~APatternDestroy()
{
    // Gives back both animation sets and drops the palette, rings and groups; strokes and nodes
    // are left alone here.
    releasePatternAnimations(m_effectAnims);
    releasePatternAnimations(m_gatherAnims);
    m_palette = XKColorGrid();
    m_rings.clear();
    m_groups.clear();
}

void APatternDestroy::loadAssets()
{
    // The sound timer resets on every call. The assets load once: parseExtraArg and deserialize
    // both call this, and the non-empty check keeps the second call from loading again. Without a
    // resource manager nothing loads, and later particle spawns find no animation.
    m_soundTimer = 0.0f;
    if (XKResourceMgr::instance() == nullptr || !m_effectAnims.empty() || !m_gatherAnims.empty())
        return;
    m_palette = loadPatternPalette(kPaletteTable, m_segment);
    loadPatternAnimations(kEffectAnimations, m_effectAnims);
    loadPatternAnimations(kPatternGatherAnimations, m_gatherAnims);
}

void APatternDestroy::parseExtraArg(const XKKeyValueMap& args)
{
    // The base parse runs first because the code below reads m_segment, m_actionName and
    // m_difficulty. "fx" defaults to 0, so a pattern without it draws from the destroy set.
    APattern::parseExtraArg(args);
    loadAssets();
    trackOnMap();
    int32_t fx = 0;
    args.readInt("fx", fx);
    if (m_segment == nullptr)
        return;
    if (m_actionName.empty()) {
        logError("Destroy pattern %s in %s has no action script (\"a\"); solving it leads nowhere\n", getName(),
            m_segment->getLevelDefinitionName().c_str());
    }
    // A non-negative fx asks the manager for a destroy layout at a random angle. A negative fx
    // takes the segment's own layout named after this pattern, at angle 0.
    if (fx >= 0) {
        APatternMgr* patterns = APatternMgr::instance();
        // This check only logs; the layout is still requested with the same fx value.
        if (patterns != nullptr && static_cast<size_t>(fx) > patterns->destroySet().getGroupCount()) {
            logError("Destroy pattern %s in %s: \"fx\" %d names no group of the %zu destroy groups; one of the bag "
                     "taken\n",
                getName(), m_segment->getLevelDefinitionName().c_str(), fx, patterns->destroySet().getGroupCount());
        }
        const std::optional<APatternLayoutRef> ref =
            patterns != nullptr ? patterns->getDestroyLayout(fx, m_difficulty, m_segment->m_random) : std::nullopt;
        if (ref.has_value())
            createLayout(ref->layout, ref->angle, false);
        else
            logError("Failed to get layout in APatternDestroy::parseExtraArg()\n");
    } else {
        const APatternLayout* layout = m_segment->findPatternLayout(getName());
        if (layout != nullptr) {
            createLayout(layout, 0.0f, true);
        } else {
            logError("Failed to get external layout in APatternDestroy::parseExtraArg(): %s, %s\n",
                m_segment->getLevelDefinitionName().c_str(), getName());
        }
    }
    // m_restored makes the first update with dt > 0 call trackOnMap and linkObjects. This path and
    // deserialize both end by setting it, so ferns are always linked from update and never here.
    placeDestroyObjects();
    m_restored = true;
}

// An edge is a lead edge when either end node has a non-zero kind. Lead edges get no ferns; they
// are completed by lightNode once a neighbouring node is lit.
bool APatternDestroy::isLeadEdge(const APatternEdge& edge) const
{
    return m_nodes[static_cast<size_t>(edge.startIndex)].kind != 0
        || m_nodes[static_cast<size_t>(edge.endIndex)].kind != 0;
}

void APatternDestroy::placeDestroyObjects()
{
    if (m_segment == nullptr || m_edges.empty())
        return;
    APatternMgr* patterns = APatternMgr::instance();
    const APoolCandidates candidates =
        patterns != nullptr ? patterns->getPool().getCandidates(APatternPoolSegment::kDestroy) : APoolCandidates();
    // A probe of the pool gives the spacing of the rows.
    AGameObject* probe = AObjectPool::createRandomObject(candidates, glm::vec2(m_position), *m_segment);
    if (probe == nullptr) {
        logError("Couldn't create pattern destroy object!\n");
        return;
    }
    // A probe object from the pool sets the spacing: its radius, at least kMinFernSize. It is
    // discarded before any row is placed.
    const float size = std::max(probe->m_body.radius, kMinFernSize);
    m_segment->discardUnplacedObject(probe);
    for (const APatternEdge& edge : m_edges) {
        if (isLeadEdge(edge))
            continue;
        const glm::vec2 start = startOf(edge);
        const glm::vec2 delta = endOf(edge) - start;
        // Rows hold count + 1 ferns, spaced about two radii apart. Example: an edge 10 long with
        // size 2 gives count = int(10 / 4) = 2, so ferns sit at fractions 0, 0.5 and 1. An edge
        // shorter than 2 * size gets a single fern at its start.
        const int32_t count = static_cast<int32_t>(glm::length(delta) / (2.0f * size));
        for (int32_t i = 0; i <= count; ++i) {
            const glm::vec2 point =
                count > 0 ? start + delta * (static_cast<float>(i) / static_cast<float>(count)) : start;
            // Points near a wall are skipped, and an edge whose points all lie near walls ends up
            // with no fern; linkObjects then counts it as complete.
            if (m_segment->isNearWall(point))
                continue;
            AGameObject* fern = AObjectPool::createRandomObject(candidates, point, *m_segment);
            if (fern == nullptr) {
                logError("Couldn't create pattern destroy object!\n");
                // A failed creation stops placement for this edge and for every edge after it.
                return;
            }
            fern->m_flags |= kObjectFlagKeepWhenFaded;
            m_segment->addStaticObject(fern, true);
            // Blockers are made only at even-numbered points along the row.
            if (i % 2 == 0)
                createBlockers(point, kRowClearerRadius);
        }
    }
}

// [SECTION] Linking the ferns

void APatternDestroy::linkObjects()
{
    // Reassigning the groups drops any earlier linking, with one group per edge in edge order.
    // onObjectDestroyed and completeEdge both check that the sizes match.
    m_groups.assign(m_edges.size(), APatternEdgeGroup());
    if (m_segment == nullptr)
        return;
    std::vector<AGameObject*> found;
    for (size_t i = 0; i < m_edges.size(); ++i) {
        const APatternEdge& edge = m_edges[i];
        APatternEdgeGroup& group = m_groups[i];
        if (isLeadEdge(edge)) {
            group.lead = true;
            continue;
        }
        const glm::vec2 start = startOf(edge);
        const glm::vec2 end = endOf(edge);
        found.clear();
        // The search box is centred on the edge's midpoint and sized by kLinkBoxFactor times the
        // edge's length. The distance test below keeps only ferns within kLinkDistance of the
        // segment itself. The negated form of that test also rejects a NaN distance.
        m_segment->getObjectsOfTypeInBox((start + end) * 0.5f, kLinkBoxFactor * glm::length(end - start),
            kTypePatternFern, found);
        for (AGameObject* object : found) {
            if (!(distanceToEdge(glm::vec2(object->m_position), start, end) < kLinkDistance))
                continue;
            group.objects.push_back(object);
            // Registers this pattern with the fern for kMessageFernDestroyed, the report handled
            // by onMessage.
            object->request(this, kMessageFernDestroyed);
        }
        // destroyed runs parallel to objects: entry k is true once fern k has broken or gone.
        group.destroyed.assign(group.objects.size(), false);
        if (group.objects.empty()) {
            // Nothing could ever complete it (every place of the row lay by a wall, or
            // the pool gave other objects): it must not hold the pattern back.
            group.complete = true;
            logError("Destroy pattern %s in %s: fern edge %zu of %zu, (%.1f, %.1f) to (%.1f, %.1f), holds no fern; "
                     "counted as complete\n",
                getName(), m_segment->getLevelDefinitionName().c_str(), i, m_edges.size(),
                static_cast<double>(start.x), static_cast<double>(start.y), static_cast<double>(end.x),
                static_cast<double>(end.y));
        }
    }
    // A snapshot of the segment's deletion counter. forgetDeletedObjects scans only after the
    // counter has moved past it.
    m_linkedDeletions = m_segment->objectDeletions();
    // Ferns broken before the scene was saved: replayed without effects.
    for (size_t i = 0; i < m_groups.size(); ++i) {
        for (size_t k = 0; k < m_groups[i].objects.size(); ++k) {
            AGameObject* object = m_groups[i].objects[k];
            // Ferns that are already hidden are replayed as broken without effects. This can
            // complete edges and light nodes before the figure check below.
            if ((object->m_flags & kObjectFlagHidden) != 0)
                onObjectDestroyed(object, false);
        }
    }
    // Fern edges that hold no fern were counted complete without a last fern's
    // report: when they were all there was left, nothing else would complete the
    // figure. One that has not been solved is solved now.
    const bool hasFernEdge = std::any_of(m_groups.begin(), m_groups.end(),
        [](const APatternEdgeGroup& group) { return !group.lead; });
    // completeFigure itself returns unless every fern edge is complete. A figure with only lead
    // edges is never completed here.
    if (hasFernEdge && !m_solved)
        completeFigure(true);
}

void APatternDestroy::forgetDeletedObjects()
{
    // Ferns are spared by every clearing, but a pointer the scene deleted must never
    // be read: a fern that has gone counts as broken.
    if (m_segment == nullptr || m_segment->objectDeletions() == m_linkedDeletions)
        return;
    // Each linked fern missing from both the static and dynamic lists gets a null pointer and is
    // marked destroyed, without a strip painted, since the object can no longer be read. If that
    // finishes a group, the edge completes with effects.
    m_linkedDeletions = m_segment->objectDeletions();
    for (size_t i = 0; i < m_groups.size(); ++i) {
        APatternEdgeGroup& group = m_groups[i];
        bool changed = false;
        for (size_t k = 0; k < group.objects.size(); ++k) {
            AGameObject* object = group.objects[k];
            if (object == nullptr || listHolds(m_segment->getStaticObjects(), object)
                || listHolds(m_segment->getDynamicObjects(), object))
                continue;
            group.objects[k] = nullptr;
            group.destroyed[k] = true;
            changed = true;
        }
        if (changed && !group.complete && !group.lead
            && std::all_of(group.destroyed.begin(), group.destroyed.end(), [](bool bit) { return bit; }))
            completeEdge(i, true);
    }
}

AGameObject* APatternDestroy::firstObject(const APatternEdgeGroup& group) const
{
    // This can return null, for an empty group or one whose first fern was forgotten after
    // deletion. Callers then fall back to white.
    return group.objects.empty() ? nullptr : group.objects.front();
}

// [SECTION] Fern reports

void APatternDestroy::onMessage(int32_t code)
{
    // Only these two codes are handled. Heat, avatar energy and a possible ring follow even when
    // the sender is not a linked fern; onObjectDestroyed then does nothing for it.
    if ((code != kMessageFernDestroyed && code != kMessageFernCleared) || m_segment == nullptr)
        return;
    AGameObject* sender = m_segment->getMessageSender();
    // The pattern's own ring reaches the pattern too: that is no fern's report.
    if (sender == nullptr || sender == this)
        return;
    onObjectDestroyed(sender, true);
    m_heat = std::min(m_heat + kHeatPerReport, kMaxHeat);
    if (AAvatar* avatar = m_segment->m_avatar)
        avatar->addEnergy(kChargePerFern, kBoostPerFern);
    // Only a destroyed report starts a ring. A cleared report, which a ring sends, counts the fern
    // but starts no new ring.
    if (code == kMessageFernDestroyed) {
        APatternRing ring;
        ring.x = sender->m_position.x;
        ring.y = sender->m_position.y;
        m_rings.push_back(ring);
    }
}

void APatternDestroy::paintStrip(const AGameObject& object, glm::vec2 direction, bool withEffects)
{
    const float radius = object.m_body.radius;
    const float length = glm::length(direction);
    // The direction is normalised and scaled to the fern's radius. A near-zero direction stays as
    // it is, so every stamp lands on the centre.
    const glm::vec2 d = (length > 1e-8f ? direction / length : direction) * radius;
    const glm::vec2 centre(object.m_position);
    // A strip of length 2R through the fern, a stamp every two units (one for R = 0).
    for (int32_t k = 0; static_cast<float>(k) <= radius; ++k) {
        // Stamps run from centre - d to centre + d, floor(R) + 1 of them. Example: R = 4 gives
        // fractions 0, 0.5, 1, 1.5 and 2 of d, so stamps fall at -4, -2, 0, 2 and 4 along the
        // edge. With effects, the particle scatter and height grow with m_heat.
        const glm::vec2 point = radius > 0.0f ? centre - d + d * (2.0f * static_cast<float>(k) / radius) : centre;
        m_segment->paintGroundInRadius(point, kStripRadius, kGroundPattern);
        if (withEffects) {
            const glm::vec2 spread = randomDirection() * (randomFloat01() * m_heat);
            emitParticle(point + spread, 55.0f + 2.0f * m_heat * randomFloat01());
        }
    }
}

void APatternDestroy::onObjectDestroyed(AGameObject* object, bool withEffects)
{
    // The size check makes this a no-op before linkObjects has built the groups.
    if (object == nullptr || m_segment == nullptr || m_groups.size() != m_edges.size())
        return;
    for (size_t i = 0; i < m_groups.size(); ++i) {
        APatternEdgeGroup& group = m_groups[i];
        if (group.lead)
            continue;
        // Every fern group is searched, so a fern linked to two edges is marked and painted once
        // for each. A repeated report is ignored through the destroyed flag.
        const auto at = std::find(group.objects.begin(), group.objects.end(), object);
        if (at == group.objects.end())
            continue;
        const size_t entry = static_cast<size_t>(at - group.objects.begin());
        if (group.destroyed[entry])
            continue;
        group.destroyed[entry] = true;
        const APatternEdge& edge = m_edges[i];
        paintStrip(*object, endOf(edge) - startOf(edge), withEffects);
        // The complete check keeps a group finished earlier, for example an empty one, from
        // completing a second time.
        if (!group.complete && std::all_of(group.destroyed.begin(), group.destroyed.end(), [](bool bit) { return bit; }))
            completeEdge(i, withEffects);
    }
}

// [SECTION] Edges and nodes

void APatternDestroy::completeEdge(size_t edgeIndex, bool withEffects)
{
    if (edgeIndex >= m_edges.size() || m_groups.size() != m_edges.size() || m_segment == nullptr)
        return;
    const APatternEdge& edge = m_edges[edgeIndex];
    APatternEdgeGroup& group = m_groups[edgeIndex];
    const glm::vec2 start = startOf(edge);
    const glm::vec2 delta = endOf(edge) - start;
    if (withEffects) {
        // The particle count follows edge length times kCompleteParticlesPerUnit, tinted with the
        // first fern's last colour. Heights start 45 above the ground, and emitTintedParticle adds
        // 125 more.
        const int32_t count = static_cast<int32_t>(glm::length(delta) * kCompleteParticlesPerUnit);
        const AGameObject* first = firstObject(group);
        const Color color = first != nullptr ? first->getLastColor() : kColorWhite;
        for (int32_t k = 0; k <= count; ++k) {
            const glm::vec2 along = count > 0 ? start + delta * (static_cast<float>(k) / static_cast<float>(count)) : start;
            const glm::vec2 point = along + randomDirection() * (1.0f + 4.0f * randomFloat01());
            emitTintedParticle(point, m_segment->getGroundHeight(point) + 45.0f, color);
        }
    }
    // Lighting both end nodes also completes the lead edges that touch them. word % 3 picks one of
    // three map line values.
    lightNode(static_cast<size_t>(edge.startIndex));
    lightNode(static_cast<size_t>(edge.endIndex));
    const uint32_t word = randomUInt32();
    m_segment->queueMapLine(start, endOf(edge), static_cast<int32_t>(word % 3u));
    group.complete = true;
    // The glow runs only when effects are on. completeFigure goes last so it sees this group as
    // complete.
    group.glowTimer = withEffects ? kGlowTime : 0.0f;
    completeFigure(withEffects);
}

void APatternDestroy::completeFigure(bool withEffects)
{
    // Lead edges do not count toward the figure. Any incomplete fern edge stops the check here.
    for (const APatternEdgeGroup& other : m_groups) {
        if (!other.complete && !other.lead)
            return;
    }
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        // With effects, only nodes not yet done are lit. Without effects every node is lit again,
        // which queues its map point once more.
        if (!withEffects || !m_nodes[i].done)
            lightNode(i);
    }
    // Re-linked after a load: the solved flag comes from the record, no fanfare.
    if (!withEffects || m_solved)
        return;
    announceSolved("destroy");
}

void APatternDestroy::lightNode(size_t nodeIndex)
{
    if (nodeIndex >= m_nodes.size() || m_segment == nullptr)
        return;
    // Each call queues the node's map point, even for a node that was done already.
    m_nodes[nodeIndex].done = true;
    m_segment->queueMapPoint(glm::vec2(m_nodes[nodeIndex].x, m_nodes[nodeIndex].y));
    for (size_t i = 0; i < m_edges.size() && i < m_groups.size(); ++i) {
        const APatternEdge& edge = m_edges[i];
        APatternEdgeGroup& group = m_groups[i];
        // Each lead edge touching this node that is not yet complete is completed here. Only one
        // whose far node has kLeadTargetKind and positive length also gets a stroke and a map
        // line; others are simply marked complete.
        if (!edgeTouches(edge, nodeIndex) || !group.lead || group.complete)
            continue;
        group.complete = true;
        const bool fromStart = edge.startIndex == static_cast<int32_t>(nodeIndex);
        const glm::vec2 from = fromStart ? startOf(edge) : endOf(edge);
        const glm::vec2 to = fromStart ? endOf(edge) : startOf(edge);
        const APatternNode& other = m_nodes[static_cast<size_t>(fromStart ? edge.endIndex : edge.startIndex)];
        const float length = glm::length(to - from);
        if (other.kind != kLeadTargetKind || !(length > 0.0f))
            continue;
        APatternStroke stroke;
        stroke.fromX = from.x;
        stroke.fromY = from.y;
        stroke.toX = to.x;
        stroke.toY = to.y;
        // The step count scales with length. A stroke under one step is dropped, but its map line
        // is still queued.
        stroke.steps = static_cast<int32_t>(length * kLeadStepsPerUnit);
        stroke.groundKind = kGroundPattern;
        stroke.radius = kStripRadius;
        if (stroke.steps > 0)
            m_strokes.push_back(stroke);
        const uint32_t word = randomUInt32();
        m_segment->queueMapLine(from, to, static_cast<int32_t>(word % 3u));
    }
}

// [SECTION] Update

void APatternDestroy::updateGlow(const APatternEdge& edge, APatternEdgeGroup& group, float dt)
{
    if (!group.complete || !(group.glowTimer > 0.0f))
        return;
    // The timer runs down to zero. A burst happens only on frames that pass the kGlowChancePercent
    // roll.
    group.glowTimer = std::max(group.glowTimer - dt, 0.0f);
    if (!(randomPercent() < kGlowChancePercent))
        return;
    const Color own = Color::fromPacked(paletteColor(kBurstColumn, randomFloat01()));
    AGameObject* first = firstObject(group);
    const Color fern = first != nullptr ? first->getRandomColor() : kColorWhite;
    // The blend weight is the remaining glow time, clamped to [0, kGlowTime]. The scatter radius
    // grows as (1 - glowTimer), so bursts widen as the glow runs out.
    const Color color = Color::lerp(own, fern, std::clamp(group.glowTimer, 0.0f, kGlowTime));
    const glm::vec2 start = startOf(edge);
    const glm::vec2 delta = endOf(edge) - start;
    const int32_t count = static_cast<int32_t>(glm::length(delta) * kGlowParticlesPerUnit);
    for (int32_t k = 0; k < count; ++k) {
        const glm::vec2 along = start + delta * randomFloat01();
        const glm::vec2 point = along + randomDirection() * (randomFloat01() * kGlowSpread * (1.0f - group.glowTimer));
        emitTintedParticle(point, m_segment->getGroundHeight(point), color);
    }
}

void APatternDestroy::updateRings(float dt)
{
    size_t i = 0;
    while (i < m_rings.size()) {
        m_rings[i].radius += kRingGrowth * dt;
        m_rings[i].timer += dt;
        // Every kRingInterval of a ring's own timer, a cleared message goes out over its current
        // radius. The ring is copied first, so the values sent stay valid even if m_rings grows
        // during the send.
        if (m_rings[i].timer > kRingInterval) {
            m_rings[i].timer = 0.0f;
            const APatternRing ring = m_rings[i];
            // Setting this pattern as the sender makes onMessage ignore the ring's own message
            // when it reaches the pattern.
            m_segment->setMessageSender(this);
            m_segment->sendMessageInRadius(kMessageFernCleared, glm::vec2(ring.x, ring.y), ring.radius);
        }
        // A ring ends once its radius reaches maxRadius. After an erase, i stays put so the ring
        // moved into that slot is checked next.
        if (m_rings[i].radius >= m_rings[i].maxRadius)
            m_rings.erase(m_rings.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

void APatternDestroy::emitGatherParticles()
{
    const glm::vec2 centre(m_position);
    for (const APatternNode& node : m_nodes) {
        const glm::vec2 at(node.x, node.y);
        const float height = m_segment->getGroundHeight(at) + randomFloatRange(kGatherHeightMin, kGatherHeightMax);
        // One particle per node, sent to gatherPoint toward the pattern's centre, at a random
        // height above that node's ground and tinted from the gather column.
        emitPatternGatherParticle(*m_segment, m_gatherAnims, gatherPoint(node, centre), height,
            paletteColor(kGatherColumn, randomFloat01()));
    }
}

void APatternDestroy::update(float dt)
{
    if (m_segment == nullptr)
        return;
    // Linking waits for an update with a positive dt. forgetDeletedObjects then runs before any
    // step that reads a group's fern pointers.
    if (m_restored && dt > 0.0f) {
        m_restored = false;
        trackOnMap();
        linkObjects();
    }
    forgetDeletedObjects();
    // Heat falls by kHeatFall per second, down to zero.
    if (m_heat > 0.0f)
        m_heat = std::max(m_heat - kHeatFall * dt, 0.0f);
    updateEdges(dt);
    for (size_t i = 0; i < m_groups.size() && i < m_edges.size(); ++i)
        updateGlow(m_edges[i], m_groups[i], dt);
    updateRings(dt);
    if (stepGathering(dt, kHoldDistance))
        emitGatherParticles();
}

// [SECTION] Looks

uint32_t APatternDestroy::paletteColor(int32_t column, float rowFraction) const
{
    return patternPaletteColor(m_palette, column, rowFraction);
}

Color APatternDestroy::getColorAtHeight(float height) const
{
    // The height becomes a row fraction by dividing by kPaletteHeightRange.
    return Color::fromPacked(paletteColor(kGatherColumn, height / kPaletteHeightRange));
}

void APatternDestroy::emitParticle(glm::vec2 point, float height)
{
    // Bursts start 25 above the given height, plus the random lift added in spawnEffectParticle.
    spawnEffectParticle(point, height + 25.0f, Color::fromPacked(paletteColor(kBurstColumn, randomFloat01())));
}

void APatternDestroy::emitTintedParticle(glm::vec2 point, float height, Color color)
{
    spawnEffectParticle(point, height + 125.0f, color);
}

void APatternDestroy::spawnEffectParticle(glm::vec2 point, float depth, Color color)
{
    if (m_segment == nullptr)
        return;
    // About half the particles are mirrored. The lift is 0 to 50, the scale 0.7 to 1.0 and the
    // speed 0.6 to 1.0.
    const uint32_t flags = randomBool() ? kParticleAnimLifetime | kParticleMirror : kParticleAnimLifetime;
    const float lifted = depth + 50.0f * randomFloat01();
    const float angle = randomAngle();
    const float scale = 0.7f + 0.3f * randomFloat01();
    const float speed = 0.6f + 0.4f * randomFloat01();
    const XKImageAnimation* animation = pickPatternAnimation(m_effectAnims);
    if (animation != nullptr)
        m_segment->m_particles.spawn(flags, point, lifted, angle, scale, speed, color.packed(), animation);
}

// [SECTION] Scene cache

bool APatternDestroy::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    // No ferns are placed here; linkObjects, run from the first update, finds the ferns already in
    // the segment and replays the hidden ones as broken.
    if (!APattern::deserialize(record, strings))
        return false;
    loadAssets();
    m_restored = true;
    return true;
}
