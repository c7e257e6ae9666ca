// PNG decoding: every colour type and bit depth libpng writes comes out as 8-bit
// RGBA, damaged and foreign files fail cleanly with one error line and no pixels,
// and the clean-up pass colours only the transparent pixels next to visible ones.
#include "core/png_decoder.h"

#include "support/image_folder_fixtures.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// One pixel as the decoder must give it: bytes R, G, B, A.
struct Rgba {
    uint8_t r, g, b, a;
    // Defaulted equality compares all four bytes, which lets EXPECT_EQ compare whole pixels.
    bool operator==(const Rgba&) const = default;
};

// A picture to encode: colour type, bit depth, and per pixel the raw samples at that
// depth (one per channel; a palette index for palette pictures).
struct Encoding {
    // colorType and bitDepth go straight into png_set_IHDR, so they must form a pair that PNG
    // allows; otherwise libpng reports a write error.
    int colorType;
    int bitDepth;
    std::vector<std::vector<uint16_t>> samples; // width x height pixels, row by row
    // Left empty for non-palette pictures; when set it is written as PLTE, and every index in
    // samples must point into it.
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;        // tRNS of a palette picture
    // Selects Adam7 interlacing, which changes only the file layout; rgba8_interlaced expects the
    // same pixels as rgba8.
    bool interlaced = false;
    const png_color_16* transparent = nullptr; // tRNS of a grey or RGB picture
};

// Every test picture is 3 x 2, so samples, expected pixels and packed rows all describe six
// pixels.
constexpr int kWidth = 3;
constexpr int kHeight = 2;

// Packs samples into PNG rows: most significant bits first below 8 bits, big-endian
// at 16 bits.
std::vector<png_byte> packRow(const Encoding& e, int row)
{
    std::vector<png_byte> bytes;
    // Older bits shift out of the top of bitBuffer, but the 0xFF mask only ever takes the next
    // eight pending bits; 2-bit samples 0, 1, 2 leave bitBuffer 0b000110 with bits 6.
    uint32_t bitBuffer = 0;
    int bits = 0;
    for (int x = 0; x < kWidth; ++x) {
        for (uint16_t sample : e.samples[static_cast<size_t>(row * kWidth + x)]) {
            if (e.bitDepth == 16) {
                bytes.push_back(static_cast<png_byte>(sample >> 8));
                bytes.push_back(static_cast<png_byte>(sample & 0xFF));
            } else {
                // Samples must already fit in bitDepth bits, since the OR does not mask them.
                bitBuffer = (bitBuffer << e.bitDepth) | sample;
                bits += e.bitDepth;
                while (bits >= 8) {
                    bytes.push_back(static_cast<png_byte>((bitBuffer >> (bits - 8)) & 0xFF));
                    bits -= 8;
                }
            }
        }
    }
    // Leftover bits are padded with zeros on the right, so the 2-bit example above ends as the
    // byte 0b00011000 (24).
    if (bits > 0)
        bytes.push_back(static_cast<png_byte>((bitBuffer << (8 - bits)) & 0xFF));
    return bytes;
}

// Writes the picture to png_<name>.png in the working directory and returns that path, also after
// a write error.
std::string writeEncoded(const std::string& name, const Encoding& e)
{
    const std::string path = "png_" + name + ".png";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports write errors by longjmp back to this point, so the structs and the file are
    // released here before returning.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng could not write " << path;
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return path;
    }
    png_init_io(png, file);
    // Width and height come from kWidth and kHeight, not from samples, so samples must hold
    // exactly kWidth x kHeight entries.
    png_set_IHDR(png, info, kWidth, kHeight, e.bitDepth, e.colorType,
                 e.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!e.palette.empty())
        png_set_PLTE(png, info, e.palette.data(), static_cast<int>(e.palette.size()));
    if (!e.paletteAlpha.empty())
        png_set_tRNS(png, info, e.paletteAlpha.data(), static_cast<int>(e.paletteAlpha.size()), nullptr);
    if (e.transparent != nullptr)
        png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(e.transparent));
    // All rows are packed first; rows owns the bytes, so rowPointers stays valid while
    // png_write_image reads them.
    std::vector<std::vector<png_byte>> rows;
    for (int y = 0; y < kHeight; ++y)
        rows.push_back(packRow(e, y));
    std::vector<png_bytep> rowPointers;
    for (auto& row : rows)
        rowPointers.push_back(row.data());
    // Header, image and end are written in the order libpng's writer needs; png_write_image also
    // runs the Adam7 passes for interlaced pictures.
    png_write_info(png, info);
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return path;
}

// Unpacks the decoder's 4-bytes-per-pixel buffer into Rgba values, reading exactly width x height
// pixels with no row padding.
std::vector<Rgba> pixelsOf(const XKImageBuffer& buffer)
{
    std::vector<Rgba> pixels;
    for (int i = 0; i < buffer.width * buffer.height; ++i)
        pixels.push_back({buffer.pixels[i * 4], buffer.pixels[i * 4 + 1], buffer.pixels[i * 4 + 2],
                          buffer.pixels[i * 4 + 3]});
    return pixels;
}

// The fields are index, red, green, blue, gray as in png_color_16, so only gray is set here.
const png_color_16 kGreyKey{0, 0, 0, 0, 3};         // grey sample 3 (8-bit) is transparent
// Pixel 3 of rgb8_trns has this colour and so must come out with alpha 0.
const png_color_16 kRgbKey{0, 10, 20, 30, 0};      // RGB (10, 20, 30) is transparent

struct Case {
    const char* name;
    Encoding encoding;
    std::vector<Rgba> expected;
    // The PNG colour type code the decoder must record from the file (0 grey, 2 RGB, 3 palette, 4
    // grey with alpha, 6 RGBA), not the type of its RGBA output.
    int fileColorType;
};

std::vector<Case> colourCases()
{
    using S = std::vector<std::vector<uint16_t>>;
    // Four entries so that 2-bit indices reach every one; the same indices serve the 2-, 4- and
    // 8-bit palette cases, whose expected pixels are therefore identical.
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};
    const S paletteIndices = {{0}, {1}, {2}, {3}, {0}, {1}};
    const std::vector<Rgba> paletteOpaque = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                                             {9, 8, 7, 255},   {255, 0, 0, 255}, {0, 255, 0, 255}};
    // Expectations scale samples to 0..255: 2-bit 1 gives 255/3 = 85, 4-bit 1 gives 255/15 = 17,
    // and 16-bit samples keep their high byte, so 0x1234 gives 0x12 and 0xFF00 gives 255.
    // palette8_trns gives alpha only for entries 0 and 1, so the other entries stay opaque.
    return {
        {"grey1", {PNG_COLOR_TYPE_GRAY, 1, S{{0}, {1}, {0}, {1}, {1}, {0}}},
         {{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
          {0, 0, 0, 255}},
         0},
        {"grey2", {PNG_COLOR_TYPE_GRAY, 2, S{{0}, {1}, {2}, {3}, {0}, {3}}},
         {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}, {0, 0, 0, 255},
          {255, 255, 255, 255}},
         0},
        {"grey4", {PNG_COLOR_TYPE_GRAY, 4, S{{0}, {1}, {15}, {5}, {10}, {0}}},
         {{0, 0, 0, 255}, {17, 17, 17, 255}, {255, 255, 255, 255}, {85, 85, 85, 255}, {170, 170, 170, 255},
          {0, 0, 0, 255}},
         0},
        {"grey8", {PNG_COLOR_TYPE_GRAY, 8, S{{0}, {1}, {2}, {3}, {128}, {255}}},
         {{0, 0, 0, 255}, {1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {128, 128, 128, 255},
          {255, 255, 255, 255}},
         0},
        {"grey8_trns", {PNG_COLOR_TYPE_GRAY, 8, S{{0}, {1}, {2}, {3}, {128}, {255}}, {}, {}, false, &kGreyKey},
         {{0, 0, 0, 255}, {1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 0}, {128, 128, 128, 255}, {255, 255, 255, 255}},
         0},
        {"grey16", {PNG_COLOR_TYPE_GRAY, 16, S{{0}, {257}, {0x8000}, {0xFFFF}, {0x1234}, {0xFF00}}},
         {{0, 0, 0, 255}, {1, 1, 1, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}, {0x12, 0x12, 0x12, 255},
          {0xFF, 0xFF, 0xFF, 255}},
         0},
        {"grey_alpha8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, S{{10, 0}, {20, 50}, {30, 255}, {40, 1}, {50, 2}, {60, 3}}},
         {{10, 10, 10, 0}, {20, 20, 20, 50}, {30, 30, 30, 255}, {40, 40, 40, 1}, {50, 50, 50, 2}, {60, 60, 60, 3}},
         4},
        {"grey_alpha16",
         {PNG_COLOR_TYPE_GRAY_ALPHA, 16,
          S{{0x0A00, 0}, {0x1400, 0x3200}, {0x1E00, 0xFFFF}, {0x2800, 0x0100}, {0x3200, 0x0200}, {0x3C00, 0x0300}}},
         {{10, 10, 10, 0}, {20, 20, 20, 50}, {30, 30, 30, 255}, {40, 40, 40, 1}, {50, 50, 50, 2}, {60, 60, 60, 3}},
         4},
        {"rgb8", {PNG_COLOR_TYPE_RGB, 8, S{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 20, 30}, {255, 0, 0}, {0, 0, 255}}},
         {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 20, 30, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}},
         2},
        {"rgb8_trns",
         {PNG_COLOR_TYPE_RGB, 8, S{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 20, 30}, {255, 0, 0}, {0, 0, 255}}, {}, {},
          false, &kRgbKey},
         {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 20, 30, 0}, {255, 0, 0, 255}, {0, 0, 255, 255}},
         2},
        {"rgb16",
         {PNG_COLOR_TYPE_RGB, 16,
          S{{0x0100, 0x0200, 0x0300}, {0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}, {0x8080, 0x4040, 0x2020},
            {0, 0, 0}}},
         {{1, 2, 3, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0x80, 0x40, 0x20, 255}, {0, 0, 0, 255}},
         2},
        {"rgba8",
         {PNG_COLOR_TYPE_RGB_ALPHA, 8,
          S{{1, 2, 3, 0}, {4, 5, 6, 7}, {7, 8, 9, 255}, {10, 20, 30, 128}, {255, 0, 0, 255}, {0, 0, 255, 1}}},
         {{1, 2, 3, 0}, {4, 5, 6, 7}, {7, 8, 9, 255}, {10, 20, 30, 128}, {255, 0, 0, 255}, {0, 0, 255, 1}},
         6},
        {"rgba16",
         {PNG_COLOR_TYPE_RGB_ALPHA, 16,
          S{{0x0100, 0x0200, 0x0300, 0}, {0x0400, 0x0500, 0x0600, 0x0700}, {0x0700, 0x0800, 0x0900, 0xFFFF},
            {0x0A00, 0x1400, 0x1E00, 0x8000}, {0xFFFF, 0, 0, 0xFFFF}, {0, 0, 0xFFFF, 0x0100}}},
         {{1, 2, 3, 0}, {4, 5, 6, 7}, {7, 8, 9, 255}, {10, 20, 30, 128}, {255, 0, 0, 255}, {0, 0, 255, 1}},
         6},
        {"palette1", {PNG_COLOR_TYPE_PALETTE, 1, S{{0}, {1}, {0}, {1}, {0}, {1}}, {palette[0], palette[1]}},
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}},
         3},
        {"palette2", {PNG_COLOR_TYPE_PALETTE, 2, paletteIndices, palette}, paletteOpaque, 3},
        {"palette4", {PNG_COLOR_TYPE_PALETTE, 4, paletteIndices, palette}, paletteOpaque, 3},
        {"palette8", {PNG_COLOR_TYPE_PALETTE, 8, paletteIndices, palette}, paletteOpaque, 3},
        {"palette8_trns", {PNG_COLOR_TYPE_PALETTE, 8, paletteIndices, palette, {0, 128}},
         {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}, {9, 8, 7, 255}, {255, 0, 0, 0}, {0, 255, 0, 128}},
         3},
        {"rgba8_interlaced",
         {PNG_COLOR_TYPE_RGB_ALPHA, 8,
          S{{1, 2, 3, 0}, {4, 5, 6, 7}, {7, 8, 9, 255}, {10, 20, 30, 128}, {255, 0, 0, 255}, {0, 0, 255, 1}}, {}, {},
          true},
         {{1, 2, 3, 0}, {4, 5, 6, 7}, {7, 8, 9, 255}, {10, 20, 30, 128}, {255, 0, 0, 255}, {0, 0, 255, 1}},
         6},
    };
}

using fixtures::readFile;

} // namespace

// Each case writes its own file, then checks the size, the recorded colour type and every pixel; a
// failed load ends the whole test, since ASSERT returns from it.
TEST(PngDecoder, everyColourTypeAndBitDepthComesOutAsRgba8)
{
    for (const Case& c : colourCases()) {
        const std::string path = writeEncoded(c.name, c.encoding);
        XKImageBuffer buffer;
        ASSERT_TRUE(loadImageBufferRGBA(buffer, path)) << c.name;
        EXPECT_EQ(buffer.width, kWidth) << c.name;
        EXPECT_EQ(buffer.height, kHeight) << c.name;
        EXPECT_EQ(buffer.colorType, c.fileColorType) << c.name;
        const std::vector<Rgba> pixels = pixelsOf(buffer);
        ASSERT_EQ(pixels.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < pixels.size(); ++i) {
            EXPECT_EQ(pixels[i], c.expected[i])
                << c.name << " pixel " << i << " got " << int(pixels[i].r) << "," << int(pixels[i].g) << ","
                << int(pixels[i].b) << "," << int(pixels[i].a);
        }
    }
}

TEST(PngDecoder, damagedAndForeignFilesFailWithOneLineAndNoPixels)
{
    // The name check stops the test if the case list is reordered and index 11 no longer holds
    // rgba8.
    Case rgba = colourCases()[11];
    ASSERT_STREQ(rgba.name, "rgba8");
    const std::string good = readFile(writeEncoded("good", rgba.encoding));
    // The damage cases below cut and flip bytes at fixed offsets, so the file must be long enough
    // to contain them.
    ASSERT_GT(good.size(), 60u);

    // A broken pixel stream: flip bytes inside the IDAT data (the CRC then fails).
    std::string badData = good;
    // find locates the IDAT chunk type and its data starts four bytes later, so the flips at
    // idat+6 to idat+11 hit six data bytes past the two zlib header bytes.
    const size_t idat = badData.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    for (size_t i = idat + 6; i < idat + 12; ++i)
        badData[i] = static_cast<char>(badData[i] ^ 0x5A);

    // Each failure is one line that starts with the decoder's own text and names
    // the file and the reason (libpng's message where libpng gave up).
    struct Damage {
        const char* name;
        std::string bytes;
        const char* message;
        const char* reason;
    };
    // signature_only keeps the 8-byte signature, and cut_in_header ends just after IHDR's width
    // field. cut_in_pixels stops six bytes into the IDAT data, and cut_before_end drops the last
    // 12 bytes, the size of an empty IEND chunk.
    const Damage damages[] = {
        {"empty", "", "is not recognized as a PNG file.", "shorter than the signature"},
        {"gif", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13), "is not recognized as a PNG file.",
         "no PNG signature"},
        {"signature_only", good.substr(0, 8), "Error during init_io", "unexpected end of PNG data"},
        {"cut_in_header", good.substr(0, 20), "Error during init_io", "unexpected end of PNG data"},
        {"cut_in_pixels", good.substr(0, idat + 10), "Error during read_image.", "unexpected end of PNG data"},
        {"cut_before_end", good.substr(0, good.size() - 12), "Error during read_image.", "unexpected end of PNG data"},
        {"broken_pixels", badData, "Error during read_image.", ".png: IDAT: "}, // libpng names the chunk
    };
    for (const Damage& d : damages) {
        // The log is cleared for each case, so a count of 1 means this load alone wrote the
        // message exactly once.
        fixtures::clearErrorLog();
        const std::string path = std::string("damaged_") + d.name + ".png";
        fixtures::writeText(path, d.bytes);
        XKImageBuffer buffer;
        EXPECT_FALSE(loadImageBufferRGBA(buffer, path)) << d.name;
        // A failed decode must leave the buffer empty: null pixels and zero size.
        EXPECT_EQ(buffer.pixels, nullptr) << d.name;
        EXPECT_EQ(buffer.width, 0) << d.name;
        EXPECT_EQ(buffer.height, 0) << d.name;
        const std::string log = fixtures::errorLog();
        EXPECT_EQ(fixtures::countOccurrences(log, d.message), 1) << d.name << "\n" << log;
        // The line holding the message is cut out so that the path and the reason are checked on
        // that same line rather than anywhere in the log.
        const size_t at = log.find(d.message);
        const size_t start = at == std::string::npos ? 0 : log.rfind('\n', at) + 1; // npos + 1 is 0
        // If no newline follows, find returns npos and substr takes the rest of the log.
        const std::string line = at == std::string::npos ? "" : log.substr(start, log.find('\n', at) - start);
        EXPECT_NE(line.find(path), std::string::npos) << d.name << "\n" << log;
        EXPECT_NE(line.find(d.reason), std::string::npos) << d.name << "\n" << log;
    }

    fixtures::clearErrorLog();
    XKImageBuffer missing;
    // The trailing newline in the expected text makes the match end at the line's end, so nothing
    // may follow the system's reason.
    EXPECT_FALSE(loadImageBufferRGBA(missing, "no_such_picture.png"));
    EXPECT_EQ(fixtures::countInErrorLog(
                  "File no_such_picture.png could not be opened for reading. (No such file or directory)\n"),
              1) << fixtures::errorLog();

    // A folder named like a picture: its name and why, never an absurd size.
    std::filesystem::create_directories("folder_picture.png");
    fixtures::clearErrorLog();
    XKImageBuffer folder;
    EXPECT_FALSE(loadImageBufferRGBA(folder, "folder_picture.png"));
    EXPECT_EQ(fixtures::countInErrorLog("folder_picture.png (is a folder)"), 1) << fixtures::errorLog();
    // Zero matches of "too large" shows the folder is refused as a folder, not by a size check.
    EXPECT_EQ(fixtures::countInErrorLog("too large"), 0) << fixtures::errorLog();
}

TEST(PngDecoder, refusesSizesNoAtlasCouldHoldBeforeAllocating)
{
    // A valid header claiming 40000 x 2 pixels (no image data needed: the refusal
    // comes first).
    Case rgba = colourCases()[11];
    // Starts from valid rgba8 bytes, so only the width differs from a file that decodes.
    std::string bytes = readFile(writeEncoded("wide", rgba.encoding));
    // IHDR width is at offset 16 (big-endian); fix the CRC by recomputing it.
    const uint32_t width = 40000;
    bytes[16] = static_cast<char>(width >> 24);
    bytes[17] = static_cast<char>(width >> 16);
    bytes[18] = static_cast<char>(width >> 8);
    bytes[19] = static_cast<char>(width);
    // The CRC covers the chunk type and the 13 data bytes, 17 bytes from offset 12, and is stored
    // right after them at 29 to 32; recomputing it keeps the refusal from coming from a checksum
    // error.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
    bytes[29] = static_cast<char>(crc >> 24);
    bytes[30] = static_cast<char>(crc >> 16);
    bytes[31] = static_cast<char>(crc >> 8);
    bytes[32] = static_cast<char>(crc);
    XKImageBuffer buffer;
    // Calls the in-memory decoder directly on the patched bytes, with no file in between.
    EXPECT_FALSE(decodePngRGBA(buffer, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "wide"));
    EXPECT_EQ(buffer.pixels, nullptr);
}

TEST(PngDecoder, detachHandsOverThePixelsAndEmptiesTheRecord)
{
    Case rgba = colourCases()[11];
    XKImageBuffer buffer;
    ASSERT_TRUE(loadImageBufferRGBA(buffer, writeEncoded("detach", rgba.encoding)));
    // After detaching, the caller owns the array and the record holds null pixels and zero size.
    uint8_t* pixels = buffer.detachPixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(buffer.pixels, nullptr);
    EXPECT_EQ(buffer.width, 0);
    EXPECT_EQ(buffer.height, 0);
    // Pixel 3 of rgba8 is (10, 20, 30, 128), so byte 12 is its red value, 10.
    EXPECT_EQ(pixels[4 * 3 + 0], 10);
    delete[] pixels;
}

TEST(PngDecoder, fixTransparentPixelsColoursOnlyNeighboursOfVisiblePixels)
{
    struct FixCase {
        const char* name;
        int width, height;
        std::vector<Rgba> before, after;
    };
    // Alpha never changes, only colour, and diagonal neighbours count. A transparent pixel with no
    // visible neighbour keeps its colour, as all_clear and the last pixel of far_from_visible
    // show.
    const FixCase cases[] = {
        {"red_beside_clear", 2, 1, {{255, 0, 0, 255}, {0, 0, 0, 0}}, {{255, 0, 0, 255}, {255, 0, 0, 0}}},
        {"all_clear", 2, 2, {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {0, 0, 0, 0}},
         {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {0, 0, 0, 0}}},
        // Between red and blue the average, truncated; the far pixel keeps its colour
        // (a changed pixel never counts as a neighbour).
        {"between_two", 4, 1, {{255, 0, 0, 255}, {9, 9, 9, 0}, {0, 0, 255, 255}, {0, 0, 0, 0}},
         {{255, 0, 0, 255}, {127, 0, 127, 0}, {0, 0, 255, 255}, {0, 0, 255, 0}}},
        {"far_from_visible", 3, 1, {{30, 60, 90, 128}, {0, 0, 0, 0}, {5, 5, 5, 0}},
         {{30, 60, 90, 128}, {30, 60, 90, 0}, {5, 5, 5, 0}}},
        // Three visible neighbours of 10, 20, 30 in red: 60 x (1/3) truncated.
        {"three_neighbours", 2, 2, {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {0, 0, 0, 0}},
         {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {20, 0, 0, 0}}},
    };
    for (const FixCase& c : cases) {
        XKImageBuffer buffer;
        buffer.width = c.width;
        buffer.height = c.height;
        // The buffer is filled by hand; fixTransparentPixels then changes it in place.
        buffer.pixels = new uint8_t[c.before.size() * 4];
        for (size_t i = 0; i < c.before.size(); ++i) {
            buffer.pixels[i * 4] = c.before[i].r;
            buffer.pixels[i * 4 + 1] = c.before[i].g;
            buffer.pixels[i * 4 + 2] = c.before[i].b;
            buffer.pixels[i * 4 + 3] = c.before[i].a;
        }
        fixTransparentPixels(buffer);
        const std::vector<Rgba> after = pixelsOf(buffer);
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i], c.after[i]) << c.name << " pixel " << i << " got " << int(after[i].r) << ","
                                            << int(after[i].g) << "," << int(after[i].b) << "," << int(after[i].a);
    }
}

namespace {

// The bleed as defined, pixel by pixel: a transparent pixel takes the truncated mean
// of its visible neighbours (of the original picture); without any, its colour is
// cleared when asked.
std::vector<uint8_t> bleedByDefinition(const std::vector<uint8_t>& source, int32_t rowPixels, int32_t width,
    int32_t height, bool clearIsolated)
{
    // Neighbours are read from source and written to result, so a pixel coloured in this pass
    // never feeds another one.
    std::vector<uint8_t> result = source;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // rowPixels is the row stride in pixels and width the region's width, so pixels from
            // width to rowPixels - 1 in each row are neither read nor written.
            const size_t at = (static_cast<size_t>(y) * rowPixels + x) * 4;
            // Only alpha 0 counts as transparent; any nonzero alpha makes a pixel visible.
            if (source[at + 3] != 0)
                continue;
            int sum[3] = {0, 0, 0};
            int count = 0;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t nx = x + dx;
                    const int32_t ny = y + dy;
                    // The neighbourhood is the eight surrounding pixels, cut off at the region's
                    // edges rather than the stride's.
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t n = (static_cast<size_t>(ny) * rowPixels + nx) * 4;
                    if (source[n + 3] == 0)
                        continue;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += source[n + c];
                    ++count;
                }
            }
            for (int c = 0; c < 3; ++c) {
                // The sum times the float reciprocal, truncated by the cast, is the exact value
                // the tested code must match byte for byte; 60 x (1/3.0f) gives 20.
                if (count > 0)
                    result[at + c] = static_cast<uint8_t>(static_cast<float>(sum[c]) * (1.0f / static_cast<float>(count)));
                else if (clearIsolated)
                    result[at + c] = 0;
            }
        }
    }
    return result;
}

} // namespace

// The atlas bleeds whole atlases of mostly empty or glyph-sparse pixels and skips the
// pixels no visible pixel touches: the result is the definition's, for pictures
// from empty to dense, in a region of a wider picture, at every edge.
TEST(PngDecoder, bleedingMatchesItsDefinitionEverywhere)
{
    struct Case {
        int32_t rowPixels, width, height;
        int visiblePercent;
    };
    // Covers a single pixel, a single row and a single column, an all-transparent atlas, sparse to
    // dense 64 x 48 pictures, and regions narrower than their rows (61 of 80, 33 of 33).
    const Case cases[] = {{1, 1, 1, 50}, {7, 7, 1, 30}, {1, 1, 9, 30}, {64, 64, 48, 0}, {64, 64, 48, 2},
        {64, 64, 48, 20}, {64, 64, 48, 90}, {80, 61, 33, 10}, {33, 33, 70, 50}};
    // A fixed seed makes every run test the same pictures.
    std::mt19937 random(42);
    for (const Case& c : cases) {
        for (const bool clearIsolated : {false, true}) {
            // The picture spans the full stride, so the columns outside the region also hold
            // random content, which must survive unchanged.
            std::vector<uint8_t> picture(static_cast<size_t>(c.rowPixels) * c.height * 4);
            for (size_t i = 0; i < picture.size(); i += 4) {
                for (int k = 0; k < 3; ++k)
                    picture[i + k] = static_cast<uint8_t>(random());
                // Visible pixels get alpha 1 to 255, never 0, so visiblePercent alone decides
                // which pixels are transparent.
                picture[i + 3] = static_cast<int>(random() % 100) < c.visiblePercent ? static_cast<uint8_t>(1 + random() % 255) : 0;
            }
            const std::vector<uint8_t> expected = bleedByDefinition(picture, c.rowPixels, c.width, c.height, clearIsolated);
            // The call works in place, and both vectors cover the whole stride, so the equality
            // also checks the pixels outside the region.
            averageIntoTransparentPixels(picture.data(), c.rowPixels, c.width, c.height, clearIsolated);
            EXPECT_EQ(picture, expected) << c.width << " x " << c.height << " in rows of " << c.rowPixels << ", "
                                         << c.visiblePercent << "% visible, clear " << clearIsolated;
        }
    }
}
