// Render-image access of the world segment (see segment_images.h).
#include "segment/segment_images.h"

#include "render/image.h"
#include "render/sprite_batch.h"

bool drawImageRotatedByVector(XKSpriteBatch& batch, const XKImage& image, glm::vec2 position, float cosine,
    float sine, float scale, float depth, uint32_t color)
{
    XKSpriteQuad* quad = batch.nextFreeQuad();
    if (quad == nullptr)
        return false;
    const XKTexRect& tex = image.m_texRect;
    // The quad is as wide and tall as the image's texture rectangle in texels, times the scale.
    const float w = static_cast<float>(tex.uMax - tex.uMin);
    const float h = static_cast<float>(tex.vMax - tex.vMin);
    const float left = image.m_offsetX * scale;
    const float right = (image.m_offsetX + w) * scale;
    // Vertically the quad runs from -(offsetY + height) to h - offsetY - height, so it always
    // spans h * scale; for example offsetY 2, height 10, h 16 and scale 1 give low -12 and high 4.
    const float low = -(image.m_offsetY + static_cast<float>(image.m_height)) * scale;
    const float high = (h - image.m_offsetY - static_cast<float>(image.m_height)) * scale;
    const glm::vec2 corners[4] = {{left, low}, {right, low}, {left, high}, {right, high}};
    quad->depth = depth;
    quad->bufferIndex = image.m_bufferIndex;
    for (int32_t i = 0; i < 4; ++i) {
        const glm::vec2 c = corners[i];
        // Each corner is rotated by the (cosine, sine) pair and then moved to the position; cosine
        // 0 and sine 1 turn corner (1, 0) into (0, 1).
        quad->corners[i] = {c.x * cosine - c.y * sine + position.x, c.y * cosine + c.x * sine + position.y};
    }
    quad->color = color;
    quad->texRect = tex;
    batch.push(quad);
    return true;
}

void drawImage(const XKImage& image, glm::vec2 position, float angle, float scale, float depth, uint32_t color)
{
    image.draw(position, angle, scale, depth, color);
}

bool getImagePixels(const XKImage& image, const uint32_t*& pixels, int32_t& width, int32_t& height)
{
    // On failure, pixels, width and height are left as the caller had them.
    if (!image.hasPixels() || image.m_width <= 0 || image.m_height <= 0)
        return false;
    // The buffer comes from new[], aligned for any scalar type.
    pixels = reinterpret_cast<const uint32_t*>(image.m_pixels);
    width = image.m_width;
    height = image.m_height;
    return true;
}
