// File helpers for tests (see test_files.h).
#include "support/test_files.h"

#include "core/log.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/resource.h>

namespace fixtures {

void writeFile(const std::string& path, const std::string& content)
{
    // The trunc flag replaces an existing file. No folders are made, so when the parent folder is
    // missing the stream never opens and nothing is written.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void writeText(const std::string& path, const std::string& content)
{
    // A bare file name such as "a.txt" has an empty parent path. That path is skipped, because
    // there is no folder to create.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    writeFile(path, content);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // The whole file is copied through its buffer, byte for byte. When the file could not be
    // opened nothing is copied and the result is "".
    text << in.rdbuf();
    return text.str();
}

std::string errorLog()
{
    return readFile(kErrorLogFileName);
}

std::string errorLogMessages()
{
    std::string kept;
    std::istringstream lines(errorLog());
    for (std::string line; std::getline(lines, line);) {
        // Only a line that starts with '[' and contains "] " loses everything up to and including
        // the first "] ", so "[x] load failed" becomes "load failed". Other lines are kept whole,
        // and every kept line ends with "\n".
        const size_t stampEnd = line.find("] ");
        kept += (line.rfind('[', 0) == 0 && stampEnd != std::string::npos ? line.substr(stampEnd + 2) : line) + "\n";
    }
    return kept;
}

int countOccurrences(const std::string& text, const std::string& what)
{
    int count = 0;
    // The search resumes after the end of each match, so overlapping matches are not counted: "aa"
    // occurs once in "aaa".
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
    // The result of the removal is not checked, so a missing log is not an error.
    std::remove(kErrorLogFileName);
}

FileSizeLimit::FileSizeLimit(long bytes)
{
    rlimit limit{};
    // The old soft and hard limits are saved so the destructor can put them back. Only the soft
    // limit is lowered; the hard limit stays as it was.
    getrlimit(RLIMIT_FSIZE, &limit);
    m_previousSoft = static_cast<long>(limit.rlim_cur);
    m_previousHard = static_cast<long>(limit.rlim_max);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
    // The previous handler is returned here and restored in the destructor.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    limit.rlim_cur = static_cast<rlim_t>(m_previousSoft);
    limit.rlim_max = static_cast<rlim_t>(m_previousHard);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_previousHandler);
}

} // namespace fixtures
