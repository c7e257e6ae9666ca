// Shared drawing helpers of the art generators (see art_common.h).
#include "art_common.h"

#include "datagen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace datagen::art {

namespace {

// Edge width in pixels used by coverageAt and stroke: with 1.0, coverage runs from 1 at distance
// -0.5 to 0 at distance +0.5.
constexpr float kEdgeSoftness = 1.0f; // pixels over which an edge goes from covered to clear

float clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

// Coverage of a pixel whose centre lies `distance` pixels from the edge.
float coverageAt(float distance)
{
    // Negative distances are inside. For example, distance 0 gives 0.5, -0.5 or less gives 1, and
    // 0.25 gives 0.25.
    return clamp01(0.5f - distance / kEdgeSoftness);
}

float toUnit(uint8_t channel)
{
    return static_cast<float>(channel) / 255.0f;
}

uint8_t toByte(float unit)
{
    // Clamps first, so out-of-range values saturate at 0 or 255, then rounds to nearest. For
    // example, 0.5 becomes 127.5 + 0.5, which floors to 128.
    return static_cast<uint8_t>(std::floor(clamp01(unit) * 255.0f + 0.5f));
}

} // namespace

float length(Vec2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

Vec2 rotate(Vec2 v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Standard rotation; because canvas y grows downwards, a positive angle turns clockwise on
    // screen. For example, (1, 0) by pi/2 gives (0, 1).
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

Rgba mix(Rgba a, Rgba b, float t)
{
    auto channel = [t](uint8_t x, uint8_t y) {
        // t is clamped, so mix never extrapolates past either colour. Example: mixing 0 and 255 at
        // t = 0.5 gives 0.5, which rounds to 128.
        return toByte(toUnit(x) + (toUnit(y) - toUnit(x)) * clamp01(t));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

Rgba shadeBy(Rgba c, float f)
{
    // f itself is not clamped: toByte saturates the result, so f above 1 lightens up to 255. Alpha
    // is passed through unchanged.
    return {toByte(toUnit(c.r) * f), toByte(toUnit(c.g) * f), toByte(toUnit(c.b) * f), c.a};
}

uint32_t ArtRandom::next()
{
    // The increment and the two multipliers are the SplitMix64 ones named in the header. The state
    // advances before mixing.
    m_state += 0x9E3779B97F4A7C15ull;
    uint64_t z = m_state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // Keeps the high 32 bits of the mixed 64-bit value.
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

float ArtRandom::unit()
{
    // Keeps 24 bits and divides by 2^24, which float holds exactly. The largest result is
    // 16777215/16777216, so the value stays below 1.
    return static_cast<float>(next() >> 8) / 16777216.0f;
}

float ArtRandom::range(float low, float high)
{
    // Returns low when unit() is 0; high itself is not reached apart from rounding.
    return low + (high - low) * unit();
}

int32_t ArtRandom::pick(int32_t count)
{
    // A count of zero or less returns 0 instead of dividing by zero.
    return count <= 0 ? 0 : static_cast<int32_t>(next() % static_cast<uint32_t>(count));
}

Shape circle(Vec2 center, float radius)
{
    return {[center, radius](Vec2 p) { return length(p - center) - radius; }, center, radius};
}

Shape ellipse(Vec2 center, float radiusX, float radiusY, float angle)
{
    const auto distance = [=](Vec2 p) {
        // Moves the point into the ellipse's own unrotated frame.
        const Vec2 q = rotate(p - center, -angle);
        // Distance estimate of an ellipse: exact on the axes, close elsewhere.
        const float k0 = length({q.x / radiusX, q.y / radiusY});
        const float k1 = length({q.x / (radiusX * radiusX), q.y / (radiusY * radiusY)});
        // At the centre both k0 and k1 are zero; the smaller radius is returned as the depth
        // there.
        if (k1 == 0.0f)
            return -std::min(radiusX, radiusY);
        // For a circle (radiusX = radiusY = r) at distance d, this is (d/r)(d/r - 1)/(d/r²) = d -
        // r, so it is exact.
        return k0 * (k0 - 1.0f) / k1;
    };
    // The extent is the larger radius whatever the angle.
    return {distance, center, std::max(radiusX, radiusY)};
}

Shape roundedBox(Vec2 center, Vec2 halfSize, float cornerRadius, float angle)
{
    const auto distance = [=](Vec2 p) {
        const Vec2 q = rotate(p - center, -angle);
        // Shrinks the box by the corner radius, then measures to that smaller box and subtracts
        // the radius at the end.
        const Vec2 d{std::fabs(q.x) - halfSize.x + cornerRadius, std::fabs(q.y) - halfSize.y + cornerRadius};
        const Vec2 outside{std::max(d.x, 0.0f), std::max(d.y, 0.0f)};
        // Example: halfSize (10, 5), corner 2, point (15, 0). Then d = (7, -3), the outside part
        // has length 7, the max term adds 0, and 7 - 2 = 5. Inside at (0, 0) the same steps give
        // -5.
        return length(outside) + std::min(std::max(d.x, d.y), 0.0f) - cornerRadius;
    };
    return {distance, center, std::max(halfSize.x, halfSize.y)};
}

Shape capsule(Vec2 a, Vec2 b, float radius)
{
    const auto distance = [=](Vec2 p) {
        const Vec2 pa = p - a;
        const Vec2 ba = b - a;
        const float lengthSquared = ba.x * ba.x + ba.y * ba.y;
        // h is the point's projection onto the segment, clamped to its ends. When a equals b, h is
        // 0 and the shape is a circle at a.
        const float h = lengthSquared > 0.0f ? clamp01((pa.x * ba.x + pa.y * ba.y) / lengthSquared) : 0.0f;
        return length(pa - ba * h) - radius;
    };
    // The centre is the midpoint; the extent is half the segment's length plus the radius.
    return {distance, (a + b) * 0.5f, length(b - a) * 0.5f + radius};
}

Shape blob(Vec2 center, float radius, float wobble, int lobes, float phase)
{
    const auto distance = [=](Vec2 p) {
        const Vec2 d = p - center;
        const float angle = std::atan2(d.y, d.x);
        const float r = radius * (1.0f + wobble * std::sin(static_cast<float>(lobes) * angle + phase));
        // This is the radial gap to the wobbled radius, not an exact distance, so edges where the
        // radius changes fast are softened unevenly.
        return length(d) - r;
    };
    return {distance, center, radius * (1.0f + wobble)};
}

Shape polygon(std::vector<Vec2> points)
{
    Vec2 center{0.0f, 0.0f};
    for (const Vec2& p : points)
        center = center + p;
    if (!points.empty())
        center = center * (1.0f / static_cast<float>(points.size()));
    float extent = 0.0f;
    for (const Vec2& p : points)
        extent = std::max(extent, length(p - center));
    const auto distance = [points](Vec2 p) {
        float best = 1e30f;
        bool inside = false;
        // j trails i and starts at the last point, so the first edge closes the outline.
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Vec2 a = points[j];
            const Vec2 b = points[i];
            const Vec2 e = b - a;
            const Vec2 w = p - a;
            const float lengthSquared = e.x * e.x + e.y * e.y;
            const float h = lengthSquared > 0.0f ? clamp01((w.x * e.x + w.y * e.y) / lengthSquared) : 0.0f;
            best = std::min(best, length(w - e * h));
            // Even-odd crossing test on a ray towards +x. The first condition puts a.y and b.y on
            // opposite sides of p.y, so e.y is never zero in the division.
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * e.x / e.y)
                inside = !inside;
        }
        return inside ? -best : best;
    };
    // Extent is at least 1, so draw's division by extent stays finite for tiny outlines.
    return {distance, center, std::max(extent, 1.0f)};
}

Shape leaf(Vec2 base, Vec2 tip, float width)
{
    // The first loop adds kSteps + 1 points from base to tip inclusive. The second adds kSteps - 1
    // points back along the other side, leaving out tip and base, for 48 points in all.
    constexpr int kSteps = 24; // outline points per side
    const Vec2 along = tip - base;
    const float span = length(along);
    const Vec2 unitAlong = along * (1.0f / span);
    const Vec2 side{-unitAlong.y, unitAlong.x};
    std::vector<Vec2> outline;
    for (int i = 0; i <= kSteps; ++i) {
        const float t = static_cast<float>(i) / kSteps;
        // The half-width is 0 at base and tip and peaks at 0.5 * width halfway along.
        const float half = 0.5f * width * std::sin(3.14159265f * t);
        outline.push_back(base + along * t + side * half);
    }
    for (int i = kSteps - 1; i > 0; --i) {
        const float t = static_cast<float>(i) / kSteps;
        const float half = 0.5f * width * std::sin(3.14159265f * t);
        outline.push_back(base + along * t - side * half);
    }
    return polygon(std::move(outline));
}

Shape unite(Shape a, Shape b)
{
    const Vec2 center = (a.center + b.center) * 0.5f;
    // The extent adds half the distance between the two centres to the larger extent.
    const float extent = std::max(a.extent, b.extent) + length(a.center - b.center) * 0.5f;
    return {[a, b](Vec2 p) { return std::min(a.distance(p), b.distance(p)); }, center, extent};
}

Shape subtract(Shape a, Shape b)
{
    // Negating b's distance swaps its inside and outside. The result keeps a's centre and extent
    // for shading.
    return {[a, b](Vec2 p) { return std::max(a.distance(p), -b.distance(p)); }, a.center, a.extent};
}

Shape intersect(Shape a, Shape b)
{
    return {[a, b](Vec2 p) { return std::max(a.distance(p), b.distance(p)); }, a.center, a.extent};
}

Canvas::Canvas(int width, int height)
    : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0.0f)
{
}

void Canvas::paintPixel(int x, int y, Rgba color, float coverage)
{
    // Coverage scales the colour's own alpha. Callers must pass x and y inside the canvas, since
    // no bounds check is made.
    const float alpha = toUnit(color.a) * coverage;
    if (alpha <= 0.0f)
        return;
    float* pixel = &m_pixels[(static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 4];
    const float keep = 1.0f - alpha;
    // Premultiplied "over": source times alpha plus destination times (1 - alpha). White at
    // coverage 0.5 over clear gives channels of 0.5 and alpha 0.5.
    pixel[0] = toUnit(color.r) * alpha + pixel[0] * keep;
    pixel[1] = toUnit(color.g) * alpha + pixel[1] * keep;
    pixel[2] = toUnit(color.b) * alpha + pixel[2] * keep;
    pixel[3] = alpha + pixel[3] * keep;
}

template <typename Cover>
void Canvas::paintCoverage(const Shape& shape, Cover cover)
{
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            // Every pixel is sampled at its centre; the shape's extent is not used to limit the
            // loop.
            const Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            cover(x, y, p, shape.distance(p));
        }
    }
}

void Canvas::fill(const Shape& shape, Rgba color)
{
    paintCoverage(shape, [&](int x, int y, Vec2, float d) { paintPixel(x, y, color, coverageAt(d)); });
}

void Canvas::stroke(const Shape& shape, Rgba color, float width)
{
    paintCoverage(shape, [&](int x, int y, Vec2, float d) {
        // Inside the edge and no deeper than `width`.
        const float band = std::min(coverageAt(d), clamp01(0.5f + (d + width) / kEdgeSoftness));
        paintPixel(x, y, color, band);
    });
}

void Canvas::draw(const Shape& shape, const Style& style)
{
    // (0.6, 0.8) has length 1, so t below is a plain projection.
    const Vec2 light{0.6f, 0.8f}; // towards the shaded bottom right
    paintCoverage(shape, [&](int x, int y, Vec2 p, float d) {
        const float cover = coverageAt(d);
        if (cover <= 0.0f)
            return;
        // Position relative to the centre, scaled by extent so that the shape's rim sits near ±1.
        const Vec2 rel = (p - shape.center) * (1.0f / shape.extent);
        const float t = std::max(-1.0f, std::min(1.0f, rel.x * light.x + rel.y * light.y));
        // With shading 0.18, the far bottom right (t = 1) gets factor 0.82. The top left (t = -1)
        // gets 1.18, which toByte clamps at 255.
        paintPixel(x, y, shadeBy(style.fill, 1.0f - style.shading * t), cover);
    });
    // Stroked after the fill so that the outline lies on top.
    if (style.outlineWidth > 0.0f)
        stroke(shape, style.outline, style.outlineWidth);
}

void Canvas::paint(const Canvas& other, int x, int y)
{
    for (int sy = 0; sy < other.m_height; ++sy) {
        const int ty = y + sy;
        if (ty < 0 || ty >= m_height)
            continue;
        for (int sx = 0; sx < other.m_width; ++sx) {
            const int tx = x + sx;
            if (tx < 0 || tx >= m_width)
                continue;
            const float* source = &other.m_pixels[(static_cast<size_t>(sy) * static_cast<size_t>(other.m_width) +
                                                   static_cast<size_t>(sx)) * 4];
            float* target = &m_pixels[(static_cast<size_t>(ty) * static_cast<size_t>(m_width) +
                                       static_cast<size_t>(tx)) * 4];
            // The source is already premultiplied, so its channels are added without multiplying
            // by alpha again. Pixels outside this canvas are skipped above.
            const float keep = 1.0f - source[3];
            for (int c = 0; c < 4; ++c)
                target[c] = source[c] + target[c] * keep;
        }
    }
}

void Canvas::fade(float opacity)
{
    // Scaling all four channels together keeps the colour premultiplied.
    for (float& channel : m_pixels)
        channel *= opacity; // premultiplied: colour fades with alpha
}

std::vector<uint8_t> Canvas::toRgba8() const
{
    std::vector<uint8_t> bytes(m_pixels.size());
    for (size_t i = 0; i < m_pixels.size(); i += 4) {
        const float alpha = m_pixels[i + 3];
        const uint8_t a = toByte(alpha);
        // Pixels whose alpha rounds to byte 0 are cleared without dividing colour by a near-zero
        // alpha.
        if (a == 0) {
            std::memset(&bytes[i], 0, 4); // fully clear pixels carry no colour
            continue;
        }
        for (int c = 0; c < 3; ++c)
            bytes[i + static_cast<size_t>(c)] = toByte(m_pixels[i + static_cast<size_t>(c)] / alpha);
        bytes[i + 3] = a;
    }
    return bytes;
}

void Canvas::writePng(const std::filesystem::path& path) const
{
    datagen::writePng(path, m_width, m_height, toRgba8());
}

std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string result = text;
    // "%.4f" always prints a dot, so stripping zeros stops there. "100.0000" becomes "100.", then
    // "100".
    while (!result.empty() && result.back() == '0')
        result.pop_back();
    if (!result.empty() && result.back() == '.')
        result.pop_back();
    // A small negative such as -0.00001 prints as "-0.0000" and strips to "-0", so it is mapped to
    // "0".
    if (result == "-0")
        result = "0";
    return result;
}

void writeMetadata(const std::filesystem::path& path, const MetadataLines& lines)
{
    std::string text;
    for (const auto& [key, value] : lines)
        text += key + " = " + value + "\n";
    datagen::writeFile(path, text);
}

void writeImageFolder(const std::filesystem::path& folder, const std::vector<Canvas>& frames,
                      const MetadataLines& metadata, const std::string& metadataName)
{
    for (size_t i = 0; i < frames.size(); ++i) {
        char name[32];
        // Two-digit names up to 99, wider beyond that.
        std::snprintf(name, sizeof name, "%02zu.png", i);
        frames[i].writePng(folder / name);
    }
    if (!metadata.empty())
        writeMetadata(folder / metadataName, metadata);
}

void writeAnimationGroup(const std::filesystem::path& folder, const MetadataLines& groupMetadata,
                         const std::vector<GroupPart>& parts)
{
    // Written even when groupMetadata is empty.
    writeMetadata(folder / "anim.amf", groupMetadata);
    for (const GroupPart& part : parts) {
        // The check runs per part after anim.amf and the earlier parts are written, so a bad name
        // leaves those files in place.
        if (part.name.find('.') != std::string::npos)
            throw std::runtime_error("group part names hold no '.': " + part.name);
        writeImageFolder(folder / part.name, part.frames, part.metadata);
    }
}

void writeStaticGroup(const std::filesystem::path& folder, const std::vector<Canvas>& layers,
                      const std::string& imageLayer, const std::vector<double>& heights)
{
    if (layers.empty())
        throw std::runtime_error("a static group needs a layer: " + folder.string());
    std::string heightList;
    for (double height : heights)
        heightList += (heightList.empty() ? "" : ",") + number(height);
    writeImageFolder(folder, layers,
                     {{"image_layer", imageLayer},
                      {"anchor_pos_x", number(layers.front().width() * 0.5)},
                      {"anchor_pos_y", number(layers.front().height() * 0.5)},
                      {"heights", heightList}},
                     "group.amf");
}

int32_t Mesh::addVertex(float x, float y, float z)
{
    vertices.insert(vertices.end(), {x, y, z});
    // Index of the vertex just added: after the first call, size 3 gives 0.
    return static_cast<int32_t>(vertices.size() / 3 - 1);
}

void Mesh::addTriangle(int32_t a, int32_t b, int32_t c)
{
    triangles.insert(triangles.end(), {a, b, c});
}

Mesh extrudeOutline(const std::vector<Vec2>& outline, float height)
{
    Mesh mesh;
    const int32_t n = static_cast<int32_t>(outline.size());
    for (const Vec2& p : outline)
        mesh.addVertex(p.x, p.y, 0.0f);
    for (const Vec2& p : outline)
        mesh.addVertex(p.x, p.y, height);
    // Caps as fans (the outlines used are convex enough for that).
    for (int32_t i = 1; i + 1 < n; ++i) {
        // Reversed order relative to the top so that the bottom's normal points down.
        mesh.addTriangle(0, i + 1, i);         // bottom, facing down
        mesh.addTriangle(n, n + i, n + i + 1); // top, facing up
    }
    for (int32_t i = 0; i < n; ++i) {
        // The last wall wraps to point 0.
        const int32_t j = (i + 1) % n;
        // Two triangles per wall. For n = 4 that is 4 cap plus 8 wall triangles over 8 vertices.
        mesh.addTriangle(i, j, n + j);
        mesh.addTriangle(i, n + j, n + i);
    }
    return mesh;
}

void writeSom(const std::filesystem::path& path, const Mesh& mesh)
{
    // The header and arrays are appended as raw memory, so the byte order on disk is the
    // machine's.
    static_assert(std::endian::native == std::endian::little, "mesh files are written little-endian");
    constexpr uint32_t kVersion = 1;
    constexpr uint32_t kRecordBytes = 12;
    // Five 32-bit words (20 bytes): version, vertex count, triangle count, and the 12-byte sizes
    // of a vertex record and a triangle record.
    const uint32_t header[5] = {kVersion, static_cast<uint32_t>(mesh.vertices.size() / 3),
                                static_cast<uint32_t>(mesh.triangles.size() / 3), kRecordBytes, kRecordBytes};
    std::string bytes;
    auto append = [&bytes](const void* data, size_t size) {
        bytes.append(static_cast<const char*>(data), size);
    };
    append(header, sizeof header);
    append(mesh.vertices.data(), mesh.vertices.size() * sizeof(float));
    append(mesh.triangles.data(), mesh.triangles.size() * sizeof(int32_t));
    // Example: the n = 4 prism is 20 + 8 × 12 + 12 × 12 = 260 bytes.
    datagen::writeFile(path, bytes);
}

} // namespace datagen::art
