// The renderer's thin OpenGL 3.3 core layer: the entry points beyond GL 1.1, fetched
// through SDL once the context exists, and a cache of the bindings the engine changes
// most often, so that a bind that would change nothing never reaches the driver.
// Everything here belongs to the thread that owns the GL context (the main thread).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>

class XKShaderProgram;

// Every entry point the engine fetches, in fetching order (glDeleteSync last: fences
// are deleted after their wait). Each is reached through a pointer named xk_ + the GL
// name; the macros below let the code call it by its GL name.
#define XK_GL_ENTRY_POINTS(X)                                         \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                    \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)              \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                    \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)            \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)    \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                        \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                        \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                        \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                            \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                              \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                          \
    X(PFNGLVALIDATEPROGRAMPROC, glValidateProgram)                    \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                \
    X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation)                \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)              \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)              \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                  \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                  \
    X(PFNGLCREATESHADERPROC, glCreateShader)                          \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                          \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                          \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                          \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                        \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                            \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                  \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                              \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                        \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                              \
    X(PFNGLBUFFERDATAPROC, glBufferData)                              \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                        \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                            \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                    \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                    \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)              \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)          \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)      \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                  \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                  \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)            \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)            \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)    \
    X(PFNGLFENCESYNCPROC, glFenceSync)                                \
    X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync)                      \
    X(PFNGLDELETESYNCPROC, glDeleteSync)

#define XK_GL_DECLARE_ENTRY_POINT(type, name) extern type xk_##name;
XK_GL_ENTRY_POINTS(XK_GL_DECLARE_ENTRY_POINT)
#undef XK_GL_DECLARE_ENTRY_POINT

#define glGenVertexArrays xk_glGenVertexArrays
#define glDeleteVertexArrays xk_glDeleteVertexArrays
#define glBindVertexArray xk_glBindVertexArray
#define glVertexAttribPointer xk_glVertexAttribPointer
#define glEnableVertexAttribArray xk_glEnableVertexAttribArray
#define glActiveTexture xk_glActiveTexture
#define glCreateProgram xk_glCreateProgram
#define glDeleteProgram xk_glDeleteProgram
#define glLinkProgram xk_glLinkProgram
#define glUseProgram xk_glUseProgram
#define glGetProgramiv xk_glGetProgramiv
#define glValidateProgram xk_glValidateProgram
#define glGetProgramInfoLog xk_glGetProgramInfoLog
#define glGetAttribLocation xk_glGetAttribLocation
#define glGetUniformLocation xk_glGetUniformLocation
#define glBindAttribLocation xk_glBindAttribLocation
#define glUniformMatrix4fv xk_glUniformMatrix4fv
#define glUniform1i xk_glUniform1i
#define glUniform1f xk_glUniform1f
#define glUniform2f xk_glUniform2f
#define glUniform3f xk_glUniform3f
#define glUniform4f xk_glUniform4f
#define glUniformMatrix3fv xk_glUniformMatrix3fv
#define glCreateShader xk_glCreateShader
#define glAttachShader xk_glAttachShader
#define glDeleteShader xk_glDeleteShader
#define glShaderSource xk_glShaderSource
#define glCompileShader xk_glCompileShader
#define glGetShaderiv xk_glGetShaderiv
#define glGetShaderInfoLog xk_glGetShaderInfoLog
#define glGenBuffers xk_glGenBuffers
#define glDeleteBuffers xk_glDeleteBuffers
#define glBindBuffer xk_glBindBuffer
#define glBufferData xk_glBufferData
#define glBufferSubData xk_glBufferSubData
#define glDrawBuffers xk_glDrawBuffers
#define glGenFramebuffers xk_glGenFramebuffers
#define glBindFramebuffer xk_glBindFramebuffer
#define glDeleteFramebuffers xk_glDeleteFramebuffers
#define glFramebufferTexture2D xk_glFramebufferTexture2D
#define glCheckFramebufferStatus xk_glCheckFramebufferStatus
#define glGenRenderbuffers xk_glGenRenderbuffers
#define glBindRenderbuffer xk_glBindRenderbuffer
#define glDeleteRenderbuffers xk_glDeleteRenderbuffers
#define glRenderbufferStorage xk_glRenderbufferStorage
#define glFramebufferRenderbuffer xk_glFramebufferRenderbuffer
#define glFenceSync xk_glFenceSync
#define glClientWaitSync xk_glClientWaitSync
#define glDeleteSync xk_glDeleteSync

// Ask hybrid-graphics drivers for the discrete GPU; exported by the executable with
// the value 1 (harmless where no such driver exists).
extern "C" {
extern int32_t NvOptimusEnablement;
extern int32_t AmdPowerXpressRequestHighPerformance;
}

constexpr int32_t kGLTextureUnitCount = 16;         // texture units the binding cache tracks
constexpr uint32_t kGLUnknownBinding = 0xFFFFFFFFu; // never a GL name: the next bind always reaches GL
constexpr uint64_t kGLFenceWaitSlice = 5000000000ull; // ns a fence wait blocks before it is retried

// Reads the driver's information strings and fetches every entry point through
// SDL_GL_GetProcAddress; a missing one is logged, left null and does not stop
// start-up. The calling thread becomes the GL thread. Call once, with the context
// current.
void loadGLFunctions();
// True when any entry point could not be fetched.
bool hasMissingGLFunctions();
// True on the thread that called loadGLFunctions (the one owning the context).
bool isGLThread();

const std::string& getShaderVersionString();
const std::string& getVendorString();
const std::string& getRendererString();
const std::string& getVersionString();

// Forgets everything cached (vertex array, array buffer, active unit, the texture of
// all 16 units, the blend factors and the current program), so that the next set of
// each reaches GL. Called after a window resize and for every new context.
void resetGLStateCache();

void bindVertexArray(uint32_t name);
void bindArrayBuffer(uint32_t name);
// unit is GL_TEXTURE0 + i, i below kGLTextureUnitCount.
void setActiveTexture(uint32_t unit);
// Binds a 2D texture on a unit; nothing reaches GL when the unit already holds it.
void bindTexture(uint32_t unit, uint32_t name);
void setBlendFunc(int32_t src, int32_t dst);
void enableBlend();
void disableBlend();

// The cached bindings, for owners that must unbind what they delete.
uint32_t getBoundVertexArray();
uint32_t getBoundArrayBuffer();
// The program last made current through a vertex-buffer draw or XKShaderProgram::use.
XKShaderProgram* getCurrentProgram();
void setCurrentProgram(XKShaderProgram* program);
// Called when a texture name is deleted: GL unbinds it from every unit, and so does
// the cache, so that a later texture given the same name is bound again.
void forgetDeletedTexture(uint32_t name);

// Puts a fence after every GL command issued so far and waits until the GPU has
// passed it, kGLFenceWaitSlice at a time for as long as the wait times out; the fence
// is deleted afterwards. Does nothing without a current context or the sync calls.
void waitForGLFence();
