// Image layers (see image_layer.h). The atlas picture is built on whichever thread
// packs; textures are made and filled only on the GL thread.
#include "render/image_layer.h"

#include "render/image.h"
#include "render/sprite_batch.h"
#include "render/texture.h"
#include "render/vertex_buffer.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace {

// Until a GL thread has read GL_MAX_TEXTURE_SIZE, the 16-bit limit alone holds.
std::atomic<int32_t> gMaxAtlasSide{kAtlasRectLimit};

} // namespace

int32_t XKImageLayer::getMaxAtlasSide()
{
    return gMaxAtlasSide.load(std::memory_order_relaxed);
}

void XKImageLayer::setMaxAtlasSide(int32_t pixels)
{
    // The largest power of two within both limits.
    int32_t side = kAtlasMinSide;
    while (side * 2 <= std::min(pixels, kAtlasRectLimit))
        side *= 2;
    gMaxAtlasSide.store(side, std::memory_order_relaxed);
}

XKImageLayer::XKImageLayer(const std::string& name, XKSpriteBatch& batch)
    : m_vertexBuffer(std::make_unique<XKSpriteVertexBuffer>()), m_name(name)
{
    m_bufferIndex = batch.addVertexBuffer(m_vertexBuffer.get());
}

XKImageLayer::~XKImageLayer()
{
    for (XKImage* image : m_packList)
        image->release();
    m_vertexBuffer.reset(); // gives up its hold on the front texture
    releaseTextureReference(m_frontTexture);
    releaseTextureReference(m_backTexture);
}

void XKImageLayer::addImage(XKImage* image)
{
    if (image == nullptr)
        return;
    m_needsRepack = true;
    m_packList.push_back(image);
    image->retain();
    image->m_bufferIndex = m_bufferIndex;
}

void XKImageLayer::removeImage(XKImage* image)
{
    if (image == nullptr)
        return;
    m_needsRepack = true;
    const auto kept = std::remove(m_packList.begin(), m_packList.end(), image);
    const auto removed = std::distance(kept, m_packList.end());
    m_packList.erase(kept, m_packList.end());
    // One release per occurrence: every add retained once. An image that was never in
    // the layer keeps its count.
    for (ptrdiff_t i = 0; i < removed; ++i)
        image->release();
}

void XKImageLayer::setProgram(XKShaderProgram* program)
{
    m_settings.program = program;
    m_vertexBuffer->setProgram(program);
}

void XKImageLayer::buildAtlas()
{
    m_atlasBuilt = false;
    m_atlasSize = packAtlas(m_placements, m_packTree, getMaxAtlasSide(), m_name);
    const int32_t width = m_atlasSize.width;
    const int32_t height = m_atlasSize.height;
    if (m_atlasImage == nullptr || m_atlasImage->m_width != width || m_atlasImage->m_height != height) {
        m_atlasImage.reset(new XKImage(width, height));
        if (!m_atlasImage->hasPixels()) {
            m_atlasImage.reset();
            return;
        }
    }
    m_atlasImage->clearPixels();
    int32_t right = 0;
    int32_t bottom = 0;
    for (const XKAtlasPlacement& placement : m_placements) {
        if (!placement.placed)
            continue;
        m_atlasImage->blit(*placement.image, placement.x0, placement.y0);
        right = std::max<int32_t>(right, placement.x1);
        bottom = std::max<int32_t>(bottom, placement.y1);
    }
    m_usedExtent[0] = 0.0f;
    m_usedExtent[1] = 0.0f;
    m_usedExtent[2] = static_cast<float>(right);
    m_usedExtent[3] = static_cast<float>(bottom);
    // The padding pixels take the colour of their visible neighbours.
    m_atlasImage->bleedAlpha(right + 1, bottom + 1);
    m_atlasBuilt = true;
}

void XKImageLayer::uploadAtlasInto(XKTexture*& texture, bool attachToBuffer)
{
    const XKImage& atlas = *m_atlasImage;
    if (texture != nullptr && texture->getGlId() != 0) {
        const bool equal = texture->getWidth() == atlas.m_width && texture->getHeight() == atlas.m_height;
        const bool largeEnough = texture->getWidth() >= atlas.m_width && texture->getHeight() >= atlas.m_height;
        if (equal || (!m_settings.exactSize && largeEnough)) {
            updateTexture(texture->getGlId(), atlas.m_pixels, atlas.m_width, atlas.m_height);
            return;
        }
    }
    if (attachToBuffer)
        m_vertexBuffer->setTexture(nullptr);
    releaseTextureReference(texture);
    texture = nullptr;
    const uint32_t name = createTexture(atlas.m_pixels, atlas.m_width, atlas.m_height);
    if (name != 0) {
        texture = new XKTexture(name, atlas.m_width, atlas.m_height, std::string());
        texture->retain();
    }
    if (attachToBuffer)
        m_vertexBuffer->setTexture(texture);
}

bool XKImageLayer::packImages(bool upload)
{
    if (m_needsRepack) {
        m_placements.clear();
        m_placements.reserve(m_packList.size());
        for (XKImage* image : m_packList) {
            XKAtlasPlacement placement;
            placement.image = image;
            placement.area = static_cast<uint32_t>(image->m_width) * static_cast<uint32_t>(image->m_height);
            m_placements.push_back(placement);
        }
        buildAtlas();
        m_needsRepack = false;
        m_pendingUpload = true;
        m_backReady = false;
    }

    if (!upload) {
        if (m_settings.uploadOffThread && m_pendingUpload && m_atlasImage != nullptr) {
            uploadAtlasInto(m_backTexture, false);
            m_backReady = true;
        }
        return false;
    }

    if (!m_pendingUpload)
        return false;
    if (m_backReady) {
        std::swap(m_frontTexture, m_backTexture);
        m_vertexBuffer->setTexture(m_frontTexture);
        m_backReady = false;
    } else if (m_atlasImage != nullptr) {
        uploadAtlasInto(m_frontTexture, true);
    }

    // Rectangles go out only with the atlas they belong to; refused images get an
    // empty rectangle and draw nothing.
    if (m_atlasBuilt) {
        for (const XKAtlasPlacement& placement : m_placements) {
            placement.image->m_texRect = placement.placed
                                             ? XKTexRect{placement.x0, placement.y0, placement.x1, placement.y1}
                                             : XKTexRect{0, 0, 0, 0};
        }
    }

    m_atlasImage.reset();
    m_atlasBuilt = false;
    std::fill(std::begin(m_usedExtent), std::end(m_usedExtent), 0.0f);
    m_pendingUpload = false;
    return true;
}

void XKImageLayer::uploadTextures()
{
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    if (maxTextureSize > 0)
        setMaxAtlasSide(maxTextureSize);

    // A layer with pictures waiting for the GL thread's pack gets its atlas texture
    // from that pack: a placeholder made now would be thrown away unused.
    const bool atlasDue = m_needsRepack && !m_packList.empty() && !m_settings.uploadOffThread;
    if (m_frontTexture == nullptr && !atlasDue) {
        const uint32_t name = createTexture(nullptr, m_settings.initialWidth, m_settings.initialHeight);
        if (name != 0) {
            m_frontTexture = new XKTexture(name, m_settings.initialWidth, m_settings.initialHeight, std::string());
            m_frontTexture->retain();
        }
        if (m_settings.uploadOffThread && m_backTexture == nullptr) {
            const uint32_t back = createTexture(nullptr, m_settings.initialWidth, m_settings.initialHeight);
            if (back != 0) {
                m_backTexture = new XKTexture(back, m_settings.initialWidth, m_settings.initialHeight, std::string());
                m_backTexture->retain();
            }
        }
    }
    m_vertexBuffer->setTexture(m_frontTexture);
    m_vertexBuffer->resize(m_settings.vertexCapacity);
    m_vertexBuffer->setProgram(m_settings.program);
    m_vertexBuffer->setBlendEnabled(m_settings.blendEnabled);
    m_vertexBuffer->setBlendFactors(m_settings.srcBlend, m_settings.dstBlend);
    // The buffer's GL storage (2 MB for the world's layers) comes with its first
    // draw: the title sequence draws one layer of six.
}
