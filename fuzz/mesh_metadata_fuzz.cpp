// Fuzzes the metadata of 3D mesh animations where it is used: the input is a group's
// "anim.amf", optionally followed by "@@ set.amf", the metadata of the animations'
// own mesh folder (see fuzz_file_set.h). Both are read as the group loader reads
// them into two animations of a small mesh, and the group is posed and drawn as the
// outro's silhouettes (lit) and the animals' shadows (turned and bent) are. Whatever
// the keys, they either read or keep their defaults, and every vertex the renderers
// are handed comes from the metadata's numbers, never from memory outside the mesh.
#include "core/key_value_pair.h"
#include "fuzz/fuzz_file_set.h"
#include "render/mesh_animation.h"
#include "render/mesh_renderer.h"
#include "render/shadow_mgr.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kFrames = 2;

// A tetrahedron: the smallest closed mesh.
XKMesh makeMesh(float size)
{
    XKMesh mesh;
    mesh.name = "fuzz.som";
    mesh.vertices = {{0.0f, 0.0f, 0.0f}, {size, 0.0f, 0.0f}, {0.0f, size, 0.0f}, {0.0f, 0.0f, size}};
    mesh.triangles = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    return mesh;
}

XKShadowAnimation* makeAnimation(const XKKeyValuePairList& ownPairs, const XKKeyValuePairList& groupPairs)
{
    const XKLayerLookup noLayers = [](const std::string&) { return 0; };
    auto* animation = new XKShadowAnimation();
    std::vector<std::unique_ptr<XKShadowGeometry>> frames;
    for (int32_t i = 0; i < kFrames; ++i) {
        auto geometry = std::make_unique<XKMeshGeometry>();
        geometry->buildLit(makeMesh(10.0f + static_cast<float>(i)));
        frames.push_back(std::move(geometry));
    }
    if (!ownPairs.empty())
        animation->parseKeys(ownPairs, noLayers);
    animation->setFrames(std::move(frames));
    animation->parseKeys(groupPairs, noLayers);
    return animation;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<FuzzFile> files = splitFuzzFiles(fuzzText(data, size), "anim.amf");
    XKKeyValuePairList groupPairs;
    XKKeyValuePairList ownPairs;
    loadKeyValuePairsFromMemory(files.front().content, "anim.amf", groupPairs);
    for (size_t i = 1; i < files.size(); ++i)
        loadKeyValuePairsFromMemory(files[i].content, files[i].name, ownPairs);

    XKShadowAnimationGroup group;
    group.setName("fuzz");
    group.addAnimation(makeAnimation(ownPairs, groupPairs));
    group.addAnimation(makeAnimation(ownPairs, XKKeyValuePairList()));
    fuzzCheck(group.getFrameCount() == kFrames && group.getAnimationCount() == 2);
    const XKShadowAnimation* first = group.getShadowAnimation(0);
    fuzzCheck(std::isfinite(first->m_anchorX) && std::isfinite(first->m_anchorY) && std::isfinite(first->m_anchorZ));
    fuzzCheck(std::isfinite(first->m_scale3d));

    static XKMeshRenderer lit;
    lit.getBatch().resize(kMeshBatchVertices);
    static XKShadowMapRenderer shadows;
    for (int32_t frame = -1; frame <= kFrames; ++frame) {
        lit.clear();
        group.setPose({100.0f, -50.0f, 20.0f}, 0.3f, -0.2f, 1.1f, 1.5f);
        group.drawFrame(lit, frame, 0xff8080ffu);
        shadows.clear();
        group.drawShadow(shadows, frame, {10.0f, 20.0f, 0.0f}, 0.7f, 0.9f);
        group.drawShadowBent(shadows, frame, {10.0f, 20.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {-40.0f, 10.0f},
                             {0.0f, 1.0f}, {-20.0f, 0.0f}, 40.0f, 1.0f);
        group.setShadowPose(shadows, {5.0f, 5.0f, 0.0f}, -0.4f, 1.2f, (frame & 1) != 0);
        group.drawShadowMeshes(shadows, frame);
    }
    return 0;
}
