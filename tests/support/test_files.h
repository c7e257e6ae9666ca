// File helpers for tests: fixture files written by the test itself, whole files read
// back, and the error log of this test process (each process runs in a private
// working folder, so the log holds only what this process wrote).
#pragma once

#include <string>
#include <vector>

namespace fixtures {

// Writes content to path as it is, replacing any file there; makes no folders.
void writeFile(const std::string& path, const std::string& content);
// Writes a text file, creating missing folders.
void writeText(const std::string& path, const std::string& content);
// The whole file as bytes; "" when it cannot be opened.
std::string readFile(const std::string& path);

// How often what occurs in text, counting from the end of each match.
int countOccurrences(const std::string& text, const std::string& what);


// The error log of this test process, and how often a text occurs in it.
std::string errorLog();
// The error log's lines without their time stamps, for comparing two runs.
std::string errorLogMessages();
int countInErrorLog(const std::string& text);
void clearErrorLog();

// While it lives, no file of this process may grow beyond the given size: a write
// past it fails as on a full disk (EFBIG; the signal that would end the process is
// ignored). Works for root too, unlike folder permissions.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    long m_previousSoft = 0;
    long m_previousHard = 0;
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace fixtures
