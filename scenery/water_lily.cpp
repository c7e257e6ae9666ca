// AWaterLily and the shared drift (see water_lily.h).
#include "scenery/water_lily.h"

#include "core/color.h"
#include "core/log.h"
#include "core/random.h"
#include "objects/game_object_desc.h"
#include "render/color_table.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "render/static_group.h"
#include "scenery/scene_effects.h"
#include "scenery/scenery_record.h"
#include "segment/water_area.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>

namespace {

using SpecialObject::kPi;
using SpecialObject::kTwoPi;

constexpr const char* kGlowAnimation = "data/particles/vaporize/03";
constexpr const char* kLitColors = "data/colors/waterlily_activated.clr";
constexpr uint8_t kFirstWaterKind = 19;
constexpr float kShallowLift = 35.0f; // above the sample on kind 19
constexpr float kDeepLift = 125.0f;   // on kind 20
constexpr float kSpeedCap = 400.0f;   // units per second
constexpr float kGlowRate = 3.0f;     // per second

// Rotates v counterclockwise by a radians. It is used both to swing a velocity's heading and to
// bounce it off the shore.
glm::vec2 turned(glm::vec2 v, float a)
{
    const float c = std::cos(a);
    const float s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

} // namespace

namespace WaterLilyShared {

// Looks up the water area in the object's segment at its x, y. With no segment there is nothing to
// search, so the result is null.
AWaterArea* waterAreaAt(const AGameObject& object)
{
    if (object.m_segment == nullptr)
        return nullptr;
    return findWaterArea(object.m_segment->m_waterAreas, glm::vec2(object.m_position));
}

// The caller picks the damping and calls this once per frame while drifting, so damping is applied
// once per call and is not scaled by dt.
void driftStep(AGameObject& object, AWaterDrift& drift, float& angle, float dt, float damping, const glm::vec2* home,
    float spring)
{
    const glm::vec2 before(object.m_position);
    glm::vec2 p = before + drift.velocity * dt;
    // The angle is wrapped back into [-pi, pi] after each turn.
    angle = SpecialObject::wrapOnce(angle + drift.turnRate * dt);
    // The heading wanders by up to dt radians either way each step, so a pushed leaf curves
    // instead of sliding straight.
    drift.velocity = turned(drift.velocity, dt * randomFloatRange(-1.0f, 1.0f));
    drift.velocity *= damping;
    drift.turnRate *= damping;
    // The spring pull is added after damping, so it is not reduced in the same step; e.g. 10 units
    // from home with spring 20 and dt 0.02 adds 4 units per second toward home.
    if (home != nullptr)
        drift.velocity += (*home - p) * spring * dt;
    float z = object.m_position.z;
    if (object.m_segment != nullptr) {
        if (const AGroundPoint* sample = object.m_segment->getGroundPoint(p.x, p.y)) {
            // Ground kinds below 19 are not water, so the move is cancelled. The velocity is
            // reversed, turned by up to 0.8 rad and halved, so a leaf hitting the shore at 50
            // units per second leaves at 25.
            if (sample->kind < kFirstWaterKind) {
                drift.velocity = -turned(drift.velocity, randomFloatRange(-0.8f, 0.8f)) * 0.5f;
                p = before;
            } else if (sample->kind == kFirstWaterKind) {
                z = static_cast<float>(sample->height) + kShallowLift;
            } else if (sample->kind == kFirstWaterKind + 1) {
                z = static_cast<float>(sample->height) + kDeepLift;
            }
        }
    }
    object.setPosition(glm::vec3(p, z));
    // Re-filed after every move so the segment's lookups find the object at its new place.
    object.refile();
    const float speed = std::sqrt(drift.velocity.x * drift.velocity.x + drift.velocity.y * drift.velocity.y);
    // Once below 1 unit per second the drift ends and drifting is cleared, so callers stop calling
    // this until the next push.
    if (speed < 1.0f) {
        drift.velocity = glm::vec2(0.0f);
        drift.turnRate = 0.0f;
        drift.drifting = false;
    }
}

void drawLayers(const XKStaticGroup& group, glm::vec2 position, float angle, float scale, float depth,
    const uint32_t* colors, size_t colorCount, bool scaledDepth)
{
    const auto& entries = group.getEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const XKImage* image = entries[i].getImage();
        if (image == nullptr)
            continue;
        // With scaledDepth the layer's depth offset grows with the object's scale.
        const float offset = scaledDepth ? scale * entries[i].depthOffset : entries[i].depthOffset;
        // Layers past the end of the colour list, or all layers when the list is null, are drawn
        // white.
        const uint32_t color = colors != nullptr && i < colorCount ? colors[i] : kColorWhite.packed();
        image->draw(position, angle + entries[i].angle, scale * entries[i].scale, depth + offset, color);
    }
}

} // namespace WaterLilyShared

AWaterLily::~AWaterLily()
{
    releaseEffects();
}

// The colour table is given back only while the resource manager exists, but every pointer is
// cleared either way. The lit palette points into that table, so it is cleared with it.
void AWaterLily::releaseEffects()
{
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        if (m_litTable != nullptr)
            resources->releaseColorTable(m_litTable);
    }
    m_litTable = nullptr;
    m_litPalette = nullptr;
    if (m_glowAnimation != nullptr)
        m_glowAnimation->release();
    m_glowAnimation = nullptr;
}

// Random choices come from the segment's generator, so with no segment the lily keeps angle 0,
// scale 1 and its old height.
void AWaterLily::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_flags |= kObjectFlagFirstPass;
    m_typeId = kTypeId;
    if (XKStaticGroup* group = loadStaticGroup(desc); group != nullptr && segment != nullptr)
        group->randomizeOffsets(0.5f, segment->m_random);
    pickPaletteRow(desc);
    if (segment != nullptr) {
        setZ(segment->getSurfaceHeight(position));
        m_angle = segment->m_random.floatRange(0.0f, kTwoPi);
        const float u = segment->m_random.float01();
        // About 40% of lilies (u of 0.6 or more) get the small scale of 0.6 to 0.7; the rest get
        // 0.9 to 1.1.
        m_scale = u >= 0.6f ? segment->m_random.floatRange(0.6f, 0.7f) : segment->m_random.floatRange(0.9f, 1.1f);
    }
    updateBounds();
    // Radius and mass are scaled after updateBounds. A lily of scale 0.65 is lighter, so the same
    // impulse pushes it further.
    m_body.radius *= m_scale;
    m_body.mass *= m_scale;
    // This comes last because the lit row and the colour count need the palette row and static
    // group set above.
    loadEffects();
}

void AWaterLily::loadEffects()
{
    // Releasing first keeps setup followed by deserialize from holding two references to each
    // resource.
    releaseEffects();
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        m_glowAnimation = resources->getImageAnimation(kGlowAnimation);
        m_litTable = resources->getColorTable(kLitColors);
        if (m_litTable != nullptr)
            m_litPalette = findPaletteRow(*m_litTable, m_paletteRow, m_segment);
    }
    // Starts dark: glow 0 and every layer in its own palette colour.
    m_glow = 0.0f;
    const size_t layers = m_staticGroup != nullptr ? m_staticGroup->getEntries().size() : 0;
    m_colors.assign(layers, kColorWhite.packed());
    for (size_t i = 0; i < layers; ++i)
        m_colors[i] = paletteColor(i);
}

void AWaterLily::blendColors()
{
    const int32_t litWidth = m_litTable != nullptr ? m_litTable->getW() : 0;
    for (size_t i = 0; i < m_colors.size(); ++i) {
        const Color normal = Color::fromPacked(paletteColor(i));
        // Where a layer has no lit colour, lit falls back to normal, so that layer does not change
        // as it glows.
        const Color lit = m_litPalette != nullptr && static_cast<int32_t>(i) < litWidth
            ? Color::fromPacked(m_litPalette[i])
            : normal;
        // Mixed in YIQ by the glow: 0 gives the normal colour and 1 the lit one.
        m_colors[i] = blendColorYiq(normal, lit, m_glow).packed();
    }
}

// [SECTION] Light and pushes

void AWaterLily::spawnGlow()
{
    if (m_segment == nullptr || m_glowAnimation == nullptr)
        return;
    const XKColorGrid& water = m_segment->getColorView(kColorViewWater);
    // The particles take one of two colours from the first row of the segment's water colour view,
    // picked at random.
    const Color color = water.getColorAt(randomBool() ? 3 : 4, 0);
    // Five glow particles sit on a ring 15 to 20 units around the lily, 30 depth units above it,
    // each at 0.3 to 0.4 scale.
    for (int32_t i = 0; i < 5; ++i) {
        const uint32_t flags = kParticleAnimLifetime | (randomBool() ? kParticleMirror : 0u);
        const float around = randomAngle();
        const float distance = randomFloatRange(15.0f, 20.0f);
        const glm::vec2 at = glm::vec2(m_position) + distance * glm::vec2(std::cos(around), std::sin(around));
        const float angle = randomAngle();
        const float scale = 0.3f + randomFloatRange(0.0f, 0.1f);
        const float depth = m_position.z + 30.0f + randomFloatRange(-1.0f, 1.0f);
        const float speed = 0.8f + randomFloatRange(0.0f, 0.2f);
        m_segment->m_particles.spawnWithVelocity(flags, at, depth, angle, scale, {0.0f, 0.0f}, 0.0f, 1.0f, speed,
            color.packed(), m_glowAnimation);
    }
}

void AWaterLily::lightUp(AWaterArea& area)
{
    m_litTimer = kLitTime;
    // The ripple starts kRippleDepth below the water level. When its ring passes under another
    // lily, that lily's update lights it, so light runs from leaf to leaf.
    area.m_ripples.spawnSmallRipple(glm::vec2(m_position), area.m_waterLevel - kRippleDepth);
    spawnGlow();
}

void AWaterLily::applyImpulse(float strength, glm::vec2 direction)
{
    const float mass = m_body.mass > 0.0f ? m_body.mass : 1.0f;
    // Heavier lilies move less; e.g. strength 250000 on mass 500 gives 15 times 0.9 to 1.2, adding
    // 13.5 to 18 units per second along direction.
    const float k = strength / mass * 0.03f * randomFloatRange(0.9f, 1.2f);
    m_drift.velocity += k * direction;
    m_drift.turnRate += k * 0.01f * randomSign();
    m_drift.drifting = true;
}

void AWaterLily::onMessage(int32_t code)
{
    if (m_segment == nullptr)
        return;
    // Codes 1, 2 and 4 need a sender; without one, nothing happens.
    if (code == 1 || code == 2 || code == 4) {
        const AGameObject* sender = m_segment->getMessageSender();
        if (sender == nullptr)
            return;
        const glm::vec2 d = glm::vec2(m_position) - glm::vec2(sender->m_position);
        const float r = std::sqrt(d.x * d.x + d.y * d.y);
        if (r < kLightReach) {
            if (AWaterArea* area = WaterLilyShared::waterAreaAt(*this))
                lightUp(*area);
        }
        // At r of 0 there is no direction, so there is no push. Strength falls with distance but
        // is capped at r of 50: a touch at 100 units gives 250000, one at 20 units 500000, and
        // code 1 gives 85% of that.
        if (r > 0.0f && r < kPushReach)
            applyImpulse(25000000.0f / std::max(r, 50.0f) * (code == 1 ? 0.85f : 1.0f), d / r);
    } else if (code == 7) {
        // Lights only when at most 1 s of light is left, so a lit lily is not relit over and over.
        if (m_litTimer <= 1.0f) {
            if (AWaterArea* area = WaterLilyShared::waterAreaAt(*this))
                lightUp(*area);
        }
    } else {
        AStaticObject::onMessage(code);
    }
}

// [SECTION] Per frame

void AWaterLily::update(float dt)
{
    if (m_drift.drifting) {
        const float speed = std::sqrt(m_drift.velocity.x * m_drift.velocity.x + m_drift.velocity.y * m_drift.velocity.y);
        // Above 400 units per second the lily is braked hard; otherwise it slows by only 0.1% to
        // 2.1% a step.
        const float damping = speed > kSpeedCap ? 0.9f : randomFloatRange(0.97902f, 0.99900f);
        WaterLilyShared::driftStep(*this, m_drift, m_angle, dt, damping);
    }
    // The timer has two uses: the light left after lightUp and, when unlit, the gap between ring
    // checks.
    m_litTimer -= dt;
    if (m_litTimer <= 0.0f) {
        // When it runs out, the next check is 0.2 to 0.3 s away. A lit lily makes no ring checks
        // until its 4 s run out.
        m_litTimer = randomFloatRange(0.2f, 0.3f);
        if (AWaterArea* area = WaterLilyShared::waterAreaAt(*this)) {
            if (area->m_ripples.findRingAt(glm::vec2(m_position)) != nullptr)
                lightUp(*area);
        }
    }
    // The glow rises while more than 0.6 s of light is left and falls otherwise, at 3 per second,
    // so a full fade takes a third of a second. After lightUp it rises for 3.4 s.
    if (m_litTimer > kGlowFrom)
        m_glow = std::min(m_glow + kGlowRate * dt, 1.0f);
    else
        m_glow = std::max(m_glow - kGlowRate * dt, 0.0f);
    blendColors();
}

void AWaterLily::draw()
{
    if (m_staticGroup != nullptr) {
        WaterLilyShared::drawLayers(*m_staticGroup, glm::vec2(m_position), m_angle, m_scale, m_position.z,
            m_colors.data(), m_colors.size(), false);
    }
}

// [SECTION] Record

bool AWaterLily::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // After the shared head and look, scale and angle fill the last 8 of the 68 bytes.
    if (!SceneryRecord::writeHead(*this, record, kRecordSize, strings) || !serializeLook(record, strings))
        return false;
    SceneryRecord::store<float>(record, 60, m_scale);
    SceneryRecord::store<float>(record, 64, m_angle);
    return true;
}

bool AWaterLily::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kRecordSize, strings) || !deserializeLook(record, strings))
        return false;
    const float scale = SceneryRecord::load<float>(record, 60);
    const float angle = SceneryRecord::load<float>(record, 64);
    // Scale and angle are assigned only after both values pass the check.
    if (!std::isfinite(scale) || !std::isfinite(angle)) {
        logError("Water lily record holds a value that is not a number; not read.\n");
        return false;
    }
    m_scale = scale;
    m_angle = angle;
    // Rebuilds the effects and colours, since the look read above may have changed the palette
    // row.
    loadEffects();
    return true;
}
