// XKTypeface: one font file opened with FreeType at one pixel size, with a cache of
// rendered glyphs and a table of kerning pairs. It lays UTF-8 text out into glyph
// placements and renders them on the CPU into XKImage pictures, which then go to an
// image layer like any other image. Nothing here touches OpenGL.
#pragma once

#include "core/ref_counted.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class XKImage;

constexpr int32_t kKerningCacheSide = 256;  // glyph indices 0..255 come from the table
// A font file may be damaged: what is larger than these is not drawn.
constexpr int32_t kMaxGlyphEms = 4;          // a glyph's size, bearings and advance, in em
constexpr int32_t kMaxTextImageSide = 4096;  // pixels: a laid-out text's width or height

// How far a text's layout may run before it is refused as too large to draw.
enum class XKTextExtent {
    kOneLine, // within one picture's width
    kWrapped, // within the lines one picture's height can hold, each a picture wide
};
constexpr int32_t kFreeTypeDpi = 72;        // character size resolution: 1 pt = 1 px
constexpr uint32_t kSpaceCodePoint = 32;
constexpr uint64_t kMaxFontFileBytes = 64u << 20; // bytes of one font file

// A 26.6 pen position to the nearest whole pixel, halves up (37/64 -> 1, 31/64 -> 0).
int32_t penToPixel(int64_t pen);

// Opens the process-wide FreeType library once; later calls do nothing. A failure is
// logged and the library stays unopened (every typeface load then fails).
void initFreeType();
bool isFreeTypeReady();

// One rendered glyph: 8-bit anti-aliased coverage and its placement metrics.
struct XKGlyph {
    int32_t rows = 0;   // bitmap height, pixels
    int32_t width = 0;  // bitmap width, pixels
    std::unique_ptr<uint8_t[]> coverage; // rows x width bytes, row after row
    int32_t left = 0;   // pen position to the bitmap's left edge, pixels
    int32_t top = 0;    // baseline up to the bitmap's top row, pixels
    int32_t advanceX = 0; // 26.6
    int32_t advanceY = 0; // 26.6
};

// One laid-out character.
struct XKGlyphPlacement {
    const XKGlyph* glyph = nullptr; // owned by the typeface
    int32_t x = 0;  // pen position, whole pixels
    int32_t y = 0;  // always 0: one baseline
    uint32_t codePoint = 0;
};

// One line of a multi-line rendering.
struct XKTextLine {
    int32_t first = 0;     // index of the first placement
    int32_t last = 0;      // index of the last placement
    int32_t baselineY = 0;
    int32_t xOffset = 0;   // added to the placements' x so that the line starts at 0
    int32_t width = 0;     // pixels from the line start to its last glyph's right edge
};

// For text bounds x and y are the distances from the ink's left and top edges to the
// pen origin (start of the baseline); width and height are the ink's size in pixels.
struct XKTextRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// Text alignments of XKTypeface::drawText.
enum XKTextAlign : int32_t {
    kTextAlignLeft = 0,
    kTextAlignRight = 1,
    kTextAlignCentered = 2,       // both ways
    kTextAlignCenteredAcross = 3, // horizontally only
};

class XKTypeface : public XKRefCounted {
public:
    XKTypeface();
    ~XKTypeface() override;
    XKTypeface(const XKTypeface&) = delete;
    XKTypeface& operator=(const XKTypeface&) = delete;

    // Opens the font (a data-relative name, or an absolute path) at `pixelSize`
    // pixels per em, selects its Unicode map and fills the kerning table. False with
    // one line logged on failure.
    bool load(const std::string& fileName, int32_t pixelSize);
    // The same over the bytes of a font file already in memory (kept as long as the
    // face lives); fileName only names the font in error lines and getFileName.
    bool loadFromBytes(std::vector<uint8_t> bytes, const std::string& fileName, int32_t pixelSize);

    // The rendered glyph, cached on first use; null (nothing cached) when FreeType
    // cannot load or render it.
    const XKGlyph* getGlyph(uint32_t glyphIndex);
    // Unfitted kerning (x, y) in 26.6; (0, 0) when either index is 0.
    void getKerning(uint32_t left, uint32_t right, int32_t& x, int32_t& y) const;
    void buildKerningCache();
    bool hasKerningCache() const { return m_kerning != nullptr; }
    bool usesKerning() const;

    // Face metrics at this size, pixels.
    float getAscender() const;
    int32_t getLineHeight() const;  // whole pixels
    int32_t getDescender() const;   // whole pixels, negative below the baseline

    // Lays valid UTF-8 out on one baseline. Invalid text, an empty text or a typeface
    // without a face gives no placements and zero bounds, and so does a text whose
    // ink would be wider or higher than kMaxTextImageSide (logged once per typeface).
    // Characters whose glyph cannot be rendered, or is larger than kMaxGlyphEms em,
    // are skipped.
    // A text laid out as one line must fit a picture; one that is to be wrapped
    // (kWrapped) may run on for as long as the lines of a picture can hold it.
    void layoutText(const std::string& text, std::vector<XKGlyphPlacement>& placements, XKTextRect& bounds,
        XKTextExtent extent = XKTextExtent::kOneLine);
    XKTextRect measureText(const std::string& text);

    // A new image (count 0, owned by the caller) with the text on one line; its
    // anchor is the pen origin. A blank 1 x 1 image when there is no ink.
    XKImage* renderTextImage(const std::string& text, uint32_t color, bool blend);
    // A new image with the text wrapped at `maxWidth` pixels, each line centred. A
    // word wider than a line is broken inside; the character at the break starts the
    // next line. A blank 1 x 1 image (lineCount 1) when a line cannot hold even its
    // first character, (lineCount 0) when there is nothing to lay out, and (lineCount
    // the lines laid out so far) when the lines would be higher than kMaxTextImageSide.
    XKImage* renderCenteredTextImage(const std::string& text, uint32_t color, int32_t maxWidth, int32_t& lineCount);
    // Draws one line into an existing image inside `rect` by alignment; returns the
    // ink rectangle (x, y - height, width, height), or all zeros when nothing is laid out.
    XKTextRect drawText(const std::string& text, XKImage& image, const XKTextRect& rect, int32_t alignment,
                        uint32_t color);

    const std::string& getFileName() const { return m_fileName; }
    int32_t getPixelSize() const { return m_pixelSize; }
    size_t getCachedGlyphCount() const { return m_glyphs.size(); }
    uint32_t getGlyphIndex(uint32_t codePoint) const;

private:
    // Logs the first glyph or text of this typeface that is too large to be drawn.
    void reportOversize(const std::string& what);

    struct Face;
    std::unique_ptr<Face> m_face;                      // null until loaded
    std::vector<std::unique_ptr<XKGlyph>> m_glyphs;    // in order of first use
    std::unordered_map<uint32_t, size_t> m_glyphIndex; // FreeType glyph index -> position in m_glyphs
    std::unique_ptr<int32_t[]> m_kerning;              // 65536 (x, y) pairs, or null
    std::string m_fileName;
    int32_t m_pixelSize = 0;
    bool m_reportedOversize = false; // an oversized glyph or text was logged
};

// Draws placements first..last at (x, y) into the image: each glyph's coverage goes
// into the alpha of its pixels, the colour into their RGB; blended over what the
// image holds, or replacing it.
void blitGlyphRun(const std::vector<XKGlyphPlacement>& placements, int32_t first, int32_t last, int32_t x,
                  int32_t y, XKImage& image, uint32_t color, bool blend);
