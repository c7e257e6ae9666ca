// AWaterLilyFlower (see water_lily_flower.h).
#include "scenery/water_lily_flower.h"

#include "core/color.h"
#include "core/log.h"
#include "core/random.h"
#include "objects/game_object_desc.h"
#include "render/color_table.h"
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

constexpr const char* kFlowerGroup = "data/static/waterlilies/flower/01";
constexpr const char* kLitFlowerColors = "data/colors/waterlily_flower.clr";
constexpr const char* kDarkFlowerColors = "data/colors/waterlily_flower2.clr";
constexpr const char* kGlowAnimation = "data/particles/vaporize/01";
constexpr float kSpring = 20.0f;       // per second, toward home
constexpr float kTouchLight = 2.1f;    // seconds of light from a touch
constexpr float kRingLight = 1.0f;     // seconds of light from a ring
constexpr float kRingBonus = 0.14f;    // seconds added per ring hit while lit
constexpr float kRingPause = 2.0f;     // seconds without ring checks after the light went out

} // namespace

AWaterLilyFlower::~AWaterLilyFlower()
{
    releaseFlower();
}

// Resources are given back only while the manager exists, but every pointer is cleared. This
// includes both palettes, which point into the tables.
void AWaterLilyFlower::releaseFlower()
{
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        resources->releaseStaticGroup(m_flowerGroup);
        for (XKColorTable*& table : m_flowerTables) {
            if (table != nullptr)
                resources->releaseColorTable(table);
        }
    }
    m_flowerGroup = nullptr;
    m_flowerTables = {};
    m_litFlowerPalette = m_darkFlowerPalette = nullptr;
    if (m_glowAnimation != nullptr)
        m_glowAnimation->release();
    m_glowAnimation = nullptr;
}

void AWaterLilyFlower::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_flags |= kObjectFlagFirstPass;
    m_typeId = kTypeId;
    // The spawn position becomes home, the point the drift spring pulls back toward.
    m_home = position;
    if (segment != nullptr) {
        setZ(segment->getSurfaceHeight(position));
        m_angle = segment->m_random.floatRange(0.0f, kTwoPi);
        // The flower is drawn at 1.2 to 1.4, and the leaf under it at a further 1.4 times that.
        m_scale = segment->m_random.floatRange(1.2f, 1.4f);
    }
    updateBounds();
    loadStaticGroup(desc);
    pickPaletteRow(desc);
    setupFlower();
}

void AWaterLilyFlower::setupFlower()
{
    // Releasing first means a second call, from deserialize, holds no extra references. If the
    // manager is gone it returns with everything cleared.
    releaseFlower();
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr)
        return;
    m_flowerGroup = resources->getStaticGroup(kFlowerGroup);
    m_flowerTables[0] = resources->getColorTable(kLitFlowerColors);
    m_flowerTables[1] = resources->getColorTable(kDarkFlowerColors);
    if (m_flowerTables[0] != nullptr && m_segment != nullptr)
        m_flowerRow = m_segment->m_random.nextUInt32() % static_cast<uint32_t>(std::max(m_flowerTables[0]->getH(), 1));
    if (m_flowerTables[0] != nullptr)
        m_litFlowerPalette = findPaletteRow(*m_flowerTables[0], m_flowerRow, m_segment);
    // The dark row is used only where the dark table has that many rows; otherwise dark colours
    // fall back to white.
    if (m_flowerTables[1] != nullptr && static_cast<int32_t>(m_flowerRow) < m_flowerTables[1]->getH())
        m_darkFlowerPalette = findPaletteRow(*m_flowerTables[1], m_flowerRow, m_segment);
    const size_t layers = m_flowerGroup != nullptr ? m_flowerGroup->getEntries().size() : 0;
    m_flowerColors.assign(layers, kColorWhite.packed());
    m_glow = 0.0f;
    // With glow 0 this gives the dark colours.
    blendColors();
    m_glowAnimation = resources->getImageAnimation(kGlowAnimation);
}

void AWaterLilyFlower::blendColors()
{
    // Dark falls back to white and lit falls back to dark, so a layer with no lit entry stays
    // unchanged as it glows.
    const int32_t litWidth = m_flowerTables[0] != nullptr ? m_flowerTables[0]->getW() : 0;
    const int32_t darkWidth = m_flowerTables[1] != nullptr ? m_flowerTables[1]->getW() : 0;
    for (size_t i = 0; i < m_flowerColors.size(); ++i) {
        const int32_t k = static_cast<int32_t>(i);
        const Color dark = m_darkFlowerPalette != nullptr && k < darkWidth ? Color::fromPacked(m_darkFlowerPalette[i])
                                                                            : kColorWhite;
        const Color lit = m_litFlowerPalette != nullptr && k < litWidth ? Color::fromPacked(m_litFlowerPalette[i]) : dark;
        m_flowerColors[i] = blendColorYiq(dark, lit, m_glow).packed();
    }
}

// E.g. a touch gives 2.1 s of light, so 0.7, and a ring gives 1 s, about 0.33. A done flower
// always gives 1.
float AWaterLilyFlower::lightValue() const
{
    if (!m_lit)
        return 0.0f;
    if (m_done)
        return 1.0f;
    return std::clamp(m_litTime / 3.0f, 0.0f, 1.0f);
}

// [SECTION] Light and pushes

void AWaterLilyFlower::spawnParticles()
{
    if (m_segment == nullptr || m_glowAnimation == nullptr)
        return;
    const uint32_t color = m_flowerColors.empty() ? kColorWhite.packed() : m_flowerColors[0];
    // Two particles at the flower centre, at angles 0 and pi/2 and at the flower's scale, 50 depth
    // units above it, in the first flower colour.
    for (int32_t i = 0; i < 2; ++i) {
        const uint32_t flags = kParticleAnimLifetime | (randomBool() ? kParticleMirror : 0u);
        const float depth = m_position.z + 50.0f + randomFloatRange(-1.0f, 1.0f);
        const float speed = 0.8f + randomFloatRange(0.0f, 0.2f);
        m_segment->m_particles.spawnWithVelocity(flags, glm::vec2(m_position), depth,
            static_cast<float>(i) * kPi / 2.0f, m_scale, {0.0f, 0.0f}, 0.0f, 1.0f, speed, color, m_glowAnimation);
    }
}

void AWaterLilyFlower::sendRipple(AWaterArea& area)
{
    // Each ripple carries kind 666 and the current light value.
    area.m_ripples.spawnRipple(glm::vec2(m_position), area.m_waterLevel - kRippleDepth, kFlowerRipple, lightValue());
    spawnParticles();
}

void AWaterLilyFlower::applyImpulse(float strength, glm::vec2 direction)
{
    const float mass = m_body.mass > 0.0f ? m_body.mass : 1.0f;
    // A third of the lily's factor with a wider random range: strength 230000 on mass 500 gives
    // 4.6 times 0.8 to 1.2.
    const float k = strength / mass * 0.01f * randomFloatRange(0.8f, 1.2f);
    m_drift.velocity += k * direction;
    m_drift.turnRate += k * 0.01f * randomSign();
    m_drift.drifting = true;
}

void AWaterLilyFlower::onMessage(int32_t code)
{
    if (m_segment == nullptr)
        return;
    // Fetched for every code, since the report message uses it too.
    AGameObject* sender = m_segment->getMessageSender();
    if (code == 1 || code == 2 || code == 4) {
        if (sender == nullptr)
            return;
        const glm::vec2 d = glm::vec2(m_position) - glm::vec2(sender->m_position);
        const float r = std::sqrt(d.x * d.x + d.y * d.y);
        // A touch lights only an unlit flower that is in a water area. It does not light one in
        // the first second of the 2 s pause after its light went out, while m_ringTimer is above
        // 1.
        if (r < 120.0f && !m_lit && m_ringTimer <= 1.0f) {
            if (AWaterArea* area = WaterLilyShared::waterAreaAt(*this)) {
                m_lit = true;
                m_litTime = kTouchLight;
                m_rippleTimer = 1.0f;
                m_litFor = 0.0f;
                sendRipple(*area);
            }
        }
        // Unlike the lily, the light reach (120) is wider than the push reach (100). Strength is
        // capped at r of 30; e.g. a touch at 100 units gives 230000.
        if (r > 0.0f && r < 100.0f)
            applyImpulse(23000000.0f / std::max(r, 30.0f) * (code == 1 ? 0.85f : 1.0f), d / r);
    } else if (code == kMessageReport) {
        // The puzzle registers by sending 171. The flower stores it and answers by calling the
        // puzzle's request with itself and the same code.
        m_puzzle = sender;
        if (m_puzzle != nullptr)
            m_puzzle->request(this, kMessageReport);
    } else if (code == kMessageSolved) {
        m_done = true;
    } else {
        AStaticObject::onMessage(code);
    }
}

// [SECTION] Per frame

void AWaterLilyFlower::driftStep(float dt)
{
    const float damping = randomFloatRange(0.9702f, 0.9900f);
    // The spring of 20 pulls a pushed flower back home; e.g. 5 units off with dt 0.05 adds 5 units
    // per second homeward.
    WaterLilyShared::driftStep(*this, m_drift, m_angle, dt, damping, &m_home, kSpring);
}

void AWaterLilyFlower::update(float dt)
{
    if (m_segment == nullptr)
        return;
    if (m_drift.drifting)
        driftStep(dt);
    // A done flower is held at full light every frame, so it never goes out.
    if (m_done) {
        m_lit = true;
        m_litTime = kMaxLight;
        m_litFor = 8.0f;
    }
    m_ringTimer -= dt;
    if (m_ringTimer <= 0.0f) {
        // Ring checks run every 0.05 to 0.06 s, far more often than on a lily.
        m_ringTimer = randomFloatRange(0.05f, 0.06f);
        AWaterArea* area = WaterLilyShared::waterAreaAt(*this);
        if (area != nullptr && area->m_ripples.isOnRing(glm::vec2(m_position))) {
            // Each hit while lit adds 0.14 s, up to 4 s. About 18 checks a second on a ring add
            // roughly 2.5 s per second, more than the 1 s per second drain, so a flower kept on
            // rings stays lit.
            if (m_lit) {
                m_litTime = std::min(m_litTime + kRingBonus, kMaxLight);
            } else {
                sendRipple(*area);
                m_lit = true;
                m_litTime = kRingLight;
                m_rippleTimer = 1.0f;
                m_litFor = 0.0f;
            }
        }
    }
    if (m_lit) {
        m_litFor += dt;
        if (!m_done) {
            m_reportTimer -= dt;
            // Reports once: when lit for over 5 s with over 3 s left and a puzzle registered, it
            // names itself sender, sends 171 and is marked done.
            if (m_reportTimer < 0.0f && isReady() && m_puzzle != nullptr) {
                m_reportTimer = randomFloatRange(0.1f, 0.2f);
                m_segment->setMessageSender(this);
                m_puzzle->onMessage(kMessageReport);
                m_done = true;
            }
        }
        // The glow changes at 1 per second, a full fade in one second.
        m_glow = std::min(m_glow + dt, 1.0f);
        m_litTime -= dt;
        // When the light runs out, ring checks pause for 2 s, and the lit time restarts from 0 so
        // the ready count starts over.
        if (m_litTime < 0.0f) {
            m_ringTimer = kRingPause;
            m_litTime = 0.0f;
            m_lit = false;
            m_litFor = 0.0f;
        } else {
            // While lit, a fresh ripple goes out each second.
            m_rippleTimer -= dt;
            if (m_rippleTimer < 0.0f) {
                m_rippleTimer = 1.0f;
                if (AWaterArea* area = WaterLilyShared::waterAreaAt(*this))
                    sendRipple(*area);
            }
        }
    } else {
        m_glow = std::max(m_glow - dt, 0.0f);
    }
    m_segment->setMessageSender(this);
    // The query box is the square around the body circle.
    const ABox rect{m_body.x - m_body.radius, m_body.y - m_body.radius, m_body.x + m_body.radius,
        m_body.y + m_body.radius};
    // The member vector is reused each frame to keep its allocation.
    std::vector<AGameObject*>& touching = m_touching;
    touching.clear();
    m_segment->getCollidingObjectsInRect(rect, m_body, touching);
    for (AGameObject* other : touching) {
        // Only water lilies are pushed, each with strength 1000 directly away from the flower.
        if (other == this || other->m_typeId != AWaterLily::kTypeId)
            continue;
        glm::vec2 d = glm::vec2(other->m_position) - glm::vec2(m_position);
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        // When the centres coincide the direction stays zero, so that lily gets no push.
        if (length > 1e-8f)
            d /= length;
        other->applyImpulse(1000.0f, d);
    }
    // The colours follow the glow changed above.
    blendColors();
}

void AWaterLilyFlower::draw()
{
    const glm::vec2 here(m_position);
    if (m_staticGroup != nullptr) {
        // The leaf is drawn in the object's own palette at 1.4 times the flower's scale. The
        // flower uses the blended colours, with depth offsets scaled by its scale.
        WaterLilyShared::drawLayers(*m_staticGroup, here, m_angle, m_scale * kLeafScale, m_position.z, m_palette,
            static_cast<size_t>(std::max(paletteWidth(), 0)), false);
    }
    if (m_flowerGroup != nullptr) {
        WaterLilyShared::drawLayers(*m_flowerGroup, here, m_angle, m_scale, m_position.z, m_flowerColors.data(),
            m_flowerColors.size(), true);
    }
}

// [SECTION] Record

bool AWaterLilyFlower::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // Home, scale and angle take bytes 60 to 75; byte 76 of the 80 holds the done flag.
    if (!SceneryRecord::writeHead(*this, record, kRecordSize, strings) || !serializeLook(record, strings))
        return false;
    SceneryRecord::store<float>(record, 60, m_home.x);
    SceneryRecord::store<float>(record, 64, m_home.y);
    SceneryRecord::store<float>(record, 68, m_scale);
    SceneryRecord::store<float>(record, 72, m_angle);
    SceneryRecord::store<uint8_t>(record, 76, m_done ? 1 : 0);
    return true;
}

bool AWaterLilyFlower::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kRecordSize, strings) || !deserializeLook(record, strings))
        return false;
    const float values[4] = {SceneryRecord::load<float>(record, 60), SceneryRecord::load<float>(record, 64),
        SceneryRecord::load<float>(record, 68), SceneryRecord::load<float>(record, 72)};
    for (float v : values) {
        // Any non-finite value rejects the record before home, scale or angle is changed.
        if (!std::isfinite(v)) {
            logError("Water lily flower record holds a value that is not a number; not read.\n");
            return false;
        }
    }
    m_home = {values[0], values[1]};
    m_scale = values[2];
    m_angle = values[3];
    m_done = SceneryRecord::load<uint8_t>(record, 76) != 0;
    // The flower row is not in the record, so it is drawn afresh from the segment's generator.
    setupFlower();
    // A done flower comes back already fully lit, with no fade in.
    if (m_done) {
        m_lit = true;
        m_rippleTimer = 1.0f;
        m_glow = 1.0f;
        blendColors();
    }
    return true;
}
