// Text layout with the shipped interface font: load errors, advance sums and kerning,
// ink bounds, UTF-8 (umlauts, malformed sequences, code points the font lacks, a glyph
// FreeType cannot load), wrapping at spaces and inside long words, and alignment.
#include "render/typeface.h"

#include "core/log.h"
#include "render/image.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kFont = "data/fonts/DejaVuSans.ttf";
constexpr int32_t kSize = 32;
// Packed so that pixelAt(...)[0] reads 255 and [1] reads 0, which is what
// rendersOneLineAnchoredAtThePenOrigin checks on every solid pixel.
constexpr uint32_t kRed = 0xFF0000FFu; // opaque red, red in the lowest byte

using fixtures::readFile;
using fixtures::writeFile;

// Lets ImagePtr free the images returned by the render calls with plain delete, so each test owns
// whatever it renders.
struct ImageDeleter {
    void operator()(XKImage* image) const { delete image; }
};
using ImagePtr = std::unique_ptr<XKImage, ImageDeleter>;

// Sums the alpha byte (index 3) of every pixel. Tests compare these totals to show that two
// renderings hold the same ink, without comparing where each glyph landed.
uint64_t alphaSum(const XKImage& image)
{
    uint64_t sum = 0;
    for (int32_t y = 0; y < image.m_height; ++y)
        for (int32_t x = 0; x < image.m_width; ++x)
            sum += image.pixelAt(x, y)[3];
    return sum;
}

class TypefaceTest : public testing::Test {
protected:
    // FreeType is initialised before every load. A failing ASSERT here stops the test before its
    // body runs, so each TEST_F can rely on m_face being loaded.
    void SetUp() override
    {
        initFreeType();
        ASSERT_TRUE(m_face.load(kFont, kSize));
    }
    XKTypeface m_face;
};

// By these cases penToPixel turns a 26.6 value into (pen + 32) >> 6. For example, 95 gives 127 >>
// 6 = 1, 96 gives 128 >> 6 = 2, and -33 gives -1 >> 6 = -1, so exact halves round towards positive
// infinity on both sides of zero.
TEST(Typeface, penRoundsToNearestPixelHalvesUp)
{
    struct Case { int64_t pen; int32_t pixel; };
    const Case kCases[] = {{37, 1}, {31, 0}, {32, 1}, {0, 0}, {95, 1}, {96, 2}, {-32, 0}, {-33, -1}, {-96, -1}};
    for (const Case& c : kCases)
        EXPECT_EQ(penToPixel(c.pen), c.pixel) << c.pen;
}

TEST(Typeface, loadFailuresAreLogged)
{
    // This test has no fixture, so it initialises FreeType itself.
    initFreeType();
    // Writes a file that exists but whose bytes FreeType rejects as an unknown format.
    writeFile("not_a_font.otf", "this is plain text, not a font file at all");
    struct Case { const char* name; const char* message; };
    const Case kCases[] = {
        {"data/fonts/missing.otf", "Error loading font. ./data/fonts/missing.otf (No such file or directory)\n"},
        {"not_a_font.otf", "Error loading font: FT_Err_Unknown_File_Format not_a_font.otf\n"},
    };
    for (const Case& c : kCases) {
        // The log is removed before each case, so find sees only the message written by this load.
        std::remove(kErrorLogFileName);
        XKTypeface face;
        EXPECT_FALSE(face.load(c.name, kSize)) << c.name;
        EXPECT_NE(readFile(kErrorLogFileName).find(c.message), std::string::npos) << c.name;
        // A typeface that failed lays out nothing and renders a blank image.
        EXPECT_EQ(face.measureText("abc").width, 0.0f);
        // Even with nothing laid out, renderTextImage returns an image, which is one pixel wide.
        // The ascender of a failed face reads 0.
        ImagePtr image(face.renderTextImage("abc", kRed, false));
        EXPECT_EQ(image->m_width, 1);
        EXPECT_FLOAT_EQ(face.getAscender(), 0.0f);
    }
}

TEST_F(TypefaceTest, advancesSumAlongALine)
{
    EXPECT_EQ(m_face.getFileName(), kFont);
    EXPECT_EQ(m_face.getPixelSize(), kSize);
    std::vector<XKGlyphPlacement> placements;
    XKTextRect bounds;
    m_face.layoutText("HHHHHHHH", placements, bounds);
    ASSERT_EQ(placements.size(), 8u);
    // advanceX is in 26.6 fixed point, 64 units per pixel, hence the division by 64 below.
    const int32_t advance = placements[0].glyph->advanceX; // 26.6
    // Roughly DejaVu's 1540 / 2048 em.
    EXPECT_NEAR(advance / 64.0, kSize * 1540.0 / 2048.0, 1.0);
    for (size_t i = 0; i < placements.size(); ++i) {
        // The pen adds whole 26.6 advances and rounds only when a glyph is placed, so rounding
        // never accumulates. An advance of 1560 (24.375 px) would put the third glyph at (3120 +
        // 32) >> 6 = 49, not at 2 × 24 = 48.
        EXPECT_EQ(placements[i].x, static_cast<int32_t>((static_cast<int64_t>(advance) * i + 32) >> 6)) << i;
        EXPECT_EQ(placements[i].y, 0);
        EXPECT_EQ(placements[i].codePoint, static_cast<uint32_t>('H'));
    }
    // Every H is the same cached glyph.
    EXPECT_EQ(placements[0].glyph, placements[7].glyph);
    // One distinct code point leaves one cache entry, even though layoutText placed it eight
    // times.
    EXPECT_EQ(m_face.getCachedGlyphCount(), 1u);
    // Ink: from the first glyph's left edge to the last one's right edge, plus one.
    const XKGlyph& h = *placements[0].glyph;
    // bounds.x is the negated left bearing of the first glyph and bounds.y is its top above the
    // baseline. The extra one in width and height belongs to the measured rect, not to the glyph.
    EXPECT_FLOAT_EQ(bounds.x, static_cast<float>(-h.left));
    EXPECT_FLOAT_EQ(bounds.y, static_cast<float>(h.top));
    EXPECT_FLOAT_EQ(bounds.width, static_cast<float>(placements[7].x + h.width + 1));
    EXPECT_FLOAT_EQ(bounds.height, static_cast<float>(h.rows + 1));
}

TEST_F(TypefaceTest, kernsAPairTheFontKerns)
{
    // Both are asserted first: without kerning data the AV pair would lay out unkerned, and the
    // comparisons below would fail for an unrelated reason.
    ASSERT_TRUE(m_face.hasKerningCache());
    ASSERT_TRUE(m_face.usesKerning());
    const uint32_t a = m_face.getGlyphIndex('A');
    const uint32_t v = m_face.getGlyphIndex('V');
    ASSERT_NE(a, 0u);
    ASSERT_NE(v, 0u);
    int32_t kx = 0, ky = 0;
    // getKerning writes into its out-parameters in 26.6 units. A negative kx pulls V towards A.
    m_face.getKerning(a, v, kx, ky);
    EXPECT_LT(kx, 0);
    int32_t zx = 1, zy = 1;
    // The outputs are preset to 1 to show that glyph index 0 on the left clears them to zero
    // rather than leaving them untouched.
    m_face.getKerning(0, v, zx, zy);
    EXPECT_EQ(zx, 0);
    EXPECT_EQ(zy, 0);

    std::vector<XKGlyphPlacement> placements;
    XKTextRect bounds;
    m_face.layoutText("AV", placements, bounds);
    ASSERT_EQ(placements.size(), 2u);
    // plain is where V would sit with no kerning. The kerned position adds kx before the same + 32
    // >> 6 rounding.
    const int32_t plain = (placements[0].glyph->advanceX + 32) >> 6;
    EXPECT_EQ(placements[1].x, (placements[0].glyph->advanceX + kx + 32) >> 6);
    EXPECT_LT(placements[1].x, plain);
    // Kerning applies between glyphs only: "VA" starts at 0 as well.
    m_face.layoutText("VA", placements, bounds);
    EXPECT_EQ(placements[0].x, 0);
}

TEST_F(TypefaceTest, spaceHasOnePixelBounds)
{
    // A space has an advance but no ink, yet its rect is 1 × 1: the same plus-one seen in the ink
    // bounds.
    const XKTextRect bounds = m_face.measureText(" ");
    EXPECT_FLOAT_EQ(bounds.width, 1.0f);
    EXPECT_FLOAT_EQ(bounds.height, 1.0f);
    ImagePtr image(m_face.renderTextImage(" ", kRed, false));
    EXPECT_EQ(image->m_width, 1);
    EXPECT_EQ(image->m_height, 1);
}

TEST_F(TypefaceTest, decodesUtf8AndRefusesMalformedText)
{
    // Each case pairs a byte string with the code points layoutText must place. An empty list
    // means no placement at all.
    struct Case { std::string text; std::vector<uint32_t> codePoints; };
    const Case kCases[] = {
        {"\xC3\x84pfel \xC3\xBC\xC3\x9F", {0xC4, 'p', 'f', 'e', 'l', ' ', 0xFC, 0xDF}},
        {"Stra\xC3\x9F" "e", {'S', 't', 'r', 'a', 0xDF, 'e'}},
        {"\xC3\x96l", {0xD6, 'l'}},
        {"ab\xC3(", {}},        // truncated two-byte sequence
        {"\xFF\xFE", {}},       // bytes that never occur in UTF-8
        {"\xC0\xAF", {}},       // overlong encoding of "/"
        {"ok\xED\xA0\x80", {}}, // an encoded surrogate
        {"", {}},
    };
    for (const Case& c : kCases) {
        std::vector<XKGlyphPlacement> placements;
        // The non-zero start values show that layoutText resets the bounds to zero when it places
        // nothing.
        XKTextRect bounds{1, 1, 1, 1};
        m_face.layoutText(c.text, placements, bounds);
        // Malformed input is refused whole: even the valid "ab" or "ok" before a bad sequence
        // yields no placement.
        ASSERT_EQ(placements.size(), c.codePoints.size()) << c.text;
        for (size_t i = 0; i < placements.size(); ++i) {
            EXPECT_EQ(placements[i].codePoint, c.codePoints[i]) << c.text << " " << i;
            // Every decoded character in these cases is in the font, so none maps to glyph index
            // 0.
            EXPECT_NE(m_face.getGlyphIndex(placements[i].codePoint), 0u) << c.text << " " << i;
        }
        // For refused or empty text every entry point behaves alike: a 1 × 1 transparent image,
        // zero lines, and nothing drawn into the target.
        if (c.codePoints.empty()) {
            EXPECT_EQ(bounds.width, 0.0f);
            EXPECT_EQ(bounds.height, 0.0f);
            ImagePtr image(m_face.renderTextImage(c.text, kRed, true));
            EXPECT_EQ(image->m_width, 1);
            EXPECT_EQ(image->m_height, 1);
            EXPECT_EQ(image->pixelAt(0, 0)[3], 0);
            // Preset to -1 so the check sees renderCenteredTextImage actually write 0.
            int32_t lines = -1;
            ImagePtr centred(m_face.renderCenteredTextImage(c.text, kRed, 500, lines));
            EXPECT_EQ(lines, 0);
            EXPECT_EQ(centred->m_width, 1);
            XKImage target(40, 40);
            target.clearPixels();
            const XKTextRect drawn = m_face.drawText(c.text, target, {0, 0, 40, 40}, kTextAlignLeft, kRed);
            EXPECT_EQ(drawn.width, 0.0f);
            EXPECT_EQ(alphaSum(target), 0u);
        }
    }
}

TEST_F(TypefaceTest, codePointOutsideTheFontUsesItsMissingGlyphShape)
{
    // U+4E00 (a CJK ideograph) is not in the font: index 0, the font's box shape.
    EXPECT_EQ(m_face.getGlyphIndex(0x4E00), 0u);
    std::vector<XKGlyphPlacement> placements;
    XKTextRect bounds;
    // The missing character still gets a placement carrying its code point, and the pen moves past
    // its box, so b lands further right.
    m_face.layoutText("a\xE4\xB8\x80" "b", placements, bounds);
    ASSERT_EQ(placements.size(), 3u);
    EXPECT_EQ(placements[1].codePoint, 0x4E00u);
    EXPECT_GT(placements[2].x, placements[1].x);
}

TEST_F(TypefaceTest, glyphThatCannotBeLoadedIsNotCached)
{
    // An index past any glyph the font holds makes getGlyph fail. Asking twice and comparing the
    // cache size shows that a failure is not stored as an entry.
    const size_t before = m_face.getCachedGlyphCount();
    EXPECT_EQ(m_face.getGlyph(0xFFFFFF), nullptr);
    EXPECT_EQ(m_face.getGlyph(0xFFFFFF), nullptr);
    EXPECT_EQ(m_face.getCachedGlyphCount(), before);
}

// Overwrites the outline of one glyph in a copy of the font with a contour that
// claims far more points than the glyph's bytes hold, so FreeType refuses to load it.
bool writeFontWithBrokenGlyph(const std::string& path, uint32_t glyphIndex)
{
    std::string font = readFile(kFont);
    // u16 and u32 read the big-endian integers the TrueType format stores.
    auto u16 = [&](size_t at) { return static_cast<uint32_t>((uint8_t(font[at]) << 8) | uint8_t(font[at + 1])); };
    auto u32 = [&](size_t at) { return (u16(at) << 16) | u16(at + 2); };
    // numTables sits at byte 4 of the font header. The table records follow from byte 12, 16 bytes
    // each, with the tag first and the table's offset at byte 8 of the record.
    const uint32_t tables = u16(4);
    size_t head = 0, loca = 0, glyf = 0;
    for (uint32_t i = 0; i < tables; ++i) {
        const size_t record = 12 + 16 * i;
        const std::string tag = font.substr(record, 4);
        const size_t offset = u32(record + 8);
        if (tag == "head") head = offset;
        if (tag == "loca") loca = offset;
        if (tag == "glyf") glyf = offset;
    }
    // A font lacking any of the three tables, such as one with CFF outlines, cannot be patched
    // this way, and the caller's ASSERT fails.
    if (!head || !loca || !glyf)
        return false;
    // indexToLocFormat lives at byte 50 of head. Non-zero means loca holds 32-bit offsets; zero
    // means 16-bit offsets stored halved, hence the 2 *.
    const bool longOffsets = u16(head + 50) != 0;
    const size_t glyph = glyf + (longOffsets ? u32(loca + 4 * glyphIndex) : 2 * u16(loca + 2 * glyphIndex));
    // A glyph starts with numberOfContours (2 bytes) and four 2-byte bounds, so byte 10 holds the
    // first contour's end-point index.
    font[glyph] = 0;         // one contour
    font[glyph + 1] = 1;
    font[glyph + 10] = char(0xFF); // its last point is number 65534
    font[glyph + 11] = char(0xFE);
    writeFile(path, font);
    return true;
}

TEST_F(TypefaceTest, characterWhoseGlyphFailsIsSkipped)
{
    const uint32_t b = m_face.getGlyphIndex('B');
    ASSERT_TRUE(writeFontWithBrokenGlyph("broken_b.otf", b));
    // The copy is loaded from work/ below VELDRUNE_TEST_ROOT, or below the current directory when
    // that variable is unset.
    const std::string path = std::string(std::getenv("VELDRUNE_TEST_ROOT") ? std::getenv("VELDRUNE_TEST_ROOT") : ".") +
                             "/work/broken_b.otf";
    XKTypeface broken;
    ASSERT_TRUE(broken.load(path, kSize));
    // Only B's outline bytes changed, so its glyph index is the same in the copy and only its load
    // fails.
    EXPECT_EQ(broken.getGlyph(b), nullptr);
    std::vector<XKGlyphPlacement> placements;
    XKTextRect bounds;
    broken.layoutText("ABC", placements, bounds);
    // layoutText drops the character whose glyph fails instead of refusing the whole text. A and C
    // remain, and both the bounds and the image keep a width.
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[0].codePoint, static_cast<uint32_t>('A'));
    EXPECT_EQ(placements[1].codePoint, static_cast<uint32_t>('C'));
    EXPECT_GT(bounds.width, 0.0f);
    ImagePtr image(broken.renderTextImage("ABC", kRed, false));
    EXPECT_GT(image->m_width, 1);
}

TEST_F(TypefaceTest, rendersOneLineAnchoredAtThePenOrigin)
{
    const XKTextRect bounds = m_face.measureText("Veldrune");
    ImagePtr image(m_face.renderTextImage("Veldrune", kRed, false));
    // The image is the measured rect truncated to int, so the bounds' extra pixel becomes its last
    // column and row.
    EXPECT_EQ(image->m_width, static_cast<int32_t>(bounds.width));
    EXPECT_EQ(image->m_height, static_cast<int32_t>(bounds.height));
    // anchorX 0 puts the pen origin at the left edge. anchorY equals bounds.y, the height above
    // the baseline, and offsetY is the same value negated.
    EXPECT_FLOAT_EQ(image->m_anchorX, 0.0f);
    EXPECT_FLOAT_EQ(image->m_anchorY, bounds.y);
    EXPECT_FLOAT_EQ(image->m_offsetY, -bounds.y);
    bool solid = false;
    for (int32_t y = 0; y < image->m_height; ++y)
        for (int32_t x = 0; x < image->m_width; ++x) {
            const uint8_t* p = image->pixelAt(x, y);
            // Only fully covered pixels are checked, because antialiased edges carry partial
            // alpha. Those pixels must hold kRed's colour bytes.
            if (p[3] == 255) {
                solid = true;
                EXPECT_EQ(p[0], 255);
                EXPECT_EQ(p[1], 0);
            }
        }
    EXPECT_TRUE(solid);
}

TEST_F(TypefaceTest, wrapsAtSpacesAndInsideLongWords)
{
    // Both metrics come from the face and feed the expected image height for several lines.
    const int32_t lineHeight = m_face.getLineHeight();
    const int32_t descender = m_face.getDescender();
    // A maxWidth of hWidth + 4 fits three H's but not four, so a line breaks after every third H
    // unless a space comes first.
    const float hWidth = m_face.measureText("HHH").width;

    struct Case { std::string text; int32_t maxWidth; int32_t lines; };
    const Case kCases[] = {
        {"HH HH", 1000, 1},              // wider than the text: one line
        {"HHH HHH", static_cast<int32_t>(hWidth) + 4, 2}, // split at the space
        {"HHH HHH HHH", static_cast<int32_t>(hWidth) + 4, 3},
        {"HHHHHHHHH", static_cast<int32_t>(hWidth) + 4, 3}, // broken inside the word
        {"HHHH", static_cast<int32_t>(hWidth) + 4, 1},   // the last character is never tested
        {"H", 3, 1},                                     // the only character: never tested
        {"HH", 3, 1},                                    // first character does not fit: blank
    };
    for (const Case& c : kCases) {
        int32_t lines = -1;
        ImagePtr image(m_face.renderCenteredTextImage(c.text, kRed, c.maxWidth, lines));
        EXPECT_EQ(lines, c.lines) << c.text << " @" << c.maxWidth;
        // When the first character is too wide, one line is still counted but the image is blank
        // and one pixel wide, so the height check does not apply.
        if (c.text == "HH") {
            EXPECT_EQ(image->m_width, 1);
            continue;
        }
        const XKTextRect bounds = m_face.measureText(c.text);
        // The height is the first line's ascent, plus one lineHeight per further line, plus the
        // descent (descender subtracted), plus one. Three lines therefore add 2 × lineHeight.
        EXPECT_EQ(image->m_height, static_cast<int32_t>(bounds.y) + (lines - 1) * lineHeight - descender + 1)
            << c.text;
        EXPECT_FLOAT_EQ(image->m_anchorY, bounds.y);
    }

    // One line: centred in an image one pixel wider than the line.
    int32_t lines = 0;
    ImagePtr one(m_face.renderCenteredTextImage("HH HH", kRed, 1000, lines));
    // measureText's width already carries the extra pixel, so the single-line image matches it.
    EXPECT_EQ(one->m_width, static_cast<int32_t>(m_face.measureText("HH HH").width));

    // Inside a word nothing is lost: the ink of a wrapped word equals that of one line.
    ImagePtr single(m_face.renderCenteredTextImage("HHHHHHHHH", kRed, 100000, lines));
    ImagePtr wrapped(m_face.renderCenteredTextImage("HHHHHHHHH", kRed, static_cast<int32_t>(hWidth) + 4, lines));
    EXPECT_EQ(lines, 3);
    // Breaking inside a word moves H's to other lines but drops none, so the total alpha is
    // unchanged.
    EXPECT_EQ(alphaSum(*wrapped), alphaSum(*single));
    // At a space only the space goes.
    ImagePtr spaced(m_face.renderCenteredTextImage("HHH HHH", kRed, static_cast<int32_t>(hWidth) + 4, lines));
    ImagePtr joined(m_face.renderCenteredTextImage("HHHHHH", kRed, 100000, lines));
    // A space has no ink, so equal sums show that all six H's are drawn on the two lines.
    EXPECT_EQ(alphaSum(*spaced), alphaSum(*joined));
}

// A paragraph far wider than a picture on one line is drawn wrapped, as long as its
// lines fit a picture; as one line, or wrapped into more lines than a picture holds,
// it is refused with one error line.
TEST(Typeface, aParagraphWiderThanAPictureIsDrawnWrapped)
{
    initFreeType();
    std::string paragraph;
    // Repeats two sentences, mixing two-byte UTF-8 characters with ASCII, until the paragraph
    // reaches at least 2000 bytes.
    while (paragraph.size() < 2000)
        paragraph += "\xC3\x9C" "ber den H\xC3\xBCgel f\xC3\xBChrt ein schmaler Pfad zu den alten Steinen. "
                     "The wind carries leaves across the clearing where the deer sleep. ";
    enum class Drawn { kWrapped, kOneLine };
    struct Case { const char* label; Drawn drawn; int32_t maxWidth; bool refused; };
    const Case kCases[] = {
        {"wrapped at 900 pixels", Drawn::kWrapped, 900, false},
        {"wrapped at 3000 pixels", Drawn::kWrapped, 3000, false},
        {"as one line", Drawn::kOneLine, 0, true},
        {"wrapped into more lines than a picture holds", Drawn::kWrapped, 60, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // A fresh face per case keeps the glyph cache and any other state of the previous case
        // out.
        XKTypeface face;
        ASSERT_TRUE(face.load(kFont, kSize));
        // Guards the premise: ten times the width of the first 200 bytes already exceeds
        // kMaxTextImageSide, so the paragraph as one line must be too wide to draw.
        ASSERT_GT(face.measureText(paragraph.substr(0, 200)).width * 10.0f, static_cast<float>(kMaxTextImageSide));
        // Clearing the log lets the find below tie the refusal message to this case alone.
        fixtures::clearErrorLog();
        int32_t lines = 0;
        ImagePtr image(c.drawn == Drawn::kWrapped ? face.renderCenteredTextImage(paragraph, kRed, c.maxWidth, lines)
                                                  : face.renderTextImage(paragraph, kRed, true));
        EXPECT_EQ(fixtures::errorLog().find("larger than can be drawn") != std::string::npos, c.refused)
            << fixtures::errorLog();
        if (c.refused) {
            EXPECT_EQ(image->m_width, 1);
            continue;
        }
        EXPECT_GT(lines, 1);
        // Wrapped output stays within maxWidth plus the extra pixel and within kMaxTextImageSide.
        // The half-line-height floor only checks that the lines were really stacked.
        EXPECT_LE(image->m_width, c.maxWidth + 1);
        EXPECT_LE(image->m_height, kMaxTextImageSide);
        EXPECT_GE(image->m_height, lines * face.getLineHeight() / 2);
        EXPECT_GT(alphaSum(*image), 0u);
    }
}

TEST_F(TypefaceTest, leadingSpaceAfterABreakDoesNotEmptyALine)
{
    // Two spaces: the second opens the next line and must not be taken as its break.
    const int32_t maxWidth = static_cast<int32_t>(m_face.measureText("HHH").width) + 4;
    int32_t lines = 0;
    ImagePtr image(m_face.renderCenteredTextImage(" HHHHHH  HHHHHH", kRed, maxWidth, lines));
    // Each six-H run needs two lines at this width, so four lines is the least. A space taken as a
    // break would add a line holding nothing.
    EXPECT_GE(lines, 4);
    EXPECT_GT(image->m_width, 1);
}

TEST_F(TypefaceTest, drawTextPlacesPenByAlignment)
{
    const XKTextRect b = m_face.measureText("Hi");
    // drawText adds the ascender to a rect's top to reach the baseline: fully for top alignment,
    // halved for vertical centring.
    const float a = m_face.getAscender();
    EXPECT_GT(a, 0.0f);
    const XKTextRect rect{10.0f, 20.0f, 200.0f, 100.0f};
    struct Case { int32_t alignment; float x, y; };
    // The rect spans x 10 to 210 and y 20 to 120. Left starts at 10 plus bounds x, right ends at
    // 210, both centred cases use the middle x 110, and only kTextAlignCentered also centres
    // vertically around 70.
    const Case kCases[] = {
        {kTextAlignLeft, 10.0f + b.x, 20.0f + a},
        {kTextAlignRight, 210.0f - b.width, 20.0f + a},
        {kTextAlignCentered, 110.0f - b.width * 0.5f + b.x, 70.0f + a * 0.5f},
        {kTextAlignCenteredAcross, 110.0f - b.width * 0.5f + b.x, 20.0f + a},
        {7, 0.0f, 0.0f},
    };
    for (const Case& c : kCases) {
        XKImage image(256, 160);
        image.clearPixels();
        const XKTextRect r = m_face.drawText("Hi", image, rect, c.alignment, kRed);
        EXPECT_FLOAT_EQ(r.x, c.x) << c.alignment;
        // The returned rect keeps the measured size and starts b.height above the pen's y.
        EXPECT_FLOAT_EQ(r.y, c.y - b.height) << c.alignment;
        EXPECT_FLOAT_EQ(r.width, b.width);
        EXPECT_FLOAT_EQ(r.height, b.height);
        // The four named alignments compare at or below kTextAlignCenteredAcross, while 7 takes
        // the else branch.
        if (c.alignment <= kTextAlignCenteredAcross)
            EXPECT_GT(alphaSum(image), 0u) << c.alignment;
        else
            EXPECT_EQ(alphaSum(image), 0u); // pen at (0, 0): the ink lies above the image
    }
}

} // namespace
