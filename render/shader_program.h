// XKShaderProgram: one linked GL program built from a vertex and a fragment shader
// read from text files under the shader folder, with a small `#include "name"`
// mechanism so that shader files can share code. Main thread only (GL context).
#pragma once

#include "core/ref_counted.h"

#include <cstddef>
#include <cstdint>
#include <string>

class XKShaderBinder;
class XKTexture;

// Stage file extensions appended to the paths given to XKShaderProgram::load.
constexpr const char* kVertexShaderExtension = ".vert";
constexpr const char* kFragmentShaderExtension = ".frag";

// Bounds of the include expansion of one stage.
constexpr int32_t kMaxShaderIncludeDepth = 8;            // files nested below the stage's own file
constexpr int32_t kMaxShaderIncludes = 64;               // include files read in all
constexpr size_t kMaxShaderSourceBytes = 1024 * 1024;    // a stage or include file, and the expanded text

// Replaces every line `#include "name"` of a shader text by the expanded text of the
// file name, read relative to the folder of the file the line stands in (path names
// that file). The rest of an include line after the closing quote is dropped; every
// other byte is kept exactly once. Include names are resolved only inside
// includeRoot (the folder of path when empty): a name that leads out of it is
// refused with one error line. A file that is already being included (a cycle), an
// include nested deeper than kMaxShaderIncludeDepth files, any include after
// kMaxShaderIncludes files were read and one that would make the text longer than
// kMaxShaderSourceBytes are refused; the first refusal of each kind in an expansion
// logs one error line naming the file. Missing, unreadable or oversized include
// files contribute nothing, with one error line naming the file and the reason (the
// compiler then usually reports the gap as well).
std::string loadShaderSource(const std::string& text, const std::string& path,
                             const std::string& includeRoot = std::string());

class XKShaderProgram : public XKRefCounted {
public:
    XKShaderProgram() = default;
    // Deletes the GL program; the binder belongs to its owner and stays.
    ~XKShaderProgram() override;
    XKShaderProgram(const XKShaderProgram&) = delete;
    XKShaderProgram& operator=(const XKShaderProgram&) = delete;

    // Reads vertexPath + ".vert" and fragmentPath + ".frag", expands their includes
    // (resolved inside the game's shader folder when the files lie in it) and
    // compiles and links them. False, with one line logged naming the file and why
    // (the system's reason, or the GLSL compiler's or linker's log), when a file is
    // missing or a stage fails.
    bool load(const std::string& vertexPath, const std::string& fragmentPath);
    // Builds the program from two source texts, replacing any program held before.
    // The binder, when there is one, binds its attribute slots before the link. The
    // names (the stages' files) only appear in the error lines, with GL's log.
    bool compileAndLink(const std::string& vertexSource, const std::string& fragmentSource,
                        const std::string& vertexName = std::string(),
                        const std::string& fragmentName = std::string());

    // Makes the program current unless it already is, then lets the binder set its
    // uniforms.
    void use();
    int32_t getAttribLocation(const char* name) const;
    int32_t getUniformLocation(const char* name) const;
    // Effective only before linking (binders call it from bindAttributes).
    void bindAttribLocation(uint32_t index, const char* name);
    // Forwards to the binder, when there is one.
    void setTextureUniforms(XKTexture* texture);

    // Uniform setters on the current program. The 1i, 1f, 2f and 3f forms do nothing
    // for a negative location; matrices go as one column-major matrix, untransposed.
    static void setUniform1i(int32_t location, int32_t value);
    static void setUniform1f(int32_t location, float value);
    static void setUniform2f(int32_t location, float x, float y);
    static void setUniform3f(int32_t location, float x, float y, float z);
    static void setUniform4f(int32_t location, float x, float y, float z, float w);
    static void setUniformMatrix3(int32_t location, const float* values);
    static void setUniformMatrix4(int32_t location, const float* values);

    uint32_t getGlId() const { return m_glId; }
    XKShaderBinder* getBinder() const { return m_binder; }
    void setBinder(XKShaderBinder* binder) { m_binder = binder; }
    const std::string& getName() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

private:
    void deleteProgram();

    uint32_t m_glId = 0;                // GL program, 0 while there is none
    XKShaderBinder* m_binder = nullptr; // not owned, may be null
    std::string m_name;                 // cache key: vertex name followed by fragment name
};
