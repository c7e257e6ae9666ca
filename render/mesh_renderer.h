// XKMeshRenderer: the lit 3D meshes of a frame (the 3D pyramid and sphere objects,
// the change object, the outro's animated figures) collected into one vertex batch,
// transformed on the processor, and drawn with one program, diffusely lit by the
// sun. It also caches the outro's animated 3D meshes. GL thread only.
#pragma once

#include "core/service.h"
#include "render/mesh_file.h"
#include "render/shader_binder.h"
#include "render/vertex_buffer.h"

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>

class XKShaderProgram;
class XKShadowAnimationGroup;
struct XKLight;

constexpr int32_t kMeshBatchVertices = 16384; // vertices of the lit batch

// T(position) Rx(angleX) Ry(angleY) Rz(angleZ) S(scale); right-handed, radians.
glm::mat4 buildModelMatrix(const glm::vec3& position, float angleX, float angleY, float angleZ, float scale);
// T(position) Rz(angle) S(scale).
glm::mat4 buildModelMatrixZ(const glm::vec3& position, float angle, float scale);

class XKMeshRenderer : public XKService<XKMeshRenderer> {
public:
    XKMeshRenderer();
    ~XKMeshRenderer();
    XKMeshRenderer(const XKMeshRenderer&) = delete;
    XKMeshRenderer& operator=(const XKMeshRenderer&) = delete;

    // Keeps the game camera and the sun (not owned), loads "layer_3dnc_light" and
    // prepares the batch. False when the program cannot be loaded.
    bool loadShader(XKCamera* camera, const XKLight* light);
    // The model matrix of the next appends; normals use its upper-left 3 x 3.
    void setTransform(const glm::mat4& model);
    // Appends whole: nothing when the batch lacks room for all `count` vertices.
    void appendTriangles(const XKFlatVertex* vertices, int32_t count, uint32_t color);
    void draw();
    void clear();

    // The cached lit group retained, or the folder loaded (lit frames), cached and
    // retained; null when its export folder cannot be listed.
    XKShadowAnimationGroup* getShadowAnimationGroup(const std::string& name);
    // One count given back (null ignored); at 0 the group is removed and deleted.
    void release(XKShadowAnimationGroup* group);
    void releaseShadowAnimationGroup(XKShadowAnimationGroup* group);
    size_t getCachedCount() const { return m_cache.size(); }

    XKMeshVertexBuffer& getBatch() { return m_batch; }
    const glm::mat4& getModel() const { return m_model; }
    const glm::mat3& getNormalMatrix() const { return m_normalMatrix; }

private:
    bool m_freeAtZero = true;
    std::map<std::string, XKShadowAnimationGroup*> m_cache;
    XKShaderProgram* m_program = nullptr;
    XKLitMeshBinder m_binder;
    XKCamera* m_camera = nullptr;
    const XKLight* m_light = nullptr;
    XKMeshVertexBuffer m_batch;
    glm::mat4 m_model{1.0f};
    glm::mat3 m_normalMatrix{1.0f};
};
