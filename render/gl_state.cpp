// Entry-point loading and the binding cache (see gl_state.h). The cache holds what
// the engine last bound through it; every bind the engine makes of a vertex array,
// the array buffer or a 2D texture goes through here, so the cache equals GL's state.
#include "render/gl_state.h"

#include "core/log.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cassert>
#include <cstring>
#include <thread>

// Declares one null function pointer per listed entry point; loadGLFunctions fills them.
#define XK_GL_DEFINE_ENTRY_POINT(type, name) type xk_##name = nullptr;
XK_GL_ENTRY_POINTS(XK_GL_DEFINE_ENTRY_POINT)
#undef XK_GL_DEFINE_ENTRY_POINT

extern "C" {
// Exported with value 1 and marked used so the linker keeps them; drivers on machines with two
// GPUs read these symbols to choose the faster one.
__attribute__((visibility("default"), used)) int32_t NvOptimusEnablement = 1;
__attribute__((visibility("default"), used)) int32_t AmdPowerXpressRequestHighPerformance = 1;
}

namespace {

struct EntryPoint {
    const char* name;
    void* slot; // address of the xk_ pointer
    size_t size;
};

#define XK_GL_LIST_ENTRY_POINT(type, name) {#name, &xk_##name, sizeof(xk_##name)},
// Built from the same list macro as the definitions above, so every pointer has exactly one row.
const EntryPoint kEntryPoints[] = {XK_GL_ENTRY_POINTS(XK_GL_LIST_ENTRY_POINT)};
#undef XK_GL_LIST_ENTRY_POINT

struct BindingCache {
    // The unknown value matches no real name, so the first bind after a reset always reaches GL.
    uint32_t boundVertexArray = kGLUnknownBinding;
    uint32_t boundArrayBuffer = kGLUnknownBinding;
    uint32_t activeTextureUnit = kGLUnknownBinding; // index, unit - GL_TEXTURE0
    // Zero here; resetGLStateCache sets every unit to unknown.
    uint32_t boundTextures[kGLTextureUnitCount] = {};
    XKShaderProgram* currentProgram = nullptr;
    // -1 matches no GL factor, so the first setBlendFunc always calls GL.
    int32_t blendSrc = -1;
    int32_t blendDst = -1;
};

BindingCache s_cache;
std::string s_shaderVersion;
std::string s_vendor;
std::string s_renderer;
std::string s_version;
bool s_missingEntryPoint = false;
// Atomic so isGLThread can be asked from any thread; the default id means no owner has been
// recorded yet.
std::atomic<std::thread::id> s_glThread{};

std::string readGLString(GLenum which)
{
    const GLubyte* text = glGetString(which);
    // A null result, for example with no current context, becomes the empty string.
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// Read through a volatile pointer so the check looks at the exported value itself.
int32_t readExported(const int32_t* value)
{
    return *static_cast<const volatile int32_t*>(value);
}

} // namespace

void loadGLFunctions()
{
    // A new context: nothing the cache knows of an earlier one holds.
    resetGLStateCache();
    // The calling thread becomes the GL thread.
    s_glThread.store(std::this_thread::get_id());
    s_shaderVersion = readGLString(GL_SHADING_LANGUAGE_VERSION);
    s_vendor = readGLString(GL_VENDOR);
    s_renderer = readGLString(GL_RENDERER);
    s_version = readGLString(GL_VERSION);
    // One check after the four string queries.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        logError("OpenGL Error: %d\n", static_cast<int>(error));

    // Cleared first so a reload reports only this context's entry points.
    s_missingEntryPoint = false;
    for (const EntryPoint& entry : kEntryPoints) {
        void* address = SDL_GL_GetProcAddress(entry.name);
        if (address == nullptr) {
            logError("Couldn't get glproc address for: %s\n", entry.name);
            s_missingEntryPoint = true;
        }
        // Function and object pointers have the same size and representation on
        // every platform SDL's loader supports.
        static_assert(sizeof(void*) == sizeof(PFNGLGENVERTEXARRAYSPROC));
        assert(entry.size == sizeof(address));
        // A failed lookup still writes null into the slot. memcpy moves the object pointer into
        // the function pointer without a cast between the two kinds.
        std::memcpy(entry.slot, &address, sizeof(address));
    }

    if (readExported(&NvOptimusEnablement) != 1)
        logError("NvOptimusEnablement is not defined correctly!\n");
    if (readExported(&AmdPowerXpressRequestHighPerformance) != 1)
        logError("AmdPowerXpressRequestHighPerformance is not defined correctly!\n");

    if (s_missingEntryPoint) {
        // The strings are read again from GL for the log lines.
        logError("ShaderVersion: %s\n", readGLString(GL_SHADING_LANGUAGE_VERSION).c_str());
        logError("Vendor: %s\n", readGLString(GL_VENDOR).c_str());
        logError("Renderer: %s\n", readGLString(GL_RENDERER).c_str());
        logError("Version: %s\n", readGLString(GL_VERSION).c_str());
    }
}

bool hasMissingGLFunctions()
{
    return s_missingEntryPoint;
}

bool isGLThread()
{
    const std::thread::id owner = s_glThread.load();
    // False until loadGLFunctions has run on some thread.
    return owner != std::thread::id() && owner == std::this_thread::get_id();
}

const std::string& getShaderVersionString()
{
    return s_shaderVersion;
}

const std::string& getVendorString()
{
    return s_vendor;
}

const std::string& getRendererString()
{
    return s_renderer;
}

const std::string& getVersionString()
{
    return s_version;
}

void resetGLStateCache()
{
    s_cache = BindingCache{};
    for (uint32_t& texture : s_cache.boundTextures)
        texture = kGLUnknownBinding;
}

void bindVertexArray(uint32_t name)
{
    // Redundant binds are skipped; this is correct only while every bind goes through these
    // functions.
    if (name == s_cache.boundVertexArray)
        return;
    s_cache.boundVertexArray = name;
    glBindVertexArray(name);
}

void bindArrayBuffer(uint32_t name)
{
    if (name == s_cache.boundArrayBuffer)
        return;
    s_cache.boundArrayBuffer = name;
    glBindBuffer(GL_ARRAY_BUFFER, name);
}

void setActiveTexture(uint32_t unit)
{
    // GL_TEXTURE3 gives index 3; a unit below GL_TEXTURE0 wraps to a huge index and trips the
    // assert.
    const uint32_t index = unit - GL_TEXTURE0;
    assert(index < kGLTextureUnitCount && "texture unit beyond the cached 16");
    if (index == s_cache.activeTextureUnit)
        return;
    s_cache.activeTextureUnit = index;
    glActiveTexture(unit);
}

void bindTexture(uint32_t unit, uint32_t name)
{
    const uint32_t index = unit - GL_TEXTURE0;
    if (index >= kGLTextureUnitCount) {
        assert(false && "texture unit beyond the cached 16");
        return;
    }
    // On a cache hit the active unit is left unchanged.
    if (s_cache.boundTextures[index] == name)
        return;
    // glBindTexture binds to the active unit, so the unit must be selected first.
    setActiveTexture(unit);
    s_cache.boundTextures[index] = name;
    glBindTexture(GL_TEXTURE_2D, name);
}

void setBlendFunc(int32_t src, int32_t dst)
{
    if (src == s_cache.blendSrc && dst == s_cache.blendDst)
        return;
    s_cache.blendSrc = src;
    s_cache.blendDst = dst;
    glBlendFunc(static_cast<GLenum>(src), static_cast<GLenum>(dst));
}

void enableBlend()
{
    // Not cached: every call reaches GL.
    glEnable(GL_BLEND);
}

void disableBlend()
{
    glDisable(GL_BLEND);
}

uint32_t getBoundVertexArray()
{
    return s_cache.boundVertexArray;
}

uint32_t getBoundArrayBuffer()
{
    return s_cache.boundArrayBuffer;
}

XKShaderProgram* getCurrentProgram()
{
    return s_cache.currentProgram;
}

void setCurrentProgram(XKShaderProgram* program)
{
    // Only records the program; no GL call is made.
    s_cache.currentProgram = program;
}

void forgetDeletedTexture(uint32_t name)
{
    if (name == 0)
        return;
    // GL rebinds 0 on units that held a deleted texture, so the cache does the same; name 0 is
    // skipped above.
    for (uint32_t& texture : s_cache.boundTextures) {
        if (texture == name)
            texture = 0;
    }
}

void waitForGLFence()
{
    // Returns without waiting when the sync entry points are not loaded or no context is current.
    if (glFenceSync == nullptr || glClientWaitSync == nullptr || SDL_GL_GetCurrentContext() == nullptr)
        return;
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (fence == nullptr)
        return;
    // Waits in slices until the result is anything but a timeout. The flush bit makes sure the
    // fence is submitted, so the wait can end.
    while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kGLFenceWaitSlice) == GL_TIMEOUT_EXPIRED) {
    }
    if (glDeleteSync != nullptr)
        glDeleteSync(fence);
}
