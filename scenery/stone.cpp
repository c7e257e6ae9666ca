// AStone (see stone.h).
#include "scenery/stone.h"

#include "core/random.h"
#include "render/image.h"
#include "render/static_group.h"
#include "scenery/scenery_codes.h"
#include "scenery/scenery_record.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace {

// kPi and kTwoPi keep m_rotation in (-pi, pi] with one add or subtract per step, which holds while
// the spin turns the stone less than a full turn in one step.
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kStoneScaleMin = 0.9f;
constexpr float kStoneScaleMax = 1.1f;
constexpr float kShadowScale = 0.9f;

// In applyImpulse the speed gained is variation × strength / mass × kImpulseFactor: a strength of
// 4.6e5 on mass 1 gives 13800 units per second times a factor between 0.8 and 1.2.
constexpr float kImpulseVariationMin = 0.8f;
constexpr float kImpulseVariationMax = 1.2f;
constexpr float kImpulseFactor = 0.03f;     // speed per strength / mass
constexpr float kSpinFactor = 0.1f;         // spin per speed
constexpr float kKickShare = 0.85f;         // of a kick that message 1 gives
constexpr float kMinDistance = 0.1f;
// Any sender inside kKickReach gives a strength of at least 2.3e7 / 100 = 2.3e5, which is above
// this limit.
constexpr float kLoudKick = 100000.0f;      // a destroy this strong on a stone at rest clicks
constexpr float kKickVolume = 0.18f;

constexpr float kCurveRate = 5.1f;          // radians per second, either way at most
constexpr float kBounceTurn = 2.1f;         // radians, either way at most
// roll raises a random factor in [0.72, 0.90) to dt × 60, so the slowing per second does not
// depend on frame rate: at dt = 1/30 a factor of 0.8 becomes 0.64.
constexpr float kDampingBase = 0.72f;       // per 1/60 s: this plus up to kDampingSpread
constexpr float kDampingSpread = 0.18f;
constexpr float kStepsPerSecond = 60.0f;
// This is compared with squared speeds, so it stands for 1 unit per second, horizontally and
// vertically alike.
constexpr float kRestSpeedSquared = 1.0f;

// These are byte offsets inside the kStoneRecordSize record, after the head and the look; the
// rotation's four bytes end exactly at byte 68.
constexpr size_t kSeedAt = 60;
constexpr size_t kRotationAt = 64;

glm::vec2 rotated(glm::vec2 v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

} // namespace

AStone::~AStone()
{
    // Only a rolling stone has asked for post-load updates, so only then is the request withdrawn.
    if (m_rolling && m_segment != nullptr)
        m_segment->cancelPostLoadUpdate(this);
}

void AStone::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_flags |= kObjectFlagFirstPass;
    m_typeId = kTypeId;
    // The group must be loaded before drawStoneLook, which returns at once without it.
    loadStaticGroup(desc); // a stone without its group is simply not drawn
    // Without a segment every stone gets seed 0 and therefore the same look.
    m_seed = segment != nullptr ? segment->m_random.nextUInt32() : 0u;
    drawStoneLook();
    pickPaletteRow(desc);
}

void AStone::drawStoneLook()
{
    if (m_staticGroup == nullptr)
        return;
    // Drawing from m_seed makes the layer angles and scales repeatable, which deserialize relies
    // on because only the seed is stored.
    drawSeededLook(m_seed, [this](XKRandom& random) {
        m_staticGroup->randomizeRanges(-kPi, kPi, kStoneScaleMin, kStoneScaleMax, random);
    });
}

void AStone::draw()
{
    if (m_staticGroup == nullptr)
        return;
    DrawStyle style;
    style.turn = m_rotation;
    drawGroup(*m_staticGroup, m_palette, paletteWidth(), glm::vec2(m_position), m_position.z, style);
}

void AStone::drawShadow()
{
    if (m_staticGroup == nullptr || m_staticGroup->getEntries().empty())
        return;
    const XKImageEntry& layer = m_staticGroup->getEntries().front();
    if (layer.getImage() != nullptr) {
        // The stone's rotation is added to the layer angle, so the shadow turns with the stone.
        layer.getImage()->drawWhite(glm::vec2(m_position), layer.angle + m_rotation, kShadowScale * layer.scale,
            layer.depthOffset + m_position.z);
    }
}

void AStone::applyImpulse(float strength, glm::vec2 direction)
{
    // A mass of zero or less counts as 1, so the division never uses it.
    const float mass = m_body.mass > 0.0f ? m_body.mass : 1.0f;
    const float k = randomFloatRange(kImpulseVariationMin, kImpulseVariationMax) * (strength / mass) * kImpulseFactor;
    m_velocity += k * direction;
    m_spin += kSpinFactor * k * randomSign();
    // The request is made only when rolling starts, so repeated kicks do not request again.
    if (!m_rolling) {
        m_rolling = true;
        if (m_segment != nullptr)
            m_segment->requestPostLoadUpdate(this);
    }
}

void AStone::onMessage(int32_t code)
{
    if (code != SceneryMessage::kFadeAway && code != SceneryMessage::kDestroyed && code != SceneryMessage::kTouch &&
        code != SceneryMessage::kShake)
        return;
    AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
    if (sender == nullptr)
        return;
    const glm::vec2 d = glm::vec2(m_position) - glm::vec2(sender->m_position);
    // The floor of kMinDistance avoids a division by zero; when the positions match, d is zero and
    // the kick adds spin but no speed.
    const float distance = std::max(glm::length(d), kMinDistance);
    if (distance >= kKickReach)
        return;
    // The strength stops growing below 30 units: at 60 units it is about 3.83e5, a fade-away gives
    // 85% of that (about 3.26e5), and at 10 units it is about 7.67e5.
    float strength = kKickStrength / std::max(distance, kKickMinDistance);
    if (code == SceneryMessage::kFadeAway)
        strength *= kKickShare;
    // This is checked before applyImpulse, which sets m_rolling.
    if (code == SceneryMessage::kDestroyed && strength > kLoudKick && !m_rolling)
        playScenerySound("stone", kKickVolume, glm::vec2(m_position), m_position.z, true);
    applyImpulse(strength, d / distance);
}

bool AStone::roll(float dt)
{
    const glm::vec3 before = m_position;
    // The move uses last step's velocity; the curve and damping below take effect from the next
    // step on.
    glm::vec2 at = glm::vec2(before) + m_velocity * dt;
    m_rotation += m_spin * dt;
    if (m_rotation > kPi)
        m_rotation -= kTwoPi;
    else if (m_rotation <= -kPi)
        m_rotation += kTwoPi;
    m_velocity = rotated(m_velocity, randomFloatRange(-kCurveRate, kCurveRate) * dt);
    const float damping = std::pow(randomFloat01() * kDampingSpread + kDampingBase, dt * kStepsPerSecond);
    m_velocity *= damping;
    m_spin *= damping;

    float z = before.z;
    const float ground = m_segment != nullptr ? m_segment->getGroundHeight(at.x, at.y) : 0.0f;
    // Only the airborne branch clears this, so a stone never comes to rest in the air.
    bool settled = true;
    if (ground < z) {
        // In the air: falls with gravity and stops on the ground.
        m_verticalVelocity -= kGravity * dt;
        z += m_verticalVelocity * dt;
        if (z < ground) {
            z = ground;
            m_verticalVelocity = 0.0f;
        }
        settled = false;
    } else if (ground > z) {
        // With z = 0, a ground height of 60 is climbed, while 100 or more counts as a wall.
        if (ground >= z + kWallHeight) {
            // A wall: back to where it was, turned round.
            at = glm::vec2(before);
            z = m_segment != nullptr ? m_segment->getGroundHeight(at.x, at.y) : 0.0f;
            // The reversed velocity is turned by up to 2.1 radians either way.
            m_velocity = rotated(-m_velocity, randomFloatRange(-kBounceTurn, kBounceTurn));
        } else {
            z = ground; // climbs the step
        }
    }
    m_position = glm::vec3(at, z);
    updateBounds();
    refile();
    if (!settled || glm::dot(m_velocity, m_velocity) >= kRestSpeedSquared ||
        m_verticalVelocity * m_verticalVelocity >= kRestSpeedSquared)
        return false;
    m_velocity = glm::vec2(0.0f);
    m_verticalVelocity = 0.0f;
    m_spin = 0.0f;
    m_rolling = false;
    return true;
}

bool AStone::postLoadUpdate(float dt)
{
    return m_rolling ? roll(dt) : true;
}

bool AStone::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!SceneryRecord::writeHead(*this, record, kStoneRecordSize, strings) || !serializeLook(record, strings))
        return false;
    // Velocity, vertical speed and spin are not stored, so a stone read back starts at rest.
    SceneryRecord::store<uint32_t>(record, kSeedAt, m_seed);
    SceneryRecord::store<float>(record, kRotationAt, m_rotation);
    return true;
}

bool AStone::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kStoneRecordSize, strings) || !deserializeLook(record, strings))
        return false;
    m_seed = SceneryRecord::load<uint32_t>(record, kSeedAt);
    drawStoneLook();
    m_rotation = SceneryRecord::load<float>(record, kRotationAt);
    m_velocity = glm::vec2(0.0f);
    m_verticalVelocity = 0.0f;
    m_spin = 0.0f;
    return true;
}
