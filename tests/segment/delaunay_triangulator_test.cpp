// The Delaunay triangulator and its voronoi cells: the exact predicates against
// integer arithmetic on nearly collinear and nearly cocircular points, the other
// primitives, the Delaunay property and Euler count on random, grid-aligned,
// collinear, cocircular and hostile site sets, duplicates, the cells of the voronoi
// graph's set-up (tiling the rectangle, byte-identical on a rebuild, few sites),
// relaxation, and the clipping rules with their repeated corners.
#include "segment/delaunay_triangulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Sites {
    std::vector<float> xs;
    std::vector<float> ys;
    int32_t count() const { return static_cast<int32_t>(xs.size()); }
    void add(float x, float y)
    {
        xs.push_back(x);
        ys.push_back(y);
    }
};

struct Rect {
    float minX, minY, maxX, maxY;
    float width() const { return maxX - minX; }
    float height() const { return maxY - minY; }
    double area() const { return double(width()) * height(); }
    bool holds(ADelaunayPoint p) const { return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY; }
    bool holdsStrictly(const AVoronoiCellShape& cell) const
    {
        return cell.m_minX > minX && cell.m_maxX < maxX && cell.m_minY > minY && cell.m_maxY < maxY;
    }
};

const Rect kRoom{-2560.0f, -2560.0f, 2560.0f, 2560.0f}; // a 5120-unit room, centred as rooms are

// Sites as the voronoi graph draws them: uniform over the rectangle from a fixed seed
// (mt19937 words are the same on every standard library), with the rectangle's
// corners written into places 0..3.
void putCorners(Sites& sites, const Rect& rect)
{
    const float cornerX[4] = {rect.minX, rect.maxX, rect.minX, rect.maxX};
    const float cornerY[4] = {rect.minY, rect.minY, rect.maxY, rect.maxY};
    for (int i = 0; i < 4; ++i) {
        sites.xs[i] = cornerX[i];
        sites.ys[i] = cornerY[i];
    }
}

Sites graphSites(int32_t count, const Rect& rect, uint32_t seed)
{
    std::mt19937 random(seed);
    Sites sites;
    for (int32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(random() * 0x1p-32 * rect.width() + rect.minX);
        sites.add(x, static_cast<float>(random() * 0x1p-32 * rect.height() + rect.minY));
    }
    putCorners(sites, rect);
    return sites;
}

// One relaxation step as the graph runs it: site j moves to the plain mean of every
// corner of cell j's polygon, repeats included.
void relax(const std::vector<AVoronoiCellShape>& cells, Sites& sites)
{
    for (const AVoronoiCellShape& cell : cells) {
        if (cell.m_siteIndex >= sites.count() || cell.m_polygon.empty())
            continue;
        double sumX = 0.0;
        double sumY = 0.0;
        for (const ADelaunayPoint& p : cell.m_polygon) {
            sumX += p.x;
            sumY += p.y;
        }
        sites.xs[cell.m_siteIndex] = static_cast<float>(sumX / cell.m_polygon.size());
        sites.ys[cell.m_siteIndex] = static_cast<float>(sumY / cell.m_polygon.size());
    }
}

int signOf(double v)
{
    return (v > 0.0) - (v < 0.0);
}

bool hasCorner(const ADelaunayFinalTriangle& t, int32_t v)
{
    return std::find(t.corner, t.corner + 3, v) != t.corner + 3;
}

// The corners of the edge across which neighbour[e] lies.
void edgeOf(const ADelaunayFinalTriangle& t, int e, int32_t& a, int32_t& b)
{
    a = t.corner[e == 2 ? 0 : e];
    b = t.corner[e == 2 ? 2 : e + 1];
}

// What every successful triangulation must be, checked with the exact predicates:
// corners in range and distinct, every triangle strictly counter-clockwise,
// neighbours mutual and on the named edge, exactly the four margin sides open, every
// point but the duplicates present, 2 (n - duplicates) + 2 triangles (Euler for
// n - duplicates points inside a four-corner hull), and Delaunay: for every edge the
// far corner of the triangle across it is not inside the circumcircle (which, for a
// triangulation, means no point is inside any circumcircle; `global` checks that
// directly as well).
void expectDelaunayTriangulation(const ADelaunayTriangulator& triangulator, int32_t n, const std::string& label,
    bool global)
{
    const ADelaunayFinalTriangle* triangles = triangulator.finalTriangles();
    const ADelaunayPoint* points = triangulator.points();
    const int32_t pointCount = triangulator.pointCount();
    ASSERT_EQ(pointCount, n + 4) << label;
    EXPECT_EQ(triangulator.finalCount(), 2 * (n - triangulator.duplicateCount()) + 2) << label;
    std::vector<bool> present(pointCount, false);
    int32_t openEdges = 0;
    int32_t badTurns = 0;
    int32_t localViolations = 0;
    for (int32_t k = 0; k < triangulator.finalCount(); ++k) {
        const ADelaunayFinalTriangle& t = triangles[k];
        for (int32_t c : t.corner) {
            ASSERT_TRUE(c >= 0 && c < pointCount) << label << " triangle " << k;
            present[c] = true;
        }
        ASSERT_TRUE(t.corner[0] != t.corner[1] && t.corner[1] != t.corner[2] && t.corner[0] != t.corner[2]) << label;
        badTurns += orient2d(points[t.corner[0]], points[t.corner[1]], points[t.corner[2]]) <= 0.0;
        for (int e = 0; e < 3; ++e) {
            int32_t a = 0;
            int32_t b = 0;
            edgeOf(t, e, a, b);
            const int32_t m = t.neighbour[e];
            if (m < 0) {
                EXPECT_TRUE(a >= n && b >= n) << label << " open edge inside the hull, triangle " << k;
                ++openEdges;
                continue;
            }
            ASSERT_LT(m, triangulator.finalCount()) << label;
            const ADelaunayFinalTriangle& other = triangles[m];
            ASSERT_TRUE(hasCorner(other, a) && hasCorner(other, b)) << label << " triangle " << k << " edge " << e;
            const int32_t* back = other.neighbour;
            EXPECT_NE(std::find(back, back + 3, k), back + 3) << label << " triangle " << k << " edge " << e;
            for (int32_t v : other.corner) {
                if (v != a && v != b)
                    localViolations +=
                        inCircle(points[t.corner[0]], points[t.corner[1]], points[t.corner[2]], points[v]) > 0.0;
            }
        }
    }
    EXPECT_EQ(badTurns, 0) << label;
    EXPECT_EQ(openEdges, 4) << label;
    EXPECT_EQ(localViolations, 0) << label;
    EXPECT_EQ(std::count(present.begin(), present.end(), false), triangulator.duplicateCount()) << label;
    if (global) {
        int32_t violations = 0;
        for (int32_t k = 0; k < triangulator.finalCount(); ++k) {
            const int32_t* c = triangles[k].corner;
            for (int32_t i = 0; i < pointCount; ++i)
                violations += inCircle(points[c[0]], points[c[1]], points[c[2]], points[i]) > 0.0;
        }
        EXPECT_EQ(violations, 0) << label;
    }
}

bool polygonsFinite(const std::vector<AVoronoiCellShape>& cells)
{
    for (const AVoronoiCellShape& cell : cells) {
        for (const ADelaunayPoint& p : cell.m_polygon) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
        }
        if (!std::isfinite(cell.m_area))
            return false;
    }
    return true;
}

void expectPolygon(const std::vector<ADelaunayPoint>& actual, const std::vector<ADelaunayPoint>& expected,
    const std::string& label)
{
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << label << " corner " << i;
        EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << label << " corner " << i;
    }
}

// Every byte of the cells: sites, boxes, areas, polygons, neighbours, flags.
std::vector<uint8_t> cellBytes(const std::vector<AVoronoiCellShape>& cells)
{
    std::vector<uint8_t> bytes;
    const auto put = [&bytes](const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    for (const AVoronoiCellShape& cell : cells) {
        const float head[7] = {cell.m_siteX, cell.m_siteY, cell.m_minX, cell.m_maxX, cell.m_minY, cell.m_maxY,
            cell.m_area};
        put(head, sizeof(head));
        put(cell.m_polygon.data(), cell.m_polygon.size() * sizeof(ADelaunayPoint));
        put(&cell.m_siteIndex, sizeof(cell.m_siteIndex));
        put(cell.m_neighbours.data(), cell.m_neighbours.size() * sizeof(int32_t));
        bytes.push_back(cell.m_clipped ? 1 : 0);
    }
    return bytes;
}

// Exact integer versions of the predicates for floats in [1024, 2048), which are
// multiples of 2^-13: scaled by 2^13 they are integers below 2^24, and the
// determinants fit in 128 bits.
__extension__ typedef __int128 Int128;

Int128 scaled(float v)
{
    return static_cast<Int128>(std::ldexp(double(v), 13));
}

int orientSignExact(ADelaunayPoint a, ADelaunayPoint b, ADelaunayPoint c)
{
    const Int128 det = (scaled(a.x) - scaled(c.x)) * (scaled(b.y) - scaled(c.y)) -
                         (scaled(a.y) - scaled(c.y)) * (scaled(b.x) - scaled(c.x));
    return (det > 0) - (det < 0);
}

int inCircleSignExact(ADelaunayPoint a, ADelaunayPoint b, ADelaunayPoint c, ADelaunayPoint d)
{
    const Int128 adx = scaled(a.x) - scaled(d.x);
    const Int128 ady = scaled(a.y) - scaled(d.y);
    const Int128 bdx = scaled(b.x) - scaled(d.x);
    const Int128 bdy = scaled(b.y) - scaled(d.y);
    const Int128 cdx = scaled(c.x) - scaled(d.x);
    const Int128 cdy = scaled(c.y) - scaled(d.y);
    const Int128 det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                         (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                         (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    return (det > 0) - (det < 0);
}

// The plain single-precision formulas, to show that the cases below need more.
float orientFloat(ADelaunayPoint a, ADelaunayPoint b, ADelaunayPoint c)
{
    return (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
}

float inCircleFloat(ADelaunayPoint t1, ADelaunayPoint t2, ADelaunayPoint t3, ADelaunayPoint s)
{
    const float ax = t1.x - s.x, ay = t1.y - s.y, bx = t2.x - s.x, by = t2.y - s.y, cx = t3.x - s.x, cy = t3.y - s.y;
    return (ax * ax + ay * ay) * (bx * cy - by * cx) + (bx * bx + by * by) * (cx * ay - cy * ax) +
           (cx * cx + cy * cy) * (ax * by - ay * bx);
}

float inBand(double v)
{
    return std::clamp(static_cast<float>(v), 1024.0f, std::nextafter(2048.0f, 0.0f));
}

// Site sets of one kind for the triangulation tests.
enum class SiteKind {
    kRandom,
    kGridAligned,     // a lattice with points drawn more than once
    kFullLattice,     // every lattice point, exactly cocircular fours everywhere
    kCollinear,       // all on one slanted line
    kNearlyCollinear, // a line with a few points nudged by an ulp
    kCocircular,      // integer points on one circle, and its centre
    kNearlyCocircular, // a circle of rounded points
    kJitteredGrid,    // a lattice moved by tiny amounts, as relaxation leaves sites
    kFarClusters,     // three clusters a million apart
    kTinyCluster,     // a spread of 0.5 inside the 1000-unit margin
};

Sites makeSites(SiteKind kind, std::mt19937& random)
{
    Sites sites;
    const auto unit = [&random]() { return static_cast<float>(random() * 0x1p-32); };
    const int32_t count = 3 + static_cast<int32_t>(random() % 300);
    switch (kind) {
    case SiteKind::kRandom:
        for (int32_t i = 0; i < count; ++i)
            sites.add(unit() * 5120.0f - 2560.0f, unit() * 5120.0f - 2560.0f);
        break;
    case SiteKind::kGridAligned:
        for (int32_t i = 0; i < count; ++i)
            sites.add(static_cast<float>(random() % 12) * 64.0f, static_cast<float>(random() % 12) * 64.0f);
        break;
    case SiteKind::kFullLattice:
        for (int32_t x = 0; x < 12; ++x) {
            for (int32_t y = 0; y < 9; ++y)
                sites.add(static_cast<float>(x) * 37.5f, static_cast<float>(y) * 37.5f);
        }
        break;
    case SiteKind::kCollinear:
        for (int32_t i = 0; i < count; ++i) {
            const float t = static_cast<float>(random() % 4096);
            sites.add(t * 0.5f + 3.0f, t * 0.25f - 7.0f);
        }
        break;
    case SiteKind::kNearlyCollinear:
        for (int32_t i = 0; i < count; ++i) {
            const float x = unit() * 1000.0f;
            float y = x * 0.5f;
            if (random() % 3 == 0)
                y = std::nextafter(y, random() % 2 == 0 ? kInf : -kInf);
            sites.add(x, y);
        }
        break;
    case SiteKind::kCocircular: {
        // x^2 + y^2 = 65^2 has 36 integer solutions.
        for (int32_t x = -65; x <= 65; ++x) {
            for (int32_t y = -65; y <= 65; ++y) {
                if (x * x + y * y == 65 * 65)
                    sites.add(static_cast<float>(x) + 100.0f, static_cast<float>(y) - 40.0f);
            }
        }
        if (random() % 2 == 0)
            sites.add(100.0f, -40.0f);
        // A random insertion order: swap whole points.
        for (int32_t i = sites.count() - 1; i > 0; --i) {
            const int32_t j = static_cast<int32_t>(random() % static_cast<uint32_t>(i + 1));
            std::swap(sites.xs[i], sites.xs[j]);
            std::swap(sites.ys[i], sites.ys[j]);
        }
        break;
    }
    case SiteKind::kNearlyCocircular:
        for (int32_t i = 0; i < count; ++i) {
            const double angle = random() * 0x1p-32 * 6.283185307179586;
            sites.add(static_cast<float>(1234.5 + 300.0 * std::cos(angle)),
                static_cast<float>(-777.25 + 300.0 * std::sin(angle)));
        }
        break;
    case SiteKind::kJitteredGrid:
        for (int32_t x = 0; x < 14; ++x) {
            for (int32_t y = 0; y < 14; ++y) {
                const float jitter = (random() % 5 == 0) ? (unit() - 0.5f) * 1e-3f : 0.0f;
                sites.add(static_cast<float>(x) * 350.0f - 2400.0f + jitter, static_cast<float>(y) * 350.0f - 2400.0f);
            }
        }
        break;
    case SiteKind::kFarClusters:
        for (int32_t i = 0; i < count; ++i)
            sites.add(static_cast<float>(random() % 3) * 1e6f + unit(), static_cast<float>(random() % 3) * 1e6f + unit());
        break;
    case SiteKind::kTinyCluster:
        for (int32_t i = 0; i < count; ++i)
            sites.add(unit() * 0.5f, unit() * 0.5f);
        break;
    }
    return sites;
}

} // namespace

// ---------------------------------------------------------------------------------
// Primitives

TEST(DelaunayPrimitives, orientationAndInCircleSigns)
{
    struct Case {
        ADelaunayPoint a, b, c, s;
        int orient;       // sign of orient2d(a, b, c)
        int inCircleSign; // of inCircle(a, b, c; s), a b c counter-clockwise
    };
    const Case kCases[] = {
        {{0, 0}, {1, 0}, {0, 1}, {0.2f, 0.2f}, 1, 1},  // c left of a->b; s inside
        {{0, 0}, {1, 0}, {0, -1}, {0.5f, 0.5f}, -1, 0}, // c right (not a valid triangle for inCircle)
        {{0, 0}, {1, 0}, {2, 0}, {0, 0}, 0, 0},         // collinear
        {{0, 0}, {2, 0}, {0, 2}, {3, 3}, 1, -1},        // s outside
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}, 1, 0},         // four corners of a square: exactly on the circle
        {{-3, 0}, {3, 0}, {0, 3}, {0, -3}, 1, 0},       // on the circle below
        {{0.5f, 0.5f}, {12, 12}, {24, 24}, {0, 0}, 0, 0}, // collinear, not at the origin
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(signOf(orient2d(c.a, c.b, c.c)), c.orient) << c.c.x << "," << c.c.y;
        if (c.orient > 0) {
            EXPECT_EQ(signOf(inCircle(c.a, c.b, c.c, c.s)), c.inCircleSign) << c.s.x << "," << c.s.y;
        }
    }
    EXPECT_DOUBLE_EQ(orient2d({0, 0}, {2, 0}, {0, 2}), 4.0); // the plain value where it is safe
}

// Nearly collinear and nearly cocircular floats, where the plain single-precision
// formulas often give the wrong sign (and say so below), against integer arithmetic.
TEST(DelaunayPrimitives, predicatesMatchExactArithmeticOnNearlyDegeneratePoints)
{
    std::mt19937 random(77);
    const auto coordinate = [&random]() { return 1024.0 + random() * 0x1p-32 * 1024.0; };
    int orientFloatWrong = 0;
    int inCircleFloatWrong = 0;
    int orientZeros = 0;
    int inCircleZeros = 0;
    for (int i = 0; i < 20000; ++i) {
        const ADelaunayPoint a{inBand(coordinate()), inBand(coordinate())};
        const ADelaunayPoint b{inBand(coordinate()), inBand(coordinate())};
        const double t = random() * 0x1p-32 * 3.0 - 1.0;
        ADelaunayPoint c{inBand(a.x + t * (double(b.x) - a.x)), inBand(a.y + t * (double(b.y) - a.y))};
        if (i % 4 == 1)
            c.x = inBand(std::nextafter(c.x, random() % 2 == 0 ? kInf : -kInf));
        if (i % 4 == 2) {
            // Exactly collinear: a coarse start, a small step and a whole multiple.
            const ADelaunayPoint start{1400.0f + static_cast<float>(random() % 256) / 16.0f,
                1400.0f + static_cast<float>(random() % 256) / 16.0f};
            const float stepX = static_cast<float>(static_cast<int>(random() % 64) - 32) / 16.0f;
            const float stepY = static_cast<float>(static_cast<int>(random() % 64) - 32) / 16.0f;
            const float m = static_cast<float>(random() % 7) - 3.0f;
            const ADelaunayPoint exact[3] = {start, {start.x + stepX, start.y + stepY},
                {start.x + m * stepX, start.y + m * stepY}};
            ASSERT_EQ(orientSignExact(exact[0], exact[1], exact[2]), 0) << i;
            ASSERT_EQ(orient2d(exact[0], exact[1], exact[2]), 0.0) << i;
            ++orientZeros;
        }
        const int exact = orientSignExact(a, b, c);
        ASSERT_EQ(signOf(orient2d(a, b, c)), exact) << i;
        orientFloatWrong += signOf(orientFloat(a, b, c)) != exact;
        orientZeros += exact == 0;
    }
    for (int i = 0; i < 20000; ++i) {
        const double radius = 50.0 + random() * 0x1p-32 * 400.0;
        double angles[4];
        for (double& angle : angles)
            angle = random() * 0x1p-32 * 6.283185307179586;
        std::sort(angles, angles + 3); // a, b, c counter-clockwise
        ADelaunayPoint p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = {inBand(1536.0 + radius * std::cos(angles[k])), inBand(1536.0 + radius * std::sin(angles[k]))};
        if (orientSignExact(p[0], p[1], p[2]) <= 0)
            continue;
        const int exact = inCircleSignExact(p[0], p[1], p[2], p[3]);
        ASSERT_EQ(signOf(inCircle(p[0], p[1], p[2], p[3])), exact) << i;
        inCircleFloatWrong += signOf(inCircleFloat(p[0], p[1], p[2], p[3])) != exact;
        inCircleZeros += exact == 0;
    }
    // Exactly cocircular integer points far from the origin.
    for (int i = 0; i < 2000; ++i) {
        const float cx = 1300.0f + static_cast<float>(random() % 512);
        const float cy = 1300.0f + static_cast<float>(random() % 512);
        const ADelaunayPoint p[4] = {{cx + 65, cy}, {cx + 33, cy + 56}, {cx - 52, cy - 39}, {cx + 16, cy - 63}};
        ASSERT_EQ(inCircle(p[0], p[1], p[2], p[3]), 0.0) << i;
        ASSERT_GT(inCircle(p[0], p[1], p[2], {cx + 64, cy}), 0.0) << i;
        ASSERT_LT(inCircle(p[0], p[1], p[2], {cx + 66, cy}), 0.0) << i;
    }
    EXPECT_GT(orientFloatWrong, 100);
    EXPECT_GT(inCircleFloatWrong, 100);
    EXPECT_GT(orientZeros, 10);
    RecordProperty("inCircleZeros", inCircleZeros);
}

TEST(DelaunayPrimitives, circumcenterIsPreciseAndHasItsCollinearFallback)
{
    struct Case {
        const char* label;
        ADelaunayPoint a, b, c;
        ADelaunayPoint centre;
    };
    const float tiny = 8.0f * 0x1p-10f; // eight float steps at 8192
    const Case kCases[] = {
        {"right angle at the origin", {0, 0}, {2, 0}, {0, 2}, {1, 1}},
        {"clockwise: same circle", {0, 0}, {0, 2}, {2, 0}, {1, 1}},
        {"away from the origin", {10, 10}, {14, 10}, {12, 12}, {12, 10}},
        // Sites a few float steps apart far from the origin: absolute squares would
        // lose the centre entirely in single precision.
        {"nearly coincident sites", {8192, 8192}, {8192 + tiny, 8192}, {8192, 8192 + tiny},
            {8192 + tiny / 2, 8192 + tiny / 2}},
        // Collinear: (0.5 - 1.5) / 1e-7 instead of a division by 0.
        {"collinear", {0, 0}, {1, 0}, {2, 0}, {0.0f, -1e7f}},
    };
    for (const Case& c : kCases) {
        const ADelaunayPoint centre = circumcenter(c.a, c.b, c.c);
        EXPECT_FLOAT_EQ(centre.x, c.centre.x) << c.label;
        EXPECT_FLOAT_EQ(centre.y, c.centre.y) << c.label;
    }
}

TEST(DelaunayPrimitives, convexHullIsClosedCounterClockwiseWithoutCollinearPoints)
{
    struct Case {
        const char* label;
        std::vector<ADelaunayPoint> points;
        std::vector<ADelaunayPoint> hull;
    };
    const Case kCases[] = {
        {"square with centre and repeats", {{1, 1}, {0, 0}, {0.5f, 0.5f}, {1, 0}, {0, 1}, {1, 1}, {0, 0}},
            {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}},
        {"three collinear", {{2, 2}, {0, 0}, {1, 1}}, {{0, 0}, {2, 2}, {0, 0}}},
        {"point on an edge", {{0, 0}, {2, 0}, {1, 0}, {1, 1}}, {{0, 0}, {2, 0}, {1, 1}, {0, 0}}},
        // A corner one float step inside the line of its neighbours is not a corner.
        {"nearly collinear corner", {{1000, 1000}, {3000, 3000}, {2000, std::nextafter(2000.0f, 0.0f)}, {1000, 3000}},
            {{1000, 1000}, {2000, std::nextafter(2000.0f, 0.0f)}, {3000, 3000}, {1000, 3000}, {1000, 1000}}},
        {"one point", {{3, 4}}, {{3, 4}}},
        {"nothing", {}, {}},
        {"non-finite points dropped", {{0, 0}, {kNaN, 1}, {1, 0}, {0, kInf}, {0, 1}}, {{0, 0}, {1, 0}, {0, 1}, {0, 0}}},
    };
    for (const Case& c : kCases) {
        std::vector<ADelaunayPoint> points = c.points;
        std::vector<ADelaunayPoint> hull{{9, 9}}; // overwritten
        ASSERT_TRUE(convexHull(points, hull)) << c.label;
        expectPolygon(hull, c.hull, c.label);
        for (size_t i = 2; i < hull.size() && hull.size() > 3; ++i)
            EXPECT_GT(orient2d(hull[i - 2], hull[i - 1], hull[i]), 0.0) << c.label << " corner " << i;
    }
}

TEST(DelaunayPrimitives, polygonArea)
{
    struct Case {
        const char* label;
        std::vector<ADelaunayPoint> corners;
        float area;
    };
    const Case kCases[] = {
        {"closed unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 1.0f},
        {"open square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1.0f},
        {"clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1.0f},
        {"repeated corners", {{0, 0}, {2, 0}, {2, 0}, {2, 3}, {0, 3}, {0, 3}, {0, 0}}, 6.0f},
        {"triangle away from the origin", {{10, 10}, {14, 10}, {10, 13}}, 6.0f},
        {"small square far out", {{4000, 4000}, {4000.5f, 4000}, {4000.5f, 4000.5f}, {4000, 4000.5f}}, 0.25f},
        {"segment", {{0, 0}, {5, 5}}, 0.0f},
        {"nothing", {}, 0.0f},
    };
    for (const Case& c : kCases)
        EXPECT_FLOAT_EQ(polygonArea(c.corners), c.area) << c.label;
}

// ---------------------------------------------------------------------------------
// Triangulation

// Every kind of site set, forty sets each: each triangulates, Delaunay, with the
// Euler count of triangles and every point but the duplicates present.
TEST(DelaunayTriangulator, everyKindOfSiteSetGivesADelaunayTriangulation)
{
    enum class Repeats { kNone, kSome, kMaybe };
    struct Case {
        SiteKind kind;
        const char* label;
        Repeats repeats; // equal sites among the forty sets
    };
    const Case kCases[] = {
        {SiteKind::kRandom, "random", Repeats::kNone},
        {SiteKind::kGridAligned, "grid-aligned with repeats", Repeats::kSome},
        {SiteKind::kFullLattice, "full lattice", Repeats::kNone},
        {SiteKind::kCollinear, "collinear", Repeats::kSome},
        {SiteKind::kNearlyCollinear, "nearly collinear", Repeats::kMaybe},
        {SiteKind::kCocircular, "cocircular", Repeats::kNone},
        {SiteKind::kNearlyCocircular, "nearly cocircular", Repeats::kMaybe},
        {SiteKind::kJitteredGrid, "jittered grid", Repeats::kNone},
        {SiteKind::kFarClusters, "clusters a million apart", Repeats::kSome}, // 1/16 steps at 1e6
        {SiteKind::kTinyCluster, "spread of 0.5", Repeats::kMaybe},
    };
    constexpr int kSetsPerKind = 40;
    ADelaunayTriangulator triangulator;
    for (const Case& c : kCases) {
        std::mt19937 random(static_cast<uint32_t>(c.kind) + 100);
        int32_t duplicates = 0;
        for (int set = 0; set < kSetsPerKind; ++set) {
            const Sites sites = makeSites(c.kind, random);
            const std::string label = std::string(c.label) + " set " + std::to_string(set);
            ASSERT_TRUE(triangulator.triangulate(sites.xs.data(), sites.ys.data(), sites.count())) << label;
            expectDelaunayTriangulation(triangulator, sites.count(), label, sites.count() <= 120);
            duplicates += triangulator.duplicateCount();
            EXPECT_TRUE(triangulator.buildVoronoiCells(true)) << label;
            EXPECT_TRUE(polygonsFinite(triangulator.m_cellShapes)) << label;
            if (HasFatalFailure())
                return;
        }
        if (c.repeats != Repeats::kMaybe) {
            EXPECT_EQ(duplicates > 0, c.repeats == Repeats::kSome) << c.label;
        }
    }
}

TEST(DelaunayTriangulator, largeRandomSetIsDelaunay)
{
    const Sites sites = graphSites(20000, kRoom, 5);
    ADelaunayTriangulator triangulator;
    ASSERT_TRUE(triangulator.triangulate(sites.xs.data(), sites.ys.data(), sites.count()));
    expectDelaunayTriangulation(triangulator, sites.count(), "20000 sites", false);
    EXPECT_EQ(triangulator.finalCount(), 2 * 20000 + 2);
}

// Sets on which the single-precision version of this triangulator went wrong (the
// walk circled, a flip met neighbours out of step, a triangle turned over, an edge
// ended in three triangles, the enclosing triangle cut a side off): now exact.
TEST(DelaunayTriangulator, setsThatBrokeSinglePrecisionInsertion)
{
    const Sites kCases[] = {
        {{0x1.7248bp+9f, 0x1.3a12eap+8f, 0x1.d160aep+9f, 0x1.c395acp+9f, 0x1.d2e79cp+9f, 0x1.d16742p+9f},
            {0x1.7248bp+8f, 0x1.3a12eap+7f, 0x1.d160aep+8f, 0x1.c395acp+8f, 0x1.d2e7a2p+8f, 0x1.d16742p+8f}},
        {{0x1.e8481cp+19f, 0x1.e8481ap+19f, 0x1.e84808p+20f}, {0x1.e8480ep+20f, 0x1.e8480ep+20f, 0x1.0efb02p-1f}},
        {{3, 3, 5}, {2, 4, 1}},
        {{6, 3, 0, 2}, {2, 2, 5, 3}},
        {{0x1.2167ep+7f, 0x1.094e12p+9f, 0x1.beeb8p+8f, 0x1.d004c6p+9f, 0x1.2d35aep+8f, 0x1.be833ap+8f, 0x1.3609dcp+6f,
             0x1.4af056p+9f, 0x1.fac3bp+3f, 0x1.c03616p+8f, 0x1.44a712p+9f, 0x1.220b16p+9f},
            {0x1.2167ep+6f, 0x1.094e18p+8f, 0x1.beeb8ep+7f, 0x1.d004ccp+8f, 0x1.2d35bcp+7f, 0x1.be833ap+7f,
                0x1.3609dcp+5f, 0x1.4af056p+8f, 0x1.fac3bp+2f, 0x1.c03616p+7f, 0x1.44a718p+8f, 0x1.220b16p+8f}},
        {{0x1.e8480cp+19f, 0x1.e8482p+19f, 0x1.e84808p+19f}, {0x1.e8480cp+20f, 0x1.e8480ep+19f, 0x1.b7f60cp-2f}},
    };
    ADelaunayTriangulator triangulator;
    int index = 0;
    for (const Sites& sites : kCases) {
        const std::string label = "set " + std::to_string(index++);
        ASSERT_TRUE(triangulator.triangulate(sites.xs.data(), sites.ys.data(), sites.count())) << label;
        expectDelaunayTriangulation(triangulator, sites.count(), label, true);
        EXPECT_EQ(triangulator.duplicateCount(), 0) << label;
        EXPECT_TRUE(triangulator.buildVoronoiCells(true)) << label;
        // One cell per site (margin corners may add cells: these rectangles do not
        // have sites on their corners).
        std::vector<int32_t> cellsPerSite(sites.count() + 4, 0);
        for (const AVoronoiCellShape& cell : triangulator.m_cellShapes)
            ++cellsPerSite[cell.m_siteIndex];
        for (int32_t i = 0; i < sites.count(); ++i)
            EXPECT_EQ(cellsPerSite[i], 1) << label << " site " << i;
    }
}

// Four sites on one circle: the in-circle value is exactly 0 and flips nothing, so
// whichever diagonal the insertion order made stays, and the same order always
// makes the same one. A fifth site inside the circle settles it.
TEST(DelaunayTriangulator, cocircularSquareKeepsTheDiagonalItsInsertionOrderMade)
{
    const Sites kOrders[] = {
        {{0, 48, 48, 0}, {0, 0, 48, 48}},
        {{48, 48, 0, 0}, {0, 48, 48, 0}},
        {{0, 48, 0, 48}, {0, 48, 48, 0}},
    };
    ADelaunayTriangulator triangulator;
    for (const Sites& sites : kOrders) {
        const std::string label = "first site " + std::to_string(sites.xs[0]) + "," + std::to_string(sites.ys[0]);
        std::vector<std::vector<int32_t>> diagonals;
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(triangulator.triangulate(sites.xs.data(), sites.ys.data(), 4)) << label;
            expectDelaunayTriangulation(triangulator, 4, label, true);
            // Triangles made of three square corners: two of them, sharing one diagonal.
            std::vector<int32_t> inside;
            for (int32_t k = 0; k < triangulator.finalCount(); ++k) {
                const int32_t* corner = triangulator.finalTriangles()[k].corner;
                if (corner[0] < 4 && corner[1] < 4 && corner[2] < 4)
                    inside.push_back(k);
            }
            ASSERT_EQ(inside.size(), 2u) << label;
            std::vector<int32_t> shared;
            for (int32_t v : triangulator.finalTriangles()[inside[0]].corner) {
                if (hasCorner(triangulator.finalTriangles()[inside[1]], v))
                    shared.push_back(v);
            }
            ASSERT_EQ(shared.size(), 2u) << label;
            std::sort(shared.begin(), shared.end());
            diagonals.push_back(shared);
        }
        EXPECT_EQ(diagonals[0], diagonals[1]) << label;
    }
}

// A site equal to one inserted before lands on a corner of its triangle: it is left
// out and counted, and gets no cell; every other site gets its cell.
TEST(DelaunayTriangulator, equalSitesAreLeftOutCountedAndGetNoCell)
{
    struct Case {
        const char* label;
        std::vector<std::pair<int32_t, int32_t>> repeats; // place, repeated site
    };
    const Case kCases[] = {
        {"random site repeated", {{60, 17}}},
        {"rectangle corner repeated", {{4, 3}}},
        {"last site repeats the first random one", {{99, 4}}},
        {"three copies of one site", {{50, 20}, {51, 20}}},
    };
    ADelaunayTriangulator triangulator;
    for (const Case& c : kCases) {
        Sites sites = graphSites(100, kRoom, 11);
        std::vector<int32_t> left;
        for (const auto& [place, of] : c.repeats) {
            sites.xs[place] = sites.xs[of];
            sites.ys[place] = sites.ys[of];
            left.push_back(place);
        }
        ASSERT_TRUE(triangulator.triangulate(sites.xs.data(), sites.ys.data(), sites.count())) << c.label;
        expectDelaunayTriangulation(triangulator, sites.count(), c.label, false);
        EXPECT_EQ(triangulator.duplicateCount(), static_cast<int32_t>(c.repeats.size())) << c.label;
        ASSERT_TRUE(triangulator.buildVoronoiCells(true)) << c.label;
        ASSERT_EQ(triangulator.m_cellShapes.size(), 100u - c.repeats.size()) << c.label;
        double area = 0.0;
        for (const AVoronoiCellShape& cell : triangulator.m_cellShapes) {
            EXPECT_EQ(std::find(left.begin(), left.end(), cell.m_siteIndex), left.end()) << c.label;
            area += cell.m_area;
        }
        EXPECT_NEAR(area, kRoom.area(), kRoom.area() * 1e-6) << c.label;
    }
}

// Degenerate and hostile inputs end with a clear answer and leave the triangulator
// reusable.
TEST(DelaunayTriangulator, degenerateInputsAndReuse)
{
    struct Case {
        const char* label;
        Sites sites;
        bool triangulated;
        size_t cells;       // when triangulated (the cell build then succeeds)
        float totalArea;    // of those cells
    };
    const float big = 1e30f;
    const Case kCases[] = {
        {"no points", {}, false, 0, 0.0f},
        {"one point: a cell of area 0 at the point", {{5}, {5}}, true, 1, 0.0f},
        {"two points: two halves of their square", {{0, 10}, {0, 10}}, true, 2, 100.0f},
        {"all equal: one cell", {{3, 3, 3}, {4, 4, 4}}, true, 1, 0.0f},
        {"collinear on a zero-height rectangle: cells of area 0", {{0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}}, true, 5, 0.0f},
        {"not a number", {{0, kNaN, 1}, {0, 1, 1}}, false, 0, 0.0f},
        {"infinite", {{0, 1, 1}, {0, -kInf, 1}}, false, 0, 0.0f},
        {"extent beyond the float range", {{-3e38f, 3e38f, 0}, {0, 0, 1}}, false, 0, 0.0f},
        {"margin lost in rounding", {{big, 2 * big, 1.5f * big}, {big, 1.2f * big, 2 * big}}, false, 0, 0.0f},
    };
    const Sites good = graphSites(50, kRoom, 21);
    ADelaunayTriangulator triangulator;
    for (const Case& c : kCases) {
        ASSERT_EQ(triangulator.triangulate(c.sites.xs.data(), c.sites.ys.data(), c.sites.count()), c.triangulated)
            << c.label;
        if (c.triangulated) {
            expectDelaunayTriangulation(triangulator, c.sites.count(), c.label, true);
            ASSERT_TRUE(triangulator.buildVoronoiCells(true)) << c.label;
            EXPECT_EQ(triangulator.m_cellShapes.size(), c.cells) << c.label;
            double area = 0.0;
            for (const AVoronoiCellShape& cell : triangulator.m_cellShapes)
                area += cell.m_area;
            EXPECT_NEAR(area, c.totalArea, 1e-3) << c.label;
        } else {
            EXPECT_FALSE(triangulator.buildVoronoiCells(true)) << c.label;
            EXPECT_TRUE(triangulator.m_cellShapes.empty()) << c.label;
        }
        EXPECT_TRUE(polygonsFinite(triangulator.m_cellShapes)) << c.label;

        ASSERT_TRUE(triangulator.triangulate(good.xs.data(), good.ys.data(), good.count())) << "after " << c.label;
        ASSERT_TRUE(triangulator.buildVoronoiCells(false)) << "after " << c.label;
        EXPECT_EQ(triangulator.m_cellShapes.size(), 50u) << "after " << c.label;
    }

    // Null arrays and a failed triangulation leave no cells to build.
    EXPECT_FALSE(triangulator.triangulate(nullptr, good.ys.data(), good.count()));
    EXPECT_FALSE(triangulator.buildVoronoiCells(false));
    ADelaunayTriangulator fresh;
    EXPECT_FALSE(fresh.buildVoronoiCells(false));
}

// ---------------------------------------------------------------------------------
// Voronoi cells

// The voronoi graph's set-up: one cell per site in site order, the cells tiling the
// rectangle, each site inside its own cell, mutual neighbour lists without margin
// corners, and the clipped flag exactly on the cells that reach the border. Room
// sizes down to the four corners alone, where the margin corners have fewer than
// three triangles.
TEST(DelaunayTriangulator, cellsOfTheGraphSetUpTileTheRectangle)
{
    struct Case {
        int32_t count;
        Rect rect;
        uint32_t seed;
        bool withNeighbours;
    };
    const Case kCases[] = {
        {400, kRoom, 1, true},
        {400, kRoom, 2, false},
        {800, {-5120.0f, -2560.0f, 5120.0f, 2560.0f}, 3, true},
        {60, {0.0f, 0.0f, 2048.0f, 1024.0f}, 4, true},
        {2000, {1000.0f, -300.0f, 6120.0f, 4820.0f}, 5, true},
        {4, {-256.0f, -256.0f, 256.0f, 256.0f}, 6, true},
        {5, {-256.0f, -256.0f, 256.0f, 256.0f}, 7, true},
        {8, {-512.0f, -256.0f, 512.0f, 256.0f}, 8, true},
        {16, {-512.0f, -512.0f, 512.0f, 512.0f}, 9, true},
        {25, {-640.0f, -640.0f, 640.0f, 640.0f}, 10, true},
    };
    ADelaunayTriangulator triangulator;
    for (const Case& c : kCases) {
        const std::string label = std::to_string(c.count) + " sites, seed " + std::to_string(c.seed);
        const Sites sites = graphSites(c.count, c.rect, c.seed);
        ASSERT_TRUE(triangulator.triangulate(sites.xs.data(), sites.ys.data(), c.count)) << label;
        ASSERT_TRUE(triangulator.buildVoronoiCells(c.withNeighbours)) << label;
        const std::vector<AVoronoiCellShape>& cells = triangulator.m_cellShapes;
        ASSERT_EQ(cells.size(), static_cast<size_t>(c.count)) << label;

        double area = 0.0;
        for (int32_t i = 0; i < c.count; ++i) {
            const AVoronoiCellShape& cell = cells[i];
            EXPECT_EQ(cell.m_siteIndex, i) << label;
            EXPECT_EQ(cell.m_siteX, sites.xs[i]) << label << " site " << i;
            EXPECT_EQ(cell.m_siteY, sites.ys[i]) << label << " site " << i;
            area += cell.m_area;
            EXPECT_FLOAT_EQ(cell.m_area, polygonArea(cell.m_polygon)) << label << " site " << i;

            EXPECT_EQ(cell.m_clipped, !c.rect.holdsStrictly(cell)) << label << " site " << i;
            if (i < 4) {
                EXPECT_TRUE(cell.m_clipped) << label << " corner " << i;
            }
            if (!cell.m_clipped) {
                ASSERT_GE(cell.m_polygon.size(), 4u) << label << " site " << i;
                EXPECT_EQ(cell.m_polygon.front().x, cell.m_polygon.back().x) << label << " site " << i;
                EXPECT_EQ(cell.m_polygon.front().y, cell.m_polygon.back().y) << label << " site " << i;
            }
            for (const ADelaunayPoint& p : cell.m_polygon) {
                EXPECT_TRUE(c.rect.holds(p)) << label << " site " << i;
                EXPECT_TRUE(p.x >= cell.m_minX && p.x <= cell.m_maxX && p.y >= cell.m_minY && p.y <= cell.m_maxY)
                    << label << " site " << i;
            }
            // Counter-clockwise and convex: the site is left of every edge (or on
            // it, within the rounding of the corners).
            const ADelaunayPoint site{cell.m_siteX, cell.m_siteY};
            for (size_t k = 0; k + 1 < cell.m_polygon.size(); ++k) {
                const ADelaunayPoint a = cell.m_polygon[k];
                const ADelaunayPoint b = cell.m_polygon[k + 1];
                const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
                if (length > 0.0) {
                    EXPECT_GE(orient2d(a, b, site) / length, -1e-2) << label << " site " << i << " edge " << k;
                }
            }

            if (!c.withNeighbours) {
                EXPECT_TRUE(cell.m_neighbours.empty()) << label;
                continue;
            }
            EXPECT_GE(cell.m_neighbours.size(), 2u) << label << " site " << i;
            for (int32_t n : cell.m_neighbours) {
                ASSERT_TRUE(n >= 0 && n < c.count && n != i) << label << " site " << i;
                const std::vector<int32_t>& back = cells[n].m_neighbours;
                EXPECT_NE(std::find(back.begin(), back.end(), i), back.end()) << label << " " << i << " - " << n;
                EXPECT_EQ(std::count(cell.m_neighbours.begin(), cell.m_neighbours.end(), n), 1) << label;
            }
        }
        EXPECT_NEAR(area, c.rect.area(), c.rect.area() * 1e-6) << label;
    }
}

// Sites on a lattice that covers the rectangle, corners included: every voronoi
// vertex is shared by four cocircular sites, and the cells are exactly the squares
// (halves on the sides, quarters at the corners).
TEST(DelaunayTriangulator, latticeSitesGiveSquareCells)
{
    const Rect rect{0.0f, 0.0f, 640.0f, 512.0f};
    constexpr float kSpacing = 128.0f;
    Sites sites;
    sites.add(0, 0);
    sites.add(640, 0);
    sites.add(0, 512);
    sites.add(640, 512);
    for (int32_t x = 0; x <= 5; ++x) {
        for (int32_t y = 0; y <= 4; ++y) {
            const bool corner = (x == 0 || x == 5) && (y == 0 || y == 4);
            if (!corner)
                sites.add(static_cast<float>(x) * kSpacing, static_cast<float>(y) * kSpacing);
        }
    }
    ADelaunayTriangulator triangulator;
    ASSERT_TRUE(triangulator.triangulate(sites.xs.data(), sites.ys.data(), sites.count()));
    expectDelaunayTriangulation(triangulator, sites.count(), "lattice", true);
    ASSERT_TRUE(triangulator.buildVoronoiCells(true));
    ASSERT_EQ(triangulator.m_cellShapes.size(), static_cast<size_t>(sites.count()));
    for (const AVoronoiCellShape& cell : triangulator.m_cellShapes) {
        const bool onX = cell.m_siteX == rect.minX || cell.m_siteX == rect.maxX;
        const bool onY = cell.m_siteY == rect.minY || cell.m_siteY == rect.maxY;
        const float expected = kSpacing * kSpacing / (onX ? 2.0f : 1.0f) / (onY ? 2.0f : 1.0f);
        EXPECT_FLOAT_EQ(cell.m_area, expected) << cell.m_siteX << "," << cell.m_siteY;
        EXPECT_FLOAT_EQ(cell.m_maxX - cell.m_minX, onX ? kSpacing / 2 : kSpacing) << cell.m_siteX;
        EXPECT_FLOAT_EQ(cell.m_maxY - cell.m_minY, onY ? kSpacing / 2 : kSpacing) << cell.m_siteY;
        // The sites one step away are neighbours; of each lattice square's two
        // diagonals (a tie) one is taken.
        int32_t axisNeighbours = 0;
        for (int32_t n : cell.m_neighbours) {
            const double distance =
                std::hypot(double(sites.xs[n]) - cell.m_siteX, double(sites.ys[n]) - cell.m_siteY);
            EXPECT_LE(distance, kSpacing * std::sqrt(2.0) + 1e-3) << cell.m_siteX << "," << cell.m_siteY;
            axisNeighbours += distance == kSpacing;
        }
        EXPECT_EQ(axisNeighbours, onX && onY ? 2 : (onX || onY ? 3 : 4)) << cell.m_siteX << "," << cell.m_siteY;
    }
}

// The same sites give byte-identical cells: in a fresh triangulator, in one that
// built other cells before, and after destroy.
TEST(DelaunayTriangulator, sameSitesGiveByteIdenticalCells)
{
    const Sites sites = graphSites(600, kRoom, 41);
    const Sites other = graphSites(900, {-100.0f, -100.0f, 300.0f, 700.0f}, 42);
    std::vector<std::vector<uint8_t>> builds;
    ADelaunayTriangulator reused;
    for (int run = 0; run < 3; ++run) {
        ADelaunayTriangulator fresh;
        ADelaunayTriangulator& triangulator = run == 0 ? fresh : reused;
        if (run == 2)
            reused.destroy();
        ASSERT_TRUE(triangulator.triangulate(sites.xs.data(), sites.ys.data(), sites.count())) << run;
        ASSERT_TRUE(triangulator.buildVoronoiCells(true)) << run;
        builds.push_back(cellBytes(triangulator.m_cellShapes));
        // Leave the reused one with other contents.
        ASSERT_TRUE(reused.triangulate(other.xs.data(), other.ys.data(), other.count()));
        ASSERT_TRUE(reused.buildVoronoiCells(false));
    }
    ASSERT_FALSE(builds[0].empty());
    EXPECT_TRUE(builds[0] == builds[1]);
    EXPECT_TRUE(builds[0] == builds[2]);

    // destroy releases the cells; clear keeps them.
    reused.clear();
    EXPECT_EQ(reused.m_cellShapes.size(), 900u);
    reused.destroy();
    EXPECT_TRUE(reused.m_cellShapes.empty());
    EXPECT_EQ(reused.finalCount(), 0);
    EXPECT_FALSE(reused.buildVoronoiCells(true));
}

// The relaxation the voronoi graph runs: five passes (corners put back first), the
// first four without neighbours, each site moved to the mean of its cell's corners.
// Every pass keeps one cell per site tiling the rectangle with sites inside it, and
// the passes even the cells out: the inner cells' areas spread less and the closest
// two sites move apart.
TEST(DelaunayTriangulator, relaxationPassesStayStableAndEvenTheCellsOut)
{
    struct Case {
        int32_t count;
        Rect rect;
        uint32_t seed;
    };
    const Case kCases[] = {
        {400, kRoom, 31},
        {200, {-5120.0f, -1280.0f, 5120.0f, 1280.0f}, 32},
        {1500, kRoom, 33},
        {60, {0.0f, 0.0f, 2048.0f, 1024.0f}, 34},
    };
    constexpr int kPasses = 5;
    const auto closestPair = [](const Sites& sites) {
        double closest = std::numeric_limits<double>::infinity();
        for (int32_t i = 0; i < sites.count(); ++i) {
            for (int32_t j = i + 1; j < sites.count(); ++j)
                closest = std::min(closest, std::hypot(double(sites.xs[i]) - sites.xs[j], double(sites.ys[i]) - sites.ys[j]));
        }
        return closest;
    };
    ADelaunayTriangulator triangulator;
    for (const Case& c : kCases) {
        const std::string label = std::to_string(c.count) + " sites, seed " + std::to_string(c.seed);
        Sites sites = graphSites(c.count, c.rect, c.seed);
        const double firstClosest = closestPair(sites);
        double firstSpread = 0.0;
        double lastSpread = 0.0;
        for (int pass = 0; pass < kPasses; ++pass) {
            putCorners(sites, c.rect);
            const bool last = pass == kPasses - 1;
            const std::string passLabel = label + " pass " + std::to_string(pass);
            ASSERT_TRUE(triangulator.triangulate(sites.xs.data(), sites.ys.data(), c.count)) << passLabel;
            ASSERT_TRUE(triangulator.buildVoronoiCells(last)) << passLabel;
            const std::vector<AVoronoiCellShape>& cells = triangulator.m_cellShapes;
            ASSERT_EQ(cells.size(), static_cast<size_t>(c.count)) << passLabel;
            double total = 0.0;
            double inner = 0.0;
            double innerSquares = 0.0;
            int32_t innerCount = 0;
            for (const AVoronoiCellShape& cell : cells) {
                total += cell.m_area;
                if (!cell.m_clipped) {
                    inner += cell.m_area;
                    innerSquares += double(cell.m_area) * cell.m_area;
                    ++innerCount;
                }
                const ADelaunayPoint site{cell.m_siteX, cell.m_siteY};
                for (size_t k = 0; k + 1 < cell.m_polygon.size(); ++k) {
                    const ADelaunayPoint a = cell.m_polygon[k];
                    const ADelaunayPoint b = cell.m_polygon[k + 1];
                    const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
                    if (length > 0.0) {
                        EXPECT_GE(orient2d(a, b, site) / length, -1e-2) << passLabel << " site " << cell.m_siteIndex;
                    }
                }
            }
            EXPECT_NEAR(total, c.rect.area(), c.rect.area() * 1e-6) << passLabel;
            ASSERT_GT(innerCount, 0) << passLabel;
            const double mean = inner / innerCount;
            const double spread = std::sqrt(std::max(0.0, innerSquares / innerCount - mean * mean)) / mean;
            (pass == 0 ? firstSpread : lastSpread) = spread;
            if (!last)
                relax(cells, sites);
            for (int32_t i = 0; i < c.count; ++i) {
                EXPECT_TRUE(c.rect.holds({sites.xs[i], sites.ys[i]})) << passLabel << " site " << i;
            }
        }
        EXPECT_LT(lastSpread, firstSpread * 0.7) << label;
        EXPECT_GT(closestPair(sites), firstClosest * 3.0) << label;
    }
}

// Small exact layouts: a centre cell whose box reaches the border is cut, and so
// flagged, even though the cut removes nothing; a cell strictly inside keeps its
// closed hull.
TEST(DelaunayTriangulator, cellsReachingTheBorderAreCutAndInnerCellsKeepTheirHull)
{
    ADelaunayTriangulator triangulator;
    {
        const Sites diamond{{0, 48, 0, 48, 24}, {0, 0, 48, 48, 24}};
        ASSERT_TRUE(triangulator.triangulate(diamond.xs.data(), diamond.ys.data(), 5));
        ASSERT_TRUE(triangulator.buildVoronoiCells(false));
        ASSERT_EQ(triangulator.m_cellShapes.size(), 5u);
        const AVoronoiCellShape& centre = triangulator.m_cellShapes[4];
        EXPECT_EQ(centre.m_siteIndex, 4);
        EXPECT_TRUE(centre.m_clipped);
        EXPECT_FLOAT_EQ(centre.m_area, 1152.0f);
        EXPECT_EQ(centre.m_minX, 0.0f);
        EXPECT_EQ(centre.m_maxX, 48.0f);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(triangulator.m_cellShapes[i].m_area, 288.0f) << i;
    }
    {
        const Sites cross{{0, 48, 0, 48, 24, 12, 36, 24, 24}, {0, 0, 48, 48, 24, 24, 24, 12, 36}};
        ASSERT_TRUE(triangulator.triangulate(cross.xs.data(), cross.ys.data(), 9));
        ASSERT_TRUE(triangulator.buildVoronoiCells(true));
        ASSERT_EQ(triangulator.m_cellShapes.size(), 9u);
        const AVoronoiCellShape& centre = triangulator.m_cellShapes[4];
        EXPECT_FALSE(centre.m_clipped);
        expectPolygon(centre.m_polygon, {{18, 18}, {30, 18}, {30, 30}, {18, 30}, {18, 18}}, "inner cell");
        EXPECT_FLOAT_EQ(centre.m_area, 144.0f);
        std::vector<int32_t> neighbours = centre.m_neighbours;
        std::sort(neighbours.begin(), neighbours.end());
        EXPECT_EQ(neighbours, (std::vector<int32_t>{5, 6, 7, 8}));
        double area = 0.0;
        for (int i = 0; i < 9; ++i)
            area += triangulator.m_cellShapes[i].m_area;
        EXPECT_NEAR(area, 48.0 * 48.0, 1e-3);
    }
}

// The clipping rules against the rectangle [0, 10] x [0, 10]: the lower sides emit
// (P; P, crossing; crossing, Q), the upper sides (P; crossing, Q; P, crossing), so
// corners next to a crossing repeat; an edge lying on a side adds only repeats.
TEST(DelaunayTriangulator, clipCellRulesAndTheirRepeatedCorners)
{
    ADelaunayTriangulator triangulator;
    const float xs[] = {0.0f, 10.0f};
    const float ys[] = {0.0f, 10.0f};
    ASSERT_TRUE(triangulator.triangulate(xs, ys, 2));

    struct Case {
        const char* label;
        std::vector<ADelaunayPoint> polygon;
        ACellClipResult result;
        std::vector<ADelaunayPoint> clipped;
        float area;
    };
    const Case kCases[] = {
        {"box strictly inside", {{2, 2}, {4, 2}, {4, 4}, {2, 2}}, ACellClipResult::kInside, {}, 0.0f},
        {"box outside", {{12, 2}, {14, 2}, {14, 4}, {12, 2}}, ACellClipResult::kOutside, {}, 0.0f},
        {"box overlaps, polygon does not", {{-4, 7}, {4, 15}, {-4, 15}}, ACellClipResult::kOutside, {}, 0.0f},
        {"crosses the low x side", {{-2, 2}, {4, 2}, {4, 6}, {-2, 6}}, ACellClipResult::kClipped,
            {{0, 2}, {4, 2}, {4, 2}, {4, 6}, {4, 6}, {0, 6}}, 16.0f},
        {"crosses the high x side", {{6, 2}, {12, 2}, {12, 6}, {6, 6}}, ACellClipResult::kClipped,
            {{6, 2}, {6, 2}, {10, 2}, {10, 6}, {6, 6}, {6, 6}}, 16.0f},
        {"crosses the low y side", {{2, -2}, {6, -2}, {6, 4}, {2, 4}}, ACellClipResult::kClipped,
            {{6, 0}, {6, 4}, {6, 4}, {2, 4}, {2, 4}, {2, 0}}, 16.0f},
        {"edge on the low x side", {{0, 2}, {4, 2}, {4, 6}, {0, 6}}, ACellClipResult::kClipped,
            {{0, 2}, {0, 2}, {4, 2}, {4, 2}, {4, 6}, {4, 6}, {0, 6}, {0, 6}, {0, 6}, {0, 2}, {0, 2}, {0, 2}}, 16.0f},
        {"a slanted edge across a corner", {{-1, 4}, {4, -1}, {5, 5}}, ACellClipResult::kClipped,
            {{0, 3}, {0, 3}, {3, 0}, {25.0f / 6, 0}, {5, 5}, {5, 5}, {5, 5}, {0, 25.0f / 6}}, 16.333334f},
    };
    for (const Case& c : kCases) {
        AVoronoiCellShape cell;
        cell.m_polygon = c.polygon;
        cell.m_minX = cell.m_minY = kInf;
        cell.m_maxX = cell.m_maxY = -kInf;
        for (const ADelaunayPoint& p : c.polygon) {
            cell.m_minX = std::min(cell.m_minX, p.x);
            cell.m_maxX = std::max(cell.m_maxX, p.x);
            cell.m_minY = std::min(cell.m_minY, p.y);
            cell.m_maxY = std::max(cell.m_maxY, p.y);
        }
        cell.m_siteX = 1.5f;
        cell.m_siteY = 2.5f;
        cell.m_siteIndex = 7;
        AVoronoiCellShape out;
        ASSERT_EQ(triangulator.clipCell(cell, out), c.result) << c.label;
        if (c.result != ACellClipResult::kClipped)
            continue;
        expectPolygon(out.m_polygon, c.clipped, c.label);
        EXPECT_FLOAT_EQ(out.m_area, c.area) << c.label;
        EXPECT_EQ(out.m_siteIndex, 7) << c.label;
        EXPECT_EQ(out.m_siteX, 1.5f) << c.label;
        EXPECT_EQ(out.m_siteY, 2.5f) << c.label;
        EXPECT_GE(out.m_minX, 0.0f) << c.label;
        EXPECT_LE(out.m_maxX, 10.0f) << c.label;
    }
}

// Two cells sharing an edge that leaves the rectangle walk it in opposite
// directions; both get the same crossing point to the bit, so the graph can match
// their edges.
TEST(DelaunayTriangulator, cellsSharingAnEdgeGetTheSameCrossingPoint)
{
    ADelaunayTriangulator triangulator;
    const float xs[] = {0.0f, 1000.0f};
    const float ys[] = {0.0f, 1000.0f};
    ASSERT_TRUE(triangulator.triangulate(xs, ys, 2));
    std::mt19937 random(5);
    const auto unit = [&random]() { return static_cast<float>(random() * 0x1p-32); };
    for (int i = 0; i < 500; ++i) {
        // The shared edge from P (inside) to Q (beyond x = 1000); cell A lies
        // below it, cell B above.
        const ADelaunayPoint p{900.0f + unit() * 99.0f, 100.0f + unit() * 800.0f};
        const ADelaunayPoint q{1000.5f + unit() * 300.0f, 100.0f + unit() * 800.0f};
        AVoronoiCellShape a;
        AVoronoiCellShape b;
        a.m_polygon = {{p.x, p.y - 50.0f}, q, p};
        b.m_polygon = {p, q, {q.x, q.y + 80.0f}, {p.x - 20.0f, p.y + 30.0f}};
        for (AVoronoiCellShape* cell : {&a, &b}) {
            cell->m_minX = cell->m_minY = kInf;
            cell->m_maxX = cell->m_maxY = -kInf;
            for (const ADelaunayPoint& c : cell->m_polygon) {
                cell->m_minX = std::min(cell->m_minX, c.x);
                cell->m_maxX = std::max(cell->m_maxX, c.x);
                cell->m_minY = std::min(cell->m_minY, c.y);
                cell->m_maxY = std::max(cell->m_maxY, c.y);
            }
        }
        AVoronoiCellShape outA;
        AVoronoiCellShape outB;
        ASSERT_EQ(triangulator.clipCell(a, outA), ACellClipResult::kClipped) << i;
        ASSERT_EQ(triangulator.clipCell(b, outB), ACellClipResult::kClipped) << i;
        const double exactY = p.y + (1000.0 - p.x) * (double(q.y) - p.y) / (double(q.x) - p.x);
        const auto crossingIn = [&](const AVoronoiCellShape& cell) {
            ADelaunayPoint best{kNaN, kNaN};
            for (const ADelaunayPoint& c : cell.m_polygon) {
                if (c.x == 1000.0f && std::fabs(c.y - exactY) < 1e-2 &&
                    !(std::fabs(best.y - exactY) <= std::fabs(c.y - exactY)))
                    best = c;
            }
            return best;
        };
        const ADelaunayPoint fromA = crossingIn(outA);
        const ADelaunayPoint fromB = crossingIn(outB);
        ASSERT_TRUE(std::isfinite(fromA.y) && std::isfinite(fromB.y)) << i;
        EXPECT_EQ(std::memcmp(&fromA, &fromB, sizeof(ADelaunayPoint)), 0) << i << ": " << fromA.y << " " << fromB.y;
    }
}
