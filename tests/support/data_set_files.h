// The data set's files as tests and benchmarks walk them. Header only, so that
// benchmarks can use it without the test support library.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fixtures {

// The level files (".lvl") of the data set under "data/world", sorted by path.
inline std::vector<std::string> dataSetLevelFiles()
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("data/world", error)) {
        if (entry.path().extension() == ".lvl")
            files.push_back(entry.path().generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace fixtures
