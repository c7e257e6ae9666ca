// ARockSquare (see rock_square.h).
#include "scenery/rock_square.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "objects/game_object_desc.h"
#include "objects/object_helpers.h"
#include "render/color_table.h"
#include "render/resource_mgr.h"
#include "render/static_group.h"
#include "scenery/scenery_record.h"
#include "segment/world_segment.h"

#include <algorithm>

namespace {

// A quarter turn: each group's angle is its draw modulo 4 times this, for example a draw of 5
// gives 1 × pi/2.
constexpr float kHalfPi = 1.5707964f;
constexpr float kScaleMin = 0.9f;
constexpr float kScaleMax = 1.0f;
constexpr uint32_t kQuarterTurns = 4;

constexpr size_t kSeedAt = 60;
constexpr size_t kBottomMirrorAt = 64;
constexpr size_t kTopMirrorAt = 65;
constexpr size_t kTopLookAt = 68;
constexpr uint8_t kMirrored = 1;

XKResourceMgr* resources()
{
    return XKResourceMgr::instance();
}

} // namespace

// Only the top group and table are given back here; without a resource manager the pointers are
// just cleared.
ARockSquare::~ARockSquare()
{
    if (XKResourceMgr* manager = resources()) {
        manager->releaseStaticGroup(m_topGroup);
        manager->releaseColorTable(m_topColorTable);
    }
    m_topGroup = nullptr;
    m_topColorTable = nullptr;
}

void ARockSquare::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    // Without a segment or a resource manager nothing is loaded, and drawing skips both null
    // groups.
    if (segment == nullptr || resources() == nullptr)
        return;
    m_staticGroup = loadRandomStaticGroup(desc.m_graphics + "bottom/", desc.m_p1, desc.m_p2, segment);
    const int32_t g1 = desc.m_keys.getInt("g1");
    const int32_t g2 = desc.m_keys.getInt("g2");
    m_topGroup = loadRandomStaticGroup(desc.m_graphics + "top/", g1, g2, segment);
    if (m_staticGroup == nullptr || m_topGroup == nullptr) {
        logMissingAssets("Couldn't load graphics assets. Aborting.", desc.m_graphics);
        return;
    }
    // The segment's generator is drawn in this order (bottom mirror, top mirror, seed, then the
    // palette rows), so moving a step changes the look of every square rock made from the same
    // generator state.
    m_bottomMirrored = segmentRandomBool(*segment);
    m_topMirrored = segmentRandomBool(*segment);
    m_seed = segment->m_random.nextUInt32();
    drawSquareLook();
    pickPaletteRow(desc);
    // The resource manager gives a one-cell table for a missing "c2", so the top
    // always has a row to draw with.
    m_topColorTable = resources()->getColorTable(desc.m_keys.getString("c2"));
    // The row count is at least 1, so the modulo never divides by zero; for example, a 3-row table
    // and a draw of 7 give row 1.
    const uint32_t rows = static_cast<uint32_t>(std::max(m_topColorTable->getH(), 1));
    m_topPaletteRow = segment->m_random.nextUInt32() % rows;
    m_topPalette = findPaletteRow(*m_topColorTable, m_topPaletteRow, segment);
}

void ARockSquare::drawSquareLook()
{
    drawSeededLook(m_seed, [this](XKRandom& random) {
        const float scale = random.floatRange(kScaleMin, kScaleMax);
        for (XKStaticGroup* group : {m_staticGroup, m_topGroup}) {
            // An angle is drawn for both groups even when one is null, so the sequence of draws
            // from the seed, and with it the look, never depends on which groups loaded.
            const float angle = static_cast<float>(random.nextUInt32() % kQuarterTurns) * kHalfPi;
            if (group != nullptr)
                group->setAngleAndScale(angle, scale, scale);
        }
    });
}

void ARockSquare::drawBoth(bool white) const
{
    const glm::vec2 at(m_position);
    DrawStyle style;
    style.white = white;
    if (m_staticGroup != nullptr) {
        style.mirrored = m_bottomMirrored;
        drawGroup(*m_staticGroup, m_palette, paletteWidth(), at, m_position.z, style);
    }
    if (m_topGroup != nullptr) {
        style.mirrored = m_topMirrored;
        // Without a top table or palette the width passed is 0, matching the null palette.
        const int32_t topWidth = m_topColorTable != nullptr && m_topPalette != nullptr ? m_topColorTable->getW() : 0;
        drawGroup(*m_topGroup, m_topPalette, topWidth, at, m_position.z, style);
    }
}

void ARockSquare::draw()
{
    drawBoth(false);
}

void ARockSquare::drawShadow()
{
    drawBoth(true);
}

bool ARockSquare::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!SceneryRecord::writeHead(*this, record, kRockSquareRecordSize, strings) || !serializeLook(record, strings))
        return false;
    SceneryRecord::store<uint32_t>(record, kSeedAt, m_seed);
    SceneryRecord::store<uint8_t>(record, kBottomMirrorAt, m_bottomMirrored ? kMirrored : 0);
    SceneryRecord::store<uint8_t>(record, kTopMirrorAt, m_topMirrored ? kMirrored : 0);
    ASceneryLook top;
    top.staticGroup = m_topGroup;
    top.colorTable = m_topColorTable;
    top.paletteRow = static_cast<uint16_t>(m_topPaletteRow);
    // The top's look goes through the free serializeLook into the bytes from offset 68, apart from
    // the bottom's look, which the member writes.
    return ::serializeLook(top, record.subspan(kTopLookAt, kLookRecordSize), strings, *resources());
}

bool ARockSquare::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kRockSquareRecordSize, strings) || !deserializeLook(record, strings))
        return false;
    m_seed = SceneryRecord::load<uint32_t>(record, kSeedAt);
    m_bottomMirrored = SceneryRecord::load<uint8_t>(record, kBottomMirrorAt) == kMirrored;
    m_topMirrored = SceneryRecord::load<uint8_t>(record, kTopMirrorAt) == kMirrored;
    ASceneryLook top;
    top.staticGroup = m_topGroup;
    top.colorTable = m_topColorTable;
    // The reader gets the current top group and table; the pointers are copied back before the
    // result is checked, so the object keeps, and later releases, whatever the reader left, even
    // on failure.
    const bool read = ::deserializeLook(top, record.subspan(kTopLookAt, kLookRecordSize), strings, nullptr, *resources());
    m_topGroup = top.staticGroup;
    m_topColorTable = top.colorTable;
    if (!read)
        return false;
    m_topPaletteRow = top.paletteRow;
    // The palette is found again in the segment's scheme from the restored row; it is null without
    // a table.
    m_topPalette = m_topColorTable != nullptr ? findPaletteRow(*m_topColorTable, m_topPaletteRow, m_segment) : nullptr;
    // The angles and scale are drawn again from the stored seed, so they match the ones made at
    // set-up.
    drawSquareLook();
    return true;
}
