// PNG decoding through libpng (see png_decoder.h). libpng reports errors by
// longjmp, so the code between setjmp and the end of decoding keeps only plain
// data that needs no destructor.
#include "core/png_decoder.h"

#include "core/log.h"
#include "core/paths.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr size_t kPngSignatureSize = 8; // bytes

struct MemoryCursor {
    const uint8_t* data;
    size_t remaining;
};

} // namespace

uint8_t* XKImageBuffer::detachPixels()
{
    uint8_t* block = pixels;
    pixels = nullptr;
    width = 0;
    height = 0;
    return block;
}

void XKImageBuffer::freePixels()
{
    delete[] pixels;
    pixels = nullptr;
    width = 0;
    height = 0;
}

void pngReadFromMemory(png_structp png, png_bytep destination, png_size_t length)
{
    auto* cursor = static_cast<MemoryCursor*>(png_get_io_ptr(png));
    if (cursor == nullptr)
        return;
    if (cursor->remaining >= length) {
        std::memcpy(destination, cursor->data, length);
        cursor->data += length;
        cursor->remaining -= length;
        return;
    }
    // libpng asks for exactly what it needs; handing it less would leave it to
    // decode whatever the destination held before.
    std::memcpy(destination, cursor->data, cursor->remaining);
    std::memset(destination + cursor->remaining, 0, length - cursor->remaining);
    cursor->data += cursor->remaining;
    cursor->remaining = 0;
    png_error(png, "unexpected end of PNG data");
}

namespace {

constexpr size_t kPngReasonBytes = 200; // of libpng's error message kept for the log line

// What libpng said when it gave up, kept for the one error line of the decode.
struct PngErrorText {
    char text[kPngReasonBytes] = "unknown libpng error";
};

// libpng's error callback: keeps the message, then returns to the decode's error
// point as libpng's own handler would (it must not return).
[[noreturn]] void keepPngError(png_structp png, png_const_charp message)
{
    if (auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png)); error != nullptr && message != nullptr)
        std::snprintf(error->text, sizeof(error->text), "%s", message);
    png_longjmp(png, 1);
}

// libpng's warnings (unknown chunks, sRGB profiles and the like) are not errors.
void ignorePngWarning(png_structp, png_const_charp) {}

// Stages of a decode, to name where a libpng error struck.
enum class PngStage { header, pixels };

// Runs libpng over the cursor. Returns false after logging on any failure; on
// success the buffer owns the pixels. Only plain data lives across setjmp, and
// libpng's message lands in error, which the caller holds so that it survives
// the longjmp.
bool decodeWithLibpng(XKImageBuffer& buffer, MemoryCursor& cursor, const char* sourceName, PngErrorText& error)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, keepPngError, ignorePngWarning);
    if (png == nullptr) {
        logError("png_create_read_struct failed. %s: %s\n", sourceName, "libpng could not set up a decoder");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        logError("png_create_info_struct failed. %s: %s\n", sourceName, "out of memory");
        return false;
    }

    // Written after setjmp and read after a longjmp: volatile keeps their values.
    uint8_t* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    volatile PngStage stage = PngStage::header;

    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete[] rows;
        delete[] pixels;
        buffer.pixels = nullptr;
        buffer.width = 0;
        buffer.height = 0;
        logError(stage == PngStage::header ? "Error during init_io %s: %s\n" : "Error during read_image. %s: %s\n",
                 sourceName, error.text);
        return false;
    }

    png_set_read_fn(png, &cursor, pngReadFromMemory);
    png_set_sig_bytes(png, static_cast<int>(kPngSignatureSize));
    // Refuse absurd sizes before libpng or this code allocates for them.
    png_set_user_limits(png, static_cast<png_uint_32>(kMaxPngSide), static_cast<png_uint_32>(kMaxPngSide));
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    buffer.colorType = colorType;
    stage = PngStage::pixels;

    if (width == 0 || height == 0 || static_cast<int64_t>(width) * height > kMaxPngPixels)
        png_error(png, "picture size out of range");

    // Bring every colour type and bit depth to 8-bit RGBA.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER); // only acts when there is no alpha
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
        png_error(png, "row layout is not 8-bit RGBA after conversion");

    pixels = new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 4];
    rows = new (std::nothrow) png_bytep[height];
    if (pixels == nullptr || rows == nullptr)
        png_error(png, "out of memory for the pixels");
    for (png_uint_32 row = 0; row < height; ++row)
        rows[row] = pixels + static_cast<size_t>(row) * width * 4;

    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    delete[] rows;

    buffer.pixels = pixels;
    buffer.width = static_cast<int32_t>(width);
    buffer.height = static_cast<int32_t>(height);
    return true;
}

} // namespace

bool decodePngRGBA(XKImageBuffer& buffer, const uint8_t* data, size_t size, const std::string& sourceName)
{
    buffer.freePixels();
    buffer.colorType = 0;
    if (data == nullptr || size < kPngSignatureSize) {
        logError("File %s is not recognized as a PNG file. (%zu bytes, shorter than the signature)\n",
                 sourceName.c_str(), data == nullptr ? size_t{0} : size);
        return false;
    }
    if (png_sig_cmp(data, 0, kPngSignatureSize) != 0) {
        logError("File %s is not recognized as a PNG file. (no PNG signature)\n", sourceName.c_str());
        return false;
    }
    MemoryCursor cursor{data + kPngSignatureSize, size - kPngSignatureSize};
    PngErrorText error;
    return decodeWithLibpng(buffer, cursor, sourceName.c_str(), error);
}

bool loadImageBufferRGBA(XKImageBuffer& buffer, const std::string& path)
{
    buffer.freePixels();
    std::vector<uint8_t> bytes;
    switch (readBoundedFile(path, kMaxPngFileBytes, bytes)) {
    case XKBoundedRead::kRead:
        return decodePngRGBA(buffer, bytes.data(), bytes.size(), path);
    case XKBoundedRead::kMissing: {
        const int reason = errno;
        logError("File %s could not be opened for reading. (%s)\n", path.c_str(), std::strerror(reason));
        return false;
    }
    case XKBoundedRead::kTooLarge:
        logRefusedFile(path, kMaxPngFileBytes);
        return false;
    case XKBoundedRead::kFailed:
        return false;
    }
    return false;
}

void averageIntoTransparentPixels(uint8_t* pixels, int32_t rowPixels, int32_t width, int32_t height,
                                  bool clearIsolated)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    const auto alphaAt = [pixels, rowPixels](int32_t x, int32_t y) {
        return pixels[(static_cast<size_t>(y) * rowPixels + x) * 4 + 3];
    };
    // Most transparent pixels (the empty parts of an atlas, the space around glyphs)
    // have no visible neighbour at all: per row, a column mask of the visible pixels
    // of the rows above, at and below, widened by one column, finds them without
    // looking at their eight neighbours one by one. Alpha never changes here, so
    // the result does not depend on the order the pixels are visited in.
    std::vector<uint8_t> column(static_cast<size_t>(width));
    std::vector<uint8_t> nearby(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool visible = alphaAt(x, y) != 0 || (y > 0 && alphaAt(x, y - 1) != 0)
                || (y + 1 < height && alphaAt(x, y + 1) != 0);
            column[static_cast<size_t>(x)] = visible ? 1 : 0;
        }
        for (int32_t x = 0; x < width; ++x) {
            const bool near = column[static_cast<size_t>(x)] != 0 || (x > 0 && column[static_cast<size_t>(x) - 1] != 0)
                || (x + 1 < width && column[static_cast<size_t>(x) + 1] != 0);
            nearby[static_cast<size_t>(x)] = near ? 1 : 0;
        }
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = pixels + (static_cast<size_t>(y) * rowPixels + x) * 4;
            if (pixel[3] != 0)
                continue;
            if (nearby[static_cast<size_t>(x)] == 0) {
                if (clearIsolated)
                    pixel[0] = pixel[1] = pixel[2] = 0;
                continue;
            }
            int sum[3] = {0, 0, 0};
            int count = 0;
            for (int32_t ny = y - 1; ny <= y + 1; ++ny) {
                if (ny < 0 || ny >= height)
                    continue;
                for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
                    if (nx < 0 || nx >= width || (nx == x && ny == y))
                        continue;
                    const uint8_t* neighbour = pixels + (static_cast<size_t>(ny) * rowPixels + nx) * 4;
                    if (neighbour[3] == 0)
                        continue;
                    sum[0] += neighbour[0];
                    sum[1] += neighbour[1];
                    sum[2] += neighbour[2];
                    ++count;
                }
            }
            // nearby says a neighbour is visible: count is at least 1.
            const float inverse = 1.0f / static_cast<float>(count);
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<uint8_t>(static_cast<float>(sum[c]) * inverse);
        }
    }
}

void fixTransparentPixels(XKImageBuffer& buffer)
{
    averageIntoTransparentPixels(buffer.pixels, buffer.width, buffer.width, buffer.height, false);
}
