// Low-poly 3D figures for the shadow map and the lit mesh renderer: the building
// blocks of art_figure_meshes.h, and the rabbit as two shadow group folders ("anim.amf"
// and, under "export/", one folder of ".som" frames per body part): the hop and the
// sitting up that follows it in the ending, which starts from the hop's first frame.
// The avatar's shadow groups are made with its animations (art_avatar.cpp), the
// other animals' in art_animal_figures.cpp.
#include "art_figure_meshes.h"
#include "datagen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace datagen::art {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTinyLength = 1e-6f;

Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float lengthOf(Vec3 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

Vec3 normalised(Vec3 v)
{
    const float l = lengthOf(v);
    return l > kTinyLength ? v * (1.0f / l) : Vec3{0.0f, 0.0f, 0.0f};
}

} // namespace

std::vector<Vec2> ring(Vec2 centre, float radiusX, float radiusY, int sides)
{
    std::vector<Vec2> points;
    for (int i = 0; i < sides; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides);
        points.push_back({centre.x + radiusX * std::cos(a), centre.y + radiusY * std::sin(a)});
    }
    return points;
}

void addPrism(Mesh& into, const std::vector<Vec2>& outline, float z0, float z1)
{
    const Mesh part = extrudeOutline(outline, z1 - z0);
    const int32_t base = static_cast<int32_t>(into.vertices.size() / 3);
    for (size_t i = 0; i < part.vertices.size(); i += 3)
        into.addVertex(part.vertices[i], part.vertices[i + 1], part.vertices[i + 2] + z0);
    for (size_t i = 0; i < part.triangles.size(); i += 3)
        into.addTriangle(base + part.triangles[i], base + part.triangles[i + 1], base + part.triangles[i + 2]);
}

void addLoft(Mesh& into, const std::vector<std::vector<Vec3>>& sections)
{
    if (sections.size() < 2 || sections[0].size() < 3)
        return;
    const auto n = static_cast<int32_t>(sections[0].size());
    const int32_t base = static_cast<int32_t>(into.vertices.size() / 3);
    for (const std::vector<Vec3>& section : sections)
        for (const Vec3& p : section)
            into.addVertex(p.x, p.y, p.z);
    const int32_t last = base + n * static_cast<int32_t>(sections.size() - 1);
    for (int32_t i = 1; i + 1 < n; ++i) {
        into.addTriangle(base, base + i + 1, base + i); // first cap, facing back
        into.addTriangle(last, last + i, last + i + 1); // last cap, facing on
    }
    for (size_t k = 0; k + 1 < sections.size(); ++k) {
        const int32_t a = base + n * static_cast<int32_t>(k);
        const int32_t b = a + n;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t j = (i + 1) % n;
            into.addTriangle(a + i, a + j, b + j);
            into.addTriangle(a + i, b + j, b + i);
        }
    }
}

void addTube(Mesh& into, const std::vector<TubePoint>& path, int sides, Vec3 up)
{
    if (path.size() < 2 || sides < 3)
        return;
    std::vector<std::vector<Vec3>> sections;
    for (size_t i = 0; i < path.size(); ++i) {
        const Vec3 from = path[i == 0 ? 0 : i - 1].at;
        const Vec3 to = path[i + 1 < path.size() ? i + 1 : i].at;
        const Vec3 along = normalised(to - from);
        Vec3 across = normalised(cross(up, along));
        if (lengthOf(across) < 0.5f) // the path runs along `up` here
            across = normalised(cross(Vec3{0.0f, 1.0f, 0.0f}, along));
        const Vec3 upward = cross(along, across); // across x upward = along: counter-clockwise
        std::vector<Vec3> section;
        for (int s = 0; s < sides; ++s) {
            const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(sides);
            section.push_back(path[i].at + across * (path[i].width * std::cos(a)) +
                              upward * (path[i].height * std::sin(a)));
        }
        sections.push_back(std::move(section));
    }
    addLoft(into, sections);
}

void pitchAndMove(Mesh& mesh, size_t firstVertex, Vec3 pivot, float pitch, Vec3 offset)
{
    const float c = std::cos(pitch);
    const float s = std::sin(pitch);
    for (size_t i = firstVertex * 3; i + 2 < mesh.vertices.size(); i += 3) {
        const float x = mesh.vertices[i] - pivot.x;
        const float z = mesh.vertices[i + 2] - pivot.z;
        mesh.vertices[i] = pivot.x + c * x - s * z + offset.x;
        mesh.vertices[i + 1] += offset.y;
        mesh.vertices[i + 2] = pivot.z + s * x + c * z + offset.z;
    }
}

std::string somFrameName(int frame)
{
    char name[16];
    std::snprintf(name, sizeof name, "%02d.som", frame);
    return name;
}

} // namespace datagen::art

namespace {

using namespace datagen::art;

constexpr float kPi = 3.14159265f;
constexpr int kRabbitFrames = 6;     // one hop
constexpr int kRabbitSitFrames = 16; // sitting up, then breathing and flicking an ear; held at the end
constexpr int kRabbitSitUpFrames = 4;
const datagen::art::MetadataLines kRabbitGroupKeys = {
    {"anchor_pos_x", "-4"}, {"anchor_pos_y", "0"}, {"anchor_pos_z", "0"}, {"scale3d", "1.2"}, {"allow_bend", "0"}};

// A rabbit body that stretches and lifts through a hop, and its two ears.
Mesh rabbitBody(int frame)
{
    const float t = static_cast<float>(frame) / kRabbitFrames;
    const float lift = 14.0f * std::sin(kPi * t);
    const float stretch = 1.0f + 0.25f * std::sin(kPi * t);
    Mesh mesh;
    addPrism(mesh, ring({0.0f, 0.0f}, 16.0f * stretch, 11.0f, 10), lift, lift + 20.0f);
    addPrism(mesh, ring({15.0f * stretch, 0.0f}, 8.0f, 7.0f, 8), lift + 12.0f, lift + 28.0f);
    return mesh;
}

Mesh rabbitEars(int frame)
{
    const float t = static_cast<float>(frame) / kRabbitFrames;
    const float lift = 14.0f * std::sin(kPi * t);
    const float lean = -6.0f * std::sin(kPi * t); // ears trail behind in the air
    Mesh mesh;
    for (float y : {-4.0f, 4.0f})
        addPrism(mesh, ring({12.0f + lean, y}, 3.0f, 2.0f, 5), lift + 26.0f, lift + 46.0f);
    return mesh;
}

// One prism of the sitting rabbit: an oval outline between two heights.
struct Slab {
    float x, radiusX, radiusY, z0, z1;
};

Slab blend(const Slab& a, const Slab& b, float t)
{
    auto at = [t](float p, float q) { return p + (q - p) * t; };
    return {at(a.x, b.x), at(a.radiusX, b.radiusX), at(a.radiusY, b.radiusY), at(a.z0, b.z0), at(a.z1, b.z1)};
}

// The rabbit on all fours (the hop's first frame, its body cut into thin slabs) and
// sitting up on its haunches, the slabs stepping up and forward into a rounded back
// and chest: six body slabs, the head, the ears.
constexpr int kBodySlabs = 6;
constexpr int kHead = kBodySlabs;
constexpr int kEars = kBodySlabs + 1;
constexpr Slab kOnAllFours[kBodySlabs + 2] = {
    {0.0f, 16.0f, 11.0f, 0.0f, 20.0f / 6.0f},          {0.0f, 16.0f, 11.0f, 20.0f / 6.0f, 40.0f / 6.0f},
    {0.0f, 16.0f, 11.0f, 40.0f / 6.0f, 10.0f},         {0.0f, 16.0f, 11.0f, 10.0f, 80.0f / 6.0f},
    {0.0f, 16.0f, 11.0f, 80.0f / 6.0f, 100.0f / 6.0f}, {0.0f, 16.0f, 11.0f, 100.0f / 6.0f, 20.0f},
    {15.0f, 8.0f, 7.0f, 12.0f, 28.0f},                 {12.0f, 3.0f, 2.0f, 26.0f, 46.0f}};
constexpr Slab kSitting[kBodySlabs + 2] = {
    {-5.0f, 16.0f, 12.0f, 0.0f, 4.0f},  {-5.0f, 16.5f, 12.0f, 4.0f, 9.0f}, {-3.0f, 15.0f, 11.5f, 9.0f, 13.0f},
    {1.0f, 12.0f, 10.0f, 13.0f, 18.0f}, {4.0f, 10.0f, 9.0f, 18.0f, 23.0f}, {6.0f, 8.5f, 8.0f, 23.0f, 28.0f},
    {11.0f, 8.0f, 7.0f, 26.0f, 39.0f},  {8.0f, 3.0f, 2.0f, 37.0f, 58.0f}};

// The sitting rabbit at a frame: its pose, with a breath swelling the chest and the
// left ear folding back twice; body or ears.
Mesh rabbitSitting(int frame, bool ears)
{
    const float rise = std::min(static_cast<float>(frame) / kRabbitSitUpFrames, 1.0f);
    const float settle = rise * rise * (3.0f - 2.0f * rise);
    Slab slabs[kBodySlabs + 2];
    for (int i = 0; i < kBodySlabs + 2; ++i)
        slabs[i] = blend(kOnAllFours[i], kSitting[i], settle);
    const int idle = std::max(frame - kRabbitSitUpFrames, 0);
    const float breath = 1.0f + 0.06f * std::sin(2.0f * kPi * static_cast<float>(idle) / 5.0f);
    for (int i : {3, 4}) {
        slabs[i].radiusX *= breath;
        slabs[i].radiusY *= breath;
    }
    Mesh mesh;
    if (!ears) {
        for (int i = 0; i <= kHead; ++i)
            addPrism(mesh, ring({slabs[i].x, 0.0f}, slabs[i].radiusX, slabs[i].radiusY, i == kHead ? 8 : 10),
                     slabs[i].z0, slabs[i].z1);
        return mesh;
    }
    const bool flick = (idle >= 4 && idle <= 5) || idle == 9;
    for (float y : {-4.0f, 4.0f}) {
        Slab ear = slabs[kEars];
        if (flick && y > 0.0f) { // folded back and a little down
            ear.x -= 6.0f;
            ear.z1 -= 6.0f;
        }
        addPrism(mesh, ring({ear.x, y}, ear.radiusX, ear.radiusY, 5), ear.z0, ear.z1);
    }
    return mesh;
}

void generateFigureMeshes(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path rabbit = dataRoot / "animations" / "rabbit";
    writeMetadata(rabbit / "walkshadow" / "anim.amf", kRabbitGroupKeys);
    for (int f = 0; f < kRabbitFrames; ++f) {
        writeSom(rabbit / "walkshadow" / "export" / "body" / somFrameName(f), rabbitBody(f));
        writeSom(rabbit / "walkshadow" / "export" / "ears" / somFrameName(f), rabbitEars(f));
    }
    // The rabbit boss's hop: the same figure two and a half times as large.
    datagen::art::MetadataLines bossKeys = kRabbitGroupKeys;
    for (auto& [key, value] : bossKeys) {
        if (key == "scale3d")
            value = "3";
    }
    const std::filesystem::path boss = dataRoot / "animations" / "rabbitboss";
    writeMetadata(boss / "walkshadow" / "anim.amf", bossKeys);
    for (int f = 0; f < kRabbitFrames; ++f) {
        writeSom(boss / "walkshadow" / "export" / "body" / somFrameName(f), rabbitBody(f));
        writeSom(boss / "walkshadow" / "export" / "ears" / somFrameName(f), rabbitEars(f));
    }
    // The same placement as the hop, so that the one takes over from the other.
    writeMetadata(rabbit / "sitshadow" / "anim.amf", kRabbitGroupKeys);
    for (int f = 0; f < kRabbitSitFrames; ++f) {
        writeSom(rabbit / "sitshadow" / "export" / "body" / somFrameName(f), rabbitSitting(f, false));
        writeSom(rabbit / "sitshadow" / "export" / "ears" / somFrameName(f), rabbitSitting(f, true));
    }
}

} // namespace

VELDRUNE_DATAGEN("figure_meshes", generateFigureMeshes);
