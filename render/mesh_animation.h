// 3D animations made of ".som" meshes: XKShadowGeometry (positions and indices of one
// frame, drawn into the shadow map), XKMeshGeometry (the same with flat-shaded lit
// triangles), XKMeshAnimation and its variant XKShadowAnimation with the 3D placement
// keys, and XKShadowAnimationGroup, a named, reference-counted group of them read
// from a folder ("anim.amf" and one mesh folder per animation under "export/").
#pragma once

#include "render/animation_group.h"
#include "render/mesh_file.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class XKMeshRenderer;
class XKShadowMapRenderer;

constexpr const char* kShadowGroupMetadataFile = "/anim.amf";
constexpr const char* kShadowGroupExportFolder = "/export";

// One frame for the shadow map: world-independent positions and triangle indices.
struct XKShadowGeometry {
    XKShadowGeometry() = default;
    virtual ~XKShadowGeometry() = default;
    // Positions and faces of the mesh; an empty mesh gives empty arrays.
    void buildFrom(const XKMesh& mesh);
    // Appends the mesh under the shadow renderer's current model matrix.
    void drawShadow(XKShadowMapRenderer& renderer) const;
    // Frees the arrays.
    virtual void release();

    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
};

// One lit frame: also three flat-shaded vertices per face.
struct XKMeshGeometry : XKShadowGeometry {
    // Positions, faces and the mesh's flat triangles (triangleVertexCount equals
    // indexCount); an empty mesh leaves everything empty.
    void buildLit(const XKMesh& mesh);
    // Positions and indices of a mesh with a triangle list made elsewhere.
    void buildWith(const XKMesh& mesh, std::vector<XKFlatVertex> flatTriangles);
    // Appends the triangles to the lit batch under its current transform.
    void draw(XKMeshRenderer& renderer, uint32_t color) const;
    void release() override;

    std::vector<XKFlatVertex> triangles;
    int32_t triangleVertexCount = 0;
};

// An animation whose frames are geometries; reads the timing keys.
class XKMeshAnimation : public XKAnimationBase {
public:
    XKMeshAnimation() = default;
    ~XKMeshAnimation() override = default;

    // The frames in order; the frame count follows.
    void setFrames(std::vector<std::unique_ptr<XKShadowGeometry>> frames);
    // The geometry of a frame, or null past the list.
    const XKShadowGeometry* getFrame(int32_t frame) const;

private:
    std::vector<std::unique_ptr<XKShadowGeometry>> m_frames;
};

// A mesh animation with its 3D placement: anchor, scale and whether it bends.
class XKShadowAnimation : public XKMeshAnimation {
public:
    // "anchor_pos_x", "anchor_pos_y", "anchor_pos_z", "scale3d", "type" and
    // "allow_bend"; other keys (the timing keys included) are ignored.
    void parseKeys(const XKKeyValuePairList& pairs, const XKLayerLookup& findLayer) override;

    glm::vec3 getAnchor() const { return {m_anchorX, m_anchorY, m_anchorZ}; }

    float m_anchorX = 0.0f;
    float m_anchorY = 0.0f;
    float m_anchorZ = 0.0f;
    float m_scale3d = 1.0f;
    int32_t m_type = 0;       // kept with the animation; nothing reads it
    bool m_allowBend = true;
};

// A named group of shadow animations; the lit renderer's groups also carry a model
// matrix. Frames are chosen by index by the caller.
class XKShadowAnimationGroup : public XKAnimationGroupBase {
public:
    XKShadowAnimationGroup() = default;
    ~XKShadowAnimationGroup() override = default;

    // Loads a group folder (data-relative): the keys of name + "/anim.amf", then one
    // animation per entry of name + "/export" in name order, each frame one ".som" of
    // that folder in name order, built lit or for shadows only. Null (logged) when
    // the export folder cannot be listed. An entry without loadable meshes gives an
    // animation without frames. The group comes back with count 0.
    static XKShadowAnimationGroup* loadFromFolder(const std::string& name, bool lit);

    // Null is ignored; the first animation with frames gives the group's frame count.
    void addAnimation(XKShadowAnimation* animation);
    XKShadowAnimation* getShadowAnimation(int32_t index) const;

    // Shadows of one frame of every animation that has it, turned by angle (radians)
    // about z at position, with the first animation's anchor and 3D scale.
    void drawShadow(XKShadowMapRenderer& renderer, int32_t frame, const glm::vec3& position, float angle,
                    float scale) const;
    // The same laid along a bent body (see XKShadowMapRenderer::appendBent).
    void drawShadowBent(XKShadowMapRenderer& renderer, int32_t frame, const glm::vec3& position,
                        glm::vec2 startPoint, glm::vec2 startDirection, glm::vec2 endPoint, glm::vec2 endDirection,
                        glm::vec2 controlPoint, float bendLength, float scale) const;
    // The shadow renderer's model matrix: T(position + Rz(angle) anchor) Rz(angle)
    // S(scale3d x scale), y negated when mirrored. Nothing without animations.
    void setShadowPose(XKShadowMapRenderer& renderer, const glm::vec3& position, float angle, float scale,
                       bool mirror) const;
    // Appends one frame of every animation under the pose just set.
    void drawShadowMeshes(XKShadowMapRenderer& renderer, int32_t frame) const;

    // The group's model matrix: T(position) Rx Ry Rz S(scale3d x scale) T(anchor).
    // Nothing without animations.
    void setPose(const glm::vec3& position, float angleX, float angleY, float angleZ, float scale);
    // The lit triangles of one frame of every animation (those without it are
    // skipped) under the group's model matrix.
    void drawFrame(XKMeshRenderer& renderer, int32_t frame, uint32_t color) const;

    const glm::mat4& getModel() const { return m_model; }

private:
    glm::mat4 m_model{1.0f};
};

// The by-name cache of loaded groups that the mesh and the shadow renderers each
// keep; a cached group is deleted only through deleteCachedShadowGroup.
using XKShadowGroupCache = std::map<std::string, XKShadowAnimationGroup*>;

// The group cached under name, else one loaded from that folder (lit or for shadows
// only) and cached; either way retained once more. Null when it cannot be loaded.
XKShadowAnimationGroup* retainCachedShadowGroup(XKShadowGroupCache& cache, const std::string& name, bool lit);
// Takes the group out of the cache (one error line when another group is cached
// under its name) and deletes it. Null is ignored.
void deleteCachedShadowGroup(XKShadowGroupCache& cache, XKShadowAnimationGroup* group);
