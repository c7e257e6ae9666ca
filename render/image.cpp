// XKImage pixel operations and the draws that turn an image into sprite quads (see
// image.h). Draw geometry: the image hangs around its anchor; rows of the picture
// run towards lower world y, since world y points up and picture rows go down.
#include "render/image.h"

#include "core/png_decoder.h"
#include "render/resource_mgr.h"
#include "render/sprite_batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Image draws fill the resource manager's sprite batch; without a manager they are dropped.
XKSpriteBatch* currentSpriteBatch()
{
    // A null result makes every image draw return without queueing anything.
    XKResourceMgr* resources = XKResourceMgr::instance();
    return resources != nullptr ? &resources->getSpriteBatch() : nullptr;
}

uint8_t channel(uint32_t color, int index)
{
    // Index 0 is the lowest byte. For 0xFF100011, index 0 gives 0x11 and index 2 gives 0x10.
    return static_cast<uint8_t>((color >> (8 * index)) & 0xFFu);
}

// Takes a record from the global batch, fills it and queues it; false when the pool
// is used up (the quad is dropped).
bool queueQuad(const glm::vec2 corners[4], XKTexRect texRect, float depth, uint32_t color, int32_t bufferIndex)
{
    // Records come from the batch's pool. Each record is queued with push only after every field
    // is set, and the caller can ignore a false result.
    XKSpriteBatch* batch = currentSpriteBatch();
    if (batch == nullptr)
        return false;
    XKSpriteQuad* quad = batch->nextFreeQuad();
    if (quad == nullptr)
        return false;
    quad->depth = depth;
    quad->bufferIndex = bufferIndex;
    for (int i = 0; i < 4; ++i)
        quad->corners[i] = corners[i];
    quad->color = color;
    quad->texRect = texRect;
    batch->push(quad);
    return true;
}

int16_t truncateToRow(float value)
{
    // The cast truncates toward zero, so 12.9 becomes row 12.
    return static_cast<int16_t>(value);
}

// Pixels a transparent-run scan skips at a time: four words of two pixels each.
constexpr int32_t kScanBlockPixels = 8;

// The alpha bytes of two pixels read as one word, whatever the byte order.
uint64_t twoPixelAlphaMask()
{
    // Pixels are RGBA, so bytes 3 and 7 are the alpha bytes of two pixels. Copying the bytes into
    // a word puts the 0xFF bytes where a word read of the pixels places those alphas on any byte
    // order.
    const uint8_t bytes[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    uint64_t mask;
    std::memcpy(&mask, bytes, sizeof mask);
    return mask;
}

// Whether any of the kScanBlockPixels pixels from `pixels` has a non-zero alpha.
bool blockHasVisiblePixel(const uint8_t* pixels, uint64_t alphaMask)
{
    uint64_t words[kScanBlockPixels / 2];
    // memcpy reads 32 bytes (eight pixels) without alignment or aliasing requirements on the row.
    // Callers only pass blocks that lie wholly inside the row.
    std::memcpy(words, pixels, sizeof words);
    return ((words[0] | words[1] | words[2] | words[3]) & alphaMask) != 0;
}

// The first pixel of a row with a non-zero alpha, or `width` when there is none.
int32_t firstVisiblePixel(const uint8_t* row, int32_t width, uint64_t alphaMask)
{
    int32_t x = 0;
    // Whole blocks are skipped only while a full block fits, and single pixels finish the scan.
    // Example: width 20 with the first visible pixel at 13. Block 0..7 is skipped, block 8..15
    // holds pixel 13 and stops the block loop, then the pixel loop steps from 8 to 13.
    while (x + kScanBlockPixels <= width && !blockHasVisiblePixel(row + static_cast<size_t>(x) * 4, alphaMask))
        x += kScanBlockPixels;
    while (x < width && row[static_cast<size_t>(x) * 4 + 3] == 0)
        ++x;
    return x;
}

// The last pixel of a row with a non-zero alpha; the row has one at or after `first`.
int32_t lastVisiblePixel(const uint8_t* row, int32_t width, int32_t first, uint64_t alphaMask)
{
    int32_t end = width; // pixels from `end` on are transparent
    // The block loop stops before a block would reach back to `first`, so `end` stays above
    // `first` and the pixel loop ends at `first` at the latest. Example: width 20, first 2, last
    // visible pixel 9. Block 12..19 is skipped, block 4..11 holds pixel 9, and the pixel loop
    // steps down from 11 to 9.
    while (end - kScanBlockPixels > first &&
           !blockHasVisiblePixel(row + static_cast<size_t>(end - kScanBlockPixels) * 4, alphaMask))
        end -= kScanBlockPixels;
    int32_t last = end - 1;
    while (row[static_cast<size_t>(last) * 4 + 3] == 0)
        --last;
    return last;
}

} // namespace

XKImage::XKImage(int32_t width, int32_t height)
{
    // The byte count uses negative sizes clamped to zero. An empty image still gets a 4-byte
    // array. When the allocation fails, m_pixels is null and m_width and m_height are not assigned
    // here.
    const size_t bytes = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4;
    m_pixels = new (std::nothrow) uint8_t[bytes > 0 ? bytes : 4];
    if (m_pixels != nullptr) {
        m_width = width;
        m_height = height;
    }
    // The source size is the untrimmed picture's size; trimTransparentBorder leaves it unchanged.
    m_sourceWidth = m_width;
    m_sourceHeight = m_height;
}

// Takes ownership of `pixels`: the destructor delete[]s them, so they must be a new[] array of
// width × height × 4 bytes.
XKImage::XKImage(uint8_t* pixels, int32_t width, int32_t height)
    : m_pixels(pixels), m_width(width), m_height(height), m_sourceWidth(width), m_sourceHeight(height)
{
}

XKImage::~XKImage()
{
    delete[] m_pixels;
}

XKImage* XKImage::loadFromFile(const std::string& path)
{
    XKImageBuffer buffer;
    if (!loadImageBufferRGBA(buffer, path))
        return nullptr;
    const int32_t width = buffer.width;
    const int32_t height = buffer.height;
    // The sizes are copied before the pixel array is taken with detachPixels. Returns null when
    // decoding fails.
    return new XKImage(buffer.detachPixels(), width, height);
}

void XKImage::setAnchor(float anchorX, float anchorY)
{
    m_anchorX = anchorX;
    m_anchorY = anchorY;
    // The offset is the trimmed picture's top-left corner relative to the anchor, in source
    // pixels. With trimX 10 and anchorX 32, offsetX is -22, so the pixels begin 22 left of the
    // anchor.
    m_offsetX = static_cast<float>(m_trimX) - anchorX;
    m_offsetY = static_cast<float>(m_trimY) - anchorY;
}

void XKImage::trimTransparentBorder()
{
    if (m_pixels == nullptr || m_width <= 0 || m_height <= 0)
        return;
    // Per row only the transparent run at each end is read, eight pixels at a time:
    // the pictures are loaded by the hundred, and their opaque middles can be left alone.
    const uint64_t alphaMask = twoPixelAlphaMask();
    // Bounds start outside the picture so the first visible row sets them. A right bound still
    // negative after the scan means no pixel has non-zero alpha.
    int32_t left = m_width, right = -1, top = m_height, bottom = -1;
    const size_t rowBytes = static_cast<size_t>(m_width) * 4;
    for (int32_t y = 0; y < m_height; ++y) {
        const uint8_t* row = m_pixels + static_cast<size_t>(y) * rowBytes;
        const int32_t first = firstVisiblePixel(row, m_width, alphaMask);
        if (first == m_width)
            continue;
        const int32_t last = lastVisiblePixel(row, m_width, first, alphaMask);
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        // Rows are visited in ascending order, so the last visible row seen is the bottom.
        bottom = y;
    }
    if (right < 0) {
        left = right = top = bottom = 0; // nothing visible: keep the top-left pixel
    }
    const int32_t width = right - left + 1;
    const int32_t height = bottom - top + 1;
    // Nothing to trim: the picture stays as it is and no copy is made.
    if (width >= m_width && height >= m_height)
        return;
    // Example: a 64×64 picture visible in columns 10..49 and rows 5..60 becomes 40×56, and the
    // trim offset grows by (10, 5).
    auto* cropped = new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 4];
    if (cropped == nullptr)
        return; // keep the untrimmed picture; it draws the same
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(cropped + static_cast<size_t>(y) * width * 4, pixelAt(left, top + y),
                    static_cast<size_t>(width) * 4);
    delete[] m_pixels;
    m_pixels = cropped;
    // The trim offset adds up, so that a picture trimmed again still knows where its
    // pixels sat in the source (the source size is that of the untrimmed picture).
    m_trimX += left;
    m_trimY += top;
    m_width = width;
    m_height = height;
    // The offsets are rebuilt from the stored anchor, so setAnchor and trimming can be called in
    // either order.
    m_offsetX = static_cast<float>(m_trimX) - m_anchorX;
    m_offsetY = static_cast<float>(m_trimY) - m_anchorY;
}

void XKImage::clearPixels()
{
    // Every byte is zeroed, so every pixel becomes transparent black.
    if (m_pixels != nullptr)
        std::memset(m_pixels, 0, static_cast<size_t>(m_width) * m_height * 4);
}

void XKImage::blit(const XKImage& source, int32_t x, int32_t y)
{
    if (m_pixels == nullptr || source.m_pixels == nullptr || x < 0 || y < 0)
        return;
    // Only a source lying wholly inside this image is copied; anything else is skipped, not
    // clipped.
    if (x + source.m_width > m_width || y + source.m_height > m_height)
        return;
    for (int32_t row = 0; row < source.m_height; ++row)
        std::memcpy(pixelAt(x, y + row), source.pixelAt(0, row), static_cast<size_t>(source.m_width) * 4);
}

void XKImage::bleedAlpha(int32_t regionWidth, int32_t regionHeight)
{
    // The region is its top-left corner, clamped to the image. Rows keep the image's full stride
    // m_width.
    const int32_t width = std::clamp(regionWidth, 0, m_width);
    const int32_t height = std::clamp(regionHeight, 0, m_height);
    averageIntoTransparentPixels(m_pixels, m_width, width, height, true);
}

void XKImage::bleedAlphaAll()
{
    averageIntoTransparentPixels(m_pixels, m_width, m_width, m_height, true);
}

void XKImage::stampGlyph(const uint8_t* coverage, int32_t x, int32_t y, int32_t columns, int32_t rows,
                         uint32_t color)
{
    if (m_pixels == nullptr || coverage == nullptr)
        return;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            // Coverage is rows × columns bytes, row by row. Pixels with zero coverage or outside
            // the image are skipped one by one.
            const uint8_t g = coverage[static_cast<size_t>(row) * columns + column];
            const int32_t tx = x + column;
            const int32_t ty = y + row;
            if (g == 0 || tx < 0 || ty < 0 || tx >= m_width || ty >= m_height)
                continue;
            uint8_t* target = pixelAt(tx, ty);
            // Colour and alpha are replaced outright, with alpha taken from the coverage value.
            target[0] = channel(color, 0);
            target[1] = channel(color, 1);
            target[2] = channel(color, 2);
            target[3] = g;
        }
    }
}

void XKImage::stampGlyphBlended(const uint8_t* coverage, int32_t x, int32_t y, int32_t columns, int32_t rows,
                                uint32_t color)
{
    if (m_pixels == nullptr || coverage == nullptr)
        return;
    const uint8_t rgb[3] = {channel(color, 0), channel(color, 1), channel(color, 2)};
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            const uint8_t g = coverage[static_cast<size_t>(row) * columns + column];
            const int32_t tx = x + column;
            const int32_t ty = y + row;
            if (g == 0 || tx < 0 || ty < 0 || tx >= m_width || ty >= m_height)
                continue;
            uint8_t* target = pixelAt(tx, ty);
            // Full coverage, or an empty target, overwrites the pixel. A different colour under
            // partial coverage is mixed by coverage and rounded, while alpha only ever rises.
            // Example: target red 0, glyph red 255, g 128 gives (255 × 128)/255 + 0.5 = 128.5,
            // stored as 128.
            if (g == 255 || target[3] == 0) {
                target[0] = rgb[0];
                target[1] = rgb[1];
                target[2] = rgb[2];
                target[3] = g;
            } else if (target[0] != rgb[0] || target[1] != rgb[1] || target[2] != rgb[2]) {
                for (int c = 0; c < 3; ++c) {
                    const float mixed = (static_cast<float>(target[c]) * static_cast<float>(255 - g) +
                                         static_cast<float>(rgb[c]) * static_cast<float>(g)) *
                                            (1.0f / 255.0f) +
                                        0.5f;
                    target[c] = static_cast<uint8_t>(mixed);
                }
                target[3] = std::max(target[3], g);
            } else if (target[3] < g) {
                target[3] = g;
            }
        }
    }
}

void XKImage::draw(glm::vec2 position, float angle, float scale, float depth, uint32_t color) const
{
    // The picture's top edge sits at -offsetY and rows run downward from it. Example: offsetY -22,
    // height 40, texRect height 40, scale 1 gives y from -18 to 22 around the anchor. The corners
    // are bottom-left, bottom-right, top-left, top-right.
    const float w = static_cast<float>(m_texRect.uMax - m_texRect.uMin);
    const float h = static_cast<float>(m_texRect.vMax - m_texRect.vMin);
    const float left = m_offsetX * scale;
    const float right = (m_offsetX + w) * scale;
    const float low = -(m_offsetY + static_cast<float>(m_height)) * scale;
    const float high = (h - m_offsetY - static_cast<float>(m_height)) * scale;
    glm::vec2 corners[4] = {{left, low}, {right, low}, {left, high}, {right, high}};
    // rotateQuad gets the anchor-relative corners, before the position is added.
    rotateQuad(corners, angle);
    for (glm::vec2& corner : corners)
        corner += position;
    queueQuad(corners, m_texRect, depth, color, m_bufferIndex);
}

void XKImage::drawMirrored(glm::vec2 position, float angle, float scale, float depth, uint32_t color) const
{
    const float w = static_cast<float>(m_texRect.uMax - m_texRect.uMin);
    const float h = static_cast<float>(m_texRect.vMax - m_texRect.vMin);
    // The x span is reflected about the anchor. With offsetX -22 and width 40, the quad spans x
    // -18..22 instead of -22..18. Swapping the u bounds then runs the texture right to left.
    const float left = -(m_offsetX + static_cast<float>(m_width)) * scale;
    const float right = left + w * scale;
    const float low = -(m_offsetY + static_cast<float>(m_height)) * scale;
    const float high = (h - m_offsetY - static_cast<float>(m_height)) * scale;
    glm::vec2 corners[4] = {{left, low}, {right, low}, {left, high}, {right, high}};
    rotateQuad(corners, angle);
    for (glm::vec2& corner : corners)
        corner += position;
    const XKTexRect mirrored{m_texRect.uMax, m_texRect.vMin, m_texRect.uMin, m_texRect.vMax};
    queueQuad(corners, mirrored, depth, color, m_bufferIndex);
}

void XKImage::drawWhite(glm::vec2 position, float angle, float scale, float depth) const
{
    // Draws with the packed white colour from kColorWhite.
    draw(position, angle, scale, depth, kColorWhite.packed());
}

void XKImage::drawMirroredWhite(glm::vec2 position, float angle, float scale, float depth) const
{
    drawMirrored(position, angle, scale, depth, kColorWhite.packed());
}

void XKImage::drawAlongPath(const XKPathPoint* points, int32_t count, float widthScale, float depth,
                            uint32_t color) const
{
    // Source columns are spread evenly over the path's segments, and each point's side vector
    // carries the picture's rows across the path.
    if (points == nullptr || count < 2)
        return;
    XKSpriteBatch* batch = currentSpriteBatch();
    if (batch == nullptr)
        return;
    const float s = widthScale;
    const float h = static_cast<float>(m_texRect.vMax - m_texRect.vMin);
    const float half = h * s * 0.5f;
    // inner works out to (sourceHeight/2 - trimY)·s and outer to (trimY + h - sourceHeight/2)·s,
    // so the source's middle row lies on the path. Example: sourceHeight 64, trimY 10, h 40, s 1
    // gives inner 22 and outer 18.
    const float centre = (static_cast<float>(m_trimY) - static_cast<float>(m_sourceHeight) * 0.5f) * s + half;
    const float innerReach = half - centre;
    const float outerReach = half + centre;
    const float pieces = static_cast<float>(count - 1);
    const float step = static_cast<float>(m_sourceWidth) / pieces; // columns per segment
    // Adding this shift turns a source column into an atlas column. Source width 100 over 5 points
    // gives 25 columns per segment.
    const float columnShift = static_cast<float>(m_texRect.uMin - m_trimX);
    const float uMin = static_cast<float>(m_texRect.uMin);
    const float uMax = static_cast<float>(m_texRect.uMax);

    auto inner = [&](const XKPathPoint& p) { return glm::vec2(p.x - p.sideX * innerReach, p.y - p.sideY * innerReach); };
    auto outer = [&](const XKPathPoint& p) { return glm::vec2(p.x + p.sideX * outerReach, p.y + p.sideY * outerReach); };

    glm::vec2 startInner = inner(points[0]);
    glm::vec2 startOuter = outer(points[0]);
    for (int32_t i = 1; i < count; ++i) {
        // Checks for a free record first, so a full pool ends the whole path rather than skipping
        // one segment.
        if (batch->nextFreeQuad() == nullptr)
            return;
        glm::vec2 endInner = inner(points[i]);
        glm::vec2 endOuter = outer(points[i]);
        // Multiplied before dividing, so that the last segment ends exactly on the
        // far column (i x step can fall short of it in float and lose that column).
        float columnPrev = static_cast<float>(i - 1) * static_cast<float>(m_sourceWidth) / pieces + columnShift;
        float columnEnd = static_cast<float>(i) * static_cast<float>(m_sourceWidth) / pieces + columnShift;
        // A segment wholly in the trimmed-off left columns draws nothing, but it still moves the
        // start edge forward.
        if (columnEnd < uMin) {
            startInner = endInner;
            startOuter = endOuter;
            continue;
        }
        const glm::vec2 delta(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
        const float length = vec2Length(delta);
        const glm::vec2 direction = vec2Normalize(delta);
        // Example: a segment 50 long covering 25 columns at s 1 gives 2 world units per column. A
        // zero scale or zero column count gives 0, so no clipping move is applied.
        const float perColumn = step * s != 0.0f ? length / (step * s) : 0.0f; // world units per column
        bool last = false;
        // A segment straddling the first kept column has its start edge moved forward along the
        // segment until it reaches that column.
        if (columnPrev < uMin) {
            const glm::vec2 move = direction * ((uMin - columnPrev) * perColumn);
            startInner += move;
            startOuter += move;
            columnPrev = uMin;
        }
        // Columns past the picture's right edge are cut by pulling the end edge back. This quad is
        // then the last one drawn.
        if (columnEnd > uMax) {
            const glm::vec2 move = direction * ((columnEnd - uMax) * perColumn);
            endInner -= move;
            endOuter -= move;
            columnEnd = uMax;
            last = true;
        }
        const glm::vec2 corners[4] = {endInner, startInner, endOuter, startOuter};
        // The int16 casts truncate fractional columns.
        const XKTexRect rect{static_cast<int16_t>(columnEnd), m_texRect.vMax, static_cast<int16_t>(columnPrev),
                             m_texRect.vMin};
        queueQuad(corners, rect, depth, color, m_bufferIndex);
        if (last)
            return;
        startInner = endInner;
        startOuter = endOuter;
    }
}

void XKImage::drawBent(glm::vec2 start, glm::vec2 startDir, glm::vec2 end, glm::vec2 endDir, glm::vec2 control,
                       float bendStartRow, float bendEndRow, int32_t segmentCount, float scale, float depth,
                       uint32_t color) const
{
    // Columns lie across the bend and rows along it. Rows above bendStartRow run straight along
    // startDir, rows between bendStartRow and bendEndRow follow the quadratic curve from start
    // through control to end, and rows after bendEndRow continue along -endDir.
    const float s = scale;
    const float w = static_cast<float>(m_texRect.uMax - m_texRect.uMin);
    const float halfW = w * s * 0.5f;
    // As in drawAlongPath, the reaches put the source's middle column on the line: leftReach is
    // (sourceWidth/2 - trimX)·s and rightReach is (trimX + w - sourceWidth/2)·s.
    const float cx = (static_cast<float>(m_trimX) - static_cast<float>(m_sourceWidth) * 0.5f) * s + halfW;
    const float leftReach = halfW - cx;
    const float rightReach = halfW + cx;
    const float vMin = static_cast<float>(m_texRect.vMin);
    const float vMax = static_cast<float>(m_texRect.vMax);
    const int16_t uMin = m_texRect.uMin;
    const int16_t uMax = m_texRect.uMax;
    const float trimY = static_cast<float>(m_trimY);

    auto leftOf = [&](glm::vec2 p, glm::vec2 side) { return p + side * leftReach; };
    auto rightOf = [&](glm::vec2 p, glm::vec2 side) { return p - side * rightReach; };

    // Start points: the edge points at the start, on the side of the start direction.
    const glm::vec2 startSide(-startDir.y, startDir.x);
    glm::vec2 prevLeft = leftOf(start, startSide);
    glm::vec2 prevRight = rightOf(start, startSide);
    // Source rows map to atlas rows as vMin + (row - trimY).
    float rowPrev = vMin + (bendStartRow - trimY);

    // Lead-in: the rows above the bend, straight along the start direction.
    if (bendStartRow > trimY) {
        const glm::vec2 farPoint = start + startDir * ((bendStartRow - trimY) * s);
        const glm::vec2 farLeft = leftOf(farPoint, startSide);
        const glm::vec2 farRight = rightOf(farPoint, startSide);
        bool ends = false;
        float nearRow = rowPrev;
        // The picture ends before the bend starts, so this quad is cut at the last row and nothing
        // more is drawn.
        if (nearRow > vMax) {
            const glm::vec2 move = startDir * ((nearRow - vMax) * s);
            prevLeft += move;
            prevRight += move;
            nearRow = vMax;
            ends = true;
        }
        const glm::vec2 corners[4] = {farRight, farLeft, prevRight, prevLeft};
        queueQuad(corners, XKTexRect{uMax, truncateToRow(nearRow), uMin, m_texRect.vMin}, depth, color,
                  m_bufferIndex);
        if (ends)
            return;
        rowPrev = nearRow;
    }

    // The curve.
    glm::vec2 prevPoint = start;
    glm::vec2 lastLeft = prevLeft;
    glm::vec2 lastRight = prevRight;
    float lastRow = rowPrev;
    if (segmentCount >= 2) {
        const float pieces = static_cast<float>(segmentCount - 1);
        const float rowStep = (bendEndRow - bendStartRow) / pieces; // source rows per piece
        for (int32_t i = 1; i < segmentCount; ++i) {
            const float t = static_cast<float>(i) / pieces;
            const float u = 1.0f - t;
            // The curve point is B(t) = u²·start + 2tu·control + t²·end, and the tangent is its
            // normalized derivative, 2((start - 2·control + end)t - start + control).
            const glm::vec2 point = start * (u * u) + control * (2.0f * t * u) + end * (t * t);
            const glm::vec2 tangent = vec2Normalize(((start - control * 2.0f + end) * t - start + control) * 2.0f);
            const glm::vec2 side(tangent.y, -tangent.x);
            // Multiplied before dividing: the last piece then ends exactly on the bend
            // end row instead of a float step short of it (which cut its last row and
            // left a sliver of tail).
            float row = vMin + (bendStartRow - trimY) + static_cast<float>(i) * (bendEndRow - bendStartRow) / pieces;
            glm::vec2 curLeft = leftOf(point, side);
            glm::vec2 curRight = rightOf(point, side);
            const float length = vec2Length(point - prevPoint);
            const float perRow = rowStep * s != 0.0f ? length / (rowStep * s) : 0.0f; // world units per row
            bool ends = false;
            // A piece wholly above the picture's first row draws nothing, but it moves the
            // previous and last edges forward.
            if (row <= vMin && rowPrev < vMin) {
                // Wholly above the picture's first row: nothing to draw yet.
                prevLeft = curLeft;
                prevRight = curRight;
                prevPoint = point;
                rowPrev = row;
                lastLeft = curLeft;
                lastRight = curRight;
                lastRow = row;
                continue;
            }
            if (rowPrev < vMin) {
                const glm::vec2 move = tangent * ((vMin - rowPrev) * perRow);
                prevLeft += move;
                prevRight += move;
                rowPrev = vMin;
            }
            if (row > vMax) {
                const glm::vec2 move = tangent * ((row - vMax) * perRow);
                curLeft -= move;
                curRight -= move;
                row = vMax;
                ends = true;
            }
            // Quads are drawn only when rows run forward, so a bendEndRow below bendStartRow draws
            // no curve pieces.
            if (row >= rowPrev) {
                const glm::vec2 corners[4] = {prevRight, prevLeft, curRight, curLeft};
                queueQuad(corners, XKTexRect{uMax, truncateToRow(row), uMin, truncateToRow(rowPrev)}, depth, color,
                          m_bufferIndex);
            }
            if (ends)
                return;
            prevLeft = curLeft;
            prevRight = curRight;
            prevPoint = point;
            rowPrev = row;
            lastLeft = curLeft;
            lastRight = curRight;
            lastRow = row;
        }
    }
    // Tail: the rows below the bend, straight on along -endDir.
    if (vMax > lastRow) {
        glm::vec2 nearLeft = lastLeft;
        glm::vec2 nearRight = lastRight;
        float nearRow = lastRow;
        if (lastRow < vMin) {
            const glm::vec2 move = -endDir * ((vMin - lastRow) * s);
            nearLeft += move;
            nearRight += move;
            nearRow = vMin;
        }
        const glm::vec2 move = -endDir * ((vMax - lastRow) * s);
        const glm::vec2 farLeft = lastLeft + move;
        const glm::vec2 farRight = lastRight + move;
        const glm::vec2 corners[4] = {nearRight, nearLeft, farRight, farLeft};
        queueQuad(corners, XKTexRect{uMax, m_texRect.vMax, uMin, truncateToRow(nearRow)}, depth, color,
                  m_bufferIndex);
    }
}
