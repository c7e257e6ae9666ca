// RGBA8 textures: the functions that create, refill and delete GL textures, the
// loaders that read a picture file into one, and XKTexture, the reference-counted
// texture resource. GL work happens on the GL thread only; a texture released on
// another thread (the world loader purging caches) has its GL name deleted later by
// the GL thread (flushDeferredTextureDeletions).
#pragma once

#include "core/ref_counted.h"

#include <cstdint>
#include <string>

class XKImage;

// A new GL_TEXTURE_2D of width x height RGBA8 pixels (rows top to bottom; null leaves
// the contents undefined): one mip level, clamped to the edge, linear filtering. The
// texture stays bound on unit 0, which is left active. 0 off the GL thread (logged).
uint32_t createTexture(const uint8_t* pixels, int32_t width, int32_t height);
// Replaces the whole of level 0 of a texture of exactly that size.
void updateTexture(uint32_t name, const uint8_t* pixels, int32_t width, int32_t height);
// Deletes a GL texture. Off the GL thread the name is queued and deleted by the next
// flushDeferredTextureDeletions (or createTexture) on the GL thread. 0 is ignored.
void deleteTexture(uint32_t name);
// Deletes every texture queued by other threads. GL thread only; the frame loop calls
// it once per frame.
void flushDeferredTextureDeletions();
// Number of names waiting for the GL thread.
size_t getDeferredTextureDeletionCount();

// Decodes a picture file into an RGBA8 block allocated with new[] (the caller
// delete[]s it) and reports its size; null, with the failure logged, when it cannot
// be decoded or has no pixels.
uint8_t* loadImageFile(const std::string& path, int32_t& width, int32_t& height);
// Decodes data root + "/" + name into a new texture (optionally giving transparent
// pixels the colour of their visible neighbours first) and reports its size; 0 on
// failure. GL_UNPACK_ALIGNMENT is set to 4 for power-of-two sides, 1 otherwise, and
// left so.
uint32_t loadTextureFile(const std::string& name, int32_t& width, int32_t& height, bool fixTransparent);

class XKTexture : public XKRefCounted {
public:
    // Uploads the image's pixels into a new texture; the name stays empty.
    explicit XKTexture(const XKImage& image);
    // Takes over an existing GL texture. A texture with a name is a file texture held
    // in the resource manager's cache, which alone deletes it.
    XKTexture(uint32_t glId, int32_t width, int32_t height, std::string name);
    // Deletes the GL texture (deferred when run off the GL thread).
    ~XKTexture() override;
    XKTexture(const XKTexture&) = delete;
    XKTexture& operator=(const XKTexture&) = delete;

    // Refills the texture from the image: in place when the size is unchanged,
    // otherwise through a new GL texture (the GL name changes) of the image's size.
    void update(const XKImage& image);
    void update(const uint8_t* pixels, int32_t width, int32_t height);

    uint32_t getGlId() const { return m_glId; }
    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    const std::string& getName() const { return m_name; }
    // Whether the resource manager's texture cache owns this texture (it has a file
    // name); other holders may delete an uncached texture on its last release.
    bool isCached() const { return !m_name.empty(); }

private:
    uint32_t m_glId = 0;   // GL texture name, 0 for none
    int32_t m_width = 0;   // pixels
    int32_t m_height = 0;  // pixels
    std::string m_name;    // file name for file textures, empty for atlas textures
};

// Gives up one reference to a texture and deletes it when that was the last one and
// no cache owns it. Null is ignored.
void releaseTextureReference(XKTexture* texture);
