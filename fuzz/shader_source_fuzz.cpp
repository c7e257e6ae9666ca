// Fuzzes the assembly of shader sources: the input is a stage file and the files it
// may include (split at "@@ name" lines, see fuzz_file_set.h), written into a shader
// folder; the stage's text is expanded as the game expands it before compiling.
// Whatever the files, the expansion ends after a bounded number of reads, never
// leaves the folder and never grows beyond the size of a source.
#include "fuzz/fuzz_file_set.h"
#include "render/shader_program.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder("shader");
    const std::vector<FuzzFile> files = splitFuzzFiles(fuzzText(data, size), "stage.frag");
    folder.writeAll(files, "shaders");
    const std::string root = folder.path() + "/shaders";
    // A secret beside the shader folder that no include may reach.
    folder.write("secret.glsl", "SECRET-OUTSIDE");

    const std::string& stage = files.front().content;
    const std::string source = loadShaderSource(stage, root + "/" + files.front().name, root);
    fuzzCheck(source.size() <= stage.size() + kMaxShaderSourceBytes);
    bool secretGiven = false;
    for (const FuzzFile& file : files)
        secretGiven = secretGiven || file.content.find("SECRET-OUTSIDE") != std::string::npos;
    fuzzCheck(secretGiven || source.find("SECRET-OUTSIDE") == std::string::npos);
    if (stage.find("#include \"") == std::string::npos)
        fuzzCheck(source == stage);
    return 0;
}
