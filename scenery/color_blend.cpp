// ColorBlend (see color_blend.h).
#include "scenery/color_blend.h"

#include "core/random.h"
#include "render/color_table.h"
#include "render/resource_mgr.h"
#include "scenery/static_object.h"

// Only a bound blend changes the owner: its palette is found again in its own table, or set to
// null when the owner has no table any more.
ColorBlend::~ColorBlend()
{
    if (m_owner == nullptr)
        return;
    m_owner->m_palette = m_owner->m_colorTable != nullptr
        ? findPaletteRow(*m_owner->m_colorTable, m_owner->m_paletteRow, m_owner->m_segment)
        : nullptr;
}

void ColorBlend::bind(AStaticObject& owner, const std::string& path)
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr || m_owner != nullptr || owner.m_colorTable == nullptr)
        return;
    XKColorTable* table = resources->getColorTable(path);
    if (table == nullptr)
        return;
    const int32_t width = table->getW();
    const uint32_t* target = findPaletteRow(*table, owner.m_paletteRow, owner.m_segment);
    resources->releaseColorTable(table); // only its place in the scheme is kept
    // Both rows must be m_count wide because refresh reads m_count entries from each.
    if (width != owner.m_colorTable->getW() || width <= 0 || owner.m_segment == nullptr ||
        owner.m_palette == nullptr || target == nullptr)
        return;
    // m_source keeps the owner's row pointer from before binding; the owner is switched to the
    // buffer, then refresh(0) fills the buffer with those same colours.
    m_source = owner.m_palette;
    m_target = target;
    m_count = static_cast<uint32_t>(width);
    m_blended = std::make_unique<uint32_t[]>(m_count);
    owner.m_palette = m_blended.get();
    m_owner = &owner;
    refresh(0.0f);
}

void ColorBlend::refresh(float t)
{
    if (m_owner == nullptr)
        return;
    // t = 0 gives the owner's colours, 1 the target's, each index blended on its own.
    for (uint32_t i = 0; i < m_count; ++i)
        m_blended[i] = blendColorYiq(Color::fromPacked(m_source[i]), Color::fromPacked(m_target[i]), t).packed();
}

Color ColorBlend::pickRandomColor() const
{
    if (m_owner == nullptr || m_count == 0)
        return kColorWhite;
    return Color::fromPacked(m_source[randomIntMod(m_count)]);
}
