// Test entry point: every test process gets its own preference folder and its own
// working folder (holding links to the data set) under a fresh temporary folder,
// so tests running in parallel never share a log file and none touches the
// user's real home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    std::string root = (std::filesystem::temp_directory_path() / "veldrune-test-XXXXXX").string();
    if (mkdtemp(root.data()) != nullptr) {
        // SDL derives the preference path from XDG_DATA_HOME (then HOME).
        setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
        setenv("HOME", (root + "/home").c_str(), 1);
        std::filesystem::create_directories(root + "/xdg");
        std::filesystem::create_directories(root + "/home");
        setenv("VELDRUNE_TEST_ROOT", root.c_str(), 1);
        // OpenAL Soft plays into nothing: no test reaches the machine's sound server
        // (and its threads, which the thread sanitizer cannot see into).
        setenv("ALSOFT_DRIVERS", "null", 0);
        const std::filesystem::path work = root + "/work";
        std::filesystem::create_directories(work);
        const std::filesystem::path source = std::filesystem::current_path();
        std::error_code error;
        for (const char* folder : {"data", "data_audio"}) {
            const std::filesystem::path target = std::filesystem::canonical(source / folder, error);
            if (!error)
                std::filesystem::create_directory_symlink(target, work / folder, error);
        }
        std::filesystem::current_path(work, error);
    }
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}
