// XKTypeface (see typeface.h): FreeType faces, the glyph cache, kerning and the CPU
// text renderers.
#include "render/typeface.h"

#include "core/log.h"
#include "core/paths.h"
#include "render/image.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <utf8.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Stays null until initFreeType succeeds; every face is opened through it.
FT_Library s_library = nullptr;
// Set before the init attempt, so a failed init is never retried.
bool s_libraryTried = false;

} // namespace

int32_t penToPixel(int64_t pen)
{
    // 32 is half a pixel in 26.6. Below zero: -40 + 32 = -8, and -8 >> 6 = -1.
    return static_cast<int32_t>((pen + 32) >> 6); // arithmetic shift: floor, also below 0
}


// ~Face's body runs before the members are destroyed, so FT_Done_Face sees the bytes still alive.
struct XKTypeface::Face {
    std::vector<uint8_t> bytes; // the font file: FreeType reads it for as long as the face lives
    FT_Face face = nullptr;
    ~Face()
    {
        if (face)
            FT_Done_Face(face);
    }
};

void initFreeType()
{
    if (s_libraryTried)
        return;
    s_libraryTried = true;
    // Reset to null so that isFreeTypeReady reports false after a failed init.
    if (FT_Init_FreeType(&s_library) != 0) {
        s_library = nullptr;
        logError("Error during freetype init.\n");
    }
}

bool isFreeTypeReady()
{
    return s_library != nullptr;
}

XKTypeface::XKTypeface() = default;
XKTypeface::~XKTypeface() = default;

bool XKTypeface::load(const std::string& fileName, int32_t pixelSize)
{
    const std::string path = makeDataPath(fileName);
    std::vector<uint8_t> bytes;
    const XKBoundedRead read = readBoundedFile(path, kMaxFontFileBytes, bytes);
    // errno is saved at once, before any call that might change it.
    const int reason = errno;
    if (read != XKBoundedRead::kRead) {
        // A failed read clears the typeface just as loadFromBytes does, and keeps the name for
        // getFileName.
        m_fileName = fileName;
        m_pixelSize = pixelSize;
        m_face.reset();
        m_glyphs.clear();
        m_glyphIndex.clear();
        m_kerning.reset();
        // Only the missing-file and too-large results write a line here.
        if (read == XKBoundedRead::kMissing)
            logError("Error loading font. %s (%s)\n", path.c_str(), std::strerror(reason));
        else if (read == XKBoundedRead::kTooLarge)
            logError("Error loading font. %s (%s)\n", path.c_str(),
                describeRefusedFile(reason, kMaxFontFileBytes).c_str());
        return false;
    }
    return loadFromBytes(std::move(bytes), fileName, pixelSize);
}

bool XKTypeface::loadFromBytes(std::vector<uint8_t> bytes, const std::string& fileName, int32_t pixelSize)
{
    // State is cleared first, so every failure below leaves a typeface without a face. Glyph
    // pointers handed out earlier belong to destroyed glyphs.
    m_fileName = fileName;
    m_pixelSize = pixelSize;
    m_face.reset();
    m_glyphs.clear();
    m_glyphIndex.clear();
    m_kerning.reset();
    // initFreeType must have succeeded before any load.
    if (!s_library) {
        logError("Error loading font. %s\n", fileName.c_str());
        return false;
    }
    auto face = std::make_unique<Face>();
    // The bytes move into the Face before opening, so FreeType reads the buffer the Face owns.
    face->bytes = std::move(bytes);
    const FT_Error openError = FT_New_Memory_Face(s_library, face->bytes.data(),
        static_cast<FT_Long>(face->bytes.size()), 0, &face->face);
    if (openError != 0) {
        // Null keeps ~Face from calling FT_Done_Face on a face that never opened.
        face->face = nullptr;
        // From memory, FreeType reports bytes of no font format it knows as a read
        // past their end when its probes run out of them.
        if (openError == FT_Err_Unknown_File_Format || openError == FT_Err_Invalid_Stream_Operation)
            logError("Error loading font: FT_Err_Unknown_File_Format %s\n", fileName.c_str());
        else
            logError("Error loading font. %s\n", fileName.c_str());
        return false;
    }
    // The size is in 26.6 at 72 dpi: 16 px gives 1024. The cast comes before the multiply so that
    // the product is taken as FT_F26Dot6.
    if (FT_Set_Char_Size(face->face, 0, static_cast<FT_F26Dot6>(pixelSize) * 64, kFreeTypeDpi, kFreeTypeDpi) != 0) {
        logError("Error setting char size. %s\n", fileName.c_str());
        // The local Face is destroyed on return, closing the face, and m_face stays null.
        return false;
    }
    if (FT_Select_Charmap(face->face, FT_ENCODING_UNICODE) != 0) {
        logError("Error setting char map for typeface. %s\n", fileName.c_str());
        return false;
    }
    // The face is kept only after opening, sizing and charmap selection have all succeeded.
    m_face = std::move(face);
    buildKerningCache();
    return true;
}

void XKTypeface::buildKerningCache()
{
    m_kerning.reset();
    if (!m_face)
        return;
    // 256 x 256 pairs of int32 values: 131072 entries.
    auto table = std::make_unique<int32_t[]>(static_cast<size_t>(kKerningCacheSide) * kKerningCacheSide * 2);
    for (int32_t right = 0; right < kKerningCacheSide; ++right) {
        for (int32_t left = 0; left < kKerningCacheSide; ++left) {
            FT_Vector v;
            // The first error abandons the table. m_kerning stays null, so usesKerning is false,
            // and getKerning asks FreeType pair by pair.
            if (FT_Get_Kerning(m_face->face, static_cast<FT_UInt>(left), static_cast<FT_UInt>(right),
                               FT_KERNING_UNFITTED, &v) != 0)
                return; // no table: kerning is never applied
            // Pair (left 3, right 2) sits at (3 + 2 * 256) * 2 = 1030 and 1031.
            const size_t at = (static_cast<size_t>(left) + static_cast<size_t>(right) * kKerningCacheSide) * 2;
            table[at] = static_cast<int32_t>(v.x);
            table[at + 1] = static_cast<int32_t>(v.y);
        }
    }
    m_kerning = std::move(table);
}

bool XKTypeface::usesKerning() const
{
    return m_face && FT_HAS_KERNING(m_face->face) && m_kerning;
}

void XKTypeface::getKerning(uint32_t left, uint32_t right, int32_t& x, int32_t& y) const
{
    x = 0;
    y = 0;
    // Index 0 is the missing glyph and never kerns.
    if (left == 0 || right == 0 || !m_face)
        return;
    // Indices of 256 and up, or a missing table, go straight to FreeType; an error there leaves
    // (0, 0).
    if (left >= static_cast<uint32_t>(kKerningCacheSide) || right >= static_cast<uint32_t>(kKerningCacheSide) ||
        !m_kerning) {
        FT_Vector v;
        if (FT_Get_Kerning(m_face->face, left, right, FT_KERNING_UNFITTED, &v) == 0) {
            x = static_cast<int32_t>(v.x);
            y = static_cast<int32_t>(v.y);
        }
        return;
    }
    const size_t at = (static_cast<size_t>(left) + static_cast<size_t>(right) * kKerningCacheSide) * 2;
    x = m_kerning[at];
    y = m_kerning[at + 1];
}

uint32_t XKTypeface::getGlyphIndex(uint32_t codePoint) const
{
    return m_face ? FT_Get_Char_Index(m_face->face, codePoint) : 0;
}

const XKGlyph* XKTypeface::getGlyph(uint32_t glyphIndex)
{
    // The vector holds unique_ptrs, so a cached XKGlyph does not move as more glyphs are added.
    // Its pointer lasts until the next load clears the cache.
    const auto found = m_glyphIndex.find(glyphIndex);
    if (found != m_glyphIndex.end())
        return m_glyphs[found->second].get();
    // Failed glyphs are not cached, so each request for one asks FreeType again.
    if (!m_face)
        return nullptr;
    FT_Face face = m_face->face;
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_LIGHT) != 0)
        return nullptr;
    // A damaged font may give a glyph of any size: it is not rendered, so that no
    // bitmap and no picture of text grows with it.
    const FT_Glyph_Metrics& metrics = face->glyph->metrics;
    // At 16 px the limit is 4 * 16 * 64 = 4096 in 26.6, that is 64 pixels. max(..., 1) keeps the
    // limit positive when the size is 0 or negative.
    const int64_t limit = int64_t{kMaxGlyphEms} * std::max(m_pixelSize, 1) * 64; // 26.6
    const auto within = [limit](FT_Pos value) { return value >= -limit && value <= limit; };
    if (!within(metrics.width) || !within(metrics.height) || !within(metrics.horiBearingX) ||
        !within(metrics.horiBearingY) || !within(face->glyph->advance.x) || !within(face->glyph->advance.y)) {
        reportOversize("glyph " + std::to_string(glyphIndex));
        return nullptr;
    }
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return nullptr;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    auto glyph = std::make_unique<XKGlyph>();
    glyph->rows = static_cast<int32_t>(bitmap.rows);
    glyph->width = static_cast<int32_t>(bitmap.width);
    glyph->left = slot->bitmap_left;
    glyph->top = slot->bitmap_top;
    // The advances stay in 26.6; layoutText adds them to the pen unrounded.
    glyph->advanceX = static_cast<int32_t>(slot->advance.x);
    glyph->advanceY = static_cast<int32_t>(slot->advance.y);
    const size_t bytes = static_cast<size_t>(glyph->rows) * static_cast<size_t>(glyph->width);
    if (bytes > 0) {
        // Rows are copied by the bitmap's own pitch, which may be padded (or negative
        // for bottom-up bitmaps), so that no row reads past the slot's buffer.
        glyph->coverage = std::make_unique<uint8_t[]>(bytes);
        for (int32_t row = 0; row < glyph->rows; ++row) {
            // The copy keeps width bytes per row and drops any pitch padding. Trace with 3 rows
            // and pitch -8: output row 0 is read from buffer + 16 and row 2 from buffer + 0.
            const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            if (bitmap.pitch < 0)
                source = bitmap.buffer + static_cast<ptrdiff_t>(glyph->rows - 1 - row) * (-bitmap.pitch);
            std::memcpy(glyph->coverage.get() + static_cast<size_t>(row) * glyph->width, source,
                        static_cast<size_t>(glyph->width));
        }
    }
    // The position is recorded before the push, so it equals the new glyph's slot.
    m_glyphIndex.emplace(glyphIndex, m_glyphs.size());
    m_glyphs.push_back(std::move(glyph));
    return m_glyphs.back().get();
}

float XKTypeface::getAscender() const
{
    // Ascender keeps its fraction. Line height and descender use >> 6, which floors: -352 (-5.5
    // px) gives -6.
    return m_face ? static_cast<float>(m_face->face->size->metrics.ascender) / 64.0f : 0.0f;
}

int32_t XKTypeface::getLineHeight() const
{
    return m_face ? static_cast<int32_t>(m_face->face->size->metrics.height >> 6) : 0;
}

int32_t XKTypeface::getDescender() const
{
    return m_face ? static_cast<int32_t>(m_face->face->size->metrics.descender >> 6) : 0;
}

void XKTypeface::layoutText(const std::string& text, std::vector<XKGlyphPlacement>& placements, XKTextRect& bounds,
    XKTextExtent extent)
{
    placements.clear();
    bounds = XKTextRect{};
    // Validity is checked first, so utf8::next below only sees well-formed sequences.
    if (!m_face || text.empty() || !utf8::is_valid(text.begin(), text.end()))
        return;
    const bool kerning = usesKerning();
    // The pen may not wander further than a picture of text can reach (a damaged
    // kerning table can move it by any amount).
    // Text to be wrapped may run on for as many picture widths as a picture has lines
    // (at most 4097 x 4096 pixels, well within the placements' 32-bit positions).
    const int64_t lines =
        extent == XKTextExtent::kWrapped ? int64_t{kMaxTextImageSide} / std::max(getLineHeight(), 1) + 1 : 1;
    const int64_t penLimit = int64_t{kMaxTextImageSide} * 64 * lines; // 26.6
    int64_t pen = 0; // 26.6
    uint32_t previous = 0;
    for (auto it = text.begin(); it != text.end();) {
        const uint32_t codePoint = utf8::next(it, text.end());
        const uint32_t index = FT_Get_Char_Index(m_face->face, codePoint);
        const XKGlyph* glyph = getGlyph(index);
        // `previous` is kept, so the glyphs before and after a skipped one kern as a pair.
        if (!glyph)
            continue; // nothing to place; the pen stays
        if (kerning && previous != 0 && index != 0) {
            int32_t kx = 0;
            int32_t ky = 0;
            getKerning(previous, index, kx, ky);
            pen += kx;
        }
        // The check runs after kerning and before placing. Exceeding it refuses the whole text,
        // not only this glyph.
        if (pen < -penLimit || pen > penLimit) {
            reportOversize("text of " + std::to_string(text.size()) + " bytes");
            placements.clear();
            return;
        }
        placements.push_back({glyph, penToPixel(pen), 0, codePoint});
        // Advances add up in 26.6 and are only rounded when a glyph is placed.
        pen += glyph->advanceX;
        previous = index;
    }
    if (placements.empty())
        return;
    // The ink box has y pointing down, with the baseline at 0. Example: pen 3, left 1, width 8,
    // top 12, rows 15 covers x 4..12 and y -12..3.
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (const XKGlyphPlacement& p : placements) {
        const int64_t x0 = int64_t{p.x} + p.glyph->left;
        const int64_t y0 = -int64_t{p.glyph->top};
        minX = std::min(minX, x0);
        maxX = std::max(maxX, x0 + p.glyph->width);
        minY = std::min(minY, y0);
        maxY = std::max(maxY, y0 + p.glyph->rows);
    }
    // Wrapped text is only held to the height. The + 1 makes the box one pixel wider than the ink
    // span: x 4..12 gives width 9.
    if ((extent == XKTextExtent::kOneLine && maxX - minX + 1 > kMaxTextImageSide) || maxY - minY + 1 > kMaxTextImageSide) {
        reportOversize("text of " + std::to_string(text.size()) + " bytes");
        placements.clear();
        return;
    }
    // For minX 4, bounds.x is -4, so drawing at bounds.x puts the ink's left edge at 0.
    bounds.x = static_cast<float>(-minX);
    bounds.y = static_cast<float>(-minY);
    bounds.width = static_cast<float>(maxX - minX + 1);
    bounds.height = static_cast<float>(maxY - minY + 1);
}

void XKTypeface::reportOversize(const std::string& what)
{
    // Only the first oversize per typeface is logged. load and loadFromBytes leave the flag as it
    // is.
    if (m_reportedOversize)
        return;
    m_reportedOversize = true;
    logError("Font %s at %d pixels: %s is larger than can be drawn (%d em a glyph, %d pixels a text), left out\n",
             m_fileName.c_str(), m_pixelSize, what.c_str(), kMaxGlyphEms, kMaxTextImageSide);
}

XKTextRect XKTypeface::measureText(const std::string& text)
{
    std::vector<XKGlyphPlacement> placements;
    XKTextRect bounds;
    layoutText(text, placements, bounds);
    return bounds;
}

namespace {

XKImage* blankImage()
{
    // The 1 x 1 image is cleared and, like every image returned here, belongs to the caller.
    XKImage* image = new XKImage(1, 1);
    image->clearPixels();
    return image;
}

// Anchor at (0, baseline) so that drawing the image at a point puts the pen origin there.
void anchorAtBaseline(XKImage& image, int32_t baselineY)
{
    image.setAnchor(0.0f, static_cast<float>(baselineY));
}

} // namespace

void blitGlyphRun(const std::vector<XKGlyphPlacement>& placements, int32_t first, int32_t last, int32_t x,
                  int32_t y, XKImage& image, uint32_t color, bool blend)
{
    // The range is clamped. With no placements last becomes -1 and nothing is drawn.
    first = std::max(first, 0);
    last = std::min(last, static_cast<int32_t>(placements.size()) - 1);
    for (int32_t i = first; i <= last; ++i) {
        const XKGlyphPlacement& p = placements[static_cast<size_t>(i)];
        const XKGlyph& g = *p.glyph;
        // Glyphs without coverage, such as a space, draw nothing; their advance is already in the
        // next p.x.
        if (!g.coverage)
            continue;
        // Column is origin + pen + left bearing; row is baseline minus top, which gives the
        // bitmap's top row.
        const int32_t gx = x + g.left + p.x;
        const int32_t gy = y - g.top;
        if (blend)
            image.stampGlyphBlended(g.coverage.get(), gx, gy, g.width, g.rows, color);
        else
            image.stampGlyph(g.coverage.get(), gx, gy, g.width, g.rows, color);
    }
}

XKImage* XKTypeface::renderTextImage(const std::string& text, uint32_t color, bool blend)
{
    std::vector<XKGlyphPlacement> placements;
    XKTextRect bounds;
    layoutText(text, placements, bounds);
    const int32_t width = static_cast<int32_t>(bounds.width);
    const int32_t height = static_cast<int32_t>(bounds.height);
    // A refused or empty layout leaves zero bounds, which lands here.
    if (width <= 0 || height <= 0)
        return blankImage();
    XKImage* image = new XKImage(width, height);
    // An image without pixels is returned as it is, with no drawing and no anchor.
    if (!image->hasPixels())
        return image;
    image->clearPixels();
    // Origin (bounds.x, bounds.y) puts the ink's left and top edges at column and row 0.
    blitGlyphRun(placements, 0, static_cast<int32_t>(placements.size()) - 1, static_cast<int32_t>(bounds.x),
                 static_cast<int32_t>(bounds.y), *image, color, blend);
    image->bleedAlphaAll();
    anchorAtBaseline(*image, static_cast<int32_t>(bounds.y));
    return image;
}

XKImage* XKTypeface::renderCenteredTextImage(const std::string& text, uint32_t color, int32_t maxWidth,
                                             int32_t& lineCount)
{
    lineCount = 0;
    std::vector<XKGlyphPlacement> placements;
    XKTextRect bounds;
    // The text is laid out as one long line, allowed to run for many picture widths, and cut into
    // lines below.
    layoutText(text, placements, bounds, XKTextExtent::kWrapped);
    if (placements.empty())
        return blankImage();
    const int32_t lineHeight = getLineHeight();
    const int32_t count = static_cast<int32_t>(placements.size());

    std::vector<XKTextLine> lines;
    int32_t start = 0;
    int32_t xOffset = static_cast<int32_t>(bounds.x);
    int32_t baseline = static_cast<int32_t>(bounds.y);
    // The face's line height comes from the font file: the lines stop growing once
    // they are higher than a picture may be.
    const int64_t baselineLimit = int64_t{kMaxTextImageSide} - getDescender();
    while (start < count) {
        XKTextLine line{start, count - 1, baseline, xOffset, 0};
        int32_t next = count;
        int32_t space = -1;
        // The scan keeps the latest space and breaks at the first glyph whose right edge passes
        // maxWidth.
        for (int32_t h = start; h < count; ++h) {
            const XKGlyphPlacement& p = placements[static_cast<size_t>(h)];
            // A space that opens the line cannot end it (the line would be empty).
            if (p.codePoint == kSpaceCodePoint && h > start)
                space = h;
            // The last placement ends the line before the width test, so it is always kept on the
            // current line.
            if (h == count - 1)
                break;
            if (p.x + p.glyph->width + xOffset <= maxWidth)
                continue;
            // When the first glyph alone is too wide, no line can hold it.
            if (h == start) {
                lineCount = 1;
                return blankImage();
            }
            // Example: "ab cd" overflowing at 'd' (h 4) with the space at 2 ends the line at 1 and
            // starts the next at 3. The space is dropped.
            if (space > start) {
                line.last = space - 1;
                next = space + 1;
            } else {
                line.last = h - 1;
                next = h; // the character at the break starts the next line
            }
            break;
        }
        const XKGlyphPlacement& last = placements[static_cast<size_t>(line.last)];
        // The width counts from the line start through the last glyph's left bearing and bitmap.
        line.width = last.glyph->left + last.glyph->width + last.x + line.xOffset;
        lines.push_back(line);
        start = next;
        if (start < count) {
            // The next line's first pen position is shifted to 0.
            xOffset = -placements[static_cast<size_t>(start)].x;
            const int64_t nextBaseline = int64_t{baseline} + lineHeight;
            // The sum is tested in 64 bits before baseline grows.
            if (nextBaseline > baselineLimit || nextBaseline < -int64_t{kMaxTextImageSide}) {
                reportOversize("text of " + std::to_string(text.size()) + " bytes in lines");
                lineCount = static_cast<int32_t>(lines.size());
                return blankImage();
            }
            baseline += lineHeight;
        }
    }

    int32_t widest = 0;
    for (const XKTextLine& line : lines)
        widest = std::max(widest, line.width);
    const int64_t imageWidth = int64_t{widest} + 1;
    // The height is the last baseline plus the descent below it (descender is negative) plus one.
    const int64_t imageHeight = int64_t{lines.back().baselineY} - getDescender() + 1;
    if (imageWidth <= 0 || imageHeight <= 0 || imageWidth > kMaxTextImageSide || imageHeight > kMaxTextImageSide) {
        lineCount = static_cast<int32_t>(lines.size());
        return blankImage();
    }
    XKImage* image = new XKImage(static_cast<int32_t>(imageWidth), static_cast<int32_t>(imageHeight));
    lineCount = static_cast<int32_t>(lines.size());
    if (!image->hasPixels())
        return image;
    image->clearPixels();
    for (const XKTextLine& line : lines) {
        // Example: image width 101, line width 60 and xOffset -200 give 50.5 - 30 - 200 = -179.5,
        // cast to -179.
        const int32_t x = static_cast<int32_t>(static_cast<float>(imageWidth) * 0.5f -
                                               static_cast<float>(line.width) * 0.5f +
                                               static_cast<float>(line.xOffset));
        blitGlyphRun(placements, line.first, line.last, x, line.baselineY, *image, color, true);
    }
    image->bleedAlphaAll();
    // The anchor is the first line's baseline.
    anchorAtBaseline(*image, lines.front().baselineY);
    return image;
}

XKTextRect XKTypeface::drawText(const std::string& text, XKImage& image, const XKTextRect& rect, int32_t alignment,
                                uint32_t color)
{
    std::vector<XKGlyphPlacement> placements;
    XKTextRect bounds;
    layoutText(text, placements, bounds);
    if (placements.empty())
        return XKTextRect{};
    const float a = getAscender();
    float x = 0.0f;
    float y = 0.0f;
    // Any other alignment leaves x and y at 0.
    switch (alignment) {
    case kTextAlignLeft:
        x = rect.x + bounds.x;
        y = rect.y + a;
        break;
    case kTextAlignRight:
        // Right alignment places the ink's width against the right edge with no bounds.x
        // correction.
        x = rect.x + rect.width - bounds.width;
        y = rect.y + a;
        break;
    case kTextAlignCentered:
        x = rect.x + rect.width * 0.5f - bounds.width * 0.5f + bounds.x;
        // The baseline goes half the ascender below the rectangle's middle.
        y = rect.y + rect.height * 0.5f + a * 0.5f;
        break;
    case kTextAlignCenteredAcross:
        x = rect.x + rect.width * 0.5f - bounds.width * 0.5f + bounds.x;
        y = rect.y + a;
        break;
    default:
        break;
    }
    blitGlyphRun(placements, 0, static_cast<int32_t>(placements.size()) - 1, static_cast<int32_t>(x),
                 static_cast<int32_t>(y), image, color, true);
    image.bleedAlphaAll();
    // The returned y is the baseline minus the ink's height.
    return {x, y - bounds.height, bounds.width, bounds.height};
}
