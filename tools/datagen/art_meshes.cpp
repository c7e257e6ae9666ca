// Tiny ".som" meshes: the low 3D shapes that cast the shadows of animated figures.
// A figure's shadow group is the figure's folder with "shadow" appended: an
// "anim.amf" and, under "export/", one folder of mesh frames per animation.
#include "art_common.h"
#include "datagen.h"

#include <cmath>
#include <cstdio>

namespace {

using namespace datagen::art;

constexpr int kFishFrames = 8;       // as the fish's image animation
constexpr float kFishHeight = 4.0f;  // world units the shadow prism rises
constexpr float kTwoPi = 6.2831853f;

// The fish seen from above, centred on its body, tail swung by `swing` radians.
std::vector<Vec2> fishOutline(float swing)
{
    std::vector<Vec2> outline;
    constexpr int kBodyPoints = 10; // points along the body's front half-ellipse
    for (int i = 0; i <= kBodyPoints; ++i) {
        const float a = -1.5707963f + 3.1415927f * static_cast<float>(i) / kBodyPoints;
        outline.push_back({18.0f * std::cos(a), 7.0f * std::sin(a)});
    }
    const Vec2 root{-14.0f, 0.0f};
    outline.push_back(root + rotate(Vec2{-12.0f, 8.0f}, swing));
    outline.push_back(root + rotate(Vec2{-12.0f, -8.0f}, swing));
    return outline;
}

void generateMeshes(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path shadow = dataRoot / "animations" / "fishshadow";
    writeMetadata(shadow / "anim.amf",
                  {{"anchor_pos_x", "0"}, {"anchor_pos_y", "0"}, {"anchor_pos_z", "0"}, {"scale3d", "1"}});
    for (int f = 0; f < kFishFrames; ++f) {
        const float swing = 0.35f * std::sin(kTwoPi * static_cast<float>(f) / kFishFrames);
        char name[32];
        std::snprintf(name, sizeof name, "%02d.som", f);
        writeSom(shadow / "export" / "swim" / name, extrudeOutline(fishOutline(swing), kFishHeight));
    }
}

} // namespace

VELDRUNE_DATAGEN("meshes", generateMeshes);
