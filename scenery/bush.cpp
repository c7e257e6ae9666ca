// Bushes (see bush.h).
#include "scenery/bush.h"

#include "core/log.h"
#include "core/random.h"
#include "objects/game_object_desc.h"
#include "render/static_group.h"
#include "scenery/scenery_record.h"
#include "segment/world_segment.h"

#include <algorithm>

namespace {

// One scale per look, passed for both axes, so each bush scales uniformly within [0.9, 1.1].
constexpr float kBushScaleMin = 0.9f;
constexpr float kBushScaleMax = 1.1f;
constexpr float kBushOffsetMax = 0.2f;     // depth units: each layer's offset moves by [-0.2, this)
// Example: strength 50000 gives loudness 0.5, then a volume between 0.325 and 0.675. Strength
// 200000 gives 2, which is clamped to 1.
constexpr float kRustleAbove = 10000.0f;   // pushes stronger than this rustle
constexpr float kRustleVolumePerStrength = 1e-5f;
constexpr float kRustleVolumeMin = 0.2f;
constexpr float kRustleVolumeMax = 1.0f;
constexpr float kRustleVariationMin = 0.65f;
constexpr float kRustleVariationMax = 1.35f;
// Only these shares of a push reach the plant's bending: 5 percent of a body push and 30 percent
// of a top push.
constexpr float kBendShare = 0.05f;        // of a push that bends the bush
constexpr float kTopBendShare = 0.3f;

// Type 0 rotates within ±rotOffset. Type 1 first picks a common angle within ±rotBase, then
// rotates ±rotOffset around it. Any other value leaves rotation unrandomised but still moves the
// offsets.
constexpr uint8_t kRotationRandom = 0;
constexpr uint8_t kRotationAboutCommon = 1;

// Record offsets.
constexpr size_t kSeedAt = 60;
// Rotation fields follow the seed stored at offset 60.
constexpr size_t kRotOffsetAt = 64;
constexpr size_t kRotBaseAt = 68;
constexpr size_t kRotTypeAt = 72;

} // namespace

// Setup and graphics loading are one path.
void ABush::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    loadGraphics(desc, position, segment);
}

void ABush::loadGraphics(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    // On missing assets it returns before the rotation fields, seed, look and bend arrays are set.
    if (loadStaticGroup(desc) == nullptr) {
        logMissingAssets("Couldn't load graphics assets. Aborting.", desc.m_graphics);
        return;
    }
    m_rotOffset = desc.m_rotOffset;
    m_rotBase = desc.m_rotBase;
    m_rotType = static_cast<uint8_t>(desc.m_rotType);
    // The seed is kept so the same look can be redrawn after a load. Without a segment it is 0.
    m_seed = segment != nullptr ? segment->m_random.nextUInt32() : 0u;
    drawBushLook();
    pickPaletteRow(desc);
    allocateBendArrays();
}

void ABush::drawBushLook()
{
    if (m_staticGroup == nullptr)
        return;
    // The look is drawn from m_seed, so deserialize can redraw it from the saved seed.
    drawSeededLook(m_seed, [this](XKRandom& random) {
        const float scale = random.floatRange(kBushScaleMin, kBushScaleMax);
        if (m_rotType == kRotationRandom) {
            m_staticGroup->randomizeRanges(-m_rotOffset, m_rotOffset, scale, scale, random);
        } else if (m_rotType == kRotationAboutCommon) {
            const float common = random.floatRange(-m_rotBase, m_rotBase);
            m_staticGroup->randomizeRanges(common - m_rotOffset, common + m_rotOffset, scale, scale, random);
        }
        // The offsets move for every rotation type.
        m_staticGroup->randomizeOffsets(kBushOffsetMax, random);
    });
}

void ABush::applyImpulse(float strength, glm::vec2 direction)
{
    // The sound only plays above the threshold and while the bush is neither swinging nor fading.
    if (strength > kRustleAbove && !isSwinging() && !isFading()) {
        const float loudness = std::clamp(strength * kRustleVolumePerStrength, kRustleVolumeMin, kRustleVolumeMax);
        const float volume = loudness * randomFloatRange(kRustleVariationMin, kRustleVariationMax);
        playScenerySound("bush", volume, glm::vec2(m_position), m_position.z, true);
    }
    // The bending push is applied whether or not a sound played.
    APlant::applyImpulse(strength * kBendShare, direction);
}

void ABush::applyImpulseTop(float strength, glm::vec2 direction)
{
    APlant::applyImpulseTop(strength * kTopBendShare, direction);
}

bool ABush::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!SceneryRecord::writeHead(*this, record, kBushRecordSize, strings) || !serializeLook(record, strings))
        return false;
    SceneryRecord::store<uint32_t>(record, kSeedAt, m_seed);
    SceneryRecord::store<float>(record, kRotOffsetAt, m_rotOffset);
    SceneryRecord::store<float>(record, kRotBaseAt, m_rotBase);
    SceneryRecord::store<uint8_t>(record, kRotTypeAt, m_rotType);
    return true;
}

bool ABush::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kBushRecordSize, strings) || !deserializeLook(record, strings))
        return false;
    m_seed = SceneryRecord::load<uint32_t>(record, kSeedAt);
    m_rotOffset = SceneryRecord::load<float>(record, kRotOffsetAt);
    m_rotBase = SceneryRecord::load<float>(record, kRotBaseAt);
    m_rotType = SceneryRecord::load<uint8_t>(record, kRotTypeAt);
    // The look is redrawn from the loaded seed and rotation fields, and the bend arrays are
    // allocated as in setup.
    drawBushLook();
    allocateBendArrays();
    return true;
}
