// File helpers for tests: fixture files written by the test itself, whole files read
// back, and the error log of this test process (each process runs in a private
// working folder, so the log holds only what this process wrote).
#pragma once

#include <string>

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
int countInErrorLog(const std::string& text);
void clearErrorLog();

} // namespace fixtures
