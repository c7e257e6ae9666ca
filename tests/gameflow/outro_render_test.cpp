// The ending's layers on a real GL context with the game's data, the engine's post
// chain and the lit mesh renderer under a camera above the origin: the kaleidoscope
// is round and mirrored at its wedge edges on a window that is not 16:10, the figure
// layer is black until a silhouette shows and then holds it where its pose puts it
// and lays it over the screen, and every silhouette is in the data set and its frames
// run at its steps' rates.
#include "gameflow/outro.h"

#include "core/window_size.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/mesh_animation.h"
#include "render/mesh_renderer.h"
#include "render/post_effects.h"
#include "render/resource_mgr.h"
#include "support/gl_test_context.h"
#include "support/test_files.h"
#include "tests/gameflow/support/front_end_fixture.h"
#include "tests/gameflow/support/screen_render_test.h"

#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kWidth = 400; // 2:1, so wedges drawn without the aspect fix would be ellipses
constexpr int32_t kHeight = 200;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kPi = 3.14159265f;

// An RGBA8 picture read back top row first.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;

    const uint8_t* at(int32_t x, int32_t y) const
    {
        return &bytes[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    }
    int brightness(int32_t x, int32_t y) const
    {
        const uint8_t* p = at(x, y);
        return p[0] + p[1] + p[2];
    }
    int difference(int32_t x, int32_t y, int32_t u, int32_t v) const
    {
        const uint8_t* p = at(x, y);
        const uint8_t* q = at(u, v);
        return std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
    }
};

Picture readBack(uint32_t texture, int32_t width, int32_t height)
{
    return {width, height, readTextureBytes(texture, width, height)};
}

// The ending as the engine runs it: the game's sprite layers, its post chain through
// the front-end shell, the mesh renderer with a camera straight above the origin.
struct EndingRig : InterfaceRig {
    EndingRig() : InterfaceRig(kWidth, kHeight)
    {
        camera.setPerspective(30.0f, static_cast<float>(kOutroTargetWidth) / kOutroTargetHeight, 1000.0f, 4000.0f);
        camera.setLookAt({0.0f, 0.0f, 2600.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        light.direction = {0.0f, 0.0f, 1.0f};
        ready = ready && meshes->loadShader(&camera, &light);
        shell = &static_cast<PostShell&>(AFrontEndShell::install(std::make_unique<PostShell>()));
        ready = ready && shell->post.loadShaders(kWidth, kHeight);
        target.bind();
        outro.setHost(&host);
        outro.setup();
        outro.start();
    }
    ~EndingRig()
    {
        outro.release();
        AFrontEndShell::destroy();
        resetGLTestState();
    }
    // Updates without drawing up to `from`, then draws every frame up to `to`.
    void run(float from, float to)
    {
        while (outro.getClock() + kFrame * 0.5f < from)
            outro.update(kFrame);
        while (outro.getClock() + kFrame * 0.5f < to) {
            outro.update(kFrame);
            drawFrame();
        }
    }
    void drawFrame()
    {
        beginFrame();
        outro.draw();
    }
    Picture screenPicture() const { return readBack(target.texture(), kWidth, kHeight); }
    Picture figurePicture() const { return readBack(outro.getFigureTexture(), kOutroTargetWidth, kOutroTargetHeight); }

    XKServiceScope<XKMeshRenderer> meshes;
    XKCamera camera;
    XKLight light;
    PostShell* shell = nullptr;
    FakeFrontEndHost host;
    AOutro outro;
};

// The screen pixel at polar (r, a) around the centre, a in radians on the picture.
void pixelAt(float r, float a, int32_t& x, int32_t& y)
{
    x = static_cast<int32_t>(std::floor(kWidth * 0.5f + r * std::cos(a)));
    y = static_cast<int32_t>(std::floor(kHeight * 0.5f + r * std::sin(a)));
}

// Share of sample pairs (r, line + d) and (r, line - d) across the eight lines
// first + k pi/4 that differ by more than 48 in a channel; pairs dark on both sides
// tell nothing and are left out.
float mirrorMismatch(const Picture& p, float firstLine)
{
    int pairs = 0;
    int differ = 0;
    for (int line = 0; line < 8; ++line) {
        const float m = firstLine + static_cast<float>(line) * kPi / 4.0f;
        for (float r = 16.0f; r < kHeight * 0.5f - 3.0f; r += 3.0f) {
            for (float d : {0.05f, 0.1f, 0.15f, 0.2f, 0.3f}) {
                int32_t x1, y1, x2, y2;
                pixelAt(r, m + d, x1, y1);
                pixelAt(r, m - d, x2, y2);
                if (p.brightness(x1, y1) <= 60 && p.brightness(x2, y2) <= 60)
                    continue;
                ++pairs;
                differ += p.difference(x1, y1, x2, y2) > 48 ? 1 : 0;
            }
        }
    }
    return pairs < 100 ? 1.0f : static_cast<float>(differ) / static_cast<float>(pairs);
}

using OutroRender = ScreenRenderTest;

// Before any silhouette (steps 1 and 2) the screen is the kaleidoscope alone (the
// icosahedra stay within a few pixels of the centre): a quarter turn maps it onto
// itself only when the wedges are circular, and it is mirrored across every wedge
// edge but not across a wedge's middle.
TEST_F(OutroRender, kaleidoscopeIsRoundAndMirroredAtItsWedgeEdges)
{
    EndingRig rig;
    ASSERT_TRUE(rig.ready);
    rig.run(4.5f, 5.0f);
    const Picture p = rig.screenPicture();

    int inside = 0;
    int lit = 0;
    int differ = 0;
    const float cx = kWidth * 0.5f;
    const float cy = kHeight * 0.5f;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx;
            const float dy = static_cast<float>(y) + 0.5f - cy;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r < 12.0f || r > cy - 2.0f)
                continue;
            const auto u = static_cast<int32_t>(cx - dy - 0.5f);
            const auto v = static_cast<int32_t>(cy + dx - 0.5f);
            ++inside;
            lit += p.brightness(x, y) > 30 ? 1 : 0;
            differ += p.difference(x, y, u, v) > 12 ? 1 : 0;
        }
    }
    ASSERT_GT(lit, inside / 20) << "the kaleidoscope shows nearly nothing";
    EXPECT_LT(differ, inside / 50) << "a quarter turn does not map the kaleidoscope onto itself";

    // Nearest pixels on either side of a line: sharp streaks differ a little.
    const float edges = mirrorMismatch(p, kPi / 8.0f);
    const float middles = mirrorMismatch(p, 0.0f);
    EXPECT_LT(edges, 0.15f) << "the wedges are not mirrored at their edges";
    EXPECT_GT(middles, 0.6f) << "the picture is too even to show the mirroring";
}

// The figure layer is black before the first silhouette. In step 4 the avatar
// stands below the centre (its pose puts it 170 units south of the origin): the
// layer is lit around there and nowhere near the top, and the screen shows it there,
// unlike the kaleidoscope's same spot a quarter turn away.
TEST_F(OutroRender, figureLayerHoldsTheSilhouetteWhereItsPoseIsAndLaysItOverTheScreen)
{
    EndingRig rig;
    ASSERT_TRUE(rig.ready);
    rig.run(2.5f, 3.0f);
    {
        const Picture figure = rig.figurePicture();
        int brightest = 0;
        for (int32_t y = 0; y < figure.height; y += 3)
            for (int32_t x = 0; x < figure.width; x += 3)
                brightest = std::max(brightest, figure.brightness(x, y));
        EXPECT_LE(brightest, 6) << "the figure layer is not black before any silhouette";
    }

    rig.run(11.0f, 11.5f);
    const std::vector<AOutro::Pose> poses = rig.outro.collectPoses();
    ASSERT_EQ(poses.size(), 1u);
    ASSERT_GE(poses[0].frame, 0) << "the avatar's silhouette is not loaded";
    const glm::vec4 clip = rig.camera.getViewProjection() * glm::vec4(poses[0].x, poses[0].y, poses[0].z, 1.0f);
    const float poseU = (clip.x / clip.w + 1.0f) * 0.5f;     // 0 left .. 1 right
    const float poseV = (1.0f - clip.y / clip.w) * 0.5f;     // 0 top .. 1 bottom
    ASSERT_GT(poseV, 0.55f) << "the test camera does not put the pose below the centre";

    const Picture figure = rig.figurePicture();
    auto litAt = [&figure](int32_t x, int32_t y) { return figure.brightness(x, y) > 60; };
    int lit = 0;
    int litAtTop = 0;
    float left = 1.0f, right = 0.0f, top = 1.0f, bottom = 0.0f;
    for (int32_t y = 0; y < figure.height; y += 2) {
        for (int32_t x = 0; x < figure.width; x += 2) {
            if (!litAt(x, y))
                continue;
            ++lit;
            const float u = static_cast<float>(x) / static_cast<float>(figure.width);
            const float v = static_cast<float>(y) / static_cast<float>(figure.height);
            left = std::min(left, u);
            right = std::max(right, u);
            top = std::min(top, v);
            bottom = std::max(bottom, v);
            litAtTop += y < figure.height / 4 ? 1 : 0;
        }
    }
    ASSERT_GT(lit, 50) << "no silhouette in the figure layer";
    EXPECT_EQ(litAtTop, 0);
    EXPECT_TRUE(left <= poseU && poseU <= right && top <= poseV && poseV <= bottom)
        << "the silhouette spans " << left << ".." << right << " x " << top << ".." << bottom
        << ", its pose projects to " << poseU << ", " << poseV;
    EXPECT_LT(std::max(right - left, bottom - top), 0.4f) << "the layer is lit far from the silhouette";

    // On the screen, where the figure layer is lit: unlike the kaleidoscope's same
    // spot a quarter turn away (where the layer is dark).
    const Picture screen = rig.screenPicture();
    int compared = 0;
    int differ = 0;
    const float cx = kWidth * 0.5f;
    const float cy = kHeight * 0.5f;
    auto figureLitUnder = [&](int32_t x, int32_t y) {
        return litAt(x * figure.width / kWidth, y * figure.height / kHeight);
    };
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            if (figure.brightness(x * figure.width / kWidth, y * figure.height / kHeight) <= 120)
                continue;
            const float dx = static_cast<float>(x) + 0.5f - cx;
            const float dy = static_cast<float>(y) + 0.5f - cy;
            const auto u = static_cast<int32_t>(cx - dy - 0.5f);
            const auto v = static_cast<int32_t>(cy + dx - 0.5f);
            if (u < 0 || v < 0 || u >= kWidth || v >= kHeight || figureLitUnder(u, v))
                continue;
            ++compared;
            differ += screen.difference(x, y, u, v) > 24 ? 1 : 0;
        }
    }
    // Without the figures the two spots are equal; over the brightest embers the
    // figures' light adds little.
    ASSERT_GT(compared, 100);
    EXPECT_GT(differ, compared / 2) << "the figures do not reach the screen";
}

// Setting the ending up finds all nine silhouettes in the data set. Frames shown by
// each over a stretch of its steps, unwrapped (the cycles counted), against the
// stretch's length at the step's rate; the stretches follow one another in time.
TEST_F(OutroRender, everySilhouetteLoadsAndItsFramesRunAtItsStepsRate)
{
    fixtures::clearErrorLog();
    EndingRig rig;
    ASSERT_TRUE(rig.ready);
    EXPECT_EQ(fixtures::countInErrorLog("Failed to load files from export folder."), 0) << fixtures::errorLog();
    struct Case {
        const char* name;
        const char* folder;
        int32_t silhouette;
        float from, to;  // queue clock, seconds
        float rate;      // of the step's own time
    };
    const Case cases[] = {
        {"avatar through steps 3, 4 and 5", "data/animations/avatar/01/runshadow", 0, 6.2f, 14.8f, 1.0f},
        {"deer, step 8", "data/animations/deerm/jumpshadow", 1, 17.2f, 21.8f, 1.0f},
        {"wolf, step 9", "data/animations/wolf/runcycleshadow", 2, 22.2f, 25.8f, 1.0f},
        {"walking rabbit, step 10", "data/animations/rabbit/walkshadow", 3, 26.2f, 29.8f, 1.2f},
        {"sitting rabbit before its last frame, step 11", "data/animations/rabbit/sitshadow", 4, 30.2f, 31.5f, 0.7f},
        {"bird, step 12", "data/animations/bird/flapshadow", 6, 33.2f, 38.8f, 0.8f},
        {"snake, step 13", "data/animations/snake/walkshadow", 7, 39.2f, 44.8f, 1.0f},
        {"sheep, step 14", "data/animations/sheep/trotshadow", 5, 45.2f, 52.8f, 1.0f},
        {"turtle, step 17", "data/animations/turtle/walkshadow", 8, 53.2f, 57.8f, 1.0f},
    };
    for (const Case& c : cases) {
        XKShadowAnimationGroup* group = rig.meshes->getShadowAnimationGroup(c.folder);
        ASSERT_NE(group, nullptr) << c.name;
        const XKShadowAnimation* first = group->getShadowAnimation(0);
        ASSERT_NE(first, nullptr) << c.name;
        const int32_t count = first->getFrameCount();
        const float frameTime = first->getFrameTime();
        rig.meshes->release(group);
        ASSERT_GT(count, 1) << c.name;

        rig.run(c.from, c.from);
        int32_t previous = -1;
        int32_t advanced = 0;
        std::vector<bool> seen(static_cast<size_t>(count), false);
        while (rig.outro.getClock() < c.to) {
            rig.outro.update(kFrame);
            const std::vector<AOutro::Pose> poses = rig.outro.collectPoses();
            const auto pose = std::find_if(poses.begin(), poses.end(),
                [&](const AOutro::Pose& q) { return q.silhouette == c.silhouette; });
            ASSERT_NE(pose, poses.end()) << c.name << " at " << rig.outro.getClock();
            const int32_t frame = pose->frame;
            ASSERT_GE(frame, 0) << c.name;
            ASSERT_LT(frame, count) << c.name;
            seen[static_cast<size_t>(frame)] = true;
            if (previous >= 0)
                advanced += (frame - previous + count) % count;
            previous = frame;
        }
        const float expected = (c.to - c.from) * c.rate / frameTime;
        EXPECT_NEAR(static_cast<float>(advanced), expected, 2.0f) << c.name;
        if (expected > static_cast<float>(count)) {
            EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; })) << c.name;
        }
    }
}

} // namespace
