// Folder and file operations: creating nested folders, listing without hidden
// entries, copying over a destination, moving without ever replacing one, deleting
// trees without following symbolic links, and refusing paths that are not UTF-8.
#include "core/file_system.h"

#include "core/log.h"
#include "support/file_call_faults.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using fixtures::readFile;
using fixtures::writeFile;

// Runs the call with stdout captured (logError echoes there) and gives back what
// reached the error log meanwhile.
template <typename Call>
std::string errorLogOf(Call call)
{
    std::remove(kErrorLogFileName);
    testing::internal::CaptureStdout();
    call();
    testing::internal::GetCapturedStdout();
    return readFile(kErrorLogFileName);
}

// A fresh folder of the test's own for each case.
std::string freshFolder(const std::string& name)
{
    fs::remove_all(name);
    fs::create_directories(name);
    return name;
}

// Makes the folder's entries impossible to delete: without write permission for an
// ordinary user, with the immutable attribute for root (which permissions do not
// stop). False when neither is possible here.
bool setFolderLocked(const std::string& path, bool locked)
{
    if (geteuid() != 0) {
        std::error_code error;
        fs::permissions(path, locked ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all, error);
        return !error;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = locked ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

} // namespace

TEST(FileSystem, createDirectories)
{
    const std::string root = freshFolder("create");
    struct Case { std::string path; bool expected; };
    writeFile(root + "/a_file", "x");
    const Case kCases[] = {
        {root + "/x/y/z", true},          // none of them exist
        {root + "/x/y/z", true},          // all exist already
        {root + "/x/y/z/", true},         // trailing separator
        {root + "/x/w", true},            // parent exists
        {root + "/a_file", false},        // a file is in the way
        {root + "/a_file/below", false},  // a file in the middle
        {"", false},
    };
    for (const Case& c : kCases) {
        bool result = false;
        errorLogOf([&] { result = createDirectories(c.path); });
        EXPECT_EQ(result, c.expected) << c.path;
        if (c.expected) {
            EXPECT_TRUE(fs::is_directory(c.path)) << c.path;
        }
    }
}

TEST(FileSystem, listDirectorySkipsDotEntries)
{
    const std::string root = freshFolder("listing");
    for (const char* name : {".hidden", "a.png", "b"})
        writeFile(root + "/" + name, "x");
    fs::create_directory(root + "/sub");
    fs::create_directory(root + "/.git");

    std::vector<std::string> names{"kept"};
    ASSERT_TRUE(listDirectory(root, names));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "kept");
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "a.png", "b", "sub"}));

    std::vector<std::string> none;
    EXPECT_FALSE(listDirectory(root + "/missing", none));
    EXPECT_FALSE(listDirectory(root + "/a.png", none));
    EXPECT_TRUE(none.empty());
}

TEST(FileSystem, copyFileReplacesDestination)
{
    const std::string root = freshFolder("copy");
    writeFile(root + "/from", std::string("save\0data", 9));
    writeFile(root + "/to", "old and longer content");
    ASSERT_TRUE(copyFile(root + "/from", root + "/to"));
    EXPECT_EQ(readFile(root + "/to"), std::string("save\0data", 9));
    EXPECT_EQ(readFile(root + "/from"), std::string("save\0data", 9));

    ASSERT_TRUE(copyFile(root + "/from", root + "/new"));
    EXPECT_EQ(readFile(root + "/new"), std::string("save\0data", 9));

    // Failed copies leave the destination alone and no half-written file behind.
    bool result = true;
    errorLogOf([&] { result = copyFile(root + "/missing", root + "/to"); });
    EXPECT_FALSE(result);
    errorLogOf([&] { result = copyFile(root, root + "/to"); });
    EXPECT_FALSE(result);
    EXPECT_EQ(readFile(root + "/to"), std::string("save\0data", 9));
    std::vector<std::string> names;
    ASSERT_TRUE(listDirectory(root, names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"from", "new", "to"}));
}

TEST(FileSystem, moveFileNeverReplaces)
{
    // Where renameat2 cannot refuse to replace (it answers EINVAL), a file is linked
    // into place and a folder renamed after a check; without hard links a file takes
    // the checked rename as well. The rule is the same in every case.
    struct Regime { const char* name; fixtures::FileCallFaultPlan plan; };
    const Regime kRegimes[] = {
        {"the system's calls", {}},
        {"renameat2 refused", {.renameNoReplaceError = EINVAL}},
        {"renameat2 refused, no hard links", {.renameNoReplaceError = EINVAL, .noHardLinks = true}},
    };
    for (const Regime& regime : kRegimes) {
        const fixtures::FileCallFaults faults(regime.plan);
        const std::string root = freshFolder("move");
        writeFile(root + "/a", "first");
        writeFile(root + "/b", "second");
        fs::create_directory(root + "/folder");
        writeFile(root + "/folder/inside", "x");
        fs::create_directory(root + "/empty");

        struct Case { std::string from, to; bool expected; };
        const Case kCases[] = {
            {root + "/a", root + "/b", false},              // onto an existing file
            {root + "/folder", root + "/b", false},         // a folder onto a file
            {root + "/a", root + "/folder", false},         // a file onto a folder
            {root + "/folder", root + "/empty", false},     // onto an empty folder, which a rename would replace
            {root + "/missing", root + "/c", false},
            {root + "/a", root + "/c", true},
            {root + "/folder", root + "/moved", true},      // folders move within a file system
            {root + "/moved/", root + "/again", true},      // named with a trailing separator
        };
        for (const Case& c : kCases) {
            bool result = !c.expected;
            const std::string log = errorLogOf([&] { result = moveFile(c.from, c.to); });
            EXPECT_EQ(result, c.expected) << regime.name << ": " << c.from << " -> " << c.to << "\n" << log;
            if (!c.expected) {
                EXPECT_NE(log.find("Failed to move file"), std::string::npos) << regime.name << ": " << log;
            }
        }
        EXPECT_FALSE(fs::exists(root + "/a")) << regime.name;
        EXPECT_EQ(readFile(root + "/b"), "second") << regime.name;
        EXPECT_EQ(readFile(root + "/c"), "first") << regime.name;
        EXPECT_EQ(readFile(root + "/again/inside"), "x") << regime.name;
        EXPECT_TRUE(fs::is_empty(root + "/empty")) << regime.name;
    }
}

TEST(FileSystem, checkedMovesNeverShareADestination)
{
    // Where the system cannot refuse to replace, moves of this process that race
    // for one free name must leave it to one of them: a plain rename would let each
    // empty folder replace the one before.
    const fixtures::FileCallFaults faults({.renameNoReplaceError = EINVAL});
    constexpr int kRounds = 10;
    constexpr int kMovers = 8;
    const std::string root = freshFolder("race");
    errorLogOf([&] {
        for (int round = 0; round < kRounds; ++round) {
            fs::remove_all(root + "/taken");
            for (int i = 0; i < kMovers; ++i)
                fs::create_directory(root + "/mover" + std::to_string(i));
            std::atomic<int> moved{0};
            std::vector<std::thread> movers;
            for (int i = 0; i < kMovers; ++i) {
                movers.emplace_back([&, i] {
                    if (moveFile(root + "/mover" + std::to_string(i), root + "/taken"))
                        ++moved;
                });
            }
            for (std::thread& mover : movers)
                mover.join();
            EXPECT_EQ(moved.load(), 1) << "round " << round;
            for (int i = 0; i < kMovers; ++i)
                fs::remove_all(root + "/mover" + std::to_string(i));
        }
    });
}

TEST(FileSystem, failedFolderSyncsFailTheMove)
{
    // A move is on disk only once its folders are synced; until then a power cut may
    // undo it. A sync that fails is reported, with the move made.
    struct Case { const char* name; std::string from, to, failingFolder; };
    const std::string root = freshFolder("unsynced");
    fs::create_directories(root + "/from");
    fs::create_directories(root + "/to");
    const Case kCases[] = {
        {"the folder of a file moved in it", root + "/from/a", root + "/from/b", root + "/from"},
        {"the destination's folder", root + "/from/a", root + "/to/a", root + "/to"},
        {"the source's folder", root + "/from/a", root + "/to/a", root + "/from"},
        {"the folder of a folder moved in it", root + "/from/sub", root + "/from/sub2", root + "/from"},
    };
    for (const Case& c : kCases) {
        for (const std::string& folder : {root + "/from", root + "/to"}) {
            fs::remove_all(folder);
            fs::create_directory(folder);
        }
        writeFile(root + "/from/a", "content");
        fs::create_directory(root + "/from/sub");
        const fixtures::FileCallFaults faults({.failingFolderSyncs = {c.failingFolder}});
        bool result = true;
        const std::string log = errorLogOf([&] { result = moveFile(c.from, c.to); });
        EXPECT_FALSE(result) << c.name;
        EXPECT_NE(log.find("Failed to move file: " + c.from + " to " + c.to + " (moved, but not synced"),
            std::string::npos) << c.name << ": " << log;
        EXPECT_TRUE(fs::exists(c.to)) << c.name;
        EXPECT_FALSE(fs::exists(c.from)) << c.name;
        EXPECT_TRUE(faults.wasSynced(c.failingFolder)) << c.name;
    }
}

TEST(FileSystem, moveFileAcrossFileSystems)
{
    // /dev/shm is a separate memory file system on Linux; without it there is
    // nothing to cross.
    const std::string here = freshFolder("across");
    const std::string there = "/dev/shm/veldrune-test-" + std::to_string(getpid());
    struct stat hereStatus {}, thereStatus {};
    if (::mkdir(there.c_str(), 0700) != 0 || ::stat(here.c_str(), &hereStatus) != 0
        || ::stat(there.c_str(), &thereStatus) != 0 || hereStatus.st_dev == thereStatus.st_dev) {
        fs::remove_all(there);
        GTEST_SKIP() << "no second file system";
    }
    writeFile(here + "/save", "slot data");
    writeFile(there + "/taken", "keep me");
    ASSERT_TRUE(moveFile(here + "/save", there + "/save"));
    EXPECT_FALSE(fs::exists(here + "/save"));
    EXPECT_EQ(readFile(there + "/save"), "slot data");

    writeFile(here + "/other", "other data");
    bool result = true;
    errorLogOf([&] { result = moveFile(here + "/other", there + "/taken"); });
    EXPECT_FALSE(result);
    EXPECT_EQ(readFile(here + "/other"), "other data");
    EXPECT_EQ(readFile(there + "/taken"), "keep me");
    // The copies were made beside the destination and none is left behind.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(there))
        ++entries;
    EXPECT_EQ(entries, 2u);
    fs::remove_all(there);
}

TEST(FileSystem, movesToAnotherFileSystemLeaveNoTemporary)
{
    // The copy for another file system is made beside the destination and put in
    // place whole; with or without hard links nothing else stays behind.
    struct Regime { const char* name; fixtures::FileCallFaultPlan plan; };
    const Regime kRegimes[] = {
        {"hard links", {.renameNoReplaceError = EXDEV}},
        {"no hard links", {.renameNoReplaceError = EXDEV, .noHardLinks = true}},
    };
    for (const Regime& regime : kRegimes) {
        const std::string root = freshFolder("elsewhere");
        writeFile(root + "/save", "slot data");
        writeFile(root + "/other", "other data");
        writeFile(root + "/taken", "keep me");
        const fixtures::FileCallFaults faults(regime.plan);
        EXPECT_TRUE(moveFile(root + "/save", root + "/moved")) << regime.name;
        bool result = true;
        errorLogOf([&] { result = moveFile(root + "/other", root + "/taken"); });
        EXPECT_FALSE(result) << regime.name;
        EXPECT_EQ(readFile(root + "/moved"), "slot data") << regime.name;
        EXPECT_EQ(readFile(root + "/other"), "other data") << regime.name;
        EXPECT_EQ(readFile(root + "/taken"), "keep me") << regime.name;
        std::vector<std::string> names;
        ASSERT_TRUE(listDirectory(root, names));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"moved", "other", "taken"})) << regime.name;
    }
}

TEST(FileSystem, aMoveKilledOnItsWayToAnotherFileSystemLeavesItsNamedTemporary)
{
    // Killed while the copy is synced: the source is whole where it was, and the one
    // thing left beside the destination is a temporary that start-up code can tell
    // by its name.
    const std::string root = freshFolder("killed_move");
    writeFile(root + "/save", "slot data");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const fixtures::FileCallFaults faults({.renameNoReplaceError = EXDEV, .killAtFileSync = true});
        moveFile(root + "/save", root + "/slot1");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ(readFile(root + "/save"), "slot data");
    std::vector<std::string> names;
    ASSERT_TRUE(listDirectory(root, names));
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(isMoveTemporaryName(names[1], "slot1")) << names[1];
    EXPECT_EQ(names[0], "save");
}

TEST(FileSystem, deleteDirectoryRemovesTree)
{
    const std::string root = freshFolder("tree");
    fs::create_directories(root + "/a/b/c");
    writeFile(root + "/a/file", "x");
    writeFile(root + "/a/b/c/.hidden", "x");
    writeFile(root + "/top", "x");
    EXPECT_TRUE(deleteDirectory(root));
    EXPECT_FALSE(fs::exists(root));

    // Folder names as the temporary folder is kept: with a trailing separator.
    fs::create_directories(root + "/inner");
    EXPECT_TRUE(deleteDirectory(root + "/"));
    EXPECT_FALSE(fs::exists(root));

    // A missing folder: nothing to do, reported as false without an error line.
    bool result = true;
    const std::string log = errorLogOf([&] { result = deleteDirectory(root); });
    EXPECT_FALSE(result);
    EXPECT_EQ(log, "");
}

TEST(FileSystem, deleteDirectoryNeverFollowsLinks)
{
    const std::string outside = freshFolder("outside");
    writeFile(outside + "/precious", "keep");
    fs::create_directory(outside + "/sub");
    writeFile(outside + "/sub/also", "keep");
    const std::string outsideAbsolute = fs::absolute(outside).string();

    const std::string root = freshFolder("doomed");
    fs::create_directory(root + "/inner");
    fs::create_directory_symlink(outsideAbsolute, root + "/inner/link_to_folder");
    fs::create_symlink(outsideAbsolute + "/precious", root + "/link_to_file");
    fs::create_symlink("/nowhere/at/all", root + "/dangling");

    EXPECT_TRUE(deleteDirectory(root));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
    EXPECT_EQ(readFile(outside + "/precious"), "keep");
    EXPECT_EQ(readFile(outside + "/sub/also"), "keep");

    // A path that is itself a link is refused, and its target left whole.
    fs::remove("link_root");
    fs::create_directory_symlink(outsideAbsolute, "link_root");
    bool result = true;
    errorLogOf([&] { result = deleteDirectory("link_root"); });
    EXPECT_FALSE(result);
    EXPECT_EQ(readFile(outside + "/precious"), "keep");
    EXPECT_TRUE(fs::is_symlink("link_root"));
    fs::remove("link_root");
}

TEST(FileSystem, deleteDirectoryReportsFailures)
{
    const std::string root = freshFolder("stuck");
    fs::create_directory(root + "/locked");
    writeFile(root + "/locked/file", "x");
    writeFile(root + "/loose", "x");
    if (!setFolderLocked(root + "/locked", true))
        GTEST_SKIP() << "cannot make a folder whose entries resist deletion here";
    bool result = true;
    const std::string log = errorLogOf([&] { result = deleteDirectory(root); });
    setFolderLocked(root + "/locked", false);
    EXPECT_FALSE(result);
    EXPECT_NE(log.find("Failed to delete folder: " + root), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(root + "/loose")) << "the rest is still removed";
    EXPECT_TRUE(fs::exists(root + "/locked/file"));
}

TEST(FileSystem, invalidUtf8PathsFailEveryOperation)
{
    const std::string root = freshFolder("utf8");
    writeFile(root + "/valid", "x");
    const std::string bad = root + "/bad\xff" "name";
    const std::string kMessage = "Invalid UTF8 string in copyUTF8ToWChar()\n";
    struct Case { const char* what; bool (*call)(const std::string& good, const std::string& bad); };
    const Case kCases[] = {
        {"createDirectories", [](const std::string&, const std::string& b) { return createDirectories(b); }},
        {"deleteDirectory", [](const std::string&, const std::string& b) { return deleteDirectory(b); }},
        {"listDirectory", [](const std::string&, const std::string& b) {
             std::vector<std::string> names;
             return listDirectory(b, names);
         }},
        {"copyFile from", [](const std::string& g, const std::string& b) { return copyFile(b, g); }},
        {"copyFile to", [](const std::string& g, const std::string& b) { return copyFile(g, b); }},
        {"moveFile from", [](const std::string& g, const std::string& b) { return moveFile(b, g); }},
        {"moveFile to", [](const std::string& g, const std::string& b) { return moveFile(g, b); }},
    };
    for (const Case& c : kCases) {
        bool result = true;
        const std::string log = errorLogOf([&] { result = c.call(root + "/valid", bad); });
        EXPECT_FALSE(result) << c.what;
        EXPECT_EQ(log.size() >= kMessage.size() ? log.substr(log.size() - kMessage.size()) : log, kMessage) << c.what;
    }
    EXPECT_EQ(readFile(root + "/valid"), "x");
    std::vector<std::string> names;
    ASSERT_TRUE(listDirectory(root, names));
    EXPECT_EQ(names, std::vector<std::string>{"valid"});

    // Valid multi-byte names work.
    EXPECT_TRUE(createDirectories(root + "/Spielstände/Über"));
    EXPECT_TRUE(fs::is_directory(root + "/Spielstände/Über"));
}

TEST(FileSystem, removeFile)
{
    const std::string root = freshFolder("remove");
    writeFile(root + "/f", "x");
    EXPECT_TRUE(removeFile(root + "/f"));
    EXPECT_FALSE(fs::exists(root + "/f"));
    EXPECT_FALSE(removeFile(root + "/f"));
}
