// ATree2Danger (see tree2_danger.h).
#include "scenery/tree2_danger.h"

#include "core/random.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "scenery/scenery_codes.h"
#include "scenery/tree.h"
#include "segment/world_segment.h"

#include <cmath>

namespace {

constexpr const char* kSparkleAnimation = "data/particles/circular/05";
constexpr const char* kPuffAnimations[2] = {"data/particles/vaporizebig/01", "data/particles/vaporizebig/05"};

constexpr float kExposurePerPush = 1.0f / 30.0f; // the strength of the tick a pusher gets
constexpr float kSparkAlong = 0.2f;              // of the way from the pusher to the tree
constexpr float kSparkSpread = 35.0f;            // units, in a random direction
constexpr float kSparkHeightMin = 80.0f;         // above the ground there
constexpr float kSparkHeightMax = 120.0f;
constexpr float kSparkScaleMin = 0.2f;
constexpr float kSparkScaleMax = 0.4f;
constexpr float kSparkScaleFactor = 1.3f;
constexpr float kSparkSpeedMin = 0.8f;
constexpr float kSparkSpeedMax = 1.0f;
constexpr float kParticleLife = 1.0f;            // seconds

constexpr float kAmbientChance = 0.15f;          // per update
constexpr float kAmbientHeightMin = 40.0f;       // above the tree's foot
constexpr float kAmbientHeightMax = 280.0f;
// Puff reach shrinks with height. At 40 units up it is 56, so puffs appear 36 to 56 units from the
// trunk; at 280 it is 32, giving 12 to 32.
constexpr float kAmbientReachBase = 60.0f;       // units from the trunk, less 0.1 per unit of height
constexpr float kAmbientReachPerHeight = 0.1f;
constexpr float kAmbientReachSpread = 20.0f;
constexpr float kAmbientScaleMin = 0.5f;
constexpr float kAmbientScaleMax = 1.0f;
constexpr float kAmbientScaleFactor = 0.6f;
// Scale falls by 0.1 % per unit of height, so at 280 units it is 0.72 of the drawn scale.
constexpr float kAmbientShrinkPerHeight = 0.001f;
constexpr float kAmbientSpeedMin = 0.8f;
constexpr float kAmbientSpeedMax = 1.0f;
constexpr float kAmbientSpeedFactor = 0.5f;

} // namespace

ATree2Danger::ATree2Danger()
{
    // The pool is sized once here; setup and deserialize only load its animations.
    m_particles.reset(kParticleCount);
}

ATree2Danger::~ATree2Danger()
{
    // Drops any post-load update the segment still holds for this tree.
    if (m_segment != nullptr)
        m_segment->cancelPostLoadUpdate(this);
    releaseParticleAnimations();
}

void ATree2Danger::releaseParticleAnimations()
{
    releaseSceneryAnimation(m_sparkleAnimation);
    for (XKImageAnimation*& animation : m_puffAnimations)
        releaseSceneryAnimation(animation);
}

void ATree2Danger::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    ATree2::setup(desc, position, segment);
    loadParticles();
}

void ATree2Danger::loadParticles()
{
    // Releasing first lets setup and a later deserialize both call this without keeping an extra
    // retain. An animation that cannot be loaded stays null, and its particles are skipped.
    releaseParticleAnimations();
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr)
        return;
    m_sparkleAnimation = resources->getImageAnimation(kSparkleAnimation);
    for (int i = 0; i < 2; ++i)
        m_puffAnimations[i] = resources->getImageAnimation(kPuffAnimations[i]);
}

bool ATree2Danger::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!ATree2::deserialize(record, strings))
        return false;
    loadParticles();
    return true;
}

void ATree2Danger::draw()
{
    ATree2::draw();
    m_particles.draw();
}

void ATree2Danger::drawShadow()
{
    ATree2::drawShadow();
    m_particles.drawShadows();
}

void ATree2Danger::onMessage(int32_t code)
{
    // Dormant trees stop emitting ambient puffs in update; nothing here clears the flag.
    if (code == SceneryMessage::kDormant)
        m_dormant = 1;
    else
        ATree2::onMessage(code);
}

void ATree2Danger::applyImpulse(float strength, glm::vec2 direction)
{
    AGameObject* pusher = m_segment != nullptr ? m_segment->getImpulseSource() : nullptr;
    // Rabbits and snakes get no exposure and raise no spark; any other pusher gets both. The base
    // push runs for every pusher.
    if (pusher != nullptr && pusher->m_typeId != kTypeIdRabbit && pusher->m_typeId != kTypeIdSnake) {
        // Value and sender are set before the message, so the pusher can read them while handling
        // it.
        m_segment->m_messageValue = kExposurePerPush;
        m_segment->setMessageSender(this);
        pusher->onMessage(SceneryMessage::kExposure);
        // A spark a fifth of the way from the pusher to the tree (segment generator).
        XKRandom& random = m_segment->m_random;
        // Example: pusher at (0, 0) and tree at (100, 0) give the point (20, 0). The spark sits 35
        // units from it in a random direction, 80 to 120 above the ground there, with scale 0.26
        // to 0.52.
        const glm::vec2 near = glm::vec2(pusher->m_position) +
            kSparkAlong * (glm::vec2(m_position) - glm::vec2(pusher->m_position));
        const float angle = random.angle();
        const glm::vec2 at = near + kSparkSpread * glm::vec2(std::cos(angle), std::sin(angle));
        const float height = m_segment->getGroundHeight(at) + random.floatRange(kSparkHeightMin, kSparkHeightMax);
        // Every value is drawn even without a sparkle animation, so the segment generator advances
        // the same either way.
        const float scale = random.floatRange(kSparkScaleMin, kSparkScaleMax) * kSparkScaleFactor;
        const float speed = random.floatRange(kSparkSpeedMin, kSparkSpeedMax);
        const float rotation = random.angle();
        if (m_sparkleAnimation != nullptr) {
            m_particles.spawnWithVelocity(0, at, height, rotation, scale, {0.0f, 0.0f}, 0.0f, kParticleLife, speed,
                getLastColor().packed(), m_sparkleAnimation);
        }
    }
    ATree2::applyImpulse(strength, direction);
}

void ATree2Danger::update(float dt)
{
    // On 15 % of updates a puff appears, unless the tree is dormant or fading out.
    if (m_dormant == 0 && !isFadingOut() && randomFloat01() < kAmbientChance) {
        const uint32_t mirror = randomBool() ? kParticleMirror : 0u;
        const float height = randomFloatRange(kAmbientHeightMin, kAmbientHeightMax);
        const float reach = kAmbientReachBase - kAmbientReachPerHeight * height;
        const float distance = randomFloatRange(reach - kAmbientReachSpread, reach);
        const float direction = randomAngle();
        const float rotation = randomAngle();
        const float scale = randomFloatRange(kAmbientScaleMin, kAmbientScaleMax) * kAmbientScaleFactor *
            (1.0f - kAmbientShrinkPerHeight * height);
        const float speed = randomFloatRange(kAmbientSpeedMin, kAmbientSpeedMax) * kAmbientSpeedFactor;
        // Picks one of the two puff animations at random. A null one skips the puff, but the draws
        // are already spent.
        const XKImageAnimation* animation = m_puffAnimations[randomIntMod(2)];
        const glm::vec2 at = glm::vec2(m_position) + distance * glm::vec2(std::cos(direction), std::sin(direction));
        if (animation != nullptr) {
            m_particles.spawnWithVelocity(mirror, at, m_position.z + height, rotation, scale, {0.0f, 0.0f}, 0.0f,
                kParticleLife, speed, getColorAtHeight(height).packed(), animation);
        }
    }
    // The pool updates even when the tree is dormant, so puffs already out finish their one-second
    // life.
    m_particles.update(dt);
}
