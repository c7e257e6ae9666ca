// XKMeshRenderer and the model-matrix builders (see mesh_renderer.h).
#include "render/mesh_renderer.h"

#include "render/gl_state.h"
#include "render/mesh_animation.h"
#include "render/resource_mgr.h"
#include "render/shader_program.h"

#include <glm/gtc/matrix_transform.hpp>

namespace {

constexpr const char* kLitProgram = "layer_3dnc_light";

} // namespace

glm::mat4 buildModelMatrix(const glm::vec3& position, float angleX, float angleY, float angleZ, float scale)
{
    // Each rotate and scale multiplies on the right, so a vertex is scaled first, then turned
    // about z, then y, then x, then moved to position.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), position);
    m = glm::rotate(m, angleX, glm::vec3(1.0f, 0.0f, 0.0f));
    m = glm::rotate(m, angleY, glm::vec3(0.0f, 1.0f, 0.0f));
    m = glm::rotate(m, angleZ, glm::vec3(0.0f, 0.0f, 1.0f));
    return glm::scale(m, glm::vec3(scale));
}

glm::mat4 buildModelMatrixZ(const glm::vec3& position, float angle, float scale)
{
    glm::mat4 m = glm::translate(glm::mat4(1.0f), position);
    m = glm::rotate(m, angle, glm::vec3(0.0f, 0.0f, 1.0f));
    return glm::scale(m, glm::vec3(scale));
}

XKMeshRenderer::XKMeshRenderer()
{
    // Blending is off from construction and set off again in loadShader once the batch is set up.
    m_batch.setBlendEnabled(false);
}

XKMeshRenderer::~XKMeshRenderer()
{
    // Cached groups are deleted whatever their reference counts.
    for (auto& entry : m_cache)
        delete entry.second;
    if (m_program) {
        // Cleared only while the program still points at this renderer's binder, which dies with
        // the renderer.
        if (m_program->getBinder() == &m_binder)
            m_program->setBinder(nullptr);
        if (getCurrentProgram() == m_program)
            setCurrentProgram(nullptr);
        if (XKResourceMgr* manager = XKResourceMgr::instance())
            manager->releaseShaderProgram(m_program);
    }
}

bool XKMeshRenderer::loadShader(XKCamera* camera, const XKLight* light)
{
    m_camera = camera;
    m_light = light;
    m_binder.setCamera(camera);
    m_binder.setLight(light);
    XKResourceMgr* manager = XKResourceMgr::instance();
    // The same name picks both the vertex and the fragment file. On failure the batch is never
    // sized or prepared, and draw returns early.
    m_program = manager ? manager->getShaderProgram(kLitProgram, kLitProgram, &m_binder) : nullptr;
    if (!m_program)
        return false;
    m_batch.resize(kMeshBatchVertices);
    m_batch.setTextureId(0);
    m_batch.setProgram(m_program);
    m_batch.setBlendEnabled(false);
    m_batch.prepare();
    return true;
}

void XKMeshRenderer::setTransform(const glm::mat4& model)
{
    m_model = model;
    // The upper 3x3 of the model turns normals; under the builders' uniform scale s a normal's
    // direction holds but its length becomes s, and nothing here renormalises it.
    m_normalMatrix = glm::mat3(model);
}

void XKMeshRenderer::appendTriangles(const XKFlatVertex* vertices, int32_t count, uint32_t color)
{
    if (count <= 0 || !vertices)
        return;
    XKMeshVertex* out = m_batch.appendVertices(count);
    if (!out)
        return; // no room for the whole append
    for (int32_t i = 0; i < count; ++i) {
        // Vertices go to world space at append time, so a later setTransform leaves vertices
        // already in the batch unchanged.
        const glm::vec4 p = m_model * glm::vec4(vertices[i].position, 1.0f);
        const glm::vec3 n = m_normalMatrix * vertices[i].normal;
        out[i] = {p.x, p.y, p.z, n.x, n.y, n.z, color};
    }
}

void XKMeshRenderer::draw()
{
    if (!m_program)
        return;
    // The binder is set on every draw, so the program uses this renderer's camera and light even
    // if another binder was set on it since.
    m_program->setBinder(&m_binder);
    m_batch.drawTriangles();
}

void XKMeshRenderer::clear()
{
    m_batch.clear();
}

XKShadowAnimationGroup* XKMeshRenderer::getShadowAnimationGroup(const std::string& name)
{
    // lit is true, so this renderer's groups carry XKMeshGeometry frames that drawFrame can draw.
    return retainCachedShadowGroup(m_cache, name, true);
}

void XKMeshRenderer::release(XKShadowAnimationGroup* group)
{
    if (!group)
        return;
    // Deleted only when release() returns true and m_freeAtZero is set; otherwise the group stays
    // cached until the destructor deletes it.
    if (group->release() && m_freeAtZero)
        releaseShadowAnimationGroup(group);
}

void XKMeshRenderer::releaseShadowAnimationGroup(XKShadowAnimationGroup* group)
{
    deleteCachedShadowGroup(m_cache, group);
}
