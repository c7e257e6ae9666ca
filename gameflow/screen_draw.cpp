// The shared screen blitter and the small drawing helpers of the front end.
#include "gameflow/screen_draw.h"

#include "core/window_size.h"
#include "render/blitter.h"
#include "render/image.h"
#include "render/resource_mgr.h"
#include "render/typeface.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The one blitter shared by every screen. It is created by the first acquisition and destroyed by
// the last release. s_blitterReady records whether its shaders loaded, and s_blitterUsers counts
// outstanding acquisitions.
std::unique_ptr<XKBlitter> s_blitter;
bool s_blitterReady = false;
int32_t s_blitterUsers = 0;

} // namespace

void acquireScreenBlitter()
{
    // Post-increment means only the call that finds the count at 0 creates the blitter; later
    // calls only add a reference. Three acquisitions give a count of 3 and one blitter.
    if (s_blitterUsers++ > 0)
        return;
    s_blitter = std::make_unique<XKBlitter>();
    s_blitterReady = s_blitter->loadShaders();
}

void releaseScreenBlitter()
{
    // A release with no matching acquisition is ignored, so the count never drops below 0.
    if (s_blitterUsers <= 0)
        return;
    // Only the release that brings the count to 0 destroys the blitter and clears the ready flag.
    if (--s_blitterUsers == 0) {
        s_blitter.reset();
        s_blitterReady = false;
    }
}

XKBlitter* getScreenBlitter()
{
    // Null before the first acquisition and when loadShaders failed, so every helper below draws
    // nothing in those cases.
    if (!s_blitterReady)
        return nullptr;
    // The window may have changed size since the last draw.
    s_blitter->updateProjection();
    return s_blitter.get();
}

void screenFill(const Color& color, float alphaFactor)
{
    if (XKBlitter* blitter = getScreenBlitter())
        blitter->fillScreen(color.packed(), alphaFactor);
}

void screenFillRect(float x0, float y0, float x1, float y1, const Color& color)
{
    if (XKBlitter* blitter = getScreenBlitter())
        blitter->fillRect(x0, y0, x1, y1, true, color.packed());
}

void screenOutline(float x0, float y0, float x1, float y1, float thickness, const Color& color)
{
    XKBlitter* blitter = getScreenBlitter();
    if (blitter == nullptr)
        return;
    const uint32_t packed = color.packed();
    // The top and bottom bars span the full width, and the side bars fill only between them, so
    // the corners are not blended twice. For (0,0)-(100,50) with thickness 5: top y 0..5, bottom
    // 45..50, sides y 5..45.
    blitter->fillRect(x0, y0, x1, y0 + thickness, true, packed);
    blitter->fillRect(x0, y1 - thickness, x1, y1, true, packed);
    blitter->fillRect(x0, y0 + thickness, x0 + thickness, y1 - thickness, true, packed);
    blitter->fillRect(x1 - thickness, y0 + thickness, x1, y1 - thickness, true, packed);
}

void screenDrawTexture(float x, float y, XKTexture* texture, float scale, const Color& color)
{
    if (texture == nullptr)
        return;
    if (XKBlitter* blitter = getScreenBlitter())
        blitter->drawTexture(x, y, texture, color.packed(), scale);
}

void drawImageScaled(const XKImage& image, float x, float y, float scale, const Color& color)
{
    image.draw({x, y}, 0.0f, scale, 0.0f, color.packed());
}

void beginSprites()
{
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->clearSprites();
}

void endSprites()
{
    // Sprites queued since beginSprites are flushed only when the blitter is ready.
    if (getScreenBlitter() == nullptr)
        return; // no GL: nothing can be drawn
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->flushSprites();
}

float barThickness(float uiScale)
{
    // Worked values: uiScale 1 gives 5, 0.3 gives round(1.5) = 2, and 0.2 gives round(1) = 1,
    // which is raised to the minimum of 2.
    return std::max(2.0f, std::round(5.0f * uiScale));
}

std::vector<std::string> wrapTextLines(XKTypeface& face, const std::string& text, float maxWidth)
{
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    // The <= lets the word after the last blank, or the whole text when there is no blank, still
    // be taken. Once end reaches size, start passes size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        // Leading, trailing or doubled blanks produce empty words, which are skipped.
        if (word.empty())
            continue;
        const std::string longer = line.empty() ? word : line + " " + word;
        // A word that opens an empty line is always taken, even when it is wider than maxWidth.
        // This is how an over-long word ends up alone on its line.
        if (line.empty() || face.measureText(longer).width <= maxWidth) {
            line = longer;
        } else {
            lines.push_back(line);
            line = word;
        }
    }
    // Empty or all-blank text still yields one empty line, so the result is never empty.
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

XKImage* holdInterfaceImage(XKImage* image)
{
    if (image == nullptr)
        return nullptr;
    // The hold taken here is the one that dropInterfaceImage later gives up.
    image->retain();
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->addImageToGuiLayer(image);
    return image;
}

void dropInterfaceImage(XKImage*& image)
{
    if (image == nullptr)
        return;
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->removeImagesFromLayer({image}, kLayerGui);
    // The image is deleted only when release() reports true.
    if (image->release())
        delete image;
    // Nulls the caller's pointer, so a second drop does nothing.
    image = nullptr;
}
