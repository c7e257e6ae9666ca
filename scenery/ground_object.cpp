// AGroundObject (see ground_object.h).
#include "scenery/ground_object.h"

#include "core/log.h"
#include "objects/game_object_desc.h"
#include "render/image.h"
#include "render/static_group.h"
#include "scenery/scenery_codes.h"
#include "scenery/scenery_record.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace {

constexpr float kPi = 3.14159265f;
// Example: a descriptor scale of 2 gives a drawn scale in [1.8, 2.0), and the same value is used
// on both axes.
constexpr float kScaleMin = 0.9f;        // of the descriptor's "scale"
constexpr float kScaleMax = 1.0f;
constexpr float kBendShare = 1.0f / 60.0f;
constexpr float kTouchStrength = 1e7f;   // strength x distance of a push away from the sender
constexpr float kTouchMinDistance = 20.0f;

// Byte offsets of three floats in the 72-byte record (60, 64 and 68), so the last one ends exactly
// at kGroundObjectRecordSize.
constexpr size_t kScaleAt = 60;
constexpr size_t kAngleAt = 64;
constexpr size_t kShadowScaleAt = 68;

} // namespace

void AGroundObject::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    loadAssets(desc, position, segment);
}

void AGroundObject::loadAssets(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_flags |= kObjectFlagFirstPass;
    m_typeId = kTypeId;
    // Without a static group the set-up stops here. The shadow scale keeps its default 0.75 and no
    // bend arrays are made, so pushes are ignored and bendOffset gives zero.
    if (loadStaticGroup(desc) == nullptr) {
        logMissingAssets("Couldn't load ground object assets. Aborting.", desc.m_graphics);
        return;
    }
    m_shadowScale = desc.m_shadowScale;
    // Without a segment there is no generator, so the group keeps its own angle and scale and gets
    // no palette row.
    if (segment == nullptr)
        return;
    const float scale = segment->m_random.floatRange(kScaleMin, kScaleMax) * desc.m_scale;
    const float angle = segment->m_random.floatRange(-kPi, kPi);
    m_staticGroup->setAngleAndScale(angle, scale, scale);
    pickPaletteRow(desc);
    allocateBendArrays();
}

void AGroundObject::drawShadow()
{
    if (m_staticGroup == nullptr || m_staticGroup->getEntries().empty() || (m_flags & kObjectFlagHidden) != 0)
        return;
    const XKImageEntry& layer = m_staticGroup->getEntries().front();
    if (layer.getImage() == nullptr)
        return;
    // The fade shrinks the whole shadow. At fade 0.5 and shadow scale 0.75, a layer of scale 2 is
    // drawn at 0.75 and its bend offset is scaled by the same 0.375, while its depth offset is
    // scaled by the fade alone.
    const float f = m_fade.value;
    const float k = f * m_shadowScale;
    layer.getImage()->drawWhite(glm::vec2(m_position) + k * bendOffset(0), layer.angle, k * layer.scale,
        m_position.z + f * layer.depthOffset);
}

void AGroundObject::applyImpulse(float strength, glm::vec2 direction)
{
    // Only a sixtieth reaches the bend, so a push of 600 moves the lower layers as a plant push of
    // 10 would.
    APlant::applyImpulse(strength * kBendShare, direction);
}

void AGroundObject::onMessage(int32_t code)
{
    if ((m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) != 0 || isFading())
        return;
    // Shake is handled like touch here: the push goes away from the sender rather than in a random
    // direction, and the segment's impulse source is left as it is.
    if (code != SceneryMessage::kTouch && code != SceneryMessage::kShake) {
        APlant::onMessage(code);
        return;
    }
    AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
    if (sender == nullptr)
        return;
    const glm::vec2 d = glm::vec2(m_position) - glm::vec2(sender->m_position);
    const float distance = glm::length(d);
    if (distance > 0.0f)
        applyImpulse(kTouchStrength / std::max(distance, kTouchMinDistance), d / distance);
}

bool AGroundObject::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!SceneryRecord::writeHead(*this, record, kGroundObjectRecordSize, strings) || !serializeLook(record, strings))
        return false;
    // Without a first layer the scale and angle bytes are left as the record held them, yet
    // deserialize reads them back regardless.
    if (m_staticGroup != nullptr && !m_staticGroup->getEntries().empty()) {
        const XKImageEntry& first = m_staticGroup->getEntries().front();
        SceneryRecord::store<float>(record, kScaleAt, first.scale);
        SceneryRecord::store<float>(record, kAngleAt, first.angle);
    }
    SceneryRecord::store<float>(record, kShadowScaleAt, m_shadowScale);
    return true;
}

bool AGroundObject::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kGroundObjectRecordSize, strings) ||
        !deserializeLook(record, strings))
        return false;
    const float scale = SceneryRecord::load<float>(record, kScaleAt);
    const float angle = SceneryRecord::load<float>(record, kAngleAt);
    if (m_staticGroup != nullptr)
        m_staticGroup->setAngleAndScale(angle, scale, scale);
    m_shadowScale = SceneryRecord::load<float>(record, kShadowScaleAt);
    // Sized after the group is known, so there is one bend slot per layer.
    allocateBendArrays();
    return true;
}
