// The birds pattern (see pattern_birds.h): counting the birds in the air, the
// activation, the gathering and the hand-over of the action; its record.
#include "patterns/pattern_birds.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "creatures/animal_record.h"
#include "gameflow/audio_mgr.h"
#include "objects/action_parser.h"
#include "objects/avatar.h"
#include "objects/voronoi_graph.h"
#include "patterns/pattern_birds_node.h"
#include "render/image_animation.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>

using namespace PatternBirdsRules;

namespace {

// The sparkle pool of the gathering; loadAssets looks each name up and skips those that do not
// load, and emitSparkle picks one of those loaded at random.
constexpr std::array<const char*, 8> kSparkleAnimations = {"data/particles/vaporize/07",
    "data/particles/vaporize/08", "data/particles/vaporize/09", "data/particles/vaporizebig/01",
    "data/particles/vaporizebig/02", "data/particles/vaporizebig/03", "data/particles/vaporizebig/04",
    "data/particles/vaporizebig/05"};
// Played every kSoundInterval during the gathering and stopped by the same name at the hand-over,
// so both places must use this one string.
constexpr const char* kGatherSound = "pathfinder";
// The node count written to the record is clamped to this, which keeps it in its u16 field; the
// reader accepts the same bound.
constexpr uint16_t kMaxSavedNodes = 1024;

// True while the credits' or the main menu's track plays; the pattern's sound effects are skipped
// then.
bool silenced(const XKAudioMgr& audio)
{
    return audio.getTrack() == kTrackCredits || audio.getTrack() == kTrackMainMenu;
}

// Clears the caller's pointer before releasing, so the holder never keeps a pointer to an object
// the release may have deleted; a null pointer is a no-op.
void releaseHeld(AGameObject*& object)
{
    AGameObject* held = object;
    object = nullptr;
    if (held == nullptr)
        return;
    // While its segment is torn down the segment still holds the object and deletes it
    // with its lists; otherwise the segment queues it for removal at the last release.
    if (held->m_segment != nullptr && !held->m_segment->isTearingDown())
        held->m_segment->releaseObject(held);
    else if (held->release())
        delete held;
}

} // namespace

// Each node was retained once on registration, so each gets one release here before the sparkle
// animations are given back.
APatternBirds::~APatternBirds()
{
    for (AGameObject*& node : m_nodes)
        releaseHeld(node);
    m_nodes.clear();
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->releaseAnimations(m_sparkleAnims);
}

void APatternBirds::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    getName(); // an unnamed pattern keeps the name its nodes and record know it by
    loadAssets();
}

// Returns early once any sparkle animation is held, so the calls from setup and deserialize do not
// retain twice. Names that fail to load are skipped; with none loaded, emitSparkle does nothing.
void APatternBirds::loadAssets()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr || !m_sparkleAnims.empty())
        return;
    for (const char* name : kSparkleAnimations) {
        if (XKImageAnimation* animation = resources->getImageAnimation(name))
            m_sparkleAnims.push_back(animation);
    }
}

// A missing action is only logged: activation and the gathering still run, and the hand-over
// starts a parser with the empty script.
void APatternBirds::parseExtraArg(const XKKeyValueMap& args)
{
    m_action = args.getString("a");
    if (m_action.empty())
        logError("Birds pattern %s has no action (a); solving it runs nothing.\n", getName());
}

// Only registration from a non-null sender is accepted. A node already in the list is answered
// true without a second retain, so a node that registers again after a cache read still counts
// once.
bool APatternBirds::request(AGameObject* sender, int32_t code, int32_t /*argument*/)
{
    if (code != kRegister || sender == nullptr)
        return false;
    if (std::find(m_nodes.begin(), m_nodes.end(), sender) == m_nodes.end()) {
        sender->retain();
        m_nodes.push_back(sender);
    }
    return true;
}

// Example: saved with 4 nodes, and after a reload only 3 have registered again; 4 are still
// needed, so the pattern cannot activate before every node is back.
size_t APatternBirds::nodesNeeded() const
{
    return std::max(m_nodes.size(), m_savedNodeCount);
}

void APatternBirds::onMessage(int32_t code)
{
    // Activation needs at least one registered node and every needed bird up at once; with 3
    // nodes, the third take-off while two are flying activates.
    if (code == kTookOff) {
        m_birdsFlying += 1;
        if (!m_activated && !m_nodes.empty() && static_cast<size_t>(m_birdsFlying) >= nodesNeeded())
            activate();
    } else if (code == kLanded) {
        // The count stops at zero, so a landing without a matching take-off cannot make it
        // negative.
        if (m_birdsFlying > 0)
            m_birdsFlying -= 1;
    }
}

// The timers and progress start from zero so the gathering begins afresh. The pattern is set as
// message sender before each node is told, so every node sees the pattern as the sender.
void APatternBirds::activate()
{
    if (m_activated)
        return;
    m_activated = true;
    m_progress = 0.0f;
    m_sparkleTimer = 0.0f;
    m_soundTimer = 0.0f;
    for (AGameObject* node : m_nodes) {
        if (m_segment != nullptr)
            m_segment->setMessageSender(this);
        node->onMessage(kActivated);
    }
    if (XKAudioMgr* audio = XKAudioMgr::instance(); audio != nullptr && !silenced(*audio))
        audio->playSfx("pattern_activated2", 1.0f, {0.0f, 0.0f}, false, 0.0f);
    // The map marker is refreshed only for a segment that has a world zone name.
    if (m_segment != nullptr && !m_segment->getWorldZoneName().empty())
        m_segment->queueMapMarkerUpdate(this);
}

void APatternBirds::update(float dt)
{
    // The gathering runs only between activation and the hand-over; before and after, the update
    // does nothing.
    if (!m_activated || m_actionStarted)
        return;
    m_progress += kGatherRate * dt;
    m_soundTimer += dt;
    AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
    // Roughly every quarter second a 3-D "pathfinder" plays at the pattern, at the avatar's height
    // when there is one.
    if (m_soundTimer > kSoundInterval) {
        if (XKAudioMgr* audio = XKAudioMgr::instance(); audio != nullptr && !silenced(*audio))
            audio->playSfx(kGatherSound, 1.0f, glm::vec2(m_position), true,
                avatar != nullptr ? avatar->m_position.z : m_position.z);
        m_soundTimer = 0.0f;
    }
    const glm::vec2 own{m_position.x, m_position.y};
    // Holding: when the avatar is more than kHoldDistance away, progress is set back to 1, so the
    // hand-over waits for the avatar to come near. With no avatar nothing holds.
    if (avatar != nullptr && m_progress > 1.0f &&
        glm::length(glm::vec2(avatar->m_position.x, avatar->m_position.y) - own) > kHoldDistance)
        m_progress = 1.0f;
    // Below kGatherEnd each burst, due after a random 0.01 to 0.04 s, gives one sparkle per node,
    // coloured from that node.
    if (m_progress < kGatherEnd) {
        m_sparkleTimer -= dt;
        if (m_sparkleTimer >= 0.0f || m_segment == nullptr)
            return;
        m_sparkleTimer = randomFloatRange(0.01f, 0.04f);
        glm::vec2 centre = own;
        // The swirl turns about the centre of the nearest Voronoi cell, or about the pattern
        // itself when there is none.
        if (const AVoronoiCell* cell = m_segment->m_voronoiGraph.findNearestCell(own))
            centre = cell->m_centre;
        const float turn = 0.4f * m_progress;
        const float c = std::cos(turn);
        const float s = std::sin(turn);
        for (AGameObject* node : m_nodes) {
            const glm::vec2 at{node->m_position.x, node->m_position.y};
            const float h = m_segment->getGroundHeight(at) + randomFloatRange(50.0f, 220.0f);
            const uint32_t color = node->getRandomColor().packed();
            // Worked example: centre (0,0), node (100,0), progress 0.5; drawn is (50,0), the turn
            // of 0.2 rad puts the sparkle near (49.0, 9.9).
            const glm::vec2 drawn = at + (centre - at) * m_progress - centre;
            const glm::vec2 point = centre + glm::vec2(c * drawn.x - s * drawn.y, s * drawn.x + c * drawn.y);
            emitSparkle(point, h, color);
        }
        return;
    }
    // At kGatherEnd the sound is stopped (only with an audio backend) and the action parser is
    // added as a logic object; m_actionStarted ends the gathering even with no segment, so the
    // hand-over happens once.
    if (XKAudioMgr* audio = XKAudioMgr::instance(); audio != nullptr && audio->backend() != nullptr)
        audio->stopSfx(kGatherSound);
    if (m_segment != nullptr)
        m_segment->addLogicObject(new AActionParser(m_action, this, avatar));
    m_actionStarted = true;
}

void APatternBirds::emitSparkle(glm::vec2 point, float height, uint32_t color)
{
    if (m_sparkleAnims.empty() || m_segment == nullptr)
        return;
    // The scale falls in 0.9 to 1.35 and the speed in 0.9 to 1.1, drawn independently.
    const XKImageAnimation* animation = m_sparkleAnims[randomUInt32() % m_sparkleAnims.size()];
    const float scale = 0.9f + 0.45f * randomFloat01();
    const float speed = 0.9f + 0.2f * randomFloat01();
    m_segment->m_particles.spawnAnimationInCircle(animation, point, height, color, 4.0f, 42.0f, scale, speed);
}

// [SECTION] Record

bool APatternBirds::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // A record shorter than 64 bytes is refused and left unwritten.
    if (record.size() < kPatternBirdsRecordSize) {
        logError("APatternBirds record needs %u bytes, got %zu; not written.\n",
            static_cast<unsigned>(kPatternBirdsRecordSize), record.size());
        return false;
    }
    // The record is zeroed before the body, the base and the pattern fields are written into it.
    std::fill(record.begin(), record.begin() + kPatternBirdsRecordSize, uint8_t{0});
    if (!serializeBody(record) || !serializeBase(record, strings))
        return false;
    AAnimalRecordWriter out(record, strings, "APatternBirds");
    out.writeName(kPatternBirdsRecordAction, m_action, ARecordIndexWidth::k32);
    out.write<uint8_t>(kPatternBirdsRecordActivated, m_activated ? 1 : 0);
    out.write<uint8_t>(kPatternBirdsRecordStarted, m_actionStarted ? 1 : 0);
    out.write<uint16_t>(kPatternBirdsRecordNodeCount,
        static_cast<uint16_t>(std::min<size_t>(nodesNeeded(), kMaxSavedNodes)));
    // Progress is clamped to the range the reader accepts.
    out.write<float>(kPatternBirdsRecordProgress, std::clamp(m_progress, 0.0f, kGatherEnd));
    return true;
}

bool APatternBirds::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (record.size() < kPatternBirdsRecordSize) {
        logError("APatternBirds record needs %u bytes, got %zu; record skipped.\n",
            static_cast<unsigned>(kPatternBirdsRecordSize), record.size());
        return false;
    }
    if (!deserializeBody(record) || !deserializeBase(record, strings))
        return false;
    // The type id is set again after the base fields are read.
    m_typeId = kTypeId;
    const AAnimalRecordReader in(record, strings, "APatternBirds");
    m_action = in.readName(kPatternBirdsRecordAction, ARecordIndexWidth::k32, false, "action");
    m_activated = in.readFlag(kPatternBirdsRecordActivated, "activated");
    m_actionStarted = in.readFlag(kPatternBirdsRecordStarted, "action started");
    // The node count is read within 0..kMaxSavedNodes, the same bound the writer clamps to;
    // nodesNeeded then keeps the pattern from activating with fewer nodes.
    m_savedNodeCount = in.read<uint16_t>(kPatternBirdsRecordNodeCount, 0, kMaxSavedNodes, 0, "node count");
    m_progress = in.read<float>(kPatternBirdsRecordProgress, 0.0f, kGatherEnd, 0.0f, "progress");
    // The same steps as setup after the root set-up: a kept name and the sparkle animations.
    getName();
    loadAssets();
    return true;
}
