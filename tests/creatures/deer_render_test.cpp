// The ridden deer drawn from above on a real GL context with the data set's art: the
// avatar mounts a deer and rides it, and in every frame looked at the deer's body
// shows round its rider, on both flanks beside the seat and behind it, so that a
// player sees what they ride. The test gives the palette rows colours of its own, so
// that the deer's body (green) is told from its legs, head and patches and from the
// rider (both without green).
#include "creatures/deer.h"

#include "creatures/creature_codes.h"
#include "objects/avatar_test_rig.h"
#include "objects/object_desc_manager.h"
#include "creatures/support/deer_rider.h"
#include "objects/support/logic_scene.h"
#include "render/image_layer.h"
#include "render/resource_mgr.h"
#include "render/shader_program.h"
#include "render/sprite_batch.h"
#include "segment/support/world_view_shaders.h"
#include "support/gl_test_context.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using worldview::kClearColor;
constexpr int32_t kSize = 256;       // pixels, one per world unit, centred on the deer
constexpr float kHalfView = 128.0f;  // world units
constexpr float kSaddleBack = 7.0f;  // world units: the saddle lies this far behind the deer's position
constexpr float kSeatReach = 20.0f;  // world units along the deer either side of the saddle: beside the seat
constexpr int32_t kSamples = 24;     // drawn frames of the ride looked at
constexpr int32_t kSampleStep = 3;   // ride frames between two of them (a trot cycle is 12 drawn frames)
constexpr int32_t kSeatFrames = 60;  // ride frames for the mount animation to reach the seat
// The least shares of the deer's body pixels that show with the rider on, of the
// whole body and of each flank beside the seat. A standing figure with its cloak
// spread over the back leaves a tenth to a sixth of the body and none of one flank.
constexpr float kLeastBodyShown = 0.4f;
constexpr float kLeastFlankShown = 0.12f;

constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b)
{
    return r | g << 8 | b << 16 | 0xFF000000u;
}

// Palette rows: the deer's legs, body, head and patches; the rider's limbs, cloak
// and head.
const uint32_t kDeerColors[4] = {rgba(40, 40, 220), rgba(0, 230, 0), rgba(40, 40, 220), rgba(40, 40, 220)};
const uint32_t kRiderColors[3] = {rgba(230, 0, 0), rgba(230, 0, 0), rgba(230, 0, 0)};

// A pixel of the deer's body fill (its ink outline is left out).
bool isDeerBody(const uint8_t* pixel)
{
    const int32_t r = pixel[0];
    const int32_t g = pixel[1];
    const int32_t b = pixel[2];
    return g > 120 && g > r + 60 && g > b + 60;
}

// A share that is 0 without any pixel to share.
float shareOf(int32_t part, int32_t whole)
{
    return whole > 0 ? static_cast<float>(part) / static_cast<float>(whole) : 0.0f;
}

} // namespace

TEST(DeerRender, theRiddenDeersBodyShowsRoundItsRider)
{
    if (!ensureGLTestContext())
        GTEST_SKIP() << glTestContextError();
    resetGLTestState();
    TestFramebuffer target(kSize, kSize);
    ASSERT_TRUE(target.isComplete());
    XKShaderProgram program;
    ASSERT_TRUE(program.compileAndLink(worldview::kVertexShader, worldview::kFragmentShader));
    struct Case {
        const char* deer;
        int32_t avatarVariant;
    };
    // The body is the same under both deer; the avatar's two figures differ.
    for (const Case& c : {Case{"deermale", 1}, Case{"deerfemale", 2}}) {
        SCOPED_TRACE(std::string(c.deer) + ", avatar " + std::to_string(c.avatarVariant));
        // The ride's route draws from the generator: the same ride in any test order.
        seedRandom(17);
        avatartest::Rig rig;
        rig.avatar.loadEffects(c.avatarVariant);
        XKServiceScope<AObjectDescManager> registry;
        XKSpriteBatch& batch = rig.resources->getSpriteBatch();
        batch.init(16384);
        XKImageLayerSettings settings;
        settings.program = &program;
        settings.vertexCapacity = 16000;
        for (int32_t layer : {kLayerMainChar, kLayerStatic})
            rig.resources->getLayer(layer)->setSettings(settings);
        logictest::buildLattice(rig.segment.m_voronoiGraph, 2000.0f, 200.0f);
        const AGameObjectDesc* desc = registry->getObjectDesc(c.deer);
        ASSERT_NE(desc, nullptr);
        auto* deer = new ADeer();
        deer->setup(*desc, {120.0f, 0.0f}, &rig.segment);
        rig.segment.addDynamicObject(deer, true);
        deertest::holdStill(*deer);
        // The action touches the deer; the avatar climbs on and settles into the seat.
        deertest::pressToMount(rig, *deer);
        ASSERT_TRUE(deer->isInState(DeerState::kMounted));
        ASSERT_EQ(rig.avatar.m_state, kAvatarRiding);
        rig.run(kSeatFrames);
        rig.resources->packAndUploadLayers();

        target.bind();
        program.use();
        XKShaderProgram::setUniform1i(program.getUniformLocation("u_texture"), 0);
        // The figures alone (not the prompt's bubbles nor the avatar's particles) in
        // the test's colours, read back with the rows from the bottom: row y holds
        // world y = the view's lower edge + y + 0.5.
        std::vector<uint8_t> pixels(static_cast<size_t>(kSize * kSize * 4));
        const auto render = [&](bool withRider) {
            const glm::vec2 at{deer->m_position.x, deer->m_position.y};
            XKShaderProgram::setUniform4f(program.getUniformLocation("u_view"), at.x - kHalfView, at.y - kHalfView,
                at.x + kHalfView, at.y + kHalfView);
            target.clear(kClearColor);
            batch.clear();
            const uint32_t* deerRow = deer->m_palette;
            const uint32_t* riderRow = rig.avatar.m_bodyRow;
            deer->m_palette = kDeerColors;
            rig.avatar.m_bodyRow = kRiderColors;
            deer->AAnimal::draw();
            if (withRider) {
                rig.avatar.m_localParticles.reset(1);
                rig.avatar.m_turningParticles.reset(1);
                rig.avatar.draw();
            }
            deer->m_palette = deerRow;
            rig.avatar.m_bodyRow = riderRow;
            glDisable(GL_DEPTH_TEST);
            batch.flush();
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            return pixels;
        };
        for (int32_t sample = 0; sample < kSamples; ++sample) {
            rig.run(kSampleStep);
            ASSERT_EQ(rig.avatar.m_mount, deer) << "the ride ended early";
            const std::vector<uint8_t> alone = render(false);
            const std::vector<uint8_t> ridden = render(true);
            const glm::vec2 forward{std::cos(deer->m_heading), std::sin(deer->m_heading)};
            const glm::vec2 left{-forward.y, forward.x};
            // The deer's body pixels drawn alone, and those still seen with the rider
            // on: all of them, and beside the seat on each flank.
            int32_t body = 0, shown = 0;
            int32_t flank[2] = {0, 0}, flankShown[2] = {0, 0}; // left, right
            for (int32_t y = 0; y < kSize; ++y) {
                for (int32_t x = 0; x < kSize; ++x) {
                    const size_t i = static_cast<size_t>(y * kSize + x) * 4;
                    if (!isDeerBody(&alone[i]))
                        continue;
                    const int32_t seen = isDeerBody(&ridden[i]) ? 1 : 0;
                    ++body;
                    shown += seen;
                    const glm::vec2 offset = glm::vec2(static_cast<float>(x), static_cast<float>(y)) + 0.5f - kHalfView;
                    if (std::abs(glm::dot(offset, forward) + kSaddleBack) > kSeatReach)
                        continue;
                    const size_t side = glm::dot(offset, left) > 0.0f ? 0 : 1;
                    ++flank[side];
                    flankShown[side] += seen;
                }
            }
            ASSERT_GT(body, 1000) << "the deer's body is not in the picture";
            ASSERT_GT(std::min(flank[0], flank[1]), 100) << "the body beside the seat is not in the picture";
            EXPECT_GE(shareOf(shown, body), kLeastBodyShown) << "sample " << sample;
            EXPECT_GE(shareOf(flankShown[0], flank[0]), kLeastFlankShown) << "left flank, sample " << sample;
            EXPECT_GE(shareOf(flankShown[1], flank[1]), kLeastFlankShown) << "right flank, sample " << sample;
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    resetGLTestState();
}
