// Delaunay triangulation of a point set (incremental insertion with edge flips, the
// start of each location walk found through a bucket grid) and the voronoi cells
// derived from it, clipped to the bounds of the points: the geometry under a world
// segment's ground cells. Single precision throughout; standard library only.
#pragma once

#include <cstdint>
#include <vector>

struct ADelaunayPoint {
    float x;
    float y;
};

// Positive when c lies to the left of the way from a to b, 0 when the three are
// collinear.
float orient2d(ADelaunayPoint a, ADelaunayPoint b, ADelaunayPoint c);

// Positive when s lies inside the circumcircle of the counter-clockwise triangle
// t1, t2, t3; exactly 0 for four points on one circle when the products are exact.
float inCircle(ADelaunayPoint t1, ADelaunayPoint t2, ADelaunayPoint t3, ADelaunayPoint s);

// Centre of the circle through the three points. For collinear points the zero
// determinant is replaced by kCircumcenterDegenerateDet, which puts the centre far
// away instead of dividing by zero.
constexpr float kCircumcenterDegenerateDet = 1e-7f;
ADelaunayPoint circumcenter(ADelaunayPoint t1, ADelaunayPoint t2, ADelaunayPoint t3);

// Monotone-chain convex hull, counter-clockwise, collinear and repeated points
// removed, closed by repeating its first corner at the end (a single point gives
// itself once). `points` is used as the work array: it is sorted in place and loses
// its non-finite points (which have no place in an order). `hull` is overwritten
// and keeps its capacity. False only when `hull` cannot grow.
bool convexHull(std::vector<ADelaunayPoint>& points, std::vector<ADelaunayPoint>& hull);

// Unsigned area of the polygon through the corners in order; the last corner is
// joined to the first, and repeated corners add nothing.
float polygonArea(const std::vector<ADelaunayPoint>& corners);

// One triangle of the triangulation while points are inserted. Corners are point
// indices in counter-clockwise order; neighbour[0] lies across corner 0-1,
// neighbour[1] across 1-2, neighbour[2] across 2-0; -1 for none.
struct ADelaunayWorkTriangle {
    int32_t corner[3];
    int32_t neighbour[3];
    float centroidX;
    float centroidY; // normalized, set when the triangle is entered into the bucket grid
};

// One triangle of the finished triangulation (no corner of the enclosing triangle).
// neighbour[0] lies across corner 0-1, neighbour[1] across 1-2, neighbour[2] across
// 0-2, each an index into the final triangles or -1.
struct ADelaunayFinalTriangle {
    int32_t corner[3];
    int32_t neighbour[3];
    float circumX;
    float circumY; // world coordinates
};

// One voronoi cell, clipped to the bounds of the triangulated points when it reached
// them.
struct AVoronoiCellShape {
    float m_siteX = 0.0f;
    float m_siteY = 0.0f; // the site after normalization and back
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
// Nothing here logs: every failure is a false result, reported by the caller.
class ADelaunayTriangulator {
public:
    ADelaunayTriangulator() = default;
    ADelaunayTriangulator(const ADelaunayTriangulator&) = delete;
    ADelaunayTriangulator& operator=(const ADelaunayTriangulator&) = delete;

    // Triangulates the n points (xs[i], ys[i]) together with four margin corners
    // kMarginDistance outside their bounds (points n .. n + 3). A point equal to one
    // inserted before is left out, and so is a point the location walk loses; both
    // still return true (their sites then get no cell). False, with nothing usable
    // left, when an array cannot be allocated, when there are no points, a
    // coordinate is not finite or the points' extent does not fit a float, and when
    // single precision gives way: the location walk circles, or the result is no
    // triangulation of the margin rectangle (a triangle turned over, an edge in three
    // triangles, a hole along a side). That happens for nearly collinear points,
    // clusters far smaller than the margin and extents of some 40 000 units or more;
    // sites spread over a room never come near it.
    bool triangulate(const float* xs, const float* ys, int32_t n);

    // Replaces m_cellShapes by the cells of the last triangulation, in site order,
    // the margin corners included (their cells normally lie outside the rectangle
    // and are dropped). With neighbours, every cell lists the input sites it shares
    // a triangle with. False at the first site with fewer than three triangles
    // (the cells made so far stay), at a site whose cell corners are not finite,
    // when the last triangulation failed or an allocation fails.
    bool buildVoronoiCells(bool withNeighbours);

    // Cuts `cell` against the bounds of the last triangulated points (see
    // ACellClipResult); `out` receives the cut cell (site, box, area, polygon) for
    // kClipped only.
    ACellClipResult clipCell(const AVoronoiCellShape& cell, AVoronoiCellShape& out);

    // Frees the points, the triangle arrays and the per-point triangle lists; the
    // cells and the bucket grid stay.
    void clear();
    // clear, then the cells and the bucket grid.
    void destroy();

    // Read access to the last triangulation (world coordinates after it finished).
    int32_t pointCount() const { return m_pointCount; }  // n + 4
    const ADelaunayPoint* points() const { return m_points.data(); }
    int32_t finalCount() const { return m_finalCount; }
    const ADelaunayFinalTriangle* finalTriangles() const { return m_finalTriangles.data(); }
    float minX() const { return m_minX; }
    float maxX() const { return m_maxX; }
    float minY() const { return m_minY; }
    float maxY() const { return m_maxY; }

    std::vector<AVoronoiCellShape> m_cellShapes; // read directly by the caller

    static constexpr float kMarginDistance = 1000.0f; // world units around the points
    static constexpr int32_t kMaxPoints = 0x3FFFFFF0; // keeps 2n + 14 triangles in an i32

private:
    // Outcome of inserting one point.
    enum class AInsertResult { kInserted, kLeftOut, kFailed };

    bool normalizePoints(float& width, float& height);
    void initBuckets(float x0, float y0, float x1, float y1, int32_t count);
    int32_t bucketOf(float x, float y) const;
    void registerTriangle(int32_t t);
    int32_t findStartTriangle(int32_t p) const;
    AInsertResult locateTriangle(int32_t& t, int32_t p) const;
    bool splitTriangle(int32_t t, int32_t p);
    bool legalizeEdge(int32_t a, int32_t& flipBudget);
    bool finishTriangles();
    int32_t findEdgeNeighbour(int32_t k, int32_t a, int32_t b) const;
    bool isCompleteTriangulation() const;
    void replaceNeighbour(int32_t t, int32_t from, int32_t to);
    void failTriangulation();

    // Bucket grid over the normalized points: each bucket holds the last triangle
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
    int32_t m_lastTriangle = 0; // last working triangle in use
    int32_t m_finalCount = 0;
    bool m_triangulated = false; // the last triangulate succeeded

    float m_scale = 1.0f;
    std::vector<ADelaunayPoint> m_points; // n points, 4 margin corners, 3 enclosing corners
    std::vector<ADelaunayWorkTriangle> m_triangles; // 2n + 14
    std::vector<ADelaunayFinalTriangle> m_finalTriangles;
    // Per point, its final triangles in triangle order: the list of point i is
    // m_vertexTriangles[m_vertexTriangleStart[i] .. m_vertexTriangleStart[i + 1]).
    std::vector<int32_t> m_vertexTriangleStart;
    std::vector<int32_t> m_vertexTriangles;
    // Pending edge tests of the flips that follow one insertion, sized with the
    // triangles; a stack instead of recursion keeps deep flip chains off the call
    // stack while testing in the same order.
    std::vector<int32_t> m_legalizeStack;

    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;

    // Work arrays of the cell build, reused from cell to cell.
    std::vector<ADelaunayPoint> m_hullInput;
    std::vector<ADelaunayPoint> m_clipA;
    std::vector<ADelaunayPoint> m_clipB;
};
