// Water areas: grouping, levelling, loops, outlines, shore decals, shore waves and
// the painting of the water kinds (see water_area.h).
#include "segment/water_area.h"

#include "core/log.h"
#include "core/random.h"
#include "objects/voronoi_graph.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/image_set.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// Vectors shorter than this are treated as having no direction by unitOrZero and unitOrSame.
constexpr float kTinyLength = 1e-8f;
// A product of two orientations below this counts as "opposite sides or touching", so segments
// that share an endpoint or lie on one line also count as crossing.
constexpr float kCrossEpsilon = 1e-8f;
// A quarter turn; placeShoreDecals adds zero to three of these to a decal's angle.
constexpr float kHalfPi = 1.5707964f;
constexpr int32_t kSplineChords = 8;        // chords per piece when a piece's length is estimated
constexpr float kWaveSpacing = 300.0f / 32.0f;
constexpr float kWaveSpacingTight = 150.0f / 32.0f;

// Animations loaded by build into m_shortFaders and m_longFaders; names that the resource manager
// doesn't return are left out of the lists.
const char* const kShortFaderNames[] = {
    "data/particles/water/fadershort/01",
    "data/particles/water/fadershort/02",
    "data/particles/water/fadershort/03",
};
const char* const kLongFaderNames[] = {"data/particles/water/faderlong/01"};

// One offsetting step of the outline table: offset, noise amount, bend amount.
struct OffsetStep {
    float a, b, c;
};

// Cross product of (u - x) and (v - x), which is twice the signed area of the triangle x, u, v;
// zero when the three points lie on one line, and the sign tells which side of the line x-u the
// point v is on.
float orient(glm::vec2 x, glm::vec2 u, glm::vec2 v)
{
    return (u.x - x.x) * (v.y - x.y) - (v.x - x.x) * (u.y - x.y);
}

bool segmentsCross(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d)
{
    // True when c and d are not strictly on one side of line a-b and a and b are not strictly on
    // one side of line c-d.
    return orient(c, a, b) * orient(d, a, b) < kCrossEpsilon && orient(a, c, d) * orient(b, c, d) < kCrossEpsilon;
}

glm::vec2 unitOrZero(glm::vec2 v)
{
    const float length = glm::length(v);
    // A zero result makes any later dot product 0, so untangle's "< 0" test fails for a vector
    // that has no direction.
    return length > kTinyLength ? v / length : glm::vec2{0.0f};
}

glm::vec2 unitOrSame(glm::vec2 v)
{
    const float length = glm::length(v);
    // Unlike unitOrZero, a tiny vector comes back unchanged, so a normal built from two equal
    // points stays zero rather than dividing by zero.
    return length > kTinyLength ? v / length : v;
}

glm::vec2 positionOf(const AWaterOutlineVertex& v)
{
    return {v.x, v.y};
}

glm::vec2 normalOf(const AWaterOutlineVertex& v)
{
    return {v.nx, v.ny};
}

// Walks the closed outline and, where edge pa-pb crosses a later edge pc-pd while pc lies behind
// pb's normal and pb lies behind pc's normal (the outline has folded over itself), moves the
// vertices from i up to the one before pd onto one point. Outlines of fewer than three vertices
// are left as they are.
void untangle(AWaterOutline& w)
{
    const int32_t n = static_cast<int32_t>(w.size());
    if (n < 3)
        return;
    // Indices wrap modulo n, so a fold found near the end can collapse vertices at the start of
    // the outline.
    auto at = [&](int32_t k) -> AWaterOutlineVertex& { return w[static_cast<size_t>(k % n)]; };
    glm::vec2 pa = positionOf(w[static_cast<size_t>(n - 1)]);
    int32_t i = 0;
    while (i < n) {
        const glm::vec2 pb = positionOf(at(i));
        const glm::vec2 nb = normalOf(at(i));
        glm::vec2 pc = pb;
        glm::vec2 nc = nb;
        bool collapsed = false;
        // j stops at n - 2, so pd is at most the vertex before pa and the edge pc-pd never ends at
        // pa. At j = 1 pc equals pb, the two edges share pb and always count as crossing, but u is
        // zero then, so no collapse happens.
        for (int32_t j = 1; j <= n - 2; ++j) {
            const glm::vec2 pd = positionOf(at(i + j));
            if (segmentsCross(pa, pb, pc, pd)) {
                const glm::vec2 u = unitOrZero(pc - pb);
                const glm::vec2 v = unitOrZero(pb - pc);
                if (glm::dot(u, nb) < 0.0f && glm::dot(v, nc) < 0.0f) {
                    // The collapsed vertices sit midway between pa and pd with a normal
                    // perpendicular to the chord from pd to pa, and lose their bend.
                    const glm::vec2 mid = (pa + pd) * 0.5f;
                    const glm::vec2 normal = unitOrSame({-(pa.y - pd.y), pa.x - pd.x});
                    for (int32_t k = 0; k < j; ++k) {
                        AWaterOutlineVertex& vertex = at(i + k);
                        vertex.x = mid.x;
                        vertex.y = mid.y;
                        vertex.nx = normal.x;
                        vertex.ny = normal.y;
                        vertex.bend = 0.0f;
                    }
                    collapsed = true;
                    // Scanning resumes after pd, which is kept, with pd as the previous point; a
                    // fold that wraps past the end finishes the walk.
                    if (i + j >= n) {
                        i = n;
                    } else {
                        i = i + j + 1;
                        pa = pd;
                    }
                    break;
                }
            }
            pc = pd;
            nc = normalOf(at(i + j));
        }
        if (!collapsed) {
            pa = pb;
            ++i;
        }
    }
}

void growBox(ABox& box, float x, float y)
{
    box.minX = std::min(box.minX, x);
    box.minY = std::min(box.minY, y);
    box.maxX = std::max(box.maxX, x);
    box.maxY = std::max(box.maxY, y);
}

// Approximates the piece's arc length by the sum of 8 chords at evenly spaced parameters. Chords
// never exceed the arc, so curved pieces come out slightly short.
float pieceLength(const AWaterSplinePiece& piece)
{
    float length = 0.0f;
    glm::vec2 last = piece.pointAt(0.0f);
    for (int32_t k = 1; k <= kSplineChords; ++k) {
        const glm::vec2 p = piece.pointAt(static_cast<float>(k) / static_cast<float>(kSplineChords));
        length += glm::distance(last, p);
        last = p;
    }
    return length;
}

XKImageAnimation* pickFader(const std::vector<XKImageAnimation*>& faders)
{
    const uint32_t word = randomUInt32(); // drawn also without faders, so the sequence never depends on them
    if (faders.empty())
        return nullptr;
    // The draw is reduced modulo the list size; with the three short faders a word of 7 picks
    // index 1.
    return faders[word % static_cast<uint32_t>(faders.size())];
}

// A new animation on the cursor keeps the frame index when it has that many frames.
void setFader(XKAnimationCursor& cursor, XKImageAnimation* animation)
{
    if (animation == nullptr || cursor.animation == animation)
        return;
    cursor.animation = animation;
    const int32_t frames = animation->getFrameCount();
    // Otherwise the frame is clamped to the last one; an animation with no frames leaves the frame
    // index as it was.
    if (frames > 0 && cursor.frame >= frames)
        cursor.frame = static_cast<uint16_t>(frames - 1);
}

// Releases each loaded animation and empties the list, so a second call releases nothing again;
// build calls it before loading anew.
void releaseAll(std::vector<XKImageAnimation*>& animations)
{
    for (XKImageAnimation* animation : animations)
        if (animation != nullptr)
            animation->release();
    animations.clear();
}

// The ground-grid range under a rectangle and the kind mask over it.
struct KindMask {
    // First ground grid covered, by column and row of the segment's grid map.
    int32_t firstColumn = 0;
    int32_t firstRow = 0;
    // Number of ground grids covered in each direction, both inclusive of the grids under the
    // rectangle's edges.
    int32_t columns = 0;
    int32_t rows = 0;
    // Mask bytes per ground grid along one side.
    int32_t resolution = 0;
    // Bytes per mask line: columns * resolution, e.g. 3 grids at resolution 16 give 48.
    int32_t stride = 0;
    std::vector<uint8_t> bytes;
};

// The ground-grid range under a rectangle, without the mask's bytes.
bool findGridRange(const AWorldSegment& segment, const ABox& rect, KindMask& mask)
{
    // Fails on an empty grid map or a cell size that isn't positive; the negated test also rejects
    // a NaN cell size.
    if (segment.m_gridWidth <= 0 || segment.m_gridHeight <= 0 || segment.m_gridResolution <= 0 ||
        !(segment.m_cellSize > 0.0f))
        return false;
    auto column = [&](float x) {
        // The clamp to [-1, 1e6] keeps the float-to-int cast within range, a non-finite value goes
        // to column 0, and the result is clamped into the grid. Example: origin 0, cell size 64, x
        // = 200 gives 3.125 and column 3, x = -10 gives -0.16, which truncates to column 0.
        const float c = (x - segment.m_originX) / segment.m_cellSize;
        return std::clamp(std::isfinite(c) ? static_cast<int32_t>(std::clamp(c, -1.0f, 1.0e6f)) : 0, 0,
            segment.m_gridWidth - 1);
    };
    auto row = [&](float y) {
        const float r = (y - segment.m_originY) / segment.m_cellSize;
        return std::clamp(std::isfinite(r) ? static_cast<int32_t>(std::clamp(r, -1.0f, 1.0e6f)) : 0, 0,
            segment.m_gridHeight - 1);
    };
    mask.firstColumn = column(rect.minX);
    mask.firstRow = row(rect.minY);
    // Inclusive count: with cell size 64 and rect x from 10 to 200 the columns run from 0 to 3, so
    // columns is 4.
    mask.columns = column(rect.maxX) - mask.firstColumn + 1;
    mask.rows = row(rect.maxY) - mask.firstRow + 1;
    mask.resolution = segment.m_gridResolution;
    mask.stride = mask.columns * mask.resolution;
    return true;
}

bool makeMask(const AWorldSegment& segment, const ABox& rect, KindMask& mask)
{
    if (!findGridRange(segment, rect, mask))
        return false;
    // Every byte starts at 0 and keeps it wherever paintMask's kindOf returns 0.
    mask.bytes.assign(static_cast<size_t>(mask.stride) * static_cast<size_t>(mask.rows * mask.resolution), 0);
    return true;
}

// The grids of the mask's range that exist, with the offset of each one's block in
// the mask's bytes.
template <typename Visit>
void forEachGridOfMask(AWorldSegment& segment, const KindMask& mask, Visit visit)
{
    for (int32_t r = 0; r < mask.rows; ++r) {
        for (int32_t c = 0; c < mask.columns; ++c) {
            // The segment's grid map is row-major with m_gridWidth grids per row; indices beyond
            // the map and empty slots are skipped.
            const size_t index = static_cast<size_t>(mask.firstRow + r) * static_cast<size_t>(segment.m_gridWidth) +
                static_cast<size_t>(mask.firstColumn + c);
            if (index >= segment.m_groundGridMap.size() || segment.m_groundGridMap[index] == nullptr)
                continue;
            // Offset of the grid's top-left byte. Example: resolution 16 and stride 48 put grid
            // row 1, column 2 at 16 * 48 + 32 = 800.
            const size_t offset = static_cast<size_t>(r * mask.resolution) * static_cast<size_t>(mask.stride) +
                static_cast<size_t>(c * mask.resolution);
            visit(*segment.m_groundGridMap[index], offset);
        }
    }
}

// Samples the covered grids at cellSize / resolution spacing from their corner, painting only
// samples inside the area's rectangle, then hands each existing grid its block through
// applyKindMap. kindOf is a state machine along each mask line: it gets the kind chosen at the
// previous sample and returns the next one.
template <typename KindOf>
void paintMask(AWorldSegment& segment, const AWaterArea& area, KindMask& mask, KindOf kindOf)
{
    const float step = segment.m_cellSize / static_cast<float>(mask.resolution);
    const float baseX = static_cast<float>(mask.firstColumn) * segment.m_cellSize + segment.m_originX;
    const float baseY = static_cast<float>(mask.firstRow) * segment.m_cellSize + segment.m_originY;
    const int32_t height = mask.rows * mask.resolution;
    for (int32_t i = 0; i < height; ++i) {
        const float y = baseY + static_cast<float>(i) * step;
        if (y < area.m_rect.minY)
            continue;
        // y grows with i, so the first line past the rectangle ends the scan.
        if (y > area.m_rect.maxY)
            break;
        // The state starts at 0 on every line, so each line is painted from outside the water
        // inward.
        uint8_t state = 0;
        for (int32_t j = 0; j < mask.stride; ++j) {
            const float x = baseX + static_cast<float>(j) * step;
            if (x < area.m_rect.minX)
                continue;
            if (x > area.m_rect.maxX)
                break;
            state = kindOf(glm::vec2{x, y}, state);
            // A returned 0 writes nothing, leaving the byte as it was.
            if (state != 0)
                mask.bytes[static_cast<size_t>(i) * static_cast<size_t>(mask.stride) + static_cast<size_t>(j)] = state;
        }
    }
    forEachGridOfMask(segment, mask, [&](AGroundGrid& grid, size_t offset) {
        applyKindMap(grid, mask.bytes.data() + offset, mask.stride, area);
    });
}

// What painting the area gives the grids besides their samples: its decals, in the
// grids the painting would reach.
void copyDecalsOfArea(AWorldSegment& segment, const AWaterArea& area)
{
    if (!area.m_squareFill && area.m_outlines[0].empty())
        return; // painting such an area reaches no grid
    // Copying decals reads no mask bytes, so only the grid range is found and no byte buffer is
    // allocated.
    KindMask range;
    if (!findGridRange(segment, area.m_rect, range))
        return;
    // Each existing grid in range receives the decals inside its own rectangle.
    forEachGridOfMask(segment, range, [&area](AGroundGrid& grid, size_t) { copyWaterDecals(grid, area); });
}

} // namespace

// [SECTION] Splines

glm::vec2 AWaterSplinePiece::pointAt(float t) const
{
    // Cubic in power form: t = 0 gives (a0x, a0y), t = 1 gives the sum of all four coefficients.
    const float t2 = t * t;
    const float t3 = t2 * t;
    return {a3x * t3 + a2x * t2 + a1x * t + a0x, a3y * t3 + a2y * t2 + a1y * t + a0y};
}

glm::vec2 AWaterSplinePiece::directionAt(float t) const
{
    // Derivative of pointAt with respect to t, used as the curve's direction.
    return {3.0f * a3x * t * t + 2.0f * a2x * t + a1x, 3.0f * a3y * t * t + 2.0f * a2y * t + a1y};
}

void AWaterArea::toSpline(const AWaterOutline& outline, AWaterSpline& spline)
{
    spline.clear();
    spline.reserve(outline.size());
    for (size_t i = 0; i < outline.size(); ++i) {
        const AWaterOutlineVertex& pv = outline[i];
        const AWaterOutlineVertex& qv = outline[(i + 1) % outline.size()];
        const glm::vec2 p = positionOf(pv);
        const glm::vec2 q = positionOf(qv);
        const float g = 0.35f * glm::distance(p, q);
        const glm::vec2 k1 = p + glm::vec2{pv.ny, -pv.nx} * g;
        const glm::vec2 k2 = q - glm::vec2{qv.ny, -qv.nx} * g;
        const glm::vec2 a3 = -p + 3.0f * k1 - 3.0f * k2 + q;
        const glm::vec2 a2 = 3.0f * p - 6.0f * k1 + 3.0f * k2;
        const glm::vec2 a1 = 3.0f * (k1 - p);
        spline.push_back({a3.x, a3.y, a2.x, a2.y, a1.x, a1.y, p.x, p.y});
    }
}

// [SECTION] Inside tests

bool isInsideLoop(const AWaterOutline& outline, glm::vec2 point, float referenceX)
{
    if (outline.empty())
        return false;
    const glm::vec2 r{referenceX, point.y};
    bool inside = false;
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i) {
        const glm::vec2 a = positionOf(outline[i == 0 ? n - 1 : i - 1]);
        const glm::vec2 b = positionOf(outline[i]);
        // Half-open span: an edge counts only when point.y is in [min, max) of its end heights, so
        // a vertex at exactly point.y is counted once and horizontal edges never.
        const bool spans = (a.y <= point.y && point.y < b.y) || (b.y < point.y && point.y <= a.y);
        if (!spans)
            continue;
        // The flip uses the same orientation tests as segmentsCross instead of an intersection x.
        if (orient(a, r, point) * orient(b, r, point) < kCrossEpsilon &&
            orient(r, a, b) * orient(point, a, b) < kCrossEpsilon)
            inside = !inside;
    }
    return inside;
}

// Even-odd ray cast towards +x: each edge straddling point.y flips the result when its crossing
// lies right of the point. An empty polygon gives false, as the loop doesn't run.
bool isInsidePolygon(const std::vector<glm::vec2>& polygon, glm::vec2 point)
{
    bool inside = false;
    const size_t n = polygon.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const glm::vec2 a = polygon[i];
        const glm::vec2 b = polygon[j];
        if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

bool AWaterArea::isInsideOutline(int32_t k, glm::vec2 point) const
{
    // Indices out of range and, for shallow-only areas, the last outline count as outside. The
    // reference x lies kInsideLoopMargin left of the area's rectangle, outside every outline.
    if (k < 0 || k >= kWaterOutlineCount || (k == kWaterOutlineCount - 1 && m_shallowOnly))
        return false;
    return isInsideLoop(m_outlines[static_cast<size_t>(k)], point, m_rect.minX - kInsideLoopMargin);
}

bool AWaterArea::isInHole(glm::vec2 point) const
{
    // Holes are the island loops that chainLoops stored; a point in any of them is outside the
    // water.
    for (const std::vector<glm::vec2>& hole : m_holes)
        if (isInsidePolygon(hole, point))
            return true;
    return false;
}

// [SECTION] Building

AWaterArea::~AWaterArea()
{
    // Releases the fader animations loaded by build and the ripples set up there.
    releaseAll(m_shortFaders);
    releaseAll(m_longFaders);
    m_ripples.releaseRipples();
}

// Updates the edge flags around each changed cell and rasterises the changed cells and their
// neighbours into the ground grids.
void AWaterArea::levelCells(std::vector<AVoronoiCell*>& changed)
{
    for (AVoronoiCell* cell : changed)
        cell->updateEdgeFlagsAround();
    // A cell's samples blend towards its neighbours' heights, so the neighbours of a
    // levelled cell are rasterised again too, each once and in cell order: the ground
    // is then what rasterising every cell at its final height gives, as it is when
    // the scene is read back from its cache.
    std::vector<AVoronoiCell*> redraw(changed.begin(), changed.end());
    for (const AVoronoiCell* cell : changed) {
        for (const AVoronoiEdge& edge : cell->m_edges) {
            if (edge.m_neighbour != nullptr)
                redraw.push_back(edge.m_neighbour);
        }
    }
    // Sorted by index so std::unique sees duplicates next to each other and the redraw happens in
    // cell order.
    std::sort(redraw.begin(), redraw.end(),
        [](const AVoronoiCell* a, const AVoronoiCell* b) { return a->m_index < b->m_index; });
    redraw.erase(std::unique(redraw.begin(), redraw.end()), redraw.end());
    for (const AVoronoiCell* cell : redraw)
        m_segment->applyCellToGroundGrids(*cell);
}

// Splits the border edges into closed loops by joining each edge's end to an unused edge starting
// within the join distance, keeps the largest loop as m_loopEdges and stores the others as hole
// polygons, then levels the land cells along all loops. Returns false if some loop can't be
// closed.
bool AWaterArea::chainLoops(const std::vector<AVoronoiEdge*>& border)
{
    // Every closed loop is chained on its own from edges not used yet, so an island
    // gives a loop of its own instead of a second round of the shore.
    std::vector<bool> used(border.size(), false);
    std::vector<std::vector<AVoronoiEdge*>> loops;
    size_t remaining = border.size();
    while (remaining > 0) {
        std::vector<AVoronoiEdge*> loop;
        size_t first = 0;
        // remaining > 0 guarantees an unused edge exists.
        while (used[first])
            ++first;
        used[first] = true;
        --remaining;
        loop.push_back(border[first]);
        for (;;) {
            const glm::vec2 end = loop.back()->m_end;
            const glm::vec2 gap = end - loop.front()->m_start;
            // A loop closes when its last edge ends near the start of its first. A single edge is
            // not tested, since the gap would then be its own length.
            if (loop.size() > 1 && glm::dot(gap, gap) < kLoopJoinDistanceSq)
                break;
            size_t next = border.size();
            // The first unused edge in border order that starts near the end is taken, so ties
            // follow the order in which build collected the edges.
            for (size_t k = 0; k < border.size(); ++k) {
                const glm::vec2 d = border[k]->m_start - end;
                if (!used[k] && glm::dot(d, d) < kLoopJoinDistanceSq) {
                    next = k;
                    break;
                }
            }
            if (next == border.size()) {
                if (glm::dot(gap, gap) < kLoopJoinDistanceSq)
                    break; // a loop of one edge cannot happen, but closes here
                // Returning here stores no loop or hole and levels no cell; build then makes no
                // outlines.
                logError("couldn't connect water area edges in circle, bad.\n");
                return false;
            }
            used[next] = true;
            --remaining;
            loop.push_back(border[next]);
        }
        loops.push_back(std::move(loop));
    }
    // The shore is the loop that encloses the most area; the others are islands.
    size_t outer = 0;
    float largest = -1.0f;
    for (size_t i = 0; i < loops.size(); ++i) {
        // Shoelace sum: the cross products of each edge's start and end give twice the signed
        // area. Example: the unit square's edges give 0 + 1 + 1 + 0 = 2. The absolute value makes
        // either winding count; on a tie the earlier loop stays.
        float twiceArea = 0.0f;
        for (const AVoronoiEdge* edge : loops[i])
            twiceArea += edge->m_start.x * edge->m_end.y - edge->m_end.x * edge->m_start.y;
        if (std::fabs(twiceArea) > largest) {
            largest = std::fabs(twiceArea);
            outer = i;
        }
    }
    // Never empty when reached from build, which only calls this with border edges.
    m_loopEdges = loops.empty() ? std::vector<AVoronoiEdge*>{} : loops[outer];
    m_holes.clear();
    for (size_t i = 0; i < loops.size(); ++i) {
        if (i == outer)
            continue;
        std::vector<glm::vec2> polygon;
        // A hole is the polygon through its edges' start points, in loop order.
        for (const AVoronoiEdge* edge : loops[i])
            polygon.push_back(edge->m_start);
        m_holes.push_back(std::move(polygon));
    }
    // Every loop's land neighbours meet the water level.
    std::vector<AVoronoiCell*> shore;
    // A border edge's neighbour is outside the area or missing; each distinct neighbour not yet at
    // the water level is raised or lowered to it once.
    for (const std::vector<AVoronoiEdge*>& loop : loops)
        for (AVoronoiEdge* edge : loop)
            if (edge->m_neighbour != nullptr && edge->m_neighbour->m_height != m_waterLevel)
                shore.push_back(edge->m_neighbour);
    std::sort(shore.begin(), shore.end(),
        [](const AVoronoiCell* a, const AVoronoiCell* b) { return a->m_index < b->m_index; });
    shore.erase(std::unique(shore.begin(), shore.end()), shore.end());
    for (AVoronoiCell* cell : shore)
        cell->m_height = m_waterLevel;
    levelCells(shore);
    return true;
}

// Loads the faders, sets up the ripples, sorts and levels the area's cells, collects and chains
// the border edges, then either takes the cells' bounding box for a square fill or builds
// outlines, decals and shore waves. The sort by index is needed for the binary_search below.
void AWaterArea::build(AWorldSegment& segment)
{
    m_segment = &segment;
    // Without a resource manager the fader lists are left as they were.
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        releaseAll(m_shortFaders);
        releaseAll(m_longFaders);
        for (const char* name : kShortFaderNames)
            if (XKImageAnimation* animation = resources->getImageAnimation(name))
                m_shortFaders.push_back(animation);
        for (const char* name : kLongFaderNames)
            if (XKImageAnimation* animation = resources->getImageAnimation(name))
                m_longFaders.push_back(animation);
    }
    m_ripples.initRipples(&segment);
    // An area with no cells keeps its rectangle, outlines, decals and wave pool untouched.
    if (m_cells.empty())
        return;
    std::sort(m_cells.begin(), m_cells.end(),
        [](const AVoronoiCell* a, const AVoronoiCell* b) { return a->m_index < b->m_index; });

    // The mean height; cells already at one height keep it exactly (a float mean of
    // equal values need not give the value back), so a read-back levels nothing.
    float sum = 0.0f;
    bool level = true;
    for (const AVoronoiCell* cell : m_cells) {
        sum += cell->m_height;
        level = level && cell->m_height == m_cells.front()->m_height;
    }
    // Example: heights 10, 10, 10 keep exactly 10; heights 10, 11, 12 give 11.
    m_waterLevel = level ? m_cells.front()->m_height : sum / static_cast<float>(m_cells.size());
    std::vector<AVoronoiCell*> changed;
    for (AVoronoiCell* cell : m_cells) {
        if (cell->m_height != m_waterLevel) {
            cell->m_height = m_waterLevel;
            changed.push_back(cell);
        }
    }
    levelCells(changed);

    std::vector<AVoronoiEdge*> border;
    for (AVoronoiCell* cell : m_cells) {
        for (AVoronoiEdge& edge : cell->m_edges) {
            // An edge lies on the border when it has no neighbour or its neighbour isn't one of
            // the area's cells.
            if (edge.m_neighbour == nullptr ||
                !std::binary_search(m_cells.begin(), m_cells.end(), edge.m_neighbour,
                    [](const AVoronoiCell* a, const AVoronoiCell* b) { return a->m_index < b->m_index; }))
                border.push_back(&edge);
        }
    }
    // Without a closed border the area gets no rectangle, outlines, decals or waves from this
    // call.
    if (border.empty() || !chainLoops(border))
        return;

    // A square fill covers the union of the cell boxes; its wave pool is set up but no shore wave
    // is spawned and the outlines stay empty.
    if (m_squareFill) {
        m_rect = m_cells[0]->m_box;
        for (const AVoronoiCell* cell : m_cells) {
            growBox(m_rect, cell->m_box.minX, cell->m_box.minY);
            growBox(m_rect, cell->m_box.maxX, cell->m_box.maxY);
        }
        m_waves.init(kSquareWaveCapacity);
        return;
    }
    buildOutlines();
    spawnShoreWaves();
}

// Two passes: first every vertex is pushed along its normal by offset plus noiseAmount times the
// noise at its position; then target vertex i sits midway on the pushed edge from i - 1 to i, with
// that edge's perpendicular as its normal, which also smooths the outline. The target always has
// as many vertices as the source.
void AWaterArea::offsetOutline(float offset, float noiseAmount, float bendAmount, const AWaterOutline& source,
    AWaterOutline& target) const
{
    const size_t n = source.size();
    target.resize(n);
    if (n == 0)
        return;
    std::vector<glm::vec2> pushed(n);
    for (size_t i = 0; i < n; ++i) {
        const AWaterOutlineVertex& v = source[i];
        const float d = offset + noiseAmount * fractalNoiseNormalized(v.x, v.y);
        pushed[i] = positionOf(v) + normalOf(v) * d;
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t prev = i == 0 ? n - 1 : i - 1;
        const AWaterOutlineVertex& v = source[i];
        const AWaterOutlineVertex& u = source[prev];
        // Sine of the turn between the previous normal and this one; the clamp keeps asin finite
        // under rounding. Example: previous (0, 1), this (1, 0) gives 1, so a bend of pi/2; the
        // reverse turn gives -pi/2, which max cuts to 0.
        const float sine = std::clamp(v.nx * u.ny - v.ny * u.nx, -1.0f, 1.0f);
        const float bend = std::max(0.0f, std::asin(sine));
        const glm::vec2 step = pushed[i] - pushed[prev];
        const glm::vec2 s = unitOrSame({-step.y, step.x});
        const glm::vec2 mid = (pushed[prev] + pushed[i]) * 0.5f;
        AWaterOutlineVertex& w = target[i];
        // Bent vertices also move along the new normal by bend * bendAmount; border vertices
        // neither move nor keep a bend, so the segment's edge stays straight.
        const glm::vec2 at = v.border != 0 ? mid : mid + s * bend * bendAmount;
        w.x = at.x;
        w.y = at.y;
        w.nx = s.x;
        w.ny = s.y;
        w.bend = v.border != 0 ? 0.0f : bend;
        w.border = v.border;
    }
    // Untangling folds here keeps later passes from building on a looped outline.
    untangle(target);
}

// Builds the base outline from the loop edges, derives the nested water outlines and the wave
// outlines from it by repeated offsetting, turns them all into splines, sets the area's rectangle
// and places the shore decals.
void AWaterArea::buildOutlines()
{
    // Base outline: one vertex per loop edge, a straight run along the border of the
    // segment's cells kept as its first edge (and the loop's last edge).
    m_baseOutline.clear();
    const size_t count = m_loopEdges.size();
    glm::vec2 lastBorderNormal{0.0f};
    bool inBorderRun = false;
    for (size_t i = 0; i < count; ++i) {
        const AVoronoiEdge& edge = *m_loopEdges[i];
        // One vertex at each edge's midpoint, with the edge's normal.
        AWaterOutlineVertex v{edge.m_midpoint.x, edge.m_midpoint.y, edge.m_normal.x, edge.m_normal.y, 0.0f, 0};
        if (edge.m_neighbour != nullptr) {
            inBorderRun = false;
            m_baseOutline.push_back(v);
            continue;
        }
        v.border = 1;
        const glm::vec2 d = edge.m_normal - lastBorderNormal;
        // Squared normal differences under 1e-12 count as the same direction, so only edges whose
        // normals are essentially equal are merged.
        if (!inBorderRun || glm::dot(d, d) >= 1e-12f || i + 1 == count) {
            m_baseOutline.push_back(v);
            lastBorderNormal = edge.m_normal;
        }
        inBorderRun = true;
    }

    AWaterOutline a;
    AWaterOutline b;
    auto run = [this](const OffsetStep& s, const AWaterOutline& from, AWaterOutline& to) {
        offsetOutline(s.a, s.b, s.c, from, to);
    };
    // Outlines are chained, each made from the previous with a and b as scratch. Summing the
    // offsets, before noise, outline 0 lies 20 along the normals from the base, outline 1 at 35,
    // outline 2 at 41 and outline 3 at 43; the zero-offset passes only smooth and bend.
    run({8, 3, 0}, m_baseOutline, a);
    run({8, 3, 0}, a, b);
    run({4, 3, 0}, b, m_outlines[0]);
    run({5, 10, 0}, m_outlines[0], a);
    run({5, 10, 0}, a, b);
    run({5, 5, 0}, b, m_outlines[1]);
    run({2, 3, 44}, m_outlines[1], a);
    run({2, 3, 44}, a, b);
    run({2, 3, 44}, b, m_outlines[2]);
    run({1, 3, 25}, m_outlines[2], a);
    for (int32_t k = 0; k < 3; ++k) {
        run({0, 3, 23}, a, b);
        run({0, 3, 23}, b, a);
    }
    run({1, 3, 25}, a, m_outlines[3]);
    // Twenty passes of offset 3 put outline 4 60 beyond outline 3, at 103 before noise.
    run({3, 15, 20}, m_outlines[3], a);
    for (int32_t k = 0; k < 9; ++k) {
        run({3, 15, 20}, a, b);
        run({3, 15, 20}, b, a);
    }
    run({3, 15, 20}, a, m_outlines[4]);
    // The wave outlines start from outline 3, the first at 48 before noise, and each later one
    // lies four passes of 5, that is 20, beyond the previous.
    run({5, 7, 30}, m_outlines[3], m_waveOutlines[0]);
    for (int32_t k = 0; k < kWaveOutlineCount - 1; ++k) {
        run({5, 7, 30}, m_waveOutlines[static_cast<size_t>(k)], a);
        run({5, 7, 30}, a, b);
        run({5, 7, 30}, b, a);
        run({5, 7, 30}, a, m_waveOutlines[static_cast<size_t>(k + 1)]);
    }
    for (int32_t k = 0; k < kWaterOutlineCount; ++k)
        toSpline(m_outlines[static_cast<size_t>(k)], m_outlineSplines[static_cast<size_t>(k)]);
    for (int32_t k = 0; k < kWaveOutlineCount; ++k)
        toSpline(m_waveOutlines[static_cast<size_t>(k)], m_waveSplines[static_cast<size_t>(k)]);

    // The rectangle covers every cell box, every water outline vertex and the first wave outline
    // only; the later wave outlines are not added.
    m_rect = m_cells[0]->m_box;
    for (const AVoronoiCell* cell : m_cells) {
        growBox(m_rect, cell->m_box.minX, cell->m_box.minY);
        growBox(m_rect, cell->m_box.maxX, cell->m_box.maxY);
    }
    for (const AWaterOutline& outline : m_outlines)
        for (const AWaterOutlineVertex& v : outline)
            growBox(m_rect, v.x, v.y);
    for (const AWaterOutlineVertex& v : m_waveOutlines[0])
        growBox(m_rect, v.x, v.y);

    // Row 0 of the water colour view gives one colour per decal ring.
    const XKColorGrid& colors = m_segment->getColorView(kColorViewWater);
    const uint32_t c0 = colors.getColorAt(0, 0).packed();
    const uint32_t c1 = colors.getColorAt(1, 0).packed();
    const uint32_t c2 = colors.getColorAt(2, 0).packed();
    // A brush set that is missing counts as 0 images, so placeShoreDecals makes no decal for it.
    auto imagesOf = [this](AGroundBrushSet set) {
        const XKImageSet* images = m_segment->getBrushSet(set);
        return images != nullptr ? static_cast<int32_t>(images->getImageCount()) : 0;
    };
    const int32_t water = imagesOf(kBrushWater);
    const int32_t beach = imagesOf(kBrushBeach);
    const float level = m_waterLevel;
    // Two rows of decals per ring, 55 and 18 behind outlines 3, 2 and 1 (against the spline's
    // left-hand normal), each a little below the water level.
    placeShoreDecals(m_outlineSplines[3], c2, 55.0f, 1.2f, level - 4.8f, 0.0f, 12.0f, water, kDecalWaterShallow);
    placeShoreDecals(m_outlineSplines[3], c2, 18.0f, 1.2f, level - 4.9f, 0.0f, 12.0f, water, kDecalWaterShallow);
    placeShoreDecals(m_outlineSplines[2], c1, 55.0f, 1.0f, level - 4.1f, 0.1f, 14.0f, beach, kDecalShore);
    placeShoreDecals(m_outlineSplines[2], c1, 18.0f, 1.0f, level - 4.2f, 0.1f, 14.0f, beach, kDecalShore);
    placeShoreDecals(m_outlineSplines[1], c0, 55.0f, 1.0f, level - 3.9f, 0.0f, 25.0f, beach, kDecalShore);
    placeShoreDecals(m_outlineSplines[1], c0, 18.0f, 1.0f, level - 3.9f, 0.1f, 14.0f, beach, kDecalShore);
}

// Places decals along each spline piece at roughly spacing intervals, each set back by distance
// against the piece's left-hand normal, with a random brush image, quarter-turn rotation and scale
// jitter drawn from the segment's generator, three draws per decal in fixed order.
void AWaterArea::placeShoreDecals(const AWaterSpline& spline, uint32_t color, float distance, float scale,
    float height, float scaleJitter, float spacing, int32_t brushImageCount, uint16_t decalType)
{
    if (brushImageCount <= 0 || !(spacing > 0.0f))
        return; // no image to draw: no decal, and no draws
    for (const AWaterSplinePiece& piece : spline) {
        const float chord = glm::distance(piece.pointAt(1.0f), piece.pointAt(0.0f)) / spacing;
        // n is the chord length over the spacing, truncated: chord 40 and spacing 12 give n = 3 at
        // t = 0, 1/3 and 2/3. Pieces shorter than the spacing get none; the clamp before the cast
        // guards the conversion, and a non-finite value gives 0.
        const int32_t n = std::isfinite(chord) ? static_cast<int32_t>(std::min(chord, 1.0e5f)) : 0;
        for (int32_t i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n);
            const glm::vec2 d = piece.directionAt(t);
            const glm::vec2 normal = unitOrSame({-d.y, d.x});
            const glm::vec2 p = piece.pointAt(t) - normal * distance;
            AGroundDecal decal;
            decal.type = decalType;
            decal.image = static_cast<uint16_t>(m_segment->m_random.nextUInt32() % static_cast<uint32_t>(brushImageCount));
            const uint32_t quarters = m_segment->m_random.nextUInt32() & 3u;
            const float u = m_segment->m_random.float01();
            decal.x = p.x;
            decal.y = p.y;
            decal.angle = std::atan2(normal.y, normal.x) + static_cast<float>(quarters) * kHalfPi;
            // The scale lies between scale * (1 - scaleJitter) and scale * (1 + scaleJitter), e.g.
            // 0.9 to 1.1 for jitter 0.1 and scale 1.
            decal.scale = (1.0f - scaleJitter + u * 2.0f * scaleJitter) * scale;
            decal.height = height;
            decal.color = color;
            // The angle's cosine and sine are also stored as fixed-point integers scaled by
            // kDecalTrigScale.
            decal.cosine = static_cast<int16_t>(std::cos(decal.angle) * kDecalTrigScale);
            decal.sine = static_cast<int16_t>(std::sin(decal.angle) * kDecalTrigScale);
            m_decals.push_back(decal);
        }
    }
}

// [SECTION] Shore waves

void AWaterArea::spawnShoreWaves()
{
    m_waves.init(kShoreWaveCapacity);
    for (int32_t s = 0; s < kWaveOutlineCount; ++s) {
        const AWaterSpline& spline = m_waveSplines[static_cast<size_t>(s)];
        if (spline.empty())
            continue;
        std::vector<float> lengths(spline.size());
        for (size_t k = 0; k < spline.size(); ++k)
            lengths[k] = pieceLength(spline[k]);
        size_t piece = 0;
        float t = 0.0f;
        bool splineDone = false;
        while (!splineDone) {
            AShoreWaveParticle* wave = m_waves.take();
            // An exhausted pool ends spawning for all remaining splines.
            if (wave == nullptr)
                return;
            wave->cursor = XKAnimationCursor{};
            setFader(wave->cursor, pickFader(m_shortFaders));
            const float sf = static_cast<float>(s);
            // Speed lies in 0.8 to 1.2 minus 0.05 per spline index; width is 0.7 for spline 0,
            // 0.95 to 1.15 for spline 1 and 1.05 to 1.45 for spline 2.
            wave->speed = 0.8f + randomFloat01() * 0.4f - 0.05f * sf;
            wave->width = s == 0 ? 0.7f : 0.85f + sf * (0.1f + randomFloat01() * 0.2f);
            wave->colorRow = randomUInt32() & 3u;
            const float spacing = randomFloat01() * 100.0f < 25.0f ? kWaveSpacingTight : kWaveSpacing;
            wave->z = m_waterLevel - kShoreWaveDepth;
            int32_t stored = 0;
            while (stored < kShoreWavePoints) {
                const float length = lengths[piece];
                // The parameter step turns the spacing into a fraction of the piece: spacing 9.375
                // on a piece 75 long steps t by 0.125.
                const float step = length > 0.0f ? spacing / length : 0.0f;
                // A t above 1, left by a skip, stores nothing and only moves on to the next piece
                // below.
                if (step > 0.0f && t <= 1.0f) {
                    const glm::vec2 p = spline[piece].pointAt(t);
                    const glm::vec2 d = spline[piece].directionAt(t);
                    const glm::vec2 n = unitOrSame({d.y, -d.x});
                    wave->points[static_cast<size_t>(stored++)] = {p.x, p.y, n.x, n.y};
                    t += step;
                } else if (step <= 0.0f) {
                    t += 1.0f;
                }
                if (t >= 1.0f) {
                    // When the spline runs out before the wave is full, the wave at the last live
                    // slot is dropped and this spline is finished.
                    if (piece + 1 >= spline.size()) {
                        m_waves.releaseAt(m_waves.getLiveCount() - 1);
                        splineDone = true;
                        break;
                    }
                    const float oldLength = length;
                    ++piece;
                    const float newLength = lengths[piece];
                    // The overshoot carries into the next piece: t = 1.1 with lengths 50 then 100
                    // gives 0.1 + 0.1 * 0.5 = 0.15.
                    t = newLength > 0.0f ? (t - 1.0f) + (t - 1.0f) * oldLength / newLength : t - 1.0f;
                }
            }
            if (splineDone)
                break;
            // gap is 1, 3, 5 for splines 0, 1, 2, so the chance of skipping ahead is 20%, 60% or
            // (from spline 2 on) always, by up to 0.3 * gap of a piece; otherwise, past mid-piece,
            // a 30% chance steps back 0.2 to 0.4 so waves overlap.
            const float gap = static_cast<float>(2 * s + 1);
            if (randomFloat01() * 100.0f < gap * 20.0f) {
                t += randomFloat01() * 0.3f * gap;
            } else if (t > 0.5f && randomFloat01() * 100.0f < 30.0f) {
                t -= 0.2f + randomFloat01() * 0.2f;
            }
            // The bounding box of the wave's points lets draw skip waves outside the view.
            wave->minX = wave->maxX = wave->points[0].x;
            wave->minY = wave->maxY = wave->points[0].y;
            for (const AShoreWavePoint& point : wave->points) {
                wave->minX = std::min(wave->minX, point.x);
                wave->minY = std::min(wave->minY, point.y);
                wave->maxX = std::max(wave->maxX, point.x);
                wave->maxY = std::max(wave->maxY, point.y);
            }
        }
    }
}

// Advances each wave's animation by dt scaled by its speed and, while its frame is 0, re-picks a
// fader: 75% a short one, 10% a long one, 15% keeps the current one. The check repeats on every
// update that finds frame 0.
void AWaterArea::update(float dt)
{
    for (int32_t i = 0; i < m_waves.getLiveCount(); ++i) {
        AShoreWaveParticle& wave = m_waves.live(i);
        wave.cursor.advance(dt * wave.speed);
        if (wave.cursor.frame != 0)
            continue;
        const float v = randomFloat01() * 100.0f;
        if (v < 75.0f)
            setFader(wave.cursor, pickFader(m_shortFaders));
        else if (v < 85.0f)
            setFader(wave.cursor, pickFader(m_longFaders));
    }
    m_ripples.updateRipples(dt);
}

// viewRect holds the view's minimum x and y in x and y and its maximum in z and w. Each visible
// wave with a valid frame is drawn as its image stretched along the wave's points; ripples are
// drawn even without a segment.
void AWaterArea::draw(const glm::vec4& viewRect) const
{
    if (m_segment != nullptr) {
        const XKColorGrid& colors = m_segment->getColorView(kColorViewWater);
        XKPathPoint points[kShoreWavePoints];
        for (int32_t i = 0; i < m_waves.getLiveCount(); ++i) {
            const AShoreWaveParticle& wave = m_waves.live(i);
            if (wave.maxX < viewRect.x || wave.minX > viewRect.z || wave.maxY < viewRect.y || wave.minY > viewRect.w)
                continue;
            const auto* animation = static_cast<const XKImageAnimation*>(wave.cursor.animation);
            if (animation == nullptr)
                continue;
            const XKImageEntry* entry = animation->getFrame(wave.cursor.frame);
            if (entry == nullptr || entry->getImage() == nullptr)
                continue;
            for (int32_t k = 0; k < kShoreWavePoints; ++k) {
                const AShoreWavePoint& p = wave.points[static_cast<size_t>(k)];
                points[k] = {p.x, p.y, p.nx, p.ny};
            }
            // Width is scaled by the animation's frame scale, depth is the wave's z plus its width
            // times the frame's depth offset, and the colour comes from column 5 of the water view
            // at the wave's colour row.
            entry->getImage()->drawAlongPath(points, kShoreWavePoints, wave.width * animation->getFrameScale(),
                wave.width * entry->depthOffset + wave.z,
                colors.getColorAt(5, static_cast<int32_t>(wave.colorRow)).packed());
        }
    }
    m_ripples.drawRipples();
}

// [SECTION] The segment's areas and the ground kinds

void buildWaterAreas(AWorldSegment& segment, std::vector<std::unique_ptr<AWaterArea>>& out, AWaterKinds kinds)
{
    std::vector<AVoronoiCell>& cells = segment.m_voronoiGraph.getCells();
    std::vector<uint8_t> grouped(cells.size(), 0);
    const size_t firstNew = out.size();
    for (AVoronoiCell& seed : cells) {
        if (!seed.isWater() || grouped[static_cast<size_t>(seed.m_index)] != 0)
            continue;
        // Connected through shared edges; the area sorts its cells when built.
        auto area = std::make_unique<AWaterArea>();
        std::deque<AVoronoiCell*> queue{&seed};
        // grouped is indexed by cell index, so every cell is placed in exactly one area.
        grouped[static_cast<size_t>(seed.m_index)] = 1;
        while (!queue.empty()) {
            AVoronoiCell* cell = queue.front();
            queue.pop_front();
            area->m_cells.push_back(cell);
            if ((cell->m_cellFlags & kCellFlagShallowWater) != 0)
                area->m_shallowOnly = true;
            if ((cell->m_cellFlags & kCellFlagSquareWater) != 0)
                area->m_squareFill = true;
            for (const AVoronoiEdge& edge : cell->m_edges) {
                AVoronoiCell* next = edge.m_neighbour;
                if (next == nullptr || !next->isWater() || next->m_index < 0 ||
                    static_cast<size_t>(next->m_index) >= grouped.size() ||
                    grouped[static_cast<size_t>(next->m_index)] != 0)
                    continue;
                grouped[static_cast<size_t>(next->m_index)] = 1;
                queue.push_back(next);
            }
        }
        out.push_back(std::move(area));
    }
    for (size_t i = firstNew; i < out.size(); ++i) {
        AWaterArea& area = *out[i];
        // Each area is built with the segment's generator reseeded to the same seed and restored
        // afterwards, so an area's decals depend only on the seed and the area, not on how many
        // areas came before.
        segment.m_random.pushState();
        segment.m_random.seed(segment.m_secondGroundSeed);
        area.build(segment);
        // Stored kinds are already in the grids, so only the decals are copied; otherwise the
        // kinds are filled or painted.
        if (kinds == AWaterKinds::kStored)
            copyDecalsOfArea(segment, area);
        else if (area.m_squareFill)
            fillWaterKinds(segment, area);
        else
            paintWaterKinds(segment, area);
        segment.m_random.popState();
    }
}

// Paints shore and water kinds into the mask line by line: along a line the kind moves at most one
// ring per sample, inward when the sample is inside the next outline and outward when it has left
// the current one. Example: a line entering outline 4 after a land sample paints Shore, Shore2,
// Shallow, Medium, then Deep over five samples, keeping every ring visible even where outlines
// crowd together.
void paintWaterKinds(AWorldSegment& segment, const AWaterArea& area)
{
    if (area.m_outlines[0].empty())
        return; // an area without outlines marks nothing
    KindMask mask;
    if (!makeMask(segment, area.m_rect, mask))
        return;
    paintMask(segment, area, mask, [&area](glm::vec2 p, uint8_t state) -> uint8_t {
        if (area.isInHole(p))
            return 0; // island ground; leaving it the shore rings climb again
        auto in = [&](int32_t k) { return area.isInsideOutline(k, p); };
        switch (state) {
        case 0: return in(0) ? kGroundShore : 0;
        case kGroundShore: return in(1) ? kGroundShore2 : (in(0) ? kGroundShore : 0);
        case kGroundShore2: return in(2) ? kGroundWaterShallow : (in(1) ? kGroundShore2 : kGroundShore);
        case kGroundWaterShallow:
            return in(3) ? kGroundWaterMedium : (in(2) ? kGroundWaterShallow : kGroundShore2);
        case kGroundWaterMedium:
            return !area.m_shallowOnly && in(4) ? kGroundWaterDeep
                                                : (in(3) ? kGroundWaterMedium : kGroundWaterShallow);
        default:
            // Shallow-only areas never go deeper than medium.
            if (area.m_shallowOnly)
                return kGroundWaterMedium;
            return in(4) ? kGroundWaterDeep : kGroundWaterMedium;
        }
    });
}

// Every mask sample inside the area's rectangle becomes medium water, whatever the outlines say.
void fillWaterKinds(AWorldSegment& segment, const AWaterArea& area)
{
    KindMask mask;
    if (!makeMask(segment, area.m_rect, mask))
        return;
    paintMask(segment, area, mask, [](glm::vec2, uint8_t) -> uint8_t { return kGroundWaterMedium; });
}

// Writes the block's kinds into the grid's samples and lowers water samples by the depth of their
// kind, then copies the area's decals. Bytes below kGroundFirstFixed, including the untouched 0,
// leave the sample as it is.
void applyKindMap(AGroundGrid& grid, const uint8_t* kinds, int32_t stride, const AWaterArea& area)
{
    grid.markChanged();
    AGroundPoint* samples = grid.samples();
    if (samples != nullptr && kinds != nullptr) {
        for (int32_t r = 0; r < grid.getHeight(); ++r) {
            // Columns stop at the mask's stride even if the grid is wider.
            for (int32_t c = 0; c < grid.getWidth() && c < stride; ++c) {
                const uint8_t kind = kinds[static_cast<size_t>(r) * static_cast<size_t>(stride) + static_cast<size_t>(c)];
                if (kind < kGroundFirstFixed)
                    continue;
                AGroundPoint& sample = grid.sampleAt(c, r);
                float lower = 0.0f;
                if (kind == kGroundWaterShallow)
                    lower = kWaterDepthShallow;
                else if (kind == kGroundWaterMedium)
                    lower = kWaterDepthMedium;
                else if (kind == kGroundWaterDeep)
                    lower = kWaterDepthDeep;
                if (lower > 0.0f) {
                    // The lowering is relative to the current height, so applying a block twice
                    // lowers the samples twice; the clamp keeps the result within int16 range.
                    const float h = std::clamp(static_cast<float>(sample.height) - lower, -32768.0f, 32767.0f);
                    sample.height = static_cast<int16_t>(h);
                }
                sample.kind = kind;
            }
        }
    }
    // Decals are copied even when the grid has no samples or no kinds are given.
    copyWaterDecals(grid, area);
}

// Appends every decal of the area whose position lies inside the grid's rectangle, edges included,
// so a decal on a shared edge goes to both grids; calling again appends the same decals again.
void copyWaterDecals(AGroundGrid& grid, const AWaterArea& area)
{
    for (const AGroundDecal& decal : area.m_decals) {
        if (decal.x >= grid.m_rectMinX && decal.x <= grid.m_rectMaxX && decal.y >= grid.m_rectMinY &&
            decal.y <= grid.m_rectMaxY)
            grid.m_waterDecals.push_back(decal);
    }
}

// Returns the first area whose rectangle contains the point, edges included. Rectangles can
// overlap, so order decides, and a point inside a rectangle need not lie in water.
AWaterArea* findWaterArea(const std::vector<std::unique_ptr<AWaterArea>>& areas, glm::vec2 point)
{
    for (const std::unique_ptr<AWaterArea>& area : areas) {
        const ABox& r = area->m_rect;
        if (point.x >= r.minX && point.x <= r.maxX && point.y >= r.minY && point.y <= r.maxY)
            return area.get();
    }
    return nullptr;
}
