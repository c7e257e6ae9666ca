// Shader binders against the project's own programs on a real GL context: every
// program offers the names its binder sets, attribute slots are bound before
// linking, the shadow matrix with and without its offset, the texture-unit cache on
// repeated draws, a program without a uniform, and the values the binders upload.
#include "render/shader_binder.h"

#include "core/window_size.h"
#include "render/camera.h"
#include "render/gl_state.h"
#include "render/light.h"
#include "render/resource_mgr.h"
#include "render/shader_program.h"
#include "render/texture.h"
#include "support/gl_test_context.h"

#include <SDL.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Reads a uniform back from the linked program with glGetUniformfv, fetched through
// SDL_GL_GetProcAddress. Only the first four floats are returned, so a scalar or sampler lands in
// x. For a sampler, that value is its texture unit. A vec3 leaves w at the zero it was initialised
// with.
glm::vec4 readUniform4(XKShaderProgram& program, const char* name)
{
    // Static, so the pointer is looked up on the first call only. That call must come after the
    // fixture has made a GL context current.
    static auto getUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(SDL_GL_GetProcAddress("glGetUniformfv"));
    // Sixteen floats, so even a mat4 uniform passed here by mistake is written inside the buffer.
    float values[16] = {};
    getUniformfv(program.getGlId(), program.getUniformLocation(name), values);
    return {values[0], values[1], values[2], values[3]};
}

// Fills a column-major glm matrix through value_ptr. The zero start means a failed read compares
// as all zeros rather than as garbage.
glm::mat4 readUniformMatrix(XKShaderProgram& program, const char* name)
{
    static auto getUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(SDL_GL_GetProcAddress("glGetUniformfv"));
    glm::mat4 m(0.0f);
    getUniformfv(program.getGlId(), program.getUniformLocation(name), glm::value_ptr(m));
    return m;
}

// Each test runs on the shared GL test context, with GL state reset before and after. The view
// camera looks from (10, 20, 2600) straight down the z axis at (10, 20, 0). The light camera looks
// from (70000, 70000, 100000) at the origin with z up.
class ShaderBinders : public testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT in SetUp ends the test at once when no context can be made, and reports the
        // context's own error.
        ASSERT_TRUE(ensureGLTestContext()) << glTestContextError();
        resetGLTestState();
        m_camera.setPerspective(30.0f, 1.6f, 1000.0f, 3100.0f);
        m_camera.setLookAt({10, 20, 2600}, {10, 20, 0}, {0, 1, 0});
        m_lightCamera.setPerspective(40.0f, 1.0f, 500.0f, 200000.0f);
        m_lightCamera.setLookAt({70000, 70000, 100000}, {0, 0, 0}, {0, 0, 1});
        m_light.setSunAngle(0.785398f);
    }
    void TearDown() override { resetGLTestState(); }

    // The resource manager that the tests load programs from by vertex and fragment name, and
    // release them back to.
    XKServiceScope<XKResourceMgr> m_manager;
    XKCamera m_camera;
    XKCamera m_lightCamera;
    XKLight m_light;
};

// For each program, every uniform its binder sets must have a location of at least 0. Each
// attribute must sit at the slot equal to its index in the case's list, so each list's order is
// the slot order the binder binds before linking.
TEST_F(ShaderBinders, everyProgramOffersItsBindersNames)
{
    XKLayerBinder layer(&m_camera);
    XKShadowedLayerBinder shadowed(&m_camera, &m_lightCamera, 0.0f);
    // The same binder type as the plain shadow case, but with the water z offset; the plain one
    // uses 0.
    XKShadowedLayerBinder water(&m_camera, &m_lightCamera, kWaterShadowZOffset);
    XKLitMeshBinder lit(&m_camera, &m_light);
    XKDepthBinder depth(&m_lightCamera);
    const std::vector<std::string> kLayerNames = {"MVP", "u_textureScale", "u_textureSampler"};
    const std::vector<std::string> kShadowNames = {"MVP", "u_textureScale", "u_textureSampler", "u_shadowMap",
                                                   "ShadowMatrix"};
    struct Case { const char* vertex; const char* fragment; XKShaderBinder* binder; std::vector<std::string> uniforms;
                  std::vector<std::string> attributes; };
    // Sprite slots: a_position 0, a_color 1, a_textureUV 2.
    const std::vector<std::string> kSprite = {"a_position", "a_color", "a_textureUV"};
    const Case kCases[] = {
        {"layer_mc_25d", "layer_mc_25d", &layer, kLayerNames, kSprite},
        {"layer_tex25d", "layer_tex25d", &layer, kLayerNames, kSprite},
        {"layer_tex25d_depth", "layer_tex25d_depth", &layer, {"MVP", "u_textureScale", "u_textureSampler"}, kSprite},
        {"layer_tex25d_shadow", "layer_tex25d_shadow", &shadowed, kShadowNames, kSprite},
        {"layer_tex25d_water", "layer_tex25d_water", &water, kShadowNames, kSprite},
        {"layer_map_25d", "layer_map_25d", &layer, kLayerNames, kSprite},
        {"layer_gui_25d", "layer_gui_25d", &layer, kLayerNames, kSprite},
        {"layer_3dnc_light", "layer_3dnc_light", &lit, {"MVP", "NormalMatrix", "LightPosition", "Ka", "Kd"},
         {"a_position", "a_normal", "a_color"}},
        {"layer_3d_depth", "layer_3d_depth", &depth, {"MVP"}, {"a_position"}},
    };
    for (const Case& c : kCases) {
        XKShaderProgram* program = m_manager->getShaderProgram(c.vertex, c.fragment, c.binder);
        ASSERT_NE(program, nullptr) << c.vertex;
        for (const std::string& name : c.uniforms)
            EXPECT_GE(program->getUniformLocation(name.c_str()), 0) << c.vertex << " " << name;
        for (size_t i = 0; i < c.attributes.size(); ++i)
            EXPECT_EQ(program->getAttribLocation(c.attributes[i].c_str()), static_cast<int32_t>(i))
                << c.vertex << " " << c.attributes[i];
        // Using each program, with its binder's uniforms, must leave no GL error.
        program->use();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.vertex;
        // Release before the next case so that each program fetched here is handed back.
        m_manager->releaseShaderProgram(program);
    }
}

// With identity view and projection, the shadow matrix is only the bias that maps [-1, 1] to [0,
// 1]: scale 0.5, add 0.5.
TEST_F(ShaderBinders, shadowMatrixOffset)
{
    XKCamera identity; // view and projection identity
    struct Case { float zOffset; glm::vec4 lastColumn; };
    // Offset 15 moves the light view by (2, 2, 15). Through the bias, the last column becomes
    // (0.5·2+0.5, 0.5·2+0.5, 0.5·15+0.5, 1) = (1.5, 1.5, 8, 1).
    const Case kCases[] = {
        {0.0f, {0.5f, 0.5f, 0.5f, 1.0f}},                        // bias only, no translation
        {15.0f, {0.5f * 2 + 0.5f, 0.5f * 2 + 0.5f, 0.5f * 15 + 0.5f, 1.0f}}, // light view moved by (2, 2, 15)
    };
    for (const Case& c : kCases) {
        XKShadowedLayerBinder binder(&m_camera, &identity, c.zOffset);
        const glm::mat4 m = binder.computeShadowMatrix();
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(m[3][i], c.lastColumn[i]) << c.zOffset << " " << i;
        // The x scale stays at the bias 0.5 whatever the offset, since the offset only moves the
        // translation column.
        EXPECT_FLOAT_EQ(m[0][0], 0.5f);
    }
    // With a real light camera: a world point maps into the map as the light sees it.
    XKShadowedLayerBinder binder(&m_camera, &m_lightCamera, 0.0f);
    // The world origin, mapped by the shadow matrix, should land where the light camera's clip
    // space puts it after the perspective divide and the bias. For example, NDC x = -1 becomes 0
    // and NDC x = 1 becomes 1. Only x and z are checked.
    const glm::vec4 p = binder.computeShadowMatrix() * glm::vec4(0, 0, 0, 1);
    const glm::vec4 clip = m_lightCamera.getProjection() * m_lightCamera.getView() * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR(p.x / p.w, clip.x / clip.w * 0.5f + 0.5f, 1e-4f);
    EXPECT_NEAR(p.z / p.w, clip.z / clip.w * 0.5f + 0.5f, 1e-4f);
}

// The binder remembers which texture it last put on unit 1 and skips the bind when the texture has
// not changed.
TEST_F(ShaderBinders, shadowTextureIsBoundOncePerChange)
{
    XKShadowedLayerBinder binder(&m_camera, &m_lightCamera, 0.0f);
    XKShaderProgram* program = m_manager->getShaderProgram("layer_tex25d_shadow", "layer_tex25d_shadow", &binder);
    ASSERT_NE(program, nullptr);
    program->setBinder(&binder);
    // Locations must be looked up before setUniforms, which uploads to them.
    binder.getLocations(*program);
    const uint32_t shadowTexture = createTexture(nullptr, 4, 4);
    const uint32_t stranger = createTexture(nullptr, 4, 4);
    binder.setShadowTexture(shadowTexture);
    // Raw glUseProgram instead of program->use(): use() runs the binder itself, as the program
    // tests show. This way each setUniforms call here is the test's own.
    glUseProgram(program->getGlId());
    binder.setUniforms(*program);
    EXPECT_EQ(textureOnUnit(GL_TEXTURE1), shadowTexture);
    // Behind the cache's back: a second draw with the same texture must not bind again.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, stranger);
    glActiveTexture(GL_TEXTURE0);
    binder.setUniforms(*program);
    // The stranger is still there, so the second draw saw the same shadow texture in its cache and
    // issued no bind.
    EXPECT_EQ(textureOnUnit(GL_TEXTURE1), stranger);
    // A new shadow texture is bound.
    const uint32_t next = createTexture(nullptr, 4, 4);
    // A texture name different from the cached one makes the next setUniforms bind again.
    binder.setShadowTexture(next);
    binder.setUniforms(*program);
    EXPECT_EQ(textureOnUnit(GL_TEXTURE1), next);
    // A sampler reads back as the number of its texture unit, so 1 means GL_TEXTURE1.
    EXPECT_EQ(readUniform4(*program, "u_shadowMap").x, 1.0f); // the sampler names unit 1
    deleteTexture(shadowTexture);
    deleteTexture(stranger);
    deleteTexture(next);
    // The program was made current behind the bookkeeping's back. Clearing the record keeps it
    // from naming a program that is about to be released.
    setCurrentProgram(nullptr);
    m_manager->releaseShaderProgram(program);
}

// A program that lacks u_textureScale must still take the layer binder's texture uniforms without
// a GL error.
TEST_F(ShaderBinders, programWithoutTextureScaleDrawsWithoutError)
{
    XKLayerBinder binder(&m_camera);
    XKShaderProgram program;
    // The binder is set before compileAndLink so that its attribute bindings happen before the
    // link.
    program.setBinder(&binder);
    const std::string vertex = "#version 330 core\nuniform mat4 MVP;\nin vec3 a_position;\n"
                               "void main() { gl_Position = MVP * vec4(a_position, 1.0); }\n";
    const std::string fragment = "#version 330 core\nuniform sampler2D u_textureSampler;\nout vec4 c;\n"
                                 "void main() { c = texture(u_textureSampler, vec2(0.5)); }\n";
    ASSERT_TRUE(program.compileAndLink(vertex, fragment));
    binder.getLocations(program);
    // GL gives -1 for a uniform the linked program does not have, and the binder keeps that value.
    EXPECT_EQ(binder.getTextureScaleLocation(), -1);
    EXPECT_GE(binder.getMvpLocation(), 0);
    // Wraps a fresh 8×8 texture with no pixel data and an empty name.
    XKTexture texture(createTexture(nullptr, 8, 8), 8, 8, std::string());
    program.use();
    // Whether the binder skips location -1 or passes it to GL (which ignores it), glGetError must
    // stay clean.
    binder.setTextureUniforms(program, &texture);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    setCurrentProgram(nullptr);
}

TEST_F(ShaderBinders, uploadsCameraLightAndFactors)
{
    // Layer binder: MVP = projection x view, texture scale = 1 / size.
    XKLayerBinder layer(&m_camera);
    XKShaderProgram* layerProgram = m_manager->getShaderProgram("layer_tex25d", "layer_tex25d", &layer);
    ASSERT_NE(layerProgram, nullptr);
    layerProgram->setBinder(&layer);
    layer.getLocations(*layerProgram);
    glUseProgram(layerProgram->getGlId());
    layer.setUniforms(*layerProgram);
    // A 256×64 texture gives a texture scale of (1/256, 1/64) = (0.00390625, 0.015625).
    XKTexture texture(createTexture(nullptr, 256, 64), 256, 64, std::string());
    layer.setTextureUniforms(*layerProgram, &texture);
    // No model matrix takes part, so MVP must equal projection × view element by element.
    const glm::mat4 expected = m_camera.getProjection() * m_camera.getView();
    const glm::mat4 mvp = readUniformMatrix(*layerProgram, "MVP");
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_FLOAT_EQ(mvp[c][r], expected[c][r]);
    const glm::vec4 scale = readUniform4(*layerProgram, "u_textureScale");
    EXPECT_FLOAT_EQ(scale.x, 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(scale.y, 1.0f / 64.0f);

    // Lit mesh binder: the sun's direction in view space, the light's colours.
    XKLitMeshBinder lit(&m_camera, &m_light);
    XKShaderProgram* litProgram = m_manager->getShaderProgram("layer_3dnc_light", "layer_3dnc_light", &lit);
    ASSERT_NE(litProgram, nullptr);
    lit.getLocations(*litProgram);
    glUseProgram(litProgram->getGlId());
    lit.setUniforms(*litProgram);
    const glm::vec4 light = readUniform4(*litProgram, "LightPosition");
    const glm::vec4 wanted = m_camera.getView() * glm::vec4(m_light.direction, 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(light[i], wanted[i], 1e-5f);
    // Ambient and diffuse colours as the binder uploads them from the light set up in the fixture.
    EXPECT_FLOAT_EQ(readUniform4(*litProgram, "Ka").x, 0.75f);
    EXPECT_FLOAT_EQ(readUniform4(*litProgram, "Kd").y, 0.9f);

    // Depth binder: the location lookup resets the model matrix.
    XKDepthBinder depth(&m_lightCamera);
    depth.setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(5, 6, 7)));
    XKShaderProgram* depthProgram = m_manager->getShaderProgram("layer_3d_depth", "layer_3d_depth", &depth);
    ASSERT_NE(depthProgram, nullptr);
    EXPECT_EQ(depth.getModelMatrix(), glm::mat4(1.0f));
    // Set again after the reset, so that setUniforms uploads the translated model.
    depth.setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(5, 6, 7)));
    glUseProgram(depthProgram->getGlId());
    depth.setUniforms(*depthProgram);
    const glm::mat4 depthMvp = readUniformMatrix(*depthProgram, "MVP");
    const glm::mat4 depthWanted = m_lightCamera.getViewProjection() * depth.getModelMatrix();
    // Only the translation column's x and z are compared, with a looser tolerance than the other
    // checks.
    EXPECT_NEAR(depthMvp[3][0], depthWanted[3][0], 1e-3f);
    EXPECT_NEAR(depthMvp[3][2], depthWanted[3][2], 1e-3f);

    // Clears the record and unbinds before releasing, so that no released program stays current.
    setCurrentProgram(nullptr);
    glUseProgram(0);
    m_manager->releaseShaderProgram(layerProgram);
    m_manager->releaseShaderProgram(litProgram);
    m_manager->releaseShaderProgram(depthProgram);
}

// Binders without a program in the data set are checked on small inline shaders. Each shader uses
// every uniform it declares, so none is dropped as inactive and left at -1.
TEST_F(ShaderBinders, sparseBinderKindsSetTheirUniforms)
{
    const std::string header = "#version 330 core\n";
    // Model-colour binder: MVP = projection x (view x model); a_position 0, a_color 1.
    {
        XKModelColorBinder binder(&m_camera);
        // Translation by (3, 4, 5), so MVP's last column must carry projection × view applied to
        // that point.
        binder.setModelMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(3, 4, 5)));
        XKShaderProgram program;
        program.setBinder(&binder);
        ASSERT_TRUE(program.compileAndLink(
            header + "uniform mat4 MVP; in vec3 a_position; in vec4 a_color; out vec4 c;\n"
                     "void main() { c = a_color; gl_Position = MVP * vec4(a_position, 1.0); }\n",
            header + "in vec4 c; out vec4 f; void main() { f = c; }\n"));
        // Slot 1 for a_color comes from the binder's attribute binding before the link.
        EXPECT_EQ(program.getAttribLocation("a_color"), 1);
        binder.getLocations(program);
        glUseProgram(program.getGlId());
        binder.setUniforms(program);
        // Same grouping as the check names: view × model first, then projection.
        const glm::mat4 wanted = m_camera.getProjection() * (m_camera.getView() * binder.getModelMatrix());
        const glm::mat4 got = readUniformMatrix(program, "MVP");
        EXPECT_NEAR(got[3][0], wanted[3][0], 1e-4f);
        EXPECT_NEAR(got[3][2], wanted[3][2], 1e-3f);
    }
    // Matrix-texture binder: u_mvp as held.
    {
        XKMatrixTextureBinder binder;
        // Uniform scale 2, so the uploaded u_mvp must hold 2 on its diagonal; [1][1] is checked.
        binder.setMatrix(glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
        XKShaderProgram program;
        program.setBinder(&binder);
        ASSERT_TRUE(program.compileAndLink(
            header + "uniform mat4 u_mvp; in vec2 a_position; out vec2 uv;\n"
                     "void main() { uv = a_position; gl_Position = u_mvp * vec4(a_position, 0.0, 1.0); }\n",
            header + "uniform sampler2D u_textureSampler; in vec2 uv; out vec4 f;\n"
                     "void main() { f = texture(u_textureSampler, uv); }\n"));
        binder.getLocations(program);
        glUseProgram(program.getGlId());
        binder.setUniforms(program);
        EXPECT_FLOAT_EQ(readUniformMatrix(program, "u_mvp")[1][1], 2.0f);
    }
    // Depth-focus binder: depth texture on unit 1 and the three scalars.
    {
        XKDepthFocusBinder binder;
        // The second and third values must come back as u_zfar and u_focalDepth.
        binder.setParameters(10.0f, 500.0f, 250.0f);
        XKShaderProgram program;
        program.setBinder(&binder);
        ASSERT_TRUE(program.compileAndLink(
            header + "in vec2 a_position; out vec2 uv;\n"
                     "void main() { uv = a_position; gl_Position = vec4(a_position, 0.0, 1.0); }\n",
            header + "uniform sampler2D u_textureSampler; uniform sampler2D u_depthTextureSampler;\n"
                     "uniform float u_znear; uniform float u_zfar; uniform float u_focalDepth;\n"
                     "in vec2 uv; out vec4 f;\n"
                     "void main() { f = texture(u_textureSampler, uv) * texture(u_depthTextureSampler, uv).r"
                     " * (u_znear + u_zfar + u_focalDepth); }\n"));
        binder.getLocations(program);
        glUseProgram(program.getGlId());
        binder.setUniforms(program);
        EXPECT_FLOAT_EQ(readUniform4(program, "u_zfar").x, 500.0f);
        EXPECT_FLOAT_EQ(readUniform4(program, "u_focalDepth").x, 250.0f);
        // The depth sampler names unit 1, so the colour texture keeps unit 0.
        EXPECT_FLOAT_EQ(readUniform4(program, "u_depthTextureSampler").x, 1.0f);
    }
    // Textured lit binder: attributes and the sun in view space.
    {
        XKTexturedLitMeshBinder binder(&m_camera, &m_light);
        XKShaderProgram program;
        program.setBinder(&binder);
        ASSERT_TRUE(program.compileAndLink(
            header + "uniform mat4 MVP; uniform mat3 NormalMatrix; uniform vec4 LightPosition;\n"
                     "uniform vec3 Ka; uniform vec3 Kd;\n"
                     "in vec3 a_position; in vec3 a_normal; in vec2 a_textureUV; out vec2 uv; out vec3 light;\n"
                     "void main() { uv = a_textureUV; float d = max(dot(NormalMatrix * a_normal, LightPosition.xyz), 0.0);\n"
                     " light = Ka + Kd * d; gl_Position = MVP * vec4(a_position, 1.0); }\n",
            header + "uniform sampler2D u_textureSampler; in vec2 uv; in vec3 light; out vec4 f;\n"
                     "void main() { f = texture(u_textureSampler, uv) * vec4(light, 1.0); }\n"));
        // a_textureUV at slot 2, after a_position and a_normal.
        EXPECT_EQ(program.getAttribLocation("a_textureUV"), 2);
        binder.getLocations(program);
        glUseProgram(program.getGlId());
        binder.setUniforms(program);
        // As for the lit binder: the direction with w = 0 through the view only.
        const glm::vec4 wanted = m_camera.getView() * glm::vec4(m_light.direction, 0.0f);
        EXPECT_NEAR(readUniform4(program, "LightPosition").z, wanted.z, 1e-5f);
        EXPECT_FLOAT_EQ(readUniform4(program, "Ka").z, 0.75f);
    }
    // Leaves no program current, neither in GL nor in the bookkeeping, and checks that the whole
    // sequence raised no GL error.
    glUseProgram(0);
    setCurrentProgram(nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// No GL is needed. The window size globals are saved and then restored after the loop; EXPECT
// failures do not return early, so the restore always runs. The second factor is scaled by height
// / width: 0.8 × 900 / 1600 = 0.45. A square window leaves 0.4 as it is. A 0×0 window also yields
// 0.4 unchanged rather than a division by zero. The first factor passes through as 0.7.
TEST(ShaderBinderFactors, pureBlurAspectFactor)
{
    const int32_t savedWidth = g_windowWidth;
    const int32_t savedHeight = g_windowHeight;
    struct Case { int32_t width, height; float f2, expected; };
    const Case kCases[] = {{1600, 900, 0.8f, 0.45f}, {1000, 1000, 0.4f, 0.4f}, {0, 0, 0.4f, 0.4f}};
    for (const Case& c : kCases) {
        g_windowWidth = c.width;
        g_windowHeight = c.height;
        XKPureBlurBinder binder;
        binder.setFactorsAspect(0.7f, c.f2);
        EXPECT_FLOAT_EQ(binder.getFactor1(), 0.7f);
        EXPECT_NEAR(binder.getFactor2(), c.expected, 1e-6f) << c.width;
    }
    g_windowWidth = savedWidth;
    g_windowHeight = savedHeight;
}

} // namespace
