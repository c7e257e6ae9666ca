// The special scenery's meshes: the counts of corners and faces, every edge shared by
// exactly two faces that run it in opposite directions (closed and consistently
// wound), every face turned away from the centre, and the corners at their radius.
#include "scenery/portal_meshes.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

namespace {

// Directed edge counts: a closed, consistently wound mesh has each directed edge once
// and its reverse once.
void expectClosedAndOutward(const XKMesh& mesh, const char* name)
{
    std::map<std::pair<int, int>, int> edges;
    for (const glm::ivec3& t : mesh.triangles) {
        const int c[3] = {t.x, t.y, t.z};
        // For a triangle listed (0, 1, 2) this adds the directed edges 0-1, 1-2 and 2-0, in the
        // triangle's own winding order.
        for (int k = 0; k < 3; ++k)
            ++edges[{c[k], c[(k + 1) % 3]}];
        const glm::vec3 a = mesh.vertices[static_cast<size_t>(t.x)];
        const glm::vec3 b = mesh.vertices[static_cast<size_t>(t.y)];
        const glm::vec3 d = mesh.vertices[static_cast<size_t>(t.z)];
        // The cross product of the edges a→b and a→d points outward when the corners run
        // counter-clockwise seen from outside, by the right-hand rule.
        const glm::vec3 normal = glm::cross(b - a, d - a);
        const glm::vec3 centre = (a + b + d) / 3.0f;
        // The centroid stands for the face's direction from the origin, so the test expects every
        // solid centred on the origin and wrapped around it.
        EXPECT_GT(glm::dot(normal, centre), 0.0f) << name << ": a face turned inward";
    }
    // A directed edge counted twice means two faces wound the same way along it; a missing reverse
    // means a border that only one face touches.
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1) << name << ": edge " << edge.first << "-" << edge.second << " run twice";
        const auto reverse = edges.find({edge.second, edge.first});
        EXPECT_TRUE(reverse != edges.end() && reverse->second == 1) << name << ": an open edge";
    }
}

} // namespace

// A hexagon split into triangles without new corners gives 4 and a pentagon 3, so the ball's 20
// hexagons give 80 and its 12 pentagons 36.
TEST(SpecialMeshes, countsAreThoseOfTheirSolids)
{
    struct Case {
        const char* name;
        XKMesh mesh;
        size_t vertices;
        size_t triangles;
    };
    const Case cases[] = {
        {"tetrahedron", SpecialMesh::tetrahedron(100.0f), 4, 4},
        {"spike", SpecialMesh::spike(), 4, 4},
        {"icosahedron", SpecialMesh::icosahedron(200.0f), 12, 20},
        {"bucky hexagons", SpecialMesh::buckyHexagons(), 60, 80},
        {"bucky pentagons", SpecialMesh::buckyPentagons(), 60, 36},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mesh.vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(c.mesh.triangles.size(), c.triangles) << c.name;
    }
}

TEST(SpecialMeshes, solidsAreClosedAndFaceOutward)
{
    expectClosedAndOutward(SpecialMesh::tetrahedron(100.0f), "tetrahedron");
    expectClosedAndOutward(SpecialMesh::spike(), "spike");
    expectClosedAndOutward(SpecialMesh::icosahedron(200.0f), "icosahedron");
    // The two halves of the ball together close it.
    XKMesh ball = SpecialMesh::buckyHexagons();
    const XKMesh pentagons = SpecialMesh::buckyPentagons();
    // Only triangles are appended: the test relies on both halves indexing the same 60 corners, so
    // the pentagon indices need no offset.
    ball.triangles.insert(ball.triangles.end(), pentagons.triangles.begin(), pentagons.triangles.end());
    // Closed, the 116 triangles have 116 × 3 / 2 = 174 edges, and 60 − 174 + 116 = 2 matches a
    // sphere.
    expectClosedAndOutward(ball, "bucky ball");
}

TEST(SpecialMeshes, cornersLieAtTheirRadius)
{
    for (const glm::vec3& v : SpecialMesh::icosahedron(200.0f).vertices)
        EXPECT_NEAR(glm::length(v), 200.0f, 1e-3f);
    for (const glm::vec3& v : SpecialMesh::tetrahedron(100.0f).vertices)
        EXPECT_NEAR(glm::length(v), 100.0f, 1e-3f);
    for (const glm::vec3& v : SpecialMesh::buckyBall().corners.vertices)
        EXPECT_NEAR(glm::length(v), SpecialMesh::kBuckyRadius, 1e-3f);
    // The spike's base lies on the unit sphere at height -1/3; its apex stands at 2.
    const XKMesh spike = SpecialMesh::spike();
    // On the unit sphere a regular tetrahedron would have its apex at z = 1 over this base, so the
    // apex at 2 makes the spike twice as tall.
    EXPECT_FLOAT_EQ(spike.vertices[0].z, 2.0f);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_NEAR(glm::length(spike.vertices[i]), 1.0f, 1e-5f);
        EXPECT_NEAR(spike.vertices[i].z, -1.0f / 3.0f, 1e-5f);
    }
}

TEST(SpecialMeshes, buckyBallHasTwentyHexagonsAndTwelvePentagonsOfEqualEdges)
{
    const SpecialMesh::ABuckyBall& ball = SpecialMesh::buckyBall();
    ASSERT_EQ(ball.hexagons.size(), 20u);
    ASSERT_EQ(ball.pentagons.size(), 12u);
    const auto& p = ball.corners.vertices;
    // The first hexagon's first edge sets the reference length, and every other edge must match it
    // within 0.01.
    const float edge = glm::distance(p[static_cast<size_t>(ball.hexagons[0][0])], p[static_cast<size_t>(ball.hexagons[0][1])]);
    // The generic lambda takes hexagon and pentagon loops alike, and the modulo closes each loop
    // from its last corner back to its first.
    const auto checkLoop = [&](const auto& loop) {
        for (size_t k = 0; k < loop.size(); ++k) {
            const glm::vec3 a = p[static_cast<size_t>(loop[k])];
            const glm::vec3 b = p[static_cast<size_t>(loop[(k + 1) % loop.size()])];
            EXPECT_NEAR(glm::distance(a, b), edge, 1e-2f);
        }
    };
    for (const auto& loop : ball.hexagons)
        checkLoop(loop);
    for (const auto& loop : ball.pentagons)
        checkLoop(loop);
}

TEST(SpecialMeshes, buildIcosphereGivesFlatLitTriangles)
{
    const std::unique_ptr<XKMeshGeometry> geometry = buildIcosphere(200.0f);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->vertexCount, 12);
    // 20 faces of 3 indices give 60, while vertexCount stays at the icosahedron's 12 corners.
    EXPECT_EQ(geometry->indexCount, 60);
    EXPECT_EQ(geometry->triangleVertexCount, 60);
}
