// The pattern base (see pattern.h).
#include "patterns/pattern.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "gameflow/audio_mgr.h"
#include "objects/action_parser.h"
#include "objects/avatar.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "objects/record_io.h"
#include "patterns/complex_pattern.h"
#include "patterns/pattern_birds.h"
#include "patterns/pattern_layout.h"
#include "platform/analytics.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"
#include "streaming/serializer_registry.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

// Descriptor name looked up in the object registry each time createBlockers runs.
constexpr const char* kBlockerDescriptor = "object_blocker";
// Caps on how many nodes and edges readNodesText and readEdgesText keep. Pieces beyond a cap are
// counted as skipped.
constexpr size_t kMaxSavedNodes = 4096;  // nodes of one record; more is a damaged file
constexpr size_t kMaxSavedEdges = 16384;

// Pieces of a text between separators; with keepEmpty, empty pieces are kept.
void splitText(const std::string& text, char separator, bool keepEmpty, std::vector<std::string>& out)
{
    // Example: "a::b" split on ':' gives ["a","b"], or ["a","","b"] with keepEmpty. An empty text
    // gives no pieces, or one empty piece with keepEmpty. A trailing separator adds an empty last
    // piece only with keepEmpty.
    out.clear();
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (keepEmpty || stop > start)
            out.push_back(text.substr(start, stop - start));
        if (end == std::string::npos)
            return;
        start = end + 1;
    }
}

bool isInsideAnyScene(float value)
{
    // Rejects NaN and infinities, and any value farther than kMaxPatternCoordinate from zero.
    return std::isfinite(value) && std::fabs(value) <= kMaxPatternCoordinate;
}

// Whether a saved node lies in its scene: the scene's rectangle grown by the reach
// of a figure beyond the room position it is laid out around. A scene without a
// rectangle (no ground yet) bounds nothing beyond isInsideAnyScene.
bool isInScene(const AWorldSegment* segment, const APatternNode& node)
{
    if (segment == nullptr)
        return true;
    const glm::vec4& rect = segment->m_rect;
    // A rectangle with no width or height bounds nothing, so every node is accepted.
    if (!(rect.z > rect.x && rect.w > rect.y))
        return true;
    // The margin is the larger of the cell size and the figure reach. Example: rect (0,0,100,100)
    // with margin 20 accepts x and y in [-20,120].
    const float margin = std::max(segment->m_cellSize, kMaxFigureReach);
    return node.x >= rect.x - margin && node.x <= rect.z + margin && node.y >= rect.y - margin
        && node.y <= rect.w + margin;
}

bool isSilencedTrack(const XKAudioMgr& audio)
{
    // Pattern sounds stay quiet while the credits or main menu track plays.
    return audio.getTrack() == kTrackCredits || audio.getTrack() == kTrackMainMenu;
}

} // namespace

// [SECTION] Set-up

APattern::~APattern() = default;

void APattern::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_flags |= kObjectFlagKeepWhenFaded;
    m_typeId = kTypeIdPattern;
}

void APattern::parseExtraArg(const XKKeyValueMap& args)
{
    // Keys "d", "a" and "solv" come from the object's extra arguments. m_solv is set only when
    // "solv" is exactly 1; a missing key or any other value gives false.
    args.readInt("d", m_difficulty);
    args.readString("a", m_actionName);
    int32_t solv = 0;
    args.readInt("solv", solv);
    m_solv = solv == 1;
}

void APattern::createLayout(const APatternLayout* layout, float angle, bool external)
{
    if (layout == nullptr) {
        logError("Failed to create large pattern layout, metaDesc was NULL\n");
        return;
    }
    // An external layout keeps its raw coordinates. Otherwise locations are scaled and then offset
    // by the pattern's position.
    const float scale = external ? 1.0f : kPatternLayoutScale;
    const glm::vec2 offset = external ? glm::vec2(0.0f) : glm::vec2(m_position);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The segment's swap and flips apply only to layouts that are not external.
    const bool swap = !external && m_segment != nullptr && m_segment->m_swapXY;
    const bool flipX = !external && m_segment != nullptr && m_segment->m_flipX;
    const bool flipY = !external && m_segment != nullptr && m_segment->m_flipY;
    // Each location is rotated by angle and scaled, then swapped, then flipped. Example: (1,0) at
    // angle π/2 becomes (0,scale); a swap makes it (scale,0) and flipX (-scale,0). Then the offset
    // is added.
    for (const APatternLocation& location : layout->getLocations()) {
        float x = scale * (location.x * c - location.y * s);
        float y = scale * (location.x * s + location.y * c);
        if (swap)
            std::swap(x, y);
        if (flipX)
            x = -x;
        if (flipY)
            y = -y;
        APatternNode node;
        node.kind = location.c;
        node.x = x + offset.x;
        node.y = y + offset.y;
        // Nodes are appended, so nodes from earlier calls stay in m_nodes.
        m_nodes.push_back(node);
    }
    for (const APatternPath& path : layout->getPaths()) {
        // Path indices are checked against all of m_nodes, including nodes that were there before
        // this call.
        if (path.startIndex < 0 || path.endIndex < 0 || static_cast<size_t>(path.startIndex) >= m_nodes.size()
            || static_cast<size_t>(path.endIndex) >= m_nodes.size())
            continue; // only a layout without locations has such paths
        const APatternNode& start = m_nodes[static_cast<size_t>(path.startIndex)];
        const APatternNode& end = m_nodes[static_cast<size_t>(path.endIndex)];
        // Edges copy the end coordinates at this moment, so later changes to the nodes do not
        // reach them.
        m_edges.push_back({path.startIndex, path.endIndex, start.x, start.y, end.x, end.y});
    }
}

AGameObject* APattern::createBlockers(glm::vec2 point, float radius)
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    // Without a registry or the descriptor, no blocker is made and the failure is logged.
    const AGameObjectDesc* desc = registry != nullptr ? registry->getObjectDesc(kBlockerDescriptor) : nullptr;
    AGameObject* blocker =
        desc != nullptr ? registry->createGameObject(desc, point, m_segment, std::string()) : nullptr;
    if (blocker == nullptr || m_segment == nullptr) {
        logError("Pattern blocker \"%s\" could not be made, the scenery stays: %s\n", kBlockerDescriptor,
            m_segment != nullptr ? m_segment->getLevelDefinitionName().c_str() : "");
        // A blocker made while there is no segment is deleted rather than added.
        delete blocker;
        return nullptr;
    }
    // The radius is set before the segment takes the blocker as a static object.
    blocker->setCollisionRadius(radius);
    m_segment->addStaticObject(blocker, true);
    return blocker;
}

// [SECTION] Strokes

void APattern::updateEdges(float dt)
{
    if (m_segment == nullptr)
        return;
    // i advances only when the current stroke is kept; erasing leaves the next stroke at the same
    // index.
    size_t i = 0;
    while (i < m_strokes.size()) {
        // A stroke of no steps has no stamp to make (its fraction would divide by zero).
        if (m_strokes[i].steps <= 0) {
            m_strokes.erase(m_strokes.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        m_strokes[i].elapsed += dt;
        // Steps due so far, capped at the stroke's step count. Example: rate 20 and elapsed 0.25
        // give due 5, so steps up to and including 5 are stamped this frame.
        const float due = m_strokes[i].elapsed * kStrokeStepsPerSecond;
        const int32_t limit = due >= static_cast<float>(m_strokes[i].steps) ? m_strokes[i].steps
                                                                             : static_cast<int32_t>(due);
        // Indexed, not held: the handlers of the push may start strokes of their own.
        while (m_strokes[i].stepsDone <= limit) {
            // A copy, since the push handlers may add strokes and move the vector's storage.
            const APatternStroke stroke = m_strokes[i];
            // Fraction along the stroke: step 0 is the start point and step == steps the end
            // point.
            const float t = static_cast<float>(stroke.stepsDone) / static_cast<float>(stroke.steps);
            const glm::vec2 from(stroke.fromX, stroke.fromY);
            const glm::vec2 point = from + (glm::vec2(stroke.toX, stroke.toY) - from) * t;
            m_segment->paintGroundInRadius(point, stroke.radius, stroke.groundKind);
            if (randomPercent() < kStrokeParticlePercent)
                emitParticle(point, m_segment->getGroundHeight(point));
            // The pattern stands at the stamp point while the push is sent, so receivers see the
            // sender there. Its real position is then restored.
            const glm::vec3 kept = m_position;
            m_position.x = point.x;
            m_position.y = point.y;
            m_segment->setMessageSender(this);
            m_segment->sendMessageInRadius(kPatternMessagePush, point, stroke.radius + kStrokePushMargin);
            m_position = kept;
            ++m_strokes[i].stepsDone;
        }
        if (m_strokes[i].stepsDone < m_strokes[i].steps)
            ++i;
        else
            m_strokes.erase(m_strokes.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// [SECTION] Solving and gathering

void APattern::playPatternSound(const char* name, bool threeDimensional) const
{
    XKAudioMgr* audio = XKAudioMgr::instance();
    if (audio == nullptr || isSilencedTrack(*audio))
        return;
    const AAvatar* avatar = audio->getAvatar();
    // A 3D sound is placed at the avatar's height, or 0 when there is no avatar. A 2D sound always
    // uses 0.
    const float height = avatar != nullptr ? avatar->getZ() : 0.0f;
    audio->playSfx(name, 1.0f, glm::vec2(m_position), threeDimensional, threeDimensional ? height : 0.0f);
}

void APattern::trackOnMap()
{
    // Once solved, a pattern is no longer added to the tracked objects.
    if (!m_solved && m_segment != nullptr)
        m_segment->addTrackedObject(this);
}

void APattern::announceSolved(const char* kindName)
{
    // The pattern counts as solved before the analytics event, the sound and the map marker.
    // markSolved follows only for patterns whose "solv" argument was 1.
    m_solved = true;
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->addDesignEvent("pattern", kindName, "complete");
    playPatternSound("pattern_activated2", false);
    if (m_segment == nullptr)
        return;
    m_segment->queueMapMarkerUpdate(this);
    if (m_solv) {
        getName(); // an unnamed pattern takes the name its record will keep
        m_segment->markSolved();
    }
}

bool APattern::stepGathering(float dt, float holdDistance)
{
    // Gathering advances only between solving and finishing.
    if (!m_solved || m_finished)
        return false;
    m_progress += kGatherRate * dt;
    m_soundTimer += dt;
    if (m_soundTimer > kGatherSoundInterval) {
        playPatternSound(kGatherSound, true);
        m_soundTimer = 0.0f;
    }
    AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
    // Past 1, progress holds at 1 while the avatar is farther than holdDistance. Example: 1.2 with
    // the avatar away falls back to 1.0, so the avatar must stay near for gathering to reach its
    // end.
    if (avatar != nullptr && m_progress > 1.0f
        && glm::distance(glm::vec2(avatar->m_position), glm::vec2(m_position)) > holdDistance)
        m_progress = 1.0f;
    // On reaching kGatherEnd, the gather sound stops and the stored action starts as a logic
    // object. The pattern is then finished, so later calls return false at once.
    if (m_progress >= kGatherEnd) {
        if (XKAudioMgr* audio = XKAudioMgr::instance(); audio != nullptr && audio->backend() != nullptr)
            audio->stopSfx(kGatherSound);
        if (m_segment != nullptr)
            m_segment->addLogicObject(new AActionParser(m_actionName, this, avatar));
        m_finished = true;
        return false;
    }
    m_particleTimer -= dt;
    // Returns true only on the frame the particle timer runs out, then rearms the timer to a
    // random interval.
    if (m_particleTimer >= 0.0f)
        return false;
    m_particleTimer = randomFloatRange(kGatherParticleMin, kGatherParticleMax);
    return true;
}

glm::vec2 APattern::gatherPoint(const APatternNode& node, glm::vec2 centre) const
{
    // Moves the node toward the centre by the progress, then turns it about the centre by
    // kGatherTurn times the progress. At 0 this gives the node itself; at 1 it gives the centre,
    // whatever the turn.
    const glm::vec2 p = glm::vec2(node.x, node.y) + (centre - glm::vec2(node.x, node.y)) * m_progress;
    const float turn = kGatherTurn * m_progress;
    const float c = std::cos(turn);
    const float s = std::sin(turn);
    const glm::vec2 d = p - centre;
    return centre + glm::vec2(d.x * c - d.y * s, d.x * s + d.y * c);
}

// [SECTION] Save record

std::string APattern::makeNodesText() const
{
    std::string text;
    char entry[128];
    for (const APatternNode& node : m_nodes) {
        // Hits are whole reports: truncated toward zero.
        const double hits = std::isfinite(node.hits) ? std::clamp(static_cast<double>(node.hits), -2.0e9, 2.0e9) : 0.0;
        // Format is "kind,x,y,done,hits". Example: kind 2 at (1.5,-3), done, 7.9 hits gives
        // "2,1.500000,-3.000000,1,7". Entries are joined by ':'.
        std::snprintf(entry, sizeof(entry), "%d,%.6f,%.6f,%d,%d", node.kind, static_cast<double>(node.x),
            static_cast<double>(node.y), node.done ? 1 : 0, static_cast<int>(hits));
        if (!text.empty())
            text += ':';
        text += entry;
    }
    return text;
}

std::string APattern::makeEdgesText() const
{
    std::string text;
    for (const APatternEdge& edge : m_edges) {
        if (!text.empty())
            text += ':';
        // Each edge is saved only by its two node indices; its coordinates are rebuilt from the
        // nodes on reading.
        text += std::to_string(edge.startIndex) + "," + std::to_string(edge.endIndex);
    }
    return text;
}

size_t APattern::readNodesText(const std::string& text)
{
    m_nodes.clear();
    size_t skipped = 0;
    std::vector<std::string> pieces;
    std::vector<std::string> fields;
    // Empty pieces from "::" are dropped without being counted. Fields keep empty pieces so an
    // empty field fails its parse.
    splitText(text, ':', false, pieces);
    for (const std::string& piece : pieces) {
        splitText(piece, ',', true, fields);
        APatternNode node;
        int32_t done = 0;
        // A piece needs at least five fields, and any after the fifth are ignored. One bad field,
        // a coordinate out of range, or a full node list skips the whole piece.
        if (fields.size() < 5 || m_nodes.size() >= kMaxSavedNodes || !parseIntValue(fields[0], node.kind)
            || !parseFloatValue(fields[1], node.x) || !parseFloatValue(fields[2], node.y)
            || !parseIntValue(fields[3], done) || !parseFloatValue(fields[4], node.hits) || !isInsideAnyScene(node.x)
            || !isInsideAnyScene(node.y)) {
            ++skipped;
            continue;
        }
        node.done = done != 0;
        m_nodes.push_back(node);
    }
    return skipped;
}

size_t APattern::readEdgesText(const std::string& text)
{
    // Edges must be read after the nodes: their indices are checked against m_nodes and their
    // coordinates copied from it.
    m_edges.clear();
    size_t skipped = 0;
    std::vector<std::string> pieces;
    std::vector<std::string> fields;
    splitText(text, ':', false, pieces);
    for (const std::string& piece : pieces) {
        splitText(piece, ',', true, fields);
        APatternEdge edge;
        // An index beyond the nodes read back can only come from a damaged file.
        if (fields.size() < 2 || m_edges.size() >= kMaxSavedEdges || !parseIntValue(fields[0], edge.startIndex)
            || !parseIntValue(fields[1], edge.endIndex) || edge.startIndex < 0 || edge.endIndex < 0
            || static_cast<size_t>(edge.startIndex) >= m_nodes.size()
            || static_cast<size_t>(edge.endIndex) >= m_nodes.size()) {
            ++skipped;
            continue;
        }
        const APatternNode& start = m_nodes[static_cast<size_t>(edge.startIndex)];
        const APatternNode& end = m_nodes[static_cast<size_t>(edge.endIndex)];
        edge.startX = start.x;
        edge.startY = start.y;
        edge.endX = end.x;
        edge.endY = end.y;
        m_edges.push_back(edge);
    }
    return skipped;
}

bool APattern::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // Nothing is written into a record shorter than kPatternRecordSize.
    if (record.size() < kPatternRecordSize) {
        logError("Record of class %d needs %u bytes, got %zu; not written.\n", m_classId,
            static_cast<unsigned>(kPatternRecordSize), record.size());
        return false;
    }
    // The pattern's bytes are zeroed first, so any bytes this writes nothing to read back as zero.
    // The body and base parts are written before the pattern's own fields.
    recordio::clear(record, 0, kPatternRecordSize);
    if (!serializeBody(record) || !serializeBase(record, strings))
        return false;
    const size_t at = kPatternPartOffset;
    // Texts are stored as string-table indices: nodes at +0, edges at +4, action at +12.
    // Difficulty is at +8 and the three flags at +16 to +18.
    recordio::store<uint32_t>(record, at, strings.getIndex(makeNodesText()));
    recordio::store<uint32_t>(record, at + 4, strings.getIndex(makeEdgesText()));
    recordio::store<int32_t>(record, at + 8, m_difficulty);
    recordio::store<uint32_t>(record, at + 12, strings.getIndex(m_actionName));
    recordio::store<uint8_t>(record, at + 16, m_solved ? 1 : 0);
    recordio::store<uint8_t>(record, at + 17, m_finished ? 1 : 0);
    recordio::store<uint8_t>(record, at + 18, m_solv ? 1 : 0);
    return true;
}

bool APattern::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (record.size() < kPatternRecordSize) {
        logError("Record of class %d needs %u bytes, got %zu; not read.\n", m_classId,
            static_cast<unsigned>(kPatternRecordSize), record.size());
        return false;
    }
    if (!deserializeBody(record) || !deserializeBase(record, strings))
        return false;
    const size_t at = kPatternPartOffset;
    // An index the table does not hold reads as an empty text.
    auto textAt = [&](size_t offset) {
        const std::string* text = strings.getString(recordio::load<uint32_t>(record, offset));
        return text != nullptr ? *text : std::string();
    };
    // Nodes are read and checked against the scene before any edge is read. One node outside
    // refuses the whole record.
    const size_t skippedNodes = readNodesText(textAt(at));
    // A node beyond the scene only comes from a damaged or crafted file, and would
    // have the figure stamp ground and place objects along edges of any length.
    for (const APatternNode& node : m_nodes) {
        if (!isInScene(m_segment, node)) {
            refuseSceneCacheFile("a pattern node lies outside the scene");
            return false;
        }
    }
    const size_t skippedEdges = readEdgesText(textAt(at + 4));
    // Skipped pieces are only logged; the record still loads with the nodes and edges that did
    // read.
    if (skippedNodes + skippedEdges > 0) {
        logError("Pattern record %s: %zu nodes and %zu edges do not read, skipped\n", hasName() ? getName() : "",
            skippedNodes, skippedEdges);
    }
    m_difficulty = recordio::load<int32_t>(record, at + 8);
    m_actionName = textAt(at + 12);
    m_solved = recordio::load<uint8_t>(record, at + 16) != 0;
    m_finished = recordio::load<uint8_t>(record, at + 17) != 0;
    m_solv = recordio::load<uint8_t>(record, at + 18) != 0;
    return true;
}

// [SECTION] State flags of the pattern objects

bool isUnsolvedPattern(const AGameObject& object)
{
    // Complex patterns are tested first, whatever their type id. A simple complex pattern never
    // counts as unsolved.
    if (const auto* complex = dynamic_cast<const AComplexPattern*>(&object))
        return !complex->m_complete && !complex->m_simple;
    // Other objects must carry the pattern type id, and only APattern and APatternBirds objects
    // can count as unsolved.
    if (object.m_typeId != kTypeIdPattern)
        return false;
    if (const auto* pattern = dynamic_cast<const APattern*>(&object))
        return !pattern->m_solved;
    if (const auto* birds = dynamic_cast<const APatternBirds*>(&object))
        return !birds->m_activated;
    return false;
}

bool isOpenSimplePattern(const AGameObject& object)
{
    const auto* complex = dynamic_cast<const AComplexPattern*>(&object);
    return complex != nullptr && complex->m_simple && !complex->m_complete;
}

std::string patternPathSound(const AGameObject& object)
{
    const auto* complex = dynamic_cast<const AComplexPattern*>(&object);
    // Any object that is not a complex pattern gives an empty sound name.
    return complex != nullptr ? complex->m_pathfinderSound : std::string();
}
