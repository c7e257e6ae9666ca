// Drawing helpers shared by every art generator: a float canvas with anti-aliased
// shapes given as signed distances, a small palette, ink outlines with soft
// directional shading, a deterministic random source, and writers for the folder
// layouts the game reads (image folders with ".amf" metadata, ".clr" tables, ".som"
// meshes). Every generator draws from code and fixed seeds only, so a run is
// byte-identical to the last. A new kind of art is one more art_<kind>.cpp that
// draws with these helpers and registers itself with VELDRUNE_DATAGEN.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace datagen::art {

struct Rgba {
    uint8_t r, g, b, a;
};

struct Vec2 {
    float x, y;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
float length(Vec2 v);
Vec2 rotate(Vec2 v, float angle);

// Interpolates two colours channel by channel (t in [0, 1]).
Rgba mix(Rgba a, Rgba b, float t);
// Scales red, green and blue by f (clamped), alpha kept.
Rgba shadeBy(Rgba c, float f);

// The small palette every generator draws with. Sprites that the game tints with a
// palette row (static groups, animals, collectables, brushes) are drawn in the
// light greys so that the tint decides their colour; the ink stays dark under any
// tint and gives every sprite the same outline.
namespace palette {
constexpr Rgba kInk{46, 38, 52, 255};       // outlines
constexpr Rgba kWhite{255, 255, 255, 255};  // tint base, lit side
constexpr Rgba kLight{226, 226, 226, 255};  // tint base, body
constexpr Rgba kMid{188, 188, 188, 255};    // tint base, shaded parts
constexpr Rgba kClear{0, 0, 0, 0};
} // namespace palette

// A deterministic source of variation (SplitMix64), independent of the game's own
// generator so that changing game code never changes the art.
class ArtRandom {
public:
    explicit ArtRandom(uint64_t seed) : m_state(seed) {}
    uint32_t next();
    float unit();                  // [0, 1)
    float range(float low, float high);
    int32_t pick(int32_t count);   // [0, count)

private:
    uint64_t m_state;
};

// A shape: signed distance in pixels from a point to its edge (negative inside),
// with a centre and extent that the shading uses.
struct Shape {
    std::function<float(Vec2)> distance;
    Vec2 center{0.0f, 0.0f};
    float extent = 1.0f;
};

Shape circle(Vec2 center, float radius);
Shape ellipse(Vec2 center, float radiusX, float radiusY, float angle = 0.0f);
Shape roundedBox(Vec2 center, Vec2 halfSize, float cornerRadius, float angle = 0.0f);
Shape capsule(Vec2 a, Vec2 b, float radius);
// A circle whose radius swells and shrinks `lobes` times around it (soft rocks,
// bushes, clouds); wobble is the relative swing of the radius.
Shape blob(Vec2 center, float radius, float wobble, int lobes, float phase);
// A closed outline (any winding; even-odd inside).
Shape polygon(std::vector<Vec2> points);
// A pointed leaf from base to tip, widest in the middle.
Shape leaf(Vec2 base, Vec2 tip, float width);
Shape unite(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
Shape intersect(Shape a, Shape b);

// How a shape is drawn: a fill lit from the top left (lighter there, darker
// towards the bottom right by `shading`), then an ink outline inside its edge.
struct Style {
    Rgba fill = palette::kLight;
    Rgba outline = palette::kInk;
    float outlineWidth = 1.6f; // pixels; 0 for none
    float shading = 0.18f;     // relative brightness swing across the shape
};

// RGBA picture with premultiplied float channels; shapes are painted over what is
// there. Pixel centres lie at (x + 0.5, y + 0.5); y grows downwards.
class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Paints the shape's inside in one colour, 1-pixel anti-aliased edge.
    void fill(const Shape& shape, Rgba color);
    // Paints a band of `width` pixels just inside the shape's edge.
    void stroke(const Shape& shape, Rgba color, float width);
    // Fill with shading, then the outline.
    void draw(const Shape& shape, const Style& style);
    // Paints another canvas over this one with its top-left at (x, y).
    void paint(const Canvas& other, int x, int y);
    // Multiplies every pixel's alpha by `opacity`.
    void fade(float opacity);

    // 8-bit straight-alpha RGBA, rows top to bottom, as the PNG writer wants.
    std::vector<uint8_t> toRgba8() const;
    void writePng(const std::filesystem::path& path) const;

private:
    void paintPixel(int x, int y, Rgba color, float coverage);
    template <typename Cover>
    void paintCoverage(const Shape& shape, Cover cover);

    int m_width;
    int m_height;
    std::vector<float> m_pixels; // premultiplied r, g, b, a in [0, 1]
};

// One key=value line of an ".amf" or ".clr" file, written as given.
using MetadataLines = std::vector<std::pair<std::string, std::string>>;

// Formats a number the way the metadata files carry it: fixed, up to 4 decimals,
// without trailing zeros ("0.1", "32", "-0.25").
std::string number(double value);

// Writes "key = value" lines, one per pair, LF line ends. The blanks are not only
// for reading: the readers skip lines shorter than 4 bytes, which "x=0" would be.
void writeMetadata(const std::filesystem::path& path, const MetadataLines& lines);

// Writes the frames of an image folder as 00.png, 01.png, ... and its metadata as
// "<metadataName>" beside them (none when the lines are empty).
void writeImageFolder(const std::filesystem::path& folder, const std::vector<Canvas>& frames,
                      const MetadataLines& metadata, const std::string& metadataName = "anim.amf");

// One part of an animation group: a sub-folder of frames, with metadata of its own
// when the part differs from the group's defaults.
struct GroupPart {
    std::string name; // sub-folder name; must hold no "."
    std::vector<Canvas> frames;
    MetadataLines metadata;
};

// An animation group folder: the group's "anim.amf" (every part's defaults) and one
// sub-folder per part.
void writeAnimationGroup(const std::filesystem::path& folder, const MetadataLines& groupMetadata,
                         const std::vector<GroupPart>& parts);

// A static-group folder: layers bottom first (all the same size), anchored at their
// centre, the metadata naming the image layer and one depth height per layer.
void writeStaticGroup(const std::filesystem::path& folder, const std::vector<Canvas>& layers,
                      const std::string& imageLayer, const std::vector<double>& heights);

// A triangle mesh in the ".som" layout: version 1, counts, 12-byte records of
// three floats per vertex and three signed indices per triangle.
struct Mesh {
    std::vector<float> vertices;   // x, y, z per vertex
    std::vector<int32_t> triangles; // three indices per triangle
    int32_t addVertex(float x, float y, float z);
    void addTriangle(int32_t a, int32_t b, int32_t c);
};

// A low prism: the outline (counter-clockwise, seen from above) at height 0 and at
// `height`, with its caps and walls, outward facing.
Mesh extrudeOutline(const std::vector<Vec2>& outline, float height);
void writeSom(const std::filesystem::path& path, const Mesh& mesh);

} // namespace datagen::art
