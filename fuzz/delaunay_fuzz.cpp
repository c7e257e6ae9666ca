// Fuzz target: arbitrary site lists through the triangulator and the cell build.
// The first byte picks how the rest becomes sites: raw float pairs (anything,
// non-finite values included), small integer grids (duplicates, collinear and
// cocircular sites), or a few float steps around one point (nearly degenerate
// sites). A triangulation that is reported as made must be one: the Euler count,
// every triangle counter-clockwise, neighbours mutual, every edge locally Delaunay.
#include "segment/delaunay_triangulator.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxSites = 4096;

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkTriangulation(const ADelaunayTriangulator& triangulator, int32_t n)
{
    check(triangulator.pointCount() == n + 4);
    check(triangulator.finalCount() == 2 * (n - triangulator.duplicateCount()) + 2);
    const ADelaunayFinalTriangle* triangles = triangulator.finalTriangles();
    const ADelaunayPoint* points = triangulator.points();
    for (int32_t k = 0; k < triangulator.finalCount(); ++k) {
        const ADelaunayFinalTriangle& t = triangles[k];
        for (int32_t c : t.corner)
            check(c >= 0 && c < triangulator.pointCount());
        check(orient2d(points[t.corner[0]], points[t.corner[1]], points[t.corner[2]]) > 0.0);
        for (int e = 0; e < 3; ++e) {
            const int32_t m = t.neighbour[e];
            if (m < 0)
                continue;
            check(m < triangulator.finalCount());
            const ADelaunayFinalTriangle& other = triangles[m];
            check(other.neighbour[0] == k || other.neighbour[1] == k || other.neighbour[2] == k);
            const int32_t a = t.corner[e == 2 ? 0 : e];
            const int32_t b = t.corner[e == 2 ? 2 : e + 1];
            for (int32_t v : other.corner) {
                if (v != a && v != b)
                    check(inCircle(points[t.corner[0]], points[t.corner[1]], points[t.corner[2]], points[v]) <= 0.0);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 4;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    std::vector<float> xs;
    std::vector<float> ys;
    switch (mode) {
    case 0: // raw floats
        for (size_t i = 0; i + 8 <= length && xs.size() < kMaxSites; i += 8) {
            float x = 0.0f;
            float y = 0.0f;
            std::memcpy(&x, bytes + i, 4);
            std::memcpy(&y, bytes + i + 4, 4);
            xs.push_back(x);
            ys.push_back(y);
        }
        break;
    case 1: // a 16 x 16 grid of 64-unit steps
        for (size_t i = 0; i < length && xs.size() < kMaxSites; ++i) {
            xs.push_back(static_cast<float>(bytes[i] & 15) * 64.0f);
            ys.push_back(static_cast<float>(bytes[i] >> 4) * 64.0f);
        }
        break;
    case 2: // signed 8-bit pairs
        for (size_t i = 0; i + 2 <= length && xs.size() < kMaxSites; i += 2) {
            xs.push_back(static_cast<float>(static_cast<int8_t>(bytes[i])));
            ys.push_back(static_cast<float>(static_cast<int8_t>(bytes[i + 1])));
        }
        break;
    case 3: // a few float steps around (2000, -1000)
        for (size_t i = 0; i + 2 <= length && xs.size() < kMaxSites; i += 2) {
            xs.push_back(2000.0f + static_cast<float>(static_cast<int8_t>(bytes[i])) * 0x1p-13f);
            ys.push_back(-1000.0f + static_cast<float>(static_cast<int8_t>(bytes[i + 1])) * 0x1p-14f);
        }
        break;
    }
    const int32_t n = static_cast<int32_t>(xs.size());

    ADelaunayTriangulator triangulator;
    if (!triangulator.triangulate(xs.data(), ys.data(), n)) {
        check(!triangulator.buildVoronoiCells(true));
        return 0;
    }
    checkTriangulation(triangulator, n);
    if (!triangulator.buildVoronoiCells(true))
        return 0; // cell corners beyond the float range
    // One relaxation step as the voronoi graph runs it, then the next triangulation.
    for (const AVoronoiCellShape& cell : triangulator.m_cellShapes) {
        check(cell.m_siteIndex >= 0 && cell.m_siteIndex < n + 4);
        for (int32_t neighbour : cell.m_neighbours)
            check(neighbour >= 0 && neighbour < n && neighbour != cell.m_siteIndex);
        if (cell.m_siteIndex >= n || cell.m_polygon.empty())
            continue;
        double sumX = 0.0;
        double sumY = 0.0;
        for (const ADelaunayPoint& p : cell.m_polygon) {
            sumX += p.x;
            sumY += p.y;
        }
        xs[cell.m_siteIndex] = static_cast<float>(sumX / static_cast<double>(cell.m_polygon.size()));
        ys[cell.m_siteIndex] = static_cast<float>(sumY / static_cast<double>(cell.m_polygon.size()));
    }
    if (triangulator.triangulate(xs.data(), ys.data(), n)) {
        checkTriangulation(triangulator, n);
        triangulator.buildVoronoiCells(false);
    }
    return 0;
}
