// The special scenery's mesh builders (see portal_meshes.h).
#include "scenery/portal_meshes.h"

#include "render/mesh_renderer.h"
#include "render/shadow_mgr.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace SpecialMesh {

namespace {

constexpr float kTwoPi = 6.28318530717959f;

// The faces of the tetrahedron and the spike.
constexpr int kTetraFaces[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {3, 2, 1}};

constexpr int kIcoFaces[20][3] = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
    {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8}, {3, 8, 9}, {4, 9, 5}, {2, 4, 11},
    {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};

// Vertex 0 is the apex and vertices 1 to 3 lie on a circle of baseRadius at height baseHeight, at
// 0, 120 and 240 degrees. In tetrahedron(r), cos(-0.3398) ≈ 0.9428 and sin ≈ -1/3, so each base
// corner sits at distance sqrt(0.8889 + 0.1111) r = r from the origin, like the apex.
XKMesh tetraLike(glm::vec3 apex, float baseRadius, float baseHeight)
{
    XKMesh mesh;
    mesh.vertices.push_back(apex);
    for (int i = 0; i < 3; ++i) {
        const float a = static_cast<float>(i) * kTwoPi / 3.0f;
        mesh.vertices.emplace_back(baseRadius * std::cos(a), baseRadius * std::sin(a), baseHeight);
    }
    for (const auto& f : kTetraFaces)
        mesh.triangles.emplace_back(f[0], f[1], f[2]);
    return mesh;
}

// Sorts the corners of a face counter-clockwise seen from outside.
template <size_t N>
void orderLoop(const std::vector<glm::vec3>& points, std::array<int, N>& loop)
{
    glm::vec3 centre(0.0f);
    for (int i : loop)
        centre += points[static_cast<size_t>(i)];
    centre /= static_cast<float>(N);
    const glm::vec3 n = glm::normalize(centre);
    const glm::vec3 u = glm::normalize(points[static_cast<size_t>(loop[0])] - centre);
    const glm::vec3 w = glm::cross(n, u);
    std::sort(loop.begin(), loop.end(), [&](int a, int b) {
        const glm::vec3 pa = points[static_cast<size_t>(a)] - centre;
        const glm::vec3 pb = points[static_cast<size_t>(b)] - centre;
        return std::atan2(glm::dot(pa, w), glm::dot(pa, u)) < std::atan2(glm::dot(pb, w), glm::dot(pb, u));
    });
}

ABuckyBall makeBuckyBall()
{
    ABuckyBall ball;
    // Cuts every corner of a unit icosahedron at a third of each edge, which gives 60 corners, 12
    // pentagons and 20 hexagons.
    const XKMesh ico = icosahedron(1.0f);
    // Two corners on every edge of the icosahedron, a third of the way from each end.
    std::vector<std::pair<int, int>> edges;
    // The 20 triangles give 60 edge sides. Each edge is stored once as (smaller, larger), which
    // leaves 30 edges.
    for (const glm::ivec3& t : ico.triangles) {
        const int corners[3] = {t.x, t.y, t.z};
        for (int k = 0; k < 3; ++k) {
            const int a = std::min(corners[k], corners[(k + 1) % 3]);
            const int b = std::max(corners[k], corners[(k + 1) % 3]);
            if (std::find(edges.begin(), edges.end(), std::make_pair(a, b)) == edges.end())
                edges.emplace_back(a, b);
        }
    }
    std::vector<glm::vec3>& points = ball.corners.vertices;
    // Corner near a of edge (a, b) and its index, for the faces below.
    std::vector<std::array<int, 2>> cornerOf(edges.size());
    for (size_t e = 0; e < edges.size(); ++e) {
        const glm::vec3 a = ico.vertices[static_cast<size_t>(edges[e].first)];
        const glm::vec3 b = ico.vertices[static_cast<size_t>(edges[e].second)];
        // Slot 0 holds the corner nearer edges[e].first (the smaller index) and slot 1 the corner
        // nearer .second.
        cornerOf[e] = {static_cast<int>(points.size()), static_cast<int>(points.size()) + 1};
        points.push_back(a + (b - a) / 3.0f);
        points.push_back(a + (b - a) * (2.0f / 3.0f));
    }
    // By symmetry every corner is the same distance from the centre, so scaling by points[0] alone
    // moves all 60 corners to kBuckyRadius.
    const float scale = kBuckyRadius / glm::length(points[0]);
    for (glm::vec3& p : points)
        p *= scale;
    // Returns the corner of edge (vertex, other) that lies nearer to vertex. The edge must exist:
    // an unknown pair makes e equal edges.size() and indexes past cornerOf.
    const auto nearCorner = [&](int vertex, int other) {
        const int a = std::min(vertex, other);
        const int b = std::max(vertex, other);
        const size_t e = static_cast<size_t>(
            std::find(edges.begin(), edges.end(), std::make_pair(a, b)) - edges.begin());
        return vertex == a ? cornerOf[e][0] : cornerOf[e][1];
    };
    // Each of the 12 icosahedron vertices has 5 edges, and their near corners form one pentagon.
    // The count < 5 guard keeps the array in bounds.
    for (int v = 0; v < 12; ++v) {
        std::array<int, 5> loop{};
        size_t count = 0;
        for (const auto& [a, b] : edges) {
            if ((a == v || b == v) && count < 5)
                loop[count++] = nearCorner(v, a == v ? b : a);
        }
        orderLoop(points, loop);
        ball.pentagons.push_back(loop);
    }
    for (const glm::ivec3& t : ico.triangles) {
        // Walks triangle (x, y, z) edge by edge. On each edge it takes the corner near the edge's
        // first end and then the corner near its second end, which gives the six hexagon corners
        // in order around the face.
        std::array<int, 6> loop = {nearCorner(t.x, t.y), nearCorner(t.y, t.x), nearCorner(t.y, t.z),
            nearCorner(t.z, t.y), nearCorner(t.z, t.x), nearCorner(t.x, t.z)};
        orderLoop(points, loop);
        ball.hexagons.push_back(loop);
    }
    return ball;
}

// Appends the face's triangles, turned around when the face's normal points inward.
void appendFace(XKMesh& mesh, const std::vector<glm::vec3>& points, const int* loop,
    const std::vector<std::array<int, 3>>& split)
{
    const glm::vec3 a = points[static_cast<size_t>(loop[0])];
    const glm::vec3 n = glm::cross(points[static_cast<size_t>(loop[1])] - a, points[static_cast<size_t>(loop[2])] - a);
    const bool flip = glm::dot(a, n) <= 0.0f;
    for (const auto& t : split) {
        const int i0 = loop[t[0]];
        const int i1 = loop[t[1]];
        const int i2 = loop[t[2]];
        if (flip)
            mesh.triangles.emplace_back(i0, i2, i1);
        else
            mesh.triangles.emplace_back(i0, i1, i2);
    }
}

} // namespace

XKMesh tetrahedron(float radius)
{
    const float c = std::cos(kTetrahedronBaseAngle);
    const float s = std::sin(kTetrahedronBaseAngle);
    return tetraLike({0.0f, 0.0f, radius}, radius * c, radius * s);
}

XKMesh spike()
{
    const float c = std::cos(-kTetrahedronBaseAngle);
    const float s = std::sin(-kTetrahedronBaseAngle);
    // cos(+0.3398) ≈ 0.9428 and -sin(+0.3398) ≈ -1/3, so the base corners sit on the unit sphere
    // at height -1/3 below an apex at height 2.
    return tetraLike({0.0f, 0.0f, 2.0f}, c, -s);
}

XKMesh icosahedron(float radius)
{
    // The corners are the cyclic permutations of (±1, ±phi, 0), each of length sqrt(1 + phi²) ≈
    // 1.902. Multiplying by k = radius / 1.902 (≈ 0.5257 for radius 1) puts them at exactly
    // radius.
    const float phi = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const float k = radius / std::sqrt(1.0f + phi * phi);
    const glm::vec3 corners[12] = {{-1, phi, 0}, {1, phi, 0}, {-1, -phi, 0}, {1, -phi, 0}, {0, -1, phi}, {0, 1, phi},
        {0, -1, -phi}, {0, 1, -phi}, {phi, 0, -1}, {phi, 0, 1}, {-phi, 0, -1}, {-phi, 0, 1}};
    XKMesh mesh;
    for (const glm::vec3& p : corners)
        mesh.vertices.push_back(p * k);
    for (const auto& f : kIcoFaces)
        mesh.triangles.emplace_back(f[0], f[1], f[2]);
    return mesh;
}

const ABuckyBall& buckyBall()
{
    // The ball is built once, on the first call, and every later call returns the same object.
    static const ABuckyBall ball = makeBuckyBall();
    return ball;
}

XKMesh buckyHexagons()
{
    const ABuckyBall& ball = buckyBall();
    XKMesh mesh;
    // Copies all 60 corners. Only the hexagons are triangulated, so the corners that no hexagon
    // uses stay in the vertex list unreferenced.
    mesh.vertices = ball.corners.vertices;
    // (a, b, c), (a, c, d), (a, d, f), (f, d, e)
    const std::vector<std::array<int, 3>> split = {{0, 1, 2}, {0, 2, 3}, {0, 3, 5}, {5, 3, 4}};
    for (const auto& loop : ball.hexagons)
        appendFace(mesh, mesh.vertices, loop.data(), split);
    return mesh;
}

XKMesh buckyPentagons()
{
    const ABuckyBall& ball = buckyBall();
    XKMesh mesh;
    mesh.vertices = ball.corners.vertices;
    // (a, b, d), (b, c, d), (a, d, e)
    const std::vector<std::array<int, 3>> split = {{0, 1, 3}, {1, 2, 3}, {0, 3, 4}};
    for (const auto& loop : ball.pentagons)
        appendFace(mesh, mesh.vertices, loop.data(), split);
    return mesh;
}

std::unique_ptr<XKMeshGeometry> makeGeometry(const XKMesh& mesh)
{
    auto geometry = std::make_unique<XKMeshGeometry>();
    geometry->buildLit(mesh);
    return geometry;
}

void draw(const XKMeshGeometry* geometry, const glm::mat4& model, uint32_t color)
{
    XKMeshRenderer* renderer = XKMeshRenderer::instance();
    if (renderer == nullptr || geometry == nullptr)
        return;
    // The transform must be set before the draw call, because the geometry is drawn under whatever
    // transform the renderer holds.
    renderer->setTransform(model);
    geometry->draw(*renderer, color);
}

void drawShadow(const XKMeshGeometry* geometry, const glm::mat4& model)
{
    XKShadowMgr* shadows = XKShadowMgr::instance();
    XKShadowMapRenderer* renderer = shadows != nullptr ? shadows->getRenderer() : nullptr;
    if (renderer == nullptr || geometry == nullptr)
        return;
    renderer->setModelMatrix(model);
    geometry->drawShadow(*renderer);
}

} // namespace SpecialMesh

std::unique_ptr<XKMeshGeometry> buildIcosphere(float radius)
{
    return SpecialMesh::makeGeometry(SpecialMesh::icosahedron(radius));
}
