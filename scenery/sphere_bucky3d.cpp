// ASphereBucky3d (see sphere_bucky3d.h).
#include "scenery/sphere_bucky3d.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "objects/avatar.h"
#include "render/image_animation.h"
#include "render/mesh_animation.h"
#include "render/mesh_renderer.h"
#include "render/resource_mgr.h"
#include "scenery/scene_effects.h"
#include "scenery/scenery_record.h"
#include "scenery/portal_meshes.h"
#include "scenery/sphere3d.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <algorithm>
#include <cmath>

namespace {

using SpecialObject::kPi;
using SpecialObject::kTwoPi;

constexpr const char* kFlashAnimation = "data/particles/circular/03";
// Drop animations are looked up as this prefix plus 1 through 8.
constexpr const char* kDropAnimationPrefix = "data/particles/pyramid/drop/0";
// This hue is blended into the picture as the avatar nears; kTintCap (0.8) caps the blend while
// waiting.
const Color kTint(255, 110, 200, 255);
constexpr float kTintCap = 0.8f;
// The ball's colour; kShellColor is for the four dark shells drawn around it.
const Color kBallColor(255, 51, 121, 255);
const Color kShellColor(30, 30, 35, 255);

} // namespace

ASphereBucky3d::ASphereBucky3d()
{
    m_aabbRadius = 1.0f;
}

ASphereBucky3d::~ASphereBucky3d()
{
    releaseAnimations();
}

void ASphereBucky3d::releaseAnimations()
{
    if (m_flashAnimation != nullptr)
        m_flashAnimation->release();
    m_flashAnimation = nullptr;
    for (XKImageAnimation*& animation : m_dropAnimations) {
        if (animation != nullptr)
            animation->release();
        animation = nullptr;
    }
}

void ASphereBucky3d::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_state = kStateWaiting;
    m_typeId = kTypeId;
    getName();
    buildGraphics();
}

void ASphereBucky3d::parseExtraArg(const XKKeyValueMap& args)
{
    // Only hidden is read; the key must be present and equal 1.
    m_hidden = args.entries().count("cv_hidden") != 0 && args.getInt("cv_hidden") == 1;
}

void ASphereBucky3d::buildGraphics()
{
    // Only the no-fade flag is set, where ASphere3d also sets keep-when-faded.
    m_flags |= kObjectFlagNoFade;
    m_phase = m_dropTimer = 0.0f;
    // Two meshes, hexagons and pentagons, drawn with the same matrix form the ball.
    m_hexMesh = SpecialMesh::makeGeometry(SpecialMesh::buckyHexagons());
    m_pentMesh = SpecialMesh::makeGeometry(SpecialMesh::buckyPentagons());
    // Earlier references are released before the lookups replace them; without a resource manager
    // the slots stay null and no drops spawn.
    releaseAnimations();
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        m_flashAnimation = resources->getImageAnimation(kFlashAnimation);
        for (size_t i = 0; i < m_dropAnimations.size(); ++i)
            m_dropAnimations[i] = resources->getImageAnimation(kDropAnimationPrefix + std::to_string(i + 1));
    }
    m_particles.reset(kParticleCount);
}

float ASphereBucky3d::ease(float e)
{
    if (e < 0.5f)
        return 4.0f * e * e * e;
    const float f = 2.0f * e - 2.0f;
    return (f * f * f + 2.0f) / 2.0f;
}

// [SECTION] Per frame

void ASphereBucky3d::emitDrops()
{
    // This is the same burst as in ASphere3d: 1 to 20 drops on the equator, 20 units inside the
    // scaled radius, moving outward.
    const uint32_t n = 1u + randomUInt32() % 20u;
    for (uint32_t i = 0; i < n; ++i) {
        const XKImageAnimation* animation = m_dropAnimations[randomUInt32() % 8u];
        const float r = m_scale * kSize - 20.0f;
        const float a = kTwoPi * randomFloat01();
        const float scale = 0.3f + 0.75f * randomFloat01();
        const float speed = 1.0f + 0.25f * randomFloat01();
        if (animation != nullptr) {
            m_particles.spawnWithVelocity(kParticleAnimLifetime, r * glm::vec2(std::cos(a), std::sin(a)), 0.0f,
                a + kPi / 2.0f, scale, {std::cos(a), std::sin(a)}, 0.0f, 1.0f, speed, kColorWhite.packed(), animation);
        }
    }
}

// The three angles turn at independent rates of 1/6, 7/30 and 5/12 rad/s, each wrapped with
// wrapPositive.
void ASphereBucky3d::spin(float dt)
{
    m_spinX = SpecialObject::wrapPositive(m_spinX + dt / 6.0f);
    m_spinY = SpecialObject::wrapPositive(m_spinY + 7.0f * dt / 30.0f);
    m_spinZ = SpecialObject::wrapPositive(m_spinZ + 5.0f * dt / 12.0f);
}

void ASphereBucky3d::waiting(float dt)
{
    // A hidden ball neither turns nor drops, but it still tints the picture; it never wakes.
    if (!m_hidden) {
        spin(dt);
        m_dropTimer -= dt;
        if (m_dropTimer <= 0.0f) {
            // This is twice the ASphere3d idle range: 0.04 to 0.7 s between bursts.
            m_dropTimer = 2.0f * randomFloatRange(0.02f, 0.35f);
            emitDrops();
        }
    }
    m_scale = kWaitingScale;
    AAvatar* avatar = SpecialObject::avatarOf(m_segment);
    if (avatar == nullptr)
        return;
    // The distance is measured in the ground plane only; height is ignored.
    const glm::vec2 offset = glm::vec2(avatar->m_position) - glm::vec2(m_position);
    const float d = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    // The blend rises linearly as the avatar nears: at half kTintRadius it is 0.5, and it is
    // capped at 0.8.
    if (d < kTintRadius)
        SceneEffects::setHueBlend(kTint, std::clamp(1.0f - d / kTintRadius, 0.0f, kTintCap), 1.0f, 1.0f);
    // Waking makes the ball the message sender for 8.0 and messages the avatar, as an ASphere3d
    // activation does.
    if (!m_hidden && d < kWakeRadius) {
        m_phase = 0.0f;
        m_state = kStateWaking;
        SpecialObject::playSound2D("portal", 0.5f);
        SpecialObject::rumble(SpecialObject::kRumbleStrong, SpecialObject::kRumbleWeak);
        SpecialObject::becomeSender(m_segment, this, 8.0f);
        avatar->onMessage(200);
    }
}

void ASphereBucky3d::waking(float dt)
{
    spin(dt);
    m_dropTimer -= dt;
    if (m_dropTimer <= 0.0f) {
        // Bursts come four times as often as while waiting: 0.01 to 0.175 s apart.
        m_dropTimer = 0.5f * randomFloatRange(0.02f, 0.35f);
        emitDrops();
    }
    m_phase += dt;
    // The scale grows by 2 along the ease over kSwellTime, ending at kWaitingScale + 2.
    m_scale = kWaitingScale + 2.0f * ease(std::clamp(m_phase / kSwellTime, 0.0f, 1.0f));
    // The tint starts at 0.8, where waiting's cap left it, and reaches full at about 0.67 s.
    SceneEffects::setHueBlend(kTint, std::clamp(0.8f + 0.3f * m_phase, 0.0f, 1.0f), 1.0f, 1.0f);
    // After the swell the ball touches the segment's first ASphere3d with itself as sender.
    // m_state is not changed here, so the touch is sent on every later frame; the sphere ignores
    // it once activating, and its height check compares against this ball.
    if (m_phase > kSwellTime && m_segment != nullptr && !m_segment->m_spheres.empty()) {
        ASphere3d* sphere = m_segment->m_spheres.front();
        m_segment->setMessageSender(this);
        sphere->onMessage(ASphere3d::kMessageTouch);
    }
}

void ASphereBucky3d::update(float dt)
{
    if (m_state == kStateWaiting) {
        // While waiting, the sun points from the ball to the avatar in the ground plane; an avatar
        // straight along +y gives π/2.
        if (AAvatar* avatar = SpecialObject::avatarOf(m_segment))
            SceneEffects::setSunAngle(std::atan2(avatar->m_position.y - m_position.y, avatar->m_position.x - m_position.x));
        waiting(dt);
    } else if (m_state == kStateWaking) {
        waking(dt);
    }
    // Particles update in every state, resting included.
    m_particles.update(dt);
}

void ASphereBucky3d::draw()
{
    if (m_hidden)
        return;
    const glm::vec3 centre(m_position.x, m_position.y, m_position.z + kLift);
    // The ball is drawn untilted, then its drops, then four dark shells, each tilted further by i
    // × π/8 and i × 3π/20.
    const glm::mat4 model = buildModelMatrix(centre, m_spinX, m_spinY, m_spinZ, m_scale);
    SpecialMesh::draw(m_hexMesh.get(), model, kBallColor.packed());
    SpecialMesh::draw(m_pentMesh.get(), model, kBallColor.packed());
    m_particles.drawRotated(glm::vec2(m_position), m_position.z + kLift, m_spinZ);
    for (int32_t i = 1; i <= 4; ++i) {
        const float f = static_cast<float>(i);
        const glm::mat4 shell = buildModelMatrix(centre, m_spinX + f * kPi / 8.0f, m_spinY + f * 3.0f * kPi / 20.0f,
            m_spinZ, m_scale);
        SpecialMesh::draw(m_hexMesh.get(), shell, kShellColor.packed());
        SpecialMesh::draw(m_pentMesh.get(), shell, kShellColor.packed());
    }
}

void ASphereBucky3d::drawShadow()
{
    if (m_hidden)
        return;
    const glm::vec3 centre(m_position.x, m_position.y, m_position.z + kLift);
    // Shadows cover the ball (i = 0) and the four shells, five in all.
    for (int32_t i = 0; i <= 4; ++i) {
        const float f = static_cast<float>(i);
        const glm::mat4 model = buildModelMatrix(centre, m_spinX + f * kPi / 8.0f, m_spinY + f * 3.0f * kPi / 20.0f,
            m_spinZ, m_scale);
        SpecialMesh::drawShadow(m_hexMesh.get(), model);
        SpecialMesh::drawShadow(m_pentMesh.get(), model);
    }
    m_particles.drawShadowsRotated(glm::vec2(m_position), m_position.z + kLift, m_spinZ);
}

// [SECTION] Record

bool ASphereBucky3d::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!SceneryRecord::writeHead(*this, record, kRecordSize, strings))
        return false;
    // The offsets match ASphere3d's layout: names at 52 + 4 × i, spin about z at 64, state at 72.
    // The other bytes stay zero from writeHead.
    for (size_t i = 0; i < m_names.size(); ++i)
        SceneryRecord::store<uint32_t>(record, 52 + 4 * i, strings.getIndex(m_names[i]));
    SceneryRecord::store<float>(record, 64, m_spinZ);
    SceneryRecord::store<uint8_t>(record, 72, static_cast<uint8_t>(m_state));
    return true;
}

bool ASphereBucky3d::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kRecordSize, strings))
        return false;
    // A bad name index stops the read with the earlier names already assigned.
    for (size_t i = 0; i < m_names.size(); ++i) {
        const std::string* name = SceneryRecord::nameAt(strings, SceneryRecord::load<uint32_t>(record, 52 + 4 * i), false);
        if (name == nullptr)
            return false;
        m_names[i] = *name;
    }
    const float spinZ = SceneryRecord::load<float>(record, 64);
    if (!std::isfinite(spinZ))
        return false;
    m_spinZ = spinZ;
    m_state = SceneryRecord::load<uint8_t>(record, 72);
    // Graphics are rebuilt before the state fold; buildGraphics clears the phase and the drop
    // timer.
    buildGraphics();
    // Any state past waiting reads back as resting at kRestingScale, with the body radius set by
    // the same 0.95 factor ASphere3d uses. Update has no branch for resting, so only the particles
    // move.
    if (m_state > kStateWaiting) {
        m_state = kStateResting;
        m_phase = 0.0f;
        m_scale = kRestingScale;
        m_body.radius = kSize * kRestingScale * 0.95f;
    }
    return true;
}
