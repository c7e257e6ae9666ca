// The credits file "gui/credits/credits.dat": who made the game and with what, and
// the licence notices of the components the game ships, read from the Debian
// copyright files of the installed packages (the notices the game's binaries carry).
// Words shown to the player are keys of the localised text table (the game's text
// files hold their English and German texts); names stand as they are. Each notice
// is one page, its lines wrapped at a width that fits the largest canvas size; the
// game continues it over as many pages as the window's text size needs. A missing
// copyright file stops the generator rather than write a credits file that leaves
// one out.
#include "datagen.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kWrapColumns = 96;       // characters per notice line
constexpr const char* kNoticeHold = "7";  // seconds each page of a notice stays
constexpr const char* kCopyrightYear = "2026";

struct Component {
    const char* title;
    const char* package; // its copyright file is /usr/share/doc/<package>/copyright
};

// The libraries the game links and the data it carries, in the order of the pages.
constexpr Component kComponents[] = {
    {"Simple DirectMedia Layer (SDL 2)", "libsdl2-2.0-0"},
    {"FreeType 2", "libfreetype6"},
    {"libpng", "libpng16-16"},
    {"zlib", "zlib1g"},
    {"OpenGL Mathematics (GLM)", "libglm-dev"},
    {"UTF8-CPP", "libutfcpp-dev"},
    {"libcurl", "libcurl4"},
    {"OpenSSL", "libssl3"},
    {"OpenAL Soft", "libopenal1"},
    {"Ogg Vorbis (libvorbis, libvorbisfile)", "libvorbis0a"},
    {"Ogg (libogg)", "libogg0"},
    {"DejaVu Fonts", "fonts-dejavu-core"},
};

std::string readFileOrThrow(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path + " (the credits need the installed package's copyright file)");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c == '\t' ? ' ' : c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One paragraph of a machine-readable copyright file: its fields in order, each with
// its first line and its continuation lines (" ." lines stand for empty lines).
struct Field {
    std::string name;
    std::vector<std::string> lines;
};
using Paragraph = std::vector<Field>;

std::vector<Paragraph> parseParagraphs(const std::vector<std::string>& lines)
{
    std::vector<Paragraph> paragraphs;
    Paragraph current;
    for (const std::string& line : lines) {
        if (trim(line).empty()) {
            if (!current.empty())
                paragraphs.push_back(current);
            current.clear();
            continue;
        }
        if ((line[0] == ' ') && !current.empty()) {
            const std::string body = trim(line);
            current.back().lines.push_back(body == "." ? std::string() : body);
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        Field field;
        field.name = line.substr(0, colon);
        const std::string first = trim(line.substr(colon + 1));
        if (!first.empty())
            field.lines.push_back(first);
        current.push_back(field);
    }
    if (!current.empty())
        paragraphs.push_back(current);
    return paragraphs;
}

const Field* findField(const Paragraph& paragraph, const std::string& name)
{
    for (const Field& field : paragraph)
        if (field.name == name)
            return &field;
    return nullptr;
}

void appendWrapped(std::vector<std::string>& out, const std::string& text)
{
    if (text.size() <= kWrapColumns) {
        out.push_back(text);
        return;
    }
    std::string rest = text;
    while (rest.size() > kWrapColumns) {
        size_t cut = rest.rfind(' ', kWrapColumns);
        if (cut == std::string::npos || cut == 0)
            cut = kWrapColumns;
        out.push_back(rest.substr(0, cut));
        rest = trim(rest.substr(cut));
    }
    if (!rest.empty())
        out.push_back("  " + rest);
}

// The notice text of one copyright file: for a machine-readable file every
// stanza of the upstream files (not the packaging's) with its copyright lines, then
// every licence text they name; any other file as it stands.
std::vector<std::string> noticeText(const std::string& fileText)
{
    const std::vector<std::string> lines = splitLines(fileText);
    std::vector<std::string> out;
    if (lines.empty() || lines[0].rfind("Format:", 0) != 0) {
        for (const std::string& line : lines)
            appendWrapped(out, line);
        return out;
    }
    const std::vector<Paragraph> paragraphs = parseParagraphs(lines);
    std::vector<std::pair<std::string, std::vector<std::string>>> licences; // standalone texts
    for (const Paragraph& paragraph : paragraphs) {
        const Field* licence = findField(paragraph, "License");
        if (licence != nullptr && findField(paragraph, "Files") == nullptr && !licence->lines.empty()
            && licence->lines.size() > 1)
            licences.push_back({licence->lines[0], {licence->lines.begin() + 1, licence->lines.end()}});
    }
    std::vector<std::string> named;
    for (const Paragraph& paragraph : paragraphs) {
        const Field* files = findField(paragraph, "Files");
        const Field* copyright = findField(paragraph, "Copyright");
        const Field* licence = findField(paragraph, "License");
        if (files == nullptr || files->lines.empty() || files->lines[0].rfind("debian/", 0) == 0)
            continue;
        if (!out.empty())
            out.push_back("");
        if (files->lines[0] != "*")
            appendWrapped(out, "Files: " + files->lines[0]);
        if (copyright != nullptr)
            for (const std::string& line : copyright->lines)
                appendWrapped(out, "Copyright " + line);
        if (licence != nullptr && !licence->lines.empty()) {
            appendWrapped(out, "License: " + licence->lines[0]);
            // A licence given in place.
            for (size_t i = 1; i < licence->lines.size(); ++i)
                appendWrapped(out, licence->lines[i]);
            bool seen = false;
            for (const std::string& name : named)
                seen = seen || name == licence->lines[0];
            if (!seen)
                named.push_back(licence->lines[0]);
        }
    }
    for (const auto& [name, text] : licences) {
        // The texts of the licences the upstream stanzas name ("A and B" or "A or B"
        // name each of A and B).
        bool used = false;
        for (const std::string& expression : named)
            used = used || expression == name || expression.find(name) != std::string::npos;
        if (!used)
            continue;
        out.push_back("");
        appendWrapped(out, "License " + name + ":");
        for (const std::string& line : text)
            appendWrapped(out, line);
    }
    return out;
}

// A text of a page: a key of the localised table, or a name shown as it is.
struct Text {
    bool key = false;
    std::string value;
};
Text key(const char* name) { return {true, name}; }
Text name(std::string value) { return {false, std::move(value)}; }
const Text kBlank{};

void page(std::ostringstream& out, const char* layout, const std::string& hold, const Text& heading,
          const std::vector<Text>& lines)
{
    out << "page=" << layout << "\n";
    if (!hold.empty())
        out << "hold=" << hold << "\n";
    if (!heading.value.empty())
        out << (heading.key ? "heading_key=" : "heading=") << heading.value << "\n";
    for (const Text& line : lines)
        out << (line.key ? "line_key=" : "line=") << line.value << "\n";
    out << "\n";
}

void generateCredits(const std::filesystem::path& dataRoot)
{
    std::ostringstream out;
    out << "# The credits, page by page: layout (lines, columns, notice), hold time in\n"
           "# seconds (absent: the time in force), heading and lines; a \"_key\" line names\n"
           "# a text of the game's text files. Written by the data generator from the\n"
           "# copyright files of the shipped components.\n\n";
    page(out, "lines", "3.5", name("Veldrune"), {key("credits_made_by"), kBlank});
    page(out, "lines", "3.5", key("credits_roles"), {key("credits_team"), kBlank});
    page(out, "lines", "", key("credits_pictures_sounds"), {key("credits_generated"), kBlank});
    page(out, "lines", "3.5", key("credits_made_with"), {key("credits_build_tools"), key("credits_test_tools")});
    page(out, "lines", "3.5", key("credits_typeface"), {name("DejaVu Sans"), kBlank});
    page(out, "lines", "3.5", key("credits_sound_engine"), {key("credits_sound_layer"), kBlank});
    page(out, "lines", "6", name(std::string("\xC2\xA9 ") + kCopyrightYear), {key("credits_team"), kBlank});
    page(out, "lines", "3", key("credits_open_source"), {kBlank, kBlank});
    for (const Component& component : kComponents) {
        const std::string path = std::string("/usr/share/doc/") + component.package + "/copyright";
        std::vector<Text> lines{kBlank, name(component.title), kBlank};
        for (const std::string& line : noticeText(readFileOrThrow(path)))
            lines.push_back(name(line));
        lines.push_back(kBlank);
        page(out, "notice", kNoticeHold, kBlank, lines);
    }
    page(out, "lines", "5", key("credits_thanks"), {kBlank, kBlank});
    page(out, "lines", "0.5", kBlank, {kBlank, kBlank});
    datagen::writeFile(dataRoot / "gui" / "credits" / "credits.dat", out.str());
}

VELDRUNE_DATAGEN("gui_credits", generateCredits);

} // namespace
