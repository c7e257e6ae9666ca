// Fuzzes fonts through FreeType and the text renderers that use them: the input is
// a font file, opened at the sizes the game uses, and the game's kinds of text (a
// menu line, a wrapped credits paragraph, a line drawn into a canvas, kerned pairs,
// characters the font may lack) are laid out and rendered. Whatever the file, a font
// is refused or renders pictures of a bounded size: glyphs larger than a few em are
// left out, and so is text that would be larger than a picture of text may be.
#include "fuzz/fuzz_input_file.h"
#include "render/image.h"
#include "render/typeface.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr int32_t kSizes[] = {20, 54}; // pixels per em: the credits' notes and the menus' titles
constexpr int32_t kWrapWidth = 600;    // pixels

const char* const kTexts[] = {
    "Press any key",
    "AVWaTo Ta.,",
    "Spiel fortsetzen \xc3\xa4\xc3\x9f\xc3\x84",
    "A word-wrapped paragraph of the credits, long enough to need three or four lines at this width.",
    " ",
    "\xe2\x82\xac \xf0\x9f\x8c\xb2 \xef\xbf\xbf",
};

// A picture of text is never larger than kMaxTextImageSide a side; one line is never
// higher than its glyphs may reach above and below the baseline.
void checkPicture(const XKImage* image, int32_t maxHeight)
{
    fuzzCheck(image != nullptr);
    fuzzCheck(image->m_width >= 1 && image->m_height >= 1);
    fuzzCheck(image->m_width <= kMaxTextImageSide && image->m_height <= std::min(maxHeight, kMaxTextImageSide));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    initFreeType();
    const std::string& path = writeFuzzInputFile(data, size);
    for (const int32_t pixelSize : kSizes) {
        XKTypeface face;
        if (!face.load(path, pixelSize))
            return 0;
        for (const char* text : kTexts) {
            std::unique_ptr<XKImage> line(face.renderTextImage(text, 0xffffffffu, false));
            checkPicture(line.get(), 3 * kMaxGlyphEms * pixelSize + 2);
            int32_t lines = 0;
            std::unique_ptr<XKImage> wrapped(face.renderCenteredTextImage(text, 0xff80c0ffu, kWrapWidth, lines));
            checkPicture(wrapped.get(), kMaxTextImageSide);
            fuzzCheck(lines >= 0);
        }
        // A small canvas: every draw bleeds the whole picture's transparent pixels.
        XKImage canvas(96, 40);
        canvas.clearPixels();
        for (int32_t alignment = kTextAlignLeft; alignment <= kTextAlignCenteredAcross + 1; ++alignment)
            face.drawText(kTexts[1], canvas, {4.0f, 4.0f, 88.0f, 32.0f}, alignment, 0xffffffffu);
    }
    return 0;
}
