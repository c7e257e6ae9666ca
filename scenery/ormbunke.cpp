// AOrmbunke (see ormbunke.h).
#include "scenery/ormbunke.h"

#include "core/log.h"
#include "core/random.h"
#include "objects/game_object_desc.h"
#include "render/color_table.h"
#include "render/image.h"
#include "render/resource_mgr.h"
#include "render/static_group.h"
#include "scenery/scenery_record.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kFernScaleMin = 0.9f;
constexpr float kFernScaleMax = 1.1f;
constexpr float kClumpJitter = 0.1f;     // radians about each clump's direction
constexpr float kClumpStep = 2.0923f;    // radians between clumps: a little under a third of a turn
constexpr float kSpinPerStrength = 0.0005f;
constexpr float kBendShare = 1.0f / 60.0f;
constexpr float kTopFactorMin = 10.0f;
constexpr float kTopFactorMax = 100.0f;
constexpr float kSpinCoupling = 3.0f;
constexpr float kSpinSpring = 0.25f;
constexpr float kSpinDamping = 0.8f;
constexpr float kShadowScale = 0.75f;
constexpr float kShadowDrop = 6.0f;      // units below the fern's foot
constexpr size_t kShadowLayer = 1;

// Record layout: group names as three uint32 at 52, 56 and 60; rows as three bytes at 64 to 66;
// the table's name at 68; angles as three floats at 72, 76 and 80; and the scale at 84, ending at
// the 88-byte record size.
constexpr size_t kClumpNamesAt = 52;
constexpr size_t kClumpRowsAt = 64;
constexpr size_t kTableNameAt = 68;
constexpr size_t kClumpAnglesAt = 72;
constexpr size_t kScaleAt = 84;

XKResourceMgr* resources()
{
    return XKResourceMgr::instance();
}

} // namespace

AOrmbunke::~AOrmbunke()
{
    // Each clump was taken from the manager in setup or deserialize and is given back one by one.
    // m_staticGroup only aliases one of them, so it is cleared rather than released again.
    XKResourceMgr* manager = resources();
    for (XKStaticGroup*& clump : m_clumps) {
        if (manager != nullptr)
            manager->releaseStaticGroup(clump);
        clump = nullptr;
    }
    m_staticGroup = nullptr; // one of the clumps
}

bool AOrmbunke::hasAllClumps() const
{
    return std::all_of(std::begin(m_clumps), std::end(m_clumps), [](const XKStaticGroup* c) { return c != nullptr; });
}

void AOrmbunke::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    m_flags |= kObjectFlagFirstPass;
    if (segment == nullptr || resources() == nullptr)
        return;
    XKRandom& random = segment->m_random;
    // One scale in [0.9, 1.1) is shared by all three clumps, and the start angle can be anywhere
    // on the circle.
    const float scale = random.floatRange(kFernScaleMin, kFernScaleMax);
    float angle = random.floatRange(0.0f, kTwoPi);
    for (int32_t c = 0; c < kFernClumps; ++c) {
        const int32_t variant = randomVariant(random, desc.m_p1, desc.m_p2);
        const std::string groupName = desc.m_graphics + twoDigitString(variant);
        m_clumps[c] = resources()->getStaticGroup(groupName);
        // A missing variant stops the set-up with the later clumps null, so hasAllClumps fails and
        // the fern is neither drawn nor shadowed.
        if (m_clumps[c] == nullptr) {
            logMissingAssets("Couldn't load ormbunke assets. Aborting.", groupName);
            return;
        }
        // Example: a start of 1.0 puts the clumps near 1.0, 3.09 and 5.18 radians, each moved by
        // up to 0.1 either way.
        m_clumpAngles[c] = angle + random.floatRange(-kClumpJitter, kClumpJitter);
        m_clumps[c]->setAngleAndScale(m_clumpAngles[c], scale, scale);
        angle += kClumpStep;
    }
    // Clump 0 stands in as the plant's static group, so the bend arrays get one slot per layer of
    // that clump and serve all three clumps.
    m_staticGroup = m_clumps[0];
    allocateBendArrays();
    m_colorTable = resources()->getColorTable(desc.m_colors);
    if (m_colorTable == nullptr) {
        logMissingAssets("Couldn't load color assets. Aborting.", desc.m_colors);
        return;
    }
    XKColorGrid scheme;
    // Without the segment's scheme the rows stay 0 and the clump palettes stay null, so the fern
    // draws in white.
    if (!getSegmentColorScheme(segment, scheme))
        return;
    // A table of height 0 counts as one row so the modulo never divides by zero; with height 4,
    // each clump gets a row from 0 to 3.
    const uint32_t rows = static_cast<uint32_t>(std::max(m_colorTable->getH(), 1));
    for (int32_t c = 0; c < kFernClumps; ++c) {
        m_clumpRows[c] = static_cast<uint8_t>(random.nextUInt32() % rows);
        m_clumpPalettes[c] = findPaletteRow(*m_colorTable, m_clumpRows[c], segment);
    }
    m_paletteRow = m_clumpRows[0];
    m_palette = m_clumpPalettes[0];
}

void AOrmbunke::draw()
{
    if (!hasAllClumps() || (m_flags & kObjectFlagHidden) != 0)
        return;
    // Unlike the plain plant, the fade value counts only while fading; otherwise every clump is
    // drawn at full size.
    const float f = isFading() ? m_fade.value : 1.0f;
    const size_t layers = m_staticGroup->getEntries().size();
    const size_t colors = static_cast<size_t>(std::max(m_colorTable != nullptr ? m_colorTable->getW() : 0, 0));
    for (int32_t c = 0; c < kFernClumps; ++c) {
        // The spin is added to every layer's angle of that clump, while all clumps share the
        // plant's bend offsets, scaled by the fade.
        const float twist = isSwinging() ? m_spinAngles[c] : 0.0f;
        m_palette = m_clumpPalettes[c];
        const auto& entries = m_clumps[c]->getEntries();
        for (size_t i = 0; i < layers && i < entries.size(); ++i) {
            const XKImage* image = entries[i].getImage();
            if (image == nullptr)
                continue;
            glm::vec2 at(m_position);
            if (isSwinging())
                at += f * bendOffset(i);
            const uint32_t color = m_palette != nullptr && i < colors ? m_palette[i] : kColorWhite.packed();
            image->draw(at, twist + entries[i].angle, f * entries[i].scale,
                m_position.z + f * entries[i].depthOffset, color);
        }
    }
}

void AOrmbunke::drawShadow()
{
    if (!hasAllClumps() || (m_flags & kObjectFlagHidden) != 0)
        return;
    const float f = kShadowScale * (isFading() ? m_fade.value : 1.0f);
    for (XKStaticGroup* clump : m_clumps) {
        m_staticGroup = clump;
        const auto& entries = clump->getEntries();
        // Only the second layer casts a shadow, six units below the fern's foot, at three quarters
        // of the drawn size; a clump with fewer than two layers casts none.
        if (entries.size() <= kShadowLayer || entries[kShadowLayer].getImage() == nullptr)
            continue;
        const XKImageEntry& layer = entries[kShadowLayer];
        glm::vec2 at(m_position);
        if (isSwinging())
            at += f * bendOffset(kShadowLayer);
        layer.getImage()->drawWhite(at, layer.angle, f * layer.scale, m_position.z - kShadowDrop + layer.depthOffset);
    }
}

void AOrmbunke::applyImpulse(float strength, glm::vec2 direction)
{
    // A fresh push starts the spin from rest; during a swing it adds to the spin already going.
    if (!isSwinging()) {
        std::fill(std::begin(m_spinAngles), std::end(m_spinAngles), 0.0f);
        std::fill(std::begin(m_spinVelocities), std::end(m_spinVelocities), 0.0f);
    }
    const float perMass = kSpinPerStrength / bodyMass();
    for (int32_t c = 0; c < kFernClumps; ++c) {
        // This is the sideways part of the push relative to the clump's direction. For a clump at
        // angle 0 and a push along +y it is 1, so with mass 1 and strength 1000 that clump's spin
        // velocity drops by 0.5; a push along the clump gives 0.
        const float across = std::cos(m_clumpAngles[c]) * direction.y - std::sin(m_clumpAngles[c]) * direction.x;
        m_spinVelocities[c] += -across * perMass * strength;
    }
    APlant::applyImpulse(strength * kBendShare, direction);
}

void AOrmbunke::applyImpulseTop(float strength, glm::vec2 direction)
{
    if (isFading())
        return;
    // Called by qualified name, so a subclass's applyImpulse is skipped, and the strengthened bend
    // goes to the lower layers rather than to the top ones as in the plant.
    AOrmbunke::applyImpulse(strength * randomFloatRange(kTopFactorMin, kTopFactorMax), direction);
}

bool AOrmbunke::postLoadUpdate(float dt)
{
    // Angles first advance with the old velocities. Each clump's spring then pulls it toward rest
    // and toward the clump before it, using that clump's already advanced angle, with 0.8 damping
    // per call.
    for (int32_t c = 0; c < kFernClumps; ++c)
        m_spinAngles[c] += m_spinVelocities[c] * dt;
    const float pull = kSpinSpring * -m_body.spring * (dt / bodyMass());
    for (int32_t c = 0; c < kFernClumps; ++c) {
        const float below = c > 0 ? m_spinAngles[c - 1] : 0.0f;
        m_spinVelocities[c] =
            ((kSpinCoupling * (m_spinAngles[c] - below) + m_spinAngles[c]) * pull + m_spinVelocities[c]) * kSpinDamping;
    }
    // The spin has no rest test of its own and runs on every call. It is only drawn while the bend
    // swing lasts and is zeroed by the next push after that.
    return APlant::postLoadUpdate(dt);
}

bool AOrmbunke::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!SceneryRecord::writeHead(*this, record, kFernRecordSize, strings) || resources() == nullptr)
        return false;
    for (int32_t c = 0; c < kFernClumps; ++c) {
        // A missing clump is written as name index 0.
        const uint32_t name = m_clumps[c] != nullptr
            ? strings.getIndex(resources()->getStaticGroupName(m_clumps[c]->getGroupId()))
            : 0u;
        SceneryRecord::store<uint32_t>(record, kClumpNamesAt + 4 * static_cast<size_t>(c), name);
        SceneryRecord::store<uint8_t>(record, kClumpRowsAt + static_cast<size_t>(c), m_clumpRows[c]);
        SceneryRecord::store<float>(record, kClumpAnglesAt + 4 * static_cast<size_t>(c), m_clumpAngles[c]);
    }
    SceneryRecord::store<uint32_t>(record, kTableNameAt,
        m_colorTable != nullptr ? strings.getIndex(m_colorTable->getName()) : 0u);
    const bool hasLayer = m_staticGroup != nullptr && !m_staticGroup->getEntries().empty();
    // One scale stands for all clumps, taken from the current group; it is 1 when that group has
    // no layers.
    SceneryRecord::store<float>(record, kScaleAt, hasLayer ? m_staticGroup->getScaleUniform() : 1.0f);
    return true;
}

bool AOrmbunke::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kFernRecordSize, strings) || resources() == nullptr)
        return false;
    // All four names are looked up before anything is released, so a record with an unresolved
    // name returns false with the groups and table still in place.
    const std::string* table = SceneryRecord::nameAt(strings, SceneryRecord::load<uint32_t>(record, kTableNameAt), true);
    const std::string* names[kFernClumps] = {};
    for (int32_t c = 0; c < kFernClumps; ++c) {
        names[c] = SceneryRecord::nameAt(strings,
            SceneryRecord::load<uint32_t>(record, kClumpNamesAt + 4 * static_cast<size_t>(c)), true);
        if (names[c] == nullptr)
            return false;
    }
    if (table == nullptr)
        return false;
    resources()->releaseColorTable(m_colorTable);
    // An empty name gives no table; the clumps then get no palette and draw in white.
    m_colorTable = table->empty() ? nullptr : resources()->getColorTable(*table);
    const float scale = SceneryRecord::load<float>(record, kScaleAt);
    for (int32_t c = 0; c < kFernClumps; ++c) {
        resources()->releaseStaticGroup(m_clumps[c]);
        // An empty group name leaves that clump null, so the fern is neither drawn nor shadowed.
        m_clumps[c] = names[c]->empty() ? nullptr : resources()->getStaticGroup(*names[c]);
        m_clumpRows[c] = SceneryRecord::load<uint8_t>(record, kClumpRowsAt + static_cast<size_t>(c));
        m_clumpAngles[c] = SceneryRecord::load<float>(record, kClumpAnglesAt + 4 * static_cast<size_t>(c));
        m_clumpPalettes[c] = m_colorTable != nullptr ? findPaletteRow(*m_colorTable, m_clumpRows[c], m_segment) : nullptr;
        if (m_clumps[c] != nullptr)
            m_clumps[c]->setAngleAndScale(m_clumpAngles[c], scale, scale);
    }
    m_staticGroup = m_clumps[0];
    m_paletteRow = m_clumpRows[0];
    m_palette = m_clumpPalettes[0];
    allocateBendArrays();
    return true;
}
