// Path strings, data paths, line splitting, whole-file reads (including files that
// cannot be read in full) and the preference and temporary folders.
#include "core/paths.h"

#include "core/log.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using fixtures::readFile;
using fixtures::writeFile;

} // namespace

TEST(Paths, pathHelpers)
{
    struct Case { const char* path; const char* noExtension; const char* fileName; const char* folder; const char* baseName; };
    // '/' and '\\' both count as separators. The extension is cut at the last '.' even inside a
    // folder name, so "data/a.b/c" loses ".b/c". A path without a separator is its own folder, as
    // with "c" and ".hidden". A trailing separator leaves an empty file name.
    const Case kCases[] = {
        {"data/a.b/c", "data/a", "c", "data/a.b", "c"},
        {"c", "c", "c", "c", "c"},
        {"data/world/forest.lvl", "data/world/forest", "forest.lvl", "data/world", "forest"},
        {"data\\images\\tree.png", "data\\images\\tree", "tree.png", "data\\images", "tree"},
        {"mixed/sep\\x.tar.gz", "mixed/sep\\x.tar", "x.tar.gz", "mixed/sep", "x.tar"},
        {"folder/", "folder/", "", "folder", ""},
        {".hidden", "", ".hidden", ".hidden", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(removeExtension(c.path), c.noExtension) << c.path;
        EXPECT_EQ(getFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(getFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(getFileBaseName(c.path), c.baseName) << c.path;
    }
}

TEST(Paths, dataPaths)
{
    struct Case { const char* name; const char* expected; };
    // An empty name stays empty and an absolute path is kept. A relative name is put under the
    // data root ".", which is why "world/a.lvl" becomes "./world/a.lvl".
    const Case kCases[] = {
        {"", ""},
        {"/abs/x", "/abs/x"},
        {"world/a.lvl", "./world/a.lvl"},
        {"data/shaders/x.vert", "./data/shaders/x.vert"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(makeDataPath(c.name), c.expected) << c.name;
    EXPECT_EQ(getDataFilePath("colors/ground.clr"), "./colors/ground.clr");
    EXPECT_EQ(getDataRoot(), ".");
    // The shader folder is given relative, without the "./" prefix, and ends in '/'.
    EXPECT_EQ(getShaderFolder(), "data/shaders/");
}

TEST(Paths, splitLines)
{
    struct Case { std::string text; std::vector<std::string> lines; };
    // Lines split on '\n' only, so a '\r' stays at the end of its line. Empty lines are dropped,
    // and "\n\n\n" yields nothing. Results are appended after the existing "kept" entry rather
    // than replacing it.
    const Case kCases[] = {
        {"a\n\nb\r\n", {"a", "b\r"}},
        {"", {}},
        {"\n\n\n", {}},
        {"single", {"single"}},
        {"x\ny", {"x", "y"}},
        {"\nlead", {"lead"}},
        {"\r\n", {"\r"}},
    };
    for (const Case& c : kCases) {
        std::vector<std::string> lines{"kept"};
        splitLines(c.text, lines);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(lines, expected) << testing::PrintToString(c.text);
    }
}

TEST(Paths, readTextLines)
{
    // The file content follows the same rules as splitLines: "\r" is kept and the blank line
    // dropped. The last line is kept even without a final '\n'.
    writeFile("lines.txt", "# comment\r\nkey=value\n\nlast");
    std::vector<std::string> lines;
    ASSERT_TRUE(readTextLines("lines.txt", lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"# comment\r", "key=value", "last"}));

    // A missing file reports failure and leaves the vector as it was. An empty file reports
    // success and adds nothing.
    std::vector<std::string> untouched{"x"};
    EXPECT_FALSE(readTextLines("missing.txt", untouched));
    EXPECT_EQ(untouched, std::vector<std::string>{"x"});

    writeFile("empty.txt", "");
    EXPECT_TRUE(readTextLines("empty.txt", untouched));
    EXPECT_EQ(untouched, std::vector<std::string>{"x"});

    // A folder opens but cannot be read: a failure, not an empty success.
    std::filesystem::create_directory("a_folder");
    // The failure writes an error line that is echoed to stdout. Capturing keeps it out of the
    // test output.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(readTextLines("a_folder", untouched));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(untouched, std::vector<std::string>{"x"});
}

TEST(Paths, readWholeFile)
{
    // The length 8 is given explicitly because the literal holds a NUL. The NUL and 0xff byte
    // check that the read is byte-exact, and the starting {1, 2, 3} checks that old contents are
    // replaced, not appended to.
    const std::string content("bin\0ary\xff", 8);
    writeFile("blob.bin", content);

    std::vector<uint8_t> buffer{1, 2, 3};
    ASSERT_TRUE(readFileToBuffer(std::fopen("blob.bin", "rb"), buffer, "blob.bin"));
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content);

    std::string text = "old";
    ASSERT_TRUE(readFileToString(std::fopen("blob.bin", "rb"), text, "blob.bin"));
    EXPECT_EQ(text, content);

    // A file opened part-way is still read from its start.
    FILE* file = std::fopen("blob.bin", "rb");
    // The read position is moved past the first 3 bytes, yet the whole content is still expected.
    std::fseek(file, 3, SEEK_SET);
    ASSERT_TRUE(readFileToString(file, text));
    EXPECT_EQ(text, content);

    // An empty file succeeds and empties the buffer, which still held the earlier content.
    writeFile("empty.bin", "");
    ASSERT_TRUE(readFileToBuffer(std::fopen("empty.bin", "rb"), buffer));
    EXPECT_TRUE(buffer.empty());
}

TEST(Paths, unreadableFilesFail)
{
    // Files whose size cannot be found or whose bytes do not all arrive: one line
    // naming the file and why, and errno telling the reason to the caller.
    struct Case { const char* what; FILE* (*open)(); const char* reason; int error; };
    // The pipe gets 3 bytes and its write end is closed, so it is not a regular file: EINVAL. The
    // file opened "ab" has a known size of 10 but cannot be read, so 0 of 10 bytes arrive: EBADF.
    // The folder gives EISDIR. None of the three may be reported as too large.
    const Case kCases[] = {
        {"pipe", [] {
             int ends[2];
             if (pipe(ends) != 0)
                 return static_cast<FILE*>(nullptr);
             const ssize_t put = write(ends[1], "abc", 3);
             close(ends[1]);
             return put == 3 ? fdopen(ends[0], "rb") : nullptr;
         }, "(not a regular file)", EINVAL},
        {"write-only file", [] {
             writeFile("write_only.bin", "some bytes");
             return std::fopen("write_only.bin", "ab");
         }, "(0 of 10 bytes: Bad file descriptor)", EBADF},
        {"folder", [] {
             std::filesystem::create_directory("folder_to_read");
             return std::fopen("folder_to_read", "rb");
         }, "folder (is a folder)", EISDIR},
    };
    for (const Case& c : kCases) {
        FILE* file = c.open();
        ASSERT_NE(file, nullptr) << c.what;
        std::string text = "old";
        testing::internal::CaptureStdout();
        const bool read = readFileToString(file, text, c.what);
        // errno is read straight after the call, before GetCapturedStdout can change it.
        const int error = errno;
        const std::string echoed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(read) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(text.empty()) << c.what;
        EXPECT_NE(echoed.find(c.what), std::string::npos) << echoed;
        EXPECT_NE(echoed.find(c.reason), std::string::npos) << echoed;
        EXPECT_EQ(echoed.find("too large"), std::string::npos) << echoed;
    }
    // A null FILE* fails and clears the buffer, which held one byte.
    std::vector<uint8_t> buffer{1};
    EXPECT_FALSE(readFileToBuffer(nullptr, buffer));
    EXPECT_TRUE(buffer.empty());
}

// The one bounded read: what is no regular file, or larger than the bound, is
// refused before a byte is read or allocated, with errno telling why; a named pipe
// nobody writes to is refused at once instead of blocking the open. Text-data files
// go through it too.
TEST(Paths, boundedReadRefusesWhatIsNoFileOrTooLarge)
{
    // "a=1\nbb=2\n" is 9 bytes. Below, a bound of 9 reads it and a bound of 8 refuses it, so the
    // bound is the largest size allowed.
    writeFile("bounded.txt", "a=1\nbb=2\n");
    std::filesystem::create_directory("bounded_folder");
    ::mkfifo("bounded_pipe", 0600);
    struct Case {
        const char* path;
        uint64_t bound;
        XKBoundedRead result;
        int error;         // errno after a refusal
        const char* why;   // describeRefusedFile
    };
    // Folders and pipes come back as kTooLarge, like an oversized file, and only errno tells them
    // apart. describeRefusedFile turns that errno and the bound into the text. A missing file is
    // kMissing with ENOENT.
    const Case kCases[] = {
        {"bounded.txt", 9, XKBoundedRead::kRead, 0, ""},
        {"bounded.txt", 8, XKBoundedRead::kTooLarge, EFBIG, "larger than 8 bytes"},
        {"bounded_folder", 1024, XKBoundedRead::kTooLarge, EISDIR, "is a folder"},
        {"bounded_pipe", 1024, XKBoundedRead::kTooLarge, EINVAL, "not a regular file"},
        {"bounded_missing", 1024, XKBoundedRead::kMissing, ENOENT, ""},
    };
    for (const Case& c : kCases) {
        std::string text = "old";
        // errno is cleared first so a value left over from an earlier call cannot satisfy the
        // check.
        errno = 0;
        EXPECT_EQ(readBoundedFile(c.path, c.bound, text), c.result) << c.path;
        const int error = errno;
        if (c.result == XKBoundedRead::kRead) {
            EXPECT_EQ(text, "a=1\nbb=2\n");
            continue;
        }
        // Every refusal empties the string, which held "old".
        EXPECT_TRUE(text.empty()) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        if (c.result == XKBoundedRead::kTooLarge) {
            EXPECT_EQ(describeRefusedFile(error, c.bound), c.why) << c.path;
        }
    }
    // A text-data file read through a pipe fails at once with one line naming it.
    std::remove(kErrorLogFileName);
    testing::internal::CaptureStdout();
    std::vector<std::string> lines;
    EXPECT_FALSE(readTextLines("bounded_pipe", lines));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(lines.empty());
    EXPECT_NE(readFile(kErrorLogFileName).find("Failed to read file: bounded_pipe (not a regular file)"),
        std::string::npos);
    // The named pipe is removed so the path is free for the mkfifo of a later run.
    std::remove("bounded_pipe");
}

// The environment of one test, put back (and the folders resolved again from it)
// when the test ends.
class FolderEnvironment {
public:
    // Both variables are saved and the resolved folders forgotten, so the test's own environment
    // decides what the getters return.
    FolderEnvironment() : m_xdg(std::getenv("XDG_DATA_HOME")), m_home(std::getenv("HOME")) { forgetResolvedFolders(); }
    ~FolderEnvironment()
    {
        // The saved values are put back and the folders forgotten again, so later tests resolve
        // the usual folders.
        setenv("XDG_DATA_HOME", m_xdg.c_str(), 1);
        setenv("HOME", m_home.c_str(), 1);
        forgetResolvedFolders();
    }
    FolderEnvironment(const FolderEnvironment&) = delete;
    FolderEnvironment& operator=(const FolderEnvironment&) = delete;

    const std::string m_xdg;
    const std::string m_home;
};

TEST(Paths, unknownPreferenceFolderIsRetried)
{
    const FolderEnvironment environment;
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    std::remove(kErrorLogFileName);
    testing::internal::CaptureStdout();
    // With neither XDG_DATA_HOME nor HOME set, both getters return empty strings and each writes
    // one error line.
    const std::string saveGamePath = getSaveGamePath();
    const std::string tempPath = getTempPath();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(saveGamePath, "");
    EXPECT_EQ(tempPath, "");
    const std::string log = readFile(kErrorLogFileName);
    EXPECT_NE(log.find("Error: Can't initialize save-game path!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: Can't initialize temp path!\n"), std::string::npos) << log;

    // Only XDG_DATA_HOME is restored here. A fresh call then resolves the folder, showing the
    // earlier failure was not kept.
    setenv("XDG_DATA_HOME", environment.m_xdg.c_str(), 1);
    EXPECT_EQ(getSaveGamePath(), environment.m_xdg + "/hollowlark/Veldrune/") << "asked again once it can be named";
}

TEST(Paths, preferenceFolderFallsBackToTheHomeFolder)
{
    const FolderEnvironment environment;
    unsetenv("XDG_DATA_HOME");
    // Without XDG_DATA_HOME the folder lies under HOME/.local/share. It is created as a folder
    // with mode 0700.
    const std::string expected = environment.m_home + "/.local/share/hollowlark/Veldrune/";
    EXPECT_EQ(getSaveGamePath(), expected);
    struct stat info{};
    ASSERT_EQ(::stat(expected.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Paths, temporaryFolderComesBackAfterItWasCleared)
{
    // clearTempFolder deletes the whole folder, and a second call with nothing left must not fail.
    // The next getTempPath returns the same path and creates the folder again.
    const std::string folder = getTempPath();
    ASSERT_FALSE(folder.empty());
    writeFile(folder + "cache.srz", "scene");
    clearTempFolder();
    EXPECT_FALSE(std::filesystem::exists(folder));
    clearTempFolder(); // nothing left to delete: harmless
    EXPECT_EQ(getTempPath(), folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    writeFile(folder + "cache.srz", "scene");
    EXPECT_EQ(readFile(folder + "cache.srz"), "scene");

    // Removed behind the process's back (another run of the game clears it at its
    // shut-down): made again as well.
    std::filesystem::remove_all(folder);
    // The folder is also made again when removed outside clearTempFolder. getTempPath therefore
    // checks for it on each call rather than only after clearing.
    EXPECT_EQ(getTempPath(), folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// The expectation depends on XDG_DATA_HOME being set for the test process. The copy getters return
// the same strings, and the temporary folder is "tmp/" inside the save-game folder.
TEST(Paths, preferenceAndTempFolders)
{
    // The test process has its own XDG_DATA_HOME, so the folder lies under it.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(xdg, nullptr);
    const std::string expected = std::string(xdg) + "/hollowlark/Veldrune/";
    EXPECT_EQ(getSaveGamePath(), expected);
    EXPECT_EQ(copySaveGamePath(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));

    EXPECT_EQ(getTempPath(), expected + "tmp/");
    EXPECT_EQ(copyTempPath(), expected + "tmp/");
    EXPECT_TRUE(std::filesystem::is_directory(expected + "tmp"));
}

TEST(Paths, timeStampShape)
{
    // The stamp is 15 characters: 8 digits, '_' at index 8, then 6 digits.
    const std::string stamp = getTimeStamp();
    ASSERT_EQ(stamp.size(), 15u) << stamp;
    for (size_t i = 0; i < stamp.size(); ++i) {
        if (i == 8)
            EXPECT_EQ(stamp[i], '_');
        else
            EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp;
    }
}
