// Low-poly 3D figures for the shadow map and the lit mesh renderer: a hopping
// rabbit as a shadow group folder ("anim.amf" and, under "export/", one folder of
// ".som" frames per body part); the avatar's shadow groups are made with its
// animations (art_avatar.cpp). Shapes are stacks of
// extruded outlines, so every frame is a closed, outward-facing mesh.
#include "art_common.h"
#include "datagen.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kPi = 3.14159265f;
constexpr int kRabbitFrames = 6;  // one hop

// A regular polygon seen from above, counter-clockwise.
std::vector<Vec2> ring(Vec2 centre, float radiusX, float radiusY, int sides)
{
    std::vector<Vec2> points;
    for (int i = 0; i < sides; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides);
        points.push_back({centre.x + radiusX * std::cos(a), centre.y + radiusY * std::sin(a)});
    }
    return points;
}

// Appends a prism of `outline` between heights z0 and z1 to `into`.
void addPrism(Mesh& into, const std::vector<Vec2>& outline, float z0, float z1)
{
    const Mesh part = extrudeOutline(outline, z1 - z0);
    const int32_t base = static_cast<int32_t>(into.vertices.size() / 3);
    for (size_t i = 0; i < part.vertices.size(); i += 3)
        into.addVertex(part.vertices[i], part.vertices[i + 1], part.vertices[i + 2] + z0);
    for (size_t i = 0; i < part.triangles.size(); i += 3)
        into.addTriangle(base + part.triangles[i], base + part.triangles[i + 1], base + part.triangles[i + 2]);
}

std::string frameName(int frame)
{
    char name[16];
    std::snprintf(name, sizeof name, "%02d.som", frame);
    return name;
}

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

void generateFigureMeshes(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path rabbit = dataRoot / "animations" / "rabbit" / "walkshadow";
    writeMetadata(rabbit / "anim.amf", {{"anchor_pos_x", "-4"},
                                        {"anchor_pos_y", "0"},
                                        {"anchor_pos_z", "0"},
                                        {"scale3d", "1.2"},
                                        {"allow_bend", "0"}});
    for (int f = 0; f < kRabbitFrames; ++f) {
        writeSom(rabbit / "export" / "body" / frameName(f), rabbitBody(f));
        writeSom(rabbit / "export" / "ears" / frameName(f), rabbitEars(f));
    }
}

} // namespace

VELDRUNE_DATAGEN("figure_meshes", generateFigureMeshes);
