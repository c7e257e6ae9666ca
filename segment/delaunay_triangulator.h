// Delaunay triangulation of a point set (incremental insertion with edge flips, the
// start of each location walk found through a bucket grid) and the voronoi cells
// derived from it, clipped to the bounds of the points: the geometry under a world
// segment's ground cells. Points are single precision; every orientation and
// in-circle decision is exact (segment/geometric_predicates.h), so the same points
// give the same triangulation and bit-identical cells on every machine, also for the
// nearly collinear and nearly cocircular points that relaxed sites produce.
#pragma once

#include <cstdint>
#include <vector>

struct ADelaunayPoint {
    float x;
    float y;
};

// Positive when c lies to the left of the way from a to b, negative to the right,
// 0 exactly when the three are collinear. The sign is exact; the magnitude is
// approximately (a.x - c.x)(b.y - c.y) - (a.y - c.y)(b.x - c.x).
double orient2d(ADelaunayPoint a, ADelaunayPoint b, ADelaunayPoint c);

// Positive when s lies inside the circumcircle of the counter-clockwise triangle
// t1, t2, t3, negative outside, 0 exactly when the four lie on one circle. The sign
// is exact; the magnitude approximates the in-circle determinant.
double inCircle(ADelaunayPoint t1, ADelaunayPoint t2, ADelaunayPoint t3, ADelaunayPoint s);

// Centre of the circle through the three points, computed in double precision
// relative to t1 and rounded once. For exactly collinear points (no circle) the
// zero determinant is replaced by kCircumcenterDegenerateDet in the absolute-
// coordinate formula, which puts the centre far away instead of dividing by zero.
constexpr float kCircumcenterDegenerateDet = 1e-7f;
ADelaunayPoint circumcenter(ADelaunayPoint t1, ADelaunayPoint t2, ADelaunayPoint t3);

// Monotone-chain convex hull, counter-clockwise, collinear and repeated points
// removed (exact orientation), closed by repeating its first corner at the end (a
// single point gives itself once). `points` is used as the work array: it is sorted
// in place and loses its non-finite points (which have no place in an order).
// `hull` is overwritten and keeps its capacity. False only when `hull` cannot grow.
bool convexHull(std::vector<ADelaunayPoint>& points, std::vector<ADelaunayPoint>& hull);

// Unsigned area of the polygon through the corners in order; the last corner is
// joined to the first, and repeated corners add nothing. Summed in double
// precision relative to the first corner, rounded once.
float polygonArea(const std::vector<ADelaunayPoint>& corners);

// One triangle of the triangulation while points are inserted. Corners are point
// indices in counter-clockwise order; neighbour[0] lies across corner 0-1,
// neighbour[1] across 1-2, neighbour[2] across 2-0; -1 for none. (Its centroid is
// computed when it is entered into the bucket grid and not kept: nothing reads it
// later, and 24 bytes a triangle keep more of them in the cache.)
struct ADelaunayWorkTriangle {
    int32_t corner[3];
    int32_t neighbour[3];
};

// One triangle of the finished triangulation. neighbour[0] lies across corner 0-1,
// neighbour[1] across 1-2, neighbour[2] across 0-2, each an index into the final
// triangles or -1 (the sides of the margin rectangle).
struct ADelaunayFinalTriangle {
    int32_t corner[3];
    int32_t neighbour[3];
    float circumX;
    float circumY;
};

// One voronoi cell, clipped to the bounds of the triangulated points when it reached
// them.
struct AVoronoiCellShape {
    float m_siteX = 0.0f;
    float m_siteY = 0.0f; // the site as it was given
    float m_minX = 0.0f;
    float m_maxX = 0.0f;
    float m_minY = 0.0f;
    float m_maxY = 0.0f; // bounding box of the polygon
    float m_area = 0.0f;
    // Counter-clockwise corners. An unclipped cell is its closed hull (first corner
    // repeated at the end); clipping emits further repeated corners. Both kinds of
    // repeat are kept: relaxation averages every corner as it stands here.
    std::vector<ADelaunayPoint> m_polygon;
    int32_t m_siteIndex = -1; // index of the site in the input arrays
    std::vector<int32_t> m_neighbours; // input sites sharing a triangle, when asked for
    bool m_clipped = false;
};

// What clipCell did with a cell.
enum class ACellClipResult : int32_t {
    kOutside = 0,   // no part of the cell lies in the rectangle
    kInside = 1,    // the cell's box lies strictly inside; unchanged
    kClipped = 2,   // cut against the rectangle's four sides
    kFailed = -1,   // the cut polygon could not be allocated
};

// One triangulator serves one voronoi build: triangulate and buildVoronoiCells run
// once per relaxation step, the caller reads m_cellShapes, destroy releases it all.
// Storage is kept from one triangulation to the next (clear frees it). Nothing here
// logs: every failure is a false result, reported by the caller.
class ADelaunayTriangulator {
public:
    ADelaunayTriangulator() = default;
    ADelaunayTriangulator(const ADelaunayTriangulator&) = delete;
    ADelaunayTriangulator& operator=(const ADelaunayTriangulator&) = delete;

    // Triangulates the n points (xs[i], ys[i]) together with four margin corners
    // kMarginDistance outside their bounds (points n .. n + 3), which form the hull:
    // every input point lies strictly inside it. A point equal to one inserted
    // before is left out and counted (duplicateCount); its site gets no cell. The
    // triangulation is exact: it is Delaunay (no point strictly inside any
    // triangle's circumcircle), and four points on one circle keep the diagonal
    // their insertion order made. False, with nothing usable left, when there are
    // no points or more than kMaxPoints, a coordinate is not finite, the margin is
    // lost in rounding (coordinates beyond about 1e10) or an array cannot be
    // allocated.
    bool triangulate(const float* xs, const float* ys, int32_t n);

    // Replaces m_cellShapes by the cells of the last triangulation, in site order:
    // the input sites, then the margin corners (whose cells lie outside the
    // rectangle when the rectangle's corners are sites, and are dropped). A site
    // left out as a duplicate gets no cell, nor does a margin corner with fewer than
    // three triangles (few sites). With neighbours, every cell lists the input
    // sites it shares a triangle with. False, with the cells made so far kept, when
    // the last triangulation failed, an input site has one or two triangles, a cell
    // corner is not finite, or an allocation fails.
    bool buildVoronoiCells(bool withNeighbours);

    // Cuts `cell` against the bounds of the last triangulated points (see
    // ACellClipResult); `out` receives the cut cell (site, box, area, polygon) for
    // kClipped only. A crossing point is computed from the edge's end points in a
    // fixed order, so the two cells that share an edge get the same point.
    ACellClipResult clipCell(const AVoronoiCellShape& cell, AVoronoiCellShape& out);

    // Frees the points, the triangle arrays and the per-point triangle lists; the
    // cells and the bucket grid stay.
    void clear();
    // clear, then the cells and the bucket grid.
    void destroy();

    // Read access to the last triangulation.
    int32_t pointCount() const { return m_pointCount; } // n + 4
    const ADelaunayPoint* points() const { return m_points.data(); }
    int32_t finalCount() const { return m_finalCount; }
    const ADelaunayFinalTriangle* finalTriangles() const { return m_finalTriangles.data(); }
    int32_t duplicateCount() const { return m_duplicateCount; } // input points left out
    float minX() const { return m_minX; }
    float maxX() const { return m_maxX; }
    float minY() const { return m_minY; }
    float maxY() const { return m_maxY; }

    std::vector<AVoronoiCellShape> m_cellShapes; // read directly by the caller

    static constexpr float kMarginDistance = 1000.0f; // world units around the points
    static constexpr int32_t kMaxPoints = 0x3FFFFFF0; // keeps 2n + 2 triangles in an i32

private:
    // Outcome of locating one point.
    enum class ALocateResult { kInside, kDuplicate, kFailed };

    void initBuckets(float x0, float y0, float x1, float y1, int32_t count);
    int32_t bucketOf(float x, float y) const;
    void registerTriangle(int32_t t);
    int32_t findStartTriangle(int32_t p) const;
    ALocateResult locateTriangle(int32_t& t, int32_t p) const;
    ALocateResult scanForTriangle(int32_t& t, int32_t p) const;
    bool splitTriangle(int32_t t, int32_t p);
    bool legalizeEdge(int32_t a, int32_t& flipBudget);
    bool finishTriangles();
    void replaceNeighbour(int32_t t, int32_t from, int32_t to);
    void failTriangulation();

    // Bucket grid over the margin rectangle: each bucket holds the last triangle
    // whose centroid fell into it, so a walk can start near its point.
    std::vector<int32_t> m_bucketCells;
    int32_t m_bucketCols = 0;
    int32_t m_bucketRows = 0;
    float m_bucketSize = 0.0f;
    float m_bucketOriginX = 0.0f;
    float m_bucketOriginY = 0.0f;

    float m_minX = 0.0f; // bounds of the input points, also the clipping rectangle
    float m_maxX = 0.0f;
    float m_minY = 0.0f;
    float m_maxY = 0.0f;

    int32_t m_pointCount = 0;   // n + 4
    int32_t m_lastTriangle = -1; // last working triangle in use
    int32_t m_finalCount = 0;
    int32_t m_duplicateCount = 0;
    bool m_triangulated = false; // the last triangulate succeeded

    std::vector<ADelaunayPoint> m_points; // n input points, then the 4 margin corners
    std::vector<ADelaunayWorkTriangle> m_triangles; // 2n + 2
    std::vector<ADelaunayFinalTriangle> m_finalTriangles;
    // Per point, its final triangles in triangle order: the list of point i is
    // m_vertexTriangles[m_vertexTriangleStart[i] .. m_vertexTriangleStart[i + 1]).
    std::vector<int32_t> m_vertexTriangleStart;
    std::vector<int32_t> m_vertexTriangles;
    // Pending edge tests of the flips that follow one insertion; a stack instead of
    // recursion keeps deep flip chains off the call stack while testing in the
    // order a recursion would.
    std::vector<int32_t> m_legalizeStack;

    // Work arrays of the cell build, reused from cell to cell.
    std::vector<ADelaunayPoint> m_hullInput;
    std::vector<ADelaunayPoint> m_clipA;
    std::vector<ADelaunayPoint> m_clipB;
    AVoronoiCellShape m_clipped;
};
