// The ground of one cell of a world segment (see ground_grid.h): samples, lookups,
// rasterising voronoi cells, painting, queuing the decals into the sprite batch, and
// the built state (samples and decals) as the scene cache stores it. The decoration
// that lays the decals out is in ground_decoration.cpp.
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
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Each repainted decal draws percent() against these: below 20 it gets a shadow, and below 3 it
// also takes a non-zero colour column, which forces the shadow too.
constexpr float kShadowedPercent = 20.0f;
constexpr float kAccentPercent = 3.0f;

// A float as an index: truncated toward zero, clamped far outside any grid first
// (so that huge values and NaN do not overflow the conversion).
int32_t toIndex(float value)
{
    // NaN and anything at or below -1e8 fail this test; NaN is the only value unequal to itself
    // and maps to 0, the rest to -1e8. Values above are truncated toward zero after the upper
    // clamp, so 3.7 gives 3 and -3.7 gives -3, and 1e8 stays well inside the int32 range.
    if (!(value > -kIndexLimit))
        return value != value ? 0 : static_cast<int32_t>(-kIndexLimit);
    return static_cast<int32_t>(std::min(value, kIndexLimit));
}

// The fill of one cell, four columns of a row at a time. The containment test
// (AVoronoiCell::containsPoint) and the height rule (the first edge whose wedge seen
// from the centre holds the point, d x a < 0 <= d x b, blended across it) are split
// into terms that depend only on the column (made once per cell) and terms that
// depend only on the row (once per row). Every term, sum, square root and quotient
// is the same float operation the per-sample rule makes, lane by lane, so the fill
// writes exactly what testing each sample on its own writes.
class ACellFill {
public:
    // One SSE register of floats; the column terms are padded to whole groups of four so every
    // load in block() reads inside the vectors.
    static constexpr int32_t kLanes = 4;

    // Must run once per cell before any beginRow() or block(); it fixes the cell pointer, the edge
    // terms and the column halves, so a later cell replaces all of them.
    template <typename SampleX>
    void prepare(const AVoronoiCell& cell, int32_t firstColumn, int32_t endColumn, SampleX sampleX)
    {
        m_cell = &cell;
        m_edgeCount = cell.m_edges.size();
        const int32_t columns = endColumn - firstColumn;
        // Rounds the column count up to a multiple of four, e.g. 5 columns give (5 + 3) / 4 * 4 =
        // 8.
        m_stride = static_cast<size_t>((columns + kLanes - 1) / kLanes * kLanes);
        m_x.resize(m_stride);
        m_sideColumn.resize(m_stride * m_edgeCount);
        m_startColumn.resize(m_stride * m_edgeCount);
        m_endColumn.resize(m_stride * m_edgeCount);
        m_edges.resize(m_edgeCount);
        for (size_t e = 0; e < m_edgeCount; ++e) {
            const AVoronoiEdge& edge = cell.m_edges[e];
            AEdgeTerms& terms = m_edges[e];
            terms.start = edge.m_start - cell.m_centre;
            terms.end = edge.m_end - cell.m_centre;
            const AVoronoiCell* neighbour = edge.m_neighbour;
            // A blend is computed only across a non-wall edge to a neighbour of a different
            // height; every other edge keeps the cell's own height.
            terms.blends = neighbour != nullptr && !edge.isWall() && neighbour->m_height != cell.m_height;
            // Without a neighbour the terms fall back to the cell's own centre and height, so they
            // stay defined even though they are never blended.
            terms.neighbourCentre = neighbour != nullptr ? neighbour->m_centre : cell.m_centre;
            terms.neighbourHeight = neighbour != nullptr ? neighbour->m_height : cell.m_height;
        }
        for (size_t c = 0; c < m_stride; ++c) {
            // Columns past the last one only pad the last group; nothing is written there.
            const float x = sampleX(firstColumn + static_cast<int32_t>(c));
            m_x[c] = x;
            const float dx = x - cell.m_centre.x;
            for (size_t e = 0; e < m_edgeCount; ++e) {
                const AVoronoiEdge& edge = cell.m_edges[e];
                // With the row half from beginRow() this gives (y - start.y) * dir.x - (x -
                // start.x) * dir.y, the side of the edge line the sample lies on.
                m_sideColumn[e * m_stride + c] = (x - edge.m_start.x) * edge.m_direction.y;
                // With startRow this gives dx * start.y - dy * start.x, the cross product d x a of
                // the sample offset and the corner offset from the centre.
                m_startColumn[e * m_stride + c] = dx * m_edges[e].start.y;
                m_endColumn[e * m_stride + c] = dx * m_edges[e].end.y;
            }
        }
    }

    // Must be called for each row before block() reads that row; it fills only the y-dependent
    // halves.
    void beginRow(float y)
    {
        const AVoronoiCell& cell = *m_cell;
        m_y = y;
        const float dy = y - cell.m_centre.y;
        for (size_t e = 0; e < m_edgeCount; ++e) {
            const AVoronoiEdge& edge = cell.m_edges[e];
            AEdgeTerms& terms = m_edges[e];
            terms.sideRow = (y - edge.m_start.y) * edge.m_direction.x;
            terms.startRow = dy * terms.start.x;
            terms.endRow = dy * terms.end.x;
        }
    }

    // The four columns from `first` (counted from the cell's first column): which
    // lie in the cell (bit k for column first + k) and their ground heights.
    uint32_t block(size_t first, float heights[kLanes]) const;

private:
    struct AEdgeTerms {
        glm::vec2 start{0.0f}; // corners seen from the centre
        glm::vec2 end{0.0f};
        bool blends = false;   // a neighbour across a passable step: heights blend
        glm::vec2 neighbourCentre{0.0f};
        float neighbourHeight = 0.0f;
        float sideRow = 0.0f;  // the row's halves of the cross products
        float startRow = 0.0f;
        float endRow = 0.0f;
    };

    const AVoronoiCell* m_cell = nullptr;
    size_t m_edgeCount = 0;
    size_t m_stride = 0; // columns, rounded up to whole groups
    float m_y = 0.0f;
    std::vector<float> m_x;
    // The columns' halves of the cross products, edge by edge, m_stride each.
    std::vector<float> m_sideColumn;
    std::vector<float> m_startColumn;
    std::vector<float> m_endColumn;
    std::vector<AEdgeTerms> m_edges;
};

#if defined(__SSE2__)

uint32_t ACellFill::block(size_t first, float heights[kLanes]) const
{
    const AVoronoiCell& cell = *m_cell;
    const __m128 zero = _mm_setzero_ps();
    // All lanes start inside; a cell with no edges therefore claims every column in its box.
    __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
    if (m_edgeCount > 0) {
        const __m128 side0 = _mm_sub_ps(_mm_set1_ps(m_edges[0].sideRow), _mm_loadu_ps(&m_sideColumn[first]));
        for (size_t e = 1; e < m_edgeCount; ++e) {
            const __m128 side =
                _mm_sub_ps(_mm_set1_ps(m_edges[e].sideRow), _mm_loadu_ps(&m_sideColumn[e * m_stride + first]));
            // A lane is cleared when its side for edge e has the opposite sign to its side for
            // edge 0; zero counts as agreeing, so points on an edge stay inside.
            inside = _mm_andnot_ps(_mm_cmplt_ps(_mm_mul_ps(side, side0), zero), inside);
        }
    }
    // Bit k of the mask is the sign bit of lane k, i.e. set exactly when column first + k lies
    // inside.
    const uint32_t mask = static_cast<uint32_t>(_mm_movemask_ps(inside));
    if (mask == 0)
        return 0;
    const __m128 own = _mm_set1_ps(cell.m_height);
    // Water cells take their own height everywhere and never blend.
    if (cell.isWater()) {
        _mm_storeu_ps(heights, own);
        return mask;
    }
    // The first edge whose wedge holds each column; -1 for none.
    __m128i owner = _mm_set1_epi32(-1);
    __m128 open = inside;
    // The loop stops as soon as every inside lane has found its edge.
    for (size_t e = 0; e < m_edgeCount && _mm_movemask_ps(open) != 0; ++e) {
        const AEdgeTerms& terms = m_edges[e];
        const __m128 crossStart = _mm_sub_ps(_mm_loadu_ps(&m_startColumn[e * m_stride + first]), _mm_set1_ps(terms.startRow));
        const __m128 crossEnd = _mm_sub_ps(_mm_loadu_ps(&m_endColumn[e * m_stride + first]), _mm_set1_ps(terms.endRow));
        // A lane is hit when d x start < 0 <= d x end and it has no owner yet.
        const __m128 hit = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(crossStart, zero), _mm_cmpge_ps(crossEnd, zero)), open);
        const __m128i hitBits = _mm_castps_si128(hit);
        owner = _mm_or_si128(_mm_andnot_si128(hitBits, owner),
            _mm_and_si128(hitBits, _mm_set1_epi32(static_cast<int32_t>(e))));
        // Clearing the hit lanes from open keeps the first matching edge as owner; later edges
        // cannot overwrite it.
        open = _mm_andnot_ps(hit, open);
    }
    alignas(16) int32_t owners[kLanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(owners), owner);
    alignas(16) float centreX[kLanes];
    alignas(16) float centreY[kLanes];
    alignas(16) float other[kLanes];
    alignas(16) float blendBits[kLanes];
    bool anyBlend = false;
    // Lanes outside the cell or without an owning edge are given the cell's own centre and height,
    // so their blend arithmetic stays finite and is then masked away.
    for (int32_t k = 0; k < kLanes; ++k) {
        const AEdgeTerms* terms = owners[k] >= 0 ? &m_edges[static_cast<size_t>(owners[k])] : nullptr;
        const bool blends = terms != nullptr && terms->blends && (mask & (1u << k)) != 0;
        centreX[k] = blends ? terms->neighbourCentre.x : cell.m_centre.x;
        centreY[k] = blends ? terms->neighbourCentre.y : cell.m_centre.y;
        other[k] = blends ? terms->neighbourHeight : cell.m_height;
        // All bits set makes the float an and-mask for the select at the end.
        std::memset(&blendBits[k], blends ? 0xff : 0, sizeof(float));
        anyBlend = anyBlend || blends;
    }
    // When no lane blends, all four lanes get the own height; the caller reads only the lanes set
    // in the mask.
    if (!anyBlend) {
        _mm_storeu_ps(heights, own);
        return mask;
    }
    const __m128 x = _mm_loadu_ps(&m_x[first]);
    const __m128 y = _mm_set1_ps(m_y);
    const __m128 toNeighbourX = _mm_sub_ps(x, _mm_load_ps(centreX));
    const __m128 toNeighbourY = _mm_sub_ps(y, _mm_load_ps(centreY));
    const __m128 distanceNeighbour = _mm_sqrt_ps(
        _mm_add_ps(_mm_mul_ps(toNeighbourX, toNeighbourX), _mm_mul_ps(toNeighbourY, toNeighbourY)));
    const __m128 dx = _mm_sub_ps(x, _mm_set1_ps(cell.m_centre.x));
    const __m128 dy = _mm_sub_ps(y, _mm_set1_ps(cell.m_centre.y));
    const __m128 distanceOwn = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
    const __m128 sum = _mm_add_ps(distanceNeighbour, distanceOwn);
    // The height is weighted by the distance to the other centre: own 10, neighbour 20, point 3
    // from its own centre and 7 from the neighbour's gives (10 * 7 + 20 * 3) / 10 = 13, nearer the
    // own height.
    const __m128 blended = _mm_div_ps(
        _mm_add_ps(_mm_mul_ps(own, distanceNeighbour), _mm_mul_ps(_mm_load_ps(other), distanceOwn)), sum);
    // A zero sum would give 0 / 0; such lanes keep the own height, as in the scalar rule's sum > 0
    // test.
    const __m128 use = _mm_and_ps(_mm_load_ps(blendBits), _mm_cmpgt_ps(sum, zero));
    _mm_storeu_ps(heights, _mm_or_ps(_mm_and_ps(use, blended), _mm_andnot_ps(use, own)));
    return mask;
}

#else

uint32_t ACellFill::block(size_t first, float heights[kLanes]) const
{
    const AVoronoiCell& cell = *m_cell;
    uint32_t mask = 0;
    for (int32_t k = 0; k < kLanes; ++k) {
        const size_t c = first + static_cast<size_t>(k);
        bool inside = true;
        if (m_edgeCount > 0) {
            const float side0 = m_edges[0].sideRow - m_sideColumn[c];
            // The test stops at the first edge whose side disagrees in sign with edge 0.
            for (size_t e = 1; e < m_edgeCount && inside; ++e)
                inside = !((m_edges[e].sideRow - m_sideColumn[e * m_stride + c]) * side0 < 0.0f);
        }
        if (!inside)
            continue;
        mask |= 1u << k;
        // Only inside lanes are written; the caller zero-fills the array first.
        heights[k] = cell.m_height;
        if (cell.isWater())
            continue;
        // Edges are tried in order and the loop breaks at the first whose wedge holds the point,
        // blending or not.
        for (size_t e = 0; e < m_edgeCount; ++e) {
            const AEdgeTerms& terms = m_edges[e];
            if (!(m_startColumn[e * m_stride + c] - terms.startRow < 0.0f &&
                    m_endColumn[e * m_stride + c] - terms.endRow >= 0.0f))
                continue;
            if (terms.blends) {
                const float toNeighbourX = m_x[c] - terms.neighbourCentre.x;
                const float toNeighbourY = m_y - terms.neighbourCentre.y;
                const float distanceNeighbour = std::sqrt(toNeighbourX * toNeighbourX + toNeighbourY * toNeighbourY);
                const float dx = m_x[c] - cell.m_centre.x;
                const float dy = m_y - cell.m_centre.y;
                const float distanceOwn = std::sqrt(dx * dx + dy * dy);
                const float sum = distanceNeighbour + distanceOwn;
                if (sum > 0.0f)
                    heights[k] = (cell.m_height * distanceNeighbour + terms.neighbourHeight * distanceOwn) / sum;
            }
            break;
        }
    }
    return mask;
}

#endif

// One per thread: the fills of a segment run on the thread that builds it, and the
// terms keep their capacity from cell to cell.
ACellFill& cellFill()
{
    static thread_local ACellFill fill;
    return fill;
}

// A missing set gives no image, so queueDecal() then draws nothing.
const XKImage* brushImage(const XKImageSet* set, uint16_t index)
{
    return set != nullptr ? set->getImage(index) : nullptr;
}

// Null when there is no resource manager; both draw passes then return without drawing.
XKSpriteBatch* currentBatch()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    return resources != nullptr ? &resources->getSpriteBatch() : nullptr;
}

// The visible half-width grows with the depth below the camera: camera at 100, decal at 20 and
// slopeX 0.5 allow |decal.x - cameraX| up to 40 plus the margin.
bool decalVisible(const AGroundDecal& decal, const ViewFootprint& view, float margin)
{
    const float below = view.cameraHeight - decal.height;
    return std::fabs(decal.x - view.cameraX) - margin <= below * view.slopeX &&
        std::fabs(decal.y - view.cameraY) - margin <= below * view.slopeY;
}

// Rotation is stored as integer cosine and sine scaled by kDecalTrigScale and is divided back
// here.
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
    // The grid is square: resolution samples on each side of a cellSize by cellSize rectangle
    // starting at the origin.
    resize(resolution, resolution);
    setSize(cellSize, cellSize);
    m_rectMinX = originX;
    m_rectMinY = originY;
    m_rectMaxX = originX + cellSize;
    m_rectMaxY = originY + cellSize;
}

void AGroundGrid::resize(int32_t width, int32_t height)
{
    // Any resize counts as a change, even one that keeps the current samples.
    m_changedSinceBuilt = true;
    if (width == m_width && height == m_height && m_samples)
        return;
    // A non-positive size frees the samples and zeroes both dimensions, so every lookup then finds
    // no samples.
    if (width < 1 || height < 1) {
        m_samples.reset();
        m_width = 0;
        m_height = 0;
        return;
    }
    // Samples are value-initialised; earlier contents are lost whenever the dimensions change.
    m_samples = std::make_unique<AGroundPoint[]>(static_cast<size_t>(width) * static_cast<size_t>(height));
    m_width = width;
    m_height = height;
    // Width and height are set first because setSize() derives the samples-per-unit rates from
    // them.
    setSize(m_sizeX, m_sizeY);
}

void AGroundGrid::clear()
{
    m_changedSinceBuilt = true;
    // The owner is dropped as well, so painting and drawing return early until init() runs again.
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
    // Samples per world unit, e.g. 64 samples across 128 units give 0.5; a zero size gives rate 0,
    // and every lookup then lands on column 0.
    m_samplesPerUnitX = sizeX > 0.0f ? static_cast<float>(m_width) / sizeX : 0.0f;
    m_samplesPerUnitY = sizeY > 0.0f ? static_cast<float>(m_height) / sizeY : 0.0f;
}

// [SECTION] Lookups

int32_t AGroundGrid::clampColumn(float localX) const
{
    // Local x to a column, truncated and held to the grid: with rate 0.5, x = 37.9 gives 18, and
    // any negative x gives 0.
    return std::clamp(toIndex(localX * m_samplesPerUnitX), 0, m_width - 1);
}

int32_t AGroundGrid::clampRow(float localY) const
{
    return std::clamp(toIndex(localY * m_samplesPerUnitY), 0, m_height - 1);
}

float AGroundGrid::getHeightAt(float x, float y) const
{
    const AGroundPoint* sample = getPointAt(x, y);
    // Heights are stored as int16 and come back as whole numbers; 0 when the grid has no samples.
    return sample != nullptr ? static_cast<float>(sample->height) : 0.0f;
}

AGroundPoint* AGroundGrid::getPointAt(float x, float y)
{
    if (!m_samples)
        return nullptr;
    // World coordinates are made local to the grid's origin and then clamped, so points off the
    // grid return an edge sample.
    return &sampleAt(clampColumn(x - m_originX), clampRow(y - m_originY));
}

const AGroundPoint* AGroundGrid::getPointAt(float x, float y) const
{
    // Reuses the non-const lookup, which does not change the grid.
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
    // Out-of-range indices read the nearest edge sample, e.g. column -5 reads column 0.
    const int32_t c = std::clamp(column, 0, m_width - 1);
    const int32_t r = std::clamp(row, 0, m_height - 1);
    return static_cast<float>(m_samples[static_cast<size_t>(r * m_width + c)].height);
}

AGroundPoint* AGroundGrid::getPointAtLocal(float localX, float localY)
{
    // Unlike the clamped lookups, this neither clamps nor checks for samples, so the local point
    // must lie in the grid; the index is row-major, column + row * width.
    const int32_t index = toIndex(localX * m_samplesPerUnitX) + toIndex(localY * m_samplesPerUnitY) * m_width;
    return &m_samples[static_cast<size_t>(index)];
}

Color AGroundGrid::bandColor(AGroundColorView view, int32_t column, int32_t colorRow, int32_t rows) const
{
    const XKColorGrid& table = m_owner->getColorView(view);
    // The colour row is scaled by 1/32 of the table's rows and truncated: 64 rows and colour row 5
    // give 10, read at v = 10 / 64.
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
    // Same band as bandColor() plus 0.5, reading the middle of the table row (10.5 / 64 in the
    // same example); noise over the position picks the column.
    const float band = static_cast<float>(static_cast<int32_t>(static_cast<float>(rows) * kBandScale *
                           static_cast<float>(sample->colorRow))) + 0.5f;
    return table.sampleNormalized(fractalNoise01(x, y), band / static_cast<float>(rows));
}

void AGroundGrid::collectDecalsInRect(std::vector<AGroundDecal*>& out, float minX, float minY, float maxX, float maxY)
{
    // The pointers let the caller edit decals, so the built state is kept first.
    markChanged();
    const auto take = [&](std::vector<AGroundDecal>& decals) {
        for (AGroundDecal& decal : decals) {
            if (decal.x >= minX && decal.x <= maxX && decal.y >= minY && decal.y <= maxY)
                out.push_back(&decal);
        }
    };
    // Cliff decals are indices into the ground decals and are not collected separately; the bounds
    // are inclusive and the pointers stay valid only while these vectors do not reallocate.
    take(m_groundDecals);
    take(m_overlayDecals);
    take(m_slopeDecals);
    take(m_waterDecals);
}

// [SECTION] Changes

void AGroundGrid::rasteriseCell(const AVoronoiCell& cell)
{
    m_changedSinceBuilt = true;
    if (!m_samples)
        return;
    const ABox& box = cell.m_box;
    // The columns whose x lies in the cell's box: x grows with the column.
    int32_t firstColumn = 0;
    while (firstColumn < m_width && sampleX(firstColumn) < box.minX)
        ++firstColumn;
    int32_t endColumn = firstColumn;
    while (endColumn < m_width && !(sampleX(endColumn) > box.maxX))
        ++endColumn;
    if (firstColumn >= endColumn)
        return;
    ACellFill& fill = cellFill();
    // The same sampleX() the scan used gives the columns' x, so fill and scan agree on which
    // samples lie in the box.
    fill.prepare(cell, firstColumn, endColumn, [this](int32_t c) { return sampleX(c); });
    const size_t columns = static_cast<size_t>(endColumn - firstColumn);
    for (int32_t r = 0; r < m_height; ++r) {
        // Rows ascend in y, so the first row past box.maxY ends the loop.
        const float y = static_cast<float>(r) * m_sizeY / static_cast<float>(m_height) + m_originY;
        if (y < box.minY)
            continue;
        if (y > box.maxY)
            break;
        fill.beginRow(y);
        AGroundPoint* row = &sampleAt(firstColumn, r);
        for (size_t first = 0; first < columns; first += ACellFill::kLanes) {
            float heights[ACellFill::kLanes] = {};
            const uint32_t inside = fill.block(first, heights);
            // The last group may hold padded columns; only the real ones are written.
            const size_t lanes = std::min<size_t>(ACellFill::kLanes, columns - first);
            for (size_t k = 0; k < lanes; ++k) {
                if ((inside & (1u << k)) == 0)
                    continue;
                AGroundPoint& sample = row[first + k];
                sample.kind = kGroundPlain;
                // Heights are truncated toward zero and held to int16, e.g. 12.7 gives 12 and -3.2
                // gives -3.
                sample.height = static_cast<int16_t>(std::clamp(toIndex(heights[k]), -32768, 32767));
                sample.colorRow = static_cast<uint8_t>(cell.m_colorBand);
            }
        }
    }
}

float AGroundGrid::sampleX(int32_t column) const
{
    // Column to world x, e.g. column 3 of 64 over 128 units from origin 1000 gives 1006.
    return static_cast<float>(column) * m_sizeX / static_cast<float>(m_width) + m_originX;
}

void AGroundGrid::setKindInRadius(glm::vec2 point, float radius, uint8_t kind)
{
    // Marks the change before any sample moves, so the built state kept by markChanged() still
    // holds the old samples.
    markChanged();
    if (!m_samples)
        return;
    // The radius is converted with the x rate only, for both axes.
    const int32_t r = std::max(toIndex(m_samplesPerUnitX * radius), 0);
    const int32_t cx = toIndex(m_samplesPerUnitX * (point.x - m_originX));
    const int32_t cy = toIndex((point.y - m_originY) * m_samplesPerUnitY);
    // dy and dx run over [-r, r), cut to the grid.
    const int64_t firstY = std::max<int64_t>(-r, -static_cast<int64_t>(cy));
    const int64_t endY = std::min<int64_t>(r, static_cast<int64_t>(m_height) - cy);
    const int64_t firstX = std::max<int64_t>(-r, -static_cast<int64_t>(cx));
    const int64_t endX = std::min<int64_t>(r, static_cast<int64_t>(m_width) - cx);
    // A sample is painted when dx * dx + dy * dy <= r * r; with r = 2 the loops cover -2 to 1 on
    // each axis.
    const int64_t r2 = static_cast<int64_t>(r) * r;
    for (int64_t dy = firstY; dy < endY; ++dy) {
        for (int64_t dx = firstX; dx < endX; ++dx) {
            if (dx * dx + dy * dy > r2)
                continue;
            AGroundPoint& sample = sampleAt(static_cast<int32_t>(cx + dx), static_cast<int32_t>(cy + dy));
            // Kinds from kGroundFirstFixed up are never repainted.
            if (sample.kind >= kGroundFirstFixed)
                continue;
            // A plain sample is lowered by 4 before its kind changes, so this happens once per
            // sample.
            if (sample.kind == kGroundPlain)
                sample.height = static_cast<int16_t>(std::max(static_cast<int32_t>(sample.height - kPaintLowering), -32768));
            // Path overrides any unfixed kind and sinks again on every paint, e.g. 10 becomes 9.85
            // and is stored as 9; other kinds only raise the kind, never lower it.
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
    // Samples are set first: paintDecalsInDisc() repaints only decals whose sample already has the
    // new kind.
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
    markChanged();
    if (m_owner == nullptr || !m_samples)
        return;
    XKRandom& random = m_owner->m_random;
    // Path paints use the path table; pattern uses the first pattern table and any other kind the
    // second.
    const AGroundColorView view = path || kind == kGroundPath ? kColorViewPath
        : kind == kGroundPattern                              ? kColorViewPattern
                                                              : kColorViewPattern2;
    const XKColorGrid& table = m_owner->getColorView(view);
    // For non-path paints the band rows come from the ground table, not the pattern table.
    const int32_t rows = path ? table.height() : m_owner->getColorView(kColorViewGround).height();
    const XKImageSet* brushes = m_owner->getBrushSet(kBrushPathTopview);
    const uint32_t imageCount = brushes != nullptr ? static_cast<uint32_t>(brushes->getImageCount()) : 0u;
    const float radiusSq = radius * radius;
    // Every repainted decal draws from the owner's random in a fixed order: two percents, a column
    // when the accent hits and the table is at least three wide, a height jitter and an image
    // word; changing that order changes every later decal.
    for (AGroundDecal& decal : m_groundDecals) {
        const float dx = decal.x - point.x;
        const float dy = decal.y - point.y;
        // Strictly inside the disc; a decal exactly on the radius keeps its look.
        if (!(dx * dx + dy * dy < radiusSq))
            continue;
        // Cannot be null here because the grid has samples; the lookup clamps to the grid.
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
        // With no brush images, every decal takes image 0.
        decal.image = static_cast<uint16_t>(imageCount > 0 ? word % imageCount : 0u);
        if (path)
            decal.type = shadowed ? kDecalPathShadowed : kDecalPath;
        else
            decal.type = shadowed ? kDecalPatternShadowed : kDecalPattern;
        // The decal sits on its sample's height plus a jitter in [-1, 1].
        decal.height = static_cast<float>(sample->height) + dh;
        decal.color = color.packed();
    }
}

void AGroundGrid::darkenDecalsNear(glm::vec2 point, float height)
{
    markChanged();
    // Only slope decals are darkened; the ground, overlay and water decals keep their colour.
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
        // Decals with bit 0 or either bit of 0x30 in their type draw from the topview brushes (bit
        // 0 clear means the path sets); the rest are beach or water and are skipped at scale 0.
        if ((type & 1u) != 0 || (type & 0x30u) != 0) {
            const bool path = (type & 1u) == 0;
            // Bit 1 adds a shadow, queued first at the shadow offset and slightly below the decal.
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
        // Slope decals and their decorations test visibility with different margins and draw from
        // different brush sets.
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
    // The shadow pass tests a sphere around each decal against the view volume and draws slope
    // decals at kShadowSlopeScale of their size.
    for (const AGroundDecal& decal : m_slopeDecals) {
        const bool slope = decal.type == kDecalSlope;
        const float radius = slope ? kDecalViewMargin : kSlopeDecoViewMargin;
        if (viewVolumeContainsSphere(volume, {decal.x, decal.y, decal.height}, radius))
            queueDecal(*batch, m_owner->getBrushSet(slope ? kBrushSlope : kBrushSlopeDeco), decal, none, decal.height,
                decal.color, decal.scale * kShadowSlopeScale);
    }
    const XKImageSet* topview = m_owner->getBrushSet(kBrushTopview);
    for (uint32_t index : m_cliffDecals) {
        // Indices past the ground decals are skipped rather than read.
        if (index >= m_groundDecals.size())
            continue;
        const AGroundDecal& decal = m_groundDecals[index];
        if (viewVolumeContainsSphere(volume, {decal.x, decal.y, decal.height}, kDecalViewMargin))
            queueDecal(*batch, topview, decal, none, decal.height - kCliffDecalDepthOffset, decal.color, decal.scale);
    }
}

// [SECTION] Stored state

// The built state of a grid, little-endian without padding:
//   u32 column, u32 row, f32 lowest height, f32 highest height,
//   u32 ground decals (400), u32 slope decals, u32 overlay decals, u32 cliff decals,
//   u32 sample runs,
//   the samples in row order as runs of 8 bytes (u32 length, then the sample: i16
//   height, u8 colour row, u8 kind): a cell's samples mostly repeat one value,
//   the ground decals of 32 bytes each (the AGroundDecal fields in order), then
//   the slope and overlay decals, then the cliff decals as u32 indices into the
//   ground decals.
namespace {

// Nine 4-byte head fields: column, row, the two heights and five counts.
constexpr size_t kStateHeadBytes = 36;
// A 4-byte run length followed by the 4-byte sample.
constexpr size_t kSampleRunBytes = 8;

template <typename T>
void appendRaw(std::string& out, const T& value)
{
    // Writes the value's bytes as they are in memory.
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

template <typename T>
void appendAll(std::string& out, const std::vector<T>& values)
{
    if (!values.empty())
        out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

template <typename T>
T loadRaw(const char* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <typename T>
void loadAll(const char*& at, std::vector<T>& values, size_t count)
{
    values.resize(count);
    if (count > 0)
        std::memcpy(values.data(), at, count * sizeof(T));
    // Advances past the read bytes so the next section starts right after, even for zero items.
    at += count * sizeof(T);
}

bool isSoundDecal(const AGroundDecal& decal, const AGroundBounds& bounds)
{
    // Position bounds are inclusive; a NaN position fails every comparison and is refused, as are
    // infinite or NaN angle, scale and height.
    return isKnownDecalType(decal.type) && decal.x >= bounds.minX && decal.x <= bounds.maxX &&
        decal.y >= bounds.minY && decal.y <= bounds.maxY && std::isfinite(decal.angle) &&
        std::isfinite(decal.scale) && std::isfinite(decal.height);
}

bool areSoundDecals(const std::vector<AGroundDecal>& decals, const AGroundBounds& bounds)
{
    return std::all_of(decals.begin(), decals.end(),
        [&bounds](const AGroundDecal& decal) { return isSoundDecal(decal, bounds); });
}

} // namespace

bool isKnownDecalType(uint16_t type)
{
    // Exactly the thirteen types below are accepted; any other stored value is refused when
    // parsing.
    switch (type) {
    case kDecalBeach:
    case kDecalGround:
    case kDecalGroundShadowed:
    case kDecalSlope:
    case kDecalSlopeDeco:
    case kDecalPath:
    case kDecalPathShadowed:
    case kDecalPattern:
    case kDecalPatternShadowed:
    case kDecalShore:
    case kDecalWaterShallow:
    case kDecalWaterMedium:
    case kDecalWaterDeep:
        return true;
    default:
        return false;
    }
}

void AGroundGrid::appendBuiltState(std::string& out) const
{
    const size_t samples = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    const auto same = [](const AGroundPoint& a, const AGroundPoint& b) {
        return a.height == b.height && a.colorRow == b.colorRow && a.kind == b.kind;
    };
    // Runs are counted first because the head carries the run count before the runs: samples A A B
    // A give 3 runs.
    uint32_t runs = 0;
    for (size_t i = 0; i < samples; ++i)
        runs += i == 0 || !same(m_samples[i], m_samples[i - 1]) ? 1u : 0u;
    // Reserves the exact length the state will add.
    out.reserve(out.size() + kStateHeadBytes + runs * kSampleRunBytes +
        (m_groundDecals.size() + m_slopeDecals.size() + m_overlayDecals.size()) * sizeof(AGroundDecal) +
        m_cliffDecals.size() * sizeof(uint32_t));
    appendRaw(out, static_cast<uint32_t>(m_column));
    appendRaw(out, static_cast<uint32_t>(m_row));
    appendRaw(out, m_lowestHeight);
    appendRaw(out, m_highestHeight);
    appendRaw(out, static_cast<uint32_t>(m_groundDecals.size()));
    appendRaw(out, static_cast<uint32_t>(m_slopeDecals.size()));
    appendRaw(out, static_cast<uint32_t>(m_overlayDecals.size()));
    appendRaw(out, static_cast<uint32_t>(m_cliffDecals.size()));
    appendRaw(out, runs);
    // Each run extends while samples match its first one, so adjacent runs always differ.
    for (size_t i = 0; i < samples;) {
        size_t end = i + 1;
        while (end < samples && same(m_samples[end], m_samples[i]))
            ++end;
        appendRaw(out, static_cast<uint32_t>(end - i));
        appendRaw(out, m_samples[i]);
        i = end;
    }
    appendAll(out, m_groundDecals);
    appendAll(out, m_slopeDecals);
    appendAll(out, m_overlayDecals);
    appendAll(out, m_cliffDecals);
}

bool AGroundGrid::parseBuiltState(std::string_view bytes, const AGroundBounds& bounds, AGroundGridState& state,
    const char*& why) const
{
    // The head is checked before any field is read; every failure sets why and returns false,
    // possibly with state partly filled.
    if (bytes.size() < kStateHeadBytes) {
        why = "a grid's state is cut short";
        return false;
    }
    const char* at = bytes.data();
    state.column = static_cast<int32_t>(loadRaw<uint32_t>(at));
    state.row = static_cast<int32_t>(loadRaw<uint32_t>(at + 4));
    state.lowestHeight = loadRaw<float>(at + 8);
    state.highestHeight = loadRaw<float>(at + 12);
    const uint32_t groundCount = loadRaw<uint32_t>(at + 16);
    const uint32_t slopeCount = loadRaw<uint32_t>(at + 20);
    const uint32_t overlayCount = loadRaw<uint32_t>(at + 24);
    const uint32_t cliffCount = loadRaw<uint32_t>(at + 28);
    const uint32_t runCount = loadRaw<uint32_t>(at + 32);
    at += kStateHeadBytes;
    // Bytes stored for another cell of the segment are refused.
    if (state.column != m_column || state.row != m_row) {
        why = "a grid's state is stored for another grid";
        return false;
    }
    // A built ground always has kGroundDecalCount ground decals, and cliff decals index into them,
    // so there can be no more of them.
    if (groundCount != static_cast<uint32_t>(kGroundDecalCount) || cliffCount > groundCount) {
        why = "a grid's decal counts are not those of a built ground";
        return false;
    }
    // The counts are 32-bit: their sizes in 64 bits cannot overflow.
    const uint64_t samples = static_cast<uint64_t>(m_width) * static_cast<uint64_t>(m_height);
    // Each run covers at least one sample, so more runs than samples, or no runs for a non-empty
    // grid, cannot add up.
    if (runCount > samples || (samples > 0 && runCount == 0)) {
        why = "a grid's sample runs cannot cover its samples";
        return false;
    }
    const uint64_t expected = kStateHeadBytes + static_cast<uint64_t>(runCount) * kSampleRunBytes +
        (static_cast<uint64_t>(groundCount) + slopeCount + overlayCount) * sizeof(AGroundDecal) +
        static_cast<uint64_t>(cliffCount) * sizeof(uint32_t);
    // The exact length matches only when every count agrees with the bytes; after this check every
    // read below stays inside them.
    if (expected != bytes.size()) {
        why = "a grid's state is not as long as its counts say";
        return false;
    }
    if (std::isnan(state.lowestHeight) || std::isnan(state.highestHeight)) {
        why = "a grid's height range is not a number";
        return false;
    }
    state.sampleRuns.resize(runCount);
    uint64_t filled = 0;
    for (AGroundSampleRun& run : state.sampleRuns) {
        run.length = loadRaw<uint32_t>(at);
        run.sample = loadRaw<AGroundPoint>(at + 4);
        at += kSampleRunBytes;
        // Tested before adding, so filled never passes samples and a zero-length run is refused.
        if (run.length == 0 || run.length > samples - filled) {
            why = "a grid's sample runs do not add up to its samples";
            return false;
        }
        // Any colour row reads a clamped band (a cell's band comes from the cache
        // as it is); kinds past the deepest water are made by nothing.
        if (run.sample.kind > kGroundWaterDeep) {
            why = "a sample has a kind the builds never make";
            return false;
        }
        filled += run.length;
    }
    if (filled != samples) {
        why = "a grid's sample runs do not add up to its samples";
        return false;
    }
    // Decals are copied whole in the AGroundDecal layout and then checked field by field.
    loadAll(at, state.groundDecals, groundCount);
    loadAll(at, state.slopeDecals, slopeCount);
    loadAll(at, state.overlayDecals, overlayCount);
    loadAll(at, state.cliffDecals, cliffCount);
    if (!areSoundDecals(state.groundDecals, bounds) || !areSoundDecals(state.slopeDecals, bounds) ||
        !areSoundDecals(state.overlayDecals, bounds)) {
        why = "a decal has an unknown type, lies outside the scene or is not a number";
        return false;
    }
    // Cliff indices are checked against the ground decals that drawShadowDecals() reads them from.
    for (const uint32_t index : state.cliffDecals) {
        if (index >= groundCount) {
            why = "a cliff decal is not among the ground decals";
            return false;
        }
    }
    return true;
}

void AGroundGrid::markChanged()
{
    // The first change after a build keeps a copy of the built state while it is still intact;
    // resize(), clear(), rasteriseCell() and the restores set the flag directly and keep no copy.
    if (!m_changedSinceBuilt && m_keptBuiltState.empty() && hasBuiltDecals())
        appendBuiltState(m_keptBuiltState);
    m_changedSinceBuilt = true;
}

bool AGroundGrid::appendStoredState(std::string& out) const
{
    // An unchanged grid writes its current state; a changed one falls back to the copy kept at its
    // first change, and returns false when there is none.
    if (!m_changedSinceBuilt) {
        appendBuiltState(out);
        return true;
    }
    if (m_keptBuiltState.empty())
        return false;
    out += m_keptBuiltState;
    return true;
}

void AGroundGrid::restoreSamples(const AGroundGridState& state)
{
    m_changedSinceBuilt = true;
    const size_t samples = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    size_t covered = 0;
    for (const AGroundSampleRun& run : state.sampleRuns)
        covered += run.length;
    // The runs must cover exactly this grid's samples; in builds without asserts a mismatch or an
    // empty grid leaves the samples as they are.
    assert(covered == samples && "stored samples parsed for another grid");
    if (samples == 0 || covered != samples)
        return;
    AGroundPoint* next = m_samples.get();
    for (const AGroundSampleRun& run : state.sampleRuns)
        next = std::fill_n(next, run.length, run.sample);
}

void AGroundGrid::restoreDecals(AGroundGridState& state)
{
    m_changedSinceBuilt = true;
    m_lowestHeight = state.lowestHeight;
    m_highestHeight = state.highestHeight;
    // The decal vectors are moved out of the state, which is left with moved-from vectors.
    m_groundDecals = std::move(state.groundDecals);
    m_slopeDecals = std::move(state.slopeDecals);
    m_overlayDecals = std::move(state.overlayDecals);
    m_cliffDecals = std::move(state.cliffDecals);
}
