// The GL layer against a real 3.3 core context: every entry point fetched, the
// exported hybrid-graphics symbols, the binding cache never issuing a bind that
// changes nothing (checked by counting calls through the entry-point table and by
// binding behind the cache's back, then asking GL what is bound), its reset over all
// 16 units, and fences deleted after their wait.
#include "render/gl_state.h"

#include "render/texture.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class GLState : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ensureGLTestContext()) << glTestContextError();
        resetGLTestState();
    }
};

// Counting stand-ins for fetched entry points; each forwards to the real one.
int s_calls = 0;
PFNGLBINDVERTEXARRAYPROC s_realBindVertexArray = nullptr;
PFNGLBINDBUFFERPROC s_realBindBuffer = nullptr;
PFNGLACTIVETEXTUREPROC s_realActiveTexture = nullptr;
PFNGLFENCESYNCPROC s_realFenceSync = nullptr;
PFNGLDELETESYNCPROC s_realDeleteSync = nullptr;
int s_fences = 0;
int s_deletedFences = 0;

void APIENTRY countBindVertexArray(GLuint name)
{
    ++s_calls;
    s_realBindVertexArray(name);
}
void APIENTRY countBindBuffer(GLenum target, GLuint name)
{
    ++s_calls;
    s_realBindBuffer(target, name);
}
void APIENTRY countActiveTexture(GLenum unit)
{
    ++s_calls;
    s_realActiveTexture(unit);
}
GLsync APIENTRY countFenceSync(GLenum condition, GLbitfield flags)
{
    ++s_fences;
    return s_realFenceSync(condition, flags);
}
void APIENTRY countDeleteSync(GLsync sync)
{
    ++s_deletedFences;
    s_realDeleteSync(sync);
}

} // namespace

TEST_F(GLState, fetchesEveryEntryPointAndReadsTheDriverStrings)
{
    EXPECT_FALSE(hasMissingGLFunctions());
#define XK_EXPECT_LOADED(type, name) EXPECT_NE(xk_##name, nullptr) << #name;
    XK_GL_ENTRY_POINTS(XK_EXPECT_LOADED)
#undef XK_EXPECT_LOADED
    EXPECT_FALSE(getVersionString().empty());
    EXPECT_FALSE(getShaderVersionString().empty());
    EXPECT_FALSE(getVendorString().empty());
    EXPECT_FALSE(getRendererString().empty());
    EXPECT_TRUE(isGLThread());
}

TEST_F(GLState, hybridGraphicsSymbolsAreExportedWithValueOne)
{
    for (const char* name : {"NvOptimusEnablement", "AmdPowerXpressRequestHighPerformance"}) {
        const void* symbol = dlsym(RTLD_DEFAULT, name);
        ASSERT_NE(symbol, nullptr) << name;
        EXPECT_EQ(*static_cast<const int32_t*>(symbol), 1) << name;
    }
}

// Each case binds X through the cache, binds Y behind its back, binds X through the
// cache again: a cache that skips the repeated bind leaves Y in GL. After a reset the
// same bind must reach GL again.
TEST_F(GLState, repeatedBindsNeverReachGLUntilTheCacheIsReset)
{
    GLuint arrays[2] = {};
    glGenVertexArrays(2, arrays);
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    const uint32_t textureA = createTexture(nullptr, 2, 2);
    const uint32_t textureB = createTexture(nullptr, 2, 2);

    struct Case {
        const char* name;
        uint32_t x, y;
        std::function<void(uint32_t)> cachedBind;
        std::function<void(uint32_t)> rawBind;
        std::function<uint32_t()> query;
    };
    const std::vector<Case> cases = {
        {"vertex array", arrays[0], arrays[1], bindVertexArray, [](uint32_t n) { glBindVertexArray(n); },
         [] { return static_cast<uint32_t>(getGLInteger(GL_VERTEX_ARRAY_BINDING)); }},
        {"array buffer", buffers[0], buffers[1], bindArrayBuffer, [](uint32_t n) { glBindBuffer(GL_ARRAY_BUFFER, n); },
         [] { return static_cast<uint32_t>(getGLInteger(GL_ARRAY_BUFFER_BINDING)); }},
        {"active unit", GL_TEXTURE3, GL_TEXTURE0, setActiveTexture, [](uint32_t u) { glActiveTexture(u); },
         [] { return static_cast<uint32_t>(getGLInteger(GL_ACTIVE_TEXTURE)); }},
        {"texture on unit 0", textureA, textureB, [](uint32_t n) { bindTexture(GL_TEXTURE0, n); },
         [](uint32_t n) {
             glActiveTexture(GL_TEXTURE0);
             glBindTexture(GL_TEXTURE_2D, n);
         },
         [] { return textureOnUnit(GL_TEXTURE0); }},
        {"texture on unit 15", textureA, textureB, [](uint32_t n) { bindTexture(GL_TEXTURE15, n); },
         [](uint32_t n) {
             glActiveTexture(GL_TEXTURE15);
             glBindTexture(GL_TEXTURE_2D, n);
         },
         [] { return textureOnUnit(GL_TEXTURE15); }},
    };
    for (const Case& c : cases) {
        resetGLStateCache();
        c.cachedBind(c.x);
        EXPECT_EQ(c.query(), c.x) << c.name;
        c.rawBind(c.y);
        c.cachedBind(c.x);
        EXPECT_EQ(c.query(), c.y) << c.name << ": a repeated bind reached GL";
        resetGLStateCache();
        c.cachedBind(c.x);
        EXPECT_EQ(c.query(), c.x) << c.name << ": the bind after a reset was skipped";
    }
    resetGLStateCache();
    bindVertexArray(0);
    bindArrayBuffer(0);
    glDeleteVertexArrays(2, arrays);
    glDeleteBuffers(2, buffers);
    deleteTexture(textureA);
    deleteTexture(textureB);
}

TEST_F(GLState, repeatedBindsIssueNoCallsThroughTheEntryPointTable)
{
    GLuint array = 0;
    glGenVertexArrays(1, &array);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    s_realBindVertexArray = xk_glBindVertexArray;
    s_realBindBuffer = xk_glBindBuffer;
    s_realActiveTexture = xk_glActiveTexture;
    xk_glBindVertexArray = countBindVertexArray;
    xk_glBindBuffer = countBindBuffer;
    xk_glActiveTexture = countActiveTexture;

    struct Case {
        const char* name;
        std::function<void()> bind;
        int expectedCalls; // for binding twice in a row
    };
    const Case cases[] = {
        {"vertex array", [&] { bindVertexArray(array); }, 1},
        {"array buffer", [&] { bindArrayBuffer(buffer); }, 1},
        {"active unit", [] { setActiveTexture(GL_TEXTURE7); }, 1},
        // A texture on unit 1 with the active unit unknown: one unit switch, then nothing.
        {"texture on another unit", [] { bindTexture(GL_TEXTURE1, 0); }, 1},
    };
    for (const Case& c : cases) {
        resetGLStateCache();
        s_calls = 0;
        c.bind();
        c.bind();
        EXPECT_EQ(s_calls, c.expectedCalls) << c.name;
    }

    // Texture T on unit 1 after unit 0 was active: glActiveTexture(GL_TEXTURE1) and a
    // bind; the same again issues nothing.
    const uint32_t texture = createTexture(nullptr, 1, 1);
    resetGLStateCache();
    setActiveTexture(GL_TEXTURE0);
    s_calls = 0;
    bindTexture(GL_TEXTURE1, texture);
    EXPECT_EQ(s_calls, 1);
    bindTexture(GL_TEXTURE1, texture);
    EXPECT_EQ(s_calls, 1);
    EXPECT_EQ(getGLInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(textureOnUnit(GL_TEXTURE1), texture);

    xk_glBindVertexArray = s_realBindVertexArray;
    xk_glBindBuffer = s_realBindBuffer;
    xk_glActiveTexture = s_realActiveTexture;
    resetGLStateCache();
    bindVertexArray(0);
    bindArrayBuffer(0);
    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(1, &buffer);
    deleteTexture(texture);
}

TEST_F(GLState, resetForgetsTheTexturesOfAll16Units)
{
    const uint32_t textureA = createTexture(nullptr, 1, 1);
    const uint32_t textureB = createTexture(nullptr, 1, 1);
    for (uint32_t unit = 0; unit < kGLTextureUnitCount; ++unit)
        bindTexture(GL_TEXTURE0 + unit, textureA);
    for (uint32_t unit = 0; unit < kGLTextureUnitCount; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, textureB);
    }
    resetGLStateCache();
    for (uint32_t unit = 0; unit < kGLTextureUnitCount; ++unit) {
        bindTexture(GL_TEXTURE0 + unit, textureA);
        EXPECT_EQ(textureOnUnit(GL_TEXTURE0 + unit), textureA) << "unit " << unit;
    }
    deleteTexture(textureA);
    deleteTexture(textureB);
}

TEST_F(GLState, blendFunctionIsSetOnlyWhenItChanges)
{
    struct Step {
        GLenum src, dst;
        GLenum rawSrc, rawDst; // set behind the cache after the step
        GLenum expectedSrc;    // GL's source factor after the step
    };
    const Step steps[] = {
        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ZERO, GL_SRC_ALPHA},
        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ZERO, GL_ZERO}, // repeated: not issued
        {GL_ONE, GL_ONE, GL_ZERO, GL_ZERO, GL_ONE},                         // changed: issued
        {GL_ONE, GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},                        // destination alone changed
    };
    setBlendFunc(GL_ZERO, GL_ONE); // a known start
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        setBlendFunc(static_cast<int32_t>(s.src), static_cast<int32_t>(s.dst));
        EXPECT_EQ(getGLInteger(GL_BLEND_SRC_RGB), static_cast<GLint>(s.expectedSrc)) << "step " << i;
        glBlendFunc(s.rawSrc, s.rawDst);
    }
}

TEST_F(GLState, deletedTextureIsForgottenByTheCache)
{
    const uint32_t texture = createTexture(nullptr, 1, 1);
    bindTexture(GL_TEXTURE2, texture);
    deleteTexture(texture);
    EXPECT_EQ(textureOnUnit(GL_TEXTURE2), 0u);
    // GL may hand the same name out again; binding it must reach GL.
    const uint32_t again = createTexture(nullptr, 1, 1);
    bindTexture(GL_TEXTURE2, again);
    EXPECT_EQ(textureOnUnit(GL_TEXTURE2), again);
    deleteTexture(again);
}

TEST_F(GLState, everyFenceIsDeletedAfterItsWait)
{
    s_realFenceSync = xk_glFenceSync;
    s_realDeleteSync = xk_glDeleteSync;
    xk_glFenceSync = countFenceSync;
    xk_glDeleteSync = countDeleteSync;
    s_fences = 0;
    s_deletedFences = 0;
    for (int i = 0; i < 3; ++i)
        waitForGLFence();
    xk_glFenceSync = s_realFenceSync;
    xk_glDeleteSync = s_realDeleteSync;
    EXPECT_EQ(s_fences, 3);
    EXPECT_EQ(s_deletedFences, 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
