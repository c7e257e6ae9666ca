// The complex pattern (see complex_pattern.h).
// [SECTION] Set-up and assets
// [SECTION] Layout
// [SECTION] Parts and lines
// [SECTION] Messages and completion
// [SECTION] Timing
// [SECTION] Particles
// [SECTION] Scene cache
#include "patterns/complex_pattern.h"

#include "core/geometry_2d.h"
#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "gameflow/audio_mgr.h"
#include "objects/action_parser.h"
#include "objects/avatar.h"
#include "objects/object_desc_manager.h"
#include "objects/object_helpers.h"
#include "objects/particle_line.h"
#include "objects/record_io.h"
#include "objects/voronoi_graph.h"
#include "patterns/cp_object.h"
#include "patterns/pattern_layout.h"
#include "patterns/pattern_mgr.h"
#include "patterns/pattern_placement.h"
#include "platform/analytics.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace ComplexPatternRules;

namespace {

// Single-precision pi; in this file it is used only for the area of the decoration ring in layOut.
constexpr float kPi = 3.14159265358979f;
// Descriptor of the particle lines: the pattern's own line made by loadAssets and every line that
// createLine hands out.
constexpr const char* kLineDescriptor = "particleline1";
constexpr const char* kPartDescriptor = "cpobject";
constexpr const char* kBlockerDescriptor = "object_blocker";
constexpr const char* kTreeRingDescriptor = "toggletreecircle";
constexpr const char* kNodeParticleAnimation = "data/particles/vaporize/04";
constexpr const char* kBurstAnimation = "data/particles/vaporize/01";
// emitSparkle picks one of these at random for each sparkle; loadAssets keeps only those the
// resource manager returns.
constexpr std::array<const char*, 3> kSparkleAnimations = {
    "data/particles/vaporize/07", "data/particles/vaporize/08", "data/particles/vaporize/09"};
constexpr uint32_t kParticleFlags = kParticleAnimLifetime | kParticleCastsShadow;
// Ground kind painted around a pattern snapped to a path, in layOut and again when a record says
// the ground was painted.
constexpr uint8_t kGroundPatternKind = 1;

// Record layout after the 52-byte head.
constexpr size_t kNodeNamesAt = 52;
// Each text field is a 4-byte index into the scene string table; difficulty is a 32-bit int and
// the ground radius a float, then four single bytes at 72 to 75.
constexpr size_t kEdgeTextAt = 56;
constexpr size_t kDifficultyAt = 60;
constexpr size_t kKindAt = 64;
constexpr size_t kGroundRadiusAt = 68;
constexpr size_t kStateAt = 72;
constexpr size_t kSimpleAt = 73;
constexpr size_t kGroundPaintedAt = 74;
constexpr size_t kCountsAsSolvedAt = 75;
// State byte: open for an incomplete pattern and for every simple one, started for a complete
// pattern whose action has run, waiting for a complete one whose action has not; deserialize reads
// anything above 2 as open.
constexpr uint8_t kStateOpen = 0;
constexpr uint8_t kStateStarted = 1;
constexpr uint8_t kStateWaiting = 2;

// The effects of a simple pattern.
enum class SimpleEffect { kNone, kSpeed, kGravityRocks, kTreeToggle, kFreeze, kTransform, kTransformStatic };

// Maps the kind text to a simple effect by exact, case-sensitive comparison; an unknown or empty
// kind gives kNone, and applySimpleEffect then does nothing.
SimpleEffect effectOf(const std::string& kind)
{
    struct Row {
        const char* name;
        SimpleEffect effect;
    };
    static constexpr Row kRows[] = {{"speed", SimpleEffect::kSpeed}, {"gravity_rocks", SimpleEffect::kGravityRocks},
        {"tree_toggle", SimpleEffect::kTreeToggle}, {"freeze", SimpleEffect::kFreeze},
        {"transform", SimpleEffect::kTransform}, {"transform_static", SimpleEffect::kTransformStatic}};
    for (const Row& row : kRows) {
        if (kind == row.name)
            return row.effect;
    }
    return SimpleEffect::kNone;
}

// The pieces of a text between separators; empty pieces only with keepEmpty.
void splitText(const std::string& text, char separator, std::vector<std::string>& out, bool keepEmpty = false)
{
    // The output is cleared first, so one vector can be reused across calls, as readEdgeText does
    // with its field list.
    out.clear();
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        const size_t stop = end == std::string::npos ? text.size() : end;
        // For "a::b" split on ':' this gives "a" and "b", or with keepEmpty "a", "" and "b"; an
        // empty text gives nothing, or one empty piece with keepEmpty.
        if (keepEmpty || stop > start)
            out.push_back(text.substr(start, stop - start));
        if (end == std::string::npos)
            return;
        // Continues just past the separator, so a trailing separator adds a final empty piece only
        // with keepEmpty.
        start = end + 1;
    }
}

// The node-names text of the record: the node objects' names joined by ":", an
// empty name where a node is missing, so that every node keeps its index.
std::string joinNodeNames(const std::vector<AGameObject*>& nodes)
{
    std::string joined;
    for (size_t i = 0; i < nodes.size(); ++i) {
        // A separator goes before every node but the first, so three nodes with the middle one
        // missing give "a::c".
        if (i > 0)
            joined += ':';
        if (nodes[i] != nullptr)
            joined += nodes[i]->getName();
    }
    return joined;
}

// Counter-clockwise rotation of v by angle radians; e.g. (1, 0) turned by pi/2 gives (0, 1).
glm::vec2 turned(glm::vec2 v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// The object's position in the ground plane, height dropped.
glm::vec2 flat(const AGameObject& object)
{
    return {object.m_position.x, object.m_position.y};
}

// Releases the animation, if any, and nulls the pointer, so a second call does nothing.
void releaseAnimation(XKImageAnimation*& animation)
{
    if (animation != nullptr)
        animation->release();
    animation = nullptr;
}

// Pattern sounds stay silent while the credits or main-menu track is playing.
bool isSilencedTrack(const XKAudioMgr& audio)
{
    return audio.getTrack() == kTrackCredits || audio.getTrack() == kTrackMainMenu;
}

} // namespace

// [SECTION] Set-up and assets

AComplexPattern::~AComplexPattern()
{
    // Each animation reference taken in loadAssets is released here.
    releaseAnimation(m_nodeParticleAnim);
    releaseAnimation(m_burstAnim);
    for (XKImageAnimation*& animation : m_sparkleAnims)
        releaseAnimation(animation);
    m_sparkleAnims.clear();
    // The own line is deleted outright, unlike the listed lines below, which go through release.
    delete m_ownLine;
    m_ownLine = nullptr;
    // The scene holds the lines too: whichever of the two lets go last deletes.
    for (AGameObject* line : m_lines) {
        if (line->release())
            delete line;
    }
    m_lines.clear();
    // Nodes the scene refused were retained by addNodeToScene; they follow the same
    // release-then-delete rule.
    for (AGameObject* node : m_unplacedNodes) {
        if (node->release())
            delete node;
    }
    m_unplacedNodes.clear();
}

void AComplexPattern::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    getName();
    m_flags |= kObjectFlagKeepWhenFaded;
    m_typeId = kTypeId;
}

// Reads the placement's arguments: s (1 means simple), d difficulty, a kind, coi pool entry, solv
// (1 counts as solved) and fx layout choice; the integer keys start from the zero defaults set
// here.
void AComplexPattern::parseExtraArg(const XKKeyValueMap& args)
{
    int32_t simple = 0;
    args.readInt("s", simple);
    m_simple = simple == 1;
    m_difficulty = 0;
    args.readInt("d", m_difficulty);
    args.readString("a", m_kind);
    int32_t coi = 0;
    args.readInt("coi", coi);
    // coi counts pool entries from 1 and 0 lets layOut take the layout's random value, so a
    // negative entry is logged and falls back to 0.
    if (coi < 0) {
        logError("Complex pattern %s: pool entry \"coi\" %d is not an entry, the layout's choice is taken\n",
            getName(), coi);
        coi = 0;
    }
    int32_t solv = 0;
    args.readInt("solv", solv);
    m_countsAsSolved = solv == 1;
    // loadAssets reads m_simple, so it runs only after "s" is parsed, and before setupPattern lays
    // out the nodes.
    loadAssets();
    int32_t fx = 0;
    args.readInt("fx", fx);
    setupPattern(coi, fx);
}

void AComplexPattern::loadAssets()
{
    // The own line is made once; an object that is not a particle line is deleted and the pointer
    // stays null, so a later call tries again.
    if (m_ownLine == nullptr) {
        if (AObjectDescManager* registry = AObjectDescManager::instance()) {
            AGameObject* line = registry->createGameObjectByName(kLineDescriptor, {0.0f, 0.0f}, m_segment, "");
            m_ownLine = dynamic_cast<AParticleLine*>(line);
            if (m_ownLine == nullptr)
                delete line;
        }
    }
    XKResourceMgr* resources = XKResourceMgr::instance();
    // The two base animations load together, and only while both are still null.
    if (resources != nullptr && m_nodeParticleAnim == nullptr && m_burstAnim == nullptr) {
        m_nodeParticleAnim = resources->getImageAnimation(kNodeParticleAnimation);
        m_burstAnim = resources->getImageAnimation(kBurstAnimation);
    }
    // Simple patterns need no sparkles, no pathfinder sound and no map tracking, so they stop here
    // and ask for no main-thread step.
    if (m_simple)
        return;
    if (resources != nullptr && m_sparkleAnims.empty()) {
        for (const char* name : kSparkleAnimations) {
            if (XKImageAnimation* animation = resources->getImageAnimation(name))
                m_sparkleAnims.push_back(animation);
        }
    }
    // The map's tracking and the sound's turn belong to the main thread: the set-up
    // runs on the loader thread, so both wait for the first frame.
    m_trackOnMap = !m_complete;
    m_mainThreadPending = true;
}

void AComplexPattern::runMainThreadSteps()
{
    // The pending flag is cleared first, so these steps run once per request.
    m_mainThreadPending = false;
    // The pathfinder sound name is drawn only while none is set, so a pattern set up again keeps
    // the sound it has.
    if (!m_simple && m_pathfinderSound.empty())
        m_pathfinderSound = nextPathfinderSoundName();
    // Only an incomplete pattern is put on the map's tracking.
    if (m_trackOnMap && !m_complete && m_segment != nullptr)
        m_segment->addTrackedObject(this);
    m_trackOnMap = false;
    // A complete pattern whose action has not started and whose rebuild is done starts its action
    // here; postLoadUpdate asks for this step after rebuilding a pattern read back complete.
    if (m_complete && !m_actionStarted && !m_rebuildPending)
        runAction();
}

void AComplexPattern::update(float dt)
{
    // The loader steps a scene it builds with dt 0 alone; the first step with time
    // in it is a frame of the main thread.
    if (m_mainThreadPending && dt > 0.0f)
        runMainThreadSteps();
}

// [SECTION] Layout

AGameObject* AComplexPattern::makeNodeObject(const APatternLayoutRef& ref,
    const std::vector<const AObjectPoolItem*>& entry, glm::vec2 at)
{
    // With keepRandomState the segment generator's state is pushed and popped around the pool
    // pick, so the pick's draws do not shift the segment's later sequence.
    if (ref.keepRandomState)
        m_segment->m_random.pushState();
    AGameObject* object = AObjectPool::createRandomObject(entry, at, *m_segment);
    if (ref.keepRandomState)
        m_segment->m_random.popState();
    return object;
}

bool AComplexPattern::addToScene(AGameObject* object)
{
    // Only static or dynamic objects go into the scene; any other kind is logged and refused, and
    // the caller keeps the object.
    if (object->m_agot != kAgotStatic && object->m_agot != kAgotDynamic) {
        logError("AGOT not defined, object ignored.\n");
        return false;
    }
    return m_segment->addObject(object, true);
}

void AComplexPattern::setupPattern(int32_t coi, int32_t fx)
{
    if (m_segment == nullptr)
        return;
    APatternMgr* patterns = APatternMgr::instance();
    std::optional<APatternLayoutRef> choice;
    // Simple patterns take the small pool and large ones the large pool, each with its hard
    // variant when the layout does not ask for the regular pool.
    APatternPoolSegment poolSegment = APatternPoolSegment::kSmall;
    if (m_simple) {
        if (patterns != nullptr)
            choice = patterns->getSimpleLayout(m_kind, m_difficulty, m_segment->m_random);
        if (!choice.has_value()) {
            logError("Failed to create simple pattern layout for diff %d, %s.\n", m_difficulty, m_kind.c_str());
            return;
        }
        poolSegment = choice->regularPool ? APatternPoolSegment::kSmall : APatternPoolSegment::kSmallHard;
    } else {
        if (patterns != nullptr)
            choice = patterns->getLargeLayout(fx, m_difficulty, m_segment->m_random);
        if (!choice.has_value()) {
            logError("Failed to create large pattern layout for diff %d.\n", m_difficulty);
            return;
        }
        poolSegment = choice->regularPool ? APatternPoolSegment::kLarge : APatternPoolSegment::kLargeHard;
    }
    const APatternLayoutRef& ref = *choice;
    const APatternLayout* layout = ref.layout;
    // A large pattern with a negative fx takes the layout that the segment stores under the
    // pattern's name; layOut then uses it unscaled, unrotated and at absolute coordinates.
    if (!m_simple && fx < 0) {
        layout = m_segment->findPatternLayout(getName());
        if (layout == nullptr) {
            logError("Failed to get external layout in AComplexPattern::setupPattern(): %s, %s\n",
                m_segment->getLevelDefinitionName().c_str(), getName());
            return;
        }
    }
    // A layout without locations gives no nodes, so createParts then makes no parts.
    if (layout != nullptr && layout->getLocationCount() > 0)
        layOut(ref, *layout, poolSegment, coi, fx);
    // Large patterns start with no progress and ask for one post-load run, which clears the
    // scenery under the nodes.
    if (!m_simple) {
        m_progress = 0.0f;
        m_clearSceneryPending = true;
        m_segment->requestRunOncePostLoad(this);
    }
    createParts();
}

void AComplexPattern::layOut(const APatternLayoutRef& ref, const APatternLayout& layout,
    APatternPoolSegment poolSegment, int32_t coi, int32_t fx)
{
    AWorldSegment& segment = *m_segment;
    const AObjectPoolSegment& pool = APatternMgr::instance()->getPool().getSegment(poolSegment);
    if (pool.m_items.empty()) {
        logError("Pattern object not defined. Failing.\n");
        return;
    }
    // coi picks pool entry coi - 1; coi 0 takes the layout's random value instead.
    const int32_t index = coi != 0 ? coi - 1 : ref.randomValue;
    const size_t count = pool.m_items.size();
    // The index wraps into the pool with a non-negative modulo: with 5 items, index 7 gives 2 and
    // index -1 gives 4.
    const size_t picked = static_cast<size_t>(((index % static_cast<int64_t>(count)) + static_cast<int64_t>(count))
        % static_cast<int64_t>(count));
    // Every node of the pattern comes from this one pool entry.
    const std::vector<const AObjectPoolItem*> entry = {&pool.m_items[picked]};
    const glm::vec2 centre(m_position);
    // The first node is made at the pattern's centre; its body radius sets the scale below, and it
    // moves to location 0 later.
    AGameObject* first = makeNodeObject(ref, entry, centre);
    if (first == nullptr) {
        logError("Pattern object not defined. Failing.\n");
        return;
    }

    // Scale and radius.
    const float r = first->m_body.radius;
    const float corner = quadMaxCornerDistance(layout.m_minX, layout.m_maxX, layout.m_minY, layout.m_maxY);
    float w = 1.0f;
    float e = 0.0f;
    if (m_simple) {
        w = r > 10.0f ? r / 10.0f : 1.0f;
        e = std::max(corner * w + 70.0f * w, ref.decorated ? 120.0f : 80.0f);
    } else {
        w = std::clamp(r, 60.0f, 150.0f) / 10.0f;
        e = 1.8f * corner * w;
        w *= 1.75f;
    }
    // The layout's own scale multiplies w after e is fixed, so it spreads the nodes without
    // changing e.
    w *= ref.scale;
    // An external layout (fx < 0) is used at its stored size, with no radius for ground, blocker
    // or ring.
    if (fx < 0) {
        w = 1.0f;
        e = 0.0f;
    }

    // Snapped onto the path through the cell, then the ground painted.
    if (ref.snapToPath) {
        const AVoronoiCell* cell = segment.m_voronoiGraph.findNearestCell(glm::vec2(m_position));
        if (cell != nullptr && !cell->m_pathSegments.empty()) {
            const ACubicCurve& curve = cell->m_pathSegments.front();
            const glm::vec2 p = curve.pointAt(curve.findNearestParam(glm::vec2(m_position)));
            m_position = glm::vec3(p, segment.getGroundHeight(p));
            updateBounds();
        }
        segment.setGroundKindInRadius(glm::vec2(m_position), e, kGroundPatternKind);
        m_groundPainted = true;
        m_groundRadius = e;
    }

    // The blocker.
    float h = 0.0f;
    // Blocker radius by mode; e.g. simple e 182.5 with mode 2 gives 202.5 and large e 54 with mode
    // 1 gives 13.5; any other mode gives 0 and no blocker.
    switch (ref.blockerMode) {
    case 1: h = m_simple ? e : e / 4.0f; break;
    case 2: h = m_simple ? e + 20.0f : e / 2.0f; break;
    case 3: h = m_simple ? (ref.decorated ? e + 190.0f + 10.0f * w : e + 45.0f) : e; break;
    default: break;
    }
    AGameObject* blocker = nullptr;
    if (h > 0.0f) {
        AObjectDescManager* registry = AObjectDescManager::instance();
        blocker = registry != nullptr
            ? registry->createGameObjectByName(kBlockerDescriptor, glm::vec2(m_position), m_segment, "")
            : nullptr;
        // The blocker clears scenery in its body and opens the ground cells under it before the
        // nodes are placed; it joins the scene only at the end of layOut.
        if (blocker != nullptr) {
            blocker->setCollisionRadius(h);
            segment.clearSceneryInBody(blocker->m_body);
            segment.m_voronoiGraph.unblockCellsUnder(*blocker);
        }
    }

    // The node objects.
    const std::string prefix = std::string(getName()) + "_";
    // External layouts keep their absolute coordinates: no rotation and origin zero.
    const float angle = fx < 0 ? 0.0f : ref.angle;
    const glm::vec2 origin = fx < 0 ? glm::vec2(0.0f) : glm::vec2(m_position);
    const std::vector<APatternLocation>& locations = layout.getLocations();
    for (size_t i = 0; i < locations.size(); ++i) {
        // Location (x, y) is scaled by w, turned by the angle and offset from the centre; e.g. (1,
        // 0) with w 2 and angle pi/2 lands 2 units along +y from the centre.
        const glm::vec2 p = origin + turned(glm::vec2(locations[i].x * w, locations[i].y * w), angle);
        AGameObject* node = nullptr;
        // Location 0 reuses the first node, moved to its place; the others are made from the same
        // pool entry.
        if (i == 0) {
            node = first;
            node->m_position = glm::vec3(p, segment.getGroundHeight(p));
            node->updateBounds();
        } else {
            node = makeNodeObject(ref, entry, p);
            if (node == nullptr) {
                // Logged by the pool. The slot stays, empty, so that the edges keep
                // joining the nodes their layout names.
                m_nodes.push_back(nullptr);
                continue;
            }
        }
        node->setName(prefix + std::to_string(i));
        node->m_flags |= kObjectFlagNoFade | kObjectFlagKeepWhenFaded;
        // The node's height is then set to the surface height, replacing the ground height given
        // to the first node.
        node->m_position.z = segment.getSurfaceHeight(p);
        node->updateBounds();
        // A node the scene refuses is still listed, retained by addNodeToScene, so node indices
        // stay those of the layout.
        addNodeToScene(node);
        // Each node is told it is placed, with the pattern as the message's sender.
        segment.setMessageSender(this);
        node->onMessage(kCodePlacedAsNode);
        m_nodes.push_back(node);
    }

    // The edges.
    for (const APatternPath& path : layout.getPaths())
        m_edges.push_back({path.startIndex, path.endIndex, false});

    // The decoration ring.
    if (ref.decorated) {
        const AObjectPoolSegment& deco = APatternMgr::instance()->getPool().getSegment(APatternPoolSegment::kDeco);
        const float inner = e + 30.0f;
        const float outer = std::max(h, inner + 190.0f + 10.0f * w);
        const AVoronoiCell* cell = segment.m_voronoiGraph.findNearestCell(glm::vec2(m_position));
        if (!deco.m_items.empty() && cell != nullptr) {
            const APoolCandidates candidates = {&deco.m_items[segment.m_random.intMod(
                static_cast<uint32_t>(deco.m_items.size()))]};
            createPatternObjects(candidates, glm::vec2(m_position), inner, outer,
                kPi * outer * outer - kPi * inner * inner, 4, true, *cell, segment);
        }
    }

    // A blocker the scene refuses is handed back to the segment to discard.
    if (blocker != nullptr && !addToScene(blocker))
        segment.discardUnplacedObject(blocker);
}

bool AComplexPattern::addNodeToScene(AGameObject* node)
{
    if (m_segment != nullptr && addToScene(node))
        return true;
    // Kept by the pattern so that every index still has its node; the pattern
    // deletes it with itself.
    node->retain();
    m_unplacedNodes.push_back(node);
    return false;
}

// [SECTION] Parts and lines

void AComplexPattern::createParts()
{
    // Makes one part per node slot at the node's ground position, added as static, and passes it
    // the node and then the pattern; part k belongs to node k, and an empty slot gets a null part.
    AObjectDescManager* registry = AObjectDescManager::instance();
    if (m_segment == nullptr || registry == nullptr)
        return;
    for (AGameObject* node : m_nodes) {
        if (node == nullptr) {
            m_parts.push_back(nullptr); // no node, nothing to touch: part k stays node k's
            continue;
        }
        AGameObject* made = registry->createGameObjectByName(kPartDescriptor, flat(*node), m_segment, "");
        auto* part = dynamic_cast<ACPObject*>(made);
        if (part == nullptr) {
            delete made;
            logError("Complex pattern %s: no part could be made from \"%s\", the pattern stays without parts\n",
                getName(), kPartDescriptor);
            // Every edge index counts on one part per node: none at all, rather than some.
            for (ACPObject* earlier : m_parts) {
                if (earlier != nullptr)
                    m_segment->removeObject(earlier);
            }
            m_parts.clear();
            return;
        }
        m_segment->addStaticObject(part, true);
        part->request(node, 0);
        part->request(this, 0);
        m_parts.push_back(part);
    }
}

// The part's position in m_parts, which is its node's index and the index edges use; -1 for a part
// not listed.
int32_t AComplexPattern::partIndex(const ACPObject* part) const
{
    const auto found = std::find(m_parts.begin(), m_parts.end(), part);
    return found == m_parts.end() ? -1 : static_cast<int32_t>(found - m_parts.begin());
}

AParticleLine* AComplexPattern::createLine()
{
    // No new lines once complete, except while a read-back pattern is rebuilt, so that its drawn
    // edges get their lines.
    if (m_complete && !m_rebuildPending)
        return nullptr;
    AObjectDescManager* registry = AObjectDescManager::instance();
    AGameObject* made =
        registry != nullptr ? registry->createGameObjectByName(kLineDescriptor, {0.0f, 0.0f}, m_segment, "") : nullptr;
    auto* line = dynamic_cast<AParticleLine*>(made);
    if (line == nullptr) {
        delete made;
        return nullptr;
    }
    // Retained for m_lines; each line handed out also resets the wrong-touch count that linkParts
    // keeps.
    line->retain();
    m_lines.push_back(line);
    m_wrongTouches = 0;
    return line;
}

void AComplexPattern::queueLineRemoval(AGameObject* line)
{
    // Without a live segment, or for a line never added to one, the pattern drops its reference
    // itself; otherwise the segment releases the line and removes it from the scene.
    if (m_segment == nullptr || m_segment->isTearingDown() || line->m_segment == nullptr) {
        if (line->release())
            delete line;
        return;
    }
    m_segment->releaseObject(line);
    m_segment->removeObject(line);
}

void AComplexPattern::releaseLine(AGameObject* line)
{
    // A line not listed is ignored, so releasing the same line twice does nothing.
    const auto found = std::find(m_lines.begin(), m_lines.end(), line);
    if (found == m_lines.end())
        return;
    m_lines.erase(found);
    queueLineRemoval(line);
}

void AComplexPattern::selectPart(ACPObject* part)
{
    // Selecting shows a burst at the part's node in the node's colour; a null part only clears the
    // selection.
    m_selectedPart = part;
    if (part != nullptr && part->m_node != nullptr)
        emitBurst(flat(*part->m_node), part->m_node->getColorAtHeight(kBurstHeight));
}

void AComplexPattern::reset()
{
    // A large pattern first tells its selected part to deselect and drops the selection.
    if (!m_simple && m_selectedPart != nullptr) {
        ACPObject* selected = m_selectedPart;
        selected->onMessage(kCodeDeselect);
        m_selectedPart = nullptr;
    }
    for (ACPObject* part : m_parts) {
        if (part != nullptr)
            part->reset();
    }
    // The list is swapped out before removal, so m_lines is already empty while each line is
    // queued.
    std::vector<AGameObject*> lines;
    lines.swap(m_lines);
    for (AGameObject* line : lines)
        queueLineRemoval(line);
    for (AComplexPatternEdge& edge : m_edges)
        edge.done = false;
    m_edgesDrawn = 0;
    m_complete = false;
}

// [SECTION] Messages and completion

void AComplexPattern::onMessage(int32_t code)
{
    // kCodeTouchFirstPart forwards a touch to part 0; kCodeAvatarWide resets a large pattern that
    // is not complete, dropping its lines and drawn edges.
    if (code == kCodeTouchFirstPart) {
        if (!m_parts.empty() && m_parts.front() != nullptr)
            m_parts.front()->onMessage(kCodeTouch);
    } else if (code == kCodeAvatarWide) {
        if (!m_simple && !m_complete)
            reset();
    }
}

// Joins the selected and the touched part when an open edge joins their indices in either
// direction; the first such edge in list order is taken.
bool AComplexPattern::linkParts(ACPObject* touched)
{
    if (m_complete || m_selectedPart == nullptr || touched == m_selectedPart || m_segment == nullptr)
        return false;
    ACPObject* selected = m_selectedPart;
    AGameObject* toucher = m_segment->getMessageSender();
    const int32_t i = partIndex(touched);
    const int32_t j = partIndex(selected);
    AComplexPatternEdge* edge = nullptr;
    for (AComplexPatternEdge& candidate : m_edges) {
        if (!candidate.done
            && ((candidate.start == i && candidate.end == j) || (candidate.start == j && candidate.end == i))) {
            edge = &candidate;
            break;
        }
    }
    // A touch matching no open edge counts as wrong; from kWrongTouchLimit wrong touches on, each
    // one deselects the selection and tells the toucher to let go, with the selected part as
    // sender.
    if (edge == nullptr) {
        ++m_wrongTouches;
        if (m_wrongTouches >= kWrongTouchLimit) {
            selected->onMessage(kCodeDeselect);
            if (toucher != nullptr) {
                m_segment->setMessageSender(selected);
                toucher->onMessage(kCodeLetGo);
                m_segment->setMessageSender(toucher);
            }
        }
        return false;
    }
    // The edge counts as drawn before the completion check, and the selected part finishes its
    // line to the touched part.
    edge->done = true;
    ++m_edgesDrawn;
    selected->finishLine(touched);
    AGameObject* selectedNode = selected->m_node;
    AGameObject* touchedNode = touched->m_node;
    if (selectedNode != nullptr && touchedNode != nullptr) {
        m_segment->queueMapPoint(flat(*selectedNode));
        m_segment->queueMapPoint(flat(*touchedNode));
        // Both ends become map points joined by a map line whose style is a random word mod 3, so
        // 0 to 2.
        m_segment->queueMapLine(flat(*selectedNode), flat(*touchedNode), static_cast<int32_t>(randomUInt32() % 3u));
        for (AGameObject* node : {touchedNode, selectedNode}) {
            emitNodeParticle(flat(*node), node->m_position.z + kEdgeParticleHeight, node->m_body.radius,
                node->getColorAtHeight(kEdgeParticleHeight));
        }
    }
    m_selectedPart = nullptr;
    // checkCompletion reads the toucher as the segment's current sender, so it runs before the
    // sender is swapped below.
    checkCompletion();
    if (toucher != nullptr) {
        // The toucher is told to let go with the selected part as sender, then restored as sender.
        m_segment->setMessageSender(selected);
        toucher->onMessage(kCodeLetGo);
        m_segment->setMessageSender(toucher);
    }
    return true;
}

void AComplexPattern::drawAllLines()
{
    // Used when a simple pattern completes: every open edge whose two nodes exist gets a line and
    // counts as drawn; an edge whose line cannot be made is not counted.
    for (const AComplexPatternEdge& edge : m_edges) {
        if (edge.done || !hasNodeAt(edge.start) || !hasNodeAt(edge.end))
            continue;
        AParticleLine* line = createLine();
        if (line == nullptr)
            continue;
        const AGameObject& start = *m_nodes[static_cast<size_t>(edge.start)];
        const AGameObject& end = *m_nodes[static_cast<size_t>(edge.end)];
        m_segment->addDynamicObject(line, true);
        line->setLineWithColor(flat(start), flat(end), start.m_position.z, end.m_position.z, kFiredLineHeight,
            start.getColorAtHeight(kFiredLineHeight));
        ++m_edgesDrawn;
    }
}

// Plays at the pattern's ground position; the height is passed only for 3D sounds, 0 otherwise.
void AComplexPattern::playSound(const char* name, bool threeDimensional, float height) const
{
    XKAudioMgr* audio = XKAudioMgr::instance();
    if (audio == nullptr || isSilencedTrack(*audio))
        return;
    audio->playSfx(name, 1.0f, flat(*this), threeDimensional, threeDimensional ? height : 0.0f);
}

void AComplexPattern::applySimpleEffect(AGameObject* toucher)
{
    const SimpleEffect effect = effectOf(m_kind);
    if (effect == SimpleEffect::kNone)
        return;
    // The toucher gets the effect's own code, or the plain code for tree toggle, freeze and the
    // transforms.
    int32_t toucherCode = kCodeToucherPlain;
    switch (effect) {
    case SimpleEffect::kSpeed:
        toucherCode = kCodeSpeed;
        break;
    case SimpleEffect::kGravityRocks:
        toucherCode = kCodeGravityRocks;
        playSound("transform", false, 0.0f);
        break;
    case SimpleEffect::kTreeToggle:
        // An existing toggle ring within reach is toggled; only when none is found is a new ring
        // made and added as static.
        if (AGameObject* ring = m_segment->findNearestObjectOfType(flat(*this), kToggleReach, kTypeIdToggleTrees)) {
            ring->onMessage(kCodeToggle);
        } else if (AObjectDescManager* registry = AObjectDescManager::instance()) {
            AGameObject* made = registry->createGameObjectByName(kTreeRingDescriptor, flat(*this), m_segment, "");
            if (made != nullptr)
                m_segment->addStaticObject(made, false);
        }
        playSound("treegroup_shrink", true, m_position.z);
        break;
    case SimpleEffect::kFreeze:
        m_segment->sendMessageInRadius(kCodeFreeze, flat(*this), kFreezeRadius);
        playSound("freeze", false, 0.0f);
        break;
    case SimpleEffect::kTransform:
        m_segment->sendMessageInRadius(kCodeTransform, flat(*this), kTransformRadius);
        playSound("transform", false, 0.0f);
        break;
    case SimpleEffect::kTransformStatic:
        m_segment->sendMessageInRadius(kCodeTransformStatic, flat(*this), kTransformRadius);
        playSound("transform", false, 0.0f);
        break;
    case SimpleEffect::kNone:
        break;
    }
    if (toucher != nullptr) {
        // The broadcasts above keep the toucher as the sender.
        m_segment->setMessageSender(toucher);
        toucher->onMessage(toucherCode);
        m_segment->setMessageSender(toucher);
        toucher->onMessage(kCodeToucherDone);
    }
    // The analytics event goes out for every effect except speed without a toucher.
    if (effect != SimpleEffect::kSpeed || toucher != nullptr) {
        if (XKAnalytics* analytics = XKAnalytics::instance())
            analytics->addDesignEvent("pattern", "simple", m_kind);
    }
}

void AComplexPattern::checkCompletion()
{
    if (m_complete || m_segment == nullptr)
        return;
    AGameObject* toucher = m_segment->getMessageSender();
    // A simple pattern completes on its first link: all lines drawn, the effect applied, and
    // m_progress set to kResetDelay for postLoadUpdate to count down before a reset.
    if (m_simple) {
        drawAllLines();
        m_complete = true;
        applySimpleEffect(toucher);
        m_progress = kResetDelay;
        m_sparkleTimer = 0.0f;
        m_segment->requestPostLoadUpdate(this);
        for (AGameObject* node : m_nodes) {
            if (node == nullptr)
                continue;
            m_segment->setMessageSender(this);
            node->onMessage(kCodeNodeShake);
            // Particles rise 10 units above each node's top, in the node's last colour.
            emitNodeParticle(flat(*node), node->m_position.z + node->getHeight() + 10.0f, 0.0f, node->getLastColor());
        }
        m_segment->setMessageSender(toucher);
        return;
    }
    // A large pattern completes when every edge is drawn or cannot be drawn for a missing node;
    // e.g. 6 edges, 4 drawn and 2 with a missing end.
    const bool complete = m_edgesDrawn + undrawableEdges() == static_cast<int32_t>(m_edges.size());
    if (complete) {
        m_complete = true;
        if (XKAnalytics* analytics = XKAnalytics::instance())
            analytics->addDesignEvent("pattern", "lines", "complete");
        playSound("pattern_activated2", false, 0.0f);
    } else {
        playSound("pattern_activated", false, 0.0f);
    }
    // The toucher is told it is done either way, with the pattern as sender.
    if (toucher != nullptr) {
        m_segment->setMessageSender(this);
        toucher->onMessage(kCodeToucherDone);
        m_segment->setMessageSender(toucher);
    }
    if (!complete)
        return;
    for (AGameObject* node : m_nodes) {
        if (node == nullptr)
            continue;
        m_segment->setMessageSender(this);
        node->onMessage(kCodeNodeShake);
        emitNodeParticle(flat(*node), node->m_position.z + kCompleteParticleHeight, node->m_body.radius,
            node->getColorAtHeight(kCompleteParticleHeight));
    }
    m_segment->setMessageSender(toucher);
    // Progress and timers restart for the gathering that postLoadUpdate steps until the action
    // starts.
    m_progress = 0.0f;
    m_sparkleTimer = 0.0f;
    m_soundTimer = 0.0f;
    m_segment->requestPostLoadUpdate(this);
    m_segment->queueMapMarkerUpdate(this);
    if (m_countsAsSolved)
        m_segment->markSolved();
}

// Starts the action at most once: a parser for the pattern's kind, given the pattern and the
// segment's avatar, joins the segment's logic objects.
void AComplexPattern::runAction()
{
    if (m_actionStarted || m_segment == nullptr)
        return;
    m_segment->addLogicObject(new AActionParser(m_kind, this, m_segment->m_avatar));
    m_actionStarted = true;
}

// [SECTION] Timing

void AComplexPattern::stepGathering(float dt, bool& done)
{
    // Progress grows by kGatherRate per second of dt; done stays false until the gathering ends.
    done = false;
    m_progress += kGatherRate * dt;
    m_soundTimer += dt;
    // Every kGatherSoundInterval seconds the pathfinder sound plays at the avatar's height.
    if (m_soundTimer > kGatherSoundInterval) {
        const AAvatar* avatar = m_segment->m_avatar;
        if (!m_pathfinderSound.empty())
            playSound(m_pathfinderSound.c_str(), true, avatar != nullptr ? avatar->getZ() : 0.0f);
        m_soundTimer = 0.0f;
    }
    const AAvatar* avatar = m_segment->m_avatar;
    // Progress above 1 falls back to 1 while the avatar is farther than kGatherHoldDistance, so
    // gathering past 1 goes on only near the pattern.
    if (avatar != nullptr && m_progress > 1.0f
        && glm::distance(glm::vec2(avatar->m_position), flat(*this)) > kGatherHoldDistance)
        m_progress = 1.0f;
    // Before kGatherEnd, sparkles go out whenever the timer drops below zero, which then waits a
    // random kSparkleMin to kSparkleMax.
    if (m_progress < kGatherEnd) {
        m_sparkleTimer -= dt;
        if (m_sparkleTimer >= 0.0f)
            return;
        m_sparkleTimer = randomFloatRange(kSparkleMin, kSparkleMax);
        const glm::vec2 centre = flat(*this);
        for (AGameObject* node : m_nodes) {
            if (node == nullptr)
                continue;
            const float h = node->m_position.z + randomFloatRange(kSparkleHeightMin, kSparkleHeightMax);
            const Color color = node->getColorAtHeight(h);
            // Each sparkle sits a fraction progress of the way from its node to the centre, turned
            // round the centre by kSparkleTurn x progress; e.g. progress 0.5 puts it halfway in.
            const glm::vec2 way = flat(*node) + (centre - flat(*node)) * m_progress;
            emitSparkle(centre + turned(way - centre, kSparkleTurn * m_progress), h, color);
        }
        return;
    }
    // At kGatherEnd the pathfinder sound stops when an audio backend exists, the action starts and
    // done is reported.
    if (XKAudioMgr* audio = XKAudioMgr::instance(); audio != nullptr && audio->backend() != nullptr
        && !m_pathfinderSound.empty())
        audio->stopSfx(m_pathfinderSound);
    runAction();
    done = true;
}

// Each call does the first pending step: scenery clearing, then the rebuild, then the simple
// countdown or the large pattern's gathering; it returns false only while a countdown or gathering
// still runs.
bool AComplexPattern::postLoadUpdate(float dt)
{
    if (m_segment == nullptr)
        return true;
    if (m_clearSceneryPending) {
        for (AGameObject* node : m_nodes) {
            if (node != nullptr)
                m_segment->clearSceneryInBody(node->m_body);
        }
        m_clearSceneryPending = false;
        return true;
    }
    if (m_rebuildPending) {
        rebuildAfterLoad();
        m_rebuildPending = false;
        // A pattern read back complete with its action waiting hands it over on the
        // main thread's first frame (the rebuild runs on the loader thread).
        if (m_complete && !m_actionStarted)
            m_mainThreadPending = true;
        return true;
    }
    if (m_simple) {
        // A simple pattern counts m_progress down from kResetDelay; at zero it resets, ready to be
        // solved again.
        m_progress -= dt;
        if (m_progress > 0.0f)
            return false;
        m_progress = 0.0f;
        reset();
        return true;
    }
    if (!m_complete || m_actionStarted)
        return true;
    bool done = false;
    stepGathering(dt, done);
    return done;
}

// The colour of a node picked at random on each call; white without nodes or when the pick is an
// empty slot.
Color AComplexPattern::getColorAtHeight(float height) const
{
    if (m_nodes.empty())
        return kColorWhite;
    const AGameObject* node = m_nodes[randomUInt32() % static_cast<uint32_t>(m_nodes.size())];
    return node != nullptr ? node->getColorAtHeight(height) : kColorWhite;
}

// [SECTION] Particles

void AComplexPattern::emitNodeParticle(glm::vec2 point, float height, float spread, Color color)
{
    if (m_segment == nullptr)
        return;
    // Simple patterns use the burst animation and large ones the node animation; large ones also
    // scatter the particle up to 0.9 x spread from the point in a random direction.
    const XKImageAnimation* animation = m_simple ? m_burstAnim : m_nodeParticleAnim;
    if (animation == nullptr)
        return;
    const float angle = randomAngle();
    glm::vec2 at = point;
    if (!m_simple) {
        const float direction = randomAngle();
        at += 0.9f * spread * glm::vec2(std::cos(direction), std::sin(direction));
    }
    m_segment->m_particles.spawnWithVelocity(kParticleFlags, at, height, angle, 1.25f, {0.0f, 0.0f}, 0.0f,
        kParticleShortLifetime, 1.0f, color.packed(), animation);
}

void AComplexPattern::emitBurst(glm::vec2 point, Color color)
{
    // Needs both animations; the burst lands 10 to 30 units from the point, 6 either way around
    // kBurstHeight above the pattern, as two particles differing in animation and one factor, 1.55
    // against 0.62.
    if (m_segment == nullptr || m_burstAnim == nullptr || m_nodeParticleAnim == nullptr)
        return;
    const float direction = randomAngle();
    const glm::vec2 at = point + (10.0f + 20.0f * randomFloat01()) * glm::vec2(std::cos(direction), std::sin(direction));
    const float depth = m_position.z + kBurstHeight + 12.0f * randomFloat01() - 6.0f;
    const float angle = randomAngle();
    m_segment->m_particles.spawnWithVelocity(kParticleFlags, at, depth, angle, 1.55f, {0.0f, 0.0f}, 0.0f, 1.0f, 1.0f,
        color.packed(), m_burstAnim);
    m_segment->m_particles.spawnWithVelocity(kParticleFlags, at, depth, angle, 0.62f, {0.0f, 0.0f}, 0.0f, 1.0f, 1.0f,
        color.packed(), m_nodeParticleAnim);
}

void AComplexPattern::emitSparkle(glm::vec2 point, float height, Color color)
{
    if (m_segment == nullptr || m_sparkleAnims.empty())
        return;
    // One sparkle animation at random, with one factor of 0.9 to 1.35 and another of 0.9 to 1.1.
    const XKImageAnimation* animation =
        m_sparkleAnims[randomUInt32() % static_cast<uint32_t>(m_sparkleAnims.size())];
    const float scale = 0.9f + 0.45f * randomFloat01();
    const float speed = 0.9f + 0.2f * randomFloat01();
    m_segment->m_particles.spawnAnimationInCircle(animation, point, height, color.packed(), 4.0f, 42.0f, scale,
        speed);
}

// [SECTION] Scene cache

std::string AComplexPattern::makeEdgeText() const
{
    // Each edge is written start,end,done with done as 1 or 0, joined by ':'; e.g. edge 0-1 done
    // and 1-2 open give "0,1,1:1,2,0".
    std::string text;
    for (const AComplexPatternEdge& edge : m_edges) {
        if (!text.empty())
            text += ':';
        text += std::to_string(edge.start) + "," + std::to_string(edge.end) + "," + (edge.done ? "1" : "0");
    }
    return text;
}

// Rebuilds m_edges from that text and returns the number dropped: items with fewer than three
// fields, a field that does not parse, a negative index, or any item past kMaxSavedEdges; empty
// items are skipped uncounted.
size_t AComplexPattern::readEdgeText(const std::string& text)
{
    m_edges.clear();
    size_t skipped = 0;
    std::vector<std::string> items;
    std::vector<std::string> fields;
    splitText(text, ':', items);
    for (const std::string& item : items) {
        splitText(item, ',', fields);
        AComplexPatternEdge edge;
        int32_t done = 0;
        if (fields.size() < 3 || m_edges.size() >= kMaxSavedEdges || !parseIntValue(fields[0], edge.start)
            || !parseIntValue(fields[1], edge.end) || !parseIntValue(fields[2], done) || edge.start < 0
            || edge.end < 0) {
            ++skipped;
            continue;
        }
        edge.done = done != 0;
        m_edges.push_back(edge);
    }
    return skipped;
}

bool AComplexPattern::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // The whole record is zeroed before any field is written, so bytes no field covers stay zero.
    if (!recordio::checkSize(record.size(), kRecordSize, "AComplexPattern"))
        return false;
    recordio::clear(record, 0, kRecordSize);
    if (!serializeBody(record) || !serializeBase(record, strings))
        return false;
    // Read back and not yet rebuilt: the texts as they were read.
    recordio::store<uint32_t>(record, kNodeNamesAt,
        strings.getIndex(m_rebuildPending ? m_savedNodeNames : joinNodeNames(m_nodes)));
    recordio::store<uint32_t>(record, kEdgeTextAt, strings.getIndex(m_rebuildPending ? m_savedEdgeText : makeEdgeText()));
    recordio::store<int32_t>(record, kDifficultyAt, m_difficulty);
    recordio::store<uint32_t>(record, kKindAt, strings.getIndex(m_kind));
    recordio::store<float>(record, kGroundRadiusAt, m_groundRadius);
    // e.g. a complete large pattern whose action has not run is saved as waiting; a simple one is
    // always saved open.
    uint8_t state = m_complete ? kStateStarted : kStateOpen;
    if (m_simple)
        state = kStateOpen;
    if (state != kStateOpen && !m_actionStarted)
        state = kStateWaiting;
    recordio::store<uint8_t>(record, kStateAt, state);
    recordio::store<uint8_t>(record, kSimpleAt, m_simple ? 1 : 0);
    recordio::store<uint8_t>(record, kGroundPaintedAt, m_groundPainted ? 1 : 0);
    recordio::store<uint8_t>(record, kCountsAsSolvedAt, m_countsAsSolved ? 1 : 0);
    return true;
}

bool AComplexPattern::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!recordio::checkSize(record.size(), kRecordSize, "AComplexPattern"))
        return false;
    if (!deserializeBody(record) || !deserializeBase(record, strings))
        return false;
    const char* name = hasName() ? getName() : "";
    // A field that does not read is logged and read as its default.
    auto textAt = [&](size_t offset, const char* field) {
        const std::string* text = strings.getString(recordio::load<uint32_t>(record, offset));
        if (text == nullptr) {
            logError("Complex pattern record %s: the %s is not in the string table, read as empty\n", name, field);
            return std::string();
        }
        return *text;
    };
    auto flagAt = [&](size_t offset, const char* field) {
        const uint8_t value = recordio::load<uint8_t>(record, offset);
        if (value > 1)
            logError("Complex pattern record %s: %s byte %u is not 0 or 1, read as 1\n", name, field,
                static_cast<unsigned>(value));
        return value != 0;
    };
    m_savedNodeNames = textAt(kNodeNamesAt, "node names");
    m_savedEdgeText = textAt(kEdgeTextAt, "edge text");
    // The node and edge texts wait for rebuildAfterLoad, which needs the scene's other objects, so
    // a one-time post-load run is asked for.
    m_rebuildPending = true;
    if (m_segment != nullptr)
        m_segment->requestRunOncePostLoad(this);
    uint8_t state = recordio::load<uint8_t>(record, kStateAt);
    if (state > kStateWaiting) {
        logError("Complex pattern record %s: state %u is none of 0, 1, 2, read as 0\n", name,
            static_cast<unsigned>(state));
        state = kStateOpen;
    }
    // Complete means state 1 or 2; a simple pattern is never read back complete, and only state 1
    // marks the action started, leaving state 2's action to the main thread after the rebuild.
    m_complete = state != kStateOpen;
    m_simple = flagAt(kSimpleAt, "simple");
    m_actionStarted = false;
    if (m_simple)
        m_complete = false;
    else if (state == kStateStarted)
        m_actionStarted = true;
    m_difficulty = recordio::load<int32_t>(record, kDifficultyAt);
    m_kind = textAt(kKindAt, "kind");
    m_groundPainted = flagAt(kGroundPaintedAt, "ground painted");
    m_groundRadius = recordio::load<float>(record, kGroundRadiusAt);
    // A radius that is not finite, is negative or exceeds kMaxGroundRadius is dropped together
    // with the painted flag, so no ground is painted from it.
    if (!std::isfinite(m_groundRadius) || m_groundRadius < 0.0f || m_groundRadius > kMaxGroundRadius) {
        logError("Complex pattern record %s: ground radius %g is out of range, read as 0\n", name,
            static_cast<double>(m_groundRadius));
        m_groundRadius = 0.0f;
        m_groundPainted = false;
    }
    // The painted ground is redrawn at once from the saved radius around the pattern's position.
    if (m_groundPainted && m_segment != nullptr)
        m_segment->setGroundKindInRadius(flat(*this), m_groundRadius, kGroundPatternKind);
    m_countsAsSolved = flagAt(kCountsAsSolvedAt, "counts as solved");
    // Assets load last, after m_simple and m_complete are known, since loadAssets reads both.
    loadAssets();
    return true;
}

void AComplexPattern::rebuildAfterLoad()
{
    // Every saved name keeps its place: a name that is empty or names nothing in the
    // scene leaves its slot empty, so the saved edges still join the nodes they did.
    m_nodes.clear();
    std::vector<std::string> names;
    splitText(m_savedNodeNames, ':', names, true);
    // An empty text splits into one empty name; it means no nodes at all.
    if (m_savedNodeNames.empty())
        names.clear();
    if (names.size() > kMaxSavedNodes) {
        logError("Complex pattern %s: %zu saved nodes, more than a pattern has; the first %zu kept\n",
            hasName() ? getName() : "", names.size(), kMaxSavedNodes);
        names.resize(kMaxSavedNodes);
    }
    size_t missing = 0;
    for (const std::string& name : names) {
        AGameObject* node = m_segment != nullptr && !name.empty() ? m_segment->findObject(name) : nullptr;
        missing += node == nullptr ? 1 : 0;
        m_nodes.push_back(node);
    }
    if (missing > 0) {
        logError("Complex pattern %s: %zu of its %zu nodes are not in the scene\n", hasName() ? getName() : "",
            missing, names.size());
    }
    m_savedNodeNames.clear();
    const size_t skipped = readEdgeText(m_savedEdgeText);
    if (skipped > 0)
        logError("Complex pattern %s: %zu saved edges do not read, dropped\n", hasName() ? getName() : "", skipped);
    m_savedEdgeText.clear();
    // Parts are made for every slot, null for empty ones, before the drawn edges get their lines.
    createParts();
    // Every done edge counts as drawn, even one whose line cannot be shown, so a saved pattern
    // reads back with the same count.
    m_edgesDrawn = 0;
    for (const AComplexPatternEdge& edge : m_edges) {
        if (!edge.done)
            continue;
        ++m_edgesDrawn;
        if (!hasNodeAt(edge.start) || !hasNodeAt(edge.end) || m_segment == nullptr)
            continue; // drawn before its node went: it counts, with no line to show
        // createLine works here because m_rebuildPending is still true while the rebuild runs.
        AParticleLine* line = createLine();
        if (line == nullptr)
            continue;
        const AGameObject& start = *m_nodes[static_cast<size_t>(edge.start)];
        const AGameObject& end = *m_nodes[static_cast<size_t>(edge.end)];
        m_segment->addDynamicObject(line, true);
        line->setLineWithColor(flat(start), flat(end), start.m_position.z, end.m_position.z, kDrawnLineHeight,
            start.getColorAtHeight(kDrawnLineHeight));
    }
}

// Negative indices, indices past the end and empty slots are all false, so edge indices from a
// record are checked before m_nodes is read.
bool AComplexPattern::hasNodeAt(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_nodes.size() && m_nodes[static_cast<size_t>(index)] != nullptr;
}

// Open edges with a missing end; checkCompletion adds them to the drawn count so a pattern with
// lost nodes can still complete.
int32_t AComplexPattern::undrawableEdges() const
{
    int32_t count = 0;
    for (const AComplexPatternEdge& edge : m_edges)
        count += !edge.done && (!hasNodeAt(edge.start) || !hasNodeAt(edge.end)) ? 1 : 0;
    return count;
}
