// AGrass (see grass.h).
#include "scenery/grass.h"

#include "core/random.h"
#include "render/image_animation.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "scenery/scenery_codes.h"
#include "scenery/tree.h"
#include "segment/world_segment.h"

#include <cmath>

namespace {

constexpr const char* kLeafAnimation = "data/particles/leaffalling/02";
// Compared with randomPercent(), so a leaf drops when the roll is below 75.
constexpr float kLeafChance = 75.0f;    // percent
// The leaf lands up to 8 units from the tuft, in a random direction.
constexpr float kLeafSpread = 8.0f;     // units around the tuft
constexpr float kLeafHeightMin = 5.0f;  // above the tuft's foot
constexpr float kLeafHeightMax = 30.0f;
constexpr float kLeafScaleMin = 1.0f;
constexpr float kLeafScaleMax = 1.4f;
constexpr float kLeafSpeedMin = 0.8f;
constexpr float kLeafSpeedMax = 1.0f;

} // namespace

AGrass::~AGrass()
{
    releaseSceneryAnimation(m_leafAnimation);
}

void AGrass::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGroundObject::loadAssets(desc, position, segment);
    m_flags |= kObjectFlagNoiseBound;
    m_typeId = kTypeId;
    loadParticles();
}

void AGrass::loadParticles()
{
    // Any animation already held is released first, so running both setup and deserialize keeps
    // only one reference.
    releaseSceneryAnimation(m_leafAnimation);
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        m_leafAnimation = resources->getImageAnimation(kLeafAnimation);
}

bool AGrass::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!AGroundObject::deserialize(record, strings))
        return false;
    loadParticles();
    return true;
}

void AGrass::onMessage(int32_t code)
{
    const bool dropsLeaf = code == SceneryMessage::kFadeAway || code == SceneryMessage::kDestroyed ||
        code == SceneryMessage::kFadeAndHide;
    // The fading check reads the state from before the ground object handles this code. The leaf
    // goes into the segment's particle pool, so a segment is required.
    if (dropsLeaf && !isFading() && randomPercent() < kLeafChance && m_segment != nullptr) {
        const float direction = randomAngle();
        const float distance = randomFloatRange(0.0f, kLeafSpread);
        const float height = randomFloatRange(kLeafHeightMin, kLeafHeightMax);
        const float rotation = randomAngle();
        const float scale = randomFloatRange(kLeafScaleMin, kLeafScaleMax);
        const float speed = randomFloatRange(kLeafSpeedMin, kLeafSpeedMax);
        const uint32_t color = getRandomColor().packed();
        // Example: direction 0 and distance 4 put the leaf 4 units along +x from the tuft.
        const glm::vec2 at = glm::vec2(m_position) + distance * glm::vec2(std::cos(direction), std::sin(direction));
        // The random values are drawn even when no animation is loaded.
        if (m_leafAnimation != nullptr) {
            m_segment->m_particles.spawnAnimation(at, m_position.z + height, rotation, scale, speed, color,
                m_leafAnimation);
        }
    }
    // The base handling always runs, whether or not a leaf dropped.
    AGroundObject::onMessage(code);
}
