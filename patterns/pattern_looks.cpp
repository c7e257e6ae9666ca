// The looks the ground patterns share (see pattern_looks.h).
#include "patterns/pattern_looks.h"

#include "core/color.h"
#include "core/random.h"
#include "render/color_table.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"

// Eight gathering animation names; given to loadPatternAnimations as a span, only the names the
// resource manager finds are kept.
const char* const kPatternGatherAnimations[8] = {"data/particles/vaporize/07", "data/particles/vaporize/08",
    "data/particles/vaporize/09", "data/particles/vaporizebig/01", "data/particles/vaporizebig/02",
    "data/particles/vaporizebig/03", "data/particles/vaporizebig/04", "data/particles/vaporizebig/05"};

// Views the rectangle the colour table names inside the scene scheme's image. The grid stays empty
// without a resource manager, a table, a segment, an image with pixels, or a rectangle that fits.
XKColorGrid loadPatternPalette(const char* tablePath, const AWorldSegment* segment)
{
    XKColorGrid palette;
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr)
        return palette;
    XKColorTable* table = resources->getColorTable(tablePath);
    if (table == nullptr)
        return palette;
    // Only the table's rectangle is needed: the colours are those of the scene's scheme.
    const XKImage* image = segment != nullptr ? segment->m_colorScheme.image : nullptr;
    // The rectangle must lie wholly inside the image: a table at x 10 with width 20 needs an image
    // at least 30 pixels wide.
    if (image != nullptr && image->hasPixels() && table->getX() >= 0 && table->getY() >= 0
        && table->getX() + table->getW() <= image->m_width && table->getY() + table->getH() <= image->m_height) {
        const auto* pixels = reinterpret_cast<const uint32_t*>(image->m_pixels);
        // Start pixel is row y times the image width plus x (y 2, x 3, width 64 gives 131); the
        // image width is passed as the row stride.
        palette.set(pixels + static_cast<size_t>(table->getY()) * static_cast<size_t>(image->m_width)
                + static_cast<size_t>(table->getX()),
            table->getW(), table->getH(), image->m_width);
    }
    // Released whether or not the rectangle fitted, since only its geometry was used.
    resources->releaseColorTable(table);
    return palette;
}

uint32_t patternPaletteColor(const XKColorGrid& palette, int32_t column, float rowFraction)
{
    // An empty palette still yields a colour: white.
    if (palette.isEmpty())
        return kColorWhite.packed();
    return palette.sampleColumn(column, rowFraction).packed();
}

// Appends without clearing; missing animations are skipped, so fewer entries than names can
// result.
void loadPatternAnimations(std::span<const char* const> names, std::vector<XKImageAnimation*>& out)
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr)
        return;
    for (const char* name : names) {
        if (XKImageAnimation* animation = resources->getImageAnimation(name))
            out.push_back(animation);
    }
}

void releasePatternAnimations(std::vector<XKImageAnimation*>& animations)
{
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->releaseAnimations(animations);
    // Cleared even when no resource manager exists.
    animations.clear();
}

const XKImageAnimation* pickPatternAnimation(const std::vector<XKImageAnimation*>& animations)
{
    if (animations.empty())
        return nullptr;
    // Empty list gives null.
    return animations[randomUInt32() % static_cast<uint32_t>(animations.size())];
}

void emitPatternGatherParticle(AWorldSegment& segment, const std::vector<XKImageAnimation*>& animations,
    glm::vec2 point, float height, uint32_t color)
{
    const XKImageAnimation* animation = pickPatternAnimation(animations);
    // With r from randomFloat01, scale is 0.9 + 0.45r: r = 0.5 gives 1.125.
    const float scale = 0.9f + 0.45f * randomFloat01();
    const float speed = 0.9f + 0.2f * randomFloat01();
    // Both random draws happen before this check, so the generator advances even when nothing
    // spawns.
    if (animation != nullptr)
        segment.m_particles.spawnAnimationInCircle(animation, point, height, color, 4.0f, 42.0f, scale, speed);
}
