// The Delaunay triangulator and its voronoi cells: the geometric primitives, the
// triangulation of random sets (empty circumcircles, mutual neighbours, every point
// present), the cells of the voronoi graph's set-up (rectangle corners in places
// 0..3, random sites after them) and its relaxation, the clipping rules, cocircular
// and equal sites, and inputs on which single-precision insertion breaks down.
#include "segment/delaunay_triangulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
        sites.xs.push_back(static_cast<float>(random() * 0x1p-32 * rect.width() + rect.minX));
        sites.ys.push_back(static_cast<float>(random() * 0x1p-32 * rect.height() + rect.minY));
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

double orientD(ADelaunayPoint a, ADelaunayPoint b, ADelaunayPoint c)
{
    return (double(a.x) - c.x) * (double(b.y) - c.y) - (double(a.y) - c.y) * (double(b.x) - c.x);
}

bool hasEdge(const ADelaunayFinalTriangle& t, int32_t a, int32_t b)
{
    const auto has = [&t](int32_t v) { return std::find(t.corner, t.corner + 3, v) != t.corner + 3; };
    return has(a) && has(b);
}

// The corners of the edge across which neighbour[e] lies.
void edgeOf(const ADelaunayFinalTriangle& t, int e, int32_t& a, int32_t& b)
{
    a = t.corner[e == 2 ? 0 : e];
    b = t.corner[e == 2 ? 2 : e + 1];
}

// Structural checks every successful triangulation must pass: corners in range and
// distinct, counter-clockwise, neighbours mutual and on the named edge, and the
// triangles covering the margin rectangle once.
void expectSoundTriangulation(const ADelaunayTriangulator& triangulator, const std::string& label)
{
    const ADelaunayFinalTriangle* triangles = triangulator.finalTriangles();
    const ADelaunayPoint* points = triangulator.points();
    const int32_t pointCount = triangulator.pointCount();
    double area = 0.0;
    for (int32_t k = 0; k < triangulator.finalCount(); ++k) {
        const ADelaunayFinalTriangle& t = triangles[k];
        for (int32_t c : t.corner)
            ASSERT_TRUE(c >= 0 && c < pointCount) << label << " triangle " << k;
        ASSERT_TRUE(t.corner[0] != t.corner[1] && t.corner[1] != t.corner[2] && t.corner[0] != t.corner[2]) << label;
        const double turn = orientD(points[t.corner[0]], points[t.corner[1]], points[t.corner[2]]);
        EXPECT_GE(turn, 0.0) << label << " triangle " << k << " is turned over";
        area += turn / 2.0;
        for (int e = 0; e < 3; ++e) {
            const int32_t m = t.neighbour[e];
            if (m < 0)
                continue;
            int32_t a = 0;
            int32_t b = 0;
            edgeOf(t, e, a, b);
            ASSERT_TRUE(m < triangulator.finalCount() && hasEdge(triangles[m], a, b)) << label << " triangle " << k;
            const int32_t* back = triangles[m].neighbour;
            EXPECT_NE(std::find(back, back + 3, k), back + 3) << label << " triangle " << k << " edge " << e;
        }
    }
    const double marginArea = (double(triangulator.maxX()) - triangulator.minX() + 2.0 * ADelaunayTriangulator::kMarginDistance) *
                              (double(triangulator.maxY()) - triangulator.minY() + 2.0 * ADelaunayTriangulator::kMarginDistance);
    EXPECT_NEAR(area, marginArea, marginArea * 1e-4) << label;
}

// No point lies inside the circumcircle of a final triangle (double precision, with
// a relative slack for the single-precision decisions on nearly cocircular points).
void expectEmptyCircumcircles(const ADelaunayTriangulator& triangulator, const std::string& label)
{
    const ADelaunayPoint* points = triangulator.points();
    int32_t violations = 0;
    for (int32_t k = 0; k < triangulator.finalCount(); ++k) {
        const ADelaunayFinalTriangle& t = triangulator.finalTriangles()[k];
        const ADelaunayPoint a = points[t.corner[0]];
        const ADelaunayPoint b = points[t.corner[1]];
        const ADelaunayPoint c = points[t.corner[2]];
        const double d = 2.0 * (a.x * (double(b.y) - c.y) + b.x * (double(c.y) - a.y) + c.x * (double(a.y) - b.y));
        const double a2 = double(a.x) * a.x + double(a.y) * a.y;
        const double b2 = double(b.x) * b.x + double(b.y) * b.y;
        const double c2 = double(c.x) * c.x + double(c.y) * c.y;
        const double ux = (a2 * (double(b.y) - c.y) + b2 * (double(c.y) - a.y) + c2 * (double(a.y) - b.y)) / d;
        const double uy = (a2 * (double(c.x) - b.x) + b2 * (double(a.x) - c.x) + c2 * (double(b.x) - a.x)) / d;
        const double r2 = (a.x - ux) * (a.x - ux) + (a.y - uy) * (a.y - uy);
        for (int32_t i = 0; i < triangulator.pointCount(); ++i) {
            const double dx = points[i].x - ux;
            const double dy = points[i].y - uy;
            if (dx * dx + dy * dy < r2 * (1.0 - 1e-5))
                ++violations;
        }
    }
    EXPECT_EQ(violations, 0) << label;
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

} // namespace

// ---------------------------------------------------------------------------------
// Primitives

TEST(DelaunayPrimitives, orientationAndInCircleSigns)
{
    struct Case {
        ADelaunayPoint a, b, c, s;
        float orient; // orient2d(a, b, c)
        int inCircleSign; // of inCircle(a, b, c; s), a b c counter-clockwise
    };
    const Case kCases[] = {
        {{0, 0}, {1, 0}, {0, 1}, {0.2f, 0.2f}, 1.0f, 1},  // c left of a->b; s inside
        {{0, 0}, {1, 0}, {0, -1}, {0.5f, 0.5f}, -1.0f, 0}, // c right (not a valid triangle for inCircle)
        {{0, 0}, {1, 0}, {2, 0}, {0, 0}, 0.0f, 0},         // collinear
        {{0, 0}, {2, 0}, {0, 2}, {3, 3}, 4.0f, -1},        // s outside
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}, 1.0f, 0},         // four corners of a square: exactly on the circle
        {{-3, 0}, {3, 0}, {0, 3}, {0, -3}, 18.0f, 0},      // on the circle below
    };
    for (const Case& c : kCases) {
        EXPECT_FLOAT_EQ(orient2d(c.a, c.b, c.c), c.orient) << c.c.x << "," << c.c.y;
        if (c.orient > 0.0f) {
            const float value = inCircle(c.a, c.b, c.c, c.s);
            EXPECT_EQ((value > 0.0f) - (value < 0.0f), c.inCircleSign) << c.s.x << "," << c.s.y;
        }
    }
}

TEST(DelaunayPrimitives, circumcenterAndItsCollinearFallback)
{
    struct Case {
        ADelaunayPoint a, b, c;
        ADelaunayPoint centre;
    };
    const Case kCases[] = {
        {{0, 0}, {2, 0}, {0, 2}, {1, 1}},
        {{0, 0}, {0, 2}, {2, 0}, {1, 1}},             // clockwise: same circle
        {{10, 10}, {14, 10}, {12, 12}, {12, 10}},     // right angle at (12, 12)
        {{0, 0}, {1, 0}, {2, 0}, {0.0f, -1e7f}},      // collinear: (0.5 - 1.5) / 1e-7 instead of a division by 0
    };
    for (const Case& c : kCases) {
        const ADelaunayPoint centre = circumcenter(c.a, c.b, c.c);
        EXPECT_FLOAT_EQ(centre.x, c.centre.x) << c.a.x << "," << c.b.x << "," << c.c.x;
        EXPECT_FLOAT_EQ(centre.y, c.centre.y) << c.a.x << "," << c.b.x << "," << c.c.x;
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
            EXPECT_GT(orient2d(hull[i - 2], hull[i - 1], hull[i]), 0.0f) << c.label << " corner " << i;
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
        {"segment", {{0, 0}, {5, 5}}, 0.0f},
        {"nothing", {}, 0.0f},
    };
    for (const Case& c : kCases)
        EXPECT_FLOAT_EQ(polygonArea(c.corners), c.area) << c.label;
}

// ---------------------------------------------------------------------------------
// Triangulation

TEST(DelaunayTriangulator, randomSetsAreDelaunayWithMutualNeighboursAndEveryPoint)
{
    struct Case {
        int32_t count;
        float width, height;
        uint32_t seed;
    };
    const Case kCases[] = {
        {3, 100.0f, 100.0f, 1},
        {40, 5120.0f, 5120.0f, 2},
        {300, 5120.0f, 5120.0f, 3},
        {300, 10240.0f, 2560.0f, 4}, // flat room
        {2000, 5120.0f, 5120.0f, 5},
    };
    ADelaunayTriangulator triangulator;
    for (const Case& c : kCases) {
        const std::string label = std::to_string(c.count) + " sites, seed " + std::to_string(c.seed);
        std::mt19937 random(c.seed);
        Sites sites;
        for (int32_t i = 0; i < c.count; ++i) {
            sites.xs.push_back(static_cast<float>(random() * 0x1p-32 * c.width - c.width / 3));
            sites.ys.push_back(static_cast<float>(random() * 0x1p-32 * c.height + 7.0f));
        }
        ASSERT_TRUE(triangulator.triangulate(sites.xs.data(), sites.ys.data(), c.count)) << label;
        EXPECT_EQ(triangulator.pointCount(), c.count + 4) << label;
        // Points in general position with a four-corner hull: 2 (n + 4) - 2 - 4.
        EXPECT_EQ(triangulator.finalCount(), 2 * c.count + 2) << label;
        expectSoundTriangulation(triangulator, label);
        expectEmptyCircumcircles(triangulator, label);

        std::vector<bool> present(triangulator.pointCount(), false);
        for (int32_t k = 0; k < triangulator.finalCount(); ++k) {
            for (int32_t corner : triangulator.finalTriangles()[k].corner)
                present[corner] = true;
        }
        EXPECT_EQ(std::count(present.begin(), present.end(), false), 0) << label;
        // The margin corners lie kMarginDistance outside the bounds of the points.
        EXPECT_FLOAT_EQ(triangulator.points()[c.count].x, triangulator.minX() - ADelaunayTriangulator::kMarginDistance);
        EXPECT_FLOAT_EQ(triangulator.points()[c.count + 2].y, triangulator.maxY() + ADelaunayTriangulator::kMarginDistance);
    }
}

// Four sites on one circle: the in-circle value is exactly 0 and flips nothing, so
// the diagonal that the insertion order makes stays. (A 48-unit square normalizes
// exactly: the margin makes the extent 2048.)
TEST(DelaunayTriangulator, cocircularSquareKeepsTheDiagonalOfItsInsertionOrder)
{
    struct Case {
        Sites sites;
        ADelaunayPoint diagonalFrom, diagonalTo;
    };
    const Case kCases[] = {
        {{{0, 48, 48, 0}, {0, 0, 48, 48}}, {0, 0}, {48, 48}},
        {{{48, 48, 0, 0}, {0, 48, 48, 0}}, {48, 0}, {0, 48}},
    };
    ADelaunayTriangulator triangulator;
    for (const Case& c : kCases) {
        const std::string label = "first site " + std::to_string(c.sites.xs[0]) + "," + std::to_string(c.sites.ys[0]);
        ASSERT_TRUE(triangulator.triangulate(c.sites.xs.data(), c.sites.ys.data(), 4)) << label;
        expectSoundTriangulation(triangulator, label);
        const auto indexOf = [&](ADelaunayPoint p) {
            for (int32_t i = 0; i < 4; ++i) {
                if (c.sites.xs[i] == p.x && c.sites.ys[i] == p.y)
                    return i;
            }
            return -1;
        };
        const int32_t from = indexOf(c.diagonalFrom);
        const int32_t to = indexOf(c.diagonalTo);
        int32_t withDiagonal = 0;
        int32_t withOther = 0;
        for (int32_t k = 0; k < triangulator.finalCount(); ++k) {
            const ADelaunayFinalTriangle& t = triangulator.finalTriangles()[k];
            withDiagonal += hasEdge(t, from, to);
            withOther += hasEdge(t, (from + 1) % 4, (to + 1) % 4);
        }
        EXPECT_EQ(withDiagonal, 2) << label;
        EXPECT_EQ(withOther, 0) << label;
    }
}

// A new point on the line of one edge of its triangle (collinear sites) is inserted:
// only a point on two edge lines, a corner, is left out. The edge the walk came
// through is never taken for such a line.
TEST(DelaunayTriangulator, collinearSitesAreAllInserted)
{
    const Sites kCases[] = {
        {{24, 36, 36, 36}, {48, 24, 30, 42}},
        {{0, 12, 48, 0, 30, 0}, {30, 36, 18, 6, 18, 18}},
        {{24, 12, 36, 24, 24, 0, 48}, {18, 30, 0, 30, 48, 42, 30}},
    };
    ADelaunayTriangulator triangulator;
    for (const Sites& sites : kCases) {
        const std::string label = std::to_string(sites.count()) + " sites";
        ASSERT_TRUE(triangulator.triangulate(sites.xs.data(), sites.ys.data(), sites.count())) << label;
        expectSoundTriangulation(triangulator, label);
        EXPECT_EQ(triangulator.finalCount(), 2 * sites.count() + 2) << label;
        std::vector<bool> present(triangulator.pointCount(), false);
        for (int32_t k = 0; k < triangulator.finalCount(); ++k) {
            for (int32_t corner : triangulator.finalTriangles()[k].corner)
                present[corner] = true;
        }
        EXPECT_EQ(std::count(present.begin(), present.end(), false), 0) << label;
    }
}

// A site equal to one inserted before lands on a corner of its triangle and is left
// out; the cell build stops at it, keeping the cells before it.
TEST(DelaunayTriangulator, equalSiteIsLeftOutAndStopsTheCellBuild)
{
    struct Case {
        const char* label;
        int32_t duplicate; // place that repeats an earlier site
        int32_t of;
    };
    const Case kCases[] = {
        {"random site repeated", 60, 17},
        {"rectangle corner repeated", 4, 3},
        {"last site repeats the first random one", 99, 4},
    };
    ADelaunayTriangulator triangulator;
    for (const Case& c : kCases) {
        Sites sites = graphSites(100, kRoom, 11);
        sites.xs[c.duplicate] = sites.xs[c.of];
        sites.ys[c.duplicate] = sites.ys[c.of];
        ASSERT_TRUE(triangulator.triangulate(sites.xs.data(), sites.ys.data(), sites.count())) << c.label;
        expectSoundTriangulation(triangulator, c.label);
        for (int32_t k = 0; k < triangulator.finalCount(); ++k) {
            const int32_t* corner = triangulator.finalTriangles()[k].corner;
            EXPECT_EQ(std::find(corner, corner + 3, c.duplicate), corner + 3) << c.label;
        }
        EXPECT_FALSE(triangulator.buildVoronoiCells(true)) << c.label;
        ASSERT_EQ(triangulator.m_cellShapes.size(), static_cast<size_t>(c.duplicate)) << c.label;
        for (int32_t i = 0; i < c.duplicate; ++i)
            EXPECT_EQ(triangulator.m_cellShapes[i].m_siteIndex, i) << c.label;
    }
}

// Degenerate and hostile inputs end in bounded time with a sound result. Where the
// arithmetic gives way (nearly collinear points, clusters far smaller than the
// margin, extents beyond what single precision resolves), insertion stops with false
// instead of circling in the location walk or returning overlapping triangles.
TEST(DelaunayTriangulator, degenerateInputsFailSoundlyAndLeaveItReusable)
{
    struct Case {
        const char* label;
        Sites sites;
        bool triangulated;
        bool cellsBuilt;
        size_t cells; // when the cells were built
    };
    const float big = 1e30f;
    const Case kCases[] = {
        {"no points", {}, false, false, 0},
        {"one point: margin corners with two triangles", {{5}, {5}}, true, false, 0},
        {"two points", {{0, 10}, {0, 10}}, true, false, 0},
        {"all equal", {{3, 3, 3}, {4, 4, 4}}, true, false, 0},
        {"collinear: zero-height rectangle, cells of area 0", {{0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}}, true, true, 5},
        {"not a number", {{0, kNaN, 1}, {0, 1, 1}}, false, false, 0},
        {"infinite", {{0, 1, 1}, {0, -kInf, 1}}, false, false, 0},
        {"extent beyond the float range", {{-3e38f, 3e38f, 0}, {0, 0, 1}}, false, false, 0},
        {"margin lost in rounding, all equal", {{big, big}, {big, big}}, false, false, 0},
        {"margin lost in rounding, points on the rectangle's sides", {{1e30f, 2e30f, 1.5e30f}, {1e30f, 1.2e30f, 2e30f}},
            false, false, 0},
        // On these sets single-precision insertion breaks: the walk circles for ever,
        // a flip meets neighbours out of step or turns a triangle over, an edge ends
        // up in three triangles, or the enclosing triangle leaves a hole.
        {"walk circles (nearly collinear)",
            {{0x1.7248bp+9f, 0x1.3a12eap+8f, 0x1.d160aep+9f, 0x1.c395acp+9f, 0x1.d2e79cp+9f, 0x1.d16742p+9f},
                {0x1.7248bp+8f, 0x1.3a12eap+7f, 0x1.d160aep+8f, 0x1.c395acp+8f, 0x1.d2e7a2p+8f, 0x1.d16742p+8f}},
            false, false, 0},
        {"walk circles (cluster far from the rest)",
            {{0x1.e8481cp+19f, 0x1.e8481ap+19f, 0x1.e84808p+20f}, {0x1.e8480ep+20f, 0x1.e8480ep+20f, 0x1.0efb02p-1f}},
            false, false, 0},
        {"flip finds its neighbour out of step (tiny cluster)", {{3, 3, 5}, {2, 4, 1}}, false, false, 0},
        {"an edge in three triangles (tiny cluster)", {{6, 3, 0, 2}, {2, 2, 5, 3}}, false, false, 0},
        {"a triangle turned over (nearly collinear)",
            {{0x1.2167ep+7f, 0x1.094e12p+9f, 0x1.beeb8p+8f, 0x1.d004c6p+9f, 0x1.2d35aep+8f, 0x1.be833ap+8f,
                 0x1.3609dcp+6f, 0x1.4af056p+9f, 0x1.fac3bp+3f, 0x1.c03616p+8f, 0x1.44a712p+9f, 0x1.220b16p+9f},
                {0x1.2167ep+6f, 0x1.094e18p+8f, 0x1.beeb8ep+7f, 0x1.d004ccp+8f, 0x1.2d35bcp+7f, 0x1.be833ap+7f,
                    0x1.3609dcp+5f, 0x1.4af056p+8f, 0x1.fac3bp+2f, 0x1.c03616p+7f, 0x1.44a718p+8f, 0x1.220b16p+8f}},
            false, false, 0},
        {"a side cut off by the enclosing triangle (a hole)",
            {{0x1.e8480cp+19f, 0x1.e8482p+19f, 0x1.e84808p+19f}, {0x1.e8480cp+20f, 0x1.e8480ep+19f, 0x1.b7f60cp-2f}},
            false, false, 0},
    };
    const Sites good = graphSites(50, kRoom, 21);
    ADelaunayTriangulator triangulator;
    for (const Case& c : kCases) {
        EXPECT_EQ(triangulator.triangulate(c.sites.xs.data(), c.sites.ys.data(), c.sites.count()), c.triangulated)
            << c.label;
        if (c.triangulated)
            expectSoundTriangulation(triangulator, c.label);
        EXPECT_EQ(triangulator.buildVoronoiCells(true), c.cellsBuilt) << c.label;
        if (c.cellsBuilt) {
            EXPECT_EQ(triangulator.m_cellShapes.size(), c.cells) << c.label;
            for (const AVoronoiCellShape& cell : triangulator.m_cellShapes)
                EXPECT_EQ(cell.m_area, 0.0f) << c.label; // the one such row has a zero-height rectangle
        }
        if (!c.triangulated) {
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

// Sets that single precision cannot resolve (grid points and rings whose
// normalization rounds, nearly collinear runs, far clusters, spreads much wider than
// the margin) must each end, and every success must be a sound triangulation.
TEST(DelaunayTriangulator, hostileSetsNeverReportABrokenTriangulation)
{
    enum class Kind { kGrid, kRing, kNearlyCollinear, kFarClusters, kWideSpread, kTinyCluster };
    struct Case {
        Kind kind;
        const char* label;
    };
    const Case kCases[] = {
        {Kind::kGrid, "8 x 8 grid with repeats"},
        {Kind::kRing, "64 places on a ring"},
        {Kind::kNearlyCollinear, "nearly collinear"},
        {Kind::kFarClusters, "clusters a million apart"},
        {Kind::kWideSpread, "spread of 1e15"},
        {Kind::kTinyCluster, "spread of 0.5 inside the 1000-unit margin"},
    };
    constexpr int kSetsPerKind = 40;
    ADelaunayTriangulator triangulator;
    for (const Case& c : kCases) {
        std::mt19937 random(static_cast<uint32_t>(c.kind) + 100);
        int32_t sound = 0;
        for (int set = 0; set < kSetsPerKind; ++set) {
            const int32_t count = 3 + static_cast<int32_t>(random() % 200);
            Sites sites;
            for (int32_t i = 0; i < count; ++i) {
                const float u = static_cast<float>(random() * 0x1p-32);
                const float v = static_cast<float>(random() * 0x1p-32);
                float x = 0.0f;
                float y = 0.0f;
                switch (c.kind) {
                case Kind::kGrid:
                    x = static_cast<float>(random() % 8);
                    y = static_cast<float>(random() % 8);
                    break;
                case Kind::kRing: {
                    const float angle = static_cast<float>(random() % 64) * 6.2831853f / 64.0f;
                    x = 100.0f * std::cos(angle);
                    y = 100.0f * std::sin(angle);
                    break;
                }
                case Kind::kNearlyCollinear:
                    x = u * 1000.0f;
                    y = x * 0.5f + (random() % 3 == 0 ? 1e-4f : 0.0f);
                    break;
                case Kind::kFarClusters:
                    x = static_cast<float>(random() % 3) * 1e6f + u;
                    y = static_cast<float>(random() % 3) * 1e6f + v;
                    break;
                case Kind::kWideSpread:
                    x = u * 1e15f;
                    y = v * 1e15f;
                    break;
                case Kind::kTinyCluster:
                    x = u * 0.5f;
                    y = v * 0.5f;
                    break;
                }
                sites.xs.push_back(x);
                sites.ys.push_back(y);
            }
            if (!triangulator.triangulate(sites.xs.data(), sites.ys.data(), count)) {
                EXPECT_FALSE(triangulator.buildVoronoiCells(true)) << c.label;
                continue;
            }
            ++sound;
            expectSoundTriangulation(triangulator, std::string(c.label) + " set " + std::to_string(set));
            triangulator.buildVoronoiCells(true);
            EXPECT_TRUE(polygonsFinite(triangulator.m_cellShapes)) << c.label;
        }
        RecordProperty(std::string("sound_") + std::to_string(static_cast<int>(c.kind)), sound);
    }
}

// ---------------------------------------------------------------------------------
// Voronoi cells

// The voronoi graph's set-up: one cell per site in site order, the cells tiling the
// rectangle, each site inside its own cell, mutual neighbour lists without margin
// corners, and the clipped flag exactly on the cells that reach the border.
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
            EXPECT_NEAR(cell.m_siteX, sites.xs[i], 1e-5f * c.rect.width()) << label << " site " << i;
            EXPECT_NEAR(cell.m_siteY, sites.ys[i], 1e-5f * c.rect.height()) << label << " site " << i;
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
            // Counter-clockwise and convex: the site is left of every edge. The slack
            // allows for circumcentres computed on world coordinates, which stray by
            // up to about a unit where two random sites nearly coincide.
            const ADelaunayPoint site{cell.m_siteX, cell.m_siteY};
            for (size_t k = 0; k + 1 < cell.m_polygon.size(); ++k) {
                const ADelaunayPoint a = cell.m_polygon[k];
                const ADelaunayPoint b = cell.m_polygon[k + 1];
                const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
                if (length > 0.0) {
                    EXPECT_GE(orientD(a, b, site) / length, -2.0) << label << " site " << i << " edge " << k;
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
        EXPECT_NEAR(area, c.rect.area(), c.rect.area() * 1e-5) << label;
    }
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
                if (pass > 0) {
                    const ADelaunayPoint site{cell.m_siteX, cell.m_siteY};
                    for (size_t k = 0; k + 1 < cell.m_polygon.size(); ++k) {
                        const ADelaunayPoint a = cell.m_polygon[k];
                        const ADelaunayPoint b = cell.m_polygon[k + 1];
                        const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
                        if (length > 0.0) {
                            EXPECT_GE(orientD(a, b, site) / length, -0.01) << passLabel << " site " << cell.m_siteIndex;
                        }
                    }
                }
            }
            EXPECT_NEAR(total, c.rect.area(), c.rect.area() * 1e-5) << passLabel;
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

// Small exact layouts (a 48-unit square normalizes without rounding): a centre cell
// whose box reaches the border is cut, and so flagged, even though the cut removes
// nothing; a cell strictly inside keeps its closed hull.
TEST(DelaunayTriangulator, cellsReachingTheBorderAreCutAndInnerCellsKeepTheirHull)
{
    ADelaunayTriangulator triangulator;
    {
        const Sites diamond{{0, 48, 0, 48, 24}, {0, 0, 48, 48, 24}};
        ASSERT_TRUE(triangulator.triangulate(diamond.xs.data(), diamond.ys.data(), 5));
        triangulator.buildVoronoiCells(false); // the four margin corners have too few triangles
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
        triangulator.buildVoronoiCells(true);
        ASSERT_GE(triangulator.m_cellShapes.size(), 9u);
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

TEST(DelaunayTriangulator, destroyReleasesTheCellsAndAllowsANewBuild)
{
    const Sites sites = graphSites(120, kRoom, 41);
    ADelaunayTriangulator triangulator;
    ASSERT_TRUE(triangulator.triangulate(sites.xs.data(), sites.ys.data(), sites.count()));
    ASSERT_TRUE(triangulator.buildVoronoiCells(true));
    const std::vector<AVoronoiCellShape> first = triangulator.m_cellShapes;

    triangulator.clear(); // the cells stay
    EXPECT_EQ(triangulator.m_cellShapes.size(), 120u);
    triangulator.destroy();
    EXPECT_TRUE(triangulator.m_cellShapes.empty());
    EXPECT_EQ(triangulator.finalCount(), 0);
    EXPECT_FALSE(triangulator.buildVoronoiCells(true));

    // The same sites give the same cells again.
    ASSERT_TRUE(triangulator.triangulate(sites.xs.data(), sites.ys.data(), sites.count()));
    ASSERT_TRUE(triangulator.buildVoronoiCells(true));
    ASSERT_EQ(triangulator.m_cellShapes.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(triangulator.m_cellShapes[i].m_area, first[i].m_area) << i;
        EXPECT_EQ(triangulator.m_cellShapes[i].m_polygon.size(), first[i].m_polygon.size()) << i;
        EXPECT_EQ(triangulator.m_cellShapes[i].m_neighbours, first[i].m_neighbours) << i;
    }
}
