// The world map's drawing (see world_map.h): the seen cells of every shown scene, the
// links between scenes, markers and revealed secrets, and the avatar's symbol,
// through the global sprite batch on the map's image layer.
#include "worldgen/world_map.h"

#include "core/color.h"
#include "core/geometry_2d.h"
#include "core/window_size.h"
#include "platform/input_state.h"
#include "render/camera.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/image_entry.h"
#include "render/image_layer.h"
#include "render/image_set.h"
#include "render/resource_mgr.h"
#include "render/sprite_batch.h"
#include "render/vertex_buffer.h"
#include "segment/camera_controller.h"
#include "segment/world_segment.h"
#include "worldgen/world_map_helpers.h"

#include <algorithm>
#include <cmath>

using namespace worldmap;

namespace {

constexpr const char* kMapLayerName = "map"; // the image layer of the map's pictures

// The height ramps of the map's ground, cliffs and cliff shades.
uint32_t heightRamp(Color base, Color above, Color below, float height)
{
    // |h| / 600 sets how far the colour moves from base toward above (h >= 0) or below. h = 300
    // goes halfway, h = -900 is fully the below colour, and h = 0 keeps base.
    const float t = std::clamp(std::fabs(height) / 600.0f, 0.0f, 1.0f);
    return blendColorYiq(base, height >= 0.0f ? above : below, t).packed();
}

uint32_t mapGroundColour(float h)
{
    return heightRamp(Color(113, 0, 9, 255), Color(255, 99, 3, 255), Color(74, 2, 66, 255), h);
}

uint32_t mapCliffColour(float h)
{
    return heightRamp(Color(179, 24, 3, 255), Color(250, 254, 208, 255), Color(119, 11, 73, 255), h);
}

uint32_t mapShadeColour(float h)
{
    return heightRamp(Color(59, 59, 59, 255), Color(148, 136, 135, 255), Color(15, 15, 15, 255), h);
}

constexpr uint32_t kWaterColour = packColor(66, 84, 173);
constexpr uint32_t kShadowColour = packColor(20, 20, 20);
constexpr uint32_t kDarkDotColour = packColor(30, 30, 30);
constexpr uint32_t kPatternLineColour = packColor(254, 248, 220);
constexpr uint32_t kWhite = packColor(255, 255, 255);

// An image stretched from its anchor: x by xScale, y by yScale, then turned and moved.
void drawStretched(const XKImage& image, glm::vec2 position, float angle, float xScale, float yScale, float depth,
    uint32_t color)
{
    // The quad is dropped without notice when there is no resource manager or the batch has no
    // free quad.
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr)
        return;
    XKSpriteBatch& batch = resources->getSpriteBatch();
    XKSpriteQuad* quad = batch.nextFreeQuad();
    if (quad == nullptr)
        return;
    // Corners are built around the anchor from the image offset and texture size, scaled on each
    // axis before the turn. The y values are negated, so the image extends from the anchor in -y.
    const float w = static_cast<float>(image.m_texRect.uMax - image.m_texRect.uMin);
    const float h = static_cast<float>(image.m_texRect.vMax - image.m_texRect.vMin);
    const float left = image.m_offsetX * xScale;
    const float right = (image.m_offsetX + w) * xScale;
    const float low = -(image.m_offsetY + static_cast<float>(image.m_height)) * yScale;
    const float high = (h - image.m_offsetY - static_cast<float>(image.m_height)) * yScale;
    glm::vec2 corners[4] = {{left, low}, {right, low}, {left, high}, {right, high}};
    // The quad is turned about the anchor first and then moved to the position, so scaling and
    // turning never shift the anchor.
    rotateQuad(corners, angle);
    for (int i = 0; i < 4; ++i)
        quad->corners[i] = corners[i] + position;
    quad->depth = depth;
    quad->bufferIndex = image.m_bufferIndex;
    quad->color = color;
    quad->texRect = image.m_texRect;
    batch.push(quad);
}

// A frame of one of the map's line animations, or null.
const XKImageEntry* lineFrame(const std::vector<XKImageAnimation*>& animations, int32_t variant, int32_t frame)
{
    if (animations.empty())
        return nullptr;
    // Out-of-range variants are clamped to the nearest animation (variant 7 with four animations
    // uses the last one), and frames are clamped to 0..2. A null animation or image yields null,
    // so nothing is drawn.
    const size_t index = static_cast<size_t>(std::clamp(variant, 0, static_cast<int32_t>(animations.size()) - 1));
    const XKImageAnimation* animation = animations[index];
    if (animation == nullptr)
        return nullptr;
    const XKImageEntry* entry = animation->getFrame(std::clamp(frame, 0, 2));
    return entry != nullptr && entry->getImage() != nullptr ? entry : nullptr;
}

void drawLineEntry(const XKImageEntry* entry, glm::vec2 from, glm::vec2 to, float depth, float scale, uint32_t color)
{
    if (entry == nullptr)
        return;
    const glm::vec2 d = to - from;
    const float angle = std::atan2(d.y, d.x) + kPi / 2.0f + entry->angle;
    const float length = std::sqrt(lengthSquared(d));
    // The width is a fixed 2/3 of scale, and the length scale is length/42, so a segment of 84
    // draws the image at twice its height.
    drawStretched(*entry->getImage(), from, angle, scale * 0.6666667f * entry->scale, length / 42.0f * entry->scale,
        depth, color);
}

} // namespace

// [SECTION] Rendering

bool AWorldMap::loadImages()
{
    // The flag is set before loading, so a missing set is not searched for again. Null slots stay
    // in m_lines and m_shadeLines, and lineFrame returns null for them.
    if (m_imagesLoaded)
        return true;
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr)
        return false;
    m_imagesLoaded = true;
    static const char* const kNumbers[4] = {"01", "02", "03", "04"};
    m_icons = resources->getImageSet("data/gui/map/icons");
    for (const char* n : kNumbers)
        m_lines.push_back(resources->getImageAnimation(std::string("data/gui/map/lines/") + n));
    for (const char* n : kNumbers)
        m_shadeLines.push_back(resources->getImageAnimation(std::string("data/gui/map/lines_shade/") + n));
    m_patternLines.push_back(resources->getImageAnimation("data/gui/map/lines_pattern/01"));
    m_dashLines.push_back(resources->getImageAnimation("data/gui/map/lines_dash/01"));
    m_areas = resources->getImageSet("data/gui/map/areas");
    for (const char* n : kNumbers)
        m_particleLines.push_back(resources->getImageAnimation(std::string("data/gui/map/lines/") + n));
    // A missing folder leaves its slot empty: those pieces are not drawn.
    m_particleLines.erase(std::remove(m_particleLines.begin(), m_particleLines.end(), nullptr), m_particleLines.end());
    return true;
}

void AWorldMap::resetView()
{
    m_openTime = 0.0f;
    m_zoomedOut = false;
    m_outerView = false;
    // The view opens over the current room and the rooms next to it, all in the picture.
    const bool hasController = ensureCameraController();
    if (hasController)
        m_cameraController->setTopDownDistance(kMapStartZoom); // the top-down field of view first
    m_zoom = getHomeZoom();
    if (hasController) {
        m_cameraController->setTopDownDistance(m_zoom);
        m_cameraController->updateProjection();
    }
    m_panVelocity = glm::vec2(0.0f);
    movePointerObject(m_pointerObject, getViewTarget());
    if (XKInputState* input = XKInputState::instance()) {
        input->m_axisX = 0.0f;
        input->m_axisY = 0.0f;
        input->m_actionPressed = false;
        input->m_confirmPressed = false;
        input->m_backPressed = false;
        input->m_mapPressed = false;
        input->m_menuPressed = false;
    }
}

namespace {

// Icon k of the map's symbols; false when the set lacks it (nothing is drawn).
bool drawIcon(const XKImageSet* icons, int32_t k, glm::vec2 p, float angle, float scale, float depth, uint32_t color)
{
    // The entry's depth offset is multiplied by scale, so larger icons sit further from their base
    // depth.
    if (icons == nullptr || k < 0 || k >= icons->getImageCount())
        return false;
    const XKImageEntry& entry = icons->getEntries()[static_cast<size_t>(k)];
    if (entry.getImage() == nullptr)
        return false;
    const float s = scale * entry.scale;
    entry.getImage()->draw(p, angle + entry.angle, s, depth + scale * entry.depthOffset, color);
    return true;
}

// Maps a marker's kind, and for some kinds its value, to an icon in m_icons. Unknown kinds return
// -1, which drawIcon rejects, so those markers draw nothing.
int32_t markerIcon(const AMapMarker& marker)
{
    switch (marker.kind) {
    case 111:
    case 112:
    case 113:
        return 35;
    case 114:
        return 33;
    case 1125:
        return 7;
    case 1126:
        return 1;
    case 1127:
        return 2;
    case 1129:
        return 10;
    case 1131:
        return 3;
    case 1132:
        return 8;
    case 1133:
        return 12;
    case kMapKindStoryteller:
        switch (marker.value) {
        case 2:
        case 33:
            return 11;
        case 3:
        case 34:
            return 30;
        case 4:
            return 36;
        default:
            return 17;
        }
    case 1600:
        return 9;
    case kMapKindPyramid:
        return 4;
    case kMapKindSphere:
        switch (marker.value) {
        case 2:
        case 3:
        case 4:
        case 8:
        case 9:
            return 13;
        default:
            return 15;
        }
    case 2051:
        return 32;
    case kMapKindPoint:
        return 23;
    case kMapKindGate:
        return 20;
    case kMapKindSubEntrance:
        return marker.value == 1 ? 34 : 21;
    default:
        return -1;
    }
}

glm::vec2 bezier(const glm::vec2 p[4], float t)
{
    const float u = 1.0f - t;
    // Cubic Bernstein form: t = 0 gives p[0], t = 1 gives p[3], and t = 0.5 gives (p0 + 3p1 + 3p2
    // + p3)/8.
    return u * u * u * p[0] + 3.0f * u * u * t * p[1] + 3.0f * u * t * t * p[2] + t * t * t * p[3];
}

uint32_t flickerColour(uint32_t base, uint32_t spread)
{
    // Blue, green and red from three successive draws, in that order.
    const uint32_t b = base + randomUInt32() % spread;
    const uint32_t g = base + randomUInt32() % spread;
    const uint32_t r = base + randomUInt32() % spread;
    return packColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

} // namespace

void AWorldMap::drawLine(glm::vec2 from, glm::vec2 to, float depth, float scale, uint32_t color, int32_t variant,
    int32_t frame)
{
    const XKImageEntry* entry = lineFrame(m_lines, variant, frame);
    if (entry != nullptr)
        drawLineEntry(entry, from, to, depth + entry->depthOffset, scale, color);
}

void AWorldMap::drawShadeLine(glm::vec2 from, glm::vec2 to, float scale, uint32_t color, int32_t variant,
    int32_t frame)
{
    const XKImageEntry* entry = lineFrame(m_shadeLines, variant, frame);
    if (entry != nullptr)
        drawLineEntry(entry, from, to, entry->depthOffset + 3.0f, scale, color);
}

void AWorldMap::drawPatternLine(glm::vec2 from, glm::vec2 to, float scale, uint32_t color, int32_t frame)
{
    const XKImageEntry* entry = lineFrame(m_patternLines, 0, frame);
    if (entry != nullptr)
        drawLineEntry(entry, from, to, entry->depthOffset + 10.5f, scale, color);
}

void AWorldMap::drawDashedCurve(const glm::vec2 points[4], float depth, float scale, uint32_t color, int32_t pieces,
    XKRandom& random)
{
    // A non-positive count falls back to 16 pieces. Each piece starts where the previous one
    // ended, from t = 0 to t = 1.
    const int32_t n = pieces <= 0 ? 16 : pieces;
    for (int32_t k = 1; k <= n; ++k) {
        const glm::vec2 from = bezier(points, static_cast<float>(k - 1) / static_cast<float>(n));
        const glm::vec2 to = bezier(points, static_cast<float>(k) / static_cast<float>(n));
        drawDash(from, to, depth, scale, color, random);
    }
}

void AWorldMap::drawDash(glm::vec2 from, glm::vec2 to, float depth, float scale, uint32_t color, XKRandom& random)
{
    // The draw happens before the checks, so m_linkRandom advances one value per dash even when
    // nothing is drawn, and a link's sequence stays the same from frame to frame.
    const uint32_t r = random.nextUInt32();
    if (m_dashLines.empty() || m_dashLines.front() == nullptr)
        return;
    const XKImageEntry* entry = m_dashLines.front()->getFrame(static_cast<int32_t>(r % 3u));
    if (entry == nullptr || entry->getImage() == nullptr)
        return;
    const glm::vec2 d = to - from;
    const float angle = std::atan2(d.y, d.x) + kPi / 2.0f + entry->angle;
    // A dash is turned toward its segment but not stretched to it: its length scale is
    // entry->scale times scale.
    drawStretched(*entry->getImage(), from, angle, scale * 0.6666667f * entry->scale, entry->scale * scale,
        depth + entry->depthOffset, color);
}

void AWorldMap::drawSceneCells(const AMapScene& record, glm::vec2 origin, float lineScale)
{
    // Fills go straight into the vertex buffer of the first area image's layer. Every vertex uses
    // that image's centre texel, so the triangle colour comes from the vertices. Without that
    // image, cells get outlines only.
    XKResourceMgr* resources = XKResourceMgr::instance();
    XKSpriteVertexBuffer* fills = nullptr;
    XKTexRect centre{0, 0, 0, 0};
    if (resources != nullptr && m_areas != nullptr && m_areas->getImageCount() > 0) {
        const XKImage* area = m_areas->getImage(0);
        const std::vector<XKSpriteVertexBuffer*>& buffers = resources->getSpriteBatch().getLayerBuffers();
        if (area != nullptr && area->m_bufferIndex >= 0 && area->m_bufferIndex < static_cast<int32_t>(buffers.size())) {
            fills = buffers[static_cast<size_t>(area->m_bufferIndex)];
            const auto u = static_cast<int16_t>((area->m_texRect.uMin + area->m_texRect.uMax) / 2);
            const auto v = static_cast<int16_t>((area->m_texRect.vMin + area->m_texRect.vMax) / 2);
            centre = XKTexRect{u, v, u, v};
        }
    }
    if (fills != nullptr)
        fills->clear();
    const auto vertex = [&](XKSpriteVertex* out, glm::vec2 p, uint32_t colour) {
        out->x = p.x;
        out->y = p.y;
        out->z = -4.0f;
        out->color = colour;
        out->u = centre.uMin;
        out->v = centre.vMin;
    };
    for (const AMapCell& cell : record.m_cells) {
        const glm::vec2 q = origin + glm::vec2(cell.x, cell.y);
        const size_t n = cell.edges.size();
        // A no-outline cell gets no fill, but its edges still pass through the outline rules
        // below.
        if ((cell.flags & kMapCellNoOutline) != 0) {
            // No fill.
        } else if ((cell.flags & kMapCellBlocked) != 0) {
            // A blocked cell gets one of icons 24 to 26, chosen by id modulo 3, so the same cell
            // always shows the same icon.
            drawIcon(m_icons, 24 + static_cast<int32_t>(static_cast<uint32_t>(cell.id) % 3u), q, 0.0f, 6.6666f, 8.0f,
                kWhite);
        } else if (fills != nullptr && n > 0) {
            const bool water = (cell.flags & kMapCellWater) != 0;
            const uint32_t centreColour = water ? kWaterColour : mapGroundColour(cell.height);
            for (size_t i = 0; i < n; ++i) {
                const AMapCellEdge& a = cell.edges[i];
                const AMapCellEdge& b = cell.edges[(i + 1) % n];
                XKSpriteVertex* tri = fills->appendVertices(3);
                if (tri == nullptr)
                    break;
                vertex(tri, q, centreColour);
                vertex(tri + 1, origin + glm::vec2(a.x, a.y), water ? kWaterColour : mapGroundColour(a.height));
                vertex(tri + 2, origin + glm::vec2(b.x, b.y), water ? kWaterColour : mapGroundColour(b.height));
            }
            // The buffer is flushed once fewer than 60 vertices remain free after a cell.
            if (fills->getFreeVertices() < 60) {
                fills->drawTriangles();
                fills->clear();
            }
        }
        // Edge i runs from point i to point i+1, and the last one wraps back to the first.
        for (size_t i = 0; i < n; ++i) {
            const AMapCellEdge& e = cell.edges[i];
            const AMapCellEdge& next = cell.edges[(i + 1) % n];
            const glm::vec2 k0 = origin + glm::vec2(e.x, e.y);
            const glm::vec2 k1 = origin + glm::vec2(next.x, next.y);
            if ((e.flags & kMapEdgeArea) != 0)
                continue;
            if ((e.flags & kMapEdgeDrop) != 0) {
                drawLine(k0, k1, 6.0f, lineScale, mapCliffColour(cell.height), e.variant, e.frame);
                const glm::vec2 d = k1 - k0;
                const float length = std::sqrt(lengthSquared(d));
                const glm::vec2 normal = length > 0.0f ? glm::vec2(d.y, -d.x) / length * 50.0f : glm::vec2(0.0f);
                drawShadeLine(k1 + normal, k0 + normal, lineScale, mapShadeColour(cell.height), e.variant, e.frame);
                continue;
            }
            if ((e.flags & kMapEdgeWater) != 0) {
                drawLine(k0, k1, 7.0f, lineScale, kWaterColour, e.variant, e.frame);
                continue;
            }
            // The outline is drawn for a blocked edge, for an open cell's edge with no neighbour,
            // for a neighbour missing from the index or out of range, and for a blocked or
            // no-outline neighbour. Between two open cells no line is drawn.
            bool border = (e.flags & kMapEdgeBlocked) != 0;
            if (!border) {
                const bool open = (cell.flags & (kMapCellBlocked | kMapCellNoOutline)) == 0;
                if (open && e.neighbour < 0) {
                    border = true;
                } else if (e.neighbour >= 0) {
                    const auto it = record.m_cellIndex.find(e.neighbour);
                    if (it == record.m_cellIndex.end() || it->second < 0 ||
                        it->second >= static_cast<int32_t>(record.m_cells.size()))
                        border = true;
                    else
                        border = (record.m_cells[static_cast<size_t>(it->second)].flags &
                                     (kMapCellBlocked | kMapCellNoOutline)) != 0;
                }
            }
            if (border)
                drawLine(k0, k1, 5.0f, lineScale,
                    (cell.flags & kMapCellWater) != 0 ? kWaterColour : mapGroundColour(cell.height), e.variant,
                    e.frame);
        }
    }
    if (fills != nullptr && fills->getCount() > 0) {
        fills->drawTriangles();
        fills->clear();
    }
}

void AWorldMap::render()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    // No resource manager, camera or window width means no drawing at all.
    if (resources == nullptr || m_camera == nullptr || g_windowWidth <= 0)
        return;
    loadImages();
    // The map's images are loaded on first use: their layer is packed and uploaded here
    // (the GL thread) whenever its pack list changed.
    if (XKImageLayer* layer = resources->getLayer(resources->findLayerIndex(kMapLayerName))) {
        if (layer->packImages(true))
            layer->uploadTextures();
    }
    XKSpriteBatch& batch = resources->getSpriteBatch();
    batch.clear();
    const glm::vec4 view = m_camera->getViewRect(m_zoom);
    // v is world units per pixel. w grows from 0 at kMapStartZoom to 0.5 at 18000 above it. At
    // 9000 above, w = 0.25, so lines use 0.875v and icons use p = 0.75v.
    const float v = (view.z - view.x) / static_cast<float>(g_windowWidth);
    const float w = std::clamp((m_zoom - kMapStartZoom) / 18000.0f * 0.5f, 0.0f, 0.5f);
    const float lineScale = (1.0f - w / 2.0f) * v;
    const float p = (1.0f - w) * v;
    // The negated test also stops on NaN.
    if (!(p > 0.0f) || !std::isfinite(p))
        return; // a camera without a projection yet shows nothing

    // Which scenes: inside a scene apart the map shows that scene alone, or (with the
    // pointer or the outer view) only the outer scenes, without the avatar.
    const int32_t flags = m_currentSegment != nullptr ? static_cast<int32_t>(m_currentSegment->m_flags) : 0;
    bool currentOnly = false;
    bool outerOnly = false;
    bool drawAvatar = true;
    if (hasAny(flags, kMapSceneApart)) {
        if (m_pointerActive) {
            outerOnly = true;
            drawAvatar = false;
        } else {
            currentOnly = true;
        }
    }
    if (hasAny(flags, kMapSceneSub | kMapSceneSecret) && m_outerView) {
        currentOnly = false;
        outerOnly = true;
        drawAvatar = false;
    }

    for (const std::unique_ptr<AMapScene>& scenePtr : m_scenes) {
        const AMapScene& scene = *scenePtr;
        const bool isCurrent = &scene == m_currentScene;
        // Only visited scenes, or scenes with a revealed secret, are drawn. A scene apart appears
        // only while it is current, and scenes whose box grown by 5000 misses the view are
        // skipped.
        if (!scene.m_visited && !scene.hasRevealedSecret())
            continue;
        if (currentOnly && !isCurrent)
            continue;
        if (outerOnly && hasAny(scene.m_flags, kMapSceneApart))
            continue;
        if (hasAny(scene.m_flags, kMapSceneApart) && !isCurrent)
            continue;
        if (!boxesOverlap(grow(scene.getMapBox(), 5000.0f), view))
            continue;
        const glm::vec2 o = scene.m_position;
        drawSceneCells(scene, o, lineScale);

        for (size_t i = 0; i < scene.m_connections.size(); ++i) {
            const AMapConnection& c = scene.m_connections[i];
            // Each link is drawn once, from its lower-index end. Cast unsigned, a target of -1
            // becomes huge, so unlinked stubs are always drawn.
            if (static_cast<uint32_t>(c.targetScene) < static_cast<uint32_t>(scene.m_index))
                continue;
            const glm::vec2 a = o + glm::vec2(c.x, c.y);
            const glm::vec2 d{c.dx, c.dy};
            glm::vec2 p1;
            glm::vec2 p2;
            glm::vec2 b;
            bool farSeen = false;
            const AMapScene* target = getMapSceneByIndex(c.targetScene);
            const AMapConnection* far = target != nullptr ? target->getConnection(c.targetConnection) : nullptr;
            if (far != nullptr) {
                b = target->m_position + glm::vec2(far->x, far->y);
                // Control points lie a quarter of the chord out along each exit's direction, so
                // the curve leaves and arrives along the exits.
                const float l = std::sqrt(lengthSquared(b - a)) * 0.25f;
                p1 = a + l * d;
                p2 = b + l * glm::vec2(far->dx, far->dy);
                farSeen = far->entranceSeen != 0;
            } else {
                // Unlinked, or linked to an exit the other scene lacks: a stub.
                p1 = a + 300.0f * d;
                p2 = p1 + 300.0f * d;
                b = p2 + 300.0f * d;
            }
            // The link's seed restarts the sequence, so its icons, rotations and dash frames look
            // the same every frame.
            m_linkRandom.seed(c.seed);
            const int32_t e = 18 + static_cast<int32_t>(m_linkRandom.nextUInt32() & 1u);
            const int32_t s = 18 + static_cast<int32_t>(m_linkRandom.nextUInt32() & 1u);
            const float ae = wordToFloat01(m_linkRandom.nextUInt32()) * kTwoPi;
            const float as = wordToFloat01(m_linkRandom.nextUInt32()) * kTwoPi;
            // Pieces = |p1 - a| · 4/(9p) · 0.6666, clamped to 4..48. For |p1 - a| = 300 and p = 1
            // this is about 88.9, which becomes 48. A non-finite value gives 4.
            const float length = std::sqrt(lengthSquared(p1 - a)) * 4.0f / (p * 9.0f) * 0.6666f;
            const int32_t pieces = std::isfinite(length) ? static_cast<int32_t>(std::clamp(length, 4.0f, 48.0f)) : 4;
            const glm::vec2 shadowOffset{30.0f, -30.0f};
            // Each end's icon shows only when that entrance is seen, and the curve only when both
            // are. Each item gets a shadow at (30, -30) and depth 0 below it.
            if (c.entranceSeen != 0) {
                drawIcon(m_icons, s, a + shadowOffset, as, 0.6666f * p, 0.0f, kShadowColour);
                drawIcon(m_icons, s, a, as, 0.6666f * p, 10.0f, kWhite);
            }
            if (farSeen) {
                drawIcon(m_icons, e, b + shadowOffset, ae, 0.6666f * p, 0.0f, kShadowColour);
                drawIcon(m_icons, e, b, ae, 0.6666f * p, 10.0f, kWhite);
            }
            if (c.entranceSeen != 0 && farSeen) {
                const glm::vec2 shadow[4] = {a + shadowOffset, p1 + shadowOffset, p2 + shadowOffset, b + shadowOffset};
                // The shadow curve uses up values from m_linkRandom first, so the white curve gets
                // different dash frames than its shadow.
                drawDashedCurve(shadow, 0.0f, p, kShadowColour, pieces, m_linkRandom);
                const glm::vec2 curve[4] = {a, p1, p2, b};
                drawDashedCurve(curve, 6.0f, p, kWhite, pieces, m_linkRandom);
            }
        }

        for (const AMapMarker& marker : scene.m_markers) {
            const glm::vec2 at = o + glm::vec2(marker.x1, marker.y1);
            const float small = 0.6666f * p;
            if (marker.kind == kMapKindLine) {
                // A line marker's value picks the pattern frame, clamped to 0..2.
                drawPatternLine(at, o + glm::vec2(marker.x2, marker.y2), p, kPatternLineColour, marker.value);
            } else if (marker.kind == kMapKindOneWaySlope) {
                const glm::vec2 dir{marker.x2, marker.y2};
                // Drawn about 210 units along the marker's direction and turned to face it. Its
                // scale does not follow the zoom.
                drawIcon(m_icons, 31, at + dir * (35.0f * 9.0f * 0.6666f), std::atan2(dir.y, dir.x), 5.9994f, 10.5f,
                    mapCliffColour(static_cast<float>(marker.value) + 100.0f));
            } else if (marker.kind == kMapKindSphere && marker.value == 5) {
                drawIcon(m_icons, 15, at, 0.0f, 0.3333f * p, 10.0f, kDarkDotColour);
            } else if (marker.kind == kMapKindPoint) {
                drawIcon(m_icons, 23, at, 0.0f, 0.39996f * p, 10.0f, kWhite);
            } else {
                drawIcon(m_icons, markerIcon(marker), at, 0.0f, small, 10.0f, kWhite);
            }
        }

        for (const AMapSecret& secret : scene.m_secrets) {
            // Only revealed, unfound secrets are shown. Their colour is drawn again each frame,
            // which makes them flicker.
            if (secret.revealed == 0 || secret.found != 0)
                continue;
            const glm::vec2 at = o + glm::vec2(secret.x, secret.y);
            if (secret.kind == kMapKindComplexPattern || secret.kind == kMapKindPattern)
                drawIcon(m_icons, 6, at, 0.0f, p, 10.0f, flickerColour(200, 56));
            else if (secret.kind == kMapKindSphere)
                drawIcon(m_icons, 14, at, 0.0f, p, 10.0f, flickerColour(230, 26));
        }
    }

    if (drawAvatar) {
        const bool second = m_avatarEffectVariant == 1;
        const float scale = 0.6666f * v;
        // The overlay's alpha follows sin(m_blinkPhase) between 145 and 255.
        const auto alpha = static_cast<uint8_t>(std::clamp(static_cast<int>(std::sin(m_blinkPhase) * 55.0f + 200.0f), 0, 255));
        drawIcon(m_icons, second ? 27 : 0, m_avatarMapPos, 0.0f, scale, 11.0f, kWhite);
        drawIcon(m_icons, second ? 28 : 29, m_avatarMapPos, 0.0f, scale, 12.0f, packColor(255, 255, 255, alpha));
    }
    // Particles are drawn last, then the batch that was cleared at the start of render is flushed.
    m_particles.draw();
    batch.flush();
}
