// Mesh geometries, mesh animations and shadow animation groups (see mesh_animation.h).
#include "render/mesh_animation.h"

#include "core/file_system.h"
#include "core/log.h"
#include "core/paths.h"
#include "render/mesh_renderer.h"
#include "render/shadow_mgr.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace {

bool endsWith(const std::string& text, const char* suffix)
{
    const size_t length = std::char_traits<char>::length(suffix);
    // The size check keeps the compare position from wrapping below zero, as when "a" is tested
    // against ".som".
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// The ".som" meshes of a folder in name order (unreadable ones skipped) and the pairs
// of its ".amf" files. Name order, not listing order, so frames keep their sequence
// whatever order the file system lists them in. False when it cannot be listed.
bool loadSortedMeshFolder(const std::string& name, std::vector<std::unique_ptr<XKMesh>>& meshes,
                          XKKeyValuePairList& pairs)
{
    const std::string folder = makeDataPath(name);
    std::vector<std::string> entries;
    if (!listDirectory(folder, entries))
        return false;
    // std::sort orders by byte value, so "frame10" comes before "frame2"; frame files need
    // equal-width numbers to play in order.
    std::sort(entries.begin(), entries.end());
    for (const std::string& entry : entries) {
        if (endsWith(entry, ".som")) {
            // A mesh that fails to load leaves no gap, so every later frame moves up one index.
            if (XKMesh* mesh = loadSomFile(folder + "/" + entry))
                meshes.emplace_back(mesh);
        } else if (endsWith(entry, ".amf")) {
            // The pairs of all ".amf" files pile up in one list in name order; parseKeys walks it
            // in order, so a key in a later file overwrites an earlier one.
            amf::readFile(folder + "/" + entry, pairs);
        }
    }
    // True even when the folder held no meshes at all; the caller then builds an animation with
    // zero frames.
    return true;
}

glm::mat4 rotationZ(float angle)
{
    // glm::rotate about +z: a positive angle turns x toward y, e.g. pi/2 maps (1,0,0) to (0,1,0).
    return glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0.0f, 0.0f, 1.0f));
}

} // namespace

// [SECTION] Geometries

void XKShadowGeometry::buildFrom(const XKMesh& mesh)
{
    // release() is virtual, so on an XKMeshGeometry this also drops the old lit triangles; a
    // rebuild from an empty mesh leaves nothing of the previous frame.
    release();
    // Vertices without triangles, or the reverse, give empty arrays and both counts 0.
    if (mesh.vertices.empty() || mesh.triangles.empty())
        return;
    positions = mesh.vertices;
    indices.reserve(mesh.triangles.size() * 3);
    // Flattens each face into three indices. Meshes from parseSomBytes only carry indices in
    // 0..vertices-1, so the cast to uint32_t keeps their value.
    for (const glm::ivec3& t : mesh.triangles) {
        indices.push_back(static_cast<uint32_t>(t.x));
        indices.push_back(static_cast<uint32_t>(t.y));
        indices.push_back(static_cast<uint32_t>(t.z));
    }
    // The counts mirror the array sizes, e.g. 2 triangles give indexCount 6.
    vertexCount = static_cast<int32_t>(positions.size());
    indexCount = static_cast<int32_t>(indices.size());
}

void XKShadowGeometry::drawShadow(XKShadowMapRenderer& renderer) const
{
    // With an empty geometry the pointers may be null and both counts are 0.
    renderer.appendMesh(positions.data(), vertexCount, indices.data(), indexCount);
}

void XKShadowGeometry::release()
{
    positions.clear();
    positions.shrink_to_fit();
    indices.clear();
    indices.shrink_to_fit();
    vertexCount = indexCount = 0;
}

void XKMeshGeometry::buildLit(const XKMesh& mesh)
{
    std::vector<XKFlatVertex> flat;
    if (!mesh.vertices.empty() && !mesh.triangles.empty())
        mesh.buildFlatTriangles(flat);
    // For 4 triangles the flat list holds 12 vertices, matching indexCount 12 set by buildFrom.
    buildWith(mesh, std::move(flat));
}

void XKMeshGeometry::buildWith(const XKMesh& mesh, std::vector<XKFlatVertex> flatTriangles)
{
    buildFrom(mesh);
    // When buildFrom found nothing the given list is dropped, so triangleVertexCount stays 0 even
    // if the caller passed triangles.
    if (vertexCount == 0)
        return;
    triangles = std::move(flatTriangles);
    triangleVertexCount = static_cast<int32_t>(triangles.size());
}

void XKMeshGeometry::draw(XKMeshRenderer& renderer, uint32_t color) const
{
    // Frames with no triangles add nothing to the batch.
    if (triangleVertexCount > 0)
        renderer.appendTriangles(triangles.data(), triangleVertexCount, color);
}

void XKMeshGeometry::release()
{
    XKShadowGeometry::release();
    triangles.clear();
    triangles.shrink_to_fit();
    triangleVertexCount = 0;
}

// [SECTION] Animations

void XKMeshAnimation::setFrames(std::vector<std::unique_ptr<XKShadowGeometry>> frames)
{
    m_frames = std::move(frames);
    // Empty geometries still count, so a frame built from an empty mesh is a valid index that
    // draws nothing.
    setFrameCount(static_cast<int32_t>(m_frames.size()));
}

const XKShadowGeometry* XKMeshAnimation::getFrame(int32_t frame) const
{
    // Negative or past-the-end indices give null, and every draw method below then skips that
    // animation.
    if (frame < 0 || static_cast<size_t>(frame) >= m_frames.size())
        return nullptr;
    return m_frames[static_cast<size_t>(frame)].get();
}

void XKShadowAnimation::parseKeys(const XKKeyValuePairList& pairs, const XKLayerLookup& /*findLayer*/)
{
    // Pairs are applied in list order, so when a key repeats the last value wins. scale3d is read
    // with the bounds 0 and kMaxScale.
    for (const XKKeyValuePair& pair : pairs) {
        const std::string& key = pair.key();
        if (key == amf::kAnchorX)
            amf::readFloat(pair, m_anchorX);
        else if (key == amf::kAnchorY)
            amf::readFloat(pair, m_anchorY);
        else if (key == amf::kAnchorZ)
            amf::readFloat(pair, m_anchorZ);
        else if (key == amf::kScale3d)
            amf::readFloatInRange(pair, 0.0f, amf::kMaxScale, m_scale3d);
        else if (key == amf::kMeshType)
            amf::readInt(pair, m_type);
        else if (key == amf::kAllowBend)
            amf::readFlag(pair, m_allowBend);
    }
}

// [SECTION] Groups

XKShadowAnimationGroup* XKShadowAnimationGroup::loadFromFolder(const std::string& name, bool lit)
{
    XKKeyValuePairList groupPairs;
    // The result is not checked; loading goes on with whatever pairs were read.
    amf::readFile(makeDataPath(name + kShadowGroupMetadataFile), groupPairs);
    std::vector<std::string> entries;
    // Only a failure to list the export folder aborts the whole group.
    if (!listDirectory(makeDataPath(name + kShadowGroupExportFolder), entries)) {
        logError("Failed to load files from export folder.\n");
        return nullptr;
    }
    std::sort(entries.begin(), entries.end());
    auto* group = new XKShadowAnimationGroup();
    group->setName(name);
    // Shadow keys never name a layer, so any lookup gives 0.
    const XKLayerLookup noLayers = [](const std::string&) { return 0; };
    // Every entry becomes an animation; one that cannot be listed as a folder still gets the
    // group's keys and is added with zero frames.
    for (const std::string& entry : entries) {
        auto* animation = new XKShadowAnimation();
        std::vector<std::unique_ptr<XKMesh>> meshes;
        XKKeyValuePairList pairs;
        if (loadSortedMeshFolder(name + kShadowGroupExportFolder + "/" + entry, meshes, pairs)) {
            std::vector<std::unique_ptr<XKShadowGeometry>> frames;
            for (const auto& mesh : meshes) {
                // Lit frames are XKMeshGeometry stored through the base pointer, which is what
                // drawFrame's dynamic_cast later recovers.
                if (lit) {
                    auto geometry = std::make_unique<XKMeshGeometry>();
                    geometry->buildLit(*mesh);
                    frames.push_back(std::move(geometry));
                } else {
                    auto geometry = std::make_unique<XKShadowGeometry>();
                    geometry->buildFrom(*mesh);
                    frames.push_back(std::move(geometry));
                }
            }
            if (!pairs.empty())
                animation->parseKeys(pairs, noLayers);
            animation->setFrames(std::move(frames));
        }
        // For example anim.amf with scale3d 2 replaces 1.5 from an animation's own ".amf", because
        // these pairs are applied last.
        animation->parseKeys(groupPairs, noLayers); // the group's file overrides the set's
        group->addAnimation(animation);
    }
    return group;
}

void XKShadowAnimationGroup::addAnimation(XKShadowAnimation* animation)
{
    if (!animation)
        return;
    // The group takes its count from the first animation that has frames: animations of 0, 8 and
    // 12 frames give the group 8.
    if ((getAnimationCount() == 0 || getFrameCount() == 0) && animation->getFrameCount() != 0)
        setFrameCount(animation->getFrameCount());
    // The group takes ownership of the raw pointer.
    XKAnimationGroupBase::addAnimation(std::unique_ptr<XKAnimationBase>(animation));
}

XKShadowAnimation* XKShadowAnimationGroup::getShadowAnimation(int32_t index) const
{
    // The static_cast holds because this class's addAnimation takes only XKShadowAnimation.
    return static_cast<XKShadowAnimation*>(getAnimation(index));
}

void XKShadowAnimationGroup::drawShadow(XKShadowMapRenderer& renderer, int32_t frame, const glm::vec3& position,
                                        float angle, float scale) const
{
    const XKShadowAnimation* first = getShadowAnimation(0);
    const glm::vec3 anchor = first ? first->getAnchor() : glm::vec3(0.0f);
    // The first animation's anchor and scale serve the whole group; an empty group uses the origin
    // and 1.
    const float scale3d = first ? first->m_scale3d : 1.0f;
    for (int32_t i = 0; i < getAnimationCount(); ++i)
        if (const XKShadowGeometry* geometry = getShadowAnimation(i)->getFrame(frame))
            renderer.appendRotated(*geometry, position, anchor, angle, scale3d, scale);
}

void XKShadowAnimationGroup::drawShadowBent(XKShadowMapRenderer& renderer, int32_t frame, const glm::vec3& position,
                                            glm::vec2 startPoint, glm::vec2 startDirection, glm::vec2 endPoint,
                                            glm::vec2 endDirection, glm::vec2 controlPoint, float bendLength,
                                            float scale) const
{
    const XKShadowAnimation* first = getShadowAnimation(0);
    const glm::vec3 anchor = first ? first->getAnchor() : glm::vec3(0.0f);
    const float scale3d = first ? first->m_scale3d : 1.0f;
    for (int32_t i = 0; i < getAnimationCount(); ++i) {
        const XKShadowAnimation* animation = getShadowAnimation(i);
        // Anchor and scale come from the first animation, but whether bending applies is each
        // animation's own flag.
        if (const XKShadowGeometry* geometry = animation->getFrame(frame))
            renderer.appendBent(*geometry, position, startPoint, startDirection, endPoint, endDirection, anchor,
                                controlPoint, bendLength, scale3d, scale, animation->m_allowBend);
    }
}

void XKShadowAnimationGroup::setShadowPose(XKShadowMapRenderer& renderer, const glm::vec3& position, float angle,
                                           float scale, bool mirror) const
{
    const XKShadowAnimation* first = getShadowAnimation(0);
    // With no animations the renderer keeps whatever model matrix it had before.
    if (!first)
        return;
    const glm::mat4 rotation = rotationZ(angle);
    // w = 0 rotates the anchor as a direction without translating it: anchor (1,0,0) at angle pi/2
    // becomes (0,1,0). The anchor is rotated here but not scaled.
    const glm::vec3 anchor = glm::vec3(rotation * glm::vec4(first->getAnchor(), 0.0f));
    const float s = first->m_scale3d * scale;
    // Mirroring negates the local y scale before rotation, reflecting the mesh across its own x
    // axis.
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), position + anchor) * rotation *
                            glm::scale(glm::mat4(1.0f), glm::vec3(s, mirror ? -s : s, s));
    renderer.setModelMatrix(model);
}

void XKShadowAnimationGroup::drawShadowMeshes(XKShadowMapRenderer& renderer, int32_t frame) const
{
    // The geometry is appended under whatever setShadowPose last set, so that call comes first.
    for (int32_t i = 0; i < getAnimationCount(); ++i)
        if (const XKShadowGeometry* geometry = getShadowAnimation(i)->getFrame(frame))
            renderer.appendGeometry(geometry);
}

void XKShadowAnimationGroup::setPose(const glm::vec3& position, float angleX, float angleY, float angleZ,
                                     float scale)
{
    const XKShadowAnimation* first = getShadowAnimation(0);
    if (!first)
        return;
    // The anchor is applied first and then scaled and turned with the mesh: anchor (0,0,1) with
    // scale3d 2, scale 1 and no angles puts the mesh origin at position + (0,0,2).
    m_model = buildModelMatrix(position, angleX, angleY, angleZ, first->m_scale3d * scale) *
              glm::translate(glm::mat4(1.0f), first->getAnchor());
}

void XKShadowAnimationGroup::drawFrame(XKMeshRenderer& renderer, int32_t frame, uint32_t color) const
{
    // The renderer keeps this transform after the call, even when no frame drew anything.
    renderer.setTransform(m_model);
    for (int32_t i = 0; i < getAnimationCount(); ++i) {
        // Lit groups hold lit frames only (built by the mesh renderer's loader).
        if (const auto* geometry = dynamic_cast<const XKMeshGeometry*>(getShadowAnimation(i)->getFrame(frame)))
            geometry->draw(renderer, color);
    }
}

XKShadowAnimationGroup* retainCachedShadowGroup(XKShadowGroupCache& cache, const std::string& name, bool lit)
{
    const auto found = cache.find(name);
    if (found != cache.end()) {
        // On a hit the lit flag is not consulted; the group keeps the kind it was first built
        // with.
        found->second->retain();
        return found->second;
    }
    XKShadowAnimationGroup* group = XKShadowAnimationGroup::loadFromFolder(name, lit);
    if (!group)
        return nullptr;
    // loadFromFolder returns count 0, so this single retain belongs to the caller; the cache
    // itself holds no reference.
    group->retain();
    cache[name] = group;
    return group;
}

void deleteCachedShadowGroup(XKShadowGroupCache& cache, XKShadowAnimationGroup* group)
{
    if (!group)
        return;
    const auto found = cache.find(group->getName());
    if (found != cache.end()) {
        // Only the same pointer is erased, so a different group cached under this name stays in
        // the cache.
        if (found->second == group)
            cache.erase(found);
        else
            logError("Object mismatch in releaseShadowAnimationGroup.\n");
    }
    // The group is deleted whatever the lookup found.
    delete group;
}
