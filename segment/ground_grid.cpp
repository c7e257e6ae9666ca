// The ground of one cell of a world segment (see ground_grid.h): samples, lookups,
// rasterising voronoi cells, painting, and queuing the decals into the sprite batch.
// The decoration that lays the decals out is in ground_decoration.cpp.
#include "segment/ground_grid.h"

#include "objects/voronoi_graph.h"
#include "render/camera.h"
#include "render/image_set.h"
#include "render/resource_mgr.h"
#include "render/sprite_batch.h"
#include "segment/quad_tree.h"
#include "segment/segment_images.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kIndexLimit = 1.0e8f; // floats are clamped to this before they become indices
constexpr float kPaintLowering = 4.0f; // plain ground sinks this much when first painted
constexpr float kPathSink = 0.15f;     // path ground sinks by int(height - this) each time it is painted
constexpr float kDarkenReachSq = 3600.0f; // 60 units
constexpr float kDarkenLow = -30.0f;
constexpr float kDarkenHigh = 225.0f;
constexpr float kDarkenFull = 140.0f;
constexpr float kDarkenFade = 85.0f;
constexpr uint32_t kDarkenedColor = 0xFF0A0505u; // RGBA 5, 5, 10, 255
constexpr float kBandScale = 0.03125f;           // 1/32: a colour row's share of a table's rows
constexpr float kShadowedPercent = 20.0f;
constexpr float kAccentPercent = 3.0f;

// A float as an index: truncated toward zero, clamped far outside any grid first
// (so that huge values and NaN do not overflow the conversion).
int32_t toIndex(float value)
{
    if (!(value > -kIndexLimit))
        return value != value ? 0 : static_cast<int32_t>(-kIndexLimit);
    return static_cast<int32_t>(std::min(value, kIndexLimit));
}

float cross(glm::vec2 u, glm::vec2 v)
{
    return u.x * v.y - u.y * v.x;
}

// The height of the ground at a point of a cell: a water cell and a point facing a
// wall or the border are flat; otherwise the cell's height blended with the
// neighbour's across the edge by inverse distance.
float interpolateHeight(const AVoronoiCell& cell, glm::vec2 point)
{
    if (cell.isWater())
        return cell.m_height;
    const glm::vec2 d = point - cell.m_centre;
    for (const AVoronoiEdge& edge : cell.m_edges) {
        const glm::vec2 a = edge.m_start - cell.m_centre;
        const glm::vec2 b = edge.m_end - cell.m_centre;
        if (!(cross(d, a) < 0.0f && cross(d, b) >= 0.0f))
            continue;
        const AVoronoiCell* neighbour = edge.m_neighbour;
        if (neighbour == nullptr || edge.isWall() || neighbour->m_height == cell.m_height)
            return cell.m_height;
        const glm::vec2 toNeighbour = point - neighbour->m_centre;
        const float distanceNeighbour = std::sqrt(toNeighbour.x * toNeighbour.x + toNeighbour.y * toNeighbour.y);
        const float distanceOwn = std::sqrt(d.x * d.x + d.y * d.y);
        const float sum = distanceNeighbour + distanceOwn;
        if (!(sum > 0.0f))
            return cell.m_height;
        return (cell.m_height * distanceNeighbour + neighbour->m_height * distanceOwn) / sum;
    }
    return cell.m_height;
}

const XKImage* brushImage(const XKImageSet* set, uint16_t index)
{
    return set != nullptr ? set->getImage(index) : nullptr;
}

XKSpriteBatch* currentBatch()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    return resources != nullptr ? &resources->getSpriteBatch() : nullptr;
}

bool decalVisible(const AGroundDecal& decal, const ViewFootprint& view, float margin)
{
    const float below = view.cameraHeight - decal.height;
    return std::fabs(decal.x - view.cameraX) - margin <= below * view.slopeX &&
        std::fabs(decal.y - view.cameraY) - margin <= below * view.slopeY;
}

void queueDecal(XKSpriteBatch& batch, const XKImageSet* set, const AGroundDecal& decal, glm::vec2 offset, float depth,
    uint32_t color, float scale)
{
    if (const XKImage* image = brushImage(set, decal.image))
        drawImageRotatedByVector(batch, *image, {decal.x + offset.x, decal.y + offset.y},
            static_cast<float>(decal.cosine) / kDecalTrigScale, static_cast<float>(decal.sine) / kDecalTrigScale,
            scale, depth, color);
}

} // namespace

// [SECTION] Set-up

void AGroundGrid::init(int32_t column, int32_t row, float originX, float originY, int32_t resolution, float cellSize,
    AWorldSegment* owner)
{
    m_owner = owner;
    m_column = column;
    m_row = row;
    m_originX = originX;
    m_originY = originY;
    resize(resolution, resolution);
    setSize(cellSize, cellSize);
    m_rectMinX = originX;
    m_rectMinY = originY;
    m_rectMaxX = originX + cellSize;
    m_rectMaxY = originY + cellSize;
}

void AGroundGrid::resize(int32_t width, int32_t height)
{
    if (width == m_width && height == m_height && m_samples)
        return;
    if (width < 1 || height < 1) {
        m_samples.reset();
        m_width = 0;
        m_height = 0;
        return;
    }
    m_samples = std::make_unique<AGroundPoint[]>(static_cast<size_t>(width) * static_cast<size_t>(height));
    m_width = width;
    m_height = height;
    setSize(m_sizeX, m_sizeY);
}

void AGroundGrid::clear()
{
    m_slopeDecals.clear();
    m_overlayDecals.clear();
    m_waterDecals.clear();
    m_cliffDecals.clear();
    m_samples.reset();
    m_width = 0;
    m_height = 0;
    m_groundDecals.clear();
    m_owner = nullptr;
}

void AGroundGrid::setSize(float sizeX, float sizeY)
{
    m_sizeX = sizeX;
    m_sizeY = sizeY;
    m_samplesPerUnitX = sizeX > 0.0f ? static_cast<float>(m_width) / sizeX : 0.0f;
    m_samplesPerUnitY = sizeY > 0.0f ? static_cast<float>(m_height) / sizeY : 0.0f;
}

// [SECTION] Lookups

int32_t AGroundGrid::clampColumn(float localX) const
{
    return std::clamp(toIndex(localX * m_samplesPerUnitX), 0, m_width - 1);
}

int32_t AGroundGrid::clampRow(float localY) const
{
    return std::clamp(toIndex(localY * m_samplesPerUnitY), 0, m_height - 1);
}

float AGroundGrid::getHeightAt(float x, float y) const
{
    const AGroundPoint* sample = getPointAt(x, y);
    return sample != nullptr ? static_cast<float>(sample->height) : 0.0f;
}

AGroundPoint* AGroundGrid::getPointAt(float x, float y)
{
    if (!m_samples)
        return nullptr;
    return &sampleAt(clampColumn(x - m_originX), clampRow(y - m_originY));
}

const AGroundPoint* AGroundGrid::getPointAt(float x, float y) const
{
    return const_cast<AGroundGrid*>(this)->getPointAt(x, y);
}

float AGroundGrid::getHeightAtLocal(float localX, float localY) const
{
    if (!m_samples)
        return 0.0f;
    return static_cast<float>(m_samples[static_cast<size_t>(clampRow(localY) * m_width + clampColumn(localX))].height);
}

float AGroundGrid::getHeightAtIndex(int32_t column, int32_t row) const
{
    if (!m_samples)
        return 0.0f;
    const int32_t c = std::clamp(column, 0, m_width - 1);
    const int32_t r = std::clamp(row, 0, m_height - 1);
    return static_cast<float>(m_samples[static_cast<size_t>(r * m_width + c)].height);
}

AGroundPoint* AGroundGrid::getPointAtLocal(float localX, float localY)
{
    const int32_t index = toIndex(localX * m_samplesPerUnitX) + toIndex(localY * m_samplesPerUnitY) * m_width;
    return &m_samples[static_cast<size_t>(index)];
}

Color AGroundGrid::bandColor(AGroundColorView view, int32_t column, int32_t colorRow, int32_t rows) const
{
    const XKColorGrid& table = m_owner->getColorView(view);
    const float v = rows > 0 ? static_cast<float>(static_cast<int32_t>(static_cast<float>(rows) * kBandScale *
                                   static_cast<float>(colorRow))) / static_cast<float>(rows)
                             : 0.0f;
    return table.sampleColumn(column, v);
}

Color AGroundGrid::getGroundColorAt(float x, float y) const
{
    const AGroundPoint* sample = getPointAt(x, y);
    if (sample == nullptr || m_owner == nullptr)
        return kColorBlack;
    const XKColorGrid& table = m_owner->getColorView(kColorViewGround);
    const int32_t rows = table.height();
    if (rows <= 0)
        return kColorBlack;
    const float band = static_cast<float>(static_cast<int32_t>(static_cast<float>(rows) * kBandScale *
                           static_cast<float>(sample->colorRow))) + 0.5f;
    return table.sampleNormalized(fractalNoise01(x, y), band / static_cast<float>(rows));
}

void AGroundGrid::collectDecalsInRect(std::vector<AGroundDecal*>& out, float minX, float minY, float maxX, float maxY)
{
    const auto take = [&](std::vector<AGroundDecal>& decals) {
        for (AGroundDecal& decal : decals) {
            if (decal.x >= minX && decal.x <= maxX && decal.y >= minY && decal.y <= maxY)
                out.push_back(&decal);
        }
    };
    take(m_groundDecals);
    take(m_overlayDecals);
    take(m_slopeDecals);
    take(m_waterDecals);
}

// [SECTION] Changes

void AGroundGrid::rasteriseCell(const AVoronoiCell& cell)
{
    if (!m_samples)
        return;
    const ABox& box = cell.m_box;
    for (int32_t r = 0; r < m_height; ++r) {
        const float y = static_cast<float>(r) * m_sizeY / static_cast<float>(m_height) + m_originY;
        if (y < box.minY)
            continue;
        if (y > box.maxY)
            break;
        for (int32_t c = 0; c < m_width; ++c) {
            const float x = static_cast<float>(c) * m_sizeX / static_cast<float>(m_width) + m_originX;
            if (x < box.minX || x > box.maxX)
                continue;
            if (!cell.containsPoint({x, y}))
                continue;
            AGroundPoint& sample = sampleAt(c, r);
            sample.kind = kGroundPlain;
            sample.height = static_cast<int16_t>(std::clamp(toIndex(interpolateHeight(cell, {x, y})), -32768, 32767));
            sample.colorRow = static_cast<uint8_t>(cell.m_colorBand);
        }
    }
}

void AGroundGrid::setKindInRadius(glm::vec2 point, float radius, uint8_t kind)
{
    if (!m_samples)
        return;
    const int32_t r = std::max(toIndex(m_samplesPerUnitX * radius), 0);
    const int32_t cx = toIndex(m_samplesPerUnitX * (point.x - m_originX));
    const int32_t cy = toIndex((point.y - m_originY) * m_samplesPerUnitY);
    // dy and dx run over [-r, r), cut to the grid.
    const int64_t firstY = std::max<int64_t>(-r, -static_cast<int64_t>(cy));
    const int64_t endY = std::min<int64_t>(r, static_cast<int64_t>(m_height) - cy);
    const int64_t firstX = std::max<int64_t>(-r, -static_cast<int64_t>(cx));
    const int64_t endX = std::min<int64_t>(r, static_cast<int64_t>(m_width) - cx);
    const int64_t r2 = static_cast<int64_t>(r) * r;
    for (int64_t dy = firstY; dy < endY; ++dy) {
        for (int64_t dx = firstX; dx < endX; ++dx) {
            if (dx * dx + dy * dy > r2)
                continue;
            AGroundPoint& sample = sampleAt(static_cast<int32_t>(cx + dx), static_cast<int32_t>(cy + dy));
            if (sample.kind >= kGroundFirstFixed)
                continue;
            if (sample.kind == kGroundPlain)
                sample.height = static_cast<int16_t>(std::max(static_cast<int32_t>(sample.height - kPaintLowering), -32768));
            if (kind == kGroundPath) {
                sample.kind = kGroundPath;
                sample.height = static_cast<int16_t>(static_cast<float>(sample.height) - kPathSink);
            } else if (sample.kind < kind) {
                sample.kind = kind;
            }
        }
    }
}

void AGroundGrid::paintKindDecals(glm::vec2 point, float radius, uint8_t kind)
{
    setKindInRadius(point, radius, kind);
    paintDecalsInDisc(point, radius, kind, false);
}

void AGroundGrid::paintPathDecals(glm::vec2 point, float radius)
{
    setKindInRadius(point, radius, kGroundPath);
    paintDecalsInDisc(point, radius, kGroundPath, true);
}

void AGroundGrid::paintDecalsInDisc(glm::vec2 point, float radius, uint8_t kind, bool path)
{
    if (m_owner == nullptr || !m_samples)
        return;
    XKRandom& random = m_owner->m_random;
    const AGroundColorView view = path || kind == kGroundPath ? kColorViewPath
        : kind == kGroundPattern                              ? kColorViewPattern
                                                              : kColorViewPattern2;
    const XKColorGrid& table = m_owner->getColorView(view);
    const int32_t rows = path ? table.height() : m_owner->getColorView(kColorViewGround).height();
    const XKImageSet* brushes = m_owner->getBrushSet(kBrushPathTopview);
    const uint32_t imageCount = brushes != nullptr ? static_cast<uint32_t>(brushes->getImageCount()) : 0u;
    const float radiusSq = radius * radius;
    for (AGroundDecal& decal : m_groundDecals) {
        const float dx = decal.x - point.x;
        const float dy = decal.y - point.y;
        if (!(dx * dx + dy * dy < radiusSq))
            continue;
        const AGroundPoint* sample = getPointAt(decal.x, decal.y);
        if (sample->kind != kind)
            continue;
        bool shadowed = random.percent() < kShadowedPercent;
        int32_t column = 0;
        if (random.percent() < kAccentPercent) {
            shadowed = true;
            column = table.width() < 3 ? 1 : random.intInRange(1, table.width() - 1);
        }
        const float dh = random.floatRange(-1.0f, 1.0f);
        const Color color = bandColor(view, column, sample->colorRow, rows);
        const uint32_t word = random.nextUInt32();
        decal.image = static_cast<uint16_t>(imageCount > 0 ? word % imageCount : 0u);
        if (path)
            decal.type = shadowed ? kDecalPathShadowed : kDecalPath;
        else
            decal.type = shadowed ? kDecalPatternShadowed : kDecalPattern;
        decal.height = static_cast<float>(sample->height) + dh;
        decal.color = color.packed();
    }
}

void AGroundGrid::darkenDecalsNear(glm::vec2 point, float height)
{
    for (AGroundDecal& decal : m_slopeDecals) {
        const float dx = decal.x - point.x;
        const float dy = decal.y - point.y;
        const float dSq = dx * dx + dy * dy;
        if (!(dSq < kDarkenReachSq))
            continue;
        const float b = decal.height - height;
        if (!(b > kDarkenLow && b < kDarkenHigh))
            continue;
        const float f = 1.0f - (b - kDarkenFull) / kDarkenFade;
        if (b <= kDarkenFull || dSq < f * f * f * kDarkenReachSq)
            decal.color = kDarkenedColor;
    }
}

// [SECTION] Drawing

void AGroundGrid::drawDecals(const ViewFootprint& footprint, glm::vec2 shadowOffset) const
{
    XKSpriteBatch* batch = currentBatch();
    if (batch == nullptr || m_owner == nullptr)
        return;
    const XKImageSet* topview = m_owner->getBrushSet(kBrushTopview);
    const XKImageSet* shadow = m_owner->getBrushSet(kBrushShadow);
    const XKImageSet* pathTopview = m_owner->getBrushSet(kBrushPathTopview);
    const XKImageSet* pathShadow = m_owner->getBrushSet(kBrushPathShadow);
    const XKImageSet* beach = m_owner->getBrushSet(kBrushBeach);
    const XKImageSet* water = m_owner->getBrushSet(kBrushWater);
    const glm::vec2 none{0.0f};

    for (const AGroundDecal& decal : m_groundDecals) {
        if (!decalVisible(decal, footprint, kDecalViewMargin))
            continue;
        const uint16_t type = decal.type;
        if ((type & 1u) != 0 || (type & 0x30u) != 0) {
            const bool path = (type & 1u) == 0;
            if ((type & 2u) != 0)
                queueDecal(*batch, path ? pathShadow : shadow, decal, shadowOffset,
                    decal.height - kDecalShadowDepthOffset, kDecalShadowColor, decal.scale);
            queueDecal(*batch, path ? pathTopview : topview, decal, none, decal.height, decal.color, decal.scale);
        } else if (decal.scale != 0.0f) {
            queueDecal(*batch, type < kDecalWaterShallow ? beach : water, decal, none, decal.height, decal.color,
                decal.scale);
        }
    }
    for (const AGroundDecal& decal : m_slopeDecals) {
        const bool slope = decal.type == kDecalSlope;
        if (decalVisible(decal, footprint, slope ? kDecalViewMargin : kSlopeDecoViewMargin))
            queueDecal(*batch, m_owner->getBrushSet(slope ? kBrushSlope : kBrushSlopeDeco), decal, none, decal.height,
                decal.color, decal.scale);
    }
    for (const AGroundDecal& decal : m_overlayDecals) {
        if (decalVisible(decal, footprint, kDecalViewMargin))
            queueDecal(*batch, topview, decal, none, decal.height, decal.color, decal.scale);
    }
    for (const AGroundDecal& decal : m_waterDecals) {
        if (decalVisible(decal, footprint, kDecalViewMargin))
            queueDecal(*batch, decal.type < kDecalWaterShallow ? beach : water, decal, none, decal.height,
                decal.color, decal.scale);
    }
}

void AGroundGrid::drawShadowDecals(const XKFrustum& volume) const
{
    XKSpriteBatch* batch = currentBatch();
    if (batch == nullptr || m_owner == nullptr)
        return;
    const glm::vec2 none{0.0f};
    for (const AGroundDecal& decal : m_slopeDecals) {
        const bool slope = decal.type == kDecalSlope;
        const float radius = slope ? kDecalViewMargin : kSlopeDecoViewMargin;
        if (viewVolumeContainsSphere(volume, {decal.x, decal.y, decal.height}, radius))
            queueDecal(*batch, m_owner->getBrushSet(slope ? kBrushSlope : kBrushSlopeDeco), decal, none, decal.height,
                decal.color, decal.scale * kShadowSlopeScale);
    }
    const XKImageSet* topview = m_owner->getBrushSet(kBrushTopview);
    for (uint32_t index : m_cliffDecals) {
        if (index >= m_groundDecals.size())
            continue;
        const AGroundDecal& decal = m_groundDecals[index];
        if (viewVolumeContainsSphere(volume, {decal.x, decal.y, decal.height}, kDecalViewMargin))
            queueDecal(*batch, topview, decal, none, decal.height - kCliffDecalDepthOffset, decal.color, decal.scale);
    }
}
