// XKImage: the engine's CPU-side picture, an RGBA8 pixel buffer cut out of a source
// PNG with its crop offsets, the anchor it is drawn around and, once its image layer
// has packed and uploaded it, its rectangle in the layer's atlas. Drawing an image
// never touches GL: each draw fills quads of the global sprite batch.
#pragma once

#include "core/color.h"
#include "core/geometry_2d.h"
#include "core/ref_counted.h"
#include "render/sprite_quad.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>

// One point of a path that a picture is stretched along: a position and the unit
// side vector there (pointing from the inner edge to the outer edge).
struct XKPathPoint {
    float x, y;
    float sideX, sideY;
};

class XKImage : public XKRefCounted {
public:
    // Allocates width x height pixels, not cleared (every caller fills or clears
    // them). When the block cannot be allocated the image has no pixels (m_pixels
    // null); callers that need the pixels check hasPixels().
    XKImage(int32_t width, int32_t height);
    // Takes ownership of a block allocated with new[] (width x height x 4 bytes).
    XKImage(uint8_t* pixels, int32_t width, int32_t height);
    ~XKImage() override;
    XKImage(const XKImage&) = delete;
    XKImage& operator=(const XKImage&) = delete;

    // Decodes a PNG file (any colour type, converted to RGBA8). A new image with count
    // 0 and an empty name, untrimmed, in no layer; or null after one error line.
    static XKImage* loadFromFile(const std::string& path);

    bool hasPixels() const { return m_pixels != nullptr; }
    // Address of pixel (x, y); the caller keeps inside the buffer.
    uint8_t* pixelAt(int32_t x, int32_t y) const { return m_pixels + (static_cast<size_t>(y) * m_width + x) * 4; }

    // Sets the anchor (source-picture pixels) and the offsets that follow from it.
    void setAnchor(float anchorX, float anchorY);

    // Crops to the bounding box of the pixels whose alpha is not 0, keeping the crop
    // offset (m_trimX, m_trimY) and the source size so that anchors stay where the
    // artist put them. A fully transparent picture ends as its 1 x 1 top-left pixel.
    void trimTransparentBorder();
    // Sets every byte to 0.
    void clearPixels();
    // Copies the whole source with its top-left at (x, y), alpha included, without
    // blending; copies nothing unless the source fits entirely.
    void blit(const XKImage& source, int32_t x, int32_t y);
    // Every pixel of alpha 0 inside the top-left region takes the average colour of
    // its visible neighbours in the region (alpha stays 0); one without any becomes
    // all zeros. Keeps linear filtering at sprite edges from pulling in black.
    void bleedAlpha(int32_t regionWidth, int32_t regionHeight);
    void bleedAlphaAll();
    // Writes colour's RGB with alpha g for every coverage byte g != 0 whose target
    // (x + column, y + row) lies inside the buffer; rows of `columns` bytes. No blending.
    void stampGlyph(const uint8_t* coverage, int32_t x, int32_t y, int32_t columns, int32_t rows, uint32_t color);
    // The same, blended over what is there.
    void stampGlyphBlended(const uint8_t* coverage, int32_t x, int32_t y, int32_t columns, int32_t rows,
                           uint32_t color);

    // Queues one quad that hangs the picture around its anchor: the anchor pixel lands
    // on `position`, rotated by `angle` (radians) and scaled by `scale`. Before the
    // first upload the quad has zero size. Dropped silently when the batch is full.
    void draw(glm::vec2 position, float angle, float scale, float depth, uint32_t color) const;
    // The same, mirrored left to right around the anchor.
    void drawMirrored(glm::vec2 position, float angle, float scale, float depth, uint32_t color) const;
    void drawWhite(glm::vec2 position, float angle, float scale, float depth) const;
    void drawMirroredWhite(glm::vec2 position, float angle, float scale, float depth) const;
    // The picture's columns stretched along a polyline of `count` points (at least 2),
    // its middle row following the path; `widthScale` scales the cross-section.
    void drawAlongPath(const XKPathPoint* points, int32_t count, float widthScale, float depth,
                       uint32_t color) const;
    // The picture's rows laid along a straight lead-in from `start`, a quadratic curve
    // from `start` over `control` to `end` in `segmentCount` - 1 pieces, and a straight
    // tail; bendStartRow and bendEndRow are source-picture rows.
    void drawBent(glm::vec2 start, glm::vec2 startDir, glm::vec2 end, glm::vec2 endDir, glm::vec2 control,
                  float bendStartRow, float bendEndRow, int32_t segmentCount, float scale, float depth,
                  uint32_t color) const;

    uint8_t* m_pixels = nullptr;   // RGBA8, rows top to bottom, m_width x m_height x 4 bytes; owned
    int32_t m_width = 0;           // size of the (trimmed) buffer
    int32_t m_height = 0;
    int32_t m_trimX = 0;           // buffer's top-left pixel in the source picture
    int32_t m_trimY = 0;
    float m_anchorX = 0.0f;        // pivot in source-picture pixels (x right, y down)
    float m_anchorY = 0.0f;
    float m_offsetX = 0.0f;        // m_trimX - m_anchorX: buffer's top-left relative to the pivot
    float m_offsetY = 0.0f;        // m_trimY - m_anchorY
    int32_t m_sourceWidth = 0;     // source picture size before trimming
    int32_t m_sourceHeight = 0;
    XKTexRect m_texRect{0, 0, 0, 0}; // rectangle in the layer atlas, atlas pixels; all 0 until the first upload
    int32_t m_bufferIndex = -1;    // the image layer's position in the sprite batch's buffer list; -1: no layer
    std::string m_name;            // folder loader: folder + "/" + file name
};
