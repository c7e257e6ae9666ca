// File helpers for tests (see test_files.h).
#include "support/test_files.h"

#include "core/log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fixtures {

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void writeText(const std::string& path, const std::string& content)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    writeFile(path, content);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string errorLog()
{
    return readFile(kErrorLogFileName);
}

int countOccurrences(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

int countInErrorLog(const std::string& text)
{
    return countOccurrences(errorLog(), text);
}

void clearErrorLog()
{
    std::remove(kErrorLogFileName);
}

} // namespace fixtures
