// XKShadowMapRenderer and XKShadowMgr (see shadow_mgr.h).
#include "render/shadow_mgr.h"

#include "core/log.h"
#include "render/gl_state.h"
#include "render/light.h"
#include "render/mesh_animation.h"
#include "render/resource_mgr.h"
#include "render/shader_program.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kTinyLength = 1e-8f;
// Used as both the vertex and the fragment name when the depth program is requested.
constexpr const char* kDepthProgram = "layer_3d_depth";

// Unit vector along v, or v unchanged when its length is at most kTinyLength, so a zero vector
// stays zero instead of turning into NaN.
glm::vec3 normaliseOrKeep(const glm::vec3& v)
{
    const float length = glm::length(v);
    return length > kTinyLength ? v / length : v;
}

glm::vec2 normaliseOrKeep(const glm::vec2& v)
{
    const float length = glm::length(v);
    return length > kTinyLength ? v / length : v;
}

// Smallest power of two not below value, counting up from 1: 0 or 1 give 1, 5 gives 8, 512 stays
// 512.
int32_t nextPowerOfTwo(int32_t value)
{
    int32_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

} // namespace

// [SECTION] Renderer

XKShadowMapRenderer::XKShadowMapRenderer()
{
    m_batch.setBlendEnabled(false);
}

// The binder is detached only while it is still this renderer's own, and the current-program
// record is cleared only if it names this program, before the program is handed back to the
// manager.
XKShadowMapRenderer::~XKShadowMapRenderer()
{
    if (m_program) {
        if (m_program->getBinder() == &m_binder)
            m_program->setBinder(nullptr);
        if (getCurrentProgram() == m_program)
            setCurrentProgram(nullptr);
        if (XKResourceMgr* manager = XKResourceMgr::instance())
            manager->releaseShaderProgram(m_program);
    }
}

// The light camera is reset and the binder pointed at it before loading, so the depth uniforms
// come from the light's view. On failure nothing else is set up: the batch keeps its size and
// isReady stays false.
bool XKShadowMapRenderer::loadShader(XKCamera* camera, const XKLight* light)
{
    m_camera = camera;
    m_light = light;
    m_lightCamera = XKCamera();
    m_binder.setCamera(&m_lightCamera);
    XKResourceMgr* manager = XKResourceMgr::instance();
    m_program = manager ? manager->getShaderProgram(kDepthProgram, kDepthProgram, &m_binder) : nullptr;
    if (!m_program) {
        logError("Failed to load shadow map shader.\n");
        return false;
    }
    // Set explicitly so that use() calls the depth binder, whatever binder the returned program
    // had.
    m_program->setBinder(&m_binder);
    m_batch.resizeIndexed(kShadowBatchVertices, kShadowBatchIndices);
    m_batch.setTextureId(0);
    m_batch.setProgram(m_program);
    m_batch.setBlendEnabled(false);
    return true;
}

void XKShadowMapRenderer::prepare()
{
    if (!m_scratch)
        scratchFor(kShadowScratchStart);
}

XKDepthVertex* XKShadowMapRenderer::scratchFor(int32_t count)
{
    // Grows only when count exceeds the capacity; the old contents are dropped, which is fine
    // because each append fills the vertices it uses before reading them. From 512: a count of 700
    // gives 1024, and a count of 300 keeps 512.
    if (count > m_scratchCapacity || !m_scratch) {
        const int32_t capacity = nextPowerOfTwo(std::max(count, 1));
        m_scratch = std::make_unique<XKDepthVertex[]>(static_cast<size_t>(capacity));
        m_scratchCapacity = capacity;
    }
    return m_scratch.get();
}

void XKShadowMapRenderer::renderShadowPass(const XKCamera& camera, float lowHeight, float highHeight)
{
    if (!m_light)
        return;
    const glm::vec3 light = m_light->position;
    // The light looks at the view's centre, dropped to the low ground height.
    const glm::vec3 target{camera.getTarget().x, camera.getTarget().y, lowHeight};
    const float distance = glm::length(target - light);
    const glm::vec3 dir = normaliseOrKeep(target - light);

    const glm::vec2 ring[4] = {{m_viewRect.x, m_viewRect.y},
                               {m_viewRect.z, m_viewRect.y},
                               {m_viewRect.z, m_viewRect.w},
                               {m_viewRect.x, m_viewRect.w}};
    // Starts below any acos result, so the first corner always sets the widest angle.
    float widest = -1.0f;
    glm::vec3 widestCorner{0.0f};
    int32_t widestIndex = 0;
    float highAngles[4] = {};
    // Indices 0 to 3 are the view rectangle's corners at lowHeight and 4 to 7 the same corners at
    // highHeight. Only the high angles are kept, for the neighbour choice below.
    for (int32_t i = 0; i < 8; ++i) {
        const glm::vec3 corner{ring[i % 4], i < 4 ? lowHeight : highHeight};
        const float angle = std::acos(std::clamp(glm::dot(normaliseOrKeep(corner - light), dir), -1.0f, 1.0f));
        if (angle > widest) { // the first of equal angles wins
            widest = angle;
            widestCorner = corner;
            widestIndex = i % 4;
        }
        if (i >= 4)
            highAngles[i - 4] = angle;
    }

    // Foot of the perpendicular from the widest corner onto the view axis. Using the direction to
    // that corner as "up" puts the corner in the camera's vertical plane, so the vertical field of
    // view is twice the widest angle.
    const glm::vec3 foot = light + dir * glm::dot(widestCorner - light, dir);
    m_lightCamera.setLookAt(light, target, normaliseOrKeep(widestCorner - foot));

    // Ring neighbours of the widest corner: for index 0 these are 3 and 1. The one whose high
    // corner lies at the larger angle is taken, with ties going to before.
    const int32_t before = (widestIndex + 3) % 4;
    const int32_t after = (widestIndex + 1) % 4;
    const int32_t neighbour = highAngles[after] > highAngles[before] ? after : before;
    const glm::vec3 n{ring[neighbour], highHeight};
    const glm::vec3 u = normaliseOrKeep(widestCorner - target);
    // n with its component along u removed, so q measures the spread across the up direction.
    // Clamping the cosine to 0..1 keeps that angle within 90 degrees.
    const glm::vec3 q = target + (n - (target + u * glm::dot(n - target, u)));
    const float across = std::acos(std::clamp(glm::dot(normaliseOrKeep(q - light), dir), 0.0f, 1.0f));

    // For example, a widest angle of 0.3 rad gives 34.4 degrees. An across angle of 0.2 rad gives
    // 22.9 × 1.22 = 27.96 degrees, so the aspect is about 0.81.
    const float verticalFov = std::clamp(glm::degrees(2.0f * widest), kShadowMinFov, kShadowMaxFov);
    const float horizontalFov =
        std::clamp(glm::degrees(2.0f * across) * kShadowHorizontalWidening, kShadowMinFov, kShadowMaxFov);
    const float aspect = horizontalFov / verticalFov;

    // Half the view's diagonal plus the margin: a 100 by 100 view gives 70.7 + 25 = 95.7.
    const float radius = 0.5f * glm::length(glm::vec2(m_viewRect.z - m_viewRect.x, m_viewRect.w - m_viewRect.y)) +
                         kShadowViewMargin;
    const glm::vec2 towardsLight = normaliseOrKeep(glm::vec2(light.x - target.x, light.y - target.y));
    const glm::vec3 nearPoint{glm::vec2(target) + towardsLight * radius, highHeight};
    const glm::vec3 farPoint{glm::vec2(target) - towardsLight * radius, lowHeight};
    // The near plane is the nearer of two values, the target distance less kShadowNearPull and the
    // distance to the high point on the light's side, but never below 1. The far plane reaches the
    // low point on the far side.
    const float nearPlane = std::max(std::min(distance - kShadowNearPull, glm::length(light - nearPoint)), 1.0f);
    const float farPlane = glm::length(light - farPoint);

    m_lightCamera.setPerspective(verticalFov, aspect, nearPlane, farPlane);
    m_lightFrustum = m_lightCamera.getFrustum();
}

void XKShadowMapRenderer::appendMesh(const glm::vec3* positions, int32_t count, const uint32_t* indices,
                                     int32_t indexCount)
{
    // Empty or null input adds nothing. The positions are transformed on the CPU by the binder's
    // model matrix, and draw() resets that matrix to identity.
    if (count <= 0 || indexCount <= 0 || !positions || !indices)
        return;
    XKDepthVertex* scratch = scratchFor(count);
    const glm::mat4& model = m_binder.getModelMatrix();
    for (int32_t i = 0; i < count; ++i) {
        const glm::vec4 p = model * glm::vec4(positions[i], 1.0f);
        scratch[i] = {p.x, p.y, p.z};
    }
    m_batch.append(scratch, count, indices, indexCount);
}

void XKShadowMapRenderer::appendGeometry(const XKShadowGeometry* geometry)
{
    if (geometry)
        appendMesh(geometry->positions.data(), geometry->vertexCount, geometry->indices.data(),
                   geometry->indexCount);
}

// The rotation about z maps (x, y) to (x c − y s, x s + y c): with an angle of π/2, (1, 0) goes to
// (0, 1). The model matrix is not applied here.
void XKShadowMapRenderer::appendRotated(const XKShadowGeometry& geometry, const glm::vec3& position,
                                        const glm::vec3& anchor, float angle, float scale3d, float scale)
{
    const int32_t count = geometry.vertexCount;
    if (count <= 0 || geometry.indexCount <= 0)
        return;
    XKDepthVertex* scratch = scratchFor(count);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (int32_t i = 0; i < count; ++i) {
        const glm::vec3 l = (geometry.positions[static_cast<size_t>(i)] * scale3d + anchor) * scale;
        scratch[i] = {l.x * c - l.y * s + position.x, l.x * s + l.y * c + position.y, l.z + position.z};
    }
    m_batch.append(scratch, count, geometry.indices.data(), geometry.indexCount);
}

void XKShadowMapRenderer::appendBent(const XKShadowGeometry& geometry, const glm::vec3& position,
                                     glm::vec2 startPoint, glm::vec2 startDirection, glm::vec2 endPoint,
                                     glm::vec2 endDirection, const glm::vec3& anchor, glm::vec2 controlPoint,
                                     float bendLength, float scale3d, float scale, bool allowBend)
{
    const int32_t count = geometry.vertexCount;
    if (count <= 0 || geometry.indexCount <= 0)
        return;
    XKDepthVertex* scratch = scratchFor(count);
    for (int32_t i = 0; i < count; ++i) {
        const glm::vec3& v = geometry.positions[static_cast<size_t>(i)];
        // m is the scaled position along the body and o the sideways offset. Both directions are
        // used as (cos, sin) pairs that turn the point (m, o).
        const float m = (v.x * scale3d + anchor.x) * scale;
        const float o = (v.y * scale3d + anchor.y) * scale;
        glm::vec2 point;
        if (m >= 0.0f || !allowBend) {
            point = startPoint + glm::vec2(m * startDirection.x - o * startDirection.y,
                                           m * startDirection.y + o * startDirection.x);
        } else {
            // With bendLength 10 and m = −5, t is 0.5, the middle of the curve, and o is laid
            // along the curve's normal (d.y, −d.x). With bendLength 0, t is infinite and the last
            // branch takes the vertex.
            const float t = -m / bendLength;
            if (t >= 0.0f && t <= 1.0f) {
                const float w = 1.0f - t;
                const glm::vec2 curve = startPoint * (w * w) + controlPoint * (2.0f * w * t) + endPoint * (t * t);
                const glm::vec2 d =
                    normaliseOrKeep((controlPoint - startPoint) * (2.0f * w) + (endPoint - controlPoint) * (2.0f * t));
                point = curve + glm::vec2(d.y, -d.x) * o;
            } else {
                // rest is negative here, so the vertex continues past endPoint along endDirection.
                const float rest = m + bendLength;
                point = endPoint + glm::vec2(rest * endDirection.x - o * endDirection.y,
                                             rest * endDirection.y + o * endDirection.x);
            }
        }
        // Height is never bent, only scaled, anchored and moved.
        scratch[i] = {point.x + position.x, point.y + position.y, (v.z * scale3d + anchor.z) * scale + position.z};
    }
    m_batch.append(scratch, count, geometry.indices.data(), geometry.indexCount);
}

void XKShadowMapRenderer::draw()
{
    m_binder.setModelMatrix(glm::mat4(1.0f));
    // The batch is not emptied here; clear() does that separately.
    if (m_program)
        m_batch.drawTriangles();
}

void XKShadowMapRenderer::clear()
{
    m_batch.clear();
}

// [SECTION] Sprite pass

namespace {

// Same order as the own array in XKShadowSpritePass.
constexpr int32_t kShadowSpriteLayers[3] = {kLayerMainChar, kLayerStatic, kLayerGround};

} // namespace

XKShadowSpritePass::XKShadowSpritePass(XKResourceMgr& resources, XKShaderProgram* depthProgram,
    const std::array<XKShaderProgram*, 3>& own)
    : m_resources(resources)
    , m_own(own)
{
    XKSpriteBatch& batch = m_resources.getSpriteBatch();
    // sortKeys takes its flip from m_sortStable alone, so clearing it is what makes the order
    // descending. m_sortDescending only keeps sorting enabled.
    batch.m_sortStable = false;
    batch.m_sortDescending = true;
    for (const int32_t layer : kShadowSpriteLayers)
        m_resources.setLayerProgram(layer, depthProgram);
}

XKShadowSpritePass::~XKShadowSpritePass()
{
    // Handed back in the reverse order.
    for (int i = 2; i >= 0; --i)
        m_resources.setLayerProgram(kShadowSpriteLayers[i], m_own[static_cast<size_t>(i)]);
    XKSpriteBatch& batch = m_resources.getSpriteBatch();
    // Stable again means a zero flip, so the order is ascending.
    batch.m_sortStable = true;
    batch.m_sortDescending = false;
}

// [SECTION] Manager

XKShadowMgr::XKShadowMgr() = default;

// Deletes every cached group whatever its retain count.
XKShadowMgr::~XKShadowMgr()
{
    for (auto& entry : m_cache)
        delete entry.second;
}

XKShadowMapRenderer* XKShadowMgr::createRenderer(XKCamera* camera, const XKLight* light)
{
    // Replacing the unique pointer destroys any earlier renderer, which hands its program back.
    // loadShader's result is not checked here; callers can use isReady.
    m_renderer = std::make_unique<XKShadowMapRenderer>();
    m_renderer->loadShader(camera, light);
    return m_renderer.get();
}

XKShadowAnimationGroup* XKShadowMgr::getShadowAnimationGroup(const std::string& name)
{
    // The lock covers both lookup and load, because the world loader thread reaches the cache too.
    std::lock_guard<std::mutex> lock(m_mutex);
    return retainCachedShadowGroup(m_cache, name, false);
}

void XKShadowMgr::release(XKShadowAnimationGroup* group)
{
    // No lock is taken and the cache is untouched. A group left at count 0 stays cached until
    // purgeUnused.
    if (group)
        group->release();
}

void XKShadowMgr::releaseShadowAnimationGroup(XKShadowAnimationGroup* group)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    releaseLocked(group);
}

// The caller must hold m_mutex.
void XKShadowMgr::releaseLocked(XKShadowAnimationGroup* group)
{
    deleteCachedShadowGroup(m_cache, group);
}

void XKShadowMgr::purgeUnused()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Groups are gathered first and released afterwards, since releasing takes the entry out of
    // m_cache while the loop walks it.
    std::vector<XKShadowAnimationGroup*> unused;
    for (const auto& entry : m_cache)
        if (entry.second->getRetainCount() == 0)
            unused.push_back(entry.second);
    for (XKShadowAnimationGroup* group : unused)
        releaseLocked(group);
}

size_t XKShadowMgr::getCachedCount() const
{
    // Locked, because the loader thread may be adding entries.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cache.size();
}
