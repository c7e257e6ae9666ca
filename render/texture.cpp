// Texture creation, refill and deletion (see texture.h). Names released off the GL
// thread wait in a small locked queue until the GL thread deletes them; GL calls
// without a current context would be lost or crash the driver.
#include "render/texture.h"

#include "core/log.h"
#include "core/paths.h"
#include "core/png_decoder.h"
#include "render/gl_state.h"
#include "render/image.h"

#include <mutex>
#include <vector>

namespace {

// Guards s_deferredDeletions; deleteTexture takes it only on its off-thread branch, while the
// flush and the count always take it.
std::mutex s_deferredMutex;
std::vector<uint32_t> s_deferredDeletions; // GL names queued by other threads

// Uploads bind on unit 0, through the cache, so the cache keeps matching GL.
void bindForUpload(uint32_t name)
{
    bindTexture(GL_TEXTURE0, name);
}

bool isPowerOfTwo(int32_t value)
{
    // Example: 64 & 63 is 0, so 64 passes; 48 & 47 is 32, so 48 fails. The value > 0 test turns
    // away 0 and negative sizes.
    return value > 0 && (value & (value - 1)) == 0;
}

} // namespace

uint32_t createTexture(const uint8_t* pixels, int32_t width, int32_t height)
{
    // This check runs before any GL call.
    if (!isGLThread()) {
        logError("createTexture called off the GL thread, no texture made (%dx%d)\n", width, height);
        return 0;
    }
    // Names queued by other threads are deleted here too, not only by the frame loop's flush.
    flushDeferredTextureDeletions();
    GLuint name = 0;
    glGenTextures(1, &name);
    bindForUpload(name);
    // With base and max level both 0, level 0 alone makes the texture complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The upload reads rows under the current GL_UNPACK_ALIGNMENT, which loadTextureFile sets just
    // before calling this.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return name;
}

void updateTexture(uint32_t name, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!isGLThread()) {
        logError("updateTexture called off the GL thread, texture %u left as it was\n", name);
        return;
    }
    // No size check is made: the caller must pass exactly the texture's size. XKTexture::update
    // only calls this when the stored size matches.
    bindForUpload(name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

void deleteTexture(uint32_t name)
{
    // 0 is the "no texture" value of XKTexture::m_glId, so a texture whose creation failed queues
    // nothing.
    if (name == 0)
        return;
    if (!isGLThread()) {
        std::lock_guard<std::mutex> lock(s_deferredMutex);
        s_deferredDeletions.push_back(name);
        return;
    }
    GLuint glName = name;
    glDeleteTextures(1, &glName);
    forgetDeletedTexture(name);
}

void flushDeferredTextureDeletions()
{
    if (!isGLThread())
        return;
    std::vector<uint32_t> names;
    {
        std::lock_guard<std::mutex> lock(s_deferredMutex);
        if (s_deferredDeletions.empty())
            return;
        // The swap leaves the shared queue empty and runs the GL deletions without the lock held.
        // Names queued during the loop wait for the next flush.
        names.swap(s_deferredDeletions);
    }
    // On the GL thread deleteTexture deletes at once; it never queues again.
    for (uint32_t name : names)
        deleteTexture(name);
}

size_t getDeferredTextureDeletionCount()
{
    // The count can be out of date as soon as the lock is released.
    std::lock_guard<std::mutex> lock(s_deferredMutex);
    return s_deferredDeletions.size();
}

uint8_t* loadImageFile(const std::string& path, int32_t& width, int32_t& height)
{
    XKImageBuffer buffer;
    loadImageBufferRGBA(buffer, path);
    // The product is taken in 64 bits so that large sides cannot overflow int32. A zero in either
    // side counts as a failed load.
    if (buffer.pixels == nullptr || static_cast<int64_t>(buffer.width) * buffer.height == 0) {
        // Whatever the buffer holds is released before null is returned.
        buffer.freePixels();
        logError("Failed to loadImageBufferRGBA: %s.\n", path.c_str());
        logError("Error: Image size is zero, probably not loaded correctly, or not found on disk!\n");
        return nullptr;
    }
    width = buffer.width;
    height = buffer.height;
    // The caller takes the pixel block; the header says it is freed with delete[].
    return buffer.detachPixels();
}

uint32_t loadTextureFile(const std::string& name, int32_t& width, int32_t& height, bool fixTransparent)
{
    const std::string path = getDataFilePath(name.c_str());
    XKImageBuffer buffer;
    // On failure 0 is returned without touching width or height and without logging here.
    if (!loadImageBufferRGBA(buffer, path) || buffer.pixels == nullptr)
        return 0;
    if (fixTransparent)
        fixTransparentPixels(buffer);
    width = buffer.width;
    height = buffer.height;
    // Example: 256 x 128 sets 4, and 100 x 64 sets 1 because 100 is not a power of two. The
    // setting stays for later uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, isPowerOfTwo(width) && isPowerOfTwo(height) ? 4 : 1);
    // glTexImage2D reads the pixels during the call, and the buffer keeps them alive until then.
    return createTexture(buffer.pixels, width, height);
}

// Members are set in declaration order. If the texture is created off the GL thread, m_glId is 0
// but the image's size is still recorded.
XKTexture::XKTexture(const XKImage& image)
    : m_glId(createTexture(image.m_pixels, image.m_width, image.m_height)),
      m_width(image.m_width),
      m_height(image.m_height)
{
}

XKTexture::XKTexture(uint32_t glId, int32_t width, int32_t height, std::string name)
    : m_glId(glId), m_width(width), m_height(height), m_name(std::move(name))
{
}

XKTexture::~XKTexture()
{
    deleteTexture(m_glId);
}

void XKTexture::update(const XKImage& image)
{
    update(image.m_pixels, image.m_width, image.m_height);
}

void XKTexture::update(const uint8_t* pixels, int32_t width, int32_t height)
{
    // The texture is refilled in place only when one exists and the size is unchanged. A 0 name
    // always leads to a new texture.
    if (m_glId != 0 && width == m_width && height == m_height) {
        updateTexture(m_glId, pixels, width, height);
        return;
    }
    // The old name is deleted before the new one is made. Holders of a previous getGlId value must
    // fetch it again.
    deleteTexture(m_glId);
    m_glId = createTexture(pixels, width, height);
    m_width = width;
    m_height = height;
}

void releaseTextureReference(XKTexture* texture)
{
    if (texture == nullptr)
        return;
    // A texture is deleted only when release() reports true and no cache owns it; cached textures
    // are left for the cache.
    if (texture->release() && !texture->isCached())
        delete texture;
}
