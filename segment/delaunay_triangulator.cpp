// Delaunay triangulation by incremental insertion and the clipped voronoi cells of
// its points. Insertion runs on normalized coordinates (the points and margin
// corners mapped into the unit square) inside one enclosing triangle; the cells are
// built on world coordinates afterwards.
#include "segment/delaunay_triangulator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kThird = 0.33333334f;        // centroid weight
constexpr float kPointsPerBucket = 5.0f;     // average load of the bucket grid
constexpr int32_t kMarginCorners = 4;        // after the n input points
constexpr int32_t kEnclosingCorners = 3;     // after the margin corners
// The enclosing triangle, in normalized coordinates: it holds the unit square with
// room to spare, so every normalized point lies well inside it.
constexpr ADelaunayPoint kEnclosing[kEnclosingCorners] = {{0.5f, 10.0f}, {-9.5f, -5.0f}, {10.5f, -5.0f}};
// A walk in a valid triangulation crosses each triangle at most once; this many
// steps per triangle in use means the walk is cycling on broken arithmetic.
constexpr int32_t kWalkStepsPerTriangle = 4;

// Sizes a work array once; false when the memory is not there.
template <typename T>
bool allocate(std::vector<T>& array, size_t count, const T& value)
{
    try {
        array.assign(count, value);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    std::vector<T>().swap(array);
    return false;
}

template <typename T>
void release(std::vector<T>& array)
{
    std::vector<T>().swap(array);
}

bool isFinite(ADelaunayPoint p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

void boundsOf(const std::vector<ADelaunayPoint>& corners, AVoronoiCellShape& cell)
{
    cell.m_minX = kInfinity;
    cell.m_maxX = -kInfinity;
    cell.m_minY = kInfinity;
    cell.m_maxY = -kInfinity;
    for (const ADelaunayPoint& p : corners) {
        cell.m_minX = std::min(cell.m_minX, p.x);
        cell.m_maxX = std::max(cell.m_maxX, p.x);
        cell.m_minY = std::min(cell.m_minY, p.y);
        cell.m_maxY = std::max(cell.m_maxY, p.y);
    }
}

// One Sutherland-Hodgman pass against the half-plane coordinate >= bound (keepAbove)
// or coordinate <= bound, on x (alongX) or y. A corner on the line is inside but not
// strictly inside. Per edge P -> Q: rule 1 emits P when it is inside; rule 2 emits P
// again and the crossing when P is inside and Q not strictly inside; rule 3 emits the
// crossing and Q when P is not strictly inside and Q is inside. The lower passes take
// the rules in the order 1, 2, 3, the upper ones 1, 3, 2. May throw std::bad_alloc.
void clipPass(const std::vector<ADelaunayPoint>& in, std::vector<ADelaunayPoint>& out, bool alongX, bool keepAbove,
    float bound)
{
    out.clear();
    const size_t count = in.size();
    for (size_t i = 0; i < count; ++i) {
        const ADelaunayPoint p = in[i];
        const ADelaunayPoint q = in[(i + 1) % count];
        const float pv = alongX ? p.x : p.y;
        const float qv = alongX ? q.x : q.y;
        const bool pInside = keepAbove ? pv >= bound : pv <= bound;
        const bool qInside = keepAbove ? qv >= bound : qv <= bound;
        const bool pStrict = keepAbove ? pv > bound : pv < bound;
        const bool qStrict = keepAbove ? qv > bound : qv < bound;
        // Crossing with the line. An edge lying on the line has no single crossing
        // (0 / 0); it is taken at Q, the point the formula gives whenever Q is on the
        // line, so such an edge only adds repeats of its own corners.
        ADelaunayPoint crossing;
        if (alongX) {
            crossing.x = bound;
            crossing.y = q.x == p.x ? q.y : (bound - q.x) * (q.y - p.y) / (q.x - p.x) + q.y;
        } else {
            crossing.x = q.y == p.y ? q.x : (bound - q.y) * (q.x - p.x) / (q.y - p.y) + q.x;
            crossing.y = bound;
        }
        const bool rule2 = pInside && !qStrict;
        const bool rule3 = !pStrict && qInside;
        if (pInside)
            out.push_back(p);
        if (keepAbove) {
            if (rule2) {
                out.push_back(p);
                out.push_back(crossing);
            }
            if (rule3) {
                out.push_back(crossing);
                out.push_back(q);
            }
        } else {
            if (rule3) {
                out.push_back(crossing);
                out.push_back(q);
            }
            if (rule2) {
                out.push_back(p);
                out.push_back(crossing);
            }
        }
    }
}

} // namespace

float orient2d(ADelaunayPoint a, ADelaunayPoint b, ADelaunayPoint c)
{
    return (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
}

float inCircle(ADelaunayPoint t1, ADelaunayPoint t2, ADelaunayPoint t3, ADelaunayPoint s)
{
    const float ax = t1.x - s.x;
    const float ay = t1.y - s.y;
    const float bx = t2.x - s.x;
    const float by = t2.y - s.y;
    const float cx = t3.x - s.x;
    const float cy = t3.y - s.y;
    return (ax * ax + ay * ay) * (bx * cy - by * cx) + (bx * bx + by * by) * (cx * ay - cy * ax) +
           (cx * cx + cy * cy) * (ax * by - ay * bx);
}

ADelaunayPoint circumcenter(ADelaunayPoint t1, ADelaunayPoint t2, ADelaunayPoint t3)
{
    float det = (t2.y - t3.y) * (t2.x - t1.x) - (t2.x - t3.x) * (t2.y - t1.y);
    if (det == 0.0f || std::isnan(det))
        det = kCircumcenterDegenerateDet;
    const float sq1 = t1.x * t1.x + t1.y * t1.y;
    const float sq2 = t2.x * t2.x + t2.y * t2.y;
    const float sq3 = t3.x * t3.x + t3.y * t3.y;
    const float l = -(sq2 - sq1) / 2.0f;
    const float m = -(sq2 - sq3) / 2.0f;
    return {(m * (t2.y - t1.y) - l * (t2.y - t3.y)) / det, (l * (t2.x - t3.x) - m * (t2.x - t1.x)) / det};
}

bool convexHull(std::vector<ADelaunayPoint>& points, std::vector<ADelaunayPoint>& hull)
{
    hull.clear();
    points.erase(std::remove_if(points.begin(), points.end(), [](ADelaunayPoint p) { return !isFinite(p); }),
        points.end());
    std::sort(points.begin(), points.end(),
        [](ADelaunayPoint a, ADelaunayPoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Cross product of (last - second last) and (p - second last): <= 0 means p does
    // not turn left, so the last corner goes.
    const auto turnsLeft = [&hull](ADelaunayPoint p) {
        const ADelaunayPoint last = hull[hull.size() - 1];
        const ADelaunayPoint second = hull[hull.size() - 2];
        return (last.x - second.x) * (p.y - second.y) - (last.y - second.y) * (p.x - second.x) > 0.0f;
    };
    try {
        hull.reserve(points.size() + 1);
        for (const ADelaunayPoint& p : points) {
            while (hull.size() >= 2 && !turnsLeft(p))
                hull.pop_back();
            hull.push_back(p);
        }
        const size_t lowerEnd = hull.size() + 1;
        for (size_t i = points.size(); i-- > 1;) { // points size - 2 down to 0
            const ADelaunayPoint p = points[i - 1];
            while (hull.size() >= lowerEnd && !turnsLeft(p))
                hull.pop_back();
            hull.push_back(p);
        }
    } catch (const std::bad_alloc&) {
        hull.clear();
        return false;
    }
    return true;
}

float polygonArea(const std::vector<ADelaunayPoint>& corners)
{
    float sum = 0.0f;
    const size_t count = corners.size();
    for (size_t i = 0; i < count; ++i) {
        const ADelaunayPoint p = corners[i];
        const ADelaunayPoint q = corners[(i + 1) % count];
        sum += p.x * q.y - q.x * p.y;
    }
    return std::fabs(sum) / 2.0f;
}

// ---------------------------------------------------------------------------------
// Triangulation

bool ADelaunayTriangulator::triangulate(const float* xs, const float* ys, int32_t n)
{
    // Every array is refilled below; the storage of the last triangulation is reused
    // (clear frees it), so the relaxation passes of one build do not go back to the
    // system for memory each time.
    m_triangulated = false;
    m_pointCount = 0;
    m_lastTriangle = 0;
    m_finalCount = 0;
    if (n <= 0 || n > kMaxPoints || xs == nullptr || ys == nullptr) {
        failTriangulation();
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
            failTriangulation();
            return false;
        }
    }

    m_pointCount = n + kMarginCorners;
    const size_t triangleCapacity = 2 * static_cast<size_t>(n) + 14;
    const ADelaunayWorkTriangle emptyTriangle{{-1, -1, -1}, {-1, -1, -1}, 0.0f, 0.0f};
    if (!allocate(m_points, static_cast<size_t>(m_pointCount) + kEnclosingCorners, ADelaunayPoint{0.0f, 0.0f}) ||
        !allocate(m_triangles, triangleCapacity, emptyTriangle) ||
        !allocate(m_legalizeStack, triangleCapacity + 2, int32_t{-1})) {
        failTriangulation();
        return false;
    }

    m_minX = kInfinity;
    m_maxX = -kInfinity;
    m_minY = kInfinity;
    m_maxY = -kInfinity;
    for (int32_t i = 0; i < n; ++i) {
        m_points[i] = {xs[i], ys[i]};
        m_minX = std::min(m_minX, xs[i]);
        m_maxX = std::max(m_maxX, xs[i]);
        m_minY = std::min(m_minY, ys[i]);
        m_maxY = std::max(m_maxY, ys[i]);
    }
    m_points[n + 0] = {m_minX - kMarginDistance, m_minY - kMarginDistance};
    m_points[n + 1] = {m_maxX + kMarginDistance, m_minY - kMarginDistance};
    m_points[n + 2] = {m_maxX + kMarginDistance, m_maxY + kMarginDistance};
    m_points[n + 3] = {m_minX - kMarginDistance, m_maxY + kMarginDistance};

    float width = 0.0f;
    float height = 0.0f;
    if (!normalizePoints(width, height)) {
        failTriangulation();
        return false;
    }
    try {
        initBuckets(0.0f, 0.0f, width / m_scale, height / m_scale, m_pointCount);
    } catch (const std::bad_alloc&) {
        failTriangulation();
        return false;
    } catch (const std::length_error&) {
        failTriangulation();
        return false;
    }

    for (int32_t i = 0; i < kEnclosingCorners; ++i)
        m_points[m_pointCount + i] = kEnclosing[i];
    m_triangles[0] = {{m_pointCount, m_pointCount + 1, m_pointCount + 2}, {-1, -1, -1}, 0.0f, 0.0f};
    registerTriangle(0);

    for (int32_t k = 0; k < m_pointCount; ++k) {
        int32_t t = findStartTriangle(k);
        const AInsertResult located = locateTriangle(t, k);
        if (located == AInsertResult::kLeftOut)
            continue;
        if (located == AInsertResult::kFailed || !splitTriangle(t, k)) {
            failTriangulation();
            return false;
        }
    }

    // The final triangles: those without a corner of the enclosing triangle.
    if (!allocate(m_finalTriangles, static_cast<size_t>(m_lastTriangle) + 1,
            ADelaunayFinalTriangle{{-1, -1, -1}, {-1, -1, -1}, 0.0f, 0.0f})) {
        failTriangulation();
        return false;
    }
    // Single-precision tests can misjudge nearly collinear or nearly cocircular points
    // so that a triangle turns over; the result is then overlapping cells, not a
    // triangulation. (finishTriangles checks the rest of the structure.)
    for (int32_t t = 0; t <= m_lastTriangle; ++t) {
        const ADelaunayWorkTriangle& work = m_triangles[t];
        if (work.corner[0] < m_pointCount && work.corner[1] < m_pointCount && work.corner[2] < m_pointCount) {
            if (orient2d(m_points[work.corner[0]], m_points[work.corner[1]], m_points[work.corner[2]]) < 0.0f) {
                failTriangulation();
                return false;
            }
            ADelaunayFinalTriangle& final = m_finalTriangles[m_finalCount++];
            std::copy(work.corner, work.corner + 3, final.corner);
        }
    }

    for (int32_t i = 0; i < m_pointCount; ++i) {
        m_points[i].x = m_points[i].x * m_scale + m_offsetX;
        m_points[i].y = m_points[i].y * m_scale + m_offsetY;
    }

    if (!finishTriangles()) {
        failTriangulation();
        return false;
    }
    m_triangulated = true;
    return true;
}

void ADelaunayTriangulator::failTriangulation()
{
    clear();
    m_triangulated = false;
    m_pointCount = 0;
    m_lastTriangle = 0;
    m_finalCount = 0;
}

bool ADelaunayTriangulator::normalizePoints(float& width, float& height)
{
    float lowX = kInfinity, highX = -kInfinity, lowY = kInfinity, highY = -kInfinity;
    for (int32_t i = 0; i < m_pointCount; ++i) {
        lowX = std::min(lowX, m_points[i].x);
        highX = std::max(highX, m_points[i].x);
        lowY = std::min(lowY, m_points[i].y);
        highY = std::max(highY, m_points[i].y);
    }
    width = highX - lowX;
    height = highY - lowY;
    m_offsetX = lowX;
    m_offsetY = lowY;
    m_scale = std::max(width, height);
    // The extent must be a positive finite float, or the normalized points are not
    // numbers (points so far out that the margin vanishes in rounding and all are
    // equal, or an extent beyond the float range).
    if (!std::isfinite(m_scale) || !(m_scale > 0.0f))
        return false;
    for (int32_t i = 0; i < m_pointCount; ++i) {
        m_points[i].x = (m_points[i].x - m_offsetX) / m_scale;
        m_points[i].y = (m_points[i].y - m_offsetY) / m_scale;
    }
    return true;
}

void ADelaunayTriangulator::initBuckets(float x0, float y0, float x1, float y1, int32_t count)
{
    m_bucketOriginX = x0;
    m_bucketOriginY = y0;
    const float width = x1 - x0;
    const float height = y1 - y0;
    float size = std::sqrt(height * width / static_cast<float>(count) * kPointsPerBucket);
    // A very flat extent would ask for more buckets along its long side than there
    // are points; no bucket narrower than the extent over the count keeps the grid
    // at most a few buckets per point.
    size = std::max(size, std::max(width, height) / static_cast<float>(count));
    if (!std::isfinite(size) || !(size > 0.0f))
        size = std::max(1.0f, std::max(width, height));
    m_bucketSize = size;
    m_bucketRows = static_cast<int32_t>(height / size + 1.0f);
    m_bucketCols = static_cast<int32_t>(width / size + 1.0f);
    m_bucketCells.assign(static_cast<size_t>(m_bucketRows) * static_cast<size_t>(m_bucketCols), -1);
}

int32_t ADelaunayTriangulator::bucketOf(float x, float y) const
{
    // Clamped before truncation, so that no out-of-range float reaches the integer.
    float fx = (x - m_bucketOriginX) / m_bucketSize;
    float fy = (y - m_bucketOriginY) / m_bucketSize;
    fx = fx >= 0.0f ? std::min(fx, static_cast<float>(m_bucketCols - 1)) : 0.0f;
    fy = fy >= 0.0f ? std::min(fy, static_cast<float>(m_bucketRows - 1)) : 0.0f;
    return static_cast<int32_t>(fx) * m_bucketRows + static_cast<int32_t>(fy);
}

void ADelaunayTriangulator::registerTriangle(int32_t t)
{
    ADelaunayWorkTriangle& triangle = m_triangles[t];
    const ADelaunayPoint& a = m_points[triangle.corner[0]];
    const ADelaunayPoint& b = m_points[triangle.corner[1]];
    const ADelaunayPoint& c = m_points[triangle.corner[2]];
    triangle.centroidX = (a.x + b.x + c.x) * kThird;
    triangle.centroidY = (a.y + b.y + c.y) * kThird;
    m_bucketCells[bucketOf(triangle.centroidX, triangle.centroidY)] = t;
}

int32_t ADelaunayTriangulator::findStartTriangle(int32_t p) const
{
    const int32_t bucket = bucketOf(m_points[p].x, m_points[p].y);
    if (m_bucketCells[bucket] >= 0)
        return m_bucketCells[bucket];
    // Square rings of growing distance, each column by column, low y first.
    const int32_t col = bucket / m_bucketRows;
    const int32_t row = bucket % m_bucketRows;
    const int32_t rings = std::max(m_bucketCols, m_bucketRows);
    for (int32_t r = 1; r <= rings; ++r) {
        for (int32_t dx = -r; dx <= r; ++dx) {
            const int32_t x = col + dx;
            if (x < 0 || x >= m_bucketCols)
                continue;
            const bool side = dx == -r || dx == r;
            for (int32_t dy = -r; dy <= r; dy += side ? 1 : 2 * r) {
                const int32_t y = row + dy;
                if (y < 0 || y >= m_bucketRows)
                    continue;
                const int32_t entry = m_bucketCells[static_cast<size_t>(x) * m_bucketRows + y];
                if (entry >= 0)
                    return entry;
            }
        }
    }
    return 0; // not reached: triangle 0 is registered before the first point
}

ADelaunayTriangulator::AInsertResult ADelaunayTriangulator::locateTriangle(int32_t& t, int32_t p) const
{
    // A walk toward p: leave each triangle across the first edge that has p on its
    // outer side. The edge the walk came through (the one starting at prev) is not
    // tested again: p lies strictly beyond it, so it counts as positive. (Keeping a
    // value from an earlier triangle there instead would let a stale 0 make a point
    // on one edge line look like a corner, leaving a new point out.)
    const ADelaunayPoint point = m_points[p];
    int32_t prev = -1;
    const int64_t maxSteps = static_cast<int64_t>(m_lastTriangle + 1) * kWalkStepsPerTriangle + 16;
    for (int64_t step = 0; step < maxSteps; ++step) {
        const ADelaunayWorkTriangle& triangle = m_triangles[t];
        const int32_t c0 = triangle.corner[0];
        const int32_t c1 = triangle.corner[1];
        const int32_t c2 = triangle.corner[2];
        int32_t next = -2;
        const float d1 = c0 != prev ? orient2d(m_points[c0], m_points[c1], point) : 1.0f;
        float d2 = 1.0f;
        float d3 = 1.0f;
        if (d1 < 0.0f) {
            prev = c1;
            next = triangle.neighbour[0];
        } else {
            d2 = c1 != prev ? orient2d(m_points[c1], m_points[c2], point) : 1.0f;
            if (d2 < 0.0f) {
                prev = c2;
                next = triangle.neighbour[1];
            } else {
                d3 = c2 != prev ? orient2d(m_points[c2], m_points[c0], point) : 1.0f;
                if (d3 < 0.0f) {
                    prev = c0;
                    next = triangle.neighbour[2];
                }
            }
        }
        if (next == -2) {
            // p lies in t; on a corner when it is on two of the edge lines.
            const int32_t zeros = (d1 == 0.0f) + (d2 == 0.0f) + (d3 == 0.0f);
            return zeros >= 2 ? AInsertResult::kLeftOut : AInsertResult::kInserted;
        }
        if (next < 0)
            return AInsertResult::kLeftOut; // the walk left the triangulation
        t = next;
    }
    return AInsertResult::kFailed;
}

void ADelaunayTriangulator::replaceNeighbour(int32_t t, int32_t from, int32_t to)
{
    int32_t* neighbour = m_triangles[t].neighbour;
    for (int32_t i = 0; i < 3; ++i) {
        if (neighbour[i] == from) {
            neighbour[i] = to;
            return;
        }
    }
}

bool ADelaunayTriangulator::splitTriangle(int32_t t, int32_t p)
{
    const int32_t last = m_lastTriangle;
    if (static_cast<size_t>(last) + 2 >= m_triangles.size())
        return false;
    const ADelaunayWorkTriangle old = m_triangles[t];
    const int32_t c0 = old.corner[0];
    const int32_t c1 = old.corner[1];
    const int32_t c2 = old.corner[2];
    const int32_t right = last + 1;
    const int32_t left = last + 2;
    m_triangles[right] = {{c1, c2, p}, {old.neighbour[1], left, t}, 0.0f, 0.0f};
    m_triangles[left] = {{c2, c0, p}, {old.neighbour[2], t, right}, 0.0f, 0.0f};
    if (old.neighbour[1] >= 0)
        replaceNeighbour(old.neighbour[1], t, right);
    if (old.neighbour[2] >= 0)
        replaceNeighbour(old.neighbour[2], t, left);
    ADelaunayWorkTriangle& split = m_triangles[t];
    split.corner[2] = p;
    split.neighbour[1] = right;
    split.neighbour[2] = left;

    // Each flip adds one triangle to those around p and none leaves, so a valid
    // triangulation never needs more flips than it has triangles.
    int32_t flipBudget = static_cast<int32_t>(m_triangles.size());
    if (!legalizeEdge(t, flipBudget) || !legalizeEdge(right, flipBudget) || !legalizeEdge(left, flipBudget))
        return false;
    registerTriangle(t);
    registerTriangle(right);
    registerTriangle(left);
    m_lastTriangle = left;
    return true;
}

bool ADelaunayTriangulator::legalizeEdge(int32_t start, int32_t& flipBudget)
{
    // The new point is corner 2 of every triangle tested here; the edge under test is
    // corner 0-1. After a flip the first of the two new triangles is tested to the
    // end before the second, as a recursion on the first would.
    const size_t capacity = m_legalizeStack.size();
    size_t top = 0;
    m_legalizeStack[top++] = start;
    while (top > 0) {
        const int32_t a = m_legalizeStack[--top];
        ADelaunayWorkTriangle& A = m_triangles[a];
        const int32_t b = A.neighbour[0];
        if (b < 0)
            continue;
        if (b == a)
            return false; // a triangle its own neighbour: the structure is broken
        ADelaunayWorkTriangle& B = m_triangles[b];
        // B holds the shared edge as (A.c1, A.c0); find where.
        int32_t k = 0;
        while (k < 3 && B.corner[k] != A.corner[1])
            ++k;
        if (k == 3 || B.corner[(k + 1) % 3] != A.corner[0])
            return false; // neighbours out of step: the structure is broken
        const int32_t d = B.corner[(k + 2) % 3];
        const int32_t f = B.neighbour[(k + 1) % 3]; // across A.c0 - D
        const int32_t g = B.neighbour[(k + 2) % 3]; // across D - A.c1
        if (inCircle(m_points[A.corner[0]], m_points[A.corner[1]], m_points[A.corner[2]], m_points[d]) <= 0.0f)
            continue; // also four points on one circle: no flip
        if (--flipBudget < 0 || top + 2 > capacity)
            return false;
        const int32_t c0 = A.corner[0];
        const int32_t w = A.corner[1];
        const int32_t p = A.corner[2];
        const int32_t u = A.neighbour[1];
        const int32_t e2 = A.neighbour[2];
        A = {{c0, d, p}, {f, b, e2}, A.centroidX, A.centroidY};
        B = {{d, w, p}, {g, u, a}, B.centroidX, B.centroidY};
        if (u >= 0)
            replaceNeighbour(u, a, b);
        if (f >= 0)
            replaceNeighbour(f, b, a);
        m_legalizeStack[top++] = b;
        m_legalizeStack[top++] = a;
    }
    return true;
}

bool ADelaunayTriangulator::finishTriangles()
{
    // Per point, its final triangles in triangle order (a counting pass, then a fill).
    if (!allocate(m_vertexTriangleStart, static_cast<size_t>(m_pointCount) + 1, int32_t{0}) ||
        !allocate(m_vertexTriangles, static_cast<size_t>(m_finalCount) * 3, int32_t{-1}))
        return false;
    for (int32_t j = 0; j < m_finalCount; ++j) {
        for (int32_t corner : m_finalTriangles[j].corner)
            ++m_vertexTriangleStart[corner + 1];
    }
    for (int32_t i = 0; i < m_pointCount; ++i)
        m_vertexTriangleStart[i + 1] += m_vertexTriangleStart[i];
    {
        std::vector<int32_t>& fill = m_legalizeStack; // free now; at least n + 4 long
        std::copy(m_vertexTriangleStart.begin(), m_vertexTriangleStart.end() - 1, fill.begin());
        for (int32_t j = 0; j < m_finalCount; ++j) {
            for (int32_t corner : m_finalTriangles[j].corner)
                m_vertexTriangles[fill[corner]++] = j;
        }
    }

    for (int32_t j = 0; j < m_finalCount; ++j) {
        ADelaunayFinalTriangle& triangle = m_finalTriangles[j];
        const ADelaunayPoint centre =
            circumcenter(m_points[triangle.corner[0]], m_points[triangle.corner[1]], m_points[triangle.corner[2]]);
        triangle.circumX = centre.x;
        triangle.circumY = centre.y;
    }
    for (int32_t k = 0; k < m_finalCount; ++k) {
        ADelaunayFinalTriangle& triangle = m_finalTriangles[k];
        triangle.neighbour[0] = findEdgeNeighbour(k, triangle.corner[0], triangle.corner[1]);
        triangle.neighbour[1] = findEdgeNeighbour(k, triangle.corner[1], triangle.corner[2]);
        triangle.neighbour[2] = findEdgeNeighbour(k, triangle.corner[0], triangle.corner[2]);
    }
    return isCompleteTriangulation();
}

bool ADelaunayTriangulator::isCompleteTriangulation() const
{
    // The final triangles must tile the margin rectangle: every edge shared by exactly
    // two of them (an edge in three, left by broken arithmetic, shows as a neighbour
    // that does not point back), and the only open edges the rectangle's four sides.
    // An open edge elsewhere is a hole: the enclosing triangle cut off a side, which
    // happens when points lie much closer to a side than the margin is wide relative
    // to their spread (extents of some 40 000 units and more).
    const int32_t firstMargin = m_pointCount - kMarginCorners;
    int32_t openEdges = 0;
    for (int32_t k = 0; k < m_finalCount; ++k) {
        const ADelaunayFinalTriangle& triangle = m_finalTriangles[k];
        for (int32_t e = 0; e < 3; ++e) {
            const int32_t m = triangle.neighbour[e];
            if (m >= 0) {
                const int32_t* back = m_finalTriangles[m].neighbour;
                if (std::find(back, back + 3, k) == back + 3)
                    return false;
                continue;
            }
            const int32_t a = triangle.corner[e == 2 ? 0 : e] - firstMargin;
            const int32_t b = triangle.corner[e == 2 ? 2 : e + 1] - firstMargin;
            const bool rectangleSide = a >= 0 && b >= 0 && (a - b == 1 || b - a == 1 || a - b == 3 || b - a == 3);
            if (!rectangleSide)
                return false;
            ++openEdges;
        }
    }
    return openEdges == kMarginCorners;
}

int32_t ADelaunayTriangulator::findEdgeNeighbour(int32_t k, int32_t a, int32_t b) const
{
    const int32_t* aBegin = m_vertexTriangles.data() + m_vertexTriangleStart[a];
    const int32_t* aEnd = m_vertexTriangles.data() + m_vertexTriangleStart[a + 1];
    for (int32_t i = m_vertexTriangleStart[b]; i < m_vertexTriangleStart[b + 1]; ++i) {
        const int32_t t = m_vertexTriangles[i];
        if (t != k && std::find(aBegin, aEnd, t) != aEnd)
            return t;
    }
    return -1;
}

void ADelaunayTriangulator::clear()
{
    release(m_points);
    release(m_triangles);
    release(m_finalTriangles);
    release(m_vertexTriangleStart);
    release(m_vertexTriangles);
    release(m_legalizeStack);
}

void ADelaunayTriangulator::destroy()
{
    clear();
    m_triangulated = false;
    m_pointCount = 0;
    m_lastTriangle = 0;
    m_finalCount = 0;
    release(m_cellShapes);
    release(m_bucketCells);
    release(m_hullInput);
    release(m_clipA);
    release(m_clipB);
}

// ---------------------------------------------------------------------------------
// Voronoi cells

bool ADelaunayTriangulator::buildVoronoiCells(bool withNeighbours)
{
    m_cellShapes.clear();
    if (!m_triangulated)
        return false;
    try {
        m_cellShapes.reserve(m_pointCount);
        AVoronoiCellShape cell;
        AVoronoiCellShape clipped;
        for (int32_t i = 0; i < m_pointCount; ++i) {
            const int32_t begin = m_vertexTriangleStart[i];
            const int32_t end = m_vertexTriangleStart[i + 1];
            if (end - begin < 3)
                return false;

            m_hullInput.clear();
            for (int32_t j = begin; j < end; ++j) {
                const ADelaunayFinalTriangle& triangle = m_finalTriangles[m_vertexTriangles[j]];
                const ADelaunayPoint centre{triangle.circumX, triangle.circumY};
                if (!isFinite(centre))
                    return false; // beyond the float range: no usable cell
                m_hullInput.push_back(centre);
            }
            if (!convexHull(m_hullInput, cell.m_polygon))
                return false;
            boundsOf(cell.m_polygon, cell);
            cell.m_area = polygonArea(cell.m_polygon);
            cell.m_siteX = m_points[i].x;
            cell.m_siteY = m_points[i].y;
            cell.m_siteIndex = i;
            cell.m_clipped = false;

            cell.m_neighbours.clear();
            if (withNeighbours) {
                for (int32_t j = begin; j < end; ++j) {
                    for (int32_t v : m_finalTriangles[m_vertexTriangles[j]].corner) {
                        if (v != i && v < m_pointCount - kMarginCorners &&
                            std::find(cell.m_neighbours.begin(), cell.m_neighbours.end(), v) == cell.m_neighbours.end())
                            cell.m_neighbours.push_back(v);
                    }
                }
            }

            switch (clipCell(cell, clipped)) {
            case ACellClipResult::kFailed:
                return false;
            case ACellClipResult::kOutside:
                break;
            case ACellClipResult::kInside:
                m_cellShapes.push_back(cell);
                break;
            case ACellClipResult::kClipped:
                clipped.m_neighbours = cell.m_neighbours;
                clipped.m_clipped = true;
                m_cellShapes.push_back(clipped);
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

ACellClipResult ADelaunayTriangulator::clipCell(const AVoronoiCellShape& cell, AVoronoiCellShape& out)
{
    if (m_maxX < cell.m_minX || cell.m_maxX < m_minX || m_maxY < cell.m_minY || cell.m_maxY < m_minY)
        return ACellClipResult::kOutside;
    if (cell.m_minX > m_minX && cell.m_maxX < m_maxX && cell.m_minY > m_minY && cell.m_maxY < m_maxY)
        return ACellClipResult::kInside;
    try {
        struct Pass {
            bool alongX;
            bool keepAbove;
            float bound;
        };
        const Pass passes[] = {{true, true, m_minX}, {true, false, m_maxX}, {false, true, m_minY}, {false, false, m_maxY}};
        m_clipA.assign(cell.m_polygon.begin(), cell.m_polygon.end());
        for (const Pass& pass : passes) {
            clipPass(m_clipA, m_clipB, pass.alongX, pass.keepAbove, pass.bound);
            if (m_clipB.empty())
                return ACellClipResult::kOutside;
            m_clipA.swap(m_clipB);
        }
        out.m_polygon.assign(m_clipA.begin(), m_clipA.end());
    } catch (const std::bad_alloc&) {
        return ACellClipResult::kFailed;
    }
    out.m_siteX = cell.m_siteX;
    out.m_siteY = cell.m_siteY;
    out.m_siteIndex = cell.m_siteIndex;
    boundsOf(out.m_polygon, out);
    out.m_area = polygonArea(out.m_polygon);
    return ACellClipResult::kClipped;
}
