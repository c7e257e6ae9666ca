// XKImageLayer: one texture atlas with the images packed into it, drawn through one
// vertex buffer with one shader program and blend mode. Packing is lazy: adding or
// removing an image only flags the layer; the next pack rebuilds the atlas picture on
// the CPU (any thread), the next upload on the GL thread replaces the texture and
// hands every image its new rectangle, so an image never points into a texture that
// is not live yet.
#pragma once

#include "render/atlas_packer.h"

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class XKImage;
class XKShaderProgram;
class XKSpriteBatch;
class XKSpriteVertexBuffer;
class XKTexture;

struct XKImageLayerSettings {
    XKShaderProgram* program = nullptr; // program of the layer's vertex buffer
    int32_t vertexCapacity = 0;         // vertices of the layer's buffer
    int32_t initialWidth = 0;           // placeholder texture made before the first atlas, pixels
    int32_t initialHeight = 0;
    int32_t srcBlend = GL_SRC_ALPHA;
    int32_t dstBlend = GL_ONE_MINUS_SRC_ALPHA;
    bool blendEnabled = true;
    bool uploadOffThread = false; // packs made off the GL thread are uploaded there too, into the back texture
    bool exactSize = true;        // reuse a texture only of equal size (else: of at least the atlas size)
};

class XKImageLayer {
public:
    // Makes the layer's vertex buffer (capacity 0, no GL work yet) and registers it with
    // the batch; the returned position is the layer's and its images' bufferIndex.
    XKImageLayer(const std::string& name, XKSpriteBatch& batch);
    // Releases the images it still holds and its textures.
    ~XKImageLayer();
    XKImageLayer(const XKImageLayer&) = delete;
    XKImageLayer& operator=(const XKImageLayer&) = delete;

    // Appends the image to the pack list (retained) and gives it the layer's
    // bufferIndex; the next pack includes it.
    void addImage(XKImage* image);
    // Removes every occurrence of the image from the pack list and releases it (once
    // per occurrence); the next pack leaves it out.
    void removeImage(XKImage* image);

    // Repacks the atlas when the pack list changed. With upload off (the loader
    // thread) that is all, unless the layer uploads off the GL thread. With upload on
    // (GL thread): uploads a pending atlas and hands out the rectangles; true when
    // the layer switched to a new atlas and uploadTextures must follow.
    bool packImages(bool upload);
    // GL thread: makes the placeholder textures when none exists yet, and configures
    // the vertex buffer from the settings (texture, capacity, program, blending); the
    // buffer makes its GL storage when it first draws.
    void uploadTextures();
    // Sizes, packs and paints the atlas picture; no atlas when its pixels cannot be
    // allocated (the previous texture and rectangles then stay in use).
    void buildAtlas();

    void setSettings(const XKImageLayerSettings& settings) { m_settings = settings; }
    const XKImageLayerSettings& getSettings() const { return m_settings; }
    void setProgram(XKShaderProgram* program);

    // Largest atlas side: the GL limit once a GL thread has read it, never beyond what
    // 16-bit rectangles hold. Tests lower it to reach the limit with small images.
    static int32_t getMaxAtlasSide();
    static void setMaxAtlasSide(int32_t pixels);

    const std::string& getName() const { return m_name; }
    int32_t getBufferIndex() const { return m_bufferIndex; }
    XKSpriteVertexBuffer* getVertexBuffer() const { return m_vertexBuffer.get(); }
    XKTexture* getFrontTexture() const { return m_frontTexture; }
    const XKImage* getAtlasImage() const { return m_atlasImage.get(); }
    const std::vector<XKImage*>& getPackList() const { return m_packList; }
    const std::vector<XKAtlasPlacement>& getPlacements() const { return m_placements; }
    XKAtlasSize getAtlasSize() const { return m_atlasSize; }
    const float* getUsedExtent() const { return m_usedExtent; }
    bool needsRepack() const { return m_needsRepack; }
    bool pendingUpload() const { return m_pendingUpload; }

private:
    // Fills `texture` with the atlas: in place when the reuse rule allows, else a new
    // texture replaces it (null when GL cannot make one).
    void uploadAtlasInto(XKTexture*& texture, bool attachToBuffer);

    std::unique_ptr<XKImage> m_atlasImage; // between pack and upload
    XKAtlasTree m_packTree;
    std::vector<XKAtlasPlacement> m_placements; // one per image of the last pack
    XKAtlasSize m_atlasSize;
    float m_usedExtent[4] = {0, 0, 0, 0}; // 0, 0, largest right edge, largest bottom edge
    int32_t m_bufferIndex = -1;
    std::unique_ptr<XKSpriteVertexBuffer> m_vertexBuffer;
    XKTexture* m_frontTexture = nullptr; // retained; the atlas drawn
    XKTexture* m_backTexture = nullptr;  // retained; filled off the GL thread
    bool m_backReady = false;
    XKImageLayerSettings m_settings;
    std::vector<XKImage*> m_packList; // retained, in order of addition
    std::string m_name;
    bool m_needsRepack = true;
    bool m_pendingUpload = true;
    bool m_atlasBuilt = false; // the last pack produced an atlas picture
};
