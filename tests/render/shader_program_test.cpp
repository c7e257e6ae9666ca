// Shader programs: every program of the data set compiles and links on a real 3.3
// core context; include expansion on small fixture files (order, nesting, missing
// files, cycles, names leading out of the shader folder); the failure messages of
// loading, compiling and linking; and the current-program bookkeeping.
#include "render/shader_program.h"

#include "core/log.h"
#include "core/paths.h"
#include "render/gl_state.h"
#include "render/shader_binder.h"
#include "support/gl_test_context.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

// A relative fixture folder. Include names resolve inside it, or inside the root given to
// loadShaderSource.
const std::string kRoot = "shader_fixtures/shaders";

using fixtures::errorLog;
using fixtures::writeText;

// The search resumes one character past each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
int countOccurrences(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Fixture files for the include tests: a nested pair, a file in a subfolder that backs up into the
// root, a cycle of two files, a file that includes itself, and a file one level above the root.
void writeIncludeFixtures()
{
    writeText(kRoot + "/one.glsl", "included");
    writeText(kRoot + "/two.glsl", "second\n");
    writeText(kRoot + "/outer.glsl", "outer-start\n#include \"inner.glsl\"\nouter-end");
    writeText(kRoot + "/inner.glsl", "inner");
    writeText(kRoot + "/sub/deep.glsl", "#include \"../one.glsl\"\n");
    writeText(kRoot + "/cycle_a.glsl", "a1\n#include \"cycle_b.glsl\"\na2");
    writeText(kRoot + "/cycle_b.glsl", "b1\n#include \"cycle_a.glsl\"\nb2");
    writeText(kRoot + "/self.glsl", "#include \"self.glsl\"\nend");
    writeText("shader_fixtures/secret.glsl", "secret");
}

// Compiles one stage with raw GL to explain a failure.
std::string compileLog(GLenum stage, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = loadShaderSource(text.str(), path);
    const GLuint shader = glCreateShader(stage);
    const char* chars = source.c_str();
    glShaderSource(shader, 1, &chars, nullptr);
    glCompileShader(shader);
    char log[4096] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    glDeleteShader(shader);
    return log;
}

// Counts the program's calls into the binder. Binding a_color to slot 5, a slot the program would
// not otherwise choose, proves that bindAttributes ran before the link.
class CountingBinder : public XKShaderBinder {
public:
    void setUniforms(XKShaderProgram&) override { ++setUniformsCalls; }
    void bindAttributes(XKShaderProgram& program) override
    {
        ++bindAttributesCalls;
        program.bindAttribLocation(5, "a_color");
    }
    int setUniformsCalls = 0;
    int bindAttributesCalls = 0;
};

int s_useProgramCalls = 0;
PFNGLUSEPROGRAMPROC s_realUseProgram = nullptr;
// Wraps the real glUseProgram and counts each call. APIENTRY gives it GL's calling convention, so
// it can replace the function pointer.
void APIENTRY countUseProgram(GLuint program)
{
    ++s_useProgramCalls;
    s_realUseProgram(program);
}

// Minimal stages that pass a_color through, which keeps it an active attribute.
const char* const kVertex = "#version 330 core\nin vec2 a_position;\nin vec4 a_color;\nout vec4 v_color;\n"
                            "void main() { v_color = a_color; gl_Position = vec4(a_position, 0.0, 1.0); }\n";
const char* const kFragment = "#version 330 core\nin vec4 v_color;\nout vec4 fragColor;\n"
                              "void main() { fragColor = v_color; }\n";

class ShaderProgram : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ensureGLTestContext()) << glTestContextError();
        resetGLTestState();
    }
};

} // namespace

// An include line is replaced by the file's text. Text before #include stays, and text after the
// closing quote is dropped. A refused or unreadable include becomes empty text. Self include
// traced: self.glsl's own include is refused, so it expands to "\nend". The top text then gives
// "\nend" + "\nend". Two includes: two.glsl ends in "\n", and the include line's own newline
// follows it, hence "second\n\n". An absolute name is appended to the root, giving a double slash.
// An include with no closing quote is dropped without any error line.
TEST(ShaderSource, includeExpansion)
{
    writeIncludeFixtures();
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
        std::string error; // text the error log must hold exactly once; empty: no error line
    };
    const Case cases[] = {
        {"no include", "line one\nline two\n", "line one\nline two\n", ""},
        {"one-line file", "first\n#include \"one.glsl\"\nlast", "first\nincluded\nlast", ""},
        {"two includes", "a\n#include \"one.glsl\"\nb\n#include \"two.glsl\"\nc", "a\nincluded\nb\nsecond\n\nc", ""},
        {"text after the name", "x\n#include \"one.glsl\" // trailing\ny", "x\nincluded\ny", ""},
        {"text before the include", "x #include \"one.glsl\"\n", "x included\n", ""},
        {"include on the last line", "a\n#include \"one.glsl\"", "a\nincluded", ""},
        {"nested", "#include \"outer.glsl\"\n", "outer-start\ninner\nouter-end\n", ""},
        {"subfolder, back up inside", "#include \"sub/deep.glsl\"", "included\n", ""},
        {"missing file", "a\n#include \"missing.glsl\"\nb", "a\n\nb",
         "Shader include not read: " + kRoot + "/missing.glsl (No such file or directory)\n"},
        {"folder", "a\n#include \"sub\"\nb", "a\n\nb", kRoot + "/sub (is a folder)\n"},
        {"no closing quote", "a\n#include \"one.glsl\nb", "a\n\nb", ""},
        {"cycle", "#include \"cycle_a.glsl\"", "a1\nb1\n\nb2\na2", "Shader include cycle refused"},
        {"self include", "#include \"self.glsl\"\nend", "\nend\nend", "Shader include cycle refused"},
        {"two cycles, one line", "#include \"self.glsl\"\n#include \"cycle_a.glsl\"", "\nend\na1\nb1\n\nb2\na2",
         "Shader include cycle refused"},
        {"leading out of the folder", "a\n#include \"../secret.glsl\"\nb", "a\n\nb",
         "Shader include outside the shader folder refused"},
        {"through a subfolder out", "#include \"sub/../../secret.glsl\"", "",
         "Shader include outside the shader folder refused"},
        {"absolute name stays inside", "#include \"/etc/hostname\"", "",
         "Shader include not read: " + kRoot + "//etc/hostname (No such file or directory)\n"},
    };
    for (const Case& c : cases) {
        // Each case starts with no error log file, so the log holds only that case's lines.
        std::remove(kErrorLogFileName);
        EXPECT_EQ(loadShaderSource(c.text, kRoot + "/top.vert"), c.expected) << c.name;
        const std::string log = errorLog();
        if (c.error.empty())
            EXPECT_EQ(log, "") << c.name;
        else
            EXPECT_EQ(countOccurrences(log, c.error), 1) << c.name << "\n" << log;
    }
}

TEST(ShaderSource, includesAreBoundedInNestingAndNumber)
{
    // fan0..fan7: each includes the next eight times (8^7 leaves unbounded);
    // deep0..deep11: each includes the next once.
    for (int i = 0; i < 7; ++i) {
        std::string text;
        for (int k = 0; k < 8; ++k)
            text += "#include \"fan" + std::to_string(i + 1) + ".glsl\"\n";
        writeText(kRoot + "/fan" + std::to_string(i) + ".glsl", text);
    }
    writeText(kRoot + "/fan7.glsl", "leaf\n");
    for (int i = 0; i < 12; ++i) {
        const std::string next = i < 11 ? "#include \"deep" + std::to_string(i + 1) + ".glsl\"\n" : "";
        writeText(kRoot + "/deep" + std::to_string(i) + ".glsl", "d" + std::to_string(i) + "\n" + next);
    }
    // One byte over the source limit: the file is refused whole, so no x appears.
    writeText(kRoot + "/large.glsl", std::string(kMaxShaderSourceBytes + 1, 'x'));
    // Half the limit. The first include with its newline takes N + 1 bytes, and a second would
    // reach 2N + 1, past the limit of 2N. So exactly one half appears.
    writeText(kRoot + "/half.glsl", std::string(kMaxShaderSourceBytes / 2, 'y'));

    struct Case {
        const char* name;
        std::string text;
        std::string leaf;  // counted in the result
        int maxLeaves;     // at most this many
        int minLeaves;
        std::string error; // the error log holds it exactly once
    };
    const Case cases[] = {
        {"eight files, each including the next eight times", "#include \"fan0.glsl\"\n", "leaf\n",
         kMaxShaderIncludes, 1, "beyond 64 included files refused: " + kRoot + "/fan"},
        {"twelve files, each including the next", "#include \"deep0.glsl\"\n", "\nd", kMaxShaderIncludeDepth,
         kMaxShaderIncludeDepth - 1, "nested deeper than 8 files refused: " + kRoot + "/deep8.glsl\n"},
        {"an include file beyond the size of a source", "#include \"large.glsl\"\n", "x", 0, 0,
         "Shader file not read: " + kRoot + "/large.glsl ("},
        {"includes that together grow beyond it",
         "#include \"half.glsl\"\n#include \"half.glsl\"\n#include \"half.glsl\"\n",
         std::string(kMaxShaderSourceBytes / 2, 'y'), 1, 1,
         "source would grow beyond 1048576 bytes: " + kRoot + "/half.glsl\n"},
    };
    for (const Case& c : cases) {
        std::remove(kErrorLogFileName);
        const std::string source = loadShaderSource(c.text, kRoot + "/top.vert");
        // Leaves must fall between the case's bounds, which come from the include count and depth
        // limits.
        const int leaves = countOccurrences(source, c.leaf);
        EXPECT_LE(leaves, c.maxLeaves) << c.name;
        EXPECT_GE(leaves, c.minLeaves) << c.name;
        EXPECT_EQ(countOccurrences(errorLog(), c.error), 1) << c.name << "\n" << errorLog();
    }
}

TEST(ShaderSource, includesResolveInsideAnExplicitRoot)
{
    // From kRoot/sub/top.vert, "../one.glsl" reaches kRoot/one.glsl only when kRoot is passed as
    // the root. Without it, the file's own folder is the root, and the same name leads out of it
    // and yields empty text.
    writeIncludeFixtures();
    // The file lies in a subfolder of the root: the parent's files are in reach, the
    // root's parent is not.
    EXPECT_EQ(loadShaderSource("#include \"../one.glsl\"", kRoot + "/sub/top.vert", kRoot), "included");
    EXPECT_EQ(loadShaderSource("#include \"../one.glsl\"", kRoot + "/sub/top.vert"), "");
}

TEST_F(ShaderProgram, everyProgramOfTheDataSetCompilesAndLinks)
{
    // Base names are gathered with the set of stage extensions found for each.
    const std::string folder = getDataRoot() + "/" + getShaderFolder();
    std::map<std::string, std::set<std::string>> stages; // base name -> extensions
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension == kVertexShaderExtension || extension == kFragmentShaderExtension)
            stages[entry.path().stem().string()].insert(extension);
    }
    // These programs must exist in the data set whatever else it holds.
    for (const char* required : {"validate", "blitter_tex2dc", "blitter_2dc"})
        EXPECT_EQ(stages.count(required), 1u) << required;

    // Programs are a vertex and a fragment stage of the same name, except the post
    // chain's, which share stages between programs.
    std::set<std::pair<std::string, std::string>> programs = {
        {"post_blurh_tex2d", "post_blur_tex2d"},
        {"post_blurv_tex2d", "post_blur_tex2d"},
        {"post_hsv_tex2d", "post_hue_blend_tex2d"},
        {"post_pureblurh_tex2d", "post_pureblur_tex2d"},
        {"post_pureblurv_tex2d", "post_pureblur_tex2d"},
        {"post_tex2dc_color", "post_tex2dc_nopa"},
    };
    for (const auto& [name, extensions] : stages) {
        // Both a vertex and a fragment file under one name make a program of that name. Stages
        // that exist alone are reached only through the shared-stage list above.
        if (extensions.size() == 2)
            programs.insert({name, name});
    }
    // Every stage in the folder belongs to a program that is checked here.
    std::set<std::string> covered;
    // Every stage file found must be one of the stages of a listed program.
    for (const auto& [vertex, fragment] : programs) {
        covered.insert(vertex + kVertexShaderExtension);
        covered.insert(fragment + kFragmentShaderExtension);
    }
    for (const auto& [name, extensions] : stages) {
        for (const std::string& extension : extensions)
            EXPECT_EQ(covered.count(name + extension), 1u) << name + extension << " is in no program";
    }

    for (const auto& [vertex, fragment] : programs) {
        XKShaderProgram program;
        std::remove(kErrorLogFileName);
        // On failure, the message carries the logged error and both stages' raw compile logs.
        EXPECT_TRUE(program.load(folder + vertex, folder + fragment))
            << vertex << " + " << fragment << "\n" << errorLog()
            << compileLog(GL_VERTEX_SHADER, folder + vertex + kVertexShaderExtension)
            << compileLog(GL_FRAGMENT_SHADER, folder + fragment + kFragmentShaderExtension);
        EXPECT_NE(program.getGlId(), 0u) << vertex << " + " << fragment;
    }
}

// The attributes that the include declares must reach the linked program, and an undeclared name
// gives -1.
TEST_F(ShaderProgram, loadExpandsIncludesOfItsStages)
{
    writeText(kRoot + "/common.glsl", "in vec2 a_position;\nin vec4 a_color;\nout vec4 v_color;\n");
    writeText(kRoot + "/prog.vert", "#version 330 core\n#include \"common.glsl\"\n"
                                    "void main() { v_color = a_color; gl_Position = vec4(a_position, 0.0, 1.0); }\n");
    writeText(kRoot + "/prog.frag", kFragment);
    XKShaderProgram program;
    ASSERT_TRUE(program.load(kRoot + "/prog", kRoot + "/prog"));
    EXPECT_GE(program.getAttribLocation("a_color"), 0);
    EXPECT_EQ(program.getAttribLocation("a_missing"), -1);
}

TEST_F(ShaderProgram, failuresAreReportedAndLeaveNoLinkedProgram)
{
    writeText(kRoot + "/only_vertex.vert", kVertex);
    const std::string badVertex = "#version 330 core\nvoid main() { gl_Position = undefined_thing; }\n";
    const std::string badFragment = "#version 330 core\nout vec4 c;\nvoid main() { c = nothing; }\n";
    // Compiles (a stage may lack main), but no program links without one.
    const std::string unlinkableFragment = "#version 330 core\nout vec4 c;\nvoid helper() { c = vec4(1.0); }\n";
    struct Case {
        const char* name;
        std::function<bool(XKShaderProgram&)> build;
        std::vector<std::string> messages;
        bool keepsProgramObject; // a compile failure leaves the created program object
    };
    writeText(kRoot + "/bad_vertex.vert", badVertex);
    writeText(kRoot + "/bad_vertex.frag", kFragment);
    writeText(kRoot + "/bad_fragment.vert", kVertex);
    writeText(kRoot + "/bad_fragment.frag", badFragment);
    writeText(kRoot + "/unlinkable.vert", kVertex);
    writeText(kRoot + "/unlinkable.frag", unlinkableFragment);
    // A folder named like a vertex file makes the load fail with "is a folder".
    fs::create_directories(kRoot + "/folder.vert");
    // Each message names the file and says why: the system's reason, or the GLSL
    // compiler's or linker's log (Mesa names the undeclared identifier; the linker
    // the missing main).
    const Case cases[] = {
        {"missing vertex file",
         [](XKShaderProgram& p) { return p.load(kRoot + "/absent", kRoot + "/absent"); },
         {"Couldn't load vertex shader file: " + kRoot + "/absent (" + kRoot +
          "/absent.vert: No such file or directory)\n"}, false},
        {"missing fragment file",
         [](XKShaderProgram& p) { return p.load(kRoot + "/only_vertex", kRoot + "/only_vertex"); },
         {"Couldn't load fragment shader file: " + kRoot + "/only_vertex (" + kRoot +
          "/only_vertex.frag: No such file or directory)\n"}, false},
        {"vertex file is a folder",
         [](XKShaderProgram& p) { return p.load(kRoot + "/folder", kRoot + "/folder"); },
         {kRoot + "/folder.vert (is a folder)\n"}, false},
        {"vertex stage does not compile",
         [](XKShaderProgram& p) { return p.load(kRoot + "/bad_vertex", kRoot + "/bad_vertex"); },
         {"Failed to compile vertex shader " + kRoot + "/bad_vertex.vert: ", "undefined_thing"}, true},
        {"fragment stage does not compile",
         [](XKShaderProgram& p) { return p.load(kRoot + "/bad_fragment", kRoot + "/bad_fragment"); },
         {"Failed to compile fragment shader " + kRoot + "/bad_fragment.frag: ", "nothing"}, true},
        {"stages do not link",
         [](XKShaderProgram& p) { return p.load(kRoot + "/unlinkable", kRoot + "/unlinkable"); },
         {"Shader link failure! " + kRoot + "/unlinkable.vert + " + kRoot + "/unlinkable.frag\n", "Failed to link program: ",
          kRoot + "/unlinkable.vert + " + kRoot + "/unlinkable.frag: ", "main"}, false},
        {"source text without a name", [&](XKShaderProgram& p) { return p.compileAndLink(badVertex, kFragment); },
         {"Failed to compile vertex shader (source text): ", "undefined_thing"}, true},
    };
    for (const Case& c : cases) {
        std::remove(kErrorLogFileName);
        XKShaderProgram program;
        EXPECT_FALSE(c.build(program)) << c.name;
        const std::string log = errorLog();
        for (const std::string& message : c.messages)
            EXPECT_NE(log.find(message), std::string::npos) << c.name << ": " << message << "\n" << log;
        // GL's log is folded into the line: one line per message, nothing torn apart.
        EXPECT_EQ(countOccurrences(log, "\n"), countOccurrences(log, "Error: ")) << c.name << "\n" << log;
        EXPECT_EQ(program.getGlId() != 0, c.keepsProgramObject) << c.name;
    }
}

// use() skips glUseProgram when the program is already current, but it runs the binder's
// setUniforms on every call.
TEST_F(ShaderProgram, useIssuesGLOnlyWhenTheProgramChanges)
{
    CountingBinder binder;
    XKShaderProgram first;
    first.setBinder(&binder);
    ASSERT_TRUE(first.compileAndLink(kVertex, kFragment));
    // compileAndLink calls bindAttributes exactly once, before linking.
    EXPECT_EQ(binder.bindAttributesCalls, 1);
    EXPECT_EQ(first.getAttribLocation("a_color"), 5) << "attributes bound by the binder before the link";
    XKShaderProgram second;
    ASSERT_TRUE(second.compileAndLink(kVertex, kFragment));

    // Swaps the GL entry point for the counting wrapper, and restores it after the steps.
    s_realUseProgram = xk_glUseProgram;
    xk_glUseProgram = countUseProgram;
    s_useProgramCalls = 0;
    // Steps and expected totals: first (1), first again with no call (1), second (2), back to
    // first (3).
    const std::pair<XKShaderProgram*, int> steps[] = {{&first, 1}, {&first, 1}, {&second, 2}, {&first, 3}};
    for (const auto& [program, expectedCalls] : steps) {
        program->use();
        EXPECT_EQ(s_useProgramCalls, expectedCalls);
    }
    xk_glUseProgram = s_realUseProgram;
    // Three uses of first; second has no binder, so it adds nothing.
    EXPECT_EQ(binder.setUniformsCalls, 3) << "the binder sets its uniforms on every use";

    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), first.getGlId());
}

// The current-program record must follow the GL name and the object's lifetime, not only the
// object's address.
TEST_F(ShaderProgram, aRebuiltOrDeletedProgramIsNoLongerTakenForCurrent)
{
    XKShaderProgram program;
    ASSERT_TRUE(program.compileAndLink(kVertex, kFragment));
    program.use();
    // Relinking gives the same object a new GL name, so the next use() must issue glUseProgram
    // again rather than treating the program as current.
    ASSERT_TRUE(program.compileAndLink(kVertex, kFragment)); // new GL name, same object
    program.use();
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), program.getGlId());

    auto doomed = std::make_unique<XKShaderProgram>();
    ASSERT_TRUE(doomed->compileAndLink(kVertex, kFragment));
    doomed->use();
    // Destroying the current program clears the record.
    doomed.reset();
    EXPECT_EQ(getCurrentProgram(), nullptr);
}
