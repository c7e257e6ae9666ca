// A node of a birds pattern (see pattern_birds_node.h): its bush and bird, the
// messages of bird and pattern, the tint and the swirl; its record.
#include "patterns/pattern_birds_node.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "creatures/animal_record.h"
#include "objects/avatar.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "patterns/pattern_birds.h"
#include "render/image_animation.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "scenery/static_object.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>

using namespace PatternBirdsRules;

namespace {

// The three animation pools below feed spawn: spin and curve for the swirl, puff for the bursts on
// landing and activation.
constexpr std::array<const char*, 3> kSpinAnimations = {"data/particles/birdpattern/spin/01",
    "data/particles/birdpattern/spin/02", "data/particles/birdpattern/spin/03"};
constexpr std::array<const char*, 3> kCurveAnimations = {"data/particles/birdpattern/curve/01",
    "data/particles/birdpattern/curve/02", "data/particles/birdpattern/curve/03"};
constexpr std::array<const char*, 2> kPuffAnimations = {"data/particles/vaporize/01", "data/particles/snake/splash"};
// Example: from no tint, a frame of 0.1 s adds 0.3, so the full tint is reached in a third of a
// second.
constexpr float kTintRate = 3.0f;          // of the full tint per second
constexpr float kFollowRadius = 100.0f;    // the swirl circles this far from the avatar
constexpr float kFollowHeight = 100.0f;
constexpr float kFollowRate = 2.0f;        // of the way per second
constexpr float kFollowTurn = 1.2f;        // radians per second
constexpr float kReturnRate = 4.0f;
constexpr float kReturnArrived = 10.0f;
constexpr float kSwirlGrowTime = 1.5f;
// spawn chooses one of these two flag sets at random for each particle.
constexpr uint32_t kMirrored = 0x21;
constexpr uint32_t kPlain = 0x01;

// Clears the caller's pointer before releasing, so the node never keeps a pointer the release may
// have deleted; null is a no-op.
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

// Fills only an empty list, so loadAssets running again after link or relink does not retain the
// animations twice; names that fail to load are skipped.
void loadAnimations(std::span<const char* const> names, std::vector<XKImageAnimation*>& out)
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr || !out.empty())
        return;
    for (const char* name : names) {
        if (XKImageAnimation* animation = resources->getImageAnimation(name))
            out.push_back(animation);
    }
}

} // namespace

// A still pending link or relink is cancelled so the segment does not call back into the destroyed
// node; then the bird and bush are released.
APatternBirdsNode::~APatternBirdsNode()
{
    if (m_segment != nullptr && (m_pendingLink || m_pendingRelink))
        m_segment->cancelPostLoadUpdate(this);
    releaseHeld(m_bird);
    releaseHeld(m_sitObject);
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        resources->releaseAnimations(m_spinAnims);
        resources->releaseAnimations(m_curveAnims);
        resources->releaseAnimations(m_puffAnims);
    }
}

void APatternBirdsNode::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    m_sitDescriptor = kPatternBirdsBush;
}

// The pattern is not looked up here; the link is queued for the post-load update, when the scene's
// objects can be found by name.
void APatternBirdsNode::parseExtraArg(const XKKeyValueMap& args)
{
    m_patternName = args.getString("cv_pattern");
    if (m_patternName.empty())
        logError("Birds-pattern node %s names no pattern (cv_pattern); its bird will not count.\n", getName());
    m_pendingLink = true;
    if (m_segment != nullptr)
        m_segment->requestPostLoadUpdate(this);
}

// Each flag is cleared before its step runs, so each step runs once; a fresh link takes precedence
// over a relink.
bool APatternBirdsNode::postLoadUpdate(float /*dt*/)
{
    if (m_pendingLink) {
        m_pendingLink = false;
        link();
    } else if (m_pendingRelink) {
        m_pendingRelink = false;
        relink();
    }
    return true;
}

// The bird and bush are made even when no pattern is found; such a bird then never registers with
// the node.
void APatternBirdsNode::link()
{
    if (m_segment == nullptr)
        return;
    m_pattern = nullptr;
    if (!m_patternName.empty()) {
        m_pattern = dynamic_cast<APatternBirds*>(m_segment->findObject(m_patternName));
        if (m_pattern == nullptr)
            logError("Birds-pattern node %s: no birds pattern \"%s\" in the scene.\n", getName(),
                m_patternName.c_str());
        else
            m_pattern->request(this, kRegister);
    }
    m_sitDescriptor = kPatternBirdsBush;
    createBird();
    loadAssets();
}

// The bush is made at the node's position, kept through fading, named after the node, retained and
// added as static; if it cannot be made, no bird is made either.
void APatternBirdsNode::createBird()
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    const AGameObjectDesc* bushDesc = registry != nullptr ? registry->getObjectDesc(m_sitDescriptor) : nullptr;
    AGameObject* bush = bushDesc != nullptr
        ? registry->createGameObject(bushDesc, {m_position.x, m_position.y}, m_segment, std::string())
        : nullptr;
    if (bush == nullptr) {
        logError("Failed to create bird sit object!\n");
        return;
    }
    const std::string own = getName();
    bush->m_flags |= kObjectFlagKeepWhenFaded | kObjectFlagNoFade;
    bush->setName(own + "_bush");
    m_bushName = bush->getName();
    bush->retain();
    m_sitObject = bush;
    m_segment->addStaticObject(bush, false);

    // The bird is named after the node as well, so a node read from the cache can find it again.
    const AGameObjectDesc* birdDesc = registry->getObjectDesc(kPatternBirdsBird);
    AGameObject* bird = birdDesc != nullptr
        ? registry->createGameObject(birdDesc, {m_position.x, m_position.y}, m_segment, std::string())
        : nullptr;
    if (bird == nullptr) {
        logError("Failed to create bird object!\n");
        return;
    }
    bird->setName(own + "_bird");
    m_birdName = bird->getName();
    bird->retain();
    m_bird = bird;
    m_segment->addDynamicObject(bird, false);

    // The bird sits 5 units below the bush's top, 5 units from the node's centre at a random
    // angle, facing along that angle.
    const float z = m_segment->getGroundHeight(m_position.x, m_position.y) + bush->getHeight() - 5.0f;
    const float a = randomAngle();
    bird->setPosition({m_position.x + 5.0f * std::cos(a), m_position.y + 5.0f * std::sin(a), z});
    if (auto* mover = dynamic_cast<AMovingObject*>(bird))
        mover->m_heading = a;
    // The bird registers with the node only when the node has a pattern.
    if (m_pattern != nullptr)
        bird->request(this, kRegister);
    m_mode = ASwirlMode::kRest;
    m_swirlTime = 0.0f;
    m_blendFactor = 0.0f;
}

// The bush is tinted only when it is a static object and its descriptor names a second colour
// table under "colors2".
void APatternBirdsNode::loadAssets()
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    const AGameObjectDesc* desc = registry != nullptr ? registry->getObjectDesc(m_sitDescriptor) : nullptr;
    auto* bush = dynamic_cast<AStaticObject*>(m_sitObject);
    if (desc != nullptr && bush != nullptr) {
        const std::string second = desc->m_keys.getString("colors2");
        if (second.empty())
            logError("Descriptor %s names no second colour table (colors2); the bush is not tinted.\n",
                m_sitDescriptor.c_str());
        else
            m_blend.bind(*bush, second);
    }
    loadAnimations(kSpinAnimations, m_spinAnims);
    loadAnimations(kCurveAnimations, m_curveAnims);
    loadAnimations(kPuffAnimations, m_puffAnims);
}

// After a cache read the pattern, bush and bird are claimed again by name. The tint jumps straight
// to its end value: full when the bird was last up or activated, none otherwise; the swirl rests
// on the bush's top.
void APatternBirdsNode::relink()
{
    if (m_segment == nullptr)
        return;
    m_sitDescriptor = kPatternBirdsBush;
    m_pattern = m_patternName.empty() ? nullptr : dynamic_cast<APatternBirds*>(m_segment->findObject(m_patternName));
    if (m_pattern != nullptr)
        m_pattern->request(this, kRegister);
    else if (!m_patternName.empty())
        logError("Birds-pattern node %s: its pattern \"%s\" did not come back.\n", getName(), m_patternName.c_str());
    // Whatever the node held is released before reclaiming, so each object is retained once.
    releaseHeld(m_sitObject);
    if (AGameObject* bush = m_bushName.empty() ? nullptr : m_segment->findObject(m_bushName)) {
        bush->retain();
        m_sitObject = bush;
    }
    releaseHeld(m_bird);
    // An activated bird was let go, so it is not claimed again.
    if (m_lastMessage != kActivated && !m_birdName.empty()) {
        if (AGameObject* bird = m_segment->findObject(m_birdName)) {
            bird->retain();
            m_bird = bird;
        }
    }
    loadAssets();
    m_blendFactor = (m_lastMessage == kTookOff || m_lastMessage == kActivated) ? 1.0f : 0.0f;
    m_blend.refresh(m_blendFactor);
    m_mode = ASwirlMode::kRest;
    m_swirl = bushTop();
}

// [SECTION] Messages

void APatternBirdsNode::onMessage(int32_t code)
{
    // Once activated, the node ignores every further message.
    if (m_lastMessage == kActivated)
        return;
    switch (code) {
    case kTookOff:
        // A take-off starts a swirl at the bush's top at a random angle around the avatar and is
        // passed on to the pattern with this node as sender.
        m_lastMessage = kTookOff;
        m_mode = ASwirlMode::kFollow;
        m_swirlAngle = randomAngle();
        m_swirl = bushTop();
        m_swirlTime = 0.0f;
        if (m_pattern != nullptr) {
            if (m_segment != nullptr)
                m_segment->setMessageSender(this);
            m_pattern->onMessage(kTookOff);
        }
        return;
    case kLanded:
        // A landing sends the swirl back to the bush with two puffs and tells the pattern one bird
        // fewer.
        m_lastMessage = kLanded;
        m_mode = ASwirlMode::kReturn;
        m_swirlTime = 0.0f;
        emitPuff();
        emitPuff();
        if (m_pattern != nullptr) {
            if (m_segment != nullptr)
                m_segment->setMessageSender(this);
            m_pattern->onMessage(kLanded);
        }
        return;
    case kActivated:
        // Four puffs, then the bird is told to fly free and released, so the node no longer holds
        // it and its record stores no bird name.
        m_lastMessage = kActivated;
        m_mode = ASwirlMode::kRest;
        m_swirlTime = 0.0f;
        for (int32_t i = 0; i < 4; ++i)
            emitPuff();
        if (m_bird != nullptr) {
            if (m_segment != nullptr)
                m_segment->setMessageSender(this);
            m_bird->onMessage(kActivated);
            releaseHeld(m_bird);
        }
        return;
    default: return;
    }
}

Color APatternBirdsNode::getRandomColor()
{
    return m_blend.pickRandomColor();
}

// [SECTION] Tint and swirl

glm::vec3 APatternBirdsNode::bushTop() const
{
    if (m_sitObject == nullptr)
        return m_position;
    const glm::vec3& p = m_sitObject->m_position;
    return {p.x, p.y, p.z + 0.5f * m_sitObject->getHeight()};
}

void APatternBirdsNode::update(float dt)
{
    // The tint rises after a take-off or activation and falls after a landing, each by kTintRate
    // per second, clamped to 0..1.
    if ((m_lastMessage == kTookOff || m_lastMessage == kActivated) && m_blendFactor < 1.0f) {
        m_blendFactor = std::min(1.0f, m_blendFactor + kTintRate * dt);
        m_blend.refresh(m_blendFactor);
    } else if (m_lastMessage == kLanded && m_blendFactor > 0.0f) {
        m_blendFactor = std::max(0.0f, m_blendFactor - kTintRate * dt);
        m_blend.refresh(m_blendFactor);
    }
    // After activation the tint still completes, but the swirl stops.
    if (m_lastMessage == kActivated)
        return;
    const glm::vec3 from = m_swirl;
    if (m_mode == ASwirlMode::kFollow) {
        const AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
        if (avatar != nullptr) {
            // The target lies on a circle of radius 100, 100 units above the avatar; each frame
            // the swirl covers kFollowRate times dt of the gap, so at dt 0.1 it closes 20% of it.
            const glm::vec3 target{avatar->m_position.x + kFollowRadius * std::cos(m_swirlAngle),
                avatar->m_position.y + kFollowRadius * std::sin(m_swirlAngle), avatar->m_position.z + kFollowHeight};
            m_swirl += (target - m_swirl) * (kFollowRate * dt);
        }
        // The angle turns at 1.2 rad per second even when there is no avatar to follow.
        m_swirlAngle = wrapAngleOnce(m_swirlAngle + kFollowTurn * dt);
        m_swirlTime += dt;
    } else if (m_mode == ASwirlMode::kReturn) {
        // Each frame covers kReturnRate times dt of the way home; the heading toward home turns
        // the particles, and the swirl rests once within 10 units horizontally.
        const glm::vec3 home = bushTop();
        const glm::vec2 d{home.x - m_swirl.x, home.y - m_swirl.y};
        m_swirl.x += d.x * kReturnRate * dt;
        m_swirl.y += d.y * kReturnRate * dt;
        m_swirl.z += (home.z - m_swirl.z) * kReturnRate * dt;
        m_swirlHeading = std::atan2(d.y, d.x);
        if (m_swirlTime < kSwirlGrowTime)
            m_swirlTime += dt;
        if (glm::length(d) < kReturnArrived)
            m_mode = ASwirlMode::kRest;
    }
    // Particles come while the swirl is not at rest, or when it moved horizontally this frame;
    // moved is that horizontal distance.
    if (m_mode != ASwirlMode::kRest || glm::length(glm::vec2(m_swirl - from)) > 0.0f)
        emitSwirl(glm::length(glm::vec2(m_swirl - from)), from);
}

// A random animation of the list, a random mirror choice and a colour picked from the bush's tint;
// nothing without animations or a segment.
void APatternBirdsNode::spawn(glm::vec2 at, float depth, float angle, float scale, float speed,
    const std::vector<XKImageAnimation*>& anims)
{
    if (anims.empty() || m_segment == nullptr)
        return;
    const XKImageAnimation* animation = anims[randomUInt32() % anims.size()];
    const uint32_t flags = randomBool() ? kMirrored : kPlain;
    m_segment->m_particles.spawnWithVelocity(flags, at, depth, angle, scale, {0.0f, 0.0f}, 0.0f, 1.0f, speed,
        getRandomColor().packed(), animation);
}

void APatternBirdsNode::emitSwirl(float moved, glm::vec3 from)
{
    const glm::vec2 centre{m_swirl.x, m_swirl.y};
    auto direction = [] {
        const float a = randomAngle();
        return glm::vec2(std::cos(a), std::sin(a));
    };
    if (m_mode == ASwirlMode::kFollow) {
        // The spin ring shrinks as the swirl ages: 60 units at the start, 40 at 0.5 s, near 0 by
        // 1.5 s, then a fixed 12.
        const float rho = m_swirlTime < kSwirlGrowTime ? 40.0f * (kSwirlGrowTime - m_swirlTime) : 12.0f;
        for (int32_t i = 0; i < 3; ++i) {
            const float u = randomFloat01();
            spawn(centre + direction() * rho, m_swirl.z + 32.0f * u - 16.0f, randomAngle(), 0.8f + 0.4f * u,
                1.75f * (0.9f + 0.2f * u), m_spinAnims);
        }
        for (int32_t i = 0; i < 2; ++i) {
            const float u = randomFloat01();
            spawn(centre + direction() * 12.0f, m_swirl.z + 32.0f * u - 16.0f, randomAngle(),
                0.25f * (0.9f + 0.2f * u), 1.75f * (0.9f + 0.2f * u), m_curveAnims);
        }
    } else if (m_mode == ASwirlMode::kReturn) {
        // Example: a swirl that moved 65 units gives 6 particles; the count stays within 4 to 10.
        // They lie at random points between the old and new position, spread wider as the return
        // ages, turned a quarter turn from the heading.
        const int32_t count = std::clamp(static_cast<int32_t>(0.1f * moved), 4, 10);
        for (int32_t i = 0; i < count; ++i) {
            const float u = randomFloat01();
            const glm::vec2 along = glm::vec2(from) + (centre - glm::vec2(from)) * randomFloat01();
            spawn(along + direction() * (20.0f * m_swirlTime + 10.0f), m_swirl.z + (40.0f * u - 20.0f) * m_swirlTime,
                m_swirlHeading + 0.5f * kPi, 0.15f * (1.0f + u), 1.25f * (0.9f + 0.2f * u), m_curveAnims);
        }
    }
}

// A puff at the swirl's point, up to 8 units above or below it.
void APatternBirdsNode::emitPuff()
{
    const float u = randomFloat01();
    spawn({m_swirl.x, m_swirl.y}, m_swirl.z + 16.0f * u - 8.0f, randomAngle(), 0.8f + 0.2f * u, 0.9f + 0.2f * u,
        m_puffAnims);
}

// [SECTION] Record

bool APatternBirdsNode::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // A record shorter than its size is refused and left unwritten; otherwise it is zeroed before
    // the fields are written.
    if (record.size() < kPatternBirdsNodeRecordSize) {
        logError("APatternBirdsNode record needs %u bytes, got %zu; not written.\n",
            static_cast<unsigned>(kPatternBirdsNodeRecordSize), record.size());
        return false;
    }
    std::fill(record.begin(), record.begin() + kPatternBirdsNodeRecordSize, uint8_t{0});
    if (!serializeBody(record) || !serializeBase(record, strings))
        return false;
    AAnimalRecordWriter out(record, strings, "APatternBirdsNode");
    out.writeName(kPatternBirdsNodeRecordPattern, m_patternName, ARecordIndexWidth::k32);
    out.write<int32_t>(kPatternBirdsNodeRecordMessage, m_lastMessage);
    // An activated node stores no bird name, since it released its bird.
    out.writeName(kPatternBirdsNodeRecordBird, m_lastMessage == kActivated ? std::string() : m_birdName,
        ARecordIndexWidth::k32);
    out.writeName(kPatternBirdsNodeRecordBush, m_bushName, ARecordIndexWidth::k32);
    return true;
}

bool APatternBirdsNode::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (record.size() < kPatternBirdsNodeRecordSize) {
        logError("APatternBirdsNode record needs %u bytes, got %zu; record skipped.\n",
            static_cast<unsigned>(kPatternBirdsNodeRecordSize), record.size());
        return false;
    }
    if (!deserializeBody(record) || !deserializeBase(record, strings))
        return false;
    m_typeId = kTypeId;
    m_sitDescriptor = kPatternBirdsBush;
    const AAnimalRecordReader in(record, strings, "APatternBirdsNode");
    m_patternName = in.readName(kPatternBirdsNodeRecordPattern, ARecordIndexWidth::k32, false, "pattern");
    // Read within 0..kActivated, then kept only if it is none or one of the three known messages;
    // any other value, such as 100, is read as none.
    m_lastMessage = in.read<int32_t>(kPatternBirdsNodeRecordMessage, 0, kActivated, 0, "last message");
    if (m_lastMessage != 0 && m_lastMessage != kTookOff && m_lastMessage != kLanded && m_lastMessage != kActivated) {
        logError("APatternBirdsNode record: last message %d is not known; read as none.\n", m_lastMessage);
        m_lastMessage = 0;
    }
    m_birdName = in.readName(kPatternBirdsNodeRecordBird, ARecordIndexWidth::k32, false, "bird");
    m_bushName = in.readName(kPatternBirdsNodeRecordBush, ARecordIndexWidth::k32, false, "bush");
    // The pattern, bush and bird are claimed again in the post-load update, when the other objects
    // of the scene exist.
    m_pendingRelink = true;
    if (m_segment != nullptr)
        m_segment->requestPostLoadUpdate(this);
    return true;
}
