// Delaunay triangulation by incremental insertion and the clipped voronoi cells of
// its points. The four margin corners are triangulated first, as two triangles;
// every input point lies strictly inside them, so no point can fall outside the
// triangulation and no enclosing triangle is needed. All decisions go through the
// exact predicates; constructions (circumcentres, clip crossings, areas) are
// computed in double precision and rounded once to single precision.
#include "segment/delaunay_triangulator.h"

#include "segment/geometric_predicates.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kThird = 0.33333334f;    // centroid weight
constexpr float kPointsPerBucket = 5.0f; // average load of the bucket grid
constexpr int32_t kMarginCorners = 4;    // after the n input points
// A walk in a Delaunay triangulation enters each triangle at most once; past this
// many steps per triangle in use something is wrong, and the containing triangle
// is searched for triangle by triangle instead.
constexpr int64_t kWalkStepsPerTriangle = 2;

// Sizes a work array; false when the memory is not there. Existing capacity is
// reused, so the relaxation passes of one build do not ask the system again.
template <typename T>
bool allocate(std::vector<T>& array, size_t count)
{
    try {
        array.resize(count);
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

// The crossing of the edge P -> Q with the line x = bound (alongX) or y = bound.
// The end points are taken in a fixed order (by x, then y) so that the two cells
// sharing an edge, which walk it in opposite directions, get the same point; in
// double precision an end point lying on the line comes back exactly. An edge lying
// on the line has no single crossing (0 / 0): it is taken at Q, so such an edge
// only adds repeats of its own corners.
ADelaunayPoint crossingOf(ADelaunayPoint p, ADelaunayPoint q, bool alongX, float bound)
{
    const float pv = alongX ? p.x : p.y;
    const float qv = alongX ? q.x : q.y;
    if (pv == qv)
        return alongX ? ADelaunayPoint{bound, q.y} : ADelaunayPoint{q.x, bound};
    if (q.x < p.x || (q.x == p.x && q.y < p.y))
        std::swap(p, q);
    if (alongX) {
        const double y = (double(bound) - q.x) * (double(q.y) - p.y) / (double(q.x) - p.x) + q.y;
        return {bound, static_cast<float>(y)};
    }
    const double x = (double(bound) - q.y) * (double(q.x) - p.x) / (double(q.y) - p.y) + q.x;
    return {static_cast<float>(x), bound};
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
        const ADelaunayPoint q = in[i + 1 == count ? 0 : i + 1];
        const float pv = alongX ? p.x : p.y;
        const float qv = alongX ? q.x : q.y;
        const bool pInside = keepAbove ? pv >= bound : pv <= bound;
        const bool qInside = keepAbove ? qv >= bound : qv <= bound;
        const bool pStrict = keepAbove ? pv > bound : pv < bound;
        const bool qStrict = keepAbove ? qv > bound : qv < bound;
        const bool rule2 = pInside && !qStrict;
        const bool rule3 = !pStrict && qInside;
        if (pInside)
            out.push_back(p);
        if (!rule2 && !rule3)
            continue;
        const ADelaunayPoint crossing = crossingOf(p, q, alongX, bound);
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

double orient2d(ADelaunayPoint a, ADelaunayPoint b, ADelaunayPoint c)
{
    return orient2dExact(a.x, a.y, b.x, b.y, c.x, c.y);
}

double inCircle(ADelaunayPoint t1, ADelaunayPoint t2, ADelaunayPoint t3, ADelaunayPoint s)
{
    return inCircleExact(t1.x, t1.y, t2.x, t2.y, t3.x, t3.y, s.x, s.y);
}

ADelaunayPoint circumcenter(ADelaunayPoint t1, ADelaunayPoint t2, ADelaunayPoint t3)
{
    // Relative to t1 the products stay the size of the triangle, so nearly
    // coincident sites far from the origin keep their centre.
    const double bx = double(t2.x) - t1.x;
    const double by = double(t2.y) - t1.y;
    const double cx = double(t3.x) - t1.x;
    const double cy = double(t3.y) - t1.y;
    const double det = bx * cy - by * cx;
    if (det != 0.0 && !std::isnan(det)) {
        const double b2 = bx * bx + by * by;
        const double c2 = cx * cx + cy * cy;
        const double ux = (cy * b2 - by * c2) / (2.0 * det);
        const double uy = (bx * c2 - cx * b2) / (2.0 * det);
        return {static_cast<float>(t1.x + ux), static_cast<float>(t1.y + uy)};
    }
    // No circle: the absolute-coordinate formula with the stand-in determinant.
    const double sq1 = double(t1.x) * t1.x + double(t1.y) * t1.y;
    const double sq2 = double(t2.x) * t2.x + double(t2.y) * t2.y;
    const double sq3 = double(t3.x) * t3.x + double(t3.y) * t3.y;
    const double l = -(sq2 - sq1) / 2.0;
    const double m = -(sq2 - sq3) / 2.0;
    const double stand = kCircumcenterDegenerateDet;
    return {static_cast<float>((m * (double(t2.y) - t1.y) - l * (double(t2.y) - t3.y)) / stand),
        static_cast<float>((l * (double(t2.x) - t3.x) - m * (double(t2.x) - t1.x)) / stand)};
}

bool convexHull(std::vector<ADelaunayPoint>& points, std::vector<ADelaunayPoint>& hull)
{
    hull.clear();
    points.erase(std::remove_if(points.begin(), points.end(), [](ADelaunayPoint p) { return !isFinite(p); }),
        points.end());
    std::sort(points.begin(), points.end(),
        [](ADelaunayPoint a, ADelaunayPoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // p must turn left of the way from the second last to the last corner, or the
    // last corner goes (collinear and repeated points included).
    const auto turnsLeft = [&hull](ADelaunayPoint p) { return orient2d(hull[hull.size() - 2], hull.back(), p) > 0.0; };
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
    const size_t count = corners.size();
    if (count < 3)
        return 0.0f;
    const double originX = corners[0].x;
    const double originY = corners[0].y;
    double sum = 0.0;
    for (size_t i = 1; i + 1 < count; ++i) {
        const double px = corners[i].x - originX;
        const double py = corners[i].y - originY;
        const double qx = corners[i + 1].x - originX;
        const double qy = corners[i + 1].y - originY;
        sum += px * qy - qx * py;
    }
    return static_cast<float>(std::fabs(sum) / 2.0);
}

// ---------------------------------------------------------------------------------
// Triangulation

bool ADelaunayTriangulator::triangulate(const float* xs, const float* ys, int32_t n)
{
    m_triangulated = false;
    m_pointCount = 0;
    m_lastTriangle = -1;
    m_finalCount = 0;
    m_duplicateCount = 0;
    if (n <= 0 || n > kMaxPoints || xs == nullptr || ys == nullptr) {
        failTriangulation();
        return false;
    }

    m_minX = kInfinity;
    m_maxX = -kInfinity;
    m_minY = kInfinity;
    m_maxY = -kInfinity;
    for (int32_t i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
            failTriangulation();
            return false;
        }
        m_minX = std::min(m_minX, xs[i]);
        m_maxX = std::max(m_maxX, xs[i]);
        m_minY = std::min(m_minY, ys[i]);
        m_maxY = std::max(m_maxY, ys[i]);
    }
    // The margin corners must lie strictly outside every point (and be finite), or
    // points would sit on the hull; far from the origin the margin rounds away.
    const ADelaunayPoint margin[kMarginCorners] = {{m_minX - kMarginDistance, m_minY - kMarginDistance},
        {m_maxX + kMarginDistance, m_minY - kMarginDistance}, {m_maxX + kMarginDistance, m_maxY + kMarginDistance},
        {m_minX - kMarginDistance, m_maxY + kMarginDistance}};
    if (!(margin[0].x < m_minX && margin[0].y < m_minY && margin[2].x > m_maxX && margin[2].y > m_maxY) ||
        !isFinite(margin[0]) || !isFinite(margin[2])) {
        failTriangulation();
        return false;
    }

    m_pointCount = n + kMarginCorners;
    const size_t triangleCapacity = 2 * static_cast<size_t>(n) + 2;
    if (!allocate(m_points, static_cast<size_t>(m_pointCount)) || !allocate(m_triangles, triangleCapacity) ||
        !allocate(m_legalizeStack, triangleCapacity + 2)) {
        failTriangulation();
        return false;
    }
    for (int32_t i = 0; i < n; ++i)
        m_points[i] = {xs[i], ys[i]};
    for (int32_t i = 0; i < kMarginCorners; ++i)
        m_points[n + i] = margin[i];

    try {
        initBuckets(margin[0].x, margin[0].y, margin[2].x, margin[2].y, m_pointCount);
    } catch (const std::bad_alloc&) {
        failTriangulation();
        return false;
    } catch (const std::length_error&) {
        failTriangulation();
        return false;
    }

    // The margin rectangle as two triangles sharing the diagonal n - (n + 2).
    m_triangles[0] = {{n, n + 1, n + 2}, {-1, -1, 1}};
    m_triangles[1] = {{n, n + 2, n + 3}, {0, -1, -1}};
    m_lastTriangle = 1;
    registerTriangle(0);
    registerTriangle(1);

    for (int32_t k = 0; k < n; ++k) {
        int32_t t = findStartTriangle(k);
        const ALocateResult located = locateTriangle(t, k);
        if (located == ALocateResult::kDuplicate) {
            ++m_duplicateCount;
            continue;
        }
        if (located == ALocateResult::kFailed || !splitTriangle(t, k)) {
            failTriangulation();
            return false;
        }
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
    m_lastTriangle = -1;
    m_finalCount = 0;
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
        size = std::max(width, height);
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
    const ADelaunayWorkTriangle& triangle = m_triangles[t];
    const ADelaunayPoint& a = m_points[triangle.corner[0]];
    const ADelaunayPoint& b = m_points[triangle.corner[1]];
    const ADelaunayPoint& c = m_points[triangle.corner[2]];
    m_bucketCells[bucketOf((a.x + b.x + c.x) * kThird, (a.y + b.y + c.y) * kThird)] = t;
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
    return 0; // not reached: the first two triangles are registered before any point
}

ADelaunayTriangulator::ALocateResult ADelaunayTriangulator::locateTriangle(int32_t& t, int32_t p) const
{
    // A walk toward p: leave each triangle across the first edge that has p strictly
    // on its outer side. The edge the walk came through (the one starting at prev)
    // is not tested again: p lies strictly beyond it, so it counts as positive.
    // (Keeping a value from an earlier triangle there instead would let a stale 0
    // make a point on one edge line look like a corner, leaving a new point out.)
    const ADelaunayPoint point = m_points[p];
    const auto orient = [this, point](int32_t a, int32_t b) {
        return orient2dExact(m_points[a].x, m_points[a].y, m_points[b].x, m_points[b].y, point.x, point.y);
    };
    int32_t prev = -1;
    const int64_t maxSteps = (static_cast<int64_t>(m_lastTriangle) + 1) * kWalkStepsPerTriangle + 16;
    for (int64_t step = 0; step < maxSteps; ++step) {
        const ADelaunayWorkTriangle& triangle = m_triangles[t];
        const int32_t c0 = triangle.corner[0];
        const int32_t c1 = triangle.corner[1];
        const int32_t c2 = triangle.corner[2];
        int32_t next = -2;
        const double d1 = c0 != prev ? orient(c0, c1) : 1.0;
        double d2 = 1.0;
        double d3 = 1.0;
        if (d1 < 0.0) {
            prev = c1;
            next = triangle.neighbour[0];
        } else {
            d2 = c1 != prev ? orient(c1, c2) : 1.0;
            if (d2 < 0.0) {
                prev = c2;
                next = triangle.neighbour[1];
            } else {
                d3 = c2 != prev ? orient(c2, c0) : 1.0;
                if (d3 < 0.0) {
                    prev = c0;
                    next = triangle.neighbour[2];
                }
            }
        }
        if (next == -2) {
            // p lies in t; on a corner when it is on two of the edge lines.
            const int32_t zeros = (d1 == 0.0) + (d2 == 0.0) + (d3 == 0.0);
            return zeros >= 2 ? ALocateResult::kDuplicate : ALocateResult::kInside;
        }
        if (next < 0)
            break; // cannot happen: every point lies inside the margin rectangle
        t = next;
    }
    return scanForTriangle(t, p);
}

ADelaunayTriangulator::ALocateResult ADelaunayTriangulator::scanForTriangle(int32_t& t, int32_t p) const
{
    const ADelaunayPoint point = m_points[p];
    for (int32_t k = 0; k <= m_lastTriangle; ++k) {
        const int32_t* corner = m_triangles[k].corner;
        const double d1 = orient2d(m_points[corner[0]], m_points[corner[1]], point);
        const double d2 = orient2d(m_points[corner[1]], m_points[corner[2]], point);
        const double d3 = orient2d(m_points[corner[2]], m_points[corner[0]], point);
        if (d1 >= 0.0 && d2 >= 0.0 && d3 >= 0.0) {
            t = k;
            const int32_t zeros = (d1 == 0.0) + (d2 == 0.0) + (d3 == 0.0);
            return zeros >= 2 ? ALocateResult::kDuplicate : ALocateResult::kInside;
        }
    }
    return ALocateResult::kFailed;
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
    // The three triangles across t's edges are tested next; ask for them together.
    for (int32_t neighbour : old.neighbour) {
        if (neighbour >= 0)
            __builtin_prefetch(&m_triangles[neighbour]);
    }
    const int32_t c0 = old.corner[0];
    const int32_t c1 = old.corner[1];
    const int32_t c2 = old.corner[2];
    const int32_t right = last + 1;
    const int32_t left = last + 2;
    m_triangles[right] = {{c1, c2, p}, {old.neighbour[1], left, t}};
    m_triangles[left] = {{c2, c0, p}, {old.neighbour[2], t, right}};
    if (old.neighbour[1] >= 0)
        replaceNeighbour(old.neighbour[1], t, right);
    if (old.neighbour[2] >= 0)
        replaceNeighbour(old.neighbour[2], t, left);
    ADelaunayWorkTriangle& split = m_triangles[t];
    split.corner[2] = p;
    split.neighbour[1] = right;
    split.neighbour[2] = left;

    // Exact tests make the flips end; the budget (each flip adds a triangle around
    // p, there are no more than the array holds) only guards the structure.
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
    // end before the second, as a recursion on the first would. A new point that
    // fell on an edge leaves a flat triangle there; its in-circle value against the
    // triangle across that edge is positive, so it is flipped away at once.
    const size_t capacity = m_legalizeStack.size();
    size_t top = 0;
    m_legalizeStack[top++] = start;
    while (top > 0) {
        const int32_t a = m_legalizeStack[--top];
        ADelaunayWorkTriangle& A = m_triangles[a];
        const int32_t b = A.neighbour[0];
        if (b < 0)
            continue;
        ADelaunayWorkTriangle& B = m_triangles[b];
        // B holds the shared edge as (A.c1, A.c0); find where.
        int32_t k = 0;
        while (k < 3 && B.corner[k] != A.corner[1])
            ++k;
        if (b == a || k == 3 || B.corner[(k + 1) % 3] != A.corner[0])
            return false; // neighbours out of step: the structure is broken
        const int32_t d = B.corner[(k + 2) % 3];
        const int32_t f = B.neighbour[(k + 1) % 3]; // across A.c0 - D
        const int32_t g = B.neighbour[(k + 2) % 3]; // across D - A.c1
        const ADelaunayPoint& p0 = m_points[A.corner[0]];
        const ADelaunayPoint& p1 = m_points[A.corner[1]];
        const ADelaunayPoint& p2 = m_points[A.corner[2]];
        const ADelaunayPoint& pd = m_points[d];
        if (inCircleExact(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, pd.x, pd.y) <= 0.0)
            continue; // also four points on one circle: no flip
        if (--flipBudget < 0 || top + 2 > capacity)
            return false;
        const int32_t c0 = A.corner[0];
        const int32_t w = A.corner[1];
        const int32_t p = A.corner[2];
        const int32_t u = A.neighbour[1];
        const int32_t e2 = A.neighbour[2];
        A = {{c0, d, p}, {f, b, e2}};
        B = {{d, w, p}, {g, u, a}};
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
    // With the margin rectangle as the start there is no enclosing triangle to cut
    // away: every working triangle is final, with the same index, and its working
    // neighbours are its final ones (neighbour 2 lies across corner 2-0 = 0-2).
    m_finalCount = m_lastTriangle + 1;
    if (!allocate(m_finalTriangles, static_cast<size_t>(m_finalCount)) ||
        !allocate(m_vertexTriangleStart, static_cast<size_t>(m_pointCount) + 1) ||
        !allocate(m_vertexTriangles, static_cast<size_t>(m_finalCount) * 3))
        return false;
    std::fill(m_vertexTriangleStart.begin(), m_vertexTriangleStart.end(), 0);
    for (int32_t j = 0; j < m_finalCount; ++j) {
        const ADelaunayWorkTriangle& work = m_triangles[j];
        ADelaunayFinalTriangle& final = m_finalTriangles[j];
        for (int32_t c = 0; c < 3; ++c) {
            final.corner[c] = work.corner[c];
            final.neighbour[c] = work.neighbour[c];
            ++m_vertexTriangleStart[work.corner[c] + 1];
        }
        const ADelaunayPoint centre =
            circumcenter(m_points[work.corner[0]], m_points[work.corner[1]], m_points[work.corner[2]]);
        final.circumX = centre.x;
        final.circumY = centre.y;
    }
    // Per point, its final triangles in triangle order (counted above, filled here;
    // the legalize stack is free now and at least n + 4 long).
    for (int32_t i = 0; i < m_pointCount; ++i)
        m_vertexTriangleStart[i + 1] += m_vertexTriangleStart[i];
    std::vector<int32_t>& fill = m_legalizeStack;
    std::copy(m_vertexTriangleStart.begin(), m_vertexTriangleStart.end() - 1, fill.begin());
    for (int32_t j = 0; j < m_finalCount; ++j) {
        for (int32_t corner : m_finalTriangles[j].corner)
            m_vertexTriangles[fill[corner]++] = j;
    }
    return true;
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
    m_lastTriangle = -1;
    m_finalCount = 0;
    m_duplicateCount = 0;
    release(m_cellShapes);
    release(m_bucketCells);
    release(m_hullInput);
    release(m_clipA);
    release(m_clipB);
    release(m_clipped.m_polygon);
}

// ---------------------------------------------------------------------------------
// Voronoi cells

bool ADelaunayTriangulator::buildVoronoiCells(bool withNeighbours)
{
    // The cell records of the last build are refilled in place (their arrays keep
    // their capacity); the count is trimmed at the end.
    size_t cellCount = 0;
    const auto finish = [this, &cellCount](bool result) {
        m_cellShapes.resize(cellCount);
        return result;
    };
    if (!m_triangulated)
        return finish(false);
    const int32_t firstMargin = m_pointCount - kMarginCorners;
    try {
        if (m_cellShapes.size() < static_cast<size_t>(m_pointCount))
            m_cellShapes.resize(m_pointCount);
        for (int32_t i = 0; i < m_pointCount; ++i) {
            const int32_t begin = m_vertexTriangleStart[i];
            const int32_t end = m_vertexTriangleStart[i + 1];
            if (end - begin < 3) {
                // A duplicate left out of the triangulation has no triangles and no
                // cell. A margin corner with one or two triangles (few sites) has
                // none either: its cell would lie outside the rectangle anyway
                // whenever the rectangle's corners are sites. An inserted input
                // point lies inside the hull and always has three or more.
                if (i >= firstMargin || end == begin)
                    continue;
                return finish(false);
            }

            AVoronoiCellShape& cell = m_cellShapes[cellCount];
            m_hullInput.clear();
            for (int32_t j = begin; j < end; ++j) {
                const ADelaunayFinalTriangle& triangle = m_finalTriangles[m_vertexTriangles[j]];
                const ADelaunayPoint centre{triangle.circumX, triangle.circumY};
                if (!isFinite(centre))
                    return finish(false); // beyond the float range: no usable cell
                m_hullInput.push_back(centre);
            }
            if (!convexHull(m_hullInput, cell.m_polygon))
                return finish(false);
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
                        if (v != i && v < firstMargin &&
                            std::find(cell.m_neighbours.begin(), cell.m_neighbours.end(), v) == cell.m_neighbours.end())
                            cell.m_neighbours.push_back(v);
                    }
                }
            }

            switch (clipCell(cell, m_clipped)) {
            case ACellClipResult::kFailed:
                return finish(false);
            case ACellClipResult::kOutside:
                break; // the record is reused for the next cell
            case ACellClipResult::kInside:
                ++cellCount;
                break;
            case ACellClipResult::kClipped:
                cell.m_polygon.swap(m_clipped.m_polygon);
                cell.m_minX = m_clipped.m_minX;
                cell.m_maxX = m_clipped.m_maxX;
                cell.m_minY = m_clipped.m_minY;
                cell.m_maxY = m_clipped.m_maxY;
                cell.m_area = m_clipped.m_area;
                cell.m_clipped = true;
                ++cellCount;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        return finish(false);
    }
    return finish(true);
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
