// Shader programs and the include expansion of their sources (see shader_program.h).
// Includes are expanded textually before compilation; the GL compiler never sees an
// include line.
#include "render/shader_program.h"

#include "core/log.h"
#include "core/paths.h"
#include "render/gl_state.h"
#include "render/shader_binder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kIncludeToken = "#include \""; // the word, one space, the opening quote

struct IncludeContext {
    fs::path root;              // canonical folder every include must stay inside
    std::vector<fs::path> open; // canonical paths of the files being expanded, outermost first
    int32_t filesRead = 0;      // include files read for this stage
    bool cycleReported = false;
    bool depthReported = false;
    bool countReported = false;
    bool sizeReported = false;
};

fs::path canonicalPath(const std::string& path)
{
    std::error_code error;
    fs::path result = fs::weakly_canonical(fs::path(path), error);
    if (error)
        return fs::absolute(fs::path(path), error).lexically_normal();
    return result;
}

bool isInside(const fs::path& candidate, const fs::path& root)
{
    const fs::path relative = candidate.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

// The part of a path before its last "/" or "\"; the whole path when it has neither.
std::string folderOf(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(0, separator);
}

// The one line for a shader file that readBoundedFile refused (kTooLarge): a folder,
// no regular file, or more than kMaxShaderSourceBytes.
void logRefusedShaderFile(const std::string& path)
{
    const std::string why = describeRefusedFile(errno, kMaxShaderSourceBytes);
    logError("Shader file not read: %s (%s)\n", path.c_str(), why.c_str());
}

// Reads an include file whole. False, with one error line naming the file and the
// reason, when it cannot be opened or read.
bool readIncludeFile(const std::string& path, std::string& text)
{
    switch (readBoundedFile(path, kMaxShaderSourceBytes, text)) {
    case XKBoundedRead::kRead:
        return true;
    case XKBoundedRead::kMissing: {
        const int reason = errno;
        logError("Shader include not read: %s (%s)\n", path.c_str(), std::strerror(reason));
        return false;
    }
    case XKBoundedRead::kTooLarge:
        logRefusedShaderFile(path);
        return false;
    case XKBoundedRead::kFailed:
        return false;
    }
    return false;
}

// GL's info log as one log line: line breaks become " | ", the last one is dropped.
std::string flattenInfoLog(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\0'))
        text.pop_back();
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (c == '\n')
            result += " | ";
        else if (c != '\r')
            result += c;
    }
    return result.empty() ? std::string("(GL gave no log)") : result;
}

std::string shaderInfoLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        glGetShaderInfoLog(shader, length, nullptr, text.data());
    return flattenInfoLog(std::move(text));
}

std::string programInfoLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        glGetProgramInfoLog(program, length, nullptr, text.data());
    return flattenInfoLog(std::move(text));
}

const char* nameOrSource(const std::string& name)
{
    return name.empty() ? "(source text)" : name.c_str();
}

std::string expand(const std::string& text, const std::string& path, IncludeContext& context);

std::string expandIncludedFile(const std::string& path, IncludeContext& context)
{
    const fs::path canonical = canonicalPath(path);
    if (!isInside(canonical, context.root)) {
        logError("Shader include outside the shader folder refused: %s\n", path.c_str());
        return std::string();
    }
    if (std::find(context.open.begin(), context.open.end(), canonical) != context.open.end()) {
        if (!context.cycleReported)
            logError("Shader include cycle refused: %s is already being included\n", path.c_str());
        context.cycleReported = true;
        return std::string();
    }
    // Files that include each other several times multiply: without these bounds a few
    // small files could ask for millions of reads.
    if (context.open.size() > static_cast<size_t>(kMaxShaderIncludeDepth)) {
        if (!context.depthReported)
            logError("Shader include nested deeper than %d files refused: %s\n", kMaxShaderIncludeDepth,
                     path.c_str());
        context.depthReported = true;
        return std::string();
    }
    if (context.filesRead >= kMaxShaderIncludes) {
        if (!context.countReported)
            logError("Shader include beyond %d included files refused: %s\n", kMaxShaderIncludes, path.c_str());
        context.countReported = true;
        return std::string();
    }
    ++context.filesRead;
    std::string text;
    if (!readIncludeFile(path, text))
        return std::string();
    context.open.push_back(canonical);
    std::string result = expand(text, path, context);
    context.open.pop_back();
    return result;
}

std::string expand(const std::string& text, const std::string& path, IncludeContext& context)
{
    const std::string token = kIncludeToken;
    if (text.find(token) == std::string::npos)
        return text;
    const std::string folder = folderOf(path);
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    for (size_t include = text.find(token); include != std::string::npos; include = text.find(token, position)) {
        result.append(text, position, include - position);
        const size_t openQuote = include + token.size() - 1;
        const size_t lineEnd = text.find('\n', openQuote);
        // The name has at least one character and ends on its own line.
        const size_t closeQuote = text.find('"', openQuote + 2);
        if (closeQuote != std::string::npos && (lineEnd == std::string::npos || closeQuote < lineEnd)) {
            const std::string name = text.substr(openQuote + 1, closeQuote - openQuote - 1);
            const std::string included = expandIncludedFile(folder + "/" + name, context);
            if (result.size() + included.size() > kMaxShaderSourceBytes) {
                if (!context.sizeReported)
                    logError("Shader include refused, the source would grow beyond %zu bytes: %s/%s\n",
                             kMaxShaderSourceBytes, folder.c_str(), name.c_str());
                context.sizeReported = true;
            } else {
                result += included;
            }
        }
        if (lineEnd == std::string::npos)
            return result;
        position = lineEnd; // the line's newline and what follows are kept
    }
    result.append(text, position, std::string::npos);
    return result;
}

// The folder includes are resolved in: the game's shader folder when the file lies
// inside it, else the file's own folder.
std::string includeRootFor(const std::string& stagePath)
{
    const std::string shaderFolder = getDataRoot() + "/" + getShaderFolder();
    if (isInside(canonicalPath(stagePath), canonicalPath(shaderFolder)))
        return shaderFolder;
    return folderOf(stagePath);
}

// A stage file that cannot be opened is logged in the stage's own words; one that
// opens but cannot be read is logged by the reader, naming file and reason.
bool readStage(const std::string& basePath, GLenum type, std::string& source)
{
    const std::string path = basePath + (type == GL_VERTEX_SHADER ? kVertexShaderExtension : kFragmentShaderExtension);
    std::string text;
    const XKBoundedRead read = readBoundedFile(path, kMaxShaderSourceBytes, text);
    if (read == XKBoundedRead::kMissing) {
        const int reason = errno;
        logError(type == GL_VERTEX_SHADER ? "Couldn't load vertex shader file: %s (%s: %s)\n"
                                          : "Couldn't load fragment shader file: %s (%s: %s)\n",
                 basePath.c_str(), path.c_str(), std::strerror(reason));
        return false;
    }
    if (read == XKBoundedRead::kTooLarge)
        logRefusedShaderFile(path);
    if (read != XKBoundedRead::kRead)
        return false;
    source = loadShaderSource(text, path, includeRootFor(path));
    return true;
}

// The compiled stage, or 0 after logging the compiler's log with the stage's name.
GLuint compileStage(GLenum type, const std::string& source, const std::string& name)
{
    const GLuint shader = glCreateShader(type);
    const GLchar* text = source.c_str();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        const std::string log = shaderInfoLog(shader);
        glDeleteShader(shader);
        logError(type == GL_VERTEX_SHADER ? "Failed to compile vertex shader %s: %s\n"
                                          : "Failed to compile fragment shader %s: %s\n",
                 nameOrSource(name), log.c_str());
        return 0;
    }
    return shader;
}

} // namespace

std::string loadShaderSource(const std::string& text, const std::string& path, const std::string& includeRoot)
{
    IncludeContext context;
    context.root = canonicalPath(includeRoot.empty() ? folderOf(path) : includeRoot);
    context.open.push_back(canonicalPath(path));
    return expand(text, path, context);
}

XKShaderProgram::~XKShaderProgram()
{
    deleteProgram();
}

void XKShaderProgram::deleteProgram()
{
    // A program made current through the cache and then deleted must not be taken for
    // current again (a new program may reuse this address, a relinked one a new name).
    if (getCurrentProgram() == this)
        setCurrentProgram(nullptr);
    if (m_glId != 0)
        glDeleteProgram(m_glId);
    m_glId = 0;
}

bool XKShaderProgram::load(const std::string& vertexPath, const std::string& fragmentPath)
{
    std::string vertexSource;
    if (!readStage(vertexPath, GL_VERTEX_SHADER, vertexSource))
        return false;
    std::string fragmentSource;
    if (!readStage(fragmentPath, GL_FRAGMENT_SHADER, fragmentSource))
        return false;
    return compileAndLink(vertexSource, fragmentSource, vertexPath + kVertexShaderExtension,
                          fragmentPath + kFragmentShaderExtension);
}

bool XKShaderProgram::compileAndLink(const std::string& vertexSource, const std::string& fragmentSource,
                                     const std::string& vertexName, const std::string& fragmentName)
{
    deleteProgram();
    m_glId = glCreateProgram();

    const GLuint vertexShader = compileStage(GL_VERTEX_SHADER, vertexSource, vertexName);
    if (vertexShader == 0)
        return false;
    const GLuint fragmentShader = compileStage(GL_FRAGMENT_SHADER, fragmentSource, fragmentName);
    if (fragmentShader == 0) {
        glDeleteShader(vertexShader);
        return false;
    }

    glAttachShader(m_glId, vertexShader);
    glAttachShader(m_glId, fragmentShader);
    if (m_binder != nullptr)
        m_binder->bindAttributes(*this);

    glLinkProgram(m_glId);
    GLint status = GL_FALSE;
    glGetProgramiv(m_glId, GL_LINK_STATUS, &status);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    if (status == GL_TRUE)
        return true;

    logError("Shader link failure! %s + %s\n", nameOrSource(vertexName), nameOrSource(fragmentName));
    logError("Failed to link program: %d %s + %s: %s\n", static_cast<int>(m_glId), nameOrSource(vertexName),
             nameOrSource(fragmentName), programInfoLog(m_glId).c_str());
    deleteProgram();
    return false;
}

void XKShaderProgram::use()
{
    if (getCurrentProgram() != this) {
        glUseProgram(m_glId);
        setCurrentProgram(this);
    }
    if (m_binder != nullptr)
        m_binder->setUniforms(*this);
}

int32_t XKShaderProgram::getAttribLocation(const char* name) const
{
    return m_glId != 0 ? glGetAttribLocation(m_glId, name) : -1;
}

int32_t XKShaderProgram::getUniformLocation(const char* name) const
{
    return m_glId != 0 ? glGetUniformLocation(m_glId, name) : -1;
}

void XKShaderProgram::bindAttribLocation(uint32_t index, const char* name)
{
    if (m_glId != 0)
        glBindAttribLocation(m_glId, index, name);
}

void XKShaderProgram::setTextureUniforms(XKTexture* texture)
{
    if (m_binder != nullptr)
        m_binder->setTextureUniforms(*this, texture);
}

void XKShaderProgram::setUniform1i(int32_t location, int32_t value)
{
    if (location >= 0)
        glUniform1i(location, value);
}

void XKShaderProgram::setUniform1f(int32_t location, float value)
{
    if (location >= 0)
        glUniform1f(location, value);
}

void XKShaderProgram::setUniform2f(int32_t location, float x, float y)
{
    if (location >= 0)
        glUniform2f(location, x, y);
}

void XKShaderProgram::setUniform3f(int32_t location, float x, float y, float z)
{
    if (location >= 0)
        glUniform3f(location, x, y, z);
}

void XKShaderProgram::setUniform4f(int32_t location, float x, float y, float z, float w)
{
    glUniform4f(location, x, y, z, w);
}

void XKShaderProgram::setUniformMatrix3(int32_t location, const float* values)
{
    glUniformMatrix3fv(location, 1, GL_FALSE, values);
}

void XKShaderProgram::setUniformMatrix4(int32_t location, const float* values)
{
    glUniformMatrix4fv(location, 1, GL_FALSE, values);
}
