// The few places where the world segment reaches into render images: queuing a
// brush quad rotated by a (cosine, sine) pair, queuing an animation frame, and
// reading a scheme image's pixels. Kept in their own file because the image header
// names a packed colour constant that the colour header also defines.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>

class XKImage;
class XKSpriteBatch;

// Queues one quad of the image exactly as XKImage::draw does, with the rotation
// given as (cosine, sine) instead of an angle. False when the batch is full.
bool drawImageRotatedByVector(XKSpriteBatch& batch, const XKImage& image, glm::vec2 position, float cosine,
    float sine, float scale, float depth, uint32_t color);
// XKImage::draw.
void drawImage(const XKImage& image, glm::vec2 position, float angle, float scale, float depth, uint32_t color);
// The image's pixels as packed RGBA (red lowest) with its size; false when it has none.
bool getImagePixels(const XKImage& image, const uint32_t*& pixels, int32_t& width, int32_t& height);
