// PNG decoding into 8-bit RGBA pixels (every image, texture and CPU image of the
// game comes through here), and the clean-up pass for the colour of fully
// transparent pixels. Decoding is done by libpng from a copy of the file in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <png.h>

// Pictures beyond these sizes are refused before any pixel memory is taken: no atlas
// can hold them, and a damaged header must not make the loader ask for gigabytes.
constexpr int32_t kMaxPngSide = 16384;                // pixels, each direction
constexpr int64_t kMaxPngPixels = int64_t(1) << 26;   // pixels, width x height
constexpr uint64_t kMaxPngFileBytes = 256u << 20;     // bytes of one file: more than the largest picture needs

// The result of a PNG read. Pixel blocks are allocated with new[] and freed with
// delete[]; whoever detaches the block owns it from then on.
struct XKImageBuffer {
    uint8_t* pixels = nullptr; // width x height pixels, rows top to bottom, bytes R, G, B, A
    int32_t width = 0;
    int32_t height = 0;
    int32_t reserved = 0;
    int32_t colorType = 0; // PNG colour type of the file (0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA)

    XKImageBuffer() = default;
    ~XKImageBuffer() { freePixels(); }
    XKImageBuffer(const XKImageBuffer&) = delete;
    XKImageBuffer& operator=(const XKImageBuffer&) = delete;

    // Hands the pixel block to the caller; the record is left empty (size 0).
    uint8_t* detachPixels();
    // Frees the pixel block; the record is left empty (size 0).
    void freePixels();
};

// Decodes one PNG file into 8-bit RGBA, whatever its colour type and bit depth
// (palette, grey and 16-bit pictures are converted; pictures without alpha get 255).
// On any failure the buffer holds no pixels, one line is logged and false returned.
bool loadImageBufferRGBA(XKImageBuffer& buffer, const std::string& path);

// The same over bytes already in memory; sourceName only appears in error lines.
bool decodePngRGBA(XKImageBuffer& buffer, const uint8_t* data, size_t size, const std::string& sourceName);

// The read function handed to libpng: serves bytes from the in-memory cursor and
// raises a libpng error when the data ends before libpng's request is met.
void pngReadFromMemory(png_structp png, png_bytep destination, png_size_t length);

// Gives every fully transparent pixel that touches visible ones the average colour of
// those neighbours (alpha stays 0), so that filtering at sprite edges pulls in the
// sprite's own colour instead of black. Other pixels are left alone.
void fixTransparentPixels(XKImageBuffer& buffer);

// The pass behind fixTransparentPixels and the images' alpha bleeding, over the
// top-left width x height pixels of a block whose rows are rowPixels long: each pixel
// of alpha 0 takes the average RGB of its up to eight neighbours inside the region
// whose alpha is not 0 (each channel the sum times 1/count in float, truncated).
// With clearIsolated, a transparent pixel without such a neighbour becomes all zeros.
void averageIntoTransparentPixels(uint8_t* pixels, int32_t rowPixels, int32_t width, int32_t height,
                                  bool clearIsolated);
