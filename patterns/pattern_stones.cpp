// The stones pattern (see pattern_stones.h).
#include "patterns/pattern_stones.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "objects/voronoi_graph.h"
#include "patterns/pattern_looks.h"
#include "patterns/pattern_mgr.h"
#include "patterns/pattern_placement.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "segment/ground_grid.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

using namespace PatternStonesRules;

namespace {

// Used by ringPoint to turn a stamp or clearer index into an angle in radians.
constexpr float kPi = 3.14159265358979f;
constexpr const char* kPaletteTable = "data/colors/ground_pattern_particle.clr";
constexpr const char* kBlockerDescriptor = "object_blocker";
// Spark animations for reports; loadAssets loads them into m_circularAnims and emitParticle picks
// one at random.
constexpr std::array<const char*, 4> kCircularAnimations = {
    "data/particles/circular/01", "data/particles/circular/02", "data/particles/circular/03",
    "data/particles/circular/04"};
constexpr int32_t kReportColumn = 0; // palette column of the report sparks
constexpr int32_t kGatherColumn = 1; // palette column of the gathering and of getColorAtHeight

// A ring of ground around a node: stamps of stampRadius on the circle, with clearers
// of clearerRadius at `clearers` even angles.
struct RingRule {
    // Distance from the node centre to the circle the stamps and clearers sit on; 0 marks a ring
    // as absent, and stampNodeGround then skips it.
    float radius;
    float stampRadius;
    // Number of clearers spaced evenly around the ring; the ground itself always takes kRingStamps
    // stamps, whatever this count is.
    int32_t clearers;
    float clearerRadius;
};

// Stones scattered over an annulus until their discs cover `area` (pi (outer^2 -
// inner^2)); each stone seeds `seeds` candidate places.
struct FillRule {
    float inner;
    float outer;
    // Each area is pi (outer^2 - inner^2); for kDiscFill, pi (150^2 - 1^2) = pi 22499, about
    // 70682.7. placeStones skips a fill whose area is 0 or less.
    float area;
    int32_t seeds;
};

// What a node of a kind is made of. A disc of 0 and rings of radius 0 are absent.
struct NodeKindRule {
    // Radius of the solid ground disc at the centre; the clearer disc is 20 units wider, so
    // blockers reach past the painted ground.
    float discRadius;
    float discClearerRadius;
    std::array<RingRule, 2> rings;
    std::array<FillRule, 2> fills;
    // Compared with a strict greater-than, so kind 4 (42.5) is bashed on its 43rd report and kind
    // 1 (70.0) on its 71st.
    float reportsNeeded; // a node is bashed by the report that takes its hits above this
};

// Zero radius and zero clearers, so stampNodeGround and placeNodeClearers do nothing for this
// slot.
constexpr RingRule kNoRing{0.0f, 0.0f, 0, 0.0f};
constexpr FillRule kNoFill{0.0f, 0.0f, 0.0f, 0};
constexpr RingRule kOuterRing{350.0f, 33.0f, 25, 50.0f};
constexpr RingRule kInnerRing{250.0f, 31.0f, 20, 45.0f};
// A disc from radius 1 to 150, matching the 150-unit ground disc of kinds 1 and 3.
constexpr FillRule kDiscFill{1.0f, 150.0f, 70682.695f, 4};
constexpr FillRule kSmallDiscFill{1.0f, 100.0f, 31412.785f, 4};
// The annulus 322 to 378 straddles kOuterRing at 350, giving a band of stones 28 units either side
// of the ring.
constexpr FillRule kOuterRingFill{322.0f, 378.0f, 123150.44f, 4};
constexpr FillRule kInnerRingFill{224.0f, 276.0f, 81681.414f, 3};

// Node kinds 1 to 5.
constexpr std::array<NodeKindRule, 5> kNodeKinds{{
    {150.0f, 170.0f, {{kNoRing, kNoRing}}, {{kDiscFill, kNoFill}}, 70.0f},
    {0.0f, 0.0f, {{kOuterRing, kNoRing}}, {{kOuterRingFill, kNoFill}}, 119.0f},
    {150.0f, 170.0f, {{kOuterRing, kNoRing}}, {{kDiscFill, kOuterRingFill}}, 204.0f},
    {100.0f, 120.0f, {{kNoRing, kNoRing}}, {{kSmallDiscFill, kNoFill}}, 42.5f},
    {0.0f, 0.0f, {{kOuterRing, kInnerRing}}, {{kOuterRingFill, kInnerRingFill}}, 238.0f},
}};

// Kinds 1 to 5 map to indices 0 to 4; kind 0 (a path point) or any value out of range gives
// nullptr, and every caller treats that as "no ground, clearers or stones".
const NodeKindRule* ruleFor(int32_t kind)
{
    return kind >= 1 && kind <= static_cast<int32_t>(kNodeKinds.size()) ? &kNodeKinds[static_cast<size_t>(kind - 1)]
                                                                       : nullptr;
}

glm::vec2 positionOf(const APatternNode& node)
{
    return {node.x, node.y};
}

// Index 0 lies on the +x axis and the points go counter-clockwise; with count 4, index 1 is at 90
// degrees, radius units above the centre. count must be non-zero.
glm::vec2 ringPoint(glm::vec2 centre, float radius, int32_t i, int32_t count)
{
    const float angle = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(count);
    return centre + radius * glm::vec2(std::cos(angle), std::sin(angle));
}

} // namespace

// [SECTION] Set-up

APatternStones::~APatternStones()
{
    // Gives back the animations loadAssets retained, then drops the strokes and the palette.
    releasePatternAnimations(m_circularAnims);
    releasePatternAnimations(m_gatherAnims);
    m_strokes.clear();
    m_palette = XKColorGrid();
}

// A kind that ruleFor rejects, such as 0, gives 0.
float APatternStones::reportsNeeded(int32_t kind)
{
    const NodeKindRule* rule = ruleFor(kind);
    return rule != nullptr ? rule->reportsNeeded : 0.0f;
}

void APatternStones::loadAssets()
{
    // The sound timer is reset on every call, but the assets load only once: if either animation
    // list is already filled, a second call from deserialize or parseExtraArg loads nothing again.
    m_soundTimer = 0.0f;
    if (XKResourceMgr::instance() == nullptr || !m_circularAnims.empty() || !m_gatherAnims.empty())
        return;
    m_palette = loadPatternPalette(kPaletteTable, m_segment);
    loadPatternAnimations(kCircularAnimations, m_circularAnims);
    loadPatternAnimations(kPatternGatherAnimations, m_gatherAnims);
}

// Order matters: the layout fills m_nodes and m_edges, which buildNodes and placeStones then read.
// Even when no layout is found, both still run over whatever nodes the pattern has.
void APatternStones::parseExtraArg(const XKKeyValueMap& args)
{
    APattern::parseExtraArg(args);
    loadAssets();
    trackOnMap();
    // fx starts at 0, which picks a bag group of the stone set, unless the arguments set it.
    int32_t fx = 0;
    args.readInt("fx", fx);
    if (m_segment == nullptr)
        return;
    if (fx >= 0) {
        APatternMgr* patterns = APatternMgr::instance();
        const std::optional<APatternLayoutRef> ref =
            patterns != nullptr ? patterns->getStoneLayout(fx, m_difficulty, m_segment->m_random) : std::nullopt;
        if (ref.has_value())
            createLayout(ref->layout, ref->angle, false);
        else
            logError("Failed to get layout in APatternStones::parseExtraArg()\n");
    } else {
        const APatternLayout* layout = m_segment->findPatternLayout(getName());
        if (layout != nullptr) {
            createLayout(layout, 0.0f, true);
        } else {
            logError("Failed to get external layout in APatternStones::parseExtraArg(): %s, %s\n",
                m_segment->getLevelDefinitionName().c_str(), getName());
        }
    }
    // Called with clearers here, since this is a freshly built figure whose scenery must be pushed
    // off the ground.
    buildNodes(true);
    placeStones();
}

void APatternStones::stampNodeGround(const APatternNode& node, uint8_t kind, bool withDecals)
{
    // Takes the rule from the node, not from the kind argument; that argument only picks which
    // ground kind is written.
    const NodeKindRule* rule = ruleFor(node.kind);
    if (rule == nullptr)
        return;
    const glm::vec2 centre = positionOf(node);
    // With decals the ground is repainted visibly (a bashed node, or a restored lit edge); without
    // them only the ground kind is set.
    auto stamp = [&](glm::vec2 p, float radius) {
        if (withDecals)
            m_segment->paintGroundInRadius(p, radius, kind);
        else
            m_segment->setGroundKindInRadius(p, radius, kind);
    };
    if (rule->discRadius > 0.0f)
        stamp(centre, rule->discRadius);
    for (const RingRule& ring : rule->rings) {
        if (ring.radius <= 0.0f)
            continue;
        // Every present ring gets kRingStamps (100) stamps whatever its clearer count; at radius
        // 350 they are about 22 units apart, well under the stamp radius of 33.
        for (int32_t i = 0; i < kRingStamps; ++i)
            stamp(ringPoint(centre, ring.radius, i, kRingStamps), ring.stampRadius);
    }
}

void APatternStones::placeNodeClearers(const APatternNode& node)
{
    const NodeKindRule* rule = ruleFor(node.kind);
    if (rule == nullptr)
        return;
    const glm::vec2 centre = positionOf(node);
    // Only a present disc gets a clearer; rings with 0 clearers (kNoRing) skip the loop below.
    if (rule->discRadius > 0.0f)
        createBlockers(centre, rule->discClearerRadius);
    for (const RingRule& ring : rule->rings) {
        for (int32_t i = 0; i < ring.clearers; ++i)
            createBlockers(ringPoint(centre, ring.radius, i, ring.clearers), ring.clearerRadius);
    }
}

void APatternStones::buildNodes(bool withClearers)
{
    if (m_segment == nullptr)
        return;
    // Edges between two path points: a band of pattern ground, kept clear.
    for (const APatternEdge& edge : m_edges) {
        // Edges index into m_nodes, so every start and end index must be valid there.
        const int32_t startKind = m_nodes[static_cast<size_t>(edge.startIndex)].kind;
        const int32_t endKind = m_nodes[static_cast<size_t>(edge.endIndex)].kind;
        // Edges that touch a real node get no path band; that node's own disc, rings and strokes
        // cover them.
        if (startKind != 0 || endKind != 0)
            continue;
        const glm::vec2 start(edge.startX, edge.startY);
        const glm::vec2 delta = glm::vec2(edge.endX, edge.endY) - start;
        const float length = glm::length(delta);
        // Half a stamp per unit: an edge 200 units long takes 100 stamps, two units apart, from
        // the start up to but not including the end. A zero-length edge takes no stamps, so the
        // division below never runs with 0.
        const int32_t stamps = static_cast<int32_t>(length * kPathStampsPerUnit);
        for (int32_t i = 0; i < stamps; ++i)
            m_segment->setGroundKindInRadius(start + delta * (static_cast<float>(i) / static_cast<float>(stamps)),
                kPathStampRadius, kGroundPattern);
        if (!withClearers)
            continue;
        // One clearer per 40 units: 200 units gives 5, and the loop below, which includes both
        // ends, places 6. Edges shorter than 40 get a single clearer at their start.
        const int32_t clearers = static_cast<int32_t>(length * kPathClearersPerUnit);
        if (clearers == 0) {
            createBlockers(start, kPathClearerRadius);
        } else {
            for (int32_t i = 0; i <= clearers; ++i)
                createBlockers(start + delta * (static_cast<float>(i) / static_cast<float>(clearers)),
                    kPathClearerRadius);
        }
    }
    AObjectDescManager* registry = AObjectDescManager::instance();
    // The blocker descriptor is looked up once for all nodes; if it or the registry is missing, no
    // cells are opened.
    const AGameObjectDesc* blockerDesc = registry != nullptr ? registry->getObjectDesc(kBlockerDescriptor) : nullptr;
    for (const APatternNode& node : m_nodes) {
        if (node.kind == 0)
            continue;
        // A node already bashed (read back from a record) gets the lit ground kind.
        stampNodeGround(node, node.done ? kGroundPattern2 : kGroundPattern, false);
        if (withClearers)
            placeNodeClearers(node);
        // The ground cells under the node open up: a stand-in blocker of the node's
        // size shows the graph which, and goes again.
        AGameObject* opener =
            blockerDesc != nullptr ? registry->createGameObject(blockerDesc, positionOf(node), m_segment, "") : nullptr;
        if (opener == nullptr)
            continue; // createBlockers has logged the missing descriptor
        // The body is widened to kUnblockRadius and the bounding radius is kept at least as large,
        // so updateBounds reports a 375-unit disc for unblockCellsUnder to open.
        opener->m_body.radius = kUnblockRadius;
        opener->m_aabbRadius = std::max(opener->m_aabbRadius, kUnblockRadius);
        opener->updateBounds();
        m_segment->m_voronoiGraph.unblockCellsUnder(*opener);
        // The object is discarded right away and never placed in the scene.
        m_segment->discardUnplacedObject(opener);
    }
}

void APatternStones::sendToStones(int32_t code, glm::vec2 point, float radius)
{
    // Receivers read the pattern through getMessageSender, so it must be set before every send;
    // onMessage uses it to ignore the pattern's own throws.
    m_segment->setMessageSender(this);
    m_segment->sendMessageInRadius(code, point, radius);
}

void APatternStones::placeStones()
{
    if (m_segment == nullptr)
        return;
    APatternMgr* patterns = APatternMgr::instance();
    // The push candidates are fetched once and shared by every fill of every node.
    const APoolCandidates candidates =
        patterns != nullptr ? patterns->getPool().getCandidates(APatternPoolSegment::kPush) : APoolCandidates();
    for (const APatternNode& node : m_nodes) {
        const glm::vec2 centre = positionOf(node);
        if (const NodeKindRule* rule = ruleFor(node.kind)) {
            for (const FillRule& fill : rule->fills) {
                if (fill.area <= 0.0f)
                    continue;
                // A fill is skipped when the graph has no cell near the node, since
                // createPatternObjects needs one.
                if (const AVoronoiCell* cell = m_segment->m_voronoiGraph.findNearestCell(centre))
                    createPatternObjects(candidates, centre, fill.inner, fill.outer, fill.area, fill.seeds, false,
                        *cell, *m_segment);
            }
        }
        // Sent for every node, path points included, so stones within 1000 units of any node take
        // this pattern.
        sendToStones(kMessageRegister, centre, kRegisterRadius);
    }
}

// [SECTION] Reports and bashing

void APatternStones::onMessage(int32_t code)
{
    if (code != kMessageReport || m_segment == nullptr)
        return;
    AGameObject* sender = m_segment->getMessageSender();
    // The pattern's own throw reaches the pattern too: that is no stone's report.
    if (sender == nullptr || sender == this)
        return;
    // The stone's own position decides which node is credited, not where it left a patch.
    const glm::vec2 at(sender->m_position);
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        APatternNode& node = m_nodes[i];
        // The first open node within kReportReach in index order takes the report, and the loop
        // then returns, so one report never counts for two nodes. Bashed nodes and path points are
        // passed over.
        if (node.kind == 0 || node.done || !(glm::distance(positionOf(node), at) < kReportReach))
            continue;
        // The spark shows only when a node takes the report.
        emitParticle(at, sender->m_position.z);
        node.hits += 1.0f;
        const NodeKindRule* rule = ruleFor(node.kind);
        if (rule != nullptr && node.hits > rule->reportsNeeded)
            onNodeHit(i);
        return;
    }
}

void APatternStones::onNodeHit(size_t nodeIndex)
{
    if (nodeIndex >= m_nodes.size() || m_nodes[nodeIndex].done || m_segment == nullptr)
        return;
    m_nodes[nodeIndex].done = true;
    // Copied after it is marked done, so the calls below work on the node's final state.
    const APatternNode node = m_nodes[nodeIndex];
    playPatternSound("pattern_bash", false);
    m_segment->queueMapPoint(positionOf(node));
    // The stones still on the node are thrown off, away from the node.
    const glm::vec3 kept = m_position;
    m_position.x = node.x;
    m_position.y = node.y;
    sendToStones(kMessageReport, positionOf(node), kThrowRadius);
    m_position = kept;
    startStrokes(nodeIndex);
    paintBashedNode(node);
    // Any real node still open ends this here; only the last bash goes on to solve.
    for (const APatternNode& other : m_nodes) {
        if (other.kind != 0 && !other.done)
            return;
    }
    // Solved: the path points light up too (they are never set done).
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i].kind != 0)
            continue;
        m_segment->queueMapPoint(positionOf(m_nodes[i]));
        startStrokes(i);
    }
    announceSolved("stones");
}

void APatternStones::startStrokes(size_t nodeIndex)
{
    for (const APatternEdge& edge : m_edges) {
        if (!edgeTouches(edge, nodeIndex))
            continue;
        // The stroke runs away from the node; if the edge starts at it, from start to end,
        // otherwise from end to start.
        const bool fromStart = edge.startIndex == static_cast<int32_t>(nodeIndex);
        const glm::vec2 start(edge.startX, edge.startY);
        const glm::vec2 end(edge.endX, edge.endY);
        const glm::vec2 from = fromStart ? start : end;
        glm::vec2 to = fromStart ? end : start;
        const APatternNode& other = m_nodes[static_cast<size_t>(fromStart ? edge.endIndex : edge.startIndex)];
        if (other.kind != 0)
            to = (start + end) * 0.5f; // each node lights its half
        const float length = glm::length(to - from);
        // A zero-length edge, where both ends meet, is skipped, so the step count below never
        // comes from a length of 0.
        if (!(length > 0.0f))
            continue;
        APatternStroke stroke;
        stroke.fromX = from.x;
        stroke.fromY = from.y;
        stroke.toX = to.x;
        stroke.toY = to.y;
        // Two units per step: a 300-unit half-edge gives 150 steps. Strokes under 2 units have 0
        // steps and are dropped, though their map line is still queued.
        stroke.steps = static_cast<int32_t>(length * kStrokeStepsPerUnit);
        stroke.groundKind = kGroundPattern2;
        stroke.radius = kStrokeRadius;
        if (stroke.steps > 0)
            m_strokes.push_back(stroke);
        const uint32_t word = randomUInt32();
        // The line style is a random value from 0 to 2.
        m_segment->queueMapLine(from, to, static_cast<int32_t>(word % 3u));
    }
}

void APatternStones::paintBashedNode(const APatternNode& node)
{
    // Paints with decals, so the disc and rings show the lit ground kind.
    stampNodeGround(node, kGroundPattern2, true);
}

// [SECTION] Update

void APatternStones::repaintLitEdges()
{
    for (const APatternEdge& edge : m_edges) {
        const APatternNode& start = m_nodes[static_cast<size_t>(edge.startIndex)];
        const APatternNode& end = m_nodes[static_cast<size_t>(edge.endIndex)];
        // Only edges with at least one bashed end were lit; the others keep the ground buildNodes
        // gave them.
        if (!start.done && !end.done)
            continue;
        // When both ends are bashed the edge is painted once from its start to its end; otherwise
        // it runs from the bashed end.
        const bool fromStart = start.done;
        const glm::vec2 from = fromStart ? glm::vec2(edge.startX, edge.startY) : glm::vec2(edge.endX, edge.endY);
        const APatternNode& other = fromStart ? end : start;
        glm::vec2 to = fromStart ? glm::vec2(edge.endX, edge.endY) : glm::vec2(edge.startX, edge.startY);
        // An open node at the far end limits the paint to the edge's middle, as startStrokes did.
        // A path point at the far end is never done, so the paint then runs the whole edge.
        if (!other.done && other.kind != 0)
            to = (glm::vec2(edge.startX, edge.startY) + glm::vec2(edge.endX, edge.endY)) * 0.5f;
        const glm::vec2 delta = to - from;
        // The same two-unit spacing as the strokes; a zero-length edge gives no stamps.
        const int32_t stamps = static_cast<int32_t>(glm::length(delta) * kStrokeStepsPerUnit);
        for (int32_t i = 0; i < stamps; ++i)
            m_segment->paintGroundInRadius(from + delta * (static_cast<float>(i) / static_cast<float>(stamps)),
                kStrokeRadius, kGroundPattern);
    }
}

void APatternStones::update(float dt)
{
    if (m_segment == nullptr)
        return;
    // Runs once, on the first update with time passing after deserialize. Only real nodes
    // re-register here, and the lit edges are repainted.
    if (m_restored && dt > 0.0f) {
        m_restored = false;
        trackOnMap();
        for (const APatternNode& node : m_nodes) {
            if (node.kind != 0)
                sendToStones(kMessageRegister, positionOf(node), kRegisterRadius);
        }
        repaintLitEdges();
    }
    updateEdges(dt);
    // Nothing more happens until stepGathering reports a gathering step, with kHoldDistance passed
    // to it.
    if (!stepGathering(dt, kHoldDistance))
        return;
    const AVoronoiCell* cell = m_segment->m_voronoiGraph.findNearestCell(glm::vec2(m_position));
    // Without a cell near the pattern, the gathering heads for the pattern's own position.
    const glm::vec2 centre = cell != nullptr ? cell->m_centre : glm::vec2(m_position);
    for (const APatternNode& node : m_nodes) {
        if (node.kind == 0)
            continue;
        // Each particle starts at the node's ground height plus a random lift from
        // kGatherHeightMin to kGatherHeightMax.
        const float height = m_segment->getGroundHeight(positionOf(node))
            + randomFloatRange(kGatherHeightMin, kGatherHeightMax);
        emitGatherParticle(gatherPoint(node, centre), height, paletteColor(kGatherColumn, randomFloat01()));
    }
}

// [SECTION] Looks

uint32_t APatternStones::paletteColor(int32_t column, float rowFraction) const
{
    return patternPaletteColor(m_palette, column, rowFraction);
}

Color APatternStones::getColorAtHeight(float height) const
{
    // A height of 150 gives a row fraction of 0.5, half-way down the gathering column.
    return Color::fromPacked(paletteColor(kGatherColumn, height / kPaletteHeightRange));
}

void APatternStones::emitParticle(glm::vec2 point, float height)
{
    if (m_segment == nullptr)
        return;
    // Half the sparks, on average, are mirrored.
    const uint32_t flags = randomBool() ? kParticleAnimLifetime | kParticleMirror : kParticleAnimLifetime;
    // The spark sits 25 to 45 units above the given height, with a scale from 0.32 to 0.40 and a
    // fixed speed of 0.5.
    const float depth = height + 25.0f + 20.0f * randomFloat01();
    const float angle = randomAngle();
    const float scale = 0.32f + 0.08f * randomFloat01();
    const uint32_t color = paletteColor(kReportColumn, randomFloat01());
    const XKImageAnimation* animation = pickPatternAnimation(m_circularAnims);
    // If no animation is loaded, no spark is spawned.
    if (animation != nullptr)
        m_segment->m_particles.spawn(flags, point, depth, angle, scale, 0.5f, color, animation);
}

void APatternStones::emitGatherParticle(glm::vec2 point, float height, uint32_t color)
{
    emitPatternGatherParticle(*m_segment, m_gatherAnims, point, height, color);
}

// [SECTION] Scene cache

bool APatternStones::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!APattern::deserialize(record, strings))
        return false;
    loadAssets();
    // Repaints the ground and reopens the cells but adds no clearers; registering the stones and
    // repainting lit edges wait for the first update, through m_restored.
    buildNodes(false);
    m_restored = true;
    return true;
}
