// The record of one queued sprite and its atlas rectangle, shared by the image draws
// that fill quads, the sprite batch that sorts them and the vertex buffers that emit
// them as six vertices.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>

// A rectangle in an atlas, in atlas pixels; uMax and vMax are exclusive.
struct XKTexRect {
    int16_t uMin, vMin, uMax, vMax;
};

// One queued sprite: a plain record that producers fill completely. Corner 0 takes
// (uMin, vMax), corner 1 (uMax, vMax), corner 2 (uMin, vMin), corner 3 (uMax, vMin);
// for an upright sprite corners 0 and 1 are the low-y edge, so the image's top row
// lands on the high-y edge (world y points up). A record fills one cache line of its
// own: after the depth sort the batch reads the records in scattered order, and a
// record that straddled two lines would cost two fetches.
struct alignas(64) XKSpriteQuad {
    float depth;          // sort key and the z of every emitted vertex
    int32_t bufferIndex;  // the image layer's position in the batch's buffer list
    glm::vec2 corners[4]; // world positions
    uint32_t color;       // RGBA8, red in the lowest byte
    XKTexRect texRect;
};
static_assert(sizeof(XKSpriteQuad) == 64, "a sprite quad is one cache line");
