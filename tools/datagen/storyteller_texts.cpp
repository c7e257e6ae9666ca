// The storytellers' texts: data/language/rhetor_texts_<language>.ldt for English and
// German, each made from its readable source in tools/datagen/texts/ as it stands:
// one zlib stream (level 9) holding the text's byte count (32 bits, little-endian)
// and the text. Before writing, the sources are checked against each other: every
// kind of storyteller has its block in both, with at least eight texts, and the
// same ids in the same order, so that a text told in one language counts as told
// in the other.
#include "datagen.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef VELDRUNE_DATAGEN_TEXT_DIR
#error "VELDRUNE_DATAGEN_TEXT_DIR names the folder of the text sources"
#endif

namespace {

constexpr const char* kLanguages[] = {"en", "de"};
constexpr const char* kKinds[] = {"Wolf", "Deer", "Cat", "Rabbit", "Wolf_Storyteller", "Deer_Storyteller",
    "Cat_Storyteller"};
constexpr size_t kMinTextsPerKind = 8; // enough that the first six and the free lists are both used

std::string readSource(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The ids of each block, in order: "{" opens a block, the next line holding more
// than blanks names it, "}" closes it, "#" lines are comments.
std::map<std::string, std::vector<std::string>> idsByKind(const std::string& text, const std::string& source)
{
    std::map<std::string, std::vector<std::string>> kinds;
    std::istringstream lines(text);
    std::string line;
    std::string kind;
    bool open = false;
    while (std::getline(lines, line)) {
        if (line.find('\r') != std::string::npos)
            throw std::runtime_error(source + ": carriage return in a line");
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '{') {
            open = true;
            kind.clear();
            continue;
        }
        if (line[0] == '}') {
            open = false;
            continue;
        }
        if (line.find_first_not_of(" \t") == std::string::npos || !open)
            continue;
        if (kind.empty()) {
            kind = line;
            kinds[kind].clear();
            continue;
        }
        const size_t space = line.find(' ');
        if (space == 0 || space == std::string::npos || line.find('/') == std::string::npos)
            throw std::runtime_error(source + ": a text needs an id, a space and its lines: " + line);
        kinds[kind].push_back(line.substr(0, space));
    }
    return kinds;
}

std::string ldtBytes(const std::string& text)
{
    const uint32_t length = static_cast<uint32_t>(text.size());
    std::string plain;
    for (int shift = 0; shift < 32; shift += 8)
        plain.push_back(static_cast<char>((length >> shift) & 0xFFu));
    plain += text;
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
            static_cast<uLong>(plain.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib could not compress a storyteller text");
    packed.resize(size);
    return packed;
}

void generateStorytellerTexts(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path sources = VELDRUNE_DATAGEN_TEXT_DIR;
    std::map<std::string, std::vector<std::string>> reference;
    for (const char* language : kLanguages) {
        const std::string name = std::string("rhetor_texts_") + language;
        const std::filesystem::path source = sources / (name + ".txt");
        const std::string text = readSource(source);
        const auto kinds = idsByKind(text, source.string());
        for (const char* kind : kKinds) {
            const auto found = kinds.find(kind);
            if (found == kinds.end() || found->second.size() < kMinTextsPerKind)
                throw std::runtime_error(source.string() + ": fewer than eight texts for " + kind);
        }
        if (reference.empty())
            reference = kinds;
        else if (kinds != reference)
            throw std::runtime_error(source.string() + ": blocks or ids differ from the English texts");
        datagen::writeFile(dataRoot / "language" / (name + ".ldt"), ldtBytes(text));
    }
}

} // namespace

VELDRUNE_DATAGEN("storyteller_texts", generateStorytellerTexts);
