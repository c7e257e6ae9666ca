// The lit meshes of the special scenery: the pyramid's tetrahedron, the sphere's
// icosahedron (also drawn by the ending), the bucky sphere's ball of hexagons and
// pentagons and the change object's spike. Each builder gives the triangle mesh
// (closed, every face wound to face outward) and the render geometry made from it.
#pragma once

#include "render/mesh_animation.h"
#include "render/mesh_file.h"

#include <glm/mat4x4.hpp>

#include <array>
#include <memory>
#include <vector>

namespace SpecialMesh {

constexpr float kTetrahedronBaseAngle = -0.3398369f; // radians: the angle whose sine is -1/3
constexpr float kBuckyRadius = 92.0f;                // units from the centre to a corner

// Vertex 0 at (0, 0, r), three base corners on the circumsphere at height -r/3;
// faces (0, 1, 2), (0, 2, 3), (0, 3, 1), (3, 2, 1).
XKMesh tetrahedron(float radius);
// The change object's spike: apex (0, 0, 2), base corners on the unit sphere at
// height -1/3; the faces of the tetrahedron.
XKMesh spike();
// Twelve corners at distance r, twenty triangles, no subdivision.
XKMesh icosahedron(float radius);

// The bucky ball: 60 corners near kBuckyRadius, the faces as closed corner loops.
struct ABuckyBall {
    XKMesh corners;                          // vertices only
    std::vector<std::array<int, 6>> hexagons; // 20
    std::vector<std::array<int, 5>> pentagons; // 12
};
const ABuckyBall& buckyBall();
// The hexagons (or pentagons) split into triangles, each wound outward.
XKMesh buckyHexagons();
XKMesh buckyPentagons();

// The render geometry of a mesh: flat-shaded lit triangles and the shadow faces.
std::unique_ptr<XKMeshGeometry> makeGeometry(const XKMesh& mesh);

// Appends the geometry under the model matrix to the lit mesh batch, or to the
// shadow map; nothing without the renderer (tests without GL) or the geometry.
void draw(const XKMeshGeometry* geometry, const glm::mat4& model, uint32_t color);
void drawShadow(const XKMeshGeometry* geometry, const glm::mat4& model);

} // namespace SpecialMesh

// The icosahedron of radius r as render geometry (the spheres and the ending).
std::unique_ptr<XKMeshGeometry> buildIcosphere(float radius);
