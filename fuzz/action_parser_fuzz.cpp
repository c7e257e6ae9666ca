// Fuzzes the action scripts from memory, both ways they come in. As script text:
// every piece of the split text is parsed into a command (unknown names and missing
// parentheses are only logged) and a command without a context finishes at once.
// As a parser's scene-cache data (the input compressed as it would sit in the
// cache): the read either fails or gives a parser that writes back what it read.
#include "core/deflate_writer.h"
#include "core/inflate_reader.h"
#include "fuzz/fuzz_input_file.h"
#include "objects/action_cmd.h"
#include "objects/action_cmd_registry.h"
#include "objects/action_parser.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

void ensureRegistry()
{
    if (AActionCmdRegistry::instance() == nullptr)
        AActionCmdRegistry::create();
}

std::string compressed(const uint8_t* data, size_t size)
{
    std::ostringstream out;
    DeflateWriter writer(out, "fuzz input");
    fuzzCheck(writer.compressBuffer(data, size));
    fuzzCheck(writer.finish());
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureRegistry();

    const std::string script = fuzzText(data, size);
    std::vector<std::string> pieces;
    splitActionText(script, ';', pieces);
    for (const std::string& piece : pieces) {
        fuzzCheck(!piece.empty());
        std::unique_ptr<AActionCmd> command = AActionParser::createCommand(piece, nullptr, nullptr);
        if (command != nullptr)
            fuzzCheck(command->update(1.0f / 60.0f));
    }
    AActionParser parser(script, nullptr, nullptr);
    fuzzCheck(parser.getCommands() == pieces);

    std::istringstream in(compressed(data, size));
    InflateReader reader(in, "fuzz record");
    AActionParser restored;
    if (!restored.deserialize(reader) || reader.hasFailed())
        return 0;
    std::ostringstream out;
    {
        DeflateWriter writer(out, "fuzz output");
        fuzzCheck(restored.serialize(writer));
        fuzzCheck(writer.finish());
    }
    std::istringstream back(out.str());
    InflateReader again(back, "fuzz again");
    AActionParser twice;
    fuzzCheck(twice.deserialize(again) && !again.hasFailed());
    fuzzCheck(twice.getActions() == restored.getActions());
    return 0;
}
