// AChangeObject (see change_object.h).
#include "scenery/change_object.h"

#include "core/color.h"
#include "core/random.h"
#include "gameflow/game_flow.h"
#include "objects/avatar.h"
#include "render/image_animation.h"
#include "render/mesh_animation.h"
#include "render/mesh_renderer.h"
#include "render/resource_mgr.h"
#include "scenery/scene_effects.h"
#include "scenery/scenery_record.h"
#include "scenery/portal_meshes.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>

namespace {

using SpecialObject::kPi;
using SpecialObject::kTwoPi;

constexpr const char* kDropAnimationPrefix = "data/particles/pyramid/drop/0";
// At 1/6 radian per second, a full turn of the first spin takes about 37.7 s.
constexpr float kSpinRates[3] = {1.0f / 6.0f, 7.0f / 30.0f, 5.0f / 12.0f}; // radians per second
constexpr float kShadowScale = 0.8f;
constexpr float kSizeEase = 0.1f;   // per frame toward the rest size
const Color kRestColor(10, 10, 10, 255);
const Color kDropColor(33, 33, 33, 255);

} // namespace

AChangeObject::AChangeObject()
{
    m_aabbRadius = 1.0f;
}

AChangeObject::~AChangeObject()
{
    releaseAnimations();
}

void AChangeObject::releaseAnimations()
{
    for (XKImageAnimation*& animation : m_dropAnimations) {
        if (animation != nullptr)
            animation->release();
        animation = nullptr;
    }
}

void AChangeObject::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    // Keeps the object from fading and keeps it when the scene fades.
    m_flags |= kObjectFlagNoFade | kObjectFlagKeepWhenFaded;
    m_typeId = kTypeId;
    loadGraphics();
}

void AChangeObject::loadGraphics()
{
    // Shared by setup and deserialize, so the object always comes back at rest, with no portal
    // running and its drop timer at zero.
    m_flags |= kObjectFlagNoFade;
    m_dropTimer = 0.0f;
    m_portal = false;
    m_mesh = SpecialMesh::makeGeometry(SpecialMesh::spike());
    releaseAnimations();
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        // The animation names are the prefix plus 1 to 8, one for each slot.
        for (size_t i = 0; i < m_dropAnimations.size(); ++i)
            m_dropAnimations[i] = resources->getImageAnimation(kDropAnimationPrefix + std::to_string(i + 1));
    }
    m_particles.reset(kParticleCount);
    m_size = kRestSize;
}

void AChangeObject::onMessage(int32_t code)
{
    // A touch while the portal runs is ignored, so activate cannot restart it midway.
    if (code == 4 && !m_portal)
        activate();
}

void AChangeObject::activate()
{
    m_portal = true;
    m_progress = 0.0f;
    m_flashTimer = 0.0f;
    SpecialObject::playSound2D("portal", 0.5f);
    SpecialObject::rumble(SpecialObject::kRumbleStrong, SpecialObject::kRumbleWeak);
    SpecialObject::becomeSender(m_segment, this, 8.0f);
    if (AAvatar* avatar = SpecialObject::avatarOf(m_segment))
        avatar->onMessage(200);
}

float AChangeObject::ease(float p)
{
    // This is a cubic ease in and out. For example, ease(0.25) gives 0.0625, ease(0.5) gives 0.5
    // and ease(0.75) gives 0.9375.
    if (p < 0.5f) {
        const float q = 2.0f * p;
        return 0.5f * q * q * q;
    }
    const float q = 2.0f * p - 2.0f;
    return 0.5f * (q * q * q + 2.0f);
}

void AChangeObject::emitDrops()
{
    // Each burst makes 1 to 20 drops.
    const uint32_t n = randomUInt32() % 20u + 1u;
    for (uint32_t i = 0; i < n; ++i) {
        // Each drop takes one of the eight animations at random; an empty slot skips that drop.
        const XKImageAnimation* animation = m_dropAnimations[randomUInt32() % m_dropAnimations.size()];
        const float a = randomAngle();
        const float r = m_size + randomFloatRange(-20.0f, 20.0f);
        const float scale = 0.3f + randomFloatRange(0.0f, 0.75f);
        const float speed = 1.0f + randomFloatRange(0.0f, 0.25f);
        if (animation != nullptr) {
            // The position is relative to the object, on a ring near the current size. Each drop
            // moves outward along its own angle and is turned a quarter turn from it.
            m_particles.spawnWithVelocity(kParticleAnimLifetime, r * glm::vec2(std::cos(a), std::sin(a)), 0.0f,
                a + kPi / 2.0f, scale, {std::cos(a), std::sin(a)}, 0.0f, 1.0f, speed, kDropColor.packed(), animation);
        }
    }
}

void AChangeObject::update(float dt)
{
    // Each spin is wrapped so it stays in [0, 2π).
    for (size_t i = 0; i < m_spin.size(); ++i) {
        m_spin[i] += dt * kSpinRates[i];
        if (m_spin[i] >= kTwoPi)
            m_spin[i] -= kTwoPi;
    }
    m_dropTimer -= dt;
    if (m_dropTimer <= 0.0f) {
        // The next burst comes 0.04 to 0.7 s later.
        m_dropTimer = 2.0f * randomFloatRange(0.02f, 0.35f);
        emitDrops();
    }
    if (m_portal) {
        // At 0.85 per second the progress reaches 1 after about 1.18 s, when the size is 150.
        m_progress += dt * kPortalRate;
        m_size = kRestSize + 50.0f * m_progress;
        m_flashTimer -= dt;
        if (m_flashTimer <= 0.0f) {
            // Each colour channel falls in 180 to 255, so every tint stays bright.
            const uint32_t blue = 180u + randomUInt32() % 76u;
            const uint32_t green = 180u + randomUInt32() % 76u;
            const uint32_t red = 180u + randomUInt32() % 76u;
            const Color tint(static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue), 255);
            SceneEffects::setHueBlend(tint, m_progress, 1.0f, 1.0f);
            m_flashTimer = kFlashInterval;
        }
        SceneEffects::setBlurAmount(std::clamp(m_progress, 0.0f, 1.0f));
        // At completion the post effects are reset and a landing point is picked 200 units away in
        // a random direction for the world switch.
        if (m_progress >= 1.0f) {
            m_progress = 0.0f;
            m_portal = false;
            SceneEffects::resetPostEffects();
            const float a = randomAngle();
            const glm::vec2 point = glm::vec2(m_position) + kLandingDistance * glm::vec2(std::cos(a), std::sin(a));
            if (AGameFlow* flow = AGameFlow::instance())
                flow->switchWorldVariant(point);
        }
    } else {
        // At rest the size closes 10% of the gap each frame. For example, from 150 it goes to 145.
        m_size += (kRestSize - m_size) * kSizeEase;
    }
    // The drop particles run at half speed.
    m_particles.update(dt * 0.5f);
}

void AChangeObject::draw()
{
    Color color = kRestColor;
    if (m_portal)
        color = blendColorYiq(kRestColor, kColorWhite, ease(m_progress));
    const glm::vec3 centre(m_position.x, m_position.y, m_position.z + kLift);
    // Copy k turns the first two spins by kπ/8 and 3kπ/10. For example, k = 2 adds π/4 and 3π/5.
    for (int32_t k = 0; k < kCopies; ++k) {
        const float f = static_cast<float>(k);
        SpecialMesh::draw(m_mesh.get(),
            buildModelMatrix(centre, m_spin[0] + f * kPi / 8.0f, m_spin[1] + f * 3.0f * kPi / 10.0f, m_spin[2], m_size),
            color.packed());
        // The drops are drawn once, with the first copy.
        if (k == 0)
            m_particles.drawRotated(glm::vec2(m_position), m_position.z + kLift, m_spin[2]);
    }
}

void AChangeObject::drawShadow()
{
    const glm::vec3 centre(m_position.x, m_position.y, m_position.z + kLift);
    for (int32_t k = 0; k < kCopies; ++k) {
        const float f = static_cast<float>(k);
        // Shadows use the same 24 turns at 0.8 of the size.
        SpecialMesh::drawShadow(m_mesh.get(), buildModelMatrix(centre, m_spin[0] + f * kPi / 8.0f,
            m_spin[1] + f * 3.0f * kPi / 10.0f, m_spin[2], m_size * kShadowScale));
    }
}

bool AChangeObject::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // Only the 52-byte head is written; no portal state is stored.
    return SceneryRecord::writeHead(*this, record, kRecordSize, strings);
}

bool AChangeObject::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kRecordSize, strings))
        return false;
    loadGraphics();
    return true;
}
