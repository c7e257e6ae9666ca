// Render passes of a world segment (see world_segment.h): the frame's visible
// objects are collected once from the quad tree, then the shadow pass and the three
// colour passes walk the lists. Sprites go through the global sprite batch, meshes
// through the mesh and shadow renderers. Main thread only.
#include "segment/world_segment.h"

#include "render/gl_utils.h"
#include "render/light.h"
#include "render/mesh_renderer.h"
#include "render/resource_mgr.h"
#include "render/shadow_mgr.h"
#include "segment/water_area.h"

#include <glm/mat4x4.hpp>

#include <algorithm>
#include <limits>

namespace {

constexpr float kShadowOffsetScale = -8.0f;   // ground shadows lie this many light-direction units away
constexpr float kGroundViewMargin = 150.0f;    // world units of cells drawn around the view
constexpr float kGroundShadowMargin = 50.0f;   // world units of cells drawn around the shadow rectangle
constexpr float kLowestStart = std::numeric_limits<float>::max();
constexpr float kHighestStart = std::numeric_limits<float>::min(); // smallest positive normal float

// Returns null when there is no resource manager, and every pass checks this first and then draws
// nothing at all, not even meshes or particles.
XKSpriteBatch* spriteBatch()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    return resources != nullptr ? &resources->getSpriteBatch() : nullptr;
}

// Null when there is no shadow manager or it has no renderer. renderShadows then skips only the
// mesh shadows, and renderGround keeps a zero ground shadow offset.
XKShadowMapRenderer* shadowRenderer()
{
    XKShadowMgr* shadows = XKShadowMgr::instance();
    return shadows != nullptr ? shadows->getRenderer() : nullptr;
}

// trunc(value) clamped to 0 .. count - 1; anything not a number gives 0.
int32_t clampCell(float value, int32_t count)
{
    // The negated comparison also catches NaN. Values from 0 up to 1 give 0, just as truncation
    // would. Example with count 10: 3.7 gives 3, 12 gives 9 and -2 gives 0.
    if (!(value >= 1.0f))
        return 0;
    if (value >= static_cast<float>(count))
        return count - 1;
    return static_cast<int32_t>(value);
}

// The vec4 is read as minX, minY, maxX, maxY. renderObjects compares water boxes against viewRect
// in this same order.
ABox boxOf(const glm::vec4& rect)
{
    return {rect.x, rect.y, rect.z, rect.w};
}

} // namespace

// Must run before the passes each frame. It refills both item lists and stores the rectangles, the
// footprint and the shadow volume that every later pass reads. The footprint takes the eye
// position and the two half-field-of-view slopes, and it is handed to the quad tree along with the
// view box.
void AWorldSegment::prepareRender(const glm::vec4& viewRect, const glm::vec4& shadowRect,
    const XKCameraEyeTerms& eyeTerms, const XKFrustum* shadowVolume)
{
    m_viewFootprint.cameraX = eyeTerms.eye.x;
    m_viewFootprint.cameraY = eyeTerms.eye.y;
    m_viewFootprint.cameraHeight = eyeTerms.eye.z;
    m_viewFootprint.slopeX = eyeTerms.tanHalfFovAspect;
    m_viewFootprint.slopeY = eyeTerms.tanHalfFov;
    // clear keeps the storage, so reserve only allocates while the capacity is still below the
    // reserve size.
    m_renderList.clear();
    if (m_renderList.capacity() < kRenderListReserve)
        m_renderList.reserve(kRenderListReserve);
    m_quadTree.getObjectsInViewFootprint(boxOf(viewRect), m_viewFootprint, m_renderList);
    m_shadowList.clear();
    if (m_shadowList.capacity() < kShadowListReserve)
        m_shadowList.reserve(kShadowListReserve);
    // Without a volume the shadow list stays empty and drawGroundShadows returns early. The shadow
    // pass then draws only particle shadows. The volume is copied, so the caller's frustum need
    // not outlive this call.
    m_hasShadowVolume = shadowVolume != nullptr;
    if (m_hasShadowVolume) {
        m_shadowVolume = *shadowVolume;
        m_quadTree.getObjectsInShadowVolume(boxOf(shadowRect), m_shadowVolume, m_shadowList);
    }
    m_viewRect = viewRect;
    m_shadowRect = shadowRect;
}

void AWorldSegment::renderShadows()
{
    XKSpriteBatch* batch = spriteBatch();
    XKShadowMapRenderer* shadows = shadowRenderer();
    if (batch == nullptr)
        return;
    if (shadows != nullptr)
        shadows->clear();
    batch->clear();
    // Hidden items are skipped here. The colour passes test only the first-pass flag.
    for (AQuadTreeItem* item : m_shadowList) {
        if ((item->m_flags & kObjectFlagHidden) == 0)
            item->drawShadow();
    }
    if (shadows != nullptr) {
        shadows->setModelMatrix(glm::mat4(1.0f));
        shadows->draw();
    }
    m_particles.drawShadowsInRect(m_shadowRect);
    batch->flush();
    // Must come after the flush, because drawGroundShadows clears the batch first. Calling it
    // earlier would discard the item and particle shadows queued above.
    drawGroundShadows();
}

void AWorldSegment::drawGroundShadows()
{
    XKSpriteBatch* batch = spriteBatch();
    if (batch == nullptr || m_groundGridMap.empty() || !m_hasShadowVolume)
        return;
    batch->clear();
    // The shadow rectangle is widened by the margin and turned into an inclusive cell range.
    // Example with origin 0 and cell size 100: x 230 gives (230-50)/100 = 1.8, which is column 1,
    // and z 480 gives 5.3, which is column 5.
    const int32_t firstColumn = clampCell((m_shadowRect.x - kGroundShadowMargin - m_originX) / m_cellSize, m_gridWidth);
    const int32_t lastColumn = clampCell((m_shadowRect.z + kGroundShadowMargin - m_originX) / m_cellSize, m_gridWidth);
    const int32_t firstRow = clampCell((m_shadowRect.y - kGroundShadowMargin - m_originY) / m_cellSize, m_gridHeight);
    const int32_t lastRow = clampCell((m_shadowRect.w + kGroundShadowMargin - m_originY) / m_cellSize, m_gridHeight);
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        for (int32_t column = firstColumn; column <= lastColumn; ++column) {
            // The grid map is row-major with m_gridWidth columns, and a cell with no ground holds
            // null.
            if (const AGroundGrid* grid = m_groundGridMap[static_cast<size_t>(row * m_gridWidth + column)])
                grid->drawShadowDecals(m_shadowVolume);
        }
    }
    batch->flush();
}

void AWorldSegment::renderGround()
{
    XKSpriteBatch* batch = spriteBatch();
    if (batch == nullptr)
        return;
    batch->clear();
    glm::vec2 shadowOffset{0.0f};
    if (XKShadowMapRenderer* shadows = shadowRenderer(); shadows != nullptr && shadows->getLight() != nullptr)
        shadowOffset = kShadowOffsetScale * glm::vec2(shadows->getLight()->direction);
    float lowest = kLowestStart;
    float highest = kHighestStart;
    if (!m_groundGridMap.empty()) {
        // The range is rebuilt as centre plus half-extent, so the margin widens the view by 150 on
        // every side. The clamped cell range is then found exactly as for shadows.
        const float cx = (m_viewRect.x + m_viewRect.z) * 0.5f;
        const float cy = (m_viewRect.y + m_viewRect.w) * 0.5f;
        const float hw = (m_viewRect.z - m_viewRect.x) * 0.5f + kGroundViewMargin;
        const float hh = (m_viewRect.w - m_viewRect.y) * 0.5f + kGroundViewMargin;
        const int32_t firstColumn = clampCell((cx - hw - m_originX) / m_cellSize, m_gridWidth);
        const int32_t lastColumn = clampCell((cx + hw - m_originX) / m_cellSize, m_gridWidth);
        const int32_t firstRow = clampCell((cy - hh - m_originY) / m_cellSize, m_gridHeight);
        const int32_t lastRow = clampCell((cy + hh - m_originY) / m_cellSize, m_gridHeight);
        for (int32_t row = firstRow; row <= lastRow; ++row) {
            for (int32_t column = firstColumn; column <= lastColumn; ++column) {
                const AGroundGrid* grid = m_groundGridMap[static_cast<size_t>(row * m_gridWidth + column)];
                if (grid == nullptr)
                    continue;
                grid->drawDecals(m_viewFootprint, shadowOffset);
                // The height range covers only the visited cells that hold ground. If none are
                // visited, the start values are stored unchanged.
                lowest = std::min(lowest, grid->m_lowestHeight);
                highest = std::max(highest, grid->m_highestHeight);
            }
        }
    }
    m_lowestGroundHeight = lowest;
    m_highestGroundHeight = highest;
    // The depth test is set before the flush submits the queued decals.
    setDepthTestLessEqual();
    batch->flush();
}

void AWorldSegment::renderFirstPassObjects()
{
    XKSpriteBatch* batch = spriteBatch();
    if (batch == nullptr)
        return;
    batch->clear();
    for (AQuadTreeItem* item : m_renderList) {
        // renderObjects draws the items without this flag from the same list, so each listed item
        // is drawn in exactly one of the two passes.
        if ((item->m_flags & kObjectFlagFirstPass) != 0)
            item->draw();
    }
    setDepthTestLessEqual();
    batch->flush();
}

void AWorldSegment::renderObjects()
{
    XKSpriteBatch* batch = spriteBatch();
    if (batch == nullptr)
        return;
    XKMeshRenderer* meshes = XKMeshRenderer::instance();
    batch->clear();
    if (meshes != nullptr)
        meshes->clear();
    for (AQuadTreeItem* item : m_renderList) {
        if ((item->m_flags & kObjectFlagFirstPass) == 0)
            item->draw();
    }
    m_particles.drawInRect(m_viewRect);
    m_windParticles.draw(m_viewRect);
    for (const std::unique_ptr<AWaterArea>& area : m_waterAreas) {
        const ABox& r = area->m_rect;
        // The area is drawn when its box overlaps the view. Edges that only touch count as
        // overlapping.
        if (r.minX <= m_viewRect.z && r.maxX >= m_viewRect.x && r.minY <= m_viewRect.w && r.maxY >= m_viewRect.y)
            area->draw(m_viewRect);
    }
    for (const std::unique_ptr<AWindEmitter>& emitter : m_windEmitters)
        emitter->draw(m_viewRect);
    // Meshes draw with a strict less test, then the test returns to less-or-equal for the sprite
    // flush that follows.
    setDepthTestLess();
    if (meshes != nullptr)
        meshes->draw();
    setDepthTestLessEqual();
    batch->flush();
}
