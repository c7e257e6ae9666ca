// APyramid3d (see pyramid3d.h).
#include "scenery/pyramid3d.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "gameflow/game_flow.h"
#include "objects/game_object_desc.h"
#include "render/image_animation.h"
#include "render/mesh_animation.h"
#include "render/mesh_renderer.h"
#include "render/resource_mgr.h"
#include "scenery/scenery_record.h"
#include "scenery/portal_meshes.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

using SpecialObject::kPi;
using SpecialObject::kTwoPi;

// The order fixes the indices below: 0 is the flash, 1 the face line, 2 to 9 the eight drop
// variants and 10 the sparkle.
constexpr const char* kAnimationNames[APyramid3d::kAnimationCount] = {"data/particles/circular/03",
    "data/particles/pyramid/line/01", "data/particles/pyramid/drop/01", "data/particles/pyramid/drop/02",
    "data/particles/pyramid/drop/03", "data/particles/pyramid/drop/04", "data/particles/pyramid/drop/05",
    "data/particles/pyramid/drop/06", "data/particles/pyramid/drop/07", "data/particles/pyramid/drop/08",
    "data/particles/circular/05"};
constexpr int32_t kFlash = 0;
constexpr int32_t kLine = 1;
constexpr int32_t kFirstDrop = 2;
constexpr int32_t kSparkle = 10;

// At this rate a full turn takes 2π x 12 ≈ 75 s.
constexpr float kSpinRate = 1.0f / 12.0f;      // radians per second
constexpr float kLineDistance = 46.0f;          // 92 cos(pi / 3): the middle of a side face
constexpr float kDropCentre = 47.5f;
constexpr float kCapstoneScale = 0.25f;
// The distance from the centre at which the small pyramids and the flash of playSequence appear.
constexpr float kSpreadRadius = 100.0f;
constexpr uint32_t kLitFlags = kParticleAnimLifetime | kParticleCastsShadow;

} // namespace

APyramid3d::APyramid3d()
{
    m_aabbRadius = 1.0f;
}

APyramid3d::~APyramid3d()
{
    releaseAnimations();
}

// Each slot is set back to null after its release, so the call from buildGraphics and the later
// one from the destructor never release the same animation twice.
void APyramid3d::releaseAnimations()
{
    for (XKImageAnimation*& animation : m_animations) {
        if (animation != nullptr)
            animation->release();
        animation = nullptr;
    }
}

void APyramid3d::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_activated = false;
    m_typeId = kTypeId;
    m_angle = 0.0f;
    m_colors.load(desc.m_colors, segment, true, 0);
    buildGraphics();
}

void APyramid3d::buildGraphics()
{
    m_flags |= kObjectFlagNoFade;
    m_colorBlend = 0.0f;
    m_dropTimer = 0.0f;
    const XKMesh mesh = SpecialMesh::tetrahedron(kRadius);
    // Vertex 1 is a base corner, so this holds the base height: radius x
    // sin(kTetrahedronBaseAngle), about -kRadius/3.
    m_baseHeight = mesh.vertices[1].z;
    // Only the first three faces are the side faces through the apex. The fourth face is the base.
    // A degenerate normal is kept unnormalised so that it does not divide by zero.
    for (size_t i = 0; i < 3; ++i) {
        const glm::ivec3 f = mesh.triangles[i];
        const glm::vec3 a = mesh.vertices[static_cast<size_t>(f.x)];
        const glm::vec3 n = glm::cross(mesh.vertices[static_cast<size_t>(f.y)] - a, mesh.vertices[static_cast<size_t>(f.z)] - a);
        const float length = glm::length(n);
        m_faceNormals[i] = length > 1e-8f ? n / length : n;
    }
    m_mesh = SpecialMesh::makeGeometry(mesh);
    releaseAnimations();
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        for (int32_t i = 0; i < kAnimationCount; ++i)
            m_animations[static_cast<size_t>(i)] = resources->getImageAnimation(kAnimationNames[i]);
    }
    // Clears the pyramid's own particles before new ones are spawned, so rebuilding after
    // deserialize does not double them.
    m_particles.reset(kParticleCount);
    if (m_animations[kLine] == nullptr)
        return;
    // Face i spans base corners at i x 120° and (i + 1) x 120°, so its middle lies at (i + 0.5) x
    // 120°, which is 60°, 180° or 300°. One line is placed on each face, heights staggered by 0.2,
    // and turned by π/2 to run along the face.
    for (int32_t i = 0; i < 3; ++i) {
        const float a = (static_cast<float>(i) + 0.5f) * kTwoPi / 3.0f;
        const glm::vec3& n = m_faceNormals[static_cast<size_t>(i)];
        m_particles.spawnWithVelocity(kLitFlags, kLineDistance * glm::vec2(std::cos(a), std::sin(a)),
            static_cast<float>(i) * 0.2f + m_baseHeight - 1.0f, a + kPi / 2.0f, 1.28f, {n.x, n.y}, n.z, 1.0f, 1.0f,
            kColorWhite.packed(), m_animations[kLine]);
    }
}

void APyramid3d::parseExtraArg(const XKKeyValueMap& args)
{
    // The key is checked before getInt is called, so a missing "solv" entry counts as not solved.
    m_solved = args.entries().count("solv") != 0 && args.getInt("solv") == 1;
    if (m_segment != nullptr)
        SpecialObject::placeBlocker(*m_segment, glm::vec2(m_position), kBlockerRadius);
}

// [SECTION] Per frame

void APyramid3d::emitDrops()
{
    // Drops fall on one random side face, 2 to 6 of them at a time. f gives the whole batch a
    // shared shift of (2f - 1) x 60 along the face, and each drop adds ±10 to it. For example, f =
    // 0.75 shifts the batch 30 units along e, so the drops land between 20 and 40. The random
    // numbers are drawn even when the drop animation is missing.
    const uint32_t face = randomUInt32() % 3u;
    const float f = randomFloat01();
    const uint32_t n = 2u + randomUInt32() % 5u;
    const float a = (static_cast<float>(face) + 0.5f) * kTwoPi / 3.0f;
    const glm::vec2 c = kDropCentre * glm::vec2(std::cos(a), std::sin(a));
    const glm::vec2 e = glm::normalize(glm::vec2(-c.y, c.x));
    const glm::vec3& normal = m_faceNormals[face];
    for (uint32_t i = 0; i < n; ++i) {
        const XKImageAnimation* animation = m_animations[static_cast<size_t>(kFirstDrop) + (randomUInt32() & 7u)];
        const float s = 20.0f * randomFloat01() - 10.0f + (2.0f * f - 1.0f) * 60.0f;
        const float scale = 0.7f + 0.2f * randomFloat01();
        const float height = 4.0f * randomFloat01() - 2.0f + m_baseHeight - 1.0f;
        const float speed = 1.0f + 0.25f * randomFloat01();
        if (animation != nullptr) {
            m_particles.spawnWithVelocity(kLitFlags, c + s * e, height, a + kPi / 2.0f, scale, {normal.x, normal.y},
                normal.z, 1.0f, speed, kColorWhite.packed(), animation);
        }
    }
}

void APyramid3d::playSequence()
{
    if (m_segment == nullptr)
        return;
    // m_soundPlayed is set here, so update calls this only once per activation.
    SpecialObject::playSound2D("pyramid_activated", 1.0f);
    SpecialObject::rumble(155, 155);
    m_soundPlayed = true;
    if (m_solved)
        SpecialObject::markSceneSolved(m_segment);
    // The flash lands where small pyramid number k appears in draw, using the same angle b. That
    // is the small pyramid which becomes lit once litSmallPyramids adds one.
    const float k = static_cast<float>(SpecialObject::currentPyramidCount());
    const float b = k * kTwoPi / 3.0f + m_angle + kPi / 3.0f;
    const glm::vec2 at = glm::vec2(m_position) + kSpreadRadius * glm::vec2(std::cos(b), std::sin(b));
    // The flash is spawned into the segment's particles in world coordinates, not into the
    // pyramid's rotating set.
    if (m_animations[kFlash] != nullptr) {
        m_segment->m_particles.spawnWithVelocity(kLitFlags, at, m_position.z + m_heightOffset + kCapstoneLift,
            randomAngle(), 0.25f, {0.0f, 0.0f}, 0.0f, 0.3f, 1.0f, activeColor().packed(), m_animations[kFlash]);
    }
}

void APyramid3d::update(float dt)
{
    // Reset every frame, so draw and playSequence always use the hover height.
    m_heightOffset = kHover;
    // The pyramid spins one way while idle and the other way once activated, and the angle is
    // wrapped back into one turn.
    if (m_activated) {
        m_angle -= dt * kSpinRate;
        if (m_angle <= 0.0f)
            m_angle += kTwoPi;
    } else {
        m_angle += dt * kSpinRate;
        if (m_angle >= kTwoPi)
            m_angle -= kTwoPi;
    }
    m_dropTimer -= dt;
    if (m_dropTimer <= 0.0f) {
        // Drops come often while idle (every 0.02 to 0.35 s) and less often once activated (every
        // 0.3 to 0.5 s).
        m_dropTimer = m_activated ? randomFloatRange(0.3f, 0.5f) : randomFloatRange(0.02f, 0.35f);
        emitDrops();
    }
    // While the sequence runs, time advances at kSequenceRate and is clamped at kSequenceEnd.
    // After the sequence ends, the colour blends from idle to active over 1 s. Halfway through the
    // blend, the game flow and the map marker are told exactly once.
    if (m_activated && m_sequenceRunning) {
        m_activationTime += kSequenceRate * dt;
        if (m_activationTime > kSoundTime && !m_soundPlayed)
            playSequence();
        if (m_activationTime > kSequenceEnd) {
            m_activationTime = kSequenceEnd;
            m_sequenceRunning = false;
        }
    } else if (m_activated) {
        m_colorBlend = std::min(m_colorBlend + dt, 1.0f);
        if (m_colorBlend > 0.5f && !m_reported) {
            m_reported = true;
            if (AGameFlow* flow = AGameFlow::instance())
                flow->onPyramidActivated(this);
            SpecialObject::queueMapMarker(m_segment, this);
        }
    }
    m_particles.update(dt);
}

// [SECTION] Messages

void APyramid3d::onMessage(int32_t code)
{
    if (m_segment == nullptr)
        return;
    // Code 4 activates the pyramid on a touch. The touch is ignored when the pyramid is already
    // active, when there is no sender, or when the sender's height differs by more than
    // kTouchHeightBand.
    if (code == 4) {
        AGameObject* sender = m_segment->getMessageSender();
        if (m_activated || sender == nullptr)
            return;
        const float dz = m_position.z - sender->m_position.z;
        if (dz < -kTouchHeightBand || dz > kTouchHeightBand)
            return;
        m_activated = true;
        m_sequenceRunning = true;
        m_soundPlayed = false;
        m_reported = false;
        m_activationTime = 0.0f;
        // becomeSender is called before each of the two messages to the toucher. The toucher is
        // then put back as the segment's sender, so later handling sees the original sender.
        SpecialObject::becomeSender(m_segment, this, 1.5f);
        sender->onMessage(143);
        SpecialObject::becomeSender(m_segment, this, 1.5f);
        sender->onMessage(200);
        SpecialObject::rumble(55, 255);
        m_segment->setMessageSender(sender);
    } else if (code == 8) {
        // Code 8 spawns seven sparkles within 50 units of the centre and 130 to 165 units above
        // it, each in either the idle or the active colour. The random values are drawn even when
        // the sparkle animation is missing.
        const XKImageAnimation* sparkle = m_animations[kSparkle];
        for (int32_t i = 0; i < 7; ++i) {
            const uint32_t flags = kParticleAnimLifetime | (randomBool() ? kParticleMirror : 0u);
            const float speed = 0.7f + 0.2f * randomFloat01();
            const float direction = randomAngle();
            const float distance = 50.0f * randomFloat01();
            const glm::vec2 at = glm::vec2(m_position) + distance * glm::vec2(std::cos(direction), std::sin(direction));
            const float rotation = kTwoPi * randomFloat01();
            const float scale = 0.8f + 0.4f * randomFloat01();
            const float height = m_position.z + 130.0f + 35.0f * randomFloat01();
            const Color color = (randomUInt32() & 1u) != 0 ? activeColor() : idleColor();
            if (sparkle != nullptr) {
                m_segment->m_particles.spawnWithVelocity(flags, at, height, rotation, scale, {0.0f, 0.0f}, 0.0f, 1.0f,
                    speed, color.packed(), sparkle);
            }
        }
    }
}

// [SECTION] Drawing

Color APyramid3d::idleColor() const
{
    // Row 0 of the colour table is the idle colour and row 1 the active colour, with white when a
    // row is absent.
    return m_colors.color(0, kColorWhite);
}

Color APyramid3d::activeColor() const
{
    return m_colors.color(1, kColorWhite);
}

Color APyramid3d::currentColor() const
{
    if (!m_activated)
        return idleColor();
    if (m_colorBlend >= 1.0f)
        return activeColor();
    return blendColorYiq(idleColor(), activeColor(), m_colorBlend);
}

int32_t APyramid3d::litSmallPyramids() const
{
    // Counts this pyramid as lit once the sequence has passed kSoundTime.
    return SpecialObject::currentPyramidCount() + (m_activationTime > kSoundTime ? 1 : 0);
}

void APyramid3d::draw()
{
    const glm::vec3 centre(m_position.x, m_position.y, m_position.z + m_heightOffset);
    const uint32_t color = currentColor().packed();
    SpecialMesh::draw(m_mesh.get(), buildModelMatrixZ(centre, m_angle, 1.0f), color);
    m_particles.drawRotated(glm::vec2(m_position), m_position.z + m_heightOffset, m_angle);
    const glm::vec3 capstone = centre + glm::vec3(0.0f, 0.0f, kCapstoneLift);
    SpecialMesh::draw(m_mesh.get(), buildModelMatrixZ(capstone, m_angle, kCapstoneScale), activeColor().packed());
    if (!m_sequenceRunning)
        return;
    const int32_t lit = litSmallPyramids();
    // Spreads the small pyramids out and back in. Up to 0.5, u equals the time. Between 0.5 and
    // 0.7, u holds at 0.5, where r is the full 100. After that, u is the time minus 0.2. For
    // example, at time 0.9, u is 0.7 and r = 100 sin(0.7π) ≈ 81.
    float u = m_activationTime;
    if (u > 0.5f)
        u = u >= 0.7f ? u - 0.2f : 0.5f;
    const float r = kSpreadRadius * std::sin(u * kPi);
    for (int32_t i = 0; i < 3; ++i) {
        const float b = static_cast<float>(i) * kTwoPi / 3.0f + m_angle + kPi / 3.0f;
        const glm::vec3 at = capstone + glm::vec3(r * std::cos(b), r * std::sin(b), 0.0f);
        const Color small = i < lit ? activeColor() : idleColor();
        SpecialMesh::draw(m_mesh.get(), buildModelMatrixZ(at, m_angle, kCapstoneScale), small.packed());
    }
}

void APyramid3d::drawShadow()
{
    // Only the main mesh and the particles cast shadows. The capstone and the small pyramids do
    // not.
    const glm::vec3 centre(m_position.x, m_position.y, m_position.z + m_heightOffset);
    SpecialMesh::drawShadow(m_mesh.get(), buildModelMatrixZ(centre, m_angle, 1.0f));
    m_particles.drawShadowsRotated(glm::vec2(m_position), m_position.z + m_heightOffset, m_angle);
}

// [SECTION] Record

bool APyramid3d::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!SceneryRecord::writeHead(*this, record, kRecordSize, strings))
        return false;
    // The fields sit at fixed byte offsets after the head. The colour table is stored as an index
    // into the string table, followed by its row.
    SceneryRecord::store<float>(record, 52, m_angle);
    SceneryRecord::store<uint16_t>(record, 56, static_cast<uint16_t>(strings.getIndex(m_colors.tableName())));
    SceneryRecord::store<uint16_t>(record, 58, static_cast<uint16_t>(m_colors.row));
    SceneryRecord::store<uint8_t>(record, 60, m_activated ? 1 : 0);
    SceneryRecord::store<uint8_t>(record, 61, m_solved ? 1 : 0);
    return true;
}

bool APyramid3d::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kRecordSize, strings))
        return false;
    const float angle = SceneryRecord::load<float>(record, 52);
    const std::string* table = SceneryRecord::nameAt(strings, SceneryRecord::load<uint16_t>(record, 56), true);
    // The record is rejected on an unknown table name or a non-finite angle, before the angle and
    // colours are assigned.
    if (table == nullptr || !std::isfinite(angle))
        return false;
    m_angle = angle;
    m_colors.load(*table, m_segment, false, SceneryRecord::load<uint16_t>(record, 58));
    m_activated = SceneryRecord::load<uint8_t>(record, 60) != 0;
    m_solved = SceneryRecord::load<uint8_t>(record, 61) != 0;
    buildGraphics();
    // This must come after buildGraphics, which resets m_colorBlend. An activated pyramid comes
    // back at the end of its sequence, fully coloured, so it neither replays the sound nor reports
    // again.
    if (m_activated) {
        m_colorBlend = 1.0f;
        m_sequenceRunning = false;
        m_soundPlayed = true;
        m_reported = true;
        m_activationTime = kSequenceEnd;
    }
    // No blocker is placed again: the scene read back is already clear where the
    // pyramid's blocker cleared it, and a pyramid made at run time (a storyteller's
    // reward) never had one, so the scenery that stood by it must stay.
    return true;
}
