// The shadow map: shadow animation groups read from folders (order, keys, damaged
// entries, caching and purge), the depth batch's appends (model matrix, rotation,
// bending, scratch growth, whole-call overflow), the light camera's fit, and under a
// real GL context the depth a mesh writes into the shadow map.
#include "render/shadow_mgr.h"

#include "core/log.h"
#include "render/gl_state.h"
#include "render/image_layer.h"
#include "render/light.h"
#include "render/mesh_animation.h"
#include "render/render_target.h"
#include "render/resource_mgr.h"
#include "render/shader_program.h"
#include "render/sprite_batch.h"
#include "support/gl_test_context.h"
#include "support/test_files.h"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Generated group read by the first and fourth tests; the first expects two animations of six
// frames from it, the body with anchor x -4, 3D scale 1.2 and bending off.
constexpr const char* kRabbit = "data/animations/rabbit/walkshadow";

using fixtures::readFile;
using fixtures::writeText;

// A ".som" file of `triangles` triangles over 3 x triangles vertices, x of vertex
// i = first + i.
void writeSom(const std::filesystem::path& path, int32_t triangles, float first)
{
    // The file is built in memory: a header of five 32-bit words, the vertex coordinates, then the
    // indices, all in host byte order.
    std::string bytes;
    auto put = [&bytes](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
    // The second word is the vertex count (3 x triangles) and the third the triangle count; for 2
    // triangles these are 6 and 2.
    const uint32_t header[5] = {1, static_cast<uint32_t>(3 * triangles), static_cast<uint32_t>(triangles), 12, 12};
    put(header, sizeof header);
    for (int32_t i = 0; i < 3 * triangles; ++i) {
        // With triangles = 2 and first = 100 the x values run 100..105, y cycles 0, 1, 2 and z is
        // always 1, so frames are told apart by their x.
        const float v[3] = {first + static_cast<float>(i), static_cast<float>(i % 3), 1.0f};
        put(v, sizeof v);
    }
    for (int32_t t = 0; t < triangles; ++t) {
        // Each triangle indexes only its own three vertices, so no vertex is shared and the vertex
        // count stays 3 x triangles.
        const int32_t idx[3] = {3 * t, 3 * t + 1, 3 * t + 2};
        put(idx, sizeof idx);
    }
    // Parent folders are created first, so a nested path such as export/a/10.som can be written
    // into an empty tree.
    std::filesystem::create_directories(path.parent_path());
    // The string's whole size is written, including any zero bytes inside the floats and indices.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string fixtureRoot()
{
    // Fixtures are written below the working directory, so every test that uses this writes into
    // the same folder on each run.
    return std::filesystem::current_path().string() + "/fixtures";
}

// Wraps points into a geometry with one index per point, padded with index 0 to whole triangles: a
// single point gives indices {0, 0, 0}, vertex count 1 and index count 3.
XKShadowGeometry geometryOf(const std::vector<glm::vec3>& points)
{
    XKShadowGeometry g;
    g.positions = points;
    for (size_t i = 0; i < points.size(); ++i)
        g.indices.push_back(static_cast<uint32_t>(i % points.size()));
    while (g.indices.size() % 3)
        g.indices.push_back(0);
    g.vertexCount = static_cast<int32_t>(points.size());
    g.indexCount = static_cast<int32_t>(g.indices.size());
    return g;
}

glm::vec3 batchVertex(XKShadowMapRenderer& renderer, int32_t i)
{
    // Reads vertex i straight from the batch, so callers first check the batch count, as the bend
    // and transform tests do.
    const XKDepthVertex& v = renderer.getBatch().getVertices()[i];
    return {v.x, v.y, v.z};
}

// Compares each axis on its own, so a failure names both the axis and the case text.
void expectNear(const glm::vec3& a, const glm::vec3& b, float eps, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

// A renderer with its batch sized but no program (CPU-side appends only).
struct CpuRenderer {
    XKShadowMapRenderer renderer;
    // Sizing the batch without loading a program allows appends and transforms to be tested on the
    // CPU alone.
    CpuRenderer() { renderer.getBatch().resizeIndexed(kShadowBatchVertices, kShadowBatchIndices); }
};

TEST(ShadowGroups, loadsGeneratedGroupInNameOrderWithGroupKeys)
{
    XKShadowMgr manager;
    XKShadowAnimationGroup* group = manager.getShadowAnimationGroup(kRabbit);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getName(), kRabbit);
    ASSERT_EQ(group->getAnimationCount(), 2);
    EXPECT_EQ(group->getFrameCount(), 6);
    const XKShadowAnimation* body = group->getShadowAnimation(0);
    EXPECT_EQ(body->getFrameCount(), 6);
    EXPECT_FLOAT_EQ(body->m_anchorX, -4.0f);
    EXPECT_FLOAT_EQ(body->m_scale3d, 1.2f);
    EXPECT_FALSE(body->m_allowBend);
    EXPECT_GT(body->getFrame(0)->indexCount, 0);
    // Frame 6 is one past the last of six frames and comes back as null.
    EXPECT_EQ(body->getFrame(6), nullptr);
    // Default timing: callers pick frames by index.
    EXPECT_FLOAT_EQ(group->getFrameTime(), 0.1f);
    EXPECT_EQ(group->getLoopMode(), 1);

    // A second lookup of the same name returns the cached object and raises its retain count to 2.
    EXPECT_EQ(manager.getShadowAnimationGroup(kRabbit), group);
    EXPECT_EQ(group->getRetainCount(), 2);
    manager.release(group);
    manager.release(group);
    // A null release is accepted and leaves the count as it was.
    manager.release(nullptr);
    EXPECT_EQ(group->getRetainCount(), 0);
    EXPECT_EQ(manager.getCachedCount(), 1u); // kept at 0 until a purge
    // Only the purge drops an entry whose count has reached zero.
    manager.purgeUnused();
    EXPECT_EQ(manager.getCachedCount(), 0u);
}

TEST(ShadowGroups, folderFixtures)
{
    // Layout: root/anim.amf holds the group's keys, root/export/<set>/ holds each set's frames and
    // its own anim.amf.
    const std::string root = fixtureRoot() + "/figure";
    // Frames sorted by name whatever the listing order; the set's keys are
    // overridden by the group's; a dot entry is skipped; a broken set still counts.
    writeSom(root + "/export/a/10.som", 2, 100.0f);
    writeSom(root + "/export/a/02.som", 1, 0.0f);
    // Of these keys only scale3d is also in the group file, so anchor_pos_z 7 and type 4 survive
    // while scale3d 3 gives way to 2.
    writeText(root + "/export/a/anim.amf", "scale3d = 3\nanchor_pos_z = 7\ntype = 4\n");
    writeText(root + "/anim.amf", "scale3d = 2\n");
    // A frame that cannot be parsed leaves set b with no frames, yet b still counts as the second
    // animation.
    writeText(root + "/export/b/00.som", "damaged");
    // A folder whose name starts with a dot is not read as a set, which keeps the count at 2.
    std::filesystem::create_directories(root + "/export/.hidden");

    XKShadowMgr manager;
    XKShadowAnimationGroup* group = manager.getShadowAnimationGroup(root);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getAnimationCount(), 2);
    const XKShadowAnimation* a = group->getShadowAnimation(0);
    ASSERT_EQ(a->getFrameCount(), 2);
    EXPECT_EQ(a->getFrame(0)->vertexCount, 3);  // 02.som first
    EXPECT_EQ(a->getFrame(1)->vertexCount, 6);
    EXPECT_FLOAT_EQ(a->m_scale3d, 2.0f);        // the group's file wins
    EXPECT_FLOAT_EQ(a->m_anchorZ, 7.0f);
    EXPECT_EQ(a->m_type, 4);
    EXPECT_EQ(group->getShadowAnimation(1)->getFrameCount(), 0);
    // The group reports 2 frames, those of set a, although set b has none.
    EXPECT_EQ(group->getFrameCount(), 2);
    manager.release(group);
}

TEST(ShadowGroups, missingExportFolderIsNotCached)
{
    const std::string root = fixtureRoot() + "/late";
    // Removing the folder makes the first lookup meet a missing export folder even when a previous
    // run created it.
    std::filesystem::remove_all(root); // a folder the last repetition filled
    // The error log is removed so the search below finds only this run's message.
    std::remove(kErrorLogFileName);
    XKShadowMgr manager;
    EXPECT_EQ(manager.getShadowAnimationGroup(root), nullptr);
    EXPECT_NE(readFile(kErrorLogFileName).find("Failed to load files from export folder."), std::string::npos);
    // A failed load leaves no cache entry, so the later lookup goes to disk again and sees the set
    // written after it.
    EXPECT_EQ(manager.getCachedCount(), 0u);
    writeSom(root + "/export/x/00.som", 1, 0.0f);
    XKShadowAnimationGroup* group = manager.getShadowAnimationGroup(root);
    ASSERT_NE(group, nullptr); // tried again
    EXPECT_EQ(group->getAnimationCount(), 1);
    manager.release(group);
}

TEST(ShadowGroups, releaseRemovesOnlyItsOwnEntry)
{
    XKShadowMgr manager;
    XKShadowAnimationGroup* cached = manager.getShadowAnimationGroup(kRabbit);
    ASSERT_NE(cached, nullptr);
    // Same name as the cached group but a different object, so the manager's entry for the name
    // does not belong to it.
    auto* impostor = new XKShadowAnimationGroup();
    impostor->setName(kRabbit);
    std::remove(kErrorLogFileName);
    // The name matches but the object does not: the call logs a mismatch and leaves the cached
    // entry in place.
    manager.releaseShadowAnimationGroup(impostor); // deleted, the entry stays
    EXPECT_NE(readFile(kErrorLogFileName).find("Object mismatch in releaseShadowAnimationGroup."), std::string::npos);
    EXPECT_EQ(manager.getCachedCount(), 1u);
    // The object that really is cached removes its entry.
    manager.releaseShadowAnimationGroup(cached);
    EXPECT_EQ(manager.getCachedCount(), 0u);
}

TEST(ShadowBatch, scratchGrowsInPowersOfTwo)
{
    CpuRenderer cpu;
    cpu.renderer.prepare();
    // prepare() sets the scratch space to its starting size before any mesh is appended.
    EXPECT_EQ(cpu.renderer.getScratchCapacity(), kShadowScratchStart);
    struct Case { int32_t vertices; int32_t capacity; };
    // Capacity doubles until the mesh fits: 600 gives 1024, exactly 1024 needs no growth, 1025
    // gives 2048, and a later 10-vertex mesh keeps 2048 because it never shrinks.
    const Case kCases[] = {{100, 512}, {600, 1024}, {1024, 1024}, {1025, 2048}, {10, 2048}};
    for (const Case& c : kCases) {
        std::vector<glm::vec3> points(static_cast<size_t>(c.vertices), glm::vec3(1.0f));
        // One index is enough; only the vertex count decides the scratch size.
        const uint32_t triangle[3] = {0, 0, 0};
        cpu.renderer.appendMesh(points.data(), c.vertices, triangle, 3);
        EXPECT_EQ(cpu.renderer.getScratchCapacity(), c.capacity) << c.vertices;
    }
}

TEST(ShadowBatch, callThatDoesNotFitAddsNothing)
{
    CpuRenderer cpu;
    std::vector<glm::vec3> points(3, glm::vec3(0.0f));
    // Holds kShadowBatchIndices + 3 zeros; the append below passes kShadowBatchIndices of them,
    // which with the 3 already queued is more than the batch holds.
    std::vector<uint32_t> tooMany(static_cast<size_t>(kShadowBatchIndices) + 3, 0);
    const uint32_t small[3] = {0, 1, 2};
    cpu.renderer.appendMesh(points.data(), 3, small, 3);
    // The call either fits whole or adds nothing: none of its vertices or indices is kept.
    cpu.renderer.appendMesh(points.data(), 3, tooMany.data(), static_cast<int32_t>(tooMany.size()) - 3);
    EXPECT_EQ(cpu.renderer.getBatch().getIndexCount(), 3); // the full one would pass the capacity
    cpu.renderer.appendMesh(points.data(), 3, small, 3);
    EXPECT_EQ(cpu.renderer.getBatch().getIndexCount(), 6);
    EXPECT_EQ(cpu.renderer.getBatch().getCount(), 6);
    // Indices are offset by the vertices before them.
    EXPECT_EQ(cpu.renderer.getBatch().getIndices()[3], 3u);
    cpu.renderer.clear();
    EXPECT_EQ(cpu.renderer.getBatch().getIndexCount(), 0);
}

TEST(ShadowBatch, transformsVertices)
{
    const XKShadowGeometry g = geometryOf({{10, 0, 5}});
    struct Case { const char* name; std::function<void(XKShadowMapRenderer&)> append; glm::vec3 expected; };
    const Case kCases[] = {
        {"model matrix",
         [&](XKShadowMapRenderer& r) {
             r.setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
             r.appendGeometry(&g);
         },
         {11, 2, 8}},
        {"rotated", [&](XKShadowMapRenderer& r) { r.appendRotated(g, {100, 200, 7}, {2, 0, 1}, 1.5707963f, 2.0f, 0.5f); },
         {100.0f, 200.0f + 11.0f, 7.0f + 5.5f}}, // l = ((20,0,10) + (2,0,1)) x 0.5 = (11, 0, 5.5)
        {"unbent is a rotation about the start",
         [&](XKShadowMapRenderer& r) {
             // With bending off, the expected (51, 61, 5) equals (10, 0) turned to face (0, 1),
             // giving (0, 10), then moved by (1, 1) and by the start (50, 50).
             r.appendBent(g, {1, 1, 0}, {50, 50}, {0, 1}, {0, 0}, {1, 0}, {0, 0, 0}, {0, 0}, 10.0f, 1.0f, 1.0f, false);
         },
         {51.0f, 61.0f, 5.0f}},
    };
    for (const Case& c : kCases) {
        CpuRenderer cpu;
        c.append(cpu.renderer);
        ASSERT_EQ(cpu.renderer.getBatch().getCount(), 1) << c.name;
        expectNear(batchVertex(cpu.renderer, 0), c.expected, 1e-3f, c.name);
    }
    // draw() puts the model matrix back to identity.
    CpuRenderer cpu;
    cpu.renderer.setModelMatrix(glm::scale(glm::mat4(1.0f), glm::vec3(3.0f)));
    // draw() resets the model matrix even with an empty batch and no program, so a transform set
    // for one draw does not leak into the next.
    cpu.renderer.draw();
    EXPECT_EQ(cpu.renderer.getBinder().getModelMatrix(), glm::mat4(1.0f));
}

TEST(ShadowBatch, bentBodyFollowsTheCurve)
{
    // Start (0, 0) facing +x; the body bends back over control (-10, 0) to end
    // (-10, -10), where it faces +y (towards the control point).
    const glm::vec2 start{0, 0}, control{-10, 0}, end{-10, -10};
    struct Case { float m; glm::vec2 expected; };
    // A negative x lies behind the start and is measured along the curve. For m = -10, t = 10 / 20
    // = 0.5 and B(0.5) = 0.25 x (0, 0) + 0.5 x (-10, 0) + 0.25 x (-10, -10) = (-7.5, -2.5).
    const Case kCases[] = {
        {5.0f, {5.0f, 0.0f}},      // ahead of the start: straight
        {-10.0f, {-7.5f, -2.5f}},  // half way along a bend of length 20: B(0.5)
        {-20.0f, {-10.0f, -10.0f}}, // t = 1: the end point
        {-25.0f, {-10.0f, -15.0f}}, // past the bend: straight on from the end
    };
    for (const Case& c : kCases) {
        CpuRenderer cpu;
        const XKShadowGeometry g = geometryOf({{c.m, 0, 2}});
        // The offset (0, 0, 1) raises every point's z from 2 to the 3 checked below.
        cpu.renderer.appendBent(g, {0, 0, 1}, start, {1, 0}, end, {0, 1}, {0, 0, 0}, control, 20.0f, 1.0f, 1.0f,
                                true);
        const glm::vec3 v = batchVertex(cpu.renderer, 0);
        EXPECT_NEAR(v.x, c.expected.x, 1e-3f) << c.m;
        EXPECT_NEAR(v.y, c.expected.y, 1e-3f) << c.m;
        EXPECT_FLOAT_EQ(v.z, 3.0f);
    }
}

TEST(ShadowBatch, groupPosesAndDraws)
{
    XKShadowAnimationGroup group;
    auto* animation = new XKShadowAnimation();
    animation->m_anchorX = 10.0f;
    animation->m_scale3d = 2.0f;
    std::vector<std::unique_ptr<XKShadowGeometry>> frames;
    frames.push_back(std::make_unique<XKShadowGeometry>(geometryOf({{1, 0, 0}})));
    animation->setFrames(std::move(frames));
    group.addAnimation(animation);
    // A null animation is ignored, so the count stays at 1.
    group.addAnimation(nullptr);
    EXPECT_EQ(group.getAnimationCount(), 1);
    EXPECT_EQ(group.getFrameCount(), 1);

    CpuRenderer cpu;
    // T(position + Rz(90) anchor) Rz(90) S(2 x 1.5): (1,0,0) -> (0,3,0) + (0,10,0) + position.
    group.setShadowPose(cpu.renderer, {100, 0, 0}, 1.5707963f, 1.5f, false);
    group.drawShadowMeshes(cpu.renderer, 0);
    // Frame 1 does not exist, so this call leaves the batch unchanged.
    group.drawShadowMeshes(cpu.renderer, 1); // no such frame: nothing
    ASSERT_EQ(cpu.renderer.getBatch().getCount(), 1);
    expectNear(batchVertex(cpu.renderer, 0), {100.0f, 13.0f, 0.0f}, 1e-3f, "pose");
    cpu.renderer.clear();
    // Mirrored: (0, 1, 0) becomes (0, -1, 0), is scaled by 2 to (0, -2, 0), and the anchor (10, 0,
    // 0) moves it to (10, -2, 0).
    group.setShadowPose(cpu.renderer, {0, 0, 0}, 0.0f, 1.0f, true); // mirrored: y negated
    const XKShadowGeometry g2 = geometryOf({{0, 1, 0}});
    cpu.renderer.appendGeometry(&g2);
    expectNear(batchVertex(cpu.renderer, 0), {10.0f, -2.0f, 0.0f}, 1e-3f, "mirror");

    cpu.renderer.clear();
    // The mirrored pose is cleared first, so the result below comes from drawShadow's own
    // arguments alone.
    cpu.renderer.setModelMatrix(glm::mat4(1.0f));
    group.drawShadow(cpu.renderer, 0, {5, 5, 5}, 0.0f, 1.0f); // ((1,0,0) x 2 + (10,0,0)) x 1
    expectNear(batchVertex(cpu.renderer, 0), {17.0f, 5.0f, 5.0f}, 1e-3f, "drawShadow");
}

TEST(ShadowFit, equalAnglesTakeTheFirstLowCorner)
{
    XKLight light;
    // Straight above the target, the four high corners are equally close to the light.
    light.position = {0.0f, 0.0f, 100000.0f}; // straight above the target: all corners tie
    CpuRenderer cpu;
    // With no resource manager the program cannot be built, but the light camera is still fitted.
    cpu.renderer.loadShader(nullptr, &light); // no resource manager: the program fails, the fit works
    XKCamera game;
    game.setPerspective(30.0f, 1.0f, 100.0f, 3000.0f);
    game.setLookAt({0, 0, 2600}, {0, 0, 0}, {0, 1, 0});
    cpu.renderer.setViewRect({-400.0f, -300.0f, 400.0f, 300.0f});
    // The view rectangle is fitted between heights 0 and 500.
    cpu.renderer.renderShadowPass(game, 0.0f, 500.0f);
    const XKCamera& lightCamera = cpu.renderer.getLightCamera();
    const glm::vec3 up = glm::normalize(lightCamera.getUp());
    // The four high corners are nearest the light and tie: the first in ring order,
    // (min x, min y), wins.
    EXPECT_NEAR(up.x, -0.8f, 1e-3f);
    EXPECT_NEAR(up.y, -0.6f, 1e-3f);
    // The rectangle's half-diagonal is 500 and the high corners lie 100000 - 500 = 99500 from the
    // light, so the half-angle is atan(500 / 99500).
    const float b = std::atan(500.0f / 99500.0f);
    EXPECT_NEAR(lightCamera.getFov(), glm::degrees(2.0f * b), 1e-3f);
    EXPECT_EQ(lightCamera.getTarget(), glm::vec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(lightCamera.getPosition(), light.position);
    // near: min(D - 2200, distance to the near point at the high height); far: to the
    // far point at the low height (the light is straight above: no horizontal offset).
    EXPECT_NEAR(lightCamera.getNearPlane(), 100000.0f - 2200.0f, 1e-1f);
    EXPECT_NEAR(lightCamera.getFarPlane(), 100000.0f, 1.0f);
    // The light frustum takes the same near plane as the light camera.
    EXPECT_FLOAT_EQ(cpu.renderer.getLightFrustum().nearPlane, lightCamera.getNearPlane());
}

TEST(ShadowFit, slantedSunCoversTheView)
{
    XKLight light;
    // About 45 degrees, so the light's view is slanted over an off-centre, non-square rectangle.
    light.setSunAngle(0.785398f);
    CpuRenderer cpu;
    cpu.renderer.loadShader(nullptr, &light);
    XKCamera game;
    game.setLookAt({300, -200, 2600}, {300, -200, 0}, {0, 1, 0});
    cpu.renderer.setViewRect({-400.0f, -700.0f, 1000.0f, 300.0f});
    cpu.renderer.renderShadowPass(game, -50.0f, 450.0f);
    XKCamera& lightCamera = cpu.renderer.getLightCamera();
    // Every corner of the view, low and high, projects inside the light's clip space.
    const glm::mat4 vp = lightCamera.getViewProjection();
    // All eight corners, at both heights, must fall inside clip space on all three axes, allowing
    // 1e-3 for rounding.
    for (float z : {-50.0f, 450.0f})
        for (glm::vec2 c : {glm::vec2(-400, -700), glm::vec2(1000, -700), glm::vec2(1000, 300), glm::vec2(-400, 300)}) {
            const glm::vec4 clip = vp * glm::vec4(c, z, 1.0f);
            EXPECT_LE(std::fabs(clip.x / clip.w), 1.0f + 1e-3f) << c.x << "," << c.y << "," << z;
            EXPECT_LE(std::fabs(clip.y / clip.w), 1.0f + 1e-3f) << c.x << "," << c.y << "," << z;
            EXPECT_LE(std::fabs(clip.z / clip.w), 1.0f + 1e-3f) << c.x << "," << c.y << "," << z;
        }
}

TEST(ShadowPass, meshWritesDepthWhereItStands)
{
    // Unlike the sprite GL tests, this fails rather than skips when no GL context is available.
    ASSERT_TRUE(ensureGLTestContext()) << glTestContextError();
    resetGLTestState();
    // The resource manager lives for this scope and is needed to build the depth program.
    const XKServiceScope<XKResourceMgr> resources;
    XKLight light;
    light.setSunAngle(0.785398f);
    XKCamera game;
    game.setPerspective(30.0f, 1.6f, 1000.0f, 3100.0f);
    game.setLookAt({0, 0, 2600}, {0, 0, 0}, {0, 1, 0});
    XKShadowMgr manager;
    XKShadowMapRenderer* renderer = manager.createRenderer(&game, &light);
    // Fails here if the depth program was not built, before anything is drawn.
    ASSERT_TRUE(renderer->isReady());
    renderer->prepare();
    renderer->setViewRect(game.getViewRect(2650.0f));
    renderer->renderShadowPass(game, 0.0f, 500.0f);

    // A box 120 wide and 100 high standing on the look-at point.
    const glm::vec3 box[8] = {{-60, -60, 0}, {60, -60, 0}, {60, 60, 0}, {-60, 60, 0},
                              {-60, -60, 100}, {60, -60, 100}, {60, 60, 100}, {-60, 60, 100}};
    const uint32_t faces[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    // Cleared after the pass so the batch holds the box alone.
    renderer->clear();
    renderer->appendMesh(box, 8, faces, 36);

    XKShadowMapTarget target;
    target.create();
    target.bind();
    // Clearing to 1 means any depth the box writes reads below 1, while untouched pixels stay at
    // exactly 1.
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Depth is drawn with polygon offset, as in a real shadow pass.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.1f, 4.0f);
    renderer->draw();
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_DEPTH_TEST);
    // Each starts at the value that would fail its check, so a read that writes nothing cannot
    // pass.
    float centre = 1.0f, corner = 0.0f;
    // The light camera aims at the look-at point, where the box stands, so the map's centre pixel
    // should hold its depth.
    glReadPixels(kShadowMapSize / 2, kShadowMapSize / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &centre);
    // A pixel near the map's corner, away from the box, must keep the cleared depth.
    glReadPixels(4, 4, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &corner);
    XKShadowMapTarget::unbind();
    EXPECT_LT(centre, 1.0f);
    EXPECT_GT(centre, 0.0f);
    EXPECT_FLOAT_EQ(corner, 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // GL state is reset so later tests do not inherit the depth target or its settings.
    resetGLTestState();
}

} // namespace

TEST(ShadowSpritePass, drawsFarToNearWithTheDepthProgramAndHandsBack)
{
    ASSERT_TRUE(ensureGLTestContext()) << glTestContextError();
    resetGLTestState();
    const XKServiceScope<XKResourceMgr> resources;
    // Four layers are defined by name with the indices 1 to 4 used below; "water" is layer 4.
    for (const auto& [name, index] : {std::pair{"main_char", 1}, {"static", 2}, {"ground", 3}, {"water", 4}})
        resources->defineLayer(name, index);
    XKShaderProgram depth;
    XKShaderProgram own[4];
    for (int32_t layer = 1; layer <= 4; ++layer)
        resources->setLayerProgram(layer, &own[layer - 1]);
    XKSpriteBatch& batch = resources->getSpriteBatch();
    batch.init(8);
    // Pushes the depths 2, 5, 1, 4 and returns them in sorted order. A buffer index of -1 puts the
    // quads in no layer, so only the sort order is checked.
    const auto depthsAfterSort = [&] {
        batch.clear();
        for (const float key : {2.0f, 5.0f, 1.0f, 4.0f}) {
            XKSpriteQuad* quad = batch.nextFreeQuad();
            quad->depth = key;
            quad->bufferIndex = -1;
            batch.push(quad);
        }
        batch.sortQueue();
        std::vector<float> depths;
        for (const XKSpriteQuad* quad : batch.getDrawList())
            depths.push_back(quad->depth);
        return depths;
    };
    {
        // While the pass exists, the queue sorts far to near (descending) and layers 1 to 3 draw
        // with the depth program.
        const XKShadowSpritePass pass(*resources, &depth, {&own[0], &own[1], &own[2]});
        EXPECT_EQ(depthsAfterSort(), (std::vector<float>{5.0f, 4.0f, 2.0f, 1.0f}));
        for (int32_t layer = 1; layer <= 3; ++layer)
            EXPECT_EQ(resources->getLayer(layer)->getSettings().program, &depth) << layer;
        EXPECT_EQ(resources->getLayer(4)->getSettings().program, &own[3]) << "water keeps its program";
    }
    // When the pass leaves scope, the ascending order and each layer's own program are back.
    EXPECT_EQ(depthsAfterSort(), (std::vector<float>{1.0f, 2.0f, 4.0f, 5.0f}));
    for (int32_t layer = 1; layer <= 4; ++layer)
        EXPECT_EQ(resources->getLayer(layer)->getSettings().program, &own[layer - 1]) << layer;
    // The layers are cleared of the local programs before the test ends, while those programs
    // still exist.
    for (int32_t layer = 1; layer <= 4; ++layer)
        resources->setLayerProgram(layer, nullptr);
}
