// The sun's shadow map. XKShadowMapRenderer fits a perspective light camera to the
// visible ground every frame and collects the 3D shadow meshes of a frame into one
// indexed depth batch; XKShadowMgr is the process-wide owner of the renderer and of a
// cache of shadow animation groups. The renderer is used on the GL thread only; the
// cache is also reached by the world loader thread and takes a lock.
#pragma once

#include "core/service.h"
#include "render/camera.h"
#include "render/shader_binder.h"
#include "render/vertex_buffer.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class XKResourceMgr;

class XKShaderProgram;
class XKShadowAnimationGroup;
struct XKLight;
struct XKShadowGeometry;

constexpr int32_t kShadowBatchVertices = 491520;  // vertices in the depth batch
constexpr int32_t kShadowBatchIndices = 1228800;  // 32-bit indices in the depth batch
constexpr int32_t kShadowScratchStart = 512;      // vertices of the transform scratch after prepare()
constexpr float kShadowViewMargin = 25.0f;        // units added to the view's half diagonal
constexpr float kShadowNearPull = 2200.0f;        // near plane at most this short of the target
constexpr float kShadowHorizontalWidening = 1.22f; // horizontal field of view factor
constexpr float kShadowMinFov = 0.0001f;          // degrees
constexpr float kShadowMaxFov = 179.0f;           // degrees

class XKShadowMapRenderer {
public:
    XKShadowMapRenderer();
    ~XKShadowMapRenderer();
    XKShadowMapRenderer(const XKShadowMapRenderer&) = delete;
    XKShadowMapRenderer& operator=(const XKShadowMapRenderer&) = delete;

    // Keeps both (not owned), loads "layer_3d_depth" and sizes the batch. False (with
    // "Failed to load shadow map shader." logged) when the program cannot be loaded.
    bool loadShader(XKCamera* camera, const XKLight* light);
    // A first scratch. The batch's GL buffers (some 11 MB) are made by its first
    // draw: a frame without the world never needs them.
    void prepare();
    void setViewRect(const glm::vec4& rect) { m_viewRect = rect; }
    void setModelMatrix(const glm::mat4& model) { m_binder.setModelMatrix(model); }

    // Fits the light camera to the view rectangle between the two ground heights.
    void renderShadowPass(const XKCamera& camera, float lowHeight, float highHeight);

    // Appends a mesh transformed by the model matrix. A call that does not fit the
    // batch whole adds nothing.
    void appendMesh(const glm::vec3* positions, int32_t count, const uint32_t* indices, int32_t indexCount);
    void appendGeometry(const XKShadowGeometry* geometry);
    // Each vertex scaled by scale3d, moved by the anchor, scaled by scale, turned by
    // angle about z and moved to position.
    void appendRotated(const XKShadowGeometry& geometry, const glm::vec3& position, const glm::vec3& anchor,
                       float angle, float scale3d, float scale);
    // A body laid along a bend: ahead of the body's start (m >= 0) turned by
    // startDirection about startPoint, along the quadratic curve startPoint ->
    // controlPoint -> endPoint for bendLength, and past it turned by endDirection
    // about endPoint. allowBend false keeps the whole body turned about startPoint.
    void appendBent(const XKShadowGeometry& geometry, const glm::vec3& position, glm::vec2 startPoint,
                    glm::vec2 startDirection, glm::vec2 endPoint, glm::vec2 endDirection, const glm::vec3& anchor,
                    glm::vec2 controlPoint, float bendLength, float scale3d, float scale, bool allowBend);

    // Model matrix back to identity, then the batch as indexed triangles.
    void draw();
    void clear();

    XKCamera& getLightCamera() { return m_lightCamera; }
    // The sun the renderer was made with (not owned); null before createRenderer.
    const XKLight* getLight() const { return m_light; }
    const XKFrustum& getLightFrustum() const { return m_lightFrustum; }
    const glm::vec4& getViewRect() const { return m_viewRect; }
    XKDepthVertexBuffer& getBatch() { return m_batch; }
    XKDepthBinder& getBinder() { return m_binder; }
    int32_t getScratchCapacity() const { return m_scratchCapacity; }
    bool isReady() const { return m_program != nullptr; }

private:
    // Room for `count` vertices in the scratch: the next power of two not below it.
    XKDepthVertex* scratchFor(int32_t count);

    XKShaderProgram* m_program = nullptr;
    XKDepthBinder m_binder;
    const XKLight* m_light = nullptr;
    XKCamera* m_camera = nullptr;
    XKCamera m_lightCamera;
    glm::vec4 m_viewRect{0.0f};
    XKFrustum m_lightFrustum;
    XKDepthVertexBuffer m_batch;
    std::unique_ptr<XKDepthVertex[]> m_scratch;
    int32_t m_scratchCapacity = 0;
};

// The sprite side of the shadow pass, for as long as it lives: the "main_char",
// "static" and "ground" layers draw with the depth program, and the sprite batch
// sorts far to near (descending, equal depths in any order). When it ends, the
// three layers get their own programs back and the batch its ascending, stable order.
class XKShadowSpritePass {
public:
    // own: the three layers' programs, in the order main_char, static, ground.
    XKShadowSpritePass(XKResourceMgr& resources, XKShaderProgram* depthProgram,
        const std::array<XKShaderProgram*, 3>& own);
    ~XKShadowSpritePass();
    XKShadowSpritePass(const XKShadowSpritePass&) = delete;
    XKShadowSpritePass& operator=(const XKShadowSpritePass&) = delete;

private:
    XKResourceMgr& m_resources;
    std::array<XKShaderProgram*, 3> m_own;
};

class XKShadowMgr : public XKService<XKShadowMgr> {
public:
    XKShadowMgr();
    ~XKShadowMgr();
    XKShadowMgr(const XKShadowMgr&) = delete;
    XKShadowMgr& operator=(const XKShadowMgr&) = delete;

    // A new renderer (owned by the manager, replacing any earlier one) with its shader.
    XKShadowMapRenderer* createRenderer(XKCamera* camera, const XKLight* light);
    XKShadowMapRenderer* getRenderer() const { return m_renderer.get(); }

    // The cached group retained, or the folder loaded, cached and retained; null when
    // its export folder cannot be listed (nothing cached: the next get tries again).
    XKShadowAnimationGroup* getShadowAnimationGroup(const std::string& name);
    // One count given back; never deletes (null ignored).
    void release(XKShadowAnimationGroup* group);
    // Takes the group out of the cache (when the entry of its name is this group;
    // another group there is logged) and deletes it.
    void releaseShadowAnimationGroup(XKShadowAnimationGroup* group);
    // Deletes every cached group at count 0.
    void purgeUnused();
    size_t getCachedCount() const;

private:
    void releaseLocked(XKShadowAnimationGroup* group);

    std::unique_ptr<XKShadowMapRenderer> m_renderer;
    std::map<std::string, XKShadowAnimationGroup*> m_cache;
    mutable std::mutex m_mutex;
};
