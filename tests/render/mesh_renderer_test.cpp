// The lit mesh batch: model matrices, whole-append overflow, transformed positions
// and normals, lit groups loaded by name with their poses, and under a real GL
// context a triangle drawn lit and one turned away from the sun.
#include "render/mesh_renderer.h"

#include "core/log.h"
#include "render/camera.h"
#include "render/gl_state.h"
#include "render/light.h"
#include "render/mesh_animation.h"
#include "render/resource_mgr.h"
#include "support/gl_test_context.h"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The group test expects this path to load two animations, each with a mesh frame at index 3.
constexpr const char* kRabbit = "data/animations/rabbit/walkshadow";
// This is a quarter turn in radians, rounded, so the rotated results carry small errors that the
// 1e-5 and 1e-4 tolerances absorb.
constexpr float kHalfPi = 1.5707963f;

void expectNear(const glm::vec3& a, const glm::vec3& b, float eps, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

TEST(MeshMatrices, modelMatrixBuilders)
{
    struct Case { glm::mat4 m; glm::vec3 in, out; const char* name; };
    // Each point goes through the matrix with w = 1, so translation applies. In the first case,
    // (1,1,1) scaled by 2 is (2,2,2), and adding (1,2,3) gives (3,4,5). In the z builder case,
    // (1,0,0) scaled by 3 and turned by a quarter becomes (0,3,0), and adding (10,0,0) gives
    // (10,3,0).
    const Case kCases[] = {
        {buildModelMatrix({1, 2, 3}, 0, 0, 0, 2), {1, 1, 1}, {3, 4, 5}, "translate, scale"},
        {buildModelMatrix({0, 0, 0}, 0, 0, kHalfPi, 1), {1, 0, 0}, {0, 1, 0}, "z turns x to y"},
        {buildModelMatrix({0, 0, 0}, kHalfPi, 0, 0, 1), {0, 1, 0}, {0, 0, 1}, "x turns y to z"},
        {buildModelMatrix({0, 0, 0}, 0, kHalfPi, 0, 1), {0, 0, 1}, {1, 0, 0}, "y turns z to x"},
        // Rz is applied first, then Ry: x -> y (Rz) stays y under Ry.
        {buildModelMatrix({0, 0, 0}, 0, kHalfPi, kHalfPi, 1), {1, 0, 0}, {0, 1, 0}, "order"},
        {buildModelMatrixZ({10, 0, 0}, kHalfPi, 3), {1, 0, 0}, {10, 3, 0}, "z builder"},
    };
    for (const Case& c : kCases)
        expectNear(glm::vec3(c.m * glm::vec4(c.in, 1.0f)), c.out, 1e-5f, c.name);
}

// The batch is given room for kMeshBatchVertices before any append, so the batch tests below run
// without a GL context.
struct CpuMeshRenderer {
    XKMeshRenderer renderer;
    CpuMeshRenderer() { renderer.getBatch().resize(kMeshBatchVertices); }
};

TEST(MeshBatch, appendsWholeOrNothing)
{
    CpuMeshRenderer cpu;
    std::vector<XKFlatVertex> vertices(kMeshBatchVertices, XKFlatVertex{{0, 0, 0}, {0, 0, 1}});
    // The first append fills the batch until exactly 84 vertices remain. A 100-vertex append must
    // then add none, not 84, while a 50-vertex append fits and leaves 34.
    cpu.renderer.appendTriangles(vertices.data(), kMeshBatchVertices - 84, 0xFFFFFFFFu);
    cpu.renderer.appendTriangles(vertices.data(), 100, 0xFFFFFFFFu); // 84 left: nothing
    EXPECT_EQ(cpu.renderer.getBatch().getCount(), kMeshBatchVertices - 84);
    cpu.renderer.appendTriangles(vertices.data(), 50, 0xFFFFFFFFu);
    EXPECT_EQ(cpu.renderer.getBatch().getCount(), kMeshBatchVertices - 34);
    cpu.renderer.clear();
    EXPECT_EQ(cpu.renderer.getBatch().getCount(), 0);
}

TEST(MeshBatch, transformsPositionsAndNormals)
{
    CpuMeshRenderer cpu;
    // A quarter turn about z, scale 2 and a move to x 100 take (1,0,0) to (0,2,0), then to
    // (100,2,0).
    cpu.renderer.setTransform(buildModelMatrixZ({100, 0, 0}, kHalfPi, 2.0f));
    const XKFlatVertex v{{1, 0, 0}, {1, 0, 0}};
    cpu.renderer.appendTriangles(&v, 1, 0x11223344u);
    const XKMeshVertex& out = cpu.renderer.getBatch().getVertices()[0];
    expectNear({out.x, out.y, out.z}, {100, 2, 0}, 1e-4f, "position");
    // The normal matrix is the upper-left 3 x 3 as it is: scaled with the model.
    expectNear({out.nx, out.ny, out.nz}, {0, 2, 0}, 1e-4f, "normal");
    EXPECT_EQ(out.color, 0x11223344u);
}

TEST(MeshBatch, emptyMeshGeometryDrawsNothing)
{
    CpuMeshRenderer cpu;
    XKMesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    XKMeshGeometry geometry;
    // With no triangles, buildLit leaves both counts at zero, and draw then appends nothing to the
    // batch.
    geometry.buildLit(mesh); // no faces
    EXPECT_EQ(geometry.vertexCount, 0);
    EXPECT_EQ(geometry.triangleVertexCount, 0);
    geometry.draw(cpu.renderer, 0xFFFFFFFFu);
    EXPECT_EQ(cpu.renderer.getBatch().getCount(), 0);

    mesh.triangles = {{0, 1, 2}};
    geometry.buildLit(mesh);
    // With one face, the triangle vertex count equals the index count. That count is three here,
    // as the batch count after draw confirms, and release sets it back to zero.
    EXPECT_EQ(geometry.triangleVertexCount, geometry.indexCount);
    geometry.draw(cpu.renderer, 0xFFFFFFFFu);
    EXPECT_EQ(cpu.renderer.getBatch().getCount(), 3);
    geometry.release();
    EXPECT_EQ(geometry.triangleVertexCount, 0);
}

TEST(MeshGroups, loadedByNameCountedAndFreedAtZero)
{
    CpuMeshRenderer cpu;
    // A second lookup by the same path returns the cached group and raises its retain count to 2.
    // Each release lowers the count, and the second release removes the group from the cache.
    XKShadowAnimationGroup* group = cpu.renderer.getShadowAnimationGroup(kRabbit);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(cpu.renderer.getShadowAnimationGroup(kRabbit), group);
    EXPECT_EQ(group->getRetainCount(), 2);
    ASSERT_EQ(group->getAnimationCount(), 2);

    // One frame of every animation: the flat triangles of body and ears.
    int32_t expected = 0;
    for (int32_t i = 0; i < group->getAnimationCount(); ++i) {
        // The dynamic_cast checks that frame 3 of each animation is mesh geometry. The sum of
        // their triangle vertices is what one drawFrame with an identity pose must append.
        const auto* frame = dynamic_cast<const XKMeshGeometry*>(group->getShadowAnimation(i)->getFrame(3));
        ASSERT_NE(frame, nullptr);
        expected += frame->triangleVertexCount;
    }
    group->setPose({0, 0, 0}, 0, 0, 0, 1);
    group->drawFrame(cpu.renderer, 3, 0xFFFFFFFFu);
    EXPECT_EQ(cpu.renderer.getBatch().getCount(), expected);
    EXPECT_GT(expected, 0);

    cpu.renderer.release(group);
    EXPECT_EQ(cpu.renderer.getCachedCount(), 1u);
    cpu.renderer.release(group); // count 0: removed and deleted
    EXPECT_EQ(cpu.renderer.getCachedCount(), 0u);
    cpu.renderer.release(nullptr);

    // The error log is deleted before a lookup that must fail. The failed path returns nullptr and
    // leaves the cache empty.
    std::remove(kErrorLogFileName);
    EXPECT_EQ(cpu.renderer.getShadowAnimationGroup("data/animations/nothing_here"), nullptr);
    EXPECT_EQ(cpu.renderer.getCachedCount(), 0u);
}

TEST(MeshGroups, poseScalesAndTurnsTheAnchor)
{
    XKShadowAnimationGroup group;
    group.setPose({1, 1, 1}, 0, 0, 0, 2); // no animation: nothing happens
    EXPECT_EQ(group.getModel(), glm::mat4(1.0f));
    // The anchor lifts the model origin by m_anchorZ times the scale. With scale 2 and anchor 10,
    // the origin sits 20 above the position: z 7 + 20 = 27. A quarter turn about x carries
    // (0,0,10) to (0,-10,0).
    auto* animation = new XKShadowAnimation();
    animation->m_anchorZ = 10.0f;
    group.addAnimation(animation);
    struct Case { glm::vec3 position; float angleX; float scale; glm::vec3 origin; };
    const Case kCases[] = {
        {{5, 6, 7}, 0.0f, 2.0f, {5, 6, 27}},   // the anchor is scaled with the mesh: 20 above
        {{0, 0, 0}, kHalfPi, 1.0f, {0, -10, 0}}, // and turned with it
    };
    for (const Case& c : kCases) {
        group.setPose(c.position, c.angleX, 0, 0, c.scale);
        expectNear(glm::vec3(group.getModel() * glm::vec4(0, 0, 0, 1)), c.origin, 1e-4f, "pose");
    }
}

TEST(MeshDraw, litTriangleFacingTheSun)
{
    // The test needs a real GL context and fails with that context's error text if none can be
    // made.
    ASSERT_TRUE(ensureGLTestContext()) << glTestContextError();
    resetGLTestState();
    const XKServiceScope<XKResourceMgr> resources;
    XKCamera camera;
    camera.setPerspective(30.0f, 1.0f, 10.0f, 2000.0f);
    camera.setLookAt({0, 0, 1000}, {0, 0, 0}, {0, 1, 0});
    XKLight light;
    light.direction = {0.0f, 0.0f, 1.0f}; // straight down onto the ground
    XKMeshRenderer renderer;
    ASSERT_TRUE(renderer.loadShader(&camera, &light));
    TestFramebuffer window(64, 64);
    // Culling and depth testing are off, so the triangle draws whichever way it winds, and no
    // depth left from earlier state can hide it.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);

    // A large triangle under the eye; the colour 100 grey.
    struct Case { glm::vec3 normal; int expected; const char* name; };
    // Grey 100 is 0x64 in each channel. The expected values read the lit result as 100 x (0.75 +
    // 0.9) = 165 when the normal points along the light, and as 100 x 0.75 = 75 when it does not,
    // within 2 for rounding.
    const Case kCases[] = {
        {{0, 0, 1}, 165, "facing the sun: 100 x (0.75 + 0.9)"},
        {{0, 0, -1}, 75, "turned away: ambient only"},
        {{1, 0, 0}, 75, "edge-on: ambient only"},
    };
    for (const Case& c : kCases) {
        window.bind();
        window.clear(0xFF000000u);
        renderer.clear();
        renderer.setTransform(glm::mat4(1.0f));
        const XKFlatVertex triangle[3] = {{{-400, -400, 0}, c.normal}, {{400, -400, 0}, c.normal}, {{0, 400, 0}, c.normal}};
        renderer.appendTriangles(triangle, 3, 0xFF646464u);
        renderer.draw();
        // Only the low byte and the byte at bit 16 are checked; with a grey input those two
        // channels match whichever byte order the read uses.
        const uint32_t pixel = window.readPixel(32, 32);
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), c.expected, 2) << c.name;
        EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), c.expected, 2) << c.name;
        EXPECT_EQ(window.readPixel(1, 1), 0xFF000000u) << c.name; // outside the triangle
    }
    // No GL error may remain after the draws, and the shared test state is reset for the tests
    // that follow.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    resetGLTestState();
}

} // namespace
