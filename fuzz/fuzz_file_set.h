// Inputs that stand for several files, for the readers that open files by path and
// follow names from one file to the next (shader includes, a zone's set-up and its
// room catalogue). The input is split at lines "@@ name": the bytes before the first
// such line are the file of the default name, each marker starts a file of its own.
// The files are written into a folder of this process (on /dev/shm when there is
// one), emptied before every input.
#pragma once

#include "fuzz/fuzz_input_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

constexpr size_t kFuzzFileSetMaxFiles = 64;    // further markers are ignored
constexpr size_t kFuzzFileSetMaxNameBytes = 64;

struct FuzzFile {
    std::string name; // relative to the folder; may hold "/" for a sub-folder
    std::string content;
};

// A name the folder may hold: letters, digits, ".", "_", "-" and "/" between
// parts, no empty part and no "..".
inline bool isFuzzFileName(const std::string& name)
{
    if (name.empty() || name.size() > kFuzzFileSetMaxNameBytes || name.front() == '/' || name.back() == '/' ||
        name.find("..") != std::string::npos || name.find("//") != std::string::npos)
        return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-' || c == '/';
        if (!plain)
            return false;
    }
    return true;
}

// Splits the text into files. A marker line whose name is not a plain name starts
// no file: its bytes belong to the file before it. A later file of a name already
// given replaces the earlier one when written.
inline std::vector<FuzzFile> splitFuzzFiles(const std::string& text, const std::string& firstName)
{
    std::vector<FuzzFile> files{{firstName, std::string()}};
    size_t position = 0;
    while (position <= text.size()) {
        size_t lineEnd = text.find('\n', position);
        const bool last = lineEnd == std::string::npos;
        if (last)
            lineEnd = text.size();
        const std::string line = text.substr(position, lineEnd - position);
        const std::string name = line.rfind("@@ ", 0) == 0 ? line.substr(3) : std::string();
        if (!name.empty() && isFuzzFileName(name) && files.size() < kFuzzFileSetMaxFiles) {
            files.push_back({name, std::string()});
        } else {
            files.back().content += line;
            if (!last)
                files.back().content += '\n';
        }
        if (last)
            break;
        position = lineEnd + 1;
    }
    return files;
}

// The folder the files of one input are written into; removed with this object.
class FuzzFolder {
public:
    explicit FuzzFolder(const std::string& tag)
    {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path(error);
        m_path = (base / ("veldrune-fuzz-" + tag + "-" + std::to_string(getpid()))).string();
        reset();
    }
    ~FuzzFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    // The folder's absolute path, without a trailing "/".
    const std::string& path() const { return m_path; }

    // Empties the folder (making it when missing).
    void reset()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
        std::filesystem::create_directories(m_path, error);
        fuzzCheck(!error);
    }

    // Writes one file below the folder, making its sub-folders. False when the name
    // cannot be made (a file stands where a sub-folder should).
    bool write(const std::string& name, const std::string& content)
    {
        const std::filesystem::path file = std::filesystem::path(m_path) / name;
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error || std::filesystem::is_directory(file, error))
            return false;
        // A link standing there (to a file of the data set) goes, not what it names.
        std::filesystem::remove(file, error);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return static_cast<bool>(out);
    }

    // Makes name (below the folder) a symbolic link to target.
    bool link(const std::string& name, const std::string& target)
    {
        const std::filesystem::path file = std::filesystem::path(m_path) / name;
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        std::filesystem::remove(file, error);
        std::filesystem::create_symlink(target, file, error);
        return !error;
    }

    // Empties the folder and writes every file of the set below sub (a folder
    // inside it, or "" for the folder itself).
    void writeAll(const std::vector<FuzzFile>& files, const std::string& sub = std::string())
    {
        reset();
        for (const FuzzFile& file : files)
            write(sub.empty() ? file.name : sub + "/" + file.name, file.content);
    }

private:
    std::string m_path;
};
